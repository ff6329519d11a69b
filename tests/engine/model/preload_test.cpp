// Preloading against an archive whose reads finish on the archive's workers (held back
// by the file manager's lock where a test needs a read still under way), and the
// vertex-format helpers.
#include <windows.h>
#include "modeltest.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/exe/exefile_local.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlexpand.h"
#include "support/diskfile.h"

using namespace modeltest;

namespace {

// While it lives, no read of the archive can complete: completions wait for the file
// manager's lock, which this thread may still enter.
class CHeldReads {
public:
    // The thread that takes the lock must also be the one to release it, so a holder lives and
    // dies within one test body.
    CHeldReads () { ExeFileMgrLock().Enter(); }
    ~CHeldReads () { Release(); }
    void Release () {
        // The flag lets Release run early and again from the destructor while the lock is left
        // only once.
        if (m_held)
            ExeFileMgrLock().Leave();
        m_held = false;
    }

private:
    bool m_held = true;
};

// Each test gets its own archive in which every id holds the same cube, so two ids differ only in
// which streams they have and in how far their reads have come.
class PreloadTest : public ModelTest {
protected:
    void SetUp () override {
        ModelTest::SetUp();
        m_path = diskfile::TempPath(L"mdp");
        // Written through one handle and read through a fresh one, so that no stream's
        // content is still in memory when a preload opens it.
        HArchive writer = FileOpenArchive(m_path.c_str(), FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(writer);
        const std::vector<uint8_t> cube = modelfiles::Read(L"Cube.mdl");
        for (uint32_t id = 1; id <= IDS; ++id)
            StoreStream(writer, id, MDL_STREAM_EXPANDED, cube);
        StoreStream(writer, NO_EXPANDED, MDL_STREAM_STORED, cube);
        FileCloseArchive(writer);
        diskfile::WaitClosed(m_path.c_str());
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(m_archive);
        // Calls that pass a null archive, such as FileOpenStream in WaitRead and FileDelete in the
        // tests, then work on this archive.
        SetDefaultArchive(m_archive);
    }
    void TearDown () override {
        // Preload entries keep model instances of their own, so they go before the base fixture is
        // torn down and before the archive closes.
        MdlPreloadFreeAll();
        ModelTest::TearDown();
        SetDefaultArchive(nullptr);
        FileCloseArchive(m_archive);
        // DeleteFileW can fail while a handle is still open on the file, so the deletion waits for
        // the close to finish.
        diskfile::WaitClosed(m_path.c_str());
        DeleteFileW(m_path.c_str());
    }
    static std::wstring IdPath (uint32_t id) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(id, path);
        return path;
    }
    // Records nobody uses wait 1000 ms while other instances live.
    void Purge () {
        // The clock moves exactly the waiting time, so a record that has just lost its last user
        // is already old enough for the purge that follows.
        m_clock.Advance(1000);
        ModelFilePurge();
    }
    static int Preload (uint32_t id) { return ModelPreload(IdPath(id).c_str()); }
    static bool Cached (uint32_t id) { return ModelFileIsCached(MDL_KIND_GEOMETRY, IdPath(id).c_str()); }
    // Waits for the read of an expanded stream: a lock waits for a read under way.
    static void WaitRead (uint32_t id) {
        // Never call this while a CHeldReads lives on the same thread: the lock would wait for a
        // read that cannot complete until this thread lets go. It opens a handle of its own and
        // needs an expanded stream, so it does not work for NO_EXPANDED.
        HFile file = FileOpenStream(nullptr, id, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        unsigned bytes = 0;
        FileUnlock(file, FileLock(file, &bytes));
        FileClose(file);
    }

    // The tests preload ids up to 45; an id above this count, such as 77, is absent unless it is
    // NO_EXPANDED.
    static const uint32_t IDS = 48;
    static const uint32_t NO_EXPANDED = 60;   // a file with only its stored stream
    std::wstring m_path;
    HArchive     m_archive = nullptr;
};

// A result of 1 means that there is nothing to wait for, not that a model was made: the missing
// file returns it too.
TEST_F(PreloadTest, ReadyAtOnceWithNothingToReadAhead) {
    // This instance keeps the geometry of id 5 in the cache, so it stays open until the cases have
    // run.
    HModel cached = ModelCreate(IdPath(5).c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    ASSERT_TRUE(ModelIsLoaded(cached));
    const std::wstring disk = File("Cube.mdl");
    static const struct Case {
        const char *    name;
        std::wstring    path;
    } s_cases[] = {
        { "a disk path", disk },
        { "a file in the loaded-file cache", IdPath(5) },
        { "a file without an expanded stream", IdPath(NO_EXPANDED) },
        { "a file the archive does not have", IdPath(77) },
    };
    for (const Case & c : s_cases) {
        EXPECT_EQ(1, ModelPreload(c.path.c_str())) << c.name;
        EXPECT_EQ(0u, MdlPreloadCount()) << c.name << ": no entry";
    }
    Close(cached);
}

TEST_F(PreloadTest, PendingUntilItsStreamArrivesThenCachedForTheCaller) {
    {
        // With completions held back, the zeros below do not depend on how fast the workers are.
        CHeldReads held;
        EXPECT_EQ(0, Preload(1));
        EXPECT_EQ(0, Preload(1)) << "still being read";
        MdlPreloadUpdate();
        // Asking twice made one entry, and an update leaves an entry whose read is under way in
        // place.
        EXPECT_EQ(1u, MdlPreloadCount());
        EXPECT_FALSE(Cached(1));
    }
    // The wait only brings the bytes in; the model is made by the next update or, as with id 2
    // below, by the next ModelPreload call.
    WaitRead(1);
    MdlPreloadUpdate();
    EXPECT_TRUE(Cached(1)) << "the update made the model";
    EXPECT_EQ(1, Preload(1));

    // Finished by the call itself, without an update.
    {
        CHeldReads held;
        EXPECT_EQ(0, Preload(2));
    }
    WaitRead(2);
    EXPECT_EQ(1, Preload(2));

    // The caller's own instance takes the cached records: with the file gone from the
    // archive, nothing is opened again.
    ASSERT_TRUE(FileDelete(nullptr, 1));
    CLogLines log;
    HModel model = ModelCreate(IdPath(1).c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    EXPECT_TRUE(ModelIsLoaded(model));
    EXPECT_EQ(2, Object(model)->m_geom->m_instanceCount) << "the preload's instance and the caller's";
    EXPECT_TRUE(log.Take().empty());
    Close(model);
}

TEST_F(PreloadTest, BeyondThirtyTwoTheLeastRecentlyAskedFinishedEntriesGo) {
    // 40 finished entries asked in id order, then id 3 asked again.
    for (uint32_t id = 1; id <= 40; ++id)
        Preload(id);
    for (uint32_t id = 1; id <= 40; ++id) {
        WaitRead(id);
        EXPECT_EQ(1, Preload(id)) << "id " << id;
    }
    EXPECT_EQ(1, Preload(3));
    // The calls themselves do not enforce the limit; only the update trims the entries.
    EXPECT_EQ(40u, MdlPreloadCount());
    MdlPreloadUpdate();
    EXPECT_EQ(32u, MdlPreloadCount());
    // A dropped entry's records stay cached until they have aged, so Cached tells nothing about
    // the drop before this purge.
    Purge();
    for (uint32_t id = 1; id <= 40; ++id) {
        // The order of asking is 1, 2, 4 to 40, then 3. Cutting 40 entries to 32 takes the oldest
        // eight: 1, 2 and 4 to 9.
        const bool dropped = id <= 9 && id != 3;
        EXPECT_EQ(!dropped, Cached(id)) << "id " << id;
    }

    // Pending entries are never dropped, even as the least recently asked.
    {
        CHeldReads held;
        for (uint32_t id = 41; id <= 45; ++id)
            EXPECT_EQ(0, Preload(id));
        // Asking for all finished entries after the pending ones makes ids 41 to 45 the oldest,
        // the first to go if age alone decided.
        for (uint32_t id = 10; id <= 40; ++id)
            Preload(id);
        Preload(3);
        MdlPreloadUpdate();
        // There were 32 finished and 5 pending entries, 37 in all. Five finished ones, 10 to 14,
        // make way, which leaves 27 finished and 5 pending.
        EXPECT_EQ(32u, MdlPreloadCount());
        Purge();
        EXPECT_FALSE(Cached(10)) << "the least recently asked finished entry went";
        EXPECT_TRUE(Cached(15));
    }
    for (uint32_t id = 41; id <= 45; ++id)
        WaitRead(id);
    // The reads are complete, so this update makes the five models; with 32 entries it has none to
    // drop.
    MdlPreloadUpdate();
    for (uint32_t id = 41; id <= 45; ++id)
        EXPECT_TRUE(Cached(id)) << "id " << id;

    MdlPreloadFreeAll();
    EXPECT_EQ(0u, MdlPreloadCount());
    // Freeing the entries only gives up their instances; the purge then removes the records.
    Purge();
    EXPECT_FALSE(Cached(41));
}

//===========================================================================
// Vertex formats
//===========================================================================
TEST(MdlFvf, InterleaveWritesEachComponentAtItsOffsetAndGroupsInRuns) {
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_TEXCOORDS(2);
    // The format takes 56 bytes and the stride is 60, so the last four bytes of each vertex must
    // keep the fill value.
    const unsigned stride = GrFvfGetVertexBytes(fvf) + 4;   // room to spare
    float positions[18], normals[18], tangents[18], uv0[12], uv1[12];
    // Each source counts up from its own hundred, so a value read from the wrong array or the
    // wrong vertex shows in the comparison.
    for (unsigned i = 0; i < 18; ++i) {
        positions[i] = (float)i;
        normals[i] = 100.0f + i;
        tangents[i] = 200.0f + i;
    }
    for (unsigned i = 0; i < 12; ++i) {
        uv0[i] = 300.0f + i;
        uv1[i] = 400.0f + i;
    }
    static const struct Case {
        // Runs may claim more vertices than there are. With 2, 100, 7 and six vertices, group 0
        // takes two, group 1 the remaining four, and group 2 is never reached.
        std::vector<uint32_t> runs;
        std::vector<uint32_t> groups;
    } s_cases[] = {
        { { 3, 5 }, { 0, 0, 0, 1, 1, 1 } },
        { { 2, 100, 7 }, { 0, 0, 1, 1, 1, 1 } },
        { { 6 }, { 0, 0, 0, 0, 0, 0 } },
    };
    for (const Case & c : s_cases) {
        std::vector<uint8_t> buffer(6 * stride, 0xEE);
        MdlFvfSources sources = {};
        sources.positions = positions;
        sources.normals = normals;
        sources.vectors[0] = tangents;
        sources.texCoords[0] = uv0;
        sources.texCoords[1] = uv1;
        sources.groupCount = (unsigned)c.runs.size();
        sources.verticesPerGroup = c.runs.data();
        MdlFvfInterleave(buffer.data(), fvf, stride, 6, sources);
        for (unsigned v = 0; v < 6; ++v) {
            const uint8_t * at = &buffer[v * stride];
            // The offsets add up in format order: position 0, group 12, normal 16, tangent 28,
            // first set 40, second set 48. Offset 52 is the second coordinate of the second set,
            // hence 401.
            EXPECT_EQ(3.0f * v, MdlF32(at));
            EXPECT_EQ(c.groups[v], MdlU32(at + 12)) << "vertex " << v;
            EXPECT_EQ(100.0f + 3 * v, MdlF32(at + 16));
            EXPECT_EQ(200.0f + 3 * v, MdlF32(at + 28));
            EXPECT_EQ(300.0f + 2 * v, MdlF32(at + 40));
            EXPECT_EQ(401.0f + 2 * v, MdlF32(at + 52));
            EXPECT_EQ(0xEE, at[stride - 1]) << "nothing past the format";
        }
    }
}

TEST(MdlFvf, MakeTexcoordsEqualAndTriangleArea) {
    // The sizes add up by component: 12 for the position, 12 for each vector, 8 for each set and 4
    // for a group index. The index appears with more than one group or when forced, so the last
    // row is 12 + 4 + 24 + 16 = 56.
    static const struct Make {
        bool     normals, first, second, force;
        unsigned sets, groups;
        uint32_t stored;
        unsigned bytes;
    } s_makes[] = {
        { true, false, false, false, 1, 1, 0x15, 32 },
        { false, false, false, false, 0, 2, 0x3, 16 },
        { false, true, true, true, 2, 1, 0x3033, 56 },
    };
    for (const Make & m : s_makes) {
        uint32_t stored = 0;
        unsigned bytes = 0;
        EXPECT_EQ(m.bytes, MdlFvfMake(m.normals, m.first, m.second, m.force, m.sets, m.groups, &stored, &bytes));
        EXPECT_EQ(m.stored, stored);
        EXPECT_EQ(m.bytes, bytes);
    }

    // Position and two sets: within 1/256 in every coordinate of every set.
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
    // The limit 1/256 is about 0.003906, so a difference of 0.0039 passes and 0.0040 does not, in
    // either direction. The fourth pair differs only in the last coordinate, which shows that the
    // second set is compared too.
    static const struct Pair {
        float a[4], b[4];
        bool  equal;
    } s_pairs[] = {
        { { 0.5f, 0.25f, 0, 0 }, { 0.5039f, 0.25f, 0, 0 }, true },
        { { 0.5f, 0.25f, 0, 0 }, { 0.5040f, 0.25f, 0, 0 }, false },
        { { 0.5f, 0.25f, 0, 0 }, { 0.5f, 0.2460f, 0, 0 }, false },
        { { 0.5f, 0.25f, 0, 0 }, { 0.5f, 0.25f, 0, 0.01f }, false },
        { { 0.5f, 0.25f, 1, 1 }, { 0.5f, 0.25f, 1.003f, 0.997f }, true },
    };
    for (const Pair & p : s_pairs) {
        // Three position floats and two sets of two make seven, so the size of the array is also
        // the vertex stride.
        float a[7] = { 9, 9, 9 }, b[7] = { -9, -9, -9 };   // positions never compared
        memcpy(a + 3, p.a, sizeof(p.a));
        memcpy(b + 3, p.b, sizeof(p.b));
        EXPECT_EQ(p.equal, MdlFvfTexcoordsEqual(fvf, sizeof(a), a, b)) << p.a[0] << " vs " << p.b[0];
    }

    // The right angle is at p0 with legs of 2 and 3, so the area is 3; a repeated corner gives 0.
    const float p0[3] = { 1, 1, 1 }, p1[3] = { 3, 1, 1 }, p2[3] = { 1, 4, 1 };
    EXPECT_FLOAT_EQ(3.0f, MdlTriangleArea(p0, p1, p2));
    EXPECT_FLOAT_EQ(0.0f, MdlTriangleArea(p0, p1, p1));
}

} // namespace
