// The equalizer window over a plug-in of its own: captions, drawing by mouse, the piano, key and
// scale controls, Cancel and OK, the on-top state and the small picture.
#include "settings/ui/EquaForm.h"
#include "settings/Seams.h"
#include "settings/ui/EqualizerPicture.h"

#include "platform/Registry.h"
#include "platform/ZarnReg.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowSystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Adds up the reports over a test; tests clear Calls between steps to count one action alone.
struct TRecorder : TEqualizerListener {
    std::vector<std::pair<int, int>> Calls;
    void OnGainChanged(int band, int gain) override { Calls.emplace_back(band, gain); }
};

// Joins one plug-in to its settings, window and small picture. The window is built from a
// reference to the plug-in and so is declared after it, which also means it is destroyed first.
class EquaForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        plugin.Attach(&settings, &picture);
        // These sizes give the coordinates in the tests round numbers: 840 / 84 = 10 pixels a
        // band, 672 / 7 = 96 an octave and 360 / 12 = 30 a scale degree.
        form.EQArea->resize(840, 213);
        form.PianoImage->resize(672, 40);
        form.ScaleMaskArea->resize(360, 202);
        // The recorder joins last, so setting up leaves no calls in it.
        plugin.AddListener(&rec);
    }
    halgdat settings;
    TEqualizerPlugin plugin;
    TEquaForm form{plugin};
    TEqualizerPicture picture;
    TRecorder rec;
};

TEST_F(EquaForm, CaptionsAndScaleList)
{
    EXPECT_TRUE(MissingCaptionTargets(&form, EquaFormCaptions).empty());
    EXPECT_EQ(form.windowTitle(), "Equalizer");
    QStringList items;
    for (int i = 0; i < form.ScalesListBox->count(); ++i)
        items << form.ScalesListBox->item(i)->text();
    EXPECT_EQ(items, (QStringList{"Chromatic", "Natural Major", "Natural Minor", "Harmonic Minor", "Melodic Minor"}));
    EXPECT_EQ(form.ScalesListBox->currentRow(), 0);
    EXPECT_EQ(form.AT50Btn->toolTip(), "Set all to 50%");
    EXPECT_TRUE(form.IsOnTop());
}

TEST_F(EquaForm, DrawingByMouseReportsChangedBandsOnly)
{
    form.show();
    form.EQArea->resize(840, 213);                // after the layout placed it
    form.EQAreaMouseDown(Qt::LeftButton, 105, 0); // band 10 to 1000: unchanged
    EXPECT_TRUE(rec.Calls.empty());
    form.EQAreaMouseMove(Qt::LeftButton, 205, 212); // fast: bands 10..20 on a line to 0
    EXPECT_EQ(rec.Calls.size(), 10u);               // band 10 keeps 1000
    EXPECT_EQ(form.Editor().Work.PitchCoefficients[20], 0);
    EXPECT_EQ(form.GetSelectedBand(), 20);
    rec.Calls.clear();
    form.EQAreaMouseMove(Qt::LeftButton, 206, 212); // flat: nothing new
    EXPECT_TRUE(rec.Calls.empty());
    // The bitmap has one column a band. Band 20 is now at 0, so its top is white, while row 100
    // still has the curve's colour.
    EXPECT_EQ(form.EQArea->Bitmap.pixel(20, 0), qRgb(255, 255, 255));
    EXPECT_EQ(form.EQArea->Bitmap.pixel(20, 100), qRgb(122, 169, 223));
    // The small picture mirrors the curve: white above the zero line.
    EXPECT_EQ(picture.Bitmap.pixel(20, 10), qRgb(255, 255, 255));
    // Band 5 lies outside the dragged span of 10 to 20, keeps 1000 and is filled up here.
    EXPECT_EQ(picture.Bitmap.pixel(5, 10), qRgb(122, 169, 223));

    // Cancel restores the values of the showing and reports all 84 bands.
    form.CancelBtn->click();
    EXPECT_EQ(rec.Calls.size(), 84u);
    EXPECT_EQ(form.Editor().Work.PitchCoefficients[20], 1000);
    EXPECT_FALSE(form.isVisible());
}

