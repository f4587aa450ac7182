#include "model/NotesToMidi.h"

#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "model/MidiFile.h"
#include "model/MidiReader.h"
#include "model/Notes.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <tuple>

namespace {

// Group of an event among those at the same time: note-offs of sounding notes first, then notes of
// zero length (each with its on before its off), then note-ons.
int EventRank(const TNoteOnOffEvent& e)
{
    if (e.note->GetEnd() <= e.note->GetBegin())
        return 1;
    return e.on ? 2 : 0;
}

auto NoteKey(const TSimpleNote& n)
{
    return std::make_tuple(n.GetTrack(), n.Channel, n.GetPitch(), n.GetBegin(), n.GetEnd(), n.Level, n.Patch, n.Flags);
}

bool EventBefore(const TNoteOnOffEvent& a, const TNoteOnOffEvent& b)
{
    if (a.time != b.time)
        return a.time < b.time;
    const int ra = EventRank(a), rb = EventRank(b);
    if (ra != rb)
        return ra < rb;
    const auto ka = NoteKey(*a.note), kb = NoteKey(*b.note);
    if (ka != kb)
        return ka < kb;
    return a.on > b.on;
}

constexpr double kSamplesPerMinute = 22050.0 * 60;
// The slowest tempo a tempo event holds (0xFFFFFF microseconds per quarter of 120 ticks), in samples
// per tick.
constexpr double kMaxSamplesPerTick = double(0xFFFFFF) * 22050 / (1000000.0 * 120);
// How far the length of a beat may lie off the length its ticks give: the import lays bar lines and
// beats at whole milliseconds, then at whole samples.
constexpr double kLineRounding = 22050 / 1000.0 + 1;

// An event with the tick it is written at. Among the events of one tick, note-offs of notes that
// sounded come first, then notes that start and end at that tick (each on before its off), then
// note-ons: a note that starts at the tick where another of its key ends is neither cut nor lost.
struct TTickedEvent {
    int64_t tick = 0;
    int rank = 0;
    const TNoteOnOffEvent* event = nullptr;
};

} // namespace

void TNoteEvents::Build(const TNotes& notes)
{
    clear();
    TNoteArray all;
    notes.GetAllNotes(all);
    reserve(all.size() * 2);
    for (TNote* note : all) {
        const uint32_t begin = note->GetBegin();
        // A note stored with its end before its begin still gets its note-off after its note-on.
        const uint32_t end = std::max(note->GetEnd(), begin);
        push_back({1, note, begin});
        push_back({0, note, end});
    }
    std::sort(begin(), end(), EventBefore);
}

int TNoteEvents::FindIndex(unsigned time) const
{
    auto it = std::upper_bound(begin(), end(), time, [](unsigned t, const TNoteOnOffEvent& e) { return t < e.time; });
    return int(it - begin());
}

void TTempoMap::Add(const TTempoItem& item)
{
    (*this)[item.time] = item;
}

int32_t TTempoMap::SampleToTick(int64_t time) const
{
    if (time <= 0 || empty())
        return 0;
    auto it = upper_bound(int32_t(std::min<int64_t>(time, std::numeric_limits<int32_t>::max())));
    if (it == begin())
        return 0;
    const TTempoItem& s = std::prev(it)->second;
    double tick = std::trunc(s.tick + double(time - s.time) / s.samplesPerTick + 0.5);
    // A segment whose tempo is not exactly the one its ticks give (the first one, set to the notes'
    // tempo) could reach past the next segment's start: a note ending before that start would be
    // written after a note starting there.
    if (it != end())
        tick = std::min(tick, double(it->second.tick));
    if (!(tick > 0))
        return 0;
    return tick >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(tick);
}

