/*
 * Turns the levels of a spectral matrix into pixels for the note area and for the Note Map. A
 * palette is built first; each cell's level then becomes a palette index, and the index a colour.
 * The background fill takes its column range from GetBackgroundColumns, paints the columns without
 * data, and either writes the colours directly or passes colours and indices through the anaglyph
 * creator. There the index also serves as depth, shifting the red and the green-blue parts of a
 * cell separately before gaps are filled and both parts are joined.
 */
#include "editor/window/SpectrumBackground.h"

#include "editor/window/NEColorScheme.h"
#include "foundation/Drawing.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t ColourMask = 0x00FFFFFF;

// Eye distance 65 mm, half of it per eye, over a pixel pitch of 0.25625 mm (single precision).
int ComputeEyeOffset()
{
    const float halfEyeDistance = 65.0f * 0.5f;
    const float pixelPitch = 0.25625f;
    return static_cast<int>(halfEyeDistance / pixelPitch);
}

} // namespace

void TPixelBuffer::Resize(int width, int height)
{
    Width = std::max(0, width);
    Height = std::max(0, height);
    // Row pointers taken before a resize may dangle afterwards, so fetch them again.
    Pixels.resize(size_t(Width) * size_t(Height));
}

void BuildSpectrumPalette(TSpectrumPalette& palette, int background, int spectrum1, int spectrum2)
{
    int table[1024];
    FillGradient3(table, background, spectrum1, spectrum2, 1024);
    // Only the top byte is cleared here; the byte order stays as FillGradient3 delivers it. The
    // table must have as many entries as the palette.
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint32_t>(table[i]) & ColourMask;
}

int16_t GetSpectralLevel(const HSpectralMatrix& matrix, int frame, int band)
{
    if (frame < 0 || size_t(frame) >= matrix.Bars.size() || band < 0 || band >= matrix.NoteCount)
        return HSpectralMatrix::NoValue;
    const HSpectralBar& bar = matrix.Bars[size_t(frame)];
    // A bar holds Resolution values per band and the first of them is taken: with Resolution 3,
    // band 10 reads element 30. A bar too short for the band gives NoValue.
    const size_t at = size_t(band) * size_t(std::max(1, matrix.Resolution));
    return at < bar.size() ? bar[at] : HSpectralMatrix::NoValue;
}

TBackgroundColumns GetBackgroundColumns(int32_t viewStart, double samplesPerColumn, uint32_t documentLength, int width,
                                        int pixelsPerColumn)
{
    const double spc = samplesPerColumn > 0 ? samplesPerColumn : 1.0;
    const int ppc = std::max(1, pixelsPerColumn);
    TBackgroundColumns columns;
    // The added 1 lets a view start one sample short of a column boundary count as the next
    // column: 2199 at 220 samples per column gives 2200 / 220 = 10.
    columns.First = static_cast<int64_t>((double(viewStart) + 1) / spc);
    const int64_t documentColumns = static_cast<int64_t>(std::ceil(double(documentLength) / spc));
    // The two extra columns cover those cut by the view's edges. A document of 22050 samples has
    // 101 columns at 220 each; from column 10, a width of 400 at 4 pixels gives min(91, 102) = 91.
    const int64_t count = std::min<int64_t>(documentColumns - columns.First, int64_t(std::max(0, width) / ppc) + 2);
    columns.Count = static_cast<int>(std::max<int64_t>(0, count));
    return columns;
}

const int TAnaglyphCreator::EyeOffset = ComputeEyeOffset();

