/*
 * Changes the frame rate of a sample stream using integer arithmetic only. A factory chooses a
 * filter from the ratio of the rates and hands it the source; each Read then pulls source frames
 * through the filter's window and writes interleaved output frames. The averaging filters keep
 * nothing between calls except the window. The ratio filters load their first source frame in the
 * constructor, hold partly used frames in members from one Read to the next, and deliver nothing
 * after the source runs out until a successful Seek rebuilds that state.
 */
#include "audio/RateFilters.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

// Euclid's algorithm with the two arguments taking turns as remainder, which saves a swap. For
// 48000 and 44100, a becomes 3900, b 1200, a 300 and b 0, so 300 is returned. If one argument is
// zero, the other is the result.
unsigned Gcd(unsigned a, unsigned b)
{
    while (b != 0) {
        a %= b;
        if (a == 0)
            return b;
        b %= a;
        if (b == 0)
            return a;
    }
    return a;
}

// The parameter hides the member of the same name, so the channel count is read from it before the
// move empties it. The source must not be null. The window takes its frame size from the base
// class, which is already set up by then.
IFilter::IFilter(std::unique_ptr<ISampleStream> source)
    : ISampleStream(source->channels), source(std::move(source)), window(channels)
{
}

// ---- averaging filters ----

namespace {

// Whole groups of g frames of ch channels each: every output sample is Mean::Of the sum of its
// channel's g input samples.
template <class Mean>
void AverageGroups(const int32_t* __restrict in, int32_t* __restrict out, unsigned groups, unsigned g, unsigned ch)
{
    // Input and output must not overlap, as __restrict promises the compiler. Samples are
    // interleaved, so a channel's next sample lies ch values further on.
    for (unsigned k = 0; k < groups; ++k) {
        for (unsigned c = 0; c < ch; ++c) {
            typename Mean::Sum s = 0;
            for (unsigned j = 0; j < g; ++j)
                s += in[size_t(j) * ch + c];
            out[c] = Mean::Of(s, g);
        }
        in += size_t(g) * ch;
        out += ch;
    }
}

// The same with the group and the frame size known to the compiler, which vectorises the loop (the
// common cases: 44.1 or 48 kHz to half or a quarter of it, in one or two channels). Integer sums, so
// the order of the additions cannot change a value.
template <class Mean, unsigned G, unsigned CH>
void AverageGroups(const int32_t* __restrict in, int32_t* __restrict out, unsigned groups)
{
    for (unsigned k = 0; k < groups; ++k) {
        for (unsigned c = 0; c < CH; ++c) {
            typename Mean::Sum s = 0;
            for (unsigned j = 0; j < G; ++j)
                s += in[size_t(k) * G * CH + size_t(j) * CH + c];
            out[size_t(k) * CH + c] = Mean::Of(s, G);
        }
    }
}

} // namespace

template <class Mean>
TAverageFilterT<Mean>::TAverageFilterT(std::unique_ptr<ISampleStream> source, unsigned g)
    : IFilter(std::move(source)), g(g), sums(channels)
{
    // A zero g would later be a divisor in GetLength and Read.
    if (g == 0)
        throw std::invalid_argument("averaging filter over no frames");
}

template <class Mean> bool TAverageFilterT<Mean>::Seek(unsigned frame)
{
    // Frames still in the window belong to the old position and would otherwise be delivered
    // first. Output frame k starts at source frame k x g; the product is formed in 64 bits so that
    // a target beyond the unsigned range is refused instead of wrapping.
    window.Empty();
    const uint64_t first = uint64_t(frame) * g;
    if (first > UINT_MAX)
        return false;
    return source->Seek(static_cast<unsigned>(first));
}

template <class Mean> unsigned TAverageFilterT<Mean>::GetLength()
{
    // An incomplete group at the end yields no output frame, just as in Read: 10 source frames
    // with g = 4 give 2.
    return source->GetLength() / g;
}

