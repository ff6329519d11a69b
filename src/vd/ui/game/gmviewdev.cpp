// The game view's developer keys, the post-processing presets and the examine mode (see
// gmviewlocal.h). Everything here is a game master's: the server marks the player, and
// the chat commands go to it like typed text, for it to decide what they do.
#include <cmath>
#include <cstdlib>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/agent/agent.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/comm/commcli.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmviewlocal.h"

namespace {

// Ctrl+Shift exactly.
const uint32_t DEV_MODIFIERS      = FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT;
const uint32_t DEV_KEY_FLAGS      = 0x29;
// The quick toggle's key while it is held: any modifiers, so its release is seen.
const uint32_t HELD_KEY_FLAGS     = 5;

const uint32_t KEY_POINT_PREVIOUS = 0x1A;
const uint32_t KEY_POINT_NEXT     = 0x1B;
const uint32_t KEY_F2 = 0x21, KEY_F3 = 0x22, KEY_F4 = 0x23, KEY_F5 = 0x24, KEY_F6 = 0x25, KEY_F7 = 0x26,
               KEY_F8 = 0x27, KEY_F9 = 0x28, KEY_F10 = 0x29, KEY_F11 = 0x2A;
// Each case in GmViewOnDevKey needs its key in this list, since GmViewRegisterDevKeys registers
// exactly these.
const uint32_t s_devKeys[] = { 'A', 'D', 'E', 'F', 'K', 'L', 'O', 'P', 'R', 'S', 'T', 'V', 'Z', KEY_F2, KEY_F3,
                               KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11,
                               KEY_POINT_PREVIOUS, KEY_POINT_NEXT };

// WalkToDevPoint takes both the count and the point from this one set, so an index checked against
// the count fits the lookup.
const unsigned DEV_POINT_SET      = 1;
const unsigned PREF_FLAG_CONCISE  = 50;
// Starting limit for the prop search in LogPropUnderPointer; it counts as a world length because
// PointerRay returns a direction of unit length.
const float    RAY_LENGTH         = 25000;
const float    PRESET_FADE        = 1;
const uint32_t PATH_DEBUG_COLOR   = 0x60FF0000;

const TextId   TEXT_LITERAL       = 8;
const uint32_t CHANNEL_EXAMINE    = 8;
const unsigned EXAMINE_CHARS      = 16;
const unsigned HOTKEY_CHARS       = 50;

// The post-processing presets: {saturation a, saturation b, distortion amplitude,
// frequency and speed, tint amount} and the tint's colour.
struct PostPreset {
    float    saturationA, saturationB;
    float    amplitude, frequency, speed;
    float    tint;
    uint32_t color;
};
const PostPreset s_presets[] = {
    { 0.6f, 1.01f, 0.015f, 3.4f, 2.0f, 0.75f, 0xFF005CFF },
    { 0.8f, 1.02f, 0.04f, 0.7576f, 1.0f, 0, 0xFFFFFFFF },
    { 0.6f, 1.01f, 0.01f, 2.5757f, 0.5f, 1.0f, 0xFF439500 },
    { 0.6f, 1.01f, 0.01f, 1.7575f, 0.5f, 1.0f, 0xFF7878FC },
    { 0.8f, 1.02f, 0.04f, 1.2f, 2.0f, 1.0f, 0xFF1CF0F8 },
    { 0.9f, 1.04f, 0.04f, 0.7576f, 1.0f, 0, 0xFFFFFFFF },
    { 0.7f, 1.04f, 0.02f, 1.6f, 1.0f, 0.75f, 0xFF125FED },
    { 0.6f, 1.01f, 0.01f, 0.7576f, 0.5f, 1.0f, 0xFF439500 },
    { 0.6f, 1.01f, 0.01f, 0.7576f, 0.5f, 1.0f, 0xFF7878FC },
};
// GmViewApplyPostPreset and NextPreset check their index against GM_VIEW_POST_PRESETS alone, so a
// row added or removed without changing that constant must stop the build.
static_assert(ARRSIZE(s_presets) == GM_VIEW_POST_PRESETS, "s_presets out of step with GM_VIEW_POST_PRESETS");

// Moved only by NextPreset. A preset applied by calling GmViewApplyPostPreset directly leaves it
// alone, so the key's cycle goes on from its own last step.
int s_preset = -1;      // the developer keys' preset, -1 for none

void SendChatCommand (const wchar_t command[]) {
    CommCliSendText(TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, command, 0), 0);
}

