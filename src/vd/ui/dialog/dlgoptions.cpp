// The options window and the exit question on the root frame (see dialog.h).
#include "vd/ui/dialog/dialog.h"
#include "engine/controls/dlgmsg.h"
#include "engine/text/text.h"
#include "vd/const/constui.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/ui.h"

namespace {

// Keeps two children of the root frame, the options window and the exit question.
// UiOptionsClassProc receives keys and UI messages, and both routes meet in UiOptionsKeyProc,
// which reads the UI state and passes it to OpenExitQuestion or ToggleOptions. The question's
// buttons come back as child notifications to OnExitAnswer, which reads the state afresh. Nothing
// is remembered here between messages: whether a window is open is asked of the root by its child
// code.
const uint32_t s_keys[] = { CONST_KEY_OPTIONS_GAME, CONST_KEY_OPTIONS, CONST_KEY_EXIT_QUESTION };
const uint32_t s_msgs[] = { UI_MSG_LOADING, UI_MSG_OPEN_EXIT_QUESTION, UI_MSG_OPEN_OPTIONS };

// The exit question: a message dialog that stays open until it is answered.
const uint32_t EXIT_STYLES        = DLG_MSG_STYLE_BUTTON4 | DLG_MSG_STYLE_BUTTON6 | DLG_MSG_STYLE_ICON1
                                  | DLG_MSG_STYLE_KEEP_OPEN | 0x200000;
const uint32_t EXIT_STYLE_GAME    = DLG_MSG_STYLE_BUTTON2;
const uint32_t TEXT_EXIT_QUESTION = 1145;
const uint32_t TEXT_EXIT          = 25;     // button 6: to the login screen
const uint32_t TEXT_CANCEL        = 26;
const uint32_t TEXT_CHAR_SELECT   = 58772;  // button 4 in the game

const uint32_t OPTIONS_STYLE_GAME   = 0x20;
const uint32_t OPTIONS_STYLE_OTHER  = 0x1020;                       // no key-binding page
const uint32_t OPTIONS_STYLE_GAME_KEY = 0x2000;                     // opened by command 193
const uint32_t OPTIONS_DLG_FLAGS    = UI_CTLDLG_CLOSE | UI_CTLDLG_GRIP_RIGHT | UI_CTLDLG_GRIP_BOTTOM
                                    | UI_CTLDLG_TITLE;              // 89
const uint32_t TEXT_OPTIONS_TITLE   = 1345;

// Mouse buttons 3 and 4 act as keys; the hot-key text names a key of the keyboard.
const uint32_t KEY_MOUSE_3 = 110;
const uint32_t KEY_MOUSE_4 = 111;

// A child that is not there is skipped, so callers close a window without first asking whether it
// is open.
void DestroyChild (FrameId root, uint32_t code) {
    if (const FrameId child = FrameGetChild(root, code))
        FrameDestroy(child);
}

// Names the first key bound to the options command that belongs to the keyboard. The index is the
// enumeration's cursor, so it starts at 0 and is kept from call to call. With nothing but mouse
// buttons bound, no hot key is set.
void SetHotkey (FrameId options) {
    unsigned index = 0;
    uint32_t osKey = 0;
    while (FrameKeyEnumOsKeys(CONST_KEY_OPTIONS, &index, &osKey)) {
        // The bound on CONST_KEYS keeps a code outside the key range from reaching
        // ConstKeyGetName.
        if (osKey == KEY_MOUSE_3 || osKey == KEY_MOUSE_4 || osKey >= CONST_KEYS)
            continue;
        FrameSetHotkey(options, ConstKeyGetName(osKey));
        return;
    }
}

void OpenExitQuestion (FrameId root, EUiState state) {
    if (state == UI_STATE_ACCOUNT_EDIT || state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING
        || state == UI_STATE_GAME_LEAVING)
        return;
    // A second press while the question is up leaves it as it is.
    if (FrameGetChild(root, UI_ROOT_CHILD_EXIT_QUESTION))
        return;
    const bool game = state == UI_STATE_GAME;
    const CodedString * text = TextFromId(TEXT_EXIT_QUESTION);
    const FrameId question = FrameCreate(root, EXIT_STYLES | (game ? EXIT_STYLE_GAME : 0), UI_ROOT_CHILD_EXIT_QUESTION,
        UiCtlMsgDlgProc, (void *)&text, L"ExitQuestion");
    // UiCtlDlgProc is put on the same frame as a further class, beside the message dialog's own.
    FrameAddClass(question, UiCtlDlgProc, 0);
    FrameSendMsg(question, DLG_MSG_MSG_LABEL6, (void *)TextFromId(TEXT_EXIT), nullptr);
    // The labels depend on the state: in the game button 6 exits, 4 goes to character selection
    // and 2 cancels; elsewhere 4 cancels and there is no button 2. OnExitAnswer decodes the
    // buttons by the same rule, so the two must change together.
    if (game) {
        FrameSendMsg(question, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_CHAR_SELECT), nullptr);
        FrameSendMsg(question, DLG_MSG_MSG_LABEL2, (void *)TextFromId(TEXT_CANCEL), nullptr);
    }
    else
        FrameSendMsg(question, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_CANCEL), nullptr);
}

