// The weapon bar and its slots (see gmweaponbar.h).
#include <cmath>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmsocial.h"
#include "vd/ui/game/gmtipitem.h"
#include "vd/ui/game/controls/gmweaponbar.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uiicon.h"
#include "vd/ui/uimsg.h"

namespace {

const uint32_t SETS                = ITEM_PLAYER_EQUIP_SETS;
// No switch is awaiting an answer; m_pending is signed to make room for it.
const int32_t  NO_SET              = -1;
const float    SLOT_BASE           = 52;
const float    DIGIT_SIZE          = 24;
const float    LEVEL_INACTIVE      = 0.75f;
const float    LEVEL_ACTIVE        = 1.0f;
// The two levels lie 0.25 apart, so a full change takes 0.125 seconds.
const float    LEVEL_RATE          = 2;         // per second
const float    OVERLAP             = 0.25f;     // of a cell, between neighbours
const uint32_t KEY_SET_FIRST       = 129;
const uint32_t NO_OS_KEY           = FRAME_KEYS;
const unsigned DIGIT_NONE          = 24;
const unsigned DIGIT_COLUMNS       = 5;
const float    DIGIT_SCALE         = 0.1875f;
const float    DIGIT_INSET         = 0.0390625f;
const float    ICON_SHIFT          = -0.09375f;
const uint32_t FILE_BACKGROUND     = 144758;
const uint32_t FILE_DIGITS         = 143032;
const uint32_t DRAG_KIND_ITEM      = 5;
const uint32_t DROP_ITEM_ACCEPTED  = 6;
const uint32_t HAND_SLOTS          = 3;         // equipment slot bits of the two hands
const uint32_t TIP_ANCHOR          = 10;
const uint32_t TIP_ALIGN           = 3;
const uint32_t ITEM_TIP_NAME       = 255;

// The slot model: the set image, then the key digit, both on model layer 6.
const uint32_t MODEL_LAYER         = 6;
const unsigned CONTENT_LAYER       = 4;
const uint32_t SUBMODEL_SET        = 0;
const uint32_t SUBMODEL_DIGIT      = 1;
const uint32_t TEXOP               = 7;
const uint32_t LAYER_FLAGS         = 2432;
const uint32_t LAYER_FLAGS_RIGHT   = 2458;
const uint32_t MATERIAL_FLAGS      = 0x3E0;
const uint32_t SORT_SET            = 11;
const uint32_t SORT_DIGIT          = 15;
// The model's texture transforms.
const int32_t  TEX_LEFT_HALF       = 0;
const int32_t  TEX_RIGHT_HALF      = 1;
const int32_t  TEX_DIGIT           = 2;
const int32_t  TEX_ITEM            = 3;

// Internal queries: a slot's state (result GmWeaponBarSlotState *), the bar's sets.
const uint32_t SLOT_MSG_STATE      = 72;
const uint32_t BAR_MSG_SETS        = 72;
struct BarSets {
    uint32_t current;
    int32_t  pending;
};

// Owned by the bar, which loads it before creating slots and frees it in its destructor. Slots
// borrow it and must not destroy it. The assertion in CWeaponBar::OnCreate allows one bar at a
// time.
HGrTexture s_bgTex;

uint32_t SlotPref (uint32_t set) {
    return GM_WEAPON_BAR_PREF_FIRST + set;
}

bool SlotShown (uint32_t set) {
    return PrefGetFlag(SlotPref(set)) != 0;
}

// Builds the matrix on the transform stack, copies it into the model's slot and pops, leaving the
// stack as it was. Since the offset is in scaled units, a scale of 0.5 with an offset of 1 starts
// at the texture's middle.
void SetTextureTransform (HGrModel model, uint32_t index, const MathVec3 & scale, const MathVec3 & offset) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleVector(GR_TRANSFORM_TEXTURE, scale);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);     // in scaled units
    GrModelSetTextureTransform(model, index);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

