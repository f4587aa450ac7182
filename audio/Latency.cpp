/*
 * Shifts a raw clock by the difference between the MIDI and wave latencies, and supplies the parts
 * of the latency calibration. The click notes and the click track share the same beat times; taps
 * become offsets through LatencyTapOffset, and ComputeLatency turns a list of such offsets into
 * one result. The clicks player is a single shared object behind a mutex.
 */
#include "audio/Latency.h"

#include "audio/WaveFileWriter.h"
#include "foundation/GenData.h"
#include "model/Notes.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>

// ---- the latency clock -----------------------------------------------------------------------------

int TLatencyTimeManager::UpdateLatency()
{
    const zGenData* options = GetGenData();
    // At most one of lead and lag is above zero. MIDI 120 and wave 50 give lead 70; the reverse
    // gives lag 70.
    const int d = options->MIDILatency - options->WaveLatency;
    lead = d > 0 ? d : 0;
    lag = d > 0 ? 0 : -d;
    return lead + lag;
}

unsigned TLatencyTimeManager::Start()
{
    // The latencies are taken before the clock is read, and GetTime uses them until the next
    // update. The returned start is the raw reading, without the lead.
    UpdateLatency();
    start = GetRawTime();
    return start;
}

unsigned TLatencyTimeManager::GetTime()
{
    const unsigned raw = GetRawTime();
    if (lead > 0)
        return raw + static_cast<unsigned>(lead);
    // Differences of the readings, so that a clock that wraps round keeps working.
    if (raw - start < static_cast<unsigned>(lag))
        return start;
    return raw - static_cast<unsigned>(lag);
}

// ---- calibration arithmetic ------------------------------------------------------------------------

std::optional<int> LatencyTapOffset(unsigned positionMs)
{
    // Adding 250 makes each beat's span begin 250 ms early: 449 gives 699 and no beat, 450 gives
    // 700 and offset -250, 720 gives 970 and offset 20. The sum is 64 bits wide so that a late
    // position cannot wrap.
    const std::uint64_t a = static_cast<std::uint64_t>(positionMs) + 250;
    if (a / LatencyBeatMs == 0)
        return std::nullopt;
    return static_cast<int>(a % LatencyBeatMs) - 250;
}

TLatencyResult ComputeLatency(const std::vector<int>& taps)
{
    TLatencyResult result;
    const std::size_t n = taps.size();
    if (n < LatencyMinTaps)
        return result;
    const long long sum = std::accumulate(taps.begin(), taps.end(), 0LL);
    const double m0 = static_cast<double>(sum) / static_cast<double>(n);
    std::vector<int> sorted = taps;
    // Sorting by distance from the plain mean puts the outliers last, where the resize cuts them
    // off. With at least 16 taps, k is at least 11, so the divisions below never meet zero.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [m0](int a, int b) { return std::fabs(a - m0) < std::fabs(b - m0); });
    const std::size_t k = n - LatencyDroppedTaps;
    sorted.resize(k);
    result.Mean = static_cast<double>(std::accumulate(sorted.begin(), sorted.end(), 0LL)) / static_cast<double>(k);
    double squares = 0;
    for (int x : sorted) {
        const double d = x - result.Mean;
        squares += d * d;
    }
    // This is the variance of the kept taps divided by k once more, so more taps lower it. For 15
    // kept taps and a sum of 2250 it is 10.
    result.Spread = squares / static_cast<double>(k * k);
    result.Ok = result.Spread < 169 && result.Mean > 0;
    return result;
}

bool IsLatencyTapKey(int key)
{
    if (key == 91 || key == 92 || key == 93 || key == 95 || key == 112)
        return false;
    return (key >= 32 && key <= 135) || (key >= 186 && key <= 192) || (key >= 219 && key <= 223);
}

TPtr<TNotes> MakeLatencyClickNotes()
{
    auto notes = MakePtr<TNotes>();
    constexpr std::uint32_t length = 1543;
    for (unsigned i = 0; i < LatencyBeats; ++i) {
        // Multiplying before dividing keeps the fraction of a millisecond's samples: the first
        // beat begins at 15435. The largest product, 308700000, fits in 32 bits.
        const std::uint32_t begin = LatencyBeatMs * (i + 1) * 22050 / 1000;
        TNote* note = notes->AddNote(begin, begin + length, 51, -1155, 0, 1, 10);
        note->Flags = 0xC0000000u;
    }
    // Silent, so that playback runs on for the last beat's taps.
    TNote* closing = notes->AddNote(324135, 324135 + length, 51, -2934, 0, 1, 10);
    closing->Flags = 0xC0000000u;
    return notes;
}

std::vector<unsigned char> MakeTappingSamples()
{
    constexpr unsigned lengthMs = 15000;
    constexpr unsigned clickFrames = TappingRate * 40 / 1000; // 40 ms
    const double pi = std::acos(-1.0);
    // 128 is the silent level of unsigned 8-bit PCM.
    std::vector<unsigned char> samples(static_cast<std::size_t>(TappingRate) * lengthMs / 1000, 128);
    for (unsigned beat = 1; beat <= LatencyBeats; ++beat) {
        const std::size_t first = static_cast<std::size_t>(beat) * LatencyBeatMs * TappingRate / 1000;
        for (unsigned i = 0; i < clickFrames && first + i < samples.size(); ++i) {
            const double t = static_cast<double>(i) / TappingRate;
            // A wooden click: a 1.6 kHz tone with a fast decay over a quieter 3.2 kHz overtone.
            const double v =
                std::exp(-t * 120.0) * (0.8 * std::sin(2 * pi * 1600 * t) + 0.2 * std::sin(2 * pi * 3200 * t));
            // The two tones add up to at most 1 in size, so the result stays within 8 to 248 and
            // fits in a byte.
            samples[first + i] = static_cast<unsigned char>(std::lround(128 + 120 * v));
        }
    }
    return samples;
}

bool WriteTappingFile(const std::string& path, std::string* errorText)
{
    const std::vector<unsigned char> samples = MakeTappingSamples();
    TWaveFileWriter writer;
    bool ok = writer.Open(path.c_str(), TappingRate, 1, 8) &&
        writer.Write(samples.data(), static_cast<unsigned>(samples.size()));
    // Closed before the last check, so that an error reported while closing also makes the result
    // false.
    writer.Close();
    ok = ok && !writer.GetErrorText();
    if (!ok && errorText)
        *errorText = writer.GetErrorText() ? writer.GetErrorText() : "Cannot write file";
    return ok;
}

// ---- the MIDI clicks player ------------------------------------------------------------------------

namespace {

std::mutex clicksMutex;
std::shared_ptr<ILatencyClicksPlayer> clicksPlayer;

} // namespace

void SetLatencyClicksPlayer(std::shared_ptr<ILatencyClicksPlayer> player)
{
    std::lock_guard lock(clicksMutex);
    clicksPlayer = std::move(player);
}

std::shared_ptr<ILatencyClicksPlayer> GetLatencyClicksPlayer()
{
    std::lock_guard lock(clicksMutex);
    // The copy keeps the player alive for the caller even if another one is set meanwhile.
    return clicksPlayer;
}
