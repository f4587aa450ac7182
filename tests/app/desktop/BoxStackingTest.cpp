// Boxes on a real desktop (an X server with a window manager, DesktopSession.h): every box, prompt,
// file dialog, help window and form that a window opens comes up above that window and above the
// windows of the program that stay on top, takes the user's typing and clicks, and leaves the window
// that asked above the main window; once it is answered, that window is in front again and has the
// keyboard. Seen as the window manager sees it (its stacking order and its active window), with real
// input, for each window that asks: the Equalizer (on top or not; opened from the main window, from
// Recognition Settings and from the Real Time window; its boxes after the input form and after file
// dialogs, its Help, its On Top), the main window beside the Equalizer (File > Open, Ctrl+Q's
// question, the toolbar's Customize dialog, also while the keyboard is still in the Equalizer, with
// a slow window manager and with one that puts it under the Equalizer after it took the keyboard,
// Batch Convert's file dialog, the MIDI window's Transpose),
// Composition Analysis, the splash screen of start-up, the note editor's Track Editor (docked and
// floating), the note editor's Tools bar floating (its help, then a question's Help), the Language
// Manager (a question's Help), the options' calibration and the transcription wizard (its boxes, and
// the audio window it opens beside it).
#include "app/DocumentOpening.h"
#include "app/ShellPlugins.h"
#include "app/Startup.h"
#include "app/ui/AboutBox.h"
#include "app/ui/BatchForm.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/MainForm.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/ProgramWiring.h"
#include "app/ui/Splash.h"
#include "app/ui/TranscriptionWizard.h"
#include "app/ui/WaveChild.h"
#include "audio/AudioFileProbe.h"
#include "editor/model/NEData.h"
#include "editor/window/ui/NETrackPanel.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/HandBack.h"
#include "foundation/ui/MessageBoxes.h"
#include "foundation/ui/PresetFrame.h"
#include "foundation/ui/XWindowStates.h"
#include "localisation/ui/LocManagerForm.h"
#include "model/GSData.h"
#include "model/MidData.h"
#include "model/Notes.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "realtime/ui/FormRealTime.h"
#include "recognition/ui/ShowFeaturesForm.h"
#include "settings/ui/EquaForm.h"
#include "settings/ui/Options.h"
#include "settings/ui/Settings.h"
#include "tests/app/desktop/DesktopProgram.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DesktopScene.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/MenuKeys.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <xcb/xcb.h>

namespace {

using namespace zarn::test;
using std::chrono::milliseconds;

// ---- the scenes: the program's windows, in a process of their own on the test's desktop -------

// A window the scene waits for, and what answers it: the button the test clicks, or none (the test
// presses the case's key: a file dialog takes the typed path with Return, the help window closes with
// Esc).
struct TShown {
    QWidget* Window = nullptr;
    QAbstractButton* Button = nullptr;
};

// The windows of a case seen so far, and the modal window open when the case began.
struct TSeen {
    QPointer<QWidget> Before;
    std::vector<QPointer<QWidget>> Windows;
    bool Has(const QWidget* window) const
    {
        return std::any_of(Windows.begin(), Windows.end(),
                           [window](const QPointer<QWidget>& seen) { return seen == window; });
    }
};
using TFind = std::function<TShown(TSeen&)>;

// The button of the box that the case presses: the first of `pressed` that the box has; the input
// form's OK; a form's Close, else its OK, else the first button of its row.
QAbstractButton* Pressed(QWidget* box, const std::vector<QMessageBox::StandardButton>& pressed)
{
    if (auto* message = qobject_cast<QMessageBox*>(box)) {
        for (QMessageBox::StandardButton standard : pressed)
            if (QAbstractButton* button = message->button(standard))
                return button;
        return nullptr;
    }
    if (auto* input = qobject_cast<TInputStringForm*>(box))
        return input->OKBtn;
    if (auto* close = box->findChild<QPushButton*>(QStringLiteral("CloseBtn")))
        return close;
    if (auto* ok = box->findChild<QPushButton*>(QStringLiteral("OKBtn")))
        return ok;
    auto* row = box->findChild<QDialogButtonBox*>();
    return row && !row->buttons().isEmpty() ? row->buttons().constFirst() : nullptr;
}

// A modal window new to the case, on the screen: a box, the input form, a file dialog, the About box
// or a form.
TFind NewBox(std::vector<QMessageBox::StandardButton> pressed = {QMessageBox::Yes, QMessageBox::Ok})
{
    return [pressed](TSeen& seen) -> TShown {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == seen.Before || seen.Has(box) || !IsOnScreen(box))
            return {};
        QAbstractButton* button = Pressed(box, pressed);
        if (!button && !qobject_cast<QFileDialog*>(box) && !qobject_cast<TAboutBox*>(box))
            return {};
        return {box, button};
    };
}

// The help window, on the screen.
TFind HelpWindow()
{
    return [](TSeen&) -> TShown {
        THelpWindow* help = GetMainForm() ? GetMainForm()->GetHelpWindow() : nullptr;
        return IsOnScreen(help) ? TShown{help, nullptr} : TShown{};
    };
}

// The first box of the case again, once the help window is closed: its Yes.
TFind FirstBoxAgain()
{
    return [](TSeen& seen) -> TShown {
        THelpWindow* help = GetMainForm() ? GetMainForm()->GetHelpWindow() : nullptr;
        auto* box = seen.Windows.empty() ? nullptr : qobject_cast<QMessageBox*>(seen.Windows.front().data());
        if (!box || (help && help->isVisible()) || !IsOnScreen(box))
            return {};
        return {box, box->button(QMessageBox::Yes)};
    };
}

// What came of a case, once the scene has it.
using TOutcome = std::function<std::optional<QString>()>;

// The steps every scene ends with. Once `ready` holds (by default: the opener has the keyboard), it
// names the main window and the opener ("ready main=… opener=…") and runs `act`, which opens the
// first window. Each window of `shown` is named once it is on the screen, with the place of the
// button to click ("box <window> <x> <y>", -1 -1 for a key). Once the outcome is there, the scene
// says it with the opener as it is then ("closed <opener> <outcome>").
void OpenBoxFrom(TSceneSteps& steps, QWidget& main, std::function<QWidget*()> opener, std::function<void()> act,
                 std::vector<TFind> shown, TOutcome outcome, std::function<bool()> ready = {})
{
    if (!ready)
        ready = [opener] { return HasKeyboard(opener()); };
    auto seen = std::make_shared<TSeen>();
    steps.Then("the window that opens the box", ready, [&main, opener, act, seen] {
        seen->Before = QApplication::activeModalWidget();
        Say("ready main=" + WindowId(&main) + " opener=" + WindowId(opener()));
        act();
    });
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const TFind find = shown[i];
        steps.Then(
            "window " + std::to_string(i + 1) + " of the case", [find, seen] { return find(*seen).Window != nullptr; },
            [find, seen] {
                const TShown window = find(*seen);
                seen->Windows.emplace_back(window.Window);
                QPoint centre(-1, -1);
                if (window.Button)
                    centre = window.Button->mapToGlobal(window.Button->rect().center());
                Say("box " + WindowId(window.Window) + " " + std::to_string(centre.x()) + " " +
                    std::to_string(centre.y()));
            });
    }
    steps.Then(
        "the outcome", [outcome] { return outcome().has_value(); },
        [opener, outcome] { Say("closed " + WindowId(opener()) + " " + outcome().value().toStdString()); });
}