//===========================================================================
// A slot
//===========================================================================
class CWeaponSlot : public UiCtlInstance {
public:
    ~CWeaponSlot () { ReleaseModel(); }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnPaint (void * data) override;
    void     OnFrameTick (void * data) override;
    void     OnKeyRemap () override { ReadBinding(); }
    void     OnLayout (void * data) override;

private:
    void     ReleaseModel ();
    void     ReadItems ();
    HGrMaterial BuildMaterial (uint32_t * layers) const;
    void     SetMaterial ();
    void     ApplyLevel ();
    void     ApplyDigit ();
    void     ReadBinding ();
    void     UpdateTip ();
    void     Show (uint32_t set);
    void     OnDrop (const FrameDragMsg & drag);
    bool     IsHandItem (uint32_t item) const;

    // Size of the last paint; a different one makes OnPaint rebuild the model.
    float    m_drawnWidth = 0, m_drawnHeight = 0;
    uint32_t m_set = 0;
    bool     m_active = false;
    // Layout size relative to SLOT_BASE. Hit testing uses it so that the clickable area follows
    // the drawn one.
    float    m_factor = 1;
    float    m_level = LEVEL_INACTIVE;
    HGrModel m_model = nullptr;
    float    m_modelWidth = 0, m_modelHeight = 0;
    // Whether the model size below has been recorded since the last release.
    bool     m_hasRecord = false;
    uint32_t m_layers = 0;
    uint32_t m_weapon = 0, m_offHand = 0;
    // Starts at a value other than NO_OS_KEY, so the first ReadBinding is not mistaken for
    // "unchanged" even when no key is bound.
    uint32_t m_osKey = (uint32_t)-1;
    unsigned m_digit = DIGIT_NONE;
    bool     m_hasTip = false;
};

void CWeaponSlot::OnCreate (void * data) {
    m_set = (uint32_t)(uintptr_t)*(void **)data;
    ASSERT(m_set < SETS && "slotIndex < ITEM_PLAYER_EQUIP_SETS");
    FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
    const FramePointF zero = { 0, 0 };
    FrameSetTipOptions(m_frameId, TIP_ANCHOR, TIP_ALIGN, &zero);
    // Has to precede UpdateTip, which chooses the tooltip from the items read here.
    ReadItems();
    UpdateTip();
    // UI_MSG_ITEM_WEAPON_SET is not among these subscriptions: the bar passes it to its slots
    // through GmWeaponBarShowSet, so that a requested set can be shown before it is confirmed.
    FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_ICON_CHANGED);
    FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_WEAPON_SET_PAIR);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_KEY_REMAP);
    ReadBinding();
}

// Clearing m_hasRecord along with the model makes the next paint record the size again before
// SetMaterial asserts on it.
void CWeaponSlot::ReleaseModel () {
    if (m_model)
        HandleClose((HHandle)m_model);
    m_model = nullptr;
    m_hasRecord = false;
}

// Both hands are zeroed first, so without an inventory the slot reads as empty.
void CWeaponSlot::ReadItems () {
    m_weapon = m_offHand = 0;
    if (ItemCliHasPlayerInventory())
        ItemCliGetWeaponSet(m_set, &m_weapon, &m_offHand);
}

// The background's two halves, then the off-hand item's icon and the weapon's over it.
HGrMaterial CWeaponSlot::BuildMaterial (uint32_t * layers) const {
    HGrTexture textures[4] = { s_bgTex, s_bgTex };
    uint32_t ops[4] = { TEXOP, TEXOP, TEXOP, TEXOP };
    uint32_t flags[4] = { LAYER_FLAGS, LAYER_FLAGS_RIGHT, LAYER_FLAGS, LAYER_FLAGS };
    int32_t transforms[4] = { TEX_LEFT_HALF, TEX_RIGHT_HALF, TEX_ITEM, TEX_ITEM };
    uint32_t count = 2;
    for (uint32_t item : { m_offHand, m_weapon })
        if (item)
            textures[count++] = UiIconGetItem(item);
    HGrMaterial material = GrMaterialCreate(count, textures, ops, flags, nullptr, transforms, MATERIAL_FLAGS, SORT_SET);
    // Starts at 2 because the first two entries are the bar's background texture. Only the item
    // icons fetched above are released, once the material has been created from them.
    for (uint32_t i = 2; i < count; ++i)
        GrTextureDestroy(textures[i]);
    *layers = count;
    return material;
}

