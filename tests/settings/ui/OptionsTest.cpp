// The general options dialog against the program's options: devices, clamped latencies, OK,
// Cancel and Default, "Remove All" and a failure to apply.
#include "settings/ui/Options.h"
#include "settings/Seams.h"
#include "tests/settings/ui/DialogDriver.h"

#include "foundation/HFile.h"
#include "foundation/MessageBoxes.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The whole options object as bytes, so a comparison also notices a change in a field that no
// control shows.
std::string OptionsBytes()
{
    return SettingsBytes(*GetGenData());
}

// The options are one global object, so each test starts by setting it to defaults and works on a
// dialog of its own. Message boxes are recorded in boxes instead of being shown.
class OptionsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lists come in the order wave out, wave in, MIDI out, MIDI in. Each starts with its
        // mapper, so index 0 is the fallback.
        SetDeviceNameLists({[] {
                                return std::vector<std::string>{"Wave Mapper", "Virtual Out"};
                            },
                            [] {
                                return std::vector<std::string>{"Wave Mapper", "Virtual In"};
                            },
                            [] {
                                return std::vector<std::string>{"MIDI Mapper", "Synth A", "Synth B"};
                            },
                            [] {
                                return std::vector<std::string>{"MIDI Mapper", "Keys"};
                            }});
        *GetGenData() = zGenData();
        // Created after the device lists and the default options are in place, so the dialog never
        // sees those of an earlier test.
        form = std::make_unique<TOptions>();
    }
    void TearDown() override
    {
        // These hooks are global and may hold lambdas that refer to a finished test's locals, so
        // they are cleared after each test.
        SetDeviceNameLists({});
        SetApplyOptions(nullptr);
        SetLatencyCalibrations(nullptr, nullptr);
    }
    // Returns true when the dialog ends with OK. A body that leaves it open gets Cancel from the
    // driver, and so false.
    bool Run(const std::function<void()>& body, int page = -1)
    {
        return RunModal(*form, body, [&] { return form->ShowOptionsDialog(page); });
    }
    std::unique_ptr<TOptions> form;
    TScriptedMessageBoxes boxes;
};

TEST_F(OptionsDialog, CaptionsAndPages)
{
    EXPECT_TRUE(MissingCaptionTargets(form.get(), OptionsCaptions).empty());
    EXPECT_EQ(form->windowTitle(), "Options");
    EXPECT_EQ(form->EditTempDir->property("title").toString(), "Select Directory for Temporary Files");
    QWidget* pages[] = {form->TabGeneral, form->TabProcessing, form->TabDevices, form->TabMisc};
    for (int page = 0; page < 4; ++page)
        Run([&] { EXPECT_EQ(form->TabSettings->currentWidget(), pages[page]); }, page);
    // Page 4 is one past the last index and opens the last page.
    Run([&] { EXPECT_EQ(form->TabSettings->currentWidget(), form->TabMisc); }, 4);
}

TEST_F(OptionsDialog, DevicesByNameAndUnknownNamesFallBackToTheMapper)
{
    GetGenData()->MIDIOutDevice = "Synth B";
    GetGenData()->WaveOutDevice = "Gone Away";
    GetGenData()->MIDIInDevice = "keys"; // letter case counts
    EXPECT_TRUE(Run([&] {
        EXPECT_EQ(form->ComboMIDI_Out_Dev->count(), 3);
        EXPECT_EQ(form->ComboMIDI_Out_Dev->currentIndex(), 2);
        EXPECT_EQ(form->ComboWAVE_Out_Dev->currentIndex(), 0);
        EXPECT_EQ(form->ComboMIDI_In_Dev->currentIndex(), 0);
        form->ComboWAVE_In_Dev->setCurrentIndex(1);
        form->OKBtn->click();
    }));
    EXPECT_EQ(GetGenData()->MIDIOutDevice, "Synth B");
    // OK stores what the boxes show, so a device that was not found is replaced by the mapper's
    // name.
    EXPECT_EQ(GetGenData()->WaveOutDevice, "Wave Mapper");
    EXPECT_EQ(GetGenData()->MIDIInDevice, "MIDI Mapper");
    EXPECT_EQ(GetGenData()->WaveInDevice, "Virtual In");
}

