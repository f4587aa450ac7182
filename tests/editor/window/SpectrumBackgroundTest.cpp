// The spectrogram behind the piano roll: palette, level mapping, the flat and the anaglyph picture and
// the Note Map's overview, on a small matrix whose levels name their frame and band.
#include "editor/window/SpectrumBackground.h"

#include "editor/window/NEColorScheme.h"

#include "foundation/Drawing.h"

#include <gtest/gtest.h>

namespace {

constexpr int GsBackground = 0xFFFFFF, GsSpectrum1 = 0xFFCD9B, GsSpectrum2 = 0x1CC0FF;
constexpr int MidiBackground = 0xF0FFFF;

// frames x bands; level of (frame f, band b) = -100 x (f + 4 b), so frame 0 band 0 is the loudest.
HSpectralMatrix MakeMatrix(int frames, int bands, double frameLength = 220.0)
{
    HSpectralMatrix matrix;
    matrix.Resize(24, bands, frameLength, frames, 1);
    for (int f = 0; f < frames; ++f)
        for (int b = 0; b < bands; ++b)
            matrix.Bars[size_t(f)][size_t(b)] = static_cast<int16_t>(-100 * (f + 4 * b));
    matrix.UpdateMaxLevel();
    return matrix;
}

TSpectrumPalette GsPalette()
{
    TSpectrumPalette palette;
    BuildSpectrumPalette(palette, GsBackground, GsSpectrum1, GsSpectrum2);
    return palette;
}

uint32_t Pixel(int colour)
{
    return static_cast<uint32_t>(SwapRedBlue(colour));
}

TEST(SpectrumPalette, RunsThroughTheThreeColoursStoppingShortOfEachTarget)
{
    const TSpectrumPalette palette = GsPalette();
    EXPECT_EQ(palette[0], Pixel(GsBackground));
    EXPECT_EQ(palette[512], Pixel(GsSpectrum1));
    // One step short: each channel at A + 511 x (B - A) / 512.
    const auto step = [](int a, int b, int i) { return a + i * (b - a) / 512; };
    const uint32_t expected511 = (uint32_t(step(0xFF, 0x9B, 511)) << 16) | (uint32_t(step(0xFF, 0xCD, 511)) << 8) |
        uint32_t(step(0xFF, 0xFF, 511));
    EXPECT_EQ(palette[511], expected511);
    EXPECT_NE(palette[1023], Pixel(GsSpectrum2));
    EXPECT_EQ(palette[1023] >> 24, 0u);
}

TEST(SpectrumPalette, LevelIndexFollowsTheContrastAndStaysInTheTable)
{
    struct Case {
        int level, maximum, contrast, index;
    };
    const Case cases[] = {
        {-500, -500, 18, 1023},     // the loudest cell
        {-500 - 5400, -500, 18, 0}, // Contrast x 300 below it
        {-500 - 9000, -500, 18, 0},
        {-500 - 2700, -500, 18, 511},
        {-100, -500, 18, 1023}, // a stale maximum never reads past the table
        {-32768, 32767, 18, 0},
        {-400, -100, 0, 1023 + (-300 * 1024) / (5 * 300)}, // contrast 0 is taken as 5
        {-400, -100, -7, 1023 + (-300 * 1024) / (5 * 300)},
        {-400, -100, 99, 1023 + (-300 * 1024) / (21 * 300)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpectrumPaletteIndex(c.level, c.maximum, c.contrast), c.index)
            << c.level << " " << c.maximum << " " << c.contrast;
}

TEST(SpectrumBackground, VisibleColumnsCoverTheViewAndStopAtTheDocumentEnd)
{
    // 44100 samples at 220 per column: 201 columns. A 400-pixel view at 4 px per column.
    TBackgroundColumns c = GetBackgroundColumns(0, 220.0, 44100, 400, 4);
    EXPECT_EQ(c.First, 0);
    EXPECT_EQ(c.Count, 102);
    c = GetBackgroundColumns(219 * 150, 220.0, 44100, 400, 4);
    EXPECT_EQ(c.First, 149);
    EXPECT_EQ(c.Count, 201 - 149);
    c = GetBackgroundColumns(44100 * 2, 220.0, 44100, 400, 4); // scrolled past the end
    EXPECT_EQ(c.Count, 0);
}

TEST(SpectrumBackground, FlatPictureShiftsTheSpectrumAndFillsTheRestWithTheBackground)
{
    const HSpectralMatrix matrix = MakeMatrix(5, 3);
    const TSpectrumPalette palette = GsPalette();
    TSpectrumView view;
    view.Matrix = &matrix;
    view.KeyCount = 3;
    view.GSShift = 2 * 220; // the spectrum starts at column 2
    view.SamplesPerColumn = 220.0;
    view.PixelsPerColumn = 10;
    view.PaintWidth = 80; // 8 + 2 columns
    view.Contrast = 18;
    view.Background = GsBackground;
    TPixelBuffer picture;
    TAnaglyphCreator anaglyph;
    const TBackgroundColumns columns = GetBackgroundColumns(0, 220.0, 220 * 20, view.PaintWidth, 10);
    ASSERT_EQ(columns.Count, 10);
    FillSpectrumBackground(picture, view, columns, palette, anaglyph);
    ASSERT_EQ(picture.Width, 10);
    ASSERT_EQ(picture.Height, 3);
    const int maximum = matrix.GetMaxLevel();
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 10; ++j) {
            const int frame = j - 2;
            const uint32_t expected = frame >= 0 && frame < 5
                ? palette[size_t(SpectrumPaletteIndex(matrix.Bars[size_t(frame)][size_t(2 - r)], maximum, 18))]
                : Pixel(GsBackground);
            EXPECT_EQ(picture.At(j, r), expected) << "column " << j << " row " << r;
        }
    // Row 2 is band 0, whose first frame is the loudest cell.
    EXPECT_EQ(picture.At(2, 2), palette[1023]);

    // Scrolled so that the first visible column lies inside the spectrum: frame F - S first.
    const TBackgroundColumns later = GetBackgroundColumns(4 * 220, 220.0, 220 * 20, view.PaintWidth, 10);
    FillSpectrumBackground(picture, view, later, palette, anaglyph);
    EXPECT_EQ(picture.At(0, 2), palette[size_t(SpectrumPaletteIndex(matrix.Bars[2][0], maximum, 18))]);
    EXPECT_EQ(picture.At(3, 2), Pixel(GsBackground)); // after the last frame

    // Hidden spectrum: only the (MIDI sheet's) background.
    view.SpectrumShown = false;
    view.Background = MidiBackground;
    FillSpectrumBackground(picture, view, columns, palette, anaglyph);
    for (uint32_t p : picture.Pixels)
        ASSERT_EQ(p, Pixel(MidiBackground));
}

TEST(SpectrumBackground, AnaglyphOfLoudCellsKeepsThemInPlace)
{
    // Every cell at the maximum: depth -8, each cell projects onto itself for both eyes, so the
    // picture equals the flat one.
    HSpectralMatrix matrix;
    matrix.Resize(24, 4, 220.0, 6, 1);
    for (auto& bar : matrix.Bars)
        std::fill(bar.begin(), bar.end(), int16_t(-200));
    matrix.UpdateMaxLevel();
    const TSpectrumPalette palette = GsPalette();
    TSpectrumView view;
    view.Matrix = &matrix;
    view.KeyCount = 4;
    view.PixelsPerColumn = 4;
    view.PaintWidth = 16;
    view.Anaglyph = true;
    TPixelBuffer picture;
    TAnaglyphCreator anaglyph;
    FillSpectrumBackground(picture, view, GetBackgroundColumns(0, 220.0, 220 * 6, 16, 4), palette, anaglyph);
    ASSERT_EQ(picture.Width, 6);
    for (uint32_t p : picture.Pixels)
        ASSERT_EQ(p, palette[1023]);
}

TEST(SpectrumBackground, AnaglyphWithOneColumnFillsNoHolesAndLeavesEmptyChannelsBlack)
{
    TAnaglyphCreator anaglyph;
    EXPECT_EQ(TAnaglyphCreator::EyeOffset, 126);
    // One column of three quiet cells (index 0, depth -8333) far left of the centre: the red eye's
    // target column is (0 - 50 + 126) x -8333 / 100000 = -6 and the green-blue eye's 14, both outside
    // the one column, so both stay holes and show as 0.
    const std::vector<uint32_t> colours(3, 0x123456);
    const std::vector<int> indices(3, 0);
    anaglyph.Create(1, 3, 50, 1, 0xFFFFFF, colours, indices);
    ASSERT_EQ(anaglyph.Result.size(), 3u);
    for (uint32_t v : anaglyph.Result) {
        EXPECT_EQ(v & 0xFF0000, 0u);
        EXPECT_EQ(v & 0x00FFFF, 0u);
    }
}

TEST(SpectrumBackground, AnaglyphGoldenPicture)
{
    const HSpectralMatrix matrix = MakeMatrix(40, 12);
    const TSpectrumPalette palette = GsPalette();
    TSpectrumView view;
    view.Matrix = &matrix;
    view.KeyCount = 12;
    view.PixelsPerColumn = 1;
    view.PaintWidth = 38;
    view.Anaglyph = true;
    view.Contrast = 5;
    TPixelBuffer picture;
    TAnaglyphCreator anaglyph;
    FillSpectrumBackground(picture, view, GetBackgroundColumns(0, 220.0, 220 * 40, 38, 1), palette, anaglyph);
    ASSERT_EQ(picture.Width, 40);
    uint64_t sum = 0;
    for (size_t i = 0; i < picture.Pixels.size(); ++i)
        sum = sum * 1000003 + picture.Pixels[i];
    EXPECT_EQ(sum, 10468665766137365301ull) << "golden checksum";
}

TEST(SpectrumOverview, StretchesAllFramesFromTheShiftedStartColumn)
{
    const HSpectralMatrix matrix = MakeMatrix(8, 2, 300.7);
    const TSpectrumPalette palette = GsPalette();
    TSpectrumView view;
    view.Matrix = &matrix;
    view.KeyCount = 2;
    TPixelBuffer overview;
    overview.Resize(16, 2);
    std::fill(overview.Pixels.begin(), overview.Pixels.end(), 7u);
    view.GSShift = 1000; // 16 x 1000 / 4000 = column 4
    EXPECT_EQ(FillSpectrumOverview(overview, view, 4000, palette), 8u * 300u);
    const int maximum = matrix.GetMaxLevel();
    for (int c = 0; c < 16; ++c) {
        const uint32_t expected =
            c < 4 ? 7u : palette[size_t(SpectrumPaletteIndex(matrix.Bars[size_t((c - 4) * 8 / 16)][1], maximum, 18))];
        EXPECT_EQ(overview.At(c, 0), expected) << c;
    }
    view.SpectrumShown = false;
    std::fill(overview.Pixels.begin(), overview.Pixels.end(), 7u);
    EXPECT_EQ(FillSpectrumOverview(overview, view, 4000, palette), 0u);
    EXPECT_EQ(overview.At(8, 1), 7u);
}

} // namespace
