// The parties of the current game, least form (see missioncli.h).
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"

namespace {

const unsigned PARTY_NAME_CHARS       = MISSION_PARTY_NAME_CHARS;
const unsigned GUILD_NAME_CHARS       = MISSION_GUILD_NAME_CHARS + 1;   // the tag and name as sent
const unsigned GUILD_TAG_CHARS        = MISSION_GUILD_TAG_CHARS + 1;
const uint32_t TERRITORY_NONE         = 7;

} // namespace

namespace {

typedef MissionCliTeamParty TeamParty;

MissionCliTeams & Teams () {
    return MissionCliGetContext()->teams;
}

TeamParty * Party (uint32_t partyId) {
    const MissionCliTeams & teams = Teams();
    return partyId < teams.m_tableByPartyId.Count() ? teams.m_tableByPartyId[partyId] : nullptr;
}

// The party queries' precondition: a game map.
TeamParty * GameParty (uint32_t partyId) {
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME ? Party(partyId) : nullptr;
}

// The message records as the message layer lays them out.
struct PartyMsg {
    uint32_t id, partyId, teamToken, flags, teamColorId, territory;
    wchar_t  name[PARTY_NAME_CHARS];
};
struct AccountMsg {
    uint32_t id, partyId, rating, flags;
    wchar_t  name[PARTY_NAME_CHARS];
};
struct GuildMsg {
    uint32_t id, partyId;
    uint32_t block[7];
    uint32_t rating, flags;
    wchar_t  name[GUILD_NAME_CHARS];
    wchar_t  tag[GUILD_TAG_CHARS];
};

} // namespace

int MissionCliRecvTeamParty (const void * data, void *) {
    const PartyMsg & msg = *(const PartyMsg *)data;
    if (Party(msg.partyId)) {
        LogMsg(2, "Game party %u described twice: dropped", msg.partyId);
        return 1;
    }
    TeamParty * party = new TeamParty {};
    party->teamToken = msg.teamToken;
    party->partyId = msg.partyId;
    party->flags = msg.flags;
    party->teamColorId = msg.teamColorId;
    party->territory = msg.territory;
    StrCopy(party->name, msg.name, PARTY_NAME_CHARS);
    MissionCliTeams & teams = Teams();
    while (teams.m_tableByPartyId.Count() <= msg.partyId)
        teams.m_tableByPartyId.Add(nullptr);
    teams.m_tableByPartyId[msg.partyId] = party;
    teams.byToken.Add(party, HashU32(party->teamToken));
    ++teams.partyCount;
    return 1;
}

int MissionCliRecvTeamAccount (const void * data, void *) {
    const AccountMsg & msg = *(const AccountMsg *)data;
    TeamParty * party = Party(msg.partyId);
    if (!party || !(party->flags & TEAM_PARTY_FLAG_ACCOUNT)) {
        LogMsg(2, "Account record of game party %u ignored: no such account party", msg.partyId);
        return 1;
    }
    if (!party->accountInfo)
        party->accountInfo = new MissionCliTeamAccountInfo {};
    party->accountInfo->rating = msg.rating;
    party->accountInfo->flags = msg.flags;
    StrCopy(party->accountInfo->name, msg.name, PARTY_NAME_CHARS);
    return 1;
}

int MissionCliRecvTeamGuild (const void * data, void *) {
    const GuildMsg & msg = *(const GuildMsg *)data;
    TeamParty * party = Party(msg.partyId);
    if (!party || !(party->flags & TEAM_PARTY_FLAG_GUILD)) {
        LogMsg(2, "Guild record of game party %u ignored: no such guild party", msg.partyId);
        return 1;
    }
    if (!party->guildInfo)
        party->guildInfo = new MissionCliTeamGuildInfo {};
    MissionCliTeamGuildInfo * guild = party->guildInfo;
    guild->rating = msg.rating;
    guild->flags = msg.flags;
    for (unsigned i = 0; i < 7; ++i)
        guild->block.words[i] = msg.block[i];
    StrCopy(guild->name, msg.name, MISSION_GUILD_NAME_CHARS);
    StrCopy(guild->tag, msg.tag, MISSION_GUILD_TAG_CHARS);
    return 1;
}

uint32_t MissionCliGameGetPartyColor (uint32_t partyId) {
    const TeamParty * party = GameParty(partyId);
    return party ? party->teamColorId : 0;
}

uint32_t MissionCliGameGetPartyTerritory (uint32_t partyId) {
    const TeamParty * party = GameParty(partyId);
    return party ? party->territory : TERRITORY_NONE;
}

const GuildCape * MissionCliGameGetPartyGuildInfo (uint32_t partyId) {
    const TeamParty * party = GameParty(partyId);
    return party && (party->flags & TEAM_PARTY_FLAG_GUILD_INFO) && party->guildInfo ? &party->guildInfo->block : nullptr;
}

uint32_t MissionCliGameGetPartyCount () {
    return Teams().partyCount;
}

uint32_t MissionCliGameFindParty (uint32_t teamToken, unsigned n) {
    if (MissionCliGetMap() != MISSION_CLI_MAP_GAME)
        return 0;
    const MissionCliTeams & teams = Teams();
    for (const TeamParty * party = teams.byToken.Head(); party; party = teams.byToken.Next(party))
        if (party->teamToken == teamToken && !n--)
            return party->partyId;
    return 0;
}

bool MissionCliValidateTeam (uint32_t teamToken) {
    // A table never filled (or emptied) has no slots to look in.
    const THash<TeamParty> & byToken = Teams().byToken;
    return byToken.SlotCount() && byToken.FindU32(teamToken);
}

void MissionCliGameReset () {
    MissionCliTeamsClear(&Teams());
}

void MissionCliTeamsClear (MissionCliTeams * teams) {
    for (unsigned i = 0; i < teams->m_tableByPartyId.Count(); ++i) {
        if (TeamParty * party = teams->m_tableByPartyId[i]) {
            teams->byToken.Remove(party);
            delete party->accountInfo;
            delete party->guildInfo;
            delete party;
        }
    }
    teams->m_tableByPartyId.Clear();
    teams->byToken.Clear();
    teams->partyCount = 0;
}
