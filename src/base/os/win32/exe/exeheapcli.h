// The heap client behind the memory front. The one in use allocates from the C
// runtime heap and keeps no record of its blocks, so its walk visits nothing.
#pragma once
#include "base/rtl/mem.h"

class CHeapClient {
public:
    void * Alloc (size_t bytes, unsigned flags, const char file[], int line);
    void   Free (void * ptr);
    void * Realloc (void * ptr, size_t bytes, unsigned flags, const char file[], int line);
    size_t Size (const void * ptr);
    void   Walk (MemBlockProc callback, void * context);
    ~CHeapClient ();   // the exit-time leak report
};

// Usable from any static initialiser: the client holds no data of its own.
CHeapClient * HeapClientGet ();

#if defined(VD_TEST_BUILD)
// For tests: from now on the heap refuses any request larger than `bytes`, as a full
// 32-bit address space would, so the out-of-memory path can be reached where address
// space is plentiful. There is no limit until this is called.
void HeapClientLimitForTest (size_t bytes);
#endif

#if defined(VD_TEST_BUILD)
// For tests: watch is called, on the freeing thread, with each block about to go back to
// the heap and its size, so that a test can see what a freed block still held (null: no
// watch).
typedef void (* HeapFreeWatch) (const void * block, size_t bytes);
void HeapClientWatchFreesForTest (HeapFreeWatch watch);
// For tests: watch is called, on the allocating thread, with each block the heap hands
// out (by Alloc or a Realloc that moved), so that a test watching frees can tell a freed
// block from one the heap has since handed out again (null: no watch).
typedef void (* HeapAllocWatch) (const void * block, size_t bytes);
void HeapClientWatchAllocsForTest (HeapAllocWatch watch);
#endif

// When the active window is a topmost pop-up (the full-screen game window), moves it
// out of the topmost band and hides it so that a message box shown next is visible.
void ExeHideTopmostWindow ();
