// TWaveFileRecorder records wave input into a file. Capture runs while it is prepared (monitoring:
// the meter moves, nothing is written); Open creates the file, Record writes, Pause stops writing
// with the file kept open, Stop closes it.
//
// States: 0 idle (capture may run for monitoring), 1 file open and not writing, 2 recording.
// A write that fails (a full disk) ends the recording at once: the file is closed with what was
// written (a valid file), the state returns to idle and the writer's text becomes the error text
// (HasWriteFailed tells it apart from other failures). Everything but ProcessBuffer belongs to one
// thread; ProcessBuffer runs on the capture thread.
#pragma once

#include "audio/WaveDumper.h"
#include "audio/WaveRecorder.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class TWaveFileRecorder : public IWaveProcessor {
public:
    enum TState : unsigned char { Idle = 0, FileOpen = 1, Recording = 2 };

    // Takes the writer; a TWaveFileWriter when none is given.
    explicit TWaveFileRecorder(std::unique_ptr<IWaveDumper> writer = nullptr);
    ~TWaveFileRecorder() override;

    void ProcessBuffer(const void* data, unsigned byteCount) override;

    bool SetDeviceByName(const std::string& name);
    bool Prepare(unsigned rate, unsigned short channels, unsigned short bits);
    bool Unprepare();
    bool Open(const char* path, unsigned rate, unsigned short channels, unsigned short bits);
    bool Record();
    bool Pause();
    void Stop(bool stopCapture);
    void Finish(bool stopCapture);

    TState GetState() const { return state.load(); }
    std::string GetErrorText() const;
    bool HasWriteFailed() const { return writeFailed.load(); }
    TWaveRecorder& GetRecorder() { return recorder; }
    TSignalLevel& GetSignalLevel() { return recorder.GetSignalLevel(); }
    unsigned GetBytesPerSecond() const { return bytesPerSecond; }
    unsigned GetBlockAlign() const { return blockAlign; }
    IWaveDumper& GetWriter() { return *writer; }

private:
    bool Fail(const std::string& text);
    void CloseWriter();

    TWaveRecorder recorder{100};
    std::unique_ptr<IWaveDumper> writer;
    mutable std::mutex mutex; // the writer and the error text, shared with the capture thread
    std::string errorText;
    std::atomic<TState> state{Idle};
    std::atomic<bool> writing{false};
    std::atomic<bool> writeFailed{false};
    unsigned bytesPerSecond = 1;
    unsigned blockAlign = 1;
};
