// Tabbed pages: a set of page frames of which one is shown, each with a tab button in a
// row along the upper edge. A page's child code is 0 or more; its tab is a button whose
// child code is the complement (~code), so a code below 0 is a tab's. The tabs shrink to
// fit the row, or wrap onto further rows downward; with CTL_PAGE_STYLE_HIDE_SINGLE_TAB a
// lone page shows no tab and fills the control.
//
// Its base is CtlDefProc. It asks its own frame for its metrics (message 78, answered
// with the defaults when no skin above does), whose page and tab classes it pushes above
// every page and tab it creates.
//
// Contract: game thread only. A negative code where a page code is expected, a page code
// where a tab's is expected, missing out pointers and a missing tab assert.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t CTL_PAGE_STYLE_HIDE_SINGLE_TAB = 0x2000;
const uint32_t CTL_PAGE_STYLE_FIT_HEIGHT      = 0x8000;     // measures as the current page's height
const uint32_t CTL_PAGE_STYLE_FIT_WIDTH       = 0x10000;    // measures as the current page's width
const uint32_t CTL_PAGE_STYLE_WRAP_TABS       = 0x20000;

const uint32_t CTL_PAGE_MSG_ADD            = 70;    // data: const CtlPageItem *; result: FrameId of the page
const uint32_t CTL_PAGE_MSG_DISABLE_TAB    = 71;    // value: page code
const uint32_t CTL_PAGE_MSG_ENABLE_TAB     = 72;    // value: page code
const uint32_t CTL_PAGE_MSG_GET_CURRENT    = 73;    // result: int32_t page code, -1 for none
const uint32_t CTL_PAGE_MSG_GET_PAGE       = 74;    // value: page code; result: FrameId
const uint32_t CTL_PAGE_MSG_PAGE_OF_TAB    = 75;    // value: tab code; result: int32_t page code
const uint32_t CTL_PAGE_MSG_IS_TAB_ENABLED = 76;    // value: page code; result: uint32_t
const uint32_t CTL_PAGE_MSG_SELECT         = 77;    // value: page code; no notification
const uint32_t CTL_PAGE_MSG_METRICS        = 78;    // value: tabs hidden; result: CtlPageMetrics

const uint32_t CTL_PAGE_NOTIFY_SELECTED    = 6;     // value1: the page code
const uint32_t CTL_PAGE_NOTIFY_PAGE        = 7;     // value1: const CtlPageNotify *

const int32_t  CTL_PAGE_NONE = -1;

struct CtlPageItem {
    const wchar_t * codedLabel;     // the tab's label
    uint32_t        styles;         // of the page
    int32_t         code;           // >= 0
    FrameProc       proc;
    void *          param;
};

struct CtlPageMetrics {
    FrameProc pageClass;            // pushed above each page, or null
    FrameProc tabClass;             // pushed above each tab, or null
    float     leftInset;
    float     tabGap;
    float     gapBelowTabs;
    float     tabHeight;
    float     minTabWidth;
};

// A page's own notification passed on.
struct CtlPageNotify {
    int32_t   code;
    uint32_t  notifyId;
    uintptr_t value;
};

uint32_t CtlPageProc (const FrameMsgHdr & hdr, void * data, void * result);

inline bool CtlPageIsTabCode (uint32_t childCode) {
    return (int32_t)childCode < 0;
}
