// The party roster: one party's players, henchmen, team agents and invitations in lists,
// their counts and the window's one selection (see party.h).
#include "vd/ui/game/party/ptlocal.h"
#include <initializer_list>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"

namespace {

// Builds one party's member lists as child frames and keeps them current. On creation Fill makes
// the lists, adds what the party client reports and subscribes to its messages; later messages
// arrive in OnMsg and go to the Add and Remove methods, which work through AddItem and RemoveItem.
// Those two raise the changed flag, which a message reads and clears. Select holds the single
// selection, tells entries to mark or unmark themselves and notifies the parent, so an entry must
// still exist when its selection is dropped. Stack serves both measuring and layout, which keeps
// the two in agreement.
const uint32_t LIST_STYLES     = 0x300;
// The part of the roster's own styles that AddItem may hand down to entries; higher bits stay with
// the roster.
const uint32_t ENTRY_MASK      = 0x7FFF;
const uint32_t HEADER_STYLES   = 0x2300;
const uint32_t NAME_STYLES     = 0x2300;
const uint32_t TEXT_AGENTS     = 56559;
const uint32_t TEXT_PETS       = 51862;
const uint32_t MOUSE_ENABLED   = 17;
const float    NAME_INSET      = 8;
const float    NAME_FAINT_OPACITY = 0.7f;
const float    NAME_GAP        = 2;
// The list kinds in a removal message that mean an outgoing invitation. RemoveInvite takes any
// other value as incoming.
const uint32_t INVITE_LIST_KIND_OUT_A = 1;
const uint32_t INVITE_LIST_KIND_OUT_B = 3;

// Stacking order from the top.
const uint32_t s_stack[] = {
    PT_ROSTER_CHILD_PLAYERS, PT_ROSTER_CHILD_HENCHMEN, PT_ROSTER_CHILD_INVITES_IN, PT_ROSTER_CHILD_PETS_HEADER,
    PT_ROSTER_CHILD_PETS, PT_ROSTER_CHILD_AGENTS_HEADER, PT_ROSTER_CHILD_AGENTS, PT_ROSTER_CHILD_INVITES_OUT,
};

class CPtRoster : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    // Decides which lists Fill creates. Such a roster has no member lists, so code shared by both
    // forms has to cope with List returning 0.
    bool     InvitesOnly () const { return FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INVITES_ONLY) != 0; }
    FrameId  List (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void     Fill ();
    FrameId  MakeList (uint32_t code);
    void     MakeHeader (uint32_t code, uint32_t textId);
    FrameId  AddItem (uint32_t listCode, uint32_t itemId, FrameProc proc, const void * entry, uint32_t extraStyles = 0);
    bool     RemoveItem (uint32_t listCode, uint32_t itemId);
    void     Count (uint32_t memberType, int delta);
    void     AddPlayer (const PartyPlayer * player);
    void     AddHenchman (const PartyHenchman * henchman);
    void     AddTeamAgent (uint32_t agentId);
    void     AddInvite (uint32_t partyId, uint32_t memberType);
    void     RemoveMember (uint32_t memberType, uint32_t listCode, uint32_t id);
    void     RemoveInvite (uint32_t partyId, uint32_t listKind);
    void     RemoveTeamAgent (uint32_t agentId);
    void     ShowHeader (uint32_t headerCode, uint32_t listCode);
    void     SelectNextInvite (uint32_t fromPartyId);
    FrameId  EntryOf (const PtSelection & selection) const;
    void     Select (const PtSelection & record);
    void     ChildNotify (const FrameNotifyMsg & notify);
    void     Sync ();
    void     Enable (bool enabled);
    float    Stack (float width, float height, bool place);
    // Party 0 stands for the own party, and messages may name that party by 0 or by its real id.
    // With m_partyId 0 and an own id of 7, both 0 and 7 match; a roster made for party 9 accepts 9
    // alone.
    bool     OwnParty (uint32_t party) const { return party == m_partyId || (!m_partyId && party == PartyCliGetPartyId()); }

    uint32_t    m_partyId = 0;
    // Raised when entries or sizes change and lowered by PT_ROSTER_MSG_TAKE_CHANGED.
    bool        m_changed = false;
    // Zeroed means nothing is selected. Change it through Select, which keeps the entries' marks
    // and the parent in step with it.
    PtSelection m_selection = {};
    // Tallies by member type, with m_totalCount as their sum. Pets and team agents are not
    // counted, so a roster holding nothing else still counts as empty.
    unsigned    m_count[PT_MEMBER_TYPES] = {};
    unsigned    m_totalCount = 0;
    // Kept as a member so that the address given to the list outlives the AddItem call. The next
    // AddItem overwrites it.
    PtEntryParam m_param = {};
};

