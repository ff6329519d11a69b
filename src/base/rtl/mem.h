// The memory front: every allocation of the program, tagged with the caller's source
// file and line so that exhaustion can be attributed. Allocation never fails towards
// the caller: running out of memory ends the process with an "Out of memory" report.
#pragma once
#include <cstddef>
#include <new>

const unsigned MEM_IN_PLACE = 1;           // MemRealloc: resize in place or return null
const unsigned MEM_ZERO     = 2;           // zero-fill a new block
const size_t   MAX_ALLOC    = 0x7FFFFFFF;  // a request must be smaller

void * MemAlloc (size_t bytes, unsigned flags, const char file[], int line);
void * MemDup (const void * src, size_t bytes, unsigned flags, const char file[], int line);
// Null ptr: as MemAlloc. MEM_IN_PLACE: same pointer, or null with the block unchanged.
void * MemRealloc (void * ptr, size_t bytes, unsigned flags, const char file[], int line);
void   MemFree (void * ptr);               // null is ignored
size_t MemSize (const void * ptr);         // usable size, at least the size asked for
// Requests served so far (allocations and reallocations, whichever thread made them):
// a steady state that allocates nothing leaves the count as it was.
unsigned MemGetAllocCount ();

[[noreturn]] void MemOutOfMemory (const char file[], int line);
void MemSkipLeakReport ();                 // a dying process writes no leak log

// The machine's memory in whole MiB (load in percent).
struct MemStatus {
    unsigned totalPhys;
    unsigned availPhys;
    unsigned totalPageFile;
    unsigned availPageFile;
    unsigned totalVirtual;
    unsigned availVirtual;
    unsigned memoryLoad;
};
void MemGetStatus (MemStatus * status);

// Callback of a heap walk: one live block.
typedef void (* MemBlockProc) (void * context, const void * address, size_t bytes, const char file[], int line);

// Writes one block of a walk to a log file ("offset %p size %u %s:%d").
struct MemLogContext;
void MemLogBlock (void * context, const void * address, size_t bytes, const char file[], int line);

#define MEMALLOC(bytes, flags)        MemAlloc((bytes), (flags), __FILE__, __LINE__)
#define MEMREALLOC(ptr, bytes, flags) MemRealloc((ptr), (bytes), (flags), __FILE__, __LINE__)
#define MEMDUP(src, bytes)            MemDup((src), (bytes), 0, __FILE__, __LINE__)
