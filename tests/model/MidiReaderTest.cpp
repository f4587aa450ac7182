/*
 * Builds small MIDI files byte by byte and checks what TMidiParser makes of them: the load code,
 * the order of events, and their ticks and milliseconds. A test loads bytes through LoadBytes or a
 * path through Load, then steps with NextEvent or drains the parser with Walk, which turns events
 * into Seen records that compare and print as a whole. Reading moves the parser's position, so the
 * order of calls matters. The last tests check that a load that fails, for bad data or lack of
 * memory, leaves the earlier file in place.
 */
#include "model/MidiReader.h"

#include "tests/model/MidiTestUtil.h"
#include "tests/support/MemoryFigure.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace MIDIParser;
using miditest::Append;
using miditest::AppendEndOfTrack;
using miditest::Bytes;
using miditest::MakeSmf;

namespace {

struct Seen {
    int track;
    unsigned tick;
    unsigned ms;
    int status;
    int data1;
    int data2;
    bool operator==(const Seen&) const = default;
};

// Found by argument-dependent lookup, so a failed comparison of event lists prints readable fields
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << "{track " << s.track << " tick " << s.tick << " ms " << s.ms << " status " << s.status << " "
              << s.data1 << " " << s.data2 << "}";
}

// Every event with its times; the code that ended the walk goes to *last.
std::vector<Seen> Walk(TMidiParser& p, unsigned char* last = nullptr)
{
    std::vector<Seen> out;
    TMidiEvent ev;
    unsigned char code;
    // The position is read after the call, so it is that of the event just returned. Walk starts
    // from wherever the parser stands and leaves it at the code that stopped the loop.
    while ((code = p.NextEventMs(ev, 0xFFFFFFFF)) == mpOk)
        out.push_back({ev.track, p.GetPosition(), p.GetPositionMs(), ev.status, ev.data1, ev.data2});
    if (last)
        *last = code;
    return out;
}

unsigned char LoadBytes(TMidiParser& p, const Bytes& b)
{
    return p.LoadFromMemory(b.data(), b.size());
}

Bytes NoteTrack()
{
    // Delta 0x78 is 120, so the note runs from tick 0 to tick 120, one quarter at division 120,
    // and the end of track falls on tick 120 too. The body is 12 bytes long.
    Bytes t;
    Append(t, {0x00, 0x90, 60, 100});
    Append(t, {0x78, 0x80, 60, 0});
    AppendEndOfTrack(t);
    return t;
}

} // namespace

