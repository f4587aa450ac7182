// Painting of the note editor: the note area over the spectrogram, the piano, the time ruler and the
// Note Map. Nothing here throws out of a paint handler: a failure leaves the surface grey.
#include "editor/window/PianoRollRules.h"
#include "editor/window/ui/NEImages.h"
#include "editor/window/ui/NEPaintBox.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/GenData.h"
#include "foundation/ui/Drawing.h"
#include "model/MusicNames.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

#include <algorithm>

namespace {

// Read from the palette on every call, so a change of the system's colours shows at the next
// paint.
QColor ButtonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

// Runs the painting and, if it throws, fills the whole clip area over whatever was drawn so far.
// The exception must end here, since Qt does not support exceptions passing through its event
// handling.
template <class Paint> void Guarded(QPainter& canvas, const QRect& clip, Paint paint)
{
    try {
        paint();
    } catch (...) {
        canvas.fillRect(clip, ButtonFace());
    }
}

} // namespace

int TNoteEditor::RowTop(int key) const
{
    return Geometry.RowTopOfKey(key);
}

int TNoteEditor::KeyAreaBottom() const
{
    const TNECurrentState& s = Model.State;
    // The keys end at the box's lower edge or below the lowest key, whichever comes first. For 88
    // rows of 10 pixels scrolled by 100 the keys end at 780: a box of 600 gives 600, a box of 900
    // gives 780.
    return std::min(MainPaintBox->height(), s.KeyCount * s.RowHeight - s.VerticalOffset);
}

void TNoteEditor::MainPaintBoxPaint(QPainter& canvas, const QRect& clip)
{
    if (!Initialized) {
        canvas.fillRect(clip, ButtonFace());
        return;
    }
    Guarded(canvas, clip, [&] {
        const TNECurrentState& s = Model.State;
        // Both sizes are raised to at least 1 because they are divisors below.
        const int rows = std::max(1, s.RowHeight);
        const int ppc = std::max(1, s.PixelsPerColumn);
        const int lowest = s.LowestKey, count = s.KeyCount;
        const int clipBottom = clip.y() + clip.height();
        // The highest key is the top row. With lowest key 21, 88 keys, rows of 10 and an offset of
        // 100, a clip from 0 to 300 gives top key 21 + 88 - 10 - 1 = 98 and bottom key 21 + 88 -
        // 40 - 1 = 68. Only these rows of the background are copied.
        const int topKey = std::min(lowest + count - 1, lowest + count - (s.VerticalOffset + clip.y()) / rows - 1);
        const int bottomKey = std::max(lowest, lowest + count - (s.VerticalOffset + clipBottom) / rows - 1);
        // Zero or less when the clip lies wholly below the last key. The background and the notes
        // are then skipped and only the button face is painted.
        const int bandRows = topKey - bottomKey + 1;
        const int bandTop = RowTop(topKey);
        // The extra column covers one that is cut off by the right edge.
        const int visibleColumns = MainPaintBox->width() / ppc + 1;
        const int copied = std::min(Background.Width, visibleColumns);

        if (bandRows > 0) {
            // The background image has one pixel per column and key, with the highest key in row
            // 0. It is stretched to the column width and row height. In the example above, key 98
            // is read from image row 10.
            if (copied > 0)
                canvas.drawImage(QRect(0, bandTop, copied * ppc, bandRows * rows), BackgroundImage,
                                 QRect(0, lowest + count - topKey - 1, copied, bandRows));
            PaintNotes(canvas, !IsSpectrumShown());
            if (BarGrid)
                PaintBarGrid(canvas);
        }
        // Beyond the document's end and below the last key: the button face.
        if (copied < visibleColumns && bandRows > 0)
            canvas.fillRect(copied * ppc, bandTop, (visibleColumns - copied) * ppc, bandRows * rows, ButtonFace());
        const int keysBottom = count * rows - s.VerticalOffset;
        if (keysBottom < clipBottom)
            canvas.fillRect(clip.x(), keysBottom, clip.width(), clipBottom - keysBottom, ButtonFace());
        // Painted last, so that the play line, the rubber band and the cursor ruler are not
        // covered by notes or by the grey filling.
        PaintMouseOverlay(canvas);
        PaintCursorRuler(canvas);
    });
}

