// Character models in the interface (see uichmodel.h).
#include "vd/ui/char/uichmodel.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grtrans.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/item/itemcli.h"

namespace {

//===========================================================================
// Lights
//===========================================================================
struct CharLight {
    // Red, green, blue, in the order Argb packs them.
    uint8_t  color[3];
    float    intensity;
    MathVec3 direction;
    uint8_t  ambient[3];
};
const CharLight s_charLights[] = {
    { { 134, 164, 209 }, 0.347f,    { 0.219465f, -0.845841f, 0.484308f }, { 112, 98, 98 } },
    { { 255, 205, 125 }, 0.323232f, { 0, -1, 0 },                         { 0, 0, 0 } },
};
const unsigned CHAR_LIGHTS = ARRSIZE(s_charLights);

// The zone and its lights are shared by all users: the first reference makes them and the last one
// closes them.
unsigned     s_charLightRefCount;
HGrLightZone s_charLightZone;
HGrLight     s_charLight[CHAR_LIGHTS];
float        s_charLightScale = 1;

// Packs the bytes under a full alpha: { 134, 164, 209 } gives 0xFF86A4D1.
uint32_t Argb (const uint8_t rgb[3]) {
    return 0xFF000000 | (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
}

//===========================================================================
// Idle poses
//===========================================================================
// The stance letters of each item type, tried in order.
struct IdleLetters {
    uint8_t types[4];           // 0 ends the list
    // Seven letters and the string's terminator. The terminator names no stance, so it becomes the
    // fallback id that ends the search in UiCharModelPlayIdle.
    char    letters[UI_CHAR_IDLE_SLOTS];
};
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
    // The terminator of a letter list is not in the table either and so gives -1.
    static const struct { char letter; int code; } s_codes[] = {
        { 'a', 0 }, { 'b', 1 }, { 'c', 2 }, { 'd', 3 }, { 'h', 7 }, { 'p', 14 },
        { 'r', 16 }, { 's', 17 }, { 't', 18 }, { 'u', 19 }, { 'w', 20 }, { 'y', 22 },
    };
    for (const auto & code : s_codes)
        if (code.letter == letter)
            return code.code;
    return -1;
}

// A zero in a row is only padding and is skipped, so type 0, which HandType gives for an unknown
// item, ends up with the general letters.
const char * LettersOf (uint8_t type) {
    for (const IdleLetters & row : s_idleLetters)
        for (uint8_t rowType : row.types)
            if (rowType && rowType == type)
                return row.letters;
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

// An id that does not validate becomes 0, which the dressing code treats as an empty slot.
uint32_t ValidItem (uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) ? itemId : 0;
}

} // namespace

//===========================================================================
// Exported
//===========================================================================
void UiCharLightsAddRef () {
    // Half strength in material mode. The lights take the scale at the moment they are made.
    s_charLightScale = ModelGetMaterialMode() ? 0.5f : 1.0f;
    // Tests the count before the increment, so only the first reference goes on.
    if (s_charLightRefCount++)
        return;
    // The zone has to exist first because each light is created inside it.
    s_charLightZone = GrLightZoneCreate(0);
    for (unsigned i = 0; i < CHAR_LIGHTS; ++i) {
        const CharLight & light = s_charLights[i];
        s_charLight[i] = GrLightCreateInZone(s_charLightZone, GR_LIGHT_DIRECTIONAL, Argb(light.color),
            light.intensity * s_charLightScale);
        GrLightSetAmbient(s_charLight[i], Argb(light.ambient), s_charLightScale);
        GrLightSetDirection(s_charLight[i], light.direction, false);
    }
}

// Undoes one UiCharLightsAddRef. The last release closes the lights before the zone that holds
// them and clears the handles.
void UiCharLightsRelease () {
    ASSERT(s_charLightRefCount);
    if (--s_charLightRefCount)
        return;
    for (HGrLight & light : s_charLight) {
        HandleClose((HHandle)light);
        light = nullptr;
    }
    HandleClose((HHandle)s_charLightZone);
    s_charLightZone = nullptr;
}

