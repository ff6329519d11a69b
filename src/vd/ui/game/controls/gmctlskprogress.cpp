// The skill progress control, least form (see gmctlskprogress.h).
#include "vd/ui/game/controls/gmctlskprogress.h"
#include <cmath>
#include "base/rtl/err.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frameservice.h"
#include "vd/const/constskill.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlskimage.h"

namespace {

class CProgress : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        if (!FrameTestStyles(m_frameId, GM_CTL_SK_PROGRESS_STYLE_BAR_ONLY)) {
            const FrameId icon = FrameCreate(m_frameId, 0x100, GM_CTL_SK_PROGRESS_CHILD_ICON, GmCtlSkImageProc,
                                             nullptr, nullptr);
            FrameSetLayer(icon, 1);
        }
        const FrameId bar = FrameCreate(m_frameId, 0x100, GM_CTL_SK_PROGRESS_CHILD_BAR, CtlProgressProc, nullptr,
                                        nullptr);
        FrameSetMouseFlags(bar, 0, 0xFFFFFFFF);
    }
    void OnFrameTick (void * data) override {
        const float dt = data ? ((const FrameMsgTick *)data)->smoothed : 0;
        if (std::isfinite(dt) && dt > 0)
            m_elapsed += dt;
        if (m_elapsed < m_duration)
            return;
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
        FrameNotifyParent(m_frameId, 6, 0, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
        const float w = layout->width, h = layout->height;
        const FrameId icon = FrameGetChild(m_frameId, GM_CTL_SK_PROGRESS_CHILD_ICON);
        const float side = icon ? std::fmin(w, h) : 0;
        if (icon)
            FrameSetRect(icon, { 0, 0 }, { side, side });
        FrameSetRect(Bar(), { side, 0 }, { w - side > 0 ? w - side : 0, h / 2 });
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GM_CTL_SK_PROGRESS_MSG_FINISHED:
            case GM_CTL_SK_PROGRESS_MSG_INSTANT:
                Fill();
                return 0;
            case GM_CTL_SK_PROGRESS_MSG_INTERRUPTED: {
                const float stop = 0;
                FrameSendMsg(Bar(), CTL_PROGRESS_MSG_SET_RATE, (void *)&stop, nullptr);
                FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
                return 0;
            }
            case GM_CTL_SK_PROGRESS_MSG_GET_SKILL:
                ASSERT(result);
                *(uint32_t *)result = m_skill;
                return 0;
            case GM_CTL_SK_PROGRESS_MSG_SET_SKILL:
                m_skill = (uint32_t)(uintptr_t)data;
                if (const FrameId icon = FrameGetChild(m_frameId, GM_CTL_SK_PROGRESS_CHILD_ICON))
                    FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, data, nullptr);
                return 0;
            case GM_CTL_SK_PROGRESS_MSG_SET_DURATION: {
                const float seconds = data ? *(const float *)data : 0;
                m_duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
                m_elapsed = 0;
                const float rate = 1000;
                FrameSendMsg(Bar(), CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)std::ceil(m_duration * 1000),
                             nullptr);
                FrameSendMsg(Bar(), CTL_PROGRESS_MSG_SET_CURRENT, nullptr, nullptr);
                FrameSendMsg(Bar(), CTL_PROGRESS_MSG_SET_RATE, (void *)&rate, nullptr);
                FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    FrameId Bar () const { return FrameGetChild(m_frameId, GM_CTL_SK_PROGRESS_CHILD_BAR); }
    void Fill () {
        const float stop = 0;
        uint32_t maximum = 0;
        FrameSendMsg(Bar(), CTL_PROGRESS_MSG_SET_RATE, (void *)&stop, nullptr);
        FrameSendMsg(Bar(), CTL_PROGRESS_MSG_GET_MAXIMUM, nullptr, &maximum);
        if (!maximum) {
            maximum = 1;
            FrameSendMsg(Bar(), CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)1, nullptr);
        }
        FrameSendMsg(Bar(), CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)maximum, nullptr);
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }

    uint32_t m_skill = 0;
    float    m_duration = 0, m_elapsed = 0;
};

} // namespace

uint32_t GmCtlSkProgressProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CProgress>(hdr, data, result);
}