template <class Mean> unsigned TAverageFilterT<Mean>::Read(int32_t* dst, unsigned count)
{
    if (count == 0)
        return 0;
    window.wanted = SaturateCast<unsigned>(uint64_t(count) * g);
    const unsigned ch = channels;
    unsigned done = 0;
    while (done < count) {
        // Whole groups inside the window.
        if (window.Available() >= g) {
            // Bounded both by the complete groups buffered and by the room left in dst. With 10
            // frames buffered, g = 4 and 5 outputs still due, 2 groups are averaged, pos moves by
            // 8, and the remaining 2 frames start a group in the slower path below.
            const unsigned groups = std::min(window.Available() / g, count - done);
            const int32_t* in = window.Current();
            int32_t* out = dst + size_t(done) * ch;
            // The fixed-size loops rely on Mean::Group being equal to g, which the derived classes
            // ensure by passing the matching number. The test is made at compile time, so no loop
            // is generated for a group of 0 frames.
            if constexpr (Mean::Group != 0) {
                if (ch == 1)
                    AverageGroups<Mean, Mean::Group, 1>(in, out, groups);
                else if (ch == 2)
                    AverageGroups<Mean, Mean::Group, 2>(in, out, groups);
                else
                    AverageGroups<Mean>(in, out, groups, g, ch);
            } else {
                AverageGroups<Mean>(in, out, groups, g, ch);
            }
            done += groups;
            window.pos += groups * g;
            continue;
        }
        // A group that runs across a refill.
        std::fill(sums.begin(), sums.end(), 0);
        // Take refills the window as needed, so a group may span several refills, and a g larger
        // than the window still works. If the source ends within the group, the partial sums are
        // dropped and only complete frames are counted.
        for (unsigned j = 0; j < g; ++j) {
            const int32_t* frame = Take();
            if (!frame)
                return done;
            for (unsigned c = 0; c < ch; ++c)
                sums[c] += frame[c];
        }
        int32_t* out = dst + size_t(done++) * ch;
        for (unsigned c = 0; c < ch; ++c)
            out[c] = Mean::Of(sums[c], g);
    }
    return done;
}

// The member definitions are in this source file, so each Mean that a filter class uses needs an
// instantiation here to link.
template class TAverageFilterT<TFrameMeanShift1>;
template class TAverageFilterT<TFrameMeanDiv3>;
template class TAverageFilterT<TFrameMeanShift2>;
template class TAverageFilterT<TFrameMeanShift3>;
template class TAverageFilterT<TFrameMeanDivX>;

// ---- ratio filters ----

IRatioFilter::IRatioFilter(std::unique_ptr<ISampleStream> source, unsigned N, unsigned M)
    : IFilter(std::move(source)), N(N), M(M)
{
    if (N == 0 || M == 0)
        throw std::invalid_argument("rate filter with a zero rate");
}

unsigned IRatioFilter::ScaledLength()
{
    const unsigned length = source->GetLength();
    // Without this test, length - 1 would wrap for an empty source.
    if (length == 0)
        return 0;
    // Counts the output positions from the first source frame up to the last one. Three source
    // frames at 2 : 3 give 2 x 3 / 2 + 1 = 4 outputs, at source positions 0, 2/3, 4/3 and 2.
    return SaturateCast<unsigned>(uint64_t(length - 1) * M / N + 1);
}

// ---- decimators ----

template <bool Mono, class Acc>
TDecimatorT<Mono, Acc>::TDecimatorT(std::unique_ptr<ISampleStream> source, unsigned N, unsigned M)
    : IRatioFilter(std::move(source), N, M), sum(channels), carry(channels)
{
    // The first source frame lies wholly inside output frame 0 because M < N, so it goes into sum
    // unweighted and covers M units. With an empty source, TakeOrEnd has set ended and Read
    // returns 0.
    window.wanted = 1;
    const int32_t* frame = TakeOrEnd();
    if (!frame)
        return;
    std::copy(frame, frame + Channels(), sum.begin());
    hasSum = true;
    position = M;
    carryWeight = 0;
}

template <bool Mono, class Acc> bool TDecimatorT<Mono, Acc>::Seek(unsigned frame)
{
    window.Empty();
    const uint64_t units = uint64_t(frame) * N;
    const uint64_t input = units / M;
    // The output frame begins d units into the source frame. At 3 : 2, output 1 starts at unit 3,
    // which is source frame 1 with d = 1.
    const unsigned d = static_cast<unsigned>(units % M);
    if (input > UINT_MAX || !source->Seek(static_cast<unsigned>(input)))
        return false;
    window.wanted = 1;
    const int32_t* f = TakeOrEnd();
    if (!f)
        return false;
    const unsigned ch = Channels();
    if (d != 0) {
        // Only the last M - d units of this source frame belong to the output, so it enters as a
        // weighted carry, the same state Read leaves after a straddling frame. The old contents of
        // sum are disabled through hasSum.
        position = carryWeight = M - d;
        for (unsigned c = 0; c < ch; ++c)
            carry[c] = Acc(f[c]) * Acc(M - d);
        hasSum = false;
    } else {
        position = M;
        carryWeight = 0;
        std::copy(f, f + ch, sum.begin());
        hasSum = true;
    }
    ended = false;
    return true;
}

