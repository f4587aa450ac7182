// The note editor's commands in the real window, offscreen: keys reach their actions and leave a
// focused edit alone, the Shift toggle, pop-up Paste at the mouse against Ctrl+V at the view
// start, the rules re-evaluated after a command, every menu entry run once, and the Track Editor's
// rows with their buttons.
#include "editor/window/ui/NoteEditor.h"
#include "tests/support/KeyboardScheme.h"
#include "tests/support/MenuKeys.h"
#include "tests/support/ModalGuard.h"

#include "editor/model/CommandOperations.h"
#include "editor/window/NEColorScheme.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/NETrackEditor.h"
#include "editor/window/NEWindowStore.h"
#include "editor/window/ui/NEActionBinder.h"
#include "editor/window/ui/NEPaintBox.h"
#include "editor/window/ui/NETrackPanel.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/Captions.h"
#include "foundation/ui/Drawing.h"
#include "foundation/ui/QtTexts.h"
#include "platform/MidiDevices.h"
#include "tests/editor/window/ui/NEFakePlayers.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QDockWidget>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

class TNullHost : public INoteEditorHost {
public:
    void BindSavedPath(const std::string&) override {}
    // A tip to read in the Tips panel, as the program's tips frame shows one.
    QWidget* MakeTipsPanel(QWidget* parent) override
    {
        if (!TipText)
            return nullptr;
        auto* text = new QTextBrowser(parent);
        text->setObjectName(QStringLiteral("TipText"));
        QString html;
        for (int i = 0; i < 40; ++i)
            html += QStringLiteral("<p>Tip line %1</p>").arg(i);
        text->setHtml(html);
        return text;
    }
    bool TipText = false;
};

class NECommands : public ::testing::Test {
protected:
    // The menu walk below shows and hides the docks, which may leave them in other places: every
    // test starts from the designed layout and leaves none behind for the next window.
    static void ForgetLayout()
    {
        SaveNELayout(NEToolbarKey, {});
        SaveNELayout(NEDockKey, {});
    }
    void SetUp() override
    {
        ForgetLayout();
        *GetGenData() = zGenData();
        *GetNEColorScheme() = GetDefaultNEColorScheme();
        TPtr<TNotes> notes = TPtr<TNotes>::New();
        notes->AddNote(2200, 22050, 40, -624, 0, 1, 1);
        notes->AddNote(22050, 44100, 42, -624, 0, 2, 1);
        notes->AddNote(44100, 66150, 44, -624, 0, 2, 1);
        document = CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take");
        editor = std::make_unique<TNoteEditor>(document, &host);
        editor->resize(1000, 700);
        editor->show();
        editor->Initialize();
        editor->activateWindow();
        QApplication::processEvents();
        // The view opens at the top keys; look at the notes, as a user editing them does, so that
        // Undo runs at once instead of first scrolling to them.
        editor->GetGeometry().CenterViewOn(33075, 42);
        editor->EditPanel->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        editor.reset();
        GetNEWindowHooks() = TNEWindowHooks();
        ForgetLayout();
    }
    QAction* Action(const char* name) { return editor->GetActionBinder().Action(name); }
    uint32_t NoteCount() const { return uint32_t(document->Notes->GetNoteCount()); }
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    TNullHost host;
    TPtr<TNEData> document;
    std::unique_ptr<TNoteEditor> editor;
};

// Every key the editor's menus show reaches its one action with the focus in the notes, whatever
// became of the toolbars: docked, hidden or floating.
TEST_F(NECommands, EveryKeyTheMenusShowWorksWhateverBecomesOfTheToolbars)
{
    using namespace zarn::test;
    std::unique_ptr<QMenuBar> bar(editor->BuildMainMenu(nullptr));
    const QList<QAction*> actions = editor->findChildren<QAction*>();
    for (const std::string& shared : SharedKeys(actions))
        ADD_FAILURE() << "two actions claim " << shared;
    for (const TBarState state : {TBarState::Docked, TBarState::Hidden, TBarState::Floating}) {
        SCOPED_TRACE(BarStateName(state));
        const QList<QToolBar*> changed = PutToolBars(editor.get(), state);
        EXPECT_EQ(changed.isEmpty(), state == TBarState::Docked);
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        editor->EditPanel->setFocus();
        Settle();
        int pressed = 0;
        for (const std::string& unreached : UnreachedMenuKeys(bar->actions(), actions, &pressed))
            ADD_FAILURE() << unreached;
        EXPECT_GT(pressed, 15);
        PutToolBarsBack(changed);
    }
}

// The same keys with the keyboard in each of the editor's bars and panels floating as a window of
// its own (the user worked in the notes, then clicked the bar or panel): they reach the editor as
// with the keyboard back in the notes.
TEST_F(NECommands, EveryKeyTheMenusShowWorksFromEachFloatingBarAndPanel)
{
    using namespace zarn::test;
    std::unique_ptr<QMenuBar> bar(editor->BuildMainMenu(nullptr));
    const QList<QAction*> actions = editor->findChildren<QAction*>();
    const QList<QWidget*> parts = FloatableParts(editor.get());
    QStringList names;
    for (const QWidget* part : parts)
        names.append(part->objectName());
    for (const char* name : {"PlayCtrl", "Main", "Edit", "dxTrackEditorDockPanel", "dxTipsDockPanel"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    for (QWidget* part : parts) {
        SCOPED_TRACE("keyboard in " + part->objectName().toStdString());
        ASSERT_TRUE(FloatPart(part));
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == editor.get(); }));
        editor->EditPanel->setFocus();
        ASSERT_TRUE(KeyboardInto(part));
        int pressed = 0;
        for (const std::string& unreached : UnreachedMenuKeys(bar->actions(), actions, &pressed))
            ADD_FAILURE() << unreached;
        EXPECT_GT(pressed, 15);
        if (part == editor->PlayCtrlBar) {
            // Clicked into its slow-playback spin, the spin has the keys an edit takes; the others
            // still reach the editor.
            editor->dxTempPlayMIDISpin->setFocus(Qt::MouseFocusReason);
            Settle();
            EXPECT_TRUE(editor->IsEditControlFocused());
            EXPECT_EQ(PressKey(QKeySequence(Qt::Key_Delete)).Action, nullptr);
            EXPECT_EQ(PressKey(QKeySequence(Qt::Key_F5)).Action, Action("doTappingMode"));
        }
        DockPartBack(part);
        Settle();
    }
}

