// MIDI files: building the event list of a transcription, writing it as a MIDI file with a tempo map
// over slightly uneven beats, and reading such a file back into notes. Then files of 10 000 to
// 1 000 000 tempo changes (TempoChangeFiles.h) through every stage that needs no window: reading,
// the import into notes and bars, and saving; each grows with the file, not with its square. Last,
// files of short notes in running status read and imported, with what the import counts before it
// makes the notes.

#include "bench/TempoChangeFiles.h"
#include "foundation/Streams.h"
#include "model/MidiFile.h"
#include "model/MidiReader.h"
#include "model/Notes.h"
#include "model/NotesToMidi.h"
#include "tests/model/MidiTestUtil.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <utility>

namespace {

// Times the MIDI road in both directions, on two sorts of input: random music made by FillNotes,
// and generated files whose size grows tenfold from case to case. Input is prepared before each
// loop; where a step needs a fresh copy of the notes, the copy is made with the clock stopped. The
// growing cases hand their size to SetComplexityN, from which the library fits the time to a line.
// Positions in the notes and bars are counted in samples, this many to a second.
constexpr uint32_t Sec = 22050;

// Ten minutes of music: 20 000 notes on 8 tracks, bars of 4/4 with beats that wander around 120 bpm.
void FillNotes(TNotes& notes)
{
    // The fixed seed makes every call produce the same notes, so the benchmarks that call this
    // work on equal music.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> wobble(-300, 300);
    int32_t t = 0;
    while (t < int32_t(600 * Sec)) {
        TBar bar(t, 0);
        for (int k = 0; k < 4; ++k) {
            // The bar's own start is its first beat, so only the three beats after it are listed.
            if (k > 0)
                bar.Offbeats.push_back(t);
            // 11025 samples are half a second, or 120 bpm; the wobble makes a beat 10725 to 11325
            // samples long, about 123.4 to 116.8 bpm.
            t += 11025 + wobble(rng);
        }
        // The end is also the start of the next bar, so the bars follow each other without gaps;
        // the last one may run past the ten minutes.
        bar.End = t;
        notes.Bars.insert(bar);
    }
    // Notes last 0.1 to 2 seconds and begin anywhere in the ten minutes, so they overlap freely
    // and some may end after the last bar.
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
        // Every iteration writes a copy of its own, so whatever a write does to its notes cannot
        // reach the next one. The copying is not timed.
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
    // The constructor does the conversion: nothing else is called on this object, and the bytes
    // are taken from the file right after it.
    TransMid convert(&source, &file);
    const std::vector<unsigned char> bytes = file.GetBytes();
    for (auto _ : state) {
        // A new parser and new notes in each iteration: the figure covers parsing as well as
        // importing, and the release of both.
        MIDIParser::TMidiParser parser;
        parser.LoadFromMemory(bytes.data(), bytes.size());
        TNotes notes;
        benchmark::DoNotOptimize(ImportMidi(notes, parser));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ImportMidi)->Unit(benchmark::kMillisecond);

using tempobench::TShape;

const tempobench::Bytes& TempoChangeFile(uint32_t n, TShape shape)
{
    // Made once per size and shape and kept until exit, so the read, import and save cases share a
    // file. References into a map stay valid when other entries are added, which the callers rely
    // on.
    static std::map<std::pair<uint32_t, TShape>, tempobench::Bytes> files;
    auto& file = files[{n, shape}];
    // A generated file holds at least its header, so empty means that the entry was just created.
    if (file.empty())
        file = tempobench::MakeTempoChangeFile(n, shape);
    return file;
}

// The notes of a file as the program opens it: read, imported, the short bars before the music dropped.
void OpenTempoChangeFile(benchmark::State& state, const tempobench::Bytes& file, TNotes& notes)
{
    MIDIParser::TMidiParser parser;
    // The import runs only if the load succeeded, since || stops at the first failure.
    if (parser.LoadFromMemory(file.data(), file.size()) != MIDIParser::mpOk ||
        ImportMidi(notes, parser) != MIDIParser::mpOk)
        state.SkipWithError("the file does not open");
    notes.Bars.RemoveShortLeadingBars();
}

template <TShape Shape> void BM_TempoChangesRead(benchmark::State& state)
{
    const auto n = uint32_t(state.range(0));
    const tempobench::Bytes& file = TempoChangeFile(n, Shape);
    for (auto _ : state) {
        MIDIParser::TMidiParser parser;
        if (parser.LoadFromMemory(file.data(), file.size()) != MIDIParser::mpOk) {
            state.SkipWithError("the file does not load");
            // SkipWithError does not leave the loop by itself; the break does.
            break;
        }
        benchmark::DoNotOptimize(parser.GetTempoTable().data());
    }
    state.SetComplexityN(n);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

template <TShape Shape> void BM_TempoChangesImport(benchmark::State& state)
{
    const auto n = uint32_t(state.range(0));
    const tempobench::Bytes& file = TempoChangeFile(n, Shape);
    // Loaded once, ahead of the loop: every iteration imports from the same parser, so reading is
    // left out of the figure.
    MIDIParser::TMidiParser parser;
    // An error set before the loop keeps its body from running, so no break is needed here.
    if (parser.LoadFromMemory(file.data(), file.size()) != MIDIParser::mpOk)
        state.SkipWithError("the file does not load");
    size_t bars = 0;
    for (auto _ : state) {
        TNotes notes;
        if (ImportMidi(notes, parser) != MIDIParser::mpOk) {
            state.SkipWithError("the file does not import");
            break;
        }
        notes.Bars.RemoveShortLeadingBars();
        // Taken before the notes are cleared below.
        bars = notes.Bars.size();
        state.PauseTiming(); // freeing the notes is not the import
        notes.Clear();
        state.ResumeTiming();
    }
    state.counters["bars"] = double(bars);
    state.SetComplexityN(n);
}

template <TShape Shape> void BM_TempoChangesSave(benchmark::State& state)
{
    const auto n = uint32_t(state.range(0));
    TNotes notes;
    // Opening is not timed; a failure in there marks the state, and the loop below then runs no
    // iteration.
    OpenTempoChangeFile(state, TempoChangeFile(n, Shape), notes);
    size_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TNotes copy;
        copy.Assign(notes);
        TByteVector bytes;
        state.ResumeTiming();
        TMemStream stream(bytes);
        WriteNotesAsMidi(copy, stream);
        // The buffer ends with the iteration, so its size is kept for the counter.
        size = bytes.size();
        state.PauseTiming();
        copy.Clear();
        state.ResumeTiming();
    }
    state.counters["saved_bytes"] = double(size);
    state.SetComplexityN(n);
}

// Runs each case with 10000, 100000 and 1000000 tempo changes and fits the times to c * n. The
// fit's error is reported beside c, so a stage growing faster than the file shows up as a large
// one.
#define TEMPO_CHANGE_BENCHMARK(name, shape)                                                                            \
    BENCHMARK_TEMPLATE(name, shape)                                                                                    \
        ->RangeMultiplier(10)                                                                                          \
        ->Range(10000, 1000000)                                                                                        \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Complexity(benchmark::oN)
// This shape is nearly all tempo changes: 10000 of them, one tick apart, leave room for only 20
// notes 480 ticks apart. HalfBeats has as many notes as tempo changes.
TEMPO_CHANGE_BENCHMARK(BM_TempoChangesRead, TShape::OneTickApart);
TEMPO_CHANGE_BENCHMARK(BM_TempoChangesRead, TShape::HalfBeats);
TEMPO_CHANGE_BENCHMARK(BM_TempoChangesImport, TShape::OneTickApart);
TEMPO_CHANGE_BENCHMARK(BM_TempoChangesImport, TShape::HalfBeats);
TEMPO_CHANGE_BENCHMARK(BM_TempoChangesSave, TShape::OneTickApart);
TEMPO_CHANGE_BENCHMARK(BM_TempoChangesSave, TShape::HalfBeats);

// A file of N short notes in running status (six bytes a note), read and imported.
void BM_RunningStatusImport(benchmark::State& state)
{
    const miditest::Bytes file = miditest::RunningStatusFile(int(state.range(0)));
    for (auto _ : state) {
        MIDIParser::TMidiParser parser;
        // Declared inside the loop, so freeing the notes counts here, unlike in
        // BM_TempoChangesImport.
        TNotes notes;
        if (parser.LoadFromMemory(file.data(), file.size()) != MIDIParser::mpOk ||
            ImportMidi(notes, parser) != MIDIParser::mpOk) {
            state.SkipWithError("the file does not open");
            break;
        }
        benchmark::DoNotOptimize(notes.GetNoteCount());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_RunningStatusImport)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace
