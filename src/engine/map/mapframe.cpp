// The map's frame: the per-frame update of its layers around the camera, the water
// reflection pass and the main pass, the one-off picture of MapRenderFrame, cinematic
// mode and the thin forwarders to the layers of the current map.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "engine/map/maplocal.h"
#include "engine/map/mapvis.h"
#include "engine/map/mapwater.h"
#include "engine/map/environment/env.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/map/shore/shore.h"
#include "engine/map/sound/mapsound.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/snd.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

const float    LISTENER_DISTANCE_MAX = 360;    // the listener stays this near the target
// Height runs along negative z here, so a greater z lies lower. Both passes use this vector for
// their look-at; the main pass replaces it with the caller's up vector when that is not zero.
const MathVec3 MAP_UP                = { 0, 0, -1 };
// A camera whose eye lies on its target still needs a direction: the map looks along +y.
const MathVec3 FALLBACK_DIRECTION    = { 0, 1, 0 };
// MapRender switches the environment to the sun zone only while it assigns the sky and water
// models, then back to the default zone.
const unsigned LIGHT_ZONE_DEFAULT    = 0;
const unsigned LIGHT_ZONE_SUN        = 2;

// For calls that make no sense without a map. MapEndCinematic, MapApplyTerrainPrefs and
// MapGetShadowParams ask MapGetCurrent themselves, because they accept that there is none.
CMap * Current () {
    CMap * map = MapGetCurrent();
    ASSERT(map);
    return map;
}

// An exact comparison without tolerance: the smallest camera movement counts as a change. A NaN
// component differs even from itself, so such a camera counts as changed on every update.
bool SameVec (const MathVec3 & a, const MathVec3 & b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The unit direction from eye to target and their distance; FALLBACK_DIRECTION and 0
// when they coincide or are not finite.
MathVec3 ViewDirection (const MathVec3 & eye, const MathVec3 & target, float * distance) {
    const MathVec3 d = { target.x - eye.x, target.y - eye.y, target.z - eye.z };
    const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    // The negated test also catches a NaN length, which fails every comparison; isfinite catches
    // squares that overflowed to infinity. For a difference of (3, 4, 0) the length is 5 and the
    // result (0.6, 0.8, 0).
    if (!(length > 0) || !std::isfinite(length)) {
        *distance = 0;
        return FALLBACK_DIRECTION;
    }
    *distance = length;
    return { d.x / length, d.y / length, d.z / length };
}

// A look-at target that is never the eye.
MathVec3 LookTarget (const MathVec3 & eye, const MathVec3 & target) {
    float distance;
    const MathVec3 dir = ViewDirection(eye, target, &distance);
    // A distance of 0 is ViewDirection's sign that it fell back; the target then becomes the point
    // one unit from the eye along the fallback, since a look-at from a point to itself has no
    // direction.
    if (distance > 0)
        return target;
    return { eye.x + dir.x, eye.y + dir.y, eye.z + dir.z };
}

// Lowest byte first, with the top byte dropped: 0x00112233 becomes 0x33, 0x22, 0x11. The terrain
// and the shore take their light colours in this form.
void Bgr (uint32_t color, uint8_t out[3]) {
    out[0] = (uint8_t)color;
    out[1] = (uint8_t)(color >> 8);
    out[2] = (uint8_t)(color >> 16);
}

float WaterHeight (const CMap & map) {
    return map.water ? MapWaterGetHeight(map.water) : 0;
}

// The occluders near the eye to the graphics core, then the models from first on
// culled against the view.
void CullModels (CMap * map, const MathVec3 & eye, TArray<HGrModel> * models, unsigned first) {
    // The occluders go to the core before the models are culled, so that the culling can use them.
    // With first the caller limits the culling to the models added since it noted the count.
    if (map->occluders) {
        TArray<MathVec3> vertices;
        unsigned count = 0;
        OccludersCollect(map->occluders, eye, &vertices, &count);
        // The core takes quads; a layer of other polygons hides nothing.
        if (count && vertices.Count() == count * 4)
            GrTransformSetOccluders(count, vertices.Ptr());
    }
    if (models->Count() > first)
        GrModelSetFrustumArray(models->Count() - first, models->Ptr() + first);
}

} // namespace

