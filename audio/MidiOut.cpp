/*
 * Shares MIDI output devices among numbered slots. Open ties a slot to a device handle that is
 * counted in Devices, Send records which keys the slot holds, and Close switches those keys off
 * and closes the device after its last user. Lock guards the slots and devices, while WatchLock
 * guards the loss callbacks; where both are needed, Lock is taken first. The free functions at the
 * end mostly forward to one shared manager, which accepts nothing more after Shutdown.
 */
#include "audio/MidiOut.h"

#include "foundation/Msgs.h"
#include "platform/TimerService.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace {

std::atomic<bool> NoProgramChange{false};

// A device sounds out this long after its held keys were switched off and before it closes.
constexpr unsigned CloseWait = 100;

} // namespace

TMO::~TMO()
{
    Shutdown();
}

bool TMO::IsUsable(int slot) const
{
    // The caller must hold Lock, since the slot list can change at any time without it.
    return !Closing && slot >= 0 && static_cast<size_t>(slot) < Slots.size() && !Slots[slot].Free;
}

unsigned TMO::Open(int& slot, unsigned device)
{
    std::lock_guard<std::mutex> guard(Lock);
    if (Closing)
        return MIDI_ERROR;
    TMidiHandle handle = 0;
    TMidiOutBackend& backend = GetMidiOutBackend();
    auto found = Devices.find(device);
    if (found != Devices.end()) {
        handle = found->second.Handle;
        // A device that went away while others hold it (its sound server stopped) is made anew for all of them.
        if (backend.IsLost(handle))
            if (const unsigned result = backend.Renew(handle); result != MIDI_NOERROR)
                return result;
        // Counted only after a successful renewal, so a failed open leaves the number of users as
        // it was.
        ++found->second.RefCount;
    } else {
        // Device numbers are one above the backend's: 0 is passed as -1 and 3 as 2.
        const unsigned result = backend.Open(static_cast<int>(device) - 1, handle);
        if (result != MIDI_NOERROR)
            return result;
        Devices[device] = TREF{handle, 1};
        // The callback carries the device number, not a slot, because several slots may share the
        // device; DeviceLost finds their watches.
        backend.WatchLoss(handle, [this, device] { DeviceLost(device); });
    }
    for (size_t i = 0; i < Slots.size(); ++i) {
        if (Slots[i].Free) {
            // A reused slot starts with no keys held: its former user's keys were switched off when
            // it gave the slot back.
            THNDL& reused = Slots[i];
            reused.Free = false;
            reused.Device = device;
            reused.Handle = handle;
            std::memset(reused.Keys, 0, sizeof reused.Keys);
            slot = static_cast<int>(i);
            return MIDI_NOERROR;
        }
    }
    THNDL fresh;
    fresh.Handle = handle;
    fresh.Device = device;
    Slots.push_back(fresh);
    slot = static_cast<int>(Slots.size() - 1);
    return MIDI_NOERROR;
}

// The caller holds Lock. Clearing each flag after its note-off means that a second call sends
// nothing for the same key.
void TMO::SwitchOffKeys(THNDL& slot)
{
    TMidiOutBackend& backend = GetMidiOutBackend();
    for (uint32_t key = 0; key < 128; ++key) {
        for (uint32_t channel = 0; channel < 16; ++channel) {
            if (slot.Keys[channel][key]) {
                // Channel 9 and key 60 give 0x3C89: the status in the low byte, the key above it
                // and velocity 0.
                backend.SendShort(slot.Handle, 0x80 | channel | (key << 8));
                slot.Keys[channel][key] = 0;
            }
        }
    }
}

bool TMO::IsLost(int slot)
{
    std::lock_guard<std::mutex> guard(Lock);
    return IsUsable(slot) && GetMidiOutBackend().IsLost(Slots[slot].Handle);
}

