/*
 * Reads a Standard MIDI File, bare or wrapped in a RIFF RMID file, and hands out the events of its
 * tracks merged in tick order. Loading parses into a second parser and moves the result over on
 * success, so a failed load leaves the old contents in place. Parsing checks the header and track
 * chunks, runs through the events once for the tempo table and the length, then rewinds. Tracks
 * keep their own read position and due tick, and a heap of track indexes picks the next one.
 * NextEventMs follows tempo changes as they pass; TicksToMs looks a tick up in the table.
 */
#include "model/MidiReader.h"

#include "platform/ByteOrder.h"
#include "platform/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace MIDIParser {

namespace {

// A tick span at a tempo in microseconds times the division, for non-SMPTE timing. Ticks below 2^32
// and tempi below 2^24 keep any sum of spans in a file below 2^56.
uint64_t Span(uint32_t ticks, uint32_t tempo)
{
    // Widened before the multiplication, which would otherwise wrap at 32 bits: 240 ticks at
    // 500000 is 120000000, but 10000 ticks already pass 2^32.
    return uint64_t(ticks) * tempo;
}

// The SMF part of a file: the last "data" chunk of a RIFF "RMID" file, else the whole file.
void FindSmf(const unsigned char* bytes, size_t size, size_t& start, size_t& length)
{
    start = 0;
    length = size;
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "RMID", 4) != 0)
        return;
    // The RIFF size counts from byte 8 on, so it includes the four bytes of "RMID" and the file's
    // end lies at riffSize + 8.
    uint64_t riffSize = Le32(bytes + 4);
    if (riffSize < 4)
        return;
    uint64_t limit = std::min<uint64_t>(riffSize + 8, size);
    uint64_t pos = 12;
    while (pos < limit && pos + 8 <= size) {
        const unsigned char* h = bytes + pos;
        uint64_t chunkSize = Le32(h + 4);
        uint64_t dataStart = pos + 8;
        // A data chunk that claims more than the RIFF part or the file holds is cut short there,
        // so start + length stays within the bytes.
        uint64_t cut = dataStart >= limit ? 0 : std::min(chunkSize, limit - dataStart);
        if (std::memcmp(h, "data", 4) == 0) {
            start = size_t(dataStart);
            length = size_t(cut);
        }
        // RIFF chunks are padded to an even length: a chunk of 5 bytes with data at 20 is followed
        // by the next header at 26. The 64-bit sum cannot wrap, so pos always moves forward.
        pos = dataStart + chunkSize + (chunkSize & 1);
    }
}

// Whether the program can still get that many bytes more; not when finding out runs out of memory.
bool Obtainable(uint64_t bytes) noexcept
{
    try {
        return CanObtainMemory(bytes);
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so an exception let through here would end the program.
        return false;
    }
}

} // namespace

TMidiParser::TMidiParser()
{
    Reset();
}

TMidiParser::~TMidiParser() = default;

void TMidiParser::Reset()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<unsigned char>().swap(data);
    std::vector<TTrack>().swap(tracks);
    std::vector<TTempoEntry>().swap(tempoTable);
    std::vector<unsigned>().swap(heap);
    position = positionMs = lengthMs = 0;
    format = trackCount = division = 0;
    ended = false;
    smpte = true;
    // Both divisors, this one and division1000, are non-zero even without a file, so time
    // conversions on an empty parser do not divide by zero.
    ticksPerSecond = 100;
    segmentStart = 0;
    segmentTick = 0;
    segmentTempo = 500000;
    division1000 = 120000;
    brokenTracks = 0;
}

void TMidiParser::MoveTo(TMidiParser& other)
{
    if (&other == this)
        return;
    // The target is emptied before the swaps, so this parser receives empty vectors and its final
    // Reset has nothing of the target's to drop. Tracks refer to the bytes by offset, so they stay
    // valid after the move.
    other.Reset();
    other.position = position;
    other.positionMs = positionMs;
    other.lengthMs = lengthMs;
    other.format = format;
    other.trackCount = trackCount;
    other.division = division;
    other.ended = ended;
    other.tempoTable.swap(tempoTable);
    other.data.swap(data);
    other.tracks.swap(tracks);
    other.smpte = smpte;
    other.ticksPerSecond = ticksPerSecond;
    other.segmentStart = segmentStart;
    other.segmentTick = segmentTick;
    other.segmentTempo = segmentTempo;
    other.division1000 = division1000;
    other.heap.swap(heap);
    other.brokenTracks = brokenTracks;
    Reset();
}

