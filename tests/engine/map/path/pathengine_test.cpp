// The path-finding library's binding against the stand-in library of the tests
// (tests/support/pathengine), which records every call: the calls and their order at
// start-up, load, reload and destroy; rounding; places the mesh cannot give; walks and
// paths; the library's errors; and machines without the library.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <string>
#include <vector>
#include "engine/map/maplocal.h"
#include "engine/map/pathengine/pathengine.h"
#include "support/loglines.h"
#include "pathtest.h"

using namespace pathtest;

namespace {

typedef const char * (* RecordProc) ();
typedef void (* ClearProc) ();

std::wstring Widen (const char text[]) {
    return std::wstring(text, text + strlen(text));
}

class PathEngine : public ::testing::Test {
protected:
    void SetUp () override {
        const char * dir = getenv("VD_PATHENGINE_DIR");
        ASSERT_NE(nullptr, dir) << "VD_PATHENGINE_DIR names the stand-in's folder";
        m_folder = Widen(dir);
        // Held here too, so that its record outlives the layers.
        m_module = LoadLibraryW((m_folder + L"\\PathEngine.dll").c_str());
        ASSERT_NE(nullptr, m_module);
        m_record = (RecordProc)(void (*)())GetProcAddress(m_module, "StandInRecord");
        m_clear = (ClearProc)(void (*)())GetProcAddress(m_module, "StandInClear");
        ASSERT_TRUE(m_record && m_clear);
        m_clear();
        PathEngineSetLibraryFolder(m_folder.c_str());
        m_mesh = WriterFile("engine.tok");
        ASSERT_FALSE(m_mesh.empty());
    }
    void TearDown () override {
        PathEngineSetLibraryFolder(nullptr);
        if (m_module)
            FreeLibrary(m_module);
    }
    // The calls since the last look, one a line.
    std::string Calls () {
        const std::string calls = m_record();
        m_clear();
        return calls;
    }
    CPathEngine * Loaded () {
        CPathEngine * layer = PathEngineLoad((unsigned)m_mesh.size(), m_mesh.data());
        EXPECT_NE(nullptr, layer);
        Calls();
        return layer;
    }
    std::string MeshLoad () const {
        return "engine.9 tok " + std::to_string(m_mesh.size()) + " null\nmesh.44 shape null\nmesh.45 shape null\n";
    }

