// Chunk level of detail: the level of each chunk, the quadtree of boxes that
// subdivides it, the triangle trees of the leaf boxes, the splits that make box edges
// meet inside a chunk and across chunk borders, and the index list that is drawn.
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"

namespace ITerrain {

namespace {

// Edge types: bit 0x10 the vertical edges, 0x20 the horizontal ones.
const uint32_t EDGE_LEFT = 0x11, EDGE_RIGHT = 0x12, EDGE_TOP = 0x24, EDGE_BOTTOM = 0x28;
const uint32_t EDGE_VERTICAL = 0x10, EDGE_HORIZONTAL = 0x20;

// The camera distance (scaled) beyond which each texture quality leaves level 0.
const float s_levelThreshold[] = { 1535.69287109375f, 1535.69287109375f, 3071.69287109375f, 3071.69287109375f,
    3071.69287109375f };
const unsigned LOD_LEVEL_MAX = 3;
const float    DETAIL_MIN = 0.1f;
const float    DETAIL_MAX = 1e6f;
const float    METRIC_DISTANCE = 5000;          // units per metric unit at S = 1
const float    METRIC_FAR = 1e-13f;
const unsigned MERGE_ERROR_RANGE = 6;
const unsigned SPLIT_ERROR = 40;
const unsigned FULL_SPLIT_INDEXES = 4096;
const unsigned INDEXES_MAX = 6144;
const unsigned LEAF_ITEMS_MAX = 256;            // 31 items along each edge of a 32-tile box
const unsigned CHILDREN = 4;
const uint32_t BORDER_WALL_COLOUR = 0x6000FF00;
const uint32_t MIDDLE_WALL_COLOUR = 0x600F0FFF;
const float    WALL_HEIGHT = 50;
const float    WALL_HALF_THICKNESS = 12;

float s_detailScale = 1.0f;

struct ForcedSplit {
    uint32_t box, edge;
};
TArray<ForcedSplit> s_forced;                   // forced splits inside the chunk being worked on
EdgeRequestList     s_slots[DIRECTIONS];        // a chunk's previous edge requests while it is triangulated
uint16_t            s_indexes[INDEXES_MAX];

unsigned SideOfEdge (uint32_t edge) {
    switch (edge) {
        case EDGE_LEFT:   return DIRECTION_LEFT;
        case EDGE_RIGHT:  return DIRECTION_RIGHT;
        case EDGE_TOP:    return DIRECTION_UP;
        case EDGE_BOTTOM: return DIRECTION_DOWN;
        default:          ErrAssert("Unknown edge type.", __FILE__, __LINE__);
    }
    return 0;
}

uint32_t OppositeEdge (uint32_t edge) {
    // Indexed by side, so it relies on the directions running left, right, up, down from 0. The
    // same pairing lets the code below write the opposite side as side ^ 1.
    static const uint32_t s_opposite[DIRECTIONS] = { EDGE_RIGHT, EDGE_LEFT, EDGE_BOTTOM, EDGE_TOP };
    return s_opposite[SideOfEdge(edge)];
}

uint8_t BorderOfSide (unsigned side) {
    static const uint8_t s_border[DIRECTIONS] = { BORDER_LEFT, BORDER_RIGHT, BORDER_TOP, BORDER_BOTTOM };
    return s_border[side];
}

// Whether a node of a box's tree can be split there: all but its last level.
bool NodeCanSplit (unsigned box, unsigned node) {
    // The last level has 2 * size * size triangles, two per tile, and the levels above it have 2 *
    // size * size - 2 nodes together. For size 2, nodes 0 to 5 can split and 6 to 13 cannot.
    const unsigned size = g_terrainTables.boxSize[box];
    return node < 2 * size * size - 2;
}

float BoxError (const CChunk * chunk, unsigned box) {
    return box < TERRAIN_FIELD_BOXES ? chunk->m_errorField[box] : 0;
}

// Makes node exist in box's tree, splitting its ancestors as needed.
void NodeMakeExist (CChunkBox * state, unsigned box, unsigned node) {
    // Nodes 0 and 1 are the two halves of the box and end the recursion. Children come in pairs,
    // so both bits are set: when only the halves exist, asking for node 14 sets 2 and 3, then 6
    // and 7, then 14 and 15.
    if (node < 2 || state->TriExists(box, node))
        return;
    const unsigned parent = TriParent(node);
    NodeMakeExist(state, box, parent);
    state->TriSet(box, 2 * parent + 2);
    state->TriSet(box, 2 * parent + 3);
}

// Splits node; true when an ancestor had to be split first.
bool NodeSplit (CChunkBox * state, unsigned box, unsigned node) {
    ASSERT(!state->TriIsSplit(box, node) && "!triMap.IsTriSplit(triIndex)");
    ASSERT(NodeCanSplit(box, node));
    const bool ancestor = !state->TriExists(box, node);
    if (ancestor) {
        ASSERT(node >= 2 && "success");
        NodeMakeExist(state, box, node);
    }
    state->TriSet(box, 2 * node + 2);
    state->TriSet(box, 2 * node + 3);
    return ancestor;
}

// The child of a split node that touches the box border; where both do, the first
// for a vertical edge, the second for a horizontal one.
unsigned BorderChild (unsigned node, uint32_t edge) {
    const unsigned first = 2 * node + 2, second = first + 1;
    const bool firstOn = g_terrainTables.nodeOnBorder[first] != 0;
    const bool secondOn = g_terrainTables.nodeOnBorder[second] != 0;
    if (firstOn && secondOn)
        return edge & EDGE_VERTICAL ? first : second;
    return firstOn ? first : second;
}

CChunk * NeighbourChunk (const CChunk * chunk, unsigned side) {
    CChunk * neighbour = chunk->m_neighbours[side];
    return neighbour && neighbour->IsBuilt() ? neighbour : nullptr;
}

bool NeighbourInGrid (const CTerrain * terrain, const CChunk * chunk, unsigned side) {
    switch (side) {
        case DIRECTION_LEFT:  return chunk->m_x > 0;
        case DIRECTION_RIGHT: return chunk->m_x + 1 < terrain->gridDims.x;
        case DIRECTION_UP:    return chunk->m_y > 0;
        case DIRECTION_DOWN:  return chunk->m_y + 1 < terrain->gridDims.y;
        default:              ErrAssert("No valid case for switch variable 'direction'", __FILE__, __LINE__);
    }
    return false;
}

void EdgeListPush (EdgeRequestList * list, uint32_t box) {
    EdgeRequest * request = EdgeRequestAlloc();
    request->box = box;
    request->next = list->first;
    list->first = request;
    ++list->count;
}

void EdgeListFree (EdgeRequestList * list) {
    while (EdgeRequest * request = list->first) {
        list->first = request->next;
        EdgeRequestFree(request);
    }
    list->count = 0;
}

bool EdgeListHas (const EdgeRequestList & list, uint32_t box) {
    for (const EdgeRequest * request = list.first; request; request = request->next) {
        if (request->box == box)
            return true;
    }
    return false;
}

// A split of node in box forced an ancestor: the box of the same size across the edge
// the ancestor's hypotenuse lies on must match.
void RecordForced (CTerrain * terrain, CChunk * chunk, unsigned box, unsigned node) {
    ASSERT(box > 0);
    static const uint32_t s_edges[CHILDREN][2] = {      // [position][node parity]
        { EDGE_LEFT, EDGE_TOP },                        // top-left
        { EDGE_TOP, EDGE_RIGHT },                       // top-right
        { EDGE_BOTTOM, EDGE_LEFT },                     // bottom-left
        { EDGE_RIGHT, EDGE_BOTTOM },                    // bottom-right
    };
    // Children are numbered top-left, top-right, bottom-left, bottom-right from 4p + 1. Box 6
    // gives (6 - 1) % 4 = 1, top-right, and an even node then picks the top edge.
    const uint32_t edge = s_edges[(box - 1) % CHILDREN][node % 2];
    const unsigned side = SideOfEdge(edge);
    const TerrainTables & t = g_terrainTables;
    const unsigned across = t.boxNeighbour[box][side];
    if (!(t.boxBorder[box] & BorderOfSide(side))) {
        // A split box across already has its corners as vertices. Otherwise the demand waits in
        // s_forced until the caller has done its own splits; ApplyForced drops it if the box turns
        // out to exist.
        if (!chunk->m_boxes[0].BoxIsSplit(across))
            s_forced.Add({ across, OppositeEdge(edge) });
        return;
    }
    if (!NeighbourInGrid(terrain, chunk, side))
        return;
    EdgeListPush(&chunk->m_edgeRequests[side], across);
    CChunk * neighbour = NeighbourChunk(chunk, side);
    if (!neighbour)
        return;
    // The bit tells the neighbour that this chunk holds requests for it, so ChunkSendEdges can
    // have them applied again after the neighbour's triangles are rebuilt. m_splitsToBeSent keeps
    // the side to one waiting queue entry, however many requests pile up before it is handled.
    neighbour->m_pendingEdges |= (uint8_t)(1 << (side ^ 1));
    if (!(chunk->m_splitsToBeSent & (1 << side))) {
        chunk->m_splitsToBeSent |= (uint8_t)(1 << side);
        terrain->update.edgeRequests.Add({ chunk->m_x, chunk->m_y, side });
    }
}

// Splits the tree of the leaf holding box target so that the target's side `edge`
// has the vertices of its ends.
void ApplyForced (CTerrain * terrain, CChunk * chunk, unsigned target, uint32_t edge) {
    CChunkBox * state = &chunk->m_boxes[0];
    // If the target exists, its corners are vertices already and there is nothing to do. Otherwise
    // the triangles to cut are in the tree of the leaf that covers it.
    const unsigned leaf = state->NearestExisting(target);
    if (leaf == target || state->BoxIsSplit(leaf))
        return;
    ASSERT(leaf < target && "leafBoxIndex < boxIndex");
    const unsigned parent = (target - 1) / CHILDREN;
    unsigned digits[CHUNK_SIZE_LOG2];
    unsigned depth = 0;
    // Collects the child numbers from parent up to the leaf; read back in reverse they give
    // parent's index as if the leaf were the root. With leaf 1 and target 30, parent is 7, its
    // digit is (7 - 1) % 4 = 2, and path becomes 3.
    for (unsigned box = parent; box != leaf; box = (box - 1) / CHILDREN) {
        ASSERT(depth < CHUNK_SIZE_LOG2 && "pathPtr - s_path < CHUNK_SIZE_LOG2");
        digits[depth++] = (box - 1) % CHILDREN;
    }
    unsigned path = 0;
    while (depth--)
        path = CHILDREN * path + digits[depth] + 1;
    // Halves cut top-right to bottom-left (the leaf's own tree, top-right and
    // bottom-left children) or top-left to bottom-right (the other children).
    const bool crossCut = parent == leaf || parent % CHILDREN == 2 || parent % CHILDREN == 3;
    const bool firstHalf = crossCut ? (edge == EDGE_LEFT || edge == EDGE_TOP) : (edge == EDGE_LEFT || edge == EDGE_BOTTOM);
    const unsigned half = g_terrainTables.path[path][firstHalf ? 0 : 1];
    // Two tree levels halve the box side, so the grandparent of half is a half of the box one size
    // up; nodes 0 to 5 have no grandparent. While it is unsplit, the same edge of that larger box
    // is cut first, so that the cuts go from coarse to fine.
    if (half > 5 && !state->TriIsSplit(leaf, TriParent(TriParent(half))))
        ApplyForced(terrain, chunk, parent, edge);
    if (!state->TriIsSplit(leaf, half)) {
        NodeSplit(state, leaf, half);
        // The partner is the triangle on the other side of the edge that is cut; left whole, it
        // would not share the new vertex and a crack could open. If it did not exist yet, its
        // ancestors were cut as well and another box may have to follow.
        const unsigned partner = g_terrainTables.partner[half];
        if (!state->TriIsSplit(leaf, partner) && NodeSplit(state, leaf, partner))
            RecordForced(terrain, chunk, parent, half);
    }
    // Cutting half through the middle of its diagonal leaves two quarters, each with one edge of
    // parent as its longest side. Splitting the quarter on the wanted edge puts a vertex in the
    // middle of that edge, which is an end of the target's side. With half 0 in the leaf's own
    // tree, the left edge takes node 2 and the top edge node 3.
    const unsigned quarter = 2 * half + 2;
    const bool horizontal = (edge & EDGE_HORIZONTAL) != 0;
    const unsigned child = (horizontal && crossCut) || (!horizontal && !crossCut) ? quarter + 1 : quarter;
    if (!state->TriIsSplit(leaf, child))
        NodeSplit(state, leaf, child);
}

// One step of TriangulateLeaf: node is a triangle in the leaf's tree that covers half of box, and
// edge is the side of box being followed. The box may lie below the leaf and need not exist in the
// chunk's own map.
struct LeafItem {
    uint16_t node, box;
    uint32_t edge;
};

// Triangulates leaf box `leaf`: its two halves, split along each edge as far as the
// boxes across that edge are split.
void TriangulateLeaf (CTerrain * terrain, CChunk * chunk, unsigned leaf) {
    const TerrainTables & t = g_terrainTables;
    CChunkBox * state = &chunk->m_boxes[0];
    state->TriClearBox(leaf);
    if (t.boxSize[leaf] == 1)
        return;
    LeafItem items[LEAF_ITEMS_MAX];
    unsigned head = 0, tail = 0;
    // Each half owns two edges: node 0 left and top, node 1 right and bottom. The array works as a
    // queue, so the coarse cuts along all four edges come before the finer ones.
    items[tail++] = { 0, (uint16_t)leaf, EDGE_LEFT };
    items[tail++] = { 0, (uint16_t)leaf, EDGE_TOP };
    items[tail++] = { 1, (uint16_t)leaf, EDGE_RIGHT };
    items[tail++] = { 1, (uint16_t)leaf, EDGE_BOTTOM };
    while (head < tail) {
        const LeafItem item = items[head++];
        const unsigned side = SideOfEdge(item.edge);
        const CChunk * acrossChunk = chunk;
        if (t.boxBorder[item.box] & BorderOfSide(side))
            acrossChunk = NeighbourChunk(chunk, side);
        // A split box across has a vertex in the middle of the shared edge that this side must
        // have too. An unsplit one, or no built chunk there, ends the walk along this stretch.
        if (!acrossChunk || !acrossChunk->m_boxes[0].BoxIsSplit(t.boxNeighbour[item.box][side]))
            continue;
        if (!state->TriIsSplit(leaf, item.node))
            NodeSplit(state, leaf, item.node);
        const unsigned chosen = BorderChild(item.node, item.edge);
        const unsigned partner = t.partner[item.node];
        if (!state->TriIsSplit(leaf, partner) && NodeSplit(state, leaf, partner))
            RecordForced(terrain, chunk, item.box, item.node);
        if (!state->TriIsSplit(leaf, chosen))
            NodeSplit(state, leaf, chosen);
        const unsigned taken = 2 * chosen + 2;
        if (t.boxSize[item.box] == 2)
            continue;
        ASSERT(tail + 2 <= LEAF_ITEMS_MAX);
        const unsigned b = CHILDREN * item.box;
        unsigned first = 0, second = 0;
        switch (item.edge) {
            // The sub-boxes are listed in the order in which the two children of chosen run along
            // the edge, so that taken goes with first and taken + 1 with second. A swapped pair
            // would test one half of the edge and cut the other.
            case EDGE_LEFT:   first = b + 3; second = b + 1; break;
            case EDGE_RIGHT:  first = b + 2; second = b + 4; break;
            case EDGE_TOP:    first = b + 1; second = b + 2; break;
            case EDGE_BOTTOM: first = b + 4; second = b + 3; break;
            default:          ErrAssert("No valid case for switch variable 'edge'", __FILE__, __LINE__);
        }
        items[tail++] = { (uint16_t)taken, (uint16_t)first, item.edge };
        items[tail++] = { (uint16_t)(taken + 1), (uint16_t)second, item.edge };
    }
}

// Distance in units of 5000 at scale 1, plus a fourth-power term that only tells far away: 5000
// gives about 1.01, but 20000 gives 7.2 instead of 4.
float CornerMetric (float x, float y, float z, const MathVec3 & eye) {
    const float dx = x - eye.x, dy = y - eye.y, dz = z - eye.z;
    const float dist2 = dx * dx + dy * dy + dz * dz;
    const float dist = dist2 > 0 ? MathSqrt(dist2) : 0;
    return (dist + METRIC_FAR * dist2 * dist2) * MathRecip(s_detailScale * METRIC_DISTANCE);
}

// Decides the first box state from the camera and the box errors; edges receives the
// chunk edges whose boxes split or merged against the previous state.
bool BoxDecision (CChunk * chunk, const MathVec3 & eye, unsigned * edges) {
    const TerrainTables & t = g_terrainTables;
    CChunkBox & state = chunk->m_boxes[0];
    const CChunkBox & previous = chunk->m_boxes[1];
    state.ClearBoxes();
    const float x0 = chunk->m_worldX0, y1 = chunk->m_worldY1;
    const float mTL = CornerMetric(x0, y1, chunk->m_corners[0], eye);
    const float mTR = CornerMetric(x0 + CHUNK_DIST, y1, chunk->m_corners[1], eye);
    const float mBL = CornerMetric(x0, y1 - CHUNK_DIST, chunk->m_corners[2], eye);
    const float mBR = CornerMetric(x0 + CHUNK_DIST, y1 - CHUNK_DIST, chunk->m_corners[3], eye);
    uint16_t stack[TERRAIN_FIELD_BOXES];
    unsigned depth = 0;
    stack[depth++] = 0;
    while (depth) {
        const unsigned box = stack[--depth];
        const unsigned size = t.boxSize[box];
        ASSERT(size >= 2 && "boxSize >= 2");
        const float u = (float)t.boxX[box] / CHUNK_SIZE, v = (float)t.boxY[box] / CHUNK_SIZE;
        const float top = mTL + (mTR - mTL) * u, bottom = mBL + (mBR - mBL) * u;
        const float value = (top + (bottom - top) * v) * (2.0f / 3);
        // Far beyond any box: the whole chunk.
        const unsigned whole = value >= 0 && value < CHUNK_SIZE ? MathFloorToUnsigned(value) : CHUNK_SIZE;
        // wanted is the smallest power of two above whole: 0 gives 1, 1 gives 2, 3 gives 4 and 4
        // gives 8. target becomes the first descendant of box with that size, so from size 32 and
        // wanted 8, box 0 leads to 1 and then 5.
        unsigned target = box, wanted = 1u << MathHighBitPos(2 * whole + 1);
        if (wanted >= size)
            wanted = size;
        else {
            for (unsigned s = size; s > wanted; s /= 2)
                target = CHILDREN * target + 1;
            // Merge up while the four siblings are as good as their parent.
            while (wanted < size) {
                const unsigned parent = (target - 1) / CHILDREN;
                const unsigned e = (unsigned)BoxError(chunk, parent);
                bool merge = true;
                // The subtraction is unsigned, so a sibling with a larger error than its parent
                // wraps to a huge number and blocks the merge: parent 10 and child 4 pass, parent
                // 10 and child 12 do not. Single tiles have error 0, so their parent needs an
                // error below 7.
                for (unsigned s = target; s < target + CHILDREN; ++s)
                    merge = merge && e - (unsigned)BoxError(chunk, s) <= MERGE_ERROR_RANGE;
                if (!merge)
                    break;
                target = parent;
                wanted *= 2;
            }
        }
        // Distance alone would leave the box whole; an error above 40 still splits it by one
        // level.
        if (wanted == size && BoxError(chunk, box) > SPLIT_ERROR)
            wanted = size / 2;
        // Only one level is split here even when wanted is much smaller: the children go on the
        // stack and decide anew with the metric at their own corners.
        if (wanted < size) {
            if (!state.BoxIsSplit(box)) {
                state.BoxSplit(box);
                if (!previous.BoxIsSplit(box))
                    *edges |= t.boxBorder[box];
            }
            // Children of a two-tile box are single tiles and end there. Pushing the last child
            // first has the first one visited next. This fixed order also gives equal sets of
            // splits equal signatures, since the signature in BoxSplit depends on order.
            if (size > 2) {
                for (unsigned k = CHILDREN; k; --k)
                    stack[depth++] = (uint16_t)(CHILDREN * box + k);
            }
        }
        else if (previous.BoxIsSplit(box))
            *edges |= t.boxBorder[box];
    }
    return !state.SameState(previous);
}

// A base of 200 and about 1.4 per leaf, in 1/1024 steps, at most 1000: one leaf costs 201, 100
// leaves cost 339.
int64_t TriangulateCost (uint32_t leaves) {
    const int64_t cost = (1433 * (int64_t)leaves + 204800) >> 10;
    return cost < 1000 ? cost : 1000;
}

int64_t ModelCost (uint32_t leaves) {
    const int64_t cost = (int64_t)leaves + 100;
    return cost < 1000 ? cost : 1000;
}

CChunk * ChunkAt (CTerrain * terrain, const ChunkCoord & coord) {
    return ChunkMgrGet(&terrain->m_mgr, coord.x, coord.y);
}

// One wall per segment of a line of border vertices: 6 vertices, {x, y, z, colour}.
struct WallVertex {
    float    x, y, z;
    uint32_t colour;
};

// Adds CHUNK_SIZE flat strips, 24 units wide, that follow the terrain heights less 50. Rows count
// from the top of the map, so y falls as ay grows.
void AddWalls (TArray<WallVertex> * out, const CTerrain * terrain, uint32_t x0, uint32_t y0, bool alongX,
    uint32_t colour) {
    const TerrainRect & rect = terrain->mapRect;
    for (unsigned k = 0; k < CHUNK_SIZE; ++k) {
        const uint32_t ax = alongX ? x0 + k : x0, ay = alongX ? y0 : y0 + k;
        const uint32_t bx = alongX ? ax + 1 : ax, by = alongX ? ay : ay + 1;
        const float ha = TerrainHeightAt(terrain, ax, ay) - WALL_HEIGHT, hb = TerrainHeightAt(terrain, bx, by) - WALL_HEIGHT;
        const float offX = alongX ? 0 : WALL_HALF_THICKNESS, offY = alongX ? WALL_HALF_THICKNESS : 0;
        const float pax = rect.x0 + XY_DIST * ax, pay = rect.y1 - XY_DIST * ay;
        const float pbx = rect.x0 + XY_DIST * bx, pby = rect.y1 - XY_DIST * by;
        const WallVertex quad[6] = {
            { pax - offX, pay - offY, ha, colour }, { pbx - offX, pby - offY, hb, colour },
            { pax + offX, pay + offY, ha, colour }, { pax + offX, pay + offY, ha, colour },
            { pbx - offX, pby - offY, hb, colour }, { pbx + offX, pby + offY, hb, colour },
        };
        out->AddRange(quad, ARRSIZE(quad));
    }
}

// Whether a chunk row or column is the second from either border without lying on one.
bool SecondFromBorder (uint32_t at, uint32_t count) {
    return at > 0 && at + 1 < count && (at == 1 || at + 2 == count);
}

} // namespace

//===========================================================================
// Settings and levels
//===========================================================================
float TerrainGetDetailScale () {
    return s_detailScale;
}

} // namespace ITerrain

