// Character models in the interface: lights, idle poses and equipment.
#include "vd/ui/charmodel/uicharmodel.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grtrans.h"
#include "vd/item/itemcli.h"

namespace {

//===========================================================================
// Lights
//===========================================================================
struct CharLight {
    uint8_t  color[3];
    // Multiplied by s_charLightScale when the light is created.
    float    intensity;
    MathVec3 direction;
    uint8_t  ambient[3];
};
// Each row becomes one light in the shared zone. The second has a black ambient, so the ambient
// light comes from the first row alone.
const CharLight s_charLights[] = {
    { { 134, 164, 209 }, 0.347f,    { 0.219465f, -0.845841f, 0.484308f }, { 112, 98, 98 } },
    { { 255, 205, 125 }, 0.323232f, { 0, -1, 0 },                         { 0, 0, 0 } },
};
// Also sizes s_charLight, so a row added to the table gets its handle and its cleanup without
// further changes.
const unsigned CHAR_LIGHTS = ARRSIZE(s_charLights);

// The zone and light handles below are valid only while this is above zero.
unsigned     s_charLightRefCount;
HGrLightZone s_charLightZone;
HGrLight     s_charLight[CHAR_LIGHTS];
float        s_charLightScale = 1;

// Alpha is always full: { 255, 205, 125 } packs to 0xFFFFCD7D.
uint32_t Argb (const uint8_t rgb[3]) {
    return 0xFF000000 | (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
}

//===========================================================================
// Idle poses
//===========================================================================
// The stance letters of each item type, tried in order.
struct IdleLetters {
    // Places a row leaves out are zero. LettersOf skips them, so an item type of 0 does not match
    // a row by its padding.
    uint8_t types[4];           // 0 ends the list
    // Seven letters are given; the remaining five places are zero and become the fallback sequence
    // in UiCharModelIdleIds.
    char    letters[UI_CHAR_IDLE_SLOTS];
};
// The order within a string is the preference: type 5 tries 'b' before 's', and 's' before 'w'.
const IdleLetters s_idleLetters[] = {
    { { 1, 2, 12, 27 }, "wstuhcr" },
    { { 5 },            "bswuhcr" },
    { { 6 },            "phbuscr" },
    { { 15 },           "hbwsucr" },
    { { 22 },           "rswcubh" },
    { { 24 },           "stuhbcr" },
    { { 26 },           "crswuhb" },
    { { 28 },           "tsrcubh" },
    { { 32 },           "dswtuhc" },
    { { 35 },           "yhcwsur" },
    { { 36 },           "atrswch" },
};
const char s_idleOther[UI_CHAR_IDLE_SLOTS] = "usthbcr";

// The sequence code of each stance letter; -1 for letters that name none.
int StanceCode (char letter) {
    // The codes are not plain alphabet offsets: 'w' is 22 places after 'a' but has code 20. A
    // letter used in the tables above needs an entry here, or its place turns into the fallback.
    static const struct { char letter; int code; } s_codes[] = {
        { 'a', 0 }, { 'b', 1 }, { 'c', 2 }, { 'd', 3 }, { 'h', 7 }, { 'p', 14 },
        { 'r', 16 }, { 's', 17 }, { 't', 18 }, { 'u', 19 }, { 'w', 20 }, { 'y', 22 },
    };
    for (const auto & code : s_codes)
        if (code.letter == letter)
            return code.code;
    return -1;
}

const char * LettersOf (uint8_t type) {
    for (const IdleLetters & row : s_idleLetters)
        for (uint8_t rowType : row.types)
            if (rowType && rowType == type)
                return row.letters;
    // A type without a row ends here, including UI_CHAR_EMPTY_HAND_TYPE and the 0 that HandType
    // gives for an unknown item.
    return s_idleOther;
}

// The item's type; an empty hand is a type of its own, an unknown item any other.
uint8_t HandType (uint32_t itemId) {
    if (!itemId)
        return UI_CHAR_EMPTY_HAND_TYPE;
    const ItemData * data = ItemCliGetData(itemId);
    if (!data) {
        LogMsg(2, "Character pose: unknown item %u", itemId);
        return 0;
    }
    return data->type;
}

// Turns an id the item client rejects into 0, the value that stands for an empty slot, so the
// dressing code needs no error path.
uint32_t ValidItem (uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) ? itemId : 0;
}

} // namespace

