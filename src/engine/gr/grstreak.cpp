// Streak trails: the drop ring, time or distance steps and ribbon output.
#include <algorithm>
#include <cmath>
#include "engine/gr/grstreaklocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"

namespace {

// Two vertices a drop: this many drops fill 16-bit indices.
const uint32_t MAX_DROPS = GR_EFFECT_MAX_VERTICES / 2;

inline MathVec3 Add (const MathVec3 & a, const MathVec3 & b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
inline MathVec3 Scale (const MathVec3 & a, float s) { return { a.x * s, a.y * s, a.z * s }; }

// p1 at s = 0, p2 at s = 1, bent toward p0 before.
MathVec3 Blend (float s, const MathVec3 & p0, const MathVec3 & p1, const MathVec3 & p2) {
    // The weights add up to 1 for every s. At s = 0.5, w is 0.15625 and the points weigh -0.09375,
    // 0.6875 and 0.40625; the negative weight of p0 makes the bend.
    const float w = 0.75f * s * s - 0.25f * s * s * s;
    return Add(Add(Scale(p0, w - 0.5f * s), Scale(p1, 1 - 2 * w)), Scale(p2, w + 0.5f * s));
}

CIGrStreak * FromHandle (HGrStreak streak) {
    return IGrEffectFromHandle<CIGrStreak>(streak, "Streak");
}

GrStreakEmitter * EmitterAt (CIGrStreak * streak, uint32_t emitter) {
    if (emitter >= streak->m_emitters.Count()) {
        LogMsg(2, "Streak: no emitter %u (%u emitters).\n", emitter, streak->m_emitters.Count());
        return nullptr;
    }
    return streak->m_emitters[emitter];
}

} // namespace

// The streak owns its emitters; the array holds bare pointers.
CIGrStreak::~CIGrStreak () {
    for (unsigned i = 0; i < m_emitters.Count(); ++i)
        delete m_emitters[i];
}

uint32_t CIGrStreak::GetIndexCount () const {
    uint32_t count = 0;
    for (unsigned i = 0; i < m_emitters.Count(); ++i) {
        // Each pair of neighbouring drops makes a quad of 6 indices, so 4 drops give 18. An empty
        // emitter is skipped because the unsigned 0 - 6 would wrap.
        if (m_emitters[i]->count)
            count += 6 * m_emitters[i]->count - 6;
    }
    return count;
}

// Advances one emitter: takes off the old live end, ages and drifts the drops, adds those that
// fell due and puts a new live end on top. m_totalSegments is corrected at the end, since the
// buffer sizes come from it.
void CIGrStreak::UpdateEmitter (GrStreakEmitter * e, float dt, const MathVec3 & newA, const MathVec3 & velocityA,
                                const MathVec3 & newB, const MathVec3 & velocityB) {
    const uint32_t others = m_totalSegments - e->count;
    e->box.Clear();
    // The first update starts the history at the new points, so that no ribbon reaches in from the
    // origin and a step by distance is 0.
    if (e->first) {
        e->previousA = e->currentA = newA;
        e->previousB = e->currentB = newB;
        e->first = 0;
    }
    // Removes the live end of the last update before aging. A single entry stays and becomes the
    // start of the trail.
    if (e->count > 1)
        --e->count;
    // From here on dt is a length, and so are lifetime and dropPeriod; velocities are then applied
    // per unit travelled.
    if (e->flags & GR_STREAK_BY_DISTANCE) {
        const float dx = newA.x - e->currentA.x;
        const float dy = newA.y - e->currentA.y;
        const float dz = newA.z - e->currentA.z;
        dt = std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    const float f = dt / e->lifetime;
    // Fixed before the loop, because removing drops lowers e->count while the walk goes on.
    const uint32_t walk = e->count;
    uint32_t p = e->head;
    for (uint32_t i = 0; i < walk; ++i) {
        const uint32_t next = (p + 1) % e->capacity;
        // A drop goes when its successor would also run out, so one drop of life 0 remains as the
        // faded tail. Lives 0.125, 0.25, 0.75 with f = 0.25 become 0, 0.5. The successor's life is
        // read before it is aged, and the newest drop is kept whatever its life.
        if (i + 1 < walk && e->drops[next].life <= f) {
            --e->count;
            e->head = (e->head + 1) % e->capacity;
        }
        else {
            GrStreakDrop & drop = e->drops[p];
            drop.life = std::max(drop.life - f, 0.0f);
            drop.a = Add(drop.a, Scale(drop.velocityA, dt));
            drop.b = Add(drop.b, Scale(drop.velocityB, dt));
            e->box.Add(drop.a);
            e->box.Add(drop.b);
        }
        p = next;
    }

    e->timer += dt;
    // After a long step, whole periods are taken off at once instead of making drops that have
    // already died. With lifetime 1, period 0.25 and timer 10, 36 periods go, the timer becomes 1
    // and the loop below makes 4 drops.
    if (e->timer > e->lifetime) {
        const double periods = GrEffectRoundWide(((double)e->timer - e->lifetime) / e->dropPeriod);
        e->timer = (float)(e->timer - e->dropPeriod * periods);
    }
    while (e->timer >= e->dropPeriod) {
        // Room is kept for the live end, in the ring and in what indices address.
        const float next = e->timer - e->dropPeriod;
        // If the period is too small to change the float timer, the loop would never end. That
        // case stops silently, the two lack-of-room cases are logged, and fmod keeps the phase of
        // the timer in both.
        if (next == e->timer || e->count + 1 >= e->capacity || others + e->count + 2 > MAX_DROPS) {
            if (next != e->timer)
                GrEffectLogOnce(&m_loggedCap, "Streak: drops past what 16-bit indices address skipped.\n");
            e->timer = std::fmod(e->timer, e->dropPeriod);
            break;
        }
        e->textureClock += e->dropPeriod;
        e->timer = next;
        // What is left on the timer is the time since the drop fell due. With dt 0.1 and 0.03
        // left, the drop belongs at s = 0.7 of the step.
        const float s = (dt - e->timer) / dt;
        GrStreakDrop & drop = e->drops[(e->head + e->count) % e->capacity];
        ++e->count;
        drop.a = Blend(s, e->previousA, e->currentA, newA);
        drop.b = Blend(s, e->previousB, e->currentB, newB);
        drop.velocityA = velocityA;
        drop.velocityB = velocityB;
        // The drop is already e->timer old, so it starts with less than full life and is moved
        // along its velocity by that time below.
        drop.life = 1 - e->timer / e->lifetime;
        drop.texture = e->textureClock;
        drop.a = Add(drop.a, Scale(velocityA, e->timer));
        drop.b = Add(drop.b, Scale(velocityB, e->timer));
    }
    // Shifted only after the loop, which still needs both older points for the curve.
    e->previousA = e->currentA;
    e->currentA = newA;
    e->previousB = e->currentB;
    e->currentB = newB;

    if (others + e->count + 1 > MAX_DROPS) {
        GrEffectLogOnce(&m_loggedCap, "Streak: drops past what 16-bit indices address skipped.\n");
    }
    else {
        GrStreakDrop & live = e->drops[(e->head + e->count) % e->capacity];
        ++e->count;
        // The live end has full life and the current texture position; it is laid down anew by
        // each update.
        live = { newA, newB, velocityA, velocityB, 1, e->textureClock + e->timer };
        e->box.Add(newA);
        e->box.Add(newB);
    }
    m_totalSegments = others + e->count;
}

// The caller sizes both buffers from GetVertexCount and GetIndexCount, with no update of an
// emitter in between.
void CIGrStreak::OutputVertices (uint32_t vertexCount, void * vertices, uint32_t fvf, uint32_t indexCount,
                                 uint16_t * indices, const GrMatrix *, const GrMatrix *, uint32_t * changed,
                                 uint32_t outputFlags) {
    ASSERT(vertexCount == m_totalSegments * 2);
    ASSERT(fvf == GR_EFFECT_FVF);
    ASSERT(indexCount == GetIndexCount());
    *changed = 0;
    GrEffectVertex * pv = static_cast<GrEffectVertex *>(vertices);
    uint16_t * pi = indices;
    uint32_t c = 0;
    for (unsigned k = 0; k < m_emitters.Count(); ++k) {
        const GrStreakEmitter & e = *m_emitters[k];
        const float alpha = (float)(e.color >> 24);
        for (uint32_t i = 0; i < e.count; ++i) {
            const GrStreakDrop & drop = e.At(i);
            uint32_t a = 255;
            // Life scales the colour's alpha: alpha 200 at life 0.5 gives 100. The result is
            // clamped to 0 .. 255 before it is shifted into place.
            if (!(e.flags & GR_STREAK_OPAQUE)) {
                const float faded = std::floor(drop.life * alpha);
                a = faded > 0 ? std::min((uint32_t)faded, 255u) : 0;
            }
            const uint32_t color = GrEffectOutputColor((e.color & 0x00FFFFFF) | (a << 24), outputFlags);
            float u;
            // Absolute coordinates stay fixed to each drop. Otherwise they are measured from the
            // live end, which gets 1: with lifetime 2 and scale 1, a drop 0.5 behind gets 0.75.
            if (e.flags & GR_STREAK_ABSOLUTE_TEX)
                u = e.textureScale * drop.texture / e.lifetime;
            else
                u = e.textureScale * (drop.texture - (e.textureClock + e.timer)) / e.lifetime + 1;
            *pv++ = { drop.a.x, drop.a.y, drop.a.z, color, u, 0 };
            *pv++ = { drop.b.x, drop.b.y, drop.b.z, color, u, 1 };
        }
        for (uint32_t i = 0; i + 1 < e.count; ++i, c += 2) {
            // Two triangles between vertex pair c and the next. The casts hold because
            // UpdateEmitter keeps the total within MAX_DROPS.
            const uint16_t six[6] = { (uint16_t)c, (uint16_t)(c + 2), (uint16_t)(c + 3), (uint16_t)c,
                                      (uint16_t)(c + 3), (uint16_t)(c + 1) };
            for (unsigned q = 0; q < 6; ++q)
                *pi++ = six[q];
        }
        // Steps over the emitter's last pair, so that no quad joins two emitters.
        if (e.count)
            c += 2;
    }
    ASSERT(pv == static_cast<GrEffectVertex *>(vertices) + vertexCount);
    ASSERT(pi == indices + indexCount);
}

//===========================================================================
// Public operations
//===========================================================================
CIGrStreak * IGrStreakFromHandle (HGrStreak streak) {
    return FromHandle(streak);
}

HGrStreak GrStreakCreate (uint32_t transformIndex) {
    ASSERT(PropIsInteractive());
    const uint32_t one = 1;
    if (!IGrGeometryCheckGroupTables("Streak", 1, &one, 1, &transformIndex))
        return nullptr;
    return (HGrStreak)HandleCreate(new CIGrStreak(transformIndex), "HGrStreak", HANDLE_KEY_GR_GEOM);
}

int32_t GrStreakAddEmitter (HGrStreak streak, float lifetime, float dropPeriod, float textureScale, uint32_t flags) {
    CIGrStreak * ptr = FromHandle(streak);
    if (!ptr)
        return -1;
    // Written as !(x > 0) so that zero and negative values are refused; a period of 0 would break
    // the divisions by it.
    if (!GrEffectFinite(lifetime) || !(lifetime > 0) || !GrEffectFinite(dropPeriod) || !(dropPeriod > 0) ||
        !GrEffectFinite(textureScale)) {
        LogMsg(2, "Streak emitter refused: lifetime %g, drop period %g, texture scale %g.\n", (double)lifetime,
            (double)dropPeriod, (double)textureScale);
        return -1;
    }
    GrStreakEmitter * e = new GrStreakEmitter;
    e->dropPeriod = dropPeriod;
    e->lifetime = lifetime;
    e->textureScale = textureScale;
    e->flags = flags;
    // A full life of drops and the live end; more could not be drawn.
    const double capacity = std::ceil((double)lifetime / dropPeriod) + 3;
    // Compared as a double before the cast, since a tiny period can give a quotient beyond 32
    // bits. Lifetime 1 and period 0.25 give 7 drops.
    e->capacity = capacity < MAX_DROPS ? (uint32_t)capacity : MAX_DROPS;
    e->drops.SetCount(e->capacity);
    return (int32_t)ptr->m_emitters.Add(e);
}

void GrStreakUpdateEmitter (HGrStreak streak, uint32_t emitter, float dt, const MathVec3 & positionA,
                            const MathVec3 & velocityA, const MathVec3 & positionB, const MathVec3 & velocityB) {
    CIGrStreak * ptr = FromHandle(streak);
    GrStreakEmitter * e = ptr ? EmitterAt(ptr, emitter) : nullptr;
    if (!e)
        return;
    // A refused step leaves the trail as it was. A dt of 0 is accepted, and dt is checked even for
    // emitters that step by distance.
    if (!GrEffectFinite(dt) || dt < 0 || !GrEffectFinite3(positionA) || !GrEffectFinite3(positionB) ||
        !GrEffectFinite3(velocityA) || !GrEffectFinite3(velocityB)) {
        LogMsg(2, "Streak update refused: step %g or a point out of range.\n", (double)dt);
        return;
    }
    ptr->UpdateEmitter(e, dt, positionA, velocityA, positionB, velocityB);
}

void GrStreakSetEmitterColor (HGrStreak streak, uint32_t emitter, const uint32_t & color) {
    CIGrStreak * ptr = FromHandle(streak);
    if (GrStreakEmitter * e = ptr ? EmitterAt(ptr, emitter) : nullptr)
        e->color = color;
}

// Uses the boxes left by the last update of each emitter, so call it after those updates.
void GrStreakUpdateBounds (HGrStreak streak) {
    CIGrStreak * ptr = FromHandle(streak);
    if (!ptr)
        return;
    GrEffectBox box;
    for (unsigned i = 0; i < ptr->m_emitters.Count(); ++i) {
        const GrEffectBox & own = ptr->m_emitters[i]->box;
        if (!own.empty) {
            box.Add(own.minimum);
            box.Add(own.maximum);
        }
    }
    // Without any drops the bounds shrink to the origin instead of staying inverted or unset.
    if (box.empty)
        box.Add({ 0, 0, 0 });
    box.Apply(ptr, 0);
}
