/*
 * Plays the window manager and the user by handing events to Qt through QWindowSystemInterface,
 * where platform plugins deliver theirs. What the window manager does is delivered synchronously
 * and has been handled when the call returns; what the user does is queued for the event loop.
 */
#include "tests/support/WindowSystem.h"

#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

namespace zarn::test {

namespace {

using Now = QWindowSystemInterface::SynchronousDelivery;
using Later = QWindowSystemInterface::AsynchronousDelivery;

QWindow* Handle(QWidget* window)
{
    // Events go to the top-level window. Its handle is null until the native window has been
    // created, and the callers then do nothing.
    return window ? window->window()->windowHandle() : nullptr;
}

} // namespace

void WindowManagerMinimises(QWidget* window)
{
    QWindow* handle = Handle(window);
    if (!handle)
        return;
    // Only the minimised flag is added, so a maximised window is still maximised after
    // WindowManagerRestores clears that flag.
    QWindowSystemInterface::handleWindowStateChanged<Now>(handle, handle->windowStates() | Qt::WindowMinimized);
    QWindowSystemInterface::handleExposeEvent<Now>(handle, QRegion());
}

void WindowManagerRestores(QWidget* window)
{
    QWindow* handle = Handle(window);
    if (!handle)
        return;
    QWindowSystemInterface::handleWindowStateChanged<Now>(handle, handle->windowStates() & ~Qt::WindowMinimized);
    // The region is in the window's own coordinates, from (0, 0) over its whole size; an empty one
    // means not exposed.
    QWindowSystemInterface::handleExposeEvent<Now>(handle, QRegion(QRect(QPoint(), handle->size())));
}

void WindowManagerActivates(QWidget* window)
{
    if (QWindow* handle = Handle(window))
        QWindowSystemInterface::handleWindowActivated<Now>(handle, Qt::ActiveWindowFocusReason);
}

void UserClicksKeyLater(QWindow* window, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QWindowSystemInterface::handleKeyEvent<Later>(window, QEvent::KeyPress, key, modifiers, text);
    QWindowSystemInterface::handleKeyEvent<Later>(window, QEvent::KeyRelease, key, modifiers, text);
}

void UserClosesLater(QWindow* window)
{
    QWindowSystemInterface::handleCloseEvent<Later>(window);
}

void UserClicksLater(QWidget* widget)
{
    QWindow* handle = Handle(widget);
    if (!handle)
        return;
    const QPoint middle = widget->rect().center();
    // The event goes to the top-level window, so the position is relative to that window, not to
    // the widget.
    const QPointF local = widget->mapTo(widget->window(), middle);
    const QPointF global = widget->mapToGlobal(middle);
    QWindowSystemInterface::handleMouseEvent<Later>(handle, local, global, Qt::LeftButton, Qt::LeftButton,
                                                    QEvent::MouseButtonPress);
    // The first button argument is what is held after the event: left at the press, none at the
    // release.
    QWindowSystemInterface::handleMouseEvent<Later>(handle, local, global, Qt::NoButton, Qt::LeftButton,
                                                    QEvent::MouseButtonRelease);
}

} // namespace zarn::test
