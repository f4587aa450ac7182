// The equalizer's rules without a window: listeners, set-value rules, the scale table, the drag
// fill, the piano hit test and the plug-in's state record.
#include "settings/Equalizer.h"

#include "foundation/Streams.h"
#include "model/MusicNames.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Keeps the reports in order of arrival, so that tests can check their number, their sequence and
// the values sent.
struct TRecorder : TEqualizerListener {
    std::vector<std::pair<int, int>> Calls;
    void OnGainChanged(int band, int gain) override { Calls.emplace_back(band, gain); }
};

TEST(EqualizerRules, MaskOffsetFollowsTheRelativeMajor)
{
    // A minor tonic moves up three semitones, modulo 12, to its relative major: 2 + 3 = 5, and 11
    // + 3 = 14 wraps to 2.
    EXPECT_EQ(MaskOffset(0, true), 0);
    EXPECT_EQ(MaskOffset(9, false), 0); // A minor lies in C major
    EXPECT_EQ(MaskOffset(2, false), 5); // D minor: F
    EXPECT_EQ(MaskOffset(11, false), 2);

    halgdat::TEqualizerSettings eq;
    // D minor gives offset 5, so band 5 is degree 0 and weighs 800 * 500 / 1000 = 400. Band 17 is
    // the same degree an octave up with its coefficient still 1000, hence 500. Band 2 is degree 9,
    // which the mask leaves at 1000.
    eq.Tonality.SetValue(2);
    eq.Major.SetValue(0);
    eq.ScaleMask[0] = 500; // degree 0 applies to F
    eq.PitchCoefficients[5] = 800;
    EXPECT_EQ(WeightedGain(eq, 5), 400);
    EXPECT_EQ(WeightedGain(eq, 17), 500);
    EXPECT_EQ(WeightedGain(eq, 2), 1000);
}

TEST(EqualizerRules, ColumnLabelsOfDMinor)
{
    // Column i shows degree i, which is note i + 5. From column 7 on the sum reaches 12 and the
    // name has to wrap round to C.
    const int offset = MaskOffset(2, false);
    std::vector<std::string> labels;
    for (int i = 0; i < 12; ++i)
        labels.push_back(GetNoteNameEx(i + offset, true, false));
    EXPECT_EQ(labels, (std::vector<std::string>{"F", "F#", "G", "G#", "A", "A#", "B", "C", "C#", "D", "D#", "E"}));
}

TEST(EqualizerEditor, EqualValuesAreNotReportedAndValuesAreClamped)
{
    TEqualizerEditor editor;
    TRecorder rec;
    editor.AddListener(&rec);
    // Adding a listener twice keeps one entry; otherwise the single change below would be recorded
    // twice.
    editor.AddListener(&rec);
    EXPECT_EQ(editor.GetListenerCount(), 1);

    // The result tells whether the stored value changed. Clamping comes before the comparison, so
    // 1500 becomes 1000 and counts as equal.
    EXPECT_FALSE(editor.SetCoefficient(10, 1000));
    EXPECT_TRUE(editor.SetCoefficient(10, 1500) == false); // clamped to the stored 1000
    // The report carries the clamped 0, not the -5 passed in.
    EXPECT_TRUE(editor.SetCoefficient(10, -5));
    EXPECT_EQ(editor.Work.PitchCoefficients[10], 0);
    ASSERT_EQ(rec.Calls.size(), 1u);
    EXPECT_EQ(rec.Calls[0], std::make_pair(10, 0));

    // A null pointer is accepted for removal. Once the recorder itself is removed, the change to
    // band 11 must not reach it.
    TEqualizerListener* absent = nullptr;
    editor.RemoveListener(absent);
    editor.RemoveListener(&rec);
    editor.SetCoefficient(11, 0);
    EXPECT_EQ(rec.Calls.size(), 1u);
}

