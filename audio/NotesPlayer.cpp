/*
 * Turns a copy of a note collection into a time-ordered run of note-on and note-off messages for a
 * MIDI slot. Play opens the device, seeks, sends what is due and arms a one-shot timer event for
 * the next moment; each tick does the same again until nothing is left in the range, and
 * EndPlayback then gives back the slot and the timer period. Note time and tempo-scaled
 * milliseconds are kept side by side, and Offset ties the milliseconds to the clock. A recursive
 * lock lets public methods call one another and keeps ticks from interleaving with them.
 * ZarnMidiOut lends the one shared player to a window at a time and turns its failures into
 * exceptions.
 */
#include "audio/NotesPlayer.h"

#include "audio/MidiOut.h"
#include "foundation/Msgs.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

const char* InvalidStateText()
{
    return TranslateText("Invalid sequencer state.", 10249);
}
const char* const CantStartTimer = "Can't start timer.";
const char* const CantSetTimer = "Can't set timer event.";

constexpr uint32_t fPlayable = TNoteFlags::fSounding;
constexpr uint32_t fWorkingMarks = TNoteFlags::fMark2 | TNoteFlags::fMapMark;

// A note is sent only when its sounding bit is set and neither of the two working marks is.
bool PassesFlagTest(const TSimpleNote& note)
{
    return (note.Flags & fPlayable) != 0 && (note.Flags & fWorkingMarks) == 0;
}

} // namespace

TNotesPlayer::TNotesPlayer()
{
    // 255 is no programme number, so the first note on a channel that has a patch below 128 sends
    // its programme change.
    std::memset(Programmes, 255, sizeof Programmes);
}

TNotesPlayer::~TNotesPlayer()
{
    // The bound callbacks capture this, so the target is detached before the player is closed and
    // its members are destroyed.
    TimerTarget.Detach();
    Close();
}

// Scaled is the number of note-time units played per real second. With a time base of 22050 and a
// tempo of 200 it is 44100, so 44100 units last 1000 ms. Both conversions round down, so a round
// trip can lose a little: at 22050, 1 ms gives 22 units, which give back 0 ms.
int64_t TNotesPlayer::ToMs(int64_t t) const
{
    return t * 1000 / static_cast<int64_t>(Scaled);
}

int64_t TNotesPlayer::ToUnits(int64_t ms) const
{
    return ms * static_cast<int64_t>(Scaled) / 1000;
}

uint32_t TNotesPlayer::ClockStart()
{
    return Clock ? Clock->Start() : GetTimerService().GetTime();
}

uint32_t TNotesPlayer::ClockNow()
{
    return Clock ? Clock->GetTime() : GetTimerService().GetTime();
}

void TNotesPlayer::SetFailure(unsigned code, const char* text)
{
    ErrorCode = code;
    ErrorText = text;
}

// Takes the timer period once and keeps it through pauses until EndPeriod; calling again while it
// is held does nothing. The period is the finest the service offers, but at least 1 and at most
// PeriodMax.
bool TNotesPlayer::TakePeriod()
{
    if (Period != 0)
        return true;
    TTimerService& timers = GetTimerService();
    const TTimerCaps caps = timers.GetDevCaps();
    const unsigned period = std::min(std::max(caps.PeriodMin, 1u), caps.PeriodMax);
    if (timers.BeginPeriod(period) != TIMER_OK) {
        SetFailure(MIDI_ERROR, CantStartTimer);
        return false;
    }
    Period = period;
    return true;
}

void TNotesPlayer::EndPeriod()
{
    if (Period != 0) {
        GetTimerService().EndPeriod(Period);
        Period = 0;
    }
}

// Call with the lock held: an event that fires at once then waits in OnTimer until its id is
// stored in PendingTimer, and is not mistaken for a late one.
bool TNotesPlayer::SetTimer(unsigned delay)
{
    PendingTimer = GetTimerService().SetEvent(delay, Period, TimerTarget.Bind([this](unsigned id) { OnTimer(id); }));
    return PendingTimer != 0;
}

void TNotesPlayer::KillTimer()
{
    if (PendingTimer != 0) {
        GetTimerService().KillEvent(PendingTimer);
        PendingTimer = 0;
    }
}

