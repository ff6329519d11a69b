// The account-name page and the account features summary (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include <cwchar>
#include <initializer_list>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/account/accountcli.h"
#include "vd/char/charcli.h"
#include "vd/chat/chat.h"
#include "vd/comm/commcli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/vendor/vnlist.h"
#include "vd/ui/uiaccount.h"
#include "vd/ui/uierror.h"

namespace {

// FLAG_CONFIRMING is set while the confirmation dialog is open, FLAG_ISSUED from the sending of
// the request until it is refused or done. Either one keeps the set button disabled in UpdateSet.
// Confirm clears the first before it sets the second, and each path that clears a flag without
// closing the page must call UpdateSet afterwards, or the button stays disabled.
const uint32_t FLAG_CONFIRMING = 0x1, FLAG_ISSUED = 0x2;
const uint32_t INTRO_STYLES = 0x100, LIST_STYLES = 0x20000, LIST_PAGE_STYLES = 0x18000, BUTTON_STYLES = 0x20100;
const uint32_t ENTRY_TEXT_STYLES = 0x20300, ENTRY_DRAW_FLAGS = 64;
const unsigned CURRENT_TEXT_STYLE = 2;
const uint32_t CONFIRM_STYLES = 0x30, CONFIRM_TEXT_STYLES = 0x300, CONFIRM_EDIT_STYLES = 0x92E300,
               CONFIRM_OK_STYLES = 0x24300, CONFIRM_CANCEL_STYLES = 0x22300;
const float    ENTRY_HEIGHT = 32, CONFIRM_WIDTH = 300, CONFIRM_BUTTON_WIDTH = 120, BUTTON_MIN_WIDTH = 100, GAP = 8,
               ROW = 24;
const uint32_t COLOR_NORMAL = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
const uint32_t CHAT_CHANNEL_SYSTEM = 10;
const TextId   TEXT_CANCEL = 24, TEXT_EXIT = 967, TEXT_SET = 58766, TEXT_INTRO = 58767, TEXT_CONFIRM = 58768,
               TEXT_DONE = 58769, TEXT_CURRENT = 63278;
enum { AN_CHILD_INTRO, AN_CHILD_LIST, AN_CHILD_EXIT, AN_CHILD_SET, AN_CHILD_CONFIRM, AN_CHILD_BOX };
enum { EN_CHILD_SELECTION, EN_CHILD_NAME, EN_CHILD_CURRENT };
enum { CF_CHILD_TEXT, CF_CHILD_EDIT, CF_CHILD_OK, CF_CHILD_CANCEL };

// The names compared over the account name's length.
bool SameName (const wchar_t a[], const wchar_t b[]) {
    // Characters past VN_ACCT_NAME_CHARS are not looked at, so two names that agree up to there
    // count as the same.
    return StrCmp(a, b, VN_ACCT_NAME_CHARS) == 0;
}

void SetColor (FrameId text, uint32_t color) {
    // The colour message takes the address of the colour, unlike the draw flags message, which
    // carries its value in the data pointer itself.
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
}

//===========================================================================
// Name entry
//===========================================================================
class CNameEntry : public UiCtlInstance {
public:
    // The entry keeps no selected state of its own: it shows what the select and deselect messages
    // say. The page reads the name back through VN_ITEM_MSG_GET_TEXT, so the entry is where a
    // listed name is stored.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_BUTTON_DOWN: {
                const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
                // Only a press of button 0 counts. The mouse message's flag decides between the
                // two notifications, so one press sends one of them, not both. The page receives
                // them wrapped in the list's CTL_FLIST_NOTIFY_ITEM.
                if (mouse && mouse->button == 0 && mouse->buttonState)
                    FrameNotifyParent(m_frameId, mouse->flag ? VN_ITEM_NOTIFY_DOUBLE_CLICK : VN_ITEM_NOTIFY_CLICK, 0, 0);
                return 0;
            }
            case FRAME_MSG_MOUSE_OVER:
                // The entry under the mouse hears the mouse leave after its children are
                // gone (the window closed): the highlight may no longer be there.
                if (const FrameId selection = FrameGetChild(m_frameId, EN_CHILD_SELECTION))
                    FrameSendMsg(selection, GM_CTL_SELECTION_MSG_HIGHLIGHT, data, nullptr);
                break;
            case VN_ITEM_MSG_DESELECT:
            // Both messages share this branch, with the message id giving the new state. The
            // children are tested before use, as for the mouse message above.
            case VN_ITEM_MSG_SELECT: {
                const bool selected = hdr.msgId == VN_ITEM_MSG_SELECT;
                if (const FrameId name = FrameGetChild(m_frameId, EN_CHILD_NAME))
                    SetColor(name, selected ? COLOR_SELECTED : COLOR_NORMAL);
                if (const FrameId selection = FrameGetChild(m_frameId, EN_CHILD_SELECTION))
                    FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SELECT, (void *)(uintptr_t)selected, nullptr);
                return 0;
            }
            case VN_ITEM_MSG_GET_TEXT: {
                TArray<wchar_t> * text = (TArray<wchar_t> *)data;
                ASSERT(text);
                text->Clear();
                // The terminator is copied too, so the array is not empty even for an empty name
                // and its pointer can be used as a string.
                text->AddRange(m_name, StrLen(m_name) + 1);
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        // The creation data points at the parameter that was given to the creating call, and that
        // parameter is itself a pointer, hence the double step to the record.
        const VnAcctNameEntry * record = data ? *(const VnAcctNameEntry * const *)data : nullptr;
        ASSERT(record && record->name);
        // The name is copied because the record and the name buffer are locals of Add and Fill,
        // which are gone once the list is filled.
        StrCopy(m_name, record->name, ARRSIZE(m_name));
        const FrameId selection = FrameCreate(m_frameId, 0, EN_CHILD_SELECTION, GmCtlSelectionProc, nullptr, nullptr);
        // The highlight covers the whole entry, so it is given a lower layer than the name it
        // shares the space with.
        FrameSetLayer(selection, -1);
        const FrameId name = VnCreateText(m_frameId, ENTRY_TEXT_STYLES, EN_CHILD_NAME, nullptr, nullptr);
        CtlTextSetText(name, m_name);
        FrameSendMsg(name, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)ENTRY_DRAW_FLAGS, nullptr);
        SetColor(name, COLOR_NORMAL);
        // Only the entry of the account's present name gets this child, so code that looks it up
        // has to allow for its absence, as OnLayout does.
        if (record->isCurrent) {
            const FrameId current = VnCreateText(m_frameId, ENTRY_TEXT_STYLES, EN_CHILD_CURRENT, TextFromId(TEXT_CURRENT),
                nullptr);
            FrameSetTextStyle(current, CURRENT_TEXT_STYLE);
            FrameSendMsg(current, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)ENTRY_DRAW_FLAGS, nullptr);
        }
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, ENTRY_HEIGHT };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, EN_CHILD_SELECTION), { 0, 0 }, { layout.width, layout.height });
        FrameSetRect(FrameGetChild(m_frameId, EN_CHILD_NAME), { GAP, 0 }, { layout.width / 2, layout.height });
        // The mark takes the right half less a gap at the edge: in an entry 400 wide it starts at
        // 200 and is 192 wide, ending at 392.
        if (const FrameId current = FrameGetChild(m_frameId, EN_CHILD_CURRENT))
            FrameSetRect(current, { layout.width / 2, 0 }, { layout.width / 2 - GAP, layout.height });
    }

