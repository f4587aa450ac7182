/*
 * Exercises the logic behind a window that shows the tuning and the ranked keys, without opening
 * one. Free functions format the detune, pick the rows to show and size the bars. A TFeaturesView
 * is driven through Begin, then Accept or Redetermine, then End, which hands out the features and
 * reports whether something changed. Begin can be called again on the same view to start over with
 * other data.
 */
#include "recognition/FeaturesView.h"

#include "foundation/MessageBoxes.h"
#include "model/Notes.h"
#include "recognition/KeyEstimation.h"

#include <gtest/gtest.h>

namespace {

TTonalityMap Ranking(std::initializer_list<double> distances)
{
    // The first distance gets key 0, the next key 1 and so on, all major. The map is keyed by
    // distance, so the values passed should differ.
    TTonalityMap ranking;
    int key = 0;
    for (double d : distances)
        ranking.emplace(d, TTonality{key++, true});
    return ranking;
}

// A C major scale on channel 1.
void AddScale(TNotes& notes, std::uint8_t channel = 1)
{
    // Of the eleven notes three are C, two E and two G, and this weight on the triad makes C major
    // the expected winner. Each note starts 6000 after the last and lasts 5000, so none overlap.
    std::uint32_t t = 0;
    for (int pitch : {36, 38, 40, 41, 43, 45, 47, 48, 43, 40, 36})
        notes.AddNote(t, t + 5000, std::uint8_t(pitch), 0, 0, 0, channel), t += 6000;
}

TEST(FeaturesView, TuningLine)
{
    struct TCase {
        double detune;
        const char* text;
    };
    // The value is cut toward zero, not rounded: 12.7 gives 12 and -7.9 gives -7. The plus sign
    // follows the uncut value, so 0.4 shows as +0 but -0.4 as plain 0.
    for (const TCase& c : {TCase{12.7, "+12 cent"}, {0.4, "+0 cent"}, {-0.4, "0 cent"}, {-7.9, "-7 cent"}})
        EXPECT_EQ(FormatDetune(c.detune), c.text) << c.detune;

    // In the Unknown state the view puts its own sentence in place of the comment; in the other
    // two it passes info.Comment on.
    TTuningInfo info;
    EXPECT_FALSE(MakeTuningView(info).DetailsVisible);
    EXPECT_EQ(MakeTuningView(info).Comment, "Tuning info is not available.");
    info.State = TTuningInfo::Failed;
    info.Comment = "Too few notes to determine tuning";
    EXPECT_FALSE(MakeTuningView(info).DetailsVisible);
    EXPECT_EQ(MakeTuningView(info).Comment, "Too few notes to determine tuning");
    info.State = TTuningInfo::Detected;
    info.Detune = 12.7;
    info.Comment = "Good";
    const TTuningView view = MakeTuningView(info);
    EXPECT_TRUE(view.DetailsVisible);
    EXPECT_EQ(view.Tuning, "+12 cent");
    EXPECT_EQ(view.Comment, "Good");
}

TEST(FeaturesView, RowsShownAndBars)
{
    EXPECT_EQ(CountShownKeys({}), 0);
    // The limit is 3 * 0.01 = 0.03, so 0.029 is in and 0.0305 is out. Four rows are the most
    // shown, even with five keys inside the limit.
    EXPECT_EQ(CountShownKeys(Ranking({0.01, 0.0305})), 1); // three times as far: one row
    EXPECT_EQ(CountShownKeys(Ranking({0.01, 0.029, 0.0305})), 2);
    EXPECT_EQ(CountShownKeys(Ranking({0.01, 0.011, 0.012, 0.013, 0.014})), 4);
    EXPECT_EQ(CountShownKeys(Ranking({0.0, 0.0001})), 1); // the best key shows even at distance 0

    EXPECT_DOUBLE_EQ(KeyBarRatio(0.002, 0.002), 1.0);
    EXPECT_DOUBLE_EQ(KeyBarRatio(0.01, 0.01), 0.3);
    EXPECT_DOUBLE_EQ(KeyBarRatio(0.0, 0.0), 0.0);
    // Five pixels stay free on each side, which leaves a width of 268 - 100 - 10 = 158 for a full
    // bar.
    const TBarRect bar = KeyBarRect(100, 20, 268, 50, 0.5);
    EXPECT_EQ(bar.Left, 105);
    EXPECT_EQ(bar.Top, 25);
    EXPECT_EQ(bar.Right, 184); // trunc(100 + 158 * 0.5 + 5)
    EXPECT_EQ(bar.Bottom, 45);
}

TEST(FeaturesView, WithoutFeaturesNeedsNotes)
{
    TScriptedMessageBoxes boxes;
    TFeaturesView view;
    TNotes empty;
    EXPECT_FALSE(view.Begin(nullptr, &empty));
    EXPECT_FALSE(view.Begin(nullptr, nullptr));
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[0].Text, "Some notes should be available to determine the tonality.");

