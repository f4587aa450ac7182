// While an object of TFlushDenormals lives, the calling thread treats subnormal floating-point
// numbers as zero. A resonator bank fed with silence lets its states decay into the subnormal range,
// where every operation costs a hundred times more; the values there (below 1e-38) are far below
// anything a level can show, so flushing them changes no result but keeps silence as cheap as music.
// The recognizers hold one only while they pass samples to a detector, so reading and converting the
// audio is not affected. The previous mode comes back when the object ends.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>

class TFlushDenormals {
public:
    TFlushDenormals() : Saved(_mm_getcsr()) { _mm_setcsr(Saved | FlushToZero | DenormalsAreZero); }
    ~TFlushDenormals() { _mm_setcsr(Saved); }
    TFlushDenormals(const TFlushDenormals&) = delete;
    TFlushDenormals& operator=(const TFlushDenormals&) = delete;

private:
    static constexpr unsigned FlushToZero = 0x8000;
    static constexpr unsigned DenormalsAreZero = 0x0040;
    unsigned Saved;
};
#else
class TFlushDenormals {};
#endif
