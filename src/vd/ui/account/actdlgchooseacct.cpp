// The game-account choice and the security-code dialog (see actlogin.h): the login
// library's side steps of a login.
#include "vd/ui/account/actlogin.h"
#include "vd/ui/account/actlocal.h"
#include <cmath>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/vendor/vnlist.h"
#include "vd/ui/ui.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilocal.h"

namespace {

// A list item's notifications: pressed, or pressed twice (choose at once).
const uint32_t ITEM_NOTIFY_PRESSED = 7;
const uint32_t ITEM_NOTIFY_DOUBLE  = 8;

const uint32_t LIST_VIEW_STYLES = 0x20000;
const uint32_t LIST_PAGE_STYLES = 0x18000;
const uint32_t BUTTON_STYLES    = 0x20100;
const uint32_t NAME_STYLES      = 0x20300;
const uint32_t NAME_DRAW_FLAGS  = 64;
const uint32_t NAME_COLOR       = 0xFFF0F0F0;
const uint32_t NAME_COLOR_SELECTED = 0xFFFFEAB8;
const uint32_t EXPLAIN_STYLES   = 0x100;
const float    BUTTON_MIN_WIDTH = 100;
// Every item answers this height whatever its name. OnLayout insets both children by 2 at top and
// bottom, so a 32 high item gives them 28.
const float    ITEM_HEIGHT      = 32;
const TextId   TEXT_EXPLAIN = 88097, TEXT_CANCEL = 24, TEXT_CHOOSE = 173;
const uint32_t CHILD_EXPLAIN = 0;
// Set once by Choose and cleared nowhere in the class, so one dialog can hand out only one choice.
const uint32_t FLAG_TRANSACTION_ISSUED = 0x2;
const unsigned URL_ACCOUNTS = 10;
const uint32_t ITEM_CHILD_HIGHLIGHT = 0, ITEM_CHILD_NAME = 1;

// Hands one child its part of the rectangle. The rectangle goes on by pointer and the layouts
// reuse the same one from call to call, so the order of the Place calls is part of the layout. A
// zero child is skipped and leaves the rectangle as it was.
void Place (FrameId child, uint32_t flags, FrameRectF * rect, float minWidth = 0) {
    if (!child)
        return;
    FrameMarginsParams params = {};
    // A width of 0 means no minimum, and FrameSetMargins then gets a null parameter block. The
    // dialog buttons pass 100 and get the INPUT_WIDTH_MIN block.
    if (minWidth) {
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.width = minWidth;
    }
    FrameSetMargins(child, flags, rect, minWidth ? &params : nullptr);
}

//===========================================================================
// A game account in the list
//===========================================================================
class CAccountItem : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The data of the create message points to the creation argument, not to the name itself,
        // hence the extra dereference. The argument is the names[i] pointer that the dialog gave
        // to CtlFrameListAddItem.
        const wchar_t * name = *(const wchar_t * const *)data;
        const FrameId highlight = FrameCreate(m_frameId, 0, ITEM_CHILD_HIGHLIGHT, UiCtlAnimSelectionProc, nullptr,
            nullptr);
        // The highlight and the label overlap in OnLayout, so the highlight gets a layer of its
        // own.
        FrameSetLayer(highlight, -1);
        FrameShow(highlight, false);
        CtlTextCreateParam param = { nullptr };
        const FrameId label = FrameCreate(m_frameId, NAME_STYLES, ITEM_CHILD_NAME, CtlTextProc, &param, nullptr);
        // The name is the library's text, shown as it stands.
        wchar_t text[ACT_GAME_ACCOUNT_CHARS];
        // A null name becomes an empty text. UpdateButton takes an empty text for no choice and
        // keeps the Choose button off.
        StrCopy(text, name ? name : L"", ARRSIZE(text));
        CtlTextSetText(label, text);
        FrameSendMsg(label, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)NAME_DRAW_FLAGS, nullptr);
        // Gives the label its plain colour and hides the highlight. It looks the children up by
        // code, so it has to come after both are created.
        SetSelected(false);
    }
    // Only button 0 pressed over the item counts. Bit 0 of the flag tells the second press of a
    // pair from a single one. The list passes the notification on wrapped in one of its own, which
    // the dialog unpacks in its OnChildNotify.
    void OnButtonDown (void * data) override {
        const FrameMouseMsg & press = *(const FrameMouseMsg *)data;
        if (press.button == 0 && press.over)
            FrameNotifyParent(m_frameId, (press.flag & 1) ? ITEM_NOTIFY_DOUBLE : ITEM_NOTIFY_PRESSED, 0, 0);
    }
    // In an item of 200 by 32 the highlight gets 200 by 28 at (0, 2) and the name 192 by 28 at (4,
    // 2), so the highlight reaches 4 past the text on both sides.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (const FrameId highlight = FrameGetChild(m_frameId, ITEM_CHILD_HIGHLIGHT))
            FrameSetRect(highlight, { 0, 2 }, { layout.width, layout.height - 4 });
        if (const FrameId name = FrameGetChild(m_frameId, ITEM_CHILD_NAME))
            FrameSetRect(name, { 4, 2 }, { layout.width - 8, layout.height - 4 });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, ITEM_HEIGHT };
    }
    // The selection shows in two ways that must change together, the label's colour and the
    // highlight's visibility. The list's select and unselect messages arrive here through
    // AccountItemPre.
    void SetSelected (bool selected) {
        uint32_t color = selected ? NAME_COLOR_SELECTED : NAME_COLOR;
        FrameSendMsg(FrameGetChild(m_frameId, ITEM_CHILD_NAME), CTLTEXT_MSG_COLOR, &color, nullptr);
        FrameShow(FrameGetChild(m_frameId, ITEM_CHILD_HIGHLIGHT), selected);
    }
};

