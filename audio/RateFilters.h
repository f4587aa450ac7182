// Rate stage of the conversion chain: exact integer resampling, each channel on its own.
//
// - Averaging filters (input rate = g x output rate): each output frame is the mean of g input frames.
// - Decimators (any other reduction, reduced ratio N : M with N > M): each output frame is the
//   area-weighted mean of the input over the output frame's span, one rounding per value.
// - Interpolators (any increase): straight lines between neighbouring input frames.
//
// Divisions by 2, 4 and 8 in the averaging and doubling filters are arithmetic shifts (rounding toward
// minus infinity); every other division is a signed division rounding toward zero. The *ext classes
// run the same algorithms with 64-bit products for large reduced ratios.
#pragma once

#include "audio/AudioStreams.h"
#include "audio/FrameWindow.h"

#include <cstdint>
#include <memory>
#include <vector>

unsigned Gcd(unsigned a, unsigned b);

// Base of every rate filter: owns its source and one window of AudioBlockFrames source frames.
class IFilter : public ISampleStream {
public:
    ISampleStream* Source() const { return source.get(); }

protected:
    explicit IFilter(std::unique_ptr<ISampleStream> source);
    const int32_t* Take() { return window.Take(*source); }

    std::unique_ptr<ISampleStream> source;
    TFrameWindow window;
};

// ---- averaging filters ----

template <class Mean> class TAverageFilterT : public IFilter {
public:
    bool Seek(unsigned frame) override;
    unsigned GetLength() override;
    unsigned Read(int32_t* dst, unsigned count) override;
    unsigned Ratio() const { return g; }

protected:
    TAverageFilterT(std::unique_ptr<ISampleStream> source, unsigned g);
    const unsigned g;
    std::vector<typename Mean::Sum> sums;
};

struct TFrameMeanShift1 {
    using Sum = int32_t;
    static constexpr unsigned Group = 2;
    static int32_t Of(Sum s, unsigned) { return s >> 1; }
};
struct TFrameMeanDiv3 {
    using Sum = int32_t;
    static constexpr unsigned Group = 3;
    static int32_t Of(Sum s, unsigned) { return s / 3; }
};
struct TFrameMeanShift2 {
    using Sum = int32_t;
    static constexpr unsigned Group = 4;
    static int32_t Of(Sum s, unsigned) { return s >> 2; }
};
struct TFrameMeanShift3 {
    using Sum = int32_t;
    static constexpr unsigned Group = 8;
    static int32_t Of(Sum s, unsigned) { return s >> 3; }
};
// Any other ratio; 64-bit sums so that no ratio can overflow them.
struct TFrameMeanDivX {
    using Sum = int64_t;
    static constexpr unsigned Group = 0; // known only at run time
    static int32_t Of(Sum s, unsigned g) { return static_cast<int32_t>(s / int64_t(g)); }
};

class TFilter_Avrg2 final : public TAverageFilterT<TFrameMeanShift1> {
public:
    explicit TFilter_Avrg2(std::unique_ptr<ISampleStream> source) : TAverageFilterT(std::move(source), 2) {}
};
class TFilter_Avrg3 final : public TAverageFilterT<TFrameMeanDiv3> {
public:
    explicit TFilter_Avrg3(std::unique_ptr<ISampleStream> source) : TAverageFilterT(std::move(source), 3) {}
};
class TFilter_Avrg4 final : public TAverageFilterT<TFrameMeanShift2> {
public:
    explicit TFilter_Avrg4(std::unique_ptr<ISampleStream> source) : TAverageFilterT(std::move(source), 4) {}
};
class TFilter_Avrg8 final : public TAverageFilterT<TFrameMeanShift3> {
public:
    explicit TFilter_Avrg8(std::unique_ptr<ISampleStream> source) : TAverageFilterT(std::move(source), 8) {}
};
class TFilter_AvrgX final : public TAverageFilterT<TFrameMeanDivX> {
public:
    TFilter_AvrgX(std::unique_ptr<ISampleStream> source, unsigned g) : TAverageFilterT(std::move(source), g) {}
};

// ---- decimators and interpolators: ratio N : M reduced by Gcd ----

class IRatioFilter : public IFilter {
public:
    unsigned InUnits() const { return N; }
    unsigned OutUnits() const { return M; }
    bool Ended() const { return ended; }

protected:
    IRatioFilter(std::unique_ptr<ISampleStream> source, unsigned N, unsigned M);
    // (length - 1) x M / N + 1 of the source, 0 for an empty source.
    unsigned ScaledLength();
    // The next source frame; at the end of the data the filter is marked ended and null returned.
    const int32_t* TakeOrEnd()
    {
        const int32_t* frame = Take();
        if (!frame)
            ended = true;
        return frame;
    }

    const unsigned N, M;
    bool ended = false;
};

