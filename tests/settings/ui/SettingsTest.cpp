// The recognition settings dialog against the program's settings: OK, Cancel, Default and presets,
// the bindings that read back differently, the enabling rules and refused values.
#include "settings/ui/Settings.h"
#include "tests/support/ModalGuard.h"
#include "settings/Equalizer.h"
#include "settings/Seams.h"
#include "settings/ui/EuclidSettingsForm.h"
#include "tests/settings/ui/DialogDriver.h"

#include "foundation/MessageBoxes.h"
#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Fixture for the dialog on the program's shared settings. Those settings outlive a single test,
// so SetUp puts them back to a fresh halgdat before the form is built. Message boxes are recorded
// in boxes, where a test can read them.
class SettingsDialog : public zarn::test::TempDirTest {
protected:
    void SetUp() override
    {
        for (const char* name : {"Layer.mts", "Piano.mts"})
            zarn::test::WriteFileText(tmp.file(name), "x");
        // The two files have to be in place and the folder set before the form is built; the first
        // test expects exactly two entries in CBOnsetSet.
        SetProgramFolder(tmp.path().string());
        *GetAlgData() = halgdat();
        GetEqualizerPlugin().Attach(GetAlgData(), nullptr);
        form = std::make_unique<TSettings>();
        // Presets left by an earlier test are deleted before the preset list is set to its kind,
        // so PresetThenCancelOrOk finds only the one it saves.
        std::filesystem::remove_all(form->Presets->GetFolder());
        form->Presets->SetKind(RecognitionPresets);
    }
    // The program folder is state outside the fixture, so it must not keep pointing at this test's
    // temporary folder.
    void TearDown() override { SetProgramFolder(""); }
    // Runs body while the dialog is open and returns the dialog's result code. The page goes
    // straight to ShowPage: with -1 the first test finds the MIDI tab in front, with 0 the wave
    // tab.
    int Run(const std::function<void()>& body, int page = -1)
    {
        return RunModal<int>(*form, body, [&] { return form->ShowPage(page); });
    }
    std::unique_ptr<TSettings> form;
    TScriptedMessageBoxes boxes;
};

TEST_F(SettingsDialog, CaptionsListsAndFirstPage)
{
    EXPECT_TRUE(MissingCaptionTargets(form.get(), SettingsCaptions).empty());
    EXPECT_EQ(form->windowTitle(), "Recognition Settings");
    EXPECT_EQ(form->SPitchMethod->count(), 3);
    EXPECT_EQ(form->SPitchMethod->item(2)->text(), "Advanced Sensors");
    EXPECT_EQ(form->SMidiKey->count(), 15);
    EXPECT_EQ(form->SMusicPatch->count(), 128);
    EXPECT_EQ(form->CBOnsetSet->count(), 2);
    Run([&] {
        EXPECT_EQ(form->TabSettings->currentWidget(), form->TabMIDI);
        EXPECT_EQ(form->SMidiKey->currentText(), "0 (C/Am)");
        EXPECT_EQ(form->SMidiMeterD->currentText(), "4");
        EXPECT_EQ(form->SEOnsetSensitivity->Text(), "80.0");
        EXPECT_FALSE(form->PDPanelEuclid->isHidden());
        EXPECT_TRUE(form->PDPanelDrums->isHidden());
        form->CancelBtn->click();
    });
    Run([&] { EXPECT_EQ(form->TabSettings->currentWidget(), form->TabWaveGS); }, 0);
}

// The settings are compared as whole byte images, so a change to a field that no line here names
// would also show. The second run uses the same form and presses OK at once: if opening the dialog
// did not reload the controls, the cancelled tempo of 200 would be written now.
TEST_F(SettingsDialog, OkWithoutEditsKeepsTheSettingsCancelDropsEdits)
{
    const std::string before = SettingsBytes(*GetAlgData());
    EXPECT_EQ(Run([&] {
                  form->SMidiTempo->SetValue(200);
                  form->SPitchMethod->setCurrentRow(2);
                  form->DefaultBtn->click();
                  form->SMidiKey->setCurrentIndex(0);
                  form->CancelBtn->click();
              }),
              QDialog::Rejected);
    EXPECT_EQ(SettingsBytes(*GetAlgData()), before);
    EXPECT_EQ(Run([&] { form->OKBtn->click(); }), QDialog::Accepted);
    EXPECT_EQ(SettingsBytes(*GetAlgData()), before);
}

