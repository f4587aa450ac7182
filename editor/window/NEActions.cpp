/*
 * Decides by name whether an editor action can run now and how it shows, lays out the menus, and
 * runs the commands. Small rule functions turn the context into a state; Specs ties a rule, texts
 * and shortcuts to each action name, and the menu builders refer to actions by the same kind of
 * name. TNEActionTable holds commands and rules registered at run time: Evaluate asks a registered
 * rule first, then Specs, then a default, and Execute runs a command only when that answer is
 * enabled. Action names are plain strings, so their spelling has to agree between the tables.
 */
#include "editor/window/NEActions.h"

namespace {

using C = TNEActionContext;
using S = TNEActionState;

// State of a plain command: never checked, always visible, with only the enabling left to the
// rule.
S Enabled(bool enabled)
{
    return {enabled, false, true};
}
// State of an action that can show as switched on. Without a second argument it is enabled even
// during playback, so a rule that must be off then has to pass !c.Playing itself.
S Checked(bool checked, bool enabled = true)
{
    return {enabled, checked, true};
}

// ---- zoom and scroll ----
S Always(const C&)
{
    // Returns the state's default values whatever the context says, so playback has no influence.
    // Leaving the rule out of a row is not the same: EvaluateNEAction then disables the action
    // while playing.
    return {};
}
S ZoomIn(const C& c)
{
    // Both axes must have reached 32 before zooming in stops: with 32 pixels per column and a row
    // height of 20 the command stays enabled, because one axis is still below its limit.
    return Enabled(!((c.PixelsPerColumn >= 32 && c.RowHeight >= 32) || c.Playing));
}
S ZoomOut(const C& c)
{
    // The lower limit also needs both axes: one pixel per column with a row height of 2 disables
    // the command, while a row height of 3 keeps it enabled.
    return Enabled(!((c.PixelsPerColumn <= 1 && c.RowHeight < 3) || c.Playing));
}
S StaveZoomIn(const C& c)
{
    return Enabled(c.StaveZoomInEnabled);
}
S StaveZoomOut(const C& c)
{
    return Enabled(c.StaveZoomOutEnabled);
}
S StaveZoomReset(const C& c)
{
    return Enabled(c.StaveZoomResetEnabled);
}

// ---- play ----
S Playing(const C& c)
{
    return Checked(c.Playing);
}
S Pause(const C& c)
{
    return Enabled(c.Playing);
}
S Stop(const C& c)
{
    // The check follows Editing, a context value of its own, rather than the inverse of Playing.
    // The action stays enabled in both cases.
    return Checked(c.Editing);
}
S PlayAll(const C& c)
{
    // PlayState is compared with fixed numbers in these rules: 1 for the whole piece, 2 for the
    // screen, 3 for the selection, 4 for playing to the end and 6 for recording. Whoever fills the
    // context has to use the same ones.
    return Checked(c.PlayState == 1);
}
S PlayScreen(const C& c)
{
    return Checked(c.PlayState == 2);
}
S PlaySelected(const C& c)
{
    // Enabling depends on SelectionHasSpan and not on SelectedCount, which the edit rules use;
    // playback does not disable it.
    return Checked(c.PlayState == 3, c.SelectionHasSpan);
}
S PlayToEnd(const C& c)
{
    return Checked(c.PlayState == 4);
}
// Being a template, it gives a separate function for each number, so a row of Specs can hold a
// rule that takes nothing but the context. The rows use 1 to 4, for the same choices as PlayState.
template <int Mode> S StartMode(const C& c)
{
    return Checked(c.StartMode == Mode);
}
template <int Mode> S PlayMode(const C& c)
{
    S s = Checked(c.PlayMode == Mode);
    // Modes 2 and 3 play audio, so they are hidden when there is no source. Modes 0 and 1 keep the
    // visible state that Checked gave them. Enabled is left alone in either case.
    if (Mode >= 2)
        s.Visible = c.HasSource;
    return s;
}
S Loop(const C& c)
{
    return Checked(c.LoopPlayback);
}
S Metronome(const C& c)
{
    // The check keeps showing the setting during playback; only switching it is blocked.
    return Checked(c.BarMetronome, !c.Playing);
}
S Record(const C& c)
{
    // Recording must stay enabled during its own run, or the action could not be triggered again
    // until playback ended. While Playing is true, PlayState 6 gives enabled and checked, and
    // PlayState 1 gives disabled and unchecked.
    return Checked(c.PlayState == 6, !c.Playing || c.PlayState == 6);
}

// ---- edit ----
S Undo(const C& c)
{
    // Both conditions count: a step that could be undone still stays unavailable until playback
    // ends.
    return Enabled(c.CanUndo && !c.Playing);
}
S Redo(const C& c)
{
    return Enabled(c.CanRedo && !c.Playing);
}
S SelectionNotPlaying(const C& c)
{
    // Shared by deleting, muting, transposing, the note properties and the two commands that view
    // the first or last selected note, so a change here reaches all of them.
    return Enabled(c.SelectedCount > 0 && !c.Playing);
}
S Copy(const C& c)
{
    return Enabled(c.CanCopy && !c.Playing);
}
S Cut(const C& c)
{
    return Enabled(c.CanCut && !c.Playing);
}
S Paste(const C& c)
{
    return Enabled(c.CanPaste && !c.Playing);
}
S Align(const C& c)
{
    // Aligning needs a second note to align with, hence more than one. Execute refuses every
    // command during a mouse action anyway; testing it here too makes the action report itself as
    // disabled in that time.
    return Enabled(!c.MouseAction && c.SelectedCount > 1 && !c.Playing);
}
S SelectionNoMouse(const C& c)
{
    // Differs from Align only in the count: one selected note is enough to quantize or to change
    // velocity.
    return Enabled(!c.MouseAction && c.SelectedCount > 0 && !c.Playing);
}

// ---- selection ----
S HasSelection(const C& c)
{
    // Has no test for playback, so emptying or inverting the selection stays possible while the
    // piece plays.
    return Enabled(c.SelectedCount > 0);
}
S FilterSelect(const C& c)
{
    // Tool 0 is the edit tool, the number ToolRule<0> has in Specs; with another tool chosen the
    // filter commands are disabled.
    return Enabled(c.Tool == 0 && !c.Playing);
}
S FilterWithSelection(const C& c)
{
    // Adding to or narrowing a selection starts from an existing one, so at least one selected
    // note is required on top of the conditions of FilterSelect.
    return Enabled(c.SelectedCount > 0 && c.Tool == 0 && !c.Playing);
}
S ReplaceMode(const C& c)
{
    return Checked(c.SelectionMode == 0);
}
S AddMode(const C& c)
{
    return Checked(c.SelectionMode == 1);
}
S ToggleMode(const C& c)
{
    // Shows the same setting as AddMode, so the two are checked together, but this one cannot be
    // switched during playback.
    return Checked(c.SelectionMode == 1, !c.Playing);
}

// ---- tools ----
template <int Tool> S ToolRule(const C& c)
{
    // The rows use 0 for the edit tool, 3 for delete, 4 for new note and 6 for play. All compare
    // the single Tool value with different numbers, so at most one of them is checked at a time.
    return Checked(c.Tool == Tool, !c.Playing);
}
S Glue(const C& c)
{
    // Gluing is a flag beside the tools and not one of them, so it can be checked together with a
    // tool. It is enabled by Editing instead of by the absence of playback.
    return Checked(c.GlueMode, c.Editing);
}

// ---- bars ----
S InsertBar(const C& c)
{
    // NEBarRule holds the conditions shared with DeleteBar (bars shown, no playback, cursor over
    // the piece); CanInsertBar adds the one that belongs to inserting alone.
    return Enabled(NEBarRule(c) && c.CanInsertBar);
}
S DeleteBar(const C& c)
{
    return Enabled(NEBarRule(c) && c.CanDeleteBar);
}

// ---- document and view ----
S SourceOpen(const C& c)
{
    return Enabled(c.HasSource);
}
S TimeRuler(const C& c)
{
    return Checked(c.TimeRulerShown);
}
S NoteMap(const C& c)
{
    return Checked(c.NoteMapShown);
}
S TrackEditor(const C& c)
{
    return Checked(c.TrackEditorShown);
}
S Tips(const C& c)
{
    return Checked(c.TipsShown);
}
S Staff(const C& c)
{
    return Checked(c.StaffShown);
}
S Grid(const C& c)
{
    return Checked(c.BarGrid);
}
S BarsOnRuler(const C& c)
{
    // Serves two rows, doToggleBarsOnTimeLine and doTimeLineShowBars, which therefore always agree
    // in their check.
    return Checked(c.BarsOnTimeRuler);
}
S Spectrum(const C& c)
{
    return Checked(c.SpectrumShown, c.HasSource);
}
S Background3D(const C& c)
{
    // Depends on Spectrum's setting: the 3D background can be switched only while the spectrum is
    // shown, yet its check still reports its own flag when disabled.
    return Checked(c.Background3D, c.SpectrumShown);
}
S NoteCaptions(const C& c)
{
    return Checked(c.ShowNoteCaptions);
}
S CursorRuler(const C& c)
{
    return Checked(c.CursorRuler);
}
S HideEmpty(const C& c)
{
    return Checked(c.HideEmptyTracks);
}

// Each row gives the name, the caption and hint with their text ids, the category with its id, the
// shortcuts, a flag, the rule and, in some rows, a closing true. The flag is true in exactly the
// rows whose rule builds its state with Checked, so keep the two in step. The closing true is
// UnlessTextFocus, which keeps keys such as M, E, Del or Space from running a command while text
// is being typed. Names are lookup keys: keep their spelling, however odd, unless every use
// changes too.
const TNEActionSpec Specs[] = {
    // Edit
    {"doUndo",
     "&Undo",
     489,
     "Undo last editing",
     490,
     "Edit",
     49,
     {"Ctrl+Z", "Ctrl+Backspace", "Alt+Backspace"},
     false,
     Undo},
    {"doRedo", "&Redo", 493, "Redo last editing", 494, "Edit", 49, {"Ctrl+Shift+Z"}, false, Redo},
    {"doDeleteNote",
     "&Delete Note",
     497,
     "Delete selected notes",
     498,
     "Edit",
     49,
     {"Del"},
     false,
     SelectionNotPlaying,
     true},
    {"doMuteNote",
     "&Mute(Unmute) Note",
     501,
     "Mute or unmute selected notes",
     502,
     "Edit",
     49,
     {"M"},
     false,
     SelectionNotPlaying,
     true},
    {"doEditNote",
     "Not&e Properties",
     520,
     "Edit selected note attributes",
     1045,
     "Edit",
     49,
     {"E"},
     false,
     SelectionNotPlaying,
     true},
    {"doEditNAttr",
     "&New Note Properties...",
     518,
     "Set new note default properties",
     519,
     "Edit",
     49,
     {},
     false,
     Always},
    {"doBufCopy", "&Copy", 529, "Copy notes", 530, "Edit", 49, {"Ctrl+C", "Ctrl+Ins"}, false, Copy},
    {"doBufCut", "Cu&t", 532, "Cut notes", 533, "Edit", 49, {"Ctrl+X", "Shift+Del"}, false, Cut},
    {"doBufPaste", "&Paste", 535, "Paste notes", 536, "Edit", 49, {"Ctrl+V", "Shift+Ins"}, false, Paste},
    {"doBufPopupPaste", "&Paste", 535, "Paste notes", 536, "Edit", 49, {}, false, Paste},
    {"doTranspose",
     "Transp&ose...",
     552,
     "Transpose selection up or down",
     553,
     "Edit",
     49,
     {},
     false,
     SelectionNotPlaying},
    // Ctrl+E belongs to Align Ends alone (the Edit Tool has no key).
    {"doAlignLeft",
     "Align Onsets Left",
     607,
     "Move notes to align onsets vertically",
     608,
     "Edit",
     49,
     {"Ctrl+L"},
     false,
     Align},
    {"doAlignEnds",
     "Align Ends",
     609,
     "Resize notes to align note ends vertically",
     610,
     "Edit",
     49,
     {"Ctrl+E"},
     false,
     Align},
    {"doQuantize",
     "Quantize...",
     611,
     "Align note onses and durations to beats",
     1049,
     "Edit",
     49,
     {},
     false,
     SelectionNoMouse},
    {"doEditRelativeVelocity",
     "Ve&locity...",
     612,
     "Increase or decrease note velocity",
     1050,
     "Edit",
     49,
     {},
     false,
     SelectionNoMouse},

    // Selection
    {"doSelectAll", "Select &All", 527, "Select all notes", 528, "Selection", 93, {"Ctrl+A"}, false, Always},
    {"doResetSelection", "Select N&one", 538, "Empty selection", 539, "Selection", 93, {}, false, HasSelection},
    {"doSelectionInverse",
     "&Inverse Selection",
     546,
     "Inverse Selection",
     547,
     "Selection",
     93,
     {},
     false,
     HasSelection},
    {"doFilterSelectionSel",
     "&Select\xE2\x80\xA6",
     540,
     "Select by Filter",
     541,
     "Selection",
     93,
     {"Ctrl+F"},
     false,
     FilterSelect},
    {"doFilterSelectionAdd",
     "A&dd to Selection\xE2\x80\xA6",
     542,
     "Add to selection by Filter",
     543,
     "Selection",
     93,
     {},
     false,
     FilterWithSelection},
    {"doFilterSelectionNarrow",
     "&Narrow Selection\xE2\x80\xA6",
     544,
     "Remove from selection by Filter",
     545,
     "Selection",
     93,
     {},
     false,
     FilterWithSelection},
    {"doFocusOnFirstInSelecion",
     "View &first selected note",
     548,
     "Go to first selected note",
     549,
     "Selection",
     93,
     {},
     false,
     SelectionNotPlaying},
    {"doFocusOnLastInSelecion",
     "View &last selected note",
     550,
     "Go to last selected note",
     551,
     "Selection",
     93,
     {},
     false,
     SelectionNotPlaying},
    {"doSimpleSelectionMode",
     "Selection Mode",
     565,
     "Replace Selection Mode",
     566,
     "Selection",
     93,
     {},
     true,
     ReplaceMode},
    {"doAddToSelectionMode", "Add to Selection", 567, "Add to Selection Mode", 568, "Selection", 93, {}, true, AddMode},
    {"doToggleSelectionMode",
     "Add to Selection Mode",
     568,
     "New selected notes are added to selection",
     591,
     "Selection",
     93,
     {},
     true,
     ToggleMode},

    // Tools
    {"doEditMode", "Edit Tool", 503, "Select edit tool", 504, "Mode", 451, {}, true, ToolRule<0>},
    {"doDeleteMode", "Delete Tool", 506, "Select delete tool", 507, "Mode", 451, {"Ctrl+D"}, true, ToolRule<3>},
    {"doNewNoteMode", "&New Note Tool", 512, "Select new note tool", 513, "Mode", 451, {"Ctrl+N"}, true, ToolRule<4>},
    {"doPlayToolMode",
     "Play Tool",
     603,
     "Play notes by moving cursor",
     1056,
     "Mode",
     451,
     {"Ctrl+P"},
     true,
     ToolRule<6>},
    {"doGlueMode",
     "&Glue Note Mode",
     508,
     "Notes that become overlapped are glued together",
     509,
     "Mode",
     451,
     {"Ctrl+G"},
     true,
     Glue},

    // Bars
    {"doInsertBar", "Insert Bar", 559, "", 0, "Bars", 557, {}, false, InsertBar},
    {"doDeleteBar", "Delete Bar", 558, "", 0, "Bars", 557, {}, false, DeleteBar},
    {"doInsertDefaultBars",
     "Insert Default Bars",
     1403,
     "Add bars based on current tempo",
     1404,
     "Bars",
     557,
     {},
     false,
     Always},
    {"doRemoveAllBars",
     "Remove All Barlines",
     618,
     "Remove all bar lines from the piece",
     1051,
     "Bars",
     557,
     {},
     false,
     Always},

    // Tools menu
    {"doGenerateMIDI",
     "Create &MIDI File",
     514,
     "Create MIDI window from Editor",
     515,
     "Tools",
     62,
     {"Ctrl+Return", "Ctrl+Enter"},
     false,
     Always},
    {"doMIDIProperties",
     "&Edit MIDI File Properties...",
     516,
     "Edit current MIDI file properties",
     57,
     "Tools",
     62,
     {},
     false,
     Always},
    {"doEditColors", "Edit Colors", 517, "Customize Sarvel Editor color scheme", 276, "Tools", 62, {}, false, Always},
    {"doSouceAssociate",
     "&Associate with Audio\xE2\x80\xA6",
     564,
     "Associate MIDI data with an Audio file",
     64,
     "Tools",
     62,
     {},
     false,
     Always},
    {"doSourseOpen",
     "&Open Associated Audio",
     594,
     "Open associated Audio file",
     66,
     "Tools",
     62,
     {},
     false,
     SourceOpen},
    {"doSetLength",
     "Set Piece &Length\xE2\x80\xA6",
     592,
     "Set new length for the whole piece",
     593,
     "Tools",
     62,
     {},
     false,
     Always},

    // View
    {"doShowTimeRuler", "Time Ruler", 606, "Toggle visibility of Time Ruler", 1048, "View", 68, {}, true, TimeRuler},
    {"doShowPostitionBar", "Note &Map", 595, "Toggle visibility of Note Map", 596, "View", 68, {}, true, NoteMap},
    {"doShowTrackEditor",
     "&Track Editor",
     584,
     "Toggle visibility of Track Editor",
     585,
     "View",
     68,
     {},
     true,
     TrackEditor},
    {"doToggleTips", "Tips", 487, "Toggle visibility of Tip Window", 1052, "View", 68, {}, true, Tips},
    {"doShowStave", "Staff", 776, "Toggle visibility of Score Viewer", 1053, "View", 68, {}, true, Staff},
    {"doToggleBarsGrid",
     "Show Bar &Grid",
     554,
     "Show bar grid on main editing area",
     555,
     "View",
     68,
     {"Ctrl+B"},
     true,
     Grid},
    {"doToggleBarsOnTimeLine",
     "Bars on &Time Ruler",
     1046,
     "Show bars on Time Ruler",
     747,
     "View",
     68,
     {},
     true,
     BarsOnRuler},
    {"doTimeLineShowBars",
     "Show Bars",
     556,
     "Show bar grid on main editing area",
     555,
     "View",
     68,
     {},
     true,
     BarsOnRuler},
    {"doShowGS",
     "Show Spectral Background",
     604,
     "Show Spectral Image for the note Background",
     605,
     "View",
     68,
     {},
     true,
     Spectrum},
    {"doShow3D", "3D Background", 1405, "", 0, "View", 68, {"Ctrl+3"}, true, Background3D},
    {"doShowAdditionalNoteInfo",
     "Show Additional Note Info",
     505,
     "Show note captions and volumes next to notes",
     1054,
     "View",
     68,
     {},
     true,
     NoteCaptions},
    {"doCursorShowRuler",
     "Cursor Ruler",
     619,
     "Show a ruler moving with the cursor",
     620,
     "View",
     68,
     {},
     true,
     CursorRuler},
    {"doShowAllHidenNotes", "Make &All Notes Visible", 588, "Unhide All Notes", 589, "View", 68, {}, false, Always},
    {"doShowFeatures",
     "Composition Analysis",
     69,
     "Launch Composition Analysis Window",
     1058,
     "View",
     68,
     {},
     false,
     Always},

    // Zoom
    {"doZoomIn", "Zoom &In", 523, "Zoom In Note Editor window", 524, "Zoom", 522, {"+", "="}, false, ZoomIn},
    {"doZoomOut", "Zoom &Out", 525, "Zoom Out Note Editor window", 526, "Zoom", 522, {"-"}, false, ZoomOut},
    {"doZoomNormal",
     "Default &Zoom",
     569,
     "Set default Zoom in Note Editor window",
     570,
     "Zoom",
     522,
     {"Num+*", "*"},
     false,
     Always},
    {"doZoomNormalNoCaption", "", 0, "", 0, "Zoom", 522, {}, false, Always},
    {"doZoomXIn", "", 0, "", 0, "Zoom", 522, {}, false, Always},
    {"doZoomXOut", "", 0, "", 0, "Zoom", 522, {}, false, Always},
    {"doZoomYIn", "", 0, "", 0, "Zoom", 522, {}, false, Always},
    {"doZoomYOut", "", 0, "", 0, "Zoom", 522, {}, false, Always},
    {"doStaveZoomYIn", "Vertical Zoom In", 690, "", 0, "Zoom", 522, {}, false, StaveZoomIn},
    {"doStaveZoomYOut", "Vertical Zoom Out", 691, "", 0, "Zoom", 522, {}, false, StaveZoomOut},
    {"doStaveZoomReset", "Vertical Zoom Reset", 692, "", 0, "Zoom", 522, {}, false, StaveZoomReset},

    // Scroll (no rules: disabled while playing)
    {"doScrollToBegin", "", 0, "", 0, "Scroll", 598, {"Home"}},
    {"doScrollToEnd", "", 0, "", 0, "Scroll", 598, {"End"}},
    {"doScrollScreenBackward", "", 0, "", 0, "Scroll", 598, {"PgUp"}},
    {"doScrollScreenForward", "", 0, "", 0, "Scroll", 598, {"PgDown"}},

    // Play
    {"doStartStopPlay", "Start/Stop", 613, "", 0, "Play", 52, {"Space"}, false, Always, true},
    {"doPlay", "Play", 52, "", 0, "Play", 52, {}, true, Playing},
    {"doPause", "", 0, "", 0, "Play", 52, {}, false, Pause},
    {"doPlayStop", "&Stop", 577, "Stop playing", 578, "Play", 52, {}, true, Stop, true},
    {"doForward", "Forward", 452, "", 0, "Play", 52, {}, false, Always},
    {"doRewind", "Rewind", 453, "", 0, "Play", 52, {}, false, Always},
    {"doPlayAll", "Play &All", 499, "Play all the piece", 500, "Play", 52, {"Ctrl+Space"}, true, PlayAll},
    {"doPlayScreen",
     "&Play Screen",
     495,
     "Play all currently visible notes",
     496,
     "Play",
     52,
     {},
     true,
     PlayScreen,
     true},
    {"doPlaySelected",
     "Play S&election",
     510,
     "Play all selected notes",
     511,
     "Play",
     52,
     {"Shift+Space"},
     true,
     PlaySelected},
    {"doPlayToEnd",
     "Play To End",
     615,
     "Play from the current point to the end of file",
     1055,
     "Play",
     52,
     {},
     true,
     PlayToEnd},
    {"doSetStartPlayModeAll", "Play All", 90, "", 0, "Play", 52, {}, true, StartMode<1>},
    {"doSetStartPlayModeScreen", "Play Screen", 614, "", 0, "Play", 52, {}, true, StartMode<2>},
    {"doSetStartPlayModeSelection", "Play Selection", 91, "", 0, "Play", 52, {}, true, StartMode<3>},
    {"doSetStartPlayModeToEnd", "Play To End", 615, "", 0, "Play", 52, {}, true, StartMode<4>},
    {"doPlayMIDIMode", "&MIDI", 571, "MIDI playback only", 572, "Play", 52, {"Ctrl+Shift+M"}, true, PlayMode<0>},
    {"doPlayMIDISlowMode",
     "MIDI Slo&wly",
     579,
     "Slow MIDI playback",
     988,
     "Play",
     52,
     {"Ctrl+Shift+S"},
     true,
     PlayMode<1>},
    {"doPlaySourceMode", "A&udio", 573, "Audio playback only", 574, "Play", 52, {"Ctrl+Shift+A"}, true, PlayMode<2>},
    {"doPlayBothMode",
     "Au&dio + MIDI",
     575,
     "Play Audio and MIDI synchronously",
     576,
     "Play",
     52,
     {"Ctrl+Shift+C"},
     true,
     PlayMode<3>},
    {"doLoopPlayMode",
     "&Loop Playback",
     581,
     "Playback restarts after reaching the end",
     582,
     "Play",
     52,
     {"Ctrl+Shift+R"},
     true,
     Loop},
    {"doPlayBarMetronome",
     "Bar Metronome",
     1401,
     "Plays beats of existing bars",
     1402,
     "Play",
     52,
     {"Ctrl+Shift+T"},
     true,
     Metronome},
    {"doTempSlowPlayChange", "", 0, "", 0, "Play", 52, {}},
    {"doMIDIRecordStart", "Record MIDI", 1057, "", 0, "Play", 52, {}, true, Record},
    {"doTappingMode",
     "&Tapping Tool\xE2\x80\xA6",
     562,
     "Start tapping to place bars",
     563,
     "Play",
     52,
     {"F5"},
     false,
     Always},

    // Track Editor
    {"doNewTrack", "New Track", 587, "", 0, "Track Editor", 485, {}},
    {"doHideEmptyTracks", "Hide Empty Tracks", 590, "Hide Empty Tracks", 590, "Track Editor", 485, {}, true, HideEmpty},
};

// An action's item; with a caption, an item of its own under its own name (the caption tables name it).
TNEMenuEntry A(const char* action, const char* caption = nullptr, int id = 0, const char* name = nullptr)
{
    // Nothing checks the action name here. A misspelt one still gives an entry, but Evaluate would
    // answer for it with the default and Execute would return false, as no command is found.
    TNEMenuEntry e;
    e.Action = action;
    e.Name = name;
    e.Caption = caption;
    e.CaptionId = id;
    return e;
}
// A separator is an entry with nothing filled in: no action, no caption and no items.
TNEMenuEntry Sep()
{
    return {};
}
// Takes the items by value and moves them in, so nested calls build the tree from the inside out.
// Action is not set on such an entry, and the hint may be left out, as the popups do.
TNEMenuEntry Sub(const char* name, const char* caption, int id, std::vector<TNEMenuEntry> items,
                 const char* hint = nullptr, int hintId = 0)
{
    TNEMenuEntry e;
    e.Name = name;
    e.Caption = caption;
    e.CaptionId = id;
    e.Hint = hint;
    e.HintId = hintId;
    e.Items = std::move(items);
    return e;
}

// Used in both the Edit menu and the editing popup. Each call builds a fresh entry, so the two
// trees share no data and a change here shows in both.
TNEMenuEntry Arrange()
{
    return Sub("dxBarSubItem2", "&Arrange", 260, {A("doAlignLeft"), A("doAlignEnds")});
}

// An entry written with the action alone carries no text of its own (null caption, id 0). One with
// a caption has its own text id beside the action's: doDeleteNote has id 497 in Specs and 640
// here. The order of the entries in the lists is the order of the result.
std::vector<TNEMenuEntry> MakeMainMenus()
{
    return {
        Sub("Edit1", "&Edit", 74,
            {A("doBufCut"),
             A("doBufCopy"),
             A("doBufPaste"),
             Sep(),
             A("doUndo"),
             A("doRedo"),
             Sep(),
             Arrange(),
             Sep(),
             A("doDeleteNote", "&Delete", 640, "DeleteNote1"),
             A("doMuteNote", "&Mute or Unmute", 641, "MuteNote1"),
             Sep(),
             [] {
                 // A has no parameters for a hint, so this entry is finished by hand inside a
                 // lambda called on the spot, which lets it stand within the list.
                 TNEMenuEntry q = A("doQuantize", "&Quantize...", 669);
                 q.Name = "dxBarButton44";
                 q.Hint = "Quantize onsets or note ends";
                 q.HintId = 670;
                 return q;
             }(),
             A("doTranspose"),
             A("doEditRelativeVelocity"),
             Sep(),
             A("doEditNote"),
             A("doEditNAttr", "New Note Properties", 659, "NewNoteProperties1"),
             Sep(),
             A("doInsertDefaultBars"),
             A("doRemoveAllBars")},
            "Edit notes", 639),
        Sub("dxBarSubItem1", "&View", 657,
            {A("doShowTimeRuler"),
             A("doShowPostitionBar"),
             A("doShowTrackEditor"),
             A("doToggleTips"),
             A("doShowStave"),
             Sep(),
             A("doToggleBarsGrid", "Bar &Grid", 666, "BarGrid1"),
             A("doToggleBarsOnTimeLine"),
             Sep(),
             A("doShowGS", "Spectral Background", 668, "dxBarButtonShowSpectr"),
             A("doShow3D"),
             Sep(),
             A("doShowAdditionalNoteInfo", "Additional Note Info", 671, "dxBarButton65"),
             A("doCursorShowRuler"),
             Sep(),
             A("doShowAllHidenNotes"),
             Sep(),
             A("doShowFeatures"),
             Sep(),
             A("doZoomIn"),
             A("doZoomOut"),
             A("doZoomNormal")},
            "Set view modes", 658),
        Sub("Mode1", "&Tool", 651,
            {A("doEditMode", "&Edit Tool", 653, "EditMode1"), A("doDeleteMode", "&Delete Tool", 654, "DeleteTool1"),
             A("doNewNoteMode"), A("doPlayToolMode"), Sep(), A("doTappingMode"), Sep(), A("doGlueMode")},
            "Set edit mode", 652),
        Sub("Selection1", "&Selection", 642,
            {A("doFilterSelectionSel", "&Select...", 968, "SelectionFilter1"), A("doFilterSelectionAdd"),
             A("doFilterSelectionNarrow"), Sep(), A("doFocusOnFirstInSelecion"), A("doFocusOnLastInSelecion"), Sep(),
             A("doToggleSelectionMode"), Sep(), A("doSelectAll"), A("doSelectionInverse"), A("doResetSelection")},
            "Operations on selection", 643),
        Sub("Play1", "&Play", 646,
            {A("doPlayToEnd", "Play To End", 615, "PlayToEnd1"), A("doPlayAll"), A("doPlayScreen"), A("doPlaySelected"),
             A("doMIDIRecordStart"), A("doPlayStop"), Sep(), A("doPlayMIDIMode"), A("doPlaySourceMode"),
             A("doPlayBothMode"), A("doPlayMIDISlowMode"), Sep(), A("doPlayBarMetronome"), A("doLoopPlayMode")},
            "Playback operations", 647),
        Sub("Tools1", "Ope&rations", 656,
            {A("doGenerateMIDI"), A("doMIDIProperties"), Sep(), A("doSetLength"), Sep(), A("doSouceAssociate"),
             A("doSourseOpen")},
            "Launch different operations", 80),
    };
}

// The outer names are the keys NEPopupMenu searches for. In the track popup, doToggleSelection,
// doToggleMute, doToggleVisibility, doToggleSoloOnStave and doDelete have no row in Specs: their
// state comes from a registered rule or, without one, from the default of Evaluate. Entry names
// are not unique across menus, as BarGrid1 is used here and in the View menu.
std::vector<TNEMenuEntry> MakePopups()
{
    return {
        Sub("dxEditBarPopupMenu", "", 0,
            {A("doBufCut"), A("doBufCopy"), A("doBufPopupPaste"), Sep(), A("doUndo"), A("doRedo"), Sep(),
             A("doCursorShowRuler"), Sep(), Arrange(), Sep(), A("doToggleBarsGrid", "Bar &Grid", 666, "BarGrid1"),
             Sep(), A("doEditNote"), Sep(), A("doEditColors")}),
        Sub("TimeLineMenu", "", 0,
            {A("doToggleBarsGrid"), A("doTimeLineShowBars", "Show Bar Numbers", 624, "ShowBars1"), Sep(),
             A("doDeleteBar"), A("doInsertBar")}),
        Sub("dxTrackEditorPopupMenu", "", 0,
            {A("doToggleSelection", "Select Track", 662, "dxSelectTrackButton"),
             A("doToggleMute", "Mute Track", 664, "dxMuteTrackButton"),
             A("doToggleVisibility", "Hide Track", 665, "dxHideTrackButton"),
             A("doToggleSoloOnStave", "Show in Score Viewer", 675), Sep(),
             A("doDelete", "Delete Track", 667, "dxDeleteTrackButton"), A("doNewTrack"), Sep(),
             A("doHideEmptyTracks")}),
    };
}

} // namespace

