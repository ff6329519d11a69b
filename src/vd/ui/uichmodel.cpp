// The pre-game screens' character models in least form (see uichmodel.h).
#include "vd/ui/uichmodel.h"
#include <new>
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

struct UiChModel {
    UiChModelStandIn s;
    bool             linked = false;
};

namespace {

UiChModel * s_current;
unsigned    s_liveCount;

} // namespace

UiChModel * UiChModelCreate () {
    UiChModel * model = new (MEMALLOC(sizeof(UiChModel), 0)) UiChModel();
    ++s_liveCount;
    return model;
}

void UiChModelAddRef (UiChModel * model) {
    ASSERT(model);
    ++model->s.refs;
}

void UiChModelRelease (UiChModel * model) {
    ASSERT(model);
    ASSERT(model->s.refs);
    if (--model->s.refs)
        return;
    if (s_current == model)
        s_current = nullptr;
    model->~UiChModel();
    MemFree(model);
    --s_liveCount;
}

void UiChModelAppendModels (UiChModel * model, TArray<HGrModel> * models) {
    ASSERT(model);
    ASSERT(models);
}

void UiChModelEquip (UiChModel * model, uint32_t compositeId, uint32_t color, uint32_t extra) {
    ASSERT(model);
    (void)color;
    (void)extra;
    model->s.equipped.Add(compositeId);
}

void UiChModelGetAttachPoints (UiChModel * model, uint32_t key, TArray<MathVec3> * positions,
                               TArray<MathVec3> * directions) {
    // Nothing is loaded, so there are no points.
    ASSERT(model);
    (void)key;
    (void)positions;
    (void)directions;
}

float * UiChModelGetHeights (UiChModel * model, float heights[2], float * total) {
    ASSERT(model);
    heights[0] = heights[1] = 0;
    if (total)
        *total = 0;
    return heights;
}

float UiChModelGetScale (UiChModel * model) {
    ASSERT(model);
    return 1.0f;
}

void UiChModelLinkFile (UiChModel * model, uint32_t fileId) {
    ASSERT(model);
    ASSERT(!model->linked);
    model->linked = true;
    model->s.linkedFile = fileId;
}

void UiChModelMakeCurrent (UiChModel * model) {
    s_current = model;
}

UiChModel * UiChModelGetCurrent () {
    return s_current;
}

void UiChModelResetComposite (UiChModel * model) {
    ASSERT(model);
    model->s.equipped.Clear();
    model->s.starterChapter = 0;
    ++model->s.resets;
}

void UiChModelRestartIdle (UiChModel * model) {
    ASSERT(model);
    ++model->s.idleRestarts;
}

uint32_t UiChModelSetAppearance (UiChModel * model, uint32_t appearance) {
    ASSERT(model);
    model->s.appearance = appearance;
    return 0;
}

void UiChModelSetPart (UiChModel * model, uint32_t value, uint32_t index) {
    ASSERT(model);
    if (index < UI_CH_MODEL_PARTS)
        model->s.parts[index] = value;
}

void UiChModelSetPlacement (UiChModel * model, const MathVec3 & position, const MathVec3 & facing) {
    ASSERT(model);
    model->s.position = position;
    model->s.facing = facing;
}

void UiChModelSetSequences (UiChModel * model, unsigned list, unsigned count, const uint32_t ids[]) {
    ASSERT(model);
    ASSERT(list < UI_CH_MODEL_SEQUENCE_LISTS && "sequence < arrsize(m_sequence)");
    model->s.sequences[list] = count ? ids[0] : 0;
}

void UiChModelSetStarterOutfit (UiChModel * model, unsigned chapter, uint32_t color) {
    ASSERT(model);
    model->s.starterChapter = chapter;
    model->s.starterColor = color;
}

void UiChModelTick (UiChModel * model, float seconds, TArray<HGrModel> * list) {
    ASSERT(model);
    (void)seconds;
    ++model->s.ticks;
    if (list)
        UiChModelAppendModels(model, list);
}

void UiChModelSetHighlight (UiChModel * model, bool highlight) {
    ASSERT(model);
    model->s.highlighted = highlight;
}

void UiChModelUpdateFlags (UiChModel * model) {
    ASSERT(model);
    model->s.effect4 = model->s.highlighted;
}

const UiChModelStandIn & UiChModelGetStandIn (const UiChModel * model) {
    ASSERT(model);
    return model->s;
}

unsigned UiChModelGetLiveCount () {
    return s_liveCount;
}

//===========================================================================
// CUiCharModel
//===========================================================================
CUiCharModel::CUiCharModel () {}
CUiCharModel::~CUiCharModel () {}
uint32_t CUiCharModel::SetAppearance (uint32_t appearance) { m_appearance = appearance; return 0; }
void CUiCharModel::SetPlacement (const MathVec3 & position, const MathVec3 & forward) { m_position = position; m_forward = forward; }
void CUiCharModel::SetSequences (unsigned, unsigned, const uint32_t []) {}
void CUiCharModel::PlaySequence (unsigned, uint32_t) {}
void CUiCharModel::Update (float, TArray<HGrModel> *) {}
void CUiCharModel::GetModels (TArray<HGrModel> *) const {}
void CUiCharModel::SetItem (uint32_t, uint32_t, uint32_t) {}
void CUiCharModel::ClearItems () {}
void CUiCharModel::DressStarterItems (uint32_t, uint32_t) {}
void CUiCharModel::SetEquipment (uint32_t, unsigned) {}
void CUiCharModel::LinkModelFile (uint32_t) {}
void CUiCharModel::ApplyHighlight () {}
void CUiCharModel::RandomizePhase () {}
void CUiCharModel::MakeControlled () {}
void CUiCharModel::GetAttachPoints (uint32_t, TArray<MathVec3> *, TArray<MathVec3> *) const {}
float CUiCharModel::GetScale () const { return 1; }
void CUiCharModel::GetHeightRange (float range[2], float * height) { range[0] = range[1] = 0; if (height) *height = 0; }
CUiCharModel * CUiCharModel::GetControlled () { return nullptr; }
void CUiCharModel::CloseDrawList () {}
