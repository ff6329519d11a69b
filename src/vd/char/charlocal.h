// The character client's state: CharCliContext, one per property context (slot 11),
// and the records its members hold. Each member belongs to the topic that fills it; this
// file fixes their order (numbered every five), types and lifetime.
//
// Records that own strings hold them as MemAlloc'd UTF-16 (or coded) strings, freed by
// the record's owner; growable members are TArrays, freed with their record.
//
// Threads: the game thread only, no locks.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/agent/agentlocal.h"
#include "engine/sound/snd.h"
#include "net/msg/msg.h"
#include "vd/char/charcli.h"
#include "vd/char/charpool.h"
#include "vd/char/charstats.h"     // CharCliTitle, CharCliTitleTier, buff records
#include "vd/const/constskill.h"     // CHAR_ATTRIBS

const unsigned CHAR_STATS          = 15;
const unsigned CHAR_SKILL_HOTKEYS  = 8;
const unsigned CHAR_MISSION_SETS   = 5;
const uint32_t CHAR_CLIENT_FLAG_SYNTH = 0x2;    // no server: agent 0 may own a skill bar
const uint32_t VD_AGENTDEF_CHAR    = 1;

// Class words: the top four bits give the base, the low 28 bits a monster class index
// or a player id.
const uint32_t CHAR_CLASS_BASE_MASK    = 0xF0000000;
const uint32_t CHAR_CLASS_INDEX_MASK   = 0x0FFFFFFF;
const uint32_t CHAR_CLASS_MONSTER_BASE = 0x20000000;
const uint32_t CHAR_CLASS_PLAYER_BASE  = 0x30000000;
const uint32_t CHAR_STATUS_DEAD        = 0x10;

//============================================================================
// Records of the members
//============================================================================

struct CharCliNoticeRecord { uint32_t words[8]; };

struct CharCliDisplay {
    uint32_t agent;             // key
    uint32_t partyKey;
    uint32_t classId;
};

struct CharCliAgentValues {
    CharPool         pool[3];   // value 1, max 1, rate 0, time 0 when new
    uint32_t         flags;     // status bits (CHAR_STATUS_DEAD 0x10)
};


struct CharCliAttribMod {
    uint32_t sequence;
    uint32_t attrib;
    int32_t  baseDelta;         // +1 or -1
    int32_t  pointsDelta;       // minus the cost, or plus the refund
};

struct CharCliAttribState {
    uint32_t                 agent;     // key
    CharCliAttribEntry       attrib[CHAR_ATTRIBS];
    TArray<CharCliAttribMod> mods{16};
    TArray<uint32_t>         freeSequences{64};
    uint32_t                 nextSequence;
    TArray<uint32_t>         listed{64};
    int32_t                  attribPointsAvail;
    uint32_t                 attribPointsTotal;
};

// Status bits of a character from the server (messages 241, 242) besides DEAD.
const uint32_t CHAR_STATUS_NO_MOVE = 0x100;
// CharCliCharacter::m_flags.
const uint32_t CHAR_FLAG_MOVE_LOCKED = 0x1;     // the server locked its movement (agent value 8)
const uint32_t CHAR_FLAG_CONTROLLED  = 0x2;
const uint32_t CHAR_FLAG_KEY_WALK    = 0x4;
const uint32_t CHAR_FLAG_ALLY_MASK   = 0x18;    // class flags 0x10 and 0x20
const uint32_t CHAR_FLAG_NO_KEY_MOVE = 0x20;    // class flag 0x1000: no key walking or turning
const uint32_t CHAR_FLAG_DISPLAY     = 0x40;    // the agent has a display record
const unsigned CHAR_EQUIP_SLOTS      = 9;
const unsigned CHAR_PATH_POINTS      = 8;
const uint32_t CHAR_WEAPON_TYPE_NONE = 46;
const uint32_t CHAR_ITEM_TYPE_BUNDLE = 6;

