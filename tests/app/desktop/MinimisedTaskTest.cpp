// A long task on a real desktop (an X server with a window manager, DesktopSession.h): the window
// manager minimises the main window, or the progress window (and with it the main window and its
// other dialogs), while a command of two stages runs; the command runs on to its end, not cancelled,
// and once the user brings the main window back, the progress window is back too, in front and modal.
#include "app/ui/MainForm.h"
#include "foundation/LongTask.h"
#include "foundation/ui/LongOperationForm.h"
#include "tests/app/desktop/DesktopProgram.h"
#include "tests/support/DesktopScene.h"
#include "tests/support/DesktopSession.h"

#include <gtest/gtest.h>

#include <QApplication>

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

// ---- the scene ---------------------------------------------------------------------------------

// A stage of the command: runs, looking at the cancel often, until it is let go.
struct TGatedStage : TLongTask {
    std::atomic<bool> Running{false};
    std::atomic<bool> LetGo{false};
    void Run() override
    {
        Running = true;
        while (!LetGo) {
            CheckLongTaskCancel();
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
};

// The main window and its progress window, with a command of two stages running behind it
// ("running main=… progress=…"). Once the window manager has minimised both, the first stage ends
// and the second begins ("minimised stage=2"; "minimised ended=…" when the command ended instead).
// Once the main window and the progress window are back, the progress window modal ("back"), the
// second stage ends; how the command ended ("result ended" or "result cancelled").
int MinimisedTaskScene()
{
    TProgram program;
    TMainForm& main = program.Window();
    TiLongOperationForm progress(&main);
    TGatedStage first, second;
    std::atomic<bool> ended{false};
    std::string result;
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); },
        [&] {
            TLongTaskSequence command;
            try {
                RunLongTask(first, "Transcribe", "take.wav", "");
                RunLongTask(second, "Transcribe", "take.wav", "");
                result = "ended";
            } catch (const cancel_error&) {
                result = "cancelled";
            }
            ended = true;
            Say("result " + result);
        });
    steps.Then(
        "the progress window", [&] { return first.Running && IsOnScreen(&progress); },
        [&] { Say("running main=" + WindowId(&main) + " progress=" + WindowId(&progress)); });
    steps.Then(
        "both windows minimised", [&] { return ended || (main.isMinimized() && progress.isMinimized()); },
        [&] { first.LetGo = true; });
    steps.Then(
        "the second stage", [&] { return ended || second.Running; },
        [&] { Say(second.Running ? "minimised stage=2" : "minimised ended=" + result); });
    steps.Then(
        "the progress window back",
        [&] {
            return !main.isMinimized() && !progress.isMinimized() && IsOnScreen(&progress) &&
                QApplication::activeModalWidget() == &progress;
        },
        [&] {
            Say("back");
            second.LetGo = true;
        });
    return steps.Run();
}

const TSceneRegistration MinimisedTask("long-task/minimised", [] { return MinimisedTaskScene(); });

// ---- the test ----------------------------------------------------------------------------------

class MinimisedTask : public TDesktopSuite {};

// The value of `name=` in the words of a line.
std::string Word(const std::string& line, const std::string& name)
{
    const std::size_t at = line.find(name + "=");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + name.size() + 1;
    return line.substr(start, line.find(' ', start) - start);
}

// Minimised with the main window or the progress window, the command runs on, and bringing the main
// window to the front brings the progress window back.
TEST_F(MinimisedTask, AMinimiseNeverEndsTheCommandAndTheProgressWindowComesBack)
{
    ASSERT_EQ(Desktop->Failure(), "");
    const char* const minimised[] = {"main", "progress"};
    for (std::size_t i = 0; i < std::size(minimised); ++i) {
        const std::string scene = "long-task/minimised";
        if (!CaseOfThisPart(i, scene))
            continue;
        SCOPED_TRACE(std::string("the window minimised: ") + minimised[i]);
        std::unique_ptr<TChildProcess> process = Desktop->StartScene(scene);
        const std::optional<std::string> running = Expect(*process, "running", milliseconds(120000));
        ASSERT_TRUE(running) << "the scene did not start";
        const unsigned long main = Id(Word(*running, "main"));
        ASSERT_TRUE(Desktop->Minimise(Id(Word(*running, minimised[i]))));
        const std::optional<std::string> stage = Expect(*process, "minimised", milliseconds(30000));
        ASSERT_TRUE(stage) << "the window manager did not minimise the windows";
        ASSERT_EQ(Word(*stage, "stage"), "2") << "the command ended: " << *stage;
        ASSERT_TRUE(Desktop->Activate(main));
        EXPECT_TRUE(Expect(*process, "back", milliseconds(30000))) << "the progress window did not come back";
        EXPECT_EQ(Expect(*process, "result", milliseconds(30000)).value_or("none"), "ended");
        const std::optional<int> status = process->Finish(milliseconds(60000));
        ASSERT_TRUE(status) << "the scene did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the scene ended with status " << *status;
    }
}

} // namespace
