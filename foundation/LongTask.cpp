#include "foundation/LongTask.h"

#include "foundation/Msgs.h"
#include "platform/ThreadRoom.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

namespace {

// The state of the one run in progress. ActiveTask names the task whose worker runs (null outside a
// run); the pause flag and the wake-ups of a held worker go through RunMutex.
std::atomic<TLongTask*> ActiveTask{nullptr};
std::atomic<bool> PauseRequested{false};
std::atomic<bool> WorkerHeld{false};
std::thread::id WorkerThreadId; // guarded by RunMutex
std::mutex RunMutex;
std::condition_variable ResumeSignal;

// The comment handed from the worker to the window.
std::mutex CommentMutex;
std::string PendingComment;
bool CommentChanged = false;

std::mutex RunnerMutex;
TLongTaskRunner InstalledRunner;

TWorkerStartHook WorkerStartHook; // guarded by RunMutex

// The running sequence: how many scopes deep (0: none) and whether a cancel was asked for.
std::atomic<int> SequenceDepth{0};
std::atomic<bool> SequenceCancelled{false};
std::mutex SequenceViewMutex;
TLongTaskSequenceView SequenceView; // guarded by SequenceViewMutex

const char* CancelledText()
{
    return TranslateText("The operation was canceled by user.", 10154);
}

TLongTaskSequenceView CurrentSequenceView()
{
    std::lock_guard lock(SequenceViewMutex);
    return SequenceView;
}

// A paused task waits here until it is resumed or cancelled. Only the worker ever waits: the
// interface thread may call the check functions too (from Finish, say) and must not stop.
void HoldWhilePaused(TLongTask& task)
{
    if (!PauseRequested.load(std::memory_order_acquire))
        return;
    std::unique_lock lock(RunMutex);
    if (std::this_thread::get_id() != WorkerThreadId)
        return;
    WorkerHeld = true;
    ResumeSignal.wait(lock, [&] { return !PauseRequested.load() || task.Cancelled.load(); });
    WorkerHeld = false;
}

void LongTaskThreadProc(TLongTask* task)
{
    try {
        task->Run();
    } catch (const cancel_error& e) {
        task->SetError(ExceptionText(e), true);
    } catch (const std::exception& e) {
        task->SetError(ExceptionText(e));
    } catch (...) {
        task->SetError(TranslateText("Unknown Error", 10155));
    }
    task->Finished.store(true, std::memory_order_release);
}

void PlainRunner(TLongTask& task, const std::string&, const std::string&, const std::string&)
{
    ExecuteLongTask(task, [](TLongTaskWorker&) {});
}

} // namespace

const char* NoMoreThreadsText()
{
    return TranslateText("The system lets ZARN start no more threads. The limit on the processes and threads of "
                         "this user (ulimit -u), or of the group the program runs in, is reached. Close some "
                         "programs or raise the limit, then try again.",
                         13190);
}

void TLongTask::SetError(const std::string& text, bool byCancel)
{
    ErrorText = text;
    EndedByCancel = byCancel;
    Failed = true;
}

void TLongTask::ThrowWhatEnded() const
{
    // A run the user (or the session's end) cancelled ends as an orderly stop: callers that catch
    // runtime_error still see it, and a box about it is not shown (ShowExceptionBox). A failure says
    // why, even when a cancel had been asked for before it came.
    if (EndedInError())
        throw std::runtime_error(ErrorText);
    if (Failed)
        throw cancel_error(ErrorText);
}

// ---------------------------------------------------------------------------------------------

TLongTaskWorker::TLongTaskWorker(TLongTask& task) : Task(task)
{
    TLongTask* none = nullptr;
    if (!ActiveTask.compare_exchange_strong(none, &task))
        throw std::logic_error("A long task is running already");
    {
        std::lock_guard lock(CommentMutex);
        PendingComment.clear();
        CommentChanged = false;
    }
    std::lock_guard lock(RunMutex);
    PauseRequested = false;
    WorkerHeld = false;
    try {
        if (WorkerStartHook)
            WorkerStartHook();
        Thread = std::thread(LongTaskThreadProc, &task);
    } catch (const std::system_error& error) {
        ActiveTask = nullptr;
        if (error.code() == std::errc::resource_unavailable_try_again) {
            // The system refuses a thread with one answer for two causes. A stack beyond the
            // address-space limit is told as memory that ran out, as on every road where a file is
            // too large for the memory left; otherwise a limit on threads refused it.
            if (!ThreadStackFits())
                throw std::bad_alloc();
            throw std::runtime_error(NoMoreThreadsText());
        }
        throw;
    } catch (...) {
        ActiveTask = nullptr;
        throw;
    }
    WorkerThreadId = Thread.get_id();
}

