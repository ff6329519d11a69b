// The tournaments window's detail and parties page: one instance of a tournament, its
// parties in categories by standing, mutual opponents side by side (see atn.h).
#include "vd/ui/game/tourn/atnlocal.h"
#include <cstdio>
#include <initializer_list>
#include <vector>
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/const/constmission.h"
#include "vd/const/consttime.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

const uint32_t BUTTON_STYLES  = 0x20100;
const uint32_t TEXT_BACK      = 27;
const uint32_t TEXT_CLOSE     = 40;
const uint32_t TEXT_INSTANCE  = 63059;
const uint32_t TEXT_INSTANCE_OWN = 63060;
const uint32_t TEXT_INSTANCE_SIGNUP = 63454;
const uint32_t TEXT_FILTER_ALL    = 64053;
const uint32_t TEXT_FILTER_PAIRED = 64051;
const uint32_t TIP_FILTER_ALL     = 64054;
const uint32_t TIP_FILTER_PAIRED  = 64052;
const uint32_t TEXT_EMPTY_SIGNUP  = 61758;
const uint32_t TEXT_EMPTY         = 61759;
// FillInstances cuts a tournament's instance count to this, so the drop list holds at most 255
// entries and m_instances stays within 0 to 255.
const uint32_t MAX_INSTANCES  = 255;
// Shared unit of height: the least height of a detail line's text, a category header, the buttons
// and the square filter menu. The column header is this plus 6, so 30, in both its own measure and
// the list's layout.
const float    LINE           = 24;
// A row measures itself with this value and its category multiplies it by the row count, so both
// have to keep using the same constant or the category's height stops matching its rows.
const float    ROW_HEIGHT     = 32;
const float    BUTTON_WIDTH   = 120;
// With COLUMN_GAP after each column these take 40 + 100 + 80 + 80 + 4 * 2 = 308 of the width. Rows
// and column header both read this array, so a change here moves titles and values together.
const float    COLUMNS[4]     = { 40, 100, 80, 80 };    // from the right: status .. first
const float    COLUMN_GAP     = 2;

// The time functions work on file time, so the tournament's times in seconds are converted first,
// here and in Clock.
const CodedString * Date (uint32_t seconds) {
    return ConstTimeFormatDate(TimeSecondsToFileTime(seconds));
}
const CodedString * Clock (uint32_t seconds) {
    return ConstTimeFormatClock(TimeSecondsToFileTime(seconds), CONST_CLOCK_AM_PM);
}
// Used for the period line and for the page title, so both name the round in the same way.
const CodedString * DisplayName (const AtnTourn & tourn) {
    return ConstTournamentFormatName({ tourn.nameKind, tourn.roundTotal, tourn.roundCurrent });
}

FrameId CreateText (FrameId parent, uint32_t code, uint32_t styles) {
    const FrameId text = FrameCreate(parent, styles, code, CtlTextProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    return text;
}

// The column rectangles of a header or a row, from the right; the name takes the rest.
void LayoutColumns (FrameId frame, float width, float height, bool columns) {
    // Walks leftwards from the right edge. For a width of 500 the columns start at 460, 358, 276
    // and 194, right ends at 192, and the name runs from 4 with a width of 188.
    float right = width;
    for (unsigned i = 0; i < 4; ++i) {
        // Child codes count down from 4 to 1 as i goes up, matching COLUMNS, which is listed from
        // the right.
        const uint32_t code = 4 - i;
        right -= COLUMNS[i];
        // A row of kind 0 has no column children. The space is still subtracted, so its name gets
        // the same width as in a row with columns.
        if (FrameId child = FrameGetChild(frame, code))
            FrameSetRect(child, { right, 0 }, { COLUMNS[i], height });
        right -= COLUMN_GAP;
    }
    // When the columns leave no more than 4 units, that is at a width of 312 or less, the name
    // gets the full width instead of a zero or negative one.
    FrameSetRect(FrameGetChild(frame, ATN_ROW_CHILD_NAME), { 4, 0 },
        { columns && right > 4 ? right - 4 : width, height });
}

//===========================================================================
// Tournament detail
//===========================================================================
class CAtnTournDetail : public UiCtlInstance {
public:
    // SET merely stores the tournament's id. The lines keep their old text until REBUILD, so a
    // sender has to send the two in that order.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case ATN_DETAIL_MSG_SET:
                m_tournament = (uint32_t)(uintptr_t)data;
                return 0;
            case ATN_DETAIL_MSG_REBUILD:
                Rebuild();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        for (uint32_t code = 0; code < ATN_DETAIL_LINES; ++code)
            FrameShow(CreateText(m_frameId, code, code == 3 ? 0 : 0x300), false);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        float top = layout.height;
        // Lines are stacked from the top down in this order: name, type, period, optional number,
        // ticket, description. The codes are identities and not positions, and y grows upwards, so
        // top starts at the full height and shrinks.
        for (uint32_t code : { 3u, 4u, 5u, 1u, 2u, 0u }) {
            const FrameId line = FrameGetChild(m_frameId, code);
            // A hidden line takes no space here or in OnMeasure. Both have to skip the same lines,
            // or the measured height would not fit the stack.
            if (!FrameIsShown(line))
                continue;
            // Wrapped text gets taller as the width shrinks, so the height is asked for at the
            // current width, through the same helper that OnMeasure uses.
            const float h = Height(line, layout.width);
            top -= h;
            FrameSetRect(line, { 0, top }, { layout.width, h });
        }
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        float h = 0;
        for (uint32_t code = 0; code < ATN_DETAIL_LINES; ++code) {
            const FrameId line = FrameGetChild(m_frameId, code);
            if (FrameIsShown(line))
                h += Height(line, measure.width);
        }
        measure.answer->h = h;
    }

private:
    static float Height (FrameId line, float width) {
        FrameSizeF size = {};
        FrameMeasure(line, &size, { width, 0 });
        // At least one LINE plus 2 above and 2 below: a text measuring 15 gives 28, one measuring
        // 40 gives 44.
        return (size.h > LINE ? size.h : LINE) + 2 + 2;
    }
    // A null text hides the line and leaves its old text in place; a later call with a text shows
    // it again. Rebuild relies on this to drop lines that do not apply.
    void Set (uint32_t code, const CodedString * text) {
        const FrameId line = FrameGetChild(m_frameId, code);
        FrameShow(line, text != nullptr);
        if (text)
            CtlTextSetCodedText(line, text);
    }
    void Rebuild ();

    uint32_t m_tournament = 0;
};

