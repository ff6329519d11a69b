// The message of the day (see account.h): entries of the message-of-the-day file chosen
// by flag tokens, the dated notices of the year and the weekly rotations' entries, as a
// list of items that open and close.
//
// The file comes from the login server: its tokens, texts and links are outside data.
// An unknown token drops only its entry; a link opens only as a web address.
#include "vd/ui/account/account.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/rtl/tokentable.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/const/constmission.h"
#include "vd/const/consttime.h"
#include "vd/const/constui.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/ui.h"

namespace {

//===========================================================================
// Flag tokens and the viewer's mask
//===========================================================================
const TokenRow s_flagTokens[] = {
    { L"LangEnglish", 0x1 },      { L"LangKorean", 0x2 },       { L"LangFrench", 0x4 },
    { L"LangGerman", 0x8 },       { L"LangItalian", 0x10 },     { L"LangSpanish", 0x20 },
    { L"LangCHT", 0x40 },         { L"LangCHS", 0x80 },         { L"LangJPN", 0x100 },
    { L"LangPolish", 0x200 },     { L"LangRussian", 0x400 },    { L"LocAmerica", 0x10000 },
    { L"LocKorea", 0x20000 },     { L"LocEurope", 0x40000 },    { L"LocCHT", 0x80000 },
    { L"LocJPN", 0x100000 },      { L"LocCHS", 0x200000 },      { L"LocCHN", 0x400000 },
};
const unsigned MOTD_FLAG_TOKENS = 18;
static_assert(ARRSIZE(s_flagTokens) == MOTD_FLAG_TOKENS, "s_flagTokens holds the 18 flag tokens");

// Lets the token table be initialised by a constructor, so that the static in FlagTokens is set up
// once, on first use, before anyone can match against it.
struct FlagTable {
    CTokenTable table;
    FlagTable () { table.Init(ARRSIZE(s_flagTokens), s_flagTokens); }
};
const CTokenTable & FlagTokens () {
    static const FlagTable s_table;
    return s_table.table;
}

// The bit of territory 0. Shifted by the territory number it has to line up with the Loc rows of
// s_flagTokens: territory 2 gives 0x40000, the LocEurope flag.
const uint32_t TERRITORY_BIT = 0x10000;
const unsigned MASK_BITS     = 16;     // of each half: languages low, territories high

//===========================================================================
// Dated notices and the weekly rotations
//===========================================================================
struct NoticeRow {
    unsigned fromMonth, fromDay, fromHour;
    unsigned untilMonth, untilDay, untilHour;     // month 13: January of the next year
    TextId   header, body;
};
// A row's index is its bit in the mask from MotdNoticesAt, which limits the table to 32 rows, and
// also its place in the list. Windows are computed for the current year only, so the notice that
// spans the new year has two rows with the same texts: one from December into month 13, one for
// the first days of January.
const NoticeRow s_notices[] = {
    { 1, 24, 20,   2, 7, 20,    99835, 99836 },
    { 6, 20, 19,   7, 4, 19,    99845, 99846 },
    { 10, 11, 19,  11, 2, 20,   99855, 99856 },
    { 12, 12, 20,  13, 2, 20,   99859, 99860 },
    { 1, 1, 0,     1, 2, 20,    99859, 99860 },
    { 3, 7, 19,    3, 21, 19,   99837, 99838 },
    { 4, 1, 7,     4, 2, 7,     99839, 99840 },
    { 4, 3, 19,    4, 17, 19,   99841, 99842 },
    { 4, 15, 19,   5, 6, 19,    99843, 99844 },
    { 7, 17, 19,   7, 31, 19,   99847, 99848 },
    { 8, 18, 19,   9, 1, 19,    99849, 99850 },
    { 9, 6, 19,    9, 20, 19,   99851, 99852 },
    { 10, 1, 7,    11, 1, 8,    99853, 99854 },
    { 11, 14, 20,  11, 28, 20,  99857, 99858 },
};
static_assert(ARRSIZE(s_notices) == MOTD_NOTICES, "s_notices out of step with MOTD_NOTICES");

// One week's entry: value is compared with what the rotation reports for the current week, so the
// order of the rows doesn't matter.
struct RotationRow {
    uint32_t value;
    TextId   header, body;
};
const RotationRow s_rotationA[] = {
    { 24, 100075, 100076 },  { 12, 100069, 100070 },  { 25, 100073, 100074 },
    { 23, 100081, 100082 },  { 128, 100085, 100086 }, { 129, 100079, 100080 },
    { 130, 100071, 100072 }, { 131, 100077, 100078 }, { 132, 100083, 100084 },
};
const RotationRow s_rotationB[] = {
    { 28, 100057, 100058 },  { 9, 100065, 100066 },   { 14, 100063, 100064 },
    { 92, 100067, 100068 },  { 6, 100059, 100060 },   { 30, 100061, 100062 },
};

const int64_t DAY_SECONDS = 86400;

// Days from 2001-01-01 to the first of a month (month 13: January of the next year).
int64_t DaysTo (unsigned year, unsigned month) {
    // Month 13 becomes January of the following year, so DaysTo(2001, 13) is 365, the same as
    // DaysTo(2002, 1).
    if (month > 12) {
        ++year;
        month -= 12;
    }
    int64_t days = 0;
    // Whole years come first, then the months already finished. For March 2004 that is 3 * 365 =
    // 1095 days, plus 31 for January and 29 for a leap February: 1155.
    for (unsigned y = 2001; y < year; ++y)
        days += (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
    static const unsigned s_monthDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // The leap day is added only once February has passed, so January and February dates of a leap
    // year don't get it.
    for (unsigned m = 1; m < month; ++m)
        days += s_monthDays[m - 1] + (m == 2 && leap ? 1 : 0);
    return days;
}

// Days count from 1, hence the subtraction. 2 January 2001 at 3:00 is (0 + 2 - 1) * 86400 + 3 *
// 3600 = 97200.
int64_t SecondsAt (unsigned year, unsigned month, unsigned day, unsigned hour) {
    return (DaysTo(year, month) + day - 1) * DAY_SECONDS + hour * 3600;
}

// The first second of a year already belongs to it: 365 * 86400 = 31536000 gives 2002, one second
// less gives 2001. Negative times would also give 2001, so MotdNoticesAt turns them away first.
unsigned YearOf (int64_t seconds) {
    unsigned year = 2001;
    while (seconds >= DaysTo(year + 1, 1) * DAY_SECONDS)
        ++year;
    return year;
}

//===========================================================================
// An item
//===========================================================================
const uint32_t HEADER_STYLES   = 0x300;
const uint32_t BODY_STYLES     = 0x301;
const uint32_t TEXT_OPTIONS    = 272;
const uint32_t HEADER_COLOR_6  = 0xFFFFFFFF;
const uint32_t HEADER_COLOR    = 0xFFF0F0F0;
const unsigned HEADER_STYLE_6  = 1;
const unsigned HEADER_STYLE    = 7;
const unsigned LANGUAGE_6      = 6;
const unsigned CURSOR_LINK     = 1;
// Header and body are both measured against this width, whatever width the item is given.
const float    ITEM_WIDTH      = 310;
const float    ITEM_INSET      = 20;
const float    BUTTON_SIZE     = 16;
const float    BUTTON_DROP     = 13;
const uint32_t FILE_CLICK      = 175330;
const unsigned LINK_CHARS      = 256;

// A text id takes precedence over the string, and a null string becomes an empty one. Strings from
// the file go in as a literal parameter of an encoded text, since the text controls expect coded
// strings.
const CodedString * ItemText (const wchar_t text[], TextId id) {
    if (id != TEXT_ID_NONE)
        return TextFromId(id);
    return TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text ? text : L"", 0);
}

// An entry with a header, a body and an expand button. Whether it is open is held in m_expanded
// alone; measuring and layout follow it, and Toggle brings the body's visibility and the button's
// mark into line with it.
class CMotdItem : public UiCtlInstance {
public:
    bool m_expanded = false;

