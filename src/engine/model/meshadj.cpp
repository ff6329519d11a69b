// Mesh adjacency: weld groups by a one-dimensional spatial hash on x + y + z, then the
// triangles across every side by weld groups and by vertex numbers.
#include <cmath>
#include <cstring>
#include "engine/model/mesh.h"
#include "engine/model/mesh_local.h"

using namespace IMesh;

namespace {

const int64_t WELD_KEY_NONE = INT64_MIN;   // a position too far out (or not a number) for a cell

struct WeldGroup {
    int64_t  key;                // the cell it was stored under
    float    x, y, z;            // its first vertex's position
    int32_t  nextInCell;         // the next group made in the same cell, or -1
    uint32_t firstMember;        // into the member list
    uint32_t memberCount;
};

// The weld distance lives in the call, never in the module: two expansions may run at once.
struct Weld {
    float d2;
    float cell;                  // 10 d
};

int64_t WeldKey (const Weld & weld, float x, float y, float z) {
    const double k = ((double)x + (double)y + (double)z) / (double)weld.cell;
    if (!(std::fabs(k) < 9.0e18))
        return WELD_KEY_NONE;
    return (int64_t)k;   // truncated toward zero
}

uint64_t CellKey (int64_t key) {
    return (uint64_t)key;
}

uint64_t SideKey (uint32_t first, uint32_t second) {
    return (uint64_t)first << 32 | second;
}

} // namespace

int MeshBuildAdjacency (unsigned vertexBytes, unsigned vertexCount, const void * vertices, unsigned indexCount,
    const uint16_t indices[], float weldDistance, MeshAdjacency * result) {
    ASSERT(vertexBytes >= 3 * sizeof(float));
    ASSERT(indexCount % 3 == 0);
    ASSERT(vertexCount && vertices);
    ASSERT(indexCount && indices);
    ASSERT(result);
    ASSERT(vertexCount <= 0x10000);
    ASSERT(weldDistance > 0);
    const Weld weld = { weldDistance * weldDistance, 10 * weldDistance };
    const uint8_t * bytes = (const uint8_t *)vertices;

    // Weld groups. Each cell's groups are chained in creation order; a vertex joins the
    // first group within d of it under k - 1, k, k + 1.
    TArray<WeldGroup> groups;
    groups.SetAllocCount(vertexCount, 0);
    TArray<uint32_t> groupOf;          // per vertex
    groupOf.SetCount(vertexCount);
    TArray<uint32_t> memberNext;       // per vertex: the next member of its group, in joining order
    memberNext.SetCount(vertexCount);
    TArray<uint32_t> lastMember;       // per group
    lastMember.SetAllocCount(vertexCount, 0);
    CKeyTable cells;                   // cell key -> its first group
    cells.Init(vertexCount);
    TArray<int32_t> cellLast;          // per group that heads a cell: the cell's last group
    cellLast.SetAllocCount(vertexCount, 0);
    for (unsigned v = 0; v < vertexCount; ++v) {
        float p[3];
        memcpy(p, bytes + (size_t)v * vertexBytes, sizeof(p));
        const int64_t k = WeldKey(weld, p[0], p[1], p[2]);
        int32_t found = -1;
        if (k != WELD_KEY_NONE) {
            for (int64_t probe = k - 1; probe <= k + 1 && found < 0; ++probe) {
                if (probe == WELD_KEY_NONE)
                    continue;
                for (int32_t g = cells.Find(CellKey(probe)); g >= 0; g = groups[g].nextInCell) {
                    const WeldGroup & group = groups[g];
                    if (group.key != probe)
                        continue;
                    const float dx = p[0] - group.x, dy = p[1] - group.y, dz = p[2] - group.z;
                    if (dx * dx + dy * dy + dz * dz <= weld.d2) {
                        found = g;
                        break;
                    }
                }
            }
        }
        if (found < 0) {
            found = (int32_t)groups.Count();
            WeldGroup * group = groups.New();
            *group = { k, p[0], p[1], p[2], -1, v, 0 };
            lastMember.Add(v);
            cellLast.Add(-1);
            if (k != WELD_KEY_NONE) {
                const int32_t head = cells.Find(CellKey(k));
                if (head < 0) {
                    cells.Insert(CellKey(k), found);
                    cellLast[found] = found;
                } else {
                    groups[cellLast[head]].nextInCell = found;
                    cellLast[head] = found;
                }
            }
        } else {
            memberNext[lastMember[found]] = v;
            lastMember[found] = v;
        }
        ++groups[found].memberCount;
        groupOf[v] = (uint32_t)found;
    }
    ASSERT(groupOf.Count() == vertexCount);

    // Sides: by weld groups the first triangle of a side keeps it and a repeat in the
    // same direction answers 1; by numbers the first triangle keeps it too.
    const unsigned triangles = indexCount / 3;
    CKeyTable byGroups, byNumbers;
    byGroups.Init(indexCount);
    byNumbers.Init(indexCount);
    int answer = 0;
    for (unsigned t = 0; t < triangles; ++t) {
        const uint16_t * tri = indices + 3 * t;
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned a = tri[k], b = tri[(k + 1) % 3];
            ASSERT(a < vertexCount && b < vertexCount);
            const uint64_t groupKey = SideKey(groupOf[a], groupOf[b]);
            if (byGroups.Find(groupKey) != CKeyTable::NONE)
                answer = 1;
            else
                byGroups.Insert(groupKey, (int32_t)t);
            const uint64_t numberKey = SideKey(a, b);
            if (byNumbers.Find(numberKey) == CKeyTable::NONE)
                byNumbers.Insert(numberKey, (int32_t)t);
        }
    }

    result->byNumber.SetCount(indexCount);
    result->byPosition.SetCount(indexCount);
    result->weldGroups.Clear();
    for (unsigned t = 0; t < triangles; ++t) {
        const uint16_t * tri = indices + 3 * t;
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned a = tri[k], b = tri[(k + 1) % 3];
            result->byPosition[3 * t + k] = byGroups.Find(SideKey(groupOf[b], groupOf[a]));
            result->byNumber[3 * t + k] = byNumbers.Find(SideKey(b, a));
        }
    }

    // Weld groups of more than one vertex, in creation order, newest member first.
    TArray<uint16_t> members;
    for (unsigned g = 0; g < groups.Count(); ++g) {
        const WeldGroup & group = groups[g];
        if (group.memberCount < 2)
            continue;
        members.SetCount(group.memberCount);
        uint32_t v = group.firstMember;
        for (unsigned i = group.memberCount; i-- > 0; ) {
            members[i] = (uint16_t)v;
            if (i)
                v = memberNext[v];
        }
        result->weldGroups.Add((uint16_t)group.memberCount);
        result->weldGroups.AddArray(members);
    }
    return answer;
}
