// The note editor's mouse, tools, edits and playback: the Qt side of TNEMouseTools and TNEPlayback.
#include "audio/NotesPlayer.h"
#include "audio/PreviewPlayer.h"
#include "audio/WavData.h"
#include "editor/window/ui/NEActionBinder.h"
#include "editor/window/ui/NEPaintBox.h"
#include "editor/window/ui/NETrackPanel.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/Drawing.h"
#include "foundation/ui/WaitCursor.h"
#include "model/GSData.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolBar>

#include <cmath>

namespace {

// The program's preview stream.
class TMidiPreviewStream final : public INEPreviewStream {
public:
    void PlayNote(const TSimpleNote& note) override
    {
        try {
            Stream.PlayNote(note);
        } catch (const std::exception&) {
            // No output device: a preview is silent rather than an error.
        }
    }
    void StartNote(const TSimpleNote& note) override { Stream.StartNote(note); }
    void StopNote(const TSimpleNote& note) override { Stream.StopNote(note); }

private:
    TNoteMIDIStream Stream;
};

// Positions are relative to the widget that received the event, so one converter serves all four
// surfaces. Button names the button that caused the event. On a plain move Qt reports none, and
// Button keeps the initial value of TNEMouseEvent.
TNEMouseEvent ToMouseEvent(const QMouseEvent* me)
{
    TNEMouseEvent e;
    const QPoint p = me->position().toPoint();
    e.X = p.x();
    e.Y = p.y();
    switch (me->button()) {
    case Qt::LeftButton:
        e.Button = TNEMouseEvent::Left;
        break;
    case Qt::RightButton:
        e.Button = TNEMouseEvent::Right;
        break;
    case Qt::MiddleButton:
        e.Button = TNEMouseEvent::Middle;
        break;
    default:
        break;
    }
    // Unlike Button, this is the state after the event: true on the press of the left button and
    // on moves while it is held, false on its own release.
    e.LeftDown = me->buttons().testFlag(Qt::LeftButton);
    const Qt::KeyboardModifiers m = me->modifiers();
    e.Shift = m.testFlag(Qt::ShiftModifier);
    e.Ctrl = m.testFlag(Qt::ControlModifier);
    e.Alt = m.testFlag(Qt::AltModifier);
    return e;
}

} // namespace

// The order matters. Mouse is given a reference to SelectionCommands, so that object must exist
// first, and the timer's handler dereferences Playback. Until Mouse is set, HandleMouse turns
// mouse events away.
void TNoteEditor::BuildMouseAndPlayback()
{
    SelectionCommands = std::make_unique<TNESelectionCommands>(&Model.State, GetDialogs());
    Mouse = std::make_unique<TNEMouseTools>(Model, Geometry, *SelectionCommands, static_cast<INEMouseHost&>(*this));
    // Read once, when Playback is built. Without source data the offset is 0.
    const int32_t offset = Document->GSData ? int32_t(Document->GSData->From) : 0;
    Playback = std::make_unique<TNEPlayback>(Model, Geometry, static_cast<INEPlaybackBackend&>(*this),
                                             static_cast<INEPlaybackView&>(*this), offset);
    // OwnPreviewStream holds the lifetime, while PreviewStream is the plain pointer that
    // PreviewNote, StartNote and StopNote go through and test for null.
    OwnPreviewStream = std::make_unique<TMidiPreviewStream>();
    PreviewStream = OwnPreviewStream.get();
    PositionBarImage->installEventFilter(this);
    connect(PlayPosTimer, &QTimer::timeout, this, [this] { Playback->PositionTimerTick(); });
    ConnectToolAndPlayActions();
    ConnectTapping();
}

// A null backend puts the editor itself back as the backend. Playback must already be built,
// because it is dereferenced without a check.
void TNoteEditor::SetPlaybackBackend(INEPlaybackBackend* backend)
{
    Playback->SetBackend(backend ? *backend : static_cast<INEPlaybackBackend&>(*this));
}