FrameId CPtRoster::MakeList (uint32_t code) {
    return FrameCreate(m_frameId, LIST_STYLES, code, CtlFrameListProc, nullptr, nullptr);
}

void CPtRoster::MakeHeader (uint32_t code, uint32_t textId) {
    const CodedString * name = TextFromId(textId);
    // Created hidden, since its list is still empty; ShowHeader reveals it with the first entry.
    const FrameId header = FrameCreate(m_frameId, HEADER_STYLES | FRAME_STYLE_HIDDEN, code, UiCtlGroupHeaderProc,
        (void *)&name, nullptr);
    // Starts open to match the list under it, which is created without the hidden style.
    FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, (void *)(uintptr_t)1, nullptr);
}

// The common way in for entries of all lists. The list must have been made by Fill before, and
// itemId becomes the entry's child code, by which the other methods find it again, so it has to be
// unique within its list.
FrameId CPtRoster::AddItem (uint32_t listCode, uint32_t itemId, FrameProc proc, const void * entry, uint32_t extraStyles) {
    const FrameId list = List(listCode);
    ASSERT(list && "listFrame");
    m_param = { m_partyId, entry };
    // Hands down the roster's styles below bit 15 without the two lowest bits, then adds the
    // caller's own. Roster styles of 0x18007 become 0x0007 by the mask and 0x0004 once the low
    // bits are gone.
    const uint32_t styles = (FrameTestStyles(m_frameId, 0xFFFFFFFF) & ENTRY_MASK & ~(uint32_t)0x3) | extraStyles;
    const FrameId item = CtlFrameListAddItem(list, styles, itemId, proc, &m_param);
    // Enable reaches just the entries present at the time, so a later one takes over the roster's
    // state here.
    FrameEnable(item, FrameIsEnabled(m_frameId));
    m_changed = true;
    return item;
}

// Returns false when the list or the entry does not exist, which lets callers try one list after
// another. It touches neither selection nor count; callers see to both.
bool CPtRoster::RemoveItem (uint32_t listCode, uint32_t itemId) {
    const FrameId list = List(listCode);
    if (!list || !FrameGetChild(list, itemId))
        return false;
    FrameSendMsg(list, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)itemId, nullptr);
    m_changed = true;
    return true;
}

void CPtRoster::Count (uint32_t memberType, int delta) {
    const unsigned before = m_totalCount;
    if (delta < 0) {
        // Checked before the decrement because the counts are unsigned: taking 1 from 0 would wrap
        // to a huge number.
        ASSERT(m_count[memberType] >= 1 && "m_count[memberType] >= count");
        ASSERT(m_totalCount >= 1 && "m_totalCount >= count");
        --m_count[memberType];
        --m_totalCount;
    }
    else {
        ++m_count[memberType];
        ++m_totalCount;
    }
    // Tells the parent just when the total crosses between zero and non-zero: 0 to 1 sends 1, 1 to
    // 0 sends 0, and 1 to 2 sends nothing.
    if (!before != !m_totalCount)
        FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_NONEMPTY, m_totalCount ? 1 : 0, 0);
}

void CPtRoster::AddPlayer (const PartyPlayer * player) {
    ASSERT(player && "addMsg.member");
    // The player id serves as the entry's child code, so 0 or an id already present cannot be
    // added. Leaving here also keeps the count equal to the number of entries.
    if (!player->playerId || FrameGetChild(List(PT_ROSTER_CHILD_PLAYERS), player->playerId)) {
        LogMsg(2, "Party roster: player %u listed again; dropped", player->playerId);
        return;
    }
    AddItem(PT_ROSTER_CHILD_PLAYERS, player->playerId, PtPlayerProc, player);
    // Counted after the entry is in, so a parent told of the first member finds it already listed.
    Count(PT_MEMBER_PLAYER, 1);
}

