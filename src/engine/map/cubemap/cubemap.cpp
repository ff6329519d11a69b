// Cube-map sample points: the chunk reader, the nearest-sample search and the default
// grey cube.
#include <cstring>
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msreader.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"

namespace {

const unsigned SAMPLE_GROWTH  = 12;
// Five 4-byte fields. The image bytes follow this head and are checked separately, as their number
// is known only after reading it.
const unsigned SAMPLE_HEAD    = 20;          // image bytes, x, y, z, flags
const unsigned TEXTURE_MIN_SIDE = 4;
const uint32_t DEFAULT_COLOUR = 0xFF808080;
const uint32_t FAILED_COLOUR  = 0xFFFFFFFF;

// A plain value: copying it copies the handle without a new reference. The CCubeMap that holds the
// sample closes the texture.
struct CubeSample {
    MathVec3       position;
    HGrTextureCube texture;
    uint32_t       flags;
};

// A cube texture from a DDS cube image; null when the image is no cube a texture can hold.
HGrTextureCube DecodeCube (unsigned bytes, const void * data) {
    void *** faces = nullptr;
    EGrFormat format = GR_FORMATS;
    Coord2u dims = { 0, 0 };
    unsigned levels = 0;
    if (!GrImageReadCube(bytes, data, &faces, &format, &dims, &levels) || !faces)
        return nullptr;
    // The sides must be powers of two of at least TEXTURE_MIN_SIDE, though not equal to each
    // other: 8 x 4 passes this test, 6 x 6 does not.
    if (dims.x < TEXTURE_MIN_SIDE || dims.y < TEXTURE_MIN_SIDE || !MathIsPow2(dims.x) || !MathIsPow2(dims.y)
        || !levels) {
        // A rejected image is still owned here and has to be freed. An accepted one is handed to
        // the texture by the transfer flag below and must not be freed as well.
        MemFree(faces);
        return nullptr;
    }
    return GrTextureCubeCreate(faces, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

} // namespace

class CCubeMap {
public:
    CCubeMap () { samples.SetGrowth(SAMPLE_GROWTH); }
    ~CCubeMap () {
        for (unsigned i = 0; i < samples.Count(); ++i)
            GrTextureCubeDestroy(samples[i].texture);
        GrTextureCubeDestroy(defaultTexture);
    }
    // A copy would close the same texture handles a second time in its destructor.
    CCubeMap (const CCubeMap &) = delete;
    CCubeMap & operator= (const CCubeMap &) = delete;

    TArray<CubeSample> samples;
    HGrTextureCube     defaultTexture = nullptr;
};

CCubeMap * CubeMapCreate () {
    return new CCubeMap;
}

CCubeMap * CubeMapLoad (unsigned bytes, const void * data) {
    CCubeMap * cubeMap = new CCubeMap;
    // Null data counts as zero bytes, so the first size check fails and the load returns null.
    CMsReader reader(data, data ? bytes : 0);
    // Evaluated left to right: magic, version, the opening tag 0, then room for the sample count.
    // A failure at one step keeps the later reads from running.
    bool ok = reader.Fits(8) && reader.Read<uint32_t>() == CUBEMAP_MAGIC && reader.Read<uint32_t>() == CUBEMAP_VERSION
        && MsChunkReadTag(MAP_STAGE_STRIP, &reader.at, reader.end, 0, nullptr) && reader.Fits(2);
    const unsigned count = ok ? reader.Read<uint16_t>() : 0;
    for (unsigned i = 0; ok && i < count; ++i) {
        if (!reader.Fits(SAMPLE_HEAD)) {
            ok = false;
            break;
        }
        const uint32_t imageBytes = reader.Read<uint32_t>();
        CubeSample sample;
        sample.position.x = reader.Read<float>();
        sample.position.y = reader.Read<float>();
        sample.position.z = reader.Read<float>();
        sample.flags = reader.Read<uint32_t>();
        // Checked before decoding, so that neither the decoder nor the skip below goes past the
        // end of the chunk.
        if (!reader.Fits(imageBytes)) {
            ok = false;
            break;
        }
        sample.texture = DecodeCube(imageBytes, reader.at);
        // Skips the image by its stated size whether or not it decoded, which puts the reader on
        // the head of the next sample.
        reader.at += imageBytes;
        // A bad image does not fail the chunk. The sample keeps its position, flags and index, so
        // the nearest-sample search treats it like the others.
        if (!sample.texture) {
            MapLogMsg(2, "Failed to load cubeMap sample cube texture data.");
            sample.texture = GrBuildSolidTextureCube(FAILED_COLOUR, 0);
        }
        // From here the layer owns the texture, and deleting the layer on a later error closes it.
        cubeMap->samples.Add(sample);
    }
    // The end tag must follow the last sample directly; a chunk without it is refused even when
    // its samples were read.
    ok = ok && MsChunkReadTag(MAP_STAGE_STRIP, &reader.at, reader.end, MS_CHUNK_TAG_END, nullptr);
    if (!ok) {
        delete cubeMap;
        return nullptr;
    }
    return cubeMap;
}

void CubeMapDestroy (CCubeMap * cubeMap) {
    delete cubeMap;
}

unsigned CubeMapGetCount (const CCubeMap * cubeMap) {
    ASSERT(cubeMap);
    return cubeMap->samples.Count();
}

HGrTextureCube MapCubeMapFind (const MathVec3 & point) {
    CMap * map = MapGetCurrent();
    ASSERT(map);
    CCubeMap * cubeMap = map->cubeMap;
    ASSERT(cubeMap);
    const CubeSample * best = nullptr;
    float bestDistance = 0;
    for (unsigned i = 0; i < cubeMap->samples.Count(); ++i) {
        const CubeSample & sample = cubeMap->samples[i];
        const float dx = sample.position.x - point.x, dy = sample.position.y - point.y, dz = sample.position.z - point.z;
        const float distance = dx * dx + dy * dy + dz * dz;
        // Squared distances order the samples as true distances would, without a root. The first
        // sample is taken at whatever distance, and the strict comparison keeps the earlier of two
        // equals.
        if (!best || distance < bestDistance) {
            best = &sample;
            bestDistance = distance;
        }
    }
    if (best)
        return best->texture;
    // Reached only when the map has no samples. The grey cube is made on the first such request,
    // kept for later ones and closed with the layer.
    if (!cubeMap->defaultTexture)
        cubeMap->defaultTexture = GrBuildSolidTextureCube(DEFAULT_COLOUR, 0);
    return cubeMap->defaultTexture;
}

HGrTextureCube MapCubeMapGetFirst (unsigned which) {
    const CMap * map = MapGetCurrent();
    if (which != 1 || !map || !map->cubeMap || !map->cubeMap->samples.Count())
        return nullptr;
    const CubeSample & first = map->cubeMap->samples[0];
    // Just sample 0 is examined; the flag on a later sample has no effect here.
    if (!(first.flags & CUBEMAP_FLAG_FIRST))
        return nullptr;
    // The caller gets a handle of its own to close, unlike the borrowed one from MapCubeMapFind.
    return (HGrTextureCube)HandleDuplicate((HHandle)first.texture);
}

//===========================================================================
// Chunk kind 19
//===========================================================================
void CubeMapChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(!map->cubeMap);
    map->cubeMap = CubeMapCreate();
}

void CubeMapChunkDestroy (unsigned stage, CMap * map) {
    if (stage != MAP_STAGE_BLOAT)
        ASSERT_SWITCH(stage);
    ASSERT(map->cubeMap);
    CubeMapDestroy(map->cubeMap);
    map->cubeMap = nullptr;
}

int CubeMapChunkLoad (unsigned stage, const wchar_t *, unsigned, unsigned bytes, const void * data, const wchar_t *,
    MsProgress *, CMap * map) {
    if (stage != MAP_STAGE_BLOAT)
        ASSERT_SWITCH(stage);
    ASSERT(!map->cubeMap);
    map->cubeMap = CubeMapLoad(bytes, data);
    return map->cubeMap != nullptr;
}
