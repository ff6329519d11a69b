// The skill progress control (see gmctlskprogress.h).
#include "vd/ui/game/controls/gmctlskprogress.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlslider.h"
#include "engine/text/text.h"
#include "vd/const/constskill.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlprogress.h"
#include "vd/ui/game/controls/gmctlskglow.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/gmtipskill.h"

namespace {

// Shows a skill in use as an icon with a labelled bar, and ends the use with glows that are child
// frames of their own. The owner drives it by messages: OnMsg passes skill and duration to
// SetSkill and SetDuration, and answers an end with glows and a new bar skin. OnMoved keeps
// m_lowerHalf, which OnLayout hands to GmCtlSkProgressPlace to get the rectangles. Children are
// looked up by code when needed rather than kept in fields, so an absent icon or glow is a null
// child. OnChildNotify turns clicks and the bar's running out into notifications to the parent.
const uint32_t CHILD_STYLES      = FRAME_STYLE_RELAYOUT_PARENT;
const int      ICON_LAYER        = 1;
const int      BAR_LAYER         = 0;
const uint32_t SKIN_RUNNING      = 3;
const uint32_t SKIN_DONE         = 2;
const uint32_t SKIN_INTERRUPTED  = 0;
const float    BAR_RATE          = 1000;     // the maximum is in milliseconds
// The glows' art; 265576 is the relation icons' strip, not a glow.
const uint32_t FILE_GLOW         = 265575;
const uint32_t FILE_GLOW_SLOW    = 265577;
const uint32_t GLOW_ART          = 16;
const uint32_t TIP_ANCHOR        = 3;
const uint32_t TIP_ALIGN         = 10;
const uint32_t TIP_ALIGN_LOWER   = 3;

// The code both names the child frame and limits it: StartGlow replaces a glow that has the same
// code, while glows of different codes run side by side.
struct Glow {
    uint32_t code;
    uint32_t fileId;
    float    fadeIn, opacity, fadeOut;
    int      layer;
};
const Glow GLOW_DONE     = { GM_CTL_SK_PROGRESS_CHILD_GLOW_DONE, FILE_GLOW, 0.2f, 0.8f, 1.1f, 4 };
// An interruption starts this glow and GLOW_HIT_SLOW together. Their codes and layers differ, so
// the quick one (0.2 in, 0.7 out) does not replace the slow one (1.3 in, 2.5 out).
const Glow GLOW_HIT      = { GM_CTL_SK_PROGRESS_CHILD_GLOW_HIT, FILE_GLOW, 0.2f, 1.0f, 0.7f, 3 };
const Glow GLOW_HIT_SLOW = { GM_CTL_SK_PROGRESS_CHILD_GLOW_HIT_SLOW, FILE_GLOW_SLOW, 1.3f, 0.7f, 2.5f, 2 };

class CSkProgress : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnChildNotify (void * data) override;
    void     OnMoved (void * data) override;
    void     OnLayout (void * data) override;

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool    WithIcon () const { return !FrameTestStyles(m_frameId, GM_CTL_SK_PROGRESS_STYLE_NO_ICON); }
    void    StartGlow (const Glow & glow);
    void    End (bool instant);
    void    SetSkill (uint32_t skill);
    void    SetDuration (float seconds);

    // Starts at 0, and SetSkill returns early on an equal id, so the icon, tip and label are first
    // sent when a skill other than 0 arrives.
    uint32_t m_skill = 0;
    // False until OnMoved finds the centre in the lower half, so a narrow control starts with its
    // bar under the icon.
    bool     m_lowerHalf = false;
    bool     m_ranOut = false;      // the parent heard 6 for this duration
};

void CSkProgress::OnCreate (void *) {
    if (WithIcon()) {
        const FrameId icon = FrameCreate(m_frameId, CHILD_STYLES, GM_CTL_SK_PROGRESS_CHILD_ICON, GmCtlSkImageProc,
            nullptr, nullptr);
        FrameSetLayer(icon, ICON_LAYER);
    }
    const FrameId bar = FrameCreate(m_frameId, CHILD_STYLES, GM_CTL_SK_PROGRESS_CHILD_BAR, UiCtlProgressActionProc,
        nullptr, nullptr);
    FrameSetLayer(bar, BAR_LAYER);
    FrameSetMouseFlags(bar, 0, FRAME_MOUSE_ALL);
    // SetDuration sends this skin again, because End and an interruption leave another one on the
    // bar.
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SKIN, (void *)(uintptr_t)SKIN_RUNNING, nullptr);
}

