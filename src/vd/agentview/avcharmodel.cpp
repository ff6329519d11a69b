// The character view's model and equipment: the composite that builds the character
// (a player composite, or a monster composite of its class), a temporary form shown
// with another class's model, the copy of the character a window shows, the weapons in
// the hands (their set of animation variants and their hit sound), the weapon display
// models and sheaths the status word asks for, the team colour, guild cape and glow.
//
// The item and composite ids come from the server: an item the item client does not
// know is logged and its equipment change dropped, a slot past the equipment slots
// likewise, and a scale no model can have is logged and taken as 1.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charcli.h"
#include "vd/const/constcolor.h"
#include "vd/const/consteffect.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"

namespace {

// Index into the words CharCliClassGetData returns for a class. BuildModel and CreateDisplayModel
// take a player's appearance from this word.
const unsigned CLASS_APPEARANCE_WORD  = 3;
const unsigned PREF_FLAG_FULL_TEXTURES = 82;
const uint32_t MAP_FLAG_TEAM_COLORS   = 0x40000;
const uint32_t MAP_TYPE_MARKED_A      = 3;
const uint32_t MAP_TYPE_MARKED_B      = 19;
const uint32_t FILE_MAP_MARKER        = 14930;
const uint32_t COMPOSITE_VARIANT_NONE = 43;
// Both bounds are exclusive: SetCheckedScale replaces a scale of exactly 0.05 or 20 with 1 as
// well.
const float    SCALE_MIN              = 0.05f;
const float    SCALE_MAX              = 20.0f;

// Model effects and the parameter that colours the glow.
const uint32_t EFFECT_GLOW            = 10;
const unsigned GLOW_PARAM             = 0;

// Item types of the hands.
const uint8_t  TYPE_AXE               = 2;
const uint8_t  TYPE_BUNDLE            = 6;
const uint8_t  TYPE_SHIELD            = 24;
const uint8_t  TYPE_STAFF_A           = 22;
const uint8_t  TYPE_STAFF_B           = 27;
const uint8_t  TYPE_SCYTHE            = 36;
const uint32_t MODIFIER_SET_3         = 598;

// Attachment points by kind.
const uint32_t KEY_HAND_RIGHT         = 0x5F19EA9B;
const uint32_t KEY_HAND_LEFT          = 0x0932B878;
const uint32_t KEY_MARKER             = 0x9A20;
const uint32_t KEY_DEFAULT            = 0x8EBF;
const uint32_t KEY_BACK               = 0x2AE38F;

// Display mode m: the weapon set (0: unchanged) and the models of the hands.
struct WeaponDisplay {
    uint8_t  weaponSet;
    uint32_t mainFile;
    uint32_t offFile;
    // Matters only where offFile is set, so rows without an off-hand model leave it 0.
    uint32_t offKind;
};
// Indexed directly by m, so the order of the rows is their meaning. A mode past the last row is
// read by RefreshWeaponModels as an all-zero row, which attaches nothing and keeps the weapon set.
const WeaponDisplay DISPLAY_MODES[] = {
    {},
    { 11, 369360, 0, 0 },
    { 1, 369359, 369356, CHAR_ATTACH_OFF },
    { 1, 14392, 0, 0 },
    { 9, 14392, 158394, CHAR_ATTACH_SHEATH_B },
    { 2, 14392, 0, 0 },
};
const uint32_t DISPLAY_N1_FILE        = 175885;
const uint32_t DISPLAY_N2_FILE        = 230701;

// One item type and the model that stands for it when the main weapon is sheathed: the attachment
// kind, which decides the attachment point through AttachKey, and the model's file.
struct SheathRow {
    uint8_t  type;
    uint32_t kind;
    uint32_t file;
};
const SheathRow SHEATHS[] = {
    { 2, 9, 153621 },
    { 5, 8, 153624 },
    { 15, 8, 153627 },
    { 22, 9, 153630 },
    { 26, 9, 153633 },
    { 27, 9, 153636 },
    { 32, 7, 164529 },
    { 35, 8, 265607 },
    { 36, 9, 265608 },
};

// An item class flag of a slot and the sound flag it gives.
const uint32_t SOUND_FLAG_MAP[][2] = {
    { 0x1, 0x1 }, { 0x800, 0x2 }, { 0x400, 0x4 }, { 0x2000, 0x10 }, { 0x10, 0x20 }, { 0x8, 0x40 },
    { 0x80, 0x80 }, { 0x100, 0x100 }, { 0x4000, 0x200 },
};
const uint32_t SOUND_FLAG_SILENT       = 0x4000;
const uint32_t SOUND_FLAG_DEFAULT      = 0x8;

// Item 0, and an item the item client has no data for, both give CHAR_ITEM_TYPE_NONE, so callers
// can compare types without checking the item first.
uint8_t ItemType (uint32_t item) {
    const ItemData * data = item ? ItemCliGetData(item) : nullptr;
    return data ? data->type : CHAR_ITEM_TYPE_NONE;
}

// The hit sound of a staff follows the damage its modifier names.
uint8_t DamageSound (uint32_t item) {
    // The damage type is asked for only once the item's details are known. Until then
    // ITEM_DAMAGE_TYPES is passed in its place, and the sound is settled from that.
    const uint32_t damage = ItemCliIsDetailKnown(item) ? ItemCliGetDamageType(item) : ITEM_DAMAGE_TYPES;
    return (uint8_t)AvSoundKindOfItemType(damage);
}

// Gives the animation variant set and the hit sound for the main hand alone; SetWeapons then lets
// a shield change the set. Both outputs are zeroed first, so types without a case, and cases that
// set only one of the two, leave 0 in the rest.
void WeaponOfMainHand (uint8_t type, uint32_t item, uint8_t * set, uint8_t * sound) {
    *set = 0;
    *sound = 0;
    switch (type) {
        case 2:  *set = 2; *sound = 2; break;
        case 5:  *set = 4; *sound = 1; break;
        // The modifier is read only if the item's details are known; unknown details count as no
        // modifier and give set 6. The sound stays 0 in both cases.
        case 6:  *set = ItemCliIsDetailKnown(item) && ItemCliGetModifier598(item) ? 3 : 6; break;
        case 15: *set = 3; *sound = 3; break;
        case 22: *set = 7; *sound = DamageSound(item); break;
        case 26: *set = 8; *sound = DamageSound(item); break;
        case 27: *set = 2; *sound = 7; break;
        case 28:
        case 42: *set = 5; break;
        case 32: *set = 9; *sound = 4; break;
        case 35: *set = 10; *sound = 5; break;
        case 36: *set = 11; *sound = 6; break;
        default: break;
    }
}

// Bits 16 to 23 of the status word. A status of 0x02040000 gives m = 4 here and n = 2 in
// DisplayModeN.
uint32_t DisplayModeM (uint32_t status) {
    return status >> 16 & 0xFF;
}

// Bits 24 to 30; the mask 0x7F leaves bit 31 out, so 0x81000000 gives n = 1 and not 129.
uint32_t DisplayModeN (uint32_t status) {
    return status >> 24 & 0x7F;
}

// The caller owns the returned handle and closes it with CloseModel.
HModel CreateFileModel (uint32_t fileId, const MathVec3 & at) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return ModelCreate(path, at, 0, nullptr);
}

