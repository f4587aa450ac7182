#include "app/ui/SessionEnd.h"

#include "app/DocumentSaving.h"
#include "app/ui/MDIChild.h"
#include "app/ui/MainForm.h"
#include "foundation/MessageBoxes.h"
#include "foundation/SessionEnding.h"
#include "platform/BoundedServerAccess.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>

// After the toolkit's headers: the X headers define names (Status) that the toolkit's use.
#include "app/ui/SessionClientRecord.h"

#include <X11/ICE/ICEconn.h>
#include <X11/ICE/ICElib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// How often a quit waiting for a box's or dialog's own loop to return looks again.
constexpr std::chrono::milliseconds UnwindWait{50};

// How many times the session's end has tried to close a modal window (a property of the window).
constexpr const char* CloseTriesProperty = "zarnSessionEndCloseTries";

// The signals that ask the program to end: SIGTERM (the desktop's logout, a plain kill), SIGHUP
// (the terminal it was started from closes) and SIGINT (Ctrl+C there). SIGQUIT keeps its own meaning,
// an end with a core dump.
constexpr std::array<int, 3> EndSignals = {SIGTERM, SIGHUP, SIGINT};

// The self-pipe of the end signals: the handler notes the signal and writes a byte, the interface
// thread reads it. Made by main before anything else, or by the first TSessionEnd.
int SignalPipe[2] = {-1, -1};
std::atomic<int> SignalWriteEnd{-1};
std::atomic<bool> TerminationSeen{false};
std::array<struct sigaction, EndSignals.size()> PreviousActions{};
std::array<bool, EndSignals.size()> Handled{};

extern "C" void OnTerminate(int)
{
    const int saved = errno;
    TerminationSeen.store(true);
    // Nothing waits for a sound server any more: the program ends.
    SetServerWaitsAbandoned(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(SignalWriteEnd.load(), &byte, 1);
    errno = saved;
}

// Makes the pipe and installs the handler; false when they were there already or cannot be made.
// A SIGHUP or SIGINT that the program was started to ignore (nohup, a job in the background) stays
// ignored.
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
    for (std::size_t i = 0; i < EndSignals.size(); ++i) {
        ::sigaction(EndSignals[i], nullptr, &PreviousActions[i]);
        Handled[i] = EndSignals[i] == SIGTERM || PreviousActions[i].sa_handler != SIG_IGN;
        if (Handled[i])
            ::sigaction(EndSignals[i], &action, nullptr);
    }
    return true;
}

void RemoveTerminationHandler()
{
    if (SignalPipe[0] < 0)
        return;
    for (std::size_t i = 0; i < EndSignals.size(); ++i)
        if (Handled[i])
            ::sigaction(EndSignals[i], &PreviousActions[i], nullptr);
    SignalWriteEnd.store(-1);
    for (int& end : SignalPipe) {
        ::close(end);
        end = -1;
    }
    TerminationSeen.store(false);
}

// The program's connection to the session manager (the toolkit's, opened before the program's run),
// noted by ICE's watch of its connections; null when there is none.
IceConn SessionConnection = nullptr;
// The session manager has gone away: the connection is dropped, and nothing is asked of it again.
bool SessionManagerLost = false;

extern "C" void OnIceConnection(IceConn connection, IcePointer, Bool opening, IcePointer*)
{
    if (opening)
        SessionConnection = connection;
    else if (connection == SessionConnection)
        SessionConnection = nullptr;
}

// The session protocol's end of the connection (the toolkit's client), read from ICE's record of the
// protocols that run on the connection; null when there is none.
SmcConn SessionClient()
{
    if (!SessionConnection || !SessionConnection->process_msg_info)
        return nullptr;
    const int count = SessionConnection->his_max_opcode - SessionConnection->his_min_opcode + 1;
    for (int i = 0; i < count; ++i) {
        const _IceProcessMsgInfo& info = SessionConnection->process_msg_info[i];
        if (info.in_use && !info.accept_flag && info.protocol && info.protocol->protocol_name &&
            std::strcmp(info.protocol->protocol_name, "XSMP") == 0)
            return static_cast<SmcConn>(info.client_data);
    }
    return nullptr;
}

} // namespace

TSessionLibraryView SessionLibraryView()
{
    return {&SmcGetIceConnection, &SmcProtocolVersion, &SmcProtocolRevision, &SmcClientID};
}