// Fills each line from a fresh copy of the tournament. Every path sets all six lines, either to a
// text or to null, so nothing of a previously shown tournament stays visible.
void CAtnTournDetail::Rebuild () {
    AtnTourn t;
    if (!AtnTournFind(m_tournament, &t)) {
        for (uint32_t code = 0; code < ATN_DETAIL_LINES; ++code)
            Set(code, nullptr);
        // Hiding the lines changes the measured height, and it is the parent that gives this frame
        // its rectangle, so the parent has to lay out again.
        FrameInvalidateLayout(FrameGetParent(m_frameId));
        return;
    }
    // A number of 0 means there is none, and the line is hidden.
    Set(1, t.optionalNumber ? TextEncode(63452, TEXT_PARAM_NUM_FIRST, t.optionalNumber, 0) : nullptr);
    // Ticket types run from 0 to 31. The range is checked before the type is used to look up its
    // text; anything else is logged and loses its line.
    if (t.ticketType < 32)
        Set(2, TextEncode(69946, TEXT_PARAM_NUM_FIRST, t.ticketNumber, TEXT_PARAM_CODED_FIRST,
            TextFromId(ConstTournamentGetTicketText(t.ticketType)), 0));
    else {
        LogMsg(2, "Tournament %u: ticket type %u is unknown: no ticket line", t.id, t.ticketType);
        Set(2, nullptr);
    }
    // Stays null, which hides the line, when the tournament has no description text or its type is
    // neither 0 nor 1.
    const CodedString * description = nullptr;
    if (t.descText != ATN_TEXT_NONE) {
        if (t.type == 0)
            description = TextEncode(t.descText, TEXT_PARAM_CODED_FIRST, TextFromId(76871), TEXT_PARAM_CODED_FIRST + 1,
                TextFromId(76873), TEXT_PARAM_CODED_FIRST + 2, TextFromId(76875), 0);
        else if (t.type == 1) {
            // The texts follow the month in which the tournament ends, not the one in which it
            // starts.
            const AtnMonthTexts m = AtnMonthTextsOf(AtnMonthOf(t.end));
            // The description's second parameter is itself a composed text, built from m.e, m.d
            // and m.c in that order; m.a and m.b become the first and third parameters around it.
            const CodedString * middle = TextEncode(88057, TEXT_PARAM_CODED_FIRST, TextFromId(m.e),
                TEXT_PARAM_CODED_FIRST + 1, TextFromId(m.d), TEXT_PARAM_CODED_FIRST + 2, TextFromId(m.c), 0);
            description = TextEncode(t.descText, TEXT_PARAM_CODED_FIRST, TextFromId(m.a), TEXT_PARAM_CODED_FIRST + 1,
                middle, TEXT_PARAM_CODED_FIRST + 2, TextFromId(m.b), 0);
        }
    }
    Set(0, description);
    Set(3, TextEncode(61756, TEXT_PARAM_CODED_FIRST, TextFromId(t.nameText), TEXT_PARAM_CODED_FIRST + 1,
        Date(t.start), 0));
    uint32_t typeText = 0;
    if (AtnTypeText(t.type, &typeText))
        Set(4, TextEncode(typeText, TEXT_PARAM_NUM_FIRST, t.typeNumber1, TEXT_PARAM_NUM_FIRST + 1, t.typeNumber2, 0));
    else {
        LogMsg(2, "Tournament %u: type %u is unknown: no type line", t.id, t.type);
        Set(4, nullptr);
    }
    uint32_t periodText = 0;
    // The lookup is tested first because the default case below would otherwise accept an unknown
    // period and encode a text id of 0.
    if (AtnPeriodText(t.period, &periodText)) {
        const CodedString * period = nullptr;
        // Each period's text expects its own parameters: 0 takes the start clock, the start date
        // and the end clock, 1 the clock and date of t.third, 5 none at all, and the rest the
        // round's display name.
        switch (t.period) {
            case 0:
                period = TextEncode(periodText, TEXT_PARAM_CODED_FIRST, Clock(t.start), TEXT_PARAM_CODED_FIRST + 1,
                    Date(t.start), TEXT_PARAM_CODED_FIRST + 2, Clock(t.end), 0);
                break;
            case 1:
                period = TextEncode(periodText, TEXT_PARAM_CODED_FIRST, Clock(t.third), TEXT_PARAM_CODED_FIRST + 1,
                    Date(t.third), 0);
                break;
            case 5:
                period = TextFromId(periodText);
                break;
            default:
                period = TextEncode(periodText, TEXT_PARAM_CODED_FIRST, DisplayName(t), 0);
                break;
        }
        // The period's text is wrapped once more, so all periods share the same surrounding
        // wording.
        Set(5, TextEncode(62465, TEXT_PARAM_CODED_FIRST, period, 0));
    }
    else {
        LogMsg(2, "Tournament %u: period %u is unknown: no period line", t.id, t.period);
        Set(5, nullptr);
    }
    // Both are needed: this frame has to restack its lines, and the parent has to measure it again
    // because the number and height of lines may have changed.
    FrameInvalidateLayout(m_frameId);
    FrameInvalidateLayout(FrameGetParent(m_frameId));
}

//===========================================================================
// Party row (create param: const RowParam *)
//===========================================================================
struct RowParam {
    // Index is the party's place in the list read from the mission client, also when pairing
    // reorders the rows. Position is its role in a pair: 0 and 1 are one pair, 2 and 3 the next, 4
    // stands alone.
    uint32_t state, kind, position, index;
    AtnParty party;
};

// One row of the list. It turns its party into child texts once, as it is created, and has no way
// to update them; a change of data means removing the rows and adding new ones.
class CAtnPartyEntry : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // Hands out where the row belongs and which band colour goes with it. The row does not
        // draw the band itself.
        if (hdr.msgId == ATN_ROW_MSG_GET) {
            *(AtnRowInfo *)result = { m_index, m_position, Band() };
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override;
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        LayoutColumns(m_frameId, layout.width, layout.height, true);
    }
    void OnMeasure (void * data) override {
        ((const FrameMsgMeasure *)data)->answer->h = ROW_HEIGHT;
    }
    void OnInsets (void * result) override {
        // Pairs hold together: the first of a pair leaves room below, the second above.
        FrameRectF & insets = *(FrameRectF *)result;
        // The left inset applies to each row, paired or not, so names line up. The 4 units below
        // apply between the two rows of a pair's outer sides as the position tells.
        insets.x0 = 11;
        if (m_position == 0 || m_position == 2)
            insets.y1 = 4;
        else if (m_position == 1 || m_position == 3)
            insets.y0 = 4;
    }

