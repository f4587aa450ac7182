// Boxes on a real desktop (an X server with a window manager, DesktopSession.h): every box and prompt
// comes up above the window it was opened from, whether that window stays on top or not, and takes
// the user's typing and clicks; once it is answered, that window is in front again and has the
// keyboard. Seen as the window manager sees it (its stacking order and its active window), with real
// input, for each window that opens boxes: the Equalizer (on top or not, and beside the Recognition
// Settings dialog), the Composition Analysis dialog, the splash screen of start-up, the note editor's
// Track Editor (docked and floating) and the Language Manager.
#include "app/DocumentOpening.h"
#include "app/ShellPlugins.h"
#include "app/ui/MainForm.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/ProgramWiring.h"
#include "app/ui/Splash.h"
#include "editor/model/NEData.h"
#include "editor/window/ui/NETrackPanel.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/MessageBoxes.h"
#include "foundation/ui/PresetFrame.h"
#include "localisation/ui/LocManagerForm.h"
#include "model/GSData.h"
#include "model/Notes.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "recognition/ui/ShowFeaturesForm.h"
#include "settings/ui/EquaForm.h"
#include "settings/ui/Settings.h"
#include "tests/support/DesktopScene.h"
#include "tests/support/DesktopSession.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <sys/wait.h>

namespace {

using namespace zarn::test;
using std::chrono::milliseconds;

// ---- the scenes: the program's windows, in a process of their own on the test's desktop -------

// The program as it starts, on a clean store and without the start-up wizard (a first start shows
// it), with its own boxes.
class TProgram {
public:
    TProgram()
    {
        std::error_code error;
        std::filesystem::remove_all(TRegistry::DefaultStoreFolder(), error);
        std::filesystem::remove_all(GetUserDataFolder(), error);
        SetProgramFolder(ZARN_SOURCE_DIR "/data");
        WireProgram();
        GetShellCommands().RunStartupWizard = [] {};
        Main = std::make_unique<TMainForm>(std::vector<std::string>{});
        Boxes.SetMainWindow(Main.get());
    }
    ~TProgram()
    {
        Main.reset();
        UnwireProgram();
    }
    TMainForm& Window() { return *Main; }

private:
    TQtMessageBoxes Boxes;
    std::unique_ptr<TMainForm> Main;
};

bool HasKeyboard(const QWidget* window)
{
    return IsOnScreen(window) && window->isActiveWindow();
}

// The button that answers the box as the case does: Yes, else OK.
QAbstractButton* Confirming(QWidget* box)
{
    if (auto* message = qobject_cast<QMessageBox*>(box)) {
        if (QAbstractButton* yes = message->button(QMessageBox::Yes))
            return yes;
        return message->button(QMessageBox::Ok);
    }
    if (auto* input = qobject_cast<TInputStringForm*>(box))
        return input->OKBtn;
    return nullptr;
}

// The steps every scene ends with. Once `ready` holds (by default: the opener has the keyboard), it
// names the main window and the opener ("ready main=… opener=…") and runs `act`, which opens the box
// and, once the box is answered, says "closed <what came of it>". Once the box is on the screen, it
// names it and the place of its confirming button ("box <window> <x> <y>").
void OpenBoxFrom(TSceneSteps& steps, QWidget& main, std::function<QWidget*()> opener, std::function<void()> act,
                 std::function<bool()> ready = {})
{
    if (!ready)
        ready = [opener] { return HasKeyboard(opener()); };
    auto before = std::make_shared<QPointer<QWidget>>();
    steps.Then("the window that opens the box", ready, [&main, opener, act, before] {
        *before = QApplication::activeModalWidget();
        Say("ready main=" + WindowId(&main) + " opener=" + WindowId(opener()));
        act();
    });
    steps.Then(
        "the box",
        [before] {
            QWidget* box = QApplication::activeModalWidget();
            return box && box != *before && IsOnScreen(box) && Confirming(box);
        },
        [] {
            QWidget* box = QApplication::activeModalWidget();
            QAbstractButton* button = Confirming(box);
            const QPoint centre = button->mapToGlobal(button->rect().center());
            Say("box " + WindowId(box) + " " + std::to_string(centre.x()) + " " + std::to_string(centre.y()));
        });
}

void SayClosed(const QString& what)
{
    Say("closed " + what.toStdString());
}

QAction* MainAction(TMainForm& main, const char* name)
{
    return main.findChild<QAction*>(QString::fromLatin1(name));
}

// The Equalizer's Add, and the box it opens; the preset chosen afterwards is told.
void AddEqualizerPreset(TSceneSteps& steps, TMainForm& main, TEquaForm& equalizer)
{
    OpenBoxFrom(
        steps, main, [&equalizer] { return &equalizer; },
        [&equalizer] {
            equalizer.Presets->AddPresetBtn->click();
            SayClosed(equalizer.Presets->PresetsCBox->currentText());
        });
}

// Options > Adjust Equalizer, On Top as given, then Add: with an empty name it asks for one, with the
// name of a preset that exists it asks whether to overwrite it.
int EqualizerScene(bool onTop, bool overwrite)
{
    TProgram program;
    TMainForm& main = program.Window();
    TEquaForm& equalizer = GetEquaForm();
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); },
        [&main] { MainAction(main, "doShowEqualizer")->trigger(); });
    steps.Then(
        "the Equalizer", [&equalizer] { return HasKeyboard(&equalizer); },
        [&equalizer, onTop, overwrite] {
            if (equalizer.Ontop->isChecked() != onTop)
                equalizer.Ontop->click();
            if (overwrite) {
                equalizer.Presets->SavePreset("Warm");
                equalizer.Presets->PresetsCBox->setEditText("Warm");
            }
            equalizer.activateWindow(); // as the click on Add does
        });
    AddEqualizerPreset(steps, main, equalizer);
    return steps.Run();
}

