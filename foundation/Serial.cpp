#include "foundation/Serial.h"

#include "foundation/FileCheck.h"
#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "foundation/XMLScan.h"
#include "platform/Memory.h"
#include "platform/Paths.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>

namespace {

const char* const XMLMarker = "bXML";

// The element a TXMLSerial writes into: named "Noname" until WriteXML names it.
TiXmlElement BuildElement(const TXMLSerial& object)
{
    TiXmlElement element("Noname");
    object.WriteXML(&element);
    return element;
}

// The first element of a parsed document, or null when the document is not well formed or holds none.
const TiXmlElement* FirstElement(const TiXmlDocument& document)
{
    return document.Error() ? nullptr : document.RootElement();
}

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The memory the parser takes for a document, measured with the system's parser in an optimised
// 64-bit build (each allocation with its header): 224 bytes an element, 128 an attribute, 128 a
// text or CDATA section, 112 a comment or other node. A name, value or text of up to 15 bytes lies
// within its node; a longer one takes a block of its own, which grows by doubling while the parser
// reads it: at most 3 bytes for each of its bytes (48 for 16 bytes, 1,936 for 1,000), and while the
// block grows the old one is held as well. A file of `<x/>` thus takes 56 times its size (224 MB
// for a million elements in 4 MB), the notes of a note document about 13 times theirs (1,376 bytes
// for a note of 9 attributes in about 100), its spectral frames about 2.3 times theirs (608 bytes
// for a frame of one value of 224 bytes).
constexpr std::uint64_t ElementCost = 224;
constexpr std::uint64_t AttributeCost = 128;
constexpr std::uint64_t TextCost = 128;
constexpr std::uint64_t LongStringCost = 3;
constexpr std::size_t LongString = 16;

// The memory that parsing the text and reading an object from it takes, never far below the real
// need, counted in one pass: every '<' that does not begin an end tag as an element, every '=' as
// an attribute, every '>' followed by something other than white space and '<' as the start of a
// text; the stretches between two of those '<' and '=' marks, where they are 16 bytes or longer,
// as long names, values or texts (a value or text that holds such marks is counted in parts, and
// every mark within it counts for more than the part of fewer than 16 bytes it may leave out); the
// longest stretch once more, for the old block while it grows. The text's size is added for what
// the object makes of the elements, which holds no more than their text. For 15,000,000 `<x/>` in
// 60 MB this gives 3.42 GB where parsing takes 3.27 GB; for a note document of 2,000,000 notes and
// 798,915 spectral frames in 406 MB, 4.13 GB where parsing takes 3.48 GB, its text included.
std::uint64_t DocumentMemoryNeed(std::string_view text)
{
    std::uint64_t elements = 0, attributes = 0, texts = 0, longBytes = 0;
    std::size_t longest = 0;
    std::size_t stretchStart = 0;
    const auto endStretch = [&](std::size_t at) {
        const std::size_t length = at - stretchStart;
        if (length >= LongString) {
            longBytes += length;
            longest = std::max(longest, length);
        }
        stretchStart = at + 1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            if (i + 1 < text.size() && text[i + 1] == '/')
                continue;
            ++elements;
            endStretch(i);
        } else if (c == '=') {
            ++attributes;
            endStretch(i);
        } else if (c == '>') {
            std::size_t next = i + 1;
            while (next < text.size() && IsBlank(text[next]))
                ++next;
            if (next < text.size() && text[next] != '<')
                ++texts;
        }
    }
    endStretch(text.size());
    return elements * ElementCost + attributes * AttributeCost + texts * TextCost + longBytes * LongStringCost +
        longest + text.size();
}

