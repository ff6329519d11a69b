// The character info panel (see uichinfo.h).
#include "vd/ui/char/uichinfo.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/const/constui.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/char/uichsummary.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

const uint32_t LINE_STYLE       = 0x300;
const unsigned NAME_TEXT_STYLE  = 8;
const float    LEFT_INSET       = 15;
const uint32_t PLACE_FLAGS      = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;   // 0x114

// Texts.
const TextId TEXT_LITERAL       = 8;
// Shown when neither profession counts.
const TextId TEXT_NO_PROFESSION = 3;
const TextId TEXT_LOCATION      = 455;
const TextId TEXT_ROLE_PLAYING  = 456;
const TextId TEXT_PVP           = 457;
const TextId TEXT_LEVEL         = 458;
const TextId TEXT_UNREADABLE    = 460;
const TextId TEXT_GUILD_HALL    = 511;
const TextId TEXT_PROFESSIONS   = 767;
// The grammatical gender appended to the lines: 10 for the sex bit set, else 11.
const TextId MARKER_SEX_SET     = 10;
const TextId MARKER_SEX_CLEAR   = 11;
const unsigned APPEARANCE_SEX   = 6;
const uint32_t CHAPTER_FIRST    = 1;
const uint32_t CHAPTER_LAST     = 5;

// Children in creation order, and the order of the lines.
const uint32_t s_createOrder[] = {
    UI_CHAR_INFO_CHILD_NAME, UI_CHAR_INFO_CHILD_PROFESSIONS, UI_CHAR_INFO_CHILD_KIND, UI_CHAR_INFO_CHILD_CHAPTER,
    UI_CHAR_INFO_CHILD_LEVEL, UI_CHAR_INFO_CHILD_LOCATION, UI_CHAR_INFO_CHILD_UNREADABLE,
};
// The lines that are shown only for a readable summary. The name is not among them because it
// stays up either way, and the unreadable line is always switched the opposite way.
const uint32_t s_detailChildren[] = {
    UI_CHAR_INFO_CHILD_CHAPTER, UI_CHAR_INFO_CHILD_LEVEL, UI_CHAR_INFO_CHILD_LOCATION,
    UI_CHAR_INFO_CHILD_PROFESSIONS, UI_CHAR_INFO_CHILD_KIND,
};

// Show reads the character's record once, sets the lines and keeps the few values the screen asks
// for. OnQuery answers from those members alone, so its answers always belong to the last summary
// shown and not to the record as it is now.
class CUiCharInfo : public UiCtlInstance {
public:
    void OnCreate (void * data) override;
    void OnLayout (void * data) override;
    void OnMeasure (void * data) override;
    uint32_t OnQuery (uint32_t msgId, void * result) const;
    void Show (const wchar_t name[]);

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void SetLine (uint32_t code, const CodedString * coded) { CtlTextSetCodedText(Child(code), coded); }
    void Layout (float width, float height, FrameSizeF * measured);

    wchar_t  m_characterName[NET_NAME_CHARS] = {};
    // Until a first character is shown the answers are the same as for an unreadable summary:
    // chapter -1, professions 11, flags 0.
    uint32_t m_chapter = UI_CHAR_INFO_CHAPTER_NONE;
    uint32_t m_flags = 0;
    uint32_t m_profPrimary = UI_CHAR_INFO_PROF_NONE;
    uint32_t m_profSecondary = UI_CHAR_INFO_PROF_NONE;
    TextId   m_locationText = 0;        // kept while a character names no location
};

void CUiCharInfo::OnCreate (void * data) {
    const wchar_t * name = data ? *(const wchar_t * const *)data : nullptr;
    const CtlTextCreateParam none = { nullptr };
    // All lines are made once and empty. Show later only changes their texts and hides or shows
    // them.
    for (uint32_t code : s_createOrder)
        FrameCreate(m_frameId, code == UI_CHAR_INFO_CHILD_UNREADABLE ? 0 : LINE_STYLE, code, CtlTextProc,
            (void *)&none, nullptr);
    FrameSetTextStyle(Child(UI_CHAR_INFO_CHILD_NAME), NAME_TEXT_STYLE);
    if (name)
        Show(name);
}

