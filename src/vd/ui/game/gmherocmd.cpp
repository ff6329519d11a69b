// The hero commander records (see gmherocmd.h).
#include "vd/ui/game/gmherocmd.h"
#include "base/rtl/log.h"
#include "vd/char/charcli.h"

namespace {

TArray<GmHeroCommander> & Records () {
    return GmContextGet()->heroCommanders;
}

bool IsActive (uint32_t hero) {
    unsigned cursor = 0;
    while (const CharCliActiveHero * active = CharCliHeroEnum(&cursor))
        if (active->hero == hero)
            return true;
    return false;
}

} // namespace

const GmHeroCommander * GmHeroCommanderEnum (unsigned * cursor) {
    const TArray<GmHeroCommander> & commanders = Records();
    return *cursor < commanders.Count() ? &commanders[(*cursor)++] : nullptr;
}

const GmHeroCommander * GmHeroCommanderGetBySlot (uint32_t slot) {
    unsigned cursor = 0;
    while (const GmHeroCommander * commander = GmHeroCommanderEnum(&cursor))
        if (commander->slot == slot)
            return commander;
    return nullptr;
}

const GmHeroCommander * GmHeroCommanderFind (uint32_t hero) {
    unsigned cursor = 0;
    while (const GmHeroCommander * commander = GmHeroCommanderEnum(&cursor))
        if (commander->hero == hero && hero != GM_CONTEXT_NO_HERO)
            return commander;
    return nullptr;
}

void GmHeroCommanderAddHero (uint32_t hero) {
    if (hero == GM_CONTEXT_NO_HERO || GmHeroCommanderFind(hero))
        return;
    uint32_t slot = 0;
    while (slot < DLG_AGENT_COMMANDERS && GmHeroCommanderGetBySlot(slot))
        ++slot;
    if (slot == DLG_AGENT_COMMANDERS) {
        LogMsg(2, "Hero commanders: no free slot for hero %u", hero);
        return;
    }
    TArray<GmHeroCommander> & records = Records();
    unsigned at = 0;
    while (at < records.Count() && records[at].hero < hero)
        ++at;
    records.Insert({ records.Count(), slot, hero }, at);
}

void GmHeroCommanderRemove (uint32_t hero) {
    TArray<GmHeroCommander> & records = Records();
    for (unsigned i = 0; i < records.Count(); ++i)
        if (records[i].hero == hero) {
            records.RemoveAt(i);
            return;
        }
}

void GmHeroCommanderSync () {
    TArray<GmHeroCommander> & records = Records();
    for (unsigned i = records.Count(); i-- > 0; )
        if (!IsActive(records[i].hero))
            records.RemoveAt(i);
    unsigned cursor = 0;
    while (const CharCliActiveHero * active = CharCliHeroEnum(&cursor))
        GmHeroCommanderAddHero(active->hero);
}
