// The main window's commands: its actions, menus, toolbar and status bar, their caption table, and
// what each command does.
#include "app/HelpTopics.h"
#include "app/MainWindowStore.h"
#include "app/ShellHelpers.h"
#include "app/ShellPlugins.h"
#include "app/Startup.h"
#include "app/ui/FileDialogs.h"
#include "app/ui/MDIChild.h"
#include "app/ui/MainForm.h"
#include "app/ui/ShellIcons.h"
#include "app/ui/ShellWindows.h"
#include "foundation/GenData.h"
#include "foundation/Msgs.h"
#include "foundation/System.h"
#include "foundation/ui/Captions.h"
#include "foundation/ui/HelpKey.h"
#include "foundation/ui/Shell.h"
#include "foundation/ui/WindowOwner.h"
#include "platform/ZarnReg.h"
#include "settings/ui/EqualizerPicture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The web addresses are ours to choose; the query keys and the "ref" value are fixed.
const char* const WebSiteAddress = "https://zarn.orvalen.example/";
const char* const OnlineFAQAddress = "https://zarn.orvalen.example/faq";
const char* const UserForumAddress = "https://zarn.orvalen.example/forum";

// The object name is what findChild looks for, so it must match the strings used further down. The
// first key in the list is the one shortcut() returns: doOpenFile answers to Ctrl+O and F3, but a
// menu shows only Ctrl+O. No text is set here.
QAction* NewAction(QObject* owner, const char* name, std::initializer_list<QKeySequence> keys = {})
{
    auto* action = new QAction(owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(QList<QKeySequence>(keys));
    return action;
}

// A menu entry with its own caption that runs an action and follows its state.
QAction* MenuEntry(QObject* owner, const char* name, QAction* target)
{
    // The entry gets no keys of its own. The same key on two actions would be ambiguous to Qt, and
    // neither would run.
    QAction* entry = NewAction(owner, name);
    // The icon is copied once and isn't followed later, so the target must have its icon before
    // the entry is made.
    entry->setIcon(target->icon());
    QObject::connect(entry, &QAction::triggered, target, &QAction::trigger);
    // Both actions start enabled and visible, so they agree until the target's first change. The
    // caption is left out on purpose, since the entry has its own.
    QObject::connect(target, &QAction::changed, entry, [entry, target] {
        entry->setEnabled(target->isEnabled());
        entry->setVisible(target->isVisible());
        entry->setStatusTip(target->statusTip());
    });
    return entry;
}

QMenu* NewMenu(QWidget* owner, const char* name)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// The command of a hook; without one the command stays disabled.
void Route(QAction* action, const std::function<void()>& hook)
{
    action->setEnabled(static_cast<bool>(hook));
    // The lambda holds a copy of the hook. A hook assigned after this call neither enables the
    // action nor gets run.
    QObject::connect(action, &QAction::triggered, action, [hook] {
        if (hook)
            hook();
    });
}

// Whether a desktop volume mixer that OpenVolumeControl starts is installed.
} // namespace

