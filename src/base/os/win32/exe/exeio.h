// The platform's asynchronous services behind one table of operations: the run loop,
// the worker threads, disk files read and written on the workers, and TCP sockets.
// Callers use the Exe functions below, never the table itself.
#pragma once
#include <cstdint>
#include "base/os/win32/exe/exeaddr.h"

struct ExeIoFile;    // an open disk file
struct ExeSocket;    // a TCP connection

//============================================================================
// Disk files
//============================================================================

const uint64_t IO_FILE_DONT_TRUNCATE = ~(uint64_t)0;   // "no size" for close and flush

// Completion codes: the kind of operation that completed.
enum {
    NOTIFY_FILE_FLUSH,
    NOTIFY_FILE_READ,
    NOTIFY_FILE_MARKER,
    NOTIFY_FILE_WRITE,
    NOTIFY_FILES
};

// Open flags.
const unsigned IO_OPEN_WRITE     = 1;   // must be writable (no read-only fallback); created when missing
const unsigned IO_OPEN_NO_CREATE = 4;   // never create
const unsigned IO_OPEN_READ      = 8;   // reading only; never together with IO_OPEN_WRITE

// Read and write flags.
const unsigned IO_OP_NOTIFY = 1;        // call the notify procedure when done
const unsigned IO_OP_SYNC   = 2;        // run now on the calling thread, without the file's lock or a
                                        // notification; returns the IO_ERROR_* code instead of a key

// File error codes, from the system's last error (ExeIoMapError).
const unsigned IO_ERROR_SUCCESS    = 0;
const unsigned IO_ERROR_NOT_FOUND  = 2;   // also a handle that is not a disk file
const unsigned IO_ERROR_PATH       = 3;   // bad or unreachable path, and every unexpected error
const unsigned IO_ERROR_ACCESS     = 4;   // access denied, already exists
const unsigned IO_ERROR_SHARING    = 5;
const unsigned IO_ERROR_SHORT_READ = 7;   // a read got fewer bytes than asked (past the end)

// The record a notify procedure receives for a completed operation.
struct ExeIoNotify {
    unsigned param;      // the caller's operation parameter
    unsigned key;        // the operation's key
    uint64_t offset;     // read, write: file offset
    void *   buffer;     // read, write
    unsigned bytes;      // read, write: bytes asked for
    unsigned result;     // read, write, flush: IO_ERROR_* of the operation
    uint64_t size;       // flush: end of file set first, or IO_FILE_DONT_TRUNCATE
};

// Called on a worker thread with a NOTIFY_FILE_* code, after the file's lock was left.
// userParam is the address of the parameter given at open.
typedef void (* ExeIoNotifyProc) (ExeIoFile * file, unsigned code, ExeIoNotify * notify, void ** userParam);

// Opens a disk file by its full canonical path. *error is 0 when the file is open for
// writing; otherwise it holds the error of the write attempt, also when the read-only
// fallback succeeded (a file returned with a nonzero error is read-only). `reserved` is
// not used. size and fileTime may be null.
ExeIoFile * ExeIoFileOpen (const wchar_t fullPath[], ExeIoNotifyProc notifyProc, unsigned * error, unsigned flags,
    unsigned reserved, void * userParam, uint64_t * size, uint64_t * fileTime);
// Sets the end of the file now unless size is IO_FILE_DONT_TRUNCATE, then drops the
// caller's reference; the system handle closes once the last queued operation has run,
// before that operation's notification, so the path can be opened again from it.
void     ExeIoFileClose (ExeIoFile * file, uint64_t size);
// Operations of one file run one at a time in queue order; each returns its key.
// The result of a read or write is in its notification: a failed or short transfer
// is an error, never silent (the rest of a short read's buffer is zeroed).
unsigned ExeIoFileRead (ExeIoFile * file, uint64_t offset, void * buffer, unsigned bytes, unsigned flags, unsigned param);
unsigned ExeIoFileWrite (ExeIoFile * file, uint64_t offset, const void * buffer, unsigned bytes, unsigned flags, unsigned param);
unsigned ExeIoFileFlush (ExeIoFile * file, uint64_t size, bool notify, unsigned param);
// No I/O: completes once every operation queued before it on the file has completed.
unsigned ExeIoFileMarker (ExeIoFile * file, bool notify, unsigned param);
// True when the operation `key` is done (or unknown), false after the time-out.
bool     ExeIoWait (ExeIoFile * file, unsigned key, unsigned timeoutMs);
bool     ExeIoFileDelete (const wchar_t path[]);

// The file error code of the calling thread's last system error.
unsigned ExeIoMapError ();

//============================================================================
// Sockets
//============================================================================

// Notification codes.
enum {
    SOCKET_NOTIFY_CONNECT_FAILED = 0,   // socket argument null; the record is gone after the call
    SOCKET_NOTIFY_CONNECTED      = 1,
    SOCKET_NOTIFY_DISCONNECTED   = 2,
    SOCKET_NOTIFY_READ           = 4,
    SOCKET_NOTIFY_SEND_NOTICE    = 5,
};

struct ExeSocketConnectRec {     // codes 0 and 1
    unsigned param;              // the connect parameter
    unsigned reserved;
    uint8_t  zero[24];
    ExeAddr  peer;               // all zero when not connected
    unsigned firstByte;          // first byte of the initial data, 0 without
};

struct ExeSocketReadRec {        // code 4
    unsigned  reserved[2];
    uint8_t * buffer;            // the received bytes, from the first unconsumed one
    unsigned  bytes;             // bytes available
    unsigned  consumed;          // 0 on entry; set by the procedure
};