private:
    // Own copy of the name, set once in OnCreate; it is both shown and handed out.
    wchar_t m_name[VN_ACCT_NAME_CHARS + 1] = {};
};

//===========================================================================
// Confirmation: the name typed again
//===========================================================================
class CNameConfirm : public UiCtlInstance {
public:
    // The parameter is the name to be typed again, passed as a pointer to a local of
    // OpenConfirmation. It is copied here, since it is needed for each later comparison with the
    // edit box.
    void OnCreate (void * data) override {
        const wchar_t * name = data ? *(const wchar_t * const *)data : nullptr;
        ASSERT(name);
        StrCopy(m_name, name, ARRSIZE(m_name));
        const CodedString * text = TextEncode(TEXT_CONFIRM, TEXT_PARAM_STR_FIRST, m_name, 0);
        FrameCreate(m_frameId, CONFIRM_TEXT_STYLES, CF_CHILD_TEXT, CtlTextMlProc, (void *)&text, nullptr);
        const FrameId edit = FrameCreate(m_frameId, CONFIRM_EDIT_STYLES, CF_CHILD_EDIT, UiCtlEditBoxProc, nullptr,
            nullptr);
        // The limit is the size of the buffer into which OnChildNotify reads the typed text.
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(VN_ACCT_NAME_CHARS + 1), nullptr);
        FrameSetFocus(edit);
        // The box starts empty and so cannot match yet. OnChildNotify enables this button once the
        // name has been typed.
        VnCreateButton(m_frameId, CONFIRM_OK_STYLES | FRAME_STYLE_DISABLED, CF_CHILD_OK, TEXT_SET, nullptr);
        VnCreateButton(m_frameId, CONFIRM_CANCEL_STYLES, CF_CHILD_CANCEL, TEXT_CANCEL, nullptr);
    }
    // The dialog neither sends the request nor closes itself. It reports OK or cancel to the page,
    // which destroys it in both cases.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == CF_CHILD_EDIT && notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            wchar_t typed[VN_ACCT_NAME_CHARS + 1] = {};
            CtlEditGetText(notify.childId, ARRSIZE(typed), typed);
            // Evaluated on each change of the text, so the button is disabled again as soon as a
            // matching name is edited further.
            FrameEnable(FrameGetChild(m_frameId, CF_CHILD_OK), VnAcctNameRetyped(m_name, typed));
        }
        else if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && notify.childCode == CF_CHILD_OK)
            FrameNotifyParent(m_frameId, VN_ACCT_CONFIRM_NOTIFY_OK, 0, 0);
        else if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && notify.childCode == CF_CHILD_CANCEL)
            FrameNotifyParent(m_frameId, VN_ACCT_CONFIRM_NOTIFY_CANCEL, 0, 0);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF text = {};
        // Room for the text, two rows of ROW with a GAP above each, and a last GAP below the
        // buttons. For a text 40 high this gives 40 + 2 * 32 + 8 = 112. OnLayout uses up the same
        // sum, so the two must be changed together.
        FrameMeasure(FrameGetChild(m_frameId, CF_CHILD_TEXT), &text, { CONFIRM_WIDTH, 0 });
        *measure.answer = { CONFIRM_WIDTH, text.h + 2 * (ROW + GAP) + GAP };
    }
    // From the top (y grows upward): the question, the name box, the two buttons.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSizeF text = {};
        FrameMeasure(FrameGetChild(m_frameId, CF_CHILD_TEXT), &text, { layout.width, 0 });
        // With a height of 112 and a text 40 high, the text starts at 72, the edit box at 40 and
        // the buttons at 8, which leaves the GAP at the bottom.
        float top = layout.height - text.h;
        FrameSetRect(FrameGetChild(m_frameId, CF_CHILD_TEXT), { 0, top }, { layout.width, text.h });
        top -= GAP + ROW;
        FrameSetRect(FrameGetChild(m_frameId, CF_CHILD_EDIT), { 0, top }, { layout.width, ROW });
        top -= GAP + ROW;
        // The buttons stand on either side of the middle, a GAP apart: at width 300 OK runs from
        // 26 to 146 and cancel from 154 to 274.
        FrameSetRect(FrameGetChild(m_frameId, CF_CHILD_OK), { layout.width / 2 - CONFIRM_BUTTON_WIDTH - GAP / 2, top },
            { CONFIRM_BUTTON_WIDTH, ROW });
        FrameSetRect(FrameGetChild(m_frameId, CF_CHILD_CANCEL), { layout.width / 2 + GAP / 2, top },
            { CONFIRM_BUTTON_WIDTH, ROW });
    }

