// The posse roster (see gmposseroster.h).
#include "vd/ui/game/gmposseroster.h"
#include <initializer_list>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmagentdoll.h"
#include "vd/ui/game/gmdoll.h"

namespace {

// Keeps a row of child doll frames in step with the party and marks one of them as selected.
// Creation and a party join build the row afresh in Rebuild, single hero messages go through
// AddDoll or RemoveDoll, and FillPlaceholders then tops the row up. Clicks, requests by message
// and broadcasts from other rosters end in Select, which repaints the dolls and passes a new value
// on through sm_staticSelectedAgentId. No list of agents is kept: the child codes are the record,
// so a doll is found and counted by its code.
const uint32_t DOLL_STYLES        = AGENT_DOLL_STYLE_ENABLE_BACKGROUND | AGENT_DOLL_STYLE_BORDER
                                    | AGENT_DOLL_STYLE_NAME_TIP | 0x300;
// No name tip here, because a placeholder is not given an agent.
const uint32_t PLACEHOLDER_STYLES = AGENT_DOLL_STYLE_ENABLE_BACKGROUND | AGENT_DOLL_STYLE_BORDER | 0x300;
const float    HEIGHT_SHARE       = 1.5f;
const uint32_t MARGINS_FLAGS      = FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_ADVANCE_H;
const uint32_t BUTTON_LEFT        = 0;

bool IsDollCode (uint32_t code) {
    return code >= POSSE_CHILD_DOLL_FIRST && code < POSSE_CHILD_DOLL_TERM;
}

class CPosseRoster : public UiCtlInstance {
public:
    // The first roster seeds the shared selection and later ones take it over as it stands.
    // m_selected has to be set before Rebuild, since AddDoll compares each agent with it to paint
    // the selected doll.
    void OnCreate (void *) override {
        if (!sm_instanceCount++) {
            sm_staticSelectedAgentId = CharCliAgentGetControlled();
            ASSERT(sm_staticSelectedAgentId);
        }
        m_selected = sm_staticSelectedAgentId;
        for (uint32_t msg : { PARTY_UI_MSG_JOINED, PARTY_UI_MSG_HERO_ADDED, PARTY_UI_MSG_HERO_REMOVED,
                              GM_POSSE_UI_MSG_SELECTED })
            FrameSubscribeMsg(m_frameId, msg);
        Rebuild();
    }

    void OnDestroy () override {
        // Catches a destroy without its create, which would wrap the unsigned counter and keep the
        // shared selection from being cleared.
        ASSERT(sm_instanceCount);
        if (!--sm_instanceCount)
            sm_staticSelectedAgentId = 0;
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (!IsDollCode(notify.childCode))
            return;
        // Undoes the code made in AddDoll: 0x1000005 is agent 5. Placeholder codes were turned
        // away above, so the subtraction cannot wrap.
        const uint32_t agent = notify.childCode - POSSE_CHILD_DOLL_FIRST;
        if (notify.notifyId == AGENT_DOLL_NOTIFY_PRESSED) {
            // For a press value1 is a pointer to words, the first being the button; for a hover it
            // is a plain value that is forwarded as it is.
            const uint32_t * press = (const uint32_t *)notify.value1;
            if (press && press[0] == BUTTON_LEFT)
                Select(agent);
        }
        else if (notify.notifyId == AGENT_DOLL_NOTIFY_HOVER) {
            FrameSendMsg(notify.childId, AGENT_DOLL_MSG_SET_HIGHLIGHT, (void *)notify.value1, nullptr);
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float size = Size(layout.width);
        // Declared outside the loop and passed by address with the advance flag, so the children
        // share one running rectangle and line up in sibling order.
        FrameRectF margins = { 0, 0, layout.width, layout.height };
        FrameMarginsParams placement = {};
        placement.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
        placement.width = size;
        placement.height = HEIGHT_SHARE * size;
        for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child))
            if (Counted(FrameGetChildCode(child)))
                FrameSetMargins(child, MARGINS_FLAGS, &margins, &placement);
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // Eight children in a width of 400 have a share of 50, capped to 45, so the answer is 360
        // by 67.5; in 240 they get 30 each, so 240 by 45.
        const float size = Size(measure.width);
        *measure.answer = { (float)Count() * size, HEIGHT_SHARE * size };
    }

    uint32_t OnMessage (uint32_t msgId, void * data);

