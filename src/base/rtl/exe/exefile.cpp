// The archive manager: the table of open disk files, archive records with the engine's
// six I/O procedures, stream records, and the stand-alone files.
#include <cstring>
#include "base/compress/cmp.h"
#include "base/os/win32/exe/errdump/errdump.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exefile_local.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

// Serves opens, reads, writes and closes of disk files, with one object per path that later opens
// share by reference. Stream content passes through the archive engine, which calls back into the
// I/O procedures here; m_activeFile, set around each engine read or write of a stream, tells those
// callbacks whose buffer is meant. Results for the archive itself come back through Notify. A
// stream's stored bytes stay in its buffer until a lock makes Expand check them and swap in the
// expanded form. Helpers that touch records or the table without taking CMgrLock rely on their
// caller holding it.
const unsigned TRAILER_SIZE_BYTES    = 8;           // {u16 8, u16 0x8001, u32 uncompressed size}
const unsigned STANDALONE_MAX_BYTES  = 0x7FFF0000;  // what one buffer can hold of a file read whole

namespace {

// Built before main; the table keyed by full path, compared without regard to case.
struct ExeFileState {
    CCritSect           lock;
    THash<CExeDiskFile> table;
    ExeFileState () { table.Init(&CExeDiskFile::m_link, &CExeDiskFile::m_name); }
};

// The static is built by the first call, so the lock and the initialized table exist for whichever
// caller gets here first.
ExeFileState & State () {
    static ExeFileState s_state;
    return s_state;
}

// Holds the manager lock for a scope.
class CMgrLock {
public:
    CMgrLock () { State().lock.Enter(); }
    ~CMgrLock () { State().lock.Leave(); }
    CMgrLock (const CMgrLock &) = delete;
    CMgrLock & operator= (const CMgrLock &) = delete;
};

} // namespace

// For callers that must hold the lock across several steps: ExeArchiveCopy enters it for its whole
// loop and leaves it only around the progress call.
CCritSect & ExeFileMgrLock () {
    return State().lock;
}

//============================================================================
// Disk files
//============================================================================

// An object already open for the path, with a reference taken; null with *error set
// when it cannot be shared, or with *error 0 when there is none.
static CExeDiskFile * FindDiskFile (const wchar_t fullPath[], unsigned kind, unsigned flags, unsigned * error) {
    *error = FILE_SUCCESS;
    CExeDiskFile * file = State().table.FindStrI(fullPath);
    if (!file)
        return nullptr;
    // The kind decides which class the callers cast the result to, so a path open as the other
    // kind has to be refused before any cast.
    if (file->kind != kind) {
        *error = FILE_ERROR_SHARING;
        return nullptr;
    }
    // An object that carries an ioError can still be shared by readers; a writer is turned away
    // with that same error.
    if ((flags & FILE_OPEN_WRITE) && file->ioError) {
        *error = file->ioError;
        return nullptr;
    }
    // Taken only after both refusals, so a failed lookup leaves the count as it was.
    file->AddRef();
    return file;
}

// Opens the platform file of a new object and enters it in the table; the caller holds
// the one reference. On failure the object is freed.
static bool AddDiskFile (CExeDiskFile * file, unsigned flags, unsigned * error, uint64_t * size) {
    // The reference comes before the open so that the Release on failure has one to drop and frees
    // the object.
    file->AddRef();
    if (!ExeDiskFileOpenConn(file, flags, error, size)) {
        file->Release();
        return false;
    }
    // Entered only once the open has succeeded, so a path that failed to open is not found by the
    // next caller. The hash has to ignore case as FindStrI does, or the lookup would miss the
    // entry.
    State().table.Add(file, StrHashI(file->m_name));
    return true;
}

// Shared by both kinds.
static void DiskFileRelease (CExeDiskFile * file) {
    ASSERT(file);
    // The last Release runs the destructor under this lock, so no other thread can find the object
    // in the table while it is being torn down. The lock is the manager's, not the file's, and can
    // still be left after the file is gone.
    CMgrLock lock;
    file->Release();
}

static unsigned DiskFileWriteFailures (CExeDiskFile * file) {
    ASSERT(file);
    CMgrLock lock;
    return file->m_writeFailures;
}

static void SetError (unsigned * error, unsigned value) {
    if (error)
        *error = value;
}

