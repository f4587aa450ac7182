// TWaveChild: the document window of an audio file. It shows the 5000-column waveform overview
// (built behind the progress window when the window opens; painting reads only the overview), a time
// line in seconds and the selection, set with the mouse, the two second fields or the selection
// commands. It plays the whole file or the selection through the program's shared wave player, shows
// the play position, lets another window follow its playback (IWaveWindowListener), saves the audio
// as a WAV file and hands the selection to the transcription hook.
//
// One audio window at a time: the roads that open audio ask the one-audio-window rule
// (CloseAudioWindowIfAllowed) before OpenWaveDocument (app/DocumentOpening.h).
#pragma once

#include "app/WaveOverview.h"
#include "app/ui/MDIChild.h"
#include "audio/WavData.h"
#include "foundation/ui/Captions.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class TWavePaintBox;
class TWaveTimeLine;
namespace ZarnSpin {
class TZarnSpinEdit;
}

class TWaveChild;

// The play control the main window drives.
class TWavePlayManager : public IPlayWindowManager {
public:
    explicit TWavePlayManager(TWaveChild& window) : Window(window) {}
    void Stop() override;
    void Play() override;
    void Pause() override;
    void GoToEnd() override;
    void GoToStart() override;
    bool IsPlaying() override;
    int GetPosition() override;

private:
    TWaveChild& Window;
};

class TWaveChild : public TMDIChild {
    Q_OBJECT
public:
    // Closes the shared player, takes it for this window and selects the output device of the
    // options; throws runtime_error when that device does not exist.
    explicit TWaveChild(TPtr<TWavData> document, QWidget* parent = nullptr);

    // The size the window opens at, whichever road opens it: 640 × 290 at least, so that the
    // waveform strips have room.
    QSize sizeHint() const override;
    ~TWaveChild() override;

    // Opens the window on its document: refuses audio shorter than 4000 samples ("Audio file is too
    // short"), builds the overview as a long task (a cancel keeps what was built) and shows the
    // selection. Throws on failure.
    void OpenDocument();

    // Plays the selection (or prepares it paused) and shows a failure in a box.
    void PlaySelection(bool preparePaused, IWaveWindowListener* listener);
    // The same for a caller that reports failures itself (Sync Play): throws the player's error.
    void StartSelection(bool preparePaused, IWaveWindowListener* listener);
    void PlayAll();
    void Stop();
    void Pause();
    // Stops, selects the range and prepares it paused; throws the player's error.
    void SelectRangeAndPause(int start, int end);
    // End of playback (message 33770): back to idle, the listener is not told.
    void OnPlayFinished();

    void SetSelection(int start, int end);
    void SelectAll();
    void SelectFromStart();
    void SelectToEnd();
    // 0 left, 1 right, 2 sum, 3 difference.
    void SetChannelView(int view);
    int GetChannelView() const { return ChannelView; }
    // 0 play all, 1 play the selection (what the play manager's Play does).
    void SetPlayMode(int mode);
    int GetPlayMode() const { return PlayMode; }

    // Throws runtime_error "This WAVE device does not exist", or the player's error text.
    void SetOutputDevice(const std::string& name);

    // Drops the listener when it is this one (a listening window that goes away calls this).
    void DetachListener(IWaveWindowListener* listener);

    bool CanSave() override { return true; }
    bool CanSaveInPlace() override { return false; }
    bool IsWaveWindow() override { return true; }
    IPlayWindowManager* GetPlayManager() override { return &PlayManager; }
    std::string GetSaveName() override;
    bool SaveToFile(const std::string& path) override;
    bool AskToSaveOnClose() override;

    // The refresh of the play actions from the shared player's state.
    void UpdatePlayActions();
    // The selection fields written from the document (with the spin guard set).
    void RefreshSelectionFields();
    // The user changed a selection field.
    void SelectionFieldChanged();
    // The user left a selection field or pressed Enter in it.
    void SelectionFieldFinished();
    void SpaceKey();

