// The Attributes window: portrait, name, professions, experience and two statistics, and
// the factions, titles and account pages (see attributes.h).
#include "vd/ui/game/attributes/attributes.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/char/charstats.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlprogress.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/controls/uictlstat.h"
#include "vd/ui/game/gmagentdoll.h"
#include "vd/ui/game/gmcharstat.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

const uint32_t TEXT_NUMBER          = 4;
const uint32_t TEXT_NONE            = 3;
const uint32_t TEXT_LINE            = 7;
const uint32_t TEXT_PROFESSIONS     = 767;
const uint32_t TEXT_XP_LABEL        = 776;
const uint32_t TEXT_XP_TIP_LOW      = 774;
const uint32_t TEXT_XP_TIP_HIGH     = 775;
const uint32_t TEXT_FACTIONS        = 27539;
const uint32_t TEXT_TITLES          = 27540;
const uint32_t TEXT_ACCOUNT         = 61659;
const uint32_t TEXT_FACTION_BAR     = 31262;
const uint32_t TEXT_TITLE_BOTH      = 32924;
const uint32_t TEXT_TITLE_UNRANKED  = 30909;
const uint32_t TEXT_TITLE_DONE_TIP  = 27531;
const uint32_t TEXT_TITLE_MIN_TIP   = 32619;
const uint32_t TEXT_ACCOUNT_LINE2   = 59946;
const uint32_t TEXT_ACCOUNT_NAME    = 59947;
const uint32_t TEXT_ACCOUNT_SECTION = 68600;
const uint32_t TEXT_ACCOUNT_STAT    = 68598;
const uint32_t TEXT_ACCOUNT_TIP     = 68599;
const uint32_t STAT_EXPERIENCE      = 0;
const uint32_t STAT_LEVEL           = 9;
const uint32_t STAT_POINTS          = 13;
// The experience tip changes its text at this level: 19 still gets the low one, 20 the high one.
const uint32_t LEVEL_HIGH           = 20;
const uint32_t FACTION_WORLD        = 2;
const uint32_t STYLES_CHILD         = 0x100;
const uint32_t STYLES_DOLL          = 0x2100;
const uint32_t STYLES_TEXT          = 0x80100;
const uint32_t STYLES_ROW_TEXT      = 0x80300;
const uint32_t STYLES_CHECK         = 0x18300;
const uint32_t STYLES_ML_TEXT       = 0x280;
const uint32_t COLOR_LABEL          = 0xFFFFEAB8;
const uint32_t BAR_SKIN_XP          = 4;
const uint32_t BAR_SKIN_ROW         = 6;
const uint32_t DOLL_FRAMING         = 14;
const float    DOLL_SIDE            = 52;
const float    GAP                  = 4;
const float    ROW_MIN              = 32;
const float    ROW_SPACING          = 6;
const float    ICON_SIDE            = 32;
const float    SEPARATOR            = 2;
const float    GAP_OPACITY          = 0.5f;
const float    LINE                 = 20;
const float    BAR_H                = 14;
const float    BAR_BORDER           = 2;      // the stat bar's inset on every side
const uint32_t ACCOUNT_VALUE_WORD   = 5;
const unsigned APPEARANCE_SEX       = 6;
const unsigned PLAYER_WORD_APPEARANCE = 3;        // the seventh word with the name first
// This table and the ones below are indexed by faction and must stay in step. The statistic
// numbers do not follow the faction order: faction 2 uses 11 and 12, faction 3 uses 5 and 6.
const uint32_t STAT_STANDING_MSG[ATTRIB_FACTIONS] = { CHAR_UI_MSG_STANDING_0, CHAR_UI_MSG_STANDING_0 + 1,
                                                       CHAR_UI_MSG_STANDING_0 + 2, CHAR_UI_MSG_STANDING_0 + 3 };
const uint32_t STAT_AVAIL[ATTRIB_FACTIONS]  = { 1, 3, 11, 5 };
const uint32_t STAT_TOTAL[ATTRIB_FACTIONS]  = { 2, 4, 12, 6 };
const uint32_t FACTION_ICON[ATTRIB_FACTIONS] = { 191406, 191408, 191412, 369945 };
const uint32_t FACTION_TIP[ATTRIB_FACTIONS]  = { 695, 696, 27708, 95124 };
// A faction index, not a count: the row of faction 2 is not hidden by Visibility and is moved to
// the top of the list.
const unsigned ALWAYS_SHOWN = 2;

// Kept for the run: the page shown first.
int32_t s_rememberedPage = ATTRIB_PAGE_FACTIONS;

// The default branch serves faction 3, so the caller must have checked the index; CFactionRow does
// so when it is created.
uint32_t FactionMax (uint32_t faction) {
    switch (faction) {
        case 0:  return CharCliStandingGet0();
        case 1:  return CharCliStandingGet1();
        case 2:  return CharCliStandingGet2();
        default: return CharCliStandingGet3();
    }
}

void SetTextTip (FrameId frame, const CodedString * text) {
    if (!text)
        text = TextFromId(TEXT_NONE);
    // The size is in bytes and includes the terminator: with a 2-byte wchar_t, a text of 9 units
    // is passed as 20 bytes.
    FrameSetTip(frame, 0, UiTipProc, text, (StrLen(text) + 1) * (unsigned)sizeof(wchar_t));
}

void SetBar (FrameId bar, uint32_t maximum, uint32_t value, const CodedString * label) {
    if (!bar)
        return;
    // The maximum goes first, so the value that follows belongs to the range already sent. A null
    // label is passed on as it is.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)maximum, nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)value, nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT, (void *)label, nullptr);
}

// A bar's height: its label shows only where a text line fits within its border.
float BarHeight (FrameId bar) {
    // A text 12 high needs 12 + 2 * 2 = 16, while one 9 high would need 13 and gets the minimum of
    // 14. A missing bar counts as 14, so rows can be measured without one.
    return bar ? std::max(BAR_H, FrameGetTextHeight(bar) + 2 * BAR_BORDER) : BAR_H;
}

// The bar comes back with its skin but without range, value or label; the callers fill those in
// with SetBar from their Refresh.
FrameId MakeBar (FrameId parent, uint32_t code, uint32_t skin) {
    const FrameId bar = FrameCreate(parent, STYLES_CHILD, code, UiCtlProgressProc, nullptr, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_STAT_SKIN, (void *)(uintptr_t)skin, nullptr);
    return bar;
}

