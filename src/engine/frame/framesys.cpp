// Frame-system start-up, the handlers of the turn (tick, render, posted events,
// resizes) and shutdown.
//
// The tick smooths the elapsed time: steps below a quarter second are drawn toward a
// running average, with a carry that keeps the sum of smoothed steps equal to the sum
// of raw ones; longer steps pass through. While the window has no area nothing is
// drawn, and the time spent meanwhile is drawn as one step of at most a second.
#include <windows.h>
#include <cstdio>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/event/event.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grperf.h"

namespace {

const float    SMOOTH_LIMIT        = 0.25f;    // seconds: longer steps pass through
const float    SMOOTH_RATE         = 0.125f;
const float    SMOOTH_START        = 0.03f;
const float    RENDER_ELAPSED_MAX  = 1.0f;
const unsigned DEFAULT_SCREEN_W    = 1024;
const unsigned DEFAULT_SCREEN_H    = 768;
const uint32_t METRIC_WIDTH        = 10;
const uint32_t METRIC_HEIGHT       = 11;
const wchar_t  CAPTURE_FOLDER[]    = L"Capture";

struct FrameSys {
    bool      initialized = false;
    bool      rendering = false;
    HGrDevice device = nullptr;
    float     raw = 0;
    float     smoothed = 0;
    float     average = SMOOTH_START;
    float     carry = 0;
    float     accumulated = 0;      // render time while rendering is disabled
    unsigned  captureCount = 0;
    uint32_t * captureBits = nullptr;   // ARGB 8888
    uint8_t *  bufferBits = nullptr;    // RGB 888
};
FrameSys s_sys;

template <class T>
bool Read (const EventHandlerHdr & hdr, const void * data, T * out) {
    ASSERT(hdr.bytes == sizeof(*out));
    *out = *(const T *)data;
    return true;
}

void WriteCapture () {
    const Coord2u dims = { FRAME_CAPTURE_WIDTH, FRAME_CAPTURE_HEIGHT };
    GrDeviceCaptureScreen(s_sys.device, GR_FORMAT_ARGB8888, dims, s_sys.captureBits);
    const void * source[1] = { s_sys.captureBits };
    void * dest[1] = { s_sys.bufferBits };
    GrImageBlt(dest, nullptr, GR_FORMAT_RGB888, source, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    wchar_t path[MAX_PATH];
    _snwprintf(path, MAX_PATH, L"%ls\\%08u.bmp", CAPTURE_FOLDER, s_sys.captureCount);
    path[MAX_PATH - 1] = 0;
    const void * bits[1] = { s_sys.bufferBits };
    if (!GrImageWriteFile(path, bits, nullptr, GR_FORMAT_RGB888, dims, 1))
        LogMsgW(2, L"Frame: the capture \"%ls\" could not be written", path);
    ++s_sys.captureCount;
}

//===========================================================================
// Handlers
//===========================================================================
void OnTick (const EventHandlerHdr & hdr, const void * data) {
    uint32_t ms = 0;
    Read(hdr, data, &ms);
    const float raw = (float)ms / 1000.0f;
    s_sys.raw = raw;
    if (raw < SMOOTH_LIMIT) {
        s_sys.average += (raw - s_sys.average) * SMOOTH_RATE;
        s_sys.smoothed = s_sys.average + s_sys.carry * SMOOTH_RATE;
        s_sys.carry += raw - s_sys.smoothed;
    }
    else {
        s_sys.smoothed = raw + s_sys.carry;
        s_sys.carry = 0;
    }
    if (s_sys.smoothed <= 0)
        return;
    CGrPerfStep step(GR_STAT_US_UPDATE);
    FrameIdReclaim();
    FrameMsgTick msg = { s_sys.smoothed, raw };
    FrameMsgBroadcast(FRAME_MSG_TICK, &msg, nullptr);
}

void OnRender (const EventHandlerHdr & hdr, const void *) {
    ASSERT(hdr.result && "param");
    if (s_sys.smoothed <= 0)
        return;
    const uint32_t outside = GrPerfEnterStep(GR_STAT_US_UPDATE);
    FrameMsgRenderTick tick = { s_sys.smoothed, s_sys.raw, hdr.result };
    FrameMsgBroadcast(FRAME_MSG_RENDER_TICK, &tick, nullptr);
    FrameTimersUpdateAll(s_sys.raw);
    if (!s_sys.rendering) {
        s_sys.accumulated += s_sys.smoothed;
        GrPerfLeaveStep(outside);
        return;
    }
    float elapsed = s_sys.smoothed;
    if (s_sys.accumulated != 0) {
        elapsed = s_sys.accumulated;
        s_sys.accumulated = 0;
    }
    ASSERT(elapsed >= 0 && "renderElapsed >= 0");
    if (elapsed >= RENDER_ELAPSED_MAX)
        elapsed = RENDER_ELAPSED_MAX;

    GrPerfEnterStep(GR_STAT_US_LAYOUT);
    FrameLayoutUpdate();
    GrPerfEnterStep(GR_STAT_US_UPDATE);
    FrameMouseUpdate();
    GrDeviceValidate(s_sys.device);
    FrameMsgBeforeDraw before = { elapsed };
    FrameMsgBroadcast(FRAME_MSG_BEFORE_DRAW, &before, nullptr);

    FrameContentTick(elapsed);
    FrameCursorUpdate();
    // The device discards the back buffer at each present: where no frame draws this
    // time, whatever an earlier frame drew there (a frame since hidden, a text since
    // changed, a screen since gone) would show through. Every render starts cleared.
    GrDeviceClear(s_sys.device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0);
    GrPerfEnterStep(GR_STAT_US_SUBMIT);
    FrameCacheRender(elapsed);
    FrameCursorDraw();
    if (s_sys.captureBits)
        WriteCapture();
    FrameMsgBroadcast(FRAME_MSG_AFTER_DRAW, nullptr, nullptr);
    GrDeviceEndFrame(s_sys.device);
    GrPerfLeaveStep(outside);
}

void OnImeLanguage (const EventHandlerHdr & hdr, const void * data) {
    EventImeState state;
    Read(hdr, data, &state);
    // The Japanese input method needs the device's input-method window on.
    const uint32_t METRIC_IME = 2, METRIC_MULTISAMPLE = 5, LANGUAGE_JAPANESE = 3;
    if (state.language == LANGUAGE_JAPANESE && !state.a && !GrDeviceGetModeMetric(s_sys.device, 0, METRIC_IME)) {
        GrDeviceSetModeMetric(s_sys.device, 0, METRIC_IME, 1);
        GrDeviceSetModeMetric(s_sys.device, 0, METRIC_MULTISAMPLE, 0);
    }
}

void OnPosted (const EventHandlerHdr & hdr, const void * data) {
    ASSERT(hdr.bytes >= sizeof(EventNetHdr));
    const EventNetHdr & net = *(const EventNetHdr *)data;
    ASSERT(hdr.bytes >= sizeof(EventNetHdr) + net.bytes);
    FrameMsgPostedEvent msg = { net.code, net.key, net.bytes, (const uint8_t *)data + sizeof(EventNetHdr) };
    FrameMsgBroadcast(FRAME_MSG_POSTED_EVENT, &msg, nullptr);
}

void OnResized (const EventHandlerHdr & hdr, const void * data) {
    EventScreenSize size;
    Read(hdr, data, &size);
    const bool rendering = size.width && size.height;
    if (!rendering && s_sys.rendering)
        s_sys.accumulated = 0;
    s_sys.rendering = rendering;
    if (!rendering)
        return;
    FrameSetScreenSize(size.width, size.height);
    FrameRectResetAll();
    FrameCursorRebuild();
}

struct HandlerEntry {
    unsigned     id;
    EventHandler handler;
};
const HandlerEntry s_handlers[] = {
    { EVENT_TICK, OnTick },
    { EVENT_RENDER, OnRender },
    { EVENT_IME_MODE, OnImeLanguage },      // the key part tells the frames of the language
    { EVENT_NET, OnPosted },
    { EVENT_RESIZED, OnResized },
};

} // namespace

void FrameInit (GrDeviceHandle * device) {
    ASSERT(!s_sys.initialized);
    ASSERT(device);
    // The frame system keeps a handle of its own: the caller may close its handle.
    s_sys.device = (HGrDevice)HandleDuplicate((HHandle)device);
    device = s_sys.device;
    if (EventContextIsPlayback()) {
        FrameShowCursor(false);
        const DWORD attributes = GetFileAttributesW(CAPTURE_FOLDER);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            GrDeviceSetModeMetric(device, 1, METRIC_WIDTH, FRAME_CAPTURE_WIDTH);
            GrDeviceSetModeMetric(device, 1, METRIC_HEIGHT, FRAME_CAPTURE_HEIGHT);
            GrDeviceSetMode(device, 1);
            GrDeviceValidate(device);
            ASSERT(!s_sys.captureBits);
            ASSERT(!s_sys.bufferBits);
            s_sys.captureBits = new uint32_t[FRAME_CAPTURE_WIDTH * FRAME_CAPTURE_HEIGHT];
            s_sys.bufferBits = new uint8_t[FRAME_CAPTURE_WIDTH * FRAME_CAPTURE_HEIGHT * 3];
            s_sys.captureCount = 0;
        }
    }
    EventGrSetDevice(device);
    for (const HandlerEntry & entry : s_handlers)
        EventRegisterHandler(entry.id, entry.handler, 0);
    FrameInputRegisterHandlers();

    const EventScreenSize screen = EventGetScreenSize();
    s_sys.rendering = screen.width && screen.height;
    if (s_sys.rendering)
        FrameSetScreenSize(screen.width, screen.height);
    else
        FrameSetScreenSize(DEFAULT_SCREEN_W, DEFAULT_SCREEN_H);
    FrameRootCreate();
    s_sys.raw = s_sys.smoothed = s_sys.carry = s_sys.accumulated = 0;
    s_sys.average = SMOOTH_START;
    s_sys.initialized = true;
}

void FrameShutdown () {
    if (!s_sys.initialized)
        return;
    FrameRootDestroy();
    FrameMouseReset();
    delete[] s_sys.captureBits;
    delete[] s_sys.bufferBits;
    s_sys.captureBits = nullptr;
    s_sys.bufferBits = nullptr;
    FrameReleaseModels();
    FrameFontReset();
    GrDeviceDestroy(s_sys.device);
    s_sys.device = nullptr;
    s_sys.initialized = false;
}
