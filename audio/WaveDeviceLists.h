// The wave devices as the options list them: index 0 is the Wave Mapper (the system's default
// device), n >= 1 the system's device n - 1. Devices are chosen by name; the lowest index whose name
// equals the text exactly wins, and an unknown name selects the mapper.
#pragma once

#include <string>

unsigned GetWaveOutDeviceCount();
// Empty when the device has no name (or no longer exists).
std::string GetWaveOutDeviceName(unsigned index);
unsigned FindWaveOutDevice(const std::string& name);

unsigned GetWaveInDeviceCount();
std::string GetWaveInDeviceName(unsigned index);
unsigned FindWaveInDevice(const std::string& name);

// The description of a device result code (platform/WaveDevices.h) in the program's language;
// output chooses the wording for output or input devices. Empty for success.
std::string WaveErrorText(unsigned code, bool output);
