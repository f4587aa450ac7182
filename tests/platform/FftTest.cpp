/*
 * Checks the Fourier transforms against a directly computed sum, against each other and against
 * signals whose spectrum is known. The transforms work in place on arrays of doubles, except for
 * the half-spectrum one, which writes to a second array. Neither direction scales its result, so
 * going forward and back multiplies the input by the number of points. Random input comes from
 * fixed seeds, so a failure can be repeated.
 */
#include "platform/Fft.h"
#include "platform/FftPlanning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace {

// The unnormalised forward sum, computed directly.
std::vector<std::complex<double>> NaiveDft(const std::vector<std::complex<double>>& x)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    // The phase repeats every n steps, so j * k is reduced modulo n first; large angles would cost
    // precision. The time grows with the square of n, about 17 million terms for 4096 points.
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        for (std::size_t j = 0; j < n; ++j)
            sum += x[j] * std::polar(1.0, -2 * std::numbers::pi * double((j * k) % n) / double(n));
        out[k] = sum;
    }
    return out;
}

TEST(Fft, ComplexTransformEqualsTheDirectSum)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> value(-1000, 1000);
    for (int points : {1, 2, 4, 8, 64, 512, 4096}) {
        SCOPED_TRACE(points);
        std::vector<std::complex<double>> x(static_cast<std::size_t>(points));
        for (auto& v : x)
            v = {value(rng), value(rng)};
        // Real and imaginary parts alternate, and the length passed to the complex transform
        // counts doubles, thus twice the points.
        std::vector<double> a(2 * std::size_t(points));
        for (int j = 0; j < points; ++j) {
            a[2 * std::size_t(j)] = x[std::size_t(j)].real();
            a[2 * std::size_t(j) + 1] = x[std::size_t(j)].imag();
        }
        cdft_c(2 * points, 1, a.data());
        const auto expected = NaiveDft(x);
        for (int k = 0; k < points; ++k) {
            ASSERT_NEAR(a[2 * std::size_t(k)], expected[std::size_t(k)].real(), 1e-6 * points * 1000);
            ASSERT_NEAR(a[2 * std::size_t(k) + 1], expected[std::size_t(k)].imag(), 1e-6 * points * 1000);
        }
        // Backward then divided by the count gives the points back.
        cdft_c(2 * points, -1, a.data());
        for (int j = 0; j < points; ++j)
            ASSERT_NEAR(a[2 * std::size_t(j)] / points, x[std::size_t(j)].real(), 1e-6);
    }
}

// For real input the values at 0 and n / 2 have no imaginary part, so they share the first pair.
// With n = 4 the array holds X0, X2, then the real and imaginary parts of X1.
TEST(Fft, RealTransformLayout)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> value(-30000, 30000);
    for (int n : {2, 4, 16, 256, 2048}) {
        SCOPED_TRACE(n);
        std::vector<double> a(static_cast<std::size_t>(n));
        std::vector<std::complex<double>> x(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j)
            x[std::size_t(j)] = a[std::size_t(j)] = value(rng);
        const std::vector<double> original = a;
        rdft_c(n, 1, a.data());
        const auto expected = NaiveDft(x);
        // The allowed error grows with the largest possible sum, n * 30000; for 2048 points it is
        // about 0.06.
        const double tolerance = 1e-9 * n * 30000;
        EXPECT_NEAR(a[0], expected[0].real(), tolerance);
        EXPECT_NEAR(a[1], expected[std::size_t(n / 2)].real(), tolerance);
        for (int k = 1; k < n / 2; ++k) {
            ASSERT_NEAR(a[2 * std::size_t(k)], expected[std::size_t(k)].real(), tolerance);
            ASSERT_NEAR(a[2 * std::size_t(k) + 1], expected[std::size_t(k)].imag(), tolerance);
        }
        rdft_c(n, -1, a.data());
        for (int j = 0; j < n; ++j)
            ASSERT_NEAR(a[std::size_t(j)] / n, original[std::size_t(j)], 1e-6);
    }
}

TEST(Fft, HalfSpectrumHoldsTheRealTransformsValuesExactly)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> value(-30000, 30000);
    for (int n : {2, 8, 1024, 65536}) {
        SCOPED_TRACE(n);
        // Zero-padded, as the tuning measurement uses it.
        std::vector<double> a(static_cast<std::size_t>(n), 0.0);
        for (int j = 0; j < n / 3 + 1; ++j)
            a[std::size_t(j)] = value(rng);
        const std::vector<double> input = a;
        // The n / 2 + 1 complex values need n + 2 doubles. The value at n / 2 has its own place at
        // the end here, where the in-place layout keeps it in a[1].
        std::vector<double> half(static_cast<std::size_t>(n) + 2);
        rdft_half_c(n, a.data(), half.data());
        // Must come before the in-place transform, which overwrites the input.
        EXPECT_EQ(a, input);
        rdft_c(n, 1, a.data());
        EXPECT_EQ(half[0], a[0]);
        EXPECT_EQ(half[std::size_t(n)], a[1]);
        for (int k = 1; k < n / 2; ++k) {
            ASSERT_EQ(half[2 * std::size_t(k)], a[2 * std::size_t(k)]) << k;
            ASSERT_EQ(half[2 * std::size_t(k) + 1], a[2 * std::size_t(k) + 1]) << k;
        }
    }
}

TEST(Fft, TheInstalledFftwTakesTheWisdomRecordedAtBuildTime)
{
    // An empty string gets its own failure, apart from wisdom that FFTW refuses, for which the
    // import returns 0.
    ASSERT_NE(*FftWisdom, '\0');
    EXPECT_NE(fftw_import_wisdom_from_string(FftWisdom), 0);
}

TEST(Fft, ASineLandsInItsBin)
{
    // 131072 points at 22050 Hz: bin 1000 is 168.2 Hz. Power is the squares of a[2k] and a[2k + 1].
    const int n = 131072;
    std::vector<double> a(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        a[std::size_t(j)] = 1000 * std::sin(2 * std::numbers::pi * 1000.0 * j / n + 0.3);
    rdft_c(n, 1, a.data());
    const double power = a[2000] * a[2000] + a[2001] * a[2001];
    // A sine of amplitude A with a whole number of periods gives a magnitude of A * n / 2, here
    // 65536000. The phase of 0.3 spreads it over both parts, so both squares are needed.
    EXPECT_NEAR(std::sqrt(power), 1000.0 * n / 2, 1e-3 * n);
    EXPECT_LT(a[2002] * a[2002] + a[2003] * a[2003], 1e-6 * power);
}

// Six doubles are no power of two, one is too short for the real transform, and zero is no length
// at all. One comparison at the end covers all four calls.
TEST(Fft, OtherLengthsLeaveTheArrayAlone)
{
    std::vector<double> a = {1, 2, 3, 4, 5, 6};
    cdft_c(6, 1, a.data());
    rdft_c(6, 1, a.data());
    rdft_c(1, 1, a.data());
    cdft_c(0, 1, a.data());
    EXPECT_EQ(a, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(Fft, ThreadsShareThePlans)
{
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and they are read after joining, so no lock is
    // needed.
    std::vector<double> results(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &results] {
            for (int round = 0; round < 20; ++round) {
                std::vector<double> a(8192, 0.0);
                // A single 1 has magnitude 1 at every frequency, so the power at bin 4, in a[8]
                // and a[9], must be 1.
                a[2] = 1.0;
                rdft_c(8192, 1, a.data());
                results[std::size_t(t)] = a[8] * a[8] + a[9] * a[9];
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (double r : results)
        EXPECT_NEAR(r, 1.0, 1e-12);
}

} // namespace