// Parses the text and returns its first element; null when the text is not well formed, holds no
// element, nests too deeply or holds an element of too many attributes, or is text the check before
// the parse cannot read exactly as the parser would (ScanXMLText). Throws std::bad_alloc,
// having built nothing, when the document would take more memory than the program can still get:
// the parsed tree, and the object read from it beside the text, or, where the caller lets the text
// go first (`textGoesFirst`), in the text's room, which is as large. Where `unspent` is given, it
// receives how much more the tree was reckoned to take than the memory the parse used up (see
// CheckReadingMemory).
// The text is read byte by byte whatever it declares (a UTF-8 byte order mark is skipped): texts
// pass through unchanged either way, while the parser's UTF-8 mode steps over bytes after a lead
// byte, a closing quote or the end of the text included.
const TiXmlElement* ParseDocument(const std::string& text, TiXmlDocument& document, bool textGoesFirst = false,
                                  std::uint64_t* unspent = nullptr)
{
    const char* start = text.c_str();
    if (text.starts_with("\xEF\xBB\xBF"))
        start += 3;
    const std::string_view parsed(start); // up to the first zero byte, where the parser stops too
    if (ScanXMLText(parsed) != TXMLScan::Within)
        return nullptr;
    const std::uint64_t need = DocumentMemoryNeed(parsed), treeNeed = need - parsed.size();
    if (!CanObtainMemory(textGoesFirst ? treeNeed : need))
        throw std::bad_alloc();
    const std::uint64_t before = unspent ? ObtainableMemory() : 0;
    document.Parse(start, nullptr, TIXML_ENCODING_LEGACY);
    if (unspent) {
        const std::uint64_t used = before - std::min(before, ObtainableMemory());
        *unspent = treeNeed - std::min(treeNeed, used);
    }
    return FirstElement(document);
}

// The indented text of a document, handed on in blocks as it is printed: no more than about a block
// of the text is held at a time, whatever the document's size. The text is the printer's own, byte
// for byte: its text is handed on and emptied after each element once it holds a block.
class TBlockPrinter final : public TiXmlPrinter {
public:
    explicit TBlockPrinter(const std::function<bool(const std::string&)>& write) : Write(write)
    {
        SetIndent("    ");
        SetLineBreak("\n");
    }
    bool VisitExit(const TiXmlElement& element) override
    {
        TiXmlPrinter::VisitExit(element);
        // A failed write ends the printing.
        return Size() < Block || Flush();
    }
    bool Flush()
    {
        const std::string& text = Str();
        const bool written = Write(text);
        // The printer's text, which it only ever appends to, starts again empty.
        const_cast<std::string&>(text).clear();
        return written;
    }

private:
    static constexpr std::size_t Block = 65536;
    const std::function<bool(const std::string&)>& Write;
};

// Refuses (std::bad_alloc) to read the object from the element of a parsed document when what it
// would build does not fit in the memory the program can still get, the document's included, less
// what the parse was reckoned to take beyond what it used (`unspent`, from ParseDocument). The
// object is thus checked against the room that the reckoning of the parse leaves, as a save's
// read-back, which parses the same text again beside the object, is checked: a document that opens
// passes it.
void CheckReadingMemory(const TXMLSerial& object, const TiXmlElement* element, std::uint64_t unspent)
{
    const std::uint64_t need = object.ReadingMemoryNeed(element);
    if (need > 0 && !CanObtainMemory(need + std::min(unspent, std::numeric_limits<std::uint64_t>::max() - need)))
        throw std::bad_alloc();
}