//===========================================================================
// Exported
//===========================================================================
void UiCharLightsAddRef () {
    // Read on every call, but it only takes effect when the first reference creates the lights;
    // lights that already exist keep their brightness. In material mode the first light gets 0.347
    // * 0.5 = 0.1735.
    s_charLightScale = ModelGetMaterialMode() ? 0.5f : 1.0f;
    if (s_charLightRefCount++)
        return;
    s_charLightZone = GrLightZoneCreate(0);
    for (unsigned i = 0; i < CHAR_LIGHTS; ++i) {
        const CharLight & light = s_charLights[i];
        s_charLight[i] = GrLightCreateInZone(s_charLightZone, GR_LIGHT_DIRECTIONAL, Argb(light.color),
            light.intensity * s_charLightScale);
        GrLightSetAmbient(s_charLight[i], Argb(light.ambient), s_charLightScale);
        GrLightSetDirection(s_charLight[i], light.direction, false);
    }
}

void UiCharLightsRelease () {
    ASSERT(s_charLightRefCount);
    if (--s_charLightRefCount)
        return;
    // The lights are closed before the zone they were created in. The handles are nulled, and the
    // next first reference builds them all again.
    for (HGrLight & light : s_charLight) {
        HandleClose((HHandle)light);
        light = nullptr;
    }
    HandleClose((HHandle)s_charLightZone);
    s_charLightZone = nullptr;
}

void UiCharViewBegin (const MathVec3 & eye, const MathVec3 & target, float halfWidth, float halfHeight,
                      float distance) {
    // Each of the three stacks is pushed once, so every Begin needs exactly one UiCharViewEnd, or
    // the caller's transforms stay covered.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, { 0, 0, -1 });
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, { -halfWidth, -halfHeight, halfWidth, halfHeight }, distance);
    MathVec3 viewPoint, viewRay;
    // Unprojecting depends on the view and projection, so this has to follow the two setups above.
    // The resulting point and ray are what the models are posed for.
    GrTransformUnproject(&viewPoint, 0, 0, 0);
    GrTransformScreenRay(&viewRay, 0, 0);
    ModelViewSet(viewPoint, viewRay);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
}

