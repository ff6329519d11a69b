// The drawing order's change flag: layer changes and popup reordering raise it, and the
// render cache takes it before drawing to rebuild its list of frames.
#include "engine/frame/frame_local.h"

static bool s_drawOrderStale = true;    // no list has been built yet

void FrameDrawOrderInvalidate () {
    s_drawOrderStale = true;
}

bool FrameDrawOrderTakeStale () {
    const bool stale = s_drawOrderStale;
    s_drawOrderStale = false;
    return stale;
}
