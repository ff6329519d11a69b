// The character doll: a small live picture of a character built from a packed
// appearance word. The doll keeps one character scene model (uichmodel.h) and draws it,
// looking at the face or the whole figure by its zoom preset, into a render target of
// its own that it shows over its whole frame. Controls that show characters (the pick
// grids of character creation) use it as their base class and pass it the messages
// below.
//
// Least form: the camera presets are a small table of distances, parts to hide are only
// kept, and a device without render targets shows nothing in the frame.
//
// Contract: game thread only. A preset beyond the table uses the whole figure's.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmDollProc (const FrameMsgHdr & hdr, void * data, void * result);

// Messages.
const uint32_t GM_DOLL_MSG_PHASE      = 70;   // data: const float * animation phase (0..2)
const uint32_t GM_DOLL_MSG_APPEARANCE = 71;   // value: the packed appearance word
const uint32_t GM_DOLL_MSG_HIDE       = 73;   // value: mask of the parts to hide
const uint32_t GM_DOLL_MSG_CAMERA     = 77;   // data: const GmDollCamera *
const uint32_t GM_DOLL_MSG_FADE_TIME  = 78;   // data: const float * elapsed seconds of the frame's fade
const uint32_t GM_DOLL_MSG_ZOOM       = 82;   // data: const GmDollZoom *

struct GmDollCamera {
    uint32_t yaw;               // kept; the least form always looks face on
    uint32_t pitch;
    uint32_t preset;
};
struct GmDollZoom {
    uint32_t preset;
    uint32_t immediate;         // 1: no glide to the new zoom
};

// Zoom presets: 3 the upper body, 4 the face, 5 the head and hair.
const uint32_t GM_DOLL_ZOOM_BODY  = 3;
const uint32_t GM_DOLL_ZOOM_FACE  = 4;
const uint32_t GM_DOLL_ZOOM_HAIR  = 5;

// The side of the doll's square render target, in pixels.
const unsigned GM_DOLL_TARGET_SIZE = 128;

// What a doll holds, for tests and benches: false for a frame without a doll.
struct GmDollInfo {
    uint32_t appearance;
    unsigned rebuilds;          // how often a new appearance needed a new model
    unsigned appearances;       // how often the appearance changed
    uint32_t zoom;
    uint32_t hideMask;
    float    phase;
    float    fadeTime;
    bool     target;            // it draws into a render target of its own
};
bool GmDollGetInfo (FrameId doll, GmDollInfo * info);
