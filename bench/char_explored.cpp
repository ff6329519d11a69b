// Decoding a 4096 x 4096 explored area against copying its decoded bytes: what the run
// decoder costs over the memory traffic its output needs anyway, for an area explored in
// patches (many short runs) and one explored in wide strips (few long runs).
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "vd/char/charquest.h"
#include "benchtime.h"

namespace {

const unsigned AREA_CELLS = 4096;
const unsigned BAND_ROWS = 16;

void PutRun (std::vector<uint8_t> * band, uint32_t length) {
    while (length >= 255) {
        band->push_back(255);
        length -= 255;
    }
    band->push_back((uint8_t)length);
}

// Each band's cells as alternating runs with lengths drawn up to maxRun, bands that do not
// fit a u16 length split short (the rest of such a band stays clear).
std::vector<uint8_t> Area (unsigned maxRun, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data;
    for (unsigned b = 0; b < AREA_CELLS / BAND_ROWS; ++b) {
        std::vector<uint8_t> band;
        uint64_t left = (uint64_t)AREA_CELLS * BAND_ROWS;
        bool first = true;
        while (left && band.size() < 0xFF00) {
            const uint32_t run = (uint32_t)std::min<uint64_t>(left, 1 + rng() % maxRun);
            PutRun(&band, first ? run : run - 1);
            left -= run;
            first = false;
        }
        data.push_back((uint8_t)band.size());
        data.push_back((uint8_t)(band.size() >> 8));
        data.insert(data.end(), band.begin(), band.end());
    }
    return data;
}

} // namespace

int main () {
    const size_t words = (size_t)AREA_CELLS / 32 * AREA_CELLS;
    std::vector<uint32_t> out(words), copy(words);
    const double copyTime = BenchTime([&] {
        memcpy(copy.data(), out.data(), words * sizeof(uint32_t));
    });
    printf("area %u x %u: %.1f MB decoded\n", AREA_CELLS, AREA_CELLS, words * 4 / 1e6);
    printf("memcpy of the decoded bytes %8.3f ms\n", copyTime * 1e3);
    static const struct { const char * name; unsigned maxRun; } s_kinds[] = {
        { "patches (runs up to 64)", 64 },
        { "strips (runs up to 4096)", 4096 },
    };
    for (const auto & kind : s_kinds) {
        const std::vector<uint8_t> data = Area(kind.maxRun, 11);
        const double decodeTime = BenchTime([&] {
            memset(out.data(), 0, words * sizeof(uint32_t));
            CharCliExploredDecode(data.data(), data.size(), AREA_CELLS, AREA_CELLS, out.data());
        });
        printf("%-26s %8.3f ms (%.2f MB compressed)  %6.2fx memcpy\n", kind.name, decodeTime * 1e3,
            data.size() / 1e6, decodeTime / copyTime);
    }
    return 0;
}
