// Stateless helpers of the game interface (see gmapi.h).
#include "vd/ui/game/gmapi.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"

namespace {

// Answers questions for the game interface from the present state of the client modules; nothing
// is kept here between calls. The upgrade text comes from two tables, searched one after the
// other. The two observe checks climb the same ladder of observer, self and party of a dead
// character, but the agent check first asks whether a player owns the agent, and tries it as a
// hero or henchman only when none does.
const uint32_t UPGRADE_ANY    = 0x4000000;
const uint32_t UPGRADE_PREFIX = 0x10000;
const uint32_t UPGRADE_SUFFIX = 0x100000;
const TextId   TEXT_UPGRADE_ANY = 39906;

struct UpgradeRow {
    uint32_t type;
    TextId   prefix;        // TEXT_ID_NONE: the prefix flag is not looked at
    TextId   suffix;
};
const UpgradeRow s_upgradeRows[] = {
    { 2, 8624, 8636 }, { 5, 8625, 8637 }, { 15, 8626, 8638 }, { 26, 8627, 8639 }, { 27, 8628, 8640 },
    { 32, 21694, 21697 }, { 35, 39535, 39539 }, { 36, 39536, 39540 },
    { 12, TEXT_ID_NONE, 39659 }, { 22, TEXT_ID_NONE, 39660 }, { 24, TEXT_ID_NONE, 39661 },
};
// Weapons of these types read one text whatever the suffix flag says.
const uint32_t s_upgradeCommonTypes[] = { 0, 4, 7, 13, 16, 19 };

// A player without an agent counts as not dead, so the party is not opened to him.
bool OwnCharacterDead () {
    const uint32_t own = CharCliPlayerGetAgent(MissionCliGetPlayerId());
    return own && (AvGetCharFlags(own) & AV_CHAR_STATUS_DEAD);
}

} // namespace

float GmCalcTextReadSeconds (const wchar_t text[]) {
    ASSERT(text);
    // A text of 20 characters stays 1 + 1.5 = 2.5 seconds.
    return 1.0f + 0.075f * (float)StrLen(text);
}

TextId GmApiGetItemTypeUpgradeText (uint32_t itemType, uint32_t flags) {
    if (flags & UPGRADE_ANY)
        return TEXT_UPGRADE_ANY;
    for (uint32_t type : s_upgradeCommonTypes)
        if (type == itemType)
            return (flags & UPGRADE_PREFIX) ? 53717 : 8629;
    for (const UpgradeRow & row : s_upgradeRows) {
        if (row.type != itemType)
            continue;
        // The prefix wins when both flags are set: type 2 gives 8624 for both, 8636 for the suffix
        // alone and no text for neither. Type 12 has no prefix text, so both flags give it 39659.
        if (row.prefix != TEXT_ID_NONE && (flags & UPGRADE_PREFIX))
            return row.prefix;
        return (flags & UPGRADE_SUFFIX) ? row.suffix : TEXT_ID_NONE;
    }
    return TEXT_ID_NONE;
}

bool GmApiCanObserveAgent (uint32_t agent) {
    if (!agent)
        return false;
    if (MissionCliIsObserver())
        return true;
    // An agent with a player is settled inside this block and does not reach the hero and henchman
    // test below.
    if (const uint32_t player = AvGetPlayerId(agent)) {
        const uint32_t own = MissionCliGetPlayerId();
        if (!own)
            return false;
        if (player == own)
            return true;
        return OwnCharacterDead() && PartyCliPartyFindPlayer(PartyCliGetPartyId(), player);
    }
    const uint32_t controlled = CharCliAgentGetControlled();
    if (!controlled)
        return false;
    if (agent == controlled)
        return true;
    if (!(AvGetCharFlags(controlled) & AV_CHAR_STATUS_DEAD))
        return false;
    const uint32_t party = PartyCliGetPartyId();
    return PartyCliPartyFindHero(party, agent) || PartyCliPartyFindHenchman(party, agent);
}

bool GmApiCanObservePlayer (uint32_t player) {
    if (!player)
        return false;
    if (MissionCliIsObserver())
        return true;
    const uint32_t own = MissionCliGetPlayerId();
    if (!own)
        return false;
    if (player == own)
        return true;
    return OwnCharacterDead() && PartyCliPartyFindPlayer(PartyCliGetPartyId(), player);
}
