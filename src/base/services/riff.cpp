// Chunk containers in memory: parsing with size checks, locked chunk access, saving.
#include "base/services/riff.h"
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace IRiff {

const unsigned CHUNK_FLAG_WRITE_LOCK = 1;
const unsigned RIFF_CHUNK_GROWTH     = 256;

// The bytes live either in the opened container or in the chunk's own writeBuffer; data points at
// whichever is current. A bytes value of 0 means no data: such a chunk cannot be read, is not
// saved and adds nothing to CRiff::bytes.
struct CChunk {
    uint32_t          id;
    THashLink<CChunk> hashLink;
    unsigned          flags;
    unsigned          readLock;
    const uint8_t *   data;
    unsigned          bytes;
    CByteArray        writeBuffer;

    explicit CChunk (uint32_t id) : id(id), flags(0), readLock(0), data(nullptr), bytes(0) {
        writeBuffer.SetGrowth(RIFF_CHUNK_GROWTH);
    }
};

class CRiff : public CRefObject {
public:
    CRiff (unsigned type, unsigned flags) : type(type), flags(flags), bytes(RIFF_HEADER_BYTES), buffer(nullptr) {
        chunks.Init(&CChunk::hashLink, &CChunk::id);
    }
    ~CRiff () override;

    CChunk * Find (uint32_t id) const { return chunks.FindU32(id); }
    CChunk * FindOrAdd (uint32_t id);
    void     Parse (unsigned dataBytes, const uint8_t * data);

    unsigned         type;
    unsigned         flags;
    unsigned         bytes;      // size when saved: header plus every chunk with data
    uint8_t *        buffer;     // owned copy of an opened container, or null
    THash<CChunk>    chunks;     // full list in the order chunks were first added
};

CRiff::~CRiff () {
    // Chunks go before the buffer because their data may point into it. The loop relies on the
    // destruction of a chunk taking it off the list through its hashLink.
    while (CChunk * chunk = chunks.Head())
        delete chunk;
    MemFree(buffer);
}

CChunk * CRiff::FindOrAdd (uint32_t id) {
    CChunk * chunk = chunks.FindU32(id);
    if (!chunk) {
        chunk = new CChunk(id);
        chunks.Add(chunk, HashU32(id));
    }
    return chunk;
}

// A truncated container keeps the chunks that fit: a remainder too short for a chunk
// header, or a chunk that passes the end, ends the parse (logged at a low level), and
// nothing past the end is read.
void CRiff::Parse (unsigned dataBytes, const uint8_t * data) {
    const uint8_t * ptr = data + RIFF_HEADER_BYTES;
    const uint8_t * term = data + dataBytes;
    while (ptr != term) {
        unsigned remain = (unsigned)(term - ptr);
        if (remain < sizeof(ChunkHdr)) {
            LogMsg(0, "Riff: %u bytes at offset %u too short for a chunk header", remain, (unsigned)(ptr - data));
            return;
        }
        uint32_t id = MemGetLe32(ptr);
        uint32_t chunkBytes = MemGetLe32(ptr + 4);
        // Comparing sizes rather than pointers keeps a huge chunkBytes from overflowing. The test
        // above ensures that this subtraction does not wrap.
        if (chunkBytes > remain - sizeof(ChunkHdr)) {
            LogMsg(0, "Riff: chunk %u of %u bytes at offset %u passes the end (%u left)", id, chunkBytes,
                (unsigned)(ptr - data), remain - (unsigned)sizeof(ChunkHdr));
            return;
        }
        ptr += sizeof(ChunkHdr);
        // Only the header is skipped. No chunk is created, and an earlier chunk with the same id
        // keeps its data.
        if (!chunkBytes) {
            LogMsgW(1, L"Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        CChunk * chunk = FindOrAdd(id);
        if (chunk->bytes) {
            // A repeated id: the later chunk replaces the earlier one, which must
            // leave the byte count so that saving writes exactly what is counted.
            LogMsg(1, "Riff: chunk %u occurs twice, keeping the later one", id);
            bytes -= chunk->bytes + (unsigned)sizeof(ChunkHdr);
        }
        chunk->data = ptr;
        chunk->bytes = chunkBytes;
        bytes += chunkBytes + (unsigned)sizeof(ChunkHdr);
        ptr += chunkBytes;
    }
}

// Every operation starts here: a null handle is a caller's bug.
static CRiff * GetRiff (HRiff riff) {
    CRiff * object = (CRiff *)HandleGetObject((HHandle)riff, HANDLE_KEY_NONE);
    if (!object)
        ASSERTMSG("riff");
    return object;
}

} // namespace IRiff

using namespace IRiff;

static const char RIFF_HANDLE_NAME[] = "HRiff";

// The size test comes first because the signature and the type byte at offset 4 are read without
// further checks.
unsigned RiffGetType (unsigned bytes, const void * data) {
    ASSERT(data);
    if (bytes < RIFF_HEADER_BYTES)
        return RIFF_TYPE_INVALID;
    const uint8_t * hdr = (const uint8_t *)data;
    if (MemGetLe32(hdr) != RIFF_SIGNATURE)
        return RIFF_TYPE_INVALID;
    if (hdr[4] >= RIFF_TYPES)
        return RIFF_TYPE_INVALID;
    return hdr[4];
}

HRiff RiffOpen (unsigned flags, unsigned dataBytes, const void * data) {
    ASSERT(data || !dataBytes);
    ASSERT(!(flags & ~(RIFF_OPEN_USE_BUFFER | RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)));
    // The bytes come from a file: a bad header is an error, not a program fault.
    unsigned type = data ? RiffGetType(dataBytes, data) : (unsigned)RIFF_TYPE_INVALID;
    if (type == RIFF_TYPE_INVALID) {
        LogMsg(1, "Riff: no valid container header in %u bytes", dataBytes);
        return nullptr;
    }

    CRiff * object = new CRiff(type, flags);
    const uint8_t * bytes = (const uint8_t *)data;
    // With RIFF_OPEN_USE_BUFFER the caller's memory is used in place and must stay valid and
    // unchanged while chunks refer to it. Otherwise the copy is parsed, so chunk pointers land in
    // memory that the destructor frees.
    if (!(flags & RIFF_OPEN_USE_BUFFER)) {
        object->buffer = (uint8_t *)MEMDUP(data, dataBytes);
        bytes = object->buffer;
    }
    object->Parse(dataBytes, bytes);
    return (HRiff)HandleCreate(object, RIFF_HANDLE_NAME, HANDLE_KEY_NONE);
}

HRiff RiffCreate (unsigned type) {
    if (!(type != RIFF_TYPE_INVALID && type < RIFF_TYPES)) {
        ASSERT(type != RIFF_TYPE_INVALID && type < RIFF_TYPES);
        return nullptr;
    }
    // RIFF_CREATE_WRITE lets a chunk be written again later; append mode would allow each id just
    // once.
    CRiff * object = new CRiff(type, RIFF_CREATE_WRITE);
    return (HRiff)HandleCreate(object, RIFF_HANDLE_NAME, HANDLE_KEY_NONE);
}

void RiffClose (HRiff riff) {
    ASSERT(riff);
    HandleClose((HHandle)riff);
}

unsigned RiffGetBytes (HRiff riff) {
    CRiff * object = GetRiff(riff);
    return object->bytes;
}

// Null means absent or empty, and then no lock is taken, so call RiffChunkUnlockRead only after a
// non-null result. Read locks are counted: several readers may hold one chunk, but not together
// with a writer.
const void * RiffChunkLockRead (HRiff riff, uint32_t id, unsigned * bytes) {
    ASSERT(bytes);
    *bytes = 0;
    CRiff * object = GetRiff(riff);
    CChunk * chunk = object->Find(id);
    if (!chunk)
        return nullptr;
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    if (!chunk->bytes)
        return nullptr;
    ++chunk->readLock;
    *bytes = chunk->bytes;
    return chunk->data;
}

void RiffChunkUnlockRead (HRiff riff, uint32_t id) {
    CRiff * object = GetRiff(riff);
    CChunk * chunk = object->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->readLock);
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    --chunk->readLock;
}

// Starts a replacement, not an edit: the returned array is empty and the old data is dropped. The
// caller fills it and then calls RiffChunkUnlockWrite, which records the pointer and the size.
// Until then the chunk counts as empty.
CByteArray * RiffChunkLockWrite (HRiff riff, uint32_t id) {
    CRiff * object = GetRiff(riff);
    if (!(object->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)))
        ASSERTMSG("riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    CChunk * chunk = object->Find(id);
    if (chunk) {
        // Append mode accepts new ids only; an existing chunk, even an empty one, may not be
        // written again.
        ASSERT(!(object->flags & RIFF_CREATE_APPEND));
        // Readers hold a pointer to the current data, which may be the very buffer emptied below.
        ASSERT(!chunk->readLock);
        ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
        if (chunk->bytes) {
            if (!(object->bytes > chunk->bytes + sizeof(ChunkHdr)))
                ASSERTMSG("riff->bytes > chunk->bytes + sizeof(ChunkHdr)");
            // The old size leaves the total now, and RiffChunkUnlockWrite adds the new one.
            // Rewriting 100 bytes as 40 lowers the total by 60, as the chunk header is taken out
            // and added back.
            object->bytes -= chunk->bytes + (unsigned)sizeof(ChunkHdr);
        }
        chunk->data = nullptr;
        chunk->bytes = 0;
    }
    else {
        chunk = object->FindOrAdd(id);
    }
    chunk->writeBuffer.SetCount(0);
    chunk->flags |= CHUNK_FLAG_WRITE_LOCK;
    return &chunk->writeBuffer;
}

void RiffChunkUnlockWrite (HRiff riff, uint32_t id) {
    CRiff * object = GetRiff(riff);
    CChunk * chunk = object->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->flags & CHUNK_FLAG_WRITE_LOCK);
    chunk->flags &= ~CHUNK_FLAG_WRITE_LOCK;
    // Pointer and size are taken only now because the array may move its storage while it grows.
    // Changing the array after this point would leave them stale.
    chunk->data = chunk->writeBuffer.Ptr();
    chunk->bytes = chunk->writeBuffer.Count();
    // A chunk left empty adds no header either, matching RiffSave, which skips it.
    if (chunk->bytes)
        object->bytes += chunk->bytes + (unsigned)sizeof(ChunkHdr);
}