template <bool Mono, class Acc> unsigned TDecimatorT<Mono, Acc>::Read(int32_t* dst, unsigned count)
{
    if (ended || count == 0)
        return 0;
    window.wanted = SaturateCast<unsigned>(uint64_t(count - 1) * N / M + 1);
    const unsigned ch = Channels();
    const Acc m = Acc(M), n = Acc(N);
    unsigned done = 0;
    while (done < count) {
        // Position now tells where the coming source frame ends, measured from the start of the
        // current output frame; the three cases below depend on it.
        position += M;
        const int32_t* f = TakeOrEnd();
        if (!f)
            break;
        if (position < N) {
            // The frame lies wholly inside the current output frame.
            if (hasSum) {
                for (unsigned c = 0; c < ch; ++c)
                    sum[c] += f[c];
            } else {
                std::copy(f, f + ch, sum.begin());
                hasSum = true;
            }
        } else if (position == N) {
            // The frame ends exactly at the output frame's end.
            int32_t* out = dst + size_t(done++) * ch;
            // The carry is added without testing carryWeight. An output frame can both start and
            // end on source frame boundaries only if N is a multiple of M; then no frame ever
            // straddles and carry keeps its initial zeros.
            if (hasSum) {
                for (unsigned c = 0; c < ch; ++c)
                    out[c] = static_cast<int32_t>((carry[c] + (Acc(f[c]) + sum[c]) * m) / n);
            } else {
                for (unsigned c = 0; c < ch; ++c)
                    out[c] = static_cast<int32_t>((Acc(f[c]) * m + carry[c]) / n);
                hasSum = true;
            }
            position = M;
            carryWeight = 0;
            // The next output frame starts with a fresh source frame, which is loaded now because
            // position = M already counts it. If there is none, the output just written still
            // counts.
            const int32_t* next = TakeOrEnd();
            if (!next)
                break;
            std::copy(next, next + ch, sum.begin());
        } else {
            // The frame straddles the boundary: o units belong to this output, the rest to the next.
            // M + N may exceed 32 bits at the largest rates.
            const Acc o = Acc(uint64_t(M) + N - position);
            // What remains is the part of the source frame that reaches into the next output. At 3
            // : 2 with 2 units covered, position is 4, so o = 1 and 1 unit is carried over; o and
            // the remainder add up to M.
            position -= N;
            int32_t* out = dst + size_t(done++) * ch;
            for (unsigned c = 0; c < ch; ++c) {
                Acc total = Acc(f[c]) * o;
                // After an output that ended on a boundary, carry still holds old values, and a
                // zero weight keeps them out.
                if (carryWeight != 0)
                    total += carry[c];
                // Whole frames are summed unweighted and multiplied by M once here, so the total
                // has a single division and a single rounding.
                if (hasSum)
                    total += sum[c] * m;
                out[c] = static_cast<int32_t>(total / n);
            }
            hasSum = false;
            carryWeight = position;
            for (unsigned c = 0; c < ch; ++c)
                carry[c] = Acc(f[c]) * Acc(position);
        }
    }
    return done;
}

template class TDecimatorT<true, int32_t>;
template class TDecimatorT<true, int64_t>;
template class TDecimatorT<false, int32_t>;
template class TDecimatorT<false, int64_t>;

// ---- doubling interpolators ----

template <bool Mono>
TDoublingT<Mono>::TDoublingT(std::unique_ptr<ISampleStream> source)
    : IRatioFilter(std::move(source), 1, 2), left(channels), right(channels)
{
    window.wanted = 1;
    const int32_t* f = TakeOrEnd();
    if (!f)
        return;
    std::copy(f, f + Channels(), right.begin());
}

template <bool Mono> unsigned TDoublingT<Mono>::GetLength()
{
    const unsigned length = source->GetLength();
    // There is a midpoint after every source frame but the last, so 3 frames become 5.
    return length == 0 ? 0 : SaturateCast<unsigned>(2 * uint64_t(length) - 1);
}

