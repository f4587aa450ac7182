#include "app/ui/ShellIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

QIcon StandardIcon(QStyle::StandardPixmap which)
{
    const QIcon style = QApplication::style()->standardIcon(which);
    const QSize large(32, 32);
    if (style.isNull() || style.actualSize(large).width() >= large.width() ||
        style.actualSize(large).height() >= large.height())
        return style;
    // The style has the picture only smaller (its volume picture has 16 pixels): it is drawn larger
    // for the toolbars' sizes too, so that a button grows with "Large Icons" in every state (the
    // picture of a disabled button is made from the normal one of the size shown).
    QIcon icon;
    for (const QSize& size : style.availableSizes())
        icon.addPixmap(style.pixmap(size));
    for (const int side : {24, 32})
        icon.addPixmap(style.pixmap(large).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return icon;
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
