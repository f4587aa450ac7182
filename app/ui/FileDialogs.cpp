#include "app/ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <utility>

QString ToQtFilter(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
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
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return music.toStdString();
    return QDir::homePath().toStdString();
}

namespace {

// The extension of a filter that stands for one kind of file ("MIDI Files (*.mid)"); "" for any other
// ("All Files (*.*)", or several patterns).
QString SingleExtensionOf(const QString& nameFilter)
{
    static const QRegularExpression single(QStringLiteral("\\(\\s*\\*\\.([A-Za-z0-9_]+)\\s*\\)$"));
    const QRegularExpressionMatch match = single.match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A save dialog adds to a name typed without an extension the extension of the kind of file chosen
// in its filter, and the default extension where the filter names no one kind: "Save as MIDI" of a
// note document makes "song.mid", not "song.zne".
class TFileDialog final : public QFileDialog {
public:
    TFileDialog(QWidget* parent, const QString& title, const QString& defaultExtension)
        : QFileDialog(parent, title), DefaultExtension(defaultExtension)
    {
        setDefaultSuffix(defaultExtension);
    }
    void accept() override
    {
        if (acceptMode() == AcceptSave) {
            const QString extension = SingleExtensionOf(selectedNameFilter());
            setDefaultSuffix(extension.isEmpty() ? DefaultExtension : extension);
        }
        QFileDialog::accept();
    }

private:
    const QString DefaultExtension;
};

std::string Run(QWidget* parent, bool save, const std::string& title, const std::string& filter,
                const std::string& defaultExt, const std::string& initialName)
{
    TFileDialog dialog(parent, QString::fromStdString(title), QString::fromStdString(defaultExt));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(ToQtFilter(filter));
    const QString initial = QString::fromStdString(initialName);
    if (!QFileInfo(initial).isAbsolute())
        dialog.setDirectory(QString::fromStdString(DefaultDialogFolder()));
    if (!initial.isEmpty())
        dialog.selectFile(initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

TOpenDialogRunner& OpenDialogRunner()
{
    static TOpenDialogRunner runner;
    return runner;
}

} // namespace

TOpenDialogRunner SetOpenDialogRunner(TOpenDialogRunner runner)
{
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