//============================================================================
// Archive records and the engine's procedures (user: the record; the lock is held)
//============================================================================

static unsigned SyncRead (void * user, uint64_t offset, void * buffer, unsigned bytes) {
    return ExeIoFileRead(((CExeArchive *)user)->conn, offset, buffer, bytes, IO_OP_SYNC, 0);
}

static unsigned SyncWrite (void * user, uint64_t offset, const void * data, unsigned bytes) {
    CExeArchive * archive = (CExeArchive *)user;
    archive->modified = true;
    return ExeIoFileWrite(archive->conn, offset, data, bytes, IO_OP_SYNC, 0);
}

static void AsyncRead (void * user, uint64_t offset, void * fileBuffer, unsigned bytes) {
    CExeArchive * archive = (CExeArchive *)user;
    // The engine has to read straight into the buffer of the stream being opened. A read requested
    // outside ExeStreamOpenForReading's call, with no active record, stops here.
    ASSERT(archive->m_activeFile && (archive->m_activeFile->buffer->Data() == fileBuffer));
    archive->m_activeFile->buffer->StartRead(archive->m_activeFile, archive->conn, offset, bytes);
}

// The engine may reuse its memory at once: what is not a stream's own buffer is
// written from a copy, which the pending write keeps alive. The tag travels as the
// operation's parameter and comes back to the engine with the result.
static void AsyncWrite (void * user, uint64_t offset, const void * data, unsigned bytes, unsigned tag) {
    CExeArchive * archive = (CExeArchive *)user;
    archive->modified = true;
    archive->IoBegin();
    CExeStream * active = archive->m_activeFile;
    // Comparing the data pointer tells a stream's content from the engine's own blocks, which may
    // also be written while a stream is active. A stream's buffer is written in place without a
    // copy.
    if (active && active->buffer->Data() == data) {
        active->buffer->StartWrite(active, archive->conn, offset, bytes, tag);
        return;
    }
    CExeBuffer * copy = CExeBuffer::Create(bytes);
    memcpy(copy->Data(), data, bytes);
    copy->StartWrite(archive, archive->conn, offset, bytes, tag);
    // Drops the reference from Create, leaving the copy to the pending write.
    copy->Release();
}

static void FlushRequest (void * user) {
    CExeArchive * archive = (CExeArchive *)user;
    archive->IoBegin();
    ExeFileTrace(archive->conn, NOTIFY_FILE_FLUSH, IO_FILE_DONT_TRUNCATE, 0);
    ExeIoFileFlush(archive->conn, IO_FILE_DONT_TRUNCATE, true, 0);
}

static void MarkerRequest (void * user) {
    CExeArchive * archive = (CExeArchive *)user;
    archive->IoBegin();
    ExeIoFileMarker(archive->conn, true, 0);
}

static const ArchiveIoProcs s_procs     = { SyncRead, SyncWrite, AsyncRead, AsyncWrite, FlushRequest, MarkerRequest };
// The write, flush and marker slots are null: an engine given this table must not call them.
// ExeArchiveOpen picks it when the object carries an ioError.
static const ArchiveIoProcs s_readProcs = { SyncRead, nullptr, AsyncRead, nullptr, nullptr, nullptr };

CExeArchive::CExeArchive (const wchar_t fullPath[])
    : CExeDiskFile(EXE_KIND_ARCHIVE, fullPath), m_activeFile(nullptr), m_archiveMgr(nullptr), writable(false),
      modified(false) {
    m_hashTable.Init(&CExeStream::m_link, &CExeStream::m_uniqueId);
}

CExeArchive::~CExeArchive () {
    // Each record holds a reference to its archive, so records left here mean that the counts do
    // not match. They are listed in the error report before the assertion stops the program.
    if (m_hashTable.Head()) {
        TArray<char> text;
        for (const CExeStream * record = m_hashTable.Head(); record; record = m_hashTable.Next(record))
            StrAppendPrintfA(&text, "File 0x%x:0x%x\r\n", record->fileId, record->stream);
        ErrAddReportSection("Open files", text.Ptr());
        ASSERT(!m_hashTable.Head());
    }
    if (m_archiveMgr) {
        // Runs before modified is tested, so a write that closing makes through SyncWrite counts
        // too. An end of 0, or an archive that nothing modified, leaves m_closeSize alone.
        uint64_t end = ArchiveClose(m_archiveMgr);
        if (modified && end)
            m_closeSize = end;
    }
}

