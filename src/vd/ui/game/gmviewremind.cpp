// What the game view tells the player about the heroes and the guild's alliance: the
// reminders each hero gets (unspent attribute points; on a game map an empty skill bar
// and an empty weapon slot), the tutorial hero's notice, and the alliance's entries
// posted on arrival in an outpost. The records are the clients' copies of what the
// servers sent; a hero without a name to show is left out.
#include "base/rtl/str.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/char/charstats.h"
#include "vd/comm/commcli.h"
#include "vd/const/constui.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/gmviewlocal.h"

namespace {

const uint32_t CHANNEL_GLOBAL          = 10;
const uint32_t CHANNEL_SYSTEM          = 11;
const uint32_t MAP_FLAG_QUIET          = 0x40000;
const uint32_t HERO_TUTORIAL           = 16;
const uint32_t KEY_ATTRIBUTES          = 143;
const uint32_t KEY_INVENTORY           = 139;
const unsigned SKILL_BAR_SLOTS         = 8;
const uint32_t EQUIP_SLOT_WEAPON       = 0;
const TextId   TEXT_AGENT_SAYS         = 1643;
const TextId   TEXT_ATTRIB_POINTS      = 56362;
const TextId   TEXT_NO_SKILLS          = 56560;
const TextId   TEXT_NO_WEAPON          = 56561;
const TextId   TEXT_TUTORIAL_HERO      = 82876;
const TextId   TEXT_TUTORIAL_HERO_ARG  = 82779;
// The alliance's entries 2, 0 and 1, in that order, with their texts.
const struct { unsigned entry; TextId text; } s_allianceTexts[] = { { 2, 32923 }, { 0, 32921 }, { 1, 32922 } };

// The name of the first key bound to a key command, else the command's own name.
const CodedString * KeyName (uint32_t command) {
    unsigned index = 0;
    uint32_t osKey = 0;
    return FrameKeyEnumOsKeys(command, &index, &osKey) ? ConstKeyGetName(osKey) : ConstKeyGetName(command);
}

// Text 1643 to the system channel: the hero's own name when its record carries one,
// else the agent's, saying what.
void HeroSays (uint32_t hero, uint32_t agent, const CodedString * what) {
    const CharCliHeroData * data = hero ? CharCliHeroFind(hero) : nullptr;
    if (data && data->source && data->name[0]) {
        wchar_t name[CHAR_HERO_NAME_CHARS + 1] = {};
        for (unsigned i = 0; i < CHAR_HERO_NAME_CHARS && data->name[i]; ++i)
            name[i] = data->name[i];
        CommCliPostText(CHANNEL_SYSTEM, TextEncode(TEXT_AGENT_SAYS, TEXT_PARAM_STR_FIRST, name,
            TEXT_PARAM_CODED_FIRST + 1, what, 0));
        return;
    }
    const wchar_t * agentName = CharCliAgentGetName(agent);
    if (!agentName)
        return;
    CommCliPostText(CHANNEL_SYSTEM, TextEncode(TEXT_AGENT_SAYS, TEXT_PARAM_CODED_FIRST, agentName,
        TEXT_PARAM_CODED_FIRST + 1, what, 0));
}

bool SkillBarEmpty (uint32_t agent) {
    for (unsigned slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillBarGetSlot(agent, slot, &skill, &copy);
        if (skill)
            return false;
    }
    return true;
}

} // namespace

void GmViewRemindAttributePoints (uint32_t hero, uint32_t agent) {
    const int32_t available = CharCliAttribGetPointsAvail(agent);
    const uint32_t total = CharCliAttribGetPointsTotal(agent);
    if (available <= 9 || (uint32_t)available <= total / 2)
        return;
    HeroSays(hero, agent, TextEncode(TEXT_ATTRIB_POINTS, TEXT_PARAM_NUM_FIRST, (uint32_t)available,
        TEXT_PARAM_CODED_FIRST, KeyName(KEY_ATTRIBUTES), 0));
}

void GmViewNoticeTutorialHero (uint32_t hero) {
    const uint32_t map = MissionCliGetMapId();
    if (hero == HERO_TUTORIAL && map < MISSIONS && (MissionCliGetMapFlags() & MAP_FLAG_QUIET))
        CommCliPostText(CHANNEL_GLOBAL, TextEncode(TEXT_TUTORIAL_HERO, TEXT_PARAM_CODED_FIRST,
            TextFromId(TEXT_TUTORIAL_HERO_ARG), 0));
}

void GmViewRemindHeroes (bool gameMap) {
    unsigned cursor = 0;
    while (const CharCliActiveHero * hero = CharCliHeroEnum(&cursor)) {
        GmViewRemindAttributePoints(hero->hero, hero->agent);
        if (gameMap && SkillBarEmpty(hero->agent))
            HeroSays(hero->hero, hero->agent, TextEncode(TEXT_NO_SKILLS, TEXT_PARAM_CODED_FIRST,
                KeyName(KEY_ATTRIBUTES), 0));
        if (gameMap && !ItemCliInvGetEquipped(hero->inventory, EQUIP_SLOT_WEAPON))
            HeroSays(hero->hero, hero->agent, TextEncode(TEXT_NO_WEAPON, TEXT_PARAM_CODED_FIRST,
                KeyName(KEY_INVENTORY), 0));
        GmViewNoticeTutorialHero(hero->hero);
    }
}

void GmViewPostAllianceEntries () {
    for (const auto & row : s_allianceTexts) {
        const GuildAllianceEntry * entry = GuildCliNextAllianceEntry(nullptr);
        for (unsigned i = 0; entry && i < row.entry; ++i)
            entry = GuildCliNextAllianceEntry(entry);
        if (entry)
            CommCliPostText(CHANNEL_GLOBAL, TextEncode(row.text, TEXT_PARAM_NUM_FIRST, entry->value, 0));
    }
}