// The object of every agent of definition 1 (charcontrol.cpp): the class word, equipment
// and status, and for the controlled character its client-side walking and turning, run
// by a timer on the server-confirmed agent clock. The context lists every live one.
class CharCliCharacter : public CAgentTimer {
public:
    CharCliCharacter (uint32_t agent, uint32_t classWord);
    ~CharCliCharacter () override;
    void Fire () override;

    uint32_t                m_agent;
    uint32_t                m_class;
    uint32_t                m_displayClass = 0;         // override class word (message 175), 0 none
    uint32_t                m_value13 = 0;
    uint32_t                m_equipment[CHAR_EQUIP_SLOTS] = {};
    uint32_t                m_weaponType = CHAR_WEAPON_TYPE_NONE;
    MathVec2                m_moveDir = {};
    MathVec2                m_steerDir = {};
    uint32_t                m_moveKind = 1;
    uint32_t                m_facing = 1;
    uint32_t                m_flags = 0;
    uint32_t                m_moveOrder = 0;
    float                   m_speedFactor = 1.0f;
    MapPoint                m_path[CHAR_PATH_POINTS];   // unused: x = y = +infinity
    float                   m_turnInput = 0;
    float                   m_sentTurn[2] = {};         // angle, rate factor
    uint32_t                m_status = 0;
    uint32_t                m_timerFlags = 0;
    uint32_t                m_walkDueMs = 0;
    uint32_t                m_faceDueMs = 0;
    uint32_t                m_pushedMs = 0;
    uint32_t                m_dirInputMs = 0;
    TLink<CharCliCharacter> m_link;
};

// The end of a connection or of the context: no object is controlled any more and none
// keeps a tick, so an object that outlives it until its agent goes neither walks nor turns.
void CharCliCharacterReleaseAll (CharCliContext * context);

// The class factory of definition 1.
void CharCliCharFactory (uint32_t agent, uint32_t classWord, uint32_t reserved, AgentNotifyFunc * notify,
    void ** object, float visibilityRadius[3], uint32_t visibilityDefMask[3]);

struct CharCliTextValue {
    uint32_t  value;
    wchar_t * text;             // owned
};

struct CharCliBuffState {
    uint32_t                  agent;    // key
    TArray<CharCliBuffSource> sources{16};
    TArray<CharCliBuffTarget> targets{10};
};

struct CharCliQuest {
    uint32_t     quest;         // key
    uint32_t     flags;
    wchar_t *    name;          // owned coded strings and texts
    wchar_t *    objective;
    wchar_t *    extra;
    uint32_t     value;
    CharCliPoint marker;
    uint32_t     markerMap;
    wchar_t *    desc;
    wchar_t *    desc2;
};

struct CharCliQuestLogMission {
    uint32_t  id;               // key
    wchar_t * name;             // owned
    uint32_t  value;
};


struct CharCliHeroPool {
    TArray<CharCliActiveHero> active{7};
    TArray<CharCliHeroData>   data{2};
};

struct CharCliAgentWord { uint32_t key, value; };

struct CharCliMorale {
    uint32_t                agent;
    uint32_t                morale;
    THashLink<CharCliMorale> hash;
};

struct CharCliTeamWeight {
    float    weight;
    uint32_t teamToken;
};

// The observer-mode camera's timer on the server-confirmed agent clock.
class CharCliObserver : public CAgentTimer {
public:
    void Fire () override;
    void Clear ();

    TArray<CharCliTeamWeight> m_teamWeights{32};
    uint32_t                  m_timerFlags = 0;
    uint32_t                  m_dueTime = 0;
    uint32_t                  m_observedAgent = 0;
    uint32_t                  m_observedMarker = 0;
};

struct CharCliPet {
    uint32_t  agent;            // key
    uint32_t  owner;
    wchar_t * name;             // owned
    uint32_t  value1;
    uint32_t  value2;
    uint32_t  aiMode;
    uint32_t  target;
};