TEST_F(NECommands, KeysReachTheirActionsButLeaveAFocusedEditAlone)
{
    QTest::keyClick(editor->EditPanel, Qt::Key_A, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(editor->GetSelection().GetCount(), 3u);
    EXPECT_TRUE(Action("doDeleteNote")->isEnabled());

    // In the slow-playback spin Del, Space, M and E edit its text; the piece stays as it was.
    QSpinBox* spin = editor->dxTempPlayMIDISpin;
    spin->setFocus();
    Settle();
    ASSERT_TRUE(editor->IsEditControlFocused());
    spin->selectAll();
    QTest::keyClicks(spin, "12");
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Space, Qt::Key_M, Qt::Key_E})
        QTest::keyClick(spin, key);
    Settle();
    EXPECT_EQ(NoteCount(), 3u);
    EXPECT_FALSE(editor->IsPlaying());
    EXPECT_EQ(spin->value(), 12) << "the typed value is taken at once";

    editor->EditPanel->setFocus();
    Settle();
    QTest::keyClick(editor->EditPanel, Qt::Key_Delete);
    Settle();
    EXPECT_EQ(NoteCount(), 0u);
    EXPECT_TRUE(Action("doUndo")->isEnabled()) << "the rules ran again after the command";
    QTest::keyClick(editor->EditPanel, Qt::Key_Backspace, Qt::AltModifier);
    Settle();
    EXPECT_EQ(NoteCount(), 3u);
    EXPECT_FALSE(Action("doUndo")->isEnabled());
}

// Records the keys pressed that reach the control itself.
struct TKeysTaken : QObject {
    explicit TKeysTaken(QWidget* control) : Control(control) { control->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != Control || event->type() != QEvent::KeyPress)
            return false;
        // The modifiers' own presses are not counted.
        if (const auto* key = static_cast<QKeyEvent*>(event);
            key->key() != Qt::Key_Control && key->key() != Qt::Key_Shift && key->key() != Qt::Key_Alt)
            Keys.push_back(key->keyCombination());
        return false;
    }
    QWidget* Control;
    std::vector<QKeyCombination> Keys;
};

// The editor with a tip in its Tips panel.
class NEControlKeys : public NECommands {
protected:
    void SetUp() override
    {
        host.TipText = true;
        NECommands::SetUp();
    }
};

