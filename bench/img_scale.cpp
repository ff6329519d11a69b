// Image scaling and mip generation against a simple reference resizer (alpha-weighted,
// linear colour space, wrapping edges), in the same run, printed as time ratios
// (reference time / ours: above 1 means ours is faster).
// Run: tools/winerun build/win64/bench/bench_img_scale.exe
#include <windows.h>
#include "benchtime.h"
#include <cstdio>
#include <cstring>
#include <vector>
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgscale.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// The pattern depends only on the coordinates, so equal sizes give equal pixels and alpha varies
// along with the colours. Pixel (1, 2) gets alpha 13, red 3, green 2 and blue 5: 0x0D030205.
std::vector<uint32_t> Picture (Coord2u dims) {
    std::vector<uint32_t> pixels((size_t)dims.x * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            pixels[(size_t)y * dims.x + x] = ((x * 7 + y * 3) & 0xFF) << 24 | ((x ^ y) & 0xFF) << 16
                | ((x * y) & 0xFF) << 8 | ((x + 2 * y) & 0xFF);
    return pixels;
}

// Alpha is channel 3 because a little-endian ARGB word lies in memory as blue, green, red, alpha.
// With flags 0 the library takes the colours as not premultiplied and weights them by alpha
// itself. Rows are tightly packed, four bytes a pixel.
int Reference (const uint32_t * source, Coord2u sd, uint32_t * dest, Coord2u dd, stbir_filter filter) {
    return stbir_resize_uint8_generic((const unsigned char *)source, (int)sd.x, (int)sd.y, (int)sd.x * 4,
        (unsigned char *)dest, (int)dd.x, (int)dd.y, (int)dd.x * 4, 4, 3, 0, STBIR_EDGE_WRAP, filter,
        STBIR_COLORSPACE_LINEAR, nullptr);
}

// Both resizers read the same source and write the same dest, one after the other, so neither
// output outlives the measurement.
void MeasureScale (const char * name, Coord2u sd, Coord2u dd) {
    const std::vector<uint32_t> source = Picture(sd);
    std::vector<uint32_t> dest((size_t)dd.x * dd.y);
    const double ours = BenchTime([&] { ImgScale(dest.data(), dd, source.data(), sd, 0.5f); });
    const double ref  = BenchTime([&] { Reference(source.data(), sd, dest.data(), dd, STBIR_FILTER_CATMULLROM); });
    printf("scale %-9s %4ux%-4u -> %4ux%-4u  ours %8.3f ms   reference %8.3f ms   ratio %.2f\n", name, sd.x, sd.y,
        dd.x, dd.y, ours * 1e3, ref * 1e3, ref / ours);
}

// Each level from the one above: the ARGB 8888 mip filter (2 x 2 mean) against the
// reference's box filter at the same halving.
void MeasureMips (Coord2u dims) {
    const unsigned levels = ImgCalcLevelCount(dims);
    void ** image = ImgAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    const std::vector<uint32_t> picture = Picture(dims);
    // Only level 0 is filled here. The loop makes each further level from the one before it, so
    // levels must be taken in ascending order.
    memcpy(image[0], picture.data(), picture.size() * 4);
    std::vector<uint32_t> dest(picture.size());
    double oursTotal = 0, refTotal = 0;
    for (unsigned n = 1; n < levels; ++n) {
        // A side that shifts down to 0 is held at 1: 1024 x 256 at n = 9 gives 2 x 1.
        const Coord2u above = { dims.x >> (n - 1) ? dims.x >> (n - 1) : 1, dims.y >> (n - 1) ? dims.y >> (n - 1) : 1 };
        const Coord2u here  = { dims.x >> n ? dims.x >> n : 1, dims.y >> n ? dims.y >> n : 1 };
        // Two neighbouring levels posed as an image of their own, so that a call times one halving
        // and not the whole chain.
        void * const pair[] = { image[n - 1], image[n] };
        const double ours = BenchTime([&] { ImgMipGenerate(pair, GR_FORMAT_ARGB8888, above, nullptr, 1, 2); });
        // The reference shrinks the level our filter made, into dest, which has room for level 0.
        // Its result never feeds the next level.
        const double ref  = BenchTime([&] {
            Reference((const uint32_t *)image[n - 1], above, dest.data(), here, STBIR_FILTER_BOX);
        });
        oursTotal += ours;
        refTotal  += ref;
        printf("mip level %2u %4ux%-4u  ours %8.3f ms   reference %8.3f ms   ratio %.2f\n", n, here.x, here.y,
            ours * 1e3, ref * 1e3, ref / ours);
    }
    // A ratio of summed times, not a mean of the ratios, so the big levels dominate.
    printf("mip chain of %ux%u  ours %8.3f ms   reference %8.3f ms   ratio %.2f\n", dims.x, dims.y,
        oursTotal * 1e3, refTotal * 1e3, refTotal / oursTotal);
    // The levels are not freed one by one; this releases the block ImgAlloc returned.
    operator delete(image);
}

} // namespace

int main () {
    MeasureScale("half", Coord2u { 1024, 1024 }, Coord2u { 512, 512 });
    // Neither axis shrinks by a whole factor: about 1.46 across and 3.41 down.
    MeasureScale("general", Coord2u { 1024, 1024 }, Coord2u { 700, 300 });
    MeasureScale("enlarge", Coord2u { 256, 256 }, Coord2u { 600, 600 });
    MeasureMips(Coord2u { 1024, 1024 });
    return 0;
}
