// What the player asks the game server to do with a character: the client messages of
// game channel 0 with the checks made before each (charcli.h), and the controlled
// character's state queries.
//
// The limits asserted here are the callers' (the interface never passes more); the
// refusals for a dead or absent character and a wrong map kind are silent.
#include "base/rtl/err.h"
#include "engine/map/map.h"
#include "vd/char/charlocal.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"

namespace {

// The window is exclusive: a push exactly 2500 ms old no longer counts as recent.
const uint32_t PUSHED_RECENT_MS = 2500;

CharCliCharacter * Controlled () {
    return CharCliGetContext()->playerControlledChar;
}

// True needs both a controlled character and a clear dead bit, so having no character reads the
// same as being dead. Senders that use this check stay silent in either case, unless they return a
// code.
bool IsAlive () {
    const CharCliCharacter * character = Controlled();
    return character && !(character->m_status & CHAR_STATUS_DEAD);
}

bool IsGameMap () {
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME;
}

// The point lies in the current map's half-open rectangle (false without a map, and for
// a point that is not a number).
bool IsInBounds (const MapPoint & point) {
    // The rectangle is asked for only once a map exists; this early return keeps MapGetRect from
    // being called without one.
    if (!MapIsCreated())
        return false;
    float rect[4];
    MapGetRect(rect);
    // The rectangle is read as low x, low y, high x, high y. With 0, 0, 100, 100 the point (0,
    // 99.5) passes and (100, 50) fails. A NaN coordinate fails because its comparisons are all
    // false.
    return rect[0] <= point.x && point.x < rect[2] && rect[1] <= point.y && point.y < rect[3];
}

// The Send helpers check nothing themselves; the exported functions must make their alive, map and
// range checks before calling them.
void SendWord (unsigned messageId, uint32_t value) {
    CCharMsgWriter(messageId).Word(value).Send();
}

void SendWords (unsigned messageId, uint32_t a, uint32_t b) {
    CCharMsgWriter(messageId).Word(a).Word(b).Send();
}

void SendNothing (unsigned messageId) {
    CCharMsgWriter(messageId).Send();
}

// The lookup relies on challengeSortArray staying sorted by quest id. Callers test the result as a
// pointer, null meaning the quest is not in the array; the index is required by FindSorted but not
// used here.
CharCliQuest * FindQuest (uint32_t quest) {
    unsigned index;
    return CharCliGetContext()->challengeSortArray.FindSorted(quest, &index);
}

} // namespace

//============================================================================
// Quests
//============================================================================
void CharCliQuestAbandon (uint32_t quest) {
    // The quest must still be in the array when the request goes out. The entry is not removed
    // here, so it remains locally after the message is sent.
    ASSERT(FindQuest(quest) && "context->challengeSortArray.Find(challenge)");
    SendWord(18, quest);
}

void CharCliQuestRequestInfo (uint32_t quest) {
    ASSERT(FindQuest(quest) && "context->challengeSortArray.Find(challenge)");
    SendWord(19, quest);
}

void CharCliQuestClearActive () {
    // All bits set is the value for no active quest. It is stored before the post, so an interface
    // handler that reads activeQuest during the notice already finds it cleared.
    CharCliGetContext()->activeQuest = (uint32_t)-1;
    CharCliPost(CHAR_UI_MSG_QUEST_CLEARED, nullptr);
    SendNothing(20);
}

void CharCliQuestSetActive (uint32_t quest) {
    const CharCliQuest * ptr = FindQuest(quest);
    // The entry is read for its marker below, so an unknown quest must stop here.
    ASSERT(ptr);
    // Active before the server hears of it, so the interface shows it at once.
    CharCliGetContext()->activeQuest = quest;
    // Only a marker with both coordinates infinite counts as absent. (inf, inf) posts no marker
    // and sends 1 as the last word, while (120, 40) posts the marker and sends 0.
    const bool hasMarker = !std::isinf(ptr->marker.x) || !std::isinf(ptr->marker.y);
    if (hasMarker) {
        CharCliQuestMarker marker;
        marker.quest = quest;
        marker.x = ptr->marker.x;
        marker.y = ptr->marker.y;
        marker.plane = ptr->marker.plane;
        marker.reserved = ptr->marker.reserved;
        marker.map = ptr->markerMap;
        marker.flags = ptr->flags;
        // The marker is a local copied from the quest entry, so the pointer handed to the
        // interface is good only for the duration of the post.
        CharCliPost(CHAR_UI_MSG_QUEST_MARKER, &marker);
    }
    CCharMsgWriter(22).Word(quest).Word(hasMarker ? 0 : 1).Send();
}

