/*
 * Exercises the tip viewer against files in a temporary directory, covering page display, picture
 * loading, link dispatch and real mouse clicks. The fixture writes the pages and pictures under
 * resource names, where "tip1.htm" is stored as "tip1_htm", then points the viewer at that
 * directory. The viewer under test is a subclass that collects reported errors and opened
 * addresses in two lists. The tests compare those lists whole, so the order and number of entries
 * matter as much as their text.
 */
#include "foundation/ui/HtmlResTips.h"

#include "tests/foundation/JpegFixture.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <gtest/gtest.h>

namespace {

using zarn::test::MakeQuartersJpeg;
using zarn::test::WriteFileBytes;
using zarn::test::WriteFileText;

// Stands in for the viewer without starting an outside program: OpenShell notes the address and
// reports success. The using declaration makes loadResource callable from the tests.
class TRecordingTips : public ThtmlResTips {
public:
    std::vector<std::string> Opened;
    std::vector<std::string> Errors;
    TRecordingTips()
    {
        OnError = [this](ThtmlResTips*, const std::string& message) { Errors.push_back(message); };
    }
    using ThtmlResTips::loadResource;

protected:
    bool OpenShell(const std::string& address) override
    {
        Opened.push_back(address);
        return true;
    }
};

// A resource root with two pages and pictures, named the way the tips bundle names them.
class TipViewerTest : public zarn::test::TempDirTest {
protected:
    void SetUp() override
    {
        WriteFileText(tmp.file("tip1_htm"),
                      "<html><body><h2>First tip</h2><p><img src=\"quarters.jpg\"></p>"
                      "<p><a href=\"tip:tip2.htm\">Next tip</a></p></body></html>");
        std::string longPage = "<html><body><p><a href=\"#end\">Down</a></p>";
        for (int i = 0; i < 200; ++i)
            longPage += "<p>Line " + std::to_string(i) + "</p>";
        longPage += "<p><a name=\"end\">End</a></p></body></html>";
        WriteFileText(tmp.file("tip2_htm"), longPage);
        WriteFileBytes(tmp.file("quarters_jpg"), MakeQuartersJpeg(40, 20));
        auto damaged = MakeQuartersJpeg(40, 20);
        // Half of the bytes remain, so the file is found but its picture cannot be decoded in
        // full.
        damaged.resize(damaged.size() / 2);
        WriteFileBytes(tmp.file("broken_jpg"), damaged);
        Tips.ResModuleInstance = QString::fromStdString(tmp.path().string());
        Tips.resize(400, 300);
    }

