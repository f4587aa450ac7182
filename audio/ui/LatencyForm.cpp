/*
 * Runs the latency calibration dialog from opening to result. CalibrateWave and CalibrateMidi call
 * SetMode to prepare the click source, then run the dialog modally. StartBtnClick starts the
 * clicks and clears the taps; key presses and clicks on AddBarBtn both end in Tap, which collects
 * offsets in taps. When the end message reaches event, EndOfPlayback turns the taps into
 * latencyResult and enables ButtonOK. Taps and end messages count only while running is set, and
 * SetRunning keeps that flag in step with the buttons.
 */
#include "audio/ui/LatencyForm.h"

#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/Captions.h"
#include "model/Notes.h"
#include "platform/Paths.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <stdexcept>

namespace {

// Each control's name here matches the object name given in the constructor, so a rename must be
// made in both places.
const TCaption LatencyFormTable[] = {
    {"", TCaptionKind::Caption, 722, "Calibrate Device Latency"},
    {"AddBarBtn", TCaptionKind::Caption, 723, "Use Any Key to Tap"},
    {"Label1", TCaptionKind::Caption, 724, "Latency:"},
    {"Label2", TCaptionKind::Caption, 356, "ms"},
    {"CloseBtn", TCaptionKind::Caption, 30, "Cancel"},
    {"HelpBtn", TCaptionKind::Caption, 26, "Help"},
    {"StartBtn", TCaptionKind::Caption, 725, "Start"},
    {"StopBtn", TCaptionKind::Caption, 54, "Stop"},
    {"ButtonOK", TCaptionKind::Caption, 28, "OK"},
};

// Hands the widget back so that the constructor can create, name and store a control in one
// expression.
template <class T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

std::string PlaybackErrorCaption()
{
    return TranslateText("Playback Error", 11031);
}

std::string CalibrationErrorCaption()
{
    return TranslateText("Calibration Error", 10309);
}

} // namespace

const std::span<const TCaption> LatencyFormCaptions(LatencyFormTable);

void TranslateNELatencyForm(TNELatencyForm& form)
{
    ApplyCaptions(&form, LatencyFormCaptions);
}

// The keypad test must come before the plain digits, because Qt gives both the same key code and
// only the keypad flag tells them apart: keypad 5 gives 96 + 5 = 101, while 5 in the top row gives
// 53.
int VirtualKeyOf(int key, bool keypad)
{
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        return 96 + (key - Qt::Key_0);
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key; // the same codes
    // F1 to F24 are consecutive in both numberings, so F5 gives 112 + 4 = 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Select:
        return 41;
    case Qt::Key_Printer:
        return 42;
    case Qt::Key_Execute:
        return 43;
    case Qt::Key_Print:
        return 44;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Help:
        return 47;
    case Qt::Key_Meta:
        return 91;
    case Qt::Key_Menu:
        return 93;
    case Qt::Key_Sleep:
        return 95;
    // The keypad's operator keys have codes of their own. From the main keys an asterisk gives 0,
    // while plus shares 187 with the equals sign below.
    case Qt::Key_Asterisk:
        return keypad ? 106 : 0;
    case Qt::Key_Plus:
        return keypad ? 107 : 187;
    case Qt::Key_Minus:
        return keypad ? 109 : 189;
    case Qt::Key_Period:
        return keypad ? 110 : 190;
    case Qt::Key_Slash:
        return keypad ? 111 : 191;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    case Qt::Key_Semicolon:
        return 186;
    case Qt::Key_Equal:
        return 187;
    case Qt::Key_Comma:
        return 188;
    case Qt::Key_QuoteLeft:
        return 192;
    case Qt::Key_BracketLeft:
        return 219;
    case Qt::Key_Backslash:
        return 220;
    case Qt::Key_BracketRight:
        return 221;
    case Qt::Key_Apostrophe:
        return 222;
    default:
        return 0;
    }
}

