/*
 * Hands work to the desktop through Qt: addresses and files go to the desktop's handlers, volume
 * mixers are looked up as executables and started detached, and fonts from the program folder are
 * registered with Qt's font database. The map from font name to database id links adding a font to
 * removing it, so both calls need the same spelling of the name. Failures come back as false; only
 * the web address functions also show a box.
 */
#include "foundation/ui/Shell.h"

#include "foundation/FileCheck.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/DocumentKeys.h"
#include "platform/Paths.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <map>

namespace {

QString Q(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ProgramFilePath(const std::string& name)
{
    std::string path = GetProgramFolder();
    // "a.ttf" and "/a.ttf" both end up as the program folder plus "/a.ttf".
    if (name.empty() || name[0] != '/')
        path += '/';
    return path + name;
}

// Fonts added by AddProgramFont, by the name they were added with.
std::map<std::string, int>& ProgramFonts()
{
    static std::map<std::string, int> fonts;
    return fonts;
}

} // namespace

void RefreshScreenCursor()
{
    // Pushing and popping an override makes Qt apply the cursor again. The two calls must stay
    // paired, or the arrow would remain over the whole program.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QApplication::restoreOverrideCursor();
}

bool ShellOpen(const std::string& target)
{
    if (target.empty())
        return false;
    const QString text = Q(target);
    // An address names its scheme ("https://...", "mailto:..."); anything else is a path.
    const QUrl asUrl(text, QUrl::StrictMode);
    // A one-letter scheme is refused, so "C:/x" stays a path. "notes:1.txt" does too, having no
    // "://"; "mailto:" has none either and is therefore accepted by name.
    const bool isAddress = asUrl.isValid() && asUrl.scheme().size() > 1 &&
        (text.contains(QLatin1String("://")) || asUrl.scheme() == QLatin1String("mailto"));
    const QUrl url = isAddress ? asUrl : QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}

bool OpenWebAddress(const std::string& address)
{
    if (ShellOpen(address))
        return true;
    ReportUnopenedWebAddress(address);
    return false;
}

void ReportUnopenedWebAddress(const std::string& address)
{
    ShowErrorBox(TranslateText("Error", 10315),
                 std::string(TranslateText("The web page cannot be opened: no web browser was found.", 12372)) + "\n" +
                     address);
}

namespace {
// Desktop volume mixers, in the order they are tried.
constexpr const char* VolumeControls[] = {"pavucontrol", "pavucontrol-qt", "pwvucontrol", "qasmixer",
                                          "gnome-control-center"};
} // namespace

bool HasVolumeControl()
{
    for (const char* program : VolumeControls)
        if (!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return true;
    return false;
}

bool OpenVolumeControl()
{
    for (const char* program : VolumeControls) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (path.isEmpty())
            continue;
        QStringList arguments;
        if (QFileInfo(path).fileName() == QLatin1String("gnome-control-center"))
            arguments << QStringLiteral("sound");
        // A mixer that is installed but fails to start gives way to the next in the list.
        if (QProcess::startDetached(path, arguments))
            return true;
    }
    return false;
}

bool AddProgramFont(const std::string& name)
{
    // Read as every file is (a regular file only, opened without waiting), then handed over as data.
    constexpr std::size_t MaxFontSize = 64 * 1024 * 1024;
    std::string bytes;
    if (!ReadReadableFile(ProgramFilePath(name), bytes, MaxFontSize))
        return false;
    const int id =
        QFontDatabase::addApplicationFontFromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (id < 0)
        return false;
    auto [it, added] = ProgramFonts().emplace(name, id);
    // The name was already registered: with id 3 stored and 5 new, 3 is removed and 5 kept. As the
    // new font loads first, a failed load leaves the old one in place.
    if (!added) {
        QFontDatabase::removeApplicationFont(it->second);
        it->second = id;
    }
    return true;
}

bool RemoveProgramFont(const std::string& name)
{
    auto it = ProgramFonts().find(name);
    if (it == ProgramFonts().end())
        return false;
    const bool removed = QFontDatabase::removeApplicationFont(it->second);
    // The entry goes even when the database refuses the removal, so a second call returns false.
    ProgramFonts().erase(it);
    return removed;
}

void KeepKeysInWindow(QWidget* window)
{
    RouteKeysToCurrentDocument();
    for (QAction* action : window->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        if (!action->shortcuts().isEmpty() && !window->actions().contains(action))
            window->addAction(action);
}
