// The quest log's right-hand pages (quest.h): a quest's details (task lines, the giver
// line and the description) and the quest-log missions, one task line each.
#include "vd/ui/game/quest/questlocal.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/tokentable.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"

namespace {

// TEXT_GIVER_AT takes a single argument and TEXT_GIVER_ON_MAP takes two; Update picks between them
// by which of the giver and the map are known.
enum : TextId { TEXT_EMPTY = 1, TEXT_LITERAL = 8, TEXT_GIVER_AT = 1126, TEXT_GIVER_ON_MAP = 1127 };

const uint32_t PAGE_CHILD_TASKS = 0;
const uint32_t PAGE_CHILD_DESC  = 1;
const uint32_t PAGE_CHILD_GIVER = 2;
const uint32_t PAGE_STYLES      = 0x300;
// Upper bound on the task lines shown for one quest. It also sizes the stack array in
// OnDecodedText.
const unsigned TASKS_MAX        = 64;

// Task lines.
const uint32_t TASK_STYLE_NO_BULLET = 0x1000;
// Both task messages carry their value in the data pointer itself: SET_DONE treats non-null as
// done, SET_TEXT takes the coded string. The sender has no struct to fill.
const uint32_t TASK_MSG_SET_DONE    = 70;
const uint32_t TASK_MSG_SET_TEXT    = 71;
const uint32_t TASK_CHILD_BULLET    = 0;
const uint32_t TASK_CHILD_TEXT      = 1;
const uint32_t TASK_DRAW_DONE       = 128;
// The bullet at the line's top left; the text beside it, centred on the line's height.
const uint32_t PLACE_BULLET = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
const uint32_t PLACE_TEXT   = FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;
const uint32_t MEASURE_TEXT = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;

// Create parameters for one task line. It holds a borrowed pointer, so the string must stay valid
// until the line's OnCreate has run.
struct QuestTaskCreate {
    const wchar_t * codedText;
    uint32_t        done;
};

// One line of a task list, used by both pages: a coded text with an optional bullet. The bullet
// child exists only without TASK_STYLE_NO_BULLET, so each use of it first checks that
// FrameGetChild found it.
class CQuestTask : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The data argument points at a slot that holds the parameter pointer, hence the double
        // indirection. The pages below read their QuestTag the same way.
        const QuestTaskCreate * create = data ? *(const QuestTaskCreate * const *)data : nullptr;
        if (!create)
            ErrAssert("msg.createParam", __FILE__, __LINE__);
        // The text child has to exist before SetDone and SetText run, because both find it by its
        // child code. The same holds for the bullet, which SetDone switches on or off.
        FrameCreate(m_frameId, PAGE_STYLES, TASK_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        if (!FrameTestStyles(m_frameId, TASK_STYLE_NO_BULLET))
            FrameCreate(m_frameId, 0, TASK_CHILD_BULLET, UiCtlBulletProc, nullptr, nullptr);
        SetDone(create->done != 0);
        SetText(create->codedText);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case TASK_MSG_SET_DONE:
                // The pointer is only tested, not read, so a sender can pass (void *)1 for done
                // and null for not done.
                SetDone(data != nullptr);
                return 0;
            case TASK_MSG_SET_TEXT:
                SetText((const wchar_t *)data);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnInsets (void * result) override { *(FrameRectF *)result = { 0, 1, 0, 1 }; }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF rect = { 0, 0, layout.width, layout.height };
        // The bullet goes first because its placement carries the horizontal advance flag and both
        // calls share rect: the text is then placed in what the bullet left over. Without a bullet
        // the text gets the full width.
        if (const FrameId bullet = FrameGetChild(m_frameId, TASK_CHILD_BULLET))
            FrameSetMargins(bullet, PLACE_BULLET, &rect, nullptr);
        FrameSetMargins(FrameGetChild(m_frameId, TASK_CHILD_TEXT), PLACE_TEXT, &rect, nullptr);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameRectF rect = { 0, -10000, measure.width, measure.height };
        FrameSizeF occupied = { 0, 0 };
        if (const FrameId bullet = FrameGetChild(m_frameId, TASK_CHILD_BULLET))
            FrameMarginsMeasure(bullet, PLACE_BULLET, &rect, &occupied, nullptr);
        // Measuring adds the advance flag to the text, which the layout does not need. Both
        // children add to the same occupied size, and that sum is the answer.
        FrameMarginsMeasure(FrameGetChild(m_frameId, TASK_CHILD_TEXT), MEASURE_TEXT, &rect, &occupied, nullptr);
        *measure.answer = occupied;
    }

private:
    void SetDone (bool done) {
        const FrameId text = FrameGetChild(m_frameId, TASK_CHILD_TEXT);
        // The done state shows in three places that must change together: the text colour, the
        // text draw flags and the bullet. The colour goes by address, while the flags and the
        // bullet state go in the pointer value.
        const uint32_t color = done ? QUEST_COLOR_DONE : QUEST_COLOR_NORMAL;
        FrameSendMsg(text, CTL_TEXTML_MSG_TEXT_COLOR, (void *)&color, nullptr);
        FrameSendMsg(text, CTL_TEXTML_MSG_DRAW_FLAGS, (void *)(uintptr_t)(done ? TASK_DRAW_DONE : 0), nullptr);
        if (const FrameId bullet = FrameGetChild(m_frameId, TASK_CHILD_BULLET))
            FrameSendMsg(bullet, UI_CTLBULLET_MSG_SET_ON, (void *)(uintptr_t)done, nullptr);
    }
    void SetText (const wchar_t coded[]) {
        // An empty string is refused as well as null, so callers with nothing to show must pass a
        // coded text that stands for empty, as MissionName does through TextFromId.
        ASSERT(coded && coded[0] && "codedText && codedText[0]");
        CtlTextMlSetText(FrameGetChild(m_frameId, TASK_CHILD_TEXT), coded);
    }
};

