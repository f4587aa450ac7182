// The note collection and the MIDI import when memory runs out.
#include "model/MidiReader.h"
#include "model/Notes.h"
#include "tests/model/MidiTestUtil.h"
#include "tests/support/MemoryFigure.h"
#include "tests/support/MemoryLimit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace MIDIParser;
using zarn::test::TMemoryLimit;

namespace {

constexpr int NoteCount = 20000;

// The parsed running-status file (the parser's own memory is not what these tests look at).
class ImportWithoutMemory : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(parser.LoadFromMemory(FileBytes().data(), FileBytes().size()), mpOk); }
    static const miditest::Bytes& FileBytes()
    {
        static const miditest::Bytes bytes = miditest::RunningStatusFile(NoteCount);
        return bytes;
    }
    TMidiParser parser;
};

// Freeing notes needs no memory: deleting them all, clearing the collection and destroying it
// allocate nothing, and give back what the notes and their index held.
TEST_F(ImportWithoutMemory, FreeingTheNotesAllocatesNothing)
{
    const struct {
        std::string name;
        std::function<void(std::unique_ptr<TNotes>&)> free;
    } cases[] = {
        {"DeleteAllNotes", [](std::unique_ptr<TNotes>& notes) { notes->DeleteAllNotes(); }},
        {"Clear", [](std::unique_ptr<TNotes>& notes) { notes->Clear(); }},
        {"destructor", [](std::unique_ptr<TNotes>& notes) { notes.reset(); }},
    };
    for (const auto& c : cases) {
        auto notes = std::make_unique<TNotes>();
        const TMemoryLimit counting(0);
        ASSERT_EQ(ImportMidi(*notes, parser), mpOk);
        ASSERT_EQ(notes->GetNoteCount(), size_t(NoteCount) + 1);
        ASSERT_EQ(notes->Tracks[1].Name, "Piano");
        ASSERT_FALSE(notes->Bars.empty());
        TNoteArray longNote;
        notes->GetNotesInArea(longNote, 40 - 24, 40 - 24, 0, 1);
        ASSERT_EQ(longNote.size(), 1u);
        ASSERT_GT(longNote[0]->GetDuration(), TNotes::MaxBucketSpan * TNotes::BucketLength); // among the long notes

        const uint64_t allocations = counting.Allocations();
        const int64_t held = counting.HeldBytes();
        c.free(notes);
        EXPECT_EQ(counting.Allocations(), allocations) << c.name;
        EXPECT_LT(counting.HeldBytes(), held / 10) << c.name;
        if (notes) {
            EXPECT_EQ(notes->GetNoteCount(), 0u) << c.name;
            EXPECT_TRUE(notes->CheckIndex()) << c.name;
        }
    }
}

// The import counts what it will build before it builds any of it: a file whose notes the memory
// left does not hold is refused having held next to nothing (the open notes' tables, the count); the
// count is never below what the import then holds at its peak, nor far above it.
TEST_F(ImportWithoutMemory, TheNeedIsCountedBeforeTheNotesAreMade)
{
    std::int64_t peak = 0;
    {
        TNotes notes;
        const TMemoryLimit counting(0);
        ASSERT_EQ(ImportMidi(notes, parser), mpOk);
        peak = counting.PeakHeldBytes();
    }
    ASSERT_GT(peak, 20000 * 100);
    zarn::test::MemoryFigure figure(std::uint64_t(peak) * 19 / 20);
    TNotes notes;
    {
        const TMemoryLimit counting(0);
        EXPECT_EQ(ImportMidi(notes, parser), mpNoMemory);
        EXPECT_LT(counting.PeakHeldBytes(), peak / 20);
    }
    figure.Set(std::uint64_t(peak) * 3 / 2);
    ASSERT_EQ(ImportMidi(notes, parser), mpOk);
    EXPECT_EQ(notes.GetNoteCount(), size_t(NoteCount) + 1);
}

// Memory that runs out anywhere in an import ends it with the code for no memory, and leaves the
// collection empty, as a new one, and ready for notes.
TEST_F(ImportWithoutMemory, RunningOutOfMemoryLeavesTheNotesEmptyAndUsable)
{
    uint64_t total = 0;
    {
        TNotes notes;
        const TMemoryLimit counting(0);
        ASSERT_EQ(ImportMidi(notes, parser), mpOk);
        total = counting.Allocations();
    }
    const TNotes fresh;
    for (const uint64_t at : zarn::test::FailurePoints(total)) {
        TNotes notes;
        TMidiImportReport report;
        unsigned char code = mpOk;
        uint64_t failures = 0;
        {
            const TMemoryLimit limit(at);
            code = ImportMidi(notes, parser, &report);
            failures = limit.Failures();
        }
        EXPECT_EQ(code, mpNoMemory) << "allocation " << at << " of " << total;
        EXPECT_GT(failures, 0u) << at;
        EXPECT_EQ(notes.GetNoteCount(), 0u) << at;
        EXPECT_TRUE(notes.CheckIndex()) << at;
        EXPECT_EQ(notes.GetLength(), 0u) << at;
        EXPECT_TRUE(notes.Copyright.empty()) << at;
        EXPECT_EQ(notes.Tracks, fresh.Tracks) << at;
        EXPECT_TRUE(notes.Bars.empty()) << at;
        EXPECT_EQ(notes.Bars.Tempo, fresh.Bars.Tempo) << at;
        EXPECT_FALSE(report.MovedAny()) << at;

        notes.AddNote(100, 200, 10, 0, 0, 1, 1);
        EXPECT_EQ(notes.GetNoteCount(), 1u) << at;
        EXPECT_TRUE(notes.CheckIndex()) << at;
    }
    // Once memory is there again, the same file imports whole.
    TNotes notes;
    EXPECT_EQ(ImportMidi(notes, parser), mpOk);
    EXPECT_EQ(notes.GetNoteCount(), size_t(NoteCount) + 1);
}

} // namespace