// The span views the constant table itself, so it and pointers to its rows stay valid as long as
// the program runs.
std::span<const TNEActionSpec> NEActionSpecs()
{
    return Specs;
}

// Searches the rows in order for an exact, case-sensitive match. A name given to two rows would
// find only the first; an unknown name gives null, which callers have to test.
const TNEActionSpec* FindNEActionSpec(std::string_view name)
{
    for (const TNEActionSpec& spec : Specs)
        if (name == spec.Name)
            return &spec;
    return nullptr;
}

TNEActionState EvaluateNEAction(const TNEActionSpec& spec, const TNEActionContext& context)
{
    // A rule has the full say, and the playback test below is not added to it: doSelectAll has the
    // rule Always and so is not disabled by playing. Only rows without a rule, such as
    // doScrollToEnd or doNewTrack, reach the default.
    if (spec.Rule)
        return spec.Rule(context);
    return {!context.Playing, false, true};
}

bool NEBarRule(const TNEActionContext& c)
{
    // One of the two bar displays is enough. The left edge counts as inside and the right edge
    // does not: with PieceRightX 500, a cursor at 0 or 499 passes and one at -1 or 500 fails. A
    // piece of width 0 never passes.
    return (c.BarGrid || c.BarsOnTimeRuler) && !c.Playing && c.CursorX >= 0 && c.CursorX < c.PieceRightX;
}

