// "Tapping Tool": a small modal tool window of the note editor. Start plays the source audio or the
// notes to the end from the view start; every tap of a key (a held key taps once) or of the big
// button becomes a bar line at the play position; Stop ends the run (one undo step), Reset also
// scrolls back to where the view was when the tool opened. The logic is TNETappingTool.
#pragma once

#include "editor/window/NETapping.h"
#include "foundation/ui/Captions.h"
#include "foundation/ui/DialogBases.h"

#include <functional>
#include <span>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
namespace ZarnSpin {
class TZarnSpinEdit;
}

class TNETappingForm : public TPlacedDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 20810;
    // F1 by virtual-key code.
    static constexpr int HelpKey = 112;

    explicit TNETappingForm(QWidget* parent = nullptr);
    ~TNETappingForm() override;

    // Remembers the editor and its view start, sets the idle controls and shows the form modally.
    int Execute(TNECurrentState* state, bool audioAvailable);
    // What Execute does before showing the form (tests show it themselves).
    void Prepare(TNECurrentState* state, bool audioAvailable);
    // The controls for the idle (false) or tapping (true) state.
    void SetActive(bool active);
    TNETappingTool& GetTool() { return Tool; }

    // Opens the general options on their latency page (the program's; tests replace it).
    std::function<void()> ShowLatencyOptions;

    QGroupBox* PlaybackGBox = nullptr;
    QRadioButton* RBSour = nullptr;
    QRadioButton* RBMIDI = nullptr;
    QLabel* PlaybackSpeedLbl = nullptr;
    ZarnSpin::TZarnSpinEdit* SMIDISpeed = nullptr;
    QLabel* PercentLbl = nullptr;
    QCheckBox* ShowPositionCBox = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* StopBtn = nullptr;
    QPushButton* ResetBtn = nullptr;
    QToolButton* AddBarBtn = nullptr;
    QPushButton* LatencyBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

public slots:
    void StartBtnClick();
    void StopBtnClick();
    void ResetBtnClick();
    void LatencyBtnClick();
    void HelpBtnClick();
    void CloseBtnClick();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    bool HandleKey(QEvent* e);
    void ShowTapButton();

    TNETappingTool Tool;
};

extern const std::span<const TCaption> TappingFormCaptions;
void TranslateNETappingForm(TNETappingForm& form);

// The program's tool, made once with the window of owner (the main window) as its parent; the
// plug-in's dialogs are made this way when it attaches, otherwise on first use.
TNETappingForm& MakeTappingTool(QWidget* owner);
// The program's tool run over an editor.
void ShowTappingTool(QWidget* owner, TNECurrentState* state, bool audioAvailable);
// The program's tool returns to its idle controls (the end of tapping playback).
void SetTappingToolIdleControls();
// The program's tool, when it has been made.
TNETappingForm* GetTappingTool();