struct CharCliProfessions {
    uint32_t agent;             // key
    uint32_t primary;
    uint32_t secondary;
    uint32_t secondaryBits;
    uint32_t pvpFlag;
};

struct CharCliScoreSlice { uint32_t words[3]; };
// One column's triples by time slice; a new column grows by 21 like every other.
struct CharCliScoreColumn : TArray<CharCliScoreSlice> {
    CharCliScoreColumn () : TArray<CharCliScoreSlice>(21) {}
};
struct CharCliScore {
    TArray<CharCliScoreColumn> entries{16};         // by column bit
    uint32_t                   m_timeSliceCount;
};

struct CharCliHotKey {
    uint32_t adrenaline;
    uint32_t shownAdrenaline;
    uint32_t rechargeEnd;
    uint32_t skill;
    uint32_t copy;
};
struct CharCliPendingUse { uint32_t key, refCount; };
struct CharCliHotKeyState {
    uint32_t                  agent;    // key
    CharCliHotKey             hotKey[CHAR_SKILL_HOTKEYS];
    uint32_t                  toggled;
    TArray<CharCliPendingUse> pending{32};
    uint32_t                  active;
};

struct CharCliSkillCopies { uint32_t skill, copies; };
struct CharCliSkillInventory {
    TArray<uint32_t>           skillBits{64};
    CBitArray                  learned;
    TArray<CharCliSkillCopies> m_inventoryCountSortArray{32};
};

struct CharCliStatPair {
    uint32_t current;
    uint32_t reported;
};

struct CharCliAgentInfo {
    uint32_t  composite;
    uint32_t  compositeItem[5];
    uint32_t  compositeColor[5];
    uint32_t  labelOverride;
    uint32_t  variant;
    wchar_t * name;             // owned coded string
};

struct CharCliMarker {
    uint32_t  markerId;         // 0: empty row
    float     x;
    float     y;
    uint32_t  plane;
    uint32_t  reserved;
    uint32_t  kind;
    uint32_t  param1;
    uint32_t  param2;
    uint32_t  spare;
    wchar_t * name;             // owned coded string
};

struct CharCliMonsterClass {
    CharCliClassData data;
    wchar_t *        name;      // owned coded string
    TArray<uint32_t> composite{8};
};

struct CharCliFollowers {
    uint32_t         player;
    uint32_t         state;
    TArray<uint32_t> players{64};
};

struct CharCliPlayer {
    uint32_t         agent;
    CharCliClassData data;
    wchar_t *        charNameCoded;     // owned
    wchar_t *        charName;          // owned
    uint32_t         leader;
    uint32_t         title;
    CharCliFollowers followers;
};

