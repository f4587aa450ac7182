// Clicks through a wizard's modal runs for tests.
#pragma once

#include "app/ui/PagedWizard.h"
#include "tests/support/ModalGuard.h"

#include <QTimer>

#include <deque>
#include <functional>

namespace zarn::test {

// Runs the steps one by one, each when the wizard is up (shown and running its modal loop), so that
// a test can click through the wizard's modal runs, including the ones it starts again by itself.
class TWizardScript : public QObject {
public:
    TWizardScript(TPagedWizard& wizard, std::deque<std::function<void()>> steps)
        : Wizard(wizard), Steps(std::move(steps)), Arranged(wizard.metaObject()->className())
    {
        Timer.setInterval(5);
        connect(&Timer, &QTimer::timeout, this, [this] {
            if (Steps.empty() || !Wizard.isVisible() || !Wizard.IsRunning())
                return;
            auto step = std::move(Steps.front());
            Steps.pop_front();
            step();
        });
        Timer.start();
    }
    bool Done() const { return Steps.empty(); }

private:
    TPagedWizard& Wizard;
    std::deque<std::function<void()>> Steps;
    QTimer Timer;
    TArrangedModal Arranged; // the script answers this wizard while it lives
};

} // namespace zarn::test
