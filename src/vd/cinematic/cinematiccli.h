// The cinematic client: short scripted scenes the game server plays on the client. The
// server sends a script in chunks (262), names the characters acting in it (260), begins
// it (261, or 259 for a scene without a script), starts its groups one by one (258),
// counts skip votes (257) and lets it run out (263) or stops it (256). While a scene
// runs, the map and the agent views are in their cinematic modes, cancelable downloads
// are held back, and the cinematic camera asks every frame where to look
// (CinematicUpdateCamera). The effects panel shows what the UI messages below say; its
// skip button sends client message 105.
//
// The state lives in slot 12 of the property context (PROP_SLOT_CINEMATIC). Server data
// that breaks the protocol (a message naming no script, a script that does not parse,
// a chunk past CINEMATIC_SCRIPT_MAX_BYTES) is logged at severity 2 and dropped; a script
// keeps the records before its first fault.
//
// Threads: the game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"

// Global UI messages (FrameBroadcastMsg). Data as listed; "value" messages carry the
// value itself in the data pointer.
// The scene asks the game view for its camera (UI_MSG_CAMERA_VIEW, every value +infinity
// first: one left so means nobody answered) and shakes it (UI_MSG_CAMERA_SHAKE {f32
// amplitude, f32 seconds}, UI_MSG_CAMERA_SHAKE_SMOOTH {f32 a, f32 b, f32 seconds}), all of
// vd/ui/uimsg.h.
const uint32_t CINEMATIC_UI_MSG_SKIP_COUNT    = 0x10000074;   // {u32 votes, u32 needed}
// A scene begins: the Game frame takes it also as the sign that a map whose connection
// asked so may lose its loading screen.
const uint32_t CINEMATIC_UI_MSG_BEGIN         = 0x10000075;   // value: 0 without script, 1 with one
const uint32_t CINEMATIC_UI_MSG_SUBTITLE      = 0x10000076;   // CinematicSubtitle *
const uint32_t CINEMATIC_UI_MSG_TITLE         = 0x10000077;   // CinematicTitle *
const uint32_t CINEMATIC_UI_MSG_END           = 0x10000079;   // none
const uint32_t CINEMATIC_UI_MSG_NO_SKIP       = 0x1000007A;   // none
const uint32_t CINEMATIC_UI_MSG_FADE_IN       = 0x1000007B;   // {f32 seconds}
const uint32_t CINEMATIC_UI_MSG_FADE_OUT      = 0x1000007C;   // {f32 seconds, u32 ARGB, u32 fade flags}

struct CinematicSubtitle {
    const wchar_t * text;           // coded
    uint32_t        milliseconds;
};
struct CinematicTitle {
    const wchar_t * title;          // coded
    const wchar_t * subtitle;       // coded
    uint32_t        milliseconds;
};

// CinematicUpdateCamera's flags: the scene ended in this update; the look-at moves.
const uint32_t CINEMATIC_CAMERA_ENDED  = 0x1;
const uint32_t CINEMATIC_CAMERA_MOVING = 0x2;

// Agents of this definition are the scene's objects.
const uint32_t VD_AGENTDEF_CINEMATIC = 5;

// The bound on a script's data: a server sending more is not sending a scene.
const unsigned CINEMATIC_SCRIPT_MAX_BYTES = 1024 * 1024;

// The skip button: sends client message 105 while a script exists. Answers 0.
uint32_t CinematicRequestSkip ();
// Whether a script exists (built, begun or finishing).
bool     CinematicIsRunning ();
// The camera of the scene after the elapsed seconds; the script runs what falls due.
// The caller checks CinematicIsRunning first (asserted).
void     CinematicUpdateCamera (float seconds, MathVec3 * position, MathVec3 * lookAt, float * fov,
    uint32_t * cameraFlags);
// The map changes: a running scene ends without CINEMATIC_UI_MSG_END and the received
// data is dropped.
void     CinematicReset ();

#if defined(VD_TEST_BUILD)
// The server messages' table, for tests that hand the handlers messages directly.
struct MsgDef;
const MsgDef * CinematicCliRecvDefsForTests (unsigned * count);

// Every call the scene makes outside the client (sounds, agent views, map, downloads,
// post-processing, the skip request), as its name and argument words (floats as their
// bits), before it is made. Null: none.
typedef void (* CinematicTrace) (const char * call, unsigned count, const uint32_t words[]);
void     CinematicSetTraceForTests (CinematicTrace trace);
#endif
