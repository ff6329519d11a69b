// The skill inventory (learned skills and the copies held of each, server messages 212,
// 215 and 220-223) and the target test of skills (see charskill.h).
#include "vd/char/charskill.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "vd/char/charlocal.h"
#include "vd/const/constskill.h"
#include "vd/party/partycli.h"

namespace {

// A copy number takes the low 16 bits of a pending use's key, and a removal tells each
// copy one by one: more copies than that are no inventory the server can mean.
const uint32_t SKILL_COPIES_MAX = 0x10000;

// Fetched from the context on each call, so no caller keeps a reference to the inventory across a
// change of context.
CharCliSkillInventory & Inventory () {
    return CharCliGetContext()->skillInventory;
}

// The copies held of a learned skill: its record, else one.
CharCliSkillCopies * FindCopies (uint32_t skill, unsigned * index) {
    // On a miss, index receives the place where a record for this skill would keep the array in
    // order. No record means one copy and not none: whether the skill is held at all is told only
    // by the learned bit.
    return Inventory().m_inventoryCountSortArray.FindSorted(skill, index);
}

// Stores a total and not an increment. The failed search leaves the insert position in index, so
// inserting there keeps the array sorted by skill, which each later FindSorted relies on.
void SetCopiesRecord (uint32_t skill, uint32_t copies) {
    TArray<CharCliSkillCopies> & records = Inventory().m_inventoryCountSortArray;
    unsigned index;
    if (CharCliSkillCopies * record = records.FindSorted(skill, &index))
        record->copies = copies;
    else
        records.Insert({ skill, copies }, index);
}

// A skill without a record is left as it is. The learned bit is not touched: the caller clears it
// when the skill is lost, or keeps it when one copy remains.
void RemoveCopiesRecord (uint32_t skill) {
    unsigned index;
    if (FindCopies(skill, &index))
        Inventory().m_inventoryCountSortArray.RemoveAt(index);
}

void PostCopyRemoved (uint32_t skill, uint32_t copy) {
    CharCliSkillCopyRef removed = { skill, copy };
    CharCliPost(CHAR_UI_MSG_SKILL_COPY_REMOVED, &removed);
}

// The copy argument is the highest copy number now held, not a count: message 221 with 3 copies
// posts 2, and a skill that arrives by replacement posts 0.
void PostCopiesAdded (uint32_t skill, uint32_t copy) {
    CharCliSkillCopiesAdded added = { skill, copy, -1 };
    CharCliPost(CHAR_UI_MSG_SKILL_COPIES_ADDED, &added);
}

// The learned set and the skill table are indexed by id, so an id from the server passes here
// before a handler uses it.
bool ServerSkill (uint32_t id, uint32_t skill) {
    if (skill && skill < SKILLS)
        return true;
    LogMsg(2, "Skill message %u names skill %u, dropped", id, skill);
    return false;
}

// Exactly 0x10000 copies still pass, since the highest copy number is then 0xFFFF. Only message
// 222 may give 0, which there means the skill is lost; message 221 reports copies held and needs
// at least one.
bool ServerCopies (uint32_t skill, uint32_t copies, bool noneAllowed) {
    if ((copies || noneAllowed) && copies <= SKILL_COPIES_MAX)
        return true;
    LogMsg(2, "Skill %u given %u copies, dropped", skill, copies);
    return false;
}

// Message 215: skill t takes the place of copy c of skill s, in the inventory and on the
// controlled character's bar.
void Replace (uint32_t target, uint32_t source, uint32_t sourceCopy) {
    unsigned index;
    CharCliSkillCopies * record = FindCopies(source, &index);
    const uint32_t copies = record ? record->copies : 1;
    // Everything is checked before the first change, so a dropped message leaves inventory and bar
    // as they were. The last search reuses index but does not disturb record, since the array has
    // not changed yet.
    if (target == source || (int32_t)sourceCopy < 0 || sourceCopy >= copies || FindCopies(target, &index)) {
        LogMsg(2, "Skill replacement of skill %u copy %u by skill %u does not fit the inventory, dropped", source,
            sourceCopy, target);
        return;
    }
    Inventory().learned.Set(target);
    PostCopiesAdded(target, 0);
    // With several copies the learned bit stays and only the count falls. A record may drop to 1
    // this way, which reads the same as having no record.
    if (record && copies >= 2)
        --record->copies;
    else {
        RemoveCopiesRecord(source);
        Inventory().learned.ClearBit(source);
    }
    PostCopyRemoved(source, sourceCopy);

    const CharCliCharacter * me = CharCliGetContext()->playerControlledChar;
    // Without a controlled character or a bar for it only the inventory changes; the replacement
    // is still announced at the end.
    if (CharCliHotKeyState * bar = me ? CharCliSkillBarFind(me->m_agent) : nullptr) {
        for (CharCliHotKey & key : bar->hotKey) {
            if (key.skill != source)
                continue;
            // Copy numbers stay dense. If copy 1 of 3 is replaced, the key holding copy 1 becomes
            // the target's copy 0 with adrenaline and recharge cleared, and the key holding copy 2
            // becomes copy 1, matching the lowered count.
            if (key.copy == sourceCopy) {
                key = CharCliHotKey {};
                key.skill = target;
            }
            else if (key.copy > sourceCopy)
                --key.copy;
        }
        CharCliSkillPreloadEffects(target);
        CharCliSkillAgent changed = { bar->agent };
        CharCliPost(CHAR_UI_MSG_SKILL_BAR_CHANGED, &changed);
    }
    CharCliSkillRef replaced = { target };
    CharCliPost(CHAR_UI_MSG_SKILL_REPLACED, &replaced);
}

} // namespace