// The slow-playback spin and the tip's text, each with the bar or panel docked and floating, keep the
// keys they handle: the spin steps by a page and deletes a word, the tip's text selects, copies and
// scrolls, and the piece, its selection, its view and what Undo would bring back stay as they were.
// The keys they do not handle reach the editor; from the tip's text, E, M and Del too.
TEST_F(NEControlKeys, AFocusedControlKeepsItsKeysAndTheRestReachTheEditor)
{
    using namespace zarn::test;
    auto* tip = editor->findChild<QTextBrowser*>(QStringLiteral("TipText"));
    ASSERT_NE(tip, nullptr);
    QSpinBox* spin = editor->dxTempPlayMIDISpin;
    // A note deleted, another selected: Undo would bring the note back, Ctrl+A select the third.
    const auto select = [this](size_t index) {
        TNoteArray all;
        document->Notes->GetAllNotes(all);
        editor->GetSelection().Clear();
        editor->GetSelection().Add(all.at(index));
        editor->RequestActionUpdate();
        Settle();
    };
    select(0);
    QTest::keyClick(editor->EditPanel, Qt::Key_Delete);
    Settle();
    ASSERT_EQ(NoteCount(), 2u);
    select(0);
    ASSERT_TRUE(Action("doUndo")->isEnabled());
    const auto documentState = [this] {
        return std::to_string(NoteCount()) + " notes, " + std::to_string(editor->GetSelection().GetCount()) +
            " selected, view at " + std::to_string(editor->ScrollBarX->value()) + "/" +
            std::to_string(editor->ScrollBarY->value());
    };
    const std::string before = documentState();

    // The spin under the keyboard scheme of the offscreen platform (Windows) and of the X11 desktop.
    struct TPlace {
        const char* Name;
        QWidget* Part;
        QWidget* Control;
        bool Floating;
        TKeyScheme Scheme = TKeyScheme::Windows;
    } const places[] = {
        {"the Playback bar's spin, docked", editor->PlayCtrlBar, spin, false},
        {"the Playback bar's spin, floating", editor->PlayCtrlBar, spin, true},
        {"the Playback bar's spin, docked", editor->PlayCtrlBar, spin, false, TKeyScheme::X11},
        {"the Playback bar's spin, floating", editor->PlayCtrlBar, spin, true, TKeyScheme::X11},
        {"the tip's text, docked", editor->dxTipsDockPanel, tip, false},
        {"the tip's text, floating", editor->dxTipsDockPanel, tip, true},
    };
    for (const TPlace& place : places) {
        SCOPED_TRACE(std::string(place.Name) + ", " + KeySchemeName(place.Scheme));
        const TKeyboardScheme scheme(place.Scheme);
        if (place.Floating) {
            ASSERT_TRUE(FloatPart(place.Part));
        }
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == editor.get(); }));
        editor->EditPanel->setFocus();
        if (place.Floating) {
            ASSERT_TRUE(KeyboardInto(place.Part));
        }
        place.Control->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&place] { return place.Control->hasFocus(); }));
        if (place.Control == spin) {
            ASSERT_TRUE(editor->IsEditControlFocused());
            spin->setValue(100);
            QTest::keyClick(spin, Qt::Key_PageUp);
            EXPECT_EQ(spin->value(), 200) << "PgUp steps the spin by a page";
            QTest::keyClick(spin, Qt::Key_PageDown);
            EXPECT_EQ(spin->value(), 100);
            // Each key goes to the spin, and the piece does not hear of it.
            TKeysTaken taken(spin);
            const QKeyCombination keys[] = {Qt::Key_PageUp,
                                            Qt::Key_PageDown,
                                            Qt::Key_Backspace,
                                            Qt::SHIFT | Qt::Key_Backspace,
                                            Qt::CTRL | Qt::Key_Backspace,
                                            Qt::CTRL | Qt::Key_Z,
                                            Qt::CTRL | Qt::SHIFT | Qt::Key_Z,
                                            Qt::CTRL | Qt::Key_X,
                                            Qt::SHIFT | Qt::Key_Delete,
                                            Qt::CTRL | Qt::Key_Insert,
                                            Qt::CTRL | Qt::Key_V,
                                            Qt::SHIFT | Qt::Key_Insert,
                                            Qt::Key_Space,
                                            Qt::SHIFT | Qt::Key_Space,
                                            Qt::CTRL | Qt::Key_A,
                                            Qt::CTRL | Qt::Key_C,
                                            Qt::Key_Home,
                                            Qt::Key_End,
                                            Qt::Key_Up,
                                            Qt::Key_Down,
                                            Qt::Key_Left,
                                            Qt::Key_Right,
                                            Qt::Key_Delete,
                                            Qt::Key_M,
                                            Qt::Key_E};
            for (const QKeyCombination key : keys) {
                const std::string name = QKeySequence(key).toString().toStdString();
                taken.Keys.clear();
                QTest::keyClick(spin, key.key(), key.keyboardModifiers());
                Settle();
                EXPECT_EQ(taken.Keys, std::vector<QKeyCombination>{key}) << name;
                EXPECT_EQ(documentState(), before) << name;
            }
            // Alt+Backspace, the editor's second Undo key, undoes the spin's own typing.
            spin->setValue(10);
            QTest::keyClick(spin, Qt::Key_Home);
            QTest::keyClicks(spin, QStringLiteral("2"));
            ASSERT_EQ(spin->value(), 210);
            QTest::keyClick(spin, Qt::Key_Backspace, Qt::AltModifier);
            Settle();
            EXPECT_EQ(spin->value(), 10);
            EXPECT_EQ(documentState(), before) << "Alt+Backspace";
            spin->setValue(100);
        } else {
            EXPECT_FALSE(editor->IsEditControlFocused()) << "a text to read is no text entry";
            tip->verticalScrollBar()->setValue(0);
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(tip, Qt::Key_A, Qt::ControlModifier);
            EXPECT_EQ(tip->textCursor().selectedText().count(QStringLiteral("Tip line")), 40);
            QTest::keyClick(tip, Qt::Key_C, Qt::ControlModifier);
            EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Tip line 0")));
            QTest::keyClick(tip, Qt::Key_PageDown);
            EXPECT_GT(tip->verticalScrollBar()->value(), 0) << "PgDown scrolls the tip";
            QTest::keyClick(tip, Qt::Key_Home);
            EXPECT_EQ(tip->verticalScrollBar()->value(), 0) << "Home goes to its top";
            for (Qt::Key key : {Qt::Key_End, Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right})
                QTest::keyClick(tip, key);
            Settle();
            EXPECT_EQ(documentState(), before);
            // E, M and Del are the editor's: the tip's text does not take them.
            EXPECT_EQ(PressKey(QKeySequence(Qt::Key_E)).Action, Action("doEditNote"));
            EXPECT_EQ(PressKey(QKeySequence(Qt::Key_M)).Action, Action("doMuteNote"));
            EXPECT_EQ(PressKey(QKeySequence(Qt::Key_Delete)).Action, Action("doDeleteNote"));
            ASSERT_TRUE(tip->hasFocus());
            QTest::keyClick(tip, Qt::Key_Delete);
            Settle();
            EXPECT_EQ(NoteCount(), 1u) << "Del from the tip's text deletes the selected note";
            editor->GetActionBinder().Execute("doUndo");
            select(0);
            ASSERT_EQ(documentState(), before);
        }
        // Keys neither control handles reach the editor.
        EXPECT_EQ(PressKey(QKeySequence(Qt::Key_F5)).Action, Action("doTappingMode"));
        EXPECT_EQ(PressKey(QKeySequence(Qt::CTRL | Qt::Key_F)).Action, Action("doFilterSelectionSel"));
        if (place.Floating)
            DockPartBack(place.Part);
        Settle();
    }
}

TEST_F(NECommands, EachZoomKeyZoomsOneStep)
{
    // Plus (or "=", the same key without Shift) and Minus of the main keyboard run when pressed,
    // the keypad's when released; every stroke is one step.
    TNECurrentState& state = editor->GetState();
    struct Stroke {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int factor; // pixels per column after / before
    };
    const Stroke strokes[] = {
        {Qt::Key_Plus, Qt::KeypadModifier, 2}, {Qt::Key_Minus, Qt::KeypadModifier, -2},
        {Qt::Key_Plus, Qt::NoModifier, 2},     {Qt::Key_Minus, Qt::NoModifier, -2},
        {Qt::Key_Equal, Qt::NoModifier, 2},
    };
    for (const Stroke& s : strokes) {
        const int before = state.PixelsPerColumn;
        QTest::keyClick(editor->EditPanel, s.key, s.modifiers);
        Settle();
        if (s.factor > 0)
            EXPECT_EQ(state.PixelsPerColumn, before * s.factor) << s.key << " " << s.modifiers;
        else
            EXPECT_EQ(state.PixelsPerColumn, before / -s.factor) << s.key << " " << s.modifiers;
    }
    EXPECT_EQ(Action("doZoomIn")->shortcut().toString(), "+");
}

