// The note filter dialog: criteria (time, key, channel, velocity, duration, track, patch), each
// with a "not" box, the action (select, add to the selection, narrow it) and the focus choice, and
// presets of the criteria ("znef"). The criteria stay as the user left them from one use to the
// next; the action and the focus choice come from the caller each time.
#pragma once

#include "editor/window/NEDialogValues.h"
#include "editor/window/NENoteRecords.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/ZarnSpinEdit.h"

#include <span>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class TPresetFrame;

class TNENoteFilterForm : public TBasicOptions {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 20800;
    using TSpin = ZarnSpin::TZarnSpinEdit;

    explicit TNENoteFilterForm(QWidget* parent = nullptr);

    TPresetFrame* Presets;

    QCheckBox* TimeCheck;
    QCheckBox* NotTimeCheck;
    TSpin* FromTimeSpin;
    TSpin* ToTimeSpin;
    QCheckBox* KeyCheck;
    QCheckBox* NotKeyCheck;
    QComboBox* FromKeyCBox;
    TSpin* FromOctaveSpin;
    QComboBox* ToKeyCBox;
    TSpin* ToOctaveSpin;
    QCheckBox* ChannelCheck;
    QCheckBox* NotChannelCheck;
    TSpin* FromChannelSpin;
    TSpin* ToChannelSpin;
    QCheckBox* VelocityCheck;
    QCheckBox* NotVelocityCheck;
    TSpin* FromVelocitySpin;
    TSpin* ToVelocitySpin;
    QCheckBox* DurationCheck;
    QCheckBox* NotDurationCheck;
    TSpin* FromDurationSpin;
    TSpin* ToDurationSpin;
    QCheckBox* TrackCheck;
    QCheckBox* NotTrackCheck;
    TSpin* FromTrackSpin;
    TSpin* ToTrackSpin;
    QCheckBox* PatchCheck;
    QCheckBox* NotPatchCheck;
    QComboBox* GMPatchBox;

    QGroupBox* GroupBox2;
    QRadioButton* SelectRBtn;
    QRadioButton* AddSelRBtn;
    QRadioButton* NarrowSelRBtn;
    QCheckBox* FocusOnSelectionCheck;

    // Shows the dialog for the caller's action and focus choice (with the criteria of the last
    // use); on OK the caller's record takes the criteria, the action and the focus choice.
    bool Execute(NENoteFilterSettings& settings);

    // The controls as values, and back (the criteria, the action and the focus choice).
    TNoteFilterControls ReadControls() const;
    void ShowControls(const TNoteFilterControls& controls);

    void OKBtnClick();
    void DefaultBtnClick(); // "Clear"

    // The record the preset frame loads and saves.
    TNEFilterSettingsRecord Work;

private:
    void ControlsToSettings();
    void SettingsToControls();
    void FillKeyLists();
    // A change of a criterion's controls ticks its check box; any change empties the preset name.
    void Edited(QCheckBox* criterion);

    TNEFilterSettingsRecord Cleared;
    int Loading = 0;
};

extern const std::span<const TCaption> NENoteFilterFormCaptions;
void TranslateNENoteFilterForm(TNENoteFilterForm* form);
