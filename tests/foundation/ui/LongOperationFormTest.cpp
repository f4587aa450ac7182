// The progress window with a real task behind it: progress, comments, pause, resume, cancel, failure,
// and a window manager that minimises it.
#include "foundation/ui/LongOperationForm.h"
#include "foundation/System.h"
#include "tests/support/WindowSystem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zarn::test;

// Counts steps, checking for a cancel request before each, until released; then ends as told.
struct StepTask : TLongTask {
    std::atomic<int> Steps{0};
    std::atomic<bool> Release{false};
    std::atomic<bool> SayHalfWay{false};
    std::atomic<int> Position{0};
    int Max = 100;
    bool Progress = false;
    enum { Normally, ThrowText, ThrowInt } Ending = Normally;
    int Finishes = 0;
    std::thread::id FinishThread;

    void Run() override
    {
        bool said = false;
        while (!Release) {
            CheckLongTaskCancel();
            if (SayHalfWay && !said) {
                SetLongTaskComment("Half way");
                said = true;
            }
            ++Steps;
            std::this_thread::sleep_for(1ms);
        }
        if (Ending == ThrowText)
            throw std::runtime_error("disk on fire");
        if (Ending == ThrowInt)
            throw 42;
    }
    void Finish() override
    {
        ++Finishes;
        FinishThread = std::this_thread::get_id();
    }
    bool HasProgress() override { return Progress; }
    int GetPosition() override { return Position; }
    int GetMax() override { return Max; }
};

bool WaitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 20000);
}

class LongOperationFormTest : public ::testing::Test {
protected:
    // The window the progress window belongs to, as the program's belongs to its main window (shown
    // only by the tests that need it on the screen).
    QWidget Main;
    TiLongOperationForm form{&Main};

