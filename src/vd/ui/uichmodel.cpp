// The character models of the pre-game screens (see uichmodel.h).
#include "vd/ui/uichmodel.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/random.h"
#include "engine/gr/grtrans.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/ui/charmodel/uicharmodel.h"

namespace {

// The character whose composite was last handed to CompositeSetControlledPlayer, or null.
// SetAppearance hands over the new composite when it rebuilds this character's, and the destructor
// clears both sides, so the pointer does not outlive its object.
CUiCharModel * s_controlled;

const unsigned SEQUENCE_LIST_GROWTH = 64;
const float    FADE_PER_SECOND      = 4;
// One-shot: RandomizePhase sets it, and the first Update that gets as far as animating a visible
// character consumes it.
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
const DefaultSequence s_defaultSequences[] = {
    { UI_CHAR_MODEL_SEQUENCE_IDLE, UI_CHAR_MODEL_IDLE_ID },
    { 3, 0x7F6FAA22 },
    { 4, 0xC2420D5A },
    { 5, 0xD0EB63A4 },
    { 6, 0x372E7A83 },
};

// Encoding all ones yields the mask of the height field, so the old height is cleared before the
// new one is put in and the other appearance fields stay as they were.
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

// Order matters: the controlled player is withdrawn while the composite still exists, and the
// linked model is unlinked while both models are still open.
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

// Outside Update's animation step each entry is a duplicated handle owned by the list, so it has
// to be closed before the list is emptied.
void CUiCharModel::CloseDrawList () {
    for (unsigned i = 0; i < m_drawList.Count(); ++i)
        HandleClose((HHandle)m_drawList[i]);
    m_drawList.SetCount(0);
}

// Tries the existing composite first and returns its nonzero result if it takes the appearance.
// Otherwise composite and model are both built anew and the result is 0, so 0 tells the caller
// that the model handle has changed.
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
    if (s_controlled == this)
        CompositeSetControlledPlayer(m_composite);

