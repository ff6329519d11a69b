// Tabbed pages.
#include "engine/controls/ctlpage.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frameservice.h"

namespace {

const uint32_t PAGE_EXTRA_STYLES = FRAME_STYLE_INVALIDATE_PARENT | FRAME_STYLE_HIDDEN;
const uint32_t TAB_STYLES = CTLBTN_STYLE_CLICK_ON_DOWN | FRAME_STYLE_RELAYOUT_PARENT;
const int      TAB_LAYER_BACK  = -1;
const int      TAB_LAYER_FRONT = 1;
const CtlPageMetrics DEFAULT_METRICS = { nullptr, nullptr, 0, 1.0f, 0, 20.0f, 0 };
const float    NO_CAP = std::numeric_limits<float>::infinity();

struct CtlPage {
    FrameId frameId = 0;
    int32_t current = CTL_PAGE_NONE;
};

CtlPage * Page (const FrameMsgHdr & hdr) {
    return (CtlPage *)CtlInstanceGet(hdr);
}

uint32_t TabCode (int32_t pageCode) {
    return ~(uint32_t)pageCode;
}

FrameId Tab (FrameId frameId, int32_t pageCode) {
    return FrameGetChild(frameId, TabCode(pageCode));
}

// Calls visit(child) for every tab (tabs true) or page; ids are checked again after each.
template <class Visit>
void ForEachChild (FrameId frameId, bool tabs, Visit visit) {
    for (FrameId child = FrameGetRelative(frameId, FRAME_REL_CHILD_FIRST, 0); child;) {
        const FrameId next = FrameGetRelative(frameId, FRAME_REL_CHILD_NEXT, child);
        if (CtlPageIsTabCode(FrameGetChildCode(child)) == tabs)
            visit(child);
        if (!FrameIsValid(frameId) || (next && !FrameIsValid(next)))
            return;
        child = next;
    }
}

unsigned TabCount (FrameId frameId) {
    unsigned count = 0;
    ForEachChild(frameId, true, [&] (FrameId) { ++count; });
    return count;
}

bool CtlPageTabsHidden (FrameId frameId, uint32_t styles) {
    return (styles & CTL_PAGE_STYLE_HIDE_SINGLE_TAB) && TabCount(frameId) <= 1;
}

CtlPageMetrics Metrics (FrameId frameId, bool tabsHidden) {
    CtlPageMetrics metrics = DEFAULT_METRICS;
    FrameSendMsg(frameId, CTL_PAGE_MSG_METRICS, (void *)(uintptr_t)tabsHidden, &metrics);
    return metrics;
}

// Pushes a skin class above a page or tab, its index kept in the user value (0: none).
void AddSkin (FrameId childId, FrameProc proc) {
    if (proc)
        FrameSetUserData(childId, FrameAddClass(childId, proc, 0));
}

void ResetSkin (FrameId childId, FrameProc proc) {
    const uint32_t index = FrameGetUserData(childId);
    if (index)
        FrameSetClass(childId, index, proc, 0);
    else
        AddSkin(childId, proc);
}

void Select (const FrameMsgHdr & hdr, int32_t code, bool notify) {
    ASSERT(code >= 0);
    const FrameId frameId = hdr.frameId;
    CtlPage * page = Page(hdr);
    if (page->current == code)
        return;
    const FrameId newPage = FrameGetChild(frameId, (uint32_t)code);
    ASSERT(newPage);
    if (page->current != CTL_PAGE_NONE) {
        if (const FrameId old = FrameGetChild(frameId, (uint32_t)page->current))
            FrameShow(old, false);
        if (const FrameId oldTab = Tab(frameId, page->current)) {
            CtlSendMsg71Value(oldTab, 0);
            FrameSetLayer(oldTab, TAB_LAYER_BACK);
        }
    }
    FrameShow(newPage, true);
    if (const FrameId tab = Tab(frameId, code)) {
        CtlSendMsg71Value(tab, 1);
        FrameSetLayer(tab, TAB_LAYER_FRONT);
    }
    FrameInvalidateContent(frameId);
    FrameInvalidateLayout(frameId);
    if (hdr.styles & (CTL_PAGE_STYLE_FIT_HEIGHT | CTL_PAGE_STYLE_FIT_WIDTH))
        FrameUpdateLayout(frameId);
    Page(hdr)->current = code;
    FrameActivate(newPage);
    if (notify && FrameIsValid(frameId))
        FrameNotifyParent(frameId, CTL_PAGE_NOTIFY_SELECTED, (uintptr_t)code, 0);
}

FrameId Add (const FrameMsgHdr & hdr, const CtlPageItem & item) {
    ASSERT(item.code >= 0);
    const FrameId frameId = hdr.frameId;
    const FrameId pageId = FrameCreate(frameId, item.styles | PAGE_EXTRA_STYLES, (uint32_t)item.code, item.proc,
        item.param, nullptr);
    CtlBtnCreateParam label = { item.codedLabel };
    const FrameId tabId = FrameCreate(frameId, TAB_STYLES, TabCode(item.code), CtlBtnProc, &label, nullptr);
    FrameSetLayer(tabId, TAB_LAYER_BACK);

    const bool hidden = CtlPageTabsHidden(frameId, hdr.styles);
    const CtlPageMetrics metrics = Metrics(frameId, hidden);
    AddSkin(tabId, metrics.tabClass);
    AddSkin(pageId, metrics.pageClass);

    if (Page(hdr)->current == CTL_PAGE_NONE) {
        Select(hdr, item.code, false);
        if (hdr.styles & CTL_PAGE_STYLE_HIDE_SINGLE_TAB)
            FrameShow(tabId, false);
    }
    else if (hdr.styles & CTL_PAGE_STYLE_HIDE_SINGLE_TAB) {
        // The tabs come back: the skins chosen while they were hidden are chosen again.
        ForEachChild(frameId, true, [&] (FrameId tab) {
            if (tab != tabId)
                ResetSkin(tab, metrics.tabClass);
            FrameShow(tab, true);
        });
        ForEachChild(frameId, false, [&] (FrameId child) {
            if (child != pageId)
                ResetSkin(child, metrics.pageClass);
        });
    }
    FrameInvalidateContent(frameId);
    FrameInvalidateLayout(frameId);
    return pageId;
}

// The cap on tab widths that lets the shown tabs and their gaps fit in available:
// lowered to the widest tab below it until they fit, or to an even share when that is
// wider than every tab below the cap. With no room at all the share is 0 and no tab
// is left below the cap: the share ends it there instead of lowering the cap forever.
float TabCap (const float widths[], unsigned count, float gap, float available) {
    float cap = NO_CAP;
    for (;;) {
        float sum = 0, largest = 0;
        for (unsigned i = 0; i < count; ++i) {
            sum += std::min(widths[i], cap) + gap;
            if (widths[i] < cap)
                largest = std::max(largest, widths[i]);
        }
        if (sum <= available)
            return cap;
        const float share = available / (float)count;
        if (share > largest || largest <= 0)
            return share;
        cap = largest;
    }
}

float MeasuredWidth (FrameId tab) {
    FrameSizeF size = { 0, 0 };
    FrameMeasure(tab, &size, { 0, 0 });
    return size.w;
}

void Layout (const FrameMsgHdr & hdr, const FrameMsgLayout & layout) {
    const FrameId frameId = hdr.frameId;
    const float w = layout.width, h = layout.height;
    const bool hidden = CtlPageTabsHidden(frameId, hdr.styles);
    const CtlPageMetrics metrics = Metrics(frameId, hidden);
    const bool wrap = (hdr.styles & CTL_PAGE_STYLE_WRAP_TABS) != 0;
    float pageHeight = h;
    if (!hidden) {
        TArray<FrameId> tabs;
        TArray<float> widths;
        ForEachChild(frameId, true, [&] (FrameId tab) {
            if (FrameIsShown(tab)) {
                tabs.Add(tab);
                widths.Add(MeasuredWidth(tab));
            }
        });
        if (!FrameIsValid(frameId))
            return;
        const float available = std::max(0.0f, w - metrics.leftInset);
        const float cap = wrap || !tabs.Count() ? NO_CAP
            : TabCap(widths.Ptr(), widths.Count(), metrics.tabGap, available);
        float x = metrics.leftInset, y = h - metrics.tabHeight;
        for (unsigned i = 0; i < tabs.Count(); ++i) {
            const float width = std::max(std::min(widths[i], cap), metrics.minTabWidth);
            if (wrap && x > metrics.leftInset && x + width + metrics.tabGap > w) {
                x = metrics.leftInset;
                y -= metrics.tabHeight;
            }
            if (FrameIsValid(tabs[i]))
                FrameSetRect(tabs[i], { x, y }, { width, metrics.tabHeight });
            x += width + metrics.tabGap;
        }
        pageHeight = std::max(0.0f, y - metrics.gapBelowTabs);
    }
    ForEachChild(frameId, false, [&] (FrameId child) {
        FrameSetRect(child, { 0, 0 }, { w, pageHeight });
        if (wrap)
            FrameUpdateLayout(child);
    });
}

FrameSizeF Measure (const FrameMsgHdr & hdr, const FrameMsgMeasure & measure) {
    const FrameId frameId = hdr.frameId;
    const CtlPage * page = Page(hdr);
    FrameSizeF largest = { 0, 0 }, current = { 0, 0 };
    const int32_t currentCode = page->current;
    ForEachChild(frameId, false, [&] (FrameId child) {
        FrameSizeF size = { 0, 0 };
        FrameMeasure(child, &size, { measure.width, measure.height });
        largest.w = std::max(largest.w, size.w);
        largest.h = std::max(largest.h, size.h);
        if ((int32_t)FrameGetChildCode(child) == currentCode)
            current = size;
    });
    if (!FrameIsValid(frameId))
        return { 0, 0 };
    FrameSizeF size = largest;
    if (hdr.styles & CTL_PAGE_STYLE_FIT_HEIGHT)
        size.h = current.h;
    if (hdr.styles & CTL_PAGE_STYLE_FIT_WIDTH)
        size.w = current.w;
    const bool hidden = CtlPageTabsHidden(frameId, hdr.styles);
    const CtlPageMetrics metrics = Metrics(frameId, hidden);
    if (hdr.styles & CTL_PAGE_STYLE_WRAP_TABS) {
        // Extra rows from where the tabs stand now.
        float low = 0, high = 0, tallest = 0;
        bool any = false;
        ForEachChild(frameId, true, [&] (FrameId tab) {
            FramePointF position;
            FrameSizeF tabSize;
            FrameGetRects(tab, &position, &tabSize, nullptr, nullptr);
            low = any ? std::min(low, position.y) : position.y;
            high = any ? std::max(high, position.y) : position.y;
            tallest = std::max(tallest, tabSize.h);
            any = true;
        });
        if (any && tallest > 0)
            size.h += std::floor((high - low) / tallest + 0.5f) * metrics.tabHeight;
    }
    if (!hidden)
        size.h += metrics.tabHeight;
    return size;
}

void ChildNotify (const FrameMsgHdr & hdr, const FrameNotifyMsg & notify) {
    if (notify.notifyId < FRAME_NOTIFY_EX)
        return;
    if (CtlPageIsTabCode(notify.childCode)) {
        if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            Select(hdr, (int32_t)~notify.childCode, true);
        return;
    }
    const CtlPageNotify record = { (int32_t)notify.childCode, notify.notifyId, notify.value1 };
    FrameNotifyParent(hdr.frameId, CTL_PAGE_NOTIFY_PAGE, (uintptr_t)&record, 0);
}

} // namespace

