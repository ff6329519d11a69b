// The archive engine's procedures over the platform's file I/O. Every queued operation
// asks for a notification and counts in ioCount until it has been reported, so the
// owner can wait for a quiet file before it closes the engine.
#include <windows.h>
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/exe/archfile.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

struct ArchiveFile {
    ExeIoFile * conn;
    CCritSect * lock;
    CArchive *  archive;
    unsigned    ioCount;      // under the lock
    bool        modified;     // under the lock
    HANDLE      idleEvent;    // set when ioCount falls to 0
};

//============================================================================
// The six procedures; user is the ArchiveFile, the lock is held
//============================================================================

static unsigned SyncRead (void * user, uint64_t offset, void * buffer, unsigned bytes) {
    return ExeIoFileRead(((ArchiveFile *)user)->conn, offset, buffer, bytes, IO_OP_SYNC, 0);
}

static unsigned SyncWrite (void * user, uint64_t offset, const void * data, unsigned bytes) {
    ArchiveFile * file = (ArchiveFile *)user;
    file->modified = true;
    return ExeIoFileWrite(file->conn, offset, data, bytes, IO_OP_SYNC, 0);
}

static void AsyncRead (void * user, uint64_t offset, void * buffer, unsigned bytes) {
    ArchiveFile * file = (ArchiveFile *)user;
    ++file->ioCount;
    ExeIoFileRead(file->conn, offset, buffer, bytes, IO_OP_NOTIFY, 0);
}

// The engine may reuse its memory at once: the write gets a copy, freed when it is
// reported.
static void AsyncWrite (void * user, uint64_t offset, const void * data, unsigned bytes, unsigned tag) {
    ArchiveFile * file = (ArchiveFile *)user;
    file->modified = true;
    ++file->ioCount;
    ExeIoFileWrite(file->conn, offset, MEMDUP(data, bytes), bytes, IO_OP_NOTIFY, tag);
}

static void FlushRequest (void * user) {
    ArchiveFile * file = (ArchiveFile *)user;
    ++file->ioCount;
    ExeIoFileFlush(file->conn, IO_FILE_DONT_TRUNCATE, true, 0);
}

static void MarkerRequest (void * user) {
    ArchiveFile * file = (ArchiveFile *)user;
    ++file->ioCount;
    ExeIoFileMarker(file->conn, true, 0);
}

static const ArchiveIoProcs s_procs = { SyncRead, SyncWrite, AsyncRead, AsyncWrite, FlushRequest, MarkerRequest };
static const ArchiveIoProcs s_readProcs = { SyncRead, nullptr, AsyncRead, nullptr, nullptr, nullptr };

// On a worker thread, after the file's own lock was left.
static void Notify (ExeIoFile *, unsigned code, ExeIoNotify * notify, void ** userParam) {
    ArchiveFile * file = (ArchiveFile *)*userParam;
    file->lock->Enter();
    if (code == NOTIFY_FILE_WRITE)
        MemFree(notify->buffer);
    if (file->archive)
        ArchiveOnNotify(file->archive, code, notify->result, notify->param);
    ASSERT(file->ioCount);
    // Under the lock: once it is left, a waiting close may free the file.
    if (!--file->ioCount)
        SetEvent(file->idleEvent);
    file->lock->Leave();
}

//============================================================================
// Interface
//============================================================================

ArchiveFile * ArchiveFileOpen (const wchar_t fullPath[], bool writable, CCritSect * lock,
    ArchiveProgressProc progress, unsigned * error) {
    ASSERT(lock);
    ASSERT(error);
    ArchiveFile * file = new ArchiveFile();
    file->lock = lock;
    file->idleEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!file->idleEvent)
        ExeFatal("CreateEvent %#lx", GetLastError());
    uint64_t size = 0;
    file->conn = ExeIoFileOpen(fullPath, Notify, error, writable ? IO_OPEN_WRITE : IO_OPEN_READ, 0, file, &size,
        nullptr);
    if (!file->conn) {
        CloseHandle(file->idleEvent);
        delete file;
        return nullptr;
    }

    // Nothing is queued during the open but the first commit of a new or repaired
    // archive, which runs on after it under the lock like any other.
    unsigned ioError = 0;
    lock->Enter();
    file->archive = ArchiveOpen(size, writable, writable ? s_procs : s_readProcs, file, progress, &ioError);
    lock->Leave();
    if (!file->archive) {
        *error = ioError ? ioError : ARCHIVE_FILE_ERROR_NO_ARCHIVE;
        ArchiveFileClose(file);
        return nullptr;
    }
    *error = IO_ERROR_SUCCESS;
    return file;
}

CArchive * ArchiveFileGetArchive (ArchiveFile * file) {
    ASSERT(file);
    return file->archive;
}

void ArchiveFileWaitIdle (ArchiveFile * file) {
    ASSERT(file);
    for (;;) {
        file->lock->Enter();
        bool idle = !file->ioCount;
        file->lock->Leave();
        if (idle)
            return;
        WaitForSingleObject(file->idleEvent, INFINITE);
    }
}

void ArchiveFileClose (ArchiveFile * file) {
    ASSERT(file);
    ArchiveFileWaitIdle(file);
    file->lock->Enter();
    uint64_t end = file->archive ? ArchiveClose(file->archive) : 0;
    file->archive = nullptr;
    bool cut = file->modified && end;
    file->lock->Leave();
    ExeIoFileClose(file->conn, cut ? end : IO_FILE_DONT_TRUNCATE);
    CloseHandle(file->idleEvent);
    delete file;
}
