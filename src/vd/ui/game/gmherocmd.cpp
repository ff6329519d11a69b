// The hero commander records (see gmherocmd.h).
#include "vd/ui/game/gmherocmd.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"

namespace {

// Keeps the record array and the slot table of the game-UI context in step, so that a hero is
// found by id through a binary search and by slot through a direct lookup. GmHeroCommanderCreate
// and the removal paths change both stores together; a slot entry without a record trips the
// assertion in GmHeroCommanderEnum. Roster indexes come from OwnHeroes, which walks the party
// list. GmHeroCommanderSync brings all records in line with that walk, while
// GmHeroCommanderAddHero and GmHeroCommanderRemove deal with one hero.
const unsigned FIRST_PREFS = 3;
const unsigned PREF_LOW    = 51;
// Added to the slot itself, not to slot - 3: slot 3 gives 91 + 3 = 94 and slot 6 gives 97.
const unsigned PREF_HIGH   = 91;

TArray<GmHeroCommander> & Records () {
    return GmContextGet()->heroCommanders;
}

uint32_t * Slots () {
    return GmContextGet()->heroCommanderSlot;
}

// Index of the first record whose hero is not below hero.
unsigned LowerBound (uint32_t hero) {
    const TArray<GmHeroCommander> & records = Records();
    unsigned lo = 0, hi = records.Count();
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (records[mid].hero < hero)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Equals Count() when every id is lower, so callers check the range before reading. With ids
    // 4, 9 and 15, a search for 5 or 9 gives 1 and a search for 16 gives 3.
    return lo;
}

// The pointer leads into the record array, so an insertion or removal can leave it stale; look the
// hero up again after either.
GmHeroCommander * FindMutable (uint32_t hero) {
    const unsigned at = LowerBound(hero);
    TArray<GmHeroCommander> & records = Records();
    return at < records.Count() && records[at].hero == hero ? &records[at] : nullptr;
}

struct ActiveHero {
    uint32_t rosterIndex;
    uint32_t hero;
};

// The local player's heroes in the own party's list, with their roster indexes; heroes
// past the seventh are logged and left out.
unsigned OwnHeroes (ActiveHero out[DLG_AGENT_COMMANDERS]) {
    const uint32_t party = PartyCliGetPartyId();
    const uint32_t player = MissionCliGetPlayerId();
    unsigned count = 0;
    for (unsigned i = 0; const PartyHero * entry = PartyCliPartyGetHero(party, i); ++i) {
        if (entry->ownerPlayerId != player)
            continue;
        if (count == DLG_AGENT_COMMANDERS) {
            LogMsg(2, "Hero commanders: hero %u is the player's eighth; no commander", entry->heroId);
            continue;
        }
        // The index counts the player's own heroes alone: if the list's owners are A, B, A, player
        // A's heroes get 0 and 1, not 0 and 2.
        out[count] = { count, entry->heroId };
        ++count;
    }
    return count;
}

// Clears the slot only while it still names this hero, so a record that disagrees with the table
// cannot free another hero's slot.
void FreeSlot (const GmHeroCommander & record) {
    if (record.slot < DLG_AGENT_COMMANDERS && Slots()[record.slot] == record.hero)
        Slots()[record.slot] = 0;
}

} // namespace

const GmHeroCommander * GmHeroCommanderEnum (unsigned * cursor) {
    ASSERT(cursor && "enumIndex");
    while (*cursor < DLG_AGENT_COMMANDERS) {
        // The cursor moves on before the slot is examined, so the next call resumes after the
        // record returned here.
        const uint32_t slot = (*cursor)++;
        const uint32_t hero = Slots()[slot];
        if (!hero)
            continue;
        const GmHeroCommander * record = GmHeroCommanderFind(hero);
        ASSERT(record && "commander");
        return record;
    }
    return nullptr;
}

const GmHeroCommander * GmHeroCommanderGetBySlot (uint32_t slot) {
    if (slot >= DLG_AGENT_COMMANDERS || !Slots()[slot])
        return nullptr;
    return GmHeroCommanderFind(Slots()[slot]);
}

const GmHeroCommander * GmHeroCommanderFind (uint32_t hero) {
    return FindMutable(hero);
}

