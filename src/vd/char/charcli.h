// The character client: the characters of the world and the controlled character's
// state, kept in a CharCliContext in slot 11 of the property context, and what it sends
// the game server on channel 0.
//
// The record of preference sends (CharCliGetStandIn) lets the interface's tests read
// what was sent.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

struct CharCliContext;
struct MapPoint;
struct MathVec2;

// The procedures of property-context slot 11 (a null context is ignored by Destroy).
CharCliContext * CharCliContextCreate ();
void             CharCliContextDestroy (CharCliContext * context);
// Clears the game state of the current context when the game-server connection ends;
// the score, title tiers, location, map and mission bits and the character objects stay.
void             CharCliContextReset ();

// The value of field (below 8) of a packed appearance word: 0 face, 1 hair colour,
// 2 hair style, 3 primary profession, 4 race, 5 height, 6 sex, 7 skin colour.
uint32_t CharCliAppearanceDecode (unsigned field, uint32_t appearance);
// The value placed in field's bits of a packed appearance word (cut to the field's width).
uint32_t CharCliAppearanceEncode (unsigned field, uint32_t value);
const unsigned CHAR_APPEARANCE_PROFESSION = 3;

// Broadcast when an agent's professions changed (message 184): UiMsgProfessionChanged.
const uint32_t UI_MSG_PROFESSION_CHANGED = 0x1000004E;
struct UiMsgProfessionChanged {
    uint32_t agent;
    uint32_t primary;
    uint32_t secondary;
};

// The mission bit sets of the controlled character: bit (map % 32) of word (map / 32)
// for each map, set 0 and set 2 with their word counts (0 words: none).
const uint32_t * CharCliGetMissionBits0 (unsigned * words);
const uint32_t * CharCliGetMissionBits2 (unsigned * words);
// (bit of set 0) x 2 + (bit of set 1): non-zero when the map is in either.
unsigned CharCliTestMissionBits01 (uint32_t map);
// Whether the character completed the quest.
bool CharCliIsQuestCompleted (uint32_t quest);

//============================================================================
// Players, monster classes and character agents
//============================================================================
// Words 0-7 of a class: the shape the class queries return for both bases. Word 3 of
// a player is its packed appearance, word 4 its flags (8 reported, 0x800 PvP), word 6
// a value of the player's data; word 4 of a monster class its class flags.
struct CharCliClassData { uint32_t words[8]; };
const uint32_t CHAR_CLASS_FLAG_ALLY_1   = 0x10;
const uint32_t CHAR_CLASS_FLAG_ALLY_2   = 0x20;
const uint32_t CHAR_CLASS_FLAG_KIND_5   = 0x100;
const uint32_t CHAR_CLASS_FLAG_KIND_6   = 0x200;
const uint32_t CHAR_PLAYER_FLAG_REPORTED = 0x8;
const uint32_t CHAR_PLAYER_FLAG_PVP     = 0x800;

// Player ids carry no class bits: one that does is refused (0 or null) by every query.
// Queries that grow the player table give 0 or a zero block for an id past its cap.
// The local player's agent (the player row of MissionCliGetPlayerId); before the server
// names one (character creation), the agent an integer agent value of kind 64 named; 0
// when neither is known.
uint32_t                 CharCliAgentGetControlled ();
uint32_t                 CharCliPlayerGetAgent (uint32_t player);
const CharCliClassData * CharCliPlayerGetData (uint32_t player);
// These three never grow the table: null or 0 beyond it.
const wchar_t *          CharCliPlayerGetName (uint32_t player);
const wchar_t *          CharCliPlayerGetDisplayName (uint32_t player);   // coded
uint32_t                 CharCliPlayerGetTitle (uint32_t player);
// Whether the player has a relation record of a state below 2 (false for none).
bool                     CharCliPlayerIsRelationClose (uint32_t player);
// The relation record of the player's group (its leader's): the player it names and its
// count (the state word). False, leaving both alone, when the player has none.
bool                     CharCliPlayerQueryRelation (uint32_t player, uint32_t * named, uint32_t * count);
// The lowest player id from 1 whose name is exactly name; 0 when none (or name null).
uint32_t                 CharCliPlayerFindByName (const wchar_t name[]);
bool                     CharCliIsPvpCharacter ();
// The data block of a class word (0x2... monster class, 0x3... player); never null: a
// zero block for another base or an id past its cap.
const CharCliClassData * CharCliClassGetData (uint32_t classWord);
// The class block of the agent's effective class (the override class when set), or of
// its class alone; a zero block for an agent that is no character.
const CharCliClassData * CharCliAgentGetClassData (uint32_t agent);
const CharCliClassData * CharCliAgentGetBaseClassData (uint32_t agent);
uint32_t                 CharCliAgentGetCompositeVariant (uint32_t agent);
uint32_t                 CharCliAgentGetLabelWord (uint32_t agent);
// The composite dwords of a monster-class agent that its hidden mask lets through, one
// at a time from cursor 0; false at the end (and for players and unknown agents).
bool                     CharCliCharacterEnumCompositeData (uint32_t agent, unsigned * cursor, uint32_t * dword);
uint32_t                 CharCliAgentGetCompositeData (uint32_t agent);
const unsigned           CHAR_COMPOSITE_ITEM_SLOTS = 5;
uint32_t                 CharCliAgentGetCompositeItem (uint32_t agent, unsigned slot);       // slot < 5
uint32_t                 CharCliAgentGetCompositeItemColor (uint32_t agent, unsigned slot);
// The carried bundle (slot 0's item while it is of type 6), 0 when none.
uint32_t                 CharCliAgentGetBundle (uint32_t agent);
// The item shown in prop 0..8 (other props assert); 0 for an unknown agent.
const unsigned           CHAR_PROPS = 9;
uint32_t                 CharCliAgentGetProp (uint32_t agent, unsigned prop);
// How the agent relates to the local player: 1 ally, 2 animal, 3 hostile, 4..6 other
// non-hostile kinds; 0 for an agent that is no character.
uint32_t                 CharCliAgentGetRelation (uint32_t agent);
bool                     CharCliRelationIsNonHostile (uint32_t kind);
// Display records (an agent's party and monster class in the current game).
bool                     CharCliAgentIsListed (uint32_t agent);
// Whether the agent is one of the own party's agents that the display records (message
// 171) brought in; false without a party.
bool                     CharCliIsPartyAgent (uint32_t agent);
// The monster class block named by the agent's display record; null without one.
const CharCliClassData * CharCliDisplayGetClass (uint32_t agent);
// The watch set in ascending order, from cursor 0; false after the last.
bool                     CharCliListedAgentEnum (unsigned * cursor, uint32_t * agent);
// The local player's display name, null when none is set.
const wchar_t *          CharCliGetDisplayNameOverride ();
void                     CharCliExperienceGetSkillRange (uint32_t experience, uint32_t * lower, uint32_t * upper);