void TNoteEditor::ConnectToolAndPlayActions()
{
    // Actions are found by their object name among the children of the window. A name with no
    // action gives null, and the callers below then skip it.
    const auto action = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
    // Enables the action and ties its trigger to the given function. The connection has this
    // editor as context, so it ends with the editor.
    const auto bind = [&](const char* name, auto run) {
        if (QAction* a = action(name)) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, run);
        }
    };
    bind("doEditMode", [this] { SetTool(mtEdit); });
    bind("doDeleteMode", [this] { SetTool(mtDelete); });
    bind("doNewNoteMode", [this] { SetTool(mtNewNote); });
    bind("doPlayToolMode", [this] { SetTool(mtPlayTool); });
    // The tools are one exclusive group: choosing the current tool again keeps it chosen.
    auto* tools = new QActionGroup(this);
    tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (const char* name : {"doEditMode", "doDeleteMode", "doNewNoteMode", "doPlayToolMode"})
        if (QAction* a = action(name)) {
            a->setCheckable(true);
            tools->addAction(a);
        }
    bind("doUndo", [this] { Undo(); });
    bind("doRedo", [this] { Redo(); });
    // Each handler holds its own std::string copy of the name, since the loop variable is gone by
    // the time the action is triggered. The names must match those that ExecutePlayCommand
    // compares, or the click does nothing.
    for (const char* name : {"doStartStopPlay", "doSetStartPlayModeAll", "doSetStartPlayModeScreen",
                             "doSetStartPlayModeSelection", "doSetStartPlayModeToEnd", "doPlayMIDIMode",
                             "doPlayMIDISlowMode", "doPlaySourceMode", "doPlayBothMode", "doLoopPlayMode"})
        bind(name, [this, command = std::string(name)] { ExecutePlayCommand(command); });
    // Qt flips the check mark of a checkable action before it emits triggered. The command itself
    // flips only Playback->Loop.
    if (QAction* loop = action("doLoopPlayMode"))
        loop->setCheckable(true);
    // These four are in no exclusive group, so clicking the mode already chosen would clear its
    // check mark. SetPlayMode sets all four marks again after each choice and so restores it.
    for (const char* name : {"doPlayMIDIMode", "doPlayMIDISlowMode", "doPlaySourceMode", "doPlayBothMode"})
        if (QAction* a = action(name))
            a->setCheckable(true);
}

// Choosing a tool also puts playback into state 7, the one that doPlayStop sets, so a running
// playback does not go on under a new tool.
void TNoteEditor::SetTool(int tool)
{
    Mouse->SetTool(tool);
    Playback->SetPlayState(7);
    Geometry.UpdateCursor();
}

void TNoteEditor::SetPlayMode(int mode)
{
    Playback->SetPlayMode(mode);
    // The index of a name is its play mode number, the same pairing as the Modes table in
    // ExecutePlayCommand. Reordering one without the other would check the wrong action.
    static const char* const Names[] = {"doPlayMIDIMode", "doPlayMIDISlowMode", "doPlaySourceMode", "doPlayBothMode"};
    // The mode is read back from Playback instead of trusting the argument, so the check mark
    // shows the mode that is really in force.
    for (int i = 0; i < 4; ++i)
        if (QAction* a = findChild<QAction*>(QString::fromLatin1(Names[i])))
            a->setChecked(i == Playback->GetPlayMode());
    UpdatePlayImages(Mode == 1);
}

void TNoteEditor::SetStartMode(int mode)
{
    Playback->SetStartMode(mode);
    UpdatePlayImages(Mode == 1);
}

// ---- the play, zoom and scroll commands ---------------------------------------------------------

