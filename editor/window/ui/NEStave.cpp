/*
 * Draws a document's notes as a two-staff score beside the piano roll or in a floating panel, and
 * runs the widget that hosts it. A paint sets the samples per pixel, measures the header to find
 * the left margin, draws lines and bars, lays out the groups near the view, then paints header and
 * entries. The painting methods share the zoom, the scroll, the margin and that scale, so they
 * count on this order. The panel turns scroll bar, zoom and menu input into changes of the stave,
 * then recomputes the scroll state and repaints. It also moves itself between the splitter panels
 * and the dock and carries its height along.
 */
#include "editor/window/ui/NEStave.h"
#include "foundation/ui/Drawing.h"

#include "editor/model/NECurrentState.h"
#include "editor/model/NEData.h"
#include "editor/model/NoteGroup.h"
#include "editor/window/NEColorScheme.h"
#include "editor/window/ui/NEPaintBox.h"
#include "foundation/Msgs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Staff positions of the key signature's accidentals, in the order they are written.
constexpr int TrebleFlats[7] = {4, 7, 3, 6, 2, 5, 1};
// Position 0 is a staff's bottom line and 8 its top line; even positions lie on lines, odd ones in
// spaces. The bass tables hold the treble values less 2.
constexpr int TrebleSharps[7] = {8, 5, 9, 6, 3, 7, 4};
constexpr int BassFlats[7] = {2, 5, 1, 4, 0, 3, -1};
constexpr int BassSharps[7] = {6, 3, 7, 4, 1, 5, 2};

// zoom x nearest(0.031 x v): a glyph size in pixels as the header and the notes advance by it.
int32_t ZoomedWidth(int32_t v, int32_t zoom)
{
    // The rounding comes before the zoom, so a width at zoom 3 is exactly three times that at zoom
    // 1. For v = 470, 0.031 x 470 = 14.57 gives 15 pixels, and 30 at zoom 2, where rounding last
    // would give 29.
    return zoom * int32_t(StaveNearest(0.031 * v));
}

} // namespace

// ---- state -----------------------------------------------------------------------------------------

void TNEStave::Attach(TNECurrentState* state, int32_t paintBoxWidth, int32_t panelHeight)
{
    // A null state is allowed: the collector then has no selection, notes or properties, and the
    // painting code stops after the background.
    State = state;
    Collector.Selection = state ? state->GetSelection() : nullptr;
    // The conditional yields a temporary pointer in either case; binding it to the const reference
    // keeps it alive to the end of the method.
    const TPtr<TNEData>& document = state ? state->GetDocument() : TPtr<TNEData>();
    Collector.Notes = document && document->Notes ? document->Notes.Get() : nullptr;
    Collector.Properties = document && document->Properties ? document->Properties.Get() : nullptr;
    // Groups built from the document attached before must go, as they belong to its notes.
    Units.ResetAll();
    // A first guess that holds until Header has measured the real margin.
    LeftMargin = XOrigin;
    SavedWidth = paintBoxWidth;
    SavedHeight = panelHeight < 1 ? TotalHeight : panelHeight;
    ScrollBar = TStaveScrollBar{};
    RefreshNotationContext();
}

void TNEStave::RefreshNotationContext()
{
    // The header's accidental tables have seven places, so a stored key outside -7 to 7 is cut to
    // that range. Negative keys mean flats, positive ones sharps.
    Context.Key = Collector.Notes ? int8_t(std::clamp<int>(Collector.Notes->Key, -7, 7)) : 0;
    Context.FlatNotation = FlatNotation;
    Context.TrebleShown = Staves[stTreble].Shown;
    Context.BassShown = Staves[stBass].Shown;
}

void TNEStave::SetZoom(int zoom)
{
    // Four is a hard limit: DrawThickHorizontal has offsets for four rows and draws one per zoom
    // step.
    Zoom = std::clamp(zoom, 1, 4);
    Changed();
}

QFont TNEStave::MakeFont() const
{
    // Font merging is off so that a code the score font lacks is not filled in from some other
    // font. Hinting is off so that the outlines keep their shape and their place relative to the
    // staff lines.
    QFont font(QString::fromLatin1(FontFace));
    font.setPixelSize(FontPixelHeight());
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    return font;
}

TNoteEditorViewFlags TNEStave::GetViewFlags() const
{
    // The drum flag is the reverse of the collector's SkipDrums, here and in SetViewFlags.
    TNoteEditorViewFlags flags;
    flags.StaffShown = Shown;
    flags.StavePosition = static_cast<unsigned char>(Position);
    flags.TrebleStaff = Staves[stTreble].Shown;
    flags.BassStaff = Staves[stBass].Shown;
    flags.ShowBrace = Accolade;
    flags.ShowClef = Clef;
    flags.ShowKey = Tonality;
    flags.ShowMetre = Meter;
    flags.ShowDrumNotes = !Collector.SkipDrums;
    return flags;
}

void TNEStave::SetViewFlags(const TNoteEditorViewFlags& flags)
{
    // StaffShown and StavePosition are not taken over here, although GetViewFlags reports them: a
    // change of place also means moving widgets, which the panel does in SetPosition.
    Staves[stTreble].Shown = flags.TrebleStaff;
    Staves[stBass].Shown = flags.BassStaff;
    Accolade = flags.ShowBrace;
    Clef = flags.ShowClef;
    Tonality = flags.ShowKey;
    Meter = flags.ShowMetre;
    Collector.SkipDrums = !flags.ShowDrumNotes;
    // The context holds copies of which staves are shown, so it is refreshed before the change is
    // announced.
    RefreshNotationContext();
    Changed();
}

// ---- coordinates -----------------------------------------------------------------------------------

int32_t TNEStave::XOfTime(int64_t time) const
{
    // Beside the piano roll the time axis is the piano roll's, so a chord stands under the notes it
    // shows; in the floating panel, which has no piano roll to follow, notes start right of the header.
    const int32_t base = Position == 2 ? LeftMargin : XOrigin;
    if (!State)
        return base;
    // A zero, negative or non-finite scale would make the division below meaningless; one sample
    // per column stands in for it.
    const double samples =
        State->SamplesPerColumn > 0 && std::isfinite(State->SamplesPerColumn) ? State->SamplesPerColumn : 1.0;
    // With 512 samples and 2 pixels per column, a time 5120 samples after the view's start lands
    // 5120 x 2 / 512 = 20 pixels right of the base. Times before the view give smaller or negative
    // x. The clamp to a thousand million keeps the cast defined and leaves callers room to add
    // offsets without overflow.
    const double x = double(time - State->ViewStart) * std::max(State->PixelsPerColumn, 1) / samples;
    return int32_t(std::clamp(std::trunc(x) + base, -1.0e9, 1.0e9));
}

int32_t TNEStave::NotesFrom() const
{
    // The leftmost x at which an entry's glyph may start. In the floating panel that is the
    // header's end. Beside the piano roll it is the roll's left edge, so notes may stand under the
    // header there; Paint handles this with HeaderBehindNotes.
    return Position == 2 ? LeftMargin : std::min(XOrigin, LeftMargin);
}