// Minimised and brought back by the window manager, the window is no new opening: Cancel still goes
// back to the values it was opened with.
TEST_F(EquaForm, CancelAfterAMinimiseRestoresTheValuesOfTheOpening)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.doAllTo50->trigger();
    // Restoring shows the window again. A backup taken at that moment would hold 500, and Cancel
    // would then bring back 500 instead of 1000.
    zarn::test::WindowManagerMinimises(&form);
    zarn::test::WindowManagerRestores(&form);
    ASSERT_FALSE(form.isMinimized());
    form.CancelBtn->click();
    EXPECT_EQ(form.Editor().Work.PitchCoefficients[0], 1000);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(EquaForm, OkKeepsTheEditsUntilDialogToState)
{
    form.show();
    form.doAllTo50->trigger();
    EXPECT_EQ(rec.Calls.size(), 84u);
    form.OKBtn->click();
    // OK closes the window but leaves the settings alone; the edits wait in the editor until
    // DialogToState copies them.
    EXPECT_EQ(settings.Equalizer.PitchCoefficients[0], 1000);
    plugin.DialogToState();
    EXPECT_EQ(settings.Equalizer.PitchCoefficients[0], 500);
    EXPECT_TRUE(plugin.GetEqualizerState().OnTop);
    form.Ontop->click();
    plugin.DialogToState();
    EXPECT_FALSE(plugin.GetEqualizerState().OnTop);
    // Now the other direction: the state is changed behind the window's back, and StateToDialog
    // has to bring the check box into line. The curve is read again as well and is 500, since that
    // was stored above.
    plugin.GetEqualizerState().OnTop = true;
    plugin.StateToDialog();
    EXPECT_TRUE(form.Ontop->isChecked());
    EXPECT_EQ(form.Editor().Work.PitchCoefficients[0], 500);
}

TEST_F(EquaForm, PianoSelectsTogglesAndPreviews)
{
    std::vector<TSimpleNote> played;
    // The preview hook outlives the test and captures a local vector by reference, so it has to be
    // cleared before the test ends.
    SetNotePreview([&](const TSimpleNote& note) { played.push_back(note); });
    form.PianoImageMouseDown(Qt::LeftButton, Qt::ShiftModifier, 10, 5); // C#
    EXPECT_EQ(form.GetSelectedBand(), 1);
    EXPECT_EQ(form.NoteNameLbl->text(), "C#");
    EXPECT_EQ(form.NoteFreqLbl->text(), "34.6");
    // The double click carries no position. It toggles the band that the press before it selected,
    // first from 1000 to 0 and then back.
    form.PianoImageDblClick();
    EXPECT_EQ(form.Editor().Work.PitchCoefficients[1], 0);
    form.PianoImageDblClick();
    EXPECT_EQ(form.Editor().Work.PitchCoefficients[1], 1000);
    // A press that hits no key clears the selection, hides the marker and plays nothing, which is
    // why one note is expected below.
    form.PianoImageMouseDown(Qt::LeftButton, Qt::NoModifier, 12, 30); // the gap between C and D
    EXPECT_EQ(form.GetSelectedBand(), -1);
    EXPECT_TRUE(form.NoteShape->isHidden());
    SetNotePreview(nullptr);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].GetPitch(), 1);
    EXPECT_EQ(played[0].GetEnd(), 44100u);
    EXPECT_EQ(played[0].GetVelocity(), 80);
}

