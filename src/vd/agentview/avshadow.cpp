// Shadows under agent models. Each is a ground overlay: a blob (a round texture scaled to
// the model) or a projected shadow, the model drawn white from the sun into a shared
// render target and copied into a texture of a small pool, laid on the ground stretched
// away from the sun (which shines from -x). The pool's textures go to the models
// nearest the focus agent; when they change hands the old holders fade out for a
// quarter second, the textures move, and both fade in.
#include <algorithm>
#include <cmath>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "vd/agentview/avlocal.h"
#include "vd/pref/pref.h"

namespace {

const uint32_t HANDLE_KEY_SHADOW  = 0;
const uint32_t FILE_BLOB          = 9087;
const uint32_t QUALITY_DEFAULT    = 3;
const uint32_t QUALITY_MAX        = 4;
const uint32_t CAPS_RENDER_TARGETS = 0x80000;
const float    SUN_MIN            = 0.69813174f;   // 40 degrees
const float    SUN_MAX            = 1.4835298f;    // 85 degrees
const float    LARGE_RADIUS       = 150;
const float    LARGE_HEIGHT       = 200;
const float    BLOB_SCALE         = 0.75f;
// Slack added on growth, so that a model swaying by a few units doesn't resize the overlay every
// frame.
const float    GROW_MARGIN        = 10;
const uint32_t SHRINK_FRAMES      = 500;
const unsigned SILHOUETTE_SIDE    = 256;
// The silhouette is drawn inside a border of 0.01015625 * 256 = 2.6 texels, which stays blank so
// the shape doesn't touch the texture's edge.
const float    INSET_LOW          = 0.01015625f;
const float    INSET_HIGH         = 0.9898437f;
// The fog is complete at a depth of about 1, far short of the model, which lies about SUN_DISTANCE
// from the sun's camera; that is what turns it white. The copy quad, at depth 2^-10, stands just
// where the fog begins.
const float    WHITE_FOG_START    = 0.0009765625f;  // 2^-10
const float    WHITE_FOG_END      = 1.0009766f;
// Half of SUN_DEPTH, which puts the model in the middle of the depth range.
const float    SUN_DISTANCE       = 12500;
const float    SUN_DEPTH          = 25000;
const float    DISTANCE_FAR       = 1500;
const float    DISTANCE_FAR_BEST  = 2500;
const float    TRANSITION_RATE    = 4;
// Keeps ordinary shadows above the key 0 of priority ones, even when they stand exactly at the
// focus point.
const float    SORT_BIAS          = 0.0001f;
// The three weights add up to 1, so a white of 255 has a luma of 255.
const float    LUMA_R             = 0.212671f;
const float    LUMA_G             = 0.71516f;
const float    LUMA_B             = 0.072169f;
const float    STRENGTH_MAX       = 0.75f;
// The overlays' one layer: the other texture operation, the second blend argument.
const uint32_t LAYER_FLAGS        = MAP_OVERLAY_LAYER_TEXOP_ALT | MAP_OVERLAY_LAYER_BLEND_ARG;
const uint32_t COPY_TEXOP         = 0;
const uint32_t COPY_MATERIAL_FLAGS = 0x100;
const uint32_t COPY_SORT          = 1;
// The copy quad's half side and depth, equal: see BuildTarget.
const float    COPY_EXTENT        = 0.0009765625f;  // 2^-10

// The pool's groups by quality: size of the textures and how many.
struct GroupDef {
    unsigned side;
    unsigned count;
};
// The array has room for one group; a quality with more groups needs a larger bound.
struct QualityDef {
    unsigned       groups;
    const GroupDef group[1];
};
// Qualities 0 and 1 have no pool, so all shadows are blobs. Quality 2 has one texture of side 128,
// quality 3 nine of them, quality 4 thirty-two of side 256.
const QualityDef s_qualities[QUALITY_MAX + 1] = {
    { 0, { { 0, 0 } } }, { 0, { { 0, 0 } } }, { 1, { { 128, 1 } } }, { 1, { { 128, 9 } } }, { 1, { { 256, 32 } } },
};

// A texture is either listed in freeIndices or held by one shadow. The transitionCount is how many
// shadows are waiting to move into the group; AvShadowCreate leaves that many free textures alone.
struct Group {
    std::vector<int32_t>    freeIndices;
    std::vector<HGrTexture> textures;
    unsigned                transitionCount = 0;
};

// A shadow is a blob while m_group is -1, otherwise it holds texture m_index of that group. The
// handle keeps the object alive, while the module's arrays hold plain pointers that the destructor
// must remove.
class CShadow : public CRefObject {
public:
    ~CShadow () override;

