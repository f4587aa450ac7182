// The save names the program's file dialog hands back.
#include "foundation/ui/FileDialogs.h"

#include "tests/support/FileDialogKeys.h"
#include "tests/support/ModalGuard.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <utime.h>

namespace {

const QString Filter = QStringLiteral("MIDI Files (*.mid);;Zarn Note Files (*.zne);;All files (*)");

} // namespace

// The name a save gets for what was typed: the extension of the kind chosen (the default suffix for
// every file), in place of a dot at the end; another kind's extension stays and gets the right one.
TEST(SaveNames, TheKindsExtensionIsAddedOnce)
{
    const QStringList kinds{"mid", "zne"};
    const struct {
        const char* Typed;
        const char* Extension;
        const char* Saved;
    } cases[] = {
        {"song", "mid", "song.mid"},
        {"song.", "mid", "song.mid"},
        {"song.", "zne", "song.zne"},
        {"song...", "mid", "song.mid"},
        {"/music/song.", "mid", "/music/song.mid"},
        {"song.mid.", "mid", "song.mid"},
        {"song.zne.", "mid", "song.zne"},
        {"song.wav.", "mid", "song.wav.mid"},
        {"song.wav", "mid", "song.wav.mid"},
        {"song.MID", "zne", "song.MID"},
        {"song.*", "mid", "song.mid"},
        {"song.", "", "song."},
        {".", "mid", "."},
        {"/music/", "mid", "/music/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveNameOfKind(c.Typed, kinds, c.Extension).toStdString(), c.Saved) << c.Typed << " " << c.Extension;
}

// The program's save dialog driven by keys: a name typed under each type of the list, then Enter.
TEST(SaveNames, TheDialogHandsBackTheNameOfTheKindChosen)
{
    zarn::test::TempDir folder;
    const struct {
        const char* Typed;
        int Type; // the entry of the filter chosen with the keys
        const char* Saved;
    } cases[] = {
        {"song.", 0, "song.mid"},         {"song.", 1, "song.zne"},     {"song.", 2, "song.mid"},
        {"song..", 0, "song.mid"},        {"song.mid.", 2, "song.mid"}, {"song.zne.", 0, "song.zne"},
        {"song.wav.", 0, "song.wav.mid"}, {"song", 1, "song.zne"},      {"song.wav", 2, "song.wav.mid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " under type " + std::to_string(c.Type));
        QTimer::singleShot(0, [&, arranged = zarn::test::ArrangeModal("QFileDialog")] {
            QFileDialog* dialog = zarn::test::ShownWindow<QFileDialog>();
            QLineEdit* edit = zarn::test::FocusedNameField(dialog);
            if (!edit)
                return;
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            if (!types) {
                ADD_FAILURE() << "no list of types";
                dialog->reject();
                return;
            }
            for (int i = 0; i < c.Type; ++i)
                QTest::keyClick(types, Qt::Key_Down);
            EXPECT_EQ(types->currentIndex(), c.Type);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, QString::fromLatin1(c.Typed));
            QTest::keyClick(edit, Qt::Key_Return);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->reject();
            }
        });
        const QString chosen = RunQtFileDialog(nullptr, TFileDialog::Save, "Save", Filter, "mid",
                                               QString::fromStdString(folder.path().string()), QString());
        EXPECT_EQ(QFileInfo(chosen).fileName().toStdString(), c.Saved);
        EXPECT_EQ(QFileInfo(chosen).absolutePath().toStdString(), folder.path().string());
    }
}

// Every save asks before it hands back a file that exists, whether a form describes the dialog
// (ExecuteFileDialog) or the dialog is run itself, also for a name that gets the kind's extension:
// Yes hands the file back, No goes back to the dialog. A new name is not asked about.
TEST(SaveNames, ASaveAsksBeforeItHandsBackAFileThatExists)
{
    zarn::test::TempDir folder;
    zarn::test::WriteFileText(folder.file("song.mid"), "mine");
    const QString question = QStringLiteral("song.mid already exists.\nDo you want to replace it?");
    const struct {
        bool Form; // through ExecuteFileDialog
        const char* Typed;
        Qt::Key Answer;
        bool Asked;
        const char* Chosen; // "" when cancelled
    } cases[] = {
        {true, "song.mid", Qt::Key_Y, true, "song.mid"},
        {true, "song.mid", Qt::Key_N, true, ""},
        {true, "song", Qt::Key_N, true, ""},
        {true, "new", Qt::Key_N, false, "new.mid"},
        {false, "song", Qt::Key_Y, true, "song.mid"},
        {false, "song.mid", Qt::Key_N, true, ""},
    };
    const QString where = QString::fromStdString(folder.path().string());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Form ? "form: " : "dialog: ") + c.Typed +
                     (c.Answer == Qt::Key_Y ? ", Yes" : ", No"));
        zarn::test::TSaveByKeys result;
        QTimer::singleShot(0, [&, arranged = zarn::test::ArrangeModal("QFileDialog", "QMessageBox")] {
            result = zarn::test::SaveWithKeys(QString::fromLatin1(c.Typed), c.Answer);
        });
        QString chosen;
        if (c.Form) {
            TFileDialog dialog{TFileDialog::Save, "Save", where, Filter, "mid", QString()};
            if (ExecuteFileDialog(nullptr, dialog))
                chosen = dialog.FileName;
        } else {
            chosen = RunQtFileDialog(nullptr, TFileDialog::Save, "Save", Filter, "mid", where, QString());
        }
        EXPECT_EQ(result.Asked, c.Asked ? question : QString());
        EXPECT_EQ(result.Stayed, c.Asked && c.Answer == Qt::Key_N) << "No goes back to the dialog";
        EXPECT_EQ(QFileInfo(chosen).fileName().toStdString(), c.Chosen);
    }
    EXPECT_EQ(zarn::test::ReadFileBytes(folder.file("song.mid")).size(), 4u);
}