    std::wstring         m_folder;
    HMODULE              m_module = nullptr;
    RecordProc           m_record = nullptr;
    ClearProc            m_clear = nullptr;
    std::vector<uint8_t> m_mesh;
};

struct Points {
    unsigned count = 99;
    MapPoint points[8];
};

TEST_F(PathEngine, CallOrder) {
    CPathEngine * layer = PathEngineCreate();
    EXPECT_TRUE(PathEngineHasEngine(layer));
    EXPECT_FALSE(PathEngineHasMesh(layer));
    EXPECT_EQ("entry\nengine.8 6 0,10,10,3,10,-3,0,-10,-10,-3,-10,3\n", Calls());
    ASSERT_TRUE(PathEngineLoadMesh(layer, (unsigned)m_mesh.size(), m_mesh.data()));
    EXPECT_TRUE(PathEngineHasMesh(layer));
    EXPECT_EQ(MeshLoad(), Calls());
    // A reload releases the old mesh first.
    ASSERT_TRUE(PathEngineLoadMesh(layer, (unsigned)m_mesh.size(), m_mesh.data()));
    EXPECT_EQ("engine.18\n" + MeshLoad(), Calls());
    // No data: the old mesh goes, no new one comes.
    ASSERT_TRUE(PathEngineLoadMesh(layer, 0, nullptr));
    EXPECT_FALSE(PathEngineHasMesh(layer));
    EXPECT_EQ("engine.18\n", Calls());
    PathEngineDestroy(layer);
    EXPECT_EQ("engine.18\n", Calls());
}

// Whole units, ties to even, at the placing height; the height comes back turned over.
TEST_F(PathEngine, AltitudeAndRounding) {
    CPathEngine * layer = Loaded();
    const struct { float x, y; const char * placed; } rounding[] = {
        { 10.4f, 10.6f, "10,11" }, { 10.5f, 11.5f, "10,12" }, { -10.5f, -11.5f, "-10,-12" }, { 0.5f, 1.5f, "0,2" },
    };
    for (const auto & c : rounding) {
        float height = 1;
        EXPECT_TRUE(PathEngineGetAltitude(layer, c.x, c.y, &height)) << c.x << ", " << c.y;
        EXPECT_EQ(-25, height);
        EXPECT_EQ(std::string("mesh.18 ") + c.placed + ",50000\nmesh.30 " + c.placed + ",0\n", Calls());
    }
    // A place the mesh cannot give, and values no whole unit can hold: nothing.
    float height = 1;
    EXPECT_FALSE(PathEngineGetAltitude(layer, 5000, 5000, &height));
    EXPECT_EQ(0, height);
    EXPECT_EQ("mesh.18 5000,5000,50000\n", Calls());
    for (float bad : { 3e6f, -2097152.5f, NAN, INFINITY }) {
        EXPECT_FALSE(PathEngineGetAltitude(layer, bad, 0, &height)) << bad;
        EXPECT_EQ("", Calls()) << bad;
    }
    PathEngineDestroy(layer);
}

TEST_F(PathEngine, LineWalks) {
    CPathEngine * layer = Loaded();
    const struct Case {
        const char *          what;
        MapPoint              start;
        MathVec2              move;
        bool                  stop;
        std::vector<MathVec2> points;
        std::string           calls;
    } cases[] = {
        { "clear ahead: the target alone", { 0, 0, 0, 0 }, { 100.4f, 49.6f }, false, { { 100, 50 } },
          "mesh.18 0,0,50000\nmesh.63 shape null 0,0,0 100,50\n" },
        { "a wall, stopping there", { 900, 0, 0, 0 }, { 300, 0 }, true, { { 1000, 0 } },
          "mesh.18 900,0,50000\nmesh.63 shape null 900,0,0 1200,0\ncollision.2\ncollision.0 1\n" },
        { "a wall, sliding along it", { 900, 0, 0, 0 }, { 300, 300 }, false, { { 1000, 100 }, { 1000, 400 } },
          "mesh.18 900,0,50000\nmesh.63 shape null 900,0,0 1200,300\ncollision.2\ncollision.0 1\n"
          "mesh.18 1000,100,50000\nmesh.63 shape null 1000,100,0 1000,400\n" },
        // The contact falls a unit onto the closed side of a leaning edge and is moved back.
        { "a contact on the closed side", { -1100, 0, 0, 0 }, { 200, 0 }, true, { { -1000, 0 } },
          "mesh.18 -1100,0,50000\nmesh.63 shape null -1100,0,2 -900,0\ncollision.2\ncollision.0 1\n" },
        // An edge of no length gives nothing to slide along: the walk ends at the contact.
        { "an edge of no length", { 2050, 2050, 0, 0 }, { 100, 0 }, false, { { 2050, 2050 } },
          "mesh.18 2050,2050,50000\nmesh.63 shape null 2050,2050,1 2150,2050\ncollision.2\ncollision.0 1\n" },
        { "a start the mesh cannot place", { 5000, 5000, 0, 0 }, { 10, 0 }, false, {}, "mesh.18 5000,5000,50000\n" },
        { "a start beyond whole units", { 4e6f, 0, 0, 0 }, { 10, 0 }, false, {}, "" },
    };
    for (const Case & c : cases) {
        Points out;
        PathEngineLineWalk(layer, c.start, c.move, c.stop, 8, &out.count, out.points);
        ASSERT_EQ(c.points.size(), out.count) << c.what << Describe(out.points, out.count);
        for (unsigned i = 0; i < out.count; ++i) {
            EXPECT_EQ(c.points[i].x, out.points[i].x) << c.what << " " << i;
            EXPECT_EQ(c.points[i].y, out.points[i].y) << c.what << " " << i;
            EXPECT_EQ(0u, out.points[i].plane);
            EXPECT_EQ(0u, out.points[i].reserved);
        }
        EXPECT_EQ(c.calls, Calls()) << c.what;
    }
    // Room for one point.
    Points one;
    PathEngineLineWalk(layer, { 900, 0, 0, 0 }, { 300, 300 }, false, 1, &one.count, one.points);
    EXPECT_EQ(1u, one.count);
    PathEngineDestroy(layer);
}

TEST_F(PathEngine, Paths) {
    CPathEngine * layer = Loaded();
    Points out;
    PathEngineFindPath(layer, { 0, 0, 0, 0 }, { 500.4f, -499.5f, 0, 0 }, 8, &out.count, out.points);
    ASSERT_EQ(2u, out.count);
    EXPECT_EQ(500, out.points[1].x);
    EXPECT_EQ(-500, out.points[1].y);
    EXPECT_EQ("mesh.18 0,0,50000\nmesh.18 500,-500,50000\nmesh.66 shape null 0,0,0 500,-500,0\npath.2\npath.5\n"
        "path.0 1\n", Calls());
    // Across two rectangles the stand-in gives three points: at most maxCount of them.
    PathEngineFindPath(layer, { 0, 0, 0, 0 }, { 2050, 2050, 0, 0 }, 2, &out.count, out.points);
    EXPECT_EQ(2u, out.count);
    Calls();
    PathEngineFindPath(layer, { 0, 0, 0, 0 }, { 5000, 5000, 0, 0 }, 8, &out.count, out.points);
    EXPECT_EQ(0u, out.count);
    EXPECT_EQ("mesh.18 0,0,50000\nmesh.18 5000,5000,50000\n", Calls());
    // A start it cannot place: the goal is placed all the same, and nothing is asked.
    PathEngineFindPath(layer, { 5000, 5000, 0, 0 }, { 0, 0, 0, 0 }, 8, &out.count, out.points);
    EXPECT_EQ(0u, out.count);
    EXPECT_EQ("mesh.18 5000,5000,50000\nmesh.18 0,0,50000\n", Calls());
    PathEngineDestroy(layer);
}

// The library's errors are logged through the handler; a mesh it refuses fails the load.
TEST_F(PathEngine, LibraryErrors) {
    CLogLines log;
    const char garbage[] = "not a mesh";
    EXPECT_EQ(nullptr, PathEngineLoad(sizeof(garbage), garbage));
    EXPECT_TRUE(log.Saw(L"2:Path error (Mesh): not a tok mesh"));
    EXPECT_EQ("entry\nengine.8 6 0,10,10,3,10,-3,0,-10,-10,-3,-10,3\nengine.9 tok 11 null\nengine.18\n", Calls());
}

// Only the program's folder is looked in: a library in the working folder is not
// loaded, and without one the layer has no engine and no mesh, and answers nothing.
TEST_F(PathEngine, NoLibraryNoEngine) {
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(m_folder.c_str());
    PathEngineSetLibraryFolder(nullptr);
    CPathEngine * layer = PathEngineLoad((unsigned)m_mesh.size(), m_mesh.data());
    SetCurrentDirectoryW(previous);
    ASSERT_NE(nullptr, layer);
    EXPECT_FALSE(PathEngineHasEngine(layer));
    EXPECT_FALSE(PathEngineHasMesh(layer));
    float height = 1;
    EXPECT_FALSE(PathEngineGetAltitude(layer, 0, 0, &height));
    Points out;
    PathEngineLineWalk(layer, { 0, 0, 0, 0 }, { 10, 0 }, false, 8, &out.count, out.points);
    EXPECT_EQ(0u, out.count);
    PathEngineDestroy(layer);
    EXPECT_EQ("", Calls());
}

// The map's kind 22: a map with a mesh has it loaded when the library is there.
TEST_F(PathEngine, MapRow) {
    {
        CMapScope scope("engine");
        ASSERT_NE(nullptr, scope.Map());
        ASSERT_NE(nullptr, scope.Map()->pathEngine);
        EXPECT_TRUE(PathEngineHasMesh(scope.Map()->pathEngine));
    }
    PathEngineSetLibraryFolder(L"Z:\\no such folder");
    CMapScope scope("engine");
    ASSERT_NE(nullptr, scope.Map()->pathEngine);
    EXPECT_FALSE(PathEngineHasMesh(scope.Map()->pathEngine));
}

// A map with a mesh asks it for altitudes (normal straight up, none found: 0) and walks,
// and never the terrain or the native path data.
TEST_F(PathEngine, MapQueriesAskTheMesh) {
    CMapScope scope("engine");
    ASSERT_TRUE(scope.Map() && PathEngineHasMesh(scope.Map()->pathEngine));
    Calls();
    float height = 1;
    MathVec3 normal = {};
    EXPECT_TRUE(MapQueryAltitude({ 10.4f, 10.6f, 0, 0 }, 5, &height, &normal));
    EXPECT_EQ(-25, height);
    EXPECT_EQ(-1, normal.z);
    EXPECT_EQ("mesh.18 10,11,50000\nmesh.30 10,11,0\n", Calls());
    height = 1;
    EXPECT_FALSE(MapQueryAltitude({ 5000, 5000, 0, 0 }, 5, &height, nullptr));
    EXPECT_EQ(0, height);
    Calls();
    Points walk;
    MapQueryPathLine({ 0, 0, 0, 0 }, { 20, 0 }, 1, 8, &walk.count, walk.points);
    EXPECT_GE(walk.count, 1u);
    EXPECT_NE(std::string::npos, Calls().find("mesh.")) << "the walk went to the mesh";
}

// A map with a mesh but no native path data still asks the mesh for a path, and a
// goal on the start is the goal alone without asking anything.
TEST_F(PathEngine, MapPathAsksTheMeshWithoutNativeData) {
    CMapScope scope("engine");
    ASSERT_TRUE(scope.Map() && PathEngineHasMesh(scope.Map()->pathEngine));
    CPathMap * native = scope.Map()->path;
    scope.Map()->path = nullptr;
    Calls();
    Points out;
    MapQueryPath({ 0, 0, 0, 0 }, { 500.4f, -499.5f, 0, 0 }, 5000, 8, &out.count, out.points);
    const std::string calls = Calls();
    scope.Map()->path = native;
    EXPECT_NE(std::string::npos, calls.find("path.")) << calls;
    ASSERT_EQ(2u, out.count);
    EXPECT_EQ(500, out.points[1].x);
    MapQueryPath({ 7, 8, 0, 0 }, { 7, 8, 0, 0 }, 5000, 8, &out.count, out.points);
    EXPECT_EQ(1u, out.count);
    EXPECT_EQ("", Calls());
}

} // namespace
