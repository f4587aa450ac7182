#include "app/ui/HelpWindow.h"

#include "app/HelpTopics.h"
#include "foundation/Msgs.h"
#include "foundation/ui/WindowOwner.h"
#include "platform/ZarnReg.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

static void InitHelpResources()
{
    Q_INIT_RESOURCE(help);
}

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
    Browser = new QTextBrowser(this);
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
