#include "app/ui/TipsFrame.h"
#include "platform/ZarnReg.h"

#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ui/HtmlResTips.h"
#include "platform/Paths.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The first line of the document that ends inside a word, or an empty text.
QString LineBreakingAWord(QTextDocument* document)
{
    document->size(); // lays the whole document out
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QTextLayout* layout = block.layout();
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int end = line.textStart() + line.textLength();
            if (end > 0 && end < text.size() && text[end - 1].isLetterOrNumber() && text[end].isLetterOrNumber())
                return text.mid(line.textStart(), line.textLength());
        }
    }
    return {};
}

class TipsFrameTest : public ::testing::Test {
protected:
    void SetUp() override { TTipsFrame::ResetErrorReported(); }
    void TearDown() override
    {
        SetProgramFolder("");
        TTipsFrame::ResetErrorReported();
    }
    TScriptedMessageBoxes boxes;
    QPoint mouse{40, 40};
};

TEST_F(TipsFrameTest, ShowsATipOfTheShippedBundleAndTheNextOneWhenTheMouseRests)
{
    SetProgramFolder(ZARN_SOURCE_DIR "/data");
    TTipsFrame frame(nullptr, [this] { return mouse; });
    EXPECT_GE(frame.TipNames().size(), 5u);
    for (const std::string& name : frame.TipNames())
        EXPECT_TRUE(IsTipName(name)) << name;
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_FALSE(frame.htmlResTips->document()->toPlainText().isEmpty());
    EXPECT_EQ(frame.Countdown().Value(), 1);
    EXPECT_EQ(frame.TipsTimer->interval(), 500);
    EXPECT_EQ(frame.NextTip1->text(), QStringLiteral("Next Tip"));

    for (int i = 0; i < 53; ++i)
        frame.TipsTimerTimer();
    EXPECT_EQ(frame.Countdown().Value(), 0);
    frame.htmlResTips->clear();
    frame.TipsTimerTimer(); // the mouse has not moved: the next tip
    EXPECT_FALSE(frame.htmlResTips->document()->toPlainText().isEmpty());
    EXPECT_EQ(frame.Countdown().Value(), 1);
}

TEST_F(TipsFrameTest, InGermanTheTipsAreGerman)
{
    SetProgramFolder(ZARN_SOURCE_DIR "/data");
    const std::string previous = CurrentLanguageName;
    CurrentLanguageName = "Deutsch";
    TTipsFrame frame(nullptr, [this] { return mouse; });
    CurrentLanguageName = previous;
    EXPECT_GE(frame.TipNames().size(), 5u);
    EXPECT_TRUE(frame.htmlResTips->document()->toPlainText().startsWith(QStringLiteral("Schon gewusst?")))
        << frame.htmlResTips->document()->toPlainText().toStdString();
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(TipsFrameTest, AMissingBundleIsReportedOnceForAllFrames)
{
    SetProgramFolder(ZARN_SOURCE_DIR "/no such folder");
    TTipsFrame first(nullptr, [this] { return mouse; });
    TTipsFrame second(nullptr, [this] { return mouse; });
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Tips DLL is not found or corrupt. Reinstall the application, please.");
    EXPECT_TRUE(first.TipNames().empty());
    first.NextTip1->trigger(); // nothing to show, nothing happens
    EXPECT_TRUE(first.htmlResTips->document()->toPlainText().isEmpty());
}

} // namespace

namespace {

TEST_F(TipsFrameTest, TheStartUpDockFollowsTheTipsOption)
{
    SetProgramFolder(ZARN_SOURCE_DIR "/data");
    QMainWindow window;
    GetGenData()->NoteEditor.TipsVisible = false;
    EXPECT_EQ(ShowStartupTips(&window), nullptr);

    GetGenData()->NoteEditor.TipsVisible = true;
    QDockWidget* dock = ShowStartupTips(&window);
    ASSERT_NE(dock, nullptr);
    EXPECT_NE(dock->findChild<TTipsFrame*>(), nullptr);
    window.show();
    window.close(); // the program closing keeps the option
    EXPECT_TRUE(GetGenData()->NoteEditor.TipsVisible);
    window.show();
    dock->close(); // the user closing the tips turns it off
    EXPECT_FALSE(GetGenData()->NoteEditor.TipsVisible);
    GetGenData()->NoteEditor.TipsVisible = true;
}

// The tips panel takes a fifth of the main window, within limits: beside a small main window it
// leaves the documents most of the room, beside a large one it does not grow without end.
TEST_F(TipsFrameTest, TheTipsPanelKeepsToTheSideOfTheMainWindow)
{
    SetProgramFolder(ZARN_SOURCE_DIR "/data");
    GetGenData()->NoteEditor.TipsVisible = true;
    const struct {
        int MainWidth, Least, Most;
    } cases[] = {{640, 150, 160}, {1000, 190, 210}, {1600, 300, 320}, {2400, 300, 320}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.MainWidth);
        QMainWindow window;
        window.setCentralWidget(new QWidget);
        window.resize(c.MainWidth, 600);
        QDockWidget* dock = ShowStartupTips(&window);
        ASSERT_NE(dock, nullptr);
        window.show();
        QApplication::processEvents();
        EXPECT_GE(dock->width(), c.Least);
        EXPECT_LE(dock->width(), c.Most);
        window.hide();
    }
}

// However narrow the panel and however large its text (Ctrl+wheel zooms it), a line ends only
// between words; a word wider than the panel scrolls instead.
TEST_F(TipsFrameTest, TipsBreakLinesOnlyBetweenWords)
{
    SetProgramFolder(ZARN_SOURCE_DIR "/data");
    TTipsFrame frame(nullptr, [this] { return mouse; });
    frame.resize(TipsPanelMinWidth, 400);
    frame.show();
    for (const int zoom : {0, 6, 16})
        for (const std::string& name : frame.TipNames()) {
            SCOPED_TRACE(name + " zoomed by " + std::to_string(zoom));
            frame.htmlResTips->zoomIn(zoom);
            ASSERT_TRUE(frame.htmlResTips->ShowTip(name));
            QApplication::processEvents();
            EXPECT_EQ(LineBreakingAWord(frame.htmlResTips->document()).toStdString(), "");
            frame.htmlResTips->zoomOut(zoom);
        }
}

} // namespace