//============================================================================
// Inventory
//============================================================================
uint32_t CharCliSkillGetLearned (uint32_t skill) {
    // The learned bit decides before the record is read, so a record left behind by a new learned
    // set counts for nothing while its bit is clear.
    if (!Inventory().learned.Test(skill))
        return 0;
    unsigned index;
    const CharCliSkillCopies * record = FindCopies(skill, &index);
    return record ? record->copies : 1;
}

// The cursor holds the next id to test: a call that finds skill 5 leaves 6. At the end it is set
// to SKILLS, so further calls return false at once and do not start over.
bool CharCliSkillEnumLearned (uint32_t * cursor, uint32_t * skill, uint32_t * copies) {
    // Skill 0 is the empty skill: a bit the server set for it is passed over.
    for (uint32_t s = *cursor ? *cursor : 1; s < SKILLS; ++s) {
        if (const uint32_t n = CharCliSkillGetLearned(s)) {
            *skill = s;
            *copies = n;
            *cursor = s + 1;
            return true;
        }
    }
    *cursor = SKILLS;
    return false;
}

// Messages 212 and 220 carry whole bit sets and 215 names two skills, so these are handled first;
// the remaining ids share one skill in field 1, checked once ahead of the switch.
void CharCliSkillInventoryMsg (const CCharMsg & msg) {
    CharCliSkillInventory & inventory = Inventory();
    const uint32_t id = msg.Id();
    if (id == 212 || id == 220) {
        unsigned count;
        const uint32_t * words = (const uint32_t *)msg.Elems(2, &count);
        if (id == 212) {
            inventory.skillBits.Assign(words, count);
            return;
        }
        // Cleared first so that no earlier bit outlasts a shorter list. The copy records are not
        // touched, and the listeners are told once for the whole set and not per skill.
        inventory.learned.Clear();
        inventory.learned.SetBytes(words, count * 4);
        CharCliPost(CHAR_UI_MSG_LEARNED_CHANGED, nullptr);
        return;
    }
    if (id == 215) {
        if (ServerSkill(id, msg.U(1)) && ServerSkill(id, msg.U(2)))
            Replace(msg.U(1), msg.U(2), msg.U(3));
        return;
    }
    const uint32_t skill = msg.U(1);
    if (!ServerSkill(id, skill))
        return;
    switch (id) {
        case 221: {
            const uint32_t copies = msg.U(2);
            if (!ServerCopies(skill, copies, false))
                return;
            inventory.learned.Set(skill);
            SetCopiesRecord(skill, copies);
            PostCopiesAdded(skill, copies - 1);
            break;
        }
        case 222: {
            const uint32_t copies = msg.U(2);
            if (!ServerCopies(skill, copies, true))
                return;
            // Zero copies forget the skill, one keeps the bit without a record, and more need
            // both. Unlike 221, this case broadcasts nothing.
            if (copies)
                inventory.learned.Set(skill);
            else
                inventory.learned.ClearBit(skill);
            if (copies > 1)
                SetCopiesRecord(skill, copies);
            else
                RemoveCopiesRecord(skill);
            break;
        }
        case 223: {
            unsigned index;
            const CharCliSkillCopies * record = FindCopies(skill, &index);
            // The count is read before the record goes, as the pointer is no use after the
            // removal. Bit and record are cleared ahead of the broadcasts, so a listener that asks
            // already gets 0.
            const uint32_t copies = record ? record->copies : 1;
            RemoveCopiesRecord(skill);
            inventory.learned.ClearBit(skill);
            // Counts down from the highest copy, so 3 copies are told as 2, 1, 0 and the numbers
            // still held stay dense at each step.
            for (uint32_t copy = copies; copy-- > 0;)
                PostCopyRemoved(skill, copy);
            break;
        }
        default:
            ErrAssert("No valid case for switch variable 'id'", __FILE__, __LINE__);
    }
}

