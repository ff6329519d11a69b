// The in-game store: child 4 of the Game frame (styles 0x40, StoreProc, a
// StoreCreateParam). It opens the store through the login server, keeps the cart,
// shows the pages of its state with their animated background and music, sends the
// requests its pages fill and shows their waits and errors. When it closes it fades
// out, destroys itself and tells its parent with notification STORE_NOTIFY_CLOSED.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct StoreCreateParam {
    uint32_t openParam;         // passed on unchanged to the login server's open request
    uint32_t storeFlags;        // the cart's offers (storeshopcart.h)
    uint32_t openAtPromotion;   // non-zero: the promotion page after the first catalogue
};

const uint32_t STORE_STYLE          = 0x40;     // with the Game frame's fill style
const uint32_t STORE_NOTIFY_CLOSED  = FRAME_NOTIFY_EX;

uint32_t StoreProc (const FrameMsgHdr & hdr, void * data, void * result);
