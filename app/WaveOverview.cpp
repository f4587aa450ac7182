/*
 * Reduces audio to a fixed number of columns and turns these, the mouse and the typed seconds into
 * strokes and sample ranges. BuildOverview pulls each column's samples through IOverviewSource and
 * stores their extremes; PlanLane later maps the stored values to pixels. The selection functions
 * work on plain numbers and clamp to the audio's length. The play flags are the only state kept
 * here between calls, and SpaceKeyAction relies on Update having seen the player's latest state.
 */
#include "app/WaveOverview.h"

#include "audio/Hwav.h"

#include <algorithm>
#include <cmath>

namespace WaveWindow {

int THwavOverviewSource::GetLength()
{
    return Source.GetLength();
}

int THwavOverviewSource::GetChannelCount()
{
    return Source.GetChannelCount();
}

void THwavOverviewSource::SetChannelMode(unsigned char mode)
{
    Source.SetChannelMode(mode);
}

void THwavOverviewSource::GetSamples(std::vector<int>& out, int start, int count)
{
    Source.GetSamples(out, start, count);
}

// A length of 1000000 gives 200, so the columns cover the audio without gaps. From 2205000 samples
// on the cap of 441 holds: at 10000000 the columns start 2000 apart but read 441 each, and a peak
// in between is not seen.
int SamplesPerColumn(int length)
{
    return std::max(1, std::min(length / Columns, MaxReadPerColumn));
}

int ColumnStart(int column, int length)
{
    // The product is taken in double because column * length can exceed an int: 4999 * 10000000 is
    // about 5e10.
    return static_cast<int>(static_cast<double>(column) * length * 0.0002);
}

namespace {

void StoreColumn(const std::vector<int>& samples, std::vector<int>& mx, std::vector<int>& mn, int column)
{
    // Starting at the opposite extremes lets the first sample set both. Samples from -100 to 200
    // are stored as 32968 and 32668.
    int high = -32768;
    int low = 32767;
    for (const int value : samples) {
        high = std::max(high, value);
        low = std::min(low, value);
    }
    mx[column] = high + Silence;
    mn[column] = low + Silence;
}

} // namespace

void BuildOverview(IOverviewSource& source, TWaveOverview& overview, std::atomic<int>& progress,
                   const std::function<void()>& checkCancel)
{
    const int length = source.GetLength();
    const int k = SamplesPerColumn(length);
    const bool stereo = source.GetChannelCount() >= 2;
    overview.Max1.assign(Columns, Silence);
    overview.Min1.assign(Columns, Silence);
    if (stereo) {
        overview.Max2.assign(Columns, Silence);
        overview.Min2.assign(Columns, Silence);
    } else {
        overview.Max2.clear();
        overview.Min2.clear();
    }
    overview.Paint = stereo ? TWaveOverview::PaintStereo : TWaveOverview::PaintMono;
    std::vector<int> samples;
    for (int i = 0; i < Columns; ++i) {
        const int s = ColumnStart(i, length);
        if (stereo) {
            source.SetChannelMode(0);
            source.GetSamples(samples, s, k);
            StoreColumn(samples, overview.Max1, overview.Min1, i);
            source.SetChannelMode(1);
            source.GetSamples(samples, s, k);
            StoreColumn(samples, overview.Max2, overview.Min2, i);
        } else {
            source.GetSamples(samples, s, k);
            StoreColumn(samples, overview.Max1, overview.Min1, i);
        }
        // Relaxed order is enough for a bare percentage, but it does not publish the columns: a
        // reader must not take the number as leave to read the overview.
        progress.store(i * 100 / Columns, std::memory_order_relaxed);
        if (checkCancel)
            checkCancel();
    }
}

// Walks the clipped columns in groups of Q and makes one stroke of each group. With w = 1000 and a
// clip of 100 .. 200, Q is 5, C0 is 500 and C1 is 1001, which gives 101 strokes at x = 100 .. 200.
// A box wider than 5000 keeps Q at 1 and leaves gaps between the strokes.
TLane PlanLane(const std::vector<int>& mx, const std::vector<int>& mn, int w, int h, int lanes, int offset,
               int clipLeft, int clipRight)
{
    TLane lane;
    if (w <= 0 || lanes <= 0)
        return lane;
    // The shorter vector limits the strokes, so an empty one gives none, while the centre line is
    // still planned.
    const int columns = std::min<int>(Columns, static_cast<int>(std::min(mx.size(), mn.size())));
    lane.C0 = std::clamp(clipLeft * Columns / w, 0, Columns);
    // The division truncates; the 1 added keeps the column under the right clip edge inside the
    // half-open range.
    lane.C1 = std::min(clipRight * Columns / w + 1, Columns);
    lane.Q = std::max(1, Columns / w);
    for (int col = lane.C0; col < lane.C1 && col < columns; col += lane.Q) {
        const int last = std::min(col + lane.Q, columns);
        // Taking the extremes of the whole group keeps a short peak visible when its column gets
        // no stroke of its own.
        const int high = *std::max_element(mx.begin() + col, mx.begin() + last);
        const int low = *std::min_element(mn.begin() + col, mn.begin() + last);
        const int x = static_cast<int>(static_cast<std::int64_t>(w) * col / Columns);
        // The product needs 64 bits: a value of 65535 passes the int range from h = 32769 on.
        lane.Strokes.push_back({x, static_cast<int>(static_cast<std::int64_t>(h) * high / 65536 / lanes - offset),
                                static_cast<int>(static_cast<std::int64_t>(h) * low / 65536 / lanes - offset)});
    }
    lane.CentreX1 = static_cast<int>(static_cast<std::int64_t>(w) * lane.C0 / Columns);
    lane.CentreX2 = static_cast<int>(static_cast<std::int64_t>(w) * lane.C1 / Columns);
    // Silence (32768 of 65536) is half the height, so a silent stroke falls exactly on this line.
    lane.CentreY = (h / 2) / lanes - offset;
    return lane;
}

unsigned SamplesToMs(std::int64_t samples)
{
    return static_cast<unsigned>(std::max<std::int64_t>(0, samples) * 1000 / Rate);
}

// Both conversions truncate, so a round trip can lose time: 10 ms gives 220 samples, and these
// give 9 ms.
int MsToSamples(std::int64_t milliseconds)
{
    return static_cast<int>(milliseconds * Rate / 1000);
}

// An empty audio maps to 0 instead of dividing by zero. Samples outside the audio are not clamped
// and give an x outside the box.
int SampleToX(int sample, int width, int length)
{
    return length <= 0 ? 0 : static_cast<int>(static_cast<double>(sample) * width / length);
}

int XToSample(int x, int width, int length)
{
    return width <= 0 ? 0 : static_cast<int>(static_cast<double>(x) * length / width);
}

double RoundSeconds(double seconds)
{
    return std::floor(seconds * 1000 + 0.5) / 1000;
}

bool ClampSelection(int a, int b, int length, int& start, int& end)
{
    if (a >= b || a < 0)
        return false;
    // A range wholly past the end still succeeds but becomes empty: 1200 .. 1500 in 1000 samples
    // gives 1000 .. 1000.
    start = std::max(0, std::min(a, length));
    end = std::max(0, std::min(b, length));
    return true;
}

TDragRelease ReleaseDrag(int anchor, int current, int length)
{
    TDragRelease result;
    const int lo = std::min(anchor, current);
    const int hi = std::max(anchor, current);
    if (hi - lo <= MinSelection) {
        result.Click = true;
        return result;
    }
    // The start gives way first, so that the minimum still fits before the end: in 10000 samples a
    // drag from 9900 to 12000 gives 9780 .. 10000.
    int start = std::min(std::max(lo, 0), length - MinSelection);
    int end = std::min(std::max(start + MinSelection, hi), length);
    // Audio shorter than 220 samples makes the start negative; raising it to 0 selects the whole
    // audio, 0 .. 100 for a length of 100.
    start = std::max(std::min(start, length), 0);
    end = std::max(end, 0);
    result.Start = start;
    result.End = end;
    return result;
}

TDragMode EdgeAt(int x, int startX, int endX)
{
    // The start edge wins where both are in reach: with edges at 100 and 103, x = 102 takes the
    // start although the end is nearer.
    if (std::abs(x - startX) < 3)
        return DragStartEdge;
    if (std::abs(x - endX) < 3)
        return DragEndEdge;
    return DragNone;
}

void SelectionFromFields(double startField, double endField, int length, int& start, int& end)
{
    const double seconds = static_cast<double>(length) / Rate;
    // The start leaves room for the minimum, and the end is then pushed behind it. In one second
    // of audio the fields 2 and 1 become 0.99 and 1, that is samples 21829 .. 22050.
    const double bs = std::min(std::max(startField, 0.0), seconds - MinSelectionSeconds);
    const double es = std::min(std::max(bs + MinSelectionSeconds, endField), seconds);
    start = std::max(0, std::min(static_cast<int>(bs * Rate), length));
    end = std::max(0, std::min(static_cast<int>(es * Rate), length));
}

// State 3 also keeps an earlier Paused, so a resume does not show here until the flag is cleared
// elsewhere.
void TPlayFlags::Update(int playerState)
{
    if (playerState == 2)
        Paused = true;
    else if (playerState != 3)
        Playing = PlayingAll = Paused = false;
}

TSpaceAction SpaceKeyAction(const TPlayFlags& flags)
{
    if (flags.Playing && !flags.Paused)
        return SpacePause;
    if (flags.Playing && flags.Paused && flags.PlayingAll)
        return SpacePlayAll;
    // Reached when idle as well as when a selection is paused.
    return SpacePlaySelection;
}

} // namespace WaveWindow