    // Runs the task behind the window; the script runs on the interface thread while the window
    // shows the running task (between two stages of a command the window shows before the next
    // stage's task has begun). Returns the text RunLongTask threw, or "" when it returned.
    std::string Run(StepTask& task, const std::function<void()>& script, const std::string& title = "Processing...",
                    const std::string& description = "song.wav", const std::string& comment = "")
    {
        QTimer start;
        start.setInterval(1);
        bool ran = false;
        QObject::connect(&start, &QTimer::timeout, &form, [&] {
            if (!form.isVisible() || task.Steps == 0)
                return;
            start.stop();
            ran = true;
            script();
            task.Release = true; // also when an assertion left the script early
            if (form.IsPaused() && !task.Cancelled)
                form.SetPaused(false);
        });
        start.start();
        std::string error;
        try {
            RunLongTask(task, title, description, comment);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_TRUE(ran) << "the script did not run";
        return error;
    }

    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

} // namespace

TEST_F(LongOperationFormTest, ShowsTheTaskAndClosesWhenItEnds)
{
    EXPECT_EQ(iLongOperationForm, &form);
    const std::string title(80, 't');
    const std::string description = "/home/someone/Music/Recordings/2024/Concert in the old town/second.wav";
    StepTask task;
    task.Progress = true;
    task.Max = 80;
    task.Position = 40;
    const std::string error = Run(
        task,
        [&] {
            EXPECT_EQ(form.windowTitle().toStdString(), CompactPath(title, 50));
            EXPECT_LE(form.windowTitle().size(), 50);
            EXPECT_EQ(form.LDescription->text().toStdString(), CompactPath(description, 55));
            EXPECT_EQ(form.CommentLabel->text(), "Getting Tuning Info");
            EXPECT_EQ(form.PauseB->text(), "Pause");
            EXPECT_TRUE(form.CancelBtn->isEnabled());
            EXPECT_TRUE(form.isModal());

            ASSERT_TRUE(WaitFor([&] { return form.ProgressBar->value() == 40 && form.ProgressBar->maximum() == 80; }));
            task.SayHalfWay = true;
            ASSERT_TRUE(WaitFor([&] { return form.CommentLabel->text() == "Half way"; }));

            form.close();
            QTest::qWait(60);
            EXPECT_TRUE(form.isVisible()) << "the window stays while the worker runs";
        },
        title, description, "Getting Tuning Info");
    EXPECT_EQ(error, "");
    EXPECT_EQ(task.Finishes, 1);
    EXPECT_EQ(task.FinishThread, std::this_thread::get_id());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(LongOperationFormTest, PausesResumesAndCancelsWhilePaused)
{
    StepTask task;
    task.Progress = true;
    task.Max = 250;
    task.Position = 10;
    const std::string error = Run(task, [&] {
        ASSERT_TRUE(WaitFor([&] { return task.Steps > 3; }));
        Click(form.PauseB);
        EXPECT_EQ(form.PauseB->text(), "Resume");
        ASSERT_TRUE(WaitFor([&] { return form.IsWorkerHeld(); }));
        const int held = task.Steps;
        QTest::qWait(100);
        EXPECT_EQ(task.Steps, held) << "no work while paused";

        Click(form.PauseB);
        EXPECT_EQ(form.PauseB->text(), "Pause");
        ASSERT_TRUE(WaitFor([&] { return task.Steps > held + 3; }));

        Click(form.PauseB);
        ASSERT_TRUE(WaitFor([&] { return form.IsWorkerHeld(); }));
        Click(form.CancelBtn);
        EXPECT_FALSE(form.CancelBtn->isEnabled());
        EXPECT_TRUE(WaitFor([&] { return !form.isVisible(); })) << "the worker resumes and stops";
    });
    EXPECT_EQ(error, "The operation was canceled by user.");
    EXPECT_TRUE(task.Cancelled);
    EXPECT_EQ(task.Finishes, 1);
    EXPECT_EQ(form.PauseB->text(), "Resume") << "cancelling leaves the pause state as it was";

    // The next run starts unpaused with Cancel enabled; the bar starts at 0 with the last maximum.
    StepTask next;
    EXPECT_EQ(Run(next,
                  [&] {
                      EXPECT_EQ(form.PauseB->text(), "Pause");
                      EXPECT_FALSE(form.IsPaused());
                      EXPECT_TRUE(form.CancelBtn->isEnabled());
                      EXPECT_EQ(form.ProgressBar->value(), 0);
                      EXPECT_EQ(form.ProgressBar->maximum(), 250);
                      QTest::qWait(120);
                      EXPECT_EQ(form.ProgressBar->value(), 0) << "a task without progress leaves the bar";
                  }),
              "");
}

TEST_F(LongOperationFormTest, EscapeCancelsAndASecondTaskIsRefused)
{
    StepTask task;
    const std::string error = Run(task, [&] {
        ASSERT_TRUE(WaitFor([&] { return task.Steps > 0; }));
        // A second task while one runs (say from another timer) is refused and changes nothing.
        StepTask second;
        second.Release = true;
        EXPECT_THROW(RunLongTask(second, "Other", "other.wav", ""), std::logic_error);
        EXPECT_EQ(form.windowTitle(), "Processing...");
        EXPECT_EQ(second.Finishes, 0);

        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !form.isVisible(); }));
    });
    EXPECT_EQ(error, "The operation was canceled by user.");
    EXPECT_TRUE(task.Cancelled);
}

TEST_F(LongOperationFormTest, FailuresAreThrownAfterFinish)
{
    StepTask failing;
    failing.Ending = StepTask::ThrowText;
    EXPECT_EQ(Run(failing, [] {}), "disk on fire");
    EXPECT_EQ(failing.Finishes, 1);
    EXPECT_FALSE(failing.Cancelled);

    StepTask odd;
    odd.Ending = StepTask::ThrowInt;
    EXPECT_EQ(Run(odd, [] {}), "Unknown Error");
    EXPECT_EQ(odd.Finishes, 1);
}

