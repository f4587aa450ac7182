/*
 * Two modal dialogs that edit note attributes, the second derived from the first. Each Execute
 * loads the controls from the caller's values, runs the dialog through the shared RunModal and
 * writes back only after OK, so Cancel leaves the caller's data as it was. The derived form reuses
 * the base's spin edits, patch list and layout column, adds time, key and octave above them, and
 * can show a field as unknown. Its conversions between note and fields go through
 * NoteToAttributeFields and AttributeFieldsToNote, with ReadFields taking the controls' state
 * before and after the dialog.
 */
#include "editor/window/ui/NEAttributeForms.h"

#include "editor/window/NEDialogValues.h"
#include "editor/window/ui/NEDialogControls.h"
#include "foundation/Msgs.h"
#include "model/MusicNames.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace NEDialogControls;
using ZarnSpin::TZarnSpinEdit;

namespace {

constexpr TCaption DefTable[] = {
    {"HelpBtn", TCaptionKind::Caption, 26, "Help"},
    {"OKBtn", TCaptionKind::Caption, 28, "OK"},
    {"CancelBtn", TCaptionKind::Caption, 30, "Cancel"},
    {"", TCaptionKind::Caption, 659, "New Note Properties"},
    {"Label10", TCaptionKind::Caption, 717, "Duration, s"},
    {"Label13", TCaptionKind::Caption, 720, "GM Patch (Instrument)"},
    {"Label9", TCaptionKind::Caption, 733, "Velocity"},
    {"Label11", TCaptionKind::Caption, 734, "Channel"},
    {"Label12", TCaptionKind::Caption, 735, "Track"},
};

// Only what the derived form adds or replaces: the base constructor has already applied DefTable
// to the same object, so labels such as Velocity and Track are not repeated here.
constexpr TCaption AttributesTable[] = {
    {"Label3", TCaptionKind::Caption, 292, "Key"},
    {"", TCaptionKind::Caption, 726, "Note Properties"},
    {"Label1", TCaptionKind::Caption, 727, "Time, s"},
};

// Cuts the fraction off towards zero instead of rounding: 99.7 becomes 99.
int Trunc(double value)
{
    return int(std::trunc(value));
}

} // namespace

const std::span<const TCaption> NEDefNoteAttributesFormCaptions(DefTable);
const std::span<const TCaption> NENoteAttributesFormCaptions(AttributesTable);

void TranslateNEDefNoteAttributesForm(TNEDefNoteAttributesForm* form)
{
    ApplyCaptions(form, NEDefNoteAttributesFormCaptions);
}

// Covers the derived table alone; the shared captions come from TranslateNEDefNoteAttributesForm.
// The "<Undefined>" item is in neither table and keeps the text the constructor gave it.
void TranslateNENoteAttributesForm(TNENoteAttributesForm* form)
{
    ApplyCaptions(form, NENoteAttributesFormCaptions);
}

// ---- TNEDefNoteAttributesForm -----------------------------------------------------------------------