    void OnCreate (void * data) override {
        // The data is read only here and not kept; the panel builds it on its stack for the time
        // of the call.
        const MotdItemData * item = *(const MotdItemData * const *)data;
        ASSERT(item);
        const FrameId frame = m_frameId;
        const bool language6 = TextGetLanguage() == LANGUAGE_6;
        const wchar_t * header = ItemText(item->header, item->headerId);
        const FrameId headerText = FrameCreate(frame, HEADER_STYLES, MOTD_ITEM_CHILD_HEADER, CtlTextMlProc, &header,
            nullptr);
        FrameSetTextStyle(headerText, language6 ? HEADER_STYLE_6 : HEADER_STYLE);
        uint32_t color = language6 ? HEADER_COLOR_6 : HEADER_COLOR;
        // The colour is passed by address, whereas the draw flags in the next message travel in
        // the pointer value itself.
        FrameSendMsg(headerText, CTL_TEXTML_MSG_TEXT_COLOR, &color, nullptr);
        FrameSendMsg(headerText, CTL_TEXTML_MSG_DRAW_FLAGS, (void *)(uintptr_t)TEXT_OPTIONS, nullptr);
        const wchar_t * body = ItemText(item->body, item->bodyId);
        const FrameId bodyText = FrameCreate(frame, BODY_STYLES, MOTD_ITEM_CHILD_BODY, CtlTextMlProc, &body, nullptr);
        // Hidden to match m_expanded, which starts out false.
        FrameShow(bodyText, false);
        const wchar_t * label = nullptr;
        const FrameId button = FrameCreate(frame, 0, MOTD_ITEM_CHILD_BUTTON, UiCtlBtnExpandProc, &label, nullptr);
        FrameSetCursor(headerText, CURSOR_LINK);
        FrameSetCursor(button, CURSOR_LINK);
        // An entry that starts open goes through Toggle like a click, which keeps flag, body and
        // button in step. It has to come last, because Toggle needs the body and the button to
        // exist.
        if (item->expanded)
            Toggle();
    }

