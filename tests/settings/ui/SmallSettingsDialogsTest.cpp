// The drum-detection and Euclid dialogs: OK writes back only their items, Cancel changes nothing,
// Default fills from the defaults; the drum dialog's margins, enabling and acceptance rules.
#include "settings/Seams.h"
#include "settings/ui/DrumDetectionForm.h"
#include "settings/ui/EuclidSettingsForm.h"
#include "tests/settings/ui/DialogDriver.h"

#include "foundation/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One form goes through three runs on the same data: Cancel, OK with edits, then Default with OK.
// Each run has to load its controls from data again, otherwise the 0 set before Cancel would still
// be on the slider in the second run.
TEST(EuclidSettingsForm, DefaultsCancelOkAndDefault)
{
    TEuclidSettingsForm form;
    EXPECT_TRUE(MissingCaptionTargets(&form, EuclidSettingsCaptions).empty());
    EXPECT_EQ(form.windowTitle(), "Euclid Algorithm Setup");

    halgdat data;
    const std::string before = SettingsBytes(data);
    EXPECT_FALSE(RunModal(
        form,
        [&] {
            EXPECT_EQ(form.SensitivityLbl->text(), "50%");
            EXPECT_EQ(form.OvertoneFilteringLbl->text(), "60%");
            EXPECT_EQ(form.VibratoSuppressionLbl->text(), "60%");
            form.SensitivityTBar->setValue(0);
            form.CancelBtn->click();
        },
        [&] { return form.Execute(data); }));
    EXPECT_EQ(SettingsBytes(data), before);

    EXPECT_TRUE(RunModal(
        form,
        [&] {
            EXPECT_EQ(form.SensitivityTBar->value(), 50); // reloaded from the caller
            form.SensitivityTBar->setValue(0);
            form.VibratoSuppressionTBar->setValue(100);
            form.OKBtn->click();
        },
        [&] { return form.Execute(data); }));
    EXPECT_EQ(data.PitchEuclidSensitivity.GetValue(), 0);
    EXPECT_EQ(data.PitchEuclidVibratoSuppression.GetValue(), 100);
    // The one slider not moved in this run keeps its 60, so OK does not disturb it.
    EXPECT_EQ(data.PitchEuclidHarmonicsFiltering.GetValue(), 60);

    EXPECT_TRUE(RunModal(
        form,
        [&] {
            form.DefaultBtn->click();
            EXPECT_EQ(form.SensitivityLbl->text(), "50%");
            form.OKBtn->click();
        },
        [&] { return form.Execute(data); }));
    // The data began as a fresh halgdat, so Default followed by OK must lead back to exactly the
    // starting bytes. This also shows that no field outside the dialog was altered on the way.
    EXPECT_EQ(SettingsBytes(data), before);
}

// Each test gets its own form, settings and message recorder, so nothing touches the program's
// settings. Run returns what Execute returns and leaves any accepted edits in data.
class DrumForm : public ::testing::Test {
protected:
    TDrumDetectionForm form;
    halgdat data;
    TScriptedMessageBoxes boxes;
    bool Run(const std::function<void()>& body)
    {
        return RunModal(form, body, [&] { return form.Execute(data); });
    }
};

TEST_F(DrumForm, ShowsTheDefaults)
{
    EXPECT_TRUE(MissingCaptionTargets(&form, DrumDetectionCaptions).empty());
    Run([&] {
        EXPECT_TRUE(form.DiffInstrumentsCBox->isChecked());
        EXPECT_FALSE(form.DiffVelocityCBox->isChecked());
        EXPECT_EQ(form.SensitivityLbl->text(), "50%");
        // A margin key is the octave times 12 plus the index of the key name, with C as 0 and G#
        // as 8. G#-2 is therefore 2 * 12 + 8 = 32 and C-6 is 6 * 12 + 0 = 72, the two numbers used
        // throughout the tests below.
        EXPECT_EQ(form.LowPitchKeyCBox->currentText(), "G#");
        EXPECT_EQ(form.LowPitchOctaveSEdit->GetValue(), 2);
        EXPECT_EQ(form.HighPitchKeyCBox->currentText(), "C");
        EXPECT_EQ(form.HighPitchOctaveSEdit->GetValue(), 6);
        EXPECT_EQ(form.LowPitchInstrumentCBox->currentText(), "36 Bass Drum 1");
        EXPECT_EQ(form.MediumPitchInstrumentCBox->currentText(), "38 Acoustic Snare");
        EXPECT_EQ(form.HighPitchInstrumentCBox->currentText(), "42 Closed Hi-hat");
        EXPECT_EQ(form.HighBoostSEdit->GetValue(), 30);
        EXPECT_EQ(form.RangeLowLbl->text(), "G#-2");
        EXPECT_EQ(form.RangeHighLbl->text(), "C-6");
        form.CancelBtn->click();
    });
}

