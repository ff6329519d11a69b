// The x87 precision-control field (bits 8-9 of the control word). The graphics driver
// runs single precision and gives the caller's setting back on return; window message
// dispatch keeps whatever precision the caller had.
//
// Only the x87 unit: SSE arithmetic (all floating point of a 64-bit build) ignores it.
#pragma once
#include <cstdint>

const uint32_t OS_FPU_PRECISION_MASK     = 0x300;
const uint32_t OS_FPU_PRECISION_SINGLE   = 0x000;   // 24-bit mantissa
const uint32_t OS_FPU_PRECISION_DOUBLE   = 0x200;   // 53-bit mantissa
const uint32_t OS_FPU_PRECISION_EXTENDED = 0x300;   // 64-bit mantissa

// The calling thread's precision field (within OS_FPU_PRECISION_MASK).
uint32_t OsFpuGetPrecision ();
// Sets the calling thread's precision field (bits within OS_FPU_PRECISION_MASK, asserted)
// and returns the previous one; the control word is not written when they are equal.
uint32_t OsFpuSetPrecision (uint32_t precision);