const std::vector<TNEMenuEntry>& NEMainMenus()
{
    // Built on the first call and kept from then on, so later calls return the same tree and
    // references into it stay valid.
    static const std::vector<TNEMenuEntry> menus = MakeMainMenus();
    return menus;
}

const TNEMenuEntry& NEPopupMenu(std::string_view name)
{
    static const std::vector<TNEMenuEntry> popups = MakePopups();
    // Comparing with popup.Name needs a name that is not null, so each popup in MakePopups must be
    // given one.
    for (const TNEMenuEntry& popup : popups)
        if (name == popup.Name)
            return popup;
    // An unknown name yields this shared empty entry instead of a null pointer, so the caller
    // always gets a valid reference and finds no items in it.
    static const TNEMenuEntry none;
    return none;
}

void TNEActionTable::Register(const std::string& name, TExecute execute, TRule rule)
{
    // Creates the entry on first use and reuses it afterwards, so registering a name again
    // replaces its command. The name need not exist in Specs.
    TEntry& entry = Entries[name];
    entry.Execute = std::move(execute);
    // An empty rule keeps the one registered earlier, which allows a command to be replaced alone;
    // a rule once set cannot be removed by passing an empty one.
    if (rule)
        entry.Rule = std::move(rule);
}

bool TNEActionTable::HasCommand(std::string_view name) const
{
    const auto it = Entries.find(name);
    // An entry alone is not enough, since a name may have been registered with an empty command
    // and just a rule.
    return it != Entries.end() && it->second.Execute;
}

