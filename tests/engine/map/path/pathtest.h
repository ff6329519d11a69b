// Shared by the path tests: the path writer's files (VD_PATH_FILES), their reference
// answers, a map loaded from one of them as the current map, and plain geometry of
// the floor plans to check routes against.
#pragma once
#include <windows.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "engine/map/maplocal.h"
#include "engine/map/path/pathlocal.h"
#include "support/diskfile.h"

namespace pathtest {

// An unset variable gives an empty string, since std::string cannot be built from a null pointer.
inline std::string FilesDir () {
    const char * dir = getenv("VD_PATH_FILES");
    return dir ? dir : "";
}

// Widens each char by itself, with no code page conversion, so ASCII names come through unchanged.
inline std::wstring WidePath (const std::string & name) {
    const std::string path = FilesDir() + "\\" + name;
    return std::wstring(path.begin(), path.end());
}

// A file the writer made ("room.path", "room.map", "room.txt").
inline std::vector<uint8_t> WriterFile (const std::string & name) {
    return diskfile::Read(WidePath(name));
}

const uint32_t TEST_GUID[4] = { 0xA1, 0xB2, 0xC3, 0xD4 };

// A chunk of the writer read into a layer of its own; null when refused.
inline CPathMap * Import (const std::string & name) {
    // These bytes die on return while the layer lives on, so the layer must not point into them.
    // The caller frees it with PathDestroy.
    const std::vector<uint8_t> data = WriterFile(name + ".path");
    return PathImport(TEST_GUID, (unsigned)data.size(), data.data(), nullptr);
}

// A writer's map as the current map while it lives.
class CMapScope {
public:
    // The result of the load is not kept here; a test asks Map() for null before it goes on.
    explicit CMapScope (const std::string & name) { MapLoad(WidePath(name + ".map").c_str(), nullptr, nullptr); }
    ~CMapScope () { MapUnload(); }
    // A copy would unload the current map a second time.
    CMapScope (const CMapScope &) = delete;
    CMapScope & operator= (const CMapScope &) = delete;

    CMap *     Map () const { return MapGetCurrent(); }
    // Null both without a current map and for a map without a path layer.
    CPathMap * Path () const { return Map() ? Map()->path : nullptr; }
    // Needs a loaded map: unlike Path(), it reads the parameters without asking for null.
    PartitionRect Rect () const {
        const MapParams & p = Map()->params;
        return { p.x0, p.y0, p.x1, p.y1 };
    }
};

// A closed polygon: the last corner joins the first, which is not repeated.
typedef std::vector<MathVec2> Outline;

struct PointCase { float x, y; int trapezoid; };
struct NearCase { float x, y; double distance; };
struct SearchCase { MathVec2 start, goal; double length; };
struct ObstacleCase { float x, y; bool inside; };

// NAME.txt: the plan and the references of pathwriter.py's write_reference.
struct Reference {
    PartitionRect             rect = {};
    Outline                   outer;
    std::vector<Outline>      holes;
    std::vector<PointCase>    points;
    std::vector<NearCase>     outside;
    std::vector<SearchCase>   searches;
    std::vector<MathCircle>   circles;
    std::vector<ObstacleCase> obstacles;
    unsigned                  trapezoids = 0;