// Completion of an operation that was started in the archive's own name. The engine is told before
// IoEnd, so a thread in WaitIdle is not let go while the result is still to be handled;
// m_archiveMgr is null until ArchiveOpen has returned.
void CExeArchive::Notify (unsigned code, unsigned result, unsigned param) {
    if (result && (code == NOTIFY_FILE_WRITE || code == NOTIFY_FILE_FLUSH))
        ++m_writeFailures;   // the engine logs it and fails the commit
    if (m_archiveMgr)
        ArchiveOnNotify(m_archiveMgr, code, result, param);
    IoEnd();
}

CExeArchive * ExeArchiveOpen (const wchar_t fullPath[], unsigned flags, unsigned * error, ArchiveProgressProc progress) {
    ASSERT(fullPath);
    ASSERT(error);
    flags |= FILE_OPEN_READ;
    CMgrLock lock;
    CExeArchive * archive = (CExeArchive *)FindDiskFile(fullPath, EXE_KIND_ARCHIVE, flags, error);
    if (archive) {
        // An engine opened for reading never writes: a writer cannot share it.
        if ((flags & FILE_OPEN_WRITE) && !archive->writable) {
            // Gives back the reference that FindDiskFile took; without this the refused open would
            // keep the archive from ever closing.
            archive->Release();
            *error = FILE_ERROR_ACCESS;
            return nullptr;
        }
        return archive;
    }
    if (*error)
        return nullptr;

    archive = new CExeArchive(fullPath);
    uint64_t size = 0;
    if (!AddDiskFile(archive, flags, error, &size))
        return nullptr;
    archive->writable = (flags & FILE_OPEN_WRITE) != 0;
    unsigned ioError = 0;
    // The procedures follow ioError, while the engine learns from the writable argument whether it
    // was opened for writing.
    archive->m_archiveMgr = ArchiveOpen(size, archive->writable, archive->ioError ? s_readProcs : s_procs, archive,
        progress, &ioError);
    if (!archive->m_archiveMgr) {
        // Frees the object again. With no engine set, the destructor skips ArchiveClose and sets
        // no new file size.
        archive->Release();
        *error = ioError ? ioError : FILE_ERROR_NO_ARCHIVE;
        return nullptr;
    }
    *error = FILE_SUCCESS;
    return archive;
}

void ExeArchiveAddRef (CExeArchive * archive) {
    ASSERT(archive);
    CMgrLock lock;
    archive->AddRef();
}

void ExeArchiveRelease (CExeArchive * archive) {
    DiskFileRelease(archive);
}

uint64_t ExeArchiveGetTime (CExeArchive * archive) {
    ASSERT(archive);
    return archive->m_fileTime;
}

// The engine belongs to the archive, whose destructor closes it: the pointer lasts no longer than
// the caller's reference. This takes no lock, so the caller enters ExeFileMgrLock around its
// engine calls.
CArchive * ExeArchiveGetEngine (CExeArchive * archive) {
    ASSERT(archive);
    return archive->m_archiveMgr;
}

bool ExeFileExists (CExeArchive * archive, uint32_t fileId, unsigned stream) {
    ASSERT(archive);
    CMgrLock lock;
    return ArchiveFindStream(archive->m_archiveMgr, fileId, stream, nullptr);
}

bool ExeFileDelete (CExeArchive * archive, uint32_t fileId) {
    ASSERT(archive);
    CMgrLock lock;
    // Set even when the delete then finds nothing; the destructor uses it to decide whether the
    // end that ArchiveClose reports becomes the file's size.
    archive->modified = true;
    return ArchiveDeleteFile(archive->m_archiveMgr, fileId);
}

bool ExeFileLink (CExeArchive * archive, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(archive);
    CMgrLock lock;
    archive->modified = true;
    return ArchiveLinkFile(archive->m_archiveMgr, linkFileId, existingFileId);
}

bool ExeFileGetIdRange (CExeArchive * archive, uint32_t fileId, uint32_t * lowest, uint32_t * highest) {
    ASSERT(archive);
    CMgrLock lock;
    return ArchiveGetIdRange(archive->m_archiveMgr, fileId, lowest, highest);
}

