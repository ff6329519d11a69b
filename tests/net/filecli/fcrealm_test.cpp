// The file client against the realm's file servers.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>
#include "net/filecli/filecli.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcsrv.h"
#include "support/loglines.h"
#include "support/realm.h"
#include "support/waitscale.h"

namespace {

// Bounds a wait for work the realm does in well under a second when idle; a heavily
// loaded machine (wine start-ups of parallel tests) has been seen to need over 30 s.
const unsigned WAIT_MS = waitscale::Ms(90000);

class FileRealm : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_EQ(realm::FilesReset(), "ok");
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
        FileCliSetMode(1);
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
    // Services the client until pred holds.
    template <class Pred>
    bool WaitFor (Pred pred, unsigned ms = WAIT_MS) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(5)) {
            FileCliUpdate();
            if (pred())
                return true;
        }
        return false;
    }
    static unsigned Count (const char name[]) {
        return (unsigned)strtoul(realm::Control(std::string("files count ") + name).c_str() + 3, nullptr, 10);
    }
    // How many requests asked for "fileid:held".
    static unsigned Requested (uint32_t fileId, uint32_t held) {
        std::string requests = "," + realm::Control("files requests").substr(3) + ",";
        char pair[32];
        snprintf(pair, sizeof(pair), ",%x:%x,", fileId, held);
        unsigned count = 0;
        for (size_t at = requests.find(pair); at != std::string::npos; at = requests.find(pair, at + 1))
            ++count;
        return count;
    }
    // Fetches the bases' first versions, then serves their second versions in a new run.
    void StoreThenBump (std::initializer_list<uint32_t> bases) {
        std::vector<uint32_t> ids(bases);
        ASSERT_TRUE(WaitTask(FileCliRequestFiles(ids.data(), (unsigned)ids.size(), 1 | FILECLI_FLAG_NO_DEPS)));
        Close();
        for (uint32_t base : ids)
            ASSERT_EQ(realm::Control("files version " + std::to_string(base) + " 2"), "ok");
        Open();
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
    // Every file stored has its last bytes acknowledged: the realm reports it received
    // (what a walk waits on after a manifest that only fetches), the list first, then
    // the files in the order they were asked for.
    std::string expected = "ok " + realm::Control("files depfile").substr(5);
    for (uint32_t base : bases) {
        char id[16];
        snprintf(id, sizeof(id), ",%x", FileId(base));
        expected += id;
    }
    EXPECT_TRUE(WaitFor([&] { return realm::Control("files received") == expected; }))
        << realm::Control("files received") << " wanted " << expected;
}

TEST_F(FileRealm, DeltaAgainstRetiredVersion) {
    const unsigned deltas = Count("deltas");     // the realm counts across tests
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
    EXPECT_EQ(deltas + 2, Count("deltas"));     // the new list and the file
    EXPECT_EQ(realm::Control("files faults"), "ok -");
}

// A file that fails its check once (a wrong CRC, or an uncompressed size its stream
// cannot hold) is fetched again as a full copy from the same server.
TEST_F(FileRealm, DamagedFileIsFetchedAgainAsAFullCopy) {
    StoreThenBump({ 0x3006, 0x3007 });
    const uint32_t warm = 0x3033;
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(&warm, 1, 1)));
    struct Case {
        const char * control;
        uint32_t     base;
    } cases[] = {
        { "badcrc 1",       0x3006 },
        { "fault inflated", 0x3007 },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.control);
        // The client's connections to the other data centres, dropped once it chose, may
        // be read (and sent their information) long after on a loaded machine.
        ASSERT_EQ(realm::Control("files settled"), "ok 0");
        unsigned infos = Count("infos");
        ASSERT_EQ(realm::Control(std::string("files ") + c.control), "ok");
        ASSERT_TRUE(WaitTask(FileCliRequestFiles(&c.base, 1, 1)));
        EXPECT_TRUE(Stored(c.base));
        uint32_t v1 = (c.base << 8) | 1, v2 = (c.base << 8) | 2;
        EXPECT_EQ(Requested(v2, v1), 1u);
        EXPECT_EQ(Requested(v2, 0), 1u);
        EXPECT_EQ(Count("infos"), infos);
        EXPECT_EQ(FileCliGetError(), (unsigned)FILECLI_ERROR_NONE);
    }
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