TEST_F(NECommands, HoldingShiftFlipsTheSelectionModeOnce)
{
    for (int start : {0, 1}) {
        editor->SetSelectionMode(start);
        QTest::keyPress(editor->EditPanel, Qt::Key_Shift);
        EXPECT_EQ(editor->GetSelectionMode(), 1 - start);
        // Auto-repeat while held changes nothing.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString(), true);
        QApplication::sendEvent(editor->EditPanel, &repeat);
        QTest::keyPress(editor->EditPanel, Qt::Key_Shift);
        EXPECT_EQ(editor->GetSelectionMode(), 1 - start);
        QTest::keyRelease(editor->EditPanel, Qt::Key_Shift);
        EXPECT_EQ(editor->GetSelectionMode(), start);
    }
    Settle();
    EXPECT_TRUE(Action("doAddToSelectionMode")->isChecked());
}

TEST_F(NECommands, PopupPastePastesAtTheMouseAndCtrlVAtTheViewStart)
{
    QTest::keyClick(editor->EditPanel, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor->EditPanel, Qt::Key_C, Qt::ControlModifier);
    Settle();
    ASSERT_TRUE(Action("doBufPaste")->isEnabled());
    const TNECurrentState& s = editor->GetState();
    const auto earliest = [this] {
        uint32_t first = UINT32_MAX;
        for (const TSimpleNote* n : editor->GetSelection().GetOrder())
            first = std::min(first, n->GetBegin());
        return first;
    };
    QTest::keyClick(editor->EditPanel, Qt::Key_V, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(NoteCount(), 6u);
    // The selection's left edge (time 0 after Select All) lands there; the first note lies 2200 after it.
    EXPECT_EQ(earliest(), uint32_t(s.ViewStart) + 2200);

    // The real road: a right click over the note area opens the menu there; the user walks to its
    // Paste with the keys and presses Enter, and Qt hides the menu before the item runs.
    QMenu* popup = editor->GetPopupMenu("dxEditBarPopupMenu");
    const auto popupPasteAt = [&](const QPoint& at) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, editor->MainPaintBox->mapToGlobal(at));
        QApplication::sendEvent(editor->MainPaintBox, &click);
        ASSERT_TRUE(popup->isVisible());
        for (int i = 0; i < 8 && popup->activeAction() != Action("doBufPopupPaste"); ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        ASSERT_EQ(popup->activeAction(), Action("doBufPopupPaste"));
        QTest::keyClick(popup, Qt::Key_Return);
        EXPECT_FALSE(popup->isVisible());
        Settle();
    };
    uint32_t count = 6;
    // Over the piece (right of its end the menu's Paste pastes at the view start).
    const int right = std::min(editor->GetGeometry().XOfTime(s.TotalLength), s.ViewWidth);
    for (const QPoint& at : {QPoint(right / 3, 100), QPoint(right * 4 / 5, 150), QPoint(20, 40)}) {
        ASSERT_TRUE(s.IsPointInView(at.x(), at.y())) << at.x() << "," << at.y();
        const int32_t pressTime = s.TimeAtX(at.x());
        popupPasteAt(at);
        EXPECT_EQ(NoteCount(), count += 3);
        EXPECT_EQ(earliest(), uint32_t(pressTime) + 2200) << at.x();
    }

    // Near the end of a long piece.
    editor->GetGeometry().SetTotalLength(22050u * 3600);
    editor->GetGeometry().ScrollToTime(22050 * 3600 - 22050);
    Settle();
    ASSERT_GT(s.ViewStart, 22050 * 3000);
    const QPoint late(editor->MainPaintBox->width() - 60, 100);
    const int32_t pressTime = s.TimeAtX(late.x());
    popupPasteAt(late);
    EXPECT_EQ(NoteCount(), count + 3);
    EXPECT_EQ(earliest(), uint32_t(pressTime) + 2200);
}

TEST_F(NECommands, EveryMenuEntryRunsWithoutHarm)
{
    // The dialogs answer Cancel; the length dialog answers with 10 seconds.
    GetNEWindowHooks().ExecuteEditLengthDialog = [](double& seconds) {
        seconds = 10;
        return true;
    };
    // Record MIDI finds no input to start and says so.
    TTestMidiInBackend input;
    input.OpenResult = MIDI_ERROR;
    SetMidiInBackend(&input);
    TScriptedMessageBoxes boxes;
    // A command that opens a window of its own (the tapping tool, the properties) is closed again.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    closer.start();
    std::unique_ptr<QMenuBar> bar(editor->BuildMainMenu(nullptr));
    QStringList ran;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        emit menu->aboutToShow();
        for (QAction* item : menu->actions()) {
            if (item->menu()) {
                walk(item->menu());
                continue;
            }
            if (item->isSeparator() || !item->isEnabled() || !item->isVisible())
                continue;
            // Toggles are run twice, so the window ends as it began.
            item->trigger();
            Settle();
            if (item->isCheckable()) {
                item->trigger();
                Settle();
            }
            ran << item->text();
        }
    };
    QTest::keyClick(editor->EditPanel, Qt::Key_A, Qt::ControlModifier);
    zarn::test::TArrangedModal arranged("TNETappingForm"); // the closer answers it
    for (QAction* menu : bar->actions())
        walk(menu->menu());
    EXPECT_GE(ran.size(), 40) << ran.join(", ").toStdString();
    EXPECT_EQ(document->TotalLength, 220500u) << "Set Piece Length rounds seconds to samples";
    SetMidiInBackend(nullptr);
}