// The scale is shared by all terrains and changes even with a null terrain; a given terrain is
// also flagged so that its levels are evaluated again. A detail of 2 gives a scale of 0.5. A value
// that is not a number fails the first comparison and ends as 0.1.
void TerrainSetDetail (CTerrain * terrain, float detail) {
    // Not finite or absurd: the nearest sane detail.
    const float clamped = detail >= ITerrain::DETAIL_MIN ? (detail < ITerrain::DETAIL_MAX ? detail : ITerrain::DETAIL_MAX)
        : ITerrain::DETAIL_MIN;
    ITerrain::s_detailScale = MathRecip(clamped);
    if (terrain)
        ITerrain::TerrainCheck(terrain)->update.flags |= ITerrain::UPDATE_FLAG_EVALUATE;
}

namespace ITerrain {

void ChunkEvaluateLevel (CChunk * chunk, const CTerrain * terrain, const MathVec3 & eye, uint32_t * changes) {
    const float x0 = chunk->m_worldX0, x1 = x0 + CHUNK_DIST, y1 = chunk->m_worldY1, y0 = y1 - CHUNK_DIST;
    // Distance from the eye to the chunk's square, per axis and 0 within it; height plays no part.
    // The larger axis counts, so 300 in x and 400 in y give 400, not 500.
    const float dx = eye.x > x1 ? eye.x - x1 : eye.x < x0 ? x0 - eye.x : 0;
    const float dy = eye.y > y1 ? eye.y - y1 : eye.y < y0 ? y0 - eye.y : 0;
    const float distance = MathMaxFloat(dx, dy) * s_detailScale;
    chunk->m_lodDistance = distance;
    const unsigned quality = terrain->tex.quality;
    ASSERT(quality < ARRSIZE(s_levelThreshold));
    unsigned level = 0;
    // Within the threshold, beyond is 0 and the level stays 0. Past it, each started chunk length
    // adds a level up to 3: 0.4 lengths give 1, 1.2 give 2, 2.5 give 3.
    if (distance != 0) {
        const float beyond = MathMaxFloat(distance - s_levelThreshold[quality], 0.0f) / CHUNK_DIST;
        level = beyond < LOD_LEVEL_MAX ? MathCeilToUnsigned(beyond) : LOD_LEVEL_MAX;
    }
    const uint32_t LEVEL_FLAGS = CHUNK_FLAG_LEVEL_ZERO | CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_DETAIL_PENDING;
    const bool wasLevelZero = chunk->FlagTest(CHUNK_FLAG_LEVEL_ZERO);
    const bool levelChanged = chunk->m_lodLevel != (int32_t)level;
    // From quality 2 on, entering or leaving level 0 also sets or clears the full-detail flag. It
    // is reported as LOD_CHANGED_FULL, for which TerrainEvaluateLevels queues a build. Moves
    // between the other levels, and all moves at lower qualities, are LOD_CHANGED_LEVEL and need
    // only a new texture.
    if (quality >= 2) {
        if (!level) {
            if (!chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL))
                chunk->FlagSet(CHUNK_FLAG_DETAIL_PENDING);
            chunk->FlagSet(CHUNK_FLAG_LEVEL_ZERO | CHUNK_FLAG_FULL_DETAIL);
            *changes = wasLevelZero ? 0 : LOD_CHANGED_FULL;
        }
        else {
            chunk->FlagClear(LEVEL_FLAGS);
            *changes = wasLevelZero ? LOD_CHANGED_FULL : levelChanged ? LOD_CHANGED_LEVEL : 0;
        }
    }
    else {
        chunk->FlagClear(LEVEL_FLAGS);
        if (!level)
            chunk->FlagSet(CHUNK_FLAG_LEVEL_ZERO);
        *changes = levelChanged ? LOD_CHANGED_LEVEL : 0;
    }
    chunk->m_lodLevel = (int32_t)level;
}

