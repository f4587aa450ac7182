#include "realtime/RealTimeCorr1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

std::vector<int16_t> Sine(double hz, double amplitude, double seconds, int rate)
{
    std::vector<int16_t> out(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
    return out;
}

// Counts the frames and remembers which bands were on in each.
class TFrameLog : public INoteHandler {
public:
    explicit TFrameLog(TRealTimeCorr1& d) : detector(d) { d.SetNoteHandler(this); }
    void Attach(INoteDetectorIface*) override {}
    void OnFrame() override
    {
        std::vector<int> on;
        for (int b = 0; b < detector.GetBandCount(); ++b)
            if (detector.GetNoteFlags()[b])
                on.push_back(b);
        Frames.push_back(on);
    }
    TRealTimeCorr1& detector;
    std::vector<std::vector<int>> Frames;
};

void Feed(TRealTimeCorr1& d, const std::vector<int16_t>& samples)
{
    // In capture-sized blocks that do not line up with the frames.
    for (size_t at = 0; at < samples.size(); at += 300) {
        const size_t n = std::min<size_t>(300, samples.size() - at);
        d.ProcessBuffer(samples.data() + at, static_cast<unsigned>(n * 2));
    }
}

} // namespace

TEST(RealTimeCorr1, PlansTheCorrelatorBankAsStated)
{
    EXPECT_EQ(TRealTimeCorr1::Ratio[1], 17356);
    for (int c = 1; c < 12; ++c)
        EXPECT_EQ(TRealTimeCorr1::Ratio[c], static_cast<int>(std::floor(std::pow(2.0, c / 12.0) * 16382 + 0.5)));

    struct TCase {
        int Rate, Upsampling, Count;
    } cases[] = {{44100, 1, 90}, {22050, 2, 90}, {48000, 1, 91}};
    for (const auto& c : cases) {
        TRealTimeCorr1 d(c.Rate, 45, 84);
        SCOPED_TRACE(c.Rate);
        EXPECT_EQ(d.GetUpsampling(), c.Upsampling);
        EXPECT_EQ(d.GetCorrelatorCount(), c.Count);
        EXPECT_EQ(d.GetFrameLength(), c.Rate / 100);
    }
    TRealTimeCorr1 d(44100, 45, 84);
    EXPECT_NEAR(d.GetKey(0), -1.23, 0.01);
    EXPECT_NEAR(d.GetKey(89), 86.73, 0.01);
    EXPECT_EQ(d.GetHighestLevel(), 5);
    // Lags 31 down to 9 at the top of the bank, lag 32 below.
    EXPECT_EQ(d.GetLag(89), 9);
    for (int i = 1; i < 90; ++i)
        EXPECT_LT(d.GetKey(i - 1), d.GetKey(i));
    int shortLags = 0;
    for (int i = 0; i < 90; ++i)
        shortLags += d.GetLag(i) != 32;
    EXPECT_EQ(shortLags, 23); // 31 .. 9
    EXPECT_NEAR(d.GetDecayLimit(0), 0.101, 0.001);
    EXPECT_NEAR(d.GetDecayLimit(45), 0.117, 0.001);
    EXPECT_NEAR(d.GetDecayLimit(83), 0.256, 0.001);
    EXPECT_FLOAT_EQ(d.GetBandLatency(83), 30.0f);
    EXPECT_NEAR(d.GetBandLatency(0), 30.0 + 83 * (1.11565 / 84) / 0.08, 1e-3);
}

TEST(RealTimeCorr1, DetectsA440AsBand45AndSilenceAsNothing)
{
    for (int rate : {44100, 22050}) {
        SCOPED_TRACE(rate);
        TRealTimeCorr1 d(rate, 45, 84);
        TFrameLog log(d);
        Feed(d, Sine(440, 12000, 0.5, rate));
        ASSERT_EQ(log.Frames.size(), 50u);
        // After the first few frames band 45, and only band 45, sounds.
        for (size_t f = 10; f < log.Frames.size(); ++f)
            ASSERT_EQ(log.Frames[f], std::vector<int>{45}) << "frame " << f;
        EXPECT_NEAR(d.GetDetectedKey(), 45.0, 0.3);
        EXPECT_GT(d.GetNoteLevels()[45], 0.0f);

        // Silence: the note falls within three frames and nothing is detected afterwards.
        log.Frames.clear();
        Feed(d, std::vector<int16_t>(static_cast<size_t>(rate / 2), 0));
        for (size_t f = 3; f < log.Frames.size(); ++f)
            ASSERT_TRUE(log.Frames[f].empty()) << "frame " << f;
    }
    TRealTimeCorr1 d(44100, 45, 84);
    TFrameLog log(d);
    Feed(d, std::vector<int16_t>(44100, 0));
    for (const auto& f : log.Frames)
        EXPECT_TRUE(f.empty());
    for (int i = 0; i < d.GetCorrelatorCount(); ++i)
        EXPECT_EQ(d.GetCorrelation(i), 0.0f);
}