// The text read from a file, with CR LF and lone CR turned into LF, as the parser's own file reader
// does; false when it was not read, or is no text: text holds no zero byte, and reading stops after
// the first one.
bool TakeXMLFileText(bool read, std::string& text)
{
    if (!read)
        return false;
    if (!text.empty() && text.back() == '\0') // the reader stops after the first zero byte
        return false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lineEnd = text[i] == '\r';
        text[kept++] = lineEnd ? '\n' : text[i];
        if (lineEnd && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    text.resize(kept);
    return true;
}

// The file's text as TakeXMLFileText leaves it; false when the file cannot be read (`why` tells why:
// it could not be opened, could not be read or is larger than MaxXMLFileSize) or is no text (`why`
// is then Readable).
bool ReadXMLFileText(const std::string& fileName, std::string& text, TFileCheck& why)
{
    return TakeXMLFileText(ReadReadableText(fileName, text, MaxXMLFileSize, &why), text);
}

// The same for a file that is open (from its start): the temporary file of a save, which has no name
// to open it by where /proc is not mounted.
bool ReadXMLFileText(int file, std::string& text, TFileCheck& why)
{
    return TakeXMLFileText(ReadOpenText(file, text, MaxXMLFileSize, &why), text);
}

// Parses the number at the start of the text the way a stream extracts one: leading white space,
// an optional sign, then the number; what follows it is ignored.
template <class Number> bool ParseLeadingNumber(const char* text, Number& value)
{
    if (!text)
        return false;
    while (IsBlank(*text))
        ++text;
    const char* end = text + std::char_traits<char>::length(text);
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    const bool startsNumber = (*text >= '0' && *text <= '9') ||
        (std::is_floating_point_v<Number> && *text == '.' && text[1] >= '0' && text[1] <= '9');
    if (!startsNumber)
        return false;
    if constexpr (std::is_floating_point_v<Number>) {
        Number parsed{};
        if (std::from_chars(text, end, parsed, std::chars_format::general).ec != std::errc())
            return false;
        value = negative ? -parsed : parsed;
    } else {
        // The magnitude is read unsigned, so that the most negative value (which the writers produce
        // for it) reads back too.
        std::uintmax_t magnitude = 0;
        if (std::from_chars(text, end, magnitude).ec != std::errc())
            return false;
        using Limits = std::numeric_limits<Number>;
        const std::uintmax_t limit =
            negative ? std::uintmax_t(-(std::intmax_t(Limits::min()) + 1)) + 1 : std::uintmax_t(Limits::max());
        if (magnitude > limit)
            return false;
        value = negative ? Number(-std::intmax_t(magnitude - 1) - 1) : Number(magnitude);
    }
    return true;
}

template <class Number> void ReadRequiredAttribute(const TiXmlElement* element, const char* name, Number& value)
{
    Number parsed{};
    if (!element || !ParseLeadingNumber(element->Attribute(name), parsed))
        ThrowIncorrectData();
    value = parsed;
}

// The XML text of the binary form, a counted string, read in blocks of 64 KiB: the first zero byte,
// which no text holds, ends the reading as damaged data, so that a false count costs no more than
// a block. Room for the whole text is taken once a first block has shown no zero byte, and when the
// memory is there (else std::bad_alloc). A count beyond the data left is refused unread.
void ReadXMLText(TBaseStream& stream, std::string& text)
{
    const std::uint32_t count = ReadLongValue(stream);
    if (std::int64_t(count) > std::int64_t(stream.GetSize()) - stream.GetPosition())
        throw std::runtime_error(TranslateText("Can't read byte from stream.", 10198));
    constexpr std::size_t Block = 65536;
    text.clear();
    while (text.size() < count) {
        const std::size_t at = text.size();
        const std::size_t length = std::min<std::size_t>(Block, count - at);
        if (at > 0 && text.capacity() < count) {
            if (!CanObtainMemory(count))
                throw std::bad_alloc();
            text.reserve(count);
        }
        text.resize(at + length);
        if (stream.GetBytes(reinterpret_cast<unsigned char*>(text.data() + at), int(length)) != int(length))
            throw std::runtime_error(TranslateText("Can't read byte from stream.", 10198));
        if (std::memchr(text.data() + at, 0, length))
            throw std::runtime_error(TranslateText("XML string is damaged.", 10224));
    }
}

} // namespace

std::uint64_t TXMLSerial::ReadingMemoryNeed(const TiXmlElement*) const
{
    return 0;
}

void TXMLSerial::SaveToXMLFile(const std::string& fileName) const
{
    SaveToXMLFile(fileName, nullptr);
}

void TXMLSerial::SaveToXMLFile(const std::string& fileName, const std::function<void(const TiXmlElement*)>& check) const
{
    const std::string cannotWrite = CannotWriteToText(fileName);
    TAtomicFile file(fileName);
    bool written = file.IsOpen();
    if (written) {
        PrintFileText([&](const std::string& text) { return file.Write(text.data(), text.size()); });
        written = file.GetErrorCode() == 0;
    }
    if (written && check) {
        try {
            TiXmlDocument document;
            std::string text;
            TFileCheck why = TFileCheck::Readable;
            // Through the descriptor: the file may have no name (and no path under /proc) yet.
            if (!ReadXMLFileText(file.GetDescriptor(), text, why))
                throw std::runtime_error(why == TFileCheck::Readable ? TranslateText("XML string is damaged.", 10224)
                                                                     : FileCheckText(why));
            const TiXmlElement* element = ParseDocument(text, document, true);
            if (!element)
                throw std::runtime_error(TranslateText("XML string is damaged.", 10224));
            std::string().swap(text); // the parsed document holds what the check reads
            check(element);
        } catch (const std::exception& refused) {
            throw std::runtime_error(cannotWrite + "\n" + ExceptionText(refused));
        }
    }
    // A failed write or commit leaves no new file (the temporary one goes with `file`).
    if (!written || !file.Commit())
        throw std::runtime_error(CannotWriteToText(fileName, file.GetErrorText()));
}