//============================================================================
// Target test
//============================================================================
namespace {

const uint32_t CLASS_FLAG_RAISABLE = 0x8;       // type 11: a corpse that may be raised
const uint32_t CLASS_FLAG_KIND_4000 = 0x4000;
const uint32_t STATUS_NOT_RAISABLE = 0x4;

// A player is looked up by the index held in its class value, any other character by its agent id.
bool IsPartyMember (const CharCliCharacter * target) {
    if ((target->m_class & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE)
        return PartyCliPartyFindMemberByPlayer(0, target->m_class & CHAR_CLASS_INDEX_MASK) != nullptr;
    return PartyCliPartyFindMemberByAgent(0, target->m_agent) != nullptr;
}

// The first record with the target's agent settles the answer; a pet of another owner and an agent
// not in the list both give false.
bool IsOwnPet (const CharCliCharacter * target, uint32_t me) {
    const TArray<CharCliPet> & pets = CharCliGetContext()->pets;
    for (unsigned i = 0; i < pets.Count(); ++i)
        if (pets[i].agent == target->m_agent)
            return pets[i].owner == me;
    return false;
}

} // namespace

bool CharCliSkillTargetTest (uint32_t targetType, uint32_t target) {
    const CharCliCharacter * character = CharCliCharacterFind(target);
    const CharCliCharacter * me = CharCliGetContext()->playerControlledChar;
    if (!character || !me)
        return false;
    // The flags come from the class data and the dead bit from the character's own status, so one
    // character can pass type 15 when dead and type 4 when alive.
    const uint32_t flags = CharCliAgentGetClassData(target)->words[4];
    const bool friendly = CharCliRelationIsNonHostile(CharCliAgentGetRelation(target));
    const bool alive = !(character->m_status & CHAR_STATUS_DEAD);
    const bool self = character == me;
    const bool player = (character->m_class & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
    switch (targetType) {
        case 0:  return self && alive;
        case 1:  return alive;
        case 2:  return alive && !self;
        case 3:  return friendly && alive;
        case 4:  return friendly && alive && !self;
        case 5:
        case 16: return alive && !friendly;
        case 6:  return !alive && !self && IsPartyMember(character);
        case 7:  return !alive && IsOwnPet(character, me->m_agent);
        // No target passes these two types, but they are known values and so, unlike the default
        // case, are not logged.
        case 8:
        case 10: return false;
        case 9:  return alive && (flags & CHAR_CLASS_FLAG_KIND_6);
        // Defined for dead targets; a living one is no corpse to raise.
        case 11: return !alive && !(character->m_status & STATUS_NOT_RAISABLE) && (flags & CLASS_FLAG_RAISABLE);
        case 12: return alive && player;
        case 13: return alive && player && !self;
        case 14: return friendly && alive && (flags & CHAR_CLASS_FLAG_KIND_5);
        case 15: return friendly && !alive && !self;
        case 18: return friendly && alive && (flags & CLASS_FLAG_KIND_4000);
        case 19: return alive && (flags & CLASS_FLAG_KIND_4000);
        default:
            // Type 17 and those past 19 come from a skill row no target is valid for.
            LogMsg(2, "Skill target type %u has no valid target", targetType);
            return false;
    }
}
