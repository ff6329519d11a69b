// The game camera: where the view of the world looks from and at, its field of view and
// how fast the mouse turns it.
//
// Least form until the camera exists: the fixed orbit view of a start point, and the
// settings kept as they are told.
//
// Game thread only.
#pragma once
#include "base/rtl/mathutil.h"
#include "vd/ui/uimsg.h"

// The camera's start on a new map, from the travel's start point and facing (radians):
// the eye and the point it looks at. The fixed orbit view that looks at the point 80
// units above the terrain at the start's x and y (the ground plane z = 0 without a map;
// z grows downwards) from 400 units behind it along the facing, 0.224 rad above the
// horizon.
void     GmCamComputeStart (const UiStartPos & start, float facing, MathVec3 * eye, MathVec3 * target);
// The same fixed orbit view of any ground point and yaw (radians), for the pre-game
// scene; it leaves the camera itself alone.
void     GmCamCalcOrbitView (const MathVec2 & ground, float yaw, MathVec3 * eye, MathVec3 * target);

// Field of view in degrees, mouse rotation factor (at least 0.001).
void     GmCamSetFov (float degrees);
float    GmCamGetFov ();                  // radians
void     GmCamSetRotateSpeed (float factor);
float    GmCamGetRotateSpeed ();
