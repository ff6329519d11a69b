// The pet commander window (see gmpetcommander.h).
#include "vd/ui/game/gmpetcommander.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmagentcommander.h"
#include "vd/ui/game/gmagentdoll.h"
#include "vd/ui/game/gmagentstatus.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmeffect.h"
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

// Runs the window that commands one pet: a doll, a health bar, effect rows and a button for each
// AI mode. The window holds the pet, its mode and its locked target; the buttons keep nothing but
// their own mode and ask the window for the rest by notification. A press first tells the window
// the new lock, then sends the target and the mode to the character client. Changes reported by
// the client update the window's state and redraw the buttons, which refresh their tips as they
// render.
const float    SIDE            = 32;
const uint32_t MODE_AGGRESSIVE = 0;
const uint32_t NOTIFY_PET      = 6;
const uint32_t NOTIFY_MODE     = 7;
const uint32_t NOTIFY_LOCKED   = 8;
const uint32_t NOTIFY_LOCK     = 9;
const uint32_t TEXT_TITLE      = 63271;
const uint32_t TEXT_UNKNOWN    = 704;
// Indexed by mode. The aggressive button, mode 0, builds its tip from the texts below instead.
const uint32_t TEXT_MODE[3]    = { 58774, 58775, 58776 };
const uint32_t TEXT_LOCKED     = 56286;
const uint32_t TEXT_TARGET     = 56285;
const uint32_t TEXT_NONE       = 56287;
const float    ICON_SIZE       = 26;
const float    STATUS_H        = 14;

// The modes: six 32 x 32 images of art 128 x 64.
UiArtClassImageList s_images({ 283999, GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, { 128, 64 }, 6 });
UiArtClassImageList s_highlight(UI_ART_HIGHLIGHT_IMAGES);

// Asks the window (the button's parent) through a notification whose answer comes back
// in the record's second value.
uint32_t Ask (FrameId button, uint32_t notifyId, uintptr_t value) {
    // Starts at 0, so a question that gets no answer reads as no pet or no target.
    uint32_t answer = 0;
    FrameNotifyParent(button, notifyId, value, (uintptr_t)&answer);
    return answer;
}

const wchar_t * TargetName (uint32_t agent) {
    // The checks run in this order so that the name is asked only for a valid agent of character
    // type. Anything else, or a character without a name, gets the text for unknown.
    const wchar_t * name = AvValidate(agent) && AvGetType(agent) == AV_TYPE_CHAR ? CharCliAgentGetName(agent) : nullptr;
    return name ? name : TextFromId(TEXT_UNKNOWN);
}

