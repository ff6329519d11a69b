// Occluders: the chunk reader, the sphere tree and the collection near the eye.
#include <cmath>
#include "engine/map/occluders/occluders.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msreader.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

// Keeps a map's occluders in a flat list that owns them and finds those near a point through a
// binary tree of spheres laid over the same objects. Loading and adding only fill the list and
// raise a flag; the next collection drops the old tree, inserts the whole list in order and then
// searches. Tree nodes merely point at occluders, so freeing the tree leaves them alive and the
// list frees each one once. A collection may therefore change the layer, although it reads like a
// plain query.
const unsigned OCCLUDER_GROWTH = 64;
const unsigned VERTEX_GROWTH   = 21;
const unsigned RECORD_HEAD     = 5;          // vertex count, value
const unsigned VERTEX_BYTES    = 12;

struct Occluder {
    uint32_t          value;
    TArray<MathVec3>  vertices;
    MathVec3          centre;
    GrModelHandle *   debugModel = nullptr;
};

// Radius X bounds the distance from occluder X's centre to the centre of every
// occluder stored below child X. Occluders in a row make a tree as deep as they are
// many: walks keep their own stacks.
struct Node {
    // Slot 0 fills before slot 1, and a child is made only once both slots are taken. An empty
    // slot thus has nothing below it, which lets the search skip it outright.
    Occluder * occluder[2] = {};
    float      radius[2] = {};
    Node *     child[2] = {};
};

// The root is a member of the layer, so it is reset to an empty node instead of being deleted.
void FreeBelow (Node * root) {
    TArray<Node *> stack;
    for (Node * child : root->child)
        if (child)
            stack.Add(child);
    while (stack.Count()) {
        Node * node = stack[stack.Count() - 1];
        stack.Pop();
        // The children must be on the stack before the node goes, since its pointers are lost with
        // it.
        for (Node * child : node->child)
            if (child)
                stack.Add(child);
        delete node;
    }
    *root = Node();
}

float DistanceSquared (const MathVec3 & a, const MathVec3 & b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Walks down toward the nearer of each node's two occluders until a slot is free. With centres at
// x = 0 and 100 in the root, one at 30 compares 900 with 4900, takes slot 0, sets that radius to
// 30 and becomes the first occluder of child 0.
void Insert (Node * node, Occluder * occluder) {
    for (;;) {
        if (!node->occluder[0]) {
            node->occluder[0] = occluder;
            return;
        }
        if (!node->occluder[1]) {
            node->occluder[1] = occluder;
            return;
        }
        const float dA = DistanceSquared(occluder->centre, node->occluder[0]->centre);
        const float dB = DistanceSquared(occluder->centre, node->occluder[1]->centre);
        // A tie goes to slot 1. Insertion order shapes the tree and so the order in which
        // occluders are found.
        const unsigned slot = dB <= dA ? 1 : 0;
        const float d = slot ? dB : dA;
        if (!node->child[slot])
            node->child[slot] = new Node;
        // The radius only grows, and does so at each level passed on the way down, so it covers
        // the whole subtree and not just the next node. Comparing squares leaves the root to the
        // cases that need it.
        if (node->radius[slot] * node->radius[slot] < d)
            node->radius[slot] = sqrtf(d);
        node = node->child[slot];
    }
}

// Depth first, slot A before slot B, each slot's occluder before what lies below it.
void Search (const Node * root, const MathVec3 & eye, TArray<Occluder *> * found) {
    // One level of the walk; slot is the next one to visit, and 2 means both are done.
    struct Frame {
        const Node * node;
        unsigned     slot;
    };
    TArray<Frame> stack;
    stack.Add({ root, 0 });
    while (stack.Count()) {
        // This refers into the stack's own storage, which a later Add may move. Everything needed
        // from it is read, and its slot advanced, before a child is pushed.
        Frame & frame = stack[stack.Count() - 1];
        if (frame.slot == 2) {
            stack.Pop();
            continue;
        }
        const Node * node = frame.node;
        const unsigned slot = frame.slot++;
        Occluder * occluder = node->occluder[slot];
        if (!occluder)
            continue;
        const float d2 = DistanceSquared(eye, occluder->centre);
        // Only the centre is measured, so the extent of the polygon plays no part.
        if (d2 <= OCCLUDERS_RANGE * OCCLUDERS_RANGE)
            found->Add(occluder);
        // By the triangle inequality, whatever lies below is at least the distance minus the
        // radius away. With a radius of 500 the child is still searched from 20500 units, even
        // though this occluder itself is out of range.
        if (node->child[slot] && sqrtf(d2) <= OCCLUDERS_RANGE + node->radius[slot])
            stack.Add({ node->child[slot], 0 });
    }
}

} // namespace

class COccluders {
public:
    COccluders () { occluders.SetGrowth(OCCLUDER_GROWTH); }
    ~COccluders () {
        FreeBelow(&root);
        for (unsigned i = 0; i < occluders.Count(); ++i)
            delete occluders[i];
    }
    // A copy would hold the same pointers and free them a second time.
    COccluders (const COccluders &) = delete;
    COccluders & operator= (const COccluders &) = delete;

    TArray<Occluder *> occluders;
    Node               root;
    uint32_t           rebuild = 1;
    uint32_t           debugDisplay = 0;     // nothing sets it in this build
};

COccluders * OccludersCreate () {
    return new COccluders;
}

