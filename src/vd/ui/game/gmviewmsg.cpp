// The global UI messages of the game view.
//
// Least form until the whole table exists: the camera's focus and its loss, walking's
// player and stop, the camera's view asked for, the flag preferences the view reads and
// the selection requests.
#include "base/rtl/err.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmviewlocal.h"
#include "vd/ui/game/gmwalk.h"
#include "vd/ui/uimsg.h"

namespace {

const uint32_t s_subscriptions[] = {
    AV_UI_MSG_VIEW_DESTROYED, CHAR_UI_MSG_CONTROLLED, AV_UI_MSG_FOCUS_AGENT, CHAR_UI_MSG_STOPPED, UI_MSG_CAMERA_VIEW,
    UI_MSG_PREF_FLAG_CHANGED, UI_MSG_GAME_SELECT, UI_MSG_GAME_SELECT_PLAYER, UI_MSG_DIALOG_MOVING,
    UI_MSG_PREF_WINDOW_CHANGED, UI_MSG_CUSTOMIZE_QUERY, UI_MSG_GAME_KEYS_CHANGED, UI_MSG_TEMPLATES_CLOSE,
    UI_MSG_TEMPLATES_IS_OPEN, UI_MSG_TEMPLATES_LOAD, UI_MSG_TEMPLATES_MANAGE, UI_MSG_TEMPLATES_SAVE,
};

// Flag preferences.
const uint32_t PREF_SKILL_TEXT    = 17;
const uint32_t PREF_SINGLE_CLICK  = 21;
const uint32_t PREF_INVERT_Y      = 22;
const uint32_t PREF_CLICK_MOVE    = 23;
const uint32_t PREF_AUTO_FACING   = 57;
const uint32_t PREF_AUTO_NEAREST  = 58;
const uint32_t PREF_DOUBLE_TAP    = 66;
const uint32_t PREF_SHOW_NAMES    = 89;
const uint32_t PREF_SHOW_OTHER_NAMES = 90;

// Name masks: others' names, and everyone's by map kind and observing.
const uint32_t NAMES_OTHER_GAME   = 0x2008;
const uint32_t NAMES_OTHER        = 0x2000001;
const uint32_t NAMES_GAME         = 0xA000693;
const uint32_t NAMES_GAME_OBSERVER = 0x8000693;
const uint32_t NAMES_ELSEWHERE    = 0x6A0;

void SetFlag (uint32_t flag, bool on) {
    GmViewState & state = GmViewGetState();
    if (on)
        state.flags |= flag;
    else
        state.flags &= ~flag;
}

void OnFlagChanged (const uint32_t change[2]) {
    const bool on = change[1] != 0;
    switch (change[0]) {
        case PREF_SKILL_TEXT:
            AvSetSkillTextStyle(change[1]);
            break;
        case PREF_SINGLE_CLICK:
            SetFlag(GM_VIEW_FLAG_NO_SINGLE_ACTION, !on);
            break;
        case PREF_INVERT_Y:
            GmCamSetInvertY(on);
            break;
        case PREF_CLICK_MOVE:
            SetFlag(GM_VIEW_FLAG_NO_CLICK_MOVE, !on);
            break;
        case PREF_AUTO_FACING:
            AvSetAutoTargetFacing(on);
            break;
        case PREF_AUTO_NEAREST:
            AvSetAutoTargetNearest(on);
            break;
        case PREF_DOUBLE_TAP:
            GmWalkSetDoubleTap(on);
            break;
        case PREF_SHOW_NAMES:
            SetFlag(GM_VIEW_FLAG_SHOW_NAMES, on);
            GmViewApplyNameMasks();
            break;
        case PREF_SHOW_OTHER_NAMES:
            SetFlag(GM_VIEW_FLAG_SHOW_OTHER_NAMES, on);
            GmViewApplyNameMasks();
            break;
        default:
            break;
    }
}

// Opens templates dialog `dialog` with the request unless it is open.
void OpenTemplates (FrameId view, uint32_t dialog, const GmTemplatesOpen & request) {
    const uint32_t row = GmViewTemplatesRow(dialog);
    if (!DialogGetFrame(view, row))
        GmViewShowDialog(view, row, true, (void *)&request);
}

bool OnTemplatesMsg (FrameId view, uint32_t msgId, void * data, void * result) {
    switch (msgId) {
        case UI_MSG_TEMPLATES_CLOSE: {
            const FrameId dialog = DialogGetFrame(view, GmViewTemplatesRow((uint32_t)(uintptr_t)data));
            ASSERT(dialog && "DialogGetFrame(frame, dialog)");
            FrameClose(dialog);
            return true;
        }
        case UI_MSG_TEMPLATES_IS_OPEN:
            ASSERT(result && "isShown");
            *(uint32_t *)result = DialogGetFrame(view, GmViewTemplatesRow((uint32_t)(uintptr_t)data)) != 0;
            return true;
        default:
            break;
    }
    if (!data)
        return true;
    const GmTemplatesOpen & request = *(const GmTemplatesOpen *)data;
    switch (msgId) {
        case UI_MSG_TEMPLATES_LOAD:
            if (MissionCliGetMap() != MISSION_CLI_MAP_GAME)
                OpenTemplates(view, request.kind ? GM_TEMPLATES_EQUIP_LOAD : GM_TEMPLATES_SKILL_LOAD, request);
            return true;
        case UI_MSG_TEMPLATES_MANAGE:
            ASSERT(!DialogGetFrame(view, DLG_TEMPLATES_MANAGE) && "!DialogGetFrame(frame, DLG_TEMPLATES_MANAGE)");
            GmViewShowDialog(view, DLG_TEMPLATES_MANAGE, true, data);
            return true;
        case UI_MSG_TEMPLATES_SAVE:
            OpenTemplates(view, request.kind ? GM_TEMPLATES_EQUIP_SAVE : GM_TEMPLATES_SKILL_SAVE, request);
            return true;
        default:
            return false;
    }
}

} // namespace