// Sets up the camera for drawing models and gives the model code the matching view. It leaves one
// entry on each of the three transform stacks, so every call needs its UiCharViewEnd.
void UiCharViewBegin (const MathVec3 & eye, const MathVec3 & target, float halfWidth, float halfHeight,
                      float distance) {
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // The up vector points along negative z.
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, { 0, 0, -1 });
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, { -halfWidth, -halfHeight, halfWidth, halfHeight }, distance);
    // The view point and ray are worked out from the current transforms, so this must come after
    // both the view and the projection are set.
    MathVec3 viewPoint, viewRay;
    GrTransformUnproject(&viewPoint, 0, 0, 0);
    GrTransformScreenRay(&viewRay, 0, 0);
    ModelViewSet(viewPoint, viewRay);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
}

// Takes off the one entry UiCharViewBegin pushed on each stack, which brings back the caller's
// transforms.
void UiCharViewEnd () {
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Needs a reference from UiCharLightsAddRef, since the zone exists only while one is held, and at
// least one model.
void UiCharLightsApply (uint32_t count, const HGrModel models[]) {
    ASSERT(s_charLightRefCount);
    ASSERT(count && models);
    GrModelSetLightZone(count, models, s_charLightZone);
}

// Fills every slot, best stance first. Type 5 has the letters "bswuhcr", so the first two ids are
// the base plus 1 and the base plus 17, and the slot after the last letter holds the fallback.
void UiCharModelIdleIds (uint8_t itemType, uint32_t ids[UI_CHAR_IDLE_SLOTS]) {
    const char * letters = LettersOf(itemType);
    for (unsigned i = 0; i < UI_CHAR_IDLE_SLOTS; ++i) {
        const int code = StanceCode(letters[i]);
        ids[i] = code < 0 ? UI_CHAR_IDLE_FALLBACK : UI_CHAR_IDLE_SEQUENCE_BASE + (uint32_t)code;
    }
}

// Plays the first stance in the item's list that the model has a sequence for. An item id of 0
// gives the pose of an empty hand.
void UiCharModelPlayIdle (HModel model, uint32_t itemId, bool alternate) {
    ASSERT(model);
    uint32_t ids[UI_CHAR_IDLE_SLOTS];
    UiCharModelIdleIds(HandType(itemId), ids);
    uint32_t index = 0;
    // The seven letters, then the fallback (the first empty place).
    for (unsigned i = 0; i < UI_CHAR_IDLE_SLOTS; ++i) {
        uint32_t count = 0, first = 0;
        ModelFindSequences(model, ids[i], &count, &first);
        if (count) {
            // Takes the first sequence with that id, so the choice is the same every time, unlike
            // in CUiCharModel::PlaySequence.
            index = first;
            break;
        }
        if (ids[i] == UI_CHAR_IDLE_FALLBACK) {
            // None of them: the first sequence, when the model has one at all. A model
            // still being read from the archive (or a file without sequences) has none
            // yet, and its index 0 does not exist.
            TArray<uint32_t> all;
            ModelGetSequenceIds(model, &all);
            if (!all.Count())
                return;
            // The index is still 0 here, and the model has just been seen to have at least one
            // sequence.
            break;
        }
    }
    ModelPlaySequenceIndex(model, index, alternate ? UI_CHAR_IDLE_FLAGS_ALT : UI_CHAR_IDLE_FLAGS);
}

// Puts the item of one slot on the composite and returns how many entries of poses it wrote: the
// items whose idle should be played, in playing order. With 0 returned, poses is left unwritten.
unsigned UiCharModelDress (HComposite composite, const uint32_t itemIds[], const uint32_t dyes[], unsigned slot,
                          uint32_t flags, uint32_t poses[2]) {
    ASSERT(itemIds);
    // A hidden slot is emptied whatever item it holds.
    if ((flags & UI_CHAR_EQUIP_HIDE_4 && slot == 4) || (flags & UI_CHAR_EQUIP_HIDE_7 && slot == 7) ||
        (flags & UI_CHAR_EQUIP_HIDE_8 && slot == 8)) {
        CompositeSetSlotItem(composite, slot, 0, 0);
        return 0;
    }
    // Without a dye array every slot gets dye 0.
    const auto dye = [dyes] (unsigned s) { return dyes ? dyes[s] : 0; };
    // Slots from 2 up do not influence the pose, so the current idle goes on.
    if (slot > 1) {
        CompositeSetSlotItem(composite, slot, ValidItem(itemIds[slot]), dye(slot));
        return 0;
    }
    // The hands go together: a two-handed item in the main hand empties the other.
    const uint32_t hand[2] = { ValidItem(itemIds[0]), ValidItem(itemIds[1]) };
    const ItemData * main = hand[0] ? ItemCliGetData(hand[0]) : nullptr;
    if (main && main->flags & UI_CHAR_ITEM_TWO_HANDED) {
        // Only the composite loses the off-hand item; itemIds still has it. Both hands are written
        // whichever one changed, so the item returns once the main hand holds something that is
        // not two-handed.
        CompositeSetSlotItem(composite, 1, 0, 0);
        CompositeSetSlotItem(composite, 0, hand[0], dye(0));
        poses[0] = hand[0];
        return 1;
    }
    CompositeSetSlotItem(composite, 1, hand[1], dye(1));
    CompositeSetSlotItem(composite, 0, hand[0], dye(0));
    // The pose of the hand that changed. If that was the off hand and the main hand is filled, the
    // main item is added second, so its idle is requested last.
    poses[0] = hand[slot];
    if (slot == 1 && hand[0]) {
        poses[1] = hand[0];
        return 2;
    }
    return 1;
}

// Dresses the slot, then plays the idle of each pose in the order given. A hidden slot, or one
// above 1, leaves the animation alone.
void UiCharModelSetEquipment (HComposite composite, HModel model, const uint32_t itemIds[], const uint32_t dyes[],
                              unsigned slot, uint32_t flags) {
    uint32_t poses[2];
    const unsigned count = UiCharModelDress(composite, itemIds, dyes, slot, flags, poses);
    for (unsigned i = 0; i < count; ++i)
        UiCharModelPlayIdle(model, poses[i], (flags & UI_CHAR_EQUIP_ALT_POSE) != 0);
}

namespace {

// The one model registered as the controlled player, or null. It has to follow the model's
// composite when that is rebuilt and be cleared when the model is destroyed.
CUiCharModel * s_controlled;

const unsigned SEQUENCE_LIST_GROWTH = 64;
// In units of full alpha: a fade from 0 to 1 takes a quarter of a second.
const float    FADE_PER_SECOND      = 4;
const uint32_t FLAG_RANDOM_PHASE    = 0x1;
const uint32_t FLAG_SEQUENCE_PENDING = 0x2;     // the model had no sequences to start
const unsigned RANDOM_PHASE_STEPS   = 50;       // a phase of 0..49 % of the sequence
const unsigned STARTER_ITEM_TYPES   = 4;        // the types dressed: 0..3
// The height field's two ends: 8 reads as -8, the smallest; 7 the largest.
const uint32_t HEIGHT_LOWEST        = 8;
const uint32_t HEIGHT_HIGHEST       = 7;
const unsigned FIELD_HEIGHT         = 5;

struct DefaultSequence {
    unsigned kind;
    uint32_t id;
};
// What each model starts with. A kind missing here has an empty list and plays the idle instead,
// until SetSequences fills it.
const DefaultSequence s_defaultSequences[] = {
    { UI_CHAR_MODEL_SEQUENCE_IDLE, UI_CHAR_MODEL_IDLE_ID },
    { 3, 0x7F6FAA22 },
    { 4, 0xC2420D5A },
    { 5, 0xD0EB63A4 },
    { 6, 0x372E7A83 },
};

// Encoding all ones gives the mask of the height field; its bits are cleared and the new height is
// put in, with the rest of the appearance untouched.
uint32_t WithHeight (uint32_t appearance, uint32_t height) {
    return (appearance & ~CharCliAppearanceEncode(FIELD_HEIGHT, ~0u)) | CharCliAppearanceEncode(FIELD_HEIGHT, height);
}

} // namespace

CUiCharModel::CUiCharModel () {
    for (TArray<uint32_t> & list : m_sequence)
        list.SetGrowth(SEQUENCE_LIST_GROWTH);
    for (const DefaultSequence & entry : s_defaultSequences)
        m_sequence[entry.kind].Add(entry.id);
}

// Gives up the controlled player while the composite still exists, and unlinks the attached model
// while both models do. The handles are closed after that.
CUiCharModel::~CUiCharModel () {
    if (s_controlled == this) {
        CompositeSetControlledPlayer(nullptr);
        s_controlled = nullptr;
    }
    CloseDrawList();
    if (m_linked) {
        if (m_model)
            ModelUnlink(m_model, ModelGetAttachKey(m_linked), m_linked);
        HandleClose((HHandle)m_linked);
    }
    HandleCloseSafe((HHandle)m_composite);
    if (m_model)
        HandleClose((HHandle)m_model);
}

CUiCharModel * CUiCharModel::GetControlled () {
    return s_controlled;
}

// The list owns its handles, because Update duplicates them, so they must be closed before it is
// emptied.
void CUiCharModel::CloseDrawList () {
    for (unsigned i = 0; i < m_drawList.Count(); ++i)
        HandleClose((HHandle)m_drawList[i]);
    m_drawList.SetCount(0);
}

// First tries to change the existing composite and returns its nonzero answer. When there is no
// composite, or it answers 0, composite and model are built anew and 0 is returned.
uint32_t CUiCharModel::SetAppearance (uint32_t appearance) {
    m_appearance = appearance;
    if (m_composite) {
        if (const uint32_t applied = CompositeSetAppearance(m_composite, appearance, nullptr))
            return applied;
    }
    HandleCloseSafe((HHandle)m_composite);
    HModel model = nullptr;
    m_composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, appearance, m_position, &model, nullptr);
    ASSERT(m_composite && "m_composite");
    ASSERT(model && "model");
    // The registration named the old composite, so it is renewed with the new one.
    if (s_controlled == this)
        CompositeSetControlledPlayer(m_composite);

    if (m_model) {
        // The linked model outlives the rebuild: it is taken off the old model before that is
        // closed and attached to the new one.
        if (m_linked)
            ModelUnlink(m_model, ModelGetAttachKey(m_linked), m_linked);
        HandleClose((HHandle)m_model);
        m_model = model;
        if (m_linked)
            ModelLink(m_model, ModelGetAttachKey(m_linked), m_linked, 0);
        PlaySequence(UI_CHAR_MODEL_SEQUENCE_IDLE, UI_CHAR_MODEL_PLAY_REBUILT);
        ModelAnimate(m_model, m_animTime, nullptr, 0);
    }
    else {
        m_model = model;
        PlaySequence(UI_CHAR_MODEL_SEQUENCE_IDLE, 0);
    }
    // The new model was created with a position only; the facing has to be set here.
    ModelSetPositionForward(m_model, m_position, m_forward);
    // These handles belong to the model that was replaced. The list stays empty until the next
    // Update.
    CloseDrawList();
    return 0;
}

