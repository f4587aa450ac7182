/*
 * Shows the drum-detection items of a working copy in a dialog and reads them back when OK is
 * pressed. DataToControls fills the controls from Work, ControlsToData goes the other way, and
 * AcceptItems runs only after a reading that succeeded and leaves something to detect. The two
 * margins that separate the groups live in LowMarginKey and HighMarginKey rather than in the
 * controls: UpdateLowRange and UpdateHighRange compute them from a note list and an octave edit
 * and push the other margin along when the two would cross, then ShowRange writes both back. The
 * Updating flag keeps those writes from being taken for user edits.
 */
#include "settings/ui/DrumDetectionForm.h"

#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "model/MusicNames.h"
#include "settings/Seams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

// Rows find their control by the object name given in the constructor, so a control renamed there
// must be renamed here too.
constexpr TCaption Table[] = {
    {"HighPlayBtn", TCaptionKind::Caption, 52, "Play"},
    {"MediumPlayBtn", TCaptionKind::Caption, 52, "Play"},
    {"LowPlayBtn", TCaptionKind::Caption, 52, "Play"},
    {"", TCaptionKind::Caption, 1020, "Drum Detection"},
    {"ParametersGBox", TCaptionKind::Caption, 1022, "Parameters"},
    {"Label4", TCaptionKind::Caption, 1023, "Detection sensitivity:"},
    {"DiffVelocityCBox", TCaptionKind::Caption, 1024, "Ignore Velocities"},
    {"PercussionsGBox", TCaptionKind::Caption, 1025, "Percussions"},
    {"DiffInstrumentsCBox", TCaptionKind::Caption, 1026, "Differentiate Instruments by Pitch"},
    {"Label17", TCaptionKind::Caption, 1027, "above"},
    {"Label1", TCaptionKind::Caption, 1028, "Assign to"},
    {"Label15", TCaptionKind::Caption, 1028, "Assign to"},
    {"Label7", TCaptionKind::Caption, 1028, "Assign to"},
    {"Label2", TCaptionKind::Caption, 1029, "Boost"},
    {"Label3", TCaptionKind::Caption, 1029, "Boost"},
    {"Label6", TCaptionKind::Caption, 1029, "Boost"},
    {"HighPitchCBox", TCaptionKind::Caption, 1030, "High-pitched"},
    {"MediumPitchCBox", TCaptionKind::Caption, 1031, "Medium (Default)"},
    {"Label5", TCaptionKind::Caption, 1033, "below"},
    {"LowPitchCBox", TCaptionKind::Caption, 1034, "Bass Drum"},
};

// These keys are all that the base class copies between the caller's settings and Work. An item
// that gets a control but no key here could be edited, yet its new value would be lost on OK.
constexpr const char* Keys[] = {
    "Pitch.Drums.DiffInstruments",   "Pitch.Drums.DiffVelocity",  "Pitch.Drums.Sensitivity",
    "Pitch.Drums.LowMarginKey",      "Pitch.Drums.HighMarginKey", "Pitch.Drums.Low.Detect",
    "Pitch.Drums.Low.Instrument",    "Pitch.Drums.Low.Boost",     "Pitch.Drums.Medium.Detect",
    "Pitch.Drums.Medium.Instrument", "Pitch.Drums.Medium.Boost",  "Pitch.Drums.High.Detect",
    "Pitch.Drums.High.Instrument",   "Pitch.Drums.High.Boost",
};

// The row number is the note within the octave, which lets ShowRange select a row with key % 12
// and the update methods add currentIndex() straight to the octave. The order must stay as it is.
void FillKeys(QComboBox* list)
{
    for (int pc = 0; pc < 12; ++pc)
        list->addItem(QString::fromUtf8(GetNoteName(pc, true)));
}

// The row number is itself the value stored in the Instrument items and the base of the preview
// note, so the list must keep the order of the names and must not be sorted.
void FillInstruments(QComboBox* list)
{
    const auto& names = GetPercussionNames();
    for (int i = 0; i < PercussionNameCount; ++i)
        list->addItem(QString::fromStdString(names[i])); // "35 Acoustic Bass Drum" ...
    list->setMaxVisibleItems(12);
}