// The outcome that a modal act sets once its box is answered.
using TAnswered = std::shared_ptr<std::optional<QString>>;
TOutcome Told(TAnswered answered)
{
    return [answered] { return *answered; };
}

// The outcome of help: once the help window has been shown and is closed again.
TOutcome HelpClosed()
{
    auto shown = std::make_shared<bool>(false);
    return [shown]() -> std::optional<QString> {
        THelpWindow* help = GetMainForm() ? GetMainForm()->GetHelpWindow() : nullptr;
        *shown = *shown || IsOnScreen(help);
        if (*shown && (!help || !help->isVisible()))
            return QString();
        return std::nullopt;
    };
}

QAction* MainAction(TMainForm& main, const char* name)
{
    return main.findChild<QAction*>(QString::fromLatin1(name));
}

// A file of the case in the user's folder (made anew with each scene).
std::string CaseFile(const char* name, const char* contents, std::size_t size = std::string::npos)
{
    const std::string path = GetUserDataFolder() + "/" + name;
    std::filesystem::create_directories(GetUserDataFolder());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fwrite(contents, 1, size == std::string::npos ? std::strlen(contents) : size, file);
        std::fclose(file);
    }
    return path;
}

// ---- the Equalizer: where it is opened from, and what is done in it ----------------------------

// Opens the Equalizer as the user does from `from`: the main window's Options > Adjust Equalizer
// ("menu"), Recognition Settings' Set Equalizer... ("settings"), the Real Time window's Equalizer
// ("realtime").
void OpenEqualizer(TSceneSteps& steps, TMainForm& main, const std::string& from)
{
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); },
        [&main, from] {
            if (from == "menu")
                MainAction(main, "doShowEqualizer")->trigger();
            else if (from == "settings")
                ExecuteRecognitionSettings();
            else if (from == "realtime")
                GetShellCommands().StartRealTimeRecognition();
        });
    if (from == "settings")
        steps.Then(
            "the Recognition Settings", [] { return HasKeyboard(&GetSettingsForm()); },
            [] { GetSettingsForm().findChild<QPushButton*>("BShowEqualizer")->click(); });
    if (from == "realtime")
        steps.Then(
            "the Real Time window", [] { return HasKeyboard(&RealTimeForm()); },
            [] { RealTimeForm().doEqualizer->trigger(); });
}

// In the Equalizer (On Top, as by default), opened from `from`, one of: Add with an empty name and
// then the name "a/b" ("add-error"), Add over a preset that exists ("overwrite"), Import of a damaged
// preset ("import-error"), Export over a file that exists ("export-overwrite"), Help ("help"),
// unticking and ticking On Top ("on-top").
int EqualizerScene(const std::string& from, const std::string& what, bool onTop = true)
{
    TProgram program;
    TMainForm& main = program.Window();
    TEquaForm& equalizer = GetEquaForm();
    TSceneSteps steps;
    main.show();
    OpenEqualizer(steps, main, from);
    steps.Then(
        "the Equalizer", [&equalizer] { return HasKeyboard(&equalizer); },
        [&equalizer, onTop, what] {
            if (equalizer.Ontop->isChecked() != onTop)
                equalizer.Ontop->click();
            if (what == "overwrite") {
                equalizer.Presets->SavePreset("Warm");
                equalizer.Presets->PresetsCBox->setEditText("Warm");
            }
        });
    const TAnswered answered = std::make_shared<std::optional<QString>>();
    TOutcome outcome = Told(answered);
    std::function<void()> act;
    std::vector<TFind> shown;
    TPresetFrame& presets = *equalizer.Presets;
    const auto click = [answered, &presets](QPushButton* TPresetFrame::*button) {
        return [answered, &presets, button] {
            (presets.*button)->click();
            *answered = presets.PresetsCBox->currentText();
        };
    };
    if (what == "add" || what == "overwrite") {
        act = click(&TPresetFrame::AddPresetBtn);
        shown = {NewBox()};
    } else if (what == "add-error") {
        act = click(&TPresetFrame::AddPresetBtn);
        shown = {NewBox(), NewBox()};
    } else if (what == "import-error") {
        CaseFile("damaged.zeqp", "no preset\n");
        act = click(&TPresetFrame::ImportPresetBtn);
        shown = {NewBox(), NewBox()};
    } else if (what == "export-overwrite") {
        CaseFile("older.zeqp", "older\n");
        act = [&presets, answered] {
            presets.ExportPresetBtn->click();
            std::ifstream file(GetUserDataFolder() + "/older.zeqp");
            std::string first;
            std::getline(file, first);
            *answered = first == "older" ? QStringLiteral("kept") : QStringLiteral("replaced");
        };
        shown = {NewBox(), NewBox()};
    } else if (what == "help") {
        act = [&equalizer] { equalizer.HelpBtn->click(); };
        shown = {HelpWindow()};
        outcome = HelpClosed();
    } else if (what == "on-top") {
        // The change makes the window anew: it keeps the front and the keyboard.
        act = [&equalizer] { equalizer.Ontop->click(); };
        const auto changed = [&equalizer, onTop] { return equalizer.IsOnTop() != onTop && IsOnScreen(&equalizer); };
        shown = {[changed, &equalizer](TSeen&) { return changed() ? TShown{&equalizer, nullptr} : TShown{}; }};
        outcome = [changed]() -> std::optional<QString> {
            if (changed())
                return QString();
            return std::nullopt;
        };
    }
    OpenBoxFrom(
        steps, main, [&equalizer] { return &equalizer; }, act, shown, outcome);
    return steps.Run();
}

const TSceneRegistration EqualizerAddOnTop("equalizer-add-on-top", [] { return EqualizerScene("menu", "add"); });
const TSceneRegistration EqualizerOverwriteOnTop("equalizer-overwrite-on-top",
                                                 [] { return EqualizerScene("menu", "overwrite"); });
const TSceneRegistration EqualizerAdd("equalizer-add", [] { return EqualizerScene("menu", "add", false); });
const TSceneRegistration EqualizerOverwrite("equalizer-overwrite",
                                            [] { return EqualizerScene("menu", "overwrite", false); });
const TSceneRegistration EqualizerOnTopOff("equalizer-on-top-off", [] { return EqualizerScene("menu", "on-top"); });
const TSceneRegistration EqualizerOnTopOn("equalizer-on-top-on",
                                          [] { return EqualizerScene("menu", "on-top", false); });
// Every box and Help of the Equalizer, from each place it is opened from ("equalizer/<from>/<what>").
const bool EqualizerScenes = [] {
    for (const char* from : {"menu", "settings", "realtime"})
        for (const char* what : {"add-error", "import-error", "export-overwrite", "help"})
            RegisterScene(std::string("equalizer/") + from + "/" + what,
                          [from = std::string(from), what = std::string(what)] { return EqualizerScene(from, what); });
    RegisterScene("equalizer/settings/overwrite", [] { return EqualizerScene("settings", "overwrite"); });
    return true;
}();

// The window of the program's own kind that is on the screen.
template <typename TWindow> TWindow* ShownWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<TWindow*>(window); shown && IsOnScreen(shown))
            return shown;
    return nullptr;
}