//===========================================================================
// Per frame
//===========================================================================
void MapUpdate (float elapsed, const MathVec3 & eye, const MathVec3 & target, const MathVec3 & up,
    MathVec3 * direction) {
    // Both render passes read the camera from the map's fields, so this must run before them. The
    // layers get the arguments instead: until the end of this function the fields still hold the
    // previous camera, which the change test there needs.
    CMap * map = Current();
    ASSERT(direction);
    // Advanced once per update, so that the reflection pass and the main pass of one frame hand
    // the same number to props and zones.
    ++map->frameCounter;
    if (map->sound)
        MapSoundUpdate(map->sound, { target.x, target.y });

    float distance;
    *direction = ViewDirection(eye, target, &distance);
    // The environment is updated before the code below reads its water base height, light and draw
    // distance, so the other layers work with this frame's values.
    if (map->environment)
        EnvUpdate(map->environment, map->water, elapsed, target, *direction);
    if (map->shore)
        ShoreUpdate(map->shore, elapsed, WaterHeight(*map), eye);

    bool changed = false, reflection = false;
    const float waterBase = map->environment ? EnvGetWaterBaseHeight(map->environment) : WaterHeight(*map);
    MapVisUpdate(eye, -waterBase, &changed, &reflection);
    // The flag is written anew on each update. It decides whether the reflection pass runs at all,
    // whether MapRender adds shore and water, and whether MapRender asks for a clear.
    map->renderFlags = reflection ? map->renderFlags | MAP_RENDER_FLAG_REFLECTION
                                  : map->renderFlags & ~MAP_RENDER_FLAG_REFLECTION;
    // Read before the flag is set at the end of this function. It is false on the first update and
    // on both updates of MapRenderFrame, which clears the flag; everything is then made visible,
    // after MapVisUpdate so that this has the last word.
    const bool updatedBefore = (map->updateFlags & MAP_UPDATE_FLAG_UPDATED) != 0;
    if (!updatedBefore)
        MapVisSetAllVisible();
    // The flag is set whether or not a device exists, so this block runs once and not again on
    // later updates while the flag stays set.
    if (!(map->updateFlags & MAP_UPDATE_FLAG_DEVICE_RESET)) {
        if (GrDeviceExists())
            GrDeviceReset(nullptr);
        map->updateFlags |= MAP_UPDATE_FLAG_DEVICE_RESET;
    }

    if (map->environment) {
        EnvLightValues light;
        EnvGetLight(map->environment, &light);
        MathVec3 sun;
        EnvGetLightDirection(map->environment, &sun);
        uint8_t diffuse[3], ambient[3];
        Bgr(light.diffuseColor, diffuse);
        Bgr(light.ambientColor, ambient);
        if (map->terrain)
            TerrainSetLighting(map->terrain, diffuse, light.diffuseIntensity, ambient, light.ambientIntensity, sun);
        if (map->shore)
            ShoreSetLighting(map->shore, sun, diffuse, light.diffuseIntensity, ambient, light.ambientIntensity);
    }

    // The last argument is false only when an earlier update has run and the visibility changed in
    // this one. A first update passes true whatever MapVisUpdate reported.
    if (map->terrain)
        TerrainUpdateCamera(map->terrain, eye, target, !(updatedBefore && changed));
    // Without an environment there is no draw distance to respect, and infinity sets no limit.
    if (map->props)
        PropsUpdate(map->props, eye, target, map->environment ? EnvGetDrawDistance(map->environment) : INFINITY);
    if (map->zones)
        ZonesUpdate(map->zones, eye, target);

    // The listener hears from the eye, but never farther than LISTENER_DISTANCE_MAX from
    // what the camera looks at.
    MathVec3 listener = eye;
    // With the eye at (0, 0, 0) and the target at (0, 1000, 0) the listener moves to (0, 640, 0),
    // 360 short of the target. A cinematic leaves it at the eye, and so does the fallback
    // direction, whose distance is 0.
    if (!map->cinematic && distance > LISTENER_DISTANCE_MAX) {
        listener = { target.x - direction->x * LISTENER_DISTANCE_MAX, target.y - direction->y * LISTENER_DISTANCE_MAX,
            target.z - direction->z * LISTENER_DISTANCE_MAX };
    }
    const float position[3] = { listener.x, listener.y, listener.z };
    const float forward[3] = { direction->x, direction->y, direction->z };
    SndSetListener(position, forward);
    SndUpdate();

    // Overlays are marked for a rebuild only when the camera differs from the previous update. The
    // fields are stored here for the two render passes.
    if (!SameVec(eye, map->eye) || !SameVec(target, map->target) || !SameVec(up, map->up)) {
        map->overlays.rebuildAll = true;
        map->eye = eye;
        map->target = target;
        map->up = up;
    }
    // Set last, so that the next update knows that one has been completed.
    map->updateFlags |= MAP_UPDATE_FLAG_UPDATED;
    if (MapPrefGet(MAP_PREF_VIS_DEBUG) == 1)
        MapVisDebugUpdate();
}

