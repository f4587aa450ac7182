/*
 * Lists, opens and drives MIDI output and input devices through backends that can be swapped: one
 * pair works on RtMidi's ALSA sequencer ports, with the synthesizer as a further output, and
 * another pair keeps its state in memory for tests. A handle from the RtMidi pair is the address
 * of a heap object that Open hands over and Close deletes, so it must not be used after Close. The
 * test pair gives out counted numbers and looks them up in maps under a lock. Output messages
 * travel packed in one integer, status byte lowest, and input arrives the same way through a
 * callback that stays silent until Start. Exceptions thrown while opening, sending or closing are
 * turned into result codes or dropped here.
 */
#include "platform/MidiDevices.h"

#include "platform/Replaceable.h"
#include "platform/Synth.h"
#include "platform/TimerService.h"

#include <RtMidi.h>

#include <atomic>
#include <chrono>
#include <regex>

#include <unistd.h>

// A code without a text of its own gives an empty string, so the caller can tell it from a known
// error.
std::string GetMidiDeviceErrorText(unsigned code)
{
    switch (code) {
    case MIDI_NOERROR:
        return "The command was carried out.";
    case MIDI_ERROR:
        return "An unspecified error occurred.";
    case MIDI_BADDEVICEID:
        return "The device identifier is out of range.";
    case MIDI_ALLOCATED:
        return "The device is already in use by another program.";
    case MIDI_INVALHANDLE:
        return "The device handle is invalid.";
    case MIDI_NODRIVER:
        return "No MIDI device driver is installed on the system.";
    case MIDI_NOMEM:
        return "There is not enough memory for the device.";
    case MIDI_LOST:
        return "The MIDI output device was lost: the sound server stopped or the device was removed.";
    case MIDI_UNREACHABLE:
        return "The MIDI output device cannot be reached: its sound server does not run or the device is not there.";
    case MIDI_HUNG:
        return "The MIDI output device stopped answering: its sound server does not respond.";
    default:
        return std::string();
    }
}

// Works from the status byte alone, the lowest byte of the packed message: 0x90 gives 3, 0xC5
// gives 2, 0xF8 gives 1. A value below 0x80 is no status byte and counts as a single byte.
int MidiMessageLength(uint32_t packed)
{
    const unsigned status = packed & 0xFF;
    if (status < 0x80)
        return 1;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2)
        return 3;
    // The test before has already taken 0x80 to 0xBF, so what is below 0xE0 here is 0xC0 to 0xDF,
    // the messages with one data byte. The order of the two tests matters.
    if (status < 0xE0 || status == 0xF1 || status == 0xF3)
        return 2;
    return 1;
}

// The first of several equal names wins. The result 0 stands both for a match at the first device
// and for no match, also when `count` is 0.
unsigned FindMidiDeviceIndex(unsigned count, const std::function<std::string(unsigned)>& name,
                             const std::string& wanted)
{
    for (unsigned i = 0; i < count; ++i)
        if (name(i) == wanted)
            return i;
    return 0;
}

// Cuts the client and port numbers that ALSA port names end with, as these can differ from one
// session to the next: "Keys:Keys MIDI 1 24:0" becomes "Keys:Keys MIDI 1". Names compared with
// listed ones must have gone through the same cut.
std::string StableMidiPortName(const std::string& name)
{
    // Static, so the pattern is compiled once and not for each port. The anchor at the end keeps
    // digits inside the name.
    static const std::regex numbers(R"(\s+\d+:\d+$)");
    return std::regex_replace(name, numbers, "");
}