TLongTaskWorker::~TLongTaskWorker()
{
    if (Thread.joinable()) {
        RequestCancel();
        SetPaused(false);
        Join();
    }
    std::lock_guard lock(RunMutex);
    PauseRequested = false;
    WorkerThreadId = std::thread::id();
    ActiveTask = nullptr;
}

void TLongTaskWorker::SetPaused(bool paused)
{
    std::lock_guard lock(RunMutex);
    PauseRequested = paused;
    ResumeSignal.notify_all();
}

bool TLongTaskWorker::IsPaused() const
{
    return PauseRequested.load();
}

bool TLongTaskWorker::IsHeld() const
{
    return WorkerHeld.load();
}

void TLongTaskWorker::RequestCancel()
{
    CancelLongTaskSequence();
    std::lock_guard lock(RunMutex);
    Task.Cancelled = true;
    ResumeSignal.notify_all();
}

bool TLongTaskWorker::TakeComment(std::string& text)
{
    std::lock_guard lock(CommentMutex);
    if (!CommentChanged)
        return false;
    text = PendingComment;
    CommentChanged = false;
    return true;
}

void TLongTaskWorker::Join()
{
    if (Thread.joinable())
        Thread.join();
}

// ---------------------------------------------------------------------------------------------

void CheckLongTaskCancel()
{
    TLongTask* task = ActiveTask.load(std::memory_order_acquire);
    if (!task)
        return;
    HoldWhilePaused(*task);
    if (task->Cancelled.load(std::memory_order_acquire))
        throw cancel_error(CancelledText());
}

void SetLongTaskComment(const char* text)
{
    {
        std::lock_guard lock(CommentMutex);
        PendingComment = text ? text : "";
        CommentChanged = true;
    }
    if (TLongTask* task = ActiveTask.load(std::memory_order_acquire))
        HoldWhilePaused(*task);
}

TWorkerStartHook SetWorkerStartHook(TWorkerStartHook hook)
{
    std::lock_guard lock(RunMutex);
    std::swap(WorkerStartHook, hook);
    return hook;
}

TLongTaskRunner SetLongTaskRunner(TLongTaskRunner runner)
{
    std::lock_guard lock(RunnerMutex);
    std::swap(InstalledRunner, runner);
    return runner;
}

void ExecuteLongTask(TLongTask& task, const std::function<void(TLongTaskWorker&)>& wait)
{
    {
        TLongTaskWorker worker(task);
        try {
            wait(worker);
        } catch (...) {
            // The worker must not outlive the run: stop it at its next check point.
            worker.RequestCancel();
            worker.SetPaused(false);
            worker.Join();
            throw;
        }
        worker.Join();
        task.Finish();
    }
    task.ThrowWhatEnded();
}

// ---------------------------------------------------------------------------------------------

TLongTaskSequence::TLongTaskSequence()
{
    if (SequenceDepth.fetch_add(1) == 0)
        SequenceCancelled = false;
}

TLongTaskSequence::~TLongTaskSequence()
{
    if (SequenceDepth.fetch_sub(1) != 1)
        return;
    SequenceCancelled = false;
    if (const TLongTaskSequenceView view = CurrentSequenceView(); view.End)
        view.End();
}

void CheckLongTaskSequence()
{
    if (!IsLongTaskSequenceRunning())
        return;
    if (const TLongTaskSequenceView view = CurrentSequenceView(); view.TakeInput)
        view.TakeInput();
    if (IsLongTaskSequenceCancelled())
        throw cancel_error(CancelledText());
}

bool IsLongTaskSequenceRunning()
{
    return SequenceDepth.load() > 0;
}

bool IsLongTaskSequenceCancelled()
{
    return IsLongTaskSequenceRunning() && SequenceCancelled.load();
}

void CancelLongTaskSequence()
{
    if (IsLongTaskSequenceRunning())
        SequenceCancelled = true;
}

TLongTaskSequenceView SetLongTaskSequenceView(TLongTaskSequenceView view)
{
    std::lock_guard lock(SequenceViewMutex);
    std::swap(SequenceView, view);
    return view;
}

void RunLongTask(TLongTask& task, const std::string& title, const std::string& description, const std::string& comment)
{
    // A stage of a cancelled command does not start.
    CheckLongTaskSequence();
    TLongTaskRunner runner;
    {
        std::lock_guard lock(RunnerMutex);
        runner = InstalledRunner;
    }
    if (runner)
        runner(task, title, description, comment);
    else
        PlainRunner(task, title, description, comment);
}
