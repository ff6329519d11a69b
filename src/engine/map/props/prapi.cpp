// The props set: creation, the props and their model data, the per-frame search of
// visible cells, the queries and the setters, and chunk kind 4.
#include <cmath>
#include <cstring>
#include "engine/map/props/prlocal.h"
#include "engine/map/maplocal.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"

namespace {

// Keeps a map's props in one array, whose positions are the indexes callers pass in, with one
// shared model record per file name and a partition of square cells for spatial search.
// PropsUpdate stores the view and refills the direct and reflection lists, first from the cells
// marked visible, then from the always-visible props. PropsGetVisible and PropsIntersectWalkable
// read those lists, so they answer for the last update. The sequence, colour and texture-callback
// setters keep their value in the prop and pass it to the model only when one is made. The chunk
// functions at the end tie a set's lifetime to its map.
const float    CELL_SIDE          = PROPS_CELL_TILES * XY_DIST;
const unsigned CELL_SHIFT         = PROPS_VIS_LEVEL + MAP_VIS_TILES_PER_BIT_XY_LOG2;     // tiles to cells
const unsigned CAMERA_CHUNK_SHIFT = 5;                                                   // tiles to chunks
const unsigned VIS_ROWS           = MAP_CX >> PROPS_VIS_LEVEL;
// Rows are padded to whole 32-bit words: 40 cells across would take (40 + 31) >> 5 = 2 words.
const unsigned VIS_ROW_WORDS      = (VIS_ROWS + 31) >> 5;
const float    MIN_RAY_DISTANCE   = 0.1f;
const uint8_t  CELL_DIRECT        = 1;
const uint8_t  CELL_REFLECTION    = 2;

// Read only when a set is constructed, so a later change leaves existing sets with the distance
// they have.
unsigned s_detailFactor = 1;

// The partition holds plain object pointers and reaches a prop's link through this byte offset. It
// is measured on a real object, so it follows changes to the layout of Prop.
unsigned LinkOffset () {
    static const IProps::Prop s_probe;
    return (unsigned)((const uint8_t *)&s_probe.link - (const uint8_t *)&s_probe);
}

IProps::Prop * PropAt (const CProps * props, unsigned index) {
    ASSERT(props);
    ASSERT(index < props->propArray.Count());
    return props->propArray[index];
}

// A missing grid or a cell outside the window counts as not visible, so callers need no range
// check of their own. For x = 37 the word is the second of the row (37 >> 5 = 1) and the bit is 37
// & 31 = 5.
bool Bit (const uint32_t * grid, int x, int y) {
    if (!grid || x < 0 || y < 0 || x >= (int)VIS_ROWS || y >= (int)VIS_ROWS)
        return false;
    return grid[(unsigned)y * VIS_ROW_WORDS + ((unsigned)x >> 5)] >> (x & 31) & 1;
}

// The partition's cells within the query radius of the eye's cell whose level-3
// visibility bit is set, each walked for its props.
void QueryVisibleCells (CProps * props) {
    CPartition & partition = props->partition;
    ASSERT(partition.IsCreated());
    const float * r = props->rect;
    // An eye outside the map is moved to the nearest edge, so the search still covers the cells
    // there. Rows are counted from the top edge r[3] downward, while world y grows upward; hence
    // r[3] - y below.
    const float x = fminf(fmaxf(props->eye.x, r[0]), r[2] - 1), y = fminf(fmaxf(props->eye.y, r[1]), r[3] - 1);
    const int tileX = (int)floorf((x - r[0]) / XY_DIST), tileY = (int)floorf((r[3] - y) / XY_DIST);
    const int cx = tileX >> CELL_SHIFT, cy = tileY >> CELL_SHIFT;
    const int cellsX = (int)ceilf((r[2] - r[0]) / CELL_SIDE), cellsY = (int)ceilf((r[3] - r[1]) / CELL_SIDE);
    const int radius = (int)props->queryRadius;
    // The upper ends are exclusive, which is why they are clamped to the cell counts and not to
    // the last cell. A radius of 0 makes both ends equal, and the function returns before it
    // queries.
    PartitionCellRect cells = { cx - radius, cy - radius, cx + radius, cy + radius };
    cells.x0 = cells.x0 < 0 ? 0 : cells.x0;
    cells.y0 = cells.y0 < 0 ? 0 : cells.y0;
    cells.x1 = cells.x1 > cellsX ? cellsX : cells.x1;
    cells.y1 = cells.y1 > cellsY ? cellsY : cells.y1;
    if (cells.x0 >= cells.x1 || cells.y0 >= cells.y1)
        return;
    // The visibility grids are laid out around the camera's chunk, not from the map's corner. The
    // same rectangle is therefore also needed in window coordinates, to turn a map cell into a
    // grid bit.
    const PartitionCellRect window = PartitionRectToWindow(cells, tileX >> CAMERA_CHUNK_SHIFT,
        tileY >> CAMERA_CHUNK_SHIFT, PROPS_VIS_LEVEL);
    const uint32_t * direct = MapVisGetLevel(MAP_VIS_DIRECT, PROPS_VIS_LEVEL, nullptr);
    const uint32_t * reflection = MapVisGetLevel(MAP_VIS_REFLECTION, PROPS_VIS_LEVEL, nullptr);
    partition.Query({ (uint32_t)cells.x0, (uint32_t)cells.y0, (uint32_t)cells.x1, (uint32_t)cells.y1 });
    const int32_t counter = props->queryCounter;
    for (unsigned i = 0; i < partition.GetResultCount(); ++i) {
        const PartitionTile * tile = partition.GetResult(i);
        // The tile's corner lies on a cell boundary, so the quotient is whole except for float
        // error. Rounding recovers it, where truncation could turn 6.9999 into 6. The row is taken
        // from y1, the tile's top edge.
        const int tx = (int)lroundf((tile->m_rect.x0 - r[0]) / CELL_SIDE);
        const int ty = (int)lroundf((r[3] - tile->m_rect.y1) / CELL_SIDE);
        // The cell keeps its offset from the rectangle's corner. With cells.x0 = 8 and window.x0 =
        // 3, map cell 10 reads grid column 3 + 10 - 8 = 5.
        const int bx = window.x0 + tx - cells.x0, by = window.y0 + ty - cells.y0;
        const uint8_t mark = (Bit(direct, bx, by) ? CELL_DIRECT : 0) | (Bit(reflection, bx, by) ? CELL_REFLECTION : 0);
        if (!mark)
            continue;
        for (const PartitionTag * tag = tile->m_tags.Head(); tag; tag = tile->m_tags.Next(tag)) {
            IProps::Prop * prop = (IProps::Prop *)tag->m_object;
            // A prop whose circle overlaps several cells is met once in each of them. Stamping its
            // link with this query's counter lists it once; each list has its own word, since a
            // prop may be seen directly in one cell and by reflection in another.
            if ((mark & CELL_DIRECT) && prop->link.m_words[0] != counter) {
                prop->link.m_words[0] = counter;
                props->direct.Add(prop->index);
            }
            if ((mark & CELL_REFLECTION) && prop->link.m_words[1] != counter) {
                prop->link.m_words[1] = counter;
                props->reflection.Add(prop->index);
            }
        }
    }
}

// Where a ray meets a sphere, within [0, *distance).
bool RaySphere (const MathVec3 & origin, const MathVec3 & direction, const MathVec3 & centre, float radius,
    float * distance) {
    // Solves a*t*t + 2*b*t + c = 0 for the nearer root, with t in multiples of the direction's
    // length, which need not be 1. From the origin along (1, 0, 0) to a sphere at (10, 0, 0) of
    // radius 2: b = -10, c = 96, disc = 4, t = 10 - 2 = 8.
    const MathVec3 m = { origin.x - centre.x, origin.y - centre.y, origin.z - centre.z };
    const float b = m.x * direction.x + m.y * direction.y + m.z * direction.z;
    const float c = m.x * m.x + m.y * m.y + m.z * m.z - radius * radius;
    const float a = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // Written as a negated comparison so that a NaN direction is rejected along with a zero one,
    // before the division by a.
    if (!(a > 0))
        return false;
    const float disc = b * b - a * c;
    if (disc < 0)
        return false;
    float t = (-b - sqrtf(disc)) / a;
    // The nearer root is behind the origin. If c <= 0 the origin is inside the sphere and the hit
    // is at 0; otherwise the whole sphere lies behind and there is no hit.
    if (t < 0)
        t = c <= 0 ? 0 : -1;
    if (t < 0 || !(t < *distance))
        return false;
    *distance = t;
    return true;
}

} // namespace

