// The party window: a thin shell that picks its content by place, keeps its title,
// hotkey text, colour and size in step with the party and relays a few messages; and
// the observe, join and redirect panels (see party.h).
#include "vd/ui/game/party/ptlocal.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/const/constcolor.h"
#include "vd/const/constui.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Create chooses among these three: observers and places other than the outpost map take
// DLG_GAME_MAP, an outpost where a party can be formed takes DLG_OUTPOST, and one where it can't
// takes DLG_OUTPOST_FIXED.
const uint32_t DLG_GAME_MAP       = 0x5B;
const uint32_t DLG_OUTPOST        = 0x58;
const uint32_t DLG_OUTPOST_FIXED  = 0x40;
const uint32_t CONTENT_STYLES     = 0x380;
const uint32_t VIEW_STYLES        = 0x20380;
const uint32_t TEXT_TITLE         = 1207;
const uint32_t TEXT_TITLE_COUNT   = 52068;
// Takes the place of the team colour's own top byte in Recolor, so 0xFF3366CC becomes 0xBE3366CC.
const uint32_t COLOR_ALPHA        = 0xBE000000;
const float    FIXED_HEIGHT       = 50;
// Height kept for the member list when UpdateSize works out the least window height, in place of
// the list's real height.
const float    LIST_ALLOWANCE     = 100;
const uint32_t PLACEMENT_NONE     = 0;
const uint32_t PLACEMENT_OBSERVE  = 1;
const uint32_t OBSERVE_MSG_LIST_HEIGHT = 70;
// Must match the notification id that the roster's view sends on a layout. ChildNotify compares
// against it before it thinks of resizing.
const uint32_t CONTENT_CHANGED    = 0x7FFFFFFF;
const float    UNBOUNDED          = 100000;     // the frames' bound of measuring without one

// Create makes exactly one of these three children, so the search order decides nothing. The
// result is 0 while no content exists yet, and callers that can run that early have to test for
// it.
FrameId Content (FrameId frame) {
    for (uint32_t code : { PT_FRAME_CHILD_ROSTER_VIEW, PT_FRAME_CHILD_FORMATION, PT_FRAME_CHILD_OBSERVE })
        if (const FrameId child = FrameGetChild(frame, code))
            return child;
    return 0;
}

void UpdateTitle (FrameId frame) {
    if (MissionCliIsObserver()) {
        // The observed party is kept as user data on the observe panel, where ChildNotify stores
        // it. A missing panel, a party of 0 or an empty name all end at the plain title.
        const FrameId observe = FrameGetChild(frame, PT_FRAME_CHILD_OBSERVE);
        const uint32_t party = observe ? FrameGetUserData(observe) : 0;
        const wchar_t * name = party ? PtUtilGetPartyName(party) : nullptr;
        FrameSetTitle(frame, name && name[0] ? name : TextFromId(TEXT_TITLE));
    }
    else if (FrameGetChild(frame, PT_FRAME_CHILD_FORMATION) && PtUtilCanFormParty()) {
        // The count title takes two numbers, the present size and the greatest size, each after
        // its parameter id. The closing 0 ends the list and must stay last when parameters are
        // added.
        FrameSetTitle(frame, TextEncode(TEXT_TITLE_COUNT, TEXT_PARAM_NUM_FIRST, PtUtilGetPartySize(0),
            TEXT_PARAM_NUM_FIRST + 1, PtUtilGetMaxPartySize(), 0));
    }
    else {
        FrameSetTitle(frame, TextFromId(TEXT_TITLE));
    }
    // Key names are looked up on a game map alone. The cursor starts at 0 and is used once, so the
    // first bound key is shown, and with no key bound the hotkey text is left as it was.
    if (MissionCliGetMap() == MISSION_CLI_MAP_GAME) {
        unsigned cursor = 0;
        uint32_t osKey = 0;
        if (FrameKeyEnumOsKeys(PT_KEY_PARTY_WINDOW, &cursor, &osKey))
            FrameSetHotkey(frame, ConstKeyGetName(osKey));
    }
}