// The low margin may not lie above the high one. The margin being edited wins and the other is
// moved to the same key, controls included.
TEST_F(DrumForm, MarginsDragEachOtherAlong)
{
    Run([&] {
        // G# in octave 6 is 6 * 12 + 8 = 80, which passes the high margin of 72, so that one rises
        // to 80 and its key box changes from C to G#.
        form.LowPitchOctaveSEdit->SetValue(6); // G#-6 above C-6
        EXPECT_EQ(form.LowMarginKey, 80);
        EXPECT_EQ(form.HighMarginKey, 80);
        EXPECT_EQ(form.HighPitchKeyCBox->currentText(), "G#");
        EXPECT_TRUE(form.RangeLowLbl->text().isEmpty());
        // The high key is G# by now, left there by the previous step, so octave 1 gives 1 * 12 + 8
        // = 20 and the low margin falls from 80 to 20.
        form.HighPitchOctaveSEdit->SetValue(1); // G#-1 drags the low one down
        EXPECT_EQ(form.LowMarginKey, 20);
        form.CancelBtn->click();
    });
    // The dragging happens in the form only; after Cancel the data still has its 32.
    EXPECT_EQ(data.PitchDrumsLowMarginKey.GetValue(), 32);
}

TEST_F(DrumForm, DifferentiationSwitchesTheGroups)
{
    Run([&] {
        // The medium drum is unticked first, so that the next click has something to correct:
        // without differentiation it is the only group left and must be on.
        form.MediumPitchCBox->setChecked(false);
        form.DiffInstrumentsCBox->click();
        EXPECT_TRUE(form.MediumPitchCBox->isChecked());
        EXPECT_FALSE(form.LowPitchCBox->isEnabled());
        EXPECT_FALSE(form.HighPitchInstrumentCBox->isEnabled());
        EXPECT_TRUE(form.RangePanel->isHidden());
        form.DiffInstrumentsCBox->click();
        // Switching differentiation back on does not bring back the earlier unticked state.
        EXPECT_TRUE(form.MediumPitchCBox->isChecked());
        EXPECT_FALSE(form.RangePanel->isHidden());
        form.DiffVelocityCBox->setChecked(true);
        form.LowBoostSEdit->SetValue(-80);
        form.HighBoostSEdit->SetValue(200); // the edit keeps 80
        form.OKBtn->click();
    });
    // The velocity box was ticked, yet the stored value is 0. Do not read a 0 in this field as an
    // unticked box.
    EXPECT_EQ(data.PitchDrumsDiffVelocity.GetValue(), 0);
    EXPECT_EQ(data.DrumsLow.Boost.GetValue(), -80);
    EXPECT_EQ(data.DrumsHigh.Boost.GetValue(), 80);
}

// Every control of a drum follows its tick, and the dialog is as tall as its controls need.
TEST_F(DrumForm, AGroupsControlsFollowItsTick)
{
    Run([&] {
        // The medium group has no key or octave of its own, because its range is whatever lies
        // between the low and the high margin.
        const struct {
            QCheckBox* box;
            std::vector<QWidget*> controls;
        } groups[] = {
            {form.LowPitchCBox,
             {form.LowPitchKeyCBox, form.LowPitchOctaveSEdit, form.LowPitchInstrumentCBox, form.LowBoostSEdit,
              form.LowPlayBtn}},
            {form.MediumPitchCBox, {form.MediumPitchInstrumentCBox, form.MediumBoostSEdit, form.MediumPlayBtn}},
            {form.HighPitchCBox,
             {form.HighPitchKeyCBox, form.HighPitchOctaveSEdit, form.HighPitchInstrumentCBox, form.HighBoostSEdit,
              form.HighPlayBtn}},
        };
        // The object name goes into the failure message, since one expectation serves many
        // controls.
        const auto expectEnabled = [](const std::vector<QWidget*>& controls, bool enabled) {
            for (QWidget* control : controls)
                EXPECT_EQ(control->isEnabled(), enabled) << control->objectName().toStdString();
        };
        for (const auto& group : groups) {
            expectEnabled(group.controls, true);
            // Two clicks bring the tick back to where it was, so each group is checked with the
            // others still on.
            group.box->click();
            expectEnabled(group.controls, false);
            group.box->click();
            expectEnabled(group.controls, true);
        }
        // Without differentiation the bass drum and the high-pitched group rest entirely.
        form.DiffInstrumentsCBox->click();
        expectEnabled(groups[0].controls, false);
        expectEnabled(groups[1].controls, true);
        expectEnabled(groups[2].controls, false);

        // Both edges are converted to the form's own coordinates before they are subtracted,
        // because a widget's position is otherwise relative to its parent.
        const int groupBottom = form.PercussionsGBox->mapTo(&form, QPoint(0, form.PercussionsGBox->height())).y();
        const int buttonsTop = form.OKBtn->mapTo(&form, QPoint(0, 0)).y();
        EXPECT_LT(buttonsTop - groupBottom, 40); // the layout's margins, no empty band
        form.CancelBtn->click();
    });
}

