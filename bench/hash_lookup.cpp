// Lookups by 32-bit key: THash (FindU32) against std::unordered_map on the same keys
// in the same run. Prints nanoseconds per lookup and the ratio for several sizes;
// past 4096 nodes the 1024-slot cap makes slot lists longer by design.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>
#include "base/rtl/hash.h"

namespace {

struct CNode {
    uint32_t         m_id;
    THashLink<CNode> m_hash;
};

template <class F>
double NsPerLookup (unsigned lookups, F && lookup) {
    auto start = std::chrono::steady_clock::now();
    lookup();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / lookups;
}

} // namespace

int main () {
    const unsigned sizes[] = { 64, 1024, 4096, 16384, 100000 };
    const unsigned LOOKUPS = 4000000;
    printf("%8s %12s %12s %8s\n", "nodes", "THash ns", "unordered ns", "ratio");
    for (unsigned size : sizes) {
        std::mt19937 rng(size);
        std::vector<CNode> nodes(size);
        THash<CNode> table;
        table.Init(&CNode::m_hash, &CNode::m_id);
        std::unordered_map<uint32_t, CNode *> map;
        for (CNode & node : nodes) {
            node.m_id = rng();
            table.Add(&node, HashU32(node.m_id));
            map.emplace(node.m_id, &node);
        }
        // Half hits, half (probable) misses, in a fixed random order.
        std::vector<uint32_t> keys(LOOKUPS);
        for (unsigned i = 0; i < LOOKUPS; ++i)
            keys[i] = (i & 1) ? nodes[rng() % size].m_id : rng();

        uintptr_t sinkA = 0;
        uintptr_t sinkB = 0;
        double nsHash = NsPerLookup(LOOKUPS, [&] {
            for (uint32_t key : keys)
                sinkA += (uintptr_t)table.FindU32(key);
        });
        double nsMap = NsPerLookup(LOOKUPS, [&] {
            for (uint32_t key : keys) {
                auto it = map.find(key);
                sinkB += it == map.end() ? 0 : (uintptr_t)it->second;
            }
        });
        if (sinkA != sinkB)
            printf("results differ at %u nodes\n", size);
        printf("%8u %12.1f %12.1f %8.2f\n", size, nsHash, nsMap, nsHash / nsMap);
        table.Clear();
    }
    return 0;
}
