// Model animation: the model clock, key tracks and their interpolation, the advance
// of play states (loops, holds, one-shots and their event windows) and blends, and
// the posing of a model's bones, attachment points, texture tracks and linked models
// on the world transform stack.
//
// Key data comes from files: nothing read from a track or a sequence is asserted.
// Equal key times act as a step, a track of one key is a constant, and a loop whose
// start is at or past its end holds at the end. Times are summed in 64 bits, and the
// clock itself is 64-bit, so tracks on their own period never see it wrap.
#include <algorithm>
#include <cmath>
#include "engine/model/model_local.h"
#include "engine/model/mdlexpand.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/gr/grtrans.h"

namespace IModel {

namespace {

const double   UNITS_PER_SECOND = 100000;
const int32_t  PURGE_UNITS      = 1000000;   // files nobody uses are purged every 10 s of model time
const int64_t  FADE_IN_UNITS    = 40000;
const int64_t  TRANSITION_UNITS = 20000;     // a sequence longer than this cross-fades its loop seam
const int64_t  SEAM_UNITS       = 10000;
// Open levels of a skeleton's chains: deeper chains are cut here, as when skeletons were
// posed on the world stack (below its limit of 29 pushes, with room for the caller's).
const uint32_t POSE_MAX_DEPTH   = 24;

const uint32_t BONE_PARENT_STEP_MASK = 0xFF;
const uint32_t BONE_ATTACH_SHIFT     = 8;
const uint32_t BONE_ATTACH_MASK      = 0x1F;
const uint32_t BONE_LIGHT            = 0x04000000;
const uint32_t BONE_NO_SLOT          = 0x10000000;
const uint32_t BONE_SPHERICAL        = 0x40000000;
const uint32_t BONE_CYLINDRICAL      = 0x80000000;

const uint32_t TEXTRACK_OWN_PERIOD   = 0x08000000;
const uint32_t TEXTRACK_PROJECTION   = 0x20000000;

const uint32_t CLASS_ALWAYS_LINKED   = 0x04;   // animated even while its point is hidden
const uint32_t CLASS_PARTICLES       = 0xF2;
const uint32_t CLASS_AT_POSITION     = 0x40;   // placed at the parent's position
const uint32_t CLASS_AT_PLACEMENT    = 0x80;   // placed at the parent's placement

int64_t s_clock;
int32_t s_purgeUnits;

int32_t ToUnits (float seconds) {
    const double units = std::trunc((double)seconds * UNITS_PER_SECOND);
    if (!(units > 0))
        return 0;
    return units < INT32_MAX ? (int32_t)units : INT32_MAX;
}

inline int64_t KeyTime (const uint8_t * times, uint32_t i) {
    return MdlI32(times + 4 * i);
}

// With keyTimes[0] <= t < keyTimes[count - 1]: the last key at or before t, found by
// halving (it holds for any order of times, so no data can break it).
inline uint32_t Halve (const uint8_t * keyTimes, uint32_t count, int64_t t) {
    uint32_t lo = 0, hi = count - 1;
    while (hi - lo >= 2) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (KeyTime(keyTimes, mid) > t)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// The key search and the interpolations, inline here: a skeleton samples three tracks a
// bone every frame.
inline float KeyFind (const uint8_t * keyTimes, uint32_t count, int64_t t, uint32_t * index) {
    *index = 0;
    if (count < 2 || t <= KeyTime(keyTimes, 0))
        return 0;
    if (t >= KeyTime(keyTimes, count - 1)) {
        *index = count - 2;
        return 1;
    }
    // keyTimes[lo] <= t < keyTimes[lo + 1]: the span is never empty.
    const uint32_t lo = Halve(keyTimes, count, t);
    *index = lo;
    const int64_t from = KeyTime(keyTimes, lo);
    return (float)(t - from) / (float)(KeyTime(keyTimes, lo + 1) - from);
}

// The two keys around t (the same key for a one-key track) and the fraction between.
inline float KeyPair (const KeyTrack & track, int64_t t, uint32_t valueBytes, const uint8_t ** a, const uint8_t ** b) {
    uint32_t index;
    const float f = KeyFind(track.times, track.count, t, &index);
    *a = track.values + (size_t)index * valueBytes;
    *b = track.count > 1 ? *a + valueBytes : *a;
    return f;
}

inline float Lerp (float a, float b, float f) {
    return a + f * (b - a);
}

inline void QuatNlerp (const MathVec4 & a, const MathVec4 & b, float t, MathVec4 * out) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const float s = dot < 0 ? -t : t;
    const float r = 1 - t;
    const MathVec4 q = { r * a.x + s * b.x, r * a.y + s * b.y, r * a.z + s * b.z, r * a.w + s * b.w };
    const float m = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    float k;
    if (m > 1.1f || m < 0.9f)
        k = m > 0 ? 1 / std::sqrt(m) : 0;
    else {
        // Two Newton steps of the reciprocal square root from 1.
        const float e = 3 - m;
        k = e * (12 - m * e * e) / 16;
    }
    *out = { k * q.x, k * q.y, k * q.z, k * q.w };
}

inline void QuatToRows (const MathVec4 & q, const MathVec3 & p, float rows[3][4]) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float r[3][4] = {
        { 1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, p.x },
        { 2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, p.y },
        { 2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, p.z },
    };
    memcpy(rows, r, sizeof(r));
}

inline MathVec3 Vec3At (const KeyTrack & track, int64_t t) {
    const uint8_t * a, * b;
    const float f = KeyPair(track, t, 12, &a, &b);
    return { Lerp(MdlF32(a), MdlF32(b), f), Lerp(MdlF32(a + 4), MdlF32(b + 4), f), Lerp(MdlF32(a + 8), MdlF32(b + 8), f) };
}

inline MathVec4 QuatAt (const KeyTrack & track, int64_t t) {
    const uint8_t * a, * b;
    const float f = KeyPair(track, t, 16, &a, &b);
    const MathVec4 qa = { MdlF32(a), MdlF32(a + 4), MdlF32(a + 8), MdlF32(a + 12) };
    const MathVec4 qb = { MdlF32(b), MdlF32(b + 4), MdlF32(b + 8), MdlF32(b + 12) };
    MathVec4 q;
    QuatNlerp(qa, qb, f, &q);
    return q;
}

uint8_t ByteOf (float value) {
    return value <= 0 ? 0 : value >= 255 ? 255 : (uint8_t)value;
}

// A run of count keys: the times, then the values.
KeyTrack TrackAt (const uint8_t ** at, uint32_t count, uint32_t valueBytes) {
    KeyTrack track = { *at, *at + 4 * (size_t)count, count };
    *at += (size_t)count * (4 + valueBytes);
    return track;
}

struct BoneTracks {
    KeyTrack translation, rotation, scale;
};

BoneTracks BoneTracksOf (const CSkeleton * skel, uint32_t bone) {
    const uint8_t * block = skel->d.boneKeys.items[bone];
    const uint8_t * at = block + 6;
    BoneTracks tracks;
    tracks.translation = TrackAt(&at, MdlU16(block), 12);
    tracks.rotation = TrackAt(&at, MdlU16(block + 2), 16);
    tracks.scale = TrackAt(&at, MdlU16(block + 4), 12);
    return tracks;
}

struct Bone {
    MathVec3 pivot;
    uint32_t flags;
};

Bone BoneOf (const CSkeleton * skel, uint32_t i) {
    const uint8_t * r = skel->d.bones + 16 * i;
    return { { MdlF32(r), MdlF32(r + 4), MdlF32(r + 8) }, MdlU32(r + 12) };
}

MathVec3 Add (const MathVec3 & a, const MathVec3 & b) {
    return { a.x + b.x, a.y + b.y, a.z + b.z };
}

MathVec3 Scaled (const MathVec3 & v, float k) {
    return { v.x * k, v.y * k, v.z * k };
}

void MultiplyRows (const float rows[3][4]) {
    GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
}

// Bones are posed on matrices of their own rather than on the world stack: a bone pays
// for no push, pop or stack slot, and is built where its slot is stored from.
void MultiplyBone (GrMatrix * m, const float rows[3][4], uint32_t flags) {
    const GrMatrix before = *m;
    GrMatrixMultiplyRows(m, before, rows[0], rows[1], rows[2], flags);
}

// `out` (not `parent`) becomes the bone's matrix: the parent's with the rotation (or
// translation alone), then billboard and scale; with `pivot`, last the translation by
// minus the pivot. The common bone (no billboard, a drawable scale) is one product.
void ApplyBone (const GrMatrix & parent, GrMatrix * out, uint32_t flags, bool rotated, const MathVec4 & q,
                const MathVec3 & t, bool scaled, const MathVec3 & s, const MathVec3 * pivot) {
    const bool billboard = (flags & (BONE_SPHERICAL | BONE_CYLINDRICAL)) != 0;
    const bool scalable = s.x > 0 && s.y > 0 && s.z > 0;
    if (!billboard && (scalable || !scaled)) {
        // In named floats rather than an array of rows: built by scalar stores and read
        // back by the vectorised product, an array costs a stalled load a row.
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        const float sx = scaled ? s.x : 1, sy = scaled ? s.y : 1, sz = scaled ? s.z : 1;
        const float a00 = (1 - 2 * y * y - 2 * z * z) * sx, a01 = (2 * x * y + 2 * z * w) * sy;
        const float a02 = (2 * x * z - 2 * y * w) * sz, a10 = (2 * x * y - 2 * z * w) * sx;
        const float a11 = (1 - 2 * x * x - 2 * z * z) * sy, a12 = (2 * y * z + 2 * x * w) * sz;
        const float a20 = (2 * x * z + 2 * y * w) * sx, a21 = (2 * y * z - 2 * x * w) * sy;
        const float a22 = (1 - 2 * x * x - 2 * y * y) * sz;
        float a03 = t.x, a13 = t.y, a23 = t.z;
        if (pivot) {
            // The pivot moves back to the origin last: t - RS p.
            a03 -= a00 * pivot->x + a01 * pivot->y + a02 * pivot->z;
            a13 -= a10 * pivot->x + a11 * pivot->y + a12 * pivot->z;
            a23 -= a20 * pivot->x + a21 * pivot->y + a22 * pivot->z;
        }
        const uint32_t rowFlags = (rotated ? GR_MATRIX_ROTATION : 0) | (scaled ? GrMatrixScaleVectorFlags(s) : 0);
        GrMatrix posed;
        for (unsigned i = 0; i < 3; ++i) {
            const float p0 = parent.m[i][0], p1 = parent.m[i][1], p2 = parent.m[i][2];
            posed.m[i][0] = p0 * a00 + p1 * a10 + p2 * a20;
            posed.m[i][1] = p0 * a01 + p1 * a11 + p2 * a21;
            posed.m[i][2] = p0 * a02 + p1 * a12 + p2 * a22;
            posed.m[i][3] = p0 * a03 + p1 * a13 + p2 * a23 + parent.m[i][3];
        }
        posed.flags = parent.flags | rowFlags;
        *out = posed;
        return;
    }
    if (rotated) {
        float rows[3][4];
        QuatToRows(q, t, rows);
        GrMatrixMultiplyRows(out, parent, rows[0], rows[1], rows[2], GR_MATRIX_ROTATION);
    }
    else
        GrMatrixPreTranslate(out, parent, t);
    if (billboard) {
        GrMatrixStrip(out, GR_NORMALIZE_ROTATION);
        const ModelView & view = MdlViewTop();
        MultiplyBone(out, (flags & BONE_CYLINDRICAL) ? view.cylindrical : view.spherical, GR_MATRIX_ROTATION);
    }
    if (scaled) {
        if (scalable) {
            const float rows[3][4] = { { s.x, 0, 0, 0 }, { 0, s.y, 0, 0 }, { 0, 0, s.z, 0 } };
            MultiplyBone(out, rows, GrMatrixScaleVectorFlags(s));
        }
        else {
            // A scale track of the file may hold zero, negative or NaN keys, which no bone
            // can be drawn with: the bone keeps its size (logged once, not every frame).
            static bool s_logged;
            if (!s_logged)
                LogMsg(2, "Model: bone scale (%g, %g, %g) is not positive: left unscaled", s.x, s.y, s.z);
            s_logged = true;
        }
    }
    if (pivot)
        GrMatrixPreTranslate(out, *out, Scaled(*pivot, -1));
}

void PoseBone (const GrMatrix & parent, GrMatrix * out, const CSkeleton * skel, uint32_t i, int64_t time,
               const MathVec3 * pivot) {
    const Bone bone = BoneOf(skel, i);
    const BoneTracks tracks = BoneTracksOf(skel, i);
    MathVec3 t = bone.pivot;
    if (tracks.translation.count)
        t = Add(t, Vec3At(tracks.translation, time));
    const MathVec4 q = tracks.rotation.count ? QuatAt(tracks.rotation, time) : MathVec4{ 0, 0, 0, 1 };
    const MathVec3 s = tracks.scale.count ? Vec3At(tracks.scale, time) : MathVec3{ 1, 1, 1 };
    ApplyBone(parent, out, bone.flags, tracks.rotation.count != 0, q, t, tracks.scale.count != 0, s, pivot);
}

// Bone i of skeleton a at time ta blended with the same bone of b at tb by weight w.
void PoseBoneBlended (const GrMatrix & parent, GrMatrix * out, const CSkeleton * a, const CSkeleton * b, uint32_t i,
                      int64_t ta, int64_t tb, float w, const MathVec3 * pivot) {
    const Bone bone = BoneOf(a, i);
    const BoneTracks A = BoneTracksOf(a, i), B = BoneTracksOf(b, i);
    MathVec3 t = bone.pivot;
    if (A.translation.count)
        t = Add(t, Scaled(Vec3At(A.translation, ta), 1 - w));
    if (B.translation.count)
        t = Add(t, Scaled(Vec3At(B.translation, tb), w));
    const MathVec4 identity = { 0, 0, 0, 1 };
    const MathVec4 qa = A.rotation.count ? QuatAt(A.rotation, ta) : identity;
    const MathVec4 qb = B.rotation.count ? QuatAt(B.rotation, tb) : identity;
    MathVec4 q = identity;
    const bool rotated = A.rotation.count || B.rotation.count;
    if (rotated)
        QuatNlerp(qa, qb, w, &q);
    const MathVec3 one = { 1, 1, 1 };
    const MathVec3 sa = A.scale.count ? Vec3At(A.scale, ta) : one;
    const MathVec3 sb = B.scale.count ? Vec3At(B.scale, tb) : one;
    const MathVec3 s = Add(Scaled(sa, 1 - w), Scaled(sb, w));
    ApplyBone(parent, out, bone.flags, rotated, q, t, A.scale.count || B.scale.count, s, pivot);
}

// The bone slots posed this frame, stored into the graphics models in runs. A skeleton
// may have more bones than the parts use (bones that only carry points, lights or a
// layer): slots at or past a model's count are stored nowhere.
struct SlotRun {
    TArray<GrMatrix> matrices;      // kept between frames: no allocation once grown
    uint32_t         stored;        // slots below this are in the graphics models
    uint32_t         modelCount, effectCount;
};
SlotRun s_slots;

void SlotRunFlush (CModel * model, uint32_t end) {
    SlotRun & run = s_slots;
    const uint32_t first = run.stored;
    if (end <= first)
        return;
    run.stored = end;
    if (first < run.modelCount)
        GrModelSetTransforms(model->m_grModel, first, std::min(end, run.modelCount) - first, run.matrices.Ptr() + first);
    if (first < run.effectCount) {
        GrModelSetTransforms(model->m_grEffectModel, first, std::min(end, run.effectCount) - first,
            run.matrices.Ptr() + first);
    }
}

// Where the walk over attachment points, emitters and streak segments stands.
struct AttachCursor {
    uint32_t attach, emitter, segment;
};

void PoseAttachPoints (CModel * model, uint32_t count, AttachCursor * cursor) {
    const SkelData & s = model->m_skel->d;
    const GeomData & d = model->m_geom->d;
    const Clouds & clouds = d.clouds;
    for (uint32_t n = 0; n < count && cursor->attach < model->m_attachCount; ++n) {
        const uint32_t a = cursor->attach++;
        const uint8_t * r = s.attachPoints + 24 * a;
        const MathVec3 p = { MdlWordF(r, 1), MdlWordF(r, 2), MdlWordF(r, 3) };
        AttachState & state = model->m_attach[a];
        for (unsigned i = 0; state.linked && i < state.linked->Count(); ++i) {
            CModel * child = (*state.linked)[i];
            if (child->m_flags & MODEL_FLAG_LINK_PLACE_ONLY) {
                MathVec3 position = p;
                MathVec3 axes[2] = { { 0, 1, 0 }, { 0, 0, -1 } };
                GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, &position);
                GrTransformVectors(GR_TRANSFORM_WORLD, false, 2, axes);
                child->m_position = position;
                child->m_forward = axes[0];
                child->m_up = axes[1];
                child->m_flags |= MODEL_FLAGS_AT_CREATION;
                if (child->m_flags & MODEL_FLAG_IMPOSTOR)
                    ImpostorMove(child->m_impostor, position, axes[0], axes[1]);
            }
            else {
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformTranslate(GR_TRANSFORM_WORLD, p);
                GrModelSetTransform(child->m_grModel, 0);
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
                child->m_position = p;
            }
        }
        state.position = p;
        GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, &state.position);
        state.key = MdlWord(r, 0);