    TNotes drums; // only percussion: nothing to rank
    AddScale(drums, 10);
    // Begin succeeds because there are notes, but channel 10 does not count for the ranking. The
    // row "Unknown" is a placeholder, so accepting row 0 must fail.
    ASSERT_TRUE(view.Begin(nullptr, &drums));
    EXPECT_EQ(view.KeyNames(), std::vector<std::string>{"Unknown"});
    EXPECT_FALSE(view.GridEnabled());
    EXPECT_FALSE(view.AcceptEnabled());
    EXPECT_FALSE(view.Accept(0));

    TNotes scale;
    AddScale(scale);
    ASSERT_TRUE(view.Begin(nullptr, &scale));
    EXPECT_TRUE(view.AcceptEnabled());
    EXPECT_EQ(view.KeyNames().front(), GetTonalityName({0, true}));
}

TEST(FeaturesView, AcceptWritesTheKeyAndReportsAChange)
{
    TFeatures features;
    features.Tonalities = Ranking({0.01, 0.012});
    features.Tonalities.begin()->second = {9, false};           // A minor
    std::next(features.Tonalities.begin())->second = {2, true}; // D major
    TNotes notes;
    AddScale(notes);
    TFeaturesView view;
    ASSERT_TRUE(view.Begin(&features, &notes));
    // The current key comes from the notes, still C major, and not from the best-ranked row, A
    // minor.
    EXPECT_EQ(view.CurrentKeyName(), GetTonalityName({0, true}));
    EXPECT_FALSE(view.Accept(2)); // not shown
    ASSERT_TRUE(view.Accept(1));
    EXPECT_EQ(notes.Key, 2);
    EXPECT_FALSE(notes.Minor);
    EXPECT_EQ(view.CurrentKeyName(), GetTonalityName({2, true}));
    TFeatures back;
    EXPECT_TRUE(view.End(&back));
    EXPECT_EQ(back.Tonalities.size(), 2u);
}

TEST(FeaturesView, AnalyseRanksAgainAndKeepsTheTuning)
{
    TScriptedMessageBoxes boxes;
    TFeatures features;
    features.Tuning.State = TTuningInfo::Detected;
    features.Tuning.Detune = 3;
    TFeaturesView view;
    // Features without notes: keys listed, accept off, the current line hidden, Analyse refused.
    features.Tonalities = Ranking({0.01});
    ASSERT_TRUE(view.Begin(&features, nullptr));
    EXPECT_TRUE(view.GridEnabled());
    EXPECT_FALSE(view.AcceptEnabled());
    EXPECT_FALSE(view.CurrentKeyVisible());
    EXPECT_FALSE(view.Redetermine());
    EXPECT_EQ(boxes.Shown.size(), 1u);
    // The refused analysis changed nothing, so End returns false.
    EXPECT_FALSE(view.End(&features));

    TNotes notes;
    AddScale(notes);
    ASSERT_TRUE(view.Begin(&features, &notes));
    ASSERT_TRUE(view.Redetermine());
    TFeatures back;
    // A new ranking counts as a change even though the notes keep their key. It holds twelve
    // tonics in two modes, 24 entries in place of the one passed in.
    EXPECT_TRUE(view.End(&back));
    EXPECT_EQ(back.Tonalities.size(), 24u);
    EXPECT_EQ(back.Tuning.Detune, 3);
    EXPECT_EQ(notes.Key, 0); // analysing alone does not change the key
}

} // namespace
