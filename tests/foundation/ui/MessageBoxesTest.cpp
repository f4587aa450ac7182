// The real Qt boxes: each helper answers with the code of the button pressed.
#include "foundation/ui/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/QtTexts.h"
#include "tests/support/ModalGuard.h"
#include "tests/support/LanguageTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <bit>
#include <deque>
#include <filesystem>
#include <functional>

namespace {

// Presses buttons of the boxes as they appear, one action per box.
class BoxPresser {
public:
    explicit BoxPresser(std::deque<std::function<void(QMessageBox*)>> actions) : Actions(std::move(actions)) { Arm(); }
    std::vector<QMessageBox*> Seen;
    std::vector<QString> Titles, Texts;

private:
    void Arm()
    {
        QTimer::singleShot(10, &Context, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                Arm();
                return;
            }
            Seen.push_back(box);
            Titles.push_back(box->windowTitle());
            Texts.push_back(box->text());
            auto action = std::move(Actions.front());
            Actions.pop_front();
            action(box);
            if (!Actions.empty())
                Arm();
        });
    }
    std::deque<std::function<void(QMessageBox*)>> Actions;
    zarn::test::TArrangedModal Arranged{"QMessageBox"}; // the boxes are answered while the presser lives
    QObject Context; // pending presses end with the presser
};

std::function<void(QMessageBox*)> Press(QMessageBox::StandardButton which)
{
    return [which](QMessageBox* box) {
        QAbstractButton* button = box->button(which);
        ASSERT_NE(button, nullptr) << "missing button " << which;
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

std::function<void(QMessageBox*)> Escape()
{
    return [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); };
}

class QtMessageBoxesTest : public ::testing::Test {
protected:
    TQtMessageBoxes presenter;
};

} // namespace

TEST_F(QtMessageBoxesTest, QuestionAnswersTheButtonPressed)
{
    struct Case {
        int kind;
        QMessageBox::StandardButton pressed;
        int answer;
    } cases[] = {
        {0, QMessageBox::Ok, mrOk},           {1, QMessageBox::Yes, mrYes}, {1, QMessageBox::No, mrNo},
        {2, QMessageBox::Yes, mrYes},         {2, QMessageBox::No, mrNo},   {2, QMessageBox::Cancel, mrCancel},
        {2, QMessageBox::NoToAll, mrNoToAll},
    };
    for (const Case& c : cases) {
        BoxPresser presser({Press(c.pressed)});
        EXPECT_EQ(ShowMessageDialog("Save take.wav ?", c.kind, false, "Zarn", "", -1), c.answer)
            << "kind " << c.kind << " button " << c.pressed;
        ASSERT_EQ(presser.Seen.size(), 1u);
        EXPECT_EQ(presser.Texts[0], "Save take.wav ?\n");
        EXPECT_EQ(presser.Titles[0], c.kind == 2 ? "Confirm" : "Zarn");
    }
    BoxPresser escape({Escape()});
    EXPECT_EQ(ShowMessageDialog("Save?", 2, true, "", "", -1), mrCancel);
    EXPECT_EQ(escape.Titles[0], "Error");
}

TEST_F(QtMessageBoxesTest, HelpShowsTheTopicAndKeepsAsking)
{
    int asked = -1;
    SetHelpHandler([&](int context) { asked = context; });
    BoxPresser presser({Press(QMessageBox::Help), Press(QMessageBox::Ok)});
    EXPECT_EQ(ShowMessageDialog("Text", 0, false, "", "", 10), mrOk);
    EXPECT_EQ(asked, 10);
    EXPECT_EQ(presser.Seen.size(), 2u);
    SetHelpHandler(nullptr);
}

TEST_F(QtMessageBoxesTest, ErrorBoxesShowTheirTextWithOneButton)
{
    BoxPresser presser({Press(QMessageBox::Ok), Press(QMessageBox::Ok), Escape(), Press(QMessageBox::Ok)});
    ShowExceptionBox("MIDI Window Error", std::runtime_error("Bad <b>data</b>"));
    ShowUnknownError("MIDI Window Error");
    ShowError("Samples directory does not exist.");
    EXPECT_EQ(ShowMessageSystemError(), mrOk);
    ASSERT_EQ(presser.Seen.size(), 4u);
    EXPECT_EQ(presser.Titles[0], "MIDI Window Error");
    EXPECT_EQ(presser.Texts[0], "Bad <b>data</b>");
    EXPECT_EQ(presser.Texts[1], "Unknown Error");
    EXPECT_EQ(presser.Titles[2], "Error");
    EXPECT_EQ(presser.Texts[3], "ZARN Message System's internal error");
}

