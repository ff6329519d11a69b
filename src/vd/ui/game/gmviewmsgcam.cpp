// The game view's messages for the camera and the screen: the focus, shakes, buffs that
// change the framing, scenes, post-processing presets, the screen flash, death and
// revival, and the developer's animation monitor.
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/snd.h"
#include "vd/agentview/agentview.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/ui/game/gmanim.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmlabel.h"
#include "vd/ui/game/gmmatch.h"
#include "vd/ui/game/gmnotifytext.h"
#include "vd/ui/game/gmviewmsglocal.h"
#include "vd/ui/game/gmwalk.h"
#include "vd/ui/uimsg.h"

namespace {

const float    POST_PRESET_FADE       = 1;
// Child codes number the frames under the view: FrameCreate places a frame at its code and
// FrameGetChild finds it again by the same code, so a new child must not take a code that another
// child of the view uses.
const uint32_t CHILD_ANIM_MONITOR     = 0;
const uint32_t CHILD_OVERLAY          = 9;
// Shakes by distance lose this much amplitude per unit.
const float    SHAKE_FALLOFF          = 0.0032f;
// Death and revival.
const float    DEATH_FADE_IN          = 4;
const float    REVIVE_FADE_OUT        = 1;
const float    DEATH_SATURATION       = 0.4f;
const uint32_t DEATH_TINT_COLOR       = 0xFF000000;
const uint32_t SOUND_DEATH            = 265625;
const uint32_t SOUND_REVIVE           = 265626;
const uint32_t SOUND_FLAGS            = 0x41;

// Records read here that no client header names.
struct ShakeAtAgent { float amplitude; float duration; uint32_t agent; };
struct ShakeAtPoint { float amplitude; float duration; float x; float y; };
// The handlers cast the raw message data to these structs, so the field order is the message's
// layout. Shake starts with the duration while the other three start with the amplitude; swapping
// fields would still compile and would silently exchange the two values.
struct Shake        { float duration; float amplitude; };
struct ShakeSmooth  { float amplitude; float period; float duration; };

void PlaySoundFile (uint32_t fileId, uint32_t flags) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    SndPlay(path, flags);
}

// The amplitude falls in a straight line with distance. Amplitude 1 at distance 100 gives 1 -
// 0.0032 * 100 = 0.68, and at 312.5 units nothing is left.
void ShakeWithFalloff (float amplitude, float duration, float distance) {
    const float shake = amplitude - SHAKE_FALLOFF * distance;
    // Beyond its reach the shake would come out negative, so it is dropped here. A NaN distance
    // fails the comparison too and shakes nothing.
    if (shake > 0)
        GmCamShake(duration, shake);
}

void OnViewDestroyed (FrameId, uint32_t, void * data, void *) {
    GmCamOnAgentDestroyed(GmViewMsgValue(data));
}

void OnFocusAgent (FrameId, uint32_t, void * data, void *) {
    GmCamSetAgent(GmViewMsgValue(data));
}

void OnFocusMarker (FrameId, uint32_t, void * data, void *) {
    if (data)
        GmCamSetMarker(GmViewMsgWord(data, 0));
}

// A query rather than a notice: the record holds the sender's own pointers, which are handed on
// for the view to be written to. If one of the three is null the call is skipped altogether, so
// the sender's variables keep whatever they held before.
void OnCameraView (FrameId, uint32_t, void * data, void *) {
    if (const UiMsgCameraView * query = (const UiMsgCameraView *)data)
        if (query->position && query->target && query->fov)
            GmCamGetView(query->position, query->target, query->fov);
}

void OnShake (FrameId, uint32_t, void * data, void *) {
    if (const Shake * shake = (const Shake *)data)
        GmCamShake(shake->duration, shake->amplitude);
}

// GmCamShakeSmooth takes the amplitude first, GmCamShake the duration first; keep the arguments by
// name when changing either call.
void OnShakeSmooth (FrameId, uint32_t, void * data, void *) {
    if (const ShakeSmooth * shake = (const ShakeSmooth *)data)
        GmCamShakeSmooth(shake->amplitude, shake->period, shake->duration);
}