void TMO::WatchLoss(int slot, std::function<void()> lost)
{
    std::lock_guard<std::mutex> guard(Lock);
    if (!IsUsable(slot))
        return;
    std::lock_guard<std::mutex> watching(WatchLock);
    // The device number is stored with the callback so that DeviceLost can match it without taking
    // Lock. An empty function removes the watch instead.
    if (lost)
        Watches[slot] = TWatch{Slots[slot].Device, std::move(lost)};
    else
        Watches.erase(slot);
}

void TMO::Unwatch(int slot)
{
    // Waits for a DeviceLost in progress, so the slot's callback is neither running nor called
    // again for this watch once Unwatch returns.
    std::lock_guard<std::mutex> watching(WatchLock);
    Watches.erase(slot);
}

void TMO::DeviceLost(unsigned device)
{
    // The callbacks run with WatchLock held, so they must not call back into the manager.
    // WatchLoss or Close would need WatchLock again, and Send could block on a thread that holds
    // Lock and waits for WatchLock.
    std::lock_guard<std::mutex> watching(WatchLock);
    for (auto& [slot, watch] : Watches)
        if (watch.Device == device)
            watch.Lost();
}

void TMO::Close(int slot)
{
    TMidiHandle closing = 0;
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (!IsUsable(slot))
            return;
        Unwatch(slot);
        THNDL& entry = Slots[slot];
        // The slot's own keys are switched off whether or not others still use the device, so that a
        // note its user left sounding does not hang on under the next user.
        SwitchOffKeys(entry);
        auto device = Devices.find(entry.Device);
        if (device != Devices.end() && --device->second.RefCount <= 0) {
            // The last user takes the handle out of the table while locked, so an Open during the
            // wait below opens the device afresh instead of getting a handle about to close.
            closing = device->second.Handle;
            Devices.erase(device);
        }
        // Slot numbers are indexes, so only the last entry can be removed. With three slots,
        // closing 1 merely marks it free for reuse, while closing 2 shortens the list.
        if (static_cast<size_t>(slot) == Slots.size() - 1)
            Slots.pop_back();
        else
            entry.Free = true;
    }
    // Waiting without Lock lets the other slots go on sending.
    if (closing) {
        GetTimerService().Sleep(CloseWait);
        GetMidiOutBackend().Close(closing);
    }
}

unsigned TMO::Send(int slot, uint32_t message)
{
    std::lock_guard<std::mutex> guard(Lock);
    if (Closing || slot < 0 || static_cast<size_t>(slot) >= Slots.size())
        return MIDI_ERROR;
    THNDL& entry = Slots[slot];
    if (entry.Free)
        return MIDI_INVALHANDLE;
    const uint32_t status = message & 0xF0;
    // A suppressed program change reports success, so the sender carries on as if it had been
    // played.
    if (status == 0xC0 && NoProgramChange.load())
        return MIDI_NOERROR;
    // The held keys are updated only after the backend accepted the message. 0x643C90, for
    // example, marks key 60 on channel 0.
    const unsigned result = GetMidiOutBackend().SendShort(entry.Handle, message);
    if (result != MIDI_NOERROR)
        return result;
    const uint32_t channel = message & 0x0F;
    const uint32_t key = (message >> 8) & 0x7F;
    if (status == 0x90)
        entry.Keys[channel][key] = 1; // also with velocity 0
    else if (status == 0x80)
        entry.Keys[channel][key] = 0;
    return MIDI_NOERROR;
}

void TMO::Reset(int slot)
{
    std::lock_guard<std::mutex> guard(Lock);
    if (!IsUsable(slot))
        return;
    TMidiOutBackend& backend = GetMidiOutBackend();
    const TMidiHandle handle = Slots[slot].Handle;
    // Controller 121 resets the controllers and 123 switches the notes off. The order matters,
    // because a sustain pedal still held could keep notes sounding after 123. Both go to the
    // device handle, so they also reach notes of other slots that share it.
    for (uint32_t channel = 0; channel < 16; ++channel)
        backend.SendShort(handle, 0xB0 | channel | (121u << 8));
    for (uint32_t channel = 0; channel < 16; ++channel)
        backend.SendShort(handle, 0xB0 | channel | (123u << 8));
    backend.Reset(handle);
}