int32_t TNEStave::GlyphTop(int glyph, int32_t unit) const
{
    // Above zoom 1 the cell's top lies one more unit higher. DrawGlyph adds the same k back, so
    // both methods must use the same rule.
    const int k = Zoom != 1 ? 1 : 0;
    return Zoom * (unit + StaveGlyphs[glyph].Shift - VerticalScroll - k - 39);
}

int32_t TNEStave::StavesTop() const
{
    // A staff's Base is its bottom line, so the top line is four line spacings less. The treble
    // staff is the upper one and is asked first; StavesBottom asks the bass first for the same
    // reason. Both results are in stave units, before zoom and scroll.
    if (Staves[stTreble].Shown)
        return Staves[stTreble].Base - 4 * LineSpacing;
    if (Staves[stBass].Shown)
        return Staves[stBass].Base - 4 * LineSpacing;
    return 0;
}

int32_t TNEStave::StavesBottom() const
{
    if (Staves[stBass].Shown)
        return Staves[stBass].Base;
    if (Staves[stTreble].Shown)
        return Staves[stTreble].Base;
    return TotalHeight;
}

int64_t TNEStave::DisplayFrom() const
{
    // The view may start before the document does; the notes' times do not go below 0.
    return State ? std::max<int64_t>(0, State->ViewStart) : 0;
}

int64_t TNEStave::DisplayTo(int width) const
{
    if (!State)
        return 0;
    // Uses the SamplesPerPixel that Paint sets, so it is right only after that step. When the view
    // starts past the document's end the result is less than DisplayFrom, and callers must test
    // for this empty range.
    const int64_t span = int64_t(std::trunc(SamplesPerPixel * width));
    return std::min<int64_t>(State->TotalLength, int64_t(State->ViewStart) + span);
}

// ---- drawing --------------------------------------------------------------------------------------

void TNEStave::DrawGlyph(QPainter& canvas, int glyph, int32_t x, int32_t unit) const
{
    // Blank and out-of-range numbers are dropped here, before they can index the glyph table.
    if (glyph <= sgBlank || glyph >= sgGlyphCount)
        return;
    // The text cell's top is GlyphTop; the font's ascent puts the reference point 39 x zoom pixels
    // (one zoom step more above zoom 1) below it, on the unit itself.
    const int k = Zoom != 1 ? 1 : 0;
    // The 39 and k cancel out against GlyphTop, leaving Zoom x (unit + Shift - VerticalScroll). At
    // zoom 2 with unit 60, shift 0 and scroll 10, the top is 2 x (60 - 10 - 1 - 39) = 20 and the
    // baseline 20 + 2 x 40 = 100.
    const int32_t baseline = GlyphTop(glyph, unit) + Zoom * (39 + k);
    canvas.drawText(QPointF(x, baseline), QString(QChar(char16_t(StaveFontCodePoint(StaveGlyphs[glyph].Code)))));
}

void TNEStave::DrawThickHorizontal(QPainter& canvas, int32_t x0, int32_t x1, int32_t y) const
{
    // The line grows around y as the zoom rises: row y at zoom 1, y and y + 1 at zoom 2, y - 1 to
    // y + 1 at zoom 3, y - 1 to y + 2 at zoom 4.
    static constexpr int Offsets[4] = {0, 1, -1, 2};
    if (x1 <= x0)
        return;
    // The colour comes from the canvas's pen, so callers set the pen first. x1 is exclusive.
    for (int i = 0; i < Zoom; ++i)
        canvas.fillRect(QRect(x0, y + Offsets[i], x1 - x0, 1), canvas.pen().color());
}

void TNEStave::FillVertical(QPainter& canvas, int32_t x, int32_t width, const QColor& colour, int height) const
{
    int32_t top = 0, bottom = height;
    // The bar joins the staves shown, from the top line of the upper to the bottom line of the
    // lower; the added 1 takes in the row of that bottom line. With no staff shown it runs over
    // the whole stave height.
    if (AnyStaffShown()) {
        top = Y(StavesTop());
        bottom = Y(StavesBottom()) + 1;
    } else {
        top = Y(0);
        bottom = Y(TotalHeight);
    }
    canvas.fillRect(QRect(x, top, width, std::max(bottom - top, 0)), colour);
}

int32_t TNEStave::PaintHeader(QPainter& canvas, int width, int height)
{
    return Header(&canvas, width, height);
}

int32_t TNEStave::HeaderEnd()
{
    // Without a canvas the header is only measured. Width and height matter for drawing alone, so
    // zeros will do, but LeftMargin is still updated, which is why Paint calls this and ignores
    // the result.
    return Header(nullptr, 0, 0);
}

