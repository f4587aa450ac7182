#include "foundation/ui/WindowPlace.h"

#include <QApplication>
#include <QDockWidget>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The frame the window will have: none for a frameless window; its own once framed, else that of
// another framed window of the program, else a title bar of the style's height.
QMargins ExpectedFrame(const QWidget* window)
{
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    const QMargins own = FrameOf(window);
    if (!own.isNull())
        return own;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && !other->windowFlags().testFlag(Qt::FramelessWindowHint))
            if (const QMargins frame = FrameOf(other); !frame.isNull())
                return frame;
    return {0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 0, 0};
}

// Fits a window once more when it is first on the screen: the window system has framed it then, and
// its own frame replaces the one expected. A maximised window is left as it is.
class TFitWhenFramed : public QObject {
public:
    explicit TFitWhenFramed(QWidget* window) : QObject(window), Window(window)
    {
        setObjectName(Name);
        window->installEventFilter(this);
        if (QWindow* handle = window->windowHandle())
            handle->installEventFilter(this);
    }
    static constexpr const char* Name = "FitWhenFramed";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == Window && event->type() == QEvent::Show) {
            if (QWindow* handle = Window->windowHandle())
                handle->installEventFilter(this);
        } else if (watched == Window->windowHandle() && event->type() == QEvent::Expose &&
                   Window->windowHandle()->isExposed()) {
            Window->removeEventFilter(this);
            watched->removeEventFilter(this);
            deleteLater();
            if (!Window->isMaximized() && !Window->isFullScreen())
                FitWindowOnScreen(Window);
        }
        return false;
    }

private:
    QWidget* Window;
};

} // namespace

QMargins FrameOf(const QWidget* window)
{
    const QRect client = window->geometry(), frame = window->frameGeometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

QRect FitOnWorkArea(const QRect& client, const QMargins& frame, const QRect& room, QSize smallest)
{
    if (room.isEmpty())
        return client;
    const int width =
        std::max({std::min(client.width(), room.width() - frame.left() - frame.right()), smallest.width(), 1});
    const int height =
        std::max({std::min(client.height(), room.height() - frame.top() - frame.bottom()), smallest.height(), 1});
    const int lastX = room.right() + 1 - frame.right() - width;
    const int lastY = room.bottom() + 1 - frame.bottom() - height;
    return {std::max(std::min(client.x(), lastX), room.left() + frame.left()),
            std::max(std::min(client.y(), lastY), room.top() + frame.top()), width, height};
}

QSize SmallestFit(const QWidget* window)
{
    if (!window->layout())
        return window->size();
    return window->minimumSizeHint().expandedTo(window->minimumSize());
}

void FitWindowOnScreen(QWidget* window)
{
    const Qt::WindowStates states = window->windowState();
    const Qt::WindowStates whole = Qt::WindowMaximized | Qt::WindowFullScreen;
    const bool wholeScreen = states.testAnyFlags(whole);
    const QRect normal = wholeScreen ? window->normalGeometry() : window->geometry();
    const QScreen* screen = QGuiApplication::screenAt(normal.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    // A shown window's normal placement cannot be reached while it is maximised.
    if (wholeScreen && window->isVisible())
        return;
    const bool framed = !FrameOf(window).isNull() || window->windowFlags().testFlag(Qt::FramelessWindowHint);
    if (!framed && !window->findChild<QObject*>(QLatin1String(TFitWhenFramed::Name), Qt::FindDirectChildrenOnly))
        new TFitWhenFramed(window);
    const QRect fitted = FitOnWorkArea(normal, ExpectedFrame(window), screen->availableGeometry(), SmallestFit(window));
    if (fitted == normal)
        return;
    if (!window->testAttribute(Qt::WA_Moved)) {
        // A window never placed is placed by the window system: its size alone is fitted.
        window->resize(fitted.size());
    } else if (wholeScreen) {
        // The normal placement is the one set while the window is in the normal state.
        window->setWindowState(states & ~whole);
        window->setGeometry(fitted);
        window->setWindowState(states);
    } else {
        window->setGeometry(fitted);
    }
}

void FitMainWindowOnScreen(QMainWindow* window)
{
    if (window->isWindow())
        FitWindowOnScreen(window);
    for (QWidget* bar : window->findChildren<QWidget*>())
        if (bar->isWindow() && !bar->isHidden() && (qobject_cast<QToolBar*>(bar) || qobject_cast<QDockWidget*>(bar)))
            FitWindowOnScreen(bar);
}