template <bool Mono> bool TDoublingT<Mono>::Seek(unsigned frame)
{
    window.Empty();
    onSample = frame % 2 == 0;
    if (!source->Seek(frame / 2))
        return false;
    const unsigned ch = Channels();
    // An even output is a source frame itself; an odd one needs both neighbours. Output 5 loads
    // source frames 2 and 3 and will be their mean.
    window.wanted = onSample ? 1 : 2;
    if (!onSample) {
        const int32_t* f = TakeOrEnd();
        if (!f)
            return false;
        std::copy(f, f + ch, left.begin());
    }
    const int32_t* f = TakeOrEnd();
    if (!f)
        return false;
    std::copy(f, f + ch, right.begin());
    ended = false;
    return true;
}

template <bool Mono> unsigned TDoublingT<Mono>::Read(int32_t* dst, unsigned count)
{
    if (ended || count == 0)
        return 0;
    // Half of count rounded up, the most source frames this call can take, since only outputs on a
    // sample take one.
    window.wanted = (count - 1) / 2 + 1;
    const unsigned ch = Channels();
    unsigned done = 0;
    while (done < count) {
        int32_t* out = dst + size_t(done++) * ch;
        if (onSample) {
            std::copy(right.begin(), right.begin() + ch, out);
            // The sample just written becomes the left neighbour of the coming midpoint. The swap
            // leaves old data in right, which the next frame overwrites; at the end of the source,
            // ended keeps it from being used.
            left.swap(right);
            onSample = false;
            const int32_t* f = TakeOrEnd();
            if (!f)
                break;
            std::copy(f, f + ch, right.begin());
        } else {
            for (unsigned c = 0; c < ch; ++c)
                out[c] = (left[c] + right[c]) >> 1;
            onSample = true;
        }
    }
    return done;
}

template class TDoublingT<true>;
template class TDoublingT<false>;

// ---- rational interpolators ----

template <bool Mono, class Acc>
TInterpolatorT<Mono, Acc>::TInterpolatorT(std::unique_ptr<ISampleStream> source, unsigned N, unsigned M)
    : IRatioFilter(std::move(source), N, M), s(M), left(channels), right(channels), difference(channels), base(channels)
{
    window.wanted = 1;
    const int32_t* f = TakeOrEnd();
    if (!f)
        return;
    std::copy(f, f + Channels(), right.begin());
}

// Moves the interval on by one source frame and prepares the values that stay constant within it,
// so each output costs one multiplication and one division per channel.
template <bool Mono, class Acc> void TInterpolatorT<Mono, Acc>::Advance(const int32_t* next)
{
    const unsigned ch = Channels();
    const Acc m = Acc(M);
    for (unsigned c = 0; c < ch; ++c) {
        left[c] = right[c];
        right[c] = next[c];
        base[c] = Acc(left[c]) * m;
        difference[c] = right[c] - left[c];
    }
}

template <bool Mono, class Acc> bool TInterpolatorT<Mono, Acc>::Seek(unsigned frame)
{
    window.Empty();
    const uint64_t q = uint64_t(frame) * N;
    const uint64_t phase = q % M;
    const uint64_t input = q / M;
    if (input > UINT_MAX || !source->Seek(static_cast<unsigned>(input)))
        return false;
    window.wanted = phase != 0 ? 2 : 1;
    const int32_t* f = TakeOrEnd();
    if (!f)
        return false;
    std::copy(f, f + Channels(), right.begin());
    // Between two source frames both ends are needed, and Advance moves the first into left. At 2
    // : 3, output 2 gives q = 4: source frames 1 and 2 with s = 1. On a source frame, s = M makes
    // Read output right directly.
    if (phase != 0) {
        const int32_t* next = TakeOrEnd();
        if (!next)
            return false;
        Advance(next);
        s = phase;
    } else {
        s = M;
    }
    ended = false;
    return true;
}

