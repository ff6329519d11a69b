// The loading screen: shown while a map loads, until the game view takes over.
//
// Least form: it covers the screen in black and fades out over 1.5 s on message 70
// (the agents have arrived), then destroys itself; the art, progress bar and texts
// come with the full screen.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// The data of UI_MSG_LOADING and the screen's create param.
struct UiLoadingParams {
    uint32_t mapId;
    uint32_t sameMap;
    uint32_t downloadTracking;
};

const uint32_t UI_LOADING_MSG_DONE = 70;
const float    UI_LOADING_FADE_SECONDS = 1.5f;

uint32_t UiLoadingProc (const FrameMsgHdr & hdr, void * data, void * result);
