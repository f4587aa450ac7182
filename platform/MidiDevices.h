// MIDI output and input devices: the device layer under the MIDI output manager and the MIDI input
// recorder. A device is named by its number among the system's devices (0 … Count − 1); output device
// −1 is the mapper, which here is the built-in synthesizer (platform/Synth.h).
//
// The real backends sit on RtMidi (the ALSA sequencer). Their device names carry no ALSA client:port
// numbers, so a name stored in the options finds the same device in the next run. Without a
// sequencer the real backends list no devices and never fail beyond returning error codes. Tests
// install the recording output backend and the injecting input backend.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Result codes of the device operations (0 = success), numbered as the options and texts expect.
enum : unsigned {
    MIDI_NOERROR = 0,
    MIDI_ERROR = 1,
    MIDI_BADDEVICEID = 2,
    MIDI_ALLOCATED = 4,
    MIDI_INVALHANDLE = 5,
    MIDI_NODRIVER = 6,
    MIDI_NOMEM = 7,
    MIDI_LOST = 256,        // the device went away while it was open: its sound server stopped or it was removed (the
                            // built-in synthesizer's output)
    MIDI_UNREACHABLE = 257, // the device cannot be reached: no sound server runs and no sound card answers (the
                            // built-in synthesizer's output)
    MIDI_HUNG = 258,        // the device's sound server stopped answering (the built-in synthesizer's output)
};

// The kinds of message an input callback gets; only MIDI_IN_DATA carries a short message.
enum : unsigned {
    MIDI_IN_OPEN = 961,
    MIDI_IN_CLOSE = 962,
    MIDI_IN_DATA = 963,
    MIDI_IN_LONGDATA = 964,
    MIDI_IN_ERROR = 965,
};

// An open device; 0 is none.
using TMidiHandle = std::uintptr_t;

// The device layer's text for a result code; empty for an unknown code.
std::string GetMidiDeviceErrorText(unsigned code);

// Number of bytes of the short message packed as status | data1 << 8 | data2 << 16 (1 … 3).
int MidiMessageLength(uint32_t packed);

// The lowest index 0 … count − 1 whose name equals the wanted text exactly (case-sensitive); 0 when none.
unsigned FindMidiDeviceIndex(unsigned count, const std::function<std::string(unsigned)>& name,
                             const std::string& wanted);

// A device name as listed: ALSA's trailing client:port numbers ("… 128:0") removed.
std::string StableMidiPortName(const std::string& name);

// ---------------------------------------------------------------------------------------------
// Output

class TMidiOutBackend {
public:
    virtual ~TMidiOutBackend() = default;
    // Number of the system's output devices (the mapper not counted).
    virtual unsigned Count() = 0;
    // Name of device 0 … Count − 1; empty when it cannot be read.
    virtual std::string Name(unsigned device) = 0;
    // Opens device 0 … Count − 1, or −1 for the mapper.
    virtual unsigned Open(int device, TMidiHandle& handle) = 0;
    virtual unsigned SendShort(TMidiHandle handle, uint32_t packed) = 0;
    // Silences every channel of the device.
    virtual unsigned Reset(TMidiHandle handle) = 0;
    virtual unsigned Close(TMidiHandle handle) = 0;

    // Whether the device behind the handle went away while it was open and has not been made anew since. Any thread.
    virtual bool IsLost(TMidiHandle) { return false; }
    // Makes a lost device anew: MIDI_NOERROR when it plays again (or was not lost), else why not.
    virtual unsigned Renew(TMidiHandle) { return MIDI_NOERROR; }
    // Calls `lost` when the device behind the handle goes away, on a thread of the device's, which it must leave at
    // once without taking a lock that is held while a device opens, renews or closes. One watch a handle (a new one
    // replaces it); none is called once Close has returned.
    virtual void WatchLoss(TMidiHandle, std::function<void()>) {}
};

// The backend in use: the real one unless a test installed another.
TMidiOutBackend& GetMidiOutBackend();
// Installs a backend (null: back to the real one). The caller keeps it alive while installed.
void SetMidiOutBackend(TMidiOutBackend* backend);

// Output over RtMidi; the mapper is the built-in synthesizer.
class TRtMidiOutBackend : public TMidiOutBackend {
public:
    unsigned Count() override;
    std::string Name(unsigned device) override;
    unsigned Open(int device, TMidiHandle& handle) override;
    unsigned SendShort(TMidiHandle handle, uint32_t packed) override;
    unsigned Reset(TMidiHandle handle) override;
    unsigned Close(TMidiHandle handle) override;
    bool IsLost(TMidiHandle handle) override;
    unsigned Renew(TMidiHandle handle) override;
    void WatchLoss(TMidiHandle handle, std::function<void()> lost) override;
};

