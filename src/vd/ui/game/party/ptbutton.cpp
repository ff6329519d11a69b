// The party buttons: remove, leave and party search (see party.h). Every visible state
// is worked out again from the party client on its messages; the button keeps only the
// selection it was given.
#include "vd/ui/game/party/ptlocal.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uitip.h"

namespace {

// These constants are text ids that TextFromId resolves. The remove button uses four of them,
// because its tip also explains why it is disabled.
const uint32_t TEXT_REMOVE          = 1209;
const uint32_t TEXT_CANCEL_INVITE   = 1211;
const uint32_t TEXT_LEAVE           = 1212;
const uint32_t TEXT_LEAVE_TIP       = 39942;
const uint32_t TEXT_SEARCH          = 57810;
const uint32_t TEXT_SEARCH_TIP      = 52266;
const uint32_t TEXT_REMOVE_NOT_HERO = 51805;
const uint32_t TEXT_REMOVE_LEADER   = 51806;
// CPtButton::Press passes this to CharCliHeroKick where a single hero's id would otherwise go.
const uint32_t ALL_HEROES           = 38;

// Indexed by m_type, so the order of the entries must follow the values of the button types. The
// assertion below checks the count and would not notice two labels swapped.
const uint32_t s_labels[] = { TEXT_REMOVE, TEXT_LEAVE, PT_TEXT_NONE, TEXT_SEARCH };
static_assert(ARRSIZE(s_labels) == PT_BUTTON_TYPES, "one label per button type");

// One class serves the whole set of button types: m_type picks the label, tip, visibility rule and
// action. Clicks and PT_BUTTON_MSG_PRESS both end in Press, while party messages and a new
// selection end in Renew.
class CPtButton : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void Create (void * data);
    void Press ();
    void Renew ();
    void SetTip (uint32_t textId);
    void RemoveSelected ();

    uint32_t    m_type = 0;
    PtSelection m_selection = {};
    // Id of the tip last set, so that SetTip can skip a repeat. It starts at PT_TEXT_NONE, which
    // means no tip has been set yet.
    uint32_t    m_tipText = PT_TEXT_NONE;
};

void CPtButton::Create (void * data) {
    // The create data points to a pointer to the parameter record, hence the double indirection.
    // Without a record the type becomes PT_BUTTON_TYPES, which the assertion below rejects before
    // it can index s_labels.
    const PtButtonParam * param = data ? *(const PtButtonParam * const *)data : nullptr;
    m_type = param ? param->type : PT_BUTTON_TYPES;
    ASSERT(m_type < PT_BUTTON_TYPES);
    CtlBtnSetText(m_frameId, TextFromId(s_labels[m_type]));
    for (uint32_t msg : { PARTY_UI_MSG_HENCH_ADDED, PARTY_UI_MSG_HENCH_REMOVED, PARTY_UI_MSG_HERO_ADDED,
                          PARTY_UI_MSG_HERO_REMOVED, PARTY_UI_MSG_PLAYER_ADDED, PARTY_UI_MSG_PLAYER_REMOVED,
                          PARTY_UI_MSG_LEADER, PARTY_UI_MSG_MEMBERSHIP_LOCK, PT_UI_MSG_SEARCH_CLOSED, PT_UI_MSG_SEARCH_OPENED })
        FrameSubscribeMsg(m_frameId, msg);
    // Leave and search have one fixed tip each. The remove button gets its tip from Renew, since
    // it depends on the selection.
    if (m_type == PT_BUTTON_LEAVE)
        SetTip(TEXT_LEAVE_TIP);
    else if (m_type == PT_BUTTON_SEARCH)
        SetTip(TEXT_SEARCH_TIP);
    // Sets visibility and enabling at once, as no party message may arrive for some time after
    // creation.
    Renew();
}

void CPtButton::SetTip (uint32_t textId) {
    if (textId == m_tipText)
        return;
    m_tipText = textId;
    const CodedString * text = TextFromId(textId);
    // The size is in bytes and counts the terminator: a text of 5 units is passed as 6 *
    // sizeof(wchar_t).
    FrameSetTip(m_frameId, 0, UiTipProc, text, (StrLen(text) + 1) * (unsigned)sizeof(wchar_t));
}

// Recomputes the button from the party client and m_selection. A search button matches neither
// branch, so it stays as created.
void CPtButton::Renew () {
    bool changed = false;
    if (m_type == PT_BUTTON_REMOVE) {
        const PtRemoveState state = PtButtonRemoveState(m_selection);
        changed = PtShowChanged(m_frameId, state.shown);
        FrameEnable(m_frameId, state.enabled);
        SetTip(state.tipText);
    }
    else if (m_type == PT_BUTTON_LEAVE) {
        changed = PtShowChanged(m_frameId, PtButtonLeaveShown());
    }
    // The parent lays out again only when visibility changed; enabling or a new tip does not alter
    // the space the button takes.
    if (changed)
        FrameNotifyParent(m_frameId, PT_BUTTON_NOTIFY_RELAYOUT, 0, 0);
}