TNELatencyForm::TNELatencyForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("NELatencyForm");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    AddBarBtn = Named(new QToolButton(this), "AddBarBtn");
    AddBarBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddBarBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AddBarBtn->setMinimumHeight(48);
    // The button never holds the keyboard focus; key taps come through the event filter instead.
    AddBarBtn->setFocusPolicy(Qt::NoFocus);
    QFont bold = AddBarBtn->font();
    bold.setBold(true);
    AddBarBtn->setFont(bold);

    Label1 = Named(new QLabel(this), "Label1");
    LabelLatency = Named(new QLabel("0", this), "LabelLatency");
    LabelLatency->setFont(bold);
    LabelLatency->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelLatency->setMinimumWidth(48);
    Label2 = Named(new QLabel(this), "Label2");

    StartBtn = Named(new QPushButton(this), "StartBtn");
    StopBtn = Named(new QPushButton(this), "StopBtn");
    ButtonOK = Named(new QPushButton(this), "ButtonOK");
    CloseBtn = Named(new QPushButton(this), "CloseBtn");
    HelpBtn = Named(new QPushButton(this), "HelpBtn");
    // Keeps QDialog from making one of these its default button, which Enter would press.
    for (QPushButton* b : {StartBtn, StopBtn, ButtonOK, CloseBtn, HelpBtn})
        b->setAutoDefault(false);

    auto* latency = new QHBoxLayout;
    latency->addStretch();
    latency->addWidget(Label1);
    latency->addWidget(LabelLatency);
    latency->addWidget(Label2);
    latency->addStretch();
    auto* run = new QHBoxLayout;
    run->addWidget(StartBtn);
    run->addWidget(StopBtn);
    auto* close = new QHBoxLayout;
    close->addStretch();
    close->addWidget(ButtonOK);
    close->addWidget(CloseBtn);
    close->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddBarBtn);
    layout->addLayout(latency);
    layout->addLayout(run);
    layout->addSpacing(8);
    layout->addLayout(close);
    // The window follows the layout's size hint and the user cannot resize it, so it fits captions
    // of any length.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(AddBarBtn, &QToolButton::clicked, this, &TNELatencyForm::AddBarBtnClick);
    connect(StartBtn, &QPushButton::clicked, this, &TNELatencyForm::StartBtnClick);
    connect(StopBtn, &QPushButton::clicked, this, &TNELatencyForm::StopBtnClick);
    // Playback is stopped before the dialog closes. Stop leaves latencyResult alone, so the caller
    // can still read it after accept.
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        CloseBtnClick();
        accept();
    });
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        CloseBtnClick();
        reject();
    });
    connect(HelpBtn, &QPushButton::clicked, this, &TNELatencyForm::HelpBtnClick);

    // Keys reach the form before its controls.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // Has to come after the controls are created and named.
    TranslateNELatencyForm(*this);
    ButtonOK->setEnabled(false);
    // Start is enabled from here on, but StartBtnClick does nothing until SetMode has chosen a
    // click source.
    SetRunning(false);
}

TNELatencyForm::~TNELatencyForm()
{
    // Covers a form that goes away without passing through done, for example when SetMode was
    // called but the dialog was never run.
    player.Close();
}

std::string TNELatencyForm::ClickFilePath()
{
    return GetProgramFolder() + "/tapping.wav";
}

// Returns false only when the wave device or the click file cannot be opened. The mode is stored
// and the display reset even then, so a result from an earlier calibration cannot be accepted by
// mistake.
bool TNELatencyForm::SetMode(TMode newMode)
{
    bool ok = true;
    if (newMode == MidiMode) {
        // The click notes are made on the first MIDI calibration and kept for later ones.
        if (!clickNotes)
            clickNotes = MakeLatencyClickNotes();
    } else if (newMode == WaveMode) {
        // The file is opened only once the device has been set; a failure of either gives the same
        // false.
        ok = player.SetDeviceByName(GetGenData()->WaveOutDevice) && player.Open(ClickFilePath().c_str());
        // Makes the player report the end of the clicks to this form, where event picks up the
        // message.
        player.SetOwner(this, ZM_PLAY_END);
    }
    mode = newMode;
    ShowLatency(0);
    ButtonOK->setEnabled(false);
    SetRunning(false);
    return ok;
}

