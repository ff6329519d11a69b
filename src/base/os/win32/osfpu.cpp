// The x87 control word is read and written directly: the C library's _controlfp has
// no precision mask on x86_64, where the x87 unit still exists but SSE does the math.
#include "base/os/win32/osfpu.h"
#include "base/rtl/err.h"

static uint16_t ReadControlWord () {
    uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

static void WriteControlWord (uint16_t word) {
    __asm__ __volatile__("fldcw %0" : : "m"(word));
}

uint32_t OsFpuGetPrecision () {
    return ReadControlWord() & OS_FPU_PRECISION_MASK;
}

uint32_t OsFpuSetPrecision (uint32_t precision) {
    ASSERT(!(precision & ~OS_FPU_PRECISION_MASK));
    const uint16_t word     = ReadControlWord();
    const uint32_t previous = word & OS_FPU_PRECISION_MASK;
    if (previous != precision)
        WriteControlWord((uint16_t)((word & ~OS_FPU_PRECISION_MASK) | precision));
    return previous;
}
