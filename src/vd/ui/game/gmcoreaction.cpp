// The core action menu (see gmcoreaction.h).
#include "vd/ui/game/gmcoreaction.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/agent/agent.h"
#include "engine/frame/frameservice.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/gmsocial.h"
#include "vd/ui/game/gmwalk.h"

namespace {

// Runs the menu button that lists what the player can do to one target, and holds the rules behind
// that list. SetTarget stores the target and closes a menu opened for the old one; when the menu
// opens, Fill asks GmCoreActionBuildList for the entries, and a chosen entry comes back through
// Choose, which ends in GmCoreActionPerform or CallOut. World actions travel as menu ids shifted
// by CORE_ACTION_WORLD_FIRST, so both directions must use the same shift. The agent can vanish
// between opening and choosing, so it is validated again before a world action is performed.
const uint32_t WEAPON_SLOT        = 0;
const uint32_t ITEM_FLAG_WEAPON   = 1u << 25;
const uint32_t CALLOUT_DEAD       = 0;
const uint32_t CALLOUT_GO_TO      = 3;
const uint32_t CALLOUT_TARGET     = 10;
const uint32_t CHILD_MENU         = 0;
const uint32_t MENU_STYLES        = 0x80;

// The order of the entries after the default one. It differs from the numbering of the actions:
// pick up is action 3 but stands second here.
const uint32_t s_displayOrder[] = { WORLD_ACTION_ATTACK, WORLD_ACTION_PICK_UP, WORLD_ACTION_USE,
                                    WORLD_ACTION_GO_TO, WORLD_ACTION_TALK, WORLD_ACTION_TRADE };
// Checks the count alone: a new world action breaks the build until it is added here, but an
// action listed twice in place of another would still pass.
static_assert(ARRSIZE(s_displayOrder) == WORLD_ACTIONS, "s_displayOrder out of step with the world actions");

const TextId TEXT_ATTACK        = 38887;
const TextId TEXT_GO_TO_CHAR    = 38890;
const TextId TEXT_GO_TO         = 38891;
const TextId TEXT_TALK          = 38892;
const TextId TEXT_PICK_UP       = 38893;
const TextId TEXT_TRADE         = 38894;
const TextId TEXT_USE           = 38895;
const TextId TEXT_CALL_TARGET   = 38888;
const TextId TEXT_PLACEHOLDER   = 38889;

// The solid quads of content kinds 1..5.
const uint32_t s_contentColors[] = { 0xFF404040, 0xFF808080, 0x80FFFFFF, 0x808080FF, 0x8080FF80 };

// Tests the kind first, so that the character flags are read from characters alone; items and
// gadgets answer false.
bool IsLivingChar (uint32_t agent) {
    return AvIsChar(agent) && !(AvGetCharFlags(agent) & AV_CHAR_STATUS_DEAD);
}

// Party characters can be talked to in an outpost; on other maps the same character gets go to as
// its default.
bool IsOutpostPartyNpc (uint32_t agent) {
    return MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST && AvIsCharPartyNpc(agent);
}

// Decides whether an action may appear besides the default one. Something that is no character
// gets allegiance 0, which matches none of the allegiances tested below, so attack and talk drop
// out for items and gadgets.
bool IsOffered (uint32_t action, uint32_t target) {
    const uint32_t allegiance = AvIsChar(target) ? AvGetCharAllegiance(target) : 0;
    switch (action) {
        case WORLD_ACTION_ATTACK:
            // Needs a living target of allegiance 2 or 3 and a usable weapon, the same conditions
            // under which GmCoreActionGetDefault picks attack.
            return IsLivingChar(target) && (allegiance == 2 || allegiance == 3) && GmCoreActionHasUsableWeapon();
        case WORLD_ACTION_GO_TO:
            return true;
        case WORLD_ACTION_TALK:
            // Allegiance 6 can be talked to on every map; 1, 4 and 5 only as party characters in
            // an outpost.
            return IsLivingChar(target) && (allegiance == 6 ||
                ((allegiance == 1 || allegiance == 4 || allegiance == 5) && IsOutpostPartyNpc(target)));
        case WORLD_ACTION_PICK_UP:
            return AvGetType(target) == AV_TYPE_ITEM;
        case WORLD_ACTION_TRADE:
            // Trade needs an agent with a player id, so creatures, items and gadgets without one
            // drop out, and so do players of allegiance 3.
            return AvGetPlayerId(target) != 0 && allegiance != 3;
        case WORLD_ACTION_USE:
            return AvGetType(target) == AV_TYPE_GADGET;
        default:
            ErrAssert("No valid case for switch variable 'action'", __FILE__, __LINE__);
            return false;
    }
}

// Takes a menu id, not a world action: 3 is the call-out and 24 to 29 are the world actions. Go to
// has two texts, one for a living character and one for the rest, dead characters included.
TextId ActionText (uint32_t id, uint32_t target) {
    switch (id) {
        case CORE_ACTION_CALL_TARGET:                          return TEXT_CALL_TARGET;
        case CORE_ACTION_WORLD_FIRST + WORLD_ACTION_ATTACK:    return TEXT_ATTACK;
        case CORE_ACTION_WORLD_FIRST + WORLD_ACTION_GO_TO:     return IsLivingChar(target) ? TEXT_GO_TO_CHAR : TEXT_GO_TO;
        case CORE_ACTION_WORLD_FIRST + WORLD_ACTION_TALK:      return TEXT_TALK;
        case CORE_ACTION_WORLD_FIRST + WORLD_ACTION_PICK_UP:   return TEXT_PICK_UP;
        case CORE_ACTION_WORLD_FIRST + WORLD_ACTION_TRADE:     return TEXT_TRADE;
        case CORE_ACTION_WORLD_FIRST + WORLD_ACTION_USE:       return TEXT_USE;
        default:
            ErrAssert("No valid case for switch variable 'id'", __FILE__, __LINE__);
            return TEXT_PLACEHOLDER;
    }
}

// A dead character is called out with its own kind, 0; living characters, items and gadgets go out
// with kind 10.
void CallOut (uint32_t target) {
    const bool dead = AvIsChar(target) && (AvGetCharFlags(target) & AV_CHAR_STATUS_DEAD);
    CharCliSendCallout(dead ? CALLOUT_DEAD : CALLOUT_TARGET, target);
}

// The menu button's target: an agent, a name or one of two further words; setting one
// clears the others.
class CGmCoreAction : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnContent (void * data) override;
    void     OnChildNotify (void * data) override;
    void     OnMeasure (void * data) override;

private:
    // The one place that changes the target fields after construction; going through it keeps at
    // most one kind of target set.
    void     SetTarget (uint32_t agent, const wchar_t name[], uint32_t word1, uint32_t word2);
    void     Fill ();
    void     Choose (uint32_t id);

