// The feat board and its tab pages (feat.h).
#include "vd/ui/game/feat/featlocal.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"

namespace {

const uint32_t DESC_STYLES   = 0x300;
const uint32_t VIEW_STYLES   = 0x20000;
const uint32_t HEADER_STYLES = 0x24300;
const uint32_t LIST_STYLES   = 0x4300;
const uint32_t TIMER_REFRESH = 0;
const FrameSizeF BOARD_SIZE  = { 420, 480 };

// Flags for stacking from the top: a child placed with these takes the full width, and the
// rectangle passed along shrinks past it, so the next child starts underneath.
const uint32_t PLACE_TOP  = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V;    // 0x130
const uint32_t PLACE_FILL = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;                            // 0x60
const uint32_t PLACE_LIST = FRAME_MARGINS_TOP | FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_CENTER;    // 0x112

// Both text tables are indexed by list type, which is also the tab's code, so their order has to
// match s_types.
const TextId TAB_TEXTS[FEAT_TYPES]    = { 31715, 31843, 58890 };
const TextId HEADER_TEXTS[FEAT_TYPES] = { 32232, 32233, 58891 };
// Each page receives the address of one element here instead of the loop counter's address. Static
// storage keeps that address valid however late the page reads it.
const uint32_t s_types[FEAT_TYPES]    = { 0, 1, 2 };

//===========================================================================
// Tab page: the header and the entries of one list type
//===========================================================================
class CFeatList : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // data points at the creation parameter, which is itself a pointer, so one dereference
        // yields the address of an s_types element and *type then yields the list type.
        const uint32_t * type = data ? *(const uint32_t * const *)data : nullptr;
        ASSERT(type && "msg.createParam");
        const CtlTextCreateParam header = { TextFromId(FeatGetTypeHeaderTextId(*type)) };
        FrameCreate(m_frameId, HEADER_STYLES, FEAT_LIST_CHILD_HEADER, UiCtlTextProc, (void *)&header, L"TxtHeader");
        FrameCreate(m_frameId, LIST_STYLES, FEAT_LIST_CHILD_LIST, CtlFrameListProc, nullptr, L"ListEntries");
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FEAT_LIST_MSG_ADD: {
                const MissionCliFeatEntry * entry = (const MissionCliFeatEntry *)data;
                const FrameId list = FrameGetChild(m_frameId, FEAT_LIST_CHILD_LIST);
                // The entry's index doubles as the row's item code. An index that already has a
                // row is skipped and the old row stays as it was, which is why the board sends
                // FEAT_LIST_MSG_CLEAR before it refills a page.
                if (entry && !CtlFrameListGetItemFrameId(list, entry->index))
                    CtlFrameListAddItem(list, 0, entry->index, FeatEntryProc, (void *)entry);
                FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
                return 0;
            }
            // Removes the rows but keeps the header, which belongs to the list type and not to the
            // feat shown.
            case FEAT_LIST_MSG_CLEAR:
                FrameSendMsg(FrameGetChild(m_frameId, FEAT_LIST_CHILD_LIST), CTL_FLIST_MSG_REMOVE_ALL, nullptr,
                    nullptr);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF r = { 0, 0, layout.width, layout.height };
        // The header has to go first: placing it moves r down, and the list is then placed in what
        // is left.
        FrameSetMargins(FrameGetChild(m_frameId, FEAT_LIST_CHILD_HEADER), PLACE_TOP, &r, nullptr);
        FrameSetMargins(FrameGetChild(m_frameId, FEAT_LIST_CHILD_LIST), PLACE_LIST | FRAME_MARGINS_FILL_H, &r,
            nullptr);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameRectF r = { 0, 0, measure.width, measure.height };
        FrameSizeF occupied = { 0, 0 };
        // Both children are measured against the same shrinking rectangle, so occupied grows to
        // cover the header with the rows beneath it.
        for (uint32_t code : { FEAT_LIST_CHILD_HEADER, FEAT_LIST_CHILD_LIST })
            FrameMarginsMeasure(FrameGetChild(m_frameId, code), PLACE_TOP, &r, &occupied, nullptr);
        *measure.answer = occupied;
    }
};

