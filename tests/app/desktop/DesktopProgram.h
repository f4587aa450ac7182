// The program in a desktop scene's process: its main window as it starts, on a clean store and
// without the start-up wizard (a first start shows it), with its own boxes.
#pragma once

#include "app/ShellPlugins.h"
#include "app/ui/MainForm.h"
#include "app/ui/ProgramWiring.h"
#include "foundation/ui/MessageBoxes.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/support/DesktopScene.h"

#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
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

// The window is on the screen and has the keyboard.
inline bool HasKeyboard(const QWidget* window)
{
    return IsOnScreen(window) && window->isActiveWindow();
}

} // namespace zarn::test