    // Half the projection's width and its height in world units, as last given to the overlay.
    float       m_width = 0, m_height = 0;
    // The largest extents measured since the last resize, over m_frames updates.
    float       m_maxWidth = 0, m_maxHeight = 0;
    uint32_t    m_frames = 0;
    // The fade is lowered by the rate times the elapsed seconds, so a positive rate fades out and
    // a negative one fades in. Zero means no fade is running.
    float       m_fade = 1, m_fadeRate = 0;
    HMapOverlay m_overlay = nullptr;
    MathVec3    m_position = {};
    float       m_sortKey = 0;
    // Set when the shadow changes between blob and projection: its size is stale and must be
    // measured afresh at the next visible update.
    uint32_t    m_refresh = 0;
    int32_t     m_group = -1, m_index = -1;
    // The group to move to once the fade-out ends; -1 means becoming a blob, or that no move is
    // pending.
    int32_t     m_pendingGroup = -1;
    // Is 1 from joining a transition until the fade-out reaches zero, which is the signal
    // AvShadowsUpdate waits for.
    uint32_t    m_inProximityTransition = 0;
    uint32_t    m_priority = 0;
    float       m_blobRadius = 0;
    uint32_t    m_color = 0;
};

bool                   s_created;
float                  s_sunCos, s_sunSin, s_sunCot;
HGrTexture             s_blob;
HGrTexture             s_silhouette;
HGrModel               s_copyQuad;
std::vector<Group>     s_pool;
// Holds the shadows that compete for the pool. Large ones are left out and stay blobs for good.
std::vector<CShadow *> s_shadowArray;
// The shadows of the one transition under way; while it is not empty, AvShadowsUpdateFocus starts
// no other.
std::vector<CShadow *> s_transitionArray;
uint32_t               s_quality = QUALITY_DEFAULT;
// Scratch list shared by all shadows. AnimateInto refills it, and SizeProjection and
// DrawSilhouette read it, so they must run before another model is animated.
TArray<HGrModel>       s_models;

CShadow * Get (HShadow shadow) {
    CShadow * object = (CShadow *)HandleGetObject((HHandle)shadow, HANDLE_KEY_SHADOW);
    ASSERT(object);
    return object;
}

bool Supported () {
    return GrDeviceExists() && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TARGETS);
}

HGrTexture TextureOf (const CShadow * s) {
    return s->m_group >= 0 ? s_pool[s->m_group].textures[s->m_index] : s_blob;
}

// Does nothing for a blob, so callers need not check, and a second call is harmless. The overlay
// still shows the old texture until SetLayerTexture is called.
void GiveBack (CShadow * s) {
    if (s->m_group < 0)
        return;
    ASSERT((unsigned)s->m_group < s_pool.size() && "group < m_freeIndices.Count()");
    Group & group = s_pool[s->m_group];
    ASSERT((unsigned)s->m_index < group.textures.size() && "index < m_texture.Count()");
    group.freeIndices.push_back(s->m_index);
    s->m_group = s->m_index = -1;
}

// The shadow must have given back its old texture first, or that index would never return to the
// free list. For group -1 it stays a blob.
void Take (CShadow * s, int32_t group) {
    s->m_group = group;
    if (group < 0)
        return;
    std::vector<int32_t> & free = s_pool[group].freeIndices;
    ASSERT(!free.empty() && "m_freeIndices[group].Count()");
    s->m_index = free.back();
    free.pop_back();
}

// Without an overlay there is nothing to switch: SizeProjection picks the texture itself when it
// creates one.
void SetLayerTexture (CShadow * s) {
    if (s->m_overlay)
        MapOverlaySetLayerTexture(s->m_overlay, 0, TextureOf(s));
}