void TNoteEditor::PaintNotes(QPainter& canvas, bool noSpectrum)
{
    const TNECurrentState& s = Model.State;
    const int outline = GetNoteOutlineWidth(s.RowHeight, GetGenData()->NoteEditor.ThickNoteBorder);
    for (const TNote* note : s.VisibleNotes) {
        // Selected notes are left out here and drawn below from their snapshots. Otherwise a note
        // being dragged would appear at its old place as well.
        if (!note->HasFlag(TNoteFlags::fVisible) || note->HasFlag(TNoteFlags::fSelected))
            continue;
        // Without the spectrogram the fill carries the track colour and the outline is the common
        // note colour. Over the spectrogram notes are not filled, so the outline has to carry the
        // track colour.
        const QColor pen =
            noSpectrum ? BgrColour(Sheet->Note) : BgrColour(int(Document->Properties->GetTrackColor(note->GetTrack())));
        PaintNote(canvas, *note, outline, noSpectrum, pen);
    }
    // The selection as it is being edited (moved, stretched, created).
    std::vector<TSimpleNote> selected;
    // Snapshots hold the notes as they stand in the running edit, which may differ from the stored
    // notes. Those the edit has marked deleted are skipped.
    Model.Selection.GetSnapshots(selected);
    for (const TSimpleNote& note : selected)
        if (!note.HasFlag(TNoteFlags::fDeleted))
            PaintNote(canvas, note, outline, noSpectrum, BgrColour(Sheet->SelectedNote));
}

