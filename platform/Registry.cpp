#include "platform/Registry.h"

#include "platform/Paths.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include <sys/stat.h>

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

std::unique_ptr<QSettings> OpenSettings(const std::string& file, const std::string& section)
{
    auto settings = std::make_unique<QSettings>(Q(file), QSettings::IniFormat);
    settings->setAtomicSyncRequired(true);
    if (!section.empty())
        settings->beginGroup(Q(section));
    return settings;
}

bool StoreReadable(const std::string& file)
{
    const QFileInfo info(Q(file));
    return info.isFile() && info.isReadable();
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

} // namespace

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
    if (!ResolveKey(key, section) || !StoreReadable(storeFile_))
        return false;
    if (section.empty())
        return true;
    auto settings = OpenSettings(storeFile_, section);
    return !settings->childKeys().isEmpty() || !settings->childGroups().isEmpty();
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    std::string section;
    if (!ResolveKey(key, section))
        return false;
    if (!StoreReadable(storeFile_)) {
        if (!canCreate || QFileInfo::exists(Q(storeFile_)))
            return false;
        // The file itself comes into being with the first value, written whole.
        if (!QDir().mkpath(QFileInfo(Q(storeFile_)).absolutePath()))
            return false;
    }
    auto settings = OpenSettings(storeFile_, section);
    const bool exists = section.empty() || !settings->childKeys().isEmpty() || !settings->childGroups().isEmpty();
    if (settings->status() != QSettings::NoError)
        return false;
    // A sub-key comes into being with its first value.
    if (!exists && !canCreate)
        return false;
    open_ = true;
    section_ = section;
    openSection_.reset();
    return true;
}

void TRegistry::CloseKey()
{
    open_ = false;
    section_.clear();
    openSection_.reset();
}

QSettings& TRegistry::OpenSection() const
{
    if (!openSection_)
        openSection_ = OpenSettings(storeFile_, section_);
    else
        openSection_->sync(); // reads the file again only when it was replaced meanwhile
    return *openSection_;
}

void TRegistry::RequireOpen() const
{
    if (!open_)
        throw ERegistryError("No registry key is open");
}

bool TRegistry::ValueExists(const std::string& name) const
{
    return GetDataType(name) != TRegDataType::None;
}

TRegDataType TRegistry::GetDataType(const std::string& name) const
{
    RequireOpen();
    CheckValueName(name);
    QSettings& settings = OpenSection();
    const QVariant value = settings.value(Q(name));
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
    RequireOpen();
    CheckValueName(name);
    QSettings& settings = OpenSection();
    QString text;
    bool ok = false;
    int value = 0;
    if (ValueText(settings.value(Q(name)), text))
        value = text.trimmed().toInt(&ok);
    if (!ok)
        throw ERegistryError("Invalid data type for '" + name + "'");
    return value;
}

std::string TRegistry::ReadString(const std::string& name) const
{
    RequireOpen();
    CheckValueName(name);
    QSettings& settings = OpenSection();
    const QVariant value = settings.value(Q(name));
    if (!value.isValid())
        return {};
    QString text;
    if (!ValueText(value, text))
        throw ERegistryError("Invalid data type for '" + name + "'");
    return S(text);
}

std::vector<uint8_t> TRegistry::ReadBinary(const std::string& name) const
{
    RequireOpen();
    CheckValueName(name);
    QSettings& settings = OpenSection();
    const QVariant value = settings.value(Q(name));
    if (value.typeId() != QMetaType::QByteArray)
        throw ERegistryError("Invalid data type for '" + name + "'");
    const QByteArray bytes = value.toByteArray();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::string> TRegistry::GetValueNames() const
{
    RequireOpen();
    QSettings& settings = OpenSection();
    std::vector<std::string> names;
    for (const QString& key : settings.childKeys())
        names.push_back(S(key));
    return names;
}

std::vector<std::string> TRegistry::GetKeyNames() const
{
    RequireOpen();
    QSettings& settings = OpenSection();
    std::vector<std::string> names;
    for (const QString& group : settings.childGroups())
        names.push_back(S(group));
    return names;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Writing the store file.
//
// The file is read with QSettings, but written here: QSettings' own save does not notice a write
// that failed in its buffer (past the file-size limit, on a full disk) and puts the short file in
// place of the whole one. The text below is what QSettings reads back as the same values (the same
// keys, sections, escapes and quoting), and it is saved whole through TAtomicFile or not at all.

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
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c == '-' || c == '.') {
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
    const bool asUtf8 = !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant(")) ||
                          text.startsWith(QLatin1String("@DateTime(")));
    const bool quoted = text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' ')) ||
                        text.contains(QLatin1Char(',')) || text.contains(QLatin1Char(';')) ||
                        text.contains(QLatin1Char('='));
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

// Every value of the store file by its QSettings key ("Name" in the general section,
// "Section/Name" or "Section/Sub/Name" below it).
using TStoreValues = QMap<QString, QVariant>;

// The whole store file's text: the general section first, then the others by name.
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

