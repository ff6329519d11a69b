// The party helpers the party windows share (see party.h).
#include "vd/ui/game/party/ptlocal.h"
#include <initializer_list>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/const/consthero.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partycli.h"

namespace {

// Stateless helpers that answer the party windows' questions from what the clients for party,
// mission, character and agent view currently hold. The map questions go through PtUtilMap(),
// which stands in an empty row when the current map id is out of range, so callers need no check
// of their own. Hero ids travel as one packed word, made and split by the pack and unpack pair.
// The small tables above the functions tie categories to positions and texts, and list the
// messages the windows subscribe to.
const uint32_t HERO_HALF_LIMIT        = 0xFFFF;
const uint32_t MAP_FLAG_NO_PARTY      = 0x80000;
const uint32_t MAP_FLAG_NO_ENTER      = 0x1000000;
const uint32_t ENTER_TYPE_MASK        = 0x9BF3;   // types 0, 1, 4-9, 11, 12, 15
const uint32_t MAP_TYPE_TOURNAMENT    = 4;
const uint32_t MAP_TYPE_TOURNAMENT_2  = 15;
const unsigned TERRITORY_LANGUAGES    = 2;
const uint32_t CATEGORY_NONE          = 5;
const uint32_t CLASS_FLAGS_WORD       = 4;
const uint32_t TEXT_RATED_PARTY       = 2655;     // %str1% the name, %num1% the rating
const uint32_t TEXT_LITERAL           = 8;        // %str1%

// Party-search categories by display position.
const uint32_t s_categoryByIndex[] = { 1, 2, 0, 4, 3 };
// Indexed by category, not by display position: position 0 is category 1, whose text is 57784.
const uint32_t s_categoryText[]    = { 57782, 57784, 57785, 57786, 57833 };
static_assert(ARRSIZE(s_categoryByIndex) == ARRSIZE(s_categoryText), "one text per category");

// PtUtilIsPartyMsg() and PtUtilSubscribePartyMsgs() both walk this list, so a message added here
// is subscribed to and recognised alike.
const uint32_t s_partyMsgs[] = {
    PARTY_UI_MSG_HENCH_ADDED, PARTY_UI_MSG_HENCH_REMOVED, PARTY_UI_MSG_HENCH_CLEARED, PARTY_UI_MSG_HERO_ADDED,
    PARTY_UI_MSG_HERO_REMOVED, PARTY_UI_MSG_PLAYER_ADDED, PARTY_UI_MSG_PLAYER_REMOVED, PARTY_UI_MSG_EXTRA_MEMBERS,
};

} // namespace

// Player 3 with hero agent 10 gives 0x3000A. A half of 0xFFFF or more is refused, and the output
// is then 0; test the return value, as two zero halves also pack to 0.
bool PtUtilPackHeroId (uint32_t playerId, uint32_t heroAgentId, uint32_t * packed) {
    ASSERT(packed);
    *packed = 0;
    if (playerId >= HERO_HALF_LIMIT || heroAgentId >= HERO_HALF_LIMIT)
        return false;
    *packed = playerId << 16 | heroAgentId;
    return true;
}

// Either output may be null when the caller wants one half only.
void PtUtilUnpackHeroId (uint32_t packed, uint32_t * playerId, uint32_t * heroAgentId) {
    if (playerId)
        *playerId = packed >> 16;
    if (heroAgentId)
        *heroAgentId = packed & 0xFFFF;
}

unsigned PtUtilGetPartySizeNoHeroes (uint32_t partyId) {
    return PartyCliPartyGetPlayerCount(partyId) + PartyCliPartyGetHenchmanCount(partyId)
        + PartyCliPartyGetExtraMembers(partyId);
}

unsigned PtUtilGetPartySize (uint32_t partyId) {
    return PtUtilGetPartySizeNoHeroes(partyId) + PartyCliPartyGetHeroCount(partyId);
}

const ConstMissionClientData & PtUtilMap () {
    const uint32_t map = MissionCliGetMapId();
    // Static, so the returned reference stays valid after the call.
    static const ConstMissionClientData s_none = ConstMissionEmptyRow();
    return map < MISSIONS ? ConstMissionGetClientData(map) : s_none;
}

unsigned PtUtilGetMaxPartySize () {
    return PtUtilMap().maxPartySize;
}

bool PtUtilCanFormParty () {
    return !(PtUtilMap().flags & MAP_FLAG_NO_PARTY);
}

bool PtUtilHasEnterButton () {
    const ConstMissionClientData & map = PtUtilMap();
    // The range test must come first, as shifting a 32-bit value by 32 or more is undefined. Type
    // 4 finds its bit set; type 2 does not.
    return map.mapType < 32 && (ENTER_TYPE_MASK >> map.mapType & 1) && !(map.flags & MAP_FLAG_NO_ENTER);
}

bool PtUtilIsTournamentOutpost () {
    const uint32_t type = PtUtilMap().mapType;
    return (type == MAP_TYPE_TOURNAMENT || type == MAP_TYPE_TOURNAMENT_2) && MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
}

