// The quest log on the interface's test fixture (the recording driver): its groups and
// their order, the selection and what it asks of the server, the abandon button and its
// confirmation, a collapsed group kept, the details page (asked once, the giver line,
// the task lines) and the quest-log missions' page; the task splitter's vectors; and
// seeded bad quest messages reaching the window without an assertion.
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/const/constmission.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/quest/quest.h"
#include "vd/ui/uitest.h"

namespace questlogtest {

using namespace uitest;

const uint32_t MAP = 860;
const float INF = INFINITY;
// The realm's strings the quests use (tests/realm/strings_en.txt).
const uint32_t NAME_ERRAND = 95201, NAME_SUPPLIES = 95202, NAME_FIRST = 95203, NAME_BRIDGE = 95204;
const uint32_t AREA_VALE = 95211, AREA_STONEWATCH = 95212, GIVER = 95221;

std::vector<std::vector<uint32_t>> s_sent;

void RecordSend (const void * record, unsigned bytes) {
    std::vector<uint32_t> words(bytes / 4);
    memcpy(words.data(), record, words.size() * 4);
    s_sent.push_back(words);
}

wchar_t * Coded (uint32_t text) {
    return text ? StrDup(TextFromId(text)) : nullptr;
}

class QuestLogTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.nameText = AREA_STONEWATCH;
        ConstMissionStandIn(MAP, row);
        missiontest::Context().mapId = MAP;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        QuestGroupStateResetForTests();
        s_sent.clear();
        CharMsgSetSendTrace(RecordSend);
    }
    void TearDown () override {
        CharMsgSetSendTrace(nullptr);
        if (m_log)
            FrameDestroy(m_log);
        CharCliContext * c = CharCliGetContext();
        for (unsigned i = 0; i < c->challengeSortArray.Count(); ++i) {
            CharCliQuest & q = c->challengeSortArray[i];
            for (wchar_t * text : { q.name, q.objective, q.extra, q.desc, q.desc2 })
                MemFree(text);
        }
        c->challengeSortArray.Clear();
        for (unsigned i = 0; i < c->questLogMissions.Count(); ++i)
            MemFree(c->questLogMissions[i].name);
        c->questLogMissions.Clear();
        c->activeQuest = 0;
        ConstMissionStandInReset();
        QuestGroupStateResetForTests();
        UiTest::TearDown();
    }
    // A quest in the character client's log, as message 80 leaves it (no marker).
    CharCliQuest & AddQuest (uint32_t id, uint32_t flags, uint32_t name, uint32_t area = 0) {
        TArray<CharCliQuest> & quests = CharCliGetContext()->challengeSortArray;
        unsigned index;
        EXPECT_FALSE(quests.FindSorted(id, &index));
        CharCliQuest * q = quests.InsertAt(index);
        *q = CharCliQuest {};
        q->quest = id;
        q->flags = flags;
        q->name = Coded(name);
        q->objective = Coded(area);
        q->marker = { INF, INF, 0, 0 };
        q->markerMap = CHAR_MAP_NONE;
        return *q;
    }
    void AddMission (uint32_t id, uint32_t value, const wchar_t * name) {
        TArray<CharCliQuestLogMission> & missions = CharCliGetContext()->questLogMissions;
        unsigned index;
        missions.FindSorted(id, &index);
        *missions.InsertAt(index) = CharCliQuestLogMission { id, StrDup(TextEncode(8, TEXT_PARAM_STR_FIRST, name, 0)),
                                                             value };
    }
    // The quest leaves the client's log as message 82 leaves it, announced.
    void RemoveQuest (uint32_t id) {
        TArray<CharCliQuest> & quests = CharCliGetContext()->challengeSortArray;
        unsigned index;
        if (CharCliQuest * q = quests.FindSorted(id, &index)) {
            for (wchar_t * text : { q->name, q->objective, q->extra, q->desc, q->desc2 })
                MemFree(text);
            quests.RemoveAt(index);
        }
        FrameBroadcastMsg(CHAR_UI_MSG_QUEST_REMOVED, &id, nullptr);
        Turn();
    }
    static void Announce (uint32_t msgId, uint32_t quest) {
        CharCliQuestMarker view = { quest, INF, INF, 0, 0, CHAR_MAP_NONE, 0 };
        FrameBroadcastMsg(msgId, &view, nullptr);
    }
    FrameId Open () {
        m_log = FrameCreate(Root(), 0x20, 939, QuestLogProc, nullptr, nullptr);
        FrameSetRect(m_log, { 100, 100 }, { 400, 500 });
        Turn();
        // Groups and entries sort again as their names arrive.
        EXPECT_TRUE(Until([] { return FrameTextPendingDecodes() == 0; }));
        Turn();
        return m_log;
    }
    void Close () {
        FrameDestroy(m_log);
        m_log = 0;
        Turn();
    }
    QuestLogProbe Probe () {
        QuestLogProbe probe;
        EXPECT_TRUE(QuestLogProbeForTests(m_log, &probe));
        return probe;
    }
    void Click (const QuestTag & tag) {
        const FrameId entry = QuestLogFindEntryForTests(m_log, tag);
        ASSERT_TRUE(entry);
        FrameMouseMsg m = {};
        m.buttonState = 1;
        FrameMsgSend(FrameFromPublicId(entry), FRAME_MSG_BUTTON_DOWN, &m, nullptr);
        Turn();
    }
    // The ids of the client messages sent since the last call, with their first word.
    std::vector<std::pair<uint32_t, uint32_t>> Sent () {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const std::vector<uint32_t> & words : s_sent)
            out.push_back({ words.empty() ? 0 : words[0], words.size() > 1 ? words[1] : 0 });
        s_sent.clear();
        return out;
    }
    FrameId Details () const { return CtlViewGetPage(FrameGetChild(m_log, QUEST_LOG_CHILD_DETAILS)); }

    FrameId m_log = 0;
};