// The dialogs for several files and for a folder start in the folder given, hand back what the user
// typed, and belong to the window that asked while they are open (so they stand above it).
TEST(FileDialogs, SeveralFilesAndAFolderAreChosenInADialogOfTheWindowThatAsks)
{
    zarn::test::TempDir folder;
    zarn::test::WriteFileText(folder.file("a.wav"), "a");
    zarn::test::WriteFileText(folder.file("b.wav"), "b");
    std::filesystem::create_directory(folder.path() / "out");
    const QString where = QString::fromStdString(folder.path().string());
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const struct {
        bool Folder;
        const char* Typed;
        QStringList Chosen;
    } cases[] = {
        {false, "\"a.wav\" \"b.wav\"", {"a.wav", "b.wav"}},
        {false, "", {}},
        {true, "out", {"out"}},
        {true, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Folder ? "folder: " : "files: ") + c.Typed);
        QString startedIn;
        QWidget* owner = nullptr;
        QTimer::singleShot(0, [&, arranged = zarn::test::ArrangeModal("QFileDialog")] {
            QFileDialog* dialog = zarn::test::ShownWindow<QFileDialog>();
            QLineEdit* edit = zarn::test::FocusedNameField(dialog);
            if (!edit)
                return;
            startedIn = dialog->directory().absolutePath();
            owner = dialog->parentWidget();
            QTest::keyClicks(edit, QString::fromLatin1(c.Typed));
            QTest::keyClick(edit, *c.Typed ? Qt::Key_Return : Qt::Key_Escape);
        });
        QStringList chosen;
        if (c.Folder) {
            if (const QString path = RunQtFolderDialog(&window, "Folder", where); !path.isEmpty())
                chosen << path;
        } else {
            chosen = RunQtOpenFilesDialog(&window, "Files", "Sound (*.wav)", where);
        }
        EXPECT_EQ(startedIn, QDir(where).absolutePath());
        EXPECT_EQ(owner, &window);
        QStringList names;
        for (const QString& path : chosen) {
            EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(where).absolutePath());
            names << QFileInfo(path).fileName();
        }
        names.sort();
        EXPECT_EQ(names, c.Chosen);
    }
}

