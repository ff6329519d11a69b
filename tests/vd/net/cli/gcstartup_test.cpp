// A first run end to end: a fresh archive gets the start-up set from the realm's file
// servers, the login library among it; the login client loads that library and logs in;
// a set with new versions downloads as deltas while logged in; the archive, opened
// again, holds what arrived.
#include <windows.h>
#include <string>
#include "netclitest.h"
#include "vd/download/download.h"
#include "vd/const/constmanifest.h"
#include "net/filecli/filecli.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/prop.h"
#include "support/diskfile.h"
#include "support/install.h"
#include "support/portallogin.h"
#include "support/realm.h"

using namespace netclitest;

namespace {

const uint32_t LIBRARY_BASE    = 0x3041;          // filesrv.py's LIBRARY_BASE
const uint32_t BUMPED[]        = { 0x3004, 0x3006 };
const DWORD    STARTUP_WAIT_MS = 30000;

uint32_t RealmFileId (uint32_t baseId) {
    return (uint32_t)strtoul(Realm("files fileid " + std::to_string(baseId)).c_str(), nullptr, 16);
}

// The current version of baseId is stored under its file id with the base id linked.
bool Stored (CExeArchive * exe, uint32_t baseId, uint32_t fileId) {
    uint32_t lo, hi;
    return ExeFileGetIdRange(exe, baseId, &lo, &hi) && lo == baseId && hi == fileId && ExeFileExists(exe, fileId, 0);
}

// The download layer runs on the test thread, in an interactive context of its own, as
// the shell's screens drive it; the login client on the game thread.
class FirstRunTest : public NetCliTest {
protected:
    void SetUp () override {
        NetCliTest::SetUp();
        ASSERT_EQ("ok", realm::FilesReset());
        m_path = diskfile::TempPath(L"nst");
        DeleteFileW(m_path.c_str());
        m_folder = diskfile::TempPath(L"nsl");
        DeleteFileW(m_folder.c_str());
        ASSERT_TRUE(CreateDirectoryW(m_folder.c_str(), nullptr));
        const std::wstring folder = m_folder;
        OnGame([folder] { NetCliLibrarySetFolder(folder.c_str()); });
        Open();
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    }

    void TearDown () override {
        NetCliTest::TearDown();
        StopDownloads();
        PropContextDestroy(m_context);
        OnGame([] { NetCliLibrarySetFolder(nullptr); });
        Close();
        DeleteFileW(m_path.c_str());
        DeleteFileW((m_folder + L"\\VdLoginClient.dll").c_str());
        RemoveDirectoryW(m_folder.c_str());
    }

    void Open () {
        unsigned error = 99;
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        UseArchive(m_archive);
    }

    void Close () {
        if (!m_archive)
            return;
        UseArchive(nullptr);
        FileCloseArchive(m_archive);
        m_archive = nullptr;
        diskfile::WaitClosed(m_path.c_str());
    }

    void StartDownloads () {
        DownloadArchiveSet(FileGetExeObject(m_archive));
        DownloadSetEnabled(true);
        PropContextSet(m_context);
        testinstall::Init("VdStartupTest");
        if (!DownloadStart(false, nullptr, false, false, false)) {
            // Leave nothing set for the next test (a start without a display fails here).
            PropContextSet(nullptr);
            DownloadArchiveSet(nullptr);
            FAIL() << "the download layer did not start";
        }
        m_downloading = true;
    }

    void StopDownloads () {
        if (!m_downloading)
            return;
        PropContextSet(nullptr);
        DownloadShutdown();
        DownloadArchiveSet(nullptr);
        m_downloading = false;
    }

    // Asks for the start-up set as the splash does and drives the layer until all of it
    // is stored.
    bool DownloadStartupSet () {
        unsigned count = 0;
        const uint32_t * ids = ConstManifestGet(0, &count);
        DownloadFiles(count, ids, 0);
        for (DWORD start = GetTickCount(); GetTickCount() - start < STARTUP_WAIT_MS; Sleep(5)) {
            DownloadUpdate();
            DownloadGetProgress(nullptr);
            if (!DownloadIsBusy() && FileCliGetTaskState(0) == FILECLI_STATE_FINISHED)
                return true;
        }
        ADD_FAILURE() << "the start-up set did not arrive within " << STARTUP_WAIT_MS << " ms: "
            << Realm("files count files") << " files, faults " << Realm("files faults");
        return false;
    }