//===========================================================================
// The set
//===========================================================================
CProps::CProps (const float r[4]) {
    memcpy(rect, r, sizeof(rect));
    maxDistance = fminf((float)s_detailFactor * PROPS_DISTANCE_PER_DETAIL, PROPS_DISTANCE_MAX);
    // Slot 0 of this table and of the callback table is reserved. The setters search from slot 1
    // and use 0 to mean "not found", and a null callback selects slot 0.
    colourTransforms.Add({ 0, { 0, 0, 0, 0, 0 } });
    textureCallbacks.Add({ nullptr, nullptr });
    // Must be in place before the first prop is put into the partition, which finds each prop's
    // link through it.
    partition.m_linkOffset = LinkOffset();
    partition.m_queryStamp = 0;
    partition.Create({ r[0], r[1], r[2], r[3] }, PROPS_CELL_TILES);
}

CProps::~CProps () {
    for (unsigned i = 0; i < propArray.Count(); ++i) {
        IProps::Prop * prop = propArray[i];
        PropsReleaseModel(prop);
        // The partition's tags point at the prop, so it has to leave the partition before it is
        // deleted.
        if (partition.IsCreated())
            partition.Remove(prop);
        delete prop;
    }
    PartitionClear(&partition);
    // The model records belong to the set and are shared by its props, so they go last, when no
    // prop refers to them any more.
    for (auto & entry : modelData)
        delete entry.second;
}