// Gathers what the water mirrors, culls it and hands it to the water layer. It relies on the
// camera and the reflection flag of the last MapUpdate. The early return comes before the view is
// pushed, so it leaves no transform to pop.
void MapRenderReflection (float elapsed, unsigned extraCount, GrModelHandle * const extraModels[]) {
    CMap * map = Current();
    if (!(map->renderFlags & MAP_RENDER_FLAG_REFLECTION) || !map->environment
        || !EnvGetWaterResult(map->environment))
        return;
    const uint32_t flags = EnvGetWaterFlags(map->environment);
    // At 0 only the environment's own models are reflected; at 1 terrain joins them if flag 4 is
    // set; at 2 also the caller's extra models with flag 1, and props and zones with flag 2. At 3
    // all of them are reflected whatever the flags say.
    const uint32_t pref = MapPrefGet(MAP_PREF_REFLECTIONS);
    // A look-at multiplies the view's top: each view of the passes starts from identity,
    // not from the camera's view the caller left there.
    GrTransformPush(GR_TRANSFORM_VIEW);
    const float h = WaterHeight(*map);
    // Mirrors the eye in the plane z = h: with h = -10 an eye at z = -50 moves to z = 30, as far
    // below the water as it was above. x and y stay.
    const MathVec3 eye = { map->eye.x, map->eye.y, 2 * h - map->eye.z };
    // Made distinct from the eye before mirroring. Mirroring only reverses the z difference, so
    // the mirrored eye and target stay distinct too.
    const MathVec3 lookTarget = LookTarget(map->eye, map->target);
    const MathVec3 target = { lookTarget.x, lookTarget.y, 2 * h - lookTarget.z };
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, MAP_UP);
    float distance;
    // This view is not put back at the end of the pass; MapRenderFrame sets the model view again
    // before its main pass.
    ModelViewSet(eye, ViewDirection(eye, target, &distance));

    TArray<HGrModel> & models = map->renderModels;
    // The list is shared with MapRenderFrame, and each user must leave it empty. Leftover models
    // would be culled and drawn into the reflection.
    ASSERT(!map->renderModels.Count() && "!map->renderModels.Count()");
    if (pref > 1) {
        if (extraCount && ((flags & 1) || pref == 3))
            models.AddRange(extraModels, extraCount);
        if ((flags & 2) || pref == 3) {
            const float wind = EnvGetWindFactor(map->environment);
            if (map->props)
                PropsRender(map->props, true, elapsed, map->frameCounter, &models, nullptr);
            if (map->zones)
                ZonesRender(map->zones, 1, elapsed, wind, map->frameCounter, &models);
        }
    }
    if (map->terrain && ((pref > 0 && (flags & 4)) || pref == 3))
        TerrainRender(map->terrain, MAP_VIS_REFLECTION, &models);
    // Culled now, while the view is still the full mirrored camera; the next steps replace it with
    // the eye-relative one, against which these models would be tested wrongly.
    CullModels(map, eye, &models, 0);

    // The sky and clouds stay around the camera: drawn eye-relative in x and y.
    const unsigned first = models.Count();
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, { 0, 0, eye.z },
        { lookTarget.x - map->eye.x, lookTarget.y - map->eye.y, 2 * h - lookTarget.z }, MAP_UP);
    EnvRender(map->environment, eye, &models);
    // Only the models added since first belong to the eye-relative view; the earlier ones already
    // have their result.
    CullModels(map, eye, &models, first);

    // The water takes the finished list before it is cleared. Clearing it keeps the rule that the
    // list is empty between uses.
    if (map->water)
        MapWaterRenderReflection(map->water, models.Count(), models.Ptr());
    models.Clear();
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// Fills the lists but draws nothing. World models are culled under the view the caller has set,
// sky and water under an eye-relative one, so each group must be culled before the view changes.
// The camera position comes from the last MapUpdate. list2 may be null, and so may clear, but a
// clear needs a clearColor.
void MapRender (float elapsed, TArray<GrModelHandle *> * models, TArray<GrModelHandle *> * list2, bool * clear,
    uint32_t * clearColor) {
    ASSERT(models && "models");
    ASSERT((!clear || clearColor) && "!clear || clearColor");
    CMap * map = Current();
    const float wind = map->environment ? EnvGetWindFactor(map->environment) : 0;
    if (map->props)
        PropsRender(map->props, false, elapsed, map->frameCounter, models, list2);
    if (map->zones)
        ZonesRender(map->zones, 0, elapsed, wind, map->frameCounter, models);
    if (map->renderFlags & MAP_RENDER_FLAG_OVERLAYS)
        MapOverlayLayerRender(&map->overlays, elapsed, models);
    if (map->terrain)
        TerrainRender(map->terrain, MAP_VIS_DIRECT, models);
    if (map->shore && (map->renderFlags & MAP_RENDER_FLAG_REFLECTION))
        ShoreRender(map->shore, models);
    const bool visDebug = MapPrefGet(MAP_PREF_VIS_DEBUG) == 1;
    if (visDebug)
        MapVisDebugAddLines(models);
    if (map->path)
        PathAddDebugModel(map->path, models);
    if (map->occluders)
        OccludersAppendDebugModels(map->occluders, models);
    // Starts at index 0, so models that the caller had put in the list beforehand are culled as
    // well.
    CullModels(map, map->eye, models, 0);
    if (list2 && list2->Count())
        GrModelSetFrustumArray(list2->Count(), list2->Ptr());

    GrTransformPush(GR_TRANSFORM_VIEW);
    const MathVec3 lookTarget = LookTarget(map->eye, map->target);
    // An all-zero up vector cannot orient a look-at, so it stands for the default.
    const MathVec3 up = SameVec(map->up, {}) ? MAP_UP : map->up;
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, { 0, 0, map->eye.z },
        { lookTarget.x - map->eye.x, lookTarget.y - map->eye.y, lookTarget.z }, up);
    // Marks where the sky and water models begin; when none are added, both culling and light zone
    // are skipped.
    const unsigned first = models->Count();
    if (map->environment)
        EnvRender(map->environment, map->eye, models);
    if (map->water && (map->renderFlags & MAP_RENDER_FLAG_REFLECTION))
        MapWaterAddToRenderList(map->water, models);
    if (models->Count() > first) {
        GrModelSetFrustumArray(models->Count() - first, models->Ptr() + first);
        // The sky and water are lit by the sun's copy of the light, not by local lights.
        if (map->environment)
            EnvSetLightZone(map->environment, LIGHT_ZONE_SUN);
        GrModelSetLightZoneDefault(models->Count() - first, models->Ptr() + first);
        if (map->environment)
            EnvSetLightZone(map->environment, LIGHT_ZONE_DEFAULT);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    // Added after the pop, with the caller's view back in place, and after the culling, so these
    // models are not culled here.
    if (visDebug)
        MapVisDebugAddOverlay(models);

    // A clear is wanted exactly when the reflection flag is set. The colour is the fog colour made
    // opaque: 0x00102030 becomes 0xFF102030. Without a clear, clearColor is left untouched.
    if (clear) {
        *clear = (map->renderFlags & MAP_RENDER_FLAG_REFLECTION) != 0;
        if (*clear)
            *clearColor = (map->environment ? EnvGetFogColor(map->environment) : 0) | 0xFF000000;
    }
}

