/*
 * Builds and runs the note editor's modal dialogs for quantizing, piece length, transposition,
 * instrument and velocity change. Constructors create the controls, lay them out and then apply
 * the translated captions. An Execute method loads the controls, blocks in exec() and writes to
 * the caller's reference only after OK, so Cancel leaves that value alone. Quantizing adds a check
 * between OK and closing, while TNotePropertyForm shares one window among its three questions by
 * switching panels first.
 */
#include "editor/window/ui/NESmallDialogs.h"

#include "editor/window/NEDialogValues.h"
#include "editor/window/ui/NEDialogControls.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "model/MusicNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace NEDialogControls;
using ZarnSpin::TZarnSpinEdit;

namespace {

// The names in the first column are those the constructor gives its controls, so renaming a
// control means changing both. A check box has two rows, one for its hint and one for its caption.
constexpr TCaption QuantizeTable[] = {
    {"", TCaptionKind::Caption, 798, "Quantize Notes"},
    {"Label1", TCaptionKind::Caption, 799, "Quantization Step:"},
    {"CBoxQuantizeBegins", TCaptionKind::Hint, 800, "Note onsets will be quantized"},
    {"CBoxQuantizeBegins", TCaptionKind::Caption, 801, "Quantize Onsets"},
    {"CBoxQuantizeEnds", TCaptionKind::Hint, 802, "Note ends will be quantized"},
    {"CBoxQuantizeEnds", TCaptionKind::Caption, 803, "Quantize Ends"},
};

constexpr TCaption EditLengthTable[] = {
    {"", TCaptionKind::Caption, 699, "Resize Piece"},
    {"Label1", TCaptionKind::Caption, 700, "Set Length to "},
    {"Label3", TCaptionKind::Caption, 701, "WARNING: This change is irreversible!"},
    {"Label2", TCaptionKind::Caption, 702, "s"},
};

constexpr TCaption NotePropertyTable[] = {
    {"", TCaptionKind::Caption, 312, "Transposition"},
    {"Label1", TCaptionKind::Caption, 313, "Transpose by"},
    {"Label2", TCaptionKind::Caption, 314, "semitones"},
    {"Label3", TCaptionKind::Caption, 315, "Change velocity by"},
    {"Label13", TCaptionKind::Caption, 316, "GM Patch (Instrument):"},
};

// Turns a translated text into a QString for titles and list entries; the message boxes take
// TranslateText's result directly.
QString Text(const char* text, int id)
{
    return QString::fromUtf8(TranslateText(text, id));
}

} // namespace

// The spans only point at the static tables above. A const at namespace scope would be local to
// this source, so the header's extern declarations are what make them visible elsewhere.
const std::span<const TCaption> QuantizeFormCaptions(QuantizeTable);
const std::span<const TCaption> EditLengthFormCaptions(EditLengthTable);
const std::span<const TCaption> NotePropertyFormCaptions(NotePropertyTable);

void TranslateQuantizeForm(TQuantizeForm* form)
{
    ApplyCaptions(form, QuantizeFormCaptions);
}

void TranslateEditLengthForm(TEditLengthForm* form)
{
    ApplyCaptions(form, EditLengthFormCaptions);
}

void TranslateNotePropertyForm(TNotePropertyForm* form)
{
    ApplyCaptions(form, NotePropertyFormCaptions);
}

// ---- TQuantizeForm ----------------------------------------------------------------------------------

TQuantizeForm::TQuantizeForm(QWidget* parent) : TSmallDialog(parent)
{
    setObjectName("QuantizeForm");
    HelpContext = HelpContextId;
    Label1 = Label(ClientArea, "Label1");
    CBoxQuantize = Named<QComboBox>(ClientArea, "CBoxQuantize");
    CBoxQuantize->setMinimumWidth(200);
    CBoxQuantizeBegins = Named<QCheckBox>(ClientArea, "CBoxQuantizeBegins");
    // Both boxes start checked. Execute doesn't reset them, so later uses begin with the user's
    // last setting.
    CBoxQuantizeBegins->setChecked(true);
    CBoxQuantizeEnds = Named<QCheckBox>(ClientArea, "CBoxQuantizeEnds");
    CBoxQuantizeEnds->setChecked(true);

    auto* layout = new QGridLayout(ClientArea);
    layout->setContentsMargins(16, 16, 16, 8);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(CBoxQuantize, 0, 1);
    layout->addWidget(CBoxQuantizeBegins, 1, 1);
    layout->addWidget(CBoxQuantizeEnds, 2, 1);
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(1, 1);

    // OK decides itself whether the dialog may close.
    disconnect(OKBtn, nullptr, this, nullptr);
    // Must follow the disconnect, which would otherwise remove this connection too. OK then
    // reaches accept() only through OKBtnClick.
    connect(OKBtn, &QPushButton::clicked, this, &TQuantizeForm::OKBtnClick);
    TranslateQuantizeForm(this);
    // Fills the list for the default metre, so it has entries even before the first Execute. The
    // box is still empty here, so FillList passes on -1 as the previous index.
    FillList(MetreDown);
}