int32_t TNEStave::Header(QPainter* canvas, int width, int height)
{
    // Notes that stand under the header are drawn over it: it steps back to a tint then.
    QColor header = BgrColour(Colours.Note);
    // The tint is one part header colour to two parts background. A channel of 0 on a background
    // of 255 becomes (0 + 2 x 255) / 3 = 170.
    if (HeaderBehindNotes) {
        const QColor back = BgrColour(Colours.Background);
        header = QColor((header.red() + 2 * back.red()) / 3, (header.green() + 2 * back.green()) / 3,
                        (header.blue() + 2 * back.blue()) / 3);
    }
    if (canvas)
        canvas->setPen(header);
    int32_t x = 0;
    bool accolade = false;
    const int32_t z = Zoom;
    // A thick bar and a thin one open the score. At zoom 1 the thick bar covers x 0 to 2, the thin
    // one stands at 4, and the header goes on from 1 + 4 = 5. At zoom 2 they are at 0 to 5 and at
    // 9 to 10, and it goes on from 11.
    if (Accolade && AnyStaffShown()) {
        accolade = true;
        if (canvas) {
            FillVertical(*canvas, x, 3 * z, header, height);
            FillVertical(*canvas, int32_t(x + 4.5 * z), z, header, height);
        }
        x = z + int32_t(x + 4.5 * z);
        // The same pair closes the score, with the thin bar on the left. For an end at x = 500 and
        // zoom 1 the thick bar covers 497 to 499 and the thin one stands at 504 - 10 = 494. In the
        // floating panel this x rests on the LeftMargin of the measuring run before.
        const int32_t end = State ? XOfTime(State->TotalLength) : width;
        if (canvas && State && end >= 0 && end < width) {
            FillVertical(*canvas, end - 3 * z, 3 * z, header, height);
            FillVertical(*canvas, int32_t(end + 4.5 * z) - 10 * z, z, header, height);
        }
    }
    if (Clef) {
        for (int s = 0; s < 2; ++s)
            if (canvas && Staves[s].Shown)
                DrawGlyph(*canvas, s == stTreble ? sgTrebleClef : sgBassClef, x + z, Staves[s].Base);
        // The clef's room is added whether or not something was drawn, so that measuring and
        // painting arrive at the same margin.
        x += 24 * z;
    }
    if (Tonality) {
        // A key of -3 draws three flats, at positions 4, 7, 3 in the treble and 2, 5, 1 in the
        // bass. A key of 0 draws none and adds just one zoom step of space.
        const int key = Context.Key;
        int32_t end = x + z;
        for (int s = 0; s < 2; ++s) {
            if (!Staves[s].Shown)
                continue;
            const int* positions =
                s == stTreble ? (key < 0 ? TrebleFlats : TrebleSharps) : (key < 0 ? BassFlats : BassSharps);
            const int glyph = key < 0 ? sgFlat : sgSharp;
            int32_t gx = x + z;
            for (int i = 0; i < std::min(std::abs(key), 7); ++i) {
                if (canvas)
                    DrawGlyph(*canvas, glyph, gx, UnitOfPosition(s, positions[i]));
                gx += ZoomedWidth(StaveGlyphs[glyph].Width, z) + z;
            }
            // Both staves write the same glyph the same number of times, so it does not matter
            // which of them sets the end.
            end = gx;
        }
        x = end;
    }
    // A metre above 99 has no two-digit form: it is left out of the header (the readers refuse it;
    // a stored file may still hold one).
    const uint32_t up = Collector.Notes ? Collector.Notes->Bars.MetreUp : 4;
    // Without notes the header shows 4/4. A zero in either number leaves the metre out, as does
    // one above 99.
    const uint32_t down = Collector.Notes ? Collector.Notes->Bars.MetreDown : 4;
    if (Meter && up >= 1 && up <= 99 && down >= 1 && down <= 99) {
        auto widthOf = [&](uint32_t n) {
            int32_t w = n > 9 ? ZoomedWidth(StaveGlyphs[sgDigit0 + n / 10].Width, z) : 0;
            return w + ZoomedWidth(StaveGlyphs[sgDigit0 + n % 10].Width, z);
        };
        auto drawNumber = [&](uint32_t n, int32_t nx, int staff, int position) {
            if (!canvas)
                return;
            if (n > 9) {
                DrawGlyph(*canvas, sgDigit0 + int(n / 10), nx, UnitOfPosition(staff, position));
                nx += ZoomedWidth(StaveGlyphs[sgDigit0 + n / 10].Width, z);
            }
            DrawGlyph(*canvas, sgDigit0 + int(n % 10), nx, UnitOfPosition(staff, position));
        };
        const int32_t wn = widthOf(up), wd = widthOf(down);
        // The narrower number is centred over or under the wider one. With widths 20 above and 10
        // below, the lower number moves right by (20 - 10) / 2 = 5. Equal widths give a shift of
        // 0.
        const int32_t h = std::abs(wn - wd) / 2;
        for (int s = 0; s < 2; ++s) {
            if (!Staves[s].Shown)
                continue;
            drawNumber(up, x + z + (wn < wd ? h : 0), s, 6);
            drawNumber(down, x + z + (wn >= wd ? h : 0), s, 2);
        }
        x = x + z + std::max(wn, wd) + z;
    }
    // XOfTime and NotesFrom read this margin, so a change to the header's contents takes effect on
    // the notes only after a new measuring run. The margin does not fall below XOrigin, though the
    // returned x may.
    LeftMargin = std::max(x, XOrigin);
    if (!canvas)
        return x;
    QPen dotted(accolade ? header : BgrColour(Colours.Bars));
    dotted.setStyle(Qt::DotLine);
    dotted.setWidth(1);
    canvas->setPen(dotted);
    canvas->drawLine(LeftMargin, 0, LeftMargin, height);
    canvas->setPen(BgrColour(Colours.Bars));
    return x;
}

void TNEStave::LayOutVisible(int width)
{
    if (!State)
        return;
    // Old placements are cleared before collecting, so that groups are not drawn from a layout
    // that no longer holds.
    if (Units.IsStale())
        Units.ResetPlacement();
    const int64_t span = int64_t(std::trunc(SamplesPerPixel * width));
    const int64_t w = GetLayoutWindow();
    const int64_t length = State->TotalLength;
    const int64_t start = State->ViewStart;
    // Notes are gathered five layout windows beyond the view on either side, cut to the document.
    // With a window of 1000, a start of 20000 and a span of 8000, the range collected is 15000 to
    // 33000, while 20000 to 28000 is passed on as the part on display.
    const int64_t from = std::max<int64_t>(0, start - 5 * w);
    const int64_t to = std::min<int64_t>(length, start + 5 * w + span);
    const int64_t dispFrom = std::max<int64_t>(0, start);
    const int64_t dispTo = std::min<int64_t>(length, start + span);
    // The layout is worked out again only when the collector asks for it by returning true.
    if (Collector.Collect(Units, from, to, dispFrom, dispTo))
        Units.LayOut(from, to, dispFrom, dispTo);
}

bool TNEStave::IsEntrySelected(const TNoteOnStave& entry) const
{
    // An entry may stand for no note of the document; its own copy of the flags then decides.
    return entry.Note ? entry.Note->HasFlag(TNoteFlags::fSelected) : entry.Shown.HasFlag(TNoteFlags::fSelected);
}

