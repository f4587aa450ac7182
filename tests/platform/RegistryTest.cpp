// The settings store: keys, typed values, binary values with their " Size" companions, and the
// program values read at start-up.
#include "platform/Registry.h"
#include "platform/Paths.h"
#include "platform/ZarnReg.h"
#include "tests/support/StoreChoice.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;
using namespace zarn::test;

namespace {

const std::string Root = TRegistry::ProgramKey;

class ZarnRegTest : public TempDirTest {
protected:
    std::string StoreFile() const { return tmp.file("store/registry.ini"); }

    // Writes raw values under the program key, bypassing TZarnReg's pairing of size and data.
    void Raw(const std::function<void(TRegistry&)>& write)
    {
        TRegistry reg(StoreFile());
        ASSERT_TRUE(reg.OpenKey(Root, true));
        write(reg);
    }

    std::unique_ptr<TZarnReg> Store()
    {
        auto store = std::make_unique<TZarnReg>(std::make_unique<TRegistry>(StoreFile()));
        store->SetProgramKey();
        return store;
    }
};

} // namespace

TEST(RegistryStore, DefaultFileLiesInTheUsersConfigFolder)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(TRegistry::DefaultStoreFile(), std::string(config) + "/Orvalen/ZARN 4.10 Kes/registry.ini");
    EXPECT_STREQ(TRegistry::ProgramKey, "\\Software\\Orvalen\\ZARN 4.10 Kes");
}

TEST_F(ZarnRegTest, BinaryValuesRoundTripWithTheirSizeValue)
{
    TZarnReg store(std::make_unique<TRegistry>(StoreFile()));
    store.SetProgramKey();
    std::vector<uint8_t> big(100000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7 + i / 256);
    const std::vector<std::vector<uint8_t>> cases = {
        {}, {0}, {'@', 'B', 'y', 't', 'e', '\n', '\r', '"', '\\', 0, 0xFF, '=', ';', '[', ']'}, big};
    for (const auto& data : cases) {
        ASSERT_TRUE(store.WriteBinary("Wave Recorder", data));
        std::vector<uint8_t> back = {9, 9};
        ASSERT_TRUE(store.ReadBinary("Wave Recorder", back));
        EXPECT_EQ(back, data);

        TRegistry reg(StoreFile());
        ASSERT_TRUE(reg.OpenKey(Root, false));
        EXPECT_EQ(reg.ReadInteger("Wave Recorder Size"), static_cast<int>(data.size()));
        EXPECT_EQ(reg.GetDataType("Wave Recorder"), TRegDataType::Binary);
    }
}

