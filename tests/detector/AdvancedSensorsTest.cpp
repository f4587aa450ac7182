// The advanced detector: design, per-sample path, frames and their decisions.
#include "detector/AdvancedSensors.h"
#include "tests/detector/AmbrelLibrary.h"

#include <set>

using namespace zarn::test;

namespace {

// Records which bands are flagged and peaks in each frame.
class RecordingHandler : public INoteHandler {
public:
    explicit RecordingHandler(TAdvancedSensors& det) : FDet(det) { det.SetNoteHandler(this); }
    void Attach(INoteDetectorIface*) override {}
    void OnFrame() override
    {
        const int n = FDet.GetBandCount();
        Flags.emplace_back(FDet.GetNoteFlags(), FDet.GetNoteFlags() + n);
        Peaks.emplace_back(FDet.GetPeaks(), FDet.GetPeaks() + n);
    }
    std::vector<int> FlaggedBands(std::size_t frame) const
    {
        std::vector<int> out;
        for (std::size_t j = 0; j < Flags[frame].size(); ++j)
            if (Flags[frame][j])
                out.push_back(static_cast<int>(j));
        return out;
    }
    std::vector<std::vector<bool>> Flags, Peaks;

private:
    TAdvancedSensors& FDet;
};

void Feed(TAdvancedSensorsIface& det, const std::vector<std::int16_t>& samples)
{
    for (std::int16_t s : samples)
        det.ProcessSample(s);
}

} // namespace

// Frames (1-based) in which the band was flagged.
std::vector<std::size_t> FramesWithFlag(const RecordingHandler& rec, int band)
{
    std::vector<std::size_t> out;
    for (std::size_t f = 0; f < rec.Flags.size(); ++f)
        if (rec.Flags[f][band])
            out.push_back(f + 1);
    return out;
}

std::set<int> BandsEverFlagged(const RecordingHandler& rec)
{
    std::set<int> out;
    for (std::size_t f = 0; f < rec.Flags.size(); ++f)
        for (int j : rec.FlaggedBands(f))
            out.insert(j);
    return out;
}

TEST(AdvancedSensors, CreationDefaults)
{
    auto det = AmbrelLibrary::Get().MakeAdvanced(22050, 45, 84);
    EXPECT_EQ(det->GetBandCount(), 84);
    EXPECT_EQ(det->GetFrameLength(), 220);
    EXPECT_NEAR(det->GetLatency(), 39.93, 0.01);
    EXPECT_FLOAT_EQ(det->GetBandLatency(83), det->GetLatency());
    EXPECT_NEAR(det->GetBandLatency(0), det->GetLatency() + 83 * (1.11565 / 84) / 0.02, 1e-3);
    EXPECT_FLOAT_EQ(det->GetBandWidth(), 0.02f);
    EXPECT_FLOAT_EQ(det->GetThreshold(), 0.2f);
    EXPECT_FLOAT_EQ(det->GetTuning(), 0.0f);
    EXPECT_FLOAT_EQ(det->GetPeakSelectivity(), 0.5f);
    EXPECT_FLOAT_EQ(det->GetLevelFloor(), -1000.0f);
    EXPECT_EQ(det->GetFrameMaximum(), 0.0f);
    EXPECT_EQ(det->GetTuningCountdown(), 0);
    EXPECT_EQ(det->GetFundamentalWeight(), 1000);
    EXPECT_EQ(det->GetOctaveWeight(), 750);
    EXPECT_EQ(det->GetTwelfthWeight(), 500);
    EXPECT_EQ(det->GetDoubleOctaveWeight(), 250);
    EXPECT_TRUE(det->GetAutoTune());
    EXPECT_TRUE(det->GetHarmonicFilter());
    EXPECT_FALSE(det->GetBandGainsEnabled());
    EXPECT_FALSE(det->GetMonophonic());
    EXPECT_TRUE(det->GetReattackCheck());
    EXPECT_EQ(det->GetNoteHandler(), nullptr);
    for (int j = 0; j < 84; ++j) {
        ASSERT_EQ(det->GetBandGains()[j], 1.0f);
        ASSERT_EQ(det->GetBandEnergies()[j], 0.0f);
        ASSERT_FALSE(det->GetNoteFlags()[j]);
    }
    // Weights read back as passed, before clamping.
    det->SetOvertoneWeights(-5, -1, 2000, 3);
    EXPECT_EQ(det->GetFundamentalWeight(), -5);
    EXPECT_EQ(det->GetOctaveWeight(), -1);
}

