// The program as the drivers in bench/ run it: started as main starts it (the toolkit, the file
// store, the wiring), on the offscreen platform unless another is set, and for a user who never ran
// it: on a store and data folder of the driver's own, removed again at the end. The start-up wizard
// is off. While a TAnswerNoBoxes lives, a question (whether to keep a document whose window closes)
// is answered No, and any other message box is printed and marks the run as failed.
#pragma once

#include "app/ShellPlugins.h"
#include "app/ui/AppException.h"
#include "app/ui/ProgramWiring.h"
#include "audio/AudioFileProbe.h"
#include "foundation/MessageBoxes.h"
#include "platform/Paths.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace benchprogram {

// Lets the toolkit deliver what is waiting, deferred deletions included.
inline void Settle()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class TAnswerNoBoxes : public IMessageBoxPresenter {
public:
    explicit TAnswerNoBoxes(const char* driver) : Driver(driver) { SetMessageBoxPresenter(this); }
    ~TAnswerNoBoxes() override { SetMessageBoxPresenter(nullptr); }
    TAnswerNoBoxes(const TAnswerNoBoxes&) = delete;
    TAnswerNoBoxes& operator=(const TAnswerNoBoxes&) = delete;

    int Show(const TMessageBox& box) override
    {
        if (box.Buttons & mbNo)
            return mrNo;
        std::fprintf(stderr, "%s: box \"%s\": %s\n", Driver, box.Caption.c_str(), box.Text.c_str());
        Failed = true;
        return mrOk;
    }
    bool Failed = false;

private:
    const char* Driver;
};

class TOffscreenProgram {
public:
    // `driver` names the folder and the driver in what it prints; `argv` is main's.
    TOffscreenProgram(const char* driver, char** argv)
    {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string folder = (std::filesystem::temp_directory_path() / (std::string("zarn-") + driver + "-XXXXXX")).string();
        if (!mkdtemp(folder.data())) {
            std::perror(driver);
            return;
        }
        Home = folder;
        setenv("XDG_CONFIG_HOME", (Home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Home + "/data").c_str(), 1);
        App = std::make_unique<TZarnApplication>(QtArgc, argv);
        PrepareProgram();
        // The program's data files are copied beside the program, one folder above the drivers.
        SetProgramFolder(std::filesystem::path(GetExecutableFolder()).parent_path().string());
        InstallAudioFileProbe();
        WireProgram();
        GetShellCommands().RunStartupWizard = [] {};
    }
    ~TOffscreenProgram()
    {
        if (!App)
            return;
        UnwireProgram();
        App.reset();
        std::filesystem::remove_all(Home);
    }
    TOffscreenProgram(const TOffscreenProgram&) = delete;
    TOffscreenProgram& operator=(const TOffscreenProgram&) = delete;

    // False when the driver's folder could not be made (the program was not started).
    bool Started() const { return App != nullptr; }
    // The driver's own folder, for files it makes.
    const std::string& Folder() const { return Home; }

private:
    std::string Home;
    int QtArgc = 1;
    std::unique_ptr<TZarnApplication> App;
};

} // namespace benchprogram
