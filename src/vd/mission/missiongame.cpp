// The parties of the current game, least form (see missioncli.h).
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "net/msg/msg.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/net/cli/netcli.h"

namespace {

const unsigned GAME_CHANNEL           = 0;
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

int RecvParty (const void * data, void *) {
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

int RecvAccount (const void * data, void *) {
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

int RecvGuild (const void * data, void *) {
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

constexpr uint32_t U8  = MsgFieldWord(MSG_FIELD_INT, 0, 1);
constexpr uint32_t U16 = MsgFieldWord(MSG_FIELD_INT, 0, 2);
constexpr uint32_t U32 = MsgFieldWord(MSG_FIELD_INT, 0, 4);
const uint32_t s_recv433[] = { 433, U16, U32, U32, MsgFieldWord(MSG_FIELD_STRING, 1, PARTY_NAME_CHARS) };
const uint32_t s_recv434[] = { 434, U16, U32, U8, U8, U8, MsgFieldWord(MSG_FIELD_STRING, 1, PARTY_NAME_CHARS) };
const uint32_t s_recv435[] = { 435, U16, U8, U8, U8, U8, U8, U16, U8, U32, U32,
    MsgFieldWord(MSG_FIELD_STRING, 1, GUILD_NAME_CHARS), MsgFieldWord(MSG_FIELD_STRING, 1, GUILD_TAG_CHARS) };
const MsgDef s_recvDefs[] = {
    { s_recv433, ARRSIZE(s_recv433), RecvAccount },
    { s_recv434, ARRSIZE(s_recv434), RecvParty },
    { s_recv435, ARRSIZE(s_recv435), RecvGuild },
};

// On game channel 0 unless there; again each time the channel is registered anew.
void Register () {
    unsigned maxBytes;
    MsgChannel * channel = MsgChannelAcquire(GAME_CHANNEL, nullptr, &maxBytes);
    const bool registered = channel && MsgChannelGetRecvDef(channel, s_recvDefs[0].cmds[0]);
    if (channel)
        MsgChannelRelease(channel);
    if (!registered)
        MsgChannelRegister(GAME_CHANNEL, nullptr, nullptr, 0, s_recvDefs, ARRSIZE(s_recvDefs));
}

// Static initialisation: registering is the one call of the message layer that is safe
// this early.
const NetCliGameRegistration s_registration(Register);

} // namespace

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
