/*
 * Pins down the stored byte format of the real-time settings and the calculations behind the
 * display: position text, meter position, picture colours and control states. Two helpers pass a
 * state through a memory stream and back, so the state tests can compare records byte by byte,
 * damage them and read them again. The picture test is one running sequence, in which later draws
 * depend on the smoothed maximum and the columns left by earlier ones.
 */
#include "realtime/RealTimeDisplay.h"
#include "realtime/RealTimeState.h"

#include "foundation/Drawing.h"
#include "foundation/Streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

std::string Bytes(const TRealTimeState& state)
{
    TByteVector bytes;
    TMemStream stream(bytes);
    state.WriteBinary(stream);
    return std::string(bytes.begin(), bytes.end());
}

// Reads into a fresh state. An exception from ReadBinary passes through and the state is lost, so
// the refusal checks further down call ReadBinary on a target of their own.
TRealTimeState Read(const std::string& data)
{
    TByteVector bytes(data.begin(), data.end());
    TMemStream stream(bytes);
    TRealTimeState state;
    state.ReadBinary(stream);
    return state;
}

} // namespace

TEST(RealTimeState, DefaultsAndByteLayout)
{
    TRealTimeState state;
    EXPECT_EQ(state.Algorithm, "");
    EXPECT_EQ(state.Gate, 240);
    EXPECT_EQ(state.Polyphony, 60);
    EXPECT_EQ(state.HarmFilter, 192);
    EXPECT_TRUE(state.RecognizeNow);
    EXPECT_TRUE(state.PlayMidi);

    state.Algorithm = "Mono";
    state.Gate = 0x01020304;
    state.Polyphony = -1;
    state.HarmFilter = 7;
    state.RecognizeNow = false;
    // The record is the 14-character signature, version 1, the name with its length in front,
    // three numbers and one byte for each flag. All numbers are 32 bits, high byte first, and -1
    // is stored as four 0xff bytes. The explicit lengths keep the zero bytes, at which a
    // conversion from a plain literal would end.
    const std::string expected = std::string("TRealTimeState") + std::string("\0\0\0\1", 4) +
        std::string("\0\0\0\4Mono", 8) + std::string("\1\2\3\4\xff\xff\xff\xff\0\0\0\7", 12) + std::string("\0\1", 2);
    EXPECT_EQ(Bytes(state), expected);
}

TEST(RealTimeState, RoundTripAndReaderRules)
{
    TRealTimeState state;
    state.Algorithm = "Monophonic - Sensors";
    state.Gate = 12;
    state.Polyphony = 200;
    state.HarmFilter = 0;
    state.PlayMidi = false;
    EXPECT_EQ(Read(Bytes(state)), state);

    // Any non-zero byte reads as true.
    std::string data = Bytes(TRealTimeState{});
    // The flags are the last two bytes: RecognizeNow, then PlayMidi.
    data[data.size() - 1] = '\x7f';
    data[data.size() - 2] = '\x02';
    const TRealTimeState read = Read(data);
    EXPECT_TRUE(read.RecognizeNow);
    EXPECT_TRUE(read.PlayMidi);

    // A newer version, another signature and a short record are refused; the state stays.
    std::string newer = Bytes(TRealTimeState{});
    // The version fills bytes 14 to 17 after the signature, so changing its low byte makes it 2.
    newer[17] = 2;
    std::string other = Bytes(TRealTimeState{});
    other[0] = 'X';
    const std::string full = Bytes(state);
    for (const std::string& bad : {newer, other, full.substr(0, full.size() - 1)}) {
        TByteVector bytes(bad.begin(), bad.end());
        TMemStream stream(bytes);
        // The target starts with values that differ from the defaults held in the first two bad
        // records, so a reader that stored fields before refusing would fail the comparison.
        TRealTimeState target = state;
        EXPECT_THROW(target.ReadBinary(stream), std::runtime_error);
        EXPECT_EQ(target, state);
    }
}

