// The environment layer: interned names, records and weights, creation, the per-frame
// blend and what it hands on, fades and the fireworks switch, chunk kind 9.
#include <cmath>
#include <cstring>
#include "engine/map/environment/envlocal.h"
#include "engine/map/mapwater.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/modelwind.h"
#include "engine/services/polygon.h"
#include "engine/services/postproc/postproc.h"
#include "engine/gr/grdev.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

const float PI = 3.14159265358979f;

//===========================================================================
// Interned names
//===========================================================================
struct EnvName {
    const wchar_t *    name;                    // owned copy, the key
    // Number of holders; the node and its string are freed when this returns to 0.
    unsigned           refs;
    THashLink<EnvName> hash;
};

struct EnvNamePool {
    THash<EnvName> hash;
    unsigned       count = 0;
    EnvNamePool () {
        hash.Init(&EnvName::hash, &EnvName::name);
        hash.SetSlotCount(8);
    }
};

// Built on first use, so a name can be interned before this file's other statics are initialised.
EnvNamePool & Names () {
    static EnvNamePool s_envNames;
    return s_envNames;
}

// The process-wide fog scale and the scratch of the blend.
float s_fogScale = 1;
// Seconds fed to the gust sines. Shared by all environments, it advances just in frames that
// recompute the wind.
float s_windClock = 0;
// Scratch list of EnvUpdate, emptied at the start of each blend and kept between frames; two
// blends must not run at once.
TArray<EnvRecord *> s_candidates(64);

//===========================================================================
// Blending: the six summed components as float vectors
//===========================================================================
enum EGroup { GROUP_POSTPROC, GROUP_FOG, GROUP_LIGHT, GROUP_SKY, GROUP_WATER, GROUP_WIND, GROUPS };
// Indexed by EGroup, like s_groupSize; a reordering of the enum has to be made in both tables.
const uint32_t s_groupMask[] = { ENV_MASK_POSTPROC, ENV_MASK_FOG, ENV_MASK_LIGHT, ENV_MASK_SKY, ENV_MASK_WATER,
    ENV_MASK_WIND };
// Floats that GroupValues writes for each group. A BGR colour takes 3 and a BGRA colour 4, so
// light is 3 + 1 + 3 + 1 = 8 and water 9 + 4 + 4 = 17.
const unsigned s_groupSize[] = { 6, 7, 8, 6, 17, 4 };
// Checks the number of entries only; their order and the sizes themselves have to be kept right by
// hand.
static_assert(ARRSIZE(s_groupMask) == GROUPS && ARRSIZE(s_groupSize) == GROUPS, "groups out of step");
// Must be no smaller than the largest entry of s_groupSize, as the value buffers are declared with
// it.
const unsigned GROUP_FLOATS_MAX = 17;

// Channels are split up so that they can be averaged separately: 0x608080 becomes 128, 128, 96,
// lowest byte first.
void PutBgr (float * out, uint32_t color) {
    out[0] = (float)(color & 0xFF);
    out[1] = (float)(color >> 8 & 0xFF);
    out[2] = (float)(color >> 16 & 0xFF);
}

void PutBgra (float * out, uint32_t color) {
    PutBgr(out, color);
    out[3] = (float)(color >> 24);
}

uint32_t ColorByte (float value, const char check[]) {
    // Written as a negated comparison so that NaN is reported too. From 255.5 on, rounding would
    // give 256 and spill into the next channel.
    if (!(value < 255.5f))
        ErrAssert(check, __FILE__, __LINE__);
    // Rounds to the nearest whole number, 102.4 to 102 and 127.5 to 128; negative values become 0.
    return value <= 0 ? 0 : (uint32_t)(value + 0.5f);
}

uint32_t GetBgr (const float * in) {
    return ColorByte(in[0], "color.b < 255.5") | ColorByte(in[1], "color.g < 255.5") << 8
        | ColorByte(in[2], "color.r < 255.5") << 16;
}

uint32_t GetBgra (const float * in) {
    return GetBgr(in) | ColorByte(in[3], "color.a < 255.5") << 24;
}

