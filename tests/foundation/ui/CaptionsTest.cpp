#include "foundation/ui/Captions.h"

#include "foundation/Msgs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

namespace {

constexpr TCaption Table[] = {
    {"", TCaptionKind::Caption, 895, "Wizard"},
    {"OKBtn", TCaptionKind::Caption, 28, "OK"},
    {"OKBtn", TCaptionKind::Hint, 100001, "Accept"},
    {"Group", TCaptionKind::Caption, 458, "Presets"},
    {"doOpen", TCaptionKind::Caption, 100002, "&Open..."},
    {"doOpen", TCaptionKind::Category, 100003, "File"},
    {"Page", TCaptionKind::Caption, 100004, "General"},
    {"NoSuchControl", TCaptionKind::Caption, 30, "Cancel"},
    {"Edit1", TCaptionKind::Hint, 100006, "Edit notes"},
};

TEST(Captions, SetEachKindOnItsTargetAndSkipMissingObjects)
{
    QDialog form;
    auto* ok = new QPushButton(&form);
    ok->setObjectName("OKBtn");
    auto* group = new QGroupBox(&form);
    group->setObjectName("Group");
    auto* action = new QAction(&form);
    action->setObjectName("doOpen");
    auto* tabs = new QTabWidget(&form);
    auto* page = new QWidget;
    page->setObjectName("Page");
    tabs->addTab(page, "design text");
    auto* menu = new QMenu(&form);
    menu->setObjectName("Edit1");

    EXPECT_EQ(ApplyCaptions(&form, Table), 8);
    EXPECT_EQ(form.windowTitle(), "Wizard");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->toolTip(), "Accept");
    EXPECT_EQ(group->title(), "Presets");
    EXPECT_EQ(action->text(), "&Open...");
    EXPECT_EQ(action->property("category").toString(), "File");
    EXPECT_EQ(tabs->tabText(0), "General");
    // A menu's hint goes to its entry's status text, not to a tip over its items.
    EXPECT_EQ(menu->menuAction()->statusTip(), "Edit notes");
    EXPECT_TRUE(menu->toolTip().isEmpty());
    EXPECT_EQ(CaptionText(&form, Table[8]), "Edit notes");

    const auto missing = MissingCaptionTargets(&form, Table);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_STREQ(missing[0]->Object, "NoSuchControl");
}

// List items are set by index; an index the list does not hold counts as a missing target. The
// texts read back as they are shown, a menu item's without its shortcut.
TEST(Captions, SetListItemsAndReadTextsBack)
{
    constexpr TCaption items[] = {
        {"Scales", TCaptionKind::Item, 145, "Natural Major", 1},
        {"Scales", TCaptionKind::Item, 100005, "Beyond", 5},
        {"doOpen", TCaptionKind::Caption, 100002, "&Open..."},
    };
    QDialog form;
    auto* list = new QListWidget(&form);
    list->setObjectName("Scales");
    list->addItems({"design 0", "design 1"});
    auto* action = new QAction(&form);
    action->setObjectName("doOpen");

    EXPECT_EQ(ApplyCaptions(&form, items), 2);
    EXPECT_EQ(list->item(0)->text(), "design 0");
    EXPECT_EQ(list->item(1)->text(), "Natural Major");
    EXPECT_EQ(list->count(), 2);
    action->setText(action->text() + "\tCtrl+O");
    EXPECT_EQ(CaptionText(&form, items[0]), "Natural Major");
    EXPECT_EQ(CaptionText(&form, items[2]), "&Open...");

    const auto missing = MissingCaptionTargets(&form, items);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0]->Index, 5);
}

// A name from outside the message table shows as it is in a menu: no character of it becomes a
// shortcut mark, and nothing of it moves into the column of the entry's key.
TEST(Captions, MenuEntriesShowNamesAsTheyAre)
{
    const struct {
        const char* Name;
        const char* Text;
    } cases[] = {
        {"Tom & Jerry & more.mid", "Tom && Jerry && more.mid"},
        {"/music/R&B/&&.wav", "/music/R&&B/&&&&.wav"},
        {"&Open", "&&Open"},
        {"ends with &", "ends with &&"},
        {"tab\there.mid", "tab here.mid"},
        {"plain.mid", "plain.mid"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const QString text = MenuEntryText(QString::fromUtf8(c.Name));
        EXPECT_EQ(text.toStdString(), c.Text) << c.Name;
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << c.Name;
    }
}

} // namespace