// The list inside a bordered view, the page's child 0.
FrameId MakeListView (FrameId page) {
    const CtlViewChildParams list = { 0, CtlFrameListProc, nullptr };
    const FrameId view = FrameCreate(page, 0x20000, ATTRIB_PAGE_CHILD_VIEW, UiCtlViewProc, (void *)&list, nullptr);
    FrameAddClass(view, UiCtlBorderProc, 0);
    return view;
}
// Works only after MakeListView has run for the page, as it reaches the list through the view.
FrameId PageList (FrameId page) { return CtlViewGetPage(FrameGetChild(page, ATTRIB_PAGE_CHILD_VIEW)); }

void FillChild (FrameId parent, uint32_t code, const FrameMsgLayout & layout) {
    if (const FrameId child = FrameGetChild(parent, code))
        FrameSetRect(child, { 0, 0 }, { layout.width, layout.height });
}

// Sends every row its edge bits by which rows are shown.
void EdgePass (FrameId list) {
    // Must be called again after any change to the rows' number, order or visibility, because the
    // first and last shown rows can only be known from the whole list.
    TArray<FrameId> rows;
    TArray<bool> shown;
    FrameId item = 0;
    uint32_t id = 0;
    // The walk follows the list's present order, each step asking for the item after the last id,
    // and ends when no item comes back.
    for (CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, &item, &id); item;
         CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, id, &item, &id)) {
        rows.Add(item);
        shown.Add(FrameIsShown(item));
    }
    // One entry per row, hidden ones included, so that an index means the same row in all three
    // arrays. Hidden rows are sent 0, which clears edges they had before.
    TArray<uint32_t> flags;
    flags.SetCount(rows.Count());
    AttribEdgeFlags(shown.Ptr(), rows.Count(), flags.Ptr());
    for (unsigned i = 0; i < rows.Count(); ++i)
        FrameSendMsg(rows[i], ATTRIB_ROW_MSG_EDGES, (void *)(uintptr_t)flags[i], nullptr);
}

//===========================================================================
// Rows with edges: a row keeps a separator along its bottom unless it is the last shown
// and no top spacing when it is the first.
//===========================================================================
class CEdgeRow : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // The edge bits travel in the data pointer itself; it must not be dereferenced.
        if (hdr.msgId == ATTRIB_ROW_MSG_EDGES) {
            SetEdges((uint32_t)(uintptr_t)data);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, Height() };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // y grows upward: the spacing above the row's content, the separator along its bottom.
        const float top = layout.height - Top();
        // Name and bar start right of the icon column, at 32 + 4 = 36. A row narrower than that
        // gets them with width 0.
        const float left = ICON_SIDE + GAP;
        const float width = std::max(layout.width - left, 0.0f);
        if (const FrameId icon = FrameGetChild(m_frameId, IconCode()))
            FrameSetRect(icon, { 0, top - ICON_SIDE }, { ICON_SIDE, ICON_SIDE });
        // In a middle row 42 high with a bar of 14, the content's top is at 36: the name covers 16
        // to 36, the bar 2 to 16 and the separator 0 to 2.
        if (const FrameId name = FrameGetChild(m_frameId, NameCode()))
            FrameSetRect(name, { left, top - LINE }, { width, LINE });
        if (const FrameId bar = FrameGetChild(m_frameId, BarCode()))
            FrameSetRect(bar, { left, top - LINE - BarHeight(bar) }, { width, BarHeight(bar) });
        if (const FrameId gap = FrameGetChild(m_frameId, GapCode()))
            FrameSetRect(gap, { 0, 0 }, { layout.width, SEPARATOR });
    }
    uint32_t Edges () const { return m_edges; }

protected:
    // The child codes differ between the kinds of row, so each derived row names its own; layout
    // and height are shared here and pass over a child that does not exist.
    virtual uint32_t IconCode () const = 0;
    virtual uint32_t NameCode () const = 0;
    virtual uint32_t BarCode () const = 0;
    virtual uint32_t GapCode () const = 0;
    // Derived rows call this once at creation, while m_edges is 0. That sets up the rule SetEdges
    // keeps: the separator child exists exactly while the last-row bit is clear.
    void MakeGap () {
        const FrameId gap = FrameCreate(m_frameId, STYLES_CHILD, GapCode(), UiCtlGapProc, nullptr, nullptr);
        FrameSetOpacity(gap, GAP_OPACITY);
    }
    void SetEdges (uint32_t edges) {
        // Only the bits that differ lead to work, so an EdgePass that finds nothing new causes no
        // layout.
        const uint32_t changed = edges ^ m_edges;
        m_edges = edges;
        // The separator is destroyed when the row becomes the last shown one and made again when
        // another row follows it; testing for the child first avoids a second one.
        if (changed & ATTRIB_EDGE_LAST) {
            const FrameId gap = FrameGetChild(m_frameId, GapCode());
            if (edges & ATTRIB_EDGE_LAST) {
                if (gap)
                    FrameDestroy(gap);
            }
            else if (!gap)
                MakeGap();
        }
        // The parent is laid out anew, not just this row, because the edge bits change the row's
        // height and so the place of the rows below it.
        if (changed)
            FrameInvalidateLayout(FrameGetParent(m_frameId));
    }
    float Top () const { return (m_edges & ATTRIB_EDGE_FIRST) ? 0 : ROW_SPACING; }
    // With a bar of 14 the content is max(32, 20 + 14) = 34. A middle row adds 6 above and 2 below
    // for 42, the first of several is 36, the last is 40 and a lone row is 34.
    float Height () const {
        return Top() + std::max(ROW_MIN, LINE + BarHeight(FrameGetChild(m_frameId, BarCode())))
            + ((m_edges & ATTRIB_EDGE_LAST) ? 0 : SEPARATOR);
    }

    // Starts as a middle row, with spacing and separator, until the first EdgePass tells the row
    // its place.
    uint32_t m_edges = 0;
};

