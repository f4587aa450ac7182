/*
 * Draws a stave tile in code and sets it, or a picture the caller gives, as the repeating
 * background of an MDI area.
 */
#include "app/ui/MDIBackground.h"

#include <QBrush>
#include <QLinearGradient>
#include <QMdiArea>
#include <QPainter>
#include <QPainterPath>

QPixmap MakeMDIBackgroundTile()
{
    constexpr int Width = 240;
    constexpr int Height = 160;
    QPixmap tile(Width, Height);
    tile.fill(QColor(0x5b, 0x6e, 0x8c));
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stave of five lines across the tile, so that tiles join into long staves.
    const QColor line(0x74, 0x87, 0xa5);
    painter.setPen(QPen(line, 1.2));
    const int top = 52;
    for (int i = 0; i < 5; ++i)
        painter.drawLine(QPointF(0, top + i * 9), QPointF(Width, top + i * 9));
    // A bar line at the right edge. It runs from the top line, y = 52, to the fifth, 52 + 4 * 9 =
    // 88.
    painter.drawLine(QPointF(Width - 1, top), QPointF(Width - 1, top + 36));
    // A few notes on it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(line);
    const struct {
        int X;
        int Step; // half line steps below the top line
    } notes[] = {{36, 6}, {82, 4}, {128, 3}, {174, 5}, {212, 2}};
    for (const auto& note : notes) {
        // Half of the 9 pixels between lines: step 6 gives 52 + 27 = 79, on the fourth line, and
        // step 3 gives 65.5, between the second and third.
        const double y = top + note.Step * 4.5;
        // The shift and tilt apply to the note's head alone; after restore the stem is drawn
        // upright in tile coordinates.
        painter.save();
        painter.translate(note.X, y);
        painter.rotate(-20);
        painter.drawEllipse(QPointF(0, 0), 5.5, 3.8);
        painter.restore();
        painter.fillRect(QRectF(note.X + 4.2, y - 30, 1.4, 30), line);
    }
    return tile;
}

void InstallMDIBackground(QMdiArea* area, const QPixmap& picture)
{
    const QPixmap tile = picture.isNull() ? MakeMDIBackgroundTile() : picture;
    if (tile.width() == 0 || tile.height() == 0)
        return;
    area->setBackground(QBrush(tile));
}