void TNEStave::DrawEntry(QPainter& canvas, const TOnStaveGroup& group, const TNoteOnStave& e, bool ledgerPass)
{
    // Steps outside 0 to 48 are not drawn at all, neither head nor ledger lines.
    if (e.Step < 0 || e.Step > 48)
        return;
    // The whole group shares the x of its mean start, so the notes of a chord struck slightly
    // apart still stand in one column.
    const int32_t x = XOfTime(group.MeanStart);
    const int32_t from = NotesFrom();
    if (x < from)
        return;
    const int32_t u = UnitOfPosition(e.Staff, e.Position);
    const int32_t z = Zoom;
    if (ledgerPass) {
        canvas.setPen(BgrColour(Colours.Bars));
        // The head's width follows the note value: 470, 330 and 285 give 15, 10 and 9 pixels at
        // zoom 1. Half of it finds the head's centre, around which the ledger lines are laid.
        const int32_t hw = ZoomedWidth(group.ValueIndex <= 1 ? 470 : group.ValueIndex == 2 ? 330 : 285, z);
        const int32_t cx = x + hw / 2 + e.HeadOffset;
        if (cx < from)
            return;
        const int32_t half = (15 * z) / 2;
        auto ledger = [&](int position) {
            // A ledger line that would reach left of the allowed area starts at the head's centre
            // instead. Otherwise, at zoom 1 and centre 104, it covers x 97 to 111.
            const int32_t x0 = cx - half < from ? cx : cx - half;
            DrawThickHorizontal(canvas, x0, cx + half + 1, Y(UnitOfPosition(e.Staff, position)));
        };
        // Position -1 hangs directly below the bottom line and needs no ledger line. Position -5
        // gets two, at -2 and -4.
        if (e.Position < -1)
            for (int p = -2; p >= e.Position; p -= 2)
                ledger(p);
        // Position 9 sits on the top line and needs none; position 11 gets one, at 10.
        if (e.Position >= 10)
            for (int p = 10; p <= e.Position; p += 2)
                ledger(p);
        return;
    }
    // When only the selection is shown, the selection colour would mark everything, so the notes
    // keep their usual colours.
    const bool selected = IsEntrySelected(e) && !ShowSelectionOnly;
    const QColor c = selected ? BgrColour(Colours.SelectedNote)
                              : BgrColour(e.Shown.HasFlag(TNoteFlags::fSounding) ? Colours.Note : Colours.MutedNote);
    const int32_t hx = x + e.HeadOffset;
    // Each glyph is tested by its own left edge and dropped whole. An accidental can therefore
    // vanish at the edge while its head still shows.
    auto draw = [&](int glyph, int32_t gx, const QColor& colour) {
        if (gx < from)
            return;
        canvas.setPen(colour);
        DrawGlyph(canvas, glyph, gx, u);
    };
    const bool drum = e.IsDrum();
    // Value indexes from 4 upwards share one head; stem and flag tell them apart.
    draw(drum ? sgDrumHead : std::min(4, group.ValueIndex) + sgHead0, hx, c);
    if (group.ValueIndex > 2) {
        // StemSelected is set by PaintEntries before this pass, as it depends on the other members
        // of the group.
        const QColor stemColour = e.StemSelected && !ShowSelectionOnly ? BgrColour(Colours.SelectedNote) : c;
        const int32_t s = HeadShift(drum);
        int32_t offset = 0;
        int glyph = 0;
        // An upward stem normally stands at the head's right, shifted by the head's width, and a
        // downward one at its left without a shift. For a head on the other side of the stem the
        // two cases swap.
        if (group.StemUp) {
            offset = e.OtherSide ? 0 : s;
            glyph = drum ? sgDrumStemUp : (e.OtherSide ? sgStemUpOther : sgStemUp);
        } else {
            offset = e.OtherSide ? s : 0;
            glyph = drum ? sgDrumStemDown : (e.OtherSide ? sgStemDownOther : sgStemDown);
        }
        draw(glyph, hx + offset, stemColour);
        // The flag's glyph number follows from the value index: 5 gives 13 with the stem up and 18
        // with it down. The glyph list must keep this order.
        if (e.FlagGlyph && group.ValueIndex >= 5)
            draw(group.ValueIndex + (group.StemUp ? 8 : 13), hx + offset, stemColour);
    }
    // The accidental ends one zoom step left of the head: its own width and that step are taken
    // off the head's x.
    if (e.Accidental)
        draw(e.Accidental, hx - (ZoomedWidth(StaveGlyphs[e.Accidental].Width, z) + z), c);
    // A head on a line takes a different dot glyph from one in a space. The dot starts two pixels
    // past the head at zoom 1, so at hx + 11 for a 9 pixel head.
    if (e.Dotted && group.ValueIndex >= 2 && !drum)
        draw(e.Position % 2 == 0 ? sgDotOnLine : sgDotInSpace,
             hx + z * (int32_t(StaveNearest(0.031 * (group.ValueIndex == 2 ? 330 : 285))) + 2), c);
}

bool TNEStave::AnyNoteUnderHeader(int width) const
{
    // Notes cannot start left of the margin then, which is the case in the floating panel, so the
    // search is spared.
    if (NotesFrom() >= LeftMargin)
        return false;
    const int64_t dispFrom = DisplayFrom(), dispTo = DisplayTo(width);
    if (dispTo < dispFrom)
        return false;
    // The map's keys are 32 bits wide; the limit keeps a larger time from wrapping round to a
    // small key. The test above has already ruled out an empty range.
    const auto first = Units.Groups().lower_bound(uint32_t(std::min<int64_t>(dispFrom, UINT32_MAX)));
    const auto last = Units.Groups().upper_bound(uint32_t(std::min<int64_t>(dispTo, UINT32_MAX)));
    for (auto it = first; it != last; ++it)
        if (it->second->Placed && it->second->LaidOut && XOfTime(it->second->MeanStart) < LeftMargin)
            return true;
    return false;
}

void TNEStave::PaintEntries(QPainter& canvas, int width)
{
    const int64_t dispFrom = DisplayFrom();
    const int64_t dispTo = DisplayTo(width);
    if (dispTo < dispFrom)
        return;
    const auto first = Units.Groups().lower_bound(uint32_t(std::min<int64_t>(dispFrom, UINT32_MAX)));
    const auto last = Units.Groups().upper_bound(uint32_t(std::min<int64_t>(dispTo, UINT32_MAX)));
    auto visible = [](const TNoteOnStave* m) {
        return m->Note ? m->Note->HasFlag(TNoteFlags::fVisible) : m->Shown.HasFlag(TNoteFlags::fVisible);
    };
    // Ledger lines go down for all groups first, so that heads and stems of neighbouring groups
    // lie over them.
    for (int pass = 0; pass < 2; ++pass) {
        const bool ledgerPass = pass == 0;
        if (!ledgerPass) {
            for (auto it = first; it != last; ++it) {
                TOnStaveGroup* g = it->second;
                if (!g->Placed || !g->LaidOut)
                    continue;
                bool mark = false;
                const size_t n = g->Members.size();
                // From the first visible selected member onwards, the stems count as selected.
                // With members 0, 1, 2 and only 1 selected, an upward stem marks 1 and 2, a
                // downward one 1 and 0.
                for (size_t i = 0; i < n; ++i) {
                    TNoteOnStave* m = g->Members[g->StemUp ? i : n - 1 - i];
                    if (!mark && visible(m) && IsEntrySelected(*m))
                        mark = true;
                    m->StemSelected = mark;
                }
            }
        }
        // Unselected entries come first and selected ones second, so the selection lies on top
        // where they overlap. Showing the selection only skips the first round.
        for (int selectedRound = ShowSelectionOnly ? 1 : 0; selectedRound < 2; ++selectedRound) {
            for (auto it = first; it != last; ++it) {
                const TOnStaveGroup* g = it->second;
                if (!g->Placed || !g->LaidOut)
                    continue;
                for (const TNoteOnStave* m : g->Members)
                    if (IsEntrySelected(*m) == (selectedRound == 1))
                        DrawEntry(canvas, *g, *m, ledgerPass);
            }
        }
    }
}