// Lays out one group as floats for the weighted sum. SetGroupValues reads the same layout back, so
// a change of order or size has to be made in both and in s_groupSize.
void GroupValues (const EnvRecordData & d, unsigned group, float * out) {
    switch (group) {
        case GROUP_POSTPROC:
            out[0] = d.bloom; out[1] = d.tint2; out[2] = d.tint1;
            PutBgr(out + 3, d.tintColor);
            break;
        case GROUP_FOG:
            PutBgr(out, d.fogColor);
            out[3] = d.fogStart; out[4] = d.fogEnd; out[5] = d.hazeStart; out[6] = d.hazeEnd;
            break;
        case GROUP_LIGHT:
            PutBgr(out, d.ambientColor);
            out[3] = d.ambientIntensity;
            PutBgr(out + 4, d.diffuseColor);
            out[7] = d.diffuseIntensity;
            break;
        case GROUP_SKY:
            out[0] = d.domeScale; out[1] = d.hazeOffset; out[2] = d.hazeDistance;
            out[3] = d.scroll1; out[4] = d.scroll2; out[5] = d.sunSize;
            break;
        case GROUP_WATER:
            // The parameters fill slots 0 to 8, the two colours 9 to 12 and 13 to 16.
            memcpy(out, d.waterParam, sizeof(d.waterParam));
            PutBgra(out + 9, d.waterColorA);
            PutBgra(out + 13, d.waterColorB);
            break;
        case GROUP_WIND:
            out[0] = d.windHeading; out[1] = d.windPitch; out[2] = d.windGust; out[3] = d.windSpeed;
            break;
        default:
            ASSERT_SWITCH(group);
    }
}

void SetGroupValues (EnvRecordData * d, unsigned group, const float * in) {
    switch (group) {
        case GROUP_POSTPROC:
            d->bloom = in[0]; d->tint2 = in[1]; d->tint1 = in[2];
            d->tintColor = GetBgr(in + 3);
            break;
        case GROUP_FOG:
            d->fogColor = GetBgr(in);
            d->fogStart = in[3]; d->fogEnd = in[4]; d->hazeStart = in[5]; d->hazeEnd = in[6];
            break;
        case GROUP_LIGHT:
            d->ambientColor = GetBgr(in);
            d->ambientIntensity = in[3];
            d->diffuseColor = GetBgr(in + 4);
            d->diffuseIntensity = in[7];
            break;
        case GROUP_SKY:
            d->domeScale = in[0]; d->hazeOffset = in[1]; d->hazeDistance = in[2];
            d->scroll1 = in[3]; d->scroll2 = in[4]; d->sunSize = in[5];
            break;
        case GROUP_WATER:
            memcpy(d->waterParam, in, sizeof(d->waterParam));
            d->waterColorA = GetBgra(in + 9);
            d->waterColorB = GetBgra(in + 13);
            break;
        case GROUP_WIND:
            d->windHeading = in[0]; d->windPitch = in[1]; d->windGust = in[2]; d->windSpeed = in[3];
            break;
        default:
            ASSERT_SWITCH(group);
    }
}

// The weighted sums of each group and the sum of the weights, which is common to all groups.
struct BlendSums {
    float sum[GROUPS][GROUP_FLOATS_MAX];
    float total;
};

void SumAdd (BlendSums * sums, const EnvRecordData & e, const EnvRecordData & global, float w) {
    float values[GROUP_FLOATS_MAX];
    for (unsigned g = 0; g < GROUPS; ++g) {
        // An environment that lacks a component adds the global value at its own weight. This way
        // each group receives the same total weight, and one divisor serves them all: an area
        // without fog at weight 0.3 adds 0.3 of the global fog.
        GroupValues((e.mask & s_groupMask[g]) ? e : global, g, values);
        for (unsigned k = 0; k < s_groupSize[g]; ++k)
            sums->sum[g][k] += w * values[k];
    }
    sums->total += w;
}

// Sets the alpha byte to opaque; the word passed in must have a zero top byte or its alpha is
// overwritten with the same 255.
uint32_t DeviceColor (uint32_t bgr) {
    return 0xFF000000 | bgr;
}

void SetDeviceFog (const EnvRecordData & d, float scale) {
    if (!GrDeviceExists())
        return;
    // The scale moves only the far end of the fog; the start stays where the record puts it.
    GrDeviceSetFog(nullptr, DeviceColor(d.fogColor), d.fogStart, d.fogEnd * scale);
}

void SetDeviceHaze (const EnvRecordData & d) {
    // Record heights grow downward, hence the change of sign: a haze start of -1000 is sent as
    // 1000.
    if (GrDeviceExists())
        GrDeviceSetHaze(nullptr, -d.hazeStart, -d.hazeEnd);
}

// The leading parts' component fields from source, keeping destination's place.
void CopyComponents (EnvRecordData * dest, const EnvRecordData & source) {
    // Copies everything and then puts back the destination's circle and component mask. Name
    // pointers are copied without touching their counts, so the caller has to settle the
    // references.
    EnvRecordData copy = source;
    copy.centreX = dest->centreX;
    copy.centreY = dest->centreY;
    copy.innerSq = dest->innerSq;
    copy.outerSq = dest->outerSq;
    copy.mask = dest->mask;
    *dest = copy;
}