template <bool Mono, class Acc> unsigned TInterpolatorT<Mono, Acc>::Read(int32_t* dst, unsigned count)
{
    if (ended || count == 0)
        return 0;
    window.wanted = SaturateCast<unsigned>(uint64_t(count - 1) * N / M + 1);
    const unsigned ch = Channels();
    const Acc m = Acc(M);
    unsigned done = 0;
    while (done < count) {
        // The output falls exactly on the right frame, which is copied without arithmetic. This is
        // also the starting state, when left holds nothing useful yet.
        if (s == M) {
            int32_t* out = dst + size_t(done++) * ch;
            std::copy(right.begin(), right.begin() + ch, out);
            s = N;
            const int32_t* f = TakeOrEnd();
            if (!f)
                break;
            Advance(f);
            continue;
        }
        // As N < M, s stays below 2M, so moving on by one source frame is enough. At 2 : 3, s runs
        // 3, 2, 4 (reduced to 1), 3.
        if (s > M) {
            const int32_t* f = TakeOrEnd();
            if (!f)
                break;
            s -= M;
            Advance(f);
        }
        int32_t* out = dst + size_t(done++) * ch;
        const Acc phase = Acc(s);
        // With left 10, right 16, M = 3 and phase 2, base is 30 and difference 6, giving (12 + 30)
        // / 3 = 14.
        for (unsigned c = 0; c < ch; ++c)
            out[c] = static_cast<int32_t>((Acc(difference[c]) * phase + base[c]) / m);
        s += N;
    }
    return done;
}

template class TInterpolatorT<true, int32_t>;
template class TInterpolatorT<true, int64_t>;
template class TInterpolatorT<false, int32_t>;
template class TInterpolatorT<false, int64_t>;

// ---- factories ----

std::unique_ptr<ISampleStream> CreateAverageFilter(std::unique_ptr<ISampleStream> source, unsigned g)
{
    switch (g) {
    case 2:
        return std::make_unique<TFilter_Avrg2>(std::move(source));
    case 3:
        return std::make_unique<TFilter_Avrg3>(std::move(source));
    case 4:
        return std::make_unique<TFilter_Avrg4>(std::move(source));
    case 8:
        return std::make_unique<TFilter_Avrg8>(std::move(source));
    // A g of 1 also comes here and passes the samples through unchanged; 0 makes the constructor
    // throw.
    default:
        return std::make_unique<TFilter_AvrgX>(std::move(source), g);
    }
}

std::unique_ptr<ISampleStream> CreateDecimator(std::unique_ptr<ISampleStream> source, unsigned inRate, unsigned outRate)
{
    // Reducing the ratio keeps the weights small: 48000 to 44100 becomes 160 : 147, well within
    // the 32-bit class.
    const unsigned d = Gcd(inRate, outRate);
    const unsigned N = inRate / d, M = outRate / d;
    // Read before source is moved into the filter.
    const bool mono = source->channels == 1;
    if (N > 65536) {
        if (mono)
            return std::make_unique<TFilter_DecMonoXXext>(std::move(source), N, M);
        return std::make_unique<TFilter_DecMultiXXext>(std::move(source), N, M);
    }
    if (mono)
        return std::make_unique<TFilter_DecMonoXX>(std::move(source), N, M);
    return std::make_unique<TFilter_DecMultiXX>(std::move(source), N, M);
}

std::unique_ptr<ISampleStream> CreateInterpolator(std::unique_ptr<ISampleStream> source, unsigned inRate,
                                                  unsigned outRate)
{
    const unsigned d = Gcd(inRate, outRate);
    const unsigned N = inRate / d, M = outRate / d;
    const bool mono = source->channels == 1;
    // Tested before the whole factors because the rounding differs: between -3 and 0 the doubling
    // class gives -2 by its shift, the general interpolator -1.
    if (N < 2 && M == 2) {
        if (mono)
            return std::make_unique<TFilter_IncMono2>(std::move(source));
        return std::make_unique<TFilter_IncMulti2>(std::move(source));
    }
    // A whole factor up to 21845 keeps its products within 32 bits; a larger one runs as the
    // rational interpolator with 64-bit products, which gives the same frames for N = 1.
    if (N < 2 && M <= 21845) {
        if (mono)
            return std::make_unique<TFilter_IncMonoX>(std::move(source), M);
        return std::make_unique<TFilter_IncMultiX>(std::move(source), M);
    }
    // For samples of 16-bit range, the difference stays below 65536 and the left value within
    // 32768 in magnitude, so product and base together stay below 98304 x 21845 = 2147450880, just
    // under 2^31.
    if (M > 21845) {
        if (mono)
            return std::make_unique<TFilter_IncMonoXXext>(std::move(source), N, M);
        return std::make_unique<TFilter_IncMultiXXext>(std::move(source), N, M);
    }
    if (mono)
        return std::make_unique<TFilter_IncMonoXX>(std::move(source), N, M);
    return std::make_unique<TFilter_IncMultiXX>(std::move(source), N, M);
}
