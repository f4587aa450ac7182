// Opening a MIDI file while memory runs out, through the document road with the program's readers
// (and fake windows).
#include "app/DocumentOpening.h"

#include "editor/model/NEData.h"
#include "foundation/MessageBoxes.h"
#include "model/MidData.h"
#include "tests/model/MidiTestUtil.h"
#include "tests/support/MemoryLimit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using zarn::test::TMemoryLimit;

namespace {

constexpr int NoteCount = 10000;

class OpeningWithoutMemory : public zarn::test::TempDirTest {
protected:
    void SetUp() override
    {
        TDocumentRoad& road = GetDocumentRoad();
        road = TDocumentRoad();
        const auto window = [this](const TPtr<TWinData>& document) { windows.push_back(document); };
        road.OpenMidiWindow = window;
        road.OpenNoteEditorWindow = window;
    }
    void TearDown() override { GetDocumentRoad() = TDocumentRoad(); }

    std::string Boxes() const { return boxes.Transcript(); }

    TScriptedMessageBoxes boxes;
    std::vector<TPtr<TWinData>> windows; // the documents of the windows opened
};

TPtr<TNotes> NotesOf(const TPtr<TWinData>& document)
{
    if (const TPtr<TMidData> midi = DynamicPtrCast<TMidData>(document))
        return midi->Notes;
    if (const TPtr<TNEData> edited = DynamicPtrCast<TNEData>(document))
        return edited->Notes;
    return {};
}

// Memory that runs out anywhere while a MIDI file is read into a document (its bytes, the parser,
// the notes, the document) is told as "No memory.", with the file named on a line of its own as in
// every other opening error; no window opens, the windows already open keep their documents as they
// were, and the file opens once memory is there again.
TEST_F(OpeningWithoutMemory, RunningOutOfMemoryIsToldAndTheProgramRunsOn)
{
    const std::string first = tmp.file("first.mid"), large = tmp.file("large.mid");
    zarn::test::WriteFileBytes(first, miditest::RunningStatusFile(50));
    zarn::test::WriteFileBytes(large, miditest::RunningStatusFile(NoteCount));
    const struct {
        std::string name;
        std::function<TPtr<TWinData>(const std::string&)> load;
    } cases[] = {
        {"MIDI document", [](const std::string& path) { return TPtr<TWinData>(TMidData::LoadMidiFile(path)); }},
        {"note-editor document", [](const std::string& path) { return TPtr<TWinData>(LoadNEData(path)); }},
    };
    for (const auto& c : cases) {
        // The loader runs under the limit; it is lifted as the loader returns or throws.
        uint64_t failAt = 0, allocations = 0, failures = 0;
        GetDocumentRoad().LoadMidi = [&](const std::string& path) {
            const TMemoryLimit limit(failAt);
            try {
                TPtr<TWinData> document = c.load(path);
                allocations = limit.Allocations();
                return document;
            } catch (...) {
                failures = limit.Failures();
                throw;
            }
        };
        windows.clear();
        OpenDocumentFileByKind(first);
        ASSERT_EQ(windows.size(), 1u) << c.name << Boxes();
        const TPtr<TNotes> open = NotesOf(windows[0]);
        ASSERT_FALSE(open.IsEmpty()) << c.name;
        const size_t openCount = open->GetNoteCount();
        OpenDocumentFileByKind(large);
        ASSERT_EQ(windows.size(), 2u) << c.name << Boxes();
        windows.pop_back();
        const uint64_t total = allocations;

        for (const uint64_t at : zarn::test::FailurePoints(total)) {
            boxes.Shown.clear();
            failAt = at;
            failures = 0;
            OpenDocumentFileByKind(large);
            EXPECT_EQ(Boxes(), "Error opening file: No memory.\n" + large + ";")
                << c.name << ", allocation " << at << " of " << total;
            EXPECT_GT(failures, 0u) << c.name << ", allocation " << at;
            EXPECT_EQ(windows.size(), 1u) << c.name << ", allocation " << at;
            windows.resize(1);
        }
        EXPECT_EQ(open->GetNoteCount(), openCount) << c.name;
        EXPECT_TRUE(open->CheckIndex()) << c.name;
        EXPECT_EQ(open->Tracks[1].Name, "Piano") << c.name;

        boxes.Shown.clear();
        failAt = 0;
        OpenDocumentFileByKind(large);
        EXPECT_EQ(Boxes(), "") << c.name;
        ASSERT_EQ(windows.size(), 2u) << c.name;
        EXPECT_EQ(NotesOf(windows[1])->GetNoteCount(), size_t(NoteCount) + 1) << c.name;
    }
}

} // namespace
