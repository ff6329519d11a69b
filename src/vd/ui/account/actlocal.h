// Helpers the login screen's dialogs share.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// A game push button or check box (UiCtlBtnProc) labelled with a coded text.
FrameId ActCreateButton (FrameId parent, uint32_t styles, uint32_t code, const wchar_t codedLabel[],
            const wchar_t name[]);
