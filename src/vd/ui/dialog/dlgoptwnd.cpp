// The options window's frame (see dialog.h). Least form: a title and a page control
// holding the pages as they stand, filling the window.
#include "vd/ui/dialog/dialog.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlstatic.h"
#include "engine/text/text.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dlgoptgr.h"

namespace {

using Ui::CLayout;

const uint32_t TEXT_TITLE   = 1346;
const uint32_t PAGES_STYLES = CTL_PAGE_STYLE_WRAP_TABS;

struct Page {
    uint32_t  tabText;
    int32_t   code;
    FrameProc proc;
};
const Page s_pages[] = {
    { 38697, DLG_OPTIONS_PAGE_GENERAL, DlgOptGeneralProc },
    { 38700, DLG_OPTIONS_PAGE_GRAPHICS, DlgOptGrProc },
    { 38701, DLG_OPTIONS_PAGE_SOUND, DlgOptSoundProc },
    { 38699, DLG_OPTIONS_PAGE_KEYS, DlgKeyProc },
};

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
        CtlPageItem item = { TextFromId(page.tabText), 0, page.code, disabled ? nullptr : page.proc, nullptr };
        FrameSendMsg(pages, CTL_PAGE_MSG_ADD, &item, nullptr);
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

uint32_t UiCtlOptionsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return TCtlInstance<COptionsWindow>::Proc(hdr, data, result);
}
