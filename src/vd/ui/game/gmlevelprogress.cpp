// The level progress window (see gmlevelprogress.h).
#include "vd/ui/game/gmlevelprogress.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlprogress.h"
#include "vd/ui/game/gmsocial.h"

namespace {

// Shows experience progress on a child bar and, while a stored flag is set, a tip beside it.
// OnCreate builds the children and fills the bar before it subscribes; after that OnMsg turns
// statistic changes into Update calls. The tip follows the flag: a level change, spent points or a
// dismissal write the flag, and the flag's own change message creates or destroys the child. The
// three placement members are worked out in OnMoved and used in OnLayout, so the tip is placed
// from the bar's last known position.
const uint32_t BAR_STYLES     = 0x10080;
const uint32_t BAR_MOUSE      = 0x11;
const uint32_t BAR_SKIN       = 4;
const uint32_t TIP_STYLES     = 0x20120;
const uint32_t NOTIFY_DISMISS = 6;
const uint32_t CALLOUT_XP     = 2;
const unsigned STAT_XP        = 0;

class CLevel : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnChildNotify (void * data) override;
    void     OnMoved (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;

private:
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void     Update (bool caption);
    void     MakeTip ();

    bool     m_vertical = false;
    bool     m_lower = false;
    bool     m_right = false;
};

void CLevel::MakeTip () {
    // Guards against a second child with the same code if the flag is announced as set while a tip
    // is up.
    if (Child(LEVEL_PROGRESS_CHILD_TIP))
        return;
    const CodedString * label = TextFromId(LEVEL_PROGRESS_TEXT_TIP);
    FrameCreate(m_frameId, TIP_STYLES, LEVEL_PROGRESS_CHILD_TIP, UiCtlTipBtnProc, (void *)&label, nullptr);
    FrameInvalidateLayout(m_frameId);
}

void CLevel::OnCreate (void *) {
    FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    const FrameId bar = FrameCreate(m_frameId, BAR_STYLES, LEVEL_PROGRESS_CHILD_BAR, UiCtlProgressProc, nullptr,
                                    nullptr);
    FrameSetMouseFlags(bar, BAR_MOUSE, 0);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_STAT_SKIN, (void *)(uintptr_t)BAR_SKIN, nullptr);
    // A flag left set earlier brings no change message of its own, so the tip is made here.
    if (PrefGetFlag(LEVEL_PROGRESS_PREF_TIP))
        MakeTip();
    Update(true);
    for (uint32_t msg : { CHAR_UI_MSG_ATTRIB_POINTS, CHAR_UI_MSG_STAT, UI_MSG_PREF_FLAG_CHANGED })
        FrameSubscribeMsg(m_frameId, msg);
}

void CLevel::Update (bool caption) {
    const FrameId bar = Child(LEVEL_PROGRESS_CHILD_BAR);
    const uint32_t xp = CharCliStatGet(STAT_XP);
    uint32_t low = 0, high = 0;
    CharCliExperienceGetSkillRange(xp, &low, &high);
    // The total is turned into a position in its bracket: with low 2000, high 4600 and xp 3000 the
    // bar gets maximum 2600 and current 1000. A high of all ones marks the last bracket, where
    // both stay 1 and the bar is full.
    uint32_t range = 1, value = 1;
    if (high != (uint32_t)-1) {
        ASSERT(low <= xp && xp <= high);
        range = high - low;
        value = xp - low;
    }
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)range, nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)value, nullptr);
    // The caption holds only the level, so a plain experience change leaves it alone.
    if (caption)
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT,
            (void *)TextEncode(LEVEL_PROGRESS_TEXT, TEXT_PARAM_NUM_FIRST, CharCliStatGet(CHAR_STAT_LEVEL), 0), nullptr);
}

