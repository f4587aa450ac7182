// Error and question boxes. Every window reports errors and asks its questions through these
// functions, so captions, default texts and answers are the same everywhere:
//   catch (const std::exception& e) { ShowExceptionBox("MIDI Window Error", e); }
//   catch (...) { ShowUnknownError("MIDI Window Error"); }
//
// The boxes themselves are drawn by a presenter: the program installs the Qt one
// (foundation/ui/MessageBoxes.h); tests install TScriptedMessageBoxes to answer and to watch.
// Boxes belong to the interface thread; code on a long-task worker throws instead.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

// Answers (modal results).
enum : int {
    mrNone = 0, // the box was closed without pressing a button
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
    mrNoToAll = 9,
};

// Buttons of a box, as bits.
enum : unsigned {
    mbOK = 1u << 0,
    mbYes = 1u << 1,
    mbNo = 1u << 2,
    mbCancel = 1u << 3,
    mbNoToAll = 1u << 4,
    mbHelp = 1u << 5,
};

// One box to show.
struct TMessageBox {
    enum TKind {
        ErrorBox, // an error or message box of the application, owned by the main window (or the open modal dialog)
        MessageDialog, // the question dialog with the caption of its type, optionally with Help
        PlainBox,      // a box without owner, with the caller's caption
        SystemError,   // the box that reports a wrong use of the boxes themselves
    };
    enum TIcon { NoIcon, ErrorIcon, ConfirmationIcon };

    TKind Kind = ErrorBox;
    std::string Caption;
    std::string Text;
    TIcon Icon = NoIcon;
    unsigned Buttons = mbOK;
    int HelpContext = -1; // >= 0 when the box has a Help button
};

class IMessageBoxPresenter {
public:
    virtual ~IMessageBoxPresenter() = default;
    // Shows the box modally and returns the answer of the button pressed (mrOk ... mrNoToAll),
    // or mrNone when the box was closed otherwise. Help never answers: it shows the help topic.
    virtual int Show(const TMessageBox& box) = 0;
};

// Installs the presenter and returns the previous one. Without any, boxes go to the standard
// error stream and are answered mrNone.
IMessageBoxPresenter* SetMessageBoxPresenter(IMessageBoxPresenter* presenter);

// Once nobody is there to answer (the desktop session ends and the program ends without its
// questions), every box on any thread goes to the standard error stream instead and is answered
// mrNone, as without a presenter. The program never turns it off again; tests do.
void SetBoxesUnanswerable(bool unanswerable);
bool BoxesUnanswerable();

// While it lives, every box shown on this thread is about the one file given: its text ends with a
// line naming the file, unless it names the file already. Opening a file (from the command line, a
// command, a drop) holds one, so every box about the file says which file it means. An empty path
// names no file: for steps inside such work that are about something else (a device, a question).
class TBoxFileScope {
public:
    explicit TBoxFileScope(std::string path);
    ~TBoxFileScope();
    TBoxFileScope(const TBoxFileScope&) = delete;
    TBoxFileScope& operator=(const TBoxFileScope&) = delete;

private:
    std::string Previous;
};

// Asks the program's help for a help context (installed by the application; nothing without one).
void SetHelpHandler(std::function<void(int helpContext)> handler);
void ShowHelpContext(int helpContext);

// A presenter for tests: answers from a queue (mrNone when it is empty) and keeps every box shown.
class TScriptedMessageBoxes : public IMessageBoxPresenter {
public:
    // Installs itself for its lifetime.
    TScriptedMessageBoxes();
    ~TScriptedMessageBoxes() override;
    TScriptedMessageBoxes(const TScriptedMessageBoxes&) = delete;
    TScriptedMessageBoxes& operator=(const TScriptedMessageBoxes&) = delete;

    void Answer(int result) { Answers.push_back(result); }
    int Show(const TMessageBox& box) override;

    std::vector<TMessageBox> Shown;
    // Every box shown, as "caption: text;" in order.
    std::string Transcript() const;

private:
    std::deque<int> Answers;
    IMessageBoxPresenter* Previous;
};

// ---------------------------------------------------------------------------------------------
// The error boxes: modal, with one OK button and the error icon. Texts and captions come translated
// from the caller.

void ShowErrorBox(const std::string& caption, const std::string& text);
// The exception's text under the caption. A cancel_error (a long task the user or the session's
// end cancelled) is an orderly stop: nothing is shown, also by ShowExceptionError.
void ShowExceptionBox(const std::string& caption, const std::exception& error);
// "Unknown Error" under the caption.
void ShowUnknownError(const std::string& caption);
// The text under the caption "Error".
void ShowError(const std::string& text);
// The same box without an icon: a message that may be no error ("Processing complete").
void ShowMessageText(const char* caption, const char* text);
void ShowErrorText(const char* text);
void ShowExceptionError(const std::exception& error);

// A question box of the application with Yes and No under the caption: mrYes, or mrNo for any
// other answer (No or the box closed).
int ShowQuestionBox(const std::string& caption, const std::string& text);

// The question dialog. The message is the text, a line feed and the extra text. Kinds: 0 OK,
// 1 Yes and No, 2 Yes, No, Cancel and No to All. Kind 2, or a help context of 0 or more (which
// adds Help), shows the dialog with the caption of its type ("Error" when error is set, else
// "Confirm") and answers its result (mrCancel when it was closed otherwise); kinds 0 and 1 without
// help show a plain box with the caption, answering mrYes, mrNo, or mrOk for anything else.
// Another kind shows ShowMessageSystemError.
int ShowMessageDialog(const std::string& text, int kind, bool error, const std::string& caption,
                      const std::string& extra, int helpContext);
// Shows "ZARN Message System's internal error" and answers mrOk.
int ShowMessageSystemError();

// Diagnostic hooks at points of internal inconsistency; they show nothing.
inline void DebugMessage(const char*) {}
inline void DebugMessage(const std::string&) {}
inline void DebugBreakPoint() {}
