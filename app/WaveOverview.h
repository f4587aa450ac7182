// What the audio window computes without a window: the waveform overview (5000 columns of maxima
// and minima per channel, built from the audio source on the long-task worker), the strokes that
// draw one lane of it, the selection rules (clamping, mouse drags, the two second fields), the play
// flags with their enabling table, and the time and screen conversions.
//
// All positions are samples at 22050 Hz.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class hwav;

namespace WaveWindow {

constexpr int Rate = 22050;
constexpr int Columns = 5000;
constexpr int MaxReadPerColumn = 441; // 20 ms
constexpr int MinAudioLength = 4000;
constexpr int MinSelection = 220; // trunc(0.01 * 22050)
constexpr double MinSelectionSeconds = 0.01;
constexpr int Silence = 32768;

// What the overview reads: the audio source in its current channel mode.
class IOverviewSource {
public:
    virtual ~IOverviewSource() = default;
    virtual int GetLength() = 0;
    virtual int GetChannelCount() = 0;
    virtual void SetChannelMode(unsigned char mode) = 0;
    // Exactly count values from start on; 0 outside the audio.
    virtual void GetSamples(std::vector<int>& out, int start, int count) = 0;
};

// The document's audio source as an overview source.
class THwavOverviewSource : public IOverviewSource {
public:
    explicit THwavOverviewSource(hwav& source) : Source(source) {}
    int GetLength() override;
    int GetChannelCount() override;
    void SetChannelMode(unsigned char mode) override;
    void GetSamples(std::vector<int>& out, int start, int count) override;

private:
    hwav& Source;
};

// The overview: per column the largest and smallest value plus 32768 (silence is 32768), of the first
// (or only) channel and of the second channel of a stereo source.
struct TWaveOverview {
    enum TPaint { PaintNothing, PaintMono, PaintStereo };
    TPaint Paint = PaintNothing;
    std::vector<int> Max1 = std::vector<int>(Columns, Silence);
    std::vector<int> Min1 = std::vector<int>(Columns, Silence);
    std::vector<int> Max2;
    std::vector<int> Min2;
};

// Samples read per column: max(1, min(N / 5000, 441)).
int SamplesPerColumn(int length);
// The first sample of column i: trunc(i * N * 0.0002).
int ColumnStart(int column, int length);

// Builds the overview of the source into `overview` (which starts flat: a build writes into fresh
// storage that the window takes over when the build ends, so painting never sees it half-resized).
// Mono sources fill the first channel; stereo ones read each column in the left and then the right
// channel view and leave the source's mode at right. The paint routine is chosen before the first
// column, so a cancelled build shows what it built. `progress` runs 0 .. 99; `checkCancel` is called
// after every column and ends the build by throwing.
void BuildOverview(IOverviewSource& source, TWaveOverview& overview, std::atomic<int>& progress,
                   const std::function<void()>& checkCancel);

// One vertical stroke of a lane: x, and the y of the maximum and of the minimum.
struct TStroke {
    int X, Y1, Y2;
};
struct TLane {
    int C0 = 0, C1 = 0; // first and end column inside the clip
    int Q = 1;          // columns per stroke
    std::vector<TStroke> Strokes;
    int CentreX1 = 0, CentreX2 = 0, CentreY = 0; // the black centre line
};
// The strokes of one lane (maxima mx, minima mn) in a box of width w and height h with `lanes` lanes
// and the vertical offset `offset`, for the clip range clipLeft .. clipRight.
TLane PlanLane(const std::vector<int>& mx, const std::vector<int>& mn, int w, int h, int lanes, int offset,
               int clipLeft, int clipRight);

// Conversions: milliseconds = samples * 1000 / 22050 and back, with 64-bit products; screen x =
// trunc(sample * W / N) and sample = trunc(x * N / W) in floating point.
unsigned SamplesToMs(std::int64_t samples);
int MsToSamples(std::int64_t milliseconds);
int SampleToX(int sample, int width, int length);
int XToSample(int x, int width, int length);
// Seconds rounded to 3 decimals, half up.
double RoundSeconds(double seconds);

// SetSelection: false (nothing changes) when a >= b or a < 0; otherwise both clamped to [0, N].
bool ClampSelection(int a, int b, int length, int& start, int& end);

// The end of a mouse drag between the anchor and the current sample: a click when they are 220
// samples apart or less, otherwise a selection of at least 220 samples that ends at most at N.
struct TDragRelease {
    bool Click = false;
    int Start = 0, End = 0;
};
TDragRelease ReleaseDrag(int anchor, int current, int length);

// Drag modes and the edge under the pointer.
enum TDragMode { DragNone = 0, DragNew = 1, DragStartEdge = 2, DragEndEdge = 3 };
// DragStartEdge when |x - x(start)| < 3, else DragEndEdge when |x - x(end)| < 3, else DragNone.
TDragMode EdgeAt(int x, int startX, int endX);

// The selection typed into the two second fields.
void SelectionFromFields(double startField, double endField, int length, int& start, int& end);

// The window's play flags and the play-action table.
struct TPlayFlags {
    bool Playing = false;
    bool PlayingAll = false;
    bool Paused = false;

    // From the shared player's state: 2 paused, 3 keeps the flags, anything else idle.
    void Update(int playerState);
    bool CanPlaySelection() const { return !Playing || PlayingAll || Paused; }
    bool CanPlayAll() const { return !(Playing && PlayingAll && !Paused); }
    bool CanStop() const { return Playing || Paused; }
    bool CanPause() const { return Playing && !Paused; }
};

// What the space bar does.
enum TSpaceAction { SpacePause, SpacePlayAll, SpacePlaySelection };
TSpaceAction SpaceKeyAction(const TPlayFlags& flags);

} // namespace WaveWindow