void DestroyRecord (EnvRecord * record) {
    EnvRecordReleaseNames(&record->data);
    delete record;
}

} // namespace

//===========================================================================
// Names
//===========================================================================
const wchar_t * EnvNameIntern (const wchar_t name[]) {
    // Null and empty names are both kept as null, which AddRef and Release ignore.
    if (!name || !name[0])
        return nullptr;
    EnvNamePool & pool = Names();
    // The search ignores case, and the spelling that came first is the one kept. Names that differ
    // only in case therefore share one pointer, which lets EnvUpdate compare textures by pointer.
    EnvName * node = pool.hash.FindStrI(name);
    if (!node) {
        node = new EnvName;
        node->name = StrDup(name);
        // Starts at 0 because the increment below counts the first holder of a new name as it does
        // a further holder of an old one.
        node->refs = 0;
        pool.hash.Add(node, StrHashI(name));
        ++pool.count;
    }
    ++node->refs;
    return node->name;
}

void EnvNameAddRef (const wchar_t * name) {
    if (!name)
        return;
    EnvName * node = Names().hash.FindStrI(name);
    // The argument must be the pool's own pointer, as returned by EnvNameIntern; an equal string
    // held elsewhere does not pass.
    ASSERT(node && node->name == name);
    ++node->refs;
}

void EnvNameRelease (const wchar_t * name) {
    if (!name)
        return;
    EnvNamePool & pool = Names();
    EnvName * node = pool.hash.FindStrI(name);
    ASSERT(node && node->name == name && node->refs);
    if (--node->refs)
        return;
    // The node leaves the hash before its string is freed, since the string is its key.
    pool.hash.Remove(node);
    --pool.count;
    MemFree((void *)node->name);
    delete node;
}

unsigned EnvNameGetCount () {
    return Names().count;
}

// The interned names of a record, listed once for both counting functions. A name field added to
// the record has to be added here, or its references are neither taken nor dropped.
#define ENV_NAME_FIELDS(d) { &(d).cloudTexture, &(d).nameSlot, &(d).rampTexture, &(d).skyCloudTexture, \
    &(d).domeTexture, &(d).sunTexture, &(d).patternTexture, &(d).perturbTexture }

void EnvRecordAddRefNames (const EnvRecordData & data) {
    const wchar_t * const * fields[] = ENV_NAME_FIELDS(data);
    for (const wchar_t * const * field : fields)
        EnvNameAddRef(*field);
}

void EnvRecordReleaseNames (EnvRecordData * data) {
    const wchar_t ** fields[] = ENV_NAME_FIELDS(*data);
    for (const wchar_t ** field : fields) {
        // The field is cleared after the release, so releasing the same record again does nothing.
        EnvNameRelease(*field);
        *field = nullptr;
    }
}

//===========================================================================
// Records
//===========================================================================
const EnvRecordData s_envDefault = {
    0, 0, 0, 0, ENV_MASK_ALL,
    1.0f, 0, 1600, 4.0f, 0.5f, nullptr,
    0, 1.0f, 0, 0xFFFFFF,
    0x608080, 5000, 15000, -1000, -1000,
    0xC8C8FF, 0.7f, 0xFFFF80, 0.8f, PI / 4,
    nullptr,
    1.0f, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
    1, 7, 0, { 1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f }, 0xC080B0D0, 0x60808080, nullptr, nullptr,
    0, 0, 0, 0,
};

// Returns false outside the area and leaves the weight unset; inside, the weight runs from 0 to 1.
// A record without polygon points is a circle.
bool EnvRecordWeight (const EnvRecord & env, const MathVec2 & p, float * weight) {
    const EnvRecordData & d = env.data;
    if (!env.polygon.Count()) {
        const float dx = p.x - d.centreX, dy = p.y - d.centreY;
        // Compared and faded as a square, with no root. With innerSq 100 and outerSq 400, a
        // squared distance of 250 gives (400 - 250) / (400 - 100) = 0.5.
        const float d2 = dx * dx + dy * dy;
        if (d.outerSq < d2)
            return false;
        // A circle whose fade band is empty is all full weight, its edge included.
        if (d2 < d.innerSq || d.outerSq <= d.innerSq)
            *weight = 1;
        else
            *weight = (d.outerSq - d2) / (d.outerSq - d.innerSq);
        return true;
    }
    const unsigned count = env.polygon.Count();
    if (!PolygonContainsPoint(p, env.polygon.Ptr(), count))
        return false;
    // For a polygon innerSq is the square of the fade width along the inside of its edge; 0 means
    // full weight right up to the edge.
    if (d.innerSq == 0) {
        *weight = 1;
        return true;
    }
    float m = INFINITY;
    for (unsigned i = 0; i < count; ++i) {
        const MathVec2 & a = env.polygon[i];
        // The last edge runs back to the first point.
        const MathVec2 & b = env.polygon[i + 1 < count ? i + 1 : 0];
        // Keeps the smallest squared distance to an edge. With innerSq 400, a point 10 units
        // inside the nearest edge gets 100 / 400 = 0.25, and from 20 units on the weight is 1.
        m = fminf(m, MathDistSqPointSegment2(p, a, b));
    }
    *weight = fminf(1, m / d.innerSq);
    return true;
}

