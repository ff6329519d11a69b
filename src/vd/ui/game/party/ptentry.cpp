// The roster's entries: a player with its heroes and the add-hero list, a hero, a
// henchman, a further team agent and another party (an invitation).
#include "vd/ui/game/party/ptlocal.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/agentview/agentview.h"
#include "vd/ui/game/gmagentcommander.h"
#include "vd/ui/game/gmagentstatus.h"
#include "vd/ui/game/gmagentlabel.h"
#include "vd/ui/game/gmherocmd.h"
#include "vd/ui/game/gmpetcommander.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uitip.h"
#include <vector>

namespace {

const uint32_t STATUS_STYLES      = 0x300;
const uint32_t TEXT_INDEX         = 4;         // %num1%
const uint32_t TEXT_ADD_HERO      = 50539;
const uint32_t TEXT_HERO_ITEM     = 1222;
const uint32_t TEXT_COUNT         = 1221;
// Colours of an invitation's name and size text, switched by CPtPartyEntry::Mark.
const uint32_t COLOR_SELECTED     = 0xFFFFEAB8;
const uint32_t COLOR_UNSELECTED   = 0xFFF0F0F0;
const uint32_t MAP_FLAG_NO_HEROES = 0x4000000;
const float    ADD_HERO_WIDTH     = 150;
const float    ADD_HERO_INSET     = 20;
const float    HERO_INSET         = 20;
const uint32_t TEXT_READY         = 65933;
const uint32_t TEXT_NOT_READY     = 68603;
// Notification by which a status bar reports a click. The entries copy its value1 into the
// selected field of the selection they send up.
const uint32_t STATUS_NOTIFY_CLICKED = 6;
const uint32_t STATUS_STYLE_FIGHT  = 0x40000;

// "Name (professions with the level)".
const CodedString * HeroItemText (const CharCliHeroData & hero) {
    // The profession text is itself encoded and nested as the first parameter of TEXT_HERO_ITEM;
    // the hero's name is the second.
    const CodedString * professions = GmAgentLabelFormatProfessions(hero.data[PT_HERO_DATA_PRIMARY],
        hero.data[PT_HERO_DATA_SECONDARY], (int32_t)hero.level);
    return TextEncode(TEXT_HERO_ITEM, TEXT_PARAM_CODED_FIRST, professions, TEXT_PARAM_CODED_FIRST + 1,
        PtUtilHeroName(hero), 0);
}

// Takes its base styles from the entry's parent, which for a hero is the player entry rather than
// the roster. Bits in without are cleared from that base before styles are added, so a bit given
// in both stays set.
FrameId StatusBar (FrameId entry, uint32_t styles, uint32_t without = 0) {
    const FrameId list = FrameGetParent(entry);
    // Every entry's status bar is its child 0 (PT_HERO_CHILD_STATUS, PT_AGENT_CHILD_STATUS).
    return FrameCreate(entry, ((PtUtilGetStatusStyles(list) | STATUS_STYLES) & ~without) | styles, PT_HERO_CHILD_STATUS,
        GmAgentStatusProc, nullptr, nullptr);
}

// Passes the flag in the data pointer itself, not as an address. An entry without a status bar is
// left alone.
void Mark (FrameId status, uint32_t selected) {
    if (status)
        FrameSendMsg(status, AGENT_STATUS_MSG_SET_SELECTED, (void *)(uintptr_t)selected, nullptr);
}

// The ready menu of a player entry (none elsewhere): its size, or nothing.
FrameSizeF ReadySize (FrameId entry, bool player) {
    // The size stays zero when there is no menu, so callers can subtract its width or compare its
    // height without a special case.
    FrameSizeF size = {};
    if (const FrameId ready = player ? FrameGetChild(entry, PT_PLAYER_CHILD_READY) : 0)
        FrameMeasure(ready, &size, { 0, 0 });
    return size;
}

// A stack of the shown children from the top, each across the width less its inset.
// A player entry's ready menu sits at the top left, its status bar beside it in a row as
// tall as the taller of the two; the assist button sits outside the entry.
float StackChildren (FrameId frame, float width, float height, bool place, bool player = false) {
    // Measuring and placing share this loop, so the height reported to the parent matches the
    // stack that is later laid out. The return value is the height used, and with place false no
    // child is moved.
    const FrameSizeF ready = ReadySize(frame, player);
    float used = 0;
    for (FrameId child = FrameGetRelative(frame, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(frame, FRAME_REL_CHILD_NEXT, child)) {
        const uint32_t code = FrameGetChildCode(child);
        // Hidden children take no room. The ready menu and assist button are skipped because
        // CPtPlayer::Layout and PlaceAssist position them separately.
        if (!FrameIsShown(child) || (player && (code == PT_PLAYER_CHILD_READY || code == PT_PLAYER_CHILD_ASSIST)))
            continue;
        const bool beside = player && code == PT_PLAYER_CHILD_STATUS;
        // Hero entries and the add-hero list are indented by 20, so in a 200 wide entry they get
        // 180. A player's status bar starts where the ready menu ends, or at 0 without one.
        const float inset = code >= PT_PLAYER_CHILD_HERO_FIRST ? HERO_INSET : code == PT_PLAYER_CHILD_ADD_HERO
            ? ADD_HERO_INSET : beside ? ready.w : 0;
        FrameSizeF size = {};
        FrameMeasure(child, &size, { width - inset, 0 });
        // Y counts up from the bottom. In an entry 100 high with a menu of 24 and a bar of 16, the
        // row is 24 and the bar sits at 100 - (24 + 16) / 2 = 80, centred in the row. A hero 18
        // high then goes to 100 - 24 - 18 = 58.
        const float row = beside && ready.h > size.h ? ready.h : size.h;
        if (place)
            FrameSetRect(child, { inset, height - used - (row + size.h) / 2 }, { width - inset, size.h });
        used += row;
    }
    return used;
}

// Answers layout and measure messages for stacked entries; data must be the record that belongs to
// msgId. Other messages would be read as a measure.
uint32_t StackMsg (FrameId frame, uint32_t msgId, void * data, bool player = false) {
    if (msgId == FRAME_MSG_LAYOUT) {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        StackChildren(frame, layout.width, layout.height, true, player);
    }
    else {
        // The offered width is returned unchanged, so only the height depends on the children. The
        // height argument is 0 because nothing is placed.
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, StackChildren(frame, measure.width, 0, false, player) };
    }
    return 0;
}

// Creation data holds a pointer to the record, not the record itself. CPtPlayer::AddHero passes a
// local one, so an entry must copy out what it needs while it is being created.
const PtEntryParam & EntryParam (void * data) {
    const PtEntryParam * param = data ? *(const PtEntryParam * const *)data : nullptr;
    ASSERT(param && "msg.createParam");
    return *param;
}

//===========================================================================
// Player entry
//===========================================================================
class CPtPlayer : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void Create (const PtEntryParam & param);
    void AddHero (const PartyHero * hero);
    void RemoveHero (uint32_t agent);
    void RenewAddHero ();
    void SyncHeroes ();
    void Called (const PartyUiPlayerValue & value);
    void ShowAssist (bool shown);
    void PlaceAssist (float width, float height);
    FrameSizeF ClientSize () const;
    void Placed ();
    void Layout (const FrameMsgLayout & layout);
    void ReadyChosen (uint32_t value);
    // An entry made with party id 0 stands for the player's own party, while messages may name
    // that party by its real id. With m_partyId 0 and client party 7, both 0 and 7 match.
    bool OwnParty (uint32_t party) const { return party == m_partyId || (!m_partyId && party == PartyCliGetPartyId()); }