std::string Tags (const QuestLogGroupProbe & group) {
    std::string out;
    for (unsigned i = 0; i < group.entries; ++i)
        out += (i ? "," : "") + (group.tags[i].questType == QUEST_TYPE_MISSION ? std::string("m")
                                                                               : std::to_string(group.tags[i].id));
    return out;
}

// The current map's group first (its guide quest first, then by name), the second fixed
// group, then the area groups by name; quests of one area share a group.
TEST_F(QuestLogTest, GroupsInOrderWithSharedAreas) {
    AddQuest(10, 0x10, NAME_SUPPLIES);
    AddQuest(11, 0x10 | 0x04, NAME_BRIDGE);
    AddQuest(12, 0x20, NAME_FIRST);
    AddQuest(13, 0, NAME_ERRAND, AREA_STONEWATCH);
    AddQuest(14, 0, NAME_SUPPLIES, AREA_VALE);
    AddQuest(15, 0, NAME_FIRST, AREA_VALE);
    AddQuest(16, 0x40, NAME_BRIDGE, GIVER);         // an area of sort code 2
    AddMission(1, 0, L"Hold the line");
    Open();
    const QuestLogProbe probe = Probe();
    ASSERT_EQ(5u, probe.groups);
    const uint32_t codes[] = { 0, 1, 2, 3, 3 };
    const char * entries[] = { "11,10,m", "12", "16", "15,14", "13" };
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(codes[i], probe.group[i].sortCode) << i;
        EXPECT_EQ(entries[i], Tags(probe.group[i])) << i;
    }
    // No active quest and a mission entry: the mission entry is selected and shown.
    EXPECT_EQ(QUEST_TYPE_MISSION, probe.selected.questType);
    EXPECT_EQ(QUEST_TYPE_MISSION, probe.shown.questType);
    EXPECT_TRUE(Sent().empty()) << "opening the log asks nothing of the server";
    EXPECT_TRUE(TextFaults(m_log).empty());
}

