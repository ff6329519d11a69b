// The party client's requests: the checks that decide whether a request goes to the game
// server or is answered at once with a party notice, and the records sent.
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "vd/party/partylocal.h"

using PartyClient::Party;

namespace {

const unsigned INVITE_NAME_CHARS = PARTY_NAME_CHARS;
const unsigned JOIN_TEXT_CHARS   = 64;
// As a map id this value makes PartyCliEnterMap fall back to PartyCliEnter, which sends no map.
const uint32_t NO_MAP            = 877;

struct RecordValue {
    uint32_t id;
    uint32_t value;
};

// Sends the object's own bytes, so it must be given a struct, a word or an array, never a pointer
// to one. Arrays arrive by reference and keep their full size.
template <class T>
void Send (const T & record) {
    PartyCliSendRecord(sizeof(record), &record);
}

// A record without values is just its id, a single word.
void SendEmpty (uint32_t id) {
    Send(id);
}

void SendValue (uint32_t id, uint32_t value) {
    Send(RecordValue{ id, value });
}

// For requests that make no sense without an own party; calling one then is a caller error and not
// a refusal.
PartyCliContext & OwnPartyContext () {
    PartyCliContext & c = PartyCliGetContext();
    ASSERT(c.m_partyClient);
    return c;
}

// Leader requests need an own party (a caller error without one) and do nothing for a
// player who does not lead it.
bool Leads () {
    return (OwnPartyContext().m_flags & PARTY_FLAG_LEADER) != 0;
}

// Tests a context already at hand and, unlike Leads, does not demand an own party.
bool IsLeader (const PartyCliContext & c) {
    return (c.m_flags & PARTY_FLAG_LEADER) != 0;
}

// Gate A (159, 160): leader, then the row's waiting condition, then any pending request.
uint32_t GateWait (bool waitingRefuses) {
    const PartyCliContext & c = PartyCliGetContext();
    // Each later test overwrites the code, so the last one that applies wins: a player who does
    // not lead and has a request pending hears PENDING, not LEADER_ONLY.
    uint32_t code = IsLeader(c) ? PARTY_NOTICE_ALLOWED : PARTY_NOTICE_LEADER_ONLY;
    if (waitingRefuses)
        code = PARTY_NOTICE_NOT_NOW;
    if (c.m_flags & PARTY_FLAG_REQUESTS)
        code = PARTY_NOTICE_PENDING;
    return code;
}

// Shared by 159 and 160, which differ in their id and in the waiting state that refuses them. The
// pending bit is set only once the record has been sent; a refusal leaves the flags alone and
// returns the code it announced.
uint32_t RequestWaitChange (uint32_t id, bool waitingRefuses) {
    const uint32_t code = GateWait(waitingRefuses);
    if (code != PARTY_NOTICE_ALLOWED) {
        PartyCliNotice(PARTY_UI_MSG_NOTICE, code);
        return code;
    }
    SendEmpty(id);
    PartyCliGetContext().m_flags |= PARTY_FLAG_PENDING;
    return code;
}

// A refused enter request (gates C and D): the pending bit goes, and the interface hears
// the notice (not the chat).
uint32_t RefuseEnter (uint32_t code) {
    PartyCliGetContext().m_flags &= ~PARTY_FLAG_ENTER_PENDING;
    PartyCliEnterNotice(code, PARTY_ENTER_NOTICE, PartyCliText(code));
    return code;
}

// Gate D (172, 173).
uint32_t GateEnter () {
    // A nonzero server state refuses even the leader, then leadership counts, and a pending
    // request overrides both answers.
    const PartyCliContext & c = OwnPartyContext();
    uint32_t code = c.m_serverState ? PARTY_NOTICE_NOT_NOW
                  : IsLeader(c)     ? PARTY_NOTICE_ALLOWED
                                    : PARTY_NOTICE_LEADER_ONLY;
    if (c.m_flags & PARTY_FLAG_REQUESTS)
        code = PARTY_NOTICE_PENDING;
    return code;
}

// 163-165: the leader's answer about a party that must be in the list named (the
// interface offers only those).
void SendInvitationAnswer (uint32_t id, uint32_t partyId, unsigned list) {
    // A player who does not lead is turned away before the party is looked at, so the assertion on
    // the list concerns leaders alone.
    if (!Leads())
        return;
    const Party * party = PartyCliPartyFind(partyId);
    ASSERT(party && PartyCliPartyListOf(party) == list);
    SendValue(id, partyId);
}

} // namespace

