#include "foundation/ui/FileDialogs.h"

#include "foundation/ui/WindowOwner.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTreeView>

namespace {

IFileDialogPresenter* Presenter = nullptr;

// The kind of file a filter entry stands for: "mid" for "MIDI Files (*.mid)"; "" for an entry of every
// file ("All files (*)", "(*.*)") or of several patterns.
QString KindOf(const QString& nameFilter)
{
    static const QRegularExpression single(QStringLiteral("\\(\\s*\\*\\.([A-Za-z0-9_]+)\\s*\\)$"));
    const QRegularExpressionMatch match = single.match(nameFilter.trimmed());
    return match.hasMatch() ? match.captured(1) : QString();
}

// The columns of the toolkit's file model: the name, and those it writes by the system's locale.
constexpr int NameColumn = 0;
constexpr int SizeColumn = 1;
constexpr int DateColumn = 3;

// The dialog's file list as the toolkit's model gives it, with sizes and dates written by the default
// locale (the program's language) in place of the system's.
class TLocaleFileList final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const QVariant given = QIdentityProxyModel::data(index, role);
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != SizeColumn && index.column() != DateColumn) ||
            given.toString().isEmpty()) // a folder's size, or what is not known yet
            return given;
        const QModelIndex source = mapToSource(index);
        const QLocale locale;
        if (index.column() == SizeColumn)
            return locale.formattedDataSize(files->size(source));
        return locale.toString(files->lastModified(source), QLocale::ShortFormat);
    }
};

// Every file dialog of the program: the toolkit's own dialog lists dates and sizes in the program's
// language. A platform's own dialog writes them as the desktop does.
class TLocaleFileDialog : public QFileDialog {
public:
    TLocaleFileDialog(QWidget* parent, const QString& title, const QString& folder = QString())
        : QFileDialog(parent, title, folder)
    {
        FollowTheDefaultLocale();
    }

    ~TLocaleFileDialog() override
    {
        // The toolkit keeps the list's columns, as the dialog leaves them, for the dialogs of every
        // program that uses its own: they are left as columns the user sizes, at their widths now.
        if (auto* view = findChild<QTreeView*>(QStringLiteral("treeView"))) {
            view->header()->setSectionResizeMode(QHeaderView::Interactive);
            view->header()->setStretchLastSection(true);
        }
    }

    void accept() override
    {
        if (acceptMode() == AcceptOpen)
            TakeTheNamesTyped();
        QFileDialog::accept();
    }

    void setVisible(bool visible) override
    {
        if (visible && !Shown)
            GiveRoom();
        Shown = Shown || visible;
        QFileDialog::setVisible(visible);
        // The toolkit makes its own dialog only now where the platform's could not show.
        if (visible)
            FollowTheDefaultLocale();
    }

private:
    // The names in the name field are what an open hands back. The toolkit hands back what its list
    // selects wherever it selects something, and as names are typed it selects what it matches of
    // them, taking back as it goes what it matched before: of nine names typed, a few come back,
    // with no word of the others. A click in the list writes what it selects into the field, so the
    // field always holds what the user chose last; a typed name that is not there is reported by the
    // dialog, which stays open.
    void TakeTheNamesTyped()
    {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (edit && list && list->selectionModel() && !edit->text().trimmed().isEmpty())
            list->selectionModel()->clearSelection();
    }

    // The first showing is wide enough for the list to show a long name beside the other columns,
    // and high enough for a screenful of files; never larger than the screen.
    void GiveRoom()
    {
        const QFontMetrics metrics(font());
        QSize room(metrics.averageCharWidth() * 140, metrics.lineSpacing() * 32);
        if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen())
            room = room.boundedTo(screen->availableGeometry().size() * 9 / 10);
        resize(size().expandedTo(room));
    }

    void FollowTheDefaultLocale()
    {
        // The list is there only in the toolkit's own dialog, not behind the platform's.
        if (!proxyModel() && findChild<QFileSystemModel*>())
            setProxyModel(new TLocaleFileList(this));
        ShowTheColumnsWhole();
    }

    // The detail list's size, type and date are as wide as what they show (in any language, with
    // any file); the name takes the rest of the width.
    void ShowTheColumnsWhole()
    {
        auto* view = findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view || !view->model())
            return;
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        for (int column = 0; column < header->count(); ++column)
            header->setSectionResizeMode(column,
                                         column == NameColumn ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }

    bool Shown = false;
};

class TProgramFileDialog final : public TLocaleFileDialog {
public:
    TProgramFileDialog(QWidget* parent, const QString& title, const QString& filter, const QString& defaultSuffix)
        : TLocaleFileDialog(parent, title), DefaultSuffix(defaultSuffix)
    {
        setNameFilters(filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts));
        for (const QString& entry : nameFilters())
            if (const QString kind = KindOf(entry); !kind.isEmpty())
                Kinds << kind;
        setDefaultSuffix(DefaultSuffix);
    }

    // The name saved for `name` with the kind chosen in the filter now.
    QString SaveName(const QString& name) const
    {
        const QString kind = KindOf(selectedNameFilter());
        return SaveNameOfKind(name, Kinds, kind.isEmpty() ? DefaultSuffix : kind);
    }

    void accept() override
    {
        if (acceptMode() == AcceptSave)
            FollowTheKindChosen();
        TLocaleFileDialog::accept();
    }