unsigned char TMidiParser::Load(const char* path, TFileCheck* why)
{
    FILE* f = path ? OpenReadableStream(path, why) : nullptr;
    if (!f)
        return mpCannotOpen;
    unsigned char code = mpOk;
    std::vector<unsigned char> bytes;
    long size = -1;
    // The size stays -1 when the seek fails, which the next test turns into mpCannotOpen.
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0)
        code = mpCannotOpen;
    else if (uint64_t(size) > kMaxSmfSize)
        code = mpTooLarge;
    else if (!Obtainable(uint64_t(size)))
        code = mpNoMemory;
    else {
        try {
            bytes.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            code = mpNoMemory;
        }
        // An empty file skips the read and is refused later by Parse, which wants at least 8
        // bytes.
        if (code == mpOk && size > 0 && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            code = mpBadData;
    }
    std::fclose(f);
    if (code != mpOk)
        return code;
    return LoadBytes(std::move(bytes));
}

unsigned char TMidiParser::LoadFromMemory(const unsigned char* bytes, size_t size)
{
    // Null counts as no bytes, whatever size says, and ends as mpBadData in Parse.
    if (!bytes)
        size = 0;
    size_t start = 0, length = 0;
    if (size > 0)
        FindSmf(bytes, size, start, length);
    // The size limit here applies to the SMF part found, not to the RIFF file around it.
    if (length > kMaxSmfSize)
        return mpTooLarge;
    TMidiParser fresh;
    unsigned char code = fresh.SetBytes(bytes ? bytes + start : nullptr, length);
    return code == mpOk ? TakeParsed(fresh) : code;
}

unsigned char TMidiParser::LoadBytes(std::vector<unsigned char>&& bytes)
{
    size_t start = 0, length = 0;
    if (!bytes.empty())
        FindSmf(bytes.data(), bytes.size(), start, length);
    if (length > kMaxSmfSize)
        return mpTooLarge;
    // Inside a RIFF file the SMF part is copied out, so the wrapper's other chunks are not kept.
    if (start != 0 || length != bytes.size())
        return LoadFromMemory(bytes.data(), bytes.size());
    // A plain SMF file: the parser keeps the bytes read instead of a copy of them.
    TMidiParser fresh;
    fresh.data = std::move(bytes);
    return TakeParsed(fresh);
}

unsigned char TMidiParser::TakeParsed(TMidiParser& fresh)
{
    const unsigned char code = fresh.Parse();
    if (code != mpOk)
        return code; // this parser keeps what it had
    fresh.MoveTo(*this);
    return mpOk;
}

unsigned char TMidiParser::SetBytes(const unsigned char* bytes, size_t size)
{
    if (!Obtainable(size))
        return mpNoMemory;
    try {
        data.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return mpNoMemory;
    }
    return mpOk;
}