private:
    wchar_t m_name[VN_ACCT_NAME_CHARS + 1] = {};
};

// UiCtlInstanceProc takes its pre-handler as a template argument. This turns a base frame proc
// into a function of that form, with the base fixed at compile time.
template <FrameProc BASE>
bool BasePre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    return UiCtlBasePre<BASE>(hdr, data, result, answer);
}

// CtlDefDlgProc is the base beneath CNameConfirm. The page adds UiCtlDlgProc on top with
// FrameAddClass after creation.
uint32_t VnAcctNameConfirmProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CNameConfirm, BasePre<CtlDefDlgProc>>(hdr, data, result);
}

//===========================================================================
// The page
//===========================================================================
class CAcctNamePage : public UiCtlInstance {
public:
    // An outcome is acted on only if it names the account-name service and this page has a request
    // pending. FLAG_ISSUED therefore filters out messages that belong to other services or come
    // when nothing was sent.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        const uint32_t * words = (const uint32_t *)data;
        switch (hdr.msgId) {
            case CHAR_UI_MSG_SERVICE_REFUSED:
                if (words && words[0] == CHAR_TRANSACTION_ACCOUNT_NAME && (m_flags & FLAG_ISSUED)) {
                    m_flags &= ~FLAG_ISSUED;
                    // The refused name is dropped. The selection in the list stays, so UpdateSet
                    // can enable the button for another attempt.
                    m_name[0] = 0;
                    UpdateSet();
                    // A box left from an earlier refusal has the same child code, so it is removed
                    // before the new one is created.
                    if (const FrameId old = FrameGetChild(m_frameId, AN_CHILD_BOX))
                        FrameDestroy(old);
                    UiMessageBoxCreate(m_frameId, AN_CHILD_BOX,
                        TextFromId(VnTransactErrorText(CHAR_TRANSACTION_ACCOUNT_NAME, words[1])), false, false);
                }
                return 0;
            case CHAR_UI_MSG_SERVICE_DONE:
                if (words && words[0] == CHAR_TRANSACTION_ACCOUNT_NAME && (m_flags & FLAG_ISSUED)) {
                    m_flags &= ~FLAG_ISSUED;
                    // m_name still holds the name that Confirm sent. It is used before the close
                    // notification, since the parent may destroy the page on that.
                    CommCliPostText(CHAT_CHANNEL_SYSTEM, TextEncode(TEXT_DONE, TEXT_PARAM_STR_FIRST, m_name, 0));
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                }
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        VnPageDesc(data, CHAR_TRANSACTION_ACCOUNT_NAME);
        VnCreateText(m_frameId, INTRO_STYLES, AN_CHILD_INTRO, TextFromId(TEXT_INTRO), nullptr);
        VnCreateList(m_frameId, LIST_STYLES, AN_CHILD_LIST, LIST_PAGE_STYLES, nullptr);
        VnCreateButton(m_frameId, BUTTON_STYLES, AN_CHILD_EXIT, TEXT_EXIT, nullptr);
        VnCreateButton(m_frameId, BUTTON_STYLES, AN_CHILD_SET, TEXT_SET, nullptr);
        // The buttons must exist by now: Fill selects an entry, and a selection notification leads
        // to UpdateSet, which looks up the set button. The explicit UpdateSet afterwards covers a
        // list in which nothing was selected.
        Fill();
        UpdateSet();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SERVICE_REFUSED);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SERVICE_DONE);
    }
    // From the top (y grows upward): the prompt, the names filling what is left, and the
    // set and exit buttons along the bottom, exit at the right.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId intro = FrameGetChild(m_frameId, AN_CHILD_INTRO);
        FrameSizeF introSize = {};
        FrameMeasure(intro, &introSize, { layout.width, 0 });
        FrameSetRect(intro, { 0, layout.height - introSize.h }, { layout.width, introSize.h });
        float right = layout.width, buttons = 0;
        // Placed from the right edge leftwards, so the order of the codes is the order on screen
        // from the right. In a page 400 wide with both buttons at the minimum width of 100, exit
        // starts at 300 and set at 192.
        for (uint32_t code : { AN_CHILD_EXIT, AN_CHILD_SET }) {
            const FrameId button = FrameGetChild(m_frameId, code);
            FrameSizeF size = {};
            FrameMeasure(button, &size, { 0, 0 });
            const float w = size.w > BUTTON_MIN_WIDTH ? size.w : BUTTON_MIN_WIDTH;
            const float h = size.h > ROW ? size.h : ROW;
            right -= w;
            FrameSetRect(button, { right, 0 }, { w, h });
            right -= GAP;
            buttons = h > buttons ? h : buttons;
        }
        // The list begins above the taller of the two buttons. With buttons 24 high its lower edge
        // is at 32.
        const float bottom = buttons + GAP, top = layout.height - introSize.h - GAP;
        // A page too low for prompt and buttons together would give a negative height, so the list
        // gets zero instead.
        FrameSetRect(FrameGetChild(m_frameId, AN_CHILD_LIST), { 0, bottom }, { layout.width, top > bottom ? top - bottom : 0 });
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case AN_CHILD_LIST:
                // The list passes on an item's own notification as a pointer in value1. A double
                // click is turned into a click on the set button, so that it takes the same way to
                // OpenConfirmation as the button does.
                if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM && notify.value1 &&
                        ((const FrameNotifyMsg *)notify.value1)->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                    FrameSendMsg(FrameGetChild(m_frameId, AN_CHILD_SET), CTLBTN_MSG_CLICK, nullptr, nullptr);
                else if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED)
                    UpdateSet();
                break;
            case AN_CHILD_EXIT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            case AN_CHILD_SET:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    OpenConfirmation();
                break;
            case AN_CHILD_CONFIRM:
                if (notify.notifyId == VN_ACCT_CONFIRM_NOTIFY_OK)
                    Confirm();
                else if (notify.notifyId == VN_ACCT_CONFIRM_NOTIFY_CANCEL) {
                    // The flag has to be cleared before UpdateSet, which would otherwise keep the
                    // button disabled after a cancel.
                    FrameDestroy(notify.childId);
                    m_flags &= ~FLAG_CONFIRMING;
                    UpdateSet();
                }
                break;
            default:
                break;
        }
    }