// With a model present only the set image's material is replaced. Otherwise the whole model is
// built, which needs the size recorded by OnPaint; the other callers therefore check m_model
// first. Level and digit are not applied here, so OnPaint does that straight afterwards.
void CWeaponSlot::SetMaterial () {
    HGrMaterial material = BuildMaterial(&m_layers);
    if (m_model) {
        GrModelSetSubmodelMaterial(m_model, SUBMODEL_SET, material);
        GrMaterialDestroy(material);
        return;
    }
    ASSERT(m_modelWidth != 0 && "dims.x != 0");
    ASSERT(m_modelHeight != 0 && "dims.y != 0");
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(FILE_DIGITS, path);
    HGrTexture digits = GrTextureCreateFromFile(path, 0);
    const int32_t digitTransform = TEX_DIGIT;
    HGrMaterial digitMaterial = GrMaterialCreate(1, &digits, &TEXOP, &LAYER_FLAGS, nullptr, &digitTransform,
        MATERIAL_FLAGS, SORT_DIGIT);
    // Both quads are in SLOT_BASE units; ApplyLevel scales them to the real slot.
    GrGeosetHandle * geosets[2] = {
        UiArtCreateQuadGeoset({ SLOT_BASE, SLOT_BASE }, 1, { 1, 1 }, { 0, 0 }),
        UiArtCreateQuadGeoset({ DIGIT_SIZE, DIGIT_SIZE }, 1, { 1, 1 }, { 0, 0 }),
    };
    HGrMaterial materials[2] = { material, digitMaterial };
    m_model = GrModelCreate(2, geosets, materials, nullptr, nullptr);
    ASSERT(m_model);
    GrModelSetLayer(m_model, MODEL_LAYER);
    // The left and right halves of one background texture become two layers: the same scale, with
    // the second moved by one scaled unit.
    SetTextureTransform(m_model, TEX_LEFT_HALF, { 0.5f, 1, 1 }, { 0, 0, 0 });
    SetTextureTransform(m_model, TEX_RIGHT_HALF, { 0.5f, 1, 1 }, { 1, 0, 0 });
    SetTextureTransform(m_model, TEX_ITEM, { 1, 1, 1 }, { ICON_SHIFT, 0, 0 });
    // The model has been created from these parts, so the local references to geosets, materials
    // and the digit texture are let go.
    for (GrGeosetHandle * geoset : geosets)
        HandleClose((HHandle)geoset);
    GrMaterialDestroy(material);
    GrMaterialDestroy(digitMaterial);
    GrTextureDestroy(digits);
}

