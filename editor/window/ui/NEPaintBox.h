// A drawing surface of the note editor: a plain widget whose painting is done by its window, and
// which draws nothing until the window is ready.
#pragma once

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

class TNEPaintBox : public QWidget {
    Q_OBJECT
public:
    using TPaint = std::function<void(QPainter&, const QRect&)>;

    TNEPaintBox(const char* name, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QString::fromLatin1(name));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

    TPaint OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter canvas(this);
        if (OnPaint)
            OnPaint(canvas, event->rect());
        else
            canvas.fillRect(event->rect(), palette().button());
    }
};
