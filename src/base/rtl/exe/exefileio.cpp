// Queued reads and writes of the archive manager: content buffers and their completion,
// the bytes in flight and the throttle, the platform file of a disk-file object, the
// stand-alone write queue, text conversion of locked content and stream trailers.
#include <windows.h>
#include <cstring>
#include <new>
#include "base/compress/cmp.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/crc.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exefile_local.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

const uint32_t BUFFER_MAGIC      = 0x46627542;   // "BubF"
const unsigned BUFFER_ZERO_BYTES = 4;            // after the data: a wide NUL also after an odd count

// Under the manager lock.
static uint64_t         s_bytesInFlight;
static uint64_t         s_throttleLimit;
static ExeFileTraceProc s_trace;

//============================================================================
// Content buffers
//============================================================================

void * CExeBuffer::operator new (size_t, unsigned capacity) {
    return MEMALLOC((size_t)DataOffset() + capacity + BUFFER_ZERO_BYTES, 0);
}

void CExeBuffer::operator delete (void * ptr) {
    MemFree(ptr);
}

void CExeBuffer::operator delete (void * ptr, unsigned) {
    MemFree(ptr);
}

CExeBuffer * CExeBuffer::Create (unsigned capacity) {
    ASSERT(capacity <= MAX_ALLOC - DataOffset() - BUFFER_ZERO_BYTES);
    CExeBuffer * buffer = new (capacity) CExeBuffer();
    buffer->m_magic      = BUFFER_MAGIC;
    buffer->corrupt      = false;
    buffer->m_crc        = 0;
    buffer->extra        = 0;
    buffer->conn         = nullptr;
    buffer->m_ioId       = 0;
    buffer->m_lockCount  = 0;
    buffer->ioOwner      = nullptr;
    buffer->m_capacity   = capacity;
    buffer->m_op         = OP_READY;
    buffer->m_readResult = 0;
    buffer->writtenAgain = false;
    memset(buffer->Data() + capacity, 0, BUFFER_ZERO_BYTES);
    buffer->m_totalBytes = capacity;
    buffer->AddRef();
    return buffer;
}

CExeBuffer * CExeBuffer::FromData (const void * data) {
    ASSERT(data);
    CExeBuffer * buffer = (CExeBuffer *)((uint8_t *)const_cast<void *>(data) - DataOffset());
    ASSERT(buffer->m_magic == BUFFER_MAGIC);
    return buffer;
}

void CExeBuffer::SetTotal (unsigned bytes) {
    ASSERT(bytes <= m_capacity);
    m_totalBytes = bytes;
    memset(Data() + bytes, 0, BUFFER_ZERO_BYTES);   // within the block: it has that many past the capacity
}

void CExeBuffer::MarkCorrupt () {
    corrupt = true;
    extra   = 0;
    SetTotal(0);
}

void CExeBuffer::Lock () {
    if (!m_lockCount++)
        AddRef();
}

void CExeBuffer::Unlock () {
    ASSERT(m_lockCount);
    if (!--m_lockCount)
        Release();
}

void CExeBuffer::StartRead (CRefObject * owner, ExeIoFile * file, uint64_t offset, unsigned bytes) {
    ASSERT(m_op == OP_READY);
    ASSERT(m_totalBytes == bytes);
    AddRef();
    owner->AddRef();
    ioOwner = owner;
    s_bytesInFlight += bytes;
    corrupt = false;
    conn = file;
    ExeFileTrace(file, NOTIFY_FILE_READ, offset, bytes);
    m_ioId = ExeIoFileRead(file, offset, Data(), bytes, IO_OP_NOTIFY, 0);
    ASSERT(m_ioId);
    m_op = OP_READING;
}

void CExeBuffer::StartWrite (CRefObject * owner, ExeIoFile * file, uint64_t offset, unsigned bytes, unsigned param) {
    ASSERT(m_op == OP_READY);
    ASSERT(bytes <= m_totalBytes);
    ASSERT(!m_crc);
    AddRef();
    owner->AddRef();
    ioOwner = owner;
    s_bytesInFlight += bytes;
    conn = file;
    ExeFileTrace(file, NOTIFY_FILE_WRITE, offset, bytes);
    m_ioId = ExeIoFileWrite(file, offset, Data(), bytes, IO_OP_NOTIFY, param);
    ASSERT(m_ioId);
    m_op = OP_WRITING;
}

