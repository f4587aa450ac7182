// The general options dialog: questions, auto-save, start-up, what opens after a transcription,
// temporary files, devices, program changes, note naming and latencies of the general options,
// edited on a working copy that OK assigns to the program's options (GetGenData) and applies.
// Each showing snapshots the plug-in states; Cancel restores them.
#pragma once

#include "foundation/GenData.h"
#include "settings/ui/DialogParts.h"

#include <span>

class QLineEdit;
class QTabWidget;

class TOptions : public TBasicOptions {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 10635;
    explicit TOptions(QWidget* parent = nullptr);

    // 0 General, 1 Processing, 2 Devices, 3 Misc; other numbers keep the page shown last.
    // True when the dialog was closed with OK.
    bool ShowOptionsDialog(int page);

    QTabWidget* TabSettings;
    QWidget *TabGeneral, *TabProcessing, *TabDevices, *TabMisc;
    QGroupBox *AskToGBox, *ShowGB, *AutoSaveGB, *GBoxWhenProcessingWAVE, *GroupBox8, *GroupBox5, *GroupBox4, *GroupBox1,
        *DelayGB;
    QCheckBox *CBoxAskWave, *CBoxAskCloseWave, *CBoxAskMIDI, *CBoxShowWizard, *CBoxBigIcons, *CBoxIntSave, *CBoxRecSave,
        *CBoxAutoOpenNE, *CBoxAutoOpenAnalysis, *CBoxRecToTemp, *CBoxCDToTemp, *CBoxCompressedToTemp,
        *CBoxNoPatchChange;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *WaveLatencyLbl, *MIDILatencyLbl, *MsLbl1, *MsLbl2;
    QLineEdit* EditTempDir;
    QPushButton *EditTempDirBtn, *RemoveTempFilesBtn, *CalibrateWaveBtn, *CalibrateMIDIBtn;
    QComboBox *ComboWAVE_In_Dev, *ComboWAVE_Out_Dev, *ComboMIDI_In_Dev, *ComboMIDI_Out_Dev;
    QRadioButton *RBUseHforSi, *RBUseBforSi;
    TZarnSpinEdit *WaveLatencySEdit, *MIDILatencySEdit;

    zGenData Work;

    void FillDeviceLists();
    void DataToControls();
    bool ControlsToData();
    void OKBtnClick();
    void CancelBtnClick();
    void DefaultBtnClick();
    void RemoveTempFilesBtnClick();
    void CalibrateWaveBtnClick();
    void CalibrateMIDIBtnClick();
    void SelectTempFolder();

protected:
    void showEvent(QShowEvent* event) override; // FormShow
    void reject() override;                     // Cancel, Esc and the close box alike

private:
    void BuildGeneralPage();
    void BuildProcessingPage();
    void BuildDevicesPage();
    void BuildMiscPage();
    zGenData Shown;             // the program's options when the dialog was shown
    bool AppliedFailed = false; // OK stored new options but applying them failed
};

extern const std::span<const TCaption> OptionsCaptions;
void TranslateOptions(TOptions* form);

// The program's dialog (made on first use) and its entry points.
TOptions& GetOptionsForm();
bool ShowOptionsDialog(int page);
bool ShowLatencyOptions();
