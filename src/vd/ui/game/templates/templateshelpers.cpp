/*
 * Decides whether a skill or equipment template may be applied to an agent, applies it, and reads
 * a template back from an agent's current build. The live state is first gathered into a
 * TemplatesAgentFacts, and the rules judge the template against those facts alone, which keeps
 * them apart from the clients. Their error flags can then be turned into a text that names one
 * reason. The apply functions don't consult the rules, so a caller has to ask the matching
 * CanApply function first. The remaining functions check template data against its limits or bring
 * a server record within them.
 */
#include "vd/ui/game/templates/templateslocal.h"
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/const/constchar.h"
#include "vd/const/constitem.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/inventory/gmitem.h"

namespace {

const TextId TEXT_PROFESSION_MISMATCH   = 47356;
const TextId TEXT_SECONDARY_NOT_OWNED   = 47353;  // neither campaign
const TextId TEXT_SECONDARY_NO_CAMPAIGN = 47354;
const TextId TEXT_SECONDARY_NO_PVP      = 47355;
const TextId TEXT_SECONDARY_LOCKED      = 47352;
const TextId TEXT_TYPE_SKILLS           = 54246;
const TextId TEXT_TYPE_EQUIPMENT        = 54245;
const TextId TEXT_NO_NAME               = 3;

// TemplatesSummarySkill maps the same pair the other way with its own copies of these numbers, so
// the two have to be changed together.
const uint32_t SKILL_BAR_STAND_IN = 3068;   // the bar's form of skill 411
const uint32_t SKILL_STAND_IN_FOR = 411;

// A shift by 32 or more is undefined for a 32-bit value. Such an index gives an empty mask
// instead, so every test with it fails.
uint32_t Bit (uint32_t index) {
    return index < 32 ? 1u << index : 0;
}

TemplatesAgentFacts GatherFacts (uint32_t agent) {
    TemplatesAgentFacts facts = {};
    facts.observer = MissionCliIsObserver();
    facts.outpost = MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
    // Agent 0 doesn't count as controlled even if the getter answers 0 as well.
    facts.controlled = agent && agent == CharCliAgentGetControlled();
    facts.pvpCharacter = CharCliIsPvpCharacter();
    facts.primary = CharCliAgentGetPrimaryProfession(agent);
    facts.professionMask = CharCliAgentGetSecondaryBits(agent);
    facts.campaignMask = MissionCliGetCampaignMask();
    facts.pvpCampaignMask = MissionCliGetPvpCampaignMask();
    return facts;
}

const CodedString * ProfessionName (uint32_t profession) {
    return TextFromId(ConstCharGetProfessionText(profession));
}

} // namespace

//============================================================================
// The rules over their facts
//============================================================================

uint32_t TemplatesSkillsRule (const TemplatesAgentFacts & facts, const AccountTemplateDataSkill & data) {
    // An observer gets the map flag alone; the other reasons aren't looked at.
    if (facts.observer)
        return TEMPLATES_ERROR_MAP;
    // From here the reasons add up, so a caller can receive several flags at once. Zero means the
    // template can be applied.
    uint32_t flags = 0;
    if (!facts.outpost)
        flags |= TEMPLATES_ERROR_MAP;
    if (facts.primary != data.profPrimary)
        flags |= TEMPLATES_ERROR_PROFESSION;
    // A hero may take any secondary profession; only the controlled character's own
    // unlocks and the account's campaigns limit it, and only when the template uses it.
    if (facts.controlled && AccountTemplateUsesSecondary(data)) {
        const uint32_t campaign = Bit(ConstCharGetProfessionChapter(data.profSecondary));
        const bool owned = (facts.campaignMask & campaign) != 0;
        const bool ownedPvp = (facts.pvpCampaignMask & campaign) != 0;
        // The kind of character picks the mask that decides, but a refusal reports both masks. An
        // ordinary character whose account has the campaign only in the PvP mask gets
        // SECONDARY_NOT_OWNED alone; with the campaign in neither mask it gets both flags.
        if (facts.pvpCharacter ? !ownedPvp : !owned) {
            if (!ownedPvp)
                flags |= TEMPLATES_ERROR_SECONDARY_NOT_OWNED_PVP;
            if (!owned)
                flags |= TEMPLATES_ERROR_SECONDARY_NOT_OWNED;
        }
        // This is tested apart from the campaigns, so a locked profession is flagged even when the
        // campaign is missing too.
        if (!(facts.professionMask & Bit(data.profSecondary)))
            flags |= TEMPLATES_ERROR_SECONDARY_LOCKED;
    }
    return flags;
}

