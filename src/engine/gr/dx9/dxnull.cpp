// The null driver.
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/ddi.h"

// Answers every call alike, reading none of its three arguments.
uint32_t DxNullDdiEntry (uint32_t, uint32_t, const void *) {
    return DDI_RESULT_NOT_SUPPORTED;
}
