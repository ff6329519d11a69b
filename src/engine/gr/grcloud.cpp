// Particle clouds: emission along a Hermite path, integration with obstacles, ramps,
// flipbook and sprite output.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "engine/gr/grcloud.h"
#include "engine/gr/grcloudlocal.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"

namespace {

// Both ramp builders use this cap, so the colour and scale tables are sampled under the same
// limit; OutputVertices reads them with one shared index.
const uint32_t RAMP_CAP = 256;
const uint32_t MAX_FLIPBOOK_CELLS = 4096;
const uint32_t MAX_OBSTACLES = 256;
const uint32_t MAX_SUBMODELS = 256;
// Upper limit on the room one new emitter adds in advance. The particle array can still grow past
// it while emitting, up to MaxParticles.
const uint32_t RESERVE_PER_EMITTER = 128;
const uint32_t PENDING_MARGIN = 64;          // periods kept past a step's emission limit
const float    TWO_PI = 6.2831855f;

inline MathVec3 Add (const MathVec3 & a, const MathVec3 & b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
inline MathVec3 Sub (const MathVec3 & a, const MathVec3 & b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
inline MathVec3 Scale (const MathVec3 & a, float s) { return { a.x * s, a.y * s, a.z * s }; }
inline float    Dot (const MathVec3 & a, const MathVec3 & b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A range with zero minimum and zero width switches its feature off. Fill tests this first, so a
// disabled feature draws no random numbers and adds nothing.
inline bool     RangeIsZero (const GrRange & r) { return r.min == 0 && r.range == 0; }

// Leaves out the fourth column, which holds the translation, so the result is a direction and not
// a point.
MathVec3 MatrixRow (const GrMatrix & m, unsigned row) {
    return { m.m[row][0], m.m[row][1], m.m[row][2] };
}

MathVec3 MatrixTranslation (const GrMatrix & m) {
    return { m.m[0][3], m.m[1][3], m.m[2][3] };
}

MathVec3 ApplyPoint (const GrMatrix & m, const MathVec3 & p) {
    return { m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
             m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
             m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3] };
}

// GrEffectRampKeys picks the two keys around the age and the weight of the second one; the scale
// is their linear blend. A weight of 0.25 between scales 2 and 6 gives 2 * 0.75 + 6 * 0.25 = 3.
float ScaleAtAge (float age, uint32_t count, const float times[], const float scales[]) {
    uint32_t from, to;
    const float w = GrEffectRampKeys(age, count, times, &from, &to);
    return scales[from] * (1 - w) + scales[to] * w;
}

// Sort key of the back-to-front order; a NaN position sorts as nearest.
float SortKey (const GrCloudParticle & p, const MathVec3 & direction) {
    // NaN is the one value that differs from itself. It compares false with everything, so left in
    // place it would give the sort no consistent order.
    const float key = Dot(p.position, direction);
    return key == key ? key : -HUGE_VALF;
}

// In-place quicksort by decreasing key.
void SortParticles (GrCloudParticle * items, int count, const MathVec3 & direction) {
    while (count > 1) {
        // The pivot is a copy of the key, not a reference, because the swaps below may move the
        // particle it came from. Keys 1, 3, 2 take 3 as pivot, become 3, 1, 2 after one swap, and
        // the loop then sorts the remaining 1, 2 into 2, 1.
        const float pivot = SortKey(items[count / 2], direction);
        int i = 0;
        int j = count - 1;
        while (i <= j) {
            while (SortKey(items[i], direction) > pivot)
                ++i;
            while (SortKey(items[j], direction) < pivot)
                --j;
            // Both scans stop on keys equal to the pivot, and i and j still move after the swap.
            // That guarantees progress when many particles share one key, and keeps such runs
            // split near the middle.
            if (i <= j) {
                std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        }
        // Recurse into the smaller side, loop on the larger.
        if (j + 1 < count - i) {
            // The side handled by recursion holds at most half of the items, so the stack depth
            // grows with the logarithm of the particle count even for badly ordered input.
            SortParticles(items, j + 1, direction);
            items += i;
            count -= i;
        }
        else {
            SortParticles(items + i, count - i, direction);
            count = j + 1;
        }
    }
}

CIGrCloud * FromHandle (HGrCloud cloud) {
    return IGrEffectFromHandle<CIGrCloud>(cloud, "Cloud");
}

// The text in what names the operation for the log. A null result means the index was out of range
// and has already been reported.
GrCloudEmitter * EmitterAt (CIGrCloud * cloud, uint32_t emitter, const char what[]) {
    if (emitter >= cloud->m_emitters.Count()) {
        LogMsg(2, "Cloud %s: no emitter %u (%u emitters).\n", what, emitter, cloud->m_emitters.Count());
        return nullptr;
    }
    return cloud->m_emitters[emitter];
}

} // namespace

void GrCloudPath::Init (const MathVec3 & p0, const MathVec3 & p1, const MathVec3 & t0, const MathVec3 & t1) {
    // The axis loop walks from x to y and z through a float pointer, so it depends on the three
    // members of MathVec3 lying next to each other in that order.
    const float * a0 = &p0.x;
    const float * a1 = &p1.x;
    const float * b0 = &t0.x;
    const float * b1 = &t1.x;
    for (unsigned axis = 0; axis < 3; ++axis) {
        (&c0.x)[axis] = a0[axis];
        (&c1.x)[axis] = b0[axis];
        (&c2.x)[axis] = 3 * a1[axis] - 3 * a0[axis] - 2 * b0[axis] - b1[axis];
        (&c3.x)[axis] = 2 * a0[axis] - 2 * a1[axis] + b0[axis] + b1[axis];
    }
}

MathVec3 GrCloudPath::At (float s) const {
    return { c0.x + s * (c1.x + s * (c2.x + s * c3.x)), c0.y + s * (c1.y + s * (c2.y + s * c3.y)),
             c0.z + s * (c1.z + s * (c2.z + s * c3.z)) };
}

// The derivative is taken with respect to s, not to time. Fill divides it by the step length to
// get a velocity.
MathVec3 GrCloudPath::Slope (float s) const {
    return { c1.x + 2 * c2.x * s + 3 * c3.x * s * s, c1.y + 2 * c2.y * s + 3 * c3.y * s * s,
             c1.z + 2 * c2.z * s + 3 * c3.z * s * s };
}

//===========================================================================
// The cloud object
//===========================================================================
CIGrCloud::CIGrCloud (uint32_t transformIndex) : CIGrDynamicGeometry(transformIndex) {
    // One opaque white entry gives OutputVertices a colour to read before any ramp is set, and
    // GrCloudSetScaleRamp an entry 0 to copy.
    m_colorTable.Add(0xFFFFFFFF);
}

CIGrCloud::~CIGrCloud () {
    RemoveEmitters();
    if (m_rebirthCloud)
        m_rebirthCloud->Release();
}

// The cloud owns its emitters, and each emitter holds a reference on its model, released here
// before the delete. Living particles are untouched: they keep no pointer to the emitter that made
// them.
void CIGrCloud::RemoveEmitters () {
    for (unsigned i = 0; i < m_emitters.Count(); ++i) {
        GrCloudEmitter * emitter = m_emitters[i];
        if (emitter->model)
            emitter->model->Release();
        delete emitter;
    }
    m_emitters.Clear();
}

// The limit depends on the current geometry, four vertices for a quad and three for a triangle.
// Switching a cloud to quads therefore lowers it, and GrCloudSetFlipbook has to trim the particles
// for that reason.
uint32_t CIGrCloud::MaxParticles () const {
    return GR_EFFECT_MAX_VERTICES / ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 : 3);
}

// A GrRange stores a minimum and a width, so the upper end is their sum.
float CIGrCloud::LongestLife () const {
    return m_lifetime.min + m_lifetime.range;
}

// Must agree with GetIndexCount and with what OutputVertices writes, which asserts both counts.
// Three quads need 12 vertices and 18 indices; three triangles need 9 vertices and no indices.
uint32_t CIGrCloud::GetVertexCount () const {
    return m_particles.Count() * ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 : 3);
}

uint32_t CIGrCloud::GetIndexCount () const {
    return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particles.Count() : 0;
}

// Tests one particle's step against each plane in list order. Corrections change the particle at
// once, so a later plane sees the corrected end position but still the start position of the step,
// and the order of the list matters.
void CIGrCloud::Obstacles (GrCloudParticle * p, const MathVec3 & oldPosition, MathVec3 oldVelocity, float dt,
                           bool * dead) {
    for (unsigned k = 0; k < m_obstacles.Count(); ++k) {
        const GrCloudObstacle & obstacle = m_obstacles[k];
        const MathVec3 n = { obstacle.plane.nx, obstacle.plane.ny, obstacle.plane.nz };
        const float d0 = Dot(n, oldPosition) + obstacle.plane.d;
        const float d1 = Dot(n, p->position) + obstacle.plane.d;
        // Only a crossing from the positive side of the plane to the plane itself or behind it
        // counts. A particle that started behind is left alone. Past this test d0 - d1 is above
        // zero, so the division below is well defined.
        if (!(d1 <= 0 && d0 > 0))
            continue;
        // Only reports the death. Integrate owns the removal, because it alone knows the
        // particle's place in the array.
        if (obstacle.type == GR_CLOUD_OBSTACLE_KILL) {
            *dead = true;
            return;
        }
        // Fraction of the step spent before the hit. Distances 3 before and -1 after give t = 3 /
        // 4, so position and velocity are taken three quarters of the way from the old values to
        // the new.
        const float t = d0 / (d0 - d1);
        p->position = Add(Scale(oldPosition, 1 - t), Scale(p->position, t));
        p->velocity = Add(Scale(oldVelocity, 1 - t), Scale(p->velocity, t));
        if (Dot(n, Add(p->position, p->velocity)) + obstacle.plane.d > 0) {
            p->velocity = Sub(p->velocity, Scale(n, Dot(n, p->velocity)));
            oldVelocity = Sub(oldVelocity, Scale(n, Dot(n, oldVelocity)));
            p->acceleration = Sub(p->acceleration, Scale(n, Dot(n, p->acceleration)));
        }
        // With velocity and acceleration both zero, later steps compute no movement, so the
        // particle rests at the contact point until its lifetime ends.
        if (obstacle.type == GR_CLOUD_OBSTACLE_STICK) {
            p->velocity = oldVelocity = p->acceleration = { 0, 0, 0 };
            continue;
        }
        if (obstacle.type == GR_CLOUD_OBSTACLE_BOUNCE) {
            // Mirrors the velocity in the plane, which is exact for a normal of unit length. With
            // normal (0, 1, 0), a velocity of (1, -4, 0) becomes (1, 4, 0). The old velocity gets
            // the same change, so that a later plane blends two matching values.
            p->velocity = Sub(p->velocity, Scale(n, 2 * Dot(n, p->velocity)));
            oldVelocity = Sub(oldVelocity, Scale(n, 2 * Dot(n, oldVelocity)));
        }
        // Damping is the fraction of velocity lost: 0 keeps it all and 1 stops the particle. The
        // remaining part of the step is then travelled at the new velocity; with t = 0.75 and a
        // step of 0.1 that is 0.025 seconds.
        p->velocity = Sub(p->velocity, Scale(p->velocity, obstacle.damping));
        oldVelocity = Sub(oldVelocity, Scale(oldVelocity, obstacle.damping));
        p->position = Add(p->position, Scale(p->velocity, dt * (1 - t)));
    }
}

// Ages and moves the particles from index first to the end. Update passes 0 for the whole cloud;
// Emit passes the index of the particle just added, so that a newborn moves only for the time
// since its birth.
void CIGrCloud::Integrate (unsigned first, float dt) {
    // The loop must run downwards. A dead particle is replaced by the last one, which this pass
    // has already handled; counting upwards, the moved particle would be skipped.
    for (unsigned i = m_particles.Count(); i-- > first;) {
        GrCloudParticle * p = m_particles.At(i);
        p->age += dt;
        bool dead = p->age > p->lifetime;
        if (!dead) {
            const MathVec3 oldPosition = p->position;
            const MathVec3 oldVelocity = p->velocity;
            // u is the velocity gained in the step from acceleration less drag. Half of it enters
            // the position, which is exact for constant acceleration. With velocity 2,
            // acceleration 10, no drag and a step of 0.1, u is 1, the particle moves 0.25 and
            // leaves with velocity 3.
            const MathVec3 u = Scale(Sub(p->acceleration, Scale(p->velocity, m_drag)), dt);
            p->position = Add(p->position, Scale(Add(p->velocity, Scale(u, 0.5f)), dt));
            p->velocity = Add(p->velocity, u);
            if (m_obstacles.Count())
                Obstacles(p, oldPosition, oldVelocity, dt, &dead);
        }
        if (dead) {
            // Removal by replacement costs the same wherever the particle sits, but does not keep
            // the order. Nothing may hold on to a particle's index or address across this call.
            m_particles[i] = m_particles.Last();
            m_particles.Pop();
            continue;
        }
        // Only survivors enlarge the box. Emit runs through here too, so newborn particles are
        // included without extra code.
        m_box.Add(p->position);
    }
}

// Fills m_modelVertices with the vertices of one submodel picked at random. The buffer is emptied
// first, so each early return leaves it empty, and Fill then starts the particles on the path.
void CIGrCloud::LoadModelVertices (GrCloudEmitter * emitter) {
    m_modelVertices.SetCount(0);
    // The modulus needs a non-empty list. GrCloudSetEmitterModel keeps that rule by refusing a
    // model without submodels, and Emit calls here only when a model is set.
    const uint32_t pick = emitter->submodels[(uint32_t)rand() % emitter->submodels.Count()];
    const CIGrModel * model = static_cast<const CIGrModel *>(emitter->model);
    if (pick >= model->m_submodel.Count())
        return;
    GrIdObject * geometry = IGrModelGetSubmodelGeometry(model, pick);
    if (!geometry || geometry->GetType() != DDI_TYPE_GEOSET)
        return;
    uint32_t count = 0;
    uint32_t format = 0;
    const void * vertices = nullptr;
    DdiGeosetGetVertices(geometry->GetId(), &count, &vertices, &format);
    uint32_t transformCount = 0;
    const GrMatrix * transforms = nullptr;
    IGrModelGetSubmodelTransforms(model, pick, &transformCount, &transforms);
    if (!count || !vertices || !transformCount)
        return;
    // Position and normal alternate: vertex v has its position at 2 * v and its normal at 2 * v +
    // 1. Fill relies on this layout and halves the count to pick a vertex.
    m_modelVertices.SetCount(2 * count);
    DdiFvfConvert(m_modelVertices.Ptr(), GR_FVF_POSITION | GR_FVF_NORMAL, vertices, format, count, transforms);
}

// Sets up a particle born at fraction s of the step. The shape yields an offset o, which is added
// to the position and also gives the direction of the outward velocity, so the switch must come
// before the velocity terms.
void CIGrCloud::Fill (GrCloudParticle * p, GrCloudEmitter * emitter, const GrCloudPath & path, float s, float dt) {
    p->position = path.At(s);
    MathVec3 o = { 0, 0, 0 };
    const GrMatrix & m = emitter->matrix;
    const bool noRadius = RangeIsZero(emitter->radius);
    switch (emitter->shape) {
    case GR_CLOUD_SHAPE_RING:
        if (!noRadius) {
            const float angle = GrRandUnit() * TWO_PI;
            const float r = GrRandValue(emitter->radius);
            o = Add(Scale(MatrixRow(m, 0), r * std::cos(angle)), Scale(MatrixRow(m, 1), r * std::sin(angle)));
        }
        break;
    case GR_CLOUD_SHAPE_LINE:
        if (!noRadius)
            o = Scale(MatrixRow(m, 0), GrRandValue(emitter->radius));
        break;
    case GR_CLOUD_SHAPE_MODEL:
        // The chosen vertex replaces the path position, and the offset is drawn around its normal.
        // Inherited velocity further down still comes from the path.
        if (m_modelVertices.Count()) {
            const uint32_t v = 2 * ((uint32_t)rand() % (m_modelVertices.Count() / 2));
            GrRandHemisphereVector(&o, emitter->radius, m_modelVertices[v + 1]);
            p->position = m_modelVertices[v];
        }
        break;
    case GR_CLOUD_SHAPE_RECTANGLE:
        if (!noRadius) {
            const float a = (GrRandUnit() - 0.5f) * 2;
            const float b = (GrRandUnit() - 0.5f) * 2;
            // The two ends of the radius range serve as half extents: min + range along the first
            // row and min along the second. With min 2 and range 3, random draws of 0.75 make a
            // and b 0.5, an offset of 2.5 and 1.
            o = Add(Scale(MatrixRow(m, 0), (emitter->radius.min + emitter->radius.range) * a),
                Scale(MatrixRow(m, 1), emitter->radius.min * b));
        }
        break;
    default:    // the sphere; shapes are checked when the emitter is added
        if (!noRadius)
            GrRandVector(&o, emitter->radius);
        break;
    }
    p->position = Add(p->position, o);
    p->velocity = emitter->baseVelocity;
    // The slope spans the whole step, so dividing by dt makes it units per second. An emitter
    // moving steadily 2 units in a step of 0.1 has slope 2 and passes on 20 times the inherit
    // value.
    if (!RangeIsZero(emitter->inherit))
        p->velocity = Add(p->velocity, Scale(path.Slope(s), GrRandValue(emitter->inherit) / dt));
    // The offset is not normalised, so outward speed grows with distance from the centre, and a
    // particle without offset gets none.
    if (!RangeIsZero(emitter->outward))
        p->velocity = Add(p->velocity, Scale(o, GrRandValue(emitter->outward)));
    if (!RangeIsZero(emitter->randomSpeed)) {
        MathVec3 r;
        GrRandVector(&r, emitter->randomSpeed);
        p->velocity = Add(p->velocity, r);
    }
    const float mass = GrRandValue(emitter->mass);
    // GrCloudAddEmitter demands a minimum mass above zero, which keeps this division finite for
    // ordinary masses.
    p->inverseMass = 1 / mass;
    p->age = 0;
    p->lifetime = GrRandValue(m_lifetime);
    // Force and acceleration are folded into one value at birth, and Integrate reads only that.
    // Drag stays out because it depends on the changing velocity.
    p->acceleration = Add(Scale(m_force, p->inverseMass), m_acceleration);
    p->rotation = (uint32_t)rand() & 15;
}

// Emits the particles due in this step, each at the point of the path and with the age that match
// its own birth time, so that spacing does not depend on the frame rate. The timer holds the time
// not yet turned into particles. A step of zero must not get here, since dt is a divisor; Update
// returns before that.
void CIGrCloud::Emit (GrCloudEmitter * emitter, float dt) {
    if (emitter->timer + dt < emitter->period) {
        emitter->timer += dt;
        return;
    }
    const MathVec3 P = MatrixTranslation(emitter->matrix);
    const MathVec3 V = Scale(Sub(P, emitter->previousPosition), 1 / dt);
    m_modelVertices.SetCount(0);
    if (emitter->shape == GR_CLOUD_SHAPE_MODEL && emitter->model)
        LoadModelVertices(emitter);
    GrCloudPath path;
    // The path parameter runs from 0 to 1 over the step, so velocities are multiplied by dt to
    // become tangents. Starting from the previous velocity joins successive curves smoothly.
    path.Init(emitter->previousPosition, P, Scale(emitter->previousVelocity, dt), Scale(V, dt));

    const float longest = LongestLife();
    emitter->timer += dt;
    // Particles older than the longest life would be dead already, so their periods are skipped in
    // whole numbers, which keeps the rhythm. A timer of 10 with longest life 2 and period 0.5
    // drops 16 periods and leaves 2.
    if (emitter->timer > longest) {
        const double periods = GrEffectRoundWide(((double)emitter->timer - longest) / emitter->period);
        emitter->timer = (float)(emitter->timer - emitter->period * periods);
    }
    const uint32_t cap = MaxParticles();
    // One step never emits more than can be drawn, so that particles which die at
    // birth (a kill plane in the way) cannot make a tiny period run on: the earliest
    // periods of such a step are dropped whole, as those past A are, and the count
    // ends the rest (the float timer drifts over many periods).
    const double pending = std::floor((double)emitter->timer / emitter->period);
    // With a cap of 1000 and 5000 periods pending, 3936 are taken off and 1064 remain for the
    // loop.
    if (pending > cap + PENDING_MARGIN)
        emitter->timer = (float)(emitter->timer - emitter->period * (pending - cap - PENDING_MARGIN));
    uint32_t budget = cap;
    while (emitter->timer >= emitter->period) {
        const float next = emitter->timer - emitter->period;
        // The first test catches a period lost in float rounding, where the subtraction leaves the
        // timer unchanged and the loop would not advance.
        if (next == emitter->timer || m_particles.Count() >= cap || !budget) {
            // Full, too many for one step, or a period too small to count down: the
            // rest of this step's particles are not emitted.
            if (next != emitter->timer)
                GrEffectLogOnce(&m_loggedCap, "Cloud: more particles than 16-bit indices address; emission "
                    "skipped.\n");
            // Keeps only the part below one period, so the backlog is not carried into the next
            // step.
            emitter->timer = std::fmod(emitter->timer, emitter->period);
            break;
        }
        --budget;
        emitter->timer = next;
        // After the subtraction the timer tells how long before the end of the step this particle
        // was born. With dt 0.1, period 0.04 and a timer of 0.11, the births leave 0.07 and 0.03,
        // so s is 0.3 and 0.7.
        const float s = (dt - emitter->timer) / dt;
        GrCloudParticle * p = m_particles.New();
        Fill(p, emitter, path, s, dt);
        // Moves the newborn to the end of the step. It may die here and be popped, so p must not
        // be used afterwards; that is also why the budget is counted apart from the number of
        // particles.
        Integrate(m_particles.Count() - 1, emitter->timer);
    }
    emitter->previousPosition = P;
    emitter->previousVelocity = V;
}

// Advances the cloud and returns 1 while particles live. Existing particles are integrated before
// emission, since Emit has already brought its newborn to the end of the step and they would
// otherwise move twice.
uint32_t CIGrCloud::Update (float dt, uint32_t count, const uint32_t enabled[]) {
    IGrPerfAddCounter(GR_COUNTER_PARTICLES, m_particles.Count());
    // From the first update on, even one of length zero, GrCloudSetEmitterTransform no longer
    // resets the start of an emitter's path.
    m_updated = 1;
    if (dt == 0)
        return m_particles.Count() ? 1 : 0;
    m_box.Clear();
    if (m_particles.Count())
        m_box.Add(m_particles[0].position);
    Integrate(0, dt);
    // Flags beyond the last emitter are ignored, and emitters without a flag do not emit. The
    // timer of a disabled emitter stands still.
    count = std::min(count, m_emitters.Count());
    for (uint32_t i = count; i-- > 0;) {
        if (enabled[i])
            Emit(m_emitters[i], dt);
    }
    // The box holds particle centres only. The farthest corner of a triangle lies 1.5 sizes from
    // its centre, hence the factor; GrCloudSetScaleRamp keeps m_scale at the largest key so that
    // the margin covers the whole ramp.
    m_box.Apply(this, 1.5f * m_scale);
    return m_particles.Count() ? 1 : 0;
}

void CIGrCloud::OutputVertices (uint32_t vertexCount, void * vertices, uint32_t fvf, uint32_t indexCount,
                                uint16_t * indices, const GrMatrix * view, const GrMatrix * transforms,
                                uint32_t * changed, uint32_t outputFlags) {
    const bool quads = (m_flags & GR_CLOUD_QUAD_GEOMETRY) != 0;
    ASSERT(fvf == GR_EFFECT_FVF);
    ASSERT(vertexCount == GetVertexCount());
    ASSERT(indexCount == GetIndexCount());
    *changed = 1;
    GrMatrix M;
    if (transforms)
        M = transforms[0];
    else
        GrMatrixIdentity(&M);
    GrMatrix F;
    if (view)
        F = *view;
    else
        GrMatrixIdentity(&F);
    // The view's depth axis is brought into cloud space once, through the transposed rotation part
    // of M, instead of transforming each particle. The translations are left out because they add
    // the same amount to each key. The sort reorders the cloud's own array, which is allowed since
    // no code relies on particle order.
    if (outputFlags & GR_CLOUD_SORT_FLAGS) {
        const MathVec3 f = MatrixRow(F, 2);
        const MathVec3 D = { M.m[0][0] * f.x + M.m[1][0] * f.y + M.m[2][0] * f.z,
                             M.m[0][1] * f.x + M.m[1][1] * f.y + M.m[2][1] * f.z,
                             M.m[0][2] * f.x + M.m[1][2] * f.y + M.m[2][2] * f.z };
        SortParticles(m_particles.Ptr(), (int)m_particles.Count(), D);
    }
    GrMatrix inverseView = F;
    GrMatrixInvert(&inverseView);
    const MathVec3 row0 = MatrixRow(M, 0);
    // The length of the first row stands for the scale of the whole transform, which fits a
    // transform that scales evenly on all axes.
    const float a = std::sqrt(Dot(row0, row0));
    MathVec3 corner[4];
    // Corners rotated by the inverse view face the camera and are the same for each particle, so
    // they are computed once. Flat quads depend on the particle's rotation and get their corners
    // inside the loop.
    if (quads && !(m_flags & GR_CLOUD_FLAT)) {
        const MathVec3 local[4] = { { -a / 2, a / 2, 0 }, { a / 2, a / 2, 0 }, { a / 2, -a / 2, 0 },
                                    { -a / 2, -a / 2, 0 } };
        for (unsigned k = 0; k < 4; ++k)
            GrMatrixRotateVector(&corner[k], inverseView, local[k]);
    }
    else if (!quads) {
        const MathVec3 local[3] = { { 0, 1.5f * a, 0 }, { a, -0.5f * a, 0 }, { -a, -0.5f * a, 0 } };
        for (unsigned k = 0; k < 3; ++k)
            GrMatrixRotateVector(&corner[k], inverseView, local[k]);
    }
    static const float QUAD_UV[8] = { 0, 0, 1, 0, 1, 1, 0, 1 };
    // The triangle is larger than the picture. Its coordinates follow u = 0.5 + x and v = 0.5 - y
    // for corners such as (0, 1.5) and (1, -0.5), so the range 0 to 1 falls on the same square a
    // quad covers, and the rest lies outside the texture.
    static const float TRIANGLE_UV[6] = { 0.5f, -1, 1.5f, 1, -0.5f, 1 };
    GrEffectVertex * out = static_cast<GrEffectVertex *>(vertices);
    const uint32_t colors = m_colorTable.Count();
    for (unsigned i = 0; i < m_particles.Count(); ++i) {
        const GrCloudParticle & p = m_particles[i];
        const uint32_t index = GrEffectRampIndex(p.age, m_rampRate, colors);
        const uint32_t color = GrEffectOutputColor(m_colorTable[index], outputFlags);
        // The index was computed for the colour table, so it is clamped to the scale table's own
        // length.
        const float size = m_scaleTable.Count() ? m_scaleTable[std::min(index, m_scaleTable.Count() - 1)] : m_scale;
        const MathVec3 centre = ApplyPoint(M, p.position);
        if (!quads) {
            for (unsigned k = 0; k < 3; ++k, ++out) {
                const MathVec3 v = Add(centre, Scale(corner[k], size));
                *out = { v.x, v.y, v.z, color, TRIANGLE_UV[2 * k], TRIANGLE_UV[2 * k + 1] };
            }
            continue;
        }
        if (m_flags & GR_CLOUD_FLAT) {
            for (unsigned k = 0; k < 4; ++k) {
                // Rotation counts sixteenths of a turn, and four of them lead to the next corner.
                // Rotation 3 uses steps 3, 7, 11 and 15, the first at 67.5 degrees.
                const float angle = (float)((p.rotation + 4 * k) & 15) * (TWO_PI / 16);
                corner[k] = { a * 0.5f * std::cos(angle), -a * 0.5f * std::sin(angle), 0 };
            }
        }
        const float * uv = QUAD_UV;
        if (m_flipbook.Count()) {
            const uint32_t cells = m_flipbook.Count() / 8;
            const int64_t step = GrEffectRoundWide((double)m_flipbookRate * p.age) + m_flipbookFirst;
            // A negative rate plays backwards, and the remainder of a negative number is negative
            // too. Adding cells brings it back into range: step -1 of 4 cells gives (-1 + 4) % 4 =
            // 3.
            const int64_t entry = ((step % cells) + cells) % cells;
            uv = m_flipbook.Ptr() + 8 * entry;
        }
        const uint16_t b = (uint16_t)(4 * i);
        for (unsigned k = 0; k < 4; ++k, ++out) {
            const MathVec3 v = Add(centre, Scale(corner[k], size));
            *out = { v.x, v.y, v.z, color, uv[2 * k], uv[2 * k + 1] };
        }
        // Two triangles, 0 1 3 and 3 1 2, share the diagonal between corners 1 and 3. The
        // narrowing to 16 bits relies on the particle count staying within MaxParticles.
        const uint16_t quad[6] = { b, (uint16_t)(b + 1), (uint16_t)(b + 3), (uint16_t)(b + 3), (uint16_t)(b + 1),
                                   (uint16_t)(b + 2) };
        for (unsigned k = 0; k < 6; ++k)
            *indices++ = quad[k];
    }
}

//===========================================================================
// Public operations
//===========================================================================
CIGrCloud * IGrCloudFromHandle (HGrCloud cloud) {
    return FromHandle(cloud);
}

// Checks all arguments before allocating, so a refusal leaves nothing to undo. Only the first
// problem found is logged, and null is returned.
HGrCloud GrCloudCreate (uint32_t transformIndex, float scale, const MathVec3 & force, const MathVec3 & acceleration,
                        float drag, float lifetimeMin, float lifetimeMax, float rebirthProbability,
                        HGrCloud rebirthCloud, uint32_t flags) {
    ASSERT(PropIsInteractive());
    const uint32_t one = 1;
    if (!IGrGeometryCheckGroupTables("Cloud", 1, &one, 1, &transformIndex))
        return nullptr;
    GrRange lifetime;
    if (!GrEffectMakeRange(&lifetime, "cloud lifetime", lifetimeMin, lifetimeMax))
        return nullptr;
    const char * problem = nullptr;
    // Written as a negated comparison so that NaN is refused too. A lifetime above zero matters
    // later, because GrCloudSetScaleRamp divides by the longest life.
    if (!(lifetime.min > 0))
        problem = "lifetime minimum not above 0";
    else if (!GrEffectFinite(scale) || !GrEffectFinite3(force) || !GrEffectFinite3(acceleration) ||
             !GrEffectFinite(drag))
        problem = "a value out of range";
    else if (!GrEffectFinite(rebirthProbability))
        problem = "rebirth probability";
    else if (rebirthProbability != 0 && !rebirthCloud)
        problem = "rebirth probability without a cloud";
    CIGrCloud * rebirth = nullptr;
    if (!problem && rebirthCloud && !(rebirth = FromHandle(rebirthCloud)))
        problem = "rebirth cloud";
    if (problem) {
        LogMsg(2, "Cloud refused: %s.\n", problem);
        return nullptr;
    }
    CIGrCloud * cloud = new CIGrCloud(transformIndex);
    cloud->m_scale = scale;
    cloud->m_force = force;
    cloud->m_acceleration = acceleration;
    cloud->m_drag = drag;
    cloud->m_lifetime = lifetime;
    if (rebirth) {
        // The new cloud holds its own reference, which the destructor gives back.
        rebirth->AddRef();
        cloud->m_rebirthCloud = rebirth;
        const float threshold = std::min(std::max(rebirthProbability, 0.0f), 1.0f) * 32767;
        cloud->m_rebirthThreshold = MathRoundToUnsigned(threshold);
    }
    // Flat particles exist only as quads, so the flat flag brings the quad flag with it. The
    // counts and MaxParticles look at the quad flag alone.
    cloud->m_flags = (flags & GR_CLOUD_FLAT) ? (flags | GR_CLOUD_QUAD_GEOMETRY) : flags;
    return (HGrCloud)HandleCreate(cloud, "HGrCloud", HANDLE_KEY_GR_GEOM);
}

int32_t GrCloudAddEmitter (HGrCloud cloud, uint32_t shape, float period, float radiusMin, float radiusMax,
                           const MathVec3 & baseVelocity, float inheritMin, float inheritMax, float outwardMin,
                           float outwardMax, float randomSpeedMin, float randomSpeedMax, float massMin,
                           float massMax) {
    CIGrCloud * ptr = FromHandle(cloud);
    if (!ptr)
        return -1;
    // The ranges are built in a local emitter, and the heap copy is made only after all checks
    // pass. The result is the index the other emitter calls expect, or -1 on refusal.
    GrCloudEmitter e;
    const char * problem = nullptr;
    if (shape > GR_CLOUD_SHAPE_SPHERE)
        problem = "shape";
    else if (!GrEffectFinite(period) || !(period > 0))
        problem = "period";
    else if (!GrEffectFinite3(baseVelocity))
        problem = "base velocity";
    else if (!GrEffectMakeRange(&e.radius, "emitter radius", radiusMin, radiusMax) ||
             !GrEffectMakeRange(&e.inherit, "emitter inherit", inheritMin, inheritMax) ||
             !GrEffectMakeRange(&e.outward, "emitter outward", outwardMin, outwardMax) ||
             !GrEffectMakeRange(&e.randomSpeed, "emitter random speed", randomSpeedMin, randomSpeedMax) ||
             !GrEffectMakeRange(&e.mass, "emitter mass", massMin, massMax))
        problem = "range";
    else if (!(e.mass.min > 0))
        problem = "mass minimum not above 0";
    if (problem) {
        LogMsg(2, "Cloud emitter refused: bad %s (shape %u, period %g).\n", problem, shape, (double)period);
        return -1;
    }
    GrCloudEmitter * emitter = new GrCloudEmitter(e);
    emitter->shape = shape;
    emitter->period = period;
    // A full timer makes the first update emit at once. With period 0.5 and a step of 0.1 it
    // reaches 0.6, and the first particle is born at the very start of the step.
    emitter->timer = period;
    emitter->baseVelocity = baseVelocity;
    GrMatrixIdentity(&emitter->matrix);
    const int32_t index = (int32_t)ptr->m_emitters.Add(emitter);
    // Particle space for a full life of this emitter, within what can be drawn.
    const float perLife = std::floor(ptr->LongestLife() / period) + 1;
    const uint32_t reserve = perLife < (float)RESERVE_PER_EMITTER ? (uint32_t)perLife : RESERVE_PER_EMITTER;
    const uint32_t alloc = std::min(ptr->m_particles.Alloc() + reserve, ptr->MaxParticles());
    // Only ever grows the array. The limit can be below the present allocation, and shrinking is
    // not wanted here.
    if (alloc > ptr->m_particles.Alloc())
        ptr->m_particles.SetAllocCount(alloc, ptr->m_particles.Count());
    return index;
}

// Takes the current top of the world transform stack, so the caller must have it set up before the
// call. An unknown emitter is ignored without a log entry.
void GrCloudSetEmitterTransform (HGrCloud cloud, uint32_t emitter) {
    CIGrCloud * ptr = FromHandle(cloud);
    if (!ptr || emitter >= ptr->m_emitters.Count())
        return;
    GrCloudEmitter * e = ptr->m_emitters[emitter];
    e->matrix = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    // Before the first update there is no earlier position, so the path starts where the emitter
    // stands instead of sweeping in from elsewhere.
    if (!ptr->m_updated)
        e->previousPosition = MatrixTranslation(e->matrix);
}

void GrCloudSetEmitterModel (HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                             const uint32_t submodels[]) {
    CIGrCloud * ptr = FromHandle(cloud);
    if (!ptr)
        return;
    GrCloudEmitter * e = EmitterAt(ptr, emitter, "emitter model");
    if (!e)
        return;
    CIGrModel * modelPtr = model ? IGrModelFromHandle(model) : nullptr;
    // A refused call leaves the emitter's present model and submodel list in place. A null model
    // is valid and clears both.
    if ((model && !modelPtr) || (model && (!submodelCount || !submodels || submodelCount > MAX_SUBMODELS))) {
        LogMsg(2, "Cloud emitter model refused (%u submodels).\n", submodelCount);
        return;
    }
    // The new reference is taken before the old one is released, so setting the same model again
    // cannot drop its last reference in between.
    if (modelPtr)
        modelPtr->AddRef();
    if (e->model)
        e->model->Release();
    e->model = modelPtr;
    if (modelPtr)
        e->submodels.Assign(submodels, submodelCount);
    else
        e->submodels.Clear();
}

// Replaces the whole obstacle list or, on any bad entry, changes nothing. A count of 0 removes all
// obstacles and may come with null arrays. Each plane takes four floats, the normal and then the
// distance term.
void GrCloudSetObstacles (HGrCloud cloud, uint32_t count, const float planes[], const uint32_t types[],
                          const float dampings[]) {
    CIGrCloud * ptr = FromHandle(cloud);
    if (!ptr)
        return;
    const char * problem = nullptr;
    if (count > MAX_OBSTACLES || (count && (!planes || !types || !dampings)))
        problem = "count or arrays";
    for (uint32_t i = 0; i < count && !problem; ++i) {
        if (types[i] > GR_CLOUD_OBSTACLE_KILL)
            problem = "type";
        else if (!GrEffectFinite(dampings[i]))
            problem = "damping";
        for (unsigned k = 0; k < 4 && !problem; ++k) {
            if (!GrEffectFinite(planes[4 * i + k]))
                problem = "plane";
        }
    }
    if (problem) {
        LogMsg(2, "Cloud obstacles refused: bad %s (%u obstacles).\n", problem, count);
        return;
    }
    ptr->m_obstacles.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        const float * p = planes + 4 * i;
        ptr->m_obstacles[i] = { { p[0], p[1], p[2], p[3] }, types[i], dampings[i] };
    }
}