// Cuts the fraction off toward zero: 3.7 gives 3 and -3.7 gives -3. The value has to fit an int,
// which the ranges of the spin edits ensure for the boosts.
int Trunc(double value)
{
    return static_cast<int>(value);
}

} // namespace

const std::span<const TCaption> DrumDetectionCaptions(Table);
const std::span<const char* const> DrumItemKeys(Keys);

void TranslateDrumDetectionForm(TDrumDetectionForm* form)
{
    ApplyCaptions(form, DrumDetectionCaptions);
}

// Splits a key into note and octave, with octave 0 starting at key 0: 72 gives note 0 of octave 6.
// The key must not be negative, since the remainder would then be negative as well.
QString MarginKeyName(int key)
{
    return QString::fromUtf8(GetNoteName(key % 12, true)) + "-" + QString::number(key / 12);
}

// Builds all controls first, then connects them, translates them and finally shows the values of
// the freshly built Work. That order matters: captions need the object names, DataToControls
// touches nearly every control, and the closing resize measures the translated texts.
TDrumDetectionForm::TDrumDetectionForm(QWidget* parent) : TItemsDialog(parent, DrumItemKeys)
{
    HelpContext = HelpContextId;
    resize(560, 470);
    auto* outer = new QVBoxLayout(ClientArea);

    ParametersGBox = NewGroup(ClientArea, "ParametersGBox");
    auto* params = new QGridLayout(ParametersGBox);
    Label4 = NewLabel(ParametersGBox, "Label4");
    SensitivityTBar = NewTrackBar(ParametersGBox, "SensitivityTBar", 0, 100, 10);
    SensitivityLbl = NewLabel(ParametersGBox, "SensitivityLbl");
    SensitivityLbl->setMinimumWidth(40);
    DiffVelocityCBox = NewCheck(ParametersGBox, "DiffVelocityCBox");
    params->addWidget(Label4, 0, 0);
    params->addWidget(SensitivityTBar, 0, 1);
    params->addWidget(SensitivityLbl, 0, 2);
    params->addWidget(DiffVelocityCBox, 1, 0, 1, 3);
    outer->addWidget(ParametersGBox);

    PercussionsGBox = NewGroup(ClientArea, "PercussionsGBox");
    auto* grid = new QGridLayout(PercussionsGBox);
    DiffInstrumentsCBox = NewCheck(PercussionsGBox, "DiffInstrumentsCBox");
    grid->addWidget(DiffInstrumentsCBox, 0, 0, 1, 6);

    // One row per group: box, [below/above key octave], "Assign to" list, "Boost" edit, "Play".
    auto addGroup = [&](int row, QCheckBox*& box, const char* boxName, QComboBox*& instrument,
                        const char* instrumentName, QLabel*& assign, const char* assignName, TZarnSpinEdit*& boost,
                        const char* boostName, QLabel*& boostLbl, const char* boostLblName, QPushButton*& play,
                        const char* playName) {
        // The pointers come in by reference, so these assignments set the form's own members. The
        // box takes columns 0 and 1 of its row; columns 2 to 5 stay free there for the margin
        // controls of the low and high groups and for the range text of the medium one.
        box = NewCheck(PercussionsGBox, boxName);
        assign = NewLabel(PercussionsGBox, assignName);
        instrument = NewList(PercussionsGBox, instrumentName);
        FillInstruments(instrument);
        boostLbl = NewLabel(PercussionsGBox, boostLblName);
        boost = NewSpin(PercussionsGBox, boostName, -80, 80);
        boost->setMaximumWidth(70);
        play = NewButton(PercussionsGBox, playName);
        grid->addWidget(box, row, 0, 1, 2);
        grid->addWidget(assign, row + 1, 0);
        grid->addWidget(instrument, row + 1, 1, 1, 3);
        grid->addWidget(boostLbl, row + 1, 4);
        grid->addWidget(boost, row + 1, 5);
        grid->addWidget(play, row + 1, 6);
    };
    // Groups start at rows 1, 4 and 7. Each fills its start row and the one below, which leaves an
    // empty grid row between groups.
    addGroup(1, LowPitchCBox, "LowPitchCBox", LowPitchInstrumentCBox, "LowPitchInstrumentCBox", Label1, "Label1",
             LowBoostSEdit, "LowBoostSEdit", Label2, "Label2", LowPlayBtn, "LowPlayBtn");
    addGroup(4, MediumPitchCBox, "MediumPitchCBox", MediumPitchInstrumentCBox, "MediumPitchInstrumentCBox", Label15,
             "Label15", MediumBoostSEdit, "MediumBoostSEdit", Label3, "Label3", MediumPlayBtn, "MediumPlayBtn");
    addGroup(7, HighPitchCBox, "HighPitchCBox", HighPitchInstrumentCBox, "HighPitchInstrumentCBox", Label7, "Label7",
             HighBoostSEdit, "HighBoostSEdit", Label6, "Label6", HighPlayBtn, "HighPlayBtn");

    Label5 = NewLabel(PercussionsGBox, "Label5");
    LowPitchKeyCBox = NewList(PercussionsGBox, "LowPitchKeyCBox");
    // Octaves 0 to 6 with twelve notes each let the controls express keys 0 to 83, the last being
    // 11 + 12 * 6.
    LowPitchOctaveSEdit = NewSpin(PercussionsGBox, "LowPitchOctaveSEdit", 0, 6);
    grid->addWidget(Label5, 1, 2, Qt::AlignRight);
    grid->addWidget(LowPitchKeyCBox, 1, 3);
    grid->addWidget(LowPitchOctaveSEdit, 1, 4, 1, 2);
    Label17 = NewLabel(PercussionsGBox, "Label17");
    HighPitchKeyCBox = NewList(PercussionsGBox, "HighPitchKeyCBox");
    HighPitchOctaveSEdit = NewSpin(PercussionsGBox, "HighPitchOctaveSEdit", 0, 6);
    grid->addWidget(Label17, 7, 2, Qt::AlignRight);
    grid->addWidget(HighPitchKeyCBox, 7, 3);
    grid->addWidget(HighPitchOctaveSEdit, 7, 4, 1, 2);
    // Filling comes before the connections below. The first item added to an empty list becomes
    // the current one and emits currentIndexChanged, which would otherwise run UpdateLowRange and
    // replace the starting margins.
    FillKeys(LowPitchKeyCBox);
    FillKeys(HighPitchKeyCBox);

    RangePanel = NewNamed<QWidget>(PercussionsGBox, "RangePanel");
    auto* range = new QHBoxLayout(RangePanel);
    range->setContentsMargins(0, 0, 0, 0);
    RangeLowLbl = NewLabel(RangePanel, "RangeLowLbl");
    RangeHighLbl = NewLabel(RangePanel, "RangeHighLbl");
    range->addWidget(RangeLowLbl);
    range->addWidget(NewLabel(RangePanel, "RangeDotsLbl", ".."));
    range->addWidget(RangeHighLbl);
    range->addStretch();
    grid->addWidget(RangePanel, 4, 2, 1, 4);
    outer->addWidget(PercussionsGBox);
    outer->addStretch();

    // Drops the connections made so far from the OK button to this dialog, so that a click runs
    // OKBtnClick alone. A handler left in place could close the dialog although OKBtnClick refused
    // the values.
    disconnect(OKBtn, nullptr, this, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, &TDrumDetectionForm::OKBtnClick);
    connect(DefaultBtn, &QPushButton::clicked, this, &TDrumDetectionForm::DefaultBtnClick);
    // The boxes use clicked, which setChecked does not emit, so ticks set by DataToControls or
    // EnableGroups do not come back here.
    connect(DiffInstrumentsCBox, &QCheckBox::clicked, this, &TDrumDetectionForm::DiffInstrumentsCBoxClick);
    connect(LowPitchCBox, &QCheckBox::clicked, this, &TDrumDetectionForm::LowPitchCBoxClick);
    connect(MediumPitchCBox, &QCheckBox::clicked, this, &TDrumDetectionForm::MediumPitchCBoxClick);
    connect(HighPitchCBox, &QCheckBox::clicked, this, &TDrumDetectionForm::HighPitchCBoxClick);
    // Unlike clicked, currentIndexChanged also fires when code selects a row. That is why the two
    // update methods have to test Updating.
    connect(LowPitchKeyCBox, &QComboBox::currentIndexChanged, this, &TDrumDetectionForm::UpdateLowRange);
    connect(LowPitchOctaveSEdit, &TZarnSpinEdit::OnChange, this, &TDrumDetectionForm::UpdateLowRange);
    connect(HighPitchKeyCBox, &QComboBox::currentIndexChanged, this, &TDrumDetectionForm::UpdateHighRange);
    connect(HighPitchOctaveSEdit, &TZarnSpinEdit::OnChange, this, &TDrumDetectionForm::UpdateHighRange);
    connect(SensitivityTBar, &QSlider::valueChanged, this, &TDrumDetectionForm::SensitivityTBarChange);
    // The row is looked up at the moment of the click, so the preview plays the instrument chosen
    // now, even if it has not been accepted yet.
    connect(LowPlayBtn, &QPushButton::clicked, this,
            [this] { PlayInstrument(LowPitchInstrumentCBox->currentIndex()); });
    connect(MediumPlayBtn, &QPushButton::clicked, this,
            [this] { PlayInstrument(MediumPitchInstrumentCBox->currentIndex()); });
    connect(HighPlayBtn, &QPushButton::clicked, this,
            [this] { PlayInstrument(HighPitchInstrumentCBox->currentIndex()); });
    TranslateDrumDetectionForm(this);
    DataToControls();
    // As tall as the controls need: no empty band above the buttons.
    resize(width(), sizeHint().height());
}

