// The store's pictures against the realm's file servers: one download and one
// announcement per picture however often it is asked for, prefetch by category for the
// region, again after the cache's shutdown, and the start page prefetching both
// categories; the background models and the backdrop the realm serves load.
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include "base/rtl/file.h"
#include "engine/model/model.h"
#include "net/filecli/filecli.h"
#include "vd/const/conststore.h"
#include "vd/download/download.h"
#include "vd/ui/store/storefile.h"
#include "storetest.h"

using namespace storetest;

namespace {

const uint32_t PICTURE_OF_ROW_19 = 0x7400 + 19;

// The file servers' requests of a file id ("files requests": "fileid:held" each).
unsigned RealmRequestsOf (uint32_t fileId) {
    std::stringstream list(uitest::Realm("files requests"));
    std::string entry;
    unsigned count = 0;
    while (std::getline(list, entry, ','))
        count += strtoul(entry.c_str(), nullptr, 16) == fileId;
    return count;
}

unsigned AnnouncedOf (uint32_t fileId) {
    unsigned count = 0;
    for (const Heard & heard : Broadcasts())
        count += heard.msgId == STORE_MSG_FILE_READY && heard.value == fileId;
    return count;
}

// The pictures of a category's rows that a region shows, found row by row.
std::set<uint32_t> CategoryPictures (uint32_t category, uint32_t region) {
    std::set<uint32_t> pictures;
    for (uint32_t index = 0; index < STORE_INDICES; ++index) {
        const ConstStoreEntry & row = ConstStoreGetEntry(index);
        if (row.category == category && (!row.region || row.region == region))
            pictures.insert(std::begin(row.images), std::end(row.images));
    }
    pictures.erase(0);
    return pictures;
}

// The download layer serves the test's archive from the realm's file servers, driven by
// the test as the interface drives it.
class StoreFileRealmTest : public StoreTest {
protected:
    void SetUp () override {
        StoreTest::SetUp();
        StoreSetNetCalls(&RecorderCalls());
        ASSERT_EQ("", uitest::Realm("files reset"));
        DownloadArchiveSet(FileGetExeObject(m_archive));
        FileCliStart(FileGetExeObject(m_archive), false);
        DownloadSetMode(0);
        m_started = true;
        StoreFileShutdown();
    }
    void TearDown () override {
        StoreFileShutdown();
        uitest::Realm("files reset");
        if (m_started)
            FileCliShutdown();
        StoreTest::TearDown();
        DownloadArchiveSet(nullptr);
    }

    bool m_started = false;
};

TEST_F(StoreFileRealmTest, APictureIsAskedForAndAnnouncedOnce) {
    EXPECT_FALSE(StoreFileRequest(0, true));
    EXPECT_FALSE(StoreFileRequest(PICTURE_OF_ROW_19, false));
    EXPECT_FALSE(StoreFileIsReady(PICTURE_OF_ROW_19)) << "a second page asks for it";
    ASSERT_TRUE(UntilStored([] { return StoreFileIsReady(PICTURE_OF_ROW_19); }))
        << uitest::Realm("files requests");
    EXPECT_EQ(1u, RealmRequestsOf(PICTURE_OF_ROW_19));
    EXPECT_EQ(1u, AnnouncedOf(PICTURE_OF_ROW_19));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(StoreFileIsReady(PICTURE_OF_ROW_19));
        EXPECT_TRUE(StoreFileRequest(PICTURE_OF_ROW_19, false));
    }
    EXPECT_EQ(1u, AnnouncedOf(PICTURE_OF_ROW_19));
    // The cache's end forgets it: it is announced again when next asked for.
    StoreFileShutdown();
    ASSERT_TRUE(UntilStored([] { return StoreFileIsReady(PICTURE_OF_ROW_19); }));
    EXPECT_EQ(2u, AnnouncedOf(PICTURE_OF_ROW_19));
}

// A category's pictures for the region: each asked for once and announced once, the
// other regions' variants not at all.
TEST_F(StoreFileRealmTest, ACategoryIsPrefetchedForItsRegion) {
    SetAccount(0, 0, {}, 2);        // territory 2 in English: region 2
    ASSERT_EQ(2u, ConstStoreGetRegion(NetCliGetAccountTerritory(), TextGetLanguage()));
    const std::set<uint32_t> wanted = CategoryPictures(0, 2);
    ASSERT_GT(wanted.size(), 20u);
    ASSERT_TRUE(UntilStored([&wanted] {
        StoreFilePrefetchCategory(0);
        for (uint32_t fileId : wanted)
            if (!AnnouncedOf(fileId))
                return false;
        return true;
    })) << uitest::Realm("files requests");
    for (int i = 0; i < 3; ++i)
        StoreFilePrefetchCategory(0);
    for (uint32_t fileId : wanted) {
        EXPECT_EQ(1u, RealmRequestsOf(fileId)) << std::hex << fileId;
        EXPECT_EQ(1u, AnnouncedOf(fileId)) << std::hex << fileId;
    }
    // Store index 0 is region 1's variant of product 1, index 1 region 2's.
    EXPECT_EQ(0u, RealmRequestsOf(0x7400));
    EXPECT_EQ(1u, RealmRequestsOf(0x7401));
    EXPECT_EQ(0u, RealmRequestsOf(0x7400 + 68)) << "category 1";
}

// The start page prefetches both categories on every render.
TEST_F(StoreFileRealmTest, TheStartPagePrefetchesBothCategories) {
    const StoreCreateParam param = { 1, 0, 0 };
    m_store = FrameCreate(Game(), STORE_STYLE | FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_STORE, StoreProc, (void *)&param,
        nullptr);
    PostError(NET_RESULT_STORE_VALUE, 0);
    std::unique_ptr<NetCliShopList> list(new NetCliShopList());
    Post(NET_RESULT_SHOP_LIST, *list);
    ASSERT_EQ(STORE_STATE_START_PAGE, State());
    std::set<uint32_t> wanted = CategoryPictures(0, 1);
    const std::set<uint32_t> second = CategoryPictures(1, 1);
    wanted.insert(second.begin(), second.end());
    ASSERT_TRUE(UntilStored([&wanted] {
        for (uint32_t fileId : wanted)
            if (!AnnouncedOf(fileId))
                return false;
        return true;
    })) << uitest::Realm("files requests");
    for (uint32_t fileId : wanted)
        EXPECT_EQ(1u, AnnouncedOf(fileId)) << std::hex << fileId;
}

// The background models and the backdrop the store draws, as the realm serves them.
TEST_F(StoreFileRealmTest, TheBackgroundFilesAreServed) {
    const uint32_t files[] = { 193159, 193156, 296983, 272066, 200569, 200556 };
    ASSERT_TRUE(UntilStored([&files] {
        bool all = true;
        for (uint32_t fileId : files)
            all = StoreFileIsReady(fileId) && all;
        return all;
    })) << uitest::Realm("files requests");
    for (unsigned i = 0; i < 5; ++i) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(files[i], path);
        HModel model = ModelCreate(path, { 0, 0, 0 }, MODEL_CREATE_TEXTURE_OPTION | MODEL_CREATE_NO_IMPOSTOR, nullptr);
        EXPECT_TRUE(Until([model] { return ModelIsLoaded(model); })) << files[i];
        HandleClose((HHandle)model);
    }
}

} // namespace
