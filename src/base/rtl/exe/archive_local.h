// The archive engine's state, shared by its source files (directory, space, commit,
// open and repair). The on-disk layout is kept in memory exactly as stored.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/btree.h"
#include "base/rtl/exe/archive.h"
#include "base/rtl/list.h"

//============================================================================
// Layout
//============================================================================

const uint32_t ARCHIVE_SIGNATURE        = 0x1A565433;   // "3TV" 0x1A: the header
const uint32_t ARCHIVE_TABLE_SIGNATURE  = 0x1A74664D;   // "Mft" 0x1A: the descriptor (SIGNATURE)
const unsigned ARCHIVE_HEADER_BYTES     = 32;
const unsigned ARCHIVE_BLOCK_SIZE       = 512;          // of archives created here
const unsigned ARCHIVE_MAX_BLOCK_SIZE   = 65536;
const unsigned ARCHIVE_ENTRY_BYTES      = 24;
const unsigned ARCHIVE_DIR_RECORD_BYTES = 8;

// Header fields.
const unsigned HEADER_OFS_BLOCK_SIZE   = 8;
const unsigned HEADER_OFS_CRC          = 12;
const unsigned HEADER_OFS_TABLE_OFFSET = 16;            // bytes 16 to 31: always one write
const unsigned HEADER_OFS_TABLE_BYTES  = 24;
const unsigned HEADER_OFS_FLAGS        = 28;
const unsigned HEADER_FLAG_MODIFYING   = 1;             // IsModificationInProgress; ignored by an open
const unsigned HEADER_FLAG_REPAIR      = 2;             // check every stream at the next open

// Fixed entries.
const unsigned INDEX_DESCRIPTOR = 0;
const unsigned INDEX_HEADER     = 1;
const unsigned INDEX_DIRECTORY  = 2;
const unsigned INDEX_MFT        = 3;
const unsigned INDEX_FIRST_FILE = 16;

const uint8_t FLAG_ENTRY_USED   = 1;
const uint8_t FLAG_FIRST_STREAM = 2;

// Limits on what a file may make the engine allocate: far above any real archive,
// far below what a 32-bit process can hold. Raise both if an archive outgrows them.
const unsigned ARCHIVE_MAX_ENTRIES = 1 << 22;
const unsigned ARCHIVE_MAX_RECORDS = 1 << 22;

struct ArchiveEntry {
    uint64_t offset;         // 0 when size is 0
    uint32_t size;           // stored bytes
    uint16_t extraBytes;     // trailer at the end of the stored bytes
    uint8_t  flags;
    uint8_t  stream;
    uint32_t nextStream;     // next stream entry of the file; 0 ends the chain
    uint32_t crc;
};
static_assert(sizeof(ArchiveEntry) == ARCHIVE_ENTRY_BYTES, "ArchiveEntry is the 24 stored bytes");

// Entry 0 read as the descriptor's six words.
const unsigned DESC_SIGNATURE = 0;
const unsigned DESC_COUNTER   = 1;
const unsigned DESC_ZERO      = 2;
const unsigned DESC_COUNT     = 3;

struct ArchiveDirRecord {
    uint32_t fileId;         // 0: an empty slot
    uint32_t mftIndex;       // the file's first stream entry
};
static_assert(sizeof(ArchiveDirRecord) == ARCHIVE_DIR_RECORD_BYTES, "ArchiveDirRecord is the 8 stored bytes");

//============================================================================
// Engine state
//============================================================================

// A free extent as the two trees hold it.
struct ArchiveExtent {
    uint64_t offset;
    uint64_t size;           // whole blocks
};

// An extent waiting to be released.
struct ArchiveExtentNode {
    uint64_t                  offset;
    uint64_t                  size;   // whole blocks
    TLink<ArchiveExtentNode>  link;
};

struct ArchiveHashNode {
    ArchiveHashNode * prevInMft;      // the file's ids form a doubly linked list
    ArchiveHashNode * nextInMft;
    ArchiveHashNode * nextInBucket;   // also links m_hashUnusedList
    uint32_t          fileId;
    unsigned          recordIndex;
    unsigned          mftIndex;
};

struct ArchiveMftElem {
    ArchiveHashNode * head;           // the ids naming this entry
    unsigned          refCount;
};

// Commit states.
enum {
    STATE_READY,
    STATE_TABLE_WRITTEN,     // directory and table queued, first flush pending
    STATE_HEADER_WRITTEN,    // header queued, second flush and marker pending
    STATE_FAILED,            // header back at the last good table queued, flush and marker pending
};

// Write tags: data writes carry the parity of the commit that takes them up.
const unsigned TAG_COMMIT_HEADER = 2;    // the header write of a commit or of its failure
const unsigned TAG_FLAGS_HEADER  = 3;    // a header write that changes only flags

class CArchive {
public:
    CArchive (const ArchiveIoProcs & procs, void * user, bool writable);
    ~CArchive ();

    // archopen.cpp
    int  Open (uint64_t fileSize, ArchiveProgressProc progress);   // 1 loaded, 0 none, -1 read failure
    bool Create ();

    // archdir.cpp: the directory index.
    void              DirClear ();
    void              DirSize ();
    ArchiveHashNode * DirFind (uint32_t fileId) const;
    void              DirAdd (uint32_t fileId, unsigned mftIndex);
    bool              DirRemove (uint32_t fileId, unsigned * fileToDelete);
    void              DirRemoveAll (unsigned mftIndex);
    void              DirIdRange (unsigned mftIndex, uint32_t * lowest, uint32_t * highest) const;
    unsigned          DirIdCount () const { return m_idCount; }

