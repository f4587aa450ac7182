// Desktop helpers: the hourglass, opening targets with the desktop, program fonts.
#include "foundation/ui/Shell.h"
#include "platform/Paths.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

using zarn::test::TempDirTest;

namespace {

// Stands in for the desktop's applications: keeps what it was asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // In the order of the calls, which the test relies on to match each address with its target.
    QList<QUrl> Opened;
public slots:
    // Qt finds this slot by its name, given as "Open" at registration, so it must stay a slot that
    // takes one QUrl.
    void Open(const QUrl& url) { Opened.push_back(url); }
};

} // namespace

// Qt keeps override cursors on a stack: the inner hourglass, or a refresh within it, must not take
// away the outer one's.
TEST(Shell, WaitCursorNestsAndRestores)
{
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        xGraphics::TWaitCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            xGraphics::TWaitCursor inner;
            RefreshScreenCursor();
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TempDirTest, ShellOpenTellsAddressesFromPaths)
{
    UrlCatcher catcher;
    // "file" is caught as well, so that the paths below start no application of the desktop.
    for (const char* scheme : {"https", "http", "mailto", "file"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    EXPECT_TRUE(ShellOpen("https://example.org/samples?ref=wizard&language=English"));
    EXPECT_TRUE(ShellOpen("mailto:someone@example.org"));
    EXPECT_TRUE(ShellOpen(tmp.path().string() + "/Samples"));
    EXPECT_TRUE(ShellOpen("song #1.wav"));
    // Refused before it reaches a handler, which is why four targets are counted below and not
    // five.
    EXPECT_FALSE(ShellOpen(""));
    // The catcher lives only as long as this test, so no scheme may still lead to it afterwards.
    for (const char* scheme : {"https", "http", "mailto", "file"})
        QDesktopServices::unsetUrlHandler(scheme);

    ASSERT_EQ(catcher.Opened.size(), 4);
    EXPECT_EQ(catcher.Opened[0].toString(), "https://example.org/samples?ref=wizard&language=English");
    EXPECT_EQ(catcher.Opened[1].scheme(), "mailto");
    EXPECT_EQ(catcher.Opened[2].toLocalFile().toStdString(), tmp.path().string() + "/Samples");
    EXPECT_TRUE(catcher.Opened[3].isLocalFile());
    // Read as an address, the '#' would begin a fragment and cut the name to "song ". The relative
    // name also arrives as a full path.
    EXPECT_TRUE(catcher.Opened[3].toLocalFile().endsWith("/song #1.wav")) << "a '#' in a path stays in the path";
}

TEST_F(TempDirTest, ProgramFontsThatAreMissingOrBrokenFail)
{
    SetProgramFolder(tmp.path().string());
    zarn::test::WriteFileText(tmp.file("broken.ttf"), "not a font");
    // No such file was made in the folder, while broken.ttf exists but holds plain text.
    EXPECT_FALSE(AddProgramFont("/zarnscore.ttf"));
    EXPECT_FALSE(AddProgramFont("/broken.ttf"));
    EXPECT_FALSE(RemoveProgramFont("/zarnscore.ttf"));
    // A pipe in the font's place is not read, so nothing waits for its writer.
    zarn::test::TFifoGuard pipe(tmp.file("pipe.ttf"));
    EXPECT_FALSE(AddProgramFont("/pipe.ttf"));
    EXPECT_FALSE(pipe.Blocked());
    SetProgramFolder("");
}

#include "ShellTest.moc"
