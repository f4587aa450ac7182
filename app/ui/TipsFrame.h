// The tips frame: short HTML tips about the program, one at a time, chosen at random from the tips
// bundle beside the program (the folder "Tips" in the program folder, one page per file). A new tip
// comes on request ("Next Tip" in the context menu) and by itself when the mouse rests, at most
// about once every 27 seconds. The note editor docks the frame in one of its panels.
#pragma once

#include "app/TipsRules.h"
#include "foundation/ui/Captions.h"

#include <QFrame>

#include <functional>
#include <span>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QTimer;
class ThtmlResTips;

class TTipsFrame : public QFrame {
    Q_OBJECT
public:
    static constexpr const char* HelpFileName = "zarn4.chm";
    static constexpr const char* BundleFolder = "Tips";

    // cursorPos: where the mouse is (the screen cursor by default; tests give their own).
    explicit TTipsFrame(QWidget* parent = nullptr, std::function<QPoint()> cursorPos = {});

    ThtmlResTips* htmlResTips;
    QTimer* TipsTimer;
    QMenu* TipsMenu;
    QAction* NextTip1;

    void TipsTimerTimer();
    void NextTip1Click();
    void ShowRandomTip();

    const std::vector<std::string>& TipNames() const { return Tips; }
    const TTipsCountdown& Countdown() const { return TipCountdown; }

    // The folder of the tips bundle: the program folder's "Tips".
    static std::string BundlePath();
    // For tests: the library error may be reported again.
    static void ResetErrorReported();

private:
    void htmlResTipsError();
    bool CollectTips(const std::string& folder);

    std::vector<std::string> Tips;
    TTipsCountdown TipCountdown;
    std::function<QPoint()> CursorPos;
};

// Until the note editor docks the frame, the main window shows it in a dock at start-up when the
// note editor's option "tips visible" is on; closing the dock turns the option off. The dock comes
// back where the layout the main window restored has it (called after that, before the window shows),
// the first time on the right.
class QDockWidget;
class QMainWindow;
QDockWidget* ShowStartupTips(QMainWindow* mainWindow);

// The width of the tips panel beside a main window of that width.
constexpr int TipsPanelMinWidth = 150;
constexpr int TipsPanelMaxWidth = 320;
int TipsPanelWidth(int mainWindowWidth);

extern const std::span<const TCaption> TipsFrameCaptions;
void TranslateTipsFrame(TTipsFrame* frame);
