// Steps that the device and the id module call in graphics modules that are not built
// yet. Each stays empty (or does the least its caller needs) until its module takes
// it over; a module that does removes its step from this file.
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "base/rtl/handle.h"

GrDebugDraw * GrDebugCreate (uint32_t) { return nullptr; }
void GrDebugRelease (GrDebugDraw *) {}
void GrDebugFilterClear (GrDebugDraw *, uint32_t *, uint32_t *) {}