TEST(AdvancedSensors, PeakRatioFollowsWidthAndSelectivity)
{
    TAdvancedSensors det(22050, 45, 84);
    EXPECT_EQ(det.GetSubFrameLength(), 5);
    EXPECT_NEAR(det.GetPeakRatio(), 0.86961, 1e-5);
    det.SetBandWidth(0.06f);
    EXPECT_NEAR(det.GetPeakRatio(), 1.46253, 1e-5);
    det.SetPeakSelectivity(1.0f);
    EXPECT_NEAR(det.GetPeakRatio(), 2.0, 1e-6);
    det.SetBandWidthAndTuning(0.02f, 0.1f);
    det.SetPeakSelectivity(0.5f);
    EXPECT_NEAR(det.GetPeakRatio(), 0.86961, 1e-5);
    EXPECT_FLOAT_EQ(det.GetTuning(), 0.1f);
}

TEST(AdvancedSensors, SineAtABandCentre)
{
    auto det = AmbrelLibrary::Get().MakeAdvanced();
    Feed(*det, Tone({{440.0, 16000.0}}, 0.5));
    const float* e = det->GetBandEnergies();
    EXPECT_NEAR(e[45], 0.95, 0.01);
    EXPECT_NEAR(e[44], 0.10, 0.01);
    EXPECT_NEAR(e[46], 0.10, 0.01);
    EXPECT_LT(e[43], e[44]);
    EXPECT_LT(e[47], e[46]);
}

TEST(AdvancedSensors, HandlerRunsOnceEveryFrame)
{
    // Records the number of samples fed since the last ClearState at every call.
    class SampleClock : public INoteHandler {
    public:
        void Attach(INoteDetectorIface*) override {}
        void OnFrame() override { Calls.push_back(Now); }
        long Now = 0;
        std::vector<long> Calls;
    } clock;
    for (int rate : {22050, 44100}) {
        auto det = AmbrelLibrary::Get().MakeAdvanced(rate, 45, 84);
        det->SetNoteHandler(&clock);
        clock.Calls.clear();
        clock.Now = 0;
        const auto tone = Tone({{440.0, 8000.0}}, 0.2, rate);
        for (std::size_t i = 0; i < tone.size(); ++i) {
            if (i == 1000) {
                det->ClearState();
                clock.Now = 0;
            }
            ++clock.Now;
            det->ProcessSample(tone[i]);
        }
        const long frame = rate / 100;
        const std::size_t before = 1000 / frame;
        ASSERT_EQ(clock.Calls.size(), before + (tone.size() - 1000) / frame) << rate;
        for (std::size_t i = 0; i < clock.Calls.size(); ++i) {
            const long expected = long(i < before ? i + 1 : i + 1 - before) * frame;
            EXPECT_EQ(clock.Calls[i], expected) << rate << " call " << i;
        }
    }
}

TEST(AdvancedSensors, ChangingTheSampleRateRedesignsTheBank)
{
    auto det = AmbrelLibrary::Get().MakeAdvanced();
    det->SetTuningCountdown(7);
    det->SetBandGain(10, 3.0f);
    Feed(*det, Tone({{440.0, 8000.0}}, 0.1));
    det->SetSampleRate(44100);
    EXPECT_EQ(det->GetSampleRate(), 44100);
    EXPECT_EQ(det->GetFrameLength(), 441);
    EXPECT_EQ(static_cast<TAdvancedSensors*>(det.get())->GetSubFrameLength(), 11);
    EXPECT_EQ(det->GetTuningCountdown(), 0);
    EXPECT_EQ(det->GetBandGains()[10], 1.0f);
    for (int j = 0; j < 84; ++j)
        ASSERT_EQ(det->GetBandEnergies()[j], 0.0f) << j;

    // The bands keep their pitches at the new rate.
    Feed(*det, Tone({{440.0, 16000.0}}, 0.5, 44100));
    const float* e = det->GetBandEnergies();
    EXPECT_NEAR(e[45], 0.95, 0.02);
    EXPECT_NEAR(e[44], 0.10, 0.01);
    EXPECT_NEAR(e[46], 0.10, 0.01);
}