void TTempoMap::Merge()
{
    for (auto c = begin(); c != end(); ++c) {
        TTempoItem& cur = c->second;
        double best = cur.samplesPerTick;
        auto n = std::next(c);
        if (n == end())
            break;
        // Every line the segment absorbs, not only the newest, stays within four ticks of its own
        // under the tempo the segment ends with. A line dt samples and k ticks after the segment's
        // start does so at a samples per tick while (k - 5) / dt < 1 / a < (k + 5) / dt: bounds over
        // the absorbed lines test each tempo at once, however many lines the segment holds.
        double slowest = -std::numeric_limits<double>::infinity();
        double fastest = std::numeric_limits<double>::infinity();
        auto m = std::next(n);
        while (m != end()) {
            // Segments that share a tick cannot be carried one into the other.
            if (m->second.tick <= cur.tick)
                break;
            const double a = double(m->second.time - cur.time) / double(m->second.tick - cur.tick);
            if (!(a > 0))
                break;
            const double p = cur.tick + double(n->second.time - cur.time) / a;
            if (std::fabs(std::trunc(p - n->second.tick)) > 4)
                break;
            // The further a line lies from the segment's start, the more a change of tempo moves it:
            // the newest line is the one to test.
            const double h = std::fabs(std::trunc(cur.samplesPerTick / a - 1));
            if (h * (p - cur.tick) > 4)
                break;
            const double ticksPerSample = 1 / a;
            if (!(ticksPerSample > slowest && ticksPerSample < fastest))
                break;
            const double dt = double(n->second.time - cur.time);
            const double k = double(n->second.tick) - cur.tick;
            slowest = std::max(slowest, (k - 5) / dt);
            fastest = std::min(fastest, (k + 5) / dt);
            best = a;
            erase(n);
            n = m;
            m = std::next(n);
        }
        if (best != cur.samplesPerTick)
            cur.samplesPerTick = best;
    }
    if (size() > 1) {
        auto last = std::prev(end());
        if (last->second.samplesPerTick == std::prev(last)->second.samplesPerTick)
            erase(last);
    }
}

TransMid::TransMid(TNotes* notes, hmid* target) : Notes(notes), Target(target)
{
    CopyTexts();
    ResetState();
    Notes->Bars.Normalize();
    NotesTempo = BaseTempo(Notes->Bars);
    BaseSamplesPerTick = BaseSamplesPerTickOf(Notes->Bars);
    TempoMap = BuildTempoMap(Notes->Bars);
    WriteEvents();
}

TransMid::~TransMid() = default;

int TransMid::TempoFromSamplesPerTick(double samplesPerTick)
{
    // Rounded to the nearest microsecond: a tempo that a file states exactly, taken back from the samples
    // of its beats, comes out a hair either side of its microseconds, and truncating it would make every
    // quarter of a long map a microsecond short.
    const double us = std::round(samplesPerTick * 1000000.0 * 120 / 22050);
    // A tempo event holds 24 bits, and a tempo of 0 would stop the clock.
    if (!(us >= 1))
        return 1;
    return us > 0xFFFFFF ? 0xFFFFFF : int(us);
}

int TransMid::TempoFromQuartersPerMinute(double tempo)
{
    // The tiny lift keeps a tempo read from a file (60000000 / its microseconds) at those
    // microseconds when the division lands a hair below them.
    const double us = std::floor(60000000.0 / tempo * (1 + 1e-12));
    if (!(us >= 1))
        return 1;
    return us > 0xFFFFFF ? 0xFFFFFF : int(us);
}

double TransMid::BaseTempo(const TBars& bars)
{
    return std::isfinite(bars.Tempo) && bars.Tempo > 0 ? bars.Tempo : 120.0;
}

double TransMid::BaseSamplesPerTickOf(const TBars& bars)
{
    return std::min(kSamplesPerMinute / (BaseTempo(bars) * 120), kMaxSamplesPerTick);
}

int TransMid::SegmentTempo(double samplesPerTick) const
{
    return samplesPerTick == BaseSamplesPerTick ? TempoFromQuartersPerMinute(NotesTempo)
                                                : TempoFromSamplesPerTick(samplesPerTick);
}

void TransMid::CopyTexts()
{
    Target->copyright = Notes->Copyright;
    const size_t count = std::min<size_t>(Notes->Tracks.size(), 256);
    for (size_t i = 0; i < count; ++i)
        Target->SetTrackName(static_cast<unsigned char>(i), Notes->Tracks[i].Name);
}

void TransMid::ResetState()
{
    std::fill(std::begin(LastTick), std::end(LastTick), 0);
    std::fill(std::begin(Programme), std::end(Programme), uint8_t(255));
}

