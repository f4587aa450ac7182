/*
 * Records live notes as timed MIDI messages and converts such messages into notes. Each band is in
 * state 0 (nothing), 1 (sounding) or 2 (released, but still open to being joined by the next
 * onset). NoteOn and NoteOff move a band through these states, and finished notes wait in Pending
 * with their peak level until AllNotesOff gives them velocities and appends them to Messages.
 * Times are samples since StartClock on the recorder's clock, and StartTimeLine keeps them
 * continuous when that clock is set back. The conversion sorts the messages by time and pairs
 * note-ons with note-offs.
 */
#include "realtime/RTRecording.h"

#include "model/Notes.h"
#include "realtime/NoteRecorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

TRTRecording::TRTRecording()
{
    Pending.reserve(1024);
    Messages.reserve(1024);
}

int64_t TRTRecording::Elapsed() const
{
    if (!Started || !Recorder)
        return 0;
    return std::max<int64_t>(0, Recorder->SampleClock - StartClock);
}

void TRTRecording::StartTimeLine()
{
    const int rate = Recorder->SampleRate;
    if (!Started) {
        Started = true;
        StartClock = Recorder->SampleClock;
        Epoch = Recorder->ClockEpoch;
        Rate = rate;
        StoppedAt = 0;
        return;
    }
    // On an unchanged clock StartClock stays, so the time between a stop and the next start
    // remains in the recording as a pause.
    if (Epoch == Recorder->ClockEpoch && Rate == rate)
        return; // the clock still runs on from the start
    // The clock was set back or the rate changed: carry the time line over.
    if (Rate > 0 && rate > 0 && rate != Rate) {
        // Going from 44100 to 22050 Hz, a time of 44100 becomes 22050. The 128-bit product cannot
        // overflow for any 64-bit time.
        auto scale = [&](int64_t t) { return static_cast<int64_t>(static_cast<__int128>(t) * rate / Rate); };
        for (auto& m : Messages)
            m.Time = scale(m.Time);
        StoppedAt = scale(StoppedAt);
        Rate = rate;
    }
    Epoch = Recorder->ClockEpoch;
    // Elapsed continues from the stop: with StoppedAt 44100 and the clock back at 0, StartClock is
    // -44100 and Elapsed gives 44100.
    StartClock = Recorder->SampleClock - StoppedAt;
}

void TRTRecording::DoStart()
{
    if (Recorder && Recorder->Running.load() && !Active) {
        // The time line has to stand before Elapsed is used, and the bands have to be reset before
        // TNoteOut::Start, which calls NoteOn for the notes already held.
        StartTimeLine();
        for (int b = 0; b < Recorder->BandCount; ++b)
            Bands[b] = TBandRecord{0, 0, 0};
        Messages.push_back({Elapsed(), Recorder->ProgramChangeMessage()});
    }
    TNoteOut::Start();
}

void TRTRecording::DoStop()
{
    if (!Active)
        return;
    // The stop time is kept for StartTimeLine, which resumes there if the clock has been set back
    // by the next start.
    StoppedAt = Elapsed();
    Active = false;
    AllNotesOff();
}

void TRTRecording::SendMessage(uint32_t message)
{
    if (Active)
        Messages.push_back({Elapsed(), message});
}

void TRTRecording::NoteOn(int band)
{
    const uint32_t on = Recorder->MessageTable[band][0];
    const uint32_t off = Recorder->MessageTable[band][1];
    if (on == 0 || off == 0)
        return;
    // The detector reports a note late by the band's latency, so the onset is moved back by it,
    // but not before the start of the recording.
    const int64_t t = std::max<int64_t>(0, Elapsed() - Recorder->GetBandLatency(band));
    TBandRecord& r = Bands[band];
    if (r.State == 0) {
        r.Onset = t;
    } else if (r.State == 2) {
        // A gap of at most MinNoteGap joins the two notes: with a minimum of 1000, a release at
        // 5000 and an onset at 5800 leave one note with its first onset. After a longer gap the
        // earlier note is complete, and is dropped if it is not longer than MinNoteLength.
        if (t - r.Release > Recorder->MinNoteGap) {
            if (r.Release - r.Onset > Recorder->MinNoteLength) {
                Pending.push_back({r.Onset, on, Peak[band]});
                Pending.push_back({r.Release, off, Peak[band]});
            }
            r.Onset = t;
        }
    }
    Peak[band] = Recorder->NoteLevels ? Recorder->NoteLevels[band] : 0.0f;
    r.State = 1;
}