void GmViewSubscribe (FrameId view) {
    for (uint32_t msg : s_subscriptions)
        FrameSubscribeMsg(view, msg);
}

void GmViewApplyNameMasks () {
    const uint32_t flags = GmViewGetState().flags;
    const bool game = MissionCliGetMap() == MISSION_CLI_MAP_GAME;
    uint32_t mask = 0;
    if (flags & GM_VIEW_FLAG_SHOW_OTHER_NAMES)
        mask |= game ? NAMES_OTHER_GAME : NAMES_OTHER;
    if (flags & GM_VIEW_FLAG_SHOW_NAMES)
        mask |= !game ? NAMES_ELSEWHERE : GmViewIsObserving() ? NAMES_GAME_OBSERVER : NAMES_GAME;
    AvSetNameMask(mask);
}

bool GmViewOnUiMsg (FrameId view, uint32_t msgId, void * data, void * result) {
    switch (msgId) {
        case AV_UI_MSG_VIEW_DESTROYED:
            GmCamOnAgentDestroyed((uint32_t)(uintptr_t)data);
            return true;
        case CHAR_UI_MSG_CONTROLLED:
            GmWalkEnable((uint32_t)(uintptr_t)data);
            GmViewHudSetCharacter(view);
            return true;
        case AV_UI_MSG_FOCUS_AGENT:
            GmCamSetAgent((uint32_t)(uintptr_t)data);
            return true;
        case CHAR_UI_MSG_STOPPED:
            if (AvGetTarget() != GmViewGetState().npcDialogAgent)
                GmViewCloseNpcDialogs(view);
            GmWalkStop();
            return true;
        case UI_MSG_CAMERA_VIEW:
            if (const UiMsgCameraView * query = (const UiMsgCameraView *)data)
                GmCamGetView(query->position, query->target, query->fov);
            return true;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (data)
                OnFlagChanged((const uint32_t *)data);
            return true;
        case UI_MSG_GAME_SELECT:
            if (data)
                GmViewSelectAgent(view, *(const UiMsgGameSelect *)data);
            return true;
        case UI_MSG_GAME_SELECT_PLAYER:
            if (data)
                GmViewSelectPlayer(view, *(const UiMsgGameSelect *)data);
            return true;
        case UI_MSG_DIALOG_MOVING:
            if (data)
                GmViewOnDialogMoved(view, *(const FrameId *)data);
            return true;
        case UI_MSG_PREF_WINDOW_CHANGED:
            if (data)
                GmViewOnWindowPrefChanged(view, ((const PrefWindowChanged *)data)->id);
            return true;
        case UI_MSG_CUSTOMIZE_QUERY:
            if (data)
                GmViewAnswerCustomize(view, (DlgCustomizeQuery *)data);
            return true;
        case UI_MSG_TEMPLATES_CLOSE:
        case UI_MSG_TEMPLATES_IS_OPEN:
        case UI_MSG_TEMPLATES_LOAD:
        case UI_MSG_TEMPLATES_MANAGE:
        case UI_MSG_TEMPLATES_SAVE:
            return OnTemplatesMsg(view, msgId, data, result);
        case UI_MSG_GAME_KEYS_CHANGED:
            FrameUnregisterAllKeys(view);
            GmViewRegisterKeys(view);
            return true;
        default:
            return false;
    }
}
