// The parties of the current game and the game's scores (see missioncli.h).
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"

namespace {

// Stores what the server says about a game's parties and scores and works out the values the
// interface asks for. One party object is reached both by id and by team token, and the message
// describing it has to come before its account or guild record, which is otherwise dropped.
// Queries by party id give a default outside the game map, while the handlers store records on any
// map. A score's clock is never ticked: a start time or an elapsed time is kept, and the shown
// time is computed when it is read.
const unsigned PARTY_GROWTH       = 64;
const unsigned SCORE_GROWTH       = 64;
const unsigned SCORE_TEXT_CHARS   = 122;
// What the territory query returns when there is no party.
const uint32_t TERRITORY_NONE     = 7;
const uint32_t SCORE_FLAG_CLOCK   = 0x2;
// Tells how an entry's clock field is to be read: a start time when set, elapsed milliseconds when
// clear.
const uint32_t SCORE_FLAG_RUNNING = 0x8;
// The coded names of a party.
const uint32_t TEXT_NO_PARTY      = 3;
const uint32_t TEXT_ACCOUNT_PARTY = 8;
const uint32_t TEXT_GUILD_PARTY   = 2654;
const uint32_t TEXT_PARTY         = 2656;

typedef MissionCliTeamParty TeamParty;

// The message records as the message layer lays them out.
struct PartyMsg {
    // The handlers read the raw record through these structs, so the order and width of the fields
    // are fixed by the layout.
    uint32_t id, partyId, teamToken, flags, teamColorId, territory;
    wchar_t  name[MISSION_PARTY_NAME_CHARS];
};
struct AccountMsg {
    uint32_t id, partyId, rating, flags;
    wchar_t  name[MISSION_PARTY_NAME_CHARS];
};
struct GuildMsg {
    uint32_t id, partyId;
    uint32_t block[7];
    uint32_t rating, flags;
    wchar_t  name[MISSION_GUILD_NAME_CHARS];
    wchar_t  tag[MISSION_GUILD_TAG_CHARS + 1];
};
struct ScoreSetMsg {
    uint32_t id, index, flags, duration;
    wchar_t  text1[SCORE_TEXT_CHARS];
    uint32_t value1;
    wchar_t  text2[SCORE_TEXT_CHARS];
    uint32_t value2, value3, value4;
};
struct ScoreMsg {
    uint32_t id, index, value;
};

MissionCliContext & Ctx () {
    return *MissionCliGetContext();
}

MissionCliTeams & Teams () {
    return Ctx().teams;
}

TeamParty * Party (uint32_t partyId) {
    const MissionCliTeams & teams = Teams();
    // Ids may have gaps, so an id inside the table can still give null.
    return partyId < teams.m_tableByPartyId.Count() ? teams.m_tableByPartyId[partyId] : nullptr;
}

// The party queries are the game map's: elsewhere there is no party.
const TeamParty * GameParty (uint32_t partyId) {
    // The message handlers call Party instead, so that records arriving before the map is set to
    // the game map are not lost.
    return Ctx().map == MISSION_CLI_MAP_GAME ? Party(partyId) : nullptr;
}

// The party's record of the kind a party of one account or of a guild has; null when
// the server has not sent it yet.
void PartyRecord (const TeamParty * party, uint32_t * rating, uint32_t * flags) {
    *rating = *flags = 0;
    // No party leaves both values at 0.
    if (!party)
        return;
    // The account bit is tested first and decides alone: a party with that bit but no account
    // record yet gives zeros, and the guild record is not tried.
    if (party->flags & TEAM_PARTY_FLAG_ACCOUNT) {
        if (party->accountInfo) {
            *rating = party->accountInfo->rating;
            *flags = party->accountInfo->flags;
        }
    }
    else if (party->flags & TEAM_PARTY_FLAG_GUILD) {
        if (party->guildInfo) {
            *rating = party->guildInfo->rating;
            *flags = party->guildInfo->flags;
        }
    }
}

// The party a record of message msgId names when it is of that kind; else a log line.
TeamParty * PartyOfKind (uint32_t msgId, uint32_t partyId, uint32_t flag) {
    TeamParty * party = Party(partyId);
    // A record for an unknown party is not held back for later, so the party message has to come
    // first.
    if (!party || !(party->flags & flag)) {
        LogMsg(2, "Game party message %u: party %u %s: dropped", msgId, partyId,
            party ? "is of the other kind" : "is unknown");
        return nullptr;
    }
    return party;
}

MissionCliScoreEntry * Score (uint32_t index) {
    const MissionCliScores & scores = Ctx().scores;
    return index < scores.entries.Count() ? scores.entries[index] : nullptr;
}

// Null is accepted because removed and skipped indices leave null slots.
void FreeScore (MissionCliScoreEntry * entry) {
    if (!entry)
        return;
    delete[] entry->text1;
    delete[] entry->text2;
    delete entry;
}

// The caller owns the copy; FreeScore releases it with delete[].
wchar_t * TextCopy (const wchar_t text[]) {
    const unsigned chars = StrLen(text) + 1;
    wchar_t * copy = new wchar_t[chars];
    StrCopy(copy, text, chars);
    return copy;
}

} // namespace