// Takes the messages that have no method in CAccountItem. True reports a message as handled, while
// false leaves it to the normal handling of the instance.
bool AccountItemPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    *answer = 0;
    switch (hdr.msgId) {
        // Two neighbouring message ids share one branch: UNSELECT itself passes false to
        // SetSelected, and UNSELECT + 1 passes true.
        case CTL_FLIST_ITEM_MSG_UNSELECT:
        case CTL_FLIST_ITEM_MSG_UNSELECT + 1:
            static_cast<CAccountItem *>(UiCtlInstanceGet(hdr))->SetSelected(hdr.msgId != CTL_FLIST_ITEM_MSG_UNSELECT);
            return true;
        // The item keeps no copy of its name and answers with the text of its label. SelectedName
        // reads the player's choice through this message, so the label must hold the plain account
        // name and nothing added to it.
        case VN_ITEM_MSG_GET_TEXT: {
            TArray<wchar_t> * out = (TArray<wchar_t> *)data;
            ASSERT(out);
            CtlTextGetText(FrameGetChild(hdr.frameId, ITEM_CHILD_NAME), out);
            return true;
        }
        default:
            return false;
    }
}

//===========================================================================
// The choice
//===========================================================================
FrameId ListPage (FrameId frame) {
    // The items live in the page inside the scrolling view, not in the view itself. Without a view
    // the answer is 0, and SelectedName tests for that.
    const FrameId view = FrameGetChild(frame, ACTCHOOSE_CHILD_LIST);
    return view ? CtlViewGetPage(view) : 0;
}

class ActDlgChooseAccount : public UiCtlInstance {
public:
    uint32_t        m_flags = 0;
    // A member and not a local, because Choose passes the address of its buffer to the parent in a
    // notification.
    TArray<wchar_t> m_chosen;

