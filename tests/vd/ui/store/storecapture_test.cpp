// The store's background on Wine's Direct3D 9 device: the start page (state 8) and the
// first category (state 9) once their colours have settled, with the realm's background
// models and backdrop in the archive. The pictures are left beside the program
// (store_capture_8.png, store_capture_9.png) with their arguments (store_capture.args),
// which store_capture.py checks against its model of the background: the theme rows'
// clear colour, and in state 9 the top 105 pixels left open above the backdrop. The
// pages are hidden for these captures: the model is the background's alone. Then the
// start page (store_capture_start.png) with its banner, and a details page with the
// navigation bar's cart list open (store_capture_details.png), their art solid colours
// of the test's: the model finds the banner's picture and its text column where the
// banner's rectangle and kind say, and holds the list's rectangle against the bar's and
// the list's position.
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>
#include "engine/gr/grdev.h"
#include "support/diskfile.h"
#include "support/pngfile.h"
#include "storetest.h"

using namespace storetest;

namespace {

std::vector<uint32_t> s_storePixels;

// Reads each drawn frame's back buffer before it is presented.
uint32_t StoreCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_storePixels.assign((size_t)uitest::WIDTH * uitest::HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { uitest::WIDTH, uitest::HEIGHT }, s_storePixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// The store's files of VD_STORE_CONTENT into the archive: the background models in their
// stored form (expanded as they are opened) and the backdrop.
bool StoreInstallBackground () {
    char dir[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("VD_STORE_CONTENT", dir, MAX_PATH))
        return false;
    for (uint32_t fileId : { 193159u, 193156u, 296983u, 272066u, 200569u, 200556u }) {
        const std::string path = std::string(dir) + "\\" + std::to_string(fileId) + ".bin";
        const std::vector<uint8_t> data = diskfile::Read(std::wstring(path.begin(), path.end()));
        HFile out = FileOpenById(fileId, FILE_OPEN_WRITE, nullptr);
        const bool written = out && !data.empty() && FileWrite(out, data.data(), (unsigned)data.size())
            && FileWaitWrites(out);
        if (out)
            FileClose(out);
        if (!written)
            return false;
    }
    return true;
}

// A solid 8 x 8 picture of the test's into the archive as an art file.
const uint8_t STORE_BANNER_RGB[3] = { 200, 40, 160 };
const uint8_t STORE_LIST_RGB[3]   = { 40, 200, 120 };
bool StoreInstallArt (uint32_t fileId, const uint8_t rgb[3]) {
    std::vector<uint8_t> tga = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 8 };
    for (unsigned i = 0; i < 64; ++i)
        tga.insert(tga.end(), { rgb[2], rgb[1], rgb[0], 255 });
    HFile out = FileOpenById(fileId, FILE_OPEN_WRITE, nullptr);
    const bool written = out && FileWrite(out, tga.data(), (unsigned)tga.size()) && FileWaitWrites(out);
    if (out)
        FileClose(out);
    return written;
}

// A frame's rectangle in pixels from the top left: x0 y0 x1 y1.
void StoreWriteRect (FILE * args, const char name[], FrameId frame) {
    FrameSizeF root = {}, size = {};
    FrameGetRootSize(&root);
    const float scale = uitest::WIDTH / root.w;
    FramePointF position = {}, low = {};
    FrameGetRects(frame, &position, &size, nullptr, nullptr);
    FrameMapPointBetween(&low, FrameGetParent(frame), position, 0);
    fprintf(args, "--%s %.2f %.2f %.2f %.2f\n", name, low.x * scale, uitest::HEIGHT - (low.y + size.h) * scale,
        (low.x + size.w) * scale, uitest::HEIGHT - low.y * scale);
}

class StoreCaptureTest : public StoreTest {
protected:
    StoreCaptureTest () : StoreTest(true) {}
    void SetUp () override {
        StoreTest::SetUp();
        StoreSetNetCalls(&RecorderCalls());
    }
    // The store's pages shown or hidden.
    void ShowPages (bool show) {
        for (uint32_t code = 0; code < STORE_PAGES; ++code)
            if (const FrameId page = Page(code))
                FrameShow(page, show);
    }
    // Renders until the colours have settled (four seconds of turns) and a whole frame
    // was captured; writes it beside the program.
    void Settle (const wchar_t name[]) {
        for (int i = 0; i < 40; ++i) {
            Turn(100);
            uitest::Pump();
        }
        s_storePixels.clear();
        ASSERT_TRUE(Until([] {
            uitest::Pump();
            return s_storePixels.size() == (size_t)uitest::WIDTH * uitest::HEIGHT;
        }));
        ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(name).c_str(), s_storePixels.data(), uitest::WIDTH,
            uitest::HEIGHT));
    }
};

