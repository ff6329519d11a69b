// The automated tournaments window: the tournament list page with its detail, and the
// parties page of one instance (atnparties.cpp), polled every 5 seconds (see atn.h).
#include "vd/ui/game/tourn/atnlocal.h"
#include <algorithm>
#include <initializer_list>
#include <vector>
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/const/constmission.h"
#include "vd/const/consttime.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/gmsocial.h"

namespace {

// Lists the tournaments the mission client knows and switches between that list, with its detail,
// and the parties page of one chosen instance. Choices travel up as notifications, from entry to
// list to list page to window, while rebuilds and marker updates travel down as messages. The
// window holds the mode, the tournament and the instance, and the mode decides which page a
// refresh reaches. Frames carry tournament ids, not tournament data: the fields are looked up by
// id when needed, so the lookups here have a path for an id that is no longer known.
const uint32_t BUTTON_STYLES     = 0x20100;
const uint32_t TEXT_NO_AGENT     = 63120;
const uint32_t TEXT_CHOOSE       = 59774;
const uint32_t TEXT_CLOSE        = 40;
const uint32_t TEXT_HEADER       = 59773;
const uint32_t TEXT_ENTRY        = 61756;
const uint32_t TEXT_MARKER       = 65453;
const uint32_t MODE_PARTIES      = 0;
const uint32_t MODE_LIST         = 1;
// Holds before the first EnterList and again after Close. Refresh, PartiesChanged and the timer's
// request then leave both pages alone.
const uint32_t MODE_NONE         = 2;
const uint32_t LIST_MSG_REBUILD  = 70;
const uint32_t LIST_MSG_MARKERS  = 71;
const uint32_t ENTRY_MSG_RENEW   = 89;
const uint32_t ENTRY_MSG_MARKER  = 90;
const uint32_t NOTIFY_DOUBLE     = 9;
const uint32_t SELECT_NOTIFY_CLOSE  = 6;
const uint32_t SELECT_NOTIFY_CHOOSE = 7;
const float    BUTTON_WIDTH      = 120;
const float    LINE              = 24;
const float    ENTRY_HEIGHT      = 32;

// The entry's two texts and the list page's header get their mouse flags here; an entry takes its
// clicks in its own OnButtonDown.
FrameId CreateText (FrameId parent, uint32_t code, uint32_t styles) {
    const FrameId text = FrameCreate(parent, styles, code, CtlTextProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    return text;
}

// Joins two coded texts, the name and the formatted start date, as consecutive parameters of
// TEXT_ENTRY. The start is in seconds and has to become a file time before the date formatter
// takes it.
const CodedString * NameAndDate (const AtnTourn & tourn) {
    return TextEncode(TEXT_ENTRY, TEXT_PARAM_CODED_FIRST, TextFromId(tourn.nameText), TEXT_PARAM_CODED_FIRST + 1,
        ConstTimeFormatDate(TimeSecondsToFileTime(tourn.start)), 0);
}

//===========================================================================
// Tournament entry (item id: the tournament id)
//===========================================================================
class CAtnTournEntry : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CTL_FLIST_ITEM_MSG_SELECT:
            case CTL_FLIST_ITEM_MSG_UNSELECT: {
                const bool selected = hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT;
                const uint32_t color = selected ? ATN_COLOR_SELECTED : ATN_COLOR_TEXT;
                // The colour travels as the address of a local, valid only during this send, while
                // the selection flag below travels as the pointer value itself.
                FrameSendMsg(Child(ATN_ENTRY_CHILD_TEXT), CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
                FrameSendMsg(Child(0), GM_CTL_SELECTION_MSG_SELECT, (void *)(uintptr_t)selected, nullptr);
                return 0;
            }
            // The data is a flag, not an address: non-null shows the marker, null hides it.
            case ENTRY_MSG_MARKER:
                FrameShow(Child(ATN_ENTRY_CHILD_MARKER), data != nullptr);
                return 0;
            // An id that is no longer found keeps its old text. Rebuild removes entries the
            // mission client has dropped before it renews the rest.
            case ENTRY_MSG_RENEW: {
                AtnTourn tourn;
                if (AtnTournFind(FrameGetChildCode(m_frameId), &tourn))
                    CtlTextSetCodedText(Child(ATN_ENTRY_CHILD_TEXT), NameAndDate(tourn));
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        // Layer -1 puts the selection frame behind the texts, so its highlight does not cover
        // them.
        FrameSetLayer(FrameCreate(m_frameId, 0, 0, GmCtlSelectionProc, nullptr, nullptr), -1);
        CreateText(m_frameId, ATN_ENTRY_CHILD_TEXT, 0x20300);
        const FrameId marker = CreateText(m_frameId, ATN_ENTRY_CHILD_MARKER, 0x20300);
        CtlTextSetCodedText(marker, TextFromId(TEXT_MARKER));
        // A new entry starts unmarked, so a markers message has to follow every rebuild that adds
        // entries.
        FrameShow(marker, false);
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        const uint32_t id = FrameGetChildCode(m_frameId);
        // The selection goes out before the double-click notification, because the list page
        // answers a double click with the id it last heard selected. In the other order it could
        // open the previous tournament.
        FrameNotifyParent(m_frameId, CTL_FLIST_ITEM_NOTIFY_SELECT, id, 0);
        if (mouse && (mouse->flag & 1))
            FrameNotifyParent(m_frameId, NOTIFY_DOUBLE, id, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(Child(0), { 0, 0 }, { layout.width, layout.height });
        FrameSetRect(Child(ATN_ENTRY_CHILD_TEXT), { 4, 0 }, { layout.width * 0.75f, layout.height });
        // At a width of 400 the marker takes the last 100, from 300 to 400.
        FrameSetRect(Child(ATN_ENTRY_CHILD_MARKER), { layout.width * 0.75f, 0 }, { layout.width * 0.25f, layout.height });
    }
    void OnMeasure (void * data) override {
        ((const FrameMsgMeasure *)data)->answer->h = ENTRY_HEIGHT;
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
};

// True when a starts later than b, or, on equal starts, when a has the larger id: with equal
// starts, id 7 sorts after id 5 and never the reverse. The id as tie-breaker keeps the order the
// same from one rebuild to the next. If either tournament is unknown, neither sorts after the
// other.
bool TournSortsAfter (FrameId a, FrameId b) {
    AtnTourn ta, tb;
    if (!AtnTournFind(FrameGetChildCode(a), &ta) || !AtnTournFind(FrameGetChildCode(b), &tb))
        return false;
    return ta.start != tb.start ? ta.start > tb.start : ta.id > tb.id;
}

//===========================================================================
// Tournament list: the view (child 0) and the detail (child 1)
//===========================================================================
class CAtnTournList : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case LIST_MSG_REBUILD:
                Rebuild();
                return 0;
            // Touches the markers alone, so a change in the party's battles needs no rebuild. A
            // marker shows when the mission client gives a nonzero entry type for that tournament.
            case LIST_MSG_MARKERS:
                for (FrameId item = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0); item;
                     item = FrameGetRelative(List(), FRAME_REL_CHILD_NEXT, item))
                    FrameSendMsg(item, ENTRY_MSG_MARKER,
                        (void *)(uintptr_t)(MissionCliTournGetEntryType(FrameGetChildCode(item)) != 0), nullptr);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        // The view's page is the selectable list itself, so the items are children of that page
        // and not of the view; List() goes through CtlViewGetPage to reach them.
        const CtlViewChildParams page = { 0x18000, CtlFrameListSelProc, nullptr };
        FrameCreate(m_frameId, 0x20000, ATN_LIST_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
        CtlFrameListSetSortFunc(List(), TournSortsAfter);
        FrameCreate(m_frameId, 0, ATN_LIST_CHILD_DETAIL, AtnTournDetailProc, nullptr, nullptr);
    }
    // The view reports three things of interest: an item selected, an item unselected, and a
    // notification from an item, wrapped so that value1 points to the item's own message. The
    // double click comes in that last form. To the parent, 7 means the selection changed and 6
    // means a double click.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != ATN_LIST_CHILD_VIEW)
            return;
        if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED) {
            const uint32_t id = (uint32_t)notify.value1;
            AtnTourn tourn;
            // An unknown id empties the detail, since 0 stands for no tournament there. The parent
            // still gets the id as selected.
            const uint32_t shown = AtnTournFind(id, &tourn) ? id : 0;
            FrameSendMsg(Detail(), ATN_DETAIL_MSG_SET, (void *)(uintptr_t)shown, nullptr);
            FrameSendMsg(Detail(), ATN_DETAIL_MSG_REBUILD, nullptr, nullptr);
            // Another tournament can change the detail's height, and OnLayout derives the list's
            // place and size from it.
            FrameInvalidateLayout(m_frameId);
            FrameNotifyParent(m_frameId, 7, id, 0);
        }
        else if (notify.notifyId == CTL_FLIST_NOTIFY_UNSELECTED) {
            // The parent hears 0 only when nothing at all is selected. If another item already
            // holds the selection, a 0 would wrongly disable the choose button.
            uint32_t id = 0;
            if (!CtlFrameListGetSelection(List(), &id))
                FrameNotifyParent(m_frameId, 7, 0, 0);
        }
        else if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM && notify.value1
                 && ((const FrameNotifyMsg *)notify.value1)->notifyId == NOTIFY_DOUBLE)
            FrameNotifyParent(m_frameId, 6, 0, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSizeF detail = {};
        // With a height of 400, a detail of 180 fits and leaves 220 for the list. A detail of 220
        // exceeds the half, 200, so it is hidden and the list gets all 400.
        FrameMeasure(Detail(), &detail, { layout.width, 0 });
        // The detail gives way when it would take more than half the room.
        const bool fits = detail.h <= layout.height / 2;
        FrameShow(Detail(), fits);
        const float bottom = fits ? detail.h : 0;
        FrameSetRect(Detail(), { 0, 0 }, { layout.width, bottom });
        FrameSetRect(Child(ATN_LIST_CHILD_VIEW), { 0, bottom }, { layout.width, layout.height - bottom });
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId List () const { return CtlViewGetPage(Child(ATN_LIST_CHILD_VIEW)); }
    FrameId Detail () const { return Child(ATN_LIST_CHILD_DETAIL); }
    // Brings the list in line with the mission client by difference: vanished ids are removed, new
    // ones added and the rest renewed in place, so surviving entries keep their frames. The order
    // is remove, add, sort, then select.
    void Rebuild () {
        const FrameId list = List();
        std::vector<uint32_t> ids;
        uint32_t cursor = 0;
        while (const MissionCliTourn * tourn = MissionCliTournEnum(&cursor)) {
            // Id 0 means "none" in the selection, in the detail's set message and in the window's
            // state, so such a tournament could not be chosen.
            if (!tourn->index) {
                LogMsg(2, "Tournament list: a tournament without an id: not listed");
                continue;
            }
            ids.push_back(tourn->index);
        }
        // The binary search below needs sorted ids; the order on screen comes from
        // CtlFrameListSort instead.
        std::sort(ids.begin(), ids.end());
        // Taken before anything is added. Only a list that starts out empty gets an automatic
        // selection, so later refreshes do not override the player's choice.
        const bool wasEmpty = !FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0);
        // Ids are collected first and removed afterwards, because removing an item during the walk
        // would take away the frame from which the next sibling is found.
        std::vector<uint32_t> gone;
        for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item))
            if (!std::binary_search(ids.begin(), ids.end(), FrameGetChildCode(item)))
                gone.push_back(FrameGetChildCode(item));
        for (uint32_t id : gone)
            FrameSendMsg(list, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)id, nullptr);
        for (uint32_t id : ids) {
            // Looking for an existing item first also covers an id enumerated twice: the second
            // pass finds the item just added and renews it.
            FrameId item = CtlFrameListGetItemFrameId(list, id);
            if (!item)
                item = CtlFrameListAddItem(list, 0, id, UiCtlInstanceProc<CAtnTournEntry>, nullptr);
            FrameSendMsg(item, ENTRY_MSG_RENEW, nullptr, nullptr);
        }
        CtlFrameListSort(list);
        if (wasEmpty && !ids.empty()) {
            // Read after the sort, so the automatic selection falls on the first entry in display
            // order, not the lowest id.
            const FrameId first = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0);
            if (first)
                CtlFrameListSelect(list, FrameGetChildCode(first));
        }
        uint32_t selected = 0;
        CtlFrameListGetSelection(list, &selected);
        AtnTourn tourn;
        // The detail is set and rebuilt even when the selection has not changed, because the
        // fields of the selected tournament may have.
        FrameSendMsg(Detail(), ATN_DETAIL_MSG_SET, (void *)(uintptr_t)(AtnTournFind(selected, &tourn) ? selected : 0),
            nullptr);
        FrameSendMsg(Detail(), ATN_DETAIL_MSG_REBUILD, nullptr, nullptr);
        FrameInvalidateLayout(m_frameId);
    }
};

