// The interface customisation page of the options window (see dialog.h): a placement
// overlay over each of the game's movable windows, a list of check boxes that open and
// close them, and the buttons that put them back to their defaults or to where they were
// when the page opened.
#include "vd/ui/dialog/dialog.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constui.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlplace.h"
#include "vd/ui/dialog/dlgoptlocal.h"

namespace {

// Asks the game's windows which of them can be customised, remembers where each stood, and lets
// the player move, open, close and restore them. CCustomize keeps the answer and one Entry per
// window, lays the overlays, and hands the same answer to the check-box list, which has no object
// of its own. Buttons and check boxes write only to the window preferences. The change message
// that follows a write comes back to the page and to the list, which then set their buttons and
// boxes from it. The query has to be answered before the list and overlays are made.
const uint32_t CHILD_TEXT_1       = 2;
const uint32_t CHILD_TEXT_2       = 3;
const uint32_t CHILD_HEADER       = 4;

const uint32_t BUTTON_STYLES      = 0x20100;
const uint32_t TEXT_STYLES        = 0x100;
const uint32_t VIEW_STYLES        = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const uint32_t BOX_STYLES         = CTLBTN_STYLE_CHECKBOX | 0x300;
const uint32_t OVERLAY_STYLES     = FRAME_STYLE_HIDDEN;
const unsigned HEADER_TEXT_STYLE  = 8;
const unsigned ENTRY_GROWTH       = 9;

const uint32_t TEXT_RESET         = 41930;
const uint32_t TEXT_REVERT        = 41982;
const uint32_t TEXT_EXPLAIN_1     = 758;
const uint32_t TEXT_EXPLAIN_2     = 760;
const uint32_t TEXT_HEADER        = 38704;

const uint32_t HEADER_PLACE       = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_FILL_H | FRAME_MARGINS_TOP;    // 0x130
const uint32_t TEXT_PLACE         = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP;      // 0x114
const uint32_t BUTTON_PLACE       = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER;    // 0x112
const uint32_t LIST_PLACE         = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;                           // 0x60
const float    BUTTON_MIN_WIDTH   = 140;

// One customisable window. Entries stand in the order of the query's arrays, so entry i belongs to
// the overlay with code m_firstOverlayCode + i.
struct Entry {
    uint32_t   childCode;
    uint32_t   pref;
    PrefWindow saved;           // as the page opened
};

class CCustomize : public UiCtlInstance {
public:
    ~CCustomize ();
    // The object is in its slot: the children it makes notify it at once.
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    bool Owns (uint32_t pref) const;
    bool AnyAwayFromDefault () const;
    bool AnyChanged () const;
    void OnButton (uint32_t childCode);
    void Layout (float width, float height);

