// What the expansion's files share: taking runs from a stored chunk through a cursor
// that never passes its end, and writing counts into the expanded chunk being built.
#pragma once
#include <cstring>
#include "engine/model/model_local.h"

namespace IModel {

inline void MdlPutU32 (CByteArray * out, unsigned at, uint32_t value) {
    memcpy(out->Ptr() + at, &value, 4);
}

inline void MdlPutU16 (CByteArray * out, unsigned at, uint32_t value) {
    const uint16_t v = (uint16_t)value;
    memcpy(out->Ptr() + at, &v, 2);
}

inline bool MdlTakeU32 (Cursor * cursor, uint32_t * value) {
    const uint8_t * run = cursor->Take(4);
    if (!run)
        return false;
    *value = MdlU32(run);
    return true;
}

// Takes a run and appends it; false when it does not fit.
inline bool MdlTakeCopy (Cursor * cursor, uint64_t bytes, CByteArray * out) {
    const uint8_t * run = cursor->Take(bytes);
    if (!run)
        return false;
    if (bytes)
        out->AddRange(run, (unsigned)bytes);
    return true;
}

} // namespace IModel
