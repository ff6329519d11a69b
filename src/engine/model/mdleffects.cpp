// The effects that run in a model's frame after its bones are posed: submodel colours,
// material constants, visibility tracks, particle clouds, cloths, lightnings, streaks
// and lights; the sounds and spawned models that its sequences fire, and the sounds'
// positions; the wind, stopping emission and sound script values.
//
// Track numbers, indexes and counts come from files: each is checked where it is used
// and anything out of range is skipped, never asserted.
#include <algorithm>
#include "engine/model/model_local.h"
#include "engine/model/modelwind.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grtrans.h"

namespace IModel {

namespace {

const unsigned PATH_CHARS        = 260;
const uint32_t CLOUD_STEP_UNITS  = 500;      // clouds update at most once per 5 ms of model time
// Acts along +z, which is down, and is multiplied by the cloth's own factor in MdlAnimateCloths.
const float    CLOTH_GRAVITY     = 980;
const uint32_t EVENT_SOUND_FLAGS = 0x801;
const uint32_t PRIORITY_SOUND    = 0x2000;
// The largest signed 32-bit time, used as a mark: MdlFireSpawnEvents passes over such a spawn, and
// SpawnFrom links its child without the one-shot flag.
const int64_t  SPAWN_AT_BUILD    = 0x7FFFFFFF;
const unsigned SPAWN_MAX_DEPTH   = 8;        // a file that spawns itself stops here
const unsigned VIS_TRACKS_MAX    = 32;       // one bit of the visibility word each

const uint32_t COLOR_FLAG_RAMP     = 0x1;    // clouds and lightnings: the colour is a ramp of their own
const uint32_t COLOR_FLAG_SEQUENCE = 0x4;    // the track follows the sequence time
const uint32_t SEGMENT_FLAG_SEQUENCE = 0x8;
const uint32_t CONST_FLAG_SEQUENCE = 0x1;
const uint32_t CONST_FLAG_SCALAR   = 0x2;
const uint32_t CONST_FLAG_BYTE_OR_COLOR = 0x4;
const uint32_t LIGHTNING_FLAG_TARGET_Z = 0x1;
const uint32_t LIGHTNING_FLAG_PARAMS   = 0x2;

// One wind for all the models; clouds and cloths read it at each of their updates.
MathVec3 s_wind;
// How many ModelCreate calls made by SpawnFrom are running inside one another.
unsigned s_spawnDepth;

// Points (with the translation) or directions into the space of the world transform's
// top. A bone's scale keys may scale one axis more than another, which the stack's own
// inverse leaves out: such a top is inverted in general.
void ToWorldTopSpace (unsigned count, MathVec3 values[], bool points) {
    // Works on the values in place and depends on the current top of the world stack, so the
    // caller has to load the wanted transform first.
    const GrMatrix & top = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    if (!(top.flags & GR_MATRIX_NON_UNIFORM_SCALE)) {
        if (points)
            GrTransformPoints(GR_TRANSFORM_WORLD, true, count, values);
        else
            GrTransformVectors(GR_TRANSFORM_WORLD, true, count, values);
        return;
    }
    // A copy is inverted, so the stack itself is not changed.
    GrMatrix inverse = top;
    GrMatrixInvert(&inverse);
    for (unsigned i = 0; i < count; ++i) {
        MathVec3 out;
        GrMatrixRotateVector(&out, inverse, values[i]);
        // Only points take the translation column; a direction has no place and must stay free of
        // it.
        if (points)
            out = { out.x + inverse.m[0][3], out.y + inverse.m[1][3], out.z + inverse.m[2][3] };
        values[i] = out;
    }
}

// A keyed track of the skeleton: {u32 key, u32 n, n times, n values}.
KeyTrack Keyed (const Items & tracks, uint32_t number) {
    // Numbers count from 1, with 0 for no track, and are not checked here: the caller must have
    // tested 1 to tracks.count. With n = 3 the times take bytes 8 to 19 and the values start at
    // 20.
    const uint8_t * item = tracks.items[number - 1];
    const uint32_t n = MdlWord(item, 1);
    return { item + 8, item + 8 + 4 * (size_t)n, n };
}

// A track that does not follow the sequence runs on its own period.
int64_t TrackTime (const KeyTrack & track, bool followsSequence, const CModel * model) {
    // The test for an empty track has to come first, because the index of the last key, count - 1,
    // would wrap below zero.
    if (followsSequence || !track.count)
        return model->m_play.time;
    return MdlOwnPeriodTime(MdlClock(), MdlI32(track.times), MdlI32(track.times + 4 * (size_t)(track.count - 1)));
}

// Takes the bits of a float where 1 stands for full and cuts the fraction off: 0.5 gives 127.
// Negative values and those that are not numbers give 0, large ones 255. The tests come before the
// cast since C++ leaves the conversion of a float out of range undefined.
uint32_t ColorByte (uint32_t floatBits) {
    float value;
    memcpy(&value, &floatBits, 4);
    value *= 255;
    return value > 0 && value < 256 ? (uint32_t)value : value >= 256 ? 255 : 0;
}

// The parameters are stored as raw words, so the three floats are copied out by their bits rather
// than converted.
MathVec3 Param (const CModel * model, unsigned index) {
    float v[3];
    memcpy(v, model->m_params[index], sizeof(v));
    return { v[0], v[1], v[2] };
}

// The colour of a submodel that no track drives: parameter 3 as red, green and blue under the
// model's applied alpha.
uint32_t DefaultColor (const CModel * model) {
    return model->m_appliedAlpha << 24 | ColorByte(model->m_params[3][0]) << 16
         | ColorByte(model->m_params[3][1]) << 8 | ColorByte(model->m_params[3][2]);
}

// A material's colour track (1-based, 0 none), colour flags and pixel shader id.
struct MaterialColor {
    uint32_t track, flags, shader;
};

// Material numbers run through the layered ones and then the file ones, so with 3 layered
// materials number 4 is file material 1. A number past both gives zeros, which callers read as no
// track.
MaterialColor ColorOf (const GeomData & d, uint32_t material) {
    if (material < d.layeredCount)
        return { d.layered[material].colorTrack, d.layered[material].flags2 & 0xFF, d.layered[material].pixelShaderId };
    if (material - d.layeredCount < d.binaryCount) {
        const BinaryMtl & m = d.binary[material - d.layeredCount];
        // File materials report shader 0, so the shader test in MdlAnimateColors never stops their
        // track.
        return { m.colorTrack, m.flags2 & 0xFF, 0 };
    }
    return { 0, 0, 0 };
}

// A point number out of range gives the origin, so an effect that names no valid point runs at the
// place of its transform.
MathVec3 AttachPosition (const CModel * model, uint32_t point) {
    return point < model->m_attachCount ? model->m_attach[point].position : MathVec3{ 0, 0, 0 };
}

// A point number out of range counts as visible; otherwise an effect without a point could never
// emit.
bool AttachVisible (const CModel * model, uint32_t point) {
    return point >= model->m_attachCount || model->m_attach[point].visible;
}

// The point in world space of an offset from the model's position and orientation.
void PlaceOffset (const CModel * model, const MathVec3 & offset, float out[3]) {
    // The first three columns of each row turn the offset and the fourth adds the model's
    // position.
    float rows[3][4];
    MdlPlacementRows(model->m_position, model->m_forward, model->m_up, 1, rows);
    for (unsigned r = 0; r < 3; ++r)
        out[r] = rows[r][0] * offset.x + rows[r][1] * offset.y + rows[r][2] * offset.z + rows[r][3];
}

// Switches one submodel and, when effectToo is set and the effect model follows the model's
// meshes, its counterpart there. Numbers past the last component are ignored.
void SetSubmodelEnabled (CModel * model, uint32_t submodel, bool on, bool effectToo) {
    if (submodel >= model->m_geom->ComponentCount())
        return;
    GrModelSetSubmodelEnabled(model->m_grModel, submodel, on);
    if (effectToo && (model->m_flags & MODEL_FLAG_HAS_EFFECT_MODEL) && model->m_grEffectModel)
        GrModelSetSubmodelEnabled(model->m_grEffectModel, submodel, on);
}

// The list is a count followed by pairs of type and index, so entry 2 is in words 5 and 6. Each
// index is checked against the table that its type refers to.
void RunVisibilityActions (CModel * model, const uint8_t * list, uint32_t value) {
    const GeomData & d = model->m_geom->d;
    for (uint32_t e = 0; e < MdlWord(list, 0); ++e) {
        const uint32_t type = MdlWord(list, 1 + 2 * e), index = MdlWord(list, 2 + 2 * e);
        switch (type) {
            case 0:
            case 5:
                if (index < d.meshCount)
                    SetSubmodelEnabled(model, index, value != 0, true);
                break;
            case 1:
                if (index < model->m_lights.Count())
                    (value ? GrLightEnable : GrLightDisable)(model->m_lights[index]);
                break;
            case 2:
                // The cloud is not hidden: MdlAnimateClouds reads this and stops its emitters,
                // while the particles already out are still updated.
                if (index < model->m_cloudActive.Count())
                    model->m_cloudActive[index] = value;
                break;
            case 3:
                // Read back through AttachVisible, so it silences the cloud emitters and lightning
                // ends at that point.
                if (index < model->m_attachCount)
                    model->m_attach[index].visible = value;
                break;
            case 4:
                if (index < d.cloths.count)
                    SetSubmodelEnabled(model, d.meshCount + d.clouds.count + index, value != 0, false);
                break;
            default:
                // The reader refuses other types.
                break;
        }
    }
}

// A relative name belongs to the skeleton's folder, but only when the skeleton's own name gives no
// archive id. In all other cases the name is used as it is.
void SoundPath (const CSkeleton * skel, const wchar_t name[], wchar_t path[PATH_CHARS]) {
    if (!ExtractArchiveFileId(skel->m_name, nullptr) && PathIsRelative(name)) {
        wchar_t folder[PATH_CHARS];
        PathGetDirectory(folder, skel->m_name, PATH_CHARS);
        PathCombine(path, folder, name, PATH_CHARS);
    }
    else
        StrCopy(path, name, PATH_CHARS);
}

// Brings a new sound up to the values set so far; later changes reach it through
// ModelSetSoundValue. The key is the upper half of an entry and the value the lower half.
void GiveSoundValues (const CModel * model, HSound sound) {
    for (unsigned v = 0; v < model->m_soundValues.Count(); ++v)
        SndSetScriptValue(sound, (uint32_t)(model->m_soundValues[v] >> 32), (int)(uint32_t)model->m_soundValues[v]);
}

// Moves the sounds to their places; the ended ones are closed, the last taking their place.
void MoveSounds (const CModel * model, TArray<SoundAt> * sounds) {
    // The index moves on only when a sound stays. After a removal the former last sound is in slot
    // i and still has to be moved, so the order of the list is not kept.
    for (unsigned i = 0; i < sounds->Count();) {
        float at[3];
        PlaceOffset(model, (*sounds)[i].offset, at);
        if (SndSetPosition((*sounds)[i].sound, at)) {
            ++i;
            continue;
        }
        HandleCloseSafe((*sounds)[i].sound);
        (*sounds)[i] = sounds->Last();
        sounds->Pop();
    }
}

// Creates the model that a spawn record names and links it to this one. The skeleton passed must
// be the one that the spawn number belongs to, since the records, names and times are all read
// from it.
void SpawnFrom (CModel * model, const CSkeleton * skel, uint32_t spawn) {
    const SkelData & s = skel->d;
    if (spawn >= s.spawnCount)
        return;
    const uint8_t * record = s.spawns + 8ull * spawn;
    const uint32_t number = MdlWord(record, 1);
    // Only records whose first word is 0 are carried out. The depth test ends a chain of files
    // that spawn one another, which would otherwise go on until the stack ran out.
    if (MdlWord(record, 0) || number >= s.spawnNames.count || s_spawnDepth >= SPAWN_MAX_DEPTH)
        return;
    wchar_t path[PATH_CHARS];
    StrCopy(path, s.spawnNames.names[number], PATH_CHARS);
    // For a skeleton without an archive id the name is taken from the skeleton's folder; if
    // PathFromString can't turn the joined path, it is used as joined.
    if (!ExtractArchiveFileId(skel->m_name, nullptr)) {
        wchar_t folder[PATH_CHARS], joined[PATH_CHARS];
        PathGetDirectory(folder, skel->m_name, PATH_CHARS);
        PathCombine(joined, folder, s.spawnNames.names[number], PATH_CHARS);
        if (!PathFromString(path, joined, PATH_CHARS))
            StrCopy(path, joined, PATH_CHARS);
    }
    // Creating the child can lead back here through its own spawns. The count must go up before
    // the call and down right after it, or later spawns would be refused without cause.
    ++s_spawnDepth;
    HModel handle = ModelCreate(path, { 0, 0, 0 }, 0, nullptr);
    --s_spawnDepth;
    CModel * child = ModelFromHandle(handle);
    // A child whose skeleton has attach key 0 is not linked, and nothing here holds on to it after
    // its handle is closed below.
    if (const uint32_t key = child->m_skel->d.attachKey) {
        // A spawn of the build stays as a lasting part of the model; one fired by time is linked
        // as one-shot.
        const bool atBuild = MdlI32(s.spawnTimes + 4ull * spawn) == SPAWN_AT_BUILD;
        MdlLinkChild(model, key, child, atBuild ? 0 : MODEL_LINK_ONE_SHOT);
    }
    HandleClose((HHandle)handle);
}

} // namespace

// The material of each submodel: meshes, clouds, cloths, lightnings, streaks.
uint32_t MdlSubmodelMaterial (const GeomData & d, uint32_t submodel) {
    // Submodels are numbered kind after kind, and each step takes off the count of the kind
    // passed. With 2 meshes, 1 cloud and 1 cloth, submodel 3 becomes 1 and then 0, the first
    // cloth. What is left at the end is taken for a streak without a test, so the number must be
    // below the component count.
    if (submodel < d.meshCount)
        return d.meshes[submodel].material;
    submodel -= d.meshCount;
    if (submodel < d.clouds.count)
        return MdlWord(d.clouds.clouds + 88ull * submodel, 2);
    submodel -= d.clouds.count;
    if (submodel < d.cloths.count)
        return MdlU32(d.cloths.items[submodel] + 8);
    submodel -= d.cloths.count;
    if (submodel < d.lightnings.count)
        return MdlWord(d.lightnings.records + 48ull * submodel, 1);
    submodel -= d.lightnings.count;
    return MdlWord(d.streaks + 16ull * submodel, 1);
}

const MathVec3 & MdlWind () {
    return s_wind;
}

//===========================================================================
// Colours and material constants
//===========================================================================
void MdlAnimateColors (CModel * model) {
    // Colours all submodels but the streaks, which MdlAnimateStreaks colours by itself. A pending
    // change reaches every one of them once; after that only those with a track are written.
    if (!(model->m_flags & (MODEL_FLAG_COLOR_PENDING | MODEL_FLAG_COLOR_TRACKS)))
        return;
    const bool pending = (model->m_flags & MODEL_FLAG_COLOR_PENDING) != 0;
    // Cleared even when the next test leaves, so a pending colour is dropped while the model keeps
    // its fixed tint.
    model->m_flags &= ~MODEL_FLAG_COLOR_PENDING;
    if (model->m_flags & MODEL_FLAG_NO_FADED_SET)
        return;
    const GeomData & d = model->m_geom->d;
    const CSkeleton * skel = MdlSequenceSkeleton(model, model->m_play.sequence);
    const float factor = model->m_appliedAlpha / 255.0f;
    // Each name is the end of its kind's range. With 4 meshes, 2 clouds, 1 cloth and 3 lightnings
    // they are 6, 7 and 10, and cloud submodels are 4 and 5.
    const uint32_t clouds = d.meshCount + d.clouds.count, cloths = clouds + d.cloths.count;
    const uint32_t lightnings = cloths + d.lightnings.count;
    for (uint32_t i = 0; i < lightnings; ++i) {
        const MaterialColor c = ColorOf(d, MdlSubmodelMaterial(d, i));
        // Clouds and lightnings may carry a ramp of their own, and a colour track must then not
        // overwrite it. Meshes and cloths are held back instead by a pixel shader on a layered
        // material.
        const bool ramped = (i >= d.meshCount && i < clouds) || i >= cloths;
        bool tracked = c.track != 0;
        if (ramped)
            tracked = tracked && !(c.flags & COLOR_FLAG_RAMP);
        else if (MdlSubmodelMaterial(d, i) < d.layeredCount)
            tracked = tracked && !c.shader;
        uint32_t color;
        // A track number past the table falls to the next case, white at the model's alpha, so a
        // bad number in the file still fades with the model.
        if (tracked && c.track <= skel->d.colorTracks.count) {
            const KeyTrack track = Keyed(skel->d.colorTracks, c.track);
            color = MdlColorKeyLerp(track, TrackTime(track, (c.flags & COLOR_FLAG_SEQUENCE) != 0, model), factor);
        }
        else if (tracked)
            color = 0x00FFFFFFu | (uint32_t)(factor * 255) << 24;
        else if (pending)
            color = DefaultColor(model);
        else
            continue;
        // Reached only with a colour; a submodel without a track keeps what it has unless a change
        // is pending.
        GrModelSetSubmodelColor(model->m_grModel, i, color);
    }
}

// The value of one material constant at the model's time, from its track (0 without one).
static void ConstantValue (const CModel * model, const Constant & constant, float value[4]) {
    const SkelData & s = model->m_skel->d;
    // The zeros stay when the constant has no track or its number is past the table of its type.
    value[0] = value[1] = value[2] = value[3] = 0;
    const bool follows = (constant.flags & CONST_FLAG_SEQUENCE) != 0;
    const uint32_t n = constant.track;
    if (!n)
        return;
    // Two flags choose among four tables: scalar alone reads floats, scalar with the other flag
    // reads bytes, the other flag alone reads colours, and neither reads vectors. A scalar is
    // spread over all four components, so the shader may read any of them.
    if (constant.flags & CONST_FLAG_SCALAR) {
        float v = 0;
        if ((constant.flags & CONST_FLAG_BYTE_OR_COLOR) && n <= s.byteTracks.count) {
            const KeyTrack track = Keyed(s.byteTracks, n);
            v = MdlByteKeyLerp(track, TrackTime(track, follows, model)) / 255.0f;
        }
        else if (!(constant.flags & CONST_FLAG_BYTE_OR_COLOR) && n <= s.floatTracks.count) {
            const KeyTrack track = Keyed(s.floatTracks, n);
            v = MdlScalarKeyLerp(track, TrackTime(track, follows, model));
        }
        value[0] = value[1] = value[2] = value[3] = v;
    }
    else if (constant.flags & CONST_FLAG_BYTE_OR_COLOR) {
        if (n <= s.colorTracks.count) {
            const KeyTrack track = Keyed(s.colorTracks, n);
            const uint32_t color = MdlColorKeyLerp(track, TrackTime(track, follows, model), 1);
            // The packed colour has alpha in its top byte, but the constant wants red first and
            // alpha last: 0x80FF0000 gives (1, 0, 0, 0.502). The factor 1 above keeps the model's
            // own fading out of it.
            value[0] = (color >> 16 & 0xFF) / 255.0f;
            value[1] = (color >> 8 & 0xFF) / 255.0f;
            value[2] = (color & 0xFF) / 255.0f;
            value[3] = (color >> 24) / 255.0f;
        }
    }
    else if (n <= s.vectorTracks.count) {
        const KeyTrack track = Keyed(s.vectorTracks, n);
        const MathVec4 v = MdlVec4KeyLerp(track, TrackTime(track, follows, model));
        value[0] = v.x;
        value[1] = v.y;
        value[2] = v.z;
        value[3] = v.w;
    }
}

// Sets the animated constants per submodel, so a material shared by several submodels is written
// once for each of them.
void MdlAnimateMaterialConstants (CModel * model) {
    if (!(model->m_flags & MODEL_FLAG_BINARY_MATERIALS))
        return;
    // The material set drawn decides which constants animation drives: a material's own,
    // or those its material effect names.
    const bool faded = !(model->m_flags & MODEL_FLAG_NO_FADED_SET) && model->m_appliedAlpha < 255;
    // A model without a faded set goes on with the opaque one, also while it is transparent.
    const MtlSet * set = faded && model->m_iFadedMtls ? model->m_iFadedMtls : model->m_iOpaqueMtls;
    if (!set)
        return;
    const GeomData & d = model->m_geom->d;
    for (uint32_t i = 0; i < model->m_geom->ComponentCount(); ++i) {
        const uint32_t material = MdlSubmodelMaterial(d, i);
        // Layered materials come first in the numbering and have no constants; the upper test
        // keeps a bad material number out of the set's arrays.
        if (material < d.layeredCount || material >= set->m_count)
            continue;
        // The stretch of m_constants that was recorded when the set was filled; an empty one means
        // that nothing is animated.
        for (uint32_t c = set->m_firstConst[material]; c < set->m_endConst[material]; ++c) {
            const uint32_t index = set->m_constants[c];
            if (index >= d.constCount)
                continue;
            float value[4];
            ConstantValue(model, d.constants[index], value);
            GrModelSetSubmodelConstant(model->m_grModel, i, d.constants[index].constId, value);
        }
    }
}

//===========================================================================
// Visibility
//===========================================================================
void MdlApplyVisibilityTracks (CModel * model) {
    // Works out each track's state, compares it with its bit in the visibility word and runs the
    // track's actions only when the two differ. Something switched by hand therefore stays so
    // until the track next changes.
    const SkelData & s = MdlSequenceSkeleton(model, model->m_play.sequence)->d;
    const GeomData & d = model->m_geom->d;
    // The list is made on the first call, or again when the number of clouds changes, with all of
    // them on; tracks then only have to switch clouds off.
    if (model->m_cloudActive.Count() != model->m_clouds.Count()) {
        model->m_cloudActive.SetCount(model->m_clouds.Count());
        for (unsigned i = 0; i < model->m_cloudActive.Count(); ++i)
            model->m_cloudActive[i] = 1;
    }
    const uint32_t tracks = std::min(s.visTracks.count, VIS_TRACKS_MAX);
    for (uint32_t i = 0; i < tracks; ++i) {
        const uint8_t * track = s.visTracks.items[i];
        const uint32_t gate = MdlWord(track, 0), n = MdlWord(track, 1), initial = MdlWord(track, 2);
        // A track can be on only while the track that its gate names is on. Tracks are handled in
        // order, so a gate with a lower number already has this frame's state and a higher one
        // still that of the frame before.
        bool on = gate < VIS_TRACKS_MAX && (model->m_visibility >> gate & 1) && n;
        // Each key flips the state, so the step's parity is compared with the initial value. With
        // initial 1, step 0 gives on and step 1 gives off.
        if (on)
            on = (MdlKeyFindStep(track + 12, n, model->m_play.time) & 1) != (initial & 1);
        const uint32_t bit = 1u << i;
        if (on == ((model->m_visibility & bit) != 0))
            continue;
        model->m_visibility ^= bit;
        // The bit is kept even for a track without a list, since other tracks may be gated by it.
        if (i < d.visLists.count)
            RunVisibilityActions(model, d.visLists.items[i], on ? 1 : 0);
    }
}

//===========================================================================
// Clouds, cloths, lightnings, streaks, lights
//===========================================================================
bool MdlAnimateClouds (CModel * model, int32_t units) {
    // Short frames add up until a step is due. Two frames of 300 units make the first return early
    // and the second update by 600 units, or 0.006 seconds.
    model->m_cloudTime += (uint32_t)units;
    // Nothing is known about the particles between steps, so the answer is true, lest the caller
    // take the clouds for finished.
    if (model->m_cloudTime < CLOUD_STEP_UNITS)
        return true;
    const Clouds & c = model->m_geom->d.clouds;
    bool alive = false;
    TArray<uint32_t> enabled;
    for (uint32_t cloud = 0; cloud < model->m_clouds.Count(); ++cloud) {
        const uint32_t emitters = MdlWord(c.clouds + 88ull * cloud, 20);
        enabled.SetCount(emitters);
        for (uint32_t k = 0; k < emitters; ++k)
            enabled[k] = 0;
        // The emitters of all the clouds are in one table and each names its cloud and its slot.
        // Slots that no emitter names stay off.
        for (uint32_t e = 0; e < c.emitterCount; ++e) {
            if (c.emitterCloud[e] != cloud || c.emitterIndex[e] >= emitters)
                continue;
            const bool emits = (cloud >= model->m_cloudActive.Count() || model->m_cloudActive[cloud])
                            && AttachVisible(model, MdlWord(c.emitters + 80ull * e, 4));
            enabled[c.emitterIndex[e]] = emits;
            // A cloud counts as alive while one of its emitters may emit, even if no particle is
            // out yet.
            alive |= emits;
        }
        if (GrCloudUpdate(model->m_clouds[cloud], model->m_cloudTime * 0.00001f, &s_wind, emitters, enabled.Ptr()))
            alive = true;
    }
    // The whole gathered time was used above, so none is carried over.
    model->m_cloudTime = 0;
    return alive;
}

void MdlAnimateCloths (CModel * model, int32_t units, bool allowSwitching) {
    const GeomData & d = model->m_geom->d;
    // Any level of detail bit other than the first asks for the reduced cloths.
    const bool reduced = (model->m_flags2 & (MODEL_FLAG2_LOD_MASK & ~MODEL_FLAG2_LOD_1)) != 0;
    // Compares the wish with the state kept in the flags. When switching is not allowed the kept
    // state stays, so the change is made at a later call that allows it.
    const bool change = allowSwitching && ((model->m_flags2 & MODEL_FLAG2_CLOTH_REDUCED) != 0) != reduced;
    for (uint32_t i = 0; i < model->m_cloths.Count() && i < d.cloths.count; ++i) {
        const uint8_t * r = d.cloths.items[i];
        const float w = MdlF32(r + 13);
        const uint32_t rigidness = r[17];
        if (change)
            GrClothSetLod(model->m_cloths[i], reduced ? 1 : 0);
        // Wind is divided by the cloth's factor and gravity multiplied by it: with w = 2 a wind of
        // 10 pushes with 5 while gravity pulls with 1960. A factor of 0 turns both off instead of
        // dividing by zero.
        const float k = w != 0 ? 1 / w : 0;
        const MathVec3 force = { s_wind.x * k, s_wind.y * k, s_wind.z * k + CLOTH_GRAVITY * w };
        GrClothUpdate(model->m_cloths[i], units * 0.00001f, rigidness, model->m_grModel,
            d.meshCount + d.clouds.count + i, force, w);
    }
    // Written after the loop, so that every cloth gets the same switch in the same call.
    if (change)
        model->m_flags2 = (model->m_flags2 & ~MODEL_FLAG2_CLOTH_REDUCED) | (reduced ? MODEL_FLAG2_CLOTH_REDUCED : 0);
}

void MdlAnimateLightnings (CModel * model, int32_t units) {
    const Lightnings & l = model->m_geom->d.lightnings;
    // Arcs and branches of all the lightnings are in two common tables in the lightnings' order,
    // so these two run on from one to the next. If the first has 2 arcs and the second 3, the
    // second uses arcs 2 to 4.
    uint32_t arc = 0, branch = 0;
    for (uint32_t i = 0; i < l.count && i < model->m_lightnings.Count(); ++i) {
        const uint8_t * r = l.records + 48ull * i;
        const uint32_t flags = MdlWord(r, 0);
        uint32_t sources = 0, targets = 0;
        for (uint32_t k = 0; k < MdlWord(r, 10) && arc < l.arcCount; ++k, ++arc) {
            const uint8_t * a = l.arcs + 24ull * arc;
            MathVec3 point = AttachPosition(model, MdlWord(a, 0));
            // With this flag the start comes from parameter 1, which is in world space and has to
            // be brought into the space of the current transform, where the attach points already
            // are.
            if (flags & LIGHTNING_FLAG_PARAMS) {
                point = Param(model, 1);
                ToWorldTopSpace(1, &point, true);
            }
            // The mask has 32 bits, and shifting by 32 or more is undefined. Ends beyond that are
            // still set up but never marked as on.
            if (AttachVisible(model, MdlWord(a, 0)) && k < 32)
                sources |= 1u << k;
            // Kinds above 2 from the file are treated as kind 0.
            const uint32_t kind = MdlWord(a, 1) <= 2 ? MdlWord(a, 1) : 0;
            GrLightningSetSource(model->m_lightnings[i], k, kind, MdlWordF(a, 2), MdlWordF(a, 3), MdlWordF(a, 4), point,
                MdlWord(a, 5));
        }
        for (uint32_t k = 0; k < MdlWord(r, 11) && branch < l.branchCount; ++k, ++branch) {
            const uint8_t * b = l.branches + 16ull * branch;
            MathVec3 point = AttachPosition(model, MdlWord(b, 0));
            // Worked out for every branch because either flag may need it: one takes the whole
            // point, the other only its height.
            MathVec3 aim = Param(model, 2);
            ToWorldTopSpace(1, &aim, true);
            if (flags & LIGHTNING_FLAG_PARAMS)
                point = aim;
            if (flags & LIGHTNING_FLAG_TARGET_Z)
                point.z = aim.z;
            if (AttachVisible(model, MdlWord(b, 0)) && k < 32)
                targets |= 1u << k;
            const uint32_t kind = MdlWord(b, 1) <= 2 ? MdlWord(b, 1) : 0;
            GrLightningSetTarget(model->m_lightnings[i], k, kind, MdlWordF(b, 2), MdlWordF(b, 3), point);
        }
        // Called after all the ends are set, so the lightning moves on with this frame's
        // positions. Hidden ends are told through the two masks.
        GrLightningUpdate(model->m_lightnings[i], units * 0.00001f, sources, targets);
    }
}

void MdlAnimateStreaks (CModel * model, int32_t units) {
    const GeomData & d = model->m_geom->d;
    const SkelData & s = model->m_skel->d;
    TArray<uint32_t> emitters;
    // The next free emitter number of each streak. Segments are met in the same order in every
    // frame, so each keeps its number.
    emitters.SetCount(model->m_streaks.Count());
    for (unsigned i = 0; i < emitters.Count(); ++i)
        emitters[i] = 0;
    for (uint32_t g = 0; g < d.segmentCount && g < model->m_segmentColorTrack.Count(); ++g) {
        const uint8_t * seg = d.segments + 84ull * g;
        const uint32_t streak = MdlWord(seg, 1);
        if (streak >= model->m_streaks.Count())
            continue;
        const uint32_t emitter = emitters[streak]++;
        const uint32_t bone = MdlWord(d.streaks + 16ull * streak, 2);
        // Every push needs its pop below, so nothing between the two may leave the loop.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrModelLoadTransform(model->m_grModel, bone == 0xFFFFFFFF ? d.boneNeed : bone);
        MathVec3 points[2] = { AttachPosition(model, MdlWord(seg, 3)), AttachPosition(model, MdlWord(seg, 4)) };
        MathVec3 vectors[2] = {};
        // Vectors come in pairs, two per segment; a segment without a pair moves with zero
        // vectors.
        if (2 * g + 1 < model->m_segmentVectors.Count()) {
            vectors[0] = model->m_segmentVectors[2 * g];
            vectors[1] = model->m_segmentVectors[2 * g + 1];
        }
        // The ends are brought into the space of the streak's bone, which the line above loaded.
        // The vectors are directions and go without the translation.
        ToWorldTopSpace(2, points, true);
        ToWorldTopSpace(2, vectors, false);
        GrStreakUpdateEmitter(model->m_streaks[streak], emitter, units * 0.00001f, points[0], vectors[0], points[1],
            vectors[1]);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        const uint32_t number = model->m_segmentColorTrack[g];
        // Number 0 or one past the table leaves the emitter's colour as it was.
        if (number && number <= s.colorTracks.count) {
            const KeyTrack track = Keyed(s.colorTracks, number);
            const uint32_t color = MdlColorKeyLerp(track, TrackTime(track, (seg[0] & SEGMENT_FLAG_SEQUENCE) != 0, model),
                model->m_appliedAlpha / 255.0f);
            GrStreakSetEmitterColor(model->m_streaks[streak], emitter, color);
        }
    }
    // Done last, when all the emitters of every streak are in place, as several segments may feed
    // one streak.
    for (unsigned i = 0; i < model->m_streaks.Count(); ++i)
        GrStreakUpdateBounds(model->m_streaks[i]);
}

// Drives each keyed light from its track at the given time. Light numbers count from 1 and must
// fit both the file's lights and those created for the instance.
void MdlAnimateLights (CModel * model, int64_t time) {
    const GeomData & d = model->m_geom->d;
    for (uint32_t t = 0; t < d.lightTracks.count; ++t) {
        const uint8_t * track = d.lightTracks.items[t];
        const uint32_t number = MdlWord(track, 0);
        if (!number || number > d.lightCount || number > model->m_lights.Count())
            continue;
        const Light & light = d.lights[number - 1];
        // Starts from the light's stored values, so a channel without keys keeps them.
        uint8_t color[3] = { light.color[0], light.color[1], light.color[2] };
        float values[3] = { light.intensity, light.nearDistance, light.farDistance };
        const uint8_t * at = track + 24;
        const uint32_t colorKeys = MdlWord(track, 2);
        if (colorKeys)
            MdlColor3KeyLerp({ at, at + 4 * (size_t)colorKeys, colorKeys }, time, color);
        // A colour key takes 7 bytes, a 4-byte time and 3 bytes of colour. With 2 of them the next
        // block starts at byte 38 of the track, so what follows can't be read as aligned words.
        at += (size_t)colorKeys * 7;
        for (unsigned k = 0; k < 3; ++k) {
            const uint32_t keys = MdlWord(track, 3 + k);
            if (keys)
                values[k] = MdlScalarKeyLerp({ at, at + 4 * (size_t)keys, keys }, time);
            // The blocks for intensity, near and far distance follow one another, 8 bytes per key.
            // The step is needed for each of them, or the next one would be read from the wrong
            // place.
            at += (size_t)keys * 8;
        }
        const uint32_t argb = 0xFF000000u | (uint32_t)color[0] << 16 | (uint32_t)color[1] << 8 | color[2];
        HGrLight handle = model->m_lights[number - 1];
        GrLightSetDiffuse(handle, argb, values[0]);
        // A far distance of 0 leaves the range of the light unchanged.
        if (values[2] != 0)
            GrLightSetRange(handle, values[1], values[2]);
    }
}

//===========================================================================
// Sounds and spawns
//===========================================================================
void MdlFireSoundEvents (CModel * model, int64_t from, int64_t to, const PlayState * state) {
    // Plays the sounds of the running sequence whose time is at or after from and before to. As
    // the end is excluded, windows that join each other fire every event once.
    const SkelData & s = model->m_skel->d;
    if ((model->m_flags & MODEL_CREATE_NO_SOUNDS) || !s.soundEventCount || !state->sequence || from >= to)
        return;
    // The sequence's index comes from its place in the model's own table; a place outside that
    // table has no events here.
    const ptrdiff_t position = state->sequence - s.sequences;
    if (position < 0 || (uint64_t)position >= s.sequenceCount)
        return;
    const uint32_t sequence = (uint32_t)position;
    // Finds the first event of the sequence, which needs the events sorted by sequence. For 0, 0,
    // 2, 2, 5 and sequence 2 the search ends at index 2.
    uint32_t lo = 0, hi = s.soundEventCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (MdlU32(s.soundSequences + 4ull * mid) < sequence)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t i = lo; i < s.soundEventCount && MdlU32(s.soundSequences + 4ull * i) == sequence; ++i) {
        const uint8_t * event = s.soundEvents + 18ull * i;
        const int64_t time = MdlI32(event);
        // The search can stop here because a sequence's events are also in order of time.
        if (time >= to)
            break;
        const uint32_t name = MdlU32(event + 4);
        if (time < from || name >= s.soundNames.count)
            continue;
        wchar_t path[PATH_CHARS];
        SoundPath(model->m_skel, s.soundNames.names[name], path);
        SoundAt sound;
        sound.offset = { (float)(int16_t)MdlU16(event + 12), (float)(int16_t)MdlU16(event + 14),
                         (float)(int16_t)MdlU16(event + 16) };
        float at[3];
        PlaceOffset(model, sound.offset, at);
        const uint32_t flags = EVENT_SOUND_FLAGS | ((model->m_flags & MODEL_CREATE_PRIORITY_SOUNDS) ? PRIORITY_SOUND : 0);
        // The event's float at byte 8 is passed on with the position; it is the range that the
        // sound view draws.
        sound.sound = SndPlayAt(path, flags, at, MdlF32(event + 8));
        model->m_eventSounds.Add(sound);
        // Has to follow the play call, as the values set on the model before now are not known to
        // a new sound.
        GiveSoundValues(model, sound.sound);
        model->m_flags |= MODEL_FLAG_BUILD_SOUNDS;
    }
}