// Shrinks the model about the slot's centre and fades the highlight with the level.
void CWeaponSlot::ApplyLevel () {
    if (!m_model || m_drawnWidth <= 0 || m_drawnHeight <= 0)
        return;
    const float side = fminf(m_drawnWidth, m_drawnHeight);
    // For a 104 x 104 slot at level 0.75 the scale is 1.5, so the quad is 78 wide and the offset
    // is 13 on each side. At level 1 it fills all 104 with no offset.
    const float scale = side * m_level / SLOT_BASE;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformScaleTranslate(GR_TRANSFORM_WORLD, { scale, scale, 1 },
        { (1 - m_level) * m_drawnWidth / 2, (1 - m_level) * m_drawnHeight / 2, 0 });
    GrModelSetTransform(m_model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // Maps the level range to 0 through 255: 0.75 gives 0, 0.875 gives 127 and 1 gives 255. A
    // level below LEVEL_INACTIVE would make the value negative before the unsigned conversion.
    const uint32_t alpha = (uint32_t)((m_level - LEVEL_INACTIVE) * 4 * 255);
    GrModelSetColor(m_model, 0x00FFFFFF | (alpha << 24));
}

// Turns the cell number into column and row. Cell 9 is column 4, row 1. Cell 2 is column 2, row 0,
// and its horizontal offset is 2.0390625 scaled units, about 0.382 of the texture.
void CWeaponSlot::ApplyDigit () {
    if (m_model)
        SetTextureTransform(m_model, TEX_DIGIT, { DIGIT_SCALE, DIGIT_SCALE, 0 },
            { (float)(m_digit % DIGIT_COLUMNS) + DIGIT_INSET, (float)(m_digit / DIGIT_COLUMNS) + DIGIT_INSET, 0 });
}

// Looks up the first key bound to the set's command, 129 for set 0 and 131 for set 2. An unchanged
// key returns early. Before the first paint ApplyDigit does nothing, and OnPaint applies the
// stored digit later.
void CWeaponSlot::ReadBinding () {
    unsigned index = 0;
    uint32_t osKey = NO_OS_KEY;
    if (!FrameKeyEnumOsKeys(KEY_SET_FIRST + m_set, &index, &osKey))
        osKey = NO_OS_KEY;
    if (osKey == m_osKey)
        return;
    m_osKey = osKey;
    m_digit = GmWeaponBarDigitCell(osKey);
    ApplyDigit();
}

// Two items get the pair tooltip, one gets the single tooltip whichever hand holds it, and an
// empty set clears the tip.
void CWeaponSlot::UpdateTip () {
    m_hasTip = m_weapon || m_offHand;
    if (!m_hasTip) {
        FrameClearTip(m_frameId);
        return;
    }
    if (m_weapon && m_offHand) {
        const uint32_t pair[] = { m_weapon, m_offHand, ITEM_TIP_NAME };
        FrameSetTip(m_frameId, 0, GmTipItemPairProc, pair, sizeof(pair));
        return;
    }
    const uint32_t one[] = { m_weapon ? m_weapon : m_offHand, ITEM_TIP_NAME };
    FrameSetTip(m_frameId, 0, GmTipItemProc, one, sizeof(one));
}

void CWeaponSlot::OnPaint (void * data) {
    const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
    if (!(render.layers & (1u << CONTENT_LAYER)))
        return;
    // A new size drops the model, and SetMaterial below then builds another.
    if (render.width != m_drawnWidth || render.height != m_drawnHeight) {
        ReleaseModel();
        m_drawnWidth = render.width;
        m_drawnHeight = render.height;
    }
    // Must run before SetMaterial, which asserts that both dimensions are nonzero when it builds a
    // model.
    if (!m_hasRecord) {
        m_hasRecord = true;
        m_modelWidth = render.width;
        m_modelHeight = render.height;
    }
    ReadItems();
    SetMaterial();
    // Painting takes the state from the item client and jumps straight to the final level. A fade
    // in progress ends here, and the next tick finds nothing left to do and unsubscribes.
    m_active = ItemCliGetCurrentWeaponSet() == m_set;
    m_level = m_active ? LEVEL_ACTIVE : LEVEL_INACTIVE;
    FrameSetLayer(m_frameId, m_active ? 1 : 0);
    ApplyLevel();
    ApplyDigit();
    UpdateTip();
    FrameContentSetModels(m_frameId, 1, &m_model, CONTENT_LAYER);
}

void CWeaponSlot::OnFrameTick (void * data) {
    const float elapsed = ((const float *)data)[0];
    const float target = m_active ? LEVEL_ACTIVE : LEVEL_INACTIVE;
    // Exact comparison works because the step below is clamped to the target, so the level lands
    // on it precisely.
    if (m_level == target) {
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
        return;
    }
    // A frame of 0.05 seconds moves the level by 0.1: from 0.75 to 0.85, 0.95 and then 1, held
    // there by the clamp.
    const float step = LEVEL_RATE * elapsed;
    m_level = m_level < target ? fminf(m_level + step, target) : fmaxf(m_level - step, target);
    ApplyLevel();
}

void CWeaponSlot::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    m_factor = fminf(layout.width, layout.height) / SLOT_BASE;
}