namespace {

// The program's file dialogs, each run in `where` with a filter of its own, offering `name` where one
// is given: the paths chosen, none when cancelled.
enum TDialog { OpenFile, SaveFile, OpenFiles, ChooseFolder };

QStringList RunDialog(TDialog kind, const QString& filter, const QString& where, const QString& name = QString())
{
    switch (kind) {
    case OpenFile:
    case SaveFile:
        if (const QString path = RunQtFileDialog(nullptr, kind == SaveFile ? TFileDialog::Save : TFileDialog::Open,
                                                 "Files", filter, "wav", where, name);
            !path.isEmpty())
            return {path};
        return {};
    case OpenFiles:
        return RunQtOpenFilesDialog(nullptr, "Files", filter, where);
    case ChooseFolder:
        if (const QString path = RunQtFolderDialog(nullptr, "Folder", where); !path.isEmpty())
            return {path};
        return {};
    }
    return {};
}

// What a user does in a file dialog: a click (with Ctrl) or a double-click on an entry of the list
// in the folder it shows, names typed into the name field (all it held replaced), a click on the
// dialog's Open or Save button.
enum TAct { Click, CtrlClick, DoubleClick, Type, Confirm };
struct TUserStep {
    TAct Act;
    QString Text; // the entry clicked, the names typed
};

// The list or the detail list, whichever the dialog shows (they select as one), once it lists the entry
// (it is filled from a thread of the toolkit's); the entry's place in it.
QAbstractItemView* ListShowing(QFileDialog* dialog, const QString& name, QModelIndex& item)
{
    auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!list->isVisible())
        list = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    const bool listed = QTest::qWaitFor(
        [&] {
            const QModelIndexList found = list->model()->match(list->model()->index(0, 0, list->rootIndex()),
                                                               Qt::DisplayRole, name, 1, Qt::MatchExactly);
            item = found.isEmpty() ? QModelIndex() : found.first();
            return item.isValid() && list->visualRect(item).isValid();
        },
        60000);
    EXPECT_TRUE(listed) << "the list shows no " << name.toStdString() << " in "
                        << dialog->directory().absolutePath().toStdString();
    return listed ? list : nullptr;
}

// Does the steps in the dialog shown now, as long as it stays open; a box that comes up as it is
// confirmed is read into `said` and answered with `answer`. A dialog still open is then cancelled.
void DoSteps(const std::vector<TUserStep>& steps, Qt::Key answer, QString& said)
{
    QFileDialog* dialog = zarn::test::ShownWindow<QFileDialog>();
    QLineEdit* edit = zarn::test::FocusedNameField(dialog);
    if (!edit)
        return;
    for (const TUserStep& step : steps) {
        if (!dialog->isVisible()) {
            ADD_FAILURE() << "the dialog closed before the user was done";
            return;
        }
        SCOPED_TRACE("step " + std::to_string(step.Act) + " " + step.Text.toStdString());
        QModelIndex item;
        switch (step.Act) {
        case Click:
        case CtrlClick:
        case DoubleClick:
            if (QAbstractItemView* list = ListShowing(dialog, step.Text, item)) {
                const QPoint at = list->visualRect(item).center();
                if (step.Act == DoubleClick) {
                    QTimer::singleShot(0, [&said, answer] {
                        if (auto* box = zarn::test::ShownWindow<QMessageBox>()) {
                            said = box->text();
                            QTest::keyClick(box, answer);
                        }
                    });
                    // The press and release of the first click come first, as from a mouse.
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
                } else {
                    QTest::mouseClick(list->viewport(), Qt::LeftButton,
                                      step.Act == CtrlClick ? Qt::ControlModifier : Qt::NoModifier, at);
                }
            }
            break;
        case Type:
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, step.Text);
            break;
        case Confirm: {
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QPushButton* button = buttons ? qobject_cast<QPushButton*>(buttons->buttons().constFirst()) : nullptr;
            for (QAbstractButton* each : buttons ? buttons->buttons() : QList<QAbstractButton*>())
                if (buttons->buttonRole(each) == QDialogButtonBox::AcceptRole)
                    button = qobject_cast<QPushButton*>(each);
            if (!button || !button->isEnabled()) {
                ADD_FAILURE() << "no Open or Save button to click";
                break;
            }
            // A box comes up inside the click's handling: this reads and answers it.
            QTimer::singleShot(0, [&said, answer] {
                if (auto* box = zarn::test::ShownWindow<QMessageBox>()) {
                    said = box->text();
                    QTest::keyClick(box, answer);
                }
            });
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
        }
    }
    if (dialog->isVisible())
        dialog->reject();
}

} // namespace