    uint32_t          m_firstOverlayCode = 0xFFFFFFFF;
    TArray<Entry>     m_entries;
    // Only the struct is held here; the arrays it points to stay with the module that answered the
    // query.
    DlgCustomizeQuery m_query;      // the list's create param: lives as long as the page
};

void CCustomize::OnCreate (void *) {
    // Zeroed first so that, if no module answers, count stays 0: the loops below then make no
    // entries or overlays and the list gets no boxes.
    m_query = DlgCustomizeQuery{};
    FrameBroadcastMsg(UI_MSG_CUSTOMIZE_QUERY, &m_query, nullptr);

    DlgOptButton(m_frameId, DLG_CUSTOMIZE_CHILD_RESET, BUTTON_STYLES, TEXT_RESET, L"BtnDefaults");
    // Revert starts disabled because no window can yet differ from the placement about to be saved
    // for it.
    FrameEnable(DlgOptButton(m_frameId, DLG_CUSTOMIZE_CHILD_REVERT, BUTTON_STYLES, TEXT_REVERT, L"BtnUndo"), false);
    DlgOptText(m_frameId, CHILD_TEXT_1, TEXT_STYLES, TEXT_EXPLAIN_1, L"TxtExplain1");
    DlgOptText(m_frameId, CHILD_TEXT_2, TEXT_STYLES, TEXT_EXPLAIN_2, L"TxtExplain2");
    FrameSetTextStyle(DlgOptText(m_frameId, CHILD_HEADER, TEXT_STYLES, TEXT_HEADER, L"TxtHeader"), HEADER_TEXT_STYLE);
    const CtlViewChildParams list = { 0, DlgCustomizeWindowListProc, &m_query };
    const FrameId view = FrameCreate(m_frameId, VIEW_STYLES, DLG_CUSTOMIZE_CHILD_LIST, UiCtlViewProc, (void *)&list,
        L"Windows");
    FrameAddClass(view, UiCtlBorderProc, 0);

    m_firstOverlayCode = m_query.firstOverlayCode;
    m_entries.SetGrowth(ENTRY_GROWTH);
    // All placements are saved before the first overlay exists, so whatever an overlay does to a
    // preference as it is made, the saved copy still holds the opening state.
    for (uint32_t i = 0; i < m_query.count; ++i) {
        Entry entry = { m_query.childCodes[i], m_query.prefs[i], {} };
        PrefGetWindow(entry.pref, &entry.saved);
        m_entries.Add(entry);
    }
    for (unsigned i = 0; i < m_entries.Count(); ++i) {
        UiCtlPlaceParam param = { m_entries[i].childCode, m_entries[i].pref };
        // The overlays become children of the windows' parent, not of this page. With a first
        // overlay code of 100, entry 2 gets child code 102.
        FrameCreate(m_query.parent, OVERLAY_STYLES, m_firstOverlayCode + i, UiCtlPlaceProc, &param, L"Placement");
    }
    // Reset is usable from the start if some window was already away from its default in an
    // earlier visit.
    FrameEnable(FrameGetChild(m_frameId, DLG_CUSTOMIZE_CHILD_RESET), AnyAwayFromDefault());
    FrameSubscribeMsg(m_frameId, UI_MSG_PREF_WINDOW_CHANGED);
}

// The overlays hang under the windows' parent, so destroying the page's frame would not take them
// along; this broadcast is what tells them to go.
CCustomize::~CCustomize () {
    FrameBroadcastMsg(UI_MSG_CUSTOMIZE_END, nullptr, nullptr);
}

// Tells the page's own windows from others, since the change message carries just a preference id.
bool CCustomize::Owns (uint32_t pref) const {
    for (unsigned i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].pref == pref)
            return true;
    return false;
}

// Decides whether Reset has anything to do. With no entries the answer is false and the button
// stays disabled.
bool CCustomize::AnyAwayFromDefault () const {
    for (unsigned i = 0; i < m_entries.Count(); ++i)
        if (!PrefIsWindowDefault(m_entries[i].pref))
            return true;
    return false;
}

// Compares the stored placements with those saved at opening, keeping no "touched" flag: a window
// moved away and then put back exactly counts as unchanged.
bool CCustomize::AnyChanged () const {
    for (unsigned i = 0; i < m_entries.Count(); ++i) {
        PrefWindow now;
        PrefGetWindow(m_entries[i].pref, &now);
        if (!PrefWindowEqual(now, m_entries[i].saved))
            return true;
    }
    return false;
}

// OnMsg lets through only the Reset and Revert codes, so the else branch means Revert. The windows
// themselves are not touched here, only their preferences.
void CCustomize::OnButton (uint32_t childCode) {
    // The entries are read again on each turn of the loop: the broadcasts of every change
    // reach windows that may open or close others, never this page's array.
    if (childCode == DLG_CUSTOMIZE_CHILD_RESET) {
        // Runs from the last entry to the first. The test comes before the decrement, so the
        // unsigned index never wraps inside the loop: three entries give 2, 1, 0, and none gives
        // no turn.
        for (unsigned i = m_entries.Count(); i-- > 0;)
            PrefResetWindow(m_entries[i].pref);
    }
    else {
        // Puts back position and open state alike, since saved is the whole PrefWindow read in
        // OnCreate.
        for (unsigned i = 0; i < m_entries.Count(); ++i)
            PrefSetWindow(m_entries[i].pref, m_entries[i].saved);
    }
    // The pressed button has nothing left to do, so it goes grey even if no change message
    // arrived, as when there are no entries.
    if (const FrameId button = FrameGetChild(m_frameId, childCode))
        FrameEnable(button, false);
}

