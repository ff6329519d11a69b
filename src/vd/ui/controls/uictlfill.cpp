// The filled progress control (see uictlprogress.h): a plain fill of value / scale, with
// a secondary value and three colour words kept for the mission data's look.
#include "vd/ui/controls/uictlprogress.h"
#include <algorithm>
#include "base/rtl/handle.h"
#include "engine/controls/ctlslider.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

class CFill : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        const uint32_t value = (uint32_t)(uintptr_t)data;
        switch (hdr.msgId) {
            case CTL_PROGRESS_MSG_GET_CURRENT:
                *(uint32_t *)result = m_value;
                return 0;
            case CTL_PROGRESS_MSG_GET_MAXIMUM:
                *(uint32_t *)result = m_scale;
                return 0;
            case CTL_PROGRESS_MSG_SET_CURRENT:
                Change(&m_value, value);
                return 0;
            case CTL_PROGRESS_MSG_SET_MAXIMUM:
                Change(&m_scale, value);
                return 0;
            case UI_CTL_FILL_MSG_SECONDARY:
                m_secondary = *(const float *)data;
                return 0;
            case UI_CTL_FILL_MSG_GET_SECONDARY:
                *(float *)result = m_secondary;
                return 0;
            case UI_CTL_FILL_MSG_COLOR_C:
                m_colors[2] = value;
                return 0;
            case UI_CTL_FILL_MSG_COLOR_B:
                m_colors[1] = *(const uint32_t *)data;
                return 0;
            case UI_CTL_FILL_MSG_COLOR_A:
                m_colors[0] = *(const uint32_t *)data;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg * render = (const FrameRenderMsg *)data;
        if (!(render->layers & 1) || !m_scale)
            return;
        HGrModel fill = UiCtlProgressBuildPlainFill(render->frame, std::min(m_value, m_scale), m_scale);
        if (!fill)
            return;
        GrModelHandle * models[] = { fill };
        FrameContentSetModels(m_frameId, 1, models, 0);
        HandleClose((HHandle)fill);
    }

private:
    void Change (uint32_t * field, uint32_t value) {
        if (*field != value) {
            *field = value;
            FrameInvalidateContent(m_frameId);
        }
    }

    uint32_t m_value = 0;
    uint32_t m_scale = 0;
    float    m_secondary = 0;
    uint32_t m_colors[3] = {};
};

} // namespace

uint32_t UiCtlProgressFillProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CFill>(hdr, data, result);
}