private:
    // The frame list that holds the entries, which VnListPage finds from the page and the child
    // code. The CtlFrameList calls here go to this frame and not to the child created under
    // AN_CHILD_LIST.
    FrameId List () const { return VnListPage(m_frameId, AN_CHILD_LIST); }
    // The selected entry's name into name (empty for none).
    bool Selected (wchar_t name[VN_ACCT_NAME_CHARS + 1]) const {
        // Cleared first, so that the caller has an empty string when nothing is selected.
        name[0] = 0;
        uint32_t id = 0;
        if (!CtlFrameListGetSelection(List(), &id))
            return false;
        TArray<wchar_t> text;
        FrameSendMsg(CtlFrameListGetItemFrameId(List(), id), VN_ITEM_MSG_GET_TEXT, &text, nullptr);
        // An entry that gives no text is read as an empty name, and an empty name is reported as
        // no selection. Callers can thus rely on a non-empty name when the result is true.
        StrCopy(name, text.Count() ? text.Ptr() : L"", VN_ACCT_NAME_CHARS + 1);
        return name[0] != 0;
    }
    // Null stands both for missing account data and for an empty account name. In either case no
    // entry is marked as current and UpdateSet rules out no name.
    static const wchar_t * Current () {
        const CharCliAcctNameData * data = CharCliGetAcctNameData();
        return data && data->name[0] ? data->name : nullptr;
    }
    void Add (const wchar_t name[], bool current) {
        const VnAcctNameEntry record = { current ? 1u : 0u, name };
        // The record lives on the stack: the entry copies the name while it is being created. The
        // id is counted up with each entry, so ids are unique within the page.
        CtlFrameListAddItem(List(), 0, m_entries++, VnAcctNameEntryProc, (void *)&record);
    }
    // Lists the account's characters, then the player's own name if it was not among them, and
    // selects the first entry. It does not clear the list, so it is meant to run once, from
    // OnCreate.
    void Fill () {
        const wchar_t * current = Current();
        const wchar_t * ownFull = CharCliPlayerGetCharName(MissionCliGetPlayerId());
        wchar_t own[VN_ACCT_NAME_CHARS + 1] = {};
        // The own name goes through ChatCopyName before it is compared with the listed names or
        // shown. If there is none, own stays empty and both tests on it below fail.
        if (ownFull)
            ChatCopyName(own, ownFull, ARRSIZE(own));
        else
            LogMsg(2, "Vendor: the player has no character name; the account names list the account's alone");
        bool ownListed = false;
        NetCliCharacterInfo info;
        // The index runs until NetCliGetCharacter returns false. Characters skipped for their
        // state use up an index but no entry id.
        for (unsigned i = 0; NetCliGetCharacter(i, &info); ++i) {
            if (info.state != 0)
                continue;
            // Ends the name within its buffer whatever was filled in, because the copies and
            // comparisons that follow rely on a terminator.
            info.name[ARRSIZE(info.name) - 1] = 0;
            Add(info.name, current && SameName(current, info.name));
            if (own[0] && SameName(own, info.name))
                ownListed = true;
        }
        // Keeps the own name from appearing twice: with characters A and B and own name B, the
        // loop has set ownListed and nothing is added; with own name C, C becomes a third entry.
        if (own[0] && !ownListed)
            Add(own, current && SameName(current, own));
        const FrameId list = List();
        // The order is set before the first item is asked for, so that the entry selected is the
        // one at the top of the sorted list.
        CtlFrameListSetSortFunc(list, VnCompareItemText);
        uint32_t first = 0;
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, nullptr, &first);
        // In an empty list first stays 0. Entry ids start at 1, so no frame is found and nothing
        // is selected.
        FrameId firstFrame = CtlFrameListGetItemFrameId(list, first);
        if (firstFrame)
            CtlFrameListSelect(list, first);
    }
    // The single place that decides whether the set button may be enabled. It is to be called
    // after any change to the flags or the selection.
    void UpdateSet () {
        wchar_t name[VN_ACCT_NAME_CHARS + 1];
        const wchar_t * current = Current();
        // The order of the tests matters: Selected fills name, and only when it succeeds is name
        // compared. If the current name is A, selecting A disables the button and selecting B
        // enables it.
        const bool enable = !(m_flags & (FLAG_CONFIRMING | FLAG_ISSUED)) && Selected(name) &&
            !(current && SameName(current, name));
        FrameEnable(FrameGetChild(m_frameId, AN_CHILD_SET), enable);
    }
    // Only one confirmation can be open at a time. The dialog is created from the selected name,
    // and without a selection nothing happens.
    void OpenConfirmation () {
        ASSERT(!FrameGetChild(m_frameId, AN_CHILD_CONFIRM));
        wchar_t name[VN_ACCT_NAME_CHARS + 1];
        if (!Selected(name))
            return;
        // While the flag is set, a change of selection that reaches UpdateSet cannot enable the
        // set button again.
        m_flags |= FLAG_CONFIRMING;
        const FrameId dialog = FrameCreate(m_frameId, CONFIRM_STYLES, AN_CHILD_CONFIRM, VnAcctNameConfirmProc,
            (void *)name, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        FrameEnable(FrameGetChild(m_frameId, AN_CHILD_SET), false);
    }
    // Runs when the dialog reports OK. The name is taken from the list's selection and stored in
    // m_name, where it stays for the chat text when the service is done.
    void Confirm () {
        if (const FrameId dialog = FrameGetChild(m_frameId, AN_CHILD_CONFIRM))
            FrameDestroy(dialog);
        m_flags &= ~FLAG_CONFIRMING;
        ASSERT(!(m_flags & FLAG_ISSUED));
        if (!Selected(m_name)) {
            // FLAG_CONFIRMING has just been cleared, so the button state must be worked out again
            // even though no request is sent.
            UpdateSet();
            return;
        }
        // Set before the request goes out, so that an answer is recognised however soon it
        // arrives.
        m_flags |= FLAG_ISSUED;
        UpdateSet();
        CharCliSetAccountName(CHAR_TRANSACTION_ACCOUNT_NAME, m_name);
    }

    uint32_t m_flags = 0;
    uint32_t m_entries = 1;     // item ids; 0 is none
    // The name of the pending request: filled by Confirm, emptied on refusal and read when the
    // service is done.
    wchar_t  m_name[VN_ACCT_NAME_CHARS + 1] = {};
};