//===========================================================================
// Tournament list page
//===========================================================================
class CAtnTournSelect : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // The page keeps no list data of its own; both messages pass unchanged to the list, which
        // uses the same numbers.
        if (hdr.msgId == LIST_MSG_REBUILD || hdr.msgId == LIST_MSG_MARKERS)
            return FrameSendMsg(Child(ATN_SELECT_CHILD_LIST), hdr.msgId, data, result);
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        const CtlBtnCreateParam choose = { TextFromId(TEXT_CHOOSE) };
        // The button starts disabled to match m_selected, which is 0 until the list reports a
        // selection.
        FrameEnable(FrameCreate(m_frameId, BUTTON_STYLES, ATN_SELECT_CHILD_CHOOSE, UiCtlBtnProc, (void *)&choose,
            nullptr), false);
        const CtlBtnCreateParam close = { TextFromId(TEXT_CLOSE) };
        FrameCreate(m_frameId, 0, ATN_SELECT_CHILD_CLOSE, UiCtlBtnProc, (void *)&close, nullptr);
        CtlTextSetCodedText(CreateText(m_frameId, ATN_SELECT_CHILD_HEADER, 0x100), TextFromId(TEXT_HEADER));
        FrameCreate(m_frameId, 0, ATN_SELECT_CHILD_LIST, UiCtlInstanceProc<CAtnTournList>, nullptr, nullptr);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case ATN_SELECT_CHILD_CLOSE:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, SELECT_NOTIFY_CLOSE, 0, 0);
                break;
            case ATN_SELECT_CHILD_CHOOSE:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && m_selected)
                    FrameNotifyParent(m_frameId, SELECT_NOTIFY_CHOOSE, m_selected, 0);
                break;
            case ATN_SELECT_CHILD_LIST:
                // These numbers are the list's own, not the SELECT_NOTIFY values this page sends
                // up: from the list, 7 is a changed selection and 6 a double click, while to the
                // window 7 is choose and 6 is close. Only the switch on the child code keeps the
                // two meanings apart.
                if (notify.notifyId == 7) {
                    m_selected = (uint32_t)notify.value1;
                    FrameEnable(Child(ATN_SELECT_CHILD_CHOOSE), m_selected != 0);
                }
                else if (notify.notifyId == 6 && m_selected)
                    FrameNotifyParent(m_frameId, SELECT_NOTIFY_CHOOSE, m_selected, 0);
                break;
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(Child(ATN_SELECT_CHILD_HEADER), { 0, layout.height - LINE }, { layout.width, LINE });
        FrameSetRect(Child(ATN_SELECT_CHILD_CHOOSE), { 0, 0 }, { BUTTON_WIDTH, LINE });
        FrameSetRect(Child(ATN_SELECT_CHILD_CLOSE), { layout.width - BUTTON_WIDTH, 0 }, { BUTTON_WIDTH, LINE });
        // One line is taken by the buttons and one by the header: a height of 300 leaves 252 for
        // the list, and a height of 40 gives 0 instead of a negative size.
        const float h = layout.height > 2 * LINE ? layout.height - 2 * LINE : 0;
        FrameSetRect(Child(ATN_SELECT_CHILD_LIST), { 0, LINE }, { layout.width, h });
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The id the list last reported, 0 for none. Both ways to choose, the button and the double
    // click, require it to be nonzero.
    uint32_t m_selected = 0;
};

