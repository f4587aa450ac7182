// The settings store: keys, typed values, binary values with their " Size" companions, and the
// program values read at start-up.
#include "platform/Registry.h"
#include "platform/Paths.h"
#include "platform/ZarnReg.h"
#include "tests/support/StoreChoice.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QDateTime>
#include <QLockFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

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
        {"size without its value", [&](TRegistry& r) { r.WriteInteger("X Size", 4); }, false, {}},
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
    TRegistry reg(StoreFile());
    ASSERT_TRUE(reg.OpenKey(Root, false));
    EXPECT_THROW(reg.WriteValues({{"Fine", 1}, {"a\\b", std::string("x")}}), ERegistryError);
    EXPECT_FALSE(reg.ValueExists("Fine"));
    EXPECT_EQ(ReadFileBytes(StoreFile()), before);
}

// A failure the system caused keeps the system's reason; one of another cause (a missing value, a
// name the store cannot hold) has none, and a success forgets the last reason.
TEST_F(ZarnRegTest, AFailureKeepsTheSystemsReason)
{
    WriteFileText(tmp.file("blocked"), "x");                 // a file where the store's folder should be
    fs::create_directories(tmp.file("folder/registry.ini")); // a folder where the store file should be
    struct TCase {
        const char* Store;
        const char* Action;
        int Error;
    };
    for (const TCase& c :
         {TCase{"blocked/registry.ini", "write", ENOTDIR}, TCase{"blocked/registry.ini", "read", ENOTDIR},
          TCase{"folder/registry.ini", "write", EISDIR}, TCase{"folder/registry.ini", "read", EISDIR},
          TCase{"store/registry.ini", "read", 0}, TCase{"store/registry.ini", "bad name", 0}}) {
        SCOPED_TRACE(std::string(c.Store) + " " + c.Action);
        TZarnReg store(std::make_unique<TRegistry>(tmp.file(c.Store)));
        store.SetProgramKey();
        std::vector<uint8_t> out;
        const std::string action = c.Action;
        EXPECT_FALSE(action == "write"      ? store.WriteBinary("Options", {1})
                         : action == "read" ? store.ReadBinary("Options", out)
                                            : store.WriteString("a/b", "x"));
        EXPECT_EQ(store.GetFailureReason(), c.Error != 0 ? std::strerror(c.Error) : "");
    }
    TZarnReg store(std::make_unique<TRegistry>(tmp.file("folder/registry.ini")));
    store.SetProgramKey();
    EXPECT_FALSE(store.WriteString("Language", "English"));
    fs::remove(tmp.file("folder/registry.ini"));
    EXPECT_TRUE(store.WriteString("Language", "English"));
    EXPECT_EQ(store.GetFailureReason(), "");
}

// A binary value and its size value are one change of the store: where the file-size limit leaves
// room for the size value but not for the value, neither is written, and within it both are.
TEST_F(ZarnRegTest, ABinaryValueAndItsSizeAreWrittenTogetherOrNotAtAll)
{
    auto store = Store();
    ASSERT_TRUE(store->WriteString("Language", "English"));
    const std::vector<unsigned char> before = ReadFileBytes(StoreFile());
    const std::vector<uint8_t> state(1452, 7);
    {
        FileSizeLimit limit(before.size() + 64);
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(store->WriteBinary("Sarvel Editor", state));
    }
    EXPECT_TRUE(ReadFileBytes(StoreFile()) == before) << "the store file changed";
    std::vector<uint8_t> out = {1};
    EXPECT_FALSE(store->ReadBinary("Sarvel Editor", out));
    TRegistry reg(StoreFile());
    ASSERT_TRUE(reg.OpenKey(Root, false));
    EXPECT_FALSE(reg.ValueExists("Sarvel Editor Size"));

    ASSERT_TRUE(store->WriteBinary("Sarvel Editor", state));
    ASSERT_TRUE(store->ReadBinary("Sarvel Editor", out));
    EXPECT_EQ(out, state);
    reg.WriteValues({{"A", 1}, {"B", std::string("two")}, {"C", std::vector<uint8_t>{3}}});
    EXPECT_EQ(reg.ReadInteger("A"), 1);
    EXPECT_EQ(reg.ReadString("B"), "two");
    EXPECT_EQ(reg.ReadBinary("C"), std::vector<uint8_t>{3});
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

// ---------------------------------------------------------------------------------------------
// The store file is written whole or not at all, and reads back as written.

namespace {

QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// What a reader that never saw the file makes of it: QSettings keeps what it read of a path, so the
// file is read under a name of its own.
std::map<QString, QVariant> FreshlyRead(const std::string& file, const std::string& copyName)
{
    const std::string copy = (fs::path(file).parent_path() / copyName).string();
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    const QSettings settings(Q(copy), QSettings::IniFormat);
    EXPECT_EQ(settings.status(), QSettings::NoError);
    std::map<QString, QVariant> values;
    for (const QString& key : settings.allKeys())
        values[key] = settings.value(key);
    return values;
}

// A store of about `bytes` bytes: sections of texts and binary values.
void FillStore(const std::string& file, size_t bytes)
{
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKey(Root, true));
    reg.WriteString("Language", "English");
    for (int i = 0; fs::file_size(file) < bytes; ++i) {
        ASSERT_TRUE(reg.OpenKey(Root + "\\Window " + std::to_string(i % 5), true));
        reg.WriteBinary("Layout " + std::to_string(i), std::vector<uint8_t>(60, static_cast<uint8_t>(i)));
    }
}

} // namespace

