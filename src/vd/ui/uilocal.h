// What the interface's files share beyond ui.h, and the seams its tests drive.
#pragma once
#include <cstdint>
#include "vd/ui/ui.h"

//===========================================================================
// Start-up pieces
//===========================================================================
// The frame cap for a rate (0: as fast as allowed), the fps switch (0: none), the
// FpsLimit preference, the display's refresh rate and vertical sync (false without a
// device). 0: the display's vertical sync paces the turns.
unsigned UiFrameCapCompute (unsigned rate, unsigned fpsSwitch, int32_t fpsLimit, unsigned refresh, bool device,
             bool vsync);
// Whether the adapter (PCI vendor and device id) must be questioned; remembers a new
// device in the LastDevice preference.
bool     UiHardwareIsQuestioned (uint32_t vendor, uint32_t device);

// The alerts UiStart shows before the frame system exists. Tests answer them instead.
struct UiAlertHooks {
    void (* show) (const char message[], unsigned pageId);
    bool (* ask) (const char message[], const char question[], unsigned pageId);
};
void UiSetAlertHooks (const UiAlertHooks * hooks);      // null: the real alerts
// The browser UiRootOpenUrl opens; tests record the address instead (null: the system's).
void UiSetUrlOpener (void (* opener) (const char url[]));

// The login-server calls of the district counts and the character summary; tests put
// recorders in their place (null: the client's own).
struct UiNetCalls {
    bool (* isAuthSessionActive) ();
    void (* login) ();                                // with no new credentials
    void (* requestDistrictCounts) (uint32_t gameType, uint32_t kind, uint32_t map);
    void (* playCharacter) (const wchar_t name[], const uint8_t characterId[16], unsigned summaryBytes,
                            const void * summary);
};
const UiNetCalls & UiGetNetCalls ();
void UiSetNetCalls (const UiNetCalls * calls);

// Whether an address may be opened in the browser: http or https, no control characters.
bool UiUrlIsSafe (const char url[]);

// Destroys the child of that code when there is one.
void UiDestroyChild (FrameId parent, uint32_t childCode);

// What runs every render while no game view exists, and in the game view while it does:
// the download layer, the text cache, the message flush interval and the sound.
void UiRenderServices (float seconds);
// Test builds: when VD_STATE_TRACE names a file, the program appends what a run driven
// from outside (tools/run, tools/playback.py) waits for and checks. Each render (before
// it draws) adds a line at every change of the screen state:
//     MS STATE FRAMES LASTED
// (ms since the process started, the new state's number, the frames drawn in the
// previous state and the ms it lasted). After a frame has been drawn whose texts differ
// from the last report's (or in a new state), once no frame waits for the text of a
// string, a report of what that frame shows:
//     MS drawn STATE COUNT
// then COUNT lines, front to back down to the frontmost modal frame, one a text:
//     text X0 Y0 X1 Y1 FX0 FY0 FX1 FY1 CX0 CY0 CX1 CY1 "TEXT"
// the laid-out text, the rectangle of the frame that drew it and the viewport it draws
// in, in pixels from the window's top-left corner (X0 Y0 the top-left corner), and the
// text with '"', '\' and characters outside printable ASCII as \uXXXX, then " faint" when
// the text is drawn below full opacity (fading in or out). When
// VD_FRAME_TRACE names a file too, each change of state appends to that one the ended
// state's frame breakdown after its first ten frames: "STATE FRAMES US" and the sums of
// the graphics core's GR_STATS over those frames (grperf.h); and after the warm-up, every
// second, "period MS STATE FRAMES US PRIVATE WORKING" and that second's GR_STATS sums
// (PRIVATE and WORKING the process's private bytes and working set then), each followed
// by "counts MS HANDLES THREADS GDI USER FRAMES VIEWS TEXTURES SOUNDS SOUNDBYTES CPU CHAT"
// (the process's handles, threads, GDI and user objects, the frames, agent views and 2-D
// textures alive, the sounds playing, the sound cache's bytes, the game thread's
// processor microseconds that second and the chat log's lines; 0 where the system gives
// no figure). UiTraceEvent
// (uitrace.h) adds "MS event NAME" lines to the first file, and while the root frame
// lives (UiTraceInputRegister) every button or key press the program receives adds
// "MS input" as it arrives, before any frame handles it: a run can tell an event traced
// after its input reached the program from one traced before. When VD_SHOT_REQUEST names
// a file and a run writes a picture's path into it, the next frame drawn after a report
// goes to that path as a BMP, the request file is removed and "MS shot" (or "MS shot
// failed") follows: the picture shows what the last "drawn" report describes. Other
// builds: nothing, and UiTraceIsOn is false.
void UiTraceState ();
void UiTraceDrawn ();
bool UiTraceIsOn ();
void UiTraceInputRegister (bool add);

//===========================================================================
// Game frame
//===========================================================================
// Download modes armed on a frame tick: the mode is applied on the second tick after.
void GameArmDownloadMode (FrameId gameFrame, unsigned mode);
// The mode waiting for its second tick, -1 when none.
int  GameGetPendingDownloadMode ();

//===========================================================================
// Plain dialogs: the engine's message dialog with a coded text (the create param is a
// pointer whose first word is the coded text), the buttons of buttonStyles labelled OK
// (button 5) and Cancel (button 2), and its button notifications mapped to the ones the
// parent expects. Centred and modal.
//===========================================================================
struct UiDlgRemap {
    uint32_t from;
    uint32_t to;
};
uint32_t UiDlgBaseProc (const FrameMsgHdr & hdr, void * data, void * result, uint32_t buttonStyles,
             const UiDlgRemap remaps[], unsigned remapCount);
const TextId UI_TEXT_OK     = 23;
const TextId UI_TEXT_CANCEL = 24;
// A plain dialog under parent with a coded text.
FrameId  UiDlgCreate (FrameId parent, uint32_t childCode, uint32_t styles, FrameProc proc, const wchar_t coded[]);
// For a plain dialog whose create param is its own record: in its FRAME_MSG_BASE_CLASS
// (data), hands the engine's message dialog the coded text in place of that record.
void     UiDlgSetBaseText (void * baseClassData, const wchar_t coded[]);