// Sets the least size first and then fits the window to its content. The least height is the
// content's preferred height with the list's share swapped for LIST_ALLOWANCE: 420 preferred with
// a list of 300 gives 420 - 300 + 100 = 220. The window may therefore shrink until about 100 units
// of list remain, while the parts around the list keep their full height.
void UpdateSize (FrameId frame) {
    const FrameId content = Content(frame);
    float fixed = FIXED_HEIGHT;
    if (content) {
        FrameSizeF preferred = {};
        FrameMeasure(content, &preferred, { 0, 0 });
        // Starts at 0 so that content which doesn't report a list height counts as having none to
        // take off.
        float list = 0;
        if (const FrameId formation = FrameGetChild(frame, PT_FRAME_CHILD_FORMATION))
            FrameSendMsg(formation, PT_FORM_MSG_LIST_HEIGHT, nullptr, &list);
        else if (const FrameId observe = FrameGetChild(frame, PT_FRAME_CHILD_OBSERVE))
            FrameSendMsg(observe, OBSERVE_MSG_LIST_HEIGHT, nullptr, &list);
        fixed = preferred.h - list + LIST_ALLOWANCE;
    }
    // The limit is in whole units, so the height is rounded to the nearest: 219.6 becomes 220.
    FrameSetResizeLimit(frame, { (int32_t)PT_FRAME_MIN_WIDTH, (int32_t)(fixed + 0.5f) });
    // The size the window has now (FrameGetSize would measure it afresh, unbounded).
    FrameSizeF size = {};
    FrameGetRects(frame, nullptr, &size, nullptr, nullptr);
    // Before the window has a width there is nothing to fit the content to. The resize limit above
    // is already set by then, and a later call does the rest.
    if (size.w <= 0)
        return;
    FrameSizeF measured = {};
    // The present width is the bound and the height is left open, so this comes back through
    // FRAME_MSG_MEASURE and yields the height the content wants at that width.
    FrameMeasure(frame, &measured, { size.w, 0 });
    // Content that fills what it is given answers the bound itself: never wider than asked.
    const float fitted = measured.w < size.w ? measured.w : size.w;
    // The width can shrink to what the content needs but doesn't grow past the present one, except
    // to reach the minimum. The height never goes below the limit set above, so size and limit
    // agree.
    const float width = fitted > PT_FRAME_MIN_WIDTH ? fitted : PT_FRAME_MIN_WIDTH;
    FrameSetSize(frame, { width, measured.h > fixed ? measured.h : fixed });
}

// The window in the party's team colour (none for a party without one).
void Recolor (FrameId frame, uint32_t party) {
    // Party 0 skips the lookup, and a party without a team colour gives 0 as well. Both send
    // colour 0, without the alpha, which is how "no colour" differs from a black team colour.
    const uint32_t team = party ? MissionCliGameGetPartyColor(party) : 0;
    uint32_t color = team ? (ConstColorGetTeamColor(team) & 0xFFFFFF) | COLOR_ALPHA : 0;
    FrameSendMsg(frame, UI_CTL_MSG_SET_COLOR, &color, nullptr);
}

