// XML form of persistent objects: file and string helpers, the "bXML" binary form and the
// attribute readers; base64 transport of 16-bit arrays.
#include "foundation/Serial.h"

#include "foundation/AlgData.h"
#include "foundation/Base64.h"
#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "foundation/XMLScan.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/MemoryFigure.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>

using namespace zarn::test;

namespace {

// A small persistent class with both forms, its old binary tag being "TToy".
struct TToy : TSerial, TXMLSerial {
    int Count = 1;
    double Ratio = 0.5;
    std::string Name = "toy";

    void WriteXML(TiXmlElement* element) const override
    {
        element->SetValue("Toy");
        element->SetAttribute("Version", 1);
        element->SetAttribute("Count", Count);
        SetXMLDoubleAttribute(element, "Ratio", Ratio);
        element->SetAttribute("Name", Name);
    }
    void ReadXML(const TiXmlElement* element) override
    {
        if (element->ValueStr() != "Toy")
            throw std::runtime_error("Toy data is damaged.");
        TToy read;
        ReadXMLIntAttribute(element, "Count", read.Count);
        ReadXMLDoubleAttribute(element, "Ratio", read.Ratio);
        if (const char* name = element->Attribute("Name"))
            read.Name = name;
        *this = read;
    }
    void WriteBinary(TBaseStream& stream) const override { WriteBinaryXML(stream, *this); }
    void ReadBinary(TBaseStream& stream) override
    {
        if (CheckSignature(stream, "TToy")) {
            ReadSignature(stream, "TToy");
            ReadVersion(stream, 0);
            std::int32_t count;
            ReadLong(stream, count);
            Count = count;
            return;
        }
        ReadBinaryXML(stream, *this);
    }
};

using zarn::test::FailureText;

// The failure as the program tells it (ExceptionText), or "(no failure)".
std::string ToldFailure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return ExceptionText(e);
    }
    return "(no failure)";
}

// Reads a toy from a text on each road a document takes: a string, a file, and the binary record
// that holds the text.
class XMLFileTest : public TempDirTest {
protected:
    using TRoad = std::pair<const char*, std::function<void(TToy&, const std::string&)>>;
    std::vector<TRoad> Roads()
    {
        return {
            {"string", [](TToy& read, const std::string& text) { read.FromXMLString(text); }},
            {"file",
             [this](TToy& read, const std::string& text) {
                 WriteFileText(tmp.file("toy.xml"), text);
                 read.LoadFromXMLFile(tmp.file("toy.xml"));
             }},
            {"binary",
             [](TToy& read, const std::string& text) {
                 TByteVector binary;
                 TMemStream out(binary);
                 WriteSignature(out, "bXML");
                 WriteString(out, text);
                 TMemStream in(binary);
                 read.ReadBinary(in);
             }},
        };
    }
    // Every text is refused as damaged on every road, and the toy read into is left as it was.
    template <class Texts> void ExpectDamagedOnEveryRoad(const Texts& texts)
    {
        for (const std::string& text : texts) {
            for (const auto& road : Roads()) {
                TToy read;
                const std::string failure = FailureText([&] { road.second(read, text); });
                const std::string told = road.first == std::string("file") ? tmp.file("toy.xml") + " is damaged"
                                                                           : "XML string is damaged.";
                EXPECT_EQ(failure, told) << road.first << " " << text.substr(0, 60);
                EXPECT_EQ(read.Count, 1) << road.first << " " << text.substr(0, 60);
            }
        }
    }
};

} // namespace

