// The game view's mouse commands and selection requests: a click on an agent asks for
// its selection (UI_MSG_GAME_SELECT), which the view answers by targeting the agent,
// following it with the camera when the player may, and performing its default action;
// a click on the ground walks there, both buttons walk forward and button 1 or 2 looks
// around.
#include <cmath>
#include "base/rtl/err.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/gmapi.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmcoreaction.h"
#include "vd/ui/game/gmsocial.h"
#include "vd/ui/game/gmviewlocal.h"
#include "vd/ui/game/gmwalk.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uitrace.h"

namespace {

const uint32_t PICK_MASK          = 0x60026DB;
const uint32_t PICK_MASK_OBSERVER = 0x40026DB;
const uint32_t MAP_NO_CLICK_MOVE  = 467;
const uint32_t BUTTON_PRIMARY     = 0;
const uint32_t CLICK_DOUBLE       = 0x1;
const uint32_t MODIFIERS_FOCUS    = 7;

// Attack clicks in a map where the hint applies until the hint shows.
const uint32_t ATTACK_HINT_MAP_TYPES[] = { 7, 11 };
const uint32_t ATTACK_HINT_NOT_FLAG = 0x40000;
const float    ATTACK_HINT_CLICKS   = 5;
const uint32_t CHILD_HINT           = 95;
const TextId   TEXT_ATTACK_HINT     = 2243;
const uint32_t ATTACK_HINT_MS       = 15000;
const uint32_t ATTACK_HINT_FLAGS    = 18;
const uint32_t CALLOUT_DEAD         = 0;
const uint32_t CALLOUT_TARGET       = 10;

bool IsDead (uint32_t agent) {
    return (AvGetCharFlags(agent) & AV_CHAR_STATUS_DEAD) != 0;
}

bool AttackHintApplies () {
    if (MissionCliGetMapId() >= MISSIONS)
        return false;
    const uint32_t type = MissionCliGetMapType();
    bool typed = false;
    for (uint32_t hintType : ATTACK_HINT_MAP_TYPES)
        typed = typed || type == hintType;
    return typed && !(MissionCliGetMapFlags() & ATTACK_HINT_NOT_FLAG);
}

void CountAttackClick () {
    GmViewState & state = GmViewGetState();
    state.attackClicks += 1;
    if (state.attackClicks < ATTACK_HINT_CLICKS)
        return;
    state.attackClicks = 0;
    if (state.hide[CHILD_HINT] & (1u << GM_VIEW_HIDE_PLAYER))
        return;
    UiMsgHint hint = { UiMsgHint::HINT_ID_BIT_CLIENT, TextFromId(TEXT_ATTACK_HINT), 0, ATTACK_HINT_MS,
                       ATTACK_HINT_FLAGS };
    FrameBroadcastMsg(UI_MSG_HINT, &hint, nullptr);
}

// A selection's first part: the agent becomes the target, and the server is asked to let
// the camera follow the player (74) or the agent (72) where the player may watch it.
void TargetAndWatch (uint32_t agent, uint32_t player) {
    if (AvValidate(agent))
        AvSetTarget(agent);
    if (GmViewGetState().flags & GM_VIEW_FLAG_NO_ACTIONS)
        return;
    if (GmApiCanObservePlayer(player))
        CharCliWatchPlayer(player);
    else if (GmApiCanObserveAgent(agent))
        CharCliWatchAgent(agent);
}

void Interact (uint32_t agent, uint32_t flags) {
    if (flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)
        GmCamNoteInteract();
    if (!(flags & UiMsgGameSelect::FLAG_NO_INTERACT))
        GmViewSelect(agent, false, flags);
}

// A request's flags come from the interface's own senders; a double click that is no
// click is theirs to fix.
void CheckFlags (uint32_t flags) {
    ASSERT(!((flags & UiMsgGameSelect::FLAG_DBL_CLICK) && !(flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)));
}

} // namespace

