// The selection panel (see gmagentselection.h).
#include "vd/ui/game/gmagentselection.h"
#include "base/rtl/err.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "vd/agentview/agentview.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/gmagentstatus.h"
#include "vd/ui/uiart.h"

namespace {

const uint32_t STATUS_STYLES     = 0x20100;
const uint32_t BACKGROUND_STYLES = 0x80;
const uint32_t CLOSE_STYLES      = 0x100;
const uint32_t NOTIFY_CLICKED    = 6;
const uint32_t MAP_FLAG_PVP      = 0x20000;
const uint32_t ALLEGIANCE_FOE    = 3;
const uint32_t TOKEN_NEUTRAL_1   = 0x6E6F6E63;        // 'nonc'
const uint32_t TOKEN_NEUTRAL_2   = 0x6E6F6E6E;        // 'nonn'
// The opacity a pulse starts from and the time it takes to return to 1.
const float    PULSE_FROM        = 0.65f;
const float    PULSE_SECONDS     = 0.25f;
const uint32_t PLACE_RIGHT_MIDDLE = 0x8A;
const uint32_t PLACE_FILL        = 0x60;

const uint32_t CLOSE_IMAGE_REST  = 0;
const uint32_t CLOSE_IMAGE_OVER  = 1;
const uint32_t CLOSE_IMAGE_PUSHED = 2;
// The close button: four 16 x 16 images of art 64 x 16.
UiArtClassImageList s_imageList({ 293019, GR_FORMAT_ARGB8888, 7, 0, { 16, 16 }, { 64, 16 }, 4 });

// Gives the background colour for the target, where 0 means no tint. The tests run from cheap to
// specific, and AvValidate stands before the type query so that a target which has gone is not
// asked for its type.
uint32_t Tint (uint32_t target) {
    if (MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST || !AvValidate(target) || AvGetType(target) != AV_TYPE_CHAR)
        return 0;
    // The flags are read just for a map id below MISSIONS; any other id counts as having no flags.
    const uint32_t mapFlags = MissionCliGetMapId() < MISSIONS ? MissionCliGetMapFlags() : 0;
    // Allegiance matters on maps with this flag alone. Elsewhere the team token below is the one
    // remaining test that can deny a character its tint.
    if ((mapFlags & MAP_FLAG_PVP) && AvGetCharAllegiance(target) != ALLEGIANCE_FOE)
        return 0;
    const uint32_t token = AgentGetTeamToken(target);
    if (token == TOKEN_NEUTRAL_1 || token == TOKEN_NEUTRAL_2)
        return 0;
    uint32_t color = 0;
    AvGetNameColor(&color, target, 0);
    // Replaces the name colour's alpha: 0xFFFF0000 becomes 0x80FF0000.
    return (color & 0x00FFFFFF) | (AGENT_SELECTION_TINT_ALPHA << 24);
}

// Brings the whole panel in line with the current targets. It keeps no state of its own, so it can
// run at any time once the children exist.
void Update (FrameId frame) {
    const uint32_t target = AvGetTarget();
    const uint32_t manual = AvGetManualTarget();
    const FrameId status = FrameGetChild(frame, AGENT_SELECTION_CHILD_STATUS);
    // Sent before the visibility test, so a cleared target also empties the status control while
    // it is hidden.
    FrameSendMsg(status, AGENT_STATUS_MSG_SET_AGENT, (void *)(uintptr_t)target, nullptr);
    const uint32_t children[] = { AGENT_SELECTION_CHILD_STATUS, AGENT_SELECTION_CHILD_BACKGROUND,
                                  AGENT_SELECTION_CHILD_CLOSE };
    // Both must be set. The agent shown is the current target; the manual target only decides
    // whether the panel is up.
    if (!target || !manual) {
        for (uint32_t child : children)
            FrameShow(FrameGetChild(frame, child), false);
        return;
    }
    // Must be asked before the children are shown below, as it tells a panel already up from one
    // just appearing. The first pulses; the second is put at full opacity at once. The previous
    // target is not remembered, so any targets message that keeps the panel up starts the pulse
    // again.
    if (FrameIsShown(status))
        FrameFade(status, PULSE_FROM, 1.0f, PULSE_SECONDS, FRAME_FADE_FLAG_FROM_SOURCE);
    else
        FrameFade(status, 1.0f, 1.0f, 0, 0);
    uint32_t color = Tint(target);
    FrameSendMsg(FrameGetChild(frame, AGENT_SELECTION_CHILD_BACKGROUND), UI_CTL_MSG_SET_COLOR, &color, nullptr);
    for (uint32_t child : children)
        FrameShow(FrameGetChild(frame, child), true);
}

} // namespace