// Appends one CQuestTask to a frame list under itemId, the key by which CtlFrameListGetItemFrameId
// finds the line again. The create struct lives on this stack frame, so the new line must take
// what it needs from it during the call, which CQuestTask::OnCreate does.
FrameId AddTask (FrameId list, uint32_t styles, uint32_t itemId, const wchar_t coded[], bool done) {
    const QuestTaskCreate create = { coded, done };
    return CtlFrameListAddItem(list, styles, itemId, UiCtlInstanceProc<CQuestTask>, (void *)&create);
}

//===========================================================================
// A quest's details
//===========================================================================
class CQuestChallengePage : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        const QuestTag * tag = data ? *(const QuestTag * const *)data : nullptr;
        if (!tag)
            ErrAssert("msg.createParam", __FILE__, __LINE__);
        ASSERT(QUEST_TYPE_CHALLENGE == tag->questType);
        m_quest = tag->id;
        FrameSubscribeMsg(m_frameId, FRAME_MSG_FONT_SET);
        // Subscribed before the request below, so that the answer to it finds this page listening.
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_QUEST_DESCRIBED);
        FrameCreate(m_frameId, PAGE_STYLES, PAGE_CHILD_TASKS, CtlFrameListProc, nullptr, L"Tasks");
        const FrameId giver = FrameCreate(m_frameId, PAGE_STYLES, PAGE_CHILD_GIVER, CtlTextProc, nullptr, L"TxtGiver");
        const uint32_t color = QUEST_COLOR_SELECTED;
        FrameSendMsg(giver, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
        FrameCreate(m_frameId, PAGE_STYLES, PAGE_CHILD_DESC, CtlTextMlProc, nullptr, L"TxtDesc");
        // Update fails while the client holds no description for the quest. The request is then
        // made, and the page fills when CHAR_UI_MSG_QUEST_DESCRIBED arrives for this id.
        if (!Update())
            CharCliQuestRequestInfo(m_quest);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case QUEST_PAGE_MSG_GET_TAG:
                ASSERT(result && "questTag");
                *(QuestTag *)result = { QUEST_TYPE_CHALLENGE, m_quest };
                return 0;
            case CHAR_UI_MSG_QUEST_DESCRIBED:
                // The message is seen for any quest, so the marker's id is compared first. For
                // this page's own quest the description is expected to be there, hence the assert
                // on Update.
                if (data && ((const CharCliQuestMarker *)data)->quest == m_quest) {
                    const bool set = Update();
                    ASSERT(set && "set");
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnFontChange (void *) override {
        // Only the objectives are decoded again, which leads back to OnDecodedText and rebuilds
        // the task lines. The giver and description controls are left as they are.
        CharCliQuestDescription details;
        if (!CharCliQuestGetDescription(m_quest, &details))
            return;
        if (const wchar_t * objectives = Objectives(details))
            FrameDecodeText(m_frameId, objectives, 0);
    }
    void OnDecodedText (void * data) override;
    void OnLayout (void * data) override;
    void OnMeasure (void * data) override;

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Returns the coded objectives, or null when the quest has none. The field is desc2; desc
    // holds the description, extra the giver and value the map.
    const wchar_t * Objectives (const CharCliQuestDescription & details) const {
        return details.desc2[0] ? QuestCheckedText(details.desc2, "objectives", m_quest) : nullptr;
    }
    bool Update ();

    uint32_t m_quest = 0;
};

// Refills the whole page from the client's copy of the quest. Returns false, with nothing on the
// page changed, when there is no description yet.
bool CQuestChallengePage::Update () {
    CharCliQuestDescription details;
    if (!CharCliQuestGetDescription(m_quest, &details))
        return false;
    // Four cases follow. Giver and map give TEXT_GIVER_ON_MAP with the giver first and the map
    // second; only one of them gives TEXT_GIVER_AT with that one; neither leaves line null and
    // hides the control.
    const wchar_t * map = QuestMapName(details.value);
    const wchar_t * giver = details.extra[0] ? QuestCheckedText(details.extra, "giver", m_quest) : nullptr;
    const wchar_t * line = nullptr;
    if (map) {
        line = giver ? TextEncode(TEXT_GIVER_ON_MAP, TEXT_PARAM_CODED_FIRST, giver, TEXT_PARAM_CODED_FIRST + 1, map, 0)
                     : TextEncode(TEXT_GIVER_AT, TEXT_PARAM_CODED_FIRST, map, 0);
    }
    else if (giver)
        line = TextEncode(TEXT_GIVER_AT, TEXT_PARAM_CODED_FIRST, giver, 0);
    const FrameId giverText = Child(PAGE_CHILD_GIVER);
    // Visibility matters beyond drawing: OnLayout and OnMeasure ask FrameIsShown to decide whether
    // the giver line takes up space.
    FrameShow(giverText, line != nullptr);
    if (line)
        CtlTextSetCodedText(giverText, line);

    // With objectives, the old lines stay until OnDecodedText clears and refills the list. Without
    // them no decode is started, so the list must be emptied here or it would keep stale lines.
    if (const wchar_t * objectives = Objectives(details))
        FrameDecodeText(m_frameId, objectives, 0);
    else
        FrameSendMsg(Child(PAGE_CHILD_TASKS), CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);

    const wchar_t * desc = details.desc[0] ? QuestCheckedText(details.desc, "description", m_quest) : nullptr;
    if (desc)
        CtlTextMlSetText(Child(PAGE_CHILD_DESC), desc);
    else {
        // The control is reset to the empty text so that a description set by an earlier Update
        // does not remain.
        CtlTextMlSetText(Child(PAGE_CHILD_DESC), TextFromId(TEXT_EMPTY));
        LogMsg(2, "No description text found for challenge %u", m_quest);
    }
    FrameInvalidateLayout(m_frameId);
    return true;
}

// Second half of the objectives path: takes the decoded text, splits it into steps and makes one
// task line of each. It runs after Update and after a font change, so it replaces the list rather
// than adding to it.
void CQuestChallengePage::OnDecodedText (void * data) {
    const FrameMsgTextDecoded & decoded = *(const FrameMsgTextDecoded *)data;
    const FrameId list = Child(PAGE_CHILD_TASKS);
    // Item ids below restart from 0 on each run, so lines from an earlier run have to go first.
    FrameSendMsg(list, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    // One line more than is shown tells objectives that hold too many steps.
    QuestTaskLine lines[TASKS_MAX + 1];
    unsigned count = 0;
    // A null decode result is treated as an empty string, which yields a count of 0 and an empty
    // list. With 70 steps the split stops at 65, which is over 64, so the excess is logged and the
    // count cut to 64.
    QuestTaskSplit(decoded.text ? decoded.text : L"", lines, TASKS_MAX + 1, &count);
    if (count > TASKS_MAX) {
        LogMsg(2, "Quest log: the objectives of %u hold more than %u steps; the rest not shown", m_quest, TASKS_MAX);
        count = TASKS_MAX;
    }
    for (unsigned i = 0; i < count; ++i) {
        // A split line points into the decoded text and has no terminator of its own, so it is
        // copied and closed with a zero before encoding.
        TArray<wchar_t> segment;
        segment.Assign(lines[i].text, lines[i].chars);
        *segment.New() = 0;
        // The step is plain text by now, while a task line accepts only coded text; TEXT_LITERAL
        // wraps the one as the other.
        const wchar_t * coded = TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, segment.Ptr(), 0);
        AddTask(list, 0, i, coded, lines[i].done);
    }
    // The number of lines may have changed since Update invalidated the layout, so the page height
    // has to be worked out again.
    FrameInvalidateLayout(m_frameId);
}

void CQuestChallengePage::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    const float line = FrameGetTextHeight(m_frameId);
    const float w = layout.width;
    FrameSizeF size = {};
    const FrameId tasks = Child(PAGE_CHILD_TASKS);
    FrameMeasure(tasks, &size, { w, 0 });
    FrameSetRect(tasks, { 0, layout.height - size.h }, { w, size.h });
    float y = layout.height - size.h - line;
    const FrameId giver = Child(PAGE_CHILD_GIVER);
    if (FrameIsShown(giver)) {
        FrameMeasure(giver, &size, { w, 0 });
        FrameSetRect(giver, { 0, y - size.h }, { w, size.h });
        y -= size.h;
        // The gap after the giver is taken only when the giver text has height, so an empty one
        // does not push the description away.
        if (size.h > 0)
            y -= line;
    }
    const FrameId desc = Child(PAGE_CHILD_DESC);
    FrameMeasure(desc, &size, { w, 0 });
    FrameSetRect(desc, { 0, y - size.h }, { w, size.h });
}