//============================================================================
// The context
//============================================================================
struct CharCliContext {
    CharCliAcctNameData *          acctNameData;                // 1
    TArray<wchar_t>                codedText{128};
    TArray<wchar_t>                codedText2{128};
    TArray<uint32_t>               accumIntList[2]{ TArray<uint32_t>(64), TArray<uint32_t>(64) };
    TArray<uint8_t>                accumMapInitData;            // 5
    uint32_t                       accumMapInitDims[2];
    uint32_t                       accumMapInitOffset;
    TArray<CharCliNoticeRecord>    noticeRecords{8};
    TArray<uint32_t>               scoreData{64};
    TArray<CharCliAgentValues>     agentValues{4};              // 10
    TArray<CharCliDisplay>         agentDisplay{21};
    CharCliPoint                   questMarker;
    TArray<CharCliAttribState>     attribStates{1};
    TList<CharCliCharacter>        charList;
    TArray<CharCliTextValue>       textValues{32};              // 15
    TArray<CharCliBuffState>       buffStates{7};
    CBitArray                      completedQuests;
    uint32_t                       activeQuest;
    TArray<CharCliQuest>           challengeSortArray{4};
    uint32_t                       clientFlags;                 // 20
    TArray<uint32_t>               requestedIds{64};
    uint32_t                       pendingEffect[5];
    TArray<CharCliQuestLogMission> questLogMissions{21};
    TArray<uint32_t>               listedAgents{64};
    CharCliHeroPool                heroes;                      // 25
    TArray<uint32_t>               mapBits{64};
    uint32_t                       mapDims[2];
    TArray<CharCliAgentWord>       agentWords{32};
    CBitArray                      missionBits[CHAR_MISSION_SETS];
    THash<CharCliMorale>           morale;                      // 30
    uint32_t                       pendingValue;
    CharCliObserver                observer;
    uint32_t                       pendingStat;
    uint32_t                       playerId;
    CharCliCharacter *             playerControlledChar;        // 35
    uint32_t                       partyValue;
    uint32_t                       uiValue;
    wchar_t *                      displayNameOverride;
    CharCliPoint                   lastSentPos;
    uint32_t                       valueAgent;
    uint32_t                       playerTeamToken;             // 40
    TArray<CharCliPet>             pets{9};
    TArray<CharCliProfessions>     professions{12};
    CharCliScore                   score;
    TArray<uint32_t>               skillAdrenalineUpdateArray{64};
    TArray<CharCliHotKeyState>     hotKeyStates{1};             // 45
    CharCliSkillInventory          skillInventory;
    TArray<HSound>                 sounds{64};
    CharCliStatPair                stat[CHAR_STATS];
    uint32_t                       standing[4];
    uint32_t                       visFlags;                    // 50
    TArray<CharCliAgentInfo>       agents{4};
    TArray<CharCliMarker>          markers{6};
    TArray<CharCliMonsterClass>    monsterClasses{5};
    TArray<CharCliPlayer>          players{3};
    TArray<CharCliTitle>           titles{6};                   // 55
    TArray<CharCliTitleTier>       titleTiers{21};
    CBitArray                      locationBits;
    uint32_t                       effectValues[2];             // 58
};

// The calling thread's context (the process's default context makes its own on first use).
CharCliContext * CharCliGetContext ();

//============================================================================
// Message tables: the server's records as the receive procedures hand them on
//============================================================================
// A received record read by field number (1 = the first field after the id), laid out
// by the message's description: one 4-byte slot per scalar, strings at their full size,
// an array's count slot followed by room for its maximum.
class CCharMsg {
public:
    CCharMsg (const void * record, const uint32_t cmds[], unsigned count);
    uint32_t        Id () const { return U(0); }
    uint32_t        U (unsigned field) const;
    float           F (unsigned field) const;
    const wchar_t * Str (unsigned field) const;
    // An array's elements; *count gets the count of the field before them.
    const void *    Elems (unsigned field, unsigned * count) const;
    const uint8_t * Slot (unsigned field) const;
private:
    const uint8_t *  m_record;
    const uint32_t * m_cmds;
    unsigned         m_count;
};

// A client message built field by field into its record, then sent on the game-server
// connection (nothing while there is none). Strings are cut to their limit less one;
// an array above its limit, a field of the wrong kind or a missing field asserts.
class CCharMsgWriter {
public:
    explicit CCharMsgWriter (unsigned messageId);
    CCharMsgWriter & Word (uint32_t value);              // word32 and u8/u16/u32 fields
    CCharMsgWriter & Float (float value);                // f32
    CCharMsgWriter & Vec2 (float x, float y);
    CCharMsgWriter & String (const wchar_t text[]);      // null: empty
    CCharMsgWriter & Array (unsigned count, const void * elements);  // u32 or byte arrays
    // The record as it stands; asserts every field was written.
    const void *     Record (unsigned * bytes) const;
    void             Send () const;
private:
    void Next (unsigned kind);
    static const unsigned RECORD_BYTES = 1024;
    alignas(4) uint8_t m_record[RECORD_BYTES];
    const uint32_t *   m_cmds;
    unsigned           m_count;
    unsigned           m_field;
    unsigned           m_bytes;
};