// The window manager's stacking order, bottom to top, as the program's connection reads it.
std::vector<xcb_window_t> StackingNow()
{
    std::vector<xcb_window_t> ids;
    xcb_connection_t* connection = XConnection();
    if (!connection)
        return ids;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t stacking = XAtom(connection, "_NET_CLIENT_LIST_STACKING");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, stacking, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr);
    if (reply && reply->format == 32) {
        const auto* all = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        ids.assign(all, all + xcb_get_property_value_length(reply) / sizeof(xcb_window_t));
    }
    std::free(reply);
    return ids;
}

// The one window stands above the other in the window manager's stacking order.
bool StandsAbove(const QWidget* upper, const QWidget* lower)
{
    const std::vector<xcb_window_t> stacking = StackingNow();
    const auto at = [&stacking](const QWidget* window) {
        return std::find(stacking.begin(), stacking.end(), static_cast<xcb_window_t>(window->winId()));
    };
    return at(upper) != stacking.end() && at(lower) != stacking.end() && at(lower) < at(upper);
}

// The box of the case, once it has the keyboard and stands above `other` (a window that stays on
// top): then the window manager stands `other` above it, and the program hears of that only once it
// stands there, as a busy window manager may place the box late under the window that had the
// keyboard (the scene asks it to raise `other` and waits, its loop held, until it has).
TFind PlacedUnderLate(QWidget* other)
{
    auto placed = std::make_shared<bool>(false);
    return [other, placed](TSeen& seen) -> TShown {
        const TShown box = NewBox()(seen);
        if (!box.Window || *placed)
            return box;
        if (!HasKeyboard(box.Window) || !StandsAbove(box.Window, other))
            return {};
        xcb_connection_t* connection = XConnection();
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, static_cast<xcb_window_t>(other->winId()), XCB_CONFIG_WINDOW_STACK_MODE,
                             &above);
        xcb_flush(connection);
        const auto deadline = std::chrono::steady_clock::now() + Patient(milliseconds(10000));
        while (!StandsAbove(other, box.Window) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(5));
        *placed = true;
        return box;
    };
}

// The main window while the Equalizer stays on top beside it: File > Open of a damaged file and the
// box that says so ("open"); the question of Ctrl+Q about an unsaved document, answered Cancel
// ("quit"); Batch Convert's Add and its file dialog ("batch-files"); the MIDI window's Transpose and
// its form ("midi-transpose"); the toolbar's Customize dialog ("toolbars", and the ways below).
int MainBesideEqualizerScene(const std::string& what)
{
    TProgram program;
    TMainForm& main = program.Window();
    TEquaForm& equalizer = GetEquaForm();
    TSceneSteps steps;
    main.show();
    TPtr<TNEData> document;
    if (what == "quit") {
        TPtr<TNotes> notes = TPtr<TNotes>::New();
        notes->AddNote(0, 11025, 36, -624, 0, 1, 1);
        document = CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take");
    }
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); },
        [&main, document] {
            if (document)
                ShowNoteEditorDocument(document);
            MainAction(main, "doShowEqualizer")->trigger();
        });
    // The toolbar's Customize dialog is asked for with the keyboard in the main window, as a click
    // there gives it ("toolbars"); with the keyboard still in the Equalizer, as when the main window
    // opens a box of its own accord ("toolbars-keyboard-in-equalizer"); or while the window manager
    // is slow ("toolbars-manager-late"): the scene holds it (the test names its process) from the
    // click on the main window until the dialog is asked for, so it comes to the dialog while the
    // Equalizer still has the keyboard.
    const bool keyboardInEqualizer = what == "toolbars-keyboard-in-equalizer" || what == "toolbars-manager-late";
    const char* named = std::getenv("ZARN_WINDOW_MANAGER");
    const pid_t manager = static_cast<pid_t>(named ? std::atol(named) : 0);
    if (what == "toolbars-manager-late" && manager <= 0)
        return 2;
    steps.Then(
        "the Equalizer", [&equalizer] { return HasKeyboard(&equalizer) && equalizer.IsOnTop(); },
        [&main, keyboardInEqualizer] {
            if (!keyboardInEqualizer)
                main.activateWindow(); // as a click on the main window does
        });
    const TAnswered answered = std::make_shared<std::optional<QString>>();
    if (what == "batch-files") {
        CaseFile("take.wav", "no sound\n");
        steps.Then(
            "the main window again", [&main] { return HasKeyboard(&main); },
            [&main] { MainAction(main, "doBatchConvert")->trigger(); });
        OpenBoxFrom(
            steps, main, [] { return ShownWindow<TBatchConvertForm>(); },
            [answered] {
                TBatchConvertForm* form = ShownWindow<TBatchConvertForm>();
                form->AddBtn->click();
                *answered = QString::number(form->FilesLBox->count());
            },
            {NewBox()}, Told(answered));
        return steps.Run();
    }
    if (what == "midi-transpose") {
        auto midi = TPtr<TMidData>::New();
        midi->Name = "Song";
        midi->Notes->AddNote(0, 11025, 40, 0, 3, 1, 1);
        midi->Notes->AddNote(11025, 22050, 45, 0, 3, 1, 1);
        midi->Saved = true;
        steps.Then(
            "the main window again", [&main] { return HasKeyboard(&main); }, [midi] { OpenMidiDocument(midi); });
        steps.Then(
            "the MIDI window", [&main] { return qobject_cast<TMIDIChild*>(main.GetActiveDocumentWindow()) != nullptr; },
            [] {});
        OpenBoxFrom(
            steps, main, [&main] { return &main; },
            [&main, midi, answered] {
                qobject_cast<TMIDIChild*>(main.GetActiveDocumentWindow())->doTranspose->trigger();
                *answered = midi->Saved ? QStringLiteral("unchanged") : QStringLiteral("transposed");
                midi->Saved = true; // the scene ends without the question to save it
            },
            {NewBox()}, Told(answered));
        return steps.Run();
    }
    std::function<void()> act;
    std::vector<TFind> shown = {NewBox()};
    if (what == "toolbars-manager-late") {
        act = [&main, answered, manager] {
            kill(manager, SIGSTOP);
            main.activateWindow();
            // Once the dialog is shown (its loop runs) and the X server has it, the window manager
            // goes on: it gives the keyboard to the main window, and comes to the dialog before it
            // hears that the keyboard left the Equalizer.
            QTimer::singleShot(0, [manager] {
                if (xcb_connection_t* connection = XConnection())
                    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
                kill(manager, SIGCONT);
            });
            MainAction(main, "doCustomizeMainMenuToolbars")->trigger();
            *answered = QString();
        };
    } else if (what == "toolbars-placed-under-late") {
        act = [&main, answered] {
            MainAction(main, "doCustomizeMainMenuToolbars")->trigger();
            *answered = QString();
        };
        shown = {PlacedUnderLate(&equalizer)};
    } else if (what.starts_with("toolbars") || what == "about") {
        act = [&main, answered, what] {
            MainAction(main, what == "about" ? "HelpAboutItem" : "doCustomizeMainMenuToolbars")->trigger();
            *answered = QString();
        };
    } else if (what == "open") {
        CaseFile("damaged.wav", "no sound\n");
        act = [&main, answered] {
            MainAction(main, "doOpenFile")->trigger();
            *answered = QString::number(main.GetMdiArea()->subWindowList().size());
        };
        shown = {NewBox(), NewBox()};
    } else {
        act = [&main, answered, document] {
            main.close();
            *answered = main.isVisible() ? QStringLiteral("open") : QStringLiteral("gone");
            document->Saved = true; // the scene ends without the question
        };
        shown = {NewBox({QMessageBox::Cancel})};
    }
    std::function<bool()> ready;
    if (keyboardInEqualizer)
        ready = [&equalizer] { return HasKeyboard(&equalizer); };
    OpenBoxFrom(
        steps, main, [&main] { return &main; }, act, shown, Told(answered), ready);
    return steps.Run();
}

