// The import of a parsed MIDI file into a TNotes collection.

#include "foundation/Msgs.h"
#include "model/MidiReader.h"
#include "model/Notes.h"
#include "platform/ByteOrder.h"
#include "platform/Memory.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <string>

using namespace MIDIParser;

namespace {

struct TOpenNote {
    int32_t begin = 0; // samples
    int8_t programme = 0;
    uint8_t velocity = 0;
    bool open = false;
    // Note-offs still to come for notes that a note-on of the same key ended early, and the last
    // tick at which such a note-off is still taken as theirs.
    uint16_t owed = 0;
    uint32_t owedUntil = 0;
};

constexpr unsigned kKeys = 128, kChannels = 16;

// Open notes of every file track, made when the track's first note event comes.
class TOpenNotes {
public:
    explicit TOpenNotes(unsigned tracks) : Tracks(tracks) {}
    // What the tables of every track would take.
    static uint64_t MostBytes(unsigned tracks) { return uint64_t(tracks) * kKeys * kChannels * sizeof(TOpenNote); }
    TOpenNote& At(unsigned track, unsigned key, unsigned channel)
    {
        auto& table = Tracks[track];
        if (!table)
            table = std::make_unique<TOpenNote[]>(kKeys * kChannels);
        return table[key * kChannels + channel];
    }
    template <class F> void ForEachOpen(F f)
    {
        for (unsigned t = 0; t < Tracks.size(); ++t)
            if (Tracks[t])
                for (unsigned i = 0; i < kKeys * kChannels; ++i)
                    if (Tracks[t][i].open)
                        f(t, i / kChannels, i % kChannels, Tracks[t][i]);
    }
    // Every note closed again, in the tables already made.
    void Clear()
    {
        for (auto& table : Tracks)
            if (table)
                std::fill_n(table.get(), kKeys * kChannels, TOpenNote());
    }

private:
    std::vector<std::unique_ptr<TOpenNote[]>> Tracks;
};

int32_t MsToSamples(uint64_t ms)
{
    return SaturateCast<int32_t>(ms * 22050 / 1000);
}

// File track i becomes note track ((i, or the track count for i = 0) - 1) mod 255 + 1: no note lands
// in track 0, and the conductor track of a format 1 file follows the last track.
uint8_t NoteTrack(unsigned fileTrack, unsigned trackCount)
{
    const unsigned i = fileTrack > 0 ? fileTrack : trackCount;
    return uint8_t((i - 1) % 255 + 1);
}

struct TTooLarge {};

// How long after a note-on of a sounding key the earlier note's own note-off may come: a 64th note
// (about 8 ms with SMPTE timing), at least two ticks.
uint32_t RestrikeTicks(const TMidiParser& parser)
{
    const uint32_t ticks = parser.IsSMPTE() ? parser.GetTicksPerSecond() / 128 : parser.GetDivision() / 16;
    return std::max<uint32_t>(ticks, 2);
}

} // namespace

unsigned KeyInModel(unsigned key, uint32_t begin, TMidiImportReport& report)
{
    TMidiImportReport::TMoved* moved = nullptr;
    if (key < kLowestModelKey) {
        key += (kLowestModelKey - key + 11) / 12 * 12;
        moved = &report.Raised;
    } else if (key > kHighestModelKey) {
        key -= (key - kHighestModelKey + 11) / 12 * 12;
        moved = &report.Lowered;
    }
    if (moved) {
        if (moved->Count == 0 || begin < moved->FirstTime)
            moved->FirstTime = begin;
        ++moved->Count;
    }
    return key;
}

void BringKeysIntoModel(TNotes& notes, TMidiImportReport& report)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    for (TNote* note : all)
        if (note->GetPitch() >= kHighestModelKey - kLowestModelKey + 1)
            note->SetPitch(uint8_t(KeyInModel(uint8_t(note->GetPitch() + 24), note->GetBegin(), report) - 24));
}