    uint32_t m_partyId = 0;
    uint32_t m_playerId = 0;
    // Agents of the hero entries, kept without gaps, 0 marking a free slot. A hero's slot plus one
    // is the number on its commander button.
    uint32_t m_heroAgentId[PT_HERO_SLOTS] = {};
    // Agent of the hero last marked as selected, or 0. RemoveHero needs it to report that a
    // selected hero has gone.
    uint32_t m_selectedHero = 0;
    // The agent this player called as a target, 0 for none. A click on the assist button targets
    // it.
    uint32_t m_target = 0;
    // The ready menu's items are given pointers to these records, so they are members and not
    // locals of the message handler.
    PtImageButtonParam m_readyItem[2] = {};
};

// Builds the entry from the party client's present state, then subscribes to changes. The player
// record is used only during this call; afterwards the entry works from the two ids.
void CPtPlayer::Create (const PtEntryParam & param) {
    const PartyPlayer * player = (const PartyPlayer *)param.entry;
    ASSERT(player && "uiMsg.member");
    m_partyId = param.partyId;
    m_playerId = player->playerId;
    // The ready menu belongs to the local player's own entry, in an outpost, while they control
    // their own agent and do not observe.
    if (CharCliPlayerGetAgent(m_playerId) == CharCliAgentGetControlled() && m_playerId == MissionCliGetPlayerId()
        && MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST && !MissionCliIsObserver()) {
        const UiCtlDropMenuParam menu = { PtReadyMenuItemProc, nullptr };
        FrameCreate(m_frameId, 0x300, PT_PLAYER_CHILD_READY, UiCtlDropMenuProc, (void *)&menu, nullptr);
    }
    // Created hidden for every player, so that Called only has to show it and PlaceAssist can find
    // it by its child code.
    FrameCreate(m_frameId, 0x20 | FRAME_STYLE_HIDDEN, PT_PLAYER_CHILD_ASSIST, PtAssistButtonProc, nullptr, nullptr);
    const FrameId status = StatusBar(m_frameId, 0);
    FrameSendMsg(status, AGENT_STATUS_MSG_SET_PLAYER, (void *)(uintptr_t)m_playerId, nullptr);
    if (!(player->flags & PARTY_PLAYER_FLAG_0))
        FrameSendMsg(status, AGENT_STATUS_MSG_SET_ACTIVE, nullptr, nullptr);
    // The player may have called a target before this entry existed, and no message will repeat
    // that. The button is therefore restored from the party record.
    if (player->value) {
        m_target = player->value;
        ShowAssist(true);
        // Of the players with a called target, the first in the client's order is treated as the
        // latest caller.
        const PartyPlayer * first = PartyCliGetOrderedPlayer(0);
        FrameSendMsg(FrameGetChild(m_frameId, PT_PLAYER_CHILD_ASSIST), PT_ASSIST_MSG_SET_LATEST,
            (void *)(uintptr_t)(first && first->playerId == m_playerId), nullptr);
    }
    // The list covers the whole party, so heroes of other owners are skipped. It ends at the first
    // null.
    for (unsigned i = 0; const PartyHero * hero = PartyCliPartyGetHero(m_partyId, i); ++i)
        if (hero->ownerPlayerId == m_playerId)
            AddHero(hero);
    // The character messages and the membership lock have no case of their own in OnMsg; its
    // default branch answers them by renewing the add-hero list.
    for (uint32_t msg : { CHAR_UI_MSG_HERO_ADDED, CHAR_UI_MSG_HERO_ACTIVATED, CHAR_UI_MSG_HERO_DEACTIVATED,
                          CHAR_UI_MSG_HERO_DISABLED, CHAR_UI_MSG_HERO_ENABLED, PARTY_UI_MSG_HERO_ADDED,
                          PARTY_UI_MSG_HERO_REMOVED, PARTY_UI_MSG_PLAYER_FLAG0, PARTY_UI_MSG_PLAYER_UNFLAG0,
                          PARTY_UI_MSG_MEMBERSHIP_LOCK, PARTY_UI_MSG_PLAYER_VALUE })
        FrameSubscribeMsg(m_frameId, msg);
    PtUtilSubscribePartyMsgs(m_frameId);
    // Runs after the heroes were added, so that the list and its visibility start from the
    // complete entry.
    RenewAddHero();
}

// Adds a hero entry in the first free slot. Invalid, repeated and surplus heroes are dropped
// without an entry; the packed id is only a by-product of the validity check.
void CPtPlayer::AddHero (const PartyHero * hero) {
    uint32_t packed;
    if (!PtUtilHeroEntryValid(hero, &packed))
        return;
    // The agent id is part of the child code, so a hero's frame can later be found from the agent
    // alone.
    const uint32_t code = PT_PLAYER_CHILD_HERO_FIRST + hero->agentId;
    if (FrameGetChild(m_frameId, code)) {
        LogMsg(2, "Party roster: hero %u listed again; dropped", hero->agentId);
        return;
    }
    unsigned slot = 0;
    // As the slots have no gaps, the first free one follows the last hero and existing numbers do
    // not change.
    while (slot < PT_HERO_SLOTS && m_heroAgentId[slot])
        ++slot;
    if (slot == PT_HERO_SLOTS) {
        LogMsg(2, "Party roster: player %u has %u heroes already; hero %u dropped", m_playerId, PT_HERO_SLOTS, hero->agentId);
        return;
    }
    m_heroAgentId[slot] = hero->agentId;
    // This record lives until the end of the call, which is enough because CPtHero copies its
    // fields while being created.
    const PtEntryParam param = { m_partyId, hero };
    const FrameId entry = FrameCreate(m_frameId, FrameTestStyles(m_frameId, 0x7FFC), code, PtHeroProc, (void *)&param,
        nullptr);
    // The index counts from 0. It is sent after creation because the commander button it labels is
    // made during creation.
    FrameSendMsg(entry, PT_HERO_MSG_INDEX, (void *)(uintptr_t)slot, nullptr);
    FrameInvalidateLayout(m_frameId);
}

// Removes a hero's entry and closes the gap it leaves. Agents without an entry here are ignored,
// so a removal meant for another player's hero does no harm.
void CPtPlayer::RemoveHero (uint32_t agent) {
    unsigned slot = 0;
    while (slot < PT_HERO_SLOTS && m_heroAgentId[slot] != agent)
        ++slot;
    // Agent 0 must be refused explicitly: the search above would find it in the first free slot.
    if (!agent || slot == PT_HERO_SLOTS)
        return;
    // A selected hero is deselected before its frame goes, with a record whose selected field is
    // 0. Otherwise the parent would keep a selection naming a hero that is no longer there.
    if (m_selectedHero == agent) {
        uint32_t packed = 0;
        PtUtilPackHeroId(m_playerId, agent, &packed);
        const PtSelection record = { PT_MEMBER_HERO, 0, packed };
        FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&record, 0);
        m_selectedHero = 0;
    }
    FrameDestroy(FrameGetChild(m_frameId, PT_PLAYER_CHILD_HERO_FIRST + agent));
    // Later heroes move up one slot and learn their new number. With agents 11, 12, 13, removing
    // 11 leaves 12, 13, and their buttons change from 2 and 3 to 1 and 2.
    for (; slot + 1 < PT_HERO_SLOTS; ++slot) {
        m_heroAgentId[slot] = m_heroAgentId[slot + 1];
        if (m_heroAgentId[slot])
            FrameSendMsg(FrameGetChild(m_frameId, PT_PLAYER_CHILD_HERO_FIRST + m_heroAgentId[slot]), PT_HERO_MSG_INDEX,
                (void *)(uintptr_t)slot, nullptr);
    }
    // The loop copies into the slots before the last one, so the last must be cleared by hand or a
    // full row would keep its final hero twice.
    m_heroAgentId[PT_HERO_SLOTS - 1] = 0;
    FrameInvalidateLayout(m_frameId);
}

