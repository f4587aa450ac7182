#include "platform/WindowMessages.h"

#include <QCoreApplication>

TWindowMessageEvent::TWindowMessageEvent(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
    : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam)
{
}

QEvent::Type TWindowMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(const TWindowRef& window, unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
{
    // QPointer is only a hint here: the window may go between the check and the post, and Qt then
    // drops the event with the window's other posted events.
    if (QObject* target = window.Get())
        QCoreApplication::postEvent(target, new TWindowMessageEvent(msg, wParam, lParam));
}