// Puts the chunk on the coarsest level without reporting a change. With the flags cleared, the
// next evaluation that finds level 0 at quality 2 or above reports a full change and so asks for a
// build.
void ChunkHoldCoarse (CChunk * chunk) {
    chunk->FlagClear(CHUNK_FLAG_LEVEL_ZERO | CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_DETAIL_PENDING);
    chunk->m_lodLevel = LOD_LEVEL_MAX;
}

void TerrainEvaluateLevels (CTerrain * terrain, const MathVec3 & eye, const MapTileRect & rect) {
    CUpdate & update = terrain->update;
    CTaskQueues & tasks = terrain->tasks;
    update.flags &= ~UPDATE_FLAG_EVALUATE;
    // Tasks queued by the evaluation form a request of their own, after all queued
    // work: joined to a request whose decimation already began they would wait
    // behind it with no decimation left to follow them.
    if (tasks.m_total)
        ++update.requestCounter;
    const uint32_t key = update.requestCounter;
    bool anyBuilt = false;
    CChunkIter iter;
    ChunkMgrBeginRect(&terrain->m_mgr, rect, &iter);
    CChunk * chunk;
    while (iter.Next(&chunk)) {
        if (!chunk || !chunk->IsBuilt())
            continue;
        anyBuilt = true;
        uint32_t changes = 0;
        ChunkEvaluateLevel(chunk, terrain, eye, &changes);
        // The build brings the predecimate and texture tasks with it. Their flags are set at once,
        // so the test on the predecimate flag below does not add that task twice.
        if ((changes & LOD_CHANGED_FULL) && !chunk->FlagTest(CHUNK_FLAG_QUEUED_BUILD)) {
            chunk->FlagSet(CHUNK_FLAG_QUEUED_BUILD | CHUNK_FLAG_QUEUED_PREDECIMATE | CHUNK_FLAG_QUEUED_TEXTURE);
            TaskAdd(&tasks, TASK_BUILD, key, chunk->m_x, chunk->m_y);
            TaskAdd(&tasks, TASK_PREDECIMATE, key, chunk->m_x, chunk->m_y);
            TaskAdd(&tasks, TASK_TEXTURE, key, chunk->m_x, chunk->m_y);
        }
        else if ((changes & LOD_CHANGED_LEVEL) && !chunk->FlagTest(CHUNK_FLAG_QUEUED_TEXTURE)) {
            chunk->FlagSet(CHUNK_FLAG_QUEUED_TEXTURE);
            TaskAdd(&tasks, TASK_TEXTURE, key, chunk->m_x, chunk->m_y);
        }
        if (!chunk->FlagTest(CHUNK_FLAG_QUEUED_PREDECIMATE)) {
            chunk->FlagSet(CHUNK_FLAG_QUEUED_PREDECIMATE);
            TaskAdd(&tasks, TASK_PREDECIMATE, key, chunk->m_x, chunk->m_y);
        }
    }
    if (anyBuilt)
        TaskAddDecimate(&tasks, TASK_DECIMATE, key);
}