//===========================================================================
// The window (create param: a pointer to the agent talked to, or null)
//===========================================================================
class CAtnMain : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void OnCreate (void * data) override;
    void OnDestroy () override {
        FrameBroadcastMsg(ATN_UI_MSG_OPEN_CHANGED, (void *)0, nullptr);
    }
    // The timer is armed again in either mode, but a round is requested only while the parties
    // page is shown.
    void OnTimer (void *) override {
        Restart();
        if (m_mode == MODE_PARTIES)
            Request();
    }
    void OnChildNotify (void * data) override;
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        for (uint32_t code : { ATN_MAIN_CHILD_PARTIES, ATN_MAIN_CHILD_LIST_PAGE })
            FrameSetRect(Child(code), { 0, 0 }, { layout.width, layout.height });
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId Parties () const { return Child(ATN_MAIN_CHILD_PARTIES); }
    FrameId ListPage () const { return Child(ATN_MAIN_CHILD_LIST_PAGE); }
    // Killing the timer first leaves a single poll pending and counts its five seconds from this
    // call, so a fresh update postpones the next request.
    void Restart () {
        FrameTimerKill(m_frameId, ATN_MAIN_TIMER_POLL);
        FrameTimerSet(m_frameId, ATN_MAIN_TIMER_POLL, ATN_POLL_SECONDS);
    }
    // Both values are 0 until the first successful Choose, and there is no round to ask for until
    // then.
    void Request () {
        if (m_tournament && m_instance)
            MissionCliTournRequestRound(m_tournament, m_instance);
    }
    // A page asks for the close in the middle of its own message: the window goes at the
    // next turn, not under the caller's feet.
    void Close () {
        // The window lives on until the deferred close, so the mode is cleared now to keep
        // messages arriving in between from updating the pages.
        m_mode = MODE_NONE;
        CloseSoon(true);
    }
    void EnterList ();
    void Choose (uint32_t tournament, uint32_t passed);
    void Refresh ();
    void PartiesChanged () {
        if (m_mode == MODE_PARTIES)
            FrameSendMsg(Parties(), ATN_PARTIES_MSG_CHANGED, nullptr, nullptr);
        Restart();
    }

    uint32_t m_mode = MODE_NONE;
    // The tournament and instance last chosen. They stay set after a return to the list, so the
    // mode, not these values, tells whether the parties page is shown.
    uint32_t m_tournament = 0;
    uint32_t m_instance = 0;
};