TNEDefNoteAttributesForm::TNEDefNoteAttributesForm(QWidget* parent) : TSmallDialog(parent)
{
    setObjectName("NEDefNoteAttributesForm");
    HelpContext = HelpContextId;
    resize(420, 200);
    Label9 = Label(ClientArea, "Label9");
    VelSpin = Spin(ClientArea, "VelSpin", 1, 127, 1, 0);
    Label10 = Label(ClientArea, "Label10");
    DurSpin = Spin(ClientArea, "DurSpin", 0.01, 1000, 0.01, 3);
    Label11 = Label(ClientArea, "Label11");
    ChnlSpin = Spin(ClientArea, "ChnlSpin", 1, 16, 1, 0);
    Label12 = Label(ClientArea, "Label12");
    TrkSpin = Spin(ClientArea, "TrkSpin", 1, 128, 1, 0);
    Label13 = Label(ClientArea, "Label13");
    GMPatchBox = Named<QComboBox>(ClientArea, "GMPatchBox");
    GMPatchBox->setMaxVisibleItems(20);
    // The position in the list is the patch number itself, so the names must stay in program
    // order.
    for (const std::string& name : GetProgramNames())
        GMPatchBox->addItem(QString::fromUtf8(name));
    GMPatchBox->setCurrentIndex(0);

    // Kept as a member so that the derived form can insert its panel above this grid.
    Column = new QVBoxLayout(ClientArea);
    Column->setContentsMargins(16, 12, 16, 4);
    auto* grid = new QGridLayout;
    // Room between the columns, so that a label as wide as its field stays apart from the next one.
    grid->setHorizontalSpacing(12);
    const std::pair<QLabel*, TZarnSpinEdit*> rows[] = {
        {Label9, VelSpin}, {Label10, DurSpin}, {Label11, ChnlSpin}, {Label12, TrkSpin}};
    int column = 0;
    for (const auto& [label, spin] : rows) {
        grid->addWidget(label, 0, column);
        grid->addWidget(spin, 1, column++);
    }
    // Spans the four columns that the label and spin pairs above fill.
    grid->addWidget(Label13, 2, 0, 1, 4);
    grid->addWidget(GMPatchBox, 3, 0, 1, 4);
    Column->addLayout(grid);
    Column->addStretch();
    TranslateNEDefNoteAttributesForm(this);
}

// The focus is set after the dialog has closed, so it counts for the next showing of the same form
// object: that starts on OK, not on the field used last.
bool TNEDefNoteAttributesForm::RunModal()
{
    const bool accepted = exec() == QDialog::Accepted;
    OKBtn->setFocus();
    return accepted;
}

bool TNEDefNoteAttributesForm::Execute(NENoteAttributes& attributes)
{
    VelSpin->SetValue(attributes.Velocity);
    DurSpin->SetValue(attributes.Duration);
    ChnlSpin->SetValue(attributes.Channel);
    TrkSpin->SetValue(attributes.Track);
    // A patch outside the list shows the nearest end: with 128 items, 200 selects item 127, and OK
    // then stores 127.
    GMPatchBox->setCurrentIndex(std::clamp(attributes.Patch, 0, GMPatchBox->count() - 1));
    if (!RunModal())
        return false;
    attributes.Velocity = Trunc(VelSpin->GetValue());
    attributes.Duration = DurSpin->GetValue();
    attributes.Channel = Trunc(ChnlSpin->GetValue());
    attributes.Track = Trunc(TrkSpin->GetValue());
    // The index is -1 when nothing is selected; that is stored as patch 0.
    attributes.Patch = std::max(GMPatchBox->currentIndex(), 0);
    return true;
}

// ---- TNENoteAttributesForm --------------------------------------------------------------------------

TNENoteAttributesForm::TNENoteAttributesForm(QWidget* parent) : TNEDefNoteAttributesForm(parent)
{
    setObjectName("NENoteAttributesForm");
    HelpContext = HelpContextId;
    resize(420, 270);
    TopPanel = Named<QWidget>(ClientArea, "TopPanel");
    Label1 = Label(TopPanel, "Label1");
    TimeSpin = Spin(TopPanel, "TimeSpin", 0, MaxNoteTimeSeconds, 0.01, 3);
    // Time and octave may stay empty at all times, unlike the four inherited edits, where Execute
    // decides it for each note.
    TimeSpin->SetAllowEmpty(true);
    Label3 = Label(TopPanel, "Label3");
    KeyCBox = Named<QComboBox>(TopPanel, "KeyCBox");
    KeyCBox->setMinimumWidth(70);
    OctaveSpin = Spin(TopPanel, "OctaveSpin", 0, 6, 1, 0);
    OctaveSpin->SetAllowEmpty(true);
    auto* grid = new QGridLayout(TopPanel);
    grid->setContentsMargins(0, 0, 0, 8);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(TimeSpin, 1, 0);
    grid->addWidget(Label3, 0, 1);
    grid->addWidget(KeyCBox, 1, 1);
    grid->addWidget(OctaveSpin, 1, 2);
    grid->setColumnStretch(3, 1);
    Column->insertWidget(0, TopPanel);
    // Moves every program down by one: patch 0 is now item 1, patch 5 item 6. Indices of this list
    // are therefore not patch numbers in this form.
    GMPatchBox->insertItem(0, QString::fromUtf8(TranslateText("<Undefined>", 10510)));
    // Inserting above the selected item moved the selection along to index 1.
    GMPatchBox->setCurrentIndex(0);
    FillKeyList();

    // A field emptied to show an unknown value keeps empty until the user types into it.
    for (TZarnSpinEdit* edit : {VelSpin, DurSpin, ChnlSpin, TrkSpin})
        connect(edit, &TZarnSpinEdit::OnChange, this, [edit] {
            // The focus test keeps values that Execute sets from counting as typing.
            if (edit->hasFocus() && !edit->Text().isEmpty())
                edit->SetAllowEmpty(false);
        });
    TranslateNENoteAttributesForm(this);
}