    // The linked model outlives the replaced one: it is unlinked from the old model before that is
    // closed, then linked to the new one at the same key.
    if (m_model) {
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
    ModelSetPositionForward(m_model, m_position, m_forward);
    // The listed graphics models came from the previous model. GetModels therefore appends nothing
    // until the next Update has animated the new one.
    CloseDrawList();
    return 0;
}

void CUiCharModel::SetPlacement (const MathVec3 & position, const MathVec3 & forward) {
    m_position = position;
    m_forward = forward;
    if (m_model)
        ModelSetPositionForward(m_model, position, forward);
}

// Replaces the whole list without touching the sequence now playing. A count of 0, for which ids
// may be null, leaves the kind empty, and PlaySequence then falls back to the idle list.
void CUiCharModel::SetSequences (unsigned kind, unsigned count, const uint32_t ids[]) {
    ASSERT(kind < UI_CHAR_MODEL_SEQUENCE_KINDS && "sequence < arrsize(m_sequence)");
    ASSERT(!count || ids);
    m_sequence[kind].SetCount(0);
    for (unsigned i = 0; i < count; ++i)
        m_sequence[kind].Add(ids[i]);
}

// Chooses twice at random: first an id from the kind's list, then one of the model's sequences
// carrying that id. With first 12 and count 3 the index is 12, 13 or 14; with no match it is 0.
void CUiCharModel::PlaySequence (unsigned kind, uint32_t flags) {
    ASSERT(m_model && "m_model");
    ASSERT(kind < UI_CHAR_MODEL_SEQUENCE_KINDS && "sequence < arrsize(m_sequence)");
    const TArray<uint32_t> & list = m_sequence[kind];
    uint32_t id;
    if (list.Count())
        id = list[RandGet() % list.Count()];
    else {
        const TArray<uint32_t> & idle = m_sequence[UI_CHAR_MODEL_SEQUENCE_IDLE];
        id = idle.Count() ? idle[0] : UI_CHAR_MODEL_IDLE_ID;
    }
    uint32_t count = 0, first = 0;
    ModelFindSequences(m_model, id, &count, &first);
    m_sequenceIndex = count ? first + RandGet() % count : 0;
    ModelSequenceInfo info = {};
    ModelGetSequenceInfo(m_model, m_sequenceIndex, &info);
    m_animLength = info.duration;
    m_animTime = 0;
    // A model still being read has no sequences yet: Update starts the kind once it has.
    TArray<uint32_t> ids;
    ModelGetSequenceIds(m_model, &ids);
    // A later call made while still waiting overwrites the kind, so the last request wins. The
    // flags are not kept: Update starts the pending kind with 0.
    if (!ids.Count()) {
        m_flags |= FLAG_SEQUENCE_PENDING;
        m_pendingKind = kind;
        return;
    }
    m_flags &= ~FLAG_SEQUENCE_PENDING;
    ModelPlaySequenceIndex(m_model, m_sequenceIndex, flags);
}

void CUiCharModel::Update (float seconds, TArray<HGrModel> * models) {
    // Done ahead of the early returns, so a character without a model or fully faded out
    // contributes no graphics models from the previous frame.
    CloseDrawList();
    if (!m_model)
        return;
    // A full fade takes a quarter of a second: a frame of 0.05 s moves alpha by 0.2. Clamping
    // lands exactly on the target, which ends the fade and makes the exact test against 0 below
    // dependable.
    if (m_alpha != m_alphaTarget) {
        const float step = seconds * FADE_PER_SECOND;
        if (m_alpha < m_alphaTarget)
            m_alpha = m_alpha + step < m_alphaTarget ? m_alpha + step : m_alphaTarget;
        else
            m_alpha = m_alpha - step > m_alphaTarget ? m_alpha - step : m_alphaTarget;
        ModelSetAlpha(m_model, MathRoundToUnsigned(m_alpha * 255));
    }
    if ((m_flags & FLAG_SEQUENCE_PENDING) && ModelIsLoaded(m_model))
        PlaySequence(m_pendingKind, 0);
    m_animTime += seconds;
    // An invisible character is not animated.
    if (m_alpha == 0)
        return;
    float step = seconds;
    // The random phase replaces this frame's step. A draw of 25 on a sequence of 2 s gives 25 *
    // 0.01 * 2 = 0.5 s, and m_animTime is set to match.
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

// Appends the handles without duplicating them. They still belong to the draw list, which closes
// them at the next Update, SetAppearance or destruction.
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

// The profession is read from m_appearance, so the appearance must be set first. All previous
// items are removed, and a type for which no starter item is found stays bare.
void CUiCharModel::DressStarterItems (uint32_t chapter, uint32_t dye) {
    ASSERT(m_composite && "m_composite");
    CompositeClearItems(m_composite);
    unsigned dyes = 0;
    bool creationDye = false;
    // The choices end at the first 0. The loop runs through all of them even after a match,
    // because the count is the range of the random draw below.
    while (const uint32_t creation = ConstItemGetDyeChoice(dyes)) {
        creationDye = creationDye || creation == dye;
        ++dyes;
    }
    // A dye that is not among the choices is replaced by a random one, shared by all the items; if
    // there are no choices, the caller's dye stands.
    if (!creationDye && dyes)
        dye = ConstItemGetDyeChoice(RandGet() % dyes);
    const uint32_t profession = CharCliAppearanceDecode(CHAR_APPEARANCE_PROFESSION, m_appearance);
    for (unsigned type = 0; type < STARTER_ITEM_TYPES; ++type) {
        uint32_t dyeExtra = 0;
        if (const uint32_t item = ConstItemGetStarterItem(chapter, profession, type, &dyeExtra))
            CompositeSetItem(m_composite, item, dye, dyeExtra);
    }
}

void CUiCharModel::SetEquipment (uint32_t value, unsigned slot) {
    ASSERT(slot < UI_CHAR_MODEL_EQUIP_SLOTS);
    m_equipment[slot] = value;
    ASSERT(m_composite && "m_composite");
    ASSERT(m_model && "m_model");
    UiCharModelSetEquipment(m_composite, m_model, m_equipment, nullptr, slot, 0);
}

void CUiCharModel::LinkModelFile (uint32_t fileId) {
    ASSERT(!m_linked && "!m_linked");
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    HModel linked = ModelCreate(path, { 0, 0, 0 }, 0, nullptr);
    // A file that did not load leaves m_linked null, so the assertion above still lets another
    // file be linked later.
    if (!ModelIsLoaded(linked)) {
        HandleClose((HHandle)linked);
        return;
    }
    m_linked = linked;
    if (m_model)
        ModelLink(m_model, ModelGetAttachKey(m_linked), m_linked, 0);
}

void CUiCharModel::ApplyHighlight () {
    if (!m_model)
        return;
    if (m_highlighted)
        ModelAddEffect(m_model, UI_CHAR_MODEL_HIGHLIGHT_EFFECT);
    else
        ModelRemoveEffect(m_model, UI_CHAR_MODEL_HIGHLIGHT_EFFECT);
}

void CUiCharModel::RandomizePhase () {
    m_flags |= FLAG_RANDOM_PHASE;
}

void CUiCharModel::MakeControlled () {
    CompositeSetControlledPlayer(m_composite);
    s_controlled = this;
}

void CUiCharModel::GetAttachPoints (uint32_t key, TArray<MathVec3> * positions, TArray<MathVec3> * directions) const {
    if (m_model && ModelIsLoaded(m_model))
        ModelGetAttachPoints(m_model, key, positions, directions);
}

float CUiCharModel::GetScale () const {
    return m_model ? ModelGetScale(m_model) : 1.0f;
}

// Works out how tall this character would be at both ends of the height field. It measures the
// graphics models of the last Update, so a character not yet drawn, or faded out, yields 0 for
// everything.
void CUiCharModel::GetHeightRange (float range[2], float * height) {
    ASSERT(range);
    if (height)
        *height = 0;
    if (!m_composite || !m_model || !ModelIsLoaded(m_model) || !m_drawList.Count()) {
        range[0] = range[1] = 0;
        return;
    }
    float lowestScale = 1, highestScale = 1;
    CompositeSetAppearance(m_composite, WithHeight(m_appearance, HEIGHT_LOWEST), &lowestScale);
    CompositeSetAppearance(m_composite, WithHeight(m_appearance, HEIGHT_HIGHEST), &highestScale);
    // The two calls above really change the composite in order to learn its scales. Without this
    // one the character would be left at the greatest height.
    CompositeSetAppearance(m_composite, m_appearance, nullptr);
    float radius, heights[2];
    GrBoundModelsCylinder(1, m_drawList.Ptr(), 0, 0, &radius, heights);
    const float h = heights[1] - heights[0];
    if (height)
        *height = h;
    // Dividing by the current scale gives the unscaled height. A character 72 high at scale 0.9
    // has s = 80; end scales of 0.8 and 1.1 then give a range of 64 to 88.
    const float s = h / ModelGetScale(m_model);
    range[0] = lowestScale * s;
    range[1] = highestScale * s;
}
