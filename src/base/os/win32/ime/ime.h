// The input-method layer: takes over the device window's input context, follows the
// keyboard language, mirrors the focused edit control and turns what the input method
// reports (state, composition, candidate lists, reading strings) into input records of
// the platform input layer, so that the game draws all of it in its own interface. The
// input method's own windows stay hidden. IMM32 is loaded at run time; every function
// of it may be missing, and a missing one makes its step do nothing.
//
// Before ImeInit nothing is trapped, no input-method record is made and the pump
// wrappers are the plain system calls.
//
// Game thread only (the thread that owns the device window).
#pragma once
#include <cstdint>

struct HWND__;
struct OsMsgRecord;
struct OsInputRecord;
struct tagMSG;

// Language class of the keyboard layout (the state record's second value).
enum {
    IME_LANG_NONE,
    IME_LANG_KOR,
    IME_LANG_CHT,   // Chinese, Taiwan
    IME_LANG_CHS,   // Chinese, PRC
    IME_LANG_JPN,
};

// Payload blocks of the input-method records (memory-front blocks the reader frees).
// Kinds 4 and 5: the header, then the page's strings, UTF-16 with terminators.
struct ImeCandidateHeader {
    uint32_t vertical;     // 1 lays the list out top to bottom
    uint32_t total;        // candidates in the whole list
    uint32_t labelBase;    // digit of a page's first candidate
    int32_t  selection;    // -1 when not to be shown
    uint32_t pageStart;
    uint32_t pageSize;
    uint32_t strings;      // strings that follow
    uint32_t bytes;        // their bytes, terminators included
};
const unsigned IME_CANDIDATE_BYTES = 5120;
// Kind 9: the header, then per character the 16-bit character and a 16-bit 0.
struct ImeReadingHeader {
    uint32_t horizontal;   // 1 lays the reading out left to right
    uint32_t count;
    int32_t  errorIndex;   // first character at or after the error position, or -1
    uint32_t bytes;        // 4 x count
};
// Kind 12: the header, the whole edit text with its terminator, then the runs.
struct ImeCompositionHeader {
    uint32_t start;        // composition range (the selection when none runs)
    uint32_t end;
    uint32_t caret;
    uint32_t composing;
    uint32_t interim;      // one interim character drawn as a block (Korean)
    uint32_t runCount;
    uint32_t textBytes;
    uint32_t runBytes;     // 12 per run
};
struct ImeRun {
    uint32_t start;        // absolute character indices
    uint32_t end;
    uint32_t attribute;    // IME_ATTR_*
};
enum {
    IME_ATTR_INPUT,
    IME_ATTR_TARGET_CONVERTED,
    IME_ATTR_CONVERTED,
    IME_ATTR_TARGET_NOTCONVERTED,
    IME_ATTR_INPUT_ERROR,
    IME_ATTR_FIXED_CONVERTED,
    IME_ATTR_OTHER,
};

// Module set-up, once before the device window is created.
void ImeInit ();
// Takes over the device window: it has no input context until ImeEnable.
void ImeAttachWindow (HWND__ * window);
// On the window's destruction: gives the window its default context back.
void ImeShutdown (HWND__ * window);
// Whether the program draws the input method's windows itself (a full-screen device).
void ImeSetUiLess (bool uiLess);

// The user interface's input-method commands 0 to 6 (numbered as the device's command).
void ImeDisable ();
void ImeEnable ();
void ImeCloseCandidates (uint32_t list);
void ImeSelectCandidate (uint32_t list, uint32_t candidate);
void ImeSelectCandidatePage (uint32_t list, uint32_t candidate);
void ImeCancelComposition ();
void ImeCompleteComposition ();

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
// The IME_LANG_* class of a keyboard layout.
unsigned ImeGetLanguage (uint32_t layout);