    std::wstring  m_path;
    std::wstring  m_folder;
    HArchive      m_archive = nullptr;
    PropContext * m_context = nullptr;
    bool          m_downloading = false;
};

TEST_F(FirstRunTest, StartupSetLoginAndDeltasReachTheArchive) {
    const std::vector<uint8_t> library = portal::Read(portal::SIGNED);
    ASSERT_FALSE(library.empty()) << "the stand-in's files: " << portal::Path(portal::SIGNED);

    // The start-up set on a fresh archive: the library arrives as file 376457.
    StartDownloads();
    ASSERT_TRUE(DownloadStartupSet());
    CExeArchive * exe = FileGetExeObject(m_archive);
    EXPECT_TRUE(Stored(exe, LIBRARY_BASE, portal::ARCHIVE_FILE));
    EXPECT_EQ(library, ReadStream(m_archive, portal::ARCHIVE_FILE, 0));
    unsigned count = 0;
    const uint32_t * ids = ConstManifestGet(0, &count);
    for (unsigned i = 0; i < count; ++i)
        EXPECT_TRUE(Stored(exe, ids[i], RealmFileId(ids[i]))) << std::hex << ids[i];

    // The login client loads it (its signer is this program's) and logs in.
    StartCurrent();
    OnGame([] { EXPECT_TRUE(NetCliLibraryIsLoaded()); });
    OnGame([] { NetCliLogin(L"one@realm.example", L"realm-secret", L"Aria", nullptr); });
    Result login;
    ASSERT_TRUE(WaitResult(NET_RESULT_LOGIN, &login));
    EXPECT_EQ(0u, login.Word(0));
    OnGame([] {
        NetCliCharacterInfo info;
        ASSERT_TRUE(NetCliGetCharacter(0, &info));
        EXPECT_STREQ(L"Aria", info.name);
        ASSERT_TRUE(NetCliGetCharacter(1, &info));
        EXPECT_STREQ(L"Bram", info.name);
    });

    // New versions of two files: the file client's next run gets a new list and fetches
    // them as deltas against the versions held, while the login session goes on.
    uint32_t oldIds[ARRSIZE(BUMPED)];
    for (unsigned i = 0; i < ARRSIZE(BUMPED); ++i) {
        oldIds[i] = RealmFileId(BUMPED[i]);
        ASSERT_EQ("", Realm("files version " + std::to_string(BUMPED[i]) + " 2"));
    }
    const unsigned deltas = RealmCount("files", "deltas");
    StopDownloads();
    StartDownloads();
    ASSERT_TRUE(DownloadStartupSet());
    EXPECT_EQ(deltas + 1 + ARRSIZE(BUMPED), RealmCount("files", "deltas"));   // the list and the files
    const std::string requests = "," + Realm("files requests") + ",";
    for (unsigned i = 0; i < ARRSIZE(BUMPED); ++i) {
        char pair[32];
        snprintf(pair, sizeof(pair), ",%x:%x,", RealmFileId(BUMPED[i]), oldIds[i]);
        EXPECT_NE(std::string::npos, requests.find(pair)) << pair << " in " << requests;
    }
    EXPECT_EQ(0u, DownloadGetError());
    OnGame([] { EXPECT_TRUE(NetCliIsAuthSessionActive()); });
    Stop();
    StopDownloads();

    // Opened again, the archive holds the new versions, and the old ones are gone.
    Close();
    Open();
    exe = FileGetExeObject(m_archive);
    for (unsigned i = 0; i < ARRSIZE(BUMPED); ++i) {
        EXPECT_TRUE(Stored(exe, BUMPED[i], RealmFileId(BUMPED[i]))) << std::hex << BUMPED[i];
        EXPECT_FALSE(ExeFileExists(exe, oldIds[i], 0)) << std::hex << oldIds[i];
        EXPECT_FALSE(ExeFileExists(exe, oldIds[i] | FILE_ID_RESERVED_BIT, 0)) << std::hex << oldIds[i];
    }
    EXPECT_TRUE(Stored(exe, LIBRARY_BASE, portal::ARCHIVE_FILE));
    EXPECT_EQ(library, ReadStream(m_archive, portal::ARCHIVE_FILE, 0));
    EXPECT_EQ("-", Realm("files faults"));
    EXPECT_EQ("-", Realm("auth faults"));
}

} // namespace