TEST(AdvancedSensors, ASteadySineStartsAndEndsOneNote)
{
    TAdvancedSensors det(22050, 45, 84);
    RecordingHandler rec(det);
    Feed(det, Tone({{440.0, 8000.0}}, 0.2));
    // Peaks from the third frame; the note starts with the third peak frame.
    for (std::size_t f = 0; f < rec.Peaks.size(); ++f)
        EXPECT_EQ(rec.Peaks[f][45], f + 1 >= 3) << "frame " << f + 1;
    const auto on = FramesWithFlag(rec, 45);
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on.front(), 5u);
    EXPECT_EQ(on.size(), rec.Flags.size() - 4);
    EXPECT_EQ(BandsEverFlagged(rec), std::set<int>{45});

    // After the sine stops its energy dies away under the floor, and the note ends in the third
    // frame without a peak.
    det.SetLevelFloor(-60.0f);
    const std::size_t lastTone = rec.Flags.size();
    Feed(det, std::vector<std::int16_t>(220 * 30, 0));
    std::size_t firstQuiet = 0;
    for (std::size_t f = lastTone; f < rec.Peaks.size() && !firstQuiet; ++f)
        if (!rec.Peaks[f][45])
            firstQuiet = f;
    ASSERT_NE(firstQuiet, 0u);
    EXPECT_GT(firstQuiet, lastTone);
    EXPECT_TRUE(rec.Flags[firstQuiet + 1][45]);
    EXPECT_FALSE(rec.Flags[firstQuiet + 2][45]);
    EXPECT_FALSE(rec.Flags.back()[45]);
}

TEST(AdvancedSensors, AHarmonicToneGivesOneNoteAndNotItsOvertones)
{
    TAdvancedSensors det(22050, 45, 84);
    RecordingHandler rec(det);
    Feed(det, Tone({{220.0, 6000.0}, {440.0, 4500.0}, {660.0, 3000.0}, {880.0, 1500.0}}, 0.5));
    EXPECT_EQ(BandsEverFlagged(rec), std::set<int>{33});
    EXPECT_TRUE(rec.Flags.back()[33]);

    // Without the filter the strong overtones are notes of their own.
    TAdvancedSensors plain(22050, 45, 84);
    plain.SetHarmonicFilter(false);
    RecordingHandler plainRec(plain);
    Feed(plain, Tone({{220.0, 6000.0}, {440.0, 4500.0}, {660.0, 3000.0}, {880.0, 1500.0}}, 0.5));
    const auto plainBands = BandsEverFlagged(plainRec);
    EXPECT_TRUE(plainBands.count(33));
    EXPECT_TRUE(plainBands.count(45));
}

TEST(AdvancedSensors, ThresholdWorksWithoutTheHarmonicFilter)
{
    // A loud note and one whose energy is far below 0.04 of the loudest: the relative threshold
    // drops the quiet one, also with the filter off.
    TAdvancedSensors det(22050, 45, 84);
    det.SetHarmonicFilter(false);
    det.SetAutoTune(false);
    RecordingHandler rec(det);
    auto tone = Tone({{BandFrequency(30), 16000.0}, {BandFrequency(60), 800.0}}, 0.3);
    tone.resize(tone.size() / 220 * 220); // end on a frame
    Feed(det, tone);
    EXPECT_EQ(BandsEverFlagged(rec), std::set<int>{30});
    const float* e = det.GetBandEnergies();
    const float* amp = det.GetBandAmplitudes();
    for (int j = 0; j < 84; ++j)
        EXPECT_FLOAT_EQ(amp[j], std::sqrt(e[j])) << j;
    EXPECT_FLOAT_EQ(det.GetFrameMaximum(), *std::max_element(amp, amp + 84));
    EXPECT_FLOAT_EQ(det.GetRelativeThreshold(), 0.04f * det.GetFrameMaximum() * det.GetFrameMaximum());

    // The quiet note alone is a note.
    TAdvancedSensors alone(22050, 45, 84);
    alone.SetHarmonicFilter(false);
    RecordingHandler aloneRec(alone);
    Feed(alone, Tone({{BandFrequency(60), 800.0}}, 0.3));
    EXPECT_EQ(BandsEverFlagged(aloneRec), std::set<int>{60});
}

