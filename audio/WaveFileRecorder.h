// TWaveFileRecorder records wave input into a file. Capture runs while it is prepared (monitoring:
// the meter moves, nothing is written); Open creates the file, Record writes, Pause stops writing
// with the file kept open, Stop closes it.
//
// The recording goes to a temporary file beside the chosen one (TAtomicFile), which takes the chosen
// file's place only when Stop closes a recording that holds sample data and whose every write and
// header patch succeeded. Until then the chosen file stays as it was; a recording that is discarded,
// fails or holds no data leaves it so, and leaves no temporary file behind.
//
// States: 0 idle (capture may run for monitoring), 1 file open and not writing, 2 recording.
// A write that fails (a full disk, the file-size limit) ends the recording at once: the temporary
// file is dropped, the state returns to idle and the writer's text becomes the error text
// (HasWriteFailed tells it apart from other failures); so does a recording whose closing or putting
// in place fails at Stop. Everything but ProcessBuffer belongs to one thread; ProcessBuffer runs on
// the capture thread.
#pragma once

#include "audio/WaveDumper.h"
#include "audio/WaveRecorder.h"
#include "platform/Paths.h"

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
    // Ends the recording without putting it in place: the chosen file stays as it was.
    void Discard();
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
    // Closes the writer; with `keep`, puts a whole recording in place of the chosen file.
    void CloseWriter(bool keep);

    TWaveRecorder recorder{100};
    std::unique_ptr<IWaveDumper> writer;
    // The temporary file the writer writes while a file is open.
    std::unique_ptr<TAtomicFile> target;
    mutable std::mutex mutex; // the writer, the temporary file and the error text, shared with the capture thread
    std::string errorText;
    std::atomic<TState> state{Idle};
    std::atomic<bool> writing{false};
    std::atomic<bool> writeFailed{false};
    unsigned bytesPerSecond = 1;
    unsigned blockAlign = 1;
};
