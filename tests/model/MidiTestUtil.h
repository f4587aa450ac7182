// Small builders for MIDI test fixtures.
#pragma once

#include "model/Notes.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace miditest {

using Bytes = std::vector<unsigned char>;

inline void Append(Bytes& out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out.push_back(static_cast<unsigned char>(b));
}

inline void AppendText(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// A Standard MIDI File from raw track bodies (each body must carry its own end-of-track event).
inline Bytes MakeSmf(unsigned format, unsigned division, const std::vector<Bytes>& tracks, int announced = -1)
{
    Bytes out;
    AppendText(out, "MThd");
    AppendBe32(out, 6);
    unsigned count = announced < 0 ? unsigned(tracks.size()) : unsigned(announced);
    Append(out,
           {int(format >> 8), int(format & 0xFF), int(count >> 8), int(count & 0xFF), int(division >> 8),
            int(division & 0xFF)});
    for (const Bytes& t : tracks) {
        AppendText(out, "MTrk");
        AppendBe32(out, uint32_t(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// The same SMF wrapped in a RIFF "RMID" file, after an odd-sized chunk of another kind.
inline Bytes WrapRmid(const Bytes& smf)
{
    Bytes body;
    AppendText(body, "RMID");
    AppendText(body, "INFO");
    AppendLe32(body, 3);
    Append(body, {1, 2, 3, 0}); // three bytes and the pad byte
    AppendText(body, "data");
    AppendLe32(body, uint32_t(smf.size()));
    body.insert(body.end(), smf.begin(), smf.end());
    if (smf.size() & 1)
        body.push_back(0);
    Bytes out;
    AppendText(out, "RIFF");
    AppendLe32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline void AppendEndOfTrack(Bytes& out)
{
    Append(out, {0x00, 0xFF, 0x2F, 0x00});
}

// A delta time as a variable-length quantity.
inline void AppendDelta(Bytes& out, uint32_t delta)
{
    Bytes groups{static_cast<unsigned char>(delta & 0x7F)};
    while (delta >>= 7)
        groups.push_back(static_cast<unsigned char>(0x80 | (delta & 0x7F)));
    out.insert(out.end(), groups.rbegin(), groups.rend());
}

struct TempoChange {
    uint32_t tick;
    uint32_t tempo; // microseconds per quarter note
};

// A format 1 file: a conductor track with the tempo changes (in tick order) and a track with a note
// on channel 1 at each of the note ticks (in order), each lasting noteTicks.
inline Bytes MakeTempoFile(unsigned division, const std::vector<TempoChange>& tempi,
                           const std::vector<uint32_t>& noteStarts, uint32_t noteTicks)
{
    Bytes conductor, music;
    uint32_t last = 0;
    for (const TempoChange& c : tempi) {
        AppendDelta(conductor, c.tick - last);
        Append(conductor, {0xFF, 0x51, 0x03, int(c.tempo >> 16), int((c.tempo >> 8) & 0xFF), int(c.tempo & 0xFF)});
        last = c.tick;
    }
    AppendEndOfTrack(conductor);
    last = 0;
    for (size_t i = 0; i < noteStarts.size(); ++i) {
        const int key = 60 + int(i % 12);
        AppendDelta(music, noteStarts[i] - last);
        Append(music, {0x90, key, 100});
        AppendDelta(music, noteTicks);
        Append(music, {0x80, key, 0});
        last = noteStarts[i] + noteTicks;
    }
    AppendEndOfTrack(music);
    return MakeSmf(1, division, {conductor, music});
}

// Times of ticks in seconds, worked out exactly from the tempo changes (in tick order; 500000
// microseconds per quarter note before the first).
class ExactTimes {
public:
    ExactTimes(const std::vector<TempoChange>& tempi, unsigned division) : division(division)
    {
        uint64_t sum = 0; // microseconds times the division
        TempoChange at{0, 500000};
        for (const TempoChange& c : tempi) {
            sum += uint64_t(c.tick - at.tick) * at.tempo;
            at = c;
            starts.push_back({c, sum});
        }
    }
    double operator()(uint64_t tick) const
    {
        auto after = std::upper_bound(starts.begin(), starts.end(), tick,
                                      [](uint64_t t, const Start& s) { return t < s.change.tick; });
        const Start from = after == starts.begin() ? Start{{0, 500000}, 0} : *(after - 1);
        return double(from.sum + (tick - from.change.tick) * from.change.tempo) / division / 1e6;
    }

private:
    struct Start {
        TempoChange change;
        uint64_t sum;
    };
    std::vector<Start> starts;
    unsigned division;
};

// A format 1 file of `count` short notes in running status (each note-off a note-on of velocity 0)
// on the named track 1, under a key held from the first note to the last (a note long enough for
// the list of long notes), with a copyright text on the conductor track. At 96 ticks per quarter
// the notes lie 10 ticks apart, so they fill many one-second buckets.
inline Bytes RunningStatusFile(int count)
{
    Bytes conductor;
    Append(conductor, {0x00, 0xFF, 0x02, 4});
    AppendText(conductor, "Zarn");
    AppendEndOfTrack(conductor);
    Bytes notes;
    Append(notes, {0x00, 0xFF, 0x03, 5});
    AppendText(notes, "Piano");
    Append(notes, {0x00, 0x90, 40, 90});
    for (int i = 0; i < count; ++i) {
        const int key = 48 + i % 36;
        Append(notes, {0x05, key, 80, 0x05, key, 0});
    }
    Append(notes, {0x00, 40, 0});
    AppendEndOfTrack(notes);
    return MakeSmf(1, 96, {conductor, notes});
}

// The start and end of every bar, in order.
inline std::vector<std::pair<int32_t, int32_t>> BarTimes(const TNotes& notes)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const TBar& bar : notes.Bars)
        out.emplace_back(bar.Start, bar.End);
    return out;
}

} // namespace miditest