void TNEStave::Paint(QPainter& canvas, int width, int height, const QRect& clip)
{
    canvas.fillRect(clip, BgrColour(Colours.Background));
    if (!State)
        return;
    // LayOutVisible and DisplayTo turn pixel widths into samples with this value, so it is set
    // before them. With 512 samples and 2 pixels per column it is 256, and a width of 1000 spans
    // 256000 samples. The lower limits keep it above zero.
    SamplesPerPixel = std::max(State->SamplesPerColumn, 1e-6) / std::max(State->PixelsPerColumn, 1);
    RefreshNotationContext();
    HeaderEnd(); // the left margin, which places every time below
    const int64_t length = State->TotalLength;
    const int32_t end = XOfTime(length);
    // 1. beyond the document's end
    if (length < int64_t(State->ViewStart) + int64_t(std::trunc(SamplesPerPixel * width)))
        canvas.fillRect(QRect(end, 0, clip.right() + 1 - end, clip.bottom() + 1),
                        QApplication::palette().color(QPalette::Button));
    // 2. the score font
    canvas.setBrush(Qt::NoBrush);
    // The font stays on the canvas for the rest of the paint; DrawGlyph sets none of its own.
    canvas.setFont(MakeFont());
    canvas.setPen(BgrColour(Colours.Bars));
    // 3. staff lines
    for (const TStaffLines& staff : Staves)
        if (staff.Shown)
            for (int i = 0; i < 5; ++i)
                DrawThickHorizontal(canvas, 0, std::min(end, width), Y(staff.Base - i * LineSpacing));
    // 4. bar lines
    TBarBeatList bars;
    State->GetVisibleBars(bars);
    for (const TBarBeat& bar : bars) {
        // The list also holds plain beats, which get no line on the stave.
        if (!bar.BarLine)
            continue;
        const int32_t x = XOfTime(bar.Time);
        if (x >= LeftMargin)
            FillVertical(canvas, x, Zoom, BgrColour(bar.BeatsOn ? Colours.BarsWithBeats : Colours.BarsWithoutBeats),
                         height);
    }
    // 6. layout, before the header, which steps back when notes stand under it
    LayOutVisible(width);
    // Needs both the margin and a finished layout, since it looks only at groups that are placed
    // and laid out.
    HeaderBehindNotes = AnyNoteUnderHeader(width);
    // 5. the header, 7. entries
    PaintHeader(canvas, width, height);
    PaintEntries(canvas, width);
    // 8. the play line
    if (PlayCursorTime != 0) {
        const int32_t x = XOfTime(PlayCursorTime);
        if (x >= LeftMargin)
            canvas.fillRect(QRect(x, 0, 2, height), BgrColour(Colours.PlayPosition));
    }
}

void TNEStave::UpdateScrollState(int paintBoxHeight)
{
    // Stops a nested call from working on half-updated values.
    if (ScrollUpdating)
        return;
    ScrollUpdating = true;
    const int64_t h = std::max(paintBoxHeight, 0);
    const int64_t t = int64_t(TotalHeight) * Zoom;
    TStaveScrollBar& bar = ScrollBar;
    if (t > h) {
        bar.Enabled = true;
        // The bar works on a scale of 10000. With h = 300 and t = 400 the page e is 7500 and the
        // free range f is 2500.
        const int32_t e = int32_t(StaveNearest(double(h) * 10000.0 / double(t)));
        const int32_t f = 10000 - e;
        // The position is kept within the new range before the scroll is taken from it, so the
        // stave never scrolls beyond its bottom.
        bar.Position = std::max(0, std::min(f, bar.Position));
        // Position 1000 of f = 2500 with 100 pixels hidden gives 40 pixels, or 20 units at zoom 2.
        // If the old scroll no longer fits, the stave goes to its bottom. This also happens when e
        // rounds up to 10000, where f is 0 and must not be divided by.
        if (t >= int64_t(VerticalScroll) * Zoom + h && e != 10000)
            VerticalScroll = int32_t(uint32_t(StaveNearest(double(t - h) * bar.Position / f)) / uint32_t(Zoom));
        else
            VerticalScroll = int32_t((t - h) / Zoom);
        bar.Maximum = 10000;
        bar.PageSize = e;
        bar.LargeChange = std::max(1, f / 2);
        bar.SmallChange = std::max(1, f / 10);
    } else {
        // The whole stave fits, so there is nothing to scroll.
        VerticalScroll = 0;
        bar.PageSize = 10000;
        bar.Position = 0;
        bar.Enabled = false;
    }
    ScrollUpdating = false;
}

void TNEStave::ToggleFreezeSelected()
{
    // One visible selected note is enough for its group. The break matters: without it a chord
    // with two selected notes would be toggled twice and end up as it was.
    for (const auto& [time, g] : Units.Groups())
        for (const TNoteOnStave* m : g->Members)
            if (m->Note && m->Note->HasFlag(TNoteFlags::fVisible) && IsEntrySelected(*m)) {
                Units.ToggleFreeze(*g);
                break;
            }
}

void TNEStave::ChangeAndFreezeSelected()
{
    // Entries with no note of their own do not count here, even if their copied flags say
    // selected.
    for (const auto& [time, g] : Units.Groups())
        for (const TNoteOnStave* m : g->Members)
            if (m->Note && m->Note->HasFlag(TNoteFlags::fVisible) && IsEntrySelected(*m)) {
                Units.ChangeAndFreeze(*g);
                break;
            }
}

// ---- the panel -----------------------------------------------------------------------------------

namespace {

QString Text(const char* text, int id)
{
    return QString::fromUtf8(TranslateText(text, id));
}

} // namespace