// A quest id past the item codes is left out; the others show.
TEST_F(QuestLogTest, QuestIdsPastTheCodesAreLeftOut) {
    AddQuest(0x7FFFFFFF, 0, NAME_ERRAND, AREA_VALE);
    AddQuest(7, 0, NAME_FIRST, AREA_VALE);
    Open();
    Announce(CHAR_UI_MSG_QUEST_ADDED, 0xFFFFFFF0);
    const QuestLogProbe probe = Probe();
    ASSERT_EQ(1u, probe.groups);
    EXPECT_EQ("7", Tags(probe.group[0]));
}

// The last quest of a group takes its group along; the confirmation for a quest goes
// when the server removes that quest first.
TEST_F(QuestLogTest, RemovingTheLastQuestRemovesItsGroupAndItsDialog) {
    AddQuest(20, 0, NAME_ERRAND, AREA_VALE);
    AddQuest(21, 0, NAME_FIRST, AREA_STONEWATCH);
    Open();
    Click({ QUEST_TYPE_CHALLENGE, 21 });
    Sent();
    FrameNotifyParent(FrameGetChild(m_log, QUEST_LOG_CHILD_ABANDON), 6, 0, 0);
    ASSERT_TRUE(FrameGetChild(m_log, QUEST_LOG_CHILD_CONFIRM));
    RemoveQuest(20);
    EXPECT_TRUE(FrameGetChild(m_log, QUEST_LOG_CHILD_CONFIRM)) << "another quest's removal keeps it";
    EXPECT_EQ(1u, Probe().groups);
    RemoveQuest(21);
    EXPECT_FALSE(FrameGetChild(m_log, QUEST_LOG_CHILD_CONFIRM));
    const QuestLogProbe probe = Probe();
    EXPECT_EQ(0u, probe.groups);
    EXPECT_EQ(QUEST_TYPE_NONE, probe.shown.questType) << "its details went with it";
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_log, QUEST_LOG_CHILD_ABANDON)));
}

// Choosing a quest makes it active (22); the one already active sends nothing; the
// mission entry clears the active quest (20). Confirming the dialog abandons (18).
TEST_F(QuestLogTest, ChoosingSendsTheActiveQuestAndConfirmingAbandons) {
    AddQuest(30, 0, NAME_ERRAND, AREA_VALE);
    AddQuest(31, 0, NAME_FIRST, AREA_VALE);
    AddMission(2, 1, L"Hold the line");
    CharCliGetContext()->activeQuest = 30;
    CharCliGetContext()->challengeSortArray[0].marker = { 10, 20, 0, 0 };
    Open();
    QuestLogProbe probe = Probe();
    EXPECT_EQ(30u, probe.selected.id) << "the active quest with a marker is selected";
    std::vector<std::pair<uint32_t, uint32_t>> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(19u, sent[0].first) << "its page asks for the details";
    Click({ QUEST_TYPE_CHALLENGE, 30 });
    EXPECT_TRUE(Sent().empty());
    Click({ QUEST_TYPE_CHALLENGE, 31 });
    sent = Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(19u, sent[0].first);
    EXPECT_EQ(22u, sent[1].first);
    EXPECT_EQ(31u, sent[1].second);
    EXPECT_EQ(31u, Probe().shown.id);
    Click({ QUEST_TYPE_MISSION, (uint32_t)-1 });
    sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(20u, sent[0].first);
    EXPECT_EQ(QUEST_TYPE_MISSION, Probe().shown.questType);

    Click({ QUEST_TYPE_CHALLENGE, 31 });
    Sent();
    FrameNotifyParent(FrameGetChild(m_log, QUEST_LOG_CHILD_ABANDON), 6, 0, 0);
    const FrameId dialog = FrameGetChild(m_log, QUEST_LOG_CHILD_CONFIRM);
    ASSERT_TRUE(dialog);
    FrameNotifyParent(dialog, 7, 0, 0);         // Cancel: nothing
    EXPECT_TRUE(Sent().empty());
    FrameNotifyParent(dialog, 10, 0, 0);        // OK
    sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(18u, sent[0].first);
    EXPECT_EQ(31u, sent[0].second);
}