void TDrumDetectionForm::DataToControls()
{
    Updating = true;
    DiffInstrumentsCBox->setChecked(Work.PitchDrumsDiffInstruments.GetValue() != 0);
    // The box is the inverse of the item: a stored 0 shows as ticked. ControlsToData turns it
    // round again.
    DiffVelocityCBox->setChecked(Work.PitchDrumsDiffVelocity.GetValue() == 0);
    SensitivityTBar->setValue(Work.PitchDrumsSensitivity.GetValue());
    // Called directly because the slider emits valueChanged only on a real change. With a stored 0
    // on a new slider, which already stands at 0, the percent label would stay empty.
    SensitivityTBarChange();
    LowPitchCBox->setChecked(Work.DrumsLow.Detect.GetValue() != 0);
    LowPitchInstrumentCBox->setCurrentIndex(Work.DrumsLow.Instrument.GetValue());
    LowBoostSEdit->SetValue(Work.DrumsLow.Boost.GetValue());
    MediumPitchCBox->setChecked(Work.DrumsMedium.Detect.GetValue() != 0);
    MediumPitchInstrumentCBox->setCurrentIndex(Work.DrumsMedium.Instrument.GetValue());
    MediumBoostSEdit->SetValue(Work.DrumsMedium.Boost.GetValue());
    HighPitchCBox->setChecked(Work.DrumsHigh.Detect.GetValue() != 0);
    HighPitchInstrumentCBox->setCurrentIndex(Work.DrumsHigh.Instrument.GetValue());
    HighBoostSEdit->SetValue(Work.DrumsHigh.Boost.GetValue());
    Updating = false;
    // The margins are taken into the members before ShowRange, which reads only those and sets the
    // note lists, octave edits and range labels from them.
    LowMarginKey = Work.PitchDrumsLowMarginKey.GetValue();
    HighMarginKey = Work.PitchDrumsHighMarginKey.GetValue();
    ShowRange();
    // Comes last since it reads the ticks set above, which did not run the click handlers
    // themselves.
    EnableGroups(DiffInstrumentsCBox->isChecked());
}

