#include "foundation/XMLScan.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The parser's classes of bytes, each found with the same function of the C library called the
// same way, so that the two agree in every locale. Bytes from 127 up may begin and continue names.
enum : unsigned char { WhiteSpace = 1, NameStart = 2, NameByte = 4 };

std::array<unsigned char, 256> ByteClasses()
{
    std::array<unsigned char, 256> classes{};
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        const unsigned char byte = static_cast<unsigned char>(i);
        if (std::isspace(byte) || c == '\n' || c == '\r')
            classes[byte] |= WhiteSpace;
        if ((byte < 127 ? std::isalpha(byte) != 0 : true) || c == '_')
            classes[byte] |= NameStart;
        if ((byte < 127 ? std::isalnum(byte) != 0 : true) || c == '_' || c == '-' || c == '.' || c == ':')
            classes[byte] |= NameByte;
    }
    return classes;
}

// The parser compares "<?xml" and the keywords of a declaration ignoring case through tolower() of
// the byte as a (signed) char.
int Lower(char c)
{
    return std::tolower(c);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The pass over one text: each reading function takes the position where the parser's function of
// the same construct begins and returns where the parser goes on, or Stop where the parser stops
// reading (or the pass cannot follow it), having set Result when that is for the limits.
class TScan {
public:
    TScan(std::string_view text, int maxDepth, int maxAttributes)
        : Text(text), Size(text.size()), MaxDepth(maxDepth), MaxAttributes(maxAttributes)
    {
    }

    TXMLScan Run()
    {
        if (Text.empty())
            return TXMLScan::Damaged;
        // The outermost level: nodes one after the other, until something other than markup. An
        // element begins with '<' and a byte that may begin a name (which '?' and '!' never are);
        // any other '<' begins a declaration, comment, CDATA section or a node read up to its '>'.
        std::size_t p = SkipWhiteSpace(0);
        while (p < Size && Text[p] == '<') {
            p = Is(At(p + 1), NameStart) ? Elements(p) : OtherNode(p);
            if (p == Stop)
                return Result;
            p = SkipWhiteSpace(p);
        }
        return TXMLScan::Within;
    }

private:
    static constexpr std::size_t Stop = std::string_view::npos;

    // An element that is open: its name, which its closing tag repeats.
    struct TOpen {
        std::size_t Name;
        std::size_t Length;
    };

    const std::string_view Text;
    const std::size_t Size;
    const int MaxDepth;
    const int MaxAttributes;
    // Found when the pass begins, in the locale then in force, as the parser finds them.
    const std::array<unsigned char, 256> Classes = ByteClasses();
    TXMLScan Result = TXMLScan::Damaged;
    std::vector<TOpen> Open;

    bool Is(char c, unsigned char byteClass) const { return Classes[static_cast<unsigned char>(c)] & byteClass; }

    char At(std::size_t p) const { return p < Size ? Text[p] : '\0'; }

    std::size_t SkipWhiteSpace(std::size_t p) const
    {
        while (p < Size && Is(Text[p], WhiteSpace))
            ++p;
        return p;
    }

    bool StartsWith(std::size_t p, std::string_view tag, bool ignoreCase) const
    {
        if (tag.size() > Size - p)
            return false;
        for (std::size_t i = 0; i < tag.size(); ++i) {
            const char c = Text[p + i];
            if (ignoreCase ? Lower(c) != Lower(tag[i]) : c != tag[i])
                return false;
        }
        return true;
    }

    // A reference at the '&' at p. A character reference is read only in the two forms the parser
    // reads as they are written; any other '&' the parser takes as one byte or as one of its five
    // entities, which hold nothing but letters and ';'.
    std::size_t Reference(std::size_t p) const
    {
        if (At(p + 1) != '#')
            return p + 1;
        const bool hex = At(p + 2) == 'x';
        const std::size_t digits = p + (hex ? 3 : 2);
        std::size_t q = digits;
        while (q < Size && (hex ? IsHexDigit(Text[q]) : IsDigit(Text[q])))
            ++q;
        return q > digits && At(q) == ';' ? q + 1 : Stop;
    }

    // Text with references from p up to the first `end` byte: the position of that byte, or Stop
    // when there is none. No reference read holds the byte (or goes past it), so that it is found
    // once, and each '&' before it by memchr within the text up to it: the pass stays linear however
    // the two are spread.
    std::size_t ReadTo(std::size_t p, char end) const
    {
        const void* endAt = std::memchr(Text.data() + p, end, Size - p);
        if (!endAt)
            return Stop;
        const std::size_t endPosition = static_cast<const char*>(endAt) - Text.data();
        while (p < endPosition) {
            const void* ampersand = std::memchr(Text.data() + p, '&', endPosition - p);
            if (!ampersand)
                break;
            p = Reference(static_cast<const char*>(ampersand) - Text.data());
            if (p == Stop)
                return Stop;
        }
        return endPosition;
    }

    // An attribute at p (in an element or a declaration): a name, '=' and a value in single or
    // double quotes, or up to white space, '/' or '>' without quotes. The parser stops after a
    // closing quote at the end of the text.
    std::size_t Attribute(std::size_t p) const
    {
        p = SkipWhiteSpace(p);
        if (p >= Size || !Is(Text[p], NameStart))
            return Stop;
        while (p < Size && Is(Text[p], NameByte))
            ++p;
        p = SkipWhiteSpace(p);
        if (At(p) != '=')
            return Stop;
        p = SkipWhiteSpace(p + 1);
        if (p >= Size)
            return Stop;
        if (Text[p] == '"' || Text[p] == '\'') {
            p = ReadTo(p + 1, Text[p]);
            return p == Stop || p + 1 >= Size ? Stop : p + 1;
        }
        while (p < Size && !Is(Text[p], WhiteSpace) && Text[p] != '/' && Text[p] != '>') {
            if (Text[p] == '"' || Text[p] == '\'')
                return Stop;
            ++p;
        }
        return p;
    }

    // A declaration after its "<?xml": up to the first '>' outside its values, where the values of
    // "version", "encoding" and "standalone" (names beginning so, in any case) are read as
    // attributes, and anything else is passed over a word at a time.
    std::size_t Declaration(std::size_t p) const
    {
        while (p < Size) {
            if (Text[p] == '>')
                return p + 1;
            p = SkipWhiteSpace(p);
            if (p >= Size)
                return Stop;
            if (StartsWith(p, "version", true) || StartsWith(p, "encoding", true) ||
                StartsWith(p, "standalone", true)) {
                p = Attribute(p);
                if (p == Stop)
                    return Stop;
            } else {
                while (p < Size && Text[p] != '>' && !Is(Text[p], WhiteSpace))
                    ++p;
            }
        }
        return Stop;
    }

    std::size_t Past(std::size_t from, std::string_view end, std::size_t missing) const
    {
        const std::size_t at = Text.find(end, from);
        return at == std::string_view::npos ? missing : at + end.size();
    }

    // A node other than an element at the '<' at p. A comment or "<!"/"<?" node that runs to the end
    // of the text ends it (which inside an element the parser finds damaged); a CDATA section that
    // does not end before the end of the text stops the parser.
    std::size_t OtherNode(std::size_t p) const
    {
        if (StartsWith(p, "<?xml", true))
            return Declaration(p + 5);
        if (StartsWith(p, "<!--", false))
            return Past(p + 4, "-->", Size);
        if (StartsWith(p, "<![CDATA[", false)) {
            const std::size_t end = Past(p + 9, "]]>", Stop);
            return end < Size ? end : Stop;
        }
        return Past(p + 1, ">", Size);
    }

    // The tag of an element at the '<' at p: its name and attributes, up to "/>" (returned as is)
    // or '>' (the element is then open, and its content follows).
    std::size_t Tag(std::size_t p)
    {
        if (static_cast<int>(Open.size()) >= MaxDepth)
            return Limit();
        const std::size_t name = p + 1;
        p = name;
        while (p < Size && Is(Text[p], NameByte))
            ++p;
        const std::size_t length = p - name;
        int attributes = 0;
        for (;;) {
            p = SkipWhiteSpace(p);
            if (p >= Size)
                return Stop;
            if (Text[p] == '/')
                return At(p + 1) == '>' ? p + 2 : Stop;
            if (Text[p] == '>') {
                Open.push_back({name, length});
                return p + 1;
            }
            p = Attribute(p);
            if (p == Stop || p >= Size)
                return Stop;
            if (++attributes > MaxAttributes)
                return Limit();
        }
    }

    // The closing tag of the innermost open element at the "</" at p: "</", its name, white space
    // and '>'. The parser compares only as many bytes as the name has.
    std::size_t ClosingTag(std::size_t p)
    {
        const TOpen open = Open.back();
        if (Text.substr(p + 2, open.Length) != Text.substr(open.Name, open.Length))
            return Stop;
        p = SkipWhiteSpace(p + 2 + open.Length);
        if (At(p) != '>')
            return Stop;
        Open.pop_back();
        return p + 1;
    }

    // An outermost element at p with all it holds, read in a loop rather than recursively as the
    // parser does: up to the end of its closing tag.
    std::size_t Elements(std::size_t p)
    {
        p = Tag(p);
        while (p != Stop && !Open.empty()) {
            p = SkipWhiteSpace(p);
            if (p >= Size)
                return Stop;
            if (Text[p] != '<') {
                // A text, up to the '<' after it, which must not be the text's last byte.
                p = ReadTo(p, '<');
                if (p == Stop || p + 1 >= Size)
                    return Stop;
            } else if (At(p + 1) == '/') {
                p = ClosingTag(p);
            } else if (Is(At(p + 1), NameStart)) {
                p = Tag(p);
            } else {
                p = OtherNode(p);
            }
        }
        return p;
    }

    std::size_t Limit()
    {
        Result = TXMLScan::BeyondLimits;
        return Stop;
    }
};

} // namespace

TXMLScan ScanXMLText(std::string_view text, int maxDepth, int maxAttributes)
{
    return TScan(text, maxDepth, maxAttributes).Run();
}
