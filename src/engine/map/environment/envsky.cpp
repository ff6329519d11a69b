// The sky: a dome of ramp and cloud textures centred on the eye, the sun sprite, and
// (with shader devices) the constants of the dome's programs. At most two
// environments' skies blend at once; their materials are rebuilt when the chosen
// environments change.
#include <cmath>
#include "engine/map/environment/envlocal.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

const float    TWO_PI          = 6.28318530717959f;
// Half the side of the sun's square at sunSize 1, so a sunSize of 0.1 gives a square 5000 units
// across.
const float    SUN_EXTENT      = 25000;
const float    DOME_SCROLL     = 0.03125f;
const float    HAZE_SCALE_FLAT = 100000000;     // no haze distance: the dome is all haze
const uint32_t SKY_SORT        = 3;
const uint32_t SKY_FLAGS       = 448;
const uint32_t SUN_SORT        = 4;

// One ring of the dome: height and radius as fractions of the dome distance, and the v texture
// coordinate.
struct Ring {
    float h, r, v;
};
// From the base upwards: the wall keeps its full radius up to height 1, then the rings shrink at
// that height to a single point and close the top. v falls from 1 at the base to nearly 0 at the
// centre.
const Ring s_rings[ENV_SKY_DOME_RINGS] = {
    { 0, 1, 1 }, { 0.03125f, 1, 0.96875f }, { 0.0625f, 1, 0.9375f }, { 0.125f, 1, 0.875f }, { 0.25f, 1, 0.75f },
    { 1, 1, 0.25f }, { 1, 0.5f, 0.125f }, { 1, 0.25f, 0.0625f }, { 1, 0.125f, 0.03125f },
    { 1, 0.0625f, 0.015625f }, { 1, 0, 0.001953f },
};

// Returns a handle of the caller's own, so it can be destroyed like a loaded texture without
// giving up the sky's placeholder.
HGrTexture Placeholder (const CEnvSky * sky) {
    return GrTextureDuplicate(sky->m_placeHolderTexture);
}

// The hash only narrows the search and the string comparison decides, so two names with equal
// hashes stay separate entries. Both callers rule out a null name first.
EnvSkyTexture * FindCached (const CEnvSky * sky, const wchar_t name[]) {
    return sky->cache.FindMatch(StrHash(name), [name] (const EnvSkyTexture * node) {
        return StrCmp(node->name, name) == 0;
    });
}

// A texture by name, a new handle; the placeholder for none.
HGrTexture LoadTexture (const CEnvSky * sky, const wchar_t name[]) {
    if (!name)
        return Placeholder(sky);
    return GrTextureCreateFromFile(name, 0);
}

