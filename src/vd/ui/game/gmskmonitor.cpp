// The skill monitor and its agent rows (see gmskmonitor.h).
#include "vd/ui/game/gmskmonitor.h"
#include <cmath>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frameservice.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/const/constskill.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/game/controls/gmctlskprogress.h"
#include "vd/ui/game/gmskevent.h"
#include "vd/ui/game/gmwindows.h"

namespace {

// Shows the skills agents use, as one row frame per agent with an entry frame per skill. The
// monitor creates a row at an agent's first start or instant event and hands it that event; from
// then on the row hears the broadcasts itself. Only the selected target's row is meant to be seen,
// but hidden rows keep collecting entries, so switching target is just a cross-fade. Frame child
// codes tie it together: a row's code is derived from its agent, and an entry's code also names
// the timer that later fades and destroys it.
const uint32_t ROW_STYLES    = 128;
const uint32_t ENTRY_STYLES  = 256;
const float    FADE_IN       = 0.1f;
const float    FADE_OUT      = 1;
const float    SWITCH_FADE   = 0.1f;

// One agent's row: its entries, their codes and their timers.
class CRow : public UiCtlInstance {
public:
    // The data holds a pointer to the creation parameter, which itself points to the agent id,
    // hence the double indirection. The id is copied because Forward passes the address of its own
    // parameter, which is gone once that call returns.
    void OnCreate (void * data) override {
        const uint32_t * agent = data ? *(const uint32_t * const *)data : nullptr;
        ASSERT(agent);
        m_agent = *agent;
        ASSERT(m_agent);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        for (uint32_t msg : { AV_UI_MSG_SKILL_DONE, AV_UI_MSG_SKILL_INSTANT, AV_UI_MSG_SKILL_INTERRUPTED, AV_UI_MSG_SKILL_STARTED })
            FrameSubscribeMsg(m_frameId, msg);
    }
    // The entry knows its skill and the row knows its agent, so the skill is asked of the child
    // before the callout joins the two. Without the callout key held nothing is sent.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
        if (notify->notifyId != 7 || notify->value1 != 0 || !IsEntryCode(notify->childCode))
            return;
        if (!GmChatIsCalloutKeyDown())
            return;
        uint32_t skill = 0;
        FrameSendMsg(notify->childId, GM_CTL_SK_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
        CharCliSkillMonitorCallout(m_agent, skill);
    }
    // Entries of one kind share one rectangle and overlap, so their layers decide which is in
    // front. In a row of 64 by 48, s is 48 and the instant entries are offset by (24, -24) from
    // the warm-up ones.
    void OnLayout (void * data) override {
        const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
        const float s = std::fmin(layout->width, layout->height);
        for (FrameId c = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); c;
             c = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, c)) {
            const uint32_t code = FrameGetChildCode(c);
            if (code >= CHILD_WARMUP_FIRST && code < CHILD_WARMUP_TERM)
                FrameSetRect(c, { 0, 0 }, { layout->width, layout->height });
            else if (code >= CHILD_FAST_BOOST_FIRST && code < CHILD_FAST_BOOST_TERM)
                FrameSetRect(c, { s / 2, -s / 2 }, { layout->width, layout->height });
            else
                ASSERTMSG("Skill monitor row child of unknown kind");
        }
    }
    // The timer code is the entry's child code, as AddEntry set it. The entry keeps its code
    // during the fade and is destroyed by it, so the slot is not free until then.
    void OnTimer (void * data) override {
        const uint32_t code = ((const FrameMsgTimer *)data)->code;
        ASSERT(IsEntryCode(code));
        const FrameId entry = FrameGetChild(m_frameId, code);
        ASSERT(entry);
        FrameFade(entry, 1, 0, FADE_OUT, FRAME_FADE_FLAG_FROM_SOURCE | FRAME_FADE_FLAG_DESTROY);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // The range test relies on DONE having the lowest id of the four subscribed messages and
        // STARTED the highest.
        if (hdr.msgId < AV_UI_MSG_SKILL_DONE || hdr.msgId > AV_UI_MSG_SKILL_STARTED)
            return UiCtlInstance::OnMsg(hdr, data, result);
        GmSkEvent event;
        if (!GmSkEventRead(hdr.msgId, data, &event) || event.agent != m_agent)
            return 0;
        if (m_agent == AvGetTarget())
            HelpGuideAddSkill(event.skill);
        switch (hdr.msgId) {
            case AV_UI_MSG_SKILL_STARTED:
                // A slot still occupied holds an earlier entry that is on show or fading, so the
                // new warm-up moves on to the next code.
                if (FrameGetChild(m_frameId, m_warmupCode))
                    m_warmupCode = GmSkMonitorNextCode(m_warmupCode, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
                AddEntry(m_warmupCode, event.skill, event.seconds);
                break;
            case AV_UI_MSG_SKILL_DONE:
            case AV_UI_MSG_SKILL_INTERRUPTED:
                if (const FrameId entry = FrameGetChild(m_frameId, m_warmupCode))
                    FrameSendMsg(entry, hdr.msgId == AV_UI_MSG_SKILL_DONE ? GM_CTL_SK_PROGRESS_MSG_FINISHED
                                                                      : GM_CTL_SK_PROGRESS_MSG_INTERRUPTED,
                                 nullptr, nullptr);
                // Advances even when no entry was found, so that the next start does not reuse the
                // finished entry's slot and a second end message cannot reach that entry.
                m_warmupCode = GmSkMonitorNextCode(m_warmupCode, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
                break;
            case AV_UI_MSG_SKILL_INSTANT:
                AddEntry(m_instantCode, event.skill, 0);
                m_instantCode = GmSkMonitorNextCode(m_instantCode, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM);
                break;
            default:
                break;
        }
        return 0;
    }

private:
    static bool IsEntryCode (uint32_t code) {
        return (code >= CHILD_WARMUP_FIRST && code < CHILD_WARMUP_TERM)
            || (code >= CHILD_FAST_BOOST_FIRST && code < CHILD_FAST_BOOST_TERM);
    }
    // The skill id travels in the pointer value itself, the duration by address. Zero seconds
    // selects the instant form. A skill of 2 seconds starts to fade 2 + GM_SK_ENTRY_HOLD_SECONDS
    // after it was added, whether it finished or was interrupted, since neither message resets the
    // timer.
    void AddEntry (uint32_t code, uint32_t skill, float seconds) {
        const FrameId entry = FrameCreate(m_frameId, ENTRY_STYLES, code, GmCtlSkProgressProc, nullptr, nullptr);
        FrameSendMsg(entry, GM_CTL_SK_PROGRESS_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
        if (seconds != 0)
            FrameSendMsg(entry, GM_CTL_SK_PROGRESS_MSG_SET_DURATION, &seconds, nullptr);
        else
            FrameSendMsg(entry, GM_CTL_SK_PROGRESS_MSG_INSTANT, nullptr, nullptr);
        FrameFade(entry, 0, 1, FADE_IN, FRAME_FADE_FLAG_FROM_SOURCE);
        FrameTimerSet(m_frameId, code, seconds + GM_SK_ENTRY_HOLD_SECONDS);
        FrameSetLayer(entry, m_layer++);
    }

    uint32_t m_agent = 0;
    uint32_t m_warmupCode = CHILD_WARMUP_FIRST;
    uint32_t m_instantCode = CHILD_FAST_BOOST_FIRST;
    // Only grows, so that a newer entry gets a higher layer than the ones before it.
    int      m_layer = 0;
};

class CMonitor : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        m_selected = AvGetManualTarget();
        // An id outside the row code range counts as no selection, and 0 never has a row.
        if (m_selected >= CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST)
            m_selected = 0;
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        for (uint32_t msg : { AV_UI_MSG_VIEW_DESTROYED, AV_UI_MSG_TARGETS, AV_UI_MSG_SKILL_INSTANT, AV_UI_MSG_SKILL_STARTED })
            FrameSubscribeMsg(m_frameId, msg);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case AV_UI_MSG_TARGETS:
                if (data)
                    Select(((const AvUiTargets *)data)->manual);
                return 0;
            case AV_UI_MSG_SKILL_INSTANT:
            case AV_UI_MSG_SKILL_STARTED: {
                GmSkEvent event;
                // The event is read only to learn its agent; the row gets the raw message and
                // reads it again.
                if (GmSkEventRead(hdr.msgId, data, &event))
                    Forward(hdr.msgId, data, event.agent);
                return 0;
            }
            case AV_UI_MSG_VIEW_DESTROYED: {
                // This message carries the agent id in the pointer value, so it must not be
                // dereferenced.
                const uint32_t agent = (uint32_t)(uintptr_t)data;
                if (agent >= CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST)
                    return 0;
                if (const FrameId row = Row(agent))
                    FrameDestroy(row);
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    FrameId Row (uint32_t agent) const {
        return agent ? FrameGetChild(m_frameId, CHILD_MONITOR_FIRST + agent) : 0;
    }
    // The old row is faded without the destroy flag and goes on collecting entries. The selection
    // is stored even when the agent has no row yet, so that Forward can show the row as soon as it
    // is made. Selecting the same agent again returns early and does not restart the fade.
    void Select (uint32_t agent) {
        if (agent >= CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST) {
            LogMsg(2, "Skill monitor: target %u is no agent; kept %u", agent, m_selected);
            return;
        }
        if (agent == m_selected)
            return;
        if (const FrameId old = Row(m_selected))
            FrameFade(old, 1, 0, SWITCH_FADE, FRAME_FADE_FLAG_FROM_SOURCE);
        if (const FrameId row = Row(agent)) {
            FrameFade(row, 0, 1, SWITCH_FADE, FRAME_FADE_FLAG_FROM_SOURCE);
            FrameSetLayer(row, m_layer++);
        }
        m_selected = agent;
    }
    // A row made now missed this broadcast: it hears it from here. Rows that already
    // existed hear it themselves.
    void Forward (uint32_t msgId, void * data, uint32_t agent) {
        if (Row(agent))
            return;
        const FrameId row = FrameCreate(m_frameId, ROW_STYLES, CHILD_MONITOR_FIRST + agent, GmSkMonitorAgentProc,
                                        &agent, nullptr);
        // A row of an agent that is not selected starts invisible, ready for Select to fade it in.
        if (agent == m_selected)
            FrameSetLayer(row, m_layer++);
        else
            FrameSetOpacity(row, 0);
        FrameSendMsg(row, msgId, data, nullptr);
    }

    uint32_t m_selected = 0;
    int      m_layer = 0;
};

} // namespace

// Steps through first..term - 1 and wraps: with first 10 and term 14, 10 gives 11 and 13 gives 10.
// A code outside the range also gives first.
uint32_t GmSkMonitorNextCode (uint32_t code, uint32_t first, uint32_t term) {
    return code + 1 >= term || code < first ? first : code + 1;
}

uint32_t GmSkMonitorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CMonitor>(hdr, data, result);
}

uint32_t GmSkMonitorAgentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CRow>(hdr, data, result);
}