bool PtUtilHasLanguageFilter () {
    return NetCliGetTerritory() == TERRITORY_LANGUAGES;
}

// The player id is written even when the answer is no because that player is already in the party
// or invited; for an NPC it stays 0.
bool PtUtilCanInviteAgent (uint32_t agentId, uint32_t * playerId) {
    if (playerId)
        *playerId = 0;
    if (!agentId)
        return false;
    if (const uint32_t player = AvGetPlayerId(agentId)) {
        if (playerId)
            *playerId = player;
        return !PartyCliPartyFindPlayer(0, player) && !PartyCliIsPlayerInvited(player);
    }
    if (AvIsCharPartyNpc(agentId))
        return !PartyCliPartyFindHenchman(0, agentId);
    return false;
}

uint32_t PtUtilGetCategoryByIndex (unsigned index) {
    // CATEGORY_NONE lies one past the last category, so the index lookup answers it with -1 and
    // the text lookup with PT_TEXT_NONE.
    return index < ARRSIZE(s_categoryByIndex) ? s_categoryByIndex[index] : CATEGORY_NONE;
}

int PtUtilGetCategoryIndex (uint32_t category) {
    for (unsigned i = 0; i < ARRSIZE(s_categoryByIndex); ++i)
        if (s_categoryByIndex[i] == category)
            return (int)i;
    return -1;
}

uint32_t PtUtilGetCategoryTextId (uint32_t category) {
    return category < ARRSIZE(s_categoryText) ? s_categoryText[category] : PT_TEXT_NONE;
}

uint32_t PtUtilGetStatusStyles (FrameId listFrame) {
    // The list's 0x1000 carries over unchanged, 0x2000 becomes 0x100000 and 0x4000 becomes
    // 0x200000: a list with 0x1000 and 0x4000 gives 0x669000.
    uint32_t styles = FrameTestStyles(listFrame, 0x1000) ? 0x469000 : 0x468000;
    if (FrameTestStyles(listFrame, 0x2000))
        styles |= 0x100000;
    if (FrameTestStyles(listFrame, 0x4000))
        styles |= 0x200000;
    return styles;
}

const wchar_t * PtUtilGetPartyName (uint32_t partyId) {
    const wchar_t * name = MissionCliGameGetPartyName(partyId);
    const uint32_t rating = MissionCliGameGetPartyRating(partyId);
    if (!rating || !name)
        return name;
    return TextEncode(TEXT_RATED_PARTY, TEXT_PARAM_NUM_FIRST, rating, TEXT_PARAM_CODED_FIRST, name, 0);
}

const CodedString * PtUtilHeroName (const CharCliHeroData & hero) {
    if (hero.source && hero.name[0]) {
        // One character longer than the stored name and zero-filled, so a name using all
        // CHAR_HERO_NAME_CHARS still ends in a zero.
        wchar_t name[CHAR_HERO_NAME_CHARS + 1] = {};
        for (unsigned i = 0; i < CHAR_HERO_NAME_CHARS && hero.name[i]; ++i)
            name[i] = hero.name[i];
        return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, name, 0);
    }
    return TextFromId(hero.hero < CONST_HEROES ? ConstHeroGetClientData(hero.hero).nameText : PT_TEXT_NONE);
}

bool PtUtilRightOfMiddle (FrameId frame) {
    FrameSizeF size = {}, root = {};
    FrameGetRects(frame, nullptr, &size, nullptr, nullptr);
    FrameGetRootSize(&root);
    FramePointF centre = {};
    // The centre is mapped to frame 0's space to compare with the root size; a centre exactly on
    // the middle is not right of it.
    FrameMapPointBetween(&centre, frame, { size.w / 2, size.h / 2 }, 0);
    return centre.x > root.w / 2;
}

bool PtUtilIsPartyMsg (uint32_t msgId) {
    for (uint32_t msg : s_partyMsgs)
        if (msg == msgId)
            return true;
    return false;
}

void PtUtilSubscribePartyMsgs (FrameId frameId) {
    for (uint32_t msg : s_partyMsgs)
        FrameSubscribeMsg(frameId, msg);
}

uint32_t PtUtilAgentClassFlags (uint32_t agentId) {
    const CharCliClassData * data = CharCliDisplayGetClass(agentId);
    return data ? data->words[CLASS_FLAGS_WORD] : 0;
}

bool PtUtilHeroEntryValid (const PartyHero * hero, uint32_t * packed) {
    uint32_t unused;
    // A null hero stops before packing, so the caller's output keeps its old value; a failed
    // packing sets it to 0.
    if (!hero || !PtUtilPackHeroId(hero->ownerPlayerId, hero->agentId, packed ? packed : &unused)) {
        LogMsg(2, "Party window: hero %u of player %u cannot be packed; dropped", hero ? hero->agentId : 0,
            hero ? hero->ownerPlayerId : 0);
        return false;
    }
    return true;
}
