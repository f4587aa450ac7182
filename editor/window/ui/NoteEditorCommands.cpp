// The note editor's commands: what each action of the table does in this window, the snapshot its
// rules read, the menus and pop-up menus, the keys the window handles itself (Shift, keypad plus
// and minus), the slow-playback spin and the Track Editor.
#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEActionBinder.h"
#include "editor/window/ui/NEPaintBox.h"
#include "editor/window/ui/NETrackPanel.h"
#include "editor/window/ui/NoteEditor.h"

#include "editor/model/BarOperations.h"
#include "editor/model/CommandOperations.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/DocumentKeys.h"
#include "foundation/ui/WindowOwner.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>

#include <cmath>

namespace {

// The editing operations' dialogs, through the window layer's hooks (Cancel without one).
class TNEHookDialogs : public INEDialogs {
public:
    bool EditSelectedNoteAttributes(TSimpleNote& note, NENotePropertyFlags& flags) override
    {
        // The leading :: picks the free function of the same name; without it the call would find
        // this member again and recurse without end.
        return ::EditSelectedNoteAttributes(note, flags);
    }
    bool ExecuteNETransposeDialog(int8_t& shift) override
    {
        const auto& hook = GetNEWindowHooks().ExecuteNETransposeDialog;
        // The hook is tested before it is called, so an unset hook gives false, the same answer as
        // a cancelled dialog, and shift keeps its value.
        return hook && hook(shift);
    }
    bool ExecuteNEQuantizeDialog(uint32_t metreUp, uint32_t metreDown, TNEQuantizeChoice& choice) override
    {
        const auto& hook = GetNEWindowHooks().ExecuteNEQuantizeDialog;
        return hook && hook(metreUp, metreDown, choice);
    }
    bool ExecuteNEVelocityDialog(int32_t& delta) override
    {
        const auto& hook = GetNEWindowHooks().ExecuteNEVelocityDialog;
        return hook && hook(delta);
    }
    bool ExecuteNoteFilterDialog(NENoteFilterSettings& settings) override
    {
        return ::ExecuteNoteFilterDialog(settings);
    }
};

// Opens a pop-up menu where the context menu of a control is asked for (right button, menu key).
class TContextMenuFilter : public QObject {
public:
    // The parent owns the filter and deletes it with itself, so installing one needs no clean-up
    // elsewhere. Show gets the point in global coordinates; a callback that needs a place inside a
    // control has to map it itself.
    TContextMenuFilter(QObject* parent, std::function<void(const QPoint&)> show)
        : QObject(parent), Show(std::move(show))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ContextMenu)
            return QObject::eventFilter(watched, event);
        // The event type has been checked just above, which is what makes the cast valid.
        // Returning true ends the handling here, so the watched control does not answer the same
        // request with a menu of its own.
        Show(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }

private:
    std::function<void(const QPoint&)> Show;
};

} // namespace

// Made at the first request and then kept by the window. Callers borrow the pointer and must not
// delete it; every operation of this window gets the same object.
INEDialogs* TNoteEditor::GetDialogs()
{
    if (!WindowDialogs)
        WindowDialogs = std::make_unique<TNEHookDialogs>();
    return WindowDialogs.get();
}

