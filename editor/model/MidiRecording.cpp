/*
 * Records MIDI input as editor notes across two threads. Start ends another running recording,
 * registers as listener, fixes the time origin and starts the recorder; OnMessage then opens and
 * closes entries in OpenNotes under Lock. While recording, Apply copies those entries into the
 * selection group, so notes show while still held. Finish makes a last copy, sets Stopped, and
 * only then stops the recorder and lets the base class commit.
 */
#include "editor/model/MidiRecording.h"

#include "foundation/GenData.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

TNEMIDIRecordOperation* CurrentRecording = nullptr;

constexpr int32_t MaxTime = std::numeric_limits<int32_t>::max();
// The recording window: anything from time 0 on, keys 0..83.
constexpr TNEClipArea RecordingArea{0, MaxTime, 0, 84, MaxTime};

uint32_t SystemTicks()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int32_t ToTime(int64_t t)
{
    return int32_t(std::clamp<int64_t>(t, std::numeric_limits<int32_t>::min(), MaxTime));
}

} // namespace

unsigned FindMidiInDevice(const IMIDIRecorder& recorder, const std::string& name)
{
    const std::vector<std::string> names = recorder.GetDeviceNames();
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? 0 : unsigned(found - names.begin());
}

TNEMIDIRecordOperation::TNEMIDIRecordOperation(TNECurrentState* state, IMIDIRecorder* recorder, INotePreview* preview,
                                               TTickClock clock)
    : TNENoteOperation(state), Recorder(recorder), Monitor(preview), Clock(clock ? std::move(clock) : SystemTicks)
{
}

TNEMIDIRecordOperation::~TNEMIDIRecordOperation()
{
    Stopped = true;
    if (Recorder->HasListener(this)) {
        Recorder->Stop();
        Recorder->RemoveListener(this);
    }
    if (CurrentRecording == this)
        CurrentRecording = nullptr;
}

TNEMIDIRecordOperation* TNEMIDIRecordOperation::GetCurrentRecording()
{
    return CurrentRecording;
}

bool TNEMIDIRecordOperation::IsRecording() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Status >= Started;
}

int32_t TNEMIDIRecordOperation::GetRecordTime() const
{
    // The 32-bit subtraction stays right across a wrap of the clock: from TickStamp 4294967000 to
    // a reading of 704 is 1000 ms, which adds 22050 samples to RecordStart.
    return ToTime(int64_t(RecordStart) + int64_t(uint32_t(Clock() - TickStamp)) * 22050 / 1000);
}

int32_t TNEMIDIRecordOperation::MessageTime(uint32_t ms) const
{
    // Uses the message's own stamp instead of Clock, so late delivery does not shift the note; 10
    // ms gives 220 samples, the fraction being dropped.
    return ToTime(int64_t(RecordStart) + int64_t(ms) * 22050 / 1000);
}

// Slots and programs are reset without a lock, so the recorder must not be delivering to this
// object. Callers must not hold Lock, which is not recursive.
void TNEMIDIRecordOperation::ResetSlots()
{
    KeySlots = {};
    Programs = {};
    std::lock_guard<std::mutex> guard(Lock);
    OpenNotes.clear();
}

void TNEMIDIRecordOperation::Unregister()
{
    Recorder->RemoveListener(this);
    if (CurrentRecording == this)
        CurrentRecording = nullptr;
}

bool TNEMIDIRecordOperation::Start()
{
    if (IsRecording())
        return true;
    ResetSlots();
    // The other recording is finished first, because its Finish stops the recorder that is started
    // below.
    if (CurrentRecording && CurrentRecording != this) {
        TNEMIDIRecordOperation* other = CurrentRecording;
        other->State->StopPlayback();
        other->Finish();
    }
    if (!Recorder->HasListener(this))
        Recorder->AddListener(this);
    CurrentRecording = this;
    if (!State->StartRecordTimer()) {
        Unregister();
        return false;
    }
    RecordStart = State->ViewStart;
    TickStamp = Clock();
    DefaultTrack = State->GetDefaultTrack();
    Recorder->SetDevice(FindMidiInDevice(*Recorder, DeviceName.empty() ? GetGenData()->MIDIInDevice : DeviceName));
    Group().Clear();
    {
        // Recording before the recorder runs, so that a first message is never overwritten.
        std::lock_guard<std::mutex> guard(Lock);
        TNENoteOperation::Start();
        Stopped = false;
    }
    if (Recorder->Start())
        return true;
    State->StopPlayback();
    Finish();
    return false;
}