// A dialog takes what the user did last. What the list selects when the user chose in it since typing
// last: a file, a name with double quotes in it (clicked or double-clicked), several files, a folder
// (which an open or a save enters, and which the folder dialog chooses). The names in the field when the
// user typed since choosing in the list: every one of many typed (the toolkit's list selects only some
// of them as they are typed), and a typed name that is not there is named in a box with the dialog left
// open. A name with double quotes the dialog offers, or that is typed whole, is that name, also in a save.
// A save hands back a file clicked after asking about replacing it.
TEST(FileDialogs, ADialogTakesWhatTheUserDidLast)
{
    zarn::test::TempDir folder;
    QStringList nine;
    for (int i = 1; i <= 9; ++i) {
        zarn::test::WriteFileText(folder.file("take" + std::to_string(i) + ".wav"), "x");
        nine << QStringLiteral("take%1.wav").arg(i);
    }
    const QString hi = QStringLiteral("say \"hi\".wav"), version = QStringLiteral("Song (12\" Version).wav"),
                  mixes = QStringLiteral("12\" mixes");
    for (const QString& name : {hi, version})
        zarn::test::WriteFileText(folder.file(name.toStdString()), "x");
    std::filesystem::create_directory(folder.path() / "sub");
    std::filesystem::create_directory(folder.path() / mixes.toStdString());
    zarn::test::WriteFileText(folder.file("sub/b.wav"), "x");
    zarn::test::WriteFileText(folder.file(mixes.toStdString() + "/c.wav"), "x");
    const auto quoted = [](const QStringList& names) {
        return QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"');
    };
    const QString where = QString::fromStdString(folder.path().string());
    const QString replace = QStringLiteral("take1.wav already exists.\nDo you want to replace it?");
    const struct {
        const char* What;
        TDialog Dialog;
        std::vector<TUserStep> Steps;
        QStringList Chosen;       // in the folder
        QString Said = QString(); // in a box
        Qt::Key Answer = Qt::Key_Return;
        QString Offered = QString(); // the name the dialog offers
    } cases[] = {
        {"nine names typed", OpenFiles, {{Type, quoted(nine)}, {Confirm, {}}}, nine},
        {"one name clicked", OpenFiles, {{Click, "take4.wav"}, {Confirm, {}}}, {"take4.wav"}},
        {"names typed after a click",
         OpenFiles,
         {{Click, "take4.wav"}, {Type, quoted({"take2.wav", "take7.wav"})}, {Confirm, {}}},
         {"take2.wav", "take7.wav"}},
        {"a name that is not there",
         OpenFiles,
         {{Type, quoted({"take1.wav", "take10.wav"})}, {Confirm, {}}},
         {},
         "take10.wav\nFile not found.\nPlease verify the correct file name was given."},
        {"a name with quotes clicked", OpenFile, {{Click, hi}, {Confirm, {}}}, {hi}},
        {"a name with quotes double-clicked", OpenFile, {{DoubleClick, version}}, {version}},
        {"a name with quotes clicked after typing", OpenFile, {{Type, "take2.wav"}, {Click, hi}, {Confirm, {}}}, {hi}},
        {"a name typed after a name with quotes clicked",
         OpenFile,
         {{Click, hi}, {Type, "take2.wav"}, {Confirm, {}}},
         {"take2.wav"}},
        {"files with Ctrl",
         OpenFiles,
         {{Click, "take1.wav"}, {CtrlClick, hi}, {CtrlClick, "take3.wav"}, {Confirm, {}}},
         {hi, "take1.wav", "take3.wav"}},
        {"a file, then a folder",
         OpenFile,
         {{Click, "take1.wav"}, {Click, "sub"}, {Confirm, {}}, {Click, "b.wav"}, {Confirm, {}}},
         {"sub/b.wav"}},
        {"files, then a folder",
         OpenFiles,
         {{Click, "take1.wav"},
          {CtrlClick, "take2.wav"},
          {Click, mixes},
          {Confirm, {}},
          {Click, "c.wav"},
          {Confirm, {}}},
         {mixes + "/c.wav"}},
        {"a name with quotes offered", OpenFile, {{Confirm, {}}}, {hi}, {}, Qt::Key_Return, hi},
        {"a name with quotes typed whole", OpenFile, {{Type, version}, {Confirm, {}}}, {version}},
        {"a folder with quotes clicked", ChooseFolder, {{Click, mixes}, {Confirm, {}}}, {mixes}},
        {"a file clicked and saved",
         SaveFile,
         {{Click, "take1.wav"}, {Confirm, {}}},
         {"take1.wav"},
         replace,
         Qt::Key_Y},
        {"a file, then a folder, saved",
         SaveFile,
         {{Click, "take1.wav"}, {Click, "sub"}, {Confirm, {}}, {Type, "new"}, {Confirm, {}}},
         {"sub/new.wav"}},
        {"a name with quotes typed, saved",
         SaveFile,
         {{Type, "say \"hi\" again"}, {Confirm, {}}},
         {"say \"hi\" again.wav"}},
        {"a name with quotes offered, saved over",
         SaveFile,
         {{Confirm, {}}},
         {version},
         version + " already exists.\nDo you want to replace it?",
         Qt::Key_Y,
         version},
        {"a name typed, then a folder, saved",
         SaveFile,
         {{Type, "new"}, {Click, "sub"}, {Confirm, {}}, {Confirm, {}}},
         {"sub/new.wav"}},
        {"a folder, then a name typed, saved",
         SaveFile,
         {{Click, "sub"}, {Type, "take2"}, {Confirm, {}}},
         {"take2.wav"},
         "take2.wav already exists.\nDo you want to replace it?",
         Qt::Key_Y},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QString said;
        QTimer::singleShot(0, [&, arranged = zarn::test::ArrangeModal("QFileDialog", "QMessageBox")] {
            DoSteps(c.Steps, c.Answer, said);
        });
        QStringList chosen;
        for (const QString& path : RunDialog(c.Dialog, "Sound (*.wav)", where, c.Offered))
            chosen << QDir(where).relativeFilePath(path);
        chosen.sort();
        EXPECT_EQ(chosen.join(QStringLiteral(" | ")).toStdString(), c.Chosen.join(QStringLiteral(" | ")).toStdString());
        EXPECT_EQ(said.toStdString(), c.Said.toStdString());
    }
}

