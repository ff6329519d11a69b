// The full form of the props chunk: read into a props set. Sections in a fixed order,
// each with a length word; a loaded map skips the collision sections, which only the
// conversion's set keeps.
#include <cmath>
#include <cstring>
#include "engine/map/props/prlocal.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msreader.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

// Reads the full form of the props chunk into a new CProps. PropsImport builds one Reader, whose
// cursor the section functions share, and calls them in stored order; the first one to fail stops
// the rest and the half-filled set is destroyed. Props come first because the key and texture
// sections refer to them by index. The collision arrays are kept only for a set that comes from
// the bloat and are stepped over otherwise.
enum {
    TAG_PROPS,
    TAG_COLLISION,
    TAG_LAYERS,
    TAG_PORTALS,
    TAG_KEYS,
    TAG_TEXTURES = 6,
};

struct Reader {
    CMsReader                       r;
    const TArray<const wchar_t *> & names;
    bool                            fromBloat;
    CProps *                        props;
};

bool Finite (const MathVec3 & v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Does no bounds check of its own; ReadProps tests the whole record first.
MathVec3 ReadVec3 (CMsReader * r) {
    MathVec3 v;
    v.x = r->Read<float>();
    v.y = r->Read<float>();
    v.z = r->Read<float>();
    return v;
}

bool ReadHeader (Reader * in) {
    if (!in->r.Fits(5))
        return false;
    const uint32_t magic = in->r.Read<uint32_t>();
    const uint8_t version = in->r.Read<uint8_t>();
    return magic == PROPS_MAGIC && (version == PROPS_VERSION_WRITTEN || version == PROPS_VERSION_LATEST);
}

bool ReadProps (Reader * in) {
    CMsReader & r = in->r;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &r.at, r.end, TAG_PROPS, nullptr) || !r.Fits(2))
        return false;
    const uint16_t count = r.Read<uint16_t>();
    TArray<MathVec2> outline;
    for (unsigned i = 0; i < count; ++i) {
        if (!r.Fits(PROPS_RECORD_BYTES))
            return false;
        const uint16_t nameIndex = r.Read<uint16_t>();
        // Up is stored before forward. The declarators run left to right, so changing their order
        // would swap the vectors.
        const MathVec3 position = ReadVec3(&r), up = ReadVec3(&r), forward = ReadVec3(&r);
        const float scale = r.Read<float>(), radius = r.Read<float>();
        const uint8_t flags = r.Read<uint8_t>(), n = r.Read<uint8_t>();
        if (nameIndex >= in->names.Count()) {
            MapLogMsg(2, "Props: name %u of %u names", nameIndex, in->names.Count());
            return false;
        }
        // What a model could not be placed with fails the chunk here, not at the model.
        if (!(scale > 0 && scale < PROPS_SCALE_MAX) || !Finite(position) || !Finite(up) || !Finite(forward)
            || !std::isfinite(radius)) {
            // A NaN scale ends up here too, because the range test is negated and NaN > 0 is
            // false.
            MapLogMsg(2, "Props: prop %u cannot be placed (scale %g)", i, (double)scale);
            return false;
        }
        // Appending in file order makes record i prop i, the index that keys and textures use.
        IProps::Prop * prop = PropsAddProp(in->props, in->names[nameIndex], position, up, forward, scale, radius, flags);
        if (!n)
            continue;
        if (!r.Fits(8u * n))
            return false;
        outline.SetCount(n);
        for (unsigned k = 0; k < n; ++k) {
            outline[k].x = r.Read<float>();
            outline[k].y = r.Read<float>();
        }
        // The store copies the points, so the scratch array can serve the next prop.
        prop->outlineStart = in->props->outlines.Store(outline.Ptr(), n);
        prop->outlineCount = n;
    }
    return true;
}

