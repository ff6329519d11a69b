// The status controls: "DnStat", the connection quality and download activity of the
// pre-game and the game view, and "StClock", the clock text that the preference
// ClockMode picks (0 none, 1 this computer's time, 2 the game server's).
//
// DnStat: a 16 x 16 quality icon by the current ping (below 250 ms, below 750 ms,
// slower; none without pings), the busy icon (child 0) shown while downloads run and
// for 3 s after the figures last changed, and a tooltip with the frame rate, the pings,
// the game server's address and what is left to download. The first DnStat that sees
// downloads busy starts the download tracker, and only it stops the tracker, when its
// icon goes away or it is destroyed; the others show the running tracker's figures.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

const uint32_t DNSTAT_CHILD_BUSY   = 0;
const uint32_t DNSTAT_QUALITY_NONE = 3;
const uint32_t STCLOCK_CHILD_TEXT  = 0;

uint32_t DnStatProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StClockProc (const FrameMsgHdr & hdr, void * data, void * result);

// Whether DnStat shows downloads (the root and the Game frame switch it); disabling
// stops the tracker that a DnStat started.
void DnStatSetEnabled (bool enable);
bool DnStatIsEnabled ();

// What is left to download as the tooltip says it: thousands of bytes (of 1024) below
// 1024000 bytes, else megabytes (of 1024000) with one decimal.
const wchar_t * DnStatBytesText (uint32_t bytesLeft);

// For tests: where pings come from (null: NetCliGetPing), the DnStat that runs the
// tracker (0: none), a DnStat's quality image and its tooltip's coded text (empty for none).
typedef void (* DnStatPingProc) (unsigned * current, unsigned * average);
void     DnStatSetPingSource (DnStatPingProc source);
FrameId  DnStatGetTrackerOwner ();
uint32_t DnStatGetQuality (FrameId frameId);
void     DnStatGetTip (FrameId frameId, TArray<wchar_t> * tip);
