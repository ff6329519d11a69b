// The constant skill and attribute tables: one row per skill id below 3422 (skill 0 is
// the empty skill) and one per attribute below 51, with the rules built on them (scaled
// values, bar conflicts, the attributes of a profession).
//
// The attribute professions, the energy costs and the visit order are built in; the
// skill rows and the attributes' texts come from the game-data file (constgamedata.h).
// Until it is loaded every row is the empty row (sentinels: skill 3422, attribute 51,
// title 48, effect 2077, text 100298).
//
// Threads: the game thread (the rows change only when the game-data file is loaded).
#pragma once
#include <cstdint>

const uint32_t SKILLS         = 3422;      // also "no skill" in a skill field
const uint32_t CHAR_ATTRIBS   = 51;        // also "no attribute" in a skill row
const uint32_t TITLES         = 48;        // also "no title" in a skill row
const uint32_t CONST_EFFECTS  = 2077;      // also "no effect"
const uint32_t CONST_SKILL_ENERGY_CODES = 19;
const uint32_t CONST_SKILL_EFFECTS = 6;
const uint32_t CONST_SKILL_TYPES = 30;
const uint32_t CONST_SKILL_NO_EXTRA_COST = 99;
const uint32_t CONST_SKILL_UPKEEP = 0x20000;   // the third value at rank 0 of an upkeep skill
const uint32_t CONST_SKILL_BAR_SLOTS = 8;
const uint8_t  CONST_SKILL_NO_TITLE = (uint8_t)TITLES;

// Skill flags the client tests.
const uint32_t SKILLFLAG_EXTRA_COST  = 0x1;        // show the extra cost with the costs
const uint32_t SKILLFLAG_TOUCH       = 0x2;
const uint32_t SKILLFLAG_ELITE       = 0x4;        // one elite skill per bar
const uint32_t SKILLFLAG_HALF_RANGE  = 0x8;        // never with SKILLFLAG_TOUCH
const uint32_t SKILLFLAG_MULTI_SLOT  = 0x10;       // may stand in more than one bar slot
const uint32_t SKILLFLAG_LIMITED     = 0x80000;    // at most two per bar
const uint32_t SKILLFLAG_DECK_LINKED = 0x400000;   // sealed decks test the linked skill
const uint32_t SKILLFLAG_MOVING      = 0x800000;   // usable while moving whatever its type
const uint32_t SKILLFLAG_MAP_LIMITED  = 0x2000000;  // barred, like SKILLFLAG_LIMITED, on some maps

struct ConstSkill {
    uint32_t skillId;               // equals the row index
    uint32_t carried0;
    uint32_t campaign;              // 0..5; using it needs bit (1 << campaign) of the campaign mask
    uint32_t type;                  // 0..29
    uint32_t flags;                 // SKILLFLAG_*
    uint32_t comboRequirement;
    uint32_t carried1[3];
    uint32_t weaponRequirement;     // weapon types (bit set), 0 none
    uint8_t  profession;            // 0: any
    uint8_t  attribute;             // CHAR_ATTRIBS: none
    uint8_t  title;                 // TITLES: none
    uint32_t linkedSkill;           // SKILLS: none
    uint8_t  comboStep;             // 0..3
    uint8_t  targetKind;            // 0: takes no target
    uint8_t  carried2;
    uint8_t  templateFlag;          // 1: a player skill templates may hold
    uint8_t  extraCost;             // 5, 10, 15, 20; CONST_SKILL_NO_EXTRA_COST none
    uint8_t  energyCode;            // index of the energy table
    uint8_t  healthSacrifice;       // percent, 0 none
    uint16_t adrenaline;            // units, 25 per strike shown
    float    activation;            // seconds, 0 instant
    float    carried3;
    uint32_t thirdValue[2];         // at rank 0 (CONST_SKILL_UPKEEP: an upkeep skill) and 15
    uint32_t recharge;              // seconds; 0 and 0x7FFFFFFF none
    uint32_t carried4[3];
    uint32_t firstValue[2];         // at rank 0 and 15
    uint32_t secondValue[2];
    float    carried5[2];
    uint32_t effects[CONST_SKILL_EFFECTS];   // CONST_EFFECTS: none
    uint32_t icon;                  // icon file id
    uint32_t regionalIcon;          // icon file id for territories 5 and 6, 0 none
    uint32_t nameText;
    uint32_t shortDescText;
    uint32_t fullDescText;
};

// skill < SKILLS (asserted).
const ConstSkill & ConstSkillGetData (uint32_t skill);
// code < CONST_SKILL_ENERGY_CODES (asserted); -1 for the last code.
const int32_t *    ConstSkillGetEnergy (uint32_t code);
// The value at an attribute rank between the values at ranks 0 and 15: the integer
// product (high - low) x rank in f32 over 15, added to low, rounded; never below 0.
uint32_t           ConstSkillScaleValue (uint32_t rank, uint32_t low, uint32_t high);
// The bar slots (bit i: slot i) whose skill conflicts with skill placed in slot (0..7)
// of the bar's eight skills; every skill id below SKILLS (asserted).
uint32_t           ConstSkillGetBarConflicts (uint32_t skill, uint32_t slot, const uint32_t bar[CONST_SKILL_BAR_SLOTS]);
// 1 for skill types 3, 15, 16 and 20, which may be used while moving.
uint32_t           ConstSkillTypeAllowsMoving (uint32_t type);

// The skills a player may hold (templateFlag 1) of a campaign and profession, in id
// order: 1 with the next one after *last in *skill (and *last), 0 when there is none.
// Start with *last = 0.
uint32_t           ConstSkillEnumAvailable (uint32_t campaign, uint32_t profession, uint32_t * last, uint32_t * skill);

// attribute < CHAR_ATTRIBS (asserted).
uint32_t ConstAttribGetProfession (uint32_t attribute);     // 11 (CHAR_PROFESSIONS): none
uint32_t ConstAttribIsPrimaryOnly (uint32_t attribute);
uint32_t ConstAttribGetNameText (uint32_t attribute);
uint32_t ConstAttribGetDescText (uint32_t attribute);
// The next attribute of a profession (0..11), cursor 0 to start; CHAR_ATTRIBS when no
// more.
uint32_t ConstAttribGetNextOfProfession (uint32_t profession, uint32_t * cursor);

// Replaces one row of the loaded table, for tests; row.skillId < SKILLS (asserted).
void               ConstSkillStandIn (const ConstSkill & row);
// The empty row of a skill id, for tests to fill in.
ConstSkill         ConstSkillEmptyRow (uint32_t skill);