void CPtRoster::AddHenchman (const PartyHenchman * henchman) {
    ASSERT(henchman && "addMsg.henchman");
    // The server's list: a second entry for one agent is its fault, not ours.
    if (!henchman->agentId || FrameGetChild(List(PT_ROSTER_CHILD_HENCHMEN), henchman->agentId)) {
        LogMsg(2, "Party roster: henchman %u listed again; dropped", henchman->agentId);
        return;
    }
    AddItem(PT_ROSTER_CHILD_HENCHMEN, henchman->agentId, PtHenchmanProc, henchman);
    Count(PT_MEMBER_HENCHMAN, 1);
}

void CPtRoster::ShowHeader (uint32_t headerCode, uint32_t listCode) {
    const FrameId list = List(listCode);
    // Looks at the list's entries and not at its visibility, so a group the user has closed keeps
    // its header and can be opened again.
    const bool any = list && FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0);
    if (const FrameId header = List(headerCode))
        if (PtShowChanged(header, any))
            FrameInvalidateLayout(m_frameId);
}

void CPtRoster::AddTeamAgent (uint32_t agentId) {
    const uint32_t flags = PtUtilAgentClassFlags(agentId);
    // A compact roster takes just agents of the compact class. This comes ahead of the pet test,
    // so it holds for pets too.
    if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_COMPACT) && !(flags & PT_CLASS_COMPACT))
        return;
    // Both lists are searched because an agent can move from one to the other, and it must not
    // stand in both.
    if (!agentId || FrameGetChild(List(PT_ROSTER_CHILD_PETS), agentId) || FrameGetChild(List(PT_ROSTER_CHILD_AGENTS), agentId)) {
        LogMsg(2, "Party roster: team agent %u listed again; dropped", agentId);
        return;
    }
    CharCliPetInfo pet;
    // Pets are sorted out before the hidden class is looked at, so a pet of a hidden class is
    // still listed while another agent of that class is not.
    if (CharCliPetGet(agentId, &pet)) {
        AddItem(PT_ROSTER_CHILD_PETS, agentId, PtTeamAgentProc, (const void *)(uintptr_t)agentId);
        ShowHeader(PT_ROSTER_CHILD_PETS_HEADER, PT_ROSTER_CHILD_PETS);
        return;
    }
    if (flags & PT_CLASS_HIDDEN)
        return;
    AddItem(PT_ROSTER_CHILD_AGENTS, agentId, PtTeamAgentProc, (const void *)(uintptr_t)agentId);
    ShowHeader(PT_ROSTER_CHILD_AGENTS_HEADER, PT_ROSTER_CHILD_AGENTS);
}

void CPtRoster::AddInvite (uint32_t partyId, uint32_t memberType) {
    ASSERT(partyId && "msg.partyId");
    const uint32_t listCode = memberType == PT_MEMBER_INVITE_IN ? PT_ROSTER_CHILD_INVITES_IN : PT_ROSTER_CHILD_INVITES_OUT;
    if (FrameGetChild(List(listCode), partyId)) {
        LogMsg(2, "Party roster: invitation of party %u listed again; dropped", partyId);
        return;
    }
    // Incoming entries get the invites-only style explicitly, since AddItem does not pass on the
    // whole of the roster's styles.
    AddItem(listCode, partyId, PtPartyEntryProc, (const void *)(uintptr_t)partyId,
        memberType == PT_MEMBER_INVITE_IN ? PT_ROSTER_STYLE_INVITES_ONLY : 0);
    Count(memberType, 1);
    // The first incoming invitation becomes the selection, so there is one to act on without a
    // click. Later ones leave the selection alone.
    if (memberType == PT_MEMBER_INVITE_IN && !m_selection.selected)
        Select({ PT_MEMBER_INVITE_IN, 1, partyId });
}

void CPtRoster::RemoveMember (uint32_t memberType, uint32_t listCode, uint32_t id) {
    if (!FrameGetChild(List(listCode), id))
        return;
    // Deselects while the entry still exists; after RemoveItem there would be no frame left to
    // receive the unmark message.
    if (m_selection.selected && m_selection.memberType == memberType && m_selection.id == id)
        Select({ memberType, 0, id });
    RemoveItem(listCode, id);
    Count(memberType, -1);
}

