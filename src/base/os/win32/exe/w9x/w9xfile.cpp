// Disk files: opened synchronously, then read, written and flushed by work items on
// the worker threads, each file's operations one at a time in queue order.
#include <windows.h>
#include <atomic>
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/osprocess.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/mem.h"

namespace {

// Turns calls on an open disk file into work items and reports their results through the owner's
// notify procedure. The slot functions fill an ExeIoNotify record, Queue wraps it in an operation
// for the work queue, and a worker comes back through Run, which executes it under m_lock and then
// notifies. With IO_OP_SYNC a read or write skips the queue and runs on the calling thread. The
// count m_queued and the flag m_closing decide whether Close or the last Run closes the system
// handle.
struct W9xFileOp {
    unsigned    kind;        // NOTIFY_FILE_*
    bool        notify;
    bool        fail;        // tests: run through a handle that cannot write
    ExeIoNotify record;
};

class CW9xFile : public CW9xWork {
public:
    CW9xFile (HANDLE handle, ExeIoNotifyProc notifyProc, void * userParam)
        : m_handle(handle), m_notifyProc(notifyProc), m_userParam(userParam), m_queued(0), m_closing(false) {}
    ~CW9xFile () override;

    void Run (void * param, CCritSect * workLock, unsigned key) override;
    void FreeParam (void * param) override { delete (W9xFileOp *)param; }

    unsigned Queue (unsigned kind, bool notify, const ExeIoNotify & record);
    void     Execute (W9xFileOp * op);
    void     SetEnd (uint64_t size);
    void     Close (uint64_t size);
    HANDLE   Handle () const { return m_handle; }

private:
    CCritSect       m_lock;
    HANDLE          m_handle;
    ExeIoNotifyProc m_notifyProc;
    void *          m_userParam;

    // The system handle is closed when the file is closed and its queued operations
    // have run, before the last one's notification: a worker still finishing that
    // notification must not keep the file locked against the next exclusive open.
    CCritSect       m_closeLock;
    unsigned        m_queued;
    bool            m_closing;
};

} // namespace

static CW9xFile * ToFile (ExeIoFile * file) {
    ASSERT(file);
    return reinterpret_cast<CW9xFile *>(file);
}

static ExeIoFile * ToHandle (CW9xFile * file) {
    return reinterpret_cast<ExeIoFile *>(file);
}

static bool Seek (HANDLE handle, uint64_t offset) {
    LARGE_INTEGER distance;
    distance.QuadPart = (LONGLONG)offset;
    return SetFilePointerEx(handle, distance, nullptr, FILE_BEGIN) != FALSE;
}

