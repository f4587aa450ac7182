/*
 * Adapts plain callback functions to the recorder's listener interface and keeps the adapters in a
 * map by key. The map owns each adapter while the recorder is given only its address, so an
 * adapter has to leave the recorder before it is destroyed. Device choice, start and stop pass
 * straight through to the recorder.
 */
#include "editor/window/ui/NEMidiInput.h"

#include "audio/MidiInput.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

class TSinkListener final : public IMIDIRecorderListener {
public:
    explicit TSinkListener(NEMidiInput::TSink sink) : Sink(std::move(sink)) {}
    void OnMessage(TMIDIRecorderMessage message) override { Sink(message.Message, message.Time); }

private:
    NEMidiInput::TSink Sink;
};

std::mutex SinksLock;
std::map<const void*, std::unique_ptr<TSinkListener>>& Sinks()
{
    static std::map<const void*, std::unique_ptr<TSinkListener>> sinks;
    return sinks;
}

} // namespace

namespace NEMidiInput {

void AddListener(const void* key, TSink sink)
{
    std::lock_guard<std::mutex> guard(SinksLock);
    auto& sinks = Sinks();
    // A key that is already present keeps its first sink; the new one is dropped.
    if (sinks.count(key))
        return;
    auto listener = std::make_unique<TSinkListener>(std::move(sink));
    // The recorder gets a raw pointer. Moving the unique_ptr into the map below does not move the
    // listener itself, so the address stays valid.
    GetMIDIRecorder().AddListener(listener.get());
    sinks[key] = std::move(listener);
}

void RemoveListener(const void* key)
{
    // Declared outside the locked block so that it outlives it: the recorder is called with
    // SinksLock free, and a sink still running can call HasListener without the two threads
    // waiting for each other. The listener is destroyed when the function returns.
    std::unique_ptr<TSinkListener> listener;
    {
        std::lock_guard<std::mutex> guard(SinksLock);
        const auto it = Sinks().find(key);
        if (it == Sinks().end())
            return;
        listener = std::move(it->second);
        Sinks().erase(it);
    }
    // Waits for a delivery under way; the listener goes only after it.
    GetMIDIRecorder().RemoveListener(listener.get());
}

bool HasListener(const void* key)
{
    std::lock_guard<std::mutex> guard(SinksLock);
    return Sinks().count(key) != 0;
}

std::vector<std::string> GetDeviceNames()
{
    std::vector<std::string> names;
    const unsigned count = GetMidiInDeviceCount();
    for (unsigned i = 0; i < count; ++i)
        names.push_back(GetMidiInDeviceName(i));
    return names;
}

bool SetDevice(unsigned index)
{
    return GetMIDIRecorder().SetDevice(index);
}

bool Start()
{
    return GetMIDIRecorder().Start();
}

void Stop()
{
    GetMIDIRecorder().Stop();
}

} // namespace NEMidiInput
