#include "foundation/ui/ServerWaitInput.h"

#include "platform/BoundedServerAccess.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <optional>
#include <vector>

namespace {

// How long the queue is emptied at most: the window system's input reaches the loop through events of its own.
constexpr int TakingTime = 100;

bool IsQuitKey(const QAction* quit, const QKeyEvent* key)
{
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    for (const QKeySequence& keys : quit->shortcuts())
        if (keys == pressed)
            return true;
    return false;
}

// Takes the user's input out of the queue, noting a quit, until a modal window or popup that was not there as it
// began comes up: from then on the input is the user's answer to that window.
class TInputTaker final : public QObject {
public:
    TInputTaker(QWidget* mainWindow, QAction* quit) : MainWindow(mainWindow), Quit(quit)
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && (window->isModal() || window->windowType() == Qt::Popup))
                Present.emplace_back(window);
    }

    bool QuitAsked = false;
    bool Released = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!Released && NewWindowUp())
            Released = true;
        if (Released || !event->spontaneous())
            return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // No command takes the key: the key itself comes next.
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (Quit && IsQuitKey(Quit, static_cast<QKeyEvent*>(event)) && QuitReachable())
                QuitAsked = true;
            return true;
        case QEvent::Close:
            // A window that a modal one blocks gets no close from the window system at all.
            if (!MainWindow || (watched != MainWindow && watched != MainWindow->windowHandle()))
                return false;
            if (QuitReachable())
                QuitAsked = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }

private:
    bool QuitReachable() const { return Quit && Quit->isEnabled() && !QApplication::activeModalWidget(); }

    bool NewWindowUp() const
    {
        for (QWidget* window : {QApplication::activeModalWidget(), QApplication::activePopupWidget()}) {
            if (!window)
                continue;
            bool present = false;
            for (const QPointer<QWidget>& known : Present)
                present = present || known == window;
            if (!present)
                return true;
        }
        return false;
    }

    QPointer<QWidget> MainWindow;
    QPointer<QAction> Quit;
    std::vector<QPointer<QWidget>> Present;
};

} // namespace

class TServerWaitWatch::TImpl final : public QObject {
public:
    TImpl(QWidget* mainWindow, QAction* quit) : MainWindow(mainWindow), Quit(quit)
    {
        WaitsSeen = GetServerWaitsHere();
        Action.emplace();
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TImpl::Turned);
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, &TImpl::Turned);
        }
    }

    static inline QPointer<TImpl> Current;

    void EndFreeze(QWidget* window)
    {
        const unsigned waits = GetServerWaitsHere();
        if (waits == WaitsSeen || Taking)
            return;
        WaitsSeen = waits;
        // Installed last, it sees each event before every other filter does.
        Taking = std::make_unique<TInputTaker>(MainWindow, Quit);
        qApp->installEventFilter(Taking.get());
        if (window) {
            // Inside the window's showing, before it keeps the other windows from their input (the toolkit drops
            // what they get then): only what the window system delivers, no timer and no queued call, which could
            // close the window before its own loop began and leave that loop running for good.
            QWindowSystemInterface::sendWindowSystemEvents(QEventLoop::AllEvents);
        } else {
            const QPointer<TImpl> alive(this);
            QCoreApplication::processEvents(QEventLoop::AllEvents, TakingTime);
            if (!alive)
                return;
        }
        const std::unique_ptr<TInputTaker> taker = std::move(Taking);
        qApp->removeEventFilter(taker.get());
        if (taker->QuitAsked)
            AskQuit(qobject_cast<QMessageBox*>(window) ? nullptr : window);
    }

private:
    // The event loop turns: a freeze ends here (its input goes where the window system sends it), and the next wait
    // is the next action's. The turns of the loop that takes input are not the user's, unless a window came up in it.
    // A quit asked for goes on once nothing stands in its way.
    void Turned()
    {
        if (Taking && !Taking->Released)
            return;
        WaitsSeen = GetServerWaitsHere();
        Action.reset();
        Action.emplace();
        if (QuitPending && !QuitPosted && QuitCanGo())
            PostQuit();
    }

    void AskQuit(QWidget* window)
    {
        if (window)
            Over = window;
        if (QuitPending)
            return;
        QuitPending = true;
        OverClosed = false;
        PostQuit();
    }

    void PostQuit()
    {
        QuitPosted = true;
        QMetaObject::invokeMethod(this, &TImpl::QuitOnceUnblocked, Qt::QueuedConnection);
    }

    // Whether the quit may go on now: not while input is taken, nor while a box, a question or a menu is open; the
    // window the freeze ended in is closed first.
    bool QuitCanGo() const
    {
        if (Taking)
            return false;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal == Over && !OverClosed)
            return true;
        return !modal && !QApplication::activePopupWidget();
    }

    // The quit, from the event loop; a later turn of the loop tries again while something stands in its way.
    void QuitOnceUnblocked()
    {
        QuitPosted = false;
        if (!Quit) {
            QuitPending = false;
            return;
        }
        if (!QuitCanGo())
            return;
        if (Over && QApplication::activeModalWidget() == Over) {
            OverClosed = true;
            Over->close();
            if (!QuitCanGo())
                return;
        }
        QuitPending = false;
        Over = nullptr;
        Quit->trigger();
    }

    QPointer<QWidget> MainWindow;
    QPointer<QAction> Quit;
    unsigned WaitsSeen = 0;                  // the waits of this thread as the last freeze ended
    std::optional<TServerWaitBudget> Action; // the bound of the current action's waits
    std::unique_ptr<TInputTaker> Taking;     // taking input now
    QPointer<QWidget> Over;                  // the window a freeze with a quit ended in
    bool OverClosed = false;
    bool QuitPending = false;
    bool QuitPosted = false;
};

TServerWaitWatch::TServerWaitWatch(QWidget* mainWindow, QAction* quit)
{
    if (!qApp || QThread::currentThread() != qApp->thread())
        return;
    impl = std::make_unique<TImpl>(mainWindow, quit);
    TImpl::Current = impl.get();
}

TServerWaitWatch::~TServerWaitWatch() = default;

void EndServerWaitFreeze(QWidget* window)
{
    if (!qApp || QThread::currentThread() != qApp->thread() || !TServerWaitWatch::TImpl::Current)
        return;
    TServerWaitWatch::TImpl::Current->EndFreeze(window);
}