// Every file dialog's list writes sizes and dates as the program's locale does (here German: a decimal comma, the
// day before the month), not as the system's, in the toolkit's own dialog.
TEST(FileDialogs, TheListWritesSizesAndDatesInTheProgramsLocale)
{
    const QLocale before;
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
    zarn::test::TempDir folder;
    const std::string file = folder.file("take.wav");
    zarn::test::WriteFileText(file, std::string(2000, 'x'));
    std::filesystem::create_directory(folder.path() / "out");
    const QDateTime modified(QDate(2024, 3, 15), QTime(12, 30));
    const utimbuf times{modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    ASSERT_EQ(::utime((folder.path() / "out").c_str(), &times), 0);
    const QString where = QString::fromStdString(folder.path().string());
    ASSERT_NE(QLocale::system().toString(modified, QLocale::ShortFormat),
              german.toString(modified, QLocale::ShortFormat)); // else the test could not tell them apart

    const struct {
        TDialog Dialog;
        const char* Name;
        const char* Listed;
    } cases[] = {
        {OpenFile, "open", "take.wav"},
        {SaveFile, "save", "take.wav"},
        {OpenFiles, "several files", "take.wav"},
        {ChooseFolder, "folder", "out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QString size, date;
        QTimer::singleShot(0, [&, arranged = zarn::test::ArrangeModal("QFileDialog")] {
            QFileDialog* dialog = zarn::test::ShownWindow<QFileDialog>();
            auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
            if (!view) {
                ADD_FAILURE() << "no list of files";
                if (dialog)
                    dialog->reject();
                return;
            }
            // The list is filled from a thread of the toolkit's.
            const auto cell = [view, &c](int column) {
                const QAbstractItemModel* model = view->model();
                for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                    if (model->index(row, 0, view->rootIndex()).data().toString() == QLatin1String(c.Listed))
                        return model->index(row, column, view->rootIndex()).data().toString();
                return QString();
            };
            EXPECT_TRUE(QTest::qWaitFor([&] { return !cell(3).isEmpty(); }, 60000));
            size = cell(1);
            date = cell(3);
            dialog->reject();
        });
        RunDialog(c.Dialog, "Sound (*.wav)", where);
        EXPECT_EQ(date.toStdString(), german.toString(modified, QLocale::ShortFormat).toStdString());
        if (c.Dialog != ChooseFolder) {
            EXPECT_EQ(size.toStdString(), german.formattedDataSize(2000).toStdString()); // "1,95 KiB"
        }
    }
}

namespace {

// The texts of the list's size, type and date that its columns cut ("10,…KiB"), each with the width
// it asks and the width its column has; empty when every one is shown whole.
QStringList CutCells(QTreeView* view)
{
    QStringList cut;
    const QAbstractItemModel* model = view->model();
    const QHeaderView* header = view->header();
    const QFontMetrics metrics(view->font());
    // The room a cell's text has: its column less the margin the style leaves on each side.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int room = header->sectionSize(column);
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        if (const int asked = QFontMetrics(header->font()).horizontalAdvance(title) +
                2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            asked > room)
            cut << QStringLiteral("header %1 (%2 > %3)").arg(title).arg(asked).arg(room);
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QString text = model->index(row, column, view->rootIndex()).data().toString();
            if (const int asked = metrics.horizontalAdvance(text) + margins; asked > room)
                cut << QStringLiteral("%1 (%2 > %3)").arg(text).arg(asked).arg(room);
        }
    }
    return cut;
}

} // namespace