// The return value has to be read, not just the flags: a controlled character that isn't a PvP
// character is refused with flags of 0. Either output pointer may be null.
bool TemplatesEquipmentRule (const TemplatesAgentFacts & facts, const AccountTemplateDataEquip & data,
         uint32_t * errorFlags, uint32_t * profession) {
    uint32_t flags = 0;
    // Stays at this value when no armour in the template names a profession.
    uint32_t armour = TEMPLATES_PROFESSION_ANY;
    bool     allowed = true;
    if (facts.observer) {
        flags = TEMPLATES_ERROR_MAP;
        allowed = false;
    }
    else if (facts.controlled && !facts.pvpCharacter) {
        allowed = false;
    }
    else {
        if (!facts.outpost)
            flags |= TEMPLATES_ERROR_MAP;
        // The count comes with the template data, so it is held to the size of the array before
        // the loop.
        const uint32_t count = data.itemCount < ACCOUNT_TEMPLATE_ITEMS ? data.itemCount : ACCOUNT_TEMPLATE_ITEMS;
        for (uint32_t i = 0; i < count; ++i) {
            // The slot is compared with its limit first because it serves as a shift count right
            // after.
            const AccountTemplateItem & item = data.items[i];
            // Weapons are anyone's; armour and its upgrades belong to one profession.
            if (item.slot >= ACCOUNT_TEMPLATE_EQUIP_SLOTS || !GmItemEquipMaskIsArmor(1u << item.slot))
                continue;
            uint32_t professions[ACCOUNT_TEMPLATE_UPGRADES];
            unsigned found = 0;
            // An item of its own settles the profession, and its upgrades aren't asked. Without
            // one the upgrades are read from the last to the first, so when they differ it is the
            // first upgrade's profession that ends up in armour.
            if (item.pvpItem)
                professions[found++] = ConstItemPvpGetItem(item.pvpItem).profession;
            else
                for (uint32_t u = item.upgradeCount < ACCOUNT_TEMPLATE_UPGRADES ? item.upgradeCount : ACCOUNT_TEMPLATE_UPGRADES; u--; )
                    professions[found++] = ConstItemPvpGetUnlock(item.unlock[u]).profession;
            for (unsigned p = 0; p < found; ++p) {
                if (professions[p] == TEMPLATES_PROFESSION_ANY)
                    continue;
                // A later piece overwrites this, while the error flag stays set once any piece has
                // mismatched. Pieces for professions 3 and then 1 on an agent of primary 1 report
                // profession 1 together with the error.
                armour = professions[p];
                if (professions[p] != facts.primary)
                    flags |= TEMPLATES_ERROR_PROFESSION;
            }
        }
    }
    if (errorFlags)
        *errorFlags = flags;
    if (profession)
        *profession = armour;
    return allowed && !flags;
}

// Returns the PvP item index to create for the slot, or TEMPLATES_SKIP_ITEM to leave the slot
// alone. For the controlled character, a template item without an index over a worn PvP item of
// index 57 gives 57, and over an empty slot gives the skip. For another agent the template's index
// is returned as it is, even 0.
uint32_t TemplatesEquipmentItemRow (const AccountTemplateItem & item, bool controlled, const TemplatesSlotFacts & slot) {
    // An ordinary item the player wears stays: a template only makes PvP items.
    if (slot.equipped && !slot.pvp)
        return TEMPLATES_SKIP_ITEM;
    uint32_t row = item.pvpItem;
    if (controlled) {
        // Without an item of its own the template re-dresses the worn PvP item.
        if (!row && slot.equipped)
            row = slot.pvpIndex;
        if (!row)
            return TEMPLATES_SKIP_ITEM;
    }
    return row;
}

uint32_t TemplatesSkillFromBar (uint32_t skill) {
    // An empty slot and an id outside the skill table both become 0, which also keeps the table
    // lookup in range.
    if (!skill || skill >= SKILLS)
        return 0;
    const ConstSkill & row = ConstSkillGetData(skill);
    // A linkedSkill equal to SKILLS means there is no link. Only links with the deck flag are
    // followed here; TemplatesSummarySkill follows those without it.
    if (row.linkedSkill != SKILLS && (row.flags & SKILLFLAG_DECK_LINKED))
        skill = row.linkedSkill;
    return skill == SKILL_BAR_STAND_IN ? SKILL_STAND_IN_FOR : skill;
}