const EnvRecord & EnvGetRecord (const CEnvironment * env, int32_t index) {
    if (index == ENV_INDEX_GLOBAL)
        return env->global;
    ASSERT(index >= 0 && (unsigned)index < env->envArray.Count());
    return *env->envArray[index];
}

EnvLightValues EnvRecordLight (const EnvRecordData & d) {
    return { d.ambientColor, d.ambientIntensity, d.diffuseColor, d.diffuseIntensity, d.sunAngle };
}

float EnvGetFogScaleSetting () {
    return s_fogScale;
}

//===========================================================================
// Construction and destruction
//===========================================================================
CEnvironment::CEnvironment () {
    EnvCloudsConstruct(&clouds);
    EnvSkyConstruct(&sky);
    // All names start as null, so an environment destroyed before it is filled has nothing to
    // release here.
    global.data = {};
    global.index = ENV_INDEX_GLOBAL;
    tags.Init(&EnvTag::hash, &EnvTag::tag);
    tags.SetSlotCount(8);
}

CEnvironment::~CEnvironment () {
    // Must come first: stopping puts the saved global record back and drops the names of the night
    // look, so that the release of the global names below settles the right record.
    if (fireworks)
        EnvFireworksStop(this);
    while (EnvTag * tag = tags.Head()) {
        tags.Remove(tag);
        delete tag;
    }
    // The partition's tags point at the records, so it is emptied before they are deleted.
    partition.Clear();
    EnvRecordReleaseNames(&global.data);
    for (unsigned i = 0; i < envArray.Count(); ++i)
        DestroyRecord(envArray[i]);
    envArray.Clear();
    EnvSkyDestroy(&sky);
    EnvLightDestroy(&light);
    EnvCloudsDestroy(&clouds);
    PartitionClear(&partition);
}

CEnvironment * EnvCreateDefault (const MapParams & params) {
    CEnvironment * env = new CEnvironment;
    // The default record holds no names, so the plain copy needs no references.
    env->global.data = s_envDefault;
    env->global.tag = nullptr;
    EnvInit(env, params, nullptr, nullptr);
    return env;
}

CEnvironment * EnvLoad (const MapParams & params, unsigned bytes, const void * data, const wchar_t names[],
    const CTerrain * terrain, CMapWater * water) {
    CEnvironment * env = EnvImport(bytes, data, names);
    if (!env)
        return nullptr;
    EnvInit(env, params, terrain, water);
    env->fromChunk = true;
    return env;
}

// Finishes an environment whose global record and area records are already filled; both the
// default and the loaded one pass through here.
void EnvInit (CEnvironment * env, const MapParams & params, const CTerrain * terrain, CMapWater * water) {
    ASSERT(env);
    env->params = params;
    env->windBase = { 1, 0, 0 };
    // The getters read the last blend, so it starts as the global record and they have values
    // before the first update.
    env->last = env->global.data;
    env->fogScale = s_fogScale;
    env->waterResult = 0;

    if (GrDeviceExists())
        EnvLightCreate(&env->light, params, EnvRecordLight(env->global.data));
    // Set with or without a device. The angle turns in the x-z plane: the default of PI / 4 gives
    // about (0.71, 0, 0.71), with z pointing down.
    env->light.direction = { cosf(env->global.data.sunAngle), 0, sinf(env->global.data.sunAngle) };

    env->clouds.env = env;
    env->sky.m_env = env;
    env->sky.m_farDist = ENV_FAR_DISTANCE;
    if (terrain && GrDeviceExists())
        EnvCloudsBuildAlphaTextures(&env->clouds, terrain);

    // Tells the partition where in an EnvRecord its link lies; it has to be known before
    // UpdateCircle enters the first record.
    env->partition.m_linkOffset = MemberOffset<EnvRecord>(&EnvRecord::link);
    env->partition.m_queryStamp = 0;
    env->partition.Create({ params.x0, params.y0, params.x1, params.y1 }, 16);
    for (unsigned i = 0; i < env->envArray.Count(); ++i) {
        EnvRecord * e = env->envArray[i];
        // The position in envArray is the number by which the select lists and EnvGetRecord refer
        // to the record.
        e->index = (int32_t)i;
        // Polygon records are entered by their circle too. The circle has to enclose the polygon,
        // since EnvUpdate tests only records whose tiles it finds.
        env->partition.UpdateCircle(e, e->data.centreX, e->data.centreY, sqrtf(e->data.outerSq));
    }

    if (water && env->global.data.patternTexture)
        MapWaterSetPatternFile(water, env->global.data.patternTexture);
    if (water && env->global.data.perturbTexture)
        MapWaterSetPerturbationFile(water, env->global.data.perturbTexture);

    // Sent without comparison, because EnvUpdate passes on only what differs from env->last and
    // env->fogScale, both set above.
    SetDeviceFog(env->global.data, env->fogScale);
    SetDeviceHaze(env->global.data);
}