void ExeFileSetAutoCommit (CExeArchive * archive, bool autoCommit) {
    ASSERT(archive);
    CMgrLock lock;
    ArchiveSetAutoCommit(archive->m_archiveMgr, autoCommit);
}

void ExeFileEnum (CExeArchive * archive, TArray<ArchiveEnumRecord> * records) {
    ASSERT(archive);
    CMgrLock lock;
    ArchiveEnumFiles(archive->m_archiveMgr, records);
}

unsigned ExeArchiveGetWriteFailures (CExeArchive * archive) {
    return DiskFileWriteFailures(archive);
}

void ExeArchiveWaitIdle (CExeArchive * archive) {
    ASSERT(archive);
    // No manager lock is taken here, so other threads can go on using the manager during the wait.
    archive->WaitIdle();
}

//============================================================================
// Stream records
//============================================================================

CExeStream::CExeStream (CExeArchive * archive, uint32_t id, unsigned streamNumber)
    : m_set(false), m_uniqueId(0), owner(archive), fileId(id), stream((uint8_t)streamNumber), buffer(nullptr),
      m_stored(nullptr) {
    // The record keeps the number in one byte: 0x100 would be stored as 0 and name another stream.
    ASSERT(streamNumber <= 0xFF);
    owner->AddRef();
}

// A record is in the table only once KeyRecord has set m_set, so one that was never keyed skips
// the removal. The owner is released last because the removal still needs its table, and that
// release may free the archive.
CExeStream::~CExeStream () {
    if (m_set)
        owner->m_hashTable.Remove(this);
    if (buffer)
        buffer->Release();
    owner->Release();
}

// Takes over the caller's reference to newBuffer without adding one, and drops the record's
// reference to the old buffer.
void CExeStream::SetBuffer (CExeBuffer * newBuffer) {
    if (buffer)
        buffer->Release();
    buffer = newBuffer;
}

// Null has two meanings: the archive has no such stream, or it has one that nobody holds a record
// for. WriteBuffer makes a new record in both cases.
static CExeStream * FindRecord (CExeArchive * archive, uint32_t fileId, unsigned stream) {
    unsigned index;
    if (!ArchiveFindStream(archive->m_archiveMgr, fileId, stream, &index))
        return nullptr;
    return archive->m_hashTable.FindU32(index);
}

static void KeyRecord (CExeArchive * archive, CExeStream * record, unsigned index) {
    // The id must be in place before Add, since it is the key that FindU32 compares.
    record->m_uniqueId = index;
    record->m_set      = true;
    archive->m_hashTable.Add(record, HashU32(index));
}

// The caller holds the manager lock. Records are found by the engine's stream index, not by file
// id, so ids that the engine maps to one index share a record and its buffer. A later open finds
// the record and starts no second read.
CExeStream * ExeStreamOpenForReading (CExeArchive * archive, uint32_t fileId, unsigned stream) {
    unsigned index, bytes, extraBytes;
    if (!ArchiveGetStreamInfo(archive->m_archiveMgr, fileId, stream, &index, &bytes, &extraBytes))
        return nullptr;
    CExeStream * record = archive->m_hashTable.FindU32(index);
    if (!record) {
        record = new CExeStream(archive, fileId, stream);
        CExeBuffer * buffer = CExeBuffer::Create(bytes);
        buffer->extra = extraBytes;
        record->SetBuffer(buffer);
        KeyRecord(archive, record, index);
        // A stream of no bytes starts no read. For others the engine calls AsyncRead from inside
        // ArchiveReadStream, and m_activeFile must name the record by then; it is cleared
        // afterwards so that later engine I/O is not matched to this record.
        if (bytes) {
            archive->m_activeFile = record;
            buffer->m_crc = ArchiveReadStream(archive->m_archiveMgr, index, buffer->Data());
            archive->m_activeFile = nullptr;
        }
    }
    // Every open holds two references, one to the record and one to the archive; ExeStreamRelease
    // gives both back.
    record->AddRef();
    archive->AddRef();
    return record;
}

void ExeStreamRelease (CExeStream * record) {
    // The owner is read first because the next line may free the record. The open's own archive
    // reference keeps the archive alive through the record's destructor, so the archive can go
    // only at the last line.
    CExeArchive * archive = record->owner;
    record->Release();
    archive->Release();
}

