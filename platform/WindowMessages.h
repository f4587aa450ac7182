// Messages that players, recorders and engines post to a window from their own threads. A window is
// named by a TWindowRef (a guarded pointer to its QObject); posting to a window that is gone, or to no
// window, does nothing. Messages arrive on the application's thread as a TWindowMessageEvent, in the order
// they were posted; the window handles them in its event() override.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <mutex>

// Message numbers the program's windows exchange.
enum : unsigned {
    ZM_PLAYER_TAKEN = 2027,      // the shared notes player was taken by another window (wParam: the owner object)
    ZM_TOOLBAR_CUSTOMIZE = 1101, // the main window's toolbar customising form opened
    ZM_RT_AUTOSTART = 33169,     // real-time auto start: the first note of an automatic recording sounded
    ZM_RT_NOTE = 33170,          // real-time note event (wParam: key in bits 24-30, bit 31 note-on; lParam: ms)
    ZM_PLAY_END = 33770,         // playback ended by itself (wParam: the player's address)
};

class TWindowMessageEvent : public QEvent {
public:
    TWindowMessageEvent(unsigned msg, std::intptr_t wParam, std::intptr_t lParam);

    // The event type every window message is posted with.
    static QEvent::Type EventType();

    unsigned Msg;
    std::intptr_t WParam;
    std::intptr_t LParam;
};

// A window that messages can be posted to. Copyable; empty when default-constructed.
class TWindowRef {
public:
    TWindowRef() = default;
    TWindowRef(QObject* window) : window(window) {}

    QObject* Get() const { return window.data(); }
    explicit operator bool() const { return !window.isNull(); }
    bool operator==(const TWindowRef& other) const { return window.data() == other.window.data(); }

private:
    QPointer<QObject> window;
};

// Queues the message for the window and returns at once; safe from any thread. Does nothing when the
// window is empty or destroyed (messages queued for a window that is destroyed later are dropped).
void PostWindowMessage(const TWindowRef& window, unsigned msg, std::intptr_t wParam = 0, std::intptr_t lParam = 0);

// The queue behind PostWindowMessage: one object on the application's thread that turns queued
// messages into window events there, in the order they were posted.
class TPostedWindowMessages : public QObject {
    Q_OBJECT
public:
    static TPostedWindowMessages& Instance();
    void Post(const TWindowRef& window, unsigned msg, std::intptr_t wParam, std::intptr_t lParam);

public slots:
    void Deliver();

private:
    struct TPosted {
        TWindowRef Window;
        unsigned Msg = 0;
        std::intptr_t WParam = 0;
        std::intptr_t LParam = 0;
    };
    std::mutex mutex;
    std::deque<TPosted> queue;
};