// Set by tests of the tables: every receive procedure reports the arguments it hands
// its handler (pointers as words, valid during the call). Null: none.
typedef void (* CharMsgTraceProc) (unsigned messageId, const uintptr_t args[], unsigned count);
void CharMsgSetTrace (CharMsgTraceProc proc);
// Set by tests of the senders: every client message record as it is sent (also without
// a game-server connection). Null: none.
typedef void (* CharMsgSendTraceProc) (const void * record, unsigned bytes);
void CharMsgSetSendTrace (CharMsgSendTraceProc proc);
// A global interface message of the character client (FrameBroadcastMsg), shown first to
// the test's trace when one is set.
typedef void (* CharCliUiTraceProc) (uint32_t msgId, const void * data);
void CharCliSetUiTrace (CharCliUiTraceProc proc);
void CharCliPost (uint32_t msgId, void * data);

// Registers the tables on game channel 0 unless they are there (the channel's owner
// unregisters it whole when it stops).
void CharMsgRegister ();
// The rows as registered.
const MsgDef * CharMsgSendDefs (unsigned * count);
const MsgDef * CharMsgRecvDefs (unsigned * count);

// Wire senders with the limits the protocol sets on their counts.
const unsigned CHAR_MSG_ATTRIB_ALL_MAX = 16;
const unsigned CHAR_MSG_SKILL_BAR_MAX  = 8;
// Client message 16: attribute ids and ranks, counts clamped to 16.
void CharMsgSendAttribAll (uint32_t agent, unsigned count, const uint32_t attribs[], const uint32_t ranks[]);
// Client message 99: the whole skill bar, count clamped to 8.
void CharMsgSendSkillBarAll (uint32_t agent, unsigned count, const uint32_t skills[]);

//============================================================================
// Handlers of the server messages that are reshaped on the way (each in its topic's file).
// Every other message reaches its topic's handler as a CCharMsg.
//============================================================================
typedef void (* CharMsgHandler) (const CCharMsg & msg);

const unsigned CHAR_NOTICE_RECORD_WORDS     = 30;
const unsigned MONSTER_COMPOSITE_MAX_DWORDS = 8;
const unsigned CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT = 16;

void CharCliAttribSetAll (uint32_t agent, unsigned count, const uint32_t attribs[], const uint32_t bases[],
    const uint32_t values[]);
void CharCliQuestSetCompletedBits (unsigned bytes, const void * bits);
void CharCliMonsterClassSetComposite (uint32_t classId, unsigned count, const uint32_t dwords[]);
void CharCliPlayerSetData (uint32_t player, uint32_t agent, uint32_t appearance, uint32_t appearanceSlot3,
    uint32_t value, uint32_t flags, const wchar_t name[]);
void CharCliHeroDataAdd (const CCharMsg & msg);
void CharCliTextAppend (const CCharMsg & msg);
void CharCliTextPlayer (const CCharMsg & msg);
void CharCliMapReset (const CCharMsg & msg);
void CharCliNoticeEntryList (uint32_t kind, unsigned count, const uint32_t records[]);
void CharCliDialogIntList (unsigned list, unsigned count, const uint32_t values[]);
void CharCliMapSetExploredData (unsigned bytes, const void * data);
void CharCliMinimapDraw (uint32_t drawer, uint32_t value, unsigned count, const int16_t xs[], const int16_t ys[]);
void CharCliMinimapPing (int16_t x, int16_t y, uint32_t value);
void CharCliMissionSetBits (unsigned set, unsigned bytes, const void * bits);
void CharCliAgentValue (uint32_t kind, uint32_t agent, uint32_t source, uint32_t value);
const uint32_t CHAR_VALUE_KIND_PLAYER_AGENT = 64;
void CharCliAgentSetProfessions (uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t pvpFlag);
void CharCliAgentValueFloat (uint32_t kind, uint32_t agent, uint32_t source, float value);
void CharCliAgentReintroduce (uint32_t agent);