    const TPtr<TWavData>& GetWavData() const { return WavData; }
    const WaveWindow::TWaveOverview& GetOverview() const { return *Overview; }
    const WaveWindow::TPlayFlags& GetPlayFlags() const { return Flags; }
    IWaveWindowListener* GetListener() const { return Listener; }
    int GetLength() const;
    int GetSelStart() const;
    int GetSelEnd() const;

    // Published for the caption table, the main window and tests.
    QAction *doTranscribe, *doPlayAll, *doPlay, *doPause, *doStop, *doSelectAll, *doSelectFromStart, *doSelectToEnd,
        *doChannelLeft, *doChannelRight, *doChannelSum, *doChannelDiff, *doSetPlayModeAll, *doSetPlayModeSelected,
        *doPlayMode;
    QToolBar* SourceToolbar;
    QToolBar* SelectionToolbar;
    QMenu* Transcribe1;
    QMenu* PopupMenu;
    ZarnSpin::TZarnSpinEdit* BegPosSpin;
    ZarnSpin::TZarnSpinEdit* EndPosSpin;
    QToolButton* LengthLabel;
    QWidget* LeftPanel;
    QLabel *LabelL, *LabelR;
    TWavePaintBox* PaintBox1;
    TWaveTimeLine* TimeLine;
    QWidget* PlayShape;
    QWidget* SelBegShape;
    QWidget* SelEndShape;
    QTimer* Timer1;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TWavePaintBox;
    void CreateActions();
    void CreateLayout();
    void SetToolIcons();
    void TranslateWaveChild();
    void Timer1Timer();
    void ShowSelection();
    void PlaceShapes();
    void ResetPlayback();
    void OpenPlayerFile();
    void Transcribe();
    void StopForClose();

    // Mouse on the waveform box.
    void BoxPress(int x, Qt::MouseButton button, Qt::MouseButtons buttons);
    void BoxMove(int x, Qt::MouseButtons buttons);
    void BoxRelease(int x, Qt::MouseButton button);

    TPtr<TWavData> WavData;
    TPtr<hwav> Source;
    TWavePlayManager PlayManager;
    std::shared_ptr<WaveWindow::TWaveOverview> Overview;
    WaveWindow::TPlayFlags Flags;
    IWaveWindowListener* Listener = nullptr;
    QActionGroup* ChannelGroup = nullptr;
    int PlayMode = 0;
    int ChannelView = 2;
    int DragMode = 0;
    int DragAnchor = 0, DragCurrent = 0, DragStart = 0;
    bool SpinGuard = false;
    bool Opened = false;
};

// Makes the window on an audio document and opens it; throws TWindowAlreadyOpened ("Window is already
// opened on this data.") when the document has a window, and passes opening errors on (the window is
// deleted then).
TWaveChild* CreateWaveWindow(const TPtr<TWavData>& document);
// Creates the window and adds it to the main window. Throws like CreateWaveWindow.
TWaveChild* OpenWaveDocument(const TPtr<TWavData>& document);

// The open audio window, or null.
TWaveChild* GetWaveWindow();
// The shared player's position in samples (the clock of the MIDI window and the note editor).
int GetWavePlayerPosition();
// A listening window that goes away: the audio window forgets it.
void DetachWaveWindowListener(IWaveWindowListener* listener);

// The transcription of the selected audio (filled by the conversion pipeline). While empty, the
// Transcribe action stays disabled. Returns the previous hook.
using TWaveTranscriber = std::function<void(TWaveChild& window, const TPtr<TWavData>& document)>;
TWaveTranscriber SetWaveTranscriber(TWaveTranscriber transcriber);

// Fills the device hooks of the shell (output device of the open audio window).
void WireWaveWindow();

// The caption table of the audio window.
std::span<const TCaption> GetWaveChildCaptions();