void CloseModel (HModel model) {
    if (model)
        HandleClose((HHandle)model);
}

// Clears the caller's handle after closing it, so a second call on the same member does nothing
// and later null checks on it hold.
void CloseComposite (HComposite * composite) {
    if (*composite)
        HandleClose((HHandle)*composite);
    *composite = nullptr;
}

} // namespace

//===========================================================================
// Building the model
//===========================================================================
bool CCharView::IsPlayer () const {
    return m_playerId != 0;
}

void CCharView::SetCheckedScale (float scale) {
    // Player heights and monster sizes come from the server's appearance words.
    if (!(scale > SCALE_MIN && scale < SCALE_MAX)) {
        LogMsg(2, "(AgentId=%u) character scale %g out of range; 1 taken", m_agent, scale);
        scale = 1;
    }
    SetScale(scale, false);
}

void CCharView::AttachMapMarker () {
    const uint32_t type = AvMapGetType();
    if (IsPlayer() && (type == MAP_TYPE_MARKED_A || type == MAP_TYPE_MARKED_B))
        AttachModel(CHAR_ATTACH_MAP_MARKER, 0, FILE_MAP_MARKER, 0, CHAR_ATTACH_NO_DUPLICATE | CHAR_ATTACH_NO_PRELOAD);
}