// Every name and value the program may store comes back the same from a reader that reads the file
// afresh, however it has to be escaped or quoted.
TEST_F(ZarnRegTest, StoreFileReadsBackAsWritten)
{
    using namespace std::string_literals;
    const std::vector<std::string> sections = {"", "Main Window", "Main Toolbar\\Bar 1", "général 日本 😀",
                                               "a;b=c [d] \"e\" %20 #f", "General", "%General"};
    const std::vector<std::string> names = {"Left", "Options Size", " lead", "trail ", "x=y", ";c", "#c",
                                            "[s]", "%U0041", "@at", "é😀", "a.b-c_d", "tab\tbreak\n", "\"q\""};
    const std::vector<std::string> texts = {"", " ", " lead", "trail ", "a,b", "a;b", "a=b", ", , ,",
                                            "\"quoted\"", "back\\slash", "line\nbreak\r\n", "\t\x01\x1f\x7f",
                                            "\x01" "abc", "nul\0" "1f"s, "@ByteArray(x)", "@Variant(x)",
                                            "@DateTime(x)", "@Rect(1 2 3 4)", "@Invalid()", "@", "@@", "@String(x)",
                                            "é😀日本", "\\x41", "[General]", "; comment", "12", "-7"};
    std::vector<std::vector<uint8_t>> binaries = {{}, {0}, {0, '1', 'f'}, {'@', ')', '(', '"', ',', ';', ' '}};
    binaries.emplace_back();
    for (int b = 0; b < 256; ++b)
        binaries.back().push_back(static_cast<uint8_t>(b));
    const std::vector<int> integers = {INT_MIN, -1, 0, 42, INT_MAX};

    // The values expected, by QSettings key.
    std::map<QString, QVariant> expected;
    TRegistry reg(StoreFile());
    for (size_t s = 0; s < sections.size(); ++s) {
        SCOPED_TRACE(sections[s]);
        ASSERT_TRUE(reg.OpenKey(Root + "\\" + sections[s], true));
        const QString prefix = sections[s].empty() ? QString() : Q(reg.CurrentSection()) + "/";
        for (size_t n = 0; n < names.size(); ++n) {
            const std::string name = names[n];
            const size_t i = s * names.size() + n;
            switch (i % 3) {
            case 0:
                reg.WriteString(name, texts[i / 3 % texts.size()]);
                expected[prefix + Q(name)] = Q(texts[i / 3 % texts.size()]);
                break;
            case 1: {
                const std::vector<uint8_t>& data = binaries[i / 3 % binaries.size()];
                reg.WriteBinary(name, data);
                expected[prefix + Q(name)] =
                    QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
                break;
            }
            default:
                reg.WriteInteger(name, integers[i / 3 % integers.size()]);
                expected[prefix + Q(name)] = QString::number(integers[i / 3 % integers.size()]);
            }
        }
    }
    // Every text under every name once more, in the general section.
    ASSERT_TRUE(reg.OpenKey(Root, true));
    for (size_t t = 0; t < texts.size(); ++t) {
        reg.WriteString("Text " + std::to_string(t), texts[t]);
        expected["Text " + QString::number(t)] = Q(texts[t]);
    }
    const std::map<QString, QVariant> read = FreshlyRead(StoreFile(), "copy.ini");
    for (const auto& [key, value] : read)
        EXPECT_TRUE(expected.count(key)) << "unexpected " << key.toStdString();
    for (const auto& [key, value] : expected) {
        const auto found = read.find(key);
        ASSERT_NE(found, read.end()) << key.toStdString();
        EXPECT_EQ(found->second, value) << key.toStdString() << ": " << found->second.typeName() << " "
                                        << found->second.toString().toStdString();
    }

    // The store's own reading agrees.
    TRegistry again(StoreFile());
    ASSERT_TRUE(again.OpenKey(Root + "\\" + sections[3], false));
    EXPECT_EQ(again.ReadString(names[0]), texts[(3 * names.size()) / 3 % texts.size()]);
    ASSERT_TRUE(again.OpenKey(Root, false));
    for (size_t t = 0; t < texts.size(); ++t)
        EXPECT_EQ(again.ReadString("Text " + std::to_string(t)), texts[t]);
}