// What the handlers broadcast (payloads valid during the broadcast).
const uint32_t UI_MSG_CHAR_AGENT_NAMED      = 0x1000001E;   // const UiMsgCharAgentName *
const uint32_t UI_MSG_ACCT_NAME_CREATED     = 0x1000002A;   // const CharCliAcctNameData *
const uint32_t UI_MSG_ACCT_NAME_CHANGED     = 0x1000002B;   // const CharCliAcctNameData *
const uint32_t UI_MSG_ACCT_VALUES_CHANGED   = 0x1000002C;   // const CharCliAcctNameData *
const uint32_t UI_MSG_CHAR_AGENT_LISTED     = 0x10000036;   // const uint32_t * agent
const uint32_t UI_MSG_CHAR_AGENT_FORGOTTEN  = 0x10000037;   // const uint32_t * agent
const uint32_t UI_MSG_CHAR_PLAYER_TITLE     = 0x10000064;   // const UiMsgCharPlayerTitle *
struct UiMsgCharAgentName {
    uint32_t        agent;
    const wchar_t * name;       // coded
};
struct UiMsgCharAgentValue {
    uint32_t agent;
    uint32_t value;
};
struct UiMsgCharPlayerTitle {
    uint32_t player;
    uint32_t title;
};

// The account-name record of the controlled character's account (server messages 49-51);
// null before the server sends it.
const unsigned CHAR_ACCT_NAME_CHARS = 32;
struct CharCliAcctNameData {
    wchar_t  name[CHAR_ACCT_NAME_CHARS];
    uint32_t values[6];
    uint32_t reserved;
};
const CharCliAcctNameData * CharCliGetAcctNameData ();
// The character name of a player id (as CharCliPlayerGetName); null for an unknown player.
const wchar_t *             CharCliPlayerGetCharName (uint32_t player);

struct CharCliStandIn {
    unsigned            prefSends;
    TArray<uint8_t>     lastPrefs;
};
CharCliStandIn & CharCliGetStandIn ();
void             CharCliStandInReset ();

//============================================================================
// Requests of the player (client messages of game channel 0). Checks made before a send:
// "alive" needs a controlled character that is not dead, "controlled" one dead or alive,
// "game map" and "outpost" the current map's kind (MissionCliGetMap). Refusals are
// silent; an operation that returns a map kind returns 0 when it sent. The limits
// asserted are the callers' own. Nothing goes out without a game-server connection.
//============================================================================
const unsigned CHAR_AI_MODES                 = 3;
const unsigned CHAR_HEROES                   = 38;
const unsigned CHAR_HERO_UNUSED              = 0;
const unsigned CHAR_VOTES                    = 6;
const unsigned CHAR_MAX_TRANSACT_ITEM_COUNT  = 16;
const unsigned CHAR_GUILD_SERVICE_ITEMS      = 4;
const unsigned CHAR_TABARD_VALUES            = 7;
const unsigned CHAR_PREF_BLOCK_BYTES         = 256;

