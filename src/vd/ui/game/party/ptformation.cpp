// The formation panel: the party put together in an outpost, started by its leader, and
// the party client's refusals shown (see party.h).
#include "vd/ui/game/party/ptlocal.h"
#include <initializer_list>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmstartmenu.h"

// Runs the party panel as two cooperating frame classes: one holds the roster with its invitation
// line, the other owns that area along with the buttons, the join and mode panels and the message
// dialogs. Selections and size changes travel upward as notifications, while party client messages
// arrive by subscription and make each class recompute what it shows. A press of the enter button
// passes a size check and then becomes one request to the party client. Two flag bits keep that
// button disabled until an answer or a lock change clears them. In both classes a single placement
// routine serves measuring and layout, so the two cannot drift apart.
static_assert(PT_INVITE_NAME_CHARS + 1 == PARTY_NAME_CHARS, "the name line holds what 168 carries");

namespace {

const uint32_t ENTER_STYLES          = 0x20300;
const uint32_t VIEW_STYLES           = 0x20300;
const uint32_t EDIT_STYLES           = 0x92E100;
const uint32_t DIALOG_STYLES         = 0x94000;
const uint32_t START_MENU_SEARCH     = 14;
const uint32_t MAP_FLAG_MIN_SIZE     = 0x100;
// Both bits are masked but only 0x100 may remain, so the size check applies when 0x100 is set and
// 0x80000 is clear. Flags 0x100100 give 0x100 and are checked; flags 0x80100 keep both bits and
// are not.
const uint32_t MAP_FLAG_MIN_MASK     = 0x80100;
const uint32_t MAP_FLAG_FORMATION    = 0x100000;
const uint32_t MAP_FLAG_ALT_LABEL    = 0x40000;
const uint32_t MAP_TYPE_TOURNAMENT   = 4;
const uint32_t MAP_TYPE_TOURNAMENT_2 = 15;
const uint32_t MAP_TYPE_9            = 9;
const uint32_t TEXT_ENTER_FORMATION  = 1214;
const uint32_t TEXT_ENTER_TOURN_2    = 61768;
const uint32_t TEXT_ENTER_TOURN      = 61767;
const uint32_t TEXT_ENTER_9          = 36701;
const uint32_t TEXT_ENTER_ALT        = 31436;
const uint32_t TEXT_ENTER            = 31437;
const uint32_t TEXT_WARNING          = 1223;
const uint32_t TEXT_OK               = 25;
const uint32_t TEXT_CANCEL           = 26;
const uint32_t TEXT_NO_NAME          = 704;
const uint32_t MSGDLG_MSG_OK_TEXT    = 78;
const uint32_t MSGDLG_MSG_CANCEL_TEXT = 76;
const uint32_t MSGDLG_NOTIFY_CONFIRM = 11;
// The three placement values are the answers to PT_FORM_MSG_PLACEMENT: the join panel is showing,
// the party can be formed without it, or no party can be formed here.
const uint32_t PLACEMENT_JOIN        = 4;
const uint32_t PLACEMENT_FORM        = 2;
const uint32_t PLACEMENT_NO_FORM     = 3;
// Arrives from the view child in the member area, which then asks the roster whether anything
// really changed before passing it on.
const uint32_t CONTENT_CHANGED       = 0x7FFFFFFF;
// Busy covers asking for a formation and choosing a map from it; pending covers a request whose
// answer is awaited. They are separate bits because a notice or a lock change ends only the
// pending state.
const uint32_t FLAG_BUSY             = 0x1;
const uint32_t FLAG_PENDING          = 0x2;
// The kind says how m_candidateId is to be read: as an agent id, as a player id, or not at all.
const uint32_t CANDIDATE_NONE        = 0;
const uint32_t CANDIDATE_AGENT       = 1;
const uint32_t CANDIDATE_PLAYER      = 2;
const float    STRIP_GAP             = 2;
const float    BUTTON_MIN_WIDTH      = 120;

//===========================================================================
// Member area: the roster, the invite button and the name to invite.
//===========================================================================
class CPtMembers : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void  Candidate (uint32_t agent);
    void  Renew ();
    void  Invite ();
    float Place (float width, float height, bool place);

    uint32_t    m_lastInviteMs = 0;
    // Marks that m_lastInviteMs holds a real time. Without it, a first invitation made while the
    // clock is still near zero would be refused by the throttle.
    bool        m_invited = false;
    // A copy of the roster's last selection, kept here because the parent is handed a pointer to
    // it.
    PtSelection m_selection = {};
    // Set together with m_candidateId by Candidate, so a kind other than CANDIDATE_NONE goes with
    // the id found in that same call.
    uint32_t    m_candidateKind = CANDIDATE_NONE;
    uint32_t    m_candidateId = 0;
};