// Turns the selection into the matching client request. The meaning of m_selection.id depends on
// memberType: an agent, a packed hero id, a party or a player.
void CPtButton::RemoveSelected () {
    if (!m_selection.selected)
        return;
    switch (m_selection.memberType) {
        case PT_MEMBER_HENCHMAN:
            ASSERT(m_selection.id && "m_selection.agentId");
            PartyCliKickHenchman(m_selection.id);
            break;
        case PT_MEMBER_HERO: {
            // A hero's id packs the owner into the high 16 bits and the agent into the low 16:
            // player 3 with agent 0x12 is 0x30012.
            uint32_t player, agent;
            PtUtilUnpackHeroId(m_selection.id, &player, &agent);
            ASSERT(player && agent);
            // PtButtonRemoveState enables the button for a hero only if the local player owns it,
            // so another owner here means the two have come apart.
            ASSERT(player == MissionCliGetPlayerId());
            // The party's list and the character's heroes come from two messages: a hero
            // the character client does not know is the server's fault.
            if (const CharCliActiveHero * hero = CharCliHeroFindByAgent(agent))
                CharCliHeroKick(hero->hero);
            else
                LogMsg(2, "Party window: hero agent %u is no hero of the character; not removed", agent);
            break;
        }
        case PT_MEMBER_INVITE_OUT:
            ASSERT(m_selection.id && "m_selection.partyId");
            PartyCliCancelInvite(m_selection.id);
            break;
        case PT_MEMBER_PLAYER:
            ASSERT(m_selection.id && "m_selection.playerId");
            PartyCliKickPlayer(m_selection.id);
            break;
        default:
            break;
    }
    // The selection is dropped once handled, so a second press sends nothing until
    // PT_BUTTON_MSG_SELECT brings a new one. Renew then disables the button.
    m_selection = {};
    Renew();
}

void CPtButton::Press () {
    // The parent hears of the press first, even when the party check below then ends the call
    // without a request.
    FrameNotifyParent(m_frameId, PT_BUTTON_NOTIFY_PRESS, 0, 0);
    // The party may have gone since the button was last renewed: its requests need one.
    if (m_type != PT_BUTTON_SEARCH && !PartyCliGetPartyId())
        return;
    switch (m_type) {
        case PT_BUTTON_REMOVE:
            RemoveSelected();
            break;
        case PT_BUTTON_LEAVE:
            PartyCliLeave();
            CharCliHeroKick(ALL_HEROES);
            break;
        case PT_BUTTON_SEARCH:
            FrameBroadcastMsg(PT_UI_MSG_TOGGLE_SEARCH, nullptr, nullptr);
            break;
        default:
            break;
    }
}

uint32_t CPtButton::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // The base class handles creation before Create starts to use the frame.
            UiCtlInstance::OnMsg(hdr, data, result);
            Create(data);
            return 0;
        case FRAME_MSG_NOTIFY: {
            // The button's own click: acted on here, not passed up as a plain click.
            FrameNotifyMsg * notify = (FrameNotifyMsg *)data;
            if (notify && notify->notifyId == CTLBTN_NOTIFY_CLICKED) {
                // Both answers are written before Press runs, and the notification is not touched
                // after it.
                notify->handled = 1;
                if (result)
                    *(uint32_t *)result = 1;
                Press();
                return 0;
            }
            break;
        }
        case PT_BUTTON_MSG_SELECT:
            // The record is copied, so the sender may pass a local. Null data clears the
            // selection.
            m_selection = data ? *(const PtSelection *)data : PtSelection{};
            Renew();
            return 0;
        case PT_BUTTON_MSG_PRESS:
            Press();
            return 0;
        case PARTY_UI_MSG_LEADER:
        case PARTY_UI_MSG_MEMBERSHIP_LOCK:
        case PARTY_UI_MSG_HENCH_ADDED:
        case PARTY_UI_MSG_HENCH_REMOVED:
        case PARTY_UI_MSG_HERO_ADDED:
        case PARTY_UI_MSG_HERO_REMOVED:
        case PARTY_UI_MSG_PLAYER_ADDED:
        case PARTY_UI_MSG_PLAYER_REMOVED:
            Renew();
            return 0;
        case PT_UI_MSG_SEARCH_CLOSED:
        case PT_UI_MSG_SEARCH_OPENED:
            // Opening or closing the search changes neither visibility nor tip, so redrawing the
            // content is enough.
            FrameInvalidateContent(m_frameId);
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

// Decides how the remove button looks for a selection, without touching a frame. A membership lock
// hides the button and also leaves it disabled, because the checks below need state.shown.
PtRemoveState PtButtonRemoveState (const PtSelection & selection) {
    PtRemoveState state = { !PartyCliIsMembershipLocked(), false, TEXT_REMOVE };
    const uint32_t me = MissionCliGetPlayerId();
    const bool leader = PartyCliIsLeader();
    if (state.shown && selection.selected) {
        switch (selection.memberType) {
            case PT_MEMBER_HERO:
                // Ownership alone decides for heroes: with local player 3, id 0x30012 gives 3 and
                // enables the button, whether or not that player leads the party.
                state.enabled = selection.id >> 16 == me;
                break;
            case PT_MEMBER_PLAYER:
                // Even the leader cannot remove their own player entry.
                state.enabled = selection.id != me && leader;
                break;
            default:
                state.enabled = leader;
                break;
        }
    }
    // An enabled button's tip names the action, a disabled one's gives the reason. A leader who
    // selected themselves lacks neither right, so the plain remove text stays.
    if (state.enabled)
        state.tipText = selection.memberType == PT_MEMBER_INVITE_OUT ? TEXT_CANCEL_INVITE : TEXT_REMOVE;
    else if (selection.selected)
        state.tipText = selection.memberType == PT_MEMBER_HERO ? TEXT_REMOVE_NOT_HERO
            : selection.memberType == PT_MEMBER_PLAYER && leader ? TEXT_REMOVE : TEXT_REMOVE_LEADER;
    return state;
}

bool PtButtonLeaveShown () {
    // A lone player counts 1 and sees no leave button; one player with one hero counts 2 and does.
    return PartyCliPartyGetPlayerCount(0) + PartyCliPartyGetHeroCount(0) + PartyCliPartyGetHenchmanCount(0) >= 2
        && !PartyCliIsMembershipLocked();
}

uint32_t PtButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtButton, UiCtlBasePre<UiCtlBtnProc>>(hdr, data, result);
}
