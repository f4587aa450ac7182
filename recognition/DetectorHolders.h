// Owners of the detector library's objects, and the feeding of a selection to a resonator bank frame
// by frame. A holder hands its object back through the library's delete export when it ends, also
// when a run is left by an exception.
#pragma once

#include "detector/DetectorIface.h"

#include <new>
#include <vector>

class halgdat;
class hwav;
class TFeatures;

template <class T, T* (*Create)(int, int, int), void (*Destroy)(T*)> class TDetectorHolder {
public:
    // Throws bad_alloc when the library could not make the object.
    TDetectorHolder(int sampleRate, int a4Band, int bandCount) : Object(Create(sampleRate, a4Band, bandCount))
    {
        if (!Object)
            throw std::bad_alloc();
    }
    ~TDetectorHolder() { Destroy(Object); }
    TDetectorHolder(const TDetectorHolder&) = delete;
    TDetectorHolder& operator=(const TDetectorHolder&) = delete;
    T* operator->() const { return Object; }
    T* Get() const { return Object; }

private:
    T* Object;
};

using TSensorsHolder = TDetectorHolder<TSensorsIface, getSensorsObject, deleteSensorsObject>;
using TAdvSensorsHolder = TDetectorHolder<TAdvancedSensorsIface, getAdvancedSensorsObject, deleteAdvancedSensorsObject>;

// The tuning a recognizer gives its detector, in cents: the detected one when the features hold a
// detected tuning, else the manual one of the settings.
double RecognitionTuningCents(const halgdat& settings, const TFeatures* features);

// The length of the source's selection (an open end stands for the source's length).
int SelectionLength(const hwav& source);

// Passes frame i of the selection, the samples from trunc(begin + i * step) up to
// trunc(begin + (i + 1) * step), to the bank one by one. `buffer` is working storage.
void FeedSensorsFrame(hwav& source, TSensorsIface& sensors, double step, int frame, std::vector<int>& buffer);