const TSceneRegistration MainOpenBesideEqualizer("main-open-beside-equalizer",
                                                 [] { return MainBesideEqualizerScene("open"); });
const TSceneRegistration MainQuitBesideEqualizer("main-quit-beside-equalizer",
                                                 [] { return MainBesideEqualizerScene("quit"); });
const TSceneRegistration MainToolbarsBesideEqualizer("main-toolbars-beside-equalizer",
                                                     [] { return MainBesideEqualizerScene("toolbars"); });
const TSceneRegistration MainToolbarsKeyboardInEqualizer("main-toolbars-keyboard-in-equalizer", [] {
    return MainBesideEqualizerScene("toolbars-keyboard-in-equalizer");
});
const TSceneRegistration MainToolbarsManagerLate("main-toolbars-manager-late",
                                                 [] { return MainBesideEqualizerScene("toolbars-manager-late"); });
const TSceneRegistration MainToolbarsPlacedUnderLate("main-toolbars-placed-under-late", [] {
    return MainBesideEqualizerScene("toolbars-placed-under-late");
});
const TSceneRegistration AboutBesideEqualizer("about-beside-equalizer",
                                              [] { return MainBesideEqualizerScene("about"); });
const TSceneRegistration BatchFilesBesideEqualizer("batch-files-beside-equalizer",
                                                   [] { return MainBesideEqualizerScene("batch-files"); });
const TSceneRegistration MidiTransposeBesideEqualizer("midi-transpose-beside-equalizer",
                                                      [] { return MainBesideEqualizerScene("midi-transpose"); });

// Composition Analysis (on top) without notes: Analyse says that notes are needed ("features"), or
// its Help ("features-help").
int FeaturesScene(bool help)
{
    TProgram program;
    TMainForm& main = program.Window();
    TShowFeaturesForm& form = GetShowFeaturesForm();
    TFeatures features;
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); },
        [&form, &features] {
            bool changed = false;
            form.Execute(&features, nullptr, changed);
        });
    const TAnswered answered = std::make_shared<std::optional<QString>>();
    if (help)
        OpenBoxFrom(
            steps, main, [&form] { return &form; }, [&form] { form.HelpBtn->click(); }, {HelpWindow()}, HelpClosed());
    else
        OpenBoxFrom(
            steps, main, [&form] { return &form; },
            [&form, answered] {
                form.RedeterminateBtn->click();
                *answered = form.isVisible() ? "open" : "gone";
            },
            {NewBox()}, Told(answered));
    return steps.Run();
}

const TSceneRegistration Features("features", [] { return FeaturesScene(false); });
const TSceneRegistration FeaturesHelp("features-help", [] { return FeaturesScene(true); });

// A box of start-up while the splash screen (on top) shows over the main window; the splash stays
// until the box comes (its own time runs out only after the test).
const TSceneRegistration Splash("splash", [] {
    TProgram program;
    TMainForm& main = program.Window();
    ShowMainWindowWithSplash(&main);
    QPointer<TLogoForm> splash;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* logo = qobject_cast<TLogoForm*>(window))
            splash = logo;
    if (!splash)
        return 4;
    splash->Timer1->stop();
    TSceneSteps steps;
    const TAnswered answered = std::make_shared<std::optional<QString>>();
    OpenBoxFrom(
        steps, main, [&main] { return &main; },
        [answered] {
            ShowErrorBox("Zarn", "The settings could not be read.");
            *answered = QString();
        },
        {NewBox()}, Told(answered), [&main, &splash] { return HasKeyboard(&main) && IsOnScreen(splash); });
    return steps.Run();
});

// The opening of the scenes on the note editor: the main window ("the main window"), then a document
// "Take" of the notes given (of track 1) in the note editor ("the note editor"), which sets `editor`
// once the editor is on the screen and the main window has the keyboard; `then` runs there. The
// document counts as saved, so that no scene ends on the question to save it.
struct TNoteKey {
    int Begin, End, Pitch;
};

TPtr<TNEData> OpenNoteEditor(TSceneSteps& steps, TMainForm& main, std::initializer_list<TNoteKey> keys,
                             TNoteEditor*& editor, std::function<void()> then)
{
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    for (const TNoteKey& key : keys)
        notes->AddNote(key.Begin, key.End, key.Pitch, -624, 0, 1, 1);
    TPtr<TNEData> document = CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take");
    document->Saved = true;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); }, [document] { ShowNoteEditorDocument(document); });
    steps.Then(
        "the note editor",
        [&main, &editor] {
            auto* child = qobject_cast<TNoteEditorChild*>(main.GetActiveDocumentWindow());
            editor = child ? child->GetEditor() : nullptr;
            return editor && IsOnScreen(editor) && main.isActiveWindow();
        },
        std::move(then));
    return document;
}

// The note editor on a document with a row for track 1 in its Track Editor, docked or floating:
// the track's name button asks for the name; its colour button opens the colour dialog ("color").
int TrackNameScene(bool floating, bool color = false)
{
    TProgram program;
    TMainForm& main = program.Window();
    TNoteEditor* editor = nullptr;
    QPointer<QDockWidget> trackEditor;
    TSceneSteps steps;
    const TPtr<TNEData> document =
        OpenNoteEditor(steps, main, {{0, 11025, 36}, {11025, 22050, 40}}, editor, [&editor, &trackEditor, floating] {
            trackEditor = editor->dxTrackEditorDockPanel;
            if (!floating)
                return;
            trackEditor->setFloating(true); // as a drag out of the editor does
            trackEditor->show();
        });
    const auto opener = [&main, &trackEditor]() -> QWidget* {
        return trackEditor->isFloating() ? static_cast<QWidget*>(trackEditor.data()) : &main;
    };
    // The floating editor is on the screen, and has the keyboard as the click on the name button gives it.
    steps.Then(
        "the floating Track Editor", [opener] { return IsOnScreen(opener()); },
        [opener] { opener()->activateWindow(); });
    const TAnswered answered = std::make_shared<std::optional<QString>>();
    OpenBoxFrom(
        steps, main, opener,
        [&editor, document, answered, color] {
            auto* row = editor->findChild<TTrackPropertyFrame*>("TrackPropertyFrame1");
            if (color) {
                const uint32_t before = document->Properties->GetTrackColor(1);
                row->PanelColor->click();
                *answered = document->Properties->GetTrackColor(1) == before ? "kept" : "changed";
                document->Saved = true;
                return;
            }
            row->TrackNameButton->click();
            *answered = QString::fromStdString(document->Notes->Tracks[1].Name);
            document->Saved = true; // the scene ends without the question to save it
        },
        {NewBox()}, Told(answered));
    return steps.Run();
}

const TSceneRegistration TrackName("track-name", [] { return TrackNameScene(false); });
const TSceneRegistration TrackNameFloating("track-name-floating", [] { return TrackNameScene(true); });
const TSceneRegistration TrackColorFloating("track-color-floating", [] { return TrackNameScene(true, true); });

