// The Euclid settings dialog: detection sensitivity, overtone filtering and vibrato suppression of
// the Euclid method, edited on a working copy of the caller's recognition settings and written
// back only on OK.
#pragma once

#include "foundation/AlgData.h"
#include "settings/ui/DialogParts.h"

#include <span>

class TEuclidSettingsForm : public TItemsDialog {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 10642;
    explicit TEuclidSettingsForm(QWidget* parent = nullptr);

    // Copies the three items in, runs the dialog; true unless it ended with Cancel.
    QGroupBox* ParametersGBox;
    QLabel *Label4, *Label3, *Label1, *Label6, *Label7, *Label8;
    QSlider *SensitivityTBar, *OvertoneFilteringTBar, *VibratoSuppressionTBar;
    QLabel *SensitivityLbl, *OvertoneFilteringLbl, *VibratoSuppressionLbl;

    void DataToControls() override;
    bool ControlsToData();
    void DefaultBtnClick();
    void OKBtnClick();

private:
};

extern const std::span<const TCaption> EuclidSettingsCaptions;
void TranslateEuclidSettingsForm(TEuclidSettingsForm* form);
extern const std::span<const char* const> EuclidItemKeys;