// Each file dialog's detail list shows a file's size, type and date whole, in English and in German,
// as the dialog opens and at 1,100 pixels wide; the name takes the rest, which shows a long name
// whole from the start.
TEST(FileDialogs, TheListShowsSizesTypesAndDatesWhole)
{
    zarn::test::TempDir folder;
    const QDateTime modified(QDate(2024, 12, 28), QTime(22, 58));
    const utimbuf times{modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch()};
    const char* const names[] = {"Evening concert, second half, rehearsal.wav", "take.wav", "song.mid", "out"};
    const std::size_t sizes[] = {1'047'999, 10'800, 12, 0};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::string path = folder.file(names[i]);
        if (sizes[i] == 0)
            std::filesystem::create_directory(path);
        else
            zarn::test::WriteFileText(path, std::string(sizes[i], 'x'));
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }
    const QString where = QString::fromStdString(folder.path().string());
    const QLocale before;
    const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });

    const struct {
        TDialog Dialog;
        const char* Name;
    } dialogs[] = {{OpenFile, "open"}, {SaveFile, "save"}, {OpenFiles, "several files"}, {ChooseFolder, "folder"}};
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)})
        for (const auto& d : dialogs)
            for (const int width : {0, 1100}) { // 0: as it opens
                SCOPED_TRACE(locale.name().toStdString() + ", " + d.Name + ", width " + std::to_string(width));
                QLocale::setDefault(locale);
                QStringList cut;
                int nameWidth = 0;
                QTimer::singleShot(0, [&, arranged = zarn::test::ArrangeModal("QFileDialog")] {
                    QFileDialog* dialog = zarn::test::ShownWindow<QFileDialog>();
                    auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
                    if (!view) {
                        ADD_FAILURE() << "no list of files";
                        if (dialog)
                            dialog->reject();
                        return;
                    }
                    dialog->setViewMode(QFileDialog::Detail);
                    if (width)
                        dialog->resize(width, dialog->height());
                    // The list is filled from a thread of the toolkit's; the columns follow.
                    const auto filled = [view, &d] {
                        const QAbstractItemModel* model = view->model();
                        const int rows = model->rowCount(view->rootIndex());
                        if (rows != (d.Dialog == ChooseFolder ? 1 : 4))
                            return false;
                        for (int row = 0; row < rows; ++row) {
                            const bool folder = model->index(row, 0, view->rootIndex()).data() == QLatin1String("out");
                            for (int column = folder ? 2 : 1; column < model->columnCount(view->rootIndex()); ++column)
                                if (model->index(row, column, view->rootIndex()).data().toString().isEmpty())
                                    return false;
                        }
                        return true;
                    };
                    EXPECT_TRUE(QTest::qWaitFor(filled, 60000));
                    static_cast<void>(QTest::qWaitFor([&] { return CutCells(view).isEmpty(); }, 2000));
                    cut = CutCells(view);
                    // The name's room less what a name needs beside it: its icon and margins.
                    nameWidth = view->header()->sectionSize(0) -
                        view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view) -
                        4 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
                    dialog->reject();
                });
                RunDialog(d.Dialog, "Sound (*.wav *.mid)", where);
                EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
                if (d.Dialog != ChooseFolder) {
                    EXPECT_GE(nameWidth,
                              QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromLatin1(names[0])))
                        << "a long name shows whole beside the other columns";
                }
            }
}