//===========================================================================
// Server messages of the team table
//===========================================================================
int MissionCliRecvTeamParty (const void * data, void *) {
    const PartyMsg & msg = *(const PartyMsg *)data;
    // The first description of an id stands until the table is cleared; a second one changes
    // nothing, not even the flags or color.
    if (Party(msg.partyId)) {
        LogMsg(2, "Game party %u described twice: dropped", msg.partyId);
        return 1;
    }
    TeamParty * party = new TeamParty {};
    party->teamToken   = msg.teamToken;
    party->partyId     = msg.partyId;
    party->flags       = msg.flags;
    party->teamColorId = msg.teamColorId;
    party->territory   = msg.territory;
    StrCopy(party->name, msg.name, MISSION_PARTY_NAME_CHARS);
    MissionCliTeams & teams = Teams();
    // The same object goes into both tables. Several parties may share a token, which is why
    // MissionCliGameFindParty takes a number n.
    teams.byToken.Add(party, HashU32(party->teamToken));
    // Counts parties, not slots: party 5 on its own makes 6 slots and a count of 1.
    ++teams.partyCount;
    while (teams.m_tableByPartyId.Count() <= msg.partyId)
        teams.m_tableByPartyId.Add(nullptr);
    teams.m_tableByPartyId[msg.partyId] = party;
    return 1;
}

int MissionCliRecvTeamAccount (const void * data, void *) {
    const AccountMsg & msg = *(const AccountMsg *)data;
    TeamParty * party = PartyOfKind(msg.id, msg.partyId, TEAM_PARTY_FLAG_ACCOUNT);
    if (!party)
        return 1;
    // Allocated once and overwritten by later messages, so the record's address stays the same
    // until the teams are cleared.
    if (!party->accountInfo)
        party->accountInfo = new MissionCliTeamAccountInfo {};
    party->accountInfo->rating = msg.rating;
    party->accountInfo->flags  = msg.flags;
    StrCopy(party->accountInfo->name, msg.name, MISSION_PARTY_NAME_CHARS);
    return 1;
}

int MissionCliRecvTeamGuild (const void * data, void *) {
    const GuildMsg & msg = *(const GuildMsg *)data;
    TeamParty * party = PartyOfKind(msg.id, msg.partyId, TEAM_PARTY_FLAG_GUILD);
    if (!party)
        return 1;
    // Reused in the same way as the account record, which keeps pointers from
    // MissionCliGameGetPartyGuildInfo valid across updates.
    if (!party->guildInfo)
        party->guildInfo = new MissionCliTeamGuildInfo {};
    MissionCliTeamGuildInfo & info = *party->guildInfo;
    info.rating = msg.rating;
    info.flags  = msg.flags;
    for (unsigned i = 0; i < ARRSIZE(info.block.words); ++i)
        info.block.words[i] = msg.block[i];
    StrCopy(info.name, msg.name, MISSION_GUILD_NAME_CHARS);
    // The limit is the size of info.tag, 5, and not that of the message's array, which is one
    // larger.
    StrCopy(info.tag, msg.tag, MISSION_GUILD_TAG_CHARS);
    return 1;
}

