// Where the keyboard is on a real desktop (an X server with a window manager, DesktopSession.h), with
// the X11 platform's own keys and real input: a key typed into the note editor's Playback speed spin,
// docked or floating, stays the spin's (Alt+Backspace, the editor's second Undo key, undoes the
// spin's typing, never the piece); a document opened with Ctrl+O from a floating bar of another
// document has the keyboard, and Ctrl+A and Del reach it; a floating bar or panel shown again from
// its menu comes back with the keyboard; a key pressed over a menu left open closes the menu before
// its command runs; a menu's letter chooses its entry, not the note editor's single key.
#include "app/DocumentOpening.h"
#include "app/ShellPlugins.h"
#include "app/ui/MainForm.h"
#include "app/ui/MidiPropertyForm.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/ProgramWiring.h"
#include "editor/model/NEData.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEActionBinder.h"
#include "editor/window/ui/NETappingForm.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/ui/MessageBoxes.h"
#include "model/Notes.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/app/desktop/DesktopProgram.h"
#include "tests/support/DesktopScene.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/MenuKeys.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QToolBar>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace zarn::test;
using std::chrono::milliseconds;

// ---- the scenes ----------------------------------------------------------------------------------

TPtr<TNEData> Document(int notes)
{
    TPtr<TNotes> all = TPtr<TNotes>::New();
    for (int i = 0; i < notes; ++i)
        all->AddNote(i * 11025, (i + 1) * 11025, 36 + i, -624, 0, 1, 1);
    TPtr<TNEData> document = CreateNEData(TPtr<TGSData>(), all, TPtr<TFeatures>(), "Take");
    document->Saved = true;
    return document;
}

std::size_t NoteCount(const TPtr<TNEData>& document)
{
    TNoteArray all;
    document->Notes->GetAllNotes(all);
    return all.size();
}

TNoteEditor* CurrentEditor(TMainForm& main)
{
    auto* child = qobject_cast<TNoteEditorChild*>(main.GetActiveDocumentWindow());
    return child ? child->GetEditor() : nullptr;
}

// The main window, then the document in the note editor ("the note editor"); `then` runs once the
// editor is on the screen with the main window active, and `editor` is set.
void OpenNoteEditor(TSceneSteps& steps, TMainForm& main, const TPtr<TNEData>& document, TNoteEditor*& editor,
                    std::function<void()> then)
{
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); }, [document] { ShowNoteEditorDocument(document); });
    steps.Then(
        "the note editor",
        [&main, &editor] {
            editor = CurrentEditor(main);
            return editor && IsOnScreen(editor) && main.isActiveWindow();
        },
        std::move(then));
}

// The note editor on three notes, one of them deleted (the editor's Undo would bring it back), and
// its Playback bar docked or floating with the keyboard in the speed spin ("ready main=…", then
// "focused"); once the test typed a digit before the spin's value and Alt+Backspace, what became of
// the piece and of the spin ("result notes=… spin=…").
int SpinUndoScene(bool floating)
{
    TProgram program;
    TMainForm& main = program.Window();
    TNoteEditor* editor = nullptr;
    const TPtr<TNEData> document = Document(3);
    QPointer<QSpinBox> spin;
    TSceneSteps steps;
    OpenNoteEditor(steps, main, document, editor, [&main, &editor, &spin, document, floating] {
        TNoteArray all;
        document->Notes->GetAllNotes(all);
        editor->GetSelection().Add(all.at(0));
        editor->GetActionBinder().Execute("doDeleteNote");
        spin = editor->dxTempPlayMIDISpin;
        spin->setValue(10);
        if (floating)
            FloatToolBar(editor->PlayCtrlBar, main.mapToGlobal(QPoint(80, main.height() / 2)));
    });
    // The keyboard in the spin, as a click on it puts it there.
    steps.Then(
        "the speed spin", [&spin, &editor] { return spin && IsOnScreen(editor->PlayCtrlBar) && IsOnScreen(spin); },
        [&main, &spin] {
            Say("ready main=" + WindowId(&main));
            spin->window()->activateWindow();
            spin->setFocus(Qt::MouseFocusReason);
        });
    steps.Then(
        "the spin with the keyboard", [&spin] { return spin->hasFocus() && HasKeyboard(spin->window()); },
        [] { Say("focused"); });
    auto typed = std::make_shared<bool>(false);
    steps.Then(
        "the typing and Alt+Backspace",
        [&spin, document, typed] {
            *typed = *typed || spin->value() == 210;
            return *typed && (spin->value() != 210 || NoteCount(document) != 2);
        },
        [&spin, document] {
            Say("result notes=" + std::to_string(NoteCount(document)) + " spin=" + std::to_string(spin->value()));
            document->Saved = true;
        });
    return steps.Run();
}