// Values the program never writes itself (written by hand, or by another program through QSettings)
// keep what they are when the program rewrites the store for a value of its own.
TEST_F(ZarnRegTest, ValuesWrittenByHandSurviveARewrite)
{
    fs::create_directories(fs::path(StoreFile()).parent_path());
    {
        QSettings other(Q(tmp.file("store/other.ini")), QSettings::IniFormat);
        other.setValue("List", QStringList{"a", " b ", "c,d", ""});
        other.setValue("Empty List", QStringList{});
        other.setValue("Variants", QVariantList{1, "two", QByteArray("3")});
        other.setValue("One Variant", QVariantList{5});
        // Texts that begin with '@' beside values of their own kind ("@@Rect(1 2 3 4), @Rect(1 2 3 4)").
        other.setValue("Escaped Texts", QVariantList{QString("@Rect(1 2 3 4)"), QRect(1, 2, 3, 4),
                                                     QString("@@Invalid()"), QVariant()});
        other.setValue("Rect", QRect(1, -2, 3, 4));
        other.setValue("Size", QSize(5, 6));
        other.setValue("Point", QPoint(-7, 8));
        other.setValue("Time", QDateTime::fromMSecsSinceEpoch(1234567890123, Qt::UTC));
        other.setValue("Number", 1.25);
        other.setValue("Flag", true);
        other.setValue("Invalid", QVariant());
        other.setValue("Main Window/Map", QVariantMap{{"k", 1}});
        other.setValue("Deep/Er/Key", "deep");
    }
    const std::vector<unsigned char> written = ReadFileBytes(tmp.file("store/other.ini"));
    std::string text(written.begin(), written.end());
    text += "\n[Hand]\n; a comment\nComma List = x, y ,z\nQuoted=\"p, q\", r\n";
    WriteFileText(StoreFile(), text);
    const std::map<QString, QVariant> before = FreshlyRead(StoreFile(), "before.ini");
    ASSERT_EQ(before.at("Hand/Comma List"), (QStringList{"x", "y", "z"}));

    TRegistry reg(StoreFile());
    ASSERT_TRUE(reg.OpenKey(Root + "\\Main Window", true));
    reg.WriteInteger("Left", 10);
    std::map<QString, QVariant> after = FreshlyRead(StoreFile(), "after.ini");
    EXPECT_EQ(after["Main Window/Left"], QVariant(QString("10")));
    after.erase("Main Window/Left");
    EXPECT_EQ(after, before);
    ASSERT_TRUE(reg.OpenKey(Root + "\\Hand", false));
    EXPECT_EQ(reg.ReadString("Comma List"), "x,y,z");
}

// ---------------------------------------------------------------------------------------------
// The store reads a file as QSettings reads it: files QSettings wrote, and files written by hand
// with every construct of the format (sections, key escapes, quotes, escapes, lists, comments,
// continued lines, typed values, broken lines) and random mixtures of them.

namespace {

// Keeps Qt's warnings about damaged values (which both readers give) out of the test's output.
class TQuietQt {
public:
    TQuietQt() : previous_(qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {})) {}
    ~TQuietQt() { qInstallMessageHandler(previous_); }
    TQuietQt(const TQuietQt&) = delete;
    TQuietQt& operator=(const TQuietQt&) = delete;

private:
    QtMessageHandler previous_;
};

std::string Printable(const QByteArray& text)
{
    return text.toPercentEncoding(" =[]\\\"@,;()%").toStdString();
}

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The keys and values QSettings reads from the text (through a file of a name of its own, which it
// has not read before), and whether it found the file well formed.
void ExpectReadAsQSettingsReadsIt(const std::string& folder, const QByteArray& text)
{
    SCOPED_TRACE(Printable(text));
    static int files = 0;
    const std::string file = folder + "/read" + std::to_string(++files) + ".ini";
    WriteFileBytes(file, std::vector<unsigned char>(text.begin(), text.end()));
    bool wellFormed = false;
    const TStoreValues values = ReadStoreText(text, &wellFormed);
    {
        const QSettings settings(Q(file), QSettings::IniFormat);
        const QStringList keys = settings.allKeys(); // reads every section
        EXPECT_EQ(wellFormed, settings.status() == QSettings::NoError);
        std::set<std::string> expectedKeys;
        std::set<std::string> readKeys;
        for (const QString& key : keys)
            expectedKeys.insert(Utf8(key));
        for (const QString& key : values.keys())
            readKeys.insert(Utf8(key));
        EXPECT_EQ(readKeys, expectedKeys);
        for (const QString& key : keys) {
            // QSettings finds a key only by its plain form (no empty parts).
            if (key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/')) ||
                key.contains(QLatin1String("//")))
                continue;
            const QVariant expected = settings.value(key);
            const QVariant read = values.value(key);
            EXPECT_TRUE(read == expected && read.typeId() == expected.typeId())
                << Utf8(key) << ": " << read.typeName() << " " << Utf8(read.toString()) << " instead of "
                << expected.typeName() << " " << Utf8(expected.toString());
        }
    }
    fs::remove(file);
}

// A random text of the pieces the format is made of.
QByteArray RandomStoreText(std::mt19937& random)
{
    static const char* const pieces[] = {"[",
                                         "]",
                                         "=",
                                         "\"",
                                         ";",
                                         ",",
                                         "\\",
                                         "\n",
                                         "\r",
                                         "\r\n",
                                         " ",
                                         "\t",
                                         "%",
                                         "%U",
                                         "%2F",
                                         "%20",
                                         "%U00E9",
                                         "%-1",
                                         "% 4",
                                         "%U0x41",
                                         "@",
                                         "@@",
                                         "@ByteArray(",
                                         "@Variant(",
                                         "@String(",
                                         "@Rect(",
                                         "@Size(",
                                         "@Point(",
                                         "@Invalid()",
                                         "@DateTime(",
                                         ")",
                                         "(",
                                         "a",
                                         "B",
                                         "general",
                                         "General",
                                         "%General",
                                         "x",
                                         "7",
                                         "41",
                                         "00e9",
                                         "\\x",
                                         "\\x4",
                                         "\\0",
                                         "\\101",
                                         "\\n",
                                         "\\t",
                                         "\\\"",
                                         "\\\\",
                                         "\\q",
                                         "\xc3\xa9",
                                         "\xc3",
                                         "\xa9",
                                         "\xff",
                                         "\xef\xbb\xbf",
                                         "1 2",
                                         "1 2 3 4",
                                         "0x",
                                         "k=",
                                         "\nk=",
                                         "\n[s]\n",
                                         "\n;c\n",
                                         "#"};
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    QByteArray text;
    for (int n = count(random); n > 0; --n)
        text += pieces[piece(random)];
    return text;
}

// A random text of characters the format escapes, quotes or takes for something else.
QString RandomText(std::mt19937& random)
{
    static const char16_t characters[] = {0,   1,    '\t', '\n', '\r', 0x1F,  ' ',   '"',    '%',    ',',   ';',
                                          '=', '@',  '[',  ']',  '\\', '/',   'a',   'Z',    '0',    '9',   'f',
                                          'x', 0x7F, 0x80, 0xE9, 0xFF, 0x100, 0x3A9, 0xFFFD, 0xD83D, 0xDE00};
    std::uniform_int_distribution<int> length(0, 8);
    std::uniform_int_distribution<size_t> character(0, std::size(characters) - 1);
    QString text;
    for (int n = length(random); n > 0; --n)
        text += QChar(characters[character(random)]);
    return text;
}

} // namespace

