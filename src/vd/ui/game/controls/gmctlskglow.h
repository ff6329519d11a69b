// The timed glow: a piece of art drawn scaled over its frame that fades in to a target
// opacity and, unless its fade-out time is infinite, fades out after the fade-in and
// destroys itself. The skill progress control lays its glows over its icon.
//
// Contract: game thread only. The create record and its art name are mandatory
// (asserted); the name is copied.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct GmCtlSkGlowCreate {
    const wchar_t * artworkStaticFilename;
    uint32_t        artWidth, artHeight;
    float           insets[4];          // left, bottom, right, top
    float           fadeInSeconds;
    float           opacity;
    float           fadeOutSeconds;     // infinity: stays
};

uint32_t GmCtlSkGlowProc (const FrameMsgHdr & hdr, void * data, void * result);