void CExeBuffer::Finish (unsigned code, unsigned result, unsigned bytes) {
    ASSERT((code == NOTIFY_FILE_READ) || (code == NOTIFY_FILE_WRITE));
    ASSERT((code != NOTIFY_FILE_READ) || (m_op == OP_READING));
    ASSERT((code != NOTIFY_FILE_WRITE) || (m_op == OP_WRITING));
    m_ioId = 0;
    conn   = nullptr;
    m_op   = OP_READY;
    ASSERT(s_bytesInFlight >= bytes);
    s_bytesInFlight -= bytes;
    if (code == NOTIFY_FILE_READ) {
        // A read that did not deliver every byte is never content, whatever the
        // stored check says: the platform zero-filled what it could not read.
        m_readResult = result;
        if (result || (m_crc && CrcCompute(0, Data(), m_totalBytes) != m_crc))
            MarkCorrupt();
        m_crc = 0;
    }
    CRefObject * owner = ioOwner;
    ioOwner = nullptr;
    owner->Release();
    Release();
}

//============================================================================
// Throttle and waits (the lock is held once on entry)
//============================================================================

void ExeThrottle () {
    CCritSect & lock = ExeFileMgrLock();
    for (unsigned n = 0; s_throttleLimit && s_bytesInFlight >= s_throttleLimit; ++n) {
        lock.Leave();
        ExeSleep(n ? 1 : 0);
        lock.Enter();
    }
}

void ExeSetThrottleLimit (uint64_t limit) {
    s_throttleLimit = limit;
}

uint64_t ExeGetThrottleLimit () {
    return s_throttleLimit;
}

void ExeWaitRead (CExeBuffer * buffer) {
    CCritSect & lock = ExeFileMgrLock();
    while (buffer->m_op == OP_READING) {
        ExeIoFile * file = buffer->conn;
        unsigned key = buffer->m_ioId;
        lock.Leave();
        ExeIoWait(file, key, INFINITE);
        lock.Enter();
    }
}

void ExeFileSetTrace (ExeFileTraceProc proc) {
    ExeFileMgrLock().Enter();
    s_trace = proc;
    ExeFileMgrLock().Leave();
}

void ExeFileTrace (ExeIoFile * conn, unsigned code, uint64_t offset, unsigned bytes) {
    if (s_trace)
        s_trace(conn, code, offset, bytes);
}

//============================================================================
// Disk files and their completions
//============================================================================

// On a worker thread. Reads report only to their buffer; writes, flushes and markers
// to the disk file that queued them (which counts them in ioCount), then the buffer.
static void Complete (ExeIoFile *, unsigned code, ExeIoNotify * notify, void ** userParam) {
    CCritSect & lock = ExeFileMgrLock();
    lock.Enter();
    CExeDiskFile * file = (CExeDiskFile *)*userParam;
    CExeBuffer * buffer = nullptr;
    if (code == NOTIFY_FILE_READ || code == NOTIFY_FILE_WRITE)
        buffer = CExeBuffer::FromData(notify->buffer);
    if (code != NOTIFY_FILE_READ)
        file->Notify(code, notify->result, notify->param);
    // An archive stream's own buffer (its owner is the stream record) whose write failed.
    CExeStream * again = nullptr;
    if (buffer && code == NOTIFY_FILE_WRITE && notify->result && file->kind == EXE_KIND_ARCHIVE
        && buffer->ioOwner != static_cast<CRefObject *>(file) && !buffer->writtenAgain) {
        again = static_cast<CExeStream *>(buffer->ioOwner);
        again->AddRef();
        buffer->AddRef();
    }
    if (buffer)
        buffer->Finish(code, notify->result, notify->bytes);
    if (again) {
        ExeStreamWriteAgain(again, buffer);
        buffer->Release();
        again->Release();
    }
    lock.Leave();
}

CExeDiskFile::CExeDiskFile (unsigned kindOfFile, const wchar_t fullPath[])
    : m_name(StrDup(fullPath)), conn(nullptr), ioError(0), ioCount(0), kind(kindOfFile), m_fileTime(0),
      m_closeSize(IO_FILE_DONT_TRUNCATE), m_writeFailures(0), m_idleEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {
    if (!m_idleEvent)
        ExeFatal("CreateEvent %#lx", GetLastError());
}

CExeDiskFile::~CExeDiskFile () {
    ASSERT(!ioCount);
    m_link.Unlink();
    if (conn)
        ExeIoFileClose(conn, m_closeSize);
    MemFree(const_cast<wchar_t *>(m_name));
    CloseHandle(m_idleEvent);
}

bool ExeDiskFileOpenConn (CExeDiskFile * file, unsigned flags, unsigned * error, uint64_t * size) {
    // Write access is tried first, exclusively; without FILE_OPEN_WRITE the platform
    // falls back to shared reading and reports the refused attempt.
    unsigned ioFlags = 0;
    if (flags & FILE_OPEN_WRITE)
        ioFlags = IO_OPEN_WRITE;
    else if (flags & FILE_OPEN_NO_WRITE_ACCESS)
        ioFlags = IO_OPEN_READ;
    file->conn = ExeIoFileOpen(file->m_name, Complete, error, ioFlags, 0, file, size, &file->m_fileTime);
    if (!file->conn)
        return false;
    file->ioError = *error;
    return true;
}