// Expects a parser fresh but for its data: the tempo table is appended to, not cleared. On failure
// the members are left half filled, which is why TakeParsed runs it on a temporary.
unsigned char TMidiParser::Parse()
{
    const size_t size = data.size();
    if (size < 8 || std::memcmp(data.data(), "MThd", 4) != 0)
        return mpBadData;
    // A header longer than 6 bytes is accepted and its extra bytes skipped. The size is at least 8
    // here, so the subtraction cannot wrap.
    const uint32_t headerLength = Be32(data.data() + 4);
    if (headerLength < 6 || headerLength > size - 8)
        return mpBadData;
    format = Be16(data.data() + 8);
    trackCount = Be16(data.data() + 10);
    division = Be16(data.data() + 12);
    if (trackCount > kMaxTracks)
        return mpBadData;

    // With the top bit set, the high byte is the negative frame rate and the low byte the ticks
    // per frame: 0xE728 gives 25 * 40 = 1000 ticks per second.
    if (division & 0x8000) {
        int frames = -static_cast<int>(static_cast<signed char>(division >> 8));
        if (frames == 29)
            frames = 30;
        const uint32_t ticksPerFrame = division & 0xFF;
        smpte = true;
        ticksPerSecond = frames > 0 ? uint32_t(frames) * ticksPerFrame : 0;
        if (ticksPerSecond == 0)
            ticksPerSecond = 100;
        division1000 = 120000;
    } else {
        smpte = false;
        ticksPerSecond = 100;
        // Ticks times microseconds per quarter, divided by this, is milliseconds: 120000000 / (120
        // * 1000) = 1000. A division of 0 counts as 120.
        division1000 = division ? division * 1000 : 120000;
    }

    try {
        tracks.assign(trackCount, TTrack());
        // A track is in the heap at most once, so this capacity is enough for good and Rewind and
        // NextEvent need no further memory for it.
        heap.reserve(trackCount);
    } catch (const std::bad_alloc&) {
        return mpNoMemory;
    }
    size_t pos = 8 + size_t(headerLength);
    // The chunks must follow each other directly, as many as the header says; bytes after the last
    // are ignored. pos never exceeds size, so the lengths are compared by subtraction, which
    // cannot wrap as a sum could.
    for (unsigned i = 0; i < trackCount; ++i) {
        if (size - pos < 8 || std::memcmp(data.data() + pos, "MTrk", 4) != 0)
            return mpBadData;
        const uint32_t length = Be32(data.data() + pos + 4);
        if (length > size - pos - 8)
            return mpBadData;
        tracks[i].offset = uint32_t(pos + 8);
        tracks[i].length = length;
        pos += 8 + size_t(length);
    }

    // Pre-scan: collect the tempo changes and the file's length.
    Rewind();
    unsigned char code = mpOk;
    uint32_t lastTick = 0;
    unsigned events = 0;
    try {
        TMidiEvent ev;
        while ((code = NextEvent(ev, 0xFFFFFFFF)) == mpOk) {
            lastTick = position;
            if (++events > kMaxEvents) {
                code = mpTooLarge;
                break;
            }
            if (ev.status != 0xFF || ev.data1 != 0x51)
                continue;
            if (ev.length != 3) {
                code = mpBadData;
                break;
            }
            // A first tempo change after tick 0 gets the default tempo put in front, so a filled
            // table starts at tick 0.
            if (tempoTable.empty() && position != 0)
                tempoTable.push_back({0, 0, 500000, 0});
            TTempoEntry entry;
            entry.tick = position;
            entry.tempo = (uint32_t(ev.data[0]) << 16) | (uint32_t(ev.data[1]) << 8) | ev.data[2];
            if (!tempoTable.empty()) {
                const TTempoEntry& prev = tempoTable.back();
                // Starts add up unrounded. With division 120, a change at tick 240 after 500000
                // starts at 120000000, which is 1000 ms. Changes on the same tick add a span of 0
                // and both stay in the table.
                entry.start = prev.start + Span(position - prev.tick, prev.tempo);
                entry.ms = SaturateCast<uint32_t>(entry.start / division1000);
            }
            // The table doubles as it grows, so that many tempo changes load in linear time; the
            // larger block is had only when the program can get it.
            if (tempoTable.size() == tempoTable.capacity()) {
                const size_t larger = std::max<size_t>(tempoTable.capacity() * 2, 1);
                if (!Obtainable(larger * sizeof(TTempoEntry))) {
                    code = mpNoMemory;
                    break;
                }
                tempoTable.reserve(larger);
            }
            tempoTable.push_back(entry);
        }
    } catch (const std::bad_alloc&) {
        code = mpNoMemory;
    }
    // Running out of events, or reaching tick 0xFFFFFFFF, is the normal end of the scan.
    if (code == mpEnd || code == mpLimit)
        code = mpOk;
    if (code == mpOk) {
        if (tempoTable.empty())
            tempoTable.push_back({0, 0, 500000, 0});
        // End-of-track events count as events too, so silence before the last of them belongs to
        // the length.
        lengthMs = TicksToMs(lastTick);
    }
    Rewind();
    return code;
}

