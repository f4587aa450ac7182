#include "tests/support/DesktopScene.h"

#include "tests/support/DesktopSession.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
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
