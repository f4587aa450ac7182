// The plain resonator bank.
#include "detector/Sensors.h"
#include "tests/detector/AmbrelLibrary.h"

using namespace zarn::test;

namespace {

// Drives resonator banks with sines of known amplitude and compares the smoothed energies with
// values worked out by hand. The helper takes the interface, so it feeds banks made by the library
// as well as a TSensors built directly in a test. Energies build up over the samples, so the level
// checks feed a full second first.
void Feed(TSensorsIface& bank, const std::vector<std::int16_t>& samples)
{
    for (std::int16_t s : samples)
        bank.ProcessSample(s);
}

} // namespace

TEST(Sensors, SineAtABandCentreGivesAQuarterOfItsSquaredAmplitude)
{
    auto bank = AmbrelLibrary::Get().MakeSensors(22050, 45, 96);
    Feed(*bank, Tone({{440.0, 1000.0}}, 1.0));
    const float* e = bank->GetEnergies();
    // 1000² / 4 = 250000, with 1 % allowed for what smoothing leaves.
    EXPECT_NEAR(e[45], 250000.0, 2500.0);
    for (int neighbour : {44, 46}) {
        EXPECT_GT(e[neighbour], e[45] / 9) << neighbour;
        EXPECT_LT(e[neighbour], e[45] / 8) << neighbour;
    }
    // Further away the response keeps falling.
    EXPECT_LT(e[43], e[44]);
    EXPECT_LT(e[47], e[46]);
}

TEST(Sensors, EnergiesStayZeroUntilTheFirstSmoothingStep)
{
    auto bank = AmbrelLibrary::Get().MakeSensors(22050, 46, 98);
    const auto tone = Tone({{440.0, 10000.0}}, 0.01);
    for (int round = 0; round < 2; ++round) {
        // The smoothing period is 5 samples at 22050 Hz.
        for (int i = 0; i < 4; ++i) {
            bank->ProcessSample(tone[i + 1]);
            for (int b = 0; b < 98; ++b)
                ASSERT_EQ(bank->GetEnergies()[b], 0.0f) << "sample " << i << " band " << b;
        }
        bank->ProcessSample(tone[5]);
        EXPECT_GT(bank->GetEnergies()[46], 0.0f);
        // Without cleared energies the second round would fail at its first sample.
        bank->Reset();
    }
}

TEST(Sensors, TuningMovesTheCentresAndClearsTheEnergies)
{
    TSensors sensors(22050, 45, 96);
    // Read again after SetTuning(), so the bank must update its centres in place.
    const float* centres = sensors.Bank().Centres();
    EXPECT_NEAR(centres[45], 440.0, 1e-3);
    EXPECT_NEAR(centres[0], 440.0 * std::pow(2.0, -45.0 / 12.0), 1e-4);

    Feed(sensors, Tone({{440.0, 1000.0}}, 0.1));
    // Makes sure there is something to clear; otherwise the zero check below would prove nothing.
    ASSERT_GT(sensors.GetEnergies()[45], 0.0f);
    sensors.SetTuning(0.5f);
    EXPECT_FLOAT_EQ(sensors.GetTuning(), 0.5f);
    for (int b = 0; b < 96; ++b)
        ASSERT_EQ(sensors.GetEnergies()[b], 0.0f) << b;
    EXPECT_NEAR(centres[45], 440.0 * std::pow(2.0, 0.5 / 12.0), 1e-3);

    // A sine a quarter tone up now sits at the centre of band 45.
    Feed(sensors, Tone({{440.0 * std::pow(2.0, 0.5 / 12.0), 1000.0}}, 1.0));
    EXPECT_NEAR(sensors.GetEnergies()[45], 250000.0, 2500.0);
}

TEST(Sensors, WidthIsThePeakToHalfwayPowerRatio)
{
    // Halfway to the next band's centre a resonator answers with 1/width of its peak power.
    const double halfway = 440.0 * (1.0 + std::pow(2.0, 1.0 / 12.0)) / 2.0;
    const auto tone = Tone({{halfway, 1000.0}}, 1.0);
    for (float width : {3.0f, 6.0f}) {
        // A new bank for each width, so no energy carries over.
        auto bank = AmbrelLibrary::Get().MakeSensors(22050, 45, 96);
        bank->SetBandWidth(width);
        EXPECT_FLOAT_EQ(bank->GetBandWidth(), width);
        Feed(*bank, tone);
        // Width 3 gives about 83333 and width 6 about 41667, each within 2 %.
        EXPECT_NEAR(bank->GetEnergies()[45], 250000.0 / width, 0.02 * 250000.0 / width) << width;
    }
}