    void Toggle () {
        wchar_t click[FILE_ID_MAX_PATH];
        FileIdToPath(FILE_CLICK, click);
        UiPlaySound(click, false);
        // The flag changes before the layout update, because OnMeasure and OnLayout read it to
        // decide whether the body takes up space.
        m_expanded = !m_expanded;
        FrameShow(FrameGetChild(m_frameId, MOTD_ITEM_CHILD_BODY), m_expanded);
        FrameUpdateLayout(m_frameId);
        FrameSendMsg(FrameGetChild(m_frameId, MOTD_ITEM_CHILD_BUTTON), CTLBTN_MSG_SET_CHECKED,
            (void *)(uintptr_t)m_expanded, nullptr);
    }

    // Asks the text control for the parameter attached to the clicked anchor and, if there is
    // none, takes the anchor's own text as the address. Either way the result must pass
    // MotdIsOpenableUrl before it is opened.
    void OpenLink (FrameId body, uint32_t anchor) {
        // Zeroed so that an unanswered query leaves an empty string, which is what triggers the
        // second query.
        wchar_t target[LINK_CHARS] = {};
        CtlTextMlAnchorQuery query = { anchor, LINK_CHARS };
        FrameSendMsg(body, CTL_TEXTML_MSG_ANCHOR_PARAM, &query, target);
        if (!target[0])
            FrameSendMsg(body, CTL_TEXTML_MSG_ANCHOR_TEXTS, &query, target);
        target[LINK_CHARS - 1] = 0;
        // The log line takes at most 64 characters of the refused target, so a long link can't
        // flood it.
        if (!MotdIsOpenableUrl(target)) {
            // The file decides the link: only a web address leaves the game.
            LogMsgW(2, L"Message-of-the-day link not opened: '%.64s'", target);
            return;
        }
        UiOpenUrlW(target);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case MOTD_ITEM_CHILD_BUTTON:
                if (notify.notifyId == FRAME_NOTIFY_CLICKED)
                    Toggle();
                break;
            case MOTD_ITEM_CHILD_HEADER:
                // A click on the header may arrive from the frame or from the text control, and
                // both mean the same.
                if (notify.notifyId == FRAME_NOTIFY_CLICKED || notify.notifyId == CTL_TEXTML_NOTIFY_CLICKED)
                    Toggle();
                break;
            case MOTD_ITEM_CHILD_BODY:
                // A click in the body concerns a link, not the item, so it never closes the entry;
                // value1 is the anchor that was clicked.
                if (notify.notifyId == CTL_TEXTML_NOTIFY_CLICKED)
                    OpenLink(notify.childId, (uint32_t)notify.value1);
                break;
            default:
                break;
        }
    }

