// Character models in the interface: the helpers every screen that shows characters
// uses (the shared pair of lights they are shown in, a view of their own, the idle pose
// that fits the weapon in hand, and dressing a character's composite slot by slot), and
// CUiCharModel, one character standing in a pre-game scene: a player composite built from
// its packed appearance word with the composite's model, the items drawn on it, an
// optional extra model linked to it, a fade of its opacity and idle animations picked at
// random from seven lists of sequence ids.
//
// The lights are counted: every screen that shows character models takes a reference
// while it does. Item ids come from servers: an id the item client does not know
// dresses nothing and poses as an empty-handed type would not; it takes the letters of
// "any other" type, with a log line.
//
// CUiCharModel is reference counted: the count starts at 0 and the creator takes the
// first reference (new CUiCharModel, then AddRef); the last Release destroys it. At most
// one model is the controlled one: its composite is the default of composite and item
// calls, and destroying it leaves no controlled composite. Operations that need the
// composite or the model assert them (a caller's mistake); Update, GetHeightRange,
// GetScale, ApplyHighlight, GetAttachPoints and SetPlacement do less without them. A
// linked model file that does not load is dropped.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/mathutil.h"
#include "engine/gr/grmodel.h"
#include "engine/model/model.h"
#include "vd/composite/composite.h"

//===========================================================================
// Lights, views, idle poses and dressing
//===========================================================================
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

//===========================================================================
// The scene model
//===========================================================================
// Sequence kinds: 1 is the idle kind and the fallback of every empty list.
const unsigned UI_CHAR_MODEL_SEQUENCE_KINDS = 7;
const unsigned UI_CHAR_MODEL_SEQUENCE_IDLE  = 1;
const uint32_t UI_CHAR_MODEL_IDLE_ID        = 0x8985FC38;
const unsigned UI_CHAR_MODEL_EQUIP_SLOTS    = 9;
// Sequence start flags of a rebuilt model (the pose carries over).
const uint32_t UI_CHAR_MODEL_PLAY_REBUILT   = 2;
// Material effect of a highlighted model; the attach key of the portrait's eye.
const uint32_t UI_CHAR_MODEL_HIGHLIGHT_EFFECT = 4;
const uint32_t UI_CHAR_MODEL_EYE_KEY        = 39456;

class CUiCharModel : public CRefObject {
public:
    CUiCharModel ();
    ~CUiCharModel () override;

    // Applies the word in place when the composite can (answers its non-zero result);
    // otherwise rebuilds composite and model, restarts the idle kind and answers 0.
    uint32_t SetAppearance (uint32_t appearance);
    void     SetPlacement (const MathVec3 & position, const MathVec3 & forward);
    // Replaces list kind by a copy of the ids; asserts "sequence < arrsize(m_sequence)".
    void     SetSequences (unsigned kind, unsigned count, const uint32_t ids[]);
    // A random id of list kind (list 1's first when empty), a random sequence of the
    // model's with that id; asserts "m_model".
    void     PlaySequence (unsigned kind, uint32_t flags);
    // Fades toward the alpha target (4 a second), animates unless fully faded out and
    // rebuilds the draw list; appends it to models when given.
    void     Update (float seconds, TArray<HGrModel> * models);
    // Appends the draw list (not owned by the caller, valid until the next Update);
    // asserts "models".
    void     GetModels (TArray<HGrModel> * models) const;

    // Items and equipment; assert "m_composite" (and "m_model" for SetEquipment).
    void     SetItem (uint32_t compositeId, uint32_t dye, uint32_t dyeExtra);
    void     ClearItems ();
    // The starter items 0..3 of a chapter (1..5) for the primary profession; a dye that
    // is no creation dye is replaced by a random one of them.
    void     DressStarterItems (uint32_t chapter, uint32_t dye);
    void     SetEquipment (uint32_t value, unsigned slot);
    // Links the model of an archive file at the attach key it declares; asserts
    // "!m_linked".
    void     LinkModelFile (uint32_t fileId);

    // Material effect 4 follows the highlight.
    void     SetHighlighted (bool highlighted) { m_highlighted = highlighted; }
    void     ApplyHighlight ();
    // The next Update advances by a random 0..49 % of the sequence instead of its time.
    void     RandomizePhase ();
    void     MakeControlled ();
    void     SetAlphaTarget (float alpha) { m_alphaTarget = alpha; }
    // Positions and directions of an attach key, once the model is loaded.
    void     GetAttachPoints (uint32_t key, TArray<MathVec3> * positions, TArray<MathVec3> * directions) const;
    // The model's scale, 1 without a model.
    float    GetScale () const;
    // The heights the character would have at the two ends of the height setting, and
    // its present height; (0, 0) and 0 until it is composed, loaded and drawn once.
    void     GetHeightRange (float range[2], float * height);

    uint32_t   GetAppearance () const { return m_appearance; }
    HComposite GetComposite () const { return m_composite; }
    HModel     GetModel () const { return m_model; }
    HModel     GetLinked () const { return m_linked; }
    float      GetAlpha () const { return m_alpha; }
    float      GetAnimTime () const { return m_animTime; }
    float      GetAnimLength () const { return m_animLength; }
    uint32_t   GetSequenceIndex () const { return m_sequenceIndex; }
    uint32_t   GetEquipment (unsigned slot) const {
        return slot < UI_CHAR_MODEL_EQUIP_SLOTS ? m_equipment[slot] : 0;
    }

    // The controlled model, null for none.
    static CUiCharModel * GetControlled ();

private:
    void CloseDrawList ();

    uint32_t         m_appearance = 0;
    HComposite       m_composite = nullptr;
    uint32_t         m_flags = 0;
    MathVec3         m_forward = { 0, 1, 0 };
    TArray<HGrModel> m_drawList;
    bool             m_highlighted = false;
    uint32_t         m_equipment[UI_CHAR_MODEL_EQUIP_SLOTS] = {};
    HModel           m_linked = nullptr;
    HModel           m_model = nullptr;
    float            m_alphaTarget = 1;
    float            m_alpha = 1;
    MathVec3         m_position = { 0, 0, 0 };
    TArray<uint32_t> m_sequence[UI_CHAR_MODEL_SEQUENCE_KINDS];
    float            m_animTime = 0;
    float            m_animLength = 0;
    uint32_t         m_sequenceIndex = 0;
    unsigned         m_pendingKind = UI_CHAR_MODEL_SEQUENCE_IDLE;
};
