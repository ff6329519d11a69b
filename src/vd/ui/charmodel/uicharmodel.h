// Character models in the interface: the shared pair of lights they are shown in, the
// idle pose that fits the weapon in hand, and dressing a character's composite slot by
// slot.
//
// The lights are counted: every screen that shows character models takes a reference
// while it does. Item ids come from servers: an id the item client does not know
// dresses nothing and poses as an empty-handed type would not; it takes the letters of
// "any other" type, with a log line.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/gr/grmodel.h"
#include "engine/model/model.h"
#include "vd/composite/composite.h"

// The first reference creates the light zone and its two lights.
void UiCharLightsAddRef ();
// Asserts "s_charLightRefCount"; the last release closes the lights and the zone.
void UiCharLightsRelease ();
// Asserts "s_charLightRefCount" and "count && models".
void UiCharLightsApply (uint32_t count, const HGrModel models[]);

// A picture of a character in a view of its own (portraits, previews): Begin pushes the
// projection, view and world stacks, looks from eye at target with -z up through a
// frustum of those half extents at distance (its far plane too), poses models for that
// view (ModelViewSet) and leaves an identity world; End pops the three.
void UiCharViewBegin (const MathVec3 & eye, const MathVec3 & target, float halfWidth, float halfHeight,
         float distance);
void UiCharViewEnd ();

// Idle sequence ids: base + the stance letter's code, and the fallback.
const uint32_t UI_CHAR_IDLE_SEQUENCE_BASE = 0x8985FC25;
const uint32_t UI_CHAR_IDLE_FALLBACK      = 0x33E46F23;
const unsigned UI_CHAR_IDLE_SLOTS         = 12;     // letters per type, 0 after the seventh
const uint8_t  UI_CHAR_EMPTY_HAND_TYPE    = 46;
// Play flags of the pose.
const uint32_t UI_CHAR_IDLE_FLAGS         = 16;
const uint32_t UI_CHAR_IDLE_FLAGS_ALT     = 18;

// The sequence id for each of the 12 places of an item type's letters.
void UiCharModelIdleIds (uint8_t itemType, uint32_t ids[UI_CHAR_IDLE_SLOTS]);
// Plays the first idle the model has for the item in hand (0: empty hand), else its
// first sequence; a model without sequences yet (still being read) is left as it is.
// Asserts "model".
void UiCharModelPlayIdle (HModel model, uint32_t itemId, bool alternate);

// Equipment flags.
const uint32_t UI_CHAR_EQUIP_HIDE_4    = 0x1;   // slot 4 shown empty
const uint32_t UI_CHAR_EQUIP_ALT_POSE  = 0x2;
const uint32_t UI_CHAR_EQUIP_HIDE_7    = 0x4;
const uint32_t UI_CHAR_EQUIP_HIDE_8    = 0x8;
// Item flag of a two-handed item: it empties the other hand.
const uint32_t UI_CHAR_ITEM_TWO_HANDED = 0x200000;

// Puts slot's item of itemIds (dyes, when given, per slot too) on the composite; the
// hands (slots 0 and 1) are set together and pose the model.
void UiCharModelSetEquipment (HComposite composite, HModel model, const uint32_t itemIds[], const uint32_t dyes[],
         unsigned slot, uint32_t flags);
// The dressing alone: the items the model is then posed for, in order (the last
// stands); answers how many.
unsigned UiCharModelDress (HComposite composite, const uint32_t itemIds[], const uint32_t dyes[], unsigned slot,
         uint32_t flags, uint32_t poses[2]);