// Works on rect as the space still free: pieces placed with FRAME_MARGINS_ADVANCE_V use up height
// from it, so the order of the calls is the order down the page.
void CCustomize::Layout (float width, float height) {
    // A frame without area has nothing to divide, so the children keep the places they had.
    if (width == 0 || height == 0)
        return;
    // Gaps are fractions of the text height, so the spacing follows the font: a height of 16 gives
    // gaps of 8 and 16.
    const float t = FrameGetTextHeight(m_frameId);
    FrameRectF rect = { 0, 0, width, height };
    FrameSetMargins(FrameGetChild(m_frameId, CHILD_HEADER), HEADER_PLACE, &rect, nullptr);
    FrameMarginsInset(t / 2, FRAME_MARGINS_TOP, &rect);
    // Both columns start at this height, so the space under the header is kept before the
    // right-hand column eats into it.
    const FrameRectF below = rect;

    // The right-hand column: the explanations, then the two buttons.
    rect.x0 = std::max(rect.x0, rect.x1 - DLG_CUSTOMIZE_COLUMN_WIDTH);
    // Taken before the inset, so that both columns keep their gap from the same edge. At width 600
    // the edge is 390; with a text height of 16 the texts start at 398 and the list ends at 382.
    const float columnLeft = rect.x0;
    FrameMarginsInset(t / 2, FRAME_MARGINS_LEFT, &rect);
    FrameSetMargins(FrameGetChild(m_frameId, CHILD_TEXT_1), TEXT_PLACE, &rect, nullptr);
    FrameMarginsInset(t, FRAME_MARGINS_TOP, &rect);
    FrameSetMargins(FrameGetChild(m_frameId, CHILD_TEXT_2), TEXT_PLACE, &rect, nullptr);
    FrameMarginsInset(t, FRAME_MARGINS_TOP, &rect);
    FrameMarginsParams params = {};
    // Only the minimum width is supplied, so a long translated label can still make its button
    // wider than 140.
    params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
    params.width = BUTTON_MIN_WIDTH;
    FrameSetMargins(FrameGetChild(m_frameId, DLG_CUSTOMIZE_CHILD_RESET), BUTTON_PLACE, &rect, &params);
    FrameSetMargins(FrameGetChild(m_frameId, DLG_CUSTOMIZE_CHILD_REVERT), BUTTON_PLACE, &rect, &params);

    // The window list fills the rest, left of the column.
    rect = below;
    rect.x1 = columnLeft;
    FrameMarginsInset(t / 2, FRAME_MARGINS_RIGHT, &rect);
    FrameSetMargins(FrameGetChild(m_frameId, DLG_CUSTOMIZE_CHILD_LIST), LIST_PLACE, &rect, nullptr);
}

// Layout and preference changes are finished here; child notifications go on to
// UiCtlInstance::OnMsg even after a button has been handled.
uint32_t CCustomize::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED
                && (notify.childCode == DLG_CUSTOMIZE_CHILD_RESET || notify.childCode == DLG_CUSTOMIZE_CHILD_REVERT))
                OnButton(notify.childCode);
            break;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            Layout(layout.width, layout.height);
            return 0;
        }
        case UI_MSG_PREF_WINDOW_CHANGED:
            if (Owns(((const PrefWindowChanged *)data)->id)) {
                // Both states are worked out afresh from the preferences, so it doesn't matter
                // whether an overlay, a check box or a button made the change. While Reset runs
                // through several windows, this is repeated for each change.
                FrameEnable(FrameGetChild(m_frameId, DLG_CUSTOMIZE_CHILD_RESET), AnyAwayFromDefault());
                FrameEnable(FrameGetChild(m_frameId, DLG_CUSTOMIZE_CHILD_REVERT), AnyChanged());
            }
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

