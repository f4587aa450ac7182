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

// Notes of up to 2 s and, one in ten, of 20 to 70 s, on 16 tracks, with bars of 2 s over them.
TPtr<TNEData> MakeDocument(int count)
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
    doc->FitTotalLength();
    return doc;
}

class SavingMemory : public zarn::test::TempDirTest {};

// The most memory a save holds, the open document included, is about the most that opening the
// document held (the check reads the written text back while it parses it, as opening does); and
// the saved file reads back.
TEST_F(SavingMemory, ASaveHoldsAboutWhatOpeningDid)
{
    const std::string path = tmp.file("made.zne"), saved = tmp.file("saved.zne");
    MakeDocument(20000)->SaveToFile(path);
    LoadNEData(path); // what the program sets up once for reading is not counted

    TMemoryLimit limit(0);
    TPtr<TNEData> doc = LoadNEData(path);
    const std::int64_t opening = limit.PeakHeldBytes();
    limit.ResetPeak();
    doc->SaveToFile(saved);
    const std::int64_t saving = limit.PeakHeldBytes();

    EXPECT_LE(saving, opening + opening / 20) << "opening " << opening << ", held now " << limit.HeldBytes();
    EXPECT_EQ(LoadNEData(saved)->Notes->GetNoteCount(), 20000u);
}

} // namespace