TEST(XMLSerial, StringFormRoundTrips)
{
    TToy toy;
    toy.Count = -12;
    toy.Ratio = 1234.5;
    toy.Name = "a \"quoted\" <name> & more";
    const std::string text = toy.GetXMLString();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("Ratio=\"1234.500000\""), std::string::npos) << text;
    TToy back;
    back.FromXMLString(text);
    EXPECT_EQ(back.Count, -12);
    EXPECT_EQ(back.Ratio, 1234.5);
    EXPECT_EQ(back.Name, toy.Name);

    for (const char* damaged : {"", "plain text", "<Toy Count=\"3\"", "<?xml version=\"1.0\"?>"})
        EXPECT_EQ(FailureText([&] { back.FromXMLString(damaged); }), "XML string is damaged.") << damaged;
    // A declaration or a comment before the element is fine.
    back.FromXMLString("<?xml version=\"1.0\"?><!-- c --><Toy Count=\"4\" Ratio=\"2\"/>");
    EXPECT_EQ(back.Count, 4);
}

TEST(XMLSerial, BinaryFormIsTheMarkerAndTheXMLText)
{
    TToy toy;
    TByteVector bytes;
    TMemStream out(bytes);
    toy.WriteBinary(out);
    const std::string text = toy.GetXMLString();
    ASSERT_EQ(bytes.size(), 8 + text.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "bXML");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.end()), text);

    TToy back;
    back.Count = 99;
    TMemStream in(bytes);
    back.ReadBinary(in);
    EXPECT_EQ(back.Count, 1);

    TByteVector old{'T', 'T', 'o', 'y', 0, 0, 0, 0, 0, 0, 0, 42};
    TMemStream oldIn(old);
    back.ReadBinary(oldIn);
    EXPECT_EQ(back.Count, 42);

    TByteVector neither{'b', 'X', 'Y', 'Z', 0, 0, 0, 0};
    TMemStream neitherIn(neither);
    EXPECT_EQ(FailureText([&] { back.ReadBinary(neitherIn); }), "Unknown data format signature");

    // The marker followed by XML of another class fails with the class's own text.
    TByteVector wrong;
    TMemStream wrongOut(wrong);
    WriteSignature(wrongOut, "bXML");
    WriteString(wrongOut, "<Other/>");
    TMemStream wrongIn(wrong);
    EXPECT_EQ(FailureText([&] { back.ReadBinary(wrongIn); }), "Toy data is damaged.");
}

TEST_F(XMLFileTest, FilesAreIndentedAndFailuresNameTheFile)
{
    TToy toy;
    toy.Count = 5;
    const std::string path = tmp.file("toy.xml");
    toy.SaveToXMLFile(path);
    const auto bytes = ReadFileBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "<Toy Version=\"1\" Count=\"5\" Ratio=\"0.500000\" Name=\"toy\" />\n");
    TToy back;
    back.LoadFromXMLFile(path);
    EXPECT_EQ(back.Count, 5);

    const std::string missing = tmp.file("no/such/toy.xml");
    EXPECT_EQ(FailureText([&] { toy.SaveToXMLFile(missing); }),
              "Cannot write to " + missing + "\n" + std::strerror(ENOENT));
    EXPECT_EQ(FailureText([&] { back.LoadFromXMLFile(missing); }), "File does not exist <" + missing + ">");
    WriteFileText(tmp.file("bad.xml"), "<Toy Count=\"1\"><Child></Toy>");
    EXPECT_EQ(FailureText([&] { back.LoadFromXMLFile(tmp.file("bad.xml")); }), tmp.file("bad.xml") + " is damaged");
    // A pipe in the file's place is not read (it would hold the reader until something writes).
    zarn::test::TFifoGuard pipe(tmp.file("pipe.xml"));
    EXPECT_EQ(FailureText([&] { back.LoadFromXMLFile(pipe.Path()); }),
              "This is not a regular file (a pipe, device or socket); it is not opened <" + pipe.Path() + ">");
    EXPECT_FALSE(pipe.Blocked());
}

