// The account editing wizard (see account.h): a menu by account type that leads to the
// account management web page, or the account's content list.
#include "vd/ui/account/account.h"
#include "vd/ui/account/actwizard.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frametext.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/ui.h"
#include "vd/ui/uitip.h"

namespace {

// The values double as bit numbers in the 32-bit row masks MENUS and CONTENTS, so a new state must
// stay below 32.
const int STATE_DEFAULT = 15, STATE_CONTENT = 16, STATE_MV_COIN = 18, STATE_MV_COIN2 = 19, STATE_LORRIMEL = 21,
          STATE_NO_CONTENT = 23;
// A menu choice's next link: any state but the menu's, which the wizard never enters.
const int STATE_CHOSEN = 0;
const uint32_t CHOICE_STYLES = 0x40000;
const unsigned EXPLAIN_TEXT_STYLE = 8;
const unsigned EXPLAIN_ART = 8;
const unsigned URL_ACCOUNT = 17, URL_EXPLAIN = 34;
const float    FADE_SECONDS = 0.25f;
const uint32_t ROW_BOTTOM_BAR = 3, ROW_EXPLAIN = 17, ROW_BORDER = 22;

// The explanation above the menu: a text control with the label 136. The style and the panel art
// need an existing frame, so they are applied on the created message rather than with the base
// class.
uint32_t ActEditTypeExplainProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ActWizardBase(data, CtlTextProc, 136, 0);
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_CREATED) {
        FrameSetTextStyle(hdr.frameId, EXPLAIN_TEXT_STYLE);
        FrameAddClass(hdr.frameId, ActPanelArtProc, EXPLAIN_ART);
    }
    return FrameDefProc(hdr, data, result);
}

// The shared body of the three menu buttons, which differ only in their label. What a click does
// is decided by the child code in CActEdit::OnChildNotify.
uint32_t Choice (const FrameMsgHdr & hdr, void * data, void * result, TextId label) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ActWizardBase(data, UiCtlBtnProc, label, CHOICE_STYLES);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}
uint32_t ActEditTypeAccountNameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return Choice(hdr, data, result, 137);
}
uint32_t ActEditTypePasswordProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return Choice(hdr, data, result, 140);
}
uint32_t ActEditTypeAddressProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return Choice(hdr, data, result, 138);
}

uint32_t ActEditBorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = UiCtlBorderProc;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
    return FrameDefProc(hdr, data, result);
}

// A text with links; CActEdit::OnChildNotify opens the explanation page when link 1 of it is
// clicked.
uint32_t LorrimelExplainProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ActWizardBase(data, CtlTextMlProc, 41047, 0);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// One bit per state that shows the menu: 15, 18, 19 and 21 give 0x2C8000. A new menu state has to
// be added here or its buttons and Next would not be among its rows.
const uint32_t MENUS = (1u << STATE_DEFAULT) | (1u << STATE_MV_COIN) | (1u << STATE_MV_COIN2) | (1u << STATE_LORRIMEL);
const uint32_t CONTENTS = (1u << STATE_CONTENT) | (1u << STATE_NO_CONTENT);
// Each row names the states that show it by a mask. The account-name choice belongs to the default
// menu alone, while the content panel appears in both content states and in no menu.
const ActWizardRow s_rows[] = {
    { ROW_BOTTOM_BAR, L"BottomBar", ActCreateBottomBarProc, ACT_WIZARD_ALL_STATES, -1, false, false, false },
    { ACTEDIT_ROW_CANCEL, L"BtnCancel", ActBtnCancelProc, MENUS | CONTENTS, 1, false, false, false },
    { ACTEDIT_ROW_NEXT, L"BtnNext", ActBtnNextProc, MENUS, 1, false, true, false },
    { ACTEDIT_ROW_TITLE, L"TopBarText", UiCtlTitleProc, ACT_WIZARD_ALL_STATES, 1, false, false, false },
    { ROW_EXPLAIN, L"TypeExplainText", ActEditTypeExplainProc, MENUS, -1, false, false, true },
    { ACTEDIT_ROW_ACCOUNT_NAME, L"TypeAccountNameBtn", ActEditTypeAccountNameProc, 1u << STATE_DEFAULT, 0, false,
      false, false },
    { ACTEDIT_ROW_PASSWORD, L"TypePasswordBtn", ActEditTypePasswordProc, MENUS, 0, false, false, false },
    { ACTEDIT_ROW_ADDRESS, L"TypeAddressBtn", ActEditTypeAddressProc, MENUS, 0, false, false, false },
    { ROW_BORDER, L"Border", ActEditBorderProc, MENUS | (1u << STATE_CONTENT), 0, false, false, false },
    { ACTEDIT_ROW_EXPLAIN_LINK, L"LorrimelExplain", LorrimelExplainProc, MENUS, 1, false, false, false },
    { ACTEDIT_ROW_CONTENT, L"Content", ActEdContentProc, CONTENTS, 0, false, false, true },
};

// What Refresh sets beside the rows: the title text and the form name of a state.
struct StateRow {
    int             state;
    TextId          title;
    const wchar_t * form;
};
// Holds a row for each state ActEditStartState can return. For a state without a row Refresh would
// leave the title and the form name as they were.
const StateRow s_states[] = {
    { STATE_DEFAULT, 149, L"ActEdit-TypeDefault" },
    { STATE_CONTENT, 47370, L"ActEdit-Base" },
    { STATE_MV_COIN, 151, L"ActEdit-TypeMvCoin" },
    { STATE_MV_COIN2, 150, L"ActEdit-TypeMvCoin" },
    { STATE_LORRIMEL, 153, L"ActEdit-TypeLorrimel" },
    { STATE_NO_CONTENT, 154, L"ActEdit-Base" },
};