// The button's states by the selection and the map.
TEST_F(QuestLogTest, AbandonButtonStates) {
    AddQuest(40, 0, NAME_ERRAND, AREA_VALE);
    AddQuest(41, 0x08, NAME_FIRST, AREA_VALE);
    AddQuest(42, 0x10, NAME_BRIDGE);
    AddMission(3, 0, L"Hold the line");
    struct Case { const char * name; QuestTag tag; uint32_t map; bool shown, enabled, tip; };
    const Case cases[] = {
        { "ordinary in an outpost", { 0, 40 }, MISSION_CLI_MAP_OUTPOST, true, true, false },
        { "cannot be abandoned", { 0, 41 }, MISSION_CLI_MAP_OUTPOST, true, false, true },
        { "outside an outpost", { 0, 40 }, 1, true, false, true },
        { "the current map's quest", { 0, 42 }, MISSION_CLI_MAP_OUTPOST, false, false, false },
        { "the mission entry", { 1, (uint32_t)-1 }, MISSION_CLI_MAP_OUTPOST, false, false, false },
    };
    for (const Case & c : cases) {
        missiontest::Context().map = c.map;
        Open();
        Click(c.tag);
        const FrameId button = FrameGetChild(m_log, QUEST_LOG_CHILD_ABANDON);
        EXPECT_EQ(c.shown, FrameIsShown(button)) << c.name;
        if (c.shown) {
            EXPECT_EQ(c.enabled, FrameIsEnabled(button)) << c.name;
            EXPECT_EQ(c.tip, FrameHasTip(button)) << c.name;
        }
        Close();
    }
}

// A button that was hidden takes its place at the lower right when it shows, also while
// the same quest's details stay (the quest announced again, no longer tied to the current
// map), and the hint beside it ends before it.
TEST_F(QuestLogTest, TheAbandonButtonIsPlacedWhenItShowsAgain) {
    CharCliQuest & quest = AddQuest(42, 0x10, NAME_BRIDGE);
    Open();
    const FrameId button = FrameGetChild(m_log, QUEST_LOG_CHILD_ABANDON);
    Click({ 0, 42 });
    ASSERT_FALSE(FrameIsShown(button));
    quest.flags = 0;
    Announce(CHAR_UI_MSG_QUEST_ADDED, 42);
    Turn();
    ASSERT_TRUE(FrameIsShown(button));
    const FrameRectF log = FrameFromPublicId(m_log)->rect.outer;
    const FrameRectF placed = FrameFromPublicId(button)->rect.outer;
    const FrameRectF hint = FrameFromPublicId(FrameGetChild(m_log, QUEST_LOG_CHILD_HINT))->rect.outer;
    EXPECT_GE(placed.x1 - placed.x0, 100);
    EXPECT_GT(placed.y1 - placed.y0, 0);
    EXPECT_NEAR(log.x1, placed.x1, 20) << "at the right edge";
    EXPECT_LE(hint.x1, placed.x0) << "the hint ends before the button";
}

// A collapsed group stays collapsed when the log opens again.
TEST_F(QuestLogTest, ACollapsedGroupIsKept) {
    AddQuest(50, 0, NAME_ERRAND, AREA_VALE);
    AddQuest(51, 0x20, NAME_FIRST);
    Open();
    QuestLogProbe probe = Probe();
    ASSERT_EQ(2u, probe.groups);
    EXPECT_EQ(1u, probe.group[1].expanded);
    const FrameId page = CtlViewGetPage(FrameGetChild(m_log, QUEST_LOG_CHILD_LIST));
    const FrameId groups = FrameGetChild(page, 0);
    FrameId group = 0;
    uint32_t itemId = 0;
    CtlFrameListGetRelativeItem(groups, CTL_FLIST_REL_LAST, 0, &group, &itemId);
    ASSERT_TRUE(group);
    FrameNotifyParent(FrameGetChild(group, 0), 6, 0, 0);       // the header closes
    EXPECT_FALSE(FrameIsShown(FrameGetChild(group, 1)));
    Close();
    Open();
    probe = Probe();
    EXPECT_EQ(1u, probe.group[0].expanded);
    EXPECT_EQ(0u, probe.group[1].expanded);
}