// Decides whom an empty name line would invite. A player id, when the check supplies one, wins
// over the agent id. The choice is stored before Renew runs, because the invite button's enabled
// state depends on it.
void CPtMembers::Candidate (uint32_t agent) {
    uint32_t player = 0;
    m_candidateKind = CANDIDATE_NONE;
    m_candidateId = 0;
    if (PtUtilCanInviteAgent(agent, &player)) {
        m_candidateKind = player ? CANDIDATE_PLAYER : CANDIDATE_AGENT;
        m_candidateId = player ? player : agent;
    }
    const FrameId edit = FrameGetChild(m_frameId, PT_MEMBERS_CHILD_NAME);
    const wchar_t * name = m_candidateKind == CANDIDATE_AGENT ? CharCliAgentGetName(m_candidateId)
        : m_candidateKind == CANDIDATE_PLAYER ? CharCliPlayerGetDisplayName(m_candidateId) : nullptr;
    // The placeholder shows who would be invited. A candidate whose name is null or empty gets the
    // TEXT_NO_NAME text, while no candidate at all clears the placeholder.
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_PLACEHOLDER,
        (void *)(m_candidateKind == CANDIDATE_NONE ? nullptr : name && name[0] ? name : TextFromId(TEXT_NO_NAME)), nullptr);
    Renew();
}

// Shows the invitation line to a leader with unlocked membership and room left. On a
// MAP_TYPE_TOURNAMENT map the room test is skipped; elsewhere both the party size and the player
// count must be under their own limits. With a maxPartySize of 8 and a partySizeValue of 4, a
// party of 6 with 4 players hides the line although two places are free.
void CPtMembers::Renew () {
    const ConstMissionClientData & map = PtUtilMap();
    const bool shown = PartyCliIsLeader() && !PartyCliIsMembershipLocked()
        && (map.mapType == MAP_TYPE_TOURNAMENT
            || (PtUtilGetPartySize(0) < map.maxPartySize && PartyCliPartyGetPlayerCount(0) < map.partySizeValue));
    const FrameId button = FrameGetChild(m_frameId, PT_MEMBERS_CHILD_INVITE);
    const FrameId edit = FrameGetChild(m_frameId, PT_MEMBERS_CHILD_NAME);
    bool changed = PtShowChanged(button, shown);
    // The |= always evaluates its right side, so the name line follows the button even when the
    // button has already changed. A short-circuiting || would leave the two out of step, and Place
    // asserts that they are shown together.
    changed |= PtShowChanged(edit, shown);
    uint32_t typed = 0;
    FrameSendMsg(edit, CTL_EDIT_MSG_GET_LENGTH, nullptr, &typed);
    // Typed text or a candidate is enough, matching the two sources Invite draws on.
    FrameEnable(button, shown && (typed || m_candidateKind != CANDIDATE_NONE));
    if (changed) {
        FrameInvalidateLayout(m_frameId);
        // Code 7 tells the panel that the needed height has changed; it passes this on as
        // PT_FORM_NOTIFY_RELAYOUT.
        FrameNotifyParent(m_frameId, 7, 0, 0);
    }
}

// The typed name first, then the target; at most one invitation a second.
void CPtMembers::Invite () {
    if (!PartyCliGetPartyId())
        return;
    const uint32_t now = TimeGetMs();
    // Unsigned subtraction keeps the interval right when the millisecond counter wraps: from
    // 0xFFFFFF00 to 0x00000100 gives 0x200, or 512 ms. Comparing the two times directly would fail
    // there.
    if (m_invited && now - m_lastInviteMs < PT_INVITE_THROTTLE_MS)
        return;
    m_invited = true;
    // The time is taken before a target is picked, so the interval starts even if neither branch
    // below finds someone to invite.
    m_lastInviteMs = now;
    wchar_t name[PT_INVITE_NAME_CHARS + 1] = {};
    CtlEditGetText(FrameGetChild(m_frameId, PT_MEMBERS_CHILD_NAME), PT_INVITE_NAME_CHARS + 1, name);
    if (name[0]) {
        PartyCliInviteName(name);
    }
    else if (m_candidateKind == CANDIDATE_AGENT) {
        ASSERT(m_candidateId && "m_inviteAgentId");
        PartyCliInviteAgent(m_candidateId);
    }
    else if (m_candidateKind == CANDIDATE_PLAYER) {
        ASSERT(m_candidateId && "m_invitePlayerId");
        PartyCliInvitePlayer(m_candidateId);
    }
}