// Both input vectors must hold at least w x h elements, as they are read unchecked. All work
// planes are refilled, so nothing carries over from an earlier picture.
void TAnaglyphCreator::Create(int w, int h, int centre, int pixelsPerColumn, uint32_t background,
                              const std::vector<uint32_t>& colours, const std::vector<int>& indices)
{
    W = std::max(0, w);
    H = std::max(0, h);
    M = centre;
    O = EyeOffset / std::max(1, pixelsPerColumn);
    BackgroundRed = background & 0xFF0000;
    BackgroundGreenBlue = background & 0x00FFFF;
    const size_t cells = size_t(W) * size_t(H);
    RedOut.assign(cells, HoleMarker);
    GreenBlueOut.assign(cells, HoleMarker);
    Result.assign(cells, 0);
    if (cells == 0)
        return;

    // Projection from the edges toward the centre, so that the cells nearest the centre column and
    // the middle row are written last.
    const int mc = std::max(0, std::min(W - 2, M));
    const int middle = H / 2;
    const auto project = [&](int column, int row) {
        const size_t at = size_t(row) + size_t(column) * size_t(H);
        // Index 0 gives depth -8333 and index 1023 gives -8. Project divides by 100000, so low
        // levels move by about a twelfth of their distance and the highest hardly at all.
        const int depth = (indices[at] * 100000 - 102400000) / 12288;
        Project(column, row, colours[at], depth);
    };
    // Where several cells land on one target the last write wins, so changing the order of these
    // four passes changes the picture.
    for (int c = 0; c <= mc && c < W; ++c)
        for (int r = 0; r <= middle && r < H; ++r)
            project(c, r);
    for (int c = 0; c <= mc && c < W; ++c)
        for (int r = H - 1; r > middle; --r)
            project(c, r);
    for (int c = W - 1; c > mc; --c)
        for (int r = 0; r <= middle && r < H; ++r)
            project(c, r);
    for (int c = W - 1; c > mc; --c)
        for (int r = H - 1; r > middle; --r)
            project(c, r);

    // Holes inside the picture take the mean of their neighbours; there is no inside below 3 x 3.
    if (W >= 3 && H >= 3) {
        // Border cells are left out because FillHoles reads all eight neighbours unchecked.
        // Filling works in place, so a filled cell counts as a neighbour for those after it.
        for (int c = 1; c <= mc; ++c)
            for (int r = 1; r <= middle; ++r)
                FillHoles(c, r);
        for (int c = 1; c <= mc; ++c)
            for (int r = H - 2; r > middle; --r)
                FillHoles(c, r);
        for (int c = W - 2; c > mc; --c)
            for (int r = 1; r <= middle; ++r)
                FillHoles(c, r);
        for (int c = W - 2; c > mc; --c)
            for (int r = H - 2; r > middle; --r)
                FillHoles(c, r);
    }
    // The planes use separate bytes, so the sum has no carry between colours. A border cell that
    // received nothing still carries its marker bit here, which the caller has to mask off.
    for (size_t i = 0; i < cells; ++i)
        Result[i] = RedOut[i] + GreenBlueOut[i];
}

// Negative depth pulls rows toward the middle and parts the two colours. With O = 31 and depth
// -8333, a cell in column M puts its red 2 columns to the left and its green-blue 2 to the right.
// Each part is dropped on its own when it falls outside the picture.
void TAnaglyphCreator::Project(int column, int row, uint32_t colour, int depth)
{
    const int64_t targetRow = row + (int64_t(row - H / 2) * depth) / 100000;
    if (targetRow < 0 || targetRow >= H)
        return;
    const int64_t red = column + (int64_t(column - M + O) * depth) / 100000;
    if (red >= 0 && red < W)
        RedOut[size_t(targetRow) + size_t(red) * size_t(H)] = colour & 0xFF0000;
    const int64_t greenBlue = column + (int64_t(column - M - O) * depth) / 100000;
    if (greenBlue >= 0 && greenBlue < W)
        GreenBlueOut[size_t(targetRow) + size_t(greenBlue) * size_t(H)] = colour & 0x00FFFF;
}

void TAnaglyphCreator::FillHoles(int column, int row)
{
    static constexpr int Neighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    const size_t at = size_t(row) + size_t(column) * size_t(H);

    if (RedOut[at] == HoleMarker) {
        uint32_t sum = 0;
        for (const auto& n : Neighbours)
            sum += Cell(RedOut, column + n[0], row + n[1]);
        // Each hole adds one to bit 28 and up, while eight red values stay below that bit, so the
        // top four bits count the holes. With five holes and reds 0x30, 0x60 and 0x90, the mean
        // over the other three is 0x60. Eight holes would mean dividing by zero, hence the
        // background.
        const uint32_t holes = sum >> 28;
        RedOut[at] = holes >= 8 ? BackgroundRed : ((sum - holes * HoleMarker) / (8 - holes)) & 0xFF0000;
    }
    if (GreenBlueOut[at] == HoleMarker) {
        uint32_t sum = 0, low = 0;
        for (const auto& n : Neighbours) {
            const uint32_t value = Cell(GreenBlueOut, column + n[0], row + n[1]);
            // Blue is summed apart from green, because eight blue values can exceed one byte and
            // would carry into the green sum.
            sum += value & 0x1000FF00;
            low += value & 0xFF;
        }
        const uint32_t holes = sum >> 28;
        GreenBlueOut[at] = holes >= 8
            ? BackgroundGreenBlue
            : (((sum - holes * HoleMarker) / (8 - holes)) & 0xFF00) | ((low / (8 - holes)) & 0xFF);
    }
}