    uint32_t m_agentId = 0;
    wchar_t  m_decodedName[GM_CORE_ACTION_NAME_CHARS] = {};
    uint32_t m_word1 = 0;
    uint32_t m_word2 = 0;
};

void CGmCoreAction::OnCreate (void *) {
    UiCtlDropMenuParam param = { UiCtlBaseProc, nullptr };
    FrameCreate(m_frameId, MENU_STYLES, CHILD_MENU, UiCtlDropMenuProc, &param, nullptr);
}

void CGmCoreAction::OnContent (void * data) {
    const FrameMsgContent * content = (const FrameMsgContent *)data;
    // Selectors count from 1 and the colour table from 0, so selector 3 takes entry 2. The bounds
    // are checked before the table is read, and a selector outside 1 to 5 draws nothing.
    if (!content || content->selector < 1 || content->selector > ARRSIZE(s_contentColors))
        return;
    const FrameContentColor add = { m_frameId, content->rect, content->value, s_contentColors[content->selector - 1],
                                     content->layer, content->out };
    FrameContentAddColor(add);
}

void CGmCoreAction::OnChildNotify (void * data) {
    const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
    if (notify->childCode != CHILD_MENU)
        return;
    // The menu tells its closing with the same notification: only an open list is filled.
    if (notify->notifyId == UI_CTLMENU_NOTIFY_OPENED && FrameGetChild(notify->childId, UI_CTLMENU_CHILD_LIST))
        Fill();
    else if (notify->notifyId == UI_CTLMENU_NOTIFY_CHOSEN)
        Choose((uint32_t)notify->value1);
}

