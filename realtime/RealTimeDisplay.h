// What the real-time window shows, without widgets: the recording time, the level meter's
// position, the scrolling picture of the band levels with its palette, which controls are on, and
// which algorithm row and slider panel a state selects.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// "hh:mm:ss.mmm" of a recording `samples` long at `rate` (00:00:00.000 for a rate of 0).
std::string FormatRecordingPosition(std::int64_t samples, unsigned rate);

// The meter's position 0..240 for a level in dB: (dB + 60) × 4, truncated and clamped, so that
// -60 dB and below show 0 and 0 dB shows 240.
int LevelMeterPosition(double levelDb);

// The palette index 0..255 of a band level, given the smoothed log maximum of the picture.
int PictureValue(float level, float smoothedLogMax);

// 257 pixels (0x00RRGGBB): 0..255 the level gradient, 256 a band whose note sounds.
constexpr int RealTimePaletteSize = 257;
constexpr int RealTimeNoteColorIndex = 256;
const std::uint32_t* RealTimePalette();

// The 125 × 84 picture: each Draw moves every row one pixel to the left and puts the new column at
// the right edge; row r (top row 0) shows band 83 - r.
class TRealTimePicture {
public:
    static constexpr int Width = 125;
    static constexpr int Height = 84;

    TRealTimePicture() : Pixels(Width * Height, 0) {}
    void Clear(std::uint32_t color);
    // Adds the column of one frame (bandCount flags and levels). Nothing without bands (no detector).
    bool Draw(int bandCount, const bool* flags, const float* levels);

    std::uint32_t Pixel(int x, int y) const { return Pixels[y * Width + x]; }
    const std::uint32_t* Data() const { return Pixels.data(); }
    float SmoothedLogMax() const { return S; }

private:
    std::vector<std::uint32_t> Pixels;
    float S = 0;
};

// Which controls are on for the engine's state.
struct TRealTimeControls {
    bool RecognizeChecked;
    bool MidiChecked;
    bool RecognizeEnabled;
    bool ListEnabled;
    bool RecordEnabled;
    bool AutoRecordEnabled;
    bool StopEnabled;
    bool operator==(const TRealTimeControls&) const = default;
};
TRealTimeControls RealTimeControlsFor(bool capturing, bool midiOutStarted, bool recording, bool autoArmed);

// The row whose text equals the name exactly (the first such), else row 0.
int RealTimeAlgorithmRow(const std::string& name, std::span<const std::string> rows);
// The slider panel of an algorithm row: 1 "Polyphony", 2 "Harm. filter", 3 the disabled slider.
int RealTimeSliderPanel(int row);
