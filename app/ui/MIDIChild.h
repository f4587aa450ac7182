// TMIDIChild: the document window of a MIDI document (TMidData). A position slider, a status bar
// with the play time, play commands through the shared notes player (ZarnMidiOut), Sync Play with
// the audio window (each side stops the other), and commands on the document as a whole: transpose,
// set instrument, MIDI file properties, composition analysis, associate with audio, open the
// associated audio, hand it to the note editor, save as a Standard MIDI File.
//
// The window has no undo: Transpose asks before it deletes notes that would leave the key range.
// Windows built elsewhere are reached through GetMidiWindowServices (app/ui/MidiWindowServices.h).
#pragma once

#include "app/MidiWindowLogic.h"
#include "app/ui/MDIChild.h"
#include "foundation/ui/Captions.h"
#include "model/MidData.h"
#include "platform/WindowMessages.h"

#include <cstdint>
#include <span>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QSlider;
class QStatusBar;
class QTimer;
class QToolBar;
class TMIDIChild;

class TMIDIWaveWindowListener final : public IWaveWindowListener {
public:
    explicit TMIDIWaveWindowListener(TMIDIChild* window) : Window(window) {}
    void OnWaveStopped() override;

private:
    TMIDIChild* Window;
};

class TMIDIPlayManager final : public IPlayWindowManager {
public:
    explicit TMIDIPlayManager(TMIDIChild* window) : Window(window) {}
    void Stop() override;
    void Play() override;
    void Pause() override;
    void GoToEnd() override;
    void GoToStart() override;
    bool IsPlaying() override;
    int GetPosition() override;

private:
    TMIDIChild* Window;
};

class TMIDIChild : public TMDIChild {
    Q_OBJECT
public:
    static constexpr int HelpContext = 10660;

    explicit TMIDIChild(TPtr<TWinData> document, QWidget* parent = nullptr);
    ~TMIDIChild() override;

    // Opens the document: length, slider, position 0. Throws runtime_error "MIDI file too short"
    // below 100 ms.
    void OpenDocument();
    // Plays from the position (or prepares it paused) and shows a failure in a box.
    void PlayMidi(bool preparePaused);
    // The same for a caller that reports failures itself (Sync Play): throws.
    void StartMidi(bool preparePaused);
    void Pause();
    void Stop();
    void PlaySync();
    void PlaySyncSafe();
    void SetPosition(int ms);
    void UpdatePlayActions();
    // Window messages 33770, 2027 and 33772 of the shared notes player.
    void OnPlayerMessage(unsigned message);

    QSize sizeHint() const override { return QSize(560, 170); }
    bool IsWaveWindow() override { return false; }
    bool CanSaveAsMIDI() override { return true; }
    bool SaveAsMIDI() override { return SaveAs(); }
    IPlayWindowManager* GetPlayManager() override { return &PlayManager; }
    bool SaveToFile(const std::string& path) override;
    bool AskToSaveOnClose() override;

    // The window's state, for the play manager and tests.
    int GetLengthMs() const { return LengthMs; }
    int GetPositionMs() const { return PositionMs; }
    bool IsPlayingNow() const { return Playing; }
    bool IsPaused() const { return Paused; }
    bool IsSync() const { return Sync; }
    uint8_t GetPlayMode() const { return PlayMode; }
    int GetRememberedInstrument() const { return RememberedInstrument; }
    const TPtr<TMidData>& GetMidData() const { return MidData; }
    IWaveWindowListener* GetWaveWindowListener() { return &Listener; }
    ITimeManager* GetSyncTimeManager() { return &SyncTime; }
    TWindowRef GetWindowRef() { return TWindowRef(this); }

    QSlider* TrackBar1;
    QStatusBar* dxStatusBar;
    QLabel* StatusPanel1;
    QLabel* StatusPanel2; // the position
    QTimer* PlayPosTimer;
    QMenuBar* MainMenu;
    QToolBar* MainBar;
    QToolBar* ExtraBar;
    QMenu* PopupMenu1;

    QAction *doEditMidi, *doPlay, *doPause, *doStop, *doSyncPlay, *doProperty, *doTranspose, *doSetInstrument,
        *doAssociateWithSource, *doOpenSource, *doPlayModeMIDI, *doPlayModeSync, *doPlayMode, *doShowFeatures;

public slots:
    void doEditMidiExecute();
    void doTransposeExecute();
    void doSetInstrumentExecute();
    void doPropertyExecute();
    void doShowFeaturesExecute();
    void doAssociateWithSourceExecute();
    void doOpenSourceExecute();
    void PlayPosTimerTimer();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void TranslateMIDIChild();
    void TrackBar1Change(int position);
    void MoveSlider(int ms);
    void RewindAndPrepare();

    TPtr<TMidData> MidData;
    TMIDIWaveWindowListener Listener{this};
    TMIDISyncPlayTimeManager SyncTime;
    TMIDIPlayManager PlayManager{this};
    uint8_t PlayMode = 0;
    int LengthMs = 0;
    int PositionMs = 0;
    bool Playing = false;
    bool Paused = false;
    bool Sync = false;
    int RememberedInstrument = 128;
    bool SliderGuard = false;
};

// Creates and opens the MIDI window of a document holding a TMidData. Throws TWindowAlreadyOpened
// when the document has a window; passes on what opening throws (the half-built window is deleted).
TMIDIChild* CreateMidiWindow(const TPtr<TWinData>& document);
// CreateMidiWindow, then the window goes into the main window's MDI area.
TMIDIChild* OpenMidiDocument(const TPtr<TWinData>& document);

// The caption table of the MIDI window.
std::span<const TCaption> GetMIDIChildCaptions();
