// A long task on a real desktop (an X server with a window manager, DesktopSession.h): the window
// manager minimises the main window, or the progress window (and with it the main window and its
// other dialogs), while a command of two stages runs; the command runs on to its end, not cancelled,
// and once the user brings the main window back, the progress window is back too, in front and modal.
// A main window minimised while the interface is busy, before the progress window shows, comes back
// with it.
#include "app/ui/MainForm.h"
#include "foundation/LongTask.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ui/LongOperationForm.h"
#include "model/Notes.h"
#include "recognition/Conversion.h"
#include "recognition/Features.h"
#include "tests/app/desktop/DesktopProgram.h"
#include "tests/support/DesktopScene.h"
#include "tests/support/DesktopSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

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

// What ends a command of two stages while the window manager has the main window (and with it the
// progress window) minimised: the Composition Analysis between the stages, over the progress window
// ("analysis"), or a box once the command has ended, over the main window ("box"). The scene says
// "running main=… progress=…" while the first stage runs; once both windows are minimised the stage
// ends, and once the result is on the screen, "shown result=…"; once it is closed, "closed".
int ResultOverMinimisedScene(bool analysis)
{
    TProgram program;
    TMainForm& main = program.Window();
    TiLongOperationForm progress(&main);
    TGatedStage first, second;
    second.LetGo = true;
    QWidget* result = nullptr;
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); },
        [&] {
            {
                TLongTaskSequence command;
                RunLongTask(first, "Transcribe", "take.wav", "");
                if (analysis) {
                    TPtr<TFeatures> features = MakeFeatures();
                    features->Tuning.State = TTuningInfo::Detected;
                    features->Tonalities.emplace(0.01, TTonality{9, false});
                    TNotes notes;
                    bool changed = false;
                    GetConversionShell().ShowCompositionAnalysis(features.Get(), &notes, changed);
                }
                RunLongTask(second, "Transcribe", "take.wav", "");
            }
            if (!analysis)
                ShowMessageText("Batch Conversion", "Processing complete");
            Say("closed");
        });
    steps.Then(
        "the progress window", [&] { return first.Running && IsOnScreen(&progress); },
        [&] { Say("running main=" + WindowId(&main) + " progress=" + WindowId(&progress)); });
    steps.Then(
        "both windows minimised", [&] { return main.isMinimized() && progress.isMinimized(); },
        [&] { first.LetGo = true; });
    steps.Then(
        "the result on the screen",
        [&] {
            QWidget* modal = QApplication::activeModalWidget();
            const bool up = modal &&
                (analysis ? modal->objectName() == QLatin1String("ShowFeaturesForm") : modal->inherits("QMessageBox"));
            result = up && IsOnScreen(modal) ? modal : nullptr;
            return result != nullptr;
        },
        [&] { Say("shown result=" + WindowId(result)); });
    return steps.Run();
}

const TSceneRegistration AnalysisOverMinimised("long-task/result-analysis",
                                               [] { return ResultOverMinimisedScene(true); });
const TSceneRegistration BoxOverMinimised("long-task/result-box", [] { return ResultOverMinimisedScene(false); });

// The interface busy before a long task shows its progress window (a long open: the file is looked
// at before its audio is expanded): the scene names the main window ("busy main=…") and holds the
// interface until the test tells it to go on; then the task runs behind its progress window
// ("running progress=…") until the scene ends.
int BusyBeforeTaskScene()
{
    TProgram program;
    TMainForm& main = program.Window();
    TiLongOperationForm progress(&main);
    TGatedStage stage;
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); },
        [&] {
            Say("busy main=" + WindowId(&main));
            HoldUntilTold();
            try {
                TLongTaskSequence command;
                RunLongTask(stage, "Transcribe", "take.wav", "");
            } catch (const cancel_error&) {
            }
        });
    steps.Then(
        "the progress window", [&] { return stage.Running && IsOnScreen(&progress); },
        [&] { Say("running progress=" + WindowId(&progress)); });
    return steps.Run();
}

const TSceneRegistration BusyBeforeTask("long-task/busy-before", [] { return BusyBeforeTaskScene(); });

// ---- the test ----------------------------------------------------------------------------------

class MinimisedTask : public TDesktopSuite {};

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