// Posted by the quest activation: 0x1000014B (no data) when no quest is active any more,
// 0x1000014C with a CharCliQuestMarker when the activated quest's marker is known.
const uint32_t CHAR_UI_MSG_QUEST_CLEARED = 0x1000014B;
const uint32_t CHAR_UI_MSG_QUEST_MARKER  = 0x1000014C;
struct CharCliQuestMarker {
    uint32_t quest;
    float    x;
    float    y;
    uint32_t plane;
    uint32_t reserved;
    uint32_t map;
    uint32_t flags;
};

// The quest must be in the quest log (asserted) for these three.
void     CharCliQuestAbandon (uint32_t quest);
void     CharCliQuestRequestInfo (uint32_t quest);
// Makes the quest active at once; asks the server for its marker when none is known.
void     CharCliQuestSetActive (uint32_t quest);
void     CharCliQuestClearActive ();
void     CharCliAgentSetAiMode (uint32_t agent, uint32_t mode);          // mode < 3
void     CharCliAgentCommandTarget (uint32_t agent, uint32_t target);
void     CharCliAgentCommandCancel (uint32_t agent);
void     CharCliSkillBarCallout (uint32_t agent, uint32_t hotKey);       // hotKey < 8
void     CharCliCompassFlagAgent (uint32_t agent, const MapPoint & point);  // game map
void     CharCliCompassFlagAll (const MapPoint & point);                 // game map
// Outpost only: 1 <= hero < 38 for adding, <= 38 for kicking.
uint32_t CharCliHeroAdd (uint32_t hero);
uint32_t CharCliHeroKick (uint32_t hero);
void     CharCliSendMsg37 (uint32_t value);
void     CharCliEffectCallout (uint32_t a, uint32_t b);
void     CharCliEffectCalloutAgent (uint32_t agent, uint32_t value);
void     CharCliSendCallout (uint32_t kind, uint32_t subject);
void     CharCliSkillMonitorCallout (uint32_t agent, uint32_t value);
void     CharCliWeaponSetCallout (uint32_t agent, uint32_t item, uint32_t item2);
void     CharCliSendMsg46 ();                                            // alive
void     CharCliEffectDrop (uint32_t effect);                            // controlled
// At most 16 knots {x, y}, each sent as (y << 16) | x.
void     CharCliCompassDraw (uint32_t value, unsigned knotCount, const int16_t knots[][2]);
void     CharCliItemDrop (uint32_t item, uint32_t quantity);             // game map
uint32_t CharCliItemDropOne (uint32_t item);                             // game map
// Controlled and carrying a bundle: 0 when sent, else 1.
uint32_t CharCliBundleDrop ();
void     CharCliSendMsg53 (uint32_t value);
void     CharCliItemEquip (uint32_t item);
void     CharCliItemEquipTo (uint32_t item, uint32_t slot);
void     CharCliWeaponSetSwitch (uint32_t slot);
// Alive: the guild's services (at most 4 items), faction, registration (name cut to 31
// characters, tag to 5) and tabard (seven design values). The gold paid comes first, as
// the wire has it; the faction's first word is 0, then the faction and the points.
void     CharCliGuildAddService (uint32_t price, uint32_t service, unsigned count, const uint32_t items[]);
void     CharCliGuildAdjustFaction (uint32_t a, uint32_t faction, uint32_t points);
void     CharCliGuildRegister (uint32_t price, const wchar_t name[], const wchar_t tag[]);
void     CharCliGuildSetTabard (uint32_t price, const uint32_t design[CHAR_TABARD_VALUES]);
// Alive: 0 when sent, else 1 (nothing sent).
uint32_t CharCliDialogSendAnswer (uint32_t answer);
void     CharCliGadgetDialogSendAnswer (uint32_t answer);                // alive: a gadget's dialog
void     CharCliSkillPlace (uint32_t value);                             // alive
void     CharCliTemplateSkillsApply (uint32_t agent, uint32_t value);
void     CharCliWatchAgent (uint32_t agent);
void     CharCliSendMsg73 (uint32_t value);
void     CharCliWatchPlayer (uint32_t player);
// The character preference block (at most 256 bytes), sent while a character is
// controlled; the tests' record counts every call.
void     CharCliSendPrefBlock (unsigned bytes, const void * data);
// In the map's half-open rectangle first, then alive.
void     CharCliMoveToPoint (const MapPoint & point);
// A trade transaction (at most 16 items each way). Without a controlled character 0 and
// nothing sent; a dead one returns non-zero. Quantity lists (null: none) that all match
// the given items' quantities are dropped; with any list left the message carries one
// quantity byte per item (1 where a side has no list), else it carries none. 0 when sent.
uint32_t CharCliTransact (uint32_t type, uint32_t goldGiven, unsigned giveCount, const uint32_t giveItems[],
             const uint32_t giveQuantities[], uint32_t goldReceived, unsigned recvCount, const uint32_t recvItems[],
             const uint32_t recvQuantities[]);
