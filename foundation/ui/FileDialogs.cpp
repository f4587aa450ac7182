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

#include <algorithm>

namespace {

IFileDialogPresenter* Presenter = nullptr;

// Asks, as the toolkit's save dialog does, whether the file at `path`, which exists, is to be
// replaced: true for Yes. Should the window that asks go while the question is open, the question
// goes with it.
bool ReplaceAllowed(QWidget* asker, const QString& title, const QString& path)
{
    QPointer<QMessageBox> question = new QMessageBox(
        QMessageBox::Warning, title,
        QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
        QMessageBox::Yes | QMessageBox::No);
    const auto release = qScopeGuard([&question] { delete question.data(); });
    question->setDefaultButton(QMessageBox::No);
    OpenAboveAsker(question, asker);
    return question->exec() == QMessageBox::Yes;
}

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
            TakeWhatTheUserChoseLast();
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

protected:
    // What the user did last in the toolkit's own dialog: typed in the name field, or chose in the
    // list (with the mouse or the keys); None before either.
    enum class TChoice { None, Typed, Listed };
    TChoice LastChoice() const { return Last; }

    QLineEdit* NameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
    // The list; the detail list shares its selection. Null behind the platform's own dialog.
    QAbstractItemView* List() const
    {
        auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        return list && list->selectionModel() ? list : nullptr;
    }

    bool TheListSelectsAFolder() const
    {
        const QAbstractItemView* list = List();
        const auto* files = findChild<QFileSystemModel*>();
        if (!list || !files)
            return false;
        const QModelIndexList rows = list->selectionModel()->selectedRows();
        return std::any_of(rows.cbegin(), rows.cend(), [this, files](const QModelIndex& row) {
            return files->isDir(proxyModel() ? proxyModel()->mapToSource(row) : row);
        });
    }