// Sets or clears only the given bits of the view's flags and leaves the others as they were.
void SetViewFlag (uint32_t flag, bool on) {
    GmViewState & state = GmViewGetState();
    state.flags = on ? state.flags | flag : state.flags & ~flag;
}

// The ray through the pointer into the world, 25000 long.
void PointerRay (MathVec3 * origin, MathVec3 * dir) {
    const MathVec2 & mouse = GmViewGetState().mouse;
    MathVec3 farPoint;
    // The pointer is unprojected at depth 0 and again at depth 1; the first point is the origin,
    // and the difference of the two gives the direction.
    GrTransformUnproject(origin, mouse.x, mouse.y, 0);
    GrTransformUnproject(&farPoint, mouse.x, mouse.y, 1);
    *dir = { farPoint.x - origin->x, farPoint.y - origin->y, farPoint.z - origin->z };
    MathVec3Normalize(dir);
}

// Steps the index kept in the view state and wraps it at both ends: with 5 points, 4 and +1 gives
// 5, which becomes 0, while 0 and -1 becomes 4. An index left over from a map with more points
// also falls back to 0. Without a map or points the index stays untouched.
void WalkToDevPoint (int delta) {
    const unsigned count = MapIsCreated() ? MapMissionGetStartCount(DEV_POINT_SET) : 0;
    if (!count)
        return;
    int32_t & index = GmViewGetState().devPoint;
    index += delta;
    if (index < 0)
        index = (int32_t)count - 1;
    else if (index >= (int32_t)count)
        index = 0;
    const MapMissionStart * point = MapMissionGetStart(DEV_POINT_SET, (unsigned)index);
    if (point)
        CharCliMoveToPoint({ point->point.x, point->point.y, 0, 0 });
}

void WalkToPointer () {
    MathVec3 origin, dir, point;
    unsigned plane = 0;
    PointerRay(&origin, &dir);
    // The plane comes from the hit, so the walk goes to the surface that was pointed at. A ray
    // that hits nothing gives no move.
    if (MapIsCreated() && MapQueryIntersect(origin, dir, &point, &plane))
        CharCliMoveToPoint({ point.x, point.y, plane, 0 });
}

// Which prop lies under the pointer, to the log.
void LogPropUnderPointer () {
    MathVec3 origin, dir;
    PointerRay(&origin, &dir);
    float distance = RAY_LENGTH;
    unsigned prop = 0;
    // The result is ignored on purpose: what matters is distance, which goes on into the prop
    // query as its limit, so that ground nearer than a prop can rule the prop out.
    if (MapIsCreated())
        MapQueryTerrainIntersect(origin, dir, &distance);
    if (!MapIsCreated() || !MapQueryPropIntersect(origin, dir, &distance, &prop)) {
        LogMsg(0, "No prop intersection found");
        return;
    }
    const wchar_t * name = MapPropGetFileName(prop);
    char path[260];
    StrToUtf8(path, name ? name : L"", sizeof(path));
    char * end = nullptr;
    // Base 0 accepts decimal, 0x and leading-zero octal forms. The name counts as a file number
    // only if the parse reaches its end: "0x1F4" does, "rock7" stops at once and is logged as
    // text. An empty name would also end at its terminator, hence the test of the first character.
    const unsigned long fileId = strtoul(path, &end, 0);
    if (path[0] && end && !*end)
        LogMsg(0, "Intersection with prop file 0x%x found", (unsigned)fileId);
    else
        LogMsg(0, "Intersection with prop file \"%s\" found", path);
}

