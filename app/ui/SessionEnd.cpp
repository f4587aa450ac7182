#include "app/ui/SessionEnd.h"

#include "app/DocumentSaving.h"
#include "app/ui/MDIChild.h"
#include "app/ui/MainForm.h"
#include "foundation/MessageBoxes.h"
#include "foundation/SessionEnding.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <X11/ICE/ICElib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// How often a quit waiting for a box's or dialog's own loop to return looks again.
constexpr std::chrono::milliseconds UnwindWait{50};

// How many times the session's end has tried to close a modal window (a property of the window).
constexpr const char* CloseTriesProperty = "zarnSessionEndCloseTries";

// The self-pipe of SIGTERM: the handler notes the signal and writes a byte, the interface thread
// reads it. Made by main before anything else, or by the first TSessionEnd.
int SignalPipe[2] = {-1, -1};
std::atomic<int> SignalWriteEnd{-1};
std::atomic<bool> TerminationSeen{false};
struct sigaction PreviousAction {};

extern "C" void OnTerminate(int)
{
    const int saved = errno;
    TerminationSeen.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(SignalWriteEnd.load(), &byte, 1);
    errno = saved;
}

// Makes the pipe and installs the handler; false when they were there already or cannot be made.
bool InstallTerminationHandler()
{
    if (SignalPipe[0] >= 0)
        return false;
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        SignalPipe[0] = SignalPipe[1] = -1;
        return false;
    }
    SignalWriteEnd.store(SignalPipe[1]);
    struct sigaction action {};
    action.sa_handler = &OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &PreviousAction);
    return true;
}

void RemoveTerminationHandler()
{
    if (SignalPipe[0] < 0)
        return;
    ::sigaction(SIGTERM, &PreviousAction, nullptr);
    SignalWriteEnd.store(-1);
    for (int& end : SignalPipe) {
        ::close(end);
        end = -1;
    }
    TerminationSeen.store(false);
}

// The session manager's library ends the program when the connection breaks, unless the program
// handles the break itself: the connection is dropped and the program goes on without it.
extern "C" void OnSessionManagerLost(IceConn connection)
{
    DropLostConnection(IceConnectionNumber(connection));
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
// their loops of their own return. A window is first cancelled as the user cancels it (the progress
// window then stops its task); one that is still open at the next round is closed with its result
// Cancel (a wizard ends its own loop so), and at the round after that, as a plain dialog closes,
// whatever its own code says: a wizard's page without Cancel, a box without a Cancel button.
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
        const int tries = window->property(CloseTriesProperty).toInt();
        window->setProperty(CloseTriesProperty, tries + 1);
        auto* dialog = qobject_cast<QDialog*>(window.data());
        if (!dialog) {
            if (tries == 0)
                window->close();
            else
                window->hide();
        } else if (tries == 0) {
            dialog->reject();
        } else if (tries == 1) {
            dialog->done(QDialog::Rejected);
        } else {
            dialog->QDialog::done(QDialog::Rejected);
        }
    }
}

// The document windows of the main window, front first.
QList<QPointer<TMDIChild>> DocumentWindows(TMainForm& form)
{
    QList<QPointer<TMDIChild>> windows;
    const QList<QMdiSubWindow*> subs = form.GetMdiArea()->subWindowList(QMdiArea::StackingOrder);
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto* window = qobject_cast<TMDIChild*>((*it)->widget()))
            windows.push_back(window);
    return windows;
}

} // namespace

void AnswerSessionSave(TMainForm& form, ISessionSaveRequest& request)
{
    if (request.AllowsInteraction()) {
        // The quit's questions, but nothing closes: a checkpoint leaves the program running, and
        // the end of the session that may follow closes the windows without asking again.
        bool cancelled = false;
        {
            const TCloseAllScope asking; // a No to All answers for the documents after it too
            for (const QPointer<TMDIChild>& window : DocumentWindows(form))
                if (window && !window->QuerySave()) {
                    cancelled = true;
                    break;
                }
        }
        if (cancelled)
            request.Cancel();
        form.SaveSettings();
        return;
    }
    // Not even a message about settings that could not be written can be shown now.
    const bool unanswerable = BoxesUnanswerable();
    SetBoxesUnanswerable(true);
    form.SaveSettings();
    SetBoxesUnanswerable(unanswerable);
}

void PrepareForSessionEnd()
{
    InstallTerminationHandler();
    IceSetIOErrorHandler(&OnSessionManagerLost);
}

bool TerminationRequested()
{
    return TerminationSeen.load();
}

void DropLostConnection(int socket)
{
    if (socket < 0)
        return;
    const int quiet = ::eventfd(0, EFD_CLOEXEC);
    if (quiet < 0)
        return;
    ::dup3(quiet, socket, O_CLOEXEC);
    ::close(quiet);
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

    // In the program main has installed the handler before anything else; a SIGTERM that came since
    // waits in the pipe and ends the program as soon as its loop runs.
    OwnsHandler = InstallTerminationHandler();
    IceSetIOErrorHandler(&OnSessionManagerLost);
    if (SignalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(SignalPipe[0], bytes, sizeof bytes) > 0) {}
        EndWithoutQuestions();
    });
}

TSessionEnd::~TSessionEnd()
{
    if (OwnsHandler)
        RemoveTerminationHandler();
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
    // Also before the program's loop runs (a SIGTERM during the start): a quit asked for then would
    // be lost.
    if (QThread::currentThread()->loopLevel() != 1 || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget()) {
        CloseModalWindows();
        QTimer::singleShot(UnwindWait, this, &TSessionEnd::QuitWhenUnwound);
        return;
    }
    Form.close();
    QCoreApplication::exit(0);
}
