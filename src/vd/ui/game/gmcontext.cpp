// The game interface's context in its least form (see gmcontext.h).
#include "vd/ui/game/gmcontext.h"
#include "base/rtl/err.h"

namespace {

bool s_context;

} // namespace

void GmContextCreate () {
    ASSERT(!s_context);
    s_context = true;
}

void GmContextDestroy () {
    ASSERT(s_context);
    s_context = false;
}

void GmContextReset () {
    ASSERT(s_context);
}
