// Game controls: a screen of 300 of the game's small controls (buttons, edit boxes,
// sliders, spinners, gaps and hint boxes in rows) laid out and given their content, on
// a device whose driver drops every record, against the same tree of the engine's
// controls alone in the same run. Prints microseconds per pass and the ratio: the cost
// the game's art adds to a screen of option pages.
#include <cstdint>
#include <cstdio>
#include "benchtime.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grlocal.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"

namespace {

const unsigned ROWS    = 50;
const unsigned COLUMNS = 6;     // 300 controls

uint32_t DropAll (uint32_t, uint32_t, const void *) {
    return 0;
}

uint32_t HintProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameAddClass(hdr.frameId, UiCtlHintProc, 0);
    return FrameDefaultProc(hdr, data, result);
}

struct Kind {
    FrameProc game;
    FrameProc engine;
    uint32_t  styles;
    float     width;
};
const Kind s_kinds[COLUMNS] = {
    { UiCtlBtnProc,     CtlBtnProc,       UI_CTLBTN_STYLE_FRAMED,  120 },
    { UiCtlEditBoxProc, CtlEditProc,      0,                       200 },
    { UiCtlSliderProc,  CtlSliderProc,    0,                       160 },
    { UiCtlSpinnerProc, CtlScrollProc,    CTL_SCROLL_STYLE_HORIZONTAL, 100 },
    { UiCtlGapProc,     FrameDefaultProc, UI_CTLGAP_STYLE_FRAMED,   80 },
    { HintProc,         FrameDefaultProc, 0,                       150 },
};

FrameId BuildScreen (bool game, uint32_t code) {
    const FrameId screen = FrameCreate(0, 0, code, FrameDefaultProc, nullptr, nullptr);
    FrameSetRect(screen, { 0, 0 }, { 1900, 1060 });
    const CtlBtnCreateParam label = { nullptr };
    const CtlSliderRange range = { 0, 10 };
    for (unsigned r = 0; r < ROWS; ++r) {
        float x = 10;
        for (unsigned c = 0; c < COLUMNS; ++c) {
            const Kind & kind = s_kinds[c];
            void * param = c == 0 ? (void *)&label : c == 2 ? (void *)&range : nullptr;
            const FrameId frame = FrameCreate(screen, kind.styles, r * COLUMNS + c, game ? kind.game : kind.engine,
                param, nullptr);
            FrameSetRect(frame, { x, 10 + 21.0f * (float)r }, { kind.width, 20 });
            x += kind.width + 10;
        }
    }
    return screen;
}

// One pass: every rectangle placed again and every content layer rebuilt.
double Time (HGrDevice device, FrameId screen) {
    return BenchTime([&] {
        FrameRectResetAll();
        FrameLayoutUpdate();
        for (FrameId child = FrameGetRelative(screen, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(screen, FRAME_REL_CHILD_NEXT, child))
            FrameInvalidateContent(child);
        FrameContentTick(0);
        FrameCacheRender(0.016f);
        GrDeviceFlush(device);
    });
}

} // namespace

int main () {
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, DropAll);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device) {
        printf("no device\n");
        return 1;
    }
    FrameSetScreenSize(1920, 1080);
    FrameRootCreate();
    FrameFontRegister(0, 0, 0, 0, 4, 4, 0, nullptr, nullptr);

    const FrameId engine = BuildScreen(false, 1);
    FrameLayoutUpdate();
    const double engineTime = Time(device, engine);
    FrameDestroy(engine);

    const FrameId game = BuildScreen(true, 2);
    FrameLayoutUpdate();
    const double gameTime = Time(device, game);

    printf("%u controls: game %8.1f us/pass, engine alone %8.1f us/pass, ratio %.2f\n", ROWS * COLUMNS,
        gameTime * 1e6, engineTime * 1e6, gameTime / engineTime);
    FrameRootDestroy();
    FrameModelCacheClear();
    GrDeviceDestroy(device);
    return 0;
}