// Runs once while the window is being set up, and the order matters: the panel exists before the
// Track Editor that keeps working on it, the handlers are in the table before the binder makes the
// actions, and the menus are built from those actions. The callbacks reach TrackEditor and Binder
// through this, so they may be written before either exists but may only run afterwards.
void TNoteEditor::BuildCommands()
{
    // Slow MIDI playback has a button of its own beside the spin of its speed.
    PlayCtrlBar->addAction(doPlayMIDISlowMode);
    // A tool bar can have no widget for an action, hence the test before naming it.
    if (QWidget* slow = PlayCtrlBar->widgetForAction(doPlayMIDISlowMode))
        slow->setObjectName(QStringLiteral("dxBarButton43"));
    // The slow-playback spin commits every typed value at once.
    dxTempPlayMIDISpin = new QSpinBox(PlayCtrlBar);
    dxTempPlayMIDISpin->setObjectName(QStringLiteral("dxTempPlayMIDISpin"));
    // The range has to be set before the value: a new spin box ends at 99, so a stored 150 would
    // be cut down to 99 if setValue came first.
    dxTempPlayMIDISpin->setRange(5, 400);
    dxTempPlayMIDISpin->setSingleStep(10);
    dxTempPlayMIDISpin->setSuffix(QStringLiteral(" %"));
    // Set before the signal is connected below, so filling the box does not run the handler that
    // writes SlowPlaybackPercent.
    dxTempPlayMIDISpin->setValue(SlowPlaybackPercent);
    dxTempPlayMIDISpin->setToolTip(QString::fromUtf8(TranslateText("Slow Playback", 649)));
    // Only a click puts the keyboard in it: a click elsewhere on the bar floating as a window of its
    // own would otherwise give it the keyboard, and the editor's keys would type into it.
    dxTempPlayMIDISpin->setFocusPolicy(Qt::ClickFocus);
    connect(dxTempPlayMIDISpin, &QSpinBox::textChanged, this, [this] {
        dxTempPlayMIDISpin->interpretText();
        SlowPlaybackPercent = dxTempPlayMIDISpin->value();
    });
    PlayCtrlBar->addWidget(dxTempPlayMIDISpin);

    // The panel reports what was done to a row as a track number and a command word. The first
    // callback turns the word into a call on the Track Editor, and the second supplies the row's
    // colour straight from the document's properties.
    TrackPanel = std::make_unique<TNETrackPanel>(
        TrackEditorPanel,
        [this](int track, const char* command) {
            // Copied into a string so that the comparisons below compare the text and not the
            // addresses of two literals.
            const std::string c = command;
            TNETrackEditor& t = *TrackEditor;
            if (c == "select")
                t.ToggleSelection(track);
            else if (c == "mute")
                t.ToggleMute(track);
            else if (c == "hide") {
                // ToggleVisibility is run with glue mode off whatever the user has set, and the
                // setting is put back straight afterwards. A return added between the two
                // assignments would leave glue mode switched off.
                const bool glue = GlueMode;
                GlueMode = false;
                t.ToggleVisibility(track);
                GlueMode = glue;
            } else if (c == "solo")
                t.ToggleSoloOnStave(track);
            else if (c == "delete")
                t.DeleteTrack(track);
            else if (c == "name") {
                // A row can have a number past the end of the track list, and then the dialog
                // starts with an empty name. With 3 tracks, row 2 shows its track's name and row 3
                // starts blank.
                std::string name = track < int(Document->Notes->Tracks.size())
                    ? Document->Notes->Tracks[size_t(track)].Name
                    : std::string();
                // Asked from the Track Editor, which may float above the main window.
                if (InputStringDialog(TrackEditorPanel, TranslateText("Set Track Name", 10339),
                                      TranslateText("Track Name:", 10340), name, 20500))
                    t.RenameTrack(track, name);
            } else if (c == "color") {
                // The stored colour has red in its lowest byte, then green, then blue. 0x00FF8040
                // therefore opens the dialog with red 0x40, green 0x80 and blue 0xFF, and the same
                // three values are packed back into 0x00FF8040 below. Swapping the order on one
                // side only would exchange red and blue.
                const uint32_t old = Document->Properties->GetTrackColor(unsigned(track));
                const QColor chosen =
                    RunTrackEditorColorDialog(QColor(int(old & 0xFF), int((old >> 8) & 0xFF), int((old >> 16) & 0xFF)));
                // An invalid colour means that none was chosen; the document is then neither
                // changed nor marked unsaved.
                if (chosen.isValid()) {
                    Document->MarkUnsaved();
                    Document->Properties->SetTrackColor(unsigned(track),
                                                        uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 |
                                                            uint32_t(chosen.blue()) << 16);
                    ApplyColors();
                    t.ArrangeTrackFrames();
                }
            } else if (c == "popup") {
                // The row's own items come first and the window's follow; without a row only the
                // latter appear. The menu lives on the stack, but the added actions are not owned
                // by it and outlast it.
                QMenu menu(this);
                if (TTrackPropertyFrame* row = TrackPanel->Row(track))
                    row->FillPopup(menu);
                menu.addAction(Binder->Action("doNewTrack"));
                menu.addSeparator();
                menu.addAction(Binder->Action("doHideEmptyTracks"));
                // exec returns only when the menu has closed, which a menu on the stack needs.
                menu.exec(QCursor::pos());
            }
            // Opening the menu changes nothing by itself, and an item chosen from it refreshes
            // what it needs through its own handler. The other commands refresh here, even when
            // their dialog was cancelled.
            if (c != "popup")
                SelectionDisplayChanged();
        },
        [this](int track) { return Document->Properties->GetTrackColor(unsigned(track)); });
    TrackEditor = std::make_unique<TNETrackEditor>(Model, *TrackPanel);
    // The menu is attached only if the dock really holds a scroll area. The signal's point is
    // relative to that area, so the handler ignores it and takes the global mouse position
    // instead.
    if (auto* scroll = qobject_cast<QScrollArea*>(dxTrackEditorDockPanel->widget())) {
        scroll->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(scroll, &QWidget::customContextMenuRequested, this,
                [this](const QPoint&) { ShowPopupMenu("dxTrackEditorPopupMenu", QCursor::pos()); });
    }

    // The binder gets the table while it is still empty and a function that takes a fresh snapshot
    // at each call, so its rules work on the state of the moment. RegisterCommands fills the table
    // before CreateActions is called.
    Binder = new TNEActionBinder(this, Actions, [this] { return GetActionContext(); });
    Binder->KeyHook = [this](QEvent* event) { return HandleCommandKey(event); };
    RegisterCommands();
    Binder->CreateActions();
    // The pop-up menu's Paste pastes at the mouse. It shows the key of Paste beside it, as Cut and
    // Copy show theirs; the key stays bound to Paste alone.
    QAction* popupPaste = Binder->Action("doBufPopupPaste");
    const QAction* paste = Binder->Action("doBufPaste");
    // Qt shows the text after a tab in the menu's shortcut column, for example "Paste", a tab and
    // "Ctrl+V". Giving both actions the real shortcut would make the key ambiguous in Qt, and then
    // neither would be triggered by it.
    if (popupPaste && paste && !paste->shortcut().isEmpty())
        popupPaste->setText(popupPaste->text() + QLatin1Char('\t') +
                            paste->shortcut().toString(QKeySequence::NativeText));
    for (const char* name : {"dxEditBarPopupMenu", "TimeLineMenu", "dxTrackEditorPopupMenu"}) {
        QMenu* menu = Binder->BuildMenu(NEPopupMenu(name), this);
        PopupMenus[name] = menu;
        // Qt hides a menu before the chosen item runs: the point the menu was opened at stays the
        // press position until that item has run, and is let go at the next turn of the event loop
        // (unless the menu was opened again meanwhile).
        bool* open = std::string(name) == "dxEditBarPopupMenu" ? &PopupMenuOpen
            : std::string(name) == "TimeLineMenu"              ? &RulerMenuOpen
                                                               : nullptr;
        // The Track Editor's menu has no flag, because opening it stores no press position that
        // would have to be kept.
        if (open)
            connect(menu, &QMenu::aboutToHide, this, [this, open] {
                // The count is copied when the menu hides and compared when the timer fires. If it
                // was 5 at hiding and is still 5, the flag is cleared; if a menu has opened since,
                // it is 6 and the flag stays set for that one. Clearing the flag directly in
                // aboutToHide would make the chosen Paste lose the clicked place. Passing this as
                // context drops the call if the window is destroyed first.
                QTimer::singleShot(0, this, [this, open, shown = PopupMenuShows] {
                    if (shown == PopupMenuShows)
                        *open = false;
                });
            });
    }
    MainPaintBox->installEventFilter(
        new TContextMenuFilter(this, [this](const QPoint& at) { ShowPopupMenu("dxEditBarPopupMenu", at); }));
    TimeLinePaintBox->installEventFilter(new TContextMenuFilter(this, [this](const QPoint& at) {
        // The point is mapped into the note area and not into the ruler, because TimeAtX counts
        // its pixels from the note area's left edge.
        const QPoint local = MainPaintBox->mapFromGlobal(at);
        // The bar commands act at the clicked time.
        Model.State.PressX = local.x();
        // A click on the ruler has no place among the rows: -1 lies just above the note area.
        // PressKey is left as it was.
        Model.State.PressY = -1;
        Model.State.PressTime = Model.State.TimeAtX(local.x());
        // Called last, since it updates the actions, and their snapshot takes its cursor position
        // from PressX while this menu is open.
        ShowPopupMenu("TimeLineMenu", at);
    }));
    // The option is handed over and the track list reduced before the rows are made, so the first
    // layout already follows both.
    TrackEditor->HideEmptyTracks = HideEmptyTracks;
    Model.State.GetDocument()->Notes->Tracks.RemoveUnused();
    TrackEditor->SyncTrackFrames();
}