template <class T>
bool ReadArray (Reader * in, unsigned tag, TArray<T> * array) {
    CMsReader & r = in->r;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &r.at, r.end, tag, nullptr) || !r.Fits(4))
        return false;
    const uint32_t count = r.Read<uint32_t>();
    // Widened to 64 bits because the product can wrap: 0x20000000 elements of 8 bytes would come
    // to 0 in 32 bits and pass.
    if (!r.Fits((uint64_t)count * sizeof(T)))
        return false;
    if (in->fromBloat && count) {
        array->SetCount(count);
        memcpy(array->Ptr(), r.at, (size_t)count * sizeof(T));
    }
    // The cursor moves on even when nothing was copied, so that the next section's tag is found.
    r.at += (size_t)count * sizeof(T);
    return true;
}

bool ReadKeys (Reader * in) {
    CMsReader & r = in->r;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &r.at, r.end, TAG_KEYS, nullptr) || !r.Fits(2))
        return false;
    const uint16_t count = r.Read<uint16_t>();
    if (!r.Fits(4u * count))
        return false;
    CProps * props = in->props;
    for (unsigned i = 0; i < count; ++i) {
        const uint16_t key = r.Read<uint16_t>(), index = r.Read<uint16_t>();
        if (index >= props->propArray.Count()) {
            MapLogMsg(2, "Props: key %u names prop %u of %u", key, index, props->propArray.Count());
            return false;
        }
        // If a key appears twice the later prop wins; a prop named by two keys stays reachable by
        // both but remembers only the last one in its key field.
        props->keys[key] = index;
        IProps::Prop * prop = props->propArray[index];
        prop->key = key;
        if (!(prop->flags & PROP_FLAG_KEEP_UNKEYED))
            prop->flags |= PROP_FLAG_KEYED;
    }
    return true;
}

bool ReadTextures (Reader * in) {
    CMsReader & r = in->r;
    // The section is optional: with another tag next, the cursor stays where it is and ReadEnd
    // looks at the same byte.
    if (!r.Fits(1) || *r.at != TAG_TEXTURES)
        return true;
    // After the tag come a byte that has to be 0 and the 16-bit pair count, hence the 3.
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &r.at, r.end, TAG_TEXTURES, nullptr) || !r.Fits(3) || r.Read<uint8_t>())
        return false;
    const uint16_t count = r.Read<uint16_t>();
    if (!r.Fits(4u * count))
        return false;
    CProps * props = in->props;
    for (unsigned i = 0; i < count; ++i) {
        const uint16_t index = r.Read<uint16_t>(), name = r.Read<uint16_t>();
        if (index >= props->propArray.Count() || name >= in->names.Count()) {
            MapLogMsg(2, "Props: texture %u of prop %u out of range", name, index);
            return false;
        }
        props->propArray[index]->texture = in->names[name];
    }
    return true;
}

bool ReadEnd (Reader * in) {
    return MsChunkReadTag(MAP_STAGE_BLOAT, &in->r.at, in->r.end, MS_CHUNK_TAG_END, nullptr);
}

} // namespace

// Returns null for a corrupt chunk. The text in names has to stay in place during the call, as the
// name list points into it.
CProps * PropsImport (const float rect[4], unsigned bytes, const void * data, const wchar_t names[], bool fromBloat) {
    ASSERT(bytes && data);
    CProps * props = PropsCreate(rect);
    TArray<const wchar_t *> nameList;
    PropsIndexNames(names, &nameList);
    Reader in = { CMsReader(data, bytes), nameList, fromBloat, props };
    const bool ok = ReadHeader(&in) && ReadProps(&in) && ReadArray(&in, TAG_COLLISION, &props->collision)
        && ReadArray(&in, TAG_LAYERS, &props->layerTable) && ReadArray(&in, TAG_PORTALS, &props->portalPoints)
        && ReadKeys(&in) && ReadTextures(&in) && ReadEnd(&in);
    if (!ok) {
        MapLogMsg(2, "Props: corrupt chunk");
        PropsDestroy(props);
        return nullptr;
    }
    return props;
}