//===========================================================================
// Party queries
//===========================================================================
const CodedString * MissionCliGameGetPartyName (uint32_t partyId) {
    const TeamParty * party = GameParty(partyId);
    if (!party)
        return TextFromId(TEXT_NO_PARTY);
    // Both the flag and the record are needed; until the record arrives the name falls through to
    // the party's own at the end.
    if ((party->flags & TEAM_PARTY_FLAG_ACCOUNT) && party->accountInfo)
        return TextEncode(TEXT_ACCOUNT_PARTY, TEXT_PARAM_STR_FIRST, party->accountInfo->name, 0);
    // Parameters go as pairs of number and string, with 0 after the last pair; here the guild's
    // name comes first and its tag second.
    if ((party->flags & TEAM_PARTY_FLAG_GUILD) && party->guildInfo)
        return TextEncode(TEXT_GUILD_PARTY, TEXT_PARAM_STR_FIRST, party->guildInfo->name, TEXT_PARAM_STR_FIRST + 1,
            party->guildInfo->tag, 0);
    return TextEncode(TEXT_PARTY, TEXT_PARAM_STR_FIRST, party->name, 0);
}

uint32_t MissionCliGameGetPartyColor (uint32_t partyId) {
    const TeamParty * party = GameParty(partyId);
    return party ? party->teamColorId : 0;
}

// A 0 may also mean no party, another map or a record not yet received; callers can't tell these
// from a rating of 0.
uint32_t MissionCliGameGetPartyRating (uint32_t partyId) {
    uint32_t rating, flags;
    PartyRecord(GameParty(partyId), &rating, &flags);
    return rating;
}

uint32_t MissionCliGameGetPartyFlags (uint32_t partyId) {
    uint32_t rating, flags;
    PartyRecord(GameParty(partyId), &rating, &flags);
    return flags;
}

const GuildCape * MissionCliGameGetPartyGuildInfo (uint32_t partyId) {
    const TeamParty * party = GameParty(partyId);
    // Tests a flag of its own, not the one that marks a guild party. The result points into the
    // party's record and ends with MissionCliTeamsClear.
    return party && (party->flags & TEAM_PARTY_FLAG_GUILD_INFO) && party->guildInfo ? &party->guildInfo->block
        : nullptr;
}

uint32_t MissionCliGameGetPartyTerritory (uint32_t partyId) {
    const TeamParty * party = GameParty(partyId);
    return party ? party->territory : TERRITORY_NONE;
}

// Unlike the queries by id, this does not look at the map.
uint32_t MissionCliGameGetPartyCount () {
    return Teams().partyCount;
}

uint32_t MissionCliGameFindParty (uint32_t teamToken, unsigned n) {
    if (Ctx().map != MISSION_CLI_MAP_GAME)
        return 0;
    // The chain of the token's slot, in its own order.
    const TeamParty * party = Teams().byToken.FindMatch(HashU32(teamToken), [&] (const TeamParty * p) {
        // The token is compared because other tokens can share the slot, and n goes down only on a
        // match. With n = 1 the first match makes it 0 and is passed over, and the second is
        // returned.
        return p->teamToken == teamToken && !n--;
    });
    return party ? party->partyId : 0;
}

// Appends to what the array already holds, one token per party, so a token shared by two parties
// appears twice.
void MissionCliGameEnumParties (TArray<uint32_t> * teamTokens) {
    ASSERT(teamTokens);
    const THash<TeamParty> & byToken = Teams().byToken;
    for (const TeamParty * party = byToken.Head(); party; party = byToken.Next(party))
        teamTokens->Add(party->teamToken);
}

bool MissionCliValidateTeam (uint32_t teamToken) {
    // A table never filled (or emptied) has no slots to look in.
    const THash<TeamParty> & byToken = Teams().byToken;
    return byToken.SlotCount() && byToken.FindU32(teamToken);
}

// Empties the parties only; the scores are left alone.
void MissionCliGameReset () {
    MissionCliTeamsClear(&Teams());
}

void MissionCliTeamsClear (MissionCliTeams * teams) {
    // The table by id holds each party exactly once, since a repeated id is dropped on arrival, so
    // walking it frees each one once.
    for (unsigned i = 0; i < teams->m_tableByPartyId.Count(); ++i) {
        if (TeamParty * party = teams->m_tableByPartyId[i]) {
            delete party->accountInfo;
            delete party->guildInfo;
            delete party;
        }
    }
    teams->m_tableByPartyId.Clear();
    teams->m_tableByPartyId.SetGrowth(PARTY_GROWTH);
    teams->byToken.Clear();
    teams->byToken.Init(&TeamParty::m_link, &TeamParty::teamToken);
    teams->partyCount = 0;
}