void CPtRoster::RemoveInvite (uint32_t partyId, uint32_t listKind) {
    // Both kinds of roster hear of every removal. The kind picks the list, and a roster that does
    // not have that list leaves at the test below.
    const bool outgoing = listKind == INVITE_LIST_KIND_OUT_A || listKind == INVITE_LIST_KIND_OUT_B;
    const uint32_t memberType = outgoing ? PT_MEMBER_INVITE_OUT : PT_MEMBER_INVITE_IN;
    const uint32_t listCode = outgoing ? PT_ROSTER_CHILD_INVITES_OUT : PT_ROSTER_CHILD_INVITES_IN;
    const FrameId list = List(listCode);
    if (!list || !FrameGetChild(list, partyId))
        return;
    const bool wasSelected = m_selection.selected && m_selection.memberType == memberType && m_selection.id == partyId;
    // A selected incoming invitation hands the selection to a neighbour, a selected outgoing one
    // just loses it. Either must happen before RemoveItem, because the neighbour is looked up
    // relative to the entry that is about to go.
    if (wasSelected && !outgoing)
        SelectNextInvite(partyId);
    else if (wasSelected)
        Select({ memberType, 0, partyId });
    RemoveItem(listCode, partyId);
    Count(memberType, -1);
}

// The incoming invitation after the given one, else the one before it, else the first;
// none left clears the selection.
void CPtRoster::SelectNextInvite (uint32_t fromPartyId) {
    const FrameId list = List(PT_ROSTER_CHILD_INVITES_IN);
    uint32_t next = 0;
    if (list && fromPartyId && FrameGetChild(list, fromPartyId)) {
        // With invitations 5, 8 and 9, leaving 8 selects 9 and leaving 9 selects 8. If 5 is the
        // sole one, next stays 0 and the selection is cleared.
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, fromPartyId, nullptr, &next);
        if (!next)
            CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_BEFORE, fromPartyId, nullptr, &next);
    }
    else if (list) {
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, nullptr, &next);
    }
    if (next)
        Select({ PT_MEMBER_INVITE_IN, 1, next });
    else if (m_selection.selected)
        Select({ m_selection.memberType, 0, m_selection.id });
}

void CPtRoster::RemoveTeamAgent (uint32_t agentId) {
    // The agent's list is not known here, so agents are tried first and pets second. The header is
    // renewed after the removal, as it depends on whether entries remain.
    if (RemoveItem(PT_ROSTER_CHILD_AGENTS, agentId))
        ShowHeader(PT_ROSTER_CHILD_AGENTS_HEADER, PT_ROSTER_CHILD_AGENTS);
    else if (RemoveItem(PT_ROSTER_CHILD_PETS, agentId))
        ShowHeader(PT_ROSTER_CHILD_PETS_HEADER, PT_ROSTER_CHILD_PETS);
}

FrameId CPtRoster::EntryOf (const PtSelection & selection) const {
    switch (selection.memberType) {
        case PT_MEMBER_HENCHMAN:
            return FrameGetChild(List(PT_ROSTER_CHILD_HENCHMEN), selection.id);
        case PT_MEMBER_HERO:
            // A hero has no entry of its own in the roster: the upper 16 bits of its id name the
            // player whose entry shows it. Id 0x00050002 leads to player 5.
            return FrameGetChild(List(PT_ROSTER_CHILD_PLAYERS), selection.id >> 16);
        case PT_MEMBER_INVITE_IN:
            return FrameGetChild(List(PT_ROSTER_CHILD_INVITES_IN), selection.id);
        case PT_MEMBER_INVITE_OUT:
            return FrameGetChild(List(PT_ROSTER_CHILD_INVITES_OUT), selection.id);
        case PT_MEMBER_PLAYER:
            return FrameGetChild(List(PT_ROSTER_CHILD_PLAYERS), selection.id);
        default:
            ASSERT_SWITCH(selection.memberType);
    }
}

