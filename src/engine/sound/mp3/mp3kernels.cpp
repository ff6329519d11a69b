// The per-processor kernels: IMDCTs, the 32-point cosine transform of the synthesis
// filter bank and its windowing into 16-bit samples, with the detection and the rule
// that picks a variant of each at start-up.
//
// The plain kernels are scalar C++, the variant the rule calls x87 (both builds compile
// them with SSE2 scalar arithmetic). The SSE windowing is compiled for SSE, per
// function, and runs only when the processor reports SSE. No 3DNow! kernels exist: where
// the rule picks one, the plain kernel stands in.
#include <cmath>
#include "base/rtl/err.h"
#include "engine/sound/mp3/mp3local.h"
#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <xmmintrin.h>
#define MP3_HAS_SSE_WINDOW 1
#endif

namespace IMp3 {

Kernels g_kernels = { Imdct36X87, Imdct12X87, Dct32X87, WindowX87 };

//===========================================================================
// Detection and selection
//===========================================================================
const uint32_t CPUID_MMX        = 1u << 23;
const uint32_t CPUID_SSE        = 1u << 25;
const uint32_t CPUID_EXT_3DNOW  = 1u << 31;

unsigned CpuFlagsFromId (bool hasCpuid, uint32_t features, uint32_t extMax, uint32_t extFeatures) {
    if (!hasCpuid || !(features & CPUID_MMX))
        return 0;
    unsigned flags = 0;
    if (features & CPUID_SSE)
        flags |= CPU_SSE;
    if (extMax > 0x80000000u && (extFeatures & CPUID_EXT_3DNOW))
        flags |= CPU_3DNOW;
    return flags;
}

unsigned CpuDetect () {
#ifdef MP3_HAS_SSE_WINDOW
    // On 32-bit processors this first tries to toggle the identification flag (bit 21 of
    // the flags register) and reports 0 when it cannot.
    if (!__get_cpuid_max(0, nullptr))
        return CpuFlagsFromId(false, 0, 0, 0);
    unsigned a, b, c, features = 0, extFeatures = 0;
    __cpuid(1, a, b, c, features);
    const unsigned extMax = __get_cpuid_max(0x80000000u, nullptr);
    if (extMax > 0x80000000u)
        __cpuid(0x80000001u, a, b, c, extFeatures);
    return CpuFlagsFromId(true, features, extMax, extFeatures);
#else
    return 0;
#endif
}

KernelChoice ChooseKernels (unsigned cpuFlags) {
    const EKernel transform = (cpuFlags & CPU_3DNOW) ? KERNEL_3DNOW : KERNEL_X87;
    KernelChoice choice;
    choice.imdct36 = transform;
    choice.imdct12 = transform;
    choice.dct32   = transform;
    choice.window  = (cpuFlags & CPU_SSE) ? KERNEL_SSE : transform;
    return choice;
}

bool SseWindowBuilt () {
#ifdef MP3_HAS_SSE_WINDOW
    return true;
#else
    return false;
#endif
}

void SelectKernels (unsigned cpuFlags) {
    const KernelChoice choice = ChooseKernels(cpuFlags);
    // The transforms have no 3DNow! variant here: the plain kernels take their place.
    g_kernels.imdct36 = Imdct36X87;
    g_kernels.imdct12 = Imdct12X87;
    g_kernels.dct32   = Dct32X87;
    g_kernels.window  = (choice.window == KERNEL_SSE && SseWindowBuilt()) ? WindowSse : WindowX87;
}

//===========================================================================
// Transform constants
//===========================================================================
namespace {

struct TransformTables {
    float dct4Scale[18];        // 1 / (2 cos((2k + 1) pi / 72)): an 18-point DCT-IV from a DCT-II
    float dct2Split[9];         // 1 / (2 cos((2k + 1) pi / 36)): the 18-point DCT-II from two of 9
    float dct9[9][4];           // cos(pi j (2k + 1) / 18), k < 4: the 9-point DCT-II on mirrored pairs
    float imdct12[12][6];       // 12-point IMDCT with its sine window folded in
    float lee[31];              // 1 / (2 cos((2k + 1) pi / 2N)) for N = 32, 16, 8, 4, 2
    bool  built;
};

TransformTables s_transform;

void BuildTransformTables () {
    const double pi = 3.14159265358979323846;
    for (unsigned k = 0; k < 18; ++k)
        s_transform.dct4Scale[k] = (float)(1.0 / (2.0 * cos(pi * (2 * k + 1) / 72.0)));
    for (unsigned k = 0; k < 9; ++k)
        s_transform.dct2Split[k] = (float)(1.0 / (2.0 * cos(pi * (2 * k + 1) / 36.0)));
    for (unsigned j = 0; j < 9; ++j)
        for (unsigned k = 0; k < 4; ++k)
            s_transform.dct9[j][k] = (float)cos(pi * j * (2 * k + 1) / 18.0);
    for (unsigned i = 0; i < 12; ++i)
        for (unsigned k = 0; k < 6; ++k)
            s_transform.imdct12[i][k] = (float)(cos(pi / 24.0 * (2 * i + 7) * (2 * k + 1)) * sin(pi / 12.0 * (i + 0.5)));
    unsigned at = 0;
    for (unsigned n = 32; n >= 2; n /= 2)
        for (unsigned k = 0; k < n / 2; ++k)
            s_transform.lee[at++] = (float)(1.0 / (2.0 * cos((2 * k + 1) * pi / (2.0 * n))));
    s_transform.built = true;
}

// Where the constants of an N-point stage begin in s_transform.lee.
constexpr unsigned LeeOffset (unsigned n) {
    return n == 32 ? 0 : n == 16 ? 16 : n == 8 ? 24 : n == 4 ? 28 : 30;
}

// Unscaled DCT-II of N values in place (B. G. Lee's split into sums and differences);
// t is N floats of scratch.
template <unsigned N>
__attribute__((always_inline)) inline void DctLee (float * x, float * t) {
    const float * c = s_transform.lee + LeeOffset(N);
    for (unsigned k = 0; k < N / 2; ++k) {
        const float a = x[k], b = x[N - 1 - k];
        t[k]         = a + b;
        t[N / 2 + k] = (a - b) * c[k];
    }
    DctLee<N / 2>(t, x);
    DctLee<N / 2>(t + N / 2, x + N / 2);
    for (unsigned m = 0; m < N / 2; ++m)
        x[2 * m] = t[m];
    for (unsigned m = 0; m + 1 < N / 2; ++m)
        x[2 * m + 1] = t[N / 2 + m] + t[N / 2 + m + 1];
    x[N - 1] = t[N - 1];
}

template <>
__attribute__((always_inline)) inline void DctLee<1> (float *, float *) {
}

// Unscaled 9-point DCT-II: inputs k and 8 - k pair up, as cos(pi j (17 - 2k) / 18)
// is cos(pi j (2k + 1) / 18) with the sign of (-1)^j.
inline void Dct9 (const float x[9], float out[9]) {
    float sum[4], diff[4];
    for (unsigned k = 0; k < 4; ++k) {
        sum[k]  = x[k] + x[8 - k];
        diff[k] = x[k] - x[8 - k];
    }
    for (unsigned j = 0; j < 9; j += 4) {
        const float * c = s_transform.dct9[j];
        out[j] = sum[0] * c[0] + sum[1] * c[1] + sum[2] * c[2] + sum[3] * c[3] + x[4];
    }
    for (unsigned j = 2; j < 9; j += 4) {                // cos(pi j / 2) = -1
        const float * c = s_transform.dct9[j];
        out[j] = sum[0] * c[0] + sum[1] * c[1] + sum[2] * c[2] + sum[3] * c[3] - x[4];
    }
    for (unsigned j = 1; j < 9; j += 2) {
        const float * c = s_transform.dct9[j];
        out[j] = diff[0] * c[0] + diff[1] * c[1] + diff[2] * c[2] + diff[3] * c[3];
    }
}

inline int16_t Saturate (float v) {
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return (int16_t)lrintf(v);        // to nearest, the processor's default rounding
}

} // namespace

void BuildKernelTables () {
    if (!s_transform.built)
        BuildTransformTables();
}

//===========================================================================
// Plain kernels
//===========================================================================
// Outputs 9 .. 26 of the 36-point IMDCT are u[j] = sum_k -(-1)^k in[k] sin(pi (2j + 1)
// (2k + 1) / 72), an 18-point DST-IV: (-1)^j times the DCT-IV of the lines reversed with
// alternating signs. That DCT-IV is W[j] + W[j + 1] for the DCT-II W of its input scaled
// by 1 / (2 cos((2k + 1) pi / 72)), and W splits into two 9-point DCT-IIs.
void Imdct36X87 (const float in[18], float overlap[18], float * out, const float win[36]) {
    float v[18];
    for (unsigned k = 0; k < 18; k += 2) {
        v[k]     = in[17 - k] * s_transform.dct4Scale[k];
        v[k + 1] = -in[16 - k] * s_transform.dct4Scale[k + 1];
    }
    float g[9], h[9], gt[9], ht[10];
    for (unsigned k = 0; k < 9; ++k) {
        g[k] = v[k] + v[17 - k];
        h[k] = (v[k] - v[17 - k]) * s_transform.dct2Split[k];
    }
    Dct9(g, gt);
    Dct9(h, ht);
    ht[9] = 0.0f;
    float w[19];
    for (unsigned m = 0; m < 9; ++m) {
        w[2 * m]     = gt[m];
        w[2 * m + 1] = ht[m] + ht[m + 1];
    }
    w[18] = 0.0f;
    float u[18];
    for (unsigned j = 0; j < 18; j += 2) {
        u[j]     = w[j] + w[j + 1];
        u[j + 1] = -(w[j + 1] + w[j + 2]);
    }
    // x[0..8] = -u[8..0], x[9..17] = u[0..8], x[18..26] = u[9..17], x[27..35] = u[17..9].
    for (unsigned i = 0; i < 9; ++i) {
        out[i * 32]       = -u[8 - i] * win[i] + overlap[i];
        out[(9 + i) * 32] = u[i] * win[9 + i] + overlap[9 + i];
    }
    for (unsigned i = 0; i < 9; ++i) {
        overlap[i]     = u[9 + i] * win[18 + i];
        overlap[9 + i] = u[17 - i] * win[27 + i];
    }
}

void Imdct12X87 (const float in[18], float overlap[18], float * out) {
    float z[36] = {};
    for (unsigned w = 0; w < 3; ++w) {
        float * dst = z + 6 + 6 * w;
        for (unsigned i = 0; i < 12; ++i) {
            const float * m = s_transform.imdct12[i];
            float s = 0.0f;
            for (unsigned k = 0; k < 6; ++k)
                s += m[k] * in[3 * k + w];
            dst[i] += s;
        }
    }
    for (unsigned i = 0; i < 18; ++i) {
        out[i * 32] = z[i] + overlap[i];
        overlap[i]  = z[18 + i];
    }
}

void Dct32X87 (const float in[32], float * lo, float * hi) {
    float x[32], t[32];
    for (unsigned k = 0; k < 32; ++k)
        x[k] = in[k];
    DctLee<32>(x, t);
    // Twice the standard's values: the window is scaled to 16384, half of full scale.
    for (unsigned e = 0; e < 16; ++e)
        lo[e * 16] = 2.0f * x[16 + e];
    lo[16 * 16] = 0.0f;
    for (unsigned e = 0; e <= 16; ++e)
        hi[e * 16] = -2.0f * x[16 - e];
}

static inline float WindowDot (const float * w, const float * h) {
    float s = 0.0f;
    for (unsigned p = 0; p < 16; ++p)
        s += w[p] * h[p];
    return s;
}

void WindowX87 (const float * half, unsigned row, int16_t * out, unsigned step) {
    const unsigned base = 16 - row;
    out[0] = Saturate(WindowDot(g_tables.window + base, half));
    out[16 * step] = Saturate(WindowDot(g_tables.window + 16 * 32 + base, half + 16 * 16));
    for (unsigned j = 1; j < 16; ++j) {
        const float * h = half + j * 16;
        const float * w = g_tables.window + j * 32 + base;
        const float * m = g_tables.windowMirror + j * 32 + base;
        float s = 0.0f, r = 0.0f;
        for (unsigned p = 0; p < 16; ++p) {
            s += w[p] * h[p];
            r += m[p] * h[p];
        }
        out[j * step] = Saturate(s);
        out[(32 - j) * step] = Saturate(r);
    }
}

//===========================================================================
// SSE windowing
//===========================================================================
#ifdef MP3_HAS_SSE_WINDOW
// Rows j0 .. j0 + 3 of the history against the same rows of both windows: the four
// direct and the four mirrored dot products. A macro, as vector arguments would need
// SSE in the default ABI of the 32-bit build, and only WindowSse is compiled for it.
#define MP3_DOT4(direct, mirror, h, base, j0) do {                                             \
        __m128 d[4], m[4];                                                                     \
        for (unsigned r = 0; r < 4; ++r) {                                                     \
            const float * hr = (h) + ((j0) + r) * 16;                                          \
            const float * wr = g_tables.window + ((j0) + r) * 32 + (base);                     \
            const float * mr = g_tables.windowMirror + ((j0) + r) * 32 + (base);               \
            const __m128 h0 = _mm_load_ps(hr), h1 = _mm_load_ps(hr + 4);                       \
            const __m128 h2 = _mm_load_ps(hr + 8), h3 = _mm_load_ps(hr + 12);                  \
            d[r] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(wr), h0), _mm_mul_ps(_mm_loadu_ps(wr + 4), h1)),   \
                              _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(wr + 8), h2), _mm_mul_ps(_mm_loadu_ps(wr + 12), h3))); \
            m[r] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(mr), h0), _mm_mul_ps(_mm_loadu_ps(mr + 4), h1)),   \
                              _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(mr + 8), h2), _mm_mul_ps(_mm_loadu_ps(mr + 12), h3))); \
        }                                                                                      \
        _MM_TRANSPOSE4_PS(d[0], d[1], d[2], d[3]);                                             \
        _MM_TRANSPOSE4_PS(m[0], m[1], m[2], m[3]);                                             \
        (direct) = _mm_add_ps(_mm_add_ps(d[0], d[1]), _mm_add_ps(d[2], d[3]));                 \
        (mirror) = _mm_add_ps(_mm_add_ps(m[0], m[1]), _mm_add_ps(m[2], m[3]));                 \
    } while (0)