//============================================================================
// The rules on the live state, and the appliers
//============================================================================

bool TemplatesSkillsCanApply (uint32_t targetAgentId, const AccountTemplateDataSkill & data, uint32_t * errorFlags) {
    const uint32_t flags = TemplatesSkillsRule(GatherFacts(targetAgentId), data);
    // Written on success as well, so the caller's variable ends up 0 rather than keeping an old
    // value.
    if (errorFlags)
        *errorFlags = flags;
    return !flags;
}

bool TemplatesEquipmentCanApply (uint32_t targetAgentId, const AccountTemplateDataEquip & data,
         uint32_t * errorFlags, uint32_t * profession) {
    return TemplatesEquipmentRule(GatherFacts(targetAgentId), data, errorFlags, profession);
}

void TemplatesSkillsApply (uint32_t targetAgentId, const AccountTemplateDataSkill & data) {
    // The secondary profession goes first because the attributes and skills sent after it may
    // belong to it. A template that doesn't use one leaves the agent's secondary as it is.
    if (AccountTemplateUsesSecondary(data))
        CharCliTemplateSkillsApply(targetAgentId, data.profSecondary);
    const uint32_t count = data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data.attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    CharCliAttribSendAll(targetAgentId, count, data.attrib, data.attribValue);
    // The whole bar is sent, empty entries included, and not just the slots the template fills.
    CharCliSkillBarSetAll(targetAgentId, ACCOUNT_TEMPLATE_SKILLS, data.skill);
}

// Returns the inventory the items were created for, or 0 when the agent has none and nothing was
// done. A nonzero result doesn't mean that an item was created, since each row may have been
// skipped.
uint32_t TemplatesEquipmentApply (uint32_t targetAgentId, const AccountTemplateDataEquip & data) {
    const uint32_t inventory = GmItemGetAgentInventory(targetAgentId);
    if (!inventory) {
        LogMsg(2, "Equipment template: agent %u wears no inventory of the player", targetAgentId);
        return 0;
    }
    const bool controlled = targetAgentId == CharCliAgentGetControlled();
    const uint32_t count = data.itemCount < ACCOUNT_TEMPLATE_ITEMS ? data.itemCount : ACCOUNT_TEMPLATE_ITEMS;
    for (uint32_t i = 0; i < count; ++i) {
        const AccountTemplateItem & item = data.items[i];
        if (item.slot >= ACCOUNT_TEMPLATE_EQUIP_SLOTS)
            continue;
        TemplatesSlotFacts slot = {};
        slot.equipped = ItemCliInvGetEquipped(inventory, item.slot);
        if (slot.equipped) {
            const ItemData * itemData = ItemCliGetData(slot.equipped);
            // A worn item whose data can't be found counts as an ordinary one, so
            // TemplatesEquipmentItemRow leaves that slot alone.
            slot.pvp = itemData && (itemData->flags & ITEM_FLAG_PVP);
            slot.pvpIndex = slot.pvp ? ItemCliGetPvpItemIndex(slot.equipped) : 0;
        }
        const uint32_t row = TemplatesEquipmentItemRow(item, controlled, slot);
        if (row == TEMPLATES_SKIP_ITEM)
            continue;
        ItemCliCreatePvpItem(inventory, row, item.upgradeCount, item.unlock, item.color, item.slot, GM_ITEM_SLOT_ANY);
    }
    return inventory;
}