// Gives null for an unknown name, and for each name until BuildCommands has filled the map.
QMenu* TNoteEditor::GetPopupMenu(const char* name) const
{
    const auto it = PopupMenus.find(name);
    return it == PopupMenus.end() ? nullptr : it->second;
}

void TNoteEditor::ShowPopupMenu(const char* name, const QPoint& global)
{
    QMenu* menu = GetPopupMenu(name);
    if (!menu)
        return;
    // Raised before anything else, so that a reset still waiting from an earlier menu finds
    // another number and leaves the flags set below alone.
    ++PopupMenuShows;
    if (std::string(name) == "TimeLineMenu")
        RulerMenuOpen = true;
    if (std::string(name) == "dxEditBarPopupMenu") {
        PopupMenuOpen = true;
        // Paste of this menu pastes where the menu was asked for.
        const QPoint local = MainPaintBox->mapFromGlobal(global);
        TNECurrentState& s = Model.State;
        s.PressX = local.x();
        s.PressY = local.y();
        s.PressTime = s.TimeAtX(local.x());
        s.PressKey = s.KeyAtY(local.y());
    }
    // Has to come after the press position and the flags are stored: the rules that enable the
    // items read both through GetActionContext.
    Binder->Update();
    // popup returns at once while the menu is still open, so the flags cannot be cleared here; the
    // aboutToHide handler made in BuildCommands does that.
    menu->popup(global);
}

bool TNoteEditor::IsEditControlFocused() const
{
    // Also in one of the window's bars floating as a window of its own (the slow-playback spin's).
    // A text to read (the Tips panel's) is none: the keys it does not take are the window's.
    const QWidget* focus = QApplication::focusWidget();
    return focus && HoldsWithFloatingParts(this, focus) && IsTextEntry(focus);
}