// Drops the sounds that have ended and moves the others with the model. The flag is worked out
// anew, so it is set afterwards only if a sound is left in either list.
void MdlUpdateSoundPositions (CModel * model) {
    model->m_flags &= ~MODEL_FLAG_BUILD_SOUNDS;
    MoveSounds(model, &model->m_eventSounds);
    MoveSounds(model, &model->m_buildSounds);
    if (model->m_eventSounds.Count() || model->m_buildSounds.Count())
        model->m_flags |= MODEL_FLAG_BUILD_SOUNDS;
}

void MdlFireSpawnEvents (CModel * model, int64_t from, int64_t to, const PlayState * state) {
    // The spawns come from the skeleton that the sequence belongs to, which need not be the
    // model's own, and the same skeleton is handed on for the names.
    const CSkeleton * skel = MdlSequenceSkeleton(model, state->sequence);
    const SkelData & s = skel->d;
    for (uint32_t i = 0; i < s.spawnCount; ++i) {
        const int64_t t = MdlI32(s.spawnTimes + 4ull * i);
        // The creation event spawns at the build, never again.
        if (t >= from && t < to && t != SPAWN_AT_BUILD)
            SpawnFrom(model, skel, i);
    }
}

// Fires one spawn of the model's own skeleton without looking at its time, so it also works for
// those marked for the build.
void MdlSpawnModel (CModel * model, uint32_t spawn) {
    SpawnFrom(model, model->m_skel, spawn);
}