void EnvDestroy (CEnvironment * env) {
    if (!env)
        return;
    delete env;
    if (GrDeviceExists()) {
        GrDeviceSetFog(nullptr, 0, 0, 0);
        GrDeviceSetHaze(nullptr, 0, 0);
    }
    if (PostProcIsInitialized())
        PostProcReset();
}

//===========================================================================
// The blend
//===========================================================================
void EnvWaterState (const CEnvironment * env, const EnvRecordData & b, MapWaterState * state) {
    state->baseHeight = b.waterHeight;
    state->radius = ENV_FAR_DISTANCE;
    memcpy(state->param, b.waterParam, sizeof(state->param));
    // Only the horizontal part of the steady wind counts for the water, scaled to length 1.
    const float len = sqrtf(env->windBase.x * env->windBase.x + env->windBase.y * env->windBase.y);
    // A wind straight up or down has no heading: the water scrolls along x.
    state->windX = len > 0 ? env->windBase.x / len : 1;
    state->windY = len > 0 ? env->windBase.y / len : 0;
    for (unsigned k = 0; k < 4; ++k) {
        // Unpacks the lowest byte first: 0xC080B0D0 becomes D0, B0, 80, C0.
        state->colorA[k] = (uint8_t)(b.waterColorA >> (8 * k));
        state->colorB[k] = (uint8_t)(b.waterColorB >> (8 * k));
    }
}

