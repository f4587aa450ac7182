// The MIDI input recorder: receives short MIDI messages from a MIDI input device and passes each one,
// with the driver's time stamp, to its listeners on a worker thread of its own. The driver's callback
// only stores the message in a ring and wakes the worker, so it never waits for a listener.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MidiDevices.h"

struct TMIDIRecorderMessage {
    uint32_t Message = 0; // status in bits 0-7, first data byte in bits 8-15, second in bits 16-23
    uint32_t Time = 0;    // milliseconds since the input was started
};

template <class T> class TListener {
public:
    virtual ~TListener() = default;
    virtual void OnListenStart() {}
    virtual void OnListenStop() {}
    virtual void OnMessage(T message) = 0;
};
using IMIDIRecorderListener = TListener<TMIDIRecorderMessage>;

// A list of listeners in the order they were added. The speaker does not own them: a listener is
// usually a member of a window and removes itself.
template <class T, int N> class TSpeaker {
public:
    virtual ~TSpeaker() = default;

    // Appends the listener when it is not in the list yet.
    void AddListener(TListener<T>* listener)
    {
        std::lock_guard<std::recursive_mutex> guard(ListenerLock);
        for (TListener<T>* present : Listeners)
            if (present == listener)
                return;
        Listeners.push_back(listener);
    }
    // Removes every entry equal to the listener. Once this returns, the listener is not called again.
    void RemoveListener(TListener<T>* listener)
    {
        std::lock_guard<std::recursive_mutex> guard(ListenerLock);
        std::erase(Listeners, listener);
    }
    size_t ListenerCount()
    {
        std::lock_guard<std::recursive_mutex> guard(ListenerLock);
        return Listeners.size();
    }

protected:
    void Broadcast(const T& message)
    {
        std::lock_guard<std::recursive_mutex> guard(ListenerLock);
        for (size_t i = 0; i < Listeners.size(); ++i)
            Listeners[i]->OnMessage(message);
    }

    std::recursive_mutex ListenerLock;
    std::vector<TListener<T>*> Listeners;
};

class TMIDIRecorder : public TSpeaker<TMIDIRecorderMessage, 1> {
public:
    static constexpr unsigned RingSize = 2000;

    TMIDIRecorder() = default;
    ~TMIDIRecorder() override;
    TMIDIRecorder(const TMIDIRecorder&) = delete;
    TMIDIRecorder& operator=(const TMIDIRecorder&) = delete;

    // Index 0 and 1 both select input device 0, n selects device n − 1; restarts a running recorder.
    bool SetDevice(unsigned index);
    bool Start();
    // Stops receiving, closes the device and drops the messages not yet delivered.
    void Stop();

    bool IsRunning() const { return Worker.joinable(); }
    int GetDeviceId() const { return DeviceId; }
    unsigned GetError() const { return ErrorCode; }
    // The fixed text when one is set, else the device layer's text for the code, else empty.
    std::string GetErrorText() const;
    // Messages dropped because the ring was full.
    uint64_t GetOverruns() const { return Overruns.load(); }

private:
    void OnDriverMessage(unsigned kind, uint32_t packed, uint32_t timeStamp);
    void Run();
    void Signal();

    const char* ErrorText = nullptr;
    unsigned ErrorCode = 0;
    int DeviceId = -1;
    std::thread Worker;
    TMidiHandle Handle = 0;
    std::atomic<bool> StopFlag{true};
    TMIDIRecorderMessage Ring[RingSize] = {};
    std::atomic<unsigned> WriteIndex{0}; // advanced by the driver callback only
    std::atomic<unsigned> ReadIndex{0};  // advanced by the worker only
    std::atomic<bool> Event{false};      // the manual-reset event
    std::atomic<uint64_t> Overruns{0};
};

// The program's one recorder.
TMIDIRecorder& GetMIDIRecorder();

// Number of MIDI input devices + 1; index 0 is named "MIDI Mapper".
unsigned GetMidiInDeviceCount();
std::string GetMidiInDeviceName(unsigned index);
// The lowest index whose name equals the text exactly; 0 when none.
unsigned FindMidiInDevice(const std::string& name);