// Records every operation with the time of the timer service.
class TTestMidiOutBackend : public TMidiOutBackend {
public:
    enum class TKind { Open, Short, Reset, Close, Renew };
    struct TRecord {
        TKind Kind;
        int Device;       // −1: the mapper
        uint32_t Message; // for Short
        uint32_t Time;    // GetTimerService().GetTime()
    };

    std::vector<std::string> DeviceNames; // the system's devices (the mapper not included)
    unsigned OpenResult = MIDI_NOERROR;   // a code other than 0 makes every Open fail with it
    unsigned SendResult = MIDI_NOERROR;   // a code other than 0 makes every SendShort fail with it
    unsigned RenewResult = MIDI_NOERROR;  // a code other than 0 makes every Renew fail with it (the device stays lost)

    unsigned Count() override;
    std::string Name(unsigned device) override;
    unsigned Open(int device, TMidiHandle& handle) override;
    unsigned SendShort(TMidiHandle handle, uint32_t packed) override;
    unsigned Reset(TMidiHandle handle) override;
    unsigned Close(TMidiHandle handle) override;
    bool IsLost(TMidiHandle handle) override;
    unsigned Renew(TMidiHandle handle) override;
    void WatchLoss(TMidiHandle handle, std::function<void()> lost) override;

    // The device goes away, as a sound server that stops: its open handles are lost until it is renewed or opened
    // again, and their watches are called here, on the calling thread.
    void Lose(int device);

    std::vector<TRecord> Records();
    // The short messages only.
    std::vector<uint32_t> Messages();
    void Clear();
    // Devices open now.
    int OpenDevices();

private:
    // Marks the device's handles as playing again. Under Lock.
    void Revive(int device);

    // Held while watches are called or changed, so that none is called once its handle has closed; taken before Lock.
    std::mutex WatchLock;
    std::mutex Lock;
    std::vector<TRecord> Log;
    std::map<TMidiHandle, int> Handles; // open handle → device
    std::map<TMidiHandle, bool> Lost;   // open handle → lost
    std::map<TMidiHandle, std::function<void()>> Watches;
    TMidiHandle NextHandle = 1;
};

// ---------------------------------------------------------------------------------------------
// Input

// Called on the backend's own thread with the kind (MIDI_IN_DATA for a short message), the packed
// message and the milliseconds since the device was started. Must return quickly.
using TMidiInCallback = std::function<void(unsigned kind, uint32_t packed, uint32_t timeStamp)>;

class TMidiInBackend {
public:
    virtual ~TMidiInBackend() = default;
    virtual unsigned Count() = 0;
    virtual std::string Name(unsigned device) = 0;
    // Opens device 0 … Count − 1; nothing is delivered before Start.
    virtual unsigned Open(unsigned device, TMidiInCallback callback, TMidiHandle& handle) = 0;
    // Starts delivering; time stamps count from here.
    virtual unsigned Start(TMidiHandle handle) = 0;
    // Stops delivering.
    virtual unsigned Reset(TMidiHandle handle) = 0;
    // After Close returns, the callback is not running and is never called again.
    virtual unsigned Close(TMidiHandle handle) = 0;
};

TMidiInBackend& GetMidiInBackend();
void SetMidiInBackend(TMidiInBackend* backend);

class TRtMidiInBackend : public TMidiInBackend {
public:
    unsigned Count() override;
    std::string Name(unsigned device) override;
    unsigned Open(unsigned device, TMidiInCallback callback, TMidiHandle& handle) override;
    unsigned Start(TMidiHandle handle) override;
    unsigned Reset(TMidiHandle handle) override;
    unsigned Close(TMidiHandle handle) override;
};

// Delivers what a test injects, from any thread, to the open and started device.
class TTestMidiInBackend : public TMidiInBackend {
public:
    std::vector<std::string> DeviceNames;
    unsigned OpenResult = MIDI_NOERROR;
    unsigned StartResult = MIDI_NOERROR;

    unsigned Count() override;
    std::string Name(unsigned device) override;
    unsigned Open(unsigned device, TMidiInCallback callback, TMidiHandle& handle) override;
    unsigned Start(TMidiHandle handle) override;
    unsigned Reset(TMidiHandle handle) override;
    unsigned Close(TMidiHandle handle) override;

    // Delivers a message of the kind to every started device; false when none is started.
    bool Inject(uint32_t packed, uint32_t timeStamp, unsigned kind = MIDI_IN_DATA);
    // The device opened last (−1 when none is open).
    int OpenDevice();

private:
    struct TPort {
        unsigned Device;
        TMidiInCallback Callback;
        bool Started = false;
    };
    std::mutex Lock;
    std::map<TMidiHandle, TPort> Ports;
    TMidiHandle NextHandle = 1;
    int LastDevice = -1;
};
