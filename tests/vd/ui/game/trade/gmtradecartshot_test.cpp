// On Wine's Direct3D 9 device: two trade carts holding the same two items on the same
// backdrop, the lower one disabled, captured (ui_tradecart.png) with the rectangles of
// their slot areas and summaries (ui_tradecart.args) for tradecartshot.py: the disabled
// cart's slot area is the enabled one's under a half-white cover, its summary untouched,
// and the backdrop beside each cart shows in its colour.
#include <gtest/gtest.h>
#include "../controls/gmctltest.h"
#include "engine/frame/frameservice.h"
#include "vd/item/itemfeed.h"
#include "vd/ui/game/trade/gmtrade.h"

namespace gmtradecartshottest {

using namespace gmctltest;

const uint32_t BACKDROP = 0xFF203848;
std::vector<uint32_t> s_cartPixels;

uint32_t CartCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_cartPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_cartPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// A solid panel, so that what lies behind each cart is the same.
uint32_t BackdropProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1u) {
            FrameContentColor fill = { hdr.frameId, render.frame, 0, BACKDROP, 0, nullptr };
            FrameContentAddColor(fill);
        }
    }
    return FrameDefaultProc(hdr, data, result);
}

class GmViewUiTradeCartShotTest : public GmViewUiControlTest {
protected:
    GmViewUiTradeCartShotTest () : GmViewUiControlTest(true) {}
    void TearDown () override {
        ItemCliReset();
        GmViewUiControlTest::TearDown();
    }
    void WriteRect (FILE * args, const char name[], const FrameRectF & r) const {
        const float scale = WIDTH / m_root.w;
        fprintf(args, "--%s %.2f %.2f %.2f %.2f\n", name, r.x0 * scale, HEIGHT - r.y1 * scale, r.x1 * scale,
            HEIGHT - r.y0 * scale);
    }
    FrameId Cart (float y, uint32_t styles) {
        const FrameId backdrop = FrameCreate(m_parent, 0, 0, BackdropProc, nullptr, nullptr);
        FrameSetRect(backdrop, { 100, y }, { 440, 150 });
        const FrameId cart = FrameCreate(backdrop, styles, 1, GmTradeCartProc, nullptr, L"Cart");
        FrameSetRect(cart, { 10, 10 }, { 420, 130 });
        for (uint32_t item : { 701u, 702u }) {
            uint32_t add[2] = { item, item == 701 ? 1u : 3u };
            FrameSendMsg(cart, GM_TRADE_CART_MSG_ADD, add, nullptr);
        }
        return cart;
    }
};

TEST_F(GmViewUiTradeCartShotTest, ADisabledCartIsCoveredBelowItsSummary) {
    DeleteFileW(diskfile::ExeFile(L"ui_tradecart.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_tradecart.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CartCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    ItemCliReset();
    itemfeed::Inventory(itemfeed::INVENTORY);
    itemfeed::Summary summary;
    summary.fileWord = 0x7100;
    itemfeed::DescribeDetail(701, summary, 1, L"Gem");
    summary.fileWord = 0x7102;
    itemfeed::DescribeDetail(702, summary, 3, L"Salve");
    const FrameId enabled = Cart(400, 0);
    const FrameId disabled = Cart(200, GM_TRADE_CART_STYLE_DISABLED);
    MoveTo({ 10, m_root.h / 2 });
    for (int i = 0; i < 30; ++i) {
        Turn(100);
        Pump();
    }
    s_cartPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_cartPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_tradecart.png").c_str(), s_cartPixels.data(), WIDTH, HEIGHT));

    FILE * args = _wfopen(diskfile::ExeFile(L"ui_tradecart.args").c_str(), L"w");
    ASSERT_TRUE(args);
    // Each cart's slot list, its summary line and the backdrop's strip left of it.
    for (const auto & cart : { std::make_pair("enabled", enabled), std::make_pair("disabled", disabled) }) {
        const std::string name = cart.first;
        WriteRect(args, (name + "-slots").c_str(), RootRect(FrameGetChild(cart.second, GM_TRADE_CART_CHILD_SLOTS)));
        WriteRect(args, (name + "-summary").c_str(),
            RootRect(FrameGetChild(cart.second, GM_TRADE_CART_CHILD_SUMMARY)));
        const FrameRectF inner = RootRect(cart.second);
        const FrameRectF outer = RootRect(FrameGetParent(cart.second));
        WriteRect(args, (name + "-margin").c_str(), { outer.x0, inner.y0, inner.x0, inner.y1 });
    }
    fprintf(args, "--backdrop %06X\n", BACKDROP & 0xFFFFFF);
    fclose(args);
}

} // namespace gmtradecartshottest
