// The minions window: the own party's summoned allies in two groups (see party.h).
#include "vd/ui/game/party/ptlocal.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"

namespace {

// Lists a party's summoned allies in two collapsible groups, one for spirits and one for the rest,
// inside a scrolling view. PtMinionsProc runs the outer window and keeps no state: it creates the
// view, whose page is a CPtMinionRoster that holds the entries and the selection. The roster fills
// itself from the party on create, then follows the agent added and removed messages. Each change
// sets a flag in the roster, which the window takes when the view reports changed content, to
// decide whether to lay itself out again.
const uint32_t LIST_STYLES    = 0x300;
const uint32_t HEADER_STYLES  = 0x2300;
const uint32_t VIEW_STYLES    = 0x20380;
// The roster styles an entry may inherit; Add also strips the two lowest bits.
const uint32_t ENTRY_MASK     = 0x7FFF;
const uint32_t TEXT_SUMMONED  = 88052;
const uint32_t TEXT_SPIRITS   = 94075;
const uint32_t MOUSE_ENABLED  = 17;
const float    OVERLAP        = 5;
const float    TOP_INSET      = 8;
const float    TOP_GAP        = 2;
const uint32_t CHILD_TOP      = 6;
const uint32_t CHILD_ZERO     = 0;
const uint32_t CONTENT_CHANGED = 0x7FFFFFFF;

// Entries are child frames of the two lists with the agent id as child code, so the frame tree
// itself is the record of who is listed.
class CPtMinionRoster : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The spirit flag wins: flags 0x4100 carry both the summoned and the spirit bit and go to the
    // spirits list.
    static uint32_t ListOf (uint32_t flags) { return flags & PT_CLASS_SPIRIT ? PT_MINION_CHILD_SPIRITS : PT_MINION_CHILD_SUMMONED; }
    static uint32_t HeaderOf (uint32_t list) {
        return list == PT_MINION_CHILD_SPIRITS ? PT_MINION_CHILD_SPIRITS_HEADER : PT_MINION_CHILD_SUMMONED_HEADER;
    }
    void  Add (uint32_t agent);
    void  Remove (uint32_t agent);
    void  ShowHeader (uint32_t list);
    void  Select (const PtSelection & record);
    float Stack (float width, float height, bool place);

    // 0 stands for the own party, whose id is then looked up whenever a message arrives.
    uint32_t     m_partyId = 0;
    // Set by each entry added or removed, cleared by PT_ROSTER_MSG_TAKE_CHANGED.
    bool         m_changed = false;
    PtSelection  m_selection = {};
    // Refilled for each entry created, so its values hold only until the next Add.
    PtEntryParam m_param = {};
};

void CPtMinionRoster::ShowHeader (uint32_t list) {
    const FrameId listFrame = Child(list);
    // A header shows only while its list has at least one entry, so this must run after the list
    // was changed.
    FrameShow(Child(HeaderOf(list)), listFrame && FrameGetRelative(listFrame, FRAME_REL_CHILD_FIRST, 0));
    FrameInvalidateLayout(m_frameId);
}

void CPtMinionRoster::Add (uint32_t agent) {
    const uint32_t flags = PtUtilAgentClassFlags(agent);
    if (!(flags & (PT_CLASS_SUMMONED | PT_CLASS_SPIRIT)))
        return;
    // A compact roster takes only agents whose class has the compact flag as well.
    if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_COMPACT) && !(flags & PT_CLASS_COMPACT))
        return;
    const uint32_t list = ListOf(flags);
    const FrameId listFrame = Child(list);
    ASSERT(listFrame && "listFrame");
    // The agent id serves as child code, so a second entry with the same id would make lookup and
    // removal ambiguous.
    if (!agent || FrameGetChild(listFrame, agent)) {
        LogMsg(2, "Minions window: agent %u listed again; dropped", agent);
        return;
    }
    m_param = { m_partyId, (const void *)(uintptr_t)agent };
    const FrameId item = CtlFrameListAddItem(listFrame, FrameTestStyles(m_frameId, ENTRY_MASK & ~(uint32_t)0x3), agent,
        PtTeamAgentProc, &m_param);
    // An entry added while the roster is disabled must start disabled too, since FRAME_MSG_ENABLED
    // only reaches the entries present at that time.
    FrameEnable(item, FrameIsEnabled(m_frameId));
    ShowHeader(list);
    m_changed = true;
}

