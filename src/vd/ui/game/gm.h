// The game view and the game interface's context, camera and icon caches, as the client
// shell drives them.
//
// Least forms: the game view (child 6 of the Game frame) is an empty frame that runs the
// render services each render; the context, camera settings and the skill-image cache
// only keep what they are told.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/frame/frame.h"
#include "vd/ui/uimsg.h"

// The game view's procedure; its create param is the map's connect flags (a value).
uint32_t GmViewProc (const FrameMsgHdr & hdr, void * data, void * result);

// The game interface's context, hung on the UI context.
void     GmContextCreate ();
void     GmContextDestroy ();
void     GmContextReset ();

// The camera's start on a new map, from the travel's start point and facing (radians):
// the eye and the point it looks at. Least form until the camera and the terrain's
// altitude exist: the fixed orbit view that looks at the point 80 units above the ground
// plane (z grows downwards) from 400 units behind the start's x and y along the facing,
// 0.224 rad above the horizon.
void     GmCamComputeStart (const UiStartPos & start, float facing, MathVec3 * eye, MathVec3 * target);

// The camera: field of view in degrees, mouse rotation factor (at least 0.001).
void     GmCamSetFov (float degrees);
float    GmCamGetFov ();                  // radians
void     GmCamSetRotateSpeed (float factor);
float    GmCamGetRotateSpeed ();

// The coded description of a skill in the concise (form 1) or full (0) form, at attribute
// rank 12. Least form until the skill texts come: a literal naming the skill, the form
// and the rank.
const uint32_t GM_SK_FORM_FULL    = 0;
const uint32_t GM_SK_FORM_CONCISE = 1;
const wchar_t * GmSkGetDescriptionForm (uint32_t skill, uint32_t form);
