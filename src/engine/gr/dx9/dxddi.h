// The entries of the drivers behind the graphics core's interface ids
// (engine/gr/ddi.h gives the contract).
#pragma once
#include <cstdint>

// Interface 1, Direct3D 9: executes the records for the device with that index and
// returns the last record's result (device lost and target lost read as done).
// The first thread that calls it is the only one allowed until no device is left;
// every call runs with the x87 unit at single precision and restores it on return.
uint32_t DxDdiEntry (uint32_t deviceId, uint32_t bytes, const void * records);

// Interface 2: answers every buffer with DDI_RESULT_NOT_SUPPORTED, reads nothing and
// keeps no state, so no device can be created on it and the core's choice of the
// default interface passes over it.
uint32_t DxNullDdiEntry (uint32_t deviceId, uint32_t bytes, const void * records);