CProps * PropsCreate (const float rect[4]) {
    ASSERT(rect);
    return new CProps(rect);
}

void PropsDestroy (CProps * props) {
    delete props;
}

IProps::Prop * PropsAddProp (CProps * props, const wchar_t name[], const MathVec3 & position, const MathVec3 & up,
    const MathVec3 & forward, float scale, float radius, uint32_t flags) {
    IProps::Prop * prop = new IProps::Prop;
    // The index is the prop's place in propArray, taken just before it is added there. The visible
    // lists store this number, so the array must not be reordered.
    prop->index = props->propArray.Count();
    prop->position = position;
    prop->up = up;
    prop->forward = forward;
    prop->scale = scale;
    prop->flags = flags;
    // Props with the same file name share one record, so an extent learned for that file serves
    // them all.
    auto found = props->modelData.find(name);
    if (found == props->modelData.end()) {
        IProps::ModelData * data = new IProps::ModelData;
        data->name = name;
        found = props->modelData.emplace(name, data).first;
    }
    prop->modelData = found->second;
    // A given radius wins and is used unscaled. Failing that, a known model radius is scaled: a
    // radius of 50 at scale 2 gives 100. With neither, the default applies, regardless of scale.
    prop->radius = radius ? radius : prop->modelData->radius ? prop->modelData->radius * scale : PROPS_DEFAULT_RADIUS;
    props->propArray.Add(prop);
    // An always-visible prop is not entered in the partition here; PropsUpdate adds it to both
    // lists whatever the cells say.
    if (flags & PROP_FLAG_ALWAYS)
        props->always.Add(prop);
    else
        props->partition.UpdateCircle(prop, position.x, position.y, prop->radius);
    return prop;
}

// A factor of 0 is taken as 1, since 0 would give new sets a maximum distance of 0.
void PropsSetDetailFactor (unsigned factor) {
    s_detailFactor = factor ? factor : 1;
}

float PropsGetMaxDistance (const CProps * props) {
    ASSERT(props);
    return props->maxDistance;
}

void PropsSetCinematic (CProps * props, bool flag) {
    ASSERT(props);
    props->cinematic = !flag;
}

unsigned PropsGetCount (const CProps * props) {
    ASSERT(props);
    return props->propArray.Count();
}

// Null until the prop's model is made, even though the name is known from the start.
const wchar_t * PropsGetFileName (const CProps * props, unsigned index) {
    const IProps::Prop * prop = PropAt(props, index);
    return prop->model ? prop->modelData->name.c_str() : nullptr;
}

// Hands out a duplicate of the handle, so the prop's own one stays with the prop. Null while there
// is no model.
ModelHandle * PropsGetModel (CProps * props, unsigned index) {
    IProps::Prop * prop = PropAt(props, index);
    return prop->model ? (ModelHandle *)HandleDuplicate((HHandle)prop->model) : nullptr;
}

void PropsExport (const CProps * props, TArray<PropExport> * out) {
    ASSERT(props && out);
    for (unsigned i = 0; i < props->propArray.Count(); ++i) {
        const IProps::Prop * p = props->propArray[i];
        out->Add({ p->modelData->name.c_str(), p->position, p->forward, p->up, p->scale, p->key, p->flags, p->index });
    }
}