bool CallShutdownCancelled(SmcConn client, const TSessionLibraryView& library)
{
    if (!client)
        return false;
    const auto* start = reinterpret_cast<const TSmcConnectionStart*>(client);
    if (start->Connection != library.Connection(client) || start->ProtocolVersion != library.ProtocolVersion(client) ||
        start->ProtocolRevision != library.ProtocolRevision(client))
        return false;
    // The id that the library gives is a copy: the record's own must read the same, up to its end (and no further
    // than the copy's length, so that a record of another layout is not read beyond what the check needs).
    if (!start->ClientId)
        return false;
    char* id = library.ClientId(client);
    const bool sameId = id && std::strncmp(start->ClientId, id, std::strlen(id) + 1) == 0;
    std::free(id);
    if (!sameId)
        return false;
    // The toolkit registers all four callbacks, each with the same client data.
    const SmcCallbacks& callbacks = start->Callbacks;
    const SmPointer data = callbacks.shutdown_cancelled.client_data;
    if (!callbacks.save_yourself.callback || !callbacks.die.callback || !callbacks.save_complete.callback ||
        !callbacks.shutdown_cancelled.callback || callbacks.save_yourself.client_data != data ||
        callbacks.die.client_data != data || callbacks.save_complete.client_data != data)
        return false;
    callbacks.shutdown_cancelled.callback(client, data);
    return true;
}