TEST(AdvancedSensors, LevelFloorDropsQuietPeaks)
{
    TAdvancedSensors det(22050, 45, 84);
    det.SetLevelFloor(-40.0f);
    EXPECT_NEAR(det.GetFloorEnergy(), 1e-4, 1e-7);
    EXPECT_NEAR(det.GetFloorAmplitude(), 0.01, 1e-6);
    // The energy is the exponential rounded once to float, the amplitude its square root.
    for (double floor : {-100.0, -50.0, -30.0, -40.0 / 6}) {
        TAdvancedSensors gate(22050, 45, 84);
        gate.SetLevelFloor(static_cast<float>(floor));
        const float energy = static_cast<float>(std::exp(static_cast<float>(floor) / 4.3428998));
        EXPECT_EQ(gate.GetFloorEnergy(), energy) << floor;
        EXPECT_EQ(gate.GetFloorAmplitude(), std::sqrt(energy)) << floor;
    }
    RecordingHandler rec(det);
    // Energy about (50 / 16383)^2 = 1e-5, under the floor.
    const auto quiet = Tone({{440.0, 50.0}}, 0.3);
    Feed(det, quiet);
    EXPECT_TRUE(BandsEverFlagged(rec).empty());
    EXPECT_FLOAT_EQ(det.GetFrameMaximum(), det.GetFloorAmplitude());

    det.SetLevelFloor(-1000.0f);
    det.SetHarmonicFilter(false);
    Feed(det, quiet);
    EXPECT_EQ(BandsEverFlagged(rec), std::set<int>{45});
}

TEST(AdvancedSensors, BandGainsWeighTheAmplitudesAndLevels)
{
    TAdvancedSensors det(22050, 45, 84);
    det.SetAutoTune(false);
    det.SetBandGainsEnabled(true);
    det.SetBandGain(45, 0.5f);
    EXPECT_EQ(det.GetBandGains()[45], 0.5f);
    Feed(det, Tone({{440.0, 8000.0}}, 0.2));
    const float* amp = det.GetBandAmplitudes();
    const float* w = det.GetWeightedAmplitudes();
    EXPECT_FLOAT_EQ(w[45], amp[45] * 0.5f);
    EXPECT_FLOAT_EQ(w[44], amp[44]);
    EXPECT_FLOAT_EQ(det.GetFrameMaximum(), *std::max_element(w, w + 84));
    EXPECT_TRUE(det.GetNoteFlags()[45]);

    // A gain of zero silences the band's level, so its peaks fall under the threshold.
    TAdvancedSensors muted(22050, 45, 84);
    muted.SetBandGainsEnabled(true);
    muted.SetBandGain(45, 0.0f);
    RecordingHandler rec(muted);
    Feed(muted, Tone({{440.0, 8000.0}}, 0.2));
    EXPECT_FALSE(BandsEverFlagged(rec).count(45));
}

TEST(AdvancedSensors, MonophonicKeepsTheLowestNote)
{
    const auto chord = Tone({{BandFrequency(40), 8000.0}, {BandFrequency(47), 8000.0}}, 0.3);
    TAdvancedSensors poly(22050, 45, 84);
    RecordingHandler polyRec(poly);
    Feed(poly, chord);
    EXPECT_EQ(BandsEverFlagged(polyRec), (std::set<int>{40, 47}));

    TAdvancedSensors mono(22050, 45, 84);
    mono.SetMonophonic(true);
    RecordingHandler monoRec(mono);
    Feed(mono, chord);
    // The higher note may sound alone while the lower one builds up; never both together.
    for (std::size_t f = 0; f < monoRec.Flags.size(); ++f)
        EXPECT_LE(monoRec.FlaggedBands(f).size(), 1u) << "frame " << f + 1;
    EXPECT_EQ(monoRec.FlaggedBands(monoRec.Flags.size() - 1), std::vector<int>{40});
}

