// The pre-game frame's least form (see uipregame.h).
#include "vd/ui/uipregame.h"
#include "base/rtl/err.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/account/actlogin.h"
#include "vd/ui/uilocal.h"

namespace {

const uint32_t TEXT_STYLES = CTLTEXT_STYLE_CENTER_H | CTLTEXT_STYLE_CENTER_V;

// The current screen, in the order the full frame answers it.
uint32_t CurrentScreen (FrameId frameId) {
    static const struct { uint32_t child; EUiState state; } s_screens[] = {
        { UI_PREGAME_CHILD_CHOICE,      UI_STATE_PREGAME_CHAR_CREATE_PREPARE },
        { UI_PREGAME_CHILD_CHAR_SELECT, UI_STATE_PREGAME_CHAR_SELECT },
        { UI_PREGAME_CHILD_LOGIN,       UI_STATE_PREGAME_LOGIN },
    };
    for (const auto & screen : s_screens) {
        const FrameId child = FrameGetChild(frameId, screen.child);
        if (child && !FrameIsDestroying(child))
            return screen.state;
    }
    return UI_STATE_PREGAME;
}

const uint32_t STYLE_SCREEN = 0x80;

void OpenScreen (FrameId frameId, uint32_t child, void * loginParam = nullptr) {
    if (child == UI_PREGAME_CHILD_LOGIN) {
        FrameCreate(frameId, STYLE_SCREEN, child, ActFrLoginProc, loginParam, L"ActFrLogin");
        FrameSetName(frameId, L"UiPregame");
        return;
    }
    CtlTextCreateParam param = { TextFromId(UI_TEXT_PREGAME_WELCOME) };
    FrameCreate(frameId, TEXT_STYLES, child, CtlTextProc, &param, L"PregameText");
    FrameSetName(frameId, L"UiPregame");
    if (child == UI_PREGAME_CHILD_CHAR_SELECT)
        FrameBroadcastMsg(UI_MSG_CHAR_SELECT_SHOWN, nullptr, nullptr);
}

} // namespace

uint32_t UiPregameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OpenScreen(hdr.frameId, *(void **)data ? UI_PREGAME_CHILD_LOGIN : UI_PREGAME_CHILD_CHAR_SELECT, *(void **)data);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            // The login screen: a complete login hands the Game frame the account record.
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode != UI_PREGAME_CHILD_LOGIN)
                break;
            if (notify.notifyId == ACTFRLOGIN_NOTIFY_DONE && notify.value1)
                FrameNotifyParent(hdr.frameId, UI_PREGAME_NOTIFY_ACCOUNT_DATA,
                    (uintptr_t)*(const NetCliLoginResult * const *)notify.value1, sizeof(NetCliLoginResult));
            else if (notify.notifyId == ACTFRLOGIN_NOTIFY_CREATE)
                FrameNotifyParent(hdr.frameId, UI_PREGAME_NOTIFY_ACCOUNT_CREATE, notify.value1, 0);
            return 0;
        }
        case UI_PREGAME_MSG_GET_SCREEN:
            ASSERT(result);
            *(uint32_t *)result = CurrentScreen(hdr.frameId);
            return 0;
        case UI_PREGAME_MSG_LOGGED_IN:
            UiDestroyChild(hdr.frameId, UI_PREGAME_CHILD_CHAR_SELECT);
            UiDestroyChild(hdr.frameId, UI_PREGAME_CHILD_LOGIN);
            OpenScreen(hdr.frameId, UI_PREGAME_CHILD_CHAR_SELECT);
            return 0;
        case UI_PREGAME_MSG_SHOW: {
            const uint32_t state = CurrentScreen(hdr.frameId);
            const uint32_t child = state == UI_STATE_PREGAME_CHAR_CREATE_PREPARE ? UI_PREGAME_CHILD_CHOICE
                : state == UI_STATE_PREGAME_CHAR_SELECT ? UI_PREGAME_CHILD_CHAR_SELECT : UI_PREGAME_CHILD_LOGIN;
            if (FrameId screen = FrameGetChild(hdr.frameId, child))
                FrameShow(screen, data != nullptr);
            return 0;
        }
        case UI_PREGAME_MSG_AUTO_LOGIN:
            if (const FrameId login = FrameGetChild(hdr.frameId, UI_PREGAME_CHILD_LOGIN))
                if (data)
                    ActFrLoginSubmitPassword(login, ((const UiPregameAutoLogin *)data)->password);
            return 0;
        // The least screens have nothing to create or return to.
        case UI_PREGAME_MSG_CREATION_LEFT:
        case UI_PREGAME_MSG_BEGIN_CREATION:
        case UI_PREGAME_MSG_STORE_LEFT:
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