// Finds the record, unpacks its summary, switches the lines between details and the unreadable
// text, then fills them. It may be called any number of times, so whatever one character hid has
// to be shown again for the next.
void CUiCharInfo::Show (const wchar_t name[]) {
    ASSERT(name);
    StrCopy(m_characterName, name, ARRSIZE(m_characterName));
    NetCliCharacterInfo record;
    // Whether the character was found is judged below, by comparing the record's name with the one
    // asked for.
    NetCliFindCharacter(m_characterName, &record);
    // The list is the login server's and may have changed under the screen's feet.
    if (!m_characterName[0] || StrCmp(record.name, m_characterName, NET_NAME_CHARS)) {
        // A character takes at most four bytes in UTF-8, so the longest name fits with its
        // terminator.
        char utf8[NET_NAME_CHARS * 4];
        StrToUtf8(utf8, m_characterName, sizeof(utf8));
        LogMsg(2, "Info panel: character '%s' is not listed", utf8);
        return;
    }
    CCharSummary summary;
    uint32_t stale = 0;
    // A record claiming more bytes than it holds is as unreadable as bad bytes.
    const bool read = record.summaryBytes <= NET_SUMMARY_BYTES
        && summary.Unpack(record.summaryBytes, record.summary, &stale);
    // A summary that unpacks but is reported stale is handled like an unreadable one.
    const bool valid = read && !stale;

    // Worked out before the validity test below because the unreadable line carries the marker
    // too.
    const TextId marker = CharCliAppearanceDecode(APPEARANCE_SEX, summary.m_appearance) ? MARKER_SEX_SET
        : MARKER_SEX_CLEAR;
    SetLine(UI_CHAR_INFO_CHILD_NAME, TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, m_characterName, 0));
    // Switches all five together first; the chapter line may be hidden again further down, when
    // this character has none to show.
    for (uint32_t code : s_detailChildren)
        FrameShow(Child(code), valid);
    FrameShow(Child(UI_CHAR_INFO_CHILD_UNREADABLE), !valid);

    if (!valid) {
        // Without this reset the questions would be answered with the previous character's values.
        m_chapter = UI_CHAR_INFO_CHAPTER_NONE;
        m_flags = 0;
        m_profPrimary = m_profSecondary = UI_CHAR_INFO_PROF_NONE;
        SetLine(UI_CHAR_INFO_CHILD_UNREADABLE, TextConcatId(TextFromId(TEXT_UNREADABLE), marker));
        FrameInvalidateLayout(m_frameId);
        return;
    }
    // Kept as the summary gives them, since the questions answer with these. The range checks
    // further down only affect what is displayed.
    m_chapter = summary.m_chapter;
    m_profPrimary = summary.GetPrimaryProfession();
    m_profSecondary = summary.m_profSecondary;
    m_flags = UI_CHAR_INFO_FLAG_VALID | (summary.m_isPvp ? UI_CHAR_INFO_FLAG_PVP : 0)
        | (summary.m_visFlag ? UI_CHAR_INFO_FLAG_VISIBLE : 0);

    // A map the tables do not know keeps the last location shown.
    if (summary.HasGuildKey())
        m_locationText = TEXT_GUILD_HALL;
    else if (summary.m_mapId && summary.m_mapId < CONST_MAPS)
        m_locationText = ConstMissionGetClientData(summary.m_mapId).nameText;
    // Zero until some character has named a known location; until then the line keeps its empty
    // text.
    if (m_locationText)
        SetLine(UI_CHAR_INFO_CHILD_LOCATION,
            TextEncode(TEXT_LOCATION, TEXT_PARAM_CODED_FIRST, TextFromId(m_locationText), 0));

    if (summary.m_isPvp) {
        // A PvP character shows no chapter, whatever the summary says, though the question about
        // the chapter still gets the stored value.
        SetLine(UI_CHAR_INFO_CHILD_KIND, TextConcatId(TextFromId(TEXT_PVP), marker));
        FrameShow(Child(UI_CHAR_INFO_CHILD_CHAPTER), false);
    }
    else {
        SetLine(UI_CHAR_INFO_CHILD_KIND, TextConcatId(TextFromId(TEXT_ROLE_PLAYING), marker));
        // Only chapters 1 to 5 have a text to look up; 0 or 6, for example, hides the line.
        if (m_chapter >= CHAPTER_FIRST && m_chapter <= CHAPTER_LAST)
            SetLine(UI_CHAR_INFO_CHILD_CHAPTER, TextConcatId(TextFromId(ConstChapterGetListText(m_chapter)), marker));
        else
            FrameShow(Child(UI_CHAR_INFO_CHILD_CHAPTER), false);
    }
    SetLine(UI_CHAR_INFO_CHILD_LEVEL,
        TextConcatId(TextEncode(TEXT_LEVEL, TEXT_PARAM_NUM_FIRST, summary.m_level, 0), marker));

    // Professions of 11 and up (none, or a server's stray value) count as 0.
    const uint32_t primary = m_profPrimary < CHAR_PROFESSIONS ? m_profPrimary : 0;
    const uint32_t secondary = m_profSecondary < CHAR_PROFESSIONS ? m_profSecondary : 0;
    // Primary 2 with secondary 5 gives text 767 with both names, primary 2 alone gives its own
    // name, and neither gives text 3. The secondary is tested first, so it is shown even beside a
    // primary of 0.
    const CodedString * professions;
    if (secondary)
        professions = TextEncode(TEXT_PROFESSIONS, TEXT_PARAM_CODED_FIRST,
            TextFromId(ConstCharGetProfessionText(primary)), TEXT_PARAM_CODED_FIRST + 1,
            TextFromId(ConstCharGetProfessionText(secondary)), 0);
    else if (primary)
        professions = TextFromId(ConstCharGetProfessionText(primary));
    else
        professions = TextFromId(TEXT_NO_PROFESSION);
    SetLine(UI_CHAR_INFO_CHILD_PROFESSIONS, TextConcatId(professions, marker));
    // Lines may have appeared or vanished and texts changed length, so the rows must be placed
    // anew.
    FrameInvalidateLayout(m_frameId);
}