        // Emitters and segments come sorted by their point; one naming a point already
        // passed (or none) is stepped over.
        while (cursor->emitter < clouds.emitterCount && MdlWord(clouds.emitters + 80ull * cursor->emitter, 4) <= a) {
            const uint32_t e = cursor->emitter++;
            const uint8_t cloud = clouds.emitterCloud[e];
            if (MdlWord(clouds.emitters + 80ull * e, 4) != a || cloud == MDL_NO_CLOUD || cloud >= model->m_clouds.Count())
                continue;
            const uint32_t bone = MdlWord(clouds.clouds + 88ull * cloud, 1);
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, p);
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrModelLoadTransform(model->m_grModel, bone == 0xFFFFFFFF ? d.boneNeed : 0);
            GrTransformPopInverseMultiply(GR_TRANSFORM_WORLD);
            GrCloudSetEmitterTransform(model->m_clouds[cloud], clouds.emitterIndex[e]);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
        while (cursor->segment < d.segmentCount && MdlWord(d.segments + 84ull * cursor->segment, 3) <= a) {
            const uint32_t g = cursor->segment++;
            const uint8_t * seg = d.segments + 84ull * g;
            if (MdlWord(seg, 3) != a || 2 * g + 1 >= model->m_segmentVectors.Count())
                continue;
            MathVec3 * v = &model->m_segmentVectors[2 * g];
            v[0] = { MdlWordF(seg, 11), MdlWordF(seg, 12), MdlWordF(seg, 13) };
            v[1] = { MdlWordF(seg, 14), MdlWordF(seg, 15), MdlWordF(seg, 16) };
            GrTransformVectors(GR_TRANSFORM_WORLD, false, 2, v);
        }
        state.direction = { 0, 1, 0 };
        GrTransformVectors(GR_TRANSFORM_WORLD, false, 1, &state.direction);
    }
}