// Runs before the menus, the toolbar and ConnectCommands, which all use these pointers unchecked.
// The form must be the direct parent of each action: AddDocumentWindow searches only direct
// children for keys, such as Ctrl+W, that it takes away from a document frame's own menu.
void TMainForm::CreateActions()
{
    doNew = NewAction(this, "doNew");
    doNew->setIcon(StandardIcon(QStyle::SP_FileIcon));
    doOpenFile = NewAction(this, "doOpenFile", {QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::Key_F3)});
    doOpenFile->setIcon(StandardIcon(QStyle::SP_DialogOpenButton));
    doSave = NewAction(this, "doSave", {QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::Key_F2)});
    doSave->setIcon(StandardIcon(QStyle::SP_DialogSaveButton));
    doSaveAs = NewAction(this, "doSaveAs", {QKeySequence(Qt::ALT | Qt::Key_F2)});
    doSaveAsMIDI = NewAction(this, "doSaveAsMIDI");
    doCloseFile = NewAction(this, "doCloseFile");
    doCloseFile->setIcon(StandardIcon(QStyle::SP_DialogCloseButton));
    doRecordWave = NewAction(this, "doRecordWave", {QKeySequence(Qt::CTRL | Qt::Key_R)});
    doRecordWave->setIcon(GlyphIcon(QColor(0xc8, 0x30, 0x30), QStringLiteral("\u25CF")));
    doStartRealtime = NewAction(this, "doStartRealtime", {QKeySequence(Qt::CTRL | Qt::Key_T)});
    doStartRealtime->setIcon(GlyphIcon(QColor(0x2e, 0x8b, 0x57), QStringLiteral("RT")));
    doBatchConvert = NewAction(this, "doBatchConvert");
    doExit = NewAction(this, "doExit", {QKeySequence(Qt::CTRL | Qt::Key_Q)});
    // This action sits in no menu or toolbar. TranslateMainForm takes the reopen submenu's title
    // from its text, and UpdateMenuItems copies its enabled state to that submenu.
    doReopenFile = NewAction(this, "doReopenFile");
    doRecognitionSettings = NewAction(this, "doRecognitionSettings");
    doRecognitionSettings->setIcon(GlyphIcon(QColor(0x3a, 0x6e, 0xa5), QStringLiteral("S")));
    doShowEqualizer = NewAction(this, "doShowEqualizer");
    doShowEqualizer->setIcon(GlyphIcon(QColor(0x8a, 0x5a, 0xb0), QStringLiteral("EQ")));
    doGeneralOptions = NewAction(this, "doGeneralOptions");
    doGeneralOptions->setIcon(GlyphIcon(QColor(0x70, 0x70, 0x70), QStringLiteral("O")));
    doShowMixer = NewAction(this, "doShowMixer");
    doShowMixer->setIcon(StandardIcon(QStyle::SP_MediaVolume));
    doNEOptions = NewAction(this, "doNEOptions");
    doShowLanguageManager = NewAction(this, "doShowLanguageManager");
    doCustomizeMainMenuToolbars = NewAction(this, "doCustomizeMainMenuToolbars");
    doCustomizeNoteEditorToolbars = NewAction(this, "doCustomizeNoteEditorToolbars");
    doNEColors = NewAction(this, "doNEColors");
    doCustomArrange = NewAction(this, "doCustomArrange", {QKeySequence(Qt::CTRL | Qt::Key_W)});
    doCustomArrange->setIcon(GlyphIcon(QColor(0xd0, 0x90, 0x20), QStringLiteral("\u25A6")));
    doShowWizard = NewAction(this, "doShowWizard");
    doHelpShow = NewAction(this, "doHelpShow", {QKeySequence(Qt::Key_F1)});
    // By default a shortcut works only in the window that holds its action. With this context F1
    // also works while another window of the program is active.
    doHelpShow->setShortcutContext(Qt::ApplicationShortcut);
    doHelpQuickstart = NewAction(this, "doHelpQuickstart");
    // ConnectCommands passes the same number to ShowHelp as a literal, so the two must be changed
    // together. The same holds for Features1 and 10250.
    doHelpQuickstart->setProperty("helpContext", 10200);
}