    void OnCreate (void *) override {
        const FrameId frame = m_frameId;
        const wchar_t * explain = TextFromId(TEXT_EXPLAIN);
        FrameCreate(frame, EXPLAIN_STYLES, CHILD_EXPLAIN, CtlTextMlProc, &explain, nullptr);
        ActCreateButton(frame, BUTTON_STYLES, ACTCHOOSE_CHILD_CANCEL, TextFromId(TEXT_CANCEL), nullptr);
        ActCreateButton(frame, BUTTON_STYLES, ACTCHOOSE_CHILD_CHOOSE, TextFromId(TEXT_CHOOSE), nullptr);
        const FrameId view = FrameCreate(frame, LIST_VIEW_STYLES, ACTCHOOSE_CHILD_LIST, UiCtlViewProc, nullptr,
            nullptr);
        FrameAddClass(view, UiCtlBorderProc, 0);
        // The list is the page of the scroll view. This call names its procedure, and
        // CtlViewGetPage below yields the frame to which the items are added.
        CtlViewSetPageParams(view, { LIST_PAGE_STYLES, CtlFrameListSelProc, nullptr });
        const FrameId page = CtlViewGetPage(view);
        uintptr_t count = 0;
        const wchar_t * const * names = nullptr;
        NetCliGetGameAccountList(&count, &names);
        // A null table counts as an empty list whatever count was reported, so the loop below does
        // not index it.
        if (!names)
            count = 0;
        // The item id is the index in the library's table. Sorting moves the items but leaves the
        // ids alone.
        for (uintptr_t i = 0; i < count && page; ++i)
            CtlFrameListAddItem(page, 0, (uint32_t)i, ActDlgChooseAccountItemProc, (void *)names[i]);
        if (page && count) {
            CtlFrameListSetSortFunc(page, VnCompareItemText);
            FrameId first = 0;
            uint32_t firstId = 0;
            // After the sort the top item can have any id: if the second name sorts first, firstId
            // is 1. So the list is asked for its first item instead of assuming id 0.
            CtlFrameListGetRelativeItem(page, CTL_FLIST_REL_FIRST, 0, &first, &firstId);
            // The frame decides whether there is a first item. The id cannot, because 0 is also
            // the id of the first account.
            if (first)
                CtlFrameListSelect(page, firstId);
            // Runs even when nothing was selected, and the empty name then turns the button off.
            UpdateButton();
        }
        else {
            // With nothing to choose, only the Choose button is disabled. Cancel stays as the way
            // out.
            LogMsg(1, "No game account to choose from");
            FrameEnable(FrameGetChild(frame, ACTCHOOSE_CHILD_CHOOSE), false);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case CHILD_EXPLAIN:
                // Only a click with value1 of 1 opens the accounts page, and the security dialog
                // applies the same test to its link.
                if (notify.notifyId == CTL_TEXTML_NOTIFY_CLICKED && notify.value1 == 1)
                    UiOpenUrl(URL_ACCOUNTS);
                break;
            case ACTCHOOSE_CHILD_LIST:
                // The button depends on which name is selected, so each change of selection
                // evaluates it again. An item's own notification arrives as CTL_FLIST_NOTIFY_ITEM
                // with value1 pointing to the inner message, and value1 is tested before it is
                // read. A double press sends a click to the Choose button, so it takes the
                // button's path and does not call Choose directly.
                if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED)
                    UpdateButton();
                else if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM && notify.value1
                    && ((const FrameNotifyMsg *)notify.value1)->notifyId == ITEM_NOTIFY_DOUBLE)
                    FrameSendMsg(FrameGetChild(m_frameId, ACTCHOOSE_CHILD_CHOOSE), CTLBTN_MSG_CLICK, nullptr, nullptr);
                break;
            case ACTCHOOSE_CHILD_CHOOSE:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Choose();
                break;
            case ACTCHOOSE_CHILD_CANCEL:
                // The dialog only reports the cancel and does not destroy itself, so closing it is
                // up to the parent.
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ACTCHOOSE_NOTIFY_CANCELLED, 0, 0);
                break;
            default:
                break;
        }
    }
    // Here y grows upward: y1 is the top edge and y0 the bottom. The explanation takes its place
    // at the top, the buttons share a row, and the list gets what remains between them.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId frame = m_frameId;
        const float t = FrameGetTextHeight(frame);
        FrameRectF rect = { 0, 0, layout.width, layout.height };
        Place(FrameGetChild(frame, CHILD_EXPLAIN), 0x130, &rect);
        rect.y1 -= t;
        // The buttons are placed in a copy, so the list keeps the full width and loses only the
        // height of the button row.
        FrameRectF buttons = rect;
        Place(FrameGetChild(frame, ACTCHOOSE_CHILD_CANCEL), 0x89, &buttons, BUTTON_MIN_WIDTH);
        Place(FrameGetChild(frame, ACTCHOOSE_CHILD_CHOOSE), 0x89, &buttons, BUTTON_MIN_WIDTH);
        // Starts at zero, so without a cancel button no height is reserved. A measured height of
        // 24 raises the bottom of the list from 0 to 24.
        FrameSizeF button = { 0, 0 };
        if (const FrameId cancel = FrameGetChild(frame, ACTCHOOSE_CHILD_CANCEL))
            FrameMeasure(cancel, &button, { layout.width, 0 });
        rect.y0 += button.h;
        Place(FrameGetChild(frame, ACTCHOOSE_CHILD_LIST), 0x60, &rect);
    }

    // The selected item's name, empty for none.
    void SelectedName (TArray<wchar_t> * name) {
        // Cleared first, so that without a page or a selection only the terminator added below
        // remains.
        name->Clear();
        const FrameId page = ListPage(m_frameId);
        uint32_t itemId = 0;
        if (page && CtlFrameListGetSelection(page, &itemId))
            FrameSendMsg(CtlFrameListGetItemFrameId(page, itemId), VN_ITEM_MSG_GET_TEXT, name, nullptr);
        // Adds a terminator only if the text does not already end in one. Afterwards there is at
        // least one element, which lets callers read element 0 and take Count() - 1 as the length:
        // "Ab" without its zero goes from 2 elements to 3.
        if (!name->Count() || (*name)[name->Count() - 1])
            name->Add(0);
    }

    // The button is on only while no choice was issued, a non-empty name is selected and that name
    // does not match the current account's.
    void UpdateButton () {
        const FrameId button = FrameGetChild(m_frameId, ACTCHOOSE_CHILD_CHOOSE);
        if (m_flags & FLAG_TRANSACTION_ISSUED) {
            FrameEnable(button, false);
            return;
        }
        TArray<wchar_t> name;
        SelectedName(&name);
        bool enable = name[0] != 0;
        // With no current account data, or with an empty name in it, any non-empty selection will
        // do.
        const CharCliAcctNameData * current = CharCliGetAcctNameData();
        if (enable && current && current->name[0])
            enable = StrCmp(name.Ptr(), current->name, name.Count() - 1) != 0;
        FrameEnable(button, enable);
    }

    // The order matters: the name is stored, the flag set and the button turned off before the
    // parent hears of it. Whatever the parent does in response, the dialog is already in its final
    // state.
    void Choose () {
        ASSERT(!(m_flags & FLAG_TRANSACTION_ISSUED));
        SelectedName(&m_chosen);
        m_flags |= FLAG_TRANSACTION_ISSUED;
        UpdateButton();
        FrameNotifyParent(m_frameId, ACTCHOOSE_NOTIFY_CHOSEN, (uintptr_t)m_chosen.Ptr(), 0);
    }
};

