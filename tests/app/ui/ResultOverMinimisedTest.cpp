// What a long task ends with comes up over the main window when the user had minimised it while the
// task ran: the main window (and the windows between it and the new one) come back from minimised
// first, and the new window or box has the keyboard. A window manager that keeps a dialog with the
// window it belongs to would otherwise show it alone over the minimised main window, and a click on
// the main window's entry in the task bar would only move the keyboard to it.
#include "app/WizardHooks.h"
#include "app/ui/BatchForm.h"
#include "app/ui/TranscriptionWizard.h"
#include "app/ui/WaveChild.h"
#include "audio/WaveFileWriter.h"
#include "foundation/LongTask.h"
#include "foundation/ui/LongOperationForm.h"
#include "foundation/ui/MessageBoxes.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/app/ui/WizardScript.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/recognition/SyntheticMusic.h"
#include "tests/support/ModalGuard.h"
#include "tests/support/WindowSystem.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace zarn::test {
namespace {

using namespace std::chrono_literals;

// A task that runs until the test lets it go (once the windows are minimised).
struct TGatedTask : TLongTask {
    explicit TGatedTask(const std::atomic<bool>& letGo) : LetGo(letGo) {}
    const std::atomic<bool>& LetGo;
    void Run() override
    {
        while (!LetGo) {
            CheckLongTaskCancel();
            std::this_thread::sleep_for(1ms);
        }
    }
};

// The windows a window manager minimises with the main window: the main window and every window of
// the program's shown beside it.
void MinimiseWithTheMainWindow(QWidget& main)
{
    WindowManagerMinimises(&main);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != &main && window->isVisible() && !window->isMinimized() &&
            (window->windowType() == Qt::Dialog || window->windowType() == Qt::Tool))
            WindowManagerMinimises(window);
}

// What was seen of the windows once the result came up.
struct TSeen {
    bool Result = false;              // the result window came up
    bool MainMinimised = true;        // the main window was still minimised
    bool OwnerMinimised = true;       // a shown window the result belongs to was still minimised
    bool ResultActive = false;        // the result had the keyboard
    bool MinimisedDuringTask = false; // the windows were minimised while the task ran
};

// Watches a road: minimises the main window with its dialogs once the progress window shows (and
// lets the test's tasks go on), then, once the road's result window is up, notes what stands and
// answers it.
class TWatch : public QObject {
public:
    TWatch(QWidget& main, QWidget& progress, std::function<QWidget*()> result, std::function<void(QWidget*)> answer)
        : Main(main), Progress(progress), Result(std::move(result)), Answer(std::move(answer))
    {
        connect(&Timer, &QTimer::timeout, this, [this] { Look(); });
        Timer.start(1);
    }

    std::atomic<bool> LetGo{false};
    TSeen Seen;

private:
    void Look()
    {
        if (!LetGo) {
            if (Progress.isVisible()) {
                MinimiseWithTheMainWindow(Main);
                Seen.MinimisedDuringTask = Progress.isMinimized() && Main.isMinimized();
                LetGo = true;
            }
            return;
        }
        QWidget* result = Result();
        if (!result || !result->isVisible())
            return;
        if (!Seen.Result) {
            Seen.Result = true;
            Seen.MainMinimised = Main.isMinimized();
            Seen.OwnerMinimised = false;
            for (QWidget* owner = result->parentWidget(); owner; owner = owner->window()->parentWidget())
                if (owner->window()->isVisible() && owner->window()->isMinimized())
                    Seen.OwnerMinimised = true;
            Since = std::chrono::steady_clock::now();
        }
        // The keyboard comes with the window system's next word.
        Seen.ResultActive = QApplication::activeWindow() == result && !result->isMinimized();
        if (!Seen.ResultActive && std::chrono::steady_clock::now() - Since < 5s)
            return;
        Timer.stop();
        Answer(result);
    }

    QWidget& Main;
    QWidget& Progress;
    std::function<QWidget*()> Result;
    std::function<void(QWidget*)> Answer;
    QTimer Timer;
    std::chrono::steady_clock::time_point Since;
};

// The modal window of that class or object name now up, if any.
QWidget* ModalNamed(const char* name)
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal && (modal->inherits(name) || modal->objectName() == QLatin1String(name)) ? modal : nullptr;
}

class ResultOverMinimised : public ShellTest {
protected:
    // A 16-bit mono WAV file of a synthesised melody.
    std::string MakeMelody(double seconds) { return WriteMelodyFile(files.file("melody.wav"), seconds); }

    TempDir files;
};

