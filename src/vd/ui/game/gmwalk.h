// Walking: the player's movement input (keys, the primary button held on the ground,
// both buttons, a click on the ground, the stick) turned into movement orders for the
// controlled character. It keeps the character walking by sending targets far ahead and
// renewing them when the character nears them or the wanted direction changes, turns it
// at a rate that ramps up while it moves, and asks the camera for its walking, steering
// and stick modes while they are in use.
//
// The game view feeds it: key commands, mouse, stick, and the per-frame step (not while
// observing). Off until GmWalkEnable names the player.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/frame/frame.h"

struct MapPoint;

// Walking's key commands: strafes, turns, backward, about-face, forward, auto-run.
const uint32_t GM_WALK_KEY_STRAFE_MINUS = 145;
const uint32_t GM_WALK_KEY_STRAFE_PLUS  = 146;
const uint32_t GM_WALK_KEY_TURN_PLUS    = 162;
const uint32_t GM_WALK_KEY_TURN_MINUS   = 163;
const uint32_t GM_WALK_KEY_BACKWARD     = 172;
const uint32_t GM_WALK_KEY_FORWARD      = 173;
const uint32_t GM_WALK_KEY_ABOUT_FACE   = 177;
const uint32_t GM_WALK_KEY_AUTO_RUN     = 183;

void GmWalkEnable (uint32_t playerId);
void GmWalkDisable ();
void GmWalkReset ();
void GmWalkSetDoubleTap (bool on);
void GmWalkRegisterKeys (FrameId view);
// Whether walking took the key command.
void GmWalkOnKeyDown (uint32_t keyCommand, bool * handled);
void GmWalkOnKeyUp (uint32_t keyCommand, bool * handled);
void GmWalkOnAnalog (const MathVec2 & vector);
// Screen points run -1..1 across the view, y up.
void GmWalkOnMouseMove (const MathVec2 & point);
// heldMask: bit n while mouse button n is held.
void GmWalkOnButtons (uint32_t heldMask, bool isDown);
void GmWalkOnPrimaryUp ();
void GmWalkBothButtons ();
void GmWalkClickToMove (const MathVec2 & screenPoint);
void GmWalkUpdate (float seconds);
void GmWalkStop ();
void GmWalkAutoRunOff ();
void GmWalkToAgentPosition (const MapPoint & point);
