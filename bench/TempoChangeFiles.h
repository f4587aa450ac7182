// Standard MIDI Files of many tempo changes for the benchmarks of the MIDI road: 480 ticks per
// quarter, the tempo changes in track 0 and the notes in track 1.
//   OneTickApart: the tempo changes one tick apart (tempi of 400000 to 600000 µs per quarter), a
//     note on every beat.
//   HalfBeats: a tempo change and a note on every half beat (130000 to 190000 µs per quarter): every
//     beat has a length of its own, so the bars carry n / 2 beats and a saved file a tempo change on
//     nearly every one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tempobench {

enum class TShape { OneTickApart, HalfBeats };

using Bytes = std::vector<unsigned char>;

inline void Append(Bytes& out, std::initializer_list<unsigned> bytes)
{
    for (unsigned b : bytes)
        out.push_back(static_cast<unsigned char>(b));
}

inline void AppendBe32(Bytes& out, uint32_t v)
{
    Append(out, {v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF});
}

inline void AppendVarLen(Bytes& out, uint32_t v)
{
    unsigned char groups[5];
    int n = 0;
    groups[n++] = v & 0x7F;
    while (v >>= 7)
        groups[n++] = static_cast<unsigned char>((v & 0x7F) | 0x80);
    while (n > 0)
        out.push_back(groups[--n]);
}

inline Bytes MakeTempoChangeFile(uint32_t n, TShape shape)
{
    const bool half = shape == TShape::HalfBeats;
    const uint32_t gap = half ? 240 : 1, low = half ? 130000 : 400000, range = half ? 60000 : 200000;
    Bytes tempi, notes;
    for (uint32_t i = 0; i < n; ++i) {
        AppendVarLen(tempi, i == 0 ? 0 : gap);
        const uint32_t tempo = low + uint32_t(uint64_t(i) * 7919 % range);
        Append(tempi, {0xFF, 0x51, 0x03, tempo >> 16, (tempo >> 8) & 0xFF, tempo & 0xFF});
    }
    Append(tempi, {0x00, 0xFF, 0x2F, 0x00});

    const uint64_t ticks = uint64_t(n) * gap;
    const uint32_t step = half ? 240 : 480;
    uint64_t last = 0;
    for (uint64_t t = 0; t + step <= ticks; t += step) {
        const unsigned key = unsigned(48 + t / step % 24);
        AppendVarLen(notes, uint32_t(t - last));
        Append(notes, {0x90, key, 100});
        AppendVarLen(notes, step / 2);
        Append(notes, {0x80, key, 0});
        last = t + step / 2;
    }
    Append(notes, {0x00, 0xFF, 0x2F, 0x00});

    Bytes file{'M', 'T', 'h', 'd'};
    AppendBe32(file, 6);
    Append(file, {0, 1, 0, 2, 480 >> 8, 480 & 0xFF});
    for (const Bytes* track : {&tempi, &notes}) {
        Append(file, {'M', 'T', 'r', 'k'});
        AppendBe32(file, uint32_t(track->size()));
        file.insert(file.end(), track->begin(), track->end());
    }
    return file;
}

} // namespace tempobench