const uint16_t * PropsGetLayerTable (const CProps * props, unsigned * count) {
    ASSERT(props && count);
    *count = props->layerTable.Count();
    return props->layerTable.Ptr();
}

// Both outputs are appended to; what the caller already has in them stays.
void PropsGetCollision (const CProps * props, TArray<PropCollisionVertex> * collisionPoints,
    TArray<MathVec2> * portalPoints) {
    ASSERT(props);
    ASSERT(collisionPoints);
    ASSERT(portalPoints);
    collisionPoints->AddArray(props->collision);
    portalPoints->AddArray(props->portalPoints);
}

int PropsFindByKey (const CProps * props, uint32_t key) {
    ASSERT(props);
    auto found = props->keys.find(key);
    return found == props->keys.end() ? -1 : (int)found->second;
}

// The points lie inside the set's shared outline array and are not copied, so the caller must not
// free them or keep them beyond the set. Null with count 0 when the prop has no outline.
unsigned PropsGetOutline (const CProps * props, unsigned index, const MathVec2 ** points) {
    const IProps::Prop * prop = PropAt(props, index);
    ASSERT(points);
    *points = prop->outlineCount ? props->outlines.At(prop->outlineStart) : nullptr;
    return prop->outlineCount;
}

// Nothing is recorded in the prop, so a call made before the model exists has no effect.
void PropsSetTexture (CProps * props, unsigned index, unsigned blitId) {
    IProps::Prop * prop = PropAt(props, index);
    ASSERT(blitId < MODEL_NUM_TEX_BLITIDS);
    if (prop->model)
        ModelResetTexture(prop->model, blitId);
}

// The sequence is kept even when there is no model yet; hasSequence tells a stored pair of zeros
// from none at all.
void PropsSetSequence (CProps * props, unsigned index, uint32_t a, uint32_t b) {
    IProps::Prop * prop = PropAt(props, index);
    prop->sequence[0] = a;
    prop->sequence[1] = b;
    prop->hasSequence = true;
    if (prop->model)
        ModelPlaySequence(prop->model, a, b);
}

void PropsSetColourTransform (CProps * props, unsigned index, const float values[5]) {
    IProps::Prop * prop = PropAt(props, index);
    ASSERT(values);
    // The key is the XOR of the five bit patterns and only sorts out mismatches quickly. It
    // ignores order: (1, 0, 0, 0, 0) and (0, 1, 0, 0, 0) both give 0x3F800000, so memcmp makes the
    // final decision.
    uint32_t key = 0;
    for (unsigned i = 0; i < 5; ++i) {
        uint32_t word;
        memcpy(&word, &values[i], sizeof(word));
        key ^= word;
    }
    unsigned found = 0;
    for (unsigned i = 1; i < props->colourTransforms.Count() && !found; ++i) {
        const IProps::ColourTransform & entry = props->colourTransforms[i];
        if (entry.key == key && !memcmp(entry.values, values, sizeof(entry.values)))
            found = i;
    }
    if (!found) {
        IProps::ColourTransform entry = { key, {} };
        memcpy(entry.values, values, sizeof(entry.values));
        found = props->colourTransforms.Add(entry);
    }
    // Props store the slot in 16 bits. Entries are shared between props but not removed here when
    // the last user changes, so many distinct transforms use up the range.
    ASSERT(found <= 0xFFFF);
    if (found == prop->colourTransform)
        return;
    prop->colourTransform = (uint16_t)found;
    if (prop->model)
        PropsApplyLook(props, prop);
}

// An entry is the pair of callback and user value: the same function with another value gets a
// slot of its own. A null callback selects slot 0 and its user value is ignored. The look is
// applied again even when the slot stays the same.
void PropsSetTextureCallback (CProps * props, unsigned index, PropsTextureCallback callback, void * userValue) {
    IProps::Prop * prop = PropAt(props, index);
    unsigned found = 0;
    if (callback) {
        for (unsigned i = 1; i < props->textureCallbacks.Count() && !found; ++i) {
            if (props->textureCallbacks[i].callback == callback && props->textureCallbacks[i].userValue == userValue)
                found = i;
        }
        if (!found)
            found = props->textureCallbacks.Add({ callback, userValue });
    }
    ASSERT(found <= 0xFFFF);
    prop->textureCallback = (uint16_t)found;
    if (prop->model)
        PropsApplyLook(props, prop);
}