//===========================================================================
// Factions
//===========================================================================
class CFactionRow : public CEdgeRow {
public:
    void OnCreate (void * data) override {
        // The creation data points to a slot whose pointer value is the faction index itself.
        // Missing data becomes ATTRIB_FACTIONS, which the assert below catches before the tables
        // are indexed.
        const uint32_t faction = data ? (uint32_t)(uintptr_t)*(void * const *)data : ATTRIB_FACTIONS;
        ASSERT(faction < ATTRIB_FACTIONS && "charStatFactionAvail < CHAR_STATS");
        m_faction = faction;
        const CtlTextCreateParam name = { TextFromId(ConstCharGetFactionText(faction)) };
        const FrameId text = FrameCreate(m_frameId, STYLES_ROW_TEXT, 3, CtlTextProc, (void *)&name, nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, (void *)&COLOR_LABEL, nullptr);
        const FrameId bar = MakeBar(m_frameId, ATTRIB_FACTION_CHILD_BAR, BAR_SKIN_ROW);
        FrameSetMouseFlags(bar, 0, FRAME_MOUSE_ALL);
        // The list is the icon's alone: the image keeps its own handle to it.
        HFrameImageList art = UiArtCreateImageList({ FACTION_ICON[faction], GR_FORMAT_ARGB8888, 7, 0, { 32, 32 },
            { 32, 32 }, 1 });
        const CtlImageListCreateParam image = { nullptr };
        const FrameId icon = FrameCreate(m_frameId, STYLES_ROW_TEXT, 1, CtlImageListProc, (void *)&image, nullptr);
        // When the art cannot be had, the icon child stays without an image and the row is
        // otherwise complete.
        if (art) {
            CtlImageListSetImage(icon, art, 0);
            FrameImageListDestroy(art);
        }
        MakeGap();
        // Refresh looks up the bar by its code, so both calls come after the children exist; they
        // fill the row before any message arrives.
        Refresh();
        Tip();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_STAT);
        for (uint32_t msg : STAT_STANDING_MSG)
            FrameSubscribeMsg(m_frameId, msg);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // The data is the number of the changed statistic. The available amount feeds the bar and
        // the total feeds the tip, so each change rebuilds only its own part.
        if (hdr.msgId == CHAR_UI_MSG_STAT) {
            const uintptr_t stat = (uintptr_t)data;
            if (stat == STAT_AVAIL[m_faction])
                Refresh();
            if (stat == STAT_TOTAL[m_faction])
                Tip();
            return 0;
        }
        // A row receives the standing messages of all four factions. It acts on its own and ends
        // the others here, so they do not reach the base class.
        for (uint32_t f = 0; f < ATTRIB_FACTIONS; ++f) {
            if (hdr.msgId == STAT_STANDING_MSG[f]) {
                if (f == m_faction)
                    Refresh();
                return 0;
            }
        }
        return CEdgeRow::OnMsg(hdr, data, result);
    }

private:
    uint32_t IconCode () const override { return 1; }
    uint32_t NameCode () const override { return 3; }
    uint32_t BarCode () const override { return ATTRIB_FACTION_CHILD_BAR; }
    uint32_t GapCode () const override { return ATTRIB_FACTION_CHILD_GAP; }
    void Refresh () {
        // The bar shows the available amount against the faction's current maximum, and the label
        // carries both numbers. This is why a change of either one leads here.
        const uint32_t avail = CharCliStatGet(STAT_AVAIL[m_faction]);
        const uint32_t maximum = FactionMax(m_faction);
        SetBar(FrameGetChild(m_frameId, ATTRIB_FACTION_CHILD_BAR), maximum, avail,
            TextEncode(TEXT_FACTION_BAR, TEXT_PARAM_NUM_FIRST, avail, TEXT_PARAM_NUM_FIRST + 1, maximum, 0));
    }
    void Tip () {
        SetTextTip(m_frameId, TextEncode(FACTION_TIP[m_faction], TEXT_PARAM_NUM_FIRST,
            CharCliStatGet(STAT_TOTAL[m_faction]), 0));
        FrameSetTipOptions(m_frameId, 10, 3, nullptr);
    }

    uint32_t m_faction = ATTRIB_FACTIONS;
};

// The page holds one row per faction, all created at once and afterwards only hidden or shown. The
// rows keep their own numbers up to date; the page watches the totals just to decide which rows
// are visible.
class CFactionsPage : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        MakeListView(m_frameId);
        const FrameId list = PageList(m_frameId);
        // The faction index serves both as the item's id in the list, which Visibility uses, and
        // as the row's creation value.
        for (uint32_t f = 0; f < ATTRIB_FACTIONS; ++f)
            CtlFrameListAddItem(list, 0, f, AttribFactionRowProc, (void *)(uintptr_t)f);
        Visibility();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_STAT);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == CHAR_UI_MSG_STAT) {
            const uintptr_t stat = (uintptr_t)data;
            // The total of faction 2 is left out because it has no part in AttribFactionsAllShown.
            if (stat == STAT_TOTAL[0] || stat == STAT_TOTAL[1] || stat == STAT_TOTAL[3])
                Visibility();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnLayout (void * data) override { FillChild(m_frameId, 0, *(const FrameMsgLayout *)data); }

private:
    void Visibility () {
        const FrameId list = PageList(m_frameId);
        // Before a map is entered there is no row to read: no world.
        const uint32_t mapId = MissionCliGetMapId();
        const uint32_t world = mapId < MISSIONS ? ConstMissionGetClientData(mapId).world : 0;
        // One decision covers the three optional rows: a total in a single one of them shows them
        // all.
        const bool all = AttribFactionsAllShown(world, CharCliStatGet(STAT_TOTAL[0]), CharCliStatGet(STAT_TOTAL[1]),
            CharCliStatGet(STAT_TOTAL[3]));
        for (uint32_t f = 0; f < ATTRIB_FACTIONS; ++f) {
            if (f != ALWAYS_SHOWN)
                CtlFrameListShowItem(list, f, all);
        }
        // Order and visibility must be settled before EdgePass reads them. When the other rows are
        // hidden, this row is both first and last and loses its spacing and its separator.
        CtlFrameListMoveItem(list, ALWAYS_SHOWN, CTL_FLIST_REL_FIRST, 0);
        EdgePass(list);
    }
};

//===========================================================================
// Titles
//===========================================================================
bool TitleRowBefore (FrameId a, FrameId b);

