// The stand-in path-finding library ("PathEngine.dll") of the tests: export ordinal 1
// returns an engine whose objects have their operations at the table positions the
// client calls, and every call is recorded (StandInRecord) with its arguments. Its
// objects are declared here on their own, from the positions alone, so that a client
// that called the wrong position would be caught; none has a virtual destructor, which
// the compiler would put in the table.
//
// Meshes are "tok" text of its own, one walkable rectangle a line:
//     rect X0 Y0 X1 Y1 HEIGHT [point | tilt]
// A point is placed in the first rectangle that holds it (cell = its index). A straight
// move stays in its rectangle; one that would leave it meets the side it crosses,
// reported with the rectangle on its left ("point" rectangles report the side's first
// end twice, an edge of no length; "tilt" ones report their right side leaning one unit
// right at its top). A path within one rectangle is its two ends; between
// two, the two ends and the point halfway. Data that is not such a mesh is reported to
// the error handler ("Mesh", "not a tok mesh") and refused.
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string s_record;

void Record (const char format[], ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_record += line;
    s_record += '\n';
}

struct Point {
    int32_t x, y, z;
};
struct Position {
    int32_t x, y, cell;
};

#define UNUSED(object, n) virtual void Unused##n () { Record(object ".%d unexpected", n); }

} // namespace

// The client's, and so outside this file's namespace: a class no other file could
// derive from would let the compiler take its calls for calls of nothing.
class ErrorHandler {
public:
    virtual void Destroy (unsigned flags) = 0;                                                           // 0
    virtual int  Handle (const char type[], const char description[], const char * const * attributes) = 0;  // 1
};

namespace {

class Shape {
public:
    std::vector<int32_t> coordinates;
};

struct Rect {
    int32_t x0, y0, x1, y1;
    float   height;
    bool    point;
    bool    tilt;

