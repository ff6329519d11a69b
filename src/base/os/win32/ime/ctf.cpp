// Stand-in of the Text Services Framework path (see ctf.h).
#include <windows.h>
#include "base/os/win32/ime/ctf.h"

bool CtfInit () {
    return false;
}

void CtfAttachWindow (HWND__ *) {}
void CtfShutdown () {}
void CtfFocusOn () {}
void CtfFocusOff () {}

int CtfGetMessage (tagMSG * msg, bool * eaten) {
    *eaten = false;
    return GetMessageA(msg, nullptr, 0, 0);
}

bool CtfPeekMessage (tagMSG * msg) {
    return PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

void CtfAbortCandidates () {}
void CtfSelectCandidate (uint32_t) {}
void CtfTerminateComposition () {}
void CtfSetUiLess (bool) {}
void CtfSetText (const wchar_t [], unsigned) {}
void CtfSetSelection (unsigned, unsigned, unsigned) {}
void CtfSetCaretRect (int, int, int, int) {}
