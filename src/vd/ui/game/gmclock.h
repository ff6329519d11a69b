// The clock: a translucent overlay that darkens the part of a rectangle standing for the
// time still to run, as a pie sweep from the middle of the top edge clockwise. As time
// passes the dark part shrinks clockwise; once it has run out nothing more is drawn over
// what the last sweep left (the owner drops the clock then). The skill image's recharge
// overlay uses it.
//
// Every clock draws with one shared material (black at alpha 0xA0), made with the first
// live clock and closed with the last. Frame coordinates: y grows upwards, so the top
// edge is y1.
//
// Game thread only. Destroying more clocks than were made, elapsed time past the total
// and an inverted rectangle assert.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"

struct GmClock;

// The fan's vertices: the centre, then two border points, per sector still dark.
struct GmClockVertex {
    float    x, y, z;
    uint32_t color;
    float    u, v;
};
const unsigned GM_CLOCK_SECTORS     = 5;
const unsigned GM_CLOCK_MAX_VERTICES = 3 * GM_CLOCK_SECTORS;
const uint32_t GM_CLOCK_COLOR       = 0xA0000000;
const uint32_t GM_CLOCK_LAYER       = 6;

GmClock * GmClockCreate (float totalSeconds);
void      GmClockDestroy (GmClock * clock);
void      GmClockSet (GmClock * clock, float elapsedSeconds, float totalSeconds);
// Elapsed time moves on, up to the total: true while some time is still to run.
bool      GmClockAdvance (GmClock * clock, float seconds);
// A model of the clock over rect with the shared material, identity world transform and
// drawing layer 6; the caller closes it (HandleClose).
HGrModel  GmClockCreateModel (GmClock * clock, const FrameRectF & rect);
// The number of live clocks.
unsigned  GmClockGetCount ();

// The fan over rect for elapsed of total seconds, into out: its vertex count (a multiple
// of 3), 0 once no time is left to run.
unsigned  GmClockBuildFan (const FrameRectF & rect, float elapsedSeconds, float totalSeconds,
              GmClockVertex out[GM_CLOCK_MAX_VERTICES]);