// Appends the container to array in one reservation of object->bytes, so the total must already
// reflect the size of each chunk.
void RiffSave (HRiff riff, CByteArray * array) {
    ASSERT(array);
    CRiff * object = GetRiff(riff);
    uint8_t * ptr = array->AddCount(object->bytes);
    uint8_t * term = ptr + object->bytes;
    MemPutLe32(ptr, RIFF_SIGNATURE);
    ptr[4] = (uint8_t)object->type;
    ptr += RIFF_HEADER_BYTES;
    for (CChunk * chunk = object->chunks.Head(); chunk; chunk = object->chunks.Next(chunk)) {
        // This also skips a chunk still under a write lock, whose bytes stay 0 until it is
        // unlocked.
        if (!chunk->bytes)
            continue;
        uint8_t * chunkTerm = ptr + sizeof(ChunkHdr) + chunk->bytes;
        // Tested before the writes, because a chunk missing from the total would run past the
        // reserved space.
        ASSERT(chunkTerm <= term);
        MemPutLe32(ptr, chunk->id);
        MemPutLe32(ptr + 4, chunk->bytes);
        memcpy(ptr + sizeof(ChunkHdr), chunk->data, chunk->bytes);
        ptr = chunkTerm;
    }
    ASSERT(ptr == term);
}