TNEPlayConditions TNoteEditor::GetPlayConditions()
{
    // Filled anew on each call from Playback, the model, the options and the geometry. The result
    // is a snapshot and does not follow later changes.
    TNEPlayConditions c;
    c.Playing = Playback->IsPlaying();
    c.Activity = Playback->GetActivityPlaying();
    c.PlayState = Playback->GetPlayState();
    c.StartMode = Playback->GetStartMode();
    c.PlayMode = Playback->GetPlayMode();
    c.Loop = Playback->Loop;
    c.Metronome = GetGenData()->NoteEditor.BarMetronome;
    // True as soon as the document has source data, whether or not an audio window for it is open.
    c.HasSource = bool(Document->GSData);
    c.TextFocus = IsEditControlFocused();
    c.SelectionLeft = Model.Selection.LeftEdge.GetTime();
    c.SelectionRight = Model.Selection.RightEdge.GetTime();
    c.CanZoomIn = Geometry.CanZoomIn(c.Playing);
    c.CanZoomOut = Geometry.CanZoomOut(c.Playing);
    return c;
}

// Returns true when the name is a known command. False means either an unknown name or one held
// back because an edit field has the focus, and the caller cannot tell the two apart.
bool TNoteEditor::ExecutePlayCommand(const std::string& name)
{
    if (IsBlockedByTextFocus(name) && IsEditControlFocused())
        return false;
    TNECurrentState& s = Model.State;
    // TotalLength is unsigned. Capping it at INT32_MAX before the cast keeps a very long piece
    // from turning into a negative time.
    const int32_t total = int32_t(std::min<uint32_t>(s.TotalLength, INT32_MAX));
    static const std::pair<const char*, int> States[] = {
        {"doPlayAll", 1}, {"doPlayScreen", 2}, {"doPlaySelected", 3}, {"doPlayToEnd", 4}};
    static const std::pair<const char*, int> StartModes[] = {{"doSetStartPlayModeAll", 1},
                                                             {"doSetStartPlayModeScreen", 2},
                                                             {"doSetStartPlayModeSelection", 3},
                                                             {"doSetStartPlayModeToEnd", 4}};
    static const std::pair<const char*, int> Modes[] = {
        {"doPlayMIDIMode", 0}, {"doPlayMIDISlowMode", 1}, {"doPlaySourceMode", 2}, {"doPlayBothMode", 3}};
    // The comma runs the command and then returns true. Commands found in these three tables leave
    // here and do not reach the RequestInvalidate at the end, so their setters must ask for any
    // repaint themselves.
    for (const auto& [n, v] : States)
        if (name == n)
            return SetPlayState(v), true;
    for (const auto& [n, v] : StartModes)
        if (name == n)
            return SetStartMode(v), true;
    for (const auto& [n, v] : Modes)
        if (name == n)
            return SetPlayMode(v), true;
    // The screen scrolls aim half a view beyond an edge. With the view starting at 1000 and 800
    // long, backward gives 2 * 1000 - 1400 = 600 and forward gives 1000 + 1200 = 2200. The
    // doubling is done in 64 bits so that a late view start cannot overflow. doTempSlowPlayChange
    // is accepted as known and only causes the repaint.
    if (name == "doStartStopPlay")
        IsPlaying() ? (void)SetPlayState(7) : Playback->Play();
    else if (name == "doPlay")
        Playback->Play();
    else if (name == "doPause")
        Playback->Pause();
    else if (name == "doPlayStop")
        SetPlayState(7);
    else if (name == "doForward")
        Playback->GoToEnd();
    else if (name == "doRewind")
        Playback->GoToStart();
    else if (name == "doLoopPlayMode")
        Playback->Loop = !Playback->Loop;
    else if (name == "doScrollToBegin")
        Geometry.ScrollToTime(0);
    else if (name == "doScrollToEnd")
        Geometry.ScrollToTime(total);
    else if (name == "doScrollScreenBackward")
        Geometry.ScrollToTime(2 * int64_t(s.ViewStart) - s.TimeAtX(s.ViewWidth / 2));
    else if (name == "doScrollScreenForward")
        Geometry.ScrollToTime(s.TimeAtX(s.ViewWidth + s.ViewWidth / 2));
    else if (name == "doTempSlowPlayChange")
        ;
    else
        return false;
    RequestInvalidate();
    return true;
}

