// Map manifests against the realm's game and file servers (tests/realm/servers/
// manifest.py): the map being entered is fetched into the archive and answered with 142;
// maps with new stamps are asked for one at a time and the mask goes back last.
#include <windows.h>
#include <string>
#include <vector>
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "net/filecli/filecli.h"
#include "support/diskfile.h"
#include "vd/download/download.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/net/cli/netclitest.h"
#include "vd/mission/missionrealm.h"
#include "vd/mission/missiontest.h"

using namespace netclitest;

namespace {

const DWORD SERVICE_MS = 60000;

// The download layer on the client's game thread, on an archive of the test's own, driven
// by the test as the interface's frames drive it.
class ManifestRealmTest : public missiontest::RealmTest {
protected:
    void SetUp () override {
        NetCliTest::SetUp();
        ASSERT_EQ("", Realm("files reset"));
        OpenArchive(L"mfr");
        Start();
        ConnectGame();
        CExeArchive * exe = FileGetExeObject(m_archive);
        OnGame([exe] {
            MissionCliManifestForget();
            missiontest::ResetContext();
            missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
            DownloadArchiveSet(exe);
            DownloadSetEnabled(true);
            FileCliStart(exe, false);
            DownloadSetMode(0);
        });
        m_started = true;
    }
    void TearDown () override {
        if (m_started) {
            OnGame([] {
                MissionCliManifestReset();
                MissionCliManifestForget();
                missiontest::ResetContext();
                FileCliShutdown();
                DownloadArchiveSet(nullptr);
            });
        }
        NetCliTest::TearDown();
        CloseArchive();
    }

    // Services the download layer on the game thread until the realm's counter reaches
    // target; its value then.
    unsigned ServiceUntil (const char counter[], unsigned target) {
        unsigned value = 0;
        for (DWORD start = GetTickCount(); GetTickCount() - start < SERVICE_MS; Sleep(5)) {
            OnGame([] {
                DownloadFlushBatch();
                DownloadGetProgress(nullptr);
            });
            value = RealmCount("game", counter);
            if (value >= target)
                break;
        }
        return value;
    }

    // Whether the content base is stored (its current version linked under it).
    bool Stored (uint32_t baseId) {
        uint32_t lowest = 0, highest = 0;
        return ExeFileGetIdRange(FileGetExeObject(m_archive), baseId, &lowest, &highest) && lowest == baseId;
    }

    bool m_started = false;
};

TEST_F(ManifestRealmTest, MapBeingEnteredIsFetchedThenAnsweredWith142) {
    const std::string files = Realm("game manifest files 5");
    ASSERT_EQ("", Realm("game manifest send 0 5 77 map -"));
    EXPECT_EQ(1u, ServiceUntil("ready", 1)) << Realm("files faults");
    std::vector<uint32_t> baseIds;
    for (size_t at = 0, comma; at <= files.size(); at = comma + 1) {
        comma = files.find(',', at);
        if (comma == std::string::npos)
            comma = files.size();
        baseIds.push_back((uint32_t)strtoul(files.substr(at, comma - at).c_str(), nullptr, 0));
    }
    // The server may count the answer before the archive has linked the last file's
    // version: service the layer until every file is stored, within the bound.
    auto allStored = [&] {
        for (const uint32_t baseId : baseIds)
            if (!Stored(baseId))
                return false;
        return true;
    };
    for (DWORD start = GetTickCount(); !allStored() && GetTickCount() - start < SERVICE_MS; Sleep(5))
        OnGame([] { DownloadFlushBatch(); });
    for (const uint32_t baseId : baseIds)
        EXPECT_TRUE(Stored(baseId)) << std::hex << baseId;
    OnGame([] { EXPECT_EQ(MANIFEST_TYPE_NONE, MissionCliGetContext()->download.type); });
}

TEST_F(ManifestRealmTest, TwoNewStampsAskForBothMapsInTurnThenSendTheMask) {
    // The realm counts masks across tests: earlier tests of this program may have sent some.
    const unsigned masks = RealmCount("game", "masks");
    ASSERT_EQ("", Realm("game manifest stamps 5:7,6:9"));
    EXPECT_EQ(masks + 1, ServiceUntil("masks", masks + 1)) << Realm("game manifest info");
    // Maps 5 and 6: bits 5 and 6 of the first byte; 112 bytes in all.
    const std::string info = Realm("game manifest info");
    EXPECT_NE(std::string::npos, info.find("asks=5,6 ")) << info;
    EXPECT_NE(std::string::npos, info.find("mask=60" + std::string(222, '0'))) << info;
    OnGame([] {
        const MissionCliCache & cache = MissionCliGetContext()->missionCache;
        EXPECT_EQ(7u, cache.stamps[5]);
        EXPECT_EQ(9u, cache.stamps[6]);
    });
}

} // namespace