// A row keeps only its title's id and reads the track afresh on each Refresh. The check box acts
// as a request: a click calls the character client, and the box is set again from the player's
// title when UI_MSG_CHAR_PLAYER_TITLE arrives.
class CTitleRow : public CEdgeRow {
public:
    void OnCreate (void * data) override {
        m_title = data ? (uint32_t)(uintptr_t)*(void * const *)data : 0;
        FrameCreate(m_frameId, STYLES_CHECK, ATTRIB_TITLE_CHILD_CHECK, UiCtlBtnProc, nullptr, nullptr);
        MakeBar(m_frameId, ATTRIB_TITLE_CHILD_BAR, BAR_SKIN_ROW);
        FrameCreate(m_frameId, STYLES_ROW_TEXT, ATTRIB_TITLE_CHILD_TIER, CtlTextProc, nullptr, nullptr);
        MakeGap();
        Refresh();
        FrameSubscribeMsg(m_frameId, UI_MSG_CHAR_PLAYER_TITLE);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_TITLE);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case UI_MSG_CHAR_PLAYER_TITLE: {
                const UiMsgCharPlayerTitle * msg = (const UiMsgCharPlayerTitle *)data;
                // The message tells of any player's title; only the user's own decides which box
                // is checked.
                if (msg && msg->player == MissionCliGetPlayerId())
                    Refresh();
                return 0;
            }
            case CHAR_UI_MSG_TITLE:
                if ((uintptr_t)data == m_title) {
                    Refresh();
                    // Changed points can move the row in the sorted list. The page gets this
                    // notification wrapped in one from the list, places the row again and redoes
                    // the edges.
                    FrameNotifyParent(m_frameId, 6, m_title, 0);
                }
                return 0;
            // A press of button 0 on the row works as a click on its check box, provided the box
            // is shown and enabled. The case breaks rather than returns, so the base class still
            // handles the press.
            case FRAME_MSG_BUTTON_DOWN: {
                const FrameMouseMsg * press = (const FrameMouseMsg *)data;
                const FrameId check = FrameGetChild(m_frameId, ATTRIB_TITLE_CHILD_CHECK);
                if (press && press->button == 0 && press->over && check && FrameIsShown(check) && FrameIsEnabled(check))
                    FrameSendMsg(check, CTLBTN_MSG_CLICK, nullptr, nullptr);
                break;
            }
            default:
                break;
        }
        return CEdgeRow::OnMsg(hdr, data, result);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != ATTRIB_TITLE_CHILD_CHECK || notify.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        uint32_t checked = 0;
        // The box is asked for its state after the click, so a box now checked means show this
        // title and a cleared one means show none.
        FrameSendMsg(notify.childId, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        if (checked)
            CharCliTitleShow(m_title);
        else
            CharCliTitleHide();
    }
    uint32_t Title () const { return m_title; }

private:
    uint32_t IconCode () const override { return ATTRIB_TITLE_CHILD_CHECK; }
    uint32_t NameCode () const override { return ATTRIB_TITLE_CHILD_TIER; }
    uint32_t BarCode () const override { return ATTRIB_TITLE_CHILD_BAR; }
    uint32_t GapCode () const override { return 1; }

    const CodedString * ValueText (const AttribTitleTrack & t) {
        // Both bits of the mask must be set, hence the comparison with the mask instead of a test
        // for nonzero. The second number is the next threshold, or the start of the current tier
        // once there is no next: 120 points toward 200 gives 120 and 200.
        if ((t.flags & ATTRIB_TITLE_BOTH) == ATTRIB_TITLE_BOTH) {
            const uint32_t other = t.nextThreshold == ATTRIB_TITLE_COMPLETE ? t.tierStart : t.nextThreshold;
            return TextEncode(TEXT_TITLE_BOTH, TEXT_PARAM_NUM_FIRST, t.points, TEXT_PARAM_NUM_FIRST + 1, other, 0);
        }
        return CharCliTitleFormatRank(t.flags & ATTRIB_TITLE_TENTHS, t.points);
    }
    // A coded text from the server, or none.
    static const CodedString * Format (const wchar_t * text) { return text && *text ? text : nullptr; }
    void Refresh () {
        // Without a track the row is left exactly as it was, boxes and texts included.
        AttribTitleTrack t;
        if (!AttribTitleTrackGet(m_title, &t))
            return;
        const FrameId check = FrameGetChild(m_frameId, ATTRIB_TITLE_CHILD_CHECK);
        // The box is offered only once the title has reached its lowest tier that may be
        // displayed. It is both hidden and disabled below that, and the press handler tests both.
        const bool mayShow = t.tier >= t.minTier;
        FrameSendMsg(check, CTLBTN_MSG_SET_CHECKED,
            (void *)(uintptr_t)(CharCliPlayerGetTitle(MissionCliGetPlayerId()) == t.tier), nullptr);
        FrameShow(check, mayShow);
        FrameEnable(check, mayShow);

        // One of one is a full bar; it stays for a finished title, where there is no next
        // threshold to measure against.
        uint32_t maximum = 1, value = 1;
        // This kind is tested first because it has a fixed scale of 1000, whatever its thresholds:
        // 455 points fill 45.5 percent, and 1200 are capped to a full bar.
        if (t.flags & ATTRIB_TITLE_TENTHS) {
            maximum = 1000;
            value = std::min(t.points, 1000u);
        }
        else if (t.nextThreshold != ATTRIB_TITLE_COMPLETE) {
            // The bar covers the current tier only. With a tier from 100 to 300 and 150 points, it
            // shows 50 of 200.
            maximum = t.nextThreshold - t.tierStart;
            value = t.points - t.tierStart;
        }
        // The title's own format wraps the value text. Without a format the label stays empty and
        // the bar is sent null.
        TArray<wchar_t> label;
        if (const CodedString * format = Format(t.progressFormat))
            TextAppendCoded(&label, TextEncodeCoded(format, TEXT_PARAM_CODED_FIRST, ValueText(t), 0));
        SetBar(FrameGetChild(m_frameId, ATTRIB_TITLE_CHILD_BAR), maximum, value, label.Count() ? label.Ptr() : nullptr);

        const CharCliTitleTier * tier = CharCliTitleFindTier(t.tier);
        const FrameId name = FrameGetChild(m_frameId, ATTRIB_TITLE_CHILD_TIER);
        const CodedString * trackName = TextFromId(ConstTitleGetClientData(m_title).nameText);
        const CodedString * tierName = nullptr;
        if (tier && tier->rank)
            tierName = CharCliTitleFormatTierName(t.tier, Sex(), true);
        // Catches two cases, a title without a ranked tier and a tier whose name cannot be
        // formatted; both fall back to the track's name in the unranked text.
        if (!tierName)
            tierName = TextEncode(TEXT_TITLE_UNRANKED, TEXT_PARAM_CODED_FIRST, trackName, 0);
        CtlTextSetCodedText(name, tierName);
        Tip(t, trackName);
    }
    void Tip (const AttribTitleTrack & t, const CodedString * trackName) {
        // A finished title names its tier and track, an unfinished one fills the server's format
        // with the next tier and its threshold. With neither, the tip stays empty and SetTextTip
        // puts in its text for none.
        TArray<wchar_t> tip;
        if (t.nextThreshold == ATTRIB_TITLE_COMPLETE) {
            const CodedString * plain = CharCliTitleFormatTierName(t.tier, Sex(), false);
            TextAppendEncode(&tip, TEXT_TITLE_DONE_TIP, TEXT_PARAM_CODED_FIRST, plain ? plain : TextFromId(TEXT_NONE),
                TEXT_PARAM_CODED_FIRST + 1, trackName, 0);
        }
        else if (const CodedString * format = Format(t.tipFormat)) {
            const CodedString * next = CharCliTitleFormatTierName(t.nextTier, Sex(), false);
            if (!next) {
                LogMsg(2, "Title %u: next tier %u has no name", m_title, t.nextTier);
                next = TextFromId(TEXT_NONE);
            }
            // Next name and threshold are each copied into an array of their own before the text
            // that contains both is encoded.
            TArray<wchar_t> nextName;
            TextAppendCoded(&nextName, next);
            TArray<wchar_t> threshold;
            TextAppendCoded(&threshold, CharCliTitleFormatRank(t.flags & ATTRIB_TITLE_TENTHS, t.nextThreshold));
            TextAppendCoded(&tip, TextEncodeCoded(format, TEXT_PARAM_CODED_FIRST, nextName.Ptr(),
                TEXT_PARAM_CODED_FIRST + 1, threshold.Ptr(), 0));
            // The extra line names the tier at which the title may first be displayed. It appears
            // only when the current tier starts above 0 and still lies below that one; a tier
            // starting at 0 goes without it.
            if (t.tierStart && t.tier < t.minTier) {
                const CodedString * least = CharCliTitleFormatTierName(t.minTier, Sex(), false);
                TextAppendId(&tip, TEXT_LINE);
                TextAppendEncode(&tip, TEXT_TITLE_MIN_TIP, TEXT_PARAM_CODED_FIRST,
                    least ? least : TextFromId(TEXT_NONE), 0);
            }
        }
        SetTextTip(m_frameId, tip.Count() ? tip.Ptr() : nullptr);
        const FramePointF offset = { 32, 0 };
        FrameSetTipOptions(m_frameId, 10, 3, &offset);
    }
    // Used to pick the form of the tier names. When the player has no data yet, 0 is used.
    static uint32_t Sex () {
        const CharCliClassData * data = CharCliPlayerGetData(MissionCliGetPlayerId());
        return data ? CharCliAppearanceDecode(APPEARANCE_SEX, data->words[PLAYER_WORD_APPEARANCE]) : 0;
    }

    uint32_t m_title = 0;
};

