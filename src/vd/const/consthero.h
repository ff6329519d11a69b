// The constant hero and costume tables: the heroes a player may unlock, and the body and
// hat costume sets with their auras and their model keys per slot and profession.
//
// The counts are built in; the rows come with the game-data file (constgamedata.h), empty
// (no files, no texts, aura 44, key 0) until it is loaded.
//
// Threads: the game thread (the rows change only when the game-data file is loaded).
#pragma once
#include <cstdint>

const uint32_t CONST_HEROES          = 38;      // also "no hero"; row 0 is empty
const uint32_t CONST_HERO_INDEXES    = 8;       // ConstHeroGetByIndex's 0..7
const uint32_t COSTUME_BODY_COUNT    = 23;      // body sets 1..23
const uint32_t COSTUME_HAT_COUNT     = 59;      // hat sets 1..59
const uint32_t COSTUME_BODY_SLOTS    = 4;
const uint32_t CONST_COSTUME_NO_AURA = 44;

struct ConstHeroClientData {
    uint32_t heroId;        // equals the row index
    uint32_t unlockCost;    // shown by the hero vendor (3000 or 6000)
    uint32_t fileId;
    uint32_t nameText;
    uint32_t text2;
    uint32_t text3;
};
// hero < 38 (asserted).
const ConstHeroClientData & ConstHeroGetClientData (uint32_t hero);
// Hero 28 + index for index 0..7, 38 (none) otherwise.
uint32_t ConstHeroGetByIndex (uint32_t index);

// Sets are 1-based: body set - 1 < 23 ("set - 1 < COSTUME_BODY_COUNT"), hat set - 1 < 59,
// slot < 4, profession < 11 (asserted).
uint32_t ConstCostumeGetBodyAura (uint32_t set);
uint32_t ConstCostumeGetHatAura (uint32_t set);
uint32_t ConstCostumeGetBodyPart (uint32_t set, uint32_t slot, uint32_t profession);
uint32_t ConstCostumeGetHat (uint32_t set, uint32_t profession);
// The first set (searching from set 1) whose model key for the profession (slot 0 for bodies)
// is the key; 0 when none is, or for a key 0 or a profession of 11 or more.
uint32_t ConstCostumeFindBody (uint32_t key, uint32_t profession);
uint32_t ConstCostumeFindHat (uint32_t key, uint32_t profession);