const TSceneRegistration EqualizerAddOnTop("equalizer-add-on-top", [] { return EqualizerScene(true, false); });
const TSceneRegistration EqualizerOverwriteOnTop("equalizer-overwrite-on-top",
                                                 [] { return EqualizerScene(true, true); });
const TSceneRegistration EqualizerAdd("equalizer-add", [] { return EqualizerScene(false, false); });
const TSceneRegistration EqualizerOverwrite("equalizer-overwrite", [] { return EqualizerScene(false, true); });

// The Equalizer opened from the Recognition Settings dialog ("Set Equalizer..."), which stays open
// and modal beside it: the overwrite question of its Add.
const TSceneRegistration EqualizerBesideSettings("equalizer-beside-settings", [] {
    TProgram program;
    TMainForm& main = program.Window();
    TEquaForm& equalizer = GetEquaForm();
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); }, [] { ExecuteRecognitionSettings(); });
    steps.Then(
        "the Recognition Settings", [] { return HasKeyboard(&GetSettingsForm()); },
        [] { GetSettingsForm().findChild<QPushButton*>("BShowEqualizer")->click(); });
    steps.Then(
        "the Equalizer", [&equalizer] { return HasKeyboard(&equalizer); },
        [&equalizer] {
            equalizer.Presets->SavePreset("Warm");
            equalizer.Presets->PresetsCBox->setEditText("Warm");
        });
    AddEqualizerPreset(steps, main, equalizer);
    return steps.Run();
});

// Composition Analysis (on top) without notes: Analyse says that notes are needed.
const TSceneRegistration Features("features", [] {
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
    OpenBoxFrom(
        steps, main, [&form] { return &form; },
        [&form] {
            form.RedeterminateBtn->click();
            SayClosed(form.isVisible() ? "open" : "gone");
        });
    return steps.Run();
});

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
    OpenBoxFrom(
        steps, main, [&main] { return &main; },
        [] {
            ShowErrorBox("Zarn", "The settings could not be read.");
            SayClosed("");
        },
        [&main, &splash] { return HasKeyboard(&main) && IsOnScreen(splash); });
    return steps.Run();
});

// The note editor on a document with a row for track 1 in its Track Editor, docked or floating:
// the track's name button asks for the name.
int TrackNameScene(bool floating)
{
    TProgram program;
    TMainForm& main = program.Window();
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->AddNote(0, 11025, 36, -624, 0, 1, 1);
    notes->AddNote(11025, 22050, 40, -624, 0, 1, 1);
    TPtr<TNEData> document = CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take");
    document->Saved = true;
    TNoteEditor* editor = nullptr;
    QPointer<QDockWidget> trackEditor;
    TSceneSteps steps;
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
        [&editor, &trackEditor, floating] {
            trackEditor = editor->dxTrackEditorDockPanel;
            if (!floating)
                return;
            trackEditor->setFloating(true); // as a drag out of the editor does
            trackEditor->show();
            trackEditor->activateWindow(); // as the click on the name button does
        });
    OpenBoxFrom(
        steps, main,
        [&main, &trackEditor]() -> QWidget* {
            return trackEditor->isFloating() ? static_cast<QWidget*>(trackEditor.data()) : &main;
        },
        [&editor, document] {
            editor->findChild<TTrackPropertyFrame*>("TrackPropertyFrame1")->TrackNameButton->click();
            SayClosed(QString::fromStdString(document->Notes->Tracks[1].Name));
            document->Saved = true; // the scene ends without the question to save it
        });
    return steps.Run();
}

const TSceneRegistration TrackName("track-name", [] { return TrackNameScene(false); });
const TSceneRegistration TrackNameFloating("track-name-floating", [] { return TrackNameScene(true); });

// The Language Manager's Add: a file is picked (the file dialog is not the point here), then the name
// of the language is asked; the scene says the name and goes no further.
class TNamingLanguageManager : public TLocManagerForm {
public:
    using TLocManagerForm::TLocManagerForm;

protected:
    bool RunOpenDialog(const QString&, QString& path) override
    {
        path = QString::fromStdString(GetUserDataFolder() + "/Runa.txt");
        return true;
    }
    bool AskLanguageName(QString& name) override
    {
        const bool confirmed = TLocManagerForm::AskLanguageName(name);
        SayClosed(confirmed ? name : QString());
        return false;
    }
};

