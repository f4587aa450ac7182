/*
 * Runs a plug-in collection against fake plug-ins and a registry in a temporary file. Values start
 * in the dialog fields, go into the states, and from there into the store or a snapshot; loading
 * and restoring take the way back and refresh the dialogs. The fixture fills each plug-in's state
 * before registering it, because registration records that state as the default. Collection and
 * accessors are given plain pointers, so the plug-ins must outlive their use.
 */
#include "foundation/Plugins.h"

#include "foundation/Streams.h"
#include "platform/Registry.h"
#include "platform/ZarnReg.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using zarn::test::FailureText;

// A state of two numbers, written as a signature and two 32-bit values, so that a cut value leaves
// a reader half-way.
struct TFakeState : TSerial {
    int A = 0;
    int B = 0;
    void WriteBinary(TBaseStream& stream) const override
    {
        WriteSignature(stream, "Fake");
        WriteLong(stream, A);
        WriteLong(stream, B);
    }
    // A is assigned before B is read, so a value cut after the first number leaves the new A
    // beside the old B. The damaged-value test relies on this.
    void ReadBinary(TBaseStream& stream) override
    {
        ReadSignature(stream, "Fake");
        std::int32_t value = 0;
        ReadLong(stream, value);
        A = value;
        ReadLong(stream, value);
        B = value;
    }
};

// The "dialog" of a fake plug-in is a pair of fields.
class TFakePlugin : public TGenPlugin<TFakeState> {
public:
    using TGenPlugin::TGenPlugin;
    void StateToDialog() override
    {
        DialogA = FState.A;
        DialogB = FState.B;
        ++Refreshed;
    }
    void DialogToState() override
    {
        FState.A = DialogA;
        FState.B = DialogB;
    }
    TFakeState& State() { return FState; }
    int DialogA = 0;
    int DialogB = 0;
    // Counts refreshes, so a test can tell whether a load got as far as the dialogs.
    int Refreshed = 0;
};

class PluginStoreTest : public zarn::test::TempDirTest {
protected:
    void SetUp() override
    {
        Store = std::make_unique<TZarnReg>(std::make_unique<TRegistry>(tmp.file("store.ini")));
        Store->SetProgramKey();
        std::vector<TPluginAccessor> accessors;
        for (int i = 0; i < 4; ++i) {
            Plugins.push_back(std::make_unique<TFakePlugin>(BuiltInPluginNames[i]));
            // A becomes 10, 20, 30, 40 and B 0 to 3; these are the defaults the tests expect back.
            Plugins.back()->DialogA = 10 * (i + 1);
            Plugins.back()->DialogB = i;
            Plugins.back()->DialogToState();
            // Captures the plug-in's address, not its slot in the vector, which moves as the
            // vector grows.
            accessors.push_back([p = Plugins.back().get()] { return MakePluginEntry(*p); });
        }
        SetBuiltInPlugins(std::move(accessors));
        Data = std::make_unique<TAllPluginDataClass>(Store.get());
        Data->RegisterPlugins();
    }
    // The accessors would otherwise outlive the plug-ins they point to.
    void TearDown() override { SetBuiltInPlugins({}); }

    // Leaves DialogB and the states alone; base 70 gives 70, 71, 72, 73.
    void SetDialogs(int base)
    {
        for (std::size_t i = 0; i < Plugins.size(); ++i)
            Plugins[i]->DialogA = base + static_cast<int>(i);
    }

    std::unique_ptr<TZarnReg> Store;
    std::vector<std::unique_ptr<TFakePlugin>> Plugins;
    std::unique_ptr<TAllPluginDataClass> Data;
};

TEST_F(PluginStoreTest, RegistersTheBuiltInsInOrderAndReturnsToTheirDefaults)
{
    ASSERT_EQ(Data->GetPluginCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Data->GetPlugin(i)->GetName(), BuiltInPluginNames[i]);
        // Equal addresses show that the collection works on the plug-in's own state, not on a
        // copy.
        EXPECT_EQ(Data->GetState(i), &Plugins[i]->State());
    }
    SetDialogs(500);
    Data->DialogsToStates();
    Data->SetDefaults();
    EXPECT_EQ(Plugins[2]->State().A, 30);
    EXPECT_EQ(Plugins[2]->DialogA, 502); // the dialogs are left alone
}

TEST_F(PluginStoreTest, SnapshotsRestoreTheDialogsAndMayBeRestoredAgain)
{
    TAllPluginDataClass fresh(Store.get());
    // AddPlugin alone records neither default nor snapshot, so both calls below fail and A stays
    // 10.
    fresh.AddPlugin(Plugins[0].get(), Plugins[0]->GetState());
    EXPECT_EQ(FailureText([&] { fresh.RestoreStates(); }), "Trying to Restore plugin data that was not Saved");
    EXPECT_EQ(FailureText([&] { fresh.SetDefaults(); }), "Trying to set Default plugin data that was not Saved");
    EXPECT_EQ(Plugins[0]->State().A, 10);

    SetDialogs(100);
    // Only the dialogs were changed, so the 103 found later in a state shows that saving collects
    // the dialogs first.
    Data->SaveStates();
    for (int round = 0; round < 2; ++round) {
        SetDialogs(900);
        Data->RestoreStates();
        EXPECT_EQ(Plugins[1]->DialogA, 101);
        EXPECT_EQ(Plugins[3]->State().A, 103);
    }
}

