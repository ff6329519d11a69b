// The input-method layer: takes over the device window's input context, turns what the
// input method reports into input records and carries out the user interface's
// input-method commands.
//
// Not built yet: every call here does nothing and the filter traps no message, so
// input methods show their own windows. Callers use these names as they stand.
//
// Threads: the thread that owns the device window.
#pragma once
#include <cstdint>

struct HWND__;
struct OsMsgRecord;

// Module set-up, before the device window class is registered.
void     ImeInit ();
// Takes over the device window after its creation; ImeShutdown gives it back when the
// window is destroyed.
void     ImeAttachWindow (HWND__ * window);
void     ImeShutdown (HWND__ * window);
// Whether the program draws the input method's windows itself (a full-screen device).
void     ImeSetUiLess (bool uiLess);
// True when the window's default procedure must not see the message.
bool     ImeFilterMessage (OsMsgRecord * record);

// The user interface's input-method commands 0 to 6.
void ImeDisable ();
void ImeEnable ();
void ImeCloseCandidates (uint32_t list);
void ImeSelectCandidate (uint32_t list, uint32_t candidate);
void ImeSelectCandidatePage (uint32_t list, uint32_t candidate);
void ImeCancelComposition ();
void ImeCompleteComposition ();