const TSceneRegistration SpinUndoDocked("keys/spin-undo-docked", [] { return SpinUndoScene(false); });
const TSceneRegistration SpinUndoFloating("keys/spin-undo-floating", [] { return SpinUndoScene(true); });

// A note editor with its Tools bar floating and the keyboard in the bar ("ready main=… path=…",
// the file to open, to the end of the line); Ctrl+O there opens the file dialog ("dialog"), which
// the test answers with the path of a second document of three notes. Once that document is open in
// a note editor of its own, the scene says "opened"; once the test's Ctrl+A and Del deleted the notes
// of one of the documents, what is left of each ("result first=… second=…"). No clock runs
// meanwhile: the test sends the keys once the window manager shows the main window with the
// keyboard, which a busy one may show late.
int OpenFromFloatingBarScene()
{
    TProgram program;
    TMainForm& main = program.Window();
    const std::string path = GetUserDataFolder() + "/second.zne";
    std::filesystem::create_directories(GetUserDataFolder());
    Document(3)->SaveToFile(path);
    TNoteEditor* editor = nullptr;
    const TPtr<TNEData> first = Document(1);
    QPointer<QToolBar> tools;
    TSceneSteps steps;
    OpenNoteEditor(steps, main, first, editor, [&main, &editor, &tools] {
        tools = editor->ToolsBar;
        FloatToolBar(tools, main.mapToGlobal(QPoint(80, main.height() / 2)));
    });
    steps.Then(
        "the floating Tools bar", [&tools] { return tools && tools->isFloating() && IsOnScreen(tools); },
        [&tools] { tools->activateWindow(); });
    steps.Then(
        "the Tools bar with the keyboard", [&tools] { return HasKeyboard(tools); },
        [&main, path] { Say("ready main=" + WindowId(&main) + " path=" + path); });
    steps.Then(
        "the file dialog",
        [] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog && IsOnScreen(dialog);
        },
        [] { Say("dialog " + WindowId(QApplication::activeModalWidget())); });
    auto second = std::make_shared<TPtr<TNEData>>();
    steps.Then(
        "the second document",
        [&main, &editor, second] {
            TNoteEditor* current = CurrentEditor(main);
            if (!current || current == editor || !IsOnScreen(current) || QApplication::activeModalWidget())
                return false;
            *second = current->GetDocument();
            return true;
        },
        [] { Say("opened"); });
    steps.Then(
        "Ctrl+A and Del in one of the documents",
        [first, second] { return NoteCount(*second) == 0 || NoteCount(first) == 0; },
        [first, second] {
            Say("result first=" + std::to_string(NoteCount(first)) + " second=" + std::to_string(NoteCount(*second)));
            (*second)->Saved = true;
            first->Saved = true;
        });
    return steps.Run();
}

const TSceneRegistration OpenFromFloatingBar("keys/open-from-floating-bar", [] { return OpenFromFloatingBarScene(); });