void PoseTextureTracks (CModel * model, float w) {
    const SkelData & s = model->m_skel->d;
    for (uint32_t i = 0; i < s.texTrackCount; ++i) {
        const uint8_t * r = s.texTracks + 20 * i;
        const MathVec3 base = { MdlF32(r), MdlF32(r + 4), MdlF32(r + 8) };
        const uint32_t flags = MdlU32(r + 12);
        const uint8_t * block = s.texTrackKeys.items[i];
        const uint8_t * at = block + 4;
        const KeyTrack translation = TrackAt(&at, MdlU16(block), 12);
        const KeyTrack scale = TrackAt(&at, MdlU16(block + 2), 12);
        MathVec3 t = base, k = { 1, 1, 1 };
        if (flags & TEXTRACK_OWN_PERIOD) {
            int64_t last = 0;
            if (translation.count)
                last = KeyTime(translation.times, translation.count - 1);
            if (scale.count)
                last = std::max(last, KeyTime(scale.times, scale.count - 1));
            const int64_t time = MdlOwnPeriodTime(MdlClock(), 0, last);
            if (translation.count)
                t = Add(t, MdlVec3KeyLerp(translation, time));
            if (scale.count)
                k = MdlVec3KeyLerp(scale, time);
        }
        else {
            const int64_t now = model->m_play.time;
            const int64_t then = model->m_blendFrom.time;
            const float v = w != 0 ? w : 0;
            if (translation.count) {
                t = Add(t, Scaled(MdlVec3KeyLerp(translation, now), 1 - v));
                if (v != 0)
                    t = Add(t, Scaled(MdlVec3KeyLerp(translation, then), v));
            }
            if (scale.count) {
                k = Scaled(MdlVec3KeyLerp(scale, now), 1 - v);
                if (v != 0)
                    k = Add(k, Scaled(MdlVec3KeyLerp(scale, then), v));
            }
        }
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, t);
        if (scale.count)
            GrTransformScaleVector(GR_TRANSFORM_TEXTURE, k);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, { -0.5f, -0.5f, 0 });
        if (flags & TEXTRACK_PROJECTION) {
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, { 0.5f, 0.5f, 0 });
            GrTransformScaleVector(GR_TRANSFORM_TEXTURE, { 0.5f, -0.5f, 1 });
        }
        GrModelSetTextureTransform(model->m_grModel, i);
    }
}

