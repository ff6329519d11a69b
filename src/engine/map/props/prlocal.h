// Inside the props: the set, its props and model data, the outline storage and the
// collision build of a conversion.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include "engine/map/props/props.h"
#include "engine/services/partition.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

struct ModelHandle;
struct GrModelHandle;

const float    PROPS_DISTANCE_PER_DETAIL = 21504;
const float    PROPS_DISTANCE_MAX        = 36864;
const uint32_t PROPS_CELL_TILES          = 16;
const unsigned PROPS_VIS_LEVEL           = 3;       // log2(16) - log2(MAP_VIS_TILES_PER_BIT_XY)
const float    PROPS_DEFAULT_RADIUS      = 200;     // a model without a radius
const unsigned PROPS_VIS_MODES           = 7;
const unsigned PROPS_VIS_MODE_INITIAL    = 6;
const float    PROPS_FADE_HOLD           = 1.5f;    // seconds in the way before fading
const float    PROPS_FADE_RETURN_WAIT    = 0.5f;
const float    PROPS_FADE_MIN            = 0.2f;
const float    PROPS_FADE_OUT_RATE       = 2;       // opacity a second
const float    PROPS_FADE_IN_RATE        = 4;
const float    PROPS_FADE_MIN_TOP        = 36;      // smaller props never hide the target
const float    PROPS_SCALE_MAX           = 10000;

namespace IProps {

// Shared by every prop of one model file.
struct ModelData {
    std::wstring name;
    float        radius = 0;
    uint32_t     flags = 0;                 // MODEL_DATA_*
    float        top = 0, bottom = 0;
};
const uint32_t MODEL_DATA_BOUNDS   = 0x1;
const uint32_t MODEL_DATA_NO_FADE  = 0x2;   // the model file reports flag 0x40

struct Prop {
    PartitionLink   link;                   // m_words: the direct and reflection query stamps
    uint16_t        colourTransform = 0;
    uint16_t        textureCallback = 0;
    uint32_t        index = 0;
    MathVec3        position = {}, forward = {}, up = {};
    float           scale = 1;
    float           radius = 0;
    ModelData *     modelData = nullptr;
    ModelHandle *   model = nullptr;
    uint32_t        frameId = ~0u;                // none yet
    uint32_t        renderStamp = 0;
    uint32_t        grIndex = 0, grCount = 0;
    uint32_t        sequence[2] = {};
    bool            hasSequence = false;
    uint32_t        flags = 0;
    float           opacity = 1;
    float           fadeHold = PROPS_FADE_HOLD;
    uint32_t        outlineCount = 0, outlineStart = 0;
    int32_t         key = -1;
    std::wstring    texture;                // tag 6, empty for none
};

// Ground outlines of the props: runs of points, with the freed runs kept for reuse.
class COutlineStore {
public:
    unsigned Store (const MathVec2 * points, unsigned count);
    void     Release (unsigned start, unsigned count);
    const MathVec2 * At (unsigned start) const { return m_points.Ptr() + start; }
    unsigned Count () const { return m_points.Count(); }
    unsigned FreeRunCount () const { return m_free.Count(); }

private:
    struct Run {
        unsigned start, count;
    };
    TArray<MathVec2> m_points;
    TArray<Run>      m_free;
};

struct ColourTransform {
    uint32_t key;                           // XOR of the five words
    float    values[5];
};

struct TextureCallback {
    PropsTextureCallback callback;
    void *               userValue;
};

} // namespace IProps

class CProps {
public:
    CProps (const float rect[4]);
    ~CProps ();

    float                                 rect[4];
    TArray<IProps::Prop *>                propArray;
    TArray<GrModelHandle *>               grModels;
    TArray<PropCollisionVertex>           collision;
    TArray<uint16_t>                      layerTable;
    TArray<MathVec2>                      portalPoints;
    std::unordered_map<uint32_t, uint32_t> keys;            // tag-4 key -> prop index
    std::unordered_map<std::wstring, IProps::ModelData *> modelData;
    TArray<IProps::ColourTransform>       colourTransforms;
    TArray<IProps::TextureCallback>       textureCallbacks;
    IProps::COutlineStore                 outlines;
    float                                 maxDistance;
    bool                                  cinematic = false;
    unsigned                              visMode = PROPS_VIS_MODE_INITIAL;
    CPartition                            partition;
    unsigned                              queryRadius = 0;
    MathVec3                              eye = {}, direction = {}, unitDirection = {};
    float                                 distance = 0;
    int32_t                               queryCounter = 0;
    TArray<uint32_t>                      direct, reflection;
    TArray<IProps::Prop *>                always;
    uint32_t                              renderStamp = 0;
    GrTextureHandle *                     screenCopy = nullptr;   // post-processing's, not owned
};

// Creates a prop from a full-form record and appends it (the model waits for the first
// visible frame).
IProps::Prop * PropsAddProp (CProps * props, const wchar_t name[], const MathVec3 & position, const MathVec3 & up,
    const MathVec3 & forward, float scale, float radius, uint32_t flags);
// Model handling of a prop (prprop).
void PropsCreateModel (CProps * props, IProps::Prop * prop);
void PropsApplyDrawMode (const CProps * props, IProps::Prop * prop, unsigned previousMode);
void PropsApplyLook (CProps * props, IProps::Prop * prop);
void PropsReleaseModel (IProps::Prop * prop);

// The collision build of a bloat (prcollision): over the full-form records just
// written (each record's visibility radius is filled in), into the three collision
// sections' arrays.
bool PropsBuildCollision (uint8_t * records, const uint8_t * end, unsigned count, const TArray<const wchar_t *> & names,
    MsProgress * progress, TArray<PropCollisionVertex> * vertices, TArray<uint16_t> * layerTable,
    TArray<MathVec2> * portalPoints);

void PropsIndexNames (const wchar_t names[], TArray<const wchar_t *> * list);
