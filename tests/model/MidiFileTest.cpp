#include "model/MidiFile.h"
#include "model/MidiReader.h"

#include "tests/model/MidiTestUtil.h"

#include <gtest/gtest.h>

using miditest::Bytes;

namespace {

// The range from + count must lie within b; nothing here checks it.
Bytes Slice(const Bytes& b, size_t from, size_t count)
{
    return Bytes(b.begin() + from, b.begin() + from + count);
}

} // namespace

TEST(MidiFileWriter, DefaultFileIsThe47ByteExample)
{
    hmid m;
    const Bytes expected = {0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x01,
                            0x00, 0x78, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x19, 0x00, 0xFF,
                            0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,
                            0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(m.GetBytes(), expected);
    // Writing does not change the model: a second file is the same.
    EXPECT_EQ(m.GetBytes(), expected);
}

TEST(MidiFileWriter, VariableLengthQuantities)
{
    // Seven bits go in each byte, high group first, with the top bit set on all but the last: 240
    // = 1 * 128 + 112 gives 0x81, 0x70.
    const struct {
        unsigned value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {240, {0x81, 0x70}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}, // beyond what a file can hold: the largest value
    };
    for (const auto& c : cases) {
        Bytes out;
        hmid::AppendVarLen(out, c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
        unsigned back = 0;
        EXPECT_EQ(ReadVarLen(out.data(), int(out.size()), back), int(out.size()));
        EXPECT_EQ(back, std::min(c.value, 0x0FFFFFFFu));
    }
}

TEST(MidiFileWriter, CopyrightLengthField)
{
    for (size_t len : {size_t(127), size_t(128)}) {
        hmid m;
        m.copyright = std::string(len, 'c');
        Bytes b = m.GetBytes();
        // 127 is the largest length that fits in one byte, so the two cases sit on either side of
        // the step: track lengths 156 and 158.
        const size_t lenBytes = len < 128 ? 1 : 2;
        // track length: copyright event (3 + length field + text) + 25 of the default track
        const uint32_t trackLen = uint32_t(3 + lenBytes + len + 25);
        EXPECT_EQ(Slice(b, 18, 4), (Bytes{0, 0, uint8_t(trackLen >> 8), uint8_t(trackLen)}));
        EXPECT_EQ(Slice(b, 22, 3), (Bytes{0x00, 0xFF, 0x02}));
        if (len == 127)
            EXPECT_EQ(b[25], 0x7F);
        else
            EXPECT_EQ(Slice(b, 25, 2), (Bytes{0x81, 0x00}));
        EXPECT_EQ(b.size(), 22 + trackLen);
    }
}

TEST(MidiFileWriter, TracksAndNames)
{
    hmid m;
    // An empty name for a track that does not exist creates none, while naming track 2 also
    // creates track 1.
    m.SetTrackName(5, "");
    EXPECT_EQ(m.tracks.size(), 1u);
    m.SetTrackName(2, "Piano");
    ASSERT_EQ(m.tracks.size(), 3u);
    Bytes b = m.GetBytes();
    EXPECT_EQ(b[11], 3); // track count
    // Track 1 exists but is empty: "MTrk", length 4, end of track.
    const size_t track1 = 14 + 8 + 25;
    EXPECT_EQ(Slice(b, track1, 12), (Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00}));
    // Track 2 carries its name event.
    const size_t track2 = track1 + 12;
    Bytes expected = {'M', 'T', 'r', 'k', 0,   0,   0,    3 + 1 + 5 + 4, 0x00, 0xFF, 0x03,
                      5,   'P', 'i', 'a', 'n', 'o', 0x00, 0xFF,          0x2F, 0x00};
    EXPECT_EQ(Slice(b, track2, expected.size()), expected);
    EXPECT_EQ(b.size(), track2 + expected.size());
}

TEST(MidiFileWriter, ChannelEvents)
{
    hmid m;
    m.AddDelta(3, 0);
    m.AddNoteOn(3, 60, 100, 255); // channel from the track number
    m.AddDelta(3, 0);
    // Channels count from 1 in the calls and from 0 in the status byte: channel 1 gives 0x80, 16
    // gives 0xCF, and track 3 standing in as the channel gives 0x92.
    m.AddNoteOff(3, 60, 1);
    m.AddDelta(3, 240);
    m.AddProgramChange(3, 5, 16);
    EXPECT_EQ(m.tracks[3].events, (Bytes{0x00, 0x92, 0x3C, 0x64, 0x00, 0x80, 0x3C, 0x00, 0x81, 0x70, 0xCF, 0x05}));
    m.AddDelta(0, 120);
    m.AddTempo(600000);
    EXPECT_EQ(m.tracks[0].events, (Bytes{0x78, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}));
}

TEST(MidiFileWriter, AllTrackNumbersFitTheHeader)
{
    hmid m;
    m.AddDelta(255, 0);
    m.AddNoteOn(255, 60, 100, 1);
    m.AddDelta(255, 10);
    m.AddNoteOff(255, 60, 1);
    Bytes b = m.GetBytes();
    // 256 needs the high byte of the count; the low byte alone would read as no tracks.
    EXPECT_EQ(Slice(b, 10, 2), (Bytes{0x01, 0x00})); // 256 tracks

    MIDIParser::TMidiParser p;
    ASSERT_EQ(p.LoadFromMemory(b.data(), b.size()), MIDIParser::mpOk);
    EXPECT_EQ(p.GetTrackCount(), 256u);
    MIDIParser::TMidiEvent ev;
    int notes = 0;
    // The mask keeps status 0x80 to 0x9F, so note-offs and note-ons both count, on whatever
    // channel.
    while (p.NextEvent(ev, 0xFFFFFFFF) == MIDIParser::mpOk)
        if ((ev.status & 0xE0) == 0x80) {
            EXPECT_EQ(ev.track, 255);
            ++notes;
        }
    EXPECT_EQ(notes, 2);
}
