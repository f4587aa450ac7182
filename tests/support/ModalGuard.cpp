// The modal-dialog guard of the widget tests (see ModalGuard.h).
#include "tests/support/ModalGuard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

namespace zarn::test {

namespace {

int arrangedCount = 0;

bool IsModalWindow(const QWidget* widget)
{
    return widget->isWindow() && widget->windowModality() != Qt::NonModal;
}

// Windows that end by themselves: the progress window of a long task closes when its task ends.
bool ClosesByItself(const QWidget* widget)
{
    return widget->inherits("TiLongOperationForm");
}

class TModalGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!IsModalWindow(widget) || ClosesByItself(widget) || TArrangedModal::Active())
            return false;
        // A test may show a modal form without a loop of its own and look at it; only a window that
        // waits in an event loop of its own (exec) would wait for a click forever. The check runs from
        // the next round of events: inside such a loop the thread's loop level is deeper than now.
        const int level = QThread::currentThread()->loopLevel();
        QPointer<QWidget> window(widget);
        QMetaObject::invokeMethod(
            qApp,
            [window, level] {
                if (!window || !window->isVisible() || QThread::currentThread()->loopLevel() <= level)
                    return;
                ADD_FAILURE() << "A modal window waits for an answer that the test did not arrange: \""
                              << window->windowTitle().toStdString() << "\" ("
                              << window->metaObject()->className()
                              << "). Hold a zarn::test::TArrangedModal where the test answers it.";
                if (auto* dialog = qobject_cast<QDialog*>(window.data()))
                    dialog->reject();
                else
                    window->close();
            },
            Qt::QueuedConnection);
        return false;
    }
};

} // namespace

TArrangedModal::TArrangedModal() { ++arrangedCount; }
TArrangedModal::~TArrangedModal() { --arrangedCount; }
bool TArrangedModal::Active() { return arrangedCount > 0; }

void InstallModalGuard()
{
    static TModalGuard* guard = nullptr;
    if (!guard) {
        guard = new TModalGuard(qApp);
        qApp->installEventFilter(guard);
    }
}

} // namespace zarn::test
