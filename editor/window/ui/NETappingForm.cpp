/*
 * Builds the tapping dialog and turns its clicks, mouse presses and key events into calls on the
 * tool object it owns, which does the playing and tapping. Whatever starts or ends a run goes
 * through SetActive, so buttons, options and tool agree on whether tapping is on. Keys come by two
 * routes, the filter on the child widgets and the form's own event(), and both meet in HandleKey.
 * Prepare must come before a run, since it hands the tool the editor state and tells it whether
 * audio exists. The free functions at the end share one instance of the form.
 */
#include "editor/window/ui/NETappingForm.h"

#include "audio/ui/LatencyForm.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ui/WindowOwner.h"
#include "foundation/ui/ZarnSpinEdit.h"
#include "settings/ui/Options.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The first column repeats the object names set in the constructor. ApplyCaptions gets just the
// form and this table, so a name changed on one side must change on the other. LatencyBtn has two
// rows because hint and caption are separate kinds.
const TCaption TappingFormTable[] = {
    {"", TCaptionKind::Caption, 789, "Tapping Tool"},
    {"HelpBtn", TCaptionKind::Caption, 26, "Help"},
    {"StopBtn", TCaptionKind::Caption, 54, "Stop"},
    {"PlaybackGBox", TCaptionKind::Caption, 106, "Playback"},
    {"CloseBtn", TCaptionKind::Caption, 436, "Close"},
    {"AddBarBtn", TCaptionKind::Caption, 723, "Use Any Key to Tap"},
    {"StartBtn", TCaptionKind::Caption, 725, "Start"},
    {"ShowPositionCBox", TCaptionKind::Caption, 790, "Show position"},
    {"PlaybackSpeedLbl", TCaptionKind::Caption, 792, "Speed :"},
    {"RBSour", TCaptionKind::Caption, 793, "Audio"},
    {"RBMIDI", TCaptionKind::Caption, 794, "MIDI at"},
    {"LatencyBtn", TCaptionKind::Hint, 795, "Set playback latency"},
    {"LatencyBtn", TCaptionKind::Caption, 796, "Latency..."},
    {"ResetBtn", TCaptionKind::Caption, 797, "Reset"},
};

// Hands the widget back with its own type, so creating, naming and storing it fit in one
// expression.
template <class T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// QPointer turns null when the form is destroyed, for example together with its parent window, so
// no caller is left with a dangling pointer. The reference lets MakeTappingTool store a new form
// in it.
QPointer<TNETappingForm>& ProgramTool()
{
    static QPointer<TNETappingForm> form;
    return form;
}

} // namespace

const std::span<const TCaption> TappingFormCaptions(TappingFormTable);

void TranslateNETappingForm(TNETappingForm& form)
{
    ApplyCaptions(&form, TappingFormCaptions);
}