// Changes the goal and the stacking layer at once, but leaves m_level to the tick, which fades
// from wherever it stands. Every slot receives the call, so the one losing the highlight fades out
// by the same path.
void CWeaponSlot::Show (uint32_t set) {
    m_active = set == m_set;
    FrameSetLayer(m_frameId, m_active ? 1 : 0);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
}

// Equipment data is consulted only once the item's detail is known. Either hand bit in the mask is
// enough.
bool CWeaponSlot::IsHandItem (uint32_t item) const {
    return ItemCliIsDetailKnown(item) && ItemCliCanEquip(item) && (ItemCliGetEquipSlotMask(item) & HAND_SLOTS);
}

void CWeaponSlot::OnDrop (const FrameDragMsg & drag) {
    const uint32_t item = (uint32_t)(uintptr_t)drag.data;
    if (drag.value != DRAG_KIND_ITEM || !IsHandItem(item))
        return;
    // Dropping on an inactive slot first asks the bar to switch to this set. The bar's Request
    // calls GmWeaponBarShowSet, which comes back to Show and sets m_active.
    if (!m_active)
        FrameNotifyParent(m_frameId, GM_WEAPON_BAR_NOTIFY_SLOT, m_set, 0);
    // Still inactive means that the bar did not take the request, for example because another
    // switch is pending. Equipping now would put the item into a different set, so the drop is
    // abandoned.
    if (!m_active)
        return;
    uint32_t words[] = { item, CharCliAgentGetControlled() };
    FrameBroadcastMsg(GM_VIEW_UI_MSG_EQUIP, words, nullptr);
}

uint32_t CWeaponSlot::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // Tests against the level as drawn, so the rim around a shrunken inactive slot is not part
        // of it.
        case FRAME_MSG_HIT_CLIENT: {
            const FrameMsgHit & hit = *(const FrameMsgHit *)data;
            *hit.answer = GmWeaponBarSlotHit(hit.x, hit.y, m_factor, m_level) ? 1 : 0;
            return 0;
        }
        case FRAME_MSG_BUTTON_DOWN:
            if (((const FrameMouseMsg *)data)->button == 0)
                FrameNotifyParent(m_frameId, GM_WEAPON_BAR_NOTIFY_SLOT, m_set, 0);
            return 0;
        case FRAME_MSG_DROP_QUERY: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            // Uses the same test as OnDrop, so what the cursor shows as accepted is what the drop
            // will handle. Otherwise the answer is left as it was.
            if (drag.value == DRAG_KIND_ITEM && IsHandItem((uint32_t)(uintptr_t)drag.data))
                *(uint32_t *)drag.answer = DROP_ITEM_ACCEPTED;
            return 0;
        }
        case FRAME_MSG_DROP:
            OnDrop(*(const FrameDragMsg *)data);
            return 0;
        case UI_MSG_ITEM_WEAPON_SET: {
            const uint32_t set = ((const uint32_t *)data)[1];
            Show(set);
            return 0;
        }
        case UI_MSG_ITEM_WEAPON_SET_PAIR:
            // The message is subscribed to and arrives for changes to other sets as well; those
            // are skipped.
            if (((const uint32_t *)data)[1] != m_set)
                return 0;
            ReadItems();
            // Without a model there is nothing to update, and the first paint will read the items
            // anyway.
            if (m_model)
                SetMaterial();
            UpdateTip();
            return 0;
        case UI_MSG_ITEM_ICON_CHANGED: {
            const uint32_t item = (uint32_t)(uintptr_t)data;
            // An empty hand is stored as 0, so a zero item must be ruled out before comparing.
            if (m_model && item && (item == m_weapon || item == m_offHand))
                SetMaterial();
            return 0;
        }
        case SLOT_MSG_STATE: {
            GmWeaponBarSlotState & state = *(GmWeaponBarSlotState *)result;
            uint32_t color = 0;
            // Repeats the calculation in ApplyLevel to report the colour the model was given;
            // without a model the colour is 0.
            if (m_model) {
                const uint32_t alpha = (uint32_t)((m_level - LEVEL_INACTIVE) * 4 * 255);
                color = 0x00FFFFFF | (alpha << 24);
            }
            state = { m_active, m_level, m_layers, m_osKey, m_digit, m_hasTip, color };
            // GmWeaponBarGetSlotState takes this nonzero answer as proof that the state was filled
            // in.
            return 1;
        }
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