TEST_F(ZarnRegTest, ReadingFailsWithoutTouchingTheOutputOrCreatingTheKey)
{
    auto store = Store();
    std::vector<uint8_t> out = {1, 2, 3};
    // No store file at all: false, and reading does not create it.
    EXPECT_FALSE(store->ReadBinary("Options", out));
    EXPECT_FALSE(fs::exists(StoreFile()));
    EXPECT_FALSE(TRegistry(StoreFile()).KeyExists(Root));

    ASSERT_TRUE(store->WriteString("Language", "English"));
    EXPECT_TRUE(fs::exists(StoreFile()));
    EXPECT_FALSE(store->ReadBinary("Options", out)) << "never written";
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ZarnRegTest, SizeValueDecidesWhatAStoredValueMayBe)
{
    const std::vector<uint8_t> data = {10, 20, 30, 40};
    struct Case {
        const char* what;
        std::function<void(TRegistry&)> setup;
        bool ok;
        std::vector<uint8_t> expected;
    };
    const std::vector<Case> cases = {
        {"size equal",
         [&](TRegistry& r) {
             r.WriteInteger("X Size", 4);
             r.WriteBinary("X", data);
         },
         true, data},
        {"size larger: the real length wins",
         [&](TRegistry& r) {
             r.WriteInteger("X Size", 1000);
             r.WriteBinary("X", data);
         },
         true, data},
        {"data longer than its size",
         [&](TRegistry& r) {
             r.WriteInteger("X Size", 3);
             r.WriteBinary("X", data);
         },
         false,
         {}},
        {"binary value missing", [&](TRegistry& r) { r.WriteInteger("X Size", 4); }, true, {}},
        {"negative size",
         [&](TRegistry& r) {
             r.WriteInteger("X Size", -1);
             r.WriteBinary("X", {});
         },
         false,
         {}},
        {"size is text",
         [&](TRegistry& r) {
             r.WriteString("X Size", "four");
             r.WriteBinary("X", data);
         },
         false,
         {}},
        {"size is binary",
         [&](TRegistry& r) {
             r.WriteBinary("X Size", {4});
             r.WriteBinary("X", data);
         },
         false,
         {}},
        {"size missing", [&](TRegistry& r) { r.WriteBinary("X", data); }, false, {}},
        {"value is text",
         [&](TRegistry& r) {
             r.WriteInteger("X Size", 4);
             r.WriteString("X", "abcd");
         },
         false,
         {}},
    };
    for (const Case& c : cases) {
        fs::remove(StoreFile());
        Raw(c.setup);
        auto store = Store();
        std::vector<uint8_t> out = {7};
        EXPECT_EQ(store->ReadBinary("X", out), c.ok) << c.what;
        EXPECT_EQ(out, c.ok ? c.expected : std::vector<uint8_t>{7}) << c.what;
    }
}

TEST_F(ZarnRegTest, NothingWorksBeforeTheProgramKeyIsSet)
{
    TZarnReg store(std::make_unique<TRegistry>(StoreFile()));
    std::vector<uint8_t> out;
    EXPECT_FALSE(store.WriteBinary("Options", {1}));
    EXPECT_FALSE(store.WriteString("Language", "English"));
    EXPECT_FALSE(store.ReadBinary("Options", out));
    EXPECT_FALSE(fs::exists(StoreFile()));
    store.SetProgramKey();
    EXPECT_EQ(store.GetKeyPath(), "\\Software\\Orvalen\\ZARN 4.10 Kes");
    EXPECT_TRUE(store.WriteBinary("Options", {1}));
}

TEST_F(ZarnRegTest, AFailedWriteIsFalseAndKeepsTheStore)
{
    // The store's folder is a file: nothing can be created there.
    WriteFileText(tmp.file("blocked"), "x");
    TZarnReg blocked(std::make_unique<TRegistry>(tmp.file("blocked/registry.ini")));
    blocked.SetProgramKey();
    EXPECT_FALSE(blocked.WriteBinary("Options", {1, 2}));
    EXPECT_FALSE(blocked.WriteString("Language", "English"));

    // A name the store cannot hold fails without harming what is there.
    auto store = Store();
    ASSERT_TRUE(store->WriteBinary("Options", {1, 2}));
    const auto before = ReadFileBytes(StoreFile());
    EXPECT_FALSE(store->WriteBinary("a/b", {3}));
    EXPECT_FALSE(store->WriteString("", "x"));
    EXPECT_EQ(ReadFileBytes(StoreFile()), before);
}

