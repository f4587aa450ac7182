#include "platform/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstdlib>
#include <memory>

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
        if (!QDir().mkpath(QFileInfo(Q(storeFile_)).absolutePath()))
            return false;
        QFile file(Q(storeFile_));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        file.close();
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

void WriteValue(const std::string& file, const std::string& section, const std::string& name, const QVariant& value)
{
    CheckValueName(name);
    auto settings = OpenSettings(file, section);
    settings->setValue(Q(name), value);
    settings->sync();
    if (settings->status() != QSettings::NoError)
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
    auto settings = OpenSettings(storeFile_, section_);
    if (!settings->contains(Q(name)))
        return false;
    settings->remove(Q(name));
    settings->sync();
    return settings->status() == QSettings::NoError;
}

bool TRegistry::DeleteKey(const std::string& key)
{
    std::string section;
    if (!ResolveKey(key, section) || section.empty() || !StoreReadable(storeFile_))
        return false;
    openSection_.reset();
    auto settings = OpenSettings(storeFile_, std::string());
    settings->remove(Q(section));
    settings->sync();
    return settings->status() == QSettings::NoError;
}

std::unique_ptr<TSettingsStore> MakeUserStore()
{
    return std::make_unique<TRegistry>();
}