void CGmCoreAction::OnMeasure (void * data) {
    FrameMsgMeasure * measure = (FrameMsgMeasure *)data;
    // Passes the question on with the caller's answer pointer, so the menu's size becomes the
    // button's size.
    if (const FrameId menu = FrameGetChild(m_frameId, CHILD_MENU))
        FrameMeasure(menu, measure->answer, { measure->width, measure->height });
}

void CGmCoreAction::SetTarget (uint32_t agent, const wchar_t name[], uint32_t word1, uint32_t word2) {
    // Each field is written on every call, which is how setting one kind of target clears the
    // others.
    m_agentId = agent;
    m_decodedName[0] = 0;
    if (name) {
        // Names come from servers: one too long for the menu is cut, not refused.
        const unsigned length = StrLen(name);
        if (length >= GM_CORE_ACTION_NAME_CHARS)
            LogMsg(2, "Core action: a name of %u characters is cut to %u", length, GM_CORE_ACTION_NAME_CHARS - 1);
        // The limit counts the terminator: a name of 25 characters is stored as its first 19.
        StrCopy(m_decodedName, name, GM_CORE_ACTION_NAME_CHARS);
    }
    m_word1 = word1;
    m_word2 = word2;
    // An open menu still shows entries built for the old target; closing it makes the next opening
    // run Fill for the new one.
    if (const FrameId menu = FrameGetChild(m_frameId, CHILD_MENU))
        FrameSendMsg(menu, UI_CTLMENU_MSG_CLOSE, nullptr, nullptr);
}