    // Sizes start at zero, so a missing child counts as taking no space. The body is measured even
    // while hidden; the callers use its size only when the item is open.
    void Measure (FrameSizeF * header, FrameSizeF * body, float height) {
        *header = { 0, 0 };
        *body = { 0, 0 };
        if (const FrameId child = FrameGetChild(m_frameId, MOTD_ITEM_CHILD_HEADER))
            FrameMeasure(child, header, { ITEM_WIDTH, height });
        if (const FrameId child = FrameGetChild(m_frameId, MOTD_ITEM_CHILD_BODY))
            FrameMeasure(child, body, { ITEM_WIDTH, height });
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Without an area there is nothing to arrange, and the height would be a useless limit for
        // measuring the texts.
        if (!layout.width || !layout.height)
            return;
        FrameSizeF header, body;
        Measure(&header, &body, layout.height);
        float y = 10;
        // The y axis points up, so the body lies at the bottom and the header above it. A body 50
        // high covers 10 to 60 and the header starts at 70, leaving a gap of 10; a closed item has
        // its header at 10.
        if (m_expanded) {
            FrameSetRect(FrameGetChild(m_frameId, MOTD_ITEM_CHILD_BODY), { ITEM_INSET, 10 }, body);
            y = body.h + ITEM_INSET;
        }
        FrameSetRect(FrameGetChild(m_frameId, MOTD_ITEM_CHILD_HEADER), { ITEM_INSET, y }, header);
        // Ties the button to the top of the header, not its bottom, so it stays beside the first
        // line of a long header. With a header 20 high at y 10, the button spans 17 to 33.
        FrameSetRect(FrameGetChild(m_frameId, MOTD_ITEM_CHILD_BUTTON), { 0, y + header.h - BUTTON_DROP },
            { BUTTON_SIZE, BUTTON_SIZE });
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF header, body;
        Measure(&header, &body, measure.height);
        // Must agree with OnLayout. A header 20 high needs 40 when closed, 10 above and 10 below;
        // with a body of 50 it needs 40 + 60 = 100, which is the header's top at 90 plus 10.
        float height = header.h + ITEM_INSET;
        if (m_expanded)
            height += body.h + 10;
        *measure.answer = { header.w, height };
    }
};

//===========================================================================
// The panel
//===========================================================================
const TextId   TEXT_ANNOUNCE    = 33250;
const unsigned ANNOUNCE_STYLE   = 8;
const uint32_t LIST_STYLES      = 0x20000;
const uint32_t FILE_PANEL_ART   = 192406;
const float    FADE_SECONDS     = 0.25f;
const uint32_t ART_OP           = 7;
const wchar_t  SECTION_CHAT_FILTER[] = L"ChatFilter";

