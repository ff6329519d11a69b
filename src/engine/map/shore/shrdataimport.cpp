// The shore chunk: a header, the chains, the end section. Outside data: a chain that
// could not be drawn rejects the chunk here, not when its chunk comes into view.
#include <cmath>
#include "engine/map/shore/shrlocal.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msreader.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

const unsigned CHAIN_HEAD  = 20;            // flags, depth, opacity, speed, point count
const unsigned POINT_BYTES = 8;
const uint32_t FLAG_LOOP   = 0x1;

// Reads one chain in file order, testing that the bytes are there before each group of reads. On
// false the chain may be half filled, and the caller deletes it.
bool ReadChain (CMsReader * reader, const TArray<const wchar_t *> & names, ShoreChain * chain) {
    if (!reader->Fits(CHAIN_HEAD))
        return false;
    chain->loop = reader->Read<uint32_t>() & FLAG_LOOP;
    chain->depth = reader->Read<float>();
    chain->opacity = reader->Read<float>();
    chain->waveSpeed = reader->Read<float>();
    const uint32_t count = reader->Read<uint32_t>();
    // Written as a negated range so that a NaN, which fails both comparisons, is rejected too.
    if (!(chain->opacity >= 0 && chain->opacity <= 1)) {
        MapLogMsg(2, "Shore chain opacity %g outside 0..1", (double)chain->opacity);
        return false;
    }
    // A strip needs a segment.
    if (count < 2) {
        MapLogMsg(2, "Shore chain of %u points", count);
        return false;
    }
    // The product is taken in 64 bits: 0x20000000 points of 8 bytes would wrap to 0 in 32. The
    // extra four bytes are the texture index after the points. Testing before SetCount keeps a
    // false count from causing a huge allocation.
    if (!reader->Fits((uint64_t)count * POINT_BYTES + sizeof(uint32_t)))
        return false;
    // Reversed infinities let the first point set both ends of the bounds.
    chain->bounds[0] = chain->bounds[1] = INFINITY;
    chain->bounds[2] = chain->bounds[3] = -INFINITY;
    chain->points.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        MathVec2 & p = chain->points[i];
        p.x = reader->Read<float>();
        p.y = reader->Read<float>();
        chain->bounds[0] = fminf(chain->bounds[0], p.x);
        chain->bounds[1] = fminf(chain->bounds[1], p.y);
        chain->bounds[2] = fmaxf(chain->bounds[2], p.x);
        chain->bounds[3] = fmaxf(chain->bounds[3], p.y);
    }
    const uint32_t index = reader->Read<uint32_t>();
    if (index >= names.Count()) {
        MapLogMsg(2, "Shore texture %u of %u names", index, names.Count());
        return false;
    }
    // The terminator is copied as well, so the array can be used as a string and is not empty even
    // for an empty name.
    chain->texture.Assign(names[index], StrLen(names[index]) + 1);
    return true;
}

} // namespace

// All or nothing: the result is a shore with all its chains, or null.
CShore * ShoreImport (const float rect[4], unsigned bytes, const void * data, const wchar_t names[]) {
    ASSERT(!bytes || data);
    CShore * shore = ShoreCreate(rect);
    TArray<const wchar_t *> nameList;
    // The names lie one after another, each ended by a zero, and an empty name ends the list. A
    // null pointer gives an empty list, so any chain then fails on its texture index.
    for (const wchar_t * name = names; name && *name; name += StrLen(name) + 1)
        nameList.Add(name);

    CMsReader reader(data, bytes);
    // The 12 bytes cover the signature, the version and the chain count read on the next line.
    bool ok = reader.Fits(12) && reader.Read<uint32_t>() == SHORE_MAGIC && reader.Read<uint32_t>() == SHORE_VERSION;
    const uint32_t count = ok ? reader.Read<uint32_t>() : 0;
    for (uint32_t i = 0; ok && i < count; ++i) {
        ShoreChain * chain = new ShoreChain;
        ok = ReadChain(&reader, nameList, chain);
        if (!ok) {
            // The failed chain has not joined the shore's list, so it must be deleted separately.
            delete chain;
            break;
        }
        ASSERT(chain->points.Count());
        shore->chains.Add(chain);
    }
    unsigned length = 0;
    ok = ok && MsChunkReadTag(MAP_STAGE_BLOAT, &reader.at, reader.end, MS_CHUNK_TAG_END, &length);
    if (!ok) {
        ShoreDestroy(shore);
        return nullptr;
    }
    return shore;
}