//===========================================================================
// Scores
//===========================================================================
uint32_t MissionCliScoreGetTime (uint32_t index) {
    const MissionCliScoreEntry * entry = Score(index);
    if (!entry || !(entry->flags & SCORE_FLAG_CLOCK))
        return 0;
    // While running, the unsigned difference stays right across a wrap of the millisecond clock.
    const uint32_t elapsed = (entry->flags & SCORE_FLAG_RUNNING) ? TimeGetMs() - entry->clock : entry->clock;
    if (!entry->duration)
        return elapsed;
    // With a duration of 60000, a start at 1000 and the time now 21000, 20000 ms have passed and
    // 40000 is returned. From 61000 on the result stays 0 instead of wrapping.
    return elapsed < entry->duration ? entry->duration - elapsed : 0;
}

int MissionCliRecvScoreSet (const void * data, void *) {
    const ScoreSetMsg & msg = *(const ScoreSetMsg *)data;
    TArray<MissionCliScoreEntry *> & entries = Ctx().scores.entries;
    // Indices may arrive in any order; the slots skipped stay null, and Score reports them as no
    // entry.
    while (entries.Count() <= msg.index)
        entries.Add(nullptr);
    // A set on an index in use replaces the whole entry, its clock included.
    FreeScore(entries[msg.index]);
    MissionCliScoreEntry * entry = new MissionCliScoreEntry {};
    entry->flags    = msg.flags;
    entry->duration = msg.duration;
    entry->text1    = TextCopy(msg.text1);
    entry->value1   = msg.value1;
    entry->text2    = TextCopy(msg.text2);
    entry->value2   = msg.value2;
    entry->value3   = msg.value3;
    entry->value4   = msg.value4;
    if (entry->flags & SCORE_FLAG_CLOCK) {
        // A score with a clock starts running at once, whatever the message's own running bit
        // says.
        entry->flags |= SCORE_FLAG_RUNNING;
        entry->clock = TimeGetMs();
    }
    entries[msg.index] = entry;
    // The flags passed on are the message's, without the running bit added above. The values are
    // locals and the texts belong to the entry, so a receiver has to copy what it wants to keep.
    const MissionCliScoreValues values = { msg.flags, msg.duration, entry->text1, msg.value1, entry->text2,
        msg.value2, msg.value3, msg.value4 };
    UiMsgScore score = { msg.index, &values };
    FrameBroadcastMsg(UI_MSG_SCORE_SET, &score, nullptr);
    return 1;
}

int MissionCliRecvScoreRemove (const void * data, void *) {
    const ScoreMsg & msg = *(const ScoreMsg *)data;
    if (MissionCliScoreEntry * entry = Score(msg.index)) {
        FreeScore(entry);
        // The slot is emptied, not taken out, so the other scores keep their indices.
        Ctx().scores.entries[msg.index] = nullptr;
    }
    uint32_t index = msg.index;
    // Sent even when there was no such score.
    FrameBroadcastMsg(UI_MSG_SCORE_REMOVED, &index, nullptr);
    return 1;
}

int MissionCliRecvScoreStart (const void * data, void *) {
    const ScoreMsg & msg = *(const ScoreMsg *)data;
    MissionCliScoreEntry * entry = Score(msg.index);
    // A second start has to be ignored: the clock already holds a start time, and the subtraction
    // below would spoil it.
    if (entry && (entry->flags & SCORE_FLAG_CLOCK) && !(entry->flags & SCORE_FLAG_RUNNING)) {
        // Turns elapsed time back into a start time. Stopped at 20000 and started at 100000, the
        // clock becomes 80000, so at 105000 the elapsed time reads 25000.
        entry->clock = TimeGetMs() - entry->clock;
        entry->flags |= SCORE_FLAG_RUNNING;
    }
    return 1;
}

int MissionCliRecvScoreStop (const void * data, void *) {
    const ScoreMsg & msg = *(const ScoreMsg *)data;
    MissionCliScoreEntry * entry = Score(msg.index);
    if (entry && (entry->flags & SCORE_FLAG_CLOCK) && (entry->flags & SCORE_FLAG_RUNNING)) {
        // The server's elapsed time replaces the local reckoning, which corrects any drift between
        // the two. A stop for a clock already stopped is ignored, its value included.
        entry->clock = msg.value;
        entry->flags &= ~SCORE_FLAG_RUNNING;
    }
    return 1;
}

// Frees the entries without broadcasting a removal for them.
void MissionCliScoresClear (MissionCliScores * scores) {
    for (unsigned i = 0; i < scores->entries.Count(); ++i)
        FreeScore(scores->entries[i]);
    scores->entries.Clear();
    scores->entries.SetGrowth(SCORE_GROWTH);
}