// The shake weakens with the distance in all three dimensions between the focus agent and the
// agent that causes it. Offsets of 30, 40 and 0 make a distance of 50, which costs 0.16 of the
// amplitude.
void OnShakeAtAgent (FrameId, uint32_t, void * data, void *) {
    const ShakeAtAgent * shake = (const ShakeAtAgent *)data;
    const uint32_t focus = AvGetFocusAgent();
    // The order matters: the record is tested before its agent field is read, and both agents must
    // be valid before their positions are asked for. Without a focus agent there is no distance to
    // measure, so nothing shakes.
    if (!shake || !focus || !AvValidate(focus) || !AvValidate(shake->agent))
        return;
    MathVec3 a, b;
    AvGetPosition(&a, focus);
    AvGetPosition(&b, shake->agent);
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    ShakeWithFalloff(shake->amplitude, shake->duration, std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The record has no height, so the distance is measured on the ground plane alone: a point 30 and
// 40 units away costs 0.16 of the amplitude however far above or below the focus agent it lies.
void OnShakeAtPoint (FrameId, uint32_t, void * data, void *) {
    const ShakeAtPoint * shake = (const ShakeAtPoint *)data;
    const uint32_t focus = AvGetFocusAgent();
    if (!shake || !focus || !AvValidate(focus))
        return;
    MathVec3 a;
    AvGetPosition(&a, focus);
    const float dx = a.x - shake->x, dy = a.y - shake->y;
    ShakeWithFalloff(shake->amplitude, shake->duration, std::sqrt(dx * dx + dy * dy));
}

void OnBuffAdded (FrameId, uint32_t, void * data, void *) {
    const CharCliBuffTargetAdded * buff = (const CharCliBuffTargetAdded *)data;
    // Buffs of other agents are ignored: the camera follows those of the controlled agent, as it
    // is at the moment the message arrives.
    if (buff && buff->record && buff->agent == CharCliAgentGetControlled()) {
        const GmCamBuff record = { buff->record->skill, buff->record->value, buff->record->buff };
        GmCamOnBuffAdded(record);
    }
}

// There is no test for the controlled agent here, unlike in OnBuffAdded: the value goes to the
// camera for buffs of other agents too, and telling them apart is left to it.
void OnBuffRemoved (FrameId, uint32_t, void * data, void *) {
    GmCamOnBuffRemoved(GmViewMsgValue(data));
}

// Whatever is switched off here is put back by OnCinematicEnds: the camera mode, the speech bubble
// subscription, the hidden windows and agent selection. A step added to one needs its counterpart
// in the other. Auto-run is the exception and stays off afterwards.
void OnCinematicBegins (FrameId view, uint32_t, void *, void *) {
    GmViewState & state = GmViewGetState();
    // The entry flag is spent by the first cinematic that finds it set. The layout is invalidated
    // because the flag has changed; later cinematics skip both steps.
    if (state.flags & GM_VIEW_FLAG_ENTRY_CINEMATIC) {
        state.flags &= ~GM_VIEW_FLAG_ENTRY_CINEMATIC;
        FrameInvalidateLayout(view);
    }
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, true);
    FrameUnsubscribeMsg(view, CHAR_UI_MSG_SPEECH_BUBBLE);
    GmWalkAutoRunOff();
    GmViewSetHideRange(view, GM_VIEW_HIDE_CINEMATIC, false);
    AvDisableSelection();
    GmLabelFadeOutAll();
}

void OnCinematicEnds (FrameId view, uint32_t, void *, void *) {
    GmViewState & state = GmViewGetState();
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, false);
    FrameSubscribeMsg(view, CHAR_UI_MSG_SPEECH_BUBBLE);
    GmViewSetHideRange(view, GM_VIEW_HIDE_CINEMATIC, true);
    // The flag is set together with the call, so the match panel is shown by the first cinematic
    // end that finds it clear and not again while it stays set.
    if (!(state.flags & GM_VIEW_FLAG_MATCH_PANEL)) {
        state.flags |= GM_VIEW_FLAG_MATCH_PANEL;
        GmMatchShow(view);
    }
    AvEnableSelection();
    // The map name waits on two flags, this one and GM_VIEW_FLAG_LABELS_HELD, and whoever clears
    // the last one shows it. With both set, this handler clears WAIT and shows nothing;
    // OnGuildChanged later clears HELD, finds WAIT gone and shows the name. With WAIT alone, it is
    // shown here.
    if (state.flags & GM_VIEW_FLAG_LABELS_WAIT) {
        state.flags &= ~GM_VIEW_FLAG_LABELS_WAIT;
        if (!(state.flags & GM_VIEW_FLAG_LABELS_HELD))
            GmLabelShowMapName(view);
    }
}

// {preset, f32 strength}: strength 0 fades the effects out; above preset 0 the strength
// counts squared.
void OnPostPreset (FrameId, uint32_t, void * data, void *) {
    if (!data || !PostProcIsInitialized())
        return;
    const uint32_t preset = GmViewMsgWord(data, 0);
    float strength;
    // The second word holds the bits of a float, so they are copied rather than converted; a cast
    // from the integer would give a different number.
    memcpy(&strength, (const uint32_t *)data + 1, sizeof(strength));
    // Tested before the preset is checked, so a fade-out works with an out-of-range preset number
    // as well. NaN is not equal to 0 and falls through to the finite test below.
    if (strength == 0) {
        PostProcFadeOut(POST_PRESET_FADE);
        return;
    }
    if (preset >= GM_VIEW_POST_PRESETS || !std::isfinite(strength)) {
        LogMsg(2, "Game view: post-processing preset %u at %f is not one; dropped", preset, (double)strength);
        return;
    }
    // A strength of 0.5 is applied as 0.25 for preset 1 but stays 0.5 for preset 0.
    GmViewApplyPostPreset(preset, preset != 0 ? strength * strength : strength);
}

