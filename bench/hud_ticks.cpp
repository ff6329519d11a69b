// The playing HUD's per-frame work: one frame of ticks (the update broadcast, the draw
// broadcast and the content they ask for) of two status bars, the target panel, a damage
// monitor with eight rows, six mission bars gliding toward their values (the smoothed
// map) and the mission clock's card, against the same values sent straight to eighteen
// bare progress controls in the same run, on a device whose driver drops every record.
// Prints microseconds per frame and the ratio: what the panels add to a frame over the
// bars they show.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "benchframe.h"
#include "benchtime.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framecontent.h"
#include "engine/frame/framerect.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grlocal.h"
#include "engine/text/text.h"
#include "engine/controls/ctlslider.h"
#include "vd/agentview/agentview.h"
#include "vd/mission/missionlocal.h"
#include "vd/ui/controls/uictlprogress.h"
#include "vd/ui/game/gmagentselection.h"
#include "vd/ui/game/gmagentstatus.h"
#include "vd/ui/game/gmdmgmonitor.h"
#include "vd/ui/game/gmmissionprogress.h"
#include "vd/ui/game/gmmissionstatus.h"

namespace {

const unsigned BARS = 6;
const unsigned ROWS = 8;
const unsigned BARE = 2 + 1 + ROWS + BARS + 1;

// The mission client's bar message as its receive procedure takes it.
struct BarAdd {
    uint32_t id, barId;
    wchar_t  text1[122];
    wchar_t  text2[122];
    uint32_t orientation, rate, fill, value1, value2;
};

struct BarUpdate {
    uint32_t id, barId, orientation, rate, fill, value1, value2;
};

uint32_t Bits (float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

FrameId Make (FrameId parent, FrameProc proc, uint32_t code, uint32_t styles, FramePointF at, FrameSizeF size) {
    const FrameId frame = FrameCreate(parent, styles, code, proc, nullptr, nullptr);
    FrameSetRect(frame, at, size);
    return frame;
}

// Visible frames under root, itself included: what a frame of ticks actually visits.
unsigned CountVisible (FrameId root) {
    unsigned count = FrameIsVisible(root) ? 1 : 0;
    for (FrameId child = FrameGetRelative(root, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(root, FRAME_REL_CHILD_NEXT, child))
        count += CountVisible(child);
    return count;
}

} // namespace

int main () {
    HGrDevice device = BenchFrameStart(1024, 768, 4);
    if (!device)
        return 1;
    MissionCliContext & mission = *MissionCliGetContext();
    mission.map = MISSION_CLI_MAP_GAME;
    mission.mapId = MISSION_PROGRESS_SMOOTH_MAP;

    // The HUD.
    const FrameId hud = Make(0, FrameDefaultProc, 1, 0, { 0, 0 }, { 1024, 768 });
    Make(hud, GmAgentStatusProc, 2, 0x92000, { 312, 40 }, { 400, 22 });
    Make(hud, GmAgentStatusProc, 3, 0xA2000, { 312, 66 }, { 400, 22 });
    Make(hud, GmAgentSelectionProc, 4, 0, { 312, 680 }, { 400, 60 });
    Make(hud, GmDmgMonitorProc, 5, 0, { 764, 150 }, { 252, 500 });
    Make(hud, GmMissionProgressProc, 6, 0, { 8, 150 }, { 260, 400 });
    Make(hud, GmMissionStatusProc, 7, 0, { 312, 560 }, { 400, 120 });
    FrameLayoutUpdate();
    for (uint32_t n = 0; n < BARS; ++n) {
        BarAdd bar = { 421, n + 1, {}, {}, 0, 0, Bits(0.1f * (float)(n + 1)), 11, 12 };
        wcsncpy(bar.text1, TextEncode(8, TEXT_PARAM_STR_FIRST, L"Shrines held", 0), 121);
        MissionCliRecvProgressAdd(&bar, nullptr);
    }
    UiMsgClock clock = { 1, 0, TextEncode(8, TEXT_PARAM_STR_FIRST, L"Hold the relic", 0) };
    FrameBroadcastMsg(UI_MSG_CLOCK_CHANGED, &clock, nullptr);
    // The measure runs far longer than a damage row lives (4.75 s of frames): the skills
    // hit again each second of frames, so all eight rows stay through the measure.
    unsigned frames = 0;
    auto hit = [] {
        for (uint32_t skill = 1; skill <= ROWS; ++skill) {
            const uint32_t event[2] = { 10 * skill, skill };
            FrameBroadcastMsg(AV_UI_MSG_DAMAGE_TAKEN, (void *)event, nullptr);
        }
    };
    // Every frame the server moves every bar: the bars glide without rest, as the bare
    // controls below change every frame.
    float value = 0;
    auto moveBars = [&] {
        if (frames++ % 60 == 0)
            hit();
        value = value < 1 ? value + 0.001f : 0;
        for (uint32_t n = 0; n < BARS; ++n) {
            BarUpdate update = { 423, n + 1, 0, 0, Bits(value), 11, 12 };
            MissionCliRecvProgressUpdate(&update, nullptr);
        }
    };
    for (int i = 0; i < 30; ++i) {
        moveBars();
        BenchOneFrame(device, 0.016f);
    }
    const double hudTime = BenchTime([&] {
        moveBars();
        BenchOneFrame(device, 0.016f);
    });
    const unsigned hudVisible = CountVisible(hud);
    FrameDestroy(hud);

    // The same values into bare progress controls: the first six move every frame as the
    // mission bars do; the others hold a value, as the status bars, the target and the
    // damage rows above do (moving all eighteen compared six changing bars with eighteen).
    const FrameId bare = Make(0, FrameDefaultProc, 8, 0, { 0, 0 }, { 1024, 768 });
    FrameId bars[BARE];
    for (unsigned n = 0; n < BARE; ++n) {
        bars[n] = Make(bare, UiCtlProgressFillProc, n, 0, { 8, 20 + 30.0f * (float)n }, { 260, 16 });
        FrameSendMsg(bars[n], CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)MISSION_PROGRESS_UNITS, nullptr);
        FrameSendMsg(bars[n], CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)(MISSION_PROGRESS_UNITS / 2), nullptr);
    }
    FrameLayoutUpdate();
    value = 0;
    for (int i = 0; i < 30; ++i)
        BenchOneFrame(device, 0.016f);
    const double bareTime = BenchTime([&] {
        value = value < 1 ? value + 0.001f : 0;
        for (unsigned n = 0; n < BARS; ++n)
            FrameSendMsg(bars[n], CTL_PROGRESS_MSG_SET_CURRENT,
                (void *)(uintptr_t)std::lround(value * MISSION_PROGRESS_UNITS), nullptr);
        BenchOneFrame(device, 0.016f);
    });
    const unsigned bareVisible = CountVisible(bare);
    FrameDestroy(bare);

    printf("HUD frame (2 status bars, target, %u damage rows, %u smoothed bars, clock): %8.1f us; "
           "%u bare bars: %8.1f us; ratio %.2f\n", ROWS, BARS, hudTime * 1e6, BARE, bareTime * 1e6,
           hudTime / bareTime);
    // What each side drew at the end of its measure: a figure from panels that hid
    // themselves would mean nothing.
    printf("visible frames: HUD %u, bare %u\n", hudVisible, bareVisible);
    FrameRootDestroy();
    FrameModelCacheClear();
    GrDeviceDestroy(device);
    return 0;
}