void GrCloudSetColorRamp (HGrCloud cloud, uint32_t count, const float times[], const uint32_t colors[]) {
    CIGrCloud * ptr = FromHandle(cloud);
    if (!ptr || !GrEffectCheckRampKeys("cloud colour", count, times, colors, nullptr))
        return;
    const float longest = ptr->LongestLife();
    // Both tables are read with one index, so a single colour is repeated to the scale table's
    // length, and m_rampRate stays as the scale ramp set it.
    if (count <= 1 && ptr->m_scaleTable.Count()) {
        // One colour over a scale table's entries, at its rate.
        ptr->m_colorTable.SetCount(ptr->m_scaleTable.Count());
        for (unsigned i = 0; i < ptr->m_colorTable.Count(); ++i)
            ptr->m_colorTable[i] = colors[0];
        return;
    }
    GrEffectBuildColorRamp(&ptr->m_colorTable, &ptr->m_rampRate, count, times, colors, RAMP_CAP, longest);
}

void GrCloudSetScaleRamp (HGrCloud cloud, uint32_t count, const float times[], const float scales[]) {
    CIGrCloud * ptr = FromHandle(cloud);
    if (!ptr || !GrEffectCheckRampKeys("cloud scale", count, times, scales, scales))
        return;
    // A single key needs no table: OutputVertices falls back to m_scale when the scale table is
    // empty. The rate is left alone because a colour ramp may still use it.
    if (count <= 1) {
        ptr->m_scaleTable.Clear();
        ptr->m_scale = scales[0];
        return;
    }
    const float longest = ptr->LongestLife();
    const uint32_t entries = GrEffectRampEntries(longest, RAMP_CAP);
    // The entries span the whole life, with the last one at its end. Eleven entries over a life of
    // 2 give a rate of 5 per second and a step of 0.2. A single entry gets rate 0.
    ptr->m_rampRate = entries > 1 ? (float)(entries - 1) / longest : 0;
    ptr->m_scaleTable.SetCount(entries);
    float age = 0;
    const float step = ptr->m_rampRate > 0 ? 1 / ptr->m_rampRate : 0;
    for (uint32_t j = 0; j < entries; ++j) {
        ptr->m_scaleTable[j] = ScaleAtAge(age, count, times, scales);
        age += step;
    }
    // A colour table of another length is refilled with its first colour, because the two tables
    // share index and rate. One of equal length keeps its colours.
    if (ptr->m_colorTable.Count() != entries) {
        const uint32_t first = ptr->m_colorTable[0];
        ptr->m_colorTable.SetCount(entries);
        for (uint32_t j = 0; j < entries; ++j)
            ptr->m_colorTable[j] = first;
    }
    ptr->m_scale = *std::max_element(scales, scales + count);
}