float ScaledRadius (HModel model, unsigned layer, float * height) {
    float radius, top, bottom;
    ModelGetLayerExtent(model, layer, &radius, &top, &bottom);
    const float scale = ModelGetScale(model);
    if (height)
        *height = scale * (top - bottom);
    return scale * radius;
}

void BuildBlob (CShadow * s, HModel model) {
    // A body of radius 100 gets a blob of 75; one of radius 300 would get 225 and is held to 150.
    s->m_blobRadius = std::min(BLOB_SCALE * ScaledRadius(model, AV_BODY_LAYER, nullptr), LARGE_RADIUS);
    if (s->m_overlay)
        MapOverlaySetSize(s->m_overlay, s->m_blobRadius);
    else if (MapIsCreated() && s_blob)
        s->m_overlay = MapOverlayCreateEx(s->m_blobRadius, 1, &s_blob, &LAYER_FLAGS);
}

// The projection's size from the drawn models' bounding cylinder: it grows at once and
// shrinks to what the last 500 frames needed.
void SizeProjection (CShadow * s) {
    // Smaller z is higher here, so the height is the ground's z less that of the cylinder's first
    // bound.
    float r = 0, heights[2] = {};
    GrBoundModelsCylinder(s_models.Count(), s_models.Ptr(), s->m_position.x, s->m_position.y, &r, heights);
    r = std::min(r, LARGE_RADIUS);
    const float h = std::min(s->m_position.z - heights[0], LARGE_HEIGHT);
    // Starting from zero makes any positive extent count as growth, so the old size has no
    // influence.
    if (s->m_refresh) {
        s->m_width = s->m_height = 0;
        s->m_refresh = 0;
    }
    bool resize = false;
    // From a width of 0, a radius of 40 gives 50. A later 45 changes nothing, while 51 gives 61.
    if (r > s->m_width) {
        s->m_width = r + GROW_MARGIN;
        resize = true;
    }
    if (h > s->m_height) {
        s->m_height = h + GROW_MARGIN;
        resize = true;
    }
    // Width and height share one counter, so growth in either restarts the wait for both.
    if (!resize) {
        s->m_maxWidth = std::max(s->m_maxWidth, r);
        s->m_maxHeight = std::max(s->m_maxHeight, h);
        // Shrinks to the exact maxima, without the margin. The next larger pose therefore counts
        // as growth and adds the margin again.
        if (++s->m_frames >= SHRINK_FRAMES) {
            s->m_width = s->m_maxWidth;
            s->m_height = s->m_maxHeight;
            resize = true;
        }
    }
    if (!resize)
        return;
    s->m_frames = 0;
    s->m_maxWidth = s->m_maxHeight = 0;
    const float w = s->m_width;
    // The far edge reaches past the model by its height times the cotangent of the sun's
    // elevation. At 45 degrees, width 50 and height 100 give an x range from -50 to 150.
    const float rect[4] = { -w, -w, w + s->m_height * s_sunCot, w };
    if (s->m_overlay) {
        MapOverlaySetRect(s->m_overlay, rect);
    }
    else if (w > 0 && MapIsCreated()) {
        // The first overlay waits until there is a positive width and a map to put it on.
        HGrTexture texture = TextureOf(s);
        s->m_overlay = MapOverlayCreate(rect, 1, &texture, &LAYER_FLAGS);
    }
}

void AnimateInto (HModel model, float seconds) {
    s_models.SetCount(0);
    ModelAnimate(model, seconds, &s_models, 0);
}

