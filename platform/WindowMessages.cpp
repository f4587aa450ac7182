#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <mutex>

TWindowMessageEvent::TWindowMessageEvent(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
    : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam)
{
}

QEvent::Type TWindowMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The messages wait in a queue of ours, under our own lock, and the window's event is made on the
// window's thread when the queue is delivered. Qt's posted events are handed between threads under
// Qt's internal locks, which a thread checker cannot see; this way everything a poster writes is
// handed over under a lock it can.
TPostedWindowMessages& TPostedWindowMessages::Instance()
{
    static TPostedWindowMessages* const instance = [] {
        auto* messages = new TPostedWindowMessages;
        messages->moveToThread(QCoreApplication::instance()->thread());
        return messages;
    }();
    return *instance;
}

void TPostedWindowMessages::Post(const TWindowRef& window, unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
{
    {
        std::lock_guard lock(mutex);
        queue.push_back({window, msg, wParam, lParam});
    }
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void TPostedWindowMessages::Deliver()
{
    for (;;) {
        TPosted posted;
        {
            std::lock_guard lock(mutex);
            if (queue.empty())
                return;
            posted = queue.front();
            queue.pop_front();
        }
        if (QObject* target = posted.Window.Get()) {
            TWindowMessageEvent event(posted.Msg, posted.WParam, posted.LParam);
            QCoreApplication::sendEvent(target, &event);
        }
    }
}

void PostWindowMessage(const TWindowRef& window, unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
{
    // QPointer is only a hint here: the window may go between the check and the post; the message is
    // then dropped when it is delivered.
    if (!window.Get() || !QCoreApplication::instance())
        return;
    TPostedWindowMessages::Instance().Post(window, msg, wParam, lParam);
}
