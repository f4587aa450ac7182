// TWaveFileRecorder records wave input into a file. Capture runs while it is prepared (monitoring:
// the meter moves, nothing is written); Open creates the file, Record writes, Pause stops writing
// with the file kept open, Stop closes it.
//
// The recording goes where TRecordingFile puts it: into the chosen file when that is not there or
// empty, else into a take beside it that takes its place at Stop. Each buffer is handed to the file
// as it is written, so a program killed while recording leaves what it recorded on disk (the header
// then says 38 and 0, which the WAV reader takes for a recording that was never closed). A recording
// that is discarded or holds no sample data leaves the chosen file as it was, with nothing beside it.
//
// States: 0 idle (capture may run for monitoring), 1 file open and not writing, 2 recording.
// A write that fails (a full disk, the file-size limit, the format's size limit) ends the recording
// at once: the state returns to idle, HasWriteFailed is set and the error text says why ("Cannot
// write file" and the system's reason, or that a WAV file holds no more than 4 GB). What was written
// before it is whole, and the header says so. An input device that is lost while a file is open (its sound
// server stopped, it was unplugged) ends the recording the same way, with the device's error as the
// reason ("The wave input device was lost: ..."). Stop then settles it on disk but decides nothing: the
// take that was cut short stays where it is (in the chosen file it was recorded into, or beside the
// older file it was to replace, which stays as it was) until its owner answers with KeepCut or
// DropCut; a take that the disk did not take whole at Stop waits the same way. A recording that
// cannot be put in place at Stop is kept beside the chosen file, and the error text says so.
// Everything but ProcessBuffer belongs to one thread; ProcessBuffer runs on the capture thread.
#pragma once

#include "audio/RecordingFile.h"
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
    // Ends the recording without putting it in place, a take cut short too: the chosen file stays as
    // it was.
    void Discard();
    // Stop, then the writer's data size goes to 0. A cut take still waiting for an answer is left where
    // it is, as a killed program leaves it (so are Open and the destructor).
    void Finish(bool stopCapture);
    // Ends the recording as a killed program would leave it, but whole: the writer is closed (the
    // header tells the data written) and the file flushed to disk where it is being written (the
    // chosen file, or the take beside an older file, which stays as it is); a cut take stays where
    // it is held. Nothing is put in place or removed.
    void Leave(bool stopCapture);

    // The take that a failed write cut short, waiting for KeepCut or DropCut (null when none): its
    // GetPath, GetChosenPath and GetRoad say where it is and what keeping it does.
    const TRecordingFile* GetCutTake() const { return cut.get(); }
    bool HasCutTake() const { return cut != nullptr; }
    // Why the last recording was cut short.
    std::string GetCutReason() const;
    // Keeps the cut take as Stop keeps a whole one: in place of the chosen file. False when it could
    // not take that place or was lost; the error text then says where it is kept.
    bool KeepCut();
    // Drops the cut take: the chosen file stays as it was before the recording.
    void DropCut();

    // The input device was lost while no file was open (the meter ran): true once per loss, with the capture
    // stopped and the error text saying why. The next Prepare or Open starts capturing afresh.
    bool TakeMonitorLoss();

    TState GetState() const { return state.load(); }
    std::string GetErrorText() const;
    // The last recording was cut short (a failed write, a lost input device).
    bool HasWriteFailed() const { return writeFailed.load(); }
    TWaveRecorder& GetRecorder() { return recorder; }
    TSignalLevel& GetSignalLevel() { return recorder.GetSignalLevel(); }
    unsigned GetBytesPerSecond() const { return bytesPerSecond; }
    unsigned GetBlockAlign() const { return blockAlign; }
    IWaveDumper& GetWriter() { return *writer; }
    // Where the last recording closed is kept: the chosen path as Open got it, or the take beside
    // it; empty when it was not kept.
    const std::string& GetRecordingPath() const { return recordingPath; }

private:
    bool Fail(const std::string& text);
    // Closes the writer; with `keep`, puts a recording that holds data in place of the chosen file,
    // or holds it as the cut take when a write failed or the disk did not take it whole; else leaves
    // the chosen file as it was.
    void CloseWriter(bool keep);
    // Puts the recording in place of the chosen file; false, with the error text, when it is not
    // there.
    bool Put(TRecordingFile& file);
    // Leaves a cut take that got no answer where it is.
    void LeaveCut();
    // The input device failed (on the capture thread): a recording ends there, as by a failed write.
    void DeviceLost();
    // Ends the open file's recording at a lost device; the lock is held.
    void EndLostRecording();

    TWaveRecorder recorder{100};
    std::unique_ptr<IWaveDumper> writer;
    // The file the writer writes while a file is open.
    std::unique_ptr<TRecordingFile> target;
    // A take that a failed write cut short, closed and waiting for its owner's answer.
    std::unique_ptr<TRecordingFile> cut;
    mutable std::mutex mutex; // the writer, the file and the error text, shared with the capture thread
    std::string errorText;
    std::string failureText; // why the last write failed (errorText may change meanwhile)
    std::atomic<TState> state{Idle};
    std::atomic<bool> writing{false};
    std::atomic<bool> writeFailed{false};
    std::atomic<bool> monitorLost{false};
    std::string recordingPath;
    unsigned bytesPerSecond = 1;
    unsigned blockAlign = 1;
};
