// The selection highlight control (see gmctlselection.h).
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uiart.h"

namespace {

// Draws a highlight from two state bits, one for hover and one for selection. The two messages
// only change the bits through SetState, which marks the layer for redraw; the drawing itself
// waits for the render message, which reads the bits back. Handled or not, each message then goes
// on to the base class.
const unsigned SELECTION_LAYER   = 0;
const uint32_t STATE_HIGHLIGHTED = 0x1;
const uint32_t STATE_SELECTED    = 0x2;

class CSelection : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
                break;
            case GM_CTL_SELECTION_MSG_HIGHLIGHT:
                SetState(STATE_HIGHLIGHTED, data != nullptr);
                break;
            case GM_CTL_SELECTION_MSG_SELECT:
                SetState(STATE_SELECTED, data != nullptr);
                break;
            case FRAME_MSG_RENDER: {
                const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
                // Round the content, inside whatever insets the frame is given.
                if (render.layers & (1u << SELECTION_LAYER))
                    UiArtDrawHighlight(hdr.frameId, render.client, SELECTION_LAYER, (m_state & STATE_SELECTED) != 0,
                        (m_state & STATE_HIGHLIGHTED) != 0, nullptr);
                break;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    // Sets or clears one bit and leaves the other alone: with 0x1 held, turning on 0x2 gives 0x3.
    // A message that changes nothing returns before the invalidate, so repeating a state costs no
    // redraw.
    void SetState (uint32_t bit, bool on) {
        const uint32_t state = on ? (m_state | bit) : (m_state & ~bit);
        if (state == m_state)
            return;
        m_state = state;
        FrameInvalidateLayers(m_frameId, 1u << SELECTION_LAYER);
    }

    uint32_t m_state = 0;
};

} // namespace

uint32_t GmCtlSelectionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSelection>(hdr, data, result);
}
