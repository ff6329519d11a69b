// Screen labels: a large two-line text over the game view (a name above a line saying
// what it names) that fades in and out by itself: the map's name when the player
// arrives, or a cinematic's title. Only one label is meant to be seen: showing one fades
// out every label still on screen.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct GmLabelDesc {
    const wchar_t * text;       // coded
    const wchar_t * subText;    // coded; null or empty: none
    uint32_t        guild;      // a non-empty sub-text takes the guild style
    float           seconds;    // from appearing to fading out; 0 or less: 4
    uint32_t        color;      // ARGB
};

// The label as child childCode of parent: its text at once, its sub-text 1 s later, both
// fading in over 2 s; it fades out over 2 s after its seconds.
void     GmLabelShow (FrameId parent, uint32_t childCode, const GmLabelDesc & desc);
// The arrival label of the current map as child 0 of parent (after 3 s, for 6 s), for
// the map kinds that have one; never on the map that is a cinematic's stage (646).
void     GmLabelShowMapName (FrameId parent);
// Every living label fades out over 1 s and goes.
void     GmLabelFadeOutAll ();

uint32_t GmLabelProc (const FrameMsgHdr & hdr, void * data, void * result);