// Replaces the glow of the same code, if one is still there, so that Child(code) in OnLayout finds
// the new frame. Without an icon there is no rectangle for a glow to cover, and nothing is made.
void CSkProgress::StartGlow (const Glow & glow) {
    if (!WithIcon())
        return;
    if (const FrameId old = Child(glow.code))
        FrameDestroy(old);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(glow.fileId, path);
    // The record and the path it points to are locals, so both pointers hold only until StartGlow
    // returns.
    const GmCtlSkGlowCreate create = { path, GLOW_ART, GLOW_ART, { 8, 4, 8, 4 }, glow.fadeIn, glow.opacity,
                                       glow.fadeOut };
    const FrameId frame = FrameCreate(m_frameId, 0, glow.code, GmCtlSkGlowProc, (void *)&create, nullptr);
    FrameSetLayer(frame, glow.layer);
    // The new frame has no rectangle yet; OnLayout gives it the icon's.
    FrameInvalidateLayout(m_frameId);
}

// With instant false the bar keeps the maximum and current value it has; only its skin changes and
// the sweep starts.
void CSkProgress::End (bool instant) {
    StartGlow(GLOW_DONE);
    const FrameId bar = Child(GM_CTL_SK_PROGRESS_CHILD_BAR);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SKIN, (void *)(uintptr_t)SKIN_DONE, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SWEEP_ALT, nullptr, nullptr);
    // An instant use has no duration to fill over, so the bar is set to 1 of 1, which is full.
    if (instant) {
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)1, nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)1, nullptr);
    }
}

void CSkProgress::SetSkill (uint32_t skill) {
    // Setting the same skill again leaves the icon and its tip untouched.
    if (skill == m_skill)
        return;
    ASSERT(skill < SKILLS && "skillId < SKILLS");
    m_skill = skill;
    // The icon is null under the no-icon style. The label below is still sent, since the bar
    // exists in both styles.
    if (const FrameId icon = Child(GM_CTL_SK_PROGRESS_CHILD_ICON)) {
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
        if (skill) {
            const TipSkillMsgCreate tip = { skill, 0, TIP_SKILL_POWER_GENERAL, 0, 0 };
            FrameSetTip(icon, 0, GmTipSkillProc, &tip, sizeof(tip));
        }
        else
            FrameClearTip(icon);
    }
    const CodedString * label = TextFromId(skill ? ConstSkillGetData(skill).nameText : 1);
    FrameSendMsg(Child(GM_CTL_SK_PROGRESS_CHILD_BAR), CTL_PROGRESS_MSG_SET_TEXT, (void *)label, nullptr);
}

void CSkProgress::SetDuration (float seconds) {
    // Arms the run-out notification again: OnChildNotify tells the parent once for each duration
    // set.
    m_ranOut = false;
    // A duration the bar cannot count (negative, not a number, beyond a day) shows full.
    const float ms = std::ceil(seconds * 1000);
    // 1.5 s gives a maximum of 1500, and 0.0004 s gives 0.4, rounded up to 1. A duration of 0 also
    // gets 1, so the maximum is never 0. The upper bound is tested before the cast, as a float too
    // large for uint32_t has no defined conversion.
    const uint32_t maximum = ms >= 1 && ms <= 86400000.0f ? (uint32_t)ms : 1;
    // Written as a negated range because a NaN fails both comparisons and must be logged too. A
    // duration of 0 passes without a log.
    if (!(ms >= 0 && ms <= 86400000.0f))
        LogMsg(2, "Skill progress: duration %g s shown full", (double)seconds);
    const FrameId bar = Child(GM_CTL_SK_PROGRESS_CHILD_BAR);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)maximum, nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)0, nullptr);
    const float rate = BAR_RATE;
    // Sent with each duration, since an interruption sets the rate to 0 and the bar would
    // otherwise stay still.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_RATE, (void *)&rate, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SKIN, (void *)(uintptr_t)SKIN_RUNNING, nullptr);
}

void CSkProgress::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    // A click is taken from whichever child reports it, without a look at the child code, so icon
    // and bar act as one surface.
    if (const FrameMouseMsg * press = FrameNotifyGetClick(notify)) {
        // The press lives only while its click is told: the owner hears its button.
        FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX + 1, press->button, press->flag);
    }
    else if (notify.notifyId == FRAME_NOTIFY_EX && notify.childCode == GM_CTL_SK_PROGRESS_CHILD_BAR && !m_ranOut) {
        // Once: the bar tells again as its end sweep runs, and each telling would start
        // the owner's fade-out afresh.
        m_ranOut = true;
        FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, 0, 0);
    }
}

// The placed position is relative to the parent, so the centre is mapped from the parent's space
// to the root's before it is compared with the screen. As y grows upward, a centre at 300 on a
// root 768 high is below 384 and counts as the lower half.
void CSkProgress::OnMoved (void * data) {
    const FrameMsgPlaced & placed = *(const FrameMsgPlaced *)data;
    FramePointF centre;
    FrameMapPointBetween(&centre, FrameGetParent(m_frameId),
        { placed.x + placed.width / 2, placed.y + placed.height / 2 }, 0);
    FrameSizeF root;
    FrameGetRootSize(&root);
    const bool lowerHalf = centre.y < root.h / 2;
    // Only a crossing of the middle asks for a new layout; moves within one half change nothing
    // that OnLayout uses.
    if (lowerHalf == m_lowerHalf)
        return;
    m_lowerHalf = lowerHalf;
    FrameInvalidateLayout(m_frameId);
}