struct ExeSocketNoticeRec {      // code 5
    unsigned     param;
    unsigned     reserved;
    const void * data;
    unsigned     bytes;
    unsigned     reserved2;
};

// Called on the socket thread; a zero result asks for the socket to be shut down.
// record points at the code's record (or is null for code 2); userSlot is a word that
// belongs to the owner, 0 at connect.
typedef int (* ExeSocketNotifyProc) (ExeSocket * sock, unsigned code, void * record, unsigned * userSlot);

// Starts a non-blocking connect; *key receives the socket's key (never 0). The initial
// data is sent once connected. System buffer sizes of 0 keep the system's. Returns 0 or
// the connect call's system error (normally would-block): wait for notification 0 or 1.
unsigned ExeSocketConnect (unsigned * key, const ExeAddr & addr, ExeSocketNotifyProc notifyProc, unsigned reserved0,
    unsigned connectParam, const void * data, unsigned bytes, unsigned reserved1, unsigned reserved2,
    unsigned sendBufBytes, unsigned recvBufBytes);
// Ends the pending connect of key, or every pending connect of notifyProc for key 0,
// as notification 0. Connected sockets are not affected.
void ExeSocketConnectCancel (ExeSocketNotifyProc notifyProc, unsigned key);
// Any thread. Sends or buffers; false once the socket is disconnected.
bool ExeSocketSend (ExeSocket * sock, const void * data, unsigned bytes);
// Shuts the socket down both ways; with report, notification 2 follows.
void ExeSocketDisconnect (ExeSocket * sock, bool report);
// Destroys the record; the socket must be disconnected or never connected.
void ExeSocketRelease (ExeSocket * sock);
void ExeSocketSetDelay (ExeSocket * sock, bool delay);   // Nagle's algorithm on or off

//============================================================================
// Run loop and start-up
//============================================================================

void ExeRun ();                 // main thread: wakes the workers, returns after ExeQuit
void ExeQuit ();                // any thread, any number of times; later starts do not undo it
void ExeSleep (unsigned ms);    // 0 yields
// Starts the worker threads (idempotent); on the first call registers ExeIoShutdown
// for process exit.
void ExeIoInitialize ();
void ExeIoShutdown ();

//============================================================================
// Performance counters
//============================================================================

enum {
    IOPERF_THREADS_RUNNING = 1,    // named threads running
    IOPERF_THREADS_STARTED = 2,    // named threads ever started
    IOPERF_LOOKUPS_RUNNING = 14,   // host-name lookups in progress
    IOPERF_LOOKUPS_STARTED = 15,   // host-name lookups ever started
    NUM_IOPERF_COUNTERS    = 17
};
unsigned ExeIoPerfGet (unsigned id);

//============================================================================
// The interface table
//============================================================================

struct ExeApi {
    void        (* quit) ();
    void        (* run) ();
    void        (* initialize) ();
    void        (* destroy) (unsigned timeoutMs);
    void        (* sleep) (unsigned ms);
    void        (* notImplemented) ();
    void *      (* bufferAlloc) (unsigned bytes);
    void        (* bufferFree) (void * buffer);
    ExeIoFile * (* fileOpen) (const wchar_t path[], ExeIoNotifyProc proc, unsigned * error, unsigned flags,
                    void * userParam, uint64_t * size, uint64_t * fileTime);
    ExeIoFile * (* fileOpenEx) (const wchar_t path[], ExeIoNotifyProc proc, unsigned * error, unsigned access,
                    unsigned disposition, unsigned share, unsigned attributes, void * userParam, uint64_t * size,
                    uint64_t * fileTime);
    void        (* fileClose) (ExeIoFile * file, uint64_t size);
    unsigned    (* fileRead) (ExeIoFile * file, uint64_t offset, void * buffer, unsigned bytes, unsigned flags,
                    unsigned param);
    unsigned    (* fileWrite) (ExeIoFile * file, uint64_t offset, const void * buffer, unsigned bytes,
                    unsigned flags, unsigned param);
    unsigned    (* fileFlush) (ExeIoFile * file, uint64_t size, bool notify, unsigned param);
    unsigned    (* returnOne) ();
    bool        (* wait) (ExeIoFile * file, unsigned key, unsigned timeoutMs);
    unsigned    (* fileMarker) (ExeIoFile * file, bool notify, unsigned param);
    void        (* fileSetTime) (ExeIoFile * file, uint64_t fileTime);
    unsigned    (* socketConnect) (unsigned * key, const ExeAddr & addr, ExeSocketNotifyProc proc,
                    unsigned connectParam, const void * data, unsigned bytes, unsigned sendBufBytes,
                    unsigned recvBufBytes);
    void        (* socketConnectCancel) (ExeSocketNotifyProc proc, unsigned key);
    bool        (* socketSend) (ExeSocket * sock, const void * data, unsigned bytes);
    bool        (* socketSendNotice) (ExeSocket * sock, const void * data, unsigned bytes, unsigned param);
    void        (* socketDisconnect) (ExeSocket * sock, bool report);
    void        (* socketRelease) (ExeSocket * sock);
    void        (* socketSetNotifyProc) ();
    void        (* nothing25) ();
    void        (* socketSetDelay) (ExeSocket * sock, bool delay);
    unsigned    (* returnZero) ();
    void        (* nothing28) ();
    void        (* nothing29) ();
};
const unsigned EXE_API_SLOTS = 30;
static_assert(sizeof(ExeApi) == EXE_API_SLOTS * sizeof(void (*)()), "ExeApi slot count drifted");

// Fills every slot; done once before main.
void ExeApiInit (ExeApi * table);