//===========================================================================
// Waiting, formation, mode
//===========================================================================
uint32_t PartyCliRequestWait () {
    // Refused while already waiting; PartyCliCancelWait is the mirror image and is refused while
    // not waiting.
    return RequestWaitChange(159, (PartyCliGetContext().m_flags & PARTY_FLAG_WAITING) != 0);
}

uint32_t PartyCliCancelWait () {
    return RequestWaitChange(160, (PartyCliGetContext().m_flags & PARTY_FLAG_WAITING) == 0);
}

void PartyCliRequestFormation () {
    // A formation that has already arrived is posted from what the client holds, without asking
    // the server again.
    if (PartyCliGetContext().m_formationFlags & PARTY_FORMATION_ARRIVED)
        PartyCliPostFormation();
    else
        SendEmpty(161);
}

// The flag changes at once, before any answer, and leadership is not asked for. The value sent is
// reduced to 0 or 1, so an on of 5 goes out as 1.
void PartyCliSetMode (uint32_t on) {
    PartyCliContext & c = OwnPartyContext();
    if (on)
        c.m_flags |= PARTY_FLAG_MODE;
    else
        c.m_flags &= ~PARTY_FLAG_MODE;
    SendValue(162, on ? 1 : 0);
}

//===========================================================================
// Invitations and membership
//===========================================================================
void PartyCliAcceptParty (uint32_t partyId) {
    SendInvitationAnswer(163, partyId, PARTY_LIST_INVITING);
}

void PartyCliCancelInvite (uint32_t partyId) {
    SendInvitationAnswer(164, partyId, PARTY_LIST_INVITED);
}

void PartyCliDeclineParty (uint32_t partyId) {
    SendInvitationAnswer(165, partyId, PARTY_LIST_INVITING);
}

void PartyCliInviteAgent (uint32_t agentId) {
    if (Leads())
        SendValue(166, agentId);
}

void PartyCliInvitePlayer (uint32_t playerId) {
    if (Leads())
        SendValue(167, playerId);
}

void PartyCliInviteName (const wchar_t name[]) {
    ASSERT(name);
    if (!Leads())
        return;
    // The empty initializer zeroes the name, so the characters behind a short one go out as zeros.
    // The record has a fixed size, and the copy is bounded by the field.
    struct {
        uint32_t id;
        wchar_t  name[INVITE_NAME_CHARS];
    } record = { 168, {} };
    StrCopy(record.name, name, ARRSIZE(record.name));
    Send(record);
}

void PartyCliLeave () {
    // Heroes and henchmen count as company: one player with one hero makes 2 and may leave. Team
    // agents are not counted.
    const Party & own = *OwnPartyContext().m_partyClient;
    // Alone, the player has no party to leave.
    if (own.players.Count() + own.heroes.Count() + own.henchmen.Count() >= 2)
        SendEmpty(169);
}

void PartyCliKickHenchman (uint32_t agentId) {
    if (Leads())
        SendValue(175, agentId);
}

void PartyCliKickPlayer (uint32_t playerId) {
    if (Leads())
        SendValue(176, playerId);
}

void PartyCliSetReady (uint32_t ready) {
    // Called for its assertion alone. Any member may set the ready state, so leadership is not
    // tested.
    OwnPartyContext();
    SendValue(182, ready);
}

//===========================================================================
// Starting and entering
//===========================================================================
uint32_t PartyCliRequestStart () {
    PartyCliContext & c = OwnPartyContext();
    // A start is refused while an earlier start or enter request is open. This uses the ordinary
    // notice and not RefuseEnter, which would drop the pending bit of the open enter request.
    if (c.m_flags & (PARTY_FLAG_START_PENDING | PARTY_FLAG_ENTER_PENDING)) {
        PartyCliNotice(PARTY_UI_MSG_NOTICE, PARTY_NOTICE_NOT_NOW);
        return PARTY_NOTICE_NOT_NOW;
    }
    SendEmpty(170);
    c.m_flags |= PARTY_FLAG_START_PENDING;
    return PARTY_NOTICE_ALLOWED;
}

