// Notices of the game view: the notify text, one line of announcement in the view's
// "NotifyText" queue (it fades in, stays 1 s plus 0.075 s a character, at least 4 s and
// 1 s more each time it is shown again, and fades out), and the screen flash, a
// rectangle of one colour laid over the scene that the view fades away.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Create param of a notify text; the text must be non-empty.
struct GmNotifyText {
    const wchar_t * codedText;
};
uint32_t GmNotifyTextProc (const FrameMsgHdr & hdr, void * data, void * result);

// Create param of a flash: the rectangle {0, 0, width, height} of the frame in colour.
struct GmOverlayDesc {
    uint32_t color;             // ARGB
    float    width;
    float    height;
};
uint32_t GmOverlayProc (const FrameMsgHdr & hdr, void * data, void * result);