// The drawn models seen from the sun, into the shared target.
void DrawSilhouette (const CShadow * s) {
    const MathVec3 & p = s->m_position;
    const float w = s->m_width;
    // Half the cylinder's length as the sun sees it, chosen so the picture fits the ground
    // rectangle exactly. At 45 degrees, width 50 and height 100 give about 70.7, or 141.4 in full;
    // divided by the sine, that is the rectangle's length of 200. Changing this without the
    // rectangle in SizeProjection would misplace the shadow.
    const float f = w * s_sunSin + s->m_height * 0.5f * s_sunCos;
    // Aims at the middle of the height. The sun's ray through that point meets the ground at the
    // middle of the overlay's rectangle.
    const float zc = p.z - s->m_height * 0.5f;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, { -f, -w, f, w }, SUN_DEPTH);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, { p.x - s_sunCos * SUN_DISTANCE, p.y, zc - s_sunSin * SUN_DISTANCE },
        { p.x, p.y, zc }, { 0, 1, 0 });
    // Done while the sun's matrices are on the stack, so the models are drawn with them and not
    // with the screen's camera.
    GrModelSetFrustumArray(s_models.Count(), s_models.Ptr());
    GrDeviceDrawModels(nullptr, s_models.Count(), s_models.Ptr(), 0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// The model drawn white from the sun into the shared target, then copied into the
// shadow's pooled texture. A model that draws nothing this frame still has the target
// cleared and copied: the pooled texture then holds no shadow rather than what it held
// before (another holder's silhouette, or a new texture's undefined texels).
void RenderProjected (CShadow * s, HModel model, float seconds) {
    // Pushed so that the scene's own fog comes back with the pop at the end.
    GrDevicePushFog(nullptr);
    GrDeviceSetFog(nullptr, 0xFFFFFFFF, WHITE_FOG_START, WHITE_FOG_END);
    // This runs even without a render target, because AvShadowAnimatesModel tells callers that a
    // pooled shadow advances the model.
    AnimateInto(model, seconds);
    // Must come before the drawing, which frames the model by the width and height set here.
    SizeProjection(s);
    if (s_silhouette && s_copyQuad) {
        // What the frame queued so far goes to the back buffer before the targets change.
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, s_silhouette, true);
        GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0);
        // Narrowed only after the clear, so the border outside it is blank as well.
        GrDeviceSetViewport(nullptr, INSET_LOW, INSET_LOW, INSET_HIGH, INSET_HIGH);
        if (s_models.Count())
            DrawSilhouette(s);
        // The silhouette has to be finished before it is read as the copy quad's texture.
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, TextureOf(s), false);
        GrDeviceSetViewport(nullptr, 0, 0, 1, 1);
        GrDeviceDrawModels(nullptr, 1, &s_copyQuad, 0);
        GrDeviceFlush(nullptr);
        // The rest of the frame draws to the screen again.
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
    }
    GrDevicePopFog(nullptr);
}

// The silhouette target and the quad that copies it. An identity projection is a
// perspective one whose w is the camera-space z, so the quad's corners at +-2^-10 and
// its depth 2^-10 land on the target's edges (x / w = +-1) at depth 0. Corners at +-1
// would stand 1024 times outside it, and the whole pooled texture would take the few
// texels at the silhouette's centre.
void BuildTarget () {
    // Repeated calls do nothing once the target exists, so a change between qualities 2, 3 and 4
    // keeps it.
    if (s_silhouette || !Supported())
        return;
    s_silhouette = GrTextureCreateRenderTarget({ SILHOUETTE_SIDE, SILHOUETTE_SIDE }, false);
    const uint32_t op = COPY_TEXOP;
    HGrMaterial material = GrMaterialCreate(1, &s_silhouette, &op, nullptr, nullptr, nullptr, COPY_MATERIAL_FLAGS,
        COPY_SORT);
    s_copyQuad = GrBuildRectModel(-COPY_EXTENT, -COPY_EXTENT, COPY_EXTENT, COPY_EXTENT, COPY_EXTENT,
        GR_BUILD_LAYOUT_UNIT, material);
    GrMaterialDestroy(material);
    if (!s_copyQuad)
        return;
    // The quad's transforms are set once, here, and serve every later copy. Identity matrices are
    // pushed so that the camera in force at this moment doesn't get into them.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(s_copyQuad, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrModelSetFrustum(s_copyQuad);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void FreeTarget () {
    // The quad goes before the texture its material uses.
    if (s_copyQuad)
        HandleClose((HHandle)s_copyQuad);
    s_copyQuad = nullptr;
    GrTextureDestroy(s_silhouette);
    s_silhouette = nullptr;
}

