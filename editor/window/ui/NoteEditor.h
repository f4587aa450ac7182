// TNoteEditor: the note editor's document window. It shows one note-editor document as a piano roll
// over the spectrogram of its source, with a time ruler, a piano keyboard, a Note Map, a Track Editor
// and a Tips panel, in a main window of its own (docks, toolbars, a status bar of nine panels) that
// lives inside the shell's document window.
//
// The shell's document window (TMDIChild) owns the binding to the document, the caption and the
// close question; it builds the editor inside itself, through OpenNoteEditorWindow, and tells it
// what the editor must do on the way: SaveToFile, BeforeCloseQuery, FormClose. What the editor needs
// back from the shell it asks through INoteEditorHost.
//
// Everything runs on the interface thread. Player threads reach the window only through posted
// window messages (33770 end of playback, 2027 player taken), which the window handles in event().
#pragma once

#include "editor/model/NEEditorModel.h"
#include "editor/model/NEView.h"
#include "editor/window/NEActions.h"
#include "editor/window/NEColorScheme.h"
#include "editor/window/NEMouseTools.h"
#include "editor/window/NEPlayCommands.h"
#include "editor/window/NEPlayback.h"
#include "editor/window/NETapping.h"
#include "editor/window/NEViewGeometry.h"
#include "editor/window/NEWindowStore.h"
#include "editor/window/SpectrumBackground.h"
#include "editor/window/ui/NEPlayManager.h"
#include "editor/window/ui/NEStave.h"
#include "foundation/ui/Captions.h"

#include <QImage>
#include <QMainWindow>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollBar;
class QStatusBar;
class QTimer;
class QToolBar;
class TNEPaintBox;
class TNEActionBinder;
class TNETrackEditor;
class TNETrackPanel;
class QSpinBox;

// What the editor needs of the document window around it.
class INoteEditorHost {
public:
    virtual ~INoteEditorHost() = default;
    // After a note-editor file was written: the path becomes the document's, with caption, hint and
    // recent files (the base document window's save).
    virtual void BindSavedPath(const std::string& path) = 0;
    // The content of the "Tips" panel (none: the panel stays empty).
    virtual QWidget* MakeTipsPanel(QWidget* parent)
    {
        (void)parent;
        return nullptr;
    }
    // The audio window of the document's source recording (opened when open is set); false when
    // there is none. The others act on that window; stopped is called when its playback stops.
    virtual bool FindSourceAudioWindow(bool open)
    {
        (void)open;
        return false;
    }
    virtual void SelectSourceAudioRangeAndPause(int32_t begin, int32_t end) { (void)begin, (void)end; }
    virtual void PlaySourceAudio(std::function<void()> stopped) { (void)stopped; }
    virtual void StopSourceAudio() {}
    virtual bool IsSourceAudioPlaying() { return false; }
    // Samples of the source recording.
    virtual int32_t GetSourceAudioPosition() { return 0; }
    // The audio file to associate with the document, suggesting path; "" when cancelled.
    virtual std::string BrowseSourceAudio(const std::string& path)
    {
        (void)path;
        return {};
    }
    // The MIDI properties dialog on the notes, with the window's caption; true on OK.
    virtual bool ExecuteMidiProperties(const TPtr<TNotes>& notes, const std::string& caption)
    {
        (void)notes, (void)caption;
        return false;
    }
};

class IMIDIRecorder;
class INotePreview;
class TNEMIDIRecordOperation;

// The note preview stream (the program's TNoteMIDIStream; tests use a fake).
class INEPreviewStream {
public:
    virtual ~INEPreviewStream() = default;
    virtual void PlayNote(const TSimpleNote& note) = 0;
    virtual void StartNote(const TSimpleNote& note) = 0;
    virtual void StopNote(const TSimpleNote& note) = 0;
};

// The outcome of a save: written and bound; a MIDI file written while the window keeps standing for
// its note-editor document (the document stays unsaved); nothing written.
enum class TNESaveResult { Failed, Saved, WrittenNotBound };

