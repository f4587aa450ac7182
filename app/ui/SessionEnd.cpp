#include "app/ui/SessionEnd.h"

#include "app/ui/MainForm.h"
#include "foundation/MessageBoxes.h"
#include "foundation/SessionEnding.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How often a quit waiting for a box's or dialog's own loop to return looks again.
constexpr std::chrono::milliseconds UnwindWait{50};

// The self-pipe of SIGTERM: the handler writes a byte, the interface thread reads it.
int SignalPipe[2] = {-1, -1};
std::atomic<int> SignalWriteEnd{-1};
struct sigaction PreviousAction {};

extern "C" void OnTerminate(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(SignalWriteEnd.load(), &byte, 1);
    errno = saved;
}

class TQtSessionRequest final : public ISessionSaveRequest {
public:
    explicit TQtSessionRequest(QSessionManager& manager) : Manager(manager) {}
    bool AllowsInteraction() override { return Manager.allowsInteraction(); }
    void Cancel() override { Manager.cancel(); }

private:
    QSessionManager& Manager;
};

// Closes the open menu and every modal window (a box, a dialog, a wizard, the progress window):
// their loops of their own return.
void CloseModalWindows()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows.push_back(window);
    for (const QPointer<QWidget>& window : windows) {
        if (!window || !window->isVisible() || !window->isModal())
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(window.data()))
            dialog->reject();
        else
            window->close();
    }
}

} // namespace

void AnswerSessionSave(TMainForm& form, ISessionSaveRequest& request)
{
    if (request.AllowsInteraction()) {
        if (!form.close())
            request.Cancel();
        return;
    }
    // Not even a message about settings that could not be written can be shown now.
    const bool unanswerable = BoxesUnanswerable();
    SetBoxesUnanswerable(true);
    form.SaveSettings();
    SetBoxesUnanswerable(unanswerable);
}

TSessionEnd::TSessionEnd(TMainForm& form) : Form(form)
{
    // Qt answers the request itself by no more than this signal: the windows close only as the
    // program's own quit closes them.
    connect(
        static_cast<QGuiApplication*>(QCoreApplication::instance()), &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager& manager) {
            TQtSessionRequest request(manager);
            AnswerSessionSave(Form, request);
        },
        Qt::DirectConnection);

    QCoreApplication::instance()->installEventFilter(this);

    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        SignalPipe[0] = SignalPipe[1] = -1;
        return;
    }
    SignalWriteEnd.store(SignalPipe[1]);
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(SignalPipe[0], bytes, sizeof bytes) > 0) {}
        EndWithoutQuestions();
    });
    struct sigaction action {};
    action.sa_handler = &OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &PreviousAction);
}

TSessionEnd::~TSessionEnd()
{
    if (SignalPipe[0] < 0)
        return;
    ::sigaction(SIGTERM, &PreviousAction, nullptr);
    SignalWriteEnd.store(-1);
    for (int& end : SignalPipe) {
        ::close(end);
        end = -1;
    }
}

bool TSessionEnd::eventFilter(QObject* watched, QEvent* event)
{
    // The session manager's "die" reaches the program as a quit from the window system, after the
    // request to save; the program's own quits are closes of the main window.
    if (event->type() == QEvent::Quit && event->spontaneous() && watched == QCoreApplication::instance()) {
        EndWithoutQuestions();
        return true;
    }
    return false;
}

void TSessionEnd::EndWithoutQuestions()
{
    if (Ending)
        return;
    Ending = true;
    SetSessionEnding(true);
    SetBoxesUnanswerable(true);
    QuitWhenUnwound();
}

void TSessionEnd::QuitWhenUnwound()
{
    // The quit runs from the program's own loop: inside the loop of a box or dialog it would close
    // windows under the code that waits for that box.
    if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget()) {
        CloseModalWindows();
        QTimer::singleShot(UnwindWait, this, &TSessionEnd::QuitWhenUnwound);
        return;
    }
    Form.close();
    QCoreApplication::exit(0);
}
