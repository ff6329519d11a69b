// The platform interface table and the functions through which callers reach it;
// start-up of Windows Sockets and the services; the process-exit clean-up.
#include <winsock2.h>
#include <windows.h>
#include <atomic>
#include <cstdlib>
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

// Routes file, socket and run-loop calls through one table of function pointers, which a static
// object fills before main, after it has reserved a thread-local slot and started Windows Sockets.
// Opening a file or connecting a socket first makes sure the workers run; the other forwarders go
// straight to the table, since they act on what those two calls produced or need no start. The
// first start also registers the exit clean-up, which stops the threads before it releases the
// sockets library and the slot they share.
static ExeApi s_api;
// The value -1 means that no slot is held; it is also what TlsAlloc returns on failure.
static DWORD s_tlsFailWaitCall = (DWORD)-1;
// True until the first ExeIoInitialize claims the registration of the exit handler.
static std::atomic<bool> s_registerExit{ true };
static CCritSect s_exeioLock;
static std::atomic<unsigned> s_perf[NUM_IOPERF_COUNTERS];

//============================================================================
// Start-up before main
//============================================================================

namespace {
struct ExeIoStaticInit {
    // Runs during static initialisation, so nothing that needs the table, the slot or Windows
    // Sockets may run before it.
    ExeIoStaticInit () {
        ASSERT(s_tlsFailWaitCall == (DWORD)-1);
        s_tlsFailWaitCall = TlsAlloc();
        ASSERT(s_tlsFailWaitCall != (DWORD)-1);

        WSADATA data;
        // WSAStartup returns its error code directly; WSAGetLastError cannot be used when it
        // fails.
        if (int error = WSAStartup(MAKEWORD(1, 1), &data))
            ExeFatal("WSAStartup %#x", (unsigned)error);
        // The library answers with the version it will actually use, which can differ from the one
        // requested, so a successful return alone is not enough.
        if (data.wVersion != MAKEWORD(1, 1))
            ExeFatal("WSA version %#x", data.wVersion);

        // Static storage starts zeroed, so a non-null entry here would mean the table had already
        // been filled.
        ASSERT(!s_api.initialize);
        ExeApiInit(&s_api);
    }
};
ExeIoStaticInit s_exeioStaticInit;
} // namespace

//============================================================================
// Internal helpers
//============================================================================

bool ExeCanWait () {
    // The slot holds a "must not wait" mark. A new thread's slot reads as null, so threads may
    // wait unless told otherwise. TlsGetValue also resets the thread's last error when it
    // succeeds, so read a pending error before calling this.
    return !TlsGetValue(s_tlsFailWaitCall);
}

void ExeSetCanWait (bool canWait) {
    TlsSetValue(s_tlsFailWaitCall, canWait ? nullptr : (void *)1);
}

// A negative delta works through unsigned wrap-around: -1 becomes 0xFFFFFFFF, and adding that to 5
// gives 4. Relaxed order is enough because a counter guards no other data.
void ExeIoPerfAdd (unsigned id, int delta) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    s_perf[id].fetch_add((unsigned)delta, std::memory_order_relaxed);
}

unsigned ExeIoPerfGet (unsigned id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    return s_perf[id].load(std::memory_order_relaxed);
}

// Folds system codes into the few IO_ERROR_* values. Anything unlisted is logged and reported as a
// path error, so callers never receive a raw system code.
unsigned ExeIoMapSystemError (unsigned error) {
    switch (error) {
        case ERROR_SUCCESS:
            return IO_ERROR_SUCCESS;
        case ERROR_FILE_NOT_FOUND:
            return IO_ERROR_NOT_FOUND;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME:
        case ERROR_NETWORK_UNREACHABLE:
        case ERROR_HOST_UNREACHABLE:
        case ERROR_DOMAIN_CONTROLLER_NOT_FOUND:   // domain information not accessible
            return IO_ERROR_PATH;
        case ERROR_ACCESS_DENIED:
        // A file that already exists counts as refused access, not as an error of its own.
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return IO_ERROR_ACCESS;
        case ERROR_SHARING_VIOLATION:
            return IO_ERROR_SHARING;
        default:
            LogMsg(1, "Unexpected Win32 error [%#x]", error);
            return IO_ERROR_PATH;
    }
}

// Call it on the failing thread straight after the failure, before another system call replaces
// the last error.
unsigned ExeIoMapError () {
    return ExeIoMapSystemError(GetLastError());
}

//============================================================================
// Start and stop
//============================================================================

void ExeIoInitialize () {
    // The exchange yields true for one caller only, so the handler is registered once even when
    // several threads start together.
    if (s_registerExit.exchange(false))
        atexit(ExeIoShutdown);
    // Every call reaches the table's initialize, not just the first, so that function must
    // tolerate repeats; the lock keeps two threads from being inside it at once.
    s_exeioLock.Enter();
    s_api.initialize();
    s_exeioLock.Leave();
}

bool ExeIoShutdownRegistered () {
    return !s_registerExit;
}

// The order matters: workers, timer, lookup and watchdog threads are stopped first, each without a
// time limit, because they may still use sockets or the thread-local slot. Only then are Windows
// Sockets and the slot released.
void ExeIoShutdown () {
    s_api.destroy(INFINITE);
    ExeTimerStop(INFINITE);
    ExeAddrLookupStop(INFINITE);
    ExeWatchdogStop(INFINITE);
    WSACleanup();
    TlsFree(s_tlsFailWaitCall);
    s_tlsFailWaitCall = (DWORD)-1;
}

//============================================================================
// Forwarding functions
//============================================================================