// Collects the state the action rules look at into one value, so that one update judges all
// actions by the same moment. Nothing is changed here, and it also works before playback or the
// mouse handler exists.
TNEActionContext TNoteEditor::GetActionContext()
{
    TNEActionContext c;
    const TNECurrentState& s = Model.State;
    c.Playing = IsPlaying();
    c.PlayState = Playback ? Playback->GetPlayState() : 0;
    // Without playback the start mode counts as 4, the number doSetStartPlayModeToEnd uses, while
    // state and play mode count as 0.
    c.StartMode = Playback ? Playback->GetStartMode() : 4;
    c.PlayMode = Playback ? Playback->GetPlayMode() : 0;
    c.LoopPlayback = Playback && Playback->Loop;
    c.BarMetronome = GetGenData()->NoteEditor.BarMetronome;
    c.Editing = Mode == 0;
    c.TextFocus = IsEditControlFocused();
    c.HasSource = SpectrumPresent;
    c.SpectrumShown = IsSpectrumShown();
    c.Background3D = SpectrumPresent && Show3D;
    c.SelectedCount = Model.Selection.GetCount();
    c.SelectionHasSpan = Model.Selection.LeftEdge.GetTime() < Model.Selection.RightEdge.GetTime();
    c.SelectionMode = SelectionMode;
    c.Tool = Mouse ? Mouse->GetTool() : 0;
    c.MouseAction = Mouse && Mode == 0 && Mouse->IsInDragState();
    c.GlueMode = GlueMode;
    c.CanUndo = Model.UndoManager.CanUndo();
    c.CanRedo = Model.UndoManager.CanRedo();
    TNECurrentState* state = &Model.State;
    // These operations are built only to be asked whether they could run; none is applied. They
    // take a pointer that is not const, which is why state stands beside the const reference s.
    c.CanCopy = TNECopy_BufferOperation(state).CanApply();
    c.CanCut = TNECut_BufferOperation(state).CanApply();
    c.CanPaste = TNEPaste_BufferOperation(state).CanApply();
    c.PopupMenuOpen = PopupMenuOpen;
    c.PixelsPerColumn = s.PixelsPerColumn;
    c.RowHeight = s.RowHeight;
    c.BarGrid = BarGrid;
    c.BarsOnTimeRuler = BarsOnTimeRuler;
    const QPoint cursor = MainPaintBox->mapFromGlobal(QCursor::pos());
    // While one of these menus is open the mouse travels over its items, so the stored press
    // position stands in for it.
    c.CursorX = PopupMenuOpen || RulerMenuOpen ? s.PressX : cursor.x();
    // A scale of zero or less is replaced by 1, so the division below stays defined.
    const double columns = s.SamplesPerColumn > 0 ? s.SamplesPerColumn : 1.0;
    // Finds the pixel where the piece ends, at most the width of the note area. With length
    // 220500, view start 44100, 2 pixels per column and 441 samples per column it is 176400 * 2 /
    // 441 = 800, which a 600 pixel area cuts to 600. Working in double lets a view past the end
    // give a negative result instead of an unsigned wrap, and the limit is applied before the
    // narrowing to 32 bits.
    c.PieceRightX = int32_t(std::min<double>(
        std::llround((double(s.TotalLength) - s.ViewStart) * s.PixelsPerColumn / columns), MainPaintBox->width()));
    c.CanInsertBar = s.CanInsertBar();
    c.CanDeleteBar = s.CanDeleteBar();
    c.TimeRulerShown = IsTimeRulerVisible();
    c.NoteMapShown = IsNoteMapVisible();
    c.TrackEditorShown = IsTrackEditorShown();
    // isHidden tells whether the panel itself was hidden. isVisible would also turn false when
    // only the main window is not on show.
    c.TipsShown = !dxTipsDockPanel->isHidden();
    // Closing the floating stave hides it too.
    c.StaffShown = Stave.Shown;
    c.ShowNoteCaptions = GetGenData()->NoteEditor.ShowNoteCaptions;
    c.CursorRuler = CursorRuler;
    c.HideEmptyTracks = HideEmptyTracks;
    return c;
}

void TNoteEditor::RequestActionUpdate()
{
    // Handlers can ask for an update while the window is still being built; without a binder the
    // request is simply dropped.
    if (Binder)
        Binder->RequestUpdate();
}

void TNoteEditor::UpdateActions()
{
    if (Binder)
        Binder->Update();
}

void TNoteEditor::SyncTrackFrames()
{
    if (!TrackEditor)
        return;
    // Both options are copied to the Track Editor before its rows are matched to the tracks, so
    // the new layout already follows them.
    TrackEditor->HideEmptyTracks = HideEmptyTracks;
    TrackEditor->AddToSelection = SelectionMode == 1;
    TrackEditor->SyncTrackFrames();
}

void TNoteEditor::SetHideEmptyTracks(bool hide)
{
    // Stored even when there is no Track Editor yet; BuildCommands passes the value on once it has
    // made one.
    HideEmptyTracks = hide;
    if (!TrackEditor)
        return;
    TrackEditor->HideEmptyTracks = hide;
    TrackEditor->ArrangeTrackFrames();
    RequestActionUpdate();
}

void TNoteEditor::NoteClipboardChanged()
{
    ::UpdateAllNoteEditorClipboardActions();
    // This window also when it is not among the main window's (or nothing runs on every editor).
    UpdateClipboardActions();
}

void TNoteEditor::UpdateClipboardActions()
{
    // At once: the user may go straight to another editor and paste there.
    UpdateActions();
}