//===========================================================================
// The security code
//===========================================================================
const uint32_t SECURITY_EXPLAIN = 0, SECURITY_LINK = 1, SECURITY_LABEL = 2;
const uint32_t CODE_STYLES = 0xC00100, SEND_STYLES = 0x24100, CANCEL_STYLES = 0x22100;
const TextId   TEXT_SECURITY_KIND4 = 99707, TEXT_SECURITY = 88922, TEXT_SECURITY_LINK = 100278,
               TEXT_SECURITY_LABEL = 100276, TEXT_SECURITY_REMEMBER = 100277, TEXT_SEND = 173;
// The one kind with an explanation of its own. Every other value gets the general text.
const uint32_t SECURITY_KIND_ALT = 4;
// Counts the terminator, so at most 15 characters of the code are passed on.
const unsigned CODE_BUFFER_CHARS = 16;
const float    SECURITY_WIDTH = 400, SECURITY_HEIGHT = 200, CODE_MIN_WIDTH = 100;
const unsigned URL_CHARS = 256;

// Asks for the code in the middle of a running login. Send gives the code to the library, and the
// login result that follows closes the dialog. The closing notification carries 1 for the player's
// cancel and 0 for a result that arrived.
class CSecurityCode : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The kind travels as the pointer value of the creation argument, so it is cast and not
        // followed.
        const uint32_t kind = (uint32_t)(uintptr_t)*(void * const *)data;
        const FrameId frame = m_frameId;
        // OnNetEvent depends on this subscription to learn of the login result.
        FrameSubscribeMsg(frame, FRAME_MSG_POSTED_EVENT);
        const wchar_t * explain = TextFromId(kind == SECURITY_KIND_ALT ? TEXT_SECURITY_KIND4 : TEXT_SECURITY);
        FrameCreate(frame, 0, SECURITY_EXPLAIN, CtlTextMlProc, &explain, nullptr);
        char address[URL_CHARS];
        UrlGet(URL_ACCOUNTS, ARRSIZE(address), address);
        wchar_t wide[URL_CHARS];
        // The address comes as UTF-8 but goes into the encoded text as a wide string parameter,
        // hence the conversion.
        StrFromUtf8(wide, address, ARRSIZE(wide));
        const wchar_t * link = TextEncode(TEXT_SECURITY_LINK, TEXT_PARAM_STR_FIRST, wide, 0);
        FrameCreate(frame, 0, SECURITY_LINK, CtlTextMlProc, &link, nullptr);
        CtlTextCreateParam label = { TextFromId(TEXT_SECURITY_LABEL) };
        FrameCreate(frame, 0, SECURITY_LABEL, CtlTextProc, &label, nullptr);
        const FrameId code = FrameCreate(frame, CODE_STYLES, ACTSECURITY_CHILD_CODE, UiCtlEditBoxProc, nullptr,
            nullptr);
        FrameSendMsg(code, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(ACT_SECURITY_CODE_CHARS + 1), nullptr);
        const FrameId remember = ActCreateButton(frame, CTLBTN_STYLE_CHECKBOX, ACTSECURITY_CHILD_REMEMBER,
            TextFromId(TEXT_SECURITY_REMEMBER), nullptr);
        FrameSendMsg(remember, CTLBTN_MSG_SET_CHECKED, (void *)1, nullptr);
        ActCreateButton(frame, SEND_STYLES, ACTSECURITY_CHILD_SEND, TextFromId(TEXT_SEND), nullptr);
        ActCreateButton(frame, CANCEL_STYLES, ACTSECURITY_CHILD_CANCEL, TextFromId(TEXT_CANCEL), nullptr);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Lets through button clicks from any child and text clicks from codes 0 and 1, the
        // explanation and the link. The range test relies on those two having the lowest codes.
        // The explanation and the check box pass the test but have no case below, so their clicks
        // end in the default.
        if (notify.notifyId != CTLBTN_NOTIFY_CLICKED && !(notify.childCode <= SECURITY_LINK
            && notify.notifyId == CTL_TEXTML_NOTIFY_CLICKED))
            return;
        switch (notify.childCode) {
            case SECURITY_LINK:
                if (notify.value1 == 1)
                    UiOpenUrl(URL_ACCOUNTS);
                break;
            case ACTSECURITY_CHILD_SEND: {
                // Disabled at once, so one dialog sends the code only once.
                FrameEnable(notify.childId, false);
                wchar_t code[CODE_BUFFER_CHARS] = {};
                // The size of the buffer goes in as the message data and the text comes back
                // through the result pointer. The zeroed buffer and the forced last zero keep the
                // string terminated whatever the edit box writes within that size.
                FrameSendMsg(FrameGetChild(m_frameId, ACTSECURITY_CHILD_CODE), CTL_EDIT_MSG_GET_TEXT,
                    (void *)(uintptr_t)CODE_BUFFER_CHARS, code);
                code[CODE_BUFFER_CHARS - 1] = 0;
                uint32_t remember = 0;
                FrameSendMsg(FrameGetChild(m_frameId, ACTSECURITY_CHILD_REMEMBER), CTLBTN_MSG_IS_CHECKED, nullptr,
                    &remember);
                // The outcome is not known here. It arrives later as the posted login result in
                // OnNetEvent.
                NetCliLoginSecondaryAuth((uintptr_t)code, remember);
                break;
            }
            case ACTSECURITY_CHILD_CANCEL:
                FrameEnable(notify.childId, false);
                FrameNotifyParent(m_frameId, ACTSECURITY_NOTIFY_CLOSED, 1, 0);
                break;
            default:
                break;
        }
    }
    void OnNetEvent (void * data) override {
        const FrameMsgPostedEvent & posted = *(const FrameMsgPostedEvent *)data;
        // Any login result closes the dialog, whether it is a success or an error. The payload is
        // not read here, and events with a non-zero key are ignored.
        if (!posted.key && posted.code == NET_RESULT_LOGIN)
            FrameNotifyParent(m_frameId, ACTSECURITY_NOTIFY_CLOSED, 0, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId frame = m_frameId;
        Centre();
        const float t = FrameGetTextHeight(frame);
        FrameRectF rect = { 0, 0, layout.width, layout.height };
        // The column is placed from the top down by lowering y1 between the calls. With a height
        // of 200 and a text height of 16 the explanation starts at 184.
        rect.y1 -= t;
        Place(FrameGetChild(frame, SECURITY_EXPLAIN), 0x114, &rect);
        rect.y1 -= 2 * t;
        Place(FrameGetChild(frame, SECURITY_LABEL), 0x114, &rect);
        rect.y1 -= 1;
        Place(FrameGetChild(frame, ACTSECURITY_CHILD_CODE), 0x114, &rect, CODE_MIN_WIDTH);
        rect.y1 -= t / 2;
        Place(FrameGetChild(frame, ACTSECURITY_CHILD_REMEMBER), 0x114, &rect);
        // The buttons start again from the whole area, independent of what the column above has
        // used up.
        FrameRectF buttons = { 0, 0, layout.width, layout.height };
        Place(FrameGetChild(frame, ACTSECURITY_CHILD_CANCEL), 0x89, &buttons, BUTTON_MIN_WIDTH);
        Place(FrameGetChild(frame, ACTSECURITY_CHILD_SEND), 0x89, &buttons, BUTTON_MIN_WIDTH);
        FrameRectF link = { t, t, layout.width, layout.height };
        Place(FrameGetChild(frame, SECURITY_LINK), 5, &link);
    }
    void OnMeasure (void * data) override {
        *((const FrameMsgMeasure *)data)->answer = { SECURITY_WIDTH, SECURITY_HEIGHT };
    }

    // The dialog has no place in the screen's form: it takes the size it measures, in the
    // middle of the screen.
    void Centre () {
        FrameSizeF root, size, now;
        FrameGetRootSize(&root);
        // The size comes from the dialog's own OnMeasure, so it is 400 by 200.
        FrameMeasure(m_frameId, &size, root);
        FramePointF centre, position;
        // The position given to FrameSetRect is relative to the parent, so the middle of the root
        // is first mapped into the parent's coordinates. If the parent fills a 1280 by 720 root
        // from its origin, the corner becomes (640 - 200, 360 - 100), which is (440, 260).
        FrameMapPointBetween(&centre, 0, { root.w / 2, root.h / 2 }, FrameGetParent(m_frameId));
        const FramePointF at = { centre.x - size.w / 2, centre.y - size.h / 2 };
        // Called from OnLayout, so the rectangle is set only if it is more than half a unit off.
        // Without the test each layout would set it again and could bring on the next one.
        FrameGetRects(m_frameId, &position, &now, nullptr, nullptr);
        if (std::fabs(position.x - at.x) > 0.5f || std::fabs(position.y - at.y) > 0.5f
            || std::fabs(now.w - size.w) > 0.5f || std::fabs(now.h - size.h) > 0.5f)
            FrameSetRect(m_frameId, at, size);
    }
};

} // namespace

// Creates the items of the list in ActDlgChooseAccount::OnCreate. Its creation argument is the
// account name as a wide string pointer.
uint32_t ActDlgChooseAccountItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAccountItem, AccountItemPre>(hdr, data, result);
}

uint32_t ActDlgChooseAccountProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<ActDlgChooseAccount>(hdr, data, result);
}

uint32_t ActDlgSecurityCodeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSecurityCode>(hdr, data, result);
}

// A second entry to the same dialog, which behaves exactly as through ActDlgSecurityCodeProc.
uint32_t ActDlgSecurityCodeEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return ActDlgSecurityCodeProc(hdr, data, result);
}
