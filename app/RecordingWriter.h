// The WAV writer of the recording dialog: a TWaveFileWriter whose data size may be read from the
// interface thread while the capture thread writes (the count is kept in an atomic).
#pragma once

#include "audio/WaveFileWriter.h"

#include <atomic>

class TRecordingWaveWriter final : public IWaveDumper {
public:
    bool Open(const char* path, unsigned rate, unsigned short channels, unsigned short bits) override;
    bool IsOpen() const override { return File.IsOpen(); }
    bool Write(const void* data, unsigned bytes) override;
    void Close() override;
    const char* GetErrorText() const override { return File.GetErrorText(); }
    // Safe from any thread.
    unsigned GetDataSize() const override { return DataSize.load(); }
    void Finish() override;

private:
    TWaveFileWriter File;
    std::atomic<unsigned> DataSize{0};
};
