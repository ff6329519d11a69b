// Private state of the input-method layer, shared by its IMM32 path (ime.cpp), the
// identification of Chinese input methods with their reading strings (imeid.cpp) and
// the records it makes (imerec.cpp). Tests reach the module through it.
#pragma once
#include <windows.h>
#include <imm.h>
#include <cstdint>
#include "base/os/win32/ime/ime.h"
#include "base/rtl/array.h"

// IMM32 functions, taken from "imm32.dll" by name; any of them may be null.
struct ImeImmApi {
    HIMC   (WINAPI * GetContext) (HWND);
    void * (WINAPI * LockIMC) (HIMC);                    // an INPUTCONTEXT (ImeInputContext)
    BOOL   (WINAPI * UnlockIMC) (HIMC);
    BOOL   (WINAPI * ReleaseContext) (HWND, HIMC);
    HIMC   (WINAPI * AssociateContext) (HWND, HIMC);
    HIMC   (WINAPI * CreateContext) ();
    BOOL   (WINAPI * DestroyContext) (HIMC);
    void * (WINAPI * LockIMCC) (HIMCC);
    BOOL   (WINAPI * UnlockIMCC) (HIMCC);
    DWORD  (WINAPI * GetIMCCSize) (HIMCC);
    BOOL   (WINAPI * GetConversionStatus) (HIMC, DWORD *, DWORD *);
    BOOL   (WINAPI * GetOpenStatus) (HIMC);
    LONG   (WINAPI * GetCompositionStringW) (HIMC, DWORD, void *, DWORD);
    DWORD  (WINAPI * GetCandidateListW) (HIMC, DWORD, CANDIDATELIST *, DWORD);
    LONG   (WINAPI * GetCompositionStringA) (HIMC, DWORD, void *, DWORD);
    DWORD  (WINAPI * GetCandidateListA) (HIMC, DWORD, CANDIDATELIST *, DWORD);
    UINT   (WINAPI * GetIMEFileNameA) (HKL, char *, UINT);
    UINT   (WINAPI * GetVirtualKey) (HWND);
    BOOL   (WINAPI * NotifyIME) (HIMC, DWORD, DWORD, DWORD);
    BOOL   (WINAPI * DisableTextFrameService) (DWORD);
    void   (WINAPI * CtfImmRestoreToolbarWnd) (DWORD);
    DWORD  (WINAPI * CtfImmHideToolbarWnd) ();
};

// The head of the system's input context record, up to the private data handle.
struct ImeInputContext {
    HWND            hWnd;
    BOOL            fOpen;
    POINT           ptStatusWndPos;
    POINT           ptSoftKbdPos;
    DWORD           fdwConversion;
    DWORD           fdwSentence;
    LOGFONTW        lfFont;          // a union with the narrow font, which is shorter
    COMPOSITIONFORM cfCompForm;
    CANDIDATEFORM   cfCandForm[4];
    HIMCC           hCompStr;
    HIMCC           hCandInfo;
    HIMCC           hGuideLine;
    HIMCC           hPrivate;
};

// Exports of a Chinese input method's own module.
typedef UINT (WINAPI * ImeGetReadingStringProc) (HIMC, UINT, wchar_t *, INT *, BOOL *, UINT *);
typedef BOOL (WINAPI * ImeShowReadingWindowProc) (HIMC, BOOL);

// Identity of the active input method: version (major, minor) over the language id.
struct ImeId {
    uint32_t id;       // major << 24 | minor << 16 | language id
    uint32_t build;    // low half of the file version
    uint32_t index;    // input-method number: bits 16..28 of the layout, or from the file name
};
const uint32_t IME_LANGID_CHT = 0x0404;
const uint32_t IME_LANGID_CHS = 0x0804;
constexpr uint32_t ImeVersionId (unsigned major, unsigned minor, uint32_t langId) {
    return major << 24 | minor << 16 | langId;
}

const unsigned IME_MAX_STRING  = 255;   // result and composition characters kept
const unsigned IME_MAX_CLAUSES = 256;   // attribute bytes and clause offsets kept
const unsigned IME_MAX_RUNS    = 256;
const unsigned IME_MAX_READING = 64;    // reading characters: ample for a few keys

