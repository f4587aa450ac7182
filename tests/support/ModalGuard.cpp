// The modal-dialog guard of the widget tests (see ModalGuard.h).
#include "tests/support/ModalGuard.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace zarn::test {

namespace {

// The names of the arrangements held now (one entry per arrangement).
std::vector<const std::vector<std::string>*> held;

// Kept on a modal window when it is shown: the loop level it was shown from, and whether an
// arrangement named it then.
constexpr const char* ShowLevelProperty = "zarnTestModalShowLevel";
constexpr const char* ShownArrangedProperty = "zarnTestModalArranged";

bool IsModalWindow(const QWidget* widget)
{
    return widget->isWindow() && widget->windowModality() != Qt::NonModal;
}

// Windows that end by themselves: the progress window of a long task closes when its task ends.
bool ClosesByItself(const QWidget* widget)
{
    return widget->inherits("TiLongOperationForm");
}

bool IsNamed(const QWidget* window, const std::string& name)
{
    return window->objectName() == QString::fromStdString(name) || window->inherits(name.c_str());
}

// A modal window that waits in an event loop deeper than the one it was shown from, and that no
// arrangement names.
bool WaitsUnarranged(const QWidget* widget)
{
    if (!widget || !widget->isVisible() || !IsModalWindow(widget) || ClosesByItself(widget))
        return false;
    if (widget->property(ShownArrangedProperty).toBool() || TArrangedModal::Covers(widget))
        return false;
    return QThread::currentThread()->loopLevel() > widget->property(ShowLevelProperty).toInt();
}

// Such a window fails the test and is closed.
void Judge(QWidget* widget)
{
    if (!WaitsUnarranged(widget))
        return;
    ADD_FAILURE() << "A modal window waits for an answer that the test did not arrange: \""
                  << widget->windowTitle().toStdString() << "\" (" << widget->metaObject()->className()
                  << "). Hold a zarn::test::TArrangedModal naming it where the test answers it.";
    if (auto* dialog = qobject_cast<QDialog*>(widget))
        dialog->reject();
    else
        widget->close();
}

// Judged from the next round of events, inside the loop that runs then.
void JudgeSoon(QWidget* widget)
{
    QMetaObject::invokeMethod(qApp, [window = QPointer<QWidget>(widget)] { Judge(window); }, Qt::QueuedConnection);
}

class TModalGuard : public QObject {
public:
    using QObject::QObject;

    // Called whenever an event loop is about to wait: a modal window on top that was shown before
    // (show, then exec) waits in this loop.
    void LoopWaits()
    {
        if (QApplication::activePopupWidget())
            return; // a menu's own loop
        if (QWidget* top = QApplication::activeModalWidget(); WaitsUnarranged(top))
            JudgeSoon(top);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!IsModalWindow(widget))
            return false;
        // A test may show a modal form without a loop of its own and look at it; only a window that
        // waits in an event loop of its own (exec) would wait for a click forever. Inside such a loop
        // the thread's loop level is deeper than now.
        widget->setProperty(ShowLevelProperty, QThread::currentThread()->loopLevel());
        widget->setProperty(ShownArrangedProperty, TArrangedModal::Covers(widget));
        JudgeSoon(widget);
        return false;
    }
};

} // namespace

TArrangedModal::TArrangedModal(std::initializer_list<std::string> names) : Names(names)
{
    held.push_back(&Names);
}

TArrangedModal::~TArrangedModal()
{
    held.erase(std::find(held.begin(), held.end(), &Names));
}

bool TArrangedModal::Covers(const QWidget* window)
{
    return std::any_of(held.begin(), held.end(), [window](const std::vector<std::string>* names) {
        return std::any_of(names->begin(), names->end(),
                           [window](const std::string& name) { return IsNamed(window, name); });
    });
}

void InstallModalGuard()
{
    static TModalGuard* guard = nullptr;
    if (!guard) {
        guard = new TModalGuard(qApp);
        qApp->installEventFilter(guard);
        QObject::connect(QAbstractEventDispatcher::instance(qApp->thread()), &QAbstractEventDispatcher::aboutToBlock,
                         guard, [] { guard->LoopWaits(); });
    }
}

} // namespace zarn::test
