// Text Services Framework input as the input-method layer drives it: used on systems
// where it works, while the active keyboard is not an IMM32 input method. Text services
// run UI-less: their candidate lists and readings, the open state and the compositions
// in the program's own text store become the layer's records (messages 0x8004 to
// 0x800A into the input queue), which the game draws itself.
//
// Game thread only (the thread that owns the device window); the framework calls the
// sinks from inside the pump wrappers on that thread.
#pragma once
#include <cstdint>

struct HWND__;
struct tagMSG;

bool CtfInit ();                               // true when the framework can be used; else nothing is kept
void CtfAttachWindow (HWND__ * window);        // activates UI-less and builds the window's text store
void CtfShutdown ();                           // releases every object; nothing is posted from its start
void CtfFocusOn ();                            // the edit document
void CtfFocusOff ();                           // the empty document
// The pump through the framework: *eaten when the keystroke manager ate the key.
int  CtfGetMessage (tagMSG * msg, bool * eaten);
bool CtfPeekMessage (tagMSG * msg);
void CtfAbortCandidates ();
void CtfSelectCandidate (uint32_t index);
void CtfTerminateComposition ();
void CtfSetUiLess (bool uiLess);
// Mirror of the focused edit control (count includes the terminator), skipped while a
// text service holds the store's lock.
void CtfSetText (const wchar_t text[], unsigned count);
void CtfSetSelection (unsigned caret, unsigned start, unsigned end);
void CtfSetCaretRect (int left, int top, int right, int bottom);
