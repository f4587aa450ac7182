// The memory a note-editor document takes to save, against what it took to open.
#include "editor/model/NEData.h"

#include "tests/support/MemoryLimit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

using zarn::test::TMemoryLimit;

// Notes of up to 2 s and, one in ten, of 20 to 70 s, on 16 tracks, with bars of 2 s over them, and
// spectral frames of 50 ms with a level in every band.
TPtr<TNEData> MakeDocument(int count, int frames)
{
    constexpr uint32_t Second = 22050;
    TPtr<TNEData> doc = TPtr<TNEData>::New();
    doc->Notes = TPtr<TNotes>::New();
    std::mt19937 random(1);
    const uint32_t span = uint32_t(count) / 20 * Second + 10 * Second;
    std::uniform_int_distribution<uint32_t> time(0, span);
    std::uniform_int_distribution<uint32_t> shortLength(Second / 20, 2 * Second), longLength(20 * Second, 70 * Second);
    std::uniform_int_distribution<int> pitch(0, 83), track(0, 15), kind(0, 9);
    for (int i = 0; i < count; ++i) {
        const uint32_t begin = time(random);
        const uint32_t length = kind(random) == 0 ? longLength(random) : shortLength(random);
        doc->Notes->AddNote(begin, begin + length, uint8_t(pitch(random)), -100, 0, uint8_t(track(random)), 1);
    }
    for (uint32_t start = 0; start < span; start += 2 * Second)
        doc->Notes->Bars.insert(TBar(int32_t(start), int32_t(start + 2 * Second)));
    if (frames > 0) {
        doc->GSData = TPtr<TGSData>::New();
        doc->GSData->Matrix = MakeHSpectralMatrix();
        doc->GSData->Matrix->Resize(24, 84, Second / 20.0, frames, 1);
        std::uniform_int_distribution<int> level(-6000, 0);
        for (HSpectralBar& frame : doc->GSData->Matrix->Bars)
            for (int16_t& value : frame)
                value = int16_t(level(random));
        doc->GSData->Matrix->UpdateMaxLevel();
    }
    doc->FitTotalLength();
    return doc;
}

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
        MakeDocument(c.notes, c.frames)->SaveToFile(path);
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

} // namespace