// Remembered even without a model, since SetAppearance places the one it makes from these members.
void CUiCharModel::SetPlacement (const MathVec3 & position, const MathVec3 & forward) {
    m_position = position;
    m_forward = forward;
    if (m_model)
        ModelSetPositionForward(m_model, position, forward);
}

// Replaces the list of a kind without touching what is playing; the next PlaySequence draws from
// it. A count of 0 empties the list, and the kind then plays the idle.
void CUiCharModel::SetSequences (unsigned kind, unsigned count, const uint32_t ids[]) {
    ASSERT(kind < UI_CHAR_MODEL_SEQUENCE_KINDS && "sequence < arrsize(m_sequence)");
    ASSERT(!count || ids);
    m_sequence[kind].SetCount(0);
    for (unsigned i = 0; i < count; ++i)
        m_sequence[kind].Add(ids[i]);
}

// Draws an id at random from the kind's list, then one of the model's sequences with that id, and
// restarts the animation time.
void CUiCharModel::PlaySequence (unsigned kind, uint32_t flags) {
    ASSERT(m_model && "m_model");
    ASSERT(kind < UI_CHAR_MODEL_SEQUENCE_KINDS && "sequence < arrsize(m_sequence)");
    const TArray<uint32_t> & list = m_sequence[kind];
    uint32_t id;
    if (list.Count())
        id = list[RandGet() % list.Count()];
    else {
        // An empty list falls back to the first idle id, or to the fixed one when the idle list is
        // empty too.
        const TArray<uint32_t> & idle = m_sequence[UI_CHAR_MODEL_SEQUENCE_IDLE];
        id = idle.Count() ? idle[0] : UI_CHAR_MODEL_IDLE_ID;
    }
    uint32_t count = 0, first = 0;
    ModelFindSequences(m_model, id, &count, &first);
    // Sequences with the same id lie side by side: with first 12 and count 3 the index is 12, 13
    // or 14. With none it is 0.
    m_sequenceIndex = count ? first + RandGet() % count : 0;
    ModelSequenceInfo info = {};
    ModelGetSequenceInfo(m_model, m_sequenceIndex, &info);
    m_animLength = info.duration;
    m_animTime = 0;
    // A model still being read has no sequences yet: Update starts the kind once it has.
    TArray<uint32_t> ids;
    ModelGetSequenceIds(m_model, &ids);
    if (!ids.Count()) {
        m_flags |= FLAG_SEQUENCE_PENDING;
        m_pendingKind = kind;
        return;
    }
    m_flags &= ~FLAG_SEQUENCE_PENDING;
    ModelPlaySequenceIndex(m_model, m_sequenceIndex, flags);
}