void TRTRecording::NoteOff(int band)
{
    if (Recorder->MessageTable[band][0] == 0 || Recorder->MessageTable[band][1] == 0)
        return;
    TBandRecord& r = Bands[band];
    if (r.State == 1) {
        r.Release = std::max<int64_t>(0, Elapsed() - Recorder->GetBandLatency(band));
        // The note is not queued yet, because the next onset may still join it.
        r.State = 2;
    }
}

void TRTRecording::Update()
{
    if (!Active || !Recorder)
        return;
    // The output may have been started before recognition ran, or cleared since; the time line
    // then begins with this frame.
    if (!Started)
        StartTimeLine();
    TNoteOut::Update();
    // This follows the base Update because NoteOn sets the peak to the level of the first frame;
    // later frames can only raise it.
    for (int b = 0; b < Recorder->BandCount; ++b)
        if (Recorder->NoteFlags[b])
            Peak[b] = std::max(Peak[b], Recorder->NoteLevels[b]);
}

void TRTRecording::FinishBand(int band)
{
    TBandRecord& r = Bands[band];
    const uint32_t on = Recorder->MessageTable[band][0];
    const uint32_t off = Recorder->MessageTable[band][1];
    if (on != 0 && off != 0) {
        if (r.State == 1) {
            // A note still sounding ends at the present time.
            const int64_t end = Elapsed();
            if (end - r.Onset > Recorder->MinNoteLength) {
                Pending.push_back({r.Onset, on, Peak[band]});
                Pending.push_back({end, off, Peak[band]});
            }
        } else if (r.State == 2 && r.Release - r.Onset > Recorder->MinNoteLength) {
            Pending.push_back({r.Onset, on, Peak[band]});
            Pending.push_back({r.Release, off, Peak[band]});
        }
    }
    r.State = 0;
}

// Active is not tested, so DoStop can call this after clearing it. Once the bands are at state 0
// and Pending is empty, another call adds nothing.
void TRTRecording::AllNotesOff()
{
    if (!Recorder)
        return;
    for (int b = 0; b < Recorder->BandCount; ++b)
        FinishBand(b);
    // The tiny start value keeps the division below from dividing by zero when all levels are 0.
    float loudest = 1e-30f;
    for (const auto& p : Pending)
        if ((p.Message & 0xF0) == 0x90)
            loudest = std::max(loudest, p.Level);
    // Velocities follow the fourth root of the level, and the loudest note of this batch gets
    // about the recorder's velocity. With velocity 100 and a loudest level of 1, a level of 1/16
    // gives 50.
    const float scale = static_cast<float>(Recorder->Velocity & 0x7F) / std::sqrt(std::sqrt(loudest));
    for (const auto& p : Pending) {
        uint32_t message = p.Message;
        if ((message & 0xF0) == 0x90) {
            const float v = std::sqrt(std::sqrt(std::max(0.0f, p.Level))) * scale;
            const int velocity = std::clamp(static_cast<int>(v), 0, 127);
            message = (message & 0xFFFF) | (static_cast<uint32_t>(velocity) << 16);
        }
        // Pairs arrive band by band, so Messages is not in time order; Convert sorts it.
        Messages.push_back({p.Time, message});
    }
    Pending.clear();
}

void TRTRecording::Clear()
{
    Started = false;
    StartClock = 0;
    StoppedAt = 0;
    Rate = 0;
    Messages.clear();
}

// ---- conversion ----

