// The hero pool and pets: the heroes the server added to the local player's pool, those
// of them present as agents (active), and the pets of the map, for the party and
// commander interfaces. A hero may be dressed as a mercenary in the player's own look.
//
// The server names heroes 1..38 and activates only heroes it added; a message that names
// another hero, or activates or deactivates one without data, is logged and dropped.
#include <cstring>
#include <cwchar>
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "vd/char/charlocal.h"
#include "vd/composite/composite.h"
#include "vd/const/consthero.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"

namespace {

const unsigned MERC_FIRST_SLOT  = 2;    // body slots 2..6 give the five body looks
const unsigned MERC_BODY_SLOT   = 7;    // a body costume replaces looks 0, 1, 3, 4
const unsigned MERC_HAT_SLOT    = 8;    // a hat costume replaces look 2
const uint32_t VIS_FLAG_BODY_COSTUME = 0x10;
const uint32_t VIS_FLAG_HAT_COSTUME  = 0x40;
// The costume slot of each hero body slot the body costume replaces (slot 2 is the hat's).
const unsigned MERC_COSTUME_SLOT[CHAR_HERO_BODY_SLOTS] = { 3, 1, 0, 0, 2 };
const unsigned PET_NAME_CHARS   = 32;

CharCliHeroPool & Pool () {
    return CharCliGetContext()->heroes;
}

// Run on hero numbers from server messages before they are used for a pool lookup or insert.
bool IsHero (uint32_t hero) {
    return hero != CHAR_HERO_UNUSED && hero <= CHAR_HEROES;
}

// Relies on the pool staying sorted by hero. The pointer leads into the array itself, so an insert
// or removal ahead of the record makes it stale.
CharCliHeroData * FindData (uint32_t hero) {
    unsigned index;
    return Pool().data.FindSorted(hero, &index);
}

// The active records are in agent order.
CharCliActiveHero * FindActive (uint32_t agent, unsigned * index) {
    // On a miss, index is where the agent would have to be inserted to keep the order. With agents
    // 5 and 9 active, looking for 7 returns null and index 1, which Activate then inserts at.
    TArray<CharCliActiveHero> & active = Pool().active;
    unsigned i = 0;
    while (i < active.Count() && active[i].agent < agent)
        ++i;
    *index = i;
    return i < active.Count() && active[i].agent == agent ? &active[i] : nullptr;
}

// As with FindActive, PetAdd uses the index of a miss as its insertion point.
CharCliPet * FindPet (uint32_t agent, unsigned * index) {
    return CharCliGetContext()->pets.FindSorted(agent, index);
}

// The caller owns the copy and releases it with MemFree. Names are cut to 31 characters; the block
// is not zero-filled, so the terminator is written by hand.
wchar_t * CopyName (const wchar_t name[]) {
    const size_t chars = wcsnlen(name, PET_NAME_CHARS - 1);
    wchar_t * copy = (wchar_t *)MEMALLOC((chars + 1) * sizeof(wchar_t), 0);
    memcpy(copy, name, chars * sizeof(wchar_t));
    copy[chars] = 0;
    return copy;
}

void PostPair (uint32_t msgId, uint32_t agent, uint32_t value) {
    CharCliAgentPair pair = { agent, value };
    CharCliPost(msgId, &pair);
}

// The agent id itself travels in the pointer argument, so a receiver casts it back and must not
// dereference it.
void PostAgent (uint32_t msgId, uint32_t agent) {
    CharCliPost(msgId, (void *)(uintptr_t)agent);
}

// The look of an equipped item: its model's file id with its variant above.
void ItemLook (const ItemData & data, uint32_t * look, uint32_t * dye) {
    *look = ((uint32_t)data.material << 16) | (data.fileId & 0xFFFF);
    *dye = data.dyeColors;
}

void CopyPlayerName (CharCliHeroData * data) {
    const wchar_t * name = CharCliPlayerGetCharName(MissionCliGetPlayerId());
    // Cleared first, so that without a player name the hero ends up with an empty one instead of
    // keeping the old.
    memset(data->name, 0, sizeof(data->name));
    if (name)
        wcsncpy(data->name, name, CHAR_HERO_NAME_CHARS);
}

// The hero takes the local player's equipment, costumes and name. Without the player's
// inventory nothing is known to be worn, but the name still goes with the look: a
// nameless mercenary could not be told apart from the character it copies.
void CopyPlayerLook (CharCliHeroData * data) {
    if (!ItemCliHasPlayerInventory()) {
        memset(data->equipment, 0, sizeof(data->equipment));
        memset(data->dyes, 0, sizeof(data->dyes));
        CopyPlayerName(data);
        return;
    }
    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    for (unsigned k = 0; k < CHAR_HERO_BODY_SLOTS; ++k) {
        // Looks 0 to 4 come from equipment slots 2 to 6. ItemLook packs material above file id:
        // material 3 with file id 0x1234 gives 0x31234.
        const ItemData * item = ItemCliGetData(ItemCliInvGetEquipped(inventory, MERC_FIRST_SLOT + k));
        // Zeroed before the item test, so an empty slot clears what the hero wore there earlier.
        data->equipment[k] = data->dyes[k] = 0;
        if (item)
            ItemLook(*item, &data->equipment[k], &data->dyes[k]);
    }
    const uint32_t visFlags = CharCliGetContext()->visFlags;
    const uint32_t primary = CharCliAgentGetPrimaryProfession(CharCliAgentGetControlled());
    // Costume parts are looked up by a zero-based profession, so without a real primary profession
    // the costumes are skipped and the plain equipment looks stand.
    if (primary && primary < CHAR_PROFESSION_NONE) {
        const uint32_t profession = primary - 1;
        const ItemData * body = ItemCliGetData(ItemCliInvGetEquipped(inventory, MERC_BODY_SLOT));
        // A costume counts when its visibility flag is set and the item is worn. If no set matches
        // its file id, bodySet is 0 and the looks gathered above remain.
        const uint32_t bodySet = (visFlags & VIS_FLAG_BODY_COSTUME) && body
            ? ConstCostumeFindBody(body->fileId, profession) : 0;
        if (bodySet) {
            // Runs after the equipment loop because it overwrites that loop's results. Look 2 is
            // left for the hat costume below, which applies independently of the body costume.
            for (unsigned k = 0; k < CHAR_HERO_BODY_SLOTS; ++k) {
                if (k == 2)
                    continue;
                // Same packing as in ItemLook, with the costume item's material in the high half;
                // the part id has to fit in the low 16 bits.
                data->equipment[k] = ConstCostumeGetBodyPart(bodySet, MERC_COSTUME_SLOT[k], profession)
                    | ((uint32_t)body->material << 16);
                data->dyes[k] = body->dyeColors;
            }
        }
        const ItemData * hat = ItemCliGetData(ItemCliInvGetEquipped(inventory, MERC_HAT_SLOT));
        const uint32_t hatSet = (visFlags & VIS_FLAG_HAT_COSTUME) && hat
            ? ConstCostumeFindHat(hat->fileId, profession) : 0;
        if (hatSet) {
            data->equipment[2] = ConstCostumeGetHat(hatSet, profession) | ((uint32_t)hat->material << 16);
            data->dyes[2] = hat->dyeColors;
        }
    }
    CopyPlayerName(data);
}

// A nonzero source is the appearance word the mercenary is made from and triggers a fresh copy of
// the player's look. Zero strips the equipment and dyes but leaves the name as it was. The look is
// a snapshot: later changes to the player's equipment do not reach it from here.
void SetMercenarySource (uint32_t hero, uint32_t source) {
    CharCliHeroData * data = FindData(hero);
    if (!data) {
        LogMsg(2, "HeroSetMercenarySource (hero %d): Hero not in hero pool", hero);
        return;
    }
    data->source = source;
    if (source)
        CopyPlayerLook(data);
    else {
        memset(data->equipment, 0, sizeof(data->equipment));
        memset(data->dyes, 0, sizeof(data->dyes));
    }
}

// A value of 0 dismisses, while a hire sends its index plus one. On an outpost map message 36 for
// the same hero goes out ahead of 92.
void SendMercenary (uint32_t hero, uint32_t value) {
    if (MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST)
        CCharMsgWriter(36).Word(hero).Send();
    CCharMsgWriter(92).Word(hero).Word(value).Send();
}

void SetDisabled (uint32_t hero, bool disabled) {
    CharCliHeroData * data = IsHero(hero) ? FindData(hero) : nullptr;
    if (!data) {
        LogMsg(2, disabled ? "HeroDisable (hero %d): Hero not in hero pool" : "HeroEnable (hero %d): Hero not in hero pool",
            hero);
        return;
    }
    // Touches the one bit and keeps the other flags. The post follows even if the hero was already
    // in the requested state.
    data->flags = disabled ? data->flags | CHAR_HERO_FLAG_DISABLED : data->flags & ~CHAR_HERO_FLAG_DISABLED;
    CharCliPost(disabled ? CHAR_UI_MSG_HERO_DISABLED : CHAR_UI_MSG_HERO_ENABLED, data);
}

void Activate (uint32_t hero, uint32_t agent, uint32_t inventory, uint32_t mode) {
    unsigned index;
    // Besides refusing a second activation of the agent, this yields the insertion point used
    // below, so nothing in between may change the active array.
    if (FindActive(agent, &index)) {
        LogMsg(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated", hero, agent,
            inventory, mode);
        return;
    }
    CharCliHeroData * data = IsHero(hero) ? FindData(hero) : nullptr;
    if (!data || !agent || agent >= AGENT_MAX_ID) {
        LogMsg(2, "HeroActivate (hero %d, agent %d): no hero data or agent out of range", hero, agent);
        return;
    }
    // Links the pool record back to its agent; Deactivate sets it to 0 again.
    data->agentId = agent;
    // An infinite move point stands for no point ordered yet, as in the context's own points.
    const float none = std::numeric_limits<float>::infinity();
    Pool().active.Insert(CharCliActiveHero { hero, agent, inventory, mode, { none, none, 0, 0 }, 0 }, index);
    CharCliPost(CHAR_UI_MSG_HERO_ACTIVATED, &Pool().active[index]);
}

// Takes the active record out and posts it; logs unless silent.
void Deactivate (uint32_t agent, bool silent) {
    unsigned index;
    if (!FindActive(agent, &index)) {
        if (!silent)
            LogMsg(2, "HeroDeactivate (agent %d): Hero not activated", agent);
        return;
    }
    // Copied out because RemoveAt shifts the later records over this place. The post below comes
    // after the removal, so whoever handles it finds the hero gone from the active list but still
    // gets its record.
    CharCliActiveHero removed = Pool().active[index];
    // The two modes differ when the hero has no data: a silent call still removes the active
    // record, while a server message is logged and leaves it in place.
    if (CharCliHeroData * data = FindData(removed.hero))
        data->agentId = 0;
    else if (!silent) {
        LogMsg(2, "HeroDeactivate (agent %d): hero %d has no data", agent, removed.hero);
        return;
    }
    Pool().active.RemoveAt(index);
    CharCliPost(CHAR_UI_MSG_HERO_DEACTIVATED, &removed);
}

void SetValue (uint32_t hero, uint32_t value) {
    CharCliHeroData * data = IsHero(hero) ? FindData(hero) : nullptr;
    if (!data) {
        LogMsg(2, "HeroSetValue (hero %d): Hero not in hero pool", hero);
        return;
    }
    // The last of the four words that CharCliHeroDataAdd fills, there from field 6 of the message.
    data->data[3] = value;
    CharCliPost(CHAR_UI_MSG_HERO_VALUE, data);
}

// 98 (AI mode) and 99 (order target): a word of the agent's active hero, else of its pet.
struct CommandWord {
    // Member pointers let one function serve both messages: each constant below names the field to
    // write and the message to post, for a hero and for a pet.
    uint32_t CharCliActiveHero::* heroWord;
    uint32_t                      heroMsg;
    uint32_t CharCliPet::*        petWord;
    uint32_t                      petMsg;
};
const CommandWord AI_MODE      = { &CharCliActiveHero::aiMode, CHAR_UI_MSG_HERO_AI_MODE, &CharCliPet::aiMode,
    CHAR_UI_MSG_PET_AI_MODE };
const CommandWord ORDER_TARGET = { &CharCliActiveHero::target, CHAR_UI_MSG_HERO_TARGET, &CharCliPet::target,
    CHAR_UI_MSG_PET_TARGET };

// The posts differ in shape: a hero's carries its whole active record, a pet's an agent and value
// pair. An agent that is neither is ignored without a log line.
void SetCommandWord (const CommandWord & word, uint32_t agent, uint32_t value) {
    unsigned index;
    if (CharCliActiveHero * hero = FindActive(agent, &index)) {
        hero->*word.heroWord = value;
        CharCliPost(word.heroMsg, hero);
    }
    else if (CharCliPet * pet = FindPet(agent, &index)) {
        pet->*word.petWord = value;
        PostPair(word.petMsg, agent, value);
    }
}

// Pets hold no move point, so unlike the command words this does not fall back to one and logs
// instead.
void MoveToPoint (uint32_t agent, float x, float y, uint32_t plane) {
    unsigned index;
    CharCliActiveHero * hero = FindActive(agent, &index);
    if (!hero) {
        LogMsg(2, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", agent, (double)x, (double)y);
        return;
    }
    hero->movePoint = CharCliPoint { x, y, plane, 0 };
    CharCliHeroMovePoint moved = { agent, x, y, plane, 0 };
    CharCliPost(CHAR_UI_MSG_HERO_MOVE_POINT, &moved);
}

void PetAdd (const CCharMsg & msg) {
    const uint32_t agent = msg.U(1);
    const uint32_t mode = msg.U(6);
    unsigned index;
    // Tested before CopyName, so that a refused message allocates nothing.
    if (FindPet(agent, &index)) {
        LogMsg(2, "PetAdd (agent %d, aiMode %d): Pet already added", agent, mode);
        return;
    }
    // Refusing agent 0 also keeps it free as the end marker of CharCliPetEnum.
    if (!agent || agent >= AGENT_MAX_ID) {
        LogMsg(2, "PetAdd (agent %d, aiMode %d): agent out of range", agent, mode);
        return;
    }
    CharCliGetContext()->pets.Insert(CharCliPet { agent, msg.U(2), CopyName(msg.Str(3)), msg.U(4), msg.U(5), mode, 0 },
        index);
    PostPair(CHAR_UI_MSG_PET_ADDED, agent, mode);
}

// Takes the pet out; logs unless silent.
void PetRemove (uint32_t agent, bool silent) {
    unsigned index;
    CharCliPet * pet = FindPet(agent, &index);
    if (!pet) {
        if (!silent)
            LogMsg(2, "PetRemove (agent %d): Pet not added", agent);
        return;
    }
    // The record owns its name, so it is freed before RemoveAt drops the last pointer to it. After
    // the removal pet no longer points at this pet, hence the post by agent id.
    MemFree(pet->name);
    CharCliGetContext()->pets.RemoveAt(index);
    PostAgent(CHAR_UI_MSG_PET_REMOVED, agent);
}

void PetRename (uint32_t agent, const wchar_t name[]) {
    unsigned index;
    CharCliPet * pet = FindPet(agent, &index);
    if (!pet) {
        LogMsg(2, "PetRename (agent %d): Pet data not reported", agent);
        return;
    }
    MemFree(pet->name);
    // Replaced before the post, so a receiver that asks CharCliPetGet for the pet already gets the
    // new name.
    pet->name = CopyName(name);
    PostAgent(CHAR_UI_MSG_PET_RENAMED, agent);
}

// The second word of a vec2 field.
float SecondFloat (const CCharMsg & msg, unsigned field) {
    float value;
    // The second float lies four bytes into the field. Copying the bytes avoids reading a float
    // through a pointer that may not be aligned for one.
    memcpy(&value, msg.Slot(field) + sizeof(float), sizeof(value));
    return value;
}

} // namespace

//============================================================================
// Queries
//============================================================================
const CharCliActiveHero * CharCliHeroEnum (unsigned * cursor) {
    // Start with the cursor at 0 and call until null. The cursor is a plain index, so the list
    // must not change during a walk: removing record 0 once the cursor is at 1 would skip the next
    // hero.
    TArray<CharCliActiveHero> & active = Pool().active;
    return *cursor < active.Count() ? &active[(*cursor)++] : nullptr;
}

unsigned CharCliHeroGetCount () {
    return Pool().active.Count();
}

// Walks every hero added to the pool, in order of hero number, whether or not it is present as an
// agent.
const CharCliHeroData * CharCliHeroDataEnum (unsigned * cursor) {
    TArray<CharCliHeroData> & data = Pool().data;
    return *cursor < data.Count() ? &data[(*cursor)++] : nullptr;
}

unsigned CharCliHeroDataGetCount () {
    return Pool().data.Count();
}

// Null for a hero the server has not added. Don't keep the pointer across messages, since adding
// another hero can move the record.
const CharCliHeroData * CharCliHeroFind (uint32_t hero) {
    return FindData(hero);
}

const CharCliActiveHero * CharCliHeroFindByAgent (uint32_t agent) {
    unsigned index;
    return FindActive(agent, &index);
}

bool CharCliHeroIsDisabled (uint32_t hero) {
    const CharCliHeroData * data = FindData(hero);
    // A hero missing from the pool reads as not disabled, so this alone does not tell whether a
    // hero can be used.
    return data && (data->flags & CHAR_HERO_FLAG_DISABLED);
}

uint32_t CharCliPetEnum (unsigned * cursor) {
    TArray<CharCliPet> & pets = CharCliGetContext()->pets;
    return *cursor < pets.Count() ? pets[(*cursor)++].agent : 0;
}

bool CharCliPetGet (uint32_t agent, CharCliPetInfo * out) {
    unsigned index;
    const CharCliPet * pet = FindPet(agent, &index);
    // On a miss out is left untouched, so callers have to check the result before reading it.
    if (!pet)
        return false;
    *out = CharCliPetInfo { pet->agent, pet->owner, pet->name, pet->value1, pet->value2, pet->aiMode, pet->target };
    return true;
}

//============================================================================
// Client operations
//============================================================================
void CharCliMercenaryDismiss (uint32_t hero) {
    ASSERT(hero <= CHAR_HEROES);
    ASSERT(hero != CHAR_HERO_UNUSED);
    // The local record changes at once, without waiting for the server's answer. For a hero
    // outside the pool both local steps log and do nothing, yet the message is still sent.
    SetDisabled(hero, true);
    SetMercenarySource(hero, 0);
    SendMercenary(hero, 0);
}

void CharCliMercenaryHire (uint32_t hero, uint32_t index) {
    ASSERT(hero <= CHAR_HEROES);
    ASSERT(hero != CHAR_HERO_UNUSED);
    // Zeroed so that, should no summary be filled in, the appearance is 0 and SetMercenarySource
    // clears the look instead of copying one.
    CompositeSummary summary = {};
    CompositeGetSummary(nullptr, &summary);
    SetMercenarySource(hero, summary.appearance);
    // Shifted by one because 0 means dismissal: index 0 is sent as 1.
    SendMercenary(hero, index + 1);
}

//============================================================================
// Server messages
//============================================================================
void CharCliHeroOnAgentRemove (uint32_t agent) {
    // Silent, since a departing agent need not be a hero or a pet, and a hero may already have
    // been taken out by message 117.
    Deactivate(agent, true);
    PetRemove(agent, true);
}

// 115 and 116: 116 also dresses the hero as a mercenary with a name of its own.
void CharCliHeroDataAdd (const CCharMsg & msg) {
    const uint32_t hero = msg.U(1);
    const uint32_t level = msg.U(2);
    unsigned index;
    if (!IsHero(hero)) {
        LogMsg(2, "HeroDataAdd (hero %d, level %d): hero out of range", hero, level);
        return;
    }
    TArray<CharCliHeroData> & pool = Pool().data;
    // A repeated add is refused, so the first record and whatever has changed in it since are
    // kept. The index of the miss is the place that keeps the pool sorted for FindSorted.
    if (pool.FindSorted(hero, &index)) {
        LogMsg(2, "HeroDataAdd (hero %d, level %d): Hero already added", hero, level);
        return;
    }
    // Zero-initialised, so a hero from message 115 starts with no agent, source, equipment, dyes
    // or name.
    CharCliHeroData data = {};
    data.hero = hero;
    data.level = level;
    for (unsigned i = 0; i < 4; ++i)
        data.data[i] = msg.U(3 + i);
    data.data5 = msg.U(7);
    data.flags = msg.U(8) ? CHAR_HERO_FLAG_DISABLED : 0;
    // The extra fields of 116 are the source in 9, the five looks in 10 to 14, their dyes in 15 to
    // 19 and the name in 20. The name is taken when the source is nonzero.
    if (msg.Id() == 116) {
        data.source = msg.U(9);
        for (unsigned k = 0; k < CHAR_HERO_BODY_SLOTS; ++k) {
            data.equipment[k] = msg.U(10 + k);
            data.dyes[k] = msg.U(15 + k);
        }
        if (data.source)
            wcsncpy(data.name, msg.Str(20), CHAR_HERO_NAME_CHARS);
    }
    pool.Insert(data, index);
    // Posts the stored record rather than the local copy, so the address refers to the pool's own
    // data.
    CharCliPost(CHAR_UI_MSG_HERO_ADDED, &pool[index]);
}

void CharCliHeroMsg (const CCharMsg & msg) {
    switch (msg.Id()) {
        case 98:  SetCommandWord(AI_MODE, msg.U(1), msg.U(2)); break;
        case 99:  SetCommandWord(ORDER_TARGET, msg.U(1), msg.U(2)); break;
        // Field 2 holds both coordinates: F reads the first float and SecondFloat the one after
        // it.
        case 102: MoveToPoint(msg.U(1), msg.F(2), SecondFloat(msg, 2), msg.U(3)); break;
        case 114: Activate(msg.U(1), msg.U(2), msg.U(3), msg.U(4)); break;
        case 117: Deactivate(msg.U(1), false); break;
        case 118: SetDisabled(msg.U(1), true); break;
        case 119: SetDisabled(msg.U(1), false); break;
        case 121: SetValue(msg.U(1), msg.U(2)); break;
        case 179: PetAdd(msg); break;
        case 180: PetRemove(msg.U(1), false); break;
        case 181: PetRename(msg.U(1), msg.Str(2)); break;
        default:
            // Messages 115 and 116 belong to CharCliHeroDataAdd. An id newly routed here needs its
            // own case, or it ends in this assert.
            ErrAssert("No valid case for switch variable 'msg.Id()'", __FILE__, __LINE__);
    }
}
