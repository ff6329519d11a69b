// The player trade dialog (see gmtrade.h).
#include "vd/ui/game/trade/gmtrade.h"
#include <initializer_list>
#include <algorithm>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/comm/commcli.h"
#include "vd/item/itemcli.h"
#include "vd/trade/tradecli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/ui.h"

namespace {

// Runs the player trade dialog, from an invitation or an own start through offering and accepting
// to the end. The player's actions start requests at the trade client through Start, which notes
// the single pending transaction; the client's granted or refused message then brings
// EndTransaction, which moves the trade state, works on the queue of withdrawals and gives the
// controls back. Messages about the partner change the partner flags, which decide what is shown
// and whether accepting is possible. The invitation and the trade itself have different child
// controls, so much of the code first asks Past which of the two is up. Finish is the common way
// out: it informs the parent, posts a line, destroys the frame and plays a sound.
const uint32_t PARTNER_REOPENED   = 0x1;    // partner flags
const uint32_t PARTNER_SUBMITTED  = 0x2;
const uint32_t BUTTON_STYLES      = 0x20300;
const uint32_t WARNING_STYLES     = 0x294030;
const uint32_t WARN_COLOR         = 0xFFFC423B;
// Tested in the item data's flags by Accept: an item with this bit goes into the flagged part of
// the warning.
const uint32_t DATA_FLAG_WARN     = 0x40000000;
// Tested in the same flags by GmTradeBuildOfferList: an item with this bit is named together with
// its quantity.
const uint32_t DATA_FLAG_STACKS   = 0x80000;
const uint32_t CLOSE_TIMER        = 1;
// Arrange uses this both for each button's width and for the dialog's minimum width, which must
// hold three of them.
const float    BUTTON_WIDTH       = 100;
const unsigned REVOKE_GROWTH      = 64;

const TextId TEXT_LINE            = 2;
const TextId TEXT_LIST_SEPARATOR  = 9;
const TextId TEXT_DECLINE         = 19;
const TextId TEXT_CANCEL          = 24;
const TextId TEXT_CONFIRM         = 25;
const TextId TEXT_BACK            = 26;
const TextId TEXT_ACCEPT          = 35;
const TextId TEXT_TITLE           = 1099;
const TextId TEXT_PARTNER_GAVE    = 1100;
const TextId TEXT_PLAYER_GAVE     = 1101;
const TextId TEXT_REOPEN          = 1102;
const TextId TEXT_PARTNER_NOTICE  = 1103;
const TextId TEXT_PARTNER_OFFER   = 1104;
const TextId TEXT_PARTNER_CHANGED = 1105;
const TextId TEXT_PLAYER_OFFER    = 1106;
const TextId TEXT_SUBMIT          = 1107;
const TextId TEXT_INVITED         = 1108;
const TextId TEXT_VIEW            = 1109;
const TextId TEXT_WARN_CUSTOM     = 1110;
const TextId TEXT_ENDED           = 1113;
const TextId TEXT_WARN_MODIFIED   = 40466;
const TextId TEXT_PARTNER_ADDING  = 73528;
const TextId TEXT_WARN_FLAGGED    = 77619;
const TextId TEXT_WARN_END        = 77620;

#ifdef VD_TEST_BUILD
std::vector<uint32_t> & Sounds () {
    static std::vector<uint32_t> s_sounds;
    return s_sounds;
}
// Sent by GmTradeProbeForTests and answered with 1, which tells the caller that the probe was
// filled.
const uint32_t MSG_PROBE = 0x7FFFFFF0;
#endif

void PlaySound (uint32_t fileId) {
#ifdef VD_TEST_BUILD
    Sounds().push_back(fileId);
#endif
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    UiPlaySound(path, false);
}

// Asks the trade client's offer, not the cart on screen. The two differ while an add is pending,
// and the revocation code depends on that difference.
bool InOwnOffer (uint32_t item) {
    const TradeCliEntry * entries = nullptr;
    unsigned count = 0;
    uint32_t gold = 0;
    TradeCliGetOwnOffer(&entries, &count, &gold);
    for (unsigned i = 0; i < count; ++i)
        if (entries[i].itemId == item)
            return true;
    return false;
}

// The gold in the client's copy of the offer, which can differ from what the gold edit shows at
// the moment.
uint32_t OwnGold () {
    const TradeCliEntry * entries = nullptr;
    unsigned count = 0;
    uint32_t gold = 0;
    TradeCliGetOwnOffer(&entries, &count, &gold);
    return gold;
}

// Three members steer the dialog: m_tradeState is the stage reached, m_tradeTransaction the one
// request waiting for its answer, and m_revokeQueue the withdrawals still to be made.
// GM_TRADE_STATE_NONE is the invitation, before the player has chosen to view the trade.
class CTrade : public UiCtlInstance {
public:
    // Two switches in a row: the first answers queries even when the dialog is abandoned, the
    // second handles the trade client's messages and is not reached then.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        const uint32_t * words = (const uint32_t *)data;
        switch (hdr.msgId) {
            case FRAME_MSG_ACTIVATE:
                return 0;
            case GM_TRADE_MSG_VIEW:
                // Obeys the button's state: it is disabled while a cancel is pending, and gone
                // once the trade is shown, so in both cases the message does nothing.
                if (const FrameId view = FrameGetChild(m_frameId, GM_TRADE_CHILD_VIEW))
                    if (FrameIsEnabled(view))
                        View();
                return 0;
            case GM_TRADE_MSG_IS_OPEN:
                // An invitation counts as not open; every later state does, the final and closed
                // ones included.
                if (result)
                    *(uint32_t *)result = m_tradeState != GM_TRADE_STATE_NONE;
                return 0;
            case GM_TRADE_MSG_PARTNER:
                if (result)
                    *(uint32_t *)result = m_partner;
                return 0;
#ifdef VD_TEST_BUILD
            case MSG_PROBE:
                if (result) {
                    GmTradeProbe & probe = *(GmTradeProbe *)result;
                    probe.state = m_tradeState;
                    probe.transaction = m_tradeTransaction;
                    probe.partnerFlags = m_partnerFlags;
                    probe.partnerItems = m_partnerItems;
                    probe.revokeCount = m_revokeQueue.Count();
                    // Bounded by the probe's array as well as by the queue; revokeCount still
                    // gives the full length when the copy stops early.
                    for (unsigned i = 0; i < m_revokeQueue.Count() && i < ARRSIZE(probe.revoke); ++i)
                        probe.revoke[i] = m_revokeQueue[i];
                }
                return 1;
#endif
            default:
                break;
        }
        if (m_abandoned)
            return UiCtlInstance::OnMsg(hdr, data, result);
        switch (hdr.msgId) {
            case TRADE_UI_MSG_CLOSED:
                Ended();
                return 0;
            case TRADE_UI_MSG_FLAGS:
                // Noted even at the invitation, so that BuildTradeControls shows the right half of
                // the partner's display once the player views the trade.
                m_partnerFlags |= PARTNER_SUBMITTED;
                // An open warning lists items of the partner's earlier offer, so it must not be
                // confirmed for the new one.
                CloseWarning();
                if (Past()) {
                    UpdateAccept();
                    RefreshPartnerOffer();
                }
                return 0;
            case TRADE_UI_MSG_ENDED:
                Completed();
                return 0;
            case TRADE_UI_MSG_PARTNER_SIGNAL:
                CommCliPostText(COMM_CHANNEL_SYSTEM, TextEncode(TEXT_PARTNER_NOTICE, TEXT_PARAM_CODED_FIRST,
                    PartnerName(), 0));
                return 0;
            case TRADE_UI_MSG_PARTNER_CHANGED:
                // The reopened bit is never cleared again. Flags 0x2 become 0x1 here, and a new
                // submission makes them 0x3, which shows the modified warning over the partner's
                // cart.
                m_partnerFlags = (m_partnerFlags & ~PARTNER_SUBMITTED) | PARTNER_REOPENED;
                CloseWarning();
                if (Past()) {
                    // A change by the partner voids the player's acceptance but not the player's
                    // offer, so the state falls back by one step only.
                    if (m_tradeState == GM_TRADE_STATE_ACCEPTED)
                        m_tradeState = GM_TRADE_STATE_OFFERED;
                    RefreshPartnerOffer();
                    UpdateAccept();
                }
                return 0;
            case TRADE_UI_MSG_REQUEST_WAITING:
                if (!Past()) {
                    LogMsg(2, "Trade: final stage reported at the invitation: ignored");
                    return 0;
                }
                // From here on EndTransaction no longer lets a late answer to an offer, accept or
                // reopening move the state back; only a granted cancel still changes it.
                m_tradeState = GM_TRADE_STATE_FINAL;
                CloseWarning();
                SendChild(GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CART_MSG_LOCK, 1);
                SendChild(GM_TRADE_CHILD_GOLD_PLAYER, GM_GOLD_EDIT_MSG_FOLLOW, 0);
                return 0;
            case TRADE_UI_MSG_OFFER_COUNT:
                if (!words)
                    return 0;
                m_partnerItems = words[0];
                // Once the partner has submitted, the status line is hidden. The count is kept all
                // the same, for when it is written next.
                if (Past() && !(m_partnerFlags & PARTNER_SUBMITTED))
                    WriteStatus();
                return 0;
            case TRADE_UI_MSG_REFUSED:
                EndTransaction(false);
                return 0;
            case TRADE_UI_MSG_GRANTED:
                EndTransaction(true);
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    void OnCreate (void * data) override {
        // The data points at a pointer to two words: the first is nonzero for an invitation, the
        // second is the partner's player id.
        const uint32_t * create = data ? *(const uint32_t * const *)data : nullptr;
        ASSERT(create && "msg.createParam");
        // Subscribed before the name check, so an abandoned dialog can still receive these
        // messages; OnMsg keeps them from the trade handling by testing m_abandoned.
        for (uint32_t msg : { TRADE_UI_MSG_CLOSED, TRADE_UI_MSG_FLAGS, TRADE_UI_MSG_ENDED, TRADE_UI_MSG_PARTNER_SIGNAL,
                              TRADE_UI_MSG_PARTNER_CHANGED, TRADE_UI_MSG_REQUEST_WAITING, TRADE_UI_MSG_OFFER_COUNT,
                              TRADE_UI_MSG_REFUSED, TRADE_UI_MSG_GRANTED })
            FrameSubscribeMsg(m_frameId, msg);
        m_partner = create[1];
        const wchar_t * display = CharCliPlayerGetDisplayName(m_partner);
        const wchar_t * name = CharCliPlayerGetName(m_partner);
        if (!display || !name || !name[0]) {
            // A partner the client cannot name cannot be traded with: the trade is cancelled
            // and the dialog goes at once.
            LogMsg(2, "Trade: partner player %u has no name (partnerName): the trade is cancelled", m_partner);
            m_abandoned = true;
            TradeCliCancel();
            // The frame is still being created here, so its destruction is left to the timer.
            FrameTimerSet(m_frameId, CLOSE_TIMER, 0);
            return;
        }
        // An invitation shows just the prompt and two buttons, and the trade client gets the
        // partner's name only in View. A trade without an invitation starts in the modify state
        // with all its controls.
        if (create[0]) {
            m_tradeState = GM_TRADE_STATE_NONE;
            const CodedString * prompt = TextEncode(TEXT_INVITED, TEXT_PARAM_CODED_FIRST, display, 0);
            FrameCreate(m_frameId, 0, GM_TRADE_CHILD_PROMPT, CtlTextProc, (void *)&prompt, L"TxtPrompt");
            Button(GM_TRADE_CHILD_VIEW, TEXT_VIEW, L"BtnView");
            Button(GM_TRADE_CHILD_DECLINE, TEXT_DECLINE, L"BtnDecline");
        }
        else {
            m_tradeState = GM_TRADE_STATE_MODIFY;
            TradeCliSetPartnerName(name);
            BuildTradeControls();
        }
        FrameSetTitle(m_frameId, TextEncode(TEXT_TITLE, TEXT_PARAM_CODED_FIRST, display, 0));
    }

    // The close timer is the only one the dialog sets, so the timer's id need not be checked.
    void OnTimer (void *) override {
        FrameDestroy(m_frameId);
    }

    // Closing is turned into a cancel request. The frame itself goes later, in Finish, when
    // EndTransaction gets the granted answer; a refused cancel leaves the dialog up with its
    // buttons enabled again.
    void OnCloseQuery (void * result) override {
        if (result)
            *(uint32_t *)result = 1;
        // While a request is under way the wish to close is dropped, not remembered.
        if (m_abandoned || TradeCliIsBusy() || m_tradeTransaction != GM_TRADE_TRANSACT_NONE)
            return;
        if (!(TradeCliGetFlags() & TRADE_FLAG_OPEN)) {
            // The session is gone already: there is nothing to cancel and no answer will come.
            CloseAfterCancel(Past());
            return;
        }
        // The argument is evaluated first, so the client has already been asked when Start notes
        // the transaction.
        Start(GM_TRADE_TRANSACT_CANCEL, TradeCliCancel());
    }

    void OnChildNotify (void * data) override {
        if (m_abandoned)
            return;
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case GM_TRADE_CHILD_MODIFY:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && Idle())
                    Modify();
                return;
            case GM_TRADE_CHILD_CANCEL:
            // Both buttons ask the frame to close instead of cancelling here, so that there is one
            // path for giving up the trade.
            case GM_TRADE_CHILD_DECLINE:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameClose(m_frameId);
                return;
            case GM_TRADE_CHILD_ACCEPT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && Idle())
                    Accept();
                return;
            case GM_TRADE_CHILD_CART_PLAYER:
                if (notify.notifyId == GM_TRADE_CART_NOTIFY_ADDED)
                    CartAdded((uint32_t)notify.value1, (uint32_t)notify.value2);
                else if (notify.notifyId == GM_TRADE_CART_NOTIFY_REMOVED)
                    CartRemoved((uint32_t)notify.value1);
                return;
            case GM_TRADE_CHILD_GOLD_PLAYER:
                // Lowering the gold under an offer already submitted must reopen it. With 500
                // offered and 300 entered, a 0 is queued, which names no item but makes
                // ProcessRevokeQueue withdraw the offer. In the modify state nothing is needed,
                // since gold is sent with the submission. A queue with entries causes the
                // reopening anyway.
                if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_VALUE && m_tradeState != GM_TRADE_STATE_MODIFY &&
                    m_tradeState != GM_TRADE_STATE_FINAL && !m_revokeQueue.Count() &&
                    (uint32_t)notify.value1 < OwnGold()) {
                    m_revokeQueue.Add(0);
                    ProcessRevokeQueue();
                }
                return;
            case GM_TRADE_CHILD_WARNING:
                // This is the button that Accept labels with the confirm text.
                if (notify.notifyId == DLG_MSG_NOTIFY_BUTTON6)
                    WarningConfirmed();
                return;
            case GM_TRADE_CHILD_VIEW:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    View();
                return;
            default:
                return;
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Layout and measuring share Arrange, so the size asked for and the rows placed follow the
        // same rules.
        Arrange(layout.width, layout.height, true);
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = Arrange(measure.width, 0, false);
    }

