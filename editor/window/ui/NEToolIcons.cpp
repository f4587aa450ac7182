/*
 * Draws the note editor's command pictures as vector shapes and finds them by action name. A table
 * pairs each name with a small function that composes shared parts such as notes, frames and
 * arrows on a square of 16 by 16 units. GetNEToolIcon searches the table and passes the drawing
 * function to PaintedIcon with both toolbar sizes, while GetNEToolIconNames lists the names so
 * that a caller can go through them. The parts leave their pen, brush and sometimes a mirrored
 * transform in the painter, so later strokes lie over earlier ones and each step has to set the
 * colours it needs.
 */
#include "editor/window/ui/NEToolIcons.h"

#include "foundation/ui/PaintedIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <utility>

namespace {

namespace C = PaintedIconColours;
using TDraw = void (*)(QPainter&);

// ---- parts ---------------------------------------------------------------------------------------

void UsePen(QPainter& p, const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(colour, width, style, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Clears the brush, so an outline that wants a filled inside must set its brush after this
    // call, as Page and Magnifier do.
    p.setBrush(Qt::NoBrush);
}

// The counterpart of UsePen: without a pen a shape covers just its own coordinates, with no half
// pen width added around it. The setting stays in the painter for the shapes that follow.
void Fill(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
}

// A note of the piano roll: a bar with rounded ends.
void NoteBar(QPainter& p, double x, double y, double w, double h = 4)
{
    Fill(p, C::Shape);
    p.drawRoundedRect(QRectF(x, y, w, h), 1, 1);
}

// The last point is joined to the first by drawPolygon, so callers list each corner once.
void Polygon(QPainter& p, const QColor& colour, std::initializer_list<QPointF> points)
{
    Fill(p, colour);
    p.drawPolygon(QPolygonF(points));
}

// The play triangle with its left edge at x, between top and bottom.
void PlayTriangle(QPainter& p, double x, double top, double bottom)
{
    const double h = bottom - top;
    // The tip lies 0.8 of the height to the right of the left edge, at half height. With x 3.5,
    // top 2 and bottom 14 the height is 12 and the tip falls on (13.1, 8).
    Polygon(p, C::Shape, {{x, top}, {x + h * 0.8, top + h / 2}, {x, bottom}});
}

// The radius r is half the length of each stroke, and the round caps add half the pen width at
// each end. A plus at cx 11.5 with r 3.5 and width 2 thus reaches from 7 to 16, the edge of the
// picture.
void Plus(QPainter& p, double cx, double cy, double r, const QColor& colour = C::Letter, double width = 2)
{
    UsePen(p, colour, width);
    p.drawLine(QPointF(cx - r, cy), QPointF(cx + r, cy));
    p.drawLine(QPointF(cx, cy - r), QPointF(cx, cy + r));
}

// A written note: a head at (x, y) (its left top), its stem up the right side, and a flag.
void WrittenNote(QPainter& p, double x, double y, double scale = 1.0, bool flag = true)
{
    Fill(p, C::Shape);
    // Only the head is tilted. Saving and restoring the painter keeps the move and the rotation
    // away from the stem and flag, which are given in the caller's coordinates.
    p.save();
    // The origin moves to the middle of the head so that the rotation turns the ellipse about its
    // own centre; a negative angle lifts its right end.
    p.translate(x + 2.6 * scale, y + 1.8 * scale);
    p.rotate(-25);
    p.drawEllipse(QRectF(-2.6 * scale, -1.8 * scale, 5.2 * scale, 3.6 * scale));
    p.restore();
    // Slightly inside the right end of the untilted head, which is at 5.2, so that head and stem
    // overlap without a gap.
    const double stemX = x + 4.9 * scale;
    UsePen(p, C::Shape, 1.3 * scale);
    // The stem rises 8 * scale above y, so y must leave that much room: with y 11.5 and scale 1.2
    // it ends at 1.9, just inside the picture.
    p.drawLine(QPointF(stemX, y + 1.6 * scale), QPointF(stemX, y - 8 * scale));
    if (flag) {
        QPainterPath path(QPointF(stemX, y - 8 * scale));
        path.cubicTo(QPointF(stemX + 1 * scale, y - 5 * scale), QPointF(stemX + 4.5 * scale, y - 5 * scale),
                     QPointF(stemX + 3 * scale, y - 1.5 * scale));
        p.drawPath(path);
    }
}

// A sine of a few periods between x0 and x1 around y with amplitude a, fading at both ends.
void Wave(QPainter& p, double x0, double x1, double y, double a, double width = 1.4)
{
    UsePen(p, C::Shape, width);
    QPainterPath path;
    // The loop runs over both ends and so makes 41 points, about 13 straight pieces for each of
    // the three periods.
    const int steps = 40;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double envelope = std::sin(t * M_PI);
        // The factor 6 * pi gives three periods, and the minus sign makes the first swing go up,
        // as y grows downwards. The envelope is 0 at both ends and 1 in the middle: at t = 1/12,
        // the first crest, it is sin(15 degrees), so that crest reaches about 0.26 of a.
        const QPointF point(x0 + (x1 - x0) * t, y - a * envelope * std::sin(t * 6 * M_PI));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    p.drawPath(path);
}

// A page (white, grey frame) with its top right corner folded.
void Page(QPainter& p, const QRectF& r)
{
    UsePen(p, C::Detail, 1);
    p.setBrush(Qt::white);
    const double fold = 3;
    // The corner is cut by two points, each a fold away from it. For a page at (1.5, 1.5) of 8 by
    // 10 the cut runs from (6.5, 1.5) to (9.5, 4.5).
    p.drawPolygon(QPolygonF(
        {r.topLeft(), {r.right() - fold, r.top()}, {r.right(), r.top() + fold}, r.bottomRight(), r.bottomLeft()}));
}

void Magnifier(QPainter& p)
{
    // The handle comes first because its round cap reaches under the rim of the lens, which then
    // covers it. The lens is centred on (6, 6), the point around which the zoom pictures place
    // their signs.
    UsePen(p, C::Detail, 3);
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    UsePen(p, C::Letter, 1.6);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.3, 1.3, 9.4, 9.4));
}