// Nesting too deep for the parser's stack, or an element of far more attributes than the program
// writes (the parser takes a time that grows with their square), is damaged data on every road.
TEST_F(XMLFileTest, DeepNestingAndElementsOfManyAttributesAreDamagedData)
{
    const std::string toy = "<Toy Count=\"7\" Ratio=\"1\">";
    auto repeat = [](const std::string& part, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += part;
        return text;
    };
    auto attributes = [](int count, const std::string& value) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string(i) + "=" + value;
        return text;
    };
    const std::string deep = repeat("<a>", 200000);
    const std::string bom = "\xEF\xBB\xBF";
    // Nesting that the files of the program never need, however the tags are dressed up; also
    // behind a byte order mark, where a lead byte must not swallow the quote after it. Attributes
    // are counted in each element, unquoted, spaced or holding '=' and '>'.
    const std::string texts[] = {
        toy + deep,
        toy + repeat("<a x=\"/>\">", 200000),
        toy + repeat("<!-- c --><a b='>'><![CDATA[<]]>", 200000),
        bom + toy + deep,
        bom + toy + "<r b=\"\xE0\"x\">" + deep + "\">",
        "<Toy Count=\"7\"" + attributes(2000, "\"1\"") + "/>",
        toy + "<a" + attributes(256, "'=>'") + " b = \"\"/></Toy>",
        toy + "<a" + attributes(257, "1") + "></a></Toy>",
    };
    ExpectDamagedOnEveryRoad(texts);
    // Ordinary nesting, empty and closed elements, a byte order mark and CR LF are read as before,
    // and so are the attributes of many elements, '=' in texts, comments and CDATA, and an element of
    // as many attributes as the limit allows.
    const std::string fine = bom + toy + repeat("<a>", 60) + repeat("<b/><c></c></a>", 60) +
        repeat("<d/>\r\n", 100000) + repeat("<e" + attributes(200, "\"1\"") + "/>", 100) +
        repeat("= <!-- = --><![CDATA[=]]>", 300) + "<f" + attributes(256, "\"=\"") + "/></Toy>";
    for (const auto& road : Roads()) {
        TToy read;
        road.second(read, fine);
        EXPECT_EQ(read.Count, 7) << road.first;
    }
}

