// A row of doll icons (see gmdollpicker.h).
#include "vd/ui/game/gmdollpicker.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/trade/gmtrade.h"
#include "vd/ui/uitrace.h"

namespace {

const uint32_t ICON_BACKGROUND = 0xFF100060, ICON_SELECTED = 0xFFF0D050;
const uint32_t FADE_TIMER = 1;
// The opacity added per step and the timer interval are the same number, so changing it alters the
// smoothness but not the length: half the step means about 120 steps at half the interval instead
// of about 60.
const float    FADE_STEP = 1.0f / 60;
// The row scrolls sideways, its bar along the bottom.
const uint32_t VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_BOTTOM;
const wchar_t  FORM_NAME[] = L"GmView-StylistOptions";

// The icon's frame art: the plain frame over the icon, the selected one grown.
const uint32_t ART_FRAME = 144524, ART_FRAME_SELECTED = 257163;
const uint32_t ART_OPERATION = 7, ART_FLAGS = 26;
const float    SELECTED_GROWTH = 4;
const uint32_t ICON_MSG_SELECTED  = 70;     // value: non-zero selected

class CIconFrame : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId != ICON_MSG_SELECTED)
            return UiCtlInstance::OnMsg(hdr, data, result);
        m_selected = data != nullptr;
        // The art depends on m_selected, so the content must be painted again; otherwise the old
        // frame would stay on screen.
        FrameInvalidateContent(m_frameId);
        return 0;
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!(render.layers & 1u))
            return;
        // The selected art extends 4 units past each edge, so it is 8 wider and 8 higher than the
        // icon; the plain art matches the frame exactly.
        const float grow = m_selected ? SELECTED_GROWTH : 0;
        const FrameRectF rect = { render.frame.x0 - grow, render.frame.y0 - grow, render.frame.x1 + grow,
                                  render.frame.y1 + grow };
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(m_selected ? ART_FRAME_SELECTED : ART_FRAME, path);
        FrameContentAddArtScaled(m_frameId, rect, path, { 32, 32 }, ART_OPERATION, ART_FLAGS, 0, nullptr);
    }

private:
    bool m_selected = false;
};

uint32_t IconFrameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CIconFrame>(hdr, data, result);
}

FrameId ListOf (FrameId picker) {
    // Gives 0 for a null picker or one whose view does not exist yet, so callers can ask at any
    // time.
    const FrameId view = picker ? FrameGetChild(picker, GM_DOLL_PICKER_CHILD_ICONS) : 0;
    return view ? CtlViewGetPage(view) : 0;
}

} // namespace

FrameId GmDollPickerIcon (FrameId picker, uint32_t choice) {
    const FrameId list = ListOf(picker);
    return list ? CtlFrameListGetItemFrameId(list, choice) : 0;
}

#if defined(VD_TEST_BUILD)
// The alpha reads 255 before any opacity was given, so it proves nothing alone; with the two load
// flags it tells that a fade has finished. An icon held at opacity 0 is not settled.
bool GmDollIsSettled (FrameId doll) {
    GmDollInfo info = {};
    // Ready alone stays set once the first model loaded: a rebuilt doll (a new profession)
    // holds a new model that may still be loading.
    return GmDollGetInfo(doll, &info) && info.ready && info.loaded && info.modelAlpha == 255;
}

// The walk ends at the first choice without a frame, which relies on SetCount numbering the icons
// from 0 without gaps. With no icon in view the answer is false.
bool GmDollPickerIsSettled (FrameId picker) {
    unsigned shown = 0;
    for (uint32_t i = 0; const FrameId icon = GmDollPickerIcon(picker, i); ++i) {
        // An icon out of the row's view draws nothing and never loads. Which are in view
        // is the row's layout, not which have drawn: one scrolled in has not drawn yet.
        if (!FrameIsVisible(icon))
            continue;
        if (!GmDollIsSettled(icon))
            return false;
        ++shown;
    }
    return shown != 0;
}

