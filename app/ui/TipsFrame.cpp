#include "app/ui/TipsFrame.h"

#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/HtmlResTips.h"
#include "foundation/ui/WindowOwner.h"
#include "foundation/ui/WindowPlace.h"
#include "platform/Paths.h"
#include "platform/ZarnReg.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

constexpr TCaption TipsFrameTable[] = {
    {"NextTip1", TCaptionKind::Caption, 806, "Next Tip"},
};

// Shared by all frames and never reset in a run (tests excepted).
bool ErrorReported = false;

void ReportLibraryError()
{
    if (ErrorReported)
        return;
    ErrorReported = true;
    ShowError(std::string(TranslateText("Tips DLL is not found or corrupt. ", 10330)) +
              TranslateText("Reinstall the application, please.", 10331));
}

} // namespace

const std::span<const TCaption> TipsFrameCaptions(TipsFrameTable);

void TranslateTipsFrame(TTipsFrame* frame)
{
    ApplyCaptions(frame, TipsFrameCaptions);
}

void TTipsFrame::ResetErrorReported()
{
    ErrorReported = false;
}

std::string TTipsFrame::BundlePath()
{
    std::string folder = GetProgramFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return LanguageFolder(folder + BundleFolder, CurrentLanguageName);
}

TTipsFrame::TTipsFrame(QWidget* parent, std::function<QPoint()> cursorPos)
    : QFrame(parent), CursorPos(cursorPos ? std::move(cursorPos) : [] { return QCursor::pos(); })
{
    setObjectName(QStringLiteral("TipsFrame"));
    resize(320, 240);

    htmlResTips = new ThtmlResTips(this);
    htmlResTips->setObjectName(QStringLiteral("htmlResTips"));
    htmlResTips->setFrameStyle(QFrame::NoFrame);
    QPalette ivory = htmlResTips->palette();
    ivory.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xF0)); // 15794175 in blue-green-red order
    htmlResTips->setPalette(ivory);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(8);
    htmlResTips->setFont(font);
    htmlResTips->document()->setDefaultStyleSheet(QStringLiteral("pre, code { font-family: 'Courier New'; }"));
    htmlResTips->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Lines break between words only: a word wider than the panel (large text in a narrow panel)
    // scrolls rather than being split.
    htmlResTips->setWordWrapMode(QTextOption::WordWrap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(htmlResTips);

    TipsMenu = new QMenu(this);
    TipsMenu->setObjectName(QStringLiteral("TipsMenu"));
    NextTip1 = TipsMenu->addAction(QStringLiteral("Next Tip"));
    NextTip1->setObjectName(QStringLiteral("NextTip1"));
    connect(NextTip1, &QAction::triggered, this, &TTipsFrame::NextTip1Click);
    htmlResTips->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(htmlResTips, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { TipsMenu->popup(htmlResTips->mapToGlobal(at)); });

    TipsTimer = new QTimer(this);
    TipsTimer->setObjectName(QStringLiteral("TipsTimer"));
    TipsTimer->setInterval(500);
    connect(TipsTimer, &QTimer::timeout, this, &TTipsFrame::TipsTimerTimer);

    TranslateTipsFrame(this);
    const QPoint at = CursorPos();
    TipCountdown = TTipsCountdown(at.x(), at.y());
    htmlResTips->ChmRoot = HelpFileName;
    htmlResTips->OnError = [this](ThtmlResTips*, const std::string&) { htmlResTipsError(); };

    const std::string folder = BundlePath();
    htmlResTips->ResModuleInstance = QString::fromStdString(folder);
    if (CollectTips(folder))
        ShowRandomTip();
    else
        ReportLibraryError();
    TipsTimer->start();
}

bool TTipsFrame::CollectTips(const std::string& folder)
{
    const QDir dir(QString::fromStdString(folder));
    if (!dir.exists())
        return false;
    std::vector<std::string> names;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        names.push_back(name.toStdString());
    Tips = CollectTipNames(names);
    return !Tips.empty();
}

void TTipsFrame::ShowRandomTip()
{
    if (Tips.empty())
        return;
    htmlResTips->ShowTip(Tips[static_cast<std::size_t>(std::rand()) % Tips.size()]);
    TipCountdown.TipShown();
}

void TTipsFrame::TipsTimerTimer()
{
    const QPoint at = CursorPos();
    if (TipCountdown.Tick(at.x(), at.y()))
        ShowRandomTip();
}

void TTipsFrame::NextTip1Click()
{
    ShowRandomTip();
}

void TTipsFrame::htmlResTipsError()
{
    ReportLibraryError();
}

int TipsPanelWidth(int mainWindowWidth)
{
    return qBound(TipsPanelMinWidth, mainWindowWidth / 5, TipsPanelMaxWidth);
}

QDockWidget* ShowStartupTips(QMainWindow* mainWindow)
{
    if (!GetGenData()->NoteEditor.TipsVisible)
        return nullptr;
    // The user closing the dock turns the option off (the program's own closing does not).
    class TTipsDock : public QDockWidget {
    public:
        using QDockWidget::QDockWidget;

    protected:
        void closeEvent(QCloseEvent* event) override
        {
            GetGenData()->NoteEditor.TipsVisible = false;
            QDockWidget::closeEvent(event);
        }
    };
    auto* dock = new TTipsDock(QString::fromUtf8(TranslateText("Tips", 10399)), mainWindow);
    dock->setObjectName(QStringLiteral("TipsDock"));
    ShowPartsAsAsked(mainWindow);
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dock->setWidget(new TTipsFrame(dock));
    // A side panel within limits that keep words whole and leave the documents most of the room.
    dock->widget()->setMinimumWidth(TipsPanelMinWidth);
    dock->setMaximumWidth(TipsPanelMaxWidth);
    // The panel comes back where it was left: the main window read its layout before the panel was
    // there and keeps its place (floating where it was, or docked on its side and width). A panel
    // closed then shows again, since the option is on.
    if (mainWindow->restoreDockWidget(dock)) {
        if (dock->isFloating()) {
            // The toolkit restores a floating panel as one being dragged, a window the window
            // manager does not handle (above every other window, and not resized at its edges):
            // floated again where it is, it is the window the user's floating makes.
            const QRect place = dock->geometry();
            dock->setFloating(true);
            dock->setGeometry(place);
            FitWindowOnScreen(dock);
        }
        dock->show();
        return dock;
    }
    // The first time: on the right, a fifth of the main window.
    mainWindow->addDockWidget(Qt::RightDockWidgetArea, dock);
    mainWindow->resizeDocks({dock}, {TipsPanelWidth(mainWindow->width())}, Qt::Horizontal);
    return dock;
}