// Returns the longest time that particles will still live, over this model and everything linked
// below it. With set false it only asks; with set true it also stops the emitters on the way. A
// model without clouds or children gives 0.
float MdlStopEmitting (CModel * model, bool set) {
    if (set)
        model->m_flags |= MODEL_FLAG_STOP_EMITTING;
    float life = 0;
    for (unsigned i = 0; i < model->m_clouds.Count(); ++i)
        life = std::max(life, set ? GrCloudStopEmitters(model->m_clouds[i]) : GrCloudGetRemainingLife(model->m_clouds[i]));
    // Goes down through the linked models, so the links must not form a circle.
    for (uint32_t a = 0; a < model->m_attachCount; ++a) {
        const TArray<CModel *> * linked = model->m_attach[a].linked;
        for (unsigned i = 0; linked && i < linked->Count(); ++i)
            life = std::max(life, MdlStopEmitting((*linked)[i], set));
    }
    return life;
}

} // namespace IModel

using namespace IModel;

// Takes effect at each cloud's or cloth's next update; nothing is pushed to them from here.
void ModelSetWind (const MathVec3 & wind) {
    s_wind = wind;
}

MathVec3 ModelGetWind () {
    return s_wind;
}

float ModelStopEmitting (HModel handle, bool set) {
    return MdlStopEmitting(ModelFromHandle(handle), set);
}

// Stores a script value for the sounds that the model starts later and passes it on to those it
// already has.
void ModelSetSoundValue (HModel handle, uint32_t key, uint32_t value) {
    CModel * model = ModelFromHandle(handle);
    TArray<uint64_t> & values = model->m_soundValues;
    unsigned lo = 0, hi = values.Count();
    // The entries are sorted by key, and this finds the key's place or the place where it belongs.
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        if ((uint32_t)(values[mid] >> 32) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The key is in the upper half, so entries sorted as whole numbers are sorted by key as well.
    const uint64_t entry = (uint64_t)key << 32 | value;
    if (lo < values.Count() && (uint32_t)(values[lo] >> 32) == key) {
        // An unchanged value returns at once and saves the calls to every sound below.
        if (values[lo] == entry)
            return;
        values[lo] = entry;
    }
    else
        values.Insert(entry, lo);
    for (unsigned i = 0; i < model->m_eventSounds.Count(); ++i)
        SndSetScriptValue(model->m_eventSounds[i].sound, key, (int)value);
    for (unsigned i = 0; i < model->m_buildSounds.Count(); ++i)
        SndSetScriptValue(model->m_buildSounds[i].sound, key, (int)value);
}
