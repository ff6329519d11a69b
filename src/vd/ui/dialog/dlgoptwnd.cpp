// The options window's frame (see dialog.h). Least form: a title and a page control
// filling the window, the long pages scrolled in a view.
#include "vd/ui/dialog/dialog.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/text/text.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dlgoptgr.h"

namespace {

using Ui::CLayout;

const uint32_t TEXT_TITLE   = 1346;
const uint32_t PAGES_STYLES = CTL_PAGE_STYLE_WRAP_TABS;

const uint32_t VIEW_STYLES  = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;

struct Page {
    uint32_t  tabText;
    int32_t   code;
    FrameProc proc;
    bool      scrolled;         // in a view whose page is a frame list holding the page
};
const Page s_pages[] = {
    { 38697, DLG_OPTIONS_PAGE_GENERAL, DlgOptGeneralProc, true },
    { 38700, DLG_OPTIONS_PAGE_GRAPHICS, DlgOptGrProc, true },
    { 38701, DLG_OPTIONS_PAGE_SOUND, DlgOptSoundProc, true },
    { 38699, DLG_OPTIONS_PAGE_KEYS, DlgKeyProc, false },
};
const CtlViewChildParams s_viewPage = { 0, CtlFrameListProc, nullptr };

class COptionsWindow {
public:
    COptionsWindow (const FrameMsgHdr & hdr, void *) : m_frame(hdr.frameId) {}
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result);
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        return FrameDefProc(hdr, data, result);
    }

private:
    void Build (uint32_t styles);

    FrameId m_frame;
    CLayout m_layout;
};

void COptionsWindow::Build (uint32_t styles) {
    const CtlTextCreateParam title = { TextFromId(TEXT_TITLE) };
    FrameCreate(m_frame, 0, DLG_OPTIONS_CHILD_TITLE, CtlTextProc, (void *)&title, L"TxtTitle");
    const FrameId pages = FrameCreate(m_frame, PAGES_STYLES, DLG_OPTIONS_CHILD_PAGES, UiCtlPagesProc, nullptr,
        L"Pages");
    for (const Page & page : s_pages) {
        // Key bindings travel with the account: outside the game there is none to change.
        const bool keys = page.code == DLG_OPTIONS_PAGE_KEYS;
        const bool disabled = keys && (styles & DLG_OPTIONS_STYLE_NO_KEYS);
        const bool scrolled = page.scrolled && !disabled;
        CtlPageItem item = { TextFromId(page.tabText), scrolled ? VIEW_STYLES : 0, page.code,
            disabled ? nullptr : scrolled ? UiCtlViewProc : page.proc, scrolled ? (void *)&s_viewPage : nullptr };
        FrameId added = 0;
        FrameSendMsg(pages, CTL_PAGE_MSG_ADD, &item, &added);
        if (scrolled && added)
            DlgOptionsAddScrolledPage(added, page.proc);
        if (disabled)
            FrameSendMsg(pages, CTL_PAGE_MSG_DISABLE_TAB, (void *)(uintptr_t)page.code, nullptr);
    }
    FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)DLG_OPTIONS_PAGE_GENERAL, nullptr);
    m_layout.SetFrame(m_frame);
    m_layout.BeginColumn(0, 0, true);
    m_layout.AddFrame(DLG_OPTIONS_CHILD_TITLE, 0, 0, true);
    m_layout.AddFrame(DLG_OPTIONS_CHILD_PAGES, 0, 0, true);
    m_layout.End();
}

uint32_t COptionsWindow::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATED:
            Build(hdr.styles);
            break;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            if (layout.width > 0 && layout.height > 0)
                m_layout.Arrange({ 0, 0, layout.width, layout.height });
            break;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = m_layout.Measure({ measure.width, measure.height });
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

void DlgOptionsAddScrolledPage (FrameId view, FrameProc proc) {
    FrameId list = 0;
    FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    CtlFrameListAddMsg add = { 0, 0, proc, nullptr };
    FrameSendMsg(list, CTL_FLIST_MSG_ADD, &add, nullptr);
}

FrameId DlgOptionsGetPage (FrameId options, int32_t code) {
    FrameId page = 0;
    FrameSendMsg(FrameGetChild(options, DLG_OPTIONS_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)code, &page);
    FrameId list = 0;
    if (page && code != DLG_OPTIONS_PAGE_KEYS)
        FrameSendMsg(page, CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    return list ? FrameGetChild(list, 0) : page;
}

uint32_t UiCtlOptionsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return TCtlInstance<COptionsWindow>::Proc(hdr, data, result);
}