// The map core's developer displays, one a key.
void ToggleMapDebug (uint32_t key) {
    // The caller passes just five keys and only while a map exists, so the default branch stands
    // for 'P'.
    switch (key) {
        case KEY_F2: MapTerrainToggleDebug(); break;
        case KEY_F8: MapPropsCycleVisMode(); break;
        case 'K':    MapToggleVisData(); break;
        case 'O':    MapTogglePathDisplay(); break;
        default:     MapPathToggleDebug(PATH_DEBUG_COLOR); break;
    }
}

// Cycles from none through presets 0 to 8 and back to none; the step after the last one fades the
// effects out instead of applying a row.
void NextPreset () {
    if (s_preset + 1 >= (int)GM_VIEW_POST_PRESETS) {
        s_preset = -1;
        PostProcFadeOut(PRESET_FADE);
        return;
    }
    GmViewApplyPostPreset((unsigned)++s_preset, 1);
}

// Called with true on the press and false on the release. A call that matches the present state
// returns early, so a repeated press cannot flip the preference a second time.
void QuickToggle (FrameId view, bool engage) {
    const bool engaged = (GmViewGetState().flags & GM_VIEW_FLAG_QUICK_TOGGLE) != 0;
    if (engage == engaged)
        return;
    LogMsg(1, engage ? "Engaging quick-toggle of concise skill descriptions."
                     : "Disengaging quick-toggle of concise skill descriptions.");
    // The preference is inverted, not set, so the release brings back the player's own choice: off
    // becomes on while the key is held, then off again.
    PrefSetFlag(PREF_FLAG_CONCISE, !PrefGetFlag(PREF_FLAG_CONCISE));
    SetViewFlag(GM_VIEW_FLAG_QUICK_TOGGLE, engage);
    // The key must be unregistered with the flags it is registered under at that moment, so this
    // pair mirrors the one below.
    FrameUnregisterKey(view, 'D', engage ? DEV_KEY_FLAGS : HELD_KEY_FLAGS);
    FrameRegisterKey(view, 'D', engage ? HELD_KEY_FLAGS : DEV_KEY_FLAGS);
}

} // namespace

void GmViewApplyPostPreset (unsigned preset, float strength) {
    ASSERT(preset < GM_VIEW_POST_PRESETS);
    const PostPreset & p = s_presets[preset];
    // The saturation pair rests at (0, 1), as the motion blur's amount and zoom do: it
    // drives them, and the tint keeps its own saturation whole.
    PostProcSetMotionBlur(p.saturationA * strength, 1 + (p.saturationB - 1) * strength);
    PostProcSetTint(p.tint * strength, &p.color, 1);
    PostProcSetDistortion(p.amplitude * strength, p.frequency, p.speed);
    PostProcFadeIn(PRESET_FADE);
}

#if defined(VD_TEST_BUILD)
int GmViewGetDevPresetForTests () {
    return s_preset;
}
#endif

void GmViewRegisterDevKeys (FrameId view) {
    for (uint32_t key : s_devKeys)
        FrameRegisterKey(view, key, DEV_KEY_FLAGS);
}