void BuildPool () {
    // FreePool must have run before a rebuild, or the old textures would be mixed with the new.
    ASSERT(s_pool.empty());
    if (!Supported())
        return;
    const QualityDef & q = s_qualities[s_quality];
    s_pool.resize(q.groups);
    std::vector<HGrTexture> all;
    for (unsigned g = 0; g < q.groups; ++g) {
        for (unsigned i = 0; i < q.group[g].count; ++i) {
            s_pool[g].textures.push_back(GrTextureCreateRenderTarget({ q.group[g].side, q.group[g].side }, false));
            // Take works from the back of this list, so in a group of nine the first shadow gets
            // index 8.
            s_pool[g].freeIndices.push_back((int32_t)i);
            all.push_back(s_pool[g].textures.back());
        }
    }
    if (!all.empty())
        GrDevicePreloadTextures(nullptr, (uint32_t)all.size(), all.data());
}

// No shadow may still have a group when this runs, since TextureOf would then index an empty pool.
// Both callers reset the shadows first.
void FreePool () {
    for (Group & group : s_pool)
        for (HGrTexture texture : group.textures)
            GrTextureDestroy(texture);
    s_pool.clear();
}

// Abandons the moves and makes their shadows fully visible again. They keep the textures they hold
// now, and the reservations in the groups are dropped.
void ClearTransitions () {
    for (CShadow * s : s_transitionArray) {
        s->m_inProximityTransition = 0;
        s->m_fade = 1;
        s->m_fadeRate = 0;
        s->m_pendingGroup = -1;
    }
    s_transitionArray.clear();
    for (Group & group : s_pool)
        group.transitionCount = 0;
}

// Nearest first around the point; priority shadows before all.
void SortAround (const MathVec3 & point) {
    for (CShadow * s : s_shadowArray) {
        const float dx = s->m_position.x - point.x, dy = s->m_position.y - point.y, dz = s->m_position.z - point.z;
        // The squared distance gives the same order as the distance, without a root.
        s->m_sortKey = s->m_priority ? 0 : dx * dx + dy * dy + dz * dz + SORT_BIAS;
    }
    // A stable sort keeps equal keys, such as those of several priority shadows, in their previous
    // order, so ties don't make textures change hands.
    std::stable_sort(s_shadowArray.begin(), s_shadowArray.end(),
        [] (const CShadow * a, const CShadow * b) { return a->m_sortKey < b->m_sortKey; });
}

// The pool by distance at once: the nearest get the textures, the rest blobs.
void Reassign (const MathVec3 & point) {
    ClearTransitions();
    SortAround(point);
    // The moves are collected and carried out only after all the old textures are back. With a
    // pool of one, the nearest shadow needs the texture that a farther one gives up in the second
    // loop; taking it at once would find the free list empty.
    std::vector<std::pair<CShadow *, int32_t>> changed;
    unsigned next = 0;
    for (unsigned g = 0; g < s_pool.size(); ++g) {
        for (unsigned k = 0; k < s_pool[g].textures.size() && next < s_shadowArray.size(); ++k) {
            CShadow * s = s_shadowArray[next++];
            if (s->m_group == (int32_t)g)
                continue;
            // Only a former blob needs measuring: a shadow coming from another group already has a
            // projection size.
            if (s->m_group < 0)
                s->m_refresh = 1;
            GiveBack(s);
            changed.push_back({ s, (int32_t)g });
        }
    }
    for (; next < s_shadowArray.size(); ++next) {
        CShadow * s = s_shadowArray[next];
        if (s->m_group < 0)
            continue;
        GiveBack(s);
        s->m_refresh = 1;
        changed.push_back({ s, -1 });
    }
    for (const auto & change : changed) {
        Take(change.first, change.second);
        SetLayerTexture(change.first);
    }
}

// Starts the fade-out and reserves a place in the target group. The shadow keeps its present
// texture until AvShadowsUpdate makes the exchange.
void JoinTransition (CShadow * s, int32_t group) {
    ASSERT(!s->m_inProximityTransition && "m_inProximityTransition == false");
    s_transitionArray.push_back(s);
    s->m_fade = 1;
    s->m_fadeRate = TRANSITION_RATE;
    s->m_pendingGroup = group;
    s->m_inProximityTransition = 1;
    if (group >= 0)
        ++s_pool[group].transitionCount;
}

