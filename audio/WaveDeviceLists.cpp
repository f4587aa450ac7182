#include "audio/WaveDeviceLists.h"

#include "foundation/Msgs.h"
#include "platform/WaveDevices.h"

namespace {

std::string MapperName()
{
    return TranslateText("Wave Mapper", 10228);
}

unsigned FindDevice(const std::string& name, unsigned count, std::string (*nameOf)(unsigned))
{
    for (unsigned i = 0; i < count; ++i)
        if (nameOf(i) == name)
            return i;
    return 0;
}

} // namespace

unsigned GetWaveOutDeviceCount()
{
    return GetWaveBackend()->OutputCount() + 1;
}

std::string GetWaveOutDeviceName(unsigned index)
{
    return index == 0 ? MapperName() : GetWaveBackend()->OutputName(index - 1);
}

unsigned FindWaveOutDevice(const std::string& name)
{
    return FindDevice(name, GetWaveOutDeviceCount(), GetWaveOutDeviceName);
}

unsigned GetWaveInDeviceCount()
{
    return GetWaveBackend()->InputCount() + 1;
}

std::string GetWaveInDeviceName(unsigned index)
{
    return index == 0 ? MapperName() : GetWaveBackend()->InputName(index - 1);
}

unsigned FindWaveInDevice(const std::string& name)
{
    return FindDevice(name, GetWaveInDeviceCount(), GetWaveInDeviceName);
}
