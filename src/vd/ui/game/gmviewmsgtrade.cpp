// The game view's messages of trades and merchants: a trade opened or asked for, and a
// merchant's or service's window.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/trade/tradecli.h"
#include "vd/ui/game/gmcoreaction.h"
#include "vd/ui/game/gmviewmsglocal.h"
#include "vd/ui/game/trade/gmtrade.h"

namespace {

void OnTradeOpened (FrameId view, uint32_t, void * data, void *) {
    if (data)
        GmViewTradeBegin(view, (const uint32_t *)data);
}

// The message carries an agent id, while the open trade window reports its partner as a player id,
// so the two are compared through AvGetPlayerId.
void OnTradeRequest (FrameId view, uint32_t, void * data, void *) {
    const uint32_t agent = GmViewMsgValue(data);
    if (!AvValidate(agent)) {
        LogMsg(2, "Game view: trade request with agent %u dropped: no such agent", agent);
        return;
    }
    if (const FrameId trade = DialogGetFrame(view, DLG_TRADE)) {
        uint32_t partner = 0;
        FrameSendMsg(trade, GM_TRADE_MSG_PARTNER, nullptr, &partner);
        // A window that reports no partner leaves 0 here, and the first test keeps that from
        // matching an agent whose player id is 0 too.
        if (partner && partner == AvGetPlayerId(agent)) {
            FrameSendMsg(trade, GM_TRADE_MSG_VIEW, nullptr, nullptr);
            return;
        }
        // A request for someone else ends the current trade first, window and client state both,
        // before the world action on the new agent goes out.
        FrameDestroy(trade);
        TradeCliCancel();
    }
    CharCliWorldActionItem(agent);
}

void OnMerchant (FrameId view, uint32_t, void * data, void *) {
    if (data)
        GmViewOpenVendor(view, (const CharCliDialogHeader *)data);
}

const GmViewMsgRow s_rows[] = {
    { TRADE_UI_MSG_OPENED, OnTradeOpened },
    { GM_UI_MSG_TRADE_REQUEST, OnTradeRequest },
    { CHAR_UI_MSG_DIALOG, OnMerchant },
};

} // namespace

const GmViewMsgFamily GM_VIEW_FAMILY_TRADE = { s_rows, ARRSIZE(s_rows) };