// Laid out at its size, the list shows every group's header with its entries under it,
// each a row of its own inside the list's box: placed by the forms, not left at no height
// at the box's upper edge, where the view clips them all away.
TEST_F(QuestLogTest, GroupsAndEntriesLieInsideTheList) {
    AddQuest(70, 0, NAME_ERRAND, AREA_VALE);
    AddQuest(71, 0, NAME_SUPPLIES, AREA_VALE);
    AddMission(4, 3, L"Hold the line");
    Open();
    struct Box { float x0, y0, x1, y1; };
    auto boxOf = [] (FrameId frame) {
        FrameSizeF size = {};
        FrameGetRects(frame, nullptr, &size, nullptr, nullptr);
        FramePointF at = {};
        FrameMapPointBetween(&at, frame, { 0, 0 }, 0);
        return Box { at.x, at.y, at.x + size.w, at.y + size.h };
    };
    const FrameId view = FrameGetChild(m_log, QUEST_LOG_CHILD_LIST);
    const Box list = boxOf(view);
    ASSERT_GT(list.y1 - list.y0, 40.0f);
    const FrameId groups = FrameGetChild(CtlViewGetPage(view), 0);
    std::vector<Box> rows;          // headers and entries, top to bottom
    FrameId group = 0;
    uint32_t itemId = 0;
    CtlFrameListGetRelativeItem(groups, CTL_FLIST_REL_FIRST, 0, &group, &itemId);
    for (; group; CtlFrameListGetRelativeItem(groups, CTL_FLIST_REL_AFTER, itemId, &group, &itemId)) {
        rows.push_back(boxOf(FrameGetChild(group, 0)));
        const FrameId entries = FrameGetChild(group, 1);
        FrameId entry = 0;
        uint32_t entryId = 0;
        CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_FIRST, 0, &entry, &entryId);
        for (; entry; CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_AFTER, entryId, &entry, &entryId)) {
            rows.push_back(boxOf(entry));
            const Box name = boxOf(FrameGetChild(entry, 1));
            EXPECT_GT(name.x1 - name.x0, 0.0f);
            EXPECT_TRUE(name.x0 >= rows.back().x0 && name.x1 <= rows.back().x1 + 0.5f
                && name.y0 >= rows.back().y0 - 0.5f && name.y1 <= rows.back().y1 + 0.5f) << "the name in its row";
        }
    }
    ASSERT_EQ(5u, rows.size()) << "two groups: a header and the mission entry, a header and two quests";
    for (unsigned i = 0; i < rows.size(); ++i) {
        const Box & r = rows[i];
        EXPECT_GT(r.x1 - r.x0, 0.0f) << i;
        EXPECT_GT(r.y1 - r.y0, 8.0f) << i;
        EXPECT_TRUE(r.x0 >= list.x0 && r.x1 <= list.x1 && r.y0 >= list.y0 && r.y1 <= list.y1) << "row " << i
            << " at " << r.x0 << "," << r.y0 << ".." << r.x1 << "," << r.y1 << " outside the list";
        // y grows upward: each row lies wholly below the one before it.
        if (i) {
            EXPECT_LE(r.y1, rows[i - 1].y0 + 0.5f) << i;
        }
    }
}

