#include "audio/PreviewPlayer.h"

#include "audio/MidiOut.h"
#include "foundation/GenData.h"
#include "foundation/Msgs.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The device stays open this long after a previewed note ended.
constexpr unsigned CloseDelay = 300;

uint32_t NoteOff(unsigned channel, unsigned pitch)
{
    return 0x80 | (channel - 1) | (((pitch + 24u) & 0x7F) << 8);
}

} // namespace

TNoteMIDIStream::~TNoteMIDIStream()
{
    TimerTarget.Detach();
    Close();
}

bool TNoteMIDIStream::Open()
{
    TAutoMutex lock(*this);
    if (IsDeviceOpen) {
        if (!IsMidiOutLost(Slot))
            return true;
        // The device went away since it opened (its sound server stopped): it is given back and opened anew.
        Close();
    }
    TTimerService& timers = GetTimerService();
    const TTimerCaps caps = timers.GetDevCaps();
    const unsigned period = std::min(std::max(caps.PeriodMin, 1u), caps.PeriodMax);
    if (timers.BeginPeriod(period) != TIMER_OK)
        return false;
    Period = period;
    Device = FindMidiOutDevice(GetGenData()->MIDIOutDevice);
    if (OpenMidiOut(Slot, Device) != MIDI_NOERROR) {
        timers.EndPeriod(Period);
        Period = 0;
        Slot = -1;
        return false;
    }
    IsDeviceOpen = true;
    return true;
}

void TNoteMIDIStream::StartNote(const TSimpleNote& note)
{
    // Under the lock: a tick that closes the player must not give the slot away meanwhile.
    TAutoMutex lock(*this);
    if (!Open())
        return;
    const unsigned c = note.Channel;
    if (!note.HasFlag(TNoteFlags::fSounding) || c < 1 || c > 16)
        return;
    const uint32_t channel = c - 1;
    if (note.Patch < 128)
        SendMidiOut(Slot, 0xC0 | channel | (static_cast<uint32_t>(note.Patch) << 8));
    const uint32_t key = (note.GetPitch() + 24u) & 0x7F;
    SendMidiOut(Slot, 0x90 | channel | (key << 8) | (static_cast<uint32_t>(note.GetVelocity()) << 16));
}

void TNoteMIDIStream::StopNote(const TSimpleNote& note)
{
    TAutoMutex lock(*this);
    const unsigned c = note.Channel;
    if (c >= 1 && c <= 16)
        SendMidiOut(Slot, NoteOff(c, note.GetPitch()));
}

void TNoteMIDIStream::PlayNote(const TSimpleNote& note)
{
    TAutoMutex lock(*this);
    if (!Open())
        throw std::runtime_error(TranslateText("TNoteMIDIStream: MIDIOutOpen error.", 10341));
    TTimerService& timers = GetTimerService();
    const unsigned duration = static_cast<unsigned>(uint64_t(note.GetDuration()) * 1000 / 22050);
    auto tick = TimerTarget.Bind([this](unsigned id) { OnTimer(id); });
    // A zero delay counts as a timer that cannot be set, so a note of no duration stays silent.
    if (const unsigned id = duration > 0 ? timers.SetEvent(duration, Period, tick) : 0) {
        StartNote(note);
        Pending[id] = MIDINoteAttrib{note.GetPitch(), note.Channel, 0};
    }
    if (const unsigned id = timers.SetEvent(duration + CloseDelay, Period, tick))
        Pending[id] = MIDINoteAttrib{0, 0, 1};
}

void TNoteMIDIStream::OnTimer(unsigned id)
{
    TAutoMutex lock(*this);
    auto found = Pending.find(id);
    if (found == Pending.end())
        return;
    GetTimerService().KillEvent(id);
    const MIDINoteAttrib entry = found->second;
    Pending.erase(found);
    if (entry.Close) {
        if (Pending.empty())
            Close();
    } else if (entry.Channel >= 1 && entry.Channel <= 16) {
        SendMidiOut(Slot, NoteOff(entry.Channel, entry.Pitch));
    }
}

void TNoteMIDIStream::Close()
{
    TAutoMutex lock(*this);
    if (!IsDeviceOpen)
        return;
    TTimerService& timers = GetTimerService();
    for (const auto& [id, entry] : Pending) {
        timers.KillEvent(id);
        if (!entry.Close && entry.Channel >= 1 && entry.Channel <= 16)
            SendMidiOut(Slot, NoteOff(entry.Channel, entry.Pitch));
    }
    Pending.clear();
    timers.EndPeriod(Period);
    Period = 0;
    // Giving the slot back also switches off notes started with StartNote and never stopped.
    CloseMidiOut(Slot);
    IsDeviceOpen = false;
    Slot = -1;
}

bool TNoteMIDIStream::IsOpen()
{
    TAutoMutex lock(*this);
    return IsDeviceOpen;
}

size_t TNoteMIDIStream::PendingCount()
{
    TAutoMutex lock(*this);
    return Pending.size();
}