void ExeQuit () {
    s_api.quit();
}

void ExeRun () {
    s_api.run();
}

void ExeSleep (unsigned ms) {
    s_api.sleep(ms);
}

ExeIoFile * ExeIoFileOpen (const wchar_t fullPath[], ExeIoNotifyProc notifyProc, unsigned * error, unsigned flags,
    unsigned, void * userParam, uint64_t * size, uint64_t * fileTime) {
    ASSERT(fullPath);
    ASSERT(notifyProc);
    ASSERT(error);
    // The path must already be in full canonical form.
    wchar_t temp[PATH_CHARS];
    ASSERT(PathFromString(temp, fullPath, ARRSIZE(temp)));
    ASSERT(!StrCmpI(fullPath, temp));
    // Starts the workers on first use. Reads, writes and closes need no such call, since they take
    // a file that came from here.
    ExeIoInitialize();
    return s_api.fileOpen(fullPath, notifyProc, error, flags, userParam, size, fileTime);
}

void ExeIoFileClose (ExeIoFile * file, uint64_t size) {
    ASSERT(file);
    s_api.fileClose(file, size);
}

unsigned ExeIoFileRead (ExeIoFile * file, uint64_t offset, void * buffer, unsigned bytes, unsigned flags, unsigned param) {
    ASSERT(file);
    ASSERT(buffer);
    // Zero-length transfers are not allowed; use a marker to wait for earlier operations.
    ASSERT(bytes);
    return s_api.fileRead(file, offset, buffer, bytes, flags, param);
}

unsigned ExeIoFileWrite (ExeIoFile * file, uint64_t offset, const void * buffer, unsigned bytes, unsigned flags,
    unsigned param) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    return s_api.fileWrite(file, offset, buffer, bytes, flags, param);
}

unsigned ExeIoFileFlush (ExeIoFile * file, uint64_t size, bool notify, unsigned param) {
    ASSERT(file);
    return s_api.fileFlush(file, size, notify, param);
}

unsigned ExeIoFileMarker (ExeIoFile * file, bool notify, unsigned param) {
    ASSERT(file);
    return s_api.fileMarker(file, notify, param);
}

bool ExeIoWait (ExeIoFile * file, unsigned key, unsigned timeoutMs) {
    return s_api.wait(file, key, timeoutMs);
}

bool ExeIoFileDelete (const wchar_t path[]) {
    ASSERT(path);
    // Deletion bypasses the table and the per-file queues, so it is not ordered with operations
    // still pending on the path.
    return OsDeleteFile(path) != 0;
}

// The three unnamed parameters are accepted but not passed on.
unsigned ExeSocketConnect (unsigned * key, const ExeAddr & addr, ExeSocketNotifyProc notifyProc, unsigned,
    unsigned connectParam, const void * data, unsigned bytes, unsigned, unsigned, unsigned sendBufBytes,
    unsigned recvBufBytes) {
    ExeIoInitialize();
    return s_api.socketConnect(key, addr, notifyProc, connectParam, data, bytes, sendBufBytes, recvBufBytes);
}

// Does not start the services: without an earlier connect there is nothing to cancel.
void ExeSocketConnectCancel (ExeSocketNotifyProc notifyProc, unsigned key) {
    s_api.socketConnectCancel(notifyProc, key);
}

bool ExeSocketSend (ExeSocket * sock, const void * data, unsigned bytes) {
    return s_api.socketSend(sock, data, bytes);
}

void ExeSocketDisconnect (ExeSocket * sock, bool report) {
    s_api.socketDisconnect(sock, report);
}

void ExeSocketRelease (ExeSocket * sock) {
    s_api.socketRelease(sock);
}

void ExeSocketSetDelay (ExeSocket * sock, bool delay) {
    s_api.socketSetDelay(sock, delay);
}

//============================================================================
// The table
//============================================================================

static unsigned ReturnOne () {
    // Fills slot 14, which has to hold a callable function like every other slot.
    return 1;
}

static unsigned ReturnZero () {
    return 0;
}

static void DoNothing () {
}

// The initialiser is positional, so its order must match the fields of ExeApi. The size check
// there catches a changed field count but not a swap: quit and run have the same type, and
// exchanging them would still compile. A field left without an entry at the end would be null and
// crash when called.
void ExeApiInit (ExeApi * table) {
    ASSERT(table);
    *table = ExeApi{
        W9xQuit,                  //  0
        W9xRun,                   //  1
        W9xWorkersStart,          //  2 initialize
        W9xWorkersStop,           //  3 destroy
        W9xSleep,                 //  4
        W9xNotImplemented,        //  5
        W9xBufferAlloc,           //  6
        W9xBufferFree,            //  7
        W9xFileOpen,              //  8
        W9xFileOpenEx,            //  9
        W9xFileClose,             // 10
        W9xFileRead,              // 11
        W9xFileWrite,             // 12
        W9xFileFlush,             // 13
        ReturnOne,                // 14
        W9xWaitWork,              // 15
        W9xFileMarker,            // 16
        W9xFileSetTime,           // 17
        W9xSocketConnect,         // 18
        W9xSocketConnectCancel,   // 19
        W9xSocketSend,            // 20
        W9xSocketSendNotice,      // 21
        W9xSocketDisconnect,      // 22
        W9xSocketRelease,         // 23
        W9xSocketSetNotifyProc,   // 24
        DoNothing,                // 25
        W9xSocketSetDelay,        // 26
        ReturnZero,               // 27
        DoNothing,                // 28
        DoNothing,                // 29
    };
}