// Rebuilds the steps for a metre while carrying the selection over. The index has to be read
// before clear(), which resets it to -1; ChooseQuantizeStep then settles the new one from the old
// index and the denominator.
void TQuantizeForm::FillList(uint32_t denominator)
{
    const int previous = CBoxQuantize->currentIndex();
    CBoxQuantize->clear();
    for (const std::string& name : QuantizeStepList(denominator))
        CBoxQuantize->addItem(QString::fromUtf8(name));
    CBoxQuantize->setCurrentIndex(ChooseQuantizeStep(previous, denominator));
}

bool TQuantizeForm::Execute(uint32_t metreUp, uint32_t metreDown, TNEQuantizeChoice& choice)
{
    // The metre is stored before exec() because OKBtnClick checks the step against MetreDown while
    // the dialog is running.
    MetreUp = metreUp;
    MetreDown = metreDown;
    FillList(metreDown);
    if (exec() != QDialog::Accepted)
        return false;
    const int index = CBoxQuantize->currentIndex();
    if (!IsQuantizeStepAllowed(index, MetreDown))
        return false; // OK never closes with such a step; kept for safety
    // The list position is used directly as an index into QuantizeSteps, so both must keep the
    // same order. The check above has to come first: an index of -1 would turn into a huge
    // std::size_t.
    choice.Division = QuantizeSteps[std::size_t(index)].StepsPerWhole;
    choice.Onsets = CBoxQuantizeBegins->isChecked();
    choice.Ends = CBoxQuantizeEnds->isChecked();
    return true;
}

// A refusal returns without accept(), so exec() in Execute keeps running and the user can correct
// the choice.
void TQuantizeForm::OKBtnClick()
{
    switch (CheckQuantizeChoice(CBoxQuantize->currentIndex(), MetreDown, CBoxQuantizeBegins->isChecked(),
                                CBoxQuantizeEnds->isChecked())) {
    case TQuantizeRefusal::StepNotAllowed:
        ShowErrorBox(TranslateText("Error", 10315),
                     TranslateText("Bar beat is not divisible by quantization step", 10328));
        return;
    case TQuantizeRefusal::NoAction:
        ShowErrorBox(TranslateText("Error", 10315), TranslateText("No quantization action is set", 10329));
        return;
    case TQuantizeRefusal::None:
        accept();
        return;
    }
}

// ---- TEditLengthForm --------------------------------------------------------------------------------

TEditLengthForm::TEditLengthForm(QWidget* parent) : TSmallDialog(parent)
{
    setObjectName("EditLengthForm");
    HelpContext = HelpContextId;
    Label1 = Label(ClientArea, "Label1");
    LengthSpin = Spin(ClientArea, "LengthSpin", MinPieceLengthSeconds, MaxPieceLengthSeconds, 1, 2);
    // Only a starting value; Execute replaces it with the caller's length.
    LengthSpin->SetValue(10);
    Label2 = Label(ClientArea, "Label2");
    Label3 = Label(ClientArea, "Label3");
    Label3->setStyleSheet("color: #b00000; font-weight: bold");

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(16, 16, 16, 8);
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(LengthSpin);
    row->addWidget(Label2);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(Label3);
    layout->addStretch();
    TranslateEditLengthForm(this);
}

// The reference is both input and result: it fills the spin, and after OK it receives the clamped
// value, so 20000 would come back as 10000.
bool TEditLengthForm::Execute(double& seconds)
{
    LengthSpin->SetValue(seconds);
    LengthSpin->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    seconds = ClampPieceLength(LengthSpin->GetValue());
    return true;
}

// ---- TNotePropertyForm ------------------------------------------------------------------------------