// Builds the window once. The dialog class is added before any child, then one content child is
// made for the place, and colour and title follow because both read state that the child's
// creation leaves behind. An observer takes precedence over the map type, so someone observing on
// a game map still gets the observe panel.
void Create (FrameId frame) {
    const uint32_t map = MissionCliGetMap();
    const bool observer = MissionCliIsObserver();
    const bool outpost = !observer && map != MISSION_CLI_MAP_GAME;
    // Small and fixed applies to the outpost map alone, when no party can be formed there. Other
    // places that aren't game maps still get the formation panel, but under DLG_GAME_MAP and
    // without the fixed size.
    const bool fixedSmall = outpost && map == MISSION_CLI_MAP_OUTPOST && !PtUtilCanFormParty();
    FrameAddClass(frame, UiCtlDlgProc, !outpost || map != MISSION_CLI_MAP_OUTPOST ? DLG_GAME_MAP
        : fixedSmall ? DLG_OUTPOST_FIXED : DLG_OUTPOST);

    uint32_t colorParty = 0;
    if (observer) {
        // The panel tells the party it chose as it is made (notification 6).
        colorParty = FrameGetUserData(FrameCreate(frame, CONTENT_STYLES, PT_FRAME_CHILD_OBSERVE, PtObserveProc, nullptr,
            nullptr));
    }
    else if (map == MISSION_CLI_MAP_GAME) {
        // The roster is not a direct child: it is the page inside a view control, so messages for
        // it must first get past the view.
        const CtlViewChildParams page = { 0, PtRosterProc, nullptr };
        FrameCreate(frame, VIEW_STYLES, PT_FRAME_CHILD_ROSTER_VIEW, UiCtlViewProc, (void *)&page, nullptr);
        colorParty = PartyCliGetPartyId();
        if (!colorParty)
            LogMsg(2, "Party window: on a game map without an own party");
    }
    else {
        FrameCreate(frame, CONTENT_STYLES, PT_FRAME_CHILD_FORMATION, PtFormationProc, nullptr, nullptr);
    }
    Recolor(frame, colorParty);
    UpdateTitle(frame);
    PtUtilSubscribePartyMsgs(frame);
    // With the resize limit at the fixed width, the height comes from measuring the content at
    // that width. FIXED_HEIGHT stands in when the measured height is 0.
    if (fixedSmall) {
        FrameSetResizeLimit(frame, { (int32_t)PT_FRAME_FIXED_WIDTH, (int32_t)FIXED_HEIGHT });
        FrameSizeF measured = {};
        FrameMeasure(frame, &measured, { PT_FRAME_FIXED_WIDTH, 0 });
        // Sized only: the window keeps the place its form or the player gave it.
        FrameSetSize(frame, { PT_FRAME_FIXED_WIDTH, measured.h > 0 ? measured.h : FIXED_HEIGHT });
    }
}

// Sorts by the child that spoke first and by notification id second, so ids need to be unique
// within one kind of content but not across them. Ids not named here are dropped.
void ChildNotify (FrameId frame, const FrameNotifyMsg & notify) {
    switch (notify.childCode) {
        case PT_FRAME_CHILD_ROSTER_VIEW:
            // The layout notification isn't enough by itself. The child must also answer the
            // take-changed request with a nonzero value, so layouts without a change in the roster
            // leave the window's size alone.
            if (notify.notifyId == CONTENT_CHANGED && FrameSendMsg(notify.childId, PT_ROSTER_MSG_TAKE_CHANGED, nullptr, nullptr))
                UpdateSize(frame);
            break;
        case PT_FRAME_CHILD_FORMATION:
            // Passed up under the window's own id with both values untouched, so the parent
            // needn't know which content is inside.
            if (notify.notifyId == PT_FORM_NOTIFY_FORMATION)
                FrameNotifyParent(frame, PT_FRAME_NOTIFY_FORMATION, notify.value1, notify.value2);
            else if (notify.notifyId == PT_FORM_NOTIFY_GROWN || notify.notifyId == PT_FORM_NOTIFY_RELAYOUT)
                UpdateSize(frame);
            break;
        case PT_FRAME_CHILD_OBSERVE:
            if (notify.notifyId == PT_OBSERVE_NOTIFY_PARTY) {
                // Stored before UpdateTitle runs, since that reads the party back from this user
                // data. In the other order the title would show the party chosen before.
                FrameSetUserData(notify.childId, (uint32_t)notify.value1);
                Recolor(frame, (uint32_t)notify.value1);
                UpdateTitle(frame);
            }
            else if (notify.notifyId == PT_OBSERVE_NOTIFY_PLACEMENT) {
                FrameNotifyParent(frame, PT_FRAME_NOTIFY_SPAWN, notify.value1, notify.value2);
            }
            else if (notify.notifyId == PT_OBSERVE_NOTIFY_CHANGED) {
                UpdateSize(frame);
            }
            break;
        default:
            break;
    }
}

} // namespace