// Has to add up the same blocks and gaps that OnLayout places. For the sizes in the example there:
// 60 + 15 + 15 + 15 + 100 = 205.
void CQuestChallengePage::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    const float line = FrameGetTextHeight(m_frameId);
    FrameSizeF tasks = {}, giver = {}, desc = {};
    FrameMeasure(Child(PAGE_CHILD_TASKS), &tasks, { measure.width, 0 });
    float h = tasks.h + line;
    // A hidden giver line counts for neither its height nor its gap, matching the test in
    // OnLayout.
    if (FrameIsShown(Child(PAGE_CHILD_GIVER))) {
        FrameMeasure(Child(PAGE_CHILD_GIVER), &giver, { measure.width, 0 });
        h += giver.h + line;
    }
    FrameMeasure(Child(PAGE_CHILD_DESC), &desc, { measure.width, 0 });
    *measure.answer = { measure.width, h + desc.h };
}

//===========================================================================
// The quest-log missions
//===========================================================================
const uint32_t MISSION_CHILD_VIEW  = 0;
// Bits of CharCliQuestMissionView::value, read when a line is added. A mission without the bullet
// bit gets TASK_STYLE_NO_BULLET.
const uint32_t MISSION_FLAG_BULLET = 0x1;
const uint32_t MISSION_FLAG_DONE   = 0x2;

