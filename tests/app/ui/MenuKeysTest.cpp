// Every key a menu of the main window shows works while its window is active, whatever became of the
// toolbars: docked, hidden or floating, also in the next run that restores them; with the main window
// alone and with an audio, a MIDI and a note editor window active, whose menus join the main menu
// bar; and with the keyboard in any floating bar or panel of the main window or of the document
// window (except the keys the control with the keyboard there handles itself). No key belongs to two
// actions of a window. Esc closes the help window however it was opened before. Help > Help Topics
// shows the contents, F1 the topic of where the keyboard is; a key closes a menu left open before
// its command runs. While a menu has the keyboard, its letters, arrows, Return and Esc are the
// menu's, not the single keys of the window under it.
#include "tests/support/MenuKeys.h"
#include "app/ui/FileDialogs.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/TipsFrame.h"
#include "app/ui/WaveChild.h"
#include "audio/AudioFileProbe.h"
#include "audio/WaveFileWriter.h"
#include "editor/model/NEData.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEActionBinder.h"
#include "editor/window/ui/NEPaintBox.h"
#include "editor/window/ui/NETappingForm.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/ui/WindowOwner.h"
#include "model/MidData.h"
#include "tests/app/ui/DocumentWindowsFixture.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ModalGuard.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace zarn::test;

class MenuKeys : public DocumentWindowsTest {
protected:
    void SetUp() override
    {
        DocumentWindowsTest::SetUp();
        Wire();
    }
    // The program as start-up wires it, again after each case has reset everything.
    static void Wire() { WireProgramAsStarted(); }
    // No UnwireProgram here: it shuts the shared MIDI output down for the tests after this one.

protected:
    // The actions whose keys work in the main window with `window` active: the main window's own and
    // the document window's.
    QList<QAction*> WindowActions(const TMDIChild* window) const
    {
        QList<QAction*> actions = form->findChildren<QAction*>(Qt::FindDirectChildrenOnly);
        if (window)
            actions += window->findChildren<QAction*>();
        return actions;
    }

    // The main window active, and the document window active in it.
    void Activate(TMDIChild* window)
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        if (window) {
            QMdiSubWindow* sub = nullptr;
            for (QMdiSubWindow* each : form->GetMdiArea()->subWindowList())
                if (each->widget() == window)
                    sub = each;
            ASSERT_NE(sub, nullptr);
            form->GetMdiArea()->setActiveSubWindow(sub);
            Settle();
            ASSERT_EQ(form->GetActiveDocumentWindow(), window);
            // The focus in the window, or on its frame where the window holds nothing that takes it.
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus == sub || sub->isAncestorOf(focus));
        }
    }

    // Presses every key the main menu bar shows with `window` active, and the keyboard in it or, once
    // the user worked there, in `place`; the keys pressed. The keys in `kept` may reach nothing: the
    // control with the keyboard there handles them (those it kept are added to `keptThere`).
    int ExpectEveryShownKeyWorks(TMDIChild* window, QWidget* place = nullptr, const std::set<std::string>& kept = {},
                                 std::set<std::string>* keptThere = nullptr)
    {
        Activate(window);
        if (place && !KeyboardInto(place)) {
            ADD_FAILURE() << place->objectName().toStdString() << " did not take the keyboard";
            return 0;
        }
        const QList<QAction*> actions = WindowActions(window);
        for (const std::string& shared : SharedKeys(actions))
            ADD_FAILURE() << "two actions claim " << shared;
        int pressed = 0;
        for (const std::string& unreached : UnreachedMenuKeys(form->menuBar()->actions(), actions, &pressed)) {
            const auto key = std::find_if(kept.begin(), kept.end(), [&unreached](const std::string& k) {
                return unreached.find("): " + k + " reached nothing,") != std::string::npos;
            });
            if (key == kept.end())
                ADD_FAILURE() << unreached;
            else if (keptThere)
                keptThere->insert(*key);
        }
        return pressed;
    }
};

struct TWindowCase {
    const char* Name;
    TMDIChild* (MenuKeys::*Open)();
    std::vector<const char*> Keys;   // keys looked for by name (the window's own menus show them)
    std::vector<const char*> Places; // its own bars and panels that float
};

