// The terrain's constant tables.
#include <cstring>
#include "engine/map/terrain/trntable.h"
#include "engine/map/terrain/terrain.h"
#include "base/rtl/err.h"

namespace ITerrain {

TerrainTables g_terrainTables;

namespace {

const unsigned CHILDREN = 4;
const uint32_t DXT_LEVEL_SCALE = 0x30000;       // three levels in 16.16
const uint32_t ALPHA_LEVEL_SCALE = 0x70000;     // seven levels in 16.16
const uint16_t NONE = 0xFFFF;
const unsigned TRI_DEPTHS = 11;                 // 0..10: halves of one-tile boxes last
const unsigned APEX_NODES_MAX = 4;              // a vertex is the apex of at most four nodes

// Child positions: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
enum { TL, TR, BL, BR };

// The five orders in which a box's children are visited, and for each order of a
// parent the order of each of its children: the leaves of a fully split chunk then
// form one path of edge-adjacent boxes.
const uint8_t s_orders[5][4] = {
    { TL, TR, BR, BL },                         // box 0
    { BL, TL, TR, BR },
    { TR, BR, BL, TL },
    { BL, BR, TR, TL },
    { TR, TL, BL, BR },
};
const uint8_t s_childOrder[5][4] = {            // [parent order][TL, TR, BL, BR child]
    { 1, 1, 2, 2 },
    { 1, 1, 3, 4 },
    { 3, 4, 2, 2 },
    { 2, 3, 1, 3 },
    { 4, 2, 4, 1 },
};

struct CTablesInit {
    CTablesInit () { TerrainTablesInit(); }
} s_tablesInit;

unsigned NodeDepth (unsigned node) {
    unsigned depth = 0;
    for (unsigned first = 2; node >= first; first = 2 * first + 2)
        ++depth;
    return depth;
}

uint16_t VertexAt (TerrainTables & t, unsigned x, unsigned y, uint16_t * next) {
    ASSERT(x < TRI_GRID && y < TRI_GRID);
    uint16_t & index = t.vertexIndex[y][x];
    if (index == NONE) {
        ASSERT(*next < TRI_VERTICES);
        index = (*next)++;
        t.vertexX[index] = (uint8_t)x;
        t.vertexY[index] = (uint8_t)y;
    }
    return index;
}

// Which chunk-box line a side of the 32-tile box lies on: BORDER_* or 0.
uint8_t SideBorder (const TerrainTables & t, uint16_t a, uint16_t b) {
    const unsigned ax = t.vertexX[a], ay = t.vertexY[a], bx = t.vertexX[b], by = t.vertexY[b];
    if (ax == 0 && bx == 0)
        return BORDER_LEFT;
    if (ax == CHUNK_SIZE && bx == CHUNK_SIZE)
        return BORDER_RIGHT;
    if (ay == 0 && by == 0)
        return BORDER_TOP;
    if (ay == CHUNK_SIZE && by == CHUNK_SIZE)
        return BORDER_BOTTOM;
    return 0;
}

void BuildTriangleTables (TerrainTables & t) {
    memset(t.vertexIndex, 0xFF, sizeof(t.vertexIndex));
    uint16_t next = 0;
    static const uint8_t s_corners[5][2] = { { 0, 32 }, { 0, 0 }, { 32, 0 }, { 32, 32 }, { 16, 16 } };
    for (const auto & corner : s_corners)
        VertexAt(t, corner[0], corner[1], &next);
    const uint16_t roots[2][3] = { { 1, 2, 0 }, { 3, 0, 2 } };
    memcpy(t.node, roots, sizeof(roots));
    for (unsigned node = 0; 2 * node + 3 < TRI_NODES; ++node) {
        const uint16_t a = t.node[node][0], e1 = t.node[node][1], e2 = t.node[node][2];
        const unsigned sx = t.vertexX[e1] + t.vertexX[e2], sy = t.vertexY[e1] + t.vertexY[e2];
        ASSERT(sx % 2 == 0 && sy % 2 == 0);     // hypotenuses end on the grid down to depth 9
        const uint16_t m = VertexAt(t, sx / 2, sy / 2, &next);
        uint16_t * first = t.node[2 * node + 2], * second = t.node[2 * node + 3];
        const uint16_t even[3] = { m, e2, a }, odd[3] = { m, a, e1 };
        const bool evenDepth = NodeDepth(node) % 2 == 0;
        memcpy(first, evenDepth ? even : odd, sizeof(even));
        memcpy(second, evenDepth ? odd : even, sizeof(even));
    }
    ASSERT(next == TRI_VERTICES);

    // Partners: the other node of the same depth with the same hypotenuse, found by its
    // midpoint (doubled, so half-tile diagonals have one too); a hypotenuse on the box
    // border meets its mirror image on the opposite border.
    const unsigned KEY_SIDE = 2 * CHUNK_SIZE + 1;
    static uint16_t s_byMid[KEY_SIDE * KEY_SIDE];
    for (unsigned depth = 0, first = 0; depth < TRI_DEPTHS; ++depth, first = 2 * first + 2) {
        const unsigned end = 2 * first + 2;
        memset(s_byMid, 0xFF, sizeof(s_byMid));
        for (unsigned node = first; node < end; ++node) {
            const uint16_t e1 = t.node[node][1], e2 = t.node[node][2];
            const unsigned key = (t.vertexY[e1] + t.vertexY[e2]) * KEY_SIDE + t.vertexX[e1] + t.vertexX[e2];
            t.partner[node] = NONE;
            if (s_byMid[key] == NONE)
                s_byMid[key] = (uint16_t)node;
            else {
                t.partner[node] = s_byMid[key];
                t.partner[s_byMid[key]] = (uint16_t)node;
            }
        }
        for (unsigned node = first; node < end; ++node) {
            if (t.partner[node] != NONE)
                continue;
            const uint16_t e1 = t.node[node][1], e2 = t.node[node][2];
            unsigned mx = t.vertexX[e1] + t.vertexX[e2], my = t.vertexY[e1] + t.vertexY[e2];
            const uint8_t border = SideBorder(t, e1, e2);
            ASSERT(border);
            if (border & (BORDER_LEFT | BORDER_RIGHT))
                mx = 2 * CHUNK_SIZE - mx;
            else
                my = 2 * CHUNK_SIZE - my;
            const uint16_t mirror = s_byMid[my * KEY_SIDE + mx];
            ASSERT(mirror != NONE);
            t.partner[node] = mirror;
        }
    }

    for (unsigned node = 0; node < TRI_NODES; ++node) {
        const uint16_t * v = t.node[node];
        t.nodeOnBorder[node] = SideBorder(t, v[0], v[1]) || SideBorder(t, v[1], v[2]) || SideBorder(t, v[2], v[0]);
        unsigned x0 = CHUNK_SIZE, x1 = 0, y0 = CHUNK_SIZE, y1 = 0;
        for (unsigned k = 0; k < 3; ++k) {
            x0 = t.vertexX[v[k]] < x0 ? t.vertexX[v[k]] : x0;
            x1 = t.vertexX[v[k]] > x1 ? t.vertexX[v[k]] : x1;
            y0 = t.vertexY[v[k]] < y0 ? t.vertexY[v[k]] : y0;
            y1 = t.vertexY[v[k]] > y1 ? t.vertexY[v[k]] : y1;
        }
        t.nodeSize[node] = (uint8_t)(x1 - x0 > y1 - y0 ? x1 - x0 : y1 - y0);
    }
}

// The box of a size whose square holds tile (x, y).
unsigned BoxAt (const TerrainTables & t, unsigned x, unsigned y, unsigned size) {
    unsigned box = 0;
    while (t.boxSize[box] > size) {
        const unsigned half = t.boxSize[box] / 2;
        box = CHILDREN * box + 1 + (x >= t.boxX[box] + half ? 1 : 0) + (y >= t.boxY[box] + half ? 2 : 0);
    }
    return box;
}

void BuildBoxTables (TerrainTables & t) {
    t.boxX[0] = t.boxY[0] = 0;
    t.boxSize[0] = CHUNK_SIZE;
    t.boxTriOffset[0] = 0;
    for (unsigned parent = 0; CHILDREN * parent + CHILDREN < TERRAIN_BOXES; ++parent) {
        const unsigned size = t.boxSize[parent] / 2;
        for (unsigned k = 0; k < CHILDREN; ++k) {
            const unsigned child = CHILDREN * parent + 1 + k;
            t.boxX[child] = (uint8_t)(t.boxX[parent] + (k % 2) * size);
            t.boxY[child] = (uint8_t)(t.boxY[parent] + (k / 2) * size);
            t.boxSize[child] = (uint8_t)size;
            t.boxTriOffset[child] = (uint16_t)(t.boxTriOffset[parent] + k * 4 * size * size);
        }
    }
    const unsigned wrap = CHUNK_SIZE - 1;
    for (unsigned box = 0; box < TERRAIN_BOXES; ++box) {
        const unsigned x = t.boxX[box], y = t.boxY[box], s = t.boxSize[box];
        t.boxBorder[box] = (uint8_t)((x == 0 ? BORDER_LEFT : 0) | (x + s == CHUNK_SIZE ? BORDER_RIGHT : 0)
            | (y == 0 ? BORDER_TOP : 0) | (y + s == CHUNK_SIZE ? BORDER_BOTTOM : 0));
        // Across the border the coordinates wrap onto the neighbouring chunk's far side.
        t.boxNeighbour[box][0] = (uint16_t)BoxAt(t, (x - s) & wrap, y, s);
        t.boxNeighbour[box][1] = (uint16_t)BoxAt(t, (x + s) & wrap, y, s);
        t.boxNeighbour[box][2] = (uint16_t)BoxAt(t, x, (y - s) & wrap, s);
        t.boxNeighbour[box][3] = (uint16_t)BoxAt(t, x, (y + s) & wrap, s);
    }

    // The halves of every box in the tree of a box 0: cut from the top-right to the
    // bottom-left corner for box 0 and top-right or bottom-left children, else from the
    // top-left to the bottom-right; the half at the box's left side first.
    static uint16_t s_apexNodes[TRI_VERTICES][APEX_NODES_MAX];
    static uint8_t s_apexCount[TRI_VERTICES];
    memset(s_apexCount, 0, sizeof(s_apexCount));
    for (unsigned node = 0; node < TRI_NODES; ++node) {
        const uint16_t apex = t.node[node][0];
        ASSERT(s_apexCount[apex] < APEX_NODES_MAX);
        s_apexNodes[apex][s_apexCount[apex]++] = (uint16_t)node;
    }
    auto find = [&] (unsigned depth, unsigned ax, unsigned ay, unsigned bx, unsigned by, unsigned cx, unsigned cy) {
        const uint16_t apex = t.vertexIndex[ay][ax], b = t.vertexIndex[by][bx], c = t.vertexIndex[cy][cx];
        for (unsigned k = 0; k < s_apexCount[apex]; ++k) {
            const uint16_t node = s_apexNodes[apex][k];
            const uint16_t * v = t.node[node];
            if (NodeDepth(node) == depth && ((v[1] == b && v[2] == c) || (v[1] == c && v[2] == b)))
                return node;
        }
        ASSERT(!"No hypotenuse found\n");
        return NONE;
    };
    for (unsigned box = 0, level = 0, levelEnd = 1; box < TERRAIN_BOXES; ++box) {
        if (box == levelEnd) {
            ++level;
            levelEnd = CHILDREN * levelEnd + 1;
        }
        const unsigned x0 = t.boxX[box], y0 = t.boxY[box], x1 = x0 + t.boxSize[box], y1 = y0 + t.boxSize[box];
        const unsigned position = box ? (box - 1) % CHILDREN : (unsigned)TR;
        if (position == TR || position == BL) {
            t.path[box][0] = find(2 * level, x0, y0, x1, y0, x0, y1);     // upper-left
            t.path[box][1] = find(2 * level, x1, y1, x0, y1, x1, y0);     // lower-right
        }
        else {
            t.path[box][0] = find(2 * level, x0, y1, x0, y0, x1, y1);     // lower-left
            t.path[box][1] = find(2 * level, x1, y0, x0, y0, x1, y1);     // upper-right
        }
    }
}

void BuildVisitingOrders (TerrainTables & t) {
    memcpy(t.orderChildren, s_orders, sizeof(s_orders));
    t.boxOrder[0] = 0;
    for (unsigned parent = 0; CHILDREN * parent + CHILDREN < TERRAIN_FIELD_BOXES; ++parent) {
        for (unsigned k = 0; k < CHILDREN; ++k)
            t.boxOrder[CHILDREN * parent + 1 + k] = s_childOrder[t.boxOrder[parent]][k];
    }
}

void BuildReciprocals (TerrainTables & t) {
    t.dxtFactor[0] = 1;
    t.dxtRound[0] = 0x8000;
    for (unsigned d = 1; d <= DXT_KEY_MAX; ++d) {
        const uint32_t factor = DXT_LEVEL_SCALE / d;
        t.dxtFactor[d] = (uint16_t)(factor < 0xFFFF ? factor : 0xFFFF);
        t.dxtRound[d] = (uint16_t)(0x8000 / t.dxtFactor[d]);
    }
    t.alphaRecip[0] = 0;
    for (unsigned i = 1; i < 256; ++i)
        t.alphaRecip[i] = ALPHA_LEVEL_SCALE / i;
}

} // namespace

void TerrainTablesInit () {
    TerrainTables & t = g_terrainTables;
    BuildTriangleTables(t);
    BuildBoxTables(t);
    BuildVisitingOrders(t);
    BuildReciprocals(t);
}

} // namespace ITerrain