void GmDollTraceSettled (FrameId owner, const char event[], bool settled) {
    if (!settled)
        return;
    // Dropping the tick subscription along with the event keeps an owner that polls from its tick
    // from tracing it again.
    UiTraceEvent(event);
    FrameUnsubscribeMsg(owner, FRAME_MSG_TICK);
}
#endif

//===========================================================================
// Icon
//===========================================================================
uint32_t CGmDollIcon::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case GM_DOLL_ICON_MSG_SELECT:
            Select(data != nullptr);
            return 0;
        case FRAME_MSG_TIMER:
            // A timer message that arrives after Hide cleared the flag changes nothing.
            if (m_fading) {
                // The clamp makes the last step land on exactly 1, which ends the fade: the timer
                // is set again only while the opacity is below 1.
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
    // The child code is the index SetCount gave the icon. The click only reports it; the selection
    // does not change here.
    if (((const FrameMouseMsg *)data)->button == 0)
        FrameNotifyParent(m_frameId, GM_DOLL_PICKER_NOTIFY_CHOICE, FrameGetChildCode(m_frameId), 0);
}

void CGmDollIcon::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    if (measure.answer)
        *measure.answer = { GM_DOLL_ICON_SIZE, GM_DOLL_ICON_SIZE };
}

void CGmDollIcon::Select (bool selected) {
    // The colour snaps rather than fades. The message asserts on a doll without
    // DOLL_STYLE_BACKGROUND, which is why SetCount creates the icons with that style.
    const GmDollBackgroundColor background = { selected ? ICON_SELECTED : ICON_BACKGROUND, 1 };
    FrameSendMsg(m_frameId, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&background, nullptr);
    // The art frame is made on the first call, whether selecting or clearing, and reused
    // afterwards.
    FrameId frame = FrameGetChild(m_frameId, GM_DOLL_ICON_CHILD_FRAME);
    if (!frame) {
        frame = FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, GM_DOLL_ICON_CHILD_FRAME, IconFrameProc, nullptr,
            nullptr);
        FrameSetLayer(frame, 2);
        // The art frame covers the whole icon, so it gives up the mouse to let clicks reach the
        // doll below.
        FrameSetMouseFlags(frame, 0, FRAME_MOUSE_ALL);
    }
    FrameSendMsg(frame, ICON_MSG_SELECTED, (void *)(uintptr_t)(selected ? 1 : 0), nullptr);
}

void CGmDollIcon::FadeIn () {
    m_alpha = 0;
    m_fading = true;
    // Sent at once so that the doll does not show at its former opacity until the first timer
    // step. A call during a fade starts it over from 0.
    FrameSendMsg(m_frameId, DOLL_MSG_SET_OPACITY, &m_alpha, nullptr);
    FrameTimerSet(m_frameId, FADE_TIMER, FADE_STEP);
}

void CGmDollIcon::Hide () {
    m_alpha = 0;
    // Cleared together with the timer, so the icon stays invisible until the next FadeIn.
    m_fading = false;
    FrameSendMsg(m_frameId, DOLL_MSG_SET_OPACITY, &m_alpha, nullptr);
    FrameTimerKill(m_frameId, FADE_TIMER);
}

//===========================================================================
// Picker
//===========================================================================
void CGmDollPicker::OnCreate (void *) {
    const CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
    const FrameId view = FrameCreate(m_frameId, VIEW_STYLES, GM_DOLL_PICKER_CHILD_ICONS, UiCtlViewProc, (void *)&page,
        L"Icons");
    const FrameId list = CtlViewGetPage(view);
    FrameSendMsg(list, CTL_FLIST_MSG_LAYOUT_FUNC, (void *)GmFrameListRowLayout, nullptr);
    FrameSendMsg(list, CTL_FLIST_MSG_MEASURE_FUNC, (void *)GmFrameListRowMeasure, nullptr);
    CtlViewSetScrollStep(view, (int32_t)GM_DOLL_ICON_SIZE);
    FrameSetName(m_frameId, FORM_NAME);
}