// A mission's name from the server, or an empty text when it does not decode.
const wchar_t * MissionName (const CharCliQuestMissionView & view) {
    // The first character is tested so that a missing name goes straight to the fallback text.
    const wchar_t * name = view.name[0] ? QuestCheckedText(view.name, "mission name", view.id) : nullptr;
    return name ? name : TextFromId(TEXT_ID_NONE);
}

// Lists the quest-log missions, one task line each, with the mission id as item id. It fills from
// the client's current missions at creation and then follows the added, flagged and renamed
// messages line by line.
class CQuestMissionPage : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        const QuestTag * tag = data ? *(const QuestTag * const *)data : nullptr;
        if (!tag)
            ErrAssert("msg.createParam", __FILE__, __LINE__);
        ASSERT(QUEST_TYPE_MISSION == tag->questType);
        // The list is not a direct child of the page: a view holds it as its scrolled page, and
        // List() reaches it through that view.
        const CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
        FrameCreate(m_frameId, PAGE_STYLES, MISSION_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
        // The cursor holds the enumeration's position between calls and must start at 0;
        // CHAR_QUEST_NONE ends the loop.
        unsigned cursor = 0;
        for (uint32_t id = CharCliQuestMissionEnum(&cursor); id != CHAR_QUEST_NONE; id = CharCliQuestMissionEnum(&cursor)) {
            CharCliQuestMissionView view;
            CharCliQuestMissionGetInfo(id, &view);
            Add(view);
        }
        for (uint32_t msg : { CHAR_UI_MSG_QUEST_MISSION_ADDED, CHAR_UI_MSG_QUEST_MISSION_FLAGGED,
                              CHAR_UI_MSG_QUEST_MISSION_RENAMED })
            FrameSubscribeMsg(m_frameId, msg);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case QUEST_PAGE_MSG_GET_TAG:
                ASSERT(result && "questTag");
                *(QuestTag *)result = { QUEST_TYPE_MISSION, (uint32_t)-1 };
                return 0;
            case CHAR_UI_MSG_QUEST_MISSION_ADDED:
                if (data)
                    Add(*(const CharCliQuestMissionView *)data);
                return 0;
            case CHAR_UI_MSG_QUEST_MISSION_FLAGGED:
                // The message data is a mission id. A mission that has no line gives a null frame
                // and is ignored. The line is only ever switched to done here.
                if (const FrameId line = data ? CtlFrameListGetItemFrameId(List(), *(const uint32_t *)data) : 0)
                    FrameSendMsg(line, TASK_MSG_SET_DONE, (void *)1, nullptr);
                return 0;
            case CHAR_UI_MSG_QUEST_MISSION_RENAMED:
                if (const FrameId line = data ? CtlFrameListGetItemFrameId(List(), *(const uint32_t *)data) : 0) {
                    CharCliQuestMissionView view;
                    // The message names only the mission, so the new name is fetched from the
                    // client before it is sent to the line.
                    CharCliQuestMissionGetInfo(*(const uint32_t *)data, &view);
                    FrameSendMsg(line, TASK_MSG_SET_TEXT, (void *)MissionName(view), nullptr);
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF rect = { 0, 0, layout.width, layout.height };
        FrameSetMargins(FrameGetChild(m_frameId, MISSION_CHILD_VIEW), PLACE_LIST, &rect, nullptr);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameRectF rect = { 0, 0, measure.width, measure.height };
        FrameSizeF occupied = { 0, 0 };
        FrameMarginsMeasure(FrameGetChild(m_frameId, MISSION_CHILD_VIEW), PLACE_LIST, &rect, &occupied, nullptr);
        *measure.answer = occupied;
    }

private:
    static const uint32_t PLACE_LIST = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
    FrameId List () const { return CtlViewGetPage(FrameGetChild(m_frameId, MISSION_CHILD_VIEW)); }
    // Adds a mission unless its id already has a line, so a repeated added message does no harm.
    // An existing line is not refreshed by it; changes come through the other two messages.
    void Add (const CharCliQuestMissionView & view) {
        const FrameId list = List();
        if (!list || CtlFrameListGetItemFrameId(list, view.id))
            return;
        AddTask(list, (view.value & MISSION_FLAG_BULLET) ? 0 : TASK_STYLE_NO_BULLET, view.id, MissionName(view),
            (view.value & MISSION_FLAG_DONE) != 0);
    }
};

