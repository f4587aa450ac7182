/*
 * Does the equalizer's arithmetic, turns mouse positions into bands and values, and moves settings
 * between the program and the window. Edits go to the editor's Work block: SetCoefficient and
 * SetMaskValue clamp, store, recompute the weights and then tell the listeners the weighted gain
 * of each band concerned. StateToDialog loads Work from the attached settings, and edits stay in
 * Work until DialogToState copies it back. Without attached settings or a bound window the
 * matching half of either copy is skipped.
 */
#include "settings/Equalizer.h"

#include "foundation/Streams.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char StateSignature[] = "TEqualizerState";

int Clamp1000(int value)
{
    return std::clamp(value, 0, 1000);
}

// Ranges of the pitch classes in one octave of 96 units; -1 where the row has no key.
struct TKeyRange {
    int From, To;
};
// Both ends are inclusive. Units 0, 39, 40 and 95 belong to no key, so a point there finds
// nothing.
constexpr TKeyRange UpperRow[12] = {{1, 7},   {8, 15},  {16, 23}, {24, 32}, {33, 38}, {41, 47},
                                    {48, 55}, {56, 63}, {64, 71}, {72, 79}, {80, 87}, {88, 94}};
// Below the black keys only the seven white ones can be hit, and they are wider here.
constexpr TKeyRange LowerRow[12] = {{1, 11},  {-1, -1}, {14, 25}, {-1, -1}, {28, 38}, {41, 51},
                                    {-1, -1}, {54, 66}, {-1, -1}, {69, 81}, {-1, -1}, {84, 94}};
constexpr int MarkerX[12] = {6, 12, 20, 28, 33, 46, 52, 60, 68, 75, 84, 89};
constexpr int MarkerY[12] = {32, 14, 32, 14, 32, 32, 14, 32, 14, 32, 14, 32};

int PitchClassAt(const TKeyRange (&row)[12], int p)
{
    for (int i = 0; i < 12; ++i) {
        if (row[i].From >= 0 && p >= row[i].From && p <= row[i].To)
            return i;
    }
    return -1;
}

// The factor 101 lets the last row reach 0: at height 200, row 199 gives 199 * 101 / 200 = 100, so
// 0. Row 0 gives 1000, and values come in steps of 10.
int ValueAtRow(int y, int height)
{
    return (100 - y * 101 / height) * 10;
}

} // namespace

void TEqualizerState::ReadBinary(TBaseStream& stream)
{
    ReadSignature(stream, StateSignature);
    ReadVersion(stream, 0);
    unsigned char onTop = 0;
    ReadByte(stream, onTop);
    OnTop = onTop != 0;
}

void TEqualizerState::WriteBinary(TBaseStream& stream) const
{
    WriteSignature(stream, StateSignature);
    WriteVersion(stream, 0);
    WriteByte(stream, OnTop ? 1 : 0);
}

// A minor (9) gives (9 + 3) % 12 = 0, the same layout as C major.
int MaskOffset(int tonality, bool major)
{
    return major ? tonality : (tonality + 3) % 12;
}

int MaskOffset(const halgdat::TEqualizerSettings& eq)
{
    return MaskOffset(eq.Tonality.GetValue(), eq.Major.GetValue() != 0);
}

int WeightedGain(const halgdat::TEqualizerSettings& eq, int band)
{
    const int offset = MaskOffset(eq);
    // The extra + 12 is needed because % keeps the sign: band 0 with offset 9 gives -9, then 3. A
    // mask of 500 and a coefficient of 600 make 300.
    return eq.ScaleMask[((band - offset) % 12 + 12) % 12] * eq.PitchCoefficients[band] / 1000;
}