// Item 0 stands for no key, so pitch p is item p + 1: pitch 0 is item 1 and pitch 11 item 12.
// Refilling drops the selection, which is why Execute selects the key only afterwards.
void TNENoteAttributesForm::FillKeyList()
{
    KeyCBox->clear();
    KeyCBox->addItem(QStringLiteral("..."));
    for (int pitch = 0; pitch < 12; ++pitch)
        KeyCBox->addItem(QString::fromUtf8(GetNoteName(pitch, true)));
}

// Empty is allowed before the text is cleared. A known value only gets the permission withdrawn
// here; the caller sets the number.
void TNENoteAttributesForm::ShowUnknown(TZarnSpinEdit* edit, bool unknown)
{
    edit->SetAllowEmpty(unknown);
    if (unknown)
        edit->SetText(QString());
}

bool TNENoteAttributesForm::Execute(TSimpleNote& note, NENotePropertyFlags& flags)
{
    FillKeyList();
    const TNoteAttributeFields shown = NoteToAttributeFields(note, flags);
    ShowOptional(TimeSpin, shown.Time);
    KeyCBox->setCurrentIndex(shown.KeyIndex);
    ShowOptional(OctaveSpin, shown.Octave);
    // Points into shown, which outlives the loop.
    const std::pair<TZarnSpinEdit*, const std::optional<double>*> inherited[] = {
        {VelSpin, &shown.Velocity}, {DurSpin, &shown.Duration}, {ChnlSpin, &shown.Channel}, {TrkSpin, &shown.Track}};
    for (const auto& [edit, value] : inherited) {
        // Called for known values too, since an earlier run may have left the edit allowing empty.
        ShowUnknown(edit, !value->has_value());
        if (value->has_value())
            edit->SetValue(**value);
    }
    GMPatchBox->setCurrentIndex(shown.PatchIndex);
    // What the controls show, read back as OK reads them: a field still showing it was not edited.
    const TNoteAttributeFields displayed = ReadFields();
    if (!RunModal())
        return false;
    // Gets both readings, so that it can tell edited fields from those left alone.
    AttributeFieldsToNote(ReadFields(), note, flags, &displayed);
    return true;
}

// Used for both readings, so they differ only where a control changed. KeyIndex and PatchIndex are
// list positions, with 0 for "..." and "<Undefined>"; no selection (-1) also reads as 0.
TNoteAttributeFields TNENoteAttributesForm::ReadFields() const
{
    TNoteAttributeFields fields;
    fields.Time = OptionalValue(TimeSpin);
    fields.KeyIndex = std::max(KeyCBox->currentIndex(), 0);
    fields.Octave = OptionalValue(OctaveSpin);
    fields.Velocity = OptionalValue(VelSpin);
    fields.Duration = OptionalValue(DurSpin);
    fields.Channel = OptionalValue(ChnlSpin);
    fields.Track = OptionalValue(TrkSpin);
    fields.PatchIndex = std::max(GMPatchBox->currentIndex(), 0);
    return fields;
}