//===========================================================================
// Features summary
//===========================================================================
const uint32_t SUMMARY_TEXT_STYLES = 0x300;
const uint32_t SM_CHILD_TEXT = 0;     // the summary's text, its only child
const TextId   TEXT_NONE = 3, TEXT_LITERAL = 8, TEXT_FEATURE = 1065, TEXT_LINE = 1066, TEXT_TWO = 1067,
               TEXT_JOIN = 1068, TEXT_LAST_TWO = 1069;
const wchar_t  HIGHLIGHT_OPEN[] = L"<c=@Quest>", HIGHLIGHT_CLOSE[] = L"</c>";
// Equals no index below VN_ACCOUNT_UNLOCK_TYPES, so no feature is highlighted.
const uint32_t NO_TYPE = 0xFFFFFFFF;

// The unlock type the page's kind points at.
uint32_t HighlightedType (uint32_t kind) {
    // Kinds 0 and 1 prefer a type of their own, 0 and 2, and fall back to type 1 when its count is
    // zero. With no type 0 but some of type 1, kind 0 gives 1. The result may itself have a zero
    // count; it is then not in the summary and nothing is highlighted.
    switch (kind) {
        case 0:  return UiAccountFeatureGetCount(0) ? 0 : 1;
        case 1:  return UiAccountFeatureGetCount(2) ? 2 : 1;
        case 2:  return 3;
        case 3:  return 4;
        default: return NO_TYPE;
    }
}

