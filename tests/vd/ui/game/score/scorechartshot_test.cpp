// On Wine's Direct3D 9 device: the score history chart of two teams with known score
// series on a blue-grey backdrop, captured (ui_scorechart.png) with the chart's rectangle, its
// size in units and both teams' colours and samples (ui_scorechart.args) for
// scorechartshot.py, which places the ribbons, the dashed grid and the axis band itself.
#include <gtest/gtest.h>
#include <vector>
#include "../controls/gmctltest.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charcli.h"
#include "vd/char/charlocal.h"
#include "vd/const/constcolor.h"
#include "vd/ui/game/score/scorehistory.h"

namespace scorechartshottest {

using namespace gmctltest;

const uint32_t BACKDROP = 0xFF406080;
const uint32_t SAMPLES  = 200;
std::vector<uint32_t> s_chartPixels;

uint32_t ChartCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_chartPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_chartPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// An opaque panel behind the chart, so that its translucent background shows as a known shade.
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

// Team 1 rises steadily from the start; team 2 stays low, then climbs three times as fast
// and crosses it near the end.
uint32_t TeamOne (uint32_t k) {
    return 20 + k;
}
uint32_t TeamTwo (uint32_t k) {
    return k < 120 ? 10 : 10 + 3 * (k - 120);
}

class GmViewUiScoreChartShotTest : public GmViewUiControlTest {
protected:
    GmViewUiScoreChartShotTest () : GmViewUiControlTest(true) {}
    void TearDown () override {
        CharCliContextReset();
        GmViewUiControlTest::TearDown();
    }
};

TEST_F(GmViewUiScoreChartShotTest, TwoTeamsRibbonsOverTheGridAndAxis) {
    DeleteFileW(diskfile::ExeFile(L"ui_scorechart.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_scorechart.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, ChartCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    CharCliContext * context = CharCliGetContext();
    context->score.entries.SetCount(3);
    for (uint32_t k = 0; k < SAMPLES; ++k) {
        context->score.entries[1].Add(CharCliScoreSlice { { TeamOne(k), 0, 0 } });
        context->score.entries[2].Add(CharCliScoreSlice { { TeamTwo(k), 0, 0 } });
    }
    context->score.m_timeSliceCount = SAMPLES;

    const FrameId backdrop = FrameCreate(m_parent, 0, 0, BackdropProc, nullptr, nullptr);
    FrameSetRect(backdrop, { 80, 160 }, { 600, 320 });
    const FrameId chart = FrameCreate(backdrop, 0, 1, ScoreHistoryProc, nullptr, nullptr);
    FrameSetRect(chart, { 40, 30 }, { 512, 256 });
    MoveTo({ 10, m_root.h - 10 });
    for (int i = 0; i < 30; ++i) {
        Turn(100);
        Pump();
    }
    s_chartPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_chartPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_scorechart.png").c_str(), s_chartPixels.data(), WIDTH, HEIGHT));

    FILE * args = _wfopen(diskfile::ExeFile(L"ui_scorechart.args").c_str(), L"w");
    ASSERT_TRUE(args);
    const float scale = WIDTH / m_root.w;
    const FrameRectF r = RootRect(chart);
    fprintf(args, "--scale %.4f\n", scale);
    fprintf(args, "--chart %.2f %.2f %.2f %.2f\n", r.x0 * scale, HEIGHT - r.y1 * scale, r.x1 * scale,
        HEIGHT - r.y0 * scale);
    fprintf(args, "--backdrop %06X\n", BACKDROP & 0xFFFFFF);
    for (uint32_t team = 1; team <= 2; ++team) {
        fprintf(args, "--team %06X", ConstColorGetTeamColor(team) & 0xFFFFFF);
        for (uint32_t k = 0; k < SAMPLES; ++k)
            fprintf(args, " %u", team == 1 ? TeamOne(k) : TeamTwo(k));
        fprintf(args, "\n");
    }
    fclose(args);
    FrameDestroy(backdrop);
}

} // namespace scorechartshottest