namespace {

TReplaceable<TMidiOutBackend, TRtMidiOutBackend> OutBackend;
TReplaceable<TMidiInBackend, TRtMidiInBackend> InBackend;

// An index past the end gives an empty name, which covers a device that went away after the caller
// counted.
std::string NameAt(const std::vector<std::string>& names, unsigned device)
{
    return device < names.size() ? names[device] : std::string();
}

// Whether the ALSA sequencer can be opened at all; without it RtMidi would only complain and throw.
bool HasSequencer()
{
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

// The stable names of the ports of an RtMidi object; empty when there is no sequencer.
template <class TPortObject> std::vector<std::string> ListPorts()
{
    std::vector<std::string> names;
    if (!HasSequencer())
        return names;
    try {
        TPortObject ports(RtMidi::LINUX_ALSA, "Zarn");
        const unsigned count = ports.getPortCount();
        for (unsigned i = 0; i < count; ++i)
            names.push_back(StableMidiPortName(ports.getPortName(i)));
    } catch (const std::exception&) {
        // A failure halfway drops the names already gathered: a shortened list would look like a
        // complete one.
        names.clear();
    }
    return names;
}

// Makes an RtMidi object in `port` and opens its port `device` under `portName`; `prepare` runs on
// the object before the port is opened. Returns the device layer's result code.
template <class TPortObject, class TPrepare>
unsigned OpenRtPort(std::unique_ptr<TPortObject>& port, unsigned device, const char* portName, TPrepare prepare)
{
    if (!HasSequencer())
        return MIDI_NODRIVER;
    try {
        port = std::make_unique<TPortObject>(RtMidi::LINUX_ALSA, "Zarn");
        // Checked against the ports this very object sees, since the list the caller chose from
        // was made by an earlier object and may be out of date.
        if (device >= port->getPortCount())
            return MIDI_BADDEVICEID;
        // Must come before openPort: input can arrive as soon as the port is open, and the
        // callback has to be in place by then.
        prepare(*port);
        port->openPort(device, portName);
        if (!port->isPortOpen())
            return MIDI_ALLOCATED;
    } catch (const RtMidiError& error) {
        // RtMidiError derives from std::exception, so this handler has to stand before the general
        // one, which would otherwise take its errors too.
        return error.getType() == RtMidiError::INVALID_PARAMETER ? MIDI_BADDEVICEID : MIDI_NODRIVER;
    } catch (const std::exception&) {
        return MIDI_ERROR;
    }
    return MIDI_NOERROR;
}

// One open output: a sequencer port, or the synthesizer for the mapper.
struct TRtOutPort {
    std::unique_ptr<RtMidiOut> Port; // null: the synthesizer
    // Set only when `Port` is null; the shared pointer keeps the synthesizer alive as long as this
    // output is open.
    std::shared_ptr<TSynth> Synth;
    int Watch = 0; // the synthesizer's loss watch (0: none)
};

unsigned MidiCodeOf(TSynth::TStart start)
{
    switch (start) {
    case TSynth::TStart::Started:
        break;
    case TSynth::TStart::Unreachable:
        return MIDI_UNREACHABLE;
    case TSynth::TStart::Hung:
        return MIDI_HUNG;
    }
    return MIDI_NOERROR;
}

} // namespace

TMidiOutBackend& GetMidiOutBackend()
{
    return OutBackend.Get();
}

void SetMidiOutBackend(TMidiOutBackend* backend)
{
    OutBackend.Set(backend);
}

TMidiInBackend& GetMidiInBackend()
{
    return InBackend.Get();
}

void SetMidiInBackend(TMidiInBackend* backend)
{
    InBackend.Set(backend);
}

// ---------------------------------------------------------------------------------------------
// RtMidi output

unsigned TRtMidiOutBackend::Count()
{
    // Each count and each name makes a new listing, so the devices may change between two calls.
    return static_cast<unsigned>(ListPorts<RtMidiOut>().size());
}

std::string TRtMidiOutBackend::Name(unsigned device)
{
    return NameAt(ListPorts<RtMidiOut>(), device);
}

// A negative device means the synthesizer, others are indexes into the sequencer's ports. The
// handle stays 0 unless the whole opening succeeds.
unsigned TRtMidiOutBackend::Open(int device, TMidiHandle& handle)
{
    handle = 0;
    auto port = std::make_unique<TRtOutPort>();
    if (device < 0) {
        port->Synth = GetSharedSynth();
        // On failure the port object goes away here without StopAudio; only a start that succeeded
        // is matched by the stop in Close.
        if (const unsigned result = MidiCodeOf(port->Synth->StartAudio()); result != MIDI_NOERROR)
            return result;
    } else {
        const unsigned result = OpenRtPort(port->Port, static_cast<unsigned>(device), "Zarn output", [](RtMidiOut&) {});
        if (result != MIDI_NOERROR)
            return result;
    }
    // From here the handle owns the object, and Close is what deletes it.
    handle = reinterpret_cast<TMidiHandle>(port.release());
    return MIDI_NOERROR;
}

unsigned TRtMidiOutBackend::SendShort(TMidiHandle handle, uint32_t packed)
{
    auto* port = reinterpret_cast<TRtOutPort*>(handle);
    if (!port)
        return MIDI_INVALHANDLE;
    if (!port->Port) {
        port->Synth->SendShort(packed);
        return MIDI_NOERROR;
    }
    // Unpacks from the lowest byte up: 0x643C90 becomes 90 3C 64. The length passed on below cuts
    // the unused bytes, so 0x05C0 goes out as C0 05.
    const unsigned char bytes[3] = {static_cast<unsigned char>(packed), static_cast<unsigned char>(packed >> 8),
                                    static_cast<unsigned char>(packed >> 16)};
    try {
        port->Port->sendMessage(bytes, static_cast<size_t>(MidiMessageLength(packed)));
    } catch (const std::exception&) {
        return MIDI_ERROR;
    }
    return MIDI_NOERROR;
}

unsigned TRtMidiOutBackend::Reset(TMidiHandle handle)
{
    auto* port = reinterpret_cast<TRtOutPort*>(handle);
    if (!port)
        return MIDI_INVALHANDLE;
    if (!port->Port) {
        port->Synth->Reset();
        return MIDI_NOERROR;
    }
    // All sound off and all notes off on every channel.
    for (uint32_t channel = 0; channel < 16; ++channel) {
        // Controller 120, then 123, each with value 0. For channel 2 the first packs to 0x78B2 and
        // goes out as B2 78 00. The results of the sends are not passed on.
        SendShort(handle, 0xB0 | channel | (120u << 8));
        SendShort(handle, 0xB0 | channel | (123u << 8));
    }
    return MIDI_NOERROR;
}

// For the synthesizer the loss watch is taken off first, while its number is still known, then the
// audio is stopped, and only then is the object deleted.
unsigned TRtMidiOutBackend::Close(TMidiHandle handle)
{
    auto* port = reinterpret_cast<TRtOutPort*>(handle);
    if (!port)
        return MIDI_INVALHANDLE;
    if (!port->Port) {
        if (port->Watch)
            port->Synth->UnwatchAudioLoss(port->Watch);
        port->Synth->StopAudio();
    }
    delete port;
    return MIDI_NOERROR;
}

// Only the synthesizer can report a loss; a sequencer port and a null handle give false.
bool TRtMidiOutBackend::IsLost(TMidiHandle handle)
{
    auto* port = reinterpret_cast<TRtOutPort*>(handle);
    return port && !port->Port && port->Synth->IsAudioLost();
}

// A sequencer port has nothing to renew and reports success; for the synthesizer the result is
// that of restarting its audio.
unsigned TRtMidiOutBackend::Renew(TMidiHandle handle)
{
    auto* port = reinterpret_cast<TRtOutPort*>(handle);
    if (!port)
        return MIDI_INVALHANDLE;
    return port->Port ? MIDI_NOERROR : MidiCodeOf(port->Synth->RenewAudio());
}

void TRtMidiOutBackend::WatchLoss(TMidiHandle handle, std::function<void()> lost)
{
    auto* port = reinterpret_cast<TRtOutPort*>(handle);
    // A sequencer port tells nothing of its device going away.
    if (!port || port->Port)
        return;
    // The old watch must end before its number is overwritten, or nothing could end it later. An
    // empty function leaves the output without a watch.
    if (port->Watch)
        port->Synth->UnwatchAudioLoss(port->Watch);
    port->Watch = lost ? port->Synth->WatchAudioLoss(std::move(lost)) : 0;
}

// ---------------------------------------------------------------------------------------------
// RtMidi input

namespace {

struct TRtInPort {
    std::unique_ptr<RtMidiIn> Port;
    TMidiInCallback Callback;
    // Gate for the callback. Start sets it with release order and the callback reads it with
    // acquire order, so a callback that sees true also sees the `StartTime` written before it.
    std::atomic<bool> Started{false};
    std::chrono::steady_clock::time_point StartTime;
};

// RtMidi calls this with the TRtInPort given to setCallback. Messages that come before Start or
// after Reset are dropped. The time RtMidi passes, the gap since the previous message, is ignored
// in favour of the time since Start.
void RtInCallback(double, std::vector<unsigned char>* message, void* user)
{
    auto* port = static_cast<TRtInPort*>(user);
    if (!port->Started.load(std::memory_order_acquire) || !message || message->empty())
        return;
    const auto elapsed = std::chrono::steady_clock::now() - port->StartTime;
    const auto ms = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    const std::vector<unsigned char>& bytes = *message;
    // System-exclusive data and anything longer than a short message is not a data message.
    if (bytes[0] == 0xF0 || bytes.size() > 3) {
        // Only the fact that long data came is reported; its bytes are not passed on.
        port->Callback(MIDI_IN_LONGDATA, 0, ms);
        return;
    }
    uint32_t packed = 0;
    // The first byte goes lowest, the layout that SendShort unpacks: 90 3C 64 becomes 0x643C90. A
    // shorter message leaves the upper bytes 0.
    for (size_t i = 0; i < bytes.size(); ++i)
        packed |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    port->Callback(MIDI_IN_DATA, packed, ms);
}

} // namespace

unsigned TRtMidiInBackend::Count()
{
    return static_cast<unsigned>(ListPorts<RtMidiIn>().size());
}

std::string TRtMidiInBackend::Name(unsigned device)
{
    return NameAt(ListPorts<RtMidiIn>(), device);
}

unsigned TRtMidiInBackend::Open(unsigned device, TMidiInCallback callback, TMidiHandle& handle)
{
    handle = 0;
    auto port = std::make_unique<TRtInPort>();
    // Stored before the port opens, because RtInCallback uses it once messages flow.
    port->Callback = std::move(callback);
    const unsigned result = OpenRtPort(port->Port, device, "Zarn input", [&port](RtMidiIn& in) {
        // Makes RtMidi filter out system-exclusive, timing and active-sensing messages before the
        // callback sees them.
        in.ignoreTypes(true, true, true);
        // The object stays at this address when release() turns it into the handle, so the pointer
        // given to RtMidi remains good until Close.
        in.setCallback(RtInCallback, port.get());
    });
    if (result != MIDI_NOERROR)
        return result;
    handle = reinterpret_cast<TMidiHandle>(port.release());
    return MIDI_NOERROR;
}

unsigned TRtMidiInBackend::Start(TMidiHandle handle)
{
    auto* port = reinterpret_cast<TRtInPort*>(handle);
    if (!port)
        return MIDI_INVALHANDLE;
    // Sets the zero of the time stamps; it has to precede the store to `Started`, which makes it
    // visible to the callback.
    port->StartTime = std::chrono::steady_clock::now();
    port->Started.store(true, std::memory_order_release);
    return MIDI_NOERROR;
}

// Only shuts the gate: the port stays open, and a later Start counts time from zero again. A
// callback already past the gate may still finish after this returns.
unsigned TRtMidiInBackend::Reset(TMidiHandle handle)
{
    auto* port = reinterpret_cast<TRtInPort*>(handle);
    if (!port)
        return MIDI_INVALHANDLE;
    port->Started.store(false, std::memory_order_release);
    return MIDI_NOERROR;
}

// The object is deleted last, since the callback holds its address. An exception on the way is
// swallowed so that the deletion still takes place.
unsigned TRtMidiInBackend::Close(TMidiHandle handle)
{
    auto* port = reinterpret_cast<TRtInPort*>(handle);
    if (!port)
        return MIDI_INVALHANDLE;
    port->Started.store(false, std::memory_order_release);
    try {
        port->Port->cancelCallback();
        port->Port->closePort(); // joins the sequencer thread: no callback runs after this
    } catch (const std::exception&) {
    }
    delete port;
    return MIDI_NOERROR;
}

// ---------------------------------------------------------------------------------------------
// Recording output backend

unsigned TTestMidiOutBackend::Count()
{
    std::lock_guard<std::mutex> guard(Lock);
    return static_cast<unsigned>(DeviceNames.size());
}

std::string TTestMidiOutBackend::Name(unsigned device)
{
    std::lock_guard<std::mutex> guard(Lock);
    return NameAt(DeviceNames, device);
}

unsigned TTestMidiOutBackend::Open(int device, TMidiHandle& handle)
{
    std::lock_guard<std::mutex> guard(Lock);
    handle = 0;
    if (OpenResult != MIDI_NOERROR)
        return OpenResult;
    // Device -1 passes, as the synthesizer does in the real backend. The size is cast to int
    // because a comparison with an unsigned size would turn -1 into a huge number. With two names,
    // -1, 0 and 1 are accepted.
    if (device >= static_cast<int>(DeviceNames.size()) || device < -1)
        return MIDI_BADDEVICEID;
    handle = NextHandle++;
    Handles[handle] = device;
    Lost[handle] = false;
    // One that opens the device opens it anew for all its users, as the synthesizer's start does.
    Revive(device);
    Log.push_back({TKind::Open, device, 0, GetTimerService().GetTime()});
    return MIDI_NOERROR;
}

// The caller must hold `Lock`; taking it here again would deadlock, as std::mutex is not
// recursive.
void TTestMidiOutBackend::Revive(int device)
{
    for (const auto& [handle, of] : Handles)
        if (of == device)
            Lost[handle] = false;
}

bool TTestMidiOutBackend::IsLost(TMidiHandle handle)
{
    std::lock_guard<std::mutex> guard(Lock);
    auto found = Lost.find(handle);
    return found != Lost.end() && found->second;
}

unsigned TTestMidiOutBackend::Renew(TMidiHandle handle)
{
    std::lock_guard<std::mutex> guard(Lock);
    auto found = Handles.find(handle);
    if (found == Handles.end())
        return MIDI_INVALHANDLE;
    // The attempt is logged before the preset result is looked at, so a renewal that fails shows
    // up in the log as well.
    Log.push_back({TKind::Renew, found->second, 0, GetTimerService().GetTime()});
    if (RenewResult != MIDI_NOERROR)
        return RenewResult;
    Revive(found->second);
    return MIDI_NOERROR;
}

void TTestMidiOutBackend::WatchLoss(TMidiHandle handle, std::function<void()> lost)
{
    // Taken before `Lock`, as in Lose and Close; the same order throughout prevents a deadlock. It
    // also makes this call wait for a Lose in progress, so the replaced function is no longer
    // running afterwards.
    std::lock_guard<std::mutex> watching(WatchLock);
    std::lock_guard<std::mutex> guard(Lock);
    if (Handles.count(handle) == 0)
        return;
    if (lost)
        Watches[handle] = std::move(lost);
    else
        Watches.erase(handle);
}

// Marks the device's handles lost under `Lock`, then calls their watches with `Lock` released, so
// a watch may call IsLost or Renew. It must not call WatchLoss or Close on the same thread, as
// those need `WatchLock`, which is held to the end.
void TTestMidiOutBackend::Lose(int device)
{
    std::lock_guard<std::mutex> watching(WatchLock);
    // Pointers into `Watches` are enough: WatchLoss and Close, which change the map, have to wait
    // for `WatchLock`.
    std::vector<std::function<void()>*> told;
    {
        std::lock_guard<std::mutex> guard(Lock);
        for (const auto& [handle, of] : Handles) {
            if (of != device)
                continue;
            Lost[handle] = true;
            if (auto watch = Watches.find(handle); watch != Watches.end())
                told.push_back(&watch->second);
        }
    }
    for (std::function<void()>* watch : told)
        (*watch)();
}

unsigned TTestMidiOutBackend::SendShort(TMidiHandle handle, uint32_t packed)
{
    std::lock_guard<std::mutex> guard(Lock);
    auto found = Handles.find(handle);
    if (found == Handles.end())
        return MIDI_INVALHANDLE;
    // A preset failure returns before the log entry, so the log holds only messages that were
    // accepted.
    if (SendResult != MIDI_NOERROR)
        return SendResult;
    Log.push_back({TKind::Short, found->second, packed, GetTimerService().GetTime()});
    return MIDI_NOERROR;
}

unsigned TTestMidiOutBackend::Reset(TMidiHandle handle)
{
    std::lock_guard<std::mutex> guard(Lock);
    auto found = Handles.find(handle);
    if (found == Handles.end())
        return MIDI_INVALHANDLE;
    Log.push_back({TKind::Reset, found->second, 0, GetTimerService().GetTime()});
    return MIDI_NOERROR;
}

unsigned TTestMidiOutBackend::Close(TMidiHandle handle)
{
    std::lock_guard<std::mutex> watching(WatchLock);
    std::lock_guard<std::mutex> guard(Lock);
    auto found = Handles.find(handle);
    if (found == Handles.end())
        return MIDI_INVALHANDLE;
    Log.push_back({TKind::Close, found->second, 0, GetTimerService().GetTime()});
    Handles.erase(found);
    Lost.erase(handle);
    Watches.erase(handle);
    return MIDI_NOERROR;
}

std::vector<TTestMidiOutBackend::TRecord> TTestMidiOutBackend::Records()
{
    std::lock_guard<std::mutex> guard(Lock);
    return Log;
}

// Picks the short messages out of the log in the order they were sent, leaving out opens, resets
// and the other entries.
std::vector<uint32_t> TTestMidiOutBackend::Messages()
{
    std::lock_guard<std::mutex> guard(Lock);
    std::vector<uint32_t> out;
    for (const TRecord& record : Log)
        if (record.Kind == TKind::Short)
            out.push_back(record.Message);
    return out;
}

// Empties only the log; open handles, loss marks and watches stay.
void TTestMidiOutBackend::Clear()
{
    std::lock_guard<std::mutex> guard(Lock);
    Log.clear();
}

// Counts handles, not distinct devices: one device opened twice counts as 2.
int TTestMidiOutBackend::OpenDevices()
{
    std::lock_guard<std::mutex> guard(Lock);
    return static_cast<int>(Handles.size());
}

// ---------------------------------------------------------------------------------------------
// Injecting input backend

unsigned TTestMidiInBackend::Count()
{
    std::lock_guard<std::mutex> guard(Lock);
    return static_cast<unsigned>(DeviceNames.size());
}

std::string TTestMidiInBackend::Name(unsigned device)
{
    std::lock_guard<std::mutex> guard(Lock);
    return NameAt(DeviceNames, device);
}

unsigned TTestMidiInBackend::Open(unsigned device, TMidiInCallback callback, TMidiHandle& handle)
{
    std::lock_guard<std::mutex> guard(Lock);
    handle = 0;
    if (OpenResult != MIDI_NOERROR)
        return OpenResult;
    if (device >= DeviceNames.size())
        return MIDI_BADDEVICEID;
    handle = NextHandle++;
    Ports[handle] = TPort{device, std::move(callback), false};
    // Remembers the device opened last, whatever other ports are open.
    LastDevice = static_cast<int>(device);
    return MIDI_NOERROR;
}

unsigned TTestMidiInBackend::Start(TMidiHandle handle)
{
    std::lock_guard<std::mutex> guard(Lock);
    auto found = Ports.find(handle);
    if (found == Ports.end())
        return MIDI_INVALHANDLE;
    if (StartResult != MIDI_NOERROR)
        return StartResult;
    found->second.Started = true;
    return MIDI_NOERROR;
}

unsigned TTestMidiInBackend::Reset(TMidiHandle handle)
{
    std::lock_guard<std::mutex> guard(Lock);
    auto found = Ports.find(handle);
    if (found == Ports.end())
        return MIDI_INVALHANDLE;
    found->second.Started = false;
    return MIDI_NOERROR;
}

unsigned TTestMidiInBackend::Close(TMidiHandle handle)
{
    std::lock_guard<std::mutex> guard(Lock);
    if (Ports.erase(handle) == 0)
        return MIDI_INVALHANDLE;
    // Forgotten only when no port is left. After opening 0 and then 1, closing the port of 1 still
    // leaves 1 here.
    if (Ports.empty())
        LastDevice = -1;
    return MIDI_NOERROR;
}

// Hands the message to each started port on the caller's thread and returns false when there was
// none. The callback must not call this backend again, since the lock it would wait for is held by
// its own thread.
bool TTestMidiInBackend::Inject(uint32_t packed, uint32_t timeStamp, unsigned kind)
{
    // The callback runs under the lock, so Close cannot return while it runs (as with a real driver).
    std::lock_guard<std::mutex> guard(Lock);
    bool delivered = false;
    for (auto& [handle, port] : Ports) {
        if (port.Started) {
            port.Callback(kind, packed, timeStamp);
            delivered = true;
        }
    }
    return delivered;
}

int TTestMidiInBackend::OpenDevice()
{
    std::lock_guard<std::mutex> guard(Lock);
    return LastDevice;
}