void     CharCliSendMsg81 (uint32_t value);                              // alive
void     CharCliTradeQuote (uint32_t kind, bool flag, uint32_t gold, unsigned count, const uint32_t items[],
             uint32_t gold2, unsigned count2, const uint32_t items2[]);  // alive
void     CharCliSetAccountName (uint32_t kind, const wchar_t name[]);    // alive; cut to 121
void     CharCliItemMove (uint32_t a, uint32_t b, uint32_t c);
void     CharCliItemMoveAgent (uint32_t agent, uint32_t a, uint32_t b, uint32_t c);
void     CharCliNpcAction (uint32_t value);                              // alive
void     CharCliChangeAppearance (uint32_t appearance);
void     CharCliSendMsg93 (uint32_t a, uint32_t b);
void     CharCliTitleShow (uint32_t title);
void     CharCliTitleHide ();
void     CharCliSkillCaptureCancel ();
void     CharCliSkillCaptureChoose (uint32_t skill);
// Character creation's two values (a chapter and a profession); the server answers with
// the agent's professions (184).
void     CharCliCreateSend102 (uint32_t a, uint32_t b);
void     CharCliVote (const wchar_t name[], uint32_t vote);             // vote < 6; name cut to 31

// The controlled character's walking direction (zero without one), whether the server
// pushed it within the last 2500 ms, and whether the server locked its movement.
void     CharCliControlledGetMoveDir (MathVec2 * out);
bool     CharCliControlledWasPushedRecently ();
bool     CharCliControlledIsMoveLocked ();

//============================================================================
// The controlled character (the local player's): walking, turning and acting. Each
// operation does nothing without a controlled character, and all but CharCliStop,
// CharCliSetKeyWalk and world action 0 nothing while it is dead.
//============================================================================
// Posted: 0x10000021 when the local player takes control of a character (the player id
// as data), 0x1000004F when the controlled character stops for an action (no data),
// 0x10000031 / 0x10000032 with a CharCliBundleChange when a character takes up or puts
// down a bundle, CHAR_UI_MSG_HERO_DEACTIVATED when an agent's active hero goes with the
// agent.
const uint32_t CHAR_UI_MSG_CONTROLLED      = 0x10000021;
const uint32_t CHAR_UI_MSG_STOPPED         = 0x1000004F;
const uint32_t CHAR_UI_MSG_BUNDLE_TAKEN    = 0x10000031;
const uint32_t CHAR_UI_MSG_BUNDLE_DROPPED  = 0x10000032;
struct CharCliBundleChange {
    uint32_t agent;
    uint32_t item;              // 0 when dropped
};

// Walks along direction x lengthFactor (a path through the walkable area); the keys'
// axes (their signs) give the direction code 1..8 and so the walking speed. A walk that
// finds no way stops the character (taking the server's world when it stands off the
// walkable area). With report, client message 67 tells the server. False when it did
// not walk.
bool CharCliWalkDirection (const MathVec2 & direction, float lengthFactor, int forward, int side, bool report);
// Walks the path to a point of the map's rectangle (others are ignored) and sends client
// message 68; false when it did not walk.
bool CharCliWalkToPoint (const MapPoint & point);
// Key turning at rotation (-1..1; 0 ends it); a standing character reports each change
// (client message 70).
void CharCliTurn (float rotation);
void CharCliFaceDirection (const MathVec2 & direction);
// Stops the character and reports where it stands (client message 77), unless that is
// within 1 unit of the last report on the same plane.
void CharCliReportPosition ();
void CharCliSetKeyWalk (bool on);
// Stops the character before an action.
void CharCliStop ();
// The interface's world actions 0..5 on a target, each with the value its message
// carries: 0 client message 44 (game maps only), 1 57, 2 63, 3 69, 5 87; 4 sends nothing.
const uint32_t CHAR_WORLD_ACTIONS = 6;
void CharCliWorldAction (uint32_t action, uint32_t target, uint32_t value);
// The game view's agent action (client message 88) and item action (79).
void CharCliWorldActionAgent (uint32_t target, uint32_t value);
void CharCliWorldActionItem (uint32_t item);
// The coded name of a character agent: the controlled one's display name override, the
// agent's own name, its active hero's, its class's; text 3 for an agent that is no
// character; null when none is known.
const wchar_t * CharCliAgentGetName (uint32_t agent);
// Removes an agent from the attribute, buff, hero, pet, profession, skill-bar and
// agent-word records.
void CharCliAgentRemove (uint32_t agent);

//============================================================================
// A character's build and company: attribute states, professions and morale, the hero
// pool and pets, the observer focus, the match score and player links. The server owns
// every value; only the local player's attribute changes are predicted. Queries of an
// agent without a record answer null, 0 or profession 11 (none); the client operations
// named "agent must have a state" do nothing without one.
//============================================================================
const uint32_t CHAR_PROFESSION_NONE = 11;