std::int64_t Milliseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// QSettings keeps what it read of a file and reads the file again only when its size or its time of
// change (to the millisecond) differ from what they were. The new file must differ from the one it
// replaces in one of them, else a reader in this process would go on seeing the old values: its time
// is set a millisecond past the old file's where the save came sooner, and where the file system
// keeps coarser times and the sizes are equal, an empty line makes it longer.
void SetApart(TAtomicFile& file, const struct stat& previous)
{
    const int fd = file.GetDescriptor();
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        file.SetFailed(errno);
        return;
    }
    const std::int64_t before = Milliseconds(previous.st_mtim);
    if (Milliseconds(now.st_mtim) <= before) {
        const std::int64_t later = before + 1;
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(later / 1000), static_cast<long>(later % 1000) * 1000000}};
        if (::futimens(fd, times) != 0 || ::fstat(fd, &now) != 0)
            now.st_mtim = previous.st_mtim;
    }
    if (now.st_size == previous.st_size && Milliseconds(now.st_mtim) == before)
        file.Write("\n", 1);
}

// The values of the file the store wrote last, and which file that is: while it is still the file at
// the path, the next write starts from them instead of reading the file again (the writes of a
// quit then cost what saving the file costs).
struct TWrittenStore {
    std::string File;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    timespec Time{};
    TStoreValues Values;

    bool Describes(const std::string& file, const struct stat& info) const
    {
        return File == file && Device == info.st_dev && Inode == info.st_ino && Size == info.st_size &&
               Time.tv_sec == info.st_mtim.tv_sec && Time.tv_nsec == info.st_mtim.tv_nsec;
    }
};

std::mutex StoreWriteMutex;
TWrittenStore LastWritten; // guarded by StoreWriteMutex

// Reads every value of the store file, lets `change` change them and saves the file whole in place
// of the old one. `change` returns false when there is nothing to change: then nothing is written.
// False when the file could not be read or saved; the old file is then as it was.
bool RewriteStore(const std::string& file, const std::function<bool(TStoreValues&)>& change)
{
    // One writer at a time: the threads of this process, and (by the lock file QSettings took as
    // well) other processes.
    const std::lock_guard threads(StoreWriteMutex);
    QLockFile processes(Q(file) + QLatin1String(".lock"));
    if (!processes.lock())
        return false;

    struct stat previous {};
    const bool replaces = ::stat(file.c_str(), &previous) == 0 && S_ISREG(previous.st_mode);
    TStoreValues values;
    if (replaces && LastWritten.Describes(file, previous)) {
        values = LastWritten.Values;
    } else {
        const QSettings settings(Q(file), QSettings::IniFormat);
        if (settings.status() == QSettings::AccessError)
            return false;
        for (const QString& key : settings.allKeys())
            values.insert(key, settings.value(key));
    }
    if (!change(values))
        return true;
    const QByteArray text = StoreText(values);

    TAtomicFile saved(file);
    if (!saved.IsOpen() || !saved.Write(text.constData(), static_cast<std::size_t>(text.size())))
        return false;
    struct stat written {};
    if (!saved.WritesThrough()) {
        if (replaces)
            SetApart(saved, previous);
        if (::fstat(saved.GetDescriptor(), &written) != 0)
            written.st_size = -1; // not known again
    }
    LastWritten = TWrittenStore();
    if (!saved.Commit())
        return false;
    if (written.st_size >= 0 && !saved.WritesThrough()) {
        LastWritten.File = file;
        LastWritten.Device = written.st_dev;
        LastWritten.Inode = written.st_ino;
        LastWritten.Size = written.st_size;
        LastWritten.Time = written.st_mtim;
        LastWritten.Values = std::move(values);
    }
    return true;
}

void WriteValue(const std::string& file, const std::string& section, const std::string& name, const QVariant& value)
{
    CheckValueName(name);
    const QString key = section.empty() ? Q(name) : Q(section + "/" + name);
    const bool written = RewriteStore(file, [&](TStoreValues& values) {
        values.insert(key, value);
        return true;
    });
    if (!written)
        throw ERegistryError("Cannot write registry value '" + name + "'");
}

} // namespace

void TRegistry::WriteInteger(const std::string& name, int value)
{
    RequireOpen();
    openSection_.reset();
    WriteValue(storeFile_, section_, name, value);
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    RequireOpen();
    openSection_.reset();
    WriteValue(storeFile_, section_, name, Q(value));
}

void TRegistry::WriteBinary(const std::string& name, const std::vector<uint8_t>& value)
{
    RequireOpen();
    openSection_.reset();
    WriteValue(storeFile_, section_, name,
               QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size())));
}

bool TRegistry::DeleteValue(const std::string& name)
{
    RequireOpen();
    CheckValueName(name);
    openSection_.reset();
    const QString key = section_.empty() ? Q(name) : Q(section_ + "/" + name);
    bool found = false;
    const bool written = RewriteStore(storeFile_, [&](TStoreValues& values) {
        found = values.remove(key) > 0;
        return found;
    });
    return found && written;
}

bool TRegistry::DeleteKey(const std::string& key)
{
    std::string section;
    if (!ResolveKey(key, section) || section.empty() || !StoreReadable(storeFile_))
        return false;
    openSection_.reset();
    // The key's values, its sub-keys' values, and a value of the key's name.
    const QString name = Q(section);
    const QString prefix = name + QLatin1Char('/');
    return RewriteStore(storeFile_, [&](TStoreValues& values) {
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
    });
}

std::unique_ptr<TSettingsStore> MakeUserStore()
{
    return std::make_unique<TRegistry>();
}
