// The start-up wizard: offers the basic tasks (transcribe a file, record and transcribe, real-time
// recognition, the quick start guide, close) and hands transcription to the transcription wizard.
#pragma once

#include "app/WizardPages.h"
#include "app/ui/PagedWizard.h"

#include <span>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QTextEdit;

class TStartUpWizardForm : public TPagedWizard {
    Q_OBJECT
public:
    explicit TStartUpWizardForm(QWidget* parent = nullptr);

    QWidget* PanelFirst;
    QTextEdit* REditWelcomeText;
    QGroupBox* GroupBox;
    QRadioButton* RBttnTranscribe;
    QRadioButton* RBttnRecord;
    QRadioButton* RBttnRealTime;
    QRadioButton* RBttnShowHelp;
    QRadioButton* RBttnClose;
    QCheckBox* CBoxShowNextTime;

    // Replaceable by tests before a run.
    TStartupWizardServices Services;
    TStartupWizardPages& Pages() { return PageMachine; }

    void ShowPage(int page) override;
    void CBoxShowNextTimeClick();

    // Goes to page 1 and runs modally; returns the modal result.
    int Run();

private:
    TStartupAction SelectedAction() const;

    TStartupWizardPages PageMachine;
};

extern const std::span<const TCaption> StartUpWizardFormCaptions;
void TranslateStartUpWizardForm(TStartUpWizardForm* form);

// Runs the program's start-up wizard (made on first use and kept); returns its modal result.
int RunStartupWizard();