// UI messages of this group (payload in braces; "as data": the value itself).
const uint32_t CHAR_UI_MSG_ATTRIB_UNLISTED   = 0x1000002D;   // CharCliAttribNotice {agent, attrib}
const uint32_t CHAR_UI_MSG_ATTRIB_POINTS     = 0x1000002E;   // CharCliAttribNotice {agent, points}
const uint32_t CHAR_UI_MSG_ATTRIB_TOTAL      = 0x1000002F;   // CharCliAttribNotice {agent, total}
const uint32_t CHAR_UI_MSG_ATTRIB_CHANGED    = 0x10000030;   // CharCliAttribChanged
const uint32_t CHAR_UI_MSG_HERO_ACTIVATED    = 0x10000038;   // const CharCliActiveHero *
const uint32_t CHAR_UI_MSG_HERO_ADDED        = 0x10000039;   // const CharCliHeroData *
const uint32_t CHAR_UI_MSG_HERO_AI_MODE      = 0x1000003A;   // const CharCliActiveHero *
const uint32_t CHAR_UI_MSG_HERO_DEACTIVATED  = 0x1000003B;   // const CharCliActiveHero * (a copy)
const uint32_t CHAR_UI_MSG_HERO_DISABLED     = 0x1000003C;   // const CharCliHeroData *
const uint32_t CHAR_UI_MSG_HERO_ENABLED      = 0x1000003D;   // const CharCliHeroData *
const uint32_t CHAR_UI_MSG_HERO_VALUE        = 0x1000003E;   // const CharCliHeroData *
const uint32_t CHAR_UI_MSG_HERO_TARGET       = 0x1000003F;   // const CharCliActiveHero *
const uint32_t CHAR_UI_MSG_MORALE            = 0x10000047;   // CharCliAgentPair {agent, morale}
const uint32_t CHAR_UI_MSG_PLAYER_LINK       = 0x10000048;   // the player id as data
const uint32_t CHAR_UI_MSG_PET_ADDED         = 0x10000049;   // CharCliAgentPair {agent, mode}
const uint32_t CHAR_UI_MSG_PET_REMOVED       = 0x1000004A;   // the agent id as data
const uint32_t CHAR_UI_MSG_PET_AI_MODE       = 0x1000004B;   // CharCliAgentPair {agent, mode}
const uint32_t CHAR_UI_MSG_PET_TARGET        = 0x1000004C;   // CharCliAgentPair {agent, target}
const uint32_t CHAR_UI_MSG_SECONDARY_BITS    = 0x1000004D;   // CharCliAgentPair {agent, bits}
const uint32_t CHAR_UI_MSG_HERO_MOVE_POINT   = 0x1000009E;   // CharCliHeroMovePoint
const uint32_t CHAR_UI_MSG_PET_RENAMED       = 0x100000AB;   // the agent id as data
const uint32_t CHAR_UI_MSG_OBSERVER_TEAMS    = 0x1000010C;   // CharCliObserverTeams
const uint32_t CHAR_UI_MSG_SCORE_SET         = 0x10000159;   // no data
const uint32_t CHAR_UI_MSG_SCORE_SLICE       = 0x1000015A;   // const uint32_t * slice count

struct CharCliAgentPair {
    uint32_t agent;
    uint32_t value;
};
typedef CharCliAgentPair CharCliAttribNotice;

// A point that may be unset: x = y = +infinity.
struct CharCliPoint {
    float    x;
    float    y;
    uint32_t plane;
    uint32_t reserved;
};

// Attribute states -----------------------------------------------------------
struct CharCliAttribEntry {
    uint32_t attrib;
    uint32_t baseValue;         // rank bought
    uint32_t value;             // rank with bonuses
    uint32_t refund;            // points back when lowered by one; 0 at rank 0
    uint32_t cost;              // points to raise by one; CHAR_ATTRIB_NO_RAISE when it cannot be
};
const uint32_t CHAR_ATTRIB_NO_RAISE = 0xFFFFFFFF;
struct CharCliAttribChanged {
    uint32_t                   agent;
    const CharCliAttribEntry * entry;
};

// Null without a state or for attrib 51 or more.
const CharCliAttribEntry * CharCliAttribGet (uint32_t agent, uint32_t attrib);
int32_t                    CharCliAttribGetPointsAvail (uint32_t agent);    // 0 without a state
uint32_t                   CharCliAttribGetPointsTotal (uint32_t agent);
bool                       CharCliAttribHasState (uint32_t agent);
// The listed attributes in ascending order, from cursor 0; null after the last.
const CharCliAttribEntry * CharCliAttribEnum (uint32_t agent, unsigned * cursor);
// Predicted at once, sent with a sequence number (client messages 15 and 14) and kept
// pending until the server confirms it. attrib < 51 (asserted). A raise that cannot be
// paid, a rank that cannot go up or down, or an agent without a state does nothing.
void CharCliAttribIncrease (uint32_t agent, uint32_t attrib);
void CharCliAttribDecrease (uint32_t agent, uint32_t attrib);
// Sends ranks for count attributes (client message 16, at most 16) without predicting
// them; the agent must have a state.
void CharCliAttribSendAll (uint32_t agent, unsigned count, const uint32_t attribs[], const uint32_t ranks[]);

