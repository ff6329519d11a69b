// Texture sheet packing: the split tree of the texture sheets against a simple shelf
// packer in the same run, on glyph-sized rectangles (6 to 64 texels a side) in 256 x 256
// sheets. "fill" packs a fresh sheet until the first refusal; "churn" frees a random
// rectangle and allocates until one fits, on a sheet kept at its filled level. Prints
// allocation attempts per millisecond and the share of texels in use at the end.
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>
#include "benchtime.h"
#include "engine/gr/grtexlocal.h"

namespace {

const uint32_t SIDE = 256;

// Rows of the height of their first rectangle, filled left to right; a freed
// rectangle's space is only reused once its whole shelf is empty.
class CShelfPacker {
public:
    struct Rect { uint32_t shelf, x, w, h; };
    bool Alloc (uint32_t w, uint32_t h, Rect * out) {
        for (uint32_t i = 0; i < m_shelves.size(); ++i) {
            Shelf & s = m_shelves[i];
            if (h <= s.height && (s.height - h) * 4 <= s.height && s.x + w <= SIDE) {
                *out = { i, s.x, w, h };
                s.x += w;
                ++s.count;
                m_used += w * h;
                return true;
            }
        }
        if (m_top + h > SIDE || w > SIDE)
            return false;
        m_shelves.push_back({ m_top, h, w, 1 });
        m_top += h;
        *out = { (uint32_t)m_shelves.size() - 1, 0, w, h };
        m_used += w * h;
        return true;
    }
    void Free (const Rect & r) {
        Shelf & s = m_shelves[r.shelf];
        m_used -= r.w * r.h;
        if (!--s.count)
            s.x = 0;
    }
    uint32_t Used () const { return m_used; }

private:
    struct Shelf { uint32_t y, height, x, count; };
    std::vector<Shelf> m_shelves;
    uint32_t           m_top = 0;
    uint32_t           m_used = 0;
};

struct Size { uint32_t w, h; };

std::vector<Size> Sizes (unsigned count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> side(6, 64);
    std::vector<Size> sizes(count);
    for (Size & s : sizes)
        s = { side(rng), side(rng) };
    return sizes;
}

void Report (const char name[], const char what[], unsigned allocs, double seconds, uint32_t used) {
    printf("%-6s %-10s %9.0f allocs/ms  %5.1f%% texels used\n", what, name, allocs / (seconds * 1000.0),
        100.0 * used / (SIDE * SIDE));
}

} // namespace

int main () {
    const std::vector<Size> sizes = Sizes(4096, 7);
    const Coord2u sheetDims = { SIDE, SIDE };

    // Fill until the first refusal.
    unsigned treeCount = 0, shelfCount = 0;
    uint32_t treeUsed = 0, shelfUsed = 0;
    const double tree = BenchTime([&] {
        CIGrRectangleSheet sheet(sheetDims);
        unsigned n = 0;
        while (sheet.Alloc({ sizes[n].w, sizes[n].h }))
            ++n;
        treeCount = n;
        treeUsed = sheet.TotalTexels() - sheet.FreeTexels();
    });
    const double shelf = BenchTime([&] {
        CShelfPacker packer;
        CShelfPacker::Rect r;
        unsigned n = 0;
        while (packer.Alloc(sizes[n].w, sizes[n].h, &r))
            ++n;
        shelfCount = n;
        shelfUsed = packer.Used();
    });
    Report("split tree", "fill", treeCount, tree, treeUsed);
    Report("shelves", "fill", shelfCount, shelf, shelfUsed);

    // Churn: free one, allocate one, on a sheet filled first.
    const unsigned rounds = 20000;
    std::mt19937 rng(11);
    {
        CIGrRectangleSheet sheet(sheetDims);
        std::vector<CIGrRectangleSheet::Node *> held;
        for (unsigned n = 0; CIGrRectangleSheet::Node * node = sheet.Alloc({ sizes[n].w, sizes[n].h }); ++n)
            held.push_back(node);
        unsigned ok = 0, next = 0;
        const double start = BenchSeconds();
        for (unsigned i = 0; i < rounds && !held.empty(); ++i) {
            const unsigned index = rng() % held.size();
            sheet.Free(held[index]);
            held[index] = held.back();
            held.pop_back();
            // A refused size is followed by others until one fits, so the sheet stays full.
            for (unsigned tries = 0; tries < 64; ++tries) {
                const Size & s = sizes[next++ % sizes.size()];
                ++ok;
                if (CIGrRectangleSheet::Node * node = sheet.Alloc({ s.w, s.h })) {
                    held.push_back(node);
                    break;
                }
            }
        }
        const double seconds = BenchSeconds() - start;
        Report("split tree", "churn", ok, seconds, sheet.TotalTexels() - sheet.FreeTexels());
    }
    {
        CShelfPacker packer;
        std::vector<CShelfPacker::Rect> held;
        CShelfPacker::Rect r;
        for (unsigned n = 0; packer.Alloc(sizes[n].w, sizes[n].h, &r); ++n)
            held.push_back(r);
        unsigned ok = 0, next = 0;
        const double start = BenchSeconds();
        for (unsigned i = 0; i < rounds && !held.empty(); ++i) {
            const unsigned index = rng() % held.size();
            packer.Free(held[index]);
            held[index] = held.back();
            held.pop_back();
            for (unsigned tries = 0; tries < 64; ++tries) {
                const Size & s = sizes[next++ % sizes.size()];
                ++ok;
                if (packer.Alloc(s.w, s.h, &r)) {
                    held.push_back(r);
                    break;
                }
            }
        }
        const double seconds = BenchSeconds() - start;
        Report("shelves", "churn", ok, seconds, packer.Used());
    }
    return 0;
}
