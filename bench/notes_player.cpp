// Scheduling error of the notes player on the real timer service: a dense score of 60 seconds (a note
// every 25 ms on four channels) is played through a device that notes the moment each note message
// arrives; the error is that moment minus the planned time of the message's event.
#include "audio/MidiOut.h"
#include "audio/NotesPlayer.h"
#include "model/Notes.h"
#include "model/NotesToMidi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Notes the arrival time of every note-on and note-off.
class TTimingBackend : public TMidiOutBackend {
public:
    unsigned Count() override { return 0; }
    std::string Name(unsigned) override { return std::string(); }
    unsigned Open(int, TMidiHandle& handle) override
    {
        handle = 1;
        return MIDI_NOERROR;
    }
    unsigned SendShort(TMidiHandle, uint32_t packed) override
    {
        const uint32_t status = packed & 0xF0;
        if (status == 0x80 || status == 0x90) {
            std::lock_guard<std::mutex> guard(Lock);
            Arrivals.push_back(TClock::now());
        }
        return MIDI_NOERROR;
    }
    unsigned Reset(TMidiHandle) override { return MIDI_NOERROR; }
    unsigned Close(TMidiHandle) override { return MIDI_NOERROR; }

    std::mutex Lock;
    std::vector<TClock::time_point> Arrivals;
};

void DenseScore(TNotes& notes, uint32_t seconds)
{
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const uint32_t step = 22050 / 40; // 25 ms
    for (uint32_t t = 0; t < seconds * 22050; t += step) {
        const uint32_t length = step * (1 + next() % 8);
        notes.AddNote(t, t + length, static_cast<uint8_t>(24 + next() % 48), 0, 0, 0,
                      static_cast<uint8_t>(1 + next() % 4));
    }
}

void BM_NotesPlayerSchedulingError(benchmark::State& state)
{
    TNotes notes;
    DenseScore(notes, static_cast<uint32_t>(state.range(0)));
    TNoteEvents events;
    events.Build(notes);
    TTimingBackend backend;
    SetMidiOutBackend(&backend);
    std::vector<double> errors;
    for (auto _ : state) {
        backend.Arrivals.clear();
        TNotesPlayer player;
        player.SetNotes(notes, 22050);
        const TClock::time_point start = TClock::now();
        player.Play();
        while (player.GetState() == TNotesPlayer::psPlaying)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        player.Close();
        std::lock_guard<std::mutex> guard(backend.Lock);
        // Every event of the score was sent, in event order; end-of-play note-offs come after them.
        for (size_t i = 0; i < events.size() && i < backend.Arrivals.size(); ++i) {
            const double planned = events[i].time * 1000.0 / 22050;
            const double sent = std::chrono::duration<double, std::milli>(backend.Arrivals[i] - start).count();
            errors.push_back(sent - planned);
        }
    }
    SetMidiOutBackend(nullptr);
    std::sort(errors.begin(), errors.end());
    double sum = 0;
    for (double e : errors)
        sum += e;
    state.counters["events"] = static_cast<double>(events.size());
    state.counters["mean_ms"] = errors.empty() ? 0 : sum / errors.size();
    state.counters["p50_ms"] = errors.empty() ? 0 : errors[errors.size() / 2];
    state.counters["p99_ms"] = errors.empty() ? 0 : errors[errors.size() * 99 / 100];
    state.counters["max_ms"] = errors.empty() ? 0 : errors.back();
    state.counters["min_ms"] = errors.empty() ? 0 : errors.front();
}
BENCHMARK(BM_NotesPlayerSchedulingError)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
