// The end of the desktop session: the session manager's request to save before it ends, and the
// SIGTERM a desktop sends to the programs still running when it ends.
#pragma once

#include <QObject>

class TMainForm;

// What the program needs of the session manager's request to save: leave to talk to the user, and
// the refusal of the session's end. The Qt session manager stands behind it in the program (it
// cannot be made outside a running session); tests answer in its place.
class ISessionSaveRequest {
public:
    virtual ~ISessionSaveRequest() = default;
    // Asks the session manager for leave to talk to the user; true when the program may.
    virtual bool AllowsInteraction() = 0;
    // Asks the session manager not to end the session.
    virtual void Cancel() = 0;
};

// The session manager asks the program to save before the session ends. Where it lets the program
// talk to the user, the program quits as Exit does, asking about every changed document first; a
// Cancel at any question keeps every window as it was and cancels the end of the session. Where it
// does not, nothing can be asked: the program writes its settings and keeps its documents.
void AnswerSessionSave(TMainForm& form, ISessionSaveRequest& request);

// While it lives (the program's run, RunMainWindow), the session manager's request to save is
// answered by AnswerSessionSave, and the session's end ends the program as a quit without questions:
// SIGTERM, and the session manager's word that the session ends now (which Qt passes on as a quit
// from the window system). Every box from then on goes unanswered (BoxesUnanswerable), a box or
// dialog open at the time is closed, the changed documents are closed unsaved as a quit answered "No"
// closes them, the settings are written, and the event loop ends with 0.
class TSessionEnd : public QObject {
public:
    explicit TSessionEnd(TMainForm& form);
    ~TSessionEnd() override;
    TSessionEnd(const TSessionEnd&) = delete;
    TSessionEnd& operator=(const TSessionEnd&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EndWithoutQuestions();
    // Quits once the program's own loop runs again: a box's, a dialog's or a menu's loop of its own
    // returns first.
    void QuitWhenUnwound();

    TMainForm& Form;
    bool Ending = false;
};
