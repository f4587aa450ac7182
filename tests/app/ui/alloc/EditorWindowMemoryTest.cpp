// A note-editor document opened through the program's road into its editor window while memory is
// limited, and saved from that window.
#include "app/ui/NoteEditorChild.h"
#include "editor/model/NEData.h"
#include "model/ZarnState.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/support/MemoryLimit.h"
#include "tests/support/NoteDocuments.h"

#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using zarn::test::TAddressSpaceLimit;

class EditorWindowMemory : public zarn::test::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        WireProgramWithoutWizard();
        Start();
    }
    // Opens the file as the program opens every file it is given, and lets its window paint; the
    // window, null when none opened.
    TNoteEditorChild* Open(const std::string& path)
    {
        OpenDocumentFileByKind(path);
        Settle();
        TZarnState* state = GetZarnState();
        return dynamic_cast<TNoteEditorChild*>(state ? state->FindWindowByFile(path) : nullptr);
    }
    static void Close(TNoteEditorChild* window)
    {
        QWidget* frame = window;
        while (frame && !qobject_cast<QMdiSubWindow*>(frame))
            frame = frame->parentWidget();
        ASSERT_TRUE(frame && frame->close());
        Settle();
    }

    zarn::test::TempDir tmp;
};

// Under an address-space limit the memory that reading a document freed stays with the allocator,
// and the editor window takes its memory from there. A document that opens into its window leaves
// the window room beside what its save takes, whose check parses the written text beside the
// document and the window as the reading parsed it: the save from the window passes at the least
// limit under which the document opens, found by halving, and above it. Documents of few tracks
// and of every track (a row each in the Track Editor).
TEST_F(EditorWindowMemory, ADocumentSavesFromItsWindowUnderEveryLimitItOpenedUnder)
{
    const struct {
        int notes;
        bool everyTrack;
    } cases[] = {{5000, false}, {2000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.notes) + (c.everyTrack ? " notes on every track" : " notes"));
        const std::string path = tmp.file("made.zne");
        TPtr<TNEData> made = zarn::test::MakeMeasuredDocument(c.notes, 0);
        for (int track = 16; c.everyTrack && track <= 255; ++track)
            made->Notes->AddNote(uint32_t(track) * 2205, uint32_t(track) * 2205 + 4410, 40, -100, 0, uint8_t(track), 1);
        made->SaveToFile(path);
        made.Release();
        LoadNEData(path)->SaveToFile(path);
        // What the program sets up once for its first editor window is not counted.
        TNoteEditorChild* first = Open(path);
        ASSERT_NE(first, nullptr);
        Close(first);

        const auto opens = [&](std::uint64_t limit) {
            TAddressSpaceLimit under(limit);
            TNoteEditorChild* window = Open(path);
            if (window)
                Close(window);
            return window != nullptr;
        };
        const std::uint64_t opened = zarn::test::LeastPassingLimit(opens);
        for (const std::uint64_t limit : {opened, opened + opened / 64}) {
            TAddressSpaceLimit under(limit);
            boxes.Shown.clear();
            TNoteEditorChild* window = Open(path);
            ASSERT_NE(window, nullptr) << "limit " << limit;
            EXPECT_TRUE(window->Save()) << "limit " << limit;
            EXPECT_EQ(boxes.Transcript(), "") << "limit " << limit;
            Close(window);
        }
        boxes.Shown.clear();
    }
}

} // namespace
