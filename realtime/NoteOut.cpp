/*
 * Turns the recorder's note flags into note events and carries them to a MIDI device or a window.
 * The base class compares NoteFlags with LastFlags in Update and calls the virtual NoteOn and
 * NoteOff, which look up the band's ready-made message in the recorder's table. Active says
 * whether an output takes part, and Silent keeps AllNotesOff from ending the same notes twice.
 * Start and Stop of the TmtNoteOut family go through UnderLock, while OnFirstNote, called with the
 * recorder lock already held, reaches DoStart directly.
 */
#include "realtime/NoteOut.h"

#include "audio/MidiOut.h"
#include "platform/TimerService.h"
#include "realtime/NoteRecorder.h"

#include <mutex>
#include <stdexcept>

void TNoteOut::Start()
{
    // Notes already held when the output joins would show no change in the next frame, so their
    // note-ons are given here.
    if (Recorder && Recorder->Running.load() && !Active)
        for (int b = 0; b < Recorder->BandCount; ++b)
            if (Recorder->NoteFlags[b])
                NoteOn(b);
    Active = true;
    Silent = false;
}

void TNoteOut::Stop()
{
    if (!Active)
        return;
    // This must come before Active is cleared, since AllNotesOff does nothing on an inactive
    // output.
    AllNotesOff();
    Active = false;
}

void TNoteOut::Update()
{
    if (!Active || !Recorder)
        return;
    for (int b = 0; b < Recorder->BandCount; ++b) {
        const bool now = Recorder->NoteFlags[b];
        const bool before = Recorder->LastFlags[b];
        if (now && !before)
            NoteOn(b);
        else if (!now && before)
            NoteOff(b);
    }
    Silent = false;
}

void TNoteOut::AllNotesOff()
{
    if (!Active || Silent)
        return;
    if (Recorder)
        for (int b = 0; b < Recorder->BandCount; ++b)
            if (Recorder->LastFlags[b])
                NoteOff(b);
    Silent = true;
}

// ---- TmtNoteOut ----

namespace {

// Runs the change under the recorder lock when there is a recorder and, with whileRunning, only
// while recognition runs.
template <class F> void UnderLock(TNoteRecorder* recorder, bool whileRunning, F change)
{
    if (recorder && (!whileRunning || recorder->Running.load())) {
        recorder->Lock();
        change();
        recorder->Unlock();
    } else {
        change();
    }
}

} // namespace

void TmtNoteOut::Start()
{
    UnderLock(Recorder, true, [this] { DoStart(); });
}

void TmtNoteOut::Stop()
{
    UnderLock(Recorder, true, [this] { DoStop(); });
}

// ---- TRTMidiOut ----

TRTMidiOut::TRTMidiOut(unsigned device) : Device(device)
{
    const unsigned result = OpenMidiOut(Slot, device);
    if (result != 0) {
        Slot = -1;
        throw std::runtime_error(GetMidiOutErrorText(result));
    }
}

TRTMidiOut::~TRTMidiOut()
{
    if (Slot >= 0)
        CloseMidiOut(Slot);
}

void TRTMidiOut::MoveToDevice(unsigned device)
{
    if (Slot >= 0)
        CloseMidiOut(Slot);
    // The old slot is forgotten before the new device is opened, so after a failure the destructor
    // does not close it a second time.
    Slot = -1;
    Device = device;
    int slot = -1;
    const unsigned result = OpenMidiOut(slot, device);
    if (result != 0)
        throw std::runtime_error(GetMidiOutErrorText(result));
    Slot = slot;
}

bool TRTMidiOut::IsLost() const
{
    return Slot >= 0 && IsMidiOutLost(Slot);
}

int TRTMidiOut::TakeSlot()
{
    const int slot = Slot;
    Slot = -1;
    return slot;
}

void TRTMidiOut::NoteOn(int band)
{
    const uint32_t m = Recorder->MessageTable[band][0];
    if (m != 0 && Slot >= 0)
        SendMidiOut(Slot, m);
}

void TRTMidiOut::NoteOff(int band)
{
    const uint32_t m = Recorder->MessageTable[band][1];
    if (m != 0 && Slot >= 0)
        SendMidiOut(Slot, m);
}

void TRTMidiOut::SendMessage(uint32_t message)
{
    if (Slot >= 0)
        SendMidiOut(Slot, message);
}

// ---- TRTWindowOut ----

void TRTWindowOut::Post(uint32_t m, bool on, int band)
{
    if (m == 0)
        return;
    int64_t latency = 0;
    if (Recorder->SampleRate > 0)
        latency = Recorder->GetBandLatency(band) * 1000 / Recorder->SampleRate;
    // The clock difference is taken modulo 2^32, so the clock's wrap-around does not matter.
    const uint32_t now = GetTimerService().GetTime();
    // With 1030 ms since StartTick and a latency of 2205 samples at 44100 Hz (50 ms), t is 980.
    int64_t t = static_cast<int64_t>(static_cast<uint32_t>(now - Recorder->StartTick)) - latency;
    if (t < 0)
        t = 0;
    // The note number moves from bits 8-14 to bits 24-30, and bit 31 marks a note-on: note 69
    // (0x45) gives 0xC5000000 on and 0x45000000 off.
    const uint32_t key = (m & 0x7F00u) << 16;
    PostWindowMessage(Window, Message, static_cast<std::intptr_t>(on ? (0x80000000u | key) : key),
                      static_cast<std::intptr_t>(t));
}

void TRTWindowOut::NoteOn(int band)
{
    Post(Recorder->MessageTable[band][0], true, band);
}

void TRTWindowOut::NoteOff(int band)
{
    Post(Recorder->MessageTable[band][1], false, band);
}

void TRTWindowOut::Retarget(TWindowRef window, unsigned message)
{
    // Post reads both fields on the capture thread, so they change together under the lock.
    UnderLock(Recorder, false, [&] {
        Window = window;
        Message = message;
    });
}

// ---- TRTAutoStart ----

void TRTAutoStart::Start()
{
    if (Active)
        return;
    Active = true;
    PostWindowMessage(Window, Message, 0, 0);
}

void TRTAutoStart::Retarget(TWindowRef window, unsigned message)
{
    UnderLock(Recorder, false, [&] {
        Window = window;
        Message = message;
    });
}
