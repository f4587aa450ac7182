/*
 * Turns each request for a box into a TMessageBox and passes it to Present, which hands it to the
 * installed presenter or writes it to standard error. The public functions differ in the kind,
 * icon and buttons they set and in how they map the answer. The presenter and the unanswerable
 * flag are atomics shared between threads, the help handler has a mutex, and the file named in
 * boxes is kept per thread. TBoxFileScope and TScriptedMessageBoxes restore the previous value
 * when destroyed, so nested ones must end in reverse order.
 */
#include "foundation/MessageBoxes.h"

#include "foundation/LongTask.h"
#include "foundation/Msgs.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace {

std::atomic<IMessageBoxPresenter*> Presenter{nullptr};
std::atomic<bool> Unanswerable{false};

std::mutex HelpMutex;
std::function<void(int)> HelpHandler;

thread_local std::string BoxFile; // the file the boxes of this thread are about, if any

int Present(const TMessageBox& shown)
{
    TMessageBox box = shown;
    // The whole path is searched for, so a text with only the file's name still gets the line:
    // with "/a/b.mid" set, "Cannot read b.mid" becomes "Cannot read b.mid", a line feed and
    // "/a/b.mid".
    if (!BoxFile.empty() && box.Kind != TMessageBox::SystemError && box.Text.find(BoxFile) == std::string::npos)
        box.Text += "\n" + BoxFile;
    // Both values are read anew for each box, so the flag takes effect from the next box on even
    // while a presenter stays installed.
    if (IMessageBoxPresenter* presenter = Presenter.load(); presenter && !Unanswerable.load())
        return presenter->Show(box);
    std::fprintf(stderr, "%s: %s\n", box.Caption.c_str(), box.Text.c_str());
    return mrNone;
}

// An application box with OK: an error with the error icon, a message (ShowMessageText) without.
void ApplicationBox(const std::string& caption, const std::string& text, TMessageBox::TIcon icon)
{
    TMessageBox box;
    box.Kind = TMessageBox::ErrorBox;
    box.Caption = caption;
    box.Text = text;
    box.Icon = icon;
    Present(box);
}

void ErrorBox(const std::string& caption, const std::string& text)
{
    ApplicationBox(caption, text, TMessageBox::ErrorIcon);
}

std::string ErrorCaption()
{
    return TranslateText("Error", 10315);
}

} // namespace

IMessageBoxPresenter* SetMessageBoxPresenter(IMessageBoxPresenter* presenter)
{
    return Presenter.exchange(presenter);
}

void SetBoxesUnanswerable(bool unanswerable)
{
    Unanswerable.store(unanswerable);
}

bool BoxesUnanswerable()
{
    return Unanswerable.load();
}

TBoxFileScope::TBoxFileScope(std::string path) : Previous(std::exchange(BoxFile, std::move(path))) {}

TBoxFileScope::~TBoxFileScope()
{
    BoxFile = std::move(Previous);
}

void SetHelpHandler(std::function<void(int)> handler)
{
    std::lock_guard lock(HelpMutex);
    HelpHandler = std::move(handler);
}

void ShowHelpContext(int helpContext)
{
    std::function<void(int)> handler;
    {
        // The handler is copied under the lock and called after it is released, so a handler may
        // itself call SetHelpHandler without blocking on HelpMutex.
        std::lock_guard lock(HelpMutex);
        handler = HelpHandler;
    }
    if (handler)
        handler(helpContext);
}

// Previous is the last member declared, so Shown and Answers are already constructed when this
// object becomes reachable as the presenter.
TScriptedMessageBoxes::TScriptedMessageBoxes() : Previous(SetMessageBoxPresenter(this)) {}

TScriptedMessageBoxes::~TScriptedMessageBoxes()
{
    SetMessageBoxPresenter(Previous);
}

int TScriptedMessageBoxes::Show(const TMessageBox& box)
{
    Shown.push_back(box);
    if (Answers.empty())
        return mrNone;
    const int answer = Answers.front();
    Answers.pop_front();
    return answer;
}

std::string TScriptedMessageBoxes::Transcript() const
{
    std::string text;
    for (const TMessageBox& box : Shown)
        text += box.Caption + ": " + box.Text + ";";
    return text;
}

// ---------------------------------------------------------------------------------------------

void ShowErrorBox(const std::string& caption, const std::string& text)
{
    ErrorBox(caption, text);
}

void ShowExceptionBox(const std::string& caption, const std::exception& error)
{
    // The pointer form of dynamic_cast gives null for other exceptions instead of throwing, and it
    // also matches classes derived from cancel_error.
    if (dynamic_cast<const cancel_error*>(&error))
        return;
    ErrorBox(caption, ExceptionText(error));
}

void ShowUnknownError(const std::string& caption)
{
    ErrorBox(caption, TranslateText("Unknown Error", 10155));
}

void ShowError(const std::string& text)
{
    ErrorBox(ErrorCaption(), text);
}

void ShowMessageText(const char* caption, const char* text)
{
    // Null becomes an empty string here because a std::string must not be built from a null
    // pointer.
    ApplicationBox(caption ? caption : "", text ? text : "", TMessageBox::NoIcon);
}

void ShowErrorText(const char* text)
{
    ErrorBox(ErrorCaption(), text ? text : "");
}

void ShowExceptionError(const std::exception& error)
{
    if (dynamic_cast<const cancel_error*>(&error))
        return;
    ErrorBox(ErrorCaption(), ExceptionText(error));
}

int ShowQuestionBox(const std::string& caption, const std::string& text)
{
    TMessageBox box;
    box.Kind = TMessageBox::ErrorBox;
    box.Caption = caption;
    box.Text = text;
    box.Icon = TMessageBox::ConfirmationIcon;
    box.Buttons = mbYes | mbNo;
    return Present(box) == mrYes ? mrYes : mrNo;
}

int ShowMessageDialog(const std::string& text, int kind, bool error, const std::string& caption,
                      const std::string& extra, int helpContext)
{
    static const unsigned buttonsOfKind[] = {mbOK, mbYes | mbNo, mbYes | mbNo | mbCancel | mbNoToAll};
    // Checked before kind is used as an index into the three entries of buttonsOfKind.
    if (kind < 0 || kind > 2)
        return ShowMessageSystemError();

    TMessageBox box;
    box.Text = text + "\n" + extra;
    box.Buttons = buttonsOfKind[kind];
    // Kind 2 takes this branch even without help, because the plain box below turns every answer
    // but Yes and No into mrOk, which would lose Cancel and No to All.
    if (kind == 2 || helpContext >= 0) {
        box.Kind = TMessageBox::MessageDialog;
        box.Icon = error ? TMessageBox::ErrorIcon : TMessageBox::ConfirmationIcon;
        box.Caption = error ? ErrorCaption() : TranslateText("Confirm", 12932);
        if (helpContext >= 0) {
            box.Buttons |= mbHelp;
            box.HelpContext = helpContext;
        }
        const int result = Present(box);
        return result == mrNone ? mrCancel : result;
    }
    box.Kind = TMessageBox::PlainBox;
    box.Icon = error ? TMessageBox::ErrorIcon : TMessageBox::NoIcon;
    box.Caption = caption;
    const int result = Present(box);
    // A box closed without a button, or written to standard error, gives mrNone and so comes out
    // as mrOk, also for kind 1.
    return result == mrYes || result == mrNo ? result : mrOk;
}

int ShowMessageSystemError()
{
    TMessageBox box;
    box.Kind = TMessageBox::SystemError;
    box.Text = "ZARN Message System's internal error";
    Present(box);
    return mrOk;
}