// Borrows the map for one picture from another camera: update, reflection and main pass run with
// zero elapsed time, then a second update moves the layers back to the saved camera. The frame
// counter still advances by two.
void MapRenderFrame (const MathVec3 & eye, const MathVec3 & target, const MathVec3 & up,
    GrTextureHandle * renderTarget) {
    CMap * map = Current();
    const MathVec3 savedEye = map->eye, savedTarget = map->target, savedUp = map->up;
    map->updateFlags &= ~MAP_UPDATE_FLAG_UPDATED;
    ASSERT(!map->renderModels.Count() && "!map->renderModels.Count()");

    MathVec3 direction;
    MapUpdate(0, eye, target, up, &direction);
    ModelEnableHiddenAnimation(true);
    ModelEnableImmediateMaterials(true);
    MapRenderReflection(0, 0, nullptr);
    // Needed after the reflection pass, which leaves the model view at the mirrored eye.
    ModelViewSet(eye, direction);

    // The picture goes without overlays. Afterwards only the overlay bit is taken from the saved
    // flags; the others keep their present values.
    const uint32_t renderFlags = map->renderFlags;
    map->renderFlags &= ~MAP_RENDER_FLAG_OVERLAYS;
    bool clear = false;
    uint32_t clearColor = 0;
    MapRender(0, &map->renderModels, nullptr, &clear, &clearColor);
    map->renderFlags = (map->renderFlags & ~MAP_RENDER_FLAG_OVERLAYS) | (renderFlags & MAP_RENDER_FLAG_OVERLAYS);
    ModelEnableHiddenAnimation(false);
    ModelEnableImmediateMaterials(false);

    if (!renderTarget)
        PostProcRender(&map->renderModels, nullptr, clear, clear ? &clearColor : nullptr);
    else {
        // The target is cleared even when MapRender asked for no clear, with colour 0 in that
        // case. The flush comes before the target is switched back, so that the drawing ends up in
        // renderTarget.
        GrDeviceSetRenderTarget(nullptr, renderTarget, true);
        GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, clearColor);
        GrDeviceDrawModels(nullptr, map->renderModels.Count(), map->renderModels.Ptr(), 0);
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
    }

    // The fields are restored before the update, which therefore sees an unchanged camera. The
    // update is still needed, because terrain, props, zones and the listener were moved to the
    // picture's camera.
    map->eye = savedEye;
    map->target = savedTarget;
    map->up = savedUp;
    map->updateFlags &= ~MAP_UPDATE_FLAG_UPDATED;
    map->renderModels.Clear();
    MapUpdate(0, savedEye, savedTarget, savedUp, &direction);
}