// The note editor's Tools bar dragged loose and given the keyboard, as a click on its grip gives it:
// F1 there shows the help, which Esc closes; then a question with Help: its Help shows the help above
// it, which Esc closes as well, and the question takes Yes ("help-floating-bar").
int HelpFromFloatingBarScene()
{
    TProgram program;
    TMainForm& main = program.Window();
    TNoteEditor* editor = nullptr;
    QPointer<QToolBar> tools;
    TSceneSteps steps;
    OpenNoteEditor(steps, main, {{0, 11025, 36}}, editor, [&main, &editor, &tools] {
        tools = editor->ToolsBar;
        FloatToolBar(tools, main.mapToGlobal(QPoint(80, main.height() / 2)));
    });
    const auto opener = [&tools]() -> QWidget* { return tools; };
    steps.Then(
        "the floating Tools bar", [&tools] { return tools && tools->isFloating() && IsOnScreen(tools); },
        [&tools] { tools->activateWindow(); });
    const TAnswered answered = std::make_shared<std::optional<QString>>();
    // Once the first help is closed, the question comes (from the keyboard's place, the bar).
    auto asked = std::make_shared<bool>(false);
    const TFind question = [&main, asked, answered](TSeen& seen) -> TShown {
        if (THelpWindow* help = main.GetHelpWindow(); help && help->isVisible())
            return {};
        if (!*asked) {
            *asked = true;
            QTimer::singleShot(0, &main, [answered] {
                const int answer = ShowMessageDialog("Go on?", 1, false, "", "", 10630);
                *answered = answer == mrYes ? QStringLiteral("yes") : QStringLiteral("no");
            });
            return {};
        }
        TShown shown = NewBox()(seen);
        auto* box = qobject_cast<QMessageBox*>(shown.Window);
        if (!box || !box->button(QMessageBox::Help))
            return {};
        return {box, box->button(QMessageBox::Help)};
    };
    const TFind questionAgain = [&main](TSeen& seen) -> TShown {
        THelpWindow* help = main.GetHelpWindow();
        auto* box = seen.Windows.size() > 1 ? qobject_cast<QMessageBox*>(seen.Windows[1].data()) : nullptr;
        if (!box || (help && help->isVisible()) || !IsOnScreen(box))
            return {};
        return {box, box->button(QMessageBox::Yes)};
    };
    OpenBoxFrom(
        steps, main, opener, [&main] { MainAction(main, "doHelpShow")->trigger(); },
        {HelpWindow(), question, HelpWindow(), questionAgain}, Told(answered));
    return steps.Run();
}

const TSceneRegistration HelpFloatingBar("help-floating-bar", [] { return HelpFromFloatingBarScene(); });

// The Language Manager. Its Add: a file is picked (the file dialog is not the point here), then the
// name of the language is asked; the scene says the name and goes no further ("language-name"). Its
// Delete of Deutsch asks whether to remove the file; the question's Help shows its topic above it,
// and once that is closed the question stands where it stood and takes Yes ("language-delete-help").
class TNamingLanguageManager : public TLocManagerForm {
public:
    using TLocManagerForm::TLocManagerForm;
    bool AskOnly = true;
    std::optional<QString> Named;

protected:
    bool RunOpenDialog(const QString&, QString& path) override
    {
        path = QString::fromStdString(GetUserDataFolder() + "/Runa.txt");
        return true;
    }
    bool AskLanguageName(QString& name) override
    {
        if (!AskOnly) {
            name = QStringLiteral("Deutsch");
            return true;
        }
        const bool confirmed = TLocManagerForm::AskLanguageName(name);
        Named = confirmed ? name : QString();
        return false;
    }
};

int LanguageScene(const std::string& what)
{
    TProgram program;
    TMainForm& main = program.Window();
    TNamingLanguageManager form(&main);
    form.AskOnly = what == "name";
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); }, [&form] { form.exec(); });
    if (what == "name") {
        OpenBoxFrom(
            steps, main, [&form] { return &form; }, [&form] { form.AddButton->click(); }, {NewBox()},
            [&form] { return form.Named; });
        return steps.Run();
    }
    // The question stands where it stood when Help was pressed.
    auto place = std::make_shared<QPoint>();
    auto moved = std::make_shared<bool>(false);
    const TFind question = [place](TSeen& seen) -> TShown {
        TShown shown = NewBox()(seen);
        auto* box = qobject_cast<QMessageBox*>(shown.Window);
        if (!box || !box->button(QMessageBox::Help))
            return {};
        *place = box->pos();
        return {box, box->button(QMessageBox::Help)};
    };
    const TFind again = [place, moved](TSeen& seen) -> TShown {
        TShown shown = FirstBoxAgain()(seen);
        if (shown.Window)
            *moved = shown.Window->pos() != *place;
        return shown;
    };
    const TAnswered answered = std::make_shared<std::optional<QString>>();
    OpenBoxFrom(
        steps, main, [&form] { return &form; },
        [&form, answered, moved] {
            form.SelectLangCBox->setCurrentText(QStringLiteral("Deutsch"));
            form.DeleteLanguageBtn->click();
            *answered = *moved ? QStringLiteral("moved") : QStringLiteral("in place");
        },
        {question, HelpWindow(), again}, Told(answered));
    return steps.Run();
}

const TSceneRegistration LanguageName("language-name", [] { return LanguageScene("name"); });
const TSceneRegistration LanguageDeleteHelp("language-delete-help", [] { return LanguageScene("delete-help"); });

// General Options > Misc > Calibrate...: the calibration form above the options dialog, which is in
// front again once the form is closed.
const TSceneRegistration Calibration("calibration", [] {
    TProgram program;
    TMainForm& main = program.Window();
    TOptions& options = GetOptionsForm();
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); }, [] { ShowOptionsDialog(3); });
    const TAnswered answered = std::make_shared<std::optional<QString>>();
    OpenBoxFrom(
        steps, main, [&options] { return &options; },
        [&options, answered] {
            options.CalibrateWaveBtn->click();
            *answered = options.isVisible() ? "open" : "gone";
        },
        {NewBox()}, Told(answered));
    return steps.Run();
});

// ---- the keyboard handed back after a box never undoes the user's click -----------------------

