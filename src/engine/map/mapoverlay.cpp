// Ground overlays (see mapoverlay.h): the overlay objects behind their handles, their
// material, the draped geometry and the per-frame animation of their layers.
#include <cmath>
#include "engine/map/mapoverlay.h"
#include "engine/map/maplocal.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"

namespace {

// Keeps each overlay as a counted object behind a handle, linked into the current map's list, and
// turns it into a model lying on the ground. Setters mostly store values and raise a rebuild flag;
// the work waits for MapOverlayLayerRender, which walks the list each frame, lets Rebuild collect
// the geometry under the overlay, lets Animate set colour and texture transforms, and hands out
// the models. Rectangles and squares share the same fields, and a flag tells Rebuild which query
// to use. A current map must exist when an overlay is created or rebuilt.
const uint32_t HANDLE_KEY_MAP_OVERLAY = HandleKey("ovrl");
const float    TWO_PI                 = 6.2831855f;
const float    OVERLAY_LIFT           = -0.5f;       // drawn half a unit above the ground
const float    MIN_SIDE               = 1;
const uint32_t MATERIAL_FLAGS         = 0x40;
const uint32_t MATERIAL_SORT          = 4;
const uint32_t TEXOP                  = 7;
const uint32_t TEXOP_ALT              = 15;
const uint32_t TEXARG                 = 0x980;
const uint32_t TEXARG_BLEND           = 0x99A;

const uint32_t OVERLAY_FLAG_SQUARE  = 1;
const uint32_t OVERLAY_FLAG_REBUILD = 2;
const uint32_t OVERLAY_FLAG_HIDDEN  = 4;

// The defaults by index: alpha amplitude, phase and frequency, scale amplitude, phase and
// frequency, then the turning speed. 0.7853982 radians per second is a full turn in 8 seconds.
const float PARAM_DEFAULTS[MAP_OVERLAY_PARAMS] = { 0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f };

struct OverlayLayer {
    HGrTexture texture;
    uint32_t   flags;
    float      params[MAP_OVERLAY_PARAMS];
};

} // namespace

class CMapOverlay : public CRefObject {
public:
    ~CMapOverlay () override;

    // Handed back to the geometry queries, which compare against it to tell whether the ground
    // changed.
    uint32_t              geometryHash = 0;
    uint32_t              color = 0xFFFFFFFF;
    // (sin, cos); none until placed, so that the first placement always drapes it.
    MathVec2              direction = { 0, 0 };
    uint32_t              flags = 0;
    HGrGeoset             geometry = nullptr;
    TArray<OverlayLayer>  layers;
    HGrMaterial           material = nullptr;
    HGrModel              model = nullptr;
    MapPoint              position = {};
    // Reach of the ground and altitude queries: half the diagonal for a rectangle, the half side
    // for a square.
    float                 radius = 0;
    float                 rect[4] = {};
    // Texture units per world unit, so that the full width of the rectangle spans one texture.
    MathVec2              texScale = {};
    // Factor on the texture coordinates, the inverse of what MapOverlaySetScale receives.
    float                 scale = 1;
    TLink<CMapOverlay>    link;
};

