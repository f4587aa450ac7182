// The help pages: every page is reachable from the contents, every link leads to a page, and in
// German the pages are German wherever the help has them.
#include "app/HelpTopics.h"
#include "app/ui/HelpWindow.h"
#include "platform/ZarnReg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Tests the help on two levels. The first tests read the HTML files in the source tree and compare
// sets of file names and links, for the pages in the main folder and those in its Deutsch folder.
// The later ones use the pages built into the program as resources, through HelpPageUrl and a real
// THelpWindow, and check language, scroll position and the Home action. The window tests set the
// global CurrentLanguageName before showing a topic, and save the previous value so they can put
// it back for other tests.
const QString HelpFolder = QStringLiteral(ZARN_SOURCE_DIR "/app/ui/help");

// Gives bare file names and does not descend into subfolders, so the main folder's set leaves out
// the Deutsch pages and the two sets can be compared directly.
std::set<QString> Pages(const QString& folder)
{
    std::set<QString> pages;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files))
        pages.insert(name);
    return pages;
}

std::set<QString> LinkedPages(const QString& file)
{
    QFile page(file);
    // A file that cannot be opened fails the test here and yields no links, so the caller carries
    // on with an empty set.
    EXPECT_TRUE(page.open(QIODevice::ReadOnly)) << file.toStdString();
    const QString text = QString::fromUtf8(page.readAll());
    std::set<QString> links;
    // Captures the page name up to the section mark: noteeditor.html#quantize gives
    // noteeditor.html. A link within the same page starts with # and does not match, and the
    // excluded colon keeps out web addresses.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#:]+\\.html)"));
    for (auto match = href.globalMatch(text); match.hasNext();)
        links.insert(match.next().captured(1));
    return links;
}

TEST(HelpPages, TheContentsListEveryPageAndEveryLinkLeadsToAPage)
{
    for (const QString& folder : {HelpFolder, HelpFolder + QStringLiteral("/Deutsch")}) {
        SCOPED_TRACE(folder.toStdString());
        const std::set<QString> pages = Pages(folder);
        // Stops at once on a wrong or nearly empty folder, where the loop over the pages would
        // have next to nothing to check.
        ASSERT_GT(pages.size(), 10u);
        std::set<QString> listed = LinkedPages(folder + QStringLiteral("/index.html"));
        // The contents page need not link to itself, yet it is among the files, so it is added
        // before the sets are compared.
        listed.insert(QStringLiteral("index.html"));
        // Equality fails both for a page the contents leave out and for an entry whose file does
        // not exist.
        EXPECT_EQ(listed, pages);
        for (const QString& page : pages)
            for (const QString& link : LinkedPages(folder + QLatin1Char('/') + page))
                EXPECT_TRUE(pages.count(link)) << page.toStdString() << " -> " << link.toStdString();
    }
    // Both languages need the same file names, since a topic names one page and the language only
    // selects the folder.
    EXPECT_EQ(Pages(HelpFolder), Pages(HelpFolder + QStringLiteral("/Deutsch")));
}

// LinkedPages cuts off section names, so a link to any section of the note editor page is enough.
TEST(HelpPages, TheQuickStartSendsTheNotesToTheNoteEditor)
{
    for (const QString& folder : {HelpFolder, HelpFolder + QStringLiteral("/Deutsch")})
        EXPECT_TRUE(LinkedPages(folder + QStringLiteral("/quickstart.html")).count(QStringLiteral("noteeditor.html")))
            << folder.toStdString();
}

TEST(HelpPages, PagesComeInTheProgramsLanguageWhereTheHelpHasThem)
{
    // The section has to survive the change of folder.
    EXPECT_EQ(HelpPageUrl("noteeditor.html#quantize", "Deutsch").toString(),
              "qrc:/help/Deutsch/noteeditor.html#quantize");
    EXPECT_EQ(HelpPageUrl("quickstart.html", "English").toString(), "qrc:/help/quickstart.html");
    EXPECT_EQ(HelpPageUrl("quickstart.html", "").toString(), "qrc:/help/quickstart.html");
    // Joined to the help folder, this name would lead back to a folder that exists, so finding the
    // page there is not enough to accept it as a language; the plain page is expected.
    EXPECT_EQ(HelpPageUrl("quickstart.html", "../help").toString(), "qrc:/help/quickstart.html");
    // The names come from the source folder but are looked up among the built-in resources, so a
    // page added to the folder and not to the resources fails here.
    for (const QString& page : Pages(HelpFolder))
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/Deutsch/") + page)) << page.toStdString();

    const std::string previous = CurrentLanguageName;
    CurrentLanguageName = "Deutsch";
    THelpWindow window;
    window.ShowTopic(0);
    // The language matters while the topic is being shown; the checks below read what the window
    // has already loaded.
    CurrentLanguageName = previous;
    EXPECT_TRUE(window.GetBrowser()->source().toString().startsWith(QStringLiteral("qrc:/help/Deutsch/")))
        << window.GetBrowser()->source().toString().toStdString();
    // The address alone would not prove that the page's content was loaded, so a German word is
    // looked for in the text.
    EXPECT_TRUE(window.GetBrowser()->document()->toPlainText().contains(QStringLiteral("Noteneditor")));
    window.close();
}

