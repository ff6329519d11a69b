// The game view and the game interface's context, camera and icon caches, as the client
// shell drives them.
//
// Least forms: the game view (child 6 of the Game frame) is an empty frame that runs the
// render services each render; the context, camera settings and the skill-image cache
// only keep what they are told.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// The game view's procedure; its create param is the map's connect flags (a value).
uint32_t GmViewProc (const FrameMsgHdr & hdr, void * data, void * result);

// The game interface's context, hung on the UI context.
void     GmContextCreate ();
void     GmContextDestroy ();
void     GmContextReset ();

// The camera: field of view in degrees, mouse rotation factor (at least 0.001).
void     GmCamSetFov (float degrees);
float    GmCamGetFov ();                  // radians
void     GmCamSetRotateSpeed (float factor);
float    GmCamGetRotateSpeed ();
