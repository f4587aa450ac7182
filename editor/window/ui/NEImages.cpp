/*
 * Paints note-name captions and a piano keyboard in memory and hands out references to static
 * pictures that live until the program ends. The first request for a caption paints all 96 of
 * them, whatever its arguments. BuildPianoBitmap makes a new picture on each call by stacking the
 * cached octave from the top.
 */
#include "editor/window/ui/NEImages.h"

#include "editor/window/PianoRollRules.h"

#include <QFont>
#include <QPainter>

#include <array>

namespace {

constexpr int PianoWidth = 50;
constexpr int PianoRow = 10;

QImage MakeCaption(int level, int index)
{
    const TCaptionSize size = GetCaptionSize(level);
    QImage image(size.Width, size.Height, QImage::Format_RGB32);
    image.fill(Qt::black);
    static const char* const Letters[] = {"C", "D", "E", "F", "G", "A", "H", "B"};
    static const char* const Signs[] = {"", "#", "b"};
    // The index counts letters in steps of three, with the sign as the remainder: 7 gives 7 / 3 =
    // 2, "E", and 7 % 3 = 1, "#", so the picture reads "E#".
    const QString text = QString::fromLatin1(Letters[index / 3]) + QString::fromLatin1(Signs[index % 3]);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(size.Height + (level <= 3 ? 1 : 0));
    font.setBold(level >= 3);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size.Width, size.Height), Qt::AlignRight | Qt::AlignVCenter, text);
    return image;
}

} // namespace

const QImage& GetCaptionImage(int level, int index)
{
    static const QImage none;
    static std::array<std::array<QImage, 24>, 4> images;
    static bool made = false;
    if (!made) {
        for (int l = 2; l <= 5; ++l)
            for (int i = 0; i < 24; ++i)
                images[size_t(l - 2)][size_t(i)] = MakeCaption(l, i);
        made = true;
    }
    if (level < 2 || level > 5 || index < 0 || index >= 24)
        return none;
    return images[size_t(level - 2)][size_t(index)];
}

const QImage& GetPianoOctaveImage()
{
    static const QImage octave = [] {
        QImage image(PianoWidth, 12 * PianoRow, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Rows from the top: B, A#, A, G#, G, F#, F, E, D#, D, C#, C.
        static const bool Black[12] = {false, true, false, true, false, true, false, false, true, false, true, false};
        painter.setPen(QColor(160, 160, 160));
        // A black key such as row 1 fills 30 of the 50 pixels, from y = 11 to 18. Row 6 (F) is the
        // only white row with another white row after it, so the one grey line between keys lies
        // at y = 69.
        for (int row = 0; row < 12; ++row) {
            const int top = row * PianoRow;
            if (Black[row])
                painter.fillRect(0, top + 1, PianoWidth * 3 / 5, PianoRow - 2, Qt::black);
            // Borders between white keys: below B (E/F) and between the naturals.
            if (!Black[row] && row + 1 < 12 && !Black[row + 1])
                painter.drawLine(0, top + PianoRow - 1, PianoWidth - 1, top + PianoRow - 1);
        }
        painter.drawLine(PianoWidth - 1, 0, PianoWidth - 1, image.height() - 1);
        painter.setPen(Qt::black);
        // Closes the octave below C at y = 119, so stacked copies show a black line between a C
        // and the B under it.
        painter.drawLine(0, image.height() - 1, PianoWidth - 1, image.height() - 1);
        return image;
    }();
    return octave;
}

QImage BuildPianoBitmap(int keyCount)
{
    const QImage& octave = GetPianoOctaveImage();
    const int count = std::max(0, keyCount);
    // For 88 keys the height is 120 * 88 / 12 = 880; eight octaves (960 pixels) are drawn and the
    // last is cut after its G# row. A count of zero or less gives a white picture one pixel high,
    // because a picture of height 0 is null and cannot be painted on.
    QImage bitmap(octave.width(), std::max(1, octave.height() * count / 12), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    for (int i = 0; i < (count + 11) / 12; ++i)
        painter.drawImage(0, i * octave.height(), octave);
    return bitmap;
}