bool TNotesPlayer::OpenDevice()
{
    if (DeviceOpen) {
        if (!IsMidiOutLost(Slot))
            return true;
        // Gone while paused: the slot is given back, and the device opened anew (or the reason it cannot be told).
        CloseMidiOut(Slot);
        Slot = -1;
        DeviceOpen = false;
    }
    const unsigned code = OpenMidiOut(Slot, Device);
    // Callers have cleared ErrorText, so GetErrorText takes the device's own text for this code.
    ErrorCode = code;
    if (code != MIDI_NOERROR) {
        // A failed open also undoes the period taken just before it; State is left as it was.
        KillTimer();
        EndPeriod();
        Slot = -1;
        return false;
    }
    DeviceOpen = true;
    // The device's loss reaches the player through a timer event, so that the device's thread never waits for it.
    WatchMidiOutLoss(Slot, [tick = TimerTarget.Bind([this](unsigned) { OnDeviceLost(); })] {
        GetTimerService().SetEvent(0, 1, tick);
    });
    return true;
}

bool TNotesPlayer::EndIfDeviceLost()
{
    if (!DeviceOpen || !IsMidiOutLost(Slot))
        return false;
    // Playback ends where the clock stands.
    PositionMs = static_cast<uint32_t>(ClockNow() + Offset);
    Position = static_cast<uint32_t>(std::min<int64_t>(ToUnits(PositionMs), UINT32_MAX));
    KillTimer();
    SetFailure(MIDI_LOST, nullptr);
    EndPlayback(true);
    return true;
}

// Acts only while playing. If a tick has already noticed the loss, State is no longer psPlaying
// and the end is not told twice; a paused player finds out in OpenDevice.
void TNotesPlayer::OnDeviceLost()
{
    TAutoMutex lock(*this);
    if (State == psPlaying)
        EndIfDeviceLost();
}

// NextIndex moves past skipped events as well, so each event is looked at once between seeks.
void TNotesPlayer::SendEventsUpTo(uint32_t time)
{
    while (NextIndex < Events.size() && Events[NextIndex].time <= time) {
        const TNoteOnOffEvent& event = Events[NextIndex++];
        TSimpleNote& note = *event.note;
        if (!PassesFlagTest(note))
            continue;
        // Set before the channel test, so a note whose channel is outside 1 to 16 is still marked
        // as playing although nothing is sent for it.
        note.SetFlag(TNoteFlags::fPlaying, event.on != 0);
        const unsigned c = note.Channel;
        if (c < 1 || c > 16)
            continue;
        const uint32_t channel = c - 1;
        // The mask keeps the key within 0 to 127, as the message and the Keys table need: pitch 36
        // gives key 60, while pitch 110 gives 134, which wraps to 6.
        const uint32_t key = (note.GetPitch() + 24u) & 0x7F;
        if (event.on) {
            // A programme change goes out only when the channel's programme differs; a patch of
            // 128 or more leaves it alone. The status is the lowest byte: patch 5 on channel 2
            // gives 0x05C1.
            if (note.Patch < 128 && note.Patch != Programmes[channel]) {
                Programmes[channel] = note.Patch;
                SendMidiOut(Slot, 0xC0 | channel | (static_cast<uint32_t>(note.Patch) << 8));
            }
            SendMidiOut(Slot, 0x90 | channel | (key << 8) | (static_cast<uint32_t>(note.GetVelocity()) << 16));
            // EndPlayback walks this table to switch off what still sounds.
            Keys[channel][key] = 1;
        } else {
            SendMidiOut(Slot, 0x80 | channel | (key << 8));
            Keys[channel][key] = 0;
        }
    }
}

// Sends everything due and returns the milliseconds until the next tick, or 0 when playback is
// over.
unsigned TNotesPlayer::SendDue()
{
    if (NextIndex >= Events.size() || Events[NextIndex].time > RangeEnd)
        return 0;
    int64_t now;
    // The clock is read again after each batch, because sending takes time and further events may
    // have come due meanwhile.
    for (;;) {
        // The sum is cut to 32 bits before it is widened, so a wrapped Offset works out. Seeking
        // to 250 ms at clock 1000 stores −750 modulo 2^32; at clock 1100 the sum is 350.
        now = static_cast<uint32_t>(ClockNow() + Offset);
        const uint32_t next = Events[NextIndex].time;
        if (now < ToMs(next))
            break;
        SendEventsUpTo(next);
        if (NextIndex >= Events.size())
            return 0;
    }
    PositionMs = now;
    Position = static_cast<uint32_t>(std::min<int64_t>(ToUnits(now), UINT32_MAX));
    if (now > RangeEndMs)
        return 0;
    const int64_t nextMs = ToMs(Events[NextIndex].time);
    // When the next event lies beyond the range, the tick is set for the range end instead: at 900
    // ms with the end at 1000 and the event at 1500, the delay is 100, not 600. That tick then
    // finds the event past RangeEnd and returns 0.
    if (RangeEndMs < nextMs && now < RangeEndMs)
        return static_cast<unsigned>(RangeEndMs - now);
    // Above 0 here, since the loop was left only because the event is still ahead; a 0 would be
    // taken as the end.
    return static_cast<unsigned>(nextMs - now);
}