// Returns true when the key was taken, even if it had nothing to act on, and false for other
// modifiers or a key without a case. The caller must have checked for a game master first, as this
// asserts it.
bool GmViewOnDevKey (FrameId view, uint32_t key, uint32_t modifiers) {
    ASSERT(MissionCliIsGameMaster());
    if (modifiers != DEV_MODIFIERS)
        return false;
    GmViewState & state = GmViewGetState();
    switch (key) {
        case KEY_POINT_PREVIOUS:
            WalkToDevPoint(-1);
            return true;
        case KEY_POINT_NEXT:
            WalkToDevPoint(1);
            return true;
        case KEY_F2:
        case KEY_F8:
        case 'K':
        case 'O':
        case 'P':
            if (MapIsCreated())
                ToggleMapDebug(key);
            return true;
        case KEY_F3:
            // One stored switch drives both model settings, so they stay in step.
            state.devDetail = !state.devDetail;
            ModelEnableFullDetail(state.devDetail);
            ModelEnableHiddenAnimation(state.devDetail);
            return true;
        case KEY_F4:
            ModelToggleDebugSwitch();
            return true;
        case KEY_F5:
            // This is the two-argument overload from gmview.h, which opens or closes a developer
            // dialog, not a recursive call.
            GmViewOnDevKey(view, GM_DEV_KEY_SOUND);
            return true;
        case KEY_F6:
            GmViewOnDevKey(view, GM_DEV_KEY_TEXT);
            return true;
        case KEY_F7:
            NextPreset();
            return true;
        case KEY_F9:
            GrDeviceSetDebugMode(nullptr, GrDeviceGetDebugMode(nullptr) ? 0 : 1);
            return true;
        case KEY_F10:
            SendChatCommand(L"/.write");
            return true;
        case KEY_F11:
            LogPropUnderPointer();
            return true;
        case 'A':
            AvSaveLog();
            return true;
        case 'D':
            QuickToggle(view, true);
            return true;
        case 'E':
            return true;
        case 'F':
            // The mode changes before the keys are dropped and registered anew, so
            // GmViewRegisterKeys runs under the new camera mode.
            GmCamSetMode(GM_CAM_MODE_FREE, !GmCamTestMode(GM_CAM_MODE_FREE));
            FrameUnregisterAllKeys(view);
            GmViewRegisterKeys(view);
            return true;
        case 'L': {
            const bool on = !(state.flags & GM_VIEW_FLAG_SKILL_LOG);
            SetViewFlag(GM_VIEW_FLAG_SKILL_LOG, on);
            GmViewSetSkillEventLog(view, on);
            return true;
        }
        case 'S':
            AgentResyncAll();
            return true;
        case 'T':
            WalkToPointer();
            return true;
        case 'V':
            // The preference is flipped first so that the refresh works with the new value.
            MapPrefSet(MAP_PREF_VIS_DEBUG, !MapPrefGet(MAP_PREF_VIS_DEBUG));
            MapVisRefresh();
            return true;
        case 'Z': {
            wchar_t command[HOTKEY_CHARS];
            StrPrintf(command, HOTKEY_CHARS, L"/.hotkey %u %u", 1u, 4u);
            SendChatCommand(command);
            return true;
        }
        default:
            return false;
    }
}

void GmViewOnDevKeyUp (FrameId view, uint32_t key, uint32_t) {
    // Modifiers are ignored here, since Ctrl or Shift may be let go before the key; a release with
    // nothing engaged does nothing.
    if (key == 'D')
        QuickToggle(view, false);
}

//===========================================================================
// Examine mode
//===========================================================================
void GmViewExamineTarget () {
    const uint32_t target = AvGetTarget();
    if (!MissionCliIsGameMaster() || !target)
        return;
    wchar_t command[EXAMINE_CHARS];
    StrPrintf(command, EXAMINE_CHARS, L"/.examine %u", target);
    SendChatCommand(command);
}

void GmViewSetExamineMode (bool on) {
    // Only switching on needs a game master, so the mode can still be switched off once the player
    // is no longer one.
    if (on && !MissionCliIsGameMaster())
        return;
    const bool was = (GmViewGetState().flags & GM_VIEW_FLAG_EXAMINE) != 0;
    // Without a change there is no message either, so repeated calls do not fill the chat.
    if (on == was)
        return;
    SetViewFlag(GM_VIEW_FLAG_EXAMINE, on);
    CommCliPostText(CHANNEL_EXAMINE,
        TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, on ? L"Examine mode enabled." : L"Examine mode disabled.", 0));
}
