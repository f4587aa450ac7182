// The note editor's commands as data: the enable/check table of every action under the window
// states that matter (idle, a selection, playing, zoom at its limits, a full clipboard with bars
// and a source), the commands a focused text edit or a mouse drag holds back, one action per key,
// and menus that name only existing actions.
#include "editor/window/NEActions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

namespace {

// The first state of the table: a value-initialised context, so each field has the default its
// type gives it. The other states start from the same defaults and name just what differs, which
// means a changed default in TNEActionContext can alter digits in several columns at once.
TNEActionContext Idle()
{
    return {};
}
// Besides the selected notes this sets CanUndo, which is why doUndo has a 1 in the second column.
// SelectionHasSpan is set apart from SelectedCount because doPlaySelected needs a stretch of time,
// not just a selected note.
TNEActionContext WithSelection()
{
    TNEActionContext c;
    c.SelectedCount = 2;
    c.SelectionHasSpan = true;
    c.CanCopy = c.CanCut = true;
    c.CanUndo = true;
    return c;
}
// Builds on WithSelection, so a row whose second and third digits differ shows what playing takes
// away: doDeleteNote goes from 1 to 0 although two notes are still selected, while
// doResetSelection stays at 1.
TNEActionContext Playing()
{
    TNEActionContext c = WithSelection();
    c.Playing = true;
    c.Editing = false;
    c.PlayState = 1;
    return c;
}
// Both scales must be at 32 for doZoomIn to go off, which gives the 0 in the fourth place of its
// "11001". With just one of them there the command stays on, as the edge cases below check.
TNEActionContext ZoomedIn()
{
    TNEActionContext c;
    c.PixelsPerColumn = 32;
    c.RowHeight = 32;
    return c;
}
// CursorX 10 lies between 0 and PieceRightX 100 and BarGrid is on, so doInsertBar gets its single
// 1 here. The edge cases start from this state and change one of these fields at a time to turn
// the command off.
TNEActionContext ClipboardBarsSource()
{
    TNEActionContext c;
    c.CanPaste = true;
    c.HasSource = c.SpectrumShown = true;
    c.BarGrid = true;
    c.CursorX = 10;
    c.PieceRightX = 100;
    c.CanInsertBar = true;
    return c;
}

// Per action: enabled under (idle, selection, playing, zoomed in, clipboard+bars+source), then
// checked under the same states ('-': not checkable). Every action of the window is listed.
const std::map<std::string, std::pair<std::string, std::string>> Expected = {
    {"doUndo", {"01000", "-"}},
    {"doRedo", {"00000", "-"}},
    {"doDeleteNote", {"01000", "-"}},
    {"doMuteNote", {"01000", "-"}},
    {"doEditNote", {"01000", "-"}},
    {"doEditNAttr", {"11111", "-"}},
    {"doBufCopy", {"01000", "-"}},
    {"doBufCut", {"01000", "-"}},
    {"doBufPaste", {"00001", "-"}},
    {"doBufPopupPaste", {"00001", "-"}},
    {"doTranspose", {"01000", "-"}},
    {"doAlignLeft", {"01000", "-"}},
    {"doAlignEnds", {"01000", "-"}},
    {"doQuantize", {"01000", "-"}},
    {"doEditRelativeVelocity", {"01000", "-"}},
    {"doSelectAll", {"11111", "-"}},
    {"doResetSelection", {"01100", "-"}},
    {"doSelectionInverse", {"01100", "-"}},
    {"doFilterSelectionSel", {"11011", "-"}},
    {"doFilterSelectionAdd", {"01000", "-"}},
    {"doFilterSelectionNarrow", {"01000", "-"}},
    {"doFocusOnFirstInSelecion", {"01000", "-"}},
    {"doFocusOnLastInSelecion", {"01000", "-"}},
    {"doSimpleSelectionMode", {"11111", "11111"}},
    {"doAddToSelectionMode", {"11111", "00000"}},
    {"doToggleSelectionMode", {"11011", "00000"}},
    {"doEditMode", {"11011", "11111"}},
    {"doDeleteMode", {"11011", "00000"}},
    {"doNewNoteMode", {"11011", "00000"}},
    {"doPlayToolMode", {"11011", "00000"}},
    {"doGlueMode", {"11011", "00000"}},
    {"doInsertBar", {"00001", "-"}},
    {"doDeleteBar", {"00000", "-"}},
    {"doInsertDefaultBars", {"11111", "-"}},
    {"doRemoveAllBars", {"11111", "-"}},
    {"doGenerateMIDI", {"11111", "-"}},
    {"doMIDIProperties", {"11111", "-"}},
    {"doEditColors", {"11111", "-"}},
    {"doSouceAssociate", {"11111", "-"}},
    {"doSourseOpen", {"00001", "-"}},
    {"doSetLength", {"11111", "-"}},
    {"doShowTimeRuler", {"11111", "11111"}},
    {"doShowPostitionBar", {"11111", "11111"}},
    {"doShowTrackEditor", {"11111", "11111"}},
    {"doToggleTips", {"11111", "00000"}},
    {"doShowStave", {"11111", "11111"}},
    {"doToggleBarsGrid", {"11111", "00001"}},
    {"doToggleBarsOnTimeLine", {"11111", "00000"}},
    {"doTimeLineShowBars", {"11111", "00000"}},
    {"doShowGS", {"00001", "00001"}},
    {"doShow3D", {"00001", "00000"}},
    {"doShowAdditionalNoteInfo", {"11111", "00000"}},
    {"doCursorShowRuler", {"11111", "00000"}},
    {"doShowAllHidenNotes", {"11111", "-"}},
    {"doShowFeatures", {"11111", "-"}},
    {"doZoomIn", {"11001", "-"}},
    {"doZoomOut", {"11011", "-"}},
    {"doZoomNormal", {"11111", "-"}},
    {"doZoomNormalNoCaption", {"11111", "-"}},
    {"doZoomXIn", {"11111", "-"}},
    {"doZoomXOut", {"11111", "-"}},
    {"doZoomYIn", {"11111", "-"}},
    {"doZoomYOut", {"11111", "-"}},
    {"doStaveZoomYIn", {"00000", "-"}},
    {"doStaveZoomYOut", {"00000", "-"}},
    {"doStaveZoomReset", {"00000", "-"}},
    {"doScrollToBegin", {"11011", "-"}},
    {"doScrollToEnd", {"11011", "-"}},
    {"doScrollScreenBackward", {"11011", "-"}},
    {"doScrollScreenForward", {"11011", "-"}},
    {"doStartStopPlay", {"11111", "-"}},
    {"doPlay", {"11111", "00100"}},
    {"doPause", {"00100", "-"}},
    {"doPlayStop", {"11111", "11011"}},
    {"doForward", {"11111", "-"}},
    {"doRewind", {"11111", "-"}},
    {"doPlayAll", {"11111", "00100"}},
    {"doPlayScreen", {"11111", "00000"}},
    {"doPlaySelected", {"01100", "00000"}},
    {"doPlayToEnd", {"11111", "00000"}},
    {"doSetStartPlayModeAll", {"11111", "00000"}},
    {"doSetStartPlayModeScreen", {"11111", "00000"}},
    {"doSetStartPlayModeSelection", {"11111", "00000"}},
    {"doSetStartPlayModeToEnd", {"11111", "11111"}},
    {"doPlayMIDIMode", {"11111", "11111"}},
    {"doPlayMIDISlowMode", {"11111", "00000"}},
    {"doPlaySourceMode", {"11111", "00000"}},
    {"doPlayBothMode", {"11111", "00000"}},
    {"doLoopPlayMode", {"11111", "00000"}},
    {"doPlayBarMetronome", {"11011", "00000"}},
    {"doTempSlowPlayChange", {"11011", "-"}},
    {"doMIDIRecordStart", {"11011", "00000"}},
    {"doTappingMode", {"11111", "-"}},
    {"doNewTrack", {"11011", "-"}},
    {"doHideEmptyTracks", {"11111", "00000"}},
};

// Walks the specs rather than the table, so a newly added action fails here until it gets a row in
// Expected.
TEST(NEActions, EveryActionFollowsTheEnableAndCheckTable)
{
    // The order must match the order of the digits in Expected: the first digit belongs to Idle,
    // the last to ClipboardBarsSource. A new state needs a further digit in every row, and in the
    // "00000" compared below.
    const TNEActionContext states[] = {Idle(), WithSelection(), Playing(), ZoomedIn(), ClipboardBarsSource()};
    std::set<std::string> seen;
    for (const TNEActionSpec& spec : NEActionSpecs()) {
        // Names must be unique, because both Expected and the final count go by name.
        ASSERT_TRUE(seen.insert(spec.Name).second) << "listed twice: " << spec.Name;
        const auto it = Expected.find(spec.Name);
        // An ASSERT, since the iterator is dereferenced below and end() must not be.
        ASSERT_NE(it, Expected.end()) << "no expectation for " << spec.Name;
        std::string enabled, checked;
        for (const TNEActionContext& state : states) {
            const TNEActionState s = EvaluateNEAction(spec, state);
            enabled += s.Enabled ? '1' : '0';
            checked += s.Checked ? '1' : '0';
        }
        EXPECT_EQ(enabled, it->second.first) << spec.Name;
        // A "-" row still demands that Checked is false in all five states. It differs from a
        // "00000" row such as doDeleteMode's, whose action can be checked but is not in these
        // states; the Checkable comparison below tells the two apart.
        if (it->second.second == "-")
            EXPECT_EQ(checked, "00000") << spec.Name;
        else
            EXPECT_EQ(checked, it->second.second) << spec.Name;
        EXPECT_EQ(spec.Checkable, it->second.second != "-") << spec.Name;
    }
    // Each spec has found its row and no name came twice, so equal sizes prove the other
    // direction: no row of Expected is left over for an action that is gone.
    EXPECT_EQ(seen.size(), Expected.size());
}

// Each block changes as few fields as it can between two expectations, so that the changed field
// alone accounts for the new answer. The assignments c = {} matter: without them the zoom or
// selection values of one block would leak into the next.
TEST(NEActions, EdgeCasesOfZoomPlaySelectionBarsAndSource)
{
    // The name must be one the specs list: FindNEActionSpec gives a null pointer for others, and
    // the result is dereferenced at once.
    const auto state = [](const char* name, const TNEActionContext& c) {
        return EvaluateNEAction(*FindNEActionSpec(name), c);
    };
    TNEActionContext c;
    c.PixelsPerColumn = 32, c.RowHeight = 16;
    EXPECT_TRUE(state("doZoomIn", c).Enabled); // only the rows grow
    // The lower end mirrors the upper one: 1 pixel per column with rows of 2 leaves nothing to
    // shrink, while rows of 4 still do.
    c.PixelsPerColumn = 1, c.RowHeight = 2;
    EXPECT_FALSE(state("doZoomOut", c).Enabled);
    c.RowHeight = 4;
    EXPECT_TRUE(state("doZoomOut", c).Enabled); // only the rows shrink

    c = {};
    c.SelectedCount = 1; // a selected note of zero length: both edges at one time
    EXPECT_FALSE(state("doPlaySelected", c).Enabled);
    c.SelectionHasSpan = true;
    EXPECT_TRUE(state("doPlaySelected", c).Enabled);

    c = ClipboardBarsSource();
    c.BarGrid = false;
    EXPECT_FALSE(state("doInsertBar", c).Enabled); // neither grid nor ruler bars
    c.BarsOnTimeRuler = true;
    EXPECT_TRUE(state("doInsertBar", c).Enabled);
    // The cursor now stands exactly at PieceRightX, and that is already refused, so the right
    // bound is exclusive. On the left, -1 is refused too.
    c.CursorX = 100; // right of the piece's end
    EXPECT_FALSE(state("doInsertBar", c).Enabled);
    c.CursorX = -1;
    EXPECT_FALSE(state("doInsertBar", c).Enabled);

    // Visible is a separate answer from Enabled: the table has doPlaySourceMode enabled in the
    // idle state as well, yet without a source it is not shown.
    c = {};
    EXPECT_FALSE(state("doPlaySourceMode", c).Visible);
    EXPECT_FALSE(state("doPlayBothMode", c).Visible);
    EXPECT_TRUE(state("doPlayMIDISlowMode", c).Visible);
    c.HasSource = true;
    EXPECT_TRUE(state("doPlaySourceMode", c).Visible);

    c = {};
    // Contrast this with Playing(), where PlayState is 1 and the table has doMIDIRecordStart
    // disabled and unchecked.
    c.PlayState = 6; // recording MIDI: the window plays, and Record stays on to be checked
    c.Playing = true;
    EXPECT_TRUE(state("doMIDIRecordStart", c).Enabled);
    EXPECT_TRUE(state("doMIDIRecordStart", c).Checked);
}

// Execute returns whether the command ran, and the counters in runs confirm it from the command's
// side.
TEST(NEActions, TextFocusAndMouseDragsHoldCommandsBack)
{
    TNEActionTable table;
    // Each registered command counts its own runs. The lambda keeps its own copy of the name, and
    // takes runs by reference so that the test sees the counts.
    std::map<std::string, int> runs;
    for (const TNEActionSpec& spec : NEActionSpecs())
        table.Register(spec.Name, [&runs, name = std::string(spec.Name)] { ++runs[name]; });
    // In this state the six commands below are enabled by the table, so their refusal can come
    // from TextFocus alone.
    TNEActionContext c = WithSelection();
    c.TextFocus = true;
    // The keys Del, M, E and Space belong to a focused edit; so do Play Screen and Stop.
    for (const char* name :
         {"doDeleteNote", "doMuteNote", "doEditNote", "doStartStopPlay", "doPlayScreen", "doPlayStop"})
        EXPECT_FALSE(table.Execute(name, c)) << name;
    // Text focus holds back a chosen set, not everything: selecting all and copying still run.
    EXPECT_TRUE(table.Execute("doSelectAll", c));
    EXPECT_TRUE(table.Execute("doBufCopy", c));

    c.TextFocus = false;
    EXPECT_TRUE(table.Execute("doDeleteNote", c));
    // This covers the actions that text focus lets through as well, so the whole list is tried.
    c.MouseAction = true; // a rubber band or drag under way: nothing runs
    for (const TNEActionSpec& spec : NEActionSpecs())
        EXPECT_FALSE(table.Execute(spec.Name, c)) << spec.Name;

    // A disabled command does not run even when asked directly.
    c = Idle();
    EXPECT_FALSE(table.Execute("doDeleteNote", c));
    // The single run is the one made after TextFocus was cleared. The attempts under text focus,
    // during the mouse action and with nothing selected must not have reached the command.
    EXPECT_EQ(runs["doDeleteNote"], 1);
    EXPECT_FALSE(table.Execute("doNoSuchAction", c));
}

// Uses doPause because the table enables it while playing, so a false from Execute here can come
// from the missing command, and a disabled answer later from the registered rule.
TEST(NEActions, ARegisteredRuleReplacesTheTablesAndUnregisteredCommandsDoNothing)
{
    TNEActionTable table;
    EXPECT_FALSE(table.HasCommand("doPause"));
    EXPECT_FALSE(table.Execute("doPause", Playing()));
    int paused = 0;
    // The optional third argument decides the state instead of the spec's own rule. The first
    // value of the returned state is Enabled, here true just for PlayState 2, whereas Playing()
    // has 1.
    table.Register(
        "doPause", [&paused] { ++paused; },
        [](const TNEActionContext& c) {
            return TNEActionState{c.PlayState == 2, false, true};
        });
    EXPECT_FALSE(table.Evaluate("doPause", Playing()).Enabled);
    TNEActionContext screen = Playing();
    screen.PlayState = 2;
    EXPECT_TRUE(table.Execute("doPause", screen));
    // Registering the command again keeps the rule.
    table.Register("doPause", [&paused] { paused += 10; });
    // The second command replaces the first instead of joining it: 1 from the earlier run plus 10
    // from this one gives 11, while running both would have given 12.
    EXPECT_TRUE(table.Execute("doPause", screen));
    EXPECT_EQ(paused, 11);
    EXPECT_FALSE(table.Evaluate("doPause", Playing()).Enabled);
}

// Folds case so that two spellings of one key, such as "Ctrl+E" and "ctrl+e", collide. The lambda
// takes an unsigned char because std::tolower is undefined for negative values other than EOF.
std::string NormalKey(std::string key)
{
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

TEST(NEActions, EachKeyBelongsToOneAction)
{
    std::map<std::string, std::string> owner;
    for (const TNEActionSpec& spec : NEActionSpecs())
        for (const char* key : spec.Keys) {
            // emplace leaves an existing entry alone and returns it, so on a clash the message can
            // name the earlier owner beside the new one.
            const auto [it, fresh] = owner.emplace(NormalKey(key), spec.Name);
            EXPECT_TRUE(fresh) << key << " is bound to " << it->second << " and " << spec.Name;
        }
    // Look-ups must use the lower-case spelling that NormalKey made. An unbound key yields an
    // empty string through operator[], which fails the comparison instead of throwing.
    EXPECT_EQ(owner["ctrl+e"], "doAlignEnds");
    EXPECT_EQ(owner["ctrl+backspace"], "doUndo");
    EXPECT_EQ(owner["alt+backspace"], "doUndo");
    EXPECT_TRUE(FindNEActionSpec("doEditMode")->Keys.empty());
    EXPECT_EQ(owner["del"], "doDeleteNote");
    EXPECT_EQ(owner["space"], "doStartStopPlay");
    // Zoom In shows Plus in the menus; "=" (Plus without Shift) also zooms in.
    EXPECT_STREQ(FindNEActionSpec("doZoomIn")->Keys.front(), "+");
    EXPECT_EQ(owner["="], "doZoomIn");
    EXPECT_EQ(owner["-"], "doZoomOut");
}

// Walks the entry depth first: its own action, then those of its items in order. An entry with a
// null Action adds nothing itself but its items are still visited. Names are appended to out,
// which is never cleared, so each caller passes a fresh vector.
void CollectActions(const TNEMenuEntry& entry, std::vector<std::string>& out)
{
    if (entry.Action)
        out.push_back(entry.Action);
    for (const TNEMenuEntry& item : entry.Items)
        CollectActions(item, out);
}

TEST(NEActions, MenusNameExistingActionsInTheirOrder)
{
    std::vector<std::string> captions;
    for (const TNEMenuEntry& menu : NEMainMenus()) {
        captions.push_back(menu.Caption);
        std::vector<std::string> actions;
        CollectActions(menu, actions);
        // Without this an empty menu would pass, since the loop after it would have nothing to
        // check.
        EXPECT_FALSE(actions.empty()) << menu.Caption;
        for (const std::string& name : actions)
            EXPECT_NE(FindNEActionSpec(name), nullptr) << name;
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"&Edit", "&View", "&Tool", "&Selection", "&Play", "Ope&rations"}));