// One mode button. Pressing aggressive locks the pet on the current target or lets it go; the
// other modes drop the lock and set themselves.
class CPetMode : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void *, void *) {
        // The image lists are shared by all buttons, so they are served by class messages and not
        // by a single button's creation.
        UiArtClassImageListMsg(hdr, { &s_images, &s_highlight });
        return 0;
    }
    void OnCreate (void * data) override {
        // The mode itself travels as the pointer value, not as an address to read from. Without a
        // parameter the value is one past the last mode, which the assert rejects.
        m_mode = data ? (uint32_t)(uintptr_t)*(void * const *)data : CHAR_AI_MODES;
        ASSERT(m_mode < CHAR_AI_MODES && "m_aiMode < CHAR_AI_MODES");
        Tip();
        // Only the aggressive button depends on the current target, so the others need no target
        // messages.
        if (m_mode == MODE_AGGRESSIVE)
            FrameSubscribeMsg(m_frameId, AV_UI_MSG_TARGETS);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_RENDER:
                Draw(*(const FrameRenderMsg *)data);
                // A changed lock reaches the button only as a redraw, so the tip is rebuilt here
                // to keep up with it.
                Tip();
                return 0;
            case FRAME_MSG_BUTTON_DOWN: {
                const FrameMouseMsg * press = (const FrameMouseMsg *)data;
                if (press && press->button == 0 && press->buttonState)
                    Press();
                return 0;
            }
            case FRAME_MSG_MOUSE_OVER:
                // Redraws for the highlight and then, unlike the cases that return, lets the base
                // class have the message too.
                FrameInvalidateContent(m_frameId);
                break;
            case FRAME_MSG_MEASURE:
                *((const FrameMsgMeasure *)data)->answer = { SIDE, SIDE };
                return 0;
            case GM_PET_MSG_PRESS:
                Press();
                return 0;
            case AV_UI_MSG_TARGETS: {
                const uint32_t pet = Ask(m_frameId, NOTIFY_PET, 0);
                CharCliPetInfo info;
                // A locked target keeps the button enabled even when the current target cannot be
                // attacked, since a press is also the way to let go. The pet's record is fetched
                // only to learn whether the pet is still known.
                const bool enabled = pet && CharCliPetGet(pet, &info)
                    && (Ask(m_frameId, NOTIFY_LOCKED, 0) || GmAgentCommanderIsAttackable(AvGetTarget()));
                FrameEnable(m_frameId, enabled);
                Tip();
                FrameInvalidateContent(m_frameId);
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    void Draw (const FrameRenderMsg & render) {
        // Asking with 1 gets the mode to show, which is aggressive while a target is locked,
        // whatever the pet's own mode is.
        const uint32_t mode = std::min(Ask(m_frameId, NOTIFY_MODE, 1), CHAR_AI_MODES - 1);
        // Each mode has two images, the second for the current mode: mode 2 uses image 5 when
        // current and 4 when not.
        GmCommanderDrawButton(m_frameId, render, s_images, 2 * m_mode + (mode == m_mode ? 1 : 0), s_highlight);
    }
    void Press () {
        const uint32_t pet = Ask(m_frameId, NOTIFY_PET, 0);
        if (!pet)
            return;
        // For the modes other than aggressive the target stays 0, so choosing one also ends a
        // lock.
        uint32_t mode = m_mode, target = 0;
        if (m_mode == MODE_AGGRESSIVE) {
            target = AvGetTarget();
            // With target 40 and no lock, the press locks 40 and sends aggressive. Pressed again
            // on 40, it sends target 0 and the window's stored mode, say 1. With no target at all
            // it also takes this path, so the stored mode is sent again.
            if (!target || target == Ask(m_frameId, NOTIFY_LOCKED, 0)) {
                // A second press on the same target lets go and keeps the pet's own mode.
                mode = std::min(Ask(m_frameId, NOTIFY_MODE, 0), CHAR_AI_MODES - 1);
                target = 0;
            }
        }
        // The window must know the lock before the mode is sent, because it ignores reported modes
        // while locked. Locking first keeps the aggressive mode from replacing the stored one;
        // unlocking first lets the newly chosen mode be stored.
        FrameNotifyParent(m_frameId, NOTIFY_LOCK, target, 0);
        CharCliAgentCommandTarget(pet, target);
        CharCliAgentSetAiMode(pet, mode);
    }
    void Tip () {
        if (m_mode != MODE_AGGRESSIVE) {
            const CodedString * text = TextFromId(TEXT_MODE[m_mode]);
            // The size is in bytes and includes the terminator, hence the 1 added before
            // multiplying.
            FrameSetTip(m_frameId, 0, UiTipProc, text, (StrLen(text) + 1) * (unsigned)sizeof(wchar_t));
            return;
        }
        const uint32_t pet = m_frameId ? Ask(m_frameId, NOTIFY_PET, 0) : 0;
        if (!pet) {
            FrameClearTip(m_frameId);
            return;
        }
        TArray<wchar_t> name;
        TextAppendCoded(&name, TargetName(pet));
        const uint32_t locked = Ask(m_frameId, NOTIFY_LOCKED, 0);
        const uint32_t target = AvGetTarget();
        TArray<wchar_t> tip;
        // The locked target takes precedence over the current one, in the choice of text as well
        // as in the name. With neither a lock nor an attackable target the tip names the pet
        // alone.
        if (locked || GmAgentCommanderIsAttackable(target)) {
            TArray<wchar_t> other;
            TextAppendCoded(&other, TargetName(locked ? locked : target));
            TextAppendEncode(&tip, locked ? TEXT_LOCKED : TEXT_TARGET, TEXT_PARAM_CODED_FIRST, name.Ptr(),
                TEXT_PARAM_CODED_FIRST + 1, other.Ptr(), 0);
        }
        else
            TextAppendEncode(&tip, TEXT_NONE, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0);
        FrameSetTip(m_frameId, 0, UiTipProc, tip.Ptr(), tip.Count() * (unsigned)sizeof(wchar_t));
    }

    uint32_t m_mode = 0;
};

// The window, and the one place where the pet's state is kept. Its buttons reach that state
// through OnChildNotify.
class CPetCommander : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // Set before the buttons are made, because the aggressive one asks for the pet in its own
        // OnCreate.
        m_pet = data ? (uint32_t)(uintptr_t)*(void * const *)data : 0;
        // Layout, redraw and OnChildNotify use the bare mode as the child code, so
        // GM_PET_CHILD_MODE_FIRST has to be 0 and the other children's codes must lie at or above
        // CHAR_AI_MODES.
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            FrameCreate(m_frameId, 0x100, GM_PET_CHILD_MODE_FIRST + mode, GmPetCommanderModeProc,
                (void *)(uintptr_t)mode, nullptr);
        const FrameId doll = FrameCreate(m_frameId, 0x2000, GM_PET_CHILD_DOLL, GmAgentDollProc, nullptr, nullptr);
        const GmDollControl control = { 0, 0, 14 };
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_CONTROL, (void *)&control, nullptr);
        FrameCreate(m_frameId, 0x4100, GM_PET_CHILD_EFFECTS, GmEffectProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0xA0100, GM_PET_CHILD_HEALTH, GmAgentStatusProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0x6100, GM_PET_CHILD_UPKEEP, GmEffectProc, nullptr, nullptr);
        CharCliPetInfo info;
        // The children already exist at this point, so OnLayout finds them even in a window that
        // is about to close.
        if (!m_pet || !CharCliPetGet(m_pet, &info)) {
            // The pet left between the request and the window: nothing to command.
            LogMsg(2, "Pet commander: pet %u is gone; the window closes", m_pet);
            // With the pet at 0 the close query broadcasts no closing, which matches the opening
            // that was never broadcast.
            m_pet = 0;
            CloseSoon();
            return;
        }
        m_mode = std::min(info.aiMode, CHAR_AI_MODES - 1);
        m_locked = info.target;
        for (uint32_t code : { GM_PET_CHILD_EFFECTS, GM_PET_CHILD_HEALTH, GM_PET_CHILD_UPKEEP })
            FrameSendMsg(FrameGetChild(m_frameId, code), GM_EFFECT_MSG_SET_AGENT, (void *)(uintptr_t)m_pet, nullptr);
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)m_pet, nullptr);
        const GmDollFraming framing = { GM_DOLL_FRAMING_HEAD, 1 };
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_FRAMING, (void *)&framing, nullptr);
        Title();
        for (uint32_t msg : { CHAR_UI_MSG_PET_RENAMED, CHAR_UI_MSG_PET_REMOVED, CHAR_UI_MSG_PET_AI_MODE,
                              CHAR_UI_MSG_PET_TARGET, GM_UI_MSG_PET_IS_OPEN })
            FrameSubscribeMsg(m_frameId, msg);
        // Comes last, when the state is filled in and the window is subscribed to
        // GM_UI_MSG_PET_IS_OPEN, so it can answer a listener that asks back.
        FrameBroadcastMsg(GM_UI_MSG_PET_OPENED, (void *)(uintptr_t)m_pet, nullptr);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // Holds an agent id for the messages that carry one directly. The mode and target messages
        // instead point to a pair of numbers, the agent and the new value, and read data
        // themselves.
        const uint32_t value = (uint32_t)(uintptr_t)data;
        switch (hdr.msgId) {
            case FRAME_MSG_CLOSE_QUERY:
                if (m_pet)
                    FrameBroadcastMsg(GM_UI_MSG_PET_CLOSED, (void *)(uintptr_t)m_pet, nullptr);
                return 0;
            case GM_PET_MSG_GET_PET:
                if (result)
                    *(uint32_t *)result = m_pet;
                return 0;
            case CHAR_UI_MSG_PET_REMOVED:
                // The test for a nonzero pet keeps a window without one from matching an id of 0.
                if (m_pet && value == m_pet)
                    FrameDestroy(m_frameId);
                return 0;
            case CHAR_UI_MSG_PET_AI_MODE:
                if (data && ((const uint32_t *)data)[0] == m_pet) {
                    // While a target is locked the reported mode is not stored. With mode 1 stored
                    // and a lock on 40, a report of mode 0 leaves 1 in place to return to after
                    // the lock.
                    if (!m_locked)
                        m_mode = std::min(((const uint32_t *)data)[1], CHAR_AI_MODES - 1);
                    RedrawModes();
                }
                return 0;
            case CHAR_UI_MSG_PET_TARGET:
                if (data && ((const uint32_t *)data)[0] == m_pet) {
                    // The client's report replaces whatever a button press set earlier; 0 means no
                    // lock.
                    m_locked = ((const uint32_t *)data)[1];
                    RedrawModes();
                }
                return 0;
            case CHAR_UI_MSG_PET_RENAMED:
                if (m_pet && value == m_pet)
                    Title();
                return 0;
            case GM_UI_MSG_PET_IS_OPEN:
                if (result && m_pet && value == m_pet)
                    *(uint32_t *)result = 1;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // The notifications below belong to the mode buttons; those of the doll, health bar and
        // effect rows stop here.
        if (notify.childCode >= CHAR_AI_MODES)
            return;
        // The address of the local variable in Ask, so it must be filled before returning. A lock
        // notification passes 0 here and expects no answer.
        uint32_t * answer = (uint32_t *)notify.value2;
        switch (notify.notifyId) {
            case NOTIFY_PET:
                if (answer)
                    *answer = m_pet;
                break;
            case NOTIFY_MODE:
                // A nonzero first value asks for the mode to show, 0 for the stored one: with mode
                // 2 stored and a target locked, the answers are 0 and 2.
                if (answer)
                    *answer = m_locked && notify.value1 ? MODE_AGGRESSIVE : m_mode;
                break;
            case NOTIFY_LOCKED:
                if (answer)
                    *answer = m_locked;
                break;
            case NOTIFY_LOCK:
                m_locked = (uint32_t)notify.value1;
                RedrawModes();
                break;
            default:
                break;
        }
    }
    // Frame y grows upward: the doll and the mode buttons from the top edge down, the
    // health bar under the buttons, the effect rows above the window.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // At the measured 200 x 110 the doll is min(110, 168) = 110 wide. With three modes the
        // buttons stand at x 110 and y 78, 46 and 14, and the health bar fills the last 14 below
        // them, 90 wide. The lower bound of 1 keeps the side positive in a very small window.
        const float h = layout.height, dollSide = std::max(std::min(h, layout.width - SIDE), 1.0f);
        FrameSetRect(FrameGetChild(m_frameId, GM_PET_CHILD_DOLL), { 0, h - dollSide }, { dollSide, dollSide });
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            FrameSetRect(FrameGetChild(m_frameId, mode), { dollSide, h - (mode + 1) * SIDE }, { SIDE, SIDE });
        FrameSetRect(FrameGetChild(m_frameId, GM_PET_CHILD_HEALTH), { dollSide, h - CHAR_AI_MODES * SIDE - STATUS_H },
            { std::max(layout.width - dollSide, 1.0f), STATUS_H });
        const float icon = ICON_SIZE;
        for (uint32_t code : { GM_PET_CHILD_UPKEEP, GM_PET_CHILD_EFFECTS })
            FrameSendMsg(FrameGetChild(m_frameId, code), GM_EFFECT_MSG_ICON_SIZE, (void *)&icon, nullptr);
        GmCommanderPlaceEffectRows(layout, FrameGetChild(m_frameId, GM_PET_CHILD_UPKEEP),
            FrameGetChild(m_frameId, GM_PET_CHILD_EFFECTS));
    }
    void OnMeasure (void * data) override { *((const FrameMsgMeasure *)data)->answer = { 200, 110 }; }