// The flag doubles as the mark that the chunk is on the matching list, so a second call before it
// is cleared adds nothing. The lists hold coordinates, not pointers: the decimation passes look
// the chunk up again and skip one that is gone.
void UpdateListAdd (CTerrain * terrain, CChunk * chunk, uint32_t flag) {
    if (chunk->FlagTest(flag))
        return;
    chunk->FlagSet(flag);
    CUpdate & update = terrain->update;
    const ChunkCoord coord = { chunk->m_x, chunk->m_y };
    switch (flag) {
        case CHUNK_FLAG_AWAITING_TRIANGULATION: update.triangulationList.Add(coord); break;
        case CHUNK_FLAG_AWAITING_MODELING:      update.modelingList.Add(coord); break;
        case CHUNK_FLAG_AWAITING_INSTALL:       update.installList.Add(coord); break;
        default: ErrAssert("No valid case for switch variable 'flag'", __FILE__, __LINE__);
    }
}

//===========================================================================
// The box pass (predecimate)
//===========================================================================
void ChunkBoxPass (CTerrain * terrain, CChunk * chunk, const MathVec3 & eye) {
    CChunkBox & first = chunk->m_boxes[0];
    CChunkBox & second = chunk->m_boxes[1];
    // The second state becomes the record of what was there before, leaf list included, and the
    // first is then decided anew. MoveLeaves empties the first state's list, which BuildLeafList
    // fills again in ChunkTriangulate.
    second.CopyState(first);
    second.MoveLeaves(&first);
    bool changed = false;
    unsigned edges = 0;
    if (chunk->FlagTest(CHUNK_FLAG_LEVEL_ZERO)) {
        first.FullSplit();
        changed = !first.SameState(second);
        edges = changed ? 15 : 0;
    }
    else
        changed = BoxDecision(chunk, eye, &edges);
    ASSERT(!chunk->m_splitsToBeSent);
    if (chunk->FlagTest(CHUNK_FLAG_REBUILT)) {
        chunk->FlagClear(CHUNK_FLAG_REBUILT);
        changed = true;
    }
    // A chunk flagged as new alerts all four sides, since neighbours triangulated without it have
    // matched nothing along that border.
    if (chunk->FlagTest(CHUNK_FLAG_NEW))
        edges = 15;
    if (changed) {
        // Until ChunkTriangulate has run, the first state has new boxes without triangles to fit
        // them, so the chunk goes on using the second. If nothing changed, the leaf list moves
        // back instead.
        chunk->m_boxInUse = &second;
        UpdateListAdd(terrain, chunk, CHUNK_FLAG_AWAITING_TRIANGULATION);
    }
    else
        first.MoveLeaves(&second);
    // TriangulateLeaf reads the boxes across a border, so a neighbour must be triangulated again
    // when the boxes along the common edge split or merge.
    for (unsigned side = 0; side < DIRECTIONS; ++side) {
        if (!(edges & BorderOfSide(side)))
            continue;
        if (CChunk * neighbour = NeighbourChunk(chunk, side))
            UpdateListAdd(terrain, neighbour, CHUNK_FLAG_AWAITING_TRIANGULATION);
    }
}

