// Stand-in of the input-method layer (see ime.h): every operation does nothing.
#include "base/os/win32/ime/ime.h"

void ImeInit () {}
void ImeAttachWindow (HWND__ *) {}
void ImeShutdown (HWND__ *) {}
void ImeSetUiLess (bool) {}
bool ImeFilterMessage (OsMsgRecord *) { return false; }

void ImeDisable () {}
void ImeEnable () {}
void ImeCloseCandidates (uint32_t) {}
void ImeSelectCandidate (uint32_t, uint32_t) {}
void ImeSelectCandidatePage (uint32_t, uint32_t) {}
void ImeCancelComposition () {}
void ImeCompleteComposition () {}
