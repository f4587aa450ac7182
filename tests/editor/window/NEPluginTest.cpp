// The note-editor plug-in and its state: name, defaults, the state record, the store round trip,
// the first-run colour scheme and the window hooks.
#include "editor/window/NEPlugin.h"
#include "foundation/Streams.h"
#include "platform/Registry.h"
#include "platform/ZarnReg.h"
#include "tests/support/SerialRoundTrip.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using zarn::test::ReadRecord;
using zarn::test::RuntimeErrorText;
using zarn::test::WriteRecord;

namespace {

// The error expected when a value is out of range in a record or scheme file. A wrong signature,
// an unknown version and a stream that ends early each have their own text, and the comparison
// covers the whole string.
const std::string Incorrect = "Missing or incorrect data in saved file.";

// Several values sit at or near a limit. Track 128 must round-trip, while
// ADamagedStateChangesNothing has 129 rejected; contrast 21 is likewise accepted and 24 refused.
// Raising these numbers can make the round-trip tests fail on the range check.
TNEState ChangedState()
{
    TNEState state;
    state.ColorScheme.GSSheet.Contrast = 21;
    state.ColorScheme.TrackColors[4] = 0x123456;
    state.ColorScheme.StaveColors.Bars = 0x010203;
    state.ColorScheme.StaveColors.DeriveColors();
    state.NoteAttributes.Velocity = 64;
    state.NoteAttributes.Duration = 0.35;
    state.NoteAttributes.Channel = 10;
    state.NoteAttributes.Track = 128;
    state.NoteAttributes.Patch = 127;
    return state;
}

// Covers both halves of the state, so a field lost in either the scheme or the note attributes
// makes it false.
bool SameState(const TNEState& a, const TNEState& b)
{
    return a.ColorScheme == b.ColorScheme && IsSameRecord(a.NoteAttributes, b.NoteAttributes);
}

// A state record with the given attributes written without any check.
TByteVector StateRecord(const NENoteAttributes& attributes)
{
    TByteVector bytes;
    TMemStream out(bytes);
    WriteSignature(out, "TNEState");
    WriteVersion(out, 0);
    // The default scheme keeps this part of the record valid, so a rejected record can only be due
    // to the attributes that follow it.
    GetDefaultNEColorScheme().WriteBinary(out);
    WriteNoteAttributesBinary(out, attributes);
    return bytes;
}

// The plug-in and the window hooks are global objects that outlive a test, so the state is reset
// on both sides of each test.
class NEPlugin : public zarn::test::TempDirTest {
protected:
    void SetUp() override { GetNEPlugin().GetNEState() = TNEState(); }
    void TearDown() override
    {
        GetNEPlugin().GetNEState() = TNEState();
        // Hooks set by the tests capture local counters by reference. They have to be dropped
        // here, before a later test could call one whose counter is gone.
        GetNEWindowHooks() = TNEWindowHooks();
    }
};

TEST_F(NEPlugin, AFreshPluginHoldsTheDefaults)
{
    EXPECT_EQ(GetNEPlugin().GetName(), "Sarvel Editor");
    // Compares addresses, not contents: the pointer handed out must be the live state, because
    // loading through it has to change what the editors read.
    EXPECT_EQ(GetNEPlugin().GetState(), &GetNEPlugin().GetNEState());
    EXPECT_TRUE(*GetNEColorScheme() == GetDefaultNEColorScheme());
    EXPECT_TRUE(IsSameRecord(*GetNEDefaultNoteAttributes(), NENoteAttributes()));
    const TPluginEntry entry = NEPluginEntry();
    EXPECT_EQ(entry.Plugin, &GetNEPlugin());
    EXPECT_EQ(entry.State, GetNEPlugin().GetState());
}

TEST_F(NEPlugin, TheStateRecordRoundTrips)
{
    const TNEState written = ChangedState();
    const TByteVector bytes = WriteRecord(written);
    // Eight signature characters are followed by four zero version bytes. The explicit length 12
    // is needed because a string built from the bare literal would end at its first zero.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), std::string("TNEState\0\0\0\0", 12));
    TNEState read;
    ReadRecord(read, bytes);
    EXPECT_TRUE(SameState(read, written));
}

TEST_F(NEPlugin, ADamagedStateChangesNothing)
{
    NENoteAttributes loud;
    loud.Velocity = 200;
    NENoteAttributes patch;
    patch.Patch = 300;
    NENoteAttributes channel;
    channel.Channel = 0;
    NENoteAttributes track;
    track.Track = 129;
    TByteVector newer = WriteRecord(ChangedState());
    // Bytes 8 to 11 hold the version, so changing the last one turns version 0 into one the reader
    // doesn't know.
    newer[11] = 1;
    TByteVector badContrast = WriteRecord(ChangedState());
    // The scheme lies in the record as XML text, so the value can be found by searching for it.
    const std::string contrast = "Contrast=\"21\"";
    auto at = std::search(badContrast.begin(), badContrast.end(), contrast.begin(), contrast.end());
    ASSERT_NE(at, badContrast.end());
    // Index 11 is the second digit: eight letters, the equals sign, the quote and '2' take 0 to
    // 10. Replacing one character keeps the record's length, so only the range check can fail.
    at[11] = '4'; // 24
    const TByteVector good = WriteRecord(ChangedState());
    const struct {
        TByteVector bytes;
        std::string error;
    } cases[] = {
        {newer, "Unknown data format version"},
        {TByteVector{'T', 'N', 'E', 'S', 't', 'a', 't', 'x'}, "Unknown data format signature"},
        {StateRecord(loud), Incorrect},
        {StateRecord(patch), Incorrect},
        {StateRecord(channel), Incorrect},
        {StateRecord(track), Incorrect},
        {badContrast, Incorrect},
        {TByteVector(good.begin(), good.end() - 5), "Can't read byte from stream."},
    };
    for (const auto& c : cases) {
        // Starting from the changed state exposes a partial read: the StateRecord cases carry a
        // valid default scheme, and storing it before the attributes are rejected would make
        // SameState false.
        TNEState state = ChangedState();
        EXPECT_EQ(RuntimeErrorText([&] { ReadRecord(state, c.bytes); }), c.error);
        EXPECT_TRUE(SameState(state, ChangedState()));
    }
}

TEST_F(NEPlugin, TheStateSurvivesTheStore)
{
    TZarnReg store(std::make_unique<TRegistry>(tmp.file("store.ini")));
    store.SetProgramKey();
    int colourUpdates = 0;
    GetNEWindowHooks().UpdateAllNoteEditorColors = [&] { return ++colourUpdates; };
    {
        TAllPluginDataClass data(&store);
        data.AddPlugin(&GetNEPlugin(), GetNEPlugin().GetState());
        // Changed after AddPlugin on purpose: the data class was given a pointer, and saving must
        // pick up the state as it is at that moment.
        GetNEPlugin().GetNEState() = ChangedState();
        data.SaveToRegistry();
    }
    // Back to defaults, so that the values compared below can only have come from the store.
    GetNEPlugin().GetNEState() = TNEState();
    TAllPluginDataClass data(&store);
    data.AddPlugin(&GetNEPlugin(), GetNEPlugin().GetState());
    data.LoadFromRegistry();
    EXPECT_TRUE(SameState(GetNEPlugin().GetNEState(), ChangedState()));
    EXPECT_EQ(colourUpdates, 1); // the editors applied the restored scheme
}

TEST_F(NEPlugin, TheFirstRunSchemeComesFromAFile)
{
    const std::string path = tmp.file("default.znec");
    NEColorStructure scheme = GetDefaultNEColorScheme();
    scheme.GSSheet.Background = 0x00FF00;
    scheme.SaveToXMLFile(path);
    LoadNEColorSchemeFromFile(path);
    EXPECT_EQ(GetNEColorScheme()->GSSheet.Background, 0x00FF00);

    // The background in this file is valid and only the contrast is out of range. The earlier
    // background must survive, which shows that a scheme is taken whole or not at all.
    zarn::test::WriteFileText(path,
                              "<NEColorStructure><GSSheme><NEColorSheet Background=\"1\" Contrast=\"99\"/>"
                              "</GSSheme></NEColorStructure>");
    EXPECT_EQ(RuntimeErrorText([&] { LoadNEColorSchemeFromFile(path); }), Incorrect);
    EXPECT_EQ(GetNEColorScheme()->GSSheet.Background, 0x00FF00);
    EXPECT_NE(RuntimeErrorText([&] { LoadNEColorSchemeFromFile(tmp.file("missing.znec")); }), "no error");
}

TEST_F(NEPlugin, DocumentsTakeTheTrackColoursOfTheSchemeInForceBeforeAnyEditorOpens)
{
    TNEProperties fresh;
    // The count includes track 0, so 3 covers tracks 0 to 2. Track n takes entry n - 1 of the
    // scheme: track 2 reads TrackColors[1], and track 5 below reads TrackColors[4].
    fresh.SetTrackCount(3);
    EXPECT_EQ(fresh.GetTrackColor(2), uint32_t(GetDefaultNEColorScheme().TrackColors[1]));
    // The scheme restored at start-up ...
    ReadRecord(GetNEPlugin().GetNEState(), WriteRecord(ChangedState()));
    TNEProperties restored;
    restored.SetTrackCount(6);
    EXPECT_EQ(restored.GetTrackColor(5), 0x123456u);
    EXPECT_EQ(restored.GetTrackColor(17), 0x123456u) << "beyond the list: the scheme's colour 5 again";
    EXPECT_EQ(fresh.GetTrackColor(2), uint32_t(GetDefaultNEColorScheme().TrackColors[1]))
        << "a document keeps the colours it took";
    // ... or loaded on a first run.
    const std::string path = tmp.file("default.znec");
    NEColorStructure scheme = GetDefaultNEColorScheme();
    scheme.TrackColors[0] = 0x00AA00;
    scheme.SaveToXMLFile(path);
    LoadNEColorSchemeFromFile(path);
    TNEProperties loaded;
    loaded.SetTrackCount(2);
    EXPECT_EQ(loaded.GetTrackColor(1), 0x00AA00u);
}

TEST_F(NEPlugin, WindowFunctionsGoThroughTheHooks)
{
    // Without a window layer nothing happens and the dialogs report Cancel.
    NENoteFilterSettings settings;
    TSimpleNote note;
    NENotePropertyFlags flags;
    EXPECT_EQ(UpdateAllNoteEditorColors(), 0);
    EXPECT_EQ(ExecuteNEColorsDialog(true), 2);
    EXPECT_FALSE(ExecuteDefNoteAttributesDialog());
    EXPECT_FALSE(ExecuteNoteFilterDialog(settings));
    EXPECT_FALSE(EditSelectedNoteAttributes(note, flags));
    // With no hooks set, both calls must simply return.
    GetNEPlugin().Attach();
    GetNEPlugin().StateToDialog();

    int attached = 0;
    GetNEWindowHooks().AttachDialogs = [&] { ++attached; };
    // The hook edits the attributes through its reference and returns true for OK; the 33 must
    // then show up in the plug-in's default attributes.
    GetNEWindowHooks().ExecuteDefNoteAttributesDialog = [](NENoteAttributes& a) {
        a.Velocity = 33;
        return true;
    };
    GetNEWindowHooks().UpdateAllNoteEditorClipboardActions = [] { return 4; };
    GetNEPlugin().Attach();
    EXPECT_EQ(attached, 1);
    EXPECT_TRUE(ExecuteDefNoteAttributesDialog());
    EXPECT_EQ(GetNEDefaultNoteAttributes()->Velocity, 33);
    EXPECT_EQ(UpdateAllNoteEditorClipboardActions(), 4);
}

} // namespace