// Places the invitation line at the bottom and the roster view above it, and returns the height
// both want. With place false nothing is moved, which lets the measure message share the
// arithmetic. A hidden line takes no height, not even the gap.
float CPtMembers::Place (float width, float height, bool place) {
    const FrameId button = FrameGetChild(m_frameId, PT_MEMBERS_CHILD_INVITE);
    const FrameId edit = FrameGetChild(m_frameId, PT_MEMBERS_CHILD_NAME);
    float strip = 0;
    if (FrameIsShown(button)) {
        ASSERT(edit && FrameIsShown(edit));
        FrameSizeF buttonSize = {}, editSize = {};
        // The button is measured first because the name line gets the width it leaves. At width
        // 200 with a button 60 wide, the name line is measured at 140 and the button starts at x
        // 140.
        FrameMeasure(button, &buttonSize, { width, 0 });
        FrameMeasure(edit, &editSize, { width - buttonSize.w, 0 });
        // Both controls take the taller height. With 24 and 20 the strip is 24, and the gap makes
        // it 26, so an area 200 high leaves 174 for the view.
        strip = buttonSize.h > editSize.h ? buttonSize.h : editSize.h;
        if (place) {
            FrameSetRect(button, { width - buttonSize.w, 0 }, { buttonSize.w, strip });
            FrameSetRect(edit, { 0, 0 }, { width - buttonSize.w, strip });
        }
        strip += STRIP_GAP;
    }
    const FrameId view = FrameGetChild(m_frameId, PT_MEMBERS_CHILD_VIEW);
    FrameSizeF viewSize = {};
    FrameMeasure(view, &viewSize, { width, 0 });
    if (place)
        FrameSetRect(view, { 0, strip }, { width, height > strip ? height - strip : 0 });
    return viewSize.h + strip;
}

uint32_t CPtMembers::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            UiCtlInstance::OnMsg(hdr, data, result);
            const CtlViewChildParams page = { 0x300, PtRosterProc, nullptr };
            FrameCreate(m_frameId, VIEW_STYLES, PT_MEMBERS_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
            FrameCreate(m_frameId, 0x300, PT_MEMBERS_CHILD_INVITE, PtInviteButtonProc, nullptr, nullptr);
            const FrameId edit = FrameCreate(m_frameId, EDIT_STYLES, PT_MEMBERS_CHILD_NAME, UiCtlEditBoxProc, nullptr, nullptr);
            // The same count as the buffer that Invite reads the name into.
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(PT_INVITE_NAME_CHARS + 1), nullptr);
            // AV_UI_MSG_TARGETS has its own case below; the other messages fall to the default
            // branch, which judges the current target again.
            for (uint32_t msg : { AV_UI_MSG_TARGETS, PARTY_UI_MSG_HENCH_ADDED, PARTY_UI_MSG_HENCH_REMOVED,
                                  PARTY_UI_MSG_HERO_ADDED, PARTY_UI_MSG_HERO_REMOVED, PARTY_UI_MSG_PLAYER_ADDED,
                                  PARTY_UI_MSG_PLAYER_REMOVED, PARTY_UI_MSG_LEADER, PARTY_UI_MSG_MEMBERSHIP_LOCK })
                FrameSubscribeMsg(m_frameId, msg);
            // Comes last because Candidate writes to the name line and Renew shows or hides the
            // button, so both children must exist by then.
            Candidate(AvGetTarget());
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            Place(layout.width, layout.height, true);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { measure.width, Place(measure.width, 0, false) };
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode == PT_MEMBERS_CHILD_INVITE && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                Invite();
            }
            else if (notify.childCode == PT_MEMBERS_CHILD_NAME) {
                // A typed name lasts while the line has the focus.
                if (notify.notifyId == CTL_EDIT_NOTIFY_FOCUS_LOST) {
                    CtlEditSetText(notify.childId, L"");
                    FrameSetUserData(notify.childId, 0);
                }
                // Enter presses the invite button: nothing while the button is not offered.
                const FrameId button = FrameGetChild(m_frameId, PT_MEMBERS_CHILD_INVITE);
                // The invitation has to be read before the focus is given up below, since losing
                // the focus empties the name line.
                if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER && FrameIsShown(button) && FrameIsEnabled(button))
                    Invite();
                // The focus is dropped only if the name line still holds it, so focus that has
                // already moved to another frame is left alone.
                if ((notify.notifyId == CTL_EDIT_NOTIFY_ENTER || notify.notifyId == CTL_EDIT_NOTIFY_ESCAPE
                     || notify.notifyId == CTL_EDIT_NOTIFY_TAB) && FrameGetFocus() == notify.childId)
                    FrameSetFocus(0);
                // Runs for every notification from the name line, so the button's enabled state
                // follows the text length as it changes.
                Renew();
            }
            else if (notify.childCode == PT_MEMBERS_CHILD_VIEW) {
                if (notify.notifyId == PT_ROSTER_NOTIFY_SELECTION && notify.value1) {
                    m_selection = *(const PtSelection *)notify.value1;
                    // Code 6 carries the selection to the panel, which forwards it to the remove
                    // button.
                    FrameNotifyParent(m_frameId, 6, (uintptr_t)&m_selection, 0);
                }
                else if (notify.notifyId == CONTENT_CHANGED) {
                    if (FrameSendMsg(notify.childId, PT_ROSTER_MSG_TAKE_CHANGED, nullptr, nullptr))
                        FrameNotifyParent(m_frameId, 7, 0, 0);
                }
            }
            return 0;
        }
        case AV_UI_MSG_TARGETS:
            // A message without data counts as no target and goes through the same check with
            // agent 0.
            Candidate(data ? ((const AvUiTargets *)data)->current : 0);
            return 0;
        default:
            if (hdr.msgId >= FRAME_MSG_GAME) {
                // A member came or went: the target may have become invitable or not.
                Candidate(AvGetTarget());
                FrameNotifyParent(m_frameId, 7, 0, 0);
                return 0;
            }
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

