// The main window's commands: its actions, menus, toolbar and status bar, their caption table, and
// what each command does.
#include "app/MainWindowStore.h"
#include "app/ShellHelpers.h"
#include "app/ShellPlugins.h"
#include "app/Startup.h"
#include "app/WindowArrangement.h"
#include "app/ui/FileDialogs.h"
#include "app/ui/MDIChild.h"
#include "app/ui/MainForm.h"
#include "app/ui/ShellWindows.h"
#include "foundation/GenData.h"
#include "foundation/Msgs.h"
#include "foundation/System.h"
#include "foundation/ui/Captions.h"
#include "foundation/ui/Shell.h"
#include "model/ZarnState.h"
#include "platform/ZarnReg.h"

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
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The web addresses are ours to choose; the query keys and the "ref" value are fixed.
const char* const WebSiteAddress = "https://zarn.orvalen.example/";
const char* const OnlineFAQAddress = "https://zarn.orvalen.example/faq";
const char* const UserForumAddress = "https://zarn.orvalen.example/forum";

using K = TCaptionKind;

const TCaption MainFormCaptions[] = {
    {"doHelpShow", K::Category, 26, "Help"},
    {"doHelpQuickstart", K::Category, 26, "Help"},
    {"doShowWizard", K::Category, 26, "Help"},
    {"SmallEQImage", K::Hint, 183, "Show Equalizer window"},
    {"doShowEqualizer", K::Hint, 183, "Show Equalizer window"},
    {"doOpenFile", K::Category, 185, "File"},
    {"doSaveAs", K::Category, 185, "File"},
    {"doCloseFile", K::Category, 185, "File"},
    {"doRecordWave", K::Category, 185, "File"},
    {"doStartRealtime", K::Category, 185, "File"},
    {"doExit", K::Category, 185, "File"},
    {"doSave", K::Category, 185, "File"},
    {"doReopenFile", K::Category, 185, "File"},
    {"doNew", K::Category, 185, "File"},
    {"doSaveAsMIDI", K::Category, 185, "File"},
    {"doBatchConvert", K::Category, 185, "File"},
    {"doRecognitionSettings", K::Category, 187, "Options"},
    {"doShowEqualizer", K::Category, 187, "Options"},
    {"doGeneralOptions", K::Category, 187, "Options"},
    {"doShowMixer", K::Category, 187, "Options"},
    {"doCustomizeMainMenuToolbars", K::Category, 187, "Options"},
    {"doCustomizeNoteEditorToolbars", K::Category, 187, "Options"},
    {"doNEColors", K::Category, 187, "Options"},
    {"doNEOptions", K::Category, 187, "Options"},
    {"doShowLanguageManager", K::Category, 187, "Options"},
    {"doCustomArrange", K::Category, 188, "Window"},
    {"File1", K::Caption, 190, "&File"},
    {"File1", K::Hint, 191, "File related commands"},
    {"FileOpenItem", K::Caption, 192, "&Open..."},
    {"OpenFile1", K::Caption, 192, "&Open..."},
    {"Save2", K::Caption, 193, "&Save"},
    {"FileCloseItem", K::Caption, 194, "&Close"},
    {"FileNewItem", K::Caption, 195, "&Record Wave"},
    {"dxReopenBarSubItem", K::Hint, 196, "Reopen most recently used items"},
    {"FileReopenItem", K::Caption, 197, "(None)"},
    {"ExamineWAVE1", K::Caption, 199, "Examine WAVE"},
    {"Options1", K::Caption, 202, "&Options"},
    {"Options1", K::Hint, 203, "Set up different options"},
    {"dxWindow", K::Caption, 204, "&Window"},
    {"dxWindow", K::Hint, 205, "Window related commands such as Tile and Cascade"},
    {"WindowCascadeItem", K::Caption, 206, "&Cascade"},
    {"WindowCascadeItem", K::Hint, 207, "Arrange windows to overlap"},
    {"WindowTileItem", K::Caption, 208, "&Tile"},
    {"WindowTileItem", K::Hint, 209, "Arrange windows without overlap"},
    {"WindowArrangeItem", K::Caption, 210, "Arrange &Icons"},
    {"WindowArrangeItem", K::Hint, 211, "Arrange window icons at bottom of main window"},
    {"WindowMinimizeItem", K::Caption, 212, "&Minimize All"},
    {"WindowMinimizeItem", K::Hint, 213, "Minimize all windows"},
    {"Help1", K::Caption, 214, "&Help"},
    {"Help1", K::Hint, 215, "Show different help topics"},
    {"HelpAboutItem", K::Caption, 216, "&About"},
    {"HelpAboutItem", K::Hint, 217, "Show About dialog"},
    {"Features1", K::Caption, 218, "&Features"},
    {"Features1", K::Hint, 219, "Show list of features"},
    {"WebSite1", K::Caption, 220, "&Web Site"},
    {"WebSite1", K::Hint, 221, "Open ZARN site in Web Browser "},
    {"OnlineFAQ1", K::Caption, 222, "&Online FAQ"},
    {"OnlineFAQ1", K::Hint, 223, "Open Online FAQ in Web Browser "},
    {"UserForum1", K::Caption, 224, "&User Forum"},
    {"UserForum1", K::Hint, 225, "Open User Forum in Web Browser "},
    {"WavOpenDialog", K::Title, 238, "Open Original File"},
    {"doOpenFile", K::Caption, 239, "Open file"},
    {"doOpenFile", K::Hint, 240, "Open Audio, MIDI or Note Editor file"},
    {"doSaveAs", K::Caption, 242, "Save &as..."},
    {"doSaveAs", K::Hint, 243, "Save file with different name"},
    {"doCloseFile", K::Caption, 245, "Close file"},
    {"doCloseFile", K::Hint, 246, "Close current file"},
    {"doRecordWave", K::Caption, 247, "Record Wave"},
    {"doRecordWave", K::Hint, 248, "Record a new Wave"},
    {"doStartRealtime", K::Caption, 249, "Real&Time Recognition"},
    {"doStartRealtime", K::Hint, 250, "Start Realtime Module"},
    {"doExit", K::Caption, 251, "E&xit"},
    {"doExit", K::Hint, 252, "Exit ZARN"},
    {"doRecognitionSettings", K::Caption, 253, "&Recognition Settings"},
    {"doRecognitionSettings", K::Hint, 254, "Adjust Recognition Settings"},
    {"doShowEqualizer", K::Caption, 255, "Adjust &Equalizer"},
    {"doGeneralOptions", K::Caption, 256, "&General Options"},
    {"doGeneralOptions", K::Hint, 257, "Set up General Options"},
    {"doShowMixer", K::Caption, 258, "Show Windows &Mixer"},
    {"doShowMixer", K::Hint, 259, "Start Windows Mixer"},
    {"doCustomArrange", K::Caption, 260, "&Arrange"},
    {"doCustomArrange", K::Hint, 261, "Arrange all windows in a special way"},
    {"doSave", K::Caption, 262, "Save"},
    {"doSave", K::Hint, 263, "Save file"},
    {"doHelpShow", K::Caption, 265, "&Help Topics"},
    {"doHelpShow", K::Hint, 266, "Show Help Topics"},
    {"doHelpQuickstart", K::Caption, 267, "&Quick Start"},
    {"doHelpQuickstart", K::Hint, 268, "Show Quick Start Guide"},
    {"doReopenFile", K::Caption, 269, "R&eopen"},
    {"doReopenFile", K::Hint, 270, "Reopen a recently open file"},
    {"doCustomizeMainMenuToolbars", K::Caption, 271, "&Customize Main Toolbar"},
    {"doCustomizeMainMenuToolbars", K::Hint, 272, "Customize Main Window toolbar"},
    {"doCustomizeNoteEditorToolbars", K::Caption, 273, "Customize Editor Toolbars"},
    {"doCustomizeNoteEditorToolbars", K::Hint, 274, "Customize Sarvel Editor toolbars"},
    {"doNEColors", K::Caption, 275, "Customize Editor &Colors"},
    {"doNEColors", K::Hint, 276, "Customize Sarvel Editor color scheme"},
    {"doNEOptions", K::Caption, 277, "&Sarvel Editor Options\u2026"},
    {"doNEOptions", K::Hint, 278, "Set up Sarvel Editor options"},
    {"doShowWizard", K::Caption, 279, "Start &Wizard"},
    {"doShowWizard", K::Hint, 280, "Easy perform basic operations in a few steps"},
    {"doNew", K::Caption, 281, "New..."},
    {"doNew", K::Hint, 282, "Create a new Note Editor window."},
    {"doSaveAsMIDI", K::Caption, 283, "Save as MIDI..."},
    {"doBatchConvert", K::Caption, 284, "Batch Convert..."},
    {"doShowLanguageManager", K::Caption, 285, "Languages..."},
    {"doBatchConvert", K::Hint, 1043, "Recognize many files at once"},
    {"doShowLanguageManager", K::Hint, 1044, "Select or create another localization"},
};

