#include "engine/gr/img/imgscale.h"
#include "engine/gr/img/imglocal.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include <cmath>

namespace {

// Tap weights at fraction t for the samples at offsets -1, 0, +1, +2; they sum to 1.
inline float B0 (float t, float a) { return -a * t * t * t + 2 * a * t * t - a * t; }
inline float B1 (float t, float a) { return (2 - a) * t * t * t + (a - 3) * t * t + 1; }
inline float B2 (float t, float a) { return (a - 2) * t * t * t + (3 - 2 * a) * t * t + a * t; }
inline float B3 (float t, float a) { return a * t * t * t - a * t * t; }

// The four source indices and weights of one output row or column.
struct Taps {
    uint32_t index[4];
    float    weight[4];
};

inline uint32_t Wrap (int64_t index, uint32_t size) {
    const int64_t m = index % (int64_t)size;
    return (uint32_t)(m < 0 ? m + size : m);
}

void GeneralTaps (Taps * taps, uint32_t destSize, uint32_t sourceSize, float sharpness) {
    const float scale = 1.0f / (float)destSize;
    for (uint32_t i = 0; i < destSize; ++i) {
        const float s = scale * (((float)i + 0.5f) * (float)sourceSize) - 0.5f;
        const float r = std::floor(s);
        const float t = s - r;
        const int64_t first = (int64_t)r - 1;
        for (unsigned k = 0; k < 4; ++k)
            taps[i].index[k] = Wrap(first + k, sourceSize);
        taps[i].weight[0] = B0(t, sharpness);
        taps[i].weight[1] = B1(t, sharpness);
        taps[i].weight[2] = B2(t, sharpness);
        taps[i].weight[3] = B3(t, sharpness);
    }
}

// Exact halving: taps 2i - 1 .. 2i + 2 at the fixed weights of t = 1/2.
void HalfTaps (Taps * taps, uint32_t destSize, float b03, float b12) {
    const uint32_t mask = destSize * 2 - 1;
    for (uint32_t i = 0; i < destSize; ++i) {
        for (unsigned k = 0; k < 4; ++k)
            taps[i].index[k] = (2 * i - 1 + k) & mask;
        taps[i].weight[0] = taps[i].weight[3] = b03;
        taps[i].weight[1] = taps[i].weight[2] = b12;
    }
}

inline uint32_t RoundChannel (float v) {
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return (uint32_t)(v + 0.5f);
}

void Filter (uint32_t * dest, Coord2u destDims, const uint32_t * source, uint32_t sourceWidth,
             const Taps * rows, const Taps * columns) {
    for (uint32_t y = 0; y < destDims.y; ++y) {
        const Taps & row = rows[y];
        const uint32_t * lines[4];
        for (unsigned i = 0; i < 4; ++i)
            lines[i] = source + (size_t)row.index[i] * sourceWidth;
        for (uint32_t x = 0; x < destDims.x; ++x) {
            const Taps & column = columns[x];
            float sumA = 0.0f;
            float plain[3]    = { 0.0f, 0.0f, 0.0f };   // blue, green, red
            float weighted[3] = { 0.0f, 0.0f, 0.0f };
            for (unsigned i = 0; i < 4; ++i) {
                for (unsigned j = 0; j < 4; ++j) {
                    const uint32_t p = lines[i][column.index[j]];
                    const float w  = row.weight[i] * column.weight[j];
                    const float wa = w * (float)(p >> 24);
                    sumA += wa;
                    for (unsigned c = 0; c < 3; ++c) {
                        const float v = (float)((p >> (8 * c)) & 0xFF);
                        plain[c]    += w * v;
                        weighted[c] += wa * v;
                    }
                }
            }
            const float alpha = sumA < 0.0f ? 0.0f : sumA > 255.0f ? 255.0f : sumA;
            const uint32_t a  = RoundChannel(alpha);
            uint32_t out = a << 24;
            for (unsigned c = 0; c < 3; ++c) {
                // Between the two ends the colour is weighted by alpha, so transparent
                // taps (whatever colour they hold) do not pull the edge toward it.
                const float v = (a != 0 && a != 255) ? weighted[c] / alpha : plain[c];
                out |= RoundChannel(v) << (8 * c);
            }
            dest[(size_t)y * destDims.x + x] = out;
        }
    }
}

} // namespace

void ImgScale (uint32_t * dest, Coord2u destDims, const uint32_t * source, Coord2u sourceDims, float sharpness) {
    ASSERT(dest && source);
    ASSERT(destDims.x && destDims.y && sourceDims.x && sourceDims.y);
    Taps * rows    = (Taps *)MEMALLOC(sizeof(Taps) * destDims.y, 0);
    Taps * columns = (Taps *)MEMALLOC(sizeof(Taps) * destDims.x, 0);

    const bool half = MathIsPow2(destDims.x) && MathIsPow2(destDims.y)
        && sourceDims.x == destDims.x * 2 && sourceDims.y == destDims.y * 2;
    if (half) {
        // The weights come from the same routine as the general path's: the closed forms
        // -a / 8 and (4 + a) / 8 differ from it in the last bit for some sharpness values.
        const float b03 = B3(0.5f, sharpness);
        const float b12 = B2(0.5f, sharpness);
        HalfTaps(rows, destDims.y, b03, b12);
        HalfTaps(columns, destDims.x, b03, b12);
    }
    else {
        GeneralTaps(rows, destDims.y, sourceDims.y, sharpness);
        GeneralTaps(columns, destDims.x, sourceDims.x, sharpness);
    }
    Filter(dest, destDims, source, sourceDims.x, rows, columns);
    MemFree(rows);
    MemFree(columns);
}