// ---- mouse events -------------------------------------------------------------------------------

bool TNoteEditor::HandleMouse(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    // Returning false leaves the event to its normal handling, while true at the end marks it as
    // used up.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    // The surfaces can receive mouse events before the document is loaded or the tools are built.
    if (!Initialized || !Mouse)
        return false;
    const auto* me = static_cast<QMouseEvent*>(e);
    LastMouseGlobal = me->globalPosition().toPoint();
    MouseSeen = true;
    const TNEMouseEvent event = ToMouseEvent(me);
    // Qt sends the second press of a quick pair as a double click instead of a press. Counting it
    // as a press keeps each release matched by a press, so fast clicking with a tool loses
    // nothing.
    const bool down = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    const bool up = type == QEvent::MouseButtonRelease;
    if (watched == MainPaintBox) {
        if (down)
            Mouse->MainMouseDown(event);
        else if (up)
            Mouse->MainMouseUp(event);
        else
            Mouse->MainMouseMove(event);
        ShowNoteOrLabels();
    } else if (watched == PianoPaintBox) {
        if (down)
            Mouse->PianoMouseDown(event);
        else if (up)
            Mouse->PianoMouseUp(event);
        else
            Mouse->PianoMouseMove(event);
    } else if (watched == TimeLinePaintBox) {
        if (down)
            Mouse->TimeLineMouseDown(event);
        else if (up)
            Mouse->TimeLineMouseUp(event);
        else
            Mouse->TimeLineMouseMove(event);
    } else if (watched == PositionBarImage) {
        if (down) {
            // A press on the Note Map moves the keyboard focus to the edit panel, so that it does
            // not stay in a field elsewhere.
            EditPanel->setFocus();
            Mouse->NoteMapMouseDown(event);
        } else if (up) {
            Mouse->NoteMapMouseUp(event);
        } else {
            Mouse->NoteMapMouseMove(event);
        }
    } else {
        return false;
    }
    // Done once, after the tool has handled the event, so that one event with several changes is
    // flushed together.
    Geometry.FlushRepaint();
    return true;
}

// Called near the end of the note area's paint, so the rubber band and the play line lie over the
// notes. It reads the state of the selection commands and of playback and changes neither.
void TNoteEditor::PaintMouseOverlay(QPainter& canvas)
{
    const TNECurrentState& s = Model.State;
    if (SelectionCommands && SelectionCommands->IsRubberBandActive()) {
        // In the scheme's selection colours, as on the piano and the Note Map: a light frame alone
        // would vanish over the light MIDI background.
        const TNESelectionCommands::TRect& r = SelectionCommands->GetRect();
        canvas.save();
        canvas.setCompositionMode(QPainter::CompositionMode_Multiply);
        // Without a scheme the frame is black and the fill white. Under Multiply a white fill
        // leaves the picture as it was, so only the frame shows.
        canvas.setPen(QPen(BgrColour(Sheet ? uint32_t(Sheet->SelectionFrame) : 0u), 1, Qt::DashLine));
        canvas.setBrush(BgrColour(Sheet ? uint32_t(Sheet->Selection) : 0xFFFFFFu));
        // Width and Height are negative when the band is dragged to the left or upwards. For
        // example, Left 200 with Width -50 spans 150 to 200 once normalized.
        canvas.drawRect(QRect(QPoint(r.Left, r.Top), QPoint(r.Left + r.Width, r.Top + r.Height)).normalized());
        canvas.restore();
    }
    // The play line.
    const uint32_t time = GetPlayCursorTime();
    // Time 0 means that there is no play line, as GetPlayCursorTime has no other way to say so.
    // The -1 then fails the range test below.
    const int32_t line = time != 0 ? Geometry.XOfTime(time) : -1;
    if (line >= 0 && line < s.ViewWidth) {
        // Two pixels wide, in the scheme's play-position colour, down to the end of the key rows.
        canvas.setPen(QPen(BgrColour(Sheet ? uint32_t(Sheet->PlayPosition) : 0x0000FFu), 1));
        // DrawnHeight is raised to at least 1, so the last row is never negative: a height of 0
        // gives bottom 0.
        const int bottom = std::max(Geometry.DrawnHeight(), 1) - 1;
        canvas.drawLine(line, 0, line, bottom);
        canvas.drawLine(line + 1, 0, line + 1, bottom);
    }
    // Done here because the note area is repainted as the play line moves, which saves the Note
    // Map a timer of its own.
    FollowNoteMapShapes();
}

