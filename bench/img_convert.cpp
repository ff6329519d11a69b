// Throughput of the common pixel conversions, in GB/s of destination bytes and as a
// ratio against memcpy of the same bytes. Run: tools/winerun build/win64/bench/bench_img_convert.exe
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

namespace {

const Coord2u DIMS   = { 1024, 1024 };
const double  TARGET = 0.25;             // seconds per measurement

double Seconds () {
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return (double)now.QuadPart / (double)freq.QuadPart;
}

// Runs op until TARGET seconds have passed; returns seconds per run.
template <class Op>
double Time (Op op) {
    op();                                // warm caches and pages
    unsigned runs = 0;
    const double start = Seconds();
    double elapsed;
    do {
        op();
        ++runs;
        elapsed = Seconds() - start;
    } while (elapsed < TARGET);
    return elapsed / runs;
}

void Measure (EGrFormat destFormat, EGrFormat sourceFormat) {
    const size_t destBytes   = (size_t)DIMS.x * DIMS.y * ImgFmtGetBitCount(destFormat) / 8;
    const size_t sourceBytes = (size_t)DIMS.x * DIMS.y * ImgFmtGetBitCount(sourceFormat) / 8;
    std::vector<uint8_t> dest(destBytes), source(sourceBytes);
    for (size_t i = 0; i < sourceBytes; ++i)
        source[i] = (uint8_t)(i * 131 + (i >> 9));

    void * const destBits[]         = { dest.data() };
    const void * const sourceBits[] = { source.data() };
    unsigned result = 0;
    const double blt = Time([&] {
        ImgBlt(destBits, nullptr, destFormat, nullptr, sourceBits, nullptr, sourceFormat, nullptr, DIMS, 1, 0, &result);
    });
    // memcpy of the larger of the two images: the bytes a conversion must at least move.
    const size_t copyBytes = destBytes > sourceBytes ? destBytes : sourceBytes;
    std::vector<uint8_t> a(copyBytes, 1), b(copyBytes);
    const double copy = Time([&] { memcpy(b.data(), a.data(), copyBytes); });

    char destName[32], sourceName[32];
    WideCharToMultiByte(CP_ACP, 0, ImgFmtGetName(destFormat), -1, destName, sizeof(destName), nullptr, nullptr);
    WideCharToMultiByte(CP_ACP, 0, ImgFmtGetName(sourceFormat), -1, sourceName, sizeof(sourceName), nullptr, nullptr);
    printf("%-10s <- %-10s %s  %6.2f GB/s   memcpy %6.2f GB/s   ratio %.2f\n",
        destName, sourceName, result == IMG_BLT_DIRECT ? "direct  " : "two-pass",
        copyBytes / blt / 1e9, copyBytes / copy / 1e9, copy / blt);
}

} // namespace

int main () {
    printf("%ux%u pixels, GB/s of the larger image's bytes\n", DIMS.x, DIMS.y);
    Measure(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888);
    Measure(GR_FORMAT_RGB565, GR_FORMAT_RGB565);
    Measure(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888);
    Measure(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565);
    Measure(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888);
    Measure(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444);
    Measure(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888);
    Measure(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555);
    Measure(GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888);
    Measure(GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888);
    Measure(GR_FORMAT_ARGB4444, GR_FORMAT_RGB565);
    return 0;
}