void CSkProgress::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    const FrameId bar = Child(GM_CTL_SK_PROGRESS_CHILD_BAR);
    FrameSizeF measured = { 0, 0 };
    // Only the measured height is used; the width comes from the placement.
    FrameMeasure(bar, &measured, { layout.width, 0 });
    const GmCtlSkProgressRects rects = GmCtlSkProgressPlace(layout.width, layout.height, measured.h, WithIcon(),
        m_lowerHalf);
    const FrameRectF & b = rects.bar;
    FrameSetRect(bar, { b.x0, b.y0 }, { b.x1 - b.x0, b.y1 - b.y0 });
    const FrameId icon = Child(GM_CTL_SK_PROGRESS_CHILD_ICON);
    // Without an icon StartGlow makes no glows either, so nothing is left to place.
    if (!icon)
        return;
    const FrameRectF & i = rects.icon;
    const FrameSizeF side = { i.x1 - i.x0, i.y1 - i.y0 };
    FrameSetRect(icon, { i.x0, i.y0 }, side);
    for (uint32_t code : { GM_CTL_SK_PROGRESS_CHILD_GLOW_DONE, GM_CTL_SK_PROGRESS_CHILD_GLOW_HIT,
                           GM_CTL_SK_PROGRESS_CHILD_GLOW_HIT_SLOW })
        if (const FrameId glow = Child(code))
            FrameSetRect(glow, { i.x0, i.y0 }, side);
    // The icon's tip keeps clear of the bar.
    FramePointF offset = { b.x0 - i.x0, b.y0 - i.y0 };
    // A bar over the icon is cleared at its top edge, one under it at its bottom edge. In a
    // control 40 x 60 with a bar 12 high, the icon starts at y 20: the offset is 8 - 20 = -12 for
    // a bar under it, and 60 - 20 + 12 = 52 for a bar over it.
    if (m_lowerHalf)
        offset.y += b.y1 - b.y0;
    FrameSetTipOptions(icon, TIP_ANCHOR, m_lowerHalf ? TIP_ALIGN_LOWER : TIP_ALIGN, &offset);
}

uint32_t CSkProgress::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case GM_CTL_SK_PROGRESS_MSG_FINISHED:
            End(false);
            return 0;
        case GM_CTL_SK_PROGRESS_MSG_INSTANT:
            End(true);
            return 0;
        case GM_CTL_SK_PROGRESS_MSG_INTERRUPTED: {
            const FrameId bar = Child(GM_CTL_SK_PROGRESS_CHILD_BAR);
            const float stopped = 0;
            // The rate goes to 0 first, so the bar stands where it was interrupted while the glows
            // and the sweep run.
            FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_RATE, (void *)&stopped, nullptr);
            StartGlow(GLOW_HIT);
            StartGlow(GLOW_HIT_SLOW);
            FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SKIN, (void *)(uintptr_t)SKIN_INTERRUPTED, nullptr);
            FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SWEEP, nullptr, nullptr);
            return 0;
        }
        case GM_CTL_SK_PROGRESS_MSG_GET_SKILL: {
            uint32_t * skillId = (uint32_t *)result;
            ASSERT(skillId && "skillId");
            *skillId = m_skill;
            return 0;
        }
        case GM_CTL_SK_PROGRESS_MSG_SET_SKILL:
            // The skill id travels in the pointer value itself, whereas the duration below is read
            // through the pointer, which must therefore point to a float.
            SetSkill((uint32_t)(uintptr_t)data);
            return 0;
        case GM_CTL_SK_PROGRESS_MSG_SET_DURATION:
            SetDuration(*(const float *)data);
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

GmCtlSkProgressRects GmCtlSkProgressPlace (float w, float h, float barHeight, bool withIcon, bool lowerHalf) {
    // The icon is a square of the shorter side. Without an icon the side is 0, which leaves an
    // empty icon rectangle and starts a bar beside it at x 0.
    const float s = withIcon ? std::min(w, h) : 0;
    GmCtlSkProgressRects rects = {};
    rects.icon = { 0, h - s, s, h };
    // The height is tested first so that the ratio never divides by 0. A control of 120 x 24 has
    // ratio 5: with a bar 16 high, the icon takes 24 and the bar becomes { 24, 4, 120, 20 }.
    if (h <= 0 || w / h >= GM_CTL_SK_PROGRESS_SIDE_RATIO) {
        const float height = std::min(barHeight, h);
        const float y = (h - height) / 2;
        rects.bar = { s, y, w, y + height };
    }
    else {
        const float width = withIcon ? s : w;
        // The bar may lie outside the control. At 40 x 40 with a bar 12 high, it spans y -12 to 0
        // under the icon, or 40 to 52 over it.
        const float y = lowerHalf ? h : h - s - barHeight;
        rects.bar = { 0, y, width, y + barHeight };
    }
    return rects;
}

uint32_t GmCtlSkProgressProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkProgress>(hdr, data, result);
}