void PoseBones (CModel * model, float w) {
    const CSkeleton * current = MdlSequenceSkeleton(model, model->m_play.sequence);
    const CSkeleton * blend = w != 0 && model->m_blendFrom.sequence
                            ? MdlSequenceSkeleton(model, model->m_blendFrom.sequence) : current;
    const SkelData & s = model->m_skel->d;
    const GeomData & d = model->m_geom->d;
    SlotRun & run = s_slots;
    run.stored = 0;
    run.modelCount = GrModelGetTransformCount(model->m_grModel);
    run.effectCount = (model->m_flags & MODEL_FLAG_HAS_EFFECT_MODEL) && model->m_grEffectModel
                    ? GrModelGetTransformCount(model->m_grEffectModel) : 0;
    const uint32_t slotCount = std::max(run.modelCount, run.effectCount);
    if (run.matrices.Count() < slotCount)
        run.matrices.SetCount(slotCount);
    // Each open level's parent, as a push of the world stack would keep it; a bone with
    // no slot to be built in is built in the spare of its level, which no open level
    // refers to.
    const GrMatrix base = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    const GrMatrix * levels[POSE_MAX_DEPTH + 1];
    GrMatrix spare[POSE_MAX_DEPTH + 1];
    const GrMatrix * previous = &base;
    AttachCursor cursor = {};
    uint32_t layer = 0, light = 0, slot = 0, depth = 0;
    for (uint32_t i = 0; i < s.boneCount; ++i) {
        const Bone bone = BoneOf(current, i);
        // A parent step past the open levels, or a chain deeper than the stack allows,
        // is bounded: the levels stay balanced whatever the file says.
        uint32_t step = std::min(bone.flags & BONE_PARENT_STEP_MASK, depth);
        if (depth - step + 1 > POSE_MAX_DEPTH)
            step = depth + 1 - POSE_MAX_DEPTH;
        depth = depth - step + 1;
        if (!step)
            levels[depth] = previous;
        const GrMatrix & parent = *levels[depth];
        const bool slotted = !(bone.flags & BONE_NO_SLOT);
        GrMatrix * posed = slotted && slot < slotCount ? &run.matrices[slot] : &spare[depth];

        while (layer < model->m_layered.Count() && model->m_layered[layer].bone < i)
            ++layer;
        const bool layered = layer < model->m_layered.Count() && model->m_layered[layer].bone == i;
        const bool lit = (bone.flags & BONE_LIGHT) && light < d.lightCount && light < model->m_lights.Count();
        const uint32_t attachments = (bone.flags >> BONE_ATTACH_SHIFT) & BONE_ATTACH_MASK;
        // Lights and points take the bone before its pivot moves back; other bones are
        // built with the pivot's translation in their own product.
        const MathVec3 * pivot = layered || lit || attachments ? nullptr : &bone.pivot;
        if (layered) {
            // Each layer goes onto what the ones before it made.
            *posed = parent;
            for (; layer < model->m_layered.Count() && model->m_layered[layer].bone == i; ++layer) {
                const LayerState & l = model->m_layered[layer];
                const GrMatrix before = *posed;
                PoseBoneBlended(before, posed, current, MdlSequenceSkeleton(model, l.sequence), i, model->m_play.time,
                    l.time, l.weight, nullptr);
            }
        }
        else if (w == 0)
            PoseBone(parent, posed, current, i, model->m_play.time, pivot);
        else
            PoseBoneBlended(parent, posed, current, blend, i, model->m_play.time, model->m_blendFrom.time, w, pivot);

        if (lit || attachments) {
            // Lights and points are placed through the world stack; emitters read the
            // slots posed so far.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformLoad(GR_TRANSFORM_WORLD, *posed);
            if (lit) {
                const Light & record = d.lights[light];
                if (record.type == 0)
                    GrLightSetPosition(model->m_lights[light], record.vector, true);
                else
                    GrLightSetDirection(model->m_lights[light], record.vector, true);
                ++light;
            }
            if (attachments) {
                SlotRunFlush(model, std::min(slot, slotCount));
                PoseAttachPoints(model, attachments, &cursor);
            }
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
        if (!pivot)
            GrMatrixPreTranslate(posed, *posed, Scaled(bone.pivot, -1));
        previous = posed;
        if (slotted)
            ++slot;
    }
    SlotRunFlush(model, std::min(slot, slotCount));
    PoseTextureTracks(model, w);
}

// Step I: the linked models, placed by their attachment points.
uint32_t AnimateLinked (CModel * model, int32_t units, TArray<HGrModel> * models, uint32_t flags) {
    uint32_t gathered = 0;
    for (uint32_t a = 0; a < model->m_attachCount; ++a) {
        AttachState & state = model->m_attach[a];
        for (unsigned i = 0; state.linked && i < state.linked->Count(); ++i) {
            CModel * child = (*state.linked)[i];
            const uint32_t classFlags = child->m_skel->d.classFlags;
            if (!state.visible && !(child->m_flags & MODEL_FLAG_LINK_ANIMATE_HIDDEN)
                && !(classFlags & CLASS_ALWAYS_LINKED))
                continue;
            if (child->m_flags & MODEL_FLAG_LINK_PLACE_ONLY)
                continue;
            uint32_t childFlags = flags;
            if ((flags & MODEL_ANIM_FLAG_HIDE_PARTICLES) && (classFlags & CLASS_PARTICLES))
                childFlags |= MODEL_ANIM_FLAG_NO_DRAW;
            const unsigned drawnBefore = models ? models->Count() : 0;
            if (models) {
                GrModelLoadTransform(child->m_grModel, 0);
                if (child->m_scale != 1)
                    GrTransformScale(GR_TRANSFORM_WORLD, child->m_scale);
                if (classFlags & CLASS_AT_POSITION) {
                    GrTransformIdentity(GR_TRANSFORM_WORLD);
                    GrTransformTranslate(GR_TRANSFORM_WORLD, model->m_position);
                    GrModelSetTransform(child->m_grModel, 0);
                }
                else if (classFlags & CLASS_AT_PLACEMENT) {
                    float rows[3][4];
                    MdlPlacementRows(model->m_position, model->m_forward, model->m_up, 1, rows);
                    GrTransformIdentity(GR_TRANSFORM_WORLD);
                    MultiplyRows(rows);
                    GrModelSetTransform(child->m_grModel, 0);
                }
            }
            child->m_position = model->m_position;
            MdlSelectDetail(child, &childFlags);
            const uint32_t result = MdlAnimateTree(child, units, models, childFlags);
            if ((child->m_flags & MODEL_FLAG_LINK_ONE_SHOT) && !(result & MODEL_FLAG_DIRTY)) {
                // A finished one-shot drew nothing this frame: it goes.
                if (models && models->Count() != drawnBefore)
                    ASSERTMSG("oldQueueCount==grModels->Count()");
                MdlUnlinkChild(model, state.key, child);
                --i;
                continue;
            }
            gathered |= result;
        }
    }
    return gathered;
}

void AppendDrawn (CModel * model, TArray<HGrModel> * models) {
    if (model->m_appliedAlpha)
        models->Add(model->m_grModel);
    if (model->m_grEffectModel)
        models->Add(model->m_grEffectModel);
}

// A loop of [A, E) placed back into range from a time past either end.
int64_t Wrap (int64_t time, int64_t loopStart, int64_t end) {
    const int64_t span = end - loopStart;
    if (time >= end)
        return loopStart + (time - loopStart) % span;
    if (time < loopStart)
        return end - (end - time) % span;
    return time;
}

} // namespace

