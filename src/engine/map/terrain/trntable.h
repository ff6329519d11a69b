// The terrain's constant tables, built once by a static initialiser before the program's
// entry and read-only afterwards: the boxes of a chunk's quadtree (origin, size,
// neighbours, triangle bits, the order in which the leaf list visits children), the
// triangle tree of a 32-tile box (vertices, nodes, hypotenuse partners, the halves of
// every box for forced splits), and the reciprocal tables that keep divisions out of
// the DXT block encoders.
#pragma once
#include <cstdint>

namespace ITerrain {

// Boxes of a chunk's quadtree: box 0 of 32 tiles, then 4 of 16, 16 of 8, 64 of 4, 256 of
// 2 and 1024 of 1; the children of box p are 4p + 1 .. 4p + 4 (top-left, top-right,
// bottom-left, bottom-right).
const unsigned TERRAIN_BOXES       = 1365;
const unsigned TERRAIN_FIELD_BOXES = 341;       // those of 2 tiles and more: they can be split
const unsigned DXT_KEY_MAX         = 439;       // blue + 5 green + 3 red of RGB 565
const unsigned DXT_FACTOR_EXACT    = 0x8000;    // factors from here on quantise too coarsely

// The triangle tree of a 32-tile box: nodes 0 and 1 are its top-left and bottom-right
// halves (cut from the top-right to the bottom-left corner); the children of node t
// are 2t + 2 and 2t + 3, cut from t's right-angle corner to the middle of its
// hypotenuse. A box of B tiles uses the first 4 B^2 - 2 nodes, scaled.
const unsigned TRI_NODES    = 4094;
const unsigned TRI_VERTICES = 1089;             // the 33 x 33 grid
const unsigned TRI_GRID     = 33;

// Sides of a box, in the chunks' direction order.
const unsigned BOX_SIDES = 4;                   // left, right, top, bottom
const uint8_t  BORDER_LEFT = 1, BORDER_RIGHT = 2, BORDER_TOP = 4, BORDER_BOTTOM = 8;

struct TerrainTables {
    uint8_t  boxX[TERRAIN_BOXES];               // tile origin within the chunk
    uint8_t  boxY[TERRAIN_BOXES];
    uint8_t  boxSize[TERRAIN_BOXES];            // tiles
    uint16_t boxTriOffset[TERRAIN_BOXES];       // first bit of the box's triangle nodes
    // The box of the same size across each side: in this chunk, or where the side is the
    // chunk's border (boxBorder), the one on the far side of the neighbouring chunk.
    uint16_t boxNeighbour[TERRAIN_BOXES][BOX_SIDES];
    uint8_t  boxBorder[TERRAIN_BOXES];          // BORDER_* of the chunk edges it touches
    uint8_t  boxOrder[TERRAIN_FIELD_BOXES];     // child visiting order of the leaf list
    uint8_t  orderChildren[5][4];               // per order, the child positions (0 TL .. 3 BR)

    uint8_t  vertexX[TRI_VERTICES];             // 0..32, x right
    uint8_t  vertexY[TRI_VERTICES];             // 0..32, y down like tile rows
    uint16_t vertexIndex[TRI_GRID][TRI_GRID];   // [y][x]: the inverse
    uint16_t node[TRI_NODES][3];                // apex, then the ends of the hypotenuse
    uint16_t partner[TRI_NODES];                // the node across the hypotenuse (mirrored at the border)
    uint8_t  nodeOnBorder[TRI_NODES];           // some side lies on the box border
    uint8_t  nodeSize[TRI_NODES];               // tiles of the longer side of its bounds
    uint16_t path[TERRAIN_BOXES][2];            // box e's halves: the one at its left side, then the right

    uint16_t dxtFactor[DXT_KEY_MAX + 1];        // min(0x30000 / d, 0xFFFF); [0] = 1
    uint16_t dxtRound[DXT_KEY_MAX + 1];         // 0x8000 / factor
    uint32_t alphaRecip[256];                   // 0x70000 / i; [0] = 0
};

extern TerrainTables g_terrainTables;

void TerrainTablesInit ();

// A node's parent (node >= 2), and whether it has children in a box of B tiles.
inline unsigned TriParent (unsigned node) { return (node - 2) / 2; }

} // namespace ITerrain