TNEStavePanel::TNEStavePanel(TNEStave& stave, QWidget* parent) : QWidget(parent), Stave(stave)
{
    setObjectName(QStringLiteral("StavePanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* box = new TNEPaintBox("StavePaintBox", this);
    box->setMinimumSize(20, 20);
    // Places is read at each paint, so the panels may be set or moved after construction. With the
    // piano roll at screen x 160 and the paint box at 100, XOrigin becomes 60.
    box->OnPaint = [this, box](QPainter& canvas, const QRect& clip) {
        // the stave x that lines up with the piano roll's left edge
        if (Places.PianoRoll)
            Stave.XOrigin = Places.PianoRoll->mapToGlobal(QPoint(0, 0)).x() - box->mapToGlobal(QPoint(0, 0)).x();
        if (PlayCursorSource)
            Stave.PlayCursorTime = PlayCursorSource();
        Stave.Paint(canvas, box->width(), box->height(), clip);
    };
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    StavePaintBox = box;
    layout->addWidget(box, 1);

    StaveRightPanel = new QWidget(this);
    StaveRightPanel->setObjectName(QStringLiteral("StaveRightPanel"));
    auto* right = new QVBoxLayout(StaveRightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    StaveScrollBarY = new QScrollBar(Qt::Vertical, StaveRightPanel);
    StaveScrollBarY->setObjectName(QStringLiteral("StaveScrollBarY"));
    right->addWidget(StaveScrollBarY, 1);
    StaveZoomYInBtn = new QToolButton(StaveRightPanel);
    StaveZoomYInBtn->setObjectName(QStringLiteral("StaveZoomYInBtn"));
    StaveZoomYInBtn->setText(QStringLiteral("+"));
    StaveZoomYOutBtn = new QToolButton(StaveRightPanel);
    StaveZoomYOutBtn->setObjectName(QStringLiteral("StaveZoomYOutBtn"));
    StaveZoomYOutBtn->setText(QStringLiteral("-"));
    right->addWidget(StaveZoomYInBtn);
    right->addWidget(StaveZoomYOutBtn);
    layout->addWidget(StaveRightPanel);

    StavePopupMenu = new QMenu(this);
    StavePopupMenu->setObjectName(QStringLiteral("StavePopupMenu"));
    // Actions start without text; Translate fills it in, and must therefore run after the last of
    // them is made.
    auto item = [this](const char* name, bool checkable) {
        QAction* a = StavePopupMenu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    StaveVerticalZoomInMenuItem = item("StaveVerticalZoomInMenuItem", false);
    StaveVerticalZoomOutMenuItem = item("StaveVerticalZoomOutMenuItem", false);
    StaveVerticalZoomResetMenuItem = item("StaveVerticalZoomResetMenuItem", false);
    StavePopupMenu->addSeparator();
    StaveIgnoreDurationsMenuItem = item("StaveIgnoreDurationsMenuItem", true);
    StaveUseTempoForNoteValuesMenuItem = item("StaveUseTempoForNoteValuesMenuItem", true);
    StaveShowSelectionOnlyMenuItem = item("StaveShowSelectionOnlyMenuItem", true);
    StaveUseFlatsForFlatTonality = item("StaveUseFlatsForFlatTonality", true);
    StaveFreezeSelectedNotesForm = item("StaveFreezeSelectedNotesForm", false);
    StaveChangeAndFreezeSelectedNotesForm = item("StaveChangeAndFreezeSelectedNotesForm", false);
    for (QAction* hidden :
         {StaveUseFlatsForFlatTonality, StaveFreezeSelectedNotesForm, StaveChangeAndFreezeSelectedNotesForm}) {
        hidden->setVisible(false);
        hidden->setEnabled(false);
    }
    Translate();

    connect(box, &QWidget::customContextMenuRequested, this,
            [this, box](const QPoint& at) { StavePopupMenu->popup(box->mapToGlobal(at)); });
    connect(StaveScrollBarY, &QScrollBar::valueChanged, this, &TNEStavePanel::ScrollBarChanged);
    connect(StaveZoomYInBtn, &QToolButton::clicked, this, &TNEStavePanel::ZoomIn);
    connect(StaveZoomYOutBtn, &QToolButton::clicked, this, &TNEStavePanel::ZoomOut);
    connect(StaveVerticalZoomInMenuItem, &QAction::triggered, this, &TNEStavePanel::ZoomIn);
    connect(StaveVerticalZoomOutMenuItem, &QAction::triggered, this, &TNEStavePanel::ZoomOut);
    connect(StaveVerticalZoomResetMenuItem, &QAction::triggered, this, &TNEStavePanel::ZoomReset);
    connect(StaveIgnoreDurationsMenuItem, &QAction::triggered, this, [this] {
        Stave.Collector.UseDurations = !Stave.Collector.UseDurations;
        StaveChanged();
    });
    connect(StaveUseTempoForNoteValuesMenuItem, &QAction::triggered, this, [this] {
        // The choice has no meaning while durations are ignored, so it is kept as it was.
        if (Stave.Collector.UseDurations)
            Stave.Collector.NoteValuesFromBars = !Stave.Collector.NoteValuesFromBars;
        StaveChanged();
    });
    connect(StaveShowSelectionOnlyMenuItem, &QAction::triggered, this, [this] {
        Stave.ShowSelectionOnly = !Stave.ShowSelectionOnly;
        StaveChanged();
    });
    connect(StaveUseFlatsForFlatTonality, &QAction::triggered, this, [this] {
        Stave.SetFlatNotation(!Stave.GetFlatNotation());
        StaveChanged();
    });
    connect(StaveFreezeSelectedNotesForm, &QAction::triggered, this, [this] {
        Stave.ToggleFreezeSelected();
        StaveChanged();
    });
    connect(StaveChangeAndFreezeSelectedNotesForm, &QAction::triggered, this, [this] {
        Stave.ChangeAndFreezeSelected();
        StaveChanged();
    });
    UpdateMenus();
}

void TNEStavePanel::Translate()
{
    // The menu texts are set here and nowhere else, so another call is enough to switch their
    // language.
    StaveVerticalZoomInMenuItem->setText(Text("Vertical Zoom In", 690));
    StaveVerticalZoomOutMenuItem->setText(Text("Vertical Zoom Out", 691));
    StaveVerticalZoomResetMenuItem->setText(Text("Vertical Zoom Reset", 692));
    StaveIgnoreDurationsMenuItem->setText(Text("Ignore Durations", 693));
    StaveUseTempoForNoteValuesMenuItem->setText(Text("Default Note Durations", 694));
    StaveShowSelectionOnlyMenuItem->setText(Text("Show Selection Only", 695));
    StaveUseFlatsForFlatTonality->setText(Text("Use Flats For Flat Tonality", 696));
    StaveFreezeSelectedNotesForm->setText(Text("Toggle Freeze Selected Notes Form", 697));
    StaveChangeAndFreezeSelectedNotesForm->setText(Text("Change and Freeze Selected Notes Form", 698));
}

void TNEStavePanel::UpdateMenus()
{
    const int zoom = Stave.GetZoom();
    // The limits match the clamp in SetZoom.
    StaveVerticalZoomInMenuItem->setEnabled(zoom < 4);
    StaveVerticalZoomOutMenuItem->setEnabled(zoom > 1);
    StaveVerticalZoomResetMenuItem->setEnabled(zoom > 1);
    // The buttons stay enabled at the limits, where ZoomIn and ZoomOut simply return.
    StaveZoomYInBtn->setEnabled(true);
    StaveZoomYOutBtn->setEnabled(true);
    // The item is worded the other way round from the setting, hence the negation. Qt flips a
    // checkable item by itself on a click; setting it from the stave's state keeps the two in
    // step. setChecked does not emit triggered, so this cannot start the handlers again.
    StaveIgnoreDurationsMenuItem->setChecked(!Stave.Collector.UseDurations);
    StaveUseTempoForNoteValuesMenuItem->setChecked(!Stave.Collector.NoteValuesFromBars);
    StaveUseTempoForNoteValuesMenuItem->setEnabled(Stave.Collector.UseDurations);
    StaveShowSelectionOnlyMenuItem->setChecked(Stave.ShowSelectionOnly);
    StaveUseFlatsForFlatTonality->setChecked(Stave.GetFlatNotation());
}

void TNEStavePanel::StaveChanged()
{
    Stave.Changed();
    UpdateMenus();
    StavePaintBox->update();
}

void TNEStavePanel::UpdateScrollState()
{
    Stave.UpdateScrollState(StavePaintBox->height());
    const TStaveScrollBar& bar = Stave.ScrollBar;
    {
        // Setting the range or the value would emit valueChanged, and ScrollBarChanged would then
        // store a half-set position and come back here.
        const QSignalBlocker block(StaveScrollBarY);
        // Qt's maximum is the highest position, not the full length: with a page of 7500 it is
        // 10000 - 7500 = 2500, the same free range the stave works with.
        StaveScrollBarY->setRange(0, std::max(0, bar.Maximum - bar.PageSize));
        StaveScrollBarY->setPageStep(bar.PageSize);
        StaveScrollBarY->setSingleStep(bar.SmallChange);
        StaveScrollBarY->setValue(bar.Position);
        StaveScrollBarY->setEnabled(bar.Enabled);
    }
    StavePaintBox->update();
}

void TNEStavePanel::ScrollBarChanged(int position)
{
    // The raw position may be stored as it is, since the stave clamps it before taking the scroll
    // from it.
    Stave.ScrollBar.Position = position;
    UpdateScrollState();
}

void TNEStavePanel::ZoomIn()
{
    if (Stave.GetZoom() >= 4)
        return;
    Stave.SetZoom(Stave.GetZoom() + 1);
    // The page size for the new zoom is needed before the position can be shifted; the second call
    // below turns the shifted position into a scroll and clamps it.
    UpdateScrollState();
    TStaveScrollBar& bar = Stave.ScrollBar;
    if (bar.Enabled)
        bar.Position += bar.PageSize / (2 * Stave.GetZoom());
    else
        bar.Position = (bar.Maximum - bar.PageSize) / 2;
    UpdateScrollState();
    UpdateMenus();
    FitHeightToZoom();
}

void TNEStavePanel::ZoomOut()
{
    if (Stave.GetZoom() <= 1)
        return;
    Stave.SetZoom(Stave.GetZoom() - 1);
    UpdateScrollState();
    TStaveScrollBar& bar = Stave.ScrollBar;
    // The shift back uses the page and zoom that hold after the step. The lower limit of 0 also
    // covers a stave that now fits entirely.
    bar.Position = std::max(0, bar.Position - bar.PageSize / (2 * Stave.GetZoom()));
    UpdateScrollState();
    UpdateMenus();
    FitHeightToZoom();
}

void TNEStavePanel::ZoomReset()
{
    Stave.SetZoom(1);
    UpdateScrollState();
    UpdateMenus();
    FitHeightToZoom();
}

void TNEStavePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The page size depends on the paint box's height.
    UpdateScrollState();
}

QWidget* TNEStavePanel::PanelOf(int position) const
{
    switch (position) {
    case 0:
        return Places.Bottom;
    case 1:
        return Places.Top;
    case 2:
        return Places.DockPanel;
    // Other positions mean that the stave is shown nowhere; ApplyPosition uses 3 for this. The
    // three places may also be null, so callers test the result.
    default:
        return nullptr;
    }
}

void TNEStavePanel::ApplyColours(const NEColorsOfStave& colours, int32_t playPosition)
{
    TStaveColours& c = Stave.Colours;
    c.Note = colours.Note;
    c.SelectedNote = colours.SelectedNote;
    c.Bars = colours.Bars;
    c.BarsWithBeats = colours.BarsWithBeats;
    c.BarsWithoutBeats = colours.BarsWithoutBeats;
    c.MutedNote = colours.MutedNote;
    c.Background = colours.Background;
    c.PlayPosition = playPosition;
    if (QWidget* panel = PanelOf(Stave.Position)) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, BgrColour(c.Background));
        panel->setPalette(palette);
        // A child widget does not paint its palette's window colour unless this is set.
        panel->setAutoFillBackground(true);
    }
    StaveChanged();
}

void TNEStavePanel::SetPosition(int position, int height)
{
    // 255 stands for the present position.
    if (position == 255)
        position = Stave.Position;
    QWidget* current = PanelOf(Stave.Position);
    // For the floating place the dock decides, since its inner panel is not hidden itself when the
    // dock is.
    const bool currentVisible =
        current && (Stave.Position == 2 ? Places.Dock && !Places.Dock->isHidden() : !current->isHidden());
    // Place and size are read before the hiding and resizing below would spoil them.
    if (Stave.Position == 2 && currentVisible)
        KeepFloatingPlace();
    // A negative height asks to keep the height of the panel the stave is leaving. Only a visible
    // panel updates the saved size.
    if (height < 0) {
        if (current && currentVisible) {
            Stave.SavedWidth = current->width();
            Stave.SavedHeight = current->height();
        }
        height = current ? current->height() : Stave.SavedHeight;
    }
    if (current)
        current->hide();
    // A panel the stave leaves keeps no height of its own: the stave takes its height along.
    for (auto [place, panel] : {std::pair{0, Places.Bottom}, std::pair{1, Places.Top}})
        if (position != place && panel) {
            panel->hide();
            panel->resize(panel->width(), 0);
        }
    if (position != 2 && Places.Dock)
        Places.Dock->hide();
    // Set after the old place is dealt with and before the new one is shown, as PanelOf, XOfTime
    // and the event filter go by it.
    Stave.Position = position;
    QWidget* target = PanelOf(position);
    if (!target) {
        hide();
        Stave.Changed();
        UpdateScrollState();
        return;
    }
    if (height < 1)
        height = TNEStave::TotalHeight;
    if (!target->layout()) {
        auto* layout = new QVBoxLayout(target);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    if (target->layout()->indexOf(this) < 0) {
        // Qt hides a widget when its parent changes, which is one reason for the show() below.
        setParent(target);
        target->layout()->addWidget(this);
    }
    QPalette palette = target->palette();
    palette.setColor(QPalette::Window, BgrColour(Stave.Colours.Background));
    target->setPalette(palette);
    target->setAutoFillBackground(true);
    target->show();
    show();
    if (position == 0 || position == 1) {
        SetPanelHeight(target, height);
    } else if (position == 2 && Places.Dock) {
        if (!EventFilterInstalled) {
            Places.Dock->installEventFilter(this);
            if (Places.Dock->parentWidget())
                Places.Dock->parentWidget()->installEventFilter(this);
            EventFilterInstalled = true;
        }
        ShowFloating(height);
    }
    Stave.Changed();
    UpdateScrollState();
}

void TNEStavePanel::SetPanelHeight(QWidget* panel, int height)
{
    // A panel outside the splitter keeps its size.
    QSplitter* splitter = Places.Splitter;
    const int index = splitter ? splitter->indexOf(panel) : -1;
    if (index < 0)
        return;
    QList<int> sizes = splitter->sizes();
    int total = 0;
    for (int size : sizes)
        total += size;
    // Leaves at least 40 for the piano roll. With a total of 100 and a height of 200 the sizes
    // become 200 and 40, which the splitter then scales to its real height.
    total = std::max(total, height + 40);
    // The stave's own panel takes the height, the piano roll the rest; a hidden stave panel none.
    for (int i = 0; i < sizes.size(); ++i) {
        QWidget* widget = splitter->widget(i);
        sizes[i] = i == index ? height : widget == Places.Top || widget == Places.Bottom ? 0 : total - height;
    }
    splitter->setSizes(sizes);
}

void TNEStavePanel::FitHeightToZoom()
{
    // The panel grows with the zoom so that the whole stave shows, as far as the piano roll keeps
    // a third of the height (or the screen allows, floating); what is left over scrolls.
    QWidget* panel = PanelOf(Stave.Position);
    if (!panel || panel->isHidden())
        return;
    // The difference of the two heights is what the panel needs besides the paint box.
    const int wanted = TNEStave::TotalHeight * Stave.GetZoom() + (panel->height() - StavePaintBox->height());
    if (Stave.Position == 2) {
        if (!Places.Dock)
            return;
        const QScreen* screen = Places.Dock->screen();
        const int room = screen ? screen->availableGeometry().height() * 3 / 4 : wanted;
        Places.Dock->resize(Places.Dock->width(), std::min(wanted, room) + FloatingFrameHeight());
        return;
    }
    if (!Places.Splitter)
        return;
    int total = 0;
    for (int size : Places.Splitter->sizes())
        total += size;
    // With a total of 900 the stave gets at most 600.
    SetPanelHeight(panel, std::max(1, std::min(wanted, total * 2 / 3)));
}

void TNEStavePanel::ShowFloating(int height)
{
    QDockWidget* dock = Places.Dock;
    QWidget* editor = dock->parentWidget();
    const bool waits = editor && !editor->isVisible();
    // Floating again would put the dock back where it was last undocked, not where it is. Made a
    // window of its own, it is shown at once: while it waits for its editor, off the screen.
    if (!dock->isFloating()) {
        dock->setAttribute(Qt::WA_DontShowOnScreen, waits);
        dock->setFloating(true);
    }
    if (waits) {
        // An editor opens hidden until its workspace places it: the dock opens with it, over it.
        dock->hide();
        // Cleared once the dock is hidden again, so that its next showing does reach the screen.
        dock->setAttribute(Qt::WA_DontShowOnScreen, false);
        // The event filter passes this height back in when the editor appears.
        Stave.SavedHeight = height;
        FloatingWaits = true;
        return;
    }
    // Without this, a later showing of the editor would bring the dock up again.
    FloatingWaits = false;
    const QScreen* screen = editor ? editor->screen() : dock->screen();
    const int roomWidth = screen ? screen->availableGeometry().width() : 400;
    // At least 400 wide, but no wider than the screen: a dock of 250 becomes 400, or 360 on a
    // screen of that width. The given height is the inner panel's, so the dock's frame is added.
    const QSize size(std::min(std::max(dock->width(), 400), std::max(roomWidth, 1)), height + FloatingFrameHeight());
    // A hidden window that is only resized may open anywhere: it is placed as well.
    const QPoint at = FloatingPlaceKept ? FloatingPlace : FirstFloatingPlace(size);
    dock->setGeometry(QRect(at, size));
    dock->show(); // it is put above its main window as it shows (eventFilter)
    dock->raise();
    FloatingPlace = at;
    FloatingPlaceKept = true;
    if (FloatingHeightChanged)
        FloatingHeightChanged(Places.DockPanel->height());
}

int TNEStavePanel::FloatingFrameHeight() const
{
    // A hidden dock lays its panel out only when it shows: lay it out at its present size first.
    QDockWidget* dock = Places.Dock;
    if (QLayout* layout = dock->layout())
        layout->setGeometry(dock->testAttribute(Qt::WA_LayoutOnEntireRect) ? dock->rect() : dock->contentsRect());
    // What the dock needs around its panel: 330 for the dock and 300 for the panel give 30.
    return std::max(0, dock->height() - Places.DockPanel->height());
}

QPoint TNEStavePanel::FirstFloatingPlace(QSize size) const
{
    const QWidget* editor = Places.Dock->parentWidget();
    if (!editor)
        return Places.Dock->pos();
    const QRect over(editor->mapToGlobal(QPoint(0, 0)), editor->size());
    const QScreen* screen = editor->screen();
    const QRect room = screen ? screen->availableGeometry() : over;
    // Centred over the editor, with the bottom edges level. QRect::bottom() is the last row
    // inside, hence the 1. An editor at 100 and 1000 wide puts a dock of 400 at x = 400.
    const int x = over.left() + (over.width() - size.width()) / 2, y = over.bottom() + 1 - size.height();
    // std::clamp needs its lower limit not to exceed the upper one. The inner max ensures this for
    // a dock larger than the screen, which then lines up with the left or top edge.
    return {std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - size.width())),
            std::clamp(y, room.top(), std::max(room.top(), room.bottom() + 1 - size.height()))};
}