void TNoteEditor::PaintSelectionShape(QPainter& canvas, const QRect& rect) const
{
    if (!Sheet)
        return;
    canvas.save();
    // Multiplying tints the area without hiding the dark marks beneath it. The mode is set back
    // before the frame, which must show in its own colour.
    canvas.setCompositionMode(QPainter::CompositionMode_Multiply);
    canvas.fillRect(rect, BgrColour(uint32_t(Sheet->Selection)));
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.setPen(QPen(BgrColour(uint32_t(Sheet->SelectionFrame)), 1));
    canvas.setBrush(Qt::NoBrush);
    // With a one-pixel pen, drawRect covers one pixel more than the rectangle's width and height.
    // Shrinking it by one keeps the frame inside the tinted area.
    canvas.drawRect(rect.adjusted(0, 0, -1, -1));
    canvas.restore();
}

// Playback comes before the play tool, so there is one play line at most. Negative times become 0,
// which callers read as no line.
uint32_t TNoteEditor::GetPlayCursorTime() const
{
    int32_t time = 0;
    if (Playback && Playback->IsPlaying())
        time = Playback->GetPlayPosition();
    else if (Mouse && Mouse->IsPlayToolActive())
        time = Mouse->GetScrubTime();
    return uint32_t(std::max(time, 0));
}

// ---- INEMouseHost -------------------------------------------------------------------------------

void TNoteEditor::PreviewNote(const TSimpleNote& note)
{
    // With no preview stream the three preview calls do nothing, and the edit that asked for the
    // sound goes on.
    if (PreviewStream)
        PreviewStream->PlayNote(note);
}

void TNoteEditor::StartNote(const TSimpleNote& note)
{
    if (PreviewStream)
        PreviewStream->StartNote(note);
}

void TNoteEditor::StopNote(const TSimpleNote& note)
{
    if (PreviewStream)
        PreviewStream->StopNote(note);
}

void TNoteEditor::RepaintNotes()
{
    // repaint paints at once, before the call returns, where update would only queue the painting
    // for the event loop.
    MainPaintBox->repaint();
}

void TNoteEditor::ArrangeTrackFrames()
{
    if (TrackEditor)
        TrackEditor->ArrangeTrackFrames();
}