// A cancel sends one type 15; the server's answer clears the cancel marker, so that
// later requests go out as usual.
TEST_F(FileRealm, CancelSendsOneCancel) {
    const uint32_t first = 0x3020;
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(&first, 1, 1)));
    ASSERT_EQ(realm::Control("files hold on"), "ok");
    const uint32_t held[] = { 0x3021, 0x3022, 0x3023 };
    unsigned requests = Count("requests"), cancels = Count("cancels");
    unsigned task = FileCliRequestFiles(held, 3, 1 | FILECLI_FLAG_NO_DEPS);
    ASSERT_TRUE(WaitFor([&] { return Count("requests") == requests + 3; }));
    FileCliCancel(task);
    EXPECT_EQ(FileCliGetTaskState(task), (unsigned)FILECLI_STATE_FINISHED);
    ASSERT_TRUE(WaitFor([&] { return Count("cancels") == cancels + 1; }));
    ASSERT_EQ(realm::Control("files hold off"), "ok");
    const uint32_t next = 0x3024;
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(&next, 1, 1)));
    EXPECT_TRUE(Stored(next));
    EXPECT_EQ(Count("cancels"), cancels + 1);
    EXPECT_EQ(Requested(0x302401, 0), 1u);
    for (uint32_t base : held)
        EXPECT_FALSE(Stored(base)) << std::hex << base;
    EXPECT_EQ(realm::Control("files faults"), "ok -");
}

// A lost server: the file goes to the next one with the same version held. A file that
// fails its check twice drops the server; the next one sends a full copy. The next one
// may be a server already connected (one whose connection came up after the choice).
TEST_F(FileRealm, LostServerGetsTheSameRequests) {
    StoreThenBump({ 0x3025, 0x3026, 0x3027 });
    const uint32_t warm = 0x3028;          // the new list, so that the fault hits a file
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(&warm, 1, 1)));
    struct Case {
        const char * control;
        uint32_t     base;
        unsigned     sameHeld;    // requests with the old version held
        unsigned     full;        // requests for a full copy
    } cases[] = {
        { "fault closemid", 0x3025, 2, 0 },
        { "fault seqskip",  0x3026, 2, 0 },
        { "badcrc 2",       0x3027, 1, 2 },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_EQ(realm::Control(std::string("files ") + c.control), "ok");
        ASSERT_TRUE(WaitTask(FileCliRequestFiles(&c.base, 1, 1)));
        EXPECT_TRUE(Stored(c.base));
        uint32_t v1 = (c.base << 8) | 1, v2 = (c.base << 8) | 2;
        EXPECT_EQ(Requested(v2, v1), c.sameHeld);
        EXPECT_EQ(Requested(v2, 0), c.full);
        EXPECT_FALSE(ExeFileExists(Exe(), v1 | FILE_ID_RESERVED_BIT, 0));
    }
    EXPECT_EQ(realm::Control("files faults"), "ok -");
}

TEST_F(FileRealm, BadListTwiceIsReportedUntilAGoodOne) {
    ASSERT_EQ(realm::Control("files badlist unknowndep 1000"), "ok");
    const uint32_t base = 0x3029;
    unsigned task = FileCliRequestFiles(&base, 1, 1);
    ASSERT_TRUE(WaitFor([] { return FileCliGetError() == FILECLI_ERROR_DEPENDENCY_LIST; }));
    EXPECT_NE(FileCliGetTaskState(task), (unsigned)FILECLI_STATE_FINISHED);
    ASSERT_EQ(realm::Control("files badlist unknowndep 0"), "ok");
    ASSERT_TRUE(WaitTask(task));
    EXPECT_TRUE(Stored(base));
    EXPECT_EQ(FileCliGetError(), (unsigned)FILECLI_ERROR_NONE);
}

