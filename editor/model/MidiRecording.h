// MIDI recording into the note editor. The program's single MIDI input recorder (the MIDI input
// layer of audio/, connected at start-up) delivers every message it receives to its listeners on
// its own thread. A note-editor window's record operation is such a listener: note-on and note-off
// messages open and close notes in a locked list; the window's play-position timer (every 50 ms)
// calls Apply, which hands the notes to the selection group as snapshots and grows the document
// ahead of the recording position; Finish stops the recorder and commits everything as one undo
// step. Incoming notes are also sounded through a preview output.
//
// Threads: OnMessage runs on the recorder's thread; everything else on the window's thread. The
// list of notes, the operation's status and the stop flag are shared and guarded; the key slots and
// programs belong to the recorder's thread while it runs. Finish stops (and so waits for) the
// recorder before it resets anything, and a message that arrives after the stop flag is set is
// ignored, so messages racing Finish can neither lose nor corrupt a note.
#pragma once

#include "editor/model/NoteOperations.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

// One short MIDI message: status byte in bits 0..7, first data byte in bits 8..15, second in bits
// 16..23; the time stamp is in milliseconds since the input was started.
struct TMIDIRecorderMessage {
    uint32_t Message = 0;
    uint32_t TimeMs = 0;
};

// A listener of the MIDI input recorder.
class IMIDIRecorderListener {
public:
    virtual ~IMIDIRecorderListener() = default;
    virtual void OnListenStart() {}
    virtual void OnListenStop() {}
    // Called on the recorder's thread for every message received.
    virtual void OnMessage(const TMIDIRecorderMessage& message) = 0;
};

// What the record operation needs of the MIDI input recorder. The recorder never owns a listener.
class IMIDIRecorder {
public:
    virtual ~IMIDIRecorder() = default;
    virtual void AddListener(IMIDIRecorderListener* listener) = 0;
    // After it returns, the listener is not called again and no call to it is running.
    virtual void RemoveListener(IMIDIRecorderListener* listener) = 0;
    virtual bool HasListener(IMIDIRecorderListener* listener) const = 0;
    // Input device names; entry 0 is the default device.
    virtual std::vector<std::string> GetDeviceNames() const = 0;
    // 0 and 1 select input device 0, n selects device n - 1; false beyond the device count.
    virtual bool SetDevice(unsigned index) = 0;
    // Opens and starts the device and the thread that delivers messages; false on failure.
    virtual bool Start() = 0;
    // Stops the device and waits for the thread: no message is delivered after it returns.
    virtual void Stop() = 0;
};

// The preview output that sounds incoming notes (the MIDI output named in the general options).
class INotePreview {
public:
    virtual ~INotePreview() = default;
    // Program change to the note's patch and a note-on, when the note sounds on channel 1..16.
    virtual void StartNote(const TSimpleNote& note) = 0;
    virtual void StopNote(const TSimpleNote& note) = 0;
};

// Index of the input device with exactly that name (index 0 is the default entry); 0 when none.
unsigned FindMidiInDevice(const IMIDIRecorder& recorder, const std::string& name);

class TNEMIDIRecordOperation : public TNENoteOperation, public IMIDIRecorderListener {
public:
    // A steady millisecond clock (the system tick count).
    using TTickClock = std::function<uint32_t()>;

    // recorder and preview are the program's; they outlive the operation. deviceName is the MIDI
    // input named in the general options (read at each Start when empty: GetGenData()).
    TNEMIDIRecordOperation(TNECurrentState* state, IMIDIRecorder* recorder, INotePreview* preview,
                           TTickClock clock = {});
    // Stops the recorder when this operation is recording and removes itself from its listeners.
    ~TNEMIDIRecordOperation() override;
    TNEMIDIRecordOperation(const TNEMIDIRecordOperation&) = delete;
    TNEMIDIRecordOperation& operator=(const TNEMIDIRecordOperation&) = delete;

    // Starts recording at the view start (stopping a recording of another window first); true
    // when already recording; false when the timer or the device cannot start (nothing recorded).
    bool Start() override;
    // The 50-ms tick: grows the document ahead of the recording and hands notes to the group.
    bool Apply() override;
    // Stops the recorder and commits what was recorded as one undo step; the operation can then
    // record again.
    void Finish() override;
    void OnMessage(const TMIDIRecorderMessage& message) override;

    // The document time now: RecordStart + elapsed ms x 22050 / 1000.
    int32_t GetRecordTime() const;
    bool IsRecording() const;
    // The operation recording in the program, or null.
    static TNEMIDIRecordOperation* GetCurrentRecording();

    std::string DeviceName;

private:
    struct TKeySlot {
        int32_t Start = 0;
        uint8_t Program = 0;
        uint8_t Velocity = 0;
        bool Open = false;
    };
    // A recorded note. The operation keeps it from its note-on until Finish: the selection group
    // only shows a copy, which a selection command (Select None, Select All) may drop at any time.
    struct TOpenRecordingNote {
        // The copy in the group at the last flush (null before the first); used only while the
        // group still holds it with the value handed over.
        TSimpleNote* Snapshot = nullptr;
        TSimpleNote Note;   // the recorded note (the recorder's thread closes it)
        TSimpleNote Handed; // the value the snapshot was given at the last flush
        bool Closed = false;
    };

    int32_t MessageTime(uint32_t ms) const;
    void CloseNote(int32_t time, uint8_t key, uint8_t channel);
    // With Lock held: hands every note to the group again (a note the group dropped comes back);
    // held notes grow to the record time.
    void FlushLocked();
    void ResetSlots();
    void Unregister();

    std::array<std::array<TKeySlot, 16>, 128> KeySlots{};
    std::array<uint8_t, 16> Programs{};
    int32_t RecordStart = 0;
    uint32_t TickStamp = 0;
    std::atomic<bool> Stopped{true};
    std::list<TOpenRecordingNote> OpenNotes;
    mutable std::mutex Lock;
    uint8_t DefaultTrack = 1; // read on the window's thread at Start
    IMIDIRecorder* Recorder;
    INotePreview* Monitor;
    TTickClock Clock;
};
