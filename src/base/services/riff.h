// Chunk containers: a 5-byte header (signature "ffvr", a type byte) followed by
// chunks {u32 id, u32 bytes, data} back to back, all numbers little-endian. HRiff holds
// one in memory: it parses a container, hands out chunks by id under read and write
// locks, builds new containers and serialises them. What the chunks hold belongs to
// the users. One thread at a time per handle; the locks catch misuse, they do not
// synchronise threads.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

const uint32_t RIFF_SIGNATURE = 0x72766666;       // the bytes "ffvr" in file order
const unsigned RIFF_HEADER_BYTES = 5;

enum ERiffType {
    RIFF_TYPE_INVALID,
    // 1 to 8 belong to the users (map data, models, terrain, sound, game data).
    RIFF_TYPES = 9
};

const unsigned RIFF_OPEN_USE_BUFFER = 1;   // the caller's buffer is used as it is and must outlive the handle
const unsigned RIFF_CREATE_WRITE    = 2;   // chunks may be written
const unsigned RIFF_CREATE_APPEND   = 4;   // chunks may be added, existing ones not rewritten

struct ChunkHdr {
    uint32_t id;
    uint32_t bytes;
};

struct RiffHandle;
typedef RiffHandle * HRiff;

// Parses a container held in memory; without RIFF_OPEN_USE_BUFFER the bytes are
// copied first. A container that is too short for its header or has a bad signature
// or type is refused: logged, and null returned. A truncated one keeps the chunks that
// fit before the cut. Chunks of 0 bytes are dropped (logged); of a repeated id the
// last chunk is kept.
HRiff    RiffOpen (unsigned flags, unsigned dataBytes, const void * data);
// An empty container of type 1 to 8 for writing.
HRiff    RiffCreate (unsigned type);
void     RiffClose (HRiff riff);
// The type byte of a container in memory, or RIFF_TYPE_INVALID when it has no valid
// header. Looks at the header only.
unsigned RiffGetType (unsigned bytes, const void * data);

// The chunk's data and size with one more read lock; null (bytes 0) when the chunk is
// absent or empty.
const void * RiffChunkLockRead (HRiff riff, uint32_t id, unsigned * bytes);
void         RiffChunkUnlockRead (HRiff riff, uint32_t id);
// The chunk's write buffer, emptied and write-locked; a missing chunk is added at the
// end of the order. Fill it, then unlock: its contents become the chunk's data.
CByteArray * RiffChunkLockWrite (HRiff riff, uint32_t id);
void         RiffChunkUnlockWrite (HRiff riff, uint32_t id);

// Appends the serialised container (RiffGetBytes bytes) to array: the header, then
// every chunk with data in the order the chunks were first added.
void     RiffSave (HRiff riff, CByteArray * array);
unsigned RiffGetBytes (HRiff riff);
