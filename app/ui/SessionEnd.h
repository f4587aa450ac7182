// The end of the desktop session: the session manager's request to save before it ends, and the
// signals that ask the program to end (SIGTERM, which a desktop sends to the programs still running
// when it ends, SIGHUP from a terminal that closes, SIGINT from its Ctrl+C).
#pragma once

#include <QObject>

class TMainForm;

// What the program needs of the session manager's request to save: leave to talk to the user, and
// the refusal of the session's end. The Qt session manager stands behind it in the program (it
// cannot be made outside a running session); tests answer in its place.
class ISessionSaveRequest {
public:
    virtual ~ISessionSaveRequest() = default;
    // Asks the session manager for leave to talk to the user; true when the program may. The wait
    // for the answer ends also when the manager goes away (false) or the session's end begins; a
    // manager that has gone is not asked (false).
    virtual bool AllowsInteraction() = 0;
    // Asks the session manager not to end the session.
    virtual void Cancel() = 0;
    // Whether the session manager has gone away since it asked: nobody waits for the answer, and
    // nothing more reaches the manager.
    virtual bool Lost() const = 0;
};

// The session manager asks the program to save: before the session ends, and also at a checkpoint,
// after which the program goes on. Nothing closes. Leave to talk to the user is asked for only when a
// document has changes that the quit would ask about; where the manager gives it (and the session's
// end has not begun meanwhile), the program asks about every changed document as its quit does: Yes
// saves it, No leaves it as it is (unsaved, its file untouched), and a Cancel stops the questions and
// cancels the end of the session. Either way the settings are written; where nothing can be asked,
// no box shows.
// A manager that goes away at any step ends the request as if it had refused the leave: nothing is
// asked after that, a question open then (or a save's dialog or box that its Yes opened) closes
// unanswered, its document staying as it is, no Cancel is passed on, and the settings are written
// without a box; the program goes on.
void AnswerSessionSave(TMainForm& form, ISessionSaveRequest& request);

// Called by main before anything else: SIGTERM, SIGHUP and SIGINT from then on are noted, and end the
// program as soon as its run begins (TSessionEnd), instead of killing it (a SIGHUP or SIGINT that the
// program was started to ignore stays ignored, as nohup asks); a session manager that goes away is
// let go (its connection dropped, a wait for its leave to talk to the user ended) instead of ending
// the program. Stays for the rest of the program.
void PrepareForSessionEnd();

// Whether one of those signals has come since the program prepared for it (or a TSessionEnd lives).
bool TerminationRequested();

// The connection to a session manager that has gone away, on its socket: the socket is replaced by a
// descriptor that never has anything to read, so that the toolkit's watch on it stays quiet and no
// message is read from it again. The connection itself is closed with the toolkit's session manager.
void DropLostConnection(int socket);

// While it lives (the program's run, RunMainWindow), the session manager's request to save is
// answered by AnswerSessionSave, and the session's end ends the program as a quit without questions:
// SIGTERM, SIGHUP or SIGINT (also one that came while the program started), and the session manager's
// word that the session ends now (which Qt passes on as a quit from the window system). The session is then ending
// (SessionEnding): nothing that a kill would leave on disk is removed or changed. Every box from then
// on goes unanswered (BoxesUnanswerable); a menu, box, dialog or wizard open at the time is closed,
// also one that refuses to be cancelled (a wizard's page without Cancel), and an event loop without a
// window (the wait for the session manager's leave to talk to the user) is ended, the request going on
// without the leave (and without a word to the manager about an interaction it never allowed); the
// changed documents are closed unsaved, their files untouched; a recording stays on disk; the
// settings are written, and the event loop ends with 0.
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
    // returns first, and a loop without a window is ended.
    void QuitWhenUnwound();

    TMainForm& Form;
    bool Ending = false;
    // This object installed the signals' handler (main had not) and takes it away again.
    bool OwnsHandler = false;
};
