// A scroll bar that tells which arrow button a press landed on (OnStartArrowClick, OnEndArrowClick
// and the IsOnStartArrow/IsOnEndArrow flags, set after the event), when a press starts to scroll
// (OnMouseDown at the first scroll action after the press) and when it ends (OnMouseUp at the
// release), each with the scroll code and position.
#pragma once

#include <QScrollBar>

class TAdvancedScrollBar : public QScrollBar {
    Q_OBJECT
public:
    // Scroll codes, numbered like the system's scroll notifications.
    enum TScrollCode {
        scLineUp = 0,
        scLineDown = 1,
        scPageUp = 2,
        scPageDown = 3,
        scPosition = 4,
        scTrack = 5,
        scTop = 6,
        scBottom = 7,
        scEndScroll = 8,
    };

    explicit TAdvancedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool IsOnStartArrow() const { return OnStartArrow; }
    bool IsOnEndArrow() const { return OnEndArrow; }

signals:
    void OnStartArrowClick();
    void OnEndArrowClick();
    void OnMouseDown(int scrollCode, int position);
    void OnMouseUp(int scrollCode, int position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void determineClickInArrow(const QPoint& position);
    void Scroll(int action);

    bool OnStartArrow = false;
    bool OnEndArrow = false;
    bool MouseDownPending = false;
    bool Tracking = false;
    int LastCode = scEndScroll;
    int LastPosition = 0;
};