void CExeDiskFile::IoBegin () {
    if (!ioCount++) {
        AddRef();
        ResetEvent(m_idleEvent);
    }
}

void CExeDiskFile::IoEnd () {
    ASSERT(ioCount);
    if (!--ioCount) {
        SetEvent(m_idleEvent);
        Release();   // may free this object
    }
}

void CExeDiskFile::CountResult (unsigned code, unsigned result) {
    if (!result || (code != NOTIFY_FILE_WRITE && code != NOTIFY_FILE_FLUSH))
        return;
    ++m_writeFailures;
    LogMsg(2, "File %S: %s failed [%u]", m_name, code == NOTIFY_FILE_WRITE ? "write" : "flush", result);
}

void CExeDiskFile::WaitIdle () {
    CCritSect & lock = ExeFileMgrLock();
    for (;;) {
        lock.Enter();
        bool idle = !ioCount;
        lock.Leave();
        if (idle)
            return;
        WaitForSingleObject(m_idleEvent, INFINITE);
    }
}

//============================================================================
// Stand-alone write queue
//============================================================================

// A queued flush that first cuts the file at offset, or a plain one when that content's
// write failed. Writes and flushes carry their content's number to the notification.
void CExeStandalone::Truncate (uint64_t offset, unsigned content) {
    IoBegin();
    ++m_flushCount;
    if (WriteFailed(content))
        offset = IO_FILE_DONT_TRUNCATE;
    else
        m_highestWritten = offset;
    ExeFileTrace(conn, NOTIFY_FILE_FLUSH, offset, 0);
    ExeIoFileFlush(conn, offset, true, content);
}

void CExeStandalone::Issue (CExeBuffer * buffer, bool flushBeforeIssue, uint64_t offset, unsigned bytes) {
    const bool truncate = !buffer;
    ASSERT(!truncate || (!bytes && !flushBeforeIssue));
    const bool busy = m_flushCount || m_writeCount || !m_queue.Empty();
    if (truncate && !busy) {
        Truncate(offset, m_content);
        return;
    }
    if (!truncate && !busy && !flushBeforeIssue) {
        ASSERT(!m_writeCount);
        IoBegin();
        ++m_writeCount;
        if (offset + bytes > m_highestWritten)
            m_highestWritten = offset + bytes;
        buffer->StartWrite(this, conn, offset, bytes, m_content);
        return;
    }

    if (m_queue.Empty())
        AddRef();
    ExeWriteRequest * request = new ExeWriteRequest;
    request->offset           = offset;
    request->bytes            = bytes;
    request->flushBeforeIssue = flushBeforeIssue;
    request->content          = m_content;
    request->buffer           = buffer;
    if (buffer)
        buffer->AddRef();
    m_queue.LinkTail(request);
    if (flushBeforeIssue && !busy) {
        IoBegin();
        ++m_flushCount;
        ExeFileTrace(conn, NOTIFY_FILE_FLUSH, IO_FILE_DONT_TRUNCATE, 0);
        ExeIoFileFlush(conn, IO_FILE_DONT_TRUNCATE, true, 0);
    }
}

void CExeStandalone::IssueHead () {
    ASSERT(!m_writeCount);
    // A head that waits for its content's tail to be on disk is not written over the old
    // content once that tail failed: the old content stays whole.
    ExeWriteRequest * request = m_queue.Head();
    while (request && request->buffer && request->flushBeforeIssue && WriteFailed(request->content)) {
        LogMsg(2, "File %S: the new content's tail was not written; the old content is kept", m_name);
        m_queue.Unlink(request);
        request->buffer->Release();
        delete request;
        request = m_queue.Head();
    }
    if (!request) {
        Release();   // the queue's reference; the operation being reported holds the object
        return;
    }
    if (CExeBuffer * buffer = request->buffer) {
        IoBegin();
        ++m_writeCount;
        if (request->offset + request->bytes > m_highestWritten)
            m_highestWritten = request->offset + request->bytes;
        buffer->StartWrite(this, conn, request->offset, request->bytes, request->content);
        buffer->Release();
    }
    else {
        Truncate(request->offset, request->content);
    }
    m_queue.Unlink(request);
    delete request;
    if (m_queue.Empty())
        Release();   // the operation just queued holds the object
}

