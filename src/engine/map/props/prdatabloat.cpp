// The props chunk's conversion: the stripped form (20-byte records with packed angles
// and a scale code, outlines as offsets) to the full form, with the collision build.
#include <cmath>
#include <cstring>
#include "engine/map/props/prlocal.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msreader.h"
#include "base/rtl/err.h"

namespace {

// Expands the stripped props chunk into the full form that PropsImport reads. PropsBloat checks
// the header, then BloatProps unpacks the records into out and runs the collision build over them
// in place. That build yields the three arrays written as sections next, so it has to come before
// them. Keys and textures are copied through, and the end tag closes the chunk.
const float  SCALE_STEP   = 0.0077819824f;      // 0x3BFF0000
const float  SCALE_OFFSET = 0.0078125f;         // 1 / 128
// An angle byte counts 256ths of a turn: 64 is a quarter turn.
const double ANGLE_STEP   = 2 * 3.14159265358979323846 / 256;

// The values must match the list in prdata.cpp, which reads what is written here; 5 has no entry.
enum {
    TAG_PROPS,
    TAG_COLLISION,
    TAG_LAYERS,
    TAG_PORTALS,
    TAG_KEYS,
    TAG_TEXTURES = 6,
};

// Writes as many bytes as T has, so the argument's type sets the field's width; hence the casts at
// the calls.
template <class T>
void Put (CByteArray * out, T value) {
    out->AddBytes(&value, sizeof(value));
}

// A section with its length patched once its contents are written.
class CSection {
public:
    // Writes the tag with length 0 and the destructor patches it, so a section has to go out of
    // scope before the next one begins.
    CSection (CByteArray * out, unsigned tag) : m_out(out) { MsChunkWriteTag(MAP_STAGE_BLOAT, tag, 0, &m_at, out); }
    ~CSection () { MsChunkPatchLength(MAP_STAGE_BLOAT, m_at, m_out); }

private:
    CByteArray * m_out;
    unsigned     m_at;
};

bool BloatProps (CMsReader * r, const TArray<const wchar_t *> & names, MsProgress * progress, CByteArray * out,
    TArray<PropCollisionVertex> * vertices, TArray<uint16_t> * layers, TArray<MathVec2> * portals) {
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &r->at, r->end, TAG_PROPS, nullptr) || !r->Fits(2))
        return false;
    const uint16_t count = r->Read<uint16_t>();
    unsigned recordsAt;
    {
        CSection section(out, TAG_PROPS);
        Put(out, count);
        // Kept as an offset because out may move while it grows.
        recordsAt = out->Bytes();
        out->SetAllocCount(out->Bytes() + count * PROPS_RECORD_BYTES, out->Bytes());
        for (unsigned i = 0; i < count; ++i) {
            if (!r->Fits(PROPS_STORED_BYTES))
                return false;
            const uint16_t name = r->Read<uint16_t>();
            const float x = r->Read<float>(), y = r->Read<float>(), z = r->Read<float>();
            const double a = r->Read<uint8_t>() * ANGLE_STEP, b = r->Read<uint8_t>() * ANGLE_STEP;
            const double c = r->Read<uint8_t>() * ANGLE_STEP;
            // Code 0 still gives 1/128, so no scale is zero; code 255 gives about 1.992.
            const float scale = r->Read<uint8_t>() * SCALE_STEP + SCALE_OFFSET;
            const uint8_t flags = r->Read<uint8_t>(), n = r->Read<uint8_t>();
            if (!r->Fits(4u * n))
                return false;
            // With all three angles 0, forward is (0,1,0) and up is (0,0,-1). With only c at a
            // quarter turn, forward becomes (1,0,0) and up stays.
            const float forward[3] = { (float)(sin(c) * cos(b) - cos(c) * sin(a) * sin(b)), (float)(cos(c) * cos(a)),
                (float)(-sin(c) * sin(b) - cos(c) * sin(a) * cos(b)) };
            const float up[3] = { (float)(-sin(b) * cos(a)), (float)-sin(a), (float)(-cos(b) * cos(a)) };
            Put(out, name);
            Put(out, x);
            Put(out, y);
            Put(out, z);
            for (float v : up)
                Put(out, v);
            for (float v : forward)
                Put(out, v);
            Put(out, scale);
            Put(out, 0.0f);                     // the collision build fills in the radius
            Put(out, flags);
            Put(out, n);
            // Outline points are stored as whole-unit offsets from the prop, neither turned nor
            // scaled: x 1000 and dx -24 give 976.
            for (unsigned k = 0; k < n; ++k) {
                const int16_t dx = r->Read<int16_t>(), dy = r->Read<int16_t>();
                Put(out, (float)(x + dx));
                Put(out, (float)(y + dy));
            }
        }
    }
    // The pointers are taken only now, after the last record is written, because growing could
    // have moved the bytes.
    return PropsBuildCollision(out->Ptr() + recordsAt, out->Ptr() + out->Bytes(), count, names, progress, vertices,
        layers, portals);
}

template <class T>
void WriteArray (unsigned tag, const TArray<T> & array, CByteArray * out) {
    CSection section(out, tag);
    Put(out, (uint32_t)array.Count());
    out->AddBytes(array.Ptr(), array.Bytes());
}

// Keys and textures have the same pair layout in both forms, so the pairs go over as raw bytes;
// PropsImport checks their indexes.
bool CopyPairs (CMsReader * r, CByteArray * out) {
    if (!r->Fits(2))
        return false;
    const uint16_t count = r->Read<uint16_t>();
    if (!r->Fits(4u * count))
        return false;
    Put(out, count);
    out->AddBytes(r->at, 4u * count);
    r->at += 4u * count;
    return true;
}

} // namespace

// When this returns false, out may already hold part of a chunk.
bool PropsBloat (unsigned bytes, const void * data, const wchar_t names[], MsProgress * progress, CByteArray * out) {
    ASSERT(bytes && data);
    ASSERT(out);
    TArray<const wchar_t *> nameList;
    PropsIndexNames(names, &nameList);
    CMsReader r(data, bytes);
    if (!r.Fits(5) || r.Read<uint32_t>() != PROPS_MAGIC)
        return false;
    const uint8_t version = r.Read<uint8_t>();
    if (version != PROPS_VERSION_WRITTEN && version != PROPS_VERSION_LATEST)
        return false;
    Put(out, PROPS_MAGIC);
    Put(out, PROPS_VERSION_WRITTEN);

    TArray<PropCollisionVertex> vertices;
    TArray<uint16_t> layers;
    TArray<MathVec2> portals;
    if (!BloatProps(&r, nameList, progress, out, &vertices, &layers, &portals))
        return false;
    WriteArray(TAG_COLLISION, vertices, out);
    WriteArray(TAG_LAYERS, layers, out);
    WriteArray(TAG_PORTALS, portals, out);
    // The stripped form has no collision sections, so the keys follow the props directly.
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &r.at, r.end, TAG_KEYS, nullptr))
        return false;
    {
        CSection section(out, TAG_KEYS);
        if (!CopyPairs(&r, out))
            return false;
    }
    if (r.Fits(1) && *r.at == TAG_TEXTURES) {
        ++r.at;
        CSection section(out, TAG_TEXTURES);
        if (!r.Fits(1) || r.Read<uint8_t>())
            return false;
        Put(out, (uint8_t)0);
        if (!CopyPairs(&r, out))
            return false;
    }
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &r.at, r.end, MS_CHUNK_TAG_END, nullptr))
        return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, out);
    return true;
}