namespace {

// One import in three steps over the parser's events: meta events (copyright, track names, metre,
// key), note pairing (note-on to note-off per track, key and channel), then a regular bar list. The
// events are gone through twice: first only to count what the notes, their index, the texts and the
// bars will take, which is refused (std::bad_alloc) when the program cannot get that much, and then
// to build them.
class TMidiImport {
public:
    TMidiImport(TNotes& notes, TMidiParser& parser)
        : notes(notes), parser(parser), trackCount(parser.GetTrackCount()), restrikeTicks(RestrikeTicks(parser)),
          open(trackCount)
    {
    }

    TMidiImportReport report;

    unsigned char Run()
    {
        notes.Clear();
        if (trackCount == 0)
            return mpOk;
        // The open notes' tables, made as each track's first note event comes, at most one a track.
        if (!CanObtainMemory(TOpenNotes::MostBytes(trackCount)))
            throw std::bad_alloc();
        TNotes::TMemoryNeed need;
        StartPass(&need);
        if (const unsigned char code = ReadEvents(); code != mpOk)
            return code;
        const uint64_t bars = CountBars();
        if (!CanObtainMemory(need.Bytes() + countedText + TBars::MemoryNeed(bars, notes.Bars.MetreUp)))
            throw std::bad_alloc();

        StartPass(nullptr);
        if (const unsigned char code = ReadEvents(); code != mpOk)
            return code;
        MakeBars();
        report.RefusedMetre.UsedUp = notes.Bars.MetreUp;
        report.RefusedMetre.UsedDown = notes.Bars.MetreDown;
        return mpOk;
    }

private:
    // Everything a pass over the events changes starts afresh; `count` is what the pass counts the
    // notes in, or null for the pass that makes them.
    void StartPass(TNotes::TMemoryNeed* count)
    {
        counted = count;
        countedText = 0;
        notes.Clear();
        open.Clear();
        std::fill_n(programme, kChannels, int8_t(0));
        haveTimeSignature = haveKeySignature = false;
        lastRelevantTick = 0;
        notesMade = 0;
        report = {};
    }

    // One pass over the events, ending with the notes still sounding at the end of the file.
    unsigned char ReadEvents()
    {
        double tempo = 120;
        for (const TTempoEntry& e : parser.GetTempoTable())
            if (e.tick == 0 && e.tempo != 0)
                tempo = 60000000.0 / e.tempo;
        notes.Bars.Tempo = tempo;

        parser.Rewind();
        TMidiEvent ev;
        while (parser.NextEventMs(ev, 0xFFFFFFFF) == mpOk) {
            if (parser.GetPositionMs() > kMaxImportMs)
                return mpBadData;
            if (ev.status == 0xFF)
                ReadMeta(ev);
            else
                PairNotes(ev);
        }
        CloseOpenNotes();
        return mpOk;
    }

    void ReadMeta(const TMidiEvent& ev)
    {
        const unsigned track = unsigned(ev.track);
        const auto text = [&ev] { return std::string(reinterpret_cast<const char*>(ev.data), ev.length); };
        switch (ev.data1) {
        case 0x02:
            if (counted)
                countedText += ev.length;
            else if (notes.Copyright.empty())
                notes.Copyright = text();
            break;
        case 0x03:
            if (track != 0 && ev.length > 0) {
                if (counted) {
                    countedText += ev.length;
                    break;
                }
                const uint8_t nt = NoteTrack(track, trackCount);
                if (notes.Tracks.size() <= nt)
                    notes.Tracks.resize(size_t(nt) + 1);
                if (notes.Tracks[nt].Name.empty())
                    notes.Tracks[nt].Name = text();
            }
            break;
        case 0x51:
            lastRelevantTick = parser.GetPosition();
            break;
        case 0x58:
            lastRelevantTick = parser.GetPosition();
            // A numerator of 0 or a beat shorter than a 256th note is no metre the bar map can hold;
            // the stave writes the metre with at most two digits, so numbers above 99 (a numerator
            // of 100 or more, a denominator of 128 or more) are refused as well: every exponent above 6.
            if (haveTimeSignature || ev.length != 4)
                break;
            if (ev.data[0] > 0 && ev.data[0] <= 99 && ev.data[1] <= 6) {
                haveTimeSignature = true;
                notes.Bars.MetreUp = ev.data[0];
                notes.Bars.MetreDown = 1u << ev.data[1];
            } else if (!report.RefusedMetre.Any) {
                report.RefusedMetre.Any = true;
                report.RefusedMetre.Numerator = ev.data[0];
                report.RefusedMetre.Exponent = ev.data[1];
                report.RefusedMetre.Time = uint32_t(MsToSamples(parser.GetPositionMs()));
            }
            break;
        case 0x59:
            lastRelevantTick = parser.GetPosition();
            if (!haveKeySignature && ev.length == 2 && int8_t(ev.data[0]) >= -7 && int8_t(ev.data[0]) <= 7) {
                haveKeySignature = true;
                notes.Key = int8_t(ev.data[0]);
                notes.Minor = ev.data[1] != 0;
            }
            break;
        default:
            break;
        }
    }