    static unsigned sm_instanceCount;
    static uint32_t sm_staticSelectedAgentId;

private:
    // Dolls and placeholders both take a place in the row; a child with another code is neither
    // measured nor placed.
    static bool Counted (uint32_t code) { return IsDollCode(code) || code < POSSE_DOLLS; }
    FrameId DollOf (uint32_t agent) const {
        return agent && agent < POSSE_CHILD_DOLL_TERM - POSSE_CHILD_DOLL_FIRST
            ? FrameGetChild(m_frameId, POSSE_CHILD_DOLL_FIRST + agent) : 0;
    }
    unsigned Count () const {
        unsigned count = 0;
        for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child))
            count += Counted(FrameGetChildCode(child));
        return count;
    }
    // With no children the largest size is returned instead of dividing by 0, and a negative width
    // counts as 0.
    float Size (float width) const {
        const unsigned count = Count();
        const float share = count ? (width > 0 ? width : 0) / (float)count : POSSE_DOLL_MAX;
        return share < POSSE_DOLL_MAX ? share : POSSE_DOLL_MAX;
    }
    // The message carries the address of a local, so the colour is valid only while the send runs.
    static void Background (FrameId doll, uint32_t color, uint32_t snap) {
        const GmDollBackgroundColor background = { color, snap };
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_BACKGROUND, (void *)&background, nullptr);
    }

    void AddDoll (uint32_t agent);
    void RemoveDoll (uint32_t agent);
    void Rebuild ();
    void FillPlaceholders ();
    void Select (uint32_t agent);

    uint32_t m_selected = 0;
};

unsigned CPosseRoster::sm_instanceCount = 0;
uint32_t CPosseRoster::sm_staticSelectedAgentId = 0;

void CPosseRoster::AddDoll (uint32_t agent) {
    // The agents come from the party lists of the server.
    if (!agent || agent >= POSSE_CHILD_DOLL_TERM - POSSE_CHILD_DOLL_FIRST) {
        LogMsg(2, "Posse roster: agent %u has no doll code; skipped", agent);
        return;
    }
    // The child code is the only key to a doll, so DollOf could not tell two dolls of one agent
    // apart.
    if (DollOf(agent)) {
        LogMsg(2, "Posse roster: agent %u has a doll already; skipped", agent);
        return;
    }
    const FrameId doll = FrameCreate(m_frameId, DOLL_STYLES, POSSE_CHILD_DOLL_FIRST + agent, GmAgentDollProc, nullptr,
        nullptr);
    FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    GmDollControl control = { 0, 0, GM_DOLL_FRAMING_NONE };
    FrameSendMsg(doll, AGENT_DOLL_MSG_SET_CONTROL, &control, nullptr);
    GmDollFraming framing = { GM_DOLL_FRAMING_HEAD, 1 };
    FrameSendMsg(doll, AGENT_DOLL_MSG_SET_FRAMING, &framing, nullptr);
    Background(doll, POSSE_COLOR_NORMAL, 1);
    // A new frame starts out in the normal colour. The mark is set here and not through Select,
    // which returns at once when the agent is already the selected one.
    if (agent == m_selected) {
        Background(doll, POSSE_COLOR_SELECTED, 0);
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_SELECTED, (void *)(uintptr_t)1, nullptr);
    }
}

void CPosseRoster::Rebuild () {
    // The ids are collected before the first destroy, because the walk needs the current child to
    // find the next.
    TArray<FrameId> dolls;
    for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child))
        if (IsDollCode(FrameGetChildCode(child)))
            dolls.Add(child);
    for (unsigned i = 0; i < dolls.Count(); ++i)
        FrameDestroy(dolls[i]);

    const uint32_t player = MissionCliGetPlayerId();
    AddDoll(CharCliPlayerGetAgent(player));
    const uint32_t party = PartyCliGetPartyId();
    const unsigned heroes = party ? PartyCliPartyGetHeroCount(party) : 0;
    for (unsigned i = 0; i < heroes; ++i) {
        const PartyHero * hero = PartyCliPartyGetHero(party, i);
        if (!hero) {
            LogMsg(2, "Posse roster: hero entry %u of party %u missing", i, party);
            continue;
        }
        if (hero->ownerPlayerId == player)
            AddDoll(hero->agentId);
    }
    // This has to wait for the new dolls: checked any earlier, DollOf would find nothing and each
    // rebuild would throw the selection back to the player's character.
    if (!DollOf(m_selected))
        Select(CharCliPlayerGetAgent(player));
    FillPlaceholders();
    FrameInvalidateLayout(m_frameId);
}