// A bar or panel of the note editor floating, closed by its command, then shown again by it with the
// keyboard in the main window, as its menu item does ("ready main=…", "shown <the part>"): the
// Tips panel (View > Tips), the Track Editor (View > Track Editor), the Note Map (View > Note Map),
// the Tools bar (its item in the menu of bars and panels).
int ShownAgainScene(const std::string& part)
{
    TProgram program;
    TMainForm& main = program.Window();
    TNoteEditor* editor = nullptr;
    QPointer<QWidget> shown;
    std::function<void()> toggle;
    TSceneSteps steps;
    OpenNoteEditor(steps, main, Document(1), editor, [&main, &editor, &shown, &toggle, part] {
        const auto command = [&editor](const char* name) {
            return std::function<void()>([&editor, name] { editor->GetActionBinder().Execute(name); });
        };
        const QPoint place = main.mapToGlobal(QPoint(80, main.height() / 2));
        if (part == "tips" || part == "track-editor") {
            QDockWidget* panel = part == "tips" ? editor->dxTipsDockPanel : editor->dxTrackEditorDockPanel;
            toggle = command(part == "tips" ? "doToggleTips" : "doShowTrackEditor");
            if (panel->isHidden())
                toggle();
            panel->setFloating(true); // as a drag out of the editor does
            panel->show();
            shown = panel;
            return;
        }
        QToolBar* bar = part == "note-map" ? editor->NoteMapBar : editor->ToolsBar;
        toggle = part == "note-map" ? command("doShowPostitionBar")
                                    : std::function<void()>([bar] { bar->toggleViewAction()->trigger(); });
        FloatToolBar(bar, place);
        shown = bar;
    });
    steps.Then(
        "the floating part", [&shown] { return shown && shown->isWindow() && IsOnScreen(shown); },
        [&toggle] { toggle(); });
    steps.Then(
        "the part closed", [&shown] { return shown->isHidden(); }, [&main] { main.activateWindow(); });
    steps.Then(
        "the main window with the keyboard", [&main] { return HasKeyboard(&main); },
        [&main, &toggle] {
            Say("ready main=" + WindowId(&main));
            toggle();
        });
    steps.Then(
        "the part shown again", [&shown] { return IsOnScreen(shown); }, [&shown] { Say("shown " + WindowId(shown)); });
    return steps.Run();
}

const TSceneRegistration TipsAgain("keys/again/tips", [] { return ShownAgainScene("tips"); });
const TSceneRegistration TrackEditorAgain("keys/again/track-editor", [] { return ShownAgainScene("track-editor"); });
const TSceneRegistration NoteMapAgain("keys/again/note-map", [] { return ShownAgainScene("note-map"); });
const TSceneRegistration ToolsAgain("keys/again/tools", [] { return ShownAgainScene("tools"); });

// The note editor with the keyboard in its notes ("ready main=…"); the test opens the Edit menu with
// Alt+E ("menu"), types a letter that is no item and presses F5. Once the Tapping Tool is on the
// screen: whether a menu is still open ("tool menu=open|closed id=…"); at F1 there, the topic asked
// for ("help topic=…"), and the tool closes ("closed").
int MenuLeftOpenScene()
{
    TProgram program;
    TMainForm& main = program.Window();
    TNoteEditor* editor = nullptr;
    auto asked = std::make_shared<std::vector<int>>();
    QPointer<QWidget> tool;
    TSceneSteps steps;
    OpenNoteEditor(steps, main, Document(1), editor, [&editor, asked] {
        SetHelpHandler([asked](int context) { asked->push_back(context); });
        editor->EditPanel->setFocus(Qt::MouseFocusReason);
    });
    steps.Then(
        "the notes with the keyboard", [&main, &editor] { return HasKeyboard(&main) && editor->EditPanel->hasFocus(); },
        [&main] { Say("ready main=" + WindowId(&main)); });
    steps.Then(
        "the Edit menu", [] { return QApplication::activePopupWidget() != nullptr; }, [] { Say("menu"); });
    steps.Then(
        "the Tapping Tool",
        [&tool] {
            tool = qobject_cast<TNETappingForm*>(QApplication::activeModalWidget());
            return tool && IsOnScreen(tool);
        },
        [&tool] {
            Say(std::string("tool menu=") + (QApplication::activePopupWidget() ? "open" : "closed") +
                " id=" + WindowId(tool));
        });
    steps.Then(
        "help asked for in the tool", [asked] { return !asked->empty(); },
        [asked, &tool] {
            Say("help topic=" + std::to_string(asked->front()));
            tool->close();
        });
    steps.Then(
        "the tool closed", [] { return !QApplication::activeModalWidget() && !QApplication::activePopupWidget(); },
        [] { Say("closed"); });
    return steps.Run();
}