TEST(RealTimeCorr1, FollowsPitchesAcrossTheRange)
{
    for (int band : {12, 30, 57, 70}) {
        TRealTimeCorr1 d(44100, 45, 84);
        TFrameLog log(d);
        Feed(d, Sine(440 * std::pow(2.0, (band - 45) / 12.0), 10000, 0.4, 44100));
        EXPECT_EQ(log.Frames.back(), std::vector<int>{band}) << band;
    }
}

TEST(RealTimeCorr1, GatesQuietInputAndKeepsSettingsOverReset)
{
    TRealTimeCorr1 d(44100, 45, 84);
    TFrameLog log(d);
    // Amplitude 200: mean square about 7.5e-5 of full scale squared, below the -40 dB gate (4e-4).
    d.SetLevelFloor(-40);
    Feed(d, Sine(440, 200, 0.3, 44100));
    for (const auto& f : log.Frames)
        EXPECT_TRUE(f.empty());
    d.Reset();
    EXPECT_FLOAT_EQ(d.GetLevelFloor(), -40.0f);
    d.SetLevelFloor(-1000);
    log.Frames.clear();
    Feed(d, Sine(440, 200, 0.3, 44100));
    EXPECT_EQ(log.Frames.back(), std::vector<int>{45});

    // A band gain of 0 with gains on keeps the band's level at 0, below any gate above -inf.
    TRealTimeCorr1 g(44100, 45, 84);
    TFrameLog glog(g);
    g.SetBandGainsEnabled(true);
    g.SetBandGain(45, 0.0f);
    g.SetLevelFloor(-90);
    Feed(g, Sine(440, 12000, 0.3, 44100));
    for (const auto& f : glog.Frames)
        EXPECT_TRUE(f.empty());
}

TEST(RealTimeCorr1, DecayCheckRefusesAFastFadeOnly)
{
    // A tone whose amplitude halves every frame dies away faster than any band's limit allows.
    auto fading = [](bool fade) {
        std::vector<int16_t> s = Sine(440, 16000, 0.45, 44100);
        double a = 1;
        for (size_t i = 13230; i < s.size(); ++i) {
            if (fade && i % 441 == 0)
                a *= 0.5;
            s[i] = static_cast<int16_t>(std::lround(s[i] * (fade ? a : 1.0)));
        }
        return s;
    };
    for (bool check : {true, false}) {
        TRealTimeCorr1 d(44100, 45, 84);
        d.SetDecayCheck(check);
        TFrameLog log(d);
        Feed(d, fading(true));
        // 30 frames steady, then fading: with the check the note ends within a few frames.
        const bool endsEarly = log.Frames.at(37).empty();
        EXPECT_EQ(endsEarly, check);
    }
}

TEST(RealTimeCorr1, PeakSearchStopsAtAMiddlePeakAndRefusesWeakOnes)
{
    std::vector<float> keys;
    for (int i = 0; i < 12; ++i)
        keys.push_back(static_cast<float>(i));
    float key = -1;
    // A strong peak at 3 and a zero triple at the top.
    std::vector<float> r = {0.1f, 0.5f, 0.9f, 1.0f, 0.9f, 0.5f, 0.2f, 0.1f, 0.05f, 0, 0, 0};
    ASSERT_TRUE(TRealTimeCorr1::FindPeak(keys.data(), r.data(), 12, key));
    EXPECT_NEAR(key, 3.0f, 1e-4);
    // A peak of height 0.5 above it stops the search.
    r[6] = 0.5f, r[7] = 0.3f;
    EXPECT_FALSE(TRealTimeCorr1::FindPeak(keys.data(), r.data(), 12, key));
    // A weak peak (0.3) is passed over.
    r[6] = 0.3f;
    EXPECT_TRUE(TRealTimeCorr1::FindPeak(keys.data(), r.data(), 12, key));
    // No zero triple: nothing.
    r[10] = 0.01f;
    EXPECT_FALSE(TRealTimeCorr1::FindPeak(keys.data(), r.data(), 12, key));
}