TNETappingForm::TNETappingForm(QWidget* parent) : TPlacedDialog(parent)
{
    setObjectName("NETappingForm");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    PlaybackGBox = Named(new QGroupBox(this), "PlaybackGBox");
    RBSour = Named(new QRadioButton(PlaybackGBox), "RBSour");
    RBMIDI = Named(new QRadioButton(PlaybackGBox), "RBMIDI");
    // Radio buttons under one parent exclude each other, so checking RBMIDI in SetActive also
    // unchecks this one.
    RBSour->setChecked(true);
    PlaybackSpeedLbl = Named(new QLabel(PlaybackGBox), "PlaybackSpeedLbl");
    PlaybackSpeedLbl->hide(); // the speed follows "MIDI at" on the same line
    SMIDISpeed = Named(new ZarnSpin::TZarnSpinEdit(PlaybackGBox), "SMIDISpeed");
    SMIDISpeed->SetMinValue(10);
    SMIDISpeed->SetMaxValue(100);
    SMIDISpeed->SetIncrement(5);
    SMIDISpeed->SetPrecision(0);
    SMIDISpeed->SetValue(100);
    SMIDISpeed->setMinimumWidth(64);
    PercentLbl = Named(new QLabel("%", PlaybackGBox), "PercentLbl");
    ShowPositionCBox = Named(new QCheckBox(PlaybackGBox), "ShowPositionCBox");
    ShowPositionCBox->setChecked(true);

    StartBtn = Named(new QPushButton(this), "StartBtn");
    StopBtn = Named(new QPushButton(this), "StopBtn");
    ResetBtn = Named(new QPushButton(this), "ResetBtn");
    AddBarBtn = Named(new QToolButton(this), "AddBarBtn");
    AddBarBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddBarBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AddBarBtn->setMinimumHeight(56);
    // Without focus, a mouse tap leaves the keyboard focus where it was, on StopBtn after a start.
    AddBarBtn->setFocusPolicy(Qt::NoFocus);
    QFont bold = AddBarBtn->font();
    bold.setBold(true);
    AddBarBtn->setFont(bold);
    LatencyBtn = Named(new QPushButton(this), "LatencyBtn");
    HelpBtn = Named(new QPushButton(this), "HelpBtn");
    CloseBtn = Named(new QPushButton(this), "CloseBtn");
    for (QPushButton* b : {StartBtn, StopBtn, ResetBtn, LatencyBtn, HelpBtn, CloseBtn})
        b->setAutoDefault(false);

    auto* midi = new QHBoxLayout;
    midi->addWidget(RBMIDI);
    midi->addWidget(PlaybackSpeedLbl);
    midi->addWidget(SMIDISpeed);
    midi->addWidget(PercentLbl);
    midi->addStretch();
    auto* group = new QVBoxLayout(PlaybackGBox);
    group->addWidget(RBSour);
    group->addLayout(midi);
    group->addWidget(ShowPositionCBox);

    auto* run = new QVBoxLayout;
    run->addWidget(StartBtn);
    run->addWidget(StopBtn);
    run->addWidget(ResetBtn);
    run->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(PlaybackGBox, 1);
    top->addLayout(run);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LatencyBtn);
    bottom->addStretch();
    bottom->addWidget(HelpBtn);
    bottom->addWidget(CloseBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(AddBarBtn);
    layout->addSpacing(4);
    layout->addLayout(bottom);
    // The window follows its size hint, so longer translated captions widen it, and the user can't
    // resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(StartBtn, &QPushButton::clicked, this, &TNETappingForm::StartBtnClick);
    connect(StopBtn, &QPushButton::clicked, this, &TNETappingForm::StopBtnClick);
    connect(ResetBtn, &QPushButton::clicked, this, &TNETappingForm::ResetBtnClick);
    connect(LatencyBtn, &QPushButton::clicked, this, &TNETappingForm::LatencyBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &TNETappingForm::HelpBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TNETappingForm::CloseBtnClick);
    // The mouse taps when the button goes down; the click only shows it up again.
    connect(AddBarBtn, &QToolButton::pressed, this, [this] { Tool.MouseTap(); });
    connect(AddBarBtn, &QToolButton::clicked, this, [this] { AddBarBtn->setDown(false); });

    // The leading :: picks the global function; the plain name would find the member being
    // assigned here.
    ShowLatencyOptions = [] { ::ShowLatencyOptions(); };

    // Keys reach the form before its controls.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    TranslateNETappingForm(*this);
    SetActive(false);
}

TNETappingForm::~TNETappingForm() = default;

// Open comes first because SetActive asks the tool whether audio is available.
void TNETappingForm::Prepare(TNECurrentState* state, bool audioAvailable)
{
    Tool.Open(state, audioAvailable);
    SetActive(false);
}

// Blocks until done() ends the modal loop.
int TNETappingForm::Execute(TNECurrentState* state, bool audioAvailable)
{
    Prepare(state, audioAvailable);
    return exec();
}

// Without audio, RBSour stays disabled even when idle and the choice is forced to RBMIDI. Latency,
// Help and Close are left alone, so they work during a run too.
void TNETappingForm::SetActive(bool active)
{
    Tool.SetActive(active);
    const bool idle = !active;
    StartBtn->setEnabled(idle);
    ShowPositionCBox->setEnabled(idle);
    SMIDISpeed->setEnabled(idle);
    ResetBtn->setEnabled(idle);
    RBMIDI->setEnabled(idle);
    StopBtn->setEnabled(active);
    AddBarBtn->setEnabled(active);
    RBSour->setEnabled(idle && Tool.IsAudioAvailable());
    if (!Tool.IsAudioAvailable())
        RBMIDI->setChecked(true);
    ShowTapButton();
}

// Takes the look from the tool's state and not from the key event, so a key the tool doesn't count
// as a tap leaves the button up.
void TNETappingForm::ShowTapButton()
{
    AddBarBtn->setDown(Tool.IsTapButtonDown());
}