void TNEStavePanel::KeepAboveMainWindow()
{
    QDockWidget* dock = Places.Dock;
    const QWidget* editor = dock ? dock->parentWidget() : nullptr;
    // A docked panel has no window of its own, and a handle exists only once the native window has
    // been made; in both cases there is nothing to set.
    QWindow* handle = dock && dock->isWindow() ? dock->windowHandle() : nullptr;
    QWindow* main = editor ? editor->window()->windowHandle() : nullptr;
    if (handle && main && main != handle && handle->transientParent() != main)
        handle->setTransientParent(main);
}

void TNEStavePanel::KeepFloatingPlace()
{
    // The top left corner without the window frame, the same measure that setGeometry takes in
    // ShowFloating.
    FloatingPlace = Places.Dock->geometry().topLeft();
    FloatingPlaceKept = true;
}

void TNEStavePanel::ApplyPosition(int position)
{
    if (!Stave.Shown) {
        SetPosition(3, -1);
        return;
    }
    // The stave carries the height it shows now to its new place; a stave that shows nowhere yet
    // comes with its saved height.
    QWidget* current = PanelOf(Stave.Position);
    const bool hidden =
        !current || current->isHidden() || (Stave.Position == 2 && Places.Dock && Places.Dock->isHidden());
    // -1 lets SetPosition read the height of the panel still on show.
    SetPosition(position, hidden ? Stave.SavedHeight : -1);
}

