// The threads the toolkit paints large areas with, started while there is room for them.
#pragma once

#include <cstdint>

class QThreadPool;

// The stack of each of those threads, unless the pool was given a size before. The painter's deepest
// work, a gradient or a transformed image in a floating-point format, reaches about 180 KB into it;
// a sanitizer build, whose own code runs on it too, gets more.
extern const unsigned PaintThreadStackSize;

// The threads the program leaves room for beyond the painter's: those it starts later (the toolkit's
// message bus, the timers, the sound and MIDI devices, players, recorders, long tasks, the file
// dialogs' helper).
constexpr std::int64_t ProgramThreadReserve = 16;

// Starts threads of the pool (unless told otherwise, the toolkit's global pool, to which its raster
// painter hands the filling and converting of large areas) and keeps them for the program's life:
// idle threads no longer end. Under an address-space limit, a file too large for the memory can
// leave no room to start a thread; a painter that hands its work to a thread that cannot start then
// waits for it forever, and the window it paints stays black. With the threads already there, the
// window that shows the document, or says it did not fit, paints as ever.
//
// At most as many threads start as the pool runs at once, and only as many as the limits on threads
// leave beside ProgramThreadReserve, but at least one: without one, no window would paint. Each is
// made only when a thread of its stack can be made at that moment, so that the pool does not count a
// thread that could not start; the pool's maximum becomes the number started, and each thread makes
// its allocator arena as it starts. The stack size becomes PaintThreadStackSize when the pool has
// none set.
//
// Call it once the application object exists, before any window paints. Waits a few seconds at most
// for the threads to start. Returns how many started.
int StartPaintThreads(QThreadPool* pool = nullptr);

// The same with the room the limits leave given (ThreadRoom() otherwise).
int StartPaintThreads(QThreadPool* pool, std::int64_t threadRoom);