TTempoMap TransMid::BuildTempoMap(const TBars& bars)
{
    const double base = BaseSamplesPerTickOf(bars);
    TTempoMap map;
    map.Add({0, 0, base});
    if (bars.empty())
        return map;
    const double ticksPerBeat = 480.0 / (bars.MetreDown ? bars.MetreDown : 4);
    // Where the next beat starts on the beat grid. A beat spans the ticks between its rounded ends
    // on the grid and its tempo comes from that whole number of ticks, so that fractional beats
    // (7.5 ticks at 64ths) keep the time. A beat longer than the slowest tempo can carry gets more
    // ticks instead, so that its length in samples stays right; one longer only by the rounding of
    // its lines (a file at the slowest tempo, read at whole milliseconds) keeps its ticks and is
    // written at the slowest tempo. A fractional beat whose whole ticks cannot carry it at the
    // slowest tempo, though its own length in ticks can (a 64th of 1 s spans 7 ticks of its 7.5),
    // keeps its ticks on the grid at its own tempo: its end lies within half a tick of where that
    // tempo puts it, and beats of one tempo merge into that tempo.
    double grid = 0;
    // The line the last beat ended on and its tick on the grid, where the next beat starts.
    int64_t lineTime = -1;
    int32_t lineTick = 0;
    const auto tickOfLine = [&](int32_t time) { return time == lineTime ? lineTick : map.SampleToTick(time); };
    for (const TBar& bar : bars) {
        TBarBeatList lines;
        bar.GetBeats(lines);
        for (auto b = lines.begin(); b != lines.end(); ++b) {
            auto e = std::next(b);
            if (e == lines.end())
                break;
            if (e->Time <= b->Time)
                continue;
            const int32_t tick = tickOfLine(b->Time);
            if (std::llround(grid) != tick)
                grid = tick;
            grid += ticksPerBeat;
            const double samples = double(e->Time) - b->Time;
            int64_t span = std::max<int64_t>(std::llround(grid) - tick, 1);
            double samplesPerTick = samples / double(span);
            if ((samples - kLineRounding) / double(span) > kMaxSamplesPerTick) {
                if ((samples - kLineRounding) / ticksPerBeat <= kMaxSamplesPerTick) {
                    samplesPerTick = samples / ticksPerBeat;
                } else {
                    span = int64_t(std::ceil(samples / kMaxSamplesPerTick));
                    grid = double(tick + span);
                    samplesPerTick = samples / double(span);
                }
            }
            map.Add({b->Time, tick, samplesPerTick});
            lineTime = e->Time;
            lineTick = SaturateCast<int32_t>(tick + span);
        }
    }
    const int32_t end = std::prev(bars.end())->End;
    map.Add({end, tickOfLine(end), base});
    map.Merge();
    // Lines rounded to whole samples, or to milliseconds, give a first segment a little off the notes'
    // tempo; within a tick over the whole segment it is that tempo.
    const auto first = map.begin(), next = std::next(first);
    if (next != map.end() && next->second.tick > first->second.tick) {
        const double drift =
            double(next->second.time - first->second.time) - double(next->second.tick - first->second.tick) * base;
        if (std::abs(drift) <= base) {
            first->second.samplesPerTick = base;
            // The notes' tempo resuming after the bars is then no change.
            if (std::next(next) == map.end() && next->second.samplesPerTick == base)
                map.erase(next);
        }
    }
    return map;
}

double TransMid::StartTempo(const TBars& bars)
{
    const double samplesPerTick = BuildTempoMap(bars).begin()->second.samplesPerTick;
    if (samplesPerTick == BaseSamplesPerTickOf(bars))
        return BaseTempo(bars);
    return kSamplesPerMinute / (samplesPerTick * 120);
}

void TransMid::AddDelta(unsigned track, int64_t tick)
{
    // Ticks never run backwards within a track.
    const int64_t delta = std::max<int64_t>(tick - LastTick[track], 0);
    Target->AddDelta(static_cast<unsigned char>(track), unsigned(std::min<int64_t>(delta, 0x0FFFFFFF)));
    LastTick[track] = std::max(tick, LastTick[track]);
}

void TransMid::WriteTempoChangesUpTo(int64_t tick)
{
    for (; NextTempo != TempoMap.end() && NextTempo->second.tick <= tick; ++NextTempo) {
        AddDelta(0, NextTempo->second.tick);
        Target->AddTempo(SegmentTempo(NextTempo->second.samplesPerTick));
    }
}

