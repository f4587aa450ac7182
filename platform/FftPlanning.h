// How the transforms of platform/Fft.h are planned: shared by the library and by the build step that
// records FFTW's wisdom for every length in advance (platform/wisdom/MakeFftWisdom.cpp), so that the
// recorded plans are the ones the library would make.
#pragma once

#include <fftw3.h>

#include <complex>
#include <vector>

enum class TFftKind { ComplexForward, ComplexBackward, RealForward, RealBackward };

// Transforms of 2^1 .. 2^MaxFftLog2 points are recorded in advance.
constexpr int MaxFftLog2 = 18;

// A plan for arrays of any alignment, so that the caller's arrays can be used directly. Plans are
// estimated, never measured: the same length always gets the same plan, and so the same results.
inline fftw_plan MakeFftPlan(TFftKind kind, int points)
{
    const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
    std::vector<std::complex<double>> c(std::size_t(points) + 1u);
    std::vector<double> r(static_cast<std::size_t>(points));
    auto* cp = reinterpret_cast<fftw_complex*>(c.data());
    switch (kind) {
    case TFftKind::ComplexForward:
        return fftw_plan_dft_1d(points, cp, cp, FFTW_FORWARD, flags);
    case TFftKind::ComplexBackward:
        return fftw_plan_dft_1d(points, cp, cp, FFTW_BACKWARD, flags);
    case TFftKind::RealForward:
        return fftw_plan_dft_r2c_1d(points, r.data(), cp, flags);
    case TFftKind::RealBackward:
        return fftw_plan_dft_c2r_1d(points, cp, r.data(), flags);
    }
    return nullptr;
}

// FFTW's wisdom for every kind and length above, recorded when the program was built (an empty text
// when it could not be recorded). Importing it spares the planner its search; a text another FFTW
// does not accept is ignored and the plans are made as without it.
extern const char* const FftWisdom;
