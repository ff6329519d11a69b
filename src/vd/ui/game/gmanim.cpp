// The animation monitor (see gmanim.h).
#include "vd/ui/game/gmanim.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"

namespace {

// Lists agents with their name, sequence and animation in a four-column window, one row per agent.
// UI_MSG_ANIM_REPORT reaches CMonitor, which finds or adds the agent's row in the list inside its
// view and passes the report on to that CRow, which puts the texts into its cells.
// UI_MSG_ANIM_GONE removes the row again. The window is created once, starts hidden, and is shown
// or hidden as rows come and go. Rows take their cell positions from GmAnimMonitorColumns, while
// the headers use their own table of the same fractions.
const TextId TEXT_EMPTY = 1;

const uint32_t HEADER_STYLES  = 0x80300;
const uint32_t GAP_STYLES     = 0x300;
const uint32_t VIEW_STYLES    = 0x20300;
const uint32_t ROW_STYLES     = 0x300;
const uint32_t HEADER_COLOR   = 0xFF80FFFF;
const uint32_t ROW_COLOR      = 0xFFFFFFFF;
const uintptr_t TEXT_OPTION   = 8;
const uint32_t TEXT_LITERAL   = 8;
const uint32_t TEXT_NUMBER    = 4;
const uint32_t DLG_FLAGS      = 0x19;
// The header texts use child codes 0..3, so the gap takes the next one.
const uint32_t CHILD_GAP      = 4;
const uint32_t PLACE_GAP      = 0x130;
const uint32_t PLACE_FILL     = 0x60;
// Left edges as fractions of the window width, equal to x in GmAnimMonitorColumns. Change both
// together, or the headers no longer stand over their cells.
const float    HEADER_X[4]    = { 0, 0.1f, 0.45f, 0.625f };
const wchar_t * const HEADERS[4] = { L"Agent", L"Name", L"Sequence", L"Animation" };

void Dress (FrameId text, uint32_t color) {
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
    FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)TEXT_OPTION, nullptr);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
}

//===========================================================================
// A row
//===========================================================================
class CRow : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == UI_MSG_ANIM_REPORT) {
            if (data)
                Set(*(const GmAnimReport *)data);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        // The data points to the create parameter, which is itself the report pointer, hence the
        // double dereference below. A row cannot be created without a report, because Set reads it
        // at once.
        ASSERT(data && *(void **)data && "msg.createParam");
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        Dress(FrameCreate(m_frameId, 0, ANIM_ROW_AGENT, CtlTextProc, nullptr, nullptr), ROW_COLOR);
        // The name cell is a CtlTextMlProc control with its own colour and draw-flag messages, so
        // Dress, which sends the CtlTextProc ones, does not serve here.
        const FrameId name = FrameCreate(m_frameId, 0, ANIM_ROW_NAME, CtlTextMlProc, nullptr, nullptr);
        uint32_t white = ROW_COLOR;
        FrameSendMsg(name, CTL_TEXTML_MSG_TEXT_COLOR, &white, nullptr);
        FrameSendMsg(name, CTL_TEXTML_MSG_DRAW_FLAGS, (void *)TEXT_OPTION, nullptr);
        FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
        Dress(FrameCreate(m_frameId, 0, ANIM_ROW_SEQUENCE, CtlTextProc, nullptr, nullptr), ROW_COLOR);
        Dress(FrameCreate(m_frameId, 0, ANIM_ROW_ANIMATION, CtlTextProc, nullptr, nullptr), ROW_COLOR);
        Set(**(const GmAnimReport * const *)data);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
        float columns[4][2];
        GmAnimMonitorColumns(layout->width, columns);
        for (uint32_t code = 0; code < 4; ++code)
            FrameSetRect(FrameGetChild(m_frameId, code), { columns[code][0], 0 }, { columns[code][1], layout->height });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure * m = (const FrameMsgMeasure *)data;
        float columns[4][2];
        GmAnimMonitorColumns(m->width, columns);
        for (uint32_t code = 0; code < 4; ++code) {
            FrameSizeF size;
            // Each cell is measured at its own column width, and the row takes the tallest result.
            // m_tallest carries over between calls, so a row can grow with a longer text but does
            // not shrink again when a shorter one arrives.
            FrameMeasure(FrameGetChild(m_frameId, code), &size, { columns[code][1], m->height });
            m_tallest = std::max(m_tallest, size.h);
        }
        *m->answer = { m->width, m_tallest };
    }

private:
    void Set (const GmAnimReport & report) {
        CtlTextSetCodedText(FrameGetChild(m_frameId, ANIM_ROW_AGENT),
                            TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, report.agent, 0));
        // A report may lack a text (a model still loading has no names yet): an empty one.
        const wchar_t * empty = TextFromId(TEXT_EMPTY);
        CtlTextMlSetText(FrameGetChild(m_frameId, ANIM_ROW_NAME), report.name ? report.name : empty);
        CtlTextSetCodedText(FrameGetChild(m_frameId, ANIM_ROW_SEQUENCE), report.sequence ? report.sequence : empty);
        CtlTextSetCodedText(FrameGetChild(m_frameId, ANIM_ROW_ANIMATION), report.animation ? report.animation : empty);
        // New texts can change the row's height, so it is the parent that has to lay out its rows
        // again.
        FrameInvalidateLayout(FrameGetParent(m_frameId));
    }

    float m_tallest = 0;
};

