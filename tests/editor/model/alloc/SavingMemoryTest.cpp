// The memory a note-editor document takes to save, against what it took to open.
#include "editor/model/NEData.h"

#include "tests/support/MemoryLimit.h"
#include "tests/support/NoteDocuments.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

using zarn::test::TAddressSpaceLimit;
using zarn::test::TMemoryLimit;

class SavingMemory : public zarn::test::TempDirTest {};

// The most memory a save holds, the open document included, is no more than the most that opening
// the same file held: the tree it prints is built in place, no part of it copied, and the check
// parses the written text as opening does but passes each note on instead of keeping it. Opening
// gives the bars their beats and numbers, so each document is saved once as the program holds it,
// and the save measured writes the very file that was opened.
TEST_F(SavingMemory, ASaveHoldsNoMoreThanOpeningDid)
{
    const struct {
        int notes, frames;
    } cases[] = {{20000, 0}, {0, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.notes) + " notes, " + std::to_string(c.frames) + " frames");
        const std::string path = tmp.file("made.zne"), saved = tmp.file("saved.zne");
        zarn::test::MakeMeasuredDocument(c.notes, c.frames)->SaveToFile(path);
        LoadNEData(path)->SaveToFile(path);
        LoadNEData(path); // what the program sets up once for reading is not counted

        TMemoryLimit limit(0);
        TPtr<TNEData> doc = LoadNEData(path);
        const std::int64_t opening = limit.PeakHeldBytes();
        limit.ResetPeak();
        doc->SaveToFile(saved);
        const std::int64_t saving = limit.PeakHeldBytes();

        EXPECT_LE(saving, opening) << "held now " << limit.HeldBytes();
        EXPECT_TRUE(zarn::test::ReadFileBytes(saved) == zarn::test::ReadFileBytes(path));
        TPtr<TNEData> again = LoadNEData(saved);
        EXPECT_EQ(again->Notes->GetNoteCount(), std::size_t(c.notes));
        EXPECT_EQ(again->GSData ? again->GSData->Matrix->BarCount : 0, c.frames);
    }
}

// Under an address-space limit the memory that opening a document freed stays with the allocator,
// which hands it out again: a save, whose check parses the written text beside the document as it
// is reckoned when the document opens, passes under every limit under which the document opened, as
// does opening it once more after it was closed. The least limit for opening is found by halving; a
// few above it are tried as well.
TEST_F(SavingMemory, ADocumentSavesUnderEveryLimitItOpenedUnder)
{
    const struct {
        int notes, frames;
    } cases[] = {{5000, 0}, {0, 1500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.notes) + " notes, " + std::to_string(c.frames) + " frames");
        const std::string path = tmp.file("made.zne"), saved = tmp.file("saved.zne");
        zarn::test::MakeMeasuredDocument(c.notes, c.frames)->SaveToFile(path);
        LoadNEData(path)->SaveToFile(path);
        LoadNEData(path);

        const auto opens = [&](std::uint64_t limit) {
            TAddressSpaceLimit under(limit);
            try {
                LoadNEData(path);
                return true;
            } catch (const std::bad_alloc&) {
                return false;
            }
        };
        const std::uint64_t opened = zarn::test::LeastPassingLimit(opens);
        for (const std::uint64_t limit : {opened, opened + opened / 64, opened + opened / 8}) {
            TAddressSpaceLimit under(limit);
            TPtr<TNEData> doc = LoadNEData(path);
            EXPECT_NO_THROW(doc->SaveToFile(saved)) << "limit " << limit;
            doc.Release();
            EXPECT_NO_THROW(LoadNEData(path)) << "limit " << limit;
        }
        EXPECT_TRUE(std::filesystem::exists(saved) &&
                    zarn::test::ReadFileBytes(saved) == zarn::test::ReadFileBytes(path));
    }
}

} // namespace