// Only the local player's entry in an outpost offers heroes, while the party and the
// player's hero slots have room.
void CPtPlayer::RenewAddHero () {
    // These conditions decide whether the list exists at all. Lack of room, tested at the end,
    // merely hides it.
    const bool wanted = m_playerId == MissionCliGetPlayerId() && MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST
        && !MissionCliIsObserver() && !(PtUtilMap().flags & MAP_FLAG_NO_HEROES) && CharCliHeroDataGetCount();
    FrameId list = FrameGetChild(m_frameId, PT_PLAYER_CHILD_ADD_HERO);
    if (!wanted) {
        if (list) {
            FrameDestroy(list);
            FrameInvalidateLayout(m_frameId);
        }
        return;
    }
    if (!list) {
        list = FrameCreate(m_frameId, 0x2300, PT_PLAYER_CHILD_ADD_HERO, UiCtlDropListProc, nullptr, nullptr);
        FrameSetSize(list, { ADD_HERO_WIDTH, 0 });
    }
    // The items are rebuilt from nothing on each call, so no item has to be tracked when heroes
    // are summoned, dismissed or disabled.
    FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    // The title line has value 0, which the handler for a choice takes as no hero.
    CtlDropListItemMsg first = { TextFromId(TEXT_ADD_HERO), 0 };
    FrameSendMsg(list, CTL_DROPLIST_MSG_ADD_ITEM, &first, nullptr);
    // The heroes not summoned, by primary profession 1 to 10.
    for (uint32_t profession = PT_HERO_PROFESSION_FIRST; profession <= PT_HERO_PROFESSION_LAST; ++profession) {
        // The cursor restarts for each profession, which groups the heroes by profession and keeps
        // the client's order within a group.
        unsigned cursor = 0;
        while (const CharCliHeroData * hero = CharCliHeroDataEnum(&cursor)) {
            // A hero with an agent is already summoned. One whose primary profession lies outside
            // the loop's range is not listed.
            if (hero->agentId || hero->data[PT_HERO_DATA_PRIMARY] != profession)
                continue;
            CtlDropListItemMsg item = { HeroItemText(*hero), hero->hero };
            // Disabled heroes stay visible in the list but cannot be chosen.
            FrameSendMsg(list, CharCliHeroIsDisabled(hero->hero) ? CTL_DROPLIST_MSG_ADD_UNSELECTABLE
                : CTL_DROPLIST_MSG_ADD_ITEM, &item, nullptr);
        }
    }
    // Goes back to the title line, so that a hero just chosen does not remain as the list's shown
    // value.
    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, nullptr, nullptr);
    const unsigned records = CharCliHeroDataGetCount();
    // The limit is the smaller of the heroes known and the slots. A character with 2 hero records
    // has 2 places, so the list hides once both are summoned, even if the party has room.
    const unsigned slots = records < PT_HERO_SLOTS ? records : PT_HERO_SLOTS;
    const bool room = PtUtilGetPartySize(0) < PtUtilGetMaxPartySize() && CharCliHeroGetCount() < slots
        && !PartyCliIsMembershipLocked();
    // The entry's height changes with the list, so a layout is asked for when it appears or
    // disappears, but not when only its items changed.
    if (PtShowChanged(list, room))
        FrameInvalidateLayout(m_frameId);
}

// The party was built again: heroes gone are removed, new ones added, the rest kept.
void CPtPlayer::SyncHeroes () {
    // Walks from the last slot down because RemoveHero shifts later heroes up: those shifted have
    // been checked already. Walking forward would skip the hero that moves into the freed slot.
    for (unsigned slot = PT_HERO_SLOTS; slot-- > 0;) {
        const uint32_t agent = m_heroAgentId[slot];
        if (!agent)
            continue;
        bool listed = false;
        // A hero counts as still listed only under the same owner; one that now belongs to another
        // player is removed here.
        for (unsigned i = 0; const PartyHero * hero = PartyCliPartyGetHero(m_partyId, i); ++i)
            listed |= hero->agentId == agent && hero->ownerPlayerId == m_playerId;
        if (!listed)
            RemoveHero(agent);
    }
    // Heroes that already have an entry are skipped here, since AddHero would log them as listed
    // twice. The agent's range is tested before it goes into a child code.
    for (unsigned i = 0; const PartyHero * hero = PartyCliPartyGetHero(m_partyId, i); ++i)
        if (hero->ownerPlayerId == m_playerId && hero->agentId < 0xFFFF
            && !FrameGetChild(m_frameId, PT_PLAYER_CHILD_HERO_FIRST + hero->agentId))
            AddHero(hero);
    RenewAddHero();
}

void CPtPlayer::ShowAssist (bool shown) {
    // Placed only when visibility changed; a hidden button is ignored by PlaceAssist.
    if (PtShowChanged(FrameGetChild(m_frameId, PT_PLAYER_CHILD_ASSIST), shown))
        PlaceAssist(ClientSize().w, ClientSize().h);
}

// A member called a target (or stopped): the caller's button shows it as the latest.
void CPtPlayer::Called (const PartyUiPlayerValue & value) {
    const FrameId assist = FrameGetChild(m_frameId, PT_PLAYER_CHILD_ASSIST);
    // One message can clear one player's call and report another's. The clearing comes first, so
    // if both name this player, the new target wins.
    if (value.clearedPlayerId == m_playerId) {
        m_target = 0;
        ShowAssist(false);
    }
    // A value of 0 means the player stopped calling, so the button is hidden, though the message
    // still makes it the latest.
    if (value.playerId == m_playerId) {
        m_target = value.value;
        ShowAssist(m_target != 0);
        FrameSendMsg(assist, PT_ASSIST_MSG_SET_LATEST, (void *)(uintptr_t)1, nullptr);
    }
    else if (value.playerId) {
        // Somebody else called, so this button is no longer the latest. A message with playerId 0
        // only clears a call and leaves the mark as it was.
        FrameSendMsg(assist, PT_ASSIST_MSG_SET_LATEST, nullptr, nullptr);
    }
}

// The assist button goes on the side of the entry away from the screen's nearer edge.
void CPtPlayer::Placed () {
    // An entry left of the screen's middle puts the button on its right side and the other way
    // round. The button itself stores the side, so no copy is kept here.
    const bool right = !PtUtilRightOfMiddle(m_frameId);
    const FrameId assist = FrameGetChild(m_frameId, PT_PLAYER_CHILD_ASSIST);
    const bool wasRight = FrameSendMsg(assist, PT_ASSIST_MSG_GET_SIDE, nullptr, nullptr) != 0;
    if (right == wasRight)
        return;
    FrameSendMsg(assist, PT_ASSIST_MSG_SET_SIDE, (void *)(uintptr_t)right, nullptr);
    PlaceAssist(ClientSize().w, ClientSize().h);
}