// The one place that changes the selection. A record with selected 0 drops the selection,
// otherwise it replaces the old one; in both cases the entries concerned are told before the
// parent.
void CPtRoster::Select (const PtSelection & record) {
    if (!record.selected) {
        // Dropping something that is not the current selection does nothing and sends nothing.
        // Deselecting henchman 12 while henchman 15 is selected leaves 15 as it is.
        if (!m_selection.selected || m_selection.memberType != record.memberType || m_selection.id != record.id)
            return;
        // Emptied before the messages go out, so whoever asks for the selection while handling
        // them already sees none.
        m_selection = {};
        if (const FrameId entry = EntryOf(record))
            FrameSendMsg(entry, PT_ENTRY_MSG_MARK, (void *)&record, nullptr);
    }
    else {
        if (m_selection.selected) {
            // The old entry gets its own record with selected 0. Choosing the same entry again
            // therefore unmarks and marks it, and the parent is notified once more.
            const PtSelection previous = { m_selection.memberType, 0, m_selection.id };
            if (const FrameId entry = EntryOf(previous))
                FrameSendMsg(entry, PT_ENTRY_MSG_MARK, (void *)&previous, nullptr);
        }
        m_selection = record;
        if (const FrameId entry = EntryOf(record))
            FrameSendMsg(entry, PT_ENTRY_MSG_MARK, (void *)&record, nullptr);
    }
    // Passes the address of the live member, not a snapshot: a receiver that needs the value later
    // has to copy it.
    FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
}

// Lists come first, since AddItem asserts that its list exists, then the present members, then the
// subscriptions for later changes.
void CPtRoster::Fill () {
    if (!InvitesOnly()) {
        MakeList(PT_ROSTER_CHILD_PLAYERS);
        MakeList(PT_ROSTER_CHILD_HENCHMEN);
        MakeList(PT_ROSTER_CHILD_PETS);
        MakeHeader(PT_ROSTER_CHILD_PETS_HEADER, TEXT_PETS);
        MakeList(PT_ROSTER_CHILD_AGENTS);
        MakeHeader(PT_ROSTER_CHILD_AGENTS_HEADER, TEXT_AGENTS);
    }
    if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_NAME)) {
        const CtlTextCreateParam name = { nullptr };
        const FrameId line = FrameCreate(m_frameId, NAME_STYLES, PT_ROSTER_CHILD_NAME, CtlTextProc, (void *)&name,
            nullptr);
        const wchar_t * coded = PtUtilGetPartyName(m_partyId);
        if (coded)
            CtlTextSetCodedText(line, coded);
        // The observed parties' faint look.
        if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_FAINT))
            FrameSetOpacity(line, NAME_FAINT_OPACITY);
    }
    // Invitations are shown in outposts only; on other maps neither the list nor its subscriptions
    // are made.
    if (MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST) {
        TArray<uint32_t> ids;
        if (InvitesOnly()) {
            MakeList(PT_ROSTER_CHILD_INVITES_IN);
            PartyCliGetInvitingPartyIds(&ids);
            FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_INVITING_ADDED);
        }
        else {
            MakeList(PT_ROSTER_CHILD_INVITES_OUT);
            PartyCliGetInvitedPartyIds(&ids);
            FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_INVITED_ADDED);
        }
        FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_INVITE_REMOVED);
        for (unsigned i = 0; i < ids.Count(); ++i)
            if (ids[i])
                AddInvite(ids[i], InvitesOnly() ? PT_MEMBER_INVITE_IN : PT_MEMBER_INVITE_OUT);
        if (InvitesOnly() && !m_selection.selected)
            SelectNextInvite(0);
    }
    if (InvitesOnly())
        return;
    for (unsigned i = 0; const PartyPlayer * player = PartyCliPartyGetPlayer(m_partyId, i); ++i)
        AddPlayer(player);
    for (unsigned i = 0; const PartyHenchman * henchman = PartyCliPartyGetHenchman(m_partyId, i); ++i)
        AddHenchman(henchman);
    for (unsigned i = 0; const uint32_t * agent = PartyCliPartyGetTeamAgent(m_partyId, i); ++i)
        AddTeamAgent(*agent);
    // Only the own party is rebuilt under the same roster, so a roster bound to a fixed party id
    // does not listen for it.
    if (!m_partyId)
        FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_JOINED);
    for (uint32_t msg : { PARTY_UI_MSG_HENCH_ADDED, PARTY_UI_MSG_HENCH_REMOVED, PARTY_UI_MSG_HENCH_CLEARED,
                          PARTY_UI_MSG_PLAYER_ADDED, PARTY_UI_MSG_PLAYER_REMOVED, PARTY_UI_MSG_TEAM_AGENT_ADDED,
                          PARTY_UI_MSG_TEAM_AGENT_REMOVED })
        FrameSubscribeMsg(m_frameId, msg);
}

