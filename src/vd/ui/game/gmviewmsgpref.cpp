// The game view's messages of its own settings: flag and window preferences, key
// bindings, dialog placement and the customisation page; and the name masks they set.
#include "base/rtl/err.h"
#include "vd/agentview/agentview.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmviewmsglocal.h"
#include "vd/ui/game/gmwalk.h"

namespace {

// Flag preferences.
const uint32_t PREF_SKILL_TEXT        = 17;
const uint32_t PREF_SINGLE_CLICK      = 21;
const uint32_t PREF_INVERT_Y          = 22;
const uint32_t PREF_CLICK_MOVE        = 23;
const uint32_t PREF_AUTO_FACING       = 57;
const uint32_t PREF_AUTO_NEAREST      = 58;
const uint32_t PREF_NAMES             = 59;
const uint32_t PREF_DOUBLE_TAP        = 66;
const uint32_t PREF_SHOW_NAMES        = 89;
const uint32_t PREF_SHOW_OTHER_NAMES  = 90;
// Name masks: others' names, and everyone's by map kind and observing.
const uint32_t NAMES_OTHER_GAME       = 0x2008;
const uint32_t NAMES_OTHER            = 0x2000001;
const uint32_t NAMES_GAME             = 0xA000693;
// NAMES_GAME without bit 0x2000000; the other bits are the same, so a change to one mask usually
// belongs in both.
const uint32_t NAMES_GAME_OBSERVER    = 0x8000693;
const uint32_t NAMES_ELSEWHERE        = 0x6A0;

// The record is {preference, value}. Each case passes the new value on to the part that keeps its
// own copy, and a preference without a case is ignored without a log.
void OnFlagChanged (FrameId, uint32_t, void * data, void *) {
    if (!data)
        return;
    const uint32_t pref = GmViewMsgWord(data, 0);
    const bool on = GmViewMsgWord(data, 1) != 0;
    switch (pref) {
        case PREF_SKILL_TEXT:
            // Takes the word as it is, not the bool, so a style above 1 gets through.
            AvSetSkillTextStyle(GmViewMsgWord(data, 1));
            break;
        case PREF_SINGLE_CLICK:
            // The view flag states the opposite of the preference, so the value is turned round:
            // preference on clears the flag. PREF_CLICK_MOVE works the same way.
            GmViewMsgSetFlag(GM_VIEW_FLAG_NO_SINGLE_ACTION, !on);
            break;
        case PREF_INVERT_Y:
            GmCamSetInvertY(on);
            break;
        case PREF_CLICK_MOVE:
            GmViewMsgSetFlag(GM_VIEW_FLAG_NO_CLICK_MOVE, !on);
            break;
        case PREF_AUTO_FACING:
            AvSetAutoTargetFacing(on);
            break;
        case PREF_AUTO_NEAREST:
            AvSetAutoTargetNearest(on);
            break;
        case PREF_NAMES:
            GmViewApplyNearNames();
            break;
        case PREF_DOUBLE_TAP:
            GmWalkSetDoubleTap(on);
            break;
        case PREF_SHOW_NAMES:
            // The flag must be set before the masks are applied, because GmViewApplyNameMasks
            // reads it back from the view's state. The other order would apply the old setting.
            GmViewMsgSetFlag(GM_VIEW_FLAG_SHOW_NAMES, on);
            GmViewApplyNameMasks();
            break;
        case PREF_SHOW_OTHER_NAMES:
            GmViewMsgSetFlag(GM_VIEW_FLAG_SHOW_OTHER_NAMES, on);
            GmViewApplyNameMasks();
            break;
        default:
            break;
    }
}

void OnWindowPref (FrameId view, uint32_t, void * data, void *) {
    if (data)
        GmViewOnWindowPrefChanged(view, ((const PrefWindowChanged *)data)->id);
}

// The old keys are all dropped before the new ones are registered, so no outdated binding stays
// behind. Anyone who is not a game master at this point is also taken out of examine mode.
void OnKeysChanged (FrameId view, uint32_t, void *, void *) {
    FrameUnregisterAllKeys(view);
    GmViewRegisterKeys(view);
    GmViewCreateStartMenuIcons(view);
    if (!MissionCliIsGameMaster())
        GmViewSetExamineMode(false);
}

// Here data points to a frame id. The frame may be gone by the time the message is handled, so the
// id is checked before use.
void OnDialogMoving (FrameId view, uint32_t, void * data, void *) {
    if (data && FrameIsValid(*(const FrameId *)data))
        GmViewOnDialogMoved(view, *(const FrameId *)data);
}

void OnCustomize (FrameId view, uint32_t, void * data, void *) {
    if (data)
        GmViewAnswerCustomize(view, (DlgCustomizeQuery *)data);
}

const GmViewMsgRow s_rows[] = {
    { UI_MSG_PREF_FLAG_CHANGED, OnFlagChanged },
    { UI_MSG_PREF_WINDOW_CHANGED, OnWindowPref },
    { UI_MSG_PLAYER_FLAGS_CHANGED, OnKeysChanged },
    { UI_MSG_DIALOG_MOVING, OnDialogMoving },
    { UI_MSG_CUSTOMIZE_QUERY, OnCustomize },
};

} // namespace

const GmViewMsgFamily GM_VIEW_FAMILY_PREF = { s_rows, ARRSIZE(s_rows) };

// Builds the mask from zero each time, so switching a flag off removes its bits; with both flags
// off the mask is 0.
void GmViewApplyNameMasks () {
    const uint32_t flags = GmViewGetState().flags;
    const bool game = MissionCliGetMap() == MISSION_CLI_MAP_GAME;
    uint32_t mask = 0;
    if (flags & GM_VIEW_FLAG_SHOW_OTHER_NAMES)
        mask |= game ? NAMES_OTHER_GAME : NAMES_OTHER;
    // Observing matters only on a game map. With both flags on and not observing, a game map gives
    // 0x2008 | 0xA000693 = 0xA00269B; elsewhere the result is 0x2000001 | 0x6A0 = 0x20006A1.
    if (flags & GM_VIEW_FLAG_SHOW_NAMES)
        mask |= !game ? NAMES_ELSEWHERE : GmViewIsObserving() ? NAMES_GAME_OBSERVER : NAMES_GAME;
    AvSetNameMask(mask);
}