TEST_F(NECommands, PopupEntriesOfTheirOwnComeBackAfterADrag)
{
    QMenu* popup = editor->GetPopupMenu("dxEditBarPopupMenu");
    QAction* grid = popup->findChild<QAction*>("BarGrid1");
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEnabled());
    // A rubber band over the empty note area holds every command back until the release.
    QWidget* area = editor->MainPaintBox;
    const auto send = [area](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, area->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(area, &event);
    };
    send(QEvent::MouseButtonPress, {600, 20}, Qt::LeftButton);
    send(QEvent::MouseMove, {650, 60}, Qt::LeftButton);
    Settle();
    EXPECT_FALSE(Action("doToggleBarsGrid")->isEnabled());
    EXPECT_FALSE(grid->isEnabled());
    send(QEvent::MouseButtonRelease, {650, 60}, Qt::NoButton);
    Settle();
    EXPECT_TRUE(Action("doToggleBarsGrid")->isEnabled());
    EXPECT_TRUE(grid->isEnabled()) << "the pop-up's own Bar Grid follows its action back";
    QAction* numbers = editor->GetPopupMenu("TimeLineMenu")->findChild<QAction*>("ShowBars1");
    ASSERT_NE(numbers, nullptr);
    EXPECT_TRUE(numbers->isEnabled());
}

// While the colour dialog runs, a sample rectangle over the notes shows the selection colours of
// the scheme as they are at that moment: its frame in SelectionFrame, its inside tinted by Selection.
TEST_F(NECommands, EditColorsShowsASampleInTheSelectionColours)
{
    NEColorSheet& sheet = GetNEColorScheme()->MIDISheet;
    const QImage before = editor->MainPaintBox->grab().toImage();
    QImage during;
    int changed = -1;
    GetNEWindowHooks().ExecuteNEColorsDialog = [&](bool generalPage) {
        EXPECT_FALSE(generalPage); // no spectral background: the MIDI page
        QApplication::processEvents();
        during = editor->MainPaintBox->grab().toImage();
        // A change in the dialog shows at once.
        sheet.SelectionFrame = 0x00FF00;
        editor->MainPaintBox->repaint();
        changed = int(editor->MainPaintBox->grab().toImage().pixel(7, 7) & 0xFFFFFF);
        return 1;
    };
    Action("doEditColors")->trigger();
    ASSERT_FALSE(during.isNull());
    const int w = editor->MainPaintBox->width() / 2, h = editor->MainPaintBox->height() / 2;
    const QColor frame = BgrColour(0x0000FF), fill = BgrColour(uint32_t(GetDefaultNEColorScheme().MIDISheet.Selection));
    EXPECT_EQ(during.pixelColor(7, 7), frame);
    EXPECT_EQ(during.pixelColor(7 + w - 1, 7 + h - 1), frame);
    EXPECT_EQ(during.pixelColor(7 + w / 2, 7), frame);
    // Inside: what lies below, darkened by the fill (a multiply), so notes stay visible.
    for (const QPoint at : {QPoint(7 + w / 3, 7 + h / 3), QPoint(7 + w / 2, 7 + h - 3)}) {
        const QColor below = before.pixelColor(at), seen = during.pixelColor(at);
        EXPECT_NEAR(seen.red(), below.red() * fill.red() / 255, 1);
        EXPECT_NEAR(seen.green(), below.green() * fill.green() / 255, 1);
        EXPECT_NEAR(seen.blue(), below.blue() * fill.blue() / 255, 1);
    }
    EXPECT_EQ(changed, int(BgrColour(0x00FF00).rgb() & 0xFFFFFF));
    EXPECT_EQ(editor->MainPaintBox->findChild<QWidget*>(QStringLiteral("dummySelectionShape")), nullptr);
}

TEST_F(NECommands, StaffHidesAndShowsTheStave)
{
    TNEStavePanel* stave = editor->GetStavePanel();
    ASSERT_TRUE(stave->isVisible());
    Action("doShowStave")->trigger();
    Settle();
    EXPECT_FALSE(Action("doShowStave")->isChecked());
    EXPECT_FALSE(stave->isVisible());
    Action("doShowStave")->trigger();
    Settle();
    EXPECT_TRUE(Action("doShowStave")->isChecked());
    EXPECT_TRUE(stave->isVisible());
}

TEST_F(NECommands, RecordMidiRecordsTheInputUntilStopAndReportsAnInputThatCannotStart)
{
    TTestMidiInBackend input;
    input.DeviceNames = {"Keys"};
    SetMidiInBackend(&input);
    TScriptedMessageBoxes boxes;
    QAction* record = Action("doMIDIRecordStart");
    ASSERT_TRUE(record->isEnabled());
    record->trigger();
    Settle();
    EXPECT_EQ(editor->GetPlayback().GetPlayState(), 6);
    EXPECT_TRUE(record->isChecked());
    EXPECT_TRUE(record->isEnabled()) << "starting again while recording does nothing";
    // Middle C, 100 ms long, on channel 1.
    ASSERT_TRUE(input.Inject(0x90 | (60 << 8) | (100 << 16), 10));
    ASSERT_TRUE(input.Inject(0x80 | (60 << 8), 110));
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(10);
        Settle();
    }
    Action("doPlayStop")->trigger();
    Settle();
    EXPECT_EQ(editor->GetPlayback().GetPlayState(), 0);
    EXPECT_FALSE(record->isChecked());
    EXPECT_EQ(NoteCount(), 4u);
    EXPECT_TRUE(boxes.Shown.empty());
    Action("doUndo")->trigger();
    Settle();
    EXPECT_EQ(NoteCount(), 3u) << "the recording is one undo step";

    input.OpenResult = MIDI_ERROR;
    record->trigger();
    Settle();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Error starting MIDI recording.");
    EXPECT_EQ(editor->GetPlayback().GetPlayState(), 0);
    EXPECT_EQ(NoteCount(), 3u);
    SetMidiInBackend(nullptr);
}

