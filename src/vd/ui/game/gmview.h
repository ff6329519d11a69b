// The game view: the frame below the root that shows the world while the player is in a
// map (child 6 of the Game frame), as the client shell drives it.
//
// Least form: the view runs the render services, and while a map is current updates it
// and renders its reflection and main passes every turn from the camera's start view
// (gmcam.h), with the played character standing at the start (until the player's agent
// and the camera's controls exist); without a map it draws nothing.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/ui/uimsg.h"

// The game view's procedure; its create param is the map's connect flags (a value).
uint32_t GmViewProc (const FrameMsgHdr & hdr, void * data, void * result);
// The start the map being loaded names (its plane and height are not used: the
// character stands on the ground) and the facing in radians, after the map is loaded:
// kept for the next view, and taken at once by a view that exists.
void     GmViewSetStart (const UiStartPos & start, float facing);

// A developer key of the game view (a game master's): each opens its developer dialog
// under the view, or closes the one that is open.
const uint32_t GM_DEV_KEY_SOUND       = 0;
const uint32_t GM_DEV_KEY_TEXT        = 1;
// The view's children.
const uint32_t GM_VIEW_CHILD_DEV_SOUND = 100;
const uint32_t GM_VIEW_CHILD_DEV_TEXT  = 101;
void     GmViewOnDevKey (FrameId view, uint32_t devKey);