TEST_F(EquaForm, KeyAndScaleControls)
{
    form.KeyCBox->setCurrentIndex(2);
    form.SMidiMinor->click(); // D minor
    // D minor starts its columns at the relative major, 2 + 3 = 5, which is F. Column 9 is then (5
    // + 9) % 12 = 2, the tonic D.
    EXPECT_EQ(form.KeyLbl[0]->text(), "F");
    EXPECT_EQ(form.KeyLbl[9]->text(), "D");
    EXPECT_EQ(form.Editor().Work.Major.GetValue(), 0);
    EXPECT_EQ(rec.Calls.size(), 84u);

    rec.Calls.clear();
    form.ScalesListBox->setCurrentRow(1); // Natural Major switches the mode back
    form.ApplyScaleMaskBtn->click();
    EXPECT_TRUE(form.SMidiMajor->isChecked());
    EXPECT_EQ(form.Editor().Work.Major.GetValue(), 1);
    // The mask silences five degrees in seven octaves, 35 reports, and the change of mode reports
    // all 84 bands once more.
    EXPECT_EQ(rec.Calls.size(), 35u + 84u);
    EXPECT_EQ(form.Editor().Work.ScaleMask[1], 0);

    // Default resets more than the curve: the mask is full again and the key is back at the first
    // entry.
    form.DefaultBtn->click();
    EXPECT_EQ(form.Editor().Work.ScaleMask[1], 1000);
    EXPECT_EQ(form.KeyCBox->currentIndex(), 0);
}

TEST_F(EquaForm, ShownBesideAModalDialogItTakesInput)
{
    QDialog modal;
    QTimer::singleShot(0, &modal, [&] {
        plugin.Show(false);
        // A modal dialog blocks input to windows that are not its children, so the equalizer must
        // become its child while it runs.
        EXPECT_EQ(form.parentWidget(), &modal);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.isEnabled());
        plugin.Hide();
        modal.reject();
    });
    modal.exec();
    // Lets queued events run before the parent is checked. The window must be free of the dialog
    // by then: a parent deletes its children, and this window is a member of the fixture.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.parentWidget(), nullptr);
    // Changing a widget's parent can reset its window flags, so the on-top state is checked again.
    EXPECT_TRUE(form.IsOnTop());
}

TEST_F(EquaForm, MaskDragSetsADegree)
{
    // 45 / 30 is degree 1, and row 201 is the last of 202, so the value is 0. In C that degree is
    // C#, which occurs in seven octaves.
    form.ScaleMaskAreaMouseDown(Qt::LeftButton, 45, 201); // degree 1 to 0
    EXPECT_EQ(form.Editor().Work.ScaleMask[1], 0);
    EXPECT_EQ(rec.Calls.size(), 7u);
    EXPECT_EQ(rec.Calls[0].first, 1);
}

TEST_F(EquaForm, ThePluginStoreKeepsOnTopAndTheCurveGoesWithTheSettings)
{
    zarn::test::TempDir tmp;
    TZarnReg store(std::make_unique<TRegistry>(tmp.file("store.ini")));
    store.SetProgramKey();
    TAllPluginDataClass data(&store);
    // The plug-in is registered together with its state object, so the calls on data below reach
    // the window through the plug-in.
    data.AddPlugin(&plugin, plugin.GetState());
    data.SaveDefaults();

    form.Ontop->click();
    form.doAllTo0->trigger();
    // No DialogToState is called here; saving has to collect the window's values itself, or the
    // settings would still hold 1000.
    data.SaveToRegistry(); // DialogsToStates first
    EXPECT_EQ(settings.Equalizer.PitchCoefficients[0], 0);

    // Reads into a fresh object, so the value comes from the store and not from the plug-in's
    // memory.
    TEqualizerState read;
    data.ReadStateFromRegistry(read, "Equalizer");
    EXPECT_FALSE(read.OnTop);

    // The general options' snapshot: Cancel puts the window back as it was.
    data.SaveStates();
    // The snapshot holds on-top as off. Restoring has to undo this change in both the check box
    // and the window.
    form.SetOnTop(true);
    data.RestoreStates();
    EXPECT_FALSE(form.Ontop->isChecked());
    EXPECT_FALSE(form.IsOnTop());
}

} // namespace
