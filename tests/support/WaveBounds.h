// Sets how long the wave devices wait for a sound server that shows no sign of life, for its lifetime: the stop bound
// (closes) and the answer bound (opens, listings, starts, an input's stop) alike.
#pragma once

#include "platform/BoundedServerAccess.h"

class TWaveBoundsScope {
public:
    explicit TWaveBoundsScope(unsigned milliseconds)
    {
        SetWaveStopBound(milliseconds);
        SetWaveAnswerBound(milliseconds);
    }
    ~TWaveBoundsScope()
    {
        SetWaveStopBound(stop);
        SetWaveAnswerBound(answer);
    }
    TWaveBoundsScope(const TWaveBoundsScope&) = delete;
    TWaveBoundsScope& operator=(const TWaveBoundsScope&) = delete;

private:
    const unsigned stop = GetWaveStopBound();
    const unsigned answer = GetWaveAnswerBound();
};
