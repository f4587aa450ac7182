// The note collection under editor load: range queries (every paint), and inserting, moving and
// deleting notes in a collection of 100 000 notes.

#include "model/Notes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

// Times the note collection under load, with random notes that come from fixed seeds, so each run
// of one build works on the same data. MakeSpecs draws plain note values and MakeNotes turns them
// into a collection, on request also handing out a pointer to each note. The query, edit and clone
// benchmarks prepare their collection before the timed loop, so its construction stays out of the
// result; the build benchmark alone constructs it inside the loop. Edits act on one collection for
// the whole run, so each iteration starts from what the previous one left.
constexpr uint32_t Sec = TNotes::BucketLength;
constexpr int NoteCount = 100000;
constexpr uint32_t Span = 1000 * Sec; // about 100 notes per second

struct TNoteSpec {
    uint32_t begin, end;
    uint8_t pitch, track;
};

// Begins lie in 0 to Span inclusive, but an end may pass Span by up to 2 * Sec. The specs come
// back in draw order, not sorted by time.
std::vector<TNoteSpec> MakeSpecs(int count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> time(0, Span);
    std::uniform_int_distribution<uint32_t> length(Sec / 20, 2 * Sec);
    std::uniform_int_distribution<int> pitch(0, 83), track(0, 15);
    std::vector<TNoteSpec> specs(static_cast<size_t>(count));
    for (TNoteSpec& s : specs) {
        s.begin = time(rng);
        s.end = s.begin + length(rng);
        s.pitch = uint8_t(pitch(rng));
        s.track = uint8_t(track(rng));
    }
    return specs;
}

// A document as it comes from a file or a transcription: notes added in time order.
std::unique_ptr<TNotes> MakeNotes(std::vector<TNote*>* handles = nullptr)
{
    auto notes = std::make_unique<TNotes>();
    auto specs = MakeSpecs(NoteCount, 1);
    std::sort(specs.begin(), specs.end(), [](const TNoteSpec& a, const TNoteSpec& b) { return a.begin < b.begin; });
    for (const TNoteSpec& s : specs) {
        TNote* note = notes->AddNote(s.begin, s.end, s.pitch, 0, 0, s.track, 1);
        if (handles)
            handles->push_back(note);
    }
    return notes;
}

void BM_RangeQuery(benchmark::State& state)
{
    const auto notes = MakeNotes();
    const int64_t window = state.range(0) * int64_t(Sec);
    std::mt19937 rng(2);
    std::uniform_int_distribution<int64_t> from(0, Span);
    TNoteArray out;
    size_t found = 0;
    for (auto _ : state) {
        const int64_t f = from(rng);
        notes->GetNotesInRange(out, f, f + window);
        found += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // The counter has no averaging flag, so the division by the iterations is done here: 300 notes
    // found in 3 queries report 100.
    state.counters["notes/query"] = benchmark::Counter(double(found) / double(state.iterations()));
}
BENCHMARK(BM_RangeQuery)->Arg(1)->Arg(10)->Arg(60);

void BM_AreaQuery(benchmark::State& state)
{
    const auto notes = MakeNotes();
    std::mt19937 rng(3);
    std::uniform_int_distribution<int64_t> from(0, Span);
    TNoteArray out;
    for (auto _ : state) {
        const int64_t f = from(rng);
        notes->GetNotesInArea(out, 30, 50, f, f + 10 * Sec);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_AreaQuery);

void BM_InsertAndDelete(benchmark::State& state)
{
    const auto notes = MakeNotes();
    const auto specs = MakeSpecs(4096, 4);
    size_t i = 0;
    for (auto _ : state) {
        // The index wraps after 4096 specs, so iteration 4096 uses spec 0 again. Deleting the note
        // at once keeps the collection from growing with the iteration count.
        const TNoteSpec& s = specs[i++ % specs.size()];
        TNote* note = notes->AddNote(s.begin, s.end, s.pitch, 0, 0, s.track, 1);
        note->Delete();
    }
}
BENCHMARK(BM_InsertAndDelete);

void BM_MoveNote(benchmark::State& state)
{
    std::vector<TNote*> handles;
    const auto notes = MakeNotes(&handles);
    std::mt19937 rng(5);
    std::uniform_int_distribution<size_t> pick(0, handles.size() - 1);
    // Sec is unsigned, so -Sec wraps and becomes negative again only on conversion to int: for a
    // Sec of 1000, 4294966296 turns into -1000.
    std::uniform_int_distribution<int> shift(-Sec, Sec);
    for (auto _ : state) {
        TNote* note = handles[pick(rng)];
        // The sum is taken in 64 bits so that it can go below zero before the clamp: begin 300
        // with shift -500 gives -200, then 0. In uint32_t it would wrap to a huge time.
        note->SetTime(uint32_t(std::max<int64_t>(0, int64_t(note->GetBegin()) + shift(rng))));
    }
}
BENCHMARK(BM_MoveNote);

void BM_RetrackNote(benchmark::State& state)
{
    std::vector<TNote*> handles;
    const auto notes = MakeNotes(&handles);
    std::mt19937 rng(6);
    std::uniform_int_distribution<size_t> pick(0, handles.size() - 1);
    std::uniform_int_distribution<int> track(0, 15);
    for (auto _ : state)
        handles[pick(rng)]->SetTrack(uint8_t(track(rng)));
}
BENCHMARK(BM_RetrackNote);

// Filling a collection with 100 000 notes in random order and destroying it again.
void BM_Build100k(benchmark::State& state)
{
    // Seed 1 gives the same notes as MakeNotes, here left unsorted.
    const auto specs = MakeSpecs(NoteCount, 1);
    for (auto _ : state) {
        TNotes notes;
        for (const TNoteSpec& s : specs)
            notes.AddNote(s.begin, s.end, s.pitch, 0, 0, s.track, 1);
        benchmark::DoNotOptimize(notes.GetNoteCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * NoteCount);
}
BENCHMARK(BM_Build100k)->Unit(benchmark::kMillisecond);

void BM_Clone100k(benchmark::State& state)
{
    const auto notes = MakeNotes();
    for (auto _ : state) {
        // The copy's handle goes out of scope within the loop, so the work of its destructor
        // counts in the time.
        TPtr<TNotes> copy = CloneNotes(*notes);
        benchmark::DoNotOptimize(copy.Get());
    }
}
BENCHMARK(BM_Clone100k)->Unit(benchmark::kMillisecond);

} // namespace