uint32_t PartyCliJoinBattle (uint32_t battleId, const wchar_t text[]) {
    PartyCliContext & c = OwnPartyContext();
    // Gate C.
    const uint32_t valid = battleId && PartyCliBattleGet(battleId) ? PARTY_NOTICE_ALLOWED : PARTY_NOTICE_NOT_NOW;
    // A pending request outranks everything. Then the party must be waiting with server state 0,
    // then the player must lead, and only then does the battle itself matter: a waiting non-leader
    // naming an unknown battle hears LEADER_ONLY. Battle id 0 never counts as valid.
    uint32_t code;
    if (c.m_flags & PARTY_FLAG_REQUESTS)
        code = PARTY_NOTICE_PENDING;
    else if ((c.m_flags & PARTY_FLAG_WAITING) && !c.m_serverState)
        code = IsLeader(c) ? valid : PARTY_NOTICE_LEADER_ONLY;
    else
        code = PARTY_NOTICE_NOT_NOW;
    if (code != PARTY_NOTICE_ALLOWED)
        return RefuseEnter(code);
    struct {
        uint32_t id;
        uint32_t battleId;
        wchar_t  text[JOIN_TEXT_CHARS];
    } record = { 171, battleId, {} };
    // A null text is sent as an empty one.
    StrCopy(record.text, text ? text : L"", ARRSIZE(record.text));
    Send(record);
    c.m_flags |= PARTY_FLAG_ENTER_PENDING;
    return code;
}

// Takes the first visible battle of the tournament in slot order. When there is none the id stays
// 0, which PartyCliJoinBattle refuses, so the player still gets a notice from there.
uint32_t PartyCliJoinBattleByTournament (uint32_t tournamentId) {
    uint32_t battleId = 0;
    uint32_t cursor = 0;
    while (const PartyBattle * battle = PartyCliBattleGetNext(&cursor)) {
        if (battle->tournamentId == tournamentId) {
            battleId = battle->battleId;
            break;
        }
    }
    return PartyCliJoinBattle(battleId, L"");
}

uint32_t PartyCliEnter (uint32_t value) {
    const uint32_t code = GateEnter();
    if (code != PARTY_NOTICE_ALLOWED)
        return RefuseEnter(code);
    SendValue(172, value);
    PartyCliGetContext().m_flags |= PARTY_FLAG_ENTER_PENDING;
    return code;
}

uint32_t PartyCliEnterMap (uint32_t mapId, uint32_t value, uint32_t kind) {
    // Handed over before the gate is tried, because PartyCliEnter runs the same gate and a refusal
    // would otherwise be announced twice.
    if (mapId == NO_MAP)
        return PartyCliEnter(value);
    const uint32_t code = GateEnter();
    if (code != PARTY_NOTICE_ALLOWED)
        return RefuseEnter(code);
    // An array keeps its size through Send, so all four words go out.
    const uint32_t record[] = { 173, mapId, value, kind };
    Send(record);
    PartyCliGetContext().m_flags |= PARTY_FLAG_ENTER_PENDING;
    return code;
}

// Asks for a redirect if nothing stands in the way. A refusal is silent, reported by the return
// value alone, with no notice.
bool PartyCliRedirect () {
    PartyCliContext & c = PartyCliGetContext();
    const uint32_t needed = PARTY_FLAG_REDIRECT | PARTY_FLAG_LEADER;
    // Comparing with the whole mask requires both bits; a plain nonzero test would also pass with
    // just one of them.
    if ((c.m_flags & needed) != needed || (c.m_flags & PARTY_FLAG_REQUESTS) || c.m_serverState)
        return false;
    SendEmpty(174);
    c.m_flags |= PARTY_FLAG_ENTER_PENDING;
    return true;
}

//===========================================================================
// Transfers of the whole party (the game shell's travel): the values go as given, cut
// to their wire sizes.
//===========================================================================
void PartyCliTransferGuid (const uint32_t key[4], uint32_t flag) {
    ASSERT(key);
    struct {
        uint32_t id;
        uint8_t  guid[PARTY_GUID_BYTES];
        uint32_t value;
    } record = { PARTY_MSG_TRAVEL_GUILD_HALL, {}, flag };
    // Writes each word lowest byte first, whatever the machine's byte order: a key[0] of
    // 0x11223344 becomes 44 33 22 11.
    for (unsigned i = 0; i < PARTY_GUID_BYTES; ++i)
        record.guid[i] = (uint8_t)(key[i / 4] >> (8 * (i % 4)));
    Send(record);
}

void PartyCliTransferMap (uint32_t map, int32_t territory, uint32_t district, uint8_t language, uint32_t flag) {
    // The cast keeps the territory's bit pattern, so -2 goes out as 0xFFFFFFFE. The language is
    // widened to a full word like the other values.
    const uint32_t record[] = { PARTY_MSG_TRAVEL_MAP, map, (uint32_t)territory, district, language, flag };
    Send(record);
}

void PartyCliTransferKind (uint32_t flag) {
    SendValue(PARTY_MSG_TRAVEL_OUTPOST, flag);
}