TEST(MidiReader, MalformedFilesAreBadData)
{
    Bytes ok = MakeSmf(1, 120, {NoteTrack()});
    // The body goes in as given, with no end of track added, so a case that is not about a missing
    // end has to spell out 0x00 0xFF 0x2F 0x00 itself.
    auto withTrack = [](std::initializer_list<int> body) {
        Bytes t;
        Append(t, body);
        return MakeSmf(0, 120, {t});
    };
    Bytes shortHeader = ok;
    // Bytes 4 to 7 hold the header length, high byte first, so byte 7 is its low byte.
    shortHeader[7] = 5; // header length 5
    Bytes longHeader = ok;
    longHeader[7] = 200; // header length beyond the data
    Bytes wrongChunk = ok;
    // The header chunk takes 14 bytes, so this is the first letter of the first "MTrk".
    wrongChunk[14] = 'X';
    Bytes trackTooLong = ok;
    // Byte 21 is the low byte of the track length: 12 becomes 13, one more than the bytes that
    // follow.
    trackTooLong[21] += 1;
    // The tracks are well formed in themselves, so that their number is what gets refused.
    Bytes manyTracks = MakeSmf(1, 120, std::vector<Bytes>(kMaxTracks + 1, Bytes{0x00, 0xFF, 0x2F, 0x00}));
    Bytes farTrack; // 17 deltas of the largest value pass 2^32 ticks
    // Sixteen such deltas come to 16 x 268,435,455 = 4,294,967,280 ticks, which still fits in 32
    // bits; the seventeenth goes past.
    for (int i = 0; i < 17; ++i)
        Append(farTrack, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
    AppendEndOfTrack(farTrack);
    Bytes farTicks = MakeSmf(0, 120, {farTrack});
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"seven bytes", Bytes(ok.begin(), ok.begin() + 7)},
        {"not MThd", Bytes{'M', 'T', 'h', 'x', 0, 0, 0, 6, 0, 0, 0, 0, 0, 120}},
        {"header length 5", shortHeader},
        {"header length past the data", longHeader},
        {"more tracks announced than present", MakeSmf(1, 120, {NoteTrack()}, 2)},
        {"other chunk where a track is expected", wrongChunk},
        {"track longer than the data", trackTooLong},
        {"too many tracks", manyTracks},
        {"running status at the start", withTrack({0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00})},
        {"running status after a meta event",
         withTrack({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x00, 61, 100, 0x00, 0xFF, 0x2F, 0x00})},
        {"tempo of length 4", withTrack({0x00, 0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00, 0x00, 0xFF, 0x2F, 0x00})},
        {"system common status", withTrack({0x00, 0xF2, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00})},
        {"no end of track", withTrack({0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0})},
        {"delta cut off", withTrack({0x00, 0x90, 60, 100, 0x81})},
        {"five-byte delta", withTrack({0x81, 0x81, 0x81, 0x81, 0x00, 0xFF, 0x2F, 0x00})},
        {"meta data past the track", withTrack({0x00, 0xFF, 0x01, 0x10, 'a', 0x00, 0xFF, 0x2F, 0x00})},
        {"sysex length too long to decode",
         withTrack({0x00, 0xF0, 0x81, 0x81, 0x81, 0x81, 0x00, 0x00, 0xFF, 0x2F, 0x00})},
        {"ticks beyond 32 bits", farTicks},
    };
    for (const auto& c : cases) {
        // A new parser for each case, so HasData() tells about this load and not about one before
        // it.
        TMidiParser p;
        EXPECT_EQ(LoadBytes(p, c.bytes), mpBadData) << c.name;
        EXPECT_FALSE(p.HasData()) << c.name;
    }
    // The undamaged file loads, which shows that the cases derived from it fail because of their
    // damage.
    TMidiParser p;
    EXPECT_EQ(LoadBytes(p, ok), mpOk);
}

TEST(MidiReader, EventsMergeInTimeOrderWithRunningStatus)
{
    Bytes t0, t1;
    Append(t0, {0x00, 0xFF, 0x03, 0x01, 'A'});
    Append(t0, {0x10, 0x91, 62, 50});
    AppendEndOfTrack(t0);
    // Running status: the second and third notes carry no status byte.
    Append(t1, {0x00, 0x90, 60, 100, 0x10, 61, 90, 0x08, 60, 0});
    Append(t1, {0x00, 0xC0, 0x05, 0x00, 0x07}); // program change, then running status with one data byte
    AppendEndOfTrack(t1);
    TMidiParser p;
    ASSERT_EQ(LoadBytes(p, MakeSmf(1, 120, {t0, t1})), mpOk);
    unsigned char last = 0;
    auto events = Walk(p, &last);
    EXPECT_EQ(last, mpEnd);
    // Events on the same tick come in track order, so at tick 16 track 0 gives its note and its
    // end of track before track 1 goes on. Milliseconds are cut to whole numbers: 16 ticks at 500
    // ms per 120 ticks are 66.7, given as 66. A meta event has its type in data1, and a note-on of
    // velocity 0 is passed on unchanged.
    const std::vector<Seen> expected = {
        {0, 0, 0, 0xFF, 0x03, 0},   {1, 0, 0, 0x90, 60, 100},  {0, 16, 66, 0x91, 62, 50},
        {0, 16, 66, 0xFF, 0x2F, 0}, {1, 16, 66, 0x90, 61, 90}, {1, 24, 100, 0x90, 60, 0},
        {1, 24, 100, 0xC0, 5, 0},   {1, 24, 100, 0xC0, 7, 0},  {1, 24, 100, 0xFF, 0x2F, 0},
    };
    EXPECT_EQ(events, expected);
    TMidiEvent ev;
    // The end is lasting: asking again, through the other call, gives the same code.
    EXPECT_EQ(p.NextEvent(ev, 0xFFFFFFFF), mpEnd);
}