//============================================================================
// Heroes, agents and callouts
//============================================================================
void CharCliAgentSetAiMode (uint32_t agent, uint32_t mode) {
    // The mode is an index below CHAR_AI_MODES; the agent id is passed on as given.
    ASSERT(mode < CHAR_AI_MODES);
    SendWords(23, agent, mode);
}

void CharCliAgentCommandTarget (uint32_t agent, uint32_t target) {
    SendWords(24, agent, target);
}

void CharCliAgentCommandCancel (uint32_t agent) {
    SendWord(25, agent);
}

void CharCliSkillBarCallout (uint32_t agent, uint32_t hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    SendWords(28, agent, hotKey);
}

// Flags are placed only on a game map. On any other map kind the call does nothing and the caller
// is not told.
void CharCliCompassFlagAgent (uint32_t agent, const MapPoint & point) {
    if (IsGameMap())
        CCharMsgWriter(30).Word(agent).Vec2(point.x, point.y).Word(point.plane).Send();
}

void CharCliCompassFlagAll (const MapPoint & point) {
    if (IsGameMap())
        CCharMsgWriter(31).Vec2(point.x, point.y).Word(point.plane).Send();
}

// Returns 0 once the request is sent. Outside an outpost nothing is sent and the current map kind
// is returned instead, so the caller can tell why it was refused.
uint32_t CharCliHeroAdd (uint32_t hero) {
    ASSERT(hero < CHAR_HEROES && "hero < HEROES");
    ASSERT(hero != CHAR_HERO_UNUSED && "hero != HERO_UNUSED");
    const uint32_t map = MissionCliGetMap();
    if (map != MISSION_CLI_MAP_OUTPOST)
        return map;
    SendWord(35, hero);
    return 0;
}

uint32_t CharCliHeroKick (uint32_t hero) {
    // The upper bound is inclusive here, unlike in CharCliHeroAdd: the value CHAR_HEROES itself
    // may be kicked but not added. Keep the two limits different when editing either.
    ASSERT(hero <= CHAR_HEROES && "hero <= HEROES");
    ASSERT(hero != CHAR_HERO_UNUSED && "hero != HERO_UNUSED");
    const uint32_t map = MissionCliGetMap();
    if (map != MISSION_CLI_MAP_OUTPOST)
        return map;
    SendWord(36, hero);
    return 0;
}

void CharCliSendMsg37 (uint32_t value) {
    // Any nonzero value is reduced to 1 before sending, so 7 and 1 produce the same message.
    SendWord(37, value ? 1 : 0);
}

void CharCliEffectCallout (uint32_t a, uint32_t b) {
    SendWords(38, a, b);
}

void CharCliEffectCalloutAgent (uint32_t agent, uint32_t value) {
    SendWords(39, agent, value);
}

void CharCliSendCallout (uint32_t kind, uint32_t subject) {
    SendWords(40, kind, subject);
}

void CharCliSkillMonitorCallout (uint32_t agent, uint32_t value) {
    SendWords(42, agent, value);
}

void CharCliWeaponSetCallout (uint32_t agent, uint32_t item, uint32_t item2) {
    CCharMsgWriter(43).Word(agent).Word(item).Word(item2).Send();
}

void CharCliSendMsg46 () {
    if (IsAlive())
        SendNothing(46);
}