    void PairNotes(const TMidiEvent& ev)
    {
        const int32_t now = MsToSamples(parser.GetPositionMs());
        const unsigned track = unsigned(ev.track);
        const unsigned kind = ev.status & 0xF0, channel = ev.status & 0x0F;
        if (kind == 0x80 || kind == 0x90) {
            lastRelevantTick = parser.GetPosition();
            const unsigned key = ev.data1 & 0x7F;
            TOpenNote& entry = open.At(track, key, channel);
            const uint8_t velocity = ev.data2 & 0x7F;
            const uint32_t tick = parser.GetPosition();
            // Past the restrike window a note-off ends the sounding note again: one missing
            // note-off does not stretch every later note of its key.
            if (entry.owed > 0 && tick > entry.owedUntil)
                entry.owed = 0;
            if (kind == 0x90 && velocity > 0) {
                // A note-on ends the open note of its key. Files that strike a key again before
                // releasing it send the earlier note's note-off a few ticks later: that note-off
                // is owed to the earlier note and must not end the new one.
                if (entry.open) {
                    AddNote(entry, now, key, track, channel);
                    if (entry.owed < UINT16_MAX)
                        ++entry.owed;
                    entry.owedUntil = SaturateCast<uint32_t>(uint64_t(tick) + restrikeTicks);
                }
                entry = {now, programme[channel], velocity, true, entry.owed, entry.owedUntil};
            } else if (entry.owed > 0) {
                --entry.owed;
            } else if (entry.open) {
                AddNote(entry, now, key, track, channel);
                entry.open = false;
            }
        } else if (kind == 0xC0) {
            lastRelevantTick = parser.GetPosition();
            programme[channel] = int8_t(ev.data1 & 0x7F);
        }
    }

    // Notes still sounding at the end of the file end there.
    void CloseOpenNotes()
    {
        const int32_t fileEnd = MsToSamples(parser.GetLengthMs());
        open.ForEachOpen([&](unsigned track, unsigned key, unsigned channel, TOpenNote& entry) {
            AddNote(entry, std::max(fileEnd, entry.begin), key, track, channel);
            entry.open = false;
        });
    }

    void AddNote(const TOpenNote& entry, int32_t end, unsigned key, unsigned track, unsigned channel)
    {
        if (notesMade >= kMaxImportNotes)
            throw TTooLarge();
        ++notesMade;
        if (counted) {
            counted->AddNote(uint32_t(entry.begin), uint32_t(end));
            return;
        }
        notes.AddNote(uint32_t(entry.begin), uint32_t(end), uint8_t(KeyInRange(key, entry.begin) - 24),
                      VelocityToLevel(entry.velocity), uint8_t(entry.programme), NoteTrack(track, trackCount),
                      uint8_t(channel + 1));
    }

    unsigned KeyInRange(unsigned key, int32_t begin) { return KeyInModel(key, uint32_t(begin), report); }

    // The bars of a regular bar list over the file's beats, up to the last event that matters (none
    // when a beat would be shorter than a tick).
    uint64_t CountBars() const
    {
        const uint64_t division = parser.GetDivision() ? parser.GetDivision() : 120;
        const uint64_t down = notes.Bars.MetreDown;
        const uint64_t numerator = notes.Bars.MetreUp;
        if (division * 4 < down)
            return 0;
        const uint64_t barTicksTimesDown = division * 4 * numerator;
        const int64_t bars = (int64_t(lastRelevantTick) * int64_t(down) - 1) / int64_t(barTicksTimesDown) + 1;
        if (uint64_t(bars) * numerator > kMaxImportBeats)
            throw TTooLarge();
        return uint64_t(bars);
    }

