/*
 * Opens the key and tuning analysis dialog, works it with real mouse events and checks both the
 * widgets and the data handed back. Execute blocks in a modal loop, so a test first queues its
 * steps with WhenShown, then calls Execute, and judges the features, the notes and the changed
 * flag after it returns.
 */
#include "recognition/ui/ShowFeaturesForm.h"

#include "model/Notes.h"
#include "recognition/KeyEstimation.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The map key ranks the tonalities, lowest first. The entry at 0.5 lies far behind the other two,
// and the dialog is expected to list two rows, not three.
TFeatures RankedFeatures()
{
    TFeatures features;
    features.Tuning.State = TTuningInfo::Detected;
    features.Tuning.Detune = -12.7;
    features.Tuning.Comment = "Good";
    features.Tonalities.emplace(0.01, TTonality{9, false}); // A minor
    features.Tonalities.emplace(0.012, TTonality{7, true}); // G major
    features.Tonalities.emplace(0.5, TTonality{1, true});
    return features;
}

// Runs the action once the modal dialog is up.
void WhenShown(TShowFeaturesForm& form, std::function<void()> action)
{
    // This must be queued before Execute, whose event loop fires it. With the form as context the
    // callback dies with the form; the action may capture test locals by reference because Execute
    // returns before they go.
    QTimer::singleShot(0, &form, [&form, action] {
        EXPECT_TRUE(form.isVisible());
        action();
        form.reject(); // never leave the test waiting in a modal loop
    });
}

TEST(ShowFeaturesForm, CaptionsAndLayout)
{
    TShowFeaturesForm form;
    EXPECT_TRUE(MissingCaptionTargets(&form, ShowFeaturesFormCaptions).empty());
    EXPECT_EQ(form.windowTitle(), "Composition Analysis");
    EXPECT_EQ(form.OKBtn->text(), "Close");
    EXPECT_EQ(form.RedeterminateBtn->text(), "Analyse");
    EXPECT_EQ(form.GroupBox2->title(), "Tonality");
    EXPECT_EQ(form.size(), QSize(405, 350));
}

TEST(ShowFeaturesForm, DoubleClickAcceptsTheRowAndTheNotesTakeItsKey)
{
    TShowFeaturesForm form;
    TFeatures features = RankedFeatures();
    TNotes notes;
    notes.AddNote(0, 1000, 36, 0, 0, 0, 1);
    bool changed = false;
    WhenShown(form, [&] {
        EXPECT_EQ(form.KeyGrid->rowCount(), 2);
        EXPECT_EQ(form.KeyGrid->item(0, 0)->text().toStdString(), GetTonalityName({9, false}));
        EXPECT_TRUE(form.AcceptBtn->isEnabled());
        EXPECT_TRUE(form.TuningDetailsPanel->isVisible());
        // The fraction is cut, not rounded: -12.7 shows as -12.
        EXPECT_EQ(form.TuningLbl->text(), "-12 cent");
        EXPECT_EQ(form.CommentLbl->text(), "Good");
        // The item rectangle is in viewport coordinates, so the clicks go to the viewport and not
        // to the table.
        const QRect cell = form.KeyGrid->visualItemRect(form.KeyGrid->item(1, 0));
        QTest::mouseClick(form.KeyGrid->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(form.KeyGrid->currentRow(), 1);
        QTest::mouseDClick(form.KeyGrid->viewport(), Qt::LeftButton, {}, cell.center());
    });
    form.Execute(&features, &notes, changed);
    EXPECT_TRUE(changed);
    // Row 1 is the 0.012 entry, tonic 7. Key counts accidentals, so G major gives 1 and not 7.
    EXPECT_EQ(notes.Key, 1); // G major
    EXPECT_FALSE(notes.Minor);
    EXPECT_FALSE(form.isVisible());
}

TEST(ShowFeaturesForm, AnalyseThenCloseHandsBackTheNewRanking)
{
    TShowFeaturesForm form;
    TFeatures features = RankedFeatures();
    TNotes notes;
    // C, E and G, with C once more an octave up, make C major the expected winner.
    for (int pitch : {36, 40, 43, 36, 40, 43, 48})
        notes.AddNote(std::uint32_t(pitch) * 1000, std::uint32_t(pitch) * 1000 + 900, std::uint8_t(pitch), 0, 0, 0, 1);
    bool changed = false;
    WhenShown(form, [&] {
        QTest::mouseClick(form.RedeterminateBtn, Qt::LeftButton);
        EXPECT_EQ(form.KeyGrid->item(0, 0)->text().toStdString(), GetTonalityName({0, true}));
        QTest::mouseClick(form.OKBtn, Qt::LeftButton);
    });
    form.Execute(&features, &notes, changed);
    EXPECT_TRUE(changed);
    // A full ranking has 12 tonics in two modes, 24 entries, in place of the three passed in. The
    // tuning stays as it was.
    EXPECT_EQ(features.Tonalities.size(), 24u);
    EXPECT_EQ(features.Tuning.Detune, -12.7);
    EXPECT_EQ(notes.Key, 0);
}

} // namespace
