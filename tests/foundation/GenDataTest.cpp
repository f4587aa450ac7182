// General options: the exact binary record, older versions and failures.
#include "foundation/GenData.h"

#include "foundation/Streams.h"

#include "tests/support/SerialRoundTrip.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using zarn::test::FailureText;
using zarn::test::ReadRecord;
using zarn::test::WriteRecord;

// Takes ints so that the braces can hold plain numbers. Each is cut to its low 8 bits, so values
// must stay within 0 to 255 to appear as written.
void Append(TByteVector& bytes, std::initializer_list<int> values)
{
    for (int value : values)
        bytes.push_back(static_cast<unsigned char>(value));
}

void AppendString(TByteVector& bytes, const std::string& text)
{
    // A text is stored as a big-endian 32-bit count followed by its bytes, without a terminator.
    // Only the lowest count byte is filled in, so this helper suits texts of up to 255 bytes:
    // "MIDI Mapper" gives 0, 0, 0, 11.
    Append(bytes, {0, 0, 0, static_cast<int>(text.size())});
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// The record of a freshly built object, written out by hand.
TByteVector FreshRecord()
{
    // The 8-byte signature and the big-endian version 4. The version's low byte is thus at index
    // 11 and the first device name's count starts at 24, after the 12 flags; tests below patch
    // both by index.
    TByteVector bytes{'z', 'G', 'e', 'n', 'D', 'a', 't', 'a', 0, 0, 0, 4};
    Append(bytes, {1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1});
    for (const char* device : {"MIDI Mapper", "MIDI Mapper", "Wave Mapper", "Wave Mapper"})
        AppendString(bytes, device);
    Append(bytes, {0, 1, 1, 1, 1, 1});
    AppendString(bytes, "");
    Append(bytes, {1, 0, 0, 0, 0, 0, 0, 0, 0});
    Append(bytes, {1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 50});
    Append(bytes, {1, 1, 0, 0, 1, 1, 0, 0, 0, 30});
    Append(bytes, {0, 1, 1, 0, 0, 0, 32});
    // Four flags, the 32-bit stave position, then seven flags. Tests below count back from the
    // end, so a member added here shifts their offsets: the version-4 flag is 13 bytes from the
    // end.
    Append(bytes, {1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0});
    return bytes;
}

} // namespace

TEST(GeneralOptions, FreshObjectWritesTheKnownRecord)
{
    EXPECT_EQ(WriteRecord(zGenData()), FreshRecord());
    TNoteEditorOptions options;
    options.LoopPlayback = true;
    options.View.StavePosition = 3;
    // Starting from changed values shows that the call resets old contents, including the nested
    // View.
    InitNoteEditorOptions(options);
    EXPECT_FALSE(options.LoopPlayback);
    EXPECT_EQ(options.View.StavePosition, 0);
}

TEST(GeneralOptions, RecordRoundTripsEveryMember)
{
    zGenData options;
    options.SaveSettingsOnExit = true;
    options.Reserved2 = true;
    options.MIDIOutDevice = "Synth \xC3\xA9";
    options.WaveInDevice = "";
    options.TempFolder = "/tmp/zarn files";
    options.StartupWizard = false;
    options.WaveLatency = 120;
    options.MIDILatency = -3;
    options.NoteEditor.SlowPlaybackPercent = 400;
    options.NoteEditor.Background3D = true;
    options.NoteEditor.View.StavePosition = 2;
    options.NoteEditor.View.ShowDrumNotes = true;
    const TByteVector bytes = WriteRecord(options);
    zGenData back;
    ReadRecord(back, bytes);
    // Writing the copy again compares every byte at once, which covers the changed members not
    // checked by name below.
    EXPECT_EQ(WriteRecord(back), bytes);
    EXPECT_EQ(back.TempFolder, "/tmp/zarn files");
    EXPECT_EQ(back.MIDILatency, -3);
    EXPECT_EQ(back.NoteEditor.View.StavePosition, 2);
    // The stave position is a 32-bit value ahead of the last 7 flags.
    EXPECT_EQ(TByteVector(bytes.end() - 11, bytes.end() - 7), (TByteVector{0, 0, 0, 2}));
}

TEST(GeneralOptions, OlderRecordsAndTheStavePositionsLowByte)
{
    // Versions 0 to 3: no flag for the 3D background, which keeps its current value.
    for (unsigned char version = 0; version <= 3; ++version) {
        TByteVector old = FreshRecord();
        old[11] = version;
        old.erase(old.end() - 13);  // the version-4 flag
        old[old.size() - 9] = 0x01; // stave position 0x00000102: only the low byte counts
        old[old.size() - 8] = 0x02;
        zGenData options;
        // Both values differ from the fresh record's, so the checks can tell a member that was
        // read from one left alone.
        options.NoteEditor.Background3D = true;
        options.NoteEditor.ShowNoteCaptions = false;
        ReadRecord(options, old);
        EXPECT_TRUE(options.NoteEditor.Background3D);
        EXPECT_TRUE(options.NoteEditor.ShowNoteCaptions);
        EXPECT_TRUE(options.NoteEditor.TipsVisible);
        EXPECT_EQ(options.NoteEditor.View.StavePosition, 2);
        EXPECT_TRUE(options.NoteEditor.View.TrebleStaff);
    }
}

TEST(GeneralOptions, FailedReadsChangeNothing)
{
    TByteVector v5 = FreshRecord();
    v5[11] = 5;
    TByteVector truncated = FreshRecord();
    // Just the last flag is lacking, so the read fails after nearly everything has been decoded
    // and still must not touch the object.
    truncated.pop_back();
    TByteVector hugeName = FreshRecord();
    hugeName[24] = 0x7F; // count of the first device name far beyond the data
    struct Case {
        TByteVector bytes;
        const char* failure;
    } cases[] = {
        {v5, "Unknown data format version"},
        {TByteVector{'z', 'G', 'e', 'n', 'X'}, "Unknown data format signature"},
        {truncated, "Can't read byte from stream."},
        {hugeName, "Can't read byte from stream."},
    };
    for (const Case& c : cases) {
        zGenData options;
        options.WaveLatency = 77;
        options.MIDIOutDevice = "kept";
        EXPECT_EQ(FailureText([&] { ReadRecord(options, c.bytes); }), c.failure);
        EXPECT_EQ(options.WaveLatency, 77);
        EXPECT_EQ(options.MIDIOutDevice, "kept");
    }
    EXPECT_EQ(GetGenData(), GetGenData());
}
