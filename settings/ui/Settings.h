// The recognition settings dialog: method and parameters, note building, tuning and MIDI defaults
// of the recognition settings, edited on a working copy that OK assigns to the program's settings
// (GetAlgData). Presets "zset" hold the whole settings, equalizer block included. It opens the
// drum-detection and Euclid dialogs on the working copy and shows the equalizer window.
#pragma once

#include "foundation/AlgData.h"
#include "settings/ui/DialogParts.h"

#include <span>
#include <string>
#include <vector>

class QListWidget;
class QTabWidget;
class TDrumDetectionForm;
class TEuclidSettingsForm;
class TEqualizerPlugin;

class TSettings : public TGenOptions {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 10640;
    // Edits the program's recognition settings; the equalizer goes through GetEqualizerPlugin.
    explicit TSettings(QWidget* parent = nullptr);
    ~TSettings() override;

    // 0 "Wave->Pitch", 1 "Pitch->MIDI", 2 "MIDI Options"; other numbers keep the page shown last.
    int ShowPage(int page);

    QTabWidget* TabSettings;
    QWidget *TabWaveGS, *TabGSMid, *TabTuning, *TabMIDI;
    // Wave->Pitch
    QGroupBox *PitchMethodGB, *AlgSetupGBox;
    QListWidget* SPitchMethod;
    QWidget *PDPanelEuclid, *PDPanelDrums, *PDPanelAdvSens;
    QLabel *Label23, *Label13, *Label4, *Label6;
    QPushButton *SetupEuclidBtn, *SetupDrumsBtn, *BShowEqualizer;
    QSlider* SAdvSensBass;
    QCheckBox *SAdvSensATune, *SAdvSensHarm, *SAdvSensMono;
    // carriers of methods the list does not offer (never shown)
    QWidget* HiddenPanel;
    QLabel *LabelFFT, *Label2, *LabelSens, *Label19, *Label20, *Label21;
    QSlider *SFFTBass, *SSensBass, *SCorrBass;
    QCheckBox* SCorrATune;
    TZarnSpinEdit* SEOnsetSensitivity;
    QComboBox* CBOnsetSet;
    // Pitch->MIDI
    QGroupBox *GroupBox7, *BoxPeak;
    QLabel *Label8, *Label5, *LabelPeak, *Label7, *Label9, *Label10;
    TZarnSpinEdit *SMinDuration, *SMinVelocity, *SPeakVoice;
    QCheckBox* SSingleTrack;
    QSlider* PBVelocityRange;
    // Tuning
    QCheckBox *SDetectGlobalTuning, *SDetectGlobalTuningIfLocalUsed;
    QLabel *Label12, *LGlobalTuning, *Label17, *Label18;
    QSlider* TBManualTuning;
    // MIDI Options
    QLabel *Label11, *Label1, *Label3;
    QComboBox *SMusicPatch, *SMidiKey, *SMidiMeterD;
    QPushButton* GMPatchPlayBtn;
    QGroupBox *GroupBox3, *GroupBox4, *GroupBox5;
    QCheckBox* SAutoDetermineKey;
    QRadioButton *SMidiMajor, *SMidiMinor;
    TZarnSpinEdit *SMidiMeterU, *SMidiTempo;

    halgdat Work;
    TDrumDetectionForm* DrumDetectionForm;
    TEuclidSettingsForm* EuclidSettingsForm;

    void DataToControls();
    bool ControlsToData();
    void PreviewEqualizer();
    void LoadOnsetPresets();
    void SelectOnsetPreset(const std::string& name);
    void PlayPatchPreview(int program);

    void OKBtnClick();
    void CancelBtnClick();
    void DefaultBtnClick();
    void SPitchMethodClick(QObject* sender);
    void SAdvSensMonoClick();
    void SDetectGlobalTuningClick();
    void TBManualTuningChange();
    void BShowEqualizerClick();
    void SetupDrumsBtnClick();
    void SetupEuclidBtnClick();
    void GMPatchPlayBtnClick();
    void ControlChange(QObject* sender);

protected:
    void showEvent(QShowEvent* event) override; // FormShow
    void reject() override;                     // Cancel, Esc and the close box alike

private:
    void BuildWavePage();
    void BuildHiddenCarriers();
    void BuildMidiPage();
    void BuildTuningPage();
    void BuildOptionsPage();
    void ConnectChanges();
    std::vector<QWidget*> MethodPanels;
};

extern const std::span<const TCaption> SettingsCaptions;
void TranslateSettings(TSettings* form);

// The program's dialog (made on first use, with an application) and its entry point: shows it on
// the page (as ShowPage) and returns the modal result.
TSettings& GetSettingsForm();
int ExecuteRecognitionSettings(int page = -1);
