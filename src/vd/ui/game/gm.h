// The game view and the game interface's context, camera and icon caches, as the client
// shell drives them.
//
// Least forms: the game view (child 6 of the Game frame) runs the render services, and
// while a map is current updates it and renders its reflection and main passes every
// turn from the camera's start view, with the played character standing at the start
// (until the player's agent and the camera's controls exist); without a map it draws
// nothing. The context, camera settings and the skill-image cache only keep what they
// are told.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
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
const uint32_t GM_VIEW_CHILD_DEV_SOUND = 100;
const uint32_t GM_VIEW_CHILD_DEV_TEXT  = 101;
void     GmViewOnDevKey (FrameId view, uint32_t devKey);

// The game interface's context, hung on the UI context.
void     GmContextCreate ();
void     GmContextDestroy ();
void     GmContextReset ();

// The camera's start on a new map, from the travel's start point and facing (radians):
// the eye and the point it looks at. Least form until the camera exists: the fixed
// orbit view that looks at the point 80 units above the terrain at the start's x and y
// (the ground plane z = 0 without a map; z grows downwards) from 400 units behind it
// along the facing, 0.224 rad above the horizon.
void     GmCamComputeStart (const UiStartPos & start, float facing, MathVec3 * eye, MathVec3 * target);
// The same fixed orbit view of any ground point and yaw (radians), for the pre-game
// scene; it leaves the camera itself alone.
void     GmCamCalcOrbitView (const MathVec2 & ground, float yaw, MathVec3 * eye, MathVec3 * target);

// The camera: field of view in degrees, mouse rotation factor (at least 0.001).
void     GmCamSetFov (float degrees);
float    GmCamGetFov ();                  // radians
void     GmCamSetRotateSpeed (float factor);
float    GmCamGetRotateSpeed ();

// A skill's description text (a coded string) between two attribute ranks, concise or
// full. Least form until the skills interface exists: the text of no text id, and the
// arguments of the last call kept for tests.
const CodedString * GmSkBuildDescription (uint32_t skillId, uint32_t lowRank, uint32_t highRank, bool concise);
struct GmSkDescriptionCall {
    uint32_t skillId, lowRank, highRank;
    bool     concise;
};
const GmSkDescriptionCall & GmSkStandInLastDescription ();
// The description of a skill for the pre-game screens, in the form they choose: at
// attribute rank 12, or 15 for a skill tied to a title. Skill ids come from servers:
// one past the skill table is logged and gives the text of no text id.
const CodedString * GmSkGetDescriptionForm (uint32_t skillId, bool concise);