void TNETappingForm::StartBtnClick()
{
    // Drops any fraction: 87.9 would start at 87.
    const int speed = int(std::trunc(SMIDISpeed->GetValue()));
    const bool started = Tool.Start(ShowPositionCBox->isChecked(), RBSour->isChecked() && RBSour->isEnabled(), speed);
    // A failed start returns to the idle controls. StopBtn has to be enabled before it can take
    // the focus.
    SetActive(started);
    if (started)
        StopBtn->setFocus();
}

void TNETappingForm::StopBtnClick()
{
    Tool.Stop();
    SetActive(false);
    StartBtn->setFocus();
}

void TNETappingForm::ResetBtnClick()
{
    Tool.Reset();
    SetActive(false);
}

void TNETappingForm::LatencyBtnClick()
{
    if (ShowLatencyOptions)
        ShowLatencyOptions();
}

void TNETappingForm::HelpBtnClick()
{
    ShowHelpContext(HelpContext);
}

void TNETappingForm::CloseBtnClick()
{
    reject();
}

// Expects a key press or release, as the cast is unchecked; both callers test the type first. True
// means the key is used up and goes no further.
bool TNETappingForm::HandleKey(QEvent* e)
{
    auto* key = static_cast<QKeyEvent*>(e);
    const int vk = VirtualKeyOf(key->key(), key->modifiers() & Qt::KeypadModifier);
    if (e->type() == QEvent::KeyRelease) {
        const bool swallowed = Tool.KeyUp(vk, key->isAutoRepeat());
        ShowTapButton();
        return swallowed;
    }
    // F1 is the help key: it never taps, it shows the tool's help (the program's help key,
    // foundation/ui/HelpKey.h, takes it first where the program has installed it).
    if (vk == HelpKey) {
        // Holding F1 opens the help once; the repeats are swallowed.
        if (!key->isAutoRepeat())
            HelpBtnClick();
        return true;
    }
    switch (Tool.KeyDown(vk, key->isAutoRepeat())) {
    // The key goes on to the control that has the focus.
    case TNETapKeyFilter::kaNone:
        return false;
    case TNETapKeyFilter::kaStop:
        SetActive(false);
        // Needs the SetActive above it, because a disabled button refuses the focus.
        StartBtn->setFocus();
        return true;
    case TNETapKeyFilter::kaClose:
        reject();
        return true;
    default:
        ShowTapButton();
        return true;
    }
}

// A key that HandleKey declines reaches the child, and if the child ignores it Qt passes it up to
// event(), so HandleKey can see the same key twice.
bool TNETappingForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
        return HandleKey(e);
    return QDialog::eventFilter(watched, e);
}

// Catching keys here puts HandleKey ahead of the dialog's own use of Tab, Enter and Escape.
bool TNETappingForm::event(QEvent* e)
{
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && HandleKey(e))
        return true;
    return TPlacedDialog::event(e);
}

void TNETappingForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The window system's bringing the window back from minimised is no new opening: the keyboard
    // stays where the user left it.
    if (!e->spontaneous())
        StartBtn->setFocus();
}

// Close button, closing key and title bar all arrive here through reject(), so the tool is closed
// and the controls are idle before the modal loop ends.
void TNETappingForm::done(int result)
{
    Tool.Close();
    SetActive(false);
    QDialog::done(result);
}

// The owner matters just when the form is created; later calls return the existing one whatever
// owner they pass.
TNETappingForm& MakeTappingTool(QWidget* owner)
{
    QPointer<TNETappingForm>& form = ProgramTool();
    if (!form)
        form = new TNETappingForm(owner ? owner->window() : nullptr);
    return *form;
}

void ShowTappingTool(QWidget* owner, TNECurrentState* state, bool audioAvailable)
{
    TNETappingForm& form = MakeTappingTool(owner);
    // Must precede Execute, which doesn't return until the form closes.
    OpenAboveAsker(&form, owner);
    form.Execute(state, audioAvailable);
}

// Does nothing while no form exists, so the end of playback may call it at any time.
void SetTappingToolIdleControls()
{
    if (TNETappingForm* form = ProgramTool())
        form->SetActive(false);
}

TNETappingForm* GetTappingTool()
{
    return ProgramTool();
}