// Commands added directly show their own caption in the menu. Those wrapped in MenuEntry have a
// second caption under another name, so the menu can word them differently from the toolbar.
void TMainForm::CreateMenus()
{
    File1 = NewMenu(this, "File1");
    File1->addAction(doNew);
    File1->addAction(MenuEntry(this, "FileOpenItem", doOpenFile));
    File1->addAction(MenuEntry(this, "Save2", doSave));
    File1->addAction(doSaveAs);
    File1->addAction(doSaveAsMIDI);
    File1->addAction(MenuEntry(this, "FileCloseItem", doCloseFile));
    File1->addSeparator();
    File1->addAction(doShowWizard);
    File1->addAction(doBatchConvert);
    File1->addSeparator();
    File1->addAction(MenuEntry(this, "FileNewItem", doRecordWave));
    File1->addAction(doStartRealtime);
    File1->addSeparator();
    dxReopenBarSubItem = NewMenu(this, "dxReopenBarSubItem");
    FileReopenItem = NewAction(this, "FileReopenItem");
    FileReopenItem->setEnabled(false);
    dxReopenBarSubItem->setToolTipsVisible(true); // the whole path of a shortened entry
    // aboutToShow comes before each opening, so the submenu can be filled from the list as it
    // stands at that moment.
    connect(dxReopenBarSubItem, &QMenu::aboutToShow, this, &TMainForm::FillReopenMenu);
    File1->addMenu(dxReopenBarSubItem);
    File1->addSeparator();
    File1->addAction(doExit);

    Research1 = NewMenu(this, "Research1");
    Research1->addAction(NewAction(this, "ExamineWAVE1"));
    Research1->addAction(NewAction(this, "StartResearchModule1"));
    Research1->addAction(NewAction(this, "ResearchOprtions"));
    // A menu's title in the menu bar is its menuAction. Hiding that keeps the title away even
    // though the loop below adds this menu like the others.
    Research1->menuAction()->setVisible(false); // never visible

    Options1 = NewMenu(this, "Options1");
    Options1->addAction(doRecognitionSettings);
    Options1->addAction(doShowEqualizer);
    Options1->addAction(doShowMixer);
    Options1->addSeparator();
    Options1->addAction(doGeneralOptions);
    Options1->addAction(doNEOptions);
    Options1->addSeparator();
    Options1->addAction(doShowLanguageManager);
    Options1->addSeparator();
    Options1->addAction(doCustomizeMainMenuToolbars);
    Options1->addAction(doCustomizeNoteEditorToolbars);
    Options1->addAction(doNEColors);

    dxWindow = NewMenu(this, "dxWindow");
    // The four window commands below are only created here, as named children of the form, and are
    // added to no menu. The constructor also calls FillWindowMenu once itself, before the menu is
    // first opened.
    connect(dxWindow, &QMenu::aboutToShow, this, &TMainForm::FillWindowMenu);
    connect(NewAction(this, "WindowCascadeItem"), &QAction::triggered, MdiArea, &QMdiArea::cascadeSubWindows);
    connect(NewAction(this, "WindowTileItem"), &QAction::triggered, MdiArea, &QMdiArea::tileSubWindows);
    connect(NewAction(this, "WindowArrangeItem"), &QAction::triggered, this, [this] {
        // Minimised windows line up along the bottom of the area.
        int left = 0;
        for (QMdiSubWindow* window : MdiArea->subWindowList())
            if (window->isMinimized()) {
                // Positions are relative to the viewport. In an area 600 high, two minimised
                // windows of 200 by 30 go to (0, 570) and (200, 570).
                window->move(left, MdiArea->viewport()->height() - window->height());
                left += window->width();
            }
    });
    connect(NewAction(this, "WindowMinimizeItem"), &QAction::triggered, this, [this] {
        // The list is kept in a variable because rbegin and rend must come from the same list, and
        // each call returns a new one. Walking it backwards minimises the window created last
        // first.
        const QList<QMdiSubWindow*> windows = MdiArea->subWindowList();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            (*it)->showMinimized();
    });

    Help1 = NewMenu(this, "Help1");
    Help1->addAction(doHelpShow);
    QAction* features = NewAction(this, "Features1");
    features->setProperty("helpContext", 10250);
    Help1->addAction(features);
    Help1->addAction(doHelpQuickstart);
    Help1->addSeparator();
    Help1->addAction(NewAction(this, "WebSite1"));
    Help1->addAction(NewAction(this, "OnlineFAQ1"));
    Help1->addAction(NewAction(this, "UserForum1"));
    Help1->addSeparator();
    Help1->addAction(NewAction(this, "HelpAboutItem"));

    menuBar()->setObjectName(QStringLiteral("Main Menu"));
    for (QMenu* menu : {File1, Research1, Options1, dxWindow, Help1})
        menuBar()->addMenu(menu);

    // The MDI area's own menu offers opening a file.
    MdiArea->setContextMenuPolicy(Qt::ActionsContextMenu);
    // With this context menu policy the area shows its own actions as the menu, so adding an
    // action is all it takes. A separate entry can have its own caption while it still follows
    // doOpenFile.
    MdiArea->addAction(MenuEntry(this, "OpenFile1", doOpenFile));
}