// A controlled character is enough here; a dead one may still send the request, unlike the senders
// that use IsAlive.
void CharCliEffectDrop (uint32_t effect) {
    if (Controlled())
        SendWord(47, effect);
}

void CharCliCompassDraw (uint32_t value, unsigned knotCount, const int16_t knots[][2]) {
    // The count must be checked before the loop, since packed has a fixed size on the stack. Only
    // its first knotCount entries are filled, and only those are sent.
    ASSERT(knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT && "knotCount <= arrsize(message.knotData)");
    uint32_t packed[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    // Each knot becomes one word, with element 0 in the low half and element 1 in the high half.
    // The uint16_t casts stop a negative value from spreading its sign over the other half: the
    // knot (-1, 2) packs to 0x0002FFFF.
    for (unsigned i = 0; i < knotCount; ++i)
        packed[i] = (uint32_t)(uint16_t)knots[i][1] << 16 | (uint16_t)knots[i][0];
    CCharMsgWriter(49).Word(value).Array(knotCount, packed).Send();
}

//============================================================================
// Items
//============================================================================
void CharCliItemDrop (uint32_t item, uint32_t quantity) {
    if (IsGameMap())
        SendWords(50, item, quantity);
}

// Sends the same message 50 as CharCliItemDrop with the quantity fixed at 1, but reports a
// refusal: off a game map it returns the current map kind, otherwise 0.
uint32_t CharCliItemDropOne (uint32_t item) {
    const uint32_t map = MissionCliGetMap();
    if (map != MISSION_CLI_MAP_GAME)
        return map;
    SendWords(50, item, 1);
    return 0;
}

// Returns 1 when there is no bundle to drop and 0 once the request is sent. The character pointer
// is tested first because the slot and type tests read through it. Being dead is not a reason for
// refusal here.
uint32_t CharCliBundleDrop () {
    const CharCliCharacter * character = Controlled();
    // A carried bundle: an item of type 6 in slot 0.
    if (!character || !character->m_equipment[0] || character->m_weaponType != CHAR_ITEM_TYPE_BUNDLE)
        return 1;
    SendNothing(52);
    return 0;
}

void CharCliSendMsg53 (uint32_t value) {
    SendWord(53, value);
}

void CharCliItemEquip (uint32_t item) {
    SendWord(54, item);
}

void CharCliItemEquipTo (uint32_t item, uint32_t slot) {
    SendWords(55, item, slot);
}

void CharCliWeaponSetSwitch (uint32_t slot) {
    SendWord(56, slot);
}

//============================================================================
// Guilds, dialogs and vendors (alive only)
//============================================================================
void CharCliGuildAddService (uint32_t kind, uint32_t service, unsigned count, const uint32_t items[]) {
    // The count is asserted before the alive check, so the limit holds for callers even when
    // nothing would be sent.
    ASSERT(count <= CHAR_GUILD_SERVICE_ITEMS);
    if (IsAlive())
        CCharMsgWriter(58).Word(kind).Word(service).Array(count, items).Send();
}

void CharCliGuildAdjustFaction (uint32_t a, uint32_t b, uint32_t c) {
    if (IsAlive())
        CCharMsgWriter(59).Word(a).Word(b).Word(c).Send();
}

void CharCliGuildRegister (uint32_t kind, const wchar_t name[], const wchar_t tag[]) {
    if (IsAlive())
        CCharMsgWriter(60).Word(kind).String(name).String(tag).Send();
}

// The design must hold CHAR_TABARD_VALUES words, as the loop reads that many whatever the caller
// passes. They follow the kind in array order, one word each, and the message goes out only at the
// final Send.
void CharCliGuildSetTabard (uint32_t kind, const uint32_t design[CHAR_TABARD_VALUES]) {
    if (!IsAlive())
        return;
    CCharMsgWriter msg(62);
    msg.Word(kind);
    for (unsigned i = 0; i < CHAR_TABARD_VALUES; ++i)
        msg.Word(design[i]);
    msg.Send();
}

// Returns 0 when the answer was sent and 1 when no living character is there to give it.
uint32_t CharCliDialogSendAnswer (uint32_t answer) {
    if (!IsAlive())
        return 1;
    SendWord(65, answer);
    return 0;
}

// Uses message 89, the same one CharCliNpcAction sends, with the same alive check. A change to
// that message's shape has to be made in both.
void CharCliGadgetDialogSendAnswer (uint32_t answer) {
    if (IsAlive())
        SendWord(89, answer);
}

void CharCliSkillPlace (uint32_t value) {
    if (IsAlive())
        SendWord(66, value);
}

void CharCliTemplateSkillsApply (uint32_t agent, uint32_t value) {
    SendWords(71, agent, value);
}

void CharCliWatchAgent (uint32_t agent) {
    SendWord(72, agent);
}

void CharCliSendMsg73 (uint32_t value) {
    SendWord(73, value);
}

void CharCliWatchPlayer (uint32_t player) {
    SendWord(74, player);
}

void CharCliSendPrefBlock (unsigned bytes, const void * data) {
    ASSERT(bytes <= CHAR_PREF_BLOCK_BYTES && "bytes <= sizeof(message.data)");
    // A null pointer is accepted only together with a length of zero.
    ASSERT(data || !bytes);
    CharCliStandIn & standIn = CharCliGetStandIn();
    standIn.lastPrefs.Assign((const uint8_t *)data, bytes);
    // The block is recorded and counted before the character check, so lastPrefs and prefSends
    // change on every call, even when no message leaves because no character is controlled.
    ++standIn.prefSends;
    if (Controlled())
        CCharMsgWriter(75).Array(bytes, data).Send();
}

void CharCliMoveToPoint (const MapPoint & point) {
    // The bounds first: a point off the map is dropped even for a living character.
    if (IsInBounds(point) && IsAlive())
        CCharMsgWriter(78).Vec2(point.x, point.y).Word(point.plane).Send();
}

// Sends the short message 80 when neither side has quantities left to state, and message 83 with a
// byte per item otherwise. Without a controlled character it returns 0 and sends nothing, so 0
// does not prove that a message went out.
uint32_t CharCliTransact (uint32_t type, uint32_t goldGiven, unsigned giveCount, const uint32_t giveItems[],
    const uint32_t giveQuantities[], uint32_t goldReceived, unsigned recvCount, const uint32_t recvItems[],
    const uint32_t recvQuantities[]) {
    const CharCliCharacter * character = Controlled();
    if (!character)
        return 0;
    if (character->m_status & CHAR_STATUS_DEAD)
        return ~character->m_status >> 4;
    // Quantities that all match what the items hold say nothing.
    if (giveQuantities) {
        // The loop stops at the first difference. With stacks of 5 and 10, quantities {5, 10} are
        // dropped as redundant, while {5, 3} are kept. An empty give list matches trivially, so
        // its quantities are dropped too.
        bool allMatch = true;
        for (unsigned i = 0; i < giveCount && allMatch; ++i)
            allMatch = ItemCliGetQuantity(giveItems[i]) == giveQuantities[i];
        if (allMatch)
            giveQuantities = nullptr;
    }
    // Both counts must be within the limit before the byte arrays below are filled, as they are
    // sized by the same constant.
    ASSERT(giveCount <= CHAR_MAX_TRANSACT_ITEM_COUNT && "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    ASSERT(recvCount <= CHAR_MAX_TRANSACT_ITEM_COUNT && "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    if (!giveQuantities && !recvQuantities) {
        CCharMsgWriter(80).Word(type).Word(goldGiven).Array(giveCount, giveItems).Word(goldReceived)
            .Array(recvCount, recvItems).Send();
        return 0;
    }
    // Quantities travel as single bytes, so they must be at most 255 to arrive unchanged. A side
    // without quantities gets 1 for each item: giving {3} from a stack of 5 with no receive
    // quantities sends 3 on one side and ones on the other.
    uint8_t giveBytes[CHAR_MAX_TRANSACT_ITEM_COUNT], recvBytes[CHAR_MAX_TRANSACT_ITEM_COUNT];
    for (unsigned i = 0; i < giveCount; ++i)
        giveBytes[i] = giveQuantities ? (uint8_t)giveQuantities[i] : 1;
    for (unsigned i = 0; i < recvCount; ++i)
        recvBytes[i] = recvQuantities ? (uint8_t)recvQuantities[i] : 1;
    // Each byte array follows its item array and uses the same count, so entry i of one belongs to
    // entry i of the other.
    CCharMsgWriter(83).Word(type).Word(goldGiven).Array(giveCount, giveItems).Array(giveCount, giveBytes)
        .Word(goldReceived).Array(recvCount, recvItems).Array(recvCount, recvBytes).Send();
    return 0;
}

void CharCliSendMsg81 (uint32_t value) {
    if (IsAlive())
        SendWord(81, value);
}

// For a dead or absent character this returns before the counts are asserted. Both item lists
// share the transaction limit, and the flag is sent as exactly 0 or 1.
void CharCliTradeQuote (uint32_t kind, bool flag, uint32_t gold, unsigned count, const uint32_t items[],
    uint32_t gold2, unsigned count2, const uint32_t items2[]) {
    if (!IsAlive())
        return;
    ASSERT(count <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    ASSERT(count2 <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    CCharMsgWriter(82).Word(kind).Word(flag ? 1 : 0).Word(gold).Array(count, items).Word(gold2)
        .Array(count2, items2).Send();
}

void CharCliSetAccountName (uint32_t kind, const wchar_t name[]) {
    if (IsAlive())
        CCharMsgWriter(84).Word(kind).String(name).Send();
}

void CharCliItemMove (uint32_t a, uint32_t b, uint32_t c) {
    CCharMsgWriter(85).Word(a).Word(b).Word(c).Send();
}

void CharCliItemMoveAgent (uint32_t agent, uint32_t a, uint32_t b, uint32_t c) {
    CCharMsgWriter(86).Word(agent).Word(a).Word(b).Word(c).Send();
}

void CharCliNpcAction (uint32_t value) {
    if (IsAlive())
        SendWord(89, value);
}

void CharCliChangeAppearance (uint32_t appearance) {
    SendWord(91, appearance);
}

void CharCliSendMsg93 (uint32_t a, uint32_t b) {
    SendWords(93, a, b);
}

void CharCliTitleShow (uint32_t title) {
    SendWord(94, title);
}

void CharCliTitleHide () {
    SendNothing(95);
}

void CharCliSkillCaptureCancel () {
    SendNothing(96);
}

void CharCliSkillCaptureChoose (uint32_t skill) {
    SendWord(97, skill);
}

void CharCliCreateSend102 (uint32_t a, uint32_t b) {
    SendWords(102, a, b);
}

void CharCliVote (const wchar_t name[], uint32_t vote) {
    // Votes are numbered from 0, so CHAR_VOTES itself is already out of range.
    ASSERT(vote < CHAR_VOTES);
    CCharMsgWriter(199).String(name).Word(vote).Send();
}

//============================================================================
// The controlled character's state
//============================================================================
void CharCliControlledGetMoveDir (MathVec2 * out) {
    // Without a controlled character the caller still gets a defined result, the zero vector, so
    // out is written on every call.
    const CharCliCharacter * character = Controlled();
    *out = character ? character->m_moveDir : MathVec2 { 0, 0 };
}

bool CharCliControlledWasPushedRecently () {
    const CharCliCharacter * character = Controlled();
    // A push time of 0 means no push is recorded and must be tested before the subtraction, or a
    // clock still below 2500 would report a push that never happened. For a push at 10000 the
    // answer is true at 12499 and false at 12500.
    return character && character->m_pushedMs && AgentGetSyncTime() - character->m_pushedMs < PUSHED_RECENT_MS;
}

bool CharCliControlledIsMoveLocked () {
    const CharCliCharacter * character = Controlled();
    return character && (character->m_flags & CHAR_FLAG_MOVE_LOCKED);
}