// The panel keeps no list of its entries: Rebuild makes them all anew from the file, the date and
// the rotations whenever something they depend on changes. It can be seen only while there is
// something to show.
class CMotdPanel : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const FrameId frame = m_frameId;
        CtlTextCreateParam announce = { TextFromId(TEXT_ANNOUNCE) };
        const FrameId text = FrameCreate(frame, 0, MOTD_CHILD_ANNOUNCE, CtlTextProc, &announce, L"Announce");
        FrameSetTextStyle(text, ANNOUNCE_STYLE);
        // The view lays itself out from its first turn, before the login server's
        // selector lets the panel fill it: it has an (empty) page from the start.
        const FrameId view = FrameCreate(frame, LIST_STYLES, MOTD_CHILD_LIST, UiCtlViewProc, nullptr, L"List");
        CtlViewSetPageParams(view, { 0, CtlFrameListProc, nullptr });
        // Starts invisible; Rebuild fades it in once it has added at least one entry.
        FrameSetOpacity(frame, 0);
        FrameSubscribeMsg(frame, FRAME_MSG_FONT_SET);
        // Subscribed before the first Rebuild, which gives up while the login server's selector is
        // missing and then depends on a later event to run again.
        FrameSubscribeMsg(frame, FRAME_MSG_POSTED_EVENT);
        Rebuild();
        FrameSetName(frame, L"Motd");
    }

    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!(render.layers & 1))
            return;
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(FILE_PANEL_ART, path);
        FrameContentAddArtScaled(m_frameId, render.frame, path, { 128, 128 }, ART_OP, 0, 0, nullptr);
    }

    void OnInsets (void * result) override {
        *(FrameRectF *)result = { 16, 16, 16, 16 };
    }

    void OnFontChange (void *) override {
        Rebuild();
    }

    void OnNetEvent (void * data) override {
        const FrameMsgPostedEvent & posted = *(const FrameMsgPostedEvent *)data;
        // Other events are posted as well; only these two results with key 0 can change what the
        // panel has to show.
        if (posted.key == 0 && (posted.code == NET_RESULT_HELLO || posted.code == NET_RESULT_MOTD))
            Rebuild();
    }

    // n is both the item's code and the running count across all sources, so codes stay unique and
    // only the very first entry starts open.
    void Add (FrameId page, unsigned * n, const wchar_t header[], const wchar_t body[], TextId headerId,
        TextId bodyId) {
        MotdItemData item = { header, body, headerId, bodyId, *n == 0 };
        CtlFrameListAddItem(page, 0, *n, MotdItemProc, &item);
        ++*n;
    }

    void AddFileEntries (FrameId page, unsigned * n, uint32_t viewer) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(MOTD_FILE_ID, path);
        HProfile profile = ProfileCreate();
        // Without the file the panel still shows the notices and rotations, so this just closes
        // the profile and adds nothing.
        if (!ProfileAddFile(profile, path)) {
            ProfileClose(profile);
            return;
        }
        // The file has to be parsed before its sections can be listed.
        ProfileParsePending(profile);
        HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
        while (const wchar_t * section = ProfileSectionEnumNext(sections)) {
            // StrCmpI returns zero on a match. This section shares the file but isn't an entry, so
            // it's passed over.
            if (!StrCmpI(section, SECTION_CHAT_FILTER))
                continue;
            uint32_t exact, partial;
            // If either list of flags can't be read, the masks aren't used and the loop goes on to
            // the next section.
            if (!MotdParseFlags(ProfileGetString(profile, section, L"exact", L"", 0), &exact)
                || !MotdParseFlags(ProfileGetString(profile, section, L"partial", L"", 0), &partial))
                continue;
            if (!MotdIsShown(exact, partial, viewer))
                continue;
            // The strings come from the profile, so the item has to be created before the profile
            // is closed. The missing text ids make ItemText use these strings.
            Add(page, n, ProfileGetString(profile, section, L"header", L"", 0),
                ProfileGetString(profile, section, L"text", L"", 0), TEXT_ID_NONE, TEXT_ID_NONE);
        }
        ProfileSectionEnumClose(sections);
        ProfileClose(profile);
    }

    // Adds at most one entry, for the first row with the value; a value that isn't in the table
    // adds nothing.
    void AddRotation (FrameId page, unsigned * n, const RotationRow rows[], unsigned count, uint32_t value) {
        for (unsigned i = 0; i < count; ++i)
            if (rows[i].value == value) {
                // The dots are placeholders: ItemText ignores the strings when there is a text id.
                Add(page, n, L"...", L"...", rows[i].header, rows[i].body);
                return;
            }
    }

    // Fades out, starts a new page, fills it in a fixed order and fades back in. The items are
    // created again, so which of them the user had opened is forgotten and the first one is open
    // once more.
    void Rebuild () {
        const FrameId frame = m_frameId;
        FrameFade(frame, 1, 0, FADE_SECONDS, 0);
        uint32_t territory;
        if (NetCliGetMotdSelector(&territory) == -1)
            return;        // still connecting: network result 10 or 51 rebuilds
        const FrameId view = FrameGetChild(frame, MOTD_CHILD_LIST);
        // Starts over with a new page for the entries. The page must be fetched after this call,
        // not before, or the entries would go to the old one.
        CtlViewSetPageParams(view, { 0, CtlFrameListProc, nullptr });
        const FrameId page = CtlViewGetPage(view);
        if (!page)
            return;
        const uint32_t viewer = MotdViewerMask((int32_t)territory, TextGetLanguage());
        unsigned n = 0;
        // File entries come first, then the dated notices, then the two rotations, so the open
        // entry is one from the file if there is any.
        AddFileEntries(page, &n, viewer);
        const int64_t now = ConstTimeSecondsSince2001(TimeGetFileTime());
        const uint32_t notices = MotdNoticesAt(now);
        for (unsigned row = 0; row < MOTD_NOTICES; ++row)
            if (notices & (1u << row))
                Add(page, &n, L"...", L"...", s_notices[row].header, s_notices[row].body);
        AddRotation(page, &n, s_rotationA, ARRSIZE(s_rotationA), ConstCharGetWeeklyRotationA());
        AddRotation(page, &n, s_rotationB, ARRSIZE(s_rotationB), ConstCharGetWeeklyRotationB());
        // With no entries the panel stays faded out instead of showing an empty frame.
        if (n)
            FrameFade(frame, 0, 1, FADE_SECONDS, FRAME_FADE_FLAG_FROM_SOURCE);
    }
};

} // namespace

