// The performance panel (the "Perf" window, made only with the perf switch): one line a
// second with the frame counters, the busier direction of network traffic and the game
// server's CPU load (text 1115, then " SrvCpu" and "%.2f%%"), and the "Sounds" graph of
// five sound statistics sampled at every render. Every panel shows the same line; the
// graph and the line's timer live while a panel does.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/gr/grperf.h"

const unsigned GM_PERF_SERIES   = 5;
const uint32_t GM_PERF_TEXT     = 1115;
const uint32_t GM_PERF_TEXT_CPU = 1864;

uint32_t     GmPerfProc (const FrameMsgHdr & hdr, void * data, void * result);
// The graph's sample of the sound statistics (sounds, streams, scripts, memory in bytes,
// cache misses): memory in mebibytes.
void         GmPerfSample (const unsigned stats[GM_PERF_SERIES], float samples[GM_PERF_SERIES]);
// The shared graph and the number of panels, null and 0 without a panel.
HGrPerfGraph GmPerfGetGraph ();
unsigned     GmPerfGetPanelCount ();