TEST_F(NECommands, TheMenuOfBarsAndPanelsOffersOnlyWhatTheUserMayShowOrHide)
{
    std::unique_ptr<QMenu> menu(editor->createPopupMenu());
    ASSERT_NE(menu, nullptr);
    QStringList offered;
    for (QAction* item : menu->actions())
        if (item->isVisible() && !item->isSeparator())
            offered << item->text();
    EXPECT_TRUE(offered.contains("Track Editor")) << offered.join(", ").toStdString();
    EXPECT_TRUE(offered.contains("Note Map"));
    for (const char* hidden : {"NE Main Menu", "ExtraBar", "Stave"})
        EXPECT_FALSE(offered.contains(hidden)) << hidden;
}

TEST_F(NECommands, TheStoredAddToSelectionModeReachesTheMouseAndTheTrackRows)
{
    GetGenData()->NoteEditor.AddToSelection = true;
    editor->ApplyViewOptions(false);
    Settle();
    EXPECT_EQ(editor->GetSelectionMode(), 1);
    EXPECT_TRUE(editor->GetSelectionCommands().AddMode);
    EXPECT_TRUE(Action("doToggleSelectionMode")->isChecked());
    // Selecting two tracks in add mode keeps both.
    TNETrackPanel& panel = editor->GetTrackPanel();
    panel.Row(1)->SelectButton->click();
    panel.Row(2)->SelectButton->click();
    Settle();
    EXPECT_EQ(editor->GetSelection().GetCount(), 3u);
    // The Selection toolbar's button toggles the mode back.
    QToolBar* bar = editor->findChild<QToolBar*>("Selection");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->actions().contains(Action("doToggleSelectionMode")));
    Action("doToggleSelectionMode")->trigger();
    Settle();
    EXPECT_EQ(editor->GetSelectionMode(), 0);
    EXPECT_FALSE(editor->GetSelectionCommands().AddMode);
}

TEST_F(NECommands, TrackEditorRowsFollowTheTracksAndTheirButtons)
{
    TNETrackPanel& panel = editor->GetTrackPanel();
    ASSERT_NE(panel.Row(1), nullptr);
    ASSERT_NE(panel.Row(2), nullptr);
    EXPECT_EQ(panel.Row(0), nullptr);
    TTrackPropertyFrame* two = panel.Row(2);
    two->MuteButton->click();
    Settle();
    EXPECT_TRUE(two->doToggleMute->isChecked());
    EXPECT_EQ(editor->GetTrackEditor().GetStatistics()[2].Muted, 2u);
    two->SelectButton->click();
    Settle();
    EXPECT_EQ(editor->GetSelection().GetCount(), 2u);
    EXPECT_EQ(editor->StatusPanels[8]->text().toStdString(), "Selected: 2");

    Action("doNewTrack")->trigger();
    Settle();
    ASSERT_NE(panel.Row(3), nullptr);
    EXPECT_EQ(panel.Row(3)->NameLabel->text(), "New Track");
    EXPECT_FALSE(panel.Row(3)->doToggleMute->isEnabled());

    // Deleting track 2 (notes) and then the new last track: both rows go at the undoable delete.
    panel.Row(3)->doDelete->trigger();
    Settle();
    EXPECT_EQ(panel.Row(3), nullptr);
    panel.Row(2)->doDelete->trigger();
    Settle();
    EXPECT_EQ(panel.Row(2), nullptr);
    EXPECT_EQ(NoteCount(), 1u);
    Action("doUndo")->trigger();
    Settle();
    EXPECT_NE(panel.Row(2), nullptr);
    EXPECT_EQ(NoteCount(), 3u);
}