void CAtnMain::OnCreate (void * data) {
    // There are two levels here: data points to the create parameter, which is itself a pointer to
    // the agent id. Either may be null, and the id may be 0 or no longer valid; each case ends in
    // the title without a name.
    const uint32_t * agent = data ? *(const uint32_t * const *)data : nullptr;
    FrameCreate(m_frameId, 0, ATN_MAIN_CHILD_LIST_PAGE, UiCtlInstanceProc<CAtnTournSelect>, nullptr, nullptr);
    FrameCreate(m_frameId, 0, ATN_MAIN_CHILD_PARTIES, AtnViewPartiesProc, nullptr, nullptr);
    const wchar_t * name = agent && *agent && AgentIsValid(*agent) ? CharCliAgentGetName(*agent) : nullptr;
    FrameSetTitle(m_frameId, name ? TextEncode(ATN_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, name, 0)
                                  : TextFromId(TEXT_NO_AGENT));
    for (uint32_t msg : { PARTY_UI_MSG_BATTLES, UI_MSG_TOURN_TABLE, UI_MSG_TOURN_ROUND, ATN_UI_MSG_IS_OPEN })
        FrameSubscribeMsg(m_frameId, msg);
    // The value travels as the data itself: the redirect button reads it so.
    FrameBroadcastMsg(ATN_UI_MSG_OPEN_CHANGED, (void *)1, nullptr);
    EnterList();
}

