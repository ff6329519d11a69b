// ATEX texture files: reading (query and read) and writing of one level in MB/s of
// level bytes, against memcpy of the same raw blocks in the same run. The levels are a
// texture-like picture encoded by our DXT blitters: shading and grain (raw blocks) with
// flat areas and transparent holes (coded runs).
// Run: tools/winerun build/win64/bench/bench_img_atex.exe
#include <windows.h>
#include "benchtime.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"

namespace {

// Builds a synthetic picture, encodes it to a DXT level, and times writing that level to an
// in-memory file, reading it back and copying its raw blocks. Measure runs these in order, since
// the read takes the file the last write left. The picture is computed from coordinates and a
// fixed grain seed, so DXT1 and DXT5 get the same pixels at each size.
std::vector<uint32_t> Picture (unsigned side) {
    std::vector<uint32_t> pixels((size_t)side * side);
    uint32_t grain = 12345;
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x) {
            grain = grain * 1103515245 + 12345;
            // Splits the picture into an 8 by 8 grid. At side 256 a cell is 32 pixels wide: cell
            // (0,0) is a hole, cell (4,0) is flat since 12 % 4 is 0, and cell (1,0) is shaded.
            const unsigned cellX = x * 8 / side, cellY = y * 8 / side;
            uint32_t argb;
            if ((cellX + cellY) % 5 == 0)
                argb = 0x00000000;                              // transparent hole
            else if ((cellX * 3 + cellY) % 4 == 0)
                argb = 0xFF406080;                              // flat area
            else {
                // Red stays within 28 to 243 and green within 38 to 225, so neither goes negative
                // before the unsigned cast nor loses bits to the mask below.
                const unsigned r = (unsigned)(128 + 100 * std::sin(x * 0.05) + (grain >> 28));
                const unsigned g = (unsigned)(128 + 90 * std::cos(y * 0.04) + ((grain >> 24) & 7));
                const unsigned b = (x + y) & 0xFF;
                // Alpha runs from 128 to 255, so shaded pixels are never fully transparent.
                const unsigned a = 128 + ((x * 3 + y) & 0x7F);
                argb = a << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | b;
            }
            pixels[(size_t)y * side + x] = argb;
        }
    }
    return pixels;
}

void Measure (EGrFormat format, const char * name, unsigned side) {
    const Coord2u dims = { side, side };
    const std::vector<uint32_t> picture = Picture(side);
    void ** level = ImgAlloc(format, dims, 1, nullptr);
    const void * const source[] = { picture.data() };
    ImgBlt(level, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0, nullptr);
    const size_t bytes = (size_t)ImgCalcLevelSizeFmt(format, dims, 0);

    TArray<uint8_t> file(65536);
    const double write = BenchTime([&] {
        // Each timed write starts from an empty array, whatever the previous run left there.
        file.SetCount(0);
        ImgAtexWrite(level, format, dims, 1, ATEX_MAGIC, &file);
    });
    void ** back = ImgAlloc(format, dims, 1, nullptr);
    const double read = BenchTime([&] {
        EGrFormat f;
        Coord2u d;
        unsigned levels;
        // The destination was allocated for one level of the format and size written, so what the
        // query reports has to match that.
        if (ImgAtexQuery(file.Ptr(), file.Count(), &f, &d, &levels))
            ImgAtexRead(file.Ptr(), file.Count(), f, d, levels, back, nullptr);
    });
    std::vector<uint8_t> copy(bytes);
    const double memcpyTime = BenchTime([&] { memcpy(copy.data(), level[0], bytes); });

    // A 256x256 DXT1 level is 32768 bytes, about 0.033 MB, so a 100 us write prints as about 328
    // MB/s. The closing ratios divide times, which equals memcpy speed over codec speed.
    const double mb = bytes / 1e6;
    printf("%s %4ux%-4u  file %5.1f%% of raw   write %8.1f MB/s   read %8.1f MB/s   memcpy %8.1f MB/s"
        "   (memcpy / write %.1f, memcpy / read %.1f)\n", name, side, side, 100.0 * (file.Count() - 20) / bytes,
        mb / write, mb / read, mb / memcpyTime, write / memcpyTime, read / memcpyTime);
    MemFree(back);
    MemFree(level);
}

} // namespace

int main () {
    for (unsigned side : { 256u, 1024u }) {
        Measure(GR_FORMAT_DXT1, "DXT1", side);
        Measure(GR_FORMAT_DXT5, "DXT5", side);
    }
    return 0;
}