// Brings the enabled state of all three groups in line with the ticks. The click handlers of the
// four boxes all end here, so each click recomputes everything and no handler needs to know what
// changed.
void TDrumDetectionForm::EnableGroups(bool differentiate)
{
    LowPitchCBox->setEnabled(differentiate);
    HighPitchCBox->setEnabled(differentiate);
    // Without differentiation the medium group stands for all drums and must stay on. Its box
    // remains clickable, but unticking it runs this method again and the tick returns at once.
    if (!differentiate)
        MediumPitchCBox->setChecked(true);
    // Every control of a group follows its tick: its margin, instrument, boost and preview.
    const bool low = differentiate && LowPitchCBox->isChecked();
    // Low and high need both their own tick and differentiation. A ticked low box therefore keeps
    // its tick while differentiation is off, and its controls come back when it is switched on
    // again.
    const bool high = differentiate && HighPitchCBox->isChecked();
    const bool medium = MediumPitchCBox->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{Label5, LowPitchKeyCBox, LowPitchOctaveSEdit, Label1,
                                                           LowPitchInstrumentCBox, Label2, LowBoostSEdit, LowPlayBtn})
        control->setEnabled(low);
    for (QWidget* control : std::initializer_list<QWidget*>{Label17, HighPitchKeyCBox, HighPitchOctaveSEdit, Label7,
                                                           HighPitchInstrumentCBox, Label6, HighBoostSEdit, HighPlayBtn})
        control->setEnabled(high);
    for (QWidget* control : std::initializer_list<QWidget*>{Label15, MediumPitchInstrumentCBox, Label3,
                                                           MediumBoostSEdit, MediumPlayBtn})
        control->setEnabled(medium);
    RangePanel->setVisible(differentiate);
}

