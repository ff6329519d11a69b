// The mission progress panel, its cards and bars (see gmmissionprogress.h).
#include "vd/ui/game/gmmissionprogress.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlprogress.h"
#include "vd/ui/uitip.h"

namespace {

const uint32_t ITEM_STYLES      = 0x100;
const uint32_t BAR_STYLES       = 0x300;
const uint32_t TEXT_STYLES      = 0x80300;
const uint32_t FILL_STYLES      = 0x80;
const float    FADE_IN          = 0.2f;
const float    FADE_OUT         = 0.4f;
const uint32_t FADE_CLOSE       = 1;
const float    WIDE_GAP         = 3;
const float    TALL_GAP         = 2;
const float    BAR_THICKNESS    = 16;
const float    BAR_LENGTH_MIN   = 150;
const float    SMOOTH_TIME      = 0.5f;
const uint32_t PLACE_TEXT       = 0x114;
const uint32_t PLACE_FILL       = 0x60;
const uint32_t TIP_NEAR         = 10;
const uint32_t TIP_FAR          = 12;

// The bar's data, or false (logged) for an id the mission client no longer knows: a
// withdrawn bar keeps what it showed through its fade-out.
bool Read (uint32_t id, MissionCliProgressInfo * info) {
    if (MissionCliProgressGet(id, info))
        return true;
    LogMsg(2, "Mission progress %u is not known: its card keeps its last values", id);
    return false;
}

uint32_t Units (float fraction) {
    return MathRoundToUnsigned(fraction * (float)MISSION_PROGRESS_UNITS);
}

uint32_t IdOf (const void * data) {
    return data ? *(const uint32_t *)data : (uint32_t)-1;
}

//===========================================================================
// The bar
//===========================================================================
class CBar : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnMeasure (void * data) override;
    void     OnLayout (void * data) override;
    void     OnFrameTick (void * data) override;

private:
    void     Refresh ();

    uint32_t m_id = 0;
    uint32_t m_orientation = 0;
    float    m_current = 0;
    float    m_target = 0;
    float    m_velocity = 0;
    bool     m_smooth = false;
    MissionCliProgressInfo m_last = {};     // the words the fill's colour messages point at
};

void CBar::OnCreate (void * data) {
    ASSERT(data && *(void **)data && "msg.createParam");
    m_id = **(const uint32_t * const *)data;
    const FrameId fill = FrameCreate(m_frameId, FILL_STYLES, MISSION_PROGRESS_BAR_FILL, UiCtlProgressFillProc,
                                     nullptr, nullptr);
    FrameSendMsg(fill, CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)MISSION_PROGRESS_UNITS, nullptr);
    m_smooth = MissionCliGetMapId() == MISSION_PROGRESS_SMOOTH_MAP;
    if (m_smooth)
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    FrameSubscribeMsg(m_frameId, UI_MSG_PROGRESS_CHANGED);
    Refresh();
}

void CBar::Refresh () {
    const FrameId fill = FrameGetChild(m_frameId, MISSION_PROGRESS_BAR_FILL);
    MissionCliProgressInfo info;
    if (!fill || !Read(m_id, &info))
        return;
    m_last = info;
    if (m_smooth) {
        m_target = info.fill;
        FrameSendMsg(fill, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)Units(std::max(0.0f, m_current)), nullptr);
    }
    else {
        FrameSendMsg(fill, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)Units(std::max(0.0f, info.fill)), nullptr);
        float secondary = info.rate * (float)MISSION_PROGRESS_UNITS;
        FrameSendMsg(fill, UI_CTL_FILL_MSG_SECONDARY, &secondary, nullptr);
    }
    FrameSendMsg(fill, UI_CTL_FILL_MSG_COLOR_C, (void *)(uintptr_t)m_last.orientation, nullptr);
    FrameSendMsg(fill, UI_CTL_FILL_MSG_COLOR_B, &m_last.value1, nullptr);
    FrameSendMsg(fill, UI_CTL_FILL_MSG_COLOR_A, &m_last.value2, nullptr);
}

void CBar::OnFrameTick (void * data) {
    // Once the card fades out its bar rests: the mission client may have dropped it.
    if (!m_smooth || FrameIsDestroying(m_frameId))
        return;
    const FrameId item = FrameGetParent(m_frameId);
    if (item && FrameGetUserData(item))
        return;
    GmMissionProgressSmooth(&m_current, &m_velocity, m_target, SMOOTH_TIME, ((const FrameMsgTick *)data)->raw);
    Refresh();
}

void CBar::OnMeasure (void * data) {
    const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
    if (m_orientation == 0)
        *measure->answer = { std::max(measure->width, BAR_LENGTH_MIN), BAR_THICKNESS };
    else
        *measure->answer = { BAR_THICKNESS, std::max(measure->height, BAR_LENGTH_MIN) };
}

void CBar::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    if (const FrameId fill = FrameGetChild(m_frameId, MISSION_PROGRESS_BAR_FILL))
        FrameSetRect(fill, { 0, 0 }, { layout->width, layout->height });
}

