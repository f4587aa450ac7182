/*
 * Runs one drawing callback once per requested size and gathers the pixmaps in a single icon; a
 * size of 24 gives a scale of 1.5.
 */
#include "foundation/ui/PaintedIcons.h"

#include <QPainter>
#include <QPixmap>

QIcon PaintedIcon(const std::function<void(QPainter&)>& draw, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (const int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 16.0, size / 16.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PaintedIconColours::Shape);
        draw(painter);
        // The painter has to let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