void CLevel::OnChildNotify (void * data) {
    const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
    if (notify->childCode == LEVEL_PROGRESS_CHILD_TIP && notify->notifyId == NOTIFY_DISMISS) {
        // The tip is not destroyed here: clearing the flag does that through
        // UI_MSG_PREF_FLAG_CHANGED in OnMsg.
        FrameNotifyParent(m_frameId, NOTIFY_DISMISS, 0, 0);
        PrefSetFlag(LEVEL_PROGRESS_PREF_TIP, 0);
    }
    else if (notify->childCode == LEVEL_PROGRESS_CHILD_BAR && FrameNotifyIsClick(*notify, 0)) {
        const uint32_t own = CharCliAgentGetControlled();
        if (own && AvValidate(own)) {
            AvSetTarget(own);
            if (GmChatIsCalloutKeyDown())
                CharCliSendCallout(CALLOUT_XP, own);
        }
    }
}

void CLevel::OnMoved (void * data) {
    const FrameMsgPlaced & p = *(const FrameMsgPlaced *)data;
    const bool vertical = p.width < p.height;
    // True when the bar's centre lies in the half with the smaller y; the tip then goes on the
    // bar's larger-y side. With y 700, height 20 and parent height 768, 710 is not under 384, so
    // it is false.
    const bool lower = p.y + p.height / 2 < p.parentHeight / 2;
    const bool right = p.parentWidth / 2 < p.x + p.width / 2;
    // Layout is invalidated only when one of the three answers flips, not on each move.
    if (vertical != m_vertical || lower != m_lower || right != m_right) {
        m_vertical = vertical;
        m_lower = lower;
        m_right = right;
        FrameInvalidateLayout(m_frameId);
    }
}

void CLevel::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    if (const FrameId bar = Child(LEVEL_PROGRESS_CHILD_BAR))
        FrameSetRect(bar, { 0, 0 }, { layout->width, layout->height });
    const FrameId tip = Child(LEVEL_PROGRESS_CHILD_TIP);
    if (!tip)
        return;
    FrameSizeF size;
    FrameMeasure(tip, &size, { 0, 0 });
    // Beside a flat bar the tip is at least as wide as the bar. A wider one overhangs towards the
    // middle: on the right half, a 260 wide tip on a 200 wide bar starts at x -60.
    if (!m_vertical)
        size.w = std::max(size.w, layout->width);
    float x;
    if (m_vertical)
        x = layout->width / 2 - size.w / 2;
    else
        x = m_right ? layout->width - size.w : 0;
    const float y = m_lower ? layout->height + 1 : -1 - size.h;
    FrameSetRect(tip, { x, y }, size);
}

void CLevel::OnMeasure (void * data) {
    const FrameMsgMeasure * m = (const FrameMsgMeasure *)data;
    const bool wide = m->width >= m->height;
    const float length = wide ? m->width : m->height;
    const float other = wide ? m->height : m->width;
    // 0.08 of the length, cut to the space offered, but at least 4, since that bound is applied
    // last: 500 by 300 gives 40, 500 by 20 gives 20, 30 by 30 gives 4.
    const float thickness = std::max(std::min(0.08f * length, other), 4.0f);
    *m->answer = wide ? FrameSizeF { length, thickness } : FrameSizeF { thickness, length };
}

uint32_t CLevel::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case CHAR_UI_MSG_ATTRIB_POINTS:
            // A second word of 0 clears the flag, so the tip can also go without being dismissed.
            if (data && ((const uint32_t *)data)[1] == 0)
                PrefSetFlag(LEVEL_PROGRESS_PREF_TIP, 0);
            return 0;
        case CHAR_UI_MSG_STAT: {
            // Here data is the statistic's number itself, not a pointer to it.
            const uintptr_t stat = (uintptr_t)data;
            if (stat == STAT_XP)
                Update(false);
            else if (stat == CHAR_STAT_LEVEL) {
                Update(true);
                PrefSetFlag(LEVEL_PROGRESS_PREF_TIP, 1);
            }
            return 0;
        }
        case UI_MSG_PREF_FLAG_CHANGED: {
            const uint32_t * change = (const uint32_t *)data;
            if (change && change[0] == LEVEL_PROGRESS_PREF_TIP) {
                if (change[1])
                    MakeTip();
                else if (const FrameId tip = Child(LEVEL_PROGRESS_CHILD_TIP))
                    FrameDestroy(tip);
            }
            return 0;
        }
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

uint32_t GmLevelProgressProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CLevel>(hdr, data, result);
}