private:
    void RedrawModes () {
        // The redraw also renews the tips, because a button rebuilds its tip after drawing.
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            FrameInvalidateContent(FrameGetChild(m_frameId, mode));
    }
    void Title () {
        CharCliPetInfo info;
        const wchar_t * name = CharCliPetGet(m_pet, &info) && info.name ? info.name : nullptr;
        TArray<wchar_t> nameCopy;
        // The name is copied before the broadcast and the encoding, so the title does not depend
        // on a pointer owned elsewhere.
        TextAppendCoded(&nameCopy, name ? name : TextFromId(TEXT_UNKNOWN));
        // Listeners write the team number through the query's pointer to this local, so they must
        // do it during the broadcast. Without an answer the title shows 0.
        uint32_t team = 0;
        GmPetTeamQuery query = { m_pet, &team };
        FrameBroadcastMsg(GM_UI_MSG_PET_TEAM, &query, nullptr);
        FrameSetTitle(m_frameId, TextEncode(TEXT_TITLE, TEXT_PARAM_NUM_FIRST, team, TEXT_PARAM_CODED_FIRST,
            nameCopy.Ptr(), 0));
    }

    // The pet's agent id, or 0 when it was already gone at creation.
    uint32_t m_pet = 0;
    // The pet's own mode, kept unchanged during a lock so that letting go can restore it.
    uint32_t m_mode = 0;
    // The agent the pet is locked on, or 0 for none.
    uint32_t m_locked = 0;
};

} // namespace

uint32_t GmPetCommanderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPetCommander>(hdr, data, result);
}
uint32_t GmPetCommanderModeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The second template argument brings in CPetMode::OnClassMsg, through which the shared image
    // lists get their messages; the window itself has no such lists.
    return UiCtlInstanceProc<CPetMode, UiCtlClassMsgPre<CPetMode>>(hdr, data, result);
}