// The stack (the status bar beside the ready menu, then the heroes and the add-hero list)
// is placed from the entry's own size: a child's rectangle read back here may still be
// that of an earlier pass (the bar once ended up far outside its entry, its name unseen).
void CPtPlayer::Layout (const FrameMsgLayout & layout) {
    // The menu's own height is subtracted because y counts from the bottom, which puts it at the
    // top edge.
    if (const FrameId ready = FrameGetChild(m_frameId, PT_PLAYER_CHILD_READY)) {
        const FrameSizeF readySize = ReadySize(m_frameId, true);
        FrameSetRect(ready, { 0, layout.height - readySize.h }, readySize);
    }
    StackChildren(m_frameId, layout.width, layout.height, true, true);
    PlaceAssist(layout.width, layout.height);
}

// The assist button sits outside the entry, beside the status bar: from the right edge,
// or ending its width and the ready menu's left of the left edge. Placed at once when it
// shows or changes side (a relayout of the entry alone may not come before it draws).
void CPtPlayer::PlaceAssist (float width, float height) {
    const FrameId assist = FrameGetChild(m_frameId, PT_PLAYER_CHILD_ASSIST);
    if (!assist || !FrameIsShown(assist))
        return;
    const FrameSizeF readySize = ReadySize(m_frameId, true);
    FrameSizeF statusSize = {};
    // Measured with the same width as in StackChildren, so the row height found here is the one
    // the status bar was placed in.
    FrameMeasure(FrameGetChild(m_frameId, PT_PLAYER_CHILD_STATUS), &statusSize, { width - readySize.w, 0 });
    const float row = readySize.h > statusSize.h ? readySize.h : statusSize.h;
    FrameSizeF size = {};
    FrameMeasure(assist, &size, { 0, 0 });
    const bool right = FrameSendMsg(assist, PT_ASSIST_MSG_GET_SIDE, nullptr, nullptr) != 0;
    // In an entry 200 wide, a button of 20 goes to x = 200 on the right. On the left, with a ready
    // menu of 30, it goes to -50 and ends at -30.
    const float x = right ? width : -(size.w + readySize.w);
    // The same centring as for the first row in StackChildren, so the button lines up with the
    // status bar.
    FrameSetRect(assist, { x, height - (row + size.h) / 2 }, size);
}

// Gives the entry's size to callers outside a layout message, which would otherwise carry it.
FrameSizeF CPtPlayer::ClientSize () const {
    FrameRectF client = {};
    FrameGetClientRect(&client, m_frameId);
    return { client.x1 - client.x0, client.y1 - client.y0 };
}

void CPtPlayer::ReadyChosen (uint32_t value) {
    if (!PartyCliGetPartyId())
        return;
    // A request goes out only if it changes the state, so choosing the current one again sends
    // nothing.
    const bool ready = PartyCliPlayerIsReady(0, m_playerId);
    if (value == PT_READY_ITEM_READY && !ready)
        PartyCliSetReady(1);
    else if (value == PT_READY_ITEM_NOT_READY && ready)
        PartyCliSetReady(0);
}

// Routes messages for a player entry. Clicks are turned into selection requests to the parent, and
// a bar is highlighted only when PT_ENTRY_MSG_MARK comes back.
uint32_t CPtPlayer::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            UiCtlInstance::OnMsg(hdr, data, result);
            Create(EntryParam(data));
            return 0;
        case FRAME_MSG_LAYOUT:
            Layout(*(const FrameMsgLayout *)data);
            return 0;
        case FRAME_MSG_MEASURE:
            return StackMsg(m_frameId, hdr.msgId, data, true);
        // The side of the assist button depends on the screen position, so it is checked when the
        // entry is placed; the base class then gets the message too.
        case FRAME_MSG_PLACED:
            Placed();
            break;
        case PT_PLAYER_MSG_SYNC_HEROES:
            SyncHeroes();
            return 0;
        case PARTY_UI_MSG_PLAYER_VALUE:
            if (data)
                Called(*(const PartyUiPlayerValue *)data);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // The called agent may have vanished since the call, so it is validated before it
            // becomes the target.
            if (notify.childCode == PT_PLAYER_CHILD_ASSIST && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                if (AvValidate(m_target))
                    AvSetTarget(m_target);
            }
            else if (notify.childCode == PT_PLAYER_CHILD_READY) {
                // Items are added when the menu opens, once its list child exists. Nothing has to
                // be prepared while it is closed.
                if (notify.notifyId == UI_CTLMENU_NOTIFY_OPENED && FrameGetChild(notify.childId, UI_CTLMENU_CHILD_LIST)) {
                    for (uint32_t value : { PT_READY_ITEM_READY, PT_READY_ITEM_NOT_READY }) {
                        // The item value less one is the index, so the two ready values must be 1
                        // and 2 to fit the array.
                        m_readyItem[value - 1] = { nullptr, value };
                        const UiCtlDropMenuItem item = { value, { nullptr, PtReadyMenuItemProc, &m_readyItem[value - 1],
                            TextFromId(value == PT_READY_ITEM_READY ? TEXT_READY : TEXT_NOT_READY) } };
                        FrameSendMsg(notify.childId, UI_CTLMENU_MSG_ADD, (void *)&item, nullptr);
                    }
                }
                else if (notify.notifyId == UI_CTLMENU_NOTIFY_CHOSEN) {
                    ReadyChosen((uint32_t)notify.value1);
                }
            }
            else if (notify.childCode == PT_PLAYER_CHILD_STATUS && notify.notifyId == STATUS_NOTIFY_CLICKED) {
                // The record is a local and its address goes up as a value, so the parent must
                // read it during the notification.
                const PtSelection record = { PT_MEMBER_PLAYER, (uint32_t)notify.value1, m_playerId };
                FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&record, 0);
            }
            else if (notify.childCode == PT_PLAYER_CHILD_ADD_HERO && notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN) {
                // The notification gives the chosen position; this message turns it into the
                // item's value, here the hero id.
                CtlMsgValueAnswer value = { (uint32_t)notify.value1, 0 };
                FrameSendMsg(notify.childId, CTL_DROPLIST_MSG_GET_VALUE, &value, nullptr);
                // Value 0 is the title line. The map is checked again at the moment of the choice,
                // as heroes are added only in an outpost.
                if (value.answer && MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST)
                    CharCliHeroAdd(value.answer);
            }
            else if (notify.childCode >= PT_PLAYER_CHILD_HERO_FIRST && notify.notifyId == PT_ENTRY_NOTIFY_SELECT) {
                // A hero entry's selection is passed on with the same pointer. Its record lives in
                // the hero's handler, which is still waiting for this call to return.
                FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, notify.value1, 0);
            }
            return 0;
        }
        case PT_ENTRY_MSG_MARK: {
            const PtSelection & record = *(const PtSelection *)data;
            // Entries compare the record with themselves and ignore one that names somebody else,
            // so the sender need not know which entry is meant.
            if (record.memberType == PT_MEMBER_PLAYER && record.id == m_playerId) {
                Mark(FrameGetChild(m_frameId, PT_PLAYER_CHILD_STATUS), record.selected);
            }
            else if (record.memberType == PT_MEMBER_HERO && record.id >> 16 == m_playerId) {
                const uint32_t agent = record.id & 0xFFFF;
                // Kept even if the hero has no frame here, and set to 0 when the record deselects.
                m_selectedHero = record.selected ? agent : 0;
                if (const FrameId hero = FrameGetChild(m_frameId, PT_PLAYER_CHILD_HERO_FIRST + agent))
                    FrameSendMsg(hero, PT_ENTRY_MSG_MARK, data, nullptr);
            }
            return 0;
        }
        case PARTY_UI_MSG_HERO_ADDED: {
            const PartyUiEntry * entry = (const PartyUiEntry *)data;
            const PartyHero * hero = entry ? (const PartyHero *)entry->entry : nullptr;
            if (hero && OwnParty(entry->party) && hero->ownerPlayerId == m_playerId)
                AddHero(hero);
            // Renewed for other players' heroes as well, because they too use up room in the
            // party.
            RenewAddHero();
            return 0;
        }
        case PARTY_UI_MSG_HERO_REMOVED: {
            // The first word is the party and the second the hero's agent.
            const uint32_t * words = (const uint32_t *)data;
            if (words && OwnParty(words[0]))
                RemoveHero(words[1]);
            RenewAddHero();
            return 0;
        }
        case PARTY_UI_MSG_PLAYER_FLAG0:
        case PARTY_UI_MSG_PLAYER_UNFLAG0: {
            const PartyUiEntry * entry = (const PartyUiEntry *)data;
            const PartyPlayer * player = entry ? (const PartyPlayer *)entry->entry : nullptr;
            // A message about another player is ignored; one without a player record is applied to
            // this entry.
            if (player && player->playerId != m_playerId)
                return 0;
            const FrameId status = FrameGetChild(m_frameId, PT_PLAYER_CHILD_STATUS);
            if (hdr.msgId == PARTY_UI_MSG_PLAYER_FLAG0) {
                FrameSendMsg(status, AGENT_STATUS_MSG_SET_PLAYER, (void *)(uintptr_t)m_playerId, nullptr);
            }
            else {
                FrameSendMsg(status, AGENT_STATUS_MSG_SET_ACTIVE, nullptr, nullptr);
                ShowAssist(false);
            }
            return 0;
        }
        default:
            // Game messages without a case above, such as heroes activated or disabled, may change
            // which heroes can be added. Frame messages below that range go to the base class.
            if (hdr.msgId >= FRAME_MSG_GAME) {
                RenewAddHero();
                return 0;
            }
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