// Skill bars and the skill inventory (charskillbar.cpp, charskill.cpp). The bar of an
// agent (null without one), made empty when missing; the first hot key holding exactly
// (skill, copy), CHAR_SKILL_HOTKEYS when none.
CharCliHotKeyState * CharCliSkillBarFind (uint32_t agent);
CharCliHotKeyState * CharCliSkillBarCreate (uint32_t agent);
unsigned             CharCliSkillBarFindKey (const CharCliHotKeyState * bar, uint32_t skill, uint32_t copy);
// The models of a skill's effects, loaded ahead of their first use.
void CharCliSkillPreloadEffects (uint32_t skill);
// A use of (skill, copy) sent and not yet finished: counted per pair, told when the first
// starts and the last ends (227, 228, 229).
void CharCliSkillPendingAdd (uint32_t agent, uint32_t skill, uint32_t copy);
void CharCliSkillPendingDone (uint32_t agent, uint32_t skill, uint32_t copy);
// Server messages 100, 101, 104, 105, 208-211, 218, 219 and 229-233, and 212, 215 and
// 220-223.
void CharCliSkillBarMsg (const CCharMsg & msg);
void CharCliSkillInventoryMsg (const CCharMsg & msg);
void CharCliLocationSetBits (unsigned bytes, const void * bits);

// Equipment (109 two slots, 110 nine, 111 one), status (241, 242) and removal (249).
void CharCliAgentSetEquipment2 (const CCharMsg & msg);
void CharCliAgentSetEquipment9 (const CCharMsg & msg);
void CharCliAgentSetEquipmentSlot (const CCharMsg & msg);
void CharCliAgentSetStatus (const CCharMsg & msg);
void CharCliOnAgentRemove (const CCharMsg & msg);

//============================================================================
// Players and character agents (charplayer.cpp). The rows of the id tables, grown on
// demand to the id named; null when the id is refused (base bits on a player id, an id
// at or past its table's cap: charcaps.h, AGENT_MAX_ID), with a log line naming it.
//============================================================================
CharCliPlayer *          CharCliPlayerRow (uint32_t player);
CharCliMonsterClass *    CharCliMonsterClassRow (uint32_t index);
CharCliAgentInfo *       CharCliAgentRow (uint32_t agent);
// The character object of a definition-1 agent of the server-confirmed world; null for
// any other agent (no log: callers say what they dropped).
CharCliCharacter *       CharCliCharacterFind (uint32_t agent);
const CharCliDisplay *   CharCliDisplayFind (uint32_t agent);
// The data block of a class word's row (grown); null for another base or a refused index.
const CharCliClassData * CharCliClassDataFind (uint32_t classWord);
// The follower record of the player whose follower list holds this player; null when
// either id is refused.
CharCliFollowers *       CharCliPlayerGetRelation (uint32_t player);
// Server messages 49-51, 62, 86, 88, 90, 92, 113, 155, 156, 171, 175, 176, 243 and 245.
void CharCliPlayerMsg (const CCharMsg & msg);

//============================================================================
// Agent values (charvalues.cpp)
//============================================================================
// The value record of an agent, grown on demand; null past AGENT_MAX_ID (logged).
CharCliAgentValues * CharCliAgentValuesRow (uint32_t agent);
// The status bits of an agent's value record (messages 241 and 242): DEAD drops all
// three pools to zero at now. False when the agent id is refused.
bool CharCliAgentValuesSetStatus (uint32_t agent, uint32_t bits);
// What the character object does when the server locks or unlocks its movement (kind 8)
// and turns toward a second agent (kinds 4, 50, 60).
void CharCliCharacterMoveLocked (CharCliCharacter * character, bool locked);
void CharCliFaceAgent (CharCliCharacter * character, uint32_t source);