const TSceneRegistration LanguageName("language-name", [] {
    TProgram program;
    TMainForm& main = program.Window();
    TNamingLanguageManager form(&main);
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); }, [&form] { form.exec(); });
    OpenBoxFrom(
        steps, main, [&form] { return &form; }, [&form] { form.AddButton->click(); });
    return steps.Run();
});

// ---- the test: the desktop, the window manager's view and the user's input --------------------

struct TCase {
    const char* Scene;
    const char* Typed;  // typed into the box before its confirming button is clicked
    const char* Closed; // what the scene says came of the answer
};

constexpr TCase Cases[] = {
    {"equalizer-add-on-top", "Warm", "Warm"},
    {"equalizer-overwrite-on-top", nullptr, "Warm"},
    {"equalizer-add", "Warm", "Warm"},
    {"equalizer-overwrite", nullptr, "Warm"},
    {"equalizer-beside-settings", nullptr, "Warm"},
    {"features", nullptr, "open"},
    {"splash", nullptr, ""},
    {"track-name", "Bass", "Bass"},
    {"track-name-floating", "Bass", "Bass"},
    {"language-name", "Nordic", "Nordic"},
};

// The scene's next line that begins with the word, without it; nothing when the scene said it was
// stuck, ended, or said nothing in time.
std::optional<std::string> Expect(TChildProcess& scene, const std::string& word, milliseconds timeout)
{
    while (std::optional<std::string> line = scene.ReadLine(timeout)) {
        if (line->rfind("stuck ", 0) == 0) {
            ADD_FAILURE() << "the scene waited in vain for " << line->substr(6);
            return std::nullopt;
        }
        if (*line == word || line->rfind(word + " ", 0) == 0)
            return line->size() > word.size() ? line->substr(word.size() + 1) : std::string();
    }
    return std::nullopt;
}

unsigned long Id(const std::string& text)
{
    return std::strtoul(text.c_str(), nullptr, 16);
}

class BoxStacking : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Desktop = new TDesktopSession; }
    static void TearDownTestSuite()
    {
        delete Desktop;
        Desktop = nullptr;
    }

    // The stacking order, bottom to top, in the case's words.
    std::string Describe(const std::vector<unsigned long>& stacking) const
    {
        std::ostringstream text;
        for (unsigned long id : stacking)
            text << (id == Box ? "box" : id == Opener ? "opener" : id == Main ? "main" : "other") << ' ';
        return text.str();
    }
    bool OnTop(unsigned long window) const
    {
        const std::vector<unsigned long> stacking = Desktop->Stacking();
        return !stacking.empty() && stacking.back() == window;
    }

    void Run(const TCase& c)
    {
        std::unique_ptr<TChildProcess> scene = Desktop->StartScene(c.Scene);
        std::istringstream ready(Expect(*scene, "ready", milliseconds(120000)).value_or(""));
        std::string main, opener;
        ready >> main >> opener;
        ASSERT_TRUE(main.starts_with("main=") && opener.starts_with("opener=")) << "the scene did not start";
        Main = Id(main.substr(5));
        Opener = Id(opener.substr(7));
        std::istringstream shown(Expect(*scene, "box", milliseconds(30000)).value_or(""));
        std::string box;
        int x = -1, y = -1;
        shown >> box >> x >> y;
        ASSERT_FALSE(box.empty()) << "no box came";
        Box = Id(box);

        EXPECT_TRUE(WaitUntil([this] { return Desktop->ActiveWindow() == Box; }, milliseconds(10000)))
            << "the box does not have the keyboard";
        EXPECT_TRUE(WaitUntil([this] { return OnTop(Box); }, milliseconds(10000)))
            << "the box stands under another window: " << Describe(Desktop->Stacking());
        if (c.Typed) {
            ASSERT_TRUE(Desktop->Type(c.Typed));
        }
        ASSERT_TRUE(Desktop->Click(x, y));
        const std::optional<std::string> closed = Expect(*scene, "closed", milliseconds(15000));
        ASSERT_TRUE(closed) << "the box took no click on its button: " << Describe(Desktop->Stacking());
        EXPECT_EQ(*closed, c.Closed);

        EXPECT_TRUE(
            WaitUntil([this] { return Desktop->ActiveWindow() == Opener && OnTop(Opener); }, milliseconds(10000)))
            << "the window that opened the box is not back in front: " << Describe(Desktop->Stacking())
            << "(the keyboard at " << (Desktop->ActiveWindow() == Main ? "main" : "another window") << ")";
        const std::optional<int> status = scene->Finish(milliseconds(60000));
        ASSERT_TRUE(status) << "the scene did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the scene ended with status " << *status;
    }

    static TDesktopSession* Desktop;
    unsigned long Main = 0, Opener = 0, Box = 0;
};

TDesktopSession* BoxStacking::Desktop = nullptr;

TEST_F(BoxStacking, EveryBoxComesUpAboveItsWindowTakesInputAndGivesTheWindowBackTheFront)
{
    ASSERT_EQ(Desktop->Failure(), "");
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.Scene);
        Run(c);
        Main = Opener = Box = 0;
    }
}

} // namespace
