// The scene's side of the desktop tests (DesktopSession.h): it says what it shows on its standard
// output and runs its steps as the program's loop goes on, also inside the modal loops they open.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QRect;
class QTimer;
class QWidget;

namespace zarn::test {

// One line to the test.
void Say(const std::string& line);
// The X window of a shown window, as the window manager lists it ("0x…").
std::string WindowId(const QWidget* window);
// Shown, in a window that is on the screen in the window system's view.
bool IsOnScreen(const QWidget* widget);
// The frame of the widget's window on the screen, as the window system has it now. The widget's own
// frame geometry is noted only as the window moves or is resized: one framed by the window manager
// after that (as may happen on a busy machine) keeps a note without its frame until it moves again.
QRect FrameOnScreen(const QWidget* widget);

// Holds the interface thread as a long piece of work on it does (the program turns to no event
// meanwhile) until the test tells the scene a line (TChildProcess::Tell) or closes its standard
// input. A hold longer than the time allowed ends the scene at once, saying so.
void HoldUntilTold(std::chrono::milliseconds allowed = std::chrono::milliseconds(60000));

// Steps run in order: each waits until its condition holds (looked at every few milliseconds), then
// runs from the loop (a step may open a modal window and wait in it; the next steps still run). A
// step that waits longer than the time allowed ends the scene at once, saying which step it was.
// When the test closes the scene's standard input, the modal windows still open are closed and
// Run returns.
class TSceneSteps : public QObject {
public:
    explicit TSceneSteps(std::chrono::milliseconds allowed = std::chrono::milliseconds(60000));

    void Then(std::string what, std::function<bool()> ready, std::function<void()> run);
    int Run();

private:
    void Poll();
    void End();

    struct TStep {
        std::string What;
        std::function<bool()> Ready;
        std::function<void()> Run;
    };
    std::vector<TStep> Steps;
    std::size_t Next = 0;
    std::chrono::milliseconds Allowed;
    std::chrono::steady_clock::time_point Since;
    QTimer* Poller;
};

} // namespace zarn::test