// The splitter's vectors: tokens of either case, text before the first token, a "{"
// that starts no token, a trailing token.
TEST(QuestTaskSplitTest, Vectors) {
    struct Case { const wchar_t * text; std::vector<std::pair<std::wstring, bool>> lines; };
    const Case cases[] = {
        { L"{s}Find the key{sc}Open the door", { { L"Find the key", false }, { L"Open the door", true } } },
        { L"Just one thing", { { L"Just one thing", false } } },
        { L"First{s}Second", { { L"First", false }, { L"Second", false } } },
        { L"{s}Only{s}", { { L"Only", false } } },
        { L"{SC}Done{x} too", { { L"Done", true }, { L"{x} too", false } } },
        { L"{s}", {} },
        { L"", {} },
    };
    for (const Case & c : cases) {
        QuestTaskLine lines[8];
        unsigned count = 99;
        QuestTaskSplit(c.text, lines, 8, &count);
        ASSERT_EQ(c.lines.size(), count) << std::string(c.text, c.text + wcslen(c.text));
        for (unsigned i = 0; i < count; ++i) {
            EXPECT_EQ(c.lines[i].first, std::wstring(lines[i].text, lines[i].chars));
            EXPECT_EQ(c.lines[i].second, lines[i].done);
        }
    }
}

// A quest's page asks for the details once and fills when they arrive: the task lines,
// and the giver line by the giver and the map.
TEST_F(QuestLogTest, DetailsAskedOnceThenTasksAndGiver) {
    AddQuest(60, 0, NAME_ERRAND, AREA_VALE);
    Open();
    Click({ QUEST_TYPE_CHALLENGE, 60 });
    std::vector<std::pair<uint32_t, uint32_t>> sent = Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(19u, sent[0].first) << "the details, asked as the page opens";
    EXPECT_EQ(22u, sent[1].first);
    Turn();
    EXPECT_TRUE(Sent().empty()) << "asked once";

    struct Case { const char * name; uint32_t giver, map; bool line; const wchar_t * text; };
    const Case cases[] = {
        { "giver and map", GIVER, MAP, true, L"From Warden Hale in Stonewatch" },
        { "map alone", 0, MAP, true, L"From Stonewatch" },
        { "giver alone", GIVER, CHAR_MAP_NONE, true, L"From Warden Hale" },
        { "neither", 0, CHAR_MAP_NONE, false, L"" },
        { "a map past the table", 0, 5000, false, L"" },
    };
    CharCliQuest & q = CharCliGetContext()->challengeSortArray[0];
    for (const Case & c : cases) {
        MemFree(q.extra);
        MemFree(q.desc);
        MemFree(q.desc2);
        q.extra = Coded(c.giver);
        q.value = c.map;
        q.desc = StrDup(TextEncode(8, TEXT_PARAM_STR_FIRST, L"Help the warden.", 0));
        q.desc2 = StrDup(TextEncode(8, TEXT_PARAM_STR_FIRST, L"{sc}Speak with him{s}Reach the gate", 0));
        q.flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
        Announce(CHAR_UI_MSG_QUEST_DESCRIBED, 60);
        ASSERT_TRUE(Until([] { return FrameTextPendingDecodes() == 0; }));
        Turn();
        const FrameId page = Details();
        const FrameId giver = FrameGetChild(page, 2);
        EXPECT_EQ(c.line, FrameIsShown(giver)) << c.name;
        if (c.line) {
            TArray<wchar_t> text;
            CtlTextGetText(giver, &text);
            EXPECT_STREQ(c.text, text.Ptr()) << c.name;
        }
        const FrameId tasks = FrameGetChild(page, 0);
        FrameId first = 0, second = 0;
        uint32_t id = 0;
        CtlFrameListGetRelativeItem(tasks, CTL_FLIST_REL_FIRST, 0, &first, &id);
        CtlFrameListGetRelativeItem(tasks, CTL_FLIST_REL_AFTER, id, &second, &id);
        ASSERT_TRUE(first && second) << c.name;
        TArray<wchar_t> line;
        CtlTextMlGetText(FrameGetChild(first, 1), &line);
        EXPECT_STREQ(L"Speak with him", line.Ptr());
        EXPECT_TRUE(FrameGetChild(first, 0)) << "a quest's task lines have bullets";
    }
    EXPECT_TRUE(Sent().empty());
}

