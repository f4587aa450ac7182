// The toolkit's own texts follow the program's language: key names beside menu items, the colour
// dialog, the standard buttons and the colour boxes' names, read from the shipped German file.
#include "foundation/ui/QtTexts.h"
#include "foundation/Msgs.h"
#include "foundation/ui/ColorCombo.h"

#include "tests/support/LanguageTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <filesystem>
#include <memory>

using namespace zarn::test;

namespace {

class QtTexts : public LanguageTest {
protected:
    static QStringList LabelTexts(const QWidget& form)
    {
        QStringList texts;
        for (const QLabel* label : form.findChildren<QLabel*>())
            texts << label->text();
        for (const QPushButton* button : form.findChildren<QPushButton*>())
            texts << button->text();
        return texts;
    }
};

TEST_F(QtTexts, FollowTheChosenLanguage)
{
    const QKeySequence keys(QStringLiteral("Ctrl+Shift+Del"));
    const QKeySequence play(QStringLiteral("Ctrl+Space"));
    const struct {
        const char* File;
        const char* Keys;
        const char* Play;
        const char* Title;
        const char* Label;
        const char* Cancel;
        const char* Custom;
        const char* Black;
        const char* Undo;
        const char* Delete;
        const char* Yes;
        const char* Replace;
    } cases[] = {
        {"English.txt", "Ctrl+Shift+Del", "Ctrl+Space", "Select Color", "&Basic colors", "Cancel", "Custom...", "Black",
         "&Undo\tCtrl+Z", "Delete", "&Yes", "song.mid already exists.\nDo you want to replace it?"},
        {"Deutsch.txt", "Strg+Umschalt+Entf", "Strg+Leertaste", "Farbe auswählen", "&Grundfarben", "Abbrechen",
         "Eigene Farbe...", "Schwarz", "&Rückgängig\tStrg+Z", "Löschen", "&Ja",
         "song.mid ist bereits vorhanden.\nSoll die Datei ersetzt werden?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        UseLanguage(c.File);
        EXPECT_EQ(keys.toString(QKeySequence::NativeText).toStdString(), c.Keys);
        EXPECT_EQ(play.toString(QKeySequence::NativeText).toStdString(), c.Play);
        // What the program reads back stays the portable text whatever the language.
        EXPECT_EQ(keys.toString(QKeySequence::PortableText).toStdString(), "Ctrl+Shift+Del");

        QColorDialog colors;
        colors.setOption(QColorDialog::DontUseNativeDialog);
        EXPECT_EQ(colors.windowTitle().toStdString(), c.Title);
        EXPECT_TRUE(LabelTexts(colors).contains(QString::fromUtf8(c.Label)))
            << LabelTexts(colors).join('|').toStdString();

        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text().toStdString(), c.Yes);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text().toStdString(), "OK");
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(), c.Cancel);

        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList items;
        for (const QAction* action : menu->actions())
            items << action->text();
        EXPECT_TRUE(items.contains(QString::fromUtf8(c.Undo))) << items.join('|').toStdString();
        EXPECT_TRUE(items.contains(QString::fromUtf8(c.Delete))) << items.join('|').toStdString();

        TColorCombo combo;
        EXPECT_EQ(combo.itemText(0).toStdString(), c.Custom);
        EXPECT_EQ(combo.itemText(1).toStdString(), c.Black);

        // The question a save dialog asks before it replaces a file.
        EXPECT_EQ(QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg("song.mid").toStdString(),
                  c.Replace);
    }
    // A text the table does not name is the toolkit's own.
    EXPECT_EQ(QtTextId("QShortcut", "Ctrl"), 12917);
    EXPECT_EQ(QtTextId("QShortcut", "F5"), 0);
    EXPECT_EQ(QtTextId("QColorDialog", "Ctrl"), 0);
}

// The toolkit's own translation, as the program installs it at start-up with the table's texts.
class ToolkitTexts : public TempDirTest {
protected:
    void TearDown() override { LoadMessageTable(tmp.file("none"), tmp.file("none")); }
    void UseMessages(const std::string& lines)
    {
        const std::string folder = tmp.file("messages");
        std::filesystem::create_directories(folder);
        WriteFileText(folder + "/translate.txt", lines);
        ASSERT_TRUE(LoadMessageTable(folder, folder));
    }
    static QString ShippedGerman()
    {
        return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm");
    }
    static QString LookIn()
    {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        return dialog.labelText(QFileDialog::LookIn);
    }
};

