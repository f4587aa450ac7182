// Keeps the memory a long piece of work frees inside the process while the work runs, and lets the
// heap give its free top back to the system when the work ends.
//
// A transcription frees buffers of a few hundred kilobytes to tens of megabytes between its steps and
// passes, and allocates as much again in the next one. Left to itself the C library hands such blocks
// back to the system at once (each in a mapping of its own, or by trimming the top of the heap), and
// every page of the next step's buffers is then faulted in afresh. From the first TKeptHeap on, blocks
// below 32 MB come from the heap (the limit the C library sets itself once such a block has been
// freed), and while one lives the heap is not trimmed, so a freed buffer is taken again as it is; when
// the last one ends, the heap's top is trimmed again as the blocks below it are freed.
// Only the allocator's bookkeeping changes: no block's contents, nothing a result depends on.
#pragma once

class TKeptHeap {
public:
    TKeptHeap();
    ~TKeptHeap();
    TKeptHeap(const TKeptHeap&) = delete;
    TKeptHeap& operator=(const TKeptHeap&) = delete;
};
