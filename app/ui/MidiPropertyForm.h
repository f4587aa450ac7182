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

    TMidiPropertyValues GetValues() const;
    void SetValues(const TMidiPropertyValues& values);

public slots:
    void FormShow();
    void OKBtnClick();
    void DefaultBtnClick();
    void DetectBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// The program's one dialog (made on first use).
TMidiPropertyForm& MidiPropertyForm();

// Shows the dialog modally on the notes, captioned "<name> properties"; true when it changed them.
bool ExecuteMidiPropertiesDialog(const TPtr<TNotes>& notes, const std::string& name);

// The caption table of the dialog.
std::span<const TCaption> GetMidiPropertyFormCaptions();
void TranslateMidiPropertyForm(TMidiPropertyForm* form);
