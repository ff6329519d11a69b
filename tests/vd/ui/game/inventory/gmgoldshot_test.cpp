// On Wine's Direct3D 9 device: three gold displays drawn with the realm's coin art
// (gen_art.py COINS), captured (ui_gold.png) with their rectangles (ui_gold.args) for
// tests/vd/ui/game/goldshot.py: the gold on hand (platinum and gold), one amount as a
// single number, and a price one above the gold on hand.
#include <gtest/gtest.h>
#include "../controls/gmctltest.h"
#include "vd/item/itemfeed.h"
#include "vd/ui/game/inventory/gmgold.h"

namespace gmgoldshottest {

using namespace gmctltest;

const uint32_t ON_HAND = 2345;
const uint32_t SINGLE  = 750;

std::vector<uint32_t> s_goldPixels;

// Reads each drawn frame's back buffer before it is presented.
uint32_t GoldCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_goldPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_goldPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiGoldShotTest : public GmViewUiControlTest {
protected:
    GmViewUiGoldShotTest () : GmViewUiControlTest(true) {}
    void TearDown () override {
        ItemCliReset();
        GmViewUiControlTest::TearDown();
    }
    // A frame's rectangle in pixels from the window's top left: x0 y0 x1 y1.
    void WriteRect (FILE * args, const char name[], FrameId frame) const {
        const FrameRectF r = RootRect(frame);
        const float scale = WIDTH / m_root.w;
        fprintf(args, "--%s %.2f %.2f %.2f %.2f\n", name, r.x0 * scale, HEIGHT - r.y1 * scale, r.x1 * scale,
            HEIGHT - r.y0 * scale);
    }
};

TEST_F(GmViewUiGoldShotTest, GoldOnHandASingleNumberAndAPriceTooHigh) {
    DeleteFileW(diskfile::ExeFile(L"ui_gold.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_gold.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, GoldCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    ItemCliReset();
    itemfeed::Inventory(itemfeed::INVENTORY);
    ASSERT_EQ(1, itemfeed::Words({ 323, itemfeed::INVENTORY, ON_HAND }));

    const FrameId onHand = FrameCreate(m_parent, GM_GOLD_STYLE_ON_HAND, 1, GmGoldProc, nullptr, nullptr);
    FrameSetRect(onHand, { 100, 300 }, { 260, 24 });
    const FrameId single = FrameCreate(m_parent, GM_GOLD_STYLE_SINGLE_NUMBER, 2, GmGoldProc, nullptr, nullptr);
    FrameSetRect(single, { 100, 240 }, { 260, 20 });
    FrameSendMsg(single, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)SINGLE, nullptr);
    const FrameId price = FrameCreate(m_parent, GM_GOLD_STYLE_AFFORDABILITY, 3, GmGoldProc, nullptr, nullptr);
    FrameSetRect(price, { 100, 180 }, { 260, 40 });
    FrameSendMsg(price, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)(ON_HAND + 1), nullptr);
    MoveTo({ 10, m_root.h / 2 });       // the pointer away from what is checked
    for (int i = 0; i < 30; ++i) {
        Turn(100);
        Pump();
    }
    s_goldPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_goldPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_gold.png").c_str(), s_goldPixels.data(), WIDTH, HEIGHT));

    FILE * args = _wfopen(diskfile::ExeFile(L"ui_gold.args").c_str(), L"w");
    ASSERT_TRUE(args);
    fprintf(args, "--scale\n%.4f\n", WIDTH / m_root.w);
    WriteRect(args, "on-hand", onHand);
    WriteRect(args, "single", single);
    WriteRect(args, "price", price);
    fclose(args);
}

} // namespace gmgoldshottest