void TMainForm::CreateToolBar()
{
    MainToolBar = new QToolBar(this);
    // saveState and restoreState recognise a toolbar by its object name. Under another name the
    // stored layout would no longer apply to it. The constructor restores the layout only after
    // this bar exists.
    MainToolBar->setObjectName(QStringLiteral("Main Tool Bar"));
    MainToolBar->setWindowTitle(QStringLiteral("Main Tool Bar"));
    for (QAction* action : {doOpenFile, doNew, doRecordWave, doSave, doCloseFile, doStartRealtime, doShowEqualizer,
                            doRecognitionSettings, doGeneralOptions, doShowMixer, doCustomArrange})
        MainToolBar->addAction(action);
    // An empty widget that expands takes up the free length of the bar and pushes the logo to its
    // far end.
    auto* spacer = new QWidget(MainToolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    MainToolBar->addWidget(spacer);
    LogoPicS = new QLabel(MainToolBar);
    LogoPicS->setObjectName(QStringLiteral("LogoPicS"));
    LogoPicS->setText(QStringLiteral("<span style='font-size:15pt; font-weight:700; color:#3a5f8f'>ZARN</span>"
                                     "<span style='font-size:9pt; color:#6a7f9f'>&nbsp;Kestrum&nbsp;</span>"));
    LogoPicS->setCursor(Qt::PointingHandCursor);
    // A label has no click signal, so the form watches its events and eventFilter opens the web
    // site.
    LogoPicS->installEventFilter(this);
    // Inside a toolbar a widget is shown or hidden through the action addWidget returns, not
    // through the widget itself, so that action is kept for the connection below.
    QAction* logo = MainToolBar->addWidget(LogoPicS);
    logo->setObjectName(QStringLiteral("dxBarLogo"));
    // The logo shows only while the toolbar is docked at the top or bottom.
    connect(MainToolBar, &QToolBar::orientationChanged, logo,
            [logo](Qt::Orientation orientation) { logo->setVisible(orientation == Qt::Horizontal); });
    MainToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, MainToolBar);
    // Starts with small icons. The stored option can change this later through the SetLargeIcons
    // device that GetProgramDevices supplies.
    SetLargeIcons(false);
}

void TMainForm::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("dxMainStatusBar"));
    HintPanel = new QLabel(bar);
    HintPanel->setObjectName(QStringLiteral("HintPanel"));
    HintPanel->setMinimumWidth(200);
    // The stretch of 1 gives the hint all the width the picture leaves free. Status tips reach
    // this label through TMainForm::event and ShowAppHint, not as temporary messages of the status
    // bar.
    bar->addWidget(HintPanel, 1);
    SmallEQImage = new TEqualizerPicture(bar);
    SmallEQImage->setObjectName(QStringLiteral("SmallEQImage"));
    SmallEQImage->setFixedSize(84, 51);
    SmallEQImage->setCursor(Qt::PointingHandCursor);
    // The click goes through the action, so it does nothing while the command is disabled.
    SmallEQImage->OnClick = [this] { doShowEqualizer->trigger(); };
    bar->addPermanentWidget(SmallEQImage);
}

// Captions are applied first, because the key is appended to whatever text an entry then has. A
// menu draws what follows a tab in its shortcut column: FileOpenItem gets the Ctrl+O of
// doOpenFile, while FileCloseItem gets nothing because doCloseFile has no key.
void TMainForm::TranslateMainForm()
{
    ApplyCaptions(this, GetMainFormCaptions());
    // Has to follow ApplyCaptions, or the submenu would take the text doReopenFile had before.
    dxReopenBarSubItem->setTitle(doReopenFile->text());
    // Menu entries with captions of their own show the shortcut of the command they run.
    for (const auto& [entry, target] :
         {std::pair{"FileOpenItem", doOpenFile}, std::pair{"Save2", doSave}, std::pair{"FileCloseItem", doCloseFile},
          std::pair{"FileNewItem", doRecordWave}})
        if (QAction* item = findChild<QAction*>(QString::fromLatin1(entry)); item && !target->shortcut().isEmpty())
            item->setText(item->text() + QLatin1Char('\t') + target->shortcut().toString(QKeySequence::NativeText));
    Research1->setTitle(QStringLiteral("&Research"));
}

bool TMainForm::IsLargeIcons() const
{
    // The icon size itself is the only record of the choice: 24 reads as small and 32 as large. If
    // SetLargeIcons gets other sizes, this limit must still separate them.
    return MainToolBar->iconSize().width() >= 32;
}