QIcon StandardIcon(QStyle::StandardPixmap icon)
{
    return QApplication::style()->standardIcon(icon);
}

// A round icon with a short sign, for commands the style has no picture for.
QIcon GlyphIcon(const QColor& colour, const QString& sign)
{
    QIcon icon;
    for (const int size : {24, 32}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(colour.darker(140));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(size * (sign.size() > 1 ? 2 : 3) / 6);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, sign);
        icon.addPixmap(picture);
    }
    return icon;
}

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
    QAction* entry = NewAction(owner, name);
    entry->setIcon(target->icon());
    QObject::connect(entry, &QAction::triggered, target, &QAction::trigger);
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
    QObject::connect(action, &QAction::triggered, action, [hook] {
        if (hook)
            hook();
    });
}

} // namespace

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
    doHelpShow->setShortcutContext(Qt::ApplicationShortcut);
    doHelpQuickstart = NewAction(this, "doHelpQuickstart");
    doHelpQuickstart->setProperty("helpContext", 10200);
}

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
    connect(dxReopenBarSubItem, &QMenu::aboutToShow, this, &TMainForm::FillReopenMenu);
    File1->addMenu(dxReopenBarSubItem);
    File1->addSeparator();
    File1->addAction(doExit);

    Research1 = NewMenu(this, "Research1");
    Research1->addAction(NewAction(this, "ExamineWAVE1"));
    Research1->addAction(NewAction(this, "StartResearchModule1"));
    Research1->addAction(NewAction(this, "ResearchOprtions"));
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
    connect(dxWindow, &QMenu::aboutToShow, this, &TMainForm::FillWindowMenu);
    connect(NewAction(this, "WindowCascadeItem"), &QAction::triggered, MdiArea, &QMdiArea::cascadeSubWindows);
    connect(NewAction(this, "WindowTileItem"), &QAction::triggered, MdiArea, &QMdiArea::tileSubWindows);
    connect(NewAction(this, "WindowArrangeItem"), &QAction::triggered, this, [this] {
        // Minimised windows line up along the bottom of the area.
        int left = 0;
        for (QMdiSubWindow* window : MdiArea->subWindowList())
            if (window->isMinimized()) {
                window->move(left, MdiArea->viewport()->height() - window->height());
                left += window->width();
            }
    });
    connect(NewAction(this, "WindowMinimizeItem"), &QAction::triggered, this, [this] {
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
    MdiArea->addAction(MenuEntry(this, "OpenFile1", doOpenFile));
}

void TMainForm::CreateToolBar()
{
    MainToolBar = new QToolBar(this);
    MainToolBar->setObjectName(QStringLiteral("Main Tool Bar"));
    MainToolBar->setWindowTitle(QStringLiteral("Main Tool Bar"));
    for (QAction* action : {doOpenFile, doNew, doRecordWave, doSave, doCloseFile, doStartRealtime, doShowEqualizer,
                            doRecognitionSettings, doGeneralOptions, doShowMixer, doCustomArrange})
        MainToolBar->addAction(action);
    auto* spacer = new QWidget(MainToolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    MainToolBar->addWidget(spacer);
    LogoPicS = new QLabel(MainToolBar);
    LogoPicS->setObjectName(QStringLiteral("LogoPicS"));
    LogoPicS->setText(QStringLiteral("<span style='font-size:15pt; font-weight:700; color:#3a5f8f'>ZARN</span>"
                                     "<span style='font-size:9pt; color:#6a7f9f'>&nbsp;Kestrum&nbsp;</span>"));
    LogoPicS->setCursor(Qt::PointingHandCursor);
    LogoPicS->installEventFilter(this);
    QAction* logo = MainToolBar->addWidget(LogoPicS);
    logo->setObjectName(QStringLiteral("dxBarLogo"));
    // The logo shows only while the toolbar is docked at the top or bottom.
    connect(MainToolBar, &QToolBar::orientationChanged, logo,
            [logo](Qt::Orientation orientation) { logo->setVisible(orientation == Qt::Horizontal); });
    MainToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, MainToolBar);
    SetLargeIcons(false);
}

void TMainForm::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("dxMainStatusBar"));
    HintPanel = new QLabel(bar);
    HintPanel->setObjectName(QStringLiteral("HintPanel"));
    HintPanel->setMinimumWidth(200);
    bar->addWidget(HintPanel, 1);
    SmallEQImage = new QLabel(bar);
    SmallEQImage->setObjectName(QStringLiteral("SmallEQImage"));
    SmallEQImage->setFixedSize(84, 51);
    SmallEQImage->setScaledContents(true);
    SmallEQImage->setCursor(Qt::PointingHandCursor);
    SmallEQImage->installEventFilter(this);
    bar->addPermanentWidget(SmallEQImage);
}