TEST(RealTimeDisplay, RecordingPosition)
{
    // Milliseconds are cut, not rounded: 88 samples at 22050 Hz last 3.99 ms and show as 003. A
    // negative count or a rate of 0 gives the zero text.
    const struct {
        int64_t Samples;
        unsigned Rate;
        const char* Text;
    } cases[] = {
        {0, 22050, "00:00:00.000"},
        {22050, 22050, "00:00:01.000"},
        {(3600 + 2 * 60 + 5) * 22050LL + 88, 22050, "01:02:05.003"},
        {44100 * 61 + 44099, 44100, "00:01:01.999"},
        {-5, 22050, "00:00:00.000"},
        {1000, 0, "00:00:00.000"},
        // 64-bit: more samples than 32 bits hold.
        {int64_t(100) * 3600 * 44100, 44100, "100:00:00.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatRecordingPosition(c.Samples, c.Rate), c.Text) << c.Samples;
}

TEST(RealTimeDisplay, LevelMeterPosition)
{
    // The meter has four steps per decibel from -60 to 0 dB, cut to whole steps and held to
    // 0..240: -59.75 gives 1, and -0.1 gives 239.6, so 239. NaN counts as silence.
    const std::pair<double, int> cases[] = {{-200, 0},   {-60, 0}, {-59.9, 0}, {-59.75, 1},    {-30, 120},
                                            {-0.1, 239}, {0, 240}, {6, 240},   {-INFINITY, 0}, {NAN, 0}};
    for (auto [db, position] : cases)
        EXPECT_EQ(LevelMeterPosition(db), position) << db;
}

TEST(RealTimeDisplay, PictureValues)
{
    // The expected values follow 255 - 70 * (s - ln level), cut to an integer and held to 0..255.
    // A level of zero or below has no logarithm and gives 0.
    const float s = std::log(0.5f);
    const struct {
        float Level;
        int Value;
    } cases[] = {
        {0, 0},
        {-1, 0},
        {0.5f, 255},                           // at the smoothed maximum: 255
        {1.0f, 255},                           // above it: clamped
        {0.5f * std::exp(-0.99f), 185},        // about one e below: 255 - 69.3
        {0.5f * std::exp(-2.99f), 45},         // about three below: 255 - 209.3
        {0.5f * std::exp(-4.0f), 0},           // below the scale
        {0.5f * std::exp(-254.5f / 70.0f), 0}, // truncation near zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureValue(c.Level, s), c.Value) << c.Level;
}

TEST(RealTimeDisplay, PaletteAndScrollingPicture)
{
    const uint32_t* palette = RealTimePalette();
    EXPECT_EQ(palette[0], static_cast<uint32_t>(SwapRedBlue(0xD8BA93)));
    EXPECT_EQ(palette[255], static_cast<uint32_t>(BlendColor(0xD8BA93, 0xDD9840, 255, 256)));
    // Entries 0 to 255 are the level scale; entry 256 lies beyond it and marks a sounding note.
    EXPECT_EQ(palette[256], 0xFF9646u);

    TRealTimePicture picture;
    picture.Clear(palette[0]);
    EXPECT_FALSE(picture.Draw(0, nullptr, nullptr)); // no detector: unchanged
    EXPECT_EQ(picture.Pixel(124, 0), palette[0]);

    bool flags[84] = {};
    float levels[84] = {};
    levels[83] = 1.0f;  // the loudest band, shown in the top row
    flags[0] = true;    // a sounding note, whatever its level (0)
    levels[10] = 1e-9f; // far below the scale
    // Column 124 is the newest one, and band b lands in row 83 - b.
    ASSERT_TRUE(picture.Draw(84, flags, levels));
    EXPECT_FLOAT_EQ(picture.SmoothedLogMax(), 0.0f);
    EXPECT_EQ(picture.Pixel(124, 0), palette[255]);
    EXPECT_EQ(picture.Pixel(124, 83), palette[256]);
    EXPECT_EQ(picture.Pixel(124, 83 - 10), palette[0]);
    EXPECT_EQ(picture.Pixel(123, 0), palette[0]);

    // One column per draw: the last column moves left.
    flags[0] = false;
    ASSERT_TRUE(picture.Draw(84, flags, levels));
    EXPECT_EQ(picture.Pixel(123, 83), palette[256]);
    EXPECT_EQ(picture.Pixel(124, 83), palette[0]);

    // A quiet frame: S follows ln M slowly (M at least 1e-6).
    const float before = picture.SmoothedLogMax();
    float quiet[84] = {};
    ASSERT_TRUE(picture.Draw(84, flags, quiet));
    // The maximum was 1 so far, so the smoothed logarithm moves from 0 to 0.07 * -13.8, about
    // -0.97. The floor of 1e-6 keeps the logarithm of a silent frame finite.
    EXPECT_NEAR(picture.SmoothedLogMax(), 0.93f * before + 0.07f * std::log(1e-6f), 1e-5);

    // A detector with fewer bands fills only its rows, and never reads beyond its arrays.
    TRealTimePicture small;
    // Clearing to 1 instead of palette[0] makes untouched pixels recognisable: row 10 must still
    // hold it after the draw.
    small.Clear(1);
    bool f[10] = {true, true, true, true, true, true, true, true, true, true};
    float l[10] = {};
    ASSERT_TRUE(small.Draw(10, f, l));
    EXPECT_EQ(small.Pixel(124, 0), palette[0]);
    EXPECT_EQ(small.Pixel(124, 10), 1u);
}

TEST(RealTimeDisplay, ControlsAndRows)
{
    using C = TRealTimeControls;
    // capturing, midi, recording, armed
    EXPECT_EQ(RealTimeControlsFor(false, false, false, false), (C{false, false, true, true, true, true, false}));
    // In all five cases the first two results repeat the capturing and midi arguments, and the
    // last is set when a recording runs or is armed.
    EXPECT_EQ(RealTimeControlsFor(true, true, false, false), (C{true, true, true, true, true, true, false}));
    EXPECT_EQ(RealTimeControlsFor(true, false, true, false), (C{true, false, false, false, false, false, true}));
    EXPECT_EQ(RealTimeControlsFor(true, false, false, true), (C{true, false, false, false, true, false, true}));
    // Compared with the case above, the third result is back to true: being armed clears it only
    // while capturing.
    EXPECT_EQ(RealTimeControlsFor(false, false, false, true), (C{false, false, true, false, true, false, true}));

    const std::string rows[] = {"Poly", "Mono", "Mono"};
    // The first of equal names wins, case counts, and a name that is not found falls back to row
    // 0.
    EXPECT_EQ(RealTimeAlgorithmRow("Mono", rows), 1);
    EXPECT_EQ(RealTimeAlgorithmRow("Poly", rows), 0);
    EXPECT_EQ(RealTimeAlgorithmRow("mono", rows), 0);
    EXPECT_EQ(RealTimeAlgorithmRow("", rows), 0);
    EXPECT_EQ(RealTimeSliderPanel(0), 1);
    EXPECT_EQ(RealTimeSliderPanel(1), 3);
    EXPECT_EQ(RealTimeSliderPanel(2), 2);
}