void CPtMinionRoster::Remove (uint32_t agent) {
    // The class decides the group; an agent whose class changed is looked for in both.
    for (uint32_t list : { ListOf(PtUtilAgentClassFlags(agent)), PT_MINION_CHILD_SUMMONED, PT_MINION_CHILD_SPIRITS }) {
        const FrameId listFrame = Child(list);
        if (!listFrame || !agent || !FrameGetChild(listFrame, agent))
            continue;
        // Forget the selection before its entry goes, so that PT_ROSTER_MSG_GET_SELECTION can't
        // answer a removed agent.
        if (m_selection.selected && m_selection.id == agent)
            m_selection = {};
        FrameSendMsg(listFrame, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)agent, nullptr);
        ShowHeader(list);
        m_changed = true;
        return;
    }
}

void CPtMinionRoster::Select (const PtSelection & record) {
    if (!record.selected) {
        // A deselection counts only for the entry currently selected. If 12 is selected, then 15,
        // a late deselection of 12 is ignored and 15 stays.
        if (!m_selection.selected || m_selection.id != record.id || m_selection.memberType != record.memberType)
            return;
        m_selection = {};
    }
    else {
        m_selection = record;
    }
    // The parent gets a pointer to the roster's own record, which the next selection overwrites;
    // after a deselection it is empty.
    FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
}

// Measures the visible children from the top down and returns their total height; with place set
// it also positions them. Layout and measure share it so that both agree on the height. Vertical
// positions count from the bottom edge, hence height minus what is used.
float CPtMinionRoster::Stack (float width, float height, bool place) {
    float used = 0;
    if (const FrameId top = Child(CHILD_TOP)) {
        if (FrameIsShown(top)) {
            FrameSizeF size = {};
            FrameMeasure(top, &size, { width - TOP_INSET, 0 });
            if (place)
                FrameSetRect(top, { TOP_INSET / 2, height - size.h }, { width - TOP_INSET, size.h });
            used += size.h + TOP_GAP;
        }
    }
    bool first = true;
    for (uint32_t code : { CHILD_ZERO, PT_MINION_CHILD_SUMMONED_HEADER, PT_MINION_CHILD_SUMMONED,
                           PT_MINION_CHILD_SPIRITS_HEADER, PT_MINION_CHILD_SPIRITS }) {
        const FrameId child = Child(code);
        if (!child || !FrameIsShown(child))
            continue;
        FrameSizeF size = {};
        FrameMeasure(child, &size, { width, 0 });
        // Each group overlaps the one above it a little.
        const float overlap = first || code == CHILD_ZERO ? 0 : OVERLAP;
        // The overlap never takes used below 0, as when only an empty list of height 0 came
        // before. For heights 20, 50, 20 and 30 without a top child, used grows to 20, 65, 80 and
        // 105: the sum 120 less three overlaps of 5.
        used -= used > overlap ? overlap : used;
        if (place)
            FrameSetRect(child, { 0, height - used - size.h }, { width, size.h });
        used += size.h;
        first = false;
    }
    return used;
}