TEST_F(OptionsDialog, LatenciesAreClampedAndCalibrated)
{
    GetGenData()->WaveLatency = 900;
    GetGenData()->MIDILatency = -20;
    // The wave calibration succeeds with 612, which the edit clamps to 500. The MIDI one returns
    // false, so its edit must keep 0.
    SetLatencyCalibrations(
        [](int& ms) {
            ms = 612;
            return true;
        },
        [](int&) { return false; });
    EXPECT_FALSE(Run([&] {
        EXPECT_EQ(form->WaveLatencySEdit->GetValue(), 500);
        EXPECT_EQ(form->MIDILatencySEdit->GetValue(), 0);
        // Moves the value away from 500 first, so that the 500 below can only come from the
        // calibration.
        form->WaveLatencySEdit->SetValue(10);
        form->CalibrateWaveBtn->click();
        form->CalibrateMIDIBtn->click();
        EXPECT_EQ(form->WaveLatencySEdit->GetValue(), 500);
        EXPECT_EQ(form->MIDILatencySEdit->GetValue(), 0);
        form->CancelBtn->click();
    }));
    // Opening clamps only what is shown. After Cancel the stored 900 is still there, and it takes
    // OK to write 500.
    EXPECT_EQ(GetGenData()->WaveLatency, 900);
    EXPECT_TRUE(Run([&] { form->OKBtn->click(); }));
    EXPECT_EQ(GetGenData()->WaveLatency, 500);
    EXPECT_EQ(GetGenData()->MIDILatency, 0);
}

TEST_F(OptionsDialog, DefaultResetsEverythingOnlyWithOk)
{
    GetGenData()->NoteEditor.SlowPlaybackPercent = 200;
    GetGenData()->AskSaveMIDI = false;
    const std::string before = OptionsBytes();
    Run([&] {
        // Default fills the controls and leaves the options alone, so Cancel must give back the
        // exact bytes from before.
        form->DefaultBtn->click();
        EXPECT_TRUE(form->CBoxAskMIDI->isChecked());
        form->CancelBtn->click();
    });
    EXPECT_EQ(OptionsBytes(), before);
    Run([&] {
        form->RBUseBforSi->setChecked(true);
        form->OKBtn->click();
    });
    EXPECT_FALSE(GetGenData()->LetterHForSi);
    Run([&] {
        form->DefaultBtn->click();
        form->OKBtn->click();
    });
    zGenData defaults;
    // The slow playback percentage of 200 set above is reset too: after Default and OK nothing may
    // differ from a fresh object.
    EXPECT_EQ(OptionsBytes(), SettingsBytes(defaults));
}

TEST_F(OptionsDialog, UnreadableLatencyKeepsTheDialogOpen)
{
    const std::string before = OptionsBytes();
    Run([&] {
        // A valid change made beside the unreadable latency. It must not be stored either: reading
        // is all or nothing.
        form->CBoxAskWave->setChecked(false);
        form->MIDILatencySEdit->SetText("");
        form->OKBtn->click();
        EXPECT_TRUE(form->isVisible());
        // A failed ASSERT leaves just this lambda; the driver then closes the dialog, so the test
        // cannot hang.
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Text, "Incorrect Value in Dialog");
    });
    EXPECT_EQ(OptionsBytes(), before);
}

TEST_F(OptionsDialog, CancelAfterAFailedApplyPutsThePreviousOptionsBack)
{
    int applied = 0;
    SetApplyOptions([&] { return ++applied > 1; }); // the first attempt fails
    const std::string before = OptionsBytes();
    Run([&] {
        form->CBoxBigIcons->setChecked(true);
        form->OKBtn->click();
        EXPECT_TRUE(form->isVisible());
        // A failed apply keeps the dialog open with the new options already in the global object.
        // Cancel therefore has to put the old ones back and apply them again, which makes the
        // second call.
        EXPECT_TRUE(GetGenData()->LargeIcons);
        form->CancelBtn->click();
    });
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(OptionsBytes(), before);
}

TEST_F(OptionsDialog, RemoveAllDeletesOnlyUnusedRecordingsOfTheFolderInForce)
{
    zarn::test::TempDir tmp;
    const std::string folder = tmp.path().string();
    SetTempFolder(folder);
    // Removal must go by the folder in force, not by the text in the edit.
    form->EditTempDir->setText("/somewhere/else"); // shown, not applied
    // Only the first name has both the z_ prefix and the wav extension, so it is the one to be
    // deleted.
    for (const char* name : {"z_a.wav", "a.wav", "z_a.txt"})
        zarn::test::WriteFileText(folder + "/" + name, "x");
    TPtr<hfile> held;
    // This file matches the pattern as well but is still held, and so must survive.
    CreateTempFile("z_", "wav", held);
    form->RemoveTempFilesBtn->click();
    EXPECT_FALSE(fs::exists(folder + "/z_a.wav"));
    EXPECT_TRUE(fs::exists(folder + "/a.wav"));
    EXPECT_TRUE(fs::exists(folder + "/z_a.txt"));
    EXPECT_TRUE(fs::exists(held->GetPath()));
    // The file is let go first, then the global folder setting is changed, both before tmp goes
    // out of scope.
    held = nullptr;
    SetTempFolder("");
}

} // namespace