namespace {

int StatusRank(uint32_t message)
{
    switch (message & 0xFF) {
    case 0xC0:
        return 1;
    case 0x90:
        return 2;
    case 0x80:
        return 3;
    default:
        return 0;
    }
}

// The conversion behind both forms; trackOf gives a note's track from its velocity.
void Convert(const TMidiMessageArray& messages, TNotes& notes, int rate, const std::function<int(int)>& trackOf)
{
    if (rate <= 0)
        return;
    if (std::none_of(messages.begin(), messages.end(), [](const auto& m) { return (m.Message & 0xF0) == 0x90; }))
        return;
    std::array<int, 16> program{};
    struct TSlot {
        int64_t Begin;
        int Program;
        int Velocity;
        bool Sounding;
    };
    // One voice for each note and channel, at index note * 16 + channel.
    std::vector<TSlot> voices(128 * 16, TSlot{0, 0, 0, false});
    std::vector<size_t> order(messages.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const auto& x = messages[a];
        const auto& y = messages[b];
        if (x.Time != y.Time)
            return x.Time < y.Time;
        return StatusRank(x.Message) < StatusRank(y.Message);
    });
    constexpr int64_t maxTime = std::numeric_limits<int32_t>::max();
    auto addNote = [&](const TSlot& slot, int64_t end, int note, int channel) {
        // Pitch 0 is MIDI note 24, so note 69 becomes pitch 45.
        const int pitch = note - 24;
        // A note below the lowest band or beyond the note times' range has no place in the notes.
        if (pitch < 0 || end > maxTime)
            return;
        notes.AddNote(static_cast<uint32_t>(slot.Begin), static_cast<uint32_t>(end), static_cast<uint8_t>(pitch),
                      VelocityToLevel(slot.Velocity), static_cast<uint8_t>(slot.Program),
                      static_cast<uint8_t>(trackOf(slot.Velocity)), static_cast<uint8_t>(channel + 1));
    };
    for (size_t index : order) {
        const auto& item = messages[index];
        const uint32_t m = item.Message;
        const int c = static_cast<int>(m & 0x0F);
        const int n = static_cast<int>((m >> 8) & 0x7F);
        const int64_t time = std::max<int64_t>(0, item.Time);
        // Note times count 22050 to the second: 44100 samples at 44100 Hz become 22050.
        const int64_t t = static_cast<int64_t>(static_cast<__int128>(time) * 22050 / rate);
        TSlot& slot = voices[static_cast<size_t>(n * 16 + c)];
        switch (m & 0xF0) {
        case 0x80:
            if (slot.Sounding)
                addNote(slot, t, n, c);
            slot.Sounding = false;
            break;
        case 0x90:
            // A repeated note-on ends the sounding note where the new one begins. A velocity of 0
            // also starts a note here, since quiet recorded notes can scale down to it.
            if (slot.Sounding)
                addNote(slot, t, n, c);
            slot = TSlot{t, program[static_cast<size_t>(c)], static_cast<int>((m >> 16) & 0x7F), true};
            break;
        case 0xC0:
            program[static_cast<size_t>(c)] = n;
            break;
        default:
            break;
        }
    }
}

} // namespace

void MessagesToNotes(const TMidiMessageArray& messages, TNotes& notes, int track, int rate)
{
    Convert(messages, notes, rate, [track](int) { return track; });
}

void MessagesToNoteLayers(const TMidiMessageArray& messages, TNotes& notes, int layers, int rate)
{
    layers = std::clamp(layers, 1, 9);
    int loudest = 0;
    bool anyOn = false;
    for (const auto& m : messages)
        if ((m.Message & 0xF0) == 0x90) {
            anyOn = true;
            loudest = std::max(loudest, static_cast<int>((m.Message >> 16) & 0x7F));
        }
    if (!anyOn)
        return;
    // With all velocities 0 the formula below would put every note on the last track, so track 1
    // is used instead.
    if (loudest == 0) {
        MessagesToNotes(messages, notes, 1, rate);
        return;
    }
    // Louder notes get lower tracks. With 3 layers and a loudest velocity of 100, velocity 100
    // goes to track 1, 50 to track 2 and 10 to track 3; the + 1 keeps the track from reaching 0.
    Convert(messages, notes, rate, [=](int velocity) { return layers - layers * velocity / (loudest + 1); });
}