void EnvUpdate (CEnvironment * env, CMapWater * water, float t, const MathVec3 & f, const MathVec3 & v) {
    ASSERT(env);
    if (env->fireworks)
        EnvFireworksUpdate(env->fireworks, t, f, v);
    const EnvRecordData & global = env->global.data;

    // Candidates: the environments linked in the tiles under a 16 x 16 square, once each.
    s_candidates.SetCount(0);
    CPartition & partition = env->partition;
    partition.Query(partition.RectToTiles({ f.x, f.y, f.x + 16, f.y + 16 }));
    // A record linked in several tiles turns up once per tile. The new stamp marks those already
    // taken in this frame, so that its weight is not added twice.
    const int32_t stamp = ++partition.m_queryStamp;
    for (unsigned i = 0; i < partition.GetResultCount(); ++i) {
        const TList<PartitionTag> & tags = partition.GetResult(i)->m_tags;
        for (const PartitionTag * tag = tags.Head(); tag; tag = tags.Next(tag)) {
            EnvRecord * e = (EnvRecord *)tag->m_object;
            if (e->link.m_words[0] == stamp)
                continue;
            e->link.m_words[0] = stamp;
            s_candidates.Add(e);
        }
    }

    // Names, types and the cloud values are not averaged but taken whole from the environment with
    // the greatest weight, the global one if no candidate has the component.
    const EnvRecord * cloudPick = &env->global, * skyPick = &env->global, * waterPick = &env->global;
    // Below the lowest possible weight, so that even a candidate of weight 0 beats the global
    // record. Among equals the first one stays.
    float cloudBest = -1, skyBest = -1, waterBest = -1;
    env->clouds.select.SetCount(0);
    env->sky.m_selectArray.SetCount(0);
    BlendSums sums;
    memset(&sums, 0, sizeof(sums));
    const MathVec2 p = { f.x, f.y };
    for (unsigned i = 0; i < s_candidates.Count(); ++i) {
        const EnvRecord & e = *s_candidates[i];
        float w;
        // The weight is computed first because w is set only when the point lies inside. Tagged
        // records with ENV_TAG_NO_BLEND are left out; EnvFade can still use them as a source.
        if (!EnvRecordWeight(e, p, &w) || (e.tag && (e.tag->flags & ENV_TAG_NO_BLEND)))
            continue;
        const uint32_t mask = e.data.mask;
        if (w > cloudBest && (mask & ENV_MASK_CLOUDS)) {
            cloudBest = w;
            cloudPick = &e;
        }
        if (w > skyBest && (mask & ENV_MASK_SKY)) {
            skyBest = w;
            skyPick = &e;
        }
        if (w > waterBest && (mask & ENV_MASK_WATER)) {
            waterBest = w;
            waterPick = &e;
        }
        // Without the component the weight goes to the global entry, as in SumAdd, so both lists
        // add up to the same total as the sums.
        EnvSelectAdd(&env->clouds.select, (mask & ENV_MASK_CLOUDS) ? e.index : ENV_INDEX_GLOBAL, w);
        EnvSelectAdd(&env->sky.m_selectArray, (mask & ENV_MASK_SKY) ? e.index : ENV_INDEX_GLOBAL, w);
        SumAdd(&sums, e.data, global, w);
    }
    const float W = sums.total;
    // The global environment fills whatever the areas leave free: a single area at 0.3 leaves it
    // 0.7, and with no area at all it has the full weight.
    if (W < 1) {
        EnvSelectAdd(&env->clouds.select, ENV_INDEX_GLOBAL, 1 - W);
        EnvSelectAdd(&env->sky.m_selectArray, ENV_INDEX_GLOBAL, 1 - W);
        SumAdd(&sums, global, global, 1 - W);
    }
    else {
        // Overlapping areas share the result and the global record gets no extra part: weights 1
        // and 0.5 add up to 1.5 and count for two thirds and one third.
        EnvSelectNormalize(&env->clouds.select, W);
        EnvSelectNormalize(&env->sky.m_selectArray, W);
    }

    // Fields outside the six groups and the picks below, such as the ramp and dome textures, keep
    // the global values.
    EnvRecordData b = global;
    for (unsigned g = 0; g < GROUPS; ++g) {
        // The total cannot be 0 here: the global record has brought it up to about 1, or it was at
        // least 1 already.
        for (unsigned k = 0; k < s_groupSize[g]; ++k)
            sums.sum[g][k] /= sums.total;
        SetGroupValues(&b, g, sums.sum[g]);
    }
    const EnvRecordData & c = cloudPick->data;
    b.cloudOpacity = c.cloudOpacity;
    b.cloudThickness = c.cloudThickness;
    b.cloudAltitude = c.cloudAltitude;
    b.cloudTexScale = c.cloudTexScale;
    b.cloudScroll = c.cloudScroll;
    b.cloudTexture = c.cloudTexture;
    b.sunTexture = skyPick->data.sunTexture;
    const EnvRecordData & wp = waterPick->data;
    b.waterType = wp.waterType;
    b.waterFlags = wp.waterFlags;
    b.waterHeight = wp.waterHeight;
    // An area with water but no texture of its own uses the global one; the perturbation texture
    // follows the same rule.
    b.patternTexture = wp.patternTexture ? wp.patternTexture : global.patternTexture;
    b.perturbTexture = wp.perturbTexture ? wp.perturbTexture : global.perturbTexture;

    const bool device = GrDeviceExists();
    if (device && PostProcIsInitialized()) {
        PostProcSetBloom(b.bloom, false);
        const uint32_t tint = DeviceColor(b.tintColor);
        PostProcSetTintBase(b.tint1, &tint, b.tint2);
        PostProcUpdate(t);
    }

    // A reference, so it shows the previous frame's values until env->last is assigned at the end.
    const EnvRecordData & last = env->last;
    const float s = s_fogScale;
    // The scale is process-wide and EnvSetFogScale does not touch the device; each environment
    // notices a change here at its next update.
    if (s != env->fogScale || b.fogColor != last.fogColor || b.fogStart != last.fogStart || b.fogEnd != last.fogEnd)
        SetDeviceFog(b, s);
    if (b.hazeStart != last.hazeStart || b.hazeEnd != last.hazeEnd)
        SetDeviceHaze(b);

    // Gusts change the direction from frame to frame, so with any gust the wind is recomputed each
    // time; a steady wind is sent only when one of its values changes.
    if (b.windGust > 0 || b.windHeading != last.windHeading || b.windPitch != last.windPitch
        || b.windGust != last.windGust || b.windSpeed != last.windSpeed) {
        s_windClock += t;
        // Two sines of different frequency make the gust direction wander within the horizontal
        // plane.
        MathVec3 gust = { sinf(2.223f * s_windClock), sinf(3.223f * s_windClock + 0.1243123f), 0 };
        MathVec3Normalize(&gust);
        const float cp = cosf(b.windPitch);
        // Heading turns in the plane and pitch tilts out of it: 0 and 0 give (1, 0, 0).
        const MathVec3 d = { cosf(b.windHeading) * cp, sinf(b.windHeading) * cp, sinf(b.windPitch) };
        // The direction without gusts, which the clouds and the water use; only the models feel
        // the gusts.
        env->windBase = d;
        // Moves from the steady direction towards the gust direction: a windGust of 0 gives the
        // first, 1 the second.
        MathVec3 wind = { d.x + (gust.x - d.x) * b.windGust, d.y + (gust.y - d.y) * b.windGust,
            d.z + (gust.z - d.z) * b.windGust };
        // Mixing two unit vectors gives a shorter one, so the length is restored before the speed
        // is applied.
        MathVec3Normalize(&wind);
        ModelSetWind({ wind.x * b.windSpeed, wind.y * b.windSpeed, wind.z * b.windSpeed });
    }

    if (device) {
        EnvCloudsUpdate(&env->clouds, t, env->windBase);
        // Gets the previous and the new light values, which is why env->last must not be replaced
        // before this call.
        EnvLightUpdate(&env->light, v, EnvRecordLight(last), EnvRecordLight(b));
        EnvSkyUpdate(&env->sky, t, env, b);
    }
    else {
        // Without a device the sun direction is still kept up to date for EnvGetLightDirection and
        // the water update below.
        env->light.direction = { cosf(b.sunAngle), 0, sinf(b.sunAngle) };
    }

    if (water) {
        // A comparison of pointers is enough because both names come from the pool.
        if (b.patternTexture != last.patternTexture)
            MapWaterSetPatternFile(water, b.patternTexture ? b.patternTexture : L"");
        if (b.perturbTexture != last.perturbTexture)
            MapWaterSetPerturbationFile(water, b.perturbTexture ? b.perturbTexture : L"");
        MapWaterState state;
        EnvWaterState(env, b, &state);
        float light[3];
        PutBgr(light, b.diffuseColor);
        for (float & channel : light)
            channel *= b.diffuseIntensity;
        // The light colour is scaled by its intensity per channel: 0xFFFF80 at 0.8 gives 204, 204,
        // 102, sent as 0xFFCCCC66. A product of 255.5 or more trips the check in ColorByte.
        const uint32_t lightColor = DeviceColor(GetBgr(light));
        bool reflection = false;
        MapWaterUpdate(water, t, f, env->light.direction, lightColor, state, &reflection);
        env->waterResult = reflection ? 1.0f : 0.0f;
    }

    // Stored last, as the comparisons above need the old values. The getters and EnvRender use
    // this record until the next update.
    env->last = b;
    env->fogScale = s;
}