class TNoteEditor : public QMainWindow,
                    public INEView,
                    private INEGeometryHost,
                    private INEMouseHost,
                    private INEPlaybackView,
                    private INEPlaybackBackend,
                    private INETappingWindow {
    Q_OBJECT
public:
    // Builds the window over the document (which must be a note-editor document) in the fixed order
    // of its members; Initialize makes it ready to show.
    TNoteEditor(const TPtr<TNEData>& document, INoteEditorHost* host, QWidget* parent = nullptr);
    ~TNoteEditor() override;

    void Initialize();
    bool IsInitialized() const { return Initialized; }

    // The memory a window takes beside its document once it is open and painted, for a document
    // that shows `content`, on the largest of the screens there are: what the road that opens
    // documents into editors has LoadNEData leave free, so that what opens can be saved.
    static std::uint64_t WindowMemory(const TNEWindowContent& content);

    // Saves the document: a ".mid" or ".rmi" path as a Standard MIDI File (WrittenNotBound), any
    // other as a note-editor file bound to the window (Saved). A failure is shown in a box captioned
    // "Error writing Sarvel Editor file" and gives Failed; the window and its binding stay as they were.
    TNESaveResult SaveToFile(const std::string& path);
    // The first step of closing: the view options and the dock layout are stored (also when the user
    // then keeps the window open).
    void BeforeCloseQuery();
    // The window closes: playback stops.
    void FormClose();

    // The window's menus ("&Edit", "&View", "&Tool", "&Play"), for the shell to show in the main
    // window's menu bar while this window is active.
    QMenuBar* BuildMainMenu(QWidget* parent);

    void ApplyViewOptions(bool placeStave);
    // The Track Editor hides nameless tracks without notes while on.
    void SetHideEmptyTracks(bool hide);
    void StoreViewOptions();
    void ApplyLargeIcons();
    void ApplyColors();
    void Relayout();
    bool HasSpectrum() const { return SpectrumPresent; }
    bool IsSpectrumShown() const { return SpectrumPresent && ShowSpectrum; }
    bool IsNoteMapVisible() const;
    bool IsTimeRulerVisible() const;
    // Whether the window is the current one of the workspace it shows in (a window on its own always
    // is). While it is not, its Track Editor, when floating, is away: hidden, to come back as the
    // user left it when the window is current again. A docked one stays inside its window.
    void SetCurrentInWorkspace(bool current);
    // The Track Editor as the user chose it: shown also while it is away. Showing a floating one while
    // the window is not current leaves it away until the window is.
    bool IsTrackEditorShown() const;
    void ShowTrackEditor(bool shown);

    // The play state (0 idle ... 7 stop request) and play mode (0 MIDI, 1 MIDI slowly, 2 audio, 3
    // audio + MIDI); playback itself belongs to the editor's playback.
    int GetPlayState() const { return Playback->GetPlayState(); }
    // The last play state asked for (7 asks to stop for good).
    int GetLastRequestedPlayState() const { return LastRequestedPlayState; }
    bool SetPlayState(int state);
    int GetPlayMode() const { return Playback->GetPlayMode(); }
    void SetPlayMode(int mode);
    int GetStartMode() const { return Playback->GetStartMode(); }
    void SetStartMode(int mode);
    bool IsPlaying() override { return Playback->IsPlaying(); }
    // The play commands the window's play manager and its actions share.
    void Play() { Playback->Play(); }
    void StopPlaying() { SetPlayState(7); }
    void Pause() { Playback->Pause(); }
    void GoToEnd() { Playback->GoToEnd(); }
    void GoToStart() { Playback->GoToStart(); }
    int32_t GetPlayPosition() { return Playback->GetPlayPosition(); }
    // The play control the window offers the main window.
    TNEPlayManager& GetPlayManager() { return PlayManager; }
    int GetTool() const { return Mouse->GetTool(); }
    void SetTool(int tool);
    TNEMouseTools& GetMouseTools() { return *Mouse; }
    TNEPlayback& GetPlayback() { return *Playback; }
    TNESelectionCommands& GetSelectionCommands() { return *SelectionCommands; }
    // The players and the preview stream (tests put fakes in; null: the program's own).
    void SetPlaybackBackend(INEPlaybackBackend* backend);
    void SetPreviewStream(INEPreviewStream* stream) { PreviewStream = stream; }
    // The play, zoom and scroll commands: their state now (GetPlayActionState rules them) and running
    // one by its action name (false: not one of them, or held back by a text edit's focus).
    TNEPlayConditions GetPlayConditions();
    bool ExecutePlayCommand(const std::string& name);
    // Undo and redo, scrolling to an off-screen step first as the options say.
    void Undo();
    void Redo();
    void DeleteSelectedNotes();
    void MuteSelectedNotes();
    // The document's source recording: a new one chosen by the user, kept with the document's
    // spectral matrix (or an empty one). A file that does not open is reported and changes nothing.
    void AssociateSourceAudio();
    // Copyright, key, metre and tempo through the MIDI properties dialog; metre and tempo are one
    // undo step. Cancelling changes nothing.
    void EditMidiProperties();

    // Commands (NoteEditorCommands.cpp): the action table with its rules, the binder that makes
    // the window's actions, menus and pop-up menus from it, and the Track Editor.
    TNEActionTable& GetActionTable() { return Actions; }
    TNEActionBinder& GetActionBinder() { return *Binder; }
    TNEActionContext GetActionContext();
    // The rules are evaluated again soon (after a change the window's input did not bring).
    void RequestActionUpdate();
    // A text entry of the window (such as the slow-playback spin) has the focus; a read-only text is
    // none.
    bool IsEditControlFocused() const;
    int GetSelectionMode() const { return SelectionMode; }
    void SetSelectionMode(int mode);
    void ShowCompositionAnalysis();
    TNETrackEditor& GetTrackEditor() { return *TrackEditor; }
    TNETrackPanel& GetTrackPanel() { return *TrackPanel; }
    QMenu* GetPopupMenu(const char* name) const;
    // The Track Editor's colour dialog (modal) on the colour; invalid when cancelled. It keeps its
    // custom colours and options with the window's stored properties.
    QColor RunTrackEditorColorDialog(const QColor& initial);
    TNECustomColors TrackColorCustoms{};
    int TrackColorDialogOptions = 0;
    // Opens a pop-up menu at the global point (the edit menu remembers where for its Paste).
    void ShowPopupMenu(const char* name, const QPoint& global);
    QSpinBox* dxTempPlayMIDISpin = nullptr;

    const TPtr<TNEData>& GetDocument() const { return Document; }
    TNECurrentState& GetState() { return Model.State; }
    TNEEditorModel& GetModel() { return Model; }
    TNoteGroup& GetSelection() { return Model.Selection; }
    const TPixelBuffer& GetBackgroundPicture() const { return Background; }
    const TPtr<HSpectralMatrix>& GetSpectrum() const { return Spectrum; }
    const NEColorSheet& GetSheet() const { return *Sheet; }
    TNEViewGeometry& GetGeometry() { return Geometry; }
    static const TSpectrumPalette& GetSpectrumPalette();
    TNEStave& GetStave() { return Stave; }
    TNEStavePanel* GetStavePanel() const { return StavePanel; }

    // The mouse wheel over the note area: vertical with Shift or near the vertical scroll bar,
    // otherwise horizontal, growing the piece at its end (delta: 120 per notch).
    void MouseWheel(int delta, bool shift);
    bool IsViewNearEnd() const;
    void ExtendByOneSecond();

    // INEView
    bool IsNoteVisible(const TNote* note) override;
    void ScrollToTime(int32_t time) override;
    void CenterOnNote(const TNote* note) override;
    void RequestInvalidate() override;
    void RequestRepaint() override;
    void RedrawPositionBar() override;
    void InvalidateStaveLayout() override { Stave.Changed(); }
    void RemoveNoteFromStave(TNote* note) override { Stave.Units.RemoveNote(note); }
    void UpdateScrollRangeX() override;
    void SetScrollPositionX(int32_t position) override;
    void RefreshView() override;
    void SyncTrackFrames() override;
    void SetResizeEdge(int edge) override { Mouse->SetResizeEdge(edge); }
    int GetResizeEdge() override { return Mouse->GetResizeEdge(); }
    uint32_t GetSpectralLength() override;
    uint32_t GetPlayStartPosition() override { return uint32_t(std::max(0, Playback->GetStartPosition())); }
    NENoteAttributes GetDefaultNoteAttributes() override;
    bool JoinOverlappingNotes() override { return GlueMode; }
    // The note clipboard is every editor's: a cut or copy here refreshes the paste commands of all
    // open editors (UpdateAllNoteEditorClipboardActions), each through its UpdateClipboardActions.
    void NoteClipboardChanged() override;
    void UpdateClipboardActions();
    bool StartTappingPlayback(bool showPosition, bool useAudio, int speedPercent) override;
    void StopTappingPlayback() override;
    void TapBarAtPlayPosition() override;
    // The tapping tool over this editor (F5): modal; the bar grid is shown, the play mode comes back
    // when it closes.
    void RunTappingTool();
    TNETapping& GetTapping() { return *Tapping; }
    // MIDI recording (Record MIDI): records the MIDI input into the document from the view start
    // until playback stops; "Error starting MIDI recording." when the input cannot start.
    void StartMidiRecording();
    bool StartRecordTimer() override;
    bool StopPlayback() override;
    // Follows every change of the selection (the model calls it): the count in the status bar and
    // the commands that depend on the selection.
    void ShowSelectedCount(uint32_t count) override;

    // Controls, with the names the rest of the editor uses.
    TNEPaintBox *MainPaintBox = nullptr, *PianoPaintBox = nullptr, *TimeLinePaintBox = nullptr,
                *PositionBarImage = nullptr;
    QWidget *MainEditorPanel = nullptr, *MainClientPanel = nullptr, *TopPanel = nullptr, *PianoPanel = nullptr,
            *EditPanel = nullptr, *RightPanel = nullptr, *BottomPanel = nullptr, *StaveTopPanel = nullptr,
            *StaveBottomPanel = nullptr, *PositionBarPanel = nullptr, *TrackEditorPanel = nullptr;
    QScrollBar *ScrollBarX = nullptr, *ScrollBarY = nullptr;
    QStatusBar* dxStatusBar = nullptr;
    std::array<QLabel*, 9> StatusPanels{};
    QDockWidget *dxTrackEditorDockPanel = nullptr, *dxTipsDockPanel = nullptr, *dxStaveDockPanel = nullptr;
    QToolBar *MainMenuBar = nullptr, *ToolsBar = nullptr, *EditBar = nullptr, *SelectionBar = nullptr,
             *MiscBar = nullptr, *ZoomBar = nullptr, *NoteMapBar = nullptr, *PlayCtrlBar = nullptr, *ExtraBar = nullptr;
    QTimer *AutoScrollTimer = nullptr, *RepaintTimer = nullptr, *PlayPosTimer = nullptr;
    QAction *doZoomIn = nullptr, *doZoomOut = nullptr, *doZoomNormal = nullptr, *doZoomXIn = nullptr,
            *doZoomXOut = nullptr, *doZoomYIn = nullptr, *doZoomYOut = nullptr, *doZoomNormalNoCaption = nullptr,
            *doShowGS = nullptr, *doShow3D = nullptr, *doShowPostitionBar = nullptr, *doShowTrackEditor = nullptr,
            *doShowTimeRuler = nullptr, *doToggleTips = nullptr, *doShowAdditionalNoteInfo = nullptr,
            *doToggleBarsGrid = nullptr, *doCursorShowRuler = nullptr, *doToggleBarsOnTimeLine = nullptr,
            *doPlayMIDIMode = nullptr, *doPlayMIDISlowMode = nullptr, *doPlaySourceMode = nullptr,
            *doPlayBothMode = nullptr;

    QMenu *PlayWhereMenu = nullptr, *PlayWhatMenu = nullptr;

    // The save dialog of the window: extension, filter and title.
    std::string SaveDlgDefaultExt, SaveDlgFilter, SaveDlgTitle;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TNoteEditorPainter;

    void BuildControls();
    void BuildToolbars();
    // Every toolbar command's picture; then the pictures that follow the window's state.
    void SetToolIcons();
    // Start/Stop shows Stop's picture while playing, Play's otherwise; "Play Where" and "Play What"
    // show the picture of the chosen start mode and play mode.
    void UpdatePlayImages(bool playing);
    void BuildDocks();
    void BuildStatusBar();
    void TranslateNoteEditor();
    // INEGeometryHost
    void ApplyScrollBars(const TNEScrollBarModel& x, const TNEScrollBarModel& y) override;
    void RebuildBackground(int32_t firstColumn, int32_t columnCount) override;
    TNEToolState GetToolState() override;
    void MoveNoteMapView() override;
    void SetCursorKind(int kind) override;
    void SetAutoScrollTimer(int intervalMs) override;
    void Repaint(bool synchronous) override;
    bool FindBarAt(int32_t x) override { return Mouse->FindBarAt(x); }
    void ReapplyDrag() override { Mouse->ReapplyDrag(); }
    void PlayToolScrub(int32_t time) override { Mouse->PlayToolScrub(time); }
    void RefreshSelectionRect() override { SelectionCommands->RefreshSelectionRect(); }

    // The mouse (NoteEditorMouse.cpp).
    void BuildMouseAndPlayback();
    void BuildCommands();
    INEDialogs* GetDialogs();
    void RegisterCommands();
    void RunNoteOperation(TNENoteOperation& operation);
    // After a change of the selection by anything but the mouse over the notes (commands, undo and
    // redo, the track rows): the track frames, the status bar's fields and count, the view and the
    // Note Map.
    void SelectionDisplayChanged();
    void RunSelectionFilter(int mode);
    bool HandleCommandKey(QEvent* event);
    void ConnectToolAndPlayActions();
    bool HandleMouse(QObject* watched, QEvent* event);
    void PaintMouseOverlay(QPainter& canvas);
    // Bars on the time ruler: the ruler grows a band for the bar numbers under its seconds.
    void SetBarsOnTimeRuler(bool on);
    int SecondsScaleHeight() const;
    // A selection rectangle: the sheet's SelectionFrame pen around its Selection brush, which
    // darkens what lies below it instead of hiding it.
    void PaintSelectionShape(QPainter& canvas, const QRect& rect) const;
    // The time of the play line, 0 for none: the play position while playing, the scrub time
    // while the play tool is active.
    uint32_t GetPlayCursorTime() const;
    // INEMouseHost
    void PreviewNote(const TSimpleNote& note) override;
    void StartNote(const TSimpleNote& note) override;
    void StopNote(const TSimpleNote& note) override;
    void RepaintNotes() override;
    // After a mouse edit: the Track Editor's rows count the selection as it is now.
    void ArrangeTrackFrames() override;
    void ToolChanged() override;
    void SetTimeLineCursor(int kind) override;
    void SetNoteMapCursor(bool sizeAll) override;
    bool AreBarsOnTimeRuler() override { return BarsOnTimeRuler; }
    void GetNoteMapSize(int32_t& width, int32_t& height) override;
    void OpenNoteMapMenu(int32_t x, int32_t y) override;
    // INEPlaybackView
    void SetPlaying(bool playing) override;
    void StartPositionTimer() override;
    void StopPositionTimer() override;
    void ShowError(const std::string& caption, const std::string& text) override;
    int GetSlowPlaybackSpin() override { return SlowPlaybackPercent; }
    void TappingPlaybackEnded() override;
    bool IsRecording() override;
    int32_t GetRecordTime() override;
    void ApplyRecording() override;
    void FinishRecording() override;
    // INETappingWindow
    void SetTappingPlayMode(int mode) override { SetPlayMode(mode); }
    void SetTappingToolIdle() override;
    void ConnectTapping();
    // INEPlaybackBackend: the shared notes player and the host's audio window.
    void LoadNotes(const TNotes& notes, int tempoPercent, int64_t fromMs, int64_t toMs) override;
    void ResumeMidi(ITimeManager* clock) override;
    void StopMidi() override;
    int64_t GetMidiPositionMs() override;
    bool FindAudioWindow(bool open) override;
    void SelectAudioRangeAndPause(int32_t begin, int32_t end) override;
    void PlayAudio() override;
    void StopAudio() override;
    bool IsAudioPlaying() override;
    int32_t GetAudioPosition() override;
    // The document took a new length: the stave regroups, and the window takes the document's
    // spectral matrix again (a cut gives the document a matrix of its own).
    void DocumentLengthChanged(bool shortened) override;
    // The document's spectral matrix, with its loudest cell refreshed.
    void TakeSpectrum();

    void LoadDockLayout();
    void SaveDockLayout();
    // The docking layout as the user left it: a Track Editor away counts as shown.
    QByteArray SaveDockState();
    // The window's stored properties ("NE Main Window"): the Track Editor's place, size, visibility
    // and auto-hide flag, the stave panels' heights, and the custom colours and options of the
    // Track Editor's colour dialog. Read when the window is built, written when it goes; the
    // floating stave's height is written as it changes instead (FloatingStaveResized).
    void RestoreFormStorage();
    void WriteFormStorage();
    // The floating stave shows with its panel that high, or the user or a zoom made it so: the store
    // follows, so that the next window's floating stave opens as high, also while this one is
    // open. The timer lets a drag come to rest before the store is written.
    void FloatingStaveResized(int height);
    QTimer* FloatingHeightTimer = nullptr;
    void InitTimeScale();
    void ShowNotesAtOpen();
    void FitStaveAtOpen();
    // The stave's vertical scroll bar to the middle of its range.
    void CenterStaveScroll();
    void SelectColorSheet();
    void SyncViewChecks();
    void FillOverview();
    void PreparePositionBarBitmaps();
    void FlushRepaint();
    void UpdateActions();
    // The selection's summary in the status bar (the count follows the selection by itself).
    void ShowNoteStatus();
    // The note under the mouse in the status bar, or the selection's summary.
    void ShowNoteOrLabels() override;
    // The cursor ruler follows the mouse over the note area of the active window (forced: repaint
    // even when it did not leave).
    void UpdateCursorRuler(bool forced);
    void UndoOrRedo(bool redo);
    void UpdateCursorRuler() override { UpdateCursorRuler(true); }
    void OnPlayerMessage(unsigned message);

    // Painting (NoteEditorPaint.cpp).
    void MainPaintBoxPaint(QPainter& canvas, const QRect& clip);
    void PaintNotes(QPainter& canvas, bool noSpectrum);
    void PaintNote(QPainter& canvas, const TSimpleNote& note, int outline, bool noSpectrum, const QColor& pen);
    void PaintBarGrid(QPainter& canvas);
    void PaintTimeLineBars(QPainter& canvas);
    void PaintCursorRuler(QPainter& canvas);
    void PianoPaintBoxPaint(QPainter& canvas, const QRect& clip);
    void TimeLinePaintBoxPaint(QPainter& canvas, const QRect& clip);
    void PositionBarPaint(QPainter& canvas, const QRect& clip);
    // The Note Map's selection, start-of-play and play shapes over its picture.
    void PaintNoteMapShapes(QPainter& canvas, int width, int height);
    QRect NoteMapSelectionRect(int width, int height) const;

public:
    // Repaints the Note Map when its play or start shape has moved.
    void FollowNoteMapShapes();
    // Where the Note Map drew its play shape (-1: none) and its start shape.
    int NoteMapPlayX = -1, NoteMapStartX = 0;

private:
    void DrawCaption(QPainter& canvas, const char* name, int right, int top, int rowHeight, const QColor& colour);
    int RowTop(int key) const;
    int KeyAreaBottom() const;

    // Reads the mouse position relative to the note area.
    class TNECursorReader : public TCursorReader {
    public:
        TNECursorReader(QWidget*& box, const QPoint& last, const bool& seen) : Box(box), Last(last), Seen(seen) {}
        void ReadCursor(int32_t& x, int32_t& y) override;

    private:
        QWidget*& Box;
        const QPoint& Last; // the global position of the last mouse event
        const bool& Seen;
    };

    INoteEditorHost* Host;
    TNEPlayManager PlayManager{this};
    TPtr<TNEData> Document;
    TNEEditorModel Model;
    TNEViewGeometry Geometry;
    QWidget* CursorBox = nullptr;
    TNECursorReader CursorReader{CursorBox, LastMouseGlobal, MouseSeen};
    TNEStave Stave;
    TNEStavePanel* StavePanel = nullptr;
    TPtr<HSpectralMatrix> Spectrum;
    int32_t SourceOffset = 0;
    bool SpectrumPresent = false;
    bool ShowSpectrum = true, Show3D = false;
    const NEColorSheet* Sheet = nullptr; // the sheet of the program's colour scheme in use

    TPixelBuffer Background;
    QImage BackgroundImage; // Background as an image
    TAnaglyphCreator Anaglyph;
    TPixelBuffer Overview;
    bool OverviewValid = false, NoteMapSized = false;
    uint32_t OverviewSpectralLength = 0;
    QImage PianoBitmap;

    int Mode = 0, SelectionMode = 0;
    int LastRequestedPlayState = 0;
    bool GlueMode = false, BarGrid = false, BarsOnTimeRuler = false, LoopPlayback = false, CursorRuler = false;
    std::unique_ptr<TNESelectionCommands> SelectionCommands;
    TNEActionTable Actions;
    TNEActionBinder* Binder = nullptr;
    std::unique_ptr<INEDialogs> WindowDialogs;
    std::unique_ptr<TNETrackPanel> TrackPanel;
    std::unique_ptr<TNETrackEditor> TrackEditor;
    std::map<std::string, QMenu*> PopupMenus;
    // A pop-up menu's press position holds from its opening until its chosen item has run.
    bool PopupMenuOpen = false, RulerMenuOpen = false, ShiftArmed = true;
    unsigned PopupMenuShows = 0;
    int PreviousSelectionMode = 0;
    std::unique_ptr<TNEMouseTools> Mouse;
    std::unique_ptr<TNEPlayback> Playback;
    std::unique_ptr<TNETapping> Tapping;
    INEPreviewStream* PreviewStream = nullptr;
    std::unique_ptr<INEPreviewStream> OwnPreviewStream;
    QPoint LastMouseGlobal;
    bool MouseSeen = false;
    unsigned AudioGeneration = 0; // counts the audio window's playbacks and stops
    std::vector<std::pair<QAction*, bool>> SuspendedActions;
    bool TappingActive = false, StaffShown = true;
    bool CursorOutside = true, CursorRulerDrawn = false;
    int StavePosition = 0;
    bool Initialized = false;
    int32_t PendingScrollX = -1; // a horizontal position asked for before the scroll range grew
    bool HideEmptyTracks = false;
    bool CurrentInWorkspace = true, TrackEditorAway = false, Closed = false;
    int TrackEditorAutoHide = 0; // kept for the store: the docks here do not hide themselves
    int SlowPlaybackPercent = 50;
    // The stored heights of the stave's panels (below, above, floating; 0: none stored), and
    // whether the stave opened with one.
    std::array<int, 3> StoredStaveHeights{};
    bool StaveHeightStored = false;
    // Made at the first recording; the operation goes first, its input and preview after it.
    std::unique_ptr<IMIDIRecorder> MidiInput;
    std::unique_ptr<INotePreview> RecordPreview;
    std::unique_ptr<TNEMIDIRecordOperation> MidiRecording;
};

// The caption table of the note-editor window (applied by its constructor).
std::span<const TCaption> GetNoteEditorCaptions();
// The texts of the score viewer in the window (its pop-up menu and clef buttons).
std::span<const TCaption> GetNoteEditorStaveCaptions();