TEST_F(ZarnRegTest, StoreFilesReadAsQSettingsReadsThem)
{
    const TQuietQt quiet;
    const std::string folder = tmp.path().string();
    std::mt19937 random(4711);

    // Files QSettings wrote, of every kind of value under every kind of name.
    for (int round = 0; round < 60; ++round) {
        const std::string file = folder + "/written" + std::to_string(round) + ".ini";
        {
            QSettings written(Q(file), QSettings::IniFormat);
            for (int n = 0; n < 12; ++n) {
                QString key = RandomText(random).remove(QChar(0));
                if (n % 3 == 1)
                    key.prepend(QLatin1String("Section/"));
                if (n % 4 == 2)
                    key.prepend(RandomText(random).remove(QChar(0)) + QLatin1Char('/'));
                while (key.contains(QLatin1String("//")))
                    key.replace(QLatin1String("//"), QLatin1String("/x/"));
                if (key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/')))
                    key = QLatin1String("k") + QString::number(n);
                switch (n % 6) {
                case 0:
                    written.setValue(key, RandomText(random));
                    break;
                case 1:
                    written.setValue(key, RandomText(random).toLatin1());
                    break;
                case 2:
                    written.setValue(key, QStringList{RandomText(random), RandomText(random), RandomText(random)});
                    break;
                case 3:
                    written.setValue(key, QVariantList{RandomText(random), round, QByteArray("\0\1", 2)});
                    break;
                case 4:
                    written.setValue(key, QStringList{RandomText(random)});
                    break;
                default:
                    written.setValue(key, RandomText(random) + QLatin1Char('@') + RandomText(random));
                }
            }
            written.setValue("general/k", "g");
            written.setValue("General/k", "G");
            written.setValue("%General/k", "%G");
            written.setValue("Types/Rect", QRect(1, -2, 3, 4));
            written.setValue("Types/Size", QSize(5, 6));
            written.setValue("Types/Point", QPoint(-7, 8));
            written.setValue("Types/Time", QDateTime::fromMSecsSinceEpoch(1234567890123, Qt::UTC));
            written.setValue("Types/Number", 1.25);
            written.setValue("Types/Flag", true);
            written.setValue("Types/Invalid", QVariant());
            written.setValue("Types/Map", QVariantMap{{"k", 1}});
            written.setValue("Types/Empty List", QStringList{});
            written.setValue("Types/Escaped Texts", QVariantList{QString("@Rect(1 2 3 4)"), QRect(1, 2, 3, 4),
                                                                QString("@Size(1 2)"), QString("@@x")});
        }
        const std::vector<unsigned char> bytes = ReadFileBytes(file);
        ExpectReadAsQSettingsReadsIt(
            folder, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
        fs::remove(file);
    }

    // Files written by hand.
    const char* const byHand[] = {
        "k\xc3\xa9=1\n",
        "a%-1b=1\nc%+4d=2\ne% 41=3\nf%0x=4\ng%U0x41=5\nh%41 =6\ni%U 041=7\nj%4=8\n",
        "k=a\\t\nl=a\\x20\nm=a \\t \nn=\"a \"  \no=a\\\n \n",
        "k=\xc3\\x41\xa9\nl=\xff\xfe\nm=\xc3\"\xa9\"\nn=a\xc3\n",
        "k=\\x10041\nl=\\1234567\nm=\\xffff1\n",
        "k=a,b\nl=\"a,b\"\nm=a ,  b ,\nn=@a,@@b\no=@@x\np=,\nq=\"\" , \n",
        "k=@@Rect(1 2 3 4),@Invalid()\nl=@@@Point(1 2), @Point(1 2)\nm=@@Size(1 2), @@x\nn=@Size(1 2),@@Size(1 2)\n",
        "[general]\nk=1\n[%General]\nk=2\n[GENERAL]\nk=3\n[ general ]\nl=1\n",
        "# comment\nk=1\n",
        "[a\nk=1\n",
        "k=1;c\nl=\"x;y\";z\n; comment\n  ;comment\n",
        "k=\"a\nb\"\nl=2\nm=\"a\nn=x\"\n",
        "k=a\\\r\nb\nl=a\\\n\rb\nm=a\\\r\rb\n",
        "  [ s x ] junk\n  key  =  v  \n",
        "[a]\nb\\c=1\n[a\\b]\nc=2\n[a]\nb\\c=3\n",
        "k=@Rect(1 2 3 4)\nl=@Size(1  2)\nm=@Point(1 2\nn=@Invalid()\no=@String(a\\0b)\np=@ByteArray(\xc3\xa9)\n",
        "\xef\xbb\xbfk=1\n",
        "k=\\q\\?\\'\\a\\b\\f\\v\n",
        "=1\n k = \n",
        "k=1\nK=2\nk=3\n",
        "[%GENERAL]\nk=1\n[]\nk=2\n[a%2Fb]\nk=3\n[a/b]\nk=4\n",
        "a/b=1\n\\x=2\nx\\=3\n",
        "[a]\n[b]\n",
        "k=\"a\" b \"c\"\nl= \"a\" , \"b\"\n",
        "k=@Variant(junk)\nl=@DateTime()\nm=@Rect(1 2 3 x)\nn=@Rect(1 2 3 4))\no=@Rect(1)2 3 4)\n",
        "k=@ByteArray(a)b)\nl=@\nm=@@\nn=@ByteArray(\\x100)\n",
        "k=\\x\nl=\\xg\nm=\\\nn=\\8\n",
        "\r\nk=1\r\n\r\nl=2\n\rm=3\n",
        "[s]=\nk=1\n",
        "k=[x]\n",
        "k=\\",
        "k=\\x4",
        "k=\\07",
        "k=\"open",
        "[s]",
    };
    for (const char* text : byHand)
        ExpectReadAsQSettingsReadsIt(folder, text);

    // Random mixtures.
    for (int round = 0; round < 400; ++round)
        ExpectReadAsQSettingsReadsIt(folder, RandomStoreText(random));
}

// The store's writes, however quick and of whatever size, are all read back, by a key that stays
// open meanwhile as well as by a new one.
namespace {

void ExpectQuickWritesReadBack(const std::string& file, int writes)
{
    TRegistry writer(file);
    ASSERT_TRUE(writer.OpenKey(Root + "\\Main Window", true));
    writer.WriteString("Name", "value 0");
    TRegistry open(file);
    ASSERT_TRUE(open.OpenKey(Root + "\\Main Window", false));
    ASSERT_EQ(open.ReadString("Name"), "value 0");
    for (int i = 1; i < writes; ++i) {
        const std::string value = "value " + std::to_string(i % 10);
        writer.WriteString("Name", value);
        ASSERT_EQ(open.ReadString("Name"), value) << i;
        TRegistry fresh(file);
        ASSERT_TRUE(fresh.OpenKey(Root + "\\Main Window", false));
        ASSERT_EQ(fresh.ReadString("Name"), value) << i;
    }
}

} // namespace

TEST_F(ZarnRegTest, QuickWritesOfTheSameSizeAreAllReadBack)
{
    ExpectQuickWritesReadBack(StoreFile(), 20);
}

// A write that cannot be finished (past the file-size limit, as `ulimit -f` sets it) fails with the
// store's error and leaves the store file as it was, with nothing else in its folder; the writes
// within the limit still succeed afterwards.
TEST_F(ZarnRegTest, AWritePastTheFileSizeLimitKeepsTheStoreFile)
{
    const std::string folder = fs::path(StoreFile()).parent_path().string();
    for (const size_t size : {3000u, 5500u}) {
        SCOPED_TRACE(size);
        fs::remove_all(folder);
        FillStore(StoreFile(), size);
        const std::vector<unsigned char> before = ReadFileBytes(StoreFile());
        {
            FileSizeLimit limit(size > 4096 ? 4096 : 1024);
            ASSERT_TRUE(limit.Active());
            TRegistry reg(StoreFile());
            ASSERT_TRUE(reg.OpenKey(Root + "\\Main Window", true));
            EXPECT_THROW(reg.WriteBinary("Placement", std::vector<uint8_t>(2000, 1)), ERegistryError);
            EXPECT_THROW(reg.WriteString("Name", "x"), ERegistryError);
            ASSERT_TRUE(reg.OpenKey(Root, false));
            EXPECT_FALSE(reg.DeleteValue("Language"));
            EXPECT_FALSE(reg.DeleteKey(Root + "\\Window 1"));
            TZarnReg store(std::make_unique<TRegistry>(StoreFile()));
            store.SetProgramKey();
            EXPECT_FALSE(store.WriteBinary("Wave Recorder", {1, 2, 3}));
            EXPECT_EQ(store.GetFailureReason(), std::strerror(EFBIG));
        }
        EXPECT_TRUE(ReadFileBytes(StoreFile()) == before) << "the store file changed";
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"registry.ini"});
        TRegistry reg(StoreFile());
        ASSERT_TRUE(reg.OpenKey(Root, false));
        EXPECT_EQ(reg.ReadString("Language"), "English");
        EXPECT_NO_THROW(reg.WriteString("Language", "Deutsch"));
    }
}