void TNEMIDIRecordOperation::OnMessage(const TMIDIRecorderMessage& message)
{
    if (Stopped)
        return;
    // Example: 0x643C90 is status 0x90, key 60 and velocity 100 on channel 0; the note gets editor
    // key 36 and channel 1.
    const uint8_t status = uint8_t(message.Message & 0xFF);
    const uint8_t key = uint8_t((message.Message >> 8) & 0x7F);
    const uint8_t velocity = uint8_t((message.Message >> 16) & 0x7F);
    const uint8_t channel = status & 0x0F;
    const int32_t time = MessageTime(message.TimeMs);
    TKeySlot& slot = KeySlots[key][channel];
    const uint8_t kind = status & 0xF0;
    if (kind == 0x80 || kind == 0x90) {
        // A second note-on for a held key ends the earlier note before opening a new one; a
        // note-off without an open slot does nothing.
        if (slot.Open) {
            CloseNote(time, uint8_t(key - 24), uint8_t(channel + 1));
            slot.Open = false;
        }
        if (kind == 0x80 || velocity == 0)
            return;
        slot = {time, Programs[channel], velocity, true};
        TSimpleNote note{uint32_t(time),    uint32_t(time) + 1, uint8_t(key - 24),   VelocityToLevel(velocity),
                         Programs[channel], DefaultTrack,       uint8_t(channel + 1)};
        note.SetFlag(TNoteFlags::fVisible | TNoteFlags::fSounding | TNoteFlags::fSelected, true);
        std::lock_guard<std::mutex> guard(Lock);
        if (Stopped) // the stop flag is tested again under the lock: Finish sets it there
            return;
        OpenNotes.push_back({nullptr, note, note, false});
        Monitor->StartNote(note);
        Status = Changed;
    } else if (kind == 0xC0) {
        // In a program change the first data byte is the program number; it applies to later notes
        // on this channel, not to those already open.
        Programs[channel] = key;
    }
}

void TNEMIDIRecordOperation::CloseNote(int32_t time, uint8_t key, uint8_t channel)
{
    std::lock_guard<std::mutex> guard(Lock);
    if (Stopped)
        return;
    for (TOpenRecordingNote& entry : OpenNotes) {
        if (entry.Closed || entry.Note.GetPitch() != key || entry.Note.Channel != channel)
            continue;
        // At least one sample long: a note begun and closed at 1000 ends at 1001.
        entry.Note.SetEnd(uint32_t(std::max<int64_t>(time, int64_t(entry.Note.GetBegin()) + 1)));
        ClipNoteToArea(RecordingArea, entry.Note);
        entry.Closed = true;
        Monitor->StopNote(entry.Note);
    }
}

bool TNEMIDIRecordOperation::Apply()
{
    if (!IsRecording())
        return true;
    const int32_t t = GetRecordTime();
    const double samples = State->SamplesPerColumn / std::max(State->PixelsPerColumn, 1);
    // View width in samples: 800 pixels at 256 samples and 2 pixels per column give 102400. The
    // clamp precedes the cast because converting an out-of-range double is undefined.
    const uint32_t w = uint32_t(std::clamp(std::trunc(State->ViewWidth * samples), 0.0, 4294967295.0));
    // Growth starts when less than half a view is left but adds a whole view, plus EnsureLength's
    // own room, so the length need not change at each tick.
    if (State->TotalLength < uint32_t(t) + w / 2)
        State->EnsureLength(uint32_t(t) + w, false);
    std::lock_guard<std::mutex> guard(Lock);
    if (!Stopped)
        FlushLocked();
    return true;
}

void TNEMIDIRecordOperation::FlushLocked()
{
    if (Stopped || OpenNotes.empty())
        return;
    const int32_t t = GetRecordTime();
    State->EnsureLength(uint32_t(std::max(t, 0)), false);
    // The group's snapshots without a document note: a recorded note's snapshot is used only while
    // it is one of them and still holds the value handed to it, else the note is handed over anew.
    TNoteGroup& group = Group();
    TNoteGroup::TBatch batch(group);
    std::unordered_set<const TSimpleNote*> present;
    for (auto [it, end] = group.GetEntries().equal_range(nullptr); it != end; ++it)
        present.insert(&it->second.Snapshot);
    for (TOpenRecordingNote& entry : OpenNotes) {
        TSimpleNote value = entry.Note;
        // A held note grows with the recording (never ending before it begins).
        if (!entry.Closed)
            value.SetEnd(uint32_t(std::max<int64_t>(t, int64_t(value.GetBegin()) + 1)));
        // The order of the tests matters: the group may have dropped the snapshot, so its address
        // is looked up before it is dereferenced. Comparing with Handed then rejects a snapshot
        // that was edited or whose address now holds another note.
        const bool kept = entry.Snapshot && present.count(entry.Snapshot) != 0 && *entry.Snapshot == entry.Handed;
        if (kept)
            *entry.Snapshot = value;
        else
            entry.Snapshot = group.AddSimpleNote(value);
        entry.Handed = value;
    }
}

void TNEMIDIRecordOperation::Finish()
{
    {
        // Lock must be released before Recorder->Stop, which waits for the delivery thread; that
        // thread may itself be waiting for Lock in OnMessage.
        std::lock_guard<std::mutex> guard(Lock);
        if (Status <= NotStarted) {
            Status = NotStarted;
            return;
        }
        // The last flush and the stop flag in one step: nothing arrives in between. Every
        // recorded note is in the group now; held ones end at the record time.
        FlushLocked();
        Stopped = true;
        for (TOpenRecordingNote& entry : OpenNotes)
            if (entry.Snapshot)
                ClipNoteToArea(RecordingArea, *entry.Snapshot);
    }
    // The recorder's thread ends before the slots and the list are reset.
    Recorder->Stop();
    Unregister();
    // The group holds its own copies, so OpenNotes can be emptied before the base class commits.
    ResetSlots();
    TNENoteOperation::Finish();
    Status = NotStarted;
}
