// The save names the program's file dialog hands back.
#include "foundation/ui/FileDialogs.h"

#include "tests/support/FileDialogKeys.h"
#include "tests/support/ModalGuard.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString Filter = QStringLiteral("MIDI Files (*.mid);;Zarn Note Files (*.zne);;All files (*)");

QFileDialog* ShownFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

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
            QFileDialog* dialog = ShownFileDialog();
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
                                               QString::fromStdString(folder.path().string()), QString(), false);
        EXPECT_EQ(QFileInfo(chosen).fileName().toStdString(), c.Saved);
        EXPECT_EQ(QFileInfo(chosen).absolutePath().toStdString(), folder.path().string());
    }
}