// Professions and morale -------------------------------------------------------
uint32_t CharCliAgentGetPrimaryProfession (uint32_t agent);      // 11 without a record
uint32_t CharCliAgentGetSecondaryProfession (uint32_t agent);    // 11 without a record
uint32_t CharCliAgentGetSecondaryBits (uint32_t agent);          // 0 without a record
uint32_t CharCliAgentIsPvp (uint32_t agent);                     // 0 without a record
bool     CharCliAgentHasProfession (uint32_t agent, uint32_t profession);
uint32_t CharCliAgentGetMorale (uint32_t agent);                 // 0 without a node
uint32_t CharCliAgentGetCounter (uint32_t agent);                // its agent word; 0 without one

// Heroes and pets --------------------------------------------------------------
const unsigned CHAR_HERO_NAME_CHARS = 20;
const unsigned CHAR_HERO_BODY_SLOTS = 5;
struct CharCliActiveHero {
    uint32_t     hero;
    uint32_t     agent;         // key
    uint32_t     inventory;
    uint32_t     aiMode;
    CharCliPoint movePoint;     // unset: +infinity
    uint32_t     target;
};
struct CharCliHeroData {
    uint32_t hero;              // key
    uint32_t agentId;           // while active, else 0
    uint32_t level;
    uint32_t data[4];
    uint32_t data5;
    uint32_t flags;             // CHAR_HERO_FLAG_DISABLED
    uint32_t source;            // mercenary source, 0: the hero's own look
    uint32_t equipment[CHAR_HERO_BODY_SLOTS];   // low 16 bits file id, high 16 variant
    uint32_t dyes[CHAR_HERO_BODY_SLOTS];
    wchar_t  name[CHAR_HERO_NAME_CHARS];        // when source is not 0; not terminated at 20
};
const uint32_t CHAR_HERO_FLAG_DISABLED = 0x1;
struct CharCliHeroMovePoint {
    uint32_t agent;
    float    x;
    float    y;
    uint32_t plane;
    uint32_t reserved;
};
struct CharCliPetInfo {
    uint32_t        agent;
    uint32_t        owner;
    const wchar_t * name;       // valid until the pet changes
    uint32_t        value1;
    uint32_t        value2;
    uint32_t        aiMode;
    uint32_t        target;
};

// Cursors start at 0; null (or 0) after the last.
const CharCliActiveHero * CharCliHeroEnum (unsigned * cursor);
unsigned                  CharCliHeroGetCount ();
const CharCliHeroData *   CharCliHeroDataEnum (unsigned * cursor);
unsigned                  CharCliHeroDataGetCount ();
const CharCliHeroData *   CharCliHeroFind (uint32_t hero);
const CharCliActiveHero * CharCliHeroFindByAgent (uint32_t agent);
bool                      CharCliHeroIsDisabled (uint32_t hero);
uint32_t                  CharCliPetEnum (unsigned * cursor);
bool                      CharCliPetGet (uint32_t agent, CharCliPetInfo * out);
// 1 <= hero <= 38 (asserted). Clearing disables the hero and gives it back its own look;
// setting gives it the local player's look and name. In an outpost client message 36
// goes first; then 92 (hero, 0 to clear or the index + 1).
void CharCliMercenaryDismiss (uint32_t hero);
void CharCliMercenaryHire (uint32_t hero, uint32_t index);

// Observer and score -----------------------------------------------------------
// The teams of the observed match ordered by what happens near the focus, highest first.
struct CharCliObserverTeams {
    uint32_t         count;
    const uint32_t * teamTokens;
};
// Weighs the teams around the focus now and posts their order; nothing without a focus.
void     CharCliObserverUpdate ();
// Posts the teams' last order again (CHAR_UI_MSG_OBSERVER_TEAMS), for a window that
// opens between two weighings.
void     CharCliObservedPartiesRefresh ();
// The next column at or after *cursor that has time slices (cursor moved past it); 0
// when none (column 0 is never named).
uint32_t CharCliScoreEnum (unsigned * cursor);
// Appends word (0..2) of every time slice of the column to out, in slice order.
void     CharCliScoreGetColumn (uint32_t column, unsigned word, TArray<uint32_t> * out);
uint32_t CharCliScoreGetSliceCount ();