void GmViewOnMouseDown (FrameId view, const FrameMouseMsg & msg) {
    const GmViewState & state = GmViewGetState();
    if ((state.flags & GM_VIEW_FLAG_WORLD_MAP_SHOWN) || CinematicIsRunning())
        return;
    const bool observing = GmViewIsObserving();
    const uint32_t others = msg.buttonState & ~(1u << msg.button);
    if (msg.button == BUTTON_PRIMARY && !others) {
        if (std::isfinite(msg.x) && std::isfinite(msg.y)) {
            GmViewCloseNpcDialogs(view);
            FrameSetFocus(0);
            const MathVec2 point = { msg.x, msg.y };
            if ((msg.modifiers & MODIFIERS_FOCUS) == MODIFIERS_FOCUS && MissionCliIsPrivileged()) {
                const AgentId focus = AvPick(AV_TYPE_CHAR, point);
                if (focus && AvValidate(focus))
                    GmCamSetAgent(focus);
                return;
            }
            const AgentId agent = AvPick(observing ? PICK_MASK_OBSERVER : PICK_MASK, point);
#if defined(VD_TEST_BUILD)
            // A walk that clicked the ground and saw nothing move can tell what the
            // click met.
            UiTraceEvent(agent ? "click-agent" : "click-ground");
#endif
            if (agent && AvValidate(agent)) {
                UiMsgGameSelect select = { UiMsgGameSelect::FLAG_DUE_TO_CLICK, agent };
                if (msg.flag & CLICK_DOUBLE)
                    select.selectFlags |= UiMsgGameSelect::FLAG_DBL_CLICK;
                FrameBroadcastMsg(UI_MSG_GAME_SELECT, &select, nullptr);
            }
            else if (!observing && !(state.flags & (GM_VIEW_FLAG_NO_ACTIONS | GM_VIEW_FLAG_NO_CLICK_MOVE))
                     && MissionCliGetMapId() != MAP_NO_CLICK_MOVE) {
                GmCamNoteMoveOrder();
                GmWalkClickToMove(point);
            }
        }
    }
    else if (msg.button == BUTTON_PRIMARY) {
        if (!observing) {
            GmViewCloseNpcDialogs(view);
            GmWalkBothButtons();
        }
    }
    // Mouse look on button 1 or 2 unless the other one is held already.
    if ((msg.button == 1 && !(msg.buttonState & 0x4)) || (msg.button == 2 && !(msg.buttonState & 0x2))) {
        GmCamSetMode(GM_CAM_MODE_MOUSE_LOOK, true);
        FrameMouseBeginRelative(msg.button);
    }
    if (!observing)
        GmWalkOnButtons(msg.buttonState, true);
}

void GmViewSelectAgent (FrameId, const UiMsgGameSelect & request) {
    CheckFlags(request.selectFlags);
    TargetAndWatch(request.agent, AvGetPlayerId(request.agent));
    Interact(request.agent, request.selectFlags);
}

void GmViewSelectPlayer (FrameId, const UiMsgGameSelect & request) {
    CheckFlags(request.selectFlags);
    const uint32_t agent = CharCliPlayerGetAgent(request.agent);
    TargetAndWatch(agent, request.agent);
    Interact(agent, request.selectFlags);
}

uint32_t GmViewSelect (uint32_t agent, bool followOnly, uint32_t flags) {
    CheckFlags(flags);
    ASSERT(!(flags & UiMsgGameSelect::FLAG_NO_INTERACT));
    const bool single = (flags & 3) == UiMsgGameSelect::FLAG_DUE_TO_CLICK;
    // An agent gone since the request was made is no longer acted on.
    if (!AvValidate(agent) || MissionCliIsObserver())
        return 0;
    const uint32_t viewFlags = GmViewGetState().flags;
    const uint32_t controlled = CharCliAgentGetControlled();
    uint32_t action = WORLD_ACTIONS;
    bool none = (viewFlags & GM_VIEW_FLAG_NO_ACTIONS) || (single && (viewFlags & GM_VIEW_FLAG_NO_SINGLE_ACTION))
        || !controlled || IsDead(controlled) || agent == controlled;
    if (!none && single && AvIsChar(agent)) {
        const uint32_t allegiance = AvGetCharAllegiance(agent);
        none = allegiance == 1 || allegiance == 2 || allegiance == 4 || allegiance == 5;
    }
    if (!none) {
        action = GmCoreActionGetDefault(agent);
        if (followOnly && action != WORLD_ACTION_GO_TO && action != WORLD_ACTION_TRADE && action < WORLD_ACTIONS)
            action = WORLD_ACTION_GO_TO;
    }
    if (action == WORLD_ACTIONS) {
        if (!single && GmChatIsCalloutKeyDown())
            CharCliSendCallout(AvIsChar(agent) && IsDead(agent) ? CALLOUT_DEAD : CALLOUT_TARGET, agent);
        return 0;
    }
    if (action == WORLD_ACTION_ATTACK && AttackHintApplies())
        CountAttackClick();
    if (flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)
        GmCamNoteMoveOrder();
    GmCoreActionPerform(action, agent, single);
    return 0;
}

bool GmViewIsTradePartner (uint32_t agent) {
    if (!agent)
        return false;
    const uint32_t player = AvGetPlayerId(agent);
    return player && player != MissionCliGetPlayerId() && AvGetCharAllegiance(agent) != 3;
}