// Window mode 1 starts at 512 bytes and doubles after four quick round trips, on the
// connection that served the file (a faster server that came up meanwhile takes over,
// and is announced the window anew).
TEST_F(FileRealm, WindowModeOneGrows) {
    FileCliSetMode(1 | FILECLI_MODE_WINDOW);
    const uint32_t base = 0x302E;          // 70000 bytes
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(&base, 1, 1 | FILECLI_FLAG_NO_DEPS)));
    EXPECT_TRUE(Stored(base));
    std::string windows = realm::Control("files windows last");
    EXPECT_EQ(windows.substr(0, 11), "ok 512,1024") << windows;
    FileCliSetMode(1);
    EXPECT_EQ(realm::Control("files faults"), "ok -");
}

// Data below the storing threshold waits in stream 255, survives a restart and is
// stored from there without a transfer; a saved stream too short to hold its trailer is
// fetched again.
TEST_F(FileRealm, SavedDataSurvivesARestart) {
    const uint32_t warm = 0x302A;
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(&warm, 1, 1)));
    FileCliSetMode(2);
    const uint32_t base = 0x302B, fileId = 0x302B01;
    unsigned task = FileCliRequestFiles(&base, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return ExeFileExists(Exe(), fileId, FILESTORE_SAVED_STREAM); }));
    EXPECT_NE(FileCliGetTaskState(task), (unsigned)FILECLI_STATE_FINISHED);
    Close();
    // A saved stream of 12 bytes for another file.
    const uint32_t shortBase = 0x302C, shortId = 0x302C01;
    Open();
    FileCliShutdown();
    // What the connections before the restart still had on their way is over.
    ASSERT_EQ(realm::Control("files quiet"), "ok 0");
    uint8_t twelve[12] = { 1, 2, 3, 4, 0, 0, 0, 0, 4, 0, 0, 0 };
    bool opened = false;
    ExeFileWrite(Exe(), shortId, FILESTORE_SAVED_STREAM, twelve, sizeof(twelve), 0, &opened);
    ExeFileClose(Exe(), shortId, FILESTORE_SAVED_STREAM, &opened);
    FileCliStart(Exe(), false);
    FileCliSetMode(1);
    ASSERT_TRUE(ExeFileExists(Exe(), fileId, FILESTORE_SAVED_STREAM));
    unsigned files = Count("files");
    const uint32_t both[] = { base, shortBase };
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(both, 2, 1)));
    EXPECT_TRUE(Stored(base));
    EXPECT_TRUE(Stored(shortBase));
    EXPECT_FALSE(ExeFileExists(Exe(), fileId, FILESTORE_SAVED_STREAM));
    EXPECT_EQ(Requested(fileId, 0), 1u);
    EXPECT_EQ(Requested(shortId, 0), 1u);
    EXPECT_EQ(Count("files"), files + 1);
}

// A base id that a new list leaves out is deleted with its versions.
TEST_F(FileRealm, DroppedBaseIdIsPurged) {
    const uint32_t bases[] = { 0x302D, 0x302F };
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(bases, 2, 1)));
    Close();
    ASSERT_EQ(realm::Control("files drop 0x302D"), "ok");
    Open();
    const uint32_t other = 0x3030;
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(&other, 1, 1)));
    uint32_t lo, hi;
    EXPECT_FALSE(ExeFileGetIdRange(Exe(), 0x302D, &lo, &hi));
    EXPECT_FALSE(ExeFileExists(Exe(), 0x302D01, 0));
    EXPECT_TRUE(Stored(0x302F));
    EXPECT_TRUE(Stored(other));
}