//============================================================================
// Server texts, hints, dialogs and notes (chartext.cpp). Long texts arrive in fragments
// and integer lists ahead of the message that flushes them; the flush posts the whole
// and empties what it consumed. Texts in the payloads are coded strings valid during
// the post. Accumulators stop growing at their caps (what comes beyond is logged and
// dropped; a later flush still posts what was kept).
//============================================================================
// The chat lines go out as UI_MSG_CHAT_SAY (CharCliAgentText), UI_MSG_CHAT_GUILD
// (CharCliNamedText) and UI_MSG_CHAT_PLAYER (CharCliPlayerText) of vd/ui/uimsg.h, the
// hints as UI_MSG_HINT and UI_MSG_HINT_DONE there, a notice line as UI_MSG_NOTICE_LINE
// (vd/mission/missioncli.h) and a note's start as ACCOUNT_UI_MSG_PROMOTION_WARNING
// {0, 0, 1} (vd/account/accountcli.h: the promotion notice).
const uint32_t CHAR_UI_MSG_DIALOGUE_LINE = 0x1000000C;   // CharCliDialogueLine
const uint32_t CHAR_UI_MSG_SPEECH_BUBBLE = 0x10000017;   // CharCliSpeechBubble
const uint32_t CHAR_UI_MSG_ANNOUNCEMENT  = 0x10000028;   // the coded text itself as data
const uint32_t CHAR_UI_MSG_NPC_REPLY     = 0x100000A1;   // CharCliNpcReply (the gadget client's too)
const uint32_t CHAR_UI_MSG_SPEECH        = 0x100000A4;   // CharCliSpeech (the gadget client's too)
const uint32_t CHAR_UI_MSG_DIALOG        = 0x100000B3;   // a CharCliDialogHeader first
const uint32_t CHAR_UI_MSG_SERVICE_REFUSED = 0x100000B4;  // uint32_t[2] {service, reason}: a merchant refused
const uint32_t CHAR_UI_MSG_NOTE_ADDED    = 0x10000147;   // CharCliTextValueOut
const uint32_t CHAR_UI_MSG_NOTES_CLEARED = 0x10000148;   // no data
const uint32_t CHAR_UI_MSG_LIST          = 0x100000B6;   // CharCliIntList
const uint32_t CHAR_UI_MSG_LIST_PAIRS    = 0x100000B7;   // CharCliIntPairs
const uint32_t CHAR_UI_MSG_LISTS         = 0x100000B8;   // CharCliIntLists
const uint32_t CHAR_UI_MSG_CAPTURE_OFFER = 0x10000052;   // {count 1, list 1, count 0, list 0}: skills to capture
const uint32_t CHAR_UI_MSG_LIST_ITEM_REPLACED = 0x100000BA;   // uint32_t[3] {15, old item, new item}
const uint32_t CHAR_UI_MSG_SCORE_SUMMARY = 0x10000158;   // CharCliScoreSummary
const unsigned CHAR_TEXT_MAX_CHARS       = 0x10000;      // a gathered text, terminator included
const unsigned CHAR_INT_LIST_MAX         = 4096;         // values per list
const unsigned CHAR_NOTICE_RECORDS_MAX   = 256;
const unsigned CHAR_TEXT_VALUES_MAX      = 1024;

struct CharCliAgentText  { uint32_t value; const wchar_t * text; const wchar_t * name; uint32_t agent; uint32_t zero; };
struct CharCliNamedText  { uint32_t value; const wchar_t * text; const wchar_t * name; const wchar_t * tag; };
struct CharCliPlayerText { uint32_t value; const wchar_t * text; uint32_t player; };
struct CharCliSpeech     { uint32_t one; uint32_t agent; const wchar_t * text; };  // text null when empty
// A line of an agent's dialogue; second non-zero: the second dialogue window.
struct CharCliDialogueLine { uint32_t agent; const wchar_t * name; const wchar_t * text; uint32_t zero; uint32_t second; };
struct CharCliSpeechBubble { uint32_t agent; const wchar_t * text; uint32_t zero[2]; };
// An answer the player may give an agent: its kind, coded text, answer id and value.
struct CharCliNpcReply   { uint32_t kind; const wchar_t * text; uint32_t first; uint32_t second; };
struct CharCliScoreSummary { uint32_t first; const wchar_t * text1; uint32_t second; const wchar_t * text2;
                             uint32_t third; };
struct CharCliTextValueOut { const wchar_t * text; uint32_t value; };
struct CharCliNotice     { const wchar_t * text; uint32_t count; const uint32_t * records; uint32_t kind; };  // 8 words a record
struct CharCliIntList    { uint32_t kind; uint32_t count; const uint32_t * values; };
struct CharCliIntLists   { uint32_t kind; uint32_t count0; const uint32_t * list0; uint32_t count1; const uint32_t * list1; };
// Both lists of one count, value i of list 0 paired with value i of list 1.
struct CharCliIntPairs   { uint32_t kind; uint32_t count; const uint32_t * list0; const uint32_t * list1; };

// Every dialog post begins with the header; isNew is 1 only on the first post after an
// agent opened the dialog. What follows depends on the server message:
struct CharCliDialogHeader { uint32_t kind; uint32_t agent; uint32_t value; uint32_t isNew; };
// 198 (scale 1, the values after the first, the text, the first value) and 203 (scale
// from the message, the whole list, no text).
struct CharCliDialogBody   { CharCliDialogHeader header; float scale; uint32_t count; const uint32_t * values;
                             const wchar_t * text; uint32_t first; };
