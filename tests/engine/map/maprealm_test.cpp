// End to end: the realm's client map downloads through the file client, its loadable
// form is written as stream 1 on the way into the archive, and it becomes the current
// map with the writer's rectangle, loading view and guid.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <string>
#include "engine/map/map.h"
#include "engine/map/maplocal.h"
#include "engine/gr/grdev.h"
#include "engine/model/model_local.h"
#include "base/rtl/prop.h"
#include "maptest.h"
#include "support/ddirecorder.h"
#include "support/loglines.h"
#include "support/realm.h"
#include "support/realmfiles.h"
#include "support/testclock.h"

using namespace maptest;

namespace {

const uint32_t REALM_MAP_BASE = 0x3042;
// The models the realm map's props stand: its trees and rocks.
const uint32_t REALM_PROP_MODELS[] = { 310021, 310022 };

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

TEST(MapRealm, PropsArriveWithWhatTheyDrawWith) {
    // A texture a prop's model names but that never arrives draws as the placeholder, a
    // transparent black that leaves the prop a black silhouette: the map's fetch brings
    // each prop model and every texture it names.
    ASSERT_EQ("ok", realm::Control("files reset"));
    CTestArchive archive;
    ASSERT_TRUE(archive.Ok());
    CContextScope scope;
    std::string said;
    ASSERT_TRUE(realm::FetchFiles(archive.m_archive, &REALM_MAP_BASE, 1, &said)) << said;
    CTestClock clock{ 1000 };
    ddirec::CRecorder driver;
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(device);
    for (uint32_t fileId : REALM_PROP_MODELS) {
        ASSERT_TRUE(FileExists(nullptr, fileId, 0)) << fileId;
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(fileId, path);
        HModel model = ModelCreate(path, { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        ASSERT_TRUE(ModelIsLoaded(model)) << fileId;
        const IModel::NameList & names = IModel::ModelFromHandle(model)->m_geom->d.textureNames;
        EXPECT_GT(names.count, 0u) << fileId;
        for (uint32_t i = 0; i < names.count; ++i) {
            const uint32_t textureId = ExtractArchiveFileId(names.names[i], nullptr);
            ASSERT_NE(0u, textureId) << fileId;
            EXPECT_TRUE(FileExists(nullptr, textureId, 0)) << "model " << fileId << " texture " << textureId;
        }
        HandleClose((HHandle)model);
    }
    ModelShutdown();
    GrDeviceDestroy(device);
}