// A configured port 80 fails (nothing listens there); 10 s later the server is tried on
// 6112, which works and is saved in the profile.
TEST_F(FileRealm, PortEightyFailsThenTheOtherPortIsSaved) {
    Close();
    unsigned error;
    m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    wchar_t profilePath[FILE_ID_MAX_PATH];
    FileIdToPath(1, profilePath);
    auto savedPort = [&] {
        HProfile profile = ProfileCreate();
        ProfileAddFile(profile, profilePath);
        unsigned port = ProfileGetUnsigned(profile, L"File", L"ClientPort", 0, 0);
        ProfileClose(profile);
        return port;
    };
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, L"File", L"ClientPort", 80, 0);
    ASSERT_TRUE(ProfileSave(profile, profilePath));
    ProfileClose(profile);
    ASSERT_EQ(savedPort(), 80u);
    DWORD start = GetTickCount();
    FileCliStart(Exe(), false);
    EXPECT_EQ(FileCliGetServerPort(), 80u);
    ASSERT_TRUE(WaitFor([] { return FileCliGetState(nullptr) == FILECLI_STATE_FINISHED; }));
    EXPECT_GE(GetTickCount() - start, 9900u);
    EXPECT_EQ(FileCliGetServerPort(), 6112u);
    EXPECT_TRUE(WaitFor([&] { return savedPort() == 6112; }, 10000));
    Close();
    FileSetDefaultArchive(nullptr);
}

// With requests outstanding and nothing received for 30 s, the server is dropped and
// the request goes to the next one.
TEST_F(FileRealm, SilentServerIsDroppedAfterThirtySeconds) {
    const uint32_t warm = 0x3031;
    ASSERT_TRUE(WaitTask(FileCliRequestFiles(&warm, 1, 1)));
    ASSERT_EQ(realm::Control("files hold on"), "ok");
    const uint32_t base = 0x3032;
    unsigned requests = Count("requests");
    CLogLines log;
    unsigned task = FileCliRequestFiles(&base, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Count("requests") == requests + 1; }));
    DWORD start = GetTickCount();
    ASSERT_TRUE(WaitFor([&] { return log.Saw(L": time-out"); }, 45000));
    EXPECT_GE(GetTickCount() - start, 29000u);
    ASSERT_EQ(realm::Control("files hold off"), "ok");
    ASSERT_TRUE(WaitTask(task));
    EXPECT_TRUE(Stored(base));
    EXPECT_EQ(Requested(0x303201, 0), 2u);
}

// A server lost on one thread while another reports it current: the report of the loss,
// counted later, is the one the file client keeps. Believing itself connected, it would
// send the dependency list's request into the void and wait for the next server to time
// out before asking again.
unsigned s_drops;

TEST_F(FileRealm, AServerLostBeforeItsReportArrivesStaysLost) {
    Close();
    s_drops = 0;
    FileSrvSetReportHookForTest([] {
        if (!s_drops++)
            FileSrvDropCurrent();
    });
    CLogLines log;
    Open();
    const uint32_t base = 0x3034;
    const bool done = WaitTask(FileCliRequestFiles(&base, 1, 1));
    FileSrvSetReportHookForTest(nullptr);
    ASSERT_TRUE(done);
    EXPECT_TRUE(Stored(base));
    EXPECT_GE(s_drops, 2u);
    EXPECT_FALSE(log.Saw(L": time-out"));
}

//============================================================================
// A faster server coming up while a slower one is current
//============================================================================

// Host lookups answered from the realm's host table for four names only, every other
// name without an address: data centre 0 holds host 1, centre 1 hosts 2 and 10 (host 2
// first in its list), centre 2 host 3.
struct Lookups {
    struct Pending {
        HWND     window;
        UINT     msg;
        HANDLE   request;
        char *   buffer;
    };
    std::mutex mutex;
    unsigned   serial = 0;
    bool       secondAnswered = false;
    bool       tenWaiting = false;
    Pending    ten = {};
} s_lookups;

// The realm host number of a file-server name ("File7.domain" -> 7), or 0.
unsigned HostOf (const char name[]) {
    return _strnicmp(name, "File", 4) ? 0 : (unsigned)atoi(name + 4);
}