//===========================================================================
// The window
//===========================================================================
class CMonitor : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnCloseQuery (void * result) override {
        // Closing only hides the window. Its rows and subscriptions stay, so reports keep updating
        // the list while it is out of sight.
        FrameShow(m_frameId, false);
        if (result)
            *(uint32_t *)result = 1;
    }
    void     OnLayout (void * data) override;
};

void CMonitor::OnCreate (void *) {
    for (uint32_t code = 0; code < 4; ++code) {
        const CodedString * header = TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, HEADERS[code], 0);
        Dress(FrameCreate(m_frameId, HEADER_STYLES, code, CtlTextProc, (void *)&header, nullptr), HEADER_COLOR);
    }
    FrameCreate(m_frameId, GAP_STYLES, CHILD_GAP, UiCtlGapProc, nullptr, nullptr);
    const FrameId view = FrameCreate(m_frameId, VIEW_STYLES, ANIM_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
    // The view's page is the frame list that holds the rows; GmAnimMonitorGetList fetches it from
    // here later.
    CtlViewSetPageParams(view, { 0, CtlFrameListProc, nullptr });
    FrameSetMouseFlags(view, 0, 0xFFFFFFFF);
    FrameAddClass(m_frameId, UiCtlDlgProc, DLG_FLAGS);
    FrameSetTitle(m_frameId, TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L"Animation Monitor", 0));
    FrameSubscribeMsg(m_frameId, UI_MSG_ANIM_REPORT);
    FrameSubscribeMsg(m_frameId, UI_MSG_ANIM_GONE);
    // There are no rows yet; the first report that adds one shows the window.
    FrameShow(m_frameId, false);
}

void CMonitor::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    const float w = layout->width, h = layout->height;
    const float th = FrameGetTextHeight(m_frameId);
    // The headers stand in the strip of one text height that is taken off the top of r below. With
    // h = 300 and th = 20 they sit at y = 280, and the gap and the view are placed in the
    // remaining 280.
    for (uint32_t code = 0; code < 4; ++code)
        FrameSetRect(FrameGetChild(m_frameId, code), { HEADER_X[code] * w, h - th }, { 0, 0 });
    FrameRectF r = { 0, 0, w, h };
    FrameMarginsInset(th, FRAME_MARGINS_TOP, &r);
    FrameSetMargins(FrameGetChild(m_frameId, CHILD_GAP), PLACE_GAP, &r, nullptr);
    FrameSetMargins(FrameGetChild(m_frameId, ANIM_CHILD_VIEW), PLACE_FILL, &r, nullptr);
}

uint32_t CMonitor::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_ANIM_REPORT: {
            const GmAnimReport * report = (const GmAnimReport *)data;
            const FrameId list = GmAnimMonitorGetList(m_frameId);
            if (!report || !list)
                return 0;
            // The agent id is the item's key in the list, so repeated reports update one row
            // instead of adding more.
            FrameId row = CtlFrameListGetItemFrameId(list, report->agent);
            if (!row) {
                row = CtlFrameListAddItem(list, ROW_STYLES, report->agent, GmAnimMonitorRowProc, (void *)report);
                // Shown only when a row is added: a report for an agent already listed leaves a
                // closed window closed.
                FrameShow(m_frameId, true);
            }
            // This also reaches a row just added, whose OnCreate has already set the same texts.
            FrameSendMsg(row, UI_MSG_ANIM_REPORT, data, nullptr);
            return 0;
        }
        case UI_MSG_ANIM_GONE: {
            const FrameId list = GmAnimMonitorGetList(m_frameId);
            // The message's value is the agent id itself, not a pointer to a record. An agent
            // without a row is ignored.
            const uint32_t agent = (uint32_t)(uintptr_t)data;
            if (list && CtlFrameListGetItemFrameId(list, agent)) {
                FrameSendMsg(list, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)agent, nullptr);
                uint32_t empty = 0;
                FrameSendMsg(list, CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
                // The list is asked after the removal, so taking out the last row hides the
                // window, while remaining rows have it shown.
                FrameShow(m_frameId, !empty);
            }
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

// Fills each entry with a cell's left edge and width. For w = 800 the edges are 0, 80, 360 and 500
// and the widths 68, 268, 128 and 300, which leaves 12 units between neighbours. The width must
// not be negative, or the assertion fires.
void GmAnimMonitorColumns (float w, float columns[4][2]) {
    // The animation column ends at the right edge: 0.375 w from 0.625 w.
    const float x[4] = { 0, 0.1f * w, 0.45f * w, 0.625f * w };
    const float width[4] = { 0.085f * w, 0.335f * w, 0.16f * w, w - 0.625f * w };
    for (unsigned i = 0; i < 4; ++i) {
        ASSERT(width[i] >= 0 && "columnSize.x >= 0");
        columns[i][0] = x[i];
        columns[i][1] = width[i];
    }
}

FrameId GmAnimMonitorGetList (FrameId monitor) {
    const FrameId view = FrameGetChild(monitor, ANIM_CHILD_VIEW);
    // Gives 0 when the monitor has no view child; the message handlers test for that before they
    // touch the list.
    return view ? CtlViewGetPage(view) : 0;
}

uint32_t GmAnimMonitorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CMonitor>(hdr, data, result);
}

uint32_t GmAnimMonitorRowProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CRow>(hdr, data, result);
}