// Values are brought within the limits that TemplatesSkillDataFits checks for professions and
// attributes, so that the result can be written as a code.
void TemplatesSkillsFromAgent (uint32_t agentId, AccountTemplateDataSkill * data) {
    ASSERT(data);
    *data = AccountTemplateDataSkill();
    // An agent not yet described answers 11; a template (and its code) holds none then.
    const uint32_t primary = CharCliAgentGetPrimaryProfession(agentId);
    data->profPrimary = primary < CHAR_PROFESSIONS ? primary : 0;
    const uint32_t secondary = CharCliAgentGetSecondaryProfession(agentId);
    data->profSecondary = secondary < CHAR_PROFESSIONS ? secondary : 0;
    unsigned cursor = 0;
    while (const CharCliAttribEntry * entry = CharCliAttribEnum(agentId, &cursor)) {
        // The code holds fewer than 12 entries, ranks up to 12 and known attributes only.
        if (data->attribCount == ACCOUNT_TEMPLATE_ATTRIBS - 1)
            break;
        // An attribute without a rank is passed over and uses up no entry.
        if (!entry->baseValue)
            continue;
        // An entry outside the limits is left out whole; its rank isn't lowered to the maximum.
        if (entry->baseValue > ACCOUNT_TEMPLATE_RANK_MAX || entry->attrib >= CHAR_ATTRIBS) {
            LogMsg(2, "Templates: agent %u's attribute %u of rank %u left out", agentId, entry->attrib, entry->baseValue);
            continue;
        }
        data->attrib[data->attribCount] = entry->attrib;
        data->attribValue[data->attribCount] = entry->baseValue;
        ++data->attribCount;
    }
    for (unsigned slot = ACCOUNT_TEMPLATE_SKILLS; slot--; ) {
        // Starting from 0 makes a slot that the call leaves unwritten count as empty.
        uint32_t skill = 0;
        uint32_t copy = 0;
        CharCliSkillBarGetSlot(agentId, slot, &skill, &copy);
        data->skill[slot] = TemplatesSkillFromBar(skill);
    }
    // Has to come last: whether the secondary is used can only be told once the attributes and
    // skills are in.
    AccountTemplateClearUnusedSecondary(data);
}

// Names one reason, in the order primary profession, campaign, locked secondary. The result is
// null when there is nothing to name, for example when only the map flag is set, so callers have
// to be ready for that.
const CodedString * TemplatesGetCanApplyErrorText (uint32_t targetAgentId, uint32_t errorFlags,
         uint32_t templatePrimaryProfession, uint32_t templateSecondaryProfession) {
    ASSERT(templatePrimaryProfession < CHAR_PROFESSIONS);
    ASSERT(templateSecondaryProfession < CHAR_PROFESSIONS);
    if (errorFlags & TEMPLATES_ERROR_PROFESSION) {
        const uint32_t agentPrimary = CharCliAgentGetPrimaryProfession(targetAgentId);
        const wchar_t * agentName = CharCliAgentGetName(targetAgentId);
        // The arguments are pairs of a parameter id and its value, ended by the 0. An agent whose
        // primary is out of range is described with profession 0 so that the name lookup stays
        // within the table.
        return TextEncode(TEXT_PROFESSION_MISMATCH,
            TEXT_PARAM_CODED_FIRST, ProfessionName(templatePrimaryProfession),
            TEXT_PARAM_CODED_FIRST + 1, ProfessionName(agentPrimary < CHAR_PROFESSIONS ? agentPrimary : 0),
            TEXT_PARAM_CODED_FIRST + 2, agentName ? agentName : TextFromId(TEXT_NO_NAME), 0);
    }
    // The secondary profession's reasons concern the controlled character alone.
    if (!templateSecondaryProfession || targetAgentId != CharCliAgentGetControlled())
        return nullptr;
    // Keeping just the two campaign bits lets the choice below compare for equality, whatever
    // other flags are set. Both bits together select the text for neither campaign.
    const uint32_t owned = errorFlags & (TEMPLATES_ERROR_SECONDARY_NOT_OWNED | TEMPLATES_ERROR_SECONDARY_NOT_OWNED_PVP);
    if (owned) {
        const TextId text = owned == TEMPLATES_ERROR_SECONDARY_NOT_OWNED ? TEXT_SECONDARY_NO_CAMPAIGN
            : owned == TEMPLATES_ERROR_SECONDARY_NOT_OWNED_PVP ? TEXT_SECONDARY_NO_PVP : TEXT_SECONDARY_NOT_OWNED;
        const uint32_t campaign = ConstCharGetProfessionChapter(templateSecondaryProfession);
        return TextEncode(text,
            TEXT_PARAM_CODED_FIRST, ProfessionName(templateSecondaryProfession),
            TEXT_PARAM_CODED_FIRST + 1, TextFromId(ConstChapterGetMessageText(campaign)), 0);
    }
    if (errorFlags & TEMPLATES_ERROR_SECONDARY_LOCKED)
        return TextEncode(TEXT_SECONDARY_LOCKED, TEXT_PARAM_CODED_FIRST, ProfessionName(templateSecondaryProfession), 0);
    return nullptr;
}

TextId TemplatesGetTypeText (uint32_t store, uint32_t templateType) {
    // Store 0 is the one accepted, and TEMPLATES_TYPE_NONE has no text, so a caller must sort that
    // type out beforehand.
    ASSERT(store == 0);
    ASSERT(templateType < TEMPLATES_TYPE_NONE);
    return templateType == TEMPLATES_TYPE_SKILL ? TEXT_TYPE_SKILLS : TEXT_TYPE_EQUIPMENT;
}