TNotePropertyForm::TNotePropertyForm(QWidget* parent) : TSmallDialog(parent)
{
    setObjectName("NotePropertyForm");
    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(16, 16, 16, 8);

    // Each question has its own parent widget, so hiding that one widget hides its labels and
    // input together. The outer layout gives hidden panels no room.
    TransposePanel = Named<QWidget>(ClientArea, "TransposePanel");
    Label1 = Label(TransposePanel, "Label1");
    // Three octaves either way, which also fits the int8_t that ExecuteTransposeDialog returns.
    TransposeSpin = Spin(TransposePanel, "TransposeSpin", -36, 36, 1, 0);
    Label2 = Label(TransposePanel, "Label2");
    auto* transposeRow = new QHBoxLayout(TransposePanel);
    transposeRow->addWidget(Label1);
    transposeRow->addWidget(TransposeSpin);
    transposeRow->addWidget(Label2);
    transposeRow->addStretch();

    InstrumentPanel = Named<QWidget>(ClientArea, "InstrumentPanel");
    Label13 = Label(InstrumentPanel, "Label13");
    GMPatchBox = Named<QComboBox>(InstrumentPanel, "GMPatchBox");
    GMPatchBox->setMaxVisibleItems(20);
    auto* instrumentColumn = new QVBoxLayout(InstrumentPanel);
    instrumentColumn->addWidget(Label13);
    instrumentColumn->addWidget(GMPatchBox);

    PanelRelativeVelocity = Named<QWidget>(ClientArea, "PanelRelativeVelocity");
    Label3 = Label(PanelRelativeVelocity, "Label3");
    // Wide enough to take a velocity from 0 to 127 or back in one change.
    RelativeVelocitySpin = Spin(PanelRelativeVelocity, "RelativeVelocitySpin", -127, 127, 1, 0);
    auto* velocityRow = new QHBoxLayout(PanelRelativeVelocity);
    velocityRow->addWidget(Label3);
    velocityRow->addWidget(RelativeVelocitySpin);
    velocityRow->addStretch();

    for (QWidget* panel : {TransposePanel, InstrumentPanel, PanelRelativeVelocity})
        layout->addWidget(panel);
    layout->addStretch();
    TranslateNotePropertyForm(this);
    // Comes last because it touches all three panels; it also sets the first HelpContext.
    ShowPanel(Transpose);
}

// Keeps the visible panel, Visible and HelpContext in step, so switch panels through here rather
// than by setVisible alone.
void TNotePropertyForm::ShowPanel(TPanel panel)
{
    TransposePanel->setVisible(panel == Transpose);
    InstrumentPanel->setVisible(panel == Instrument);
    PanelRelativeVelocity->setVisible(panel == RelativeVelocity);
    Visible = panel;
    HelpContext = panel == Transpose ? TransposeHelpContext
        : panel == Instrument        ? InstrumentHelpContext
                                     : VelocityHelpContext;
}

bool TNotePropertyForm::ExecuteTransposeDialog(int8_t& semitones)
{
    // The window is shared, so every use sets its own title over the one left by the captions or
    // the previous question.
    setWindowTitle(Text("Transpose", 58));
    ShowPanel(Transpose);
    TransposeSpin->SetValue(0);
    TransposeSpin->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    // Truncation goes towards zero: 2.7 gives 2 and -2.7 gives -2.
    semitones = int8_t(std::trunc(TransposeSpin->GetValue()));
    return true;
}

bool TNotePropertyForm::ExecuteInstrumentDialog(int& programme)
{
    setWindowTitle(Text("Select Instrument", 10171));
    ShowPanel(Instrument);
    // Refilling from empty also drops an "<Undefined>" entry left by an earlier call, which would
    // otherwise remain selectable for a defined programme.
    GMPatchBox->clear();
    for (const std::string& name : GetProgramNames())
        GMPatchBox->addItem(QString::fromUtf8(name));
    // Any value outside the names counts as undefined. With 128 names, both -1 and 128 select the
    // extra entry at index 128, and OK then returns 128, so -1 does not survive unchanged.
    const bool undefined = programme < 0 || programme >= ProgramNameCount;
    if (undefined)
        GMPatchBox->addItem(Text("<Undefined>", 10510));
    // Relies on GetProgramNames yielding exactly ProgramNameCount names; otherwise the extra entry
    // would sit at another index.
    GMPatchBox->setCurrentIndex(undefined ? ProgramNameCount : programme);
    GMPatchBox->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    programme = GMPatchBox->currentIndex();
    return true;
}

// The result is a signed difference, not a new velocity. It starts at 0, so OK without an edit
// reports no change.
bool TNotePropertyForm::ExecuteVelocityDialog(int32_t& change)
{
    setWindowTitle(Text("Change Velocity", 10172));
    ShowPanel(RelativeVelocity);
    RelativeVelocitySpin->SetValue(0);
    RelativeVelocitySpin->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    change = int32_t(std::trunc(RelativeVelocitySpin->GetValue()));
    return true;
}
