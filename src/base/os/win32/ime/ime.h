// The input-method layer as the platform input layer sees it: the message filter and
// translations of the device window's input-method messages, the message pump
// wrappers, focus notices, the mirror of the focused edit control and the candidate
// page keys.
//
// This is the layer as it stands before it is initialised: nothing is trapped, no
// input-method record is made, the pump wrappers are the plain system calls, and the
// page keys are plain key presses. The IMM32 and Text Services Framework paths fill
// these in behind the same calls.
//
// Game thread only (the thread that owns the device window).
#pragma once
#include <cstdint>

struct HWND__;
struct OsMsgRecord;
struct OsInputRecord;
struct tagMSG;

// Module set-up, before the device window class is registered.
void ImeInit ();
// Takes over the device window after its creation; ImeShutdown gives it back when the
// window is destroyed.
void ImeAttachWindow (HWND__ * window);
void ImeShutdown (HWND__ * window);
// Whether the program draws the input method's windows itself (a full-screen device).
void ImeSetUiLess (bool uiLess);

// True when the window's default procedure must not see the message; may attach a
// payload block to the record.
bool ImeFilterMessage (OsMsgRecord * record);
// Input-method messages (WM_INPUTLANGCHANGE, WM_IME_*, 0x8002) and the layer's own
// records (0x8004 to 0x800A): true when an input record was made.
bool ImeTranslateMessage (const OsMsgRecord & message, OsInputRecord * record);
bool ImeTranslateAppMessage (const OsMsgRecord & message, OsInputRecord * record);
// In place of PeekMessageA (without removal) and GetMessageA in the platform's pump;
// *drop is set when the message must be discarded without being dispatched.
bool ImePeekMessage (tagMSG * msg);
int  ImeGetMessage (tagMSG * msg, bool * drop);
void ImeOnSetFocus ();
void ImeOnKillFocus ();
// The focused edit control: text (count includes the terminator), caret and selection,
// caret rectangle in client pixels.
void ImeSetText (const wchar_t text[], unsigned count);
void ImeSetSelection (unsigned caret, unsigned start, unsigned end);
void ImeSetCaretRect (int left, int top, int right, int bottom);
// A key-down of Page Down or Page Up for the candidate list's page buttons.
void ImePageDown ();
void ImePageUp ();

// The user interface's input-method commands 0 to 6.
void ImeDisable ();
void ImeEnable ();
void ImeCloseCandidates (uint32_t list);
void ImeSelectCandidate (uint32_t list, uint32_t candidate);
void ImeSelectCandidatePage (uint32_t list, uint32_t candidate);
void ImeCancelComposition ();
void ImeCompleteComposition ();
