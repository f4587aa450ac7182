// The stave's note links when memory is counted: notes that go with their collection leave their
// groups without asking for memory.
#include "editor/window/StaveLayout.h"

#include <gtest/gtest.h>

#include "editor/model/NEData.h"
#include "editor/model/NoteGroup.h"
#include "tests/support/MemoryLimit.h"

namespace {

TEST(StaveWithoutMemory, NotesDeletedWithTheirCollectionLeaveTheirGroupsWithoutAllocating)
{
    TNotes notes;
    TStaveMetrics metrics;
    TStaveUnits units{&metrics};
    TStaveCollector collector;
    TNEProperties properties;
    TNoteGroup selection;
    collector.Notes = &notes;
    collector.Properties = &properties;
    collector.Selection = &selection;
    collector.UseDurations = false;
    properties.SetTrackCount(1);
    // Chords whose earliest note (the group's reference) goes first: each group moves to the start
    // of the notes it keeps.
    std::vector<TNote*> added;
    for (uint32_t second = 1; second <= 8; ++second) {
        const uint32_t t = second * 22050;
        for (const auto& [offset, midi] : {std::pair{0, 60}, std::pair{100, 64}, std::pair{50, 67}})
            added.push_back(notes.AddNote(t + offset, t + offset + 11025, uint8_t(midi - 24), 0, 0, 0, 1));
    }
    if (collector.Collect(units, 0, 400000, 0, 400000))
        units.LayOut(0, 400000, 0, 400000);
    ASSERT_EQ(units.Groups().size(), 8u);
    for (const TNote* note : added)
        ASSERT_NE(note->StaveGroup, nullptr);

    uint64_t allocations = 0;
    {
        const zarn::test::TMemoryLimit counting(0);
        notes.DeleteAllNotes();
        allocations = counting.Allocations();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(units.Groups().empty());
    EXPECT_TRUE(units.CheckConsistency());
}

} // namespace
