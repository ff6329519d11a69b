// The file client against the realm's file servers.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "net/filecli/filecli.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "support/realm.h"

namespace {

const unsigned WAIT_MS = 30000;

class FileRealm : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_EQ(realm::Control("files reset"), "ok");
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + L"fcrealm-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(++s_serial) + L".dat";
        DeleteFileW(m_path.c_str());
        Open();
    }
    void TearDown () override {
        Close();
        DeleteFileW(m_path.c_str());
    }
    void Open () {
        unsigned error;
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileCliStart(FileGetExeObject(m_archive), false);
    }
    void Close () {
        if (!m_archive)
            return;
        FileCliShutdown();
        FileCloseArchive(m_archive);
        m_archive = nullptr;
    }
    // Services the client until the task is gone.
    bool WaitTask (unsigned sequence) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < WAIT_MS; Sleep(5)) {
            FileCliUpdate();
            if (FileCliGetTaskState(sequence) == FILECLI_STATE_FINISHED)
                return true;
        }
        return false;
    }
    CExeArchive * Exe () { return FileGetExeObject(m_archive); }
    uint32_t FileId (uint32_t baseId) {
        return (uint32_t)strtoul(realm::Control("files fileid " + std::to_string(baseId)).c_str() + 3, nullptr, 16);
    }
    bool Stored (uint32_t baseId) {
        uint32_t lo, hi;
        return ExeFileGetIdRange(Exe(), baseId, &lo, &hi) && lo == baseId && hi == FileId(baseId)
            && ExeFileExists(Exe(), hi, 0);
    }

    static unsigned s_serial;
    std::wstring    m_path;
    HArchive        m_archive = nullptr;
};
unsigned FileRealm::s_serial;

TEST_F(FileRealm, RequestWithDependenciesIsStored) {
    const uint32_t base = 0x3001;
    unsigned task = FileCliRequestFiles(&base, 1, 1);
    ASSERT_TRUE(WaitTask(task));
    for (uint32_t id : { 0x3001u, 0x3002u, 0x3003u })
        EXPECT_TRUE(Stored(id)) << std::hex << id;
    EXPECT_FALSE(Stored(0x3004));
    EXPECT_EQ(realm::Control("files faults"), "ok -");
    FileCliProgress progress;
    EXPECT_EQ(FileCliGetProgress(&progress), FILECLI_STATE_FINISHED);
    EXPECT_EQ(progress.downloadIndex, progress.totalFileCount);
}

TEST_F(FileRealm, FortyFilesGoInBatches) {
    uint32_t bases[40];
    for (unsigned i = 0; i < 40; ++i)
        bases[i] = 0x3011 + i;          // none with dependencies
    unsigned task = FileCliRequestFiles(bases, 40, 1 | FILECLI_FLAG_NO_DEPS);
    ASSERT_TRUE(WaitTask(task)) << realm::Control("files batches") << " " << realm::Control("files faults")
        << " files " << realm::Control("files count files");
    std::string batches = realm::Control("files batches");
    // The dependency list goes alone first.
    EXPECT_EQ(batches, "ok 1,16,16,8");
    EXPECT_EQ(realm::Control("files faults"), "ok -");
}

TEST_F(FileRealm, DeltaAgainstRetiredVersion) {
    const uint32_t base = 0x3004;
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(&base, 1, 1)));
    uint32_t v1 = FileId(base);
    ASSERT_TRUE(Stored(base));
    Close();
    ASSERT_EQ(realm::Control("files version 0x3004 2"), "ok");
    Open();
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(&base, 1, 1)));
    uint32_t v2 = FileId(base);
    EXPECT_TRUE(Stored(base));
    EXPECT_FALSE(ExeFileExists(Exe(), v1, 0));
    EXPECT_FALSE(ExeFileExists(Exe(), v1 | FILE_ID_RESERVED_BIT, 0));
    std::string requests = realm::Control("files requests");
    char expected[32];
    snprintf(expected, sizeof(expected), "%x:%x", v2, v1);
    EXPECT_NE(requests.find(expected), std::string::npos) << requests;
    EXPECT_EQ(realm::Control("files count deltas"), "ok 2");   // the new list and the file
    EXPECT_EQ(realm::Control("files faults"), "ok -");
}

TEST_F(FileRealm, BadCrcOnceFetchesAFullCopy) {
    const uint32_t base = 0x3006;
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(&base, 1, 1)));   // the list first
    const uint32_t other = 0x3007;
    ASSERT_EQ(realm::Control("files badcrc 1"), "ok");
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(&other, 1, 1)));
    EXPECT_TRUE(Stored(other));
    EXPECT_EQ(FileCliGetError(), (unsigned)FILECLI_ERROR_NONE);
}

TEST_F(FileRealm, EachBadListIsFetchedAgainThenReported) {
    for (const char * kind : { "short", "format", "fileid", "baseid", "unended", "unknowndep", "cycle" }) {
        SCOPED_TRACE(kind);
        Close();
        DeleteFileW(m_path.c_str());
        ASSERT_EQ(realm::Control(std::string("files badlist ") + kind + " 1"), "ok");
        Open();
        const uint32_t base = 0x3005;
        ASSERT_TRUE(WaitTask(FileCliRequestFiles(&base, 1, 1)));
        EXPECT_TRUE(Stored(base));
        EXPECT_EQ(FileCliGetError(), (unsigned)FILECLI_ERROR_NONE);
    }
}

} // namespace