// Ends the process. The message box holds the calling thread until it is dismissed; for a queued
// write m_lock is held meanwhile, so later operations of that file wait.
[[noreturn]] static void DiskFull () {
    MessageBoxA(nullptr, "Disk full!", OsGetMessageBoxName(), MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
    FileNotifyCrash();
    TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(1);
}

// The read or write itself; returns the file error code.
static unsigned Transfer (HANDLE handle, unsigned kind, uint64_t offset, void * buffer, unsigned bytes) {
    if (!Seek(handle, offset)) {
        unsigned error = ExeIoMapError();
        if (kind == NOTIFY_FILE_READ)   // nothing was read: the whole buffer reads as zeros
            memset(buffer, 0, bytes);
        return error;
    }
    DWORD done = 0;
    if (kind == NOTIFY_FILE_READ) {
        BOOL ok = ReadFile(handle, buffer, bytes, &done, nullptr);
        unsigned error = ok ? IO_ERROR_SUCCESS : ExeIoMapError();
        if (done < bytes)   // keep the buffer defined, but the caller is told
            memset((uint8_t *)buffer + done, 0, bytes - done);
        // Example: 100 bytes wanted at offset 50 of a 120-byte file give done = 70; the last 30
        // bytes are zeroed and the result is a short read. A system error takes precedence.
        if (!error && done < bytes)
            error = IO_ERROR_SHORT_READ;
        return error;
    }
    if (!WriteFile(handle, buffer, bytes, &done, nullptr)) {
        if (GetLastError() == ERROR_DISK_FULL || GetLastError() == ERROR_HANDLE_DISK_FULL)
            DiskFull();
        return ExeIoMapError();
    }
    return done == bytes ? IO_ERROR_SUCCESS : IO_ERROR_PATH;
}

CW9xFile::~CW9xFile () {
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
}

// Nothing may be queued after this. m_closing and m_queued change under one lock, so one side
// alone closes the handle: Close if nothing is queued, otherwise the Run that brings the count to
// 0.
void CW9xFile::Close (uint64_t size) {
    if (size != IO_FILE_DONT_TRUNCATE)
        SetEnd(size);
    m_closeLock.Enter();
    m_closing = true;
    const bool closeNow = !m_queued;
    m_closeLock.Leave();
    if (closeNow) {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
}

// A queued flush gets here from Run, which already holds m_lock, so the lock has to let the same
// thread enter it again.
void CW9xFile::SetEnd (uint64_t size) {
    ASSERT(size != IO_FILE_DONT_TRUNCATE);
    // The file position is shared: it must not move between a running operation's
    // positioning and its transfer (close calls this off the workers).
    m_lock.Enter();
    if (Seek(m_handle, size) || GetLastError() == NO_ERROR)
        SetEndOfFile(m_handle);
    m_lock.Leave();
}

void CW9xFile::Execute (W9xFileOp * op) {
    ExeIoNotify & rec = op->record;
    HANDLE handle = m_handle;
    if (op->fail && op->kind == NOTIFY_FILE_READ) {
        // Cut short as at the end of the file: the system reads the first half only.
        const unsigned half = rec.bytes / 2;
        // With bytes = 7, half is 3: 3 bytes are read and the last 4 are zeroed. An error from
        // Transfer itself is kept.
        rec.result = Transfer(handle, op->kind, rec.offset, rec.buffer, half);
        memset((uint8_t *)rec.buffer + half, 0, rec.bytes - half);
        if (!rec.result)
            rec.result = IO_ERROR_SHORT_READ;
        return;
    }
    // For the other kinds the failure comes from the system: the duplicate has read access alone,
    // so WriteFile and FlushFileBuffers refuse it.
    if (op->fail && !DuplicateHandle(GetCurrentProcess(), m_handle, GetCurrentProcess(), &handle, GENERIC_READ,
            FALSE, 0))
        ExeFatal("DuplicateHandle %#lx", GetLastError());
    switch (op->kind) {
        case NOTIFY_FILE_READ:
        case NOTIFY_FILE_WRITE:
            rec.result = Transfer(handle, op->kind, rec.offset, rec.buffer, rec.bytes);
            break;
        case NOTIFY_FILE_FLUSH:
            // SetEnd works on m_handle, so a flush made to fail still sets the size.
            if (rec.size != IO_FILE_DONT_TRUNCATE)
                SetEnd(rec.size);
            rec.result = FlushFileBuffers(handle) ? IO_ERROR_SUCCESS : ExeIoMapError();
            break;
        case NOTIFY_FILE_MARKER:
            break;
        default:
            ASSERT_SWITCH(op->kind);
    }
    if (handle != m_handle)
        CloseHandle(handle);
}

// The order matters: execute under m_lock, count down and maybe close the handle, then notify with
// no lock held. The other worker can therefore start this file's next operation while the
// notification is still running. FreeParam, not this method, deletes op.
void CW9xFile::Run (void * param, CCritSect * workLock, unsigned key) {
    W9xFileOp * op = (W9xFileOp *)param;
    // Taking the file's lock before leaving the work lock keeps the next operation of
    // this file from starting first.
    m_lock.Enter();
    workLock->Leave();
    Execute(op);
    m_lock.Leave();
    m_closeLock.Enter();
    const bool closeNow = !--m_queued && m_closing;
    m_closeLock.Leave();
    if (closeNow) {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    if (op->notify) {
        op->record.key = key;
        m_notifyProc(ToHandle(this), op->kind, &op->record, &m_userParam);
    }
}

static std::atomic<unsigned> s_failKind;
static std::atomic<unsigned> s_failCountdown;

// Makes the n-th operation of this kind queued from now on fail; 0 turns it off. Clearing the
// countdown first keeps an operation queued in between from using up the old number.
void W9xFileFailQueued (unsigned kind, unsigned n) {
    s_failCountdown = 0;
    s_failKind = kind;
    s_failCountdown = n;
}

// Returns the key that the notification will carry. The record is copied but its buffer is a plain
// pointer, so the caller's memory must stay valid until the operation has run.
unsigned CW9xFile::Queue (unsigned kind, bool notify, const ExeIoNotify & record) {
    W9xFileOp * op = new W9xFileOp;
    op->kind   = kind;
    op->notify = notify;
    op->fail   = false;
    op->record = record;
    if (kind == s_failKind) {
        // After W9xFileFailQueued(kind, 3) three calls take 3, 2 and 1, and the one that took 1 is
        // marked to fail. A failed exchange reloads n, so two threads cannot take the same number.
        unsigned n = s_failCountdown;
        while (n && !s_failCountdown.compare_exchange_weak(n, n - 1)) {
        }
        op->fail = n == 1;
    }
    // Counted before the item is queued, because a worker may run it and count down before
    // W9xQueueWork returns.
    m_closeLock.Enter();
    ASSERT(!m_closing);
    ++m_queued;
    m_closeLock.Leave();
    return W9xQueueWork(this, op);
}

//============================================================================
// Slots
//============================================================================

void * W9xBufferAlloc (unsigned bytes) {
    return MEMALLOC(bytes, 0);
}

void W9xBufferFree (void * buffer) {
    MemFree(buffer);
}

// Takes over the handle: closed on failure, owned by the new object on success. Pipes, consoles
// and other non-disk handles count as not found. The reference added here is the one W9xFileClose
// releases.
static ExeIoFile * FinishOpen (HANDLE handle, ExeIoNotifyProc proc, unsigned * error, void * userParam,
    uint64_t * size, uint64_t * fileTime) {
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        *error = IO_ERROR_NOT_FOUND;
        return nullptr;
    }
    if (size) {
        LARGE_INTEGER value;
        if (!GetFileSizeEx(handle, &value)) {
            *error = ExeIoMapError();
            CloseHandle(handle);
            return nullptr;
        }
        *size = (uint64_t)value.QuadPart;
    }
    if (fileTime) {
        FILETIME ft = {};
        GetFileTime(handle, nullptr, nullptr, &ft);
        *fileTime = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    }
    CW9xFile * file = new CW9xFile(handle, proc, userParam);
    file->AddRef();
    return ToHandle(file);
}

// Tries exclusive read and write access, then shared reading. IO_OPEN_WRITE allows no fallback and
// creates a missing file unless IO_OPEN_NO_CREATE is set; IO_OPEN_READ skips the first attempt;
// with neither flag a refused first attempt leads to the second. A file opened for reading comes
// back with an error too, telling why it cannot be written.
ExeIoFile * W9xFileOpen (const wchar_t path[], ExeIoNotifyProc proc, unsigned * error, unsigned flags,
    void * userParam, uint64_t * size, uint64_t * fileTime) {
    const unsigned FLAGS = IO_OPEN_WRITE | IO_OPEN_READ;
    ASSERT((flags & FLAGS) != FLAGS);

    HANDLE handle = INVALID_HANDLE_VALUE;
    if (flags & IO_OPEN_READ) {
        *error = IO_ERROR_SHARING;
    }
    else {
        DWORD disposition = ((flags & IO_OPEN_WRITE) && !(flags & IO_OPEN_NO_CREATE)) ? OPEN_ALWAYS : OPEN_EXISTING;
        handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        *error = handle == INVALID_HANDLE_VALUE ? ExeIoMapError() : IO_ERROR_SUCCESS;
        if (handle == INVALID_HANDLE_VALUE && (flags & IO_OPEN_WRITE))
            return nullptr;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            *error = ExeIoMapError();
            return nullptr;
        }
    }
    unsigned writeError = *error;
    ExeIoFile * file = FinishOpen(handle, proc, error, userParam, size, fileTime);
    if (file)
        *error = writeError;
    return file;
}

ExeIoFile * W9xFileOpenEx (const wchar_t path[], ExeIoNotifyProc proc, unsigned * error, unsigned access,
    unsigned disposition, unsigned share, unsigned attributes, void * userParam, uint64_t * size,
    uint64_t * fileTime) {
    HANDLE handle = CreateFileW(path, access, share, nullptr, disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = ExeIoMapError();
        return nullptr;
    }
    *error = IO_ERROR_SUCCESS;
    return FinishOpen(handle, proc, error, userParam, size, fileTime);
}

// Gives up the opener's reference, so the handle must not be used afterwards. Operations still
// queued hold their own references and run to their end.
void W9xFileClose (ExeIoFile * handle, uint64_t size) {
    CW9xFile * file = ToFile(handle);
    file->Close(size);
    file->Release();
}

static unsigned ReadWrite (ExeIoFile * handle, unsigned kind, uint64_t offset, void * buffer, unsigned bytes,
    unsigned flags, unsigned param) {
    CW9xFile * file = ToFile(handle);
    // The flag decides what the caller gets: a file error code with IO_OP_SYNC and no
    // notification, otherwise the key of the queued operation.
    if (flags & IO_OP_SYNC)
        return Transfer(file->Handle(), kind, offset, buffer, bytes);
    ExeIoNotify record = {};
    record.param  = param;
    record.offset = offset;
    record.buffer = buffer;
    record.bytes  = bytes;
    record.size   = IO_FILE_DONT_TRUNCATE;
    return file->Queue(kind, (flags & IO_OP_NOTIFY) != 0, record);
}

unsigned W9xFileRead (ExeIoFile * file, uint64_t offset, void * buffer, unsigned bytes, unsigned flags,
    unsigned param) {
    return ReadWrite(file, NOTIFY_FILE_READ, offset, buffer, bytes, flags, param);
}

unsigned W9xFileWrite (ExeIoFile * file, uint64_t offset, const void * buffer, unsigned bytes, unsigned flags,
    unsigned param) {
    return ReadWrite(file, NOTIFY_FILE_WRITE, offset, const_cast<void *>(buffer), bytes, flags, param);
}

unsigned W9xFileFlush (ExeIoFile * file, uint64_t size, bool notify, unsigned param) {
    ExeIoNotify record = {};
    record.param = param;
    record.size  = size;
    return ToFile(file)->Queue(NOTIFY_FILE_FLUSH, notify, record);
}

// Does no I/O. Since a file's operations run in queue order, its notification tells that those
// queued earlier have been executed, though their notifications may still be running on the other
// worker.
unsigned W9xFileMarker (ExeIoFile * file, bool notify, unsigned param) {
    ExeIoNotify record = {};
    record.param = param;
    record.size  = IO_FILE_DONT_TRUNCATE;
    return ToFile(file)->Queue(NOTIFY_FILE_MARKER, notify, record);
}

// Acts at once on the calling thread, outside the queue, so the handle must still be open.
void W9xFileSetTime (ExeIoFile * file, uint64_t fileTime) {
    FILETIME ft;
    ft.dwLowDateTime  = (DWORD)fileTime;
    ft.dwHighDateTime = (DWORD)(fileTime >> 32);
    SetFileTime(ToFile(file)->Handle(), nullptr, nullptr, &ft);
}
