// Long tasks: work that runs on a worker thread while the interface thread shows a progress window
// with Pause/Resume and Cancel.
//
// A task derives from TLongTask and is run with RunLongTask. Its Run executes on the worker thread
// and calls CheckLongTaskCancel at its check points; a cancel request makes that throw cancel_error.
// Pausing is cooperative: a paused task waits inside CheckLongTaskCancel (and SetLongTaskComment)
// until it is resumed or cancelled. Whatever exception ends Run is thrown again by RunLongTask on
// the calling thread as a runtime_error, after Finish has run there. What ended the run decides how:
// a run stopped by cancel_error (at a check point after a cancel request) ends with "The operation
// was canceled by user." thrown as cancel_error (a runtime_error): an orderly stop, about which no
// box is shown. Any other exception is a failure, also one that comes after Cancel was pressed but
// before the task's next check point: it is thrown as runtime_error with its own text, so the user
// is told why.
//
// This file has no user interface. The progress window (foundation/ui/LongOperationForm.h) installs
// itself as the runner; without it RunLongTask runs the task on a worker and simply waits.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

// The exception that CheckLongTaskCancel throws when the user cancelled the running task.
class cancel_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TLongTask {
public:
    // Set on the interface thread when the user (or the session's end) asks the task to stop; read
    // by CheckLongTaskCancel. It records the request only: whether the run ended by it is told by
    // EndedByCancel.
    std::atomic<bool> Cancelled{false};
    // Set when Run ended by an exception, a cancel or a failure; ErrorText holds its text.
    std::atomic<bool> Failed{false};
    // Set with Failed when that exception was cancel_error: the run stopped at a cancel. Without it
    // a Failed run failed, whether or not a cancel had been asked for.
    std::atomic<bool> EndedByCancel{false};
    // The worker's last write to the task, after Failed, EndedByCancel and ErrorText.
    std::atomic<bool> Finished{false};
    std::string ErrorText;

    TLongTask() = default;
    virtual ~TLongTask() = default;
    TLongTask(const TLongTask&) = delete;
    TLongTask& operator=(const TLongTask&) = delete;

    // The work, on the worker thread, once.
    virtual void Run() = 0;
    // On the calling thread after the worker has ended, also after a failure or a cancellation.
    virtual void Finish() {}
    // Polled on the interface thread every 50 ms while HasProgress is true; must be cheap reads of
    // values that Run updates (atomics).
    virtual int GetMax() { return 100; }
    virtual int GetPosition() { return 0; }
    virtual bool HasProgress() { return false; }

    // Records what ended Run: an exception with its text, a cancel_error when byCancel.
    void SetError(const std::string& text, bool byCancel = false);
    // Whether the run ended by a failure (and not by a cancel).
    bool EndedInError() const { return Failed && !EndedByCancel; }
    // Throws again what ended Run: cancel_error after a cancel, runtime_error with ErrorText after a
    // failure; returns when Run completed.
    void ThrowWhatEnded() const;
};

// Runs the task on a worker thread behind the progress window and returns when the worker has ended
// and Finish has run. Throws what ended the run (ThrowWhatEnded): cancel_error when it stopped at a
// cancel (or, without running the task, when its sequence was cancelled before), runtime_error with
// the task's ErrorText when it failed; logic_error when another task is running already, and, when
// the system refuses the worker thread, std::bad_alloc where its stack finds no memory and
// runtime_error with NoMoreThreadsText where a limit on threads refuses it.
void RunLongTask(TLongTask& task, const std::string& title, const std::string& description, const std::string& comment);

// What the user is told when a limit on the threads of the user or of the program's group refuses
// a thread the program needs for the user's command.
const char* NoMoreThreadsText();

// Called by the running task (on the worker thread): waits while the task is paused, then throws
// cancel_error when it was cancelled. Returns at once when no task runs.
void CheckLongTaskCancel();

// Called from the worker thread: the progress window shows the text at its next tick. Also a
// point where a paused task waits.
void SetLongTaskComment(const char* text);

// ---------------------------------------------------------------------------------------------
// Commands of several stages

