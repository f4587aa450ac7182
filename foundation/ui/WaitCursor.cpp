#include "foundation/ui/WaitCursor.h"

#include "foundation/ui/XWindowStates.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformbackingstore.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// The longest the interface waits for a window manager to take away the frame of a window hidden
// a moment ago: it comes to that in a few milliseconds; one that does not answer (held, or hung)
// costs no more than this.
constexpr std::chrono::milliseconds FrameWait{1000};

// The program's hourglasses: those on the toolkit's stack of cursors, and those taken off it for a
// modal window that showed during the wait and is still open.
class TWaits final : public QObject {
public:
    using QObject::QObject;

    void Begin()
    {
        if (++Live == 1)
            qApp->installEventFilter(this);
        if (Shown == 0)
            PaintProgramWindowsNow();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++Shown;
    }

    void End()
    {
        if (Shown > 0) {
            QApplication::restoreOverrideCursor();
            --Shown;
        } else {
            // Its hourglass is off the stack for a modal window still open: it stays off.
            const auto held =
                std::find_if(Pauses.rbegin(), Pauses.rend(), [](const TPause& pause) { return pause.Count > 0; });
            if (held != Pauses.rend())
                --held->Count;
        }
        if (--Live == 0) {
            ForgetPicturesShownWhereExposed();
            qApp->removeEventFilter(this);
            for (const TPause& pause : Pauses)
                disconnect(pause.Gone);
            Pauses.clear();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow())
            return false;
        if (type == QEvent::Show)
            Pause(window);
        else
            Resume(window);
        return false;
    }

private:
    struct TPause {
        const QWidget* Window;
        int Count; // the hourglasses it took off the stack
        QMetaObject::Connection Gone;
    };

    void Pause(QWidget* window)
    {
        if (Shown == 0 || !window->isModal())
            return;
        for (int i = 0; i < Shown; ++i)
            QApplication::restoreOverrideCursor();
        // The loop of the modal window paints what is uncovered from now on.
        ForgetPicturesShownWhereExposed();
        // A window deleted while shown may go without a hide.
        Pauses.push_back(
            {window, Shown, connect(window, &QObject::destroyed, this, [this, window] { Resume(window); })});
        Shown = 0;
    }

    void Resume(const QWidget* window)
    {
        const auto pause =
            std::find_if(Pauses.rbegin(), Pauses.rend(), [window](const TPause& p) { return p.Window == window; });
        if (pause == Pauses.rend())
            return;
        const int count = pause->Count;
        disconnect(pause->Gone);
        Pauses.erase(std::next(pause).base());
        if (count == 0)
            return;
        PaintProgramWindowsNow();
        for (int i = 0; i < count; ++i)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        Shown += count;
    }

    int Live = 0;  // hourglasses that live
    int Shown = 0; // of them, those on the stack now
    std::vector<TPause> Pauses;
};

// Notes the frame of each top-level window the program hides (NoteFrameOfHidingWindow), for the
// painting before a wait: from the start, as the dialog or menu that asked for the work is closed
// before the wait begins (and may be destroyed right after).
class THidings final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            if (window->isTopLevel())
                NoteFrameOfHidingWindow(window);
        }
        return false;
    }
};

void WatchHidings()
{
    qApp->installEventFilter(new THidings(qApp));
}

Q_COREAPP_STARTUP_FUNCTION(WatchHidings)

TWaits* Waits()
{
    static QPointer<TWaits> waits;
    if (!waits && qApp)
        waits = new TWaits(qApp);
    return waits;
}

} // namespace

namespace xGraphics {

TWaitCursor::TWaitCursor()
{
    if (TWaits* waits = Waits())
        waits->Begin();
}

TWaitCursor::~TWaitCursor()
{
    if (TWaits* waits = Waits())
        waits->End();
}

} // namespace xGraphics

void PaintProgramWindowsNow()
{
    ForgetPicturesShownWhereExposed();
    // What a window hidden a moment ago covered is on the screen once the window manager has taken its
    // frame away: drawn before, it would be drawn under the frame.
    const bool framesGone = AwaitFramesOfHiddenWindows(FrameWait);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->isMinimized() && window->windowHandle() &&
            window->windowHandle()->isExposed()) {
            window->repaint();
            // Then the whole window, from the picture the program keeps of it, as the loop does when
            // the window system says what was exposed: a repaint leaves out the widgets in the window
            // that paint all of their own place (the workspace among them) where nothing of them
            // changed, and the window system shows there what the closed window left.
            QBackingStore* store = window->backingStore();
            if (!store)
                continue;
            store->flush(QRegion(window->rect()), window->windowHandle());
            // A frame the window manager takes away later uncovers the window while the interface
            // works: the X server shows the window's picture there itself.
            if (!framesGone && store->handle())
                ShowPictureWhereExposed(window->windowHandle(), store->handle()->toImage());
        }
    // On the screen before the work begins.
    AwaitXServer();
}
