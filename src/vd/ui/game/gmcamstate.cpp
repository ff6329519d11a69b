// The camera's orbit state and its terrain tests (see gmcamlocal.h).
#include <cmath>
#include <initializer_list>
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "engine/map/mapiter.h"
#include "vd/char/charcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/gmcamlocal.h"
#include "vd/ui/game/gmcammath.h"

namespace {

// Turns asked orbit values (yaw, pitch, distance, lift) into an eye, an opposite eye and a look-at
// point. Input and the controllers change the asked values; once a frame Solve eases the shown
// values toward them, places the points, corrects them against terrain, floor and walls, and then
// eases the stored points. Infinity marks a yaw or point not yet set, and Solve fills it on its
// first run. Heights grow downward, so a smaller z is higher and a positive pitch puts the eye
// above the look-at point.
const float    PI                   = 3.14159265f;
const float    INF                  = INFINITY;
const float    MAX_ASKED_PITCH      = 0.9424779f;        // 54 degrees
const float    ALIGNED_ANGLE        = 0.017453292f;      // one degree
const float    USER_VIEW_SECONDS    = 1;
const float    JUMP_DISTANCE_SQ     = 250000;            // 500: a teleport is taken at once
const float    POINT_RATE           = 10;
const float    BELOW_FOCUS_MAX      = 60;                // the eye never sinks further below the focus
const float    FLOOR_Z              = -20;               // nothing goes below 20 above the plane z = 0
const float    GROUND_KEEP          = 100;
const float    SIGHT_MIN_DISTANCE   = 55;
const uint32_t SIGHT_FLAGS          = 4;
const float    EYE_RADIUS           = 50;
const float    TERRAIN_RISE         = 40;                // the terrain counts this much higher at the eye
const float    TERRAIN_NEAR         = 25;                // vertices nearer the focus never raise the line
const float    CELL                 = 96;
const float    LIFT_HEIGHT          = 10000;
const unsigned LINE_GROWTH          = 21;
const unsigned PREF_FLAG_KEEP_USER_VIEW = 91;

float Clamp01 (float f) {
    return f < 0 ? 0 : f > 1 ? 1 : f;
}

// Only positive infinity counts as unset; NaN does not.
bool IsUnset (float value) {
    return std::isinf(value) && value > 0;
}

float Horizontal (const MathVec3 & a, const MathVec3 & b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

MathVec3 Infinite () {
    return { INF, INF, INF };
}

} // namespace

//===========================================================================
// Easing
//===========================================================================
float CamWrapPi (float a) {
    // One added or subtracted turn is enough up to 3 PI; larger angles are reduced first. 10
    // becomes 3.717 and then -2.566. An infinite angle ends as NaN, so an unset yaw has to be
    // tested for beforehand.
    if (std::fabs(a) > 3 * PI)
        a = std::fmod(a, 2 * PI);
    if (a > PI)
        a -= 2 * PI;
    else if (a < -PI)
        a += 2 * PI;
    return a;
}

float CamApproachAngle (float from, float to, float rate, float step, float * outDelta) {
    from = CamWrapPi(from);
    to = CamWrapPi(to);
    const float f = Clamp01(rate * step);
    // Moves one end by a full turn so that the easing takes the shorter way: from 3 to -3 the
    // target becomes 3.283, and half the way gives 3.142. The result may lie beyond PI; the next
    // call wraps it on entry.
    if (to - from > PI)
        from += 2 * PI;
    else if (from - to > PI)
        to += 2 * PI;
    const float result = from + f * (to - from);
    if (outDelta)
        *outDelta = result - from;
    return result;
}

float CamApproachValue (float from, float to, float rate, float step) {
    return from + (to - from) * Clamp01(rate * step);
}

void CCamPoint::Approach (float step, float maxSpeed, float rate, const MathVec3 & newGoal, bool jump) {
    const MathVec3 d = { newGoal.x - goal.x, newGoal.y - goal.y, newGoal.z - goal.z };
    // The change of the goal is tested, not the lag of the current point, so a slow follower is
    // not mistaken for a teleport. An unset point also passes, its difference being infinite, and
    // so gets its first value. Callers that pass jump as false need a finite current point.
    if (jump && d.x * d.x + d.y * d.y + d.z * d.z >= JUMP_DISTANCE_SQ) {
        current = goal = newGoal;
        return;
    }
    goal = newGoal;
    const float f = Clamp01(rate * step);
    const MathVec3 move = { (goal.x - current.x) * f, (goal.y - current.y) * f, (goal.z - current.z) * f };
    const float length = std::sqrt(move.x * move.x + move.y * move.y + move.z * move.z);
    const float limit = maxSpeed * step;
    // With an infinite speed and a step of 0 the limit is NaN and the test fails; the move added
    // below is zero then anyway.
    if (length > limit) {
        const float k = limit / length;
        current = { current.x + move.x * k, current.y + move.y * k, current.z + move.z * k };
    }
    else {
        current = { current.x + move.x, current.y + move.y, current.z + move.z };
    }
}

// Eases distance, yaw and pitch around the centre separately, so the point swings around it on an
// arc where a straight line would cut past close by.
void CCamPoint::ApproachOrbit (float step, const MathVec3 & newGoal, const MathVec3 & centre) {
    const MathVec3 d = { newGoal.x - goal.x, newGoal.y - goal.y, newGoal.z - goal.z };
    if (d.x * d.x + d.y * d.y + d.z * d.z >= JUMP_DISTANCE_SQ) {
        current = goal = newGoal;
        return;
    }
    goal = newGoal;
    struct Orbit { float distance, yaw, pitch; };
    const auto toOrbit = [&] (const MathVec3 & p) {
        const MathVec3 v = { p.x - centre.x, p.y - centre.y, p.z - centre.z };
        const float distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A point on the centre has no direction; pitch 0 avoids dividing by zero.
        return Orbit { distance, std::atan2(v.y, v.x), distance > 0 ? std::asin(v.z / distance) : 0 };
    };
    const Orbit from = toOrbit(current);
    Orbit to = toOrbit(goal);
    if (to.yaw - from.yaw > PI)
        to.yaw -= 2 * PI;
    else if (from.yaw - to.yaw > PI)
        to.yaw += 2 * PI;
    const float f = Clamp01(POINT_RATE * step);
    const Orbit now = { from.distance + (to.distance - from.distance) * f, from.yaw + (to.yaw - from.yaw) * f,
                        from.pitch + (to.pitch - from.pitch) * f };
    const float level = std::cos(now.pitch);
    current = { centre.x + now.distance * level * std::cos(now.yaw), centre.y + now.distance * level * std::sin(now.yaw),
                centre.z + now.distance * std::sin(now.pitch) };
}

void CCamFov::Approach (float step, float newGoal) {
    goal = newGoal;
    current += (goal - current) * Clamp01(POINT_RATE * step);
}

//===========================================================================
// The orbit state
//===========================================================================
CCamState::CCamState () :
    m_pitchMode(1), m_farPitch(0.5235988f), m_nearPitch(-0.3926991f), m_farDistance(900), m_nearDistance(25),
    m_yaw(INF), m_pitch(0), m_distance(400), m_lift(0), m_flags(0), m_persistentAngle(INF),
    m_persistentPitch(0.224f), m_persistentDistance(400), m_tension(CAM_TENSION_DEFAULT), m_sinceTurnKeys(INF),
    m_sinceCameraInput(INF), m_sinceMoveOrder(INF), m_sinceInteraction(INF), m_sinceReset(0), m_sinceZoom(INF),
    m_askedYaw(INF), m_askedPitch(0.224f), m_askedDistance(400), m_maxDistance(900), m_minDistance(25),
    m_askedLift(0), m_eye { Infinite(), Infinite() }, m_oppositeEye { Infinite(), Infinite() },
    m_lookAt { Infinite(), Infinite() }, m_fov { CamGetFov(), CamGetFov() }, m_lineList(LINE_GROWTH) {}

// The asked yaw, pitch and distance are kept. The next Solve sets the shown yaw to the asked one,
// and the infinite points jump to their new places instead of easing. The zeroed timer makes
// KeepsUserView true for a second.
void CCamState::Reset () {
    m_flags &= ~CAM_FLAG_FREE_LOOK;
    m_yaw = m_persistentAngle = INF;
    m_tension = CAM_TENSION_DEFAULT;
    m_sinceReset = 0;
    m_askedLift = 0;
    m_fov = { CamGetFov(), CamGetFov() };
    m_eye = m_oppositeEye = m_lookAt = { Infinite(), Infinite() };
}

float CCamState::PitchForDistance (float x) const {
    const float EXPONENT = 0.35f;
    // The offset makes the base 1 at the near distance, where t is 0. The exponent bends the curve
    // so that the pitch changes fastest close by: with 25 and 900, a distance of 100 gives t =
    // 0.37, where a straight line would give 0.09. A base below zero is never raised to the power,
    // which would give NaN.
    const float base = x + 1 - m_nearDistance;
    const float a = base > 0 ? std::pow(base, EXPONENT) : 0;
    const float b = 1;
    const float c = std::pow(m_farDistance + 1 - m_nearDistance, EXPONENT);
    // With equal near and far distances c is 1 too, and one of the first two branches is taken, so
    // c - b never divides as zero.
    const float t = a <= b ? 0 : a >= c ? 1 : (a - b) / (c - b);
    return m_nearPitch + (m_farPitch - m_nearPitch) * t;
}

// With setShown the view turns by the full angle at once; without it only the asked yaw moves, and
// Solve eases the shown one after it.
void CCamState::AddYaw (float angle, bool setShown) {
    m_askedYaw = CamWrapPi(m_askedYaw + angle);
    if (m_flags & CAM_FLAG_PERSISTENT)
        m_persistentAngle = m_askedYaw;
    if (setShown)
        m_yaw = m_askedYaw;
    else
        WrapCurrentYaw();
}

void CCamState::AddPitch (float angle, bool setShown) {
    // Leaves the distance curve, since in mode 0 Solve would overwrite the pitch set here.
    m_pitchMode = 1;
    m_askedPitch += angle;
    if (m_askedPitch > MAX_ASKED_PITCH)
        m_askedPitch = MAX_ASKED_PITCH;
    else if (m_askedPitch < -MAX_ASKED_PITCH)
        m_askedPitch = -MAX_ASKED_PITCH;
    if (m_flags & CAM_FLAG_PERSISTENT)
        m_persistentPitch = m_askedPitch;
    if (setShown)
        m_pitch = m_askedPitch;
}

void CCamState::LimitAskedDistance () {
    if (m_askedDistance > m_maxDistance)
        m_askedDistance = m_maxDistance;
    else if (m_askedDistance < m_minDistance)
        m_askedDistance = m_minDistance;
    if (m_flags & CAM_FLAG_PERSISTENT)
        m_persistentDistance = m_askedDistance;
}

void CCamState::AddDistance (float delta, bool setShown) {
    m_askedDistance += delta;
    LimitAskedDistance();
    if (setShown)
        m_distance = m_askedDistance;
}

void CCamState::SetYawFromDirection (const MathVec2 & dir) {
    m_askedYaw = std::atan2(dir.y, dir.x);
    if (m_flags & CAM_FLAG_PERSISTENT)
        m_persistentAngle = m_askedYaw;
    WrapCurrentYaw();
}

void CCamState::WrapCurrentYaw () {
    if (IsUnset(m_yaw))
        return;
    // Brings the shown yaw within half a turn of the asked one without changing where it points:
    // asked -3 and shown 3 gives -3.283.
    if (m_yaw > m_askedYaw + PI)
        m_yaw -= 2 * PI;
    else if (m_yaw < m_askedYaw - PI)
        m_yaw += 2 * PI;
}

float CamViewYaw (const CCamState & state) {
    MathVec3 v = { state.m_lookAt.current.x - state.m_eye.current.x, state.m_lookAt.current.y - state.m_eye.current.y,
                   state.m_lookAt.current.z - state.m_eye.current.z };
    // Before the first view infinity minus infinity is NaN. Replaced by -INF, it still gives atan2
    // a defined, finite angle.
    MathVec3ReplaceNaN(&v, -INF);
    return std::atan2(v.y, v.x);
}

void CCamState::FreezeViewYaw () {
    m_askedYaw = CamViewYaw(*this);
    if (m_flags & CAM_FLAG_PERSISTENT)
        m_persistentAngle = m_askedYaw;
    // Setting the shown yaw as well leaves Solve nothing to ease, so a turn in progress stops
    // where it is seen.
    m_yaw = m_askedYaw;
}

bool CCamState::IsAlignedWithFacing () const {
    MathVec2 facing;
    CharCliControlledGetMoveDir(&facing);
    // The wrap makes angles on both sides of PI compare as neighbours. While the asked yaw is
    // unset the difference is NaN and the answer is false.
    return std::fabs(CamWrapPi(m_askedYaw - std::atan2(facing.y, facing.x))) <= ALIGNED_ANGLE;
}

bool CCamState::KeepsUserView () const {
    return PrefGetFlag(PREF_FLAG_KEEP_USER_VIEW) || m_sinceCameraInput < USER_VIEW_SECONDS
        || m_sinceReset < USER_VIEW_SECONDS;
}

//===========================================================================
// Terrain
//===========================================================================
float CCamState::TerrainPitch (const MathVec2 & dir, float pitch, float distance, const MathVec3 & lookAt) {
    if ((dir.x == 0 && dir.y == 0) || (m_flags & CAM_FLAG_FREE))
        return pitch;
    // The slope is height over horizontal distance from the look-at point toward the eye; as z
    // grows downward, a positive pitch gives a negative slope.
    const float s0 = -std::tan(pitch);
    const float s = TerrainSlope(dir, s0, distance, lookAt);
    // An unchanged slope returns the pitch itself, without a rounding trip through tan and atan.
    return s != s0 ? -std::atan(s) : pitch;
}

// Walks the terrain profile from the look-at point outward and tilts the line of slope s up to
// each vertex standing above it. If the terrain then still cuts the circle of radius d before the
// eye, the eye is put where the two meet.
float CCamState::TerrainSlope (const MathVec2 & dir, float s, float d, const MathVec3 & lookAt) {
    if (d == 0)
        return s;
    m_lineList.SetCount(0);
    const MathVec3 far = { lookAt.x - dir.x * d, lookAt.y - dir.y * d, lookAt.z };
    MapQueryTerrainLine(lookAt, far, &m_lineList);
    // The map's terrain is downloaded data: a line it cannot give keeps the slope.
    if (m_lineList.Count() < 2) {
        LogMsg(2, "Camera: the terrain line holds %u vertices; the slope is kept", m_lineList.Count());
        return s;
    }
    for (unsigned k = 0; k < m_lineList.Count(); ++k) {
        MathVec3 & v = m_lineList[k];
        const float h = Horizontal(v, lookAt);
        // Turns the vertex into profile form: x is the horizontal distance and z the height
        // relative to the look-at point. The added rise grows with distance, so halfway to d the
        // terrain counts 20 higher.
        v = { h, 0, v.z - TERRAIN_RISE * h / d - lookAt.z };
    }
    unsigned i = 1;
    for (; i < m_lineList.Count(); ++i) {
        const float h = m_lineList[i].x, z = m_lineList[i].z;
        // Takes the higher of line and terrain at this distance; once that point lies outside the
        // circle, the eye is reached before it.
        const float zc = h * s < z ? h * s : z;
        if (zc * zc + h * h >= d * d)
            break;
        // Tilts the line only upward: with s = -0.2, a vertex at h = 100 and z = -50 makes it
        // -0.5. The minimum distance also keeps h from being zero.
        if (h >= TERRAIN_NEAR && z / h <= s)
            s = z / h;
    }
    if (i == m_lineList.Count())
        return s;
    // The vertex beyond the eye: the segment that ends there may still cut the eye's circle.
    while (i < m_lineList.Count() && m_lineList[i].x == m_lineList[i - 1].x)
        ++i;
    if (i == m_lineList.Count())
        return s;
    const MathVec3 & prev = m_lineList[i - 1];
    const MathVec3 & curr = m_lineList[i];
    // Vertices at equal distance were skipped above, so what fails here is a line running
    // backward. The test keeps the division for m from having a zero divisor.
    if (!(curr.x > prev.x)) {
        LogMsg(2, "Camera: the terrain line goes back from %f to %f; the slope is kept", (double)prev.x,
            (double)curr.x);
        return s;
    }
    // The line passes at or above the far vertex, so this segment does not hide the eye.
    if (s * curr.x <= curr.z)
        return s;
    const float m = (curr.z - prev.z) / (curr.x - prev.x);
    const float b = prev.z - m * prev.x;
    // Where the line of sight meets the segment z = m * h + b; a meeting point outside the circle
    // lies beyond the eye and changes nothing.
    const float h1 = s != m ? b / (s - m) : curr.x;
    if (h1 * h1 + (h1 * s) * (h1 * s) >= d * d)
        return s;
    // Solves h * h + (m * h + b) * (m * h + b) = d * d for the positive h. For level ground with m
    // = 0, b = -100 and d = 200, h2 is 173.2 and the slope -0.577: a pitch of 30 degrees that puts
    // the eye just on the ground.
    const float root = std::sqrt((2 * m * b) * (2 * m * b) - 4 * (m * m + 1) * (b * b - d * d));
    const float h2 = (root - 2 * m * b) / (2 * (m * m + 1));
    return (m * h2 + b) / h2;
}

// Drops a sphere of radius r from LIFT_HEIGHT above p and stops it at the first terrain triangle
// it touches. The sweep ends at p, so the result is never lower than p, and without contact p
// comes back unchanged.
MathVec3 CamLiftOutOfTerrain (const MathVec3 & p, float r) {
    if (!MapIsCreated())
        return p;
    float rect[4];
    MapGetRect(rect);
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    if (!(p.x >= x0 && p.y >= y0 && p.x < x1 && p.y < y1))
        return p;
    const MapTileRect vertices = MapGetVertexRect();
    const int columns = (int)vertices.x1 - 1, rows = (int)vertices.y1 - 1;
    // Gives the half-open range of cells the sphere covers on one axis, clamped to the map. 200
    // from the edge with r = 50 spans 150 to 250, which is cells 1 and 2. Rows are counted from
    // the high y edge, hence y1 - p.y.
    const auto range = [] (float low, float high, int cells, int * first, int * end) {
        *first = (int)std::floor((low > 0 ? low : 0) / CELL);
        *end = (int)std::ceil((high > 0 ? high : 0) / CELL);
        if (*end > cells)
            *end = cells;
        if (*first < 0)
            *first = 0;
        return *first < *end;
    };
    int c0, c1, w0, w1;
    if (!range(p.x - x0 - r, p.x - x0 + r, columns, &c0, &c1) || !range(y1 - p.y - r, y1 - p.y + r, rows, &w0, &w1))
        return p;
    // The heights of the cells' corner vertices, row by row.
    const unsigned across = (unsigned)(c1 - c0 + 1);
    TArray<float> heights;
    heights.SetCount(across * (unsigned)(w1 - w0 + 1));
    CTileCursor<float> cursor;
    MapTileCursorBegin(&cursor, { (uint32_t)c0, (uint32_t)w0, (uint32_t)c1 + 1, (uint32_t)w1 + 1 });
    for (unsigned i = 0; i < heights.Count(); ++i, cursor.Next())
        heights[i] = *cursor;

    // The start lies far above because a sphere that begins touching a triangle's plane, or behind
    // it, would not be reported.
    const MathVec4 origin = { p.x, p.y, p.z - LIFT_HEIGHT, r };
    const MathVec3 down = { 0, 0, 1 };
    float best = INF;
    for (int w = w0; w < w1; ++w) {
        for (int c = c0; c < c1; ++c) {
            const float * row = &heights[(unsigned)(w - w0) * across + (unsigned)(c - c0)];
            const float ax = x0 + CELL * c, bx = x0 + CELL * (c + 1), ay = y1 - CELL * w, cy = y1 - CELL * (w + 1);
            const MathVec3 a = { ax, ay, row[0] }, b = { bx, ay, row[1] };
            const MathVec3 cc = { ax, cy, row[across] }, dd = { bx, cy, row[across + 1] };
            float t;
            // Each cell is split along the diagonal from b to cc. Both triangles are wound so that
            // their normals point up, toward the falling sphere; another corner order would lose
            // the contact.
            if (MathSweptSphereTriangle(origin, down, LIFT_HEIGHT, a, b, cc, &t) && t < best)
                best = t;
            if (MathSweptSphereTriangle(origin, down, LIFT_HEIGHT, cc, b, dd, &t) && t < best)
                best = t;
        }
    }
    if (IsUnset(best))
        return p;
    return { p.x, p.y, p.z - LIFT_HEIGHT + best };
}

//===========================================================================
// The frame's step
//===========================================================================
void CCamState::Solve (float step, float tension, const MathVec3 & focus, const MathVec2 & facing, float fov) {
    // 1. The first yaw comes from the facing.
    if (IsUnset(m_askedYaw))
        m_askedYaw = std::atan2(facing.y, facing.x);
    if (IsUnset(m_yaw))
        m_yaw = m_askedYaw;
    if (IsUnset(m_persistentAngle))
        m_persistentAngle = m_askedYaw;

    // 2. The standard tension is eased back to after another one.
    if (tension == CAM_TENSION_DEFAULT)
        tension = m_tension + (CAM_TENSION_DEFAULT - m_tension) * Clamp01(step);
    // Another tension takes effect at once and is remembered, so the way back to the default
    // starts from it.
    m_tension = tension;

    // 3. Shown values toward the asked ones.
    if (m_askedDistance < m_minDistance)
        m_askedDistance = m_minDistance;
    // Limited here without LimitAskedDistance, so the persistent distance is not overwritten by a
    // camera with a narrower range.
    if (m_askedDistance > m_maxDistance)
        m_askedDistance = m_maxDistance;
    // Must follow the limits, so that the pitch belongs to the distance really asked for.
    if (m_pitchMode == 0)
        m_askedPitch = PitchForDistance(m_askedDistance);
    m_yaw = CamApproachAngle(m_yaw, m_askedYaw, tension, step, nullptr);
    m_pitch = CamApproachAngle(m_pitch, m_askedPitch, tension, step, nullptr);
    m_distance = CamApproachValue(m_distance, m_askedDistance, tension, step);
    m_lift = CamApproachValue(m_lift, m_askedLift, tension, step);
    if (m_pitchMode != 0 && m_pitch < 0) {
        // This cosine equals the sine of the angle below the horizontal, so 60 / c is the distance
        // at which the eye sinks 60: at pitch -0.4 about 154. The lower bound on c avoids dividing
        // by zero near level.
        float c = std::cos(m_pitch + PI / 2);
        if (c < 0.001f)
            c = 0.001f;
        if (BELOW_FOCUS_MAX / c < m_distance)
            m_distance = BELOW_FOCUS_MAX / c;
        // The minimum distance wins over the depth limit.
        if (m_distance < m_minDistance)
            m_distance = m_minDistance;
    }

    // 4. The look-at point, above the floor plane.
    MathVec3 lookAt = { focus.x, focus.y, focus.z + m_lift };
    if (lookAt.z > FLOOR_Z)
        lookAt.z = FLOOR_Z;

    // 5, 6. The eyes, pitched over the terrain.
    const float cy = std::cos(m_yaw), sy = std::sin(m_yaw), d = m_distance;
    float pe = m_pitch, po = m_pitch;
    if (!(m_flags & (CAM_FLAG_GROUND_KEEP | CAM_FLAG_FREE))) {
        pe = TerrainPitch({ cy, sy }, m_pitch, d, lookAt);
        po = TerrainPitch({ -cy, -sy }, m_pitch, d, lookAt);
    }
    // The yaw points from the eye to the look-at point, so the eye lies backward along it and the
    // opposite eye forward, each with its own terrain pitch.
    MathVec3 eye = { lookAt.x - d * cy * std::cos(pe), lookAt.y - d * sy * std::cos(pe), lookAt.z - d * std::sin(pe) };
    MathVec3 opposite = { lookAt.x + d * cy * std::cos(po), lookAt.y + d * sy * std::cos(po),
                          lookAt.z - d * std::sin(po) };

    // 7. Observers keep their eyes 100 above the ground.
    if ((m_flags & CAM_FLAG_GROUND_KEEP) && !(m_flags & CAM_FLAG_FREE)) {
        for (MathVec3 * p : { &eye, &opposite }) {
            const float g = MapGetAltitude({ p->x, p->y, 0, 0 }, 0) - GROUND_KEEP;
            // The greater z is the lower place, so this only raises a point.
            if (g <= p->z)
                p->z = g;
        }
    }

    // 8. The floor plane lifts all three together.
    float s = 0;
    if (eye.z > FLOOR_Z)
        s = FLOOR_Z - eye.z;
    // The more negative shift is the larger lift: eye z -5 needs -15 and opposite z -2 needs -18,
    // so all three points move by -18 and the angles between them stay.
    if (opposite.z > FLOOR_Z && FLOOR_Z - opposite.z <= s)
        s = FLOOR_Z - opposite.z;
    if (s != 0) {
        eye.z += s;
        opposite.z += s;
        lookAt.z += s;
    }

    // 9. Walls, then the terrain.
    if (!(m_flags & CAM_FLAG_NO_SIGHT) && m_distance > SIGHT_MIN_DISTANCE) {
        const float from[3] = { lookAt.x, lookAt.y, lookAt.z }, to[3] = { eye.x, eye.y, eye.z };
        float t = 1;
        if (MapQueryLineOfSight(from, to, SIGHT_FLAGS, &t, 0))
            eye = { lookAt.x + (eye.x - lookAt.x) * t, lookAt.y + (eye.y - lookAt.y) * t,
                    lookAt.z + (eye.z - lookAt.z) * t };
        // Runs after the wall test because pulling the eye in changes the ground beneath it. The
        // opposite eye gets neither test.
        eye = CamLiftOutOfTerrain(eye, EYE_RADIUS);
    }

    // 10 - 12.
    m_eye.Approach(step, INF, POINT_RATE, eye, true);
    m_oppositeEye.Approach(step, INF, POINT_RATE, opposite, true);
    m_lookAt.Approach(step, INF, POINT_RATE, lookAt, true);
    m_fov.Approach(step, fov);
    // Advanced last, so this frame's decisions used the times as of the previous one. A timer at
    // infinity stays there and reads as long past.
    for (float * timer : { &m_sinceTurnKeys, &m_sinceCameraInput, &m_sinceMoveOrder, &m_sinceInteraction,
                           &m_sinceReset, &m_sinceZoom })
        *timer += step;
}