uint32_t CtlPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;

        case FRAME_MSG_CREATE: {
            ASSERT(!*hdr.param);
            CtlPage * page = new CtlPage;
            page->frameId = frameId;
            *hdr.param = page;
            return 0;
        }

        case FRAME_MSG_DESTROY:
            delete Page(hdr);
            *hdr.param = nullptr;
            break;

        case FRAME_MSG_CHILD_NOTIFY:
            ChildNotify(hdr, *(const FrameNotifyMsg *)data);
            break;

        case FRAME_MSG_LAYOUT:
            Layout(hdr, *(const FrameMsgLayout *)data);
            break;

        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            const FrameSizeF size = Measure(hdr, measure);
            if (FrameIsValid(frameId))
                *measure.answer = size;
            return 0;
        }

        case CTL_PAGE_MSG_ADD: {
            ASSERT(data);
            const FrameId pageId = Add(hdr, *(const CtlPageItem *)data);
            if (result)
                *(FrameId *)result = pageId;
            return 0;
        }

        case CTL_PAGE_MSG_DISABLE_TAB:
        case CTL_PAGE_MSG_ENABLE_TAB: {
            const int32_t code = (int32_t)(intptr_t)data;
            ASSERT(code >= 0);
            if (const FrameId tab = Tab(frameId, code))
                FrameEnable(tab, hdr.msgId == CTL_PAGE_MSG_ENABLE_TAB);
            return 0;
        }

        case CTL_PAGE_MSG_GET_CURRENT:
            ASSERT(result);
            *(int32_t *)result = Page(hdr)->current;
            return 0;

        case CTL_PAGE_MSG_GET_PAGE: {
            const int32_t code = (int32_t)(intptr_t)data;
            ASSERT(code >= 0);
            ASSERT(result);
            *(FrameId *)result = FrameGetChild(frameId, (uint32_t)code);
            return 0;
        }

        case CTL_PAGE_MSG_PAGE_OF_TAB: {
            const uint32_t code = (uint32_t)(uintptr_t)data;
            ASSERT(CtlPageIsTabCode(code));
            ASSERT(result);
            *(int32_t *)result = (int32_t)~code;
            return 0;
        }

        case CTL_PAGE_MSG_IS_TAB_ENABLED: {
            const int32_t code = (int32_t)(intptr_t)data;
            ASSERT(code >= 0);
            ASSERT(result);
            const FrameId tab = Tab(frameId, code);
            ASSERT(tab);
            *(uint32_t *)result = FrameIsEnabled(tab);
            return 0;
        }

        case CTL_PAGE_MSG_SELECT:
            Select(hdr, (int32_t)(intptr_t)data, false);
            return 0;

        case CTL_PAGE_MSG_METRICS:
            ASSERT(result);
            *(CtlPageMetrics *)result = DEFAULT_METRICS;
            return 0;
    }
    return FrameDefProc(hdr, data, result);
}