//===========================================================================
// The panel
//===========================================================================
class CPtFormation : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void     Create ();
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void     RenewEnter ();
    void     RenewMode ();
    void     EnterClicked ();
    void     Start (uint32_t value);
    void     Refused (const PartyUiEnterNotice & notice);
    void     Formation (const PartyUiFormation * formation);
    void     ShowJoin (bool listed);
    float    Place (float width, float height, bool place);

    // The mission to join once waiting has begun. PT_UI_MSG_ENTER_BATTLE sets it,
    // PARTY_UI_MSG_WAITING takes it, and a notice discards it; 0 means none.
    uint32_t m_pendingMission = 0;
    // FLAG_BUSY and FLAG_PENDING. Either one disables the enter button, so a change to them is
    // followed by RenewEnter.
    uint32_t m_flags = 0;
    // The formation as handed on: the valid maps and foe options only.
    TArray<uint32_t>  m_maps;
    TArray<uint32_t>  m_foes;
    // Points into m_maps and m_foes rather than owning anything, so its pointers hold only until
    // the next formation refills those arrays.
    PartyUiFormation  m_formation = {};
};

// Builds only the parts this place allows, so any child may be absent later. Child then gives 0,
// and the code that uses these frames tests for that.
void CPtFormation::Create () {
    if (PtUtilHasEnterButton()) {
        const CtlBtnCreateParam label = { nullptr };
        const FrameId enter = FrameCreate(m_frameId, ENTER_STYLES, PT_FORM_CHILD_ENTER, UiCtlBtnProc, (void *)&label, nullptr);
        (void)enter;
        for (uint32_t msg : { PT_UI_MSG_ENTER_BATTLE, PARTY_UI_MSG_WAITING, PARTY_UI_MSG_NOTICE, PARTY_UI_MSG_MEMBERSHIP_LOCK,
                              PARTY_UI_MSG_ENTER_ANSWER, PARTY_UI_MSG_FORMATION })
            FrameSubscribeMsg(m_frameId, msg);
        RenewEnter();
    }
    if (GmStartMenuIsItemAvailable(START_MENU_SEARCH)) {
        const PtButtonParam search = { nullptr, PT_BUTTON_SEARCH };
        const FrameId button = FrameCreate(m_frameId, 0x300, PT_FORM_CHILD_SEARCH, PtButtonProc, (void *)&search, nullptr);
        FrameShow(button, !PartyCliIsMembershipLocked());
        // Subscribed here as well because the search button can exist without the enter button,
        // whose block holds the other subscription to this message.
        FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_MEMBERSHIP_LOCK);
    }
    if (!PtUtilCanFormParty())
        return;
    FrameCreate(m_frameId, 0x300, PT_FORM_CHILD_MEMBERS, PtFormationMembersProc, nullptr, nullptr);
    const PtButtonParam remove = { nullptr, PT_BUTTON_REMOVE };
    FrameCreate(m_frameId, 0x300, PT_FORM_CHILD_REMOVE, PtButtonProc, (void *)&remove, nullptr);
    const PtButtonParam leave = { nullptr, PT_BUTTON_LEAVE };
    FrameCreate(m_frameId, 0x300, PT_FORM_CHILD_LEAVE, PtButtonProc, (void *)&leave, nullptr);
    // The gap and the join panel start hidden and are revealed together by ShowJoin once the join
    // panel reports that it has entries.
    FrameCreate(m_frameId, 0x2300 | FRAME_STYLE_HIDDEN, PT_FORM_CHILD_GAP, UiCtlGapProc, nullptr, nullptr);
    FrameCreate(m_frameId, 0x300 | FRAME_STYLE_HIDDEN, PT_FORM_CHILD_JOIN, PtJoinProc, nullptr, nullptr);
    // The leader message has its own case; the other two reach the default branch of OnMsg, which
    // renews the mode panel.
    for (uint32_t msg : { CHAR_UI_MSG_PARTY_VALUE, PARTY_UI_MSG_MODE, PARTY_UI_MSG_LEADER })
        FrameSubscribeMsg(m_frameId, msg);
    RenewMode();
}