// A reference that the parser lets run over the closing quote of its value (or, in a text, over the
// start of a comment), or a declaration whose quoted value holds '>', makes the parser read on where
// a check that pairs quotes by the next one would take everything after as quoted: nesting and
// attributes far beyond the limits behind such a trick, and malformed references, are damaged data on
// every road. Well-formed references, declarations and single quotes read as before, and so does
// everything the program writes.
TEST_F(XMLFileTest, TextTheCheckCannotReadAsTheParserDoesIsDamagedData)
{
    auto repeat = [](const std::string& part, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += part;
        return text;
    };
    auto attributes = [](int count, char quote) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string(i) + "=" + quote + "1" + quote;
        return text;
    };
    const std::string nested = repeat("<a>", 300) + repeat("</a>", 300);
    const std::string declaration = "<?xml version=\"><r a=\"?>";
    const std::string damaged[] = {
        "<Toy Count=\"7\" Ratio=\"1\" Name=\"&#\"#1;\">" + nested + "</Toy>",
        "<Toy Count=\"7\" Ratio=\"1\" Name=\"&#\"#1;\"" + attributes(300, '"') + "/>",
        declaration + "<Toy Count=\"7\" Ratio=\"1\">" + nested + "</Toy>",
        declaration + "<Toy Count=\"7\" Ratio=\"1\"" + attributes(300, '"') + "/>",
        "<Toy Count='7' Ratio='1' Name='&#'#1;'>" + nested + "</Toy>",
        "<Toy Count='7' Ratio='1' Name='&#'#1;'" + attributes(300, '\'') + "/>",
        "<Toy Count=\"7\" Ratio=\"1\" Name=\"&#x\"x1;\">" + nested + "</Toy>",
        "<Toy Count=\"7\" Ratio=\"1\">&#<!--#1;" + nested + "--></Toy>",
        "<Toy Count=\"7\" Ratio=\"1\" Name=\"&#;\"/>",
        "<Toy Count=\"7\" Ratio=\"1\" Name=\"&#x;\"/>",
        "<Toy Count=\"7\" Ratio=\"1\" Name=\"&#12#3;\"/>",
        "<Toy Count=\"7\" Ratio=\"1\">&#;</Toy>",
    };
    ExpectDamagedOnEveryRoad(damaged);
    // The same shapes well formed, nested and with attributes up to the limits, and what the program
    // writes: control characters as "&#xNN;", quotes, '<', '>' and '&' as entities, and a value that
    // holds '"' in single quotes.
    const std::string references = "&#34;&#x22;&quot;&amp;&lt;&gt;&apos;&#x0A;&#9;&#x3c;";
    const std::string decoded = "\"\"\"&<>'\n\t<";
    const std::string fine[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Toy Count=\"7\" Ratio=\"1\" Name=\"" + references + "\">" +
            repeat("<a>", 255) + repeat("</a>", 255) + "</Toy>",
        "<?xml version='>' ?><Toy Count='7' Ratio='1' Name='" + references + "'" + attributes(253, '\'') + "/>",
        "<Toy Count=\"7\" Ratio=\"1\" Name=\"" + references + "\">&#60;!--&#x3C;" + nested.substr(0, 3 * 255) +
            repeat("</a>", 255) + "--></Toy>",
    };
    TToy written;
    written.Count = 7;
    written.Name = "\x01\x1F\t\n\r 'single' \"double\" <&> " + references;
    written.SaveToXMLFile(tmp.file("written.xml"));
    const auto savedBytes = ReadFileBytes(tmp.file("written.xml"));
    for (const std::string& text :
         {fine[0], fine[1], fine[2], written.GetXMLString(), std::string(savedBytes.begin(), savedBytes.end())}) {
        const std::string name = text.find("single") == std::string::npos ? decoded : written.Name;
        for (const auto& road : Roads()) {
            TToy read;
            road.second(read, text);
            EXPECT_EQ(read.Count, 7) << road.first << " " << text.substr(0, 60);
            EXPECT_EQ(read.Name, name) << road.first << " " << text.substr(0, 60);
        }
    }
}