void PropsCycleVisMode (CProps * props) {
    ASSERT(props);
    // Kept because visMode has already advanced when the models are updated, and
    // PropsApplyDrawMode needs both the old and the new mode. The modes run 0 to 6 and then start
    // over.
    const unsigned previous = props->visMode;
    switch (props->visMode) {
        case 0: case 1: case 2: case 3: case 4: case 5:
            ++props->visMode;
            break;
        case 6:
            props->visMode = 0;
            break;
        default:
            ASSERTMSG("No valid case for switch variable 'props->visMode'");
    }
    for (unsigned i = 0; i < props->propArray.Count(); ++i) {
        if (props->propArray[i]->model)
            PropsApplyDrawMode(props, props->propArray[i], previous);
    }
}

unsigned PropsGetVisMode (const CProps * props) {
    ASSERT(props);
    return props->visMode;
}

//===========================================================================
// Each frame
//===========================================================================
void PropsUpdate (CProps * props, const MathVec3 & eye, const MathVec3 & target, float farDistance) {
    ASSERT(props);
    props->eye = eye;
    props->direction = { target.x - eye.x, target.y - eye.y, target.z - eye.z };
    const MathVec3 & d = props->direction;
    props->distance = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    // When eye and target coincide there is no direction; a zero vector avoids dividing by 0.
    props->unitDirection = props->distance > 0
        ? MathVec3{ d.x / props->distance, d.y / props->distance, d.z / props->distance } : MathVec3{ 0, 0, 0 };
    const float reach = fminf(props->maxDistance, farDistance);
    // Rounded up so that a partly reached cell is still searched: a reach of 2.5 cells gives 3.
    // With no reach the radius is 0, and only the always-visible props are listed.
    props->queryRadius = reach > 0 ? (unsigned)ceilf(reach / CELL_SIDE) : 0;
    props->direct.SetCount(0);
    props->reflection.SetCount(0);
    // The counter has to change before the search, or the stamps of the last update would make
    // props look already listed. From -2 it goes to 0, passing over -1.
    ++props->queryCounter;
    if (props->queryCounter == -1)              // -1 marks a prop never listed
        props->queryCounter = 0;
    QueryVisibleCells(props);
    // Once its model is made an always-visible prop is in the partition too: listed once.
    const int32_t counter = props->queryCounter;
    for (unsigned i = 0; i < props->always.Count(); ++i) {
        IProps::Prop * prop = props->always[i];
        if (prop->link.m_words[0] != counter)
            props->direct.Add(prop->index);
        if (prop->link.m_words[1] != counter)
            props->reflection.Add(prop->index);
        prop->link.m_words[0] = prop->link.m_words[1] = counter;
    }
}

unsigned PropsGetVisible (const CProps * props, bool reflection, const uint32_t ** indexes) {
    ASSERT(props && indexes);
    const TArray<uint32_t> & list = reflection ? props->reflection : props->direct;
    *indexes = list.Ptr();
    return list.Count();
}

float PropsGetOpacity (const CProps * props, unsigned index) {
    return PropAt(props, index)->opacity;
}

//===========================================================================
// Queries
//===========================================================================
bool PropsQueryAltitude (CProps * props, unsigned index, unsigned layer, const MathVec3 & point, float radius,
    float * altitude) {
    ASSERT(props);
    ASSERT(altitude);
    IProps::Prop * prop = PropAt(props, index);
    if (!prop->model)
        return false;
    return ModelGetLayerHeight(prop->model, point, layer + 1, radius, altitude);
}

bool PropsIntersectBounds (const CProps * props, unsigned index, const MathVec3 & origin, const MathVec3 & direction,
    float * distance) {
    ASSERT(props);
    ASSERT(distance);
    const IProps::Prop * prop = PropAt(props, index);
    // On entry *distance is the farthest hit wanted, on success the hit itself, both in multiples
    // of the direction's length.
    if (*distance < MIN_RAY_DISTANCE)
        return false;
    const IProps::ModelData * data = prop->modelData;
    // Until a model of the file is made its extent is unknown: the prop's own radius
    // stands in, a sphere around its position.
    float radius = prop->radius;
    MathVec3 centre = prop->position;
    if (data->flags & IProps::MODEL_DATA_BOUNDS) {
        radius = prop->scale * data->radius;
        // The sphere is centred halfway between the model's top and bottom, relative to the prop's
        // position. With scale 2, top -100 and bottom 20, the centre moves by 2 * (-80) / 2 = -80.
        centre.z += prop->scale * (data->top + data->bottom) / 2;
    }
    return RaySphere(origin, direction, centre, radius, distance);
}