// The table: each window (the main window alone and with each kind of document window active) with
// its toolbars docked, hidden and floating.
TEST_F(MenuKeys, EveryKeyAMenuShowsWorksWhateverBecomesOfTheToolbars)
{
    const TWindowCase windows[] = {
        {"main", nullptr, {}, {}},
        {"audio", &MenuKeys::OpenAudio, {"Ctrl+Return"}, {}},
        {"MIDI", &MenuKeys::OpenMidi, {"Ctrl+Return"}, {}},
        {"note editor", &MenuKeys::OpenNoteEditor, {"Ctrl+Z", "Ctrl+C", "Ctrl+E"}, {}},
    };
    Start();
    // Closing a window asks nothing (the options were read as the main window was made).
    GetGenData()->AskSaveWave = GetGenData()->AskSaveMIDI = false;
    for (const TWindowCase& c : windows)
        for (const TBarState state : {TBarState::Docked, TBarState::Hidden, TBarState::Floating}) {
            SCOPED_TRACE(std::string(c.Name) + ", toolbars " + BarStateName(state));
            TMDIChild* window = c.Open ? (this->*c.Open)() : nullptr;
            ASSERT_EQ(window != nullptr, c.Open != nullptr);
            const QList<QToolBar*> changed = PutToolBars(form.get(), state);
            EXPECT_EQ(changed.isEmpty(), state == TBarState::Docked);
            Settle();
            const std::vector<TShownKey> shown = ShownKeys(form->menuBar()->actions());
            std::vector<const char*> keys{"Ctrl+O", "Ctrl+S", "Ctrl+R", "Ctrl+Q"};
            keys.insert(keys.end(), c.Keys.begin(), c.Keys.end());
            for (const char* key : keys)
                EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [key](const TShownKey& s) {
                    return s.Key == QKeySequence(key);
                })) << key;
            // Without a document, Save and Save As are off.
            EXPECT_GE(ExpectEveryShownKeyWorks(window), window ? 9 : 7);
            PutToolBarsBack(changed);
            if (window)
                window->parentWidget()->close();
            Settle();
            ASSERT_TRUE(form->GetMdiArea()->subWindowList().isEmpty()) << boxes.Transcript();
        }
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
}

// The keyboard in any floating bar or panel that belongs with the document: the main window's toolbar
// and Tips panel, and the document window's own bars and panels (the note editor's; the audio and
// MIDI windows' bars cannot float). The user worked in the document, then clicked the bar or panel.
// The tip's text of a Tips panel keeps the keys it handles.
TEST_F(MenuKeys, EveryKeyAMenuShowsWorksFromEveryFloatingBarAndPanel)
{
    const TWindowCase windows[] = {
        {"main", nullptr, {"Ctrl+O"}, {}},
        {"audio", &MenuKeys::OpenAudio, {"Ctrl+O", "Ctrl+Return"}, {}},
        {"MIDI", &MenuKeys::OpenMidi, {"Ctrl+O", "Ctrl+Return"}, {}},
        {"note editor",
         &MenuKeys::OpenNoteEditor,
         {"Ctrl+O", "F5", "Ctrl+F", "E", "Ctrl+Return"},
         {"PlayCtrl", "Main", "Edit", "Selection", "Misc", "Zoom", "dxTrackEditorDockPanel", "dxTipsDockPanel"}},
    };
    const std::set<std::string> keptByTipText{"Ctrl+A", "Ctrl+C", "Ctrl+Ins", "Shift+Space"};
    Start();
    GetGenData()->AskSaveWave = GetGenData()->AskSaveMIDI = false;
    // The Tips panel as start-up shows it.
    ASSERT_NE(ShowStartupTips(form.get()), nullptr);
    Settle();
    for (const TWindowCase& c : windows) {
        TMDIChild* window = c.Open ? (this->*c.Open)() : nullptr;
        ASSERT_EQ(window != nullptr, c.Open != nullptr);
        // A note selected, so that the editor's commands on notes are on.
        if (auto* editor = qobject_cast<TNoteEditorChild*>(window))
            editor->GetEditor()->GetActionBinder().Execute("doSelectAll");
        const QList<QWidget*> parts = FloatableParts(form.get());
        QStringList names;
        for (const QWidget* part : parts)
            names.append(part->objectName());
        std::vector<const char*> expected{"Main Tool Bar", "TipsDock"};
        expected.insert(expected.end(), c.Places.begin(), c.Places.end());
        for (const char* name : expected)
            EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << c.Name << ": " << name;
        for (QWidget* part : parts) {
            SCOPED_TRACE(std::string(c.Name) + ", keyboard in " + part->objectName().toStdString());
            ASSERT_TRUE(FloatPart(part));
            Settle();
            // In a Tips panel the keyboard goes to the tip's text, which keeps the keys it handles:
            // it selects its text, copies it and scrolls.
            const bool tips = part->objectName() == "TipsDock" || part->objectName() == "dxTipsDockPanel";
            std::set<std::string> kept;
            const int pressed =
                ExpectEveryShownKeyWorks(window, part, tips ? keptByTipText : std::set<std::string>{}, &kept);
            EXPECT_GE(pressed, 7);
            if (tips && qobject_cast<TNoteEditorChild*>(window)) {
                EXPECT_EQ(kept, keptByTipText) << "the note editor's keys the tip's text takes";
            }
            // The keys named for each window below, each reaching its one command from here.
            const QList<QAction*> actions = WindowActions(window);
            for (const char* key : c.Keys) {
                const QKeySequence sequence(QString::fromLatin1(key));
                const auto owner = std::find_if(actions.begin(), actions.end(), [&sequence](const QAction* a) {
                    return a->shortcuts().contains(sequence);
                });
                ASSERT_NE(owner, actions.end()) << key;
                EXPECT_TRUE((*owner)->isEnabled()) << key;
                EXPECT_EQ(PressKey(sequence).Action, *owner) << key;
            }
            DockPartBack(part);
            Settle();
        }
        if (window)
            window->parentWidget()->close();
        Settle();
        ASSERT_TRUE(form->GetMdiArea()->subWindowList().isEmpty()) << boxes.Transcript();
    }
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
}