// The check reads every construct the parser knows as the parser does (here under limits of 2 for
// both, which the parser's tree exceeds exactly where the check says so), and refuses text it could
// not follow byte by byte: a value that never closes, a character reference other than "&#" digits ";"
// or "&#x" hexadecimal digits ";".
TEST(XMLScan, ReadsTheTextAsTheParserDoes)
{
    const TXMLScan within = TXMLScan::Within, beyond = TXMLScan::BeyondLimits, damaged = TXMLScan::Damaged;
    const struct {
        const char* text;
        TXMLScan scan;
    } cases[] = {
        // Nesting and attributes: an empty element counts, a second outermost element too, and nothing
        // after text at the outermost level (the parser stops there).
        {"<r><a/></r>", within},
        {"<r><a><b/></a></r>", beyond},
        {"<r>x</r><a><b><c/></b></a>", beyond},
        {"<r/>text<a><b><c/></b></a>", within},
        {"<r a=\"1\" b='2'/>", within},
        {"<r a=1 b=2 c=3/>", beyond},
        // Quoted values hold '>', "/>", quotes of the other kind and "<!--"; comments, CDATA sections
        // and "<!" nodes hold no elements, a "<!" node ends at its first '>' whatever the quotes.
        {"<r a=\"x>y\" b='/>\"'/>", within},
        {"<r a=\"<!--\"><a><b/></a></r><!-- -->", beyond},
        {"<r><!-- <a><b/></a> --><![CDATA[<a><b/></a>]]></r>", within},
        {"<r><!x \"<a>\"><a><b/></a></r>", beyond},
        // A declaration's values are quoted, and may hold '>', in any case of its name.
        {"<?xml version=\"><r a=\"?><r><a><b/></a></r>", beyond},
        {"<?XML Version=\"1.0\" encoding='x'?><r/>", within},
        {"<r><?xml version=\"><a><b/></a>\"?></r>", within},
        // References.
        {"<r a=\"&#65;&#x41;&#x0a;&amp;&lt;&gt;&quot;&apos;&other; & x\">&#60; &lt;</r>", within},
        {"<r a=\"&#\"#1;\"><a><b/></a></r>", damaged},
        {"<r a='&#'#1;'/>", damaged},
        {"<r a=\"&#x\"x1;\"/>", damaged},
        {"<r>&#<!--#1;<a><b/></a>--></r>", damaged},
        {"<r a=\"&#;\"/>", damaged},
        {"<r a=\"&#x;\"/>", damaged},
        {"<r a=\"&#12#3;\"/>", damaged},
        {"<r a=\"&#1a;\"/>", damaged},
        {"<r a=\"&#65\"/>", damaged},
        // Values that never close, in an element and in a declaration, and other text the parser stops at.
        {"<r a=\"1><a><b/></a></r>", damaged},
        {"<r a='1><a><b/></a></r>", damaged},
        {"<?xml version=\"1.0?><r/>", damaged},
        {"<r a=\"1\"", damaged},
        {"<r><a></b></r>", damaged},
        {"<r><![CDATA[x</r>", damaged},
        {"", damaged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanXMLText(c.text, 2, 2), c.scan) << c.text;
}

// A file that is no text is refused without being read whole: text holds no zero byte, so reading
// stops at the first one (a hole of a sparse file reads as zeros), also after a whole element. A
// file larger than MaxXMLFileSize is refused by its size, unread, with the reason.
TEST_F(XMLFileTest, ZerosAndFilesTooLargeAreRefusedHavingReadLittle)
{
    const std::string path = tmp.file("toy.xml");
    const std::string toy = "<Toy Count=\"7\" Ratio=\"1\" />\n";
    const std::string damaged = path + " is damaged";
    const std::string tooLarge = "The file cannot be read (it is too large) <" + path + ">";
    const struct {
        std::uintmax_t size;
        std::string failure;
    } cases[] = {
        {toy.size() + 1, damaged},           // one zero byte after the element
        {MaxXMLFileSize, damaged},           // zeros after it up to the largest file read
        {MaxXMLFileSize + 1, tooLarge},      // one byte more
        {std::uintmax_t{6} << 30, tooLarge}, // gigabytes
    };
    for (const auto& c : cases) {
        WriteSparseFile(path, toy, c.size);
        TToy read;
        const std::uint64_t before = BytesReadByProcess();
        EXPECT_EQ(FailureText([&] { read.LoadFromXMLFile(path); }), c.failure) << c.size;
        EXPECT_LT(BytesReadByProcess() - before, 1u << 20) << c.size;
        EXPECT_EQ(read.Count, 1) << c.size;
    }
    WriteFileText(path, toy);
    TToy read;
    read.LoadFromXMLFile(path);
    EXPECT_EQ(read.Count, 7);
}

// What a document takes in memory depends on its elements more than on its size (a file of empty
// elements takes 56 times its size): every road refuses a document that would not fit in the memory
// the program can still get, before it builds any of it, and one that fits opens.
TEST_F(XMLFileTest, ADocumentThatWouldNotFitInMemoryIsRefusedUnbuilt)
{
    std::string text = "<Toy Count=\"7\" Ratio=\"1\">";
    for (int i = 0; i < 100000; ++i)
        text += "<x/>";
    text += "</Toy>";
    const std::string path = tmp.file("many.xml");
    WriteFileText(path, text);
    TByteVector binary;
    TMemStream out(binary);
    WriteSignature(out, "bXML");
    WriteString(out, text);
    const std::pair<const char*, std::function<void(TToy&)>> roads[] = {
        {"file", [&](TToy& read) { read.LoadFromXMLFile(path); }},
        {"string", [&](TToy& read) { read.FromXMLString(text); }},
        {"binary",
         [&](TToy& read) {
             TMemStream in(binary);
             read.ReadBinary(in);
         }},
    };
    zarn::test::MemoryFigure figure(0);
    // Too little for the text itself, then enough for the text (400 KB) but not for its elements.
    for (const std::uint64_t bytes : {std::uint64_t{256} << 10, std::uint64_t{8} << 20}) {
        figure.Set(bytes);
        for (const auto& road : roads) {
            TToy read;
            EXPECT_EQ(ToldFailure([&] { road.second(read); }), "No memory.") << road.first << " " << bytes;
            EXPECT_EQ(read.Count, 1) << road.first << " " << bytes;
        }
    }
    figure.Set(std::uint64_t{64} << 20);
    for (const auto& road : roads) {
        TToy read;
        road.second(read);
        EXPECT_EQ(read.Count, 7) << road.first;
    }
}

// The text of the binary form is read in blocks and refused at its first zero byte, which no text
// holds: a false count over a hole of a gigabyte (a sparse file reads as zeros) costs one block, in
// a plain object as in a preset; a zero byte after a whole element is damaged data too.
TEST_F(XMLFileTest, BinaryTextIsRefusedAtItsFirstZeroByteHavingReadLittle)
{
    const std::string path = tmp.file("object.bin");
    const std::string damaged = "XML string is damaged. <" + path + ">";
    const std::string toy = "<Toy Count=\"3\" Ratio=\"1\" />";
    const auto counted = [](std::uint32_t count) {
        return std::string{'b', 'X', 'M', 'L', char(count >> 24), char(count >> 16), char(count >> 8), char(count)};
    };
    const struct {
        std::string head;
        std::uintmax_t size;
        std::string failure;
    } cases[] = {
        {counted(0x3FFFFFF0), std::uintmax_t{1} << 30, damaged},
        {counted(0x3FFFFFF0) + toy, std::uintmax_t{1} << 30, damaged},
        {counted(std::uint32_t(toy.size() + 1)) + toy, 8 + toy.size() + 1, damaged},
        {counted(0x3FFFFFF0) + toy, 8 + toy.size(), "Can't read byte from stream. <" + path + ">"},
    };
    for (const auto& c : cases) {
        zarn::test::WriteSparseFile(path, c.head, c.size);
        TToy read;
        halgdat preset;
        for (TSerial* object : std::initializer_list<TSerial*>{&read, &preset}) {
            std::string error;
            const std::uint64_t before = BytesReadByProcess();
            EXPECT_FALSE(LoadSerialFromFile(path, *object, error)) << c.size;
            EXPECT_LT(BytesReadByProcess() - before, 1u << 20) << c.size;
            EXPECT_EQ(error, c.failure) << c.size;
        }
        EXPECT_EQ(read.Count, 1) << c.size;
    }
}

TEST(XMLAttributes, RequiredAndOptionalReaders)
{
    TiXmlElement element("E");
    element.SetAttribute("a", "12abc");
    element.SetAttribute("b", "abc");
    element.SetAttribute("c", " -7");
    element.SetAttribute("d", "2.5e1x");
    element.SetAttribute("e", "+.25");
    element.SetAttribute("f", "99999999999");
    element.SetAttribute("g", "0");
    element.SetAttribute("h", "-2147483648");
    element.SetAttribute("i", "2147483648");
    element.SetAttribute("j", "-2147483649");
    const std::string missingData = "Missing or incorrect data in saved file.";
    struct IntCase {
        const char* name;
        bool ok;
        int value;
    } ints[] = {{"a", true, 12}, {"b", false, 0},       {"c", true, -7},
                {"f", false, 0}, {"missing", false, 0}, {"h", true, std::numeric_limits<int>::min()},
                {"i", false, 0}, {"j", false, 0}};
    for (const IntCase& c : ints) {
        int value = 555;
        if (c.ok) {
            ReadXMLIntAttribute(&element, c.name, value);
            EXPECT_EQ(value, c.value) << c.name;
        } else {
            EXPECT_EQ(FailureText([&] { ReadXMLIntAttribute(&element, c.name, value); }), missingData) << c.name;
            EXPECT_EQ(value, 555) << c.name;
        }
        int optional = 555;
        EXPECT_EQ(QueryXMLIntAttribute(&element, c.name, optional), c.ok) << c.name;
        EXPECT_EQ(optional, c.ok ? c.value : 555) << c.name;
    }
    double number = 0;
    ReadXMLDoubleAttribute(&element, "d", number);
    EXPECT_EQ(number, 25.0);
    ReadXMLDoubleAttribute(&element, "e", number);
    EXPECT_EQ(number, 0.25);
    EXPECT_EQ(FailureText([&] { ReadXMLDoubleAttribute(&element, "b", number); }), missingData);
    bool flag = true;
    ReadXMLBoolAttribute(&element, "g", flag);
    EXPECT_FALSE(flag);
    ReadXMLBoolAttribute(&element, "a", flag);
    EXPECT_TRUE(flag);
}

TEST(XMLAttributes, NumbersDoNotDependOnTheLocale)
{
    // Where the machine has a locale with a decimal comma, switch to it; either way the text is "%f" in C.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    }
    const std::string text = FormatXMLDouble(-1234.5);
    TiXmlElement element("E");
    element.SetAttribute("v", "0.75");
    double value = 0;
    ReadXMLDoubleAttribute(&element, "v", value);
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(text, "-1234.500000") << (comma ? comma : "C locale only");
    EXPECT_EQ(value, 0.75);
    EXPECT_EQ(FormatXMLDouble(0.1), "0.100000");
}

TEST(Base64, KnownVectorsAndShorts)
{
    struct Case {
        std::vector<unsigned char> bytes;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{0x4D}, "TQ=="},
        {{0x4D, 0x61}, "TWE="},
        {{0x4D, 0x61, 0x6E}, "TWFu"},
        {{0xFF, 0xFE, 0xFD, 0x00}, "//79AA=="},
    };
    for (const Case& c : cases) {
        Hbase64IOStream from;
        from.DecodeFromString(c.text);
        EXPECT_EQ(from.GetBytes(), c.bytes) << c.text;
        EXPECT_EQ(from.EncodeToString(76), c.text);
    }
    Hbase64IOStream spaced;
    spaced.DecodeFromString("TW E=");
    EXPECT_EQ(spaced.GetBytes(), (std::vector<unsigned char>{0x4D, 0x61}));
    Hbase64IOStream single;
    single.DecodeFromString("T");
    EXPECT_TRUE(single.GetBytes().empty());

    Hbase64IOStream out;
    out.WriteShort(0x1234);
    out.WriteShort(-2);
    out.WriteShort(7);
    EXPECT_EQ(out.GetBytes(), (std::vector<unsigned char>{0x34, 0x12, 0xFE, 0xFF, 7, 0}));
    const std::string text = out.EncodeToString(0);
    EXPECT_TRUE(out.AtEnd());
    Hbase64IOStream in;
    in.DecodeFromString(text);
    short value = 0;
    in.ReadShort(value);
    EXPECT_EQ(value, 0x1234);
    in.ReadShort(value);
    EXPECT_EQ(value, -2);
    in.ReadShort(value);
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(in.AtEnd());
    in.ReadShort(value);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(value, 0);

    Hbase64IOStream odd;
    odd.DecodeFromString("TWFu"); // three bytes: one short and one byte left over
    odd.ReadShort(value);
    odd.ReadShort(value);
    EXPECT_TRUE(odd.AtEnd());
    EXPECT_EQ(value, 0x6E);
}