// The server built the own party again (439 after 471-472 announces no single member):
// members gone are removed, new ones added, those that stayed kept as they are.
void CPtRoster::Sync () {
    // Ids are collected first and removed afterwards, because removing an entry during the walk
    // would take away the frame the next step starts from.
    TArray<uint32_t> gone;
    for (FrameId item = FrameGetRelative(List(PT_ROSTER_CHILD_PLAYERS), FRAME_REL_CHILD_FIRST, 0); item;
         item = FrameGetRelative(List(PT_ROSTER_CHILD_PLAYERS), FRAME_REL_CHILD_NEXT, item))
        if (!PartyCliPartyFindPlayer(m_partyId, FrameGetChildCode(item)))
            gone.Add(FrameGetChildCode(item));
    for (unsigned i = 0; i < gone.Count(); ++i)
        RemoveMember(PT_MEMBER_PLAYER, PT_ROSTER_CHILD_PLAYERS, gone[i]);
    gone.SetCount(0);
    for (FrameId item = FrameGetRelative(List(PT_ROSTER_CHILD_HENCHMEN), FRAME_REL_CHILD_FIRST, 0); item;
         item = FrameGetRelative(List(PT_ROSTER_CHILD_HENCHMEN), FRAME_REL_CHILD_NEXT, item))
        if (!PartyCliPartyFindHenchman(m_partyId, FrameGetChildCode(item)))
            gone.Add(FrameGetChildCode(item));
    for (unsigned i = 0; i < gone.Count(); ++i)
        RemoveMember(PT_MEMBER_HENCHMAN, PT_ROSTER_CHILD_HENCHMEN, gone[i]);
    for (unsigned i = 0; const PartyPlayer * player = PartyCliPartyGetPlayer(m_partyId, i); ++i) {
        if (const FrameId entry = FrameGetChild(List(PT_ROSTER_CHILD_PLAYERS), player->playerId)) {
            // A player who stayed keeps the entry; the heroes may have changed with the party.
            FrameSendMsg(entry, PT_PLAYER_MSG_SYNC_HEROES, nullptr, nullptr);
            m_changed = true;
        }
        else {
            AddPlayer(player);
        }
    }
    for (unsigned i = 0; const PartyHenchman * henchman = PartyCliPartyGetHenchman(m_partyId, i); ++i)
        if (!FrameGetChild(List(PT_ROSTER_CHILD_HENCHMEN), henchman->agentId))
            AddHenchman(henchman);
}

void CPtRoster::ChildNotify (const FrameNotifyMsg & notify) {
    // The lists pass their items' notifications on as 6 with a copy of the item's.
    if (notify.notifyId != CTL_FLIST_NOTIFY_ITEM && notify.notifyId != UI_CTLGROUP_NOTIFY_OPEN)
        return;
    // Opening or closing a group shows or hides its list. Stack passes over hidden children, so
    // the layout has to be done again.
    if (notify.childCode == PT_ROSTER_CHILD_AGENTS_HEADER || notify.childCode == PT_ROSTER_CHILD_PETS_HEADER) {
        const uint32_t listCode = notify.childCode == PT_ROSTER_CHILD_AGENTS_HEADER ? PT_ROSTER_CHILD_AGENTS : PT_ROSTER_CHILD_PETS;
        FrameShow(List(listCode), notify.value1 != 0);
        FrameInvalidateLayout(m_frameId);
        return;
    }
    // For a list, value1 points to the item's own notification; for the headers handled above it
    // was the open state.
    const FrameNotifyMsg * item = (const FrameNotifyMsg *)notify.value1;
    if (!item)
        return;
    if (item->notifyId == PT_ENTRY_NOTIFY_SELECT && item->value1) {
        Select(*(const PtSelection *)item->value1);
    }
    else if (item->notifyId == 6 && notify.childCode == PT_ROSTER_CHILD_AGENTS) {
        // A team agent that became a pet moves to the pets.
        const uint32_t agent = (uint32_t)item->value1;
        // Moves the agent only if it is in the one list and not in the other, so a repeated
        // notification has no effect. Each header is renewed after its list has changed, and the
        // count stays as it is because neither list is counted.
        if (FrameGetChild(List(PT_ROSTER_CHILD_AGENTS), agent) && !FrameGetChild(List(PT_ROSTER_CHILD_PETS), agent)) {
            RemoveItem(PT_ROSTER_CHILD_AGENTS, agent);
            ShowHeader(PT_ROSTER_CHILD_AGENTS_HEADER, PT_ROSTER_CHILD_AGENTS);
            AddItem(PT_ROSTER_CHILD_PETS, agent, PtTeamAgentProc, (const void *)(uintptr_t)agent);
            ShowHeader(PT_ROSTER_CHILD_PETS_HEADER, PT_ROSTER_CHILD_PETS);
        }
    }
}