//===========================================================================
// The bar
//===========================================================================
class CWeaponBar : public UiCtlInstance {
public:
    ~CWeaponBar ();
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnChildNotify (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;

private:
    // Gives 0 for a set whose preference hides it, so callers have to test the result.
    FrameId  Slot (uint32_t set) const { return FrameGetChild(m_frameId, GM_WEAPON_BAR_SLOT_CHILD + set); }
    void     CreateSlot (uint32_t set);
    void     Select (uint32_t set);
    void     Cycle (bool forward);
    void     Request (uint32_t set);
    void     OnSwitched (const uint32_t words[2]);
    void     OnPrefChanged (const uint32_t words[2]);

    uint32_t m_current = 0;
    int32_t  m_pending = NO_SET;
};

void CWeaponBar::OnCreate (void *) {
    m_current = ItemCliGetCurrentWeaponSet();
    ASSERT(!s_bgTex && "!s_bgTex");
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(FILE_BACKGROUND, path);
    // Loaded before any slot is created, because the slots' materials use it.
    s_bgTex = GrTextureCreateFromFile(path, 0);
    FrameSubscribeMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
    FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_WEAPON_SET);
    FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_NOTICE_E8);
    FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
    for (uint32_t set = 0; set < SETS; ++set)
        if (SlotShown(set))
            CreateSlot(set);
}

CWeaponBar::~CWeaponBar () {
    GrTextureDestroy(s_bgTex);
    s_bgTex = nullptr;
}

void CWeaponBar::CreateSlot (uint32_t set) {
    wchar_t name[8] = L"Slot";
    // Set 0 is named "Slot1", so names count from one while child codes count from zero.
    name[4] = (wchar_t)(L'1' + set);
    name[5] = 0;
    FrameCreate(m_frameId, 0, GM_WEAPON_BAR_SLOT_CHILD + set, GmWeaponBarSlotProc, (void *)(uintptr_t)set, name);
}

void CWeaponBar::Request (uint32_t set) {
    // One switch at a time: until the pending one is answered, further requests are dropped, not
    // queued. Hidden sets can't be chosen.
    if (m_pending != NO_SET || !SlotShown(set))
        return;
    if (set != m_current) {
        GmWeaponBarShowSet(m_frameId, set);
        // Recorded before the switch is sent. If the answer arrived inside that call, setting it
        // afterwards would overwrite the cleared value and block later requests.
        m_pending = (int32_t)set;
        CharCliWeaponSetSwitch(set);
    }
    else if (CharCliAgentGetBundle(CharCliAgentGetControlled()))
        CharCliBundleDrop();
    // The callout also works for the set already held, so pressing its key again can still
    // announce it. An empty set announces nothing.
    if (!GmChatIsCalloutKeyDown() || !ItemCliHasPlayerInventory())
        return;
    uint32_t weapon = 0, offHand = 0;
    ItemCliGetWeaponSet(set, &weapon, &offHand);
    if (weapon || offHand)
        CharCliWeaponSetCallout(CharCliAgentGetControlled(), weapon, offHand);
}

void CWeaponBar::Select (uint32_t set) {
    ASSERT(set < SETS && "slotIndex < ITEM_PLAYER_EQUIP_SETS");
    Request(set);
}

// Steps to the next shown set, wrapping at the ends. If no other set is shown the loop comes back
// to the start, and Request treats it as the current set chosen again.
void CWeaponBar::Cycle (bool forward) {
    const uint32_t start = m_current;
    ASSERT(start < SETS && "currSlot < ITEM_PLAYER_EQUIP_SETS");
    uint32_t set = start;
    // Adding SETS - 1 steps back without going below zero: with four sets, 0 becomes 3 % 4 = 3.
    do
        set = (set + (forward ? 1 : SETS - 1)) % SETS;
    while (set != start && !SlotShown(set));
    Request(set);
}