void TNoteEditor::SetSelectionMode(int mode)
{
    // The mode being left is remembered so that releasing Shift can return to it. That release
    // passes PreviousSelectionMode itself, which works because mode is a copy made before this
    // line overwrites the member. From mode 0, pressing Shift gives mode 1 with 0 remembered, and
    // releasing it gives mode 0 with 1 remembered.
    PreviousSelectionMode = SelectionMode;
    SelectionMode = mode;
    // The add mode is held in three places, here, in SelectionMode and in the Track Editor.
    // Changing it through this method keeps them in step.
    SelectionCommands->AddMode = mode == 1;
    if (TrackEditor)
        TrackEditor->AddToSelection = mode == 1;
    RequestActionUpdate();
}

// The common last step of commands that touch notes or the selection. It only refreshes what is
// shown; commands that may add or remove tracks call SyncTrackFrames first.
void TNoteEditor::SelectionDisplayChanged()
{
    if (TrackEditor)
        TrackEditor->ArrangeTrackFrames();
    // The status bar shows the selection as it is now, its fields as well as its count.
    ShowNoteStatus();
    RequestInvalidate();
    RedrawPositionBar();
    RequestActionUpdate();
}

void TNoteEditor::RunNoteOperation(TNENoteOperation& operation)
{
    // Apply runs only after Start has agreed, and Finish only after Apply has succeeded. The
    // refresh below runs in each case, so a cancelled dialog costs a redraw and nothing more.
    if (operation.Start() && operation.Apply())
        operation.Finish();
    Model.State.UpdateVisibleNotes();
    SyncTrackFrames();
    SelectionDisplayChanged();
}

void TNoteEditor::RunSelectionFilter(int mode)
{
    NENoteFilterSettings settings;
    settings.Mode = mode;
    settings.NothingSelected = Model.Selection.GetCount() == 0;
    settings.FocusOnSelection = GetGenData()->NoteEditor.FocusOnMassSelection;
    // Counted before the filter runs. The view moves only when the count differs afterwards: going
    // from 5 notes to 8 can move it, while replacing 5 notes with 5 others does not.
    const uint32_t before = Model.Selection.GetCount();
    SelectionCommands->RunSelectionFilter(settings);
    if (Model.Selection.GetCount() != before && settings.FocusOnSelection)
        SelectionCommands->FocusSelection();
    SelectionDisplayChanged();
}

void TNoteEditor::ShowCompositionAnalysis()
{
    const auto& hook = GetNEWindowHooks().ShowCompositionAnalysis;
    if (!hook)
        return;
    // The view is refreshed only when the hook returns true.
    if (hook(Document))
        RefreshView();
}

bool TNoteEditor::HandleCommandKey(QEvent* e)
{
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<QKeyEvent*>(e);
    // ShiftArmed is true while Shift counts as released. The first press clears it and flips the
    // mode, and the matching release sets it and restores the mode. A press during playback leaves
    // it set, so its release changes nothing either. Repeats of a held key are skipped.
    if (key->key() == Qt::Key_Shift && !key->isAutoRepeat()) {
        if (e->type() == QEvent::KeyPress && ShiftArmed && !IsPlaying()) {
            ShiftArmed = false;
            SetSelectionMode(SelectionMode == 0 ? 1 : 0);
        } else if (e->type() == QEvent::KeyRelease && !ShiftArmed) {
            ShiftArmed = true;
            SetSelectionMode(PreviousSelectionMode);
        }
        // Shift is reported as not handled although the mode may have changed, since it also
        // serves as a modifier for other keys and the mouse.
        return false;
    }
    // The keypad keys act on release, and repeats are skipped, so holding one zooms a single step.
    // The modifier tells them apart from plus and minus on the main keyboard, and a focused text
    // field keeps them for typing.
    if (e->type() == QEvent::KeyRelease && key->modifiers().testFlag(Qt::KeypadModifier) && !key->isAutoRepeat() &&
        !IsEditControlFocused()) {
        if (key->key() == Qt::Key_Plus)
            return Binder->Execute("doZoomIn");
        if (key->key() == Qt::Key_Minus)
            return Binder->Execute("doZoomOut");
    }
    return false;
}

