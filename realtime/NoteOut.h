// The note outputs of live recognition. The recorder (realtime/NoteRecorder.h) owns them and calls
// Update once per frame on the capture thread under its lock; TNoteOut turns the frame-to-frame flag
// differences into NoteOn and NoteOff, and each concrete output decides what a note event means:
// a MIDI message on the shared MIDI output (TRTMidiOut), a message posted to a window (TRTWindowOut,
// ZM_RT_NOTE), one message posted when an automatic recording starts (TRTAutoStart,
// ZM_RT_AUTOSTART), or a timed entry of a recording (TRTRecording, realtime/RTRecording.h).
//
// Start and Stop come from the interface thread; the lock-aware outputs (TmtNoteOut and below) take
// the recorder lock for them while recognition runs, so a frame never sees an output half started.
#pragma once

#include "platform/WindowMessages.h"

#include <atomic>
#include <cstdint>

class TNoteRecorder;

class TNoteOut {
public:
    virtual void NoteOn(int band) = 0;
    virtual void NoteOff(int band) = 0;
    virtual void SetRecorder(TNoteRecorder* recorder) { Recorder = recorder; }
    // Destroys the output.
    virtual void Release() { delete this; }
    virtual void OnFirstNote() {}
    virtual void Start();
    virtual void Stop();
    virtual void AllNotesOff();
    virtual void Update();
    virtual void SendMessage(uint32_t) {}
    virtual ~TNoteOut() = default;

    // Read from the interface thread while the capture thread may start the output (auto start).
    bool IsActive() const { return Active.load(); }

protected:
    TNoteRecorder* Recorder = nullptr;
    std::atomic<bool> Active{false};
    bool Silent = true;
};

class TmtNoteOut : public TNoteOut {
public:
    void OnFirstNote() override { DoStart(); }
    void Start() override;
    void Stop() override;
    virtual void DoStart() { TNoteOut::Start(); }
    virtual void DoStop() { TNoteOut::Stop(); }
};

class TRTMidiOut : public TmtNoteOut {
public:
    // Opens the device (0: MIDI Mapper, n: device n - 1) on the shared MIDI output; throws
    // std::runtime_error with the device's error text when it cannot be opened.
    explicit TRTMidiOut(unsigned device);
    ~TRTMidiOut() override;

    void NoteOn(int band) override;
    void NoteOff(int band) override;
    void SendMessage(uint32_t message) override;

    unsigned GetDevice() const { return Device; }
    bool HasDevice() const { return Slot >= 0; }
    // Whether its device went away (the synthesizer's sound server stopped); MoveToDevice opens it anew.
    bool IsLost() const;
    // Moves an inactive output to another device: closes its slot and opens the new device. When
    // that fails the output keeps no device and the error is thrown as at construction.
    void MoveToDevice(unsigned device);
    // Gives an inactive output's device back (the device closes with its last user); MoveToDevice opens one again.
    // Under the recorder lock while recognition runs: the slot is taken from the output there, and the returned slot
    // is given back afterwards with CloseMidiOut (which lets the device sound out).
    int TakeSlot();

private:
    int Slot = -1;
    unsigned Device;
};

class TRTWindowOut : public TmtNoteOut {
public:
    TRTWindowOut(TWindowRef window, unsigned message) : Window(window), Message(message) {}
    void NoteOn(int band) override;
    void NoteOff(int band) override;
    // A new target and message (under the recorder lock while recognition runs).
    void Retarget(TWindowRef window, unsigned message);
    QObject* GetWindow() const { return Window.Get(); }
    unsigned GetMessage() const { return Message; }

private:
    void Post(uint32_t packed, bool on, int band);
    TWindowRef Window;
    unsigned Message;
};

class TRTAutoStart : public TNoteOut {
public:
    TRTAutoStart(TWindowRef window, unsigned message) : Window(window), Message(message) {}
    void NoteOn(int) override {}
    void NoteOff(int) override {}
    // Posts the message once per activation; Stop re-arms it.
    void Start() override;
    void Stop() override { Active = false; }
    void OnFirstNote() override { Start(); }
    void Update() override {}
    void Retarget(TWindowRef window, unsigned message);

private:
    TWindowRef Window;
    unsigned Message;
};
