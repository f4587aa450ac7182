#include "foundation/ui/WindowPlace.h"

#include <QApplication>
#include <QDataStream>
#include <QDockWidget>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLayout>
#include <QMainWindow>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace {

// The frame the window will have: none for a frameless window; its own once framed, else that of
// another framed window of the program, else a title bar of the style's height.
QMargins ExpectedFrame(const QWidget* window)
{
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    const QMargins own = FrameOf(window);
    if (!own.isNull())
        return own;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && !other->windowFlags().testFlag(Qt::FramelessWindowHint))
            if (const QMargins frame = FrameOf(other); !frame.isNull())
                return frame;
    return {0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 0, 0};
}

void FitWindow(QWidget* window, bool overScreens);

// Fits a window once more when it is first on the screen in the normal state: the window system has
// framed it then, and its own frame replaces the one expected. A window shown maximised or
// full-screen is fitted when it is restored, once the window system has given it its normal
// placement and frame back.
class TFitWhenFramed : public QObject {
public:
    explicit TFitWhenFramed(QWidget* window) : QObject(window), Window(window)
    {
        setObjectName(Name);
        window->installEventFilter(this);
        if (QWindow* handle = window->windowHandle())
            handle->installEventFilter(this);
    }
    static constexpr const char* Name = "FitWhenFramed";
    // Fitted onto one screen with the frame expected: it stays on that screen with its own.
    bool OntoOneScreen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == Window && event->type() == QEvent::Show) {
            if (QWindow* handle = Window->windowHandle())
                handle->installEventFilter(this);
        } else if (watched == Window && event->type() == QEvent::WindowStateChange && ShownWhole && !WholeScreen() &&
                   Window->geometry() != Whole) {
            // Restored with its normal placement already back; the window system may still change
            // its frame, so it is fitted again when it is next on the screen.
            FitWindow(Window, !OntoOneScreen);
        } else if (watched == Window->windowHandle() && event->type() == QEvent::Expose &&
                   Window->windowHandle()->isExposed()) {
            // A restored window is exposed again as the window system gives it back its normal
            // placement, though not always after it.
            if (!WholeScreen() && (!ShownWhole || Window->geometry() != Whole)) {
                Fit();
            } else if (WholeScreen() && !ShownWhole) {
                ShownWhole = true;
                Whole = Window->geometry();
            }
        }
        return false;
    }

private:
    bool WholeScreen() const { return Window->windowState().testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen); }
    void Fit()
    {
        Window->removeEventFilter(this);
        if (QWindow* handle = Window->windowHandle())
            handle->removeEventFilter(this);
        deleteLater();
        FitWindow(Window, !OntoOneScreen);
    }

    QWidget* Window;
    // Whether, and where, the window was first on the screen maximised or full-screen.
    bool ShownWhole = false;
    QRect Whole;
};

// The work areas of the screens there are now.
QList<QRect> WorkAreas()
{
    QList<QRect> rooms;
    for (const QScreen* screen : QGuiApplication::screens())
        rooms.append(screen->availableGeometry());
    return rooms;
}

// What the toolkit's saveGeometry writes first.
constexpr quint32 PlacementMark = 0x1D9D0CB;
constexpr quint16 NewestPlacementForm = 3;

// Whether the rectangle's width and height can be told in an int: the four edges of a kept placement
// are ints, but the width of (0,0)-(INT_MAX,INT_MAX) is one more than the largest int.
bool SizeFitsInt(const QRect& rect)
{
    constexpr qint64 largest = std::numeric_limits<int>::max();
    return qint64(rect.right()) - rect.left() + 1 <= largest && qint64(rect.bottom()) - rect.top() + 1 <= largest;
}

} // namespace

