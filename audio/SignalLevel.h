// TSignalLevel: a running level meter in decibels per channel over interleaved 8- or 16-bit PCM.
// Per sample of channel c it keeps a running mean M[c] (time constant Tm) and, of the sample's
// distance from that mean, a running power P[c] (time constant Tp); the level is 10 log10 P[c]
// scaled so that a steady full-scale 16-bit square wave reads about 0 dB and silence -90.309 dB.
//
// Process runs on the capture thread while GetLevel is read from the interface thread: the
// estimates are atomic floats. The meter is off after construction (Process then does nothing).
#pragma once

#include <atomic>
#include <memory>

class TSignalLevel {
public:
    static constexpr float SilenceDb = -90.309f;

    TSignalLevel(unsigned rate, unsigned short channels, unsigned short bits, float powerTime = 0.01f,
                 float meanTime = 1.0f);
    virtual ~TSignalLevel() = default;
    TSignalLevel(const TSignalLevel&) = delete;
    TSignalLevel& operator=(const TSignalLevel&) = delete;

    void Reset();
    // Updates the estimates from one block of interleaved samples (16-bit little-endian when the bit
    // depth has bit 16 set, else unsigned 8-bit); the first sample of a block is channel 0.
    void Process(const void* data, unsigned bytes);
    // Level of the channel in dB (SilenceDb for a channel the meter does not have).
    float GetLevel(unsigned channel) const;
    // The running power of the channel (0 for a channel the meter does not have) and the factor
    // 1 - q that makes it a mean square.
    float GetPower(unsigned channel) const
    {
        return channel < channels ? power[channel].load(std::memory_order_relaxed) : 0.0f;
    }
    float GetPowerFactor() const { return kp1; }

    void SetEnabled(bool on) { enabled.store(on); }
    bool IsEnabled() const { return enabled.load(); }
    unsigned short GetChannels() const { return channels; }
    unsigned short GetBits() const { return bits; }

private:
    unsigned short channels;
    unsigned short bits;
    std::atomic<bool> enabled{false};
    std::unique_ptr<std::atomic<float>[]> power;
    std::unique_ptr<std::atomic<float>[]> mean;
    float kp, kp1, floor, offset, kd, kd1;
};