namespace {

constexpr const char* FullDiskVariable = "ZARN_TEST_FULL_STORE_DISK";

} // namespace

// On a small file system of the test's own (memory, where writes are quick): quick writes are all
// read back, and on the full disk a write fails and the store file stays as it was, however little
// room is left.
TEST_F(ZarnRegTest, OnASmallFileSystemInItsOwnProcess)
{
    const char* variable = std::getenv(FullDiskVariable);
    if (!variable)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string folder = variable;
    SmallFileSystem disk(folder, 32 << 10);
    if (!disk.Active())
        std::exit(NoSmallFileSystem);
    const std::string file = folder + "/registry.ini";
    const std::string filler = folder + "/filler";
    ExpectQuickWritesReadBack(file, 200);
    for (const off_t room : {off_t(4096), off_t(0)}) {
        SCOPED_TRACE(room);
        fs::remove(filler);
        fs::remove(file);
        FillStore(file, 5000);
        const std::vector<unsigned char> before = ReadFileBytes(file);
        // Everything else filled, then `room` bytes given back.
        {
            std::vector<char> block(4096, 'x');
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            ASSERT_EQ(errno, ENOSPC);
            ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, static_cast<off_t>(fs::file_size(filler)) - room)), 0);
            ::close(fd);
        }
        TRegistry reg(file);
        ASSERT_TRUE(reg.OpenKey(Root + "\\Main Window", true));
        EXPECT_THROW(reg.WriteBinary("Placement", std::vector<uint8_t>(2000, 1)), ERegistryError);
        EXPECT_EQ(reg.GetSystemError(), ENOSPC);
        EXPECT_TRUE(ReadFileBytes(file) == before) << "the store file changed";
        EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"filler", "registry.ini"}));
        ASSERT_TRUE(reg.OpenKey(Root, false));
        EXPECT_EQ(reg.ReadString("Language"), "English");
    }
    // The same disk read-only: every write fails for that reason, and the store reads as it was.
    fs::remove(filler);
    const std::vector<unsigned char> before = ReadFileBytes(file);
    ASSERT_TRUE(disk.MakeReadOnly());
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKey(Root + "\\Main Window", true));
    EXPECT_THROW(reg.WriteBinary("Placement", {1}), ERegistryError);
    EXPECT_EQ(reg.GetSystemError(), EROFS);
    ASSERT_TRUE(reg.OpenKey(Root, false));
    EXPECT_FALSE(reg.DeleteValue("Language"));
    EXPECT_EQ(reg.GetSystemError(), EROFS);
    EXPECT_EQ(reg.ReadString("Language"), "English");
    EXPECT_TRUE(ReadFileBytes(file) == before) << "the store file changed";
}