//===========================================================================
// Modes
//===========================================================================
void MapBeginCinematic () {
    CMap * map = Current();
    // MapUpdate reads this and leaves the listener at the eye, however far the target is.
    map->cinematic = 1;
    if (map->terrain)
        TerrainSetBudget(map->terrain, 1);
    if (map->props)
        PropsSetCinematic(map->props, false);
    if (map->zones)
        ZonesSetCinematic(map->zones, false);
    if (map->sound)
        MapSoundSetEnabled(map->sound, false, true);
}

void MapEndCinematic () {
    // Ending is allowed when the map is already gone. The terrain budget goes to 0, not to
    // whatever was set before the cinematic began.
    CMap * map = MapGetCurrent();
    if (!map)
        return;
    map->cinematic = 0;
    if (map->terrain) {
        TerrainSetBudget(map->terrain, 0);
        TerrainSetUpdate(map->terrain, true);
    }
    if (map->props)
        PropsSetCinematic(map->props, true);
    if (map->zones)
        ZonesSetCinematic(map->zones, true);
    if (map->sound)
        MapSoundSetEnabled(map->sound, true, true);
}

void MapSetTerrainBudget (unsigned budget) {
    CMap * map = Current();
    // Valid budgets run from 0 to MAP_TERRAIN_BUDGETS - 1; a larger one is logged and lowered to
    // the last.
    if (budget >= MAP_TERRAIN_BUDGETS) {
        LogMsg(2, "MapSetTerrainBudget() invalid budget %u", budget);
        budget = MAP_TERRAIN_BUDGETS - 1;
    }
    if (map->terrain)
        TerrainSetBudget(map->terrain, budget);
}

void MapApplyTerrainPrefs () {
    CMap * map = MapGetCurrent();
    if (map && map->terrain)
        TerrainApplyPrefs(map->terrain);
}

//===========================================================================
// The walkable-area display
//===========================================================================
static bool IsPow2 (uint32_t value) {
    // Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, 6 & 5 is 4. Zero
    // would pass that test too, so it is excluded first.
    return value && !(value & (value - 1));
}