//===========================================================================
// Clock and key tracks
//===========================================================================
int64_t MdlClock () {
    return s_clock;
}

int64_t MdlOwnPeriodTime (int64_t clock, int64_t first, int64_t last) {
    const int64_t span = last - first;
    if (span <= 0)
        return 0;
    const int64_t r = clock % span;
    return r < 0 ? r + span : r;
}

float MdlKeyFind (const uint8_t * keyTimes, uint32_t count, int64_t t, uint32_t * index) {
    return KeyFind(keyTimes, count, t, index);
}

uint32_t MdlKeyFindStep (const uint8_t * keyTimes, uint32_t count, int64_t t) {
    if (!count)
        return 0;
    if (t >= KeyTime(keyTimes, count - 1))
        return count - 1;
    if (t < KeyTime(keyTimes, 0))
        return 0;
    return Halve(keyTimes, count, t);
}

MathVec3 MdlVec3KeyLerp (const KeyTrack & track, int64_t t) {
    return Vec3At(track, t);
}

MathVec4 MdlVec4KeyLerp (const KeyTrack & track, int64_t t) {
    const uint8_t * a, * b;
    const float f = KeyPair(track, t, 16, &a, &b);
    return { Lerp(MdlF32(a), MdlF32(b), f), Lerp(MdlF32(a + 4), MdlF32(b + 4), f),
             Lerp(MdlF32(a + 8), MdlF32(b + 8), f), Lerp(MdlF32(a + 12), MdlF32(b + 12), f) };
}

