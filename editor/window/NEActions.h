// The note editor's commands as data: every action of the window with its caption, hint, category,
// shortcuts and the rule that enables, checks and shows it, plus the menus and pop-up menus built
// from them. The rules are plain functions of a snapshot of the window's state (TNEActionContext),
// so that they are tested without a window; the window re-evaluates them after every input and
// state change (ui/NEActionBinder.h), since the toolkit has no idle-time update.
//
// What a command does is registered per window in a TNEActionTable: the window registers its
// editing, selection, view and document commands; the playback, scrolling and zoom code registers
// its own (and may give a rule of its own that replaces the table's). Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A snapshot of what the rules read. The window fills it before each evaluation.
struct TNEActionContext {
    // Play state (0 idle ... 6 recording MIDI); Playing is the window's playing mode with a play
    // state other than 0.
    bool Playing = false;
    int PlayState = 0;
    int StartMode = 4; // 1 all, 2 screen, 3 selection, 4 to end
    int PlayMode = 0;  // 0 MIDI, 1 MIDI slowly, 2 audio, 3 audio + MIDI
    bool LoopPlayback = false;
    bool BarMetronome = false; // the option shared by every editor
    // The window is in its editing (not playing) mode.
    bool Editing = true;
    // A text edit (such as the slow-playback spin) has the focus.
    bool TextFocus = false;
    // The document has spectral data (and so a source audio).
    bool HasSource = false;
    bool SpectrumShown = false;
    bool Background3D = false;

    uint32_t SelectedCount = 0;
    // The selection's left edge time lies before its right edge time.
    bool SelectionHasSpan = false;
    int SelectionMode = 0; // 0 replace, 1 add
    int Tool = 0;          // 0 edit, 3 delete, 4 new note, 6 play; 1, 2, 5 while the mouse works
    // A rubber band, a move or resize, or a bar drag is under way: every command is suspended.
    bool MouseAction = false;
    bool GlueMode = false;

    bool CanUndo = false, CanRedo = false;
    bool CanCopy = false, CanCut = false, CanPaste = false;
    // The edit pop-up menu is open (its own Paste item is enabled only then).
    bool PopupMenuOpen = false;

    int PixelsPerColumn = 4, RowHeight = 8;
    bool BarGrid = false, BarsOnTimeRuler = false;
    // The cursor's x in the note area, and the x where the piece ends in it (at most the area's
    // width): the bar commands act only over the piece.
    int32_t CursorX = -1, PieceRightX = 0;
    bool CanInsertBar = false, CanDeleteBar = false;

    bool TimeRulerShown = true, NoteMapShown = true, TrackEditorShown = true, TipsShown = false;
    bool StaffShown = true, ShowNoteCaptions = false, CursorRuler = false, HideEmptyTracks = false;
    // The stave's own rules for its zoom commands.
    bool StaveZoomInEnabled = false, StaveZoomOutEnabled = false, StaveZoomResetEnabled = false;
};

struct TNEActionState {
    bool Enabled = true;
    bool Checked = false;
    bool Visible = true;
    bool operator==(const TNEActionState&) const = default;
};

using TNEActionRule = TNEActionState (*)(const TNEActionContext& context);

struct TNEActionSpec {
    const char* Name;    // the action's object name
    const char* Caption; // "" for actions that only a button or a spin shows
    int CaptionId;       // 0: the caption is not translated (a key of the message table)
    const char* Hint;    // "" when none
    int HintId;
    const char* Category; // the action's category ("Edit", "Zoom", ...)
    int CategoryId;
    // Keys in the toolkit's portable text ("Ctrl+Z", "Shift+Del", "Num+*"); the first is the one
    // menus show.
    std::vector<const char*> Keys;
    bool Checkable = false;
    // Null: the action has no rule and is enabled exactly while the window is not playing.
    TNEActionRule Rule = nullptr;
    // The command does nothing while a text edit has the focus (its keys go to the edit).
    bool UnlessTextFocus = false;
};

// Every action of the window, in the order of the caption tables' categories.
std::span<const TNEActionSpec> NEActionSpecs();
const TNEActionSpec* FindNEActionSpec(std::string_view name);
// The state the action's rule gives (the no-rule rule when it has none).
TNEActionState EvaluateNEAction(const TNEActionSpec& spec, const TNEActionContext& context);

// The bar rule of Insert Bar and Delete Bar: bars are shown (grid or ruler), not playing, and the
// cursor lies over the piece inside the note area.
bool NEBarRule(const TNEActionContext& context);

// A menu or pop-up menu as data. An entry is a separator (no action, no items), an action (Action
// set; Caption replaces the action's caption in this menu only), or a sub-menu (Items set, with
// its Name, Caption and Hint).
struct TNEMenuEntry {
    const char* Action = nullptr;
    const char* Name = nullptr;
    const char* Caption = nullptr;
    int CaptionId = 0;
    const char* Hint = nullptr;
    int HintId = 0;
    std::vector<TNEMenuEntry> Items;
    bool IsSeparator() const { return !Action && Items.empty(); }
};

// The main menus in order ("&Edit", "&View", "&Tool", "&Selection", "&Play", "Ope&rations").
const std::vector<TNEMenuEntry>& NEMainMenus();
// The pop-up menus by name: "dxEditBarPopupMenu", "TimeLineMenu", "dxTrackEditorPopupMenu".
const TNEMenuEntry& NEPopupMenu(std::string_view name);

// The commands of one window.
class TNEActionTable {
public:
    using TExecute = std::function<void()>;
    using TRule = std::function<TNEActionState(const TNEActionContext&)>;

    // Gives the action its command, and optionally a rule that replaces the table's. Registering
    // again replaces the earlier command (and rule, when one is given).
    void Register(const std::string& name, TExecute execute, TRule rule = {});
    bool HasCommand(std::string_view name) const;
    // Runs the command unless the context suspends it (a mouse action under way, or text focus for
    // the commands whose keys belong to a focused edit) or it is disabled. True when it ran.
    bool Execute(std::string_view name, const TNEActionContext& context) const;
    TNEActionState Evaluate(std::string_view name, const TNEActionContext& context) const;

private:
    struct TEntry {
        TExecute Execute;
        TRule Rule;
    };
    std::map<std::string, TEntry, std::less<>> Entries;
};