//===========================================================================
// Commander button of a hero or pet entry: checked while that commander window is open.
// The windows say so by the agent's value (gmagentcommander.h, gmpetcommander.h); the
// game view opens and closes them by the hero id or the pet's agent (gmherocmd.h).
//===========================================================================
const uint32_t COMMANDER_STYLES             = 0x8300;
const float    COMMANDER_GAP                = 2;

// Hero and pet entries both create the button under this code. CPtAgentEntry looks it up as
// PT_AGENT_CHILD_COMMANDER, so the two codes must stay equal.
FrameId MakeCommander (FrameId entry) {
    return FrameCreate(entry, COMMANDER_STYLES, PT_HERO_CHILD_COMMANDER, PtCommanderButtonProc, nullptr, nullptr);
}

void CheckCommander (FrameId entry, uint32_t query, uint32_t agent) {
    const FrameId button = FrameGetChild(entry, PT_HERO_CHILD_COMMANDER);
    if (!button)
        return;
    // Stays 0 when no window answers the query, which leaves the button unchecked.
    uint32_t open = 0;
    FrameBroadcastMsg(query, (void *)(uintptr_t)agent, &open);
    FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)(open != 0), nullptr);
}

// The commander button at the left (20 units left free without one), then the status bar.
uint32_t CommanderRowMsg (FrameId entry, uint32_t msgId, void * data) {
    const FrameId button = FrameGetChild(entry, PT_HERO_CHILD_COMMANDER);
    const FrameId status = FrameGetChild(entry, PT_HERO_CHILD_STATUS);
    const bool shown = button && FrameIsShown(button);
    // Without a visible button its place is kept at 20, so status bars start at 22, gap included.
    FrameSizeF buttonSize = { HERO_INSET, 0 };
    if (shown)
        FrameMeasure(button, &buttonSize, { 0, 0 });
    const float left = buttonSize.w + COMMANDER_GAP;
    if (msgId == FRAME_MSG_MEASURE) {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF size = {};
        FrameMeasure(status, &size, { measure.width - left, 0 });
        *measure.answer = { measure.width, size.h > buttonSize.h ? size.h : buttonSize.h };
        return 0;
    }
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    if (shown)
        FrameSetRect(button, { 0, (layout.height - buttonSize.h) / 2 }, buttonSize);
    // The width is held at 0 when the entry is narrower than the button's place: 15 wide with left
    // at 22 would otherwise give -7.
    FrameSetRect(status, { left, 0 }, { layout.width > left ? layout.width - left : 0, layout.height });
    return 0;
}

//===========================================================================
// Hero entry: its status bar and, for the local player's heroes, the commander button
// labelled with the hero's place under its owner (1 first). The place is the entry's
// user value.
//===========================================================================
class CPtHero : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    uint32_t m_agentId = 0;
    // Forms the high half of the hero's selection id and decides whether the entry gets a
    // commander button.
    uint32_t m_ownerId = 0;
    // Opening and closing the commander goes by this id, while the windows report their state by
    // m_agentId.
    uint32_t m_heroId = 38;
};

uint32_t CPtHero::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            UiCtlInstance::OnMsg(hdr, data, result);
            const PartyHero * hero = (const PartyHero *)EntryParam(data).entry;
            ASSERT(hero && "uiMsg.hero");
            m_agentId = hero->agentId;
            m_ownerId = hero->ownerPlayerId;
            m_heroId = hero->heroId;
            // In an outpost a hero's bar leaves out what only a fight shows.
            const FrameId status = StatusBar(m_frameId, 0,
                MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST ? STATUS_STYLE_FIGHT : 0);
            FrameSendMsg(status, AGENT_STATUS_MSG_SET_AGENT, (void *)(uintptr_t)m_agentId, nullptr);
            // Other players' heroes get no button and need no commander messages; CommanderRowMsg
            // still keeps its place free.
            if (m_ownerId == MissionCliGetPlayerId()) {
                MakeCommander(m_frameId);
                // The window may already be open when the entry is made, so the state is asked for
                // once. The two subscriptions keep it up to date from then on.
                CheckCommander(m_frameId, GM_UI_MSG_COMMANDER_IS_OPEN, m_agentId);
                FrameSubscribeMsg(m_frameId, GM_UI_MSG_COMMANDER_OPENED);
                FrameSubscribeMsg(m_frameId, GM_UI_MSG_COMMANDER_CLOSED);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT:
        case FRAME_MSG_MEASURE:
            return CommanderRowMsg(m_frameId, hdr.msgId, data);
        case PT_HERO_MSG_INDEX: {
            const uint32_t index = (uint32_t)(uintptr_t)data;
            // Stored even for heroes without a button, so the place can be read from the frame in
            // either case.
            FrameSetUserData(m_frameId, index);
            if (const FrameId button = FrameGetChild(m_frameId, PT_HERO_CHILD_COMMANDER))
                CtlBtnSetText(button, TextEncode(TEXT_INDEX, TEXT_PARAM_NUM_FIRST, index + 1, 0));
            return 0;
        }
        case GM_UI_MSG_COMMANDER_OPENED:
        case GM_UI_MSG_COMMANDER_CLOSED:
            // The agent comes in the data pointer itself. The window's news sets the check mark,
            // so the button also follows a window closed by other means.
            if (m_agentId && (uint32_t)(uintptr_t)data == m_agentId)
                FrameSendMsg(FrameGetChild(m_frameId, PT_HERO_CHILD_COMMANDER), CTLBTN_MSG_SET_CHECKED,
                    (void *)(uintptr_t)(hdr.msgId == GM_UI_MSG_COMMANDER_OPENED), nullptr);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode == PT_HERO_CHILD_STATUS && notify.notifyId == STATUS_NOTIFY_CLICKED) {
                uint32_t packed = 0;
                PtUtilPackHeroId(m_ownerId, m_agentId, &packed);
                const PtSelection record = { PT_MEMBER_HERO, (uint32_t)notify.value1, packed };
                FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&record, 0);
            }
            else if (notify.childCode == PT_HERO_CHILD_COMMANDER
                     && (notify.notifyId == CTLBTN_NOTIFY_CHECKED || notify.notifyId == CTLBTN_NOTIFY_UNCHECKED)) {
                // The button asks for the window through a broadcast and does not open it itself.
                FrameBroadcastMsg(notify.notifyId == CTLBTN_NOTIFY_CHECKED ? GM_UI_MSG_HERO_COMMANDER_OPEN
                    : GM_UI_MSG_HERO_COMMANDER_CLOSE, (void *)(uintptr_t)m_heroId, nullptr);
            }
            return 0;
        }
        case PT_ENTRY_MSG_MARK:
            // The record's id is not compared here, because CPtPlayer forwards the mark only to
            // the hero it names.
            Mark(FrameGetChild(m_frameId, PT_HERO_CHILD_STATUS), ((const PtSelection *)data)->selected);
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