// Ties each action name to the code it runs. The names are matched as text, so a spelling such as
// doSourseOpen has to stay the same wherever the action is named. The handlers run long after this
// method has returned: they may hold this, the state pointer and copies of the local helpers, but
// no reference to a local.
void TNoteEditor::RegisterCommands()
{
    TNEActionTable& t = Actions;
    TNECurrentState* state = &Model.State;
    // Reads the option at the moment of use, so a change of the setting applies to the next cut or
    // copy. Both commands call it before their operation, while the selected notes are still in
    // place.
    const auto focusOnCut = [this] {
        if (GetGenData()->NoteEditor.FocusOnCut)
            SelectionCommands->FocusSelection();
    };
    // Edit
    t.Register("doUndo", [this] {
        // Undoing can change the tracks as well as the notes, so the rows are matched again before
        // the display is refreshed. Redo follows the same order.
        Undo();
        SyncTrackFrames();
        SelectionDisplayChanged();
    });
    t.Register("doRedo", [this] {
        Redo();
        SyncTrackFrames();
        SelectionDisplayChanged();
    });
    t.Register("doDeleteNote", [this] {
        DeleteSelectedNotes();
        SyncTrackFrames();
        SelectionDisplayChanged();
        Geometry.UpdateCursor();
    });
    t.Register("doMuteNote", [this] {
        MuteSelectedNotes();
        SelectionDisplayChanged();
    });
    t.Register("doEditNote", [this, state] {
        TNEDlgMody_Operation operation(state, GetDialogs());
        RunNoteOperation(operation);
    });
    t.Register("doEditNAttr", [] { ::ExecuteDefNoteAttributesDialog(); });
    t.Register("doBufCopy", [state, focusOnCut] {
        focusOnCut();
        TNECopy_BufferOperation(state).Apply();
    });
    t.Register("doBufCut", [this, state, focusOnCut] {
        focusOnCut();
        TNECut_BufferOperation(state).Apply();
        Model.State.UpdateVisibleNotes();
        SyncTrackFrames();
        SelectionDisplayChanged();
    });
    const auto paste = [this, state](bool atPress) {
        TNEPaste_BufferOperation(state).Paste(atPress);
        Model.State.UpdateVisibleNotes();
        SyncTrackFrames();
        SelectionDisplayChanged();
    };
    t.Register("doBufPaste", [paste] { paste(false); });
    // PopupMenuOpen is still true when the menu's own item runs, because it is cleared one turn of
    // the event loop later, so the notes go to the clicked place. Run in another way, the command
    // behaves like the plain Paste.
    t.Register("doBufPopupPaste", [this, paste] { paste(PopupMenuOpen); });
    t.Register("doTranspose", [this, state] {
        TNEDlgTranspose_Operation operation(state, GetDialogs());
        RunNoteOperation(operation);
    });
    t.Register("doAlignLeft", [this, state] {
        TNEAlign(state, GetDialogs()).AlignOnsets();
        SelectionDisplayChanged();
    });
    t.Register("doAlignEnds", [this, state] {
        TNEAlign(state, GetDialogs()).AlignEnds();
        SelectionDisplayChanged();
    });
    t.Register("doQuantize", [this, state] {
        if (!TNEAlign(state, GetDialogs()).Quantize())
            ShowMessageText(
                TranslateText("Quantize Error", 10275),
                TranslateText("There are no valid bars to perform quantization; place bar lines first.", 10274));
        SelectionDisplayChanged();
    });
    t.Register("doEditRelativeVelocity", [this, state] {
        TNERelativeOperation(state, GetDialogs()).EditVelocity();
        SelectionDisplayChanged();
    });

    // Selection
    t.Register("doSelectAll", [this] {
        SelectionCommands->SelectAll();
        SelectionDisplayChanged();
    });
    t.Register("doResetSelection", [this] {
        SelectionCommands->ResetSelection();
        SelectionDisplayChanged();
    });
    t.Register("doSelectionInverse", [this] {
        SelectionCommands->InvertSelection();
        SelectionDisplayChanged();
    });
    // The three commands share one path and differ only in the mode number placed in the filter
    // settings.
    t.Register("doFilterSelectionSel", [this] { RunSelectionFilter(0); });
    t.Register("doFilterSelectionAdd", [this] { RunSelectionFilter(1); });
    t.Register("doFilterSelectionNarrow", [this] { RunSelectionFilter(2); });
    t.Register("doFocusOnFirstInSelecion", [this] { SelectionCommands->FocusFirstSelected(); });
    t.Register("doFocusOnLastInSelecion", [this] { SelectionCommands->FocusLastSelected(); });
    t.Register("doSimpleSelectionMode", [this] { SetSelectionMode(0); });
    t.Register("doAddToSelectionMode", [this] { SetSelectionMode(1); });
    t.Register("doToggleSelectionMode", [this] { SetSelectionMode(SelectionMode == 0 ? 1 : 0); });

    // Tools
    t.Register("doEditMode", [this] { SetTool(mtEdit); });
    t.Register("doDeleteMode", [this] { SetTool(mtDelete); });
    t.Register("doNewNoteMode", [this] { SetTool(mtNewNote); });
    t.Register("doPlayToolMode", [this] { SetTool(mtPlayTool); });
    t.Register("doGlueMode", [this] { GlueMode = !GlueMode; });

    // Bars
    t.Register("doInsertBar", [this, state] {
        TInsertBar_BarOperation operation(state);
        if (operation.Start())
            operation.Finish();
        RequestInvalidate();
    });
    t.Register("doDeleteBar", [this, state] {
        TDeleteBar_BarOperation operation(state);
        if (operation.Start())
            operation.Finish();
        RequestInvalidate();
    });
    t.Register("doInsertDefaultBars", [this] {
        Model.BarProcessor.InsertDefaultBars();
        Document->MarkUnsaved();
        RequestInvalidate();
    });
    t.Register("doRemoveAllBars", [this] {
        Model.BarProcessor.RemoveAllBars();
        Document->MarkUnsaved();
        RequestInvalidate();
    });

    // Operations
    t.Register("doGenerateMIDI", [this] {
        if (const auto& hook = GetNEWindowHooks().OpenMidiWindowFromNoteEditor)
            hook(Document);
    });
    t.Register("doEditColors", [this] {
        // A sample selection rectangle shows the selection colours while the dialog runs; it paints
        // with the scheme's colours of the moment, so every change in the dialog shows at once.
        auto* sample = new TNEPaintBox("dummySelectionShape", MainPaintBox);
        // The sample does not claim to paint its whole area, so Qt draws the notes beneath it
        // first and they show through.
        sample->setAttribute(Qt::WA_OpaquePaintEvent, false);
        // Mouse events pass through the sample to the note area under it.
        sample->setAttribute(Qt::WA_TransparentForMouseEvents);
        sample->setGeometry(7, 7, MainPaintBox->width() / 2, MainPaintBox->height() / 2);
        sample->OnPaint = [this, sample](QPainter& canvas, const QRect&) {
            PaintSelectionShape(canvas, sample->rect());
        };
        sample->show();
        ::ExecuteNEColorsDialog(IsSpectrumShown());
        // The dialog call has returned by now. Deleting the sample also takes it off its parent,
        // so the note area keeps no leftover child.
        delete sample;
    });
    t.Register("doSourseOpen", [this] {
        if (const auto& hook = GetNEWindowHooks().OpenSourceWaveWindow)
            hook(Document->GSData);
    });
    t.Register("doSetLength", [this] {
        const auto& hook = GetNEWindowHooks().ExecuteEditLengthDialog;
        // Lengths are kept in samples at 22050 per second, so 441000 samples are offered as 20
        // seconds. An answer of 12.5 becomes 275625 samples.
        double seconds = Model.State.TotalLength / 22050.0;
        if (!hook || !hook(seconds))
            return;
        const double samples = std::round(seconds * 22050.0);
        // The limits are checked while the number is still a double, because converting one
        // outside the range of uint32_t is undefined. The result is at least 1, so the piece
        // cannot get a length of zero.
        Geometry.SetTotalLength(samples <= 1 ? 1u : samples >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(samples));
        SyncTrackFrames();
        SelectionDisplayChanged();
    });

    // View
    t.Register("doShowTimeRuler", [this] {
        TopPanel->setVisible(TopPanel->isHidden());
        RequestRepaint();
    });
    // A bar or panel shown again floating comes up in front with the keyboard, as asked for.
    t.Register("doShowPostitionBar", [this] {
        if (NoteMapBar->isHidden())
            ShowPartAsAsked(NoteMapBar);
        else
            NoteMapBar->hide();
        // The overview is filled only when the map can be seen.
        if (IsNoteMapVisible())
            FillOverview();
    });
    t.Register("doShowTrackEditor", [this] {
        ShowTrackEditor(!IsTrackEditorShown());
        if (!dxTrackEditorDockPanel->isHidden())
            ShowPartAsAsked(dxTrackEditorDockPanel);
    });
    t.Register("doToggleTips", [this] {
        if (dxTipsDockPanel->isHidden())
            ShowPartAsAsked(dxTipsDockPanel);
        else
            dxTipsDockPanel->hide();
    });
    t.Register("doShowStave", [this] {
        // The new state is taken from Stave.Shown and not from StaffShown, since closing the
        // floating stave changes the former. After such a close the command therefore shows the
        // stave at the first try. Both are set equal again here.
        StaffShown = !Stave.Shown;
        Stave.Shown = StaffShown;
        // A stave stored while hidden comes back below the notes.
        if (StaffShown && (StavePosition < 0 || StavePosition > 2))
            StavePosition = 0;
        StavePanel->ApplyPosition(StavePosition);
        if (StaffShown && !dxStaveDockPanel->isHidden())
            ShowPartAsAsked(dxStaveDockPanel);
        RequestInvalidate();
    });
    t.Register("doToggleBarsGrid", [this] {
        BarGrid = !BarGrid;
        RequestInvalidate();
        RedrawPositionBar();
    });
    // Two actions share this handler, one for each name under which the switch is offered.
    const auto barsOnRuler = [this] { SetBarsOnTimeRuler(!BarsOnTimeRuler); };
    t.Register("doToggleBarsOnTimeLine", barsOnRuler);
    t.Register("doTimeLineShowBars", barsOnRuler);
    t.Register("doShowGS", [this] {
        ShowSpectrum = !ShowSpectrum;
        ApplyColors();
    });
    t.Register("doShow3D", [this] {
        Show3D = !Show3D;
        ApplyColors();
    });
    t.Register("doShowAdditionalNoteInfo", [this] {
        bool& captions = GetGenData()->NoteEditor.ShowNoteCaptions;
        captions = !captions;
        ApplyColors();
    });
    t.Register("doCursorShowRuler", [this] {
        CursorRuler = !CursorRuler;
        UpdateCursorRuler(true);
        RequestInvalidate();
    });
    t.Register("doShowAllHidenNotes", [this, state] {
        TNEShowAllOperation(state).Apply();
        RequestInvalidate();
        RedrawPositionBar();
        SyncTrackFrames();
    });
    t.Register("doShowFeatures", [this] { ShowCompositionAnalysis(); });

    // Zoom and scroll
    const auto zoom = [this](void (TNEViewGeometry::*step)()) { return [this, step] { (Geometry.*step)(); }; };
    t.Register("doZoomIn", zoom(&TNEViewGeometry::ZoomIn));
    t.Register("doZoomOut", zoom(&TNEViewGeometry::ZoomOut));
    t.Register("doZoomNormal", zoom(&TNEViewGeometry::ZoomNormal));
    t.Register("doZoomNormalNoCaption", zoom(&TNEViewGeometry::ZoomNormal));
    t.Register("doZoomXIn", zoom(&TNEViewGeometry::ZoomXIn));
    t.Register("doZoomXOut", zoom(&TNEViewGeometry::ZoomXOut));
    t.Register("doZoomYIn", zoom(&TNEViewGeometry::ZoomYIn));
    t.Register("doZoomYOut", zoom(&TNEViewGeometry::ZoomYOut));
    t.Register("doScrollToBegin", [this] { ScrollToTime(0); });
    // The length is unsigned and the scroll time signed: anything above 2147483647 is limited to
    // that before the cast, as it could otherwise turn negative.
    t.Register("doScrollToEnd",
               [this] { ScrollToTime(int32_t(std::min<uint32_t>(Model.State.TotalLength, INT32_MAX))); });
    t.Register("doScrollScreenBackward", [this] {
        const TNECurrentState& s = Model.State;
        // Mirrors the middle of the screen at its left edge. With ViewStart 1000000 and the middle
        // at 1100000, the target is 2000000 - 1100000 = 900000, half a screen before the edge.
        // Doubling is done in 64 bits so that it cannot overflow, and a target before the
        // beginning becomes 0.
        ScrollToTime(int32_t(std::max<int64_t>(0, 2 * int64_t(s.ViewStart) - s.TimeAtX(MainPaintBox->width() / 2))));
    });
    t.Register("doScrollScreenForward",
               [this] { ScrollToTime(Model.State.TimeAtX(MainPaintBox->width() + MainPaintBox->width() / 2)); });

    // Play
    t.Register("doStartStopPlay", [this] {
        if (IsPlaying())
            StopPlaying();
        else
            Play();
    });
    t.Register("doPlay", [this] { Play(); });
    t.Register("doPause", [this] { Pause(); });
    t.Register("doPlayStop", [this] { StopPlaying(); });
    t.Register("doForward", [this] { GoToEnd(); });
    t.Register("doRewind", [this] { GoToStart(); });
    // The play commands and the start mode commands below use the same numbers: 1 for all, 2 for
    // the screen, 3 for the selection and 4 for up to the end. The play mode commands have a
    // numbering of their own, from 0 to 3.
    t.Register("doPlayAll", [this] { SetPlayState(1); });
    t.Register("doPlayScreen", [this] { SetPlayState(2); });
    t.Register("doPlaySelected", [this] { SetPlayState(3); });
    t.Register("doPlayToEnd", [this] { SetPlayState(4); });
    t.Register("doSetStartPlayModeAll", [this] { SetStartMode(1); });
    t.Register("doSetStartPlayModeScreen", [this] { SetStartMode(2); });
    t.Register("doSetStartPlayModeSelection", [this] { SetStartMode(3); });
    t.Register("doSetStartPlayModeToEnd", [this] { SetStartMode(4); });
    t.Register("doPlayMIDIMode", [this] { SetPlayMode(0); });
    t.Register("doPlayMIDISlowMode", [this] { SetPlayMode(1); });
    t.Register("doPlaySourceMode", [this] { SetPlayMode(2); });
    t.Register("doPlayBothMode", [this] { SetPlayMode(3); });
    t.Register("doLoopPlayMode", [this] { Playback->Loop = !Playback->Loop; });
    t.Register("doPlayBarMetronome", [this] {
        // A reference into the general data, so flipping it changes the shared option itself. This
        // window's playback is set directly as well as through the loop over the editors, which
        // covers a window that is not among them.
        bool& metronome = GetGenData()->NoteEditor.BarMetronome;
        metronome = !metronome;
        // The option is every editor's: each plays with it from its next start on.
        Playback->Metronome = metronome;
        ::ForEachNoteEditor([on = metronome](TNoteEditor& editor) { editor.GetPlayback().Metronome = on; });
    });
    // Nothing is left to do here: the spin box stores its value itself through the connection made
    // in BuildCommands.
    t.Register("doTempSlowPlayChange", [] {});
    t.Register("doMIDIRecordStart", [this] { StartMidiRecording(); });

    // Track Editor
    t.Register("doNewTrack", [this] { TrackEditor->NewTrack(); });
    // Goes through the setter and not the member, so that the Track Editor's copy and its rows
    // follow.
    t.Register("doHideEmptyTracks", [this] { SetHideEmptyTracks(!HideEmptyTracks); });

    // Document edits and the tapping tool.
    t.Register("doMIDIProperties", [this] { EditMidiProperties(); });
    t.Register("doSouceAssociate", [this] { AssociateSourceAudio(); });
    t.Register("doTappingMode", [this] { RunTappingTool(); });
}
