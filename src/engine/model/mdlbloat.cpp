// Expansion of stored model files into their expanded and collision streams, for the
// loader and for the download layer as files arrive: the entry with its work record,
// the chunk map, the failure report, the two variable-length codings of the skeleton,
// and the guard that keeps two threads from expanding one file at once.
#include "engine/model/mdlbloat.h"
#include "engine/model/model_local.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

namespace IModel {

// Turns the stored bytes of a model or animation file into its expanded and collision streams, and
// reports the chunks that fail. MdlBloat makes or resumes a work record; ExpandAndWrite opens both
// outputs, lets MdlBloatExpand map the chunks into two new containers and writes them; Release
// closes whatever was opened. Given a state pointer, an animation container stops after those two
// streams and resumes at the next call for its image streams, with an open modelFile marking the
// resumed call. Stream writers hold a CMdlBloatGuard, whose per-file locks sit in one shared
// table.
struct MdlBloatState {
    // Set by the first call only; the second call relies on it and does not look at the type of
    // its bytes again.
    uint32_t   type;
    // Reads from the caller's buffer, so it must be closed before that buffer goes away.
    HRiff      source;
    // Null until the first call has opened the expanded stream; MdlBloat tells its two calls apart
    // by it.
    HFile      modelFile;
    HRiff      model;
    CByteArray modelBytes;
    HFile      collisionFile;
    HRiff      collision;
    CByteArray collisionBytes;
    wchar_t    name[FILE_ID_MAX_PATH];
    // Once set it stays set, so the second call of an animation container still returns 0 for a
    // chunk that failed in the first.
    uint32_t   failed;
    uint32_t   fileId;
};

namespace {

const unsigned NAME_CHARS   = 260;
const unsigned GROWTH_BYTES = 256;

//===========================================================================
// One expansion of a file at a time
//===========================================================================
// The loader (game thread) and the download layer (timer thread) may reach the same
// file at once: each file's expansions take turns on a lock of its own, made while
// anyone wants it. The locks are recursive, so MdlBloatStored may hold its file's lock
// around MdlBloat.
struct FileGuard {
    uint32_t    fileId;
    // Guards that hold or wait for the lock. The entry and its lock go when this drops to 0.
    unsigned    users;
    // Kept by pointer because entries can move when the table changes, while a waiting thread
    // needs the lock itself to stay put.
    CCritSect * lock;
};

// Covers the table and its user counts. It is held for table work alone, not while waiting for a
// file's lock.
CCritSect           s_guardLock;
TArray<FileGuard> * s_guards;

// The caller holds s_guardLock, and the pointer returned is good only until the table next
// changes.
FileGuard * FindGuard (uint32_t fileId) {
    for (unsigned i = 0; i < s_guards->Count(); ++i) {
        if ((*s_guards)[i].fileId == fileId)
            return s_guards->At(i);
    }
    return nullptr;
}

//===========================================================================
// Helpers
//===========================================================================
void AppendBytes (CByteArray * out, const void * data, unsigned bytes) {
    // A versioned chunk of exactly 4 bytes, its version word alone, arrives here with 0 bytes and
    // adds nothing.
    if (bytes)
        out->AddRange((const uint8_t *)data, bytes);
}

void AppendU32 (CByteArray * out, uint32_t value) {
    AppendBytes(out, &value, 4);
}

// A stream written whole; false (logged) when it cannot be opened or the write failed.
bool WriteStream (uint32_t fileId, unsigned stream, HFile file, const CByteArray & bytes) {
    // Gives a zero-length write a real address, since an empty array may have no storage to point
    // to.
    static const uint8_t s_none = 0;
    if (FileWrite(file, bytes.Count() ? bytes.Ptr() : &s_none, bytes.Count()))
        return true;
    LogMsg(2, "MdlBloat: stream %u of file %#x could not be written", stream, fileId);
    return false;
}

HFile OpenForWriting (uint32_t fileId, unsigned stream) {
    unsigned error = 0;
    HFile file = FileOpenStream(nullptr, fileId, stream, FILE_OPEN_WRITE, &error);
    if (!file)
        LogMsg(2, "MdlBloat: stream %u of file %#x could not be opened for writing (%u)", stream, fileId, error);
    return file;
}

// A name list or data chunk behind its version word 1: the words after it (keepVersion
// false) or the whole chunk. Absent chunks write nothing; any other form is reported.
bool ExpandVersioned (const wchar_t name[], HRiff source, uint32_t storedId, HRiff model, uint32_t expandedId,
    bool keepVersion) {
    unsigned bytes = 0;
    const uint8_t * data = (const uint8_t *)RiffChunkLockRead(source, storedId, &bytes);
    if (!data)
        return true;
    // Reached only when the stored chunk exists, so an absent one does not bring its expanded
    // chunk into being.
    CByteArray * dest = RiffChunkLockWrite(model, expandedId);
    // The length is tested first, so the version word is not read from a chunk under 4 bytes. A
    // 12-byte list chunk of version 1 gives 8 bytes, or all 12 with keepVersion.
    bool ok = bytes >= 4 && MdlU32(data) == 1;
    if (ok)
        AppendBytes(dest, keepVersion ? data : data + 4, keepVersion ? bytes : bytes - 4);
    else
        MdlBloatReportFailure(name, storedId, dest, bytes, data, 0);
    RiffChunkUnlockWrite(model, expandedId);
    RiffChunkUnlockRead(source, storedId);
    return ok;
}

// Chunk 3002: {2, n} and n 16-byte records; shorter than 8 bytes writes nothing.
bool ExpandCollisionRecords (const uint8_t * data, unsigned bytes, CByteArray * dest) {
    // Too short for version and count, yet reported as success rather than as a failed chunk.
    if (bytes < 8)
        return true;
    const uint32_t count = MdlU32(data + 4);
    // The product is taken in 64 bits: a count of 0x10000000 times 16 would wrap to 0 in 32 bits
    // and pass the test.
    if (MdlU32(data) != 2 || (uint64_t)count * 16 > bytes - 8)
        return false;
    // Bytes after the last record are dropped: a count of 2 in a 50-byte chunk copies 40.
    AppendBytes(dest, data, 8 + count * 16);
    return true;
}

// Chunk 3007: {1, n (not 0)} and n records {u32, m, m x 16 bytes}; 4 bytes or fewer
// write nothing.
bool ExpandCollisionPlanes (const uint8_t * data, unsigned bytes, CByteArray * dest) {
    if (bytes <= 4)
        return true;
    // Sizes of 5 to 7 bytes fail here, whereas 4 or fewer passed above as an empty chunk.
    if (bytes < 8 || MdlU32(data) != 1 || !MdlU32(data + 4))
        return false;
    // The walk only measures. Nothing is appended until every record has been found to fit.
    Cursor cursor = { data + 8, data + bytes };
    for (uint32_t i = MdlU32(data + 4); i; --i) {
        const uint8_t * head = cursor.Take(8);
        if (!head || !cursor.Take(16ull * MdlU32(head + 4)))
            return false;
    }
    // The cursor now stands behind the last record, so trailing bytes are left out. One record
    // with m = 2 gives 8 + 8 + 32 = 48 bytes.
    AppendBytes(dest, data, (unsigned)(cursor.pos - data));
    return true;
}

// Accepts a record abandoned at any step, because a handle that was not opened is still null. The
// source is closed here, before the caller lets go of the stored bytes.
void Release (MdlBloatState * state) {
    if (state->model)
        RiffClose(state->model);
    if (state->collision)
        RiffClose(state->collision);
    if (state->modelFile)
        FileClose(state->modelFile);
    if (state->collisionFile)
        FileClose(state->collisionFile);
    if (state->source)
        RiffClose(state->source);
    delete state;
}

// Steps 2 and 3 of an expansion: opens both outputs, expands, writes both streams.
// False when nothing could be written.
bool ExpandAndWrite (MdlBloatState * s, unsigned bytes, const void * data) {
    // Held until both streams are written. Under MdlBloatStored this is a second entry into a lock
    // the thread already has.
    CMdlBloatGuard guard(s->fileId);
    s->modelFile = OpenForWriting(s->fileId, MDL_STREAM_EXPANDED);
    if (!s->modelFile)
        return false;
    FileIdToPath(s->fileId, s->name);
    s->source = RiffOpen(RIFF_OPEN_USE_BUFFER, bytes, data);
    s->model = RiffCreate(s->type);
    // Opened before any chunk is expanded, so a refusal costs no expansion. The open expanded
    // stream is left for Release to close.
    s->collisionFile = OpenForWriting(s->fileId, MDL_STREAM_COLLISION);
    if (!s->collisionFile)
        return false;
    s->collision = RiffCreate(MDL_RIFF_TYPE_MODEL);
    if (s->source && !MdlBloatExpand(s->name, s->source, s->model, s->collision))
        s->failed = 1;
    RiffSave(s->model, &s->modelBytes);
    RiffSave(s->collision, &s->collisionBytes);
    // Both results are taken before they are combined, so a failed first write does not skip the
    // second.
    const bool wroteModel = WriteStream(s->fileId, MDL_STREAM_EXPANDED, s->modelFile, s->modelBytes);
    const bool wroteCollision = WriteStream(s->fileId, MDL_STREAM_COLLISION, s->collisionFile, s->collisionBytes);
    return wroteModel && wroteCollision;
}

} // namespace

//===========================================================================
// One expansion of a file at a time
//===========================================================================
CMdlBloatGuard::CMdlBloatGuard (uint32_t fileId) : m_fileId(fileId) {
    s_guardLock.Enter();
    if (!s_guards)
        s_guards = new TArray<FileGuard>(8);
    FileGuard * guard = FindGuard(fileId);
    if (!guard) {
        guard = s_guards->New();
        guard->fileId = fileId;
        guard->users = 0;
        guard->lock = new CCritSect;
    }
    // Counted under the table lock and before the wait below, so that another thread's destructor
    // cannot delete the lock this thread is about to wait for.
    ++guard->users;
    m_lock = guard->lock;
    // Left before waiting for the file. Otherwise a thread that holds the file's lock and makes a
    // nested guard, as MdlBloatStored does through MdlBloat, would wait for the table while this
    // one waits for the file: a deadlock.
    s_guardLock.Leave();
    m_lock->Enter();
}

CMdlBloatGuard::~CMdlBloatGuard () {
    // Released before the table is entered, so a lock deleted below is no longer held. This
    // guard's own count keeps the entry alive until then.
    m_lock->Leave();
    s_guardLock.Enter();
    // Looked up again, since other files' guards may have moved the entries since the constructor
    // ran.
    FileGuard * guard = FindGuard(m_fileId);
    ASSERT(guard && guard->lock == m_lock);
    // No users left means that nobody holds or waits for the lock, because waiters are counted
    // too.
    if (!--guard->users) {
        delete guard->lock;
        s_guards->RemoveAt((unsigned)(guard - s_guards->Ptr()));
    }
    s_guardLock.Leave();
}

//===========================================================================
// Entry
//===========================================================================
int MdlBloat (uint32_t fileId, unsigned bytes, const void * data, MdlBloatState ** statePtr) {
    // Without statePtr everything happens in this call; with it, a null *statePtr starts an
    // expansion and a set one resumes it.
    MdlBloatState * s = statePtr ? *statePtr : nullptr;
    if (!s) {
        // The parentheses zero the handles and the failed flag, which the modelFile test below and
        // Release depend on.
        s = new MdlBloatState();
        s->modelBytes.SetGrowth(GROWTH_BYTES);
        s->collisionBytes.SetGrowth(GROWTH_BYTES);
        s->fileId = fileId;
        if (statePtr)
            *statePtr = s;
    }
    if (!s->modelFile) {
        s->type = RiffGetType(bytes, data);
        // Bytes of any other type skip the work and reach the end with failed still 0, so the
        // result is 1.
        if (s->type == MDL_RIFF_TYPE_MODEL || s->type == MDL_RIFF_TYPE_ANIMATION) {
            // Outputs that cannot be opened or written lose the expansion: a failure,
            // unlike stored bytes that hold no model file at all.
            if (!ExpandAndWrite(s, bytes, data))
                s->failed = 1;
            else if (statePtr && s->type == MDL_RIFF_TYPE_ANIMATION)
                return s->failed ? 0 : 1;    // the image streams at the next call
            else if (s->type == MDL_RIFF_TYPE_ANIMATION && s->source)
                MdlBloatWriteImageStreams(fileId, s->source);
        }
    }
    else if (s->type == MDL_RIFF_TYPE_ANIMATION && s->source)
        MdlBloatWriteImageStreams(fileId, s->source);
    // Every path except the animation's early return comes through here, freeing the record and
    // clearing the caller's pointer.
    const int result = s->failed ? 0 : 1;
    Release(s);
    if (statePtr)
        *statePtr = nullptr;
    return result;
}

bool MdlBloatStored (uint32_t fileId, unsigned stream) {
    // Taken before the existence test, so a stream that another thread is still writing is not
    // mistaken for a finished one.
    CMdlBloatGuard guard(fileId);
    // Stream 0 skips this test and expands again whatever already exists.
    if (stream && FileExists(nullptr, fileId, stream))
        return true;
    HFile stored = FileOpenStream(nullptr, fileId, MDL_STREAM_STORED, FILE_OPEN_READ, nullptr);
    if (!stored)
        return false;
    unsigned bytes = 0;
    const void * data = FileLock(stored, &bytes);
    // No state pointer, so the whole expansion is finished and its source closed before the bytes
    // are unlocked below.
    const bool expanded = bytes && MdlBloat(fileId, bytes, data, nullptr);
    FileUnlock(stored, data);
    FileClose(stored);
    return expanded;
}

// A failed chunk sets result to 0 and the work goes on with the next. Geometry and skeleton must
// come before the collision flags, which record the flags they return, and the skeleton also
// before the extents, which are made of its cylinders.
int MdlBloatExpand (const wchar_t name[], HRiff source, HRiff model, HRiff collision) {
    int result = 1;
    unsigned bytes = 0;

    // Stays 0 when the file has no geometry chunk, and is then written as 0 to the collision
    // flags.
    uint32_t geometryFlags = 0;
    if (const uint8_t * data = (const uint8_t *)RiffChunkLockRead(source, MDL_STORED_GEOMETRY, &bytes)) {
        CByteArray * dest = RiffChunkLockWrite(model, MDL_CHUNK_GEOMETRY);
        if (!MdlExpandGeometry(data, data + bytes, dest, &geometryFlags)) {
            // Reported while the stored chunk is still locked, because the report reads it for the
            // checksum.
            MdlBloatReportFailure(name, MDL_STORED_GEOMETRY, dest, bytes, data, geometryFlags);
            result = 0;
        }
        RiffChunkUnlockWrite(model, MDL_CHUNK_GEOMETRY);
        RiffChunkUnlockRead(source, MDL_STORED_GEOMETRY);
    }

    // Stored id, then expanded id. These lists lose their version word on the way.
    static const uint32_t s_lists[][2] = {
        { 3003, MDL_CHUNK_TEXTURES }, { 3004, MDL_CHUNK_SOUNDS },
        { 3008, MDL_CHUNK_MATERIALS }, { 3009, MDL_CHUNK_SPAWNS },
    };
    for (const auto & list : s_lists) {
        if (!ExpandVersioned(name, source, list[0], model, list[1], false))
            result = 0;
    }
    // Unlike the lists above, this chunk keeps its version word.
    if (!ExpandVersioned(name, source, 3006, model, MDL_CHUNK_VIS_DATA, true))
        result = 0;

    uint32_t skeletonFlags = 0, cylinderCount = 0, joinedCount = 0;
    CByteArray cylinders, joinedNames;
    if (const uint8_t * data = (const uint8_t *)RiffChunkLockRead(source, MDL_STORED_SKELETON, &bytes)) {
        CByteArray * dest = RiffChunkLockWrite(model, MDL_CHUNK_SKELETON);
        if (!MdlExpandSkeleton(data, data + bytes, dest, name, &skeletonFlags, &cylinderCount, source, &cylinders,
                &joinedCount, &joinedNames)) {
            MdlBloatReportFailure(name, MDL_STORED_SKELETON, dest, bytes, data, skeletonFlags);
            result = 0;
        }
        RiffChunkUnlockWrite(model, MDL_CHUNK_SKELETON);
        RiffChunkUnlockRead(source, MDL_STORED_SKELETON);
    }
    // The lineage chunk is made only when at least one animation file joined; it holds the count,
    // then the names.
    if (joinedCount) {
        CByteArray * dest = RiffChunkLockWrite(model, MDL_CHUNK_LINEAGE);
        AppendU32(dest, joinedCount);
        dest->AddArray(joinedNames);
        RiffChunkUnlockWrite(model, MDL_CHUNK_LINEAGE);
    }

    // Written for every file, even one with neither geometry nor skeleton, which gets the three
    // words 1, 0, 0.
    CByteArray * flags = RiffChunkLockWrite(collision, MDL_CHUNK_COL_FLAGS);
    AppendU32(flags, 1);
    AppendU32(flags, geometryFlags);
    AppendU32(flags, skeletonFlags);
    RiffChunkUnlockWrite(collision, MDL_CHUNK_COL_FLAGS);

    if (const uint8_t * data = (const uint8_t *)RiffChunkLockRead(source, MDL_STORED_COL_RECORDS, &bytes)) {
        CByteArray * dest = RiffChunkLockWrite(collision, MDL_CHUNK_COL_RECORDS);
        if (!ExpandCollisionRecords(data, bytes, dest)) {
            MdlBloatReportFailure(name, MDL_STORED_COL_RECORDS, dest, bytes, data, 0);
            result = 0;
        }
        RiffChunkUnlockWrite(collision, MDL_CHUNK_COL_RECORDS);
        RiffChunkUnlockRead(source, MDL_STORED_COL_RECORDS);
    }

    // The extents have no stored chunk of their own; they come out of the skeleton's expansion.
    if (cylinders.Count() && cylinderCount) {
        CByteArray * dest = RiffChunkLockWrite(collision, MDL_CHUNK_COL_EXTENTS);
        AppendU32(dest, 1);
        AppendU32(dest, cylinderCount);
        dest->AddArray(cylinders);
        RiffChunkUnlockWrite(collision, MDL_CHUNK_COL_EXTENTS);
    }

    if (const uint8_t * data = (const uint8_t *)RiffChunkLockRead(source, MDL_STORED_COL_PLANES, &bytes)) {
        CByteArray * dest = RiffChunkLockWrite(collision, MDL_CHUNK_COL_PLANES);
        if (!ExpandCollisionPlanes(data, bytes, dest)) {
            MdlBloatReportFailure(name, MDL_STORED_COL_PLANES, dest, bytes, data, 0);
            result = 0;
        }
        RiffChunkUnlockWrite(collision, MDL_CHUNK_COL_PLANES);
        RiffChunkUnlockRead(source, MDL_STORED_COL_PLANES);
    }
    return result;
}

// Each byte is mixed in before the shift, so order matters. The single byte 1 turns 0xA20B56F5
// into 0xA20B56F0 and, shifted with the top bit lost, 0x4416ADE0. Empty input returns the start
// value.
uint32_t MdlBloatChecksum (const void * data, unsigned bytes) {
    uint32_t h = 0xA20B56F5;
    const uint8_t * p = (const uint8_t *)data;
    for (unsigned i = 0; i < bytes; ++i)
        h = (h ^ p[i] ^ ((uint32_t)p[i] << 2)) << 1;
    return h;
}

void MdlBloatReportFailure (const wchar_t name[], uint32_t chunkId, CByteArray * dest, unsigned bytes,
    const void * data, uint32_t flags) {
    wchar_t display[NAME_CHARS];
    ModelFileDisplayName(name, display, NAME_CHARS);
    LogMsg(2, "Model Decomp failed on '%S' chunk %u size %u flags %x", display, chunkId, bytes, flags);
    LogMsg(2, "checksum %x", MdlBloatChecksum(data, bytes));
    // Throws away what the failed expansion had already appended, so no half-built chunk is saved.
    dest->Clear();
}

int MdlBloatWriteImageStreams (uint32_t fileId, HRiff source) {
    // The second call for an animation container comes here directly, after the guard of
    // ExpandAndWrite is gone, so the streams need one of their own.
    CMdlBloatGuard guard(fileId);
    static const uint32_t s_images[][2] = {
        { MDL_CHUNK_IMAGE, MDL_STREAM_IMAGE }, { MDL_CHUNK_IMAGE_MASK, MDL_STREAM_IMAGE_MASK },
    };
    for (const auto & image : s_images) {
        unsigned bytes = 0;
        const void * data = RiffChunkLockRead(source, image[0], &bytes);
        if (!data) {
            // Without the image the mask is not even looked for; a missing mask alone still
            // returns 1.
            if (image[0] == MDL_CHUNK_IMAGE)
                return 0;
            continue;
        }
        if (HFile file = OpenForWriting(fileId, image[1])) {
            FileWrite(file, data, bytes);
            FileClose(file);
        }
        RiffChunkUnlockRead(source, image[0]);
    }
    return 1;
}

//===========================================================================
// Variable-length codings of the skeleton
//===========================================================================
int ExpandSignedDeltaVLEToWord (const uint8_t ** cursor, const uint8_t * end, uint16_t * result,
    uint32_t prediction) {
    // Works on a copy, so the caller's cursor stays where it was after an error.
    const uint8_t * p = *cursor;
    // For the log: 0, 1 or 2 says how many bytes were read before the data ran out, 3 that the
    // third byte was too large.
    int level = 0;
    uint32_t v = 0;
    bool minus = false;
    for (;;) {
        if (p >= end)
            break;
        const uint8_t b0 = *p++;
        // Bit 7 says another byte follows, bit 6 is the sign and the low 6 bits start the value.
        // With prediction 1000, the bytes C5 02 give 5 + (2 << 6) = 133 with a minus, so 867.
        minus = (b0 & 0x40) != 0;
        v = b0 & 0x3F;
        if (b0 & 0x80) {
            level = 1;
            if (p >= end)
                break;
            const uint8_t b1 = *p++;
            v |= (uint32_t)(b1 & 0x7F) << 6;
            if (b1 & 0x80) {
                level = 2;
                if (p >= end)
                    break;
                const uint8_t b2 = *p++;
                level = 3;
                // Three bits are left of the 16 after 6 + 7, so the last byte may be at most 7.
                if (b2 > 7)
                    break;
                v |= (uint32_t)b2 << 13;
            }
        }
        *result = (uint16_t)(minus ? prediction - v : prediction + v);
        *cursor = p;
        return 1;
    }
    LogMsg(2, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
    return 0;
}

int ExpandUnsignedDeltaDeltaVLEToDword (uint32_t ** out, const uint8_t ** cursor, const uint8_t * end,
    uint32_t count) {
    // The caller provides room for count values at *out; nothing here checks it.
    const uint8_t * p = *cursor;
    // Both start at 0, so the first value is its own delta. The prediction then repeats the last
    // step: the bytes 4A 43 02 give 10, then 20 + 3 = 23, then 46 - 10 - 2 = 34.
    uint32_t last1 = 0, last2 = 0;
    int result = 1;
    for (uint32_t i = 0; i < count; ++i) {
        if (p >= end) {
            result = 0;   // no byte at all: no message
            break;
        }
        const uint8_t b0 = *p++;
        // Bit 6 means plus here, the reverse of the signed coding above.
        const bool plus = (b0 & 0x40) != 0;
        uint32_t d = b0 & 0x3F;
        // Negative means no error. 0 to 2 is the missing continuation byte, 3 a missing fifth
        // byte, 4 a fifth byte over 31, 5 a value below the one before.
        int level = -1;
        bool more = (b0 & 0x80) != 0;
        for (unsigned k = 0; more && k < 3; ++k) {
            if (p >= end) {
                level = (int)k;
                break;
            }
            const uint8_t b = *p++;
            // Shifts of 6, 13 and 20 bits, leaving bits 27 to 31 for a fifth byte, which must
            // therefore be below 32.
            d |= (uint32_t)(b & 0x7F) << (6 + 7 * k);
            more = (b & 0x80) != 0;
        }
        if (level < 0 && more) {
            if (p >= end)
                level = 3;
            else if (*p >= 32) {
                ++p;
                level = 4;
            }
            else
                d |= (uint32_t)*p++ << 27;
        }
        uint32_t value = 0;
        if (level < 0) {
            value = plus ? 2 * last1 - last2 + d : 2 * last1 - last2 - d;
            // Keeps the values from falling: after 4 and 10 the prediction is 16, and a delta of
            // minus 7 gives 9, below 10. The arithmetic is unsigned, so results that wrap to a
            // small number are caught as well.
            if (value < last1) {
                LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", value, last1, last2, d);
                level = 5;
            }
        }
        if (level >= 0) {
            LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
            result = 0;
            break;
        }
        *(*out)++ = value;
        last2 = last1;
        last1 = value;
    }
    *cursor = p;
    // Both cursors have moved even after an error: *out past the values stored, *cursor past the
    // bytes read.
    return result;
}

} // namespace IModel

//===========================================================================
// The download layer's entry
//===========================================================================
int MdlDownloadBloat (uint32_t fileId, unsigned bytes, const void * data, void ** state) {
    IModel::MdlBloatState * s = state ? static_cast<IModel::MdlBloatState *>(*state) : nullptr;
    // The local pointer carries the record through the caller's void pointer; it comes back null
    // once the expansion is over, and that null is handed on.
    const int result = IModel::MdlBloat(fileId, bytes, data, state ? &s : nullptr);
    if (state)
        *state = s;
    return result;
}
