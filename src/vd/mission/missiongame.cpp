// The parties of the current game, least form (see missioncli.h).
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"

namespace {

const unsigned PARTY_NAME_CHARS       = 20;
const unsigned GUILD_NAME_CHARS       = 32;
const unsigned GUILD_TAG_CHARS        = 6;
const uint32_t TERRITORY_NONE         = 7;

struct GuildInfo {
    uint32_t  rating;
    uint32_t  flags;
    GuildCape block;            // five bytes, a u16 and a byte, as the message gives them
    wchar_t   name[GUILD_NAME_CHARS];
    wchar_t   tag[GUILD_TAG_CHARS - 1];
};

struct AccountInfo {
    uint32_t rating;
    uint32_t flags;
    wchar_t  name[PARTY_NAME_CHARS];
};

} // namespace

struct MissionCliTeamParty {
    uint32_t    teamToken;
    uint32_t    partyId;
    uint32_t    flags;
    uint32_t    teamColorId;
    uint32_t    territory;
    wchar_t     name[PARTY_NAME_CHARS];
    bool        hasAccount;
    bool        hasGuild;
    AccountInfo account;
    GuildInfo   guild;
};

namespace {

typedef MissionCliTeamParty TeamParty;

MissionCliTeams & Teams () {
    return MissionCliGetContext()->teams;
}

TeamParty * Party (uint32_t partyId) {
    const MissionCliTeams & teams = Teams();
    return partyId < teams.byPartyId.Count() ? teams.byPartyId[partyId] : nullptr;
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
    while (teams.byPartyId.Count() <= msg.partyId)
        teams.byPartyId.Add(nullptr);
    teams.byPartyId[msg.partyId] = party;
    teams.arrival.Add(msg.partyId);
    return 1;
}

int MissionCliRecvTeamAccount (const void * data, void *) {
    const AccountMsg & msg = *(const AccountMsg *)data;
    TeamParty * party = Party(msg.partyId);
    if (!party || !(party->flags & TEAM_PARTY_FLAG_ACCOUNT)) {
        LogMsg(2, "Account record of game party %u ignored: no such account party", msg.partyId);
        return 1;
    }
    party->hasAccount = true;
    party->account.rating = msg.rating;
    party->account.flags = msg.flags;
    StrCopy(party->account.name, msg.name, PARTY_NAME_CHARS);
    return 1;
}

int MissionCliRecvTeamGuild (const void * data, void *) {
    const GuildMsg & msg = *(const GuildMsg *)data;
    TeamParty * party = Party(msg.partyId);
    if (!party || !(party->flags & TEAM_PARTY_FLAG_GUILD)) {
        LogMsg(2, "Guild record of game party %u ignored: no such guild party", msg.partyId);
        return 1;
    }
    party->hasGuild = true;
    party->guild.rating = msg.rating;
    party->guild.flags = msg.flags;
    for (unsigned i = 0; i < 7; ++i)
        party->guild.block.words[i] = msg.block[i];
    StrCopy(party->guild.name, msg.name, GUILD_NAME_CHARS);
    StrCopy(party->guild.tag, msg.tag, GUILD_TAG_CHARS - 1);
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
    return party && (party->flags & TEAM_PARTY_FLAG_GUILD_INFO) ? &party->guild.block : nullptr;
}

uint32_t MissionCliGameGetPartyCount () {
    return Teams().arrival.Count();
}

uint32_t MissionCliGameFindParty (uint32_t teamToken, unsigned n) {
    if (MissionCliGetMap() != MISSION_CLI_MAP_GAME)
        return 0;
    const MissionCliTeams & teams = Teams();
    for (unsigned i = 0; i < teams.arrival.Count(); ++i) {
        const uint32_t partyId = teams.arrival[i];
        if (teams.byPartyId[partyId]->teamToken == teamToken && !n--)
            return partyId;
    }
    return 0;
}

bool MissionCliValidateTeam (uint32_t teamToken) {
    const MissionCliTeams & teams = Teams();
    for (unsigned i = 0; i < teams.arrival.Count(); ++i)
        if (teams.byPartyId[teams.arrival[i]]->teamToken == teamToken)
            return true;
    return false;
}

void MissionCliGameReset () {
    MissionCliTeamsClear(&Teams());
}

void MissionCliTeamsClear (MissionCliTeams * teams) {
    for (unsigned i = 0; i < teams->byPartyId.Count(); ++i)
        delete teams->byPartyId[i];
    teams->byPartyId.Clear();
    teams->arrival.Clear();
}
