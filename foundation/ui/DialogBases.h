// Bases of the program's dialogs: TSmallDialog (a modal dialog with an OK/Help/Cancel bar),
// TBasicOptions (an option dialog with OK/Default/Help/Cancel), TWizardForm (a wizard frame with a
// picture on the left, a page area and Back/Next/Finish/Cancel/Help) and TInputStringForm with
// InputStringDialog (ask for one line of text). Derived dialogs put their controls on ClientArea
// (TSmallDialog, TBasicOptions) or their pages on MainPanel (TWizardForm). Each form sets its texts
// from its caption table when it is built. Help buttons ask the program's help for the form's help
// context (ShowHelpContext, foundation/MessageBoxes.h); F1 presses them (foundation/ui/HelpKey.h), so
// Help buttons keep their names "HelpBtn" and "HelpButton". All of them are placed dialogs
// (TPlacedDialog): each time one opens it is centred anew over the window it belongs to.
#pragma once

#include "foundation/WizardButtons.h"
#include "foundation/ui/Captions.h"

#include <QDialog>
#include <QMargins>
#include <QPoint>
#include <QRect>

#include <initializer_list>
#include <span>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTextEdit;

// Where a dialog's client area goes as it opens: centred over `over` (the client area of the window
// it belongs to, or the screen's work area), then moved as little as needed for its whole frame to be
// on the work area `room` (no bound when `room` is empty); a dialog larger than the room keeps the
// left and top of its frame there. `frame` holds the widths of the frame the window manager puts
// around the client area (left, title bar, right, bottom). Only client places go in and out, so the
// frame itself never moves the dialog: a dialog whose frame is not known yet as it first opens opens
// where it opens later, when its frame is known.
QPoint DialogPlace(const QRect& over, QSize size, const QMargins& frame, const QRect& room);

// Moves the client area of a dialog that is about to show to its DialogPlace, shrunk first as far
// as its layout allows when it is larger than the work area (FitOnWorkArea): over the window of its
// parent while that is shown, else over the work area of the dialog's screen. The frame is the
// dialog's own once it has been shown, until then that of the window it belongs to (or of the active
// window).
void PlaceDialog(QDialog* dialog);

// Keeps the window at one size, which it asks the window manager for as its least and its most size
// alike (a window manager that offers resizing whatever the functions hint says keeps to those):
// `size`, or more where its layout needs more (the longer texts of another language) or its title
// does (TitleRoom, foundation/ui/WindowPlace.h), fitted anew whenever its layout or title changes.
// The window's flags ask for a fixed frame as well (Qt::MSWindowsFixedSizeDialogHint,
// foundation/ui/XWindowFunctions.h).
void KeepFixedSize(QWidget* window, QSize size);

// A dialog that opens at its PlaceDialog each time the program shows it, unless its code has given it
// a place (moved it or set its geometry): that place is kept, as by any dialog of the toolkit. It is
// placed after the show events of the derived dialogs, which may fit its size.
class TPlacedDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPlacedDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {}) : QDialog(parent, flags) {}

    // A modal showing stands above the windows of the program that stay on top (KeepAboveWindowsOnTop).
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
};

// What TSmallDialog and TBasicOptions share: a client area above a bottom bar of 64 pixels with
// OK (default button, accepts), Help (asks for the help context) and Cancel (rejects).
class TButtonBarDialog : public TPlacedDialog {
    Q_OBJECT
public:
    int HelpContext = 0;

    QWidget* ClientArea;
    QWidget* BottomPanel;
    QPushButton* OKBtn;
    QPushButton* HelpBtn;
    QPushButton* CancelBtn;

    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

protected:
    TButtonBarDialog(QWidget* parent, QSize clientSize);
    // Puts the buttons into the bar, right-aligned, left to right.
    void ArrangeButtons(std::initializer_list<QPushButton*> buttons);
    // Each time the program shows the dialog (not when the window system brings it back from
    // minimised): fits its height to what the client area's layout needs and widens it when the
    // texts need more than its width (small dialogs do; option dialogs keep their size unless they
    // ask for it). A client area without a layout keeps the dialog's size.
    void showEvent(QShowEvent* event) override;
    bool FitsContents = false;
};

class TSmallDialog : public TButtonBarDialog {
    Q_OBJECT
public:
    explicit TSmallDialog(QWidget* parent = nullptr);
};

