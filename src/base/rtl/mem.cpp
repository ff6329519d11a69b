// The memory front's free functions and the global new and delete operators.
// Everything forwards to the one heap client of the platform layer.
#include <atomic>
#include <cstring>
#include "base/rtl/mem.h"
#include "base/os/win32/exe/exeheapcli.h"

// Constant-initialised, so usable from any static initialiser.
static std::atomic<unsigned> s_allocCount;

unsigned MemGetAllocCount () {
    return s_allocCount.load(std::memory_order_relaxed);
}

void * MemAlloc (size_t bytes, unsigned flags, const char file[], int line) {
    s_allocCount.fetch_add(1, std::memory_order_relaxed);
    return HeapClientGet()->Alloc(bytes, flags, file, line);
}

void * MemDup (const void * src, size_t bytes, unsigned flags, const char file[], int line) {
    s_allocCount.fetch_add(1, std::memory_order_relaxed);
    void * block = HeapClientGet()->Alloc(bytes, flags, file, line);
    memcpy(block, src, bytes);
    return block;
}

void * MemRealloc (void * ptr, size_t bytes, unsigned flags, const char file[], int line) {
    s_allocCount.fetch_add(1, std::memory_order_relaxed);
    return HeapClientGet()->Realloc(ptr, bytes, flags, file, line);
}

void MemFree (void * ptr) {
    if (ptr)
        HeapClientGet()->Free(ptr);
}

size_t MemSize (const void * ptr) {
    return HeapClientGet()->Size(ptr);
}

//===========================================================================
// Global operators: plain new reports under this file's name.
//===========================================================================
static const char s_newFile[] = "base/rtl/mem";
static const int  s_newLine   = 25;

void * operator new (size_t bytes)   { return MemAlloc(bytes, 0, s_newFile, s_newLine); }
void * operator new[] (size_t bytes) { return MemAlloc(bytes, 0, s_newFile, s_newLine); }
void * operator new (size_t bytes, const std::nothrow_t &) noexcept   { return MemAlloc(bytes, 0, s_newFile, s_newLine); }
void * operator new[] (size_t bytes, const std::nothrow_t &) noexcept { return MemAlloc(bytes, 0, s_newFile, s_newLine); }
void operator delete (void * ptr) noexcept           { MemFree(ptr); }
void operator delete[] (void * ptr) noexcept         { MemFree(ptr); }
void operator delete (void * ptr, size_t) noexcept   { MemFree(ptr); }
void operator delete[] (void * ptr, size_t) noexcept { MemFree(ptr); }
void operator delete (void * ptr, const std::nothrow_t &) noexcept   { MemFree(ptr); }
void operator delete[] (void * ptr, const std::nothrow_t &) noexcept { MemFree(ptr); }