//============================================================================
// Attributes, professions, heroes and pets, morale, observer, score and player links
// (charattrib.cpp, charhero.cpp, charprof.cpp, charscore.cpp). Server data that breaks
// the protocol's order or bounds is logged at severity 2 and dropped before anything
// changes.
//============================================================================
// 55-58 and 60.
void CharCliAttribMsg (const CCharMsg & msg);
// The list of attributes an agent may show, after its professions or attributes changed.
void CharCliAttribRefreshList (uint32_t agent);
// 98, 99, 102, 114, 117-119, 121, 179-181.
void CharCliHeroMsg (const CCharMsg & msg);
// The agent's active hero (deactivated) and pet (removed) go with it.
void CharCliHeroOnAgentRemove (uint32_t agent);
// 157, 183.
void CharCliProfMsg (const CCharMsg & msg);
// 173, 174, 177, 178, 192, 194, 195.
void CharCliScoreMsg (const CCharMsg & msg);
// Server texts, hints, dialogs and notes (chartext.cpp): 52, 61, 95-97, 122, 123, 126,
// 128, 129, 133, 134, 152, 153, 159, 166, 185-187, 193, 196-204, 206, 207, 213 and 226.
void CharCliTextMsg (const CCharMsg & msg);
// The notes go (message 172 clears them too).
void CharCliNotesClear ();
// Agent signals (charsignal.cpp): 53, 54, 69-72, 91, 107, 130, 131, 135-137, 148, 151,
// 158, 162, 165, 167, 168, 182, 205, 214, 224 and 248.
void CharCliSignalMsg (const CCharMsg & msg);
const CharCliProfessions * CharCliProfessionsFind (uint32_t agent);
// The observer's timer: an update when it is due.
void CharCliObserverFire (CharCliObserver * observer);
// Caps on what the server may make the score hold: columns are bits of a word.
const unsigned CHAR_SCORE_COLUMNS    = 32;
const unsigned CHAR_SCORE_SLICES_MAX = 4096;

//============================================================================
// Quest log and map knowledge (charquest.cpp, charmap.cpp). Caps on what server ids may
// make the tables hold; beyond them a message is logged and dropped.
//============================================================================
const unsigned CHAR_QUEST_MAX            = 1024;        // quests in the log
const unsigned CHAR_QUEST_MISSION_MAX    = 1024;        // quest-log missions
const unsigned CHAR_COMPLETED_QUEST_BITS = 64 * 32;     // quest ids below this
const unsigned CHAR_MARKER_LIMIT         = 0x1000;      // marker ids 1..limit - 1
const unsigned CHAR_REQUESTED_FILES_MAX  = 0x4000;
const uint64_t CHAR_EXPLORED_MAX_CELLS   = (uint64_t)1 << 26;
const unsigned CHAR_EXPLORED_MAX_BYTES   = 1u << 24;
// 73-84, 108, 188-190 (172: CharCliMapReset); 103, 106, 139-141, 143-145, 150, 154, 169, 170.
void CharCliQuestMsg (const CCharMsg & msg);
void CharCliMapMsg (const CCharMsg & msg);

//============================================================================
// Statistics, standing and titles (charstats.cpp) and buffs (charbuff.cpp). Server data
// that breaks the protocol's bounds is logged at severity 2 and dropped.
//============================================================================
// 112, 124, 125, 234-240, 244, 246, 247, 252-254.
void CharCliStatsMsg (const CCharMsg & msg);
// 63-68.
void CharCliBuffMsg (const CCharMsg & msg);
// Caps on what the server may make these tables hold: title ids stop at the constant
// tables' TITLES, tier ids at this; a state keeps at most this many buffs of each kind.
const unsigned CHAR_TITLE_TIER_LIMIT    = 0x400;
const unsigned CHAR_BUFFS_PER_AGENT_MAX = 0x400;