void CPosseRoster::FillPlaceholders () {
    unsigned dolls = 0;
    for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child))
        dolls += IsDollCode(FrameGetChildCode(child));
    // The test keeps the unsigned subtraction from wrapping above eight dolls. With 3 dolls, 5 are
    // wanted, so codes 0 to 4 are kept or created and 5 to 7 destroyed; a fourth doll then costs
    // code 4 its place.
    unsigned wanted = dolls >= POSSE_DOLLS ? 0 : POSSE_DOLLS - dolls;
    for (uint32_t code = 0; code < POSSE_DOLLS; ++code) {
        FrameId placeholder = FrameGetChild(m_frameId, code);
        if (!wanted) {
            if (placeholder)
                FrameDestroy(placeholder);
            continue;
        }
        if (!placeholder) {
            placeholder = FrameCreate(m_frameId, PLACEHOLDER_STYLES, code, GmAgentDollProc, nullptr, nullptr);
            GmDollControl control = { 0, 0, GM_DOLL_FRAMING_NONE };
            FrameSendMsg(placeholder, AGENT_DOLL_MSG_SET_CONTROL, &control, nullptr);
            Background(placeholder, POSSE_COLOR_PLACEHOLDER, 1);
        }
        // Placeholders follow the dolls.
        FrameSetSiblingOrder(placeholder, FRAME_ORDER_BEFORE, 0);
        --wanted;
    }
    FrameInvalidateLayout(m_frameId);
}

void CPosseRoster::RemoveDoll (uint32_t agent) {
    const FrameId doll = DollOf(agent);
    if (!doll) {
        LogMsg(2, "Posse roster: leaving agent %u has no doll; skipped", agent);
        return;
    }
    // The selection moves on before the frame goes, so that Select can still reach the old doll
    // and m_selected does not name a destroyed one.
    if (agent == m_selected)
        Select(CharCliAgentGetControlled());
    FrameDestroy(doll);
    FillPlaceholders();
}

void CPosseRoster::Select (uint32_t agent) {
    // This also ends the round trip of the broadcast: the sender is subscribed too, and by then
    // its m_selected already holds the new agent.
    if (agent == m_selected)
        return;
    // The parent is told only when there was a selection before. m_selected still holds the old
    // agent during the notification, so the parent has to take the new one from value1.
    if (m_selected) {
        FrameNotifyParent(m_frameId, POSSE_NOTIFY_SELECTED, agent, 0);
        if (const FrameId previous = DollOf(m_selected)) {
            Background(previous, POSSE_COLOR_NORMAL, 0);
            FrameSendMsg(previous, AGENT_DOLL_MSG_SET_SELECTED, nullptr, nullptr);
        }
    }
    m_selected = agent;
    if (const FrameId doll = DollOf(agent)) {
        Background(doll, POSSE_COLOR_SELECTED, 0);
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_SELECTED, (void *)(uintptr_t)1, nullptr);
    }
    // A roster that follows a broadcast finds the shared value equal and does not broadcast again.
    // The value is stored first because the message has no data and receivers read it from the
    // static.
    if (agent != sm_staticSelectedAgentId) {
        sm_staticSelectedAgentId = agent;
        FrameBroadcastMsg(GM_POSSE_UI_MSG_SELECTED, nullptr, nullptr);
    }
}

uint32_t CPosseRoster::OnMessage (uint32_t msgId, void * data) {
    switch (msgId) {
        case POSSE_MSG_GET_SELECTION:
            ASSERT(data && "selectedAgentId");
            *(uint32_t *)data = m_selected;
            break;
        case POSSE_MSG_SELECT:
            Select((uint32_t)(uintptr_t)data);
            break;
        case PARTY_UI_MSG_JOINED:
            Rebuild();
            break;
        case PARTY_UI_MSG_HERO_ADDED: {
            const PartyUiEntry * entry = (const PartyUiEntry *)data;
            const PartyHero * hero = entry ? (const PartyHero *)entry->entry : nullptr;
            if (!hero || entry->party || hero->ownerPlayerId != MissionCliGetPlayerId())
                break;
            AddDoll(hero->agentId);
            FillPlaceholders();
            break;
        }
        case PARTY_UI_MSG_HERO_REMOVED: {
            // The first word must be 0, the second is the agent and the third the owner's player
            // id.
            const uint32_t * words = (const uint32_t *)data;
            if (!words || words[0] || words[2] != MissionCliGetPlayerId())
                break;
            RemoveDoll(words[1]);
            break;
        }
        case GM_POSSE_UI_MSG_SELECTED:
            Select(sm_staticSelectedAgentId);
            break;
        default:
            break;
    }
    return 0;
}

// Takes messages from FRAME_MSG_EX up once the frame has its param slot; true means handled, with
// the answer filled in. The others are left to UiCtlInstanceProc.
bool RosterPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (!hdr.param || hdr.msgId < FRAME_MSG_EX)
        return false;
    ASSERT(*hdr.param && "ptr");
    *answer = static_cast<CPosseRoster *>(UiCtlInstanceGet(hdr))->OnMessage(hdr.msgId, data);
    return true;
}

} // namespace

uint32_t GmPosseRosterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPosseRoster, RosterPre>(hdr, data, result);
}

uint32_t GmPosseRosterGetSharedSelection () {
    return CPosseRoster::sm_staticSelectedAgentId;
}