MathVec4 MdlQuatKeyLerp (const KeyTrack & track, int64_t t) {
    return QuatAt(track, t);
}

float MdlScalarKeyLerp (const KeyTrack & track, int64_t t) {
    const uint8_t * a, * b;
    const float f = KeyPair(track, t, 4, &a, &b);
    return Lerp(MdlF32(a), MdlF32(b), f);
}

uint8_t MdlByteKeyLerp (const KeyTrack & track, int64_t t) {
    const uint8_t * a, * b;
    const float f = KeyPair(track, t, 1, &a, &b);
    return ByteOf(Lerp(*a, *b, f));
}

uint32_t MdlColorKeyLerp (const KeyTrack & track, int64_t t, float alphaFactor) {
    const uint8_t * a, * b;
    const float f = KeyPair(track, t, 4, &a, &b);
    uint32_t color = 0;
    for (unsigned c = 0; c < 3; ++c)
        color |= (uint32_t)ByteOf(Lerp(a[c], b[c], f)) << (8 * c);
    return color | (uint32_t)ByteOf(alphaFactor * Lerp(a[3], b[3], f)) << 24;
}

void MdlColor3KeyLerp (const KeyTrack & track, int64_t t, uint8_t out[3]) {
    const uint8_t * a, * b;
    const float f = KeyPair(track, t, 3, &a, &b);
    for (unsigned c = 0; c < 3; ++c)
        out[c] = ByteOf(Lerp(a[c], b[c], f));
}

void MdlQuatNlerp (const MathVec4 & a, const MathVec4 & b, float t, MathVec4 * out) {
    QuatNlerp(a, b, t, out);
}

void MdlQuatToRows (const MathVec4 & q, const MathVec3 & p, float rows[3][4]) {
    QuatToRows(q, p, rows);
}

void MdlQuatBlendRows (const MathVec4 & a, const MathVec4 & b, float t, float rows[3][4]) {
    MathVec4 q;
    MdlQuatNlerp(a, b, t, &q);
    MdlQuatToRows(q, { 0, 0, 0 }, rows);
}

//===========================================================================
// Sequences and blends
//===========================================================================
const CSkeleton * MdlSequenceSkeleton (const CModel * model, const Sequence * sequence) {
    const CSkeleton * own = model->m_skel;
    if (!sequence || !sequence->fileIndex || sequence->fileIndex > own->m_lineage.Count())
        return own;
    const CSkeleton * lineage = own->m_lineage[sequence->fileIndex - 1];
    return lineage && lineage->d.boneCount == own->d.boneCount ? lineage : own;
}