// Messages the window answers itself return 0 at once. Creation, and anything not recognised, goes
// on to FrameDefProc.
uint32_t PtFrameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            Create(frame);
            break;
        case FRAME_MSG_CLOSE_QUERY:
            // The address for the answer travels as the second value, so the parent can write its
            // decision straight into the asker's result.
            FrameNotifyParent(frame, PT_FRAME_NOTIFY_CLOSE, 0, (uintptr_t)result);
            return 0;
        case FRAME_MSG_MEASURE: {
            const FrameId content = Content(frame);
            ASSERT(content && "childFrame");
            // The content fills the width it is given: measured without a bound, the window
            // takes its least width rather than the whole bound.
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            // A width of 0 or at least UNBOUNDED counts as no bound and becomes the minimum width,
            // while 300 stays 300. The content writes into the caller's answer directly, so the
            // window adds nothing of its own to the size.
            const float width = measure.width > 0 && measure.width < UNBOUNDED ? measure.width : PT_FRAME_MIN_WIDTH;
            FrameMeasure(content, measure.answer, { width, measure.height });
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            if (data)
                ChildNotify(frame, *(const FrameNotifyMsg *)data);
            return 0;
        case PT_FRAME_MSG_PLACEMENT: {
            // Needed because the branch without a formation panel writes through result. There the
            // observe panel gives PLACEMENT_OBSERVE and a roster gives PLACEMENT_NONE; with a
            // formation panel the answer is left to it.
            ASSERT(result && "placement");
            if (const FrameId formation = FrameGetChild(frame, PT_FRAME_CHILD_FORMATION))
                FrameSendMsg(formation, PT_FORM_MSG_PLACEMENT, data, result);
            else
                *(uint32_t *)result = FrameGetChild(frame, PT_FRAME_CHILD_OBSERVE) ? PLACEMENT_OBSERVE : PLACEMENT_NONE;
            return 0;
        }
        case PT_FRAME_MSG_ENTER_MISSION:
            if (const FrameId formation = FrameGetChild(frame, PT_FRAME_CHILD_FORMATION))
                FrameSendMsg(formation, PT_FORM_MSG_ENTER, data, result);
            return 0;
        case PT_FRAME_MSG_OBSERVE:
            if (const FrameId observe = FrameGetChild(frame, PT_FRAME_CHILD_OBSERVE))
                FrameSendMsg(observe, PT_OBSERVE_MSG_PLACE, data, result);
            return 0;
        case PT_FRAME_MSG_BUSY:
            if (const FrameId formation = FrameGetChild(frame, PT_FRAME_CHILD_FORMATION))
                FrameSendMsg(formation, PT_FORM_MSG_BUSY, data, result);
            return 0;
        default:
            // One test covers the whole set of party messages subscribed in Create. The title is
            // renewed only when the first word of the payload is 0, but the size is fitted after
            // each of them.
            if (PtUtilIsPartyMsg(hdr.msgId)) {
                // The roster's own changes come with its view's layout (0x7FFFFFFF).
                if (data && !*(const uint32_t *)data)
                    UpdateTitle(frame);
                UpdateSize(frame);
                return 0;
            }
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Join panel: the invitations other parties sent, with accept and decline for the leader.
//===========================================================================
namespace {

const uint32_t TEXT_ACCEPT    = 1219;
const uint32_t TEXT_DECLINE   = 1220;
const uint32_t JOIN_VIEW      = 0x20200;
const float    JOIN_BUTTON_W  = 100;

// Returns 0 for no view content, no answer or no selection, because the struct starts zeroed.
// Callers can treat 0 as "nothing to act on". The asserts hold since the list is created to show
// invitations alone.
uint32_t JoinSelectedParty (FrameId panel) {
    const FrameId roster = PtViewContent(FrameGetChild(panel, PT_JOIN_CHILD_VIEW));
    PtSelection selection = {};
    if (roster)
        FrameSendMsg(roster, PT_ROSTER_MSG_GET_SELECTION, nullptr, &selection);
    if (!selection.selected)
        return 0;
    ASSERT(selection.memberType == PT_MEMBER_INVITE_IN);
    ASSERT(selection.id && "selection.partyId");
    return selection.id;
}

void JoinUpdate (FrameId panel) {
    const bool leader = PartyCliIsLeader();
    // Leadership is tested first, so for an ordinary member the roster isn't asked and both
    // buttons are disabled.
    const bool selected = leader && JoinSelectedParty(panel);
    bool changed = false;
    for (uint32_t code : { PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE }) {
        const FrameId button = FrameGetChild(panel, code);
        // The |= matters: PtShowChanged has to run for both buttons. A short-circuiting || would
        // skip the second one as soon as the first had changed.
        changed |= PtShowChanged(button, leader);
        FrameEnable(button, selected);
    }
    // Showing or hiding moves the view's top edge, so it needs a new layout. Enabling changes no
    // sizes and doesn't.
    if (changed)
        FrameInvalidateLayout(panel);
}

// Places the buttons from the right edge inwards, then gives the list the rest. In a panel 300
// wide, accept covers 200 to 300 and decline 100 to 200. Hidden buttons take no room, so for a
// member buttonHeight stays 0 and the list starts at the top. Its height is held at 0 when the
// panel is lower than the buttons.
void JoinLayout (FrameId panel, const FrameMsgLayout & layout) {
    float buttonHeight = 0;
    float x = layout.width;
    for (uint32_t code : { PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE }) {
        const FrameId button = FrameGetChild(panel, code);
        if (!FrameIsShown(button))
            continue;
        FrameSizeF size = {};
        FrameMeasure(button, &size, { JOIN_BUTTON_W, 0 });
        x -= JOIN_BUTTON_W;
        FrameSetRect(button, { x, 0 }, { JOIN_BUTTON_W, size.h });
        buttonHeight = size.h > buttonHeight ? size.h : buttonHeight;
    }
    FrameSetRect(FrameGetChild(panel, PT_JOIN_CHILD_VIEW), { 0, buttonHeight },
        { layout.width, layout.height > buttonHeight ? layout.height - buttonHeight : 0 });
}

} // namespace

uint32_t PtJoinProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId panel = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const CtlBtnCreateParam accept = { TextFromId(TEXT_ACCEPT) };
            const CtlBtnCreateParam decline = { TextFromId(TEXT_DECLINE) };
            // Both buttons start disabled. JoinUpdate, called once all children exist, decides
            // whether they are shown and enabled.
            FrameCreate(panel, 0x20300 | FRAME_STYLE_DISABLED, PT_JOIN_CHILD_ACCEPT, UiCtlBtnProc, (void *)&accept, nullptr);
            FrameCreate(panel, 0x20300 | FRAME_STYLE_DISABLED, PT_JOIN_CHILD_DECLINE, UiCtlBtnProc, (void *)&decline, nullptr);
            const CtlViewChildParams page = { PT_ROSTER_STYLE_INVITES_ONLY, PtRosterProc, nullptr };
            FrameCreate(panel, JOIN_VIEW, PT_JOIN_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
            FrameSubscribeMsg(panel, PARTY_UI_MSG_LEADER);
            JoinUpdate(panel);
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode == PT_JOIN_CHILD_VIEW) {
                if (notify.notifyId == PT_ROSTER_NOTIFY_NONEMPTY)
                    FrameNotifyParent(panel, PT_ROSTER_NOTIFY_NONEMPTY, notify.value1, 0);
                else if (notify.notifyId == PT_ROSTER_NOTIFY_SELECTION)
                    JoinUpdate(panel);
            }
            else if (notify.notifyId == CTLBTN_NOTIFY_CLICKED
                     && (notify.childCode == PT_JOIN_CHILD_ACCEPT || notify.childCode == PT_JOIN_CHILD_DECLINE)) {
                // The selection is read again at the click rather than remembered, so the answer
                // goes to the invitation selected now. Without a selection or an own party nothing
                // is sent.
                const uint32_t party = JoinSelectedParty(panel);
                if (party && PartyCliGetPartyId()) {
                    if (notify.childCode == PT_JOIN_CHILD_ACCEPT)
                        PartyCliAcceptParty(party);
                    else
                        PartyCliDeclineParty(party);
                }
                // Both go dead after a click, whichever was used, so one invitation isn't answered
                // twice. The next selection notification or leader message runs JoinUpdate, which
                // enables them again if that is right.
                FrameEnable(FrameGetChild(panel, PT_JOIN_CHILD_ACCEPT), false);
                FrameEnable(FrameGetChild(panel, PT_JOIN_CHILD_DECLINE), false);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT:
            JoinLayout(panel, *(const FrameMsgLayout *)data);
            return 0;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            FrameSizeF view = {}, button = {};
            FrameMeasure(FrameGetChild(panel, PT_JOIN_CHILD_VIEW), &view, { measure.width, 0 });
            // Accept can speak for both buttons: JoinUpdate shows and hides them together and they
            // sit in one row, so a single height is added. A list of 120 under buttons of 24
            // measures 144.
            if (FrameIsShown(FrameGetChild(panel, PT_JOIN_CHILD_ACCEPT)))
                FrameMeasure(FrameGetChild(panel, PT_JOIN_CHILD_ACCEPT), &button, { JOIN_BUTTON_W, 0 });
            *measure.answer = { measure.width, view.h + button.h };
            return 0;
        }
        case PARTY_UI_MSG_LEADER:
            JoinUpdate(panel);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Redirect panel: the leader may take the party to the offered place.
//===========================================================================
namespace {

const uint32_t TEXT_REDIRECT_BUTTON  = 1226;
const uint32_t TEXT_REDIRECT_LEADER  = 1224;
const uint32_t TEXT_REDIRECT_MEMBER  = 1225;

// Runs on creation and on each leader message, so a change of leader swaps the text and the button
// together. Both children must exist before the first call.
void RedirectUpdate (FrameId panel) {
    const bool leader = PartyCliIsLeader();
    CtlTextSetCodedText(FrameGetChild(panel, PT_REDIRECT_CHILD_TEXT),
        TextFromId(leader ? TEXT_REDIRECT_LEADER : TEXT_REDIRECT_MEMBER));
    const FrameId button = FrameGetChild(panel, PT_REDIRECT_CHILD_BUTTON);
    ASSERT(button && "redirBtn");
    FrameShow(button, leader);
    FrameShow(panel, true);
    FrameInvalidateLayout(panel);
}

} // namespace

uint32_t PtRedirectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId panel = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const CtlBtnCreateParam label = { TextFromId(TEXT_REDIRECT_BUTTON) };
            FrameCreate(panel, 0x220000, PT_REDIRECT_CHILD_BUTTON, UiCtlBtnProc, (void *)&label, L"BtnRedirect");
            // The leader's wording is just a starting value, as RedirectUpdate below sets the text
            // that fits the player.
            const CtlTextCreateParam text = { TextFromId(TEXT_REDIRECT_LEADER) };
            FrameCreate(panel, 0x24000, PT_REDIRECT_CHILD_TEXT, CtlTextProc, (void *)&text, L"TxtRedirect");
            FrameSubscribeMsg(panel, PARTY_UI_MSG_LEADER);
            RedirectUpdate(panel);
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // There is no leader test here because RedirectUpdate hides the button from everyone
            // else.
            if (notify.childCode == PT_REDIRECT_CHILD_BUTTON && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                PartyCliRedirect();
            return 0;
        }
        case PARTY_UI_MSG_LEADER:
            RedirectUpdate(panel);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