// Advances the fade and the animation and rebuilds the draw list. Handles put into models are not
// duplicated for the caller: they belong to this object and last only until its list is next
// closed.
void CUiCharModel::Update (float seconds, TArray<HGrModel> * models) {
    CloseDrawList();
    if (!m_model)
        return;
    if (m_alpha != m_alphaTarget) {
        // The step is clamped at the target. At 0.05 seconds it is 0.2, so an alpha of 0.9 on its
        // way to 1 stops at exactly 1, and the test above then ends the fade.
        const float step = seconds * FADE_PER_SECOND;
        if (m_alpha < m_alphaTarget)
            m_alpha = m_alpha + step < m_alphaTarget ? m_alpha + step : m_alphaTarget;
        else
            m_alpha = m_alpha - step > m_alphaTarget ? m_alpha - step : m_alphaTarget;
        ModelSetAlpha(m_model, MathRoundToUnsigned(m_alpha * 255));
    }
    if ((m_flags & FLAG_SEQUENCE_PENDING) && ModelIsLoaded(m_model))
        PlaySequence(m_pendingKind, 0);
    // Runs on while the character is invisible, before the return below.
    m_animTime += seconds;
    // An invisible character is not animated.
    if (m_alpha == 0)
        return;
    float step = seconds;
    // Happens once for each request, and only when the character is visible; until then the flag
    // waits. With a sequence of 2 seconds, a draw of 25 makes the first step 0.5 seconds.
    if (m_flags & FLAG_RANDOM_PHASE) {
        m_flags &= ~FLAG_RANDOM_PHASE;
        step = (float)(RandGet() % RANDOM_PHASE_STEPS) * 0.01f * m_animLength;
        m_animTime = step;
    }
    // The pose is built on the world stack's top: from the identity, whoever drew last.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    ModelAnimate(m_model, step, &m_drawList, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // The model keeps its graphics models; the list holds handles of its own.
    for (unsigned i = 0; i < m_drawList.Count(); ++i)
        m_drawList[i] = (HGrModel)HandleDuplicate((HHandle)m_drawList[i]);
    if (models)
        GetModels(models);
}

