// Overtone suppression over energies set by hand.
#include "detector/OvertoneSuppression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int Bands = 84;

struct Frame {
    std::vector<float> Energy = std::vector<float>(Bands, 1e-6f);
    std::vector<float> Amplitude = std::vector<float>(Bands), Level = std::vector<float>(Bands);
    std::vector<float> Cap = std::vector<float>(Bands), Base = std::vector<float>(Bands);

    void Run(const TOvertoneCoefs& coefs)
    {
        SuppressOvertones(coefs, Bands, {Energy.data(), Amplitude.data(), Level.data(), Cap.data(), Base.data()});
    }
};

const TOvertoneCoefs Defaults = TOvertoneCoefs::FromWeights(1000, 750, 500, 250);

} // namespace

TEST(OvertoneSuppression, DefaultWeights)
{
    EXPECT_FLOAT_EQ(Defaults.KappaO, 0.25f);
    EXPECT_FLOAT_EQ(Defaults.KappaT, 0.5f);
    EXPECT_FLOAT_EQ(Defaults.KappaD, 0.75f);
    EXPECT_FLOAT_EQ(Defaults.A, 0.5625f);
    EXPECT_FLOAT_EQ(Defaults.B, 0.25f);
    EXPECT_FLOAT_EQ(Defaults.C, 0.0625f);
    EXPECT_FLOAT_EQ(Defaults.N3, 1 + 0.5625f * 0.5625f + 0.0625f + 0.0625f * 0.0625f);
}

TEST(OvertoneSuppression, TheOvertonesOfANoteAreRemoved)
{
    Frame frame;
    const int j = 20;
    frame.Energy[j] = 1.0f;
    frame.Energy[j + 12] = 0.5625f;
    frame.Energy[j + 19] = 0.25f;
    frame.Energy[j + 24] = 0.0625f;
    frame.Run(Defaults);
    EXPECT_EQ(frame.Level[j + 12], 0.0f);
    EXPECT_EQ(frame.Level[j + 19], 0.0f);
    EXPECT_EQ(frame.Level[j + 24], 0.0f);
    EXPECT_GT(frame.Level[j], 0.6f);
    EXPECT_LE(frame.Level[j], 1.0f);
    EXPECT_FLOAT_EQ(frame.Amplitude[j + 12], 0.75f);
}

TEST(OvertoneSuppression, ABandWithoutOvertonesKeepsLittle)
{
    // A lone sine is bounded by what its empty octave allows: (kappa_o A)^2 / N3.
    Frame frame;
    frame.Energy[20] = 1.0f;
    // Near the top no overtone band exists, and the energy stays.
    frame.Energy[80] = 1.0f;
    frame.Run(Defaults);
    const float bound = 0.25f + std::sqrt(1e-6f);
    EXPECT_NEAR(frame.Level[20], bound * bound / Defaults.N3, 1e-3);
    EXPECT_NEAR(frame.Level[80], 1.0f, 1e-6);
}

TEST(OvertoneSuppression, WithoutOvertoneWeightsLevelsAreTheEnergies)
{
    Frame frame;
    for (int j = 0; j < Bands; ++j)
        frame.Energy[j] = 0.5f + 0.4f * std::sin(j * 0.7f);
    frame.Run(TOvertoneCoefs::FromWeights(1000, 0, 0, 0));
    for (int j = 0; j < Bands; ++j)
        EXPECT_NEAR(frame.Level[j], frame.Energy[j], 1e-6f) << j;

    // A fundamental weight of 0 or below counts as 1.
    const TOvertoneCoefs zero = TOvertoneCoefs::FromWeights(0, 1, 0, 0);
    EXPECT_FLOAT_EQ(zero.KappaO, 0.0f);
    EXPECT_FLOAT_EQ(zero.A, 1.0f);
}

TEST(OvertoneSuppression, AnOvertoneWeightAboveTheFundamentalSilencesWeakOctaves)
{
    // kappa_o = -1: a band whose octave is weaker than itself has a negative bound.
    Frame frame;
    frame.Energy[20] = 1.0f;
    frame.Energy[32] = 0.25f;
    frame.Run(TOvertoneCoefs::FromWeights(1000, 2000, 0, 0));
    EXPECT_EQ(frame.Level[20], 0.0f);
    EXPECT_EQ(frame.Cap[20], 0.0f);
}