uint32_t CGmCoreAction::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // For the agent and the two words the pointer is the value itself; for a name it is a real
    // pointer and this number goes unused.
    const uint32_t value = (uint32_t)(uintptr_t)data;
    switch (hdr.msgId) {
        case GM_CORE_ACTION_MSG_SET_AGENT:
            // Setting the same agent again returns before SetTarget, so repeated updates do not
            // close a menu the player has open.
            if (value == m_agentId)
                return 0;
            // A player's agent comes from the server and may have no view here: the
            // button then has no target rather than one it cannot act on.
            if (value && !AvValidate(value)) {
                LogMsg(2, "Core action: agent %u has no view; the target is cleared", value);
                SetTarget(0, nullptr, 0, 0);
                return 0;
            }
            SetTarget(value, nullptr, 0, 0);
            return 0;
        case GM_CORE_ACTION_MSG_SET_NAME: {
            const wchar_t * name = (const wchar_t *)data;
            // A null name counts as an empty one, both in this comparison and in the call below.
            if (StrCmp(name ? name : L"", m_decodedName) == 0)
                return 0;
            SetTarget(0, name && *name ? name : nullptr, 0, 0);
            return 0;
        }
        case GM_CORE_ACTION_MSG_SET_WORD1:
            if (value != m_word1)
                SetTarget(0, nullptr, value, 0);
            return 0;
        case GM_CORE_ACTION_MSG_SET_WORD2:
            if (value != m_word2)
                SetTarget(0, nullptr, 0, value);
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

// Runs at the opening of the menu rather than when the target is set, so the entries reflect the
// weapon, map and allegiance of that moment.
void CGmCoreAction::Fill () {
    const FrameId menu = FrameGetChild(m_frameId, CHILD_MENU);
    TArray<uint32_t> ids;
    GmCoreActionBuildList(m_agentId, &ids);
    if (!ids.Count()) {
        // Keeps the menu from opening blank. The id 31 lies outside the range Choose accepts, so
        // this entry must stay disabled.
        UiCtlDropMenuItem item = { CORE_ACTION_PLACEHOLDER, { nullptr, nullptr, nullptr, TextFromId(TEXT_PLACEHOLDER) } };
        FrameSendMsg(menu, UI_CTLMENU_MSG_ADD_DISABLED, &item, nullptr);
        return;
    }
    for (unsigned i = 0; i < ids.Count(); ++i) {
        UiCtlDropMenuItem item = { ids[i], { UiCtlBaseProc, nullptr, nullptr, TextFromId(ActionText(ids[i], m_agentId)) } };
        FrameSendMsg(menu, UI_CTLMENU_MSG_ADD, &item, nullptr);
    }
}

void CGmCoreAction::Choose (uint32_t id) {
    ASSERT(id < CORE_ACTIONS && "action < CORE_ACTIONS");
    // Menu ids 24 to 29 turn back into world actions 0 to 5: id 27 gives 3, pick up.
    if (id >= CORE_ACTION_WORLD_FIRST && id < CORE_ACTION_WORLD_TERM) {
        // The agent may have gone since the menu opened: nothing to do then.
        if (!AvValidate(m_agentId)) {
            LogMsg(2, "Core action: agent %u went before its action was chosen", m_agentId);
            return;
        }
        // Passing false for noCallout lets the call-out key work on menu choices too.
        GmCoreActionPerform(id - CORE_ACTION_WORLD_FIRST, m_agentId, false);
    }
    else if (id == CORE_ACTION_CALL_TARGET)
        CallOut(m_agentId);
    else
        ErrAssert("No valid case for switch variable 'id'", __FILE__, __LINE__);
}

// The base class is the control base; the class-wide messages 5 and 6 stop here.
bool CoreActionPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    // Names the control base as the parent class; the remaining checks concern messages that must
    // not travel down to it.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS)
        return UiCtlBasePre<UiCtlBaseProc>(hdr, data, result, answer);
    if (hdr.msgId != FRAME_MSG_CLASS_REGISTER && hdr.msgId != FRAME_MSG_CLASS_SHUTDOWN)
        return false;
    *answer = 0;
    return true;
}

} // namespace

bool GmCoreActionHasUsableWeapon () {
    if (!ItemCliHasPlayerInventory())
        return false;
    // Starts at 0 so that a slot whose state is not filled in counts as not visible, and so as no
    // weapon.
    uint32_t visible = 0;
    const uint32_t weapon = ItemCliInvGetEquipped(ItemCliGetPlayerInventoryId(), WEAPON_SLOT, &visible);
    if (!weapon || !visible || CharCliAgentGetBundle(CharCliAgentGetControlled()))
        return false;
    const ItemData * data = ItemCliGetData(weapon);
    // An item whose data is not found counts as no weapon.
    return data && (data->flags & ITEM_FLAG_WEAPON);
}

void GmCoreActionBuildList (uint32_t target, TArray<uint32_t> * actionsList) {
    actionsList->SetCount(0);
    actionsList->SetCountGrow(CORE_ACTIONS, 0);
    if (!AvValidate(target) || MissionCliIsObserver())
        return;
    const uint32_t controlled = CharCliAgentGetControlled();
    // The dead flag is read only when there is a controlled agent; with none, the list is built as
    // for a living player.
    if (target == controlled || (controlled && (AvGetCharFlags(controlled) & AV_CHAR_STATUS_DEAD))) {
        actionsList->Add(CORE_ACTION_CALL_TARGET);
        return;
    }
    // For a target of allegiance 3 with a usable weapon the default is attack, entry 24; the loop
    // then adds go to, 25, and the call-out, 3, ends the list. Without the weapon the list is 25,
    // 3.
    const uint32_t first = GmCoreActionGetDefault(target);
    if (first < WORLD_ACTIONS)
        actionsList->Add(CORE_ACTION_WORLD_FIRST + first);
    // Skipping the default keeps it from appearing twice. When there is none, first is 6, which
    // equals no action, and nothing is skipped.
    for (uint32_t action : s_displayOrder)
        if (action != first && IsOffered(action, target))
            actionsList->Add(CORE_ACTION_WORLD_FIRST + action);
    actionsList->Add(CORE_ACTION_CALL_TARGET);
}