TEST(EqualizerEditor, NaturalMajorInCReportsOnlyTheBlackKeys)
{
    TEqualizerEditor editor;
    TRecorder rec;
    editor.AddListener(&rec);
    editor.ApplyScaleMask(1);
    // Five degrees lie outside the major scale, each in seven octaves: 5 * 7 = 35. The other bands
    // keep their weight of 1000 and are not reported.
    ASSERT_EQ(rec.Calls.size(), 35u);
    for (auto [band, gain] : rec.Calls) {
        const int pc = band % 12;
        EXPECT_TRUE(pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10) << band;
        EXPECT_EQ(gain, 0);
    }
    // Ascending within a degree: C# first, then every twelfth band.
    EXPECT_EQ(rec.Calls[0].first, 1);
    // The seventh report is the last C#: 1 + 6 * 12 = 73.
    EXPECT_EQ(rec.Calls[6].first, 73);

    // A minor has the same offset, so the same weights.
    int before[BandCount];
    editor.Work.GetWeights(before);
    editor.SetKey(9, false, false);
    for (int b = 0; b < BandCount; ++b)
        EXPECT_EQ(editor.GetWeightedGain(b), before[b]);
}

TEST(EqualizerEditor, ToggleDefaultsAndBackup)
{
    TEqualizerEditor editor;
    // Toggling is no inversion: full gain goes to 0, but a partial 420 goes up to 1000.
    editor.ToggleCoefficient(3);
    EXPECT_EQ(editor.Work.PitchCoefficients[3], 0);
    editor.Work.PitchCoefficients[3] = 420;
    editor.ToggleCoefficient(3);
    EXPECT_EQ(editor.Work.PitchCoefficients[3], 1000);

    // The backup holds 1000 in each band. The recorder joins after the change to 500, so its 84
    // calls come from restoring and broadcasting alone, as many as there are bands.
    editor.TakeBackup();
    editor.SetAllCoefficients(500);
    TRecorder rec;
    editor.AddListener(&rec);
    editor.RestoreBackup();
    editor.BroadcastAll();
    EXPECT_EQ(rec.Calls.size(), 84u);
    EXPECT_EQ(editor.Work.PitchCoefficients[0], 1000);
    editor.SetAllCoefficients(0);
    editor.SetDefaults();
    EXPECT_EQ(editor.Work.PitchCoefficients[40], 1000);
}

TEST(EqualizerDrag, FastDragFillsTheSpanSlowDragSetsOneBand)
{
    // 84 columns over 840 pixels: band b covers x in 10b..10b+9.
    int lastX = 105, lastY = 0;
    // The line runs from band 105 / 10 = 10 to band 205 / 10 = 20, both ends included, which makes
    // 11 columns. With a height of 101, row 0 means 1000 and row 100 means 0, so band 15 halfway
    // gets 500. The last position is updated through the references.
    auto fast = DragStep(lastX, lastY, 205, 100, 840, 101, 84, true);
    ASSERT_EQ(fast.size(), 11u);
    EXPECT_EQ(fast.front(), (TColumnValue{10, 1000}));
    EXPECT_EQ(fast.back(), (TColumnValue{20, 0}));
    EXPECT_EQ(fast[5].Column, 15);
    EXPECT_EQ(fast[5].Value, 500);
    EXPECT_EQ(lastX, 205);

    // The previous step moved the last position, so it is set back to start from the same point.
    // Without the fill, only the column under the pointer is set.
    lastX = 105;
    lastY = 0;
    auto slow = DragStep(lastX, lastY, 205, 100, 840, 101, 84, false);
    EXPECT_EQ(slow, (std::vector<TColumnValue>{{20, 0}}));
}

TEST(EqualizerDrag, EdgesOfTheArea)
{
    int lastX = 0, lastY = 0;
    // Pixel 10 is the first of band 1. The top row gives 1000 and the bottom row, height - 1 =
    // 212, gives exactly 0.
    EXPECT_EQ(DragStep(lastX, lastY, 10, 0, 840, 213, 84, false), (std::vector<TColumnValue>{{1, 1000}}));
    EXPECT_EQ(DragStep(lastX, lastY, 10, 212, 840, 213, 84, false), (std::vector<TColumnValue>{{1, 0}}));
    // Out to the right fills up to band 83.
    lastX = 800;
    // The pointer is held to the last pixel, 839, which lies in band 83. That clamped value is
    // also what is remembered, so the next step starts inside the area.
    auto right = DragStep(lastX, lastY, 2000, 212, 840, 213, 84, true);
    ASSERT_FALSE(right.empty());
    EXPECT_EQ(right.back().Column, 83);
    EXPECT_EQ(lastX, 839);
    // A step outside that spans no column sets nothing.
    EXPECT_TRUE(DragStep(lastX, lastY, 3000, 10, 840, 213, 84, true).empty());
    // A raw last position off the area never names a column outside it.
    lastX = -500;
    for (auto cv : DragStep(lastX, lastY, 50, 10, 840, 213, 84, true))
        EXPECT_GE(cv.Column, 0);
}

