// A row of doll icons (see gmdollpicker.h).
#include "vd/ui/game/gmdollpicker.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/game/gmdoll.h"

namespace {

const uint32_t ICON_BACKGROUND = 0xFF100060, ICON_SELECTED = 0xFFF0D050;
const uint32_t FADE_TIMER = 1;
const float    FADE_STEP = 1.0f / 60;

} // namespace

//===========================================================================
// Icon
//===========================================================================
uint32_t CGmDollIcon::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case GM_DOLL_ICON_MSG_SELECT:
            Select(data != nullptr);
            return 0;
        case FRAME_MSG_TIMER:
            if (m_fading) {
                m_alpha = std::min(1.0f, m_alpha + FADE_STEP);
                FrameSendMsg(m_frameId, DOLL_MSG_SET_OPACITY, &m_alpha, nullptr);
                m_fading = m_alpha < 1;
                if (m_fading)
                    FrameTimerSet(m_frameId, FADE_TIMER, FADE_STEP);
            }
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

void CGmDollIcon::OnButtonDown (void * data) {
    if (((const FrameMouseMsg *)data)->button == 0)
        FrameNotifyParent(m_frameId, GM_DOLL_PICKER_NOTIFY_CHOICE, FrameGetChildCode(m_frameId), 0);
}

void CGmDollIcon::Select (bool selected) {
    const GmDollBackgroundColor background = { selected ? ICON_SELECTED : ICON_BACKGROUND, 1 };
    FrameSendMsg(m_frameId, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&background, nullptr);
}

void CGmDollIcon::FadeIn () {
    m_alpha = 0;
    m_fading = true;
    FrameSendMsg(m_frameId, DOLL_MSG_SET_OPACITY, &m_alpha, nullptr);
    FrameTimerSet(m_frameId, FADE_TIMER, FADE_STEP);
}

void CGmDollIcon::Hide () {
    m_alpha = 0;
    m_fading = false;
    FrameSendMsg(m_frameId, DOLL_MSG_SET_OPACITY, &m_alpha, nullptr);
    FrameTimerKill(m_frameId, FADE_TIMER);
}

//===========================================================================
// Picker
//===========================================================================
void CGmDollPicker::OnChildNotify (void * data) {
    const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
    if (note.notifyId != GM_DOLL_PICKER_NOTIFY_CHOICE)
        return;
    ASSERT(note.value1 < m_count && "index <= m_iconCount");
    FrameNotifyParent(m_frameId, GM_DOLL_PICKER_NOTIFY_CHOICE, note.value1, 0);
}

void CGmDollPicker::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    const float top = std::max(0.0f, layout.height - GM_DOLL_ICON_SIZE);
    for (uint32_t i = 0; i < m_count; ++i)
        if (const FrameId icon = Icon(i))
            FrameSetRect(icon, { i * (GM_DOLL_ICON_SIZE + GM_DOLL_ICON_GAP), top },
                { GM_DOLL_ICON_SIZE, GM_DOLL_ICON_SIZE });
}

void CGmDollPicker::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    if (measure.answer)
        *measure.answer = { m_count * (GM_DOLL_ICON_SIZE + GM_DOLL_ICON_GAP), GM_DOLL_ICON_SIZE };
}

void CGmDollPicker::SetCount (uint32_t count) {
    if (count == m_count)
        return;
    for (uint32_t i = 0; i < m_count; ++i)
        if (const FrameId icon = Icon(i))
            FrameDestroy(icon);
    m_count = count;
    for (uint32_t i = 0; i < m_count; ++i)
        FrameCreate(m_frameId, DOLL_STYLE_BACKGROUND, i, IconProc(), nullptr, nullptr);
    if (const FrameId icon = Icon(m_selected))
        FrameSendMsg(icon, GM_DOLL_ICON_MSG_SELECT, (void *)1, nullptr);
    FrameInvalidateLayout(m_frameId);
}

void CGmDollPicker::Select (uint32_t choice) {
    if (const FrameId old = Icon(m_selected))
        FrameSendMsg(old, GM_DOLL_ICON_MSG_SELECT, nullptr, nullptr);
    m_selected = choice;
    if (const FrameId icon = Icon(m_selected))
        FrameSendMsg(icon, GM_DOLL_ICON_MSG_SELECT, (void *)1, nullptr);
}

FrameId CGmDollPicker::Icon (uint32_t choice) const {
    return choice < m_count ? FrameGetChild(m_frameId, choice) : 0;
}