// The mirrored edit text with the composition spliced in.
struct ImeCompState {
    uint32_t        start;       // composition range, the selection when none runs
    uint32_t        end;
    uint32_t        caret;
    uint32_t        composing;
    uint32_t        interim;
    uint32_t        runCount;
    TArray<wchar_t> text;        // always ends with a 0 character
    ImeRun          runs[IME_MAX_RUNS];
};

struct ImeModule {
    bool        initialised;
    HMODULE     imm;             // "imm32.dll" while loaded
    ImeImmApi   api;
    bool        wide;            // the wide composition and candidate functions are in use

    HMODULE                  imeModule;   // the current layout's input method
    ImeGetReadingStringProc  getReadingString;
    ImeShowReadingWindowProc showReadingWindow;

    unsigned    curLang;         // IME_LANG_*
    uint32_t    layout;          // current keyboard layout (HKL)
    unsigned    codePage;        // ANSI code page of its language
    bool        leadBytes[256];  // lead bytes of that code page
    uint32_t    vertical;        // candidate lists laid out top to bottom
    uint32_t    labelBase;
    bool        candidateOpen;

    HWND        window;
    HIMC        defaultContext;  // the window's own, given back at shutdown
    HIMC        ownContext;

    bool        enabled;
    bool        tsfCapable;
    bool        tsfActive;
    bool        barHidden;       // the program hid the language bar
    DWORD       barState;        // as it was before

    bool        idCached;
    uint32_t    idLayout;
    ImeId       idCache;
    bool        idResult;

    ImeCompState * comp;
};
ImeModule & ImeGetModule ();

// IMM32 loading (ime.cpp).
void ImeLoadImm ();
void ImeUnloadImm ();
// Kind 8 from the window's context; a layout other than the current one becomes current.
void ImeUpdateState (uint32_t layout, bool changeLayout, OsInputRecord * record);
// True when a key owned by the input method is dropped from the pump (held: 1).
bool ImeIsDroppedKey (unsigned vKey, bool ctrl, bool shift);
// Tests only: the key synthesis of ImePageDown and ImePageUp (keybd_event's arguments),
// so that a test sees the press; null puts keybd_event back. Gives the previous one.
typedef void (WINAPI * ImeKeyEventProc) (BYTE vKey, BYTE scan, DWORD flags, ULONG_PTR extra);
ImeKeyEventProc ImeSetKeyEventProc (ImeKeyEventProc proc);

// Identification and reading strings (imeid.cpp).
bool     ImeIdentify (ImeId * id);
void     ImeLoadReadingFunctions (uint32_t layout);
void     ImeUnloadReadingFunctions ();
// Tests only: the folder input-method modules are taken from (null: the system folder).
void     ImeSetModuleFolder (const char folder[]);
void     ImeBuildReading (OsMsgRecord * record, const ImeId & id);
bool     ImeFilterPrivate (OsMsgRecord * record);   // IMN_PRIVATE: true when trapped
unsigned ImeChtNumber ();
unsigned ImeChsNumber ();
bool     ImeIsImeChar (HWND window, unsigned character);
// A reading block of count characters; errorPos a character index (-1 none).
void *   ImeMakeReadingBlock (uint32_t horizontal, const wchar_t chars[], unsigned count, int errorPos);

// Records (imerec.cpp).
void ImeCompCreate ();
void ImeCompFree ();
void ImeCompSetText (const wchar_t text[], unsigned count);
// Edit texts ending with their terminator (shared with the text store of ctf.cpp).
// Replaces [start, end), clamped to the text, and returns the clamped start.
unsigned ImeReplaceText (TArray<wchar_t> & text, unsigned start, unsigned end, const wchar_t chars[],
    unsigned count);
// The text of count characters, the terminator included (none or 0: empty).
void ImeAssignText (TArray<wchar_t> & out, const wchar_t text[], unsigned count);
bool ImeOnComposition (const OsMsgRecord & record);
bool ImeBuildCandidates (OsMsgRecord * record);
void ImeBuildClauseRuns (HIMC context, unsigned compLength);
// The composition payload: the header (its byte counts filled in here), the text with its
// terminator, then header.runCount runs.
void * ImeMakeCompositionBlock (ImeCompositionHeader header, const TArray<wchar_t> & text, const ImeRun runs[]);
void ImeMakeCompositionRecord (OsInputRecord * record);
// A composition string of the context in UTF-16, cut to IME_MAX_STRING characters.
unsigned ImeReadCompString (HIMC context, DWORD index, wchar_t out[IME_MAX_STRING]);