QMargins FrameOf(const QWidget* window)
{
    const QRect client = window->geometry(), frame = window->frameGeometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

QRect FitOnWorkArea(const QRect& client, const QMargins& frame, const QRect& room, QSize smallest)
{
    if (room.isEmpty())
        return client;
    const int width =
        std::max({std::min(client.width(), room.width() - frame.left() - frame.right()), smallest.width(), 1});
    const int height =
        std::max({std::min(client.height(), room.height() - frame.top() - frame.bottom()), smallest.height(), 1});
    const int lastX = room.right() + 1 - frame.right() - width;
    const int lastY = room.bottom() + 1 - frame.bottom() - height;
    return {std::max(std::min(client.x(), lastX), room.left() + frame.left()),
            std::max(std::min(client.y(), lastY), room.top() + frame.top()), width, height};
}

bool LiesOnWorkAreas(const QRect& framed, const QList<QRect>& rooms)
{
    if (framed.isEmpty())
        return false;
    QRegion room;
    for (const QRect& area : rooms)
        room += area;
    return QRegion(framed).subtracted(room).isEmpty();
}

std::optional<TKeptPlacement> ReadKeptPlacement(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 mark = 0;
    quint16 form = 0, minor = 0;
    stream >> mark >> form >> minor;
    if (stream.status() != QDataStream::Ok || mark != PlacementMark || form < 1 || form > NewestPlacementForm)
        return std::nullopt;
    // The frame, the normal placement, the screen's number, then whether maximised and full-screen.
    QRect frame, normal;
    qint32 screen = 0;
    quint8 maximised = 0, fullScreen = 0;
    stream >> frame >> normal >> screen >> maximised >> fullScreen;
    if (stream.status() != QDataStream::Ok || !normal.isValid() || !SizeFitsInt(normal) || !SizeFitsInt(frame))
        return std::nullopt;
    TKeptPlacement kept{normal, {}};
    kept.States.setFlag(Qt::WindowMaximized, maximised != 0);
    kept.States.setFlag(Qt::WindowFullScreen, fullScreen != 0);
    return kept;
}

bool RestorePlacement(QWidget* window, const QByteArray& bytes)
{
    const std::optional<TKeptPlacement> kept = ReadKeptPlacement(bytes);
    if (!kept)
        return false;
    // The normal placement is set and fitted in the normal state, before the window system learns of
    // the window: it is the placement a maximised window is restored to. The state comes after it.
    const Qt::WindowStates whole = Qt::WindowMaximized | Qt::WindowFullScreen;
    window->setWindowState(window->windowState() & ~whole);
    window->setGeometry(kept->Normal);
    FitWindowOnScreen(window);
    window->setWindowState((window->windowState() & ~whole) | kept->States);
    return true;
}

QSize SmallestFit(const QWidget* window)
{
    if (!window->layout())
        return window->size();
    return window->minimumSizeHint().expandedTo(window->minimumSize());
}

namespace {

// FitWindowOnScreen; a window that lies over several screens is fitted too unless `overScreens`.
void FitWindow(QWidget* window, bool overScreens)
{
    const Qt::WindowStates states = window->windowState();
    const Qt::WindowStates whole = Qt::WindowMaximized | Qt::WindowFullScreen;
    const bool wholeScreen = states.testAnyFlags(whole);
    const QRect normal = wholeScreen ? window->normalGeometry() : window->geometry();
    const QScreen* screen = QGuiApplication::screenAt(normal.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    // A shown window's normal placement cannot be reached while it is maximised.
    if (wholeScreen && window->isVisible())
        return;
    const bool framed = !FrameOf(window).isNull() || window->windowFlags().testFlag(Qt::FramelessWindowHint);
    auto* later = static_cast<TFitWhenFramed*>(
        window->findChild<QObject*>(QLatin1String(TFitWhenFramed::Name), Qt::FindDirectChildrenOnly));
    if (!framed && !later)
        later = new TFitWhenFramed(window);
    const QMargins frame = ExpectedFrame(window);
    // A window the user placed over several screens stays there while they are all there.
    if (overScreens && window->testAttribute(Qt::WA_Moved) && LiesOnWorkAreas(normal.marginsAdded(frame), WorkAreas()))
        return;
    if (later)
        later->OntoOneScreen = true;
    const QRect fitted = FitOnWorkArea(normal, frame, screen->availableGeometry(), SmallestFit(window));
    if (fitted == normal)
        return;
    if (!window->testAttribute(Qt::WA_Moved)) {
        // A window never placed is placed by the window system: its size alone is fitted.
        window->resize(fitted.size());
    } else if (wholeScreen) {
        // The normal placement is the one set while the window is in the normal state.
        window->setWindowState(states & ~whole);
        window->setGeometry(fitted);
        window->setWindowState(states);
    } else {
        window->setGeometry(fitted);
    }
}

} // namespace

void FitWindowOnScreen(QWidget* window)
{
    FitWindow(window, true);
}

QList<QWidget*> FloatingBars(const QMainWindow* window)
{
    QList<QWidget*> bars;
    for (QWidget* bar : window->findChildren<QWidget*>())
        if (bar->isWindow() && !bar->isHidden() && (qobject_cast<QToolBar*>(bar) || qobject_cast<QDockWidget*>(bar)))
            bars.append(bar);
    return bars;
}

void FitMainWindowOnScreen(QMainWindow* window)
{
    if (window->isWindow())
        FitWindowOnScreen(window);
    for (QWidget* bar : FloatingBars(window))
        FitWindowOnScreen(bar);
}

int TitleBarWidth(const QString& title)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    // The window's icon and its buttons, with the frame's margins, and room for a window manager's
    // own title font, wider than the platform's.
    constexpr int FrameRoom = 180;
    QString shown = title;
    shown.replace(QStringLiteral("[*]"), QStringLiteral("*"));
    return QFontMetrics(font).horizontalAdvance(shown) + FrameRoom;
}

int TitleRoom(const QWidget* window)
{
    if (window->windowTitle().isEmpty())
        return 0;
    int room = TitleBarWidth(window->windowTitle());
    if (const QScreen* screen = window->screen()) {
        const QMargins frame = ExpectedFrame(window);
        room = std::min(room, screen->availableGeometry().width() - frame.left() - frame.right());
    }
    return std::max(room, 0);
}

namespace {

// KeepRoomForTitle: widens the window whenever its title, its layout or its screen asks for more.
class TTitleRoom : public QObject {
public:
    explicit TTitleRoom(QWidget* window) : QObject(window), Window(window), Own(window->minimumWidth())
    {
        setObjectName(QStringLiteral("ZarnTitleRoom"));
        window->installEventFilter(this);
        Fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The layout has taken a change in before the window's own filters see it.
        if (watched == Window &&
            (event->type() == QEvent::LayoutRequest || event->type() == QEvent::WindowTitleChange ||
             event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal))
            Fit();
        return false;
    }

private:
    void Fit()
    {
        if (Window->minimumWidth() == Window->maximumWidth())
            return;
        int least = std::max(Own, TitleRoom(Window));
        // Once its least width is set here, the layout no longer raises it: it is raised here instead.
        if (const QLayout* layout = Window->layout())
            least = std::max(least, layout->totalMinimumSize().width());
        if (Window->minimumWidth() < least)
            Window->setMinimumWidth(std::min(least, Window->maximumWidth()));
    }

    QWidget* Window;
    int Own;
};

} // namespace

void KeepRoomForTitle(QWidget* window)
{
    if (window && !window->findChild<QObject*>(QStringLiteral("ZarnTitleRoom"), Qt::FindDirectChildrenOnly))
        new TTitleRoom(window);
}