unsigned TNotesPlayer::SeekTo(uint32_t t, int64_t tms, bool includeAt)
{
    const uint32_t length = Notes ? Notes->GetLength() : 0;
    t = std::min(t, length);
    tms = std::min(tms, ToMs(length));
    NextIndex = static_cast<size_t>(std::max(0, Events.FindIndex(t)));
    // Steps back over the events at exactly t so that they are sent too. With events at 0, 0 and
    // 480 and t = 0, the index goes from 2 to 0.
    if (includeAt)
        while (NextIndex > 0 && Events[NextIndex - 1].time == t)
            --NextIndex;
    // Forgotten at every seek, so that programmes are sent anew with the notes that follow.
    std::memset(Programmes, 255, sizeof Programmes);
    Position = t;
    PositionMs = tms;
    Offset = static_cast<uint32_t>(tms) - ClockStart();
    return SendDue();
}

void TNotesPlayer::ClearPlayingFlags()
{
    if (!Notes)
        return;
    TNoteArray all;
    Notes->GetAllNotes(all);
    for (TNote* note : all)
        note->SetFlag(TNoteFlags::fPlaying, false);
}

void TNotesPlayer::SilenceDevice()
{
    ResetMidiOut(Slot);
    ClearPlayingFlags();
}

// Needs the lock held and no timer event pending: callers kill it first, or the tick has used it
// up. Position and Notes stay, so that Play can start again.
void TNotesPlayer::EndPlayback(bool withMessage)
{
    // The note-offs have to go out while the slot is still held.
    for (uint32_t key = 0; key < 128; ++key) {
        for (uint32_t channel = 0; channel < 16; ++channel) {
            if (Keys[channel][key]) {
                SendMidiOut(Slot, 0x80 | channel | (key << 8));
                Keys[channel][key] = 0;
            }
        }
    }
    if (DeviceOpen) {
        SilenceDevice();
        CloseMidiOut(Slot);
        Slot = -1;
        DeviceOpen = false;
    }
    EndPeriod();
    State = psReady;
    if (withMessage && Owner)
        PostWindowMessage(Owner, EndMessage, reinterpret_cast<std::intptr_t>(this), 0);
}

// The copy is made before the lock is taken, so a large collection does not hold up other callers.
bool TNotesPlayer::SetNotes(const TNotes& notes, unsigned timeBase)
{
    TPtr<TNotes> copy = CloneNotes(notes);
    TAutoMutex lock(*this);
    if (State != psIdle) {
        SetFailure(MIDI_ERROR, InvalidStateText());
        return false;
    }
    Notes = copy;
    Events.clear();
    // The events point into the player's copy, so the playing flags set on their notes do not
    // touch the caller's collection.
    Events.Build(*Notes);
    NextIndex = 0;
    TimeBase = std::max(timeBase, 1u);
    // Widened to 64 bits for the product and kept at 1 or more, because ToMs divides by it. A base
    // of 22050 at tempo 50 gives 11025.
    Scaled = std::max<unsigned>(static_cast<unsigned>(uint64_t(TimeBase) * Tempo / 100), 1u);
    const uint32_t length = Notes->GetLength();
    RangeStart = 0;
    RangeStartMs = 0;
    RangeEnd = length;
    RangeEndMs = ToMs(length);
    Position = 0;
    PositionMs = 0;
    State = psReady;
    SetFailure(0, nullptr);
    return true;
}