bool MdlAdvancePlayState (CModel * model, PlayState * state, int32_t units) {
    const Sequence * sequence = state->sequence;
    if (!sequence)
        return false;
    const int64_t S = (int32_t)sequence->start, E = (int32_t)sequence->end;
    if (state->flags & MODEL_PLAY_HOLD)
        return S != E;
    const int64_t old = state->time, now = old + units;
    state->time = now;
    if (S <= now && now < E) {
        MdlFireSoundEvents(model, old - S, now - S, state);
        MdlFireSpawnEvents(model, old, now, state);
        return true;
    }
    if (S >= E) {
        state->time = S;
        return false;
    }
    const int64_t A = S + (int64_t)(int32_t)sequence->loopStart;
    // Played once, or a loop range that is empty: the state stays at the end. Only a
    // state played once finishes there; a loop never does, so an empty one holds, as
    // a held state does, and keeps its layer or link.
    const bool once = (state->flags & MODEL_PLAY_ONCE) != 0;
    if (once || A >= E || A < S) {
        state->time = E;
        if (old >= E)
            return !once;
        MdlFireSoundEvents(model, old - S, E - S, state);
        MdlFireSpawnEvents(model, old, E, state);
        return true;
    }
    state->time = Wrap(now, A, E);
    if (now >= E) {
        MdlFireSoundEvents(model, old - S, E - S, state);
        MdlFireSoundEvents(model, A - S, state->time - S, state);
        MdlFireSpawnEvents(model, old, E, state);
        MdlFireSpawnEvents(model, A, state->time, state);
    }
    return true;
}

float MdlBlendRampWeight (const CModel * model) {
    const float a = (float)model->m_rampIn, c = (float)model->m_rampOut, d = (float)model->m_blendDuration;
    const float e = (float)model->m_blendElapsed;
    if (e < a)
        return 1 - (a - e) / a;
    if (e > d - c)
        return 1 - (e + c - d) / c;
    return 1;
}

float MdlAdvanceSequences (CModel * model, int32_t units) {
    if (MdlAdvancePlayState(model, &model->m_play, units))
        model->m_flags |= MODEL_FLAG_DIRTY;
    float w = 0;
    bool explicitRunning = false;
    if (model->m_flags & MODEL_FLAG_EXPLICIT_BLEND) {
        model->m_blendElapsed += units;
        if (model->m_blendElapsed > 0 && model->m_blendElapsed < model->m_blendDuration) {
            w = MdlBlendRampWeight(model) * model->m_blendRatio;
            if (MdlAdvancePlayState(model, &model->m_blendFrom, units))
                model->m_flags |= MODEL_FLAG_DIRTY;
            explicitRunning = true;
        }
        else {
            model->m_blendElapsed = model->m_blendDuration = 0;
            model->m_flags &= ~MODEL_FLAG_EXPLICIT_BLEND;
        }
    }
    if (!explicitRunning) {
        if (model->m_blendDuration) {
            model->m_blendElapsed += units;
            if (model->m_blendElapsed > 0 && model->m_blendElapsed < model->m_blendDuration) {
                w = MdlBlendRampWeight(model) * model->m_blendRatio;
                if (MdlAdvancePlayState(model, &model->m_blendFrom, units))
                    model->m_flags |= MODEL_FLAG_DIRTY;
            }
            else
                model->m_blendDuration = model->m_blendElapsed = 0;
        }
        else if (!(model->m_play.flags & (MODEL_PLAY_CUT | MODEL_PLAY_ONCE)) && model->m_play.sequence) {
            // Around the loop seam the pose is halfway between the first and last frames.
            const Sequence * s = model->m_play.sequence;
            const int64_t start = (int32_t)s->start, end = (int32_t)s->end, time = model->m_play.time;
            if (!s->loopStart && end - start > TRANSITION_UNITS) {
                if (time - start < SEAM_UNITS) {
                    model->m_blendFrom = { model->m_play.flags, end, s };
                    model->m_blendRatio = 0;
                    w = 0.5f - (float)(time - start) / TRANSITION_UNITS;
                }
                else if (end - time < SEAM_UNITS) {
                    model->m_blendFrom = { model->m_play.flags, start, s };
                    model->m_blendRatio = 0;
                    w = 0.5f - (float)(end - time) / TRANSITION_UNITS;
                }
            }
        }
    }
    for (unsigned i = 0; i < model->m_layered.Count();) {
        LayerState & l = model->m_layered[i];
        PlayState state = { l.flags, l.time, l.sequence };
        const bool running = MdlAdvancePlayState(model, &state, units);
        l.time = state.time;
        if (!running) {
            model->m_layered.RemoveAt(i);
            continue;
        }
        model->m_flags |= MODEL_FLAG_DIRTY;
        ++i;
    }
    return w;
}

//===========================================================================
// A model's frame
//===========================================================================
void MdlCollectModels (CModel * model, TArray<HGrModel> * models) {
    AppendDrawn(model, models);
    if (!(model->m_flags & MODEL_FLAG_LOADED) || !model->m_linkCount)
        return;
    for (uint32_t a = 0; a < model->m_attachCount; ++a) {
        const AttachState & state = model->m_attach[a];
        for (unsigned i = 0; state.visible && state.linked && i < state.linked->Count(); ++i)
            MdlCollectModels((*state.linked)[i], models);
    }
}

