// The credits list: rows of four text ids, each in a category (2, 3 or 4), ordered by
// category. Game data: no rows until a game-data file gives them.
#pragma once
#include <cstdint>

const uint32_t CONST_CREDITS = 209;

struct ConstCredit {
    uint32_t category;      // 0: an empty row
    uint32_t texts[4];
};

// The next row of a category: a cursor of 0 starts at the category's first row, and
// each call moves the cursor on; null past the category's last row.
const ConstCredit * ConstCreditsGetNext (uint32_t category, uint32_t * cursor);
