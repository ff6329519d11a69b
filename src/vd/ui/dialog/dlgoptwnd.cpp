// The options window's frame (see dialog.h): a title and a page control, the long pages
// scrolled in a view; the page chosen last comes back at the next opening, the
// customisation page's overlays are shown while it is chosen, and the window keeps its
// placement in a window preference.
#include "vd/ui/dialog/dialog.h"
#include "base/rtl/program.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/text/text.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlplace.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dlgoptgr.h"

namespace {

const uint32_t TEXT_TITLE        = 1346;     // build number (number 1), short name (literal 1)
const uint32_t TITLE_DRAW_FLAGS  = 16;
const uint32_t PAGES_STYLES      = CTL_PAGE_STYLE_WRAP_TABS;
const uint32_t VIEW_STYLES       = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
// A scrolled page's content: the one item of the view's list.
const uint32_t SCROLLED_ITEM     = 0;
const uint32_t TITLE_PLACE       = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP;
const uint32_t PAGES_PLACE       = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;

// A stored placement is applied only in this form: left and right edges from the left,
// top and bottom edges as distances from the parent's top.
const uint32_t STORED_FLAGS      = 12;
const uint32_t STORED_PLACEMENT  = FRAME_PLACE_LEFT | FRAME_PLACE_TOP;

struct Page {
    uint32_t  tabText;
    FrameProc proc;
    bool      scrolled;         // in a view whose page is a frame list holding the page
    bool      inGameOnly;       // none with DLG_OPTIONS_STYLE_NO_KEYS
};
const Page s_pages[] = {
    { 38697, DlgOptGeneralProc, true, false },      // DLG_OPTIONS_PAGE_GENERAL
    { 38700, DlgOptGrProc, true, false },           // DLG_OPTIONS_PAGE_GRAPHICS
    { 38701, DlgOptSoundProc, true, false },        // DLG_OPTIONS_PAGE_SOUND
    { 38699, DlgKeyProc, false, true },             // DLG_OPTIONS_PAGE_KEYS
    { 38698, DlgCustomizeProc, false, true },       // DLG_OPTIONS_PAGE_CUSTOMIZE
};
static_assert(sizeof(s_pages) / sizeof(s_pages[0]) == DLG_OPTIONS_PAGE_CUSTOMIZE + 1, "s_pages out of step with the page codes");
const CtlViewChildParams s_viewPage = { 0, CtlFrameListProc, nullptr };

// For the session only.
int32_t s_lastPage = DLG_OPTIONS_PAGE_GENERAL;

unsigned PlacementPref (uint32_t styles) {
    return (styles & DLG_OPTIONS_STYLE_NO_KEYS) ? DLG_OPTIONS_PREF_WINDOW_OTHER : DLG_OPTIONS_PREF_WINDOW;
}

void ShowCustomize (bool show) {
    FrameBroadcastMsg(UI_MSG_CUSTOMIZE_SHOW, (void *)(uintptr_t)show, nullptr);
}

void Build (FrameId frame, uint32_t styles) {
    const CtlTextCreateParam title = { TextEncode(TEXT_TITLE, TEXT_PARAM_NUM_FIRST, ProgramGetBuild(),
        TEXT_PARAM_STR_FIRST, ProgramGetShortName(), 0) };
    const FrameId text = FrameCreate(frame, 0, DLG_OPTIONS_CHILD_TITLE, CtlTextProc, (void *)&title, L"TxtTitle");
    FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)TITLE_DRAW_FLAGS, nullptr);
    const FrameId pages = FrameCreate(frame, PAGES_STYLES, DLG_OPTIONS_CHILD_PAGES, UiCtlPagesProc, nullptr, L"Pages");
    for (int32_t code = 0; code <= DLG_OPTIONS_PAGE_CUSTOMIZE; ++code) {
        const Page & page = s_pages[code];
        // Key bindings and window placements travel with the account: outside the game
        // there are none to change.
        const FrameProc proc = page.inGameOnly && (styles & DLG_OPTIONS_STYLE_NO_KEYS) ? nullptr : page.proc;
        const bool scrolled = page.scrolled && proc;
        CtlPageItem item = { TextFromId(page.tabText), scrolled ? VIEW_STYLES : 0, code,
            scrolled ? UiCtlViewProc : proc, scrolled ? (void *)&s_viewPage : nullptr };
        FrameId added = 0;
        FrameSendMsg(pages, CTL_PAGE_MSG_ADD, &item, &added);
        if (scrolled && added)
            DlgOptionsAddScrolledPage(added, proc);
        if (!proc)
            FrameSendMsg(pages, CTL_PAGE_MSG_DISABLE_TAB, (void *)(uintptr_t)code, nullptr);
    }

    if (styles & DLG_OPTIONS_STYLE_CUSTOMIZE) {
        FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)DLG_OPTIONS_PAGE_CUSTOMIZE, nullptr);
        ShowCustomize(true);
    }
    else {
        uint32_t enabled = 0;
        FrameSendMsg(pages, CTL_PAGE_MSG_IS_TAB_ENABLED, (void *)(uintptr_t)s_lastPage, &enabled);
        if (enabled) {
            FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)s_lastPage, nullptr);
            ShowCustomize(s_lastPage == DLG_OPTIONS_PAGE_CUSTOMIZE);
        }
    }

    PrefWindow stored;
    PrefGetWindow(PlacementPref(styles), &stored);
    if ((stored.flags & ~PREF_WINDOW_OPEN) == STORED_FLAGS) {
        FramePlacement placement;
        PrefWindowToPlacement(stored, &placement);
        placement.flags = STORED_PLACEMENT;
        FrameSetPlacement(frame, placement);
    }
}

