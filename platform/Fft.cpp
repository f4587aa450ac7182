#include "platform/Fft.h"
#include "platform/FftPlanning.h"

#include <fftw3.h>

#include <complex>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

using TKind = TFftKind;

bool IsPowerOfTwo(int n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

// The plans made so far; FFTW's own memory is given back when the program ends.
struct TPlans {
    std::mutex Lock;
    std::map<std::pair<TKind, int>, fftw_plan> Plans;
    ~TPlans()
    {
        for (auto& [key, plan] : Plans)
            if (plan)
                fftw_destroy_plan(plan);
        fftw_cleanup();
    }
};

// Plans are made under one lock (FFTW's planner is not thread-safe); running a plan on new arrays is.
// The wisdom recorded at build time is taken in before the first plan.
fftw_plan GetPlan(TKind kind, int points)
{
    static TPlans cache;
    const std::lock_guard<std::mutex> guard(cache.Lock);
    fftw_plan& plan = cache.Plans[{kind, points}];
    if (plan)
        return plan;
    static const bool wisdom = *FftWisdom != '\0' && fftw_import_wisdom_from_string(FftWisdom) != 0;
    (void)wisdom;
    plan = MakeFftPlan(kind, points);
    return plan;
}

// The half spectrum of a real transform, one buffer per thread, reused from call to call.
std::vector<std::complex<double>>& HalfSpectrum(int n)
{
    thread_local std::vector<std::complex<double>> buffer;
    buffer.resize(std::size_t(n / 2 + 1));
    return buffer;
}

} // namespace

void cdft_c(int n, int isgn, double* a)
{
    if (!IsPowerOfTwo(n) || !a)
        return;
    auto* data = reinterpret_cast<fftw_complex*>(a);
    fftw_execute_dft(GetPlan(isgn >= 0 ? TKind::ComplexForward : TKind::ComplexBackward, n / 2), data, data);
}

void rdft_c(int n, int isgn, double* a)
{
    if (!IsPowerOfTwo(n) || !a)
        return;
    std::vector<std::complex<double>>& half = HalfSpectrum(n);
    auto* h = reinterpret_cast<fftw_complex*>(half.data());
    if (isgn >= 0) {
        fftw_execute_dft_r2c(GetPlan(TKind::RealForward, n), a, h);
        a[0] = half[0].real();
        a[1] = half[std::size_t(n / 2)].real();
        for (int k = 1; k < n / 2; ++k) {
            a[2 * k] = half[std::size_t(k)].real();
            a[2 * k + 1] = half[std::size_t(k)].imag();
        }
    } else {
        // The inverse of the layout above: the spectrum of a real sequence from its half.
        half[0] = {a[0], 0.0};
        half[std::size_t(n / 2)] = {a[1], 0.0};
        for (int k = 1; k < n / 2; ++k)
            half[std::size_t(k)] = {a[2 * k], a[2 * k + 1]};
        fftw_execute_dft_c2r(GetPlan(TKind::RealBackward, n), h, a);
    }
}

void rdft_half_c(int n, const double* in, double* half)
{
    if (!IsPowerOfTwo(n) || !in || !half)
        return;
    // The plan keeps its input (FFTW's default for this kind of transform).
    fftw_execute_dft_r2c(GetPlan(TKind::RealForward, n), const_cast<double*>(in),
                         reinterpret_cast<fftw_complex*>(half));
}
