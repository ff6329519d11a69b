// The game view's mouse commands.
//
// Least form until selection and the core actions exist: a click on an agent asks for
// its selection (UI_MSG_GAME_SELECT), a click on the ground walks there, both buttons
// walk forward and button 1 or 2 looks around.
#include <cmath>
#include "vd/agentview/agentview.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmviewlocal.h"
#include "vd/ui/game/gmwalk.h"
#include "vd/ui/uimsg.h"

namespace {

const uint32_t PICK_MASK          = 0x60026DB;
const uint32_t PICK_MASK_OBSERVER = 0x40026DB;
const uint32_t MAP_NO_CLICK_MOVE  = 467;
const uint32_t BUTTON_PRIMARY     = 0;
const uint32_t CLICK_DOUBLE       = 0x1;

} // namespace

void GmViewOnMouseDown (FrameId view, const FrameMouseMsg & msg) {
    const GmViewState & state = GmViewGetState();
    if ((state.flags & GM_VIEW_FLAG_WORLD_MAP_SHOWN) || CinematicIsRunning())
        return;
    const bool observing = GmViewIsObserving();
    const uint32_t others = msg.buttonState & ~(1u << msg.button);
    if (msg.button == BUTTON_PRIMARY && !others) {
        if (std::isfinite(msg.x) && std::isfinite(msg.y)) {
            GmViewCloseNpcDialogs(view);
            FrameSetFocus(0);
            const MathVec2 point = { msg.x, msg.y };
            const AgentId agent = AvPick(observing ? PICK_MASK_OBSERVER : PICK_MASK, point);
            if (agent && AvValidate(agent)) {
                UiMsgGameSelect select = { UiMsgGameSelect::FLAG_DUE_TO_CLICK, agent };
                if (msg.flag & CLICK_DOUBLE)
                    select.selectFlags |= UiMsgGameSelect::FLAG_DBL_CLICK;
                FrameBroadcastMsg(UI_MSG_GAME_SELECT, &select, nullptr);
            }
            else if (!observing && !(state.flags & (GM_VIEW_FLAG_NO_ACTIONS | GM_VIEW_FLAG_NO_CLICK_MOVE))
                     && MissionCliGetMapId() != MAP_NO_CLICK_MOVE) {
                GmCamNoteMoveOrder();
                GmWalkClickToMove(point);
            }
        }
    }
    else if (msg.button == BUTTON_PRIMARY) {
        if (!observing) {
            GmViewCloseNpcDialogs(view);
            GmWalkBothButtons();
        }
    }
    // Mouse look on button 1 or 2 unless the other one is held already.
    if ((msg.button == 1 && !(msg.buttonState & 0x4)) || (msg.button == 2 && !(msg.buttonState & 0x2))) {
        GmCamSetMode(GM_CAM_MODE_MOUSE_LOOK, true);
        FrameMouseBeginRelative(msg.button);
    }
    if (!observing)
        GmWalkOnButtons(msg.buttonState, true);
}