// The main window's layout with its toolbar hidden or floating comes back from the store, and the
// keys work in that next run as well.
TEST_F(MenuKeys, TheKeysWorkInTheNextRunOfAHiddenOrFloatingToolbar)
{
    for (const TBarState state : {TBarState::Hidden, TBarState::Floating}) {
        SCOPED_TRACE(BarStateName(state));
        Start();
        ASSERT_EQ(PutToolBars(form.get(), state).size(), 1);
        ASSERT_TRUE(Exit());
        Start();
        auto* bar = form->findChild<QToolBar*>("Main Tool Bar");
        EXPECT_EQ(bar->isHidden(), state == TBarState::Hidden);
        EXPECT_EQ(bar->isFloating(), state == TBarState::Floating);
        Settle();
        EXPECT_GE(ExpectEveryShownKeyWorks(nullptr), 7);
        ASSERT_TRUE(Exit());
        ResetEverything();
        Wire();
    }
}

// Help asked for with F1 from the note editor's Tools bar floating (the help window then stands above
// the bar) closes with Esc; so does help asked for later from a modal dialog, of the main window or
// of the editor, for the rest of the run.
TEST_F(MenuKeys, EscClosesHelpAskedForFromAFloatingBarAndLaterFromADialog)
{
    Start();
    TMDIChild* window = OpenNoteEditor();
    ASSERT_NE(window, nullptr);
    auto* tools = window->findChild<QToolBar*>(QStringLiteral("Main"));
    ASSERT_NE(tools, nullptr);
    ASSERT_TRUE(FloatPart(tools));
    Activate(window);
    ASSERT_TRUE(KeyboardInto(tools));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : tools, Qt::Key_F1);
    Settle();
    ASSERT_NE(form->GetHelpWindow(), nullptr);
    ASSERT_TRUE(form->GetHelpWindow()->isVisible());
    // (The help window goes with the dialog it belongs to, and is made anew when asked for again.)
    const auto escCloses = [this](const char* where) {
        THelpWindow* help = form->GetHelpWindow();
        if (!help || !help->isVisible()) {
            ADD_FAILURE() << where << ": no help window";
            return;
        }
        if (!KeyboardInto(help)) {
            ADD_FAILURE() << where << ": the help window did not take the keyboard";
            return;
        }
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : help, Qt::Key_Escape);
        Settle();
        EXPECT_FALSE(help->isVisible()) << where;
        help->hide();
    };
    escCloses("from the floating bar");

    QWidget* const owners[] = {form.get(), window};
    for (QWidget* owner : owners) {
        QDialog dialog(owner);
        dialog.setObjectName(QStringLiteral("AskingDialog"));
        bool ran = false;
        QTimer::singleShot(0, &dialog, [&] {
            ShowHelpContext(10630);
            Settle();
            escCloses(owner == window ? "from a dialog of the editor" : "from a dialog of the main window");
            ran = true;
            dialog.reject();
        });
        TArrangedModal arranged("AskingDialog");
        dialog.exec();
        EXPECT_TRUE(ran);
    }
    window->parentWidget()->close();
    Settle();
}

