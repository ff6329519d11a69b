// Two ways to the same CRC: on processors with carry-less multiplication, 64-byte
// blocks are folded with PCLMULQDQ (folding constants x^k mod P for the reflected
// polynomial, then a Barrett reduction); everywhere else, and for the short tail,
// slicing by eight: one table per byte position of an 8-byte group, so that a group
// costs eight independent look-ups instead of eight dependent steps. The 32-bit loads
// assume a little-endian machine.
#include <cstring>
#include "base/rtl/crc.h"
#include "base/rtl/err.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <immintrin.h>
#define CRC_HAS_FOLDING 1
#endif

namespace {

const uint32_t CRC_POLYNOMIAL = 0xEDB88320;
const unsigned CRC_SLICES     = 8;

struct CrcTables {
    uint32_t t[CRC_SLICES][256];

    constexpr CrcTables () : t() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ CRC_POLYNOMIAL : c >> 1;
            t[0][n] = c;
        }
        // t[k][n]: the byte n followed by k zero bytes.
        for (unsigned k = 1; k < CRC_SLICES; ++k) {
            for (uint32_t n = 0; n < 256; ++n)
                t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
        }
    }
};

constexpr CrcTables s_crc;
static_assert(s_crc.t[0][1] == 0x77073096 && s_crc.t[0][255] == 0x2D02EF8D, "CRC table");

// c is the running register (not inverted).
uint32_t CrcTable (uint32_t c, const uint8_t * p, size_t bytes) {
    for (; bytes >= 8; bytes -= 8, p += 8) {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + 4, 4);
        lo ^= c;
        c = s_crc.t[7][lo & 0xFF] ^ s_crc.t[6][(lo >> 8) & 0xFF] ^
            s_crc.t[5][(lo >> 16) & 0xFF] ^ s_crc.t[4][lo >> 24] ^
            s_crc.t[3][hi & 0xFF] ^ s_crc.t[2][(hi >> 8) & 0xFF] ^
            s_crc.t[1][(hi >> 16) & 0xFF] ^ s_crc.t[0][hi >> 24];
    }
    for (; bytes; --bytes, ++p)
        c = (c >> 8) ^ s_crc.t[0][(c ^ *p) & 0xFF];
    return c;
}

#ifdef CRC_HAS_FOLDING
const size_t CRC_FOLD_BLOCK = 64;   // four 128-bit lanes

// Macros rather than helpers: vector arguments would need SSE in the default ABI of
// the 32-bit build, and only CrcFold is compiled for it.
#define CRC_LOAD(p) _mm_loadu_si128((const __m128i *)(p))
// Folds lane x forward over the distance whose constants are in k, and adds next.
#define CRC_FOLD(x, k, next) _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128((x), (k), 0x00), \
                                                         _mm_clmulepi64_si128((x), (k), 0x11)), (next))

// Whole 16-byte groups, at least CRC_FOLD_BLOCK bytes; c is the running register.
__attribute__((target("pclmul,sse2")))
uint32_t CrcFold (uint32_t c, const uint8_t * p, size_t bytes) {
    // x^(4*128+64), x^(4*128) mod P (64-byte distance), then for 16 bytes, then for
    // the last 64 bits, then P' and the Barrett quotient, all bit-reflected.
    const __m128i k64 = _mm_set_epi64x(0x01C6E41596LL, 0x0154442BD4LL);
    const __m128i k16 = _mm_set_epi64x(0x00CCAA009ELL, 0x01751997D0LL);
    const __m128i k8  = _mm_set_epi64x(0, 0x0163CD6124LL);
    const __m128i barrett = _mm_set_epi64x(0x01F7011641LL, 0x01DB710641LL);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_xor_si128(CRC_LOAD(p), _mm_cvtsi32_si128((int)c));
    __m128i x2 = CRC_LOAD(p + 16);
    __m128i x3 = CRC_LOAD(p + 32);
    __m128i x4 = CRC_LOAD(p + 48);
    p += CRC_FOLD_BLOCK;
    bytes -= CRC_FOLD_BLOCK;

    for (; bytes >= CRC_FOLD_BLOCK; bytes -= CRC_FOLD_BLOCK, p += CRC_FOLD_BLOCK) {
        x1 = CRC_FOLD(x1, k64, CRC_LOAD(p));
        x2 = CRC_FOLD(x2, k64, CRC_LOAD(p + 16));
        x3 = CRC_FOLD(x3, k64, CRC_LOAD(p + 32));
        x4 = CRC_FOLD(x4, k64, CRC_LOAD(p + 48));
    }

    // Four lanes into one, then the remaining 16-byte groups.
    x1 = CRC_FOLD(x1, k16, x2);
    x1 = CRC_FOLD(x1, k16, x3);
    x1 = CRC_FOLD(x1, k16, x4);
    for (; bytes >= 16; bytes -= 16, p += 16)
        x1 = CRC_FOLD(x1, k16, CRC_LOAD(p));

    // 128 bits to 64, to 32 bits, then the Barrett reduction.
    __m128i x2r = _mm_clmulepi64_si128(x1, k16, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
    x2r = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, low32);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k8, 0x00), x2r);

    __m128i q = _mm_and_si128(x1, low32);
    q = _mm_clmulepi64_si128(q, barrett, 0x10);
    q = _mm_and_si128(q, low32);
    q = _mm_clmulepi64_si128(q, barrett, 0x00);
    x1 = _mm_xor_si128(x1, q);
    return (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(x1, 4));
}

bool CrcCanFold () {
    // libgcc fills the CPU model before any constructor runs.
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}
#endif

} // namespace

uint32_t CrcCompute (uint32_t seed, const void * data, size_t bytes) {
    ASSERT(data || !bytes);
    const uint8_t * p = (const uint8_t *)data;
    uint32_t c = ~seed;
#ifdef CRC_HAS_FOLDING
    if (bytes >= CRC_FOLD_BLOCK && CrcCanFold()) {
        size_t whole = bytes & ~(size_t)15;
        c = CrcFold(c, p, whole);
        p += whole;
        bytes -= whole;
    }
#endif
    return ~CrcTable(c, p, bytes);
}