    TRecordingTips Tips;
};

TEST_F(TipViewerTest, ShowsAPageWithItsJpegPictureAndKeepsItWhenAnotherIsMissing)
{
    EXPECT_EQ(ThtmlResTips::filename2resname("index.html"), "index_html");
    ASSERT_TRUE(Tips.ShowTip("tip1.htm"));
    EXPECT_TRUE(Tips.toPlainText().contains("First tip"));
    const QVariant picture = Tips.loadResource(QTextDocument::ImageResource, QUrl("quarters.jpg"));
    const QImage image = picture.value<QImage>();
    ASSERT_EQ(image.size(), QSize(40, 20));
    // JPEG is lossy, so the colour is checked against bounds, not exact values. Pixel (2, 2) lies
    // well inside the top left quarter of the 40 by 20 picture.
    EXPECT_GT(qRed(image.pixel(2, 2)), 200);
    EXPECT_LT(qBlue(image.pixel(2, 2)), 60);
    EXPECT_TRUE(Tips.Errors.empty());

    // No tip3_htm was written: the call fails with one error, and the page shown before stays.
    EXPECT_FALSE(Tips.ShowTip("tip3.htm"));
    EXPECT_EQ(Tips.Errors, std::vector<std::string>{"Show Tip: tip3.htm"});
    EXPECT_TRUE(Tips.toPlainText().contains("First tip"));
    EXPECT_FALSE(Tips.ShowTip("../tip1.htm"));
}

// A pipe in a tip's or a picture's place is not read, so nothing waits for its writer.
TEST_F(TipViewerTest, APipeForATipOrAPictureIsNotRead)
{
    zarn::test::TFifoGuard page(tmp.file("tip9_htm"));
    zarn::test::TFifoGuard picture(tmp.file("pipe_png"));
    EXPECT_FALSE(Tips.ShowTip("tip9.htm"));
    EXPECT_FALSE(Tips.loadResource(QTextDocument::ImageResource, QUrl("pipe.png")).isValid());
    EXPECT_EQ(Tips.Errors, (std::vector<std::string>{"Show Tip: tip9.htm", "Error loading image: pipe.png"}));
    EXPECT_FALSE(page.Blocked());
    EXPECT_FALSE(picture.Blocked());
}

TEST_F(TipViewerTest, ADamagedPictureShowsNothingAndIsReported)
{
    // A cut-off file and an absent one must end alike, with an invalid QVariant and one error
    // each, in loop order.
    for (const char* source : {"broken.jpg", "missing.png"}) {
        const QVariant picture = Tips.loadResource(QTextDocument::ImageResource, QUrl(source));
        EXPECT_FALSE(picture.isValid()) << source;
    }
    EXPECT_EQ(Tips.Errors,
              (std::vector<std::string>{"Error loading image: broken.jpg", "Error loading image: missing.png"}));
    Tips.setHtml("<p>x<img src=\"broken.jpg\">y</p>");
    Tips.show();
    QTest::qWait(1);
    EXPECT_TRUE(Tips.toPlainText().contains("x"));
}

TEST_F(TipViewerTest, LinksAreDispatchedByTheirExactProtocol)
{
    std::vector<std::string> topics;
    ThtmlResTips::SetHelpTopicHandler([&](const std::string& target) {
        topics.push_back(target);
        return true;
    });
    // A chm link is joined to this root with "::/", so "chm:Recognition.htm" reaches the handler
    // as "/opt/zarn/Zarn.chm::/Recognition.htm".
    Tips.ChmRoot = "/opt/zarn/Zarn.chm";
    ASSERT_TRUE(Tips.ShowTip("tip1.htm"));

    Tips.processLink("http://example.org/x");
    Tips.processLink("mailto:someone@example.org");
    Tips.processLink("HTTP://example.org/caps"); // not recognised
    Tips.processLink("chm:Recognition.htm");
    EXPECT_EQ(Tips.Opened, (std::vector<std::string>{"http://example.org/x", "mailto:someone@example.org"}));
    EXPECT_EQ(topics, std::vector<std::string>{"/opt/zarn/Zarn.chm::/Recognition.htm"});
    // The handler is static and refers to the local topics vector, so it is cleared before that
    // vector is gone.
    ThtmlResTips::SetHelpTopicHandler(nullptr);

    std::vector<std::pair<std::string, std::string>> offered;
    Tips.OnLinkClick = [&](ThtmlResTips*, const std::string& protocol, const std::string& value, bool& handled) {
        offered.emplace_back(protocol, value);
        handled = protocol == "http";
    };
    // Without text on both sides of the colon the protocol is empty and the value is the whole
    // link, as with "trailing:".
    Tips.processLink("nocolon");
    Tips.processLink("trailing:");
    Tips.processLink("http://handled.example");
    EXPECT_EQ(offered,
              (std::vector<std::pair<std::string, std::string>>{
                  {"", "nocolon"}, {"", "trailing:"}, {"http", "//handled.example"}}));
    // Still the two addresses from before: OnLinkClick set handled for http, which keeps the link
    // from OpenShell.
    EXPECT_EQ(Tips.Opened.size(), 2u);

    Tips.processLink("tip:tip2.htm");
    EXPECT_TRUE(Tips.toPlainText().contains("Line 199"));
}

TEST_F(TipViewerTest, ClickingALinkFollowsItInThePageAndToTheNextTip)
{
    Tips.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tips));
    ASSERT_TRUE(Tips.ShowTip("tip1.htm"));
    // Find the link's place on the screen and click it.
    auto clickAnchor = [&](const QString& text) {
        QTextCursor found = Tips.document()->find(text);
        ASSERT_FALSE(found.isNull());
        QTextCursor middle(Tips.document());
        // One character past the start puts the point inside the link instead of on its edge.
        // cursorRect gives viewport coordinates, hence the click on the viewport.
        middle.setPosition(found.selectionStart() + 1);
        const QPoint point = Tips.cursorRect(middle).center();
        QTest::mouseClick(Tips.viewport(), Qt::LeftButton, {}, point);
    };
    clickAnchor("Next tip");
    EXPECT_TRUE(Tips.toPlainText().contains("Line 0"));
    // The new page must start at the top, or the later check for a value above 0 would not prove
    // that "Down" scrolled.
    EXPECT_EQ(Tips.verticalScrollBar()->value(), 0);
    clickAnchor("Down");
    EXPECT_GT(Tips.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(Tips.Errors.empty());
}

} // namespace