__attribute__((target("sse")))
void WindowSse (const float * half, unsigned row, int16_t * out, unsigned step) {
    const unsigned base = 16 - row;
    alignas(16) float direct[20];
    alignas(16) float mirror[16];
    const __m128 hiLimit = _mm_set1_ps(32767.0f);
    const __m128 loLimit = _mm_set1_ps(-32768.0f);
    for (unsigned j0 = 0; j0 < 16; j0 += 4) {
        __m128 sumDirect, sumMirror;
        MP3_DOT4(sumDirect, sumMirror, half, base, j0);
        // Saturate in floating point; the conversion below rounds to nearest (the default).
        _mm_store_ps(direct + j0, _mm_max_ps(_mm_min_ps(sumDirect, hiLimit), loLimit));
        _mm_store_ps(mirror + j0, _mm_max_ps(_mm_min_ps(sumMirror, hiLimit), loLimit));
    }
    {
        const float * hr = half + 16 * 16;
        const float * wr = g_tables.window + 16 * 32 + base;
        __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(wr), _mm_load_ps(hr)),
                                         _mm_mul_ps(_mm_loadu_ps(wr + 4), _mm_load_ps(hr + 4))),
                              _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(wr + 8), _mm_load_ps(hr + 8)),
                                         _mm_mul_ps(_mm_loadu_ps(wr + 12), _mm_load_ps(hr + 12))));
        s = _mm_add_ps(s, _mm_movehl_ps(s, s));
        s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
        _mm_store_ss(direct + 16, _mm_max_ss(_mm_min_ss(s, hiLimit), loLimit));
    }
    for (unsigned j = 0; j <= 16; ++j)
        out[j * step] = (int16_t)_mm_cvtss_si32(_mm_load_ss(direct + j));
    for (unsigned j = 1; j < 16; ++j)
        out[(32 - j) * step] = (int16_t)_mm_cvtss_si32(_mm_load_ss(mirror + j));
}
#undef MP3_DOT4
#else
void WindowSse (const float * half, unsigned row, int16_t * out, unsigned step) {
    WindowX87(half, row, out, step);
}
#endif

} // namespace IMp3
