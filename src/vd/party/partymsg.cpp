// The party module's message table on game channel 0 (client messages 159-185, server
// messages 439-485 and 487-491), registered once, and the handlers of the server's party
// messages; the search board's handlers (480-487) live with the board.
//
// Every message is checked against the state before it changes anything: a party or
// player it needs that is absent, an entry out of range, a record linked where it must
// not be, a building sequence out of order or a lock released at 0 is logged at
// severity 2 and the message dropped whole.
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "net/msg/msg.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partylocal.h"
#include "vd/ui/uimsg.h"

using PartyClient::Party;

namespace {

// A party holds a handful of each; a server sending more is not describing a party.
const unsigned PARTY_ENTRIES_MAX = 64;

// The text sizes below are used both in the record structs and in the field rows of the table
// further down. Keeping one constant for both is what makes a received string fit the array that
// the handlers read it from.
const unsigned TEXT_CHARS   = 122;
const unsigned BATTLE_CHARS = PARTY_BATTLE_NAME_CHARS;
const unsigned NAME_CHARS   = PARTY_NAME_CHARS;
const unsigned SEARCH_CHARS = PARTY_SEARCH_TEXT_CHARS;
const unsigned JOIN_CHARS   = 64;

//===========================================================================
// Message records (u32 id, then one slot per field)
//===========================================================================
struct MsgValue {
    // The id is the message number. The shared invitation handlers log it, since one function
    // serves several messages.
    uint32_t id;
    uint32_t value;
};
struct MsgPair {
    uint32_t id;
    uint32_t party;
    uint32_t value;         // a player or agent id, a count
};
// The two values change meaning with the message: 456 carries owner and agent, 464 player and
// flags, 470 player and a ready value. Each handler that uses this record names its order beside
// the cast.
struct MsgTriple {
    uint32_t id;
    uint32_t party;
    uint32_t value1;
    uint32_t value2;
};
struct MsgText {
    uint32_t id;
    wchar_t  text[TEXT_CHARS];
};
// Used by 440 and 442, whose rows have the same fields in the same order, so StoreBattle can serve
// both.
struct MsgBattle {
    uint32_t id;
    uint32_t battleId;
    uint32_t type;
    wchar_t  name[BATTLE_CHARS];
    uint32_t value1;
    uint32_t value2;
    uint32_t tournamentId;
};
struct MsgServerText {
    uint32_t id;
    uint32_t value;
    uint32_t flag;
    wchar_t  text[TEXT_CHARS];
};
struct MsgHenchman {
    uint32_t id;
    uint32_t party;
    uint32_t agent;
    wchar_t  name[NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
};
// Here the owner comes before the agent, as in 456. Swapping the two would compile, since both are
// plain words, but would file the hero under its owner's id.
struct MsgHero {
    uint32_t id;
    uint32_t party;
    uint32_t owner;
    uint32_t agent;
    uint32_t heroId;
    uint32_t value;
};
// Both arrays have their full size whatever the counts say, so recordCount and records stay at
// fixed offsets. Only the first valueCount and recordCount elements are meant to be read, and
// RecvFormation checks both counts first.
struct MsgFormation {
    uint32_t id;
    uint32_t valueCount;
    uint16_t values[PARTY_FORMATION_MAX];
    uint32_t recordCount;
    uint32_t records[PARTY_FORMATION_MAX][3];
};
struct MsgServerState {
    uint32_t id;
    uint32_t state;
    uint32_t flag;
    wchar_t  text[TEXT_CHARS];
};

// A plain cast, with no check that the type suits the message. The struct a handler names must
// match its s_recv row field for field, so a change to a row needs the same change in the struct
// and in each handler that reads it.
template <class T>
const T & Msg (const void * msg) {
    return *(const T *)msg;
}

//===========================================================================
// Helpers
//===========================================================================
void PostWord (uint32_t msg, uint32_t word) {
    PartyCliPost(msg, &word);
}

// The array lives on this stack frame, so what a receiver gets is valid only until PartyCliPost
// returns.
void PostPair (uint32_t msg, uint32_t first, uint32_t second) {
    const uint32_t words[] = { first, second };
    PartyCliPost(msg, words);
}

// The payload carries a pointer to the entry, not a copy. Callers pass the element stored in the
// party's array, so the entry must be added or changed before this is called.
void PostEntry (uint32_t msg, const Party * party, const void * entry) {
    PartyUiEntry payload = { PartyCliPartyWord(party), entry };
    PartyCliPost(msg, &payload);
}

// The party of a message that needs one; logged when absent.
Party * NeedParty (uint32_t partyId, unsigned msgId) {
    Party * party = PartyCliPartyFind(partyId);
    if (!party)
        LogMsg(2, "Party message %u: party %u unknown: dropped", msgId, partyId);
    return party;
}

// Gives the position in the players array, or a negative value when the player is not there.
// Callers test for that before they cast to unsigned.
int FindPlayer (const Party * party, uint32_t playerId) {
    return PartyCliFindEntry(party->players, &PartyPlayer::playerId, playerId);
}

// Henchmen and heroes are looked up by agent id, players by player id, so an id from one kind of
// message must not be passed to the wrong finder.
int FindHenchman (const Party * party, uint32_t agentId) {
    return PartyCliFindEntry(party->henchmen, &PartyHenchman::agentId, agentId);
}

int FindHero (const Party * party, uint32_t agentId) {
    return PartyCliFindEntry(party->heroes, &PartyHero::agentId, agentId);
}

// The player entry a message names, in a party that must exist; logged when either is absent.
PartyPlayer * NeedPlayer (uint32_t partyId, uint32_t playerId, unsigned msgId, Party ** party) {
    *party = NeedParty(partyId, msgId);
    if (!*party)
        return nullptr;
    // From here *party is set even when the function returns null, so callers must go by the
    // returned player and not by the party. The pointer returned at the end refers into the
    // players array and holds only until that array changes.
    const int at = FindPlayer(*party, playerId);
    if (at < 0) {
        LogMsg(2, "Party message %u: player %u not in party %u: dropped", msgId, playerId, partyId);
        return nullptr;
    }
    return &(*party)->players[(unsigned)at];
}

// The target of an add: the party under construction when the ids agree, else the party.
Party * AddTarget (uint32_t partyId, bool * building) {
    // The party under construction wins over a stored one with the same id. With party 7 being
    // built, an add for 7 goes into the new copy and sets building, while an add for 9 goes to the
    // stored party 9 and is announced at once. The result is null when neither exists.
    PartyCliContext & c = PartyCliGetContext();
    *building = c.m_partyBuilding && c.m_partyBuilding->partyId == partyId;
    return *building ? c.m_partyBuilding : PartyCliPartyFind(partyId);
}

// The limit is on the count before the add: a list of 63 takes one more and reaches 64, and the
// next add is refused and logged.
template <class T>
bool HasRoom (const TArray<T> & entries, unsigned msgId, uint32_t partyId) {
    if (entries.Count() < PARTY_ENTRIES_MAX)
        return true;
    LogMsg(2, "Party message %u: party %u already has %u entries: dropped", msgId, partyId, PARTY_ENTRIES_MAX);
    return false;
}

// Valid codes run from 0 to PARTY_NOTICES - 1. Handlers call this before they clear a pending
// flag, so a message with a bad code leaves the flags as they were.
bool NoticeCodeValid (uint32_t code, unsigned msgId) {
    if (code < PARTY_NOTICES)
        return true;
    LogMsg(2, "Party message %u: notice code %u out of range: dropped", msgId, code);
    return false;
}

// The battle notices have a range of their own, separate from the notice codes above. The index is
// checked before it reaches PartyCliBattleText.
bool BattleIndexValid (uint32_t index, unsigned msgId) {
    if (index < PARTY_BATTLE_NOTICES)
        return true;
    LogMsg(2, "Party message %u: battle notice %u out of range: dropped", msgId, index);
    return false;
}

// The lock is counted because a wait (446) and a server state (478) can hold it at the same time.
// The interface hears only of the first hold and the last release: with both held the count is 2,
// the first release brings it to 1 without a post, and the second posts 0.
void LockTake () {
    PartyCliContext & c = PartyCliGetContext();
    if (++c.m_membershipLockRefCount == 1)
        PostWord(PARTY_UI_MSG_MEMBERSHIP_LOCK, 1);
}

void LockRelease () {
    PartyCliContext & c = PartyCliGetContext();
    // Callers must have seen LockHeld return true first. A server message that releases too much
    // is meant to be caught and logged there, not to reach this assert.
    ASSERT(c.m_membershipLockRefCount > 0);
    if (--c.m_membershipLockRefCount == 0)
        PostWord(PARTY_UI_MSG_MEMBERSHIP_LOCK, 0);
}

// Only tests and logs; it does not change the count. The message number is passed in because 447
// and 478 both release.
bool LockHeld (unsigned msgId) {
    if (PartyCliGetContext().m_membershipLockRefCount > 0)
        return true;
    LogMsg(2, "Party message %u: releases a membership lock none holds", msgId);
    return false;
}

//===========================================================================
// Own party, leader and mode
//===========================================================================
int RecvJoined (const void * msg, void *) {
    const MsgPair & m = Msg<MsgPair>(msg);         // party, leader
    PartyCliContext & c = PartyCliGetContext();
    // Id 0 keeps the own party, which must exist as any other.
    Party * party = NeedParty(m.party, 439);
    if (!party)
        return 1;
    // The state is changed before anything is posted, so a receiver that reads the context while
    // handling JOINED or LEADER finds the new party and the new leader flag.
    c.m_flags &= ~PARTY_FLAG_REQUESTS;
    c.m_partyClient = party;
    // The order refers to positions in the own party's player list, so it cannot outlive a change
    // of own party.
    PartyCliOrderClear();
    if (m.value)
        c.m_flags |= PARTY_FLAG_LEADER;
    else
        c.m_flags &= ~PARTY_FLAG_LEADER;
    // Posts the id as the server sent it, where the posts about a party's members use
    // PartyCliPartyWord. LEADER follows only when the flag was gained here; the value in JOINED
    // covers the other case.
    PostPair(PARTY_UI_MSG_JOINED, m.party, m.value);
    if (m.value)
        PartyCliPost(PARTY_UI_MSG_LEADER, nullptr);
    AvRefreshAllParty();
    return 1;
}

int RecvLeader (const void * msg, void *) {
    PartyCliContext & c = PartyCliGetContext();
    if (Msg<MsgValue>(msg).value)
        c.m_flags |= PARTY_FLAG_LEADER;
    else
        c.m_flags &= ~PARTY_FLAG_LEADER;
    // The post carries no value, so a receiver has to read PARTY_FLAG_LEADER from the context.
    // That is why the flag is set or cleared first, and why this is posted for both outcomes.
    PartyCliPost(PARTY_UI_MSG_LEADER, nullptr);
    return 1;
}

int RecvMode (const void * msg, void *) {
    const uint32_t mode = Msg<MsgValue>(msg).value;
    PartyCliContext & c = PartyCliGetContext();
    if (mode)
        c.m_flags |= PARTY_FLAG_MODE;
    else
        c.m_flags &= ~PARTY_FLAG_MODE;
    // The flag keeps only zero or non-zero, but the post passes the value itself: a mode of 2 sets
    // PARTY_FLAG_MODE and posts 2.
    PostWord(PARTY_UI_MSG_MODE, mode);
    return 1;
}

int RecvOptions (const void * msg, void *) {
    // Replaces the whole options word, so bits absent from the message are cleared. The mission
    // module is told after the store, so that it can read the new value.
    PartyCliGetContext().m_options = Msg<MsgValue>(msg).value;
    MissionCliTournUpdateNotice();
    return 1;
}

int RecvBit8 (const void *, void *) {
    PartyCliGetContext().m_flags |= PARTY_FLAG_BIT8;
    PartyCliPost(PARTY_UI_MSG_BIT8, nullptr);
    return 1;
}

int RecvRedirect (const void *, void *) {
    PartyCliGetContext().m_flags |= PARTY_FLAG_REDIRECT;
    PartyCliPost(PARTY_UI_MSG_REDIRECT, nullptr);
    return 1;
}

//===========================================================================
// Battles
//===========================================================================
void StoreBattle (const MsgBattle & m) {
    PartyBattle * battle = new PartyBattle;
    battle->battleId = m.battleId;
    battle->type = m.type;
    StrCopy(battle->name, m.name, ARRSIZE(battle->name));
    battle->value1 = m.value1;
    battle->value2 = m.value2;
    battle->tournamentId = m.tournamentId;
    PartyCliBattleStore(battle);
}

int RecvBattleAdd (const void * msg, void *) {
    const MsgBattle & m = Msg<MsgBattle>(msg);
    StoreBattle(m);
    // A quiet battle is stored like any other but does not make the interface refresh its list.
    if (m.type != PARTY_BATTLE_TYPE_QUIET)
        PartyCliPost(PARTY_UI_MSG_BATTLES, nullptr);
    return 1;
}

// Stores without a post, so the server can send several 442s and then a single 443 to have the
// list refreshed once. 440 is the form that posts by itself.
int RecvBattleStore (const void * msg, void *) {
    StoreBattle(Msg<MsgBattle>(msg));
    return 1;
}

int RecvBattlesClear (const void *, void *) {
    PartyCliBattleDeleteAll();
    PartyCliPost(PARTY_UI_MSG_BATTLES, nullptr);
    return 1;
}

int RecvBattlesChanged (const void *, void *) {
    PartyCliPost(PARTY_UI_MSG_BATTLES, nullptr);
    return 1;
}

int RecvBattleRemove (const void * msg, void *) {
    const uint32_t battleId = Msg<MsgValue>(msg).value;
    // The id is used as an index into the battles, so it must be below their count: with 3
    // battles, ids 0 to 2 are accepted and 3 is logged and dropped.
    if (battleId >= PartyCliGetContext().m_battles.Count()) {
        LogMsg(2, "Party message 444: battle %u beyond the battles: dropped", battleId);
        return 1;
    }
    PartyCliBattleDelete(battleId);
    PartyCliPost(PARTY_UI_MSG_BATTLES, nullptr);
    return 1;
}

//===========================================================================
// Answers and notices
//===========================================================================
int RecvWaitAnswer (const void * msg, void *) {
    const uint32_t code = Msg<MsgValue>(msg).value;
    if (!NoticeCodeValid(code, 445))
        return 1;
    // Clears only PENDING. WAITING and the lock belong to 446 and 447, so an answer alone neither
    // starts nor ends a wait.
    PartyCliGetContext().m_flags &= ~PARTY_FLAG_PENDING;
    PartyCliNotice(PARTY_UI_MSG_WAIT_ANSWER, code);
    return 1;
}

int RecvWaitStart (const void *, void *) {
    // Each 446 takes one hold on the membership lock, which a 447 gives back. The lock is taken
    // before WAITING is posted, and RecvWaitEnd releases it after posting the end, so the
    // interface sees the wait inside the locked period.
    LockTake();
    PartyCliContext & c = PartyCliGetContext();
    // One assignment turns the pending request into a running wait, so no state with both flags,
    // or with neither, is visible in between.
    c.m_flags = (c.m_flags & ~PARTY_FLAG_PENDING) | PARTY_FLAG_WAITING;
    PostWord(PARTY_UI_MSG_WAITING, 1);
    return 1;
}

int RecvWaitEnd (const void *, void *) {
    // Tested before anything else, because the battles are deleted and the flags cleared below. A
    // 447 that arrives with no lock held must not wipe them.
    if (!LockHeld(447))
        return 1;       // dropped whole
    // The battles do not outlive the wait; the interface is told of the empty list before it is
    // told that the wait is over.
    PartyCliBattleDeleteAll();
    PartyCliPost(PARTY_UI_MSG_BATTLES, nullptr);
    PartyCliGetContext().m_flags &= ~(PARTY_FLAG_PENDING | PARTY_FLAG_WAITING);
    PostWord(PARTY_UI_MSG_WAITING, 0);
    LockRelease();
    return 1;
}

int RecvServerText (const void * msg, void *) {
    const MsgServerText & m = Msg<MsgServerText>(msg);
    PartyCliContext & c = PartyCliGetContext();
    if (m.flag)
        c.m_flags |= PARTY_FLAG_SERVER_MESSAGE;
    else
        c.m_flags &= ~PARTY_FLAG_SERVER_MESSAGE;
    // The text pointer refers into the message record, so it is valid only during the post. The
    // initialiser follows the payload's order of text, flag, value, which differs from the order
    // in the message.
    PartyUiServerText payload = { m.text, m.flag, m.value };
    PartyCliPost(PARTY_UI_MSG_SERVER_TEXT, &payload);
    return 1;
}

int RecvNotice (const void * msg, void *) {
    const uint32_t code = Msg<MsgValue>(msg).value;
    if (NoticeCodeValid(code, 449))
        PartyCliNotice(PARTY_UI_MSG_NOTICE, code);
    return 1;
}

int RecvText (const void * msg, void *) {
    // The text is posted straight from the message record without a copy, so it must be used or
    // copied before this handler returns.
    PartyCliPost(UI_MSG_SERVER_MESSAGE, Msg<MsgText>(msg).text);
    return 1;
}

int RecvStartAnswer (const void * msg, void *) {
    const uint32_t code = Msg<MsgValue>(msg).value;
    if (!NoticeCodeValid(code, 475))
        return 1;
    // 475 ends a pending start, 445 a pending wait and 488 to 490 a pending enter. Each clears its
    // own flag and leaves the others alone.
    PartyCliGetContext().m_flags &= ~PARTY_FLAG_START_PENDING;
    PartyCliNotice(PARTY_UI_MSG_START_ANSWER, code);
    return 1;
}

int RecvEnterAnswer (const void * msg, void *) {
    const uint32_t code = Msg<MsgValue>(msg).value;
    if (!NoticeCodeValid(code, 488))
        return 1;
    PartyCliGetContext().m_flags &= ~PARTY_FLAG_ENTER_PENDING;
    // The three answers to an enter request share one notice call. 488 passes the server's code
    // with PARTY_ENTER_NOTICE as the index, 489 passes PARTY_NOTICE_ALLOWED with the server's own
    // text, and 490 passes PARTY_NOTICE_ALLOWED with a battle index and its text.
    PartyCliEnterNotice(code, PARTY_ENTER_NOTICE, PartyCliText(code));
    return 1;
}

int RecvEnterText (const void * msg, void *) {
    PartyCliGetContext().m_flags &= ~PARTY_FLAG_ENTER_PENDING;
    PartyCliEnterNotice(PARTY_NOTICE_ALLOWED, PARTY_ENTER_NOTICE, Msg<MsgText>(msg).text);
    return 1;
}

int RecvEnterBattle (const void * msg, void *) {
    const uint32_t index = Msg<MsgValue>(msg).value;
    if (!BattleIndexValid(index, 490))
        return 1;
    PartyCliGetContext().m_flags &= ~PARTY_FLAG_ENTER_PENDING;
    PartyCliEnterNotice(PARTY_NOTICE_ALLOWED, index, PartyCliBattleText(index));
    return 1;
}

int RecvBattleNotice (const void * msg, void *) {
    const uint32_t index = Msg<MsgValue>(msg).value;
    if (!BattleIndexValid(index, 491))
        return 1;
    // Unlike 490, which reads the same kind of index, this leaves the pending enter flag alone: it
    // is a notice and not an answer to a request.
    UiMsgPartyMessage payload = { index, PartyCliBattleText(index) };
    PartyCliPost(UI_MSG_PARTY_MESSAGE, &payload);
    return 1;
}

int RecvFormation (const void * msg, void *) {
    const MsgFormation & m = Msg<MsgFormation>(msg);
    // Both counts come from the message and drive the loops below over arrays of
    // PARTY_FORMATION_MAX elements. They are checked together before the context changes, so a bad
    // record count does not leave new values beside old records.
    if (m.valueCount > PARTY_FORMATION_MAX || m.recordCount > PARTY_FORMATION_MAX) {
        LogMsg(2, "Party message 476: %u values, %u records: dropped", m.valueCount, m.recordCount);
        return 1;
    }
    PartyCliContext & c = PartyCliGetContext();
    c.m_formationFlags |= PARTY_FORMATION_ARRIVED;
    // The lists are resized to the new counts, so a shorter formation leaves no elements of the
    // previous one behind. A count of 0 empties the list.
    c.m_formationValues.SetCount(m.valueCount);
    for (unsigned i = 0; i < m.valueCount; ++i)
        c.m_formationValues[i] = m.values[i];
    c.m_formationRecords.SetCount(m.recordCount);
    // Copies the three 32-bit words of a record, 12 bytes, so the words of the destination must
    // have room for three.
    for (unsigned i = 0; i < m.recordCount; ++i)
        memcpy(c.m_formationRecords[i].words, m.records[i], sizeof(m.records[i]));
    PartyCliPostFormation();
    return 1;
}

int RecvServerState (const void * msg, void *) {
    const MsgServerState & m = Msg<MsgServerState>(msg);
    PartyCliContext & c = PartyCliGetContext();
    // A lock already released (by an extra 447) is not released again; the state still
    // ends, or every later request to enter would be refused here.
    const bool release = m.state == 0 && c.m_serverState != 0;
    // The lock is tested only on a real change to 0. A repeated 0 does not get as far as LockHeld,
    // which would otherwise log a release that nobody asked for.
    const bool releaseLock = release && LockHeld(478);
    // These flags are updated before the test for an unchanged state, so a repeat of the current
    // state still ends a pending start or enter and refreshes the server message flag.
    c.m_flags &= ~(PARTY_FLAG_START_PENDING | PARTY_FLAG_ENTER_PENDING);
    // The server message flag can be set only while a state is running. With state 0 it is cleared
    // whatever m.flag says.
    if (m.state && m.flag)
        c.m_flags |= PARTY_FLAG_SERVER_MESSAGE;
    else
        c.m_flags &= ~PARTY_FLAG_SERVER_MESSAGE;
    if (m.state == c.m_serverState)
        return 1;
    // Only the edges from and to 0 touch the lock. For the states 0, 3, 5, 0 the lock is taken at
    // 3, the step to 5 just stores the new number, and the last 0 releases it: one take and one
    // release.
    if (!c.m_serverState) {
        LockTake();
        PostWord(PARTY_UI_MSG_SERVER_STATE, 1);
        // The text is shown only when a state begins, and an empty one is not posted. The message
        // has no value field, so the payload carries 0.
        if (m.text[0]) {
            PartyUiServerText payload = { m.text, m.flag, 0 };
            PartyCliPost(PARTY_UI_MSG_SERVER_TEXT, &payload);
        }
    }
    else if (release) {
        PostWord(PARTY_UI_MSG_SERVER_STATE, 0);
        if (releaseLock)
            LockRelease();
    }
    // Stored after the branches above, which compare against the old state, and before the mission
    // module is notified, so that it can read the new one.
    c.m_serverState = m.state;
    MissionCliTournUpdateNotice();
    return 1;
}

//===========================================================================
// Members
//===========================================================================
int RecvHenchmanAdd (const void * msg, void *) {
    const MsgHenchman & m = Msg<MsgHenchman>(msg);
    bool building;
    Party * party = AddTarget(m.party, &building);
    // An absent party and an agent already in the list are dropped here without a log line; a full
    // list is logged by HasRoom.
    if (!party || FindHenchman(party, m.agent) >= 0 || !HasRoom(party->henchmen, 452, m.party))
        return 1;
    PartyHenchman entry = {};
    entry.agentId = m.agent;
    StrCopy(entry.name, m.name, ARRSIZE(entry.name));
    entry.value1 = m.value1;
    entry.value2 = m.value2;
    const unsigned at = party->henchmen.Add(entry);
    PartyCliPartyMarkDirty(party);
    // Members added during construction are not announced one by one. The party is not in place
    // yet, and RecvBuildEnd refreshes the agent views once for all of them.
    if (building)
        return 1;
    // Points at the element stored in the list and not at the local entry, which is gone once the
    // handler returns.
    PostEntry(PARTY_UI_MSG_HENCH_ADDED, party, &party->henchmen[at]);
    AvCharRefreshParty(m.agent);
    return 1;
}

int RecvHenchmanRemove (const void * msg, void *) {
    const MsgPair & m = Msg<MsgPair>(msg);
    Party * party = PartyCliPartyFind(m.party);
    // An absent party and an absent henchman both end as -1, so either way the message does
    // nothing and is not logged.
    const int at = party ? FindHenchman(party, m.value) : -1;
    if (at < 0)
        return 1;
    party->henchmen.RemoveAt((unsigned)at);
    PartyCliPartyMarkDirty(party);
    PostPair(PARTY_UI_MSG_HENCH_REMOVED, PartyCliPartyWord(party), m.value);
    AvCharRefreshParty(m.value);
    return 1;
}

int RecvHenchmenClear (const void * msg, void *) {
    Party * party = PartyCliPartyFind(Msg<MsgValue>(msg).value);
    if (!party)
        return 1;
    // One post stands for all the removed henchmen. Their agent ids are gone with the list, so all
    // party views are refreshed instead of single agents.
    party->henchmen.Clear();
    PartyCliPartyMarkDirty(party);
    PostWord(PARTY_UI_MSG_HENCH_CLEARED, PartyCliPartyWord(party));
    AvRefreshAllParty();
    return 1;
}

int RecvHeroAdd (const void * msg, void *) {
    const MsgHero & m = Msg<MsgHero>(msg);
    bool building;
    Party * party = AddTarget(m.party, &building);
    if (!party)
        return 1;
    // A duplicate agent would leave two entries under one key, and RecvHeroRemove takes out only
    // one of them per message.
    if (FindHero(party, m.agent) >= 0) {
        LogMsg(2, "Party message 455: hero agent %u already in party %u: dropped", m.agent, m.party);
        return 1;
    }
    if (!HasRoom(party->heroes, 455, m.party))
        return 1;
    PartyHero entry = {};
    entry.agentId = m.agent;
    entry.ownerPlayerId = m.owner;
    entry.heroId = m.heroId;
    entry.value = m.value;
    const unsigned at = party->heroes.Add(entry);
    PartyCliPartyMarkDirty(party);
    if (building)
        return 1;
    PostEntry(PARTY_UI_MSG_HERO_ADDED, party, &party->heroes[at]);
    AvCharRefreshParty(m.agent);
    return 1;
}

int RecvHeroRemove (const void * msg, void *) {
    const MsgTriple & m = Msg<MsgTriple>(msg);      // party, owner, agent
    Party * party = PartyCliPartyFind(m.party);
    if (!party)
        return 1;
    const int at = FindHero(party, m.value2);
    if (at >= 0) {
        // The owner is read before RemoveAt, since the entry is gone afterwards.
        const uint32_t owner = party->heroes[(unsigned)at].ownerPlayerId;
        party->heroes.RemoveAt((unsigned)at);
        PartyCliPartyMarkDirty(party);
        // A hero stored with owner 0 is removed without a post. Otherwise the post carries both
        // the owner named by the message and the one stored with the hero, in that order, because
        // the lookup goes by agent alone and the two may differ.
        if (owner) {
            const uint32_t words[] = { PartyCliPartyWord(party), m.value2, m.value1, owner };
            PartyCliPost(PARTY_UI_MSG_HERO_REMOVED, words);
        }
    }
    // Runs even when the hero was not in the list, so the agent's view is brought up to date in
    // either case.
    AvCharRefreshParty(m.value2);
    return 1;
}

int RecvPlayerAdd (const void * msg, void *) {
    const MsgTriple & m = Msg<MsgTriple>(msg);      // party, player, flags
    bool building;
    Party * party = AddTarget(m.party, &building);
    if (!party) {
        LogMsg(2, "Party message 464: party %u unknown: dropped", m.party);
        return 1;
    }
    if (FindPlayer(party, m.value1) >= 0) {
        LogMsg(2, "Party message 464: player %u already in party %u: dropped", m.value1, m.party);
        return 1;
    }
    if (!HasRoom(party->players, 464, m.party))
        return 1;
    // Only these two flag bits are accepted from the message; other bits are dropped.
    // PARTY_PLAYER_FLAG_2 is therefore clear in a new entry and is set by 466.
    const PartyPlayer entry = { m.value1, 0, m.value2 & (PARTY_PLAYER_FLAG_0 | PARTY_PLAYER_FLAG_READY) };
    const unsigned at = party->players.Add(entry);
    PartyCliPartyMarkDirty(party);
    if (!building)
        PostEntry(PARTY_UI_MSG_PLAYER_ADDED, party, &party->players[at]);
    return 1;
}

// 465-467: the party and the player must exist.
int SetPlayerFlag (const void * msg, uint32_t flag, bool on, uint32_t uiMsg) {
    // The message number for the log is taken from the record, because several messages share this
    // function. The interface is posted to even if the flag already had the wanted value.
    const MsgPair & m = Msg<MsgPair>(msg);
    Party * party;
    PartyPlayer * player = NeedPlayer(m.party, m.value, m.id, &party);
    if (!player)
        return 1;
    player->flags = on ? player->flags | flag : player->flags & ~flag;
    PostEntry(uiMsg, party, player);
    return 1;
}

int RecvPlayerUnflag2 (const void * msg, void *) {
    return SetPlayerFlag(msg, PARTY_PLAYER_FLAG_2, false, PARTY_UI_MSG_PLAYER_UNFLAG2);
}

int RecvPlayerFlag2 (const void * msg, void *) {
    return SetPlayerFlag(msg, PARTY_PLAYER_FLAG_2, true, PARTY_UI_MSG_PLAYER_FLAG2);
}

int RecvPlayerFlag0 (const void * msg, void *) {
    return SetPlayerFlag(msg, PARTY_PLAYER_FLAG_0, true, PARTY_UI_MSG_PLAYER_FLAG0);
}

// 468: nothing for an absent party.
int RecvPlayerUnflag0 (const void * msg, void *) {
    // NeedPlayer would log an absent party, so it is tested here first to keep that case quiet. A
    // player missing from a party that exists is still logged.
    if (!PartyCliPartyFind(Msg<MsgPair>(msg).party))
        return 1;
    return SetPlayerFlag(msg, PARTY_PLAYER_FLAG_0, false, PARTY_UI_MSG_PLAYER_UNFLAG0);
}

int RecvPlayerReady (const void * msg, void *) {
    const MsgTriple & m = Msg<MsgTriple>(msg);      // party, player, ready
    Party * party;
    PartyPlayer * player = NeedPlayer(m.party, m.value1, 470, &party);
    if (!player)
        return 1;
    // Any non-zero value counts as ready. Only the ready bit changes; the player's other flags are
    // kept.
    player->flags = m.value2 ? player->flags | PARTY_PLAYER_FLAG_READY : player->flags & ~PARTY_PLAYER_FLAG_READY;
    PostEntry(PARTY_UI_MSG_PLAYER_READY, party, player);
    return 1;
}

int RecvPlayerRemove (const void * msg, void *) {
    const MsgPair & m = Msg<MsgPair>(msg);
    Party * party = PartyCliPartyFind(m.party);
    if (!party)
        return 1;
    const int at = FindPlayer(party, m.value);
    if (at < 0) {
        LogMsg(2, "Party message 469: player %u not in party %u: dropped", m.value, m.party);
        return 1;
    }
    party->players.RemoveAt((unsigned)at);
    // The order holds positions in the own party's player list. Removing position 2 moves the
    // player at 3 down to 2, so the order must be told which position went away. Other parties
    // have no order here.
    if (party == PartyCliGetContext().m_partyClient)
        PartyCliOrderDropPosition((uint32_t)at);
    PartyCliPartyMarkDirty(party);
    PostPair(PARTY_UI_MSG_PLAYER_REMOVED, PartyCliPartyWord(party), m.value);
    // A player without an agent gives 0, and then there is no view to refresh.
    if (const uint32_t agent = CharCliPlayerGetAgent(m.value))
        AvCharRefreshParty(agent);
    return 1;
}

int RecvExtraMembers (const void * msg, void *) {
    const MsgPair & m = Msg<MsgPair>(msg);
    Party * party = PartyCliPartyFind(m.party);
    if (!party)
        return 1;
    // The count is replaced, not added to. It is kept on the party apart from the player list, and
    // rebuilding a party does not touch it.
    party->extraMembers = m.value;
    PostPair(PARTY_UI_MSG_EXTRA_MEMBERS, PartyCliPartyWord(party), m.value);
    return 1;
}

//===========================================================================
// Building a party: 471, the adds, 472
//===========================================================================
int RecvBuildStart (const void * msg, void *) {
    const uint32_t partyId = Msg<MsgValue>(msg).value;
    PartyCliContext & c = PartyCliGetContext();
    // Only one party can be under construction. If 471 for party 8 arrives while 5 is being built,
    // 5 stays, the adds for 8 go to a stored party 8 if there is one, and the later 472 for 8 is
    // dropped.
    if (c.m_partyBuilding) {
        LogMsg(2, "Party message 471: party %u while party %u is under construction: dropped", partyId,
            c.m_partyBuilding->partyId);
        return 1;
    }
    // From here until 472 the adds with this id go into the new party, and a stored party with the
    // same id keeps its old members.
    c.m_partyBuilding = PartyCliPartyTake(partyId);
    return 1;
}

int RecvBuildEnd (const void * msg, void *) {
    const uint32_t partyId = Msg<MsgValue>(msg).value;
    PartyCliContext & c = PartyCliGetContext();
    Party * built = c.m_partyBuilding;
    if (!built || built->partyId != partyId) {
        LogMsg(2, "Party message 472: party %u is not under construction: dropped", partyId);
        return 1;
    }
    // Cleared first, so the context no longer points to the party whichever way it ends: its lists
    // copied and the party freed, stored, or freed because the store refused it.
    c.m_partyBuilding = nullptr;
    if (Party * existing = PartyCliPartyFind(partyId)) {
        // Team agents, extra members and the invitation link are the existing party's own.
        existing->players = built->players;
        existing->henchmen = built->henchmen;
        existing->heroes = built->heroes;
        // The existing Party object is kept and only its three member lists are replaced, so
        // pointers to it, such as m_partyClient, stay valid. The built party can be freed because
        // the lists were copied.
        PartyCliPartyMarkDirty(existing);
        PartyCliPartyFree(built);
        // The player list was replaced, so positions in the old order may now name other players.
        // For the own party the order is therefore cleared and not adjusted.
        if (existing == c.m_partyClient)
            PartyCliOrderClear();
    }
    else if (!PartyCliPartyStore(built)) {
        PartyCliPartyFree(built);
    }
    // Refreshes all party views at once, which makes up for the refreshes that the adds skipped
    // during construction.
    AvRefreshAllParty();
    return 1;
}

//===========================================================================
// Invitations
//===========================================================================
int LinkInvitation (const void * msg, unsigned list, uint32_t uiMsg) {
    const MsgValue & m = Msg<MsgValue>(msg);
    Party * party = NeedParty(m.value, m.id);
    if (!party)
        return 1;
    // PARTY_LISTS stands for being in no list. A party has a single invitation link, so it can be
    // in one list at a time and must be unlinked before it can join another.
    if (PartyCliPartyListOf(party) != PARTY_LISTS) {
        LogMsg(2, "Party message %u: party %u is already linked: dropped", m.id, m.value);
        return 1;
    }
    PartyCliPartyLink(party, list);
    PostWord(uiMsg, PartyCliPartyWord(party));
    return 1;
}

int UnlinkInvitation (const void * msg, unsigned list, uint32_t kind) {
    const MsgValue & m = Msg<MsgValue>(msg);
    Party * party = NeedParty(m.value, m.id);
    if (!party)
        return 1;
    // The party must be in the very list the message is about. A 459 for a party in the inviting
    // list is logged and changes nothing.
    if (PartyCliPartyListOf(party) != list) {
        LogMsg(2, "Party message %u: party %u is not in that list: dropped", m.id, m.value);
        return 1;
    }
    PartyCliPartyUnlink(party);
    // The kind tells the interface which of the four removal messages it was: 459 gives 1, 460
    // gives 0, 461 gives 2 and 462 gives 3. The party is only unlinked here, not freed.
    PostPair(PARTY_UI_MSG_INVITE_REMOVED, PartyCliPartyWord(party), kind);
    return 1;
}

int RecvInvited (const void * msg, void *) {
    return LinkInvitation(msg, PARTY_LIST_INVITED, PARTY_UI_MSG_INVITED_ADDED);
}

int RecvInviting (const void * msg, void *) {
    return LinkInvitation(msg, PARTY_LIST_INVITING, PARTY_UI_MSG_INVITING_ADDED);
}

int RecvInvitedGone1 (const void * msg, void *) {
    return UnlinkInvitation(msg, PARTY_LIST_INVITED, 1);
}

int RecvInvitingGone0 (const void * msg, void *) {
    return UnlinkInvitation(msg, PARTY_LIST_INVITING, 0);
}

int RecvInvitingGone2 (const void * msg, void *) {
    return UnlinkInvitation(msg, PARTY_LIST_INVITING, 2);
}

int RecvInvitedGone3 (const void * msg, void *) {
    return UnlinkInvitation(msg, PARTY_LIST_INVITED, 3);
}

//===========================================================================
// The table
//===========================================================================
#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)
// The last number is the field's size in the message, 1, 2 or 4 bytes. In the record structs each
// of these fields takes a full 32-bit slot, which is why a U8 is read through a uint32_t.
constexpr uint32_t U8  = FIELD(INT, 0, 1);
constexpr uint32_t U16 = FIELD(INT, 0, 2);
constexpr uint32_t U32 = FIELD(INT, 0, 4);
// The size is given in characters and must equal the length of the wchar_t array in the matching
// struct.
constexpr uint32_t Str (unsigned chars) { return FIELD(STRING, 1, chars); }

// The first word of each row is the message number and the rest describe the fields in order. A
// row with the number alone is a message without a body.
const uint32_t s_send159[] = { 159 };                               // wait
const uint32_t s_send160[] = { 160 };                               // cancel the wait
const uint32_t s_send161[] = { 161 };                               // formation
const uint32_t s_send162[] = { 162, U8 };                           // mode
const uint32_t s_send163[] = { 163, U16 };                          // accept {party}
const uint32_t s_send164[] = { 164, U16 };                          // withdraw an invitation {party}
const uint32_t s_send165[] = { 165, U16 };                          // decline {party}
const uint32_t s_send166[] = { 166, U16 };                          // invite {agent}
const uint32_t s_send167[] = { 167, U16 };                          // invite {player}
const uint32_t s_send168[] = { 168, Str(NAME_CHARS) };              // invite {character name}
const uint32_t s_send169[] = { 169 };                               // leave
const uint32_t s_send170[] = { 170 };                               // start
const uint32_t s_send171[] = { 171, U8, Str(JOIN_CHARS) };          // join a battle {battle, text}
const uint32_t s_send172[] = { 172, U8 };                           // enter {value}
const uint32_t s_send173[] = { 173, U16, U32, U8 };                 // enter a map {map, value, kind}
const uint32_t s_send174[] = { 174 };                               // redirect
const uint32_t s_send175[] = { 175, U16 };                          // kick {henchman agent}
const uint32_t s_send176[] = { 176, U16 };                          // kick {player}
const uint32_t s_send177[] = { 177, U8, Str(SEARCH_CHARS), U16 };   // post an entry {kind, text, entry}
const uint32_t s_send178[] = { 178 };                               // withdraw the entry
const uint32_t s_send179[] = { 179, U16 };                          // mark {entry}
const uint32_t s_send180[] = { 180, U16 };                          // unmark {entry}
const uint32_t s_send181[] = { 181, U8 };                           // entry kind
const uint32_t s_send182[] = { 182, U8 };                           // ready
const uint32_t s_send183[] = { 183, FIELD(BLOB, 0, PARTY_GUID_BYTES), U8 };  // transfer {identifier, value}
const uint32_t s_send184[] = { 184, U16, U8, U16, U8, U8 };         // transfer {map, values}
const uint32_t s_send185[] = { 185, U8 };                           // transfer {kind}

// The rows from here on fix the layout that the handlers read. For example, 439 is a 16-bit party
// and an 8-bit leader value, which RecvJoined reads as the party and value of MsgPair.
const uint32_t s_recv439[] = { 439, U16, U8 };
const uint32_t s_recv440[] = { 440, U8, U8, Str(BATTLE_CHARS), U32, U8, U32 };
const uint32_t s_recv441[] = { 441 };
const uint32_t s_recv442[] = { 442, U8, U8, Str(BATTLE_CHARS), U32, U8, U32 };
const uint32_t s_recv443[] = { 443 };
const uint32_t s_recv444[] = { 444, U8 };
const uint32_t s_recv445[] = { 445, U8 };
const uint32_t s_recv446[] = { 446 };
const uint32_t s_recv447[] = { 447 };
const uint32_t s_recv448[] = { 448, U16, U8, Str(TEXT_CHARS) };
const uint32_t s_recv449[] = { 449, U8 };
const uint32_t s_recv450[] = { 450, U32 };
const uint32_t s_recv451[] = { 451, U8 };
const uint32_t s_recv452[] = { 452, U16, U16, Str(NAME_CHARS), U8, U8 };
const uint32_t s_recv453[] = { 453, U16, U16 };
const uint32_t s_recv454[] = { 454, U16 };
const uint32_t s_recv455[] = { 455, U16, U16, U16, U8, U8 };
const uint32_t s_recv456[] = { 456, U16, U16, U16 };
const uint32_t s_recv457[] = { 457, U16 };
const uint32_t s_recv458[] = { 458, U16 };
const uint32_t s_recv459[] = { 459, U16 };
const uint32_t s_recv460[] = { 460, U16 };
const uint32_t s_recv461[] = { 461, U16 };
const uint32_t s_recv462[] = { 462, U16 };
const uint32_t s_recv463[] = { 463, U8 };
const uint32_t s_recv464[] = { 464, U16, U16, U8 };
const uint32_t s_recv465[] = { 465, U16, U16 };
const uint32_t s_recv466[] = { 466, U16, U16 };
const uint32_t s_recv467[] = { 467, U16, U16 };
const uint32_t s_recv468[] = { 468, U16, U16 };
const uint32_t s_recv469[] = { 469, U16, U16 };
const uint32_t s_recv470[] = { 470, U16, U16, U8 };
const uint32_t s_recv471[] = { 471, U16 };
const uint32_t s_recv472[] = { 472, U16 };
const uint32_t s_recv473[] = { 473, Str(TEXT_CHARS) };
const uint32_t s_recv474[] = { 474 };
const uint32_t s_recv475[] = { 475, U8 };
// Matches MsgFormation: the count and the values first, then an array of structures whose three
// U32 fields are the three words of each record.
const uint32_t s_recv476[] = { 476, FIELD(ARRAY_COUNT, 1, PARTY_FORMATION_MAX), FIELD(VAR_BLOB, 1, PARTY_FORMATION_MAX),
    FIELD(STRUCT_ARRAY, 0, PARTY_FORMATION_MAX), U32, U32, U32 };
const uint32_t s_recv477[] = { 477 };
const uint32_t s_recv478[] = { 478, U8, U8, Str(TEXT_CHARS) };
const uint32_t s_recv479[] = { 479, U16, U8 };
const uint32_t s_recv480[] = { 480, U16, U16 };
const uint32_t s_recv481[] = { 481, U16, U16 };
const uint32_t s_recv482[] = { 482, U16, U16, U8, U8, U8, U8, U8, Str(SEARCH_CHARS), Str(NAME_CHARS), U8, U8, U8, U32 };
const uint32_t s_recv483[] = { 483, U16 };
const uint32_t s_recv484[] = { 484, U16 };
const uint32_t s_recv485[] = { 485, U16, U8, U8 };
const uint32_t s_recv487[] = { 487, U16, U8, U8 };
const uint32_t s_recv488[] = { 488, U8 };
const uint32_t s_recv489[] = { 489, Str(TEXT_CHARS) };
const uint32_t s_recv490[] = { 490, U8 };
const uint32_t s_recv491[] = { 491, U8 };
#undef FIELD

// The name of the row array is pasted together from the number, so a table entry cannot compile
// without its row. Client messages are only sent, so they have no handler.
#define SEND(id) { s_send##id, ARRSIZE(s_send##id), nullptr }
// The row's length comes from the array itself, so adding a field to a row needs no change here.
#define RECV(id, proc) { s_recv##id, ARRSIZE(s_recv##id), proc }
const MsgDef s_sendDefs[] = {
    SEND(159), SEND(160), SEND(161), SEND(162), SEND(163), SEND(164), SEND(165), SEND(166), SEND(167),
    SEND(168), SEND(169), SEND(170), SEND(171), SEND(172), SEND(173), SEND(174), SEND(175), SEND(176),
    SEND(177), SEND(178), SEND(179), SEND(180), SEND(181), SEND(182), SEND(183), SEND(184), SEND(185),
};
// The row of 439 goes first: the game client's registration looks for it to know
// whether the table is there.
const MsgDef s_recvDefs[] = {
    RECV(439, RecvJoined),
    RECV(440, RecvBattleAdd),
    RECV(441, RecvBattlesClear),
    RECV(442, RecvBattleStore),
    RECV(443, RecvBattlesChanged),
    RECV(444, RecvBattleRemove),
    RECV(445, RecvWaitAnswer),
    RECV(446, RecvWaitStart),
    RECV(447, RecvWaitEnd),
    RECV(448, RecvServerText),
    RECV(449, RecvNotice),
    RECV(450, RecvOptions),
    RECV(451, RecvMode),
    RECV(452, RecvHenchmanAdd),
    RECV(453, RecvHenchmanRemove),
    RECV(454, RecvHenchmenClear),
    RECV(455, RecvHeroAdd),
    RECV(456, RecvHeroRemove),
    RECV(457, RecvInvited),
    RECV(458, RecvInviting),
    RECV(459, RecvInvitedGone1),
    RECV(460, RecvInvitingGone0),
    RECV(461, RecvInvitingGone2),
    RECV(462, RecvInvitedGone3),
    RECV(463, RecvLeader),
    RECV(464, RecvPlayerAdd),
    RECV(465, RecvPlayerUnflag2),
    RECV(466, RecvPlayerFlag2),
    RECV(467, RecvPlayerFlag0),
    RECV(468, RecvPlayerUnflag0),
    RECV(469, RecvPlayerRemove),
    RECV(470, RecvPlayerReady),
    RECV(471, RecvBuildStart),
    RECV(472, RecvBuildEnd),
    RECV(473, RecvText),
    RECV(474, RecvBit8),
    RECV(475, RecvStartAnswer),
    RECV(476, RecvFormation),
    RECV(477, RecvRedirect),
    RECV(478, RecvServerState),
    RECV(479, RecvExtraMembers),
    RECV(480, PartySearchRecvMark),
    RECV(481, PartySearchRecvUnmark),
    RECV(482, PartySearchRecvEntry),
    RECV(483, PartySearchRecvOwnEntry),
    RECV(484, PartySearchRecvRemove),
    RECV(485, PartySearchRecvValues),
    RECV(487, PartySearchRecvKind),
    RECV(488, RecvEnterAnswer),
    RECV(489, RecvEnterText),
    RECV(490, RecvEnterBattle),
    RECV(491, RecvBattleNotice),
};
#undef SEND
#undef RECV
static_assert(ARRSIZE(s_sendDefs) == 27, "client messages 159-185");
// 439 to 485 are 47 messages and 487 to 491 are 5, together 52. The check catches a row left out
// or added, but not two rows in the wrong order or a handler on the wrong number.
static_assert(ARRSIZE(s_recvDefs) == 52, "server messages 439-485 and 487-491");

// Hands over both tables in one call. It runs from the constructor of a static object, which works
// because the tables are built from constants and so are ready before any constructor runs.
void Register () {
    NetCliGameRegisterRows(s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}

// Static initialisation: registering is the one call of the message layer that is safe
// this early.
const NetCliGameRegistration s_registration(Register);

} // namespace

void PartyCliPostFormation () {
    const PartyCliContext & c = PartyCliGetContext();
    // The payload points into the context's own lists, not into a message, so this can be called
    // at any time to announce the stored formation again. The first record is looked at only when
    // there is one; with none the pointer is null and the count 0.
    PartyUiFormation payload = { c.m_formationValues.Ptr(), c.m_formationValues.Count(),
        c.m_formationRecords.Count() ? c.m_formationRecords[0].words : nullptr, c.m_formationRecords.Count() };
    PartyCliPost(PARTY_UI_MSG_FORMATION, &payload);
}

// Gives the table itself, not a copy, and its number of rows through count, which must not be
// null. The first row is 439.
const MsgDef * PartyCliRecvDefs (unsigned * count) {
    *count = ARRSIZE(s_recvDefs);
    return s_recvDefs;
}

const MsgDef * PartyCliSendDefs (unsigned * count) {
    *count = ARRSIZE(s_sendDefs);
    return s_sendDefs;
}
