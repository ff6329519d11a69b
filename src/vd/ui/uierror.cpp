// Error dialogs in their least form (see uierror.h).
#include "vd/ui/uierror.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/dlgmsg.h"
#include "vd/ui/uilocal.h"

namespace {

// The full error frame fills its parent around an inner dialog; the least one is the
// dialog itself, measured and centred, so the fill is left out.
const uint32_t UI_ERROR_STYLES     = 0xA0 & ~FRAME_STYLE_FILL_PARENT;
const uint32_t UI_ERROR_STYLE_LONG = 0x1000;
const uint32_t UI_ERROR_STYLE_FLAG = 0x2000;

} // namespace

uint32_t UiErrorDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    static const UiDlgRemap s_remaps[] = { { DLG_MSG_NOTIFY_BUTTON5, FRAME_NOTIFY_EX } };
    return UiDlgBaseProc(hdr, data, result, DLG_MSG_STYLE_BUTTON5, s_remaps, ARRSIZE(s_remaps));
}

FrameId UiErrorShowCode (FrameId parent, uint32_t childCode, uint32_t code) {
    wchar_t number[16];
    StrPrintf(number, ARRSIZE(number), L"%03u", code);
    const CodedString * text = TextEncode(UI_TEXT_ERROR_CODE, TEXT_PARAM_CODED_FIRST, TextFromId(UI_TEXT_ERROR_GENERIC),
        TEXT_PARAM_STR_FIRST + 1, number, 0);
    return UiDlgCreate(parent, childCode, UI_ERROR_STYLES, UiErrorDlgProc, text);
}

FrameId UiErrorShow (FrameId parent, uint32_t childCode, uint32_t category, const void * record, unsigned bytes) {
    (void)category;
    uint32_t code = 0;
    if (record && bytes >= sizeof(code))
        MemCopy(&code, record, sizeof(code));
    return UiErrorShowCode(parent, childCode, code);
}

FrameId UiMessageBoxCreate (FrameId parent, uint32_t childCode, const wchar_t coded[], bool longText, bool flag) {
    ASSERT(coded);
    const uint32_t styles = UI_ERROR_STYLES | (longText ? UI_ERROR_STYLE_LONG : 0) | (flag ? UI_ERROR_STYLE_FLAG : 0);
    return UiDlgCreate(parent, childCode, styles, UiErrorDlgProc, coded);
}