void UiCharViewEnd () {
    // Popped in the reverse order of the pushes, one level each.
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void UiCharLightsApply (uint32_t count, const HGrModel models[]) {
    ASSERT(s_charLightRefCount);
    ASSERT(count && models);
    GrModelSetLightZone(count, models, s_charLightZone);
}

void UiCharModelIdleIds (uint8_t itemType, uint32_t ids[UI_CHAR_IDLE_SLOTS]) {
    const char * letters = LettersOf(itemType);
    for (unsigned i = 0; i < UI_CHAR_IDLE_SLOTS; ++i) {
        const int code = StanceCode(letters[i]);
        // For type 5 the first letter 'b' has code 1 and gives 0x8985FC26. Places 7 to 11 hold no
        // letter and give the fallback.
        ids[i] = code < 0 ? UI_CHAR_IDLE_FALLBACK : UI_CHAR_IDLE_SEQUENCE_BASE + (uint32_t)code;
    }
}

void UiCharModelPlayIdle (HModel model, uint32_t itemId, bool alternate) {
    ASSERT(model);
    uint32_t ids[UI_CHAR_IDLE_SLOTS];
    UiCharModelIdleIds(HandType(itemId), ids);
    // Stays 0, the model's first sequence, when neither a letter nor the fallback is found.
    uint32_t index = 0;
    // The seven letters, then the fallback (the first empty place).
    for (unsigned i = 0; i < UI_CHAR_IDLE_SLOTS; ++i) {
        uint32_t count = 0, first = 0;
        ModelFindSequences(model, ids[i], &count, &first);
        if (count) {
            index = first;
            break;
        }
        // The later places hold the same fallback id, so the search ends here instead of asking
        // for it again.
        if (ids[i] == UI_CHAR_IDLE_FALLBACK) {
            // None of them: the first sequence, when the model has one at all. A model
            // still being read from the archive (or a file without sequences) has none
            // yet, and its index 0 does not exist.
            TArray<uint32_t> all;
            ModelGetSequenceIds(model, &all);
            if (!all.Count())
                return;
            break;
        }
    }
    ModelPlaySequenceIndex(model, index, alternate ? UI_CHAR_IDLE_FLAGS_ALT : UI_CHAR_IDLE_FLAGS);
}

// Only the entries of poses below the returned count are written. A count of 0 means that the slot
// does not affect the stance.
unsigned UiCharModelDress (HComposite composite, const uint32_t itemIds[], const uint32_t dyes[], unsigned slot,
                          uint32_t flags, uint32_t poses[2]) {
    ASSERT(itemIds);
    // Hiding wins over the item: the slot is emptied whatever itemIds holds for it.
    if ((flags & UI_CHAR_EQUIP_HIDE_4 && slot == 4) || (flags & UI_CHAR_EQUIP_HIDE_7 && slot == 7) ||
        (flags & UI_CHAR_EQUIP_HIDE_8 && slot == 8)) {
        CompositeSetSlotItem(composite, slot, 0, 0);
        return 0;
    }
    const auto dye = [dyes] (unsigned s) { return dyes ? dyes[s] : 0; };
    if (slot > 1) {
        CompositeSetSlotItem(composite, slot, ValidItem(itemIds[slot]), dye(slot));
        return 0;
    }
    // The hands go together: a two-handed item in the main hand empties the other.
    const uint32_t hand[2] = { ValidItem(itemIds[0]), ValidItem(itemIds[1]) };
    // The data can still be null for an id that passed validation; the item is then treated as
    // one-handed.
    const ItemData * main = hand[0] ? ItemCliGetData(hand[0]) : nullptr;
    // Applies whichever hand was asked for: with slot 1 the off hand is still emptied and the pose
    // is the main hand's.
    if (main && main->flags & UI_CHAR_ITEM_TWO_HANDED) {
        CompositeSetSlotItem(composite, 1, 0, 0);
        CompositeSetSlotItem(composite, 0, hand[0], dye(0));
        poses[0] = hand[0];
        return 1;
    }
    // Both hands are set again even when only one changed, so the off-hand item returns once a
    // two-handed weapon is replaced.
    CompositeSetSlotItem(composite, 1, hand[1], dye(1));
    CompositeSetSlotItem(composite, 0, hand[0], dye(0));
    poses[0] = hand[slot];
    // With item 10 in the main hand and 20 in the other, slot 1 gives the poses 20, 10, so the
    // main hand's is played last. With the main hand empty it gives 20 alone, and slot 0 gives
    // just its own item.
    if (slot == 1 && hand[0]) {
        poses[1] = hand[0];
        return 2;
    }
    return 1;
}

void UiCharModelSetEquipment (HComposite composite, HModel model, const uint32_t itemIds[], const uint32_t dyes[],
                              unsigned slot, uint32_t flags) {
    uint32_t poses[2];
    const unsigned count = UiCharModelDress(composite, itemIds, dyes, slot, flags, poses);
    // A count of 0, as for armour or a hidden slot, leaves the model in its current pose. An item
    // id of 0 in poses is played as the empty hand.
    for (unsigned i = 0; i < count; ++i)
        UiCharModelPlayIdle(model, poses[i], (flags & UI_CHAR_EQUIP_ALT_POSE) != 0);
}