void CPtRoster::Enable (bool enabled) {
    const uint32_t mouse = enabled ? MOUSE_ENABLED : 0;
    // The bits go either into the second argument or into the third: enabled gives 17 and 0,
    // disabled gives 0 and 17.
    FrameSetMouseFlags(m_frameId, mouse, MOUSE_ENABLED & ~mouse);
    // Relies on the child codes from PLAYERS to INVITES_OUT being one run; a list given a code
    // outside it would keep its old state. Codes without a frame are skipped.
    for (uint32_t code = PT_ROSTER_CHILD_PLAYERS; code <= PT_ROSTER_CHILD_INVITES_OUT; ++code) {
        const FrameId list = List(code);
        if (!list)
            continue;
        FrameSetMouseFlags(list, mouse, MOUSE_ENABLED & ~mouse);
        for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item)) {
            FrameSetMouseFlags(item, mouse, MOUSE_ENABLED & ~mouse);
            FrameEnable(item, enabled);
        }
    }
    if (const FrameId name = List(PT_ROSTER_CHILD_NAME))
        FrameEnable(name, enabled);
}

// Runs down from the top edge with y counted upwards, and returns the height used. With place
// false nothing is moved and height does not matter.
float CPtRoster::Stack (float width, float height, bool place) {
    float used = 0;
    if (const FrameId name = List(PT_ROSTER_CHILD_NAME)) {
        if (FrameIsShown(name)) {
            FrameSizeF size = {};
            FrameMeasure(name, &size, { width - NAME_INSET, 0 });
            if (place)
                FrameSetRect(name, { NAME_INSET / 2, height - size.h }, { width - NAME_INSET, size.h });
            // In a roster 200 wide and 100 high, a name 20 high lands at x 4, y 80 and is 192
            // wide. With the gap, 22 is used, so a list 30 high follows at y 48.
            used += size.h + NAME_GAP;
        }
    }
    for (uint32_t code : s_stack) {
        const FrameId child = List(code);
        if (!child || !FrameIsShown(child))
            continue;
        FrameSizeF size = {};
        FrameMeasure(child, &size, { width, 0 });
        if (place)
            FrameSetRect(child, { 0, height - used - size.h }, { width, size.h });
        used += size.h;
    }
    return used;
}