TEST(MidiReader, LimitLeavesTheEventInPlace)
{
    TMidiParser p;
    ASSERT_EQ(LoadBytes(p, MakeSmf(0, 120, {NoteTrack()})), mpOk);
    TMidiEvent ev;
    ASSERT_EQ(p.NextEvent(ev, 100), mpOk);
    // The limit is exclusive: an event at tick 120 is held back by 120 and let through by 121.
    // Asking twice shows that a refused call does not use up the event.
    EXPECT_EQ(p.NextEvent(ev, 120), mpLimit);
    EXPECT_EQ(p.NextEvent(ev, 120), mpLimit);
    ASSERT_EQ(p.NextEvent(ev, 121), mpOk);
    EXPECT_EQ(ev.status, 0x80);
    EXPECT_EQ(p.GetPosition(), 120u);
    // After Rewind the next event is the note-on at tick 0 again.
    p.Rewind();
    ASSERT_EQ(p.NextEvent(ev, 0xFFFFFFFF), mpOk);
    EXPECT_EQ(ev.status, 0x90);
}

TEST(MidiReader, TempoTableAndMilliseconds)
{
    // Division 120; first tempo (250000) at tick 480, a note at 600.
    Bytes t;
    // The delta 0x83 0x60 is 3 x 128 + 96 = 480, and the tempo bytes 03 D0 90 are 250000.
    Append(t, {0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90});
    Append(t, {0x78, 0x90, 60, 100});
    AppendEndOfTrack(t);
    TMidiParser p;
    ASSERT_EQ(LoadBytes(p, MakeSmf(0, 120, {t})), mpOk);
    // The table has an entry for tick 0 with the default tempo, although the file states none
    // there.
    ASSERT_EQ(p.GetTempoTable().size(), 2u);
    EXPECT_EQ(p.GetTempoTable()[0].tick, 0u);
    EXPECT_EQ(p.GetTempoTable()[0].tempo, 500000u);
    EXPECT_EQ(p.GetTempoTable()[1].tick, 480u);
    EXPECT_EQ(p.GetTempoTable()[1].ms, 2000u);
    EXPECT_EQ(p.TicksToMs(480), 2000u);
    // 480 ticks at 500 ms per quarter are 2000 ms, and the next 120 ticks at 250 ms add 250.
    EXPECT_EQ(p.TicksToMs(600), 2250u);
    EXPECT_EQ(p.GetLengthMs(), 2250u);
    auto events = Walk(p);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].ms, 2000u);
    EXPECT_EQ(events[1].ms, 2250u); // the new tempo counts from the event after it
}