namespace {

bool ItemFits (const AccountTemplateItem & item) {
    // The upgrade count is part of this first test, and the loop runs only while fits holds, so a
    // count that is too large can't lead it past the end of unlock.
    bool fits = item.slot < ACCOUNT_TEMPLATE_EQUIP_SLOTS && item.pvpItem < ITEM_PVP_ITEM_COUNT
             && item.upgradeCount <= ACCOUNT_TEMPLATE_UPGRADES && item.color < ACCOUNT_TEMPLATE_COLORS && item.color != 1;
    // Only the upgrades counted are written; the words past them are never read.
    for (uint32_t u = 0; fits && u < item.upgradeCount; ++u)
        fits = item.unlock[u] < ITEM_PVP_UNLOCK_COUNT;
    return fits;
}

} // namespace

// The attribute count has to stay below its limit, while an item count in TemplatesEquipDataFits
// may equal its own.
bool TemplatesSkillDataFits (const AccountTemplateDataSkill & data) {
    if (data.profPrimary >= CHAR_PROFESSIONS || data.profSecondary >= CHAR_PROFESSIONS
        || data.attribCount >= ACCOUNT_TEMPLATE_ATTRIBS)
        return false;
    for (uint32_t i = 0; i < data.attribCount; ++i)
        if (data.attrib[i] >= CHAR_ATTRIBS || data.attribValue[i] > ACCOUNT_TEMPLATE_RANK_MAX)
            return false;
    for (uint32_t skill : data.skill)
        if (skill >= SKILLS)
            return false;
    return true;
}

// One bad item refuses the whole template, unlike TemplatesEquipFromSpec, which drops the bad row
// and keeps the rest.
bool TemplatesEquipDataFits (const AccountTemplateDataEquip & data) {
    if (data.itemCount > ACCOUNT_TEMPLATE_ITEMS)
        return false;
    for (uint32_t i = 0; i < data.itemCount; ++i)
        if (!ItemFits(data.items[i]))
            return false;
    return true;
}

// The block holds the row count in word 0 and then the rows one after another, each laid out like
// an AccountTemplateItem.
void TemplatesEquipFromSpec (const uint32_t block[TEMPLATES_EQUIP_WORDS], AccountTemplateDataEquip * data) {
    // The rows are copied as raw words, so a field added to either struct would shift them against
    // the record; this stops the build instead.
    static_assert(sizeof(AccountTemplateDataEquip) == TEMPLATES_EQUIP_WORDS * sizeof(uint32_t), "equipment words");
    ASSERT(block && data);
    *data = {};
    uint32_t rows = block[0];
    if (rows > ACCOUNT_TEMPLATE_ITEMS) {
        LogMsg(2, "Templates: an equipment record of %u rows cut to %u", rows, ACCOUNT_TEMPLATE_ITEMS);
        rows = ACCOUNT_TEMPLATE_ITEMS;
    }
    const unsigned rowWords = sizeof(AccountTemplateItem) / sizeof(uint32_t);
    for (uint32_t row = 0; row < rows; ++row) {
        AccountTemplateItem item;
        // Row 0 starts at word 1 and row 2 at word 1 + 2 * rowWords. The count was cut above,
        // which keeps the last row inside the block.
        memcpy(&item, block + 1 + row * rowWords, sizeof(item));
        // Costumes are no part of a build.
        if (item.slot == 7 || item.slot == 8)
            continue;
        // Colour 1 is no dye: a code holding it would not read back, so the item keeps
        // its undyed look instead.
        if (item.color == 1)
            item.color = 0;
        // The server's rows reach the code writer, which asserts its limits: a row past
        // them is dropped.
        if (!ItemFits(item)) {
            LogMsg(2, "Templates: equipment record row %u (slot %u, item %u) out of range, dropped", row, item.slot, item.pvpItem);
            continue;
        }
        // Clears whatever the record held past the counted upgrades, so it isn't carried into the
        // template. ItemFits has already bounded upgradeCount.
        for (uint32_t u = item.upgradeCount; u < ACCOUNT_TEMPLATE_UPGRADES; ++u)
            item.unlock[u] = 0;
        // Only kept rows advance the count, so they lie without gaps: three rows with a costume in
        // the middle become items 0 and 1.
        data->items[data->itemCount++] = item;
    }
}