// A command whose work runs as several long tasks one after another (a transcription: the tuning,
// the recognition passes and the Composition Analysis between them; a batch: every file in turn)
// is one command to the user: a cancel asked for at any moment of it, in a stage's progress window
// or between the stages, stops the whole command as an orderly stop. While a sequence exists, a
// cancel request (TLongTaskWorker::RequestCancel, the window's Esc and Cancel between the stages)
// is kept for the sequence, and every later RunLongTask of it and CheckLongTaskSequence throw
// cancel_error, without running the task. A stage whose task ended all the same (no check point
// came after the request) stands; the command stops at the next stage. The progress window stays
// shown from the first stage to the sequence's end, so that a key pressed between two stages
// reaches it. Sequences nest: an inner one is part of the outermost. Made on the interface thread.
class TLongTaskSequence {
public:
    TLongTaskSequence();
    ~TLongTaskSequence();
    TLongTaskSequence(const TLongTaskSequence&) = delete;
    TLongTaskSequence& operator=(const TLongTaskSequence&) = delete;
};

// Between two stages of a sequence: lets the progress window take the input that waited while
// the interface thread was busy (an Esc pressed meanwhile), then throws cancel_error ("The
// operation was canceled by user.") when the sequence was cancelled. Nothing outside a sequence.
void CheckLongTaskSequence();
// Whether a sequence is running, and whether a cancel was asked for in it.
bool IsLongTaskSequenceRunning();
bool IsLongTaskSequenceCancelled();
// Records a cancel for the running sequence; nothing outside a sequence.
void CancelLongTaskSequence();

// What the progress window does for a sequence: TakeInput delivers the input that is waiting (at
// CheckLongTaskSequence), End lets the window go when the outermost sequence ends. Installing
// returns the previous one.
struct TLongTaskSequenceView {
    std::function<void()> TakeInput;
    std::function<void()> End;
};
TLongTaskSequenceView SetLongTaskSequenceView(TLongTaskSequenceView view);

// ---------------------------------------------------------------------------------------------
// The runner's machinery, for the progress window and tests.

// One run of a task: the constructor makes the task the active one and starts its worker thread;
// the object is then the interface side of the run. Only one run exists at a time.
class TLongTaskWorker {
public:
    // Throws logic_error when another task is running; when the system refuses the worker thread,
    // std::bad_alloc where its stack finds no memory, runtime_error with NoMoreThreadsText where a
    // limit on threads refuses it, and std::system_error for another reason.
    explicit TLongTaskWorker(TLongTask& task);
    // Joins the worker (when Join was not called) and clears the active task.
    ~TLongTaskWorker();
    TLongTaskWorker(const TLongTaskWorker&) = delete;
    TLongTaskWorker& operator=(const TLongTaskWorker&) = delete;

    TLongTask& GetTask() const { return Task; }
    bool IsFinished() const { return Task.Finished.load(std::memory_order_acquire); }

    // Pause stops the task at its next check point; resuming lets it go on.
    void SetPaused(bool paused);
    bool IsPaused() const;
    // True while the worker is actually waiting at a check point of a paused run.
    bool IsHeld() const;
    // Sets the task's Cancelled flag (the request) and lets a paused task run on to its next check
    // point (which throws). The paused state itself is kept. A running sequence is cancelled too.
    void RequestCancel();

    // The comment set by the task since the last call, if any.
    bool TakeComment(std::string& text);

    // Waits for the worker thread without a time-out.
    void Join();

private:
    TLongTask& Task;
    std::thread Thread;
};

// The function that RunLongTask hands its arguments to. The progress window installs one; an
// empty runner restores the plain one, which runs the worker and waits for it.
using TLongTaskRunner = std::function<void(TLongTask& task, const std::string& title, const std::string& description,
                                           const std::string& comment)>;
TLongTaskRunner SetLongTaskRunner(TLongTaskRunner runner);

// For tests: called as a run starts its worker thread, just before the thread is made; what it
// throws stands for what making the thread throws (the system's refusal: std::system_error with
// std::errc::resource_unavailable_try_again). An empty hook removes it. Returns the previous one.
using TWorkerStartHook = std::function<void()>;
TWorkerStartHook SetWorkerStartHook(TWorkerStartHook hook);

// What every runner does: start the worker, let `wait` show whatever it shows until the worker has
// finished, join, call Finish, clear the active task, and throw what ended the run (ThrowWhatEnded).
void ExecuteLongTask(TLongTask& task, const std::function<void(TLongTaskWorker&)>& wait);