void EnvRender (CEnvironment * env, const MathVec3 & eye, TArray<GrModelHandle *> * models) {
    ASSERT(env && models);
    EnvCloudsRender(&env->clouds, eye, models);
    EnvSkyRender(&env->sky, env->last, models);
    if (env->fireworks)
        EnvFireworksRender(env->fireworks, models);
}

//===========================================================================
// Values
//===========================================================================
float EnvGetWaterBaseHeight (const CEnvironment * env) { ASSERT(env); return env->last.waterHeight; }
uint32_t EnvGetWaterType (const CEnvironment * env)    { ASSERT(env); return env->last.waterType; }
uint32_t EnvGetWaterFlags (const CEnvironment * env)   { ASSERT(env); return env->last.waterFlags; }
float EnvGetWaterResult (const CEnvironment * env)     { ASSERT(env); return env->waterResult; }
uint32_t EnvGetFogColor (const CEnvironment * env)     { ASSERT(env); return env->last.fogColor; }
float EnvGetWindFactor (const CEnvironment * env)      { ASSERT(env); return env->last.windSpeed / 800; }

float EnvGetDrawDistance (const CEnvironment * env) {
    ASSERT(env);
    const float s = env->fogScale;
    // Uses the scale of the last update, not a newer setting. A fog end of 15000 gives 15000 *
    // 2.05 = 30750 at scale 1.55, and 7500 at 0.5.
    return env->last.fogEnd * (s > 1 ? s + 0.5f : s);
}

void EnvGetLight (const CEnvironment * env, EnvLightValues * values) {
    ASSERT(env && values);
    *values = EnvRecordLight(env->last);
}

// While fireworks run this is the light of their night look, since they alter the global record
// itself.
void EnvGetGlobalLight (const CEnvironment * env, EnvLightValues * values) {
    ASSERT(env && values);
    *values = EnvRecordLight(env->global.data);
}

bool EnvIsFromChunk (const CEnvironment * env) {
    ASSERT(env);
    return env->fromChunk;
}

void EnvGetLightDirection (const CEnvironment * env, MathVec3 * direction) {
    ASSERT(env && direction);
    *direction = env->light.direction;
}

void EnvSetFogScale (float scale) {
    // NaN fails the comparison as well and becomes 0.1.
    s_fogScale = scale > 0.1f ? scale : 0.1f;
}