// Markers that open a step in the objectives. The values are read in QuestTaskSplit, where 1 means
// the step is done.
const TokenRow TASK_TOKEN_ROWS[] = { { L"{s}", 0 }, { L"{sc}", 1 } };

// The table is built on first use and shared from then on; a slot count of 0 means it has not been
// filled yet.
const CTokenTable & QuestTaskTokens () {
    static CTokenTable s_tokens;
    if (!s_tokens.SlotCount())
        s_tokens.Init(ARRSIZE(TASK_TOKEN_ROWS), TASK_TOKEN_ROWS);
    return s_tokens;
}

} // namespace

// Cuts decoded objectives into steps at their markers. "{s}Find it{sc}Return" gives "Find it" with
// 7 characters, not done, and "Return" with 6, done. The lines point into objectives and are valid
// only as long as that buffer is. At most maxLines entries are written, and text with no marker
// before it counts as not done.
void QuestTaskSplit (const wchar_t objectives[], QuestTaskLine * lines, unsigned maxLines, unsigned * count) {
    const CTokenTable & tokens = QuestTaskTokens();
    *count = 0;
    const wchar_t * cursor = objectives;
    while (*cursor && *count < maxLines) {
        unsigned value = TOKEN_NOT_FOUND;
        bool done = false;
        // A match moves the cursor past the marker, so the step's text starts after it. With no
        // match the cursor stays and the text is taken as it stands.
        if (tokens.MatchPrefix(&cursor, &value))
            done = value == 1;
        // A marker at the very end of the text has no step behind it and yields no line.
        if (!*cursor)
            break;
        // The search for the next brace starts one character on, so a step takes at least one
        // character and the loop moves forward even when the cursor stands on a brace that is no
        // known marker.
        const wchar_t * end = cursor + 1;
        while (*end && *end != L'{')
            ++end;
        lines[(*count)++] = QuestTaskLine { cursor, (unsigned)(end - cursor), done };
        cursor = end;
    }
}

// The page classes are local to this source, so these two frame procedures are how other code
// creates the pages. Each expects a QuestTag of its own type as create parameter.
uint32_t QuestChallengePageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CQuestChallengePage>(hdr, data, result);
}

uint32_t QuestMissionPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CQuestMissionPage>(hdr, data, result);
}