//===========================================================================
// Henchman and team-agent entries: a status bar across the entry; a pet of the local
// player's gets a commander button numbered after the summoned heroes.
//===========================================================================
class CPtAgentEntry : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    // Set in the constructor of CPtHenchman, before the create message arrives. It decides how the
    // creation record is read and which messages matter.
    bool     m_henchman = false;
    uint32_t m_agentId = 0;

private:
    void RenewCommander ();
    // The number on the commander button, counted from 1. It is also the answer to
    // GM_UI_MSG_PET_TEAM.
    uint32_t m_index = 0;
};

// Brings the commander button in line with whether the agent is a pet of the player. It is called
// on creation and again when a pet is added, since a team agent can become one later.
void CPtAgentEntry::RenewCommander () {
    CharCliPetInfo pet;
    FrameId button = FrameGetChild(m_frameId, PT_AGENT_CHILD_COMMANDER);
    const bool isPet = CharCliPetGet(m_agentId, &pet);
    // Showing or hiding the button changes the room left for the status bar, hence the new layout.
    if (button && PtShowChanged(button, isPet))
        FrameInvalidateLayout(m_frameId);
    if (!isPet)
        return;
    // Finds the pet's place by counting through the client's pets up to this one.
    unsigned cursor = 0, position = 0;
    while (const uint32_t agent = CharCliPetEnum(&cursor)) {
        ++position;
        if (agent == m_agentId)
            break;
    }
    // Pets are numbered after the heroes: with 2 heroes out, the second pet gets 2 + 2 = 4.
    m_index = CharCliHeroGetCount() + position;
    CtlBtnSetText(button, TextEncode(TEXT_INDEX, TEXT_PARAM_NUM_FIRST, m_index, 0));
    CheckCommander(m_frameId, GM_UI_MSG_PET_IS_OPEN, m_agentId);
}