// Where a key the user presses in `window` goes: to the open menu, else to the control with the
// keyboard, else to the window.
QWidget* KeyTarget(QWidget* window)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::focusWidget() ? QApplication::focusWidget() : window;
}

// The topics asked for while it lives, in place of the help window; then the main window shows help
// again.
class THelpAsked {
public:
    explicit THelpAsked(TMainForm* main) : Main(main)
    {
        SetHelpHandler([this](int context) { Topics.push_back(context); });
    }
    ~THelpAsked()
    {
        SetHelpHandler([main = Main](int context) { main->ShowHelp(context); });
    }
    THelpAsked(const THelpAsked&) = delete;
    THelpAsked& operator=(const THelpAsked&) = delete;

    std::vector<int> Topics;

private:
    TMainForm* Main;
};

// Help > Help Topics shows the contents of the help wherever the keyboard is, chosen with the mouse
// or the keyboard; F1 shows the topic of the window with the keyboard, also pressed over a menu left
// open (Alt and a menu's letter, then a letter that is no item), which it closes: in the main window
// alone (its own topic) and with each kind of document window active, the keyboard in it.
TEST_F(MenuKeys, HelpTopicsShowsTheContentsAndF1TheTopicOfTheWindowWithTheKeyboard)
{
    const struct {
        const char* Name;
        TMDIChild* (MenuKeys::*Open)();
        int Topic; // F1's
    } windows[] = {
        {"main", nullptr, TMainForm::HelpContext},
        {"audio", &MenuKeys::OpenAudio, 10650},
        {"MIDI", &MenuKeys::OpenMidi, TMIDIChild::HelpContext},
        {"note editor", &MenuKeys::OpenNoteEditor, TNoteEditorChild::HelpContext},
    };
    Start();
    GetGenData()->AskSaveWave = GetGenData()->AskSaveMIDI = false;
    THelpAsked asked(form.get());
    QMenu* help = form->findChild<QMenu*>(QStringLiteral("Help1"));
    ASSERT_NE(help, nullptr);
    struct TRoad {
        const char* Name;
        std::function<void()> Ask;
        bool ByKey; // else the command chosen: the contents
    };
    const TRoad roads[] = {
        {"F1", [this] { QTest::keyClick(KeyTarget(form.get()), Qt::Key_F1); }, true},
        {"F1 over a menu left open",
         [this] {
             QTest::keyClick(KeyTarget(form.get()), Qt::Key_F, Qt::AltModifier);
             QTest::keyClick(KeyTarget(form.get()), Qt::Key_J);
             ASSERT_NE(QApplication::activePopupWidget(), nullptr);
             QTest::keyClick(KeyTarget(form.get()), Qt::Key_F1);
         },
         true},
        {"Help > Help Topics with the mouse",
         [this, help] {
             QMenuBar* bar = form->menuBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help->menuAction()).center());
             ASSERT_EQ(QApplication::activePopupWidget(), help);
             QTest::mouseClick(help, Qt::LeftButton, {}, help->actionGeometry(form->doHelpShow).center());
         },
         false},
        {"Help > Help Topics with the keyboard",
         [this, help] {
             QTest::keyClick(KeyTarget(form.get()), Qt::Key_H, Qt::AltModifier);
             ASSERT_EQ(QApplication::activePopupWidget(), help);
             QTest::keyClick(help, Qt::Key_H);
         },
         false},
    };
    for (const auto& w : windows) {
        TMDIChild* window = w.Open ? (this->*w.Open)() : nullptr;
        ASSERT_EQ(window != nullptr, w.Open != nullptr);
        for (const TRoad& road : roads) {
            SCOPED_TRACE(std::string(w.Name) + ", " + road.Name);
            Activate(window);
            ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == form.get(); }));
            asked.Topics.clear();
            road.Ask();
            Settle();
            EXPECT_EQ(asked.Topics, std::vector<int>{road.ByKey ? w.Topic : 0});
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i)
                QApplication::activePopupWidget()->close();
        }
        if (window)
            window->parentWidget()->close();
        Settle();
    }
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
}