void EnvSetLightZone (CEnvironment * env, uint32_t zone) {
    ASSERT(env);
    EnvLightSelectZone(&env->light, zone);
}

//===========================================================================
// Fades and fireworks
//===========================================================================
void EnvFade (CEnvironment * env, uint32_t fromTag, uint32_t toTag, float) {
    ASSERT(env);
    const EnvTag * from = env->tags.FindU32(fromTag);
    const EnvTag * to = env->tags.FindU32(toTag);
    if (!to) {
        LogMsg(2, "EnvFade() could not find tagged environment %u", toTag);
        return;
    }
    if (from != to) {
        const unsigned count = env->envArray.Count();
        // A missing from-tag, or one whose index is no position in envArray, makes the global
        // record the destination.
        EnvRecord * dest = from && from->index >= 0 && (unsigned)from->index < count ? env->envArray[from->index]
            : &env->global;
        // A tag of the global environment makes it the source.
        ASSERT(to->index == ENV_INDEX_GLOBAL || (to->index >= 0 && (unsigned)to->index < count));
        const EnvRecord & source = EnvGetRecord(env, to->index);
        // Two different tags may name the same record; copying it onto itself would release names
        // that are still in use.
        if (&source != dest) {
            // The destination is about to hold the source's names, so they are counted for it
            // first and its old ones are then dropped. CopyComponents itself moves only the
            // pointers.
            EnvRecordAddRefNames(source.data);
            EnvRecordReleaseNames(&dest->data);
            CopyComponents(&dest->data, source.data);
        }
    }
    // Done even when from and to were the same and nothing was copied.
    EnvCloudsInvalidate(&env->clouds);
    EnvSkyInvalidate(&env->sky);
}

bool EnvFireworksRunning (const CEnvironment * env) {
    ASSERT(env);
    return env->fireworks != nullptr;
}

void EnvFireworksStart (CEnvironment * env, const wchar_t * const textures[4], const wchar_t skyTexture[],
    const wchar_t sound[], uint32_t mode) {
    ASSERT(env);
    // A second start must not get past here: it would save the night look over the real global
    // record.
    if (env->fireworks)
        return;
    env->fireworks = EnvFireworksCreate(textures, sound, mode);
    env->saved = env->global.data;
    // The saved copy and the global record now hold the same names, so each needs its own
    // reference. That lets the releases below leave the saved names alive.
    EnvRecordAddRefNames(env->saved);
    EnvRecordData & g = env->global.data;
    // Only the fields set here change; the others, among them the fog distances and the wind, keep
    // the map's values.
    g.ambientColor = 0x697476;
    g.ambientIntensity = 0.2f;
    g.diffuseColor = 0x767FFF;
    g.diffuseIntensity = 0.896094f;
    g.sunSize = 0;
    g.hazeDistance = 1.0f;
    g.fogColor = 0;
    g.bloom = 0.6f;
    EnvNameRelease(g.skyCloudTexture);
    // Cleared so that EnvFireworksStop does not release the name a second time.
    g.skyCloudTexture = nullptr;
    EnvNameRelease(g.domeTexture);
    g.domeTexture = nullptr;
    EnvSkyInvalidate(&env->sky);
    EnvSkyPreloadTexture(&env->sky, skyTexture);
}

void EnvFireworksStop (CEnvironment * env) {
    ASSERT(env);
    if (env->fireworks) {
        EnvFireworksDestroy(env->fireworks);
        env->fireworks = nullptr;
        // Drops the references of the night record before it is overwritten; the saved record then
        // returns together with its own.
        EnvRecordReleaseNames(&env->global.data);
        env->global.data = env->saved;
        // Emptied without a release, because its references now belong to the global record.
        env->saved = {};
    }
    EnvSkyInvalidate(&env->sky);
}

//===========================================================================
// Chunk kind 9
//===========================================================================
void EnvChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(map && !map->environment);
    map->environment = EnvCreateDefault(map->params);
}

void EnvChunkDestroy (unsigned, CMap * map) {
    ASSERT(map);
    EnvDestroy(map->environment);
    map->environment = nullptr;
}

int EnvChunkLoad (unsigned, const wchar_t *, unsigned, unsigned bytes, const void * data, const wchar_t names[],
    MsProgress *, CMap * map) {
    ASSERT(map);
    CEnvironment * env = EnvLoad(map->params, bytes, data, names, map->terrain, map->water);
    // The map keeps the environment it had when the chunk cannot be read.
    if (!env) {
        MapLogMsg(2, "Environment chunk could not be read");
        return 0;
    }
    EnvDestroy(map->environment);
    map->environment = env;
    return 1;
}