uint32_t CBar::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case MISSION_PROGRESS_MSG_ORIENT: {
            const uint32_t orientation = (uint32_t)(uintptr_t)data;
            ASSERT(orientation < MISSION_PROGRESS_ORIENTATIONS && "orientation < MISSION_PROGRESS_ORIENTATIONS");
            if (orientation != m_orientation) {
                m_orientation = orientation;
                FrameUpdateLayout(m_frameId);
            }
            return 0;
        }
        case MISSION_PROGRESS_BAR_MSG_GET: {
            float * out = (float *)result;
            out[0] = m_current;
            out[1] = m_target;
            out[2] = m_velocity;
            return 0;
        }
        case UI_MSG_PROGRESS_CHANGED:
            if (IdOf(data) == m_id)
                Refresh();
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

//===========================================================================
// A card
//===========================================================================
// Lower and left halves of a rectangle within its parent.
void Halves (const FramePointF & at, const FrameSizeF & size, const FrameSizeF & parent, bool * lower, bool * left) {
    *lower = at.y + size.h / 2 < parent.h / 2;
    *left = at.x + size.w / 2 < parent.w / 2;
}

class CItem : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnPaint (void * data) override;
    void     OnMoved (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;

private:
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }

    uint32_t m_id = 0;
    uint32_t m_orientation = 0;
    bool     m_lower = false;
    bool     m_left = false;
};

void CItem::OnCreate (void * data) {
    ASSERT(data && *(void **)data && "msg.createParam");
    m_id = **(const uint32_t * const *)data;
    const uint32_t * id = &m_id;
    FrameCreate(m_frameId, BAR_STYLES, MISSION_PROGRESS_ITEM_BAR, GmMissionProgressBarProc, (void *)id, nullptr);
    MissionCliProgressInfo info = {};
    Read(m_id, &info);
    const FrameId text = FrameCreate(m_frameId, TEXT_STYLES, MISSION_PROGRESS_ITEM_TEXT, GmMissionProgressTextProc,
                                     nullptr, nullptr);
    if (info.text1 && info.text1[0])
        CtlTextSetCodedText(text, info.text1);
    const FramePointF noOffset = { 0, 0 };
    FrameSetTipOptions(m_frameId, TIP_NEAR, TIP_FAR, &noOffset);
    if (info.text2)
        FrameSetTip(m_frameId, 0, UiTipProc, info.text2, (uint32_t)((wcslen(info.text2) + 1) * sizeof(wchar_t)));
    FrameSubscribeMsg(m_frameId, UI_MSG_PROGRESS_CHANGED);
}

void CItem::OnPaint (void * data) {
    const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
    if (!(render.layers & 1))
        return;
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(MISSION_PROGRESS_ART, path);
    FrameContentAddArtScaled(m_frameId, render.frame, path, { 32, 32 }, 7, 0, 0, nullptr);
}

void CItem::OnMoved (void * data) {
    const FrameMsgPlaced & placed = *(const FrameMsgPlaced *)data;
    FramePointF screen;
    FrameMapPointBetween(&screen, m_frameId, { 0, 0 }, 0);
    FrameSizeF root;
    FrameGetRootSize(&root);
    bool lower, left;
    Halves(screen, { placed.width, placed.height }, root, &lower, &left);
    if (lower == m_lower && left == m_left)
        return;
    m_lower = lower;
    m_left = left;
    const FramePointF noOffset = { 0, 0 };
    if (left)
        FrameSetTipOptions(m_frameId, TIP_FAR, TIP_NEAR, &noOffset);
    else
        FrameSetTipOptions(m_frameId, TIP_NEAR, TIP_FAR, &noOffset);
    FrameInvalidateLayout(m_frameId);
}

void CItem::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    FrameRectF r = { 0, 0, layout->width, layout->height };
    const FrameId bar = Child(MISSION_PROGRESS_ITEM_BAR);
    if (m_orientation == 0)
        if (const FrameId text = Child(MISSION_PROGRESS_ITEM_TEXT))
            FrameSetMargins(text, PLACE_TEXT, &r, nullptr);
    if (bar)
        FrameSetMargins(bar, PLACE_FILL, &r, nullptr);
}

void CItem::OnMeasure (void * data) {
    const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
    FrameSizeF bar = { 0, 0 }, text = { 0, 0 };
    if (m_orientation == 0) {
        FrameMeasure(Child(MISSION_PROGRESS_ITEM_BAR), &bar, { measure->width, 0 });
        FrameMeasure(Child(MISSION_PROGRESS_ITEM_TEXT), &text, { measure->width, 0 });
        *measure->answer = { measure->width, text.h + bar.h };
    }
    else {
        FrameMeasure(Child(MISSION_PROGRESS_ITEM_BAR), &bar, { 0, measure->height });
        *measure->answer = { bar.w, measure->height };
    }
}

