// Loading, applying and saving the configuration by the Auto Save rules, the first run, the plug-in
// states and "zarn.cfg".
#include "app/Configuration.h"

#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/HFile.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "foundation/System.h"
#include "model/MusicNames.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ZarnReg.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <stdexcept>

namespace {

using zarn::test::TempDirTest;

// A plug-in store that records what start-up and shutdown ask of it.
class FakePluginStore : public IShellPluginStore {
public:
    void RegisterPlugins() override { Calls += "register;"; }
    // Logs the call before it may throw, so Calls shows that the save was attempted even when it
    // is refused.
    void SaveToRegistry(TZarnReg& store) override
    {
        Calls += "save;";
        if (Throw)
            throw std::runtime_error("plug-in state refused");
        // The value itself does not matter; its presence in the registry shows that the plug-in
        // states were saved.
        store.WriteBinary("Fake Plugin", {1, 2, 3});
    }
    void LoadFromRegistry(TZarnReg&) override
    {
        Calls += "load;";
        if (ThrowOnLoad)
            throw std::runtime_error("Error reading Program Registry for Sarvel Editor");
    }
    // Expected before each save, so that the states saved are those the open dialogs show.
    void DialogsToStates() override { Calls += "collect;"; }

    std::string Calls;
    bool Throw = false;
    bool ThrowOnLoad = false;
};

// The options, the recognition settings and the language name are program-wide, so the fixture
// resets them around each test. The registry is a file in the test's folder, which lets a test
// save, restart and load again.
class Configuration : public TempDirTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        // Restart opens this same path; a different name there would make every load look like a
        // first run.
        store = std::make_unique<TZarnReg>(std::make_unique<TRegistry>(tmp.file("registry.ini")));
        store->SetProgramKey();
        plugins.Store = &pluginStore;
        // This path does not lie under the test's own registry file, so a configuration left by an
        // earlier test has to be removed here. Removing a file that does not exist is no error.
        std::filesystem::remove(GetConfigFilePath());
    }
    void TearDown() override
    {
        ResetGlobals();
        // ApplyOptions can point the temporary folder into this test's directory, and that choice
        // would outlast the test.
        SetTempFolder("");
    }
    static void ResetGlobals()
    {
        *GetGenData() = zGenData();
        // Brings values such as MIDI.Tempo back to their defaults, so that a 90 seen after Restart
        // can only have come from the store.
        GetAlgData()->DefineItems();
        CurrentLanguageName.clear();
    }
    // Sets options that differ from every default the tests look at.
    static void ChangeOptions(bool saveOptions, bool saveSettings)
    {
        // Each value must differ from its default, or a test could not tell a loaded option from a
        // reset one: SlowPlaybackPercent is 75 against 50, MIDI.Tempo 90 against 120.
        zGenData& options = *GetGenData();
        options.SaveOptionsOnExit = saveOptions;
        options.SaveSettingsOnExit = saveSettings;
        options.StartupWizard = false;
        options.LargeIcons = true;
        options.MIDIOutDevice = "Synth B";
        options.NoteEditor.SlowPlaybackPercent = 75;
        GetAlgData()->GetItem("MIDI.Tempo").SetValue(90);
    }
    // Stands for closing and starting the program: memory is reset and the registry file is read
    // through a new store. Returns what LoadConfiguration does, true when stored options were
    // loaded and false for a first run. The problems list is not cleared, so reports add up over
    // several calls.
    bool Restart()
    {
        ResetGlobals();
        store = std::make_unique<TZarnReg>(std::make_unique<TRegistry>(tmp.file("registry.ini")));
        return LoadConfiguration(*store, problems);
    }

    std::unique_ptr<TZarnReg> store;
    FakePluginStore pluginStore;
    // Tests fill in only the hooks they watch and leave the others as constructed.
    TShellPlugins plugins;
    TShellDevices devices;
    TConfigProblems problems;
};

TEST_F(Configuration, FirstRunKeepsDefaultsAndWritesTheConfigFile)
{
    EXPECT_FALSE(LoadConfiguration(*store, problems));
    EXPECT_TRUE(GetGenData()->StartupWizard);
    EXPECT_TRUE(GetGenData()->SaveOptionsOnExit);
    EXPECT_TRUE(problems.empty());
    // Read into a separate object, because the global options already hold the defaults and would
    // hide a file that was never written.
    zGenData fromFile;
    std::string error;
    ASSERT_TRUE(LoadSerialFromFile(GetConfigFilePath(), fromFile, error)) << error;
    EXPECT_TRUE(fromFile.StartupWizard);
}