void GrCloudSetFlipbook (HGrCloud cloud, uint32_t across, uint32_t down, uint32_t first, uint32_t count,
                         float cellsPerSecond) {
    CIGrCloud * ptr = FromHandle(cloud);
    if (!ptr)
        return;
    if (!across || !down || !count || count > MAX_FLIPBOOK_CELLS || first > MAX_FLIPBOOK_CELLS ||
        !GrEffectFinite(cellsPerSecond)) {
        LogMsg(2, "Cloud flipbook refused: %u x %u cells, first %u, count %u.\n", across, down, first, count);
        return;
    }
    ptr->m_flipbook.SetCount(8 * count);
    // Cells are numbered along each row, then downwards. In a grid of 4 by 2, cell 5 is column 1
    // of row 1, so u runs from 0.25 to 0.5 and v from 0.5 to 1. The corner order matches QUAD_UV,
    // since the output reads either one the same way.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t k = first + i;
        const float cu = (float)(k % across) / (float)across;
        const float cv = (float)(k / across) / (float)down;
        const float du = 1 / (float)across;
        const float dv = 1 / (float)down;
        const float pairs[8] = { cu, cv, cu + du, cv, cu + du, cv + dv, cu, cv + dv };
        for (unsigned j = 0; j < 8; ++j)
            ptr->m_flipbook[8 * i + j] = pairs[j];
    }
    ptr->m_flipbookFirst = first;
    ptr->m_flipbookRate = cellsPerSecond;
    ptr->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    // Quads take more vertices than triangles, so a full cloud of triangles can be over the new
    // limit. The excess is cut at once to keep the 16-bit indices in range.
    if (ptr->m_particles.Count() > ptr->MaxParticles()) {
        GrEffectLogOnce(&ptr->m_loggedCap, "Cloud: particles past what quads can draw dropped.\n");
        ptr->m_particles.SetCount(ptr->MaxParticles());
    }
}