// Heap order: the earliest due tick on top, the lower track index first among equal ticks.
bool TMidiParser::Later(unsigned a, unsigned b) const
{
    return tracks[a].due != tracks[b].due ? tracks[a].due > tracks[b].due : a > b;
}

void TMidiParser::PushDue(unsigned index)
{
    // The track's due tick must be set before this and stay unchanged while it is queued, or the
    // heap order breaks.
    heap.push_back(index);
    std::push_heap(heap.begin(), heap.end(), [this](unsigned a, unsigned b) { return Later(a, b); });
}

void TMidiParser::PopDue()
{
    std::pop_heap(heap.begin(), heap.end(), [this](unsigned a, unsigned b) { return Later(a, b); });
    heap.pop_back();
}

// Reads the track's next delta time without consuming it and queues the track.
void TMidiParser::PrimeTrack(unsigned index)
{
    TTrack& t = tracks[index];
    if (t.ended)
        return;
    unsigned delta = 0;
    // The read position stays in front of the delta; NextEvent skips deltaBytes once the event is
    // really taken.
    int n = ReadVarLen(data.data() + t.readPos, int(std::min<uint32_t>(t.remaining, 0x7FFFFFFF)), delta);
    if (n == 0) {
        // No complete delta is left, as in an empty track or one that stops without an
        // end-of-track event. The count makes NextEvent refuse the whole file, even if other
        // tracks still have events.
        t.broken = true;
        ++brokenTracks;
        return;
    }
    t.deltaBytes = uint32_t(n);
    // Added in 64 bits, so a sum past 32 bits is seen by NextEvent instead of wrapping to an early
    // tick.
    t.due = uint64_t(t.tick) + delta;
    PushDue(index);
}

void TMidiParser::Rewind()
{
    position = 0;
    positionMs = 0;
    segmentStart = 0;
    segmentTick = 0;
    segmentTempo = 500000;
    ended = false;
    // Emptied before the due ticks change; the tracks are queued again once all of them are reset.
    heap.clear();
    brokenTracks = 0;
    for (auto& t : tracks) {
        t.tick = 0;
        t.remaining = t.length;
        t.runningStatus = 0;
        t.ended = false;
        t.broken = false;
        t.readPos = t.offset;
        t.due = 0;
        t.deltaBytes = 0;
    }
    for (unsigned i = 0; i < tracks.size(); ++i)
        PrimeTrack(i);
}

// Takes the earliest event of all tracks. The event's data points into the parser's own bytes, so
// it lasts no longer than they do. At mpLimit nothing is consumed, and a call with a higher limit
// gets that same event.
unsigned char TMidiParser::NextEvent(TMidiEvent& out, unsigned limit)
{
    if (ended)
        return mpEnd;
    if (brokenTracks > 0)
        return mpBadData; // a track ran out of data before its end-of-track event
    // With broken tracks ruled out above, an empty heap means that all tracks have had their
    // end-of-track event.
    if (heap.empty()) {
        ended = true;
        return mpEnd;
    }
    const unsigned index = heap.front();
    TTrack& t = tracks[index];
    if (t.due > std::numeric_limits<uint32_t>::max())
        return mpBadData; // ticks beyond 32 bits
    if (t.due >= limit)
        return mpLimit;
    PopDue();

    t.readPos += t.deltaBytes;
    t.remaining -= t.deltaBytes;
    // The end-of-track event FF 2F 00 alone takes 3 bytes, so a well-formed track has that many
    // left at any event. This also keeps the reads of p[0] to p[2] inside the track.
    if (t.remaining < 3)
        return mpBadData;
    t.tick = uint32_t(t.due);
    position = t.tick;

    const unsigned char* p = data.data() + t.readPos;
    uint32_t used = 0;
    out = TMidiEvent();
    out.track = int(index);
    const unsigned char first = p[0];
    auto messageLength = [](unsigned char status) {
        return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2u : 3u;
    };
    // Running status: a data byte in first place repeats the track's last channel status. After 90
    // 3C 40, the bytes 3C 00 read as 90 3C 00 and use 2 bytes.
    if (first < 0x80) {
        if (t.runningStatus == 0)
            return mpBadData;
        out.status = t.runningStatus;
        out.data1 = first;
        used = 1;
        if (messageLength(out.status) == 3) {
            out.data2 = p[1];
            used = 2;
        }
    } else if (first <= 0xEF) {
        t.runningStatus = first;
        out.status = first;
        out.data1 = p[1];
        used = 2;
        if (messageLength(first) == 3) {
            out.data2 = p[2];
            used = 3;
        }
    } else if (first == 0xF0 || first == 0xF7 || first == 0xFF) {
        // System exclusive and meta events end running status, so the next channel message of the
        // track must bring its own status byte.
        t.runningStatus = 0;
        out.status = first;
        uint32_t headerBytes = 1;
        if (first == 0xFF) {
            out.data1 = p[1];
            headerBytes = 2;
        }
        unsigned length = 0;
        int n = ReadVarLen(p + headerBytes, int(t.remaining - headerBytes), length);
        // The length must fit in what the track has left. FF 51 03 07 A1 20 has 2 header bytes, n
        // = 1 and length 3, so 6 bytes are used.
        if (n == 0 || length > t.remaining - headerBytes - uint32_t(n))
            return mpBadData;
        out.length = length;
        out.data = p + headerBytes + n;
        used = headerBytes + uint32_t(n) + length;
        if (first == 0xFF && out.data1 == 0x2F)
            t.ended = true;
    } else {
        return mpBadData;
    }
    t.readPos += used;
    t.remaining -= used;
    PrimeTrack(index);
    return mpOk;
}