const TSceneRegistration MenuLeftOpen("keys/menu-left-open", [] { return MenuLeftOpenScene(); });

// The note editor with its note selected and the keyboard in its notes ("ready main=…"); the test
// opens the Operations menu ("menu": with Alt+R, or with Alt pressed and let go and then R) and types
// E, the underlined letter of "Edit MIDI File Properties…" and the editor's key of Note Properties.
// What the letter chose ("chosen what=properties|note"); the dialog closes ("closed").
int MenuLetterScene()
{
    TProgram program;
    TMainForm& main = program.Window();
    TNoteEditor* editor = nullptr;
    auto noteProperties = std::make_shared<bool>(false);
    TSceneSteps steps;
    OpenNoteEditor(steps, main, Document(1), editor, [&editor, noteProperties] {
        GetNEWindowHooks().EditSelectedNoteAttributes = [noteProperties](TSimpleNote&, NENotePropertyFlags&) {
            *noteProperties = true;
            return false;
        };
        editor->GetActionBinder().Execute("doSelectAll");
        editor->EditPanel->setFocus(Qt::MouseFocusReason);
    });
    steps.Then(
        "the notes with the keyboard",
        [&main, &editor] {
            return HasKeyboard(&main) && editor->EditPanel->hasFocus() && editor->GetSelection().GetCount() == 1;
        },
        [&main] { Say("ready main=" + WindowId(&main)); });
    steps.Then(
        "the Operations menu",
        [] {
            const auto* menu = qobject_cast<const QMenu*>(QApplication::activePopupWidget());
            return menu && menu->title() == QStringLiteral("Ope&rations");
        },
        [] { Say("menu"); });
    steps.Then(
        "a command chosen",
        [noteProperties] {
            const auto* properties = qobject_cast<TMidiPropertyForm*>(QApplication::activeModalWidget());
            return *noteProperties || (properties && IsOnScreen(properties));
        },
        [noteProperties] {
            Say(std::string("chosen what=") + (*noteProperties ? "note" : "properties"));
            if (QWidget* dialog = QApplication::activeModalWidget())
                dialog->close();
        });
    steps.Then(
        "the dialog closed", [] { return !QApplication::activeModalWidget() && !QApplication::activePopupWidget(); },
        [] { Say("closed"); });
    return steps.Run();
}

const TSceneRegistration MenuLetterAltR("keys/menu-letter/alt-r", [] { return MenuLetterScene(); });
const TSceneRegistration MenuLetterAltLetGo("keys/menu-letter/alt-let-go", [] { return MenuLetterScene(); });

// ---- the tests ---------------------------------------------------------------------------------

class KeyboardPlaces : public TDesktopSuite {
protected:
    static void Finish(TChildProcess& scene)
    {
        const std::optional<int> status = scene.Finish(milliseconds(60000));
        ASSERT_TRUE(status) << "the scene did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the scene ended with status " << *status;
    }
};

