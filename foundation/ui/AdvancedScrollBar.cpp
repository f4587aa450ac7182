/*
 * Turns mouse presses on a scroll bar into signals about the arrows, the start of scrolling and
 * its end. A left press sets Tracking and MouseDownPending and tests for an arrow before the base
 * class handles it; that handling triggers slider actions, which reach Scroll through
 * actionTriggered. The first action after the press emits OnMouseDown, later ones only refresh
 * LastCode and LastPosition, and the release reports those two.
 */
#include "foundation/ui/AdvancedScrollBar.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

int ScrollCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return TAdvancedScrollBar::scLineUp;
    case QAbstractSlider::SliderSingleStepAdd:
        return TAdvancedScrollBar::scLineDown;
    case QAbstractSlider::SliderPageStepSub:
        return TAdvancedScrollBar::scPageUp;
    case QAbstractSlider::SliderPageStepAdd:
        return TAdvancedScrollBar::scPageDown;
    case QAbstractSlider::SliderToMinimum:
        return TAdvancedScrollBar::scTop;
    case QAbstractSlider::SliderToMaximum:
        return TAdvancedScrollBar::scBottom;
    case QAbstractSlider::SliderMove:
        return TAdvancedScrollBar::scTrack;
    default:
        return TAdvancedScrollBar::scEndScroll;
    }
}

} // namespace

TAdvancedScrollBar::TAdvancedScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    connect(this, &QAbstractSlider::actionTriggered, this, &TAdvancedScrollBar::Scroll);
}

void TAdvancedScrollBar::determineClickInArrow(const QPoint& position)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QStyle::SubControl control = style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, position, this);
    if (control == QStyle::SC_ScrollBarSubLine) {
        emit OnStartArrowClick();
        // The signal goes out before the flag is set, so a slot connected directly still reads
        // false from IsOnStartArrow.
        OnStartArrow = true;
    } else if (control == QStyle::SC_ScrollBarAddLine) {
        emit OnEndArrowClick();
        OnEndArrow = true;
    }
}

void TAdvancedScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OnStartArrow = OnEndArrow = false;
        // Set before the base call below, which may trigger the first action at once; Scroll would
        // otherwise miss the press.
        MouseDownPending = Tracking = true;
        determineClickInArrow(event->position().toPoint());
    }
    QScrollBar::mousePressEvent(event);
}

void TAdvancedScrollBar::Scroll(int action)
{
    // actionTriggered comes before the value moves; the position is the one the action leads to.
    const int code = ScrollCode(action);
    if (MouseDownPending) {
        MouseDownPending = false;
        emit OnMouseDown(code, sliderPosition());
    }
    LastCode = code;
    LastPosition = sliderPosition();
}

void TAdvancedScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    QScrollBar::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && Tracking) {
        OnStartArrow = OnEndArrow = false;
        MouseDownPending = Tracking = false;
        emit OnMouseUp(LastCode, LastPosition);
    }
}

void TAdvancedScrollBar::leaveEvent(QEvent* event)
{
    // With the left button up no release is due, so a press still open is dropped without an
    // OnMouseUp.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        MouseDownPending = Tracking = false;
    QScrollBar::leaveEvent(event);
}