CShadow::~CShadow () {
    if (m_overlay)
        HandleClose((HHandle)m_overlay);
    // A shadow may die in mid-transition. Its reservation goes with it, so that AvShadowCreate can
    // use the texture again.
    const auto transition = std::find(s_transitionArray.begin(), s_transitionArray.end(), this);
    if (transition != s_transitionArray.end()) {
        if (m_pendingGroup >= 0 && (unsigned)m_pendingGroup < s_pool.size())
            --s_pool[m_pendingGroup].transitionCount;
        s_transitionArray.erase(transition);
    }
    const auto listed = std::find(s_shadowArray.begin(), s_shadowArray.end(), this);
    if (listed != s_shadowArray.end())
        s_shadowArray.erase(listed);
    // Comes last and returns the texture to the pool. After AvShadowsDestroy the group is -1 and
    // this does nothing.
    GiveBack(this);
}

} // namespace

//===========================================================================
// The module
//===========================================================================
void AvShadowsCreate () {
    ASSERT(!s_created);
    MapShadowParams record = MAP_SHADOW_PARAMS_DEFAULT;
    MapGetShadowParams(MAP_SHADOW_PARAMS_BASE, &record);
    // The clamp bounds the shadow's length: the cotangent runs from about 1.19 at 40 degrees to
    // 0.09 at 85, so a model 100 high casts at most about 119 beyond its width. An elevation near
    // zero would stretch it without limit.
    const float e = std::min(std::max(record.sunElevation, SUN_MIN), SUN_MAX);
    s_sunCos = cosf(e);
    s_sunSin = sinf(e);
    s_sunCot = s_sunCos / s_sunSin;
    if (GrDeviceExists()) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(FILE_BLOB, path);
        s_blob = GrTextureCreateFromFile(path, GR_TEXTURE_SINGLE_LEVEL);
    }
    // Matches s_qualities, where the first two entries have no pool to copy into.
    if (s_quality > 1)
        BuildTarget();
    BuildPool();
    s_created = true;
}

void AvShadowsDestroy () {
    if (!s_created)
        return;
    // Needs the pool's groups to reset their counts, so it precedes FreePool.
    ClearTransitions();
    // Shadows whose handles outlive the module keep their overlays as blobs.
    for (CShadow * s : s_shadowArray)
        s->m_group = s->m_index = -1;
    s_shadowArray.clear();
    FreePool();
    GrTextureDestroy(s_blob);
    s_blob = nullptr;
    FreeTarget();
    s_models.Clear();
    s_created = false;
}

uint32_t AvShadowGetQuality () {
    return s_quality;
}

void AvShadowSetQuality (uint32_t value) {
    if (value > QUALITY_MAX)
        ASSERT_SWITCH(value);
    if (value == s_quality)
        return;
    // Both entries are looked up before s_quality is overwritten.
    const QualityDef & before = s_qualities[s_quality];
    const QualityDef & after = s_qualities[value];
    s_quality = value;
    // Before the module exists the value is just stored; AvShadowsCreate builds from it later.
    if (!s_created)
        return;
    if (value <= 1)
        FreeTarget();
    else
        BuildTarget();
    // Qualities 0 and 1 both have no groups and count as the same, so a change between them leaves
    // the shadows alone.
    const bool same = before.groups == after.groups && (!after.groups
        || (before.group[0].side == after.group[0].side && before.group[0].count == after.group[0].count));
    if (!Supported() || same)
        return;
    // Every holder becomes a blob and its overlay is switched before FreePool destroys the
    // textures. The next focus update hands out the new pool.
    for (CShadow * s : s_shadowArray) {
        if (s->m_group < 0)
            continue;
        GiveBack(s);
        s->m_refresh = 1;
        SetLayerTexture(s);
    }
    ClearTransitions();
    FreePool();
    BuildPool();
}

// The limit follows the stored preference and not s_quality.
float AvShadowGetDistanceMax () {
    return PrefGetEnum(PREF_ENUM_SHADOW_QUALITY) == (int32_t)QUALITY_MAX ? DISTANCE_FAR_BEST : DISTANCE_FAR;
}

