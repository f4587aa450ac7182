#!/usr/bin/env python3
"""Builds the stave's score font, data/zarnscore.ttf (face "ZarnScore"), from the Emmentaler music
font that Debian ships in the package lilypond-fonts (SIL Open Font License 1.1).

Run once after changing the glyph list below; its output is committed beside the other data files,
together with the source font's licence (data/zarnscore-LICENSE.txt):

    /usr/bin/python3 scripts/make_score_font.py [path/to/emmentaler-20.otf] [out.ttf]

Every glyph of the stave lives in the private use area at 0xF000 + its one-byte code, so no text font
can stand in for it. The font is 1000 units high. A glyph's reference point is its origin: the
stave draws a glyph with its left edge at the x of the reference point and the reference point on
the glyph's staff line or space. Each glyph fills its box of the stave's metric table: width from
the origin to the right, "above" units over the origin and "below" units under it. The text cell's
ascent is 1258 units (39 pixels at a 31-pixel font), so the top of the cell lies 39 stave units
over the reference point, as the stave's drawing expects.
"""

import glob
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.misc.timeTools import timestampFromString
from fontTools.ttLib import TTFont

UNITS = 1000
ASCENT = 1258
DESCENT = 742
PUA = 0xF000
STAFF_SPACE = UNITS * 6 / 31  # six stave units between two lines, 31 pixels per font height
SOURCE_SPACE = 250            # staff space of the 20-point source font
STEM = 34

# (name, code, width, above, below, how, source glyph, extra)
#   fit:     the source glyph's bounds fill the box
#   uniform: scaled like the source staff, then shrunk if needed to fit the box; origin kept,
#            moved up by `extra` staff spaces
#   stem:    a bar STEM wide from -below to above
#   flag:    the source flag hangs from the end of a bar that spans the glyph's height
GLYPHS = [
    ("blank", 0x20, 0, 0, 0, None, None, 0),
    ("head0", 0x40, 327, 135, 135, "fit", "noteheads.s0", 0),
    ("head1", 0x41, 470, 127, 127, "fit", "noteheads.sM1", 0),
    ("head2", 0x42, 330, 110, 110, "fit", "noteheads.s0", 0),
    ("head3", 0x83, 285, 108, 108, "fit", "noteheads.s1", 0),
    ("head4", 0x84, 285, 108, 108, "fit", "noteheads.s2", 0),
    ("drumhead", 0x8F, 217, 108, 107, "fit", "noteheads.s2cross", 0),
    ("stemupother", 0x81, 34, 800, 35, "stem", None, 0),
    ("stemup", 0x82, 34, 800, 0, "stem", None, 0),
    ("stemdown", 0x91, 34, 0, 800, "stem", None, 0),
    ("stemdownother", 0x92, 34, 35, 800, "stem", None, 0),
    ("drumstemup", 0x8B, 34, 800, 80, "stem", None, 0),
    ("drumstemdown", 0x9B, 34, -80, 800, "stem", None, 0),
    ("flagup5", 0x85, 225, 800, 0, "flag", "flags.u3", 0),
    ("flagup6", 0x86, 225, 800, 0, "flag", "flags.u4", 0),
    ("flagup7", 0x87, 225, 915, 0, "flag", "flags.u5", 0),
    ("flagup8", 0x88, 225, 1060, 0, "flag", "flags.u6", 0),
    ("flagup9", 0x89, 225, 1210, 0, "flag", "flags.u7", 0),
    ("flagdown5", 0x95, 225, 0, 800, "flag", "flags.d3", 0),
    ("flagdown6", 0x96, 225, 0, 800, "flag", "flags.d4", 0),
    ("flagdown7", 0x97, 225, 0, 915, "flag", "flags.d5", 0),
    ("flagdown8", 0x98, 225, 0, 1060, "flag", "flags.d6", 0),
    ("flagdown9", 0x99, 225, 0, 1210, "flag", "flags.d7", 0),
    ("sharp", 0x23, 185, 200, 200, "uniform", "accidentals.sharp", 0),
    ("flat", 0x62, 185, 300, 120, "uniform", "accidentals.flat", 0),
    ("natural", 0x6E, 185, 200, 200, "uniform", "accidentals.natural", 0),
    ("dot", 0x2E, 100, 50, 50, "uniform", "dots.dot", 0),
    ("trebleclef", 0x26, 570, 1050, 365, "uniform", "clefs.G", 1),
    ("bassclef", 0x3F, 700, 800, 0, "uniform", "clefs.F", 3),
]
DIGIT_WIDTHS = [240, 170, 240, 215, 270, 240, 240, 240, 240, 240]
DIGIT_NAMES = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
for d in range(10):
    GLYPHS.append(("digit%d" % d, 0x30 + d, DIGIT_WIDTHS[d], 200, 200, "fit", DIGIT_NAMES[d], 0))