// The window procedure. It has no instance data: what it shows is read from the agent view by
// Update, and the children are found by their codes.
uint32_t GmAgentSelectionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
            FrameCreate(frame, STATUS_STYLES, AGENT_SELECTION_CHILD_STATUS, GmAgentStatusProc, nullptr, nullptr);
            const FrameId background = FrameCreate(frame, BACKGROUND_STYLES, AGENT_SELECTION_CHILD_BACKGROUND,
                                                   UiCtlTipProc, nullptr, nullptr);
            // Layers put the background behind the status control and the close button in front of
            // it.
            FrameSetLayer(background, -1);
            const FrameId close = FrameCreate(frame, CLOSE_STYLES, AGENT_SELECTION_CHILD_CLOSE,
                                              GmAgentSelectionCloseProc, nullptr, nullptr);
            FrameSetLayer(close, 1);
            // Needs the three children created above. It sets the first state, since afterwards
            // the panel changes only when a targets message arrives.
            Update(frame);
            FrameSubscribeMsg(frame, AV_UI_MSG_TARGETS);
            return 0;
        }
        case FRAME_MSG_INSETS: {
            FrameRectF * border = (FrameRectF *)result;
            ASSERT(border && "clientBorder");
            *border = { 0, 1.0f, 0, 2.0f };
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
            // The click just clears the target. Hiding the children is left to Update.
            if (notify->childCode == AGENT_SELECTION_CHILD_CLOSE && notify->notifyId == NOTIFY_CLICKED)
                AvSetTarget(0);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
            // The close button is placed at the right before the status control fills the
            // rectangle. For a 250 by 50 panel the rectangle runs from 7 to 243 and from 9 to 41.
            FrameRectF r = { 7, 9, layout->width - 7, layout->height - 9 };
            if (const FrameId close = FrameGetChild(frame, AGENT_SELECTION_CHILD_CLOSE))
                FrameSetMargins(close, PLACE_RIGHT_MIDDLE, &r, nullptr);
            if (const FrameId status = FrameGetChild(frame, AGENT_SELECTION_CHILD_STATUS))
                FrameSetMargins(status, PLACE_FILL, &r, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
            // The panel is a fifth as high as it is wide, cut to the offered height when that is
            // positive and smaller. Width 250 gives 50; with 40 offered it gives 40, and with 0
            // offered it stays 50.
            const float height = 0.2f * measure->width;
            *measure->answer = { measure->width, measure->height > 0 && measure->height < height ? measure->height : height };
            return 0;
        }
        case AV_UI_MSG_TARGETS:
            Update(frame);
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

// A standard button with its look replaced: CtlBtnProc is named as the base and receives what is
// not answered here, while drawing, insets and size are handled in this procedure.
uint32_t GmAgentSelectionCloseProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlBtnProc;
            return 0;
        // The image list follows the window class, not a single button, so it is set up and
        // released with the class.
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            s_imageList.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg * render = (const FrameRenderMsg *)data;
            if (render->layers & 1) {
                // Starts at 0 so that a button that gives no answer is drawn as not pushed.
                uint32_t pushed = 0;
                FrameSendMsg(hdr.frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
                // Pushed wins over hovered, as the pointer is normally over a button being pushed.
                const uint32_t image = pushed ? CLOSE_IMAGE_PUSHED
                                     : FrameIsMouseOver(hdr.frameId) ? CLOSE_IMAGE_OVER : CLOSE_IMAGE_REST;
                FrameContentAddImage(hdr.frameId, s_imageList, image, render->frame, 0, nullptr);
            }
            return 0;
        }
        // No insets and a size of 16 by 16 keep the frame equal to one image of the art.
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = { 0, 0, 0, 0 };
            return 0;
        case FRAME_MSG_MEASURE:
            *((FrameMsgMeasure *)data)->answer = { 16, 16 };
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}