// One feature as text: its count as parameter 1 and its name as parameter 10, with TEXT_NONE
// standing in for a type without a name.
const CodedString * FeatureText (uint32_t type, bool highlighted) {
    const TextId name = UiAccountFeatureGetName(type);
    const CodedString * text = TextEncode(TEXT_FEATURE, 1, UiAccountFeatureGetCount(type), 10,
        TextFromId(name == TEXT_ID_NONE ? TEXT_NONE : name), 0);
    if (!highlighted)
        return text;
    // The highlight is inline markup: the tags are encoded as literal texts and joined before and
    // after the feature.
    const CodedString * open = TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, HIGHLIGHT_OPEN, 0);
    return TextConcatEncode(TextConcat(open, text), TEXT_LITERAL, TEXT_PARAM_STR_FIRST, HIGHLIGHT_CLOSE, 0);
}

class CFeaturesSummary : public UiCtlInstance {
public:
    // The text is built again when the kind or the account's features change. Setting the kind
    // already shown does nothing.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case VN_FEATURES_MSG_USED_UP:
                ASSERT(result);
                *(uint32_t *)result = VnFeaturesUsedUp();
                return 0;
            case VN_FEATURES_MSG_SET_KIND:
                if ((uint32_t)(uintptr_t)data != m_kind) {
                    m_kind = (uint32_t)(uintptr_t)data;
                    Fill();
                }
                return 0;
            case ACCOUNT_UI_MSG_FEATURE:
                Fill();
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        // Whoever creates the summary must pass this style.
        ASSERT(FrameTestStyles(m_frameId, VN_FEATURES_STYLE_INCLUDE_ALL) &&
            "FrameTestStyles(m_frameId, ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_ALL)");
        // The text control starts without a text; Fill supplies it before the first feature
        // message can be received.
        const CodedString * none = nullptr;
        FrameCreate(m_frameId, SUMMARY_TEXT_STYLES, SM_CHILD_TEXT, CtlTextMlProc, (void *)&none, nullptr);
        Fill();
        FrameSubscribeMsg(m_frameId, ACCOUNT_UI_MSG_FEATURE);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameMeasure(FrameGetChild(m_frameId, SM_CHILD_TEXT), measure.answer, { measure.width, measure.height });
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, SM_CHILD_TEXT), { 0, 0 }, { layout.width, layout.height });
    }