private:
    // The first row of a pair carries the colour for the pair: 0x40FFFFFF at position 0 and the
    // fainter 0x20FFFFFF at position 2, so neighbouring pairs can be told apart. Second rows and
    // rows standing alone answer 0.
    uint32_t Band () const {
        return m_position == 0 ? 0x40FFFFFF : m_position == 2 ? 0x20FFFFFF : 0;
    }

    uint32_t m_index = 0;
    // Matches no pair position, so until OnCreate has run the row has neither a pair inset nor a
    // band.
    uint32_t m_position = 5;
};

void CAtnPartyEntry::OnCreate (void * data) {
    // The create data points to the parameter pointer, hence the double indirection. The RowParam
    // is a local of CAtnPartyList::Add, so everything needed later is copied or turned into text
    // here and no pointer to it is kept.
    const RowParam & row = **(const RowParam * const *)data;
    m_index = row.index;
    m_position = row.position;
    const AtnParty & p = row.party;
    // Rows of kind 2 are dimmed in state 2, where they are listed beneath the standing. In later
    // states kind 2 is the sole category and keeps the normal colour.
    const uint32_t color = row.kind == 2 && row.state == 2 ? ATN_COLOR_INACTIVE : ATN_COLOR_TEXT;
    // A null tag and an empty one are treated alike: the name is then encoded without a tag.
    const CodedString * name = p.tag && p.tag[0]
        ? TextEncode(2654, TEXT_PARAM_STR_FIRST, p.name, TEXT_PARAM_STR_FIRST + 1, p.tag, 0)
        : TextEncode(ATN_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, p.name, 0);
    // A name number takes precedence: such a name gets the numbered form even in kinds 1 and 2.
    // Without one, those kinds use their own wrapper and kind 0 keeps the plain name.
    if (p.nameNumber)
        name = TextEncode(61757, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_NUM_FIRST, p.nameNumber, 0);
    else if (row.kind == 1 || row.kind == 2)
        name = TextEncode(64873, TEXT_PARAM_CODED_FIRST, name, 0);
    CtlTextSetCodedText(CreateText(m_frameId, ATN_ROW_CHILD_NAME, 0xa0000), name);
    // Kind 0, the sign-up list, has no results to show, so its rows end up with the name child
    // alone.
    if (row.kind == 1 || row.kind == 2) {
        // A party carries two sets of six numbers. State 1 shows the second set and every other
        // state the first.
        const uint32_t * n = p.n[row.state == 1 ? 1 : 0];
        // A first column of 0 is shown as a fixed text instead of the digit.
        CtlTextSetCodedText(CreateText(m_frameId, ATN_ROW_CHILD_FIRST, 0),
            p.firstColumn ? TextEncode(4, TEXT_PARAM_NUM_FIRST, p.firstColumn, 0) : TextFromId(63455));
        // The first number shown is a sum: with n[0] = 3, n[1] = 1, n[2] = 0 and n[3] = 2 the text
        // gets 5, 1 and 0.
        CtlTextSetCodedText(CreateText(m_frameId, ATN_ROW_CHILD_SCORE, 0), TextEncode(59857, TEXT_PARAM_NUM_FIRST,
            n[0] + n[3], TEXT_PARAM_NUM_FIRST + 1, n[1], TEXT_PARAM_NUM_FIRST + 2, n[2], 0));
        wchar_t points[16];      // any u32 fits: never cut the number
        // Pads to three digits, so 7 becomes 007 while 1234 stays as it is. It is passed as a
        // string because a number parameter would not carry the leading zeros by itself.
        swprintf(points, 16, L"%03u", (unsigned)n[4]);
        CtlTextSetCodedText(CreateText(m_frameId, ATN_ROW_CHILD_POINTS, 0), TextEncode(59855, TEXT_PARAM_NUM_FIRST,
            n[5], TEXT_PARAM_STR_FIRST, points, 0));
        CtlTextSetCodedText(CreateText(m_frameId, ATN_ROW_CHILD_STATUS, 0), TextFromId(AtnStatusText(p.status)));
    }
    // Runs after all texts exist, so one loop colours whatever children this kind of row has;
    // codes without a child are skipped.
    for (uint32_t code = 0; code <= ATN_ROW_CHILD_STATUS; ++code)
        if (const FrameId child = FrameGetChild(m_frameId, code))
            FrameSendMsg(child, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
}

//===========================================================================
// Party category (item id: the kind)
//===========================================================================
const uint32_t CATEGORY_MSG_ADD   = 70;     // data: const RowParam *
const uint32_t CATEGORY_MSG_CLEAR = 72;
const uint32_t CATEGORY_MSG_KIND  = 73;     // data: const uint32_t[2] {kind, state}

// A header that folds and the rows beneath it. CAtnPartyList creates it, sends CATEGORY_MSG_KIND
// once to set title and fold state, then adds rows one at a time.
class CAtnPartyCategory : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // Message 71 does the same as 70, so that number is taken and cannot be given to a new
            // message.
            case CATEGORY_MSG_ADD:
            case CATEGORY_MSG_ADD + 1:
                // The counter serves twice: its new value is the row's item id, starting at 1, and
                // the total gives the height in OnMeasure. It has to grow by one for each row
                // added.
                CtlFrameListAddItem(Rows(), 0, ++m_rows, UiCtlInstanceProc<CAtnPartyEntry>, data);
                FrameInvalidateLayout(m_frameId);
                return 0;
            case CATEGORY_MSG_CLEAR:
                FrameSendMsg(Rows(), CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
                // Without this reset the category would keep the height of the removed rows.
                m_rows = 0;
                return 0;
            case CATEGORY_MSG_KIND:
                SetKind(((const uint32_t *)data)[0], ((const uint32_t *)data)[1]);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        // A placeholder name: the real title depends on the kind, which is not known until SetKind
        // runs.
        const CodedString * name = TextFromId(ATN_TEXT_NONE);
        FrameCreate(m_frameId, 0, ATN_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc, (void *)&name, nullptr);
        FrameCreate(m_frameId, 0x4200, ATN_CATEGORY_CHILD_ROWS, CtlFrameListProc, nullptr, nullptr);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Kind 0 has no header to fold, and m_kind - 1 would wrap around to a huge flag number, so
        // it is kept out.
        if (notify.childCode == ATN_CATEGORY_CHILD_HEADER && notify.notifyId == UI_CTLGROUP_NOTIFY_OPEN && m_kind != 0) {
            // The flag stores the folded state, the reverse of the notification's open value:
            // opening writes 0, closing writes 1. Kind 1 uses flag 0 and kind 2 uses flag 1, the
            // same numbering SetKind reads.
            PrefSetFlag(m_kind - 1, notify.value1 ? 0 : 1);
            FrameShow(Rows(), notify.value1 != 0);
            // Folding changes this category's height, so the list around it has to place its items
            // again.
            FrameInvalidateLayout(FrameGetParent(m_frameId));
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // A hidden header, as in kind 0, gives its space to the rows.
        const float header = FrameIsShown(Header()) ? LINE : 0;
        FrameSetRect(Header(), { 0, layout.height - header }, { layout.width, header });
        FrameSetRect(Rows(), { 0, 0 }, { layout.width, layout.height > header ? layout.height - header : 0 });
    }
    // The height is computed from the row count and not asked of the rows: a header and 5 open
    // rows give 24 + 5 * 32 = 184, folded it is 24.
    void OnMeasure (void * data) override {
        ((const FrameMsgMeasure *)data)->answer->h = (FrameIsShown(Header()) ? LINE : 0)
            + (FrameIsShown(Rows()) ? ROW_HEIGHT * m_rows : 0);
    }

private:
    FrameId Header () const { return FrameGetChild(m_frameId, ATN_CATEGORY_CHILD_HEADER); }
    FrameId Rows () const { return FrameGetChild(m_frameId, ATN_CATEGORY_CHILD_ROWS); }
    // Kind 0 is a bare list: no header, and always open whatever the preferences say. The other
    // kinds get a title and restore the fold state that OnChildNotify saved.
    void SetKind (uint32_t kind, uint32_t state) {
        m_kind = kind;
        if (kind == 0) {
            FrameShow(Header(), false);
            FrameShow(Rows(), true);
            return;
        }
        // The title of kind 2 depends on the state: in state 2, where it stands below the
        // standing, it differs from the one used when it is alone.
        const uint32_t text = kind == 1 ? 73507 : state == 2 ? 73509 : 73508;
        FrameSendMsg(Header(), UI_CTLGROUP_MSG_SET_NAME, (void *)TextFromId(text), nullptr);
        const bool collapsed = PrefGetFlag(kind - 1) != 0;
        FrameSendMsg(Header(), UI_CTLGROUP_MSG_SET_OPEN, (void *)(uintptr_t)!collapsed, nullptr);
        FrameShow(Header(), true);
        FrameShow(Rows(), !collapsed);
    }

    uint32_t m_kind = 3;
    uint32_t m_rows = 0;
};

//===========================================================================
// Column header
//===========================================================================
// A column title with its tooltip (placed by the title's left bottom, growing up and right).
void HeaderColumn (FrameId header, uint32_t code, TextId title, TextId tip) {
    // The first call for a code creates the title and later calls reuse it, so the same function
    // can also change a title and its tooltip.
    FrameId text = FrameGetChild(header, code);
    if (!text)
        text = FrameCreate(header, 0, code, CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(text, TextFromId(title));
    const CodedString * tipText = TextFromId(tip);
    // The tooltip's data size is in bytes and includes the terminator: a text of 10 characters
    // needs 11 * sizeof(wchar_t).
    FrameSetTip(text, 0, UiTipProc, tipText, (StrLen(tipText) + 1) * (unsigned)sizeof(wchar_t));
    FrameSetTipOptions(text, FRAME_TIP_LEFT | FRAME_TIP_TOP, FRAME_TIP_LEFT | FRAME_TIP_BOTTOM, nullptr);
}

// The header's line along its bottom, then the titles of the name and the four columns.
const uint32_t HEADER_CHILD_GAP  = 0;
const uint32_t HEADER_CHILD_NAME = 1;

uint32_t AtnPartyHeaderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // The line takes child code 0, which shifts the titles to 1 to 5, one above the codes
            // of the matching row children.
            FrameCreate(hdr.frameId, 0, HEADER_CHILD_GAP, UiCtlGapProc, nullptr, nullptr);
            HeaderColumn(hdr.frameId, HEADER_CHILD_NAME, 59851, 61752);
            HeaderColumn(hdr.frameId, 2, 59850, 61750);
            HeaderColumn(hdr.frameId, 3, 59853, 61751);
            HeaderColumn(hdr.frameId, 4, 59852, 61753);
            HeaderColumn(hdr.frameId, 5, 61754, 61755);
            break;
        case 70:        // value: the tournament's type
            // Column 2 is the one whose meaning depends on the type. Any type but 1 puts the usual
            // title back, which matters when the same header goes on to show another tournament.
            if ((uintptr_t)data == 1)
                HeaderColumn(hdr.frameId, 2, 59849, 61749);
            else
                HeaderColumn(hdr.frameId, 2, 59850, 61750);
            return 0;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            // The name column's title sits over the names, the others over their columns.
            float right = layout.width;
            // From the right, in step with COLUMNS. The walk is the one LayoutColumns does for the
            // rows, with the codes one higher and the titles lifted by 2 to clear the line at the
            // bottom.
            const uint32_t codes[4] = { 5, 4, 3, 2 };
            for (unsigned i = 0; i < 4; ++i) {
                right -= COLUMNS[i];
                FrameSetRect(FrameGetChild(hdr.frameId, codes[i]), { right, 2 }, { COLUMNS[i], layout.height - 2 });
                right -= COLUMN_GAP;
            }
            // At a width of 312 or less the columns leave nothing for the name's title, and its
            // width is held at 0 instead of going negative.
            FrameSetRect(FrameGetChild(hdr.frameId, HEADER_CHILD_NAME), { 4, 2 },
                { right > 4 ? right - 4 : 0, layout.height - 2 });
            FrameSetRect(FrameGetChild(hdr.frameId, HEADER_CHILD_GAP), { 0, 0 }, { layout.width, 2 });
            return 0;
        }
        case FRAME_MSG_MEASURE:
            ((const FrameMsgMeasure *)data)->answer->h = LINE + 6;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Party list
//===========================================================================
const uint32_t PLIST_MSG_REBUILD = 70;
const uint32_t PLIST_MSG_SET     = 71;     // data: const uint32_t[2] {tournament, instance}
const uint32_t PLIST_MSG_FILTER  = 72;     // value

// Shows the parties of one instance. SET and FILTER merely record what to show, and nothing
// appears until REBUILD, so a sender can change several settings and pay for one rebuild.
class CAtnPartyList : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case PLIST_MSG_REBUILD:
                Rebuild();
                return 0;
            case PLIST_MSG_SET: {
                const uint32_t * words = (const uint32_t *)data;
                m_tournament = words[0];
                m_instance = words[1];
                // Removes the old instance's rows at once, so they are not left standing under the
                // new selection until the rebuild.
                Clear();
                AtnTourn t;
                // The header is told the type now because its second title depends on it. A
                // tournament that cannot be found counts as type 0 and gets the usual title.
                FrameSendMsg(Child(ATN_PLIST_CHILD_HEADER), 70,
                    (void *)(uintptr_t)(AtnTournFind(m_tournament, &t) ? t.type : 0), nullptr);
                return 0;
            }
            case PLIST_MSG_FILTER:
                // 0 pairs opponents, 1 lists the parties one by one; any non-zero value becomes 1.
                m_filter = data ? 1 : 0;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        // The frame list is the page inside the view. Categories are added to that page, which
        // List() looks up, and not to the view itself.
        const CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
        FrameCreate(m_frameId, 0x20000, ATN_PLIST_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
        FrameShow(CreateText(m_frameId, ATN_PLIST_CHILD_EMPTY, 0x300), false);
        FrameCreate(m_frameId, 0, ATN_PLIST_CHILD_HEADER, AtnPartyHeaderProc, nullptr, nullptr);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float header = LINE + 6;
        FrameSetRect(Child(ATN_PLIST_CHILD_HEADER), { 0, layout.height - header }, { layout.width, header });
        // View and empty text share one rectangle below the header; Rebuild shows exactly one of
        // them.
        const float h = layout.height > header ? layout.height - header : 0;
        FrameSetRect(Child(ATN_PLIST_CHILD_VIEW), { 0, 0 }, { layout.width, h });
        FrameSetRect(Child(ATN_PLIST_CHILD_EMPTY), { 0, 0 }, { layout.width, h });
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId List () const { return CtlViewGetPage(Child(ATN_PLIST_CHILD_VIEW)); }
    void Clear () {
        FrameSendMsg(List(), CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    }
    // Finds the category by its item id, kind + 1, or creates it. Title and fold state are set at
    // creation alone, which is enough because Rebuild clears the list first and so each category
    // is made with the current state.
    FrameId Category (uint32_t kind, uint32_t state) {
        FrameId category = CtlFrameListGetItemFrameId(List(), kind + 1);
        if (!category) {
            category = CtlFrameListAddItem(List(), 0, kind + 1, UiCtlInstanceProc<CAtnPartyCategory>, nullptr);
            const uint32_t words[2] = { kind, state };
            FrameSendMsg(category, CATEGORY_MSG_KIND, (void *)words, nullptr);
        }
        return category;
    }
    void Add (uint32_t kind, uint32_t state, const std::vector<AtnParty> & parties, bool paired) {
        // The standing leaves out the parties whose flag is 0 before pairing: their
        // opponents stand alone, and the pairs that remain alternate from the first.
        const bool standing = kind == 1;
        // Works on a copy because the opponents are altered for pairing, while the rows are filled
        // from the untouched parties. Both vectors keep the same order, so an index from one is
        // valid in the other.
        std::vector<AtnParty> listed = parties;
        for (AtnParty & party : listed)
            if (standing && !party.flag)
                party.opponent = ATN_OPPONENT_NONE;
        std::vector<AtnRow> rows;
        if (paired)
            rows = AtnPairParties(listed);
        else
            for (unsigned i = 0; i < parties.size(); ++i)
                rows.push_back({ i, 4 });
        // Created before the rows are filtered, so the category and its header appear even if no
        // party qualifies.
        const FrameId category = Category(kind, state);
        for (const AtnRow & r : rows) {
            // A party with flag 0 is left out of the standing here, after pairing. If A faces B
            // and B's flag is 0, B has lost its opponent in the copy, so A comes out alone and B
            // is skipped.
            if (standing && !parties[r.index].flag)
                continue;
            // The index stays the one in the full list, so skipped parties leave gaps in the
            // numbers that rows report.
            RowParam row = { state, kind, r.position, r.index, parties[r.index] };
            FrameSendMsg(category, CATEGORY_MSG_ADD, &row, nullptr);
        }
    }
    void Rebuild ();

    uint32_t m_tournament = 0;
    uint32_t m_instance = 0;
    uint32_t m_filter = 0;
};

// Reads all parties again and builds the categories from nothing. The list is always cleared, so
// with an unknown tournament or no instance it ends up showing the empty text.
void CAtnPartyList::Rebuild () {
    Clear();
    AtnTourn t;
    std::vector<AtnParty> parties;
    uint32_t state = 0;
    if (AtnTournFind(m_tournament, &t) && m_instance) {
        state = AtnTournGetState(t);
        const uint32_t count = MissionCliTournGetMatchCount(m_tournament, m_instance);
        for (uint32_t i = 0; i < count; ++i) {
            const MissionCliTournMatch * match = MissionCliTournGetMatch(m_tournament, m_instance, i);
            if (!match) {
                LogMsg(2, "Tournament %u instance %u: party %u of %u is missing", m_tournament, m_instance, i, count);
                // Stops at the first party that is not there and shows those read so far.
                break;
            }
            parties.push_back(AtnPartyRead(*match));
        }
    }
    if (!parties.empty()) {
        // State 0 gives a bare list, 1 the standing, 2 the standing followed by all parties
        // unpaired, and any other state all parties. Where pairing applies, the filter turns it
        // off.
        switch (state) {
            case 0:
                Add(0, state, parties, false);
                break;
            case 1:
                Add(1, state, parties, !m_filter);
                break;
            case 2:
                Add(1, state, parties, !m_filter);
                Add(2, state, parties, false);
                break;
            default:
                Add(2, state, parties, !m_filter);
                break;
        }
    }
    FrameShow(Child(ATN_PLIST_CHILD_VIEW), !parties.empty());
    FrameShow(Child(ATN_PLIST_CHILD_EMPTY), parties.empty());
    // The text follows the state, which is still 0 when no tournament or instance was found; that
    // case shows the sign-up wording too.
    if (parties.empty())
        CtlTextSetCodedText(Child(ATN_PLIST_CHILD_EMPTY), TextFromId(state == 0 ? TEXT_EMPTY_SIGNUP : TEXT_EMPTY));
    FrameInvalidateLayout(m_frameId);
}

//===========================================================================
// Parties page
//===========================================================================
//===========================================================================
// The filter menu's face: a 24 x 24 button showing what the list shows (its message 90
// {filter}) over its background, lit under the mouse. Its three image lists are cut as
// the class registers.
//===========================================================================
const float    FACE_SIZE            = 24;

// The icons: 24 x 24 of art 64 x 32 (paired, all); the backs: three of art 64 x 64
// (disabled, pushed, at rest).
UiArtClassImageList s_faceIcons({ 283990, GR_FORMAT_ARGB8888, 7, 0, { 24, 24 }, { 64, 32 }, ATN_FILTER_FACE_ICONS });
UiArtClassImageList s_faceBacks({ 293022, GR_FORMAT_ARGB8888, 7, 0, { 24, 24 }, { 64, 64 }, 3 });
UiArtClassImageList s_faceHighlight(UI_ART_HIGHLIGHT_IMAGES);

// Draws the button of the filter menu. The page sets it through ATN_FILTER_FACE_MSG_SET; the face
// itself does not react to a choice in the menu.
class CAtnFilterFace : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        if (UiArtClassImageListMsg(hdr, { &s_faceIcons, &s_faceBacks, &s_faceHighlight }))
            return 0;
        return FrameDefProc(hdr, data, result);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // The art is the face: no button background, no insets.
            case FRAME_MSG_CONTENT:
                // Selector 0 is answered here so that no base content is added under the art;
                // other selectors go on to the base class.
                if (data && ((const FrameMsgContent *)data)->selector == 0)
                    return 0;
                break;
            case FRAME_MSG_INSETS:
                if (result) {
                    *(FrameRectF *)result = { 0, 0, 0, 0 };
                    return 0;
                }
                break;
            case FRAME_MSG_MEASURE:
                *((const FrameMsgMeasure *)data)->answer = { FACE_SIZE, FACE_SIZE };
                return 0;
            case ATN_FILTER_FACE_MSG_SET:
                // Reduced to 0 or 1 because the value is used directly as the index into the two
                // icons.
                m_filter = (uint32_t)(uintptr_t)data ? 1 : 0;
                FrameInvalidateContent(m_frameId);
                return 0;
            case ATN_FILTER_FACE_MSG_GET:
                if (result)
                    *(uint32_t *)result = m_filter;
                return 0;
            case FRAME_MSG_MOUSE_OVER:
                // The highlight is drawn according to where the mouse is, so the face has to be
                // rendered again when that changes. The message then goes on to the base class,
                // which still needs it.
                FrameInvalidateContent(m_frameId);
                break;
            case FRAME_MSG_RENDER: {
                // The base class handles the render message first, and the images are added after
                // it.
                UiCtlInstance::OnMsg(hdr, data, result);
                const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
                // Render messages name the layers they want as bits. Background and icon go to
                // layer 0 in that order, so that the icon comes after its background.
                if (render.layers & 1) {
                    // Starts at 0, so an unanswered question counts as not pushed. A disabled face
                    // shows image 0 whatever the answer is.
                    uint32_t pushed = 0;
                    FrameSendMsg(m_frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
                    if (s_faceBacks)
                        FrameContentAddImage(m_frameId, s_faceBacks, !FrameIsEnabled(m_frameId) ? 0 : pushed ? 1 : 2,
                            render.frame, 0, nullptr);
                    if (s_faceIcons)
                        FrameContentAddImage(m_frameId, s_faceIcons, m_filter, render.frame, 0, nullptr);
                }
                if (s_faceHighlight && FrameIsMouseOver(m_frameId) && (render.layers & (1u << FACE_LAYER_HIGHLIGHT))) {
                    const FrameSizeF dims = FrameImageListGetDims(s_faceHighlight);
                    // Centres the highlight and lets it overhang: one 32 wide on the 24 wide face
                    // would run from -4 to 28.
                    const float x = (render.width - dims.w) / 2, y = (render.height - dims.h) / 2;
                    FrameContentAddImage(m_frameId, s_faceHighlight, 0, { x, y, x + dims.w, y + dims.h },
                        FACE_LAYER_HIGHLIGHT, nullptr);
                }
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    static const unsigned FACE_LAYER_HIGHLIGHT = 8;
    uint32_t m_filter = 0;
};

// Offers each message to the button procedure first and then to the class message handler of T;
// whichever takes it ends the chain. The button base is what lets the face ask itself
// CTLBTN_MSG_IS_PUSHED, for which it has no case of its own.
template <class T>
bool FaceBase (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (UiCtlBasePre<CtlBtnProc>(hdr, data, result, answer))
        return true;
    return UiCtlClassMsgPre<T>(hdr, data, result, answer);
}

// The page around detail and list. User choices are passed to the parent as notifications and
// change nothing here; the parent answers with ATN_PARTIES_MSG messages, and those update the
// members and children. SET has to come before INSTANCE, which passes the stored tournament on,
// and CHANGED is what makes the list rebuild.
class CAtnViewParties : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void OnCreate (void *) override;
    void OnChildNotify (void * data) override;
    void OnLayout (void * data) override;

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void FillInstances (const AtnTourn & t);
    bool Gone ();

    uint32_t m_tournament = 0;
    uint32_t m_instance = 0;
    // The instance count, after the cap, and the state below describe what the drop list was last
    // filled for; ATN_PARTIES_MSG_TOURN compares against them.
    uint32_t m_instances = 0;
    uint32_t m_state = 4;
};

void CAtnViewParties::OnCreate (void *) {
    CreateText(m_frameId, ATN_PARTIES_CHILD_TITLE, 0x80100);
    FrameCreate(m_frameId, 0x100, ATN_PARTIES_CHILD_DROP, UiCtlDropListProc, nullptr, nullptr);
    // The menu uses the face as its button. ATN_PARTIES_MSG_FILTER later gets that frame back from
    // the menu to change its icon.
    const UiCtlDropMenuParam menu = { AtnFilterFaceProc, nullptr };
    FrameCreate(m_frameId, 0x100, ATN_PARTIES_CHILD_FILTER, UiCtlDropMenuProc, (void *)&menu, nullptr);
    const CtlBtnCreateParam back = { TextFromId(TEXT_BACK) };
    FrameCreate(m_frameId, BUTTON_STYLES, ATN_PARTIES_CHILD_BACK, UiCtlBtnProc, (void *)&back, nullptr);
    const CtlBtnCreateParam close = { TextFromId(TEXT_CLOSE) };
    FrameCreate(m_frameId, BUTTON_STYLES, ATN_PARTIES_CHILD_CLOSE, UiCtlBtnProc, (void *)&close, nullptr);
    FrameCreate(m_frameId, 0, ATN_PARTIES_CHILD_LIST, UiCtlInstanceProc<CAtnPartyList>, nullptr, nullptr);
    FrameCreate(m_frameId, 0x100, ATN_PARTIES_CHILD_DETAIL, AtnTournDetailProc, nullptr, nullptr);
}

// Refills the drop list and records the count and state it was filled for. Clearing loses the
// selection, so the current instance is selected again at the end.
void CAtnViewParties::FillInstances (const AtnTourn & t) {
    const FrameId drop = Child(ATN_PARTIES_CHILD_DROP);
    FrameSendMsg(drop, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    m_instances = t.instances < MAX_INSTANCES ? t.instances : MAX_INSTANCES;
    m_state = AtnTournGetState(t);
    const uint32_t own = AtnTournGetPlayerInstance(t.id);
    for (uint32_t i = 1; i <= m_instances; ++i) {
        // During sign-up all instances get the same wording; after it the player's own instance is
        // marked by a different text.
        const uint32_t text = m_state == 0 ? TEXT_INSTANCE_SIGNUP : i == own ? TEXT_INSTANCE_OWN : TEXT_INSTANCE;
        // Instances are numbered from 1 while list positions start at 0, so instance 3 is selected
        // as position 2. The check below keeps an unset or vanished instance from being selected.
        CtlDropListAddItem(drop, TextEncode(text, TEXT_PARAM_NUM_FIRST, i, 0), i);
    }
    FrameShow(drop, m_instances != 0);
    if (m_instance >= 1 && m_instance <= m_instances)
        FrameSendMsg(drop, CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)(m_instance - 1), nullptr);
    // In state 0 the list is not paired at all, so the filter would have no effect and is hidden.
    FrameShow(Child(ATN_PARTIES_CHILD_FILTER), m_state != 0 && m_instances != 0);
    FrameInvalidateLayout(m_frameId);
}

// A tournament that went away sends the window back, or closes it when it was opened for
// that tournament alone.
bool CAtnViewParties::Gone () {
    AtnTourn t;
    if (AtnTournFind(m_tournament, &t))
        return false;
    // Whether the back button is shown is the record of how the window was opened;
    // ATN_PARTIES_MSG_BACK sets it.
    FrameNotifyParent(m_frameId, FrameIsShown(Child(ATN_PARTIES_CHILD_BACK)) ? ATN_PARTIES_NOTIFY_BACK
                                                                            : ATN_PARTIES_NOTIFY_CLOSE, 0, 0);
    return true;
}

uint32_t CAtnViewParties::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case ATN_PARTIES_MSG_SET: {
            m_tournament = (uint32_t)(uintptr_t)data;
            FrameSendMsg(Child(ATN_PARTIES_CHILD_DETAIL), ATN_DETAIL_MSG_SET, data, nullptr);
            // The detail's SET just stores the id, so its REBUILD has to follow.
            FrameSendMsg(Child(ATN_PARTIES_CHILD_DETAIL), ATN_DETAIL_MSG_REBUILD, nullptr, nullptr);
            AtnTourn t;
            if (AtnTournFind(m_tournament, &t))
                FillInstances(t);
            return 0;
        }
        case ATN_PARTIES_MSG_INSTANCE: {
            m_instance = (uint32_t)(uintptr_t)data;
            // Instances start at 1. A 0 would make the list show nothing and would wrap around in
            // the position m_instance - 1 below.
            if (!m_instance) {
                LogMsg(2, "Tournament parties: instance 0 asked for: instance 1 shown");
                m_instance = 1;
            }
            // The drop list may not hold this instance, for example before it has been filled. The
            // number is kept and sent to the list all the same, and FillInstances selects it once
            // it is in range.
            if (m_instance <= m_instances)
                FrameSendMsg(Child(ATN_PARTIES_CHILD_DROP), CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)(m_instance - 1),
                    nullptr);
            const uint32_t words[2] = { m_tournament, m_instance };
            // The list takes the instance and empties itself; its rows come back with
            // ATN_PARTIES_MSG_CHANGED.
            FrameSendMsg(Child(ATN_PARTIES_CHILD_LIST), PLIST_MSG_SET, (void *)words, nullptr);
            return 0;
        }
        case ATN_PARTIES_MSG_FILTER: {
            const uint32_t filter = data ? 1 : 0;
            // Saves the choice as a preference, then brings the three places that depend on it
            // into line: the face's icon, the menu's tooltip and the list.
            PrefSetValue(ATN_PREF_FILTER, filter);
            // Stays 0 if the menu does not give a button, and the icon is then left alone.
            FrameId face = 0;
            FrameSendMsg(Child(ATN_PARTIES_CHILD_FILTER), UI_CTLMENU_MSG_BUTTON, nullptr, &face);
            if (face)
                FrameSendMsg(face, ATN_FILTER_FACE_MSG_SET, (void *)(uintptr_t)filter, nullptr);
            // The menu's tooltip names what the list shows now.
            const CodedString * tip = TextFromId(filter ? TIP_FILTER_ALL : TIP_FILTER_PAIRED);
            FrameSetTip(Child(ATN_PARTIES_CHILD_FILTER), 0, UiTipProc, tip,
                (StrLen(tip) + 1) * (unsigned)sizeof(wchar_t));
            // Stored by the list without a rebuild: the rows change with the next
            // ATN_PARTIES_MSG_CHANGED.
            FrameSendMsg(Child(ATN_PARTIES_CHILD_LIST), PLIST_MSG_FILTER, (void *)(uintptr_t)filter, nullptr);
            return 0;
        }
        case ATN_PARTIES_MSG_TOURN: {
            if (Gone())
                return 0;
            AtnTourn t;
            // Gone has just found this tournament, so the lookup is repeated here to get a filled
            // copy of it.
            AtnTournFind(m_tournament, &t);
            FrameSendMsg(Child(ATN_PARTIES_CHILD_DETAIL), ATN_DETAIL_MSG_REBUILD, nullptr, nullptr);
            // The drop list is refilled when its count or state has changed; otherwise its entries
            // and selection are left as they are.
            if (t.instances != m_instances || AtnTournGetState(t) != m_state)
                FillInstances(t);
            return 0;
        }
        case ATN_PARTIES_MSG_CHANGED: {
            if (Gone())
                return 0;
            AtnTourn t;
            AtnTournFind(m_tournament, &t);
            FrameSendMsg(Child(ATN_PARTIES_CHILD_LIST), PLIST_MSG_REBUILD, nullptr, nullptr);
            FrameSendMsg(Child(ATN_PARTIES_CHILD_DETAIL), ATN_DETAIL_MSG_REBUILD, nullptr, nullptr);
            // Of the titles, 73505 is the one that takes the round's display name as a parameter;
            // the others are used as they stand.
            const uint32_t title = AtnTitleText(t.period);
            CtlTextSetCodedText(Child(ATN_PARTIES_CHILD_TITLE), title == 73505
                ? TextEncode(title, TEXT_PARAM_CODED_FIRST, DisplayName(t), 0) : TextFromId(title));
            return 0;
        }
        case ATN_PARTIES_MSG_BACK:
            // Besides showing the button this decides what Gone does: with it the window goes
            // back, without it the window closes.
            FrameShow(Child(ATN_PARTIES_CHILD_BACK), data != nullptr);
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

void CAtnViewParties::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    switch (notify.childCode) {
        case ATN_PARTIES_CHILD_BACK:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, ATN_PARTIES_NOTIFY_BACK, 0, 0);
            break;
        case ATN_PARTIES_CHILD_CLOSE:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, ATN_PARTIES_NOTIFY_CLOSE, 0, 0);
            break;
        case ATN_PARTIES_CHILD_DROP:
            // The value is a position from 0, checked against the filled count and turned into an
            // instance from 1. m_instance is not touched here; it changes when the parent sends
            // ATN_PARTIES_MSG_INSTANCE.
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN && notify.value1 < m_instances)
                FrameNotifyParent(m_frameId, ATN_PARTIES_NOTIFY_INSTANCE, notify.value1 + 1, 0);
            break;
        case ATN_PARTIES_CHILD_FILTER:
            // The menu's list exists while it is open: its two entries go in as it opens.
            if (notify.notifyId == UI_CTLMENU_NOTIFY_OPENED && FrameGetChild(notify.childId, UI_CTLMENU_CHILD_LIST)) {
                // Each entry is a value and its text. The value comes back in the chosen
                // notification and goes to the parent as the filter: 1 lists all, 0 pairs
                // opponents.
                const uint32_t entries[2][2] = { { 1, TEXT_FILTER_ALL }, { 0, TEXT_FILTER_PAIRED } };
                for (const auto & entry : entries) {
                    const UiCtlDropMenuItem item = { entry[0], { nullptr, nullptr, nullptr, TextFromId(entry[1]) } };
                    FrameSendMsg(notify.childId, UI_CTLMENU_MSG_ADD, (void *)&item, nullptr);
                }
            }
            else if (notify.notifyId == UI_CTLMENU_NOTIFY_CHOSEN)
                FrameNotifyParent(m_frameId, ATN_PARTIES_NOTIFY_FILTER, notify.value1 ? 1 : 0, 0);
            break;
        default:
            break;
    }
}

