// Shared by the wave player, recorder and latency tests: the virtual wave backend installed for one
// test, a Qt event loop for window messages, and a window that records them.
#pragma once

#include "tests/support/MessageWindow.h"

#include "platform/VirtualWaveDevices.h"
#include "platform/WindowMessages.h"
#include "tests/support/WaveBounds.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <vector>

namespace zarn::test {

// Installs a fresh virtual backend for its lifetime.
class TVirtualWaveScope {
public:
    TVirtualWaveScope() : previous(GetWaveBackend()), backend(std::make_shared<TVirtualWaveBackend>())
    {
        SetWaveBackend(backend);
    }
    ~TVirtualWaveScope() { SetWaveBackend(previous); }
    TVirtualWaveBackend* operator->() const { return backend.get(); }
    TVirtualWaveBackend& operator*() const { return *backend; }

private:
    std::shared_ptr<IWaveBackend> previous;
    std::shared_ptr<TVirtualWaveBackend> backend;
};

// Runs the event loop until the condition holds (true) or the time runs out (false).
inline bool ProcessEventsUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace zarn::test
