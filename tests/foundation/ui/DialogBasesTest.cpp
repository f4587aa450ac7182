#include "foundation/ui/DialogBases.h"

#include "foundation/MessageBoxes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(DialogBases, EveryCaptionTableNamesControlsOfItsForm)
{
    TSmallDialog small;
    TBasicOptions options;
    TWizardForm wizard;
    TInputStringForm input;
    EXPECT_TRUE(MissingCaptionTargets(&small, SmallDialogCaptions).empty());
    EXPECT_TRUE(MissingCaptionTargets(&input, SmallDialogCaptions).empty());
    EXPECT_TRUE(MissingCaptionTargets(&options, BasicOptionsCaptions).empty());
    EXPECT_TRUE(MissingCaptionTargets(&wizard, WizardFormCaptions).empty());
    EXPECT_EQ(options.DefaultBtn->text(), "Default");
    EXPECT_EQ(wizard.windowTitle(), "Wizard");
    EXPECT_EQ(wizard.NextButton->text(), "&Next >");
    EXPECT_EQ(wizard.RichEditFinish->toPlainText(), "  When you click Finish...");
}

TEST(DialogBases, HelpAsksForTheFormsHelpContext)
{
    std::vector<int> asked;
    SetHelpHandler([&](int context) { asked.push_back(context); });
    TSmallDialog small;
    small.HelpContext = 42;
    TBasicOptions options;
    options.HelpContext = 7;
    TWizardForm wizard;
    QTest::mouseClick(small.HelpBtn, Qt::LeftButton);
    QTest::mouseClick(options.HelpBtn, Qt::LeftButton);
    QTest::mouseClick(wizard.HelpButton, Qt::LeftButton);
    SetHelpHandler(nullptr);
    EXPECT_EQ(asked, (std::vector<int>{42, 7, 10100}));
}

TEST(DialogBases, SmallDialogsFitTheirContentsAndOptionDialogsKeepTheirSize)
{
    // A line of text over the buttons: no empty band above them, however tall the dialog was made.
    TSmallDialog small;
    auto* column = new QVBoxLayout(small.ClientArea);
    column->addWidget(new QLabel(QStringLiteral("One line of text"), small.ClientArea));
    column->addStretch();
    small.resize(400, 400);
    small.show();
    QApplication::processEvents();
    EXPECT_EQ(small.width(), 400);
    EXPECT_EQ(small.height(), small.layout()->totalSizeHint().height());
    EXPECT_LT(small.height(), 185);
    EXPECT_LE(small.OKBtn->geometry().top() + small.BottomPanel->y() - small.ClientArea->childrenRect().bottom(), 48);
    // Texts wider than the dialog widen it.
    TSmallDialog wide;
    auto* row = new QVBoxLayout(wide.ClientArea);
    row->addWidget(new QLabel(QString(120, QLatin1Char('W')), wide.ClientArea));
    wide.show();
    QApplication::processEvents();
    EXPECT_GE(wide.width(), wide.layout()->totalSizeHint().width());
    EXPECT_GT(wide.width(), 400);
    // Without a layout in the client area, and for option dialogs, the size stays as it was made.
    TSmallDialog bare;
    bare.resize(405, 350);
    bare.show();
    TBasicOptions options;
    new QVBoxLayout(options.ClientArea);
    options.show();
    QApplication::processEvents();
    EXPECT_EQ(bare.size(), QSize(405, 350));
    EXPECT_EQ(options.size(), QSize(632, 426));
}

// The frame a window manager puts around a window: a border of one pixel, a title bar of 20 and a
// bottom edge of 5.
const QMargins ManagerFrame(1, 20, 1, 5);

