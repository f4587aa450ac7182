#include "platform/Registry.h"

#include "platform/Paths.h"

#include <QByteArrayView>
#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string S(const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Splits a key path at '\' and '/', dropping empty parts.
std::vector<std::string> KeyParts(const std::string& key)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : key) {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// Value names become INI keys: they must not be empty nor contain a separator, which the INI
// layer would take for a section.
void CheckValueName(const std::string& name)
{
    if (name.empty() || name.find_first_of("\\/") != std::string::npos)
        throw ERegistryError("Invalid registry value name \"" + name + "\"");
}

// The value as text, or nothing when it is binary or missing.
bool ValueText(const QVariant& value, QString& text)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        text = value.toString();
        return true;
    case QMetaType::QStringList:
        // An unquoted text with commas, written by hand into the file.
        text = value.toStringList().join(QLatin1Char(','));
        return true;
    case QMetaType::QByteArray:
    case QMetaType::UnknownType:
        return false;
    default:
        if (!value.canConvert<QString>())
            return false;
        text = value.toString();
        return true;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading the store file: what QSettings reads of an INI file, line by line, key by key and value
// by value, down to its quirks (a file written by hand or by another program reads as it always did).

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsLineSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

// The next line of the text from `pos` on: its start and length, and where its first '=' outside
// quotes is (-1 when there is none). A line ends at a line break or a ';' outside quotes; a quoted
// line break and one after a backslash continue the line, and a line that starts with ';' is a
// comment, skipped. False when no line is left.
bool NextLine(QByteArrayView text, qsizetype& pos, qsizetype& start, qsizetype& length, qsizetype& equals)
{
    const qsizetype size = text.size();
    bool quoted = false;
    equals = -1;
    start = pos;
    while (start < size && IsLineSpace(text[start]))
        ++start;
    qsizetype i = start;
    while (i < size) {
        const char c = text[i++];
        if (!IsLineSpecial(c))
            continue;
        if (c == '=') {
            if (!quoted && equals < 0)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!quoted) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = text[i++];
                // A backslash before "\n\r" or "\r\n" takes both.
                if (i < size && ((escaped == '\n' && text[i] == '\r') || (escaped == '\r' && text[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else if (i == start + 1) { // ';' at the start: a comment
            while (i < size && text[i] != '\n' && text[i] != '\r')
                ++i;
            while (i < size && IsLineSpace(text[i]))
                ++i;
            start = i;
        } else if (!quoted) {
            --i;
            break;
        }
    }
    pos = i;
    length = i - start;
    return length > 0;
}

// Appends a key or section name of the file as the name it stands for: UTF-8, '\' for '/', %XX and
// %UXXXX for the character of that code.
void AppendUnescapedKey(QByteArrayView key, QString& result)
{
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = decoded.at(i);
        if (c == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != QLatin1Char('%') || i == size - 1) {
            result += c;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        qsizetype digits = 2;
        if (decoded.at(first) == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code = first + digits <= size ? QStringView(decoded).mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
}

// Drops the spaces and tabs at the end of the text from `limit` on.
void ChopSpaces(QString& text, qsizetype limit)
{
    qsizetype end = text.size();
    while (end > limit && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t')))
        --end;
    text.truncate(end);
}

// The text of a value as written in the file (after its '='): the text itself, or the items of a
// list (true) where commas outside quotes part them. Quotes keep spaces and commas; the backslash
// escapes of C (\n, \t, \", \\, \x41, \101, ...) stand for their characters, and a backslash before
// a line break joins the lines.
bool UnescapeValue(QByteArrayView value, QString& text, QStringList& items)
{
    const qsizetype size = value.size();
    QStringDecoder utf8(QStringDecoder::Utf8);
    bool isList = false;
    bool inQuotes = false;
    bool itemQuoted = false;
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < size && (value[i] == ' ' || value[i] == '\t'))
            ++i;
    };
    skipSpaces();
    // Trailing spaces are dropped back to the last escape or quote only.
    qsizetype chopLimit = 0;
    bool cutShort = false; // the value ended inside an escape: nothing is dropped then
    while (i < size && !cutShort) {
        const char c = value[i];
        if (c == '\\') {
            if (++i >= size) {
                cutShort = true;
                break;
            }
            const char escaped = value[i++];
            static const char simple[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                             {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                             {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            const auto* code = std::find_if(std::begin(simple), std::end(simple),
                                            [escaped](const char(&pair)[2]) { return pair[0] == escaped; });
            if (code != std::end(simple)) {
                text += QLatin1Char((*code)[1]);
            } else if (escaped == 'x' || (escaped >= '0' && escaped <= '7')) {
                // A character code of 16 bits: hex digits after "\x", octal ones otherwise, as many
                // as follow (the higher bits of a longer code are lost).
                const int base = escaped == 'x' ? 16 : 8;
                const auto digit = [base](char d) {
                    return base == 16 ? HexValue(d) : (d >= '0' && d <= '7' ? d - '0' : -1);
                };
                if (base == 16 && i >= size) {
                    cutShort = true;
                    break;
                }
                if (base == 8 || digit(value[i]) >= 0) {
                    char16_t code16 = base == 8 ? static_cast<char16_t>(escaped - '0') : 0;
                    while (i < size && digit(value[i]) >= 0)
                        code16 = static_cast<char16_t>(code16 * base + digit(value[i++]));
                    text += QChar(code16);
                    if (i >= size)
                        cutShort = true;
                }
            } else if (escaped == '\n' || escaped == '\r') {
                // A line break after a backslash: "\r\n" and "\n\r" count as one.
                if (i < size && (value[i] == '\n' || value[i] == '\r') && value[i] != escaped)
                    ++i;
            }
            // Any other escaped character is dropped.
            chopLimit = text.size();
        } else if (c == '"') {
            ++i;
            itemQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = text.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!itemQuoted)
                ChopSpaces(text, chopLimit);
            isList = true;
            items.append(text);
            text.clear();
            itemQuoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
        } else {
            qsizetype end = i + 1;
            while (end < size && value[end] != '\\' && value[end] != '"' && value[end] != ',')
                ++end;
            // One decoder for the whole value: a character's bytes may lie on both sides of an escape.
            text += utf8(value.sliced(i, end - i));
            i = end;
        }
    }
    if (!cutShort && !itemQuoted)
        ChopSpaces(text, chopLimit);
    if (isList)
        items.append(text);
    return isList;
}

// The numbers in "@Rect(1 2 3 4)" from the '(' at `open` on, parted by single spaces.
QStringList SplitArguments(const QString& text, qsizetype open)
{
    QStringList arguments;
    QString argument;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(')')) {
            arguments.append(argument);
        } else if (c == QLatin1Char(' ')) {
            arguments.append(argument);
            argument.clear();
        } else {
            argument += c;
        }
    }
    return arguments;
}

// The value a text of the file stands for: binary data, a text with NUL characters, a data stream of
// any value, a rectangle, size or point, no value, or the text itself ("@@" for a leading '@').
QVariant TextValue(const QString& text)
{
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    if (text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return QStringView(text).sliced(11).chopped(1).toLatin1();
        if (text.startsWith(QLatin1String("@String(")))
            return QStringView(text).sliced(8).chopped(1).toString();
        if (text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime("))) {
            const bool dateTime = text.at(1) == QLatin1Char('D');
            // The stream's bytes up to the end, the ')' with them, as the format has always read them.
            QByteArray bytes = QStringView(text).sliced(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant result;
            stream >> result;
            return result;
        }
        if (text.startsWith(QLatin1String("@Rect("))) {
            const QStringList a = SplitArguments(text, 5);
            if (a.size() == 4)
                return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
        } else if (text.startsWith(QLatin1String("@Size("))) {
            const QStringList a = SplitArguments(text, 5);
            if (a.size() == 2)
                return QSize(a[0].toInt(), a[1].toInt());
        } else if (text.startsWith(QLatin1String("@Point("))) {
            const QStringList a = SplitArguments(text, 6);
            if (a.size() == 2)
                return QPoint(a[0].toInt(), a[1].toInt());
        } else if (text == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.sliced(1);
    return text;
}

// The value of a list: its texts, or where one of them begins with a single '@', the values they
// stand for. Each item is read from the file's text once: an item's "@@" read as "@" is never
// read again as the value of a single '@'.
QVariant ListValue(const QStringList& items)
{
    QStringList texts = items;
    for (QString& text : texts) {
        if (!text.startsWith(QLatin1Char('@')))
            continue;
        if (text.size() < 2 || text.at(1) != QLatin1Char('@')) {
            QVariantList values;
            values.reserve(items.size());
            for (const QString& original : items)
                values.append(TextValue(original));
            return values;
        }
        text.remove(0, 1);
    }
    return texts;
}

} // namespace

TStoreValues ReadStoreText(const QByteArray& bytes, bool* wellFormed)
{
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    bool ok = true;
    // The value lines of each section ("" for the general one, "Name/" for the others); a section
    // that comes more than once is one section. The sections are read in the order of their names,
    // so that of two lines naming the same key the later one wins, or the one in the later section.
    struct TLine {
        QByteArrayView Text;
        qsizetype Equals;
    };
    std::map<QString, std::vector<TLine>> sections;
    QString section;
    qsizetype pos = 0;
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
    while (NextLine(text, pos, start, length, equals)) {
        const QByteArrayView line = text.sliced(start, length);
        if (!line.startsWith('[')) {
            sections[section].push_back({line, equals < 0 ? -1 : equals - start});
            continue;
        }
        qsizetype close = line.indexOf(']');
        if (close < 0) {
            ok = false;
            close = line.size();
        }
        const QByteArrayView name = line.first(close).sliced(1).trimmed();
        section.clear();
        if (name.compare("general", Qt::CaseInsensitive) == 0)
            continue;
        if (name.compare("%general", Qt::CaseInsensitive) == 0)
            section = QString::fromLatin1(name.sliced(1));
        else
            AppendUnescapedKey(name, section);
        section += QLatin1Char('/');
    }

    TStoreValues values;
    QString item;
    QStringList items;
    for (const auto& [prefix, lines] : sections) {
        for (const TLine& line : lines) {
            if (line.Equals < 0) {
                ok = ok && line.Text.startsWith(';');
                continue;
            }
            QString key = prefix;
            AppendUnescapedKey(line.Text.first(line.Equals).trimmed(), key);
            item.clear();
            items.clear();
            const bool isList = UnescapeValue(line.Text.sliced(line.Equals + 1), item, items);
            values.insert(key, isList ? ListValue(items) : TextValue(item));
        }
    }
    if (wellFormed)
        *wellFormed = ok;
    return values;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Writing the store file: text that reads back as the same values (the same keys, sections, escapes
// and quoting), saved whole through TAtomicFile or not at all.

bool IsHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A key or section name: letters, digits, '_', '-' and '.' as they are, '/' as a backslash, any other
// character as %XX (up to U+00FF) or %UXXXX.
void AppendKey(const QString& key, QByteArray& out)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                   c == '.') {
            out += static_cast<char>(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(c >> shift) & 0xF];
        }
    }
}

// "\x" and the character's code in lower-case hex digits.
void AppendHexEscape(char16_t c, QByteArray& out)
{
    static const char hex[] = "0123456789abcdef";
    out += "\\x";
    int shift = 12;
    while (shift > 0 && (c >> shift) == 0)
        shift -= 4;
    for (; shift >= 0; shift -= 4)
        out += hex[(c >> shift) & 0xF];
}

// A text value: control characters, '"' and the backslash escaped, other characters in UTF-8 (in the
// texts of binary data every character from 0x7F on as an escape), and the whole in quotes when it
// holds ',', ';' or '=' or begins or ends with a space. After a "\x" escape a hex digit is escaped
// too, so that the reader does not take it for part of the escape.
void AppendText(const QString& text, QByteArray& out)
{
    const bool asUtf8 = !(text.startsWith(QLatin1String("@ByteArray(")) ||
                          text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime(")));
    const bool quoted = text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' ')) ||
        text.contains(QLatin1Char(',')) || text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('='));
    if (quoted)
        out += '"';
    bool escapeHexDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (escapeHexDigit && IsHexDigit(c)) {
            AppendHexEscape(c, out);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeHexDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += static_cast<char>(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && !asUtf8)) {
                AppendHexEscape(c, out);
                escapeHexDigit = true;
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                // A surrogate pair is one character in UTF-8.
                const qsizetype length =
                    QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
                out += QStringView(text).mid(i, length).toUtf8();
                i += length - 1;
            }
        }
    }
    if (quoted)
        out += '"';
}

// The text a value is kept as; what the reader makes of it is the value again.
QString ValueAsText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::QKeySequence: {
        QString text = value.toString();
        if (text.contains(QChar(0)))
            return QLatin1String("@String(") + text + QLatin1Char(')');
        if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        // Anything else (only ever read from a file written by hand or by another program) as the
        // data stream the reader restores it from.
        const bool dateTime = value.typeId() == QMetaType::QDateTime;
        QByteArray data;
        {
            QDataStream stream(&data, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QLatin1String(data.constData(), data.size()) +
            QLatin1Char(')');
    }
    }
}

void AppendValue(const QVariant& value, QByteArray& out)
{
    // A list of one item would be read back as that item: it is kept as a data stream instead.
    const bool list = value.typeId() == QMetaType::QStringList ||
        (value.typeId() == QMetaType::QVariantList && value.toList().size() != 1);
    if (!list) {
        AppendText(ValueAsText(value), out);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty())
        out += "@Invalid()"; // what an empty list is read back from
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i != 0)
            out += ", ";
        AppendText(ValueAsText(items.at(i)), out);
    }
}

} // namespace

QByteArray StoreText(const TStoreValues& values)
{
    QMap<QString, TStoreValues> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        if (slash < 0)
            sections[QString()].insert(it.key(), it.value());
        else
            sections[it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }
    QByteArray text;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (!text.isEmpty())
            text += '\n';
        if (section.key().isEmpty()) {
            text += "[General]";
        } else {
            // A section named "general" would be read as the general section: '%' sets it apart.
            QByteArray name;
            AppendKey(section.key(), name);
            text += '[';
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                text += '%';
            text += name + ']';
        }
        text += '\n';
        for (auto it = section.value().cbegin(); it != section.value().cend(); ++it) {
            AppendKey(it.key(), text);
            text += '=';
            AppendValue(it.value(), text);
            text += '\n';
        }
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// What the store knows of a store file: one reading of it (its bytes and the values they hold), kept
// for the whole process and shared by every store over the file.

// The file's identity as the system tells it: which file is at the path, its size and times.
struct TFileIdentity {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};

    static TFileIdentity Of(const struct stat& info)
    {
        return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    bool operator==(const TFileIdentity& other) const
    {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return Exists == other.Exists && Device == other.Device && Inode == other.Inode && Size == other.Size &&
            same(Modified, other.Modified) && same(Changed, other.Changed);
    }
};

struct TStoreReading {
    // The file is there; a missing file reads as a store without values.
    bool Exists = false;
    // False when the file is there but cannot be read (no right to, not a plain file, far too large).
    bool Readable = true;
    // Why it cannot be read: the system's error number.
    int Error = 0;
    // False when a line is neither a section, a value nor a comment: the store is damaged.
    bool WellFormed = true;
    QByteArray Bytes;
    TStoreValues Values;
    // The file's identity when it was read or written: while it stays the same and no store of
    // this process changed the file, an open key reads on from this reading.
    TFileIdentity Identity;
};

namespace {

using TReadingPtr = std::shared_ptr<const TStoreReading>;

// A store file is a few kilobytes; one far larger is not the program's, and is not read into memory.
constexpr off_t MaxStoreBytes = 64 << 20;

std::mutex ReadingsMutex;
std::map<std::string, TReadingPtr> Readings; // guarded by ReadingsMutex, by the file's path

// Why a file of this kind is not read as a store (the system's error number), or 0: a plain file of
// a store's size.
int NoStoreToRead(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    return info.st_size > MaxStoreBytes ? EFBIG : 0;
}

// The file's bytes, read from the file itself; false when it is there but cannot be read (the
// reading's Error then says why).
bool ReadStoreBytes(const std::string& file, TStoreReading& reading)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reading.Error = errno == ENOENT ? 0 : errno;
        return reading.Error == 0;
    }
    struct stat info {};
    reading.Error = ::fstat(fd, &info) != 0 ? errno : NoStoreToRead(info);
    bool ok = reading.Error == 0;
    reading.Exists = true;
    if (ok) {
        reading.Bytes.resize(static_cast<qsizetype>(info.st_size));
        qsizetype done = 0;
        for (;;) {
            if (done == reading.Bytes.size()) {
                // The file grew meanwhile: read on, within the limit.
                if (done >= MaxStoreBytes) {
                    reading.Error = EFBIG;
                    ok = false;
                    break;
                }
                reading.Bytes.resize(done + 4096);
            }
            const ssize_t got =
                ::read(fd, reading.Bytes.data() + done, static_cast<size_t>(reading.Bytes.size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ok = got == 0;
                if (!ok)
                    reading.Error = errno;
                break;
            }
            done += got;
        }
        reading.Bytes.truncate(done);
        if (ok && ::fstat(fd, &info) != 0) {
            reading.Error = errno;
            ok = false;
        }
        reading.Identity = TFileIdentity::Of(info);
    }
    ::close(fd);
    return ok;
}

// The file as it is now: its bytes are read and compared with the reading kept, which is parsed
// again only when they differ.
TReadingPtr ReadStore(const std::string& file)
{
    auto fresh = std::make_shared<TStoreReading>();
    const std::lock_guard lock(ReadingsMutex);
    TReadingPtr& kept = Readings[file];
    if (!ReadStoreBytes(file, *fresh)) {
        fresh->Readable = false;
        fresh->Bytes.clear();
        if (fresh->Error == 0)
            fresh->Error = EIO;
    } else if (kept && kept->Readable && kept->Exists == fresh->Exists && kept->Bytes == fresh->Bytes) {
        if (kept->Identity == fresh->Identity)
            return kept;
        fresh->WellFormed = kept->WellFormed;
        fresh->Values = kept->Values;
    } else {
        fresh->Values = ReadStoreText(fresh->Bytes, &fresh->WellFormed);
    }
    kept = fresh;
    return kept;
}

// True when the reading is still the one kept for the file and the file's identity has not changed:
// a check that reads nothing, for the values of a key that stays open.
bool StillCurrent(const std::string& file, const TReadingPtr& reading)
{
    struct stat info {};
    const TFileIdentity now = ::stat(file.c_str(), &info) == 0 ? TFileIdentity::Of(info) : TFileIdentity();
    const std::lock_guard lock(ReadingsMutex);
    const auto kept = Readings.find(file);
    return kept != Readings.end() && kept->second == reading && now == reading->Identity;
}

// Keeps what a write put into the file: exactly its bytes and the values they hold.
TReadingPtr KeepWritten(const std::string& file, const QByteArray& text)
{
    auto written = std::make_shared<TStoreReading>();
    written->Exists = true;
    written->Bytes = text;
    written->Values = ReadStoreText(text, &written->WellFormed);
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0)
        written->Identity = TFileIdentity::Of(info);
    const std::lock_guard lock(ReadingsMutex);
    Readings[file] = written;
    return written;
}

void ForgetStore(const std::string& file)
{
    const std::lock_guard lock(ReadingsMutex);
    Readings.erase(file);
}

// One writer at a time in this process (other processes wait for the lock of the store file).
std::mutex StoreWriteMutex;

// Reads every value of the store file, lets `change` change them and saves the file whole in place
// of the old one. `change` returns false when there is nothing to change: then nothing is written.
// The reading of the file afterwards, or null when the file could not be read or saved; the old
// file is then as it was, and `error` holds the system's error number that stopped the write.
TReadingPtr RewriteStore(const std::string& file, const std::function<bool(TStoreValues&)>& change, int& error)
{
    error = 0;
    // One writer at a time: the threads of this process, and other processes (QSettings as well).
    const std::lock_guard threads(StoreWriteMutex);
    const TStoreFileLock processes(file);
    if (!processes.IsHeld()) {
        error = processes.GetError();
        return nullptr;
    }
    const TReadingPtr reading = ReadStore(file);
    if (!reading->Readable) {
        error = reading->Error;
        return nullptr;
    }
    TStoreValues values = reading->Values;
    if (!change(values))
        return reading;
    const QByteArray text = StoreText(values);
    TAtomicFile saved(file);
    if (!saved.IsOpen() || !saved.Write(text.constData(), static_cast<std::size_t>(text.size())) || !saved.Commit()) {
        error = saved.GetErrorCode() != 0 ? saved.GetErrorCode() : EIO;
        return nullptr;
    }
    if (saved.WritesThrough()) {
        // Not a file of its own (a pipe, a device): nothing to keep of it.
        ForgetStore(file);
        auto written = std::make_shared<TStoreReading>();
        written->Values = ReadStoreText(text);
        return written;
    }
    return KeepWritten(file, text);
}

bool HasSection(const TStoreValues& values, const std::string& section)
{
    const QString prefix = Q(section) + QLatin1Char('/');
    const auto it = values.lowerBound(prefix);
    return it != values.cend() && it.key().startsWith(prefix);
}

QString ValueKey(const std::string& section, const std::string& name)
{
    return section.empty() ? Q(name) : Q(section + "/" + name);
}

} // namespace

TStoreFileLock::TStoreFileLock(const std::string& storeFile) : Path(storeFile + ".lock")
{
    for (;;) {
        Descriptor = ::open(Path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (Descriptor < 0) {
            Error = errno;
            return;
        }
        int result;
        do
            result = ::flock(Descriptor, LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0)
            return; // the file system refuses locks: the write goes on unlocked
        // The holder before may have removed the file while this one waited for it: the lock counts
        // only on the file the name still leads to.
        struct stat held, named;
        if (::fstat(Descriptor, &held) == 0 && ::stat(Path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            Locked = true;
            return;
        }
        ::close(Descriptor);
        Descriptor = -1;
    }
}

TStoreFileLock::~TStoreFileLock()
{
    if (Descriptor < 0)
        return;
    // Removed while still locked, so that whoever waits on it finds the name gone and takes a new one.
    if (Locked)
        ::unlink(Path.c_str());
    ::close(Descriptor);
}

TRegistry::TRegistry() : storeFile_(DefaultStoreFile()) {}

TRegistry::TRegistry(std::string storeFile) : storeFile_(std::move(storeFile)) {}

TRegistry::~TRegistry() = default;

std::string TRegistry::DefaultStoreFolder()
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else
        base = S(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    if (base.empty()) {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/Orvalen/ZARN 4.10 Kes";
}

std::string TRegistry::DefaultStoreFile()
{
    return DefaultStoreFolder() + "/registry.ini";
}

bool TRegistry::ResolveKey(const std::string& key, std::string& section) const
{
    const bool absolute = !key.empty() && (key[0] == '\\' || key[0] == '/');
    std::vector<std::string> parts = KeyParts(key);
    if (absolute) {
        const std::vector<std::string> root = KeyParts(ProgramKey);
        if (parts.size() < root.size() || !std::equal(root.begin(), root.end(), parts.begin()))
            return false;
        parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(root.size()));
        section.clear();
    } else {
        if (!open_)
            return false;
        section = section_;
    }
    for (const std::string& part : parts)
        section += (section.empty() ? "" : "/") + part;
    return true;
}

bool TRegistry::KeyExists(const std::string& key) const
{
    std::string section;
    if (!ResolveKey(key, section))
        return false;
    const TReadingPtr reading = ReadStore(storeFile_);
    if (!reading->Exists || !reading->Readable)
        return false;
    return section.empty() || HasSection(reading->Values, section);
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    std::string section;
    if (!ResolveKey(key, section))
        return false;
    systemError_ = 0;
    TReadingPtr reading = ReadStore(storeFile_);
    if (!reading->Readable) {
        systemError_ = reading->Error;
        return false;
    }
    if (!reading->WellFormed)
        return false;
    if (!reading->Exists) {
        // The file itself comes into being with the first value, written whole.
        if (!canCreate)
            return false;
        std::error_code made;
        std::filesystem::create_directories(std::filesystem::path(storeFile_).parent_path(), made);
        if (made) {
            systemError_ = made.value();
            return false;
        }
    }
    // A sub-key comes into being with its first value.
    if (!section.empty() && !canCreate && !HasSection(reading->Values, section))
        return false;
    open_ = true;
    section_ = section;
    reading_ = std::move(reading);
    return true;
}

void TRegistry::CloseKey()
{
    open_ = false;
    section_.clear();
    reading_.reset();
}

const TStoreReading& TRegistry::Reading() const
{
    if (!reading_ || !StillCurrent(storeFile_, reading_))
        reading_ = ReadStore(storeFile_);
    return *reading_;
}

void TRegistry::RequireOpen() const
{
    if (!open_)
        throw ERegistryError("No registry key is open");
}

QVariant TRegistry::OpenValue(const std::string& name) const
{
    RequireOpen();
    CheckValueName(name);
    return Reading().Values.value(ValueKey(section_, name));
}

bool TRegistry::ValueExists(const std::string& name) const
{
    return GetDataType(name) != TRegDataType::None;
}

TRegDataType TRegistry::GetDataType(const std::string& name) const
{
    const QVariant value = OpenValue(name);
    if (value.typeId() == QMetaType::QByteArray)
        return TRegDataType::Binary;
    QString text;
    if (!ValueText(value, text))
        return TRegDataType::None;
    bool isNumber = false;
    text.toInt(&isNumber);
    return isNumber ? TRegDataType::Integer : TRegDataType::String;
}

int TRegistry::ReadInteger(const std::string& name) const
{
    QString text;
    bool ok = false;
    int value = 0;
    if (ValueText(OpenValue(name), text))
        value = text.trimmed().toInt(&ok);
    if (!ok)
        throw ERegistryError("Invalid data type for '" + name + "'");
    return value;
}

std::string TRegistry::ReadString(const std::string& name) const
{
    const QVariant value = OpenValue(name);
    if (!value.isValid())
        return {};
    QString text;
    if (!ValueText(value, text))
        throw ERegistryError("Invalid data type for '" + name + "'");
    return S(text);
}

std::vector<uint8_t> TRegistry::ReadBinary(const std::string& name) const
{
    const QVariant value = OpenValue(name);
    if (value.typeId() != QMetaType::QByteArray)
        throw ERegistryError("Invalid data type for '" + name + "'");
    const QByteArray bytes = value.toByteArray();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

namespace {

// The names of the values (`groups` false) or sub-keys (true) directly below the section, sorted.
std::vector<std::string> ChildNames(const TStoreValues& values, const std::string& section, bool groups)
{
    const QString prefix = section.empty() ? QString() : Q(section) + QLatin1Char('/');
    QStringList names;
    for (auto it = values.lowerBound(prefix); it != values.cend() && it.key().startsWith(prefix); ++it) {
        const QStringView rest = QStringView(it.key()).sliced(prefix.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if ((slash >= 0) == groups)
            names.append((groups ? rest.first(slash) : rest).toString());
    }
    names.sort();
    names.removeDuplicates();
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : std::as_const(names))
        result.push_back(S(name));
    return result;
}

} // namespace

std::vector<std::string> TRegistry::GetValueNames() const
{
    RequireOpen();
    return ChildNames(Reading().Values, section_, false);
}

std::vector<std::string> TRegistry::GetKeyNames() const
{
    RequireOpen();
    return ChildNames(Reading().Values, section_, true);
}

void TRegistry::WriteValues(const TRegValues& values)
{
    RequireOpen();
    if (values.empty())
        return;
    TStoreValues changes;
    std::string names;
    for (const auto& [name, value] : values) {
        CheckValueName(name);
        names += (names.empty() ? "'" : ", '") + name + "'";
        QVariant stored;
        if (const int* number = std::get_if<int>(&value))
            stored = *number;
        else if (const std::string* text = std::get_if<std::string>(&value))
            stored = Q(*text);
        else if (const auto* data = std::get_if<std::vector<uint8_t>>(&value))
            stored = QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size()));
        changes.insert(ValueKey(section_, name), stored);
    }
    systemError_ = 0;
    TReadingPtr written = RewriteStore(
        storeFile_,
        [&](TStoreValues& all) {
            all.insert(changes);
            return true;
        },
        systemError_);
    if (!written)
        throw ERegistryError("Cannot write registry value " + names +
                             (systemError_ != 0 ? std::string(": ") + std::strerror(systemError_) : std::string()));
    reading_ = std::move(written);
}

void TRegistry::WriteInteger(const std::string& name, int value)
{
    WriteValues({{name, value}});
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    WriteValues({{name, value}});
}

void TRegistry::WriteBinary(const std::string& name, const std::vector<uint8_t>& value)
{
    WriteValues({{name, value}});
}

bool TRegistry::DeleteValue(const std::string& name)
{
    RequireOpen();
    CheckValueName(name);
    const QString key = ValueKey(section_, name);
    bool found = false;
    TReadingPtr written = RewriteStore(
        storeFile_,
        [&](TStoreValues& values) {
            found = values.remove(key) > 0;
            return found;
        },
        systemError_);
    if (!written)
        return false;
    reading_ = std::move(written);
    return found;
}

bool TRegistry::DeleteKey(const std::string& key)
{
    std::string section;
    if (!ResolveKey(key, section) || section.empty())
        return false;
    // The key's values, its sub-keys' values, and a value of the key's name.
    const QString name = Q(section);
    const QString prefix = name + QLatin1Char('/');
    const TReadingPtr written = RewriteStore(
        storeFile_,
        [&](TStoreValues& values) {
            bool removed = false;
            for (auto it = values.begin(); it != values.end();) {
                if (it.key() == name || it.key().startsWith(prefix)) {
                    it = values.erase(it);
                    removed = true;
                } else {
                    ++it;
                }
            }
            return removed;
        },
        systemError_);
    return written && written->Exists;
}

std::unique_ptr<TSettingsStore> MakeUserStore()
{
    return std::make_unique<TRegistry>();
}