// 5 gives 8, 8 stays 8 and 0 gives 1. The value must not exceed 0x80000000, the largest power of
// two that fits.
static uint32_t RoundUpPow2 (uint32_t value) {
    uint32_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

// Despite the name, the destination must be at least as large as the source in both directions,
// and each of its sides a power of two. Each pixel becomes the area-weighted mean of the source
// cells it covers.
void MapDownsampleToRgb565 (const uint8_t src[], const uint32_t srcDims[2], uint16_t dst[], const uint32_t dstDims[2]) {
    const uint32_t sw = srcDims[0], sh = srcDims[1], dw = dstDims[0], dh = dstDims[1];
    ASSERT(dw >= sw && dh >= sh && "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    ASSERT(IsPow2(dw) && IsPow2(dh) && "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
    // This is 15 << 11, red at 15 of 31 in the top five bits. The weighted path gives the same
    // value for a fully covered pixel, provided that source cells are 0 or 1.
    const uint16_t RED = 30720;
    if (sw == dw && sh == dh) {
        for (uint32_t i = 0; i < sw * sh; ++i)
            dst[i] = src[i] ? RED : 0;
        return;
    }
    // Pixel (x, y) covers source [x sw / dw, (x + 1) sw / dw); in units of 1 / dw a
    // source cell is dw wide and the pixel sw, so the overlaps sum to sw x sh.
    for (uint32_t y = 0; y < dh; ++y) {
        // With 3 source rows and 4 destination rows, row 1 spans 3 to 6 while source rows are 4
        // high: it overlaps source row 0 by 1 and source row 1 by 2, together 3. The 64-bit type
        // keeps the products from overflowing.
        const uint64_t y0 = (uint64_t)y * sh, y1 = y0 + sh;
        for (uint32_t x = 0; x < dw; ++x) {
            const uint64_t x0 = (uint64_t)x * sw, x1 = x0 + sw;
            uint64_t sum = 0;
            for (uint64_t cy = y0 / dh; cy < sh && cy * dh < y1; ++cy) {
                const uint64_t oy = std::min<uint64_t>(y1, (cy + 1) * dh) - std::max<uint64_t>(y0, cy * dh);
                for (uint64_t cx = x0 / dw; cx < sw && cx * dw < x1; ++cx) {
                    const uint64_t ox = std::min<uint64_t>(x1, (cx + 1) * dw) - std::max<uint64_t>(x0, cx * dw);
                    sum += ox * oy * src[cy * sw + cx] * 256;
                }
            }
            const uint64_t area = (uint64_t)sw * sh;
            // The mean as a fraction of 256, rounded to nearest. Half coverage gives 128, then
            // (128 * 15 + 128) >> 8 = 8 as the red value.
            const uint64_t m = (sum + area / 2) / area;
            dst[y * dw + x] = (uint16_t)(((m * 15 + 128) >> 8) << 11);
        }
    }
}

void MapTogglePathDisplay () {
    CMap * map = Current();
    // The old texture goes first on every path. If the display cannot be built, pathDisplay stays
    // 0 and the next call tries again.
    GrTextureDestroy(map->pathTexture);
    map->pathTexture = nullptr;
    if (map->pathDisplay) {
        map->pathDisplay = 0;
        return;
    }
    if (!map->path)
        return;
    uint32_t tileDims[2] = {};
    CByteArray tiles;
    PathBuildTileMap(map->path, tileDims, &tiles);
    // The scaling reads a byte for each tile, so a tile map that is empty or shorter than its
    // dimensions leaves the display off.
    if (!tileDims[0] || !tileDims[1] || tiles.Bytes() < tileDims[0] * tileDims[1])
        return;
    const uint32_t height = RoundUpPow2(tileDims[1]);
    // The width is raised to at least the height: 20 x 100 tiles give 128 x 128, while 200 x 100
    // give 256 x 128.
    const uint32_t dims[2] = { std::max(RoundUpPow2(tileDims[0]), height), height };
    TArray<uint16_t> bits;
    bits.SetCount(dims[0] * dims[1]);
    ASSERT(bits.Ptr() && "bits");
    MapDownsampleToRgb565(tiles.Ptr(), tileDims, bits.Ptr(), dims);
    void * levels[1] = { bits.Ptr() };
    map->pathTexture = GrTextureCreate(levels, GR_FORMAT_RGB565, { dims[0], dims[1] }, 1, 0);
    map->pathDisplay = 1;
}

bool MapPathDisplayShown () {
    return Current()->pathDisplay != 0;
}

// Takes the map as an argument, so it does not have to be the current one.
void MapFrameRelease (CMap * map) {
    GrTextureDestroy(map->pathTexture);
    map->pathTexture = nullptr;
    map->renderModels.Clear();
}

//===========================================================================
// Forwarders
//===========================================================================
void MapEnvFade (uint32_t fromTag, uint32_t toTag, float seconds) {
    // The forwarders that go through Current need a map, but a map without the layer in question
    // is fine: they then do nothing or return an empty value.
    if (CEnvironment * env = Current()->environment)
        EnvFade(env, fromTag, toTag, seconds);
}

void MapEnvFireworksStart (const wchar_t * const textures[4], const wchar_t skyTexture[], const wchar_t sound[],
    uint32_t mode) {
    CEnvironment * env = Current()->environment;
    // A start while fireworks are running is ignored, and its textures, sound and mode are
    // dropped.
    if (env && !EnvFireworksRunning(env))
        EnvFireworksStart(env, textures, skyTexture, sound, mode);
}

void MapEnvFireworksStop () {
    if (CEnvironment * env = Current()->environment)
        EnvFireworksStop(env);
}

void MapEnvGetValues (unsigned type, uint32_t values[5]) {
    const CEnvironment * env = Current()->environment;
    // Zeroed, so that without an environment all five values come out as 0.
    EnvLightValues light = {};
    switch (type) {
        case 0: if (env) EnvGetLight(env, &light); break;
        case 1: if (env) EnvGetGlobalLight(env, &light); break;
        default: ASSERT_SWITCH(type);
    }
    // The floats are copied bit for bit, not converted: an intensity of 1.0 arrives as 0x3F800000,
    // and the reader must copy it back the same way.
    values[0] = light.ambientColor;
    memcpy(&values[1], &light.ambientIntensity, 4);
    values[2] = light.diffuseColor;
    memcpy(&values[3], &light.diffuseIntensity, 4);
    memcpy(&values[4], &light.sunAngle, 4);
}

// The defaults are written first, so each early return leaves a complete result: no map, no
// environment, or one that does not come from a chunk. The elevation folds the sun's angle onto
// the nearer horizon: 120 degrees has sine 0.866 and absolute cosine 0.5, which gives 60.
void MapGetShadowParams (unsigned type, MapShadowParams * out) {
    if (type != MAP_SHADOW_PARAMS_CURRENT && type != MAP_SHADOW_PARAMS_BASE)
        ASSERT_SWITCH(type);
    *out = MAP_SHADOW_PARAMS_DEFAULT;
    const CMap * map = MapGetCurrent();
    const CEnvironment * env = map ? map->environment : nullptr;
    if (!env || !EnvIsFromChunk(env))
        return;
    EnvLightValues light;
    if (type == MAP_SHADOW_PARAMS_CURRENT)
        EnvGetLight(env, &light);
    else
        EnvGetGlobalLight(env, &light);
    // The environment's colours are BGR bytes in memory order: an ARGB word without alpha.
    out->colorB = 0xFF000000 | light.diffuseColor;
    out->scale = light.diffuseIntensity;
    // The sun's light runs along (cos a, 0, sin a), downward while sin a is positive:
    // its elevation over whichever horizon it stands above.
    out->sunElevation = atan2f(sinf(light.sunAngle), fabsf(cosf(light.sunAngle)));
}

void MapEnvSetLightZone (uint32_t zone) {
    if (CEnvironment * env = Current()->environment)
        EnvSetLightZone(env, zone);
}

uint32_t MapEnvGetWaterType () {
    const CEnvironment * env = Current()->environment;
    return env ? EnvGetWaterType(env) : 0;
}

float MapGetWaterHeight () {
    return WaterHeight(*Current());
}

void MapTerrainSetUpdate (bool on) {
    if (CTerrain * terrain = Current()->terrain)
        TerrainSetUpdate(terrain, on);
}

void MapTerrainToggleDebug () {
    if (CTerrain * terrain = Current()->terrain)
        TerrainToggleChunkBorders(terrain);
}

GrTextureHandle * MapTerrainGetLightTexture (const uint32_t vertex[2]) {
    const CTerrain * terrain = Current()->terrain;
    return terrain ? TerrainGetLightMap(terrain, vertex[0], vertex[1]) : nullptr;
}

const uint16_t * MapTerrainGetTileColours (unsigned * count) {
    *count = 0;
    CTerrain * terrain = Current()->terrain;
    return terrain ? TerrainGetTileColours(terrain, count) : nullptr;
}

const uint32_t * MapGetTileValues (unsigned * count) {
    *count = 0;
    const CTerrain * terrain = Current()->terrain;
    return terrain ? TerrainGetTileValues(terrain, count) : nullptr;
}

// The prop of a key, or -1 (logged: keys come from servers) when the map has none.
static int PropByKey (const CMap & map, uint32_t propId) {
    // A missing props layer and an unknown key end the same way, with a log entry and -1. Callers
    // must test for a negative index before they cast it to unsigned.
    const int index = map.props ? PropsFindByKey(map.props, propId) : -1;
    if (index < 0)
        LogMsg(2, "Map: no prop %u", propId);
    return index;
}

void MapPropSetTexture (uint32_t propId, unsigned blitId) {
    CMap * map = Current();
    const int index = PropByKey(*map, propId);
    if (index >= 0)
        PropsSetTexture(map->props, (unsigned)index, blitId);
}

void MapPropSetSequence (uint32_t propId, uint32_t a, uint32_t b) {
    CMap * map = Current();
    const int index = PropByKey(*map, propId);
    if (index >= 0)
        PropsSetSequence(map->props, (unsigned)index, a, b);
}

void MapPropSetColourTransform (uint32_t propId, const float values[5]) {
    CMap * map = Current();
    const int index = PropByKey(*map, propId);
    if (index >= 0)
        PropsSetColourTransform(map->props, (unsigned)index, values);
}

void MapPropSetTextureCallback (uint32_t propId, PropsTextureCallback callback, void * userValue) {
    CMap * map = Current();
    const int index = PropByKey(*map, propId);
    if (index >= 0)
        PropsSetTextureCallback(map->props, (unsigned)index, callback, userValue);
}

void MapPropsCycleVisMode () {
    if (CProps * props = Current()->props)
        PropsCycleVisMode(props);
}

const wchar_t * MapPropGetFileName (unsigned propIndex) {
    const CProps * props = Current()->props;
    // Takes an index, not a key as the setters do; an index out of range gives null.
    return props && propIndex < PropsGetCount(props) ? PropsGetFileName(props, propIndex) : nullptr;
}

void MapSetPropPathEnabled (uint32_t propId, unsigned layer, bool enable) {
    CMap * map = Current();
    if (!map->props || !map->path)
        return;
    // Looks the key up directly, so unlike PropByKey a miss is not logged.
    const int index = PropsFindByKey(map->props, propId);
    if (index < 0)
        return;
    // The prop's index together with the layer selects the plane; 0 means that there is none to
    // switch.
    const unsigned plane = PathGetPlane(map->path, (unsigned)index, layer);
    if (!plane)
        return;
    if (enable)
        PathEnablePlane(map->path, plane);
    else
        PathDisablePlane(map->path, plane);
}

// The prop of a key on the current map, or -1 without a map or such a prop.
static int CurrentPropByKey (uint32_t propId) {
    // MapIsCreated is asked first because Current asserts a map. The wrappers below therefore
    // return quietly without one, and an unknown key is logged once, as they stop before the
    // second lookup.
    return MapIsCreated() ? PropByKey(*Current(), propId) : -1;
}

void MapPropPlaySequence (uint32_t propId, uint32_t sequenceId, uint32_t playMode) {
    if (CurrentPropByKey(propId) >= 0)
        MapPropSetSequence(propId, sequenceId, playMode);
}

void MapPropResetTexture (uint32_t propId, unsigned slot) {
    if (CurrentPropByKey(propId) >= 0)
        MapPropSetTexture(propId, slot);
}

void MapPropSetColorShift (uint32_t propId, const float shift[5]) {
    if (CurrentPropByKey(propId) >= 0)
        MapPropSetColourTransform(propId, shift);
}

// The one team texture procedure of the program; props carry their team tokens as the
// call-back's value.
static MapPropTeamTextureProc s_teamTextureProc;

static void TeamTextureCallback (GrTextureHandle * texture, void * userValue, bool secondSlot) {
    // The token travels inside the pointer value itself; nothing is allocated or dereferenced.
    if (s_teamTextureProc)
        s_teamTextureProc(texture, (uint32_t)(uintptr_t)userValue, secondSlot);
}

void MapPropSetTeamTextureProc (uint32_t propId, uint32_t teamToken, MapPropTeamTextureProc proc) {
    if (CurrentPropByKey(propId) < 0)
        return;
    // A null proc only removes the call-back of this prop and keeps the shared procedure for the
    // others. A new proc replaces it for every prop already registered.
    if (proc)
        s_teamTextureProc = proc;
    MapPropSetTextureCallback(propId, proc ? TeamTextureCallback : nullptr, (void *)(uintptr_t)teamToken);
}

void MapPathSetPropFlag (uint32_t propId, unsigned element, bool clear) {
    // The sense is reversed on the way: clear disables the plane, and its absence enables it.
    if (CurrentPropByKey(propId) >= 0)
        MapSetPropPathEnabled(propId, element, !clear);
}

void MapSightSetPropState (uint32_t propId, uint32_t state) {
    const int index = CurrentPropByKey(propId);
    if (index < 0)
        return;
    TArray<uint8_t> & states = Current()->propSightStates;
    // The states are indexed by prop and grow on demand, with the gap zeroed: setting index 5 in a
    // list of 2 makes it 6 long, with 2 to 4 at 0. Only the low byte of the state is kept.
    if ((unsigned)index >= states.Count()) {
        const unsigned old = states.Count();
        states.SetCount((unsigned)index + 1);
        for (unsigned i = old; i < states.Count(); ++i)
            states[i] = 0;
    }
    states[(unsigned)index] = (uint8_t)state;
}

uint32_t MapSightGetPropState (uint32_t propId) {
    // Reading neither logs nor grows the list; a prop whose state was never set reads as 0, like
    // an unknown one.
    const int index = MapIsCreated() && Current()->props ? PropsFindByKey(Current()->props, propId) : -1;
    if (index < 0 || (unsigned)index >= Current()->propSightStates.Count())
        return 0;
    return Current()->propSightStates[(unsigned)index];
}

bool MapPathIsInSync () {
    CPathMap * path = Current()->path;
    // A map without path data counts as in sync, as there is nothing to wait for.
    return !path || PathIsInSync(path);
}

void MapPathToggleDebug (uint32_t value) {
    if (CPathMap * path = Current()->path)
        PathToggleDebugModel(path, value);
}