// 200 (the values) and 204 (count pairs {value & 0x7FFFFFFF, value >> 31}).
struct CharCliDialogValues { CharCliDialogHeader header; uint32_t count; const uint32_t * values; };
// 201 (two words), 202 (one), 206 (kind 12 three, kind 13 two).
struct CharCliDialogWords  { CharCliDialogHeader header; uint32_t words[3]; };

// The notes (server messages 185-187) from cursor 0: {text, value} and true, then out
// zeroed and false.
bool     CharCliTextValueEnum (unsigned * cursor, CharCliTextValueOut * out);
// The agent whose dialog is open (0: none yet) and whether no dialog post followed it.
uint32_t CharCliDialogGetAgent ();
bool     CharCliDialogIsNew ();
// True while a dialog post that is a CharCliDialogBody (198, 203) is broadcast: the
// receivers of other posts must not read one.
bool     CharCliDialogIsBody ();
// The words a CharCliDialogWords post carries (201: 2, 202: 1; kind 12: 3, kind 13: 2)
// while it is broadcast, else 0: the receivers of other posts must not read any.
unsigned CharCliDialogWordCount ();
// True while the pairs post of kind 10 (204) is broadcast: a CharCliDialogValues whose
// values are count pairs.
bool     CharCliDialogIsPairs ();
// True while a CharCliDialogWords post is broadcast (CharCliDialogWordCount() != 0): the
// only posts whose words after the header may be read as words.
bool     CharCliDialogIsWords ();

//============================================================================
// Agent signals and interface notices (charsignal.cpp): server messages passed on to
// the agent views, the preferences, the party client or the interface.
//============================================================================
// The camera shakes go out as UI_MSG_CAMERA_SHAKE, UI_MSG_CAMERA_SHAKE_AT_AGENT and
// UI_MSG_CAMERA_SHAKE_AT_POINT (CharCliPointNotice) of vd/ui/uimsg.h.
const uint32_t CHAR_UI_MSG_ENTRY_LIST    = 0x100000B5;   // CharCliEntryList
const uint32_t CHAR_UI_MSG_AGENT_WORD    = 0x10000046;   // uint32_t[2] {key, value}
const uint32_t CHAR_UI_MSG_POST_PRESET   = 0x10000034;   // CharCliKindValue: a post-processing preset
const uint32_t CHAR_UI_MSG_SKILL_OFFERED = 0x100000A3;   // uint32_t[3] {skill, agent, 1 when learned}
// The interface windows an agent opens (server message 131's kinds 0..5).
const uint32_t CHAR_UI_MSG_OPEN_ACCOUNT_STORAGE = 0x10000040;   // uint32_t[3] {agent, material page, extra page}
const uint32_t CHAR_UI_MSG_OPEN_AUTO_TOURN = 0x10000041;   // uint32_t[1] {agent}
const uint32_t CHAR_UI_MSG_SHOW_FEAT     = 0x10000042;   // uint32_t[2] {agent, feat}
const uint32_t CHAR_UI_MSG_OPEN_HAIR_STYLE = 0x10000043;   // no data
const uint32_t CHAR_UI_MSG_OPEN_MERCENARIES = 0x10000044;  // no data
const uint32_t CHAR_UI_MSG_LEAVE_PROMPT  = 0x10000045;   // no data
// The skill capture offer ended; a sealed-deck seed (the preference reset of 224, the
// seed itself as data) arrived; a merchant's service was done; a trader's quote.
const uint32_t CHAR_UI_MSG_CAPTURE_ENDED = 0x10000053;   // no data
const uint32_t CHAR_UI_MSG_SEALED_SEED   = 0x10000061;   // the seed itself as data
const uint32_t CHAR_UI_MSG_SERVICE_DONE  = 0x100000B9;   // uint32_t[1] {service}
const uint32_t CHAR_UI_MSG_TRADER_QUOTE  = 0x100000BB;   // uint32_t[2] {item, price}
// A notice entry, here and in the quest notices (charquest.h): {4, a, c, b}.
struct CharCliNoticeEntry { uint32_t kind; uint32_t a; uint32_t c; uint32_t b; };
struct CharCliNoticeView2 { uint32_t zero; uint32_t count; const CharCliNoticeEntry * entries; uint32_t second; uint32_t first; };
struct CharCliEntryList   { uint32_t kind; uint32_t count; const uint32_t * records; };   // 30 words a record
struct CharCliKindValue   { uint32_t value; float kind; };                              // kind / 5
struct CharCliPointNotice { uint32_t first; uint32_t second; float x; float y; uint32_t plane; uint32_t zero; };

// The newest value of an agent word (server message 148), 0 when none.
uint32_t CharCliAgentWordGet (uint32_t key);
// The character client's flag word (server message 91).
uint32_t CharCliGetClientFlags ();
// The agent of the latest integer agent value of kind 64 (character creation reads it).
uint32_t CharCliGetValueAgent ();