// Rows are added in two ways: at creation for the titles that can be enumerated, and later when a
// title without a row gets a value. The row updates its own content; the page keeps the order and
// the edges, so each path here ends in EdgePass.
class CTitlesPage : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        MakeListView(m_frameId);
        const FrameId list = PageList(m_frameId);
        // The order function is set before the first item is added, so the rows are sorted from
        // the start.
        CtlFrameListSetSortFunc(list, TitleRowBefore);
        unsigned cursor = 0;
        // The enumeration ends with a negative number. Title 0 is a valid result, so the test must
        // be >= 0 and the variable signed.
        for (int title; (title = CharCliTitleEnum(&cursor)) >= 0;)
            CtlFrameListAddItem(list, 0, (uint32_t)title, AttribTitleRowProc, (void *)(uintptr_t)title);
        EdgePass(list);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_TITLE);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == CHAR_UI_MSG_TITLE) {
            const uint32_t title = (uint32_t)(uintptr_t)data;
            const FrameId list = PageList(m_frameId);
            // A title that already has a row is left to that row, which receives the same message.
            // One without a row is added only when its value is nonzero.
            if (!CtlFrameListGetItemFrameId(list, title) && CharCliTitleGetValue(title))
                CtlFrameListAddItem(list, 0, title, AttribTitleRowProc, (void *)(uintptr_t)title);
            EdgePass(list);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != 0 || notify.notifyId != CTL_FLIST_NOTIFY_ITEM)
            return;
        // The list reports through the view, child 0, and value1 points to the row's own
        // notification. Only number 6, sent by CTitleRow after its track changed, matters here.
        const FrameNotifyMsg * row = (const FrameNotifyMsg *)notify.value1;
        if (!row || row->notifyId != 6)
            return;
        const FrameId list = PageList(m_frameId);
        // The row's child code is its title id, which is also its item id, so it names the one
        // item to place again by the sort function.
        FrameSendMsg(list, CTL_FLIST_MSG_PLACE, (void *)(uintptr_t)row->childCode, nullptr);
        EdgePass(list);
    }
    void OnLayout (void * data) override { FillChild(m_frameId, 0, *(const FrameMsgLayout *)data); }
};

//===========================================================================
// Account page
//===========================================================================
class CAccountPage : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        FrameCreate(m_frameId, STYLES_ML_TEXT, ATTRIB_ACCOUNT_CHILD_LINE2, CtlTextMlProc, nullptr, nullptr);
        FrameCreate(m_frameId, STYLES_ML_TEXT, ATTRIB_ACCOUNT_CHILD_NAME, CtlTextMlProc, nullptr, nullptr);
        const FrameId stat = FrameCreate(m_frameId, STYLES_ML_TEXT, ATTRIB_ACCOUNT_CHILD_WORDS, UiCtlStatProc,
            nullptr, nullptr);
        FrameSendMsg(stat, UI_CTLSTAT_MSG_NAME, (void *)TextFromId(TEXT_ACCOUNT_STAT), nullptr);
        SetTextTip(stat, TextFromId(TEXT_ACCOUNT_TIP));
        FrameSetTipOptions(stat, 12, 3, nullptr);
        const CtlTextCreateParam section = { TextFromId(TEXT_ACCOUNT_SECTION) };
        const FrameId title = FrameCreate(m_frameId, STYLES_TEXT, ATTRIB_ACCOUNT_CHILD_TITLE, CtlTextProc,
            (void *)&section, nullptr);
        FrameSetTextStyle(title, 8);
        // Both calls find their lines by child code and therefore follow the creation of the
        // children. The name record may be null at this point, which Name accepts.
        Line2();
        Name(CharCliGetAcctNameData());
        for (uint32_t msg : { UI_MSG_ACCT_NAME_CREATED, UI_MSG_ACCT_NAME_CHANGED, UI_MSG_ACCT_VALUES_CHANGED,
                              CHAR_UI_MSG_HERO_ADDED, CHAR_UI_MSG_MISSION_BITS, CHAR_UI_MSG_MAP_UNLOCKED })
            FrameSubscribeMsg(m_frameId, msg);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case UI_MSG_ACCT_NAME_CREATED:
            case UI_MSG_ACCT_NAME_CHANGED:
            case UI_MSG_ACCT_VALUES_CHANGED:
                // These three messages carry the whole account record as their data, so name and
                // number can be set without asking for it again.
                Name((const CharCliAcctNameData *)data);
                return 0;
            case CHAR_UI_MSG_HERO_ADDED:
            case CHAR_UI_MSG_MISSION_BITS:
            case CHAR_UI_MSG_MAP_UNLOCKED:
                // The data points to an id, and only 549 rewrites the line.
                if (data && *(const uint32_t *)data == 549)
                    Line2();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // Only the width of this rectangle counts here: with a size given, Place sums heights and
        // does not use the top edge.
        FrameRectF r = { 0, 0, measure.width, 100000 };
        FrameSizeF size = { measure.width, 0 };
        Place(&r, &size);
        *measure.answer = size;
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF r = { 0, 0, layout.width, layout.height };
        Place(&r, nullptr);
    }

