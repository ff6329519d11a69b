// The neighbours of model loading and instances that are not built yet, each the least
// its callers need, behind the names their owners will fill in: impostors that never
// stand in.
#include <algorithm>
#include "engine/model/model_local.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtrans.h"

namespace IModel {

// Answers the impostor calls with fixed results and keeps no state between them. Creation ignores
// its arguments, the queries report nothing to show, and the calls that release, move, draw or
// update do nothing, so they may come in any order. Output parameters are still written, so a
// caller can read them after a false result.
uint32_t MdlImpostorCreate (CGeometry * geometry, CSkeleton * skeleton, const CModel * model, uint32_t flags) {
    (void)geometry;
    (void)skeleton;
    (void)model;
    (void)flags;
    // Every impostor gets the same nonzero number, so the number cannot tell two of them apart.
    return 1;
}

void MdlImpostorRelease (uint32_t impostor) {
    (void)impostor;
}

bool ImpostorsEnabled () {
    return false;
}

bool ImpostorQuery (uint32_t impostor, const MathVec3 & eye, float distanceSquared, int64_t clock, uint32_t flags,
    bool * reported) {
    (void)impostor;
    (void)eye;
    (void)distanceSquared;
    (void)clock;
    (void)flags;
    *reported = false;
    return false;
}

float ImpostorGetFade (uint32_t impostor) {
    (void)impostor;
    return -1;
}

HGrModel ImpostorGetModel (uint32_t impostor) {
    (void)impostor;
    return nullptr;
}

void ImpostorDraw (uint32_t impostor, const float rows[3][4], const MathVec2 & direction, float scale) {
    (void)impostor;
    (void)rows;
    (void)direction;
    (void)scale;
}

// Hands the alpha back unchanged: 128 in gives 128 in modelAlpha, with false as the result.
bool ImpostorApplyAlpha (uint32_t impostor, uint32_t alpha, uint32_t * modelAlpha) {
    (void)impostor;
    *modelAlpha = alpha;
    return false;
}

void ImpostorMove (uint32_t impostor, const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up) {
    (void)impostor;
    (void)position;
    (void)forward;
    (void)up;
}

void ImpostorUpdate (int64_t clock) {
    (void)clock;
}

} // namespace IModel

using namespace IModel;

void ImpostorStart () {
}

void ImpostorStop () {
}
