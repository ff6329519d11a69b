// Agent views' least form (see agentview.h).
#include "vd/agentview/agentview.h"
#include "base/rtl/err.h"

static int      s_selectionDisabled;
static uint32_t s_shadowQuality;

void AvDisableSelection () {
    ++s_selectionDisabled;
}

void AvEnableSelection () {
    --s_selectionDisabled;
}

bool AvIsSelectionEnabled () {
    return s_selectionDisabled <= 0;
}

void AvSetShadowQuality (uint32_t quality) {
    ASSERT(quality <= 4);
    s_shadowQuality = quality;
}

uint32_t AvGetShadowQuality () {
    return s_shadowQuality;
}

void AvResetForMap () {
}

void AvDestroyAll () {
}