// The item client confirmed a set: whether it answers this bar's request or switched on
// its own, it is the set the player now holds.
void CWeaponBar::OnSwitched (const uint32_t words[2]) {
    const uint32_t set = words[1];
    if (set >= SETS) {
        LogMsg(2, "Weapon bar: inventory %u switched to set %u, which does not exist; ignored", words[0], set);
        return;
    }
    m_pending = NO_SET;
    m_current = set;
    GmWeaponBarShowSet(m_frameId, set);
}

// Compares the preference with what exists, so a repeated notice neither duplicates a slot nor
// destroys a missing one.
void CWeaponBar::OnPrefChanged (const uint32_t words[2]) {
    const uint32_t pref = words[0];
    if (pref < GM_WEAPON_BAR_PREF_FIRST || pref >= GM_WEAPON_BAR_PREF_FIRST + SETS)
        return;
    const uint32_t set = pref - GM_WEAPON_BAR_PREF_FIRST;
    const FrameId slot = Slot(set);
    if (words[1] && !slot)
        CreateSlot(set);
    else if (!words[1] && slot)
        FrameDestroy(slot);
    // A new slot has no rectangle until the bar is laid out again.
    FrameInvalidateLayout(m_frameId);
}

void CWeaponBar::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    // Filters out numbers that Select would assert on.
    if (notify.notifyId == GM_WEAPON_BAR_NOTIFY_SLOT && notify.value1 < SETS)
        Select((uint32_t)notify.value1);
}

// Positions come from the set number, so a hidden set leaves a gap and the others stay put. Rows
// run from the top down. With four sets in 70 x 70 the grid is 2 x 2 with cells of 40 and a step
// of 30: set 0 is at (0, 30) and set 3 at (30, 0).
void CWeaponBar::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    const GmWeaponBarGrid grid = GmWeaponBarGetGrid(layout.width, layout.height);
    const float step = (1 - OVERLAP) * grid.cell;
    for (uint32_t set = 0; set < SETS; ++set)
        if (const FrameId slot = Slot(set))
            FrameSetRect(slot, { step * (float)(set % grid.columns), layout.height - step * (float)(set / grid.columns) - grid.cell },
                { grid.cell, grid.cell });
}

// The space the grid really covers, overlaps removed: two cells of 40 need 80 - 10 = 70. It can be
// smaller than the space offered on one axis.
void CWeaponBar::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    const GmWeaponBarGrid grid = GmWeaponBarGetGrid(measure.width, measure.height);
    *measure.answer = {
        grid.cell * (float)grid.columns - grid.cell * (float)(grid.columns - 1) * OVERLAP,
        grid.cell * (float)grid.rows - grid.cell * (float)(grid.rows - 1) * OVERLAP,
    };
}

uint32_t CWeaponBar::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case GM_WEAPON_BAR_MSG_SELECT:
            Select((uint32_t)(uintptr_t)data);
            return 0;
        case GM_WEAPON_BAR_MSG_CYCLE:
            Cycle(data != nullptr);
            return 0;
        case UI_MSG_ITEM_WEAPON_SET:
            OnSwitched((const uint32_t *)data);
            return 0;
        // Ends the pending request without a change of set: the early highlight from Request goes
        // back to the confirmed set, and new requests are accepted again.
        case UI_MSG_ITEM_NOTICE_E8:
            m_pending = NO_SET;
            GmWeaponBarShowSet(m_frameId, m_current);
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            OnPrefChanged((const uint32_t *)data);
            return 0;
        case BAR_MSG_SETS:
            *(BarSets *)result = { m_current, m_pending };
            return 1;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