TEST(EqualizerPiano, HitTestTable)
{
    // Piano drawn in its own units: 672 x 40.
    struct TCase {
        // A band of -1 means that no key was hit: a gap such as x = 12 at y = 30, or a point off
        // the picture such as x = 672. An octave is 96 units wide, so 97 lands on band 12. The
        // height matters too, as black keys cover only the upper part.
        int x, y, band;
    } cases[] = {
        {1, 30, 0},  {11, 30, 0},  {12, 30, -1}, {13, 30, -1}, {14, 30, 2},      {10, 5, 1},
        {0, 5, -1},  {39, 5, -1},  {40, 5, -1},  {95, 5, -1},  {96 + 1, 30, 12}, {96 * 6 + 94, 30, 83},
        {-1, 5, -1}, {672, 5, -1}, {82, 30, -1}, {88, 21, 11}, {67, 30, -1},
    };
    for (auto c : cases)
        EXPECT_EQ(NoteAtPianoPoint(c.x, c.y, 672, 40), c.band) << c.x << "," << c.y;
    int left = 0, top = 0;
    // Band 13 is the C# of the second octave, so its marker sits one octave width, 96, right of
    // the marker for band 1.
    PianoMarkerPosition(13, 672, 36, left, top);
    EXPECT_EQ(left, 12 + 96 - 2);
    EXPECT_EQ(top, 7);
}

TEST(EqualizerPiano, BandFrequencies)
{
    // Bands are semitones upwards from C at 32.70 Hz. The close comparison needs the values
    // rounded to two decimals; an unrounded 32.7032 would not match.
    EXPECT_DOUBLE_EQ(BandFrequency(0), 32.70);
    EXPECT_DOUBLE_EQ(BandFrequency(45), 440.00);
    EXPECT_DOUBLE_EQ(BandFrequency(83), 3951.07);
}

TEST(EqualizerPlugin, StateRecordRoundTripAndRefusals)
{
    TEqualizerState state;
    state.OnTop = false;
    TByteVector data;
    TMemStream stream(data);
    state.WriteBinary(stream);
    // The 15 characters of the signature "TEqualizerState", a four-byte version and one byte for
    // the flag, with no length or terminator between them.
    EXPECT_EQ(stream.GetSize(), 15 + 4 + 1);
    TEqualizerState back;
    stream.SeekToStart();
    back.ReadBinary(stream);
    EXPECT_FALSE(back.OnTop);

    TByteVector badData;
    TMemStream bad(badData);
    WriteSignature(bad, "TEqualizerState");
    // The signature and the length match a good record, so it is the version number 1 that makes
    // the reader throw.
    WriteVersion(bad, 1);
    WriteByte(bad, 1);
    bad.SeekToStart();
    EXPECT_THROW(back.ReadBinary(bad), std::runtime_error);
}

TEST(EqualizerPlugin, WithoutAWindowTheBlockPassesThrough)
{
    TEqualizerPlugin plugin;
    EXPECT_EQ(plugin.GetName(), "Equalizer");
    halgdat settings;
    settings.Equalizer.PitchCoefficients[7] = 300;
    TRecorder rec;
    plugin.AddListener(&rec);
    // Attaching loads the settings into the editor without reporting, although band 7 differs from
    // the default.
    plugin.Attach(&settings, nullptr);
    EXPECT_TRUE(rec.Calls.empty());
    EXPECT_EQ(plugin.GetEditor().Work.PitchCoefficients[7], 300);
    // An edit stays in the editor's working copy. DialogToState is the step that writes it into
    // the settings.
    plugin.GetEditor().SetCoefficient(7, 600);
    EXPECT_EQ(settings.Equalizer.PitchCoefficients[7], 300);
    plugin.DialogToState();
    EXPECT_EQ(settings.Equalizer.PitchCoefficients[7], 600);
    int weights[BandCount];
    // The stored weights have to be refreshed along with the coefficients, so they are compared
    // with a fresh calculation.
    settings.Equalizer.GetWeights(weights);
    EXPECT_EQ(settings.Equalizer.Weights[7], weights[7]);
}

} // namespace