// Equal margins leave no keys between them. That is refused while differentiation is off, but
// accepted when it is on and only the bass drum is ticked.
TEST_F(DrumForm, NothingToDetectKeepsTheDialogOpen)
{
    const std::string before = SettingsBytes(data);
    Run([&] {
        form.DiffInstrumentsCBox->click(); // off
        // Index 8 is G#, so with octave 2 the high margin becomes 2 * 12 + 8 = 32, the same as the
        // default low margin.
        form.HighPitchKeyCBox->setCurrentIndex(8);
        form.HighPitchOctaveSEdit->SetValue(2); // both margins 32
        form.OKBtn->click();
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Text, "Nothing to detect!");
        EXPECT_TRUE(form.isVisible());
        // On with only the bass drum and equal margins is accepted.
        form.DiffInstrumentsCBox->click();
        form.HighPitchCBox->setChecked(false);
        form.MediumPitchCBox->setChecked(false);
        form.OKBtn->click();
    });
    EXPECT_NE(SettingsBytes(data), before);
    EXPECT_EQ(data.PitchDrumsHighMarginKey.GetValue(), 32);
    EXPECT_EQ(data.DrumsHigh.Detect.GetValue(), 0);
}

TEST_F(DrumForm, AnOctaveThatIsNoNumberKeepsTheDialogOpen)
{
    const std::string before = SettingsBytes(data);
    Run([&] {
        // Focus events reach a widget only in the active window, and this test depends on the edit
        // gaining and losing focus.
        QApplication::setActiveWindow(&form);
        // Each text is tried in both edits. It covers words that a number parser may accept as
        // infinite or not a number, and 1e999, which is too large for a double.
        for (TZarnSpinEdit* edit : {form.LowPitchOctaveSEdit, form.HighPitchOctaveSEdit})
            for (const char* text : {"inf", "-inf", "nan", "1e999", ""}) {
                SCOPED_TRACE(edit->objectName().toStdString() + " " + text);
                // Emptied on every pass, so that exactly one box belongs to the click below.
                boxes.Shown.clear();
                edit->setFocus();
                edit->SetText(text);
                EXPECT_EQ(form.LowMarginKey, 32); // not the minimum octave
                EXPECT_EQ(form.HighMarginKey, 72);
                // Clicking OK first takes the focus from the edit, which keeps what was typed.
                QTest::mouseClick(form.OKBtn, Qt::LeftButton);
                EXPECT_EQ(edit->Text(), text);
                ASSERT_EQ(boxes.Shown.size(), 1u);
                EXPECT_EQ(boxes.Shown[0].Text, "Incorrect Value in Dialog");
                EXPECT_TRUE(form.isVisible());
                // A valid octave, 2 or 6, puts the margins back to 32 and 72, which the next pass
                // expects before its own click.
                edit->SetValue(edit == form.LowPitchOctaveSEdit ? 2 : 6);
            }
        EXPECT_EQ(form.focusWidget(), form.OKBtn);
        form.CancelBtn->click();
    });
    EXPECT_EQ(SettingsBytes(data), before);
}

TEST_F(DrumForm, DefaultAndPreview)
{
    std::vector<TSimpleNote> played;
    SetNotePreview([&](const TSimpleNote& note) { played.push_back(note); });
    // A value other than the default of 30 lets the test tell a reset of the controls from a reset
    // of the data: Default shows 30, and after Cancel the data still holds -5.
    data.DrumsHigh.Boost.SetValue(-5);
    Run([&] {
        form.LowPlayBtn->click();
        form.DefaultBtn->click();
        EXPECT_EQ(form.HighBoostSEdit->GetValue(), 30);
        form.CancelBtn->click();
    });
    SetNotePreview(nullptr);
    EXPECT_EQ(data.DrumsHigh.Boost.GetValue(), -5);
    ASSERT_EQ(played.size(), 1u);
    // The stored pitch is 12, and 12 + 24 = 36 is the Bass Drum 1 selected in the low group.
    // Channel 10 is the General MIDI percussion channel.
    EXPECT_EQ(played[0].GetPitch() + 24, 36);
    EXPECT_EQ(played[0].Channel, 10);
    EXPECT_EQ(played[0].GetEnd(), 3307u);
    EXPECT_EQ(played[0].GetVelocity(), 120);
}

} // namespace