TEST_F(Configuration, EveryAutoSaveCombinationRoundTrips)
{
    const struct {
        bool SaveOptions;
        bool SaveSettings;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.SaveOptions) + std::to_string(c.SaveSettings));
        // Starts each round without stored values. The second round writes "Settings", and a
        // leftover could spoil the check in the third that none is there.
        std::filesystem::remove(tmp.file("registry.ini"));
        pluginStore.Calls.clear();
        ChangeOptions(c.SaveOptions, c.SaveSettings);
        CurrentLanguageName = "Deutsch";
        SaveConfiguration(plugins, devices, *store, problems);
        EXPECT_TRUE(problems.empty());
        // The dialogs are collected in all four rounds, but the plug-in states are stored only
        // along with the options.
        EXPECT_EQ(pluginStore.Calls, c.SaveOptions ? "collect;save;" : "collect;");

        // A second registry object on the same path sees only what the save really stored, not
        // what the first store holds in memory.
        TRegistry registry(tmp.file("registry.ini"));
        ASSERT_TRUE(registry.OpenKey(TRegistry::ProgramKey, false));
        // "Options" is written even with both flags off, since the flags themselves have to
        // survive.
        EXPECT_TRUE(registry.ValueExists("Options"));
        EXPECT_EQ(registry.ValueExists("Settings"), c.SaveSettings);
        EXPECT_EQ(registry.ValueExists("Language"), c.SaveOptions);
        EXPECT_EQ(registry.ValueExists("Fake Plugin"), c.SaveOptions);
        registry.CloseKey();

        EXPECT_TRUE(Restart());
        const zGenData& options = *GetGenData();
        // The two Auto Save flags always come back; the rest only when options are saved.
        EXPECT_EQ(options.SaveOptionsOnExit, c.SaveOptions);
        EXPECT_EQ(options.SaveSettingsOnExit, c.SaveSettings);
        // ChangeOptions turned the wizard off and the default is on. With options saved the stored
        // false returns; otherwise the default true does.
        EXPECT_EQ(options.StartupWizard, !c.SaveOptions);
        EXPECT_EQ(options.LargeIcons, c.SaveOptions);
        EXPECT_EQ(options.MIDIOutDevice, c.SaveOptions ? "Synth B" : zGenData().MIDIOutDevice);
        EXPECT_EQ(options.NoteEditor.SlowPlaybackPercent, c.SaveOptions ? 75 : 50);
        EXPECT_EQ(GetAlgData()->GetItem("MIDI.Tempo").GetValue(), c.SaveSettings ? 90 : 120);
    }
}

TEST_F(Configuration, OldSettingsAreIgnoredOnceTheirAutoSaveIsOff)
{
    // The first save stores a tempo of 90. The second runs with the flag off and 100 in memory, so
    // after the restart neither number may appear, only the default 120.
    ChangeOptions(true, true);
    SaveConfiguration(plugins, devices, *store, problems);
    GetGenData()->SaveSettingsOnExit = false;
    GetAlgData()->GetItem("MIDI.Tempo").SetValue(100);
    SaveConfiguration(plugins, devices, *store, problems);
    Restart();
    EXPECT_EQ(GetAlgData()->GetItem("MIDI.Tempo").GetValue(), 120);
}

TEST_F(Configuration, DamagedValuesFallBackToDefaults)
{
    ChangeOptions(true, true);
    SaveConfiguration(plugins, devices, *store, problems);
    // Damaged "Settings": the settings are reset, the options still load.
    store->WriteBinary("Settings", {'x', 'y'});
    // Still true, because only damaged options count as a first run.
    EXPECT_TRUE(Restart());
    EXPECT_FALSE(GetGenData()->StartupWizard);
    EXPECT_EQ(GetAlgData()->GetItem("MIDI.Tempo").GetValue(), 120);
    // Damaged "Options": a first run.
    store->WriteBinary("Options", {'b', 'a', 'd'});
    // Restart has replaced the store, so the damage above went through the new object into the
    // same file. The wizard, stored as off, must be on again.
    EXPECT_FALSE(Restart());
    EXPECT_TRUE(GetGenData()->StartupWizard);
    // An empty "Options" value is damage too.
    store->WriteBinary("Options", {});
    EXPECT_FALSE(Restart());
}