TEST_F(StoreCaptureTest, TheStartPageAndTheFirstCategoryInTheirThemes) {
    ASSERT_TRUE(StoreInstallBackground()) << "the store content of VD_STORE_CONTENT";
    FrameSubscribeMsg(FrameCreate(0, 0, 0, StoreCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const StoreCreateParam param = { 1, 0, 0 };
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_STORE, (uintptr_t)&param);
    m_store = Child(UI_GAME_CHILD_STORE);
    ASSERT_TRUE(m_store);
    PostError(NET_RESULT_STORE_VALUE, 0);
    std::unique_ptr<NetCliShopList> list(new NetCliShopList());
    Post(NET_RESULT_SHOP_LIST, *list);
    ASSERT_EQ(STORE_STATE_START_PAGE, State());
    ShowPages(false);
    Settle(L"store_capture_8.png");
    Browse(0);
    ASSERT_EQ(STORE_STATE_STORE_START, State());
    ShowPages(false);
    Settle(L"store_capture_9.png");
    EXPECT_TRUE(Status().quad);

    FILE * args = _wfopen(diskfile::ExeFile(L"store_capture.args").c_str(), L"w");
    ASSERT_TRUE(args);
    fprintf(args, "--size %u %u\n--state 8 store_capture_8.png\n--state 9 store_capture_9.png\n", uitest::WIDTH,
        uitest::HEIGHT);

    // The start page with its banner (no store flag: kind 12).
    ASSERT_TRUE(StoreInstallArt(341313, STORE_BANNER_RGB));
    ASSERT_TRUE(StoreInstallArt(341337, STORE_LIST_RGB));
    NotifyPage(STORE_CHILD_BTN_SHOP_PREV, STORE_NOTIFY_DONE);
    ASSERT_EQ(STORE_STATE_START_PAGE, State());
    ShowPages(true);
    Settle(L"store_capture_start.png");
    const FrameId banner = FrameGetChild(Page(STORE_CHILD_START_PAGE), STORE_START_CHILD_BANNER);
    ASSERT_TRUE(banner);
    FrameSizeF root = {};
    FrameGetRootSize(&root);
    fprintf(args, "--scale %.4f\n--start store_capture_start.png %u\n", uitest::WIDTH / root.w,
        StoreBannerKind(0, 0));
    StoreWriteRect(args, "banner", banner);

    // A details page of category 1 with the cart list open from a navigation bar at the top.
    SetAccount(0x1, 0, {});
    Browse(1);
    FrameBroadcastMsg(STORE_MSG_FEATURED, StoreMsgValue(58), nullptr);
    const FrameId navBar = Page(STORE_CHILD_NAV_BAR);
    FrameSetRect(navBar, { 0, root.h - 145 }, { root.w, 40 });
    Cart()->Add(58);
    StoreNavBarStatus bar = {};
    ASSERT_TRUE(Until([&] {
        FrameSendMsg(navBar, STORE_NAVBAR_MSG_STATUS, nullptr, &bar);
        return bar.position > 0.999f;
    }));
    Settle(L"store_capture_details.png");
    FrameSendMsg(navBar, STORE_NAVBAR_MSG_STATUS, nullptr, &bar);
    fprintf(args, "--details store_capture_details.png %.4f\n", bar.position);
    StoreWriteRect(args, "bar", navBar);
    StoreWriteRect(args, "list", FrameGetChild(navBar, STORE_NAVBAR_CHILD_LIST));
    fclose(args);
    Stop();
    uitest::Pump();
}

} // namespace
