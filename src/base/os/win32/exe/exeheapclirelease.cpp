// The release heap client: the C runtime heap, one call layer, no bookkeeping.
#include <windows.h>
#include <atomic>
#include <malloc.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "base/os/win32/exe/exeheapcli.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

// The limit check reports under this module's short name and fixed lines, so that
// crash reports of every build group together.
static const char s_sourceFile[]     = "base/os/win32/exe/exeheapclirelease";
static const int  s_allocLimitLine   = 93;
static const int  s_reallocLimitLine = 121;

// The client has no fields, but its destructor is the exit-time leak report, so the end of this
// object's lifetime is what starts that report.
static CHeapClient         s_heapClient;
static std::atomic<bool>   s_skipLeakReport;
// Set by the first thread to run out of memory and not cleared again.
static std::atomic<bool>   s_outOfMemoryEntered;
// At SIZE_MAX no request can exceed the limit, so the comparisons in Alloc and Realloc always
// pass.
static std::atomic<size_t> s_testLimit{SIZE_MAX};
#if defined(VD_TEST_BUILD)
static std::atomic<HeapFreeWatch> s_freeWatch;
static std::atomic<HeapAllocWatch> s_allocWatch;
#endif

CHeapClient * HeapClientGet () {
    return &s_heapClient;
}

#if defined(VD_TEST_BUILD)
void HeapClientLimitForTest (size_t bytes) {
    s_testLimit = bytes;
}
#endif

#if defined(VD_TEST_BUILD)
void HeapClientWatchFreesForTest (HeapFreeWatch watch) {
    s_freeWatch = watch;
}

void HeapClientWatchAllocsForTest (HeapAllocWatch watch) {
    s_allocWatch = watch;
}
#endif

// Tells the allocation watch about a new block and returns the block unchanged, so callers can
// wrap their return value in it. The watch pointer is loaded once into a local, so a change to
// null on another thread cannot slip in between the test and the call.
static void * Handed (void * block, size_t bytes) {
#if defined(VD_TEST_BUILD)
    if (const HeapAllocWatch watch = s_allocWatch.load(std::memory_order_relaxed))
        watch(block, bytes);
#else
    (void)bytes;
#endif
    return block;
}

void * CHeapClient::Alloc (size_t bytes, unsigned flags, const char file[], int line) {
    if (bytes > MAX_ALLOC - 1)
        ErrAssert("bytes < MAX_ALLOC", s_sourceFile, s_allocLimitLine);
    void * block = nullptr;
    // A request for 0 bytes is raised to 1, because malloc(0) may return null and that would be
    // taken for exhaustion. A request over the test limit leaves block null and so takes the same
    // path as a real heap failure.
    if (bytes <= s_testLimit)
        block = (flags & MEM_ZERO) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (!block)
        MemOutOfMemory(file, line);
    return Handed(block, bytes);
}

void CHeapClient::Free (void * ptr) {
#if defined(VD_TEST_BUILD)
    // The watch runs before free, while the contents and the size of the block can still be read.
    if (const HeapFreeWatch watch = s_freeWatch.load(std::memory_order_relaxed))
        watch(ptr, _msize(ptr));
#endif
    free(ptr);
}

void * CHeapClient::Realloc (void * ptr, size_t bytes, unsigned flags, const char file[], int line) {
    if (bytes > MAX_ALLOC - 1)
        ErrAssert("bytes < MAX_ALLOC", s_sourceFile, s_reallocLimitLine);
    // With no old block this is a plain allocation; of the flags only MEM_ZERO is passed on.
    if (!ptr)
        return Alloc(bytes, flags & MEM_ZERO, file, line);
    // _expand never moves a block, so pointers into it stay valid. On null the old block is still
    // allocated and still belongs to the caller.
    if (flags & MEM_IN_PLACE)
        return _expand(ptr, bytes ? bytes : 1);   // null when it cannot: no failure
    // realloc with size 0 would free the block and return null, hence the minimum of 1.
    void * block = (bytes <= s_testLimit) ? realloc(ptr, bytes ? bytes : 1) : nullptr;
    if (!block)
        MemOutOfMemory(file, line);
    // A block that kept its address was not handed out anew, so only a moved one is reported.
    return block == ptr ? block : Handed(block, bytes);
}

