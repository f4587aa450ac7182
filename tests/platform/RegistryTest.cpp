// The settings store: keys, typed values, binary values with their " Size" companions, and the
// program values read at start-up.
#include "platform/Registry.h"
#include "platform/Paths.h"
#include "platform/ZarnReg.h"
#include "tests/support/StoreChoice.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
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

// QSettings reads a file again only when its size or its time of change differ from what it read:
// the store's writes, however quick and of whatever size, are all read back, by a key that stays
// open meanwhile as well as by a new one. (Where writes take less than a millisecond, as on the small
// file system below, the time of change alone does not tell them apart.)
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
    const SmallFileSystem disk(folder, 32 << 10);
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
        EXPECT_TRUE(ReadFileBytes(file) == before) << "the store file changed";
        EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"filler", "registry.ini"}));
        ASSERT_TRUE(reg.OpenKey(Root, false));
        EXPECT_EQ(reg.ReadString("Language"), "English");
    }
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
