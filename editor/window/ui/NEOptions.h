// TNEOptions, "Sarvel Editor Options": the note editor's options of the general options, on four
// tabs (General, Playback, Focusing, Staff). The dialog edits the options in place: the view options
// marked "at once" reach the active editor while the dialog is open, the others are taken on OK.
// ExecuteNEOptionsDialog (NEDialogEntries.h) keeps the copy that Cancel restores.
#pragma once

#include "settings/ui/DialogParts.h"

#include <span>

struct TNoteEditorOptions;

class TNEOptions : public TBasicOptions {
    Q_OBJECT
public:
    static constexpr int NEOptionsHelpContext = 20700;

    explicit TNEOptions(QWidget* parent = nullptr);

    // Shows the page (0 General, 1 Playback, 2 Focusing, 3 Staff) modally; 1 for OK, 2 for Cancel.
    int Execute(int page);

    QTabWidget* Pages;
    QWidget* GeneralTab;
    QWidget* PlaybackTab;
    QWidget* FocusingTab;
    QWidget* StaveTab;
    QGroupBox* ViewGB;
    QCheckBox* LargeIconsCBox;
    QCheckBox* ShowBarGridCBox;
    QCheckBox* ShowBarsOnTimeline;
    QCheckBox* ThickNoteBorderCBox;
    QCheckBox* ShowGSCBox;
    QCheckBox* HideEmptyTracksCBox;
    QCheckBox* ShowAdditionalNoteInfoCBox;
    QGroupBox* SelectionGB;
    QRadioButton* AddToSelectionRButton;
    QRadioButton* ReplaceSelectionRButton;
    QLabel* Label2;
    TZarnSpinEdit* SlowSpeedSpin;
    QCheckBox* LoopPlaybackCBox;
    QGroupBox* FocusUndoRedoGB;
    QCheckBox* FocusOnUndoCBox;
    QCheckBox* FocusBeforeUndoCBox;
    QGroupBox* FocusWhatGB;
    QRadioButton* SelectionStartRButton;
    QRadioButton* SelectionCenterRButton;
    QGroupBox* MiscGB;
    QCheckBox* FocusOnCutCBox;
    QCheckBox* FocusOnFilterCBox;
    QGroupBox* ShowClefGB;
    QRadioButton* ClefTrebleRBtn;
    QRadioButton* ClefBassRBtn;
    QRadioButton* ClefBothBtn;
    QGroupBox* StaveViewGB;
    QRadioButton* PositionUpRBtn;
    QRadioButton* PositionDownRBtn;
    QRadioButton* PositionFloatingRBtn;
    QGroupBox* ShowHeaderGB;
    QCheckBox* ShowBraceCBox;
    QCheckBox* ShowClefCBox;
    QCheckBox* ShowKeyCBox;
    QCheckBox* ShowMeterCBox;
    QCheckBox* ShowChannel10CBox;

    bool IsLoaded() const { return Loaded; }
    // The options into the controls (nothing is applied meanwhile).
    void OptionsToControls();
    // The controls into the options (only once the controls were filled).
    void ControlsToOptions();

    void ApplyAtOnceClick();
    void LargeIconsCBoxClick();
    void LargeIconsCBoxMouseUp();
    void FocusOnUndoCBoxClick();
    void OKBtnClick();
    void DefaultBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TNoteEditorOptions& Options() const;
    bool Loaded = false;
};

extern const std::span<const TCaption> NEOptionsCaptions;
void TranslateNEOptions(TNEOptions* form);