private:
    // One under the other from the top (y grows upward).
    void Place (FrameRectF * r, FrameSizeF * size) {
        // Serves both measuring and layout, so the two cannot disagree. With a size given it only
        // adds up the heights; without one it moves the children. The gap after the last child is
        // counted as well: children of 20 and 30 give 20 + 4 + 30 + 4 = 58.
        float y = 0;
        for (uint32_t code : { ATTRIB_ACCOUNT_CHILD_NAME, ATTRIB_ACCOUNT_CHILD_LINE2, ATTRIB_ACCOUNT_CHILD_TITLE,
                               ATTRIB_ACCOUNT_CHILD_WORDS }) {
            const FrameId child = FrameGetChild(m_frameId, code);
            // A hidden child takes neither height nor gap, so the next one moves up into its
            // place.
            if (!child || !FrameIsShown(child))
                continue;
            FrameSizeF want = { 0, 0 };
            FrameMeasure(child, &want, { r->x1 - r->x0, 0 });
            // y counts down from the top while positions grow upward. On a page 200 high, a child
            // of 20 goes to 180 and the next, 30 high, to 200 - 24 - 30 = 146.
            if (!size)
                FrameSetRect(child, { 0, r->y1 - y - want.h }, { r->x1 - r->x0, want.h });
            y += want.h + GAP;
        }
        if (size)
            size->h = y;
    }
    void Line2 () {
        const FrameId line = FrameGetChild(m_frameId, ATTRIB_ACCOUNT_CHILD_LINE2);
        CtlTextMlSetText(line, TextFromId(TEXT_ACCOUNT_LINE2));
        FrameInvalidateLayout(m_frameId);
    }
    void Name (const CharCliAcctNameData * record) {
        const FrameId line = FrameGetChild(m_frameId, ATTRIB_ACCOUNT_CHILD_NAME);
        // No record and an empty name both hide the line. The number below differs: an empty name
        // still sets it, while without a record it keeps its last value.
        const bool named = record && record->name[0];
        if (named)
            CtlTextMlSetText(line, TextEncode(TEXT_ACCOUNT_NAME, TEXT_PARAM_STR_FIRST, record->name, 0));
        FrameShow(line, named);
        if (record) {
            FrameSendMsg(FrameGetChild(m_frameId, ATTRIB_ACCOUNT_CHILD_WORDS), UI_CTLSTAT_MSG_NUMBER,
                (void *)(uintptr_t)record->values[ACCOUNT_VALUE_WORD], nullptr);
        }
        // The line may have appeared, gone or changed its height, and everything under it is
        // placed from that height.
        FrameInvalidateLayout(m_frameId);
    }
};

//===========================================================================
// Stats panel
//===========================================================================
class CStatsPanel : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        // The statistic's number is passed as the pointer value itself, and each child then looks
        // after its own display.
        FrameCreate(m_frameId, STYLES_CHILD, ATTRIB_STATS_CHILD_LEVEL, GmCharStatProc,
            (void *)(uintptr_t)STAT_LEVEL, nullptr);
        FrameCreate(m_frameId, STYLES_CHILD, ATTRIB_STATS_CHILD_POINTS, GmCharStatProc,
            (void *)(uintptr_t)STAT_POINTS, nullptr);
        const FrameId bar = MakeBar(m_frameId, ATTRIB_STATS_CHILD_BAR, BAR_SKIN_XP);
        FrameSetMouseFlags(bar, 17, 0);
        Refresh();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_STAT);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == CHAR_UI_MSG_STAT) {
            // The data is the statistic's number, and experience is number 0. A null pointer is
            // therefore the expected value here and must not be taken for missing data.
            if ((uintptr_t)data == STAT_EXPERIENCE)
                Refresh();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // Bar, gap and one text line: with a bar of 14 that is 14 + 4 + 20 = 38. OnLayout uses the
        // same parts, so at this height the two statistics rest on y 0.
        const float barH = BarHeight(FrameGetChild(m_frameId, ATTRIB_STATS_CHILD_BAR));
        *measure.answer = { measure.width, barH + GAP + LINE };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // The bar along the top, the two statistics under it (y grows upward).
        const float half = layout.width / 2;
        const FrameId bar = FrameGetChild(m_frameId, ATTRIB_STATS_CHILD_BAR);
        const float barH = BarHeight(bar);
        const float statsY = layout.height - barH - GAP - LINE;
        FrameSetRect(bar, { 0, layout.height - barH }, { layout.width, barH });
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_STATS_CHILD_LEVEL), { 0, statsY }, { half, LINE });
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_STATS_CHILD_POINTS), { half, statsY }, { half, LINE });
    }

private:
    void Refresh () {
        const uint32_t e = CharCliStatGet(STAT_EXPERIENCE);
        // The bar and the tip both come from this one result: the bar shows how far the current
        // bracket is filled, the tip how much is still to go, while the label gives the whole
        // experience.
        const AttribExperienceBar bar = AttribExperienceBarGet(e);
        const FrameId frame = FrameGetChild(m_frameId, ATTRIB_STATS_CHILD_BAR);
        SetBar(frame, bar.maximum, bar.value, TextEncode(TEXT_XP_LABEL, TEXT_PARAM_NUM_FIRST, e, 0));
        const uint32_t tip = CharCliStatGet(STAT_LEVEL) < LEVEL_HIGH ? TEXT_XP_TIP_LOW : TEXT_XP_TIP_HIGH;
        SetTextTip(frame, TextEncode(tip, TEXT_PARAM_NUM_FIRST, bar.toGo, 0));
        FrameSetTipOptions(frame, 8, 1, nullptr);
    }
};