private:
    // The list selects what the typed name matched with the suffix of the time it was typed (a folder
    // holding song.zne shows it selected for "song" in a dialog that saves MIDI); the typed name, with
    // the extension its kind asks for, is what the dialog hands back and asks about replacing.
    void FollowTheKindChosen()
    {
        const QString kind = KindOf(selectedNameFilter());
        setDefaultSuffix(kind.isEmpty() ? DefaultSuffix : kind);
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (!edit || !list || !list->selectionModel())
            return; // the platform's own dialog: Run puts the name right
        const QString typed = edit->text();
        if (typed.isEmpty() || typed.contains(QLatin1Char('"')) || QFileInfo(directory(), typed).isDir())
            return;
        list->selectionModel()->clearSelection();
        if (const QString name = SaveName(typed); name != typed)
            edit->setText(name);
    }

    QStringList Kinds;
    const QString DefaultSuffix;
};

bool RunQtDialog(QWidget* parent, const TFileDialog& dialog, QString& chosen)
{
    chosen = RunQtFileDialog(parent, dialog.Kind, dialog.Title, dialog.Filter, dialog.DefaultSuffix, dialog.InitialDir,
                             dialog.FileName);
    return !chosen.isEmpty();
}

} // namespace

IFileDialogPresenter* SetFileDialogPresenter(IFileDialogPresenter* presenter)
{
    IFileDialogPresenter* previous = Presenter;
    Presenter = presenter;
    return previous;
}

bool ExecuteFileDialog(QWidget* parent, TFileDialog& dialog)
{
    QString chosen;
    const bool confirmed = Presenter ? Presenter->Run(parent, dialog, chosen) : RunQtDialog(parent, dialog, chosen);
    if (!confirmed || chosen.isEmpty())
        return false;
    dialog.FileName = chosen;
    return true;
}

TScriptedFileDialogs::TScriptedFileDialogs() : Previous(SetFileDialogPresenter(this)) {}

TScriptedFileDialogs::~TScriptedFileDialogs()
{
    SetFileDialogPresenter(Previous);
}

bool TScriptedFileDialogs::Run(QWidget*, const TFileDialog& dialog, QString& chosen)
{
    Shown.push_back(dialog);
    if (Answers.empty())
        return false;
    chosen = Answers.front();
    Answers.pop_front();
    return !chosen.isEmpty();
}

QString SaveNameOfKind(const QString& given, const QStringList& kinds, const QString& extension)
{
    // Qt's dialog gives a name the first pattern's extension when the type chosen changes: ".*" for
    // the type of every file, which names no kind.
    QString name = given.endsWith(QStringLiteral(".*")) ? given.chopped(2) : given;
    // A name typed with a dot at its end ("song.") names no kind: the extension takes the dot's place.
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || extension.isEmpty())
        return given;
    for (const QString& kind : kinds)
        if (name.endsWith(QLatin1Char('.') + kind, Qt::CaseInsensitive))
            return name;
    if (name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
        return name;
    return name + QLatin1Char('.') + extension;
}

QString RunQtFileDialog(QWidget* parent, TFileDialog::TKind kind, const QString& title, const QString& filter,
                        const QString& defaultSuffix, const QString& folder, const QString& name)
{
    const bool save = kind == TFileDialog::Save;
    TProgramFileDialog box(parent, title, filter, defaultSuffix);
    OpenAboveAsker(&box, parent);
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QFileInfo proposed(name);
    box.setDirectory(proposed.isAbsolute() ? proposed.absolutePath() : folder);
    if (!name.isEmpty())
        box.selectFile(save ? box.SaveName(proposed.fileName()) : proposed.fileName());
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return {};
    const QString chosen = box.selectedFiles().constFirst();
    if (!save || QFileInfo(chosen).isDir())
        return chosen;
    // A platform's own dialog may hand back a name of another kind; it gets the kind's extension, and
    // the question the dialog asked about the name it showed is asked about this one.
    const QString named = box.SaveName(chosen);
    if (named != chosen && QFileInfo::exists(named)) {
        // Should the window that asked go while the question is open, the question goes with it.
        QPointer<QMessageBox> question = new QMessageBox(
            QMessageBox::Warning, title,
            QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(named).fileName()),
            QMessageBox::Yes | QMessageBox::No);
        const auto release = qScopeGuard([&question] { delete question.data(); });
        question->setDefaultButton(QMessageBox::No);
        OpenAboveAsker(question, parent);
        if (question->exec() != QMessageBox::Yes)
            return {};
    }
    return named;
}

QStringList RunQtOpenFilesDialog(QWidget* parent, const QString& title, const QString& filter, const QString& folder)
{
    QPointer<TProgramFileDialog> box = new TProgramFileDialog(nullptr, title, filter, QString());
    const auto release = qScopeGuard([&box] { delete box.data(); });
    OpenAboveAsker(box, parent);
    box->setAcceptMode(QFileDialog::AcceptOpen);
    box->setFileMode(QFileDialog::ExistingFiles);
    if (!folder.isEmpty()) // else where the last file dialog was, as the toolkit's own dialogs start
        box->setDirectory(folder);
    if (box->exec() != QDialog::Accepted || !box)
        return {};
    return box->selectedFiles();
}

QString RunQtFolderDialog(QWidget* parent, const QString& title, const QString& folder)
{
    QPointer<QFileDialog> box = new TLocaleFileDialog(nullptr, title, folder);
    const auto release = qScopeGuard([&box] { delete box.data(); });
    OpenAboveAsker(box, parent);
    box->setFileMode(QFileDialog::Directory);
    box->setOption(QFileDialog::ShowDirsOnly);
    if (box->exec() != QDialog::Accepted || !box || box->selectedFiles().isEmpty())
        return {};
    return box->selectedFiles().constFirst();
}