//===========================================================================
// Decimation: triangulation, stitching, index lists
//===========================================================================
void ChunkTriangulate (CTerrain * terrain, CChunk * chunk) {
    ASSERT(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));
    CChunkBox & first = chunk->m_boxes[0];
    first.BuildLeafList();
    // The previous requests are set aside in s_slots, which takes over their nodes, and new ones
    // are collected from an empty list. The neighbour's pending bit for this side is cleared as
    // well; RecordForced sets it again if a request comes up.
    for (unsigned side = 0; side < DIRECTIONS; ++side) {
        ASSERT(!s_slots[side].count && "!m_count");
        s_slots[side] = chunk->m_edgeRequests[side];
        chunk->m_edgeRequests[side] = {};
        if (CChunk * neighbour = chunk->m_neighbours[side])
            neighbour->m_pendingEdges &= (uint8_t)~(1 << (side ^ 1));
    }
    // A level 0 chunk has its box and triangle bits all set by FullSplit, so there is nothing left
    // to cut, and its request lists stay empty.
    if (!chunk->FlagTest(CHUNK_FLAG_LEVEL_ZERO)) {
        s_forced.Clear();
        uint16_t leaves[CHUNK_BOX_LEAVES_MAX];
        const unsigned count = first.GetLeaves(leaves);
        for (unsigned k = 0; k < count; ++k)
            TriangulateLeaf(terrain, chunk, leaves[k]);
        // ApplyForced can append to s_forced, so the count is read again each round and the entry
        // is copied out first. The loop ends when no cut forces another.
        for (unsigned k = 0; k < s_forced.Count(); ++k) {
            const ForcedSplit split = s_forced[k];
            ApplyForced(terrain, chunk, split.box, split.edge);
        }
    }
    for (unsigned side = 0; side < DIRECTIONS; ++side) {
        CChunk * neighbour = NeighbourChunk(chunk, side);
        const EdgeRequestList & fresh = chunk->m_edgeRequests[side];
        if (neighbour && !neighbour->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            // Splits the neighbour made for this chunk and no longer needs: undone there.
            bool stale = fresh.count < s_slots[side].count;
            for (const EdgeRequest * request = s_slots[side].first; request && !stale; request = request->next)
                stale = !EdgeListHas(fresh, request->box);
            if (stale)
                UpdateListAdd(terrain, neighbour, CHUNK_FLAG_AWAITING_TRIANGULATION);
        }
        EdgeListFree(&s_slots[side]);
    }
    chunk->FlagClear(CHUNK_FLAG_NEW | CHUNK_FLAG_AWAITING_TRIANGULATION);
    chunk->m_boxInUse = &first;
    chunk->m_boxes[1].ReleaseLeaves();
    UpdateListAdd(terrain, chunk, CHUNK_FLAG_AWAITING_MODELING);
    UpdateListAdd(terrain, chunk, CHUNK_FLAG_AWAITING_INSTALL);
    // TriClearBox has wiped the cuts that neighbours had asked for here, so their requests are
    // queued to be stitched in again.
    ChunkSendEdges(terrain, chunk);
}

