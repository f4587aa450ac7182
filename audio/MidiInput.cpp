/*
 * Carries MIDI input from the driver's callback to the listeners through a ring with one writer
 * and one reader. OnDriverMessage stores a message and raises Event; Run, on the worker thread,
 * wakes, drains the ring and broadcasts. Start opens the device, creates the worker and only then
 * starts the input, while Stop shuts the device before it joins the worker. A joinable Worker is
 * what counts as running.
 */
#include "audio/MidiInput.h"

#include "foundation/Msgs.h"

#include <system_error>

namespace {

const char* const CantCreateThread = "Can't create a new thread.";

} // namespace

TMIDIRecorder::~TMIDIRecorder()
{
    Stop();
}

std::string TMIDIRecorder::GetErrorText() const
{
    if (ErrorText)
        return ErrorText;
    if (ErrorCode == 0)
        return std::string();
    return GetMidiDeviceErrorText(ErrorCode);
}

bool TMIDIRecorder::SetDevice(unsigned index)
{
    ErrorText = nullptr;
    ErrorCode = 0;
    if (index >= GetMidiInDeviceCount()) {
        ErrorText = TranslateText("Device ID out of range.", 10598);
        return false;
    }
    const int device = index == 0 ? 0 : static_cast<int>(index) - 1;
    // Choosing the current device again leaves a running input undisturbed.
    if (device == DeviceId)
        return true;
    const bool wasRunning = IsRunning();
    Stop();
    DeviceId = device;
    if (wasRunning)
        Start();
    return true;
}

void TMIDIRecorder::Signal()
{
    // The flag is set before the notification, so a worker that has not begun to wait yet sees it
    // and does not sleep.
    Event.store(true, std::memory_order_release);
    Event.notify_one();
}

void TMIDIRecorder::OnDriverMessage(unsigned kind, uint32_t packed, uint32_t timeStamp)
{
    if (kind != MIDI_IN_DATA)
        return;
    const unsigned write = WriteIndex.load(std::memory_order_relaxed);
    const unsigned next = (write + 1) % RingSize;
    // One slot stays empty to tell a full ring from an empty one, so 1999 messages can wait. With
    // the writer at 1999 and the reader at 0, next is 0 and the ring is full.
    if (next == ReadIndex.load(std::memory_order_acquire)) {
        // A full ring keeps what waits and drops the newest message.
        Overruns.fetch_add(1, std::memory_order_relaxed);
        Signal();
        return;
    }
    Ring[write] = TMIDIRecorderMessage{packed, timeStamp};
    // Published after the slot is written; the release pairs with the acquire load in Run, which
    // therefore sees the complete message.
    WriteIndex.store(next, std::memory_order_release);
    Signal();
}

void TMIDIRecorder::Run()
{
    while (!StopFlag.load(std::memory_order_acquire)) {
        Event.wait(false, std::memory_order_acquire);
        // Reset before draining, so that a message stored during the drain wakes the next round.
        Event.store(false, std::memory_order_release);
        unsigned read = ReadIndex.load(std::memory_order_relaxed);
        // The stop flag is tested between messages too, so stopping does not wait for a full ring
        // to be delivered.
        while (!StopFlag.load(std::memory_order_acquire) && read != WriteIndex.load(std::memory_order_acquire)) {
            const TMIDIRecorderMessage message = Ring[read];
            Broadcast(message);
            read = (read + 1) % RingSize;
            ReadIndex.store(read, std::memory_order_release);
        }
    }
}

bool TMIDIRecorder::Start()
{
    if (IsRunning())
        return true;
    StopFlag.store(true);
    TMidiInBackend& backend = GetMidiInBackend();
    const unsigned device = DeviceId < 0 ? ~0u : static_cast<unsigned>(DeviceId);
    ErrorCode = backend.Open(
        device,
        [this](unsigned kind, uint32_t packed, uint32_t timeStamp) { OnDriverMessage(kind, packed, timeStamp); },
        Handle);
    if (ErrorCode != MIDI_NOERROR) {
        Handle = 0;
        ErrorText = nullptr;
        return false;
    }
    // Must be cleared before the thread exists, or Run would return at once.
    StopFlag.store(false);
    Event.store(false);
    try {
        Worker = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        backend.Close(Handle);
        Handle = 0;
        ErrorText = CantCreateThread;
        return false;
    }
    ErrorCode = backend.Start(Handle);
    if (ErrorCode != MIDI_NOERROR) {
        const unsigned code = ErrorCode;
        // The worker already exists here, so Stop does the full cleanup: it closes the device and
        // joins the thread.
        Stop();
        ErrorCode = code;
        ErrorText = nullptr;
        return false;
    }
    return true;
}

void TMIDIRecorder::Stop()
{
    // Must not be called from a listener's OnMessage, which runs on the worker: the thread would
    // try to join itself.
    if (!IsRunning())
        return;
    StopFlag.store(true, std::memory_order_release);
    TMidiInBackend& backend = GetMidiInBackend();
    if (Handle) {
        backend.Reset(Handle);
        backend.Close(Handle); // no driver callback runs after this
        Handle = 0;
    }
    // Wakes a worker that is waiting for a message, so that it sees the stop flag and the join can
    // finish.
    Signal();
    Worker.join();
    // With the device closed and the worker joined, no other thread uses the indexes, and
    // resetting them discards what was left.
    WriteIndex.store(0);
    ReadIndex.store(0);
    Event.store(false);
}

TMIDIRecorder& GetMIDIRecorder()
{
    // Fetched first because the recorder's destructor still needs the backend, through Stop.
    GetMidiInBackend();
    static TMIDIRecorder recorder;
    return recorder;
}

unsigned GetMidiInDeviceCount()
{
    return GetMidiInBackend().Count() + 1;
}

std::string GetMidiInDeviceName(unsigned index)
{
    if (index == 0)
        return TranslateText("MIDI Mapper", 10599);
    return GetMidiInBackend().Name(index - 1);
}

unsigned FindMidiInDevice(const std::string& name)
{
    return FindMidiDeviceIndex(GetMidiInDeviceCount(), GetMidiInDeviceName, name);
}