// The position of the anchor in the page shown, or -1 where it has none.
int AnchorPosition(const QTextDocument* page, const QString& name)
{
    // Anchors are stored in the character format of text fragments, so each fragment of each block
    // is searched. The result counts characters from the start of the document, as
    // QTextCursor::setPosition expects.
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(name))
                return it.fragment().position();
    return -1;
}

// Each topic opens its page in each language at the top, or with the heading of the section it names
// at the top of the window, as it first opens and when it shows another topic: a section near the end
// of its page as well.
TEST(HelpPages, ATopicsSectionOpensWithItsHeadingAtTheTop)
{
    const int contexts[] = {hcContents,
                            hcAbout,
                            hcWizards,
                            hcQuickStart,
                            hcFeatures,
                            hcMainWindow,
                            hcMainToolbar,
                            hcOptions,
                            hcRecognitionSettings,
                            hcEuclidSetup,
                            hcDrumDetection,
                            hcAudioWindow,
                            hcMidiWindow,
                            hcEqualizer,
                            hcWaveRecorder,
                            hcLongTask,
                            hcNoteEditor,
                            hcNewNoteProperties,
                            hcNoteProperties,
                            hcNoteEditorColors,
                            hcMidiProperties,
                            hcTrackEditor,
                            hcNoteMap,
                            hcNoteEditorOptions,
                            hcNoteEditorToolbars,
                            hcNoteFilter,
                            hcLatency,
                            hcPieceLength,
                            hcQuantize,
                            hcTranspose,
                            hcVelocity,
                            hcCompositionAnalysis,
                            hcLanguageManager,
                            hcPresets,
                            hcRealTime,
                            hcBatchConversion};
    const std::string previous = CurrentLanguageName;
    for (const std::string language : {"", "Deutsch"}) {
        CurrentLanguageName = language;
        for (const int context : contexts) {
            // Takes what follows the first #: noteeditor.html#quantize gives quantize, and a page
            // without a section gives an empty string.
            const QString anchor = QString::fromLatin1(HelpTopicPage(context)).section(QLatin1Char('#'), 1);
            THelpWindow window;
            // The first pass shows the topic in a window just made, the second in one that already
            // shows a page.
            for (const bool again : {false, true}) {
                SCOPED_TRACE(language + " " + HelpTopicPage(context) + (again ? " again" : ""));
                // Going to the contents in between makes the second pass a real change of topic,
                // not a repeat of the one on view.
                if (again)
                    window.ShowTopic(hcContents);
                window.ShowTopic(context);
                // Lets pending layout and scrolling finish, so that the scroll bar is read in its
                // final position.
                QApplication::processEvents();
                QTextBrowser* browser = window.GetBrowser();
                const int top = browser->verticalScrollBar()->value();
                if (anchor.isEmpty()) {
                    EXPECT_EQ(top, 0);
                    continue;
                }
                const int at = AnchorPosition(browser->document(), anchor);
                ASSERT_GE(at, 0) << "no anchor";
                QTextCursor heading(browser->document());
                heading.setPosition(at);
                // These sections start below the top of their page, so a page left unscrolled is a
                // failure.
                EXPECT_GT(top, 0);
                // cursorRect is measured from the top of the visible area: a heading 900 pixels
                // down the page gives 0 when the view is scrolled by 900. One pixel of rounding is
                // allowed.
                EXPECT_NEAR(browser->cursorRect(heading).top(), 0, 1);
            }
            window.close();
        }
    }
    CurrentLanguageName = previous;
}

// Home leads to the contents in the language of the pages, whichever page the window opened on.
TEST(HelpPages, HomeLeadsToTheContents)
{
    const std::string previous = CurrentLanguageName;
    for (const std::string language : {"", "Deutsch"}) {
        CurrentLanguageName = language;
        THelpWindow window;
        window.ShowTopic(hcNoteEditor);
        auto* home = window.findChild<QAction*>(QStringLiteral("HomeAction"));
        ASSERT_NE(home, nullptr);
        home->trigger();
        // Whole addresses are compared, so both a wrong language folder and a section name left
        // over from the topic would fail.
        EXPECT_EQ(window.GetBrowser()->source(), HelpPageUrl("index.html", language)) << language;
        // Home is tried again after a change of topic, to show that its target does not depend on
        // what was opened first.
        window.ShowTopic(hcQuantize);
        home->trigger();
        EXPECT_EQ(window.GetBrowser()->source(), HelpPageUrl("index.html", language)) << language;
        window.close();
    }
    CurrentLanguageName = previous;
}

} // namespace