bool TNotesPlayer::Play()
{
    TAutoMutex lock(*this);
    SetFailure(0, nullptr);
    if (State != psReady && State != psPaused) {
        SetFailure(MIDI_ERROR, InvalidStateText());
        return false;
    }
    if (!TakePeriod())
        return false;
    if (!OpenDevice())
        return false;
    // The range end itself counts as outside, so playing again after reaching it starts over from
    // RangeStart.
    const bool inside =
        RangeStart <= Position && Position < RangeEnd && RangeStartMs <= PositionMs && PositionMs < RangeEndMs;
    if (!inside) {
        Position = RangeStart;
        PositionMs = RangeStartMs;
    }
    // Playing from the start of the range sounds the notes that begin exactly there; elsewhere the
    // events at the position were sent before the pause.
    const unsigned delay = SeekTo(Position, PositionMs, Position == RangeStart);
    if (delay > 0) {
        State = psPlaying;
        if (!SetTimer(delay)) {
            SetFailure(MIDI_ERROR, CantSetTimer);
            EndPlayback(true);
            return false;
        }
        return true;
    }
    // Nothing to wait for, as with an empty collection: this counts as a playback that ended at
    // once, so the end message is posted and the result is true.
    EndPlayback(true);
    return true;
}

// From psReady this opens the device without sounding anything, so that playback can start paused.
// From psPlaying the slot and the timer period are kept, and Play goes on from the position last
// stored.
bool TNotesPlayer::Pause()
{
    TAutoMutex lock(*this);
    SetFailure(0, nullptr);
    if (State != psPlaying && State != psReady) {
        SetFailure(MIDI_ERROR, InvalidStateText());
        return false;
    }
    if (!TakePeriod())
        return false;
    if (!DeviceOpen) {
        if (!OpenDevice())
            return false;
        if (State == psPlaying)
            KillTimer();
    } else if (State == psPlaying) {
        KillTimer();
        SilenceDevice();
    }
    State = psPaused;
    return true;
}

void TNotesPlayer::Stop()
{
    TAutoMutex lock(*this);
    SetFailure(0, nullptr);
    if (State == psPaused || State == psPlaying) {
        KillTimer();
        EndPlayback(false);
    }
}

void TNotesPlayer::Close()
{
    TAutoMutex lock(*this);
    Stop();
    if (State == psIdle)
        return;
    // Cleared before the notes are released, because the events hold pointers to them. Device and
    // Tempo outlive Close, which is why Scaled is worked out again below.
    Events.clear();
    Notes.Release();
    State = psIdle;
    Position = 0;
    PositionMs = 0;
    RangeStart = RangeEnd = 0;
    RangeStartMs = RangeEndMs = 0;
    TimeBase = 1000;
    Scaled = std::max<unsigned>(static_cast<unsigned>(uint64_t(TimeBase) * Tempo / 100), 1u);
    NextIndex = 0;
    Clock = nullptr;
    std::memset(Keys, 0, sizeof Keys);
}

// Unless playing, only stores the position; Play checks it against the range later. While playing,
// it silences the device and sets a new timer event, or ends playback with the message when
// nothing remains.
void TNotesPlayer::Seek(uint32_t t, int64_t tms)
{
    TAutoMutex lock(*this);
    if (State != psPlaying) {
        Position = t;
        PositionMs = tms;
        return;
    }
    SilenceDevice();
    KillTimer();
    const unsigned delay = SeekTo(t, tms);
    if (delay == 0 || !SetTimer(delay))
        EndPlayback(true);
}

void TNotesPlayer::SetRangeStart(uint32_t t, int64_t tms)
{
    // Taken here too: a timer tick reads the range.
    TAutoMutex lock(*this);
    RangeStart = t;
    RangeStartMs = tms;
    if (State == psPlaying) {
        // The stored position dates from the last tick or seek, so it is brought up to the clock
        // before the comparison.
        UpdatePosition();
        if (PositionMs < tms)
            Seek(RangeStart, ToMs(RangeStart));
    }
}

// The pending timer event keeps its delay; the new end is applied when that tick calls SendDue.
void TNotesPlayer::SetRangeEnd(uint32_t t, int64_t tms)
{
    TAutoMutex lock(*this);
    RangeEnd = t;
    RangeEndMs = tms;
    if (State == psPlaying)
        UpdatePosition();
}

