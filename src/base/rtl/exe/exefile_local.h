// The archive manager's objects, shared by its source files (open files and streams,
// buffers and the write queue, archive copy) and by its tests.
//
// Every field below is guarded by the manager lock, and every reference of a manager
// object is dropped under it, so that an object leaves the table and its archive only
// while nobody can look it up.
#pragma once
#include <cstdint>
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"

class CCritSect;
class CExeStream;

CCritSect & ExeFileMgrLock ();

//============================================================================
// Content buffers: one memory block holding the fields, then the data, then zero bytes
// (so that text data always ends in a wide NUL).
//============================================================================

enum {
    OP_READY,
    OP_READING,
    OP_WRITING,
};

class CExeBuffer : public CRefObject {
public:
    // capacity bytes of data, uninitialised, followed by zero bytes; total = capacity.
    static CExeBuffer * Create (unsigned capacity);
    static CExeBuffer * FromData (const void * data);   // asserts that data is a buffer's

    static void * operator new (size_t size, unsigned capacity);
    static void   operator delete (void * ptr);
    static void   operator delete (void * ptr, unsigned capacity);

    uint8_t * Data () { return (uint8_t *)this + DataOffset(); }
    void      SetTotal (unsigned bytes);                 // at most the capacity; zeros follow
    void      MarkCorrupt ();                            // empty and corrupt

    // While locked the buffer holds one reference on itself.
    void Lock ();
    void Unlock ();

    // Queue the buffer's read or write on the platform. The buffer and its I/O owner
    // stay alive until it completes; param is the platform operation's parameter.
    void StartRead (CRefObject * owner, ExeIoFile * conn, uint64_t offset, unsigned bytes);
    void StartWrite (CRefObject * owner, ExeIoFile * conn, uint64_t offset, unsigned bytes, unsigned param);
    // The completion of the read or write (code NOTIFY_FILE_READ or _WRITE); drops the
    // references the operation held, which may free the buffer.
    void Finish (unsigned code, unsigned result, unsigned bytes);

    static unsigned DataOffset () { return (sizeof(CExeBuffer) + 15) & ~15u; }

    uint32_t     m_magic;
    bool         corrupt;         // a failed check or a failed read
    uint32_t     m_crc;           // what the pending read must produce; 0: no check
    unsigned     extra;           // trailer bytes of the stored form
    ExeIoFile *  conn;            // of the pending operation
    unsigned     m_ioId;
    unsigned     m_lockCount;
    CRefObject * ioOwner;         // kept alive by the pending operation
    unsigned     m_totalBytes;
    unsigned     m_capacity;
    unsigned     m_op;            // OP_*
    unsigned     m_readResult;    // platform result of the last read, 0 when it succeeded
    bool         writtenAgain;    // a stream's stored form, queued once more after its write failed

private:
    CExeBuffer () = default;
};

//============================================================================
// Disk files: archives and stand-alone files, one per full path
//============================================================================

enum {
    EXE_KIND_STANDALONE,
    EXE_KIND_ARCHIVE,
};

class CExeDiskFile : public CRefObject {
public:
    CExeDiskFile (unsigned kind, const wchar_t fullPath[]);
    ~CExeDiskFile () override;   // leaves the table, closes the platform file at m_closeSize

    // A queued operation that reports here (a flush, a marker, a write), or its report.
    // While any is outstanding the object holds one reference on itself.
    void IoBegin ();
    void IoEnd ();
    // The completion of a write, flush or marker queued with this object as its user.
    virtual void Notify (unsigned code, unsigned result, unsigned param) = 0;
    void CountResult (unsigned code, unsigned result);   // logs and counts a failed write or flush
    void WaitIdle ();                                    // called without the lock

    const wchar_t *          m_name;
    ExeIoFile *              conn;
    unsigned                 ioError;        // 0 when opened with write access
    unsigned                 ioCount;
    unsigned                 kind;
    uint64_t                 m_fileTime;
    uint64_t                 m_closeSize;    // IO_FILE_DONT_TRUNCATE: keep the length
    unsigned                 m_writeFailures;
    void *                   m_idleEvent;    // manual reset; set while ioCount is 0
    THashLink<CExeDiskFile>  m_link;
};

// Opens the platform file for a new disk-file object (which receives its completions).
// False with *error set on failure.
bool ExeDiskFileOpenConn (CExeDiskFile * file, unsigned flags, unsigned * error, uint64_t * size);

class CExeArchive : public CExeDiskFile {
public:
    explicit CExeArchive (const wchar_t fullPath[]);
    ~CExeArchive () override;
    void Notify (unsigned code, unsigned result, unsigned param) override;