void OccludersAdd (COccluders * layer, uint32_t value, unsigned count, const MathVec3 vertices[]) {
    ASSERT(layer);
    ASSERT(count && vertices);
    Occluder * occluder = new Occluder;
    occluder->value = value;
    occluder->vertices.SetGrowth(VERTEX_GROWTH);
    occluder->vertices.AddRange(vertices, count);
    // The centre is the mean of the vertices, which is why at least one is required: corners
    // (0,0,0), (4,0,0), (4,4,0) and (0,4,0) give (2,2,0).
    MathVec3 sum = { 0, 0, 0 };
    for (unsigned i = 0; i < count; ++i) {
        sum.x += vertices[i].x;
        sum.y += vertices[i].y;
        sum.z += vertices[i].z;
    }
    occluder->centre = { sum.x / (float)count, sum.y / (float)count, sum.z / (float)count };
    layer->occluders.Add(occluder);
    layer->rebuild = 1;
}

COccluders * OccludersLoad (unsigned bytes, const void * data) {
    COccluders * layer = new COccluders;
    // Null data counts as zero bytes, so the first size check fails whatever length was passed.
    CMsReader reader(data, data ? bytes : 0);
    // The order of the tests matters: each read comes after the check that its bytes are there.
    // The 8 bytes cover magic and version, the last 2 the occluder count.
    bool ok = reader.Fits(8) && reader.Read<uint32_t>() == OCCLUDERS_MAGIC
        && reader.Read<uint32_t>() == OCCLUDERS_VERSION
        && MsChunkReadTag(MAP_STAGE_STRIP, &reader.at, reader.end, 0, nullptr) && reader.Fits(2);
    const unsigned count = ok ? reader.Read<uint16_t>() : 0;
    // A record's vertex count is one byte, so 255 entries hold the largest record.
    MathVec3 vertices[255];
    for (unsigned i = 0; ok && i < count; ++i) {
        if (!reader.Fits(RECORD_HEAD)) {
            ok = false;
            break;
        }
        const unsigned k = reader.Read<uint8_t>();
        const uint32_t value = reader.Read<uint32_t>();
        // The whole outline is checked at once, 48 bytes for four vertices, so the reads below
        // need no checks of their own.
        if (!reader.Fits((uint64_t)k * VERTEX_BYTES)) {
            ok = false;
            break;
        }
        for (unsigned v = 0; v < k; ++v) {
            vertices[v].x = reader.Read<float>();
            vertices[v].y = reader.Read<float>();
            vertices[v].z = reader.Read<float>();
        }
        // An occluder without vertices has no centre and hides nothing.
        if (k)
            OccludersAdd(layer, value, k, vertices);
    }
    // The end tag must follow the last record directly; a wrong count in the header fails here at
    // the latest.
    ok = ok && MsChunkReadTag(MAP_STAGE_STRIP, &reader.at, reader.end, MS_CHUNK_TAG_END, nullptr);
    // One bad record discards the whole layer, including the occluders already read.
    if (!ok) {
        delete layer;
        return nullptr;
    }
    return layer;
}

void OccludersDestroy (COccluders * layer) {
    delete layer;
}

unsigned OccludersGetCount (const COccluders * layer) {
    ASSERT(layer);
    return layer->occluders.Count();
}

void OccludersCollect (COccluders * layer, const MathVec3 & eye, TArray<MathVec3> * vertices, unsigned * count) {
    ASSERT(layer);
    ASSERT(vertices);
    ASSERT(count);
    if (layer->rebuild) {
        // The old nodes must go before the list is inserted again, or occluders would be found
        // twice.
        layer->rebuild = 0;
        FreeBelow(&layer->root);
        for (unsigned i = 0; i < layer->occluders.Count(); ++i)
            Insert(&layer->root, layer->occluders[i]);
    }
    TArray<Occluder *> found;
    Search(&layer->root, eye, &found);
    for (unsigned i = 0; i < found.Count(); ++i)
        vertices->AddArray(found[i]->vertices);
    *count = found.Count();
}

void OccludersAppendDebugModels (const COccluders * layer, TArray<GrModelHandle *> * models) {
    ASSERT(layer);
    ASSERT(models);
    if (!layer->debugDisplay)
        return;
    for (unsigned i = 0; i < layer->occluders.Count(); ++i)
        if (layer->occluders[i]->debugModel)
            models->Add(layer->occluders[i]->debugModel);
}

void MapOccludersToggleDebug () {
    LogMsg(0, "Occlusion plane rendering is only enabled for Dev. build versions.");
}

//===========================================================================
// Chunk kind 21
//===========================================================================
void OccludersChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(!map->occluders);
    map->occluders = OccludersCreate();
}

void OccludersChunkDestroy (unsigned stage, CMap * map) {
    if (stage != MAP_STAGE_BLOAT)
        ASSERT_SWITCH(stage);
    ASSERT(map->occluders);
    OccludersDestroy(map->occluders);
    map->occluders = nullptr;
}

int OccludersChunkLoad (unsigned stage, const wchar_t *, unsigned, unsigned bytes, const void * data,
    const wchar_t *, MsProgress *, CMap * map) {
    if (stage != MAP_STAGE_BLOAT)
        ASSERT_SWITCH(stage);
    // Loading does not replace a layer: the old one has to be destroyed first. After a failed load
    // the map's pointer stays null.
    ASSERT(!map->occluders);
    map->occluders = OccludersLoad(bytes, data);
    return map->occluders != nullptr;
}