    // The toolkit reads the name field as a list of names in double quotes, so a name that holds one
    // ("say "hi".mid") is cut into pieces. Where the field, taken whole, names what the folder holds,
    // the list selects that, and the toolkit hands it back (or enters it, a folder) as it does what
    // the list selects. Whether it did.
    bool SelectTheWholeName()
    {
        QLineEdit* edit = NameField();
        QAbstractItemView* list = List();
        auto* files = findChild<QFileSystemModel*>();
        if (!edit || !list || !files || !edit->text().contains(QLatin1Char('"')))
            return false;
        const QFileInfo whole(directory(), edit->text());
        if (!whole.exists())
            return false;
        QModelIndex item = files->index(whole.absoluteFilePath());
        if (proxyModel())
            item = proxyModel()->mapFromSource(item);
        if (!item.isValid())
            return false;
        list->selectionModel()->select(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return true;
    }

private:
    // What the user did last is what an open takes: what the list selects when the user chose in it
    // since typing last (a file, several files, or a folder, which the dialog enters), as the
    // toolkit does; else the name in the field taken whole where it holds double quotes and names
    // what the folder holds; else the names in the field when the user typed since choosing in the list. As names
    // are typed the toolkit selects in the list what it matches of them, taking back as it goes what
    // it matched before (of nine names typed, a few would come back, with no word of the others): the
    // list's selection goes, so the toolkit reads the field, and a typed name that is not there is
    // reported by the dialog, which stays open.
    void TakeWhatTheUserChoseLast()
    {
        QLineEdit* edit = NameField();
        QAbstractItemView* list = List();
        if (!edit || !list || (LastChoice() == TChoice::Listed && list->selectionModel()->hasSelection()) ||
            SelectTheWholeName())
            return;
        if (LastChoice() == TChoice::Typed && !edit->text().trimmed().isEmpty())
            list->selectionModel()->clearSelection();
    }

    // Notes what the user does last: an edit of the name field's text (not one the toolkit makes as
    // the list selects), or a change of the list's selection while the list has the keyboard (a
    // click gives it the keyboard first; not the selection the toolkit makes as names are typed).
    // The toolkit replaces the list's selection model with its model.
    void WatchTheUsersChoice()
    {
        QLineEdit* edit = NameField();
        QAbstractItemView* list = List();
        if (!edit || !list)
            return;
        if (edit != WatchedField) {
            WatchedField = edit;
            connect(edit, &QLineEdit::textEdited, this, [this] { Last = TChoice::Typed; });
            // As the toolkit selects a name without quotes as it is typed or offered (and so lets it
            // be opened with its button), so a name with them.
            connect(edit, &QLineEdit::textChanged, this, [this] {
                if (LastChoice() != TChoice::Listed)
                    SelectTheWholeName();
            });
        }
        if (list->selectionModel() != WatchedSelection) {
            WatchedSelection = list->selectionModel();
            connect(WatchedSelection, &QItemSelectionModel::selectionChanged, this, [this] {
                const QWidget* focus = focusWidget();
                for (const char* name : {"listView", "treeView"})
                    if (const auto* view = findChild<QAbstractItemView*>(QLatin1String(name));
                        view && focus && (focus == view || view->isAncestorOf(focus)))
                        Last = TChoice::Listed;
            });
        }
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
        WatchTheUsersChoice();
        if (LastChoice() != TChoice::Listed)
            SelectTheWholeName();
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
    TChoice Last = TChoice::None;
    QPointer<QLineEdit> WatchedField;
    QPointer<QItemSelectionModel> WatchedSelection;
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
        if (acceptMode() == AcceptSave) {
            FollowTheKindChosen();
            if (SaveANameWithQuotes())
                return;
        }
        TLocaleFileDialog::accept();
    }

    // The path the user chose (the first where an open chose several); empty when none.
    QString ChosenPath() const
    {
        if (!QuotedChoice.isEmpty())
            return QuotedChoice;
        const QStringList chosen = selectedFiles();
        return chosen.isEmpty() ? QString() : chosen.constFirst();
    }

private:
    // The list selects what the typed name matched with the suffix of the time it was typed (a folder
    // holding song.zne shows it selected for "song" in a dialog that saves MIDI); the typed name, with
    // the extension its kind asks for, is what the dialog hands back and asks about replacing. A file
    // chosen in the list is in the field by then. A folder the user chose in the list last is
    // entered, as the toolkit does (it writes no folder into the field, which still holds a name).
    void FollowTheKindChosen()
    {
        const QString kind = KindOf(selectedNameFilter());
        setDefaultSuffix(kind.isEmpty() ? DefaultSuffix : kind);
        QLineEdit* edit = NameField();
        QAbstractItemView* list = List();
        if (!edit || !list)
            return; // the platform's own dialog: Run puts the name right
        if (LastChoice() == TChoice::Listed && TheListSelectsAFolder())
            return;
        const QString typed = edit->text();
        if (typed.isEmpty() || typed.contains(QLatin1Char('"')) || QFileInfo(directory(), typed).isDir())
            return;
        list->selectionModel()->clearSelection();
        if (const QString name = SaveName(typed); name != typed)
            edit->setText(name);
    }

    // A save names one file, yet the toolkit reads the name field as a list of names in double quotes
    // and would save a name that holds one ("Song (12" Version)") under a piece of it (" Version).mid").
    // Such a name, with the extension of its kind, is saved here as the toolkit saves another: a folder
    // is entered, a file that exists is replaced only when the user says so. What the user chose in the
    // list last the toolkit takes. Whether the name was such a name.
    bool SaveANameWithQuotes()
    {
        QLineEdit* edit = NameField();
        QAbstractItemView* list = List();
        if (!edit || !list || !edit->text().contains(QLatin1Char('"')) ||
            (LastChoice() == TChoice::Listed && list->selectionModel()->hasSelection()))
            return false;
        const QFileInfo whole(directory(), edit->text());
        if (whole.isDir()) {
            setDirectory(whole.absoluteFilePath());
            edit->clear();
            return true;
        }
        const QFileInfo named(directory(), SaveName(edit->text()));
        if (named.exists() && !ReplaceAllowed(this, windowTitle(), named.absoluteFilePath()))
            return true;
        QuotedChoice = named.absoluteFilePath();
        QDialog::accept();
        return true;
    }

    QStringList Kinds;
    const QString DefaultSuffix;
    QString QuotedChoice;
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
    if (box.exec() != QDialog::Accepted || box.ChosenPath().isEmpty())
        return {};
    const QString chosen = box.ChosenPath();
    if (!save || QFileInfo(chosen).isDir())
        return chosen;
    // A platform's own dialog may hand back a name of another kind; it gets the kind's extension, and
    // the question the dialog asked about the name it showed is asked about this one.
    const QString named = box.SaveName(chosen);
    if (named != chosen && QFileInfo::exists(named) && !ReplaceAllowed(parent, title, named))
        return {};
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