// With the keyboard in the spin, a digit typed before its value and Alt+Backspace leave
// the spin's value as it was and the piece as it was (the deleted note stays deleted).
TEST_F(KeyboardPlaces, AltBackspaceInThePlaybackSpinUndoesTheSpinNotThePiece)
{
    ASSERT_EQ(Desktop->Failure(), "");
    const char* const scenes[] = {"keys/spin-undo-docked", "keys/spin-undo-floating"};
    for (std::size_t i = 0; i < std::size(scenes); ++i) {
        if (!CaseOfThisPart(i, scenes[i]))
            continue;
        SCOPED_TRACE(scenes[i]);
        std::unique_ptr<TChildProcess> scene = Desktop->StartScene(scenes[i]);
        ASSERT_TRUE(Expect(*scene, "ready", milliseconds(120000))) << "the scene did not start";
        ASSERT_TRUE(Expect(*scene, "focused", milliseconds(15000))) << "the spin did not get the keyboard";
        ASSERT_TRUE(Desktop->Key("Home"));
        ASSERT_TRUE(Desktop->Type("2"));
        ASSERT_TRUE(Desktop->Key("alt+BackSpace"));
        const std::optional<std::string> result = Expect(*scene, "result", milliseconds(15000));
        ASSERT_TRUE(result);
        EXPECT_EQ(Word(*result, "notes"), "2") << "the piece changed";
        EXPECT_EQ(Word(*result, "spin"), "10") << "the spin's typing was not undone";
        Finish(*scene);
    }
}

// Ctrl+O in the floating bar of one document opens another, which has the keyboard as soon as it is
// there: the main window is active, and Ctrl+A and Del delete the new document's notes, not the
// first document's.
TEST_F(KeyboardPlaces, ADocumentOpenedFromAFloatingBarTakesTheKeys)
{
    ASSERT_EQ(Desktop->Failure(), "");
    const char* const scene = "keys/open-from-floating-bar";
    if (!CaseOfThisPart(0, scene))
        return;
    std::unique_ptr<TChildProcess> process = Desktop->StartScene(scene);
    const std::optional<std::string> ready = Expect(*process, "ready", milliseconds(120000));
    ASSERT_TRUE(ready) << "the scene did not start";
    const unsigned long main = Id(Word(*ready, "main"));
    // The rest of the line (a path with spaces).
    const std::size_t at = ready->find("path=");
    ASSERT_NE(at, std::string::npos);
    const std::string path = ready->substr(at + 5);
    ASSERT_TRUE(Desktop->Key("ctrl+o"));
    const unsigned long dialog = Id(Expect(*process, "dialog", milliseconds(30000)).value_or(""));
    ASSERT_NE(dialog, 0UL) << "Ctrl+O in the floating bar opened no dialog";
    ASSERT_TRUE(WaitUntil([dialog] { return Desktop->ActiveWindow() == dialog; }, milliseconds(10000)))
        << "the file dialog does not have the keyboard";
    ASSERT_TRUE(Desktop->Type(path));
    ASSERT_TRUE(Desktop->Key("Return"));
    ASSERT_TRUE(Expect(*process, "opened", milliseconds(30000))) << "the second document did not open";
    EXPECT_TRUE(WaitUntil([main] { return Desktop->ActiveWindow() == main; }, milliseconds(10000)))
        << "the main window with the new document does not have the keyboard";
    ASSERT_TRUE(Desktop->Key("ctrl+a"));
    ASSERT_TRUE(Desktop->Key("Delete"));
    const std::optional<std::string> result = Expect(*process, "result", milliseconds(30000));
    ASSERT_TRUE(result) << "Ctrl+A and Del reached neither document";
    EXPECT_EQ(Word(*result, "second"), "0") << "Ctrl+A and Del did not reach the new document";
    EXPECT_EQ(Word(*result, "first"), "1");
    Finish(*process);
}

// A floating bar or panel shown again by its command, with the keyboard in the main window, comes
// back with the keyboard.
TEST_F(KeyboardPlaces, AFloatingPartShownAgainFromItsMenuHasTheKeyboard)
{
    ASSERT_EQ(Desktop->Failure(), "");
    const char* const scenes[] = {"keys/again/tips", "keys/again/track-editor", "keys/again/note-map",
                                  "keys/again/tools"};
    for (std::size_t i = 0; i < std::size(scenes); ++i) {
        if (!CaseOfThisPart(i, scenes[i]))
            continue;
        SCOPED_TRACE(scenes[i]);
        std::unique_ptr<TChildProcess> scene = Desktop->StartScene(scenes[i]);
        const std::optional<std::string> ready = Expect(*scene, "ready", milliseconds(120000));
        ASSERT_TRUE(ready) << "the scene did not start";
        const unsigned long part = Id(Expect(*scene, "shown", milliseconds(30000)).value_or(""));
        ASSERT_NE(part, 0UL) << "the part did not come back";
        EXPECT_TRUE(WaitUntil([part] { return Desktop->ActiveWindow() == part; }, milliseconds(10000)))
            << "the part shown again does not have the keyboard";
        Finish(*scene);
    }
}

