// The program's MIDI input recorder (audio/MidiInput.h) as the note editor's MIDI recording sees
// it. The recorder's header and the record operation's (editor/model/MidiRecording.h) each name
// their own message and listener types, so this header speaks plain values and the two meet only
// in NEMidiInput.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NEMidiInput {

// Called on the recorder's thread for every message: the packed short message and its time in
// milliseconds since the input was started.
using TSink = std::function<void(uint32_t message, uint32_t timeMs)>;

// One sink per key. Once RemoveListener returns, the sink is not called again and no call to it is
// running.
void AddListener(const void* key, TSink sink);
void RemoveListener(const void* key);
bool HasListener(const void* key);

// Input device names; entry 0 is the default device.
std::vector<std::string> GetDeviceNames();
bool SetDevice(unsigned index);
bool Start();
void Stop();

} // namespace NEMidiInput