bool PropsIntersectModels (const CProps * props, unsigned index, const MathVec3 & origin, const MathVec3 & direction,
    float * distance) {
    ASSERT(distance);
    const IProps::Prop * prop = PropAt(props, index);
    // The range grIndex, grCount points into grModels and is used only if it was set under the
    // current render stamp. With an older stamp the slots may no longer be this prop's, so it
    // counts as no hit.
    if (!prop->model || !prop->grCount || prop->renderStamp != props->renderStamp)
        return false;
    ASSERT(prop->grIndex + prop->grCount <= props->grModels.Count());
    bool hit = false;
    // The |= does not stop at the first hit: each model is tested, and all share the same
    // distance.
    for (unsigned i = 0; i < prop->grCount; ++i)
        hit |= GrModelIntersectRay(props->grModels[prop->grIndex + i], origin, direction, 0, distance, 0);
    return hit;
}

// Tests only props in the direct list of the last PropsUpdate that have a model. On a miss both
// outputs are 0, which is also a valid prop index, so the return value must be checked.
bool PropsIntersectWalkable (CProps * props, const MathVec3 & origin, const MathVec3 & direction, float * distance,
    unsigned * propIndex, unsigned * propLayer) {
    ASSERT(props);
    ASSERT(propIndex);
    ASSERT(propLayer);
    ASSERT(distance);
    *propIndex = *propLayer = 0;
    bool hit = false;
    for (unsigned i = 0; i < props->direct.Count(); ++i) {
        IProps::Prop * prop = props->propArray[props->direct[i]];
        if (!prop->model)
            continue;
        // The end point is computed anew for each prop, so once a hit has shortened *distance, the
        // props after it are tested against the shorter segment only.
        const MathVec3 end = { origin.x + direction.x * *distance, origin.y + direction.y * *distance,
            origin.z + direction.z * *distance };
        unsigned layer = 0;
        if (ModelIntersectLayers(prop->model, origin, end, 0, distance, &layer)) {
            *propIndex = prop->index;
            *propLayer = layer;
            hit = true;
        }
    }
    return hit;
}

//===========================================================================
// Chunk kind 4
//===========================================================================
void PropsChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(!map->props);
    const float rect[4] = { map->params.x0, map->params.y0, map->params.x1, map->params.y1 };
    map->props = PropsCreate(rect);
}

// Also fine for a map without props, since deleting null does nothing. The pointer is cleared
// because create and load assert that it is null.
void PropsChunkDestroy (unsigned, CMap * map) {
    PropsDestroy(map->props);
    map->props = nullptr;
}

int PropsChunkLoad (unsigned stage, const wchar_t[], unsigned, unsigned bytes, const void * data, const wchar_t names[],
    MsProgress *, CMap * map) {
    ASSERT(stage == MAP_STAGE_BLOAT);
    ASSERT(!map->props);
    const float rect[4] = { map->params.x0, map->params.y0, map->params.x1, map->params.y1 };
    // A chunk of names alone holds no props.
    map->props = bytes ? PropsImport(rect, bytes, data, names, false) : PropsCreate(rect);
    // A refused import leaves the map without props and reports failure as 0.
    return map->props != nullptr;
}

int PropsChunkConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data, const wchar_t names[],
    MapConvertState * state, MsProgress * progress, CByteArray * dst) {
    // At other stages, or with an empty chunk, there is nothing to convert. That counts as
    // success, and dst and the state are left alone.
    if (stage != MAP_STAGE_BLOAT || !bytes)
        return 1;
    if (mapType == MAP_TYPE_SERVER)
        ASSERTMSG("Only servers can bloat server maps");
    progress->Push(0.9f);
    const bool bloated = PropsBloat(bytes, data, names, progress, dst);
    // Popped before the result is looked at, so that the failure path also leaves the progress
    // stack balanced. The import below does the same.
    progress->Pop();
    if (!bloated) {
        MapLogMsg(2, "Props: the chunk cannot be converted");
        return 0;
    }
    progress->Push(0.1f);
    const float rect[4] = { state->params.x0, state->params.y0, state->params.x1, state->params.y1 };
    // The set is built from the converted bytes in dst, not from the source data, so the state
    // holds what the output describes.
    CProps * props = PropsImport(rect, dst->Bytes(), dst->Ptr(), names, true);
    progress->Pop();
    if (!props)
        return 0;
    // The old set is released only once the new one exists; a failed import leaves the state's
    // props as they were.
    PropsDestroy(state->props);
    state->props = props;
    return 1;
}