// Recognition Settings > Set Equalizer..., the Equalizer moved aside, its Help, then Esc: the
// keyboard is back in the Equalizer. Then the user clicks in Recognition Settings' preset name field
// ("handback/field") or on its title bar ("handback/title-bar"), once the correction of the window
// manager's move has ended by itself; or, while the correction still holds (its clock stands still
// from the moment the help window is on the screen, so that the correction made as it closes never
// ends by itself, and none before it is held on), holds a button down on that title bar ("handback/title-bar-held") or
// taps it, the button let go at once ("handback/title-bar-tap-…", 0, 50 or 200 ms after the
// keyboard came back). The text typed then goes into that field. The scene says the help window
// ("help <window>"), where to click once the keyboard is back in the Equalizer ("click <settings>
// <equalizer> <x> <y>"), and when the field has the text. Every place is taken from the frames as
// the window system has them now.
int HandBackScene(const std::string& where, bool holds)
{
    TProgram program;
    TMainForm& main = program.Window();
    TEquaForm& equalizer = GetEquaForm();
    TSettings& settings = GetSettingsForm();
    QComboBox* field = settings.Presets->PresetsCBox;
    using Clock = THandBackRule::Clock;
    const auto stoodStill = std::make_shared<std::optional<Clock::time_point>>();
    if (holds)
        SetHandBackSenses({[stoodStill] { return stoodStill->value_or(Clock::now()); }, {}});
    // Where the user clicks: the middle of the field, or of the title bar.
    const auto target = [&settings, field, where] {
        if (where == "field")
            return field->mapToGlobal(field->rect().center());
        const QRect frame = FrameOnScreen(&settings), inner = settings.geometry();
        return QPoint(inner.center().x(), (frame.top() + inner.top()) / 2);
    };
    const auto titleBarKnown = [&settings] { return settings.geometry().top() - FrameOnScreen(&settings).top() > 8; };
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); }, [] { ExecuteRecognitionSettings(0); });
    steps.Then(
        "the Recognition Settings", [&settings, titleBarKnown] { return HasKeyboard(&settings) && titleBarKnown(); },
        [&settings, field] {
            field->setEditText(QString());
            field->setFocus();
            settings.BShowEqualizer->click();
        });
    // The Equalizer is moved where it covers neither the field nor the title bar.
    steps.Then(
        "the Equalizer", [&equalizer] { return HasKeyboard(&equalizer); },
        [&equalizer, target] {
            const QRect screen = equalizer.screen()->availableGeometry();
            const QSize size = FrameOnScreen(&equalizer).size();
            for (const QPoint corner :
                 {screen.topRight() - QPoint(size.width() - 1, 0), screen.bottomLeft() - QPoint(0, size.height() - 1),
                  screen.bottomRight() - QPoint(size.width() - 1, size.height() - 1), screen.topLeft()})
                if (!QRect(corner, size).contains(target())) {
                    equalizer.move(corner);
                    return;
                }
        });
    steps.Then(
        "the Equalizer moved aside",
        [&equalizer, target] { return HasKeyboard(&equalizer) && !FrameOnScreen(&equalizer).contains(target()); },
        [&equalizer] { equalizer.HelpBtn->click(); });
    steps.Then(
        "the help window",
        [] {
            THelpWindow* help = GetMainForm() ? GetMainForm()->GetHelpWindow() : nullptr;
            return HasKeyboard(help);
        },
        [stoodStill] {
            *stoodStill = Clock::now();
            Say("help " + WindowId(GetMainForm()->GetHelpWindow()));
        });
    steps.Then(
        "the keyboard back in the Equalizer",
        [&equalizer, holds] {
            THelpWindow* help = GetMainForm()->GetHelpWindow();
            return (!help || !help->isVisible()) && HasKeyboard(&equalizer) && (holds || !HandBackHeld());
        },
        [&settings, &equalizer, target] {
            const QPoint at = target();
            Say("click " + WindowId(&settings) + " " + WindowId(&equalizer) + " " + std::to_string(at.x()) + " " +
                std::to_string(at.y()));
        });
    steps.Then(
        "the text typed in the field", [field] { return field->currentText() == QStringLiteral("Mine"); },
        [] { Say("typed"); });
    return steps.Run();
}

const TSceneRegistration HandBackField("handback/field", [] { return HandBackScene("field", false); });
const TSceneRegistration HandBackTitleBar("handback/title-bar", [] { return HandBackScene("title-bar", false); });
const TSceneRegistration HandBackTitleBarHeld("handback/title-bar-held",
                                              [] { return HandBackScene("title-bar", true); });
// The same scene for each time the test waits before the tap.
const TSceneRegistration HandBackTitleBarTap0("handback/title-bar-tap-0",
                                              [] { return HandBackScene("title-bar", true); });
const TSceneRegistration HandBackTitleBarTap50("handback/title-bar-tap-50",
                                               [] { return HandBackScene("title-bar", true); });
const TSceneRegistration HandBackTitleBarTap200("handback/title-bar-tap-200",
                                                [] { return HandBackScene("title-bar", true); });

// An audio file of the case (a second of a tone).
std::string AudioCaseFile(const char* name)
{
    const std::vector<unsigned char> bytes = PcmWav(22050, 1, 16, Pcm16Bytes(SineSamples(22050, 1, 22050, 440)));
    return CaseFile(name, std::string(bytes.begin(), bytes.end()).c_str(), bytes.size());
}

// Once `ready` holds in the main window: the Equalizer (on top) shown from it, the main window
// active again, and the Transcription wizard opened from it.
void OpenWizardBesideEqualizer(TSceneSteps& steps, TMainForm& main, TEquaForm& equalizer, const char* ready,
                               std::function<bool()> holds)
{
    steps.Then(ready, std::move(holds), [&main] { MainAction(main, "doShowEqualizer")->trigger(); });
    steps.Then(
        "the Equalizer", [&equalizer] { return HasKeyboard(&equalizer) && equalizer.IsOnTop(); },
        [&main] { main.activateWindow(); });
    steps.Then(
        "the main window again", [&main] { return HasKeyboard(&main); },
        [] { RunTranscribeWizard(nullptr, nullptr, false); });
}

// The Transcription wizard beside the Equalizer (on top), with an audio window open: a damaged file
// and Next ("Error opening file", OK), then another audio file and Next: the question whether to
// close the open audio window, Yes. The new audio window opens behind the wizard, which stays above
// every window with the keyboard.
const TSceneRegistration WizardOnlyOneAudio("wizard-only-one-audio", [] {
    TProgram program;
    TMainForm& main = program.Window();
    TEquaForm& equalizer = GetEquaForm();
    InstallAudioFileProbe();
    const std::string first = AudioCaseFile("first.wav"), second = AudioCaseFile("second.wav");
    const std::string damaged = CaseFile("damaged.wav", "no sound\n");
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); }, [first] { OpenDocumentFile(first); });
    OpenWizardBesideEqualizer(steps, main, equalizer, "the audio window",
                              [&main] { return GetWaveWindow() != nullptr && HasKeyboard(&main); });
    auto clicked = std::make_shared<bool>(false);
    OpenBoxFrom(
        steps, main, [] { return &TranscribeWizard(); },
        [damaged, second, clicked] {
            TTranscribeWizardForm& wizard = TranscribeWizard();
            wizard.EditFileName->setText(QString::fromStdString(damaged));
            wizard.NextButton->click();
            wizard.EditFileName->setText(QString::fromStdString(second));
            wizard.NextButton->click();
            *clicked = true;
        },
        {NewBox(), NewBox()},
        [clicked, second]() -> std::optional<QString> {
            TWaveChild* window = GetWaveWindow();
            if (!*clicked || !window || window->GetWavData()->FilePath != second)
                return std::nullopt;
            return QStringLiteral("opened");
        });
    return steps.Run();
});

// ---- a window shown again at once, while the window manager is slow -------------------------

// Counts the times the program hides a window.
class THidings : public QObject {
public:
    explicit THidings(QWidget* window) : QObject(window) { window->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous())
            ++Count;
        return false;
    }
};

