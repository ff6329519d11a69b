// Character constants: the professions' texts and campaigns, condition, damage, faction,
// creature-kind and medal texts, the appearance choices per campaign, profession and
// sex with the mapping between stored appearance values and campaign choice lists,
// streak classes and the placement of character models.
//
// Counts, campaigns and mappings are built in; the text ids and the streak rows come with
// the game-data file (constgamedata.h), 100298 (no text) and zeros until it is loaded.
//
// Professions come from appearance words and summaries (four bits): the operations that
// take one read a profession outside the tables as none (no text, no choices, no value)
// and never index past a table. Other indexes are asserted.
//
// Threads: the game thread (the rows change only when the game-data file is loaded).
#pragma once
#include <cstdint>
#include "engine/text/text.h"
#include "vd/const/constitem.h"     // starter items and dye choices of the creation screens

const uint32_t CHAR_PROFESSIONS        = 11;    // professions 1..10; 0 and 11 none or any
const uint32_t CHAR_APPEARANCES        = 8;     // appearance word slots (chardata.h)
const uint32_t CHAR_APPEARANCE_SEXES   = 2;
const uint32_t CHAR_APPEARANCE_CHAPTERS = 3;    // appearance campaigns (groups) 0..2
// Appearance kinds with choices.
const uint32_t CHAR_APPEARANCE_FACE        = 0;
const uint32_t CHAR_APPEARANCE_HAIR_COLOR  = 1;
const uint32_t CHAR_APPEARANCE_HAIR_STYLE  = 2;
const uint32_t CHAR_APPEARANCE_SKIN_COLOR  = 7;
// Stored appearance values of 32 and more count as 0.
const uint32_t CHAR_APPEARANCE_VALUE_LIMIT = 32;

const uint32_t CHAR_CONDITIONS      = 9;
const uint32_t CHAR_DAMAGE_TYPES    = 14;       // also "no damage type"
const uint32_t CHAR_FACTIONS        = 4;
const uint32_t CHAR_KINDS           = 12;
const uint32_t CHAR_MISSION_MEDAL_NONE = 0;
const uint32_t CHAR_MISSION_MEDALS  = 4;        // medals 1..3
const uint32_t CONST_STREAK_CLASSES = 12;
const uint32_t CONST_STREAK_RANGES  = 4;

// Profession texts (100298 outside 0..10).
TextId ConstCharGetProfessionText (uint32_t profession);         // the name
TextId ConstCharGetProfessionAbbrevText (uint32_t profession);
TextId ConstCharGetProfessionText2 (uint32_t profession);        // the card label
// The campaign of a profession: 0 for 0..6 (and outside 0..10), 2 for 7 and 8, 3 for 9
// and 10.
uint32_t ConstCharGetProfessionChapter (uint32_t profession);
// The ranges the appearance editor offers (values 0 .. count - 1) for professions 1..10;
// 0 for any other profession or a sex above 1.
uint32_t ConstCharGetHairColorCount (uint32_t profession);
uint32_t ConstCharGetSkinColorCount (uint32_t profession);
uint32_t ConstCharGetHairStyleCount (uint32_t profession, uint32_t sex);

// The account's mercenary slots 0..CONST_CHAR_MERCENARY_SLOTS - 1 are fixed heroes
// (28..35); another slot asserts "id < 8".
const uint32_t CONST_CHAR_MERCENARY_SLOTS = 8;
uint32_t ConstCharGetMercenaryHero (uint32_t slot);

// Text tables (asserted indexes): condition < 9, damage type < 14, faction < 4, kind < 12,
// medal 1..3.
TextId ConstCharGetConditionText (uint32_t condition);
TextId ConstCharGetDamageText (uint32_t damageType);
TextId ConstCharGetDamageText2 (uint32_t damageType);
TextId ConstCharGetFactionText (uint32_t faction);
TextId ConstCharGetKindText (uint32_t kind);
TextId ConstCharGetKindSlayingText (uint32_t kind);
TextId ConstCharGetMissionMedalText (uint32_t medal);

// The number of choices of an appearance kind (< 8) for a campaign (< 3), profession
// (1..10) and sex (0, 1); kinds other than face, hair colour, hair style and skin colour
// have none, and so does anything outside those ranges.
uint32_t ConstCharGetAppearanceCount (uint32_t appearance, uint32_t chapter, uint32_t profession, uint32_t sex);

// A stored appearance value as a campaign's choice: the campaign group (0..2) and the
// index in that campaign's list.
struct ConstCharChoice {
    uint32_t group;
    uint32_t index;
};
// Stored value -> choice. Values of 32 and more count as 0. A value at or past the
// profession's count (ConstCharGet*Count), a profession outside 1..10 or a sex above 1
// (server data) is none: false, with choice (0, 0).
bool ConstCharMapHairColor (uint32_t value, uint32_t profession, ConstCharChoice * choice);
bool ConstCharMapHairStyle (uint32_t value, uint32_t profession, uint32_t sex, ConstCharChoice * choice);
bool ConstCharMapSkinColor (uint32_t value, uint32_t profession, ConstCharChoice * choice);
// Choice -> stored value: index of a campaign's (< 3) choice list. Campaign 0 gives the
// index, and so do professions 7..10 (hair style of 7 and 8 in campaign 2: index + 8 and
// + 9 for sex 0, + 10 for sex 1); for professions 1..6 in campaigns 1 and 2 an index at
// or past the campaign's count (ConstCharGetAppearanceCount) gives 0. A profession
// outside 1..10, a campaign above 2 or a sex above 1 gives 0.
uint32_t ConstCharUnmapHairColor (uint32_t index, uint32_t campaign, uint32_t profession);
uint32_t ConstCharUnmapHairStyle (uint32_t index, uint32_t campaign, uint32_t profession, uint32_t sex);
uint32_t ConstCharUnmapSkinColor (uint32_t index, uint32_t campaign, uint32_t profession);

// Streak classes (index < 12) and the two values of a streak range (index < 4).
uint32_t ConstStreakGetClass (uint32_t index);
void     ConstStreakGetRange (uint32_t index, uint32_t * a, uint32_t * b);

// A character model's placement from its flags byte and two signed bytes: the angle in
// radians (the flags byte, plus 100 when bit 7 is set, read as a signed byte, times
// 0.06283186) and the scales 1 + a / 100 and 1 + b / 100.
void ConstCharDecodePlacement (uint8_t flags, uint8_t a, uint8_t b, float * angle, float * scaleA, float * scaleB);