uint32_t CPtAgentEntry::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            UiCtlInstance::OnMsg(hdr, data, result);
            const PtEntryParam & param = EntryParam(data);
            if (m_henchman) {
                const PartyHenchman * henchman = (const PartyHenchman *)param.entry;
                ASSERT(henchman && "uiMsg.henchman");
                m_agentId = henchman->agentId;
            }
            else {
                // For a team agent the entry field holds the agent id itself, not a pointer to a
                // record as for a henchman.
                m_agentId = (uint32_t)(uintptr_t)param.entry;
                ASSERT(m_agentId && "uiMsg.teamAgent");
                for (uint32_t msg : { CHAR_UI_MSG_PET_ADDED, GM_UI_MSG_PET_CLOSED, GM_UI_MSG_PET_OPENED,
                                      GM_UI_MSG_PET_TEAM })
                    FrameSubscribeMsg(m_frameId, msg);
            }
            const FrameId status = StatusBar(m_frameId, 0);
            FrameSendMsg(status, AGENT_STATUS_MSG_SET_AGENT, (void *)(uintptr_t)m_agentId, nullptr);
            if (!m_henchman) {
                // The button is created hidden, and RenewCommander shows it if the agent is
                // already a pet.
                FrameShow(MakeCommander(m_frameId), false);
                RenewCommander();
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT:
        case FRAME_MSG_MEASURE:
            // A henchman's bar spans the full width; a team agent's leaves the button's place
            // free, whether or not it is a pet.
            return m_henchman ? StackMsg(m_frameId, hdr.msgId, data) : CommanderRowMsg(m_frameId, hdr.msgId, data);
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // The child code is not compared because the status bar is a henchman's sole child.
            // Team agents send no selection.
            if (m_henchman && notify.notifyId == STATUS_NOTIFY_CLICKED) {
                const PtSelection record = { PT_MEMBER_HENCHMAN, (uint32_t)notify.value1, m_agentId };
                FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&record, 0);
            }
            else if (notify.childCode == PT_AGENT_CHILD_COMMANDER
                     && (notify.notifyId == CTLBTN_NOTIFY_CHECKED || notify.notifyId == CTLBTN_NOTIFY_UNCHECKED)) {
                // Pets are named by their agent here, unlike heroes, whose commander goes by hero
                // id.
                FrameBroadcastMsg(notify.notifyId == CTLBTN_NOTIFY_CHECKED ? GM_UI_MSG_PET_COMMANDER_OPEN
                    : GM_UI_MSG_PET_COMMANDER_CLOSE, (void *)(uintptr_t)m_agentId, nullptr);
            }
            return 0;
        }
        case PT_ENTRY_MSG_MARK:
            if (m_henchman)
                Mark(FrameGetChild(m_frameId, PT_AGENT_CHILD_STATUS), ((const PtSelection *)data)->selected);
            return 0;
        case CHAR_UI_MSG_PET_ADDED: {
            // Now a pet: the roster moves it to the pets.
            const uint32_t * pair = (const uint32_t *)data;
            CharCliPetInfo pet;
            if (!pair || pair[0] != m_agentId)
                return 0;
            RenewCommander();
            // The parent is told only if the client confirms the pet, after the button was
            // renewed.
            if (CharCliPetGet(m_agentId, &pet))
                FrameNotifyParent(m_frameId, 6, m_agentId, 0);
            return 0;
        }
        case GM_UI_MSG_PET_OPENED:
        case GM_UI_MSG_PET_CLOSED:
            if (m_agentId && (uint32_t)(uintptr_t)data == m_agentId)
                FrameSendMsg(FrameGetChild(m_frameId, PT_AGENT_CHILD_COMMANDER), CTLBTN_MSG_SET_CHECKED,
                    (void *)(uintptr_t)(hdr.msgId == GM_UI_MSG_PET_OPENED), nullptr);
            return 0;
        case GM_UI_MSG_PET_TEAM: {
            const GmPetTeamQuery * query = (const GmPetTeamQuery *)data;
            // Only an entry that shows its commander button answers, so a team agent that is not a
            // pet stays silent. The number goes out through the pointer, if there is one, and as
            // the return value.
            if (query && query->pet == m_agentId && FrameIsShown(FrameGetChild(m_frameId, PT_AGENT_CHILD_COMMANDER))) {
                if (query->team)
                    *query->team = m_index;
                return m_index;
            }
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

// Shares the behaviour of CPtAgentEntry and differs only in the flag, which must be set before the
// create message is handled.
class CPtHenchman : public CPtAgentEntry {
public:
    CPtHenchman () { m_henchman = true; }
};

//===========================================================================
// Party entry: another party (an invitation) by its first player's label and its size,
// its members listed in the tip.
//===========================================================================
const uint32_t NAME_LABEL_STYLES           = 0x8000;
const uint32_t COUNT_STYLES                = 0x88000;
const uint32_t TEXT_HERO_TIP               = 50540;
const uint32_t TEXT_LINE_BREAK             = 2;
const uint32_t TEXT_NO_NAME                = 704;
const uint32_t TIP_ANCHOR_LEFT_SIDE        = FRAME_TIP_LEFT | FRAME_TIP_TOP;     // 10
const uint32_t TIP_ANCHOR_RIGHT_SIDE       = FRAME_TIP_RIGHT | FRAME_TIP_TOP;    // 12
// RenewCount switches the entry between these two frame names, according to whether a size is
// shown.
const wchar_t  FORM_COUNT[]                = L"PartyEntry";
const wchar_t  FORM_NO_COUNT[]             = L"PartyEntry-NoCount";

// Returns 0 for a party without players, which callers take as nobody to show or target.
uint32_t FirstPlayer (uint32_t partyId) {
    const PartyPlayer * player = PartyCliPartyGetPlayer(partyId, 0);
    return player ? player->playerId : 0;
}

// A null name and an empty one both fall back to the placeholder text, so a line is never left
// without a name.
const wchar_t * NameOr704 (const wchar_t * name) {
    return name && name[0] ? name : TextFromId(TEXT_NO_NAME);
}

// "Name (professions)" lines of one party: each player with its heroes under it, then
// the henchmen.
const CodedString * PartyMemberList (uint32_t partyId) {
    // Collects one encoded line per member before joining them, which keeps the line breaks out of
    // the loops.
    std::vector<const CodedString *> lines;
    for (unsigned i = 0; const PartyPlayer * player = PartyCliPartyGetPlayer(partyId, i); ++i) {
        const uint32_t agent = CharCliPlayerGetAgent(player->playerId);
        lines.push_back(TextEncode(TEXT_HERO_ITEM, TEXT_PARAM_CODED_FIRST, GmAgentLabelGetProfessionText(agent, true),
            TEXT_PARAM_CODED_FIRST + 1, NameOr704(CharCliPlayerGetDisplayName(player->playerId)), 0));
        // Goes through the party's heroes once per player to group them under their owner. A hero
        // whose owner is not among the players gets no line.
        for (unsigned h = 0; const PartyHero * hero = PartyCliPartyGetHero(partyId, h); ++h)
            if (hero->ownerPlayerId == player->playerId)
                lines.push_back(TextEncode(TEXT_HERO_TIP, TEXT_PARAM_CODED_FIRST,
                    GmAgentLabelGetProfessionText(hero->agentId, false), TEXT_PARAM_CODED_FIRST + 1,
                    NameOr704(CharCliAgentGetName(hero->agentId)), 0));
    }
    // A henchman's name is the server's plain text.
    for (unsigned i = 0; const PartyHenchman * henchman = PartyCliPartyGetHenchman(partyId, i); ++i) {
        const CodedString * professions = GmAgentLabelGetProfessionText(henchman->agentId, false);
        // The name goes in as a plain string parameter, while the placeholder is coded text and
        // needs the coded kind. Both fill the second place in the text.
        lines.push_back(henchman->name[0]
            ? TextEncode(TEXT_HERO_ITEM, TEXT_PARAM_CODED_FIRST, professions, TEXT_PARAM_STR_FIRST + 1, henchman->name, 0)
            : TextEncode(TEXT_HERO_ITEM, TEXT_PARAM_CODED_FIRST, professions, TEXT_PARAM_CODED_FIRST + 1,
                  TextFromId(TEXT_NO_NAME), 0));
    }
    if (lines.empty())
        return TextFromId(PT_TEXT_NONE);
    // Breaks go between lines only: three members give two breaks and none at the end.
    const CodedString * text = lines[0];
    for (size_t i = 1; i < lines.size(); ++i)
        text = TextConcat(TextConcatId(text, TEXT_LINE_BREAK), lines[i]);
    return text;
}

// The content record must stay the first field, because CreatePartyTip gets a pointer to it and
// casts that back to the whole structure.
struct PartyTipParam {
    UiTipContentParam content;
    uint32_t          partyId;
};

// Supplies the member tip of an invitation. It holds just the party id and builds the text on
// request, so it has no member list to keep current.
class CPtPartyTip : public UiTipProvider {
public:
    explicit CPtPartyTip (uint32_t partyId) : m_partyId(partyId) {}
    const CodedString * GetText () override { return PartyMemberList(m_partyId); }
    uint32_t OnMessage (const FrameMsgHdr & hdr, void * data, void *) override {
        // Party messages start with the party id. A true result is given for this tip's party
        // alone, so changes in other parties leave it as it is.
        return PtUtilIsPartyMsg(hdr.msgId) && data && *(const uint32_t *)data == m_partyId;
    }
    void GetSubscriptions (TArray<uint32_t> * msgIds) override {
        // These are the messages that can change the member list; OnMessage then narrows them to
        // one party.
        for (uint32_t msg : { PARTY_UI_MSG_HENCH_ADDED, PARTY_UI_MSG_HENCH_REMOVED, PARTY_UI_MSG_HENCH_CLEARED,
                              PARTY_UI_MSG_HERO_ADDED, PARTY_UI_MSG_HERO_REMOVED, PARTY_UI_MSG_PLAYER_ADDED,
                              PARTY_UI_MSG_PLAYER_REMOVED, PARTY_UI_MSG_EXTRA_MEMBERS })
            msgIds->Add(msg);
    }

private:
    const uint32_t m_partyId;
};

UiTipProvider * CreatePartyTip (const UiTipContentParam * param) {
    // The new provider is handed to the caller; nothing here keeps a pointer to it or frees it.
    return new CPtPartyTip(((const PartyTipParam *)param)->partyId);
}

class CPtPartyEntry : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void Create ();
    void RenewCount ();
    void Mark (bool selected);
    void Placed ();
    void AskSelection ();
    void TargetChanged (const AvUiTargets & targets);
    uint32_t m_partyId = 0;
};

// Creates the children before renewing them, since RenewCount and Mark find them by child code.
void CPtPartyEntry::Create () {
    const FrameId name = FrameCreate(m_frameId, NAME_LABEL_STYLES, PT_PARTY_ENTRY_CHILD_NAME, GmAgentLabelProc, nullptr,
        L"NameProf");
    FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
    const FrameId selection = FrameCreate(m_frameId, 0, PT_PARTY_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, nullptr,
        L"Selection");
    FrameSetLayer(selection, -1);
    // The size text starts without content; RenewCount fills it in or hides it right afterwards.
    const CtlTextCreateParam none = { nullptr };
    FrameSetMouseFlags(FrameCreate(m_frameId, COUNT_STYLES, PT_PARTY_ENTRY_CHILD_COUNT, CtlTextProc, (void *)&none,
        L"TxtCount"), 0, 0xFFFFFFFF);
    RenewCount();
    FrameSendMsg(name, AGENT_LABEL_MSG_SET_PLAYER, (void *)(uintptr_t)FirstPlayer(m_partyId), nullptr);
    Mark(false);
    FrameSubscribeMsg(m_frameId, AV_UI_MSG_TARGETS);
    PtUtilSubscribePartyMsgs(m_frameId);
    // A member may already be the target when the invitation appears, and no target message would
    // report it. The selection is therefore requested here.
    const uint32_t target = AvGetTarget();
    if (const uint32_t player = target ? AvGetPlayerId(target) : 0)
        for (unsigned i = 0; const PartyPlayer * member = PartyCliPartyGetPlayer(m_partyId, i); ++i)
            if (member->playerId == player)
                AskSelection();
}