uint32_t MdlAnimate (CModel * model, int32_t units, TArray<HGrModel> * models, uint32_t flags) {
    if ((model->m_flags & MODEL_FLAG_IMPOSTOR) && ImpostorsEnabled()) {
        if (!ModelIsHiddenAnimationEnabled()) {
            if (MdlTryImpostor(model, models, flags))
                return model->m_flags;
        }
        else if (model->m_alpha != model->m_appliedAlpha)
            MdlSetAlpha(model, model->m_alpha, 0);
    }
    MdlSelectDetail(model, &flags);
    if (!(model->m_flags & MODEL_FLAGS_MOVING)) {
        if (models)
            MdlCollectModels(model, models);
        return model->m_flags;
    }
    if (models) {
        MdlApplyPlacement(model, true);
        // Parts bound to no bone follow the placement; a bone that shares the slot wins.
        if ((model->m_flags & MODEL_FLAG_LOADED) && (model->m_geom->d.geometryFlags & MODEL_GEOMETRY_FLAG_UNBOUND))
            GrModelSetTransform(model->m_grModel, model->m_geom->d.boneNeed);
    }
    return MdlAnimateTree(model, units, models, flags);
}

uint32_t MdlAnimateTree (CModel * model, int32_t units, TArray<HGrModel> * models, uint32_t flags) {
    if (model->m_flags & MODEL_FLAG_BUILD_SOUNDS)
        MdlUpdateSoundPositions(model);
    const bool loaded = (model->m_flags & MODEL_FLAG_LOADED) != 0;
    if (!loaded || !(model->m_flags & (MODEL_FLAG_DIRTY | MODEL_FLAG_ANIMATE_ALWAYS))) {
        if (models) {
            GrModelSetTransform(model->m_grModel, 0);
            AppendDrawn(model, models);
        }
        return model->m_flags;
    }
    if (models)
        model->m_flags &= ~MODEL_FLAG_DIRTY;
    const float w = MdlAdvanceSequences(model, units);
    if ((model->m_flags & MODEL_FLAG_LINK_ONE_SHOT) && !(model->m_flags & MODEL_FLAG_DIRTY)) {
        // Its sequence has finished: it stays while its particles live.
        if (MdlStopEmitting(model, true) == 0)
            return model->m_flags;
        model->m_flags |= MODEL_FLAG_DIRTY;
    }
    if (!models)
        return model->m_flags;

    if (!(model->m_flags2 & MODEL_FLAG2_MATERIALS_READY)) {
        model->m_flags |= MODEL_CREATE_MATERIALS_READY;
        if (MdlMaterialsReady(model)) {
            model->m_flags2 |= MODEL_FLAG2_MATERIALS_READY;
            model->m_fadeStart = s_clock;
        }
        else
            model->m_flags2 |= MODEL_FLAG2_FADE_IN_PENDING;
    }
    const float fade = (model->m_flags & MODEL_FLAG_IMPOSTOR) ? ImpostorGetFade(model->m_impostor) : -1;
    if (model->m_fadeStart && (model->m_flags2 & MODEL_FLAG2_FADE_IN_PENDING)) {
        float a = model->m_alpha / 255.0f;
        if (s_clock < model->m_fadeStart + FADE_IN_UNITS)
            a *= (float)(s_clock - model->m_fadeStart) / FADE_IN_UNITS;
        else
            model->m_flags2 &= ~MODEL_FLAG2_FADE_IN_PENDING;
        MdlSetAlpha(model, (uint32_t)(255 * std::max(0.0f, std::min(a, 1.0f))), 0);
    }
    else if (model->m_alpha != model->m_appliedAlpha && fade == -1)
        MdlSetAlpha(model, model->m_alpha, 0);
    if (!(flags & MODEL_ANIM_FLAG_NO_DRAW) && (model->m_flags2 & MODEL_FLAG2_MATERIALS_READY))
        AppendDrawn(model, models);

    PoseBones(model, w);
    model->m_flags |= MODEL_FLAG_POSED;

    MdlAnimateColors(model);
    MdlAnimateMaterialConstants(model);
    MdlApplyVisibilityTracks(model);
    if (MdlAnimateClouds(model, units))
        model->m_flags |= MODEL_FLAG_CLOUDS_ALIVE;
    else
        model->m_flags &= ~MODEL_FLAG_CLOUDS_ALIVE;
    MdlAnimateCloths(model, units, !(flags & MODEL_ANIM_FLAG_NO_DETAIL));
    MdlAnimateLightnings(model, units);
    MdlAnimateStreaks(model, units);
    MdlAnimateLights(model, model->m_play.time);

    if (model->m_linkCount && (AnimateLinked(model, units, models, flags) & MODEL_FLAGS_MOVING))
        model->m_flags |= MODEL_FLAG_DIRTY;
    return model->m_flags;
}

} // namespace IModel

using namespace IModel;

void ModelUpdateAll (float seconds) {
    const int32_t units = ToUnits(seconds);
    ImpostorUpdate(s_clock);
    s_clock += units;
    MdlPreloadUpdate();
    s_purgeUnits += units;
    if (s_purgeUnits >= PURGE_UNITS) {
        s_purgeUnits = 0;
        ModelFilePurge();
    }
    MdlPurgeMaterials(units);
}

void ModelAnimate (HModel handle, float seconds, TArray<HGrModel> * models, uint32_t flags) {
    CModel * model = ModelFromHandle(handle);
    MdlFollowDebugSwitch(model);
    // The model replaces the caller's current matrix above its last push.
    if (models)
        GrTransformPush(GR_TRANSFORM_WORLD);
    MdlAnimate(model, ToUnits(seconds), models, flags);
    if (models)
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
}