// Several controls do not store what they show. Entry 14 of the 15 keys is stored as 7, a ticked
// SSingleTrack as 0, and the onset sensitivity in tenths, so 2.3 becomes 23. The pitch method
// starts as 7, is not touched in the dialog, and still comes back as 10.
TEST_F(SettingsDialog, ControlsReadBackByTheirRules)
{
    GetAlgData()->PitchMethod.SetValue(7);
    // The name differs from the file on disk only in case. It has to find that entry, and OK then
    // stores the spelling of the file, Piano.mts.
    GetAlgData()->OnsetSetName = "PIANO.mts";
    Run([&] {
        form->SMidiKey->setCurrentIndex(14);
        form->SMidiMeterD->setCurrentIndex(4);
        form->SSingleTrack->setChecked(true);
        form->SMidiMinor->setChecked(true);
        form->SMinVelocity->SetValue(200); // the edit keeps 127
        form->SEOnsetSensitivity->SetValue(2.3);
        form->OKBtn->click();
    });
    const halgdat& data = *GetAlgData();
    EXPECT_EQ(data.PitchMethod.GetValue(), 10);
    EXPECT_EQ(data.MIDIKey.GetValue(), 7);
    EXPECT_EQ(data.MIDIMetreDown.GetValue(), 4);
    EXPECT_EQ(data.NotesSingleTrack.GetValue(), 0);
    EXPECT_EQ(data.MIDIMinor.GetValue(), 1);
    EXPECT_EQ(data.NotesMinVelocity.GetValue(), 127);
    EXPECT_EQ(data.PitchOnsetsSensitivity.GetValue(), 23);
    EXPECT_EQ(data.OnsetSetName, "Piano.mts");
    EXPECT_EQ(data.NotesMethod.GetValue(), 2);
}

// Method 4 has no row of its own in the list, so loading it leaves the selection alone. What OK
// writes therefore depends on what the same form object had selected before: nothing at first, so
// 4 survives, and row 1 later, so 9 is written.
TEST_F(SettingsDialog, MethodFourKeepsTheSelection)
{
    GetAlgData()->PitchMethod.SetValue(4);
    Run([&] { form->OKBtn->click(); }); // never selected: 4 stays
    EXPECT_EQ(GetAlgData()->PitchMethod.GetValue(), 4);
    Run([&] {
        form->SPitchMethod->setCurrentRow(1);
        EXPECT_FALSE(form->PDPanelDrums->isHidden());
        form->OKBtn->click();
    });
    EXPECT_EQ(GetAlgData()->PitchMethod.GetValue(), 9);
    // The setting is changed behind the form, between two runs. The row chosen in the previous run
    // is still current and wins over the 4.
    GetAlgData()->PitchMethod.SetValue(4);
    Run([&] {
        EXPECT_EQ(form->SPitchMethod->currentRow(), 1);
        form->OKBtn->click();
    });
    EXPECT_EQ(GetAlgData()->PitchMethod.GetValue(), 9);
}

TEST_F(SettingsDialog, EnablingRules)
{
    Run([&] {
        // Ticking this box locks SAdvSensHarm in the ticked state: it can no longer be changed,
        // but it still counts as on.
        form->SAdvSensMono->setChecked(true);
        EXPECT_FALSE(form->SAdvSensHarm->isEnabled());
        EXPECT_TRUE(form->SAdvSensHarm->isChecked());
        form->SDetectGlobalTuning->setChecked(false);
        EXPECT_FALSE(form->SDetectGlobalTuningIfLocalUsed->isEnabled());
        // The label follows the slider at once, and a positive value is shown without a plus sign.
        form->TBManualTuning->setValue(-12);
        EXPECT_EQ(form->LGlobalTuning->text(), "-12");
        form->TBManualTuning->setValue(7);
        EXPECT_EQ(form->LGlobalTuning->text(), "7");
        form->CancelBtn->click();
    });
}

TEST_F(SettingsDialog, NonNumericSpinEditKeepsTheDialogOpen)
{
    const std::string before = SettingsBytes(*GetAlgData());
    Run([&] {
        form->SMidiTempo->SetText("abc");
        // A refused OK returns to this body with the dialog still open, so the remaining steps run
        // against the same form and the same bad text.
        form->OKBtn->click();
        EXPECT_TRUE(form->isVisible());
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Caption, "Error");
        EXPECT_EQ(boxes.Shown[0].Text, "Incorrect Value in Dialog");
        // Nor does the value go into a preset.
        form->Presets->PresetsCBox->setEditText("Refused");
        form->Presets->AddPresetBtnClick();
        // The recorder keeps the box from the OK click, so the preset's refusal is the second
        // entry, at index 1.
        ASSERT_EQ(boxes.Shown.size(), 2u);
        EXPECT_EQ(boxes.Shown[1].Text, "Incorrect Value in Dialog");
        EXPECT_FALSE(std::filesystem::exists(form->Presets->PresetPath("Refused")));
        form->CancelBtn->click();
    });
    EXPECT_EQ(SettingsBytes(*GetAlgData()), before);
}