// Writes the answer through result and returns 1, or returns 0 for a message that is not one of
// the five questions.
uint32_t CUiCharInfo::OnQuery (uint32_t msgId, void * result) const {
    uint32_t * answer = (uint32_t *)result;
    switch (msgId) {
        case UI_CHAR_INFO_MSG_GET_CHAPTER:
            ASSERT(answer && "chapter");
            *answer = m_chapter;
            return 1;
        case UI_CHAR_INFO_MSG_GET_PVP:
            ASSERT(answer && "isPvp");
            *answer = m_flags & UI_CHAR_INFO_FLAG_PVP;
            return 1;
        case UI_CHAR_INFO_MSG_GET_PROF_PRIMARY:
            ASSERT(answer && "profPrimary");
            *answer = m_profPrimary;
            return 1;
        case UI_CHAR_INFO_MSG_GET_PROF_SECONDARY:
            ASSERT(answer && "profSecondary");
            *answer = m_profSecondary;
            return 1;
        // The valid flag is 0x2 and has to be turned into 1; the PvP flag is 0x1 and can be
        // answered as it stands.
        case UI_CHAR_INFO_MSG_GET_SUMMARY_VALID:
            ASSERT(answer && "summaryIsValid");
            *answer = (m_flags & UI_CHAR_INFO_FLAG_VALID) ? 1 : 0;
            return 1;
        default:
            return 0;
    }
}

// The shown lines from the top, half a line apart, after a left inset.
void CUiCharInfo::Layout (float width, float height, FrameSizeF * measured) {
    // One walk serves both jobs: with measured null it places the lines, otherwise it adds up
    // their sizes. Each branch must take the same amounts off the rectangle, or the lines would
    // not fit the size that was measured.
    FrameRectF rect = { 0, 0, width, height };
    const float half = 0.5f * FrameGetTextHeight(m_frameId);
    if (measured)
        FrameMarginsAdjust(LEFT_INSET, FRAME_MARGINS_LEFT, &rect, measured);
    else
        FrameMarginsInset(LEFT_INSET, FRAME_MARGINS_LEFT, &rect);
    static const uint32_t s_lineOrder[] = {
        UI_CHAR_INFO_CHILD_NAME, UI_CHAR_INFO_CHILD_PROFESSIONS, UI_CHAR_INFO_CHILD_KIND, UI_CHAR_INFO_CHILD_CHAPTER,
        UI_CHAR_INFO_CHILD_LEVEL, UI_CHAR_INFO_CHILD_LOCATION, UI_CHAR_INFO_CHILD_UNREADABLE,
    };
    for (uint32_t code : s_lineOrder) {
        // A hidden line takes neither its height nor its gap, so the lines below it move up.
        const FrameId child = Child(code);
        if (!child || !FrameIsShown(child))
            continue;
        if (measured) {
            FrameMarginsAdjust(half, FRAME_MARGINS_TOP, &rect, measured);
            FrameMarginsMeasure(child, PLACE_FLAGS, &rect, measured, nullptr);
        }
        else {
            FrameMarginsInset(half, FRAME_MARGINS_TOP, &rect);
            FrameSetMargins(child, PLACE_FLAGS, &rect, nullptr);
        }
    }
    if (measured) {
        // A last gap under the lines. With a text height of 16 and six lines shown, the gaps are
        // seven times 8, or 56 in all.
        FrameMarginsAdjust(half, FRAME_MARGINS_TOP, &rect, measured);
        // The left inset is already in the measured width; adding it once more leaves the same
        // space on the right. The minimum applies after that.
        measured->w = std::max(measured->w + LEFT_INSET, UI_CHAR_INFO_MIN_WIDTH);
        measured->h = std::max(measured->h, UI_CHAR_INFO_MIN_HEIGHT);
    }
}

void CUiCharInfo::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    // A frame without area has nothing to place.
    if (layout.width == 0 || layout.height == 0)
        return;
    Layout(layout.width, layout.height, nullptr);
}

void CUiCharInfo::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    Layout(measure.width, measure.height, measure.answer);
}

// The panel's own messages, before the object's handlers.
bool PreHandler (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    // The test relies on the six messages being numbered without a break, 70 to 75. With no object
    // behind the frame, the message is left to the ordinary handling.
    if (hdr.msgId < UI_CHAR_INFO_MSG_GET_CHAPTER || hdr.msgId > UI_CHAR_INFO_MSG_SHOW || !hdr.param || !*hdr.param)
        return false;
    CUiCharInfo * info = static_cast<CUiCharInfo *>(UiCtlInstanceGet(hdr));
    if (hdr.msgId == UI_CHAR_INFO_MSG_SHOW)
        info->Show((const wchar_t *)data);
    else
        info->OnQuery(hdr.msgId, result);
    *answer = 0;
    // Ends the handling here. The procedure's own answer is 0 even for a question, whose value
    // travels through result.
    return true;
}

} // namespace

uint32_t UiCharInfoProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CUiCharInfo, PreHandler>(hdr, data, result);
}