// Cancel asks the task to stop; a task that fails before its next check point (its disk ran full
// meanwhile) ends by that failure, and the caller hears why.
TEST_F(LongOperationFormTest, AFailureAfterCancelWasPressedIsNoCancel)
{
    struct TFailsAfterCancel : TLongTask {
        void Run() override
        {
            while (!Cancelled)
                std::this_thread::sleep_for(1ms);
            throw std::runtime_error("No space left on device");
        }
    } task;
    QTimer::singleShot(0, &form, [&] {
        EXPECT_TRUE(WaitFor([&] { return form.isVisible(); }));
        Click(form.CancelBtn);
    });
    bool cancelled = false;
    std::string error;
    try {
        RunLongTask(task, "Processing...", "song.wav", "");
    } catch (const cancel_error&) {
        cancelled = true;
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(error, "No space left on device");
    EXPECT_FALSE(form.isVisible());
}

TEST_F(LongOperationFormTest, TaskStartedOffTheInterfaceThreadRunsWithoutTheWindow)
{
    StepTask task;
    task.Release = true;
    std::thread other([&] { RunLongTask(task, "Processing...", "", ""); });
    other.join();
    EXPECT_EQ(task.Finishes, 1);
    EXPECT_FALSE(form.isVisible());
}

// The stages of one command run behind one window, which stays between them: an Esc that waited
// while the interface thread was between two stages, or one pressed once a stage's task had ended
// but before the window noticed, cancels the command as an orderly stop (its next stage does not
// start). The window goes when the command ends, and the next command starts afresh.
TEST_F(LongOperationFormTest, AnEscBetweenTheStagesOfACommandCancelsIt)
{
    for (const bool afterTheTaskEnded : {false, true}) {
        SCOPED_TRACE(afterTheTaskEnded ? "Esc once the stage's task has ended" : "Esc between two stages");
        {
            TLongTaskSequence command;
            StepTask first;
            EXPECT_EQ(Run(first,
                          [&] {
                              if (!afterTheTaskEnded)
                                  return;
                              first.Release = true;
                              // No event is handled meanwhile: the window cannot notice the end.
                              while (!first.Finished)
                                  std::this_thread::sleep_for(1ms);
                              QTest::keyClick(&form, Qt::Key_Escape);
                          }),
                      "")
                << "the stage's task ended: the stage stands";
            EXPECT_TRUE(form.isVisible()) << "the window stays between the stages";
            if (!afterTheTaskEnded)
                QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            StepTask second;
            second.Release = true;
            EXPECT_THROW(RunLongTask(second, "Processing...", "song.wav", ""), cancel_error);
            EXPECT_FALSE(second.Finished) << "the next stage does not start";
            EXPECT_TRUE(form.isVisible());
            EXPECT_FALSE(form.CancelBtn->isEnabled());
        }
        EXPECT_FALSE(form.isVisible()) << "the window goes with the command";

        TLongTaskSequence next;
        StepTask third;
        EXPECT_EQ(Run(third, [&] { EXPECT_TRUE(form.CancelBtn->isEnabled()); }), "");
        EXPECT_TRUE(form.isVisible());
    }
}

// Minimised by the window manager, alone or with the main window and its dialogs, the progress window
// is hidden only in the window system's view: the task runs on to its end, for a single task, for the
// stages of one command (a transcription) and for a command of such commands (a batch, each file's
// stages in turn), also from one stage to the next. Once the user brings the main window back (from
// minimised, or to the front) the progress window comes back with it, modal, and the task's end still
// closes it; one whose task ended while it was minimised shows normally at the next task.
TEST_F(LongOperationFormTest, AMinimiseNeverEndsTheTaskAndTheWindowComesBackWithTheMainWindow)
{
    Main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    enum TCommand { Single, Stages, Batch };
    struct TCase {
        const char* Name;
        TCommand Command;
        bool WithMainWindow; // else the progress window alone
        bool Restored;       // the main window comes back before the last stage ends
    };
    const TCase cases[] = {
        {"a single task, the progress window minimised", Single, false, true},
        {"a single task, the main window minimised with its dialogs", Single, true, true},
        {"a command's stages, the progress window minimised", Stages, false, true},
        {"a command's stages, the main window minimised with its dialogs", Stages, true, true},
        {"a batch, the progress window minimised", Batch, false, true},
        {"a batch, the main window minimised with its dialogs", Batch, true, true},
        {"a command's stages ending while minimised", Stages, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int stages = c.Command == Single ? 1 : c.Command == Stages ? 2 : 4;
        std::vector<std::unique_ptr<StepTask>> tasks;
        // Minimised in the first stage, brought back in the last.
        const auto stage = [&] {
            const int index = static_cast<int>(tasks.size());
            StepTask& task = *tasks.emplace_back(std::make_unique<StepTask>());
            const std::string error = Run(task, [&] {
                if (index == 0) {
                    if (c.WithMainWindow)
                        WindowManagerMinimises(&Main);
                    WindowManagerMinimises(&form);
                    ASSERT_TRUE(form.isMinimized());
                    EXPECT_EQ(QApplication::activeModalWidget(), &form);
                }
                // The task goes on while the window is minimised.
                const int steps = task.Steps;
                ASSERT_TRUE(WaitFor([&] { return task.Steps > steps + 20; }));
                EXPECT_FALSE(task.Cancelled);
                if (index == stages - 1 && c.Restored) {
                    // A window manager that brings back the main window alone.
                    if (c.WithMainWindow)
                        WindowManagerRestores(&Main);
                    else
                        WindowManagerActivates(&Main);
                    ASSERT_TRUE(WaitFor([&] { return !form.isMinimized(); })) << "the progress window stays minimised";
                    EXPECT_TRUE(form.isVisible());
                    EXPECT_EQ(QApplication::activeModalWidget(), &form);
                }
            });
            EXPECT_EQ(error, "");
            EXPECT_FALSE(task.Cancelled);
            EXPECT_EQ(task.Finishes, 1);
            EXPECT_FALSE(IsLongTaskSequenceCancelled());
        };
        if (c.Command == Single) {
            stage();
        } else {
            TLongTaskSequence command;
            for (int file = 0; file < (c.Command == Batch ? 2 : 1); ++file) {
                TLongTaskSequence stagesOfTheFile;
                stage();
                EXPECT_TRUE(form.isVisible()) << "the window stays between the stages";
                stage();
            }
        }
        EXPECT_EQ(static_cast<int>(tasks.size()), stages);
        EXPECT_FALSE(form.isVisible()) << "the window goes with the command";

        StepTask next;
        EXPECT_EQ(Run(next, [&] { EXPECT_FALSE(form.isMinimized()) << "the next task's window comes up minimised"; }),
                  "");
        WindowManagerRestores(&Main);
    }
}

// The session's end closes every modal window: first as the user cancels it, then, if it is still
// open, with the result Cancel. That close ends a stage of a command also while the window is
// minimised and the stage's task is at a long step that looks at no cancel: the stage stands once its
// task has ended, and the command stops.
TEST_F(LongOperationFormTest, TheSessionsEndClosesAMinimisedWindowAndTheCommandStops)
{
    struct TDeafTask : TLongTask {
        std::atomic<bool> LetGo{false};
        void Run() override
        {
            while (!Cancelled && !LetGo)
                std::this_thread::sleep_for(1ms);
        }
    };
    Main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    {
        TLongTaskSequence command;
        TDeafTask first;
        QObject scope;
        QTimer::singleShot(0, &form, [&] {
            ASSERT_TRUE(WaitFor([&] { return form.isVisible(); }));
            WindowManagerMinimises(&Main);
            WindowManagerMinimises(&form);
            form.done(QDialog::Rejected);
            // Were the stage still running, the task would run for ever: it is let go then (and no
            // cancel is asked for).
            QTimer::singleShot(0, &scope, [&first] { first.LetGo = true; });
        });
        EXPECT_NO_THROW(RunLongTask(first, "Processing...", "song.wav", ""));
        EXPECT_TRUE(first.Cancelled) << "the close did not end the stage";
        EXPECT_TRUE(IsLongTaskSequenceCancelled());
        StepTask second;
        second.Release = true;
        EXPECT_THROW(RunLongTask(second, "Processing...", "song.wav", ""), cancel_error);
        EXPECT_FALSE(second.Finished) << "the next stage does not start";
        EXPECT_FALSE(form.isVisible());
    }
    WindowManagerRestores(&Main);
}
