#include "app/ui/ShellIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

QIcon StandardIcon(QStyle::StandardPixmap icon)
{
    return QApplication::style()->standardIcon(icon);
}

QIcon GlyphIcon(const QColor& colour, const QString& sign)
{
    QIcon icon;
    for (const int size : {24, 32}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(colour.darker(140));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(size * (sign.size() > 1 ? 2 : 3) / 6);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, sign);
        icon.addPixmap(picture);
    }
    return icon;
}
