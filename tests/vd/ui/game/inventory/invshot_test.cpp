// On Wine's Direct3D 9 device: a carried bag's pane of 20 cells, nearly full, laid out
// to its width, and the account storage pane (three storage bags, the first page holding
// items, the material page), captured (ui_inventory.png) with the panes' layout areas,
// each cell's item colour and each storage tab's rectangle (ui_inventory.args) for
// invshot.py, which places the cells, the slot frames and the tabs' icons itself.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include "../controls/gmctltest.h"
#include "engine/frame/frameservice.h"
#include "vd/account/accountcli.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/inventory/gminvlocal.h"

namespace invshottest {

using namespace gmctltest;

const uint32_t INV = itemfeed::INVENTORY;
const uint32_t BACKPACK = 11, STORE_A = 16, STORE_B = 17, STORE_C = 18, MATERIALS = 19;
const uint32_t BACKPACK_ITEM = 40;
const unsigned BAG_CELLS = 20, STORE_CELLS = 10;
// The item models' one-colour pictures (gen_content.py ICON_MODELS).
const struct { uint32_t model; const char * name; } s_icons[] = {
    { 0x7212, "red" }, { 0x7211, "green" }, { 0x7210, "blue" },
};
const unsigned EMPTY_CELLS[] = { 5, 12, 19 };

std::vector<uint32_t> s_invPixels;

uint32_t InvCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_invPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_invPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiInventoryShotTest : public GmViewUiControlTest {
protected:
    GmViewUiInventoryShotTest () : GmViewUiControlTest(true) {}
    void TearDown () override {
        ItemCliReset();
        GmViewUiControlTest::TearDown();
    }
    void WriteRect (FILE * args, const FrameRectF & r) const {
        const float scale = WIDTH / m_root.w;
        fprintf(args, "%.2f %.2f %.2f %.2f", r.x0 * scale, HEIGHT - r.y1 * scale, r.x1 * scale,
            HEIGHT - r.y0 * scale);
    }
    // A pane's layout area (inside its insets) in the root's units.
    static FrameRectF Inner (FrameId pane) {
        const FrameRectF outer = RootRect(pane);
        FrameRectF insets = { 0, 0, 0, 0 };
        FrameGetInsets(&insets, pane);
        return { outer.x0 + insets.x0, outer.y0 + insets.y0, outer.x1 - insets.x1, outer.y1 - insets.y1 };
    }
    // Every cell's item by its index: the icon's colour name, or "none".
    void WriteCells (FILE * args, const char name[], FrameId pane, unsigned cells) const {
        fprintf(args, "--pane %s %d ", name, FrameTestStyles(pane, INV_BAG_STYLE_FIT) ? 1 : 0);
        WriteRect(args, Inner(pane));
        fprintf(args, " %u\n", cells);
        for (unsigned index = 0; index < cells; ++index) {
            uint32_t item = 0;
            FrameSendMsg(FrameGetChild(pane, index + INV_BAG_CHILD_FIRST_CELL), GM_ITEM_MSG_GET_ID, nullptr, &item);
            const char * colour = "none";
            for (const auto & icon : s_icons)
                if (item && ItemCliGetData(item) && ItemCliGetData(item)->fileId == icon.model)
                    colour = icon.name;
            fprintf(args, "--cell %s %u %s\n", name, index, colour);
        }
    }
    // Fills a bag of the given cells, leaving the listed ones empty; item ids from first.
    static void Fill (uint32_t bagId, unsigned cells, std::initializer_list<unsigned> empty, uint32_t first) {
        for (unsigned index = 0; index < cells; ++index) {
            if (std::find(empty.begin(), empty.end(), index) != empty.end())
                continue;
            const uint32_t item = first + index;
            itemfeed::Item(item, s_icons[index % ARRSIZE(s_icons)].model, 0, 0);
            itemfeed::Place(INV, item, bagId, index);
        }
    }
};

TEST_F(GmViewUiInventoryShotTest, ABagPaneAndTheStoragePane) {
    DeleteFileW(diskfile::ExeFile(L"ui_inventory.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_inventory.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, InvCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    ItemCliReset();
    itemfeed::Inventory(INV);
    itemfeed::Summary bag;
    bag.type = ITEM_TYPE_BAG;
    itemfeed::DescribeDetail(BACKPACK_ITEM, bag, 1, L"Backpack");
    itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, BAG_CELLS, BACKPACK_ITEM);
    itemfeed::Bag(INV, ITEM_BAG_TYPE_STORAGE, 7, STORE_A, STORE_CELLS);
    itemfeed::Bag(INV, ITEM_BAG_TYPE_STORAGE, 8, STORE_B, STORE_CELLS);
    itemfeed::Bag(INV, ITEM_BAG_TYPE_STORAGE, 9, STORE_C, STORE_CELLS);
    itemfeed::Bag(INV, ITEM_BAG_TYPE_SPECIAL, 5, MATERIALS, ITEM_ELEMENTS);
    ASSERT_EQ(3u, ItemCliGetStorageBagCount());
    Fill(BACKPACK, BAG_CELLS, { EMPTY_CELLS[0], EMPTY_CELLS[1], EMPTY_CELLS[2] }, 100);
    Fill(STORE_A, STORE_CELLS, { 1, 2, 6, 7, 8 }, 200);
    PrefSetValue(INV_PREF_STORAGE_PAGE, 0);

    // Seven columns fit the bag pane's 300 units.
    const FrameId pane = FrameCreate(m_parent, INV_BAG_STYLE_FIT, 1, InvBagProc, (void *)(uintptr_t)0, nullptr);
    FrameSetRect(pane, { 60, 200 }, { 300, 170 });
    const InvAccountCreate create = { 0, 1, 0 };
    const FrameId storage = FrameCreate(m_parent, 0, 2, InvAccountProc, (void *)&create, nullptr);
    FrameSetRect(storage, { 420, 120 }, { 440, 360 });
    const FrameId pages = FrameGetChild(storage, INV_ACCOUNT_CHILD_PAGES);
    const FrameId page = FrameGetChild(pages, 0);
    ASSERT_TRUE(page);
    MoveTo({ 10, m_root.h / 2 });       // the pointer away from what is checked
    for (int i = 0; i < 30; ++i) {
        Turn(100);
        Pump();
    }
    s_invPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_invPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_inventory.png").c_str(), s_invPixels.data(), WIDTH, HEIGHT));

    FILE * args = _wfopen(diskfile::ExeFile(L"ui_inventory.args").c_str(), L"w");
    ASSERT_TRUE(args);
    fprintf(args, "--scale %.4f\n", WIDTH / m_root.w);
    WriteCells(args, "bag", pane, BAG_CELLS);
    WriteCells(args, "storage", page, STORE_CELLS);
    // What unlocks storage pages, as the pane reads it.
    fprintf(args, "--campaigns %u\n--bought %u\n--extra %u\n", MissionCliGetOwnedCampaignMask(),
        AccountCliGetFeatureTotal(100), create.extraPage);
    for (uint32_t tab = 0; tab <= INV_ACCOUNT_PAGE_MATERIAL; ++tab) {
        const FrameId frame = FrameGetChild(pages, ~tab);
        ASSERT_TRUE(frame) << tab;
        fprintf(args, "--tab %u ", tab);
        WriteRect(args, RootRect(frame));
        fprintf(args, "\n");
    }
    fclose(args);
    FrameDestroy(storage);
    FrameDestroy(pane);
}

// Two panes of one bag of empty cells showing a place's background (the image list of
// the cells' backgrounds), one of them under a parent at half opacity: the background
// fades with the parent as every other model does, so the middle of a faded cell lies
// well away from the same cell's at full opacity, towards what is under it.
TEST_F(GmViewUiInventoryShotTest, ACellsArtFadesWithItsParent) {
    FrameSubscribeMsg(FrameCreate(0, 0, 0, InvCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    ItemCliReset();
    itemfeed::Inventory(INV);
    itemfeed::Summary bag;
    bag.type = ITEM_TYPE_BAG;
    itemfeed::DescribeDetail(BACKPACK_ITEM, bag, 1, L"Backpack");
    itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, STORE_CELLS, BACKPACK_ITEM);
    const FrameId plain = FrameCreate(m_parent, INV_BAG_STYLE_FIT, 1, InvBagProc, (void *)(uintptr_t)0, nullptr);
    FrameSetRect(plain, { 60, 200 }, { 300, 120 });
    const FrameId holder = FrameCreate(m_parent, 0, 2, FrameDefProc, nullptr, nullptr);
    FrameSetRect(holder, { 420, 200 }, { 300, 120 });
    const FrameId faded = FrameCreate(holder, INV_BAG_STYLE_FIT, 1, InvBagProc, (void *)(uintptr_t)0, nullptr);
    FrameSetRect(faded, { 0, 0 }, { 300, 120 });
    FrameSetOpacity(holder, 0.5f);
    for (FrameId pane : { plain, faded })
        for (unsigned index = 0; index < STORE_CELLS; ++index)
            FrameSendMsg(FrameGetChild(pane, index + INV_BAG_CHILD_FIRST_CELL), INV_SLOT_MSG_BACKGROUND,
                (void *)(uintptr_t)0, nullptr);
    MoveTo({ 10, m_root.h / 2 });
    for (int i = 0; i < 20; ++i) {
        Turn(100);
        Pump();
    }
    s_invPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_invPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    const float scale = WIDTH / m_root.w;
    // A pixel at a point of the root (y up) as the picture holds it (y down).
    const auto pixel = [&] (float x, float y) {
        const int px = (int)(x * scale), py = (int)(HEIGHT - y * scale);
        return s_invPixels[(size_t)py * WIDTH + px];
    };
    const auto distance = [] (uint32_t a, uint32_t b) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8)
            d = std::max(d, std::abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)));
        return d;
    };
    // The middle of the background's art (0.734375 of 10/9 of the cell wide).
    const float middle = 0.5f * 0.734375f * 48 / 0.9f;
    const uint32_t under = pixel(420 + 150, 200 + 60);       // the backdrop, beside no cell
    unsigned checked = 0;
    for (unsigned index = 0; index < STORE_CELLS; ++index) {
        const FrameRectF a = RootRect(FrameGetChild(plain, index + INV_BAG_CHILD_FIRST_CELL));
        const FrameRectF b = RootRect(FrameGetChild(faded, index + INV_BAG_CHILD_FIRST_CELL));
        const uint32_t full = pixel(a.x0 + middle, (a.y0 + a.y1) / 2);
        const uint32_t half = pixel(b.x0 + middle, (b.y0 + b.y1) / 2);
        if (distance(full, under) < 24)
            continue;                   // art too like the backdrop tells nothing
        ++checked;
        EXPECT_GT(distance(full, half), distance(full, under) / 4) << "cell " << index << std::hex << ": full " << full
            << ", faded " << half << ", under " << under;
    }
    EXPECT_GT(checked, 0u) << "no cell stood out from the backdrop";
    FrameDestroy(holder);
    FrameDestroy(plain);
}

} // namespace invshottest
