// The wave recording dialog's data: the plug-in state record, the read-outs and the enabling rules.
#include "app/WaveRecState.h"
#include "foundation/Streams.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace zarn::test;

TEST(WaveRecState, RoundTripsItsRecordAndRefusesOthersUnchanged)
{
    TWaveRecState state;
    EXPECT_EQ(state, TWaveRecState()); // 16 bits, 22050, mono
    EXPECT_EQ(state.Bits, 16);
    EXPECT_EQ(state.Rate, 22050);
    EXPECT_EQ(state.Channels, 1);
    // Each value differs from its default, so a field that is not written or not read back shows
    // up.
    state.Bits = 8, state.Rate = 44100, state.Channels = 2;
    TByteVector bytes;
    TMemStream out(bytes);
    state.WriteBinary(out);
    // The record is the 13 characters of the signature, then four 32-bit numbers, high byte first:
    // version 0, bits, rate (44100 is AC44 in hexadecimal) and channels. The explicit lengths keep
    // the zero bytes, at which a plain literal would end.
    const std::string expected = std::string("TWaveRecState") + std::string("\0\0\0\0", 4) +
        std::string("\0\0\0\x08", 4) + std::string("\0\0\xAC\x44", 4) + std::string("\0\0\0\x02", 4);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    TWaveRecState read;
    TMemStream in(bytes);
    read.ReadBinary(in);
    EXPECT_EQ(read, state);

    struct Case {
        const char* what;
        size_t offset;
        char byte;
        const char* error;
    };
    // Offset 16 is the low byte of the version, which fills bytes 13 .. 16 after the signature, so
    // the damaged record claims version 1.
    for (const Case& c : {Case{"signature", 0, 'X', "Unknown data format signature"},
                          Case{"version", 16, 1, "Unknown data format version"}}) {
        TByteVector damaged = bytes;
        damaged[c.offset] = static_cast<unsigned char>(c.byte);
        TWaveRecState kept;
        TMemStream stream(damaged);
        EXPECT_EQ(FailureText([&] { kept.ReadBinary(stream); }), c.error) << c.what;
        // The damaged record still holds 8 bits, 44100 and stereo, so a reader that stored
        // anything before refusing would differ from the defaults.
        EXPECT_EQ(kept, TWaveRecState()) << c.what;
    }
    // Only the last number, the channels, is cut. Bits and rate can still be read, so they must
    // not reach the state until the whole record is in.
    TByteVector cut(bytes.begin(), bytes.end() - 2);
    TWaveRecState kept;
    TMemStream stream(cut);
    EXPECT_NE(FailureText([&] { kept.ReadBinary(stream); }), "(no failure)");
    EXPECT_EQ(kept, TWaveRecState());
}

TEST(WaveRecState, RateListEntries)
{
    EXPECT_EQ(WaveRateEntry(11025), 0);
    EXPECT_EQ(WaveRateEntry(22050), 1);
    EXPECT_EQ(WaveRateEntry(44100), 2);
    // A rate outside the list gives -1, and an entry outside it gives rate 0, so neither direction
    // throws.
    EXPECT_EQ(WaveRateEntry(48000), -1);
    EXPECT_EQ(WaveEntryRate(2), 44100);
    EXPECT_EQ(WaveEntryRate(-1), 0);
}

TEST(WaveRecState, TimeAndBytesReadOuts)
{
    struct Case {
        uint64_t bytes;
        unsigned perSecond;
        const char* time;
        const char* count;
    };
    // Times are cut, not rounded: 44099 of 44100 bytes is 999.98 ms and shows 999. 657037800 /
    // 176400 is 3724.704 s, or 1 h 2 min 4.704 s. A rate of 0 bytes per second gives zero time
    // instead of a division by zero.
    for (const Case& c :
         {Case{0, 44100, "00:00:00.000", "0"}, Case{44099, 44100, "00:00:00.999", "44,099"},
          Case{176400, 176400, "00:00:01.000", "176,400"}, Case{657037800, 176400, "01:02:04.704", "657,037,800"},
          Case{123, 0, "00:00:00.000", "123"}}) {
        EXPECT_EQ(FormatRecordedTime(c.bytes, c.perSecond), c.time) << c.bytes;
        EXPECT_EQ(FormatByteCount(c.bytes, ","), c.count) << c.bytes;
    }
    // The separator is a string, as the no-break space takes two bytes in UTF-8. The literal is
    // split because the digits after \xA0 would otherwise be read as part of the escape.
    EXPECT_EQ(FormatByteCount(1234567, "\xC2\xA0"),
              "1\xC2\xA0"
              "234\xC2\xA0"
              "567");
}

TEST(WaveRecState, MeterBarsAndControls)
{
    // The scale gives 6 steps per decibel from -40 to 0 and is clamped at both ends. -10.5 is 29.5
    // * 6 = 177, and -0.1 is 239.4, cut to 239.
    for (auto [db, position] : {std::pair{0.0, 240}, {-40.0, 0}, {-90.309, 0}, {-10.5, 177}, {3.0, 240}, {-0.1, 239}})
        EXPECT_EQ(MeterBarPosition(db), position) << db;
    EXPECT_EQ(WaveRecControlsFor(0), (TWaveRecControls{true, false, false, true}));
    EXPECT_EQ(WaveRecControlsFor(1), (TWaveRecControls{true, true, false, false}));
    EXPECT_EQ(WaveRecControlsFor(2), (TWaveRecControls{false, true, true, false}));
    // A take cut short waits for Done or Cancel: no new recording meanwhile.
    EXPECT_EQ(WaveRecControlsFor(0, true), (TWaveRecControls{false, false, false, true}));
}

// The box after a cut says where the take is and what each answer does with it, and Cancel does
// what it says: only a take recorded into a new file chosen for it stays.
TEST(WaveRecState, ACutTakesBoxSaysWhatEachAnswerDoes)
{
    const std::string reason = "Cannot write file: No space left on device";
    const std::string cut = "The recording was cut short.\n" + reason + "\nWhat was recorded until then ";
    const struct {
        const char* Name;
        // In order: the reason, where the take is now, where it is meant to go, and whether it is
        // temporary. Equal paths mean the take is already in place, different ones that Done has
        // to move it, and an empty first path that there is no file yet.
        TCutTake Take;
        // True in one case only: the take is already at its target and is not temporary. Text and
        // flag are checked together, so the box cannot promise what Cancel does not do.
        bool CancelKeeps;
        std::string Text;
    } cases[] = {
        {"temporary",
         {reason, "/tmp/z_Rec1.wav", "/tmp/z_Rec1.wav", true},
         false,
         cut + "is in /tmp/z_Rec1.wav.\nDone opens it. Cancel or closing the recorder deletes it."},
        {"a new file chosen for it",
         {reason, "/m/song.wav", "/m/song.wav", false},
         true,
         cut + "is kept in /m/song.wav.\nDone opens it. Cancel or closing the recorder leaves it there."},
        {"beside an older file",
         {reason, "/m/song (take 1).wav", "/m/song.wav", false},
         false,
         cut +
             "is in /m/song (take 1).wav.\nDone puts it in place of /m/song.wav and opens it. Cancel or closing the "
             "recorder deletes it and leaves /m/song.wav as it was."},
        {"held for a device",
         {reason, "", "/dev/null", false},
         false,
         cut + "is held back.\nDone writes it into /dev/null. Cancel or closing the recorder drops it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCutTakeAnswers answers = CutTakeAnswers(c.Take);
        EXPECT_EQ(answers.CancelKeeps, c.CancelKeeps);
        EXPECT_EQ(answers.Text, c.Text);
    }
}

} // namespace