namespace {

// Tells the toolkit's session manager that its wait for leave to talk to the user ended without the
// leave: it then takes the request as one without it and does not end an interaction that never
// began (an InteractDone without the manager's Interact is an error to the manager). The toolkit
// learns this from the manager's word that the session's end was cancelled, whose handling ends the
// wait and forgets the leave asked for, and nothing else; it is passed on only where the record
// reads as the session library's (else the toolkit goes on as it would).
void ForgetToolkitInteractionWait()
{
    CallShutdownCancelled(SessionClient());
}

// The wait for the session manager's leave to talk to the user, which the toolkit's session manager
// spends in an event loop of its own (without a window) until the manager answers: the number of
// loops that ran when the wait began (the wait's loop is the next one), -1 when there is no wait.
int InteractionWaitLoop = -1;
// The wait was ended by the program, not by the manager's answer.
bool InteractionWaitEnded = false;

// Ends the event loop at that depth (0 is the program's own loop); false when it does not run. The
// wait for leave to talk to the user ends without the leave.
bool ExitLoopAt(int depth)
{
    // The toolkit's record of the loops that run in the interface thread, which the application
    // object lives in.
    const QStack<QEventLoop*>& loops =
        QObjectPrivate::get(QCoreApplication::instance())->threadData.loadRelaxed()->eventLoops;
    if (depth < 0 || depth >= loops.size())
        return false;
    if (depth == InteractionWaitLoop) {
        InteractionWaitEnded = true;
        ForgetToolkitInteractionWait();
    }
    loops.at(depth)->exit(0);
    return true;
}

// Ends the wait for leave to talk to the user, whose answer no longer comes: its loop returns, and
// the request goes on without the leave. A wait whose loop has not begun yet (the connection broke
// while the request was sent) is ended as soon as its loop runs.
void EndInteractionWait()
{
    if (InteractionWaitLoop < 0 || InteractionWaitEnded)
        return;
    InteractionWaitEnded = true;
    if (!ExitLoopAt(InteractionWaitLoop))
        QTimer::singleShot(0, QCoreApplication::instance(), [] { ExitLoopAt(InteractionWaitLoop); });
}

// The session manager's library ends the program when the connection breaks, unless the program
// handles the break itself: the connection is dropped and the program goes on without it. A wait
// for the manager's leave to talk to the user ends, and the request that asked for it ends as if the
// leave were refused (TQtSessionRequest::Lost).
extern "C" void OnSessionManagerLost(IceConn connection)
{
    SessionManagerLost = true;
    DropLostConnection(IceConnectionNumber(connection));
    EndInteractionWait();
}

extern "C" void OnBrokenPipe(int) {}

// A session manager that goes away is let go instead of ending the program: its library's handler of
// a broken connection is replaced, and a write to its socket after it went (SIGPIPE) fails with EPIPE,
// which that library reports as a broken connection, instead of ending the program by the signal. A
// handler rather than ignoring the signal, so that programs started from here get its default back.
// The connection itself is noted as it opens (SessionConnection).
void LetLostSessionManagerGo()
{
    IceSetIOErrorHandler(&OnSessionManagerLost);
    static const bool watching = IceAddConnectionWatch(&OnIceConnection, nullptr) != 0;
    (void)watching;
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return;
    struct sigaction action {};
    action.sa_handler = &OnBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

class TQtSessionRequest final : public ISessionSaveRequest {
public:
    explicit TQtSessionRequest(QSessionManager& manager) : Manager(manager) {}
    bool AllowsInteraction() override
    {
        // A manager that has gone answers nothing: the toolkit would wait for its leave for ever.
        if (SessionManagerLost)
            return false;
        InteractionWaitLoop = QThread::currentThread()->loopLevel();
        InteractionWaitEnded = false;
        const bool allowed = Manager.allowsInteraction();
        const bool ended = InteractionWaitEnded;
        InteractionWaitLoop = -1;
        InteractionWaitEnded = false;
        return allowed && !ended && !SessionManagerLost;
    }
    void Cancel() override { Manager.cancel(); }
    bool Lost() const override { return SessionManagerLost; }

private:
    QSessionManager& Manager;
};

// Closes the open menu and every modal window (a box, a dialog, a wizard, the progress window) but
// those in `kept`: their loops of their own return. A window is first cancelled as the user cancels
// it (the progress window then stops its task); one that is still open at the next round is closed
// with its result Cancel (a wizard ends its own loop so), and at the round after that, as a plain
// dialog closes, whatever its own code says: a wizard's page without Cancel, a box without a Cancel
// button.
void CloseModalWindows(const QList<QPointer<QWidget>>& kept = {})
{
    const auto isKept = [&kept](QWidget* window) {
        return std::any_of(kept.begin(), kept.end(), [window](const QPointer<QWidget>& k) { return k == window; });
    };
    if (QWidget* popup = QApplication::activePopupWidget(); popup && !isKept(popup))
        popup->close();
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows.push_back(window);
    for (const QPointer<QWidget>& window : windows) {
        if (!window || !window->isVisible() || !window->isModal() || isKept(window))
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

// While the questions of a request to save are asked: once the session manager has gone, nobody
// waits for their answers, and they end as if the leave to ask had been refused. The windows opened
// since they began (the question, the dialog or box of a save that a Yes began) close unanswered,
// as the session's end closes them, and no box shows until they have ended; the windows that were
// open before stay.
class TQuestionsWatch {
public:
    explicit TQuestionsWatch(ISessionSaveRequest& request) : Request(request)
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                OpenBefore.push_back(window);
        Timer.setInterval(UnwindWait);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Look(); });
        Timer.start();
    }
    ~TQuestionsWatch()
    {
        if (Stopped)
            SetBoxesUnanswerable(WereUnanswerable || SessionEnding());
    }
    TQuestionsWatch(const TQuestionsWatch&) = delete;
    TQuestionsWatch& operator=(const TQuestionsWatch&) = delete;

private:
    void Look()
    {
        if (!Stopped) {
            if (!Request.Lost())
                return;
            Stopped = true;
            WereUnanswerable = BoxesUnanswerable();
            SetBoxesUnanswerable(true);
        }
        CloseModalWindows(OpenBefore);
    }

    ISessionSaveRequest& Request;
    QList<QPointer<QWidget>> OpenBefore;
    QTimer Timer;
    bool Stopped = false;
    bool WereUnanswerable = false;
};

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
    // Leave to talk to the user is asked for only where there is something to ask: the session
    // manager holds up the session's end for the program's questions. While the program waits for
    // the leave, the session's end may begin, which asks nothing, or the manager may go, which has
    // nobody wait for an answer.
    const QList<QPointer<TMDIChild>> windows = DocumentWindows(form);
    const bool changes = std::any_of(windows.begin(), windows.end(),
                                     [](const QPointer<TMDIChild>& window) { return window && AsksToSave(*window); });
    if (changes && !SessionEnding() && !request.Lost() && request.AllowsInteraction() && !SessionEnding() &&
        !request.Lost()) {
        // The quit's questions, but nothing closes: a checkpoint leaves the program running, and
        // the end of the session that may follow closes the windows without asking again.
        bool cancelled = false;
        {
            const TQuestionsWatch watch(request);
            const TCloseAllScope asking; // a No to All answers for the documents after it too
            for (const QPointer<TMDIChild>& window : DocumentWindows(form)) {
                if (request.Lost())
                    break;
                if (window && !window->QuerySave()) {
                    cancelled = true;
                    break;
                }
            }
        }
        if (!request.Lost()) {
            if (cancelled)
                request.Cancel();
            form.SaveSettings();
            return;
        }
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
    LetLostSessionManagerGo();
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
    LetLostSessionManagerGo();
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
    SetServerWaitsAbandoned(false);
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
    SetServerWaitsAbandoned(true);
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
    const int level = QThread::currentThread()->loopLevel();
    if (level != 1 || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        // A loop with no window left to close (the session manager's wait for its leave to talk to
        // the user, a drag) ends as the toolkit's quit would end it; the loops below it go on until
        // they return.
        if (level > 1 && !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
            ExitLoopAt(level - 1);
        CloseModalWindows();
        QTimer::singleShot(UnwindWait, this, &TSessionEnd::QuitWhenUnwound);
        return;
    }
    Form.close();
    QCoreApplication::exit(0);
}