// Brings visibility, enabled state and label of the enter button in line with the party and
// m_flags. Without the button it does nothing, so callers need not check for it.
void CPtFormation::RenewEnter () {
    const FrameId enter = Child(PT_FORM_CHILD_ENTER);
    if (!enter)
        return;
    if (PtShowChanged(enter, PartyCliIsLeader() && !PartyCliIsMembershipLocked()))
        FrameNotifyParent(m_frameId, PT_FORM_NOTIFY_RELAYOUT, 0, 0);
    FrameEnable(enter, !(m_flags & (FLAG_BUSY | FLAG_PENDING)));
    const ConstMissionClientData & map = PtUtilMap();
    uint32_t label;
    // The order of these tests is the priority. Flags 0x140000 carry both the formation bit and
    // the alternative label bit, and the formation text wins.
    if (map.flags & MAP_FLAG_FORMATION)
        label = TEXT_ENTER_FORMATION;
    else if (PtUtilIsTournamentOutpost())
        label = map.mapType == MAP_TYPE_TOURNAMENT_2 ? TEXT_ENTER_TOURN_2 : TEXT_ENTER_TOURN;
    else if (map.mapType == MAP_TYPE_9)
        label = TEXT_ENTER_9;
    else
        label = map.flags & MAP_FLAG_ALT_LABEL ? TEXT_ENTER_ALT : TEXT_ENTER;
    CtlBtnSetText(enter, TextFromId(label));
}

// The party mode is the server's to offer (through the character client); only a leader
// whose membership is free may change it.
void CPtFormation::RenewMode () {
    FrameId panel = Child(PT_FORM_CHILD_MODE);
    if (!PtUtilCanFormParty() || !CharCliCanChoosePartyMode()) {
        if (panel) {
            FrameDestroy(panel);
            FrameInvalidateLayout(m_frameId);
            FrameNotifyParent(m_frameId, PT_FORM_NOTIFY_RELAYOUT, 0, 0);
        }
        return;
    }
    if (!panel) {
        panel = FrameCreate(m_frameId, 0x300, PT_FORM_CHILD_MODE, PtModePanelProc, nullptr, nullptr);
        FrameInvalidateLayout(m_frameId);
        FrameNotifyParent(m_frameId, PT_FORM_NOTIFY_RELAYOUT, 0, 0);
    }
    FrameEnable(panel, PartyCliIsLeader() && !PartyCliIsMembershipLocked());
    FrameSendMsg(panel, PT_MODE_PANEL_MSG_RENEW, nullptr, nullptr);
}