// With a menu of the note editor left open (Alt+E, then a letter that is no item), the Tapping Tool's
// key closes the menu and opens the tool, where F1 shows the tool's topic.
TEST_F(MenuKeys, ACommandsKeyOverAMenuLeftOpenClosesTheMenuBeforeItRuns)
{
    Start();
    TMDIChild* window = OpenNoteEditor();
    ASSERT_NE(window, nullptr);
    Activate(window);
    THelpAsked asked(form.get());
    QTest::keyClick(KeyTarget(form.get()), Qt::Key_E, Qt::AltModifier);
    QTest::keyClick(KeyTarget(form.get()), Qt::Key_J);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    bool inTool = false;
    QWidget* menuOverTool = nullptr;
    {
        // F1 once the tool is shown and has the keyboard, then the tool closed.
        QObject watcher;
        std::function<void()> look = [&] {
            // (A menu left open over the tool keeps the keyboard: the tool is never active then.)
            auto* tool = qobject_cast<TNETappingForm*>(QApplication::activeModalWidget());
            if (!tool || !tool->isVisible() ||
                (!QApplication::activePopupWidget() && QApplication::activeWindow() != tool)) {
                QTimer::singleShot(5, &watcher, look);
                return;
            }
            inTool = true;
            menuOverTool = QApplication::activePopupWidget();
            QTest::keyClick(KeyTarget(tool), Qt::Key_F1);
            tool->reject();
        };
        QTimer::singleShot(0, &watcher, look);
        TArrangedModal arranged("TNETappingForm");
        QTest::keyClick(KeyTarget(form.get()), Qt::Key_F5);
    }
    Settle();
    EXPECT_TRUE(inTool);
    EXPECT_EQ(menuOverTool, nullptr);
    EXPECT_EQ(asked.Topics, std::vector<int>{TNETappingForm::HelpContext});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    static_cast<TNoteEditorChild*>(window)->GetEditor()->GetDocument()->Saved = true;
    window->parentWidget()->close();
    Settle();
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
}