// Stores buffer (its stored form) as the stream's content through the stream's record,
// made when there is none; opened (optional) receives the open that the caller keeps.
static void WriteBuffer (CExeArchive * archive, uint32_t fileId, unsigned stream, CExeBuffer * buffer, bool * opened) {
    archive->modified = true;
    CExeStream * record = FindRecord(archive, fileId, stream);
    const bool isNew = !record;
    if (isNew)
        record = new CExeStream(archive, fileId, stream);
    // Keeps the record alive through the engine call, whether or not the caller keeps an open.
    record->AddRef();
    if (opened && !*opened) {
        *opened = true;
        record->AddRef();
        archive->AddRef();
    }
    // The new buffer must be in the record before the engine is called, because AsyncWrite
    // compares the record's buffer with the data it is given. The reference from Create passes to
    // the record here.
    record->SetBuffer(buffer);
    record->m_stored = buffer;
    archive->m_activeFile = record;
    unsigned index = ArchiveWriteStream(archive->m_archiveMgr, fileId, stream, buffer->Data(), buffer->m_totalBytes,
        buffer->extra);
    archive->m_activeFile = nullptr;
    // A new record can be keyed only now, as the engine gives the index with the write. For an
    // existing record the index must stay the same, or its table entry would be wrong.
    if (isNew)
        KeyRecord(archive, record, index);
    else
        ASSERT(record->GetUniqueStreamId() == index);
    // When the caller keeps no open, this may free the record, so nothing may touch it afterwards.
    record->Release();
}

// The engine keeps the stream's entry on the extent whose write failed, and a later
// commit would name bytes that never reached the disk: the stream would read as corrupt
// and be dropped, its old content already let go. Written once more (to a new extent)
// unless newer content or a deletion took its place; should that fail as well, the
// check at the next open drops the stream.
void ExeStreamWriteAgain (CExeStream * record, CExeBuffer * buffer) {
    CExeArchive * archive = record->owner;
    unsigned index;
    // m_stored is only compared here, and it still names the written buffer after Expand has put
    // the expanded one in record->buffer. The engine's index is looked up afresh because the
    // stream may have been deleted, or deleted and made again, since the write began.
    if (buffer->writtenAgain || record->m_stored != buffer || !record->m_set || !archive->m_archiveMgr
        || !ArchiveFindStream(archive->m_archiveMgr, record->fileId, record->stream, &index)
        || index != record->GetUniqueStreamId())
        return;
    LogMsg(2, "File 0x%x stream 0x%x: its write failed; writing it again", record->fileId, record->stream);
    // Set before the write, so a second failure of this buffer ends at the test above instead of
    // looping.
    buffer->writtenAgain = true;
    // If the content was expanded in the meantime, record->buffer no longer matches the data, and
    // AsyncWrite sends a copy.
    archive->m_activeFile = record;
    ArchiveWriteStream(archive->m_archiveMgr, record->fileId, record->stream, buffer->Data(), buffer->m_totalBytes,
        buffer->extra);
    archive->m_activeFile = nullptr;
}

bool ExeFileOpen (CExeArchive * archive, uint32_t fileId, unsigned stream, unsigned flags, bool * opened) {
    ASSERT(archive);
    ASSERT(opened);
    CMgrLock lock;
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE)))
        return ArchiveFindStream(archive->m_archiveMgr, fileId, stream, nullptr);
    // With both flags, a missing stream is no failure: the result is true with *opened false, and
    // ExeFileWrite opens the stream later. With write alone, *opened is left untouched.
    if (flags & FILE_OPEN_READ) {
        ExeThrottle();
        *opened = ExeStreamOpenForReading(archive, fileId, stream) != nullptr;
        if (!*opened && !(flags & FILE_OPEN_WRITE))
            return false;
    }
    return true;
}

void ExeFileClose (CExeArchive * archive, uint32_t fileId, unsigned stream, bool * opened) {
    ASSERT(archive);
    ASSERT(opened);
    if (!*opened)
        return;
    CMgrLock lock;
    unsigned index;
    // The record is reached through the engine's index, so the stream must still be in the archive
    // when it is closed; deleting it while it is open trips the assertion.
    bool entry = ArchiveFindStream(archive->m_archiveMgr, fileId, stream, &index);
    ASSERT(entry);
    CExeStream * record = archive->m_hashTable.FindU32(index);
    ASSERT(record);
    ExeStreamRelease(record);
    *opened = false;
}