GmWeaponBarGrid GmWeaponBarGetGrid (float width, float height) {
    // Avoids dividing by zero below; a cell of 0 gives the slots no size.
    if (height == 0)
        return { SETS, 1, 0 };
    // The column count whose c x c / 4 is nearest the bar's aspect, the smaller on a tie.
    const float aspect = width / height;
    // One, two and four columns stand for aspects 0.25, 1 and 4. An aspect of 2.5 is 1.5 from both
    // 1 and 4 and stays at two columns, as the comparison is strict.
    unsigned columns = 1;
    for (unsigned candidate : { 2u, 4u })
        if (fabsf((float)(candidate * candidate) / 4 - aspect) < fabsf((float)(columns * columns) / 4 - aspect))
            columns = candidate;
    const unsigned rows = SETS / columns;
    // The largest square cell that fits both ways. With four sets in 200 x 60 there are four
    // columns and one row: the width allows 200 / 3.25 = 61.5 and the height 60, so the cell is
    // 60.
    const float cell = fminf(width / ((float)columns - (float)(columns - 1) * OVERLAP),
                             height / ((float)rows - (float)(rows - 1) * OVERLAP));
    return { columns, rows, cell };
}

// Maps key codes to cells of the digit texture: 49 to 57 and 96 to 104 both give 0 to 8, 48 and 95
// give 9, and 32 to 43 give 10 to 21. Any other code, NO_OS_KEY included when outside these
// ranges, gives DIGIT_NONE.
unsigned GmWeaponBarDigitCell (uint32_t osKey) {
    if (osKey >= 32 && osKey <= 43)
        return osKey - 22;
    if (osKey == 48 || osKey == 95)
        return 9;
    if (osKey >= 49 && osKey <= 57)
        return osKey - 49;
    if (osKey >= 96 && osKey <= 104)
        return osKey - 96;
    return DIGIT_NONE;
}

// Uses the same shrink about the centre as ApplyLevel. With factor 1 and level 0.75 the side is 39
// and the margin 6.5, so x must lie strictly between 6.5 and 45.5, and y likewise.
bool GmWeaponBarSlotHit (float x, float y, float factor, float level) {
    const float side = SLOT_BASE * factor * level, margin = SLOT_BASE * factor * (1 - level) / 2;
    return x - margin > 0 && x - margin < side && y - margin > 0 && y - margin < side;
}

void GmWeaponBarSelectSet (FrameId bar, uint32_t set) {
    ASSERT(set < SETS && "slotIndex < ITEM_PLAYER_EQUIP_SETS");
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)(uintptr_t)set, nullptr);
}

void GmWeaponBarCycleSet (FrameId bar, bool forward) {
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_CYCLE, (void *)(uintptr_t)forward, nullptr);
}

// Changes the highlight only; the bar's current and pending sets stay as they are. The message
// goes to each slot frame directly, so the bar's own OnSwitched does not run. Slots read the
// second word, and the first is left 0.
void GmWeaponBarShowSet (FrameId bar, uint32_t set) {
    uint32_t words[] = { 0, set };
    for (uint32_t slot = 0; slot < SETS; ++slot)
        if (const FrameId frame = FrameGetChild(bar, GM_WEAPON_BAR_SLOT_CHILD + slot))
            FrameSendMsg(frame, UI_MSG_ITEM_WEAPON_SET, words, nullptr);
}

// False for a set out of range or one without a slot; state is then left untouched.
bool GmWeaponBarGetSlotState (FrameId bar, uint32_t set, GmWeaponBarSlotState * state) {
    const FrameId slot = set < SETS ? FrameGetChild(bar, GM_WEAPON_BAR_SLOT_CHILD + set) : 0;
    return slot && FrameSendMsg(slot, SLOT_MSG_STATE, nullptr, state) != 0;
}

void GmWeaponBarGetSets (FrameId bar, uint32_t * current, int32_t * pending) {
    // These defaults are what the caller sees if the frame does not answer the query.
    BarSets sets = { 0, NO_SET };
    FrameSendMsg(bar, BAR_MSG_SETS, nullptr, &sets);
    *current = sets.current;
    *pending = sets.pending;
}

uint32_t GmWeaponBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CWeaponBar>(hdr, data, result);
}

uint32_t GmWeaponBarSlotProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CWeaponSlot>(hdr, data, result);
}
