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
#include <QClipboard>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <bit>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Presses buttons of the boxes as they appear, one action per box.
class BoxPresser {
public:
    explicit BoxPresser(std::deque<std::function<void(QMessageBox*)>> actions) : Actions(std::move(actions)) { Arm(); }
    std::vector<QMessageBox*> Seen;
    std::vector<QString> Titles, Texts;
    std::vector<QMessageBox::Icon> Icons;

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
            Icons.push_back(box->icon());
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

// Help shows its topic while the box stays open where it stands (the help window then belongs to the
// box, which leaves it usable), and the box goes on asking.
TEST_F(QtMessageBoxesTest, HelpShowsTheTopicAndKeepsAsking)
{
    int asked = -1;
    bool boxOpen = false;
    SetHelpHandler([&](int context) {
        asked = context;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        boxOpen = box && box->isVisible();
    });
    BoxPresser presser({Press(QMessageBox::Help), Press(QMessageBox::Ok)});
    EXPECT_EQ(ShowMessageDialog("Text", 0, false, "", "", 10), mrOk);
    EXPECT_EQ(asked, 10);
    EXPECT_TRUE(boxOpen) << "the box was closed to show the help";
    ASSERT_EQ(presser.Seen.size(), 2u);
    EXPECT_EQ(presser.Seen[0], presser.Seen[1]);
    SetHelpHandler(nullptr);
}

TEST_F(QtMessageBoxesTest, ErrorBoxesShowTheirTextWithOneButton)
{
    BoxPresser presser({Press(QMessageBox::Ok), Press(QMessageBox::Ok), Escape(), Press(QMessageBox::Ok),
                        Press(QMessageBox::Ok), Press(QMessageBox::Ok)});
    ShowExceptionBox("MIDI Window Error", std::runtime_error("Bad <b>data</b>"));
    ShowUnknownError("MIDI Window Error");
    ShowError("Samples directory does not exist.");
    EXPECT_EQ(ShowMessageSystemError(), mrOk);
    ShowErrorBox("Prepare recording", "Cannot write file: No space left on device");
    ShowMessageText("Batch Conversion", "Processing complete");
    ASSERT_EQ(presser.Seen.size(), 6u);
    EXPECT_EQ(presser.Titles[0], "MIDI Window Error");
    EXPECT_EQ(presser.Texts[0], "Bad <b>data</b>");
    EXPECT_EQ(presser.Texts[1], "Unknown Error");
    EXPECT_EQ(presser.Titles[2], "Error");
    EXPECT_EQ(presser.Texts[3], "ZARN Message System's internal error");
    EXPECT_EQ(presser.Titles[4], "Prepare recording");
    // The errors show the error icon; the message system's own box and a plain message show none.
    EXPECT_EQ(presser.Icons,
              (std::vector<QMessageBox::Icon>{QMessageBox::Critical, QMessageBox::Critical, QMessageBox::Critical,
                                              QMessageBox::NoIcon, QMessageBox::Critical, QMessageBox::NoIcon}));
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

// Without a main window a box belongs to the active window, but never to a hidden one: a window
// hidden before the word of its activation came in is still counted active.
TEST_F(QtMessageBoxesTest, ABoxNeverBelongsToAHiddenWindow)
{
    QDialog closed;
    closed.show();
    closed.hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &closed) << "the toolkit no longer counts it active";
    QWidget* owner = &closed;
    BoxPresser presser({[&owner](QMessageBox* box) {
        owner = box->parentWidget();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }});
    ShowError("Samples directory does not exist.");
    EXPECT_EQ(owner, nullptr);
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

namespace {

QString Unmarked(QString text)
{
    return text.remove(BreakMark);
}

// The characters of the text with a break mark between each two.
QString Marked(const QString& text)
{
    QString marked;
    for (const QChar c : text)
        marked += marked.isEmpty() ? QString(c) : QString(BreakMark) + c;
    return marked;
}

// A stretch that no line of a box can hold gets a break mark between each two characters; what
// fits, and the breaks the text has already, stay as they are.
TEST(BreakableText, MarksOnlyStretchesTooWideForALine)
{
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(QStringLiteral("wwwwwwwwww"));
    const QString mark(BreakMark);
    const QString e = QStringLiteral("e\u0301"); // a letter with an accent of its own: one character
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {"", ""},
        {"Invalid data format", "Invalid data format"},
        {"wwwwwwwwww", "wwwwwwwwww"},
        {"wwwwwwwwwww", Marked("wwwwwwwwwww")},
        {"Cannot read\n/tmp/wwwwwwwwwwww.wav\nOK", "Cannot read\n/tmp/" + Marked("wwwwwwwwwwww.wav") + "\nOK"},
        {e.repeated(30), QStringList(30, e).join(mark)},
    };
    for (const auto& c : cases) {
        const QString shown = BreakableText(c.text, metrics, width);
        EXPECT_EQ(shown, c.shown) << c.text.toStdString();
        EXPECT_EQ(Unmarked(shown), c.text);
    }
}

// A file's name without spaces that is longer than a line of its box (a name of 300 bytes) is shown
// whole: broken where the lines end, within the box, the box within the screen. Only the label
// shows the break marks: a copy of its text is the text as it was.
TEST_F(QtMessageBoxLanguages, ALongNameWithoutSpacesIsShownWholeOverLines)
{
    std::string name;
    while (name.size() < 296)
        name += "Aufnahme";
    name.resize(296);
    const std::string path = "/home/user/Musik/" + name + ".wav";
    ASSERT_EQ(name.size() + 4, 300u);
    for (const char* language : {"English.txt", "Deutsch.txt"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        const std::string error = TranslateText("Invalid data format", 10152);
        const std::string question = SubstituteText(TranslateText("Save %s ?", 12961), {path});
        const struct {
            std::function<void()> show;
            std::string text;
        } boxes[] = {
            {[&] {
                 TBoxFileScope file(path);
                 ShowError(error);
             },
             error + "\n" + path},
            {[&] { ShowMessageDialog(question, 2, false, "", "", 10); }, question + "\n"},
        };
        for (const auto& b : boxes) {
            const QString expected = QString::fromStdString(b.text);
            bool found = false, selectable = false;
            QRect screen, frame, inside, labelArea, textNeeds;
            int heightNeeded = 0;
            QString copied;
            BoxPresser presser({[&](QMessageBox* box) {
                QLabel* label = nullptr;
                for (QLabel* candidate : box->findChildren<QLabel*>())
                    if (Unmarked(candidate->text()) == expected)
                        label = candidate;
                found = label != nullptr;
                if (label) {
                    screen = box->screen()->availableGeometry();
                    frame = box->frameGeometry();
                    inside = box->rect();
                    labelArea = QRect(label->mapTo(box, QPoint()), label->contentsRect().size());
                    heightNeeded = label->heightForWidth(label->width());
                    // The lines as the label lays them out: none wider than the label.
                    textNeeds =
                        QFontMetrics(label->font())
                            .boundingRect(QRect(0, 0, labelArea.width(), 1 << 20), Qt::TextWordWrap, label->text());
                    selectable = label->textInteractionFlags() & Qt::TextSelectableByMouse;
                    if (selectable) {
                        // The box itself active, as when the user presses Ctrl+C in it (the window
                        // it belongs to counts as active for the toolkit's wait for its window).
                        box->activateWindow();
                        EXPECT_TRUE(QTest::qWaitFor([box] { return box->isActiveWindow(); }));
                        QApplication::clipboard()->setText(QStringLiteral("nothing copied"));
                        label->setSelection(0, int(label->text().size()));
                        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
                        copied = QApplication::clipboard()->text();
                    }
                }
                box->reject();
            }});
            b.show();
            ASSERT_TRUE(found) << "no label shows " << b.text;
            EXPECT_TRUE(screen.contains(frame)) << "the box reaches beyond the screen";
            EXPECT_TRUE(inside.contains(labelArea)) << "the label is cut off by the box";
            EXPECT_LE(heightNeeded, labelArea.height());
            EXPECT_LE(textNeeds.width(), labelArea.width()) << "a line is cut off at the label's edge";
            EXPECT_LE(textNeeds.height(), labelArea.height());
            ASSERT_TRUE(selectable) << "the label's text cannot be selected: no copy was checked";
            EXPECT_EQ(copied, expected) << "the copy holds the break marks";
        }
    }
}

} // namespace