void TNoteEditor::ToolChanged()
{
    // Indexed by tool number, so the order must follow the tool constants. The null slots are
    // tools without an action of their own.
    static const char* const Names[] = {"doEditMode",    nullptr, nullptr,         "doDeleteMode",
                                        "doNewNoteMode", nullptr, "doPlayToolMode"};
    const int tool = Mouse->GetTool();
    // A tool outside these four, such as the rubber band, leaves the check marks alone, so the
    // toolbar goes on showing the tool it was started from.
    if (tool == mtEdit || tool == mtDelete || tool == mtNewNote || tool == mtPlayTool)
        for (int i = 0; i < 7; ++i)
            if (Names[i])
                if (QAction* a = findChild<QAction*>(QString::fromLatin1(Names[i])))
                    a->setChecked(i == tool);
    // During a drag no command runs: the actions wait until the release.
    const bool suspend = Mouse->IsInDragState() && Mode == 0;
    // The list also serves as the flag for being suspended. A second call during the same drag
    // finds it filled and does nothing. Otherwise it would record the actions as disabled, and the
    // release would restore them that way.
    if (suspend && SuspendedActions.empty()) {
        for (QAction* a : findChildren<QAction*>()) {
            // A menu's own entry follows its action back by itself.
            if (a->menu() || a->property(TNEActionBinder::FollowerProperty).toBool())
                continue;
            SuspendedActions.emplace_back(a, a->isEnabled());
            a->setEnabled(false);
        }
    } else if (!suspend && !SuspendedActions.empty()) {
        // Each action gets back the state it had before the drag, so one that was disabled then
        // stays disabled.
        for (const auto& [a, enabled] : SuspendedActions)
            a->setEnabled(enabled);
        SuspendedActions.clear();
    }
}

void TNoteEditor::SetTimeLineCursor(int kind)
{
    // Kind 1 shows the horizontal sizing cursor, kind 2 the forbidden one, and other values the
    // arrow.
    TimeLinePaintBox->setCursor(kind == 1 ? Qt::SizeHorCursor : kind == 2 ? Qt::ForbiddenCursor : Qt::ArrowCursor);
}

void TNoteEditor::SetNoteMapCursor(bool sizeAll)
{
    PositionBarImage->setCursor(sizeAll ? Qt::SizeAllCursor : Qt::ArrowCursor);
}

void TNoteEditor::GetNoteMapSize(int32_t& width, int32_t& height)
{
    // At least one pixel each way, so that callers can divide by the size even while the bar is
    // collapsed.
    width = std::max(1, PositionBarImage->width());
    height = std::max(1, PositionBarImage->height());
}

void TNoteEditor::OpenNoteMapMenu(int32_t x, int32_t y)
{
    // The menu of the window's bars and panels, as over any toolbar.
    std::unique_ptr<QMenu> menu(createPopupMenu());
    // createPopupMenu hands the menu over to the caller and may return null when there is nothing
    // to list. exec blocks until the menu closes, so it is deleted only after use.
    if (menu)
        menu->exec(PositionBarImage->mapToGlobal(QPoint(x, y)));
}

// ---- edits --------------------------------------------------------------------------------------

void TNoteEditor::Undo()
{
    UndoOrRedo(false);
}

void TNoteEditor::Redo()
{
    UndoOrRedo(true);
}

// With the focusing option, a step none of whose notes is in view is first scrolled to; the step
// itself runs then (or at the next command, when the focus comes before the operation).
void TNoteEditor::UndoOrRedo(bool redo)
{
    TUndoManager& undo = Model.UndoManager;
    TNECurrentState& s = Model.State;
    if (redo ? !undo.CanRedo() : !undo.CanUndo())
        return;
    const TNoteEditorOptions& o = GetGenData()->NoteEditor;
    // A reference, so that setting it below marks the right one of the two flags in the state.
    bool& focused = redo ? s.RedoFocused : s.UndoFocused;
    // With both options on and a step out of view, the first command scrolls there, sets the flag
    // and returns. The second finds the flag set, skips this block and runs the step. With
    // FocusBeforeOperation off, a single command does both.
    if (o.FocusOnUndoRedo && !focused && !(redo ? undo.IsRedoVisible() : undo.IsUndoVisible())) {
        redo ? undo.FocusRedo() : undo.FocusUndo();
        focused = true;
        if (o.FocusBeforeOperation)
            return;
    }
    // An unfinished mouse operation and the note last hit both refer to notes that the step may
    // change or remove, so they are let go before it runs.
    Mouse->DropOperation();
    s.HitNote = nullptr;
    redo ? undo.Redo() : undo.Undo();
    // Clears the focus flags, so that the next step is again checked for being in view.
    s.ResetUndoFocus();
    Geometry.UpdateVisibleNotes();
    RequestInvalidate();
    RedrawPositionBar();
    Document->MarkUnsaved();
    Mouse->SetTool(Mouse->GetTool());
}