TEST_F(ZarnRegTest, OnASmallFileSystemQuickWritesAreReadBackAndAFullDiskKeepsTheStore)
{
    if (std::getenv(FullDiskVariable))
        GTEST_SKIP();
    const int status =
        RunTestInOwnProcess("ZarnRegTest.OnASmallFileSystemInItsOwnProcess",
                            {std::string(FullDiskVariable) + "=" + tmp.path().string()}, std::chrono::seconds(120));
    if (status == NoSmallFileSystem)
        GTEST_SKIP() << "the system refused a file system of the test's own (only root may mount one)";
    EXPECT_EQ(status, 0);
}

// ---------------------------------------------------------------------------------------------
// File systems that keep file times to the second (ext4 with 128-byte inodes) or to two seconds
// (FAT): a file replaced by another of the same size within that time, even under the same inode
// number, looks the same to anything but its bytes. Every read after a write gives the last value
// written, whoever wrote it.

namespace {

constexpr const char* CoarseTimesVariable = "ZARN_TEST_COARSE_TIMES";
constexpr const char* ImageFolderVariable = "ZARN_TEST_IMAGE_FOLDER";
// The exit status of the part in a process of its own when the system refused a file system of the
// test's own; the reason is in the folder's file "refused".
constexpr int NoImageFileSystem = 77;

// The program's path as found on PATH ("" when it is not there).
std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// Runs the program (its output dropped) and waits for it: its exit status, -1 when it did not run
// or did not exit.
int RunProgram(const std::vector<std::string>& arguments)
{
    std::vector<std::string> copies = arguments;
    std::vector<char*> pointers;
    for (std::string& argument : copies)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A file system in an image file of its own, mounted on a folder in this process's own mount
// namespace, so that whenever the process ends, however it ends, the mount ends with it: the ext4
// one through a loop device that is let go with the mount, the FAT one through its server (a
// process that ends with this one). Only for a test in a process of its own (RunTestInOwnProcess),
// the mount seen by the calling thread and the processes it starts.
class TImageFileSystem {
public:
    enum class TKind { SecondTimes, TwoSecondTimes };

    TImageFileSystem(TKind kind, const std::string& image, const std::string& folder) : folder_(folder)
    {
        if (::getuid() != 0) {
            refused_ = "only root may mount a file system of the test's own";
            return;
        }
        const char* device = kind == TKind::SecondTimes ? "/dev/loop-control" : "/dev/fuse";
        if (::access(device, F_OK) != 0) {
            refused_ = std::string("the system has no ") + device;
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            refused_ = "the system refused a mount namespace of the test's own";
            return;
        }
        fs::create_directories(folder);
        {
            const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const bool sized = fd >= 0 && ::ftruncate(fd, 8 << 20) == 0;
            if (fd >= 0)
                ::close(fd);
            if (!sized) {
                problem_ = "cannot make the image file " + image;
                return;
            }
        }
        if (kind == TKind::SecondTimes) {
            if (RunProgram({"mkfs.ext4", "-q", "-F", "-I", "128", image}) != 0)
                problem_ = "mkfs.ext4 failed";
            else if (RunProgram({"mount", "-t", "ext4", "-o", "loop", image, folder}) != 0)
                problem_ = "mounting the ext4 image failed";
            else
                mounted_ = true;
            return;
        }
        if (RunProgram({"mkfs.vfat", image}) != 0) {
            problem_ = "mkfs.vfat failed";
            return;
        }
        const std::string server = FindProgram("fusefat");
        if (server.empty()) {
            problem_ = "fusefat is not installed";
            return;
        }
        const pid_t parent = ::getpid();
        server_ = ::fork();
        if (server_ == 0) {
            // Ends with the test's process, however that ends; its messages are not the test's.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const char* arguments[] = {server.c_str(), "-f", "-o", "rw+", image.c_str(), folder.c_str(), nullptr};
            ::execv(server.c_str(), const_cast<char* const*>(arguments));
            ::_exit(127);
        }
        if (server_ < 0) {
            problem_ = "cannot start fusefat";
            return;
        }
        // The server mounts the file system once it runs.
        constexpr long FuseMagic = 0x65735546;
        for (int i = 0; i < 3000 && !mounted_; ++i) {
            struct statfs info {};
            int status = 0;
            if (::waitpid(server_, &status, WNOHANG) == server_) {
                server_ = -1;
                problem_ = "fusefat ended without mounting the image";
                return;
            }
            mounted_ = ::statfs(folder.c_str(), &info) == 0 && info.f_type == FuseMagic;
            if (!mounted_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!mounted_)
            problem_ = "fusefat did not mount the image";
    }

    ~TImageFileSystem()
    {
        if (mounted_ && ::umount2(folder_.c_str(), 0) != 0)
            ::umount2(folder_.c_str(), MNT_DETACH);
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
    }

    TImageFileSystem(const TImageFileSystem&) = delete;
    TImageFileSystem& operator=(const TImageFileSystem&) = delete;

    // Why the system did not allow the file system ("" when it did).
    const std::string& Refused() const { return refused_; }
    bool Mounted() const { return mounted_; }
    // What went wrong where the system allowed it.
    const std::string& Problem() const { return problem_; }

private:
    std::string folder_;
    std::string refused_;
    std::string problem_;
    bool mounted_ = false;
    pid_t server_ = -1;
};

// Replaces the store file as another process does: a file of its own renamed over the store file,
// by a process of its own.
void WriteAsAnotherProcess(const std::string& file, const std::string& text)
{
    const std::string temporary = file + ".other";
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0 && ::close(fd) == 0 && ::rename(temporary.c_str(), file.c_str()) == 0;
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

int ReadK(const std::string& file)
{
    TRegistry reader(file);
    EXPECT_TRUE(reader.OpenKey(Root, false));
    return reader.ReadInteger("k");
}

} // namespace

TEST_F(ZarnRegTest, OnCoarseFileTimesInItsOwnProcess)
{
    const char* kind = std::getenv(CoarseTimesVariable);
    const char* folder = std::getenv(ImageFolderVariable);
    if (!kind || !folder)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const TImageFileSystem disk(std::string(kind) == "fat" ? TImageFileSystem::TKind::TwoSecondTimes
                                                           : TImageFileSystem::TKind::SecondTimes,
                                std::string(folder) + "/image", std::string(folder) + "/mounted");
    if (!disk.Refused().empty()) {
        WriteFileText(std::string(folder) + "/refused", disk.Refused());
        std::exit(NoImageFileSystem);
    }
    ASSERT_TRUE(disk.Mounted()) << disk.Problem();
    const std::string file = std::string(folder) + "/mounted/registry.ini";
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        TRegistry writer(file);
        ASSERT_TRUE(writer.OpenKey(Root, true));
        writer.WriteInteger("k", 1);
        ASSERT_EQ(ReadK(file), 1);
        writer.WriteInteger("k", 2);
        writer.WriteInteger("k", 3);
        EXPECT_EQ(ReadK(file), 3);

        // A reader that keeps its key open, and one that opens it again; another store object
        // writes meanwhile.
        TRegistry reader(file);
        ASSERT_TRUE(reader.OpenKey(Root, false));
        EXPECT_EQ(reader.ReadInteger("k"), 3);
        TRegistry other(file);
        ASSERT_TRUE(other.OpenKey(Root, false));
        other.WriteInteger("k", 4);
        EXPECT_EQ(reader.ReadInteger("k"), 4);
        other.WriteInteger("k", 5);
        EXPECT_EQ(reader.ReadInteger("k"), 5);
        EXPECT_EQ(ReadK(file), 5);

        // Another process replaces the file twice, with files of the same size.
        WriteAsAnotherProcess(file, "[General]\nk=6\n");
        ASSERT_TRUE(reader.OpenKey(Root, false));
        EXPECT_EQ(reader.ReadInteger("k"), 6);
        WriteAsAnotherProcess(file, "[General]\nk=7\n");
        ASSERT_TRUE(reader.OpenKey(Root, false));
        EXPECT_EQ(reader.ReadInteger("k"), 7);
        EXPECT_EQ(ReadK(file), 7);
        // And the store's next write starts from what the other process left.
        WriteAsAnotherProcess(file, "[General]\nk=8\nother=9\n");
        writer.WriteInteger("k", 1);
        ASSERT_TRUE(reader.OpenKey(Root, false));
        EXPECT_EQ(reader.ReadInteger("other"), 9);
        EXPECT_EQ(reader.ReadInteger("k"), 1);
        fs::remove(file);
    }
}

TEST_F(ZarnRegTest, OnFileSystemsWithCoarseFileTimesEveryReadGivesTheLastValueWritten)
{
    if (std::getenv(CoarseTimesVariable))
        GTEST_SKIP();
    std::string refused;
    for (const char* kind : {"ext4", "fat"}) {
        SCOPED_TRACE(kind);
        const std::string folder = tmp.file(kind);
        fs::create_directories(folder);
        const int status = RunTestInOwnProcess(
            "ZarnRegTest.OnCoarseFileTimesInItsOwnProcess",
            {std::string(CoarseTimesVariable) + "=" + kind, std::string(ImageFolderVariable) + "=" + folder},
            std::chrono::seconds(240));
        if (status == NoImageFileSystem) {
            const std::vector<unsigned char> reason = ReadFileBytes(folder + "/refused");
            refused += std::string(kind) + ": " + std::string(reason.begin(), reason.end()) + "; ";
            continue;
        }
        EXPECT_EQ(status, 0);
    }
    if (!refused.empty())
        GTEST_SKIP() << refused;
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

// ---------------------------------------------------------------------------------------------
// The lock of the store's writes is the system's: it goes with the program that holds it.

namespace {

// A process of its own that takes the store's lock, by the store's own lock or by Qt's lock file (as
// QSettings takes it), and then waits to be killed.
PausedChild LockHolder(const std::string& storeFile, bool qtLockFile)
{
    return PausedChild([&storeFile, qtLockFile] {
        if (qtLockFile)
            return (new QLockFile(Q(storeFile + ".lock")))->tryLock(0); // held until the process is killed
        return (new TStoreFileLock(storeFile))->IsHeld();
    });
}

// Writes k = value in a process of its own, which an alarm ends after 20 s should the write hang (a write that
// waits for a lock nobody holds). Returns the process; WriteFinished tells how it ended.
pid_t StartWritingK(const std::string& file, int value)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        try {
            TRegistry writer(file);
            ::_exit(writer.OpenKey(Root, false) ? (writer.WriteInteger("k", value), 0) : 2);
        } catch (...) {
            ::_exit(3);
        }
    }
    return child;
}

// 0 when the writer exited having written; otherwise the signal or status that ended it.
std::string WriteFinished(pid_t writer)
{
    int status = 0;
    if (writer <= 0 || ::waitpid(writer, &status, 0) != writer)
        return "no writer";
    if (WIFSIGNALED(status))
        return std::string("ended by ") + strsignal(WTERMSIG(status));
    return WEXITSTATUS(status) == 0 ? std::string() : "failed with " + std::to_string(WEXITSTATUS(status));
}

// Whether `done` holds within 30 s, looked at every 10 ms.
bool PollUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 3000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Whether the process waits for a lock, as /proc/locks shows the waiters ("-> FLOCK ... pid"); no
// value when the system does not show its locks.
std::optional<bool> WaitsForALock(pid_t process)
{
    std::ifstream locks("/proc/locks");
    if (!locks)
        return std::nullopt;
    std::string line;
    const std::string pid = " " + std::to_string(process) + " ";
    while (std::getline(locks, line))
        if (line.find("->") != std::string::npos && line.find(pid) != std::string::npos)
            return true;
    return false;
}

} // namespace

// A lock left by a program that was killed holds no write, whatever its lock file names: here, after
// the holder was killed, the file names a program that runs (this test's process, its name and its
// host, as a process number that came back to a running program does in a container). The write
// runs at once; a write that waited would be ended by its alarm.
TEST_F(ZarnRegTest, ALockOfAKilledProgramHoldsNoWrite)
{
    const std::string file = StoreFile();
    Raw([](TRegistry& reg) { reg.WriteInteger("k", 0); });
    // What Qt's lock file of this running process says.
    QByteArray live;
    {
        QLockFile probe(Q(tmp.file("probe.lock")));
        ASSERT_TRUE(probe.tryLock(0));
        const std::vector<unsigned char> bytes = ReadFileBytes(tmp.file("probe.lock"));
        live = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    ASSERT_TRUE(live.startsWith(QByteArray::number(::getpid()) + '\n'));
    int value = 0;
    for (const bool qtLockFile : {false, true}) {
        SCOPED_TRACE(qtLockFile ? "Qt's lock file" : "the store's lock");
        {
            PausedChild holder = LockHolder(file, qtLockFile);
            ASSERT_TRUE(holder.StepTaken());
            holder.Kill();
        }
        WriteFileText(file + ".lock", live.toStdString());
        EXPECT_EQ(WriteFinished(StartWritingK(file, ++value)), "");
        EXPECT_EQ(ReadK(file), value);
        EXPECT_FALSE(fs::exists(file + ".lock")) << "the lock file outlives the write";
    }
}

// A write waits while another program holds the lock, and runs as soon as that program ends.
TEST_F(ZarnRegTest, AWriteWaitsForTheProgramThatHoldsTheLock)
{
    const std::string file = StoreFile();
    Raw([](TRegistry& reg) { reg.WriteInteger("k", 1); });
    for (const bool qtLockFile : {false, true}) {
        SCOPED_TRACE(qtLockFile ? "Qt's lock file" : "the store's lock");
        PausedChild holder = LockHolder(file, qtLockFile);
        ASSERT_TRUE(holder.StepTaken());
        const pid_t writer = StartWritingK(file, 2);
        ASSERT_GT(writer, 0);
        // A holder of Qt's kind holds the system's lock on the same file as well.
        if (!WaitsForALock(writer))
            std::printf("[ NOTE     ] /proc/locks is missing: the wait is not looked at\n");
        else
            EXPECT_TRUE(PollUntil([&] { return *WaitsForALock(writer); })) << "the writer does not wait for the lock";
        EXPECT_EQ(ReadK(file), 1) << "written while the lock was held";
        holder.Kill();
        EXPECT_EQ(WriteFinished(writer), "");
        EXPECT_EQ(ReadK(file), 2);
        Raw([](TRegistry& reg) { reg.WriteInteger("k", 1); });
    }
}