TEST_F(Configuration, AFailingPluginStateStillWritesTheOptions)
{
    // Must exist before the save: it records the boxes in Shown instead of letting them wait for a
    // user.
    TScriptedMessageBoxes boxes;
    ChangeOptions(true, false);
    pluginStore.Throw = true;
    SaveConfiguration(plugins, devices, *store, problems);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "plug-in state refused");
    // The options load although the plug-in store threw during the same save, so one failing part
    // does not cost the user the rest.
    EXPECT_TRUE(Restart());
    EXPECT_FALSE(GetGenData()->StartupWizard);
}

TEST_F(Configuration, AnUnwritableStoreAndConfigFileAreReported)
{
    // A store whose folder is a file cannot be written, whoever runs the test.
    zarn::test::WriteFileText(tmp.file("blocked"), "");
    TZarnReg blocked(std::make_unique<TRegistry>(tmp.file("blocked") + "/registry.ini"));
    blocked.SetProgramKey();
    ChangeOptions(true, true);
    SaveConfiguration(plugins, devices, blocked, problems);
    // One failed value does not stop the next from being tried; each adds its own report, with
    // "Options" last.
    ASSERT_EQ(problems.size(), 3u); // "Settings", "Language", "Options"
    EXPECT_NE(problems.back().find("\"Options\""), std::string::npos);
    // Several problems are told on separate lines.
    EXPECT_NE(DescribeConfigProblems(problems).find('\n'), std::string::npos);

    // Calls append to the list, so the three reports above would be counted again.
    problems.clear();
    const std::string config = GetConfigFilePath();
    std::filesystem::remove(config);
    // A folder standing at the file's path makes the write fail whatever rights the user has.
    std::filesystem::create_directories(config);
    SyncConfigFile(problems);
    // Comes before the ASSERT, which leaves the test on failure and would keep the folder in the
    // way of later runs.
    std::filesystem::remove_all(config);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("zarn.cfg"), std::string::npos);
}