    std::vector<std::string> edit;
    // The popup menus are looked up by name, and the whole list is compared, so moving an item
    // fails the test just as adding or dropping one does.
    CollectActions(NEPopupMenu("dxEditBarPopupMenu"), edit);
    EXPECT_EQ(
        edit,
        (std::vector<std::string>{"doBufCut", "doBufCopy", "doBufPopupPaste", "doUndo", "doRedo", "doCursorShowRuler",
                                  "doAlignLeft", "doAlignEnds", "doToggleBarsGrid", "doEditNote", "doEditColors"}));
    std::vector<std::string> ruler;
    CollectActions(NEPopupMenu("TimeLineMenu"), ruler);
    EXPECT_EQ(ruler,
              (std::vector<std::string>{"doToggleBarsGrid", "doTimeLineShowBars", "doDeleteBar", "doInsertBar"}));
    // The track items belong to the rows, the last three to the window.
    std::vector<std::string> tracks;
    CollectActions(NEPopupMenu("dxTrackEditorPopupMenu"), tracks);
    // An ASSERT, because the indexes up to 6 used below need all seven entries. The first name
    // must be unknown to the specs, so a popup may hold names that FindNEActionSpec does not
    // resolve, unlike the main menus above.
    ASSERT_EQ(tracks.size(), 7u);
    EXPECT_EQ(FindNEActionSpec(tracks[0]), nullptr);
    EXPECT_NE(FindNEActionSpec(tracks[5]), nullptr);
    EXPECT_NE(FindNEActionSpec(tracks[6]), nullptr);
}

} // namespace