//===========================================================================
// The board
//===========================================================================
class CFeatBoard : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        FrameCreate(m_frameId, DESC_STYLES, FEAT_BOARD_CHILD_DESC, CtlTextMlProc, nullptr, L"TxtDesc");
        const FrameId tabs = FrameCreate(m_frameId, 0, FEAT_BOARD_CHILD_TABS, UiCtlPagesProc, nullptr, L"Pages");
        for (uint32_t type = 0; type < FEAT_TYPES; ++type) {
            // Two creation parameters are nested here: the tab item creates a view, and the view
            // in turn creates a CFeatList page that is told its list type.
            const CtlViewChildParams page = { 0, FeatListProc, (void *)&s_types[type] };
            // The item's code is the list type itself. FeatBoardSelectedType and FeatBoardPage
            // depend on this, since they use tab codes and list types interchangeably.
            const CtlPageItem item = { TextFromId(FeatGetTypeTextId(type)), VIEW_STYLES, (int32_t)type,
                                       UiCtlViewProc, (void *)&page };
            FrameId view = 0;
            FrameSendMsg(tabs, CTL_PAGE_MSG_ADD, (void *)&item, &view);
        }
        // Subscribing comes after the children exist, because Show writes to the description and
        // Fill looks up a tab page.
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SHOW_FEAT);
        FrameSubscribeMsg(m_frameId, UI_MSG_FEAT_LIST);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CHAR_UI_MSG_SHOW_FEAT:
                if (data)
                    Show(((const uint32_t *)data)[0], ((const uint32_t *)data)[1]);
                return 0;
            case UI_MSG_FEAT_LIST:
                if (data)
                    Fill(*(const UiMsgFeatList *)data);
                return 0;
            // Answers the feat last accepted by Show, or FEAT_NONE if there has been none.
            case FEAT_BOARD_MSG_GET_FEAT:
                if (result)
                    *(uint32_t *)result = m_feat;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Selecting a tab asks for that tab's list at once, even if the page already holds rows,
        // and so also restarts the refresh interval.
        if (notify.childCode == FEAT_BOARD_CHILD_TABS && notify.notifyId == CTL_PAGE_NOTIFY_SELECTED)
            Request();
    }
    void OnTimer (void * data) override {
        // Request sets the timer again, which keeps the refresh going from one shot to the next.
        if (((const FrameMsgTimer *)data)->code == TIMER_REFRESH)
            Request();
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF r = { 0, 0, layout.width, layout.height };
        FrameSetMargins(Child(FEAT_BOARD_CHILD_DESC), PLACE_TOP, &r, nullptr);
        // Leaves one text line of space between the description and the tabs, which then take the
        // remaining area.
        FrameMarginsInset(FrameGetTextHeight(m_frameId), FRAME_MARGINS_TOP, &r);
        FrameSetMargins(Child(FEAT_BOARD_CHILD_TABS), PLACE_FILL, &r, nullptr);
    }
    // The tabs fill whatever room they are given, so measuring them answers the whole
    // screen: opened without a size of its own (no window preference), the board takes
    // room for its description over a page of entries.
    void OnMeasure (void * data) override { *((const FrameMsgMeasure *)data)->answer = BOARD_SIZE; }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t SelectedType () const { return FeatBoardSelectedType(m_frameId); }
    FrameId Page (uint32_t type) const { return FeatBoardPage(m_frameId, type); }

    void Show (uint32_t agent, uint32_t feat) {
        // The index comes from the server: past the table there is nothing to show.
        if (feat >= CONST_FEATS) {
            LogMsg(2, "Feat board: feat %u is past the feat table; ignored", feat);
            return;
        }
        // Stored before Request is called, because Request reads it. From here on Fill also drops
        // lists that belong to the previous feat.
        m_feat = feat;
        // With agent id 0, an agent that is not valid or one without a name, the title keeps its
        // previous text.
        if (agent && AgentIsValid(agent))
            if (const wchar_t * name = CharCliAgentGetName(agent))
                FrameSetTitle(m_frameId, name);
        // A feat without a description sets an empty text, so the description of the feat shown
        // before does not remain.
        const TextId desc = ConstFeatGetData(feat).nameText;
        CtlTextMlSetText(Child(FEAT_BOARD_CHILD_DESC), desc == TEXT_ID_NONE ? L"" : TextFromId(desc));
        Request();
    }
    // Asks for the current feat's list of the selected tab. Before the first Show this returns
    // early, provided FEAT_NONE is not below CONST_FEATS; that relation has to hold if either
    // constant changes.
    void Request () {
        if (m_feat >= CONST_FEATS)
            return;
        // The timer is restarted with each request, so the interval counts from the latest one. If
        // a tab is selected 20 seconds into the interval, the next refresh comes 30 seconds after
        // that selection, not 10.
        FrameTimerKill(m_frameId, TIMER_REFRESH);
        MissionCliFeatRequest(m_feat, SelectedType());
        FrameTimerSet(m_frameId, TIMER_REFRESH, FEAT_BOARD_REFRESH_S);
    }
    // The message says which list has arrived but its rows are not read from it; they are fetched
    // one by one from the mission client.
    void Fill (const UiMsgFeatList & list) {
        // An answer for a feat that is no longer shown can still arrive after the board has moved
        // on, and is dropped here.
        if (list.feat != m_feat)
            return;
        // The type is the server's: a list of a type without a tab is not shown.
        if (list.page >= FEAT_TYPES) {
            LogMsg(2, "Feat board: feat %u list type %u has no tab; ignored", list.feat, list.page);
            return;
        }
        // The page is chosen by the list's type and not by the selected tab, so an answer that
        // arrives after a tab change still lands on its own page.
        const FrameId page = Page(list.page);
        ASSERT(page && "cycleListFrame");
        FrameSendMsg(page, FEAT_LIST_MSG_CLEAR, nullptr, nullptr);
        // Entries are read from index 0 up to the first missing one. If indexes 0 to 4 exist and 5
        // does not, the page gets five rows; anything after a gap would not be reached.
        for (uint32_t index = 0;; ++index) {
            const MissionCliFeatEntry * entry = MissionCliFeatGetEntry(list.feat, list.page, index);
            if (!entry)
                break;
            FrameSendMsg(page, FEAT_LIST_MSG_ADD, (void *)entry, nullptr);
        }
    }

    uint32_t m_feat = FEAT_NONE;
};

} // namespace

