// A main window on a clean store, and a document kind with its window for tests of the shell.
#pragma once

#include "app/DocumentOpening.h"
#include "app/MainWindowStore.h"
#include "app/ShellPlugins.h"
#include "app/Startup.h"
#include "app/WizardHooks.h"
#include "app/ui/FileDialogs.h"
#include "app/ui/MDIChild.h"
#include "app/ui/MainForm.h"
#include "app/ui/MidiWindowServices.h"
#include "app/ui/ProgramWiring.h"
#include "audio/AudioFileProbe.h"
#include "audio/WaveFileWriter.h"
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/recognition/SyntheticMusic.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcutEvent>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zarn::test {

class TDummyData : public TWinData {
public:
    int GetDataType() const override { return Kind; }
    const char* GetDefaultExtension() const override { return "mid"; }
    void SaveToFile(const std::string& path) override { WriteFileText(path, "notes"); }
    int Kind = WINDATA_MIDI;
};

class TDummyWindow : public TMDIChild {
public:
    explicit TDummyWindow(TPtr<TWinData> document) : TMDIChild(std::move(document)) { SaveDlg.DefaultExt = "mid"; }
    bool SaveToFile(const std::string& path) override
    {
        if (FailSaving)
            return false;
        Document->SaveToFile(path);
        return TMDIChild::SaveToFile(path);
    }
    bool AskToSaveOnClose() override { return true; }
    bool CanSaveAsMIDI() override { return true; }
    bool FailSaving = false;
};

// Takes every shortcut before its action runs, counting them and noting the ambiguous ones (a key
// that more than one action claims where the focus is).
struct TShortcutCatcher : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        auto* shortcut = static_cast<QShortcutEvent*>(event);
        if (shortcut->isAmbiguous())
            Ambiguous.push_back(shortcut->key().toString().toStdString());
        ++Caught;
        return true;
    }
    std::vector<std::string> Ambiguous;
    int Caught = 0;
};

inline TPtr<TWinData> NewDummyData(const std::string& name, int kind = WINDATA_MIDI)
{
    auto data = TPtr<TDummyData>::New();
    data->Name = name;
    data->Kind = kind;
    return data;
}

// Each test starts without a store, options file or recent files, with the program folder at the
// data files of the source tree.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetEverything();
        SetProgramFolder(ZARN_SOURCE_DIR "/data");
    }
    void TearDown() override
    {
        form.reset();
        // Windows of the whole run (the Equalizer, the wizards) that a test left on the screen: the
        // next test starts without them.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->hide();
        ResetEverything();
        SetProgramFolder("");
        // A store folder a test replaced by a file.
        std::error_code error;
        if (std::filesystem::is_regular_file(TRegistry::DefaultStoreFolder()))
            std::filesystem::remove(TRegistry::DefaultStoreFolder(), error);
    }
    static void ResetEverything()
    {
        std::error_code error;
        std::filesystem::remove_all(TRegistry::DefaultStoreFolder(), error);
        std::filesystem::remove_all(GetUserDataFolder(), error);
        *GetGenData() = zGenData();
        GetAlgData()->DefineItems();
        GetRecentFiles().Assign({});
        GetShellPlugins() = TShellPlugins();
        GetShellCommands() = TShellCommands();
        // Hooks a test may fill with its own locals: none is left for the next test to call.
        GetMidiWindowServices() = TMidiWindowServices();
        GetWizardHooks() = TWizardHooks();
        SetDocumentOpener({});
        GetDocumentRoad() = TDocumentRoad();
    }
    // Wires the program as start-up does, but without the start-up wizard: the main window's first
    // timer tick would otherwise show it modally on a first run (an empty store), and on a slow machine
    // that tick comes while a test still runs.
    static void WireProgramWithoutWizard()
    {
        WireProgram();
        GetShellCommands().RunStartupWizard = [] {};
    }
    // The program as start-up wires it, audio files recognised by the reader, and the wizard off.
    static void WireProgramAsStarted()
    {
        GetGenData()->StartupWizard = false;
        InstallAudioFileProbe();
        WireProgramWithoutWizard();
    }
    // Builds and shows the main window and lets its start-up finish, the files named on the command
    // line opened as the program's event loop opens them once it runs (RunMainWindow).
    TMainForm& Start(std::vector<std::string> arguments = {})
    {
        form = std::make_unique<TMainForm>(std::move(arguments));
        form->show();
        QApplication::processEvents();
        QApplication::processEvents();
        form->OpenCommandLineDocuments();
        return *form;
    }
    // Closes the main window; true when it agreed to close.
    bool Exit()
    {
        const bool closed = form->close();
        Settle();
        if (closed)
            form.reset();
        return closed;
    }
    // Runs queued events and deletes what was closed.
    static void Settle()
    {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Where the keyboard is in the program: the widget that has it, else the main window.
    QWidget* KeyboardPlace() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : form.get();
    }
    // Presses the keys as a key sequence writes them ("Space", "Ctrl+A, Del"), one after the other,
    // where the keyboard is, as the user does.
    void PressWhereTheKeyboardIs(const char* keys) const
    {
        const QKeySequence sequence(QString::fromLatin1(keys));
        for (int i = 0; i < sequence.count(); ++i)
            QTest::keyClick(KeyboardPlace(), sequence[i].key(), sequence[i].keyboardModifiers());
    }
    static void ClickAt(QWidget* widget, QPoint at) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }
    // Whether the keyboard is in `window`.
    static ::testing::AssertionResult KeyboardIn(const QWidget* window)
    {
        const QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return ::testing::AssertionFailure() << "no widget has the keyboard";
        if (!window->isAncestorOf(focus))
            return ::testing::AssertionFailure() << "the keyboard is in " << focus->objectName().toStdString();
        return ::testing::AssertionSuccess();
    }
    // Ctrl+O where the keyboard is, the open dialog answered with the path.
    void OpenWithCtrlO(const std::string& path)
    {
        const TOpenDialogRunner previous =
            SetOpenDialogRunner([path](QWidget*, const std::string&, const std::string&, const std::string&,
                                       const std::string&) { return path; });
        PressWhereTheKeyboardIs("Ctrl+O");
        SetOpenDialogRunner(previous);
        Settle();
    }
    // Opens the file with Ctrl+O where the keyboard is, or else as the open command does.
    void OpenFileThere(const std::string& path, bool withCtrlO)
    {
        if (withCtrlO) {
            OpenWithCtrlO(path);
            return;
        }
        OpenDocumentFile(path);
        Settle();
    }
    TDummyWindow* OpenDummy(const std::string& name, int kind = WINDATA_MIDI)
    {
        auto* window = new TDummyWindow(NewDummyData(name, kind));
        form->AddDocumentWindow(window);
        QApplication::processEvents();
        return window;
    }

    TScriptedMessageBoxes boxes;
    std::unique_ptr<TMainForm> form;
};

// Writes a 16-bit mono WAV file of a synthesised melody of `seconds` at `path`; returns the path.
inline std::string WriteMelodyFile(const std::string& path, double seconds)
{
    const std::vector<std::int16_t> samples = zarn::synth::Render(zarn::synth::MelodyEvents(seconds), seconds);
    TWaveFileWriter writer;
    EXPECT_TRUE(writer.Open(path.c_str(), zarn::synth::Rate, 1, 16));
    writer.Write(samples.data(), static_cast<unsigned>(samples.size() * sizeof(std::int16_t)));
    writer.Close();
    return path;
}

} // namespace zarn::test