uint32_t CPtRoster::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // The party id travels as a pointer value behind data; without data the roster shows
            // the own party. It must be set before Fill, which reads it throughout.
            m_partyId = data ? (uint32_t)(uintptr_t)*(void * const *)data : 0;
            Fill();
            break;
        case FRAME_MSG_ENABLED:
            Enable(data != nullptr);
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            if (data && ((const FrameNotifyMsg *)data)->childCode == PT_ROSTER_CHILD_NAME) {
                // The party's name read later than the roster was measured: the roster,
                // and whatever holds it, measure again.
                if (((const FrameNotifyMsg *)data)->notifyId == CTLTEXT_NOTIFY_DECODED) {
                    m_changed = true;
                    FrameUpdateLayout(m_frameId);
                    if (const FrameId parent = FrameGetParent(m_frameId))
                        FrameUpdateLayout(parent);
                }
                return 0;
            }
            if (data)
                ChildNotify(*(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            Stack(layout.width, layout.height, true);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // Uses the same walk as the layout, so the height answered is the height the children
            // will take at that width.
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { measure.width, Stack(measure.width, 0, false) };
            return 0;
        }
        case PT_ROSTER_MSG_GET_SELECTION:
            ASSERT(result && "selection");
            *(PtSelection *)result = m_selection;
            return 0;
        // Reading also resets, so a second reader gets 0 until something changes again.
        case PT_ROSTER_MSG_TAKE_CHANGED: {
            const uint32_t changed = m_changed;
            m_changed = false;
            if (result)
                *(uint32_t *)result = changed;
            return changed;
        }
        case PARTY_UI_MSG_PLAYER_ADDED:
        case PARTY_UI_MSG_HENCH_ADDED:
        case PARTY_UI_MSG_TEAM_AGENT_ADDED: {
            const PartyUiEntry * entry = (const PartyUiEntry *)data;
            if (!entry || !OwnParty(entry->party))
                return 0;
            if (hdr.msgId == PARTY_UI_MSG_PLAYER_ADDED) {
                // Also a player's flags changing: an entry already there stays.
                const PartyPlayer * player = (const PartyPlayer *)entry->entry;
                // Filtered here because a repeat is normal for this message; AddPlayer would log
                // it as a duplicate.
                if (player && !FrameGetChild(List(PT_ROSTER_CHILD_PLAYERS), player->playerId))
                    AddPlayer(player);
            }
            else if (hdr.msgId == PARTY_UI_MSG_HENCH_ADDED) {
                AddHenchman((const PartyHenchman *)entry->entry);
            }
            else if (entry->entry) {
                AddTeamAgent(*(const uint32_t *)entry->entry);
            }
            return 0;
        }
        case PARTY_UI_MSG_PLAYER_REMOVED:
        case PARTY_UI_MSG_HENCH_REMOVED:
        case PARTY_UI_MSG_TEAM_AGENT_REMOVED: {
            const uint32_t * words = (const uint32_t *)data;
            // The first word is the party and the second the member's id within it.
            if (!words || !OwnParty(words[0]))
                return 0;
            if (hdr.msgId == PARTY_UI_MSG_PLAYER_REMOVED)
                RemoveMember(PT_MEMBER_PLAYER, PT_ROSTER_CHILD_PLAYERS, words[1]);
            else if (hdr.msgId == PARTY_UI_MSG_HENCH_REMOVED)
                RemoveMember(PT_MEMBER_HENCHMAN, PT_ROSTER_CHILD_HENCHMEN, words[1]);
            else
                RemoveTeamAgent(words[1]);
            return 0;
        }
        case PARTY_UI_MSG_HENCH_CLEARED: {
            const uint32_t * words = (const uint32_t *)data;
            const FrameId list = List(PT_ROSTER_CHILD_HENCHMEN);
            if (!words || !OwnParty(words[0]) || !list)
                return 0;
            // Done before the loop, while the selected henchman's entry can still be unmarked.
            if (m_selection.selected && m_selection.memberType == PT_MEMBER_HENCHMAN)
                Select({ PT_MEMBER_HENCHMAN, 0, m_selection.id });
            // Fetches the first entry anew on each pass, since the one before has just been
            // removed. Counting one by one lets Count notify the parent if the last member goes.
            while (const FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0)) {
                RemoveItem(PT_ROSTER_CHILD_HENCHMEN, FrameGetChildCode(item));
                Count(PT_MEMBER_HENCHMAN, -1);
            }
            return 0;
        }
        case PARTY_UI_MSG_JOINED:
            Sync();
            return 0;
        case PARTY_UI_MSG_INVITING_ADDED:
        case PARTY_UI_MSG_INVITED_ADDED:
            if (data && *(const uint32_t *)data)
                AddInvite(*(const uint32_t *)data,
                    hdr.msgId == PARTY_UI_MSG_INVITING_ADDED ? PT_MEMBER_INVITE_IN : PT_MEMBER_INVITE_OUT);
            return 0;
        case PARTY_UI_MSG_INVITE_REMOVED: {
            const uint32_t * words = (const uint32_t *)data;
            if (words)
                RemoveInvite(words[0], words[1]);
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

uint32_t PtRosterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtRoster>(hdr, data, result);
}

FrameId PtViewContent (FrameId view) {
    // A view of 0 gives 0, so callers need not test for the view first.
    return view ? CtlViewGetPage(view) : 0;
}

bool PtShowChanged (FrameId frame, bool show) {
    // Shows or hides in any case and takes FrameShow's result as the former state. Showing a
    // hidden frame compares false with true and reports a change; showing it again reports none.
    return FrameShow(frame, show) != show;
}