private:
    // True as soon as the invitation is behind, and still true in the closed state. EndTransaction
    // therefore has to ask before it changes the state.
    bool Past () const { return m_tradeState != GM_TRADE_STATE_NONE; }
    // Both are needed: the client can be busy with a request that this dialog has not noted as its
    // own.
    bool Idle () const { return !TradeCliIsBusy() && m_tradeTransaction == GM_TRADE_TRANSACT_NONE; }
    // The name was there at creation but is asked anew each time, so a neutral text stands in if
    // it has gone since.
    const wchar_t * PartnerName () const {
        const wchar_t * display = CharCliPlayerGetDisplayName(m_partner);
        return display ? display : TextFromId(TEXT_LINE);
    }
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // A missing child is skipped, so callers need not know which controls are up. The value
    // travels in the pointer itself and is not an address.
    void SendChild (uint32_t code, uint32_t msg, uintptr_t value) {
        if (const FrameId child = Child(code))
            FrameSendMsg(child, msg, (void *)value, nullptr);
    }
    void Enable (uint32_t code, bool enable) {
        if (const FrameId child = Child(code))
            FrameEnable(child, enable);
    }
    void Show (uint32_t code, bool show) {
        if (const FrameId child = Child(code))
            FrameShow(child, show);
    }
    // The parameter lives on this stack frame, so the button has to take what it needs from it
    // during FrameCreate.
    FrameId Button (uint32_t code, TextId label, const wchar_t name[]) {
        const CtlBtnCreateParam param = { TextFromId(label) };
        return FrameCreate(m_frameId, BUTTON_STYLES, code, UiCtlBtnProc, (void *)&param, name);
    }
    // The procedure is handed the address of the text pointer, not the text, and that address
    // holds only during the call.
    FrameId Text (uint32_t code, const CodedString * text, const wchar_t name[], FrameProc proc = CtlTextProc) {
        return FrameCreate(m_frameId, 0, code, proc, (void *)&text, name);
    }

    // Runs once in a dialog's life, from OnCreate or from View. The state must already be
    // GM_TRADE_STATE_MODIFY, because the button's label and the refresh at the end depend on it.
    void BuildTradeControls () {
        const wchar_t * display = PartnerName();
        Button(GM_TRADE_CHILD_MODIFY, ModifyLabel(), L"BtnModify");
        Button(GM_TRADE_CHILD_CANCEL, TEXT_CANCEL, L"BtnCancel");
        Button(GM_TRADE_CHILD_ACCEPT, TEXT_ACCEPT, L"BtnAccept");
        Text(GM_TRADE_CHILD_PARTNER_OFFER, TextEncode(TEXT_PARTNER_OFFER, TEXT_PARAM_CODED_FIRST, display, 0),
            L"TxtPartnerOffer");
        Text(GM_TRADE_CHILD_PARTNER_STATUS, TextFromId(TEXT_LINE), L"TxtPartnerModifying");
        const FrameId warn = Text(GM_TRADE_CHILD_WARN_MODIFIED, TextFromId(TEXT_WARN_MODIFIED), L"TxtWarnModified",
            UiCtlTextShyProc);
        uint32_t color = WARN_COLOR;
        FrameSendMsg(warn, CTLTEXT_MSG_COLOR, &color, nullptr);
        // The partner's cart is named by its child code, as it is created only further down.
        FrameSendMsg(warn, UI_CTLSHY_MSG_WATCH, (void *)(uintptr_t)GM_TRADE_CHILD_CART_PARTNER, nullptr);
        FrameSetLayer(warn, 1);
        Text(GM_TRADE_CHILD_PLAYER_OFFER, TextFromId(TEXT_PLAYER_OFFER), L"TxtPlayerOffer");
        FrameCreate(m_frameId, GM_TRADE_CART_STYLE_DISABLED, GM_TRADE_CHILD_CART_PARTNER, GmTradeCartProc, nullptr,
            L"CartPartner");
        FrameCreate(m_frameId, 0, GM_TRADE_CHILD_CART_PLAYER, GmTradeCartProc, nullptr, L"CartPlayer");
        FrameCreate(m_frameId, GM_GOLD_STYLE_SINGLE_NUMBER | GM_GOLD_STYLE_NO_DRAG, GM_TRADE_CHILD_GOLD_PARTNER,
            GmGoldProc, nullptr, L"GoldPartner");
        FrameCreate(m_frameId, GM_GOLD_EDIT_STYLE_ON_HAND, GM_TRADE_CHILD_GOLD_PLAYER, GmGoldEditProc, nullptr,
            L"GoldEditPlayer");
        // Must follow the creation of the controls: both calls reach them through Child and would
        // skip those not there yet.
        UpdateAccept();
        RefreshPartnerOffer();
        // The refresh shows or hides the status line but does not write it, so without this it
        // would keep its placeholder.
        if (!(m_partnerFlags & PARTNER_SUBMITTED))
            WriteStatus();
    }

    // The same button submits and reopens, so these cases have to match what Modify does in each
    // state.
    TextId ModifyLabel () const {
        switch (m_tradeState) {
            case GM_TRADE_STATE_MODIFY:   return TEXT_SUBMIT;
            case GM_TRADE_STATE_OFFERED:
            case GM_TRADE_STATE_ACCEPTED: return TEXT_REOPEN;
            default:                      return TEXT_ID_NONE;
        }
    }

    // Has to be called after a change to the state, the partner's submission or the pending
    // transaction, as each of them can forbid accepting.
    void UpdateAccept () {
        Enable(GM_TRADE_CHILD_ACCEPT, m_tradeState == GM_TRADE_STATE_OFFERED && (m_partnerFlags & PARTNER_SUBMITTED) &&
            m_tradeTransaction == GM_TRADE_TRANSACT_NONE);
    }

    void WriteStatus () {
        const FrameId status = Child(GM_TRADE_CHILD_PARTNER_STATUS);
        if (!status)
            return;
        // Because the reopened bit stays set, the changed text is used for the rest of the dialog
        // once the partner has reopened.
        const TextId id = (m_partnerFlags & PARTNER_REOPENED) ? TEXT_PARTNER_CHANGED : TEXT_PARTNER_ADDING;
        CtlTextSetCodedText(status, TextEncode(id, TEXT_PARAM_CODED_FIRST, PartnerName(), TEXT_PARAM_NUM_FIRST,
            m_partnerItems, 0));
    }

    // The partner's offer and the status line take turns: submitted shows the label, gold and
    // cart, otherwise the status line is shown. At the invitation none of these controls exist.
    void RefreshPartnerOffer () {
        if (!Past())
            return;
        const bool submitted = (m_partnerFlags & PARTNER_SUBMITTED) != 0;
        Show(GM_TRADE_CHILD_PARTNER_STATUS, !submitted);
        Show(GM_TRADE_CHILD_PARTNER_OFFER, submitted);
        Show(GM_TRADE_CHILD_GOLD_PARTNER, submitted);
        Show(GM_TRADE_CHILD_CART_PARTNER, submitted);
        Show(GM_TRADE_CHILD_WARN_MODIFIED, submitted && (m_partnerFlags & PARTNER_REOPENED));
        const TradeCliEntry * entries = nullptr;
        unsigned count = 0;
        uint32_t gold = 0;
        TradeCliGetPartnerOffer(&entries, &count, &gold);
        SendChild(GM_TRADE_CHILD_GOLD_PARTNER, GM_GOLD_MSG_SET_AMOUNT, gold);
        const FrameId cart = Child(GM_TRADE_CHILD_CART_PARTNER);
        if (!cart)
            return;
        // The cart is emptied and filled anew, so repeated refreshes do not double the items.
        FrameSendMsg(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
        for (unsigned i = 0; i < count; ++i) {
            uint32_t entry[2] = { entries[i].itemId, entries[i].quantity };
            FrameSendMsg(cart, GM_TRADE_CART_MSG_ADD, entry, nullptr);
        }
    }

    void CloseWarning () {
        if (const FrameId warning = Child(GM_TRADE_CHILD_WARNING))
            FrameDestroy(warning);
    }

    // A request the trade client will not start (another is pending, or its condition
    // fails) is logged; the dialog stays as it was.
    bool Start (uint32_t transaction, bool started) {
        // The callers pass the client's answer to the request itself, so false means that nothing
        // is on its way and no answer must be awaited.
        if (!started) {
            LogMsg(2, "Trade: the trade client did not start request %u in state %u", transaction, m_tradeState);
            return false;
        }
        BeginTransaction(transaction);
        return true;
    }

    void BeginTransaction (uint32_t transaction) {
        // The answers are handled without naming their request, so with two pending there would be
        // no telling them apart.
        ASSERT(m_tradeTransaction == GM_TRADE_TRANSACT_NONE && "m_tradeTransaction == TRADE_TRANSACT_NONE");
        m_tradeTransaction = transaction;
        // Every request may change what the warning was about, and the confirmed accept itself
        // also gets rid of its warning here.
        CloseWarning();
        if (Past()) {
            // All of the player's controls go off until the answer, cancel included; Reenable
            // turns them on again according to the new state.
            SendChild(GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CART_MSG_DISABLE, 1);
            for (uint32_t code : { GM_TRADE_CHILD_GOLD_PLAYER, GM_TRADE_CHILD_ACCEPT, GM_TRADE_CHILD_CANCEL,
                                   GM_TRADE_CHILD_MODIFY })
                Enable(code, false);
        }
        else {
            Enable(GM_TRADE_CHILD_VIEW, false);
            Enable(GM_TRADE_CHILD_DECLINE, false);
        }
    }

    // Reads the cart slot by slot, comparing the first word of each with the item. Without a cart
    // the answer is false.
    bool CartHolds (uint32_t item) const {
        const FrameId cart = Child(GM_TRADE_CHILD_CART_PLAYER);
        uint32_t count = 0;
        if (!cart)
            return false;
        FrameSendMsg(cart, GM_TRADE_CART_MSG_GET_COUNT, nullptr, &count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t slot[2] = {};
            FrameSendMsg(cart, GM_TRADE_CART_MSG_GET_SLOT, (void *)(uintptr_t)i, slot);
            if (slot[0] == item)
                return true;
        }
        return false;
    }

    // The order matters: the answer moves the state, the transaction is cleared, a granted cancel
    // leaves at once, then the queue may start the next request, and only if it does not are the
    // controls given back.
    void EndTransaction (bool success) {
        if (m_tradeTransaction == GM_TRADE_TRANSACT_NONE) {
            LogMsg(2, "Trade: an answer without a request of the dialog: ignored");
            return;
        }
        // Taken before the switch, because the closed state counts as past the invitation too. A
        // declined invitation must reach CloseAfterCancel with false, so that the parent is not
        // notified.
        const bool wasPast = Past();
        // Once the trade is final, a late answer must not take the dialog back to an earlier
        // stage.
        const bool final = m_tradeState == GM_TRADE_STATE_FINAL;
        const uint32_t transaction = m_tradeTransaction;
        switch (transaction) {
            case GM_TRADE_TRANSACT_CANCEL:
                if (success)
                    m_tradeState = GM_TRADE_STATE_CLOSED;
                break;
            case GM_TRADE_TRANSACT_ACCEPT:
                if (success && !final)
                    m_tradeState = GM_TRADE_STATE_ACCEPTED;
                break;
            // Taking back an acceptance goes all the way to the modify state, not just to the
            // offered one, so both kinds of reopening end alike.
            case GM_TRADE_TRANSACT_UNACCEPT:
            case GM_TRADE_TRANSACT_RETRACT:
                if (success && !final)
                    m_tradeState = GM_TRADE_STATE_MODIFY;
                break;
            case GM_TRADE_TRANSACT_ADD_ITEM:
                if (success) {
                    // The confirmation goes out before CartHolds asks, so the question is about
                    // the cart as it stands after the add.
                    SendChild(GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CART_MSG_CONFIRM, 0);
                    // The item changed while its add was on its way: the cart let it go
                    // and the offer holds it, so it leaves the offer again.
                    if (!CartHolds(m_pendingItem) && !final) {
                        LogMsg(2, "Trade: item %u left the cart while its add was pending: withdrawn", m_pendingItem);
                        // Taken up by ProcessRevokeQueue further down, once the transaction is
                        // cleared.
                        m_revokeQueue.Add(m_pendingItem);
                    }
                }
                else
                    SendChild(GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CART_MSG_UNDO, m_pendingItem);
                m_pendingItem = 0;
                break;
            case GM_TRADE_TRANSACT_REMOVE_ITEM:
                // The head is the item that was asked for, since new entries join at the end. It
                // goes on a refusal as well, so that one refused removal does not hold up the
                // others.
                if (m_revokeQueue.Count())
                    m_revokeQueue.RemoveAt(0);
                break;
            case GM_TRADE_TRANSACT_OFFER:
                if (success && !final)
                    m_tradeState = GM_TRADE_STATE_OFFERED;
                break;
            default:
                ErrAssert("No valid case for switch variable 'm_tradeTransaction'", __FILE__, __LINE__);
                break;
        }
        // Has to come before the queue is processed: ProcessRevokeQueue returns while a
        // transaction is noted, and BeginTransaction asserts that there is none.
        m_tradeTransaction = GM_TRADE_TRANSACT_NONE;
        if (m_tradeState == GM_TRADE_STATE_CLOSED) {
            // This destroys the frame, so nothing of the dialog may be used afterwards.
            CloseAfterCancel(wasPast);
            return;
        }
        // A refused reopening is not asked again at once: a server that keeps refusing would
        // get one request per answer. The queue waits; the player's own reopening (or the
        // next revocation) takes it up again.
        const bool reopenRefused = !success && (transaction == GM_TRADE_TRANSACT_RETRACT ||
            transaction == GM_TRADE_TRANSACT_UNACCEPT);
        if (reopenRefused && m_revokeQueue.Count())
            LogMsg(2, "Trade: reopening refused: %u revocations wait", m_revokeQueue.Count());
        else
            ProcessRevokeQueue();
        // The queue has begun another request, so the controls stay off until its answer comes
        // through here again.
        if (m_tradeTransaction != GM_TRADE_TRANSACT_NONE)
            return;
        Reenable();
    }

    void Reenable () {
        if (!Past()) {
            // A refused cancel at the invitation: its two buttons work again.
            Enable(GM_TRADE_CHILD_VIEW, true);
            Enable(GM_TRADE_CHILD_DECLINE, true);
            return;
        }
        const bool modify = m_tradeState == GM_TRADE_STATE_MODIFY;
        // Only the modify state leaves the cart and the gold open to change; a value of 1 disables
        // the cart.
        SendChild(GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CART_MSG_DISABLE, modify ? 0 : 1);
        Enable(GM_TRADE_CHILD_GOLD_PLAYER, modify);
        Enable(GM_TRADE_CHILD_CANCEL, true);
        Enable(GM_TRADE_CHILD_MODIFY, true);
        // The button's meaning changes with the state, so its label is written again after each
        // answer.
        if (const FrameId button = Child(GM_TRADE_CHILD_MODIFY))
            CtlBtnSetText(button, TextFromId(ModifyLabel()));
        UpdateAccept();
    }

    // Each call takes one step, and EndTransaction calls again after the answer. For an item
    // leaving an accepted trade: the acceptance is taken back, the granted answer sets the modify
    // state, the next call asks for the removal, and its answer drops the entry. The player then
    // has to submit again.
    void ProcessRevokeQueue () {
        // When the client is busy the entries stay queued, for the next answer or the next
        // revocation.
        if (!m_revokeQueue.Count() || TradeCliIsBusy() || m_tradeTransaction != GM_TRADE_TRANSACT_NONE)
            return;
        switch (m_tradeState) {
            case GM_TRADE_STATE_MODIFY:
                // Passes over entries that need no request and leaves at the first one that
                // starts. That entry stays at the head until its answer.
                while (m_revokeQueue.Count()) {
                    const uint32_t item = m_revokeQueue[0];
                    // Checked anew at each turn, as the offer may have changed since the item was
                    // queued. An item queued twice is removed by the first entry, and the second
                    // is dropped here.
                    if (item && InOwnOffer(item)) {
                        if (Start(GM_TRADE_TRANSACT_REMOVE_ITEM, TradeCliRemoveItem(item)))
                            return;
                    }
                    else if (item)
                        LogMsg(2, "Trade: revocation of item %u, which is not offered: dropped", item);
                    // Reached by a 0, by an item no longer offered and by a removal the client
                    // would not start. Each pass thus shortens the queue, and the loop ends.
                    m_revokeQueue.RemoveAt(0);
                }
                return;
            case GM_TRADE_STATE_OFFERED:
                // Items are withdrawn only in the modify state, so the offer is taken back first
                // and the queue left as it is.
                Start(GM_TRADE_TRANSACT_RETRACT, TradeCliWithdrawOffer());
                return;
            case GM_TRADE_STATE_ACCEPTED:
                Start(GM_TRADE_TRANSACT_UNACCEPT, TradeCliCancelAccept());
                return;
            default:
                // Nothing can leave the offer at the invitation, once final or closed.
                LogMsg(2, "Trade: %u revocations dropped in state %u", m_revokeQueue.Count(), m_tradeState);
                m_revokeQueue.Clear();
                return;
        }
    }

    void Modify () {
        switch (m_tradeState) {
            case GM_TRADE_STATE_MODIFY: {
                // Gold is sent with the submission and not while it is being edited. Without the
                // edit control the offer carries 0.
                uint32_t gold = 0;
                if (const FrameId edit = Child(GM_TRADE_CHILD_GOLD_PLAYER))
                    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &gold);
                Start(GM_TRADE_TRANSACT_OFFER, TradeCliSubmitOffer(gold));
                return;
            }
            case GM_TRADE_STATE_OFFERED:
                Start(GM_TRADE_TRANSACT_RETRACT, TradeCliWithdrawOffer());
                return;
            case GM_TRADE_STATE_ACCEPTED:
                Start(GM_TRADE_TRANSACT_UNACCEPT, TradeCliCancelAccept());
                return;
            default:
                return;
        }
    }

    // The same conditions as in UpdateAccept, plus the client not being busy. They are tested both
    // on the click and on the confirmation, because things can change between the two.
    bool CanAccept () const {
        return Idle() && m_tradeState == GM_TRADE_STATE_OFFERED && (m_partnerFlags & PARTNER_SUBMITTED);
    }

    // Accepts at once when no item of the partner needs a warning; otherwise it opens the warning
    // and leaves the accepting to WarningConfirmed.
    void Accept () {
        if (!CanAccept())
            return;
        const TradeCliEntry * entries = nullptr;
        unsigned count = 0;
        uint32_t gold = 0;
        TradeCliGetPartnerOffer(&entries, &count, &gold);
        TArray<wchar_t> custom, flagged;
        for (unsigned i = 0; i < count; ++i) {
            const uint32_t item = entries[i].itemId;
            // Must come before the data is read, since the pointer from ItemCliGetData is used
            // without a test.
            if (!ItemCliIsDetailKnown(item)) {
                LogMsg(2, "Trade: partner's item %u is unknown: not listed", item);
                continue;
            }
            const bool warn = (ItemCliGetData(item)->flags & DATA_FLAG_WARN) != 0;
            // An item goes into one list at most: the flag wins over a custom name, and an item
            // with neither gets no list and no name, and so is passed over.
            TArray<wchar_t> * list = warn ? &flagged : ItemCliHasCustomName(item) ? &custom : nullptr;
            const CodedString * name = list ? ItemCliGetName(item, ITEM_NAME_COLOR, 0) : nullptr;
            if (!name)
                continue;
            // The separator comes before each name but the first, and items passed over leave no
            // gap.
            if (list->Count())
                TextAppendId(list, TEXT_LINE);
            TextAppendCoded(list, name);
        }
        if (!custom.Count() && !flagged.Count()) {
            Start(GM_TRADE_TRANSACT_ACCEPT, TradeCliAccept());
            return;
        }
        TArray<wchar_t> warning;
        if (custom.Count()) {
            TextAppendEncode(&warning, TEXT_WARN_CUSTOM, TEXT_PARAM_CODED_FIRST, custom.Ptr(), 0);
            TextAppendId(&warning, TEXT_LINE);
            TextAppendId(&warning, TEXT_LINE);
        }
        if (flagged.Count()) {
            TextAppendEncode(&warning, TEXT_WARN_FLAGGED, TEXT_PARAM_CODED_FIRST, flagged.Ptr(), 0);
            TextAppendId(&warning, TEXT_LINE);
            TextAppendId(&warning, TEXT_LINE);
        }
        TextAppendId(&warning, TEXT_WARN_END);
        // The new dialog takes the same child code, so an older warning has to be gone first.
        CloseWarning();
        // The text points into a local array that ends with this method, so the dialog must take
        // it over while it is being created.
        const CodedString * text = warning.Ptr();
        const FrameId dialog = FrameCreate(m_frameId, WARNING_STYLES, GM_TRADE_CHILD_WARNING, UiCtlMsgDlgProc,
            (void *)&text, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        // The numbers pair up with the notifications: the press of button 6 is what OnChildNotify
        // takes as the confirmation.
        FrameSendMsg(dialog, DLG_MSG_MSG_LABEL6, (void *)TextFromId(TEXT_CONFIRM), nullptr);
        FrameSendMsg(dialog, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_BACK), nullptr);
    }

    // The warning outlived what it warned of when anything changed meanwhile (the
    // partner's offer, a request begun): then confirming it accepts nothing.
    void WarningConfirmed () {
        if (!CanAccept()) {
            LogMsg(2, "Trade: acceptance confirmed while it cannot be given (state %u): dropped", m_tradeState);
            return;
        }
        Start(GM_TRADE_TRANSACT_ACCEPT, TradeCliAccept());
    }

    // The cart already shows the item when this is called, so each way of not adding it must tell
    // the cart to undo.
    void CartAdded (uint32_t item, uint32_t quantity) {
        if (!Idle()) {
            SendChild(GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CART_MSG_UNDO, item);
            return;
        }
        // EndTransaction learns only success or failure, so the item is kept here for its check of
        // the cart or its undo.
        m_pendingItem = item;
        if (!Start(GM_TRADE_TRANSACT_ADD_ITEM, TradeCliAddItem(item, quantity))) {
            m_pendingItem = 0;
            SendChild(GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CART_MSG_UNDO, item);
        }
    }

    void CartRemoved (uint32_t item) {
        // A final trade can no longer change, so the loss is not turned into a withdrawal.
        if (m_tradeState == GM_TRADE_STATE_FINAL)
            return;
        // An item whose add is still pending is not lost: when the add is granted, EndTransaction
        // finds it missing from the cart and queues it.
        if (!InOwnOffer(item)) {
            // An add still on its way, or one refused: there is nothing to take back yet.
            LogMsg(2, "Trade: item %u left the cart but is not offered: no revocation", item);
            return;
        }
        m_revokeQueue.Add(item);
        ProcessRevokeQueue();
    }

    // Turns the invitation into the trade within the same frame. Both the button and
    // GM_TRADE_MSG_VIEW lead here, and a second call does nothing.
    void View () {
        if (Past())
            return;
        // Set before the controls are built, because the label of the modify button and
        // RefreshPartnerOffer both read it.
        m_tradeState = GM_TRADE_STATE_MODIFY;
        for (uint32_t code : { GM_TRADE_CHILD_PROMPT, GM_TRADE_CHILD_DECLINE, GM_TRADE_CHILD_VIEW })
            if (const FrameId child = Child(code))
                FrameDestroy(child);
        BuildTradeControls();
        TradeCliSetPartnerName(CharCliPlayerGetName(m_partner));
        // The parent may destroy the dialog while it handles the notification, and this object
        // with it, so only the local copy is used afterwards.
        const FrameId frame = m_frameId;
        FrameNotifyParent(frame, GM_TRADE_NOTIFY_VIEWED, 0, 0);
        if (FrameIsValid(frame))
            FrameInvalidateContent(frame);
    }

    // A line of 0 posts nothing. At the invitation notifyParent is false, and the partner's name
    // is not cleared then, as it was never handed to the trade client.
    void Finish (TextId line, uint32_t sound, bool notifyParent) {
        const FrameId frame = m_frameId;
        if (notifyParent) {
            TradeCliSetPartnerName(nullptr);
            FrameNotifyParent(frame, GM_TRADE_NOTIFY_DONE, 0, 0);
        }
        if (line)
            CommCliPostText(COMM_CHANNEL_SYSTEM, TextFromId(line));
        // The parent may have destroyed the frame, or begun to, in its answer to the notification.
        if (FrameIsValid(frame) && !FrameIsDestroying(frame))
            FrameDestroy(frame);
        // Uses no member, so it can run after the frame is gone.
        PlaySound(sound);
    }

    void CloseAfterCancel (bool notifyParent) {
        Finish(TEXT_ENDED, GM_TRADE_SOUND_ENDED, notifyParent);
    }

    void Ended () {
        // The state has not been touched here, so Past still tells the stage, unlike after a
        // granted cancel, where it is passed in.
        Finish(TEXT_ENDED, GM_TRADE_SOUND_ENDED, Past());
    }

    // Posts one chat line for one side of the finished trade. Both lines name the partner, the one
    // about the player's own offer too.
    void PostOffer (TextId id, bool partner) {
        const TradeCliEntry * entries = nullptr;
        unsigned count = 0;
        uint32_t gold = 0;
        if (partner)
            TradeCliGetPartnerOffer(&entries, &count, &gold);
        else
            TradeCliGetOwnOffer(&entries, &count, &gold);
        // A side that gave nothing gets no line.
        if (!count && !gold)
            return;
        TArray<wchar_t> list;
        GmTradeBuildOfferList(entries, count, gold, &list);
        // The list can still be empty when none of the items could be named and there was no gold.
        if (!list.Count())
            return;
        TArray<wchar_t> name;
        TextAppendCoded(&name, PartnerName());
        CommCliPostText(COMM_CHANNEL_SYSTEM, TextEncode(id, TEXT_PARAM_CODED_FIRST, name.Ptr(),
            TEXT_PARAM_CODED_FIRST + 1, list.Ptr(), 0));
    }

    // The offers are read before Finish, which clears the partner's name and destroys the dialog.
    // The line of 0 keeps the text about an ended trade from being posted after a successful one.
    void Completed () {
        PostOffer(TEXT_PARTNER_GAVE, true);
        PostOffer(TEXT_PLAYER_GAVE, false);
        Finish(0, GM_TRADE_SOUND_COMPLETED, true);
    }

    // The rows (half a line apart): prompt text, then its buttons; or the partner's
    // offer, status, cart, the player's offer, cart and the buttons.
    FrameSizeF Arrange (float width, float height, bool place) {
        // From here the method serves two callers: with place it positions the children, without
        // it only adds up the size. Both go through the same rows.
        const float line = FrameGetTextHeight(m_frameId);
        const float gap = line / 2;
        FrameSizeF cartSize = {};
        // Both cart rows take their height from this one cart. At the invitation it does not exist
        // and the size stays zero.
        if (const FrameId cart = Child(GM_TRADE_CHILD_CART_PLAYER))
            FrameMeasure(cart, &cartSize, { 0, 0 });
        // Measured, the dialog is as wide as its carts and buttons, or its longest line (within
        // the width offered); laid out, it fills what it was given.
        float inner = std::max(cartSize.w, 3 * BUTTON_WIDTH + 2 * gap);
        if (place) {
            // Never narrower than the minimum: with a gap of 8 and a narrow cart that is 3 * 100 +
            // 16 = 316, even if only 250 were given.
            inner = std::max(width, inner);
        }
        else {
            // The cap is never below the minimum. With a minimum of 316 and 500 offered, a prompt
            // of 400 makes the dialog 400 wide and one of 700 makes it 500.
            const float cap = width > inner ? width : inner;
            for (uint32_t code : { GM_TRADE_CHILD_PROMPT, GM_TRADE_CHILD_PARTNER_STATUS }) {
                FrameSizeF size = {};
                if (const FrameId text = Child(code))
                    FrameMeasure(text, &size, { cap, 0 });
                inner = std::max(inner, std::min(size.w, cap));
            }
        }
        // The vertical axis points up, so rows start at the full height and subtract. When
        // measuring, y starts at 0 and goes negative, and only used counts for the answer.
        float y = height;        // the top, going down
        float used = 0;
        auto row = [&] (std::initializer_list<uint32_t> codes, float rowHeight, bool rightLast) {
            float x = 0;
            bool any = false;
            for (uint32_t code : codes) {
                const FrameId child = Child(code);
                // A control that is missing takes no width, and a row without any takes no height.
                if (!child)
                    continue;
                any = true;
                FrameSizeF size = {};
                FrameMeasure(child, &size, { inner, 0 });
                const bool button = code == GM_TRADE_CHILD_MODIFY || code == GM_TRADE_CHILD_CANCEL ||
                    code == GM_TRADE_CHILD_ACCEPT || code == GM_TRADE_CHILD_VIEW || code == GM_TRADE_CHILD_DECLINE;
                // The gold controls take the right half of their rows (the gold edit's
                // boxes are placed within what it is given).
                const float w = button ? BUTTON_WIDTH : code == GM_TRADE_CHILD_GOLD_PARTNER ||
                    code == GM_TRADE_CHILD_GOLD_PLAYER ? inner / 2 : (codes.size() == 1 ? inner :
                    std::max(0.0f, inner / 2));
                const float h = rowHeight ? rowHeight : std::max(size.h, line);
                float left = x;
                // Puts the row's last control against the right edge, whatever the ones before it
                // take up.
                if (rightLast && code == *(codes.end() - 1))
                    left = inner - w;
                else if (code == GM_TRADE_CHILD_GOLD_PARTNER || code == GM_TRADE_CHILD_GOLD_PLAYER)
                    left = inner - w;
                // The position is the lower corner, hence the top of the row less the height.
                if (place)
                    FrameSetRect(child, { left, y - h }, { w, h });
                x = left + w + gap;
                rowHeight = std::max(rowHeight, h);
            }
            if (any) {
                // Each row brings its gap along, the last one too, which the return takes off
                // again: three rows of 20 with a gap of 8 add up to 84 and answer 76.
                y -= rowHeight + gap;
                used += rowHeight + gap;
            }
        };
        if (!Past()) {
            row({ GM_TRADE_CHILD_PROMPT }, 0, false);
            row({ GM_TRADE_CHILD_DECLINE, GM_TRADE_CHILD_VIEW }, 0, false);
        }
        else {
            row({ GM_TRADE_CHILD_PARTNER_OFFER, GM_TRADE_CHILD_GOLD_PARTNER }, 0, false);
            row({ GM_TRADE_CHILD_PARTNER_STATUS }, 0, false);
            // Kept because the row moves y on, and the modified warning needs the cart's own top
            // to cover exactly the same area.
            const float cartTop = y;
            row({ GM_TRADE_CHILD_CART_PARTNER }, cartSize.h, false);
            // Placed outside the rows, so the warning adds nothing to the height.
            if (place)
                if (const FrameId warn = Child(GM_TRADE_CHILD_WARN_MODIFIED))
                    FrameSetRect(warn, { 0, cartTop - cartSize.h }, { inner, cartSize.h });
            row({ GM_TRADE_CHILD_PLAYER_OFFER, GM_TRADE_CHILD_GOLD_PLAYER }, 0, false);
            row({ GM_TRADE_CHILD_CART_PLAYER }, cartSize.h, false);
            // Accept is the last code and goes to the right edge, away from cancel and modify when
            // there is room.
            row({ GM_TRADE_CHILD_CANCEL, GM_TRADE_CHILD_MODIFY, GM_TRADE_CHILD_ACCEPT }, 0, true);
        }
        return { inner, used > gap ? used - gap : used };
    }

    uint32_t        m_partnerFlags = 0;
    // The partner's item count as last reported, used for the status text.
    uint32_t        m_partnerItems = 0;
    uint32_t        m_partner = 0;
    // Items to withdraw, in the order they came. An entry of 0 names no item and only asks for the
    // offer to be reopened.
    TArray<uint32_t> m_revokeQueue{REVOKE_GROWTH};
    uint32_t        m_tradeState = GM_TRADE_STATE_NONE;
    // Set by BeginTransaction and cleared by EndTransaction alone, so it always matches the
    // request still waiting for an answer.
    uint32_t        m_tradeTransaction = GM_TRADE_TRANSACT_NONE;
    uint32_t        m_pendingItem = 0;      // the item of a pending add
    bool            m_abandoned = false;    // no partner name: going at once
};

} // namespace