class TBasicOptions : public TButtonBarDialog {
    Q_OBJECT
public:
    explicit TBasicOptions(QWidget* parent = nullptr);

    QPushButton* DefaultBtn; // each derived dialog connects its own reset
};

class TWizardForm : public TPlacedDialog {
    Q_OBJECT
public:
    static constexpr int DefaultHelpContext = 10100;
    using THandler = TWizardButtons::THandler;

    explicit TWizardForm(QWidget* parent = nullptr);

    int HelpContext = DefaultHelpContext;

    QWidget* BottomPanel;
    QPushButton* HelpButton;
    QPushButton* BackButton;
    QPushButton* NextButton;
    QPushButton* FinishButton; // closes the wizard with OK after its handler
    QPushButton* CancelButton; // closes the wizard with Cancel after its handler
    QWidget* LeftPanel;
    QLabel* Image;
    QFrame* MainPanel;
    QWidget* PanelFinish;
    QTextEdit* RichEditFinish;

    // Pages of a derived wizard live on MainPanel; one is shown at a time (PanelFinish is the first).
    void AddPage(QWidget* page);
    void ShowPage(QWidget* page);
    QWidget* CurrentPage() const;

    void SetBackHandler(THandler handler);
    void SetNextHandler(THandler handler);
    void SetFinishHandler(THandler handler);
    void SetCancelHandler(THandler handler);
    const TWizardButtons& Buttons() const { return ButtonState; }

    // The button that takes the wizard on from the page shown: Next while it is enabled, else Finish
    // while it is shown; null on a page with neither. It is the default button, which Return presses
    // wherever the keyboard is but on another button.
    QPushButton* ForwardButton() const;
    // Gives the keyboard to the forward button (to the window where there is none), so that Return
    // goes on as it says, unless the page shown has a field to take it (Return in a field presses the
    // default button): a page does this once its handlers are set.
    // Without it the keyboard stays where the toolkit put it, on the first button that takes it (Help)
    // or, when a page hides or disables the button that had it, on the next one (a button of the page).
    void FocusForwardButton();

    void SetFinishText(const QString& text);
    // Adds the style to the first occurrence of the text in the finish page (nothing when absent).
    void HighlightFinishText(const QString& text, int style);
    // Styles: 0 bold, 1 italic, 2 underline, 3 strike-out; any other number changes nothing.
    // Searches match case and whole words.
    static int FindRichText(QTextEdit* edit, const QString& text, int start);
    static void HighlightAll(QTextEdit* edit, const QString& text, int style);
    static void ApplyStyle(QTextEdit* edit, int start, int length, int style);

    void HelpButtonClick();

protected:
    // Esc acts as the Cancel button when it is shown, and does nothing otherwise.
    void reject() override;

private:
    void UpdateButtons();

    TWizardButtons ButtonState;
    QStackedLayout* Pages;
};

class TInputStringForm : public TSmallDialog {
    Q_OBJECT
public:
    explicit TInputStringForm(QWidget* parent = nullptr);

    QLabel* LabelMessage;
    QLineEdit* EditString;

protected:
    void showEvent(QShowEvent* event) override; // FormShow
};

// The one input form of the program (made on first use; the application may make it at start-up).
TInputStringForm& InputStringForm();

// Asks for one line of text: the form shows the caption, the message and the text (all selected).
// True with the edited text when the user confirmed; false with the text unchanged otherwise. The
// form belongs to the window of `owner` (the widget it is asked from) while it asks: it stands above
// that window, also one that stays on top, opens centred on it and gives it back the keyboard when it
// closes, by the rule of every window the program opens for another (OpenAboveAsker,
// foundation/ui/WindowOwner.h). Should that window go while the form is open, the form goes with it
// (false), and the next question makes it anew.
bool InputStringDialog(QWidget* owner, const std::string& caption, const std::string& message, std::string& text,
                       int helpContext);

// Caption tables of the forms.
extern const std::span<const TCaption> SmallDialogCaptions;
extern const std::span<const TCaption> BasicOptionsCaptions;
extern const std::span<const TCaption> WizardFormCaptions;
void TranslateSmallDialog(TSmallDialog* form);
void TranslateBasicOptions(TBasicOptions* form);
void TranslateWizardForm(TWizardForm* form);