// Replaces the character's own composite, model and animation bank. Items set in the old
// composite's slots are lost with it, so a caller that wants to keep the equipment goes through
// RebuildModel. While a form is shown the new model is built but not made the view's model.
void CCharView::BuildModel () {
    DetachAll(CHAR_ATTACH_KEPT);
    const bool own = (m_charFlags & CHAR_FLAG_OWN) != 0;
    // Full resolution is used if just one of three holds: the character is the player's own, the
    // map is of the MISSION_CLI_MAP_GAME kind, or the preference flag is set. The same value goes
    // to both player composite paths; the monster composite takes none.
    const uint32_t resolution = own || AvMapGetKind() == MISSION_CLI_MAP_GAME || PrefGetFlag(PREF_FLAG_FULL_TEXTURES)
        ? COMPOSITE_RESOLUTION_FULL : COMPOSITE_RESOLUTION_REDUCED;
    AvAnimBankRelease(m_animBank);
    m_animBank = nullptr;
    CloseComposite(&m_composite);

    HModel model = nullptr;
    float scale = 1;
    const uint32_t createFlags = own ? COMPOSITE_FLAG_FULL_DETAIL : 0;
    // Composite data for the agent wins over everything else, even for an agent without a player
    // id. m_playerComposite can therefore be true where IsPlayer() is false, and code that calls
    // player-only composite functions must test the former.
    if (const uint32_t appearance = CharCliAgentGetCompositeData(m_agent)) {
        m_composite = CompositePlayerCreate(createFlags, resolution, appearance, m_position, &model, &scale);
        m_playerComposite = true;
        for (unsigned slot = 0; slot < CHAR_COMPOSITE_ITEM_SLOTS; ++slot) {
            // The low 16 bits are the file and the high 16 the variant: 0x00051234 is file 0x1234
            // in variant 5, while 0x00001234 has no variant and takes COMPOSITE_VARIANT_NONE. A
            // low half of 0 means an empty slot, whatever the high half holds.
            const uint32_t word = CharCliAgentGetCompositeItem(m_agent, slot);
            const uint32_t fileId = word & 0xFFFF;
            if (!fileId)
                continue;
            // Slot 2 may name a model of its own (a hat, a mask): linked as it stands.
            if (slot == 2) {
                HModel item = CreateFileModel(fileId, m_position);
                // If the file does not load as a model, the slot falls through and is set on the
                // composite like the others. The local handle is closed on both paths.
                const bool linked = ModelIsLoaded(item);
                if (linked)
                    ModelLink(model, ModelGetAttachKey(item), item, 0);
                CloseModel(item);
                if (linked)
                    continue;
            }
            const uint32_t variant = word >> 16 ? word >> 16 : COMPOSITE_VARIANT_NONE;
            CompositeSetItem(m_composite, fileId, CharCliAgentGetCompositeItemColor(m_agent, slot), variant);
        }
    }
    else if (IsPlayer()) {
        const uint32_t appearance = CharCliClassGetData(m_classId)->words[CLASS_APPEARANCE_WORD];
        m_composite = CompositePlayerCreate(createFlags, resolution, appearance, m_position, &model, &scale);
        m_playerComposite = true;
    }
    else {
        m_composite = CompositeMonsterCreateForAgent(m_agent, m_classId, m_position, &model, &scale);
        m_playerComposite = false;
    }
    ASSERT(model);
    if (!m_formId)
        SetModel(model);
    // The bank can still be null here when the model has not finished loading; TakeLoadedBanks
    // asks for it again later and replays the row that found no sequence. The bank is taken from
    // the model, so this must come before the local handle is closed.
    m_animBank = AvAnimBankGet(model, (m_charFlags & CHAR_FLAG_APPEARANCE_6) != 0);
    CloseModel(model);
    AttachMapMarker();
    if (own)
        CompositeSetControlledPlayer(m_composite);
    SetCheckedScale(scale);
}

