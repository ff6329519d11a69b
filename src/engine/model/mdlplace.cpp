// Placement and the props' look switches of an instance.
#include <cmath>
#include "engine/model/mdlplace.h"
#include "engine/model/model.h"
#include "engine/model/model_local.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

const float UNIT_TOLERANCE = 0.01f;

bool IsUnit (const MathVec3 & v) {
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return fabsf(length - 1) <= UNIT_TOLERANCE;
}

} // namespace

using namespace IModel;

void ModelSetPosition (HModel handle, const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up) {
    CModel * model = ModelFromHandle(handle);
    model->m_position = position;
    if (IsUnit(forward) && IsUnit(up)) {
        model->m_forward = forward;
        model->m_up = up;
    }
    else {
        LogMsg(2, "Model: placement axes (%g,%g,%g) (%g,%g,%g) are not unit vectors", (double)forward.x,
            (double)forward.y, (double)forward.z, (double)up.x, (double)up.y, (double)up.z);
        model->m_forward = { 0, 1, 0 };
        model->m_up = { 0, 0, -1 };
    }
    model->m_flags |= MODEL_FLAG_DIRTY;
}

void ModelSetScale (HModel handle, float scale) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(scale > 0 && scale < 10000);
    model->m_scale = scale;
    model->m_flags |= MODEL_FLAG_DIRTY;
}

void ModelSetDrawMode (HModel handle, uint32_t mode) {
    ModelSetEffectModel(handle, mode);
}

void ModelSetDisplayOption (HModel handle, uint32_t option) {
    ModelSetMaterialKind(handle, option);
}