TEST_F(Configuration, SyncConfigFileReadsWhatItWrote)
{
    // SyncConfigFile writes the global options and reads them back into the same object, so the
    // changed values must survive the trip.
    ChangeOptions(true, false);
    SyncConfigFile(problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_FALSE(GetGenData()->StartupWizard);
    EXPECT_EQ(GetGenData()->MIDIOutDevice, "Synth B");
}

TEST_F(Configuration, PluginsAreRestoredOrTheDefaultColourSchemeIsLoaded)
{
    // The attach steps and the font hook share one string, which shows their order across
    // different hooks: both plug-ins are attached before the font is added.
    std::string order;
    plugins.Attach = {[&] { order += "recorder;"; }, [&] { order += "realtime;"; }};
    std::string schemePath;
    plugins.LoadDefaultColorScheme = [&](const std::string& path) { schemePath = path; };
    devices.AddFont = [&](const std::string& name) {
        order += name + ";";
        return true;
    };
    // With true the plug-in states come from the store and no scheme is loaded; with false, below,
    // the default scheme file takes their place.
    InitPlugins(plugins, devices, *store, true, problems);
    EXPECT_EQ(order, "recorder;realtime;zarnscore.ttf;");
    EXPECT_EQ(pluginStore.Calls, "register;load;");
    EXPECT_TRUE(schemePath.empty());

    pluginStore.Calls.clear();
    InitPlugins(plugins, devices, *store, false, problems);
    EXPECT_EQ(pluginStore.Calls, "register;");
    EXPECT_EQ(schemePath, GetProgramFolder() + "/default.znec");
    EXPECT_TRUE(problems.empty());
}

TEST_F(Configuration, ADamagedDefaultColourSchemeIsReportedAndStartUpGoesOn)
{
    // The path is part of the thrown text, so the check shows both that the right file was asked
    // for and that the reason reaches the report.
    plugins.LoadDefaultColorScheme = [](const std::string& path) { throw std::runtime_error(path + " is damaged"); };
    InitPlugins(plugins, devices, *store, false, problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("default.znec is damaged"), std::string::npos);
    EXPECT_EQ(pluginStore.Calls, "register;");
}

TEST_F(Configuration, AnUnreadablePluginStateIsReportedAndStartUpGoesOn)
{
    // A store written before the note editor's plug-in existed lacks its value.
    pluginStore.ThrowOnLoad = true;
    InitPlugins(plugins, devices, *store, true, problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "Error reading Program Registry for Sarvel Editor");
    // "load;" is present because the fake logs before it throws.
    EXPECT_EQ(pluginStore.Calls, "register;load;");
}

TEST_F(Configuration, AScoreFontThatExistsButDoesNotLoadIsShown)
{
    TScriptedMessageBoxes boxes;
    devices.AddFont = [](const std::string&) { return false; };
    plugins.LoadDefaultColorScheme = [](const std::string&) {};
    InitPlugins(plugins, devices, *store, false, problems);
    // The font is not there yet: no message.
    EXPECT_EQ(boxes.Shown.size(), ProgramFileExists(ScoreFontFileName) ? 1u : 0u);
}

TEST_F(Configuration, ApplyOptionsStopsAtTheFirstFailingDevice)
{
    TScriptedMessageBoxes boxes;
    std::string calls;
    devices.SetLargeIcons = [&](bool large) { calls += large ? "large;" : "small;"; };
    devices.SetMidiOutDevice = [&](const std::string& name) {
        // Logged before the throw, so the failing step itself appears in calls.
        calls += "midi " + name + ";";
        throw std::runtime_error("No such MIDI device");
    };
    devices.SetNeverSendProgramChange = [&](bool) { calls += "program change;"; };
    GetGenData()->MIDIOutDevice = "Gone";
    GetGenData()->LetterHForSi = false;
    // True means that a device failed; the tests where all goes well expect false.
    EXPECT_TRUE(ApplyOptions(devices));
    // No "program change;" follows, so the steps after the failing device are skipped.
    EXPECT_EQ(calls, "small;midi Gone;");
    // The note letter takes effect in spite of the device error.
    EXPECT_FALSE(GetNoteLetterH());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error setting Options");
    EXPECT_EQ(boxes.Shown[0].Text, "No such MIDI device");
    // The note letter is a global that ResetGlobals does not touch, so it is put back by hand.
    SetNoteLetterH(true);
}

// The default devices are kept under names that do not depend on the language, so that options
// saved in one language open the same devices in another.
TEST_F(Configuration, DefaultDevicesAreStoredUnderLanguageFreeNames)
{
    zarn::test::TempDir german;
    zarn::test::WriteFileText(german.file("translate.txt"), "10228=Wave-Mapper\n10599=MIDI-Mapper\n");
    ASSERT_TRUE(LoadMessageTable(german.path().string(), ""));
    // Made while the German table is loaded: a default name taken from the messages would come out
    // as "Wave-Mapper" here.
    const zGenData defaults;
    *GetGenData() = zGenData();
    // What the options dialog stores after the user chose the (translated) default devices.
    GetGenData()->WaveOutDevice = GetGenData()->WaveInDevice = "Wave-Mapper";
    GetGenData()->MIDIOutDevice = GetGenData()->MIDIInDevice = "MIDI-Mapper";
    std::string midiOut;
    devices.SetMidiOutDevice = [&](const std::string& name) { midiOut = name; };
    EXPECT_FALSE(ApplyOptions(devices));
    // The table is program-wide and would otherwise translate the texts that later tests compare.
    LoadMessageTable("", "");

    // Checks two roads to the same names: defaults built under another language, and translated
    // choices that ApplyOptions turned back.
    for (const zGenData* options : {&defaults, static_cast<const zGenData*>(GetGenData())}) {
        EXPECT_EQ(options->WaveOutDevice, "Wave Mapper");
        EXPECT_EQ(options->WaveInDevice, "Wave Mapper");
        EXPECT_EQ(options->MIDIOutDevice, "MIDI Mapper");
        EXPECT_EQ(options->MIDIInDevice, "MIDI Mapper");
    }
    // The device hook gets the name already turned back, not the "MIDI-Mapper" that was stored.
    EXPECT_EQ(midiOut, "MIDI Mapper");
}

TEST_F(Configuration, ApplyOptionsChoosesTheTemporaryFolder)
{
    std::string wave;
    // The wave window is reported open so that its output device is set at once.
    devices.IsWaveWindowOpen = [] { return true; };
    devices.SetWaveWindowOutputDevice = [&](const std::string& name) { wave = name; };
    GetGenData()->WaveOutDevice = "Card 2";
    GetGenData()->TempFolder = tmp.path().string();
    EXPECT_FALSE(ApplyOptions(devices));
    EXPECT_EQ(wave, "Card 2");
    EXPECT_EQ(GetTempFilesFolder(), tmp.path().string());

    // An unusable folder gives way to the system's, which the options then name.
    GetGenData()->TempFolder = tmp.file("missing");
    // A missing folder is no failure: the result stays false and the options are corrected
    // instead.
    EXPECT_FALSE(ApplyOptions(devices));
    EXPECT_EQ(GetTempFilesFolder(), GetTempFolder());
    EXPECT_EQ(GetGenData()->TempFolder, GetTempFolder());
}

} // namespace
