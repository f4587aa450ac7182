// A small test recording made by our own code: two sine notes (A4, then C5) with silence around
// them, written as a WAV file and read back through the audio file reader at the capture rate; and
// a wait for the real-time engine to have handled it.
#pragma once

#include "audio/WaveFileWriter.h"
#include "audio/WaveReader.h"
#include "realtime/RealTimeZarn.h"
#include "tests/audio/WaveDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace zarn::test {

// 0.3 s silence, 0.5 s of A4 (band 45), 0.3 s silence, 0.5 s of C5 (band 48), 0.4 s silence.
inline std::vector<int16_t> TwoNotes(int rate)
{
    std::vector<int16_t> s;
    auto silence = [&](double seconds) { s.insert(s.end(), static_cast<size_t>(seconds * rate), 0); };
    auto tone = [&](double hz, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * rate); ++i)
            s.push_back(static_cast<int16_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * hz * i / rate))));
    };
    silence(0.3);
    tone(440, 0.5);
    silence(0.3);
    tone(440 * std::pow(2.0, 3 / 12.0), 0.5);
    silence(0.4);
    return s;
}

// The samples of a WAV file as the capture rate delivers them: written at 22050 Hz, read back through
// the audio file reader at the rate asked for.
inline std::vector<int16_t> ThroughWaveFile(const std::vector<int16_t>& samples, unsigned rate)
{
    const std::string path = (std::filesystem::temp_directory_path() / "two-notes.wav").string();
    TWaveFileWriter writer;
    EXPECT_TRUE(writer.Open(path.c_str(), 22050, 1, 16));
    writer.Write(samples.data(), static_cast<unsigned>(samples.size() * 2));
    writer.Close();
    TWaveReader reader;
    EXPECT_TRUE(reader.Open(path.c_str()) && reader.SetFormat(rate, 1, 16)) << reader.GetErrorText();
    std::vector<int16_t> out(reader.GetLength());
    out.resize(reader.Read(out.data(), static_cast<unsigned>(out.size())));
    return out;
}

// Runs the event loop until the engine's recorder has handled `samples` samples. The recorder works
// through the audio as fast as the machine lets it: the wait fails only when the recorder's clock
// stands still for ten seconds.
inline bool WaitForRecorderClock(TRealTimeZarn& engine, int64_t samples)
{
    const auto clock = [&engine] {
        engine.GetRecorder().Lock();
        const int64_t value = engine.GetRecorder().SampleClock;
        engine.GetRecorder().Unlock();
        return value;
    };
    for (int64_t seen = clock(); seen < samples; seen = clock())
        if (!ProcessEventsUntil([&] { return clock() != seen; }))
            return false;
    return true;
}

} // namespace zarn::test
