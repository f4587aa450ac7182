#include "app/ui/HelpWindow.h"

#include "app/HelpTopics.h"
#include "foundation/Msgs.h"
#include "foundation/ui/WindowOwner.h"
#include "platform/ZarnReg.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextFrame>
#include <QTextLayout>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

static void InitHelpResources()
{
    Q_INIT_RESOURCE(help);
}

namespace {

// The viewer of the help's pages. A section asked for by its anchor opens with its heading at the top
// of the window, also one near the end of its page: a page gets room below its end for its last anchor
// to reach the top.
class THelpBrowser : public QTextBrowser {
public:
    explicit THelpBrowser(QWidget* parent) : QTextBrowser(parent)
    {
        // A page shown anew (a topic, a link, back and forward) comes without the room: it gets it, and
        // the anchor asked for is sought again with it.
        connect(this, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
            GiveRoomBelow();
            if (!url.fragment().isEmpty())
                scrollToAnchor(url.fragment());
        });
    }

protected:
    // The room depends on the window's height and, through the lines' breaks, on its width.
    void resizeEvent(QResizeEvent* event) override
    {
        QTextBrowser::resizeEvent(event);
        GiveRoomBelow();
    }

private:
    void GiveRoomBelow()
    {
        QTextDocument* page = document();
        QAbstractTextDocumentLayout* layout = page->documentLayout();
        qreal lastAnchor = -1;
        // The top of the line of each anchor, where scrolling to it puts the top of the window.
        for (QTextBlock block = page->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (const QTextFragment fragment = it.fragment();
                    fragment.charFormat().isAnchor() && !fragment.charFormat().anchorNames().isEmpty()) {
                    const QTextLine line = block.layout()->lineForTextPosition(fragment.position() - block.position());
                    lastAnchor =
                        std::max(lastAnchor, layout->blockBoundingRect(block).top() + (line.isValid() ? line.y() : 0));
                }
        QTextFrame* root = page->rootFrame();
        QTextFrameFormat format = root->frameFormat();
        qreal room = page->documentMargin();
        if (lastAnchor >= 0) {
            // The page scrolls as far as its height less the view's: the last anchor reaches the top. The
            // view is taken as high as the viewer itself, as it is once a scroll bar along it goes.
            const qreal end = layout->documentSize().height() - format.bottomMargin();
            room = std::max(room, std::ceil(lastAnchor + height() - end));
        }
        if (format.bottomMargin() != room) {
            format.setBottomMargin(room);
            root->setFrameFormat(format);
        }
    }
};

} // namespace

// A dialog to the window system, so that the window manager keeps it above the window it belongs to
// (a plain window is kept under a window that stays on top), with the buttons of a window.
THelpWindow::THelpWindow(QWidget* parent)
    : QWidget(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                  Qt::WindowCloseButtonHint)
{
    InitHelpResources();
    setObjectName(QStringLiteral("HelpWindow"));
    // It shows help already: F1 in it leaves the page it shows (foundation/ui/HelpKey.h).
    setProperty("helpContext", -1);
    setWindowTitle(QString::fromUtf8(TranslateText("Help", 26)) + QStringLiteral(" - ZARN"));
    resize(640, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    Browser = new THelpBrowser(this);
    Browser->setOpenExternalLinks(true);
    Browser->setSearchPaths({QStringLiteral(":/help")});
    QFile styleFile(QStringLiteral(":/help/style.css"));
    if (styleFile.open(QIODevice::ReadOnly))
        Browser->document()->setDefaultStyleSheet(QString::fromUtf8(styleFile.readAll()));
    bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QString(), Browser, &QTextBrowser::backward);
    bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QString(), Browser, &QTextBrowser::forward);
    // Home is the contents, whichever page the window was opened on.
    QAction* home =
        bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QString(), this, &THelpWindow::GoHome);
    home->setObjectName(QStringLiteral("HomeAction"));
    // Esc closes it, as it closes a dialog.
    auto* close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
    layout->addWidget(bar);
    layout->addWidget(Browser);
}

QRect FitWindowToScreen(QSize wanted, const QRect& workArea)
{
    const int margin = 16;
    const QSize room(qMax(1, workArea.width() - 2 * margin), qMax(1, workArea.height() - 2 * margin));
    const QSize size = wanted.boundedTo(room);
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(workArea.center());
    return placed;
}

QUrl HelpPageUrl(const std::string& page, const std::string& language)
{
    InitHelpResources();
    const QString name = QString::fromStdString(page);
    const QString file = name.section(QLatin1Char('#'), 0, 0);
    const QString folder = QString::fromStdString(language);
    if (!folder.isEmpty() && !folder.contains(QLatin1Char('/')) &&
        QFile::exists(QStringLiteral(":/help/") + folder + QLatin1Char('/') + file))
        return QUrl(QStringLiteral("qrc:/help/") + folder + QLatin1Char('/') + name);
    return QUrl(QStringLiteral("qrc:/help/") + name);
}

void THelpWindow::GoHome()
{
    Browser->setSource(HelpPageUrl(HelpTopicPage(hcContents), Language));
}

void THelpWindow::ShowTopic(int helpContext)
{
    Language = CurrentLanguageName;
    Browser->setSource(HelpPageUrl(HelpTopicPage(helpContext), Language));
    // The first showing opens wholly on the screen of the window that asks.
    if (!isVisible()) {
        QWidget* asker = parentWidget() ? parentWidget()->window() : AskingWindow();
        QScreen* screen = asker ? asker->screen() : QGuiApplication::primaryScreen();
        if (screen)
            setGeometry(FitWindowToScreen(size(), screen->availableGeometry()));
    }
    ShowAsAsked(this);
}
