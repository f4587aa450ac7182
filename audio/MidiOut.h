// The MIDI output manager: one program-wide table of open MIDI output devices, shared through slots.
// A user asks for a slot on a device (the device opens on the first slot), sends short messages through
// the slot, and gives the slot back (the device closes with its last slot). The manager remembers the
// keys each slot holds down, so that they are switched off when the slot is given back or the program
// ends. Device index 0 is "MIDI Mapper" (the built-in synthesizer); index n ≥ 1 is system device n − 1.
//
// A device that goes away while it is open (the built-in synthesizer's sound output, whose sound server stopped) is
// lost for every slot on it: a user can ask whether its slot's device is lost, or have itself told when that happens;
// a slot asked for on a lost device makes the device anew first, or fails with the reason it cannot.
//
// Safe to call from any thread: one lock guards the tables; it is not held during the waits that let
// a device sound out before it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MidiDevices.h"

// The manager. The program uses the one returned by GetMidiOutManager through the free functions
// below; tests may make their own.
class TMO {
public:
    TMO() = default;
    ~TMO();
    TMO(const TMO&) = delete;
    TMO& operator=(const TMO&) = delete;

    // Results are device result codes (0 = success; platform/MidiDevices.h).
    unsigned Open(int& slot, unsigned device);
    void Close(int slot);
    // Whether the slot's device went away while it was open (and has not been made anew since).
    bool IsLost(int slot);
    // Calls `lost` when the slot's device goes away, on a thread of the device's: it must return at once and take no
    // lock that is held while a MIDI device opens or closes (setting a timer event does). One watch a slot, replaced by
    // the next; none is called once the slot has been given back.
    void WatchLoss(int slot, std::function<void()> lost);
    unsigned Send(int slot, uint32_t message);
    void Reset(int slot);
    // The end of the program: switches off every held key, waits 100 ms and closes every device.
    // Afterwards opening and sending fail with 1 and closing and resetting do nothing.
    void Shutdown();

    // For tests: the number of slots in the table, whether a slot is free, devices open.
    size_t SlotCount();
    bool IsSlotFree(int slot);
    size_t DeviceCount();

private:
    struct TREF {
        TMidiHandle Handle = 0;
        int RefCount = 0;
    };
    struct THNDL {
        TMidiHandle Handle = 0;
        unsigned Device = 0;
        bool Free = false;
        uint8_t Keys[16][128] = {};
    };
    struct TWatch {
        unsigned Device = 0;
        std::function<void()> Lost;
    };
    // Sends a note-off for every key the slot holds (key by key, channel by channel) and clears them.
    void SwitchOffKeys(THNDL& slot);
    bool IsUsable(int slot) const;
    // The device went away: the watches of its slots are told (on the device's thread).
    void DeviceLost(unsigned device);
    void Unwatch(int slot);

    std::mutex Lock;
    // The slots' loss watches. A lock of its own, taken after Lock and never held while a device is reached, so that a
    // device telling of its loss never waits for an open or a close.
    std::mutex WatchLock;
    std::map<int, TWatch> Watches;
    std::map<unsigned, TREF> Devices;
    std::vector<THNDL> Slots; // THNDLS
    bool Closing = false;
};

TMO& GetMidiOutManager();

// Number of MIDI output devices + 1 (the mapper).
unsigned GetMidiOutDeviceCount();
// Index 0: "MIDI Mapper" (translated); n: the name of system device n − 1; empty when unknown.
std::string GetMidiOutDeviceName(unsigned device);
// The lowest index whose name equals the text exactly (case-sensitive); 0 when none.
unsigned FindMidiOutDevice(const std::string& name);
unsigned OpenMidiOut(int& slot, unsigned device);
void CloseMidiOut(int slot);
bool IsMidiOutLost(int slot);
void WatchMidiOutLoss(int slot, std::function<void()> lost);
unsigned SendMidiOut(int slot, uint32_t message);
void ResetMidiOut(int slot);
// The text for a result code; a bad device id (2) is told as "no driver" (6) when only the mapper exists.
std::string GetMidiOutErrorText(unsigned code);

// The switch that keeps programme changes from being sent (from the general options).
void SetMidiOutNoProgramChange(bool on);
bool GetMidiOutNoProgramChange();