TEST(DialogBases, DialogsOpenCentredWithTheirWholeFrameOnTheWorkArea)
{
    const QRect room(0, 0, 1600, 1000);
    const QRect main(81, 77, 1440, 900);
    struct TCase {
        const char* What;
        QRect Over;
        QSize Size;
        QRect Room;
        QPoint Place;
        bool HasRoom; // the dialog fits centred: its frame does not matter for its place
    };
    const TCase cases[] = {
        {"centred over the main window", main, {440, 330}, room, {581, 362}, true},
        {"centred on the work area", room, {520, 400}, room, {540, 300}, true},
        {"no work area known", main, {440, 330}, {}, {581, 362}, true},
        {"over a window at the bottom right", {1300, 800, 300, 200}, {440, 330}, room, {1159, 665}, false},
        {"over a window at the top left", {0, 0, 100, 80}, {440, 330}, room, {1, 20}, false},
        {"larger than the work area: the title bar stays on it", room, {1700, 1100}, room, {1, 20}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QPoint place = DialogPlace(c.Over, c.Size, ManagerFrame, c.Room);
        EXPECT_EQ(place, c.Place);
        if (!c.Room.isEmpty() && c.Size.width() < c.Room.width()) {
            EXPECT_TRUE(c.Room.contains(QRect(place, c.Size).marginsAdded(ManagerFrame)));
        }
        // The first opening, before the window manager has framed the dialog, is where every later
        // one is: the frame is no part of the place.
        if (c.HasRoom) {
            EXPECT_EQ(DialogPlace(c.Over, c.Size, QMargins(), c.Room), place);
        }
    }
}

TEST(DialogBases, DialogsOpenWhereTheyOpenedFirstUnlessTheirCodePlacedThem)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(QRect(room.topLeft() + QPoint(40, 60), QSize(500, 400)));
    owner.show();
    TBasicOptions options(&owner); // larger than its owner
    TWizardForm wizard(&owner);
    TSmallDialog small; // no owner: over the work area
    for (QDialog* dialog : std::initializer_list<QDialog*>{&options, &wizard, &small}) {
        SCOPED_TRACE(dialog->metaObject()->className());
        std::vector<QPoint> places;
        for (int opening = 0; opening < 3; ++opening) {
            dialog->show();
            QApplication::processEvents();
            places.push_back(dialog->geometry().topLeft());
            EXPECT_TRUE(room.contains(dialog->frameGeometry()));
            dialog->hide();
            QApplication::processEvents();
        }
        const QRect over = dialog->parentWidget() ? owner.geometry() : room;
        const QMargins frame(dialog->geometry().left() - dialog->frameGeometry().left(),
                             dialog->geometry().top() - dialog->frameGeometry().top(),
                             dialog->frameGeometry().right() - dialog->geometry().right(),
                             dialog->frameGeometry().bottom() - dialog->geometry().bottom());
        EXPECT_EQ(places, std::vector<QPoint>(3, DialogPlace(over, dialog->size(), frame, room)));
    }

    // Over a window at the foot of the screen the dialog's frame stays on the screen, also its lower
    // edge.
    owner.move(room.left() + 100, room.bottom() - owner.frameGeometry().height());
    QApplication::processEvents();
    options.show();
    QApplication::processEvents();
    EXPECT_TRUE(room.contains(options.frameGeometry()));
    options.hide();

    // A dialog its code has placed opens there, every time.
    const QPoint given = room.topLeft() + QPoint(30, 50);
    small.move(given);
    for (int opening = 0; opening < 2; ++opening) {
        small.show();
        QApplication::processEvents();
        EXPECT_EQ(small.pos(), given);
        small.hide();
    }
}

// A dialog larger than the work area (made for a larger screen) opens as small as its layout
// allows, with its whole frame on the work area; one without a layout keeps its size and the left
// and top of its frame on the work area.
TEST(DialogBases, ADialogLargerThanTheWorkAreaShrinksAsFarAsItsLayoutAllows)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize large = room.size() + QSize(300, 200);
    TSmallDialog laidOut;
    laidOut.resize(large);
    TPlacedDialog bare;
    bare.resize(large);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&laidOut, &bare}) {
        SCOPED_TRACE(dialog->layout() ? "with a layout" : "without a layout");
        dialog->show();
        QApplication::processEvents();
        const QRect frame = dialog->frameGeometry();
        if (dialog->layout()) {
            EXPECT_TRUE(room.contains(frame));
        } else {
            EXPECT_EQ(dialog->size(), large);
            EXPECT_EQ(frame.topLeft(), room.topLeft());
        }
        dialog->hide();
    }
}

TEST(DialogBases, WizardButtonsFollowTheirHandlersAndCloseTheWizard)
{
    TWizardForm wizard;
    wizard.show();
    EXPECT_FALSE(wizard.BackButton->isEnabled());
    EXPECT_FALSE(wizard.FinishButton->isVisible());
    EXPECT_FALSE(wizard.CancelButton->isVisible());

    int nexts = 0;
    wizard.SetNextHandler([&] { ++nexts; });
    wizard.SetCancelHandler([] {});
    EXPECT_TRUE(wizard.NextButton->isEnabled());
    EXPECT_TRUE(wizard.CancelButton->isVisible());
    QTest::mouseClick(wizard.NextButton, Qt::LeftButton);
    EXPECT_EQ(nexts, 1);

    bool finished = false;
    wizard.SetFinishHandler([&] { finished = true; });
    wizard.SetCancelHandler(nullptr);
    EXPECT_TRUE(wizard.FinishButton->isVisible());
    EXPECT_FALSE(wizard.CancelButton->isVisible());
    // Esc does nothing while no Cancel is shown.
    QTest::keyClick(&wizard, Qt::Key_Escape);
    EXPECT_TRUE(wizard.isVisible());

    QTimer::singleShot(0, [&] { QTest::mouseClick(wizard.FinishButton, Qt::LeftButton); });
    EXPECT_EQ(wizard.exec(), QDialog::Accepted);
    EXPECT_TRUE(finished);

    bool cancelled = false;
    wizard.SetCancelHandler([&] { cancelled = true; });
    QTimer::singleShot(0, [&] { QTest::keyClick(&wizard, Qt::Key_Escape); });
    EXPECT_EQ(wizard.exec(), QDialog::Rejected);
    EXPECT_TRUE(cancelled);
}