bool ExeFileIsReady (CExeArchive * archive, uint32_t fileId, unsigned stream) {
    ASSERT(archive);
    CMgrLock lock;
    CExeStream * record = FindRecord(archive, fileId, stream);
    if (!record) {
        LogMsg(2, "File 0x%x stream 0x%x deleted while open for reading", fileId, stream);
        ASSERT(record);
    }
    return record->buffer->m_op != OP_READING;
}

// The content of a locked buffer of the record, checked and expanded; the lock moves
// to the expanded buffer, which replaces the stored form in the record.
static const void * Expand (CExeArchive * archive, CExeStream * record, CExeBuffer * buffer, unsigned * bytes) {
    // Plain content with no extra bytes needs no work. This is also the way out for later locks,
    // once the expanded buffer has replaced the stored one.
    if (!buffer->corrupt && !buffer->extra) {
        *bytes = buffer->m_totalBytes;
        return buffer->Data();
    }
    bool expanded = false;
    unsigned size = 0;
    if (!buffer->corrupt && ExeParseTrailer(buffer->Data(), buffer->m_totalBytes, buffer->extra, &expanded, &size)) {
        // The extra bytes are there but the content is not compressed: the data is used in place,
        // and size tells the caller how much of it is content.
        if (!expanded) {
            *bytes = size;
            return buffer->Data();
        }
        CExeBuffer * output = CExeBuffer::Create(size);
        // The extra bytes are not part of the compressed input. A stored total of 608 with 8 extra
        // gives 600 bytes to the decompressor, which must fill size bytes, say 1000.
        if (CmpDecompress(output->Data(), size, buffer->Data(), buffer->m_totalBytes - buffer->extra, nullptr, 0)) {
            buffer->Unlock();
            record->SetBuffer(output);
            output->Lock();
            *bytes = size;
            return output->Data();
        }
        output->Release();
    }

    // An empty buffer takes the stored one's place: that one may still be being written.
    LogMsg(2, "File 0x%x stream 0x%x is corrupt", record->fileId, record->stream);
    CExeBuffer * empty = CExeBuffer::Create(0);
    empty->MarkCorrupt();
    buffer->Unlock();
    record->SetBuffer(empty);
    empty->Lock();
    // An archive opened only for reading is left unmarked.
    if (archive->writable)
        ArchiveMarkCorrupt(archive->m_archiveMgr);
    *bytes = 0;
    return empty->Data();
}

const void * ExeFileLock (CExeArchive * archive, uint32_t fileId, unsigned stream, unsigned * bytes) {
    ASSERT(archive);
    ASSERT(bytes);
    CMgrLock lock;
    unsigned index;
    bool entry = ArchiveFindStream(archive->m_archiveMgr, fileId, stream, &index);
    ASSERT(entry);
    CExeStream * record = archive->m_hashTable.FindU32(index);
    ASSERT(record);
    // Other threads can run during the wait and may write the stream or expand it first. A buffer
    // that is no longer the record's is unlocked and the current one tried, so two threads locking
    // the same compressed stream expand it once.
    for (;;) {
        CExeBuffer * buffer = record->buffer;
        buffer->Lock();
        ExeWaitRead(buffer);
        if (record->buffer == buffer)
            return Expand(archive, record, buffer, bytes);
        buffer->Unlock();
    }
}

void ExeFileUnlock (const void * data) {
    CMgrLock lock;
    // The data pointer alone leads back to its buffer, so this works even after the record or file
    // has moved on to another buffer. It must be exactly the pointer that the lock returned.
    CExeBuffer::FromData(data)->Unlock();
}

