// The bundle panel: while the player's character carries a bundle (an item held in both
// hands), a button that drops it (text 762); it fades in over 0.15 s when a bundle is
// taken up and out when it is put down. Other agents' bundles are not its business.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t BUNDLE_CHILD_BUTTON = 0;
const uint32_t BUNDLE_TEXT_DROP    = 762;
const float    BUNDLE_FADE_SECONDS = 0.15f;

uint32_t GmBundleProc (const FrameMsgHdr & hdr, void * data, void * result);
