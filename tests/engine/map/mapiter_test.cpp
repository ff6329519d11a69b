// Block maps and their cursors: the storage layout and cursor walks compared with the
// walks gen_cursor_walks.py computes from the layout's description.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include "engine/map/mapiter.h"
#include "maptest.h"

using namespace maptest;

namespace {

template <class T>
std::vector<size_t> Walk (uint32_t width, uint32_t height, const MapTileRect & rect, unsigned steps) {
    TBlockMap<T> map;
    map.Create(width, height);
    const uint8_t * base = (const uint8_t *)map.m_blocks[0];
    CTileCursor<T> cursor;
    cursor.Begin(&map, rect);
    std::vector<size_t> offsets;
    for (unsigned i = 0; i < steps; ++i, cursor.Next())
        offsets.push_back((size_t)((const uint8_t *)cursor.Get() - base));
    return offsets;
}

std::string Show (const std::vector<size_t> & offsets) {
    std::string text;
    for (size_t o : offsets)
        text += " " + std::to_string(o);
    return text;
}

} // namespace

TEST(BlockMap, CursorWalksEqualTheReference) {
    const std::vector<uint8_t> file = WriterFile("walks.txt");
    ASSERT_FALSE(file.empty()) << "no walks.txt in VD_MAP_FILES";
    std::istringstream in(std::string(file.begin(), file.end()));
    unsigned walks = 0;
    for (std::string line, offsets; std::getline(in, line) && std::getline(in, offsets); ++walks) {
        std::istringstream words(line.substr(5)), values(offsets.substr(8));
        uint32_t width, height, elemBytes, steps;
        MapTileRect rect;
        words >> width >> height >> elemBytes >> rect.x0 >> rect.y0 >> rect.x1 >> rect.y1 >> steps;
        std::vector<size_t> expected;
        for (size_t o; values >> o; )
            expected.push_back(o);
        const std::vector<size_t> walked = elemBytes == 1 ? Walk<uint8_t>(width, height, rect, steps)
            : Walk<float>(width, height, rect, steps);
        EXPECT_EQ(Show(expected), Show(walked)) << line;
    }
    EXPECT_GT(walks, 40u);
}

// A 32 x 32 map: 33 x 33 elements in one full block, one right-edge block and two
// bottom blocks, in one allocation whose edge areas start zeroed.
TEST(BlockMap, EdgesOfThirtyTwoByThirtyTwo) {
    TBlockMap<float> map;
    map.Create(32, 32);
    ASSERT_EQ(4u, map.m_blocks.Count());
    const uint8_t * base = (const uint8_t *)map.m_blocks[0];
    const size_t block = 4096, w = 4;
    for (uint32_t y = 0; y < 32; ++y) {
        EXPECT_EQ(block + y * 32 * w, (size_t)((const uint8_t *)map.At(32, y) - base)) << y;   // right-edge area
        EXPECT_EQ(0.0f, *map.At(32, y));
    }
    for (uint32_t x = 0; x <= 32; ++x) {
        const size_t bottom = 2 * block + (x >> 5) * 32 * w + (x & 31) * w;
        EXPECT_EQ(bottom, (size_t)((const uint8_t *)map.At(x, 32) - base)) << x;
        EXPECT_EQ(0.0f, *map.At(x, 32));
    }
    // Full block elements are the owner's: writing them leaves the edges alone.
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x)
            *map.At(x, y) = 1;
    }
    EXPECT_EQ(0.0f, *map.At(32, 31));
    EXPECT_EQ(0.0f, *map.At(31, 32));
    map.Destroy();
    EXPECT_EQ(0u, map.m_blocks.Count());

    // cx a multiple of 32 needs a second bottom area: 33 bottom blocks.
    TBlockMap<uint8_t> wide;
    wide.Create(1024, 0);
    ASSERT_EQ(33u, wide.m_blocks.Count());
    EXPECT_EQ(1024u, (size_t)(wide.m_blocks[32] - wide.m_blocks[0]));
    *wide.At(1024, 0) = 9;                      // the corner, in the second area
    EXPECT_EQ(9, *wide.At(1024, 0));
}