void ExeFileWrite (CExeArchive * archive, uint32_t fileId, unsigned stream, const void * data, unsigned bytes,
    unsigned flags, bool * opened) {
    ASSERT(archive);
    ASSERT(data);
    ASSERT(opened);
    CMgrLock lock;
    ExeThrottle();
    CExeBuffer * buffer = CExeBuffer::Create(bytes);
    if (flags & EXE_WRITE_UNCOMPRESSED) {
        memcpy(buffer->Data(), data, bytes);
    }
    else {
        unsigned compressed = bytes;
        CmpCompress(buffer->Data(), &compressed, data, bytes, nullptr, 0, 0);
        // The trailer must fit in what compression saved. Of 1000 bytes, 600 compressed give a
        // trailer at 600 and a total of 608; 992 still pass, for a total of 1000; 993 would need
        // 1001 and are stored plain.
        if (compressed + TRAILER_SIZE_BYTES <= bytes) {
            uint8_t * trailer = buffer->Data() + compressed;
            // Written low byte first, the value gives the 16-bit length 8 and then the tag 0x8001,
            // the order that the trailer layout asks for.
            const uint32_t head = 0x80010008;   // length 8, tag 0x8001
            memcpy(trailer, &head, sizeof(head));
            memcpy(trailer + 4, &bytes, sizeof(bytes));
            buffer->SetTotal(compressed + TRAILER_SIZE_BYTES);
            buffer->extra = TRAILER_SIZE_BYTES;
        }
        else if (compressed < bytes) {
            // The compressor has overwritten the buffer, so the plain bytes must be copied in
            // again. When the count comes back unchanged, the buffer is kept as it is, with no
            // extra bytes.
            memcpy(buffer->Data(), data, bytes);   // saving too little to pay for the trailer
        }
    }
    WriteBuffer(archive, fileId, stream, buffer, opened);
}

// Takes no lock: the caller must hold the manager's, as ExeArchiveCopy does. The bytes are already
// in stored form, so extraBytes goes along unchanged for a later Expand, and no open is left
// behind.
void ExeFileWriteStored (CExeArchive * archive, uint32_t fileId, unsigned stream, const void * data, unsigned bytes,
    unsigned extraBytes) {
    ASSERT(extraBytes <= bytes);
    CExeBuffer * buffer = CExeBuffer::Create(bytes);
    if (bytes)
        memcpy(buffer->Data(), data, bytes);
    buffer->extra = extraBytes;
    WriteBuffer(archive, fileId, stream, buffer, nullptr);
}

//============================================================================
// Stand-alone files
//============================================================================

CExeStandalone::CExeStandalone (const wchar_t fullPath[])
    : CExeDiskFile(EXE_KIND_STANDALONE, fullPath), m_buffer(nullptr), m_flushCount(0), m_writeCount(0),
      m_highestWritten(0), m_content(0), m_failedContent(0), size(0) {
    m_queue.SetLinkOffset(&ExeWriteRequest::link);
}

// Queued writes must be finished by now. A file opened at 500 bytes and rewritten unordered with
// 200 still has m_highestWritten at 500, so it is closed at 200, unless the write of that last
// content failed, in which case its length is left alone.
CExeStandalone::~CExeStandalone () {
    ASSERT(m_queue.Empty());
    if (m_buffer)
        m_buffer->Release();
    // Content written shorter without the ordered flag keeps its old tail until now.
    if (m_highestWritten > size && !WriteFailed(m_content))
        m_closeSize = size;
}

CExeStandalone * ExeStandaloneOpen (const wchar_t fullPath[], unsigned flags, unsigned * error) {
    ASSERT(fullPath);
    ASSERT(error);
    CMgrLock lock;
    ExeThrottle();
    CExeStandalone * file = (CExeStandalone *)FindDiskFile(fullPath, EXE_KIND_STANDALONE, flags, error);
    if (!file) {
        if (*error)
            return nullptr;
        file = new CExeStandalone(fullPath);
        uint64_t size = 0;
        if (!AddDiskFile(file, flags, error, &size))
            return nullptr;
        file->size = size;
        file->m_highestWritten = size;
    }
    // A file shared from a writer may already have its latest content in m_buffer, and then the
    // disk is not read.
    if ((flags & FILE_OPEN_READ) && !file->m_buffer) {
        // Held in memory whole: a file too large for that reads as nothing.
        if (file->size > STANDALONE_MAX_BYTES) {
            LogMsg(2, "File %S is too large to read (%llu bytes)", file->m_name, (unsigned long long)file->size);
            file->m_buffer = CExeBuffer::Create(0);
            file->m_buffer->MarkCorrupt();
        }
        else {
            file->m_buffer = CExeBuffer::Create((unsigned)file->size);
            if (file->size)
                file->m_buffer->StartRead(file, file->conn, 0, (unsigned)file->size);
        }
    }
    *error = FILE_SUCCESS;
    return file;
}