uint32_t CPtMinionRoster::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            UiCtlInstance::OnMsg(hdr, data, result);
            // The data points to the create parameter, and the parameter's pointer value itself is
            // the party id.
            m_partyId = data ? (uint32_t)(uintptr_t)*(void * const *)data : 0;
            // Such a roster gets no lists and no agent messages, which is why the other methods
            // accept missing lists.
            if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INVITES_ONLY))
                return 0;
            for (uint32_t list : { PT_MINION_CHILD_SUMMONED, PT_MINION_CHILD_SPIRITS }) {
                FrameCreate(m_frameId, LIST_STYLES, list, CtlFrameListProc, nullptr, nullptr);
                const CodedString * name = TextFromId(list == PT_MINION_CHILD_SPIRITS ? TEXT_SPIRITS : TEXT_SUMMONED);
                const FrameId header = FrameCreate(m_frameId, HEADER_STYLES | FRAME_STYLE_HIDDEN, HeaderOf(list),
                    UiCtlGroupHeaderProc, (void *)&name, nullptr);
                FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, (void *)(uintptr_t)1, nullptr);
            }
            for (unsigned i = 0; const uint32_t * agent = PartyCliPartyGetTeamAgent(m_partyId, i); ++i)
                Add(*agent);
            // Subscribed after the initial fill; from here on the messages keep the lists current.
            FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_TEAM_AGENT_ADDED);
            FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_TEAM_AGENT_REMOVED);
            return 0;
        }
        case FRAME_MSG_ENABLED: {
            const bool enabled = data != nullptr;
            const uint32_t mouse = enabled ? MOUSE_ENABLED : 0;
            for (uint32_t code : { CHILD_ZERO, PT_MINION_CHILD_SUMMONED, PT_MINION_CHILD_SPIRITS }) {
                const FrameId list = Child(code);
                if (!list)
                    continue;
                // Enabling passes 17 and 0, disabling 0 and 17, so the same bits are switched
                // either way.
                FrameSetMouseFlags(list, mouse, MOUSE_ENABLED & ~mouse);
                for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
                     item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item)) {
                    FrameSetMouseFlags(item, mouse, MOUSE_ENABLED & ~mouse);
                    FrameEnable(item, enabled);
                }
            }
            if (const FrameId top = Child(CHILD_TOP))
                FrameEnable(top, enabled);
            break;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            Stack(layout.width, layout.height, true);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The height is irrelevant here, since Stack uses it only when placing.
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { measure.width, Stack(measure.width, 0, false) };
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if ((notify.childCode == PT_MINION_CHILD_SUMMONED_HEADER || notify.childCode == PT_MINION_CHILD_SPIRITS_HEADER)
                && notify.notifyId == UI_CTLGROUP_NOTIFY_OPEN) {
                const uint32_t list = notify.childCode == PT_MINION_CHILD_SPIRITS_HEADER ? PT_MINION_CHILD_SPIRITS
                    : PT_MINION_CHILD_SUMMONED;
                // Closing a group hides only its list; Stack skips hidden children, so what lies
                // below moves up.
                FrameShow(Child(list), notify.value1 != 0);
                FrameInvalidateLayout(m_frameId);
            }
            else if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM && notify.value1) {
                // The notification is nested: the list wraps the entry's own message in value1,
                // and that message's value1 points to the selection record.
                const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
                if (item.notifyId == PT_ENTRY_NOTIFY_SELECT && item.value1)
                    Select(*(const PtSelection *)item.value1);
            }
            return 0;
        }
        case PT_ROSTER_MSG_GET_SELECTION:
            ASSERT(result && "selection");
            *(PtSelection *)result = m_selection;
            return 0;
        case PT_ROSTER_MSG_TAKE_CHANGED: {
            // Reading clears the flag, so each change is reported once. The answer goes out both
            // ways because PtMinionsProc passes no result and uses the return value.
            const uint32_t changed = m_changed;
            m_changed = false;
            if (result)
                *(uint32_t *)result = changed;
            return changed;
        }
        case PARTY_UI_MSG_TEAM_AGENT_ADDED: {
            const PartyUiEntry * entry = (const PartyUiEntry *)data;
            // A roster created with party 0 accepts messages for whatever the own party's id is
            // now.
            if (entry && entry->entry && (entry->party == m_partyId || (!m_partyId && entry->party == PartyCliGetPartyId())))
                Add(*(const uint32_t *)entry->entry);
            return 0;
        }
        case PARTY_UI_MSG_TEAM_AGENT_REMOVED: {
            // The first word is the party id, the second the agent id.
            const uint32_t * words = (const uint32_t *)data;
            if (words && (words[0] == m_partyId || (!m_partyId && words[0] == PartyCliGetPartyId())))
                Remove(words[1]);
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

uint32_t PtMinionRosterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtMinionRoster>(hdr, data, result);
}

uint32_t PtMinionsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The page has no create parameter, so its roster works with party 0, the own party.
            const CtlViewChildParams page = { 0, PtMinionRosterProc, nullptr };
            FrameCreate(frame, VIEW_STYLES, PT_MINIONS_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
            PtUtilSubscribePartyMsgs(frame);
            FrameSubscribeMsg(frame, PARTY_UI_MSG_TEAM_AGENT_ADDED);
            FrameSubscribeMsg(frame, PARTY_UI_MSG_TEAM_AGENT_REMOVED);
            break;
        }
        case FRAME_MSG_CLOSE_QUERY:
            // The parent decides: it receives the result pointer and can write the answer there.
            FrameNotifyParent(frame, 6, 0, (uintptr_t)result);
            return 0;
        case FRAME_MSG_MEASURE: {
            FrameId child = 0;
            // The first child found among codes 0, 1 and 2 sets the window's size.
            for (uint32_t code : { 0u, 1u, 2u })
                if (!child)
                    child = FrameGetChild(frame, code);
            ASSERT(child && "childFrame");
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            FrameMeasure(child, measure.answer, { measure.width, measure.height });
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // The flag is asked for last because asking clears it; a notification from another
            // child or of another kind must not use it up.
            if (notify.childCode == PT_MINIONS_CHILD_VIEW && notify.notifyId == CONTENT_CHANGED
                && FrameSendMsg(PtViewContent(notify.childId), PT_ROSTER_MSG_TAKE_CHANGED, nullptr, nullptr))
                FrameInvalidateLayout(frame);
            return 0;
        }
        default:
            // The roster updates its entries itself; the window only has to be laid out again.
            if (PtUtilIsPartyMsg(hdr.msgId) || hdr.msgId == PARTY_UI_MSG_TEAM_AGENT_ADDED
                || hdr.msgId == PARTY_UI_MSG_TEAM_AGENT_REMOVED) {
                FrameInvalidateLayout(frame);
                return 0;
            }
            break;
    }
    return FrameDefProc(hdr, data, result);
}