void TMO::Shutdown()
{
    std::map<unsigned, TREF> devices;
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (Closing)
            return;
        // Set under Lock and never cleared, so later calls are refused and a second Shutdown, such
        // as the destructor's, returns at once.
        Closing = true;
        {
            std::lock_guard<std::mutex> watching(WatchLock);
            Watches.clear();
        }
        // Keys go off while the handles are still open; the table is then swapped out so that the
        // wait and the closing run without Lock.
        for (THNDL& slot : Slots)
            SwitchOffKeys(slot);
        devices.swap(Devices);
        Slots.clear();
    }
    if (devices.empty())
        return;
    // One wait serves the devices together, however many are open.
    GetTimerService().Sleep(CloseWait);
    for (auto& [index, device] : devices)
        GetMidiOutBackend().Close(device.Handle);
}

size_t TMO::SlotCount()
{
    std::lock_guard<std::mutex> guard(Lock);
    return Slots.size();
}

bool TMO::IsSlotFree(int slot)
{
    std::lock_guard<std::mutex> guard(Lock);
    // A number outside the list does not count as free, nor does any slot after Shutdown, which
    // empties the list.
    return slot >= 0 && static_cast<size_t>(slot) < Slots.size() && Slots[slot].Free;
}

size_t TMO::DeviceCount()
{
    std::lock_guard<std::mutex> guard(Lock);
    return Devices.size();
}

TMO& GetMidiOutManager()
{
    // The backend and the timer service are made first, so that they outlive the manager, which
    // closes its devices when the program ends.
    GetMidiOutBackend();
    GetTimerService();
    static TMO manager;
    return manager;
}

unsigned GetMidiOutDeviceCount()
{
    return GetMidiOutBackend().Count() + 1;
}

std::string GetMidiOutDeviceName(unsigned device)
{
    if (device == 0)
        return TranslateText("MIDI Mapper", 10599);
    return GetMidiOutBackend().Name(device - 1);
}

unsigned FindMidiOutDevice(const std::string& name)
{
    return FindMidiDeviceIndex(GetMidiOutDeviceCount(), GetMidiOutDeviceName, name);
}

unsigned OpenMidiOut(int& slot, unsigned device)
{
    return GetMidiOutManager().Open(slot, device);
}

void CloseMidiOut(int slot)
{
    GetMidiOutManager().Close(slot);
}

unsigned SendMidiOut(int slot, uint32_t message)
{
    return GetMidiOutManager().Send(slot, message);
}

void ResetMidiOut(int slot)
{
    GetMidiOutManager().Reset(slot);
}

bool IsMidiOutLost(int slot)
{
    return GetMidiOutManager().IsLost(slot);
}

void WatchMidiOutLoss(int slot, std::function<void()> lost)
{
    GetMidiOutManager().WatchLoss(slot, std::move(lost));
}

std::string GetMidiOutErrorText(unsigned code)
{
    // A count of 1 is the mapper entry alone, so a bad device number is then reported as a missing
    // driver.
    if (code == MIDI_BADDEVICEID && GetMidiOutDeviceCount() == 1)
        code = MIDI_NODRIVER;
    if (code == MIDI_UNREACHABLE)
        return TranslateText(
            "The MIDI output device cannot be reached: its sound server does not run or the device is not there.",
            13257);
    if (code == MIDI_LOST)
        return TranslateText("The MIDI output device was lost: the sound server stopped or the device was removed.",
                             13258);
    if (code == MIDI_HUNG)
        return TranslateText("The MIDI output device stopped answering: its sound server does not respond.", 13256);
    return GetMidiDeviceErrorText(code);
}

void SetMidiOutNoProgramChange(bool on)
{
    // Applies to the slots together and takes effect with the next message sent.
    NoProgramChange.store(on);
}

bool GetMidiOutNoProgramChange()
{
    return NoProgramChange.load();
}
