// The filled progress control (see uictlprogress.h): a solid fill of value / scale in the
// mission data's colour, with a secondary value and the other colour words kept.
#include "vd/ui/controls/uictlprogress.h"
#include <algorithm>
#include "base/rtl/handle.h"
#include "engine/controls/ctlslider.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Keeps the state of one progress bar and paints it as a two-colour solid fill. Messages read and
// write the fields, and those that alter the picture go through Change, which asks for new
// content. OnPaint then derives both colours from one stored word, builds a model for the current
// share and hands it to the frame. UiCtlProgressFillProc ties one such object to each frame.
class CFill : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // Some messages carry the number in the pointer itself, others point to it. This cast is
        // meaningful for the first kind only, so the second kind dereferences data instead.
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
                // Stored without a repaint, as OnPaint reads only m_colors[1].
                m_colors[2] = value;
                return 0;
            case UI_CTL_FILL_MSG_COLOR_B:
                Change(&m_colors[1], *(const uint32_t *)data);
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
        // A maximum of 0, the starting state, paints nothing, so no share is ever taken of a zero
        // scale.
        if (!(render->layers & 1) || !m_scale)
            return;
        uint32_t filled, empty;
        UiCtlProgressFillColors(m_colors[1], &filled, &empty);
        // The value is clamped here and not when stored: 150 of 100 paints as full, and raising
        // the maximum to 200 later shows 150 of 200.
        HGrModel fill = UiCtlProgressBuildSolidFill(render->frame, std::min(m_value, m_scale), m_scale, filled, empty,
            CtlProgressRectIsVertical(render->frame));
        if (!fill)
            return;
        GrModelHandle * models[] = { fill };
        FrameContentSetModels(m_frameId, 1, models, 0);
        // The handle is closed only after the content has been set from it, since every paint
        // builds a new model.
        HandleClose((HHandle)fill);
    }

private:
    void Change (uint32_t * field, uint32_t value) {
        // Setting the same value again costs no repaint, so callers may send it as often as they
        // like.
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

// A colour word with zero alpha counts as unset: 0x00FF0000 gives the default, 0xFF804020 is taken
// as is. The empty colour keeps the alpha and scales the rest.
void UiCtlProgressFillColors (uint32_t colorWord, uint32_t * filled, uint32_t * empty) {
    *filled = (colorWord >> 24) ? colorWord : UI_CTL_FILL_DEFAULT_COLOR;
    *empty = *filled & 0xFF000000;
    // Each pass handles one channel: for 0xFF804020 these are 0x20, 0x40, then 0x80. The product
    // is cut to a whole number, and the share must not exceed 1, or a channel could spill into the
    // next.
    for (unsigned shift = 0; shift < 24; shift += 8)
        *empty |= (uint32_t)((float)(*filled >> shift & 0xFF) * UI_CTL_FILL_EMPTY_SHARE) << shift;
}

uint32_t UiCtlProgressFillProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CFill>(hdr, data, result);
}