    // archspace.cpp: free space.
    void SpaceClear ();
    void SpaceAllocate (unsigned index, unsigned bytes, unsigned extraBytes, uint32_t crc);
    void SpaceFreeLater (uint64_t offset, uint64_t bytes);
    void SpaceRelease ();
    bool SpaceBuild (uint64_t fileSize);
    uint64_t SpaceEnd () const { return m_end; }

    // archive.cpp: entries, operations and commit.
    unsigned EntryNew (unsigned first, unsigned stream);
    unsigned EntryFindStream (unsigned first, unsigned stream) const;
    void     EntryDeleteChain (unsigned first);
    void     DeleteFile (unsigned first);   // the chain and every id naming it
    unsigned WriteStream (uint32_t fileId, unsigned stream, const void * data, unsigned bytes, unsigned extraBytes);
    bool     DeleteId (uint32_t fileId);
    bool     LinkId (uint32_t linkFileId, uint32_t existingFileId);
    void     MarkCorrupt ();
    void     SetAutoCommit (bool autoCommit);
    void     EnumFiles (TArray<ArchiveEnumRecord> * records);
    void     OnNotify (unsigned code, unsigned result, unsigned tag);
    void     BeginModification ();
    void     Commit ();
    bool     IsCommitted () const { return !m_dirty && m_state == STATE_READY; }
    uint32_t Descriptor (unsigned word) const;
    void     SetDescriptor (unsigned word, uint32_t value);
    bool     IsReadyToClose () const;

    uint32_t HeaderWord (unsigned offset) const;
    void     SetHeaderWord (unsigned offset, uint32_t value);
    uint64_t HeaderTableOffset () const;
    void     SetHeaderTable (uint64_t offset, uint32_t bytes);

private:
    // archopen.cpp
    bool Read (uint64_t offset, void * buffer, unsigned bytes);
    bool LoadTable (uint64_t offset, uint64_t bytes, uint64_t fileSize, uint32_t * counter);
    bool CheckChains ();
    bool LoadDirectory (uint64_t offset, uint32_t bytes, uint32_t crc);
    bool LoadFileDirectory ();
    void Reconcile ();
    bool Repair (uint64_t fileSize, bool fullRepair, ArchiveProgressProc progress);
    bool ScanForTables (uint64_t fileSize, uint8_t * buffer, unsigned * done, unsigned total,
             ArchiveProgressProc progress);
    void CheckStreams (uint8_t * buffer, unsigned * done, unsigned total, unsigned checkTotal,
             ArchiveProgressProc progress);

    // archive.cpp
    void QueueWrite (uint64_t offset, const void * data, unsigned bytes, unsigned tag);
    void QueueHeaderWrite (unsigned tag);
    void AfterChange ();
    void Advance ();
    void FailCommit ();

    // archdir.cpp
    void DirRehash (unsigned buckets);
    void DirInsert (uint32_t fileId, unsigned recordIndex, unsigned mftIndex);

public:
    // I/O
    ArchiveIoProcs m_procs;
    void *         m_user;
    bool           m_writable;
    unsigned       m_ioError;             // first failed read or header write of the open

    // Header and table
    uint8_t                m_header[ARCHIVE_HEADER_BYTES];
    TArray<ArchiveEntry>   m_entryArray;
    TArray<unsigned>       m_unusedEntries;      // unused entries from 16 up; the top is reused first

    // Space
    unsigned                   m_blockSize;
    uint64_t                   m_end;            // end of allocated space
    CBTree                     m_bySize;
    CBTree                     m_byOffset;
    TList<ArchiveExtentNode>   m_pendingFree;    // freed since the running modification began
    TList<ArchiveExtentNode>   m_toRelease;      // handed over by the running commit
    TList<ArchiveExtentNode>   m_spare;
    unsigned                   m_spareCount;

    // Directory
    TArray<ArchiveDirRecord>   m_records;
    TArray<unsigned>           m_emptySlots;
    TArray<ArchiveHashNode *>  m_buckets;
    unsigned                   m_mask;
    TArray<ArchiveHashNode *>  m_nodeBlocks;
    unsigned                   m_nodeCapacity;
    ArchiveHashNode *          m_hashUnusedList;
    TArray<ArchiveMftElem>     m_mftArray;
    unsigned                   m_idCount;

    // Commit
    bool     m_autoCommit;
    bool     m_dirty;
    unsigned m_state;
    unsigned m_curGen;                 // parity of the commit that takes up new writes
    unsigned m_runGen;                 // parity of the running commit
    unsigned m_genWrites[2];           // data writes not yet reported
    bool     m_genFailed[2];
    unsigned m_headerWrites;           // commit header writes not yet reported
    unsigned m_flushes;
    unsigned m_markers;
    bool     m_commitFailed;           // a flush or header write of the running commit failed
    uint64_t m_goodTableOffset;        // the table the header on disk names
    uint32_t m_goodTableBytes;
    uint32_t m_goodCounter;
};

inline uint64_t ArchiveRoundUp (uint64_t bytes, unsigned blockSize) {
    return (bytes + blockSize - 1) & ~(uint64_t)(blockSize - 1);
}

uint32_t ArchiveTableCrc (const ArchiveEntry * entries, unsigned count);