std::string TXMLSerial::ToXMLFileText() const
{
    std::string whole;
    PrintFileText([&](const std::string& text) {
        whole += text;
        return true;
    });
    return whole;
}

void TXMLSerial::PrintFileText(const std::function<bool(const std::string&)>& write) const
{
    TiXmlDocument document;
    // Built in place in the document: a large object is not held twice.
    auto* element = new TiXmlElement("Noname");
    document.LinkEndChild(element);
    WriteXML(element);
    TBlockPrinter printer(write);
    document.Accept(&printer);
    printer.Flush();
}

void TXMLSerial::LoadFromXMLFile(const std::string& fileName)
{
    TiXmlDocument document;
    std::string text;
    TFileCheck check = TFileCheck::Readable;
    std::uint64_t unspent = 0;
    const TiXmlElement* element =
        ReadXMLFileText(fileName, text, check) ? ParseDocument(text, document, false, &unspent) : nullptr;
    // A pipe, folder or locked file in the file's place is told as such, and so is a file that is gone.
    if (check != TFileCheck::Readable)
        throw std::runtime_error(FileCheckText(check) + " <" + fileName + ">");
    if (!element)
        throw std::runtime_error(fileName + " " + TranslateText("is damaged", 10223));
    CheckReadingMemory(*this, element, unspent);
    ReadXML(element);
}

void TXMLSerial::ToXMLString(std::string& text) const
{
    const TiXmlElement element = BuildElement(*this);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    element.Accept(&printer);
    text = printer.Str();
}

std::string TXMLSerial::GetXMLString() const
{
    std::string text;
    ToXMLString(text);
    return text;
}

void TXMLSerial::FromXMLString(const std::string& text)
{
    TiXmlDocument document;
    std::uint64_t unspent = 0;
    const TiXmlElement* element = ParseDocument(text, document, false, &unspent);
    if (!element)
        throw std::runtime_error(TranslateText("XML string is damaged.", 10224));
    CheckReadingMemory(*this, element, unspent);
    ReadXML(element);
}

void WriteBinaryXML(TBaseStream& stream, const TXMLSerial& object)
{
    WriteSignature(stream, XMLMarker);
    WriteString(stream, object.GetXMLString());
}

void ReadBinaryXML(TBaseStream& stream, TXMLSerial& object)
{
    ReadSignature(stream, XMLMarker);
    std::string text;
    ReadXMLText(stream, text);
    object.FromXMLString(text);
}

void ReadXMLIntAttribute(const TiXmlElement* element, const char* name, int& value)
{
    ReadRequiredAttribute(element, name, value);
}

void ReadXMLDoubleAttribute(const TiXmlElement* element, const char* name, double& value)
{
    ReadRequiredAttribute(element, name, value);
}

void ReadXMLBoolAttribute(const TiXmlElement* element, const char* name, bool& value)
{
    int number = 0;
    ReadRequiredAttribute(element, name, number);
    value = number != 0;
}

bool QueryXMLIntAttribute(const TiXmlElement* element, const char* name, int& value)
{
    return element && ParseLeadingNumber(element->Attribute(name), value);
}

TiXmlElement* AddXMLChild(TiXmlElement* parent, const char* name)
{
    return static_cast<TiXmlElement*>(parent->LinkEndChild(new TiXmlElement(name)));
}

std::string FormatXMLDouble(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

void SetXMLDoubleAttribute(TiXmlElement* element, const char* name, double value)
{
    element->SetAttribute(name, FormatXMLDouble(value));
}

void ThrowIncorrectData()
{
    throw std::runtime_error(TranslateText("Missing or incorrect data in saved file.", 10722));
}
