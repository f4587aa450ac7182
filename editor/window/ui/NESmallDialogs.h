// The note editor's one-value dialogs: TQuantizeForm (the quantization step and what to snap),
// TEditLengthForm (the piece's length in seconds) and TNotePropertyForm (a transposition, an
// instrument or a relative velocity change, one panel at a time). Each is made once for the
// program and keeps its controls between uses (the quantize list keeps its last step).
#pragma once

#include "editor/model/NEDialogs.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/ZarnSpinEdit.h"

#include <cstdint>
#include <span>

class QCheckBox;
class QComboBox;
class QLabel;

class TQuantizeForm : public TSmallDialog {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 20840;

    explicit TQuantizeForm(QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* CBoxQuantize;
    QCheckBox* CBoxQuantizeBegins;
    QCheckBox* CBoxQuantizeEnds;

    // Fills the list for the metre and runs the dialog; on OK the choice takes the step and the two
    // check boxes. Cancel leaves the choice as it was.
    bool Execute(uint32_t metreUp, uint32_t metreDown, TNEQuantizeChoice& choice);
    // Refuses a step that does not suit the metre (also no step at all) and a choice without an
    // action, each with its message; the dialog then stays open.
    void OKBtnClick();

private:
    void FillList(uint32_t denominator);

    uint32_t MetreUp = 4;
    uint32_t MetreDown = 4;
};

class TEditLengthForm : public TSmallDialog {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 20820;

    explicit TEditLengthForm(QWidget* parent = nullptr);

    QLabel* Label1;
    ZarnSpin::TZarnSpinEdit* LengthSpin;
    QLabel* Label2;
    QLabel* Label3;

    // Shows the length; on OK it becomes the spin's value within 1 .. 10000 seconds.
    bool Execute(double& seconds);
};

class TNotePropertyForm : public TSmallDialog {
    Q_OBJECT
public:
    enum TPanel { Transpose, Instrument, RelativeVelocity };
    static constexpr int TransposeHelpContext = 20845;
    static constexpr int InstrumentHelpContext = 10660;
    static constexpr int VelocityHelpContext = 20850;

    explicit TNotePropertyForm(QWidget* parent = nullptr);

    QWidget* TransposePanel;
    QLabel* Label1;
    ZarnSpin::TZarnSpinEdit* TransposeSpin;
    QLabel* Label2;
    QWidget* InstrumentPanel;
    QLabel* Label13;
    QComboBox* GMPatchBox;
    QWidget* PanelRelativeVelocity;
    QLabel* Label3;
    ZarnSpin::TZarnSpinEdit* RelativeVelocitySpin;

    void ShowPanel(TPanel panel);
    TPanel VisiblePanel() const { return Visible; }

    // Each starts its panel afresh (spins at 0) and answers on OK.
    bool ExecuteTransposeDialog(int8_t& semitones);
    // A programme 0..127, or 128 (undefined), which adds "<Undefined>" after the 128 names.
    bool ExecuteInstrumentDialog(int& programme);
    bool ExecuteVelocityDialog(int32_t& change);

private:
    TPanel Visible = Transpose;
};

extern const std::span<const TCaption> QuantizeFormCaptions;
extern const std::span<const TCaption> EditLengthFormCaptions;
extern const std::span<const TCaption> NotePropertyFormCaptions;
void TranslateQuantizeForm(TQuantizeForm* form);
void TranslateEditLengthForm(TEditLengthForm* form);
void TranslateNotePropertyForm(TNotePropertyForm* form);