void FillSpectrumBackground(TPixelBuffer& picture, const TSpectrumView& view, const TBackgroundColumns& columns,
                            const TSpectrumPalette& palette, TAnaglyphCreator& anaglyph)
{
    const int keys = std::max(0, view.KeyCount);
    const int v = columns.Count;
    picture.Resize(v, keys);
    const uint32_t background = static_cast<uint32_t>(SwapRedBlue(view.Background)) & ColourMask;
    const HSpectralMatrix* matrix = view.Matrix;
    const bool shown = view.SpectrumShown && matrix && matrix->BarCount > 0;

    const double spc = view.SamplesPerColumn > 0 ? view.SamplesPerColumn : 1.0;
    // One frame is drawn per view column, so the start time of the data is turned into columns.
    // With GSShift 2640 at 220 samples s is 12; from column 10 that leaves 2 leading columns, and
    // 50 frames then end at column 52.
    const int64_t s = static_cast<int64_t>(view.GSShift / spc);
    const int64_t first = std::max<int64_t>(0, columns.First - s);
    const int leading = static_cast<int>(std::min<int64_t>(v, std::max<int64_t>(0, s - columns.First)));
    int end = leading;
    if (shown)
        end = static_cast<int>(
            std::max<int64_t>(leading, std::min<int64_t>(v, leading + int64_t(matrix->Bars.size()) - first)));

    for (int r = 0; r < keys; ++r) {
        uint32_t* row = picture.Row(r);
        std::fill(row, row + leading, background);
        std::fill(row + end, row + v, background);
    }
    // Past this point matrix is not null, since end exceeds leading only when the spectrum is
    // shown.
    if (end <= leading)
        return;

    const int maximum = matrix->GetMaxLevel();
    // The result is used as a palette subscript without a check, so it must stay within 0..1023.
    const auto index = [&](int j, int r) {
        const int frame = static_cast<int>(first + (j - leading));
        return SpectrumPaletteIndex(GetSpectralLevel(*matrix, frame, keys - 1 - r), maximum, view.Contrast);
    };

    if (!view.Anaglyph) {
        for (int r = 0; r < keys; ++r) {
            uint32_t* row = picture.Row(r);
            for (int j = leading; j < end; ++j)
                row[j] = palette[size_t(index(j, r))];
        }
        return;
    }

    const int w = end - leading;
    std::vector<uint32_t> colours(size_t(w) * size_t(keys));
    std::vector<int> indices(colours.size());
    for (int a = 0; a < w; ++a)
        for (int r = 0; r < keys; ++r) {
            const int k = index(leading + a, r);
            // Cells are stored column by column, as TAnaglyphCreator expects, while the picture is
            // stored by rows; the copy at the end converts back.
            const size_t at = size_t(r) + size_t(a) * size_t(keys);
            indices[at] = k;
            colours[at] = palette[size_t(k)];
        }
    const int ppc = std::max(1, view.PixelsPerColumn);
    // Half the visible columns, rounded: a width of 400 at 4 pixels gives (100 + 1) / 2 = 50.
    const int centre = (std::max(0, view.PaintWidth) / ppc + 1) / 2;
    anaglyph.Create(w, keys, centre, ppc, background, colours, indices);
    for (int r = 0; r < keys; ++r) {
        uint32_t* row = picture.Row(r);
        for (int a = 0; a < w; ++a)
            row[leading + a] = anaglyph.Result[size_t(r) + size_t(a) * size_t(keys)] & ColourMask;
    }
}

uint32_t FillSpectrumOverview(TPixelBuffer& overview, const TSpectrumView& view, uint32_t documentLength,
                              const TSpectrumPalette& palette)
{
    const HSpectralMatrix* matrix = view.Matrix;
    if (!view.SpectrumShown || !matrix || matrix->Bars.empty())
        return 0;
    const int64_t frames = int64_t(matrix->Bars.size());
    // The product is clamped because converting a double outside the range of uint32_t is
    // undefined.
    const uint32_t spectralLength =
        static_cast<uint32_t>(std::clamp<double>(double(frames) * std::trunc(matrix->BarLength), 0, 4294967295.0));
    const int width = overview.Width;
    const int keys = std::min(overview.Height, std::max(0, view.KeyCount));
    // Leaves before documentLength is used as a divisor; the spectral length is still returned.
    if (width <= 0 || documentLength == 0)
        return spectralLength;
    // With width 200, shift 11025 and length 220500 the first frame goes to column 10. A negative
    // shift gives a negative start, and the columns before 0 are skipped.
    const int64_t start = int64_t(width) * view.GSShift / int64_t(documentLength);
    const int maximum = matrix->GetMaxLevel();
    for (int64_t i = 0; i < width; ++i) {
        const int64_t column = start + i;
        if (column >= width)
            break;
        if (column < 0)
            continue;
        const int frame = static_cast<int>(i * frames / width);
        for (int r = 0; r < keys; ++r) {
            // The band is counted from the full KeyCount, so a lower overview keeps the highest
            // keys: with 84 keys and 60 rows, bands 83 down to 24 are drawn.
            const int level = GetSpectralLevel(*matrix, frame, view.KeyCount - 1 - r);
            overview.Row(r)[column] = palette[size_t(SpectrumPaletteIndex(level, maximum, view.Contrast))];
        }
    }
    return spectralLength;
}