// With the Edit menu left open (Alt+E, then a letter that is no item), F5 closes the menu and opens
// the Tapping Tool, which has the keyboard: F1 there shows the tool's own topic.
TEST_F(KeyboardPlaces, AKeyOverAMenuLeftOpenClosesTheMenuBeforeItsCommandRuns)
{
    ASSERT_EQ(Desktop->Failure(), "");
    const char* const scene = "keys/menu-left-open";
    if (!CaseOfThisPart(0, scene))
        return;
    std::unique_ptr<TChildProcess> process = Desktop->StartScene(scene);
    ASSERT_TRUE(Expect(*process, "ready", milliseconds(120000))) << "the scene did not start";
    ASSERT_TRUE(Desktop->Key("alt+e"));
    ASSERT_TRUE(Expect(*process, "menu", milliseconds(15000))) << "Alt+E opened no menu";
    ASSERT_TRUE(Desktop->Key("j"));
    ASSERT_TRUE(Desktop->Key("F5"));
    const std::optional<std::string> tool = Expect(*process, "tool", milliseconds(30000));
    ASSERT_TRUE(tool) << "F5 opened no Tapping Tool";
    EXPECT_EQ(Word(*tool, "menu"), "closed");
    const unsigned long id = Id(Word(*tool, "id"));
    EXPECT_TRUE(WaitUntil([id] { return Desktop->ActiveWindow() == id; }, milliseconds(10000)))
        << "the Tapping Tool does not have the keyboard";
    ASSERT_TRUE(Desktop->Key("F1"));
    const std::optional<std::string> help = Expect(*process, "help", milliseconds(15000));
    ASSERT_TRUE(help) << "F1 asked for no help";
    EXPECT_EQ(Word(*help, "topic"), std::to_string(TNETappingForm::HelpContext));
    ASSERT_TRUE(Expect(*process, "closed", milliseconds(15000)));
    Finish(*process);
}

// With the note editor's note selected and the keyboard in its notes, E in the Operations menu
// (opened with Alt+R, or with Alt pressed and let go and then R) chooses its underlined entry, "Edit
// MIDI File Properties…", not the editor's Note Properties, whose key E is.
TEST_F(KeyboardPlaces, AMenusLetterChoosesItsEntryNotTheEditorsSingleKey)
{
    ASSERT_EQ(Desktop->Failure(), "");
    const struct {
        const char* Scene;
        std::vector<const char*> Keys; // to the open menu
    } roads[] = {
        {"keys/menu-letter/alt-r", {"alt+r"}},
        {"keys/menu-letter/alt-let-go", {"alt", "r"}},
    };
    for (std::size_t i = 0; i < std::size(roads); ++i) {
        if (!CaseOfThisPart(i, roads[i].Scene))
            continue;
        SCOPED_TRACE(roads[i].Scene);
        std::unique_ptr<TChildProcess> process = Desktop->StartScene(roads[i].Scene);
        ASSERT_TRUE(Expect(*process, "ready", milliseconds(120000))) << "the scene did not start";
        for (const char* key : roads[i].Keys)
            ASSERT_TRUE(Desktop->Key(key));
        ASSERT_TRUE(Expect(*process, "menu", milliseconds(15000))) << "the Operations menu did not open";
        ASSERT_TRUE(Desktop->Key("e"));
        const std::optional<std::string> chosen = Expect(*process, "chosen", milliseconds(30000));
        ASSERT_TRUE(chosen) << "E chose nothing";
        EXPECT_EQ(Word(*chosen, "what"), "properties");
        ASSERT_TRUE(Expect(*process, "closed", milliseconds(15000)));
        Finish(*process);
    }
}

} // namespace