// A box raised while a modal dialog is open stands over that dialog: owned by the main window, it
// would take the main window, with the box, above the dialog the user is working in.
TEST_F(QtMessageBoxesTest, ABoxRaisedFromAModalDialogBelongsToTheDialog)
{
    QWidget mainWindow;
    presenter.SetMainWindow(&mainWindow);
    mainWindow.show();
    std::vector<QWidget*> owners;
    auto recordOwner = [&owners](QMessageBox* box) {
        owners.push_back(box->parentWidget());
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    };
    BoxPresser presser({recordOwner, recordOwner});

    QDialog dialog(&mainWindow);
    dialog.setObjectName("PropertiesDialog");
    zarn::test::TArrangedModal arranged{"PropertiesDialog"};
    QTimer::singleShot(0, &dialog, [&dialog] {
        ShowError("Bars must be shorter than 10 s.");
        dialog.accept();
    });
    dialog.exec();
    ShowError("Samples directory does not exist.");

    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners[0], &dialog);
    EXPECT_EQ(owners[1], &mainWindow);
}

namespace {

// A box is sized to its text; a short text under a long title would leave the title cut short by
// the window manager. The box leaves room for the whole title in bold and for the frame's buttons.
TEST_F(QtMessageBoxesTest, BoxesAreWideEnoughForTheirTitles)
{
    int width = 0, titleNeeds = 0, textWidth = 0;
    BoxPresser presser({[&](QMessageBox* box) {
        QFont bold = box->font();
        bold.setBold(true);
        titleNeeds = QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 100;
        width = box->width();
        box->accept();
    }, [&](QMessageBox* box) {
        textWidth = box->width();
        box->accept();
    }});
    ShowErrorBox("Fehler beim \xC3\x96""ffnen der Datei", "x");
    EXPECT_GE(width, titleNeeds);
    // A long text keeps the box as wide as its text needs.
    const std::string line(60, 'w');
    ShowErrorBox("E", line);
    EXPECT_GT(textWidth, QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromStdString(line)));
}

} // namespace

namespace {

// The text a button shows: its caption without the mnemonic marks.
QString ShownText(const QString& caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

// The buttons of the box too narrow for their text: the text in the button's font with the margins
// the style draws around it.
QStringList CutButtons(const QMessageBox* box)
{
    QStringList cut;
    for (QAbstractButton* button : box->buttons()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (auto* push = qobject_cast<QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
            option.features |= QStyleOptionButton::AutoDefaultButton;
        const QFontMetrics metrics(button->font());
        // The margins alone: a text this wide is beyond any least width of the style.
        const QSize wide(1000, metrics.height());
        const QStyle* style = button->style();
        const int margins =
            style->sizeFromContents(QStyle::CT_PushButton, &option, wide, button).width() - wide.width();
        const QString text = ShownText(button->text());
        const int needs = metrics.horizontalAdvance(text) + margins;
        if (button->width() < needs)
            cut << QStringLiteral("\"%1\" %2 < %3").arg(text).arg(button->width()).arg(needs);
    }
    return cut;
}

// The message boxes in the language of a shipped message file, with the toolkit's button texts
// taken from it as the program takes them.
class QtMessageBoxLanguages : public zarn::test::LanguageTest {
protected:
    TQtMessageBoxes presenter;
};

// A box is as wide as its title or its text asks; a short question under a short title (the
// question on closing a changed document) must still leave every button its whole text.
TEST_F(QtMessageBoxLanguages, EveryButtonShowsItsWholeText)
{
    const unsigned buttonSets[] = {mbOK,          mbYes | mbNo,          mbYes | mbNo | mbCancel | mbNoToAll,
                                   mbOK | mbHelp, mbYes | mbNo | mbHelp, mbYes | mbNo | mbCancel | mbNoToAll | mbHelp};
    for (const char* language : {"English.txt", "Deutsch.txt"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        const struct {
            TMessageBox::TKind Kind;
            std::string Caption;
            TMessageBox::TIcon Icon;
        } kinds[] = {
            {TMessageBox::ErrorBox, TranslateText("Error", 10315), TMessageBox::ErrorIcon},
            {TMessageBox::MessageDialog, TranslateText("Confirm", 12932), TMessageBox::ConfirmationIcon},
            {TMessageBox::PlainBox, "Zarn", TMessageBox::NoIcon},
            {TMessageBox::SystemError, "", TMessageBox::NoIcon},
        };
        for (const auto& kind : kinds)
            for (const unsigned buttons : buttonSets) {
                SCOPED_TRACE(testing::Message() << "kind " << kind.Kind << " buttons " << buttons);
                TMessageBox box;
                box.Kind = kind.Kind;
                box.Caption = kind.Caption;
                box.Icon = kind.Icon;
                box.Text = SubstituteText(TranslateText("Save %s ?", 12961), {"a.zne"}) + "\n";
                box.Buttons = buttons;
                box.HelpContext = buttons & mbHelp ? 10 : -1;
                QStringList cut{QStringLiteral("(no box)")};
                int count = 0;
                BoxPresser presser({[&](QMessageBox* shown) {
                    cut = CutButtons(shown);
                    count = int(shown->buttons().size());
                    shown->accept();
                }});
                presenter.Show(box);
                EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(", ")).toStdString();
                EXPECT_EQ(count, std::popcount(buttons));
            }
    }
}

} // namespace