// Keeps the place in the notes and changes its milliseconds. With a base of 22050, position 44100
// is at 2000 ms at tempo 100 and at 1000 ms at tempo 200.
void TNotesPlayer::SetTempo(int percent)
{
    TAutoMutex lock(*this);
    // Must come before Scaled changes, since the clock's milliseconds so far belong to the old
    // tempo.
    UpdatePosition();
    const uint32_t t = Position;
    Tempo = std::max(percent, 1);
    Scaled = std::max<unsigned>(static_cast<unsigned>(uint64_t(TimeBase) * Tempo / 100), 1u);
    RangeStartMs = ToMs(RangeStart);
    RangeEndMs = ToMs(RangeEnd);
    Seek(t, ToMs(t));
}

bool TNotesPlayer::SetDevice(unsigned device)
{
    TAutoMutex lock(*this);
    SetFailure(0, nullptr);
    // An index out of range returns false but leaves no error behind.
    if (device >= GetMidiOutDeviceCount())
        return false;
    if (device == Device)
        return true;
    const bool wasPlaying = State == psPlaying;
    const bool wasPaused = State == psPaused;
    Stop();
    Device = device;
    // The result stays true even if the restart fails; that failure is found through GetError or
    // GetErrorText.
    if (wasPlaying)
        Play();
    else if (wasPaused)
        Pause();
    return true;
}

bool TNotesPlayer::SetDeviceByName(const std::string& name)
{
    return SetDevice(FindMidiOutDevice(name));
}

void TNotesPlayer::UpdatePosition()
{
    TAutoMutex lock(*this);
    if (State != psPlaying)
        return;
    PositionMs = static_cast<uint32_t>(ClockNow() + Offset);
    Position = static_cast<uint32_t>(std::min<int64_t>(ToUnits(PositionMs), UINT32_MAX));
}

unsigned TNotesPlayer::GetError() const
{
    TAutoMutex lock(*this);
    // The count includes the mapper, so 1 means there is no system device at all.
    if (ErrorCode == MIDI_BADDEVICEID && GetMidiOutDeviceCount() == 1)
        return MIDI_NODRIVER;
    return ErrorCode;
}

bool TNotesPlayer::HasDeviceFailed() const
{
    TAutoMutex lock(*this);
    return ErrorCode == MIDI_LOST;
}

std::string TNotesPlayer::GetErrorText() const
{
    TAutoMutex lock(*this);
    // A text set by the player itself comes before the text for the code.
    if (ErrorText)
        return ErrorText;
    if (ErrorCode == 0)
        return std::string();
    return GetMidiOutErrorText(GetError());
}

void TNotesPlayer::OnTimer(unsigned id)
{
    TAutoMutex lock(*this);
    if (id != PendingTimer || id == 0)
        return; // a late tick of a killed timer
    // A one-shot event is used up once it fires, so its id is forgotten before anything below
    // could try to kill it.
    PendingTimer = 0;
    if (State != psPlaying || EndIfDeviceLost())
        return;
    const unsigned delay = SendDue();
    if (delay == 0) {
        EndPlayback(true);
    } else if (!SetTimer(delay)) {
        SetFailure(MIDI_ERROR, CantSetTimer);
        EndPlayback(true);
    }
}

void TNotesPlayer::SetClock(ITimeManager* clock)
{
    TAutoMutex lock(*this);
    Clock = clock;
}

void TNotesPlayer::SetOwner(const TWindowRef& owner, unsigned endMessage)
{
    TAutoMutex lock(*this);
    Owner = owner;
    EndMessage = endMessage;
}

int TNotesPlayer::GetState() const
{
    TAutoMutex lock(*this);
    return State;
}

uint32_t TNotesPlayer::GetPosition() const
{
    TAutoMutex lock(*this);
    return Position;
}

int64_t TNotesPlayer::GetPositionMs() const
{
    TAutoMutex lock(*this);
    return PositionMs;
}

unsigned TNotesPlayer::GetTimeBase() const
{
    TAutoMutex lock(*this);
    return TimeBase;
}

unsigned TNotesPlayer::GetScaledTimeBase() const
{
    TAutoMutex lock(*this);
    return Scaled;
}

uint32_t TNotesPlayer::GetRangeStart() const
{
    TAutoMutex lock(*this);
    return RangeStart;
}

int TNotesPlayer::GetTempo() const
{
    TAutoMutex lock(*this);
    return Tempo;
}

unsigned TNotesPlayer::GetDevice() const
{
    TAutoMutex lock(*this);
    return Device;
}

TPtr<TNotes> TNotesPlayer::GetNotes() const
{
    TAutoMutex lock(*this);
    return Notes;
}