void ChunkSendEdges (CTerrain * terrain, CChunk * chunk) {
    for (unsigned side = 0; side < DIRECTIONS; ++side) {
        if (!(chunk->m_pendingEdges & (1 << side)))
            continue;
        CChunk * neighbour = NeighbourChunk(chunk, side);
        if (!neighbour || neighbour->m_splitsToBeSent & (1 << (side ^ 1)))
            continue;
        neighbour->m_splitsToBeSent |= (uint8_t)(1 << (side ^ 1));
        terrain->update.edgeRequests.Add({ neighbour->m_x, neighbour->m_y, side ^ 1 });
    }
}

void ChunkStitch (CTerrain * terrain, CChunk * chunk, CChunk * neighbour, uint32_t direction) {
    ASSERT(direction < DIRECTIONS && "direction < DIRECTIONS");
    static const uint32_t s_facing[DIRECTIONS] = { EDGE_RIGHT, EDGE_LEFT, EDGE_BOTTOM, EDGE_TOP };
    chunk->m_splitsToBeSent &= (uint8_t)~(1 << direction);
    s_forced.Clear();
    // The stored boxes are already numbered in the neighbour's own quadtree, and the edge is the
    // one facing this chunk. Cuts that spread further are recorded for the neighbour: inside it
    // through s_forced, beyond its borders in its own request lists, which can queue more
    // stitching.
    for (const EdgeRequest * request = chunk->m_edgeRequests[direction].first; request; request = request->next)
        ApplyForced(terrain, neighbour, request->box, s_facing[direction]);
    for (unsigned k = 0; k < s_forced.Count(); ++k) {
        const ForcedSplit split = s_forced[k];
        ApplyForced(terrain, neighbour, split.box, split.edge);
    }
    UpdateListAdd(terrain, neighbour, CHUNK_FLAG_AWAITING_MODELING);
    UpdateListAdd(terrain, neighbour, CHUNK_FLAG_AWAITING_INSTALL);
}