// Every road that ends a long task with a window or a box: the main window minimised with its
// dialogs and the progress window while the task runs, the result comes up over the main window,
// back from minimised, with the keyboard.
TEST_F(ResultOverMinimised, TheMainWindowComesBackWithWhatEndsALongTask)
{
    TVirtualWaveScope wave;
    WireProgramAsStarted();
    const std::string melody = MakeMelody(1.5);
    TMainForm& main = Start({melody});
    ASSERT_TRUE(ProcessEventsUntil([] { return GetWaveWindow() != nullptr; }));
    TiLongOperationForm progress(&main);
    TQtMessageBoxes realBoxes(&main); // boxes as windows, under the window rule
    const std::string output = files.file("out");
    std::filesystem::create_directories(output);

    const auto accept = [](QWidget* window) { static_cast<QDialog*>(window)->accept(); };
    const auto box = [] { return ModalNamed("QMessageBox"); };
    // A batch from its dialog, whose conversion runs two stages behind the progress window and then
    // ends as `end` says.
    const auto batch = [&](std::function<void()> end) {
        return [&, end](TWatch& watch) {
            GetWizardHooks().BatchConvert = [&watch, end](const std::vector<std::string>&, const std::string&, bool,
                                                          bool) {
                TLongTaskSequence command;
                TGatedTask first(watch.LetGo), second(watch.LetGo);
                RunLongTask(first, "Processing...", "a.wav", "");
                RunLongTask(second, "Processing...", "a.wav", "");
                end();
            };
            TBatchConvertForm form;
            form.FilesPicker = [](QWidget*, const QString&, const std::string&) {
                return std::vector<std::string>{"/in/a.wav"};
            };
            form.FolderPicker = [&](QWidget*, const QString&, const std::string&) { return output; };
            form.AddBtn->click();
            form.OutputDirEditClick();
            TArrangedModal arranged("TBatchConvertForm");
            QTimer::singleShot(0, &form, [&form] { form.ConvertBtn->click(); });
            form.Run();
        };
    };

    struct TCase {
        const char* Road;
        std::function<void(TWatch&)> Run;
        std::function<QWidget*()> Result;
        std::function<void(QWidget*)> Answer;
    };
    TTranscribeWizardForm wizard;
    const TCase cases[] = {
        {"a transcription's Composition Analysis, over the progress window",
         [](TWatch&) {
             TWaveChild* audio = GetWaveWindow();
             audio->doSelectAll->trigger();
             TArrangedModal arranged("ShowFeaturesForm");
             audio->doTranscribe->trigger();
         },
         [] { return ModalNamed("ShowFeaturesForm"); }, accept},
        {"a batch's \"Processing complete\"", batch([] {}), box, accept},
        {"the error that ends a batch", batch([] { throw std::runtime_error("The disk is full."); }), box, accept},
        {"the transcription wizard's result, the wizard shown again on its next page",
         [&](TWatch& watch) {
             SetDocumentOpener([](const std::string&) {}); // the file is open already
             GetWizardHooks().TranscribeWaveWindow = [&watch] {
                 TGatedTask transcription(watch.LetGo);
                 RunLongTask(transcription, "Processing...", "melody.wav", "");
             };
             GetGenData()->OpenNoteEditor = false;
             TWizardScript script(wizard,
                                  {[&] {
                                       wizard.EditFileName->setText(QString::fromStdString(melody));
                                       wizard.NextButton->click();
                                   },
                                   [&] { wizard.NextButton->click(); }});
             wizard.Run({}, nullptr, false);
         },
         [&]() -> QWidget* {
             return wizard.isVisible() && wizard.IsRunning() && wizard.Pages().CurrentPage() == 3 ? &wizard : nullptr;
         },
         [&](QWidget*) { wizard.CancelButton->click(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Road);
        TWatch watch(main, progress, c.Result, c.Answer);
        {
            TArrangedModal arranged("QMessageBox");
            c.Run(watch);
        }
        Settle();
        EXPECT_TRUE(watch.Seen.MinimisedDuringTask) << "the task ended before the windows were minimised";
        ASSERT_TRUE(watch.Seen.Result) << "the road showed nothing";
        EXPECT_FALSE(watch.Seen.MainMinimised) << "the main window stays minimised";
        EXPECT_FALSE(watch.Seen.OwnerMinimised) << "a window the result belongs to stays minimised";
        EXPECT_TRUE(watch.Seen.ResultActive) << "the result has no keyboard";
        EXPECT_FALSE(main.isMinimized());
        WindowManagerRestores(&main);
    }
}

} // namespace
} // namespace zarn::test