// A document opened from the floating bar of another document has the keyboard at once: the main
// window is active with the keyboard in the new document, so that Ctrl+A and Del reach it and not
// the first one, by every road that opens one: Ctrl+O (its file dialog hands the keyboard back to
// the bar as it closes), File > New, Ctrl+O of a document open already (it comes to the front), and a
// document opened while a dialog asked for from the bar is still open (a transcription's wizard, the
// Wave Recorder), which has the keyboard once that closes.
TEST_F(MenuKeys, ADocumentOpenedFromAFloatingBarHasTheKeyboard)
{
    Start();
    TPtr<TNotes> three = TPtr<TNotes>::New();
    for (int i = 0; i < 3; ++i)
        three->AddNote(i * 11025, (i + 1) * 11025, 40 + i, -624, 0, 1, 1);
    const std::string second = files.file("second.zne");
    CreateNEData(TPtr<TGSData>(), three, TPtr<TFeatures>(), "Second")->SaveToFile(second);
    // A dialog of the program asked for from where the keyboard is, answered at once.
    const auto dialogFromBar = [](QWidget* asker) {
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("AskedDialog"));
        OpenAboveAsker(&dialog, asker);
        TArrangedModal arranged("AskedDialog");
        QTimer::singleShot(0, &dialog, &QDialog::accept);
        dialog.exec();
    };
    const TOpenDialogRunner before =
        SetOpenDialogRunner([&second, &dialogFromBar](QWidget* parent, const std::string&, const std::string&,
                                                      const std::string&, const std::string&) {
            dialogFromBar(parent);
            return second;
        });
    struct TRoad {
        const char* Name;
        std::function<void(QWidget* bar)> Open;
        size_t Notes; // of the new document
    };
    const TRoad roads[] = {
        {"Ctrl+O",
         [](QWidget* bar) {
             QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : bar, Qt::Key_O,
                             Qt::ControlModifier);
         },
         3},
        {"File > New", [this](QWidget*) { form->doNew->trigger(); }, 0},
        {"Ctrl+O of a document open already, which comes to the front",
         [this, &second](QWidget* bar) {
             auto* first = form->GetActiveDocumentWindow();
             OpenDocumentFile(second);
             Settle();
             Activate(first);
             ASSERT_TRUE(KeyboardInto(bar));
             QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : bar, Qt::Key_O,
                             Qt::ControlModifier);
         },
         3},
        {"opened while a dialog asked for from the bar is open",
         [&second](QWidget* bar) {
             QDialog dialog;
             dialog.setObjectName(QStringLiteral("AskedDialog"));
             OpenAboveAsker(&dialog, bar);
             TArrangedModal arranged("AskedDialog");
             QTimer::singleShot(0, &dialog, [&dialog, &second] {
                 OpenDocumentFile(second);
                 dialog.accept();
             });
             dialog.exec();
         },
         3},
    };
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.Name);
        auto* first = qobject_cast<TNoteEditorChild*>(OpenNoteEditor());
        ASSERT_NE(first, nullptr);
        auto* tools = first->findChild<QToolBar*>(QStringLiteral("Main"));
        ASSERT_TRUE(FloatPart(tools));
        Activate(first);
        ASSERT_TRUE(KeyboardInto(tools));
        road.Open(tools);
        Settle();
        auto* opened = qobject_cast<TNoteEditorChild*>(form->GetActiveDocumentWindow());
        ASSERT_TRUE(opened && opened != first);
        EXPECT_EQ(QApplication::activeWindow(), form.get()) << "the keyboard stayed in the first document's bar";
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && opened->isAncestorOf(focus)) << "the keyboard is not in the new document";
        TNoteEditor* editor = opened->GetEditor();
        const auto notes = [](TNoteEditor* in) {
            TNoteArray all;
            in->GetDocument()->Notes->GetAllNotes(all);
            return all.size();
        };
        ASSERT_EQ(notes(editor), road.Notes);
        if (road.Notes) {
            QTest::keyClick(focus ? focus : form.get(), Qt::Key_A, Qt::ControlModifier);
            Settle();
            EXPECT_EQ(editor->GetSelection().GetCount(), road.Notes) << "Ctrl+A";
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Delete);
            Settle();
            EXPECT_EQ(notes(editor), 0u) << "Del";
        }
        EXPECT_EQ(notes(first->GetEditor()), 1u) << "the first document changed";
        editor->GetDocument()->Saved = true;
        for (QMdiSubWindow* sub : form->GetMdiArea()->subWindowList())
            sub->close();
        Settle();
        ASSERT_TRUE(form->GetMdiArea()->subWindowList().isEmpty()) << boxes.Transcript();
    }
    SetOpenDialogRunner(before);
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
}

// How the menu is opened before the keys of a case.
enum class TMenuRoad {
    Keys,        // the keys alone (Alt and a menu's letter among them)
    AltLetGo,    // Alt pressed and let go: the menu bar has the keyboard, its letters underlined
    Mouse,       // the menu bar's menu clicked
    ContextMenu, // the note editor's pop-up menu, asked for over its notes
};

// A menu's name: its title, else (a pop-up menu) its object name.
std::string MenuName(const QWidget* popup)
{
    const auto* menu = qobject_cast<const QMenu*>(popup);
    if (!menu)
        return popup ? popup->objectName().toStdString() : std::string();
    return (menu->title().isEmpty() ? menu->objectName() : menu->title()).toStdString();
}

