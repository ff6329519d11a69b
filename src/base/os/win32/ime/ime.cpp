// The input-method layer before initialisation: the plain system behaviour.
#include <windows.h>
#include "base/os/win32/ime/ime.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/mem.h"

void ImeInit () {}
void ImeAttachWindow (HWND) {}
void ImeShutdown (HWND) {}
void ImeSetUiLess (bool) {}

bool ImeFilterMessage (OsMsgRecord *) {
    return false;
}

bool ImeTranslateMessage (const OsMsgRecord &, OsInputRecord *) {
    return false;
}

bool ImeTranslateAppMessage (const OsMsgRecord & message, OsInputRecord *) {
    // No record is made, so the payload has no reader: free it here.
    MemFree((void *)message.payload);
    return false;
}

bool ImePeekMessage (tagMSG * msg) {
    return PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

int ImeGetMessage (tagMSG * msg, bool * drop) {
    *drop = false;
    return GetMessageA(msg, nullptr, 0, 0);
}

void ImeOnSetFocus () {}
void ImeOnKillFocus () {}
void ImeSetText (const wchar_t [], unsigned) {}
void ImeSetSelection (unsigned, unsigned, unsigned) {}
void ImeSetCaretRect (int, int, int, int) {}

void ImePageDown () {
    keybd_event(VK_NEXT, 0, 0, 0);
}

void ImePageUp () {
    keybd_event(VK_PRIOR, 0, 0, 0);
}

void ImeDisable () {}
void ImeEnable () {}
void ImeCloseCandidates (uint32_t) {}
void ImeSelectCandidate (uint32_t, uint32_t) {}
void ImeSelectCandidatePage (uint32_t, uint32_t) {}
void ImeCancelComposition () {}
void ImeCompleteComposition () {}
