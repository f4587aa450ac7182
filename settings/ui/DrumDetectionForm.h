// The drum-detection settings dialog: the fourteen "Pitch.Drums." items, edited on a working copy of
// the caller's recognition settings and written back only on OK, with a short preview of each
// group's instrument.
#pragma once

#include "foundation/AlgData.h"
#include "settings/ui/DialogParts.h"

#include <span>

class TDrumDetectionForm : public TItemsDialog {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 10644;
    explicit TDrumDetectionForm(QWidget* parent = nullptr);

    QGroupBox *ParametersGBox, *PercussionsGBox;
    QCheckBox *DiffInstrumentsCBox, *DiffVelocityCBox;
    QSlider* SensitivityTBar;
    QLabel *SensitivityLbl, *Label4, *Label17, *Label5, *Label1, *Label15, *Label7, *Label2, *Label3, *Label6;
    QCheckBox *LowPitchCBox, *MediumPitchCBox, *HighPitchCBox;
    QComboBox *LowPitchKeyCBox, *HighPitchKeyCBox;
    TZarnSpinEdit *LowPitchOctaveSEdit, *HighPitchOctaveSEdit;
    QComboBox *LowPitchInstrumentCBox, *MediumPitchInstrumentCBox, *HighPitchInstrumentCBox;
    TZarnSpinEdit *LowBoostSEdit, *MediumBoostSEdit, *HighBoostSEdit;
    QPushButton *LowPlayBtn, *MediumPlayBtn, *HighPlayBtn;
    QWidget* RangePanel;
    QLabel *RangeLowLbl, *RangeHighLbl;

    int LowMarginKey = 32;
    int HighMarginKey = 72;

    void DataToControls() override;
    bool ControlsToData();
    void DiffInstrumentsCBoxClick();
    void LowPitchCBoxClick();
    void MediumPitchCBoxClick();
    void HighPitchCBoxClick();
    void UpdateLowRange();
    void UpdateHighRange();
    void ShowRange();
    void SensitivityTBarChange();
    void PlayInstrument(int index);
    void DefaultBtnClick();
    void OKBtnClick();

private:
    void EnableGroups(bool differentiate);
    bool Updating = false;
};

extern const std::span<const TCaption> DrumDetectionCaptions;
extern const std::span<const char* const> DrumItemKeys;
void TranslateDrumDetectionForm(TDrumDetectionForm* form);
// "G#-2" for key 32.
QString MarginKeyName(int key);
