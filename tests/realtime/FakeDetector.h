// A detector for the recorder and output tests: flags and levels set by the test, a frame length,
// a fixed band latency, and OnFrame called on request.
#pragma once

#include "detector/DetectorIface.h"

#include <memory>
#include <vector>

namespace zarn::test {

class TFakeDetector : public INoteDetectorIface {
public:
    explicit TFakeDetector(int bands = 84, int rate = 44100, float latencyMs = 0)
        : Flags(bands, false), Levels(bands, 0.0f), Bands(bands), Rate(rate), LatencyMs(latencyMs)
    {
        flagStore.reset(new bool[bands]());
    }
    ~TFakeDetector() override = default;

    void ProcessBuffer(const void*, unsigned) override {}
    int GetBandCount() override { return Bands; }
    int GetA4Band() override { return 45; }
    int GetSampleRate() override { return Rate; }
    int GetFrameLength() override { return Rate / 100; }
    void SetNoteHandler(INoteHandler* h) override { Handler = h; }
    INoteHandler* GetNoteHandler() override { return Handler; }
    const bool* GetNoteFlags() override { return flagStore.get(); }
    const float* GetNoteLevels() override { return Levels.data(); }
    void Reset() override {}
    float GetBandLatency(int) override { return LatencyMs; }

    // Sets the bands that sound in the next frame (with their levels) and runs it.
    void Frame(std::vector<int> on, float level = 1.0f)
    {
        SetFlags(std::move(on), level);
        if (Handler)
            Handler->OnFrame();
    }
    // Sets the flags as a detector does while it works on a frame, without ending the frame.
    void SetFlags(std::vector<int> on, float level = 1.0f)
    {
        for (int b = 0; b < Bands; ++b)
            flagStore[b] = false;
        for (int b : on) {
            flagStore[b] = true;
            Levels[b] = level;
        }
    }

    std::vector<bool> Flags;
    std::vector<float> Levels;
    int Bands, Rate;
    float LatencyMs;
    INoteHandler* Handler = nullptr;

private:
    std::unique_ptr<bool[]> flagStore;
};

} // namespace zarn::test