void CAtnViewParties::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    // The top strip holds title, drop list and filter menu, the bottom strip the two buttons, with
    // y counted from the bottom. At 600 by 400 top is 376, the filter starts at 576, the drop list
    // at 416, and the title takes the 416 to its left.
    const float top = layout.height - LINE;
    FrameSetRect(Child(ATN_PARTIES_CHILD_FILTER), { layout.width - LINE, top }, { LINE, LINE });
    FrameSetRect(Child(ATN_PARTIES_CHILD_DROP), { layout.width - LINE - 160, top }, { 160, LINE });
    FrameSetRect(Child(ATN_PARTIES_CHILD_TITLE), { 0, top }, { layout.width > LINE + 160 ? layout.width - LINE - 160 : 0, LINE });
    FrameSetRect(Child(ATN_PARTIES_CHILD_BACK), { 0, 0 }, { BUTTON_WIDTH, LINE });
    FrameSetRect(Child(ATN_PARTIES_CHILD_CLOSE), { layout.width - BUTTON_WIDTH, 0 }, { BUTTON_WIDTH, LINE });
    FrameSizeF detail = {};
    // Measured at the full width, since the detail's height depends on how its lines wrap.
    FrameMeasure(Child(ATN_PARTIES_CHILD_DETAIL), &detail, { layout.width, 0 });
    // The detail gets no more than half of top, so that long texts cannot crowd out the list. At a
    // height of 400 that is 188 at most, which leaves the list from 212 to 376, 164 high.
    const float detailH = detail.h < top / 2 ? detail.h : top / 2;
    FrameSetRect(Child(ATN_PARTIES_CHILD_DETAIL), { 0, LINE }, { layout.width, detailH });
    const float bottom = LINE + detailH;
    // The list takes what remains, and its height is held at 0 when the window is too low for
    // both.
    FrameSetRect(Child(ATN_PARTIES_CHILD_LIST), { 0, bottom }, { layout.width, top > bottom ? top - bottom : 0 });
}

} // namespace

uint32_t AtnTournDetailProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAtnTournDetail>(hdr, data, result);
}

uint32_t AtnViewPartiesProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAtnViewParties>(hdr, data, result);
}

uint32_t AtnFilterFaceProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The second argument puts FaceBase in front of the instance, which is how the face becomes a
    // button and gets its class messages; the two procedures above use the default base.
    return UiCtlInstanceProc<CAtnFilterFace, FaceBase<CAtnFilterFace>>(hdr, data, result);
}
