// Owners of the detector library's objects: each hands its object back through the library's delete
// export when it ends, also when a run is left by an exception.
#pragma once

#include "detector/DetectorIface.h"

#include <new>

class TSensorsHolder {
public:
    // Throws bad_alloc when the library could not make the bank.
    TSensorsHolder(int sampleRate, int a4Band, int bandCount) : Sensors(getSensorsObject(sampleRate, a4Band, bandCount))
    {
        if (!Sensors)
            throw std::bad_alloc();
    }
    ~TSensorsHolder() { deleteSensorsObject(Sensors); }
    TSensorsHolder(const TSensorsHolder&) = delete;
    TSensorsHolder& operator=(const TSensorsHolder&) = delete;
    TSensorsIface* operator->() const { return Sensors; }
    TSensorsIface* Get() const { return Sensors; }

private:
    TSensorsIface* Sensors;
};

class TAdvSensorsHolder {
public:
    TAdvSensorsHolder(int sampleRate, int a4Band, int bandCount)
        : Sensors(getAdvancedSensorsObject(sampleRate, a4Band, bandCount))
    {
        if (!Sensors)
            throw std::bad_alloc();
    }
    ~TAdvSensorsHolder() { deleteAdvancedSensorsObject(Sensors); }
    TAdvSensorsHolder(const TAdvSensorsHolder&) = delete;
    TAdvSensorsHolder& operator=(const TAdvSensorsHolder&) = delete;
    TAdvancedSensorsIface* operator->() const { return Sensors; }
    TAdvancedSensorsIface* Get() const { return Sensors; }

private:
    TAdvancedSensorsIface* Sensors;
};

// The tuning a recognizer gives its detector, in cents: the detected one when the features hold a
// detected tuning, else the manual one of the settings.
class halgdat;
class TFeatures;
double RecognitionTuningCents(const halgdat& settings, const TFeatures* features);