// ---------------------------------------------------------------------------------------------

ZarnMidiOut::~ZarnMidiOut()
{
    Player.Close();
}

// Close ends playback without the end message, so a displaced owner hears only ZM_PLAYER_TAKEN,
// and a window that releases itself hears nothing.
void ZarnMidiOut::Release(const TWindowRef& window)
{
    Player.Close();
    if (Owner) {
        if (!(Owner == window))
            PostWindowMessage(Owner, ZM_PLAYER_TAKEN, reinterpret_cast<std::intptr_t>(this), 0);
    }
    Owner = TWindowRef();
}

void ZarnMidiOut::Play(const TWindowRef& owner, const TNotes& notes, bool startPaused, int tempo, ITimeManager* clock)
{
    // Also brings the player to psIdle, the only state in which SetNotes accepts notes.
    Release(owner);
    if (!Player.SetNotes(notes, 22050))
        throw std::runtime_error(Player.GetErrorText());
    // Set before starting, because a playback with nothing to send posts its end message from
    // within Play.
    Player.SetOwner(owner, ZM_PLAY_END);
    Player.SetTempo(tempo);
    const bool started = startPaused ? Player.Pause() : Player.Play();
    if (!started)
        throw std::runtime_error(Player.GetErrorText());
    Player.SetClock(clock);
    // Set last, so that a start that throws leaves no current owner.
    Owner = owner;
}

void ZarnMidiOut::Resume(const TWindowRef& owner, ITimeManager* clock)
{
    if (!IsOwner(owner))
        return;
    Player.SetClock(clock);
    if (!Player.Play())
        throw std::runtime_error(Player.GetErrorText());
}

void ZarnMidiOut::Pause(const TWindowRef& owner)
{
    if (!IsOwner(owner))
        return;
    if (!Player.Pause())
        throw std::runtime_error(Player.GetErrorText());
}

void ZarnMidiOut::Stop(const TWindowRef& owner)
{
    if (IsOwner(owner))
        Release(owner);
}

// Takes ms at normal tempo. With a base of 22050 and tempo 200, 2000 ms gives t = 44100 and tms =
// 1000. Negative input counts as 0, and tms is worked out from the capped t so that both name the
// same point.
void ZarnMidiOut::ToPlayerTime(int64_t ms, uint32_t& t, int64_t& tms) const
{
    const int64_t units = std::max<int64_t>(ms, 0) * Player.GetTimeBase() / 1000;
    t = static_cast<uint32_t>(std::min<int64_t>(units, UINT32_MAX));
    tms = static_cast<int64_t>(t) * 1000 / Player.GetScaledTimeBase();
}

void ZarnMidiOut::Seek(const TWindowRef& owner, int64_t ms)
{
    if (!IsOwner(owner))
        return;
    uint32_t t;
    int64_t tms;
    ToPlayerTime(ms, t, tms);
    Player.Seek(t, tms);
}

std::string ZarnMidiOut::GetLossText(const TWindowRef& owner) const
{
    // Other errors give an empty text here; they are thrown by the calls that caused them.
    return IsOwner(owner) && Player.HasDeviceFailed() ? Player.GetErrorText() : std::string();
}

void ZarnMidiOut::SetRangeStart(const TWindowRef& owner, int64_t ms)
{
    if (!IsOwner(owner))
        return;
    uint32_t t;
    int64_t tms;
    ToPlayerTime(ms, t, tms);
    Player.SetRangeStart(t, tms);
}

void ZarnMidiOut::SetRangeEnd(const TWindowRef& owner, int64_t ms)
{
    if (!IsOwner(owner))
        return;
    uint32_t t;
    int64_t tms;
    ToPlayerTime(ms, t, tms);
    Player.SetRangeEnd(t, tms);
}

void ZarnMidiOut::SetDeviceByName(const std::string& name)
{
    // The new device stays chosen even when restarting on it fails and this throws. A name that is
    // not found selects index 0, the mapper.
    Player.SetDeviceByName(name);
    const std::string error = Player.GetErrorText();
    if (!error.empty())
        throw std::runtime_error(error);
}

ZarnMidiOut& GetZarnMidiOut()
{
    // The manager is made first, so that it outlives the shared player it serves.
    GetMidiOutManager();
    static ZarnMidiOut shared;
    return shared;
}
