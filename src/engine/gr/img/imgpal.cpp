#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

namespace {

const unsigned CELLS_PER_AXIS = 15;
const unsigned CELLS          = CELLS_PER_AXIS * CELLS_PER_AXIS * CELLS_PER_AXIS;
const unsigned NODES          = 256 * 8 + CELLS;   // each entry in up to 8 cells, plus fills
const uint16_t NO_NODE        = 0xFFFF;

struct Node {
    uint16_t next;
    uint8_t  entry;
};

// Search state of one build: lists of candidate entries per cell of the colour cube.
struct Grid {
    uint16_t head[CELLS];
    Node     node[NODES];
    unsigned used;
    uint32_t square[256][256];   // (a - b)^2

    void Push (unsigned cell, uint8_t entry) {
        ASSERT(used < NODES);
        node[used].entry = entry;
        node[used].next  = head[cell];
        head[cell]       = (uint16_t)used++;
    }
};

unsigned Red (uint32_t c)   { return (c >> 16) & 0xFF; }
unsigned Green (uint32_t c) { return (c >> 8) & 0xFF; }
unsigned Blue (uint32_t c)  { return c & 0xFF; }

// The one or two cells covering an 8-bit component (neighbouring cells overlap by 16).
unsigned CoveringCells (unsigned c, unsigned out[2]) {
    const unsigned k = c / 16;
    unsigned count = 0;
    if (k >= 1)
        out[count++] = k - 1;
    if (k < CELLS_PER_AXIS)
        out[count++] = k;
    return count;
}

// The cell whose centre is nearest along one axis.
unsigned NearestCell (unsigned v) {
    return ((v + 8) >> 4) - (v > 7 ? 1 : 0) - (v > 247 ? 1 : 0);
}

uint32_t Distance (const Grid & grid, uint32_t entry, unsigned r, unsigned g, unsigned b) {
    return grid.square[Red(entry)][r] + grid.square[Green(entry)][g] + grid.square[Blue(entry)][b];
}

} // namespace

uint8_t * ImgPalBuildInverse (const uint32_t palette[256]) {
    ASSERT(palette);
    uint8_t * inverse = (uint8_t *)MEMALLOC(IMG_INVERSE_BYTES, 0);

    unsigned transparent = 0;
    for (unsigned i = 1; i < 256; ++i)
        if ((palette[i] >> 24) < (palette[transparent] >> 24))
            transparent = i;
    inverse[IMG_INVERSE_TRANSPARENT] = (uint8_t)transparent;

    bool anyOpaque = false;
    for (unsigned i = 0; i < 256; ++i)
        anyOpaque |= (palette[i] >> 24) >= 128;
    if (!anyOpaque) {
        // Nothing to match colours against: every colour takes the transparent entry.
        for (unsigned c = 0; c < 65536; ++c)
            inverse[c] = (uint8_t)transparent;
        return inverse;
    }

    Grid * grid = new Grid;
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b)
            grid->square[a][b] = (a - b) * (a - b);
    for (unsigned cell = 0; cell < CELLS; ++cell)
        grid->head[cell] = NO_NODE;
    grid->used = 0;

    // Lists are built by pushing to the front, so each holds falling indices.
    for (unsigned i = 0; i < 256; ++i) {
        const uint32_t entry = palette[i];
        if ((entry >> 24) < 128)
            continue;
        unsigned rc[2], gc[2], bc[2];
        const unsigned nr = CoveringCells(Red(entry), rc);
        const unsigned ng = CoveringCells(Green(entry), gc);
        const unsigned nb = CoveringCells(Blue(entry), bc);
        for (unsigned r = 0; r < nr; ++r)
            for (unsigned g = 0; g < ng; ++g)
                for (unsigned b = 0; b < nb; ++b)
                    grid->Push(rc[r] * 225 + gc[g] * 15 + bc[b], (uint8_t)i);
    }

    // An empty cell takes the one entry nearest its centre (a later entry wins a tie).
    for (unsigned cell = CELLS; cell--; ) {
        if (grid->head[cell] != NO_NODE)
            continue;
        const unsigned r = 16 * (cell / 225) + 16;
        const unsigned g = 16 * (cell / 15 % 15) + 16;
        const unsigned b = 16 * (cell % 15) + 16;
        uint32_t best     = UINT32_MAX;
        unsigned bestIndex = 0;
        for (unsigned i = 0; i < 256; ++i) {
            if ((palette[i] >> 24) < 128)
                continue;
            const uint32_t d = Distance(*grid, palette[i], r, g, b);
            if (d <= best) {
                best      = d;
                bestIndex = i;
            }
        }
        grid->Push(cell, (uint8_t)bestIndex);
    }

    for (unsigned c = 0; c < 65536; ++c) {
        const unsigned r = ImgUp5(c >> 11);
        const unsigned g = ImgUp6((c >> 5) & 0x3F);
        const unsigned b = ImgUp5(c & 0x1F);
        const unsigned cell = NearestCell(r) * 225 + NearestCell(g) * 15 + NearestCell(b);
        uint32_t best      = UINT32_MAX;
        unsigned bestIndex = 0;
        for (uint16_t n = grid->head[cell]; n != NO_NODE; n = grid->node[n].next) {
            const uint8_t entry = grid->node[n].entry;
            const uint32_t d    = Distance(*grid, palette[entry], r, g, b);
            if (d <= best) {                 // later in the list: the lower index wins
                best      = d;
                bestIndex = entry;
            }
        }
        inverse[c] = (uint8_t)bestIndex;
    }

    delete grid;
    return inverse;
}

void ImgPalFreeInverse (uint8_t * inverse) {
    ASSERT(inverse);
    MemFree(inverse);
}

bool ImgPalHasAlpha (const uint32_t palette[256]) {
    for (unsigned i = 0; i < 256; ++i)
        if ((palette[i] >> 24) != 255)
            return true;
    return false;
}