    CExeStream *      m_activeFile;   // whose buffer the engine's next read or write uses
    CArchive *        m_archiveMgr;
    bool              writable;
    bool              modified;
    THash<CExeStream> m_hashTable;    // by unique stream id
};

class CExeStream : public CRefObject {
public:
    CExeStream (CExeArchive * owner, uint32_t fileId, unsigned stream);
    ~CExeStream () override;          // leaves m_hashTable, drops its buffer and its owner
    uint32_t GetUniqueStreamId () const { return m_uniqueId; }
    void     SetBuffer (CExeBuffer * buffer);   // takes the caller's reference

    bool                   m_set;
    uint32_t               m_uniqueId;        // the stream's entry index
    THashLink<CExeStream>  m_link;
    CExeArchive *          owner;
    uint32_t               fileId;
    uint8_t                stream;
    CExeBuffer *           buffer;
    const CExeBuffer *     m_stored;          // the stored form last written (compared only)
};

struct ExeWriteRequest {
    uint64_t               offset;
    unsigned               bytes;
    bool                   flushBeforeIssue;
    unsigned               content;           // the file's m_content when queued
    CExeBuffer *           buffer;            // null: a truncation at offset
    TLink<ExeWriteRequest> link;
};

class CExeStandalone : public CExeDiskFile {
public:
    explicit CExeStandalone (const wchar_t fullPath[]);
    ~CExeStandalone () override;
    void Notify (unsigned code, unsigned result, unsigned param) override;

    // The write queue: each request waits for the ones before it.
    void Issue (CExeBuffer * buffer, bool flushBeforeIssue, uint64_t offset, unsigned bytes);
    void IssueHead ();
    void Truncate (uint64_t offset, unsigned content);

    // Whether a write of the content numbered `content` failed. Then the old content is
    // what the disk may still hold whole: the file is not cut to the new length, and a
    // head waiting for the new tail is not written over it.
    bool WriteFailed (unsigned content) const { return content && content == m_failedContent; }

    CExeBuffer *           m_buffer;          // the whole content
    TList<ExeWriteRequest> m_queue;
    unsigned               m_flushCount;
    unsigned               m_writeCount;
    uint64_t               m_highestWritten;
    unsigned               m_content;         // numbers each content given to ExeStandaloneWrite
    unsigned               m_failedContent;   // the last one whose write failed, 0 for none
    uint64_t               size;
};

//============================================================================
// Shared steps
//============================================================================

// Leaves the lock while the bytes in flight are at the throttle limit.
void ExeThrottle ();
void ExeSetThrottleLimit (uint64_t limit);
// Waits, lock held on entry and exit, until the locked buffer is not being read.
void ExeWaitRead (CExeBuffer * buffer);
// The stream record of an existing stream opened for reading (the caller holds a
// reference on it and on the archive), or null when the stream does not exist.
CExeStream * ExeStreamOpenForReading (CExeArchive * archive, uint32_t fileId, unsigned stream);
void         ExeStreamRelease (CExeStream * record);   // with the reference on the archive
// After the write of buffer, the record's stored form, failed: writes it once more.
void         ExeStreamWriteAgain (CExeStream * record, CExeBuffer * buffer);
// Stores bytes (extraBytes of them a trailer) as the stream's new content, through a
// stream record that holds a copy.
void ExeFileWriteStored (CExeArchive * archive, uint32_t fileId, unsigned stream, const void * data,
         unsigned bytes, unsigned extraBytes);

// Reads the trailer of a stored stream. False when it does not parse, or when it states
// an uncompressed size that the compressed bytes cannot produce; otherwise *expanded
// tells whether the bytes before the trailer are compressed, into *bytes bytes.
bool ExeParseTrailer (const uint8_t data[], unsigned totalBytes, unsigned extraBytes, bool * expanded,
         unsigned * bytes);

//============================================================================
// Tests and diagnostics
//============================================================================

CArchive * ExeArchiveGetEngine (CExeArchive * archive);   // use under ExeFileMgrLock()
uint64_t   ExeGetThrottleLimit ();
// Called (under the lock) for every flush and buffer read or write the manager queues.
typedef void (* ExeFileTraceProc) (ExeIoFile * conn, unsigned code, uint64_t offset, unsigned bytes);
void       ExeFileSetTrace (ExeFileTraceProc proc);
void       ExeFileTrace (ExeIoFile * conn, unsigned code, uint64_t offset, unsigned bytes);
