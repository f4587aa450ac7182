// The four functions the library exports. No exception leaves the library: a detector that cannot
// be made is returned as null.
#include "detector/AdvancedSensors.h"
#include "detector/Sensors.h"

#include <new>

extern "C" {

AMBREL_API TSensorsIface* getSensorsObject(int sampleRate, int a4Band, int bandCount)
{
    if (bandCount < 0)
        return nullptr;
    try {
        return new TSensors(sampleRate, a4Band, bandCount);
    } catch (...) {
        return nullptr;
    }
}

AMBREL_API void deleteSensorsObject(TSensorsIface* sensors)
{
    delete static_cast<TSensors*>(sensors);
}

AMBREL_API TAdvancedSensorsIface* getAdvancedSensorsObject(int sampleRate, int a4Band, int bandCount)
{
    try {
        return new TAdvancedSensors(sampleRate, a4Band, bandCount);
    } catch (...) {
        return nullptr;
    }
}

AMBREL_API void deleteAdvancedSensorsObject(TAdvancedSensorsIface* sensors)
{
    delete static_cast<TAdvancedSensors*>(sensors);
}

} // extern "C"