TEST(MidiReader, ATempoRestatedOnEveryQuarterGivesTheTimesOfStatingItOnce)
{
    // 500400 microseconds per quarter note (500.4 ms) at division 480, with a note on each of 1,000
    // quarters: stated once, or again before every note.
    std::vector<miditest::TempoChange> once = {{0, 500400}}, restated;
    std::vector<uint32_t> starts;
    for (uint32_t i = 0; i < 1000; ++i) {
        // Rounding down at each change would lose 0.4 ms per quarter, about 400 ms by the last
        // one, so the parser has to carry the fraction from entry to entry.
        restated.push_back({i * 480, 500400});
        starts.push_back(i * 480);
    }
    TMidiParser a, b;
    ASSERT_EQ(LoadBytes(a, miditest::MakeTempoFile(480, once, starts, 240)), mpOk);
    ASSERT_EQ(LoadBytes(b, miditest::MakeTempoFile(480, restated, starts, 240)), mpOk);
    // The change at tick 0 takes the place of the default entry; otherwise there would be 1001.
    ASSERT_EQ(b.GetTempoTable().size(), 1000u);
    EXPECT_EQ(b.GetTempoTable()[999].ms, 499899u); // 999 x 500.4 ms
    EXPECT_EQ(b.GetLengthMs(), a.GetLengthMs());
    EXPECT_EQ(a.GetLengthMs(), 500149u); // 999.5 quarters
    // The ticks lie just before and on a change, in the middle, on the last note's end (999 x 480
    // + 240 = 479760) and past the last event.
    for (unsigned tick : {0u, 479u, 480u, 240000u, 479760u, 479999u})
        EXPECT_EQ(b.TicksToMs(tick), a.TicksToMs(tick)) << tick;
    // The notes' milliseconds, from the walk and through the tempo table.
    const auto notes = [](TMidiParser& p) {
        std::vector<std::pair<unsigned, unsigned>> out;
        // Statuses below 0xF0 are channel messages, which leaves out tempo and end-of-track
        // events: 1000 note-ons and 1000 note-offs remain. The walk uses up the parser, so it is
        // done once for each file.
        for (const Seen& s : Walk(p))
            if (s.status < 0xF0) {
                out.emplace_back(s.tick, s.ms);
                EXPECT_EQ(s.ms, p.TicksToMs(s.tick)) << s.tick;
            }
        return out;
    };
    const auto expected = notes(a);
    ASSERT_EQ(expected.size(), 2000u);
    EXPECT_EQ(expected.back(), std::make_pair(479760u, 500149u));
    EXPECT_EQ(notes(b), expected);
}

TEST(MidiReader, SmpteDivision)
{
    const struct {
        unsigned division;
        // The high byte is the frame rate as a negative number and the low byte the ticks per
        // frame: 0xE7 is -25, and 25 x 0x28 = 1000. 0xE3 is -29, which counts as 30 frames, so 30
        // x 0x50 = 2400. Zero ticks per frame give 100 a second instead of 0.
        unsigned ticksPerSecond;
    } cases[] = {{0xE728, 1000}, {0xE350, 2400}, {0xE302, 60}, {0xE700, 100}};
    for (const auto& c : cases) {
        Bytes t;
        Append(t, {0x00, 0x90, 60, 100, 0x87, 0x68, 0x80, 60, 0}); // note off at tick 1000
        AppendEndOfTrack(t);
        TMidiParser p;
        ASSERT_EQ(LoadBytes(p, MakeSmf(0, c.division, {t})), mpOk);
        EXPECT_TRUE(p.IsSMPTE());
        EXPECT_EQ(p.GetTicksPerSecond(), c.ticksPerSecond) << std::hex << c.division;
        auto events = Walk(p);
        ASSERT_EQ(events.size(), 3u);
        // Integer division cuts as the parser does: 1,000,000 / 60 gives 16666.
        EXPECT_EQ(events[1].ms, 1000u * 1000 / c.ticksPerSecond);
        EXPECT_EQ(p.TicksToMs(1000), 1000u * 1000 / c.ticksPerSecond);
    }
}

TEST(MidiReader, RmidAndPlainGiveTheSameEvents)
{
    Bytes smf = MakeSmf(1, 96, {NoteTrack(), NoteTrack()});
    smf.push_back(0); // odd size, so the wrapper needs its pad byte
    TMidiParser plain, wrapped;
    ASSERT_EQ(LoadBytes(plain, smf), mpOk);
    ASSERT_EQ(LoadBytes(wrapped, miditest::WrapRmid(smf)), mpOk);
    EXPECT_EQ(Walk(plain), Walk(wrapped));
    EXPECT_EQ(wrapped.GetDivision(), 96u);

    // Without a "data" chunk the whole file is taken as the SMF, which fails.
    Bytes noData = miditest::WrapRmid(smf);
    // "RIFF", its size, "RMID" and the 12 bytes of the odd chunk come first, so offset 24 is the
    // "d" of "data".
    noData[24] = 'x';
    TMidiParser p;
    EXPECT_EQ(LoadBytes(p, noData), mpBadData);
}