// Box resampling: time runs in units so that an input frame lasts M units and an output frame N.
// Acc is the type of the products and of the division (int32_t, or int64_t in the ext classes).
template <bool Mono, class Acc> class TDecimatorT : public IRatioFilter {
public:
    TDecimatorT(std::unique_ptr<ISampleStream> source, unsigned N, unsigned M);
    bool Seek(unsigned frame) override;
    unsigned GetLength() override { return ScaledLength(); }
    unsigned Read(int32_t* dst, unsigned count) override;

private:
    unsigned Channels() const { return Mono ? 1 : channels; }

    uint64_t position = 0; // units of the current output frame covered so far
    uint64_t carryWeight = 0;
    bool hasSum = false;
    std::vector<Acc> sum;   // whole input frames inside the current output frame
    std::vector<Acc> carry; // the part of the last straddling frame that falls into this output frame
};

// Doubling: s0, (s0 + s1) >> 1, s1, (s1 + s2) >> 1, ..., s(n - 1).
template <bool Mono> class TDoublingT : public IRatioFilter {
public:
    explicit TDoublingT(std::unique_ptr<ISampleStream> source);
    bool Seek(unsigned frame) override;
    unsigned GetLength() override;
    unsigned Read(int32_t* dst, unsigned count) override;

private:
    unsigned Channels() const { return Mono ? 1 : channels; }

    bool onSample = true; // the next output is the right sample itself
    std::vector<int32_t> left, right;
};

// Straight-line interpolation at the ratio N : M (N < M): the next output lies s / M of an input
// frame after the left frame. With N = 1 it is the whole-factor interpolator (X = M >= 3), which
// outputs left + (right - left) x k / X for k = 0 .. X - 1.
template <bool Mono, class Acc> class TInterpolatorT : public IRatioFilter {
public:
    TInterpolatorT(std::unique_ptr<ISampleStream> source, unsigned N, unsigned M);
    bool Seek(unsigned frame) override;
    unsigned GetLength() override { return ScaledLength(); }
    unsigned Read(int32_t* dst, unsigned count) override;

private:
    unsigned Channels() const { return Mono ? 1 : channels; }
    void Advance(const int32_t* next);

    uint64_t s;
    std::vector<int32_t> left, right, difference;
    std::vector<Acc> base;
};

// The classes the factories make. The XX classes take (source, N, M), the doubling classes (source).
class TFilter_DecMonoXX final : public TDecimatorT<true, int32_t> {
    using TDecimatorT::TDecimatorT;
};
class TFilter_DecMonoXXext final : public TDecimatorT<true, int64_t> {
    using TDecimatorT::TDecimatorT;
};
class TFilter_DecMultiXX final : public TDecimatorT<false, int32_t> {
    using TDecimatorT::TDecimatorT;
};
class TFilter_DecMultiXXext final : public TDecimatorT<false, int64_t> {
    using TDecimatorT::TDecimatorT;
};
class TFilter_IncMono2 final : public TDoublingT<true> {
    using TDoublingT::TDoublingT;
};
class TFilter_IncMulti2 final : public TDoublingT<false> {
    using TDoublingT::TDoublingT;
};
class TFilter_IncMonoXX final : public TInterpolatorT<true, int32_t> {
    using TInterpolatorT::TInterpolatorT;
};
class TFilter_IncMonoXXext final : public TInterpolatorT<true, int64_t> {
    using TInterpolatorT::TInterpolatorT;
};
class TFilter_IncMultiXX final : public TInterpolatorT<false, int32_t> {
    using TInterpolatorT::TInterpolatorT;
};
class TFilter_IncMultiXXext final : public TInterpolatorT<false, int64_t> {
    using TInterpolatorT::TInterpolatorT;
};

// Whole factor X = M (3 <= X <= 21845): the 32-bit interpolator at 1 : X.
class TFilter_IncMonoX final : public TInterpolatorT<true, int32_t> {
public:
    TFilter_IncMonoX(std::unique_ptr<ISampleStream> s, unsigned X) : TInterpolatorT(std::move(s), 1, X) {}
};
class TFilter_IncMultiX final : public TInterpolatorT<false, int32_t> {
public:
    TFilter_IncMultiX(std::unique_ptr<ISampleStream> s, unsigned X) : TInterpolatorT(std::move(s), 1, X) {}
};

// 2, 3, 4, 8 -> the fixed classes, else TFilter_AvrgX(g).
std::unique_ptr<ISampleStream> CreateAverageFilter(std::unique_ptr<ISampleStream> source, unsigned g);
// Rational reduction inRate > outRate; the ext class when the reduced N exceeds 65536.
std::unique_ptr<ISampleStream> CreateDecimator(std::unique_ptr<ISampleStream> source, unsigned inRate,
                                               unsigned outRate);
// Rate increase outRate > inRate: doubling, whole factor, or rational (ext when M exceeds 21845).
std::unique_ptr<ISampleStream> CreateInterpolator(std::unique_ptr<ISampleStream> source, unsigned inRate,
                                                  unsigned outRate);
