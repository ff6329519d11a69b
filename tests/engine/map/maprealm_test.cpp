// End to end: the realm's client map downloads through the file client, its loadable
// form is written as stream 1 on the way into the archive, and it becomes the current
// map with the writer's rectangle, loading view and guid.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <string>
#include "engine/map/map.h"
#include "engine/map/maplocal.h"
#include "base/rtl/prop.h"
#include "maptest.h"
#include "support/loglines.h"
#include "support/realm.h"
#include "support/realmfiles.h"

using namespace maptest;

namespace {

const uint32_t REALM_MAP_BASE = 0x3042;

// An interactive property context current on this thread while it lives.
struct CContextScope {
    CContextScope () : context(PropContextCreate(PROP_CONTEXT_INTERACTIVE)) { PropContextSet(context); }
    ~CContextScope () {
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    CContextScope (const CContextScope &) = delete;
    CContextScope & operator= (const CContextScope &) = delete;
    PropContext * context;
};

} // namespace

TEST(MapRealm, DownloadedMapBecomesCurrent) {
    ASSERT_EQ("ok", realm::Control("files reset"));
    CManifest manifest;
    CTestArchive archive;
    ASSERT_TRUE(archive.Ok());
    // Client maps are converted on the client's thread: the file client needs an event
    // context there, and the map then lives in its property context.
    CContextScope scope;
    std::string said;
    ASSERT_TRUE(realm::FetchFiles(archive.m_archive, &REALM_MAP_BASE, 1, &said)) << said;
    const uint32_t fileId = (uint32_t)strtoul(realm::Control("files fileid 0x3042").c_str() + 3, nullptr, 16);
    ASSERT_TRUE(FileExists(nullptr, fileId, 0));
    ASSERT_TRUE(FileExists(nullptr, fileId, 1));

    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    CLogLines log;
    ASSERT_TRUE(MapLoad(path, nullptr, nullptr));
    EXPECT_FALSE(log.Saw(L"Map"));              // loaded at once, no re-bloat
    float rect[4];
    MapGetRect(rect);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(manifest.Float("client", "rect", i), rect[i]) << i;
    MathVec3 eye, target;
    MapGetLoadingView(&eye, &target);
    EXPECT_EQ(manifest.Float("client", "eye", 0), eye.x);
    EXPECT_EQ(manifest.Float("client", "eye", 1), eye.y);
    EXPECT_EQ(manifest.Float("client", "eye", 2), eye.z);
    EXPECT_EQ(manifest.Float("client", "target", 0), target.x);
    EXPECT_EQ(manifest.Float("client", "target", 1), target.y);
    EXPECT_EQ(manifest.Float("client", "target", 2), target.z);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(manifest.U32("client", "guid", i), MapGetCurrent()->params.guid[i]) << i;
    MapUnload();
}