// The Transcription wizard beside the Equalizer (on top): Next on its first page opens the audio file
// and shows the wizard again at once, above the new audio window. The scene holds the window
// manager (the test names its process) from the click until the wizard is shown again, then lets it
// go on and names the wizard ("shown <id>"): the window manager comes to the hiding only after the
// wizard asked to be shown, as a busy one may.
const TSceneRegistration WizardShownAgain("shown-again/wizard", [] {
    const char* named = std::getenv("ZARN_WINDOW_MANAGER");
    const pid_t manager = static_cast<pid_t>(named ? std::atol(named) : 0);
    if (manager <= 0)
        return 2;
    TProgram program;
    TMainForm& main = program.Window();
    TEquaForm& equalizer = GetEquaForm();
    InstallAudioFileProbe();
    const std::string audio = AudioCaseFile("audio.wav");
    TSceneSteps steps;
    main.show();
    OpenWizardBesideEqualizer(steps, main, equalizer, "the main window", [&main] { return HasKeyboard(&main); });
    TTranscribeWizardForm& wizard = TranscribeWizard();
    auto* hidings = new THidings(&wizard);
    steps.Then(
        "the wizard", [&wizard] { return HasKeyboard(&wizard); },
        [&wizard, audio, manager] {
            wizard.EditFileName->setText(QString::fromStdString(audio));
            kill(manager, SIGSTOP);
            wizard.NextButton->click();
        });
    steps.Then(
        "the wizard shown again", [&wizard, hidings] { return hidings->Count > 0 && wizard.isVisible(); },
        [&wizard, manager] {
            kill(manager, SIGCONT);
            Say("shown " + WindowId(&wizard));
        });
    return steps.Run();
});

// ---- the test: the desktop, the window manager's view and the user's input --------------------

// How the test answers a window of a case: it types the text (a path from "@/" in the user's folder),
// then presses the key, or else clicks the button the scene named (if it named one).
struct TAnswer {
    const char* Typed = nullptr;
    const char* Key = nullptr;
};

struct TCase {
    std::string Scene;
    std::vector<TAnswer> Answers; // one for each window of the case, in order
    std::string Closed;           // what the scene says came of the answers
    bool OpenerAboveAll = false;  // at the end the opener stands above the windows that stay on top too
};

const TAnswer Click{}, Escape{nullptr, "Escape"};
TAnswer Path(const char* path)
{
    return {path, "Return"};
}

std::vector<TCase> Cases()
{
    std::vector<TCase> cases = {
        {"equalizer-add-on-top", {{"Warm"}}, "Warm"},
        {"equalizer-overwrite-on-top", {Click}, "Warm"},
        {"equalizer-add", {{"Warm"}}, "Warm"},
        {"equalizer-overwrite", {Click}, "Warm"},
        {"equalizer-on-top-off", {Click}, ""},
        {"equalizer-on-top-on", {Click}, ""},
        {"equalizer/settings/overwrite", {Click}, "Warm"},
        {"main-open-beside-equalizer", {Path("@/damaged.wav"), Click}, "0"},
        {"main-quit-beside-equalizer", {Click}, "open"},
        {"main-toolbars-beside-equalizer", {Click}, ""},
        {"main-toolbars-keyboard-in-equalizer", {Click}, ""},
        {"main-toolbars-manager-late", {Click}, ""},
        {"main-toolbars-placed-under-late", {Click}, ""},
        {"about-beside-equalizer", {Escape}, ""},
        {"track-color-floating", {Escape}, "kept"},
        {"batch-files-beside-equalizer", {Path("@/take.wav")}, "1"},
        {"midi-transpose-beside-equalizer", {{"2"}}, "transposed"},
        {"features", {Click}, "open"},
        {"features-help", {Escape}, ""},
        {"splash", {Click}, ""},
        {"track-name", {{"Bass"}}, "Bass"},
        {"track-name-floating", {{"Bass"}}, "Bass"},
        {"language-name", {{"Nordic"}}, "Nordic"},
        {"language-delete-help", {Click, Escape, Click}, "in place"},
        {"help-floating-bar", {Escape, Click, Escape, Click}, "yes"},
        {"calibration", {Click}, "open"},
        {"wizard-only-one-audio", {Click, Click}, "opened", true},
    };
    for (const char* from : {"menu", "settings", "realtime"}) {
        const std::string scene = std::string("equalizer/") + from + "/";
        cases.push_back({scene + "add-error", {{"a/b"}, Click}, "a/b"});
        cases.push_back({scene + "import-error", {Path("@/damaged.zeqp"), Click}, ""});
        cases.push_back({scene + "export-overwrite", {Path("@/older.zeqp"), Click}, "replaced"});
        cases.push_back({scene + "help", {Escape}, ""});
    }
    return cases;
}

class BoxStacking : public TDesktopSuite {
protected:
    // The stacking order, bottom to top, in the case's words.
    std::string Describe(const std::vector<unsigned long>& stacking) const
    {
        std::ostringstream text;
        for (unsigned long id : stacking)
            text << (id == Box          ? "box"
                         : id == Opener ? "opener"
                         : id == Main   ? "main"
                                        : "other")
                 << (Desktop->StaysOnTop(id) ? "(on top) " : " ");
        return text.str();
    }
    // The window stands above every other.
    bool OnTop(unsigned long window) const
    {
        const std::vector<unsigned long> stacking = Desktop->Stacking();
        return !stacking.empty() && stacking.back() == window;
    }
    // The one window stands above the other.
    bool Above(unsigned long upper, unsigned long lower) const
    {
        const std::vector<unsigned long> stacking = Desktop->Stacking();
        const auto up = std::find(stacking.begin(), stacking.end(), upper);
        return up != stacking.end() && std::find(stacking.begin(), up, lower) != up;
    }
    // The window stands above every other but those that stay on top.
    bool InFront(unsigned long window) const
    {
        const std::vector<unsigned long> stacking = Desktop->Stacking();
        const auto at = std::find(stacking.begin(), stacking.end(), window);
        return at != stacking.end() &&
            std::all_of(at + 1, stacking.end(), [](unsigned long above) { return Desktop->StaysOnTop(above); });
    }

    void Run(const TCase& c)
    {
        // A scene that holds the window manager has it go on again; whatever became of the scene, it
        // goes on once the case is over.
        struct TGoesOn {
            ~TGoesOn()
            {
                if (Desktop->WindowManager() > 0)
                    kill(Desktop->WindowManager(), SIGCONT);
            }
        } goesOn;
        std::unique_ptr<TChildProcess> scene =
            Desktop->StartScene(c.Scene, {{"ZARN_WINDOW_MANAGER", std::to_string(Desktop->WindowManager())}});
        std::istringstream ready(Expect(*scene, "ready", milliseconds(120000)).value_or(""));
        std::string main, opener;
        ready >> main >> opener;
        ASSERT_TRUE(main.starts_with("main=") && opener.starts_with("opener=")) << "the scene did not start";
        Main = Id(main.substr(5));
        Opener = Id(opener.substr(7));
        for (std::size_t i = 0; i < c.Answers.size(); ++i) {
            SCOPED_TRACE("window " + std::to_string(i + 1));
            std::istringstream shown(Expect(*scene, "box", milliseconds(30000)).value_or(""));
            std::string box;
            int x = -1, y = -1;
            shown >> box >> x >> y;
            ASSERT_FALSE(box.empty()) << "no window came: " << Describe(Desktop->Stacking());
            Box = Id(box);
            EXPECT_TRUE(WaitUntil([this] { return Desktop->ActiveWindow() == Box; }, milliseconds(10000)))
                << "the window does not have the keyboard";
            EXPECT_TRUE(WaitUntil([this] { return OnTop(Box); }, milliseconds(10000)))
                << "the window stands under another window: " << Describe(Desktop->Stacking());
            // The window that asked stays where it stood: above the main window (a window made anew
            // by its own change is the window shown).
            const std::vector<unsigned long> stacking = Desktop->Stacking();
            if (Opener != Main && std::find(stacking.begin(), stacking.end(), Opener) != stacking.end()) {
                EXPECT_TRUE(Above(Opener, Main))
                    << "the window that asked fell behind the main window: " << Describe(Desktop->Stacking());
            }
            const TAnswer& answer = c.Answers[i];
            if (answer.Typed) {
                std::string typed = answer.Typed;
                if (typed.starts_with("@/"))
                    typed = GetUserDataFolder() + typed.substr(1);
                ASSERT_TRUE(Desktop->Type(typed));
            }
            if (answer.Key) {
                ASSERT_TRUE(Desktop->Key(answer.Key));
            } else if (x >= 0) {
                ASSERT_TRUE(Desktop->Click(x, y));
            }
        }
        const std::optional<std::string> closed = Expect(*scene, "closed", milliseconds(15000));
        ASSERT_TRUE(closed) << "the case did not end: " << Describe(Desktop->Stacking());
        const std::size_t space = closed->find(' ');
        Opener = Id(closed->substr(0, space)); // the opener as it is now (On Top makes the window anew)
        EXPECT_EQ(space == std::string::npos ? std::string() : closed->substr(space + 1), c.Closed);

        EXPECT_TRUE(WaitUntil(
            [this, &c] {
                return Desktop->ActiveWindow() == Opener && (c.OpenerAboveAll ? OnTop(Opener) : InFront(Opener));
            },
            milliseconds(10000)))
            << "the window that opened the box is not back in front: " << Describe(Desktop->Stacking())
            << "(the keyboard at "
            << (Desktop->ActiveWindow() == Main         ? "main"
                    : Desktop->ActiveWindow() == Opener ? "opener"
                                                        : "another window")
            << ")";
        const std::optional<int> status = scene->Finish(milliseconds(60000));
        ASSERT_TRUE(status) << "the scene did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the scene ended with status " << *status;
    }

