// The note editor's colour and option dialogs, offscreen, over a real editor window: colours,
// contrast and track colours go into the scheme and the document at once and Cancel puts back both
// exactly; "Default" gives the built-in scheme; the options reach the editor at once where they
// should, wait for OK where they should, and Cancel restores them exactly.
#include "editor/window/NEColorsEditing.h"
#include "tests/support/ModalGuard.h"
#include "editor/window/NEOptionsRules.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEActionBinder.h"
#include "editor/window/ui/NEColors.h"
#include "editor/window/ui/NEDialogEntries.h"
#include "editor/window/ui/NEOptions.h"
#include "editor/window/ui/NETrackPanel.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/GenData.h"
#include "foundation/ui/ColorCombo.h"
#include "foundation/ui/PresetFrame.h"
#include "model/GSData.h"
#include "tests/support/SerialRoundTrip.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace zarn::test;

namespace {

// Does nothing with the saved path, since no test here saves a document. The editor gets this host
// as a raw pointer, so the host must outlive it.
class TFakeHost : public INoteEditorHost {
public:
    void BindSavedPath(const std::string&) override {}
};

// Gives the document a spectral matrix, which makes the editor one with a spectrum. MakeDocument
// passes a null pointer instead when a test wants an editor without one.
TPtr<TGSData> MakeSpectralData()
{
    TPtr<HSpectralMatrix> matrix = MakeHSpectralMatrix();
    matrix->Resize(0, 84, 256.0, 100, 1);
    TPtr<TGSData> data = TPtr<TGSData>::New();
    data->Matrix = matrix;
    return data;
}

// Notes on tracks 1 to 3 (four tracks with track 0); track 2 has a colour of its own and is solo.
TPtr<TNEData> MakeDocument(bool spectral)
{
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    // The third argument runs 41, 42, 43, so the three notes differ in more than their track.
    for (uint8_t track = 1; track <= 3; ++track)
        notes->AddNote(2200, 22050, uint8_t(40 + track), -624, 0, track, 1);
    // Four entries cover the track indexes 0 to 3 used by the notes above and match the track
    // count set on the properties below.
    notes->Tracks.resize(4);
    TPtr<TNEData> document = CreateNEData(spectral ? MakeSpectralData() : TPtr<TGSData>(), notes, {}, "Take");
    document->Properties->SetTrackCount(4);
    // A colour unlike the scheme's own lets a test tell whether track 2 shows the document's
    // colour or the scheme's.
    document->Properties->SetTrackColor(2, 0x123456);
    document->Properties->SetTrackSolo(2, true);
    // Starts the document as saved, so a test can see the flag drop once the dialog applies
    // colours to it.
    document->Saved = true;
    return document;
}

// Runs the dialog's modal loop with the script, which must close the dialog.
template <class Run> auto Modal(QObject* context, std::function<void()> script, Run run)
{
    // The timer is queued before run() blocks, and its zero delay makes it fire from inside the
    // dialog's own event loop. ArrangeModal is called here, before the dialog opens, and its
    // result is held by the lambda. With the dialog as context, Qt drops the timer if the dialog
    // dies first.
    QTimer::singleShot(0, context, [arranged = zarn::test::ArrangeModal(context->metaObject()->className()), script] {
        script();
    });
    // Blocks until the script has closed the dialog, then hands back the dialog's result: in these
    // tests 1 after OK and 2 after Cancel or Escape. A script that leaves the dialog open would
    // hang the test here.
    return run();
}

// Clicks a check box or radio button on its box, as the user does, on whatever tab it lies.
void Click(QAbstractButton* button)
{
    // A page of a QTabWidget is a child of its inner stacked widget, so the tab widget is the
    // page's grandparent. The walk goes on to the top, so pages of nested tab widgets are brought
    // forward too.
    for (QWidget* w = button->parentWidget(); w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            if (tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
    // Lets the newly shown page be laid out, so that the button has its real size and place before
    // the click.
    QApplication::processEvents();
    // A layout may stretch the button well past its caption, and a click in the middle could then
    // miss the part that reacts. Six pixels from the left edge hits the box itself.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Chooses a standard colour in a combo as the user does.
void Choose(TColorCombo* combo, int index)
{
    // Setting the index in code does not emit activated, which Qt keeps for a choice made by the
    // user, so the signal is raised by hand afterwards.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The dialogs work on process-wide state: the general data, the colour scheme, the window hooks
// and the source of the active editor. The fixture resets that state around each test and counts
// the calls that reach its hooks, so tests can check when the editors were refreshed as well as
// what they show.
class NEDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        *GetGenData() = zGenData();
        *GetNEColorScheme() = GetDefaultNEColorScheme();
        // Stands in for the repaint of all open editors: it counts the request and recolours the
        // fixture's editor. The null check is needed because some tests run without opening one.
        GetNEWindowHooks().UpdateAllNoteEditorColors = [this] {
            ++colorUpdates;
            if (editor)
                editor->ApplyColors();
            return 1;
        };
        // Counts like the colour hook but passes on just the icon size, so a view option that
        // shows up in the window during a test got there by another way.
        GetNEWindowHooks().UpdateAllNoteEditorOptions = [this] {
            ++optionUpdates;
            if (editor)
                editor->ApplyLargeIcons();
            return 1;
        };
        // Counts how often the active editor is asked for, so a test can prove that opening the
        // options dialog does not ask at all.
        SetActiveNoteEditorSource([this] {
            ++activeQueries;
            return editor.get();
        });
    }
    void TearDown() override
    {
        // The editor goes first, while the hooks and the global data it may use while closing are
        // still in place.
        editor.reset();
        // The hooks and the source capture this fixture, so they must be replaced before it is
        // destroyed; otherwise a later call would reach a dead object.
        GetNEWindowHooks() = TNEWindowHooks();
        SetActiveNoteEditorSource({});
        *GetGenData() = zGenData();
        *GetNEColorScheme() = GetDefaultNEColorScheme();
    }
    // Builds, shows and initializes the editor in that order, then runs the pending events so that
    // tests start from a settled window. The reference stays valid until TearDown or the next
    // Open, which replaces the editor.
    TNoteEditor& Open(bool spectral)
    {
        editor = std::make_unique<TNoteEditor>(MakeDocument(spectral), &host);
        editor->resize(800, 500);
        editor->show();
        editor->Initialize();
        QApplication::processEvents();
        return *editor;
    }
    // Dereferences the editor, so it may be called only after Open.
    TNEProperties& Properties() { return *editor->GetDocument()->Properties; }

    // Declared before the editor, so it is destroyed after it; the editor holds a pointer to it.
    TFakeHost host;
    std::unique_ptr<TNoteEditor> editor;
    int colorUpdates = 0, optionUpdates = 0, activeQueries = 0;
    TempDir files;
};

// ---------------------------------------------------------------------------------------------
// The rows of the grids

TEST(NEColorsEditing, GridRowsEditTheSchemeValuesTheirCaptionsName)
{
    NEColorStructure scheme = GetDefaultNEColorScheme();
    // Value points into the local scheme, so the test compares addresses. Comparing colours would
    // miss a row tied to the wrong member whose default happens to be the same.
    struct Case {
        TNEColorGrid Grid;
        int Row;
        int Id;
        int32_t* Value;
    };
    const Case cases[] = {
        {TNEColorGrid::General, 0, 10295, &scheme.GSSheet.Background},
        {TNEColorGrid::General, 1, 10296, &scheme.GSSheet.Spectrum1},
        {TNEColorGrid::General, 2, 10297, &scheme.GSSheet.Spectrum2},
        {TNEColorGrid::General, 7, 557, &scheme.GSSheet.Bars},
        {TNEColorGrid::MIDI, 1, 10299, &scheme.MIDISheet.Note},
        {TNEColorGrid::MIDI, 2, 10300, &scheme.MIDISheet.MutedNoteBack},
        {TNEColorGrid::MIDI, 6, 10991, &scheme.MIDISheet.PlayPosition},
        {TNEColorGrid::Stave, 2, 10303, &scheme.StaveColors.MutedNote},
        {TNEColorGrid::Stave, 4, 10304, &scheme.StaveColors.Bars},
        {TNEColorGrid::Stave, 5, 10991, &scheme.StaveColors.PlayPosition},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Row);
        EXPECT_EQ(&NEColorGridValue(scheme, c.Grid, c.Row), c.Value);
        EXPECT_EQ(NEColorGridRow(c.Grid, c.Row).Id, c.Id);
    }
    EXPECT_EQ(NEColorGridRows(TNEColorGrid::General), 8);
    EXPECT_EQ(NEColorGridRows(TNEColorGrid::Stave), 6);
    // With 8 General rows the last valid index is 7, so 8 is the first one past the end; likewise
    // 6 for Stave. The MIDI case covers a negative row.
    for (auto [grid, row] : {std::pair{TNEColorGrid::General, 8}, {TNEColorGrid::Stave, 6}, {TNEColorGrid::MIDI, -1}})
        try {
            NEColorGridValue(scheme, grid, row);
            ADD_FAILURE() << "row " << row << " was taken";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Bad color index.");
        }
    // Six rows and two columns per track make two blocks of tracks. The cells checked fit 1 + row
    // + 6 * (column / 2): cell (5, 1) gives 1 + 5 + 0 = 6 and cell (5, 3) gives 1 + 5 + 6 = 12.
    EXPECT_EQ(NETrackOfCell(0, 0), 1);
    EXPECT_EQ(NETrackOfCell(5, 1), 6);
    EXPECT_EQ(NETrackOfCell(0, 2), 7);
    EXPECT_EQ(NETrackOfCell(5, 3), 12);
}

TEST(NEColorsEditing, TrackColoursPassBetweenTheSchemeAndADocument)
{
    NEColorStructure scheme = GetDefaultNEColorScheme();
    // Gives the twelve slots distinct values, 0x100 for slot 0 up to 0xC00 for slot 11, so a shift
    // by one slot shows up at once.
    for (int i = 0; i < 12; ++i)
        scheme.TrackColors[size_t(i)] = 0x100 * (i + 1);
    TNEProperties properties;
    // Fifteen tracks, 0 to 14, are more than the twelve scheme colours, so the colours have to
    // wrap round.
    properties.SetTrackCount(15);
    properties.SetTrackColor(0, 0xABCDEF);
    ApplySchemeTrackColors(scheme, properties);
    EXPECT_EQ(properties.GetTrackColor(0), 0xABCDEFu); // track 0 is left alone
    EXPECT_EQ(properties.GetTrackColor(1), 0x100u);
    EXPECT_EQ(properties.GetTrackColor(12), 0xC00u);
    EXPECT_EQ(properties.GetTrackColor(13), 0x100u); // ((13 - 1) mod 12) + 1

    // Only tracks below the document's count are taken.
    TNEProperties three;
    // A count of 3 leaves tracks 1 and 2 to take. Track n goes to slot n - 1, so slots 0 and 1
    // change and slot 2 keeps its 0x300.
    three.SetTrackCount(3);
    three.SetTrackColor(1, 0x111111);
    three.SetTrackColor(2, 0x222222);
    TakeSchemeTrackColors(scheme, three);
    EXPECT_EQ(scheme.TrackColors[0], 0x111111);
    EXPECT_EQ(scheme.TrackColors[1], 0x222222);
    EXPECT_EQ(scheme.TrackColors[2], 0x300);
}

TEST(NEOptionsRules, ClefButtonsAndStavePosition)
{
    EXPECT_EQ(NEClefChoice(true, true), TNEClefChoice::Both);
    EXPECT_EQ(NEClefChoice(true, false), TNEClefChoice::Treble);
    EXPECT_EQ(NEClefChoice(false, true), TNEClefChoice::Bass);
    // Both buttons off still yields a clef, so a stave is never left without one.
    EXPECT_EQ(NEClefChoice(false, false), TNEClefChoice::Treble);
    EXPECT_TRUE(NETrebleShown(TNEClefChoice::Treble) && !NEBassShown(TNEClefChoice::Treble));
    EXPECT_TRUE(!NETrebleShown(TNEClefChoice::Bass) && NEBassShown(TNEClefChoice::Bass));
    EXPECT_TRUE(NETrebleShown(TNEClefChoice::Both) && NEBassShown(TNEClefChoice::Both));
    // The first flag stands for the Up button and gives 1, the second for Floating and gives 2;
    // neither gives 0.
    EXPECT_EQ(NEStavePosition(false, false), 0);
    EXPECT_EQ(NEStavePosition(true, false), 1);
    EXPECT_EQ(NEStavePosition(false, true), 2);
}

// ---------------------------------------------------------------------------------------------
// The colour dialog

TEST_F(NEDialogsTest, CancelPutsBackTheSchemeAndTheDocumentsTrackColoursExactly)
{
    TNoteEditor& window = Open(true);
    // Takes the complete serialized records before the dialog opens. Comparing the bytes
    // afterwards covers fields this test never names.
    const TByteVector scheme = WriteRecord(*GetNEColorScheme());
    const TByteVector tracks = WriteRecord(Properties());
    TNEColors form;
    const int result = Modal(
        &form,
        [&] {
            EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheetGS);
            EXPECT_EQ(form.windowTitle(), "Sarvel Editor Colors");
            // A colour in the General sheet: the Background row, "Red".
            form.ColorGridGS->setCurrentCell(0, 1);
            // Colours are stored with red in the lowest byte, so red is 0x0000FF here and blue,
            // chosen below for the stave, is 0xFF0000.
            Choose(form.ColorComboGS, 10);
            EXPECT_EQ(GetNEColorScheme()->GSSheet.Background, 0x0000FF);
            // The contrast bar at its top.
            form.ContrastBar->setValue(21);
            EXPECT_EQ(GetNEColorScheme()->GSSheet.Contrast, 21);
            // A stave colour and a track colour (track 8 by its caption).
            form.ColorGridStave->setCurrentCell(1, 1);
            Choose(form.ColorComboStave, 13);
            EXPECT_EQ(GetNEColorScheme()->StaveColors.Note, 0xFF0000);
            // Cell (1, 2) is track 1 + 1 + 6 = 8, which lies in slot 7 because the slots start at
            // track 1.
            form.ColorGridTrk->setCurrentCell(1, 2);
            Choose(form.ColorComboTrk, 11);
            EXPECT_EQ(GetNEColorScheme()->TrackColors[7], 0x00FF00);
            form.ColorGridTrk->setCurrentCell(1, 0);
            Choose(form.ColorComboTrk, 12);
            EXPECT_EQ(GetNEColorScheme()->TrackColors[1], 0x00FFFF);
            // Copies the scheme's track colours into the open document. Track 2 loses its own
            // 0x123456 to the yellow just chosen, which gives Cancel something to undo in the
            // document as well as in the scheme.
            form.ButtonApplyToCurrent->click();
            EXPECT_EQ(Properties().GetTrackColor(2), 0x00FFFFu);
            EXPECT_FALSE(window.GetDocument()->Saved);
            QTest::keyClick(&form, Qt::Key_Escape);
        },
        [&] { return form.Execute(true, &window); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(WriteRecord(*GetNEColorScheme()), scheme);
    EXPECT_EQ(WriteRecord(Properties()), tracks);
    // Track 2 was solo from the start, so this flag must still be true once the document's
    // properties have been put back.
    EXPECT_TRUE(Properties().AnySolo);
    // Every change and the Cancel repainted the editors at once.
    EXPECT_GE(colorUpdates, 5);
    // Checks the window's own sheet, since a restored scheme alone would not prove that the editor
    // was repainted with it.
    EXPECT_EQ(window.GetSheet().Contrast, GetDefaultNEColorScheme().GSSheet.Contrast);
}

TEST_F(NEDialogsTest, TheTrackRowsShowTheColoursTheDialogAppliesAndPutsBack)
{
    TNoteEditor& window = Open(false);
    // Reads the colour from a property of the row's swatch, so the test sees what the track panel
    // shows and not what the document holds.
    const auto swatch = [&window](int track) {
        return window.GetTrackPanel().Row(track)->PanelColor->property("trackColor").toUInt();
    };
    const uint32_t one = Properties().GetTrackColor(1), two = Properties().GetTrackColor(2);
    // Asserts that the rows match the document before the dialog opens; without that the later
    // comparisons would prove nothing.
    ASSERT_EQ(swatch(1), one);
    ASSERT_EQ(swatch(2), 0x123456u);
    TNEColors form;
    Modal(
        &form,
        [&] {
            form.ColorGridTrk->setCurrentCell(0, 0);
            Choose(form.ColorComboTrk, 12);
            form.ButtonApplyToCurrent->click();
            EXPECT_EQ(swatch(1), 0x00FFFFu);
            // Applying covers all of the document's tracks, not just the one edited: track 2 gives
            // up its own colour for slot 1 of the scheme.
            EXPECT_EQ(swatch(2), uint32_t(GetNEColorScheme()->TrackColors[1]));
            QTest::keyClick(&form, Qt::Key_Escape);
        },
        [&] { return form.Execute(false, &window); });
    EXPECT_EQ(swatch(1), one);
    EXPECT_EQ(swatch(2), two);
}

TEST_F(NEDialogsTest, OKKeepsEveryChangeAndTheMIDIPageOpensForAnEditorWithoutSpectrum)
{
    TNoteEditor& window = Open(false);
    TNEColors form;
    const int result = Modal(
        &form,
        [&] {
            EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheetMIDI);
            // The combo of the current row shows its colour.
            form.ColorGridMIDI->setCurrentCell(1, 0);
            EXPECT_EQ(form.ColorComboMIDI->GetSelectedColor(), QColor(0, 0, 0));
            Choose(form.ColorComboMIDI, 9); // Silver
            form.OKBtn->click();
        },
        [&] { return form.Execute(false, &window); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(GetNEColorScheme()->MIDISheet.Note, 0xC0C0C0);
    // The sheet of the open editor must hold the new colour too, so OK leaves scheme and window in
    // agreement.
    EXPECT_EQ(window.GetSheet().Note, 0xC0C0C0);
}

TEST_F(NEDialogsTest, DefaultGivesTheBuiltInSchemeAndTakeFromWindowFillsTheTrackGrid)
{
    TNoteEditor& window = Open(true);
    // Moves one value in each of three parts of the scheme away from its default, so a reset that
    // skipped a part would fail the comparison below.
    GetNEColorScheme()->GSSheet.Contrast = 7;
    GetNEColorScheme()->StaveColors.Bars = 0x010203;
    GetNEColorScheme()->TrackColors[5] = 0x040506;
    TNEColors form;
    Modal(
        &form,
        [&] {
            // Puts a name in the preset box so that the test can see Default clear it: the
            // built-in scheme is no longer that preset.
            form.Presets->PresetsCBox->setEditText("Mine");
            form.DefaultBtn->click();
            EXPECT_EQ(*GetNEColorScheme(), GetDefaultNEColorScheme());
            EXPECT_EQ(form.ContrastBar->value(), 18);
            EXPECT_EQ(form.Presets->PresetsCBox->currentText(), "");
            // Track 2's own colour comes into the scheme; the others keep the scheme's.
            const int before = colorUpdates;
            form.ButtonUseCurrentHereClick();
            EXPECT_EQ(GetNEColorScheme()->TrackColors[1], 0x123456);
            EXPECT_EQ(colorUpdates, before); // the other editors are not repainted
            // The grid keeps a cell's colour in its item data under UserRole + 1. Cell (1, 1)
            // belongs to track 1 + 1 + 0 = 2, the one with a colour of its own.
            EXPECT_EQ(form.ColorGridTrk->item(1, 1)->data(Qt::UserRole + 1).toInt(), 0x123456);
            form.OKBtn->click();
        },
        [&] { return form.Execute(true, &window); });
    EXPECT_EQ(GetNEColorScheme()->TrackColors[1], 0x123456);
}

TEST_F(NEDialogsTest, ALoadedPresetRefreshesTheControlsAndTheEditors)
{
    TNoteEditor& window = Open(true);
    NEColorStructure preset = GetDefaultNEColorScheme();
    preset.GSSheet.Contrast = 9;
    preset.GSSheet.Bars = 0x00AA00;
    TNEColors form;
    Modal(
        &form,
        [&] {
            // Selects the Bars row before the preset is loaded, so the combo has to follow the
            // loaded colour without the row being changed again.
            form.ColorGridGS->setCurrentCell(7, 1);
            const int before = colorUpdates;
            // Saves the preset where the preset frame looks for it; the list must then be
            // refreshed before the name can be selected.
            preset.SaveToXMLFile(form.Presets->PresetPath("Green"));
            form.Presets->RefreshList(false);
            form.Presets->PresetsCBox->setEditText("Green");
            form.Presets->PresetsCBoxSelect();
            EXPECT_EQ(*GetNEColorScheme(), preset);
            EXPECT_EQ(form.ContrastBar->value(), 9);
            EXPECT_EQ(form.ColorComboGS->GetSelectedColor(), QColor(0, 0xAA, 0));
            EXPECT_GT(colorUpdates, before);
            form.CancelBtn->click();
        },
        [&] { return form.Execute(true, &window); });
    // Loading a preset counts as a change like the others, so Cancel returns to the scheme from
    // before the dialog opened.
    EXPECT_EQ(*GetNEColorScheme(), GetDefaultNEColorScheme());
}

TEST_F(NEDialogsTest, EditColorsOpensTheGeneralPageOnlyOverTheSpectrumAndNothingWithoutAnEditor)
{
    // No timer is queued to close a dialog, so this call would hang if it opened one.
    EditNoteEditorColors(nullptr); // no dialog, no modal loop
    TNoteEditor& window = Open(true);
    bool general = false;
    // Here the dialog is the shared form that EditNoteEditorColors opens itself. The page is noted
    // in a flag while the dialog is up and checked once the loop has ended.
    QTimer::singleShot(0, [&] {
        general = NEColorsForm().PageControl1->currentWidget() == NEColorsForm().TabSheetGS;
        NEColorsForm().CancelBtn->click();
    });
    EditNoteEditorColors(&window);
    EXPECT_TRUE(general);
}

// ---------------------------------------------------------------------------------------------
// The options dialog

TEST_F(NEDialogsTest, OpeningAppliesNothingAndCancelRestoresTheOptionsExactly)
{
    TNoteEditor& window = Open(true);
    GetGenData()->NoteEditor.View.StavePosition = 2;
    GetGenData()->NoteEditor.SlowPlaybackPercent = 77;
    GetGenData()->NoteEditor.FocusOnUndoRedo = false;
    // Brings the window in line with the changed options and stores its state back before the
    // snapshot. The dialog starts from the window's view state, so a mismatch here would look like
    // a change made by the dialog.
    window.ApplyViewOptions(true);
    window.StoreViewOptions();
    const TByteVector before = WriteRecord(*GetGenData());
    TNEOptions& form = NEOptionsForm();
    const int result = Modal(
        &form,
        [&] {
            EXPECT_EQ(form.Pages->currentWidget(), form.StaveTab);
            // Opening must not ask for the active editor, and the next check shows that it writes
            // nothing into the options either.
            EXPECT_EQ(activeQueries, 0);
            EXPECT_EQ(WriteRecord(*GetGenData()), before);
            EXPECT_TRUE(form.PositionFloatingRBtn->isChecked());
            // This box depends on focusing on undo, which was switched off above; it becomes
            // available once that option is clicked further down.
            EXPECT_FALSE(form.FocusBeforeUndoCBox->isEnabled());
            // The spectrum goes at once...
            Click(form.ShowGSCBox);
            EXPECT_FALSE(window.IsSpectrumShown());
            Click(form.ThickNoteBorderCBox);
            EXPECT_TRUE(GetGenData()->NoteEditor.ThickNoteBorder);
            // Leaves a changed speed in the dialog as well, so Cancel has to bring back the 77 set
            // before the snapshot.
            form.SlowSpeedSpin->SetValue(200);
            form.Pages->setCurrentWidget(form.FocusingTab);
            Click(form.FocusOnUndoCBox);
            EXPECT_TRUE(form.FocusBeforeUndoCBox->isEnabled());
            form.CancelBtn->click();
        },
        [&] { return ExecuteNEOptionsDialog(&window, 3); });
    EXPECT_EQ(result, 2);
    // ... and comes back with everything else.
    EXPECT_EQ(WriteRecord(*GetGenData()), before);
    EXPECT_TRUE(window.IsSpectrumShown());
    EXPECT_GE(optionUpdates, 1);
}

TEST_F(NEDialogsTest, TheStavePositionWaitsForOKAndBothClefsOffShowTreble)
{
    // The dialog starts from the window's own view state, so the window opens with both clefs off.
    TNoteEditorViewFlags& view = GetGenData()->NoteEditor.View;
    view.TrebleStaff = false;
    view.BassStaff = false;
    TNoteEditor& window = Open(false);
    TNEOptions& form = NEOptionsForm();
    const int result = Modal(
        &form,
        [&] {
            // With both clefs off NEClefChoice falls back to Treble, so the dialog opens with that
            // button checked.
            EXPECT_TRUE(form.ClefTrebleRBtn->isChecked());
            Click(form.PositionUpRBtn);
            // Still 0 although Up is already checked; the value turns to 1 only after OK.
            EXPECT_EQ(view.StavePosition, 0);
            // A typed 3 is held at the minimum.
            form.SlowSpeedSpin->SetText("3");
            form.OKBtn->click();
        },
        [&] { return ExecuteNEOptionsDialog(&window, 0); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(view.StavePosition, 1);
    // The fallback is written back on OK: the treble clef was off in the options and is now on.
    EXPECT_TRUE(view.TrebleStaff);
    EXPECT_FALSE(view.BassStaff);
    EXPECT_EQ(GetGenData()->NoteEditor.SlowPlaybackPercent, 5);
}

TEST_F(NEDialogsTest, OKReachesEveryOpenEditorAndClosingAnyOfThemKeepsTheChange)
{
    TNoteEditor& active = Open(false);
    // A second editor beside the fixture's own, so the test can tell a change that reaches all
    // windows from one that reaches just the active one.
    TNoteEditor other(MakeDocument(false), &host);
    other.resize(800, 500);
    other.show();
    other.Initialize();
    QApplication::processEvents();
    // Replaces the hook's empty default, so that the dialog can visit both editors; the result is
    // the number visited.
    GetNEWindowHooks().ForEachNoteEditor = [&](const std::function<void(TNoteEditor&)>& apply) {
        apply(active);
        apply(other);
        return 2;
    };
    TNEOptions& form = NEOptionsForm();
    const int result = Modal(
        &form,
        [&] {
            Click(form.ShowBarsOnTimeline);
            Click(form.ShowBarGridCBox);
            Click(form.PositionUpRBtn);
            form.OKBtn->click();
        },
        [&] { return ExecuteNEOptionsDialog(&active, 0); });
    ASSERT_EQ(result, 1);
    for (TNoteEditor* window : {&active, &other}) {
        // Reads the state each window keeps for itself, which the global options alone would not
        // reveal.
        const TNEActionContext c = window->GetActionContext();
        EXPECT_TRUE(c.BarsOnTimeRuler) << (window == &active ? "active" : "other");
        EXPECT_FALSE(c.BarGrid) << (window == &active ? "active" : "other");
    }
    // Whichever editor closes last stores what was confirmed.
    for (TNoteEditor* window : {&active, &other}) {
        // Closing makes a window write its own view state into the global options. A window still
        // holding the old values would overwrite the confirmed ones, so the options are checked
        // after each of the two.
        window->BeforeCloseQuery();
        const TNoteEditorOptions& o = GetGenData()->NoteEditor;
        EXPECT_TRUE(o.ShowBarsOnTimeRuler);
        EXPECT_FALSE(o.ShowBarGrid);
        EXPECT_EQ(o.View.StavePosition, 1);
    }
}

TEST_F(NEDialogsTest, HideEmptyTracksReachesTheTrackEditorAtOnce)
{
    // Track 2 has neither a name nor notes.
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->AddNote(2200, 22050, 41, -624, 0, 1, 1);
    notes->AddNote(2200, 22050, 43, -624, 0, 3, 1);
    editor = std::make_unique<TNoteEditor>(CreateNEData({}, notes, {}, "Take"), &host);
    editor->resize(800, 500);
    editor->show();
    editor->Initialize();
    QApplication::processEvents();
    TNETrackPanel& rows = editor->GetTrackPanel();
    // The row must exist and be visible at first, or finding it hidden later would prove nothing.
    ASSERT_NE(rows.Row(2), nullptr);
    ASSERT_FALSE(rows.Row(2)->isHidden());
    QAction* menu = editor->GetActionBinder().Action("doHideEmptyTracks");
    TNEOptions& form = NEOptionsForm();
    Modal(
        &form,
        [&] {
            Click(form.HideEmptyTracksCBox);
            QApplication::processEvents();
            // Checked while the dialog is still open, which shows that this option does not wait
            // for OK. The menu action must follow at the same time.
            EXPECT_TRUE(rows.Row(2)->isHidden());
            EXPECT_TRUE(menu->isChecked());
            form.OKBtn->click();
        },
        [&] { return ExecuteNEOptionsDialog(editor.get(), 0); });
    EXPECT_TRUE(rows.Row(2)->isHidden());
    EXPECT_FALSE(rows.Row(3)->isHidden());
    // The menu's toggle and the option agree in both directions.
    menu->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(rows.Row(2)->isHidden());
    EXPECT_FALSE(menu->isChecked());
}

TEST_F(NEDialogsTest, DefaultResetsTheWholeBlockAndLargeIconsReachEveryEditorOnRelease)
{
    TNoteEditor& window = Open(false);
    // A reference to the live options, so the checks below see what the dialog writes while it is
    // open.
    TNoteEditorOptions& o = GetGenData()->NoteEditor;
    o.SlowPlaybackPercent = 300;
    o.View.BassStaff = false;
    o.View.StavePosition = 1;
    o.FocusOnUndoRedo = false;
    o.FocusBeforeOperation = false;
    o.NewCompositionLength = 90; // not shown by the dialog, reset all the same
    TNEOptions& form = NEOptionsForm();
    Modal(
        &form,
        [&] {
            form.DefaultBtn->click();
            // Fills a fresh block with the built-in values, so the expected composition length
            // need not be repeated here.
            TNoteEditorOptions defaults;
            InitNoteEditorOptions(defaults);
            EXPECT_EQ(o.SlowPlaybackPercent, 50);
            EXPECT_TRUE(o.View.TrebleStaff && o.View.BassStaff);
            EXPECT_EQ(o.View.StavePosition, 0);
            EXPECT_TRUE(o.FocusOnUndoRedo && o.FocusBeforeOperation);
            EXPECT_EQ(o.NewCompositionLength, defaults.NewCompositionLength);
            EXPECT_TRUE(form.ClefBothBtn->isChecked());
            EXPECT_EQ(form.SlowSpeedSpin->GetValue(), 50);

            // Default may already have raised the counter, so the icon click is measured from here
            // and must add exactly one update.
            const int before = optionUpdates;
            Click(form.LargeIconsCBox);
            EXPECT_TRUE(o.LargeIcons);
            QApplication::processEvents();
            EXPECT_EQ(optionUpdates, before + 1);
            EXPECT_EQ(window.findChild<QToolBar*>()->iconSize(), QSize(24, 24));
            form.OKBtn->click();
        },
        [&] { return ExecuteNEOptionsDialog(&window, 0); });
    EXPECT_TRUE(o.LargeIcons);
}

TEST_F(NEDialogsTest, WithoutAnEditorTheDialogStillShowsAndCancelStillRestores)
{
    const TByteVector before = WriteRecord(*GetGenData());
    TNEOptions& form = NEOptionsForm();
    const int result = Modal(
        &form,
        [&] {
            // Without an editor the dialog opens on the General page, and the options can still be
            // edited as global data.
            EXPECT_EQ(form.Pages->currentWidget(), form.GeneralTab);
            Click(form.HideEmptyTracksCBox);
            EXPECT_TRUE(GetGenData()->NoteEditor.HideEmptyTracks);
            QTest::keyClick(&form, Qt::Key_Escape);
        },
        [&] { return ExecuteNEOptionsDialog(nullptr, 0); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(WriteRecord(*GetGenData()), before);
    // Changing the option and cancelling together ask for exactly one update of the editors.
    EXPECT_EQ(optionUpdates, 1);
}

TEST_F(NEDialogsTest, TheOptionsOpenWhereTheyOpenedFirst)
{
    TNoteEditor& window = Open(false);
    TNEOptions& form = NEOptionsForm();
    std::vector<QPoint> places;
    // The same form is opened three times over. A position that crept a little with each opening
    // would show as a difference between the recorded places.
    for (int opening = 0; opening < 3; ++opening)
        Modal(
            &form,
            [&] {
                places.push_back(form.geometry().topLeft());
                form.CancelBtn->click();
            },
            [&] { return ExecuteNEOptionsDialog(&window, 0); });
    // Guards the indexing below: a script that did not run would leave the list short.
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[1], places[0]);
    EXPECT_EQ(places[2], places[0]);
}

TEST_F(NEDialogsTest, CaptionTablesFindEveryControl)
{
    TNEColors colors;
    TNEOptions options;
    // An empty result means that each entry of the caption table found its control in the dialog;
    // a renamed control would be reported here.
    EXPECT_TRUE(MissingCaptionTargets(&colors, NEColorsCaptions).empty());
    EXPECT_TRUE(MissingCaptionTargets(&options, NEOptionsCaptions).empty());
    EXPECT_EQ(options.windowTitle(), "Sarvel Editor Options");
    EXPECT_EQ(options.ShowBarsOnTimeline->text(), "Show Bars on Time Ruler");
    EXPECT_EQ(colors.PageControl1->tabText(3), "Default Track Coloring");
    // The trailing space belongs to the caption and is compared with it.
    EXPECT_EQ(colors.ContrastGBox->title(), "Contrast ");
}

} // namespace