namespace {

CMapOverlay * Get (HMapOverlay overlay) {
    CMapOverlay * object = (CMapOverlay *)HandleGetObject((HHandle)overlay, HANDLE_KEY_MAP_OVERLAY);
    ASSERT(object);
    return object;
}

// The material takes its textures at creation, so a texture change means building it anew. An
// existing model is switched to the new material at once and keeps its geometry. With no layers
// the material is null, and Rebuild then makes no model.
void BuildMaterial (CMapOverlay * o) {
    GrMaterialDestroy(o->material);
    const unsigned count = o->layers.Count();
    TArray<HGrTexture> textures;
    TArray<uint32_t> ops, args;
    TArray<int32_t> values, indexes;
    for (unsigned i = 0; i < count; ++i) {
        const OverlayLayer & layer = o->layers[i];
        textures.Add(layer.texture);
        ops.Add(layer.flags & MAP_OVERLAY_LAYER_TEXOP_ALT ? TEXOP_ALT : TEXOP);
        args.Add(layer.flags & MAP_OVERLAY_LAYER_BLEND_ARG ? TEXARG_BLEND : TEXARG);
        values.Add(-1);
        indexes.Add((int32_t)i);
    }
    o->material = count ? GrMaterialCreate(count, textures.Ptr(), ops.Ptr(), args.Ptr(), values.Ptr(), indexes.Ptr(),
        MATERIAL_FLAGS, MATERIAL_SORT) : nullptr;
    if (o->model && o->material)
        GrModelSetMaterial(o->model, o->material);
}

// Each layer holds its own duplicate of the texture, so the caller keeps its handles; a null entry
// gives a layer without a texture. The old textures are released before SetCount can drop their
// entries.
void SetLayers (CMapOverlay * o, unsigned count, GrTextureHandle * const textures[], const uint32_t flags[]) {
    o->scale = 1;
    o->color = 0xFFFFFFFF;
    for (unsigned i = 0; i < o->layers.Count(); ++i)
        GrTextureDestroy(o->layers[i].texture);
    o->layers.SetCount(count);
    for (unsigned i = 0; i < count; ++i) {
        OverlayLayer & layer = o->layers[i];
        layer.texture = textures[i] ? GrTextureDuplicate(textures[i]) : nullptr;
        layer.flags = flags ? flags[i] : 0;
        for (unsigned p = 0; p < MAP_OVERLAY_PARAMS; ++p)
            layer.params[p] = PARAM_DEFAULTS[p];
    }
    BuildMaterial(o);
}

// Only the far corner moves when a side is too short: {0, 0, 0.5, 4} becomes {0, 0, 1, 4}, with
// radius 0.5 * sqrt(17), about 2.06, and texture scale {1, -0.25}. The minus sign flips the
// texture along y. The minimum side also keeps both divisions away from zero.
void SetRect (CMapOverlay * o, const float rect[4]) {
    ASSERT(rect[0] <= rect[2] && rect[1] <= rect[3] && "MathRectIsValid(rect)");
    o->rect[0] = rect[0];
    o->rect[1] = rect[1];
    o->rect[2] = std::isless(rect[2], rect[0] + MIN_SIDE) ? rect[0] + MIN_SIDE : rect[2];
    o->rect[3] = std::isless(rect[3], rect[1] + MIN_SIDE) ? rect[1] + MIN_SIDE : rect[3];
    const float w = o->rect[2] - o->rect[0], h = o->rect[3] - o->rect[1];
    o->radius = 0.5f * sqrtf(w * w + h * h);
    o->texScale = { 1 / w, -1 / h };
}

// The size is half a side, so size 4 spans -4 to 4 and the scale 0.125 maps those 8 units onto one
// texture. Sizes below 1, and a NaN, fail the comparison and give 1.
void SetSquare (CMapOverlay * o, float size) {
    const float s = size > MIN_SIDE ? size : MIN_SIDE;
    o->rect[0] = o->rect[1] = -s;
    o->rect[2] = o->rect[3] = s;
    o->radius = s;
    o->texScale = { 0.5f / s, 0.5f / s };
}

HMapOverlay Create (CMapOverlay * o, unsigned layerCount, GrTextureHandle * const textures[], const uint32_t flags[]) {
    SetLayers(o, layerCount, textures, flags);
    CMap * map = MapGetCurrent();
    ASSERT(map);
    // List order is draw order, so a newer overlay comes after the older ones.
    map->overlays.list.LinkTail(o);
    return (HMapOverlay)HandleCreate(o, "HMapOverlay", HANDLE_KEY_MAP_OVERLAY);
}

void ReleaseModel (CMapOverlay * o) {
    if (o->model)
        HandleClose((HHandle)o->model);
    o->model = nullptr;
}

// Drapes the overlay over what lies under it; keeps the model when the ground there
// did not change.
void Rebuild (CMapOverlay * o) {
    CMap * map = MapGetCurrent();
    bool changed = false;
    // A non-zero plane means that the overlay stands on a prop, not on the terrain.
    if (o->position.plane) {
        int propIndex = -1, propLayer = -1;
        if (map->path)
            PathGetProp(map->path, o->position.plane, &propIndex, &propLayer);
        // The index stays -1 when there is no path data; it is tested for that before the unsigned
        // comparison.
        ModelHandle * prop = map->props && propIndex >= 0 && (unsigned)propIndex < PropsGetCount(map->props)
            ? PropsGetModel(map->props, (unsigned)propIndex) : nullptr;
        if (!prop) {
            // Nothing to lie on: the overlay is not drawn where it used to be either.
            ReleaseModel(o);
            return;
        }
        float height = 0;
        MapQueryAltitude(o->position, o->radius, &height, nullptr);
        // The layer passed is one above the path's, so an unset propLayer of -1 becomes 0.
        changed = ModelCollectLayerTriangles(prop, { o->position.x, o->position.y, height }, (unsigned)propLayer + 1,
            o->radius, &o->geometry, &o->geometryHash);
        // The model handle was obtained for this query alone and is given back here.
        HandleClose((HHandle)prop);
    }
    else if (!map->terrain) {
        ReleaseModel(o);
        return;
    }
    else if (o->flags & OVERLAY_FLAG_SQUARE) {
        TerrainQueryGeometryCircle(map->terrain, { o->position.x, o->position.y, o->radius }, &o->geometry,
            &o->geometryHash, &changed);
    }
    else {
        const float corners[4][2] = { { o->rect[0], o->rect[1] }, { o->rect[0], o->rect[3] },
            { o->rect[2], o->rect[3] }, { o->rect[2], o->rect[1] } };
        MathVec2 quad[4];
        // The direction holds the sine in x and the cosine in y. With direction (1, 0), a quarter
        // turn, corner (2, 1) lands at (-1, 2) from the position.
        const float s = o->direction.x, c = o->direction.y;
        for (unsigned i = 0; i < 4; ++i) {
            const float u = corners[i][0], v = corners[i][1];
            quad[i] = { o->position.x + u * c - v * s, o->position.y + u * s + v * c };
        }
        TerrainQueryGeometryQuad(map->terrain, quad, &o->geometry, &o->geometryHash, &changed);
    }
    // Unchanged ground lets the present model stand, and without geometry there is nothing to
    // build. Geometry without a model goes on: the early returns above drop only the model and
    // keep geometry and hash, so an overlay that returns to the same ground reports no change yet
    // still needs its model.
    if (!changed && (o->model || !o->geometry))
        return;
    ReleaseModel(o);
    if (!o->geometry || !o->material)
        return;
    // Passing the colour here also applies one that was set while there was no model.
    o->model = GrModelCreate(1, &o->geometry, &o->material, nullptr, &o->color);
    if (!o->model)
        return;
    // The lift goes through the world transform, which is pushed and popped so that the caller's
    // own stays as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, { 0, 0, OVERLAY_LIFT });
    GrModelSetTransform(o->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Scales the top byte and keeps the other three: 0x80FFFFFF with factor 0.5 gives 128 * 0.5 = 64,
// so 0x40FFFFFF. The clamp comes before the shift, as a value over 255 would lose its upper bits.
uint32_t WithAlpha (uint32_t color, float factor) {
    const float alpha = (float)(color >> 24) * factor;
    const uint32_t a = alpha <= 0 ? 0 : alpha >= 255 ? 255 : (uint32_t)lroundf(alpha);
    return (color & 0x00FFFFFF) | a << 24;
}

void Animate (CMapOverlay * o, double time) {
    const float t = (float)time;
    for (unsigned i = 0; i < o->layers.Count(); ++i) {
        const OverlayLayer & layer = o->layers[i];
        const float * p = layer.params;
        if (layer.flags & MAP_OVERLAY_LAYER_ALPHA_PULSE) {
            // The factor swings between 1 - p0 and 1, so the default amplitude 0.5 fades between
            // half and full alpha. It is applied to the stored colour, not to the last frame's
            // result, so pulses do not build up.
            const float f = 1 - (sinf((t + p[1]) * TWO_PI * p[2]) + 1) * p[0] * 0.5f;
            GrModelSetColor(o->model, WithAlpha(o->color, f));
        }
        float s = o->direction.x, c = o->direction.y;
        // A rotating layer replaces the overlay's direction with its own angle; the draped outline
        // does not turn with it.
        if (layer.flags & MAP_OVERLAY_LAYER_ROTATE) {
            s = sinf(t * p[6]);
            c = cosf(t * p[6]);
        }
        float su = o->scale * o->texScale.x, sv = o->scale * o->texScale.y;
        if (layer.flags & MAP_OVERLAY_LAYER_SCALE_PULSE) {
            // With the default amplitude 0.1 the factor runs from 1 to 1 / 0.9, about 1.11. Larger
            // coordinates make the texture look smaller, so the pulse shrinks it and lets it grow
            // back.
            const float k = 2 / (2 - (sinf((p[4] + t) * TWO_PI * p[5]) + 1) * p[3]);
            su *= k;
            sv *= k;
        }
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // The steps take effect from the last call to the first: view space to world, shift to the
        // overlay's centre, turn, scale, then add 0.5 so that the centre falls in the middle of
        // the texture.
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, { su, sv, 1 }, { 0.5f, 0.5f, 0 });
        const float row0[4] = { c, -s, 0, 0 }, row1[4] = { s, c, 0, 0 }, row2[4] = { 0, 0, 1, 0 };
        GrTransformMultiply(GR_TRANSFORM_TEXTURE, row0, row1, row2);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, { -(o->position.x + 0.5f * (o->rect[0] + o->rect[2])),
            -(o->position.y + 0.5f * (o->rect[1] + o->rect[3])), 0 });
        // The coordinates are generated from view-space positions: back to the world's.
        GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(o->model, i);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
}

// The alpha pulse sets one colour for the whole model, so every pulsing layer must share
// amplitude, phase and frequency; otherwise the last layer would win. Parameters of effects that a
// layer does not use go unchecked. The negated tests also reject NaN.
bool Validated (const CMapOverlay & o) {
    const float * pulse = nullptr;
    for (unsigned i = 0; i < o.layers.Count(); ++i) {
        const OverlayLayer & layer = o.layers[i];
        const float * p = layer.params;
        if (layer.flags & MAP_OVERLAY_LAYER_ALPHA_PULSE) {
            if (!(p[0] > 0 && p[0] <= 1 && p[2] >= 0))
                return false;
            if (pulse && (pulse[0] != p[0] || pulse[1] != p[1] || pulse[2] != p[2]))
                return false;
            pulse = p;
        }
        if ((layer.flags & MAP_OVERLAY_LAYER_SCALE_PULSE) && !(p[3] > 0 && p[3] <= 1 && p[5] >= 0))
            return false;
    }
    return true;
}

} // namespace

CMapOverlay::~CMapOverlay () {
    // The model goes first, as it was made from the geometry and material released after it.
    ReleaseModel(this);
    if (geometry)
        HandleClose((HHandle)geometry);
    GrMaterialDestroy(material);
    for (unsigned i = 0; i < layers.Count(); ++i)
        GrTextureDestroy(layers[i].texture);
    link.Unlink();
}

//===========================================================================
// The layer
//===========================================================================
MapOverlayLayer::MapOverlayLayer () {
    // The list threads through the link inside each overlay, so the offset must be set before the
    // first LinkTail.
    list.SetLinkOffset(&CMapOverlay::link);
}

MapOverlayLayer::~MapOverlayLayer () {
    ASSERT(!list.Head() && "!m_list.Head()");
}

void MapOverlayLayerRender (MapOverlayLayer * layer, float elapsed, TArray<GrModelHandle *> * models) {
    layer->time += elapsed;
    // The clock restarts while no overlay exists, which keeps it small for the float conversion in
    // Animate.
    if (!layer->list.Head())
        layer->time = 0;
    for (CMapOverlay * o = layer->list.Head(); o; o = layer->list.Next(o)) {
        // A skipped overlay keeps its own rebuild flag, so a move made while it was hidden is
        // carried out when it shows again.
        if ((o->flags & OVERLAY_FLAG_HIDDEN) || !(o->color >> 24))
            continue;
        if ((o->flags & OVERLAY_FLAG_REBUILD) || layer->rebuildAll) {
            // Cleared before the attempt, so an overlay that finds no ground is not tried again
            // each frame, but only after another change or a rebuild of all.
            o->flags &= ~OVERLAY_FLAG_REBUILD;
            Rebuild(o);
        }
        if (o->model) {
            Animate(o, layer->time);
            models->Add(o->model);
        }
    }
    // Cleared only after the loop, so that each overlay drawn in this pass sees it.
    layer->rebuildAll = false;
}

//===========================================================================
// Overlays
//===========================================================================
HMapOverlay MapOverlayCreate (const float rect[4], unsigned layerCount, GrTextureHandle * const textures[],
    const uint32_t flags[]) {
    ASSERT(rect[2] != rect[0] && rect[3] != rect[1] && "!MathRectIsEmpty(rect)");
    CMapOverlay * o = new CMapOverlay;
    SetRect(o, rect);
    return Create(o, layerCount, textures, flags);
}

HMapOverlay MapOverlayCreateEx (float size, unsigned layerCount, GrTextureHandle * const textures[],
    const uint32_t flags[]) {
    CMapOverlay * o = new CMapOverlay;
    SetSquare(o, size);
    // The new object has no other flags yet, so plain assignment is enough.
    o->flags = OVERLAY_FLAG_SQUARE;
    return Create(o, layerCount, textures, flags);
}

GrTextureHandle * MapOverlayGetLayerTexture (HMapOverlay overlay, unsigned index) {
    CMapOverlay * o = Get(overlay);
    ASSERT(index < o->layers.Count() && "index < m_count");
    // The caller receives a duplicate and has to release it; a layer without a texture gives null.
    return o->layers[index].texture ? GrTextureDuplicate(o->layers[index].texture) : nullptr;
}

void MapOverlayHide (HMapOverlay overlay) {
    Get(overlay)->flags |= OVERLAY_FLAG_HIDDEN;
}

void MapOverlayShow (HMapOverlay overlay) {
    Get(overlay)->flags &= ~OVERLAY_FLAG_HIDDEN;
}

void MapOverlaySetColor (HMapOverlay overlay, uint32_t argb) {
    CMapOverlay * o = Get(overlay);
    if (o->color == argb)
        return;
    // Stored even without a model; Rebuild passes it on when it creates one.
    o->color = argb;
    if (o->model)
        GrModelSetColor(o->model, argb);
}

void MapOverlaySetAlpha (HMapOverlay overlay, uint8_t alpha) {
    CMapOverlay * o = Get(overlay);
    // Replaces the top byte only. At alpha 0 the render pass skips the overlay altogether.
    MapOverlaySetColor(overlay, (o->color & 0x00FFFFFF) | (uint32_t)alpha << 24);
}

void MapOverlaySetParams (HMapOverlay overlay, unsigned count, const MapOverlayParam params[]) {
    CMapOverlay * o = Get(overlay);
    for (unsigned i = 0; i < count; ++i) {
        const MapOverlayParam * ptr = &params[i];
        ASSERT(ptr->layerIndex < o->layers.Count() && "ptr->layerIndex < m_layerArray.Count()");
        ASSERT(ptr->param < MAP_OVERLAY_PARAMS && "ptr->param < MAP_OVERLAY_PARAMS");
        o->layers[ptr->layerIndex].params[ptr->param] = ptr->value;
    }
    // Checked once after all the values are in, so a batch may pass through mismatched pulses on
    // its way to matching ones.
    const bool validated = Validated(*o);
    ASSERT(validated && "validated");
}

// Repeating the same placement costs nothing, so it can be called every frame. A turn alone also
// counts as a change, since it moves the rectangle's corners.
void MapOverlaySetPosition (HMapOverlay overlay, const MapPoint & position, const MathVec2 & direction) {
    CMapOverlay * o = Get(overlay);
    if (o->position.x == position.x && o->position.y == position.y && o->position.plane == position.plane
        && o->direction.x == direction.x && o->direction.y == direction.y)
        return;
    o->position = position;
    o->direction = direction;
    o->flags |= OVERLAY_FLAG_REBUILD;
}

void MapOverlaySetScale (HMapOverlay overlay, float scale) {
    ASSERT(scale <= 1.0f && "scale <= 1.0f");
    CMapOverlay * o = Get(overlay);
    // The inverse is stored because it multiplies texture coordinates: scale 0.5 stores 2, and the
    // texture covers half the width it did.
    o->scale = 1 / scale;
    o->flags |= OVERLAY_FLAG_REBUILD;
}

void MapOverlaySetRect (HMapOverlay overlay, const float rect[4]) {
    CMapOverlay * o = Get(overlay);
    SetRect(o, rect);
    // Clearing the square flag sends the next Rebuild to the four-corner query, even for an
    // overlay created as a square.
    o->flags = (o->flags & ~OVERLAY_FLAG_SQUARE) | OVERLAY_FLAG_REBUILD;
}

void MapOverlaySetSize (HMapOverlay overlay, float size) {
    CMapOverlay * o = Get(overlay);
    SetSquare(o, size);
    // The square flag makes Rebuild use the circle query on terrain, whatever shape the overlay
    // had before.
    o->flags |= OVERLAY_FLAG_SQUARE | OVERLAY_FLAG_REBUILD;
}

void MapOverlaySetLayerTexture (HMapOverlay overlay, unsigned layerIndex, GrTextureHandle * texture) {
    CMapOverlay * o = Get(overlay);
    ASSERT(layerIndex < o->layers.Count() && "layerIndex < m_layerArray.Count()");
    GrTextureDestroy(o->layers[layerIndex].texture);
    o->layers[layerIndex].texture = texture ? GrTextureDuplicate(texture) : nullptr;
    // Also hands the new material to a model that already exists, so the new texture does not
    // depend on the ground changing.
    BuildMaterial(o);
    o->flags |= OVERLAY_FLAG_REBUILD;
}

GrModelHandle * MapOverlayGetModel (HMapOverlay overlay) {
    // The overlay still owns this handle, and a later rebuild may close it.
    return Get(overlay)->model;
}

void MapOverlayGetRect (HMapOverlay overlay, float rect[4]) {
    const CMapOverlay * o = Get(overlay);
    for (unsigned i = 0; i < 4; ++i)
        rect[i] = o->rect[i];
}

bool MapOverlayNeedsRebuild (HMapOverlay overlay) {
    CMapOverlay * o = Get(overlay);
    CMap * map = MapGetCurrent();
    // A pending rebuild of all counts for hidden overlays too.
    return (o->flags & OVERLAY_FLAG_REBUILD) || (map && map->overlays.rebuildAll);
}