void CExeStandalone::Notify (unsigned code, unsigned result, unsigned content) {
    CountResult(code, result);
    if (code == NOTIFY_FILE_WRITE && result)
        m_failedContent = content;
    if (code == NOTIFY_FILE_FLUSH)
        --m_flushCount;
    else if (code == NOTIFY_FILE_WRITE)
        --m_writeCount;
    if (ExeWriteRequest * head = m_queue.Head()) {
        if (code == NOTIFY_FILE_WRITE) {
            if (head->flushBeforeIssue) {
                IoBegin();
                ++m_flushCount;
                ExeFileTrace(conn, NOTIFY_FILE_FLUSH, IO_FILE_DONT_TRUNCATE, 0);
                ExeIoFileFlush(conn, IO_FILE_DONT_TRUNCATE, true, 0);
            }
            else {
                IssueHead();
            }
        }
        else if (code == NOTIFY_FILE_FLUSH && !m_flushCount) {
            IssueHead();
        }
    }
    IoEnd();
}

//============================================================================
// Text
//============================================================================

const void * ExeFileLockText (const void * data, unsigned bytes, unsigned * bytesOut) {
    ASSERT(bytesOut);
    CCritSect & lock = ExeFileMgrLock();
    lock.Enter();
    CExeBuffer * source = CExeBuffer::FromData(data);
    const uint8_t * src = (const uint8_t *)data;
    if (bytes >= 2 && src[0] == 0xFF && src[1] == 0xFE) {
        lock.Leave();
        *bytesOut = bytes;
        return data;
    }

    CExeBuffer * text;
    if (bytes >= 2 && src[0] == 0xFE && src[1] == 0xFF) {
        // Big-endian units: every unit swapped (an odd last byte is kept).
        text = CExeBuffer::Create(bytes);
        uint8_t * dst = text->Data();
        for (unsigned i = 0; i + 1 < bytes; i += 2) {
            dst[i]     = src[i + 1];
            dst[i + 1] = src[i];
        }
        if (bytes & 1)
            dst[bytes - 1] = src[bytes - 1];
    }
    else {
        // The ANSI code page; the source is terminated by its buffer's zero bytes, and
        // the result's terminator falls on the new buffer's.
        ASSERT(bytes <= (MAX_ALLOC - 2) / 2);
        text = CExeBuffer::Create(2 * bytes + 2);
        memset(text->Data(), 0, text->m_capacity);
        wchar_t * dst = (wchar_t *)text->Data();
        dst[0] = 0xFEFF;
        OsAnsiToWide(dst + 1, (const char *)src, bytes + 1);
    }
    text->corrupt = source->corrupt;   // an unreadable file stays one as text
    source->Unlock();
    text->Lock();
    text->Release();
    *bytesOut = text->m_totalBytes;
    const void * result = text->Data();
    lock.Leave();
    return result;
}

bool ExeFileLockFailed (const void * data) {
    CCritSect & lock = ExeFileMgrLock();
    lock.Enter();
    const bool failed = CExeBuffer::FromData(data)->corrupt;
    lock.Leave();
    return failed;
}

//============================================================================
// Trailers
//============================================================================

const unsigned TRAILER_HEAD_BYTES  = 4;
const unsigned TRAILER_TAG_SIZE    = 0x8001;   // payload: the u32 uncompressed size
const unsigned TRAILER_TAG_KNOWN   = 0x8000;   // tags from here up must be understood

bool ExeParseTrailer (const uint8_t data[], unsigned totalBytes, unsigned extraBytes, bool * expanded,
    unsigned * bytes) {
    *expanded = false;
    *bytes    = 0;
    if (extraBytes > totalBytes)
        return false;
    const unsigned compressedBytes = totalBytes - extraBytes;
    const uint8_t * record = data + compressedBytes;
    unsigned left = extraBytes;
    while (left) {
        if (left < TRAILER_HEAD_BYTES)
            return false;
        const unsigned length = record[0] | record[1] << 8;
        const unsigned tag    = record[2] | record[3] << 8;
        if (length < TRAILER_HEAD_BYTES || length > left)
            return false;
        if (tag == TRAILER_TAG_SIZE) {
            if (length != 8 || *expanded)
                return false;
            *expanded = true;
            *bytes = record[4] | record[5] << 8 | record[6] << 16 | (unsigned)record[7] << 24;
        }
        else if (tag >= TRAILER_TAG_KNOWN) {
            return false;
        }
        record += length;
        left   -= length;
    }
    if (!*expanded) {
        *bytes = compressedBytes;
        return true;
    }
    // A size the compressed bytes cannot produce, or one no buffer can hold, is
    // damage: nothing of that size is allocated.
    return *bytes <= CmpMaxDecompressedBytes(compressedBytes)
        && *bytes <= MAX_ALLOC - CExeBuffer::DataOffset() - BUFFER_ZERO_BYTES;
}
