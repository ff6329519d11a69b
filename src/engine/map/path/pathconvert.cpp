// The path converter: the bloated path chunk built from a downloaded map's layers.
// This client does not build walkable planes yet, so every conversion of a map that
// carries path data fails, logged, and the loader falls back to the default map.
#include "engine/map/path/pathlocal.h"
#include "base/rtl/err.h"

bool PathConvert (unsigned, MapConvertState *, uint32_t, unsigned bytes, const void * data, MsProgress *,
    CByteArray * buffer) {
    ASSERT(data || !bytes);
    ASSERT(buffer);
    MapLogMsg(2, "PathConvert: path data cannot be built by this client (%u bytes)", bytes);
    return false;
}
