// Model file loading: one read per record while it is cached, the unused list and its
// 1000 ms, archive streams (expanded, stored, missing), container types, the one
// re-expansion of a file whose skeleton fails, and lineages that cannot be followed.
#include <windows.h>
#include "modeltest.h"
#include "support/diskfile.h"

using namespace modeltest;

namespace {

class FileTest : public ModelTest {
protected:
    // A copy of a writer file under the temporary folder, deleted by the test's end.
    std::wstring Copy (const std::string & name) {
        const std::wstring path = diskfile::TempPath(L"mdl");
        const std::vector<uint8_t> bytes = modelfiles::Read(Wide(name));
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
        CloseHandle(file);
        m_copies.push_back(path);
        return path;
    }
    void TearDown () override {
        ModelTest::TearDown();
        for (const std::wstring & path : m_copies) {
            diskfile::WaitClosed(path.c_str());
            DeleteFileW(path.c_str());
        }
    }
    std::vector<std::wstring> m_copies;
};

class ArchiveFileTest : public ArchiveModelTest {
protected:
    void Store (uint32_t fileId, unsigned stream, const std::string & name) {
        StoreStream(nullptr, fileId, stream, modelfiles::Read(Wide(name)));
    }
};

TEST_F(FileTest, CachedRecordsAreNeverReadAgain) {
    const std::wstring path = Copy("Cube.mdl");
    HModel first = ModelCreate(path.c_str(), { 0, 0, 0 }, 0, nullptr);
    ASSERT_TRUE(ModelIsLoaded(first));
    // With the file gone, a second instance still finds both records.
    diskfile::WaitClosed(path.c_str());
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    CLogLines log;
    HModel second = ModelCreate(path.c_str(), { 0, 0, 0 }, 0, nullptr);
    EXPECT_TRUE(ModelIsLoaded(second));
    EXPECT_EQ(Object(first)->m_geom, Object(second)->m_geom);
    EXPECT_EQ(Object(first)->m_skel, Object(second)->m_skel);
    EXPECT_EQ(2, Object(first)->m_geom->m_instanceCount);
    EXPECT_TRUE(log.Take().empty());
    Close(first);
    Close(second);
}

TEST_F(FileTest, FailedReadStaysCachedWithoutNewMessages) {
    CLogLines log;
    HModel first = Create("Missing.mdl");
    EXPECT_FALSE(ModelIsLoaded(first));
    EXPECT_TRUE(log.Saw(L"2:Model: file '" + File("Missing.mdl") + L"' could not be opened (2)"));
    HModel second = Create("Missing.mdl");
    EXPECT_FALSE(ModelIsLoaded(second));
    EXPECT_TRUE(log.Take().empty());
    Close(first);
    Close(second);
}

TEST_F(FileTest, UnusedRecordsWaitAThousandMillisecondsWhenKept) {
    ModelSetKeepUnusedFiles(true);
    const std::wstring name = File("Cube.mdl");
    Close(ModelCreate(name.c_str(), { 0, 0, 0 }, 0, nullptr));
    EXPECT_TRUE(ModelFileIsCached(MDL_KIND_GEOMETRY, name.c_str()));
    m_clock.Advance(999);
    ModelFilePurge();
    EXPECT_TRUE(ModelFileIsCached(MDL_KIND_SKELETON, name.c_str()));
    // Taken again before it expires, the record leaves the list and outlives the purge.
    HModel again = ModelCreate(name.c_str(), { 0, 0, 0 }, 0, nullptr);
    m_clock.Advance(5000);
    ModelFilePurge();
    EXPECT_TRUE(ModelFileIsCached(MDL_KIND_GEOMETRY, name.c_str()));
    Close(again);
    m_clock.Advance(1000);
    ModelFilePurge();
    EXPECT_FALSE(ModelFileIsCached(MDL_KIND_GEOMETRY, name.c_str()));
    EXPECT_FALSE(ModelFileIsCached(MDL_KIND_SKELETON, name.c_str()));

    // ModelShutdown does not wait.
    Close(ModelCreate(name.c_str(), { 0, 0, 0 }, 0, nullptr));
    ModelShutdown();
    EXPECT_FALSE(ModelFileIsCached(MDL_KIND_GEOMETRY, name.c_str()));
}

TEST_F(FileTest, LastInstanceTakesUnusedRecordsWithItWhenNotKept) {
    const std::wstring cube = File("Cube.mdl"), full = File("Full.mdl");
    HModel a = ModelCreate(cube.c_str(), { 0, 0, 0 }, 0, nullptr);
    HModel b = ModelCreate(full.c_str(), { 0, 0, 0 }, 0, nullptr);
    Close(a);
    EXPECT_TRUE(ModelFileIsCached(MDL_KIND_GEOMETRY, cube.c_str())) << "an instance is still alive";
    Close(b);
    EXPECT_FALSE(ModelFileIsCached(MDL_KIND_GEOMETRY, cube.c_str()));
    EXPECT_FALSE(ModelFileIsCached(MDL_KIND_SKELETON, full.c_str()));
    EXPECT_FALSE(ModelFileIsCached(MDL_KIND_SKELETON, File("Lineage.mdl").c_str()));
}

TEST_F(FileTest, ContainerOfAnotherTypeIsInvalid) {
    CLogLines log;
    HModel model = Create("NotAModel.mdl");
    EXPECT_FALSE(ModelIsLoaded(model));
    EXPECT_TRUE(log.Saw(L"2:Model: invalid model file '" + File("NotAModel.mdl") + L"'"));
    Close(model);
}

TEST_F(FileTest, LineagesThatCannotBeFollowed) {
    // Its own file, a cycle of two, a skeleton without sequences, an absolute path: each
    // ends with result 4, the missing lineage logged as 2, and an unloaded instance.
    const struct { const char * file; bool missing; } cases[] = {
        { "SelfLineage.mdl", true }, { "CycleA.mdl", true }, { "BadLineage.mdl", true }, { "AbsLineage.mdl", false },
    };
    for (const auto & c : cases) {
        CLogLines log;
        HModel model = Create(c.file);
        EXPECT_FALSE(ModelIsLoaded(model)) << c.file;
        const std::wstring name = File(c.file);
        EXPECT_EQ(c.missing, log.Saw(L"2:Model: load failed on '" + name + L"' (2)")) << c.file;
        EXPECT_TRUE(log.Saw(L"1:Model: rebloating '" + name + L"'")) << c.file;
        EXPECT_FALSE(Object(model)->m_skel->IsValid()) << c.file;
        Close(model);
    }
}

TEST_F(FileTest, SkeletonThatFailsIsReadOnceMore) {
    CLogLines log;
    HModel model = Create("CutSkeleton_bones.mdl");
    EXPECT_FALSE(ModelIsLoaded(model));
    const std::wstring name = File("CutSkeleton_bones.mdl");
    unsigned failures = 0, rebloats = 0;
    for (const std::wstring & line : log.Take()) {
        failures += line == L"2:Model: load failed on '" + name + L"' (12)";
        rebloats += line == L"1:Model: rebloating '" + name + L"'";
    }
    EXPECT_EQ(2u, failures);
    EXPECT_EQ(1u, rebloats);
    // The geometry of the same file read.
    EXPECT_EQ(2u, Object(model)->m_geom->d.meshCount);
    Close(model);
}

TEST_F(ArchiveFileTest, ExpandedStreamOfAnArchiveFile) {
    Store(0x500, MDL_STREAM_EXPANDED, "Cube.mdl");
    HModel model = ModelCreate(IdPath(0x500).c_str(), { 0, 0, 0 }, 0, nullptr);
    EXPECT_TRUE(ModelIsLoaded(model));
    // Not from disk; the debug id names the skeleton's archive file.
    EXPECT_EQ(0u, Object(model)->m_geom->d.geometryFlags & MODEL_GEOMETRY_FLAG_FROM_DISK);
    EXPECT_EQ(0xF0000500u, Graphics(model)->m_debugId);
    Close(model);
}

TEST_F(ArchiveFileTest, MissingStreamsAreLoggedWithTheirError) {
    // Only a stored stream that holds no stored chunk: it is expanded into an empty
    // model, which opens and gives nothing to draw.
    Store(0x501, MDL_STREAM_STORED, "Cube.mdl");
    HModel empty = ModelCreate(IdPath(0x501).c_str(), { 0, 0, 0 }, 0, nullptr);
    EXPECT_FALSE(ModelIsLoaded(empty));
    EXPECT_TRUE(FileExists(nullptr, 0x501, MDL_STREAM_EXPANDED));
    Close(empty);
    // No stream at all: logged with the file layer's error.
    {
        CLogLines log;
        HModel model = ModelCreate(IdPath(0x502).c_str(), { 0, 0, 0 }, 0, nullptr);
        EXPECT_FALSE(ModelIsLoaded(model));
        EXPECT_TRUE(log.Saw(L"2:Model: file '0x000502' could not be opened (2)"));
        Close(model);
    }
    EXPECT_EQ(nullptr, ModelFileOpen(IdPath(0x503).c_str(), FILE_OPEN_READ));
}

TEST_F(ArchiveFileTest, ArchiveSkeletonThatFailsIsExpandedAgain) {
    Store(0x504, MDL_STREAM_EXPANDED, "CutSkeleton_markers.mdl");
    CLogLines log;
    HModel model = ModelCreate(IdPath(0x504).c_str(), { 0, 0, 0 }, 0, nullptr);
    EXPECT_FALSE(ModelIsLoaded(model));
    EXPECT_TRUE(log.Saw(L"1:Model: rebloating '0x000504'"));
    EXPECT_TRUE(log.Saw(L"2:Model: load failed on '0x000504' (23)"));
    Close(model);
}

TEST_F(ArchiveFileTest, BuildMessagesNameTheArchiveFile) {
    // A cloud's scale track and a layer's texture track that the skeleton lacks: the
    // model builds without them, and the messages show the file as the loader's do.
    Store(0x505, MDL_STREAM_EXPANDED, "TracksMissing.mdl");
    CLogLines log;
    HModel model = ModelCreate(IdPath(0x505).c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    EXPECT_TRUE(ModelIsLoaded(model));
    EXPECT_TRUE(log.Saw(L"2:0x000505: missing cloud scale anim"));
    EXPECT_TRUE(log.Saw(L"2:Model 0x000505: layer 1 names texture track 0 of 0"));
    Close(model);
}

} // namespace