//===========================================================================
// Shadows
//===========================================================================
HShadow AvShadowCreate (HModel model, const MathVec3 & position, uint32_t priority) {
    CShadow * s = new CShadow;
    s->m_position = position;
    s->m_priority = priority;
    float height;
    const float radius = ScaledRadius(model, 0, &height);
    const bool large = radius >= LARGE_RADIUS || height >= LARGE_HEIGHT;
    // A large model skips the pool here and is also kept out of s_shadowArray, so no later
    // reassignment can give it a texture.
    if (!large) {
        for (unsigned g = 0; g < s_pool.size(); ++g) {
            // Free textures already promised to a transition don't count: with two free and two
            // shadows waiting, the newcomer goes on to the next group or becomes a blob.
            if (s_pool[g].transitionCount < s_pool[g].freeIndices.size()) {
                Take(s, (int32_t)g);
                break;
            }
        }
    }
    if (s->m_group < 0) {
        BuildBlob(s, model);
    }
    else {
        // Zero seconds collects the models for measuring without advancing the animation.
        AnimateInto(model, 0);
        SizeProjection(s);
    }
    if (!large)
        s_shadowArray.push_back(s);
    HShadow handle = (HShadow)HandleCreate(s, "HShadow", HANDLE_KEY_SHADOW);
    // A priority shadow doesn't wait for a transition: the pool is dealt out again at once, around
    // its position.
    if (priority)
        Reassign(position);
    return handle;
}

// Works out the fade and colour first, then either renders the projection or places the blob.
// Through *visible the caller learns whether anything is shown.
void AvShadowUpdate (HShadow shadow, HModel model, const MathVec3 & position, uint32_t plane, float seconds,
        float rate, float distance, uint32_t * visible) {
    CShadow * s = Get(shadow);
    // Stored before any early return, because sorting by distance uses it for hidden shadows too.
    s->m_position = position;
    float p = 1;
    if (distance > SHADOW_FADE_START) {
        const float limit = AvShadowGetDistanceMax();
        // Falls evenly from 1 at SHADOW_FADE_START to 0 at the limit, and is held at 0 beyond it.
        p = std::max(0.0f, (limit - distance) / (limit - SHADOW_FADE_START));
    }
    if (s->m_fadeRate != 0) {
        // At a rate of 4, a fade of 1 reaches 0 after 0.25 seconds. The clamp yields exactly 0 or
        // 1 at the ends, which the equality tests below rely on.
        s->m_fade = std::min(std::max(s->m_fade - s->m_fadeRate * seconds, 0.0f), 1.0f);
        // The smaller of the two fades applies; they are not multiplied.
        p = std::min(p, s->m_fade);
        if (s->m_fade == 0 || s->m_fade == 1) {
            s->m_fadeRate = 0;
            // Tells AvShadowsUpdate that the texture can now be changed unseen.
            if (s->m_fade == 0)
                s->m_inProximityTransition = 0;
        }
    }

    // The light decides the strength: a brighter one, a stronger shadow.
    MapShadowParams record = MAP_SHADOW_PARAMS_DEFAULT;
    MapGetShadowParams(MAP_SHADOW_PARAMS_CURRENT, &record);
    const uint32_t b = record.colorB;
    const float luma = (LUMA_G * (b >> 8 & 0xFF) + LUMA_R * (b >> 16 & 0xFF) + LUMA_B * (b & 0xFF)) * record.scale;
    // A higher luma of colorB lowers t, and a larger t darkens the result. With no offset, a luma
    // of 102 gives 0.6, and a luma of 0 gives 1, capped at 0.75.
    const float t = std::min(1 - luma / 255 + record.offset, STRENGTH_MAX);
    uint32_t color = 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        // With t at 0.6 and a channel of 200 in colorA, c is 255 - 120 = 135 at full fade, and
        // 67.5, rounded to 68, at half. The top byte stays 0xFF throughout.
        const float c = p * (255 - t * (float)(record.colorA >> shift & 0xFF));
        color |= (uint32_t)std::min(std::max(lroundf(c), 0l), 255l) << shift;
    }
    s->m_color = color;
    if (s->m_overlay)
        MapOverlaySetColor(s->m_overlay, color);

    *visible = p > 0;
    // A hidden shadow does no further work, so a pooled one doesn't advance its model in that
    // update, and a pending m_refresh waits.
    if (!*visible)
        return;
    if (s->m_group >= 0) {
        if (s->m_overlay)
            MapOverlaySetPosition(s->m_overlay, { position.x, position.y, plane, 0 }, { 0, 1 });
        // The rate scales only the animation; the fade above runs on unscaled seconds.
        RenderProjected(s, model, seconds * rate);
        return;
    }
    // A shadow that has just lost its texture still has the projection's size, so the blob's
    // radius is set here.
    if (s->m_refresh) {
        BuildBlob(s, model);
        s->m_refresh = 0;
    }
    if (s->m_overlay)
        MapOverlaySetPosition(s->m_overlay, { position.x, position.y, plane, 0 }, { 0, 1 });
}