void TDrumDetectionForm::DiffInstrumentsCBoxClick()
{
    EnableGroups(DiffInstrumentsCBox->isChecked());
}
void TDrumDetectionForm::LowPitchCBoxClick()
{
    EnableGroups(DiffInstrumentsCBox->isChecked());
}
void TDrumDetectionForm::MediumPitchCBoxClick()
{
    EnableGroups(DiffInstrumentsCBox->isChecked());
}
void TDrumDetectionForm::HighPitchCBoxClick()
{
    EnableGroups(DiffInstrumentsCBox->isChecked());
}

// An octave edit whose text is no number (half typed, "inf", "nan") leaves the margins alone; OK
// reports it.
void TDrumDetectionForm::UpdateLowRange()
{
    // The test covers the note list too, since both controls report here: choosing another note
    // while the octave is unreadable changes nothing. Updating is set while ShowRange writes the
    // controls.
    if (Updating || !LowPitchOctaveSEdit->HoldsNumber())
        return;
    // Row 2 with octave 3 gives 2 + 12 * 3 = 38. If the high margin was 36, the next line raises
    // it to 38, so the range becomes empty but never reversed.
    LowMarginKey = Trunc(LowPitchKeyCBox->currentIndex() + 12 * LowPitchOctaveSEdit->GetValue());
    HighMarginKey = std::max(HighMarginKey, LowMarginKey);
    ShowRange();
}

void TDrumDetectionForm::UpdateHighRange()
{
    if (Updating || !HighPitchOctaveSEdit->HoldsNumber())
        return;
    // The mirror case: with the low margin at 32, choosing row 4 and octave 2 gives 28, and the
    // low margin is pulled down to 28 with it.
    HighMarginKey = Trunc(HighPitchKeyCBox->currentIndex() + 12 * HighPitchOctaveSEdit->GetValue());
    LowMarginKey = std::min(LowMarginKey, HighMarginKey);
    ShowRange();
}

void TDrumDetectionForm::ShowRange()
{
    // Without the flag a half-written margin would be read back. Say the high margin is pushed
    // from 31 to 36: selecting row 0 while the octave still shows 2 would run UpdateHighRange,
    // which would compute 24 and drag the low margin down to it.
    Updating = true;
    LowPitchKeyCBox->setCurrentIndex(LowMarginKey % 12);
    LowPitchOctaveSEdit->SetValue(LowMarginKey / 12);
    HighPitchKeyCBox->setCurrentIndex(HighMarginKey % 12);
    HighPitchOctaveSEdit->SetValue(HighMarginKey / 12);
    // Equal margins leave no room between the low and high groups, so both ends of the medium
    // range are blanked.
    if (LowMarginKey == HighMarginKey) {
        RangeLowLbl->clear();
        RangeHighLbl->clear();
    } else {
        RangeLowLbl->setText(MarginKeyName(LowMarginKey));
        RangeHighLbl->setText(MarginKeyName(HighMarginKey));
    }
    Updating = false;
}