void TNoteEditor::PaintNote(QPainter& canvas, const TSimpleNote& note, int w, bool noSpectrum, const QColor& pen)
{
    const TNECurrentState& s = Model.State;
    // Notes wholly before or after the view are skipped, while one that just touches an edge is
    // drawn. The times are compared in 64 bits, so that unsigned note times and a signed view
    // start do not mix.
    if (!note.HasFlag(TNoteFlags::fVisible) || int64_t(note.GetBegin()) > s.GetViewEnd() ||
        int64_t(note.GetEnd()) < s.ViewStart)
        return;
    const int x0 = Geometry.XOfTime(note.GetBegin());
    const int x1 = Geometry.XOfTime(note.GetEnd());
    const int y0 = RowTop(note.GetPitch());
    const int h = s.RowHeight;
    const int y1 = y0 + h;
    const bool sounding = note.HasFlag(TNoteFlags::fSounding);
    // Sounding notes take their track's colour and muted ones a common colour. The fill is used
    // only when the spectrogram is hidden.
    const QColor fill = sounding ? BgrColour(int(Document->Properties->GetTrackColor(note.GetTrack())))
                                 : BgrColour(Sheet->MutedNoteBack);

    canvas.save();
    // Channel 10 is the percussion channel in General MIDI. Its notes are drawn as a triangle
    // pointing right, as long as the row is high, with a line at mid-height for the remaining
    // duration.
    if (note.Channel == 10) {
        canvas.setPen(QPen(pen, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        canvas.setBrush(noSpectrum ? QBrush(fill) : QBrush(Qt::NoBrush));
        const QPoint triangle[3] = {{x0, y0}, {x0, y0 + h}, {x0 + h, y0 + h / 2}};
        canvas.drawPolygon(triangle, 3);
        const int y = y0 + h / 2;
        if (sounding) {
            // A note no longer than the triangle gets no line, as the triangle already covers its
            // length.
            if (x1 > x0 + h)
                canvas.drawLine(x0 + h, y, x1, y);
        } else {
            canvas.setPen(QPen(pen, w));
            DrawDashedHLine(canvas, x1, x0 + h, y, 3 * w);
        }
    } else {
        // The fill is at least as wide and high as the outline, so a very short note stays
        // visible. With x0 and x1 both at 100 and w at 2, it is two pixels wide.
        if (noSpectrum)
            canvas.fillRect(QRect(x0, y0, std::max(x1, x0 + w) - x0, std::max(y1, y0 + w) - y0), fill);
        canvas.setPen(pen);
        if (sounding)
            DrawFrameRect(canvas, x0, y0, x1, y1, w);
        else
            DrawDashedFrame(canvas, x0, y0, x1, y1, w);
    }
    canvas.restore();

    // Rows under three pixels are too low for a readable name or level, so both are left out.
    if (GetGenData()->NoteEditor.ShowNoteCaptions && h >= 3) {
        DrawCaption(canvas, GetNoteName(note.GetPitch(), true), x0 - w - 8, y0, h, pen);
        const int velocity = note.GetVelocity();
        // The level bar, filled and outlined in the pen colour: x0 - w - 6 ... x0 - 4, up from the row's bottom.
        const QRect bar(QPoint(x0 - w - 6, y0 + h - (velocity - 8) * h / 120 - 1), QPoint(x0 - 4, y0 + h - 1));
        // A velocity below 8 can put the top under the bottom. In a row of 20, velocity 0 gives
        // -1, the rectangle is not valid and no bar is drawn.
        if (bar.isValid())
            canvas.fillRect(bar, pen);
    }
}

// The glyph is right-aligned: its last pixel column lies just left of right. A name or size
// without an image draws nothing.
void TNoteEditor::DrawCaption(QPainter& canvas, const char* name, int right, int top, int rowHeight,
                              const QColor& colour)
{
    const int level = GetCaptionLevel(rowHeight);
    const QImage& glyph = GetCaptionImage(level, GetCaptionImageIndex(name));
    if (glyph.isNull())
        return;
    // The glyph's white pixels take the colour; the rest stays transparent.
    QImage tinted(glyph.size(), QImage::Format_ARGB32);
    // The alpha is stripped here and set again for each pixel. A glyph pixel that is not pure
    // black becomes fully opaque ink, so there are no half tones.
    const QRgb ink = colour.rgb() & 0xFFFFFF;
    for (int y = 0; y < glyph.height(); ++y) {
        // Reading the lines as QRgb requires that the glyph images have 32 bits per pixel.
        const auto* source = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
        auto* target = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < glyph.width(); ++x)
            target[x] = (source[x] & 0xFFFFFF) ? (0xFF000000u | ink) : 0u;
    }
    canvas.drawImage(right - glyph.width(), top, tinted);
}

void TNoteEditor::PaintBarGrid(QPainter& canvas)
{
    TBarBeatList marks;
    Model.State.GetVisibleBars(marks);
    // With no bars in view there is nothing to draw, and the painter is left untouched.
    if (marks.empty())
        return;
    const int bottom = KeyAreaBottom();
    canvas.save();
    for (const TBarBeat& mark : marks) {
        // Marks where BeatsOn is false are red instead of the scheme's bar colour. The ruler uses
        // the same rule, so a line and its tick match.
        const QColor colour = mark.BeatsOn ? BgrColour(Sheet->Bars) : QColor(255, 0, 0);
        // Bar lines are solid and the beats between them dotted.
        canvas.setPen(QPen(colour, 1, mark.BarLine ? Qt::SolidLine : Qt::DotLine));
        const int x = Geometry.XOfTime(mark.Time);
        canvas.drawLine(x, 0, x, bottom - 1);
    }
    canvas.restore();
}

void TNoteEditor::PianoPaintBoxPaint(QPainter& canvas, const QRect& clip)
{
    canvas.fillRect(clip, ButtonFace());
    if (!Initialized)
        return;
    Guarded(canvas, clip, [&] {
        const TNECurrentState& s = Model.State;
        // The picture of the whole keyboard is stretched over all key rows and moved up by the
        // scroll offset. The parts outside the box are cut off by the painter.
        canvas.drawImage(QRect(0, -s.VerticalOffset, PianoPaintBox->width(), s.KeyCount * s.RowHeight), PianoBitmap);
        // The red dot on key 36 needs rows above four pixels and the key within the shown range.
        if (s.RowHeight > 4 && 36 >= s.LowestKey && 36 < s.LowestKey + s.KeyCount) {
            // Half the dot's size: a row of 5 gives 1, a row of 14 gives 6, and higher rows stay
            // at 6.
            const int e = std::min(6, s.RowHeight / 2 - 1);
            const int cy = RowTop(36) + s.RowHeight / 2 - 3;
            canvas.save();
            canvas.setPen(QColor(255, 0, 0));
            canvas.setBrush(QColor(255, 0, 0));
            canvas.drawEllipse(QRect(QPoint(40 - e, cy - e), QPoint(40 + e - 1, cy + e - 1)));
            canvas.restore();
        }
        // The rows of a rubber band being drawn in the note area (not one started on the time ruler).
        if (Mouse->GetTool() == mtRubberBand && !Mouse->IsTimeLineRubberBand() && SelectionCommands &&
            SelectionCommands->IsRubberBandActive()) {
            const TNESelectionCommands::TRect& r = SelectionCommands->GetRect();
            canvas.save();
            canvas.setCompositionMode(QPainter::CompositionMode_Multiply);
            canvas.setPen(QPen(BgrColour(Sheet->SelectionFrame), 1));
            canvas.setBrush(BgrColour(Sheet->Selection));
            // A band drawn upwards has a negative height: Top 50 with Height -20 gives rows 30 to
            // 50. The width is one less than the box, so that the right frame line stays inside
            // it.
            canvas.drawRect(QRect(0, std::min(r.Top, r.Top + r.Height), PianoPaintBox->width() - 1, std::abs(r.Height)));
            canvas.restore();
        }
    });
}

void TNoteEditor::TimeLinePaintBoxPaint(QPainter& canvas, const QRect& clip)
{
    canvas.fillRect(clip, ButtonFace());
    if (!Initialized)
        return;
    Guarded(canvas, clip, [&] {
        const TNECurrentState& s = Model.State;
        const int width = TimeLinePaintBox->width();
        // The time at the right edge of the ruler. For 800 pixels, 256 samples per column and 2
        // pixels per column, it lies 102400 samples after the view start.
        int64_t right =
            static_cast<int64_t>(double(width) * s.SamplesPerColumn / std::max(1, s.PixelsPerColumn) + s.ViewStart);
        int scaleWidth = width;
        // When the piece ends inside the view, the scale's end time and its width are cut back
        // together. Changing only one of them would stretch the seconds away from the notes.
        if (int64_t(s.TotalLength) < right) {
            right = s.TotalLength;
            scaleWidth = Geometry.XOfTime(s.TotalLength);
        }
        // The seconds keep the ruler's top; bar numbers have the band below (see PaintTimeLineBars).
        DrawNumberScale(s.ViewStart / 22050.0, double(right) / 22050.0, canvas, scaleWidth,
                        std::min(TimeLinePaintBox->height(), SecondsScaleHeight()), true);
        if (BarsOnTimeRuler)
            PaintTimeLineBars(canvas);
        // The selection's time range, masked over the scale so that its numbers stay readable.
        if (Model.Selection.GetCount() > 0) {
            canvas.save();
            canvas.setCompositionMode(QPainter::CompositionMode_Multiply);
            canvas.setPen(QPen(Qt::black, 1));
            canvas.setBrush(BgrColour(Sheet->Selection));
            const int left = Geometry.XOfTime(Model.Selection.LeftEdge.GetTime());
            const int right = Geometry.XOfTime(Model.Selection.RightEdge.GetTime());
            // Top and bottom lie just outside the ruler, so only the left and right frame lines
            // show. The right line is drawn one pixel before the selection's end.
            canvas.drawRect(QRect(QPoint(left, -1), QPoint(right - 1, TimeLinePaintBox->height())));
            canvas.restore();
        }
    });
}

void TNoteEditor::PaintTimeLineBars(QPainter& canvas)
{
    TBarBeatList marks;
    Model.State.GetVisibleBars(marks);
    if (marks.empty())
        return;
    canvas.save();
    const int y0 = TimeLinePaintBox->height();
    QFont font = canvas.font();
    // A third of the ruler's height, but at least 1, because Qt does not accept a pixel size of 0.
    font.setPixelSize(std::max(1, y0 / 3));
    font.setBold(true);
    canvas.setFont(font);
    // drawText expects the baseline, while ty below is the top of the text. The ascent added in
    // each drawing call converts one into the other.
    const QFontMetrics metrics(font);
    // Above the bar ticks, and with the digits' tops below the seconds scale.
    const int ty =
        std::max(y0 - metrics.height() - 4, SecondsScaleHeight() + 1 - (metrics.ascent() - metrics.capHeight()));
    for (const TBarBeat& mark : marks) {
        const int x = Geometry.XOfTime(mark.Time);
        canvas.setPen(mark.BeatsOn ? BgrColour(Sheet->Bars) : QColor(255, 0, 0));
        // Every mark gets a six-pixel tick, but only bar lines go on to receive a number.
        canvas.drawLine(x, y0, x, y0 - 6);
        if (!mark.BarLine)
            continue;
        // The bar's number in blue over a halo of the button face.
        const QString number = QString::number(mark.BarNumber);
        const int left = GetRulerBarNumberLeft(x, metrics.horizontalAdvance(number), TimeLinePaintBox->width());
        // A negative left edge means that the number is not to be drawn. The tick already drawn
        // stays.
        if (left < 0)
            continue;
        // Two copies in the background colour, shifted diagonally by one pixel each way, clear a
        // rim around the digits. They must come before the blue copy, which would otherwise be
        // covered.
        canvas.setPen(ButtonFace());
        canvas.drawText(left - 1, ty - 1 + metrics.ascent(), number);
        canvas.drawText(left + 1, ty + 1 + metrics.ascent(), number);
        // Colours given to BgrColour have blue in the high byte: here E2 is blue, 9C green and 37
        // red.
        canvas.setPen(BgrColour(0xE29C37));
        canvas.drawText(left, ty + metrics.ascent(), number);
    }
    canvas.restore();
}

void TNoteEditor::PaintCursorRuler(QPainter& canvas)
{
    // Nothing is drawn while the ruler is switched off or the cursor is outside the note area.
    if (!CursorRuler || CursorOutside)
        return;
    const TNECurrentState& s = Model.State;
    int32_t x = 0, y = 0;
    CursorReader.ReadCursor(x, y);
    const int rows = std::max(1, s.RowHeight);
    // Snaps to the middle of the key row under the cursor. With rows of 10, an offset of 5 and y
    // at 17, the row is 22 / 10 = 2, which covers 15 to 24 on screen, and the line is drawn at 20.
    const int rowY = ((s.VerticalOffset + y) / rows) * rows + rows / 2 - s.VerticalOffset;
    const int bottom = KeyAreaBottom();
    // The ruler stops at the end of the piece when that comes before the box's right edge.
    const int right = std::min(MainPaintBox->width(), Geometry.XOfTime(s.TotalLength));
    const QColor colour = BgrColour(Sheet->SelectedNote);
    canvas.save();
    canvas.setPen(QPen(colour, 1));
    if (rowY >= 0 && rowY < bottom) {
        DrawDashedHLine(canvas, 0, right, rowY, 3);
        DrawCaption(canvas, GetNoteName(Geometry.KeyOfY(y), true), x - 2, rowY - rows - 1, rows, colour);
        // Records that ruler lines are now on the surface. It is set only where something is
        // really drawn.
        CursorRulerDrawn = true;
    }
    if (x >= 0 && x < right) {
        DrawDashedVLine(canvas, 0, bottom, x, 3);
        // The octave below and the harmonics 2 to 6 of the key under the cursor.
        static const int Intervals[] = {-12, 12, 19, 24, 28, 31};
        for (int interval : Intervals) {
            // One semitone is one row and higher keys lie further up. With rowY at 200 and rows of
            // 10, interval 12 is marked at 80 and -12 at 320. Marks outside the key area are
            // skipped.
            const int mark = rowY - interval * rows;
            if (mark >= 0 && mark < bottom)
                canvas.drawLine(x - 9, mark, std::min(right, x + 11) - 1, mark);
        }
        CursorRulerDrawn = true;
    }
    canvas.restore();
}

void TNoteEditor::PositionBarPaint(QPainter& canvas, const QRect& clip)
{
    canvas.fillRect(clip, ButtonFace());
    // The map waits for a valid overview. Until then it shows the button face alone.
    if (!Initialized || !OverviewValid || !IsNoteMapVisible())
        return;
    Guarded(canvas, clip, [&] {
        const TNECurrentState& s = Model.State;
        const int width = PositionBarImage->width();
        const int height = PositionBarImage->height();
        const uint64_t length = std::max<uint32_t>(1, s.TotalLength);
        // The width covered by the spectrogram, as its share of the piece: 1000 of 4000 samples on
        // a map of 800 pixels gives 200. The product is made in 64 bits, since it can exceed 32.
        const int d = static_cast<int>(uint64_t(OverviewSpectralLength) * uint64_t(width) / length);
        if (d > 0) {
            // The overview is copied pixel by pixel with the alpha byte set, and the finished
            // image is then stretched over its share of the map.
            QImage overview(Overview.Width, Overview.Height, QImage::Format_RGB32);
            for (int r = 0; r < Overview.Height; ++r) {
                auto* line = reinterpret_cast<uint32_t*>(overview.scanLine(r));
                for (int c = 0; c < Overview.Width; ++c)
                    line[c] = 0xFF000000u | Overview.Row(r)[c];
            }
            canvas.drawImage(QRect(0, 0, d, height), overview);
        }
        // The part of the piece beyond the spectrogram is filled with the background colour, so
        // notes there are still drawn on the map.
        if (uint64_t(OverviewSpectralLength) < length)
            canvas.fillRect(QRect(d, 0, width - d, height), BgrColour(Sheet->Background));

        // Notes as lines: samples per map pixel at least 1, keys placed like the view's rows.
        const uint64_t step = Geometry.MapSamplesPerPixel(width);
        const auto mapY = [&](int key) { return Geometry.MapYOfKey(key, height); };
        TNoteArray all;
        Document->Notes->GetAllNotes(all);
        const auto line = [&](const TNote* note, const QColor& colour) {
            canvas.setPen(colour);
            const int y = mapY(note->GetPitch());
            // The end pixel is left out, so that adjoining notes do not overlap, but at least one
            // pixel is kept. At 100 samples per pixel, a note from 1000 to 1250 covers 10 to 11,
            // and one from 1000 to 1050 covers just 10.
            canvas.drawLine(int(note->GetBegin() / step), y,
                            std::max(int(note->GetBegin() / step), int(note->GetEnd() / step) - 1), y);
        };
        for (const TNote* note : all)
            if (note->HasFlag(TNoteFlags::fVisible) && !note->HasFlag(TNoteFlags::fSelected))
                line(note, BgrColour(int(Document->Properties->GetTrackColor(note->GetTrack()))));
        // A second pass over the same notes, so that the selected ones lie on top where lines
        // share pixels.
        for (const TNote* note : all)
            if (note->HasFlag(TNoteFlags::fVisible) && note->HasFlag(TNoteFlags::fSelected))
                line(note, BgrColour(Sheet->SelectedNote));

        // The visible part of the piece.
        const TNEMapRect view = Geometry.ViewRectToPositionBar(0, 0, s.ViewWidth, s.ViewHeight, width, height);
        int left = view.Left, right = view.Right, top = view.Top, bottom = view.Bottom;
        // Zoomed in far, the view is only a few pixels wide on the map. It is widened by two on
        // each side to stay visible: 100 to 103 becomes 98 to 105.
        if (right - left < 7) {
            left -= 2;
            right += 2;
        }
        left = std::max(0, left);
        right = std::min(width - 1, right);
        // Top is limited to the last row first. This keeps top + 1 within the height, as the next
        // clamp needs its lower limit not to exceed the upper one, and leaves the frame at least
        // one row high.
        top = std::clamp(top, 0, height - 1);
        bottom = std::clamp(bottom, top + 1, height);
        canvas.setPen(QPen(BgrColour(Sheet->SelectionFrame), 1));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(QRect(QPoint(left, top), QPoint(right, bottom - 1)));

        PaintNoteMapShapes(canvas, width, height);
    });
}

QRect TNoteEditor::NoteMapSelectionRect(int width, int height) const
{
    // The rubber band while it is drawn; else the selection's time span over the keys it holds.
    if (SelectionCommands && SelectionCommands->IsRubberBandActive()) {
        const TNESelectionCommands::TRect& r = SelectionCommands->GetRect();
        // The corners are sorted before the conversion, since a band drawn to the left or upwards
        // has a negative width or height.
        const TNEMapRect m =
            Geometry.ViewRectToPositionBar(std::min(r.Left, r.Left + r.Width), std::min(r.Top, r.Top + r.Height),
                                           std::max(r.Left, r.Left + r.Width), std::max(r.Top, r.Top + r.Height),
                                           width, height);
        return QRect(QPoint(m.Left, m.Top), QPoint(std::max(m.Left, m.Right), std::max(m.Top, m.Bottom))).normalized();
    }
    const TNoteGroup& selection = Model.Selection;
    if (selection.GetCount() == 0)
        return {};
    // The starting values are crossed on purpose. If no entry holds a note, lowest stays above
    // highest, and the test below returns an empty rectangle, which the caller does not draw.
    int32_t lowest = INT32_MAX, highest = INT32_MIN;
    for (const auto& [note, entry] : selection.GetEntries())
        if (note) {
            lowest = std::min<int32_t>(lowest, note->GetPitch());
            highest = std::max<int32_t>(highest, note->GetPitch());
        }
    if (lowest > highest)
        return {};
    const int left = Geometry.MapXOfTime(uint32_t(std::max(0, selection.LeftEdge.GetTime())), width);
    const int right = Geometry.MapXOfTime(uint32_t(std::max(0, selection.RightEdge.GetTime())), width);
    const int top = Geometry.MapYOfKey(highest, height);
    // The place of the next lower key marks where the lowest selected key's row ends, so the
    // rectangle covers that row in full.
    const int bottom = Geometry.MapYOfKey(lowest - 1, height);
    // The corners of a QRect are inclusive, hence bottom - 1. The maxima keep at least one pixel
    // each way for a short selection or a very low map.
    return QRect(QPoint(left, top), QPoint(std::max(left, right), std::max(top, bottom - 1)));
}

void TNoteEditor::PaintNoteMapShapes(QPainter& canvas, int width, int height)
{
    // The selection, in the rubber band's colours.
    if (const QRect selection = NoteMapSelectionRect(width, height); !selection.isNull()) {
        canvas.save();
        canvas.setCompositionMode(QPainter::CompositionMode_Multiply);
        canvas.setPen(QPen(BgrColour(Sheet->SelectionFrame), 1));
        canvas.setBrush(BgrColour(Sheet->Selection));
        canvas.drawRect(selection);
        canvas.restore();
    }
    // Where playback starts: a dotted line; the play position while playing: two pixels wide.
    const QColor play = BgrColour(Sheet->PlayPosition);
    // The start and play columns are kept as members so that FollowNoteMapShapes can compare new
    // positions with what is on screen. They must be set on each paint, or it would ask for
    // repaints over and over.
    NoteMapStartX = Geometry.MapXOfTime(uint32_t(std::max(0, Playback->GetStartPosition())), width);
    canvas.setPen(QPen(play, 1, Qt::DotLine));
    canvas.drawLine(NoteMapStartX, 0, NoteMapStartX, height - 1);
    const uint32_t time = GetPlayCursorTime();
    // As in the note area, time 0 means no play line. The stored -1 also lets the end of playback
    // count as a change, so the old line is wiped away.
    NoteMapPlayX = time != 0 ? Geometry.MapXOfTime(time, width) : -1;
    if (NoteMapPlayX >= 0)
        canvas.fillRect(QRect(NoteMapPlayX, 0, 2, height), play);
}

void TNoteEditor::FollowNoteMapShapes()
{
    // The Note Map's play and start shapes move with the play line of the note area.
    if (!IsNoteMapVisible() || !OverviewValid)
        return;
    // The width and the conversions must be the same as in PaintNoteMapShapes, otherwise the
    // comparison below would find differences that are not there.
    const int width = PositionBarImage->width();
    const uint32_t time = GetPlayCursorTime();
    const int playX = time != 0 ? Geometry.MapXOfTime(time, width) : -1;
    const int startX = Geometry.MapXOfTime(uint32_t(std::max(0, Playback->GetStartPosition())), width);
    // Repainting the map draws every visible note again, so it is asked for only when a line has
    // moved by a whole pixel. In a long piece many timer ticks fall on the same column.
    if (playX != NoteMapPlayX || startX != NoteMapStartX)
        PositionBarImage->update();
}