    void MakeBars()
    {
        const uint64_t bars = CountBars();
        const uint64_t division = parser.GetDivision() ? parser.GetDivision() : 120;
        const uint64_t down = notes.Bars.MetreDown;
        const uint64_t numerator = notes.Bars.MetreUp;
        // Beat k lies at k * division * 4 / down ticks, rounded: 64ths of 7.5 ticks keep their place.
        auto tickToSamples = [&](uint64_t tick) { return MsToSamples(parser.TicksToMs(SaturateCast<uint32_t>(tick))); };
        auto beatTick = [&](uint64_t k) { return (k * division * 4 + down / 2) / down; };
        for (uint64_t j = 0; j < bars; ++j) {
            const uint64_t first = j * numerator;
            TBar bar(tickToSamples(beatTick(first)), tickToSamples(beatTick(first + numerator)));
            bar.BeatsOn = true;
            bar.Active = false;
            bar.Number = 0;
            for (uint64_t k = 1; k < numerator; ++k)
                bar.Offbeats.push_back(tickToSamples(beatTick(first + k)));
            notes.Bars.insert(bar);
        }
        if (bars > 0)
            notes.Bars.Renumber();
    }

    TNotes& notes;
    TMidiParser& parser;
    const unsigned trackCount;
    const uint32_t restrikeTicks;
    // What a pass changes (StartPass).
    TOpenNotes open;
    int8_t programme[kChannels] = {};
    bool haveTimeSignature = false;
    bool haveKeySignature = false;
    uint32_t lastRelevantTick = 0;
    size_t notesMade = 0; // in this pass (or counted)
    // While the first pass counts: what the notes will take, and the bytes of the texts taken.
    TNotes::TMemoryNeed* counted = nullptr;
    uint64_t countedText = 0;
};

} // namespace

unsigned char ImportMidi(TNotes& notes, TMidiParser& parser, TMidiImportReport* report)
{
    unsigned char code;
    if (report)
        *report = {};
    try {
        TMidiImport import(notes, parser);
        code = import.Run();
        if (code == mpOk && report)
            *report = import.report;
    } catch (const std::bad_alloc&) {
        code = mpNoMemory;
    } catch (const TTooLarge&) {
        code = mpTooLarge;
    }
    if (code != mpOk)
        notes.Clear();
    return code;
}

unsigned char LoadMidiFile(TNotes& notes, const char* path, TMidiImportReport* report, TFileCheck* why)
{
    if (report)
        *report = {};
    TMidiParser parser;
    const unsigned char code = parser.Load(path, why);
    if (code != mpOk)
        return code;
    return ImportMidi(notes, parser, report);
}

std::string DescribeMidiImport(const TMidiImportReport& report)
{
    const auto seconds = [](uint32_t samples) { return FormatDecimal(samples / 22050.0, 3); };
    std::string text;
    const auto add = [&](const TMidiImportReport::TMoved& moved, const char* line) {
        if (moved.Count == 0)
            return;
        if (!text.empty())
            text += "\n";
        text += SubstituteText(line, {std::to_string(moved.Count), seconds(moved.FirstTime)});
    };
    add(report.Raised,
        TranslateText("Notes below C1: %s, moved up by whole octaves into C1 to B1 (the first at %s s).", 13021));
    add(report.Lowered,
        TranslateText("Notes above B7: %s, moved down by whole octaves into C7 to B7 (the first at %s s).", 13022));
    const TMidiImportReport::TRefusedMetre& metre = report.RefusedMetre;
    if (metre.Any) {
        if (!text.empty())
            text += "\n";
        const std::string down =
            metre.Exponent < 32 ? std::to_string(1ull << metre.Exponent) : "2^" + std::to_string(metre.Exponent);
        text += SubstituteText(TranslateText("Time signature %s/%s at %s s refused (bars hold numerators of 1 to 99 "
                                             "and denominators up to 64); the bars are laid in %s/%s.",
                                             13023),
                               {std::to_string(metre.Numerator), down, seconds(metre.Time),
                                std::to_string(metre.UsedUp), std::to_string(metre.UsedDown)});
    }
    return text;
}