TEST_F(NECommands, BarMetronomeChangesWhatEveryEditorPlays)
{
    GetGenData()->NoteEditor.BarMetronome = false;
    editor->ApplyViewOptions(false);
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->AddNote(2200, 22050, 40, -624, 0, 1, 1);
    TNoteEditor other(CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Other"), &host);
    other.Initialize();
    editor->activateWindow();
    editor->EditPanel->setFocus();
    GetNEWindowHooks().ForEachNoteEditor = [&](const std::function<void(TNoteEditor&)>& apply) {
        apply(*editor);
        apply(other);
        return 2;
    };
    zarn::test::TFakePlayers players;
    editor->SetPlaybackBackend(&players);
    Action("doInsertDefaultBars")->trigger();
    const auto playAll = [&] {
        Action("doPlayAll")->trigger();
        Settle();
        EXPECT_TRUE(editor->IsPlaying());
        Action("doPlayStop")->trigger();
        Settle();
        return players.LoadedNotes;
    };
    EXPECT_EQ(playAll(), 3u);
    for (bool on : {true, false}) {
        QTest::keyClick(editor->EditPanel, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        Settle();
        EXPECT_EQ(GetGenData()->NoteEditor.BarMetronome, on);
        EXPECT_EQ(Action("doPlayBarMetronome")->isChecked(), on);
        EXPECT_EQ(other.GetPlayback().Metronome, on) << "the option is every editor's";
        if (on)
            EXPECT_GT(playAll(), 3u) << "the clicks of the bars play with the notes";
        else
            EXPECT_EQ(playAll(), 3u);
    }
    EXPECT_EQ(NoteCount(), 3u) << "the document itself keeps its notes";
    editor->SetPlaybackBackend(nullptr);
}

TEST_F(NECommands, TheToolsAreOneExclusiveGroupInTheMenuAndTheToolbar)
{
    std::unique_ptr<QMenuBar> bar(editor->BuildMainMenu(nullptr));
    QAction* editEntry = bar->findChild<QAction*>("EditMode1");
    QAction* deleteEntry = bar->findChild<QAction*>("DeleteTool1");
    ASSERT_NE(editEntry, nullptr);
    ASSERT_NE(deleteEntry, nullptr);
    const auto checkedTools = [&] {
        QStringList checked;
        for (const char* name : {"doEditMode", "doDeleteMode", "doNewNoteMode", "doPlayToolMode"})
            if (Action(name)->isChecked())
                checked << name;
        return checked.join(",").toStdString();
    };
    ASSERT_TRUE(editEntry->isChecked());
    // The current tool chosen again, from the menu and from the toolbar, stays chosen.
    for (QAction* again : {editEntry, Action("doEditMode")}) {
        again->trigger();
        Settle();
        EXPECT_EQ(editor->GetTool(), 0);
        EXPECT_TRUE(editEntry->isChecked());
        EXPECT_EQ(checkedTools(), "doEditMode");
    }
    deleteEntry->trigger();
    Settle();
    EXPECT_EQ(editor->GetTool(), 3);
    EXPECT_FALSE(editEntry->isChecked());
    EXPECT_TRUE(deleteEntry->isChecked());
    EXPECT_EQ(checkedTools(), "doDeleteMode");
    Action("doNewNoteMode")->trigger();
    Action("doNewNoteMode")->trigger();
    Settle();
    EXPECT_EQ(checkedTools(), "doNewNoteMode");
    EXPECT_FALSE(deleteEntry->isChecked());
}

// What a button's tip shows when the mouse rests on it (empty when none shows).
QString ShownTip(QToolButton* button)
{
    QToolTip::hideText();
    const QPoint at = button->rect().center();
    QHelpEvent rest(QEvent::ToolTip, at, button->mapToGlobal(at));
    QApplication::sendEvent(button, &rest);
    const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return tip;
}

// The toolbar buttons show their command's key after the hint, as the menus show it beside the
// item; the tip follows the hints of the caption tables and the key names of the language.
TEST_F(NECommands, ToolbarTipsShowTheCommandsKeys)
{
    const auto button = [this](const char* action) {
        for (QToolBar* bar : editor->findChildren<QToolBar*>())
            if (auto* shown = qobject_cast<QToolButton*>(bar->widgetForAction(Action(action)));
                shown && shown->isVisible())
                return shown;
        return static_cast<QToolButton*>(nullptr);
    };
    const auto everyButtonShowsItsKey = [this] {
        int withKey = 0, withoutKey = 0;
        for (QToolBar* bar : editor->findChildren<QToolBar*>())
            for (QToolButton* shown : bar->findChildren<QToolButton*>()) {
                const QAction* action = shown->defaultAction();
                if (!action || !shown->isVisible() || shown->toolTip().isEmpty())
                    continue;
                const QString key = action->shortcut().toString(QKeySequence::NativeText);
                const QString hint = shown->toolTip();
                EXPECT_EQ(ShownTip(shown).toStdString(), (key.isEmpty() ? hint : hint + " (" + key + ")").toStdString())
                    << action->objectName().toStdString();
                ++(key.isEmpty() ? withoutKey : withKey);
            }
        EXPECT_GE(withKey, 10);
        EXPECT_GE(withoutKey, 5);
    };
    everyButtonShowsItsKey();
    ASSERT_NE(button("doBufCopy"), nullptr);
    EXPECT_EQ(ShownTip(button("doBufCopy")).toStdString(), "Copy notes (Ctrl+C)");
    EXPECT_EQ(ShownTip(button("doEditMode")).toStdString(), "Select edit tool");
    // The start/stop button has a hint of its own, which its command's changes leave.
    Action("doStartStopPlay")->setEnabled(false);
    Action("doStartStopPlay")->setEnabled(true);
    EXPECT_EQ(ShownTip(button("doStartStopPlay")).toStdString(), "Play (Space)");

    // Another language: its hints through the caption tables, its key names through the toolkit.
    zarn::test::TempDir messages;
    zarn::test::WriteFileText(messages.file("translate.txt"),
                              "00530=Noten kopieren\r\n00052=Spielen\r\n12917=Strg\r\n"
                              "12925=Leertaste\r\n");
    ASSERT_TRUE(LoadMessageTable(messages.path().string(), messages.path().string()));
    TQtTextTranslator keyNames;
    QApplication::installTranslator(&keyNames);
    ApplyCaptions(editor.get(), GetNoteEditorCaptions());
    EXPECT_EQ(ShownTip(button("doBufCopy")).toStdString(), "Noten kopieren (Strg+C)");
    EXPECT_EQ(ShownTip(button("doStartStopPlay")).toStdString(), "Spielen (Leertaste)");
    everyButtonShowsItsKey();
    QApplication::removeTranslator(&keyNames);
    LoadMessageTable(messages.file("none"), messages.file("none"));
}

// The key an entry of a menu shows at its right: the text after a tab, else its command's key.
QString ShownKey(const QAction* entry)
{
    const qsizetype tab = entry->text().indexOf(QLatin1Char('\t'));
    return tab >= 0 ? entry->text().mid(tab + 1) : entry->shortcut().toString(QKeySequence::NativeText);
}

// The note area's pop-up menu shows Cut, Copy and Paste as the toolbar and the Edit menu do: each
// with its picture and its key.
TEST_F(NECommands, ThePopupMenusClipboardEntriesShowTheirPicturesAndKeys)
{
    QMenu* popup = editor->GetPopupMenu("dxEditBarPopupMenu");
    ASSERT_NE(popup, nullptr);
    const auto entry = [popup](const char* name) {
        for (QAction* item : popup->actions())
            if (item->objectName() == QLatin1String(name))
                return item;
        return static_cast<QAction*>(nullptr);
    };
    const struct {
        const char* Entry;
        const char* Like;
        const char* Key;
    } cases[] = {{"doBufCut", "doBufCut", "Ctrl+X"},
                 {"doBufCopy", "doBufCopy", "Ctrl+C"},
                 {"doBufPopupPaste", "doBufPaste", "Ctrl+V"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        QAction* item = entry(c.Entry);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->icon().isNull());
        EXPECT_EQ(item->icon().cacheKey(), Action(c.Like)->icon().cacheKey());
        EXPECT_EQ(ShownKey(item).toStdString(), c.Key);
        EXPECT_EQ(item->text().section('\t', 0, 0).toStdString(), Action(c.Like)->text().toStdString());
    }
    // The key stays Paste's alone: one Ctrl+V pastes once.
    QTest::keyClick(editor->EditPanel, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor->EditPanel, Qt::Key_C, Qt::ControlModifier);
    Settle();
    QTest::keyClick(editor->EditPanel, Qt::Key_V, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(NoteCount(), 6u);
}

// A window-system event: the mouse enters the window at a point given in the screen.
void EnterWindow(QWindow* window, const QPoint& global)
{
    const QPointF local = window->mapFromGlobal(global);
    QEnterEvent entered(local, local, global);
    QApplication::sendEvent(window, &entered);
}

// A drop-down button of the play toolbar is drawn raised only while the mouse is over it or its menu
// is open: after a choice in its menu, with the mouse gone elsewhere, it is drawn flat. The events
// come as from the window system: an open menu holds the mouse, and when it lets it go, the window
// under the mouse is entered again.
TEST_F(NECommands, PlayWhereAndPlayWhatLookUnpressedOnceTheirMenuIsUsed)
{
    QWindow* window = editor->windowHandle();
    ASSERT_NE(window, nullptr);
    const struct {
        QMenu* Menu;
        const char* Choice;
        int (TNoteEditor::*Mode)() const;
        int Chosen;
    } cases[] = {{editor->PlayWhereMenu, "doSetStartPlayModeScreen", &TNoteEditor::GetStartMode, 2},
                 {editor->PlayWhatMenu, "doPlayMIDISlowMode", &TNoteEditor::GetPlayMode, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Choice);
        auto* button = qobject_cast<QToolButton*>(editor->PlayCtrlBar->widgetForAction(c.Menu->menuAction()));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        // The mouse comes to the button's arrow.
        const QPoint arrow = button->mapToGlobal(QPoint(button->width() - 4, button->height() / 2));
        QTest::mouseMove(window, window->mapFromGlobal(arrow));
        Settle();
        ASSERT_TRUE(button->underMouse());
        ASSERT_FALSE(button->rect().contains(button->mapFromGlobal(QCursor::pos())))
            << "the window system's pointer rests elsewhere";
        // It presses there: the menu opens and holds the mouse. The button is let go over the
        // arrow; the mouse leaves the window for the menu and chooses there.
        QPoint chosenAt;
        QTimer::singleShot(0, editor.get(), [&] {
            auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_EQ(open, c.Menu);
            QWindow* menu = open->windowHandle();
            QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromGlobal(arrow));
            // The window system of these tests tells the window that the mouse left it as the menu
            // opens, which reaches the button. X tells it only once the menu holds the mouse, and
            // the toolkit then does not pass it on to the button: the button is left as X leaves it.
            button->setAttribute(Qt::WA_UnderMouse);
            const QPoint at = open->actionGeometry(Action(c.Choice)).center();
            chosenAt = open->mapToGlobal(at);
            EnterWindow(menu, chosenAt);
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        });
        QTest::mousePress(window, Qt::LeftButton, {}, window->mapFromGlobal(arrow));
        ASSERT_FALSE(chosenAt.isNull());
        EXPECT_FALSE(c.Menu->isVisible());
        EnterWindow(window, chosenAt);
        Settle();
        EXPECT_EQ((editor.get()->*c.Mode)(), c.Chosen);
        // The mouse goes on over the note area.
        QTest::mouseMove(window,
                         window->mapFromGlobal(editor->EditPanel->mapToGlobal(editor->EditPanel->rect().center())));
        Settle();
        QStyleOptionToolButton option;
        option.initFrom(button);
        EXPECT_FALSE(button->isDown());
        EXPECT_FALSE(button->underMouse());
        EXPECT_FALSE(option.state & QStyle::State_MouseOver);
        EXPECT_FALSE(option.state & QStyle::State_Sunken);
    }
}

TEST_F(NECommands, TracksTakeTheUsersSchemeColoursWhateverWasOpenedBefore)
{
    NEColorStructure& scheme = *GetNEColorScheme();
    for (int i = 0; i < 12; ++i)
        scheme.TrackColors[size_t(i)] = 0x0A0B0C * (i + 1);
    // The same notes opened twice, once after the other's window: the same colours, the scheme's.
    const auto open = [this, &scheme] {
        TPtr<TNotes> notes = TPtr<TNotes>::New();
        notes->AddNote(2200, 22050, 40, -624, 0, 1, 1);
        notes->AddNote(22050, 44100, 42, -624, 0, 2, 1);
        auto window =
            std::make_unique<TNoteEditor>(CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Again"), &host);
        window->show();
        window->Initialize();
        Settle();
        std::vector<uint32_t> shown;
        for (int track : {1, 2}) {
            EXPECT_EQ(window->GetDocument()->Properties->GetTrackColor(unsigned(track)),
                      uint32_t(scheme.TrackColors[size_t(track - 1)]));
            shown.push_back(window->GetTrackPanel().Row(track)->PanelColor->property("trackColor").toUInt());
        }
        return shown;
    };
    const std::vector<uint32_t> first = open();
    EXPECT_EQ(first, (std::vector<uint32_t>{0x0A0B0C, 0x141618}));
    EXPECT_EQ(open(), first);
}

} // namespace

namespace {

TEST(TrackPropertyFrame, ALongNameIsCutWithAnEllipsisAndShownWholeInItsTip)
{
    TTrackPropertyFrame frame(
        2, [](int, const char*) {}, nullptr);
    frame.resize(230, 24);
    frame.show();
    QApplication::processEvents();
    TNETrackRowState row;
    row.Name = "Bass line for the left hand, second verse";
    frame.Apply(row, 0x0000FF);
    const QString shown = frame.NameLabel->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(frame.NameLabel->toolTip().toStdString(), row.Name);
    // Room for the whole name: no cut, no tip.
    frame.resize(900, 24);
    QApplication::processEvents();
    EXPECT_EQ(frame.NameLabel->text().toStdString(), row.Name);
    EXPECT_TRUE(frame.NameLabel->toolTip().isEmpty());
}

} // namespace