void CPtFormation::EnterClicked () {
    // The party may have gone since the button was last renewed: every start needs one.
    if (!PartyCliGetPartyId())
        return;
    const ConstMissionClientData & map = PtUtilMap();
    const unsigned size = PtUtilGetPartySize(0);
    // The warning does not forbid the start: confirming it comes back through OnMsg and calls
    // Start(1), just as a large enough party does directly.
    if ((map.flags & MAP_FLAG_MIN_MASK) == MAP_FLAG_MIN_SIZE && size < map.minPartySize) {
        if (const FrameId earlier = Child(PT_FORM_CHILD_WARNING))
            FrameDestroy(earlier);
        const CodedString * text = TextEncode(TEXT_WARNING, TEXT_PARAM_CODED_FIRST, TextFromId(map.nameText),
            TEXT_PARAM_NUM_FIRST, map.maxPartySize, TEXT_PARAM_NUM_FIRST + 1, size, 0);
        const FrameId dialog = FrameCreate(m_frameId, DIALOG_STYLES, PT_FORM_CHILD_WARNING, UiCtlMsgDlgProc, (void *)&text, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        return;
    }
    Start(1);
}

// Picks one request by map and state: tournament outposts toggle waiting, ordinary maps are
// entered, and formation maps first ask for a formation. A server lock replaces the last two with
// a plain start request. The value matters only when the map is entered directly: 1 after a click
// or the size warning, 0 after a refusal.
void CPtFormation::Start (uint32_t value) {
    // Checked again although EnterClicked did so, because a dialog may be confirmed long after it
    // opened and the party may be gone by then.
    if (!PartyCliGetPartyId())
        return;
    const uint32_t flags = PtUtilMap().flags;
    if (PtUtilIsTournamentOutpost()) {
        m_flags |= FLAG_PENDING;
        // When the bit is set the press cancels the wait; otherwise it requests one.
        if (PartyCliTestClientBit6())
            PartyCliCancelWait();
        else
            PartyCliRequestWait();
    }
    else if (!(flags & MAP_FLAG_FORMATION)) {
        m_flags |= FLAG_PENDING;
        if (PartyCliIsServerLocked())
            PartyCliRequestStart();
        else
            PartyCliEnterMap(MISSIONS, value, 0);       // the current map: 172 with the value
    }
    else if (PartyCliIsServerLocked()) {
        m_flags |= FLAG_PENDING;
        PartyCliRequestStart();
    }
    else {
        // Busy rather than pending, because the formation's arrival leads on to the map choice and
        // the button must stay disabled through both.
        m_flags |= FLAG_BUSY;
        PartyCliRequestFormation();
    }
    RenewEnter();
}

// Frees the enter button for any refusal, but opens a dialog only for the leader and only when
// there is text to show. Confirming that dialog repeats the start with value 0.
void CPtFormation::Refused (const PartyUiEnterNotice & notice) {
    m_flags &= ~FLAG_PENDING;
    RenewEnter();
    // Source 8: the party client refused before sending anything and said so itself.
    if (!PartyCliIsLeader() || notice.second == PARTY_ENTER_NOTICE)
        return;
    if (!notice.text || !notice.text[0]) {
        LogMsg(2, "Party window: a refusal (code %u) without a text; no dialog", notice.code);
        return;
    }
    // Removes an earlier dialog first, so that one frame at most answers to this child code.
    if (const FrameId earlier = Child(PT_FORM_CHILD_REFUSAL))
        FrameDestroy(earlier);
    const wchar_t * text = notice.text;
    const FrameId dialog = FrameCreate(m_frameId, DIALOG_STYLES, PT_FORM_CHILD_REFUSAL, UiCtlMsgDlgProc, (void *)&text, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    FrameSendMsg(dialog, MSGDLG_MSG_OK_TEXT, (void *)TextFromId(TEXT_OK), nullptr);
    FrameSendMsg(dialog, MSGDLG_MSG_CANCEL_TEXT, (void *)TextFromId(TEXT_CANCEL), nullptr);
}

// The map choice needs a map and a foe option: the server's list is checked here, before
// anything opens on it.
void CPtFormation::Formation (const PartyUiFormation * formation) {
    // Pending turns into busy: the answer has come, but the button stays disabled while a map is
    // being chosen.
    m_flags |= FLAG_BUSY;
    m_flags &= ~FLAG_PENDING;
    RenewEnter();
    m_maps.SetCount(0);
    m_foes.SetCount(0);
    if (formation) {
        for (unsigned i = 0; i < formation->valueCount; ++i) {
            if (formation->values[i] < MISSIONS)
                m_maps.Add(formation->values[i]);
            else
                LogMsg(2, "Party window: formation map %u is no map; dropped", formation->values[i]);
        }
        // A foe record is three words, copied flat: 2 records become 6 words, and dividing the
        // count by 3 below gives 2 again.
        for (unsigned i = 0; i < formation->recordCount * 3; ++i)
            m_foes.Add(formation->records[i]);
    }
    // A missing formation ends here too, since both lists were emptied above. Clearing the busy
    // bit matters, as no map choice will open to clear it later.
    if (!m_maps.Count() || !m_foes.Count()) {
        LogMsg(2, "Party window: a formation with %u maps and %u foe options; no map choice", m_maps.Count(),
            m_foes.Count() / 3);
        m_flags &= ~FLAG_BUSY;
        RenewEnter();
        return;
    }
    m_formation = { m_maps.Ptr(), m_maps.Count(), m_foes.Ptr(), m_foes.Count() / 3 };
    FrameNotifyParent(m_frameId, PT_FORM_NOTIFY_FORMATION, (uintptr_t)&m_formation, 0);
}

// Shows or hides the join panel together with its gap. The layout and the parent are troubled only
// when the panel's visibility really changed, so repeated reports of the same state cost nothing.
void CPtFormation::ShowJoin (bool listed) {
    const FrameId join = Child(PT_FORM_CHILD_JOIN);
    if (!join)
        return;
    const bool changed = PtShowChanged(join, listed);
    FrameShow(Child(PT_FORM_CHILD_GAP), listed);
    if (!changed)
        return;
    FrameInvalidateLayout(m_frameId);
    FrameSizeF gap = {}, panel = {};
    FrameMeasure(Child(PT_FORM_CHILD_GAP), &gap, { 0, 0 });
    FrameMeasure(join, &panel, { 0, 0 });
    // The combined height travels as a whole number, so 4.5 and 100 arrive as 104. It is sent on
    // hiding as well as on showing.
    FrameNotifyParent(m_frameId, PT_FORM_NOTIFY_GROWN, (uintptr_t)(gap.h + panel.h), 0);
}

// From the bottom up, half a text line apart: the mode panel after that inset, the join
// panel after another and its gap after a third; the buttons above, each centred and at
// least BUTTON_MIN_WIDTH wide; the member area fills the rest.
float CPtFormation::Place (float width, float height, bool place) {
    const float inset = FrameSnapToPixel(FrameGetTextHeight(m_frameId) / 2);
    float used = 0;
    for (uint32_t code : { PT_FORM_CHILD_MODE, PT_FORM_CHILD_JOIN, PT_FORM_CHILD_GAP }) {
        const FrameId child = Child(code);
        // Hidden or absent children add neither height nor inset. With an inset of 8, a mode panel
        // of 40, a join panel of 100 and a gap of 10, they start at 8, 56 and 164, and the buttons
        // begin at 174.
        if (!child || !FrameIsShown(child))
            continue;
        FrameSizeF size = {};
        FrameMeasure(child, &size, { width, 0 });
        used += inset;
        if (place)
            FrameSetRect(child, { 0, used }, { width, size.h });
        used += size.h;
    }
    for (uint32_t code : { PT_FORM_CHILD_SEARCH, PT_FORM_CHILD_ENTER, PT_FORM_CHILD_LEAVE, PT_FORM_CHILD_REMOVE }) {
        const FrameId child = Child(code);
        if (!child || !FrameIsShown(child))
            continue;
        FrameSizeF size = {};
        FrameMeasure(child, &size, { BUTTON_MIN_WIDTH, 0 });
        // A button wider than the minimum keeps its own width. At panel width 300, a button of 120
        // starts at x 90.
        const float w = size.w > BUTTON_MIN_WIDTH ? size.w : BUTTON_MIN_WIDTH;
        if (place)
            FrameSetRect(child, { FrameSnapToPixel((width - w) / 2), used }, { w, size.h });
        used += size.h;
    }
    if (const FrameId members = Child(PT_FORM_CHILD_MEMBERS)) {
        FrameSizeF size = {};
        FrameMeasure(members, &size, { width, 0 });
        if (place)
            FrameSetRect(members, { 0, used }, { width, height > used ? height - used : 0 });
        used += size.h;
    }
    return used;
}

uint32_t CPtFormation::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            UiCtlInstance::OnMsg(hdr, data, result);
            Create();
            return 0;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            Place(layout.width, layout.height, true);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { measure.width, Place(measure.width, 0, false) };
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            switch (notify.childCode) {
                case PT_FORM_CHILD_ENTER:
                    if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                        EnterClicked();
                    break;
                case PT_FORM_CHILD_REMOVE:
                case PT_FORM_CHILD_LEAVE:
                    if (notify.notifyId == PT_BUTTON_NOTIFY_RELAYOUT) {
                        FrameInvalidateLayout(m_frameId);
                        FrameNotifyParent(m_frameId, PT_FORM_NOTIFY_RELAYOUT, 0, 0);
                    }
                    break;
                case PT_FORM_CHILD_MEMBERS:
                    // The selection pointer is passed straight on, so the remove button learns
                    // which member it would act on.
                    if (notify.notifyId == 6 && notify.value1)
                        FrameSendMsg(Child(PT_FORM_CHILD_REMOVE), PT_BUTTON_MSG_SELECT, (void *)notify.value1, nullptr);
                    else if (notify.notifyId == 7)
                        FrameNotifyParent(m_frameId, PT_FORM_NOTIFY_RELAYOUT, 0, 0);
                    break;
                case PT_FORM_CHILD_JOIN:
                    if (notify.notifyId == PT_ROSTER_NOTIFY_NONEMPTY)
                        ShowJoin(notify.value1 != 0);
                    break;
                case PT_FORM_CHILD_REFUSAL:
                case PT_FORM_CHILD_WARNING:
                    if (notify.notifyId == MSGDLG_NOTIFY_CONFIRM) {
                        // Both dialogs lead back to Start, and the value tells them apart: 1 after
                        // the size warning, 0 after a refusal.
                        const uint32_t value = notify.childCode == PT_FORM_CHILD_WARNING ? 1 : 0;
                        FrameDestroy(notify.childId);
                        Start(value);
                    }
                    break;
                default:
                    break;
            }
            return 0;
        }
        case PT_FORM_MSG_PLACEMENT: {
            ASSERT(result && "placement");
            const FrameId join = Child(PT_FORM_CHILD_JOIN);
            *(uint32_t *)result = !PtUtilCanFormParty() ? PLACEMENT_NO_FORM
                : join && FrameIsShown(join) ? PLACEMENT_JOIN : PLACEMENT_FORM;
            return 0;
        }
        case PT_FORM_MSG_LIST_HEIGHT: {
            FrameSizeF size = {};
            if (const FrameId members = Child(PT_FORM_CHILD_MEMBERS))
                FrameMeasure(members, &size, { 0, 0 });
            if (result)
                *(float *)result = size.h;
            return 0;
        }
        case PT_FORM_MSG_ENTER: {
            // {mission, value} as the map choice reports them.
            const uintptr_t * words = (const uintptr_t *)data;
            if (!PartyCliGetPartyId())
                return 0;
            if (!words || words[0] >= MISSIONS) {
                LogMsg(2, "Party window: a mission request without a map; dropped");
                return 0;
            }
            m_flags |= FLAG_PENDING;
            m_flags &= ~FLAG_BUSY;
            PartyCliEnterMap((uint32_t)words[0], (uint32_t)words[1], 0);
            RenewEnter();
            return 0;
        }
        case PT_FORM_MSG_BUSY:
            m_flags = data ? m_flags | FLAG_BUSY : m_flags & ~FLAG_BUSY;
            RenewEnter();
            return 0;
        case PARTY_UI_MSG_NOTICE:
            m_flags &= ~FLAG_PENDING;
            m_pendingMission = 0;
            RenewEnter();
            return 0;
        case PARTY_UI_MSG_ENTER_ANSWER:
            if (data)
                Refused(*(const PartyUiEnterNotice *)data);
            return 0;
        case PARTY_UI_MSG_FORMATION:
            Formation((const PartyUiFormation *)data);
            return 0;
        case PARTY_UI_MSG_MEMBERSHIP_LOCK:
            m_flags &= ~FLAG_PENDING;
            RenewEnter();
            RenewMode();
            if (const FrameId search = Child(PT_FORM_CHILD_SEARCH))
                if (PtShowChanged(search, !PartyCliIsMembershipLocked()))
                    FrameInvalidateLayout(m_frameId);
            return 0;
        case PARTY_UI_MSG_LEADER:
            RenewEnter();
            RenewMode();
            return 0;
        case PT_UI_MSG_ENTER_BATTLE: {
            const uint32_t mission = data ? *(const uint32_t *)data : 0;
            if (!PartyCliGetPartyId())
                return 0;
            if (PartyCliTestClientBit6()) {
                PartyCliJoinBattleByTournament(mission);
                // The game view reads the word itself (0 closes the guide), not a record.
                FrameBroadcastMsg(PT_UI_MSG_BATTLE_GUIDE, (void *)(uintptr_t)0, nullptr);
            }
            else {
                m_pendingMission = mission;
                EnterClicked();
            }
            return 0;
        }
        case PARTY_UI_MSG_WAITING: {
            const uint32_t mission = m_pendingMission;
            m_pendingMission = 0;
            if (mission && PartyCliGetPartyId()) {
                PartyCliJoinBattleByTournament(mission);
            }
            else if (data && *(const uint32_t *)data) {
                FrameBroadcastMsg(PT_UI_MSG_BATTLE_GUIDE, (void *)(uintptr_t)1, nullptr);
            }
            return 0;
        }
        default:
            if (hdr.msgId >= FRAME_MSG_GAME) {
                RenewMode();
                return 0;
            }
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

uint32_t PtFormationMembersProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtMembers>(hdr, data, result);
}

uint32_t PtFormationProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtFormation>(hdr, data, result);
}