// Builds the model again without losing the equipment.
void CCharView::RebuildModel () {
    // The slots must be read before BuildModel closes the composite that holds them. With no
    // composite yet all are 0 and nothing is put back.
    uint32_t items[ITEM_EQUIP_SLOTS];
    for (unsigned slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
        items[slot] = m_composite ? CompositeGetSlotItem(m_composite, slot) : 0;
    BuildModel();
    for (unsigned slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        if (!items[slot])
            continue;
        // The copied ids are what the composite showed, not what is equipped: a hand emptied for a
        // sheath or a display model stays empty after the rebuild.
        CompositeSetSlotItem(m_composite, slot, items[slot], 0);
        if (slot <= CHAR_HAND_OFF && m_formComposite)
            CompositeSetSlotItem(m_formComposite, slot, items[slot], 0);
    }
    // Cape and team colour are set on the composite, so the new one needs them again.
    ApplyTeamColour();
    PlayRow(CHAR_ANIM_REBUILT);
}

// Gives up the attachments, both animation banks and both composites, and nulls the members so
// that a repeated call finds nothing to release. The view's model itself is not touched here.
void CCharView::ReleaseModelParts () {
    DetachAll(CHAR_ATTACH_ANY);
    AvAnimBankRelease(m_animBank);
    AvAnimBankRelease(m_animBankOverride);
    m_animBank = m_animBankOverride = nullptr;
    CloseComposite(&m_composite);
    CloseComposite(&m_formComposite);
}

//===========================================================================
// Temporary forms and the display copy
//===========================================================================
void CCharView::SetForm (uint32_t classId) {
    m_formId = classId;
    DetachAll(CHAR_ATTACH_KEPT);
    AvAnimBankRelease(m_animBankOverride);
    m_animBankOverride = nullptr;
    CloseComposite(&m_formComposite);
    // Must run before SetModel: the flash effect is removed from m_model, which is still the
    // outgoing model at this point.
    HitFlashOff();
    HModel model = nullptr;
    float scale = 1;
    m_formComposite = CompositeMonsterCreateForAgent(m_agent, classId, m_position, &model, &scale);
    SetModel(model);
    m_animBankOverride = AvAnimBankGet(model, (m_charFlags & CHAR_FLAG_APPEARANCE_6) != 0);
    CloseModel(model);
    SetCheckedScale(scale);
    // The form's composite starts with empty hands, so both weapons are set again from the
    // remembered items. Only the hand slots are carried over to a form.
    CompositeSetSlotItem(m_formComposite, CHAR_HAND_MAIN, m_mainItem, 0);
    CompositeSetSlotItem(m_formComposite, CHAR_HAND_OFF, m_offhandItem, 0);
    if (AnimBankHasSequenceId(m_animBankOverride, CHAR_SEQ_FORM))
        PlayRow(CHAR_ANIM_FORM);
    else
        PlayIdle();
    // The order matters: with no display mode RefreshWeaponModels puts the main weapon in the
    // hand, and RefreshSheath then takes it out again if the status says sheathed. The other way
    // round a sheathed weapon would end up in the hand.
    RefreshWeaponModels();
    RefreshSheath();
}

void CCharView::ClearForm () {
    DetachAll(CHAR_ATTACH_KEPT);
    AvAnimBankRelease(m_animBankOverride);
    m_animBankOverride = nullptr;
    CloseComposite(&m_formComposite);
    // A form can be left only if the character's own composite exists, since its model is what the
    // view goes back to.
    ASSERT(m_composite && "m_composite");
    HModel model = CompositeGetModel(m_composite);
    SetModel(model);
    AttachMapMarker();
    // The composite was not created anew, so no creation scale is at hand; it is read back from
    // the model, which must happen before the handle is closed.
    SetCheckedScale(ModelGetScale(model));
    CloseModel(model);
    // Cleared before PlayIdle and the refreshes, so that a skill or attack row planned from here
    // on is no longer marked as belonging to a form.
    m_formId = 0;
    PlayIdle();
    RefreshWeaponModels();
    RefreshSheath();
}

// Makes a separate model and composite at the origin for a window; both go to the caller, and the
// view keeps no handle to them. A form or a monster is copied by class alone, without its items.
void CCharView::CreateDisplayModel (HModel * model, HComposite * composite) {
    *model = nullptr;
    *composite = nullptr;
    const MathVec3 origin = {};
    if (m_formId || !IsPlayer()) {
        *composite = CompositeMonsterCreateForAgent(m_agent, m_formId ? m_formId : m_classId, origin, model, nullptr);
    }
    else {
        // The copy takes its appearance from the class data, even where BuildModel used the
        // agent's composite data.
        const uint32_t appearance = CharCliClassGetData(m_classId)->words[CLASS_APPEARANCE_WORD];
        *composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, appearance, origin, model, nullptr);
        // Items come from the composite's slots as currently shown, so a weapon hidden by a sheath
        // or display model is missing from the copy as well.
        for (unsigned slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
            if (const uint32_t item = m_composite ? CompositeGetSlotItem(m_composite, slot) : 0)
                CompositeSetSlotItem(*composite, slot, item, 0);
    }
    ModelPlaySequence(*model, CHAR_SEQ_IDLE, 0);
}

//===========================================================================
// Weapons and equipment
//===========================================================================
void CCharView::ChooseRowForWeapons () {
    // A walk goes on; an idle starts again with the new set's variant.
    if (m_animation != CHAR_ANIM_IDLE && m_animation != CHAR_ANIM_ALERT_IDLE)
        return;
    // Replays the current idle row so that it resolves again in the new set; a dead character gets
    // the dead row instead.
    PlayRow((m_charFlags & CHAR_FLAG_DEAD) ? CHAR_ANIM_DEAD : m_animation);
}

// Recomputes types, set and hit sound from both hands together, because the off hand can change
// the main hand's set. It changes no displayed item; the callers do that with SetHandDisplay or a
// refresh.
void CCharView::SetWeapons (uint32_t mainItem, uint32_t offhandItem) {
    m_mainType = ItemType(mainItem);
    m_offhandType = ItemType(offhandItem);
    m_mainItem = (uint16_t)mainItem;
    m_offhandItem = (uint16_t)offhandItem;
    uint8_t set, sound;
    WeaponOfMainHand(m_mainType, mainItem, &set, &sound);
    // A shield puts the character in set 1 whatever the main weapon, except with the two types
    // that keep their own set. An axe gives set 2 alone and set 1 with a shield, while its sound
    // stays 2; a scythe with a shield stays in set 11.
    if (m_offhandType == TYPE_SHIELD && m_mainType != TYPE_STAFF_A && m_mainType != TYPE_SCYTHE)
        set = 1;
    // An equal set restarts nothing, so swapping one axe for another does not interrupt the idle.
    const bool changed = set != m_weaponSet;
    m_weaponSet = set;
    m_weaponSound = sound;
    if (changed)
        ChooseRowForWeapons();
}

// Sets what is seen in a slot without touching the remembered items, types or weapon set. The
// form's composite follows for the two hands only; other slots change just the character's own
// composite.
void CCharView::SetHandDisplay (unsigned slot, uint32_t item) {
    if (m_composite)
        CompositeSetSlotItem(m_composite, slot, item, 0);
    if (slot <= CHAR_HAND_OFF && m_formComposite)
        CompositeSetSlotItem(m_formComposite, slot, item, 0);
}

void CCharView::SetEquippedItem (unsigned slot, uint32_t item) {
    if (slot >= ITEM_EQUIP_SLOTS) {
        LogMsg(2, "(AgentId=%u) item #%u equipped in slot %u past the slots; dropped", m_agent, item, slot);
        return;
    }
    // Item 0 passes this check, since it is how a slot is emptied. An unknown item leaves the slot
    // as it was, both in the members and on the model.
    if (item && !ItemCliGetData(item)) {
        LogMsg(2, "(AgentId=%d) equipped unreported item #%d", (int)m_agent, (int)item);
        return;
    }
    const uint32_t status = m_dataVisible.status;
    if (slot <= CHAR_HAND_OFF) {
        // The other hand is passed back unchanged, because SetWeapons takes both hands at once.
        SetWeapons(slot == CHAR_HAND_MAIN ? item : m_mainItem, slot == CHAR_HAND_OFF ? item : m_offhandItem);
        if (status & CHAR_STATUS_WEAPON_DISPLAY) {
            // SetWeapons has just put back the plain weapon set, so the display mode must be
            // applied again to set its own. The refresh also decides which hands show their item,
            // hence the return.
            RefreshWeaponModels();
            return;
        }
        if (slot == CHAR_HAND_MAIN && (status & CHAR_STATUS_SHEATHED)) {
            RefreshSheath();
            return;
        }
    }
    SetHandDisplay(slot, item);
}

void CCharView::ClearHand (unsigned hand) {
    if (hand > CHAR_HAND_OFF) {
        LogMsg(2, "(AgentId=%u) hand %u cleared; dropped", m_agent, hand);
        return;
    }
    // An already empty hand skips SetWeapons, but the display below is still brought up to date.
    const uint8_t type = hand == CHAR_HAND_MAIN ? m_mainType : m_offhandType;
    if (type != CHAR_ITEM_TYPE_NONE)
        SetWeapons(hand == CHAR_HAND_MAIN ? 0 : m_mainItem, hand == CHAR_HAND_OFF ? 0 : m_offhandItem);
    const uint32_t status = m_dataVisible.status;
    if (status & CHAR_STATUS_WEAPON_DISPLAY) {
        RefreshWeaponModels();
        return;
    }
    if (hand == CHAR_HAND_MAIN && (status & CHAR_STATUS_SHEATHED)) {
        RefreshSheath();
        return;
    }
    SetHandDisplay(hand, 0);
}

void CCharView::DetachWeaponModels () {
    // Relies on the weapon and sheath kinds being numbered consecutively between these two
    // constants; a weapon kind numbered outside them would stay attached. Key 0 is the key both
    // refresh methods attach with.
    for (uint32_t kind = CHAR_ATTACH_HAND_B; kind <= CHAR_ATTACH_OFF; ++kind)
        DetachModel(kind, 0);
}

// Rebuilds the display from the remembered items and the status word, starting by detaching what
// an earlier mode attached. Modes m and n combine: m chooses the row, n can then replace its
// off-hand side.
void CCharView::RefreshWeaponModels () {
    DetachWeaponModels();
    const uint32_t status = m_dataVisible.status;
    const uint32_t m = DisplayModeM(status);
    const uint32_t n = DisplayModeN(status);
    // With both hands empty there is nothing to show, except in mode 5, whose model does not
    // depend on a held item.
    if (!m_mainItem && !m_offhandItem && m != 5)
        return;
    if (m == 3 && m_mainType != TYPE_AXE && m_mainType != TYPE_STAFF_B)
        return;
    if (m_mainType == TYPE_BUNDLE || (!m && !n)) {
        SetHandDisplay(CHAR_HAND_MAIN, m_mainItem);
        SetHandDisplay(CHAR_HAND_OFF, m_offhandItem);
        // Computes the weapon set from the items again, which undoes a set forced by an earlier
        // display mode.
        SetWeapons(m_mainItem, m_offhandItem);
        return;
    }
    WeaponDisplay display = m < sizeof(DISPLAY_MODES) / sizeof(DISPLAY_MODES[0]) ? DISPLAY_MODES[m] : WeaponDisplay();
    // For an axe with m = 2 and n = 2, the main model stays 369359 while the off-hand file becomes
    // 230701 instead of 369356 and the set becomes 9 instead of 1. With n = 2 and another main
    // type the row of m stands as it is.
    if (n == 1) {
        display.offFile = DISPLAY_N1_FILE;
        display.offKind = CHAR_ATTACH_SHEATH_B;
    }
    else if (n == 2 && m_mainType == TYPE_AXE) {
        display.weaponSet = 9;
        display.offFile = DISPLAY_N2_FILE;
        display.offKind = CHAR_ATTACH_SHEATH_B;
    }
    const uint32_t flags = CHAR_ATTACH_NO_DUPLICATE | CHAR_ATTACH_NO_PRELOAD;
    if (display.mainFile)
        AttachModel(CHAR_ATTACH_MAIN, 0, display.mainFile, 0, flags);
    if (display.offFile)
        AttachModel(display.offKind, 0, display.offFile, 0, flags);
    // A hand whose display model is attached is emptied, otherwise item and model would be seen
    // together; a hand without one keeps its item.
    SetHandDisplay(CHAR_HAND_MAIN, display.mainFile ? 0 : m_mainItem);
    SetHandDisplay(CHAR_HAND_OFF, display.offFile ? 0 : m_offhandItem);
    if (display.weaponSet) {
        m_weaponSet = display.weaponSet;
        ChooseRowForWeapons();
    }
}

void CCharView::RefreshSheath () {
    const uint32_t status = m_dataVisible.status;
    // The weapon display owns the same attachment kinds, so the sheath must not detach them while
    // it is active.
    if (status & CHAR_STATUS_WEAPON_DISPLAY)
        return;
    DetachWeaponModels();
    if (!m_mainItem)
        return;
    if (m_mainType == TYPE_BUNDLE || !(status & CHAR_STATUS_SHEATHED)) {
        SetHandDisplay(CHAR_HAND_MAIN, m_mainItem);
        return;
    }
    for (const SheathRow & row : SHEATHS) {
        if (row.type != m_mainType)
            continue;
        SetHandDisplay(CHAR_HAND_MAIN, 0);
        AttachModel(row.kind, 0, row.file, 0, CHAR_ATTACH_NO_DUPLICATE | CHAR_ATTACH_NO_PRELOAD);
        return;
    }
}

uint32_t CCharView::GetSlotSoundFlags (unsigned slot) {
    ASSERT(slot < ITEM_EQUIP_SLOTS);
    uint32_t classFlags = 0;
    // A player composite has flags for each slot; otherwise the model's file flags answer for the
    // whole body, the same for every slot. With neither, the flags are 0 and the default sound
    // flag results.
    if (m_playerComposite && m_composite)
        classFlags = CompositeGetSlotClassFlags(m_composite, slot);
    else if (m_model)
        classFlags = ModelGetFileFlags(m_model);
    return AvCharMapSoundFlags(classFlags);
}

// Several flags can add up: 0x801 gives 0x1 | 0x2 = 0x3. A word with no flag of the table, such as
// 0, gives the default 0x8.
uint32_t AvCharMapSoundFlags (uint32_t classFlags) {
    uint32_t flags = 0;
    for (const uint32_t (& pair)[2] : SOUND_FLAG_MAP)
        if (classFlags & pair[0])
            flags |= pair[1];
    if (!flags && !(classFlags & SOUND_FLAG_SILENT))
        flags = SOUND_FLAG_DEFAULT;
    return flags;
}

//===========================================================================
// Team colour, cape and glow
//===========================================================================
void CCharView::ApplyTeamColour () {
    if (!(m_flags & AV_FLAG_ANIMATED))
        return;
    const uint32_t team = m_data ? m_data->teamColor : 0;
    const bool mapShows = (AvMapGetFlags() & MAP_FLAG_TEAM_COLORS) != 0;
    // Team colour and cape are withheld only if CHAR_FLAG_CAPE_MAP is set and, besides, the map
    // shows no team colours or the character has no team.
    const bool shown = !((m_charFlags & CHAR_FLAG_CAPE_MAP) && (!mapShows || !team));
    const uint32_t value = shown ? team : 0;
    if (m_playerComposite) {
        // Cleared first on every pass, so that a cape or colour that no longer applies does not
        // remain when neither branch below sets one.
        CompositeClearEmblem(m_composite);
        GuildCape cape;
        const bool caped = shown && m_data && m_data->guild && GuildCliGetCape(m_data->guild, &cape);
        if (caped)
            CompositeSetCape(m_composite, &cape, mapShows ? value : 0);
        else if (shown && mapShows && value)
            CompositeSetTeamColor(m_composite, value);
    }
    else if (value && mapShows) {
        // The flag records that the effect is on the model, so repeated calls add it once and only
        // update the colour.
        if (!(m_charFlags & CHAR_FLAG_GLOW)) {
            m_charFlags |= CHAR_FLAG_GLOW;
            ModelAddEffect(m_model, EFFECT_GLOW);
        }
        // Packed with alpha in the top byte, then red, green and blue: 0xFF0080FF becomes 0,
        // 0.502, 1, 1. SetGlow reads its preset with red in the lowest byte, so the two unpackings
        // are not interchangeable.
        const uint32_t argb = ConstColorGetTeamColor(value);
        const float color[4] = { (argb >> 16 & 0xFF) / 255.0f, (argb >> 8 & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
            (argb >> 24) / 255.0f };
        uint32_t words[4];
        memcpy(words, color, sizeof(words));
        ModelSetParam(m_model, GLOW_PARAM, words);
    }
    else if ((m_charFlags & CHAR_FLAG_GLOW) && !(m_charFlags & CHAR_FLAG_GLOW_PRESET)) {
        m_charFlags &= ~CHAR_FLAG_GLOW;
        ModelRemoveEffect(m_model, EFFECT_GLOW);
    }
    if (IsLabelShown())
        RefreshLabel(m_flags, m_flags, true);
}

void CCharView::SetGlow (uint32_t preset) {
    if (preset >= CONST_GLOWS) {
        LogMsg(2, "(AgentId=%u) glow preset %u past the presets; dropped", m_agent, preset);
        return;
    }
    // The preset flag keeps ApplyTeamColour from removing this glow when the character has no team
    // colour to show.
    m_charFlags |= CHAR_FLAG_GLOW | CHAR_FLAG_GLOW_PRESET;
    if (!m_model)
        return;
    // The row's bytes: red, green, blue.
    const uint32_t rgb = ConstGlowGetRow(preset).rgb;
    const float color[4] = { (rgb & 0xFF) / 255.0f, (rgb >> 8 & 0xFF) / 255.0f, (rgb >> 16 & 0xFF) / 255.0f, 1 };
    // The parameter takes 32-bit words; copying the bytes passes the floats' bit patterns without
    // converting their values.
    uint32_t words[4];
    memcpy(words, color, sizeof(words));
    ModelAddEffect(m_model, EFFECT_GLOW);
    ModelSetParam(m_model, GLOW_PARAM, words);
}

void CCharView::SetCapeHidden (bool shown) {
    // Kept for comparison, so that a call that changes nothing does not reapply cape, colour and
    // label.
    const uint32_t old = m_charFlags;
    if (shown)
        m_charFlags &= ~CHAR_FLAG_CAPE_MAP;
    else
        m_charFlags |= CHAR_FLAG_CAPE_MAP;
    if (old != m_charFlags)
        ApplyTeamColour();
}

//===========================================================================
// Attachments (a detached model whose particles still live goes once they have died out)
// and the idle row
//===========================================================================
namespace {

// Chooses the attachment point for a kind. In the two-model kinds index 0 is the left hand and
// index 1 the right. A key that is 0 or that the animation bank lacks falls back to KEY_DEFAULT.
uint32_t AttachKey (uint32_t kind, HModel model, unsigned index, const AvAnimBank * bank) {
    uint32_t key;
    switch (kind) {
        case 0:
        case CHAR_ATTACH_MAIN:       key = KEY_HAND_RIGHT; break;
        case CHAR_ATTACH_MAP_MARKER: key = KEY_MARKER; break;
        case 3:                      key = KEY_DEFAULT; break;
        case 4:
        case 5:
        case CHAR_ATTACH_HAND_B:     key = index ? KEY_HAND_RIGHT : KEY_HAND_LEFT; break;
        case CHAR_ATTACH_SHEATH_B:   key = KEY_HAND_LEFT; break;
        case CHAR_ATTACH_OFF:        key = KEY_BACK; break;
        default:                     key = ModelGetAttachKey(model); break;
    }
    return key && AnimBankHasAttachKey(bank, key) ? key : KEY_DEFAULT;
}

} // namespace

// Links on their way out do not count, so a new model can be attached while the particles of the
// old one still die out.
bool CCharView::HasAttachment (uint32_t kind, uint32_t key) const {
    for (const AvCharLink & link : m_links)
        if (link.kind == kind && link.key == key && !link.releasing)
            return true;
    return false;
}

// A dead character, or a view without a model, takes no attachments. The scale applies only if the
// file has none of its own: a file scale of 1.2 wins over 0.8, a file scale of 1 leaves 0.8, and a
// scale of 0 means unscaled.
void CCharView::AttachModel (uint32_t kind, uint32_t key, uint32_t fileId, float scale, uint32_t flags) {
    if ((m_charFlags & CHAR_FLAG_DEAD) || !m_model)
        return;
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    if (!(flags & CHAR_ATTACH_NO_PRELOAD) && !ModelPreload(path))
        return;
    if ((flags & CHAR_ATTACH_NO_DUPLICATE) && HasAttachment(kind, key))
        return;
    // The link keeps its parent: a form may replace the view's model before the detach.
    AvCharLink link = { kind, key, fileId, (HModel)HandleDuplicate((HHandle)m_model), {}, {}, false };
    const unsigned count = kind == 4 || kind == 5 || kind == CHAR_ATTACH_HAND_B ? 2 : 1;
    const AvAnimBank * bank = m_animBankOverride ? m_animBankOverride : m_animBank;
    for (unsigned i = 0; i < count; ++i) {
        HModel model = ModelCreate(path, m_position, 0, nullptr);
        const float fileScale = ModelGetFileScale(model);
        const float applied = fileScale != 1 ? fileScale : scale;
        if (applied != 0 && applied != 1)
            ModelSetScale(model, applied);
        ModelSetLayer(model, 2);
        link.points[i] = AttachKey(kind, model, i, bank);
        ModelLink(link.parent, link.points[i], model, MODEL_LINK_OWN_ALPHA);
        link.models[i] = model;
    }
    m_links.push_back(link);
}

namespace {

// Carries the trigger's kind (value) and key (word) back to the view that DetachModel stored as
// owner.
void ReleaseLinks (IAgentView::CTrigger * trigger) {
    static_cast<CCharView *>(trigger->owner)->RemoveReleased(trigger->value, trigger->word);
}

// Unlinks before closing, as the parent handle is needed for the unlink and is closed last. The
// erase shifts later links down and ends the reference, so callers loop from the back.
void RemoveLink (std::vector<AvCharLink> * links, size_t i) {
    AvCharLink & link = (*links)[i];
    for (unsigned m = 0; m < 2; ++m) {
        if (!link.models[m])
            continue;
        ModelUnlink(link.parent, link.points[m], link.models[m]);
        CloseModel(link.models[m]);
    }
    CloseModel(link.parent);
    links->erase(links->begin() + (ptrdiff_t)i);
}

} // namespace

void CCharView::DetachModel (uint32_t kind, uint32_t key, bool immediate) {
    // Models whose particles still live stop emitting and go when the last has died out.
    float longest = 0;
    bool released = false;
    for (size_t i = m_links.size(); i--; ) {
        AvCharLink & link = m_links[i];
        if (link.kind != kind || (key != CHAR_ATTACH_ANY && link.key != key) || link.releasing)
            continue;
        float life = 0;
        if (!immediate)
            for (HModel model : link.models)
                if (model)
                    life = std::max(life, ModelStopEmitting(model, true));
        if (life > 0) {
            link.releasing = true;
            longest = std::max(longest, life);
            released = true;
        }
        else {
            // Nothing is left to fade, or the caller wants it gone now: the link goes at once.
            RemoveLink(&m_links, i);
        }
    }
    if (!released)
        return;
    // The view's own trigger, answered here (the flush fires it, the view's end releases it).
    IAgentView::CTrigger * trigger = TriggerCreateProc(CHAR_TRIGGER_RELEASE, longest, kind, this, ReleaseLinks);
    // The key must be stored before the trigger is queued. One trigger serves all links released
    // by this call and is set to the longest life: lives of 0.5 and 2 seconds both end at 2.
    trigger->word = key;
    m_triggerList.LinkTail(trigger);
}

void CCharView::RemoveReleased (uint32_t kind, uint32_t key) {
    for (size_t i = m_links.size(); i--; )
        if (m_links[i].kind == kind && (key == CHAR_ATTACH_ANY || m_links[i].key == key) && m_links[i].releasing)
            RemoveLink(&m_links, i);
}

void CCharView::DetachAll (uint32_t exceptKind, bool immediate) {
    for (size_t i = m_links.size(); i--; ) {
        // A detach takes every link of its kind and key: fewer may be left.
        if (i >= m_links.size() || m_links[i].kind == exceptKind)
            continue;
        // An immediate removal also takes links already releasing; the other branch leaves those
        // to their trigger.
        if (immediate)
            RemoveLink(&m_links, i);
        else if (!m_links[i].releasing)
            DetachModel(m_links[i].kind, m_links[i].key, false);
    }
}

void CCharView::HitFlashOff () {
    if (!(m_charFlags & CHAR_FLAG_HIT_FLASH))
        return;
    m_charFlags &= ~CHAR_FLAG_HIT_FLASH;
    if (m_model)
        ModelRemoveEffect(m_model, CHAR_EFFECT_HIT_FLASH);
}

void CCharView::PlayIdle () {
    PlayBankRow(GetIdleRow());
}
