/*
 * Translates between the program's strings and Qt's file dialogs. Opening and saving share Run,
 * which converts the arguments, starts in DefaultDialogFolder and converts the chosen path back.
 * RunOpenFileDialog first looks at the runner kept in OpenDialogRunner, and when one is set, calls
 * it with the unconverted arguments and shows no dialog.
 */
#include "app/ui/FileDialogs.h"

#include "foundation/ui/FileDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <utility>

QString ToQtFilter(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList entries;
    // Descriptions and patterns alternate, so the loop steps by two; a last description without
    // patterns is dropped. "A|*.a|B" has three parts: i = 0 gives an entry, i = 2 fails the test.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // Trimmed first, because the expression below matches parentheses only at the very end of
        // the text.
        QString description = parts[i].trimmed();
        // The description's own "(...)" at its end is replaced by the patterns Qt reads.
        static const QRegularExpression trailing(QStringLiteral("\\s*\\([^()]*\\)$"));
        description.remove(trailing);
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << description + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

std::string DefaultDialogFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Qt can name a music folder that does not exist, hence the test on the disk.
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return music.toStdString();
    return QDir::homePath().toStdString();
}

namespace {

std::string Run(QWidget* parent, bool save, const std::string& title, const std::string& filter,
                const std::string& defaultExt, const std::string& initialName)
{
    return RunQtFileDialog(parent, save ? TFileDialog::Save : TFileDialog::Open, QString::fromStdString(title),
                           ToQtFilter(filter), QString::fromStdString(defaultExt),
                           QString::fromStdString(DefaultDialogFolder()), QString::fromStdString(initialName))
        .toStdString();
}

TOpenDialogRunner& OpenDialogRunner()
{
    static TOpenDialogRunner runner;
    return runner;
}

} // namespace

TOpenDialogRunner SetOpenDialogRunner(TOpenDialogRunner runner)
{
    // The old runner is returned so that the caller can put it back; setting an empty one brings
    // back the real dialog.
    return std::exchange(OpenDialogRunner(), std::move(runner));
}

std::string RunSaveFileDialog(QWidget* parent, const std::string& title, const std::string& filter,
                              const std::string& defaultExt, const std::string& initialName)
{
    return Run(parent, true, title, filter, defaultExt, initialName);
}

std::string RunOpenFileDialog(QWidget* parent, const std::string& title, const std::string& filter,
                              const std::string& defaultExt, const std::string& initialName)
{
    if (OpenDialogRunner())
        return OpenDialogRunner()(parent, title, filter, defaultExt, initialName);
    return Run(parent, false, title, filter, defaultExt, initialName);
}