using MidiReaderFiles = zarn::test::TempDirTest;

TEST_F(MidiReaderFiles, LoadKeepsTheOldFileOnFailure)
{
    const std::string good = tmp.file("good.mid"), bad = tmp.file("bad.mid");
    zarn::test::WriteFileBytes(good, MakeSmf(0, 120, {NoteTrack()}));
    zarn::test::WriteFileBytes(bad, Bytes{'M', 'T', 'h', 'd', 0, 0});
    TMidiParser p;
    EXPECT_EQ(p.Load(tmp.file("missing.mid").c_str()), mpCannotOpen);
    ASSERT_EQ(p.Load(good.c_str()), mpOk);
    TMidiEvent ev;
    // Steps past the note-on, so that the failed load below can be shown to keep the position as
    // well as the data.
    ASSERT_EQ(p.NextEvent(ev, 0xFFFFFFFF), mpOk);
    EXPECT_EQ(p.Load(bad.c_str()), mpBadData);
    // Still the good file, where it was.
    ASSERT_EQ(p.NextEvent(ev, 0xFFFFFFFF), mpOk);
    EXPECT_EQ(ev.status, 0x80);
    EXPECT_EQ(p.GetPosition(), 120u);

    TMidiParser other;
    // The position moves along with the file: the note-on and note-off have been read, so the end
    // of track comes next.
    p.MoveTo(other);
    EXPECT_FALSE(p.HasData());
    ASSERT_EQ(other.NextEvent(ev, 0xFFFFFFFF), mpOk);
    EXPECT_EQ(ev.status, 0xFF);
}

// What the parser holds is had only when the program can still get it: the file's bytes (read from
// the file or copied) and the tempo table as it grows. Refused, the parser keeps the file it had.
TEST_F(MidiReaderFiles, WhatTheParserHoldsIsRefusedWhenTheMemoryIsNotThere)
{
    // A file of 40,000 tempo changes, 280 KB: its table takes almost 1 MB.
    Bytes tempi;
    // The changes fall on ticks 1 to 40,000, which with the default entry at tick 0 makes the
    // 40,001 entries expected below.
    for (int i = 0; i < 40000; ++i)
        Append(tempi, {0x01, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    AppendEndOfTrack(tempi);
    const Bytes many = MakeSmf(0, 96, {tempi});
    const std::string path = tmp.file("tempi.mid"), small = tmp.file("small.mid");
    zarn::test::WriteFileBytes(path, many);
    zarn::test::WriteFileBytes(small, MakeSmf(0, 120, {NoteTrack()}));

    TMidiParser p;
    ASSERT_EQ(p.Load(small.c_str()), mpOk);
    zarn::test::MemoryFigure figure(0);
    // Less than the bytes, then the bytes but not the table.
    for (const std::uint64_t bytes : {std::uint64_t{100} << 10, std::uint64_t{400} << 10}) {
        figure.Set(bytes);
        EXPECT_EQ(p.Load(path.c_str()), mpNoMemory) << bytes;
        EXPECT_EQ(p.LoadFromMemory(many.data(), many.size()), mpNoMemory) << bytes;
        EXPECT_EQ(LoadBytes(p, miditest::WrapRmid(many)), mpNoMemory) << bytes;
        // Still the small file, whose table is the default entry alone.
        EXPECT_EQ(p.GetTempoTable().size(), 1u) << bytes;
        EXPECT_EQ(p.GetTrackCount(), 1u) << bytes;
    }
    figure.Set(std::uint64_t{4} << 20);
    ASSERT_EQ(p.Load(path.c_str()), mpOk);
    EXPECT_EQ(p.GetTempoTable().size(), 40001u);
    ASSERT_EQ(LoadBytes(p, miditest::WrapRmid(many)), mpOk);
    EXPECT_EQ(p.GetTempoTable().size(), 40001u);
}
