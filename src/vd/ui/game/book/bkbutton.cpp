// Book buttons (bklocal.h): push buttons over the game's button base that keep the
// styles their art is drawn in.
#include "vd/ui/game/book/bklocal.h"
#include "engine/controls/ctlbtn.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

class CBkButton : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_BUTTON_MSG_STYLE:
                m_style = (uint32_t)(uintptr_t)data;
                FrameInvalidateContent(m_frameId);
                return 0;
            case BK_BUTTON_MSG_HOVER_STYLE:
                m_hoverStyle = (uint32_t)(uintptr_t)data;
                FrameInvalidateContent(m_frameId);
                return 0;
            case BK_BUTTON_MSG_GET_STYLES:
                if (result) {
                    ((uint32_t *)result)[0] = m_style;
                    ((uint32_t *)result)[1] = m_hoverStyle;
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    uint32_t m_style = 0;
    uint32_t m_hoverStyle = 0;
};

bool BkButtonPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    static const CtlBtnCreateParam s_noCaption = { nullptr };
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
    base.baseProc = UiCtlBtnProc;
    base.baseParam = (void *)&s_noCaption;
    *answer = 0;
    return true;
}

} // namespace

uint32_t BkButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkButton, BkButtonPre>(hdr, data, result);
}