private:
    // Builds the whole text from the counts as they are now. Nothing but the kind is kept between
    // calls.
    void Fill () {
        CtlTextSetCodedText(FrameGetChild(m_frameId, SM_CHILD_TEXT), VnFeaturesSummaryText(m_kind));
    }
    uint32_t m_kind = VN_FEATURES_KIND_NONE;
};

} // namespace

// The same comparison as SameName. The confirmation dialog enables its OK button by it; since the
// page opens the dialog only for a non-empty name, an empty edit box does not match.
bool VnAcctNameRetyped (const wchar_t name[], const wchar_t typed[]) {
    return StrCmp(name, typed, VN_ACCT_NAME_CHARS) == 0;
}

// True only when no unlock type has a count left; one type with a count is enough for false.
bool VnFeaturesUsedUp () {
    for (uint32_t type = 0; type < VN_ACCOUNT_UNLOCK_TYPES; ++type)
        if (UiAccountFeatureGetCount(type))
            return false;
    return true;
}

const CodedString * VnFeaturesSummaryText (uint32_t kind) {
    uint32_t types[VN_ACCOUNT_UNLOCK_TYPES];
    unsigned count = 0;
    // Counts down, so types holds the highest type first. The test comes before the decrement,
    // which lets the unsigned index reach 0 without wrapping inside the loop.
    for (uint32_t type = VN_ACCOUNT_UNLOCK_TYPES; type-- > 0;)
        if (UiAccountFeatureGetCount(type))
            types[count++] = type;
    const uint32_t highlighted = HighlightedType(kind);
    // Built in a buffer of our own: the joins nest one text in the next.
    TArray<wchar_t> list;
    if (!count)
        TextEncodeToBuffer(&list, TEXT_NONE);
    else if (count == 1)
        TextAppendCoded(&list, FeatureText(types[0], types[0] == highlighted));
    else {
        // The list is built from its end. With counts for types 0, 2 and 3, types is {3, 2, 0}:
        // the last two are joined first as 2 and 0, then the loop puts 3 in front, giving 3, 2, 0.
        TArray<wchar_t> later;
        TArray<wchar_t> earlier;
        TextAppendCoded(&later, FeatureText(types[count - 1], types[count - 1] == highlighted));
        TextAppendCoded(&earlier, FeatureText(types[count - 2], types[count - 2] == highlighted));
        // With exactly two features the pair is the whole list and takes its own text; with more
        // it is the tail of a longer one.
        TextEncodeToBufferV(&list, count == 2 ? TEXT_TWO : TEXT_LAST_TWO, 10, earlier.Ptr(), 11, later.Ptr(), 0);
        // Starts at the third entry from the end and works to the front. With a count of 2 the
        // body does not run.
        for (unsigned i = count - 2; i-- > 0;) {
            TArray<wchar_t> rest;
            // The text so far is copied out, because list is both a part of the new text and the
            // buffer it is written to.
            rest.AddRange(list.Ptr(), list.Count());
            earlier.Clear();
            TextAppendCoded(&earlier, FeatureText(types[i], types[i] == highlighted));
            TextEncodeToBufferV(&list, TEXT_JOIN, 10, earlier.Ptr(), 11, rest.Ptr(), 0);
        }
    }
    return TextEncode(TEXT_LINE, 10, list.Ptr(), 0);
}

// The creation parameter must be a VnAcctNameEntry with a non-null name. It need not outlive the
// creation.
uint32_t VnAcctNameEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CNameEntry>(hdr, data, result);
}

// The parent has to handle VN_PAGE_NOTIFY_CLOSE: the page asks to be closed on exit and on success
// and does not destroy itself.
uint32_t VnAcctNameSetProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAcctNamePage>(hdr, data, result);
}

uint32_t VnAccountFeaturesSummaryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CFeaturesSummary>(hdr, data, result);
}
