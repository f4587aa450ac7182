// The program in a desktop scene's process (its main window as it starts, on a clean store and
// without the start-up wizard, which a first start shows, with its own boxes), and the test's reading
// of the lines the scene says.
#pragma once

#include "app/ShellPlugins.h"
#include "app/ui/MainForm.h"
#include "app/ui/ProgramWiring.h"
#include "foundation/LongTask.h"
#include "foundation/ui/MessageBoxes.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/support/DesktopScene.h"
#include "tests/support/DesktopSession.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zarn::test {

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
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;
    TMainForm& Window() { return *Main; }

private:
    TQtMessageBoxes Boxes;
    std::unique_ptr<TMainForm> Main;
};

// The desktop of a suite of tests: an X server with its window manager, started for the suite and
// ended after it.
class TDesktopSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Desktop = new TDesktopSession; }
    static void TearDownTestSuite()
    {
        delete Desktop;
        Desktop = nullptr;
    }
    inline static TDesktopSession* Desktop = nullptr;
};

// The window is on the screen and has the keyboard.
inline bool HasKeyboard(const QWidget* window)
{
    return IsOnScreen(window) && window->isActiveWindow();
}

// The scene's next line that begins with the word, without it; nothing when the scene said it was
// stuck, ended, or said nothing in time.
inline std::optional<std::string> Expect(TChildProcess& scene, const std::string& word,
                                         std::chrono::milliseconds timeout)
{
    while (std::optional<std::string> line = scene.ReadLine(Patient(timeout))) {
        if (line->rfind("stuck ", 0) == 0) {
            ADD_FAILURE() << "the scene waited in vain for " << line->substr(6);
            return std::nullopt;
        }
        if (*line == word || line->rfind(word + " ", 0) == 0)
            return line->size() > word.size() ? line->substr(word.size() + 1) : std::string();
    }
    return std::nullopt;
}

// A window's id as the scene says it (hexadecimal).
inline unsigned long Id(const std::string& text)
{
    return std::strtoul(text.c_str(), nullptr, 16);
}

// A long task (a stage of a command) that runs, looking at the cancel often, until it is let go.
struct TGatedStage : TLongTask {
    std::atomic<bool> Running{false};
    std::atomic<bool> LetGo{false};
    void Run() override
    {
        Running = true;
        while (!LetGo) {
            CheckLongTaskCancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

} // namespace zarn::test
