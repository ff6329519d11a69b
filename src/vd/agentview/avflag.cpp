// Map flags: up to eight flag models standing on the ground at map points, which the map
// and compass windows place and remove. They are ghosts of their own; while selection is
// off none shows.
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avlocal.h"

namespace {

const uint32_t FLAG_FILES[AV_FLAGS] = { 254690, 254695, 254696, 254697, 254695, 254695, 254695, 254695 };
const float    GROUND_RADIUS = 1;

TArray<CGhost *> s_flagGhostArray;

void Remove (uint32_t flag) {
    if (flag < s_flagGhostArray.Count() && s_flagGhostArray[flag]) {
        GhostDestroy(s_flagGhostArray[flag]);
        s_flagGhostArray[flag] = nullptr;
    }
}

} // namespace

void AvFlagSet (uint32_t flag, const MapPoint & point) {
    // The interface numbers flags from its own messages: one past the limit is dropped.
    if (flag >= AV_FLAGS) {
        LogMsg(2, "Map flag %u past the %u flags; dropped", flag, AV_FLAGS);
        return;
    }
    AvCallsRecord(AV_CALL_FLAG_SET, 0, true, { flag, point.plane }, point.x);
    Remove(flag);
    if (!AvIsSelectionEnabled() || !ManagerIsCreated())
        return;
    while (s_flagGhostArray.Count() <= flag)
        s_flagGhostArray.Add(nullptr);
    const MathVec3 at = { point.x, point.y, MapGetAltitude(point, GROUND_RADIUS) };
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(FLAG_FILES[flag], path);
    s_flagGhostArray[flag] = GhostCreateFromFile(path, 0, INFINITY, at, GHOST_FLAG_NO_PRELOAD);
    ASSERT(s_flagGhostArray[flag]);
}

void AvFlagClear (uint32_t flag) {
    if (flag >= AV_FLAGS)
        return;
    AvCallsRecord(AV_CALL_FLAG_CLEAR, 0, true, { flag });
    Remove(flag);
}

CGhost * AvFlagGetGhost (uint32_t flag) {
    return flag < s_flagGhostArray.Count() ? s_flagGhostArray[flag] : nullptr;
}

void FlagsDestroy () {
    s_flagGhostArray.Clear();
}
