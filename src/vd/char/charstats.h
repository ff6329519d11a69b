// The local player's progress and the buffs of agents, as the game server reports them:
// fifteen statistics (their changes announced once per turn), four standing values, the
// visibility flags, the effect-panel and controlled-player values, the title records with
// their tiers, the location bit set, and per agent the buffs it maintains (sources) and
// the buffs lying on it (targets).
//
// Indexes the caller passes are asserted (statistic < 15, visibility bit < 8, a title or
// tier row that exists); server messages that break the protocol's bounds are logged at
// severity 2 and dropped. Coded texts returned live until the state changes (the title
// and tier texts) or until the thread's next TextRecycleBuffers (the formatted ones).
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "engine/text/text.h"

const unsigned CHAR_STATS_VIS     = 8;       // defined visibility bits
const unsigned CHAR_STANDINGS     = 4;
const unsigned CHAR_TITLE_WORDS   = 8;

// Statistics and single values ---------------------------------------------------
uint32_t CharCliStatGet (unsigned stat);             // the reported value; stat < 15
// The faction the player favours: 4 when statistics 1 and 3 are equal, 1 when 3 is the
// larger, else 0.
uint32_t CharCliGetFactionAllegiance ();
uint32_t CharCliStandingGet0 ();
uint32_t CharCliStandingGet1 ();
uint32_t CharCliStandingGet2 ();
uint32_t CharCliStandingGet3 ();
bool     CharCliTestVisFlag (unsigned vis);          // vis < CHAR_STATS_VIS
uint32_t CharCliGetVisFlags ();
uint32_t CharCliEffectValueGetA ();
uint32_t CharCliEffectValueGetB ();
uint32_t CharCliGetPartyValue ();
// The server lets the party mode be chosen (its party value is set; announced with
// CHAR_UI_MSG_PARTY_VALUE).
bool     CharCliCanChoosePartyMode ();
uint32_t CharCliGetUiValue ();
// The price table of the character data rules; an index above 20 gives the last.
uint32_t CharCliGetLevelValue (uint32_t index);
// The next skill id at or after *index (up to 3421) whose row is a player skill
// (template flag 1) of campaign key and profession key2: *outIndex gets it and *index
// moves past it. False when no skill id is left.
bool     CharCliSkillFindNext (uint32_t key, uint32_t key2, uint32_t * index, uint32_t * outIndex);
// The location bits over map ids (bit map % 32 of word map / 32); null with 0 words.
const uint32_t * CharCliGetLocationBits (unsigned * words);

// Titles and tiers ---------------------------------------------------------------
// A title row: word 0 the current tier, word 1 the value (non-zero while held), the rest
// as the server sends them; the texts are owned coded strings, null until its record.
struct CharCliTitle {
    uint32_t  words[CHAR_TITLE_WORDS];
    wchar_t * name;
    wchar_t * desc;             // a title takes value updates only once this arrived
};
const uint32_t CHAR_TITLE_TIER_TENTHS = 0x1;         // CharCliTitleTier::flags: rank in tenths
struct CharCliTitleTier {
    uint32_t  flags;
    uint32_t  rank;
    wchar_t * name;             // owned coded string, null until its record
};

// The next title at or after *cursor whose value is non-zero (the cursor moves past it);
// -1 at the end.
int                       CharCliTitleEnum (unsigned * cursor);
// The player holds the title: a row with a non-zero value (false beyond the table).
bool                      CharCliTitleHas (uint32_t title);
const CharCliTitle *      CharCliTitleGet (uint32_t title);         // a row that exists
uint32_t                  CharCliTitleGetValue (uint32_t title);    // 0 beyond the table
const wchar_t *           CharCliTitleGetName (uint32_t title);     // null beyond or unset
const wchar_t *           CharCliTitleGetDesc (uint32_t title);
const CharCliTitleTier *  CharCliTitleGetTier (uint32_t tier);      // a row that exists
const CharCliTitleTier *  CharCliTitleFindTier (uint32_t tier);     // null for a tier never described
// Text 33145 {1: rank / 10, 2: rank % 10} with flags bit 0, else text 4 {1: rank}.
const CodedString *       CharCliTitleFormatRank (uint32_t flags, uint32_t rank);
// The tier's name; with withRank the grammatical form's text (11 for form 0, else 10)
// followed by text 33146 {10: the name, 11: the tier's rank}. Null for a tier without a
// name.
const CodedString *       CharCliTitleFormatTierName (uint32_t tier, uint32_t form, bool withRank);

// Buffs --------------------------------------------------------------------------
struct CharCliBuffSource { uint32_t skill, value, buff, target; };
// source 0 for a timed buff; duration in seconds and start (TimeGetMs) 0 when untimed.
struct CharCliBuffTarget { uint32_t skill, value, buff, source; float duration; uint32_t start; };
// Records in buff id order from cursor 0; null at the end and for an agent without buffs.
const CharCliBuffSource * CharCliBuffSourceEnum (uint32_t agent, unsigned * cursor);
const CharCliBuffTarget * CharCliBuffTargetEnum (uint32_t agent, unsigned * cursor);

// What the handlers broadcast (payloads valid during the broadcast; "as data": the value
// itself).
const uint32_t CHAR_UI_MSG_PARTY_VALUE      = 0x10000035;   // const uint32_t * value
const uint32_t CHAR_UI_MSG_BUFF_TARGET_ADD  = 0x10000055;   // CharCliBuffTargetAdded
const uint32_t CHAR_UI_MSG_BUFF_EXTENDED    = 0x10000056;   // CharCliBuffExtended
const uint32_t CHAR_UI_MSG_BUFF_TARGET_GONE = 0x10000057;   // the buff id as data
const uint32_t CHAR_UI_MSG_BUFF_SOURCE_ADD  = 0x10000062;   // CharCliBuffSourceAdded
const uint32_t CHAR_UI_MSG_BUFF_SOURCE_GONE = 0x10000063;   // CharCliBuffRemoved
const uint32_t CHAR_UI_MSG_TITLE            = 0x10000065;   // the title index as data
const uint32_t CHAR_UI_MSG_STAT             = 0x10000066;   // the statistic as data
const uint32_t CHAR_UI_MSG_STANDING_0       = 0x10000067;   // no data; 1-3 follow
const uint32_t CHAR_UI_MSG_VIS_FLAGS        = 0x1000006B;   // CharCliVisFlagsChanged
const uint32_t CHAR_UI_MSG_EFFECT_VALUES    = 0x1000006C;   // CharCliEffectValues
struct CharCliBuffSourceAdded { uint32_t caster; const CharCliBuffSource * record; };
struct CharCliBuffTargetAdded { uint32_t agent; const CharCliBuffTarget * record; };
struct CharCliBuffExtended { uint32_t buff, value; float duration; };
struct CharCliBuffRemoved { uint32_t agent, buff; };
struct CharCliVisFlagsChanged { uint32_t mask, flags; };
struct CharCliEffectValues { uint32_t first, second; };

// The statistic whose changes are also told in chat, and the chat channel they go to.
const unsigned CHAR_STAT_LEVEL        = 9;
const uint32_t CHAR_STAT_CHAT_CHANNEL = 10;