//===========================================================================
// The window
//===========================================================================
class CAttribFrame : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        FrameCreate(m_frameId, STYLES_CHILD, ATTRIB_FRAME_CHILD_STATS, AttribStatsProc, nullptr, nullptr);
        const FrameId doll = FrameCreate(m_frameId, STYLES_DOLL, ATTRIB_FRAME_CHILD_DOLL, GmAgentDollProc, nullptr,
            nullptr);
        // The controlled agent is read once, when the window is created.
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)CharCliAgentGetControlled(), nullptr);
        const GmDollFraming framing = { 0, 1 };
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_FRAMING, (void *)&framing, nullptr);
        const GmDollControl control = { 0, 0, DOLL_FRAMING };
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_CONTROL, (void *)&control, nullptr);

        const FrameId pages = FrameCreate(m_frameId, STYLES_CHILD, ATTRIB_FRAME_CHILD_PAGES, UiCtlPagesProc, nullptr,
            nullptr);
        const CtlPageItem factions = { TextFromId(TEXT_FACTIONS), 0, ATTRIB_PAGE_FACTIONS, AttribFactionsProc, nullptr };
        const CtlPageItem titles = { TextFromId(TEXT_TITLES), 0, ATTRIB_PAGE_TITLES, AttribTitlesProc, nullptr };
        const CtlViewChildParams account = { 0, AttribAccountPageProc, nullptr };
        const CtlPageItem accountPage = { TextFromId(TEXT_ACCOUNT), 0x20000, ATTRIB_PAGE_ACCOUNT, UiCtlViewProc,
                                          (void *)&account };
        // All pages are added before the selection below, which refers to a page by its code and
        // so needs it to be there.
        for (const CtlPageItem * item : { &factions, &titles, &accountPage }) {
            FrameId page = 0;
            FrameSendMsg(pages, CTL_PAGE_MSG_ADD, (void *)item, &page);
        }
        FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)s_rememberedPage, nullptr);

        const CtlTextCreateParam name = { CharCliPlayerGetDisplayName(MissionCliGetPlayerId()) };
        const FrameId nameText = FrameCreate(m_frameId, STYLES_TEXT, ATTRIB_FRAME_CHILD_NAME, CtlTextProc,
            (void *)&name, nullptr);
        FrameSetTextStyle(nameText, 8);
        const FrameId professions = FrameCreate(m_frameId, STYLES_TEXT, ATTRIB_FRAME_CHILD_PROFESSIONS, CtlTextProc,
            nullptr, nullptr);
        FrameSetTextStyle(professions, 7);
        // Fills the text child created just above; after this it is refreshed only by messages
        // about the controlled agent.
        Professions();
        FrameSubscribeMsg(m_frameId, AV_UI_MSG_PROFESSIONS);
    }
    // Reads the current page one last time while the window goes away; Remember copes with the
    // pages child being gone already.
    void OnDestroy () override { Remember(); }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == AV_UI_MSG_PROFESSIONS) {
            const AvUiProfessions * msg = (const AvUiProfessions *)data;
            if (msg && msg->agent == CharCliAgentGetControlled())
                Professions();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // The pages control reports with number 3, and the page is then remembered at once instead
        // of only when the window closes.
        if (notify.childCode == ATTRIB_FRAME_CHILD_PAGES && notify.notifyId == 3)
            Remember();
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // y grows upward: the doll in the top corner, name and professions beside it, the
        // statistics under them and the pages filling the rest below.
        const float top = layout.height;
        // At 320 x 440 the doll covers 388 to 440, name and professions are 264 wide and start at
        // 416 and 396. With statistics 38 high, those start at 440 - 52 - 4 - 38 = 346 and the
        // pages fill 0 to 342.
        const float x = DOLL_SIDE + GAP, w = std::max(layout.width - x, 0.0f);
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_FRAME_CHILD_DOLL), { 0, top - DOLL_SIDE }, { DOLL_SIDE, DOLL_SIDE });
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_FRAME_CHILD_NAME), { x, top - 4 - LINE }, { w, LINE });
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_FRAME_CHILD_PROFESSIONS), { x, top - 4 - 2 * LINE }, { w, LINE });
        const FrameId stats = FrameGetChild(m_frameId, ATTRIB_FRAME_CHILD_STATS);
        FrameSizeF size = { 0, 0 };
        // The statistics decide their own height, as their bar grows with the text, and so must be
        // measured before the pages can be given the rest.
        FrameMeasure(stats, &size, { layout.width, 0 });
        const float statsY = top - DOLL_SIDE - GAP - size.h;
        FrameSetRect(stats, { 0, statsY }, { layout.width, size.h });
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_FRAME_CHILD_PAGES), { 0, 0 },
            { layout.width, std::max(statsY - GAP, 0.0f) });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { 320, 440 };
    }

private:
    void Remember () {
        const FrameId pages = FrameGetChild(m_frameId, ATTRIB_FRAME_CHILD_PAGES);
        // Stays at this value when there is no pages child or no current page, and then the page
        // remembered earlier is kept.
        int32_t page = CTL_PAGE_NONE;
        if (pages)
            FrameSendMsg(pages, CTL_PAGE_MSG_GET_CURRENT, nullptr, &page);
        if (page != CTL_PAGE_NONE)
            s_rememberedPage = page;
    }
    void Professions () {
        uint32_t primary = 0, secondary = 0;
        AvGetCharProfessions(CharCliAgentGetControlled(), &primary, &secondary);
        const FrameId text = FrameGetChild(m_frameId, ATTRIB_FRAME_CHILD_PROFESSIONS);
        // Zero and any number from CHAR_PROFESSION_NONE up both mean no profession; the range
        // check also keeps such numbers away from the text lookup.
        const bool hasPrimary = primary && primary < CHAR_PROFESSION_NONE;
        const bool hasSecondary = secondary && secondary < CHAR_PROFESSION_NONE;
        // Without a primary the line is emptied, even if a secondary is reported.
        if (!hasPrimary)
            CtlTextSetText(text, L"");
        else if (hasSecondary)
            CtlTextSetCodedText(text, TextEncode(TEXT_PROFESSIONS, TEXT_PARAM_CODED_FIRST,
                TextFromId(ConstCharGetProfessionText(primary)), TEXT_PARAM_CODED_FIRST + 1,
                TextFromId(ConstCharGetProfessionText(secondary)), 0));
        else
            CtlTextSetCodedText(text, TextFromId(ConstCharGetProfessionText(primary)));
    }
};

// A row's child code is its title id, which leads back to the track. On true, the tier may still
// be null; AttribTitleBefore counts that as unranked.
bool TitleKeyOf (FrameId row, AttribTitleTrack * track, const CharCliTitleTier ** tier) {
    if (!AttribTitleTrackGet(FrameGetChildCode(row), track))
        return false;
    *tier = CharCliTitleFindTier(track->tier);
    return true;
}

