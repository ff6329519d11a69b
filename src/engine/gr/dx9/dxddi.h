// The entries of the drivers behind the graphics core's interface ids
// (engine/gr/ddi.h gives the contract).
#pragma once
#include <cstdint>

// Interface 2: answers every buffer with DDI_RESULT_NOT_SUPPORTED, reads nothing and
// keeps no state, so no device can be created on it.
uint32_t DxNullDdiEntry (uint32_t deviceId, uint32_t bytes, const void * records);
