// The transcription wizard: choose and open an audio file, choose a recognition preset and
// transcribe, optionally open the result in the note editor, and a closing page with the example
// files. A chosen preset is in effect for this transcription only: the wizard copies the recognition
// settings aside when it is shown and puts them back every time it closes.
#pragma once

#include "app/WizardPages.h"
#include "app/ui/PagedWizard.h"

#include <functional>
#include <span>
#include <string>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class TPresetFrame;

class TTranscribeWizardForm : public TPagedWizard {
    Q_OBJECT
public:
    // The address of the samples page on the web (the query names the wizard and the language).
    static constexpr const char* WebSamplesAddress = "https://zarn.orvalen.example/samples";

    explicit TTranscribeWizardForm(QWidget* parent = nullptr);

    QWidget* PanelOpenFile;
    QTextEdit* REditOpenFileText;
    QGroupBox* GroupBox;
    QLineEdit* EditFileName;
    QPushButton* BttnBrose;
    QWidget* PanelSettings;
    QTextEdit* REditSettingsText;
    TPresetFrame* PresetFrame;
    QPushButton* BttnSettings;
    QWidget* PanelNE;
    QTextEdit* REditNEText;
    QGroupBox* GroupBoxShowNE;
    QRadioButton* RBttnShowNE;
    QRadioButton* RBttnNotShowNE;
    QGroupBox* GroupBox1;
    QPushButton* OpenSamplesFolderBtn;
    QPushButton* GoToWebSamplesBtn;

    TTranscribeWizardPages& Pages() { return PageMachine; }

    // Runs the wizard: back handler (for Back on the first page, and on the preset page in record
    // mode; empty: disabled), the form whose place and size to take (or null), and the record mode.
    // Shows the wizard again while a page handler asks for that (87); returns the last result.
    int Run(std::function<void(TTranscribeWizardForm&)> backHandler, QWidget* boundsForm, bool recordMode);

    void ShowPage(int page) override;

    void BttnBroseClick();
    void BttnSettingsClick();
    void OpenSamplesFolderBtnClick();
    void GoToWebSamplesBtnClick();

    // Where the shell opens folders and addresses (the desktop by default; tests watch it).
    std::function<bool(const std::string&)> ShellOpener;
    // The folder of the example recordings: the program folder's "Samples".
    static std::string SamplesFolder();

protected:
    void FormShow() override;
    void FormClose() override;

private:
    TTranscribeWizardPages PageMachine;
};

extern const std::span<const TCaption> TranscribeWizardFormCaptions;
void TranslateTranscribeWizardForm(TTranscribeWizardForm* form);

// The program's transcription wizard (made on first use and kept).
TTranscribeWizardForm& TranscribeWizard();
int RunTranscribeWizard(std::function<void(TTranscribeWizardForm&)> backHandler, QWidget* boundsForm, bool recordMode);
