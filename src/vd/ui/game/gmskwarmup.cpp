// The skill warm-up (see gmskmonitor.h): the controlled character's long activations as
// one large bar each, the newest on top.
#include <algorithm>
#include <initializer_list>
#include "engine/frame/frameservice.h"
#include "vd/char/charcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlskprogress.h"
#include "vd/ui/game/gmskevent.h"
#include "vd/ui/game/gmskmonitor.h"
#include "vd/ui/game/gmwindows.h"

namespace {

// Turns the skill events of the controlled character into bars that fade in and out. A start event
// of sufficient length creates an entry under a new code in m_code; a done or interrupted event
// looks that code up, tells the bar and fades it out. A bar that runs out by itself reports
// through OnChildNotify and takes the same way out, FadeOut.
const uint32_t ENTRY_STYLES       = 0x1080;
const uint32_t ENTRY_FIRST        = 0x1000000;
const uint32_t ENTRY_TERM         = 0x1FFFFFF;
const float    FADE_IN            = 1;
const float    FADE_OUT_DONE      = 1;
const float    FADE_OUT_STOPPED   = 2;
const float    MIN_HEIGHT         = 20;
const float    HEIGHT_PER_WIDTH   = 0.08f;

class CWarmup : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // OnMsg tests for these same three messages, so the two lists have to change together.
        for (uint32_t msg : { AV_UI_MSG_SKILL_DONE, AV_UI_MSG_SKILL_INTERRUPTED, AV_UI_MSG_SKILL_STARTED })
            FrameSubscribeMsg(m_frameId, msg);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
        // Any entry whose bar ran out goes, the current one or one a later activation
        // overtook. One that was finished or interrupted fades out already: its bar
        // running out afterwards must not start that fade again (the entry would never go).
        if (notify->notifyId == 6 && !FrameGetUserData(notify->childId))
            FadeOut(notify->childId, FADE_OUT_DONE);
    }
    void OnMeasure (void * data) override {
        // The height is 8 % of the width, no more than the height on offer but at least 20: a
        // width of 400 gives 32, a width of 200 gives 20 instead of 16. The minimum wins even
        // where less height is offered.
        const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
        *measure->answer = { measure->width,
                             std::max(MIN_HEIGHT, std::min(HEIGHT_PER_WIDTH * measure->width, measure->height)) };
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId != AV_UI_MSG_SKILL_DONE && hdr.msgId != AV_UI_MSG_SKILL_INTERRUPTED && hdr.msgId != AV_UI_MSG_SKILL_STARTED)
            return UiCtlInstance::OnMsg(hdr, data, result);
        GmSkEvent event;
        // Unreadable events and those of other agents end here and do not reach the base.
        if (!GmSkEventRead(hdr.msgId, data, &event) || event.agent != CharCliAgentGetControlled())
            return 0;
        if (hdr.msgId == AV_UI_MSG_SKILL_STARTED) {
            if (event.seconds < GM_SK_WARMUP_MIN_SECONDS)
                return 0;
            // Advanced before the creation, so the new bar does not share a code with an older one
            // that is still fading.
            m_code = GmSkMonitorNextCode(m_code, ENTRY_FIRST, ENTRY_TERM);
            const FrameId entry = FrameCreate(m_frameId, ENTRY_STYLES, m_code, GmCtlSkProgressProc, nullptr, nullptr);
            FrameSendMsg(entry, GM_CTL_SK_PROGRESS_MSG_SET_SKILL, (void *)(uintptr_t)event.skill, nullptr);
            // Passes the address of a local, good only during this call.
            FrameSendMsg(entry, GM_CTL_SK_PROGRESS_MSG_SET_DURATION, &event.seconds, nullptr);
            // The counter only goes up, so each new bar lies above the earlier ones.
            FrameSetLayer(entry, m_layer++);
            FrameFade(entry, 0, 1, FADE_IN, FRAME_FADE_FLAG_FROM_SOURCE);
            return 0;
        }
        const bool done = hdr.msgId == AV_UI_MSG_SKILL_DONE;
        // There may be no entry: the activation was too short for a bar, or its bar is already
        // gone.
        if (const FrameId entry = FrameGetChild(m_frameId, m_code)) {
            FrameSendMsg(entry, done ? GM_CTL_SK_PROGRESS_MSG_FINISHED : GM_CTL_SK_PROGRESS_MSG_INTERRUPTED, nullptr,
                         nullptr);
            FadeOut(entry, done ? FADE_OUT_DONE : FADE_OUT_STOPPED);
        }
        // Moves off the ended entry, so a later done event for an activation without a bar does
        // not find it again.
        m_code = GmSkMonitorNextCode(m_code, ENTRY_FIRST, ENTRY_TERM);
        return 0;
    }

private:
    // The entry's user value marks it fading out.
    static void FadeOut (FrameId entry, float seconds) {
        // Set with the fade, so that OnChildNotify leaves this entry alone from now on.
        FrameSetUserData(entry, 1);
        FrameFade(entry, 1, 0, seconds, FRAME_FADE_FLAG_FROM_SOURCE | FRAME_FADE_FLAG_DESTROY);
    }

    uint32_t m_code = ENTRY_FIRST;
    int      m_layer = 0;
};

} // namespace

uint32_t GmSkWarmupProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CWarmup>(hdr, data, result);
}
