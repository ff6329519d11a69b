// The model services' least form (see mdl.h).
#include "engine/mdl/mdl.h"
#include "base/rtl/err.h"

static bool s_keepUnused;
// Levels still open; the switch reads as on while the count is above zero.
static int  s_hiddenAnimation;
static int  s_fullDetail;

void ModelKeepUnusedCache (bool keep) {
    s_keepUnused = keep;
}

void ModelEnableHiddenAnimation (bool enable) {
    // Calls must pair up: after two enables, one disable leaves 2 - 1 = 1, which is still on.
    s_hiddenAnimation += enable ? 1 : -1;
}

void ModelEnableFullDetail (bool enable) {
    s_fullDetail += enable ? 1 : -1;
}

bool ModelIsHiddenAnimationEnabled () {
    return s_hiddenAnimation > 0;
}

bool ModelIsFullDetailEnabled () {
    return s_fullDetail > 0;
}

void ModelEffectsLoad (const wchar_t path[]) {
    ASSERT(path);
}

void ModelShutdown () {
}

void ImpostorStart () {
}

void ImpostorStop () {
}