void TNoteEditor::DeleteSelectedNotes()
{
    Mouse->DeleteSelectedNotes();
}

void TNoteEditor::MuteSelectedNotes()
{
    Mouse->MuteSelectedNotes();
}

void TNoteEditor::AssociateSourceAudio()
{
    if (!Host)
        return;
    const TPtr<TGSData> data = Document->GSData;
    // The present source file, if there is one, is offered as the starting choice. An empty result
    // from the host means that nothing was chosen.
    const std::string suggestion = data && data->AudioSource ? data->AudioSource->FilePath : std::string();
    const std::string chosen = Host->BrowseSourceAudio(suggestion);
    if (chosen.empty())
        return;
    const char* caption = TranslateText("Error opening Source File", 10408);
    xGraphics::TWaitCursor wait; // a compressed file is read whole first
    try {
        TPtr<TWavData> audio;
        TWavData::Open(chosen, audio, false);
        // A spectral matrix already in the document is carried over to the new source data. Only a
        // document without one gets a new matrix.
        TPtr<HSpectralMatrix> matrix = data && data->Matrix ? data->Matrix : MakeHSpectralMatrix();
        TPtr<TGSData> fresh;
        // The new data is built completely before the document is touched. If opening the file or
        // this call throws, the document keeps its old source and is not marked unsaved.
        TGSData::Create(matrix, audio, "", 0, int(std::min<uint32_t>(Model.State.TotalLength, INT32_MAX)), fresh);
        Document->GSData = fresh;
        Document->MarkUnsaved();
        // Shown from here on, because the document now has a source to play.
        doPlaySourceMode->setVisible(true);
        doPlayBothMode->setVisible(true);
    } catch (const std::exception& e) {
        ShowErrorBox(caption, ExceptionText(e) + " " + chosen + " ");
    } catch (...) {
        ShowUnknownError(caption);
    }
}

void TNoteEditor::EditMidiProperties()
{
    if (!Host)
        return;
    TPtr<TNotes> copy = CloneNotes(*Document->Notes);
    // The dialog is named after the document as its window shows it.
    const QWidget* frame = parentWidget() && !parentWidget()->windowTitle().isEmpty() ? parentWidget() : this;
    if (!Host->ExecuteMidiProperties(copy, frame->windowTitle().toStdString()))
        return;
    TNotes& notes = *Document->Notes;
    notes.Copyright = copy->Copyright;
    notes.Key = copy->Key;
    notes.Minor = copy->Minor;
    // Metre and tempo go through the bar processor instead of being written into the notes
    // directly. The fraction of the tempo is cut off: 120.7 becomes 120.
    Model.BarProcessor.SetMetreAndTempo(copy->Bars.MetreUp, copy->Bars.MetreDown, std::trunc(copy->Bars.Tempo));
    InvalidateStaveLayout();
    RequestInvalidate();
    Document->MarkUnsaved();
}

// ---- INEPlaybackView ----------------------------------------------------------------------------

void TNoteEditor::SetPlaying(bool playing)
{
    const int mode = playing ? 1 : 0;
    // Repeated calls with the same state stop here, so the panel, the images and the actions are
    // updated only on a real change.
    if (Mode == mode)
        return;
    Mode = mode;
    // Scrubbing ends when playback starts, since both would want to place the one play line.
    if (playing && Mouse->IsPlayToolActive())
        Mouse->StopPlayTool();
    // The Track Editor rests while the window plays.
    if (TrackPanel)
        TrackPanel->SetEnabled(!playing);
    UpdatePlayImages(playing);
    UpdateActions();
    Geometry.UpdateCursor();
    RequestInvalidate();
}

