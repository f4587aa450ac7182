/*
 * Paints a bitmap with one column per band, stretched over a small fixed-size control, and runs a
 * replaceable callback when it is clicked.
 */
#include "settings/ui/EqualizerPicture.h"

#include "settings/Equalizer.h"

#include <QMouseEvent>
#include <QPainter>

TEqualizerPicture::TEqualizerPicture(QWidget* parent) : QWidget(parent), Bitmap(BandCount, 51, QImage::Format_RGB32)
{
    setObjectName("SmallEQImage");
    Bitmap.fill(QColor(122, 169, 223));
    setFixedSize(84, 20);
    setCursor(Qt::PointingHandCursor);
    OnClick = [] { GetEqualizerPlugin().Show(false); };
}

void TEqualizerPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(rect(), Bitmap);
}

void TEqualizerPicture::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are ignored, and an emptied OnClick disables the click.
    if (event->button() == Qt::LeftButton && OnClick)
        OnClick();
}
