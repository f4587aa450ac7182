/*
 * Builds the four-page option dialog and exchanges its controls with the program's note editor
 * options, which it edits directly and without a copy of its own. Execute loads the controls and
 * runs the dialog; OK stores them all back. Many of the view controls do not wait for OK: a click
 * stores the options and applies them to the active editor. The large-icon option takes its own
 * path, since it concerns all editors. Because the live options change while the dialog is open,
 * undoing them on Cancel is left to the caller.
 */
#include "editor/window/ui/NEOptions.h"

#include "editor/window/NEOptionsRules.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEDialogEntries.h"
#include "foundation/GenData.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

using K = TCaptionKind;
// A control can have two rows, one for its caption and one for its hint. The names repeat those
// given in the constructor, so a control renamed there has to be renamed here too. PercentLabel
// has no row, as its text is set where it is made.
constexpr TCaption Table[] = {
    {"SelectionGB", K::Caption, 93, "Selection"},
    {"PlaybackTab", K::Caption, 106, "Playback"},
    {"ShowMeterCBox", K::Caption, 288, "Meter"},
    {"GeneralTab", K::Caption, 320, "General"},
    {"LargeIconsCBox", K::Caption, 329, "Large Icons"},
    {"ShowBarGridCBox", K::Hint, 555, "Show bar grid on main editing area"},
    {"LoopPlaybackCBox", K::Hint, 582, "Playback restarts after reaching the end"},
    {"HideEmptyTracksCBox", K::Caption, 590, "Hide Empty Tracks"},
    {"ShowGSCBox", K::Caption, 604, "Show Spectral Background"},
    {"ShowGSCBox", K::Hint, 605, "Show Spectral Image for the note Background"},
    {"", K::Caption, 742, "Sarvel Editor Options"},
    {"LargeIconsCBox", K::Hint, 744, "Use large icons for Editor Toolbars"},
    {"ShowBarGridCBox", K::Caption, 745, "Show Bar Grid"},
    {"ShowBarsOnTimeline", K::Hint, 746, "Show bars on Time Ruler instead of time"},
    {"ShowBarsOnTimeline", K::Caption, 747, "Show Bars on Time Ruler"},
    {"ThickNoteBorderCBox", K::Hint, 748, "Make Note Borders thicker"},
    {"ThickNoteBorderCBox", K::Caption, 749, "Thick Note Border"},
    {"HideEmptyTracksCBox", K::Hint, 750, "Hide empty tracks in Track Editor"},
    {"ShowAdditionalNoteInfoCBox", K::Hint, 751, "Show Note Captions near Notes"},
    {"ShowAdditionalNoteInfoCBox", K::Caption, 752, "Show Note Captions"},
    {"AddToSelectionRButton", K::Hint, 754, "New selected notes are appended to selection"},
    {"AddToSelectionRButton", K::Caption, 755, "Add new notes to Selection"},
    {"ReplaceSelectionRButton", K::Hint, 756, "New selected notes replace selection"},
    {"ReplaceSelectionRButton", K::Caption, 757, "Replace Selection"},
    {"Label2", K::Caption, 758, "Slow Playback Speed"},
    {"SlowSpeedSpin", K::Hint, 758, "Slow Playback Speed"},
    {"LoopPlaybackCBox", K::Caption, 759, "Loop Playback"},
    {"FocusingTab", K::Caption, 760, "Focusing"},
    {"FocusUndoRedoGB", K::Caption, 761, "Undo and Redo operations"},
    {"FocusOnUndoCBox", K::Hint, 762, "Undo and Redo operations change current focus"},
    {"FocusOnUndoCBox", K::Caption, 763, "Focus on Undo and Redo"},
    {"FocusBeforeUndoCBox", K::Hint, 764, "Focus is changed first, without operation execution."},
    {"FocusBeforeUndoCBox", K::Caption, 765, "Focus before executing operation"},
    {"SelectionStartRButton", K::Hint, 767, "Focus on start of selection"},
    {"SelectionStartRButton", K::Caption, 768, "Selection Start"},
    {"SelectionCenterRButton", K::Hint, 769, "Focus on center of selection"},
    {"SelectionCenterRButton", K::Caption, 770, "Selection Center"},
    {"FocusOnCutCBox", K::Hint, 772, "Focus on Cut operation"},
    {"FocusOnCutCBox", K::Caption, 773, "Focus on Cut"},
    {"FocusOnFilterCBox", K::Hint, 774, "Focus on Filter or Track selection"},
    {"FocusOnFilterCBox", K::Caption, 775, "Focus on Mass Selection"},
    {"StaveTab", K::Caption, 776, "Staff"},
    {"PositionFloatingRBtn", K::Caption, 778, "Floating"},
    {"PositionUpRBtn", K::Caption, 779, "Up"},
    {"PositionDownRBtn", K::Caption, 780, "Down"},
    {"ClefTrebleRBtn", K::Caption, 782, "Treble"},
    {"ClefBassRBtn", K::Caption, 783, "Bass"},
    {"ClefBothBtn", K::Caption, 784, "Both"},
    {"ShowBraceCBox", K::Caption, 786, "Accolade"},
    {"ShowClefGB", K::Caption, 787, "Clef"},
    {"ShowClefCBox", K::Caption, 787, "Clef"},
    {"ShowChannel10CBox", K::Caption, 788, "Notes on Channel 10 (drums)"},
    {"ShowKeyCBox", K::Caption, 935, "Tonality"},
    {"ViewGB", K::Caption, 996, "Visual Appearance"},
    {"FocusWhatGB", K::Caption, 997, "Focus on what part of Selection"},
    {"MiscGB", K::Caption, 998, "Miscellaneous"},
    {"StaveViewGB", K::Caption, 999, "Position"},
    {"ShowHeaderGB", K::Caption, 1000, "Show"},
};

