// The threads the toolkit paints large areas with, started while there is room for them.
#pragma once

class QThreadPool;

// Starts every thread of the pool (unless told otherwise, the toolkit's global pool, to which its
// raster painter hands the filling and converting of large areas) and keeps them for the program's
// life: idle threads no longer end. Under an address-space limit, a file too large for the memory can
// leave no room to start a thread; a painter that hands its work to a thread that cannot start then
// waits for it forever, and the window it paints stays black. With the threads already there, the
// window that shows the document, or says it did not fit, paints as ever.
//
// Call it once the application object exists, before any window paints. Each thread makes its
// allocator arena as it starts. Waits a few seconds at most for the threads; one that cannot start is
// left to the pool. Returns how many threads started.
int StartPaintThreads(QThreadPool* pool = nullptr);