// Writes latency only when it returns true; after a failure or a cancel the caller's value is
// untouched.
bool TNELatencyForm::CalibrateWave(int& latency)
{
    const std::string caption = CalibrationErrorCaption();
    const std::string reinstall = TranslateText("Reinstall the program, please.", 11027);
    // With an error code, exists does not throw: a path that cannot be checked counts as a missing
    // file.
    std::error_code ec;
    if (!std::filesystem::exists(ClickFilePath(), ec)) {
        ShowErrorBox(caption, std::string(TranslateText("Cannot find \"tapping.wav\".\n", 10307)) + reinstall);
        return false;
    }
    if (!SetMode(WaveMode)) {
        ShowErrorBox(caption, std::string(TranslateText("Cannot open \"tapping.wav\".\n", 10308)) + reinstall);
        return false;
    }
    if (exec() != QDialog::Accepted)
        return false;
    // Only ButtonOK accepts the dialog, and it is enabled only after a successful result, so
    // latencyResult is valid here.
    latency = latencyResult.Latency();
    return true;
}

bool TNELatencyForm::CalibrateMidi(int& latency)
{
    SetMode(MidiMode);
    if (exec() != QDialog::Accepted)
        return false;
    latency = latencyResult.Latency();
    return true;
}

void TNELatencyForm::ShowLatency(int ms)
{
    LabelLatency->setText(QString::number(ms));
}

void TNELatencyForm::SetRunning(bool on)
{
    running = on;
    StartBtn->setEnabled(!on);
    StopBtn->setEnabled(on);
    AddBarBtn->setEnabled(on);
    // The button may still be drawn pressed if playback ended with a key held down.
    AddBarBtn->setDown(false);
    // Lets the first key press of the next run count, even if the last release was not seen.
    keyReleased = true;
}

// Playback is started before anything is cleared. If it fails, the method returns early and an
// earlier result stays on display and can still be accepted.
void TNELatencyForm::StartBtnClick()
{
    if (mode == MidiMode) {
        try {
            auto clicks = GetLatencyClicksPlayer();
            // Thrown to the handler just below, so that a missing player and a failing Play are
            // reported in the same way.
            if (!clicks)
                throw std::runtime_error("MIDI playback is not available.");
            clicks->Play(this, clickNotes);
        } catch (const std::exception& e) {
            ShowExceptionBox(PlaybackErrorCaption(), e);
            return;
        }
    } else if (mode == WaveMode) {
        // The player may stand at the end of the last run or where Stop left it.
        player.SetPosition(0);
        if (!player.Play()) {
            ShowErrorBox(PlaybackErrorCaption(), player.GetErrorText());
            return;
        }
    } else
        return;
    taps.clear();
    ShowLatency(0);
    ButtonOK->setEnabled(false);
    SetRunning(true);
}

// Ends playback without computing anything. As StartBtnClick has disabled ButtonOK, a run stopped
// by hand gives no result to accept. With no mode chosen, only the buttons are reset.
void TNELatencyForm::Stop()
{
    if (mode == MidiMode) {
        if (auto clicks = GetLatencyClicksPlayer())
            clicks->Stop(this);
    } else if (mode == WaveMode)
        player.Stop(true);
    SetRunning(false);
}

void TNELatencyForm::StopBtnClick()
{
    Stop();
}

void TNELatencyForm::CloseBtnClick()
{
    Stop();
}

void TNELatencyForm::HelpBtnClick()
{
    ShowHelpContext(HelpContext);
}

void TNELatencyForm::AddBarBtnClick()
{
    if (running)
        Tap();
}

// Reads the playback position at the moment of the tap and converts it to an offset. A position
// for which LatencyTapOffset gives no value is dropped, and the label keeps the previous tap's
// offset.
void TNELatencyForm::Tap()
{
    unsigned position = 0;
    if (mode == MidiMode) {
        if (auto clicks = GetLatencyClicksPlayer())
            position = clicks->GetPositionMs();
    } else
        position = player.GetPosition();
    if (const auto offset = LatencyTapOffset(position)) {
        taps.push_back(*offset);
        ShowLatency(*offset);
    }
}

