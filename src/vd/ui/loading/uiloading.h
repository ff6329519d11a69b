// The loading screen: covers the interface while the client travels to a map. It shows
// the map's name, a background (the last view of the map when the client re-enters the
// map it is on and the device can capture, else the region's art), a progress bar with
// the byte or file count of the download tracker, the game server's address once known
// and the bar art along the top; message 70 fades it out over 1.5 s.
//
// The Game frame creates it as its child 0 on UI_MSG_LOADING; one exists at a time.
// While it lives, device metric 3 (the frame-rate limit) is 60 on the full-screen and
// windowed modes, and the tracker runs for it.
//
// Map ids, addresses and progress come from servers and the download layer: a map
// outside the tables shows the default art and no name, an address is cut to 32
// characters, an unknown progress stage keeps the last text, and a background the
// device cannot draw is left empty; each is logged.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/ui/uimsg.h"

struct DnTrackProgress;

// The screen's create param is UI_MSG_LOADING's data, UiLoadingParams (uimsg.h).

const uint32_t UI_LOADING_MSG_DONE = 70;
const float    UI_LOADING_FADE_SECONDS = 1.5f;

// Children by child code.
const uint32_t UI_LOADING_CHILD_STRIP      = 0;
const uint32_t UI_LOADING_CHILD_SERVER_IP  = 1;
const uint32_t UI_LOADING_CHILD_BAR        = 2;
const uint32_t UI_LOADING_CHILD_MISSION    = 3;
const uint32_t UI_LOADING_CHILD_STATUS     = 4;
const uint32_t UI_LOADING_CHILD_COUNT      = 5;
const uint32_t UI_LOADING_CHILD_BACKGROUND = 6;
const uint32_t UI_LOADING_CHILD_ART        = 8;

const uint32_t UI_LOADING_METRIC_FPS        = 3;
const uint32_t UI_LOADING_FPS               = 60;
const uint32_t UI_LOADING_NO_SNAPSHOT_MAP   = 855;      // always shows its art
const uint32_t UI_LOADING_CAPTURE_CAP       = 0x80000;  // of device metric 19
const unsigned UI_LOADING_SNAPSHOT_MAX      = 1024;
const unsigned UI_LOADING_ADDRESS_CHARS     = 32;
const uint32_t UI_LOADING_TEXT_MIN_MS       = 100;

uint32_t UiLoadingProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiLoadingArtProc (const FrameMsgHdr & hdr, void * data, void * result);

// The building blocks, for the loading frame's procedure and its tests.
void UiLoadingShowContent ();
void UiLoadingSetBackground (bool sameMap);
// The bar art and the background art of the last screen are kept for the next one; the
// game lets them go when it ends.
void UiLoadingReleaseArt ();
void UiLoadingLayout (const FrameSizeF & clientSize);
// The loading art file of a map's art code (1..26; any other: the default picture).
uint32_t UiLoadingArtFile (uint32_t code);
// The side of the snapshot's texture for a screen side: the next power of two, at most 1024.
unsigned UiLoadingSnapshotSide (unsigned side);
// Whether the background shows a snapshot of the map (else the art).
bool UiLoadingIsSnapshot ();
// The status text of the tracker's progress: KB up to 1000 KB done, then MB with one
// decimal; null for a stage the screen does not know.
const CodedString * UiLoadingStatusText (const DnTrackProgress & progress);
// The download layer's calls the screen makes; tests put theirs in place (null: the
// download layer's own).
struct UiLoadingDownloads {
    void (* cancelAll) ();
    void (* requestBaseFiles) ();
    void (* trackBegin) (bool hidden, bool loadingScreen);
    void (* trackEnd) ();
    void (* getProgress) (DnTrackProgress * out);      // read each tick
};
void UiLoadingSetDownloads (const UiLoadingDownloads * downloads);
