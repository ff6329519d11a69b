// The game view's messages of the party: joining, heroes and players added and removed,
// the party window and its notices, the battle guide, the party search and redirects.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/comm/commcli.h"
#include "vd/friend/friendcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/gmherocmd.h"
#include "vd/ui/game/gmsklistctx.h"
#include "vd/ui/game/gmviewmsglocal.h"
#include "vd/ui/game/party/party.h"
#include "vd/ui/uierror.h"

namespace {

const uint32_t CHILD_PARTY_WINDOW_EX  = 6;
const uint32_t CHILD_PARTY_BATTLE     = 45;
const uint32_t CHILD_PARTY_SEARCH     = 47;
const uint32_t CHILD_REDIRECT         = 90;
// Tested against GmViewMsgMapFlags, which gives 0 for an unknown map, so the bit then counts as
// not set.
const uint32_t MAP_FLAG_PARTY_HIDES   = 0x80000;
const uint32_t PREF_PARTY_SHOWN       = 36;
const uint32_t WINDOW_PARTY_SEARCH    = 73;
const TextId   TEXT_PARTY_SEARCH      = 57793;
// Party window message boxes answer an entry of this kind.
const uint32_t ENTER_SUB_BOX          = 8;
const uint32_t ENTER_KIND_LONG        = 0x50;
const uint32_t BOX_CHILD              = 6;

// A player's character other than the controlled one, 0 when none.
uint32_t OtherPlayerAgent (uint32_t player) {
    const uint32_t agent = CharCliPlayerGetAgent(player);
    return agent && agent != CharCliAgentGetControlled() ? agent : 0;
}

// A player whose name is missing or empty is skipped, since the name is all that FriendAdd gets to
// identify him. It is passed twice, for both name arguments.
void AddLocalFriend (uint32_t player, uint32_t category) {
    const wchar_t * name = CharCliPlayerGetName(player);
    if (name && name[0])
        FriendAdd(name, name, category);
}

// Off first, then on: the reverse order would leave the window closed.
void ReopenPartyWindow (FrameId view) {
    GmViewShowPartyWindow(view, false);
    GmViewShowPartyWindow(view, true);
}

// Adds the party's other players under category 3, as OnPlayerAdded does for a single newcomer.
// Empty slots, players without an agent and the controlled character are passed over.
void AddPartyFriends (uint32_t party) {
    const unsigned count = PartyCliPartyGetPlayerCount(party);
    for (unsigned i = 0; i < count; ++i)
        if (const PartyPlayer * player = PartyCliPartyGetPlayer(party, i))
            if (OtherPlayerAgent(player->playerId))
                AddLocalFriend(player->playerId, 3);
}

// Word 0 is the party. Without a record only the friends are skipped; the window is still reopened
// and the hero commander still synced.
void OnPartyJoined (FrameId view, uint32_t, void * data, void *) {
    if (data)
        AddPartyFriends(GmViewMsgWord(data, 0));
    ReopenPartyWindow(view);
    GmHeroCommanderSync();
}

// The preference is applied after the reopening, so that it acts on the window that was just
// shown.
void OnObserverParties (FrameId view, uint32_t, void *, void *) {
    ReopenPartyWindow(view);
    GmViewSetHide(view, GM_VIEW_CHILD_PARTY, PrefGetFlag(PREF_PARTY_SHOWN) != 0, GM_VIEW_HIDE_OWN);
    GmViewShowDialog(view, DLG_MAP_WINDOW, true, nullptr);
}

// The test of data is needed although GmViewMsgWord accepts null: a missing record reads as 0,
// which is the very value that closes the battle window here. Only the leader's window is closed.
void OnPartyWaiting (FrameId view, uint32_t, void * data, void *) {
    if (data && !GmViewMsgWord(data, 0) && PartyCliIsLeader())
        GmViewMsgDestroyChild(view, CHILD_PARTY_BATTLE);
}

void OnPartyNotice (FrameId, uint32_t, void * data, void *) {
    const PartyUiNotice * notice = (const PartyUiNotice *)data;
    if (notice)
        if (const wchar_t * text = GmViewMsgCoded(notice->text, "party notice"))
            CommCliPostText(GM_VIEW_CHANNEL_ERROR, text);
}

// Two separate steps. The skill list learns of a hero of any owner, provided its agent is an
// active hero; the commander takes only the local player's heroes, whether or not that agent was
// found.
void OnHeroAdded (FrameId, uint32_t, void * data, void *) {
    const PartyUiEntry * entry = (const PartyUiEntry *)data;
    if (!entry || !entry->entry)
        return;
    const PartyHero & hero = *(const PartyHero *)entry->entry;
    if (const CharCliActiveHero * active = CharCliHeroFindByAgent(hero.agentId))
        SkillListContextOnHeroUpdate(*active, hero.ownerPlayerId);
    if (hero.ownerPlayerId == MissionCliGetPlayerId())
        GmHeroCommanderAddHero(hero.heroId);
}

void OnHeroRemoved (FrameId, uint32_t, void * data, void *) {
    // The party client sends {party, agent, owner, the hero's owner}: the hero is found
    // by its agent.
    if (!data || GmViewMsgWord(data, 2) != MissionCliGetPlayerId())
        return;
    const CharCliActiveHero * active = CharCliHeroFindByAgent(GmViewMsgWord(data, 1));
    if (!active) {
        LogMsg(2, "Game view: removed hero agent %u is no hero", GmViewMsgWord(data, 1));
        return;
    }
    // The id is copied out before the broadcast, which runs other frames' code, so nothing
    // afterwards reads through active. The commander window is told to close before the hero is
    // removed.
    const uint32_t hero = active->hero;
    FrameBroadcastMsg(GM_UI_MSG_HERO_COMMANDER_CLOSE, (void *)(uintptr_t)hero, nullptr);
    GmHeroCommanderRemove(hero);
}

void OnPlayerAdded (FrameId, uint32_t, void * data, void *) {
    const PartyUiEntry * entry = (const PartyUiEntry *)data;
    if (entry && entry->entry) {
        const uint32_t player = ((const PartyPlayer *)entry->entry)->playerId;
        if (OtherPlayerAgent(player))
            AddLocalFriend(player, 3);
    }
}

// A zero word, or no record, changes nothing. Otherwise the search window is marked hidden in the
// preferences as well as destroyed, so the stored state agrees with the screen.
void OnMembershipLock (FrameId view, uint32_t, void * data, void *) {
    if (!GmViewMsgWord(data, 0))
        return;
    PrefSetWindowVisible(WINDOW_PARTY_SEARCH, false);
    GmViewMsgDestroyChild(view, CHILD_PARTY_SEARCH);
}

// Any earlier redirect is destroyed first. That frees its child code, and a repeated message
// starts a fresh dialog instead of adding a second one.
void OnRedirect (FrameId view, uint32_t, void *, void *) {
    GmViewMsgDestroyChild(view, CHILD_REDIRECT);
    const FrameId redirect = FrameCreate(view, 0, CHILD_REDIRECT, PtRedirectProc, nullptr, L"DlgRedirect");
    FrameAddClass(redirect, UiCtlTipProc, 0);
    FrameSetLayer(redirect, 2);
    FrameSetName(view, L"GmView-Popup");
}

// The two steps are independent and each tests data itself, because a missing record would
// otherwise pass for state 0. In an outpost whose map has flag 0x80000, state 0 passes true to
// GmViewSetHide and state 1 passes false.
void OnPartyServerState (FrameId view, uint32_t, void * data, void *) {
    const uint32_t flag = GmViewMsgWord(data, 0);
    if (data && GmViewMsgIsOutpost() && (GmViewMsgMapFlags() & MAP_FLAG_PARTY_HIDES))
        GmViewSetHide(view, GM_VIEW_CHILD_PARTY, flag == 0, GM_VIEW_HIDE_OWN);
    // Only state 0 opens the battle dialog, and only for a leader with client bit 6 set while
    // child 6 is absent.
    if (data && !flag && PartyCliTestClientBit6() && !FrameGetChild(view, CHILD_PARTY_WINDOW_EX) && PartyCliIsLeader())
        GmViewShowDialog(view, DLG_PARTY_BATTLE, true, nullptr);
}

// A missing record takes the same way out as an unknown entry, and is logged as entry 0.
void OnSearchMarked (FrameId, uint32_t, void * data, void *) {
    const PartySearchEntry * entry = data ? PartyCliSearchGet(GmViewMsgWord(data, 0)) : nullptr;
    if (!entry) {
        LogMsg(2, "Game view: party search entry %u dropped: unknown", GmViewMsgWord(data, 0));
        return;
    }
    // The entry's text goes in as a STR parameter; the coded texts elsewhere use a CODED one, and
    // the tag has to match the kind of text.
    CommCliPostText(GM_VIEW_CHANNEL_GLOBAL, TextEncode(TEXT_PARTY_SEARCH, TEXT_PARAM_STR_FIRST, entry->text, 0));
}

// Only the leader sees the box, and only when the second field is 8. The text then has to pass
// GmViewMsgCoded, so an empty or badly formed one opens nothing.
void OnEnterAnswer (FrameId view, uint32_t, void * data, void *) {
    const PartyUiEnterNotice * msg = (const PartyUiEnterNotice *)data;
    if (!msg || !PartyCliIsLeader() || msg->second != ENTER_SUB_BOX)
        return;
    if (const wchar_t * text = GmViewMsgCoded(msg->text, "party message"))
        UiMessageBoxCreate(view, BOX_CHILD, text, msg->code == ENTER_KIND_LONG, false);
}

// The data is the on or off value itself, so null is no missing record but the request to close.
// Players who do not lead are ignored either way.
void OnPartyBattle (FrameId view, uint32_t, void * data, void *) {
    if (PartyCliIsLeader())
        GmViewShowDialog(view, DLG_PARTY_BATTLE, GmViewMsgValue(data) != 0, nullptr);
}

void OnPartySearchToggle (FrameId view, uint32_t, void *, void *) {
    GmViewToggleDialog(view, DLG_PARTY_SEARCH, nullptr);
}

// The last two rows are PT_ messages, the others PARTY_ ones; all are looked up by id in the same
// way.
const GmViewMsgRow s_rows[] = {
    { PARTY_UI_MSG_JOINED, OnPartyJoined },
    { PARTY_UI_MSG_BIT8, OnObserverParties },
    { PARTY_UI_MSG_WAITING, OnPartyWaiting },
    { PARTY_UI_MSG_NOTICE, OnPartyNotice },
    { PARTY_UI_MSG_HERO_ADDED, OnHeroAdded },
    { PARTY_UI_MSG_HERO_REMOVED, OnHeroRemoved },
    { PARTY_UI_MSG_PLAYER_ADDED, OnPlayerAdded },
    { PARTY_UI_MSG_MEMBERSHIP_LOCK, OnMembershipLock },
    { PARTY_UI_MSG_REDIRECT, OnRedirect },
    { PARTY_UI_MSG_SERVER_STATE, OnPartyServerState },
    { PARTY_UI_MSG_SEARCH_MARKED_BY, OnSearchMarked },
    { PARTY_UI_MSG_ENTER_ANSWER, OnEnterAnswer },
    { PT_UI_MSG_BATTLE_GUIDE, OnPartyBattle },
    { PT_UI_MSG_TOGGLE_SEARCH, OnPartySearchToggle },
};

} // namespace

const GmViewMsgFamily GM_VIEW_FAMILY_PARTY = { s_rows, ARRSIZE(s_rows) };