// Builds the list of items and gold for the completion lines. Entries that are unknown or have no
// name are left out, so the result can be empty although count is not 0.
void GmTradeBuildOfferList (const TradeCliEntry entries[], unsigned count, uint32_t gold, TArray<wchar_t> * out) {
    ASSERT(out);
    // Whatever the caller's array held before is dropped.
    out->Clear();
    bool any = false;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t item = entries[i].itemId;
        if (!ItemCliIsDetailKnown(item)) {
            LogMsg(2, "Trade: offered item %u is gone: left out of the line", item);
            continue;
        }
        // A stacking item is named with its offered quantity; the others get their plain coloured
        // name, without a number.
        const bool stacks = (ItemCliGetData(item)->flags & DATA_FLAG_STACKS) != 0;
        const CodedString * name = stacks
            ? ItemCliGetName(item, ITEM_NAME_QUANTITY_FORM | ITEM_NAME_WITH_QUANTITY | ITEM_NAME_COLOR,
                  entries[i].quantity)
            : ItemCliGetName(item, ITEM_NAME_COLOR, 0);
        if (!name)
            continue;
        // Tests whether a name was written, not the index, so a skipped first entry does not leave
        // a separator at the front.
        if (any)
            TextAppendId(out, TEXT_LIST_SEPARATOR);
        TextAppendCoded(out, name);
        any = true;
    }
    // Gold comes last, and an amount of 0 is not mentioned.
    if (gold) {
        if (any)
            TextAppendId(out, TEXT_LIST_SEPARATOR);
        TextAppendCoded(out, ItemCliFormatGold(gold, 0));
    }
}

uint32_t GmTradeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTrade, UiCtlBasePre<CtlDefProc>>(hdr, data, result);
}

#ifdef VD_TEST_BUILD
bool GmTradeProbeForTests (FrameId dialog, GmTradeProbe * out) {
    *out = {};
    // The output is zeroed beforehand, so it holds defaults when the frame is invalid or does not
    // answer the probe with 1.
    return dialog && FrameIsValid(dialog) && FrameSendMsg(dialog, MSG_PROBE, nullptr, out) == 1;
}

// Hands out the recorded sounds in the order they were played and empties the record, so the next
// call sees only later ones.
unsigned GmTradeTakeSoundsForTests (uint32_t ids[], unsigned maximum) {
    unsigned count = 0;
    for (uint32_t id : Sounds())
        if (count < maximum)
            ids[count++] = id;
    Sounds().clear();
    return count;
}
#endif