// Degrees count from the relative major's tonic, so natural minor equals natural major. Harmonic
// minor adds degree 8 (G sharp in A minor), melodic minor degrees 6 and 8.
const int ScaleMasks[ScaleCount][12] = {
    {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
    {1000, 0, 1000, 0, 1000, 1000, 0, 1000, 0, 1000, 0, 1000},
    {1000, 0, 1000, 0, 1000, 1000, 0, 1000, 0, 1000, 0, 1000},
    {1000, 0, 1000, 0, 1000, 1000, 0, 1000, 1000, 1000, 0, 1000},
    {1000, 0, 1000, 0, 1000, 1000, 1000, 1000, 1000, 1000, 0, 1000},
};

std::vector<TColumnValue> DragStep(int& lastX, int& lastY, int x, int y, int width, int height, int columns, bool fast)
{
    std::vector<TColumnValue> result;
    if (width <= 0 || height <= 0)
        return result;
    // Taken before x is clamped: a slow step beside the area sets no column, while a fast one
    // still fills up to the edge.
    const bool outside = x < 0 || x > width - 1;
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    if (fast && (lastX - x) * columns / width != 0) {
        const int lb = lastX * columns / width;
        const int cb = x * columns / width;
        // A raw negative lastX can put both ends in column 0, since division truncates toward
        // zero; 1 then avoids dividing by zero.
        const int e = cb - lb != 0 ? cb - lb : 1;
        for (int c = std::min(lb, cb); c <= std::max(lb, cb); ++c) {
            // The last position was remembered raw before a press; columns off the area are skipped.
            if (c < 0 || c >= columns)
                continue;
            // Straight line between the two positions. With 12 columns on 120 x 101 pixels, going
            // from (5, 0) to (35, 30) sets columns 0 to 3 to 1000, 900, 800 and 700.
            const int yc = lastY + (y - lastY) * (c - lb) / e;
            result.push_back({c, ValueAtRow(yc, height)});
        }
    } else if (!outside) {
        result.push_back({x * columns / width, ValueAtRow(y, height)});
    }
    // Stored even when no column was set, so the next step starts from here.
    lastX = x;
    lastY = y;
    return result;
}

int NoteAtPianoPoint(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x >= width || y >= height)
        return -1;
    // The picture is scaled to seven octaves of 96 units by 40 rows. At 672 x 40, point (100, 30)
    // is octave 1, unit 4, lower row: band 12.
    const int u = x * 672 / width;
    const int v = y * 40 / height;
    const int octave = u / 96;
    const int p = u % 96;
    const int pitchClass = v <= 21 ? PitchClassAt(UpperRow, p) : PitchClassAt(LowerRow, p);
    if (pitchClass < 0)
        return -1;
    return octave * 12 + pitchClass;
}

void PianoMarkerPosition(int band, int width, int height, int& left, int& top)
{
    const int pc = band % 12;
    // At 672 x 36, band 13 lands at left 12 + 96 - 2 = 106 and top 14 - 7 = 7.
    left = (MarkerX[pc] + (band / 12) * 96 - 2) * width / 672;
    top = (MarkerY[pc] - 7) * height / 36;
}

double BandFrequency(int band)
{
    return std::round(440.0 * std::pow(2.0, (band - 45) / 12.0) * 100.0) / 100.0;
}

// ---- TEqualizerEditor ------------------------------------------------------------------------

TEqualizerEditor::TEqualizerEditor() = default;

void TEqualizerEditor::AddListener(TEqualizerListener* listener)
{
    if (listener && std::find(Listeners.begin(), Listeners.end(), listener) == Listeners.end())
        Listeners.push_back(listener);
}

void TEqualizerEditor::RemoveListener(TEqualizerListener* listener)
{
    std::erase(Listeners, listener);
}

void TEqualizerEditor::Tell(int band)
{
    // Read once, so each listener gets the same number even if an earlier one edits the band.
    const int gain = GetWeightedGain(band);
    // A listener may remove itself while it is told: walk a copy.
    const auto listeners = Listeners;
    for (TEqualizerListener* listener : listeners)
        listener->OnGainChanged(band, gain);
}

bool TEqualizerEditor::SetCoefficient(int band, int value)
{
    if (band < 0 || band >= BandCount)
        return false;
    value = Clamp1000(value);
    if (Work.PitchCoefficients[band] == value)
        return false;
    Work.PitchCoefficients[band] = value;
    // The weights must be current before listeners are told, as they may read the block.
    Work.ComputeWeights(Work.Tonality.GetValue(), Work.Major.GetValue() != 0);
    Tell(band);
    return true;
}