def bounds(glyphset, name):
    pen = BoundsPen(glyphset)
    glyphset[name].draw(pen)
    return pen.bounds


def bar(pen, x0, y0, x1, y1):
    # drawn counter-clockwise like the source's outlines; the pen turns every contour around
    pen.moveTo((x0, y0))
    pen.lineTo((x1, y0))
    pen.lineTo((x1, y1))
    pen.lineTo((x0, y1))
    pen.closePath()


def build(source_path, out_path):
    source = TTFont(source_path)
    glyphset = source.getGlyphSet()
    scale = STAFF_SPACE / SOURCE_SPACE

    order = [".notdef"]
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    metrics = {".notdef": (0, 0)}
    cmap = {}
    for name, code, width, above, below, how, src, extra in GLYPHS:
        ttpen = TTGlyphPen(None)
        pen = Cu2QuPen(ttpen, max_err=1.0, reverse_direction=True)
        if how == "fit":
            x0, y0, x1, y1 = bounds(glyphset, src)
            sx = width / (x1 - x0)
            sy = (above + below) / (y1 - y0)
            glyphset[src].draw(TransformPen(pen, (sx, 0, 0, sy, -x0 * sx, -below - y0 * sy)))
        elif how == "uniform":
            x0, y0, x1, y1 = bounds(glyphset, src)
            lift = extra * STAFF_SPACE
            k = min(scale, width / (x1 - x0))
            if y1 * k + lift > above:
                k = min(k, (above - lift) / y1)
            if y0 * k + lift < -below:
                k = min(k, (below + lift) / -y0)
            glyphset[src].draw(TransformPen(pen, (k, 0, 0, k, -x0 * k, lift)))
        elif how == "stem":
            bar(pen, 0, -below, STEM, above)
        elif how == "flag":
            up = above > 0
            x0, y0, x1, y1 = bounds(glyphset, src)
            k = min(scale, (width - 0) / (x1 - x0))
            end = above if up else -below
            glyphset[src].draw(TransformPen(pen, (k, 0, 0, k, -x0 * k, end)))
            bar(pen, 0, 0 if up else -below, STEM, above if up else 0)
        glyphs[name] = ttpen.glyph()
        metrics[name] = (width, 0)
        order.append(name)
        if code == 0x2E and "dot" in cmap.values():
            continue
        cmap[PUA + code] = name
    cmap[0x20] = "blank"

    fb = FontBuilder(UNITS, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    # left side bearings are taken from the outlines
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics({n: (metrics[n][0], getattr(glyf[n], "xMin", 0)) for n in order})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({
        "familyName": "ZarnScore",
        "styleName": "Regular",
        "uniqueFontIdentifier": "ZarnScore Regular",
        "fullName": "ZarnScore",
        "psName": "ZarnScore-Regular",
        "version": "Version 1.0",
        "copyright": "Outlines from Emmentaler, (c) 1996-2017 The LilyPond authors; SIL Open Font License 1.1",
        "licenseDescription": "This Font Software is licensed under the SIL Open Font License, Version 1.1.",
        "licenseInfoURL": "https://openfontlicense.org",
    })
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0, usWinAscent=ASCENT,
                usWinDescent=DESCENT, fsType=0, achVendID="ZARN")
    fb.setupPost()
    # a fixed date, so that running the script again gives the same file
    stamp = timestampFromString("Mon Dec 14 00:00:00 2026")
    fb.setupHead(unitsPerEm=UNITS, created=stamp, modified=stamp)
    fb.save(out_path)


def main():
    found = sorted(glob.glob("/usr/share/lilypond/*/fonts/otf/emmentaler-20.otf"))
    source = sys.argv[1] if len(sys.argv) > 1 else (found[-1] if found else None)
    out = sys.argv[2] if len(sys.argv) > 2 else "data/zarnscore.ttf"
    if not source:
        sys.exit("emmentaler-20.otf not found: install lilypond-fonts (scripts/deps.sh)")
    build(source, out)
    print("wrote", out, "from", source)


if __name__ == "__main__":
    main()