// Replaces the sun sprite with a square centred at the dome's distance opposite the light
// direction d. The old model is closed first, so a missing texture, a zero size or a failed
// creation leaves no sun, and EnvSkyRender then skips it.
void BuildSun (CEnvSky * sky, const EnvRecordData & b, const MathVec3 & d) {
    EnvCloseHandle(&sky->sun);
    if (!b.sunTexture || b.sunSize == 0)
        return;
    const float f = sky->domeDistance;
    const MathVec3 p = { -d.x, -d.y, -d.z };
    // A = normalise(p x (0, 0, 1)), B = normalise(p x A).
    MathVec3 a = { p.y, -p.x, 0 };
    // With the sun straight overhead or below, p has no horizontal part and the cross product is
    // zero. Normalising it would give no usable axis, so a fixed one is taken.
    if (!(a.x * a.x + a.y * a.y > 0))
        a = { 0, -1, 0 };
    MathVec3Normalize(&a);
    MathVec3 bb = { p.y * a.z - p.z * a.y, p.z * a.x - p.x * a.z, p.x * a.y - p.y * a.x };
    MathVec3Normalize(&bb);
    const float s = b.sunSize * SUN_EXTENT;
    EnvVertex v[4];
    // Corner signs along A and B; (sign + 1) / 2 turns -1 and 1 into texture coordinates 0 and 1.
    const float corner[4][2] = { { -1, -1 }, { 1, -1 }, { -1, 1 }, { 1, 1 } };
    for (unsigned i = 0; i < 4; ++i) {
        const float ca = corner[i][0] * s, cb = corner[i][1] * s;
        v[i] = { p.x * f + ca * a.x + cb * bb.x, p.y * f + ca * a.y + cb * bb.y, p.z * f + ca * a.z + cb * bb.z,
            0xFFFFFFFF, (corner[i][0] + 1) / 2, (corner[i][1] + 1) / 2 };
    }
    // Two triangles share the edge between corners 1 and 2 and wind the same way.
    const uint16_t indices[] = { 0, 1, 2, 2, 1, 3 };
    HGrGeoset geoset = GrGeosetCreate(4, ENV_VERTEX_FVF, v, 6, indices, 0);
    HGrTexture texture = GrTextureCreateFromFile(b.sunTexture, 0);
    const uint32_t op[] = { 7 }, flags[] = { 384 };
    HGrMaterial material = GrMaterialCreate(1, &texture, op, flags, nullptr, nullptr, SKY_FLAGS, SUN_SORT);
    GrTextureDestroy(texture);
    if (geoset && material) {
        GrGeosetHandle * geosets[] = { geoset };
        sky->sun = GrModelCreate(1, geosets, &material, nullptr, nullptr);
        if (sky->sun) {
            GrModelSetLayer(sky->sun, ENV_DRAW_LAYER);
            // The model's transform is taken from the world stack, so an identity is pushed for it
            // and popped afterwards, leaving the caller's matrix as it was.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(sky->sun, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    GrMaterialDestroy(material);
    if (geoset)
        HandleClose((HHandle)geoset);
}

// The dome's material over one or two layers: the shader form when the device has
// shaders and takes it, else the fixed-function one.
HGrMaterial CreateMaterial (CEnvSky * sky, unsigned n, const HGrTexture ramps[], const HGrTexture clouds[],
    const bool cloudIsPlaceholder[]) {
    // Cleared first so that a refused shader material leaves it false. EnvSkyUpdate reads it to
    // decide whether the blend weight must go through the model colour.
    sky->domeAShaded = false;
    if (sky->m_useShaders) {
        if (HGrMaterial material = EnvSkyShaderMaterialA(sky, n, ramps, clouds)) {
            sky->domeAShaded = true;
            return material;
        }
    }
    if (n == 1) {
        const HGrTexture textures[] = { ramps[0], clouds[0] };
        const uint32_t ops[] = { 0, 7 }, flags[] = { 768, 2816 };
        // Without a cloud texture only the first stage, the ramp, is used; the second array entry
        // is then ignored.
        return GrMaterialCreate(cloudIsPlaceholder[0] ? 1 : 2, textures, ops, flags, nullptr, nullptr, SKY_FLAGS,
            SKY_SORT);
    }
    // Only when both layers lack clouds are the cloud stages dropped. If just one lacks them, the
    // four-stage form below is used with the placeholder in that layer's cloud stage.
    if (cloudIsPlaceholder[0] && cloudIsPlaceholder[1]) {
        const HGrTexture textures[] = { ramps[0], ramps[1] };
        const uint32_t ops[] = { 0, 7 }, flags[] = { 768, 786 };
        return GrMaterialCreate(2, textures, ops, flags, nullptr, nullptr, SKY_FLAGS, SKY_SORT);
    }
    const HGrTexture textures[] = { ramps[0], clouds[0], ramps[1], clouds[1] };
    const uint32_t ops[] = { 0, 7, 7, 7 }, flags[] = { 768, 2816, 786, 2834 };
    const int32_t transforms[] = { -1, 0, -1, 0 };
    return GrMaterialCreate(4, textures, ops, flags, nullptr, transforms, SKY_FLAGS, SKY_SORT);
}

// Rebuilds the materials of both domes from the selected environments. Every texture handle
// gathered here belongs to this function and is released at the end, whichever materials were
// made.
void BuildMaterials (CEnvSky * sky) {
    const unsigned n = sky->m_selectArray.Count() < ENV_SKY_LAYERS_MAX ? sky->m_selectArray.Count()
        : ENV_SKY_LAYERS_MAX;
    HGrTexture ramps[ENV_SKY_LAYERS_MAX] = {}, clouds[ENV_SKY_LAYERS_MAX] = {}, domes[ENV_SKY_LAYERS_MAX] = {};
    bool cloudIsPlaceholder[ENV_SKY_LAYERS_MAX] = {};
    sky->secondDome = false;
    for (unsigned i = 0; i < n; ++i) {
        const EnvRecordData & e = EnvGetRecord(sky->m_env, sky->m_selectArray[i].index).data;
        const EnvSkyTexture * cached = e.rampTexture ? FindCached(sky, e.rampTexture) : nullptr;
        // A preloaded ramp is duplicated, not borrowed, so the release loop can destroy it like
        // the others while the cache keeps its own handle.
        ramps[i] = cached ? GrTextureDuplicate(cached->texture) : LoadTexture(sky, e.rampTexture);
        clouds[i] = LoadTexture(sky, e.skyCloudTexture);
        // Set from the missing name, not from the outcome of the load.
        cloudIsPlaceholder[i] = !e.skyCloudTexture;
        domes[i] = LoadTexture(sky, e.domeTexture);
        // One layer with a dome texture is enough to want the second dome; the other layer then
        // uses the placeholder.
        sky->secondDome |= e.domeTexture != nullptr;
    }
    if (n) {
        HGrMaterial material = CreateMaterial(sky, n, ramps, clouds, cloudIsPlaceholder);
        // If creation fails, dome A keeps its earlier material. Otherwise the model is switched to
        // the new one before the old one is destroyed.
        if (material) {
            GrModelSetMaterial(sky->domeA, material);
            GrMaterialDestroy(sky->domeMaterial);
            sky->domeMaterial = material;
        }
        if (sky->domeB) {
            // Without its material the second dome is not drawn.
            HGrMaterial second = EnvSkyShaderMaterialB(sky, n, domes);
            if (second)
                GrModelSetMaterial(sky->domeB, second);
            GrMaterialDestroy(sky->domeBMaterial);
            sky->domeBMaterial = second;
            // Only ever clears the flag: a material alone does not show the second dome when no
            // layer names a dome texture.
            sky->secondDome &= second != nullptr;
        }
    }
    for (unsigned i = 0; i < n; ++i) {
        GrTextureDestroy(ramps[i]);
        GrTextureDestroy(clouds[i]);
        GrTextureDestroy(domes[i]);
    }
}

// Runs once, from the first EnvSkyUpdate. The placeholder and the shader flag must be set before
// the preloads at the end, since EnvSkyPreloadTexture returns at once without the former and picks
// its loading path by the latter.
void Create (CEnvSky * sky, const EnvRecordData & b) {
    sky->created = true;
    sky->m_placeHolderTexture = GrBuildSolidTexture(0);
    // Both bits of the mask must be present; a plain non-zero test would accept a device with only
    // one.
    sky->m_useShaders = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & ENV_CAPS_SHADERS) == ENV_CAPS_SHADERS;
    // Fixed here for the dome's geometry and for later suns, so both stay at the same distance
    // even if m_farDist changes.
    sky->domeDistance = sky->m_farDist;
    EnvVertex vertices[ENV_SKY_DOME_VERTICES];
    uint16_t indices[ENV_SKY_DOME_INDICES];
    EnvSkyBuildDomeVertices(sky->domeDistance, vertices, indices);
    sky->domeGeoset = GrGeosetCreate(ENV_SKY_DOME_VERTICES, ENV_VERTEX_FVF, vertices, ENV_SKY_DOME_INDICES, indices, 0);
    HGrMaterial solid = GrBuildSolidMaterial(0);
    GrGeosetHandle * geosets[] = { sky->domeGeoset };
    sky->domeA = GrModelCreate(1, geosets, &solid, nullptr, nullptr);
    GrMaterialDestroy(solid);
    ASSERT(sky->domeA);
    GrModelSetLayer(sky->domeA, ENV_DRAW_LAYER);
    if (sky->m_useShaders) {
        EnvSkyShaderCreate(sky);
        // The ids are looked up only on shader devices; on others they stay 0 and are not used.
        sky->hazeScaleId = GrMatConstGetId("skyHazeScale");
        sky->blendWeights0Id = GrMatConstGetId("skyBlendWeights0");
        sky->blendWeights1Id = GrMatConstGetId("skyBlendWeights1");
        sky->cloudScroll1Id = GrMatConstGetId("skyCloudScroll1");
        sky->cloudScroll2Id = GrMatConstGetId("skyCloudScroll2");
    }
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(sky->domeA, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    BuildSun(sky, b, sky->m_env->light.direction);
    ASSERT(sky->m_env);
    // The global ramp is preloaded whatever its mask says, the area ones only if they have a sky.
    // Loading them now spares BuildMaterials a file read when the selection changes.
    EnvSkyPreloadTexture(sky, sky->m_env->global.data.rampTexture);
    for (unsigned i = 0; i < sky->m_env->envArray.Count(); ++i) {
        const EnvRecordData & e = sky->m_env->envArray[i]->data;
        if (e.mask & ENV_MASK_SKY)
            EnvSkyPreloadTexture(sky, e.rampTexture);
    }
}

} // namespace

// Each ring has 24 vertices for 23 segments: the last repeats the position of the first but has u
// = 0 instead of 1, so the texture closes without running backwards over one segment.
void EnvSkyBuildDomeVertices (float f, EnvVertex vertices[ENV_SKY_DOME_VERTICES],
    uint16_t indices[ENV_SKY_DOME_INDICES]) {
    for (unsigned ring = 0; ring < ENV_SKY_DOME_RINGS; ++ring) {
        const Ring & r = s_rings[ring];
        // Grey rises with height: v = 1 gives 0, raised to 1; v = 0.25 gives 143; the top ring
        // gives 254.
        const float shade = 255 * (1 - r.v) * (1 - r.v);
        const uint32_t g = (uint32_t)(shade > 1 ? shade : 1);
        for (unsigned j = 0; j < ENV_SKY_RING_VERTICES; ++j) {
            const float a = TWO_PI * j / 23;
            vertices[ring * ENV_SKY_RING_VERTICES + j] = { f * r.r * cosf(a), f * r.r * sinf(a), -f * r.h,
                0xFF000000 | g << 16 | g << 8 | g, 1 - j / 23.0f, r.v };
        }
    }
    uint16_t * out = indices;
    // Joins each ring to the next with two triangles per segment: 10 bands x 23 segments x 6
    // indices = 1380, the count asserted below. In the last band the upper ring is a point, so the
    // second triangle of each pair has no area.
    for (unsigned i = 0; i + 1 < ENV_SKY_DOME_RINGS; ++i) {
        const unsigned b = 24 * i;
        for (unsigned j = 0; j < 23; ++j) {
            const unsigned j1 = j + 1;
            *out++ = (uint16_t)(b + j); *out++ = (uint16_t)(b + 24 + j1); *out++ = (uint16_t)(b + j1);
            *out++ = (uint16_t)(b + j); *out++ = (uint16_t)(b + 24 + j); *out++ = (uint16_t)(b + 24 + j1);
        }
    }
    ASSERT(out == indices + ENV_SKY_DOME_INDICES);
}

// The complement of the weight, repeated in all four channels. A weight of 0.75 gives 255 - 191 =
// 64, or 0x40404040; a weight of 1 gives 0.
uint32_t EnvSkyBlendColor (float weight0) {
    const uint32_t c = (uint32_t)(255 - (int)floorf(weight0 * 255)) & 0xFF;
    return c << 24 | c << 16 | c << 8 | c;
}

float EnvSkyHazeScale (float c) {
    // The inverse square of the distance, so 100 gives 0.0001. Zero is taken out first because it
    // would divide by zero.
    return c == 0 ? HAZE_SCALE_FLAT : 1 / (c * c);
}

// Must run before any lookup or preload, as it tells the cache which node fields hold the link and
// the key.
void EnvSkyConstruct (CEnvSky * sky) {
    sky->cache.Init(&EnvSkyTexture::hash, &EnvSkyTexture::key);
    sky->cache.SetSlotCount(8);
}

void EnvSkyDestroy (CEnvSky * sky) {
    while (EnvSkyTexture * node = sky->cache.Head()) {
        // Unlinked before it is deleted, so that Head moves on to the next node and the table
        // keeps no pointer to freed memory.
        sky->cache.Remove(node);
        GrTextureDestroy(node->texture);
        MemFree((void *)node->name);
        delete node;
    }
    // The models go before the materials and the geometry they draw with.
    EnvCloseHandle(&sky->domeA);
    EnvCloseHandle(&sky->domeB);
    EnvSkyShaderDestroy(sky);
    EnvCloseHandle(&sky->sun);
    GrMaterialDestroy(sky->domeMaterial);
    sky->domeMaterial = nullptr;
    EnvCloseHandle(&sky->domeGeoset);
    GrTextureDestroy(sky->m_placeHolderTexture);
    sky->m_placeHolderTexture = nullptr;
}

// Makes the next EnvSkyUpdate see a changed signature and rebuild the materials. Cached ramps are
// kept.
void EnvSkyInvalidate (CEnvSky * sky) {
    sky->signature = ENV_SIGNATURE_FORCE;
}

void EnvSkyPreloadTexture (CEnvSky * sky, const wchar_t name[]) {
    // Does nothing until Create has made the placeholder; Create then preloads the ramps itself. A
    // name already cached is not loaded twice.
    if (!name || FindCached(sky, name) || !sky->m_placeHolderTexture)
        return;
    EnvSkyTexture * node = new EnvSkyTexture;
    // The node owns this copy, so the entry stays valid if the environment's interned name is
    // released; EnvSkyDestroy frees it.
    node->name = StrDup(name);
    node->key = StrHash(name);
    if (sky->m_useShaders) {
        node->texture = GrTextureCreateFromFile(name, 0);
    }
    else {
        void ** bits = nullptr;
        EGrFormat format;
        Coord2u dims;
        unsigned levels = 0;
        node->texture = nullptr;
        const bool read = GrImageReadFile(name, &bits, nullptr, &format, &dims, &levels) && bits;
        if (read && !GrTextureDimsValid(dims))
            LogMsgW(2, L"Sky texture '%s' of %u x %u texels: no texture; the placeholder stands in", name, dims.x,
                dims.y);
        else if (read) {
            // Fixed-function devices get the ramp converted to RGB565 with all the levels read
            // from the file.
            if (void ** rgb = GrImageAlloc(GR_FORMAT_RGB565, dims, levels, nullptr)) {
                GrImageBlt(rgb, nullptr, GR_FORMAT_RGB565, bits, nullptr, format, dims, levels, 0);
                // The texture takes over the converted image, so only the image read from the file
                // is freed below.
                node->texture = GrTextureCreate(rgb, GR_FORMAT_RGB565, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
            }
        }
        GrImageFree(bits);
        // Whatever failed above, the node still gets a texture and is cached, so a bad file is not
        // read again by later preloads.
        if (!node->texture)
            node->texture = Placeholder(sky);
    }
    sky->cache.Add(node, node->key);
}

// The caller must have filled m_selectArray with at least one entry and updated the light's
// direction. env->last must still hold the previous blend, because changes to the sun are found by
// comparing with it.
void EnvSkyUpdate (CEnvSky * sky, float t, CEnvironment * env, const EnvRecordData & b) {
    ASSERT(sky->m_env == env);
    if (!sky->created)
        Create(sky, b);
    const EnvRecordData & last = env->last;
    if (b.sunSize != last.sunSize || b.sunTexture != last.sunTexture || b.sunAngle != last.sunAngle)
        BuildSun(sky, b, env->light.direction);
    TArray<EnvSelect> & select = sky->m_selectArray;
    ASSERT(select.Count());
    // Cut to two before the signature is taken, so that the signature describes the same entries
    // BuildMaterials will use.
    EnvSelectKeepTwo(&select);
    const int32_t signature = EnvSelectSignature(select);
    if (signature != sky->signature) {
        BuildMaterials(sky);
        sky->signature = signature;
    }
    // A single entry needs no weights, so nothing is sent for it.
    if (select.Count() == ENV_SKY_LAYERS_MAX) {
        if (sky->m_useShaders) {
            const float w0[4] = { 0, 0, 0, select[0].weight }, w1[4] = { 0, 0, 0, select[1].weight };
            GrDeviceSetMaterialConstant(nullptr, sky->blendWeights0Id, w0);
            GrDeviceSetMaterialConstant(nullptr, sky->blendWeights1Id, w1);
        }
        // A shader device whose dome material was refused draws the fixed-function form,
        // which takes the weight from the model colour.
        if (!sky->domeAShaded)
            GrModelSetColor(sky->domeA, EnvSkyBlendColor(select[0].weight));
    }
    // The sums are in radians: a speed of 1 over 0.5 seconds adds 0.015625. They are wrapped only
    // when EnvSkyRender uses them.
    sky->scroll1 += t * last.scroll1 * DOME_SCROLL;
    sky->scroll2 += t * last.scroll2 * DOME_SCROLL;
}

void EnvSkyRender (CEnvSky * sky, const EnvRecordData & b, TArray<GrModelHandle *> * models) {
    if (!sky->created)
        return;
    // Turns radians into a fraction of one texture repeat: 7 / 6.283 = 1.114 becomes 0.114. fmodf
    // keeps the sign, so scrolling backwards gives values between -1 and 0.
    const float u1 = fmodf(sky->scroll1 / TWO_PI, 1);
    if (sky->m_useShaders) {
        const float haze[4] = { EnvSkyHazeScale(b.hazeDistance), -b.hazeOffset, 0, 0 };
        GrDeviceSetMaterialConstant(nullptr, sky->hazeScaleId, haze);
        const float scroll1[4] = { u1, 0, 0, 0 };
        GrDeviceSetMaterialConstant(nullptr, sky->cloudScroll1Id, scroll1);
        if (sky->domeB) {
            const float scroll2[4] = { fmodf(sky->scroll2 / TWO_PI, 1), 0, 0, 0 };
            GrDeviceSetMaterialConstant(nullptr, sky->cloudScroll2Id, scroll2);
        }
    }
    else {
        // Without shader constants the scroll is a translation on the texture stack, handed to the
        // model before the stack is restored.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, { u1, 0, 0 });
        GrModelSetTextureTransform(sky->domeA, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    models->Add(sky->domeA);
    if (sky->domeB && sky->secondDome) {
        // Maps domeScale to a model scale: 0 gives 0.5 and 0.5 gives 0.75, while the cap of 0.95
        // limits the result to 0.975, always short of full size.
        const float a = b.domeScale < 0.95f ? b.domeScale : 0.95f;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScale(GR_TRANSFORM_WORLD, a * 0.5f + 0.5f);
        GrModelSetTransform(sky->domeB, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        models->Add(sky->domeB);
    }
    if (sky->sun)
        models->Add(sky->sun);
}