void Answer (const Lookups::Pending & pending, unsigned host) {
    struct Entry {
        hostent  entry;
        char *   aliases[1];
        char *   list[2];
        uint32_t addr;
    };
    Entry * out = (Entry *)pending.buffer;
    memset(out, 0, sizeof(*out));
    out->entry.h_addrtype  = AF_INET;
    out->entry.h_length    = 4;
    out->entry.h_aliases   = out->aliases;
    out->entry.h_addr_list = out->list;
    sockaddr_in address;
    out->addr = host && realm::SplitAddress(realm::Address(("files" + std::to_string(host)).c_str()), &address)
        ? address.sin_addr.s_addr : INADDR_NONE;
    const bool known = host && out->addr != INADDR_NONE;
    if (known)
        out->list[0] = (char *)&out->addr;
    PostMessageW(pending.window, pending.msg, (WPARAM)pending.request, known ? 0 : WSAMAKEASYNCREPLY(0, WSAHOST_NOT_FOUND));
}

void * LookupFourHosts (void * window, unsigned msg, const char name[], char * buffer, int) {
    std::lock_guard<std::mutex> lock(s_lookups.mutex);
    const Lookups::Pending pending = { (HWND)window, msg, (HANDLE)(uintptr_t)(0x7E000000 + ++s_lookups.serial), buffer };
    const unsigned host = HostOf(name);
    if (host == 10 && !s_lookups.secondAnswered) {
        s_lookups.ten = pending;             // after host 2, so that host 2 is tried first
        s_lookups.tenWaiting = true;
        return pending.request;
    }
    Answer(pending, host == 1 || host == 2 || host == 3 || host == 10 ? host : 0);
    if (host == 2) {
        s_lookups.secondAnswered = true;
        if (s_lookups.tenWaiting)
            Answer(s_lookups.ten, 10);
    }
    return pending.request;
}

// Hosts 1 (300 ms) and 2 (400 ms) become ready slowly; host 3 never does. Host 1 cannot
// be chosen until centre 2 counts as settled, three seconds after its host was tried; a
// jump of the clock past that also lets centre 1 try its next host, 10, in the same timer
// step, just before host 1 is made current. Host 10 answers at once: its connection,
// complete while host 1 is current, is kept, and it takes over as 50 ms faster.
TEST_F(FileRealm, AFasterServerTakesOver) {
    Close();
    ASSERT_EQ(realm::Control("files latency 1 300"), "ok");
    ASSERT_EQ(realm::Control("files latency 2 400"), "ok");
    ASSERT_EQ(realm::Control("files latency 3 20000"), "ok");
    struct LookupScope {
        LookupScope ()  { ExeAddrSetAsyncLookup(LookupFourHosts); }
        ~LookupScope () { ExeAddrSetAsyncLookup(nullptr); }
    } lookups;
    bool tookOver = false;
    for (unsigned attempt = 0; attempt < 3 && !tookOver; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(s_lookups.mutex);
            s_lookups.secondAnswered = s_lookups.tenWaiting = false;
        }
        const unsigned infos = Count("infos");
        Open();
        ASSERT_TRUE(WaitFor([&] { return Count("infos") >= infos + 2; }));
        // Too slow a start (centre 2 settled already): host 1 is current alone; again.
        if (FileSrvGetStatus() == FILECLI_STATE_CONNECTED) {
            Close();
            continue;
        }
        ExeTimeSkip(5000);
        tookOver = WaitFor([] { return realm::Control("files open") == "ok 10x1"; }, 20000);
        // Under load host 1 can be made current before the jump lets centre 1 try host
        // 10 in the same step, which stages another race: again, as for a slow start.
        if (!tookOver) {
            std::printf("attempt %u: %s\n", attempt, realm::Control("files open").c_str());
            Close();
        }
    }
    EXPECT_TRUE(tookOver) << realm::Control("files open");
}

} // namespace