// The wizard stays in the state it started with. Choosing a menu entry only sets the next state,
// which makes Next available; Next then opens the account page in the browser.
class CActEdit : public UiCtlInstance {
public:
    // Public because EditPre reads the current state from outside the class.
    UiInterfaceState m_state { ACTEDIT_STATES };

    bool HasNext () const {
        return m_state.GetNextState() != UiInterfaceState::NONE;
    }

    // Brings the rows, the title and the form name in line with the state; to be called after each
    // change of the state or the next state.
    void Refresh () {
        const int state = m_state.GetState();
        ASSERT(m_state.ValidateState(state));
        ActWizardRefresh(m_frameId, s_rows, ARRSIZE(s_rows), state, HasNext());
        for (const StateRow & row : s_states)
            if (row.state == state) {
                // Looked up only after ActWizardRefresh has handled the rows, of which the title
                // is one.
                if (const FrameId title = FrameGetChild(m_frameId, ACTEDIT_ROW_TITLE))
                    CtlTextSetCodedText(title, TextFromId(row.title));
                FrameSetName(m_frameId, row.form);
            }
    }

    void OnCreate (void *) override {
        const uint32_t styles = FrameTestStyles(m_frameId, ACTEDIT_STYLE_NO_CONTENT);
        // The style bit outranks the account type, so a caller that sets it gets the no-content
        // state for every type.
        m_state.SetState(ActEditStartState(styles, NetCliGetAccountType()));
        Refresh();
    }

    // The parent is told at once, while the frame is still fading for a quarter of a second and
    // destroys itself at the end of that.
    void Close () {
        FrameFade(m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_FLAG_DESTROY);
        FrameNotifyParent(m_frameId, ACTEDIT_NOTIFY_CLOSED, 0, 0);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const uint32_t id = notify.notifyId;
        const int state = m_state.GetState();
        switch (notify.childCode) {
            case ACTEDIT_ROW_ACCOUNT_NAME:
            case ACTEDIT_ROW_PASSWORD:
            case ACTEDIT_ROW_ADDRESS:
                if (id == CTLBTN_NOTIFY_CLICKED) {
                    // All three choices set the same value, so which one was clicked is not kept.
                    // It matters only that it differs from NONE.
                    m_state.SetNextState(STATE_CHOSEN);
                    // Without this the Next row would not learn that HasNext has turned true.
                    Refresh();
                }
                break;
            case ACTEDIT_ROW_NEXT:
                if (id == CTLBTN_NOTIFY_CLICKED)
                    UiOpenUrl(URL_ACCOUNT);
                break;
            case ACTEDIT_ROW_EXPLAIN_LINK:
                if (id == CTL_TEXTML_NOTIFY_CLICKED && notify.value1 == 1)
                    UiOpenUrl(URL_EXPLAIN);
                break;
            case ACTEDIT_ROW_CANCEL:
                if (id == CTLBTN_NOTIFY_CLICKED)
                    Close();
                break;
            case ACTEDIT_ROW_CONTENT:
                // The content panel's store link is passed up as a request for more content, and
                // only while a content state is shown.
                if (id == ACTEDCONTENT_NOTIFY_STORE && (state == STATE_CONTENT || state == STATE_NO_CONTENT))
                    FrameNotifyParent(m_frameId, ACTEDIT_NOTIFY_MORE_CONTENT, 0, 0);
                break;
            default:
                break;
        }
    }
};

// Answers the state query ahead of the normal handling. False hands the message on; true means it
// is done, with 0 as the answer.
bool EditPre (const FrameMsgHdr & hdr, void *, void * result, uint32_t * answer) {
    // Without an instance behind the frame there is no state to read, so the query is left to the
    // default handling.
    if (hdr.msgId != ACTEDIT_MSG_GET_STATE || !hdr.param || !*hdr.param)
        return false;
    ASSERT(result);
    *(int32_t *)result = static_cast<CActEdit *>(UiCtlInstanceGet(hdr))->m_state.GetState();
    *answer = 0;
    return true;
}

} // namespace

// Type 9 leads to STATE_MV_COIN, types 4 and 13 to STATE_MV_COIN2, type 8 to STATE_LORRIMEL. Types
// 10 and 12 skip the menu and open the content list; all others get the default menu.
int ActEditStartState (uint32_t styles, unsigned accountType) {
    if (styles & ACTEDIT_STYLE_NO_CONTENT)
        return STATE_NO_CONTENT;
    switch (accountType) {
        case 4:
        case 13:
            return STATE_MV_COIN2;
        case 8:
            return STATE_LORRIMEL;
        case 9:
            return STATE_MV_COIN;
        case 10:
        case 12:
            return STATE_CONTENT;
        default:
            return STATE_DEFAULT;
    }
}

uint32_t ActEditProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The base-class message is answered here, so the instance template never sees it and
    // ActScreenStyles alone decides the styles.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ActScreenStyles(data);
        return 0;
    }
    return UiCtlInstanceProc<CActEdit, EditPre>(hdr, data, result);
}