// The list's callback: true when a sorts after b.
bool TitleRowBefore (FrameId a, FrameId b) {
    AttribTitleTrack ta, tb;
    const CharCliTitleTier * tierA = nullptr, * tierB = nullptr;
    // If either row has no track the answer is false in both directions, so neither is moved past
    // the other.
    if (!TitleKeyOf(a, &ta, &tierA) || !TitleKeyOf(b, &tb, &tierB))
        return false;
    // The list asks whether a comes after b, while AttribTitleBefore tells what comes before, so
    // the arguments are swapped.
    return AttribTitleBefore(tb, tierB, ta, tierA);
}

} // namespace

AttribExperienceBar AttribExperienceBarGet (uint32_t experience) {
    uint32_t start = 0, term = 0;
    CharCliExperienceGetSkillRange(experience, &start, &term);
    // Past the last bracket there is no upper end. The bar is then full at 1 of 1 with nothing to
    // go.
    if (term == ATTRIB_TITLE_COMPLETE)
        return { 1, 1, 0 };
    if (term < start) {
        LogMsg(2, "Experience %u: bracket %u..%u is empty; the bar shows it full", experience, start, term);
        return { 1, 1, 0 };
    }
    // All numbers are unsigned, so an experience outside the bracket would wrap in the
    // subtractions below. It is moved to the nearer end: 90 in a bracket of 100 to 300 is shown as
    // 100.
    if (experience < start || experience > term) {
        LogMsg(2, "Experience %u outside its bracket %u..%u; clamped", experience, start, term);
        experience = std::min(std::max(experience, start), term);
    }
    // Everything is relative to the bracket: experience 150 in 100 to 300 gives a maximum of 200,
    // a value of 50 and 150 to go.
    return { term - start, experience - start, term - experience };
}

bool AttribFactionsAllShown (uint32_t world, uint32_t total0, uint32_t total1, uint32_t total3) {
    return world == FACTION_WORLD || total0 || total1 || total3;
}

void AttribEdgeFlags (const bool shown[], unsigned count, uint32_t flags[]) {
    // The count itself stands for no shown row yet, as it cannot be an index. Shown rows {no, yes,
    // yes, no} give the flags {0, first, last, 0}.
    unsigned first = count, last = count;
    for (unsigned i = 0; i < count; ++i) {
        flags[i] = 0;
        if (shown[i]) {
            if (first == count)
                first = i;
            last = i;
        }
    }
    // With nothing shown, or with no rows at all, first is past the end and must not be used as an
    // index.
    if (first == count)
        return;
    // The bits are added with OR because a single shown row is both first and last and needs the
    // two together.
    flags[first] |= ATTRIB_EDGE_FIRST;
    flags[last] |= ATTRIB_EDGE_LAST;
}

bool AttribTitleTrackGet (uint32_t title, AttribTitleTrack * track) {
    // Only titles the client holds a row for (a held value means a row exists).
    if (!CharCliTitleGetValue(title) && !CharCliTitleGetDesc(title))
        return false;
    const CharCliTitle * row = CharCliTitleGet(title);
    if (!row)
        return false;
    // The track is written only on success, so callers must not read it after false. The two
    // format texts are not copied but refer to the client's row, and are meant for use right after
    // this call.
    track->tier = row->words[0];
    track->points = row->words[1];
    track->flags = row->words[2];
    track->tierStart = row->words[3];
    track->nextTier = row->words[4];
    track->nextThreshold = row->words[5];
    track->minTier = row->words[6];
    track->progressFormat = row->name;
    track->tipFormat = row->desc;
    return true;
}

// Gives the same fraction the title's bar shows, for use as a sort key. A tier from 100 to 300
// with 150 points gives 50 / 200 = 0.25.
double AttribTitleProgress (const AttribTitleTrack & t) {
    if (t.flags & ATTRIB_TITLE_TENTHS)
        return std::min(t.points, 1000u) / 1000.0;
    if (t.nextThreshold == ATTRIB_TITLE_COMPLETE)
        return 1;
    const uint32_t span = t.nextThreshold - t.tierStart;
    // A tier without width counts as complete, which also avoids dividing by zero.
    if (!span)
        return 1;
    return (double)(uint32_t)(t.points - t.tierStart) / (double)span;
}

bool AttribTitleBefore (const AttribTitleTrack & a, const CharCliTitleTier * tierA, const AttribTitleTrack & b,
    const CharCliTitleTier * tierB) {
    const bool doneA = a.nextThreshold == ATTRIB_TITLE_COMPLETE, doneB = b.nextThreshold == ATTRIB_TITLE_COMPLETE;
    // The first key: finished titles come before unfinished ones, whatever their ranks.
    if (doneA != doneB)
        return doneA;
    // A missing tier has rank 0 and is treated like an unranked one; ranked titles go before
    // those.
    const uint32_t rankA = tierA ? tierA->rank : 0, rankB = tierB ? tierB->rank : 0;
    if (!rankA != !rankB)
        return rankA != 0;
    // The check above leaves both ranks nonzero or both zero. Nonzero ranks mean both tier
    // pointers are set, so they can be read here; moving this block above that check would break
    // this.
    if (rankA) {
        const bool tenthsA = (tierA->flags & CHAR_TITLE_TIER_TENTHS) != 0;
        const bool tenthsB = (tierB->flags & CHAR_TITLE_TIER_TENTHS) != 0;
        // Among ranked titles, those counted in tenths come after the others, even with a higher
        // rank.
        if (tenthsA != tenthsB)
            return !tenthsA;
    }
    // The higher rank goes first. Two unranked titles are equal here and are decided by progress.
    if (rankA != rankB)
        return rankA > rankB;
    const double progressA = AttribTitleProgress(a), progressB = AttribTitleProgress(b);
    if (progressA != progressB)
        return progressA > progressB;
    // Equal titles answer false both ways round, as a sort needs; true for both would contradict
    // itself.
    return false;
}

// The procedures below tie each window class to the plain function that FrameCreate, the page
// items and the list items take, which is how the window, its pages and their rows get created
// from one another.
uint32_t AttribFrameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAttribFrame>(hdr, data, result);
}
uint32_t AttribStatsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStatsPanel>(hdr, data, result);
}
uint32_t AttribFactionsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CFactionsPage>(hdr, data, result);
}
uint32_t AttribFactionRowProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CFactionRow>(hdr, data, result);
}
uint32_t AttribTitlesProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTitlesPage>(hdr, data, result);
}
uint32_t AttribTitleRowProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTitleRow>(hdr, data, result);
}
uint32_t AttribAccountPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAccountPage>(hdr, data, result);
}