// While a menu has the keyboard, its letters (also those that are single keys of the window: the
// note editor's E and M), arrows, Return and Esc go to the menu, in every window: the entry with the
// underlined letter runs or its menu opens, a letter that is no entry leaves the menu open, and no
// command of the window takes the key. The menu is opened with Alt and its letter, with Alt pressed
// and let go (the menu bar has the keyboard), or as the editor's pop-up menu; notes are selected, so
// that the editor's commands on them are on.
TEST_F(MenuKeys, AMenusLettersGoToTheMenuNotToTheWindowsSingleKeys)
{
    struct TCase {
        TMDIChild* (MenuKeys::*Open)(); // null: the main window alone
        TMenuRoad Road;
        const char* Keys;         // pressed after the road, as a key sequence: "Alt+R, E"
        const char* Runs;         // the entry that runs ("": none)
        const char* Shown;        // the menu open afterwards ("": none)
        bool Dialog = false;      // the entry opens the MIDI file's properties (answered by the test)
        const char* Clicked = ""; // the menu of the menu bar clicked
    };
    const auto ne = &MenuKeys::OpenNoteEditor;
    const TCase cases[] = {
        {ne, TMenuRoad::Keys, "Alt+R, E", "doMIDIProperties", "", true},
        {ne, TMenuRoad::Keys, "Alt+P, E", "doPlaySelected", ""},
        {ne, TMenuRoad::Keys, "Alt+V, E", "", "&View"},
        {ne, TMenuRoad::Keys, "Alt+T, E", "EditMode1", ""},
        {ne, TMenuRoad::Keys, "Alt+E, M", "MuteNote1", ""},
        {ne, TMenuRoad::Keys, "Alt+V, M", "doShowPostitionBar", ""},
        {ne, TMenuRoad::Keys, "Alt+P, M", "doPlayMIDIMode", ""},
        {ne, TMenuRoad::Keys, "Alt+F, E", "", "R&eopen"},
        {ne, TMenuRoad::Keys, "Alt+E, Del", "", "&Edit"},
        {ne, TMenuRoad::Keys, "Alt+E, Home", "", "&Edit"},
        {ne, TMenuRoad::Keys, "Alt+E, PgDown", "", "&Edit"},
        {ne, TMenuRoad::Keys, "Alt+T, Down, Return", "DeleteTool1", ""},
        {ne, TMenuRoad::Keys, "Alt+E, Esc", "", ""},
        {ne, TMenuRoad::AltLetGo, "E", "", "&Edit"},
        {ne, TMenuRoad::AltLetGo, "M", "", ""},
        {ne, TMenuRoad::AltLetGo, "Del", "", ""},
        {ne, TMenuRoad::AltLetGo, "Right, Down", "", "&Edit"},
        {ne, TMenuRoad::Mouse, "E", "doMIDIProperties", "", true, "Ope&rations"},
        {ne, TMenuRoad::Mouse, "Del", "", "&Edit", false, "&Edit"},
        {ne, TMenuRoad::ContextMenu, "E", "doEditNote", ""},
        {ne, TMenuRoad::ContextMenu, "Del", "", "dxEditBarPopupMenu"},
        {ne, TMenuRoad::ContextMenu, "Down, Esc", "", ""},
        {&MenuKeys::OpenAudio, TMenuRoad::Keys, "Alt+F, E", "", "R&eopen"},
        {&MenuKeys::OpenAudio, TMenuRoad::AltLetGo, "T", "", "&Transcribe"},
        {&MenuKeys::OpenMidi, TMenuRoad::Keys, "Alt+F, E", "", "R&eopen"},
        {&MenuKeys::OpenMidi, TMenuRoad::AltLetGo, "E", "", "&Edit"},
        {nullptr, TMenuRoad::Keys, "Alt+F, E", "", "R&eopen"},
    };
    Start();
    GetGenData()->AskSaveWave = GetGenData()->AskSaveMIDI = false;
    // Note Properties asked for: counted, the note left as it is.
    int noteProperties = 0;
    TNEWindowHooks& hooks = GetNEWindowHooks();
    const auto wiredNoteProperties = hooks.EditSelectedNoteAttributes;
    hooks.EditSelectedNoteAttributes = [&noteProperties](TSimpleNote&, NENotePropertyFlags&) {
        ++noteProperties;
        return false;
    };
    // The single keys of a window must not reach their commands while a menu has the keyboard.
    TCommandKeys commandKeys;
    TMDIChild* window = nullptr;
    TMDIChild* (MenuKeys::*opened)() = nullptr;
    for (const TCase& c : cases) {
        const char* const windowNames[] = {"main", "audio", "MIDI", "note editor"};
        const int kind = c.Open == ne ? 3 : c.Open == &MenuKeys::OpenMidi ? 2 : c.Open == &MenuKeys::OpenAudio ? 1 : 0;
        const char* const roads[] = {"", "Alt let go, ", "", "pop-up menu, "};
        SCOPED_TRACE(std::string(windowNames[kind]) + ", " + roads[int(c.Road)] + c.Clicked +
                     (*c.Clicked ? " clicked, " : "") + c.Keys);
        if (!window || opened != c.Open) {
            if (window)
                window->parentWidget()->close();
            Settle();
            ASSERT_TRUE(form->GetMdiArea()->subWindowList().isEmpty()) << boxes.Transcript();
            opened = c.Open;
            window = c.Open ? (this->*c.Open)() : nullptr;
            ASSERT_EQ(window != nullptr, c.Open != nullptr);
        }
        auto* editorWindow = qobject_cast<TNoteEditorChild*>(window);
        TNoteEditor* editor = editorWindow ? editorWindow->GetEditor() : nullptr;
        if (editor) {
            editor->GetActionBinder().Execute("doSelectAll");
            editor->MainPaintBox->setFocus();
        }
        Activate(window);
        if (editor) {
            ASSERT_EQ(QApplication::focusWidget(), editor->MainPaintBox);
            ASSERT_EQ(editor->GetSelection().GetCount(), 1u);
        }
        std::set<std::string> ran;
        std::vector<QMetaObject::Connection> watches;
        for (QMenu* menu : form->findChildren<QMenu*>())
            watches.push_back(QObject::connect(
                menu, &QMenu::triggered, [&ran](QAction* entry) { ran.insert(entry->objectName().toStdString()); }));
        noteProperties = 0;
        commandKeys.Reached.clear();

        switch (c.Road) {
        case TMenuRoad::Keys:
            break;
        case TMenuRoad::AltLetGo:
            QTest::keyPress(KeyTarget(form.get()), Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(KeyTarget(form.get()), Qt::Key_Alt, Qt::NoModifier);
            ASSERT_TRUE(qobject_cast<QMenuBar*>(QApplication::focusWidget())) << "the menu bar has no keyboard";
            break;
        case TMenuRoad::Mouse: {
            QMenuBar* bar = form->menuBar();
            const QList<QAction*> items = bar->actions();
            const auto item = std::find_if(items.begin(), items.end(),
                                           [&c](const QAction* a) { return a->text() == QLatin1String(c.Clicked); });
            ASSERT_NE(item, items.end());
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(*item).center());
            ASSERT_EQ(MenuName(QApplication::activePopupWidget()), c.Clicked);
            break;
        }
        case TMenuRoad::ContextMenu: {
            ASSERT_NE(editor, nullptr);
            const QPoint at = editor->MainPaintBox->rect().center();
            QContextMenuEvent ask(QContextMenuEvent::Mouse, at, editor->MainPaintBox->mapToGlobal(at));
            QApplication::sendEvent(editor->MainPaintBox, &ask);
            ASSERT_EQ(MenuName(QApplication::activePopupWidget()), "dxEditBarPopupMenu");
            break;
        }
        }
        // The MIDI file's properties answered as they come up.
        bool answered = false;
        if (c.Dialog)
            QTimer::singleShot(0, [&answered, arranged = ArrangeModal("TMidiPropertyForm")] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    answered = true;
                    dialog->reject();
                }
            });
        const QKeySequence keys(QString::fromLatin1(c.Keys));
        for (int i = 0; i < keys.count(); ++i)
            QTest::keyClick(KeyTarget(form.get()), keys[i].key(), keys[i].keyboardModifiers());
        Settle();
        for (const QMetaObject::Connection& watch : watches)
            QObject::disconnect(watch);

        EXPECT_EQ(commandKeys.Reached, std::vector<std::string>{}) << "a command took a key of the menu";
        EXPECT_EQ(ran, *c.Runs ? std::set<std::string>{c.Runs} : std::set<std::string>{});
        EXPECT_EQ(MenuName(QApplication::activePopupWidget()), c.Shown);
        EXPECT_EQ(answered, c.Dialog);
        EXPECT_EQ(noteProperties, std::string(c.Runs) == "doEditNote" ? 1 : 0);

        // Everything as it was for the next case. (Offscreen, a menu that closed may stay the active
        // window, which the window system never makes it.)
        for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i)
            QApplication::activePopupWidget()->close();
        Activate(nullptr);
        if (auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget()))
            QTest::keyClick(bar, Qt::Key_Escape);
        if (editor) {
            editor->GetActionBinder().Execute("doPlayStop");
            editor->GetDocument()->Saved = true;
        }
        Settle();
    }
    hooks.EditSelectedNoteAttributes = wiredNoteProperties;
    if (window)
        window->parentWidget()->close();
    Settle();
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
}

} // namespace
