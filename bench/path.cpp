// Path search over a hall of 900 pillars (some 3500 trapezoids, written at build time
// by tests/realm/pathwriter.py as path_bench.map beside this program): PathSearch
// queries a second and trapezoids taken from its queue a query, against a plain A*
// over the same trapezoids in the same run (std::priority_queue, costs and estimates
// from centre to centre, a chain of trapezoids and no corners).
//   tools/winerun build/win64/bench/bench_path.exe
#include <windows.h>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include "engine/map/map.h"
#include "engine/map/maplocal.h"
#include "engine/map/path/pathlocal.h"
#include "benchtime.h"

using namespace IPath;

namespace {

const unsigned QUERIES = 2000;
const unsigned MAX_POINTS = 256;

// The mean of the four corner x values and the middle height, not the centre of area; it is the
// point that PlainAStar measures costs and estimates between.
MathVec2 Centre (const PathTrapezoid & t) {
    return { (t.xLeftTop + t.xRightTop + t.xLeftBottom + t.xRightBottom) / 4, (t.yTop + t.yBottom) / 2 };
}

float Distance (const MathVec2 & a, const MathVec2 & b) {
    return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// A* from trapezoid to trapezoid across tops and bottoms; the trapezoids it expanded.
unsigned PlainAStar (const PathTrapezoid * start, const PathTrapezoid * goal, std::vector<float> & cost,
    std::vector<uint8_t> & closed) {
    // The caller lends both arrays so that no query allocates them. They are indexed by trapezoid
    // id, so they need an entry for every id in the map.
    std::fill(cost.begin(), cost.end(), INFINITY);
    std::fill(closed.begin(), closed.end(), 0);
    typedef std::pair<float, const PathTrapezoid *> Entry;
    // std::greater puts the smallest estimate on top, where the default would put the largest.
    // Equal estimates are ordered by pointer.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const MathVec2 target = Centre(*goal);
    cost[start->id] = 0;
    open.push({ Distance(Centre(*start), target), start });
    unsigned expanded = 0;
    while (!open.empty()) {
        const PathTrapezoid * t = open.top().second;
        open.pop();
        // The queue cannot lower an entry's key, so a trapezoid reached more cheaply is pushed
        // again. Pushed at 50 and then at 40, it is expanded at 40, and the entry of 50 is dropped
        // here uncounted.
        if (closed[t->id])
            continue;
        closed[t->id] = 1;
        ++expanded;
        // Stops when the goal is taken from the queue, not when it is first reached, since a
        // cheaper way may still be waiting. The goal itself counts as expanded.
        if (t == goal)
            break;
        const MathVec2 from = Centre(*t);
        for (const PathTrapezoid * n : { t->above[0], t->above[1], t->below[0], t->below[1] }) {
            // Unused links are null. Closed neighbours need no second look, as the straight-line
            // estimate never exceeds the cost of a chain between centres.
            if (!n || closed[n->id])
                continue;
            const MathVec2 to = Centre(*n);
            const float c = cost[t->id] + Distance(from, to);
            if (c < cost[n->id]) {
                cost[n->id] = c;
                open.push({ c + Distance(to, target), n });
            }
        }
    }
    return expanded;
}

} // namespace

int main () {
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring file(exe, length);
    // Keeps the folder with its last separator. With no separator, npos + 1 wraps to 0 and the
    // bare file name is left.
    file = file.substr(0, file.find_last_of(L"\\/") + 1) + L"path_bench.map";
    // The order matters: the current map is looked at only after a successful load, and its path
    // data only once it is known to exist.
    if (!MapLoad(file.c_str(), nullptr, nullptr) || !MapGetCurrent()->path
        || !MapGetCurrent()->path->staticData->map.Count()) {
        printf("no path_bench.map beside the program\n");
        return 1;
    }
    CPathMap * path = MapGetCurrent()->path;
    const PathSubMap & plane = path->staticData->map[0];

    // Starts and goals inside the hall, at least a trapezoid apart.
    std::mt19937 rng(77);
    // The fixed seed gives the same queries on each run of a build, so results can be compared.
    std::uniform_real_distribution<float> coord(-11900, 11900);
    std::vector<std::pair<MapPoint, MapPoint>> queries;
    std::vector<std::pair<const PathTrapezoid *, const PathTrapezoid *>> ends;
    while (queries.size() < QUERIES) {
        const MapPoint a = { coord(rng), coord(rng), 0, 0 }, b = { coord(rng), coord(rng), 0, 0 };
        const PathTrapezoid * ta = FindTrapezoid(path, a.x, a.y, 0);
        const PathTrapezoid * tb = FindTrapezoid(path, b.x, b.y, 0);
        // Points outside any trapezoid, such as those in a pillar, are drawn again, so the loop
        // runs until there are 2000 usable pairs. Both vectors grow together: entry i of each is
        // the same query.
        if (ta && tb && ta != tb) {
            queries.push_back({ a, b });
            ends.push_back({ ta, tb });
        }
    }

    MapPoint points[MAX_POINTS];
    unsigned count = 0;
    double expanded = 0, corners = 0;
    // An untimed pass gathers the counts, which keeps the bookkeeping out of the measured loop
    // below.
    for (const auto & q : queries) {
        PathSearch(path, q.first, q.second, 1e9f, MAX_POINTS, &count, points);
        expanded += path->searchExpanded;
        corners += count;
    }
    const double search = BenchTime([&] {
        for (const auto & q : queries)
            PathSearch(path, q.first, q.second, 1e9f, MAX_POINTS, &count, points);
    });

    std::vector<float> cost(path->staticData->trapezoidCount);
    std::vector<uint8_t> closed(path->staticData->trapezoidCount);
    double plainExpanded = 0;
    for (const auto & e : ends)
        plainExpanded += PlainAStar(e.first, e.second, cost, closed);
    const double plain = BenchTime([&] {
        for (const auto & e : ends)
            PlainAStar(e.first, e.second, cost, closed);
    });

    // Both times are for the whole set: 0.05 s gives 40,000 queries/s. The x figure is plain time
    // over PathSearch time, so above 1 PathSearch is the faster.
    printf("%u trapezoids, %u queries: PathSearch %.0f queries/s, %.1f trapezoids expanded and %.1f points a query; "
        "plain A* %.0f queries/s (x%.2f), %.1f trapezoids expanded a query\n",
        plane.trapezoidCount, QUERIES, QUERIES / search, expanded / QUERIES, corners / QUERIES, QUERIES / plain,
        plain / search, plainExpanded / QUERIES);
    MapUnload();
    return 0;
}