void TDrumDetectionForm::SensitivityTBarChange()
{
    SensitivityLbl->setText(QString::number(SensitivityTBar->value()) + "%");
}

void TDrumDetectionForm::PlayInstrument(int index)
{
    // A list without a selection reports -1, for which there is no instrument to play.
    if (index < 0)
        return;
    // Row 0 plays note 11 and each further row the next note up.
    PlayPreviewNote(TSimpleNote(0, 3307, static_cast<uint8_t>(index + 11), -162, 0, 1, 10));
}

// Reads the controls into Work and tells whether all values were accepted. The reading stops at
// the first refusal, so Work may then hold some new and some old values; the caller's settings are
// untouched, because OKBtnClick returns before AcceptItems.
bool TDrumDetectionForm::ControlsToData()
{
    // Repeats the rule of EnableGroups before reading, so that the medium group is stored as
    // detected whenever differentiation is off, even if the ticks were set by code and no click
    // handler ran.
    if (!DiffInstrumentsCBox->isChecked())
        MediumPitchCBox->setChecked(true);
    return ReadControls([this] {
        // The margins follow the octave edits as they change; here only their texts are checked.
        SpinValue(LowPitchOctaveSEdit);
        // Both results are dropped on purpose; the calls matter for the exception they throw. The
        // update methods pass over an unreadable octave in silence, so without this check OK would
        // store the last good margin while the edit shows something else.
        SpinValue(HighPitchOctaveSEdit);
        Work.PitchDrumsDiffInstruments.SetValue(DiffInstrumentsCBox->isChecked() ? 1 : 0);
        Work.PitchDrumsDiffVelocity.SetValue(DiffVelocityCBox->isChecked() ? 0 : 1);
        Work.PitchDrumsSensitivity.SetValue(SensitivityTBar->value());
        Work.DrumsLow.Detect.SetValue(LowPitchCBox->isChecked() ? 1 : 0);
        Work.DrumsLow.Instrument.SetValue(LowPitchInstrumentCBox->currentIndex());
        // SpinValue throws on text that is no number and holds the rest to -80..80, so Trunc gets
        // a value in range.
        Work.DrumsLow.Boost.SetValue(Trunc(SpinValue(LowBoostSEdit)));
        Work.DrumsMedium.Detect.SetValue(MediumPitchCBox->isChecked() ? 1 : 0);
        Work.DrumsMedium.Instrument.SetValue(MediumPitchInstrumentCBox->currentIndex());
        Work.DrumsMedium.Boost.SetValue(Trunc(SpinValue(MediumBoostSEdit)));
        Work.DrumsHigh.Detect.SetValue(HighPitchCBox->isChecked() ? 1 : 0);
        Work.DrumsHigh.Instrument.SetValue(HighPitchInstrumentCBox->currentIndex());
        Work.DrumsHigh.Boost.SetValue(Trunc(SpinValue(HighBoostSEdit)));
        Work.PitchDrumsLowMarginKey.SetValue(LowMarginKey);
        Work.PitchDrumsHighMarginKey.SetValue(HighMarginKey);
    });
}

// Works on the dialog's copy alone; the caller's settings change only if OK follows.
void TDrumDetectionForm::DefaultBtnClick()
{
    ResetItems();
}

void TDrumDetectionForm::OKBtnClick()
{
    if (!ControlsToData())
        return;
    const bool differentiate = DiffInstrumentsCBox->isChecked();
    // Low or high counts only with differentiation on. Medium needs a gap between the margins:
    // with differentiation on, only medium ticked and both margins at 40, nothing is left and the
    // error shows. The dialog then stays open with the entered values.
    const bool accepted = (differentiate && (LowPitchCBox->isChecked() || HighPitchCBox->isChecked())) ||
        (MediumPitchCBox->isChecked() && LowMarginKey != HighMarginKey);
    if (!accepted) {
        ShowError(TranslateText("Nothing to detect!", 11491));
        return;
    }
    AcceptItems();
}