TEST(DialogBases, HighlightingMatchesCaseAndWholeWords)
{
    TWizardForm wizard;
    wizard.SetFinishText("MIDI files, midi and MIDIs. Then MIDI again.");
    TWizardForm::HighlightAll(wizard.RichEditFinish, "MIDI", 0);
    QTextDocument* document = wizard.RichEditFinish->document();
    auto boldAt = [&](int position) {
        QTextCursor cursor(document);
        cursor.setPosition(position + 1);
        return cursor.charFormat().fontWeight() == QFont::Bold;
    };
    EXPECT_TRUE(boldAt(0));
    EXPECT_FALSE(boldAt(12)); // midi
    EXPECT_FALSE(boldAt(21)); // MIDIs
    EXPECT_TRUE(boldAt(33));  // the second MIDI
    EXPECT_FALSE(boldAt(5));  // files

    EXPECT_EQ(TWizardForm::FindRichText(wizard.RichEditFinish, "Then", 0), 28);
    EXPECT_EQ(TWizardForm::FindRichText(wizard.RichEditFinish, "Then", 29), -1);
    wizard.HighlightFinishText("Then", 2);
    wizard.HighlightFinishText("absent", 1);
    QTextCursor cursor(document);
    cursor.setPosition(30);
    EXPECT_TRUE(cursor.charFormat().fontUnderline());
    TWizardForm::ApplyStyle(wizard.RichEditFinish, 6, 5, 9); // an unknown style changes nothing
    cursor.setPosition(8);
    EXPECT_FALSE(cursor.charFormat().fontItalic() || cursor.charFormat().fontUnderline());
}

TEST(DialogBases, InputStringDialogReturnsTheTextOnlyWhenConfirmed)
{
    QWidget window;
    auto* button = new QPushButton(&window);
    window.show();
    std::string text = "old";
    QTimer::singleShot(0, [&window] {
        TInputStringForm& form = InputStringForm();
        EXPECT_EQ(form.parentWidget(), &window) << "it belongs to the window it is asked from";
        EXPECT_TRUE(form.isWindow());
        EXPECT_EQ(form.windowTitle(), "Add Preset");
        EXPECT_EQ(form.LabelMessage->text(), "Enter preset name:");
        EXPECT_EQ(form.EditString->selectedText(), "old");
        QTest::keyClicks(form.EditString, "new name");
        QTest::keyClick(form.EditString, Qt::Key_Return);
    });
    EXPECT_TRUE(InputStringDialog(button, "Add Preset", "Enter preset name:", text, 30500));
    EXPECT_EQ(text, "new name");
    EXPECT_EQ(InputStringForm().HelpContext, 30500);

    QTimer::singleShot(0, [] {
        QTest::keyClicks(InputStringForm().EditString, "other");
        InputStringForm().close(); // the close box
    });
    EXPECT_FALSE(InputStringDialog(button, "Add Preset", "Enter preset name:", text, 0));
    EXPECT_EQ(text, "new name");

    QTimer::singleShot(0, [] { QTest::mouseClick(InputStringForm().CancelBtn, Qt::LeftButton); });
    EXPECT_FALSE(InputStringDialog(button, "Add Preset", "Enter preset name:", text, 0));
    EXPECT_EQ(text, "new name");
}

// A window that goes while its question is open takes the form along: the question ends unanswered,
// and the next one, from another window, has a form of its own.
TEST(DialogBases, InputStringDialogOutlivesTheWindowItBelongedTo)
{
    auto* going = new QWidget;
    going->show();
    std::string text = "kept";
    QTimer::singleShot(0, [going] {
        QTest::keyClicks(InputStringForm().EditString, "typed");
        delete going;
    });
    EXPECT_FALSE(InputStringDialog(going, "Set Track Name", "Track Name:", text, 0));
    EXPECT_EQ(text, "kept");

    QWidget staying;
    staying.show();
    QTimer::singleShot(0, [&staying] {
        EXPECT_EQ(InputStringForm().parentWidget(), &staying);
        QTest::keyClicks(InputStringForm().EditString, "Bass");
        QTest::keyClick(InputStringForm().EditString, Qt::Key_Return);
    });
    EXPECT_TRUE(InputStringDialog(&staying, "Set Track Name", "Track Name:", text, 0));
    EXPECT_EQ(text, "Bass");
}

} // namespace