uint32_t CItem::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case MISSION_PROGRESS_MSG_ORIENT: {
            const uint32_t orientation = (uint32_t)(uintptr_t)data;
            ASSERT(orientation < MISSION_PROGRESS_ORIENTATIONS && "orientation < MISSION_PROGRESS_ORIENTATIONS");
            if (orientation != m_orientation) {
                m_orientation = orientation;
                FrameSendMsg(Child(MISSION_PROGRESS_ITEM_BAR), MISSION_PROGRESS_MSG_ORIENT, data, nullptr);
                FrameShow(Child(MISSION_PROGRESS_ITEM_TEXT), orientation == 0);
                FrameInvalidateLayout(m_frameId);
                FrameUpdateLayout(m_frameId);
            }
            return 0;
        }
        case UI_MSG_PROGRESS_CHANGED:
            if (IdOf(data) == m_id) {
                MissionCliProgressInfo info;
                if (Read(m_id, &info) && info.text1 && info.text1[0])
                    CtlTextSetCodedText(Child(MISSION_PROGRESS_ITEM_TEXT), info.text1);
            }
            return UiCtlInstance::OnMsg(hdr, data, result);
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

//===========================================================================
// The panel
//===========================================================================
class CPanel : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void *) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameSubscribeMsg(m_frameId, UI_MSG_PROGRESS_ADDED);
        FrameSubscribeMsg(m_frameId, UI_MSG_PROGRESS_REMOVED);
    }
    void     OnMoved (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override {
        const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
        *measure->answer = { measure->width, measure->height };
    }

private:
    bool     m_lower = false;
    bool     m_left = false;
};

void CPanel::OnMoved (void * data) {
    const FrameMsgPlaced & placed = *(const FrameMsgPlaced *)data;
    bool lower, left;
    Halves({ placed.x, placed.y }, { placed.width, placed.height }, { placed.parentWidth, placed.parentHeight },
           &lower, &left);
    if (lower != m_lower || left != m_left) {
        m_lower = lower;
        m_left = left;
        FrameInvalidateLayout(m_frameId);
    }
}

void CPanel::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    const float w = layout->width, h = layout->height;
    const bool wide = h < w;
    const uint32_t orientation = wide ? 0 : 1;
    float along = 0;
    for (FrameId item = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); item;
         item = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, item)) {
        FrameSendMsg(item, MISSION_PROGRESS_MSG_ORIENT, (void *)(uintptr_t)orientation, nullptr);
        FrameSizeF size;
        if (wide) {
            FrameMeasure(item, &size, { w, 0 });
            const float x = m_left ? 0 : w - size.w;
            const float y = m_lower ? along : h - along - size.h;
            FrameSetRect(item, { x, y }, size);
            along += size.h + WIDE_GAP;
        }
        else {
            FrameMeasure(item, &size, { 0, h });
            const float x = m_left ? along : w - along - size.w;
            const float y = m_lower ? 0 : h - size.h;
            FrameSetRect(item, { x, y }, size);
            along += size.w + TALL_GAP;
        }
    }
}

uint32_t CPanel::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_PROGRESS_ADDED: {
            const uint32_t id = IdOf(data);
            MissionCliProgressInfo info;
            if (id == (uint32_t)-1 || !Read(id, &info))
                return 0;
            FrameId item = FrameGetChild(m_frameId, id);
            if (!item) {
                item = FrameCreate(m_frameId, ITEM_STYLES, id, GmMissionProgressItemProc, data, nullptr);
                FrameSetOpacity(item, 0);
            }
            // Shown again: its bar moves again (a fading-out card was marked).
            FrameSetUserData(item, 0);
            FrameFade(item, 0, 1, FADE_IN, 0);
            FrameInvalidateLayout(m_frameId);
            return 0;
        }
        case UI_MSG_PROGRESS_REMOVED:
            if (const FrameId item = FrameGetChild(m_frameId, IdOf(data))) {
                FrameSetUserData(item, 1);
                FrameFade(item, 1, 0, FADE_OUT, FADE_CLOSE);
            }
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

void GmMissionProgressSmooth (float * current, float * velocity, float target, float t, float dt) {
    const float omega = 2 / t;
    const float x = omega * dt;
    const float decay = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float d = *current - target;
    const float g = dt * (*velocity + omega * d);
    *current = target + decay * (d + g);
    *velocity = decay * (*velocity - omega * g);
}

uint32_t GmMissionProgressProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPanel>(hdr, data, result);
}

uint32_t GmMissionProgressItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CItem>(hdr, data, result);
}

uint32_t GmMissionProgressBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBar>(hdr, data, result);
}

uint32_t GmMissionProgressTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_INSETS && result) {
        FrameRectF & insets = *(FrameRectF *)result;
        insets = { insets.x0 + 5, insets.y0 + 2, insets.x1 + 5, insets.y1 + 5 };
        return 0;
    }
    return CtlTextProc(hdr, data, result);
}