std::vector<int> TEqualizerEditor::DegreeBands(int degree) const
{
    std::vector<int> bands;
    // Degree 7 with offset 9 starts at band 4 and runs 16, 28 and so on to 76.
    for (int band = (degree + GetMaskOffset()) % 12; band < BandCount; band += 12)
        bands.push_back(band);
    return bands;
}

bool TEqualizerEditor::SetMaskValue(int degree, int value)
{
    if (degree < 0 || degree >= 12)
        return false;
    value = Clamp1000(value);
    if (Work.ScaleMask[degree] == value)
        return false;
    Work.ScaleMask[degree] = value;
    Work.ComputeWeights(Work.Tonality.GetValue(), Work.Major.GetValue() != 0);
    for (int band : DegreeBands(degree))
        Tell(band);
    return true;
}

void TEqualizerEditor::ToggleCoefficient(int band)
{
    // Checked here too, because the coefficient is read before SetCoefficient tests the band.
    if (band < 0 || band >= BandCount)
        return;
    SetCoefficient(band, Work.PitchCoefficients[band] == 1000 ? 0 : 1000);
}

void TEqualizerEditor::BroadcastAll()
{
    for (int band = 0; band < BandCount; ++band)
        Tell(band);
}

// Tells no listener; BroadcastAll does that when the caller wants it.
void TEqualizerEditor::SetAllCoefficients(int value)
{
    std::fill(std::begin(Work.PitchCoefficients), std::end(Work.PitchCoefficients), Clamp1000(value));
    Work.ComputeWeights(Work.Tonality.GetValue(), Work.Major.GetValue() != 0);
}

void TEqualizerEditor::ApplyScaleMask(int scale)
{
    if (scale < 0 || scale >= ScaleCount)
        return;
    // Unchanged degrees stay silent: from chromatic to natural major five degrees change, which
    // makes 35 calls to each listener.
    for (int degree = 0; degree < 12; ++degree)
        SetMaskValue(degree, ScaleMasks[scale][degree]);
}

// Silent as well, although a new key shifts the mask offset and with it the gains of many bands.
void TEqualizerEditor::SetKey(int tonality, bool major, bool useRecognizedKey)
{
    Work.Tonality.SetValue(tonality);
    Work.Major.SetValue(major ? 1 : 0);
    Work.UseRecognizedKey.SetValue(useRecognizedKey ? 1 : 0);
    Work.ComputeWeights(tonality, major);
}

void TEqualizerEditor::SetDefaults()
{
    Work = halgdat::TEqualizerSettings();
}

// ---- TEqualizerPlugin ------------------------------------------------------------------------

void TEqualizerPlugin::StateToDialog()
{
    // Loaded before the refresh, so a window reading Work finds the new values.
    if (Settings)
        Editor.Work = Settings->Equalizer;
    if (View) {
        View->RefreshFromSettings();
        View->SetOnTop(FState.OnTop);
    }
}

void TEqualizerPlugin::DialogToState()
{
    if (Settings) {
        // Work is public and may have been changed without its weights, so they are recomputed
        // before the copy.
        Editor.Work.ComputeWeights(Editor.Work.Tonality.GetValue(), Editor.Work.Major.GetValue() != 0);
        Settings->Equalizer = Editor.Work;
    }
    if (View)
        FState.OnTop = View->IsOnTop();
}

// Keeps the pointer, so the settings must outlive their use here. The picture reaches only a
// window already bound by SetView.
void TEqualizerPlugin::Attach(halgdat* settings, TEqualizerPicture* picture)
{
    Settings = settings;
    if (View)
        View->SetSmallPicture(picture);
    StateToDialog();
}

void TEqualizerPlugin::Show(bool modal)
{
    if (View)
        View->ShowView(modal);
}

void TEqualizerPlugin::Hide()
{
    if (View)
        View->HideView();
}

TEqualizerPlugin& GetEqualizerPlugin()
{
    static TEqualizerPlugin plugin;
    return plugin;
}

TPluginEntry EqualizerPluginEntry()
{
    return MakePluginEntry(GetEqualizerPlugin());
}
