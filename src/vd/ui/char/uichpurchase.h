// The purchase offer panel "Purchase" of the character select screen (its child 9),
// made when the login server answers the screen's offer request. It advertises one store
// offer: at creation the first row of a fixed table that the account qualifies for and
// does not yet own (by its access and content masks and unlock counts), or none (100);
// then the answer's offer value (message 70), whose first set flag of a second table may
// decide the texts and art instead. Until that value arrives the panel paints, measures
// and lays out nothing. A click on it or on its button tells the parent 6 (the select
// screen opens web page 48).
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t CharPurchasePanelProc (const FrameMsgHdr & hdr, void * data, void * result);

// Messages.
const uint32_t UI_CHAR_PURCHASE_MSG_SET_VALUE = 70;    // value: the offer value
const uint32_t UI_CHAR_PURCHASE_MSG_GET_INDEX = 71;    // result: uint32_t, the offer shown

// Children.
const uint32_t UI_CHAR_PURCHASE_CHILD_BUTTON = 0;
const uint32_t UI_CHAR_PURCHASE_CHILD_TEXT1  = 1;
const uint32_t UI_CHAR_PURCHASE_CHILD_TEXT2  = 2;

const uint32_t UI_CHAR_PURCHASE_NO_OFFER     = 100;
const uint32_t UI_CHAR_PURCHASE_NO_VALUE     = 0xFFFFFFFF;

// The offer the table gives an account's masks and unlock counts (count(id) answers
// NetCliGetAccountUnlockCount's question), UI_CHAR_PURCHASE_NO_OFFER for none.
uint32_t UiCharPurchaseChooseOffer (uint64_t access, uint64_t content, unsigned (* count) (unsigned id));

// What the panel shows for an offer and an offer value (UI_CHAR_PURCHASE_NO_VALUE: none
// yet) over content's low 32 bits: the texts (0 none), the art's file id, the art's
// size and the region drawn, the offer after the value's change, and the size the panel
// measures (0 x 0 while no value).
struct UiCharPurchaseLook {
    uint32_t text1, text2;
    bool     storeName;         // text1 names the store entry offerIndex (parameter 10)
    uint32_t art;
    uint32_t artWidth, artHeight;
    uint32_t x0, y0, x1, y1;
    uint32_t offerIndex;
    float    width, height;
};
UiCharPurchaseLook UiCharPurchaseGetLook (uint32_t offerIndex, uint32_t offerValue, uint32_t content);