// Settles the kind of agent before reading character flags or allegiance, which only characters
// have. A dead character gets go to whatever its allegiance.
uint32_t GmCoreActionGetDefault (uint32_t target) {
    ASSERT(AvValidate(target) && "AvValidate(targetAgentId)");
    const uint32_t type = AvGetType(target);
    if (type == AV_TYPE_GADGET)
        return WORLD_ACTION_USE;
    if (type == AV_TYPE_ITEM)
        return WORLD_ACTION_PICK_UP;
    if (type != AV_TYPE_CHAR)
        return WORLD_ACTIONS;
    if (AvGetCharFlags(target) & AV_CHAR_STATUS_DEAD)
        return WORLD_ACTION_GO_TO;
    switch (AvGetCharAllegiance(target)) {
        case 1: case 4: case 5:
            return IsOutpostPartyNpc(target) ? WORLD_ACTION_TALK : WORLD_ACTION_GO_TO;
        case 2: case 3:
            // Without a usable weapon a click on a target of allegiance 2 or 3 walks there instead
            // of attacking.
            return GmCoreActionHasUsableWeapon() ? WORLD_ACTION_ATTACK : WORLD_ACTION_GO_TO;
        case 6:
            return WORLD_ACTION_TALK;
        default:
            // A server's allegiance outside 1..6 offers no action.
            return WORLD_ACTIONS;
    }
}

void GmCoreActionPerform (uint32_t action, uint32_t target, bool noCallout) {
    ASSERT(action < WORLD_ACTIONS && "action < WORLD_ACTIONS");
    ASSERT(AvValidate(target) && "AvValidate(targetAgentId)");
    // The key's state is read once, before the action, and only when the caller allows a call-out.
    const uint32_t callout = !noCallout && GmChatIsCalloutKeyDown() ? 1 : 0;
    switch (action) {
        case WORLD_ACTION_ATTACK:
            CharCliWorldAction(WORLD_ACTION_ATTACK, target, callout);
            // Attacking the agent that is the automatic target also sets it as the target proper.
            if (target == AvGetAutoTarget())
                AvSetTarget(target);
            break;
        case WORLD_ACTION_GO_TO:
            if (IsLivingChar(target))
                CharCliWorldAction(WORLD_ACTION_GO_TO, target, 0);
            else {
                MapPoint point;
                // Items, gadgets and dead characters are reached by walking to the position they
                // have now.
                AgentGetPosition(&point, target);
                GmWalkToAgentPosition(point);
            }
            if (callout)
                CharCliSendCallout(CALLOUT_GO_TO, target);
            break;
        case WORLD_ACTION_TALK:
        case WORLD_ACTION_PICK_UP:
        case WORLD_ACTION_USE:
            CharCliWorldAction(action, target, callout);
            break;
        case WORLD_ACTION_TRADE:
            // No command goes out from here: the trade is left to whoever listens for this
            // message, and the call-out key has no effect on it.
            FrameBroadcastMsg(GM_UI_MSG_TRADE_REQUEST, (void *)(uintptr_t)target, nullptr);
            break;
        default:
            ErrAssert("No valid case for switch variable 'action'", __FILE__, __LINE__);
            break;
    }
}

uint32_t GmCoreActionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGmCoreAction, CoreActionPre>(hdr, data, result);
}
