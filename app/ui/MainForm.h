// TMainForm: the program's main window, the MDI frame every document window lives in. Start-up
// (configuration, plug-ins, the start-up wizard on the first tick of the 150 ms interface timer, and
// the command-line documents from the running event loop), the menus, the toolbar and the status bar
// with its hint panel and small equalizer picture, file drop, help, and shutdown (close query of
// every document window, then the configuration is saved).
//
// The commands live in MainActions.cpp (menus, toolbar, their captions and what they do); the
// configuration rules in app/Configuration.h.
#pragma once

#include "app/ShellPlugins.h"
#include "app/Startup.h"
#include "foundation/ui/Captions.h"
#include "model/ZarnState.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class TEqualizerPicture;
class TServerWaitWatch;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMimeData;
class QTimer;
class QToolBar;
#include "app/ui/HelpWindow.h"
class TMDIChild;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The main window's help topic: F1 in it, with no document window active, shows it.
    static constexpr int HelpContext = 10630;

    // The command-line arguments are the files to open at start-up.
    explicit TMainForm(std::vector<std::string> arguments = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    QMdiArea* GetMdiArea() const { return MdiArea; }
    // Puts a document window into a sub-window of the MDI area and shows it.
    QMdiSubWindow* AddDocumentWindow(TMDIChild* window);
    // The active sub-window's document window, or null.
    TMDIChild* GetActiveDocumentWindow() const;

    // Shows the help page of the help context (the contents for 0 or an unknown context).
    void ShowHelp(int helpContext);
    THelpWindow* GetHelpWindow() const { return HelpWindow; }
    // The small equalizer picture in the status bar.
    TEqualizerPicture* GetEqualizerPicture() const { return SmallEQImage; }

    // Opens the first local file of a drop; true when there was one.
    bool OpenDroppedFiles(const QMimeData* data);

    // The widest an entry of File → Reopen is shown: about 60 characters of the menu's font, at
    // most half the screen. A longer path is shortened in its middle, and its tip shows it whole.
    int ReopenEntryWidth() const;

    // Opens the files named on the command line, once, and none after the window was closed: the
    // first at once, each further one from a turn of the event loop of its own. The program calls it
    // from its event loop once its windows are painted (RunMainWindow).
    void OpenCommandLineDocuments();

    // Writes the configuration and the main window's place, toolbars, last file and recent files, as
    // the quit does; tells the user what could not be written.
    void SaveSettings();

    bool GetOptionsRead() const { return OptionsRead; }
    bool IsLargeIcons() const;
    void SetLargeIcons(bool large);

    // The actions, published for the hint and caption tables and for tests.
    QAction *doNew, *doOpenFile, *doSave, *doSaveAs, *doSaveAsMIDI, *doCloseFile, *doRecordWave, *doStartRealtime,
        *doBatchConvert, *doExit, *doReopenFile, *doRecognitionSettings, *doShowEqualizer, *doGeneralOptions,
        *doShowMixer, *doNEOptions, *doShowLanguageManager, *doCustomizeMainMenuToolbars,
        *doCustomizeNoteEditorToolbars, *doNEColors, *doCustomArrange, *doShowWizard, *doHelpShow, *doHelpQuickstart;

public slots:
    // Enables the file commands for the active window; runs on every timer tick.
    void UpdateMenuItems();
    void CustomArrangeWindows();

signals:
    // The start-up wizard's turn came on the first tick (whether or not it runs).
    void StartupWizardChecked(bool started);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void Timer1Timer();

private:
    // MainActions.cpp
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void TranslateMainForm();
    void FillReopenMenu();
    void FillWindowMenu();
    void ConnectCommands();
    // WindowCommands.cpp: the active document window's menus go right after "&File".
    void MergeChildMenu();
    // Tells every document window whether it is the current one.
    void TellCurrentWindow();

    void FormShow();
    void FormClose();
    void ReportProblems(const std::vector<std::string>& problems);
    void ShowAppHint(const QString& hint);
    bool CloseAllDocumentWindows();

    std::vector<std::string> Arguments;
    std::unique_ptr<TZarnState> State;
    // A quit asked for while the program waited for a sound server comes after the wait.
    std::unique_ptr<TServerWaitWatch> ServerWaits;
    QMdiArea* MdiArea = nullptr;
    QTimer* Timer1 = nullptr;
    QToolBar* MainToolBar = nullptr;
    QLabel* HintPanel = nullptr;
    TEqualizerPicture* SmallEQImage = nullptr;
    QLabel* LogoPicS = nullptr;
    QMenu *File1 = nullptr, *Options1 = nullptr, *dxWindow = nullptr, *Help1 = nullptr, *Research1 = nullptr;
    QMenu* dxReopenBarSubItem = nullptr;
    QAction* FileReopenItem = nullptr; // "(None)" while the list is empty
    QObject* OpenDialog = nullptr;     // keeps the open dialogs' titles and last file
    QObject* WavOpenDialog = nullptr;
    QPointer<THelpWindow> HelpWindow;
    QList<QPointer<QAction>> MergedMenus; // the merged menus of the current document window
    QPointer<TMDIChild> MergedFrom;
    QString SavedCaption;
    TStartupWizardGate WizardGate;
    bool OptionsRead = true;
    bool Shown = false;
    bool Closed = false;
    bool CommandLineOpened = false;
};

// The caption table of the main window.
std::span<const TCaption> GetMainFormCaptions();

// The program's main window while it exists (null before and after).
TMainForm* GetMainForm();

// The device hooks of the shell, with those the main window serves where none is installed: the
// toolbar's icon size (acting on the main window while there is one) and the program's fonts.
TShellDevices GetProgramDevices();

// Shows the main window with the splash and runs the program's event loop until the program ends;
// its exit code. The files named on the command line open from that loop, once the windows on the
// screen are painted, so that a quit asked for while one opens ends the program once it is open. The
// end of the desktop session ends the loop too (TSessionEnd).
int RunMainWindow(TMainForm& mainForm);
