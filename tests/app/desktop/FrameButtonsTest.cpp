// What a window manager offers on the frames of the windows that ask for a title bar alone and a
// fixed size (the progress window, the wizards): neither resizing nor maximising, however much of
// the program's ask the window manager follows. And a close asked of the window manager (Alt+F4)
// while a task runs leaves the task and its progress window as they are.
#include "app/ui/TranscriptionWizard.h"
#include "foundation/LongTask.h"
#include "foundation/ui/LongOperationForm.h"
#include "tests/app/desktop/DesktopProgram.h"
#include "tests/support/DesktopScene.h"
#include "tests/support/DesktopSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace zarn::test;
using std::chrono::milliseconds;

// Notes every close the window is asked for.
struct TCloseWatch : QObject {
    int Asked = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++Asked;
        return false;
    }
};

// A task behind the progress window ("shown window=…"); once a close was asked of it, whether it is
// still on the screen with its task running ("asked shown=1 running=1"); then the task ends
// ("result ended" or "result cancelled").
int ProgressFrameScene()
{
    TProgram program;
    TMainForm& main = program.Window();
    TiLongOperationForm progress(&main);
    TCloseWatch closes;
    progress.installEventFilter(&closes);
    TGatedStage task;
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); },
        [&] {
            std::string result = "ended";
            try {
                RunLongTask(task, "Transcribe", "take.wav", "");
            } catch (const std::runtime_error&) {
                result = "cancelled";
            }
            Say("result " + result);
        });
    steps.Then(
        "the progress window", [&] { return task.Running && HasKeyboard(&progress); },
        [&] { Say("shown window=" + WindowId(&progress)); });
    steps.Then(
        "a close asked", [&] { return closes.Asked > 0; },
        [&] {
            Say(std::string("asked shown=") + (IsOnScreen(&progress) ? "1" : "0") +
                " running=" + (task.Cancelled ? "0" : "1"));
            task.LetGo = true;
        });
    return steps.Run();
}

// The transcription wizard ("shown window=…").
int WizardFrameScene()
{
    TProgram program;
    TMainForm& main = program.Window();
    TTranscribeWizardForm wizard;
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); }, [&] { wizard.Run({}, nullptr, false); });
    steps.Then(
        "the wizard", [&] { return wizard.IsRunning() && HasKeyboard(&wizard); },
        [&] { Say("shown window=" + WindowId(&wizard)); });
    return steps.Run();
}

const TSceneRegistration ProgressFrame("frame/progress", [] { return ProgressFrameScene(); });
const TSceneRegistration WizardFrame("frame/wizard", [] { return WizardFrameScene(); });

class FrameButtons : public TDesktopSuite {};

TEST_F(FrameButtons, AFixedFrameWithATitleAloneOffersNeitherResizingNorMaximising)
{
    ASSERT_EQ(Desktop->Failure(), "");
    const char* const scenes[] = {"frame/progress", "frame/wizard"};
    for (std::size_t i = 0; i < std::size(scenes); ++i) {
        if (!CaseOfThisPart(i, scenes[i]))
            continue;
        SCOPED_TRACE(scenes[i]);
        std::unique_ptr<TChildProcess> process = Desktop->StartScene(scenes[i]);
        const std::optional<std::string> shown = Expect(*process, "shown", milliseconds(120000));
        ASSERT_TRUE(shown) << "the window did not come up";
        const unsigned long window = Id(Word(*shown, "window"));
        // The window manager's list is written as it manages the window.
        ASSERT_TRUE(WaitUntil([&] { return Desktop->Allows(window, "_NET_WM_ACTION_MOVE"); }, milliseconds(10000)));
        for (const char* action :
             {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
            EXPECT_FALSE(Desktop->Allows(window, action)) << action;
        if (i == 0) {
            // Alt+F4, the window manager's close: the task runs on, its window stays.
            ASSERT_TRUE(Desktop->Key("alt+F4"));
            const std::optional<std::string> asked = Expect(*process, "asked", milliseconds(30000));
            ASSERT_TRUE(asked) << "no close reached the window";
            EXPECT_EQ(Word(*asked, "shown"), "1");
            EXPECT_EQ(Word(*asked, "running"), "1");
            EXPECT_EQ(Expect(*process, "result", milliseconds(30000)).value_or("none"), "ended");
        }
        const std::optional<int> status = process->Finish(milliseconds(60000));
        ASSERT_TRUE(status) << "the scene did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the scene ended with status " << *status;
    }
}

} // namespace