// UsePen leaves no brush, so the frame stays open and does not cover what was drawn before it.
void SelectionFrame(QPainter& p, const QRectF& r)
{
    UsePen(p, C::Detail, 1, Qt::DashLine);
    p.drawRect(r);
}

// A hook arrow: from its point on the left, to the right and down (mirrored: from the right).
void HookArrow(QPainter& p, bool mirrored)
{
    // Moving by 16 and then flipping maps x to 16 - x, so the arrow's point goes from 1 to 15. The
    // transform is not undone: anything drawn afterwards with this painter is mirrored too.
    if (mirrored) {
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    Polygon(p, C::Letter, {{1, 6.5}, {6.5, 2.5}, {6.5, 10.5}});
    UsePen(p, C::Letter, 2.2);
    QPainterPath path(QPointF(6, 6.5));
    path.cubicTo(QPointF(11, 6.5), QPointF(14.5, 8), QPointF(13.5, 13.5));
    p.drawPath(path);
}

void Cursor(QPainter& p, double x, double y, double s)
{
    // The white outline keeps the arrow apart from shapes it lies on, such as the sound arcs of
    // the play tool.
    UsePen(p, Qt::white, 1);
    p.setBrush(C::Letter);
    p.drawPolygon(QPolygonF({{x, y},
                             {x, y + 12 * s},
                             {x + 3 * s, y + 9.2 * s},
                             {x + 5.2 * s, y + 13.5 * s},
                             {x + 7 * s, y + 12.6 * s},
                             {x + 4.9 * s, y + 8.5 * s},
                             {x + 8.8 * s, y + 8.5 * s}}));
}

// The focus commands: a bar at one edge, an arrow pointing at it, the selected note beyond.
void FocusOnEdge(QPainter& p, bool last)
{
    // The same flip as in HookArrow: the bar at 1 to 3 moves to 13 to 15, and the note at 10 to
    // 15.5 moves to 0.5 to 6.
    if (last) {
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    Fill(p, C::Letter);
    p.drawRect(QRectF(1, 2, 2, 12));
    Polygon(p, C::Letter, {{4, 8}, {8.5, 4}, {8.5, 12}});
    NoteBar(p, 10, 6, 5.5);
}

// ---- the pictures --------------------------------------------------------------------------------

const std::pair<std::string_view, TDraw> Pictures[] = {
    // Tools
    {"doEditMode", [](QPainter& p) { Cursor(p, 3.5, 1, 1.05); }},
    {"doDeleteMode",
     [](QPainter& p) {
         // The note lies below, so that the cross drawn next strikes it out.
         NoteBar(p, 1, 6, 14);
         UsePen(p, C::Alert, 2.2);
         p.drawLine(QPointF(4, 2.5), QPointF(12, 13.5));
         p.drawLine(QPointF(12, 2.5), QPointF(4, 13.5));
     }},
    {"doNewNoteMode",
     [](QPainter& p) {
         NoteBar(p, 1, 10, 10);
         Plus(p, 11.5, 4.5, 3.5);
     }},
    {"doPlayToolMode",
     [](QPainter& p) {
         UsePen(p, C::Shape, 1.4);
         // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
         // Starting at -60 and sweeping 120 degrees leaves the right side of the ellipse, opening
         // towards the arrow.
         p.drawArc(QRectF(6.5, 1.5, 6, 8), -60 * 16, 120 * 16);
         p.drawArc(QRectF(5.5, -0.5, 10, 12), -55 * 16, 110 * 16);
         Cursor(p, 2, 3, 0.95);
     }},
    {"doGlueMode",
     [](QPainter& p) {
         NoteBar(p, 1, 4, 6.5);
         NoteBar(p, 8.5, 4, 6.5);
         UsePen(p, C::Letter, 1.6);
         p.drawPolyline(QPolygonF({{2, 10.5}, {2, 13.5}, {14, 13.5}, {14, 10.5}}));
         p.drawLine(QPointF(8, 13.5), QPointF(8, 10));
     }},
    // Edit
    {"doBufCut",
     [](QPainter& p) {
         UsePen(p, C::Detail, 1.6);
         p.drawLine(QPointF(5.8, 10.5), QPointF(11.5, 1.5));
         p.drawLine(QPointF(10.2, 10.5), QPointF(4.5, 1.5));
         UsePen(p, C::Alert, 1.6);
         p.drawEllipse(QRectF(1.5, 10, 4.5, 4.5));
         p.drawEllipse(QRectF(10, 10, 4.5, 4.5));
     }},
    {"doBufCopy",
     [](QPainter& p) {
         // The rear page first: the white inside of the second one hides the part it overlaps.
         Page(p, QRectF(1.5, 1.5, 8, 10));
         Page(p, QRectF(6.5, 4.5, 8, 10.5));
         NoteBar(p, 8, 9, 5, 2.5);
     }},
    {"doBufPaste",
     [](QPainter& p) {
         Fill(p, C::Detail);
         p.drawRoundedRect(QRectF(2, 2.5, 12, 13), 1.5, 1.5);
         // Only the brush changes here. The pen is still off from Fill, so the sheet gets no
         // outline.
         p.setBrush(Qt::white);
         p.drawRect(QRectF(4, 5, 8, 9));
         Fill(p, C::Letter);
         p.drawRoundedRect(QRectF(5, 1, 6, 3), 1, 1);
         NoteBar(p, 5, 8.5, 6, 2.5);
     }},
    {"doUndo", [](QPainter& p) { HookArrow(p, false); }},
    {"doRedo", [](QPainter& p) { HookArrow(p, true); }},
    // Selection
    {"doFilterSelectionSel",
     [](QPainter& p) {
         Polygon(p, C::Shape, {{1.5, 2}, {14.5, 2}, {9.5, 8}, {9.5, 14.5}, {6.5, 12.5}, {6.5, 8}});
     }},
    {"doFocusOnFirstInSelecion", [](QPainter& p) { FocusOnEdge(p, false); }},
    {"doFocusOnLastInSelecion", [](QPainter& p) { FocusOnEdge(p, true); }},
    {"doToggleSelectionMode",
     [](QPainter& p) {
         SelectionFrame(p, QRectF(1.5, 5.5, 10, 9));
         NoteBar(p, 3.5, 8.5, 6, 3);
         Plus(p, 12.5, 3.5, 3);
     }},
    // Misc
    {"doEditNote",
     [](QPainter& p) {
         NoteBar(p, 1, 1.5, 14);
         UsePen(p, C::Letter, 1.6);
         // Each pair holds the height of a line of text and its right end, which gives the lines
         // uneven lengths.
         for (const auto& [y, end] : {std::pair{8.5, 14.0}, std::pair{11.5, 10.0}, std::pair{14.5, 12.0}})
             p.drawLine(QPointF(2, y), QPointF(end, y));
     }},
    {"doEditNAttr",
     [](QPainter& p) {
         NoteBar(p, 1, 1.5, 8.5);
         Plus(p, 12.5, 3.5, 3);
         UsePen(p, C::Letter, 1.6);
         for (const auto& [y, end] : {std::pair{8.5, 14.0}, std::pair{11.5, 10.0}, std::pair{14.5, 12.0}})
             p.drawLine(QPointF(2, y), QPointF(end, y));
     }},
    {"doGenerateMIDI",
     [](QPainter& p) {
         Page(p, QRectF(2.5, 0.5, 11, 15));
         WrittenNote(p, 4.5, 10, 0.9);
     }},
    {"doSourseOpen",
     [](QPainter& p) {
         UsePen(p, C::Detail, 1);
         p.setBrush(Qt::white);
         p.drawPolygon(QPolygonF({{0.5, 3}, {6, 3}, {7.5, 4.5}, {15.5, 4.5}, {15.5, 14.5}, {0.5, 14.5}}));
         Wave(p, 2, 14, 9.5, 3.8, 1.3);
     }},
    {"doTappingMode",
     [](QPainter& p) {
         UsePen(p, C::Detail, 1.3);
         p.setBrush(Qt::white);
         p.drawPolygon(QPolygonF({{2.5, 15}, {13.5, 15}, {10.5, 1.5}, {5.5, 1.5}}));
         UsePen(p, C::Letter, 1.6);
         p.drawLine(QPointF(8, 13), QPointF(11.5, 3.5));
         Fill(p, C::Shape);
         p.drawRect(QRectF(8.6, 6, 3.2, 2.6));
     }},
    {"doShowFeatures",
     [](QPainter& p) {
         // The three bars have different tops but one bottom: 9 + 5.5, 3 + 11.5 and 6.5 + 8 each
         // give 14.5, just above the base line.
         NoteBar(p, 1.5, 9, 3.5, 5.5);
         NoteBar(p, 6.25, 3, 3.5, 11.5);
         NoteBar(p, 11, 6.5, 3.5, 8);
         UsePen(p, C::Letter, 1.2);
         p.drawLine(QPointF(0.5, 15), QPointF(15.5, 15));
     }},
    // Zoom
    {"doZoomIn",
     [](QPainter& p) {
         Magnifier(p);
         Plus(p, 6, 6, 2.6, C::Shape, 1.6);
     }},
    {"doZoomOut",
     [](QPainter& p) {
         Magnifier(p);
         UsePen(p, C::Shape, 1.6);
         p.drawLine(QPointF(3.4, 6), QPointF(8.6, 6));
     }},
    {"doZoomNormal",
     [](QPainter& p) {
         Magnifier(p);
         UsePen(p, C::Shape, 1.4);
         p.drawLine(QPointF(3.6, 4.8), QPointF(8.4, 4.8));
         p.drawLine(QPointF(3.6, 7.4), QPointF(8.4, 7.4));
     }},
    // Playback
    {"doStartStopPlay", [](QPainter& p) { PlayTriangle(p, 3.5, 2, 14); }},
    {"doPlay", [](QPainter& p) { PlayTriangle(p, 3.5, 2, 14); }},
    {"doPlayStop",
     [](QPainter& p) {
         // The note editor's UpdatePlayImages gives this picture to the start/stop command while
         // it plays and the play triangle otherwise.
         Fill(p, C::Alert);
         p.drawRect(QRectF(3, 3, 10, 10));
     }},
    {"doMIDIRecordStart",
     [](QPainter& p) {
         Fill(p, C::Alert);
         p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
     }},
    {"doLoopPlayMode",
     [](QPainter& p) {
         UsePen(p, C::Letter, 2);
         // The arc starts at 100 degrees and sweeps 300, which leaves a gap from 40 to 100 degrees
         // at the top for the arrow head.
         p.drawArc(QRectF(2, 3, 12, 10), 100 * 16, 300 * 16);
         Polygon(p, C::Letter, {{4.5, 0.5}, {10, 3}, {4.5, 6.5}});
     }},
    // Play Where
    {"doSetStartPlayModeAll",
     [](QPainter& p) {
         PlayTriangle(p, 5, 1, 9.5);
         UsePen(p, C::Letter, 1.6);
         p.drawLine(QPointF(1.5, 13), QPointF(14.5, 13));
         p.drawLine(QPointF(1.5, 10.5), QPointF(1.5, 15.5));
         p.drawLine(QPointF(14.5, 10.5), QPointF(14.5, 15.5));
     }},
    {"doSetStartPlayModeScreen",
     [](QPainter& p) {
         UsePen(p, C::Detail, 1.5);
         p.drawRoundedRect(QRectF(1, 1.5, 14, 10.5), 1, 1);
         p.drawLine(QPointF(5, 14.5), QPointF(11, 14.5));
         PlayTriangle(p, 6, 3.5, 10);
     }},
    {"doSetStartPlayModeSelection",
     [](QPainter& p) {
         SelectionFrame(p, QRectF(1.5, 1.5, 13, 13));
         PlayTriangle(p, 5.5, 4, 12);
     }},
    {"doSetStartPlayModeToEnd",
     [](QPainter& p) {
         PlayTriangle(p, 1.5, 2.5, 13.5);
         Fill(p, C::Letter);
         p.drawRect(QRectF(12, 2, 2.5, 12));
     }},
    // Play What
    {"doPlayMIDIMode", [](QPainter& p) { WrittenNote(p, 3, 11.5, 1.2); }},
    {"doPlayMIDISlowMode",
     [](QPainter& p) {
         WrittenNote(p, 1, 12, 1.1);
         Polygon(p, C::Letter, {{10, 5}, {15, 5}, {12.5, 9.5}});
         Polygon(p, C::Letter, {{12.5, 9.5}, {10, 14}, {15, 14}});
     }},
    {"doPlaySourceMode", [](QPainter& p) { Wave(p, 1, 15, 8, 5.5, 1.6); }},
    {"doPlayBothMode",
     [](QPainter& p) {
         Wave(p, 1, 15, 11.5, 3.5, 1.4);
         WrittenNote(p, 7.5, 6.5, 0.75);
     }},
};

} // namespace

// Compares the whole name, case included, entry by entry, and takes the first match. The table is
// short enough for a plain search.
QIcon GetNEToolIcon(std::string_view action)
{
    for (const auto& [name, draw] : Pictures)
        if (name == action)
            return PaintedIcon(draw, {NESmallIconSize, NELargeIconSize});
    return QIcon();
}

// The names come in table order. They are views of string literals, so they stay valid after the
// vector is gone.
std::vector<std::string_view> GetNEToolIconNames()
{
    std::vector<std::string_view> names;
    for (const auto& picture : Pictures)
        names.push_back(picture.first);
    return names;
}