void OnFlash (FrameId view, uint32_t, void * data, void *) {
    GmViewState & state = GmViewGetState();
    // The agent views send only the colour: the flash covers the view.
    if (!data)
        return;
    // The description lives on this function's stack while FrameCreate gets its address, so the
    // overlay must take what it needs from it before this handler returns. The size is that of the
    // view now; a later resize does not reach it from here.
    GmOverlayDesc flash = { GmViewMsgWord(data, 0), state.width, state.height };
    const FrameId overlay = FrameCreate(view, 0x80, CHILD_OVERLAY, GmOverlayProc, &flash, nullptr);
    if (!overlay) {
        LogMsg(2, "Game view: the screen flash could not be made");
        return;
    }
    FrameSetLayer(overlay, 1);
    // The destroy flag leaves the removal of the overlay to the fade, which is why its id is not
    // kept anywhere.
    FrameFade(overlay, 0.5f, 0, 0.25f, FRAME_FADE_FLAG_DESTROY | FRAME_FADE_FLAG_FROM_SOURCE);
}

// The camera enters its death mode for an observer too; the tint, the fade and the sound are left
// out for one.
void OnDied (FrameId, uint32_t, void *, void *) {
    GmCamSetMode(GM_CAM_MODE_DEATH, true);
    if (GmViewIsObserving())
        return;
    PostProcFadeIn(DEATH_FADE_IN);
    PostProcSetTint(0, &DEATH_TINT_COLOR, DEATH_SATURATION);
    PlaySoundFile(SOUND_DEATH, SOUND_FLAGS);
}

// Undoes OnDied in the same split: the camera mode and auto-run are reset for an observer as well,
// while the fade-out and the sound are skipped.
void OnRevived (FrameId, uint32_t, void *, void *) {
    GmCamSetMode(GM_CAM_MODE_DEATH, false);
    GmWalkAutoRunOff();
    if (GmViewIsObserving())
        return;
    PostProcFadeOut(REVIVE_FADE_OUT);
    PlaySoundFile(SOUND_REVIVE, SOUND_FLAGS);
}

// The report that finds no monitor creates one and is then passed on to it, so the first report is
// not lost. While the monitor exists, this handler forwards nothing.
void OnAnimMonitor (FrameId view, uint32_t, void * data, void *) {
    if (FrameGetChild(view, CHILD_ANIM_MONITOR))
        return;
    const FrameId monitor = FrameCreate(view, 0, CHILD_ANIM_MONITOR, GmAnimMonitorProc, nullptr, L"AnimMonitor");
    // This names the view, not the monitor, whose own name was given to FrameCreate.
    FrameSetName(view, L"GmView");
    FrameSendMsg(monitor, UI_MSG_ANIM_REPORT, data, nullptr);
}

// Pairs message ids with the handlers above, which share one signature: view, message id, data,
// result. Nothing else refers to these handlers, so a new one is not reached until it has a row.
// The unnamed namespace keeps this s_rows apart from the tables of the same name in the other
// families.
const GmViewMsgRow s_rows[] = {
    { AV_UI_MSG_VIEW_DESTROYED, OnViewDestroyed },
    { AV_UI_MSG_FOCUS_AGENT, OnFocusAgent },
    { AV_UI_MSG_FOCUS_MARKER, OnFocusMarker },
    { UI_MSG_CAMERA_VIEW, OnCameraView },
    { UI_MSG_CAMERA_SHAKE, OnShake },
    { UI_MSG_CAMERA_SHAKE_SMOOTH, OnShakeSmooth },
    { UI_MSG_CAMERA_SHAKE_AT_AGENT, OnShakeAtAgent },
    { UI_MSG_CAMERA_SHAKE_AT_POINT, OnShakeAtPoint },
    { CHAR_UI_MSG_BUFF_TARGET_ADD, OnBuffAdded },
    { CHAR_UI_MSG_BUFF_TARGET_GONE, OnBuffRemoved },
    { CINEMATIC_UI_MSG_BEGIN, OnCinematicBegins },
    { CINEMATIC_UI_MSG_END, OnCinematicEnds },
    { CHAR_UI_MSG_POST_PRESET, OnPostPreset },
    { AV_UI_MSG_FLASH, OnFlash },
    { CHAR_UI_MSG_DIED, OnDied },
    { AV_UI_MSG_RESURRECTED, OnRevived },
    { UI_MSG_ANIM_REPORT, OnAnimMonitor },
};

} // namespace

// The family is what this file offers to the outside. The row count is taken from the table, so
// adding a row needs no change here.
const GmViewMsgFamily GM_VIEW_FAMILY_CAM = { s_rows, ARRSIZE(s_rows) };
