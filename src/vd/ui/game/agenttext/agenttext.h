// Text over agents: floaters, speech bubbles and name tags, kept apart on the screen.
//
// Least form until the overhead texts exist: the game view's calls start, stop and
// update nothing; each text over an agent is a bare frame that keeps the one word its
// owner reads back (see each procedure).
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// With the game view: built, destroyed, and once a frame after the camera's update.
void AtStartup ();
void AtShutdown ();
void AtAvoidUpdate ();

// A speech bubble over an agent: shown for ms milliseconds (0: its reading time). Kind 0
// is a line said aloud, 1 a player's chat line. The text is copied.
struct AtBubble {
    uint32_t        agent;
    const wchar_t * text;
    uint32_t        ms;
    uint32_t        kind;
};

// The game view creates them as its children (create param: the message's record, null
// allowed); each keeps its agent as user data, the bubble its milliseconds.
uint32_t AtFloatProc (const FrameMsgHdr & hdr, void * data, void * result);        // floating text
uint32_t AtFloatNumberProc (const FrameMsgHdr & hdr, void * data, void * result);  // floating number
uint32_t AtModelTextProc (const FrameMsgHdr & hdr, void * data, void * result);    // text on a model
uint32_t AtBubbleProc (const FrameMsgHdr & hdr, void * data, void * result);       // an AtBubble
uint32_t AtNameTagProc (const FrameMsgHdr & hdr, void * data, void * result);      // an agent's name
uint32_t AtPartyProc (const FrameMsgHdr & hdr, void * data, void * result);        // an AtPartyTag

// A player's party tag over its character in an outpost: the player, the kind of its
// relation record and the tag's colour (ARGB).
struct AtPartyTag {
    uint32_t player;
    uint32_t kind;
    uint32_t color;
};