TEST_F(ZarnRegTest, DamagedStoreFileReadsAsMissingValues)
{
    fs::create_directories(tmp.file("store"));
    WriteFileBytes(StoreFile(), {'[', 0xFF, 0,    '\n', '=', '=', '@', 'B', 'y', 't', 'e', 'A', 'r', 'r', 'a',
                                 'y', '(',  '\n', 'O',  'p', 't', 'i', 'o', 'n', 's', '%', '2', '0', 'S', 'i',
                                 'z', 'e',  '=',  '9',  '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '\n'});
    auto store = Store();
    std::vector<uint8_t> out = {5};
    EXPECT_FALSE(store->ReadBinary("Options", out));
    EXPECT_EQ(out, std::vector<uint8_t>{5});
}

TEST_F(ZarnRegTest, ProgramValuesComeFromDirAndLanguage)
{
    Raw([](TRegistry& r) {
        r.WriteString("Dir", "/opt/zarn/");
        r.WriteString("Language", "Deutsch");
    });
    CurrentLanguageName.clear();
    Store()->ReadProgramValues();
    EXPECT_EQ(GetProgramFolder(), "/opt/zarn");
    EXPECT_EQ(CurrentLanguageName, "Deutsch");

    // Without "Dir" (or without any store) the program folder is the executable's folder.
    fs::remove(StoreFile());
    Store()->ReadProgramValues();
    EXPECT_EQ(GetProgramFolder(), GetExecutableFolder());
    EXPECT_EQ(GetProgramFolder(), fs::canonical("/proc/self/exe").parent_path().string());
    EXPECT_EQ(CurrentLanguageName, "Deutsch") << "a missing store changes nothing";

    Raw([](TRegistry& r) {
        r.WriteString("Dir", "");
        r.WriteString("Language", "");
    });
    Store()->ReadProgramValues();
    EXPECT_EQ(GetProgramFolder(), GetExecutableFolder());
    EXPECT_EQ(CurrentLanguageName, "");
}

TEST_F(ZarnRegTest, KeysAreSectionsOfOneStore)
{
    TRegistry reg(StoreFile());
    EXPECT_FALSE(reg.OpenKey(Root + "\\Main Window", false));
    EXPECT_FALSE(reg.OpenKey("\\Software\\Other", true)) << "only the program key is kept";
    ASSERT_TRUE(reg.OpenKey(Root + "\\Main Window", true));
    reg.WriteInteger("Left", -12);
    reg.WriteString("Name", "Fenêtre = \"principale\", 1");
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("/Software/Orvalen/ZARN 4.10 Kes/Main Toolbar/Bar 1", true));
    reg.WriteBinary("State", {1, 2});
    reg.CloseKey();

    TRegistry again(StoreFile());
    EXPECT_TRUE(again.KeyExists(Root + "\\Main Window"));
    EXPECT_FALSE(again.KeyExists(Root + "\\Missing"));
    ASSERT_TRUE(again.OpenKey(Root, false));
    EXPECT_EQ(again.GetKeyNames(), (std::vector<std::string>{"Main Toolbar", "Main Window"}));
    EXPECT_TRUE(again.GetValueNames().empty());
    ASSERT_TRUE(again.OpenKey("Main Window", false)) << "relative to the open key";
    EXPECT_EQ(again.ReadInteger("Left"), -12);
    EXPECT_EQ(again.ReadString("Name"), "Fenêtre = \"principale\", 1");
    EXPECT_EQ(again.ReadString("Missing"), "");
    EXPECT_THROW(again.ReadInteger("Name"), ERegistryError);
    EXPECT_THROW(again.ReadInteger("Missing"), ERegistryError);
    EXPECT_THROW(again.ReadBinary("Left"), ERegistryError);
    EXPECT_EQ(again.GetDataType("Left"), TRegDataType::Integer);
    EXPECT_EQ(again.GetDataType("Name"), TRegDataType::String);
    EXPECT_EQ(again.GetDataType("Missing"), TRegDataType::None);
    EXPECT_TRUE(again.DeleteValue("Left"));
    EXPECT_FALSE(again.DeleteValue("Left"));

    EXPECT_TRUE(again.DeleteKey(Root + "\\Main Toolbar"));
    EXPECT_FALSE(again.KeyExists(Root + "\\Main Toolbar\\Bar 1"));
    EXPECT_FALSE(again.DeleteKey(Root)) << "the program key stays";
    EXPECT_TRUE(again.KeyExists(Root));
}

// A key's values are read from one reading of the store while the key stays open: reading all the
// values of a key of many reads the file about once, not once for each of them.
TEST_F(ZarnRegTest, AllValuesOfAKeyAreReadFromOneReadingOfTheStore)
{
    std::string text = "[Many]\n";
    for (int i = 0; i < 500; ++i)
        text += "Value" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    fs::create_directories(fs::path(StoreFile()).parent_path());
    WriteFileText(StoreFile(), text);
    TRegistry reg(StoreFile());
    const std::uint64_t before = BytesReadByProcess();
    ASSERT_TRUE(reg.OpenKey(Root + "\\Many", false));
    long sum = 0;
    for (const std::string& name : reg.GetValueNames())
        sum += reg.ReadInteger(name);
    EXPECT_EQ(sum, 499 * 500 / 2);
    EXPECT_LT(BytesReadByProcess() - before, 4 * text.size());
    // A write in between is read back.
    reg.WriteInteger("Value0", 7);
    EXPECT_EQ(reg.ReadInteger("Value0"), 7);
    EXPECT_EQ(reg.GetValueNames().size(), 500u);
}

TEST_F(ZarnRegTest, StoredDirNamesTheProgramFolderBeforeStartUpReadsIt)
{
    // A fresh process, so that nothing has asked for the program folder yet, with the program's store.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string config = tmp.file("config");
    EXPECT_EXIT(
        {
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            SetSettingsStoreMaker(&MakeUserStore);
            {
                TRegistry reg;
                if (!reg.OpenKey(Root, true))
                    std::exit(2);
                reg.WriteString("Dir", "/opt/zarn/");
            }
            const bool ok = GetProgramFolder() == "/opt/zarn";
            fs::remove_all(tmp.path()); // the child skips the fixture's clean-up
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Which store an executable chooses decides what its program-wide store sees of the user's store
// file: the program (the file store) reads and writes it; a headless tool (the empty store), or an
// executable that chooses no maker, neither reads nor writes it. Each choice replaces the one
// before it, whichever that was.
TEST(SettingsStoreChoice, OnlyTheFileStoreReadsAndWritesTheUsersStore)
{
    const TStoreChoice restore(&MakeEmptyStore);
    const std::string file = TRegistry::DefaultStoreFile();
    {
        TZarnReg user(std::make_unique<TRegistry>(file));
        user.SetProgramKey();
        ASSERT_TRUE(user.WriteString("Dir", "/opt/zarn"));
        ASSERT_TRUE(user.WriteString("Language", "Deutsch"));
        ASSERT_TRUE(user.WriteBinary("Options", {1, 2, 3}));
    }
    const struct {
        const char* name;
        TSettingsStoreMaker maker;
        bool seesTheUsersStore;
    } cases[] = {{"the program's", &MakeUserStore, true},
                 {"the tool's", &MakeEmptyStore, false},
                 {"none", nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetSettingsStoreMaker(&MakeUserStore);
        EXPECT_EQ(SetSettingsStoreMaker(c.maker), &MakeUserStore);
        TZarnReg store;
        store.SetProgramKey();
        std::vector<uint8_t> options;
        EXPECT_EQ(store.ReadBinary("Options", options), c.seesTheUsersStore);
        const std::vector<uint8_t> expected = c.seesTheUsersStore ? std::vector<uint8_t>{1, 2, 3} : std::vector<uint8_t>();
        EXPECT_EQ(options, expected);
        EXPECT_EQ(ReadStoredProgramFolder(), c.seesTheUsersStore ? "/opt/zarn" : "");
        CurrentLanguageName = "English";
        store.ReadProgramValues();
        EXPECT_EQ(CurrentLanguageName, c.seesTheUsersStore ? "Deutsch" : "English");
        EXPECT_EQ(GetProgramFolder(), c.seesTheUsersStore ? "/opt/zarn" : GetExecutableFolder());

        const std::vector<unsigned char> before = ReadFileBytes(file);
        EXPECT_EQ(store.WriteString("Language", "Dansk"), c.seesTheUsersStore);
        EXPECT_EQ(ReadFileBytes(file) != before, c.seesTheUsersStore);
    }
    SetProgramFolder("");
    CurrentLanguageName.clear();
    std::filesystem::remove(file);
}
