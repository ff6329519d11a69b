// The camera reference the views measure against, the map context recorded when the
// views start, and the agent-view preferences.
#include <cmath>
#include "base/rtl/err.h"
#include "engine/map/map.h"
#include "vd/agentview/avlocal.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"

namespace {

// Holds the camera's eye, target and two unit directions for distance and facing tests, and a
// snapshot of the current mission's map data. AvSetCamera derives both directions at once, so the
// getters just return stored values. The map getters answer from what AvMapCreate took, and fall
// back to no map and zeros before it and after AvMapDestroy. Preferences are passed on to the
// shadow code, which is asked for the value on each read.
MathVec3 s_eye;
MathVec3 s_target;
// Both directions start as unit vectors along y, so readers that divide by distance alone get a
// valid cosine even before the first camera is set.
MathVec3 s_dir = { 0, 1, 0 };
MathVec2 s_planarDir = { 0, 1 };

uint32_t               s_mapKind = MISSION_CLI_MAP_NONE;
// Guards s_mapRow: the row is read just while this is set, so it needs no clearing of its own.
bool                   s_hasRow;
ConstMissionClientData s_mapRow;          // a copy: the table may be loaded anew

} // namespace

//===========================================================================
// Camera reference
//===========================================================================
void AvSetCamera (const MathVec3 & eye, const MathVec3 & target) {
    s_eye = eye;
    s_target = target;
    MathVec3 dir;
    MathVec3Sub(&dir, target, eye);
    // This is the squared length. An eye at the origin and a target at (3, 0, 4) give 25, a scale
    // of 0.2 and the direction (0.6, 0, 0.8); the planar part is then 0.36 and scales to (1, 0).
    const float length = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    // An eye on its target keeps the last direction.
    if (length > 0 && std::isfinite(length)) {
        const float scale = MathRecipSqrt(length);
        s_dir = { dir.x * scale, dir.y * scale, dir.z * scale };
    }
    // Taken from the stored direction, not from dir, so it also holds when the direction above was
    // kept. NaN or infinite input fails the test above and cannot reach this sum through s_dir.
    const float planar = s_dir.x * s_dir.x + s_dir.y * s_dir.y;
    // Straight down any unit vector serves: the last one stays.
    if (planar > 0) {
        const float scale = MathRecipSqrt(planar);
        s_planarDir = { s_dir.x * scale, s_dir.y * scale };
    }
}

const MathVec3 & AvGetCameraEye () {
    return s_eye;
}

const MathVec3 & AvGetCameraTarget () {
    return s_target;
}

const MathVec3 & AvGetCameraDir () {
    return s_dir;
}

const MathVec2 & AvGetCameraPlanarDir () {
    return s_planarDir;
}

float AvGetCameraDistance (const MathVec3 & point) {
    const float dx = point.x - s_eye.x, dy = point.y - s_eye.y, dz = point.z - s_eye.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

//===========================================================================
// Map context
//===========================================================================
void AvMapCreate () {
    s_mapKind = MissionCliGetMap();
    const uint32_t map = MissionCliGetMapId();
    // An id outside the mission table has no row; the type and flags then read 0, while the kind
    // is still kept.
    s_hasRow = map < MISSIONS;
    if (s_hasRow)
        s_mapRow = ConstMissionGetClientData(map);
}

void AvMapDestroy () {
    s_mapKind = MISSION_CLI_MAP_NONE;
    s_hasRow = false;
}

uint32_t AvMapGetKind () {
    return s_mapKind;
}

uint32_t AvMapGetType () {
    return s_hasRow ? s_mapRow.mapType : 0;
}

uint32_t AvMapGetFlags () {
    return s_hasRow ? s_mapRow.flags : 0;
}

// Puts a planar position on the ground of the given plane. Without a map the altitude stays 0, so
// the result is usable but flat.
void AvGroundPoint (MathVec3 * out, const MathVec2 & position, uint32_t plane) {
    float altitude = 0;
    if (MapIsCreated())
        MapQueryAltitude({ position.x, position.y, plane, 0 }, 0, &altitude, nullptr);
    *out = { position.x, position.y, altitude };
}

//===========================================================================
// Preferences
//===========================================================================
uint32_t AvPrefGet (uint32_t pref) {
    // A new preference needs its case both here and in AvPrefSet; an unknown one asserts.
    switch (pref) {
        case AV_PREF_SHADOW_QUALITY:
            return AvShadowGetQuality();
        default:
            ASSERT_SWITCH(pref);
    }
}

void AvPrefSet (uint32_t pref, uint32_t value) {
    switch (pref) {
        case AV_PREF_SHADOW_QUALITY:
            AvShadowSetQuality(value);
            break;
        default:
            ASSERT_SWITCH(pref);
    }
}
