/*
 * Plays one MIDI document through the MIDI output it shares with other windows, alone or in step
 * with an audio window, and offers commands that change the whole piece. Menu actions, the Space
 * key and the play manager all lead to PlayMidi, Pause, Stop or PlaySyncSafe, which keep the flags
 * Playing, Paused and Sync and the position PositionMs. While notes sound, a timer copies the
 * player's position to the slider; the player's own messages come back through event to
 * OnPlayerMessage. Other windows and dialogs are reached through GetMidiWindowServices, whose
 * entries may be empty and are tested before use. OpenDocument must run after construction, since
 * it sets the length and the slider's scale.
 */
#include "app/ui/MIDIChild.h"

#include "app/ShellHelpers.h"
#include "app/ui/MainForm.h"
#include "app/ui/MidiPropertyForm.h"
#include "app/ui/MidiWindowServices.h"
#include "app/ui/ShellIcons.h"
#include "app/ui/ShellWindows.h"
#include "audio/NotesPlayer.h"
#include "audio/WavData.h"
#include "foundation/FileInfo.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/SessionEnding.h"
#include "foundation/System.h"
#include "foundation/ui/Shell.h"
#include "model/ZarnState.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const char* const MidiWindowError = "MIDI Window Error";

QAction* NewAction(QObject* owner, const char* name, const char* caption)
{
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Runs body and turns any exception into an error box, so nothing is thrown on to Qt's event loop.
// The caller goes on after a failure just as after success, so state set after the call is set in
// both cases. The caption is translated only when a box is shown.
template <class F> void Guarded(const char* caption, int captionId, F&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        ShowExceptionBox(TranslateText(caption, captionId), e);
    } catch (...) {
        ShowUnknownError(TranslateText(caption, captionId));
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Listener and play manager

void TMIDIWaveWindowListener::OnWaveStopped()
{
    // Audio that ends ends the notes too. If Sync still stands, Stop clears it before it calls the
    // audio window, so a second notification from there finds Sync false and goes no further than
    // this window.
    Window->Stop();
}

void TMIDIPlayManager::Stop()
{
    Window->Stop();
}

void TMIDIPlayManager::Play()
{
    // Mode 1 is set by the Sync Play entry of the play mode menu, mode 0 by the plain one.
    if (Window->GetPlayMode() == 1)
        Window->PlaySyncSafe();
    else
        Window->PlayMidi(false);
}

void TMIDIPlayManager::Pause()
{
    Window->Pause();
}

void TMIDIPlayManager::GoToEnd()
{
    Window->SetPosition(MidiLengthMs(*Window->GetMidData()->Notes));
}

void TMIDIPlayManager::GoToStart()
{
    Window->SetPosition(0);
}

bool TMIDIPlayManager::IsPlaying()
{
    // Paused counts as playing here. UpdatePlayActions relies on this to keep Transpose and Set
    // Instrument disabled until the notes are stopped.
    return Window->IsPlayingNow() || Window->IsPaused();
}

int TMIDIPlayManager::GetPosition()
{
    // Converts milliseconds to units of 22050 per second: 2000 ms gives 44100. The product is
    // taken in 64 bits because it would overflow an int from about 97 seconds on.
    return static_cast<int>(static_cast<int64_t>(Window->GetPositionMs()) * 22050 / 1000);
}

// ---------------------------------------------------------------------------------------------
// Construction

TMIDIChild::TMIDIChild(TPtr<TWinData> document, QWidget* parent)
    : TMDIChild(document, parent), MidData(DynamicPtrCast<TMidData>(document)),
      SyncTime([this] { return Sync; },
               [] {
                   // Looked up at each call, so a service installed after this window was built is
                   // still used. Without one the clock reads 0.
                   const auto& position = GetMidiWindowServices().GetWavePlayerPosition;
                   return position ? position() : 0;
               })
{
    setObjectName(QStringLiteral("MIDIChild"));
    setProperty("helpContext", HelpContext);
    // The cast gives null for a document of another kind. The methods below use MidData and its
    // Notes without testing them, so the window must not come into being without both.
    if (!MidData || !MidData->Notes)
        throw std::runtime_error("Internal error. Unknown data type.");
    SaveDlg.DefaultExt = "mid";
    SaveDlg.Filter = MidiFileFilter();
    SaveDlg.Title = "Save MIDI File";

    CreateActions();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MIDI Main Menu"));
    layout->setMenuBar(MainMenu);
    MainBar = new QToolBar(this);
    MainBar->setObjectName(QStringLiteral("MainBar"));
    MainBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    MainBar->setIconSize(QSize(22, 22));
    layout->addWidget(MainBar);
    ExtraBar = new QToolBar(this);
    ExtraBar->setObjectName(QStringLiteral("ExtraBar"));
    // Hidden and never put in the layout: the bar just holds the play mode action with its menu.
    ExtraBar->hide();

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(8, 6, 8, 6);
    TrackBar1 = new QSlider(Qt::Horizontal, panel);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    // MoveSlider counts 50 ms to a slider step, so an arrow key moves 20 steps, or 1 second, and a
    // page key 200 steps, or 10 seconds.
    TrackBar1->setSingleStep(20);
    TrackBar1->setPageStep(200);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    panelLayout->addWidget(TrackBar1);
    SetMainArea(TrackBar1);
    layout->addWidget(panel);
    layout->addStretch(1);

    dxStatusBar = new QStatusBar(this);
    dxStatusBar->setObjectName(QStringLiteral("dxStatusBar"));
    dxStatusBar->setSizeGripEnabled(false);
    StatusPanel1 = new QLabel(dxStatusBar);
    StatusPanel2 = new QLabel(dxStatusBar);
    StatusPanel2->setObjectName(QStringLiteral("StatusPanel2"));
    StatusPanel2->setFixedWidth(177);
    StatusPanel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dxStatusBar->addWidget(StatusPanel1, 1);
    dxStatusBar->addPermanentWidget(StatusPanel2);
    layout->addWidget(dxStatusBar);

    PlayPosTimer = new QTimer(this);
    PlayPosTimer->setObjectName(QStringLiteral("PlayPosTimer"));
    // The same 50 ms as one slider step, so during play the slider advances by about one step per
    // tick.
    PlayPosTimer->setInterval(50);
    connect(PlayPosTimer, &QTimer::timeout, this, &TMIDIChild::PlayPosTimerTimer);
    connect(TrackBar1, &QSlider::valueChanged, this, &TMIDIChild::TrackBar1Change);

    // Needs the actions from CreateActions and the menu bar and tool bars built above, as it only
    // puts the one into the other.
    CreateMenus();
    KeepKeysInWindow(this);
    TranslateMIDIChild();
    setMinimumSize(370, 135);
    resize(560, 170);
}

TMIDIChild::~TMIDIChild()
{
    // The audio window must not keep this window's listener: it keeps it even after it stopped.
    if (Sync)
        Stop();
    if (const auto& detach = GetMidiWindowServices().DetachWaveWindowListener)
        detach(&Listener);
    // Stops the output only if this window holds it, so that closing one window does not silence
    // another.
    if (GetZarnMidiOut().IsOwner(TWindowRef(this)))
        GetZarnMidiOut().Stop(TWindowRef(this));
}

void TMIDIChild::CreateActions()
{
    doEditMidi = NewAction(this, "doEditMidi", "Invoke Note Editor");
    // The audio window's Transcribe has the same key: each takes it only while its window is the
    // active one in the main window (its menus in the main menu bar, or the focus in it).
    doEditMidi->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    doPlay = NewAction(this, "doPlay", "Play");
    doPause = NewAction(this, "doPause", "Pause");
    doStop = NewAction(this, "doStop", "Stop");
    doSyncPlay = NewAction(this, "doSyncPlay", "Sync Play");
    doProperty = NewAction(this, "doProperty", "Edit MIDI File Properties...");
    doTranspose = NewAction(this, "doTranspose", "Transpose");
    doSetInstrument = NewAction(this, "doSetInstrument", "Set Instrument");
    doAssociateWithSource = NewAction(this, "doAssociateWithSource", "Associate with Audio...");
    doOpenSource = NewAction(this, "doOpenSource", "Open Associated Audio");
    doPlayModeMIDI = NewAction(this, "doPlayModeMIDI", "Play");
    doPlayModeSync = NewAction(this, "doPlayModeSync", "Sync Play");
    doPlayMode = NewAction(this, "doPlayMode", "");
    doShowFeatures = NewAction(this, "doShowFeatures", "Composition Analysis");
    // The two modes are not in an action group; their handlers below keep exactly one of them
    // checked.
    for (QAction* action : {doPlayModeMIDI, doPlayModeSync})
        action->setCheckable(true);
    doPlay->setIcon(StandardIcon(QStyle::SP_MediaPlay));
    doPause->setIcon(StandardIcon(QStyle::SP_MediaPause));
    doStop->setIcon(StandardIcon(QStyle::SP_MediaStop));
    doSyncPlay->setIcon(GlyphIcon(QColor(0x2e, 0x8b, 0x57), QStringLiteral("\u25B6\u266A")));
    doTranspose->setIcon(GlyphIcon(QColor(0x3a, 0x6e, 0xa5), QStringLiteral("\u21C5")));
    doSetInstrument->setIcon(GlyphIcon(QColor(0x8a, 0x5a, 0xb0), QStringLiteral("\u266B")));
    doEditMidi->setIcon(GlyphIcon(QColor(0xd0, 0x90, 0x20), QStringLiteral("\u270E")));
    doProperty->setIcon(GlyphIcon(QColor(0x70, 0x70, 0x70), QStringLiteral("i")));
    doShowFeatures->setIcon(GlyphIcon(QColor(0xc8, 0x30, 0x30), QStringLiteral("\u266F")));
    doPlayModeMIDI->setChecked(true);

    connect(doEditMidi, &QAction::triggered, this, &TMIDIChild::doEditMidiExecute);
    connect(doPlay, &QAction::triggered, this, [this] { PlayMidi(false); });
    connect(doPause, &QAction::triggered, this, [this] { Pause(); });
    connect(doStop, &QAction::triggered, this, [this] { Stop(); });
    connect(doSyncPlay, &QAction::triggered, this, [this] { PlaySyncSafe(); });
    connect(doProperty, &QAction::triggered, this, &TMIDIChild::doPropertyExecute);
    connect(doTranspose, &QAction::triggered, this, &TMIDIChild::doTransposeExecute);
    connect(doSetInstrument, &QAction::triggered, this, &TMIDIChild::doSetInstrumentExecute);
    connect(doAssociateWithSource, &QAction::triggered, this, &TMIDIChild::doAssociateWithSourceExecute);
    connect(doOpenSource, &QAction::triggered, this, &TMIDIChild::doOpenSourceExecute);
    connect(doShowFeatures, &QAction::triggered, this, &TMIDIChild::doShowFeaturesExecute);
    // Qt has already toggled the clicked entry, so choosing the mode in force would uncheck it;
    // setting both marks by hand puts that right. setChecked does not emit triggered, so the
    // handlers do not call each other.
    connect(doPlayModeMIDI, &QAction::triggered, this, [this] {
        PlayMode = 0;
        doPlayModeMIDI->setChecked(true);
        doPlayModeSync->setChecked(false);
    });
    connect(doPlayModeSync, &QAction::triggered, this, [this] {
        PlayMode = 1;
        doPlayModeMIDI->setChecked(false);
        doPlayModeSync->setChecked(true);
    });
}

// Places the same action objects in menus, bars and context menu, so enabling or disabling an
// action in UpdatePlayActions shows in all of them. The menu titles stay empty here; the
// constructor calls TranslateMIDIChild once the menus exist.
void TMIDIChild::CreateMenus()
{
    QMenu* edit = MainMenu->addMenu(QString());
    edit->setObjectName(QStringLiteral("Edit1"));
    edit->addAction(doEditMidi);
    edit->addSeparator();
    edit->addAction(doTranspose);
    edit->addAction(doSetInstrument);
    QMenu* view = MainMenu->addMenu(QString());
    view->setObjectName(QStringLiteral("dxBarSubItemView"));
    view->addAction(doShowFeatures);
    QMenu* operations = MainMenu->addMenu(QString());
    operations->setObjectName(QStringLiteral("dxBarSubItem1"));
    operations->addAction(doProperty);
    operations->addSeparator();
    operations->addAction(doAssociateWithSource);
    operations->addAction(doOpenSource);

    for (QAction* action : {doPlay, doPause, doStop, doSyncPlay})
        MainBar->addAction(action);
    MainBar->addSeparator();
    MainBar->addAction(doTranspose);
    MainBar->addAction(doSetInstrument);
    MainBar->addSeparator();
    MainBar->addAction(doEditMidi);
    MainBar->addAction(doProperty);
    MainBar->addAction(doShowFeatures);

    auto* playModeMenu = new QMenu(this);
    playModeMenu->setObjectName(QStringLiteral("PlayModeMenu"));
    playModeMenu->addAction(doPlayModeMIDI);
    playModeMenu->addAction(doPlayModeSync);
    doPlayMode->setMenu(playModeMenu);
    ExtraBar->addAction(doPlayMode);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (QAction* action : {doPlay, doStop, doProperty, doEditMidi})
        PopupMenu1->addAction(action);
}

// ---------------------------------------------------------------------------------------------
// Opening, position and the slider

void TMIDIChild::OpenDocument()
{
    // Resets the play state and fits the slider to the piece. Throws when the piece is shorter
    // than MinMidiLengthMs; CreateMidiWindow then deletes the window.
    Playing = Paused = Sync = false;
    LengthMs = MidiLengthMs(*MidData->Notes);
    if (LengthMs < MinMidiLengthMs)
        throw std::runtime_error(TranslateText("MIDI file too short", 10145));
    const TMidiSliderScale scale = GetMidiSliderScale(LengthMs);
    // A new maximum can make Qt clamp the slider's value and emit valueChanged. With the guard
    // down, TrackBar1Change ignores that and does not seek.
    SliderGuard = false;
    TrackBar1->setMaximum(scale.Maximum);
    TrackBar1->setTickInterval(scale.TickFrequency);
    SliderGuard = true;
    SetPosition(0);
    UpdatePlayActions();
    PositionMs = 0;
}

// Moves the slider without its change being taken for the user's. The former guard value is put
// back instead of true, so a caller that had lowered the guard keeps it lowered.
void TMIDIChild::MoveSlider(int ms)
{
    const bool guard = SliderGuard;
    SliderGuard = false;
    // Whole steps of 50 ms, rounded down: 1230 ms becomes step 24. If this came back through
    // TrackBar1Change, the position would be rounded as well, hence the guard.
    TrackBar1->setValue(ms / 50);
    SliderGuard = guard;
}

void TMIDIChild::TrackBar1Change(int position)
{
    // Only changes made by the user, by mouse or keys, get past this line and seek.
    if (!SliderGuard)
        return;
    SetPosition(SliderToMs(LengthMs, position, TrackBar1->maximum()));
}

// Sets the position everywhere at once: the field, the slider, the time text and the player. The
// timer does not use it, because seeking on each tick would disturb the notes that are sounding.
void TMIDIChild::SetPosition(int ms)
{
    PositionMs = ms;
    MoveSlider(ms);
    StatusPanel2->setText(QString::fromStdString(FormatTimeMs(static_cast<unsigned>(ms))));
    GetZarnMidiOut().Seek(GetWindowRef(), ms);
}

void TMIDIChild::PlayPosTimerTimer()
{
    TNotesPlayer& player = GetZarnMidiOut().GetPlayer();
    player.UpdatePosition();
    const unsigned timeBase = player.GetTimeBase();
    // The player counts in units of timeBase per second: position 48000 at a time base of 24000 is
    // 2000 ms. With a time base of 0 there is nothing to divide by and the last known position
    // stays.
    if (timeBase)
        PositionMs = static_cast<int>(static_cast<int64_t>(player.GetPosition()) * 1000 / timeBase);
    MoveSlider(PositionMs);
    StatusPanel2->setText(QString::fromStdString(FormatTimeMs(static_cast<unsigned>(PositionMs))));
}

// Derives the enabled state of the actions from the flags, the associated audio and the installed
// services. Call it after changing any of these; nothing else refreshes the actions.
void TMIDIChild::UpdatePlayActions()
{
    doPlay->setEnabled(!Playing);
    doStop->setEnabled(Playing || Paused);
    doPause->setEnabled(Playing);
    const bool idle = !PlayManager.IsPlaying();
    doTranspose->setEnabled(idle);
    doSetInstrument->setEnabled(idle);
    doOpenSource->setEnabled(static_cast<bool>(MidData->GSData));
    // Commands whose window is not part of the program stay disabled.
    const TMidiWindowServices& services = GetMidiWindowServices();
    doEditMidi->setEnabled(static_cast<bool>(services.OpenNoteEditorFromMidiWindow));
    doShowFeatures->setEnabled(static_cast<bool>(services.ShowFeatures));
}

// ---------------------------------------------------------------------------------------------
// Playing

void TMIDIChild::PlayMidi(bool preparePaused)
{
    // A failure ends in a box and leaves the flags as StartMidi had them at that moment; the
    // actions are then brought in line with those flags.
    Guarded("Error Playing MIDI", 10405, [&] { StartMidi(preparePaused); });
    UpdatePlayActions();
}

// Loads the notes and either leaves them paused (preparePaused) or starts them. Exceptions pass to
// the caller, which lets PlaySync report through its own box. A call for a state already reached
// does nothing, and a playing window asked to prepare is merely paused.
void TMIDIChild::StartMidi(bool preparePaused)
{
    if (Playing) {
        if (preparePaused)
            Pause();
        return;
    }
    if (Paused && preparePaused)
        return;
    ZarnMidiOut& out = GetZarnMidiOut();
    // Also runs when play goes on after a pause: the notes are handed over again and PositionMs,
    // not the player, says where to continue.
    out.Play(GetWindowRef(), *MidData->Notes, true, 100, Sync ? &SyncTime : nullptr);
    Playing = false;
    Paused = true;
    // Carries the window's position over to the player just loaded. A slider left at 3000 ms while
    // stopped thus makes play begin at 3000 ms.
    SetPosition(PositionMs);
    if (!preparePaused) {
        out.Resume(GetWindowRef(), nullptr);
        Playing = true;
        Paused = false;
        PlayPosTimer->start();
    }
    // Each start drops Sync, so PlaySync has to set it after its last call of StartMidi.
    Sync = false;
    UpdatePlayActions();
}

void TMIDIChild::Pause()
{
    // With nothing playing, Pause loads the notes and leaves them ready at the current position.
    // This cannot loop: StartMidi calls Pause only while Playing is true, and then this branch is
    // skipped.
    if (!Playing) {
        PlayMidi(true);
        return;
    }
    Guarded("Error Playing MIDI", 10405, [this] { GetZarnMidiOut().Pause(GetWindowRef()); });
    Playing = false;
    Paused = true;
    UpdatePlayActions();
}

// Ends play and goes back to 0, along with the audio window if Sync Play is on. It may be called
// in any state. A caller that wants to keep the position must save it first, as OnPlayerMessage
// does.
void TMIDIChild::Stop()
{
    if (Sync && GetZarnState()) {
        TMDIChild* wave = GetZarnState()->GetWaveWindow();
        const auto& stopWave = GetMidiWindowServices().StopWaveWindow;
        if (wave && stopWave) {
            // The audio window tells its listener (this window) that it stopped: clear the flag
            // first so that the nested Stop does not stop it again.
            Sync = false;
            stopWave(wave);
        }
    }
    // Repeated even if a nested Stop has already done it, since without a state object, audio
    // window or service no nested call takes place.
    Playing = Paused = Sync = false;
    PlayPosTimer->stop();
    SetPosition(0);
    GetZarnMidiOut().Stop(GetWindowRef());
    UpdatePlayActions();
}

// Stop leaves Playing and Paused false, so Pause takes its loading branch and the notes end up
// loaded and paused at 0.
void TMIDIChild::RewindAndPrepare()
{
    Stop();
    SetPosition(0);
    Pause();
}

// Readies the audio window first, then starts the notes from 0, and starts the audio last, handing
// it the listener that reports its stop. Throws on failure and may leave one side running, so call
// it through PlaySyncSafe.
void TMIDIChild::PlaySync()
{
    const TMidiWindowServices& services = GetMidiWindowServices();
    const TPtr<TGSData> source = MidData->GSData;
    TMDIChild* wave = services.OpenSourceWaveWindow ? services.OpenSourceWaveWindow(source, true) : nullptr;
    if (!wave)
        throw std::runtime_error(TranslateText("Cannot find corresponding Source File", 10146));
    // The association names the stretch of audio that belongs to the notes, and the audio window
    // is set to it. Without an association the audio window is just stopped and paused.
    if (source) {
        if (services.SelectWaveRangeAndPause)
            services.SelectWaveRangeAndPause(wave, source->From, source->To);
    } else if (services.StopAndPauseWaveWindow) {
        services.StopAndPauseWaveWindow(wave);
    }
    // As RewindAndPrepare and PlayMidi, with the failures left to Sync Play's one box.
    Stop();
    SetPosition(0);
    // The first call loads the notes paused at 0; the second finds Paused set with preparePaused
    // false, so it gets past the early returns, loads them again and resumes.
    StartMidi(true);
    StartMidi(false);
    // Must stand before the audio starts: if PlayWaveWindow throws or the audio stops at once,
    // Stop needs the flag to reach the audio window.
    Sync = true;
    PlayPosTimer->start();
    if (services.PlayWaveWindow)
        services.PlayWaveWindow(wave, &Listener);
}

void TMIDIChild::PlaySyncSafe()
{
    Guarded("Error in Sync Playback", 10403, [this] {
        try {
            // The inner catch stops both sides before Guarded opens its box; otherwise sound could
            // go on behind the box until the user answers it.
            PlaySync();
        } catch (...) {
            // Neither window goes on playing alone.
            Stop();
            throw;
        }
    });
}

// Handles the end of the notes and the loss of the player to another user; other messages are
// ignored. Only the end of the notes rewinds to 0, so a window whose player was taken keeps its
// position and can continue from there.
void TMIDIChild::OnPlayerMessage(unsigned message)
{
    if (message != ZM_PLAY_END && message != ZM_PLAYER_TAKEN)
        return;
    // A device lost while the notes played ends playback there (in Sync Play the audio window's too), and the box
    // says why.
    const std::string lost = message == ZM_PLAY_END ? GetZarnMidiOut().GetLossText(GetWindowRef()) : std::string();
    if (!lost.empty()) {
        // Reads the player once more before Stop resets everything. If the device went at 4200 ms,
        // Stop sets 0 and SetPosition brings 4200 back, so the next Play continues there.
        PlayPosTimerTimer();
        const int at = PositionMs;
        Stop();
        SetPosition(at);
        // No box while the session ends, as it would wait for an answer and hold up the shutdown.
        if (!SessionEnding())
            ShowErrorBox(TranslateText("Error Playing MIDI", 10405), lost);
        return;
    }
    GetZarnMidiOut().Stop(GetWindowRef());
    if (message == ZM_PLAY_END)
        SetPosition(0);
    // Sync is left alone: the audio may outlast the notes, and closing the window must still stop
    // it.
    Playing = Paused = false;
    PlayPosTimer->stop();
    UpdatePlayActions();
}

bool TMIDIChild::event(QEvent* event)
{
    // The type test comes first because the cast below is unchecked. Returning true marks the
    // message as handled.
    if (event->type() == TWindowMessageEvent::EventType()) {
        OnPlayerMessage(static_cast<TWindowMessageEvent*>(event)->Msg);
        return true;
    }
    return TMDIChild::event(event);
}

void TMIDIChild::keyPressEvent(QKeyEvent* event)
{
    // The slider has the keyboard focus but does not use Space, so Qt passes the key up to this
    // window. Space starts plain MIDI play whatever the play mode menu says.
    if (event->key() == Qt::Key_Space) {
        if (Playing)
            Pause();
        else
            PlayMidi(false);
        event->accept();
        return;
    }
    TMDIChild::keyPressEvent(event);
}

void TMIDIChild::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
}

void TMIDIChild::closeEvent(QCloseEvent* event)
{
    // The close query runs in here. If the user cancels, the event comes back ignored and play
    // must go on untouched, so everything that stops sound follows the test.
    TMDIChild::closeEvent(event);
    if (!event->isAccepted())
        return;
    // Sync Play hands the audio window this window's listener: stop the audio window while the
    // listener still lives.
    if (Sync)
        Stop();
    // Needed for plain play, where Sync is false and the Stop above was skipped.
    GetZarnMidiOut().Stop(GetWindowRef());
    if (QWidget* frame = parentWidget(); frame && frame->isMinimized())
        frame->showNormal();
}

// ---------------------------------------------------------------------------------------------
// Document commands

void TMIDIChild::doEditMidiExecute()
{
    if (const auto& open = GetMidiWindowServices().OpenNoteEditorFromMidiWindow)
        open(this);
}

void TMIDIChild::doTransposeExecute()
{
    int shift = 0;
    const auto& dialog = GetMidiWindowServices().ExecuteTransposeDialog;
    // Cancelling and a shift of 0 are treated alike: the notes stay as they are and the document
    // is not marked unsaved.
    if (!(dialog ? dialog(shift) : RunSimpleTransposeDialog(shift)) || shift == 0)
        return;
    TNotes& notes = *MidData->Notes;
    // The window has no undo: ask before notes are lost.
    if (const int lost = CountNotesLeavingRange(notes, shift); lost > 0) {
        const std::string text = std::to_string(lost) + " " +
            TranslateText("note(s) would leave the key range and be deleted.", 11990) + "\n" +
            TranslateText("Transpose anyway?", 11991);
        if (ShowQuestionBox(TranslateText("Transpose", 58), text) != mrYes)
            return;
    }
    TransposeNotes(notes, shift);
    MidData->MarkUnsaved();
}

void TMIDIChild::doSetInstrumentExecute()
{
    // 128 lies outside the programmes 0 to 127 and means that nothing is remembered yet; the
    // dialog then opens with what CommonProgramme finds in the notes.
    if (RememberedInstrument == 128)
        RememberedInstrument = CommonProgramme(*MidData->Notes);
    int programme = RememberedInstrument;
    const auto& dialog = GetMidiWindowServices().ExecuteInstrumentDialog;
    if (!(dialog ? dialog(programme) : RunSimpleInstrumentDialog(programme)))
        return;
    RememberedInstrument = programme;
    // Only a real programme is written: 40 goes to all notes and marks the document unsaved, while
    // a value outside 0 to 127 is remembered but changes no note.
    if (RememberedInstrument >= 0 && RememberedInstrument <= 127) {
        SetAllProgrammes(*MidData->Notes, static_cast<uint8_t>(RememberedInstrument));
        MidData->MarkUnsaved();
    }
}

void TMIDIChild::doPropertyExecute()
{
    // Read before the dialog opens, because the dialog works on these same notes and
    // RebarToWrittenMetre needs the metre as it was.
    const uint32_t metreUp = MidData->Notes->Bars.MetreUp, metreDown = MidData->Notes->Bars.MetreDown;
    if (!ExecuteMidiPropertiesDialog(MidData->Notes, windowTitle().toStdString()))
        return;
    // The saved file takes each beat's tempo from the bars: the piece is laid in bars of the new
    // metre over the old beats, so that it keeps the tempo the dialog shows and no note moves.
    RebarToWrittenMetre(MidData->Notes->Bars, metreUp, metreDown);
    MidData->MarkUnsaved();
}

void TMIDIChild::doShowFeaturesExecute()
{
    const auto& show = GetMidiWindowServices().ShowFeatures;
    // The service is handed the document's own features and notes, and its answer decides whether
    // the document counts as changed.
    if (show && show(MidData->Features, MidData->Notes))
        MidData->MarkUnsaved();
}

// Ties the notes to an audio file chosen by the user, starting the dialog at the file now
// associated, if there is one. Cancelling changes nothing.
void TMIDIChild::doAssociateWithSourceExecute()
{
    std::string path;
    if (MidData->GSData && MidData->GSData->AudioSource)
        path = MidData->GSData->AudioSource->FilePath;
    const auto& browse = GetMidiWindowServices().BrowseOriginalAudioFile;
    const std::string chosen = browse ? browse(path) : BrowseOriginalAudioFile(path);
    if (chosen.empty())
        return;
    const char* caption = TranslateText("Error opening Source File", 10408);
    xGraphics::TWaitCursor wait; // a compressed file is read whole first
    try {
        TPtr<TWavData> audio;
        TWavData::Open(chosen, audio, false);
        // A matrix already held by the association is carried over to the new one; only a document
        // without an association gets a fresh one.
        TPtr<HSpectralMatrix> matrix = MidData->GSData ? MidData->GSData->Matrix : MakeHSpectralMatrix();
        TPtr<TGSData> data;
        TGSData::Create(matrix, audio, "", 0, static_cast<int>(MidData->Notes->GetLength()), data);
        // Assigned last, so if opening or creating throws, the former association stays whole.
        MidData->GSData = data;
    } catch (const std::exception& e) {
        ShowErrorBox(caption, ExceptionText(e) + " " + chosen + " ");
    } catch (...) {
        ShowUnknownError(caption);
    }
    // Open Associated Audio depends on GSData, so it has to be refreshed here.
    UpdatePlayActions();
}

void TMIDIChild::doOpenSourceExecute()
{
    Guarded(MidiWindowError, 10475, [this] {
        if (const auto& open = GetMidiWindowServices().OpenSourceWaveWindow)
            open(MidData->GSData, false);
    });
}

// ---------------------------------------------------------------------------------------------
// Saving

bool TMIDIChild::SaveToFile(const std::string& path)
{
    const char* caption = TranslateText("Error writing MIDI file", 10401);
    try {
        // A handle of its own for the call, so the window stays bound to its document whatever
        // SaveWinDataToFile does with the handle it gets.
        TPtr<TWinData> document = Document;
        SaveWinDataToFile(document, path);
        // Reached only when the file was written. After a failed write the path is not recorded,
        // and the false returned below tells the caller that nothing was saved.
        return TMDIChild::SaveToFile(path);
    } catch (const std::exception& e) {
        ShowExceptionBox(caption, e);
    } catch (...) {
        ShowUnknownError(caption);
    }
    return false;
}

// Replaces the base class's fixed false with the user's setting for MIDI documents.
bool TMIDIChild::AskToSaveOnClose()
{
    return GetGenData()->AskSaveMIDI;
}

// ---------------------------------------------------------------------------------------------
// Opening a window

TMIDIChild* CreateMidiWindow(const TPtr<TWinData>& document)
{
    // One document has at most one window; the caller learns of a second attempt by the
    // exception's own type.
    if (document && document->Window)
        throw TWindowAlreadyOpened(TranslateText("Window is already opened on this data.", 10400));
    auto* window = new TMIDIChild(document);
    try {
        window->OpenDocument();
    } catch (...) {
        // No parent owns the window yet, so it has to be deleted here before the error goes on.
        // The window itself shows no box for this failure.
        delete window;
        throw;
    }
    return window;
}

// Throws as CreateMidiWindow does, before anything is shown. Without a main window, the document
// window appears on its own as a top-level window.
TMIDIChild* OpenMidiDocument(const TPtr<TWinData>& document)
{
    TMIDIChild* window = CreateMidiWindow(document);
    if (TMainForm* form = GetMainForm())
        form->AddDocumentWindow(window);
    else
        window->show();
    return window;
}
