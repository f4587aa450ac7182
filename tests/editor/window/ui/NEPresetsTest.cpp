// Colour-scheme ("znec") and note-filter ("znef") presets through the preset frame: saved in their
// per-user folders, loaded back, and a damaged preset changes nothing.
#include "editor/window/NEPlugin.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ui/PresetFrame.h"
#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Drives a TPresetFrame as a user would, on one object and one preset kind. The frame is handed
// the object's address, so the object must outlive the fixture.
template <class Object> class TPresetFixture {
public:
    TPresetFixture(Object& object, const TPresetKind& kind)
    {
        // Clears presets left by an earlier run, so a file found later was written by this test. A
        // folder that does not exist is no error to remove_all.
        fs::remove_all(GetUserDataFolder() + "/" + kind.SubFolder);
        Frame.SetSerial(&object);
        Frame.SetXMLSerial(&object);
        Frame.SetKind(kind);
        // The callback holds this fixture's address, so the fixture must stay where it was built:
        // no copy or move.
        Frame.SetOnLoad([this] { ++Loads; });
    }
    bool Save(const std::string& name) { return Frame.SavePreset(name); }
    bool Load(const std::string& name)
    {
        // Lists the folder again, so that a file the test wrote directly, without Save, can be
        // found by name in the box.
        Frame.RefreshList(false);
        Frame.PresetsCBox->setCurrentIndex(Frame.PresetsCBox->findText(QString::fromStdString(name)));
        // As when the user picks the name: the load, then the load event; a failure shows a box.
        const std::size_t boxes = Boxes.Shown.size();
        Frame.PresetsCBoxSelect();
        // Success means no new message box: a failed load adds one to Shown, and the count taken
        // before the call tells it from older ones.
        return Boxes.Shown.size() == boxes;
    }

    TScriptedMessageBoxes Boxes;
    TPresetFrame Frame;
    int Loads = 0;
};

TEST(NEPresets, AColourSchemePresetSavesAndLoadsInItsFolder)
{
    // A reference to the program-wide scheme, not a copy: each assignment below changes what other
    // tests see, hence the reset at the end.
    NEColorStructure& scheme = *GetNEColorScheme();
    scheme = GetDefaultNEColorScheme();
    TPresetFixture<NEColorStructure> presets(scheme, ColorSchemePresets);
    scheme.GSSheet.Background = 0x102030;
    scheme.TrackColors[2] = 0x0000FF;
    ASSERT_TRUE(presets.Save("Night"));
    const std::string path = GetUserDataFolder() + "/NE Color Scheme/Night.znec";
    ASSERT_TRUE(fs::exists(path));
    const NEColorStructure saved = scheme;

    // Back to the defaults first, so the equality below can only come from the load.
    scheme = GetDefaultNEColorScheme();
    ASSERT_TRUE(presets.Load("Night"));
    EXPECT_TRUE(scheme == saved);

    // A damaged preset is reported and leaves the scheme as it was.
    zarn::test::WriteFileText(
        GetUserDataFolder() + "/NE Color Scheme/Broken.znec",
        "<NEColorStructure><GSSheme><NEColorSheet Background=\"1\"/></GSSheme>"
        "<TrackColors><OneTrackColor Number=\"0\" Color=\"5\"/></TrackColors></NEColorStructure>");
    EXPECT_FALSE(presets.Load("Broken"));
    EXPECT_TRUE(scheme == saved);
    ASSERT_FALSE(presets.Boxes.Shown.empty());
    EXPECT_EQ(presets.Boxes.Shown.back().Text, "Missing or incorrect data in saved file.");
    scheme = GetDefaultNEColorScheme();
}

TEST(NEPresets, AFilterPresetKeepsTheActionAndFocusOfTheDialog)
{
    TNEFilterSettingsRecord filter;
    TPresetFixture<TNEFilterSettingsRecord> presets(filter, NoteFilterPresets);
    filter.Mode = 2;
    filter.FocusOnSelection = true;
    filter.FromValues.Duration = 1102;
    filter.ToValues.Duration = 4410;
    filter.InFilter.IsDurationValid = true;
    ASSERT_TRUE(presets.Save("Short notes"));
    ASSERT_TRUE(fs::exists(GetUserDataFolder() + "/NE Filters/Short notes.znef"));

    TNEFilterSettingsRecord fresh;
    fresh.Mode = 1;
    // Assigns only the NENoteFilterSettings part. Mode was saved as 2 and is 1 here; that it is
    // still 1 after the load shows the preset does not carry it.
    static_cast<NENoteFilterSettings&>(filter) = fresh;
    ASSERT_TRUE(presets.Load("Short notes"));
    EXPECT_EQ(filter.Mode, 1);
    EXPECT_FALSE(filter.FocusOnSelection);
    EXPECT_EQ(filter.FromValues.Duration, 1102);
    EXPECT_EQ(filter.ToValues.Duration, 4410);
    EXPECT_TRUE(filter.InFilter.IsDurationValid);
    EXPECT_EQ(presets.Loads, 1);

    // The valid Velocity 9 stands before the bad Time, so finding 100 afterwards shows that
    // nothing is applied piecemeal.
    zarn::test::WriteFileText(GetUserDataFolder() + "/NE Filters/Far.znef",
                              "<NEFilterSettings Version=\"1\"><FromValues><NENoteAttributes Velocity=\"9\"/>"
                              "</FromValues><ToValues><NENoteAttributes Time=\"1e12\"/></ToValues></NEFilterSettings>");
    EXPECT_FALSE(presets.Load("Far"));
    EXPECT_EQ(filter.FromValues.Velocity, 100);
    EXPECT_EQ(filter.ToValues.Duration, 4410);
}

} // namespace