    unsigned long Main = 0, Opener = 0, Box = 0;
};

TEST_F(BoxStacking, EveryBoxComesUpAboveItsWindowTakesInputAndGivesTheWindowBackTheFront)
{
    ASSERT_EQ(Desktop->Failure(), "");
    const std::vector<TCase> cases = Cases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        if (!CaseOfThisPart(i, c.Scene))
            continue;
        SCOPED_TRACE(c.Scene);
        Run(c);
        Main = Opener = Box = 0;
    }
}

// A modal window that stays on top and is hidden and shown again at once, while the window manager
// is slow, comes up on top, above the windows that stay on top too, with the keyboard, and modal.
TEST_F(BoxStacking, AWindowShownAgainAtOnceStaysOnTopWhenTheWindowManagerIsSlow)
{
    ASSERT_EQ(Desktop->Failure(), "");
    const char* const name = "shown-again/wizard";
    if (!CaseOfThisPart(0, name))
        return;
    std::unique_ptr<TChildProcess> scene =
        Desktop->StartScene(name, {{"ZARN_WINDOW_MANAGER", std::to_string(Desktop->WindowManager())}});
    Opener = Id(Expect(*scene, "shown", milliseconds(120000)).value_or(""));
    // Whatever became of the scene, the window manager goes on.
    kill(Desktop->WindowManager(), SIGCONT);
    ASSERT_NE(Opener, 0UL) << "the window was not shown again";
    EXPECT_TRUE(
        WaitUntil([this] { return Desktop->StaysOnTop(Opener) && OnTop(Opener) && Desktop->ActiveWindow() == Opener; },
                  milliseconds(10000)))
        << "the window is not on top with the keyboard: " << Describe(Desktop->Stacking());
    EXPECT_TRUE(Desktop->InState(Opener, "_NET_WM_STATE_MODAL")) << "the window manager does not know it is modal";
    scene->Kill();
}

// ---- the keyboard handed back after a box never undoes the user's click -----------------------

// The user's click on another window of the program after a box closed: the keyboard goes there and
// stays. A click is a press and a release at once; with `Held`, the button stays down until that
// window has the keyboard; with `Tap`, the click comes that long after the keyboard came back to
// the Equalizer, press and release at once, however short.
TEST_F(BoxStacking, AClickOnAnotherWindowAfterABoxClosedTakesTheKeyboardThere)
{
    ASSERT_EQ(Desktop->Failure(), "");
    struct TClickCase {
        const char* Scene;
        bool Held = false;
        std::optional<int> Tap = {}; // milliseconds
    };
    const std::vector<TClickCase> cases = {{"handback/field"},
                                           {"handback/title-bar"},
                                           {"handback/title-bar-held", true},
                                           {"handback/title-bar-tap-0", false, 0},
                                           {"handback/title-bar-tap-50", false, 50},
                                           {"handback/title-bar-tap-200", false, 200}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TClickCase& c = cases[i];
        if (!CaseOfThisPart(i, c.Scene))
            continue;
        SCOPED_TRACE(c.Scene);
        std::unique_ptr<TChildProcess> scene = Desktop->StartScene(c.Scene);
        const unsigned long help = Id(Expect(*scene, "help", milliseconds(120000)).value_or(""));
        ASSERT_NE(help, 0UL) << "the help window did not come";
        ASSERT_TRUE(WaitUntil([help] { return Desktop->ActiveWindow() == help; }, milliseconds(10000)))
            << "the help window does not have the keyboard";
        ASSERT_TRUE(Desktop->Key("Escape"));
        std::istringstream click(Expect(*scene, "click", milliseconds(30000)).value_or(""));
        std::string settingsId, equalizerId;
        int x = -1, y = -1;
        click >> settingsId >> equalizerId >> x >> y;
        ASSERT_GE(y, 0) << "the keyboard did not come back to the Equalizer";
        const unsigned long settings = Id(settingsId), equalizer = Id(equalizerId);
        EXPECT_TRUE(WaitUntil([equalizer] { return Desktop->ActiveWindow() == equalizer; }, milliseconds(10000)));
        const std::map<std::string, std::string> display = {{"DISPLAY", Desktop->Display()}};
        const auto pointer = [&display](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), "xdotool");
            return RunCommand(arguments, display, milliseconds(10000)).has_value();
        };
        if (c.Held) {
            ASSERT_TRUE(pointer({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}));
        } else if (c.Tap) {
            // The pointer is there first: the tap alone comes at its time, the button let go at once.
            ASSERT_TRUE(pointer({"mousemove", std::to_string(x), std::to_string(y), "sleep",
                                 std::to_string(*c.Tap / 1000.0), "mousedown", "1", "mouseup", "1"}));
        } else {
            ASSERT_TRUE(Desktop->Click(x, y));
        }
        const bool moved = WaitUntil([settings] { return Desktop->ActiveWindow() == settings; }, milliseconds(10000));
        if (c.Held) {
            ASSERT_TRUE(pointer({"mouseup", "1"}));
        }
        ASSERT_TRUE(moved) << "the click did not take the keyboard to Recognition Settings";
        ASSERT_TRUE(Desktop->Type("Mine"));
        EXPECT_TRUE(Expect(*scene, "typed", milliseconds(15000)))
            << "the text did not reach the preset name field (the keyboard is at "
            << (Desktop->ActiveWindow() == equalizer ? "the Equalizer" : "another window") << ")";
        EXPECT_EQ(Desktop->ActiveWindow(), settings) << "the keyboard left Recognition Settings";
        const std::optional<int> status = scene->Finish(milliseconds(60000));
        ASSERT_TRUE(status) << "the scene did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the scene ended with status " << *status;
    }
}

} // namespace