// Appends to the caller's array without clearing it, so several characters can be gathered into
// one.
void CUiCharModel::GetModels (TArray<HGrModel> * models) const {
    ASSERT(models && "models");
    for (unsigned i = 0; i < m_drawList.Count(); ++i)
        models->Add(m_drawList[i]);
}

void CUiCharModel::SetItem (uint32_t compositeId, uint32_t dye, uint32_t dyeExtra) {
    ASSERT(m_composite && "m_composite");
    CompositeSetItem(m_composite, compositeId, dye, dyeExtra);
}

void CUiCharModel::ClearItems () {
    ASSERT(m_composite && "m_composite");
    CompositeClearItems(m_composite);
}

// Replaces all items with the starter items for the chapter and the profession held in the
// appearance. SetAppearance must have run before, as the composite is needed.
void CUiCharModel::DressStarterItems (uint32_t chapter, uint32_t dye) {
    ASSERT(m_composite && "m_composite");
    CompositeClearItems(m_composite);
    unsigned dyes = 0;
    bool creationDye = false;
    // The choices end at the first 0. One pass counts them and notes whether the wanted dye is
    // among them.
    while (const uint32_t creation = ConstItemGetDyeChoice(dyes)) {
        creationDye = creationDye || creation == dye;
        ++dyes;
    }
    // A dye outside the choices is replaced by a random one of them; with no choices at all it is
    // kept.
    if (!creationDye && dyes)
        dye = ConstItemGetDyeChoice(RandGet() % dyes);
    const uint32_t profession = CharCliAppearanceDecode(CHAR_APPEARANCE_PROFESSION, m_appearance);
    for (unsigned type = 0; type < STARTER_ITEM_TYPES; ++type) {
        uint32_t dyeExtra = 0;
        // An item of 0 means there is no starter item of this type.
        if (const uint32_t item = ConstItemGetStarterItem(chapter, profession, type, &dyeExtra))
            CompositeSetItem(m_composite, item, dye, dyeExtra);
    }
}