void ChunkBuildIndices (CChunk * chunk) {
    ASSERT(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING));
    ASSERT(!chunk->m_indexBuffer.indices);
    chunk->FlagClear(CHUNK_FLAG_AWAITING_MODELING);
    // A full-detail chunk gets only a count here and no index list of its own.
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        chunk->m_indexBuffer.indexCount = FULL_SPLIT_INDEXES;
        return;
    }
    const TerrainTables & t = g_terrainTables;
    const CChunkBox & state = *chunk->m_boxInUse;
    uint16_t leaves[CHUNK_BOX_LEAVES_MAX];
    const unsigned count = state.GetLeaves(leaves);
    unsigned indexCount = 0, largest = 0;
    uint16_t stack[2 * 11 + 2];                 // one pending sibling per level
    for (unsigned k = 0; k < count; ++k) {
        const unsigned leaf = leaves[k];
        const unsigned size = t.boxSize[leaf];
        // The shared tree is laid out at chunk scale and shifted down to the leaf's size. For a
        // leaf a quarter of the chunk wide, shift is 2, so a vertexX of 16 ends up 4 past the
        // leaf's left side.
        const unsigned shift = CHUNK_SIZE_LOG2 - MathHighBitPos(size);
        const unsigned ox = t.boxX[leaf], oy = t.boxY[leaf];
        unsigned depth = 0;
        stack[depth++] = 1;
        stack[depth++] = 0;
        while (depth) {
            const unsigned node = stack[--depth];
            // The children of a last-level node would lie past the box's own bits: for size 2,
            // node 6 has child 14 while the box ends at 13. NodeCanSplit therefore comes first.
            if (NodeCanSplit(leaf, node) && state.TriIsSplit(leaf, node)) {
                stack[depth++] = (uint16_t)(2 * node + 3);
                stack[depth++] = (uint16_t)(2 * node + 2);
                continue;
            }
            ASSERT(indexCount + 3 <= INDEXES_MAX);
            for (unsigned corner = 0; corner < 3; ++corner) {
                const uint16_t vertex = t.node[node][corner];
                const unsigned x = (t.vertexX[vertex] >> shift) + ox, y = (t.vertexY[vertex] >> shift) + oy;
                const uint16_t index = t.vertexIndex[y][x];
                largest = index > largest ? index : largest;
                s_indexes[indexCount++] = index;
            }
        }
    }
    chunk->m_indexBuffer.indexCount = indexCount;
    chunk->m_indexBuffer.vertexCount = indexCount ? largest + 1 : 1;
    if (indexCount) {
        // s_indexes is scratch shared by all chunks, so the list is copied to a block of its exact
        // size that the chunk keeps. The assert at the top requires the previous block to be gone
        // by then.
        chunk->m_indexBuffer.indices = (uint16_t *)MemAlloc(indexCount * sizeof(uint16_t), 0, __FILE__, __LINE__);
        memcpy(chunk->m_indexBuffer.indices, s_indexes, indexCount * sizeof(uint16_t));
    }
}

