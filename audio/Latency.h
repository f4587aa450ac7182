// Latency: the clock that applies the wave and MIDI output latencies when MIDI playback follows audio
// playback, and the arithmetic of the latency calibration (taps on a click every 700 ms).
#pragma once

#include "audio/TimeManager.h"
#include "foundation/Ptr.h"
#include "platform/WindowMessages.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TNotes;

// ---- the latency clock -----------------------------------------------------------------------------

// Runs ahead of its raw clock by (MIDI latency - wave latency) when the MIDI output is the slower
// one; when the audio output is the slower one, it holds the start reading for the difference and
// then runs behind by it. The latencies are read from the general options at every Start.
class TLatencyTimeManager : public ITimeManager {
public:
    unsigned Start() override;
    unsigned GetTime() override;
    // The underlying clock in ms.
    virtual unsigned GetRawTime() = 0;
    // Takes the two latencies from the general options; returns their absolute difference.
    int UpdateLatency();

    int GetLead() const { return lead; }
    int GetLag() const { return lag; }

protected:
    ~TLatencyTimeManager() = default;

private:
    unsigned start = 0;
    int lead = 0;
    int lag = 0;
};

// ---- calibration arithmetic ------------------------------------------------------------------------

constexpr unsigned LatencyBeatMs = 700;
constexpr unsigned LatencyBeats = 20;
constexpr unsigned LatencyMinTaps = 16;
constexpr unsigned LatencyDroppedTaps = 5;

// The offset (-250 ... 449 ms) of a tap at the play position from the nearest beat; none for a tap
// before 450 ms.
std::optional<int> LatencyTapOffset(unsigned positionMs);

struct TLatencyResult {
    bool Ok = false;
    double Mean = 0;
    double Spread = 0;
    // The latency shown and returned: the mean truncated toward zero.
    int Latency() const { return static_cast<int>(Mean); }
};

// Drops the 5 taps farthest from the plain mean and judges the rest: at least 16 taps, a spread
// (sum of squared deviations / k^2) below 169 and a positive mean.
TLatencyResult ComputeLatency(const std::vector<int>& taps);

// Windows virtual-key codes that count as taps: 32 ... 135, 186 ... 192 and 219 ... 223, except the
// system keys 91, 92, 93, 95 and F1 (112).
bool IsLatencyTapKey(int virtualKey);
constexpr int LatencyEscapeKey = 27;

// The MIDI clicks: 20 notes on channel 10 (key 75, velocity 77), one every 700 ms from 700 ms, and a
// silent closing note at 14700 ms, in samples at 22050 per second.
TPtr<TNotes> MakeLatencyClickNotes();

// The click track "tapping.wav": 11025 Hz, 8-bit mono, a short decaying click at every beat of
// the MIDI clicks, 15 s long.
constexpr unsigned TappingRate = 11025;
std::vector<unsigned char> MakeTappingSamples();
// Writes the click track as a WAV file; false with the writer's text when that fails.
bool WriteTappingFile(const std::string& path, std::string* errorText = nullptr);

// ---- the MIDI clicks player ------------------------------------------------------------------------

// Plays the MIDI clicks for the calibration (the program connects it to the shared notes player).
// Its end reaches the owner window as ZM_PLAY_END, or ZM_PLAYER_TAKEN when another window took it.
class ILatencyClicksPlayer {
public:
    virtual ~ILatencyClicksPlayer() = default;
    // Starts the notes for the window; throws std::runtime_error with the player's text on failure.
    virtual void Play(const TWindowRef& owner, const TPtr<TNotes>& notes) = 0;
    // Stops playback when the window owns it.
    virtual void Stop(const TWindowRef& owner) = 0;
    // The play position in ms, brought up to the player's clock.
    virtual unsigned GetPositionMs() = 0;
    // The device's text when the window's playback ended because its device was lost (its sound server stopped);
    // empty otherwise. Read on the end message, before Stop.
    virtual std::string GetLossText(const TWindowRef&) { return {}; }
};

// The clicks player the calibration uses (none until the program sets one).
void SetLatencyClicksPlayer(std::shared_ptr<ILatencyClicksPlayer> player);
std::shared_ptr<ILatencyClicksPlayer> GetLatencyClicksPlayer();
