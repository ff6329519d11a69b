// The developer's free camera and its keys (see gmcam.h and gmcamlocal.h).
#include <cmath>
#include "base/rtl/mathutil.h"
#include "base/rtl/str.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/comm/commcli.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmcamlocal.h"

namespace {

// Turns held keys into the motion of a point that the camera orbits. Key events only set and clear
// bits in one process-wide mask or change one speed factor; nothing moves until CCamFree::Update
// reads both. Update turns the view, moves the point along it, adjusts the two speeds and hands
// the point to the shared orbit state as its focus. The constructor and Detach are a pair: the
// second takes back the flags and the raised terrain budget that the first sets.
const float    PI              = 3.14159265f;
const float    FREE_FOV        = 1.3089970f;      // 75 degrees, whatever the game's is
// Turning shares the 50 to 5000 speed range of movement, in units of 0.05 degrees: at scale 1 the
// slowest turn is 50 * 0.05 = 2.5 degrees a second and the fastest 250.
const float    TURN_PER_UNIT   = 0.0008726647f;   // 0.05 degrees
const float    RISE_FACTOR     = 0.2f;
const float    SPEED_MIN       = 50, SPEED_MAX = 5000;
const float    SPEED_UP        = 1750, SPEED_DOWN = 3500;     // a second
const float    SCALE_STEP      = 0.75f;
const float    MIN_DISTANCE    = 25, MAX_DISTANCE = 900;
const float    TENSION         = 6;
const MathVec2 EAST            = { 1, 0 };
const float    DEGREES         = 57.2957763671875f;
const unsigned LINE_CHARS      = 256;
const uint32_t CHANNEL_VIEW    = 10;
const TextId   TEXT_LITERAL    = 8;
// Terrain build budgets of the map.
const unsigned BUDGET_NORMAL   = 0;
const unsigned BUDGET_RAISED   = 1;

const uint32_t MOVE_KEYS = CAM_FREE_KEY_FORWARD | CAM_FREE_KEY_BACK | CAM_FREE_KEY_LEFT | CAM_FREE_KEY_RIGHT
    | CAM_FREE_KEY_UP | CAM_FREE_KEY_DOWN;
const uint32_t TURN_KEYS = CAM_FREE_KEY_YAW_UP | CAM_FREE_KEY_YAW_DOWN | CAM_FREE_KEY_PITCH_UP
    | CAM_FREE_KEY_PITCH_DOWN;

// Engine key codes (printable keys are their characters), and what they hold.
const uint32_t KEY_ALT = 0, KEY_MINUS = 7, KEY_EQUALS = 8, KEY_PAGE_DOWN = 26, KEY_PAGE_UP = 27;
// 'Z' is 90, the highest code in s_keys. A new key with a higher code needs this raised, or both
// handlers return before looking it up.
const uint32_t KEY_LAST = 90;
struct FreeKey {
    uint32_t key;
    uint32_t bit;
    uint32_t opposite;
};
// Registration reads s_registered, not this table, so a new key belongs in both.
const FreeKey s_keys[] = {
    { 'W', CAM_FREE_KEY_FORWARD, CAM_FREE_KEY_BACK },
    { 'S', CAM_FREE_KEY_BACK, CAM_FREE_KEY_FORWARD },
    { 'A', CAM_FREE_KEY_LEFT, CAM_FREE_KEY_RIGHT },
    { 'D', CAM_FREE_KEY_RIGHT, CAM_FREE_KEY_LEFT },
    { KEY_PAGE_UP, CAM_FREE_KEY_UP, CAM_FREE_KEY_DOWN },
    { KEY_PAGE_DOWN, CAM_FREE_KEY_DOWN, CAM_FREE_KEY_UP },
    { 'Q', CAM_FREE_KEY_YAW_UP, CAM_FREE_KEY_YAW_DOWN },
    { 'E', CAM_FREE_KEY_YAW_DOWN, CAM_FREE_KEY_YAW_UP },
    { '2', CAM_FREE_KEY_PITCH_UP, CAM_FREE_KEY_PITCH_DOWN },
    { 'Z', CAM_FREE_KEY_PITCH_DOWN, CAM_FREE_KEY_PITCH_UP },
};
// In the order they are registered.
const uint32_t s_registered[] = { 'W', 'A', 'S', 'D', 'Q', 'E', '2', 'Z', KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_ALT,
                                  KEY_MINUS, KEY_EQUALS };
const uint32_t REGISTER_FLAGS = 4;

uint32_t s_freeKeys;
float    s_freeSpeedScale = 1;

const FreeKey * Find (uint32_t key) {
    for (const FreeKey & row : s_keys)
        if (row.key == key)
            return &row;
    return nullptr;
}

// A speed accelerates while its keys are held and falls back once they are released.
float Accelerate (float speed, bool held, float step) {
    // The factor scales the rates and the limits alike, so the ramp takes the same time at any
    // scale: (5000 - 50) / 1750, about 2.8 seconds up, and about 1.4 down.
    const float c = s_freeSpeedScale;
    if (held) {
        speed += SPEED_UP * step * c;
        return speed < SPEED_MAX * c ? speed : SPEED_MAX * c;
    }
    speed -= SPEED_DOWN * step * c;
    // The floor is above zero, so a key pressed after a rest moves the camera in the first update
    // that sees it.
    return speed > SPEED_MIN * c ? speed : SPEED_MIN * c;
}

bool IsFinite (const MathVec3 & p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Does nothing without a map, so the camera may be built or detached when there is none.
void SetTerrainBudget (unsigned budget) {
    if (MapIsCreated())
        MapSetTerrainBudget(budget);
}

} // namespace

uint32_t & CamFreeKeys () {
    return s_freeKeys;
}

float & CamFreeSpeedScale () {
    return s_freeSpeedScale;
}

//===========================================================================
// Keys
//===========================================================================
void GmCamRegisterFreeKeys (FrameId frame) {
    for (uint32_t key : s_registered)
        FrameRegisterKey(frame, key, REGISTER_FLAGS);
}

void GmCamOnFreeKeyDown (uint32_t key, bool * consumed) {
    if (key > KEY_LAST)
        return;
    // Alt leaves *consumed as it was, unlike the other keys handled here.
    if (key == KEY_ALT) {
        s_freeKeys |= CAM_FREE_KEY_SHOW;
        return;
    }
    if (key == KEY_MINUS || key == KEY_EQUALS) {
        // From 1, minus gives 0.75 and equals about 1.33; one of each returns to the start but for
        // rounding.
        s_freeSpeedScale = key == KEY_MINUS ? s_freeSpeedScale * SCALE_STEP : s_freeSpeedScale / SCALE_STEP;
        *consumed = true;
        return;
    }
    if (const FreeKey * row = Find(key)) {
        // The last key pressed wins: with W held, S clears forward and sets back, so the two never
        // cancel out. Releasing W then leaves back set.
        s_freeKeys = (s_freeKeys | row->bit) & ~row->opposite;
        *consumed = true;
    }
}

void GmCamOnFreeKeyUp (uint32_t key, bool * consumed) {
    if (key > KEY_LAST)
        return;
    if (key == KEY_ALT) {
        s_freeKeys &= ~CAM_FREE_KEY_SHOW;
        return;
    }
    // Minus and equals have no row, so their release changes nothing and is not consumed.
    if (const FreeKey * row = Find(key)) {
        s_freeKeys &= ~row->bit;
        *consumed = true;
    }
}

//===========================================================================
// CCamFree
//===========================================================================
CCamFree::CCamFree (CCamState & state) : m_position(state.m_eye.current) {
    // m_position already holds the old eye's place, so the orbit point starts there. The lift and
    // flags are set after this call so that they stand whatever it leaves in the state.
    CamBeginFollow(state);
    state.m_askedLift = 0;
    state.m_flags |= CAM_FLAG_NO_SIGHT | CAM_FLAG_FREE;
    SetTerrainBudget(BUDGET_RAISED);
}

void CCamFree::Detach (CCamState & state) {
    SetTerrainBudget(BUDGET_NORMAL);
    state.m_flags &= ~(CAM_FLAG_NO_SIGHT | CAM_FLAG_FREE);
}

bool CCamFree::Update (CCamState & state, float step, AgentId agent) {
    if (!agent || !AvValidate(agent))
        return false;
    // Before the first view there is no eye to start from: the character's place is.
    if (!IsFinite(m_position)) {
        // Moves only add to m_position, so a value that is not finite would stay that way unless
        // replaced here.
        if (IsFinite(state.m_lookAt.current))
            m_position = state.m_lookAt.current;
        else
            AvGetPosition(&m_position, agent);
    }
    const uint32_t keys = s_freeKeys;
    // This frame turns and moves at the speeds the previous one left; Accelerate runs further
    // down.
    const float t = m_turnSpeed * step * TURN_PER_UNIT;
    if (keys & CAM_FREE_KEY_YAW_UP)
        state.AddYaw(t, true);
    if (keys & CAM_FREE_KEY_YAW_DOWN)
        state.AddYaw(-t, true);
    if (keys & CAM_FREE_KEY_PITCH_UP)
        state.AddPitch(t, true);
    if (keys & CAM_FREE_KEY_PITCH_DOWN)
        state.AddPitch(-t, true);

    const MathVec3 & e = state.m_eye.current;
    const MathVec3 & l = state.m_lookAt.current;
    MathVec3 v = { l.x - e.x, l.y - e.y, l.z - e.z };
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // False also for a length that is not a number. Without a usable view direction the point
    // stays put, but the speeds still change.
    if (length > 0 && std::isfinite(length)) {
        v = { v.x / length, v.y / length, v.z / length };
        const float m = m_moveSpeed * step;
        const auto move = [this, m] (float x, float y, float z) {
            m_position = { m_position.x + x * m, m_position.y + y * m, m_position.z + z * m };
        };
        if (keys & CAM_FREE_KEY_FORWARD)
            move(v.x, v.y, v.z);
        if (keys & CAM_FREE_KEY_BACK)
            move(-v.x, -v.y, -v.z);
        // The view turned a quarter about the vertical axis. It is not brought back to unit
        // length, so a view pitched 60 degrees strafes at half speed.
        if (keys & CAM_FREE_KEY_LEFT)
            move(-v.y, v.x, 0);
        if (keys & CAM_FREE_KEY_RIGHT)
            move(v.y, -v.x, 0);
        // Up is negative z. The rise ignores the view: at speed 1000 it is 200 units a second.
        if (keys & CAM_FREE_KEY_UP)
            move(0, 0, -RISE_FACTOR);
        if (keys & CAM_FREE_KEY_DOWN)
            move(0, 0, RISE_FACTOR);
    }
    m_moveSpeed = Accelerate(m_moveSpeed, (keys & MOVE_KEYS) != 0, step);
    m_turnSpeed = Accelerate(m_turnSpeed, (keys & TURN_KEYS) != 0, step);
    state.m_minDistance = MIN_DISTANCE;
    state.m_maxDistance = MAX_DISTANCE;
    // One line a press of Alt.
    if (keys & CAM_FREE_KEY_SHOW) {
        // The line describes the view before this frame's Solve. An Alt pressed and released
        // between two updates posts nothing.
        if (!m_textShown)
            PostViewText(state);
        m_textShown = 1;
    }
    else
        m_textShown = 0;
    // Solve comes after the moves and limits so that they count in this frame. EAST stands in for
    // a character's facing.
    state.Solve(step, TENSION, m_position, EAST, FREE_FOV);
    return true;
}

void CCamFree::OnDrag (CCamState & state, uint32_t dragFlags, const MathVec2 & delta) {
    // The base runs first, so the character faces the asked yaw as the drag leaves it.
    CCamController::OnDrag(state, dragFlags, delta);
    if (!(state.m_flags & CAM_FLAG_FREE_LOOK))
        CharCliFaceDirection({ std::cos(state.m_askedYaw), std::sin(state.m_askedYaw) });
}

void CCamFree::OnWheel (CCamState & state, int steps) {
    CCamController::OnWheel(state, steps);
    // Unlike a drag, a wheel step turns the character even with free look on.
    CharCliFaceDirection({ std::cos(state.m_askedYaw), std::sin(state.m_askedYaw) });
}

void CCamFree::PostViewText (const CCamState & state) {
    const MathVec3 & e = state.m_eye.current;
    const MathVec3 & l = state.m_lookAt.current;
    const MathVec3 v = { l.x - e.x, l.y - e.y, l.z - e.z };
    const float d = MathSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Subtracting PI gives the bearing of the eye seen from the look-at point, between -360 and 0
    // degrees before the wrap. A view along +x gives 0 - 180, shown as 180.
    float yaw = (std::atan2(v.y, v.x) - PI) * DEGREES;
    if (yaw < 0)
        yaw += 360;
    // Positive when looking down, as z grows downward: a look-at point 250 lower at distance 500
    // gives 30. A zero distance would divide by zero, so it shows 0.
    const float pitch = d > 0 ? std::asin(v.z / d) * DEGREES : 0;
    wchar_t line[LINE_CHARS];
    StrPrintf(line, LINE_CHARS,
        L"TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: (%.0f, %.0f)    "
        L"ViewDistance: (%.0f)    Fov: (%.0f)",
        (double)l.x, (double)l.y, (double)l.z, (double)e.x, (double)e.y, (double)e.z, (double)yaw, (double)pitch,
        (double)d, (double)(state.m_fov.current * DEGREES));
    CommCliPostText(CHANNEL_VIEW, TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, line, 0));
}