// The missions' page: a line per mission, bulleted by flag bit 0, done by bit 1; later
// messages add, finish and rename lines.
TEST_F(QuestLogTest, MissionPageLines) {
    AddMission(5, 0x3, L"Hold the line");
    AddMission(6, 0x0, L"Guard the gate");
    Open();
    const FrameId page = Details();
    ASSERT_TRUE(page);
    const FrameId list = CtlViewGetPage(FrameGetChild(page, 0));
    ASSERT_TRUE(list);
    const FrameId done = CtlFrameListGetItemFrameId(list, 5);
    const FrameId open = CtlFrameListGetItemFrameId(list, 6);
    ASSERT_TRUE(done && open);
    EXPECT_TRUE(FrameGetChild(done, 0)) << "bit 0: a bullet";
    EXPECT_FALSE(FrameGetChild(open, 0));
    AddMission(7, 0x1, L"Light the beacon");
    CharCliQuestMissionView view = { 7, CharCliGetContext()->questLogMissions[2].name, 1 };
    FrameBroadcastMsg(CHAR_UI_MSG_QUEST_MISSION_ADDED, &view, nullptr);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 7));
    uint32_t id = 99;
    FrameBroadcastMsg(CHAR_UI_MSG_QUEST_MISSION_FLAGGED, &id, nullptr);         // none such: ignored
    FrameBroadcastMsg(CHAR_UI_MSG_QUEST_MISSION_RENAMED, &id, nullptr);
    id = 6;
    MemFree(CharCliGetContext()->questLogMissions[1].name);
    CharCliGetContext()->questLogMissions[1].name = StrDup(TextEncode(8, TEXT_PARAM_STR_FIRST, L"Hold the bridge", 0));
    FrameBroadcastMsg(CHAR_UI_MSG_QUEST_MISSION_RENAMED, &id, nullptr);
    ASSERT_TRUE(Until([] { return FrameTextPendingDecodes() == 0; }));
    Turn();
    TArray<wchar_t> text;
    CtlTextMlGetText(FrameGetChild(open, 1), &text);
    EXPECT_STREQ(L"Hold the bridge", text.Ptr());
}

// Seeded bad quest data reaching the window: ids at and past the caps, texts that are no
// coded strings, flags of every bit, removals of quests never listed. Nothing asserts.
TEST_F(QuestLogTest, SeededBadQuestDataNeverAsserts) {
    std::mt19937 rng(166);
    AddMission(9, 0x3, L"Hold the line");
    Open();
    for (unsigned round = 0; round < 60; ++round) {
        const uint32_t id = (rng() & 1) ? (uint32_t)(rng() % 40) : 0x7FFFFFF0u + (uint32_t)(rng() % 32);
        TArray<CharCliQuest> & quests = CharCliGetContext()->challengeSortArray;
        unsigned index;
        if (!quests.FindSorted(id, &index) && rng() % 3) {
            CharCliQuest & q = AddQuest(id, rng() & ~CHAR_CHALLENGE_FLAG_DESC_FILLED, 0);
            const wchar_t junk[] = { (wchar_t)(rng() % 0xFFFF + 1), (wchar_t)(rng() % 0xFFFF + 1), 0 };
            q.name = StrDup(rng() % 2 ? junk : TextFromId(NAME_ERRAND));
            q.objective = StrDup(rng() % 2 ? junk : TextFromId(AREA_VALE));
            Announce(CHAR_UI_MSG_QUEST_ADDED, id);
        }
        else if (rng() % 2) {
            if (quests.FindSorted(id, &index)) {
                CharCliQuest & q = quests[index];
                const wchar_t junk[] = { L'{', (wchar_t)(rng() % 0xFFFF + 1), 0 };
                MemFree(q.desc2);
                MemFree(q.extra);
                q.desc2 = StrDup(junk);
                q.extra = StrDup(junk);
                q.value = rng();
                q.flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
                Announce(rng() % 2 ? CHAR_UI_MSG_QUEST_DESCRIBED : CHAR_UI_MSG_QUEST_ACTIVATED, id);
            }
        }
        else
            RemoveQuest(id);
        Turn();
    }
    Probe();
}

} // namespace questlogtest