void StorePlacement (FrameId frame, uint32_t styles) {
    FramePointF position = { 0, 0 };
    FrameSizeF size = { 0, 0 };
    FrameRectF parent = { 0, 0, 0, 0 };
    FrameGetRects(frame, &position, &size, &parent, nullptr);
    const float top = parent.y1 - parent.y0;
    const unsigned pref = PlacementPref(styles);
    const PrefWindow window = { STORED_FLAGS | PrefGetWindowVisible(pref), position.x, top - (position.y + size.h),
        position.x + size.w, top - position.y };
    PrefSetWindow(pref, window);
}

void Layout (FrameId frame, const FrameMsgLayout & layout) {
    if (layout.width == 0 || layout.height == 0)
        return;
    FrameRectF margins = { 0, 0, layout.width, layout.height };
    FrameSetMargins(FrameGetChild(frame, DLG_OPTIONS_CHILD_TITLE), TITLE_PLACE, &margins, nullptr);
    FrameSetMargins(FrameGetChild(frame, DLG_OPTIONS_CHILD_PAGES), PAGES_PLACE, &margins, nullptr);
}

} // namespace

void DlgOptionsAddScrolledPage (FrameId view, FrameProc proc) {
    FrameId list = 0;
    FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    CtlFrameListAddMsg add = { 0, SCROLLED_ITEM, proc, nullptr };
    FrameSendMsg(list, CTL_FLIST_MSG_ADD, &add, nullptr);
}

FrameId DlgOptionsGetPage (FrameId options, int32_t code) {
    FrameId page = 0;
    FrameSendMsg(FrameGetChild(options, DLG_OPTIONS_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)code, &page);
    FrameId list = 0;
    if (page && code >= 0 && code <= DLG_OPTIONS_PAGE_CUSTOMIZE && s_pages[code].scrolled)
        FrameSendMsg(page, CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    return list ? FrameGetChild(list, SCROLLED_ITEM) : page;
}

int32_t DlgOptionsGetLastPage () {
    return s_lastPage;
}

uint32_t UiCtlOptionsProc (const FrameMsgHdr & hdr, void * data, void *) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            Build(hdr.frameId, hdr.styles);
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode != DLG_OPTIONS_CHILD_PAGES || notify.notifyId != CTL_PAGE_NOTIFY_SELECTED)
                break;
            int32_t current = CTL_PAGE_NONE;
            FrameSendMsg(notify.childId, CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
            if (!(hdr.styles & DLG_OPTIONS_STYLE_CUSTOMIZE))
                s_lastPage = current;
            ShowCustomize(current == DLG_OPTIONS_PAGE_CUSTOMIZE);
            break;
        }
        case FRAME_MSG_LAYOUT:
            Layout(hdr.frameId, *(const FrameMsgLayout *)data);
            break;
        case FRAME_MSG_MOVE_END:
        case FRAME_MSG_SIZE_END:
            // The last movement before the release may not be laid out yet: the window's
            // rectangle is read once this turn's layout is done.
            FrameSubscribeMsg(hdr.frameId, FRAME_MSG_BEFORE_DRAW);
            break;
        case FRAME_MSG_BEFORE_DRAW:
            FrameUnsubscribeMsg(hdr.frameId, FRAME_MSG_BEFORE_DRAW);
            StorePlacement(hdr.frameId, hdr.styles);
            break;
        default:
            break;
    }
    return 0;
}