// Handles both a normal end and a lost device: an empty loss text means that the clicks played
// through and the taps can be evaluated.
void TNELatencyForm::EndOfPlayback()
{
    // A late message after Stop or Cancel is no end of a calibration.
    if (!running)
        return;
    // The sound device was lost or stopped answering while the clicks played: playback had started, and it is the
    // calibration that fails, without a result.
    std::string lost;
    if (mode == WaveMode && player.HasDeviceFailed())
        lost = player.GetErrorText();
    else if (mode == MidiMode)
        if (auto clicks = GetLatencyClicksPlayer())
            lost = clicks->GetLossText(this);
    // Clears running before any box is shown, so a further end message that arrives meanwhile is
    // ignored by the check at the top.
    Stop();
    if (!lost.empty()) {
        ShowErrorBox(CalibrationErrorCaption(), lost);
        return;
    }
    // Replaces the last tap's offset on the label with the result for the whole run. If the taps
    // cannot be used, ButtonOK stays disabled as StartBtnClick left it.
    latencyResult = ComputeLatency(taps);
    if (latencyResult.Ok) {
        ShowLatency(latencyResult.Latency());
        ButtonOK->setEnabled(true);
        ButtonOK->setFocus();
    } else {
        ShowErrorBox(
            TranslateText("Error calculating latency", 10310),
            TranslateText("The tapping was too uneven to determine the latency.\n Please, try once again.", 10311));
    }
}

// Returns true when the key is used up and must not reach the controls. Escape has two steps: it
// stops a running calibration, and closes the dialog when nothing runs.
bool TNELatencyForm::FormKeyDown(int key)
{
    if (key == LatencyEscapeKey) {
        if (running)
            Stop();
        else {
            CloseBtnClick();
            reject();
        }
        return true;
    }
    // While nothing runs, keys go on to the controls, so the buttons can be worked from the
    // keyboard.
    if (!running || !IsLatencyTapKey(key))
        return false;
    // One press gives one tap. A second key pressed while the first is held is swallowed without a
    // tap.
    if (keyReleased) {
        Tap();
        // Only draws the button pressed. setDown does not emit clicked, so the tap is not counted
        // again through AddBarBtnClick.
        AddBarBtn->setDown(true);
        keyReleased = false;
    }
    return true;
}

bool TNELatencyForm::FormKeyUp(int key)
{
    const bool tapKey = IsLatencyTapKey(key);
    if (tapKey)
        AddBarBtn->setDown(false);
    // The release of any key, not just a tap key, allows the next tap.
    keyReleased = true;
    return running && tapKey;
}

bool TNELatencyForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(e);
        const int vk = VirtualKeyOf(key->key(), key->modifiers() & Qt::KeypadModifier);
        // Repeats of a held key are no taps. They are swallowed during a run so that they do not
        // act on the focused button either.
        if (key->isAutoRepeat())
            return running && IsLatencyTapKey(vk);
        return e->type() == QEvent::KeyPress ? FormKeyDown(vk) : FormKeyUp(vk);
    }
    return QDialog::eventFilter(watched, e);
}

bool TNELatencyForm::event(QEvent* e)
{
    if (e->type() == TWindowMessageEvent::EventType()) {
        const unsigned msg = static_cast<TWindowMessageEvent*>(e)->Msg;
        if (msg == ZM_PLAY_END || msg == ZM_PLAYER_TAKEN)
            EndOfPlayback();
        return true;
    }
    // The filter is installed on the children only, so keys sent to the form itself are passed
    // through it here. A key that a control ignored comes by a second time, which changes nothing
    // more.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && eventFilter(this, e))
        return true;
    return QDialog::event(e);
}

void TNELatencyForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The window system's bringing the window back from minimised is no new opening: the keyboard
    // stays where it was (on OK after a result).
    if (!e->spontaneous())
        StartBtn->setFocus();
}

void TNELatencyForm::FormClose()
{
    if (mode == WaveMode)
        player.Close();
    Stop();
}

// accept, reject and the title bar's close button all end in done, so playback is shut down
// whichever way the dialog closes.
void TNELatencyForm::done(int r)
{
    FormClose();
    QDialog::done(r);
}
