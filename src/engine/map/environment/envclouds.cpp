// The cloud layer: a flat disc at each environment's cloud altitude, fading out where
// the terrain reaches into it (one alpha texture per altitude) and near the eye. At
// most two environments' clouds show at once. Also the selections that the blend
// hands to the clouds and the sky.
#include <cmath>
#include <algorithm>
#include "engine/map/environment/envlocal.h"
#include "engine/map/terrain/terrain.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

// The last vertex of a ring sits at exactly this angle, on top of the first, which closes the
// ring.
const float    TWO_PI           = 6.28318530717959f;
const unsigned DISC_RINGS       = 7;
const unsigned RING_VERTICES    = 24;
// In world units of height, measured both above and below the layer.
const float    CLOUD_FADE_RANGE = 500;          // the eye this near the layer sees it fade

// Rounds up to a power of two but never below 4, the edge of a DXT block: 3 gives 4, 64 stays 64
// and 100 gives 128.
unsigned NextPow2 (unsigned value) {
    unsigned p = 4;
    while (p < value)
        p <<= 1;
    return p;
}

// Samples every second terrain vertex and stores how much cloud survives above it in the alpha
// channel. Returns null when an image allocation fails, and the caller's slot then still counts as
// free.
HGrTexture BuildAlphaTexture (float altitude, float thickness, const CTerrain * terrain) {
    const MapTileRect rect = TerrainGetVertexRect(terrain);
    const unsigned w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    // W / 2 by H / 2 texels; a map of another size than a power of two samples its
    // vertices proportionally into the next power of two, which textures need.
    const unsigned halfW = std::max(w / 2, 1u), halfH = std::max(h / 2, 1u);
    const Coord2u dims = { NextPow2(halfW), NextPow2(halfH) };
    const unsigned levels = GrImageCalcLevelCount(dims);
    void ** argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    if (!argb)
        return nullptr;
    CTileCursor<float> cursor;
    TerrainHeightCursorBegin(terrain, rect, &cursor);
    uint32_t * texels = (uint32_t *)argb[0];
    for (unsigned j = 0; j < dims.y; ++j) {
        // Spreads the halfH samples over dims.y rows. With halfH 48 and dims.y 64, row 63 reads
        // sample 47 and so vertex 94. The product is taken in 64 bits so that it can't overflow.
        const unsigned vy = std::min(2 * (unsigned)((uint64_t)j * halfH / dims.y), h - 1);
        for (unsigned i = 0; i < dims.x; ++i) {
            const unsigned vx = std::min(2 * (unsigned)((uint64_t)i * halfW / dims.x), w - 1);
            cursor.Seek(rect.x0 + vx, rect.y0 + vy);
            // World z grows downward, so the height is negated before it is compared with the
            // altitude.
            const float alpha = EnvCloudsGroundAlpha(altitude, thickness, -*cursor);
            // The colour stays white, so that only the alpha carries the fade.
            texels[j * dims.x + i] = (uint32_t)(255 * alpha) << 24 | 0xFFFFFF;
        }
    }
    // The smaller levels are averaged from the uncompressed texels, and the whole chain is
    // converted to DXT5 afterwards.
    GrImageBuildMips(argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, levels, 0);
    void ** dxt = GrImageAlloc(GR_FORMAT_DXT5, dims, levels, nullptr);
    if (!dxt) {
        GrImageFree(argb);
        return nullptr;
    }
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
    GrImageFree(argb);
    return GrTextureCreate(dxt, GR_FORMAT_DXT5, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// Slots fill from the front without gaps, and the first empty one ends every search. An altitude
// already present is shared, so the first environment added at an altitude decides the thickness
// used for it. When all slots are taken the environment gets no texture, and BuildModels draws it
// with the plain material.
void AddAlphaTexture (CEnvClouds * clouds, const EnvRecordData & e, const CTerrain * terrain) {
    if (!(e.mask & ENV_MASK_CLOUDS) || !e.cloudTexture || e.cloudThickness == 0)
        return;
    unsigned slot = 0;
    for (; slot < ENV_CLOUD_ALPHA_TEXTURES && clouds->alphaTexture[slot]; ++slot) {
        if (clouds->alphaKey[slot] == e.cloudAltitude)
            return;
    }
    if (slot == ENV_CLOUD_ALPHA_TEXTURES) {
        LogMsg(1, "Maps can have a maximum of %d cloud alpha textures.", (int)ENV_CLOUD_ALPHA_TEXTURES);
        return;
    }
    clouds->alphaKey[slot] = e.cloudAltitude;
    clouds->alphaTexture[slot] = BuildAlphaTexture(e.cloudAltitude, e.cloudThickness, terrain);
}

HGrTexture FindAlphaTexture (const CEnvClouds * clouds, float altitude) {
    for (unsigned slot = 0; slot < ENV_CLOUD_ALPHA_TEXTURES && clouds->alphaTexture[slot]; ++slot) {
        // Exact float comparison works here because the key is an unmodified copy of a record's
        // altitude.
        if (clouds->alphaKey[slot] == altitude)
            return clouds->alphaTexture[slot];
    }
    return nullptr;
}

// With an alpha texture the material gets one more stage, which reads its own texture coordinate
// set, 1, beside the clouds' set 0. The entries of the parallel arrays belong together by
// position, so a stage must be added to or removed from all of them and from the stage counts.
HGrMaterial CloudMaterial (HGrTexture cloud, HGrTexture alpha) {
    const uint32_t bufferOp[] = { 7 };
    if (alpha) {
        const uint32_t stages[] = { 3 };
        const uint32_t argMask[] = { 35, 3, 8 };
        const HGrTexture textures[] = { cloud, alpha, nullptr };
        const uint32_t colorOp[] = { 13, 13, 16 }, alphaOp[] = { 13, 13, 13 };
        const uint32_t flags[] = { 0xE00, 0x980, 0 };
        const int32_t arrays[] = { 0, 0, 0 }, sets[] = { 0, 1, -1 };
        return GrMaterialCreateMultiPass(1, bufferOp, stages, 3, argMask, textures, colorOp, alphaOp, flags, arrays,
            sets, 0xC0, 8);
    }
    const uint32_t stages[] = { 2 };
    const uint32_t argMask[] = { 35, 8 };
    const HGrTexture textures[] = { cloud, nullptr };
    const uint32_t colorOp[] = { 13, 16 }, alphaOp[] = { 13, 13 };
    const uint32_t flags[] = { 0xE00, 0 };
    const int32_t arrays[] = { 0, 0 }, sets[] = { 0, -1 };
    return GrMaterialCreateMultiPass(1, bufferOp, stages, 2, argMask, textures, colorOp, alphaOp, flags, arrays, sets,
        0xC0, 8);
}

// Takes over the material: it either comes back accepted or is destroyed here, so the caller has
// nothing to release after a null.
HGrMaterial AcceptedOrNull (HGrMaterial material) {
    if (material && GrDeviceValidateMaterial(nullptr, material))
        return material;
    GrMaterialDestroy(material);
    return nullptr;
}

// Rebuilds the models so that model[i] belongs to select[i]. The disc is made once and shared by
// both. An entry without a cloud texture or an accepted material keeps a null model, which
// EnvCloudsRender skips.
void BuildModels (CEnvClouds * clouds) {
    if (!clouds->disc) {
        EnvVertex vertices[ENV_CLOUD_DISC_VERTICES];
        uint16_t indices[ENV_CLOUD_DISC_INDICES];
        EnvCloudsBuildDiscVertices(vertices, indices);
        clouds->disc = GrGeosetCreate(ENV_CLOUD_DISC_VERTICES, ENV_VERTEX_FVF, vertices, ENV_CLOUD_DISC_INDICES,
            indices, 0);
    }
    // The old handles are set aside so that both slots can start out empty, and they are closed
    // once the new models are built.
    HGrModel old[2] = { clouds->model[0], clouds->model[1] };
    for (unsigned i = 0; i < 2; ++i) {
        clouds->model[i] = nullptr;
        clouds->usesAlpha[i] = false;
    }
    for (unsigned i = 0; i < clouds->select.Count() && i < 2; ++i) {
        const EnvRecordData & e = EnvGetRecord(clouds->env, clouds->select[i].index).data;
        clouds->modelIndex[i] = clouds->select[i].index;
        if (!e.cloudTexture || !clouds->disc)
            continue;
        HGrTexture texture = GrTextureCreateFromFile(e.cloudTexture, 0);
        HGrMaterial material = nullptr;
        if (HGrTexture alpha = FindAlphaTexture(clouds, e.cloudAltitude)) {
            // If the device refuses the version with the terrain fade, usesAlpha stays false and
            // the plain version is tried next.
            material = AcceptedOrNull(CloudMaterial(texture, alpha));
            clouds->usesAlpha[i] = material != nullptr;
        }
        if (!material)
            material = AcceptedOrNull(CloudMaterial(texture, nullptr));
        // Released only now because the fallback material needs the texture too. The alpha texture
        // is not released, as it belongs to its slot in clouds.
        GrTextureDestroy(texture);
        if (!material)
            continue;
        GrGeosetHandle * geosets[] = { clouds->disc };
        clouds->model[i] = GrModelCreate(1, geosets, &material, nullptr, nullptr);
        GrMaterialDestroy(material);
        if (clouds->model[i])
            GrModelSetLayer(clouds->model[i], ENV_DRAW_LAYER);
    }
    EnvCloseHandle(&old[0]);
    EnvCloseHandle(&old[1]);
}

} // namespace

//===========================================================================
// Selections
//===========================================================================
void EnvSelectAdd (TArray<EnvSelect> * select, int32_t index, float weight) {
    for (unsigned i = 0; i < select->Count(); ++i) {
        if ((*select)[i].index == index) {
            (*select)[i].weight += weight;
            return;
        }
    }
    select->Add({ index, weight });
}

// The total must not be zero. The caller supplies it, so it need not be the sum of the entries.
void EnvSelectNormalize (TArray<EnvSelect> * select, float total) {
    for (unsigned i = 0; i < select->Count(); ++i)
        (*select)[i].weight /= total;
}

void EnvSelectKeepTwo (TArray<EnvSelect> * select) {
    if (select->Count() > 1)
        std::stable_sort(select->Ptr(), select->Ptr() + select->Count(),
            [] (const EnvSelect & a, const EnvSelect & b) { return a.weight > b.weight; });
    if (select->Count() > 2) {
        select->SetCount(2);
        const float sum = (*select)[0].weight + (*select)[1].weight;
        if (sum > 0)
            EnvSelectNormalize(select, sum);
    }
}

// Packs the indices a byte apiece, which keeps them apart as long as they are below 256. Order
// counts: 2 then 5 gives 517, while 5 then 2 gives 1282. So the models are also rebuilt when two
// environments swap places, which keeps them matched to the selection.
int32_t EnvSelectSignature (const TArray<EnvSelect> & select) {
    uint32_t s = 0;
    for (unsigned i = 0; i < select.Count(); ++i)
        s = s << 8 | (uint32_t)select[i].index;
    return (int32_t)s;
}

//===========================================================================
// Geometry
//===========================================================================
void EnvCloudsBuildDiscVertices (EnvVertex vertices[ENV_CLOUD_DISC_VERTICES],
    uint16_t indices[ENV_CLOUD_DISC_INDICES]) {
    // Vertex 0 is the centre, and ring r starts at vertex 1 + 24 * r. Ring 0 has radius zero and
    // lies on the centre too.
    vertices[0] = { 0, 0, 0, 0xFFFFFFFF, 0, 0 };
    for (unsigned r = 0; r < DISC_RINGS; ++r) {
        const float l = r / 6.0f;
        // Falls from opaque at the centre to nothing at the rim, which hides the edge of the disc:
        // ring 3 gets 191 and ring 6 gets 0.
        const uint32_t alpha = (uint32_t)(255 * (1 - l * l));
        for (unsigned j = 0; j < RING_VERTICES; ++j) {
            // Dividing by 23 rather than 24 puts vertex 23 back at the angle of vertex 0, so 23
            // quads close each band.
            const float a = TWO_PI * j / 23;
            const float c = cosf(a), s = sinf(a);
            // Texture coordinates run from -0.5 to 0.5, so one unit covers the whole diameter.
            // EnvCloudsRender scales and shifts them.
            vertices[1 + RING_VERTICES * r + j] = { ENV_CLOUD_DISC_RADIUS * l * c, ENV_CLOUD_DISC_RADIUS * l * s, 0,
                alpha << 24 | 0xFFFFFF, 0.5f * l * c, 0.5f * l * s };
        }
    }
    uint16_t * out = indices;
    for (unsigned k = 0; k < 23; ++k) {
        *out++ = 0; *out++ = (uint16_t)(k + 1); *out++ = (uint16_t)(k + 2);
    }
    *out++ = 0; *out++ = 24; *out++ = 1;
    // Six bands of 23 quads, two triangles each, join neighbouring rings. Their 828 indices and
    // the 72 of the fan make 900, which the array size must match.
    for (unsigned i = 0; i < 6; ++i) {
        const unsigned b = 24 * i;
        for (unsigned j = 0; j < 23; ++j) {
            *out++ = (uint16_t)(b + 1 + j); *out++ = (uint16_t)(b + 25 + j + 1); *out++ = (uint16_t)(b + 1 + j + 1);
            *out++ = (uint16_t)(b + 1 + j); *out++ = (uint16_t)(b + 25 + j); *out++ = (uint16_t)(b + 25 + j + 1);
        }
    }
    ASSERT(out == indices + ENV_CLOUD_DISC_INDICES);
}

// Thickness is a fraction of the altitude, and the fade ends at the altitude itself. With altitude
// 1000 and thickness 0.1 the band runs from 800 to 1000: ground at 700 gives 1, at 900 gives 0.5,
// and from 1000 up gives 0.
float EnvCloudsGroundAlpha (float altitude, float thickness, float g) {
    const float h = 2 * thickness * altitude;
    const float e = altitude - h;
    if (g <= e)
        return 1;
    const float a = (g - e) / h;
    return a > 1 ? 0 : 1 - a;
}

//===========================================================================
// The layer
//===========================================================================
void EnvCloudsConstruct (CEnvClouds * clouds) {
    // Makes the first EnvCloudsUpdate build the models.
    clouds->signature = ENV_SIGNATURE_FORCE;
    clouds->scroll = { 0, 0 };
}

void EnvCloudsDestroy (CEnvClouds * clouds) {
    for (unsigned i = 0; i < 2; ++i)
        EnvCloseHandle(&clouds->model[i]);
    for (unsigned slot = 0; slot < ENV_CLOUD_ALPHA_TEXTURES; ++slot) {
        GrTextureDestroy(clouds->alphaTexture[slot]);
        // Cleared because a null slot is what marks the end of the used ones.
        clouds->alphaTexture[slot] = nullptr;
    }
    EnvCloseHandle(&clouds->disc);
}

// Needs env to be set, and replaces whatever textures were there. The global record goes first, so
// it has first claim on a slot and on the thickness for its altitude.
void EnvCloudsBuildAlphaTextures (CEnvClouds * clouds, const CTerrain * terrain) {
    ASSERT(clouds->env && terrain);
    for (unsigned slot = 0; slot < ENV_CLOUD_ALPHA_TEXTURES; ++slot) {
        GrTextureDestroy(clouds->alphaTexture[slot]);
        clouds->alphaTexture[slot] = nullptr;
        clouds->alphaKey[slot] = 0;
    }
    AddAlphaTexture(clouds, clouds->env->global.data, terrain);
    for (unsigned i = 0; i < clouds->env->envArray.Count(); ++i)
        AddAlphaTexture(clouds, clouds->env->envArray[i]->data, terrain);
    // The current models were built with the textures just destroyed, so the next update must
    // replace them.
    clouds->signature = ENV_SIGNATURE_FORCE;
}

// For changes that leave the selected indices, and so the signature, the same.
void EnvCloudsInvalidate (CEnvClouds * clouds) {
    clouds->signature = ENV_SIGNATURE_FORCE;
}

// Trimming comes first because the signature, the models and the weighted speed all rely on the
// final list. EnvCloudsRender expects this to have run since the selection last changed.
void EnvCloudsUpdate (CEnvClouds * clouds, float t, const MathVec3 & wind) {
    EnvSelectKeepTwo(&clouds->select);
    const int32_t signature = EnvSelectSignature(clouds->select);
    if (signature != clouds->signature) {
        clouds->signature = signature;
        BuildModels(clouds);
    }
    // Both layers share one scroll, driven by the weighted speed: 2 at weight 0.75 and 4 at 0.25
    // give 2.5. Adding up steps, rather than multiplying speed by total time, keeps the clouds
    // from jumping when the blend changes the speed.
    float speed = 0;
    for (unsigned i = 0; i < clouds->select.Count(); ++i)
        speed += EnvGetRecord(clouds->env, clouds->select[i].index).data.cloudScroll * clouds->select[i].weight;
    clouds->scroll.x += speed * t * wind.x * 0.01f;
    clouds->scroll.y += speed * t * wind.y * 0.01f;
}

void EnvCloudsRender (CEnvClouds * clouds, const MathVec3 & eye, TArray<GrModelHandle *> * models) {
    const MapParams & rect = clouds->env->params;
    for (unsigned i = 0; i < clouds->select.Count() && i < 2; ++i) {
        const EnvRecordData & e = EnvGetRecord(clouds->env, clouds->select[i].index).data;
        HGrModel model = clouds->model[i];
        if (!e.cloudTexture || !model)
            continue;
        const float k = e.cloudTexScale;
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // The disc's centre stands for the eye's position, so the eye's offset is added to keep
        // the pattern in place over the ground as the eye moves. The offset is scaled by k like
        // the coordinates, or the pattern would drift at any scale but 1.
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, { k, k, 0 },
            { (eye.x / ENV_CLOUD_TEXTURE_SPAN + clouds->scroll.x) * k, (eye.y / ENV_CLOUD_TEXTURE_SPAN + clouds->scroll.y) * k, 0 });
        GrModelSetTextureTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        if (clouds->usesAlpha[i]) {
            const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
            GrTransformPush(GR_TRANSFORM_TEXTURE);
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            // Maps the disc onto the map rectangle, with v running against y. On a map from 0 to
            // 10000 both ways, an eye at 2500, 2500 puts the disc's centre at u 0.25 and v 0.75.
            GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, { ENV_CLOUD_TEXTURE_SPAN / w, -ENV_CLOUD_TEXTURE_SPAN / h, 0 },
                { (eye.x - rect.x0) / w, 1 - (eye.y - rect.y0) / h, 0 });
            GrModelSetTextureTransform(model, 1);
            GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        }
        // The eye's height is -eye.z. Squaring softens the fade close to the layer: 250 units away
        // d is 0.5, and with opacity 1 and weight 0.6 the alpha is 38. Opacity times weight must
        // stay within 1 for the result to fit its byte.
        const float d = fminf(fabsf(-eye.z - e.cloudAltitude) / CLOUD_FADE_RANGE, 1);
        const uint32_t alpha = (uint32_t)(d * d * e.cloudOpacity * clouds->select[i].weight * 255);
        // A layer the eye is inside hides this one and every later one this frame.
        if (!alpha)
            return;
        const uint32_t color = alpha << 24 | 0xFFFFFF;
        GrModelSetSubmodelColor(model, 0, color);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // Only the height is set here, negated because z grows downward.
        GrTransformTranslate(GR_TRANSFORM_WORLD, { 0, 0, -e.cloudAltitude });
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        // The clouds go on owning the model, and a later rebuild or EnvCloudsDestroy closes their
        // handle to it.
        models->Add(model);
    }
}