void ToggleOptions (FrameId root, EUiState state, uint32_t key) {
    if (state == UI_STATE_LOADING || state == UI_STATE_NONE)
        return;
    const bool game = state == UI_STATE_GAME;
    // This test comes before the toggle, so outside the game the game key neither opens the window
    // nor closes an open one.
    if (key == CONST_KEY_OPTIONS_GAME && !game)
        return;
    if (const FrameId open = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS)) {
        FrameDestroy(open);
        return;
    }
    // In the game the plain key gives 0x20 and the game key 0x20 | 0x2000 = 0x2020; in other
    // states the style is 0x1020.
    uint32_t styles = game ? OPTIONS_STYLE_GAME : OPTIONS_STYLE_OTHER;
    if (game && key == CONST_KEY_OPTIONS_GAME)
        styles |= OPTIONS_STYLE_GAME_KEY;
    const FrameId options = FrameCreate(root, styles, UI_ROOT_CHILD_OPTIONS, UiCtlOptionsProc, nullptr, L"Options");
    FrameAddClass(options, UiCtlDlgProc, OPTIONS_DLG_FLAGS);
    FrameSetTitle(options, TextFromId(TEXT_OPTIONS_TITLE));
    SetHotkey(options);
    FrameSetName(root, L"UiOptions");
}

void OnExitAnswer (FrameId root, const FrameNotifyMsg & notify) {
    const EUiState state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING || state == UI_STATE_GAME_LEAVING)
        return;
    const bool game = state == UI_STATE_GAME;
    // Button 4 has two meanings: in the game it selects a character, elsewhere it only closes the
    // question, as button 2 does.
    const bool toCharSelect = notify.notifyId == DLG_MSG_NOTIFY_BUTTON4 && game;
    if (notify.notifyId == DLG_MSG_NOTIFY_BUTTON2 || (notify.notifyId == DLG_MSG_NOTIFY_BUTTON4 && !game)) {
        DestroyChild(root, UI_ROOT_CHILD_EXIT_QUESTION);
        return;
    }
    // What remains must be button 6; other notifications leave the question open.
    if (!toCharSelect && notify.notifyId != DLG_MSG_NOTIFY_BUTTON6)
        return;
    DestroyChild(root, UI_ROOT_CHILD_EXIT_QUESTION);
    if (toCharSelect)
        MissionCliResetCampaignMasks();
    // Character selection sends { 1, 1 } and button 6 sends { 1, 0 }. The structure lives on this
    // stack, so a receiver must copy what it needs beyond the broadcast.
    UiMsgLeaveGame leave = { 1, toCharSelect ? 1u : 0u };
    FrameBroadcastMsg(UI_MSG_LEAVE_GAME, &leave, nullptr);
    DestroyChild(root, UI_ROOT_CHILD_OPTIONS);
}

void UiOptionsKeyProc (FrameId root, uint32_t key) {
    const EUiState state = UiGetState();
    if (key == CONST_KEY_EXIT_QUESTION)
        OpenExitQuestion(root, state);
    else if (key == CONST_KEY_OPTIONS || key == CONST_KEY_OPTIONS_GAME)
        ToggleOptions(root, state, key);
}

} // namespace

uint32_t UiOptionsClassProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            for (uint32_t key : s_keys)
                FrameRegisterKey(hdr.frameId, key, FRAME_KEY_ANY_MODIFIERS);
            for (uint32_t msg : s_msgs)
                FrameSubscribeMsg(hdr.frameId, msg);
            return 0;
        // Walks the same two tables as creation, with the same modifiers, so an entry added to a
        // table is both registered and released.
        case FRAME_MSG_DESTROY:
            for (uint32_t key : s_keys)
                FrameUnregisterKey(hdr.frameId, key, FRAME_KEY_ANY_MODIFIERS);
            for (uint32_t msg : s_msgs)
                FrameUnsubscribeMsg(hdr.frameId, msg);
            return 0;
        case FRAME_MSG_KEY_DOWN:
            UiOptionsKeyProc(hdr.frameId, ((const FrameKeyMsg *)data)->key);
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode == UI_ROOT_CHILD_EXIT_QUESTION)
                OnExitAnswer(hdr.frameId, notify);
            break;
        }
        // Neither window outlasts the start of loading, and while the state is UI_STATE_LOADING
        // the open functions refuse to bring one back.
        case UI_MSG_LOADING:
            DestroyChild(hdr.frameId, UI_ROOT_CHILD_EXIT_QUESTION);
            DestroyChild(hdr.frameId, UI_ROOT_CHILD_OPTIONS);
            break;
        case UI_MSG_OPEN_EXIT_QUESTION:
            UiOptionsKeyProc(hdr.frameId, CONST_KEY_EXIT_QUESTION);
            break;
        // Goes the way of a key press, with its state checks and its toggle: sent while the
        // options window is open, this message closes it.
        case UI_MSG_OPEN_OPTIONS:
            UiOptionsKeyProc(hdr.frameId, CONST_KEY_OPTIONS);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