// The mode is set first because Refresh picks the page to update by it.
void CAtnMain::EnterList () {
    m_mode = MODE_LIST;
    FrameShow(Parties(), false);
    FrameShow(ListPage(), true);
    Refresh();
    Restart();
}

// Shows one instance of a tournament on the parties page; a passed instance of 0 means no
// particular one. An unknown tournament returns before any state changes, so the current page and
// mode stay as they were.
void CAtnMain::Choose (uint32_t tournament, uint32_t passed) {
    AtnTourn tourn;
    if (!AtnTournFind(tournament, &tourn)) {
        LogMsg(2, "Tournaments window: tournament %u is unknown: not shown", tournament);
        return;
    }
    // The page learns its tournament before the instance and filter that apply to it.
    FrameSendMsg(Parties(), ATN_PARTIES_MSG_SET, (void *)(uintptr_t)tournament, nullptr);
    // With 0 passed, 3 remembered and 5 instances, the choice is 3. If the tournament has only 2
    // instances, the remembered 3 is dropped, the player's instance is 0, and the choice is 1.
    const uint32_t instance = AtnChooseInstance(passed, AtnContextGetInstance(tournament), tourn.instances,
        AtnTournGetPlayerInstance(tournament));
    // Whatever was chosen is remembered, the fallback included, so the next Choose with 0 starts
    // from it.
    AtnContextSetInstance(tournament, instance);
    m_tournament = tournament;
    m_instance = instance;
    FrameSendMsg(Parties(), ATN_PARTIES_MSG_INSTANCE, (void *)(uintptr_t)instance, nullptr);
    FrameSendMsg(Parties(), ATN_PARTIES_MSG_FILTER, (void *)(uintptr_t)PrefGetValue(ATN_PREF_FILTER), nullptr);
    // Mode and visibility are settled before Refresh, since the page may answer Refresh with a
    // back notification. EnterList then runs inside that call, and its switch to the list must not
    // be undone here.
    m_mode = MODE_PARTIES;
    FrameShow(Parties(), true);
    FrameShow(ListPage(), false);
    Request();
    Refresh();
    Restart();
}

