// The spectrogram behind the piano roll: one pixel per key row and per view column, coloured from the
// spectral matrix of the transcription through a 1024-entry palette, and the red-cyan anaglyph form
// of the same picture. The Note Map's overview uses the same colours. Plain code over pixel buffers;
// the window turns them into images.
//
// Pixels are 0x00RRGGBB (scheme colours are 0x00BBGGRR and change byte order on the way in). Row 0 of
// a picture is the highest key; band b of a frame lands in row (key count - 1 - b).
#pragma once

#include "model/SpectralMatrix.h"

#include <array>
#include <cstdint>
#include <vector>

// A picture of 32-bit pixels, stored row by row.
struct TPixelBuffer {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;

    // Sets the size (negative sizes count as 0); the content is undefined afterwards.
    void Resize(int width, int height);
    uint32_t* Row(int row) { return Pixels.data() + size_t(row) * size_t(Width); }
    const uint32_t* Row(int row) const { return Pixels.data() + size_t(row) * size_t(Width); }
    uint32_t At(int column, int row) const { return Row(row)[column]; }
};

using TSpectrumPalette = std::array<uint32_t, 1024>;

// Entries 0..511 run from background toward spectrum1, 512..1023 from spectrum1 toward spectrum2
// (each half stops one step short of its target). Colours in, 0x00BBGGRR; entries out, 0x00RRGGBB.
void BuildSpectrumPalette(TSpectrumPalette& palette, int background, int spectrum1, int spectrum2);

// The level of band `band` in frame `frame`, or the matrix's "no value" when either lies outside.
int16_t GetSpectralLevel(const HSpectralMatrix& matrix, int frame, int band);

// The view columns a background picture covers: the first column F and the count V.
struct TBackgroundColumns {
    int64_t First = 0;
    int Count = 0;
};
// F = trunc((view start + 1) / samples per column); V = min(ceil(document length / samples per
// column) - F, trunc(width / pixels per column) + 2), never below 0.
TBackgroundColumns GetBackgroundColumns(int32_t viewStart, double samplesPerColumn, uint32_t documentLength, int width,
                                        int pixelsPerColumn);

// The work planes of the anaglyph form, kept between fills (one creator per window).
class TAnaglyphCreator {
public:
    static constexpr uint32_t HoleMarker = 0x10000000;
    // Eye offset in pixels: trunc((65 / 2) / 0.25625) = 126.
    static const int EyeOffset;

    // Projects the colour planes of w x h source cells (colour and palette index per cell, stored
    // column by column: cell (column c, row r) is element r + c x h) for a view centred on column
    // centre, with the eye offset of pixelsPerColumn, and leaves the picture in Result (same order).
    void Create(int w, int h, int centre, int pixelsPerColumn, uint32_t background,
                const std::vector<uint32_t>& colours, const std::vector<int>& indices);

    std::vector<uint32_t> Result;

private:
    void Project(int column, int row, uint32_t colour, int depth);
    void FillHoles(int column, int row);
    uint32_t Cell(const std::vector<uint32_t>& plane, int column, int row) const
    {
        return plane[size_t(row) + size_t(column) * size_t(H)];
    }

    int W = 0, H = 0, M = 0, O = 0;
    uint32_t BackgroundRed = 0, BackgroundGreenBlue = 0;
    std::vector<uint32_t> RedOut, GreenBlueOut;
};

// What a background fill needs of the window and its document.
struct TSpectrumView {
    const HSpectralMatrix* Matrix = nullptr; // null without spectral data
    int KeyCount = 84;
    int32_t GSShift = 0; // time of the matrix's first frame
    double SamplesPerColumn = 220.0;
    int PixelsPerColumn = 4;
    int PaintWidth = 0;        // width of the note area in pixels
    bool SpectrumShown = true; // the document has frames and the option is on
    bool Anaglyph = false;     // the "3D Background" option
    int Contrast = 18;
    int Background = 0xFFFFFF; // the current sheet's background, 0x00BBGGRR
};

// Writes every pixel of the background picture for the visible columns (flat or 3D form): columns
// before the spectral data and after its last frame take the background colour.
void FillSpectrumBackground(TPixelBuffer& picture, const TSpectrumView& view, const TBackgroundColumns& columns,
                            const TSpectrumPalette& palette, TAnaglyphCreator& anaglyph);

// Fills the Note Map's overview (its size given): column So + i shows frame trunc(i x N / width), So =
// trunc(width x GSShift / document length); columns outside the picture are not written. Nothing is
// written without a shown spectrum. Returns the spectral length the Note Map places the overview
// with: frames x trunc(frame length) samples.
uint32_t FillSpectrumOverview(TPixelBuffer& overview, const TSpectrumView& view, uint32_t documentLength,
                              const TSpectrumPalette& palette);