// The controls of a group, one below the other.
QVBoxLayout* Column(QWidget* parent, std::initializer_list<QWidget*> controls)
{
    // Giving the parent here installs the layout on it. A widget takes only one such layout, so
    // this is called once per group; the result is returned so that the caller can add to it, as
    // the selection group does with a stretch.
    auto* column = new QVBoxLayout(parent);
    for (QWidget* control : controls)
        column->addWidget(control);
    return column;
}

} // namespace

const std::span<const TCaption> NEOptionsCaptions(Table);

void TranslateNEOptions(TNEOptions* form)
{
    ApplyCaptions(form, NEOptionsCaptions);
}

// Builds the pages in the order General, Playback, Focusing, Staff, which gives the tab numbers 0
// to 3 that Execute takes. Moving a page changes what callers open.
TNEOptions::TNEOptions(QWidget* parent) : TBasicOptions(parent)
{
    HelpContext = NEOptionsHelpContext;
    resize(520, 400);
    auto* outer = new QVBoxLayout(ClientArea);
    Pages = NewNamed<QTabWidget>(ClientArea, "Pages");
    outer->addWidget(Pages);

    // General
    GeneralTab = NewPage(Pages, "GeneralTab");
    ViewGB = NewGroup(GeneralTab, "ViewGB");
    LargeIconsCBox = NewCheck(ViewGB, "LargeIconsCBox");
    ShowBarGridCBox = NewCheck(ViewGB, "ShowBarGridCBox");
    ShowBarsOnTimeline = NewCheck(ViewGB, "ShowBarsOnTimeline");
    ThickNoteBorderCBox = NewCheck(ViewGB, "ThickNoteBorderCBox");
    ShowGSCBox = NewCheck(ViewGB, "ShowGSCBox");
    HideEmptyTracksCBox = NewCheck(ViewGB, "HideEmptyTracksCBox");
    ShowAdditionalNoteInfoCBox = NewCheck(ViewGB, "ShowAdditionalNoteInfoCBox");
    Column(ViewGB,
           {LargeIconsCBox, ShowBarGridCBox, ShowBarsOnTimeline, ThickNoteBorderCBox, ShowGSCBox, HideEmptyTracksCBox,
            ShowAdditionalNoteInfoCBox});
    SelectionGB = NewGroup(GeneralTab, "SelectionGB");
    AddToSelectionRButton = NewRadio(SelectionGB, "AddToSelectionRButton");
    ReplaceSelectionRButton = NewRadio(SelectionGB, "ReplaceSelectionRButton");
    Column(SelectionGB, {AddToSelectionRButton, ReplaceSelectionRButton})->addStretch();
    auto* general = new QHBoxLayout(GeneralTab);
    general->addWidget(ViewGB, 1);
    general->addWidget(SelectionGB, 1, Qt::AlignTop);

    // Playback
    PlaybackTab = NewPage(Pages, "PlaybackTab");
    Label2 = NewLabel(PlaybackTab, "Label2");
    // The speed is a percentage from 5 to 400.
    SlowSpeedSpin = NewSpin(PlaybackTab, "SlowSpeedSpin", 5, 400);
    LoopPlaybackCBox = NewCheck(PlaybackTab, "LoopPlaybackCBox");
    auto* playback = new QGridLayout(PlaybackTab);
    playback->addWidget(Label2, 0, 0);
    playback->addWidget(SlowSpeedSpin, 0, 1);
    playback->addWidget(NewLabel(PlaybackTab, "PercentLabel", QStringLiteral("%")), 0, 2);
    playback->addWidget(LoopPlaybackCBox, 1, 0, 1, 3);
    // Column 3 and row 2 hold nothing and take the spare room, which keeps the controls together
    // at the top left.
    playback->setColumnStretch(3, 1);
    playback->setRowStretch(2, 1);

    // Focusing
    FocusingTab = NewPage(Pages, "FocusingTab");
    FocusUndoRedoGB = NewGroup(FocusingTab, "FocusUndoRedoGB");
    FocusOnUndoCBox = NewCheck(FocusUndoRedoGB, "FocusOnUndoCBox");
    FocusBeforeUndoCBox = NewCheck(FocusUndoRedoGB, "FocusBeforeUndoCBox");
    Column(FocusUndoRedoGB, {FocusOnUndoCBox, FocusBeforeUndoCBox});
    FocusWhatGB = NewGroup(FocusingTab, "FocusWhatGB");
    SelectionStartRButton = NewRadio(FocusWhatGB, "SelectionStartRButton");
    SelectionCenterRButton = NewRadio(FocusWhatGB, "SelectionCenterRButton");
    Column(FocusWhatGB, {SelectionStartRButton, SelectionCenterRButton});
    MiscGB = NewGroup(FocusingTab, "MiscGB");
    FocusOnCutCBox = NewCheck(MiscGB, "FocusOnCutCBox");
    FocusOnFilterCBox = NewCheck(MiscGB, "FocusOnFilterCBox");
    Column(MiscGB, {FocusOnCutCBox, FocusOnFilterCBox});
    auto* focusing = new QGridLayout(FocusingTab);
    focusing->addWidget(FocusUndoRedoGB, 0, 0, 1, 2);
    focusing->addWidget(FocusWhatGB, 1, 0);
    focusing->addWidget(MiscGB, 1, 1);
    focusing->setRowStretch(2, 1);

    // Staff
    StaveTab = NewPage(Pages, "StaveTab");
    // Radio buttons exclude each other within one parent. Clef and position therefore need
    // separate groups, or choosing a clef would clear the position.
    ShowClefGB = NewGroup(StaveTab, "ShowClefGB");
    ClefTrebleRBtn = NewRadio(ShowClefGB, "ClefTrebleRBtn");
    ClefBassRBtn = NewRadio(ShowClefGB, "ClefBassRBtn");
    ClefBothBtn = NewRadio(ShowClefGB, "ClefBothBtn");
    Column(ShowClefGB, {ClefTrebleRBtn, ClefBassRBtn, ClefBothBtn});
    StaveViewGB = NewGroup(StaveTab, "StaveViewGB");
    // The position buttons are not among the controls applied at once below. A new position
    // reaches the options when OK or one of those controls stores them, but a click there does not
    // apply it to the editor.
    PositionUpRBtn = NewRadio(StaveViewGB, "PositionUpRBtn");
    PositionDownRBtn = NewRadio(StaveViewGB, "PositionDownRBtn");
    PositionFloatingRBtn = NewRadio(StaveViewGB, "PositionFloatingRBtn");
    Column(StaveViewGB, {PositionUpRBtn, PositionDownRBtn, PositionFloatingRBtn});
    ShowHeaderGB = NewGroup(StaveTab, "ShowHeaderGB");
    ShowBraceCBox = NewCheck(ShowHeaderGB, "ShowBraceCBox");
    ShowClefCBox = NewCheck(ShowHeaderGB, "ShowClefCBox");
    ShowKeyCBox = NewCheck(ShowHeaderGB, "ShowKeyCBox");
    ShowMeterCBox = NewCheck(ShowHeaderGB, "ShowMeterCBox");
    ShowChannel10CBox = NewCheck(ShowHeaderGB, "ShowChannel10CBox");
    Column(ShowHeaderGB, {ShowBraceCBox, ShowClefCBox, ShowKeyCBox, ShowMeterCBox, ShowChannel10CBox});
    auto* stave = new QGridLayout(StaveTab);
    stave->addWidget(ShowClefGB, 0, 0);
    stave->addWidget(StaveViewGB, 1, 0);
    // Spans rows 0 and 1, beside both the clef and the position group.
    stave->addWidget(ShowHeaderGB, 0, 1, 2, 1);
    stave->setRowStretch(2, 1);

    // Options taken at once: stored and applied to the active editor without the stave position.
    for (QAbstractButton* control : std::initializer_list<QAbstractButton*>{
             ShowBarGridCBox, ShowBarsOnTimeline, ThickNoteBorderCBox, ShowGSCBox, HideEmptyTracksCBox,
             ShowAdditionalNoteInfoCBox, ClefTrebleRBtn, ClefBassRBtn, ClefBothBtn, ShowBraceCBox, ShowClefCBox,
             ShowKeyCBox, ShowMeterCBox, ShowChannel10CBox})
        connect(control, &QAbstractButton::clicked, this, &TNEOptions::ApplyAtOnceClick);
    // The connections use clicked and not toggled: setChecked emits no clicked, so loading the
    // controls from the options does not store or apply anything.
    connect(LargeIconsCBox, &QAbstractButton::clicked, this, &TNEOptions::LargeIconsCBoxClick);
    // The filter sees the mouse release on this box, which is when the new icon size is passed on
    // to the editors.
    LargeIconsCBox->installEventFilter(this);
    connect(FocusOnUndoCBox, &QAbstractButton::clicked, this, &TNEOptions::FocusOnUndoCBoxClick);
    // Drops all receivers of the OK button's click, so that OKBtnClick alone decides when the
    // dialog closes and can store the options first.
    disconnect(OKBtn, &QPushButton::clicked, nullptr, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, &TNEOptions::OKBtnClick);
    connect(DefaultBtn, &QPushButton::clicked, this, &TNEOptions::DefaultBtnClick);

    TranslateNEOptions(this);
}