TNEActionState TNEActionTable::Evaluate(std::string_view name, const TNEActionContext& context) const
{
    const auto it = Entries.find(name);
    // A registered rule replaces the one in Specs completely; the two are not combined. An entry
    // that has only a command falls through to Specs.
    if (it != Entries.end() && it->second.Rule)
        return it->second.Rule(context);
    if (const TNEActionSpec* spec = FindNEActionSpec(name))
        return EvaluateNEAction(*spec, context);
    // Reached by names found in neither place, which behave like a row without a rule: enabled
    // unless playing, unchecked and visible.
    return {!context.Playing, false, true};
}

// Returns true only after the command has run; each refusal gives false and leaves the command
// uncalled. The context has to be current, because the state is worked out from it here and not
// taken from an earlier Evaluate.
bool TNEActionTable::Execute(std::string_view name, const TNEActionContext& context) const
{
    const auto it = Entries.find(name);
    // The mouse action is tested before any rule, so it holds back even actions whose rule is
    // Always.
    if (it == Entries.end() || !it->second.Execute || context.MouseAction)
        return false;
    const TNEActionSpec* spec = FindNEActionSpec(name);
    // Names without a row in Specs have no such flag and are not held back by text focus. With the
    // focus in a text field, doMuteNote returns false here although notes are selected.
    if (spec && spec->UnlessTextFocus && context.TextFocus)
        return false;
    // Goes through Evaluate and not straight to the row, so a registered rule also governs
    // execution. Enabled alone decides; Checked and Visible are not looked at.
    if (!Evaluate(name, context).Enabled)
        return false;
    it->second.Execute();
    return true;
}
