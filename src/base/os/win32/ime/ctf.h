// Text Services Framework input as the input-method layer drives it: used on systems
// where it works, while the active keyboard is not an IMM32 input method.
//
// Not built yet: CtfInit answers that the framework cannot be used, so the layer runs
// IMM32 only and nothing else here is reached; the pump wrappers are the plain calls.
//
// Game thread only (the thread that owns the device window).
#pragma once
#include <cstdint>

struct HWND__;
struct tagMSG;

bool CtfInit ();                               // true when the framework can be used
void CtfAttachWindow (HWND__ * window);
void CtfShutdown ();
void CtfFocusOn ();                            // the edit document
void CtfFocusOff ();                           // the empty document
int  CtfGetMessage (tagMSG * msg, bool * eaten);
bool CtfPeekMessage (tagMSG * msg);
void CtfAbortCandidates ();
void CtfSelectCandidate (uint32_t index);
void CtfTerminateComposition ();
void CtfSetUiLess (bool uiLess);
void CtfSetText (const wchar_t text[], unsigned count);
void CtfSetSelection (unsigned caret, unsigned start, unsigned end);
void CtfSetCaretRect (int left, int top, int right, int bottom);