void ExeStandaloneRelease (CExeStandalone * file) {
    DiskFileRelease(file);
}

bool ExeStandaloneIsReady (CExeStandalone * file) {
    ASSERT(file);
    CMgrLock lock;
    ASSERT(file->m_buffer);
    return file->m_buffer->m_op != OP_READING;
}

const void * ExeStandaloneLock (CExeStandalone * file, unsigned * bytes) {
    ASSERT(file);
    ASSERT(bytes);
    CMgrLock lock;
    // Needs a buffer from an open for reading or from a write. The local pointer stays with the
    // buffer that was locked, even if a write gives the file a new one during the wait.
    CExeBuffer * buffer = file->m_buffer;
    ASSERT(buffer);
    buffer->Lock();
    ExeWaitRead(buffer);
    // A read that failed or came up short is never taken for the file's content.
    if (buffer->corrupt)
        LogMsg(2, "File %S could not be read [%u]", file->m_name, buffer->m_readResult);
    *bytes = buffer->m_totalBytes;
    return buffer->Data();
}

void ExeStandaloneWrite (CExeStandalone * file, const void * data, unsigned bytes, bool ordered) {
    ASSERT(file);
    ASSERT(data);
    CMgrLock lock;
    ExeThrottle();
    CExeBuffer * buffer = CExeBuffer::Create(bytes);
    if (bytes)
        memcpy(buffer->Data(), data, bytes);
    // The file keeps the new content as its buffer, so readers get it at once, without waiting for
    // the disk.
    if (file->m_buffer)
        file->m_buffer->Release();
    file->m_buffer = buffer;
    ++file->m_content;

    const uint64_t oldSize = file->size;
    // Order matters only when the length changes; otherwise one write from offset 0 does, and
    // empty content issues nothing.
    if (!ordered || bytes == oldSize) {
        if (bytes)
            file->Issue(buffer, false, 0, bytes);
    }
    else if (bytes < oldSize) {
        if (bytes)
            file->Issue(buffer, false, 0, bytes);
        // The cut comes after the write: going from 150 bytes to 100 writes 100 at offset 0, then
        // truncates at 100. New content of 0 bytes issues only the truncation.
        file->Issue(nullptr, false, bytes, 0);
    }
    else {
        // The new tail first, then a flush, then the head over the old content.
        const unsigned offset = (unsigned)oldSize;
        // Holds because this branch is reached only when the old size is below bytes, which is
        // itself an unsigned.
        ASSERT(offset == oldSize);
        ASSERT(offset <= buffer->m_totalBytes);
        CExeBuffer * tail = CExeBuffer::Create(bytes - offset);
        memcpy(tail->Data(), buffer->Data() + offset, bytes - offset);
        tail->extra = buffer->extra;
        // Growing from 100 bytes to 150 writes 50 bytes at offset 100, then 100 bytes at offset 0
        // behind a flush. A crash before the head is written leaves the first 100 bytes as they
        // were.
        file->Issue(tail, false, offset, bytes - offset);
        tail->Release();
        // A file that was empty has no old content to protect: the tail was the whole content.
        if (offset)
            file->Issue(buffer, true, 0, offset);
    }
    file->size = bytes;
}

uint64_t ExeStandaloneGetTime (CExeStandalone * file) {
    ASSERT(file);
    return file->m_fileTime;
}

unsigned ExeStandaloneGetWriteFailures (CExeStandalone * file) {
    return DiskFileWriteFailures(file);
}

void ExeStandaloneWaitIdle (CExeStandalone * file) {
    ASSERT(file);
    file->WaitIdle();
}

bool ExeFileDeletePath (const wchar_t fullPath[], unsigned * error) {
    ASSERT(fullPath);
    CMgrLock lock;
    // The lookup and the delete share one hold of the lock, so no open through the manager can
    // slip in between them.
    if (State().table.FindStrI(fullPath)) {
        SetError(error, FILE_ERROR_SHARING);
        return false;
    }
    if (!ExeIoFileDelete(fullPath)) {
        SetError(error, FILE_ERROR_ACCESS);
        return false;
    }
    SetError(error, FILE_SUCCESS);
    return true;
}
