#include "foundation/ui/ServerWaitInput.h"

#include "platform/BoundedServerAccess.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

QPointer<QWidget> MainWindow;
QPointer<QAction> Quit;
unsigned WaitsTaken = 0; // the waits on the interface thread whose input was taken

// How long the queue is emptied at most: the window system's input reaches the loop through events of its own.
constexpr int TakingTime = 100;

bool QuitReachable()
{
    return Quit && Quit->isEnabled() && !QApplication::activeModalWidget();
}

bool IsQuitKey(const QKeyEvent* key)
{
    if (!Quit)
        return false;
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    for (const QKeySequence& keys : Quit->shortcuts())
        if (keys == pressed)
            return true;
    return false;
}

// Takes the user's input out of the queue, noting a quit.
class TInputTaker final : public QObject {
public:
    bool QuitAsked = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!event->spontaneous())
            return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // No command takes the key: the key itself comes next.
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (IsQuitKey(static_cast<QKeyEvent*>(event)) && QuitReachable())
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
};

void QuitOnceUnblocked()
{
    if (!Quit)
        return;
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(50, qApp, QuitOnceUnblocked);
        return;
    }
    Quit->trigger();
}

} // namespace

void SetQuitAfterServerWaits(QWidget* mainWindow, QAction* quit)
{
    MainWindow = mainWindow;
    Quit = quit;
}

bool TakeInputOfServerWaits()
{
    if (!qApp || QThread::currentThread() != qApp->thread())
        return false;
    const unsigned waits = GetServerWaitsHere();
    if (waits == WaitsTaken)
        return false;
    WaitsTaken = waits;
    // Installed last, it sees each event before every other filter does.
    TInputTaker taker;
    qApp->installEventFilter(&taker);
    QCoreApplication::processEvents(QEventLoop::AllEvents, TakingTime);
    qApp->removeEventFilter(&taker);
    return taker.QuitAsked;
}

void QuitAsAskedDuringServerWait()
{
    if (qApp)
        QMetaObject::invokeMethod(qApp, QuitOnceUnblocked, Qt::QueuedConnection);
}