void CAtnMain::Refresh () {
    if (m_mode == MODE_PARTIES) {
        FrameSendMsg(Parties(), ATN_PARTIES_MSG_TOURN, nullptr, nullptr);
        // The page may have sent the window back to the list meanwhile.
        if (m_mode == MODE_PARTIES)
            FrameSendMsg(Parties(), ATN_PARTIES_MSG_CHANGED, nullptr, nullptr);
    }
    else if (m_mode == MODE_LIST) {
        // Rebuild comes first: entries it adds have their marker hidden until the markers message
        // sets it.
        FrameSendMsg(ListPage(), LIST_MSG_REBUILD, nullptr, nullptr);
        FrameSendMsg(ListPage(), LIST_MSG_MARKERS, nullptr, nullptr);
    }
}

uint32_t CAtnMain::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case ATN_MAIN_MSG_SHOW: {
            // Here data is the address of the id, unlike the messages to the pages, which carry
            // the number in the pointer itself. Null counts as id 0.
            const uint32_t tournament = data ? *(const uint32_t *)data : 0;
            // Opened from elsewhere, the parties page shows no back button; a choice from the list
            // page turns it on.
            FrameSendMsg(Parties(), ATN_PARTIES_MSG_BACK, (void *)0, nullptr);
            Choose(tournament, 0);
            return 0;
        }
        // The sender must supply a uint32_t for the answer, here and for the instance below. The
        // mode can also be 2 while the window is closing.
        case ATN_MAIN_MSG_MODE:
            *(uint32_t *)result = m_mode;
            return 0;
        case ATN_MAIN_MSG_INSTANCE:
            *(uint32_t *)result = m_instance;
            return 0;
        case PARTY_UI_MSG_BATTLES:
            if (m_mode == MODE_LIST)
                FrameSendMsg(ListPage(), LIST_MSG_MARKERS, nullptr, nullptr);
            return 0;
        // The tournament table may have changed on either page, so the current one is refreshed,
        // whichever it is.
        case UI_MSG_TOURN_TABLE:
            Refresh();
            Restart();
            return 0;
        case UI_MSG_TOURN_ROUND: {
            const UiMsgTournRound * round = (const UiMsgTournRound *)data;
            // Both the tournament and the round must match, so news of another instance neither
            // redraws the page nor delays the poll.
            if (round && round->tournIndex == m_tournament && round->round == m_instance)
                PartiesChanged();
            return 0;
        }
        case ATN_UI_MSG_IS_OPEN:
            // Only an existing window answers; with none open the sender's value stays as it was
            // set beforehand.
            if (result)
                *(uint32_t *)result = 1;
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

void CAtnMain::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    if (notify.childCode == ATN_MAIN_CHILD_PARTIES) {
        switch (notify.notifyId) {
            case ATN_PARTIES_NOTIFY_BACK:
                EnterList();
                break;
            case ATN_PARTIES_NOTIFY_CLOSE:
                Close();
                break;
            case ATN_PARTIES_NOTIFY_INSTANCE:
                // The instance picked on the page goes in as the passed one, which takes
                // precedence over the remembered instance and then replaces it.
                Choose(m_tournament, (uint32_t)notify.value1);
                break;
            case ATN_PARTIES_NOTIFY_FILTER:
                // The page only reports the filter picked; it takes effect when sent back here,
                // and the changed message after it makes the page apply it to its parties.
                FrameSendMsg(Parties(), ATN_PARTIES_MSG_FILTER, (void *)notify.value1, nullptr);
                PartiesChanged();
                break;
            default:
                break;
        }
    }
    else if (notify.childCode == ATN_MAIN_CHILD_LIST_PAGE) {
        if (notify.notifyId == SELECT_NOTIFY_CLOSE)
            Close();
        else if (notify.notifyId == SELECT_NOTIFY_CHOOSE) {
            FrameSendMsg(Parties(), ATN_PARTIES_MSG_BACK, (void *)1, nullptr);
            Choose((uint32_t)notify.value1, 0);
        }
    }
}

} // namespace

// The window class is local to this file, so other code creates the window through this procedure.
uint32_t AtnMainProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAtnMain>(hdr, data, result);
}

// Gives other files the list page on its own; the window above creates it directly from the class.
uint32_t AtnTournSelectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAtnTournSelect>(hdr, data, result);
}