uint32_t GrCloudUpdate (HGrCloud cloud, float dt, const void *, uint32_t count, const uint32_t enabled[]) {
    CIGrCloud * ptr = FromHandle(cloud);
    if (!ptr)
        return 0;
    // Refusing negative and non-finite steps here lets Update deal only with zero. A refused call
    // changes no state and still reports whether particles live.
    if (!GrEffectFinite(dt) || dt < 0 || (count && !enabled)) {
        LogMsg(2, "Cloud update refused: step %g, %u emitters.\n", (double)dt, count);
        return ptr->m_particles.Count() ? 1 : 0;
    }
    return ptr->Update(dt, count, enabled);
}

// Ends emission for good but lets the living particles finish. The result tells the caller how
// long to keep updating the cloud; emitter indices handed out earlier no longer apply.
float GrCloudStopEmitters (HGrCloud cloud) {
    CIGrCloud * ptr = FromHandle(cloud);
    if (!ptr)
        return 0;
    ptr->RemoveEmitters();
    return GrCloudGetRemainingLife(cloud);
}

// The result is an upper bound, since a kill obstacle can end particles sooner. A cloud without
// particles gives 0, the same as a bad handle.
float GrCloudGetRemainingLife (HGrCloud cloud) {
    CIGrCloud * ptr = FromHandle(cloud);
    if (!ptr)
        return 0;
    float longest = 0;
    for (unsigned i = 0; i < ptr->m_particles.Count(); ++i)
        longest = std::max(longest, ptr->m_particles[i].lifetime - ptr->m_particles[i].age);
    return longest;
}