const GmHeroCommander * GmHeroCommanderCreate (uint32_t hero) {
    if (const GmHeroCommander * existing = GmHeroCommanderFind(hero))
        return existing;
    // Hero ids are kept in the slots, 0 meaning free: hero 0 would read as no hero.
    if (!hero) {
        LogMsg(2, "Hero commanders: hero id 0 gets no commander");
        return nullptr;
    }
    uint32_t slot = 0;
    while (slot < DLG_AGENT_COMMANDERS && Slots()[slot])
        ++slot;
    if (slot == DLG_AGENT_COMMANDERS) {
        LogMsg(2, "Hero commanders: no free slot for hero %u", hero);
        return nullptr;
    }
    Slots()[slot] = hero;
    // Inserting at the lower bound keeps the array sorted by hero, which the binary search depends
    // on.
    const unsigned at = LowerBound(hero);
    Records().Insert({ GM_HERO_COMMANDER_NO_INDEX, slot, hero }, at);
    return &Records()[at];
}

const GmHeroCommander * GmHeroCommanderAddHero (uint32_t hero) {
    ActiveHero heroes[DLG_AGENT_COMMANDERS];
    const unsigned count = OwnHeroes(heroes);
    uint32_t rosterIndex = GM_HERO_COMMANDER_NO_INDEX;
    for (unsigned i = 0; i < count; ++i) {
        if (heroes[i].hero == hero)
            rosterIndex = heroes[i].rosterIndex;
    }
    if (rosterIndex == GM_HERO_COMMANDER_NO_INDEX) {
        LogMsg(2, "Hero commanders: hero %u is not among the player's heroes in the party", hero);
        return nullptr;
    }
    GmHeroCommanderCreate(hero);
    GmHeroCommander * record = FindMutable(hero);
    if (record)
        record->rosterIndex = rosterIndex;
    return record;
}

void GmHeroCommanderRemove (uint32_t hero) {
    const GmHeroCommander * found = GmHeroCommanderFind(hero);
    if (!found)
        return;
    // A copy, because the slot and roster index are still needed after RemoveAt has taken the
    // record out of the array.
    const GmHeroCommander removed = *found;
    FreeSlot(removed);
    Records().RemoveAt(LowerBound(hero));
    if (removed.rosterIndex == GM_HERO_COMMANDER_NO_INDEX)
        return;
    TArray<GmHeroCommander> & records = Records();
    for (unsigned i = 0; i < records.Count(); ++i) {
        GmHeroCommander & record = records[i];
        // Removing index 1 from 0, 1, 2, 3 leaves 0 alone and turns 2, 3 into 1, 2. Records
        // without an index must be skipped, since 0xFFFFFFFF would compare as greater and be
        // decremented.
        if (record.rosterIndex == GM_HERO_COMMANDER_NO_INDEX || record.rosterIndex <= removed.rosterIndex)
            continue;
        --record.rosterIndex;
        const CharCliHeroData * data = CharCliHeroFind(record.hero);
        // The index has already dropped at this point; without an agent only the announcement is
        // left out.
        if (!data || !data->agentId) {
            LogMsg(2, "Hero commanders: renumbered hero %u has no agent", record.hero);
            continue;
        }
        const uint32_t renumbered[2] = { data->agentId, 0 };
        FrameBroadcastMsg(GM_UI_MSG_HERO_RENUMBERED, (void *)renumbered, nullptr);
    }
}

void GmHeroCommanderSync () {
    ActiveHero heroes[DLG_AGENT_COMMANDERS];
    const unsigned count = OwnHeroes(heroes);
    TArray<GmHeroCommander> & records = Records();
    // Runs backwards so that RemoveAt shifts only records already checked. Departed heroes go
    // before the loop below, which frees their slots for new ones.
    for (unsigned i = records.Count(); i--;) {
        bool present = false;
        for (unsigned h = 0; h < count; ++h)
            present = present || heroes[h].hero == records[i].hero;
        if (!present) {
            FreeSlot(records[i]);
            records.RemoveAt(i);
        }
    }
    for (unsigned h = 0; h < count; ++h) {
        GmHeroCommanderCreate(heroes[h].hero);
        GmHeroCommander * record = FindMutable(heroes[h].hero);
        if (!record)
            continue;
        record->rosterIndex = heroes[h].rosterIndex;
        if (PrefGetWindowVisible(GmHeroCommanderWindowPref(record->slot)))
            FrameBroadcastMsg(GM_UI_MSG_HERO_COMMANDER_OPEN, (void *)(uintptr_t)record->hero, nullptr);
    }
}

unsigned GmHeroCommanderWindowPref (uint32_t slot) {
    return slot < FIRST_PREFS ? PREF_LOW + slot : PREF_HIGH + slot;
}