TEST_F(PluginStoreTest, RoundTripsEveryStateThroughTheStore)
{
    SetDialogs(70);
    Data->SaveToRegistry();
    std::vector<uint8_t> bytes;
    for (const char* name : BuiltInPluginNames)
        EXPECT_TRUE(Store->ReadBinary(name, bytes)) << name;
    // Holds the last value read: 4 signature bytes and two 4-byte numbers.
    EXPECT_EQ(bytes.size(), 12u);

    // Overwrites dialogs and states, so that 70 to 73 can only come from the store.
    SetDialogs(0);
    Data->DialogsToStates();
    Data->LoadFromRegistry();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Plugins[i]->State().A, 70 + i);
        EXPECT_EQ(Plugins[i]->DialogA, 70 + i);
    }
}

TEST_F(PluginStoreTest, AMissingValueNamesThePluginAndStopsTheLoad)
{
    SetDialogs(70);
    Data->SaveToRegistry();
    TZarnReg other(std::make_unique<TRegistry>(tmp.file("other.ini")));
    other.SetProgramKey();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Store->ReadBinary("Wave Recorder", bytes));
    ASSERT_TRUE(other.WriteBinary("Wave Recorder", bytes));
    for (const char* name : {"Equalizer", "Sarvel Editor"}) {
        ASSERT_TRUE(Store->ReadBinary(name, bytes));
        ASSERT_TRUE(other.WriteBinary(name, bytes));
    }
    SetDialogs(0);
    Data->DialogsToStates();
    TAllPluginDataClass reader(&other);
    for (auto& plugin : Plugins)
        reader.AddPlugin(plugin.get(), plugin->GetState());
    EXPECT_EQ(FailureText([&] { reader.LoadFromRegistry(); }),
              "Error reading Program Registry for Real Time Converter");
    EXPECT_EQ(Plugins[0]->State().A, 70);
    // Loading goes in order and stops at the gap: the third plug-in keeps 2 although its stored
    // value is present.
    EXPECT_EQ(Plugins[2]->State().A, 2);
    EXPECT_EQ(Plugins[3]->State().A, 3);
    // The first state was loaded, but its dialog is not refreshed when the load stops early.
    EXPECT_EQ(Plugins[0]->Refreshed, 0);
}

TEST_F(PluginStoreTest, ADamagedValueReturnsThatPluginToItsDefaultsAndTheOthersStillLoad)
{
    SetDialogs(70);
    Data->SaveToRegistry();
    // Signature and the first number only: a reader stops half-way.
    ASSERT_TRUE(Store->WriteBinary("Real Time Converter", {'F', 'a', 'k', 'e', 0, 0, 0, 99}));
    SetDialogs(0);
    Data->DialogsToStates();
    // A damaged value, unlike a missing one, does not end the load: the failure still comes out,
    // but the other states are read and the dialogs refreshed.
    const std::string failure = FailureText([&] { Data->LoadFromRegistry(); });
    EXPECT_NE(failure, "(no failure)");
    EXPECT_EQ(Plugins[1]->State().A, 20); // the registration-time value, not 99
    EXPECT_EQ(Plugins[1]->State().B, 1);
    EXPECT_EQ(Plugins[0]->State().A, 70);
    EXPECT_EQ(Plugins[3]->State().A, 73);
    EXPECT_EQ(Plugins[3]->DialogA, 73);
}

TEST_F(PluginStoreTest, AStoreThatCannotWriteNamesThePlugin)
{
    TZarnReg unbound(std::make_unique<TRegistry>(tmp.file("unbound.ini"))); // no program key: every write fails
    TAllPluginDataClass writer(&unbound);
    writer.AddPlugin(Plugins[2].get(), Plugins[2]->GetState());
    EXPECT_EQ(FailureText([&] { writer.SaveToRegistry(); }), "Error writing Program Registry for Equalizer");
}

TEST_F(PluginStoreTest, GrowsPastTenEntries)
{
    TAllPluginDataClass many(Store.get());
    std::vector<std::unique_ptr<TFakePlugin>> extra;
    for (int i = 0; i < 12; ++i) {
        extra.push_back(std::make_unique<TFakePlugin>("P" + std::to_string(i)));
        extra.back()->DialogA = i;
        many.AddPlugin(extra.back().get(), extra.back()->GetState());
    }
    many.SaveStates();
    // Overwrites the twelfth dialog, so 11 can only return from the snapshot.
    extra[11]->DialogA = -1;
    many.RestoreStates();
    EXPECT_EQ(many.GetPluginCount(), 12);
    EXPECT_EQ(extra[11]->DialogA, 11);
}

} // namespace