// Returns the program's own record and not a copy, so whatever is written through it is at once
// visible to the rest of the program, before OK.
TNoteEditorOptions& TNEOptions::Options() const
{
    return GetGenData()->NoteEditor;
}

// Returns 1 for OK and 2 for any other way of closing the dialog.
int TNEOptions::Execute(int page)
{
    OptionsToControls();
    // A page number outside the tabs, such as -1 or 4, leaves the page that was last shown.
    if (page >= 0 && page < Pages->count())
        Pages->setCurrentIndex(page);
    return exec() == QDialog::Accepted ? 1 : 2;
}

void TNEOptions::OptionsToControls()
{
    // While this is false ControlsToOptions does nothing, so a half-filled dialog cannot overwrite
    // the options. The same holds before the first load.
    Loaded = false;
    const TNoteEditorOptions& o = Options();
    LargeIconsCBox->setChecked(o.LargeIcons);
    ShowBarGridCBox->setChecked(o.ShowBarGrid);
    ShowBarsOnTimeline->setChecked(o.ShowBarsOnTimeRuler);
    ThickNoteBorderCBox->setChecked(o.ThickNoteBorder);
    ShowGSCBox->setChecked(o.ShowSpectralBackground);
    HideEmptyTracksCBox->setChecked(o.HideEmptyTracks);
    ShowAdditionalNoteInfoCBox->setChecked(o.ShowNoteCaptions);
    // Both buttons of the pair are set because the checked button of such a group cannot be
    // unchecked by itself. When the option is off, this line may change nothing, and checking the
    // second button is what clears the first.
    AddToSelectionRButton->setChecked(o.AddToSelection);
    ReplaceSelectionRButton->setChecked(!o.AddToSelection);
    SlowSpeedSpin->SetValue(o.SlowPlaybackPercent);
    LoopPlaybackCBox->setChecked(o.LoopPlayback);
    FocusOnUndoCBox->setChecked(o.FocusOnUndoRedo);
    FocusBeforeUndoCBox->setChecked(o.FocusBeforeOperation);
    SelectionStartRButton->setChecked(o.FocusOnSelectionStart);
    SelectionCenterRButton->setChecked(!o.FocusOnSelectionStart);
    FocusOnCutCBox->setChecked(o.FocusOnCut);
    FocusOnFilterCBox->setChecked(o.FocusOnMassSelection);
    // Two flags in the options, treble and bass staff, become one choice of three buttons here;
    // ControlsToOptions splits the choice into the flags again.
    switch (NEClefChoice(o.View.TrebleStaff, o.View.BassStaff)) {
    case TNEClefChoice::Treble:
        ClefTrebleRBtn->setChecked(true);
        break;
    case TNEClefChoice::Bass:
        ClefBassRBtn->setChecked(true);
        break;
    case TNEClefChoice::Both:
        ClefBothBtn->setChecked(true);
        break;
    }
    // Position 2 is floating and 1 is up; any other value, including one out of range, shows as
    // down.
    if (o.View.StavePosition == 2)
        PositionFloatingRBtn->setChecked(true);
    else if (o.View.StavePosition == 1)
        PositionUpRBtn->setChecked(true);
    else
        PositionDownRBtn->setChecked(true);
    ShowBraceCBox->setChecked(o.View.ShowBrace);
    ShowClefCBox->setChecked(o.View.ShowClef);
    ShowKeyCBox->setChecked(o.View.ShowKey);
    ShowMeterCBox->setChecked(o.View.ShowMetre);
    ShowChannel10CBox->setChecked(o.View.ShowDrumNotes);
    // Setting the tick above emits no click, so FocusOnUndoCBoxClick has not run and the dependent
    // box is enabled or disabled here.
    FocusBeforeUndoCBox->setEnabled(FocusOnUndoCBox->isChecked());
    Loaded = true;
}

