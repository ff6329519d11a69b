// Walking's reach into the character client, the agent views, the camera, the map and
// the keyboard: one table, which the tests replace to record what walking asks.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"

struct MapPoint;

const unsigned GM_WALK_TAP_SLOTS = 7;           // KEYSTATES: slot 1 forward, 2 backward

struct GmWalkServices {
    uint32_t (* now) ();                                        // ms
    uint32_t (* playerAgent) (uint32_t player);
    bool     (* isValid) (uint32_t agent);
    void     (* getPosition) (MathVec3 * out, uint32_t agent);
    void     (* getVelocity) (MathVec3 * out, uint32_t agent);
    void     (* getFacing) (MathVec2 * out);
    bool     (* isMoveLocked) ();
    bool     (* walkDirection) (const MathVec2 & direction, float distance, int forward, int strafe, bool send);
    bool     (* walkToPoint) (const MapPoint & point);
    void     (* turn) (float rate);
    void     (* faceDirection) (const MathVec2 & direction);
    void     (* reportPosition) ();
    bool     (* castRay) (const MathVec2 & screenPoint, MapPoint * hit);
    void     (* showTargetCursor) (const MapPoint & point);
    void     (* lookVector) (MathVec3 * out);
    bool     (* isFreeLook) ();
    void     (* setCameraMode) (uint32_t mode, bool on);
    void     (* noteWalkKeys) ();
    bool     (* isCommandHeld) (uint32_t keyCommand);
    void     (* setTapTimer) (unsigned slot, float seconds);
    void     (* killTapTimer) (unsigned slot);
};
const unsigned GM_WALK_SERVICES = 21;
static_assert(sizeof(GmWalkServices) == GM_WALK_SERVICES * sizeof(void *), "a walking service went missing");

// Null restores the real services.
void GmWalkSetServices (const GmWalkServices * services);
// A tap slot's double-tap window ended (slot < GM_WALK_TAP_SLOTS, asserted).
void GmWalkOnTapTimer (unsigned slot);