void TMainForm::SetLargeIcons(bool large)
{
    MainToolBar->setIconSize(large ? QSize(32, 32) : QSize(24, 24));
}

// Called once from the constructor, after the menus exist: the actions found by name are used
// without a null check. The shell's hooks must be filled in before the main window is built,
// because they are copied here.
void TMainForm::ConnectCommands()
{
    TShellCommands& commands = GetShellCommands();
    connect(doOpenFile, &QAction::triggered, this, [] {
        const std::string path = BrowseOpenFile();
        // An empty path means that no file was chosen.
        if (path.empty())
            return;
        // Created only after the file dialog has closed, so that the dialog keeps the normal
        // pointer. It lasts until the document is open.
        xGraphics::TWaitCursor wait;
        OpenDocumentFile(path);
    });
    // The window is looked up at the click, not when connecting. The check for null is needed
    // because the enabled state comes from the last UpdateMenuItems and may be out of date.
    connect(doSave, &QAction::triggered, this, [this] {
        if (TMDIChild* window = GetActiveDocumentWindow())
            window->Save();
    });
    connect(doSaveAs, &QAction::triggered, this, [this] {
        if (TMDIChild* window = GetActiveDocumentWindow())
            window->SaveAs();
    });
    connect(doSaveAsMIDI, &QAction::triggered, this, [this] {
        if (TMDIChild* window = GetActiveDocumentWindow())
            window->SaveAsMIDI();
    });
    // Closes the frame, which first asks the widget inside. If that refuses, for instance because
    // the user cancels, the window stays open.
    connect(doCloseFile, &QAction::triggered, this, [this] {
        if (QMdiSubWindow* active = MdiArea->activeSubWindow())
            active->close();
    });
    // Closing the form goes through closeEvent, so the documents are asked and the settings saved.
    // Quitting the application directly from here would bypass that order.
    connect(doExit, &QAction::triggered, this, &QWidget::close);
    connect(doCustomArrange, &QAction::triggered, this, &TMainForm::CustomArrangeWindows);
    // The volume command stays off without a mixer program.
    doShowMixer->setEnabled(HasVolumeControl());
    // If the mixer fails to start, the command goes off and stays off, since UpdateMenuItems
    // doesn't touch it.
    connect(doShowMixer, &QAction::triggered, this, [this] {
        if (!OpenVolumeControl())
            doShowMixer->setEnabled(false);
    });
    // The command shows the contents; its key, F1, on a window or control with a help topic of its
    // own (its Help button, its help context) shows that topic, as F1 does in a modal dialog
    // (foundation/ui/HelpKey.h).
    MakeHelpCommand(doHelpShow, this);
    connect(doHelpQuickstart, &QAction::triggered, this, [this] { ShowHelp(10200); });
    connect(findChild<QAction*>(QStringLiteral("Features1")), &QAction::triggered, this, [this] { ShowHelp(10250); });
    // Returns the slot for one link. The language is read when the slot runs, so a link carries
    // the language in use at the click. The slot keeps only the pointer to the address, which is
    // fine for string constants.
    const auto webLink = [](const char* address, bool withQuery) {
        return [address, withQuery] {
            OpenWebAddress(withQuery
                               ? BuildWebLink(address, {{"ref", "zarn_kes_win_41"}, {"language", CurrentLanguageName}})
                               : std::string(address));
        };
    };
    connect(findChild<QAction*>(QStringLiteral("WebSite1")), &QAction::triggered, this, webLink(WebSiteAddress, true));
    connect(findChild<QAction*>(QStringLiteral("OnlineFAQ1")), &QAction::triggered, this,
            webLink(OnlineFAQAddress, true));
    connect(findChild<QAction*>(QStringLiteral("UserForum1")), &QAction::triggered, this,
            webLink(UserForumAddress, false));
    connect(doCustomizeMainMenuToolbars, &QAction::triggered, this, [this] {
        // The toolbar's customising: its icon size, kept in the option "Large Icons".
        QDialog dialog(this);
        OpenAboveAsker(&dialog, this);
        dialog.setObjectName("MainToolbarDialog");
        dialog.setProperty("helpContext", hcMainToolbar);
        // A window title would show the ampersand that marks the menu's access key, so it is
        // removed.
        dialog.setWindowTitle(doCustomizeMainMenuToolbars->text().remove(QLatin1Char('&')));
        auto* layout = new QVBoxLayout(&dialog);
        auto* large = new QCheckBox(ToolbarString("dxSBAR_LARGEICONS"), &dialog);
        // Set before the toggled signal is connected below, so showing the current state doesn't
        // write the option.
        large->setChecked(IsLargeIcons());
        layout->addWidget(large);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
        buttons->button(QDialogButtonBox::Close)->setText(ToolbarString("dxSBAR_CLOSE"));
        // The Close button has the reject role, so the box reports it as rejected and not as
        // accepted.
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        // A change takes effect at once, on the toolbar and in the option. Closing the dialog
        // takes nothing back.
        connect(large, &QCheckBox::toggled, this, [this](bool on) {
            SetLargeIcons(on);
            GetGenData()->LargeIcons = on;
        });
        dialog.exec();
    });

    Route(doNew, commands.NewNoteEditorDocument);
    Route(doRecordWave, commands.RecordAndOpenWave);
    Route(doStartRealtime, commands.StartRealTimeRecognition);
    Route(doBatchConvert, commands.RunBatchConversion);
    Route(doShowWizard, commands.RunStartupWizard);
    Route(doRecognitionSettings, commands.ShowRecognitionSettings);
    Route(doShowEqualizer, commands.ShowEqualizer);
    Route(doGeneralOptions, commands.ShowGeneralOptions);
    Route(doShowLanguageManager, commands.ShowLanguageManager);
    Route(findChild<QAction*>(QStringLiteral("HelpAboutItem")), commands.ShowAboutBox);
    // Like Route, but the hook receives the active document window, looked up at the click. That
    // is null when no document is active, so each hook connected this way must accept null.
    const auto routeWindow = [this](QAction* action, const std::function<void(TMDIChild*)>& hook) {
        action->setEnabled(static_cast<bool>(hook));
        connect(action, &QAction::triggered, this, [this, hook] {
            if (hook)
                hook(GetActiveDocumentWindow());
        });
    };
    routeWindow(doNEOptions, commands.ShowNoteEditorOptions);
    routeWindow(doCustomizeNoteEditorToolbars, commands.CustomizeNoteEditorToolbars);
    routeWindow(doNEColors, commands.EditNoteEditorColors);
}