TEST_F(ToolkitTexts, TheFileDialogSpeaksTheTablesLanguageAndTheTableWins)
{
    if (!QFile::exists(ShippedGerman()))
        GTEST_SKIP() << "the toolkit's German translation is not installed";
    // A table that names its language and one key name of its own.
    UseMessages("12960=de\r\n12918=Hochstell\r\n");
    TToolkitTexts texts;
    EXPECT_TRUE(texts.HasToolkitTranslation());
    EXPECT_EQ(LookIn().toStdString(), "Suchen in:");
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(dialog.labelText(QFileDialog::FileName).toStdString(), "Datei&name:");
    // The toolkit's German for the other key names; the table's own where it has one.
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+Shift+Del")).toString(QKeySequence::NativeText).toStdString(),
              "Strg+Hochstell+Entf");
}

TEST_F(ToolkitTexts, TheShippedGermanNamesTheToolkitsGerman)
{
    if (!QFile::exists(ShippedGerman()))
        GTEST_SKIP() << "the toolkit's German translation is not installed";
    const auto shipped = ReadFileBytes(std::string(ZARN_SOURCE_DIR) + "/data/Localizations/Deutsch.txt");
    UseMessages(std::string(shipped.begin(), shipped.end()));
    TToolkitTexts texts;
    EXPECT_TRUE(texts.HasToolkitTranslation());
    EXPECT_EQ(LookIn().toStdString(), "Suchen in:");
    // The table's own texts where it has them.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::No);
    EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text().toStdString(), "&Nein");
}

// While the toolkit's texts are installed, its locale speaks the table's language: German month names and a
// decimal comma once German is chosen, English again once English is; the previous locale comes back with their end.
// A table that names no language the toolkit knows keeps the system's.
TEST_F(ToolkitTexts, TheToolkitsLocaleFollowsTheTablesLanguage)
{
    const QLocale before;
    const struct {
        const char* Name;
        const char* Messages;
        QLocale::Language Language; // C: the system's
        const char* March;
        const char* Point;
    } cases[] = {
        {"German", "12960=de\r\n", QLocale::German, "M\xC3\xA4rz", ","},
        {"English", "12960=en\r\n", QLocale::English, "March", "."},
        {"the table's default", "", QLocale::English, "March", "."},
        {"a language the toolkit does not know", "12960=xx\r\n", QLocale::C, nullptr, nullptr},
        {"a code naming a file elsewhere", "12960=../translations/qtbase_de\r\n", QLocale::C, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        UseMessages(c.Messages);
        {
            TToolkitTexts texts;
            if (c.Language == QLocale::C) {
                EXPECT_EQ(QLocale().name(), QLocale::system().name());
            } else {
                EXPECT_EQ(QLocale().language(), c.Language);
                EXPECT_EQ(QLocale().monthName(3).toStdString(), c.March);
                EXPECT_EQ(QLocale().decimalPoint().toStdString(), c.Point);
                QWidget widget; // widgets write by it too
                EXPECT_EQ(widget.locale().language(), c.Language);
            }
        }
        EXPECT_EQ(QLocale(), before);
    }
}

TEST_F(ToolkitTexts, WithoutATranslationForTheLanguageTheToolkitStaysEnglish)
{
    const struct {
        const char* Name;
        const char* Messages;
    } cases[] = {
        {"a language the toolkit has no file for", "12960=xx\r\n"},
        {"a code naming a file elsewhere", "12960=../translations/qtbase_de\r\n"},
        {"no code", "12960= \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        UseMessages(c.Messages);
        TToolkitTexts texts; // quietly
        EXPECT_FALSE(texts.HasToolkitTranslation());
        EXPECT_EQ(LookIn().toStdString(), "Look in:");
    }
    // English, the table's default, keeps the toolkit's texts.
    UseMessages("");
    {
        TToolkitTexts english;
        EXPECT_EQ(LookIn().toStdString(), "Look in:");
    }
    // Another folder is read when given.
    UseMessages("12960=de\r\n");
    TToolkitTexts nowhere(QString::fromStdString(tmp.file("none")));
    EXPECT_FALSE(nowhere.HasToolkitTranslation());
}

} // namespace