void CUiCharModel::SetEquipment (uint32_t value, unsigned slot) {
    ASSERT(slot < UI_CHAR_MODEL_EQUIP_SLOTS);
    // The whole set is kept because the hands depend on each other: a change in slot 0 also reads
    // slot 1 again.
    m_equipment[slot] = value;
    ASSERT(m_composite && "m_composite");
    ASSERT(m_model && "m_model");
    UiCharModelSetEquipment(m_composite, m_model, m_equipment, nullptr, slot, 0);
}

// Takes one linked model for the life of the object; a second call trips the assert.
void CUiCharModel::LinkModelFile (uint32_t fileId) {
    ASSERT(!m_linked && "!m_linked");
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    HModel linked = ModelCreate(path, { 0, 0, 0 }, 0, nullptr);
    // A file that did not load is dropped without an error, and m_linked stays null.
    if (!ModelIsLoaded(linked)) {
        HandleClose((HHandle)linked);
        return;
    }
    m_linked = linked;
    if (m_model)
        ModelLink(m_model, ModelGetAttachKey(m_linked), m_linked, 0);
}

// Brings the model's effect in line with m_highlighted; without a model it does nothing.
void CUiCharModel::ApplyHighlight () {
    if (!m_model)
        return;
    if (m_highlighted)
        ModelAddEffect(m_model, UI_CHAR_MODEL_HIGHLIGHT_EFFECT);
    else
        ModelRemoveEffect(m_model, UI_CHAR_MODEL_HIGHLIGHT_EFFECT);
}

// Only sets the flag; the next Update that animates the model uses it up.
void CUiCharModel::RandomizePhase () {
    m_flags |= FLAG_RANDOM_PHASE;
}

// Simply takes over from an earlier controlled model, whose destructor then finds another one
// registered and leaves it alone.
void CUiCharModel::MakeControlled () {
    CompositeSetControlledPlayer(m_composite);
    s_controlled = this;
}

// The arrays are left as they were when there is no loaded model.
void CUiCharModel::GetAttachPoints (uint32_t key, TArray<MathVec3> * positions, TArray<MathVec3> * directions) const {
    if (m_model && ModelIsLoaded(m_model))
        ModelGetAttachPoints(m_model, key, positions, directions);
}

float CUiCharModel::GetScale () const {
    return m_model ? ModelGetScale(m_model) : 1.0f;
}

// Gives the heights the character would have at both ends of the height field, and its present
// one. It measures the models of the last Update, so without a draw list all results are 0.
void CUiCharModel::GetHeightRange (float range[2], float * height) {
    ASSERT(range);
    if (height)
        *height = 0;
    if (!m_composite || !m_model || !ModelIsLoaded(m_model) || !m_drawList.Count()) {
        range[0] = range[1] = 0;
        return;
    }
    float lowestScale = 1, highestScale = 1;
    // The two extreme heights are applied just to learn their scales; the real appearance is put
    // back straight after.
    CompositeSetAppearance(m_composite, WithHeight(m_appearance, HEIGHT_LOWEST), &lowestScale);
    CompositeSetAppearance(m_composite, WithHeight(m_appearance, HEIGHT_HIGHEST), &highestScale);
    CompositeSetAppearance(m_composite, m_appearance, nullptr);
    float radius, heights[2];
    GrBoundModelsCylinder(1, m_drawList.Ptr(), 0, 0, &radius, heights);
    const float h = heights[1] - heights[0];
    if (height)
        *height = h;
    // Divides out the present scale. A height of 72 at scale 0.9 gives 80, so scales of 0.8 and
    // 1.1 at the ends make a range of 64 to 88.
    const float s = h / ModelGetScale(m_model);
    range[0] = lowestScale * s;
    range[1] = highestScale * s;
}
