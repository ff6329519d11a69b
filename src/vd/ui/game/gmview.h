// The game view: the frame below the root that shows the world while the player is in a
// map (child 6 of the Game frame). Every frame it moves the agents and walking, updates
// the camera and draws the map with the agents from it; it turns keys, mouse buttons,
// the wheel and the stick into walking and camera commands, owns the heads-up display
// and the floating dialogs as its children, and takes the global UI messages meant for
// the game.
//
// Until character views draw, the view draws the played character's model itself, at
// the controlled agent (at the map's start before there is one).
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/ui/uimsg.h"

// The game view's procedure; its create param is the map's connect flags (a value: bit 0,
// the map is entered with its entry cinematic).
uint32_t GmViewProc (const FrameMsgHdr & hdr, void * data, void * result);
// The start the map being loaded names (its plane and height are not used) and the
// facing in radians, after the map is loaded: they seed the view's camera until the
// camera's first update, for the next view and at once for a view that exists.
void     GmViewSetStart (const UiStartPos & start, float facing);
// The view's size as its last layout gave it; 0 x 0 before the first and after the
// view is destroyed.
void     GmViewGetSize (float size[2]);

// Hide reasons of the HUD windows: child `code` (below 134) shows only while no reason
// (below 4) holds. show false sets the reason, true clears it.
void     GmViewSetHide (FrameId view, uint32_t code, bool show, uint32_t reason);
// Reason 1 (the entry cinematic: codes 10..133) or 2 (the world map: 11..131).
void     GmViewSetHideRange (FrameId view, uint32_t reason, bool show);

// The world map over the view (child 133): it fades in and out over 0.3 s.
void     GmViewToggleWorldMap (FrameId view);
void     GmViewShowWorldMap (FrameId view, bool show);
bool     GmViewIsWorldMapShown (FrameId view);

// A developer key of the game view (a game master's): each opens its developer dialog
// under the view, or closes the one that is open.
const uint32_t GM_DEV_KEY_SOUND       = 0;
const uint32_t GM_DEV_KEY_TEXT        = 1;
// The view's children.
const uint32_t GM_VIEW_CHILD_DEV_SOUND = 16;
const uint32_t GM_VIEW_CHILD_DEV_TEXT  = 17;
void     GmViewOnDevKey (FrameId view, uint32_t devKey);
