// MIDI files: building the event list of a transcription, writing it as a MIDI file with a tempo map
// over slightly uneven beats, and reading such a file back into notes.

#include "foundation/Streams.h"
#include "model/MidiFile.h"
#include "model/MidiReader.h"
#include "model/Notes.h"
#include "model/NotesToMidi.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr uint32_t Sec = 22050;

// Ten minutes of music: 20 000 notes on 8 tracks, bars of 4/4 with beats that wander around 120 bpm.
void FillNotes(TNotes& notes)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> wobble(-300, 300);
    int32_t t = 0;
    while (t < int32_t(600 * Sec)) {
        TBar bar(t, 0);
        for (int k = 0; k < 4; ++k) {
            if (k > 0)
                bar.Offbeats.push_back(t);
            t += 11025 + wobble(rng);
        }
        bar.End = t;
        notes.Bars.insert(bar);
    }
    std::uniform_int_distribution<uint32_t> time(0, 600 * Sec), length(Sec / 10, 2 * Sec);
    std::uniform_int_distribution<int> pitch(0, 83), track(1, 8), level(-2500, 0);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t begin = time(rng);
        const int tr = track(rng);
        notes.AddNote(begin, begin + length(rng), uint8_t(pitch(rng)), level(rng), uint8_t(tr * 8), uint8_t(tr),
                      uint8_t(tr));
    }
}

void BM_NoteEventsBuild(benchmark::State& state)
{
    TNotes notes;
    FillNotes(notes);
    TNoteEvents events;
    for (auto _ : state) {
        events.Build(notes);
        benchmark::DoNotOptimize(events.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(notes.GetNoteCount()));
}
BENCHMARK(BM_NoteEventsBuild)->Unit(benchmark::kMillisecond);

void BM_WriteNotesAsMidi(benchmark::State& state)
{
    TNotes source;
    FillNotes(source);
    for (auto _ : state) {
        state.PauseTiming();
        TNotes copy;
        copy = source;
        TByteVector bytes;
        state.ResumeTiming();
        TMemStream stream(bytes);
        WriteNotesAsMidi(copy, stream);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(source.GetNoteCount()));
}
BENCHMARK(BM_WriteNotesAsMidi)->Unit(benchmark::kMillisecond);

void BM_ImportMidi(benchmark::State& state)
{
    TNotes source;
    FillNotes(source);
    hmid file;
    TransMid convert(&source, &file);
    const std::vector<unsigned char> bytes = file.GetBytes();
    for (auto _ : state) {
        MIDIParser::TMidiParser parser;
        parser.LoadFromMemory(bytes.data(), bytes.size());
        TNotes notes;
        benchmark::DoNotOptimize(ImportMidi(notes, parser));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ImportMidi)->Unit(benchmark::kMillisecond);

} // namespace