bool TNEStavePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Places.Dock) {
        if (event->type() == QEvent::Close) {
            Stave.Shown = false; // closing the floating panel hides the stave
            // It comes back as high and where it was.
            if (Stave.Position == 2 && !Places.Dock->isHidden()) {
                Stave.SavedHeight = Places.DockPanel->height();
                KeepFloatingPlace();
            }
        } else if (event->type() == QEvent::Resize && Stave.Position == 2) {
            // The visible part of the stave has changed with the dock's height.
            UpdateScrollState();
            // What the user or a zoom makes of the shown dock (ShowFloating reports the height it
            // shows with).
            if (Places.Dock->isVisible() && FloatingHeightChanged)
                FloatingHeightChanged(Places.DockPanel->height());
        } else if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange ||
                   event->type() == QEvent::ParentChange) {
            // The window system learns which window a tool window stays above as the window
            // appears, right after this event; a later change reaches it only at the next showing.
            // The dock's window may have been made while its editor was a window of its own, before
            // the workspace took the editor in: without this it would appear with no owner and fall
            // behind the main window at the first click there.
            KeepAboveMainWindow();
        }
    } else if (FloatingWaits && Places.Dock && watched == Places.Dock->parentWidget() &&
               event->type() == QEvent::Show) {
        // The workspace shows the editor where it put it; the dock follows once that is done.
        QTimer::singleShot(0, this, [this] {
            // The state is tested again, since the stave may have been moved or hidden before the
            // timer fires. With this panel as the timer's context, the call is dropped if the
            // panel is destroyed first.
            if (FloatingWaits && Stave.Position == 2 && Stave.Shown)
                ShowFloating(Stave.SavedHeight);
        });
    }
    // Events are watched, not consumed: the base class lets them through to their widgets.
    return QWidget::eventFilter(watched, event);
}