//===========================================================================
// Rules
//===========================================================================
bool MotdParseFlags (const wchar_t text[], uint32_t * mask) {
    // Turns blank-separated tokens into a mask. A null text is valid and asks for nothing. After a
    // failure the mask may still hold the bits of earlier tokens, so callers must not use it.
    ASSERT(mask);
    *mask = 0;
    if (!text)
        return true;
    const CTokenTable & tokens = FlagTokens();
    const wchar_t * cursor = text;
    // Each round takes one token and ORs its value in, so order and repeats don't matter:
    // "LangFrench LocEurope" gives 0x4 | 0x40000 = 0x40004.
    for (;;) {
        while (*cursor == L' ' || *cursor == L'\t')
            ++cursor;
        if (!*cursor)
            return true;
        wchar_t token[MOTD_TOKEN_CHARS + 1];
        unsigned length = 0;
        bool quoted = false;
        for (; *cursor; ++cursor) {
            // Quotes are dropped and only switch the meaning of blanks, which inside them belong
            // to the token. A quote that is never closed runs to the end of the text.
            if (*cursor == L'"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (*cursor == L' ' || *cursor == L'\t'))
                break;
            // Characters beyond the limit are consumed but not stored, so an overlong token can't
            // overrun the buffer and the next one still starts at the right place.
            if (length < MOTD_TOKEN_CHARS)
                token[length++] = *cursor;
        }
        token[length] = 0;
        // The match gets its own pointer because MatchPrefix takes it by address; token itself is
        // still needed for the log.
        const wchar_t * match = token;
        unsigned bit;
        if (!tokens.MatchPrefix(&match, &bit)) {
            LogMsgW(2, L"Unknown flag token '%s' in MotD file", token);
            return false;
        }
        *mask |= bit;
    }
}

// Builds the viewer's side of the comparison: one territory bit in the high half and one language
// bit in the low half. Territory 2 with language 0 gives 0x40000 | 0x1 = 0x40001, and territory -1
// counts as 0.
uint32_t MotdViewerMask (int32_t territory, unsigned language) {
    if (territory == -1)
        territory = 0;
    uint32_t mask = 0;
    // The limit also keeps the shift inside 32 bits. A territory outside it gets no bit, so
    // entries that require a territory don't match this viewer.
    if (territory >= 0 && territory < (int32_t)MASK_BITS)
        mask |= TERRITORY_BIT << territory;
    else
        LogMsg(2, "Message of the day: territory %d has no flag", territory);
    // A language of 16 or more would land among the territory bits, so it is left out.
    if (language < MASK_BITS)
        mask |= 1u << language;
    return mask;
}

// The viewer must have all the bits of exact and at least one of partial; a zero mask sets no
// condition. For viewer 0x40001, exact 0x1 with partial 0x50000 is shown, but exact 0x3 is not, as
// bit 0x2 is missing.
bool MotdIsShown (uint32_t exact, uint32_t partial, uint32_t viewer) {
    return (exact & viewer) == exact && (partial == 0 || (partial & viewer) != 0);
}

// Gives the window of a row that starts in the given year; the end may fall in the next. Row 3 for
// 2010 runs from 12 December 2010, 20:00, to 2 January 2011, 20:00.
void MotdNoticeWindow (unsigned row, unsigned year, int64_t * start, int64_t * end) {
    ASSERT(row < ARRSIZE(s_notices));
    ASSERT(year >= 2001);
    ASSERT(start && end);
    const NoticeRow & notice = s_notices[row];
    *start = SecondsAt(year, notice.fromMonth, notice.fromDay, notice.fromHour);
    *end = SecondsAt(year, notice.untilMonth, notice.untilDay, notice.untilHour);
}

// Sets bit n for each row n whose window contains the time; several can be open at once. On 1
// January at 10:00 row 3 of the new year is still months away and row 4 applies, so its bit 0x10
// is set.
uint32_t MotdNoticesAt (int64_t seconds) {
    if (seconds < 0)
        return 0;
    const unsigned year = YearOf(seconds);
    uint32_t rows = 0;
    for (unsigned row = 0; row < ARRSIZE(s_notices); ++row) {
        int64_t start, end;
        MotdNoticeWindow(row, year, &start, &end);
        // Both ends are exclusive: at the exact second of the start or the end the row isn't set.
        if (start < seconds && seconds < end)
            rows |= 1u << row;
    }
    return rows;
}

bool MotdIsOpenableUrl (const wchar_t url[]) {
    if (!url)
        return false;
    // StrCmpI returns nonzero for a difference, so this refuses a link that matches neither
    // scheme. Only the prefix is compared and case is ignored: "HTTPS:" passes, "file:" and an
    // empty link don't.
    if (StrCmpI(url, L"http:", 5) && StrCmpI(url, L"https:", 6))
        return false;
    // Control characters anywhere in the link refuse it as a whole; they aren't stripped.
    for (const wchar_t * c = url; *c; ++c)
        if (*c < 0x20 || *c == 0x7F)
            return false;
    return true;
}

uint32_t MotdPanelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CMotdPanel>(hdr, data, result);
}

uint32_t MotdItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CMotdItem>(hdr, data, result);
}