// Reacts when any mouse button is released on the logo, and returning true ends the event there.
// Everything else must go on to QMainWindow, or events watched by this filter would be lost.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == LogoPicS) {
            findChild<QAction*>(QStringLiteral("WebSite1"))->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Runs on each tick of Timer1, every 150 ms, as well as when a window is added or activated. A
// change in what a document can save therefore shows without the document reporting it. Because it
// runs so often, it should stay cheap.
void TMainForm::UpdateMenuItems()
{
    doOpenFile->setEnabled(true);
    TMDIChild* active = GetActiveDocumentWindow();
    if (active) {
        doCloseFile->setEnabled(true);
        doSaveAs->setEnabled(active->CanSave());
        // Save has no condition of its own: it is on exactly when Save As is.
        doSave->setEnabled(doSaveAs->isEnabled());
    } else {
        doCloseFile->setEnabled(false);
        doSaveAs->setEnabled(false);
        doSave->setEnabled(false);
        // SavedCaption stays empty until FormShow stores the title, so an earlier call leaves the
        // title alone.
        if (!SavedCaption.isEmpty())
            setWindowTitle(SavedCaption);
    }
    doSaveAsMIDI->setEnabled(active && active->CanSaveAsMIDI());
    // The active window may be null here, and the kind is asked for all the same.
    const bool noteEditor = TMDIChild::GetDocumentKind(active) == 5;
    doCustomizeNoteEditorToolbars->setVisible(noteEditor);
    doNEColors->setVisible(noteEditor);
    doReopenFile->setEnabled(!GetRecentFiles().Empty());
    // A submenu is greyed out through its menuAction. With no recent files it can't be opened at
    // all.
    dxReopenBarSubItem->menuAction()->setEnabled(doReopenFile->isEnabled());
}