// The user minimises the main window (the progress window goes with it) while a command runs: what
// ends the command comes up over the main window, back from minimised, with the keyboard; a click on
// the main window's entry in the task bar leaves it so; and Esc closes the result.
TEST_F(MinimisedTask, WhatEndsTheCommandComesUpOverTheMainWindowBackFromMinimised)
{
    ASSERT_EQ(Desktop->Failure(), "");
    const char* const scenes[] = {"long-task/result-analysis", "long-task/result-box"};
    for (std::size_t i = 0; i < std::size(scenes); ++i) {
        if (!CaseOfThisPart(i, scenes[i]))
            continue;
        SCOPED_TRACE(scenes[i]);
        std::unique_ptr<TChildProcess> process = Desktop->StartScene(scenes[i]);
        const std::optional<std::string> running = Expect(*process, "running", milliseconds(120000));
        ASSERT_TRUE(running) << "the scene did not start";
        const unsigned long main = Id(Word(*running, "main"));
        ASSERT_TRUE(Desktop->Minimise(main));
        const std::optional<std::string> shown = Expect(*process, "shown", milliseconds(30000));
        ASSERT_TRUE(shown) << "no result came up";
        const unsigned long result = Id(Word(*shown, "result"));
        const auto over = [&] {
            return !Desktop->InState(main, "_NET_WM_STATE_HIDDEN") &&
                !Desktop->InState(result, "_NET_WM_STATE_HIDDEN") && Desktop->ActiveWindow() == result;
        };
        EXPECT_TRUE(WaitUntil(over, milliseconds(10000)))
            << "the main window hidden: " << Desktop->InState(main, "_NET_WM_STATE_HIDDEN") << ", the keyboard in "
            << std::hex << Desktop->ActiveWindow() << " (the result is " << result << ")";
        // The main window's entry in the task bar: the window manager gives the keyboard to the result.
        ASSERT_TRUE(Desktop->Activate(main));
        EXPECT_TRUE(WaitUntil(over, milliseconds(10000))) << "after the main window was activated";
        ASSERT_TRUE(Desktop->Key("Escape"));
        EXPECT_TRUE(Expect(*process, "closed", milliseconds(30000))) << "Esc did not close the result";
        const std::optional<int> status = process->Finish(milliseconds(60000));
        ASSERT_TRUE(status) << "the scene did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the scene ended with status " << *status;
    }
}

// The user minimises the main window while the interface is busy, before the progress window of
// the task comes: the main window comes back with the progress window, which has the keyboard; a
// click on the main window's entry in the task bar leaves it so.
TEST_F(MinimisedTask, AMainWindowMinimisedWhileTheInterfaceWasBusyComesBackWithTheProgressWindow)
{
    ASSERT_EQ(Desktop->Failure(), "");
    const std::string scene = "long-task/busy-before";
    if (!CaseOfThisPart(0, scene))
        return;
    std::unique_ptr<TChildProcess> process = Desktop->StartScene(scene);
    const std::optional<std::string> busy = Expect(*process, "busy", milliseconds(120000));
    ASSERT_TRUE(busy) << "the scene did not start";
    const unsigned long main = Id(Word(*busy, "main"));
    ASSERT_TRUE(Desktop->Minimise(main));
    ASSERT_TRUE(WaitUntil([&] { return Desktop->InState(main, "_NET_WM_STATE_HIDDEN"); }, milliseconds(10000)))
        << "the window manager did not minimise the main window";
    ASSERT_TRUE(process->Tell("go"));
    const std::optional<std::string> running = Expect(*process, "running", milliseconds(30000));
    ASSERT_TRUE(running) << "no progress window came";
    const unsigned long progress = Id(Word(*running, "progress"));
    const auto over = [&] {
        return !Desktop->InState(main, "_NET_WM_STATE_HIDDEN") && !Desktop->InState(progress, "_NET_WM_STATE_HIDDEN") &&
            Desktop->ActiveWindow() == progress;
    };
    EXPECT_TRUE(WaitUntil(over, milliseconds(10000)))
        << "the main window hidden: " << Desktop->InState(main, "_NET_WM_STATE_HIDDEN") << ", the keyboard in "
        << std::hex << Desktop->ActiveWindow() << " (the progress window is " << progress << ")";
    ASSERT_TRUE(Desktop->Activate(main));
    EXPECT_TRUE(WaitUntil(over, milliseconds(10000))) << "after the main window was activated";
    const std::optional<int> status = process->Finish(milliseconds(60000));
    ASSERT_TRUE(status) << "the scene did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the scene ended with status " << *status;
}

} // namespace
