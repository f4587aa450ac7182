/*
 * Computes what the real-time window shows from plain numbers and flags. The free functions depend
 * on their arguments alone, while TRealTimePicture keeps state between frames. Its Draw first
 * moves the smoothed log maximum towards the new frame, then scrolls each row and colours the new
 * column through PictureValue and the palette.
 */
#include "realtime/RealTimeDisplay.h"

#include "foundation/Drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

std::string FormatRecordingPosition(std::int64_t samples, unsigned rate)
{
    // 66150 samples at 44100 are 1500 ms, shown as 00:00:01.500. A negative length counts as 0.
    const std::uint64_t ms = rate == 0 || samples <= 0 ? 0 : static_cast<std::uint64_t>(samples) * 1000 / rate;
    char text[48];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", static_cast<unsigned>(ms / 3600000),
                  static_cast<unsigned>(ms % 3600000 / 60000), static_cast<unsigned>(ms % 60000 / 1000),
                  static_cast<unsigned>(ms % 1000));
    return text;
}

int LevelMeterPosition(double levelDb)
{
    if (!(levelDb > -60)) // also a silent meter's -inf or NaN
        return 0;
    return static_cast<int>(std::min(std::trunc((levelDb + 60) * 4), 240.0));
}

// A level at the smoothed maximum gets 255 and half of it 206; one above it is clamped, as the
// smoothed maximum lags behind a sudden rise.
int PictureValue(float level, float smoothedLogMax)
{
    if (!(level > 0))
        return 0;
    const float v = (std::log(level) - smoothedLogMax) * 70 + 255;
    if (!(v > 0))
        return 0;
    return v >= 256 ? 255 : static_cast<int>(v);
}

const std::uint32_t* RealTimePalette()
{
    // Built on the first call and kept, so the returned pointer stays valid.
    static const std::array<std::uint32_t, RealTimePaletteSize> palette = [] {
        std::array<int, RealTimePaletteSize> table{};
        FillGradient(table.data(), 0xD8BA93, 0xDD9840, 256);
        table[RealTimeNoteColorIndex] = 0xFF9646;
        std::array<std::uint32_t, RealTimePaletteSize> pixels{};
        std::transform(table.begin(), table.end(), pixels.begin(), [](int c) { return static_cast<std::uint32_t>(c); });
        return pixels;
    }();
    return palette.data();
}

void TRealTimePicture::Clear(std::uint32_t color)
{
    std::fill(Pixels.begin(), Pixels.end(), color);
}

bool TRealTimePicture::Draw(int bandCount, const bool* flags, const float* levels)
{
    if (bandCount <= 0)
        return false;
    // This floor keeps the logarithm finite in silence.
    float m = 1e-6f;
    for (int b = 0; b < bandCount; ++b)
        m = std::max(m, levels[b]);
    S = 0.93f * S + 0.07f * std::log(m);
    const std::uint32_t* palette = RealTimePalette();
    for (int r = 0; r < std::min(bandCount, Height); ++r) {
        // A detector with fewer bands than rows leaves the missing bands at the lowest colour.
        const int band = Height - 1 - r;
        int value = 0;
        if (band < bandCount)
            value = flags[band] ? RealTimeNoteColorIndex : PictureValue(levels[band], S);
        std::uint32_t* row = Pixels.data() + r * Width;
        // The ranges overlap; a forward move is right because the target lies before the source.
        std::move(row + 1, row + Width, row);
        row[Width - 1] = palette[value];
    }
    return true;
}

TRealTimeControls RealTimeControlsFor(bool capturing, bool midiOutStarted, bool recording, bool autoArmed)
{
    const bool busy = recording || autoArmed;
    TRealTimeControls c{};
    c.RecognizeChecked = capturing;
    c.MidiChecked = midiOutStarted;
    c.RecordEnabled = !recording;
    c.AutoRecordEnabled = !recording && !autoArmed;
    // While recording or armed, recognition can be switched on but not off.
    c.RecognizeEnabled = busy ? !capturing : true;
    c.ListEnabled = !busy;
    c.StopEnabled = busy;
    return c;
}

int RealTimeAlgorithmRow(const std::string& name, std::span<const std::string> rows)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == name)
            return static_cast<int>(i);
    return 0;
}

int RealTimeSliderPanel(int row)
{
    switch (row) {
    case 1:
        return 3;
    case 2:
        return 2;
    // Row 0 lands here, as does a row number out of range.
    default:
        return 1;
    }
}
