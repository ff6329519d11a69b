// On Wine's Direct3D 9 device: the guild tabard page of a member whose guild has a cape
// with emblem 1, captured (ui_tabard.png) once the emblem picker has scrolled to it, with
// the emblem view's rectangle, each whole cell's rectangle and emblem, the selected emblem
// and the colour pick's swatches (ui_tabard.args) for tabardshot.py, which holds the
// cells to 64 x 64 in two rows, each showing the realm's "F" emblem turned a quarter
// round, the swatches to four columns and the arrow buttons' art to their whole faces.
#include <gtest/gtest.h>
#include <cmath>
#include "../controls/gmctltest.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grtex.h"
#include "vd/char/charcli.h"
#include "vd/const/constguild.h"
#include "vd/guild/guildtest.h"
#include "vd/ui/game/vendor/vnlocal.h"

namespace vnguildtabardshottest {

using namespace gmctltest;
using guildtest::CRecord;

const uint32_t GUILD = 7, RANK = 5, PRICE = 500, EMBLEM = 1;
const uint32_t PAGE_EMBLEMS = 3, PAGE_COLORS = 2, PICKER_VIEW = 0, COLORS_PICK = 4, SWATCHES = 16;
const uint32_t FIRST_ROW = 86;
const uint32_t PAGE_PATTERN = 4, PAGE_ZOOM = 5;
const uint32_t PATTERN_ARROWS[] = { 2, 3, 4, 5 };

std::vector<uint32_t> s_tabardPixels;

uint32_t TabardCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_tabardPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_tabardPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiTabardShotTest : public GmViewUiControlTest {
protected:
    GmViewUiTabardShotTest () : GmViewUiControlTest(true) {}
    void TearDown () override {
        CRecord(284).Feed();    // the guild left
        GmViewUiControlTest::TearDown();
    }
    void WriteRect (FILE * args, const char name[], const FrameRectF & r, const char tail[] = "") const {
        const float scale = WIDTH / m_root.w;
        fprintf(args, "--%s %.2f %.2f %.2f %.2f%s\n", name, r.x0 * scale, HEIGHT - r.y1 * scale, r.x1 * scale,
            HEIGHT - r.y0 * scale, tail);
    }
};

TEST_F(GmViewUiTabardShotTest, TheEmblemCellsStandInTwoRowsTurnedAndTheSwatchesInFourColumns) {
    DeleteFileW(diskfile::ExeFile(L"ui_tabard.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_tabard.args").c_str());
    // The guild's cape: colours, design 2, pattern 5, emblem 1.
    CRecord(291).W(GUILD).Id(0x70).S(L"Own Guild", 32).S(L"OWN", 6).W(40)
        .W(4u << 4 | 10).W(9u << 4 | 8).W(12u << 4 | 12).W(2).W(5).W(EMBLEM).W(0).W(1).W(7000).W(0).Feed();
    CRecord(283).W(GUILD).Id(0x70).W(RANK).Feed();
    AddComposites();    // the emblems' files
    FrameSubscribeMsg(FrameCreate(0, 0, 0, TabardCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const VnTabDesc desc = { CHAR_TRANSACTION_GUILD_TABARD, 0, PRICE, 1 };
    const FrameId page = FrameCreate(m_parent, 0, 1, VnGuildTabardProc, (void *)&desc, L"Tabard");
    ASSERT_TRUE(page);
    FrameSetRect(page, { 80, 40 }, { 800, 600 });
    MoveTo({ 10, m_root.h / 2 });
    const FrameId emblems = FrameGetChild(page, PAGE_EMBLEMS);
    ASSERT_TRUE(emblems) << "the full form";
    const FrameId view = FrameGetChild(emblems, PICKER_VIEW);
    const FrameId list = CtlViewGetPage(view);
    // The picker scrolls its selection to the view's left edge once laid out.
    ASSERT_TRUE(Until([&] {
        Turn();
        const FrameId cell = CtlFrameListGetItemFrameId(list, EMBLEM);
        return cell && std::abs(RootRect(cell).x0 - RootRect(view).x0) < 0.5f;
    })) << "the emblem view never scrolled to emblem " << EMBLEM;
    // The emblems' files arrive and the cells' pictures are composed over some frames.
    for (int i = 0; i < 60; ++i)
        Turn(17);
    s_tabardPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_tabardPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_tabard.png").c_str(), s_tabardPixels.data(), WIDTH, HEIGHT));

    FILE * args = _wfopen(diskfile::ExeFile(L"ui_tabard.args").c_str(), L"w");
    ASSERT_TRUE(args);
    const FrameRectF shown = RootRect(view);
    fprintf(args, "--scale %.4f\n--selected %u\n--first-row %u\n", WIDTH / m_root.w, EMBLEM, FIRST_ROW);
    WriteRect(args, "view", shown);
    unsigned whole = 0;
    for (uint32_t emblem = 0; emblem < ConstGuildGetValidEmblemCount(); ++emblem) {
        const FrameRectF r = RootRect(CtlFrameListGetItemFrameId(list, emblem));
        if (r.x0 < shown.x0 - 0.5f || r.x1 > shown.x1 + 0.5f || r.y0 < shown.y0 - 0.5f || r.y1 > shown.y1 + 0.5f)
            continue;
        char tail[16];
        snprintf(tail, sizeof(tail), " %u", emblem);
        WriteRect(args, "cell", r, tail);
        ++whole;
    }
    EXPECT_GE(whole, 8u) << "cells the view shows whole";
    const FrameId pick = FrameGetChild(FrameGetChild(page, PAGE_COLORS), COLORS_PICK);
    for (uint32_t swatch = 0; swatch < SWATCHES; ++swatch) {
        const FrameId frame = FrameGetChild(pick, swatch);
        ASSERT_TRUE(frame) << "swatch " << swatch;
        WriteRect(args, "swatch", RootRect(frame));
    }
    // The pattern's arrows and the zoom, each its art's picture over the whole button.
    const FrameId pattern = FrameGetChild(page, PAGE_PATTERN);
    for (uint32_t code : PATTERN_ARROWS) {
        ASSERT_TRUE(FrameGetChild(pattern, code)) << "arrow " << code;
        WriteRect(args, "arrow", RootRect(FrameGetChild(pattern, code)));
    }
    ASSERT_TRUE(FrameGetChild(page, PAGE_ZOOM));
    WriteRect(args, "arrow", RootRect(FrameGetChild(page, PAGE_ZOOM)));
    fclose(args);
    FrameDestroy(page);
}

} // namespace vnguildtabardshottest