// A party of one shows its leader alone; a larger one its size and its members in the tip.
void CPtPartyEntry::RenewCount () {
    const FrameId count = FrameGetChild(m_frameId, PT_PARTY_ENTRY_CHILD_COUNT);
    // Below two members the size and the tip would add nothing to the name, so both are taken
    // away. A party of 5 shows TEXT_COUNT with 5.
    const unsigned size = PtUtilGetPartySize(m_partyId);
    if (size < 2) {
        FrameClearTip(m_frameId);
        FrameShow(count, false);
        FrameSetName(m_frameId, FORM_NO_COUNT);
    }
    else {
        // An existing tip is kept, since its provider builds the list itself. It is set again only
        // after the party had shrunk to one member and the tip was cleared.
        if (!FrameHasTip(m_frameId)) {
            const PartyTipParam tip = { { CreatePartyTip }, m_partyId };
            FrameSetTip(m_frameId, 0, UiTipContentProc, &tip, sizeof(tip));
        }
        CtlTextSetCodedText(count, TextEncode(TEXT_COUNT, TEXT_PARAM_NUM_FIRST, size, 0));
        FrameShow(count, true);
        FrameSetName(m_frameId, FORM_COUNT);
    }
    // The size text may have appeared, gone or changed its width.
    FrameInvalidateLayout(m_frameId);
}

// Within this class the name hides the free function Mark, which the other entries use for their
// status bars. This one recolours the two texts and switches the selection frame.
void CPtPartyEntry::Mark (bool selected) {
    FrameSendMsg(FrameGetChild(m_frameId, PT_PARTY_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SELECT,
        (void *)(uintptr_t)selected, nullptr);
    uint32_t color = selected ? COLOR_SELECTED : COLOR_UNSELECTED;
    FrameSendMsg(FrameGetChild(m_frameId, PT_PARTY_ENTRY_CHILD_NAME), AGENT_LABEL_MSG_SET_COLOR, &color, nullptr);
    FrameSendMsg(FrameGetChild(m_frameId, PT_PARTY_ENTRY_CHILD_COUNT), CTLTEXT_MSG_COLOR, &color, nullptr);
}

// The tip opens on the side of the entry toward the screen's middle.
void CPtPartyEntry::Placed () {
    // An entry in the right half opens its tip to the left, with the other side as second choice.
    const bool right = PtUtilRightOfMiddle(m_frameId);
    FrameSetTipOptions(m_frameId, right ? TIP_ANCHOR_LEFT_SIDE : TIP_ANCHOR_RIGHT_SIDE,
        right ? TIP_ANCHOR_RIGHT_SIDE : TIP_ANCHOR_LEFT_SIDE, nullptr);
}

void CPtPartyEntry::AskSelection () {
    // The roster's style tells whether the entry is an invitation received or one sent. The mark
    // handler must derive the type in the same way, or the answer to this request would not match.
    const PtSelection record = {
        FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INVITES_ONLY) ? PT_MEMBER_INVITE_IN : PT_MEMBER_INVITE_OUT, 1,
        m_partyId };
    // Asks with selected at 1 and does not mark itself. A second click asks for the same again and
    // does not deselect.
    FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&record, 0);
}

void CPtPartyEntry::TargetChanged (const AvUiTargets & targets) {
    // Losing the target does not deselect the invitation; only a new target is looked at.
    if (!targets.currentChanged || !targets.current)
        return;
    const uint32_t player = AvGetPlayerId(targets.current);
    // A target that is not a player gives 0, which ends the loop before it starts. Any member of
    // the party counts, not just the first.
    for (unsigned i = 0; player && PartyCliPartyGetPlayer(m_partyId, i); ++i)
        if (PartyCliPartyGetPlayer(m_partyId, i)->playerId == player) {
            AskSelection();
            return;
        }
}

uint32_t CPtPartyEntry::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            UiCtlInstance::OnMsg(hdr, data, result);
            // The entry field carries the party id itself, as a team agent's carries its agent.
            m_partyId = (uint32_t)(uintptr_t)EntryParam(data).entry;
            Create();
            return 0;
        case FRAME_MSG_BUTTON_DOWN: {
            // The left button over the entry targets the inviting party's first player
            // (a double click also interacts with it) and selects the invitation.
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            // Other buttons and presses outside the entry are consumed without effect.
            if (mouse.button != 0 || !mouse.over)
                return 0;
            // A party without players has nobody to target, but its invitation is still selected
            // below.
            if (const uint32_t player = FirstPlayer(m_partyId)) {
                // A single click carries the no-interaction flag; a double click leaves it out and
                // reports itself as one.
                UiMsgGameSelect select = { (mouse.flag & 1)
                    ? UiMsgGameSelect::FLAG_DBL_CLICK | UiMsgGameSelect::FLAG_DUE_TO_CLICK
                    : UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT, player };
                FrameBroadcastMsg(UI_MSG_GAME_SELECT_PLAYER, &select, nullptr);
            }
            AskSelection();
            return 0;
        }
        case FRAME_MSG_PLACED:
            Placed();
            break;
        case PT_ENTRY_MSG_MARK: {
            const PtSelection & record = *(const PtSelection *)data;
            const uint32_t type = FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INVITES_ONLY) ? PT_MEMBER_INVITE_IN
                : PT_MEMBER_INVITE_OUT;
            // The type is compared along with the id, so that an invitation sent and one received
            // are not confused.
            if (record.memberType == type && record.id == m_partyId)
                Mark(record.selected != 0);
            return 0;
        }
        case AV_UI_MSG_TARGETS:
            if (data)
                TargetChanged(*(const AvUiTargets *)data);
            return 0;
        default:
            // Party messages start with the party id, so one comparison filters out the other
            // parties' changes.
            if (PtUtilIsPartyMsg(hdr.msgId) && data && *(const uint32_t *)data == m_partyId) {
                RenewCount();
                // Only a player joining or leaving can change who comes first, so the label is set
                // again in just these cases.
                if (hdr.msgId == PARTY_UI_MSG_PLAYER_REMOVED || hdr.msgId == PARTY_UI_MSG_PLAYER_ADDED)
                    FrameSendMsg(FrameGetChild(m_frameId, PT_PARTY_ENTRY_CHILD_NAME), AGENT_LABEL_MSG_SET_PLAYER,
                        (void *)(uintptr_t)FirstPlayer(m_partyId), nullptr);
                return 0;
            }
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

uint32_t PtPlayerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtPlayer>(hdr, data, result);
}

uint32_t PtHeroProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtHero>(hdr, data, result);
}

uint32_t PtHenchmanProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtHenchman>(hdr, data, result);
}

uint32_t PtTeamAgentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The base class is used directly, with m_henchman left false, which makes the entry a team
    // agent.
    return UiCtlInstanceProc<CPtAgentEntry>(hdr, data, result);
}

uint32_t PtPartyEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtPartyEntry>(hdr, data, result);
}