// The limit is in ticks, as for NextEvent. Tempo changes taken through plain NextEvent do not
// reach the segment, so a pass that needs milliseconds must use this method from the Rewind on.
unsigned char TMidiParser::NextEventMs(TMidiEvent& out, unsigned limit)
{
    unsigned char code = NextEvent(out, limit);
    if (code != mpOk)
        return code;
    if (smpte) {
        positionMs = SaturateCast<uint32_t>(uint64_t(position) * 1000 / ticksPerSecond);
    } else {
        // A tempo event's own time is still reckoned at the old tempo; the new one holds from its
        // tick on. Keeping the exact value stops rounding errors from adding up over many changes.
        const uint64_t exact = segmentStart + Span(position - segmentTick, segmentTempo);
        positionMs = SaturateCast<uint32_t>(exact / division1000);
        if (out.status == 0xFF && out.data1 == 0x51 && out.length == 3) {
            segmentStart = exact;
            segmentTick = position;
            segmentTempo = (uint32_t(out.data[0]) << 16) | (uint32_t(out.data[1]) << 8) | out.data[2];
        }
    }
    return mpOk;
}

unsigned TMidiParser::TicksToMs(unsigned tick) const
{
    if (smpte)
        return SaturateCast<uint32_t>(uint64_t(tick) * 1000 / ticksPerSecond);
    // Finds the first change after the tick; the entry before it applies, the last one if several
    // share a tick. With division 120 and 250000 from tick 240, tick 360 gives (120000000 + 120 *
    // 250000) / 120000 = 1250 ms.
    auto after = std::upper_bound(tempoTable.begin(), tempoTable.end(), tick,
                                  [](unsigned t, const TTempoEntry& e) { return t < e.tick; });
    if (after == tempoTable.begin())
        return SaturateCast<uint32_t>(Span(tick, 500000) / division1000);
    const TTempoEntry& entry = *(after - 1);
    return SaturateCast<uint32_t>((entry.start + Span(tick - entry.tick, entry.tempo)) / division1000);
}

} // namespace MIDIParser

// Returns the bytes used, 1 to 4, or 0 when no byte without the high bit comes in time; value is
// then left alone. 81 48 gives 1 * 128 + 72 = 200 and returns 2. Four bytes hold at most
// 0x0FFFFFFF.
int ReadVarLen(const unsigned char* bytes, int available, unsigned& value)
{
    unsigned v = 0;
    for (int i = 0; i < available && i < 4; ++i) {
        v = (v << 7) | (bytes[i] & 0x7F);
        if (!(bytes[i] & 0x80)) {
            value = v;
            return i + 1;
        }
    }
    return 0;
}