// Stores the whole dialog, not one page or the control that was clicked. A field added to
// OptionsToControls needs its counterpart here, or the user's change to it would be lost.
void TNEOptions::ControlsToOptions()
{
    // Without a finished load the controls do not mirror the options, and storing them would
    // replace real settings with whatever the widgets happen to hold.
    if (!Loaded)
        return;
    TNoteEditorOptions& o = Options();
    o.LargeIcons = LargeIconsCBox->isChecked();
    o.ShowBarGrid = ShowBarGridCBox->isChecked();
    o.ShowBarsOnTimeRuler = ShowBarsOnTimeline->isChecked();
    o.ThickNoteBorder = ThickNoteBorderCBox->isChecked();
    o.ShowSpectralBackground = ShowGSCBox->isChecked();
    o.HideEmptyTracks = HideEmptyTracksCBox->isChecked();
    o.ShowNoteCaptions = ShowAdditionalNoteInfoCBox->isChecked();
    o.AddToSelection = AddToSelectionRButton->isChecked();
    // The spin edit holds its value within 5..400 (a typed 3 reads as 5).
    o.SlowPlaybackPercent = int(std::trunc(SlowSpeedSpin->GetValue()));
    o.LoopPlayback = LoopPlaybackCBox->isChecked();
    o.FocusOnUndoRedo = FocusOnUndoCBox->isChecked();
    // The box is read even when it is disabled, so its tick survives switching focus on undo off
    // and on again.
    o.FocusBeforeOperation = FocusBeforeUndoCBox->isChecked();
    o.FocusOnSelectionStart = SelectionStartRButton->isChecked();
    o.FocusOnCut = FocusOnCutCBox->isChecked();
    o.FocusOnMassSelection = FocusOnFilterCBox->isChecked();
    // Exactly one answer results: Bass if its button is checked, else Treble, and Both when
    // neither is.
    const TNEClefChoice clef = ClefBassRBtn->isChecked() ? TNEClefChoice::Bass
        : ClefTrebleRBtn->isChecked()                    ? TNEClefChoice::Treble
                                                         : TNEClefChoice::Both;
    o.View.TrebleStaff = NETrebleShown(clef);
    o.View.BassStaff = NEBassShown(clef);
    // Two of the three buttons are enough to tell the position, as "Down" is what remains when
    // neither is checked.
    o.View.StavePosition = NEStavePosition(PositionUpRBtn->isChecked(), PositionFloatingRBtn->isChecked());
    o.View.ShowBrace = ShowBraceCBox->isChecked();
    o.View.ShowClef = ShowClefCBox->isChecked();
    o.View.ShowKey = ShowKeyCBox->isChecked();
    o.View.ShowMetre = ShowMeterCBox->isChecked();
    o.View.ShowDrumNotes = ShowChannel10CBox->isChecked();
}

