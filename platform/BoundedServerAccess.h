#pragma once

#include "platform/ServerPatience.h"
#include "platform/WaveDevices.h"

#include <functional>
#include <memory>
#include <mutex>

// ---- streams that stop answering ----
//
// A sound library waits for its sound server without a bound of its own: to open or start a stream, to list the
// devices, to stop or close a stream (under a lock that its callback thread holds while it waits for the device). A
// server that is held (not gone) keeps it waiting for as long as it is held. Each of these therefore runs on a thread
// of its own, and the caller waits for it only while it shows signs of life (TServerPatience):
// - what the program needs the answer of (an open, a listing, a start, the stop that ends an input's take) for the
//   answer bound: a server that answers late, also on a busy machine, is served as one that answered at once; one that
//   has answered nothing for that long is taken for one that stopped answering (WAVE_HUNG);
// - a close (and the stop before it), which nothing waits for, for the stop bound.
// What did not answer is let go to its thread, which finishes it whenever the library returns (the server answers
// again or dies); once let go, a stream's callbacks no longer reach its device (TStreamRelay). A process may end while
// such a thread still waits: it is never joined. Once the program ends (SetServerWaitsAbandoned), every wait gives up
// at once.

// How long a close may show no sign of life, in milliseconds (3000: a sound server plays out what it holds within it).
unsigned GetWaveStopBound();
void SetWaveStopBound(unsigned milliseconds);
// How long an open, a listing, a start or an input's stop may show no sign of life, in milliseconds (6000: three times
// the two seconds a server's virtual source may take to post its next block).
unsigned GetWaveAnswerBound();
void SetWaveAnswerBound(unsigned milliseconds);
// Every wait for a sound server gives up at once from now on (true): the program ends. Safe in a signal handler.
void SetServerWaitsAbandoned(bool abandoned);
bool ServerWaitsAbandoned();

// Runs `work` on a thread of its own and waits for it within the stop bound (RunAnswered: the answer bound, and
// `letGo` follows on its thread when it was let go); false when it was given up. It then runs on by itself, keeping
// what it captured, until it returns. Without a thread to spare it runs here.
bool RunBounded(std::function<void()> work);
bool RunAnswered(std::function<void()> work, std::function<void()> letGo = {});

// ---- one bound for an action's waits ----
//
// An action that waits for sound servers more than once (a window that starts its MIDI output and then its wave input
// as it opens) waits for a server that stopped answering no longer than one wait would: while a TServerWaitBudget lives
// on a thread, once a wait of that thread was given up, every later one takes a single look and is given up unless it
// has answered by then (what it waits for runs on by itself, as with any wait given up). Scopes nest: an inner one
// shares the outer one's bound. The program's interface thread holds one from each turn of its event loop to the next
// (foundation/ui/ServerWaitInput.h): all that one command does is one action.
class TServerWaitBudget {
public:
    TServerWaitBudget();
    ~TServerWaitBudget();
    TServerWaitBudget(const TServerWaitBudget&) = delete;
    TServerWaitBudget& operator=(const TServerWaitBudget&) = delete;
    // Whether a wait of this thread was given up within the scope.
    static bool Spent();
};
// Waits given up after a single look because their scope's bound was spent (it only counts up).
unsigned GetServerWaitsCutShort();

// Streams let go without an answer so far (it only counts up); a device counts its stream before it fails. And those
// of them that the library has closed since.
unsigned GetWaveStreamsLetGo();
unsigned GetWaveStreamsClosedAfterLetGo();
// Waits for a sound server on this thread that lasted longer than a moment (it only counts up): the thread ran none of
// its own work meanwhile, an interface thread none of its events.
unsigned GetServerWaitsHere();
// Streams let go by stops and closes that this thread made (a device's Reset lets its stream go on the calling thread).
unsigned GetWaveStreamsLetGoHere();

// A sound library's stream as its device sees it. Stop and Close may block while the device does not answer; they are
// called one at a time.
class IWaveStream {
public:
    virtual ~IWaveStream() = default;
    // Starts the callbacks; false when the library refused.
    virtual bool Start() { return true; }
    virtual void Stop() = 0;
    // Ends the callbacks for good and frees what the library holds.
    virtual void Close() = 0;
};

// Stops the stream (within the answer bound), or stops and closes it (within the stop bound). False when it did not
// answer in time: it is let go (counted) and closed whenever the library returns; the caller must detach its relay.
bool StopWaveStream(const std::shared_ptr<IWaveStream>& stream, bool close);
// Starts the stream within the answer bound; `started` says whether it runs. False when it did not answer in time: it
// is let go (counted) and closed whenever the library returns; the caller must detach its relay.
bool StartWaveStream(const std::shared_ptr<IWaveStream>& stream, bool& started);

// Opening a stream and listing the devices wait for the sound server as well, without a bound of the library's own.
// A backend passes them through its TWaveServerAccess, which runs each on a thread of its own and waits for it within
// the answer bound: an open that does not answer in time fails with WAVE_HUNG, a listing gives the last count known (0
// before the first). What answers late is finished on its thread: a device that opened late is closed there and never
// handed out (its notification reaches nobody), and a listing's count is what the next listing of that direction
// gives. While one of them still waits, the server is taken for one that does not answer: opens fail at once with
// WAVE_HUNG and listings give the last count, so that no more of them pile up. Once the library returns, the server
// answers again: the next open asks it, even while a device that opened late still closes. The work runs on another
// thread: it must hold what it uses (not the caller's locals) and capture there what it needs (the library's
// complaints).
class TWaveServerAccess {
public:
    template <class TDevice, class TNotify>
    using TOpen = std::function<std::unique_ptr<TDevice>(TNotify notify, unsigned& code)>;

    TWaveServerAccess();
    unsigned Count(bool output, std::function<unsigned()> list);
    std::unique_ptr<IWaveOutDevice> OpenOutput(TWaveOutNotify notify, TOpen<IWaveOutDevice, TWaveOutNotify> open,
                                               unsigned& code);
    std::unique_ptr<IWaveInDevice> OpenInput(TWaveInNotify notify, TOpen<IWaveInDevice, TWaveInNotify> open,
                                             unsigned& code);

    struct TState;

private:
    std::shared_ptr<TState> state;
};

// Opens and listings that did not answer within the answer bound and have not been finished since (returned, and a
// device that opened late closed), of every backend.
unsigned GetWaveAccessesWaiting();

// Where a stream's callbacks reach their device: the device while it holds its stream, nothing once it let the
// stream go. Kept alive by the stream; the callbacks must not block while they run in the device.
template <class T> class TStreamRelay {
public:
    explicit TStreamRelay(T* owner) : owner(owner) {}
    // Calls f(device) and returns true, or returns false once detached.
    template <class F> bool Call(F&& f)
    {
        std::lock_guard lock(mutex);
        if (!owner)
            return false;
        f(*owner);
        return true;
    }
    // After it returns no callback runs in the device.
    void Detach()
    {
        std::lock_guard lock(mutex);
        owner = nullptr;
    }

private:
    std::mutex mutex;
    T* owner;
};
