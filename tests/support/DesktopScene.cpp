#include "tests/support/DesktopScene.h"

#include "tests/support/DesktopSession.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace zarn::test {

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string WindowId(const QWidget* window)
{
    char text[32];
    // The window system's window as it is now: the widget's own note of it can be one that was
    // replaced since (as when a change of window flags makes the window anew).
    const QWindow* handle = window->window()->windowHandle();
    std::snprintf(text, sizeof text, "0x%llx", handle ? static_cast<unsigned long long>(handle->winId()) : 0ULL);
    return text;
}

bool IsOnScreen(const QWidget* widget)
{
    return widget && widget->isVisible() && widget->window()->windowHandle() &&
        widget->window()->windowHandle()->isExposed();
}

QRect FrameOnScreen(const QWidget* widget)
{
    const QWidget* window = widget->window();
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameGeometry() : window->frameGeometry();
}

void HoldUntilTold(std::chrono::milliseconds allowed)
{
    const auto deadline = std::chrono::steady_clock::now() + Patient(allowed);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        const int polled = left.count() > 0 ? poll(&ready, 1, int(left.count())) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0) {
            Say("stuck the test's word in a hold");
            std::_Exit(3);
        }
        // A byte at a time: what follows the line (the end of the input) is left to the steps.
        char byte = 0;
        const ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == '\n')
            return;
    }
}

TSceneSteps::TSceneSteps(std::chrono::milliseconds allowed) : Allowed(Patient(allowed)), Poller(new QTimer(this))
{
    Poller->setInterval(20);
    connect(Poller, &QTimer::timeout, this, &TSceneSteps::Poll);
}

void TSceneSteps::Then(std::string what, std::function<bool()> ready, std::function<void()> run)
{
    Steps.push_back({std::move(what), std::move(ready), std::move(run)});
}

int TSceneSteps::Run()
{
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input, &QSocketNotifier::activated, this, [this, input] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input->setEnabled(false);
            End();
        }
    });
    Since = std::chrono::steady_clock::now();
    Poller->start();
    return QApplication::exec();
}

void TSceneSteps::Poll()
{
    if (Next >= Steps.size())
        return;
    TStep& step = Steps[Next];
    if (!step.Ready()) {
        if (std::chrono::steady_clock::now() - Since > Allowed) {
            Say("stuck " + step.What);
            std::_Exit(3);
        }
        return;
    }
    ++Next;
    Since = std::chrono::steady_clock::now();
    QTimer::singleShot(0, this, step.Run);
}

void TSceneSteps::End()
{
    Poller->stop();
    // Each modal loop ends once this returns; the program's own loop after them.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) {
            dialog->reject();
            if (dialog->isVisible()) // a wizard's page that has no Cancel
                dialog->done(QDialog::Rejected);
        }
    QApplication::quit();
}

} // namespace zarn::test