bool TerrainDecimateTriangulate (CTerrain * terrain, int64_t * allowance) {
    CUpdate & update = terrain->update;
    // at refers to the stored progress, so a pass that runs out of allowance returns false and
    // resumes with the same chunk next time. The count is read each round because ChunkTriangulate
    // may add neighbours to this list.
    for (uint32_t & at = update.progress[2]; at < update.triangulationList.Count(); ++at) {
        CChunk * chunk = ChunkAt(terrain, update.triangulationList[at]);
        if (!chunk || !chunk->IsBuilt() || !chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
            continue;
        const int64_t cost = TriangulateCost(chunk->m_boxes[0].m_leafCount);
        if (!TerrainAfford(allowance, cost))
            return false;
        ChunkTriangulate(terrain, chunk);
    }
    return true;
}

bool TerrainDecimateStitch (CTerrain * terrain, int64_t * allowance) {
    CUpdate & update = terrain->update;
    const int64_t STITCH_COST = 5;
    for (uint32_t & at = update.progress[1]; at < update.edgeRequests.Count(); ++at) {
        // ChunkStitch can append to this list when a cut crosses another border, so the item is
        // copied and the count read again each round.
        const EdgeRequestItem item = update.edgeRequests[at];
        CChunk * chunk = ChunkAt(terrain, { item.x, item.y });
        if (!chunk)
            continue;
        CChunk * neighbour = chunk->IsBuilt() && item.direction < DIRECTIONS ? NeighbourChunk(chunk, item.direction) : nullptr;
        if (!neighbour) {
            // Nothing to match on the other side: the request is void.
            chunk->m_splitsToBeSent &= (uint8_t)~(1 << (item.direction % DIRECTIONS));
            continue;
        }
        if (!TerrainAfford(allowance, STITCH_COST))
            return false;
        ChunkStitch(terrain, chunk, neighbour, item.direction);
    }
    return true;
}

bool TerrainDecimateModel (CTerrain * terrain, int64_t * allowance) {
    CUpdate & update = terrain->update;
    for (uint32_t & at = update.progress[0]; at < update.modelingList.Count(); ++at) {
        CChunk * chunk = ChunkAt(terrain, update.modelingList[at]);
        if (!chunk || !chunk->IsBuilt() || !chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING))
            continue;
        const int64_t cost = ModelCost(chunk->m_boxes[0].m_leafCount);
        if (!TerrainAfford(allowance, cost))
            return false;
        ChunkBuildIndices(chunk);
    }
    return true;
}

void TerrainLodReleaseScratch () {
    s_forced.Clear();
    for (EdgeRequestList & slot : s_slots)
        EdgeListFree(&slot);
}

//===========================================================================
// The chunk-border debug model
//===========================================================================
void ChunkUpdateBorderModel (CChunk * chunk, const CTerrain * terrain) {
    if (!terrain->mapMgr.showChunkBorders) {
        HandleCloseSafe((HHandle)chunk->m_debugModel);
        // Nulled so that switching the borders on again builds a new model; an existing one is
        // kept as it is.
        chunk->m_debugModel = nullptr;
        return;
    }
    if (chunk->m_debugModel)
        return;
    TArray<WallVertex> green, blue;
    const uint32_t vx = CHUNK_SIZE * chunk->m_x, vy = CHUNK_SIZE * chunk->m_y;
    AddWalls(&green, terrain, vx, vy, false, BORDER_WALL_COLOUR);
    AddWalls(&green, terrain, vx, vy, true, BORDER_WALL_COLOUR);
    // Chunks one in from the map's border show their middle line too; a map two chunks
    // across has none, each of its chunks touching a border.
    if (SecondFromBorder(chunk->m_x, terrain->gridDims.x))
        AddWalls(&blue, terrain, vx + CHUNK_SIZE / 2, vy, false, MIDDLE_WALL_COLOUR);
    if (SecondFromBorder(chunk->m_y, terrain->gridDims.y))
        AddWalls(&blue, terrain, vx, vy + CHUNK_SIZE / 2, true, MIDDLE_WALL_COLOUR);
    HGrGeoset geosets[2] = {};
    HGrMaterial materials[2] = {};
    uint32_t count = 0;
    const TArray<WallVertex> * walls[2] = { &green, &blue };
    const uint32_t colours[2] = { BORDER_WALL_COLOUR, MIDDLE_WALL_COLOUR };
    for (unsigned k = 0; k < 2; ++k) {
        if (!walls[k]->Count())
            continue;
        TArray<uint16_t> indices;
        for (unsigned i = 0; i < walls[k]->Count(); ++i)
            indices.Add((uint16_t)i);
        geosets[count] = GrGeosetCreate(walls[k]->Count(), GR_FVF_POSITION | GR_FVF_DIFFUSE, walls[k]->Ptr(),
            indices.Count(), indices.Ptr(), 0);
        materials[count] = GrBuildSolidMaterial(colours[k]);
        ++count;
    }
    if (count && geosets[0] && materials[0]) {
        chunk->m_debugModel = GrModelCreate(count, geosets, materials, nullptr, nullptr);
        if (chunk->m_debugModel) {
            // The wall vertices are in world coordinates already, so the model takes an identity
            // transform; push and pop keep the caller's world transform.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(chunk->m_debugModel, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    for (unsigned k = 0; k < count; ++k) {
        HandleCloseSafe((HHandle)geosets[k]);
        HandleCloseSafe((HHandle)materials[k]);
    }
}

} // namespace ITerrain