    // Takes one record per line, its first word being the key. Blank lines and unknown keys are
    // passed over, and a text without an outer line leaves the reference Empty().
    explicit Reference (const std::string & name) {
        const std::vector<uint8_t> text = WriterFile(name + ".txt");
        std::istringstream in(std::string(text.begin(), text.end()));
        for (std::string line; std::getline(in, line); ) {
            std::istringstream words(line);
            std::string key;
            words >> key;
            if (key == "rect")
                words >> rect.x0 >> rect.y0 >> rect.x1 >> rect.y1;
            else if (key == "outer" || key == "hole") {
                Outline polygon;
                // Pairs are read until the line runs out, so a polygon may have any number of
                // corners; a lone last number is dropped.
                for (MathVec2 p; words >> p.x >> p.y; )
                    polygon.push_back(p);
                // A later outer line replaces the earlier one, while holes add up.
                if (key == "outer")
                    outer = polygon;
                else
                    holes.push_back(polygon);
            }
            else if (key == "trapezoids")
                words >> trapezoids;
            else if (key == "point") {
                PointCase c;
                words >> c.x >> c.y >> c.trapezoid;
                points.push_back(c);
            }
            else if (key == "near") {
                NearCase c;
                words >> c.x >> c.y >> c.distance;
                outside.push_back(c);
            }
            else if (key == "search") {
                SearchCase c;
                words >> c.start.x >> c.start.y >> c.goal.x >> c.goal.y >> c.length;
                searches.push_back(c);
            }
            else if (key == "circle") {
                MathCircle c;
                words >> c.x >> c.y >> c.radius;
                circles.push_back(c);
            }
            else if (key == "obstacle") {
                ObstacleCase c;
                // The flag is a number in the text; anything but 0 means inside.
                int inside;
                words >> c.x >> c.y >> inside;
                c.inside = inside != 0;
                obstacles.push_back(c);
            }
        }
    }
    bool Empty () const { return outer.empty(); }
};

//===========================================================================
// Geometry of the plans, in doubles
//===========================================================================
inline double DistToSegment (double px, double py, const MathVec2 & a, const MathVec2 & b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSq = dx * dx + dy * dy;
    // A segment of no length would divide by zero, so its distance is taken to its start.
    double t = lengthSq > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / lengthSq : 0;
    // Beyond an end the nearest point is that end: from (13, 4) to the segment (0, 0)-(10, 0), t
    // is 130 / 100 = 1.3, cut to 1, and the distance is hypot(3, 4) = 5.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// An empty polygon is infinitely far away, so no tolerance accepts a point against it.
inline double DistToBoundary (const Outline & polygon, double x, double y) {
    double best = INFINITY;
    for (size_t i = 0; i < polygon.size(); ++i)
        best = std::min(best, DistToSegment(x, y, polygon[i], polygon[(i + 1) % polygon.size()]));
    return best;
}

// Even-odd containment (points on the boundary may go either way).
inline bool Contains (const Outline & polygon, double x, double y) {
    bool inside = false;
    // j trails i by one corner and starts at the last, which closes the polygon.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const MathVec2 & a = polygon[i], & b = polygon[j];
        // A corner exactly at height y counts as not above it, so the two edges that share it are
        // not both crossed when the outline merely passes through. The first half also keeps level
        // edges away from the division by b.y - a.y.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Whether the point lies in the walkable area or within tolerance of its boundary.
inline bool InWalkable (const Reference & ref, double x, double y, double tolerance) {
    // The tolerance widens the outer outline and, below, shrinks the holes, so a route hugging a
    // wall passes in spite of rounding.
    if (!Contains(ref.outer, x, y) && DistToBoundary(ref.outer, x, y) > tolerance)
        return false;
    // A point in a hole is refused if it lies deeper than the tolerance; one hole is enough.
    for (const Outline & hole : ref.holes) {
        if (Contains(hole, x, y) && DistToBoundary(hole, x, y) > tolerance)
            return false;
    }
    return true;
}

// Whether the whole segment keeps to the walkable area, sampled every half unit.
inline bool LegInWalkable (const Reference & ref, const MathVec2 & a, const MathVec2 & b, double tolerance) {
    const double length = std::hypot((double)b.x - a.x, (double)b.y - a.y);
    // The extra step keeps the samples under half a unit apart and the division below away from
    // zero: a length of 10 gives 21 steps of 0.476, and a length of 0 gives one step that samples
    // the same point twice.
    const unsigned steps = 1 + (unsigned)(length * 2);
    // Runs to steps inclusive, so both ends of the leg are checked as well.
    for (unsigned i = 0; i <= steps; ++i) {
        const double t = (double)i / steps;
        if (!InWalkable(ref, a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), tolerance))
            return false;
    }
    return true;
}

// Route text for failure messages; empty for a route of no points.
inline std::string Describe (const MapPoint points[], unsigned count) {
    std::ostringstream out;
    for (unsigned i = 0; i < count; ++i)
        out << " (" << points[i].x << ", " << points[i].y << ", " << points[i].plane << ")";
    return out.str();
}

} // namespace pathtest