void TNoteEditor::StartPositionTimer()
{
    PlayPosTimer->start();
}

void TNoteEditor::StopPositionTimer()
{
    PlayPosTimer->stop();
}

void TNoteEditor::ShowError(const std::string& caption, const std::string& text)
{
    ShowErrorBox(caption, text);
}

// ---- INEPlaybackBackend: the shared notes player and the host's audio window --------------------

void TNoteEditor::LoadNotes(const TNotes& notes, int tempoPercent, int64_t fromMs, int64_t toMs)
{
    // The player is shared, so each call passes a reference to this window to say on whose behalf
    // it acts. The range and the position are set after Play has been given the notes. ResumeMidi
    // is a separate step.
    ZarnMidiOut& out = GetZarnMidiOut();
    const TWindowRef self(this);
    out.Play(self, notes, true, tempoPercent, nullptr);
    out.SetRangeStart(self, fromMs);
    out.SetRangeEnd(self, toMs);
    out.Seek(self, fromMs);
}

void TNoteEditor::ResumeMidi(ITimeManager* clock)
{
    GetZarnMidiOut().Resume(TWindowRef(this), clock);
}

void TNoteEditor::StopMidi()
{
    GetZarnMidiOut().Stop(TWindowRef(this));
}

int64_t TNoteEditor::GetMidiPositionMs()
{
    // The piece's time: the player's own milliseconds run on the clock, slower than the piece when
    // the notes play slowly.
    TNotesPlayer& player = GetZarnMidiOut().GetPlayer();
    // The position is brought up to date first, as the value read below would otherwise be that of
    // the last update.
    player.UpdatePosition();
    const unsigned base = player.GetTimeBase();
    // Position divided by time base gives seconds: 960 at a base of 480 is 2000 ms. The product is
    // made in 64 bits to avoid overflow, and a base of 0 gives 0 instead of a division by zero.
    return base == 0 ? 0 : int64_t(player.GetPosition()) * 1000 / base;
}

bool TNoteEditor::FindAudioWindow(bool open)
{
    // The host is asked only when there is also source data. The open flag is passed on to it
    // unchanged.
    return Host && Document->GSData && Host->FindSourceAudioWindow(open);
}

void TNoteEditor::SelectAudioRangeAndPause(int32_t begin, int32_t end)
{
    if (Host)
        Host->SelectSourceAudioRangeAndPause(begin, end);
}

void TNoteEditor::PlayAudio()
{
    if (!Host)
        return;
    // Only the playback started here may end it: a stop that this window asked for itself (or an
    // earlier playback's) is not the end of the current one.
    const unsigned generation = ++AudioGeneration;
    // The host may call back after this window has closed. The guarded pointer then reads as null
    // and the callback does nothing.
    QPointer<TNoteEditor> self(this);
    Host->PlaySourceAudio([self, generation] {
        // The zero timer puts the handling off to the event loop, so AudioStopped does not run
        // inside the host's own callback. Suppose this playback has number 1: a StopAudio in the
        // meantime makes the counter 2, and the late notice is dropped.
        if (self)
            QTimer::singleShot(0, self, [self, generation] {
                if (self && self->AudioGeneration == generation)
                    self->Playback->AudioStopped();
            });
    });
}

void TNoteEditor::StopAudio()
{
    // Counted up before the host is told to stop, so a notice caused by this very stop already
    // belongs to an outdated playback.
    ++AudioGeneration;
    if (Host)
        Host->StopSourceAudio();
}

bool TNoteEditor::IsAudioPlaying()
{
    return Host && Host->IsSourceAudioPlaying();
}

int32_t TNoteEditor::GetAudioPosition()
{
    // Without a host the position is 0, the same as at the very start.
    return Host ? Host->GetSourceAudioPosition() : 0;
}
