// The main window's lists and arrangement: the recent-files menu, the window menu with its list
// of open document windows, and the program's own window arrangement. The entries of both lists
// show their paths and captions as they are (MenuEntryText), shortened first.
#include "app/MainWindowStore.h"
#include "app/Startup.h"
#include "app/WindowArrangement.h"
#include "app/ui/MDIChild.h"
#include "app/ui/MainForm.h"
#include "foundation/Msgs.h"
#include "foundation/System.h"
#include "foundation/ui/Captions.h"
#include "foundation/ui/MessageBoxes.h"
#include "foundation/ui/Shell.h"
#include "model/ZarnState.h"

#include <QAction>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

int TMainForm::ReopenEntryWidth() const
{
    const QScreen* shownOn = screen();
    const int half = shownOn ? shownOn->availableGeometry().width() / 2 : 512;
    return std::min(60 * QFontMetrics(dxReopenBarSubItem->font()).averageCharWidth(), half);
}

void TMainForm::FillReopenMenu()
{
    dxReopenBarSubItem->clear();
    const auto& items = GetRecentFiles().Items();
    if (items.empty()) {
        dxReopenBarSubItem->addAction(FileReopenItem);
        return;
    }
    const QFontMetrics metrics(dxReopenBarSubItem->font());
    const int width = ReopenEntryWidth();
    for (const std::string& path : items) {
        const QString whole = QString::fromStdString(path);
        const QString shown = metrics.elidedText(whole, Qt::ElideMiddle, width);
        QAction* entry = dxReopenBarSubItem->addAction(MenuEntryText(shown));
        // The tip breaks its lines where the screen ends; a name without a place to break a line
        // gets break marks, as in a message box, so that it is shown whole.
        if (shown != whole)
            entry->setToolTip(BreakableText(whole, QFontMetrics(QToolTip::font()), width));
        connect(entry, &QAction::triggered, this, [path] {
            xGraphics::TWaitCursor wait;
            OpenDocumentFile(path);
        });
    }
}

void TMainForm::FillWindowMenu()
{
    dxWindow->clear();
    dxWindow->addAction(doCustomArrange);
    dxWindow->addSeparator();
    for (const char* name : {"WindowCascadeItem", "WindowTileItem", "WindowArrangeItem", "WindowMinimizeItem"})
        dxWindow->addAction(findChild<QAction*>(QString::fromLatin1(name)));
    // The windows list: each document window's caption, shortened to 40 characters.
    const QList<QMdiSubWindow*> windows = MdiArea->subWindowList();
    if (!windows.isEmpty())
        dxWindow->addSeparator();
    for (QMdiSubWindow* window : windows) {
        const std::string caption = window->windowTitle().toStdString();
        QAction* entry = dxWindow->addAction(MenuEntryText(QString::fromStdString(CompactPath(caption, 40))));
        entry->setCheckable(true);
        entry->setChecked(window == MdiArea->activeSubWindow());
        connect(entry, &QAction::triggered, this, [this, window] {
            if (window->isMinimized())
                window->showNormal();
            MdiArea->setActiveSubWindow(window);
        });
    }
}

void TMainForm::CustomArrangeWindows()
{
    // The cell size is taken once per run.
    static TArrangeCell cell;
    QList<QMdiSubWindow*> subs = MdiArea->subWindowList(QMdiArea::StackingOrder);
    std::reverse(subs.begin(), subs.end()); // the front window first
    std::vector<TArrangedWindow> windows;
    int audio = -1;
    TMDIChild* wave = GetZarnState() ? GetZarnState()->GetWaveWindow() : nullptr;
    for (QMdiSubWindow* sub : subs) {
        auto* child = qobject_cast<TMDIChild*>(sub->widget());
        if (child && child == wave)
            audio = static_cast<int>(windows.size());
        const QRect frame = sub->geometry();
        windows.push_back({TMDIChild::GetDocumentKind(child), sub->isMinimized(), sub->isMaximized(), frame.x(),
                           frame.y(), frame.width(), frame.height()});
    }
    // The docked panels take their share of the client width: the windows are fitted to the workspace.
    ArrangeWindows(windows, audio, MdiArea->viewport()->width(), MdiArea->viewport()->height(), cell);
    for (qsizetype i = 0; i < subs.size(); ++i) {
        if (windows[i].Minimized)
            continue;
        if (subs[i]->isMaximized())
            subs[i]->showNormal();
        subs[i]->setGeometry(windows[i].Left, windows[i].Top, windows[i].Width, windows[i].Height);
    }
    findChild<QAction*>(QStringLiteral("WindowArrangeItem"))->trigger();
}

void TMainForm::TellCurrentWindow()
{
    // The current window stays current while a dialog, a floating panel or another program has the
    // focus.
    QMdiSubWindow* current = MdiArea->currentSubWindow();
    for (QObject* listed : MdiArea->subWindowList()) {
        // A window being destroyed is no sub-window, or holds no document window, any more.
        auto* sub = qobject_cast<QMdiSubWindow*>(listed);
        if (auto* window = sub ? qobject_cast<TMDIChild*>(sub->widget()) : nullptr)
            window->SetCurrentInWorkspace(sub == current);
    }
}

void TMainForm::MergeChildMenu()
{
    // The current window stays current while a dialog has the focus.
    QMdiSubWindow* current = MdiArea->currentSubWindow();
    TMDIChild* active = current ? qobject_cast<TMDIChild*>(current->widget()) : nullptr;
    if (active && active == MergedFrom)
        return;
    MergedFrom = active;
    for (const QPointer<QAction>& merged : MergedMenus)
        if (merged)
            menuBar()->removeAction(merged);
    MergedMenus.clear();
    auto* childMenu = active ? active->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!childMenu)
        return;
    // A document window shows its menus only in the main menu bar.
    childMenu->hide();
    // Just after "&File"; at the end when no item before the last one has that caption.
    const QList<QAction*> items = menuBar()->actions();
    const QString file = QString::fromUtf8(TranslateText("&File", 190));
    qsizetype position = items.size();
    for (qsizetype i = 0; i + 1 < items.size(); ++i)
        if (items[i]->text() == file) {
            position = i + 1;
            break;
        }
    QAction* before = position < items.size() ? items[position] : nullptr;
    for (QAction* item : childMenu->actions()) {
        menuBar()->insertAction(before, item);
        MergedMenus.push_back(item);
    }
}
