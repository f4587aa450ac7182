// TMidiPropertyForm: the MIDI properties dialog (copyright text, key signature with major or
// minor, tempo, metre) over a notes collection. Made once and reused; it holds its share of the
// notes only while it is shown. "Analyse" estimates the key through the composition analysis
// dialog (GetMidiWindowServices().ShowFeatures).
#pragma once

#include "app/MidiProperties.h"
#include "foundation/Ptr.h"
#include "foundation/ui/DialogBases.h"

#include <span>
#include <string>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class TMidiPropertyForm : public TBasicOptions {
    Q_OBJECT
public:
    explicit TMidiPropertyForm(QWidget* parent = nullptr);

    // The notes being edited (empty while the dialog is not shown) and whether the last showing
    // changed them.
    TPtr<TNotes> Notes;
    bool Changed = false;

    QLineEdit* CopyrightEdit;
    QComboBox* SMidiKey;
    QRadioButton* SMidiMajor;
    QRadioButton* SMidiMinor;
    QPushButton* DetectBtn;
    QSpinBox* SMidiMeterU;
    QComboBox* SMidiMeterD;
    QSpinBox* SMidiTempo;

    // The values to write: those last set, with every field the user has changed since taken from
    // its control. A field left alone keeps the value set even where its control cannot show it (a
    // tempo beyond the spin, a denominator beyond the list, a copyright the edit box would alter).
    TMidiPropertyValues GetValues() const;
    // Shows the values (each control at the nearest value it holds) and counts every field as
    // untouched.
    void SetValues(const TMidiPropertyValues& values);

public slots:
    void FormShow();
    void OKBtnClick();
    void DefaultBtnClick();
    void DetectBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The values last set and the fields the user changed since (in the order of the values).
    enum TField { fCopyright, fKey, fMinor, fTempo, fMetreUp, fDenominator, FieldCount };
    TMidiPropertyValues Given;
    bool Touched[FieldCount] = {};
    bool Filling = false;
    void Touch(TField field);
};

// The program's one dialog (made on first use).
TMidiPropertyForm& MidiPropertyForm();

// Shows the dialog modally on the notes, captioned "<name> properties"; true when it changed them.
bool ExecuteMidiPropertiesDialog(const TPtr<TNotes>& notes, const std::string& name);

// The caption table of the dialog.
std::span<const TCaption> GetMidiPropertyFormCaptions();
void TranslateMidiPropertyForm(TMidiPropertyForm* form);