size_t CHeapClient::Size (const void * ptr) {
    return _msize(const_cast<void *>(ptr));
}

void CHeapClient::Walk (MemBlockProc, void *) {
    // The C runtime heap keeps no record of who allocated what.
}

//===========================================================================
// Block logs: "MemErr.log" when memory runs out, "MemLeak.log" at exit.
//===========================================================================
struct MemLogContext {
    HANDLE       file;
    // Set at the first block, so the log file is created once, and only if there is a block to
    // report.
    bool         started;
    bool         messageBoxes;
    const char * name;
};

// Callback for Walk; context is the MemLogContext that WalkToLog keeps on its stack.
void MemLogBlock (void * context, const void * address, size_t bytes, const char file[], int line) {
    MemLogContext * log = (MemLogContext *)context;
    if (!log->started) {
        log->started = true;
        if (log->messageBoxes)
            ExeHideTopmostWindow();
        // CREATE_ALWAYS replaces the log of an earlier run. A failed open is not retried for later
        // blocks, but their message boxes still appear.
        log->file = CreateFileA(log->name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (log->file == INVALID_HANDLE_VALUE)
            LogMsg(2, "Unable to create file '%s' (%u)", log->name, (unsigned)GetLastError());
    }
    char text[512];
    _snprintf(text, sizeof(text), "offset %p size %u %s:%d\r\n", address, (unsigned)bytes, file, line);
    // _snprintf writes no terminator when the text fills the buffer, so a long file name is cut
    // here.
    text[sizeof(text) - 1] = 0;
    if (log->file != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(log->file, text, (DWORD)strlen(text), &written, nullptr);
    }
    if (log->messageBoxes) {
        int answer = MessageBoxA(nullptr, text, "Memory error",
            MB_OKCANCEL | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
        // Cancel ends the boxes only; the remaining blocks still go to the file.
        if (answer == IDCANCEL)
            log->messageBoxes = false;
    }
}

static void WalkToLog (const char name[], bool messageBoxes) {
    MemLogContext log = { INVALID_HANDLE_VALUE, false, messageBoxes, name };
    s_heapClient.Walk(MemLogBlock, &log);
    if (log.file != INVALID_HANDLE_VALUE)
        CloseHandle(log.file);
}

CHeapClient::~CHeapClient () {
    if (!s_skipLeakReport.load())
        WalkToLog("MemLeak.log", true);
}

void MemSkipLeakReport () {
    s_skipLeakReport.store(true);
}

// The exchange returns the previous value, so exactly one thread sees false and goes on to the log
// and the assertion. Any later thread ends inside this call and does not return to its allocation
// with a null block.
void MemOutOfMemory (const char file[], int line) {
    // Only the first thread to run out writes a report; the others end quietly.
    if (s_outOfMemoryEntered.exchange(true))
        ExitThread(1);
    WalkToLog("MemErr.log", false);
    ErrAssert("Out of memory", file, line);
}

void MemGetStatus (MemStatus * status) {
    MEMORYSTATUSEX info;
    // The system call fails unless the structure's size is filled in first.
    info.dwLength = sizeof(info);
    GlobalMemoryStatusEx(&info);
    // Shifting by 20 turns bytes into whole megabytes, rounded down: 2147483648 bytes gives 2048.
    status->totalPhys     = (unsigned)(info.ullTotalPhys >> 20);
    status->availPhys     = (unsigned)(info.ullAvailPhys >> 20);
    status->totalPageFile = (unsigned)(info.ullTotalPageFile >> 20);
    status->availPageFile = (unsigned)(info.ullAvailPageFile >> 20);
    status->totalVirtual  = (unsigned)(info.ullTotalVirtual >> 20);
    status->availVirtual  = (unsigned)(info.ullAvailVirtual >> 20);
    status->memoryLoad    = info.dwMemoryLoad;
}

// GetActiveWindow sees only windows of the calling thread, so a call from another thread finds
// none and changes nothing.
void ExeHideTopmostWindow () {
    HWND window = GetActiveWindow();
    if (!window)
        return;
    LONG_PTR style   = GetWindowLongPtrW(window, GWL_STYLE);
    LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (!(style & WS_POPUP) || !(exStyle & WS_EX_TOPMOST))
        return;
    // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the
    // stacking order and visibility change.
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0,
        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
}