void TransMid::WriteEvents()
{
    const TBars& bars = Notes->Bars;
    Target->key = Notes->Key;
    Target->minor = Notes->Minor ? 1 : 0;
    Target->numerator = int(bars.MetreUp);
    Target->denominatorExponent = CeilLog2(bars.MetreDown);

    // The first segment gives the tempo of the conductor events; the others become tempo changes in
    // track 0, interleaved with any notes that track holds.
    Target->tempo = SegmentTempo(TempoMap.begin()->second.samplesPerTick);
    NextTempo = std::next(TempoMap.begin());

    TNoteEvents events;
    events.Build(*Notes);
    std::vector<TTickedEvent> ticked;
    ticked.reserve(events.size());
    for (const TNoteOnOffEvent& e : events) {
        const TSimpleNote& note = *e.note;
        if (!note.HasFlag(TNoteFlags::fSounding) || note.HasFlag(TNoteFlags::fMapMark | TNoteFlags::fMark2))
            continue;
        if (note.Channel < 1 || note.Channel > 16)
            continue;
        const int64_t on = TempoMap.SampleToTick(note.GetBegin());
        const int64_t off = TempoMap.SampleToTick(std::max(note.GetEnd(), note.GetBegin()));
        ticked.push_back({e.on ? on : off, on == off ? 1 : (e.on ? 2 : 0), &e});
    }
    std::stable_sort(ticked.begin(), ticked.end(), [](const TTickedEvent& a, const TTickedEvent& b) {
        return std::tie(a.tick, a.rank) < std::tie(b.tick, b.rank);
    });

    for (const TTickedEvent& t : ticked) {
        const TNoteOnOffEvent& e = *t.event;
        const TSimpleNote& note = *e.note;
        const unsigned channel = note.Channel;
        const unsigned track = note.GetTrack();
        const int64_t tick = t.tick;
        if (track == 0)
            WriteTempoChangesUpTo(tick);
        const auto key = static_cast<unsigned char>(note.GetPitch() + 24);
        if (e.on) {
            if (note.Patch < 128 && note.Patch != Programme[channel]) {
                Programme[channel] = note.Patch;
                AddDelta(track, tick);
                Target->AddProgramChange(static_cast<unsigned char>(track), note.Patch,
                                         static_cast<unsigned char>(channel));
            }
            // A note-on of velocity 0 is a note-off: the quietest notes are written with velocity 1,
            // so that they are not lost.
            const int velocity = std::max(note.GetVelocity(), 1);
            AddDelta(track, tick);
            Target->AddNoteOn(static_cast<unsigned char>(track), key, static_cast<unsigned char>(velocity),
                              static_cast<unsigned char>(channel));
        } else {
            AddDelta(track, tick);
            Target->AddNoteOff(static_cast<unsigned char>(track), key, static_cast<unsigned char>(channel));
        }
    }
    // A tempo change after the last note changes nothing that sounds; it is left out.
    if (!ticked.empty())
        WriteTempoChangesUpTo(ticked.back().tick - 1);
}

void WriteNotesAsMidi(TNotes& notes, TBaseStream& stream)
{
    hmid file;
    TransMid convert(&notes, &file);
    file.Write(stream);
}

void SaveNotesAsMidiFile(TNotes& notes, const std::string& path)
{
    // What the MIDI reader refuses is not written (the old file stays), as with the editor's files.
    if (HasNotesPastMaxTime(notes))
        throw std::runtime_error(CannotWriteToText(path, NotesTooLateText()));
    TFStream stream(path, std::ios::out | std::ios::binary);
    if (!stream.IsOpen())
        throw std::runtime_error(WithSystemReason(std::string(TranslateText("Cannot open file", 10185)) + " <" + path +
                                                      "> " + TranslateText("for writing.", 10200),
                                                  stream.GetErrorText()));
    WriteNotesAsMidi(notes, stream);
    if (stream.Failed() || !stream.Close())
        throw std::runtime_error(WithSystemReason(std::string(TranslateText("Writing file", 10201)) + " <" + path +
                                                      "> " + TranslateText("is failed.", 10202),
                                                  stream.GetErrorText()));
}

void LoadNotesFromMidiFile(TNotes& notes, const std::string& path, TMidiImportReport* report)
{
    TFileCheck check = TFileCheck::Readable;
    const unsigned char code = LoadMidiFile(notes, path.c_str(), report, &check);
    // Memory that ran out is told as such, in the program's words for it, and so is a file beyond
    // the reader's limits.
    if (code == MIDIParser::mpNoMemory)
        throw std::bad_alloc();
    if (code == MIDIParser::mpTooLarge)
        check = TFileCheck::TooLarge;
    if (code != MIDIParser::mpOk) {
        // A pipe or folder in the file's place is told as such, not as a damaged file, and so is a
        // file that is gone.
        const bool refused = check != TFileCheck::Readable;
        throw std::runtime_error(
            NameFileInText(refused ? FileCheckText(check) : TranslateText("Error reading MIDI file", 10786), path));
    }
    notes.Bars.RemoveShortLeadingBars();
}