TEST(AdvancedSensors, ReattackCheckEndsARepeatedNote)
{
    // The same note twice with 20 ms of silence between: too short a gap to end the note by its
    // peaks, but the dip and rise of the energy mark a new attack.
    auto signal = Tone({{440.0, 8000.0}}, 0.3);
    signal.resize(signal.size() + 440, 0);
    const auto again = Tone({{440.0, 8000.0}}, 0.3);
    signal.insert(signal.end(), again.begin(), again.end());

    for (bool check : {false, true}) {
        TAdvancedSensors det(22050, 45, 84);
        det.SetMonophonic(true);
        det.SetReattackCheck(check);
        RecordingHandler rec(det);
        Feed(det, signal);
        const auto on = FramesWithFlag(rec, 45);
        ASSERT_FALSE(on.empty());
        // Frames from the first flag to the end with the flag clear.
        const std::size_t gaps = (rec.Flags.size() - on.front() + 1) - on.size();
        if (check)
            EXPECT_GE(gaps, 1u);
        else
            EXPECT_EQ(gaps, 0u);
    }
}

TEST(AdvancedSensors, TuningStepsAndWraps)
{
    struct Case {
        float tuning, delta, expected;
        bool moves;
    };
    for (const Case& c :
         {Case{0.74f, 1.0f, -0.24f, true}, Case{-0.74f, -1.0f, 0.24f, true}, Case{0.3f, 0.5f, 0.31f, true},
          Case{0.3f, -0.5f, 0.29f, true}, Case{0.3f, 0.01f, 0.3f, false}, Case{0.3f, -0.01f, 0.3f, false}}) {
        float next = 99;
        EXPECT_EQ(TAdvancedSensors::StepTuning(c.tuning, c.delta, next), c.moves) << c.tuning << " " << c.delta;
        EXPECT_NEAR(next, c.expected, 1e-6) << c.tuning << " " << c.delta;
    }
}

TEST(AdvancedSensors, AutoTuneFollowsAToneOffTheBandCentres)
{
    // A harmonic tone a quarter semitone above band 33.
    const double f = BandFrequency(33) * std::pow(2.0, 0.25 / 12.0);
    const auto tone = Tone({{f, 6000.0}, {2 * f, 4500.0}, {3 * f, 3000.0}, {4 * f, 1500.0}}, 3.0);

    auto fixed = AmbrelLibrary::Get().MakeAdvanced();
    fixed->SetAutoTune(false);
    Feed(*fixed, tone);
    EXPECT_EQ(fixed->GetTuning(), 0.0f);

    auto det = AmbrelLibrary::Get().MakeAdvanced();
    det->SetTuningCountdown(20);
    Feed(*det, tone);
    EXPECT_NEAR(det->GetTuning(), 0.25, 0.05);
    EXPECT_EQ(det->GetTuningCountdown(), 0);
    // Settled: another second moves it no more than the dead zone allows.
    const float settled = det->GetTuning();
    Feed(*det, Tone({{f, 6000.0}, {2 * f, 4500.0}, {3 * f, 3000.0}, {4 * f, 1500.0}}, 1.0));
    EXPECT_NEAR(det->GetTuning(), settled, 0.01);
    EXPECT_TRUE(det->GetNoteFlags()[33]);

    // Reset keeps the tuning found.
    det->Reset();
    EXPECT_EQ(det->GetTuning(), settled);
}

TEST(AdvancedSensors, SamplesAtNegativeFullScaleDoNotOverflowTheIntegrators)
{
    // A clipped low square wave puts whole sub-frames of -32768 into the integrators. It must sound
    // like the same wave one step short of full scale, not wrap around.
    const int period = 22050 / 55;
    std::vector<std::int16_t> clipped, shy;
    for (int i = 0; i < 22050 / 2; ++i) {
        const bool high = i % period < period / 2;
        clipped.push_back(high ? 32767 : -32768);
        shy.push_back(high ? 32767 : -32767);
    }
    auto a = AmbrelLibrary::Get().MakeAdvanced();
    auto b = AmbrelLibrary::Get().MakeAdvanced();
    a->SetAutoTune(false);
    b->SetAutoTune(false);
    Feed(*a, clipped);
    Feed(*b, shy);
    for (int j = 0; j < 84; ++j)
        EXPECT_NEAR(a->GetBandEnergies()[j] / b->GetBandEnergies()[j], 1.0, 1e-3) << j;
}