void CGmDollPicker::OnChildNotify (void * data) {
    const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
    if (note.childCode != GM_DOLL_PICKER_CHILD_ICONS)
        return;
    if (note.notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE) {
        // The row has its size now: a scroll asked before it had one is made.
        if (m_scroll)
            ScrollToSelected();
        return;
    }
    if (note.notifyId != CTL_FLIST_NOTIFY_ITEM || !note.value1)
        return;
    // The list wraps the icon's own notification: value1 of the outer one points to it, hence the
    // null test before this.
    const FrameNotifyMsg & icon = *(const FrameNotifyMsg *)note.value1;
    if (icon.notifyId != GM_DOLL_PICKER_NOTIFY_CHOICE)
        return;
    // With 5 icons the valid indices are 0 to 4.
    ASSERT(icon.value1 < m_count && "index <= m_iconCount");
    // The choice is only passed up; m_selected and the highlight change when Select is called.
    FrameNotifyParent(m_frameId, GM_DOLL_PICKER_NOTIFY_CHOICE, icon.value1, 0);
}

void CGmDollPicker::SetCount (uint32_t count) {
    // An equal count keeps the existing icons; any other count destroys and recreates them all, so
    // frame ids taken earlier must not be kept.
    if (count == m_count)
        return;
    const FrameId list = List();
    FrameSendMsg(list, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    // Set before Icon is used below, since Icon checks against it. A selection beyond the new
    // count is kept unmarked: with choice 5, a count of 3 marks nothing and a later count of 8
    // marks it again.
    m_count = count;
    for (uint32_t i = 0; i < m_count; ++i)
        CtlFrameListAddItem(list, DOLL_STYLE_BACKGROUND, i, IconProc(), nullptr);
    if (const FrameId icon = Icon(m_selected))
        FrameSendMsg(icon, GM_DOLL_ICON_MSG_SELECT, (void *)1, nullptr);
}

void CGmDollPicker::Select (uint32_t choice) {
    if (const FrameId old = Icon(m_selected))
        FrameSendMsg(old, GM_DOLL_ICON_MSG_SELECT, nullptr, nullptr);
    // Stored without a range check: a choice of m_count or more leaves no icon highlighted.
    // Choosing the current one again clears and re-marks it.
    m_selected = choice;
    if (const FrameId icon = Icon(m_selected))
        FrameSendMsg(icon, GM_DOLL_ICON_MSG_SELECT, (void *)1, nullptr);
}

void CGmDollPicker::ScrollToSelected () {
    // The icons stand side by side from the row's left edge, each as wide as the next:
    // the selected one's place is known before the row is laid out. The view has its
    // bar only once the row outgrew it in a layout; until then the scroll waits.
    const FrameId view = FrameGetChild(m_frameId, GM_DOLL_PICKER_CHILD_ICONS);
    CtlViewScrollData bar = {};
    CtlViewGetHScrollData(view, &bar);
    // Stays set only while a valid choice waits for the bar; OnChildNotify then retries on the
    // page size notification. Once the scroll is made, or the choice is out of range, later
    // layouts do not move the row.
    m_scroll = m_selected < m_count && !bar.page;
    if (m_selected >= m_count || !bar.page)
        return;
    // Choice 3 starts three icon widths from the left edge; this holds only while OnMeasure
    // answers the same fixed size for the icons.
    const float x0 = m_selected * GM_DOLL_ICON_SIZE;
    CtlViewScrollToRect(view, { x0, 0, x0 + GM_DOLL_ICON_SIZE, GM_DOLL_ICON_SIZE });
}

FrameId CGmDollPicker::List () const {
    return ListOf(m_frameId);
}

FrameId CGmDollPicker::Icon (uint32_t choice) const {
    // The index is checked against m_count first, so an out-of-range selection gives 0 and callers
    // skip their message.
    return choice < m_count ? CtlFrameListGetItemFrameId(List(), choice) : 0;
}