    bool Holds (int32_t x, int32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

class Collision final {
public:
    explicit Collision (const int32_t edge[4]) { memcpy(m_edge, edge, sizeof(m_edge)); }
    virtual void Destroy (unsigned flags) { Record("collision.0 %u", flags); delete this; }          // 0
    UNUSED("collision", 1)
    virtual void GetEdge (int32_t edge[4]) { Record("collision.2"); memcpy(edge, m_edge, sizeof(m_edge)); }  // 2

private:
    int32_t m_edge[4];
};

class Path final {
public:
    explicit Path (const std::vector<Position> & positions) : m_positions(positions) {}
    virtual void       Destroy (unsigned flags) { Record("path.0 %u", flags); delete this; }        // 0
    UNUSED("path", 1)
    virtual uint32_t   Size () { Record("path.2"); return (uint32_t)m_positions.size(); }          // 2
    UNUSED("path", 3)
    UNUSED("path", 4)
    virtual const Position * Positions () { Record("path.5"); return m_positions.data(); }         // 5

private:
    std::vector<Position> m_positions;
};

const char * ShapeName (const Shape * shape, const Shape * own) {
    return !shape ? "null" : shape == own ? "shape" : "other";
}

class Mesh final {
public:
    Mesh (std::vector<Rect> rects, const Shape * shape) : m_rects(std::move(rects)), m_shape(shape) {}
    UNUSED("mesh", 0) UNUSED("mesh", 1) UNUSED("mesh", 2) UNUSED("mesh", 3) UNUSED("mesh", 4) UNUSED("mesh", 5)
    UNUSED("mesh", 6) UNUSED("mesh", 7) UNUSED("mesh", 8) UNUSED("mesh", 9) UNUSED("mesh", 10) UNUSED("mesh", 11)
    UNUSED("mesh", 12) UNUSED("mesh", 13) UNUSED("mesh", 14) UNUSED("mesh", 15) UNUSED("mesh", 16)
    UNUSED("mesh", 17)
    virtual Position PlacePoint (const Point & point) {                                                 // 18
        Record("mesh.18 %d,%d,%d", point.x, point.y, point.z);
        for (size_t i = 0; i < m_rects.size(); ++i) {
            if (m_rects[i].Holds(point.x, point.y))
                return { point.x, point.y, (int32_t)i };
        }
        return { point.x, point.y, -1 };
    }
    UNUSED("mesh", 19) UNUSED("mesh", 20) UNUSED("mesh", 21) UNUSED("mesh", 22) UNUSED("mesh", 23)
    UNUSED("mesh", 24) UNUSED("mesh", 25) UNUSED("mesh", 26) UNUSED("mesh", 27) UNUSED("mesh", 28)
    UNUSED("mesh", 29)
    virtual float HeightAt (const Position & position) {                                                // 30
        Record("mesh.30 %d,%d,%d", position.x, position.y, position.cell);
        return position.cell >= 0 && position.cell < (int32_t)m_rects.size() ? m_rects[position.cell].height : 0;
    }
    UNUSED("mesh", 31) UNUSED("mesh", 32) UNUSED("mesh", 33) UNUSED("mesh", 34) UNUSED("mesh", 35)
    UNUSED("mesh", 36) UNUSED("mesh", 37) UNUSED("mesh", 38) UNUSED("mesh", 39) UNUSED("mesh", 40)
    UNUSED("mesh", 41) UNUSED("mesh", 42) UNUSED("mesh", 43)
    virtual void PrepareCollision (Shape * shape, const char * const * options) {                       // 44
        Record("mesh.44 %s %s", ShapeName(shape, m_shape), options ? "options" : "null");
    }
    virtual void PreparePaths (Shape * shape, const char * const * options) {                           // 45
        Record("mesh.45 %s %s", ShapeName(shape, m_shape), options ? "options" : "null");
    }
    UNUSED("mesh", 46) UNUSED("mesh", 47) UNUSED("mesh", 48) UNUSED("mesh", 49) UNUSED("mesh", 50)
    UNUSED("mesh", 51) UNUSED("mesh", 52) UNUSED("mesh", 53) UNUSED("mesh", 54) UNUSED("mesh", 55)
    UNUSED("mesh", 56) UNUSED("mesh", 57) UNUSED("mesh", 58) UNUSED("mesh", 59) UNUSED("mesh", 60)
    UNUSED("mesh", 61) UNUSED("mesh", 62)
    virtual Collision * Collide (Shape * shape, const void * context, const Position & from, int32_t x, int32_t y,
        int32_t * cell) {                                                                               // 63
        Record("mesh.63 %s %s %d,%d,%d %d,%d", ShapeName(shape, m_shape), context ? "context" : "null", from.x,
            from.y, from.cell, x, y);
        *cell = from.cell;
        if (from.cell < 0 || from.cell >= (int32_t)m_rects.size())
            return nullptr;
        const Rect & r = m_rects[from.cell];
        if (r.Holds(x, y))
            return nullptr;
        // The side the move crosses first; edges run with the rectangle on their left.
        const double dx = (double)x - from.x, dy = (double)y - from.y;
        double best = 2;
        int32_t edge[4] = {};
        auto side = [&] (double t, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            if (t >= 0 && t < best) {
                best = t;
                const int32_t e[4] = { x1, y1, r.point ? x1 : x2, r.point ? y1 : y2 };
                memcpy(edge, e, sizeof(edge));
            }
        };
        if (dy < 0) side((r.y0 - from.y) / dy, r.x0, r.y0, r.x1, r.y0);
        if (dx > 0) side((r.x1 - from.x) / dx, r.x1, r.y0, r.tilt ? r.x1 + 1 : r.x1, r.y1);
        if (dy > 0) side((r.y1 - from.y) / dy, r.x1, r.y1, r.x0, r.y1);
        if (dx < 0) side((r.x0 - from.x) / dx, r.x0, r.y1, r.x0, r.y0);
        return new Collision(edge);
    }
    UNUSED("mesh", 64) UNUSED("mesh", 65)
    virtual Path * FindPath (Shape * shape, const void * context, const Position & start, const Position & goal) {  // 66
        Record("mesh.66 %s %s %d,%d,%d %d,%d,%d", ShapeName(shape, m_shape), context ? "context" : "null",
            start.x, start.y, start.cell, goal.x, goal.y, goal.cell);
        if (start.cell < 0 || goal.cell < 0)
            return nullptr;
        std::vector<Position> positions = { start };
        if (start.cell != goal.cell)
            positions.push_back({ (start.x + goal.x) / 2, (start.y + goal.y) / 2, start.cell });
        positions.push_back(goal);
        return new Path(positions);
    }

private:
    std::vector<Rect> m_rects;
    const Shape *     m_shape;
};

class Engine final {
public:
    explicit Engine (ErrorHandler * handler) : m_handler(handler) {}
    ~Engine () { ReleaseAll(); }
    UNUSED("engine", 0) UNUSED("engine", 1) UNUSED("engine", 2) UNUSED("engine", 3) UNUSED("engine", 4)
    UNUSED("engine", 5) UNUSED("engine", 6) UNUSED("engine", 7)
    virtual Shape * CreateShape (int32_t count, const int32_t coordinates[]) {                          // 8
        std::string text;
        for (int32_t i = 0; i < 2 * count; ++i)
            text += (i ? "," : "") + std::to_string(coordinates[i]);
        Record("engine.8 %d %s", count, text.c_str());
        m_shape.coordinates.assign(coordinates, coordinates + 2 * count);
        return &m_shape;
    }
    virtual Mesh * LoadMesh (const char format[], const char data[], uint32_t bytes, const char * const * options) {  // 9
        Record("engine.9 %s %u %s", format, bytes, options ? "options" : "null");
        std::vector<Rect> rects;
        if (!Parse(std::string(data, bytes), &rects)) {
            m_handler->Handle("Mesh", "not a tok mesh", nullptr);
            return nullptr;
        }
        m_meshes.push_back(new Mesh(rects, &m_shape));
        return m_meshes.back();
    }
    UNUSED("engine", 10) UNUSED("engine", 11) UNUSED("engine", 12) UNUSED("engine", 13) UNUSED("engine", 14)
    UNUSED("engine", 15) UNUSED("engine", 16) UNUSED("engine", 17)
    virtual void ReleaseMeshes () {                                                                     // 18
        Record("engine.18");
        ReleaseAll();
    }

private:
    void ReleaseAll () {
        for (Mesh * mesh : m_meshes)
            delete mesh;
        m_meshes.clear();
    }
    static bool Parse (const std::string & text, std::vector<Rect> * rects) {
        if (text.compare(0, 4, "tok\n") != 0)
            return false;
        size_t at = 4;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            Rect r = {};
            char point[8] = "";
            const int fields = sscanf(line.c_str(), "rect %d %d %d %d %f %7s", &r.x0, &r.y0, &r.x1, &r.y1, &r.height,
                point);
            if (fields < 5 || r.x1 < r.x0 || r.y1 < r.y0)
                return false;
            r.point = fields == 6 && !strcmp(point, "point");
            r.tilt = fields == 6 && !strcmp(point, "tilt");
            rects->push_back(r);
        }
        return !rects->empty();
    }

    ErrorHandler *      m_handler;
    Shape               m_shape;
    std::vector<Mesh *> m_meshes;
};

std::vector<Engine *> s_engines;

} // namespace

// Export ordinal 1 (the module definitions export it by ordinal only, with the others
// by name).
extern "C" Engine * __stdcall StandInCreateEngine (ErrorHandler * handler) {
    Record("entry");
    s_engines.push_back(new Engine(handler));
    return s_engines.back();
}

// The calls since the last StandInClear, one a line.
extern "C" const char * StandInRecord () {
    return s_record.c_str();
}

extern "C" void StandInClear () {
    s_record.clear();
}

BOOL WINAPI DllMain (HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) {
        for (Engine * engine : s_engines)
            delete engine;
        s_engines.clear();
    }
    return TRUE;
}