// Since everything is stored, a speed typed earlier on the Playback page also enters the options
// with a click on, say, "Show Bar Grid".
void TNEOptions::ApplyAtOnceClick()
{
    if (!Loaded)
        return;
    ControlsToOptions();
    // False leaves the stave position out, so clicking one of these controls does not move the
    // stave in the editor.
    ApplyOptionsToActiveEditor(false);
}

void TNEOptions::LargeIconsCBoxClick()
{
    // Writes this one field and leaves the other controls unstored. The editors learn of it from
    // the queued call that the mouse release posts.
    Options().LargeIcons = LargeIconsCBox->isChecked();
}

// Runs from the event loop, after the click has stored the new value, and updates all editors, not
// only the active one.
void TNEOptions::LargeIconsCBoxMouseUp()
{
    if (Loaded)
        UpdateAllNoteEditorOptions();
}

bool TNEOptions::eventFilter(QObject* watched, QEvent* event)
{
    // A filter is called before the box itself handles the event. On a release that turns the
    // option on, LargeIcons is still false here; the box then emits clicked, the handler stores
    // true, and the queued call finds the new value.
    if (watched == LargeIconsCBox && event->type() == QEvent::MouseButtonRelease) {
        // The click handler runs on the release itself; apply after it stored the new state.
        const bool result = TBasicOptions::eventFilter(watched, event);
        QMetaObject::invokeMethod(this, &TNEOptions::LargeIconsCBoxMouseUp, Qt::QueuedConnection);
        // The base class's answer is passed on unchanged. Returning true without need would keep
        // the release from the box, and it would never toggle.
        return result;
    }
    return TBasicOptions::eventFilter(watched, event);
}

void TNEOptions::FocusOnUndoCBoxClick()
{
    // "Focus before executing operation" only has a meaning while focusing on undo is on, so it is
    // greyed out otherwise; its tick is left alone.
    FocusBeforeUndoCBox->setEnabled(FocusOnUndoCBox->isChecked());
}

void TNEOptions::OKBtnClick()
{
    // Storing comes first, because accept ends exec and the caller goes on with the options right
    // after it.
    ControlsToOptions();
    accept();
}

// Acts on the live options and the open editors immediately, without waiting for OK.
void TNEOptions::DefaultBtnClick()
{
    InitNoteEditorOptions(Options());
    // The controls must follow the reset; otherwise the next click or OK would store the old ticks
    // over the defaults.
    OptionsToControls();
    UpdateAllNoteEditorOptions();
    // True includes the stave position, which the controls applied at once leave out, so the
    // active editor takes the defaults in full.
    ApplyOptionsToActiveEditor(true);
}