//===========================================================================
// The window list
//===========================================================================
FrameId FirstChild (FrameId frame) {
    return FrameGetRelative(frame, FRAME_REL_CHILD_FIRST, 0);
}

// Gives 0 after the last child, which is what ends the loops over the boxes.
FrameId NextChild (FrameId frame, FrameId child) {
    return FrameGetRelative(frame, FRAME_REL_CHILD_NEXT, child);
}

// Makes the boxes in query order. Using the preference id as child code lets a notification or
// change message find its counterpart directly, without a table.
void BuildList (FrameId frame, const DlgCustomizeQuery & query) {
    for (uint32_t i = 0; i < query.count; ++i) {
        const FrameId window = FrameGetChild(query.parent, query.childCodes[i]);
        // A window that does not exist at this moment has no title to label a box with, so it is
        // left out until the page is opened again.
        if (!window || (query.flags[i] & DLG_CUSTOMIZE_NO_BOX))
            continue;
        const uint32_t childCode = query.prefs[i];
        // Two windows sharing a preference id would need the same child code, and lookups by id
        // could no longer tell their boxes apart.
        ASSERT(!FrameGetChild(frame, childCode));
        const FrameId box = FrameCreate(frame, BOX_STYLES, childCode, UiCtlBtnProc, nullptr, L"CheckWindow");
        FrameSendMsg(box, CTLBTN_MSG_SET_TEXT,
            (void *)TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, FrameGetTitleText(window), 0), nullptr);
        // The tick comes from the stored preference, not from the state of the window's frame.
        DlgOptSetChecked(box, PrefGetWindowVisible(childCode) != 0);
    }
    FrameSubscribeMsg(frame, UI_MSG_PREF_WINDOW_CHANGED);
}

} // namespace

uint32_t DlgCustomizeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCustomize>(hdr, data, result);
}

// Needs no object: its state is the boxes and the preferences, and the query is read only while
// the list is created.
uint32_t DlgCustomizeWindowListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // For this message data points to the create param, which is itself a pointer, hence
            // the double indirection.
            const DlgCustomizeQuery * createParam = *(const DlgCustomizeQuery * const *)data;
            ASSERT(createParam);
            BuildList(frame, *createParam);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // The box's child code is the preference id, so it can be passed on as it is.
            if (notify.notifyId == CTLBTN_NOTIFY_CHECKED || notify.notifyId == CTLBTN_NOTIFY_UNCHECKED)
                PrefSetWindowVisible(notify.childCode, notify.notifyId == CTLBTN_NOTIFY_CHECKED);
            break;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            // Heights are counted from the bottom edge, so the first box goes in at the top by
            // subtracting. In a height of 100, boxes 20 high start at 80, 60 and 40.
            float top = layout.height;
            for (FrameId box = FirstChild(frame); box; box = NextChild(frame, box)) {
                FrameSizeF size = { 0, 0 };
                FrameMeasure(box, &size, { layout.width, 0 });
                top -= size.h;
                FrameSetRect(box, { 0, top }, { layout.width, size.h });
            }
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            FrameSizeF total = { 0, 0 };
            // Measures the boxes the way the layout does, so the height reported to the scrolling
            // view is exactly what they take up: three boxes of 20 give 60, and the width is the
            // widest box.
            for (FrameId box = FirstChild(frame); box; box = NextChild(frame, box)) {
                FrameSizeF size = { 0, 0 };
                FrameMeasure(box, &size, { measure.width, 0 });
                total.w = std::max(total.w, size.w);
                total.h += size.h;
            }
            *measure.answer = total;
            return 0;
        }
        case UI_MSG_PREF_WINDOW_CHANGED: {
            const PrefWindowChanged & changed = *(const PrefWindowChanged *)data;
            // Windows without a box also change their preferences; for those the lookup gives 0
            // and nothing happens.
            if (const FrameId box = FrameGetChild(frame, changed.id))
                DlgOptSetChecked(box, (changed.window->flags & PREF_WINDOW_OPEN) != 0);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