// The code starts as CTL_PAGE_NONE, and a negative code becomes 0, so callers get a usable list
// type even when no tab is selected or the tabs do not answer.
uint32_t FeatBoardSelectedType (FrameId board) {
    int32_t code = CTL_PAGE_NONE;
    FrameSendMsg(FrameGetChild(board, FEAT_BOARD_CHILD_TABS), CTL_PAGE_MSG_GET_CURRENT, nullptr, &code);
    return code < 0 ? 0 : (uint32_t)code;
}

// The tab control answers with the view it created, and the CFeatList frame is the page inside
// that view. Messages such as FEAT_LIST_MSG_ADD must go to the inner frame. The result is 0 if
// there is no view for the type.
FrameId FeatBoardPage (FrameId board, uint32_t type) {
    FrameId view = 0;
    // The type travels in the data pointer as a plain number, not as an address.
    FrameSendMsg(FrameGetChild(board, FEAT_BOARD_CHILD_TABS), CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)type, &view);
    return view ? CtlViewGetPage(view) : 0;
}

uint32_t FeatBoardProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CFeatBoard>(hdr, data, result);
}

uint32_t FeatListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CFeatList>(hdr, data, result);
}

// The range check guards the table lookup. The detail tooltip uses this text too, for its rank
// line.
uint32_t FeatGetTypeTextId (uint32_t type) {
    return type < FEAT_TYPES ? TAB_TEXTS[type] : TEXT_ID_NONE;
}

uint32_t FeatGetTypeHeaderTextId (uint32_t type) {
    return type < FEAT_TYPES ? HEADER_TEXTS[type] : TEXT_ID_NONE;
}

#ifdef VD_TEST_BUILD
bool FeatBoardProbeForTests (FrameId board, FeatBoardProbe * out) {
    *out = {};
    // A frame without the tabs child is not a board; the caller then gets false and a zeroed
    // probe.
    if (!board || !FrameGetChild(board, FEAT_BOARD_CHILD_TABS))
        return false;
    FrameSendMsg(board, FEAT_BOARD_MSG_GET_FEAT, nullptr, &out->feat);
    out->shownType = FeatBoardSelectedType(board);
    for (uint32_t type = 0; type < FEAT_TYPES; ++type) {
        const FrameId list = FrameGetChild(FeatBoardPage(board, type), FEAT_LIST_CHILD_LIST);
        // Rows are looked up by item code from 0 to 255 and codes without a row are skipped. The
        // limit of 16 matches the size of the probe's entry array.
        for (uint32_t rank = 0; rank < 256 && out->entries[type] < 16; ++rank)
            if (const FrameId entry = CtlFrameListGetItemFrameId(list, rank))
                FeatEntryProbeForTests(entry, &out->entry[type][out->entries[type]++]);
    }
    return true;
}

FrameId FeatBoardEntryForTests (FrameId board, uint32_t type, uint32_t rank) {
    return CtlFrameListGetItemFrameId(FrameGetChild(FeatBoardPage(board, type), FEAT_LIST_CHILD_LIST), rank);
}

void FeatBoardSelectTabForTests (FrameId board, uint32_t type) {
    const FrameId tabs = FrameGetChild(board, FEAT_BOARD_CHILD_TABS);
    FrameSendMsg(tabs, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)type, nullptr);
    // The notification is sent by hand after the selection, so that the board's OnChildNotify runs
    // Request. The order matters because Request reads the selected tab.
    FrameNotifyParent(tabs, CTL_PAGE_NOTIFY_SELECTED, type, 0);
}
#endif
