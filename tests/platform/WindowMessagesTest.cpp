#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <thread>
#include <vector>

namespace {

class TRecordingWindow : public QObject {
public:
    std::vector<unsigned> received;

    bool event(QEvent* e) override
    {
        if (e->type() == TWindowMessageEvent::EventType()) {
            received.push_back(static_cast<TWindowMessageEvent*>(e)->Msg);
            return true;
        }
        return QObject::event(e);
    }
};

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    return *QCoreApplication::instance();
}

TEST(WindowMessages, ArriveInOrderOnTheWindowThreadFromAnyThread)
{
    App();
    TRecordingWindow window;
    std::thread poster([&] {
        PostWindowMessage(&window, ZM_PLAYER_TAKEN, 1, 0);
        PostWindowMessage(&window, ZM_PLAY_END, 2, 0);
    });
    poster.join();
    EXPECT_TRUE(window.received.empty()); // nothing is delivered before the loop runs
    QCoreApplication::processEvents();
    EXPECT_EQ(window.received, (std::vector<unsigned>{ZM_PLAYER_TAKEN, ZM_PLAY_END}));
}

TEST(WindowMessages, PostingToAClosedOrEmptyWindowDoesNothing)
{
    App();
    auto window = std::make_unique<TRecordingWindow>();
    TWindowRef ref(window.get());
    PostWindowMessage(ref, ZM_PLAY_END); // queued, then the window goes
    window.reset();
    EXPECT_FALSE(ref);
    PostWindowMessage(ref, ZM_PLAY_END);
    PostWindowMessage(TWindowRef(), ZM_PLAY_END);
    QCoreApplication::processEvents(); // must not touch the destroyed window
}

} // namespace
