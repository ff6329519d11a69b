// Projectiles: missiles that fly a ballistic arc over the terrain from a launch point to
// an aimed point in a given time, turned along their flight, trailed by a streak when
// asked, and that sound their impact as they land. Callers launch and forget them: the
// module keeps, poses and recycles the records itself.
//
// z grows downward: a positive gravity pulls a projectile down, a smaller z is higher.
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "vd/agentview/avlocal.h"

namespace {

const float    RANGE_MIN_SQ       = 12 * 12;
const float    RANGE_MAX_SQ       = 5000 * 5000;
const float    GRAVITY            = 720;
const float    GRAVITY_MAX        = 7200;
const float    RISE_MAX           = 5000;       // |initial vertical velocity|
const float    CLEARANCE_FLIGHT   = 0.25f;      // shorter flights never clear the terrain
const float    IMPACT_LATE_MAX    = 1;          // seconds past landing that still sound
const uint32_t SEQ_FLIGHT         = 0xF60D3909;
const uint32_t SEQ_FLIGHT_FLAGS   = 6;
const uint32_t SOUND_EVENT_IMPACT = 0;

struct CProjectile {
    HModel           model = nullptr;
    MathVec3         start = {};
    MathVec3         end = {};
    AvProjectileArc  arc = {};
    float            flightTime = 0;
    uint32_t         flags = 0;
    float            elapsed = 0;
    uint32_t         streakClass = 0;
    TLink<CProjectile> link;
};

class CProjectileList : public TList<CProjectile> {
public:
    CProjectileList () { SetLinkOffset(&CProjectile::link); }
    ~CProjectileList () {
        while (CProjectile * projectile = Head())
            delete projectile;
    }
};

CProjectileList  s_active;
CProjectileList  s_free;
TArray<MathVec3> s_terrain;

bool IsFinite (const MathVec3 & v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

MathVec3 ArcPoint (const CProjectile & p, float t) {
    return { p.start.x + p.arc.velocityX * t, p.start.y + p.arc.velocityY * t,
             p.start.z + t * (t * p.arc.gravity + p.arc.velocityZ) };
}

void Recycle (CProjectile * projectile) {
    if (projectile->model)
        HandleClose((HHandle)projectile->model);
    projectile->model = nullptr;
    s_free.LinkTail(projectile);
}

void Pose (CProjectile * p) {
    const float t = p->elapsed;
    const MathVec3 position = ArcPoint(*p, t);
    MathVec3 forward = { p->arc.velocityX, p->arc.velocityY, p->arc.velocityZ + 2 * p->arc.gravity * t };
    if (p->flags & AV_PROJECTILE_REVERSED)
        forward = { -forward.x, -forward.y, -forward.z };
    // Built from checked, finite launch data and bounded velocities: never infinite.
    ASSERT((float)fabs(forward.x) < (float)HUGE_VAL);
    ASSERT((float)fabs(forward.y) < (float)HUGE_VAL);
    ASSERT((float)fabs(forward.z) < (float)HUGE_VAL);
    const float length = sqrtf(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    if (length > 0) {
        forward = { forward.x / length, forward.y / length, forward.z / length };
    }
    else {
        LogMsg(2, "Projectile forward: (%g,%g,%g)", forward.x, forward.y, forward.z);
        forward = { 0.57735f, 0.57735f, 0.57735f };
    }
    // Up: the world's up (0, 0, -1) less its part along forward, in forward's vertical
    // plane; a flight always has a horizontal velocity, so it never vanishes.
    MathVec3 up = { forward.z * forward.x, forward.z * forward.y, forward.z * forward.z - 1 };
    const float norm = sqrtf(up.x * up.x + up.y * up.y + up.z * up.z);
    ASSERT(norm > 0 && norm < (float)HUGE_VAL);
    up = { up.x / norm, up.y / norm, up.z / norm };
    ModelSetPosition(p->model, position, forward, up);
}

} // namespace

//===========================================================================
// Path solving
//===========================================================================
bool AvProjectileSolveArc (const MathVec3 & start, const MathVec3 & end, float flightTime, TArray<MathVec3> * terrain,
        AvProjectileArc * out) {
    ASSERT(end.x != start.x || end.y != start.y || end.z != start.z);
    ASSERT(terrain->Count() >= 2);
    // Each point becomes (distance from the start, height over the start, -).
    for (unsigned i = 0; i < terrain->Count(); ++i) {
        MathVec3 & point = (*terrain)[i];
        const float dx = point.x - start.x, dy = point.y - start.y;
        point = { sqrtf(dx * dx + dy * dy), point.z - start.z, 0 };
    }
    MathVec3 & last = (*terrain)[terrain->Count() - 1];
    // Land on the aimed point, but never below the ground there.
    const float landing = fminf(end.z - start.z, last.y);
    last.y = landing;
    const float speed = last.x / flightTime;
    if (speed == 0)
        return false;
    float gravity = GRAVITY;
    float rise = landing / flightTime - flightTime * gravity;
    if (flightTime > CLEARANCE_FLIGHT) {
        for (unsigned i = 1; i + 1 < terrain->Count(); ++i) {
            const float distance = (*terrain)[i].x, height = (*terrain)[i].y;
            const float t = distance / speed;
            if (t * (t * gravity + rise) <= height)
                continue;
            // Under the ground there: the arc through this point instead.
            const float denominator = (distance - speed * flightTime) * distance * flightTime;
            if (denominator == 0)
                continue;
            gravity = fminf(speed * (flightTime * speed * height - distance * landing) / denominator, GRAVITY_MAX);
            rise = landing / flightTime - flightTime * gravity;
        }
    }
    const float angle = atan2f(end.y - start.y, end.x - start.x);
    out->velocityX = cosf(angle) * speed;
    out->velocityY = sinf(angle) * speed;
    out->velocityZ = rise;
    out->gravity = gravity;
    return (out->velocityX != 0 || out->velocityY != 0) && fabsf(gravity) <= GRAVITY_MAX && fabsf(rise) <= RISE_MAX;
}

//===========================================================================
// Projectiles
//===========================================================================
AvProjectile * AvProjectileCreate (const wchar_t file[], const MathVec3 & start, const MathVec3 & end,
        float flightTime, uint32_t flags) {
    if (!(flightTime > 0) || !std::isfinite(flightTime) || !ModelPreload(file))
        return nullptr;
    // The points come from the server's targets and the models' attachment points: any
    // coordinate that is not finite leaves nothing to fly.
    if (!IsFinite(start) || !IsFinite(end)) {
        LogMsg(2, "Projectile from (%g,%g,%g) to (%g,%g,%g) dropped", start.x, start.y, start.z, end.x, end.y, end.z);
        return nullptr;
    }
    const float dx = end.x - start.x, dy = end.y - start.y;
    const float distanceSq = dx * dx + dy * dy;
    if (distanceSq > RANGE_MAX_SQ || distanceSq < RANGE_MIN_SQ)
        return nullptr;

    CProjectile * projectile = s_free.Head();
    if (projectile)
        projectile->link.Unlink();
    else
        projectile = new CProjectile;
    projectile->model = ModelCreate(file, start, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    projectile->start = start;
    projectile->end = end;
    projectile->flightTime = flightTime;
    projectile->flags = flags;
    projectile->elapsed = 0;
    projectile->streakClass = 0;

    s_terrain.SetCount(0);
    if (!MapQueryTerrainLine(start, end, &s_terrain) || s_terrain.Count() < 2 ||
            !AvProjectileSolveArc(start, end, flightTime, &s_terrain, &projectile->arc)) {
        Recycle(projectile);
        return nullptr;
    }
    ModelPlaySequence(projectile->model, SEQ_FLIGHT, SEQ_FLIGHT_FLAGS);
    s_active.LinkTail(projectile);
    return (AvProjectile *)projectile;
}

void AvProjectileSetStreak (AvProjectile * projectile, uint32_t streakClass) {
    ASSERT(streakClass < STREAK_CLASSES);
    ((CProjectile *)projectile)->streakClass = streakClass;
}

void AvProjectilesAnimate (float seconds, TArray<HGrModel> * out) {
    for (CProjectile * p = s_active.Head(); p; ) {
        CProjectile * next = s_active.Next(p);
        const float previous = p->elapsed;
        p->elapsed += seconds;
        if (p->elapsed > p->flightTime) {
            // A frame that ends more than a second past the landing lands silently.
            if (p->elapsed - p->flightTime < IMPACT_LATE_MAX)
                AvSoundPlayModelEvent(p->model, SOUND_EVENT_IMPACT, ArcPoint(*p, p->flightTime), false);
            Recycle(p);
            p = next;
            continue;
        }
        Pose(p);
        ModelAnimate(p->model, seconds, out, 0);
        if (previous == 0 && p->streakClass) {
            const float duration = fmaxf(0, p->flightTime - p->elapsed);
            if (duration < STREAK_DURATION_MAX)
                AvStreakCreate(p->streakClass, p->model, duration, AV_STREAK_NO_HANDLE);
        }
        p = next;
    }
}

void AvProjectilesDestroy () {
    while (CProjectile * projectile = s_active.Head())
        Recycle(projectile);
    while (CProjectile * projectile = s_free.Head())
        delete projectile;
    s_terrain.Clear();
}

unsigned AvProjectileGetActiveCount () {
    return s_active.Count();
}

bool AvProjectileGetState (unsigned index, AvProjectileState * out) {
    unsigned i = 0;
    for (const CProjectile * p = s_active.Head(); p; p = s_active.Next(p), ++i) {
        if (i != index)
            continue;
        out->model = p->model;
        out->start = p->start;
        out->end = p->end;
        out->arc = p->arc;
        out->flightTime = p->flightTime;
        out->elapsed = p->elapsed;
        out->streakClass = p->streakClass;
        return true;
    }
    return false;
}
