// The frame system on a device whose driver drops every record, turned one frame at a
// time by the benchmark: for the benchmarks of panels and windows.
#pragma once
#include <cstdint>
#include <cstdio>
#include "engine/frame/frame_local.h"
#include "engine/frame/framecontent.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grlocal.h"

inline uint32_t BenchDropAll (uint32_t, uint32_t, const void *) {
    return 0;
}

// The device, the screen's size and the root with font 0 at the size; null (said) when
// no device could be made.
inline HGrDevice BenchFrameStart (unsigned width, unsigned height, unsigned fontSize) {
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, BenchDropAll);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device) {
        printf("no device\n");
        return nullptr;
    }
    FrameSetScreenSize(width, height);
    FrameRootCreate();
    FrameFontRegister(0, 0, 0, 0, fontSize, fontSize, 0, nullptr, nullptr);
    return device;
}

// One frame: the tick and draw broadcasts, the layout and the content they asked for.
inline void BenchOneFrame (HGrDevice device, float seconds) {
    const FrameMsgTick tick = { seconds, seconds };
    FrameMsgBroadcast(FRAME_MSG_TICK, (void *)&tick, nullptr);
    FrameLayoutUpdate();
    FrameMsgBeforeDraw before = { seconds };
    FrameMsgBroadcast(FRAME_MSG_BEFORE_DRAW, &before, nullptr);
    FrameContentTick(seconds);
    FrameCacheRender(seconds);
    GrDeviceFlush(device);
}