void TMainForm::TranslateMainForm()
{
    ApplyCaptions(this, MainFormCaptions);
    dxReopenBarSubItem->setTitle(doReopenFile->text());
    // Menu entries with captions of their own show the shortcut of the command they run.
    for (const auto& [entry, target] :
         {std::pair{"FileOpenItem", doOpenFile}, std::pair{"Save2", doSave}, std::pair{"FileCloseItem", doCloseFile},
          std::pair{"FileNewItem", doRecordWave}})
        if (QAction* item = findChild<QAction*>(QString::fromLatin1(entry)); item && !target->shortcut().isEmpty())
            item->setText(item->text() + QLatin1Char('\t') + target->shortcut().toString(QKeySequence::NativeText));
    Research1->setTitle(QStringLiteral("&Research"));
}

std::span<const TCaption> GetMainFormCaptions()
{
    return MainFormCaptions;
}

bool TMainForm::IsLargeIcons() const
{
    return MainToolBar->iconSize().width() >= 32;
}

void TMainForm::SetLargeIcons(bool large)
{
    MainToolBar->setIconSize(large ? QSize(32, 32) : QSize(24, 24));
}

void TMainForm::ConnectCommands()
{
    TShellCommands& commands = GetShellCommands();
    connect(doOpenFile, &QAction::triggered, this, [] {
        const std::string path = BrowseOpenFile();
        if (path.empty())
            return;
        xGraphics::TWaitCursor wait;
        OpenDocumentFile(path);
    });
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
    connect(doCloseFile, &QAction::triggered, this, [this] {
        if (QMdiSubWindow* active = MdiArea->activeSubWindow())
            active->close();
    });
    connect(doExit, &QAction::triggered, this, &QWidget::close);
    connect(doCustomArrange, &QAction::triggered, this, &TMainForm::CustomArrangeWindows);
    connect(doShowMixer, &QAction::triggered, this, [] { OpenVolumeControl(); });
    connect(doHelpShow, &QAction::triggered, this, [this] {
        // F1 on a window or control with a help context of its own shows that topic; the command
        // itself shows the contents.
        int context = 0;
        for (QWidget* widget = QApplication::focusWidget(); widget && widget != this; widget = widget->parentWidget())
            if (widget->property("helpContext").isValid()) {
                context = widget->property("helpContext").toInt();
                break;
            }
        ShowHelp(context);
    });
    connect(doHelpQuickstart, &QAction::triggered, this, [this] { ShowHelp(10200); });
    connect(findChild<QAction*>(QStringLiteral("Features1")), &QAction::triggered, this, [this] { ShowHelp(10250); });
    const auto webLink = [](const char* address, bool withQuery) {
        return [address, withQuery] {
            ShellOpen(withQuery ? BuildWebLink(address, {{"ref", "zarn_kes_win_41"}, {"language", CurrentLanguageName}})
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
        dialog.setWindowTitle(doCustomizeMainMenuToolbars->text().remove(QLatin1Char('&')));
        auto* layout = new QVBoxLayout(&dialog);
        auto* large = new QCheckBox(QString::fromUtf8(TranslateText("&Large icons", 0)), &dialog);
        large->setChecked(IsLargeIcons());
        layout->addWidget(large);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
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

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == SmallEQImage) {
            doShowEqualizer->trigger();
            return true;
        }
        if (watched == LogoPicS) {
            findChild<QAction*>(QStringLiteral("WebSite1"))->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::UpdateMenuItems()
{
    doOpenFile->setEnabled(true);
    TMDIChild* active = GetActiveDocumentWindow();
    if (active) {
        doCloseFile->setEnabled(true);
        doSaveAs->setEnabled(active->CanSave());
        doSave->setEnabled(doSaveAs->isEnabled());
    } else {
        doCloseFile->setEnabled(false);
        doSaveAs->setEnabled(false);
        doSave->setEnabled(false);
        if (!SavedCaption.isEmpty())
            setWindowTitle(SavedCaption);
    }
    doSaveAsMIDI->setEnabled(active && active->CanSaveAsMIDI());
    const bool noteEditor = TMDIChild::GetDocumentKind(active) == 5;
    doCustomizeNoteEditorToolbars->setVisible(noteEditor);
    doNEColors->setVisible(noteEditor);
    doReopenFile->setEnabled(!GetRecentFiles().Empty());
}

void TMainForm::FillReopenMenu()
{
    dxReopenBarSubItem->clear();
    const auto& items = GetRecentFiles().Items();
    if (items.empty()) {
        dxReopenBarSubItem->addAction(FileReopenItem);
        return;
    }
    for (const std::string& path : items) {
        QAction* entry = dxReopenBarSubItem->addAction(QString::fromStdString(path));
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
        QAction* entry = dxWindow->addAction(QString::fromStdString(CompactPath(caption, 40)));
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
    ArrangeWindows(windows, audio, width(), MdiArea->viewport()->height(), cell);
    for (qsizetype i = 0; i < subs.size(); ++i) {
        if (windows[i].Minimized)
            continue;
        if (subs[i]->isMaximized())
            subs[i]->showNormal();
        subs[i]->setGeometry(windows[i].Left, windows[i].Top, windows[i].Width, windows[i].Height);
    }
    findChild<QAction*>(QStringLiteral("WindowArrangeItem"))->trigger();
}
