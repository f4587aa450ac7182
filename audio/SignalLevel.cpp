/*
 * Keeps a running level in decibels for each channel, measured on the signal minus its running
 * mean. Process feeds interleaved samples through two decaying sums per channel and publishes them
 * as relaxed atomics; GetLevel turns the power sum into a level with constants the constructor
 * derived.
 */
#include "audio/SignalLevel.h"

#include <cmath>
#include <cstdint>
#include <vector>

TSignalLevel::TSignalLevel(unsigned rate, unsigned short channels, unsigned short bits, float powerTime, float meanTime)
    : channels(channels), bits(bits), power(new std::atomic<float>[channels > 0 ? channels : 1]),
      mean(new std::atomic<float>[channels > 0 ? channels : 1])
{
    const float k = static_cast<float>(rate) * powerTime;
    kp = k / (k + 1.0f);
    kp1 = 1.0f - kp;
    // A steady square d * d makes the power sum settle at d * d / kp1, so `floor` is where a
    // difference of 1 settles. The offset undoes that gain and puts 0 dB at a difference of 32768;
    // 4.3429 is 10 / ln 10.
    floor = 1.0f / kp1;
    offset = 4.3429f * std::log(kp1) - 90.309f;
    const float K = static_cast<float>(rate) * meanTime;
    kd = K / (K + 1.0f);
    kd1 = 1.0f - kd;
    Reset();
}

void TSignalLevel::Reset()
{
    for (unsigned c = 0; c < channels; ++c) {
        power[c].store(0.0f, std::memory_order_relaxed);
        mean[c].store(0.0f, std::memory_order_relaxed);
    }
}

void TSignalLevel::Process(const void* data, unsigned bytes)
{
    if (!enabled.load(std::memory_order_relaxed) || channels == 0 || !data)
        return;
    // The estimates stay in locals for the block and are published once at its end.
    float P[16], M[16];
    std::vector<float> bigP, bigM;
    float* p = P;
    float* m = M;
    if (channels > 16) {
        bigP.resize(channels);
        bigM.resize(channels);
        p = bigP.data();
        m = bigM.data();
    }
    for (unsigned c = 0; c < channels; ++c) {
        p[c] = power[c].load(std::memory_order_relaxed);
        m[c] = mean[c].load(std::memory_order_relaxed);
    }
    const unsigned char* in = static_cast<const unsigned char*>(data);
    const bool wide = (bits & 16) != 0;
    const unsigned count = wide ? bytes / 2 : bytes;
    // A block has to start with a sample of channel 0, as no channel position is carried over.
    unsigned c = 0;
    for (unsigned i = 0; i < count; ++i) {
        int x;
        if (wide)
            x = static_cast<std::int16_t>(static_cast<std::uint16_t>(in[2 * i] | (in[2 * i + 1] << 8)));
        else
            x = (static_cast<int>(in[i]) - 128) * 256;
        // m is a decaying sum that kd1 scales to a mean: with kd = 0.75, a first sample of 400
        // after Reset gives mt = 100 and d = 300.
        m[c] = kd * m[c] + static_cast<float>(x);
        const int mt = static_cast<int>(m[c] * kd1);
        // The difference wraps to 16 bits, as the meter always computed it.
        const int d = static_cast<std::int16_t>(static_cast<std::uint16_t>(x - mt));
        p[c] = kp * p[c] + static_cast<float>(d * d);
        if (++c == channels)
            c = 0;
    }
    for (unsigned ch = 0; ch < channels; ++ch) {
        power[ch].store(p[ch], std::memory_order_relaxed);
        mean[ch].store(m[ch], std::memory_order_relaxed);
    }
}

float TSignalLevel::GetLevel(unsigned channel) const
{
    if (channel >= channels)
        return SilenceDb;
    const float P = power[channel].load(std::memory_order_relaxed);
    // Keeps the zero sum after Reset away from the logarithm. A difference held at 1000 reads
    // about -30.3 dB.
    if (P > floor)
        return 4.3429f * std::log(P) + offset;
    return SilenceDb;
}
