// The party status dot (see gmagentstatusdot.h).
#include "vd/ui/game/gmagentstatusdot.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "vd/agentview/agentview.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uiart.h"

namespace {

// Shows up to five small marks in a strip for one agent: four that mirror bits of its status word
// and one for its combo state. OnCreate builds the children hidden and subscribes to the two
// broadcasts, then Follow reads the agent's current state; after that, broadcasts for the same
// agent drive SetMarkers and SetCombo. Which marks are on is kept only in the children's shown
// state, which OnLayout and OnMeasure read back, so a change of visibility has to be followed by
// Relayout. The image lists are shared by the instances and handled through the class messages.
const float    MARK_SIZE        = 16;
const uint32_t CHILD_COMBO      = 0;
const unsigned CHILDREN         = 5;

// Children 1..4: the status bit each shows.
const uint32_t s_markerBits[] = { 0x80, 0x2, 0x800, 0x8000 };
// The bits of s_markerBits combined: 0x80 + 0x2 + 0x800 + 0x8000 = 0x8882. A bit added to the
// table has to be added here too, or broadcasts whose mask holds only that bit are skipped.
const uint32_t MARKER_BITS = 0x8882;

// The dots and the combo marks: 16 x 16 images of art 32 x 32.
UiArtClassImageList s_dotImageList({ 143004, (EGrFormat)2, 7, 18, { 16, 16 }, { 32, 32 }, 4 });
UiArtClassImageList s_comboImageList({ 164481, (EGrFormat)15, 7, 18, { 16, 16 }, { 32, 32 }, 3 });

class CGmAgentStatusDot : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result);

    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;

private:
    void     Follow (uint32_t agent);
    void     SetMarkers (uint32_t flags);
    void     SetCombo (uint32_t state);
    void     Relayout ();

    uint32_t m_agent = 0;
};

uint32_t CGmAgentStatusDot::OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            UiArtClassImageListMsg(hdr, { &s_dotImageList, &s_comboImageList });
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

void CGmAgentStatusDot::OnCreate (void * data) {
    for (uint32_t child = 0; child < CHILDREN; ++child) {
        // Children 1..4 take dot images 0..3, in the order of s_markerBits; the combo child starts
        // on image 0 until SetCombo picks another.
        const CtlImageListImage image = { child == CHILD_COMBO ? s_comboImageList : s_dotImageList,
                                          child == CHILD_COMBO ? 0 : child - 1 };
        CtlImageListCreateParam param = { &image };
        const FrameId frame = FrameCreate(m_frameId, 0, child, CtlImageListProc, &param, nullptr);
        FrameShow(frame, false);
    }
    FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    FrameSubscribeMsg(m_frameId, AV_UI_MSG_STATUS);
    FrameSubscribeMsg(m_frameId, AV_UI_MSG_STATUS_DOT);
    // The create param is the agent id itself.
    Follow(data ? (uint32_t)(uintptr_t)*(void * const *)data : 0);
}

void CGmAgentStatusDot::Follow (uint32_t agent) {
    // Stored before the validity check, so later broadcasts still match an agent that is not valid
    // yet. SetCombo also logs this id.
    m_agent = agent;
    if (AvValidate(agent) && AvGetType(agent) == AV_TYPE_CHAR) {
        SetMarkers(AvGetCharFlags(agent));
        SetCombo(AvGetCharState(agent));
    }
    else {
        SetMarkers(0);
        SetCombo(CHAR_COMBO_STATE_NONE);
    }
}

void CGmAgentStatusDot::Relayout () {
    FrameUpdateLayout(m_frameId);
    FrameInvalidateLayout(m_frameId);
}

void CGmAgentStatusDot::SetMarkers (uint32_t flags) {
    for (unsigned i = 0; i < ARRSIZE(s_markerBits); ++i)
        FrameShow(FrameGetChild(m_frameId, i + 1), (flags & s_markerBits[i]) != 0);
    Relayout();
}

void CGmAgentStatusDot::SetCombo (uint32_t state) {
    const FrameId combo = FrameGetChild(m_frameId, CHILD_COMBO);
    if (state >= CHAR_COMBO_STATES) {
        // A server's state past the table: nothing to show for it.
        LogMsg(2, "Status dot: agent %u has combo state %u; the marker is hidden", m_agent, state);
        state = CHAR_COMBO_STATE_NONE;
    }
    FrameShow(combo, state != CHAR_COMBO_STATE_NONE);
    // States 1..3 select images 0..2. State 0 has no image, and 0 - 1 would wrap to a huge index.
    if (state != CHAR_COMBO_STATE_NONE)
        FrameSendMsg(combo, CTL_IMAGELIST_MSG_SET_INDEX, (void *)(uintptr_t)(state - 1), nullptr);
    Relayout();
}

uint32_t CGmAgentStatusDot::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case GM_AGENT_DOT_MSG_SET_AGENT:
            Follow((uint32_t)(uintptr_t)data);
            return 0;
        case AV_UI_MSG_STATUS: {
            const AvUiStatus * status = (const AvUiStatus *)data;
            // The mask must touch one of the four bits, but SetMarkers then reads all four from
            // the full status word. An m_agent of 0 means no agent and matches no record.
            if (status && status->agent == m_agent && m_agent && (status->mask & MARKER_BITS))
                SetMarkers(status->status);
            return 0;
        }
        case AV_UI_MSG_STATUS_DOT: {
            const AvUiCombo * combo = (const AvUiCombo *)data;
            if (!combo)
                return 0;
            if (combo->agent == m_agent && m_agent)
                SetCombo(combo->state);
            else {
                FrameShow(FrameGetChild(m_frameId, CHILD_COMBO), false);
                Relayout();
            }
            return 0;
        }
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

void CGmAgentStatusDot::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    const float s = std::min(layout->height, MARK_SIZE);
    // Marks are packed from the right edge and hidden ones take no room. With a 48 x 20 area and
    // children 0 and 1 shown, s is 16, so child 0 goes to x = 32 and child 1 to x = 16, both at y
    // = 2.
    float x = layout->width;
    for (uint32_t child = 0; child < CHILDREN; ++child) {
        const FrameId frame = FrameGetChild(m_frameId, child);
        if (!FrameIsShown(frame))
            continue;
        x -= s;
        FrameSetRect(frame, { x, (layout->height - s) / 2 }, { s, s });
    }
}

void CGmAgentStatusDot::OnMeasure (void * data) {
    const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
    // A height of 0 or less sets no limit, so the full mark size is used. Height 12 with two marks
    // shown answers 24 x 12; with none shown the width is 0.
    const float s = measure->height > 0 ? std::min(measure->height, MARK_SIZE) : MARK_SIZE;
    unsigned shown = 0;
    for (uint32_t child = 0; child < CHILDREN; ++child) {
        const FrameId frame = FrameGetChild(m_frameId, child);
        if (FrameIsShown(frame)) {
            ++shown;
            FrameSetSize(frame, { s, s });
        }
    }
    *measure->answer = { s * (float)shown, s };
}

} // namespace

uint32_t GmAgentStatusDotProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGmAgentStatusDot, UiCtlClassMsgPre<CGmAgentStatusDot>>(hdr, data, result);
}