// Loading a preset fills the controls and the equalizer preview but not the program's settings.
// Cancel has to take back the preview as well, and OK has to store both parts. The preset differs
// from the defaults in the tempo, 90, and in band 40, 250 instead of 1000.
TEST_F(SettingsDialog, PresetThenCancelOrOk)
{
    halgdat preset;
    preset.MIDITempo.SetValue(90);
    preset.Equalizer.PitchCoefficients[40] = 250;
    preset.SaveToXMLFile(form->Presets->PresetPath("Slow"));
    // The file was written without going through the preset panel, so the list has to be read
    // again before Slow can be chosen.
    form->Presets->RefreshList(false);
    const std::string before = SettingsBytes(*GetAlgData());
    // Setting the edit text does not by itself count as choosing an entry, so the selection
    // handler is called directly.
    auto load = [&] {
        form->Presets->PresetsCBox->setEditText("Slow");
        form->Presets->PresetsCBoxSelect();
        EXPECT_EQ(form->SMidiTempo->GetValue(), 90);
        // The equalizer window previews the preset's block.
        EXPECT_EQ(GetEqualizerPlugin().GetEditor().Work.PitchCoefficients[40], 250);
    };
    Run([&] {
        load();
        form->CancelBtn->click();
    });
    EXPECT_EQ(SettingsBytes(*GetAlgData()), before);
    // Back at 1000, the value in the program's settings; 250 here would mean that the cancelled
    // preset was still being previewed.
    EXPECT_EQ(GetEqualizerPlugin().GetEditor().Work.PitchCoefficients[40], 1000);

    Run([&] {
        load();
        form->OKBtn->click();
    });
    EXPECT_EQ(GetAlgData()->MIDITempo.GetValue(), 90);
    EXPECT_EQ(GetAlgData()->Equalizer.PitchCoefficients[40], 250);
}

TEST_F(SettingsDialog, SubDialogsWorkOnTheWorkingCopy)
{
    Run([&] {
        // The click on SetupEuclidBtn does not return until the inner dialog closes, so its edits
        // must be queued beforehand. The timer fires inside the inner dialog's event loop.
        QTimer::singleShot(0, form->EuclidSettingsForm, [&] {
            form->EuclidSettingsForm->SensitivityTBar->setValue(10);
            form->EuclidSettingsForm->OKBtn->click();
        });
        {
            // The guard announces the inner dialog by class name and is confined to this block, so
            // it covers only the one click.
            zarn::test::TArrangedModal arranged("TEuclidSettingsForm");
            form->SetupEuclidBtn->click();
        }
        // Two levels of commit: OK in the inner dialog reaches only Work, and the program's
        // settings keep 50 until the outer OK copies the 10 across.
        EXPECT_EQ(form->Work.PitchEuclidSensitivity.GetValue(), 10);
        EXPECT_EQ(GetAlgData()->PitchEuclidSensitivity.GetValue(), 50);
        form->OKBtn->click();
    });
    EXPECT_EQ(GetAlgData()->PitchEuclidSensitivity.GetValue(), 10);
}

TEST_F(SettingsDialog, PatchPreview)
{
    std::vector<TSimpleNote> played;
    // The callback captures the local played, so it has to be removed before the test ends. That
    // happens ahead of the first ASSERT, which would leave the function early.
    SetNotePreview([&](const TSimpleNote& note) { played.push_back(note); });
    form->GMPatchPlayBtn->click();
    SetNotePreview(nullptr);
    ASSERT_EQ(played.size(), 1u);
    // Note pitches are held 24 below the MIDI number, so MIDI note 48 is stored as 24.
    EXPECT_EQ(played[0].GetPitch() + 24, 48);
    EXPECT_EQ(played[0].GetEnd(), 22050u);
    EXPECT_EQ(played[0].GetVelocity(), 127);
    EXPECT_EQ(played[0].Channel, 1);
}

} // namespace