// While this is true, AvShadowUpdate advances the model through RenderProjected, and animating it
// elsewhere as well would advance it twice.
bool AvShadowAnimatesModel (HShadow shadow) {
    return Get(shadow)->m_group >= 0;
}

// Starts a fade-out from full visibility: 2 seconds give a rate of 0.5. Zero or less stops any
// running fade and leaves the shadow fully visible.
void AvShadowSetFade (HShadow shadow, float seconds) {
    CShadow * s = Get(shadow);
    s->m_fade = 1;
    s->m_fadeRate = seconds > 0 ? 1 / seconds : 0;
}

//===========================================================================
// Distance transitions
//===========================================================================
void AvShadowsUpdateFocus (AgentId focus) {
    // A transition under way must finish first, since its moves were planned for the earlier
    // order.
    if (s_shadowArray.empty() || !s_transitionArray.empty())
        return;
    const CAgentView * view = ManagerFindAgent(focus);
    // If the focus agent has no view, distances are taken from the origin.
    SortAround(view ? view->m_position : MathVec3{ 0, 0, 0 });
    unsigned next = 0;
    for (unsigned g = 0; g < s_pool.size(); ++g) {
        for (unsigned k = 0; k < s_pool[g].textures.size() && next < s_shadowArray.size(); ++k) {
            CShadow * s = s_shadowArray[next++];
            // Shadows already in the right group stay out of the transition and don't flicker. The
            // rest only queue here, unlike in Reassign, which moves them at once.
            if (s->m_group != (int32_t)g)
                JoinTransition(s, (int32_t)g);
        }
    }
    // With nine textures and twelve shadows, these are the last three; those still holding a
    // texture are queued to become blobs.
    for (; next < s_shadowArray.size(); ++next)
        if (s_shadowArray[next]->m_group >= 0)
            JoinTransition(s_shadowArray[next], -1);
}

void AvShadowsUpdate (float) {
    // The front shadow speaks for the whole batch, as all of them joined together at the same
    // rate.
    if (s_transitionArray.empty() || s_transitionArray.front()->m_inProximityTransition)
        return;
    // All textures are returned before any is taken, so two shadows can swap places in a full
    // pool.
    for (CShadow * s : s_transitionArray) {
        GiveBack(s);
        s->m_refresh = 1;
    }
    for (CShadow * s : s_transitionArray) {
        Take(s, s->m_pendingGroup);
        s->m_pendingGroup = -1;
        s->m_inProximityTransition = 0;
        // Starts from invisible with a negative rate, so the updates that follow bring the new
        // texture in.
        s->m_fade = 0;
        s->m_fadeRate = -TRANSITION_RATE;
        SetLayerTexture(s);
    }
    // Emptying the list allows the next focus update to plan again.
    s_transitionArray.clear();
    for (Group & group : s_pool)
        group.transitionCount = 0;
}

//===========================================================================
// For tests
//===========================================================================
void AvShadowGetState (HShadow shadow, AvShadowState * out) {
    const CShadow * s = Get(shadow);
    out->group = s->m_group;
    out->index = s->m_index;
    out->pendingGroup = s->m_pendingGroup;
    out->fade = s->m_fade;
    out->fadeRate = s->m_fadeRate;
    out->width = s->m_width;
    out->height = s->m_height;
    out->inTransition = s->m_inProximityTransition;
    out->color = s->m_color;
    out->listed = std::find(s_shadowArray.begin(), s_shadowArray.end(), s) != s_shadowArray.end();
    out->overlay = s->m_overlay;
}

unsigned AvShadowGetPoolSize () {
    unsigned count = 0;
    for (const Group & group : s_pool)
        count += (unsigned)group.textures.size();
    return count;
}
