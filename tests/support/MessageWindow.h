// A window for tests that records the messages posted to it (platform/WindowMessages.h); they are
// delivered when the test runs the event loop.
#pragma once

#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QObject>

#include <cstdint>
#include <vector>

namespace zarn::test {

class TMessageWindow : public QObject {
public:
    struct TMessage {
        unsigned Msg;
        std::intptr_t WParam;
        std::intptr_t LParam = 0;
        bool operator==(const TMessage&) const = default;
    };
    std::vector<TMessage> Received;

    bool event(QEvent* e) override
    {
        if (e->type() == TWindowMessageEvent::EventType()) {
            auto* m = static_cast<TWindowMessageEvent*>(e);
            Received.push_back({m->Msg, m->WParam, m->LParam});
            return true;
        }
        return QObject::event(e);
    }
};

// A QCoreApplication for the test program (none exists in the non-widget tests).
inline void EnsureQtApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

} // namespace zarn::test
