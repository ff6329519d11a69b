// The game view's notices on the test clock: screen labels (shown, crossing, the map's
// arrival label, none on map 646), notify texts (their reading time, a text the queue
// holds back, a second show), the screen flash, hints (reading time, picture or skill
// icon on the near side) and the blurb entry (bullets, ended lists, the 21 s stay); and
// the realm's game server's hint (122) and notes (186, 187) reaching their queues.
#include "gmviewtest.h"
#include <cstring>
#include "engine/controls/controls.h"
#include "engine/controls/ctlflist.h"
#include "vd/char/charlocal.h"
#include "vd/ui/game/gmblurb.h"
#include "vd/ui/game/gmhint.h"
#include "vd/ui/game/gmlabel.h"
#include "vd/ui/game/gmnotifytext.h"
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/uiframequeue.h"

namespace gmviewtest {
namespace {

const uint32_t LABEL_CODE = 4;

class GmViewUiNoticeTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
        missiontest::Context().mapId = GM_TEST_MAP;
    }
    // Turns of 50 ms for seconds (the timers and fades move with the clock).
    void Run (float seconds) {
        for (float t = 0; t < seconds - 0.001f; t += 0.05f)
            Turn(50);
    }
    // A coded text that reads as the characters given.
    static std::wstring Literal (const wchar_t text[]) {
        return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
    }
    // -1 for a frame that is gone.
    static float Opacity (FrameId frame) {
        return FrameIsValid(frame) ? FrameGetOpacity(frame) : -1;
    }
    static float Opacity (FrameId frame, uint32_t child) {
        return FrameIsValid(frame) ? Opacity(FrameGetChild(frame, child)) : -1;
    }
};

//===========================================================================
// Screen labels
//===========================================================================
// A label asked for with 0 seconds: its text at once, its sub-text 1 s later, 4 s
// before it fades out over 2 s. A second label fades the first out over 1 s.
TEST_F(GmViewUiNoticeTest, LabelsAppearInTurnAndCrossWhenReplaced) {
    Enter(GameMap("flat.map"));
    const FrameId view = View();
    const std::wstring text = Literal(L"Title"), sub = Literal(L"Subtitle");
    GmLabelShow(view, LABEL_CODE, { text.c_str(), sub.c_str(), 0, 0, 0xFFFFFFFF });
    const FrameId first = FrameGetChild(view, LABEL_CODE);
    ASSERT_TRUE(first);
    EXPECT_EQ(0, Opacity(first, 0));
    Run(0.5f);
    EXPECT_GT(Opacity(first, 0), 0) << "the text fades in at once";
    EXPECT_EQ(0, Opacity(first, 1)) << "the sub-text waits a second";
    Run(0.75f);
    EXPECT_GT(Opacity(first, 1), 0);
    Run(2.5f);
    EXPECT_EQ(1, Opacity(first)) << "4 s from appearing before it fades";
    Run(0.75f);
    EXPECT_LT(Opacity(first), 1);
    EXPECT_TRUE(FrameIsValid(first));
    Run(2);
    EXPECT_FALSE(FrameIsValid(first)) << "gone after its 2 s fade";

    GmLabelShow(view, LABEL_CODE, { text.c_str(), sub.c_str(), 1, 10, 0xFFFFFFFF });
    const FrameId older = FrameGetChild(view, LABEL_CODE);
    Run(0.5f);
    GmLabelShow(view, LABEL_CODE, { text.c_str(), nullptr, 1, 10, 0xFFFFFFFF });
    Run(0.5f);
    ASSERT_TRUE(FrameIsValid(older));
    EXPECT_LT(Opacity(older), 1) << "the older one fades out";
    Run(0.75f);
    EXPECT_FALSE(FrameIsValid(older)) << "over 1 s";
    const FrameId newer = FrameGetChild(view, LABEL_CODE);
    ASSERT_TRUE(newer);
    EXPECT_GT(Opacity(newer, 0), 0);

    GmLabelFadeOutAll();
    Run(1.25f);
    EXPECT_FALSE(FrameGetChild(view, LABEL_CODE)) << "every label fades out";
}

TEST_F(GmViewUiNoticeTest, LabelTextsAreCentredTwelveApart) {
    Enter(GameMap("flat.map"));
    const FrameId view = View();
    const std::wstring text = Literal(L"Place"), sub = Literal(L"Outpost");
    GmLabelShow(view, LABEL_CODE, { text.c_str(), sub.c_str(), 0, 0, 0xFFFFFFFF });
    Run(0.2f);
    const FrameId label = FrameGetChild(view, LABEL_CODE);
    FramePointF textAt, subAt;
    FrameSizeF textSize, subSize, labelSize;
    FrameRectF parentRect;
    FrameGetRects(FrameGetChild(label, 0), &textAt, &textSize, &parentRect, nullptr);
    FrameGetRects(FrameGetChild(label, 1), &subAt, &subSize, &parentRect, nullptr);
    labelSize = { parentRect.x1 - parentRect.x0, parentRect.y1 - parentRect.y0 };
    float viewSize[2];
    GmViewGetSize(viewSize);
    EXPECT_EQ(viewSize[0], labelSize.w) << "the label covers the view";
    EXPECT_NEAR(labelSize.w / 2, textAt.x + textSize.w / 2, 1);
    EXPECT_NEAR(labelSize.w / 2, subAt.x + subSize.w / 2, 1);
    EXPECT_NEAR(subAt.y + subSize.h + 12, textAt.y, 0.5f) << "the text above the sub-text";
    EXPECT_NEAR(labelSize.h / 2, (subAt.y + textAt.y + textSize.h) / 2, 1);
}

// The arrival label waits 3 s, stays 6 s after appearing and fades over 2 s; map 646
// never gets one, nor does a map kind without one outside outposts.
TEST_F(GmViewUiNoticeTest, TheArrivalLabelWaitsThreeSecondsAndStaysSix) {
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    Enter(GameMap("flat.map"));
    EXPECT_TRUE(FrameGetChild(View(), 0)) << "the view shows it when built";
    const FrameId parent = FrameCreate(0, 0, 77, FrameDefProc, nullptr, nullptr);
    GmLabelShowMapName(parent);
    const FrameId label = FrameGetChild(parent, 0);
    ASSERT_TRUE(label);
    Run(2.9f);
    EXPECT_EQ(0, Opacity(label, 0));
    Run(0.3f);
    EXPECT_GT(Opacity(label, 0), 0);
    EXPECT_FALSE(CodedText(FrameGetChild(label, 0)).empty()) << "the map's name";
    Run(5.6f);
    EXPECT_EQ(1, Opacity(label));
    Run(0.5f);
    EXPECT_LT(Opacity(label), 1);
    EXPECT_GT(Opacity(label), 0);
    Run(2);
    EXPECT_FALSE(FrameIsValid(label));
    FrameDestroy(parent);
}

TEST_F(GmViewUiNoticeTest, MapSixFourSixAndGameMapsOfOtherKindsGetNoArrivalLabel) {
    ConstMissionStandIn(646, ConstMissionEmptyRow());
    static const struct { uint32_t map, kind; bool shown; } s_cases[] = {
        { 646, MISSION_CLI_MAP_OUTPOST, false }, { GM_TEST_MAP, MISSION_CLI_MAP_GAME, false },
        { GM_TEST_MAP, MISSION_CLI_MAP_OUTPOST, true },
    };
    for (const auto & c : s_cases) {
        missiontest::Context().mapId = c.map;
        missiontest::Context().map = c.kind;
        const FrameId parent = FrameCreate(0, 0, 77, FrameDefProc, nullptr, nullptr);
        GmLabelShowMapName(parent);
        EXPECT_EQ(c.shown, FrameGetChild(parent, 0) != 0) << "map " << c.map << " kind " << c.kind;
        FrameDestroy(parent);
    }
}

//===========================================================================
// Notify texts and the flash
//===========================================================================
// A 40-character text reads in 4 s; shown, it stays max(4, 4 + 1) = 5 s, an 80-character
// one 8 s; the fade-out takes 1 s more.
TEST_F(GmViewUiNoticeTest, NotifyTextsStayTheirReadingTimeAndLongerEachShow) {
    Enter(GameMap("flat.map"));
    const FrameId queue = FrameGetChild(View(), GM_VIEW_CHILD_NOTIFY_TEXT);
    ASSERT_TRUE(queue);
    static const struct { const wchar_t * text; float stays; } s_cases[] = {
        { L"0123456789012345678901234567890123456789", 5 },
        { L"01234567890123456789012345678901234567890123456789012345678901234567890123456789", 8 },
        { L"short", 4 },
    };
    for (const auto & c : s_cases) {
        const std::wstring coded = Literal(c.text);
        GmNotifyText record = { coded.c_str() };
        UiQueueItemParams entry = { 0, 0, GmNotifyTextProc, &record };
        FrameId item = 0;
        FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &entry, &item);
        ASSERT_TRUE(item);
        Run(c.stays - 0.3f);
        EXPECT_EQ(1, Opacity(item)) << c.stays;
        Run(0.6f);
        EXPECT_LT(Opacity(item), 1) << c.stays;
        Run(1.2f);
        EXPECT_FALSE(FrameIsValid(item)) << c.stays;
    }
}

// A text the queue holds back stays invisible until it is shown; each show adds 1 s.
TEST_F(GmViewUiNoticeTest, AHeldBackNotifyTextWaitsAndAShowAgainStaysLonger) {
    Enter(GameMap("flat.map"));
    const FrameId queue = FrameGetChild(View(), GM_VIEW_CHILD_NOTIFY_TEXT);
    // A hint shows first and holds every queue behind it.
    const std::wstring hintText = Literal(L"a hint");
    UiMsgHint hint = { 5, hintText.c_str(), 0, 3000, 0 };
    UiQueueItemParams hintEntry = { 0, 5, GmHintProc, &hint };
    FrameSendMsg(FrameGetChild(View(), GM_VIEW_CHILD_HINT), UI_QUEUE_MSG_ENQUEUE, &hintEntry, nullptr);
    const std::wstring coded = Literal(L"0123456789012345678901234567890123456789");
    GmNotifyText record = { coded.c_str() };
    UiQueueItemParams entry = { 0, 0, GmNotifyTextProc, &record };
    FrameId item = 0;
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &entry, &item);
    Run(2);
    EXPECT_EQ(0, Opacity(item)) << "held back behind the hint";
    Run(2.5f);
    EXPECT_GT(Opacity(item), 0) << "shown once the hint is done";
    Run(4.5f);
    EXPECT_EQ(1, Opacity(item)) << "5 s";
    FrameSendMsg(item, UI_QUEUE_ITEM_MSG_SHOWN, nullptr, nullptr);
    Run(5.7f);
    EXPECT_EQ(1, Opacity(item)) << "6 s after the second show";
    Run(0.6f);
    EXPECT_LT(Opacity(item), 1);
}

TEST_F(GmViewUiNoticeTest, AnEmptyNotifyTextGoesAtOnceAndHoldsNoQueue) {
    Enter(GameMap("flat.map"));
    const FrameId queue = FrameGetChild(View(), GM_VIEW_CHILD_NOTIFY_TEXT);
    GmNotifyText empty = { L"" };
    UiQueueItemParams entry = { 0, 0, GmNotifyTextProc, &empty };
    FrameId item = 0;
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &entry, &item);
    Run(0.2f);
    EXPECT_FALSE(FrameIsValid(item));
    const std::wstring coded = Literal(L"next");
    GmNotifyText next = { coded.c_str() };
    entry.createParam = &next;
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &entry, &item);
    Run(1.2f);
    EXPECT_GT(Opacity(item), 0);
}

TEST_F(GmViewUiNoticeTest, TheFlashFadesFromHalfToNothingInAQuarterSecond) {
    Enter(GameMap("flat.map"));
    GmOverlayDesc flash = { 0xFFFF0000, 1024, 768 };
    const FrameId overlay = FrameCreate(View(), 0x80, 9, GmOverlayProc, &flash, nullptr);
    FrameFade(overlay, 0.5f, 0, 0.25f, 5);
    Turn(50);
    EXPECT_LT(Opacity(overlay), 0.5f);
    EXPECT_GT(Opacity(overlay), 0);
    Run(0.35f);
    EXPECT_FALSE(FrameIsValid(overlay));
}

//===========================================================================
// Hints
//===========================================================================
// 0 ms and a 40-character text: 4 s of reading plus the 1 s fade-in before it fades.
TEST_F(GmViewUiNoticeTest, AHintReadsItsTimeFromItsText) {
    Enter(GameMap("flat.map"));
    const std::wstring coded = Literal(L"0123456789012345678901234567890123456789");
    UiMsgHint hint = { 9, coded.c_str(), 0, 0, 0 };
    UiQueueItemParams entry = { 0, 9, GmHintProc, &hint };
    FrameId item = 0;
    FrameSendMsg(FrameGetChild(View(), GM_VIEW_CHILD_HINT), UI_QUEUE_MSG_ENQUEUE, &entry, &item);
    ASSERT_TRUE(item);
    EXPECT_FALSE(FrameGetChild(item, 1)) << "no picture";
    EXPECT_FALSE(FrameGetChild(item, 2)) << "no icon";
    Run(4.8f);
    EXPECT_EQ(1, Opacity(item));
    Run(0.5f);
    EXPECT_LT(Opacity(item), 1);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(item));
}

// A hint with neither a text nor a time would never finish: it goes at once, and the
// next hint shows.
TEST_F(GmViewUiNoticeTest, AHintWithoutTextOrTimeGoesAtOnceAndHoldsNoQueue) {
    Enter(GameMap("flat.map"));
    const FrameId queue = FrameGetChild(View(), GM_VIEW_CHILD_HINT);
    UiMsgHint empty = { 9, nullptr, 0, 0, 0 };
    UiQueueItemParams entry = { 0, 9, GmHintProc, &empty };
    FrameId item = 0;
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &entry, &item);
    Run(0.2f);
    EXPECT_FALSE(FrameIsValid(item));
    const std::wstring coded = Literal(L"next");
    UiMsgHint next = { 10, coded.c_str(), 0, 0, 0 };
    entry = { 0, 10, GmHintProc, &next };
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &entry, &item);
    Run(1.2f);
    EXPECT_GT(Opacity(item), 0);
}

// A picture sits on the side of the box nearest the screen's edge; a skill kind shows
// the slot's skill and no picture, nothing at all for an empty slot.
TEST_F(GmViewUiNoticeTest, AHintsPictureSitsOnTheNearSideAndSkillKindsShowTheSlot) {
    Enter(GameMap("flat.map"));
    const std::wstring coded = Literal(L"Look here");
    UiMsgHint picture = { 11, coded.c_str(), 0x1234, 2000, 0 };
    const FrameId parent = FrameCreate(0, 0, 78, FrameDefProc, nullptr, nullptr);
    const FrameId item = FrameCreate(parent, 0, 11, GmHintProc, &picture, nullptr);
    ASSERT_TRUE(FrameGetChild(item, 1));
    for (const float x : { 40.0f, 700.0f }) {
        FrameSetRect(item, { x, 300 }, { 300, 120 });
        Run(0.1f);
        FramePointF at;
        FrameSizeF size;
        FrameRectF parentRect;
        FrameGetRects(FrameGetChild(item, 1), &at, &size, &parentRect, nullptr);
        EXPECT_EQ(96, size.w);
        EXPECT_EQ(96, size.h);
        FrameSizeF box;
        FrameGetSize(item, &box);
        if (x < 100)
            EXPECT_LT(at.x, box.w / 2) << "on the left half: left";
        else
            EXPECT_GT(at.x, box.w / 2) << "on the right half: right";
    }
    FrameDestroy(parent);

    UiMsgHint skill = { 12, coded.c_str(), 0x1234, 2000, 8 };
    const FrameId emptySlot = FrameCreate(0, 0, 79, GmHintProc, &skill, nullptr);
    EXPECT_FALSE(FrameGetChild(emptySlot, 1)) << "a skill kind shows no picture";
    EXPECT_FALSE(FrameGetChild(emptySlot, 2)) << "slot 2 is empty";
    FrameDestroy(emptySlot);
}

//===========================================================================
// Blurbs
//===========================================================================
class GmViewUiBlurbTest : public GmViewUiNoticeTest {
protected:
    FrameId Entry () {
        const FrameId queue = FrameGetChild(View(), GM_VIEW_CHILD_BLURB);
        return queue ? FrameGetRelative(queue, FRAME_REL_CHILD_FIRST, 0) : 0;
    }
    FrameId List () {
        return FrameGetChild(Entry(), 0);
    }
    std::vector<bool> Bullets () {
        std::vector<bool> bullets;
        for (FrameId line = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0); line;
             line = FrameGetRelative(List(), FRAME_REL_CHILD_NEXT, line)) {
            const FrameId bullet = FrameGetChild(line, 1);
            bullets.push_back(bullet && FrameIsShown(bullet));
        }
        return bullets;
    }
    void Line (const std::wstring & coded, uint32_t value) {
        CharCliTextValueOut line = { coded.c_str(), value };
        Broadcast(CHAR_UI_MSG_NOTE_ADDED, &line);
    }
};

// One line has no bullet; the second brings both; the entry stays 21 s, fades and hides;
// a line after the server ended the list starts a new one, as a line of value 2 does.
TEST_F(GmViewUiBlurbTest, BulletsComeWithTheSecondLineAndLateLinesStartANewList) {
    Enter(GameMap("flat.map"));
    const FrameId entry = Entry();
    ASSERT_TRUE(entry);
    EXPECT_FALSE(FrameIsShown(entry)) << "no lines at the start";
    const std::wstring one = Literal(L"first"), two = Literal(L"second");
    Line(one, 0);
    Run(0.2f);
    EXPECT_EQ(std::vector<bool>({ false }), Bullets());
    EXPECT_TRUE(FrameIsShown(entry));
    Line(two, 0);
    EXPECT_EQ(std::vector<bool>({ true, true }), Bullets());
    Run(1.2f);
    EXPECT_EQ(1, Opacity(entry));

    Broadcast(CHAR_UI_MSG_NOTES_CLEARED);
    Run(1.2f);
    EXPECT_FALSE(FrameIsShown(entry)) << "ended: faded and hidden";
    EXPECT_TRUE(FrameIsValid(entry)) << "the entry waits for the next lines";
    Line(one, 0);
    Run(0.2f);
    EXPECT_EQ(std::vector<bool>({ false }), Bullets()) << "a fresh list";
    EXPECT_TRUE(FrameIsShown(entry));
    Line(two, 2);
    EXPECT_EQ(std::vector<bool>({ false }), Bullets()) << "value 2 starts a list too";
    const std::wstring heading = Literal(L"heading");
    Line(heading, 1);
    EXPECT_EQ(std::vector<bool>({ true, false }), Bullets()) << "a heading line has no bullet";

    Run(20.5f);
    EXPECT_EQ(1, Opacity(entry)) << "21 s";
    Run(2.5f);
    EXPECT_FALSE(FrameIsShown(entry));
}

// Against the realm: a hint (122) enters the "Hint" queue and shows; notes (186) fill the
// blurb, the second with bullets, and the end of the notes (187) fades it out.
TEST_F(GmViewUiBlurbTest, TheRealmsHintAndNotesReachTheirQueues) {
    Enter(GameMap("flat.map"));
    ConnectRealm();
    EnterAgents();
    const FrameId hints = FrameGetChild(View(), GM_VIEW_CHILD_HINT);
    ASSERT_TRUE(hints);
    const std::wstring shortText = TextFromId(1728);
    ASSERT_LT(shortText.size(), 8u);
    ASSERT_EQ("", Realm("game texts hint 9 " + Hex(shortText) + " 2 0 0"));
    FrameId hint = 0;
    EXPECT_TRUE(UntilPosted([&] {
        hint = FrameGetRelative(hints, FRAME_REL_CHILD_FIRST, 0);
        return hint && FrameGetOpacity(hint) > 0;
    })) << "the hint shows";
    EXPECT_TRUE(FrameHasClass(hint, GmHintProc));

    const FrameId entry = Entry();
    ASSERT_TRUE(entry);
    ASSERT_EQ("", Realm("game texts note " + Hex(Literal(L"first")) + " 0"));
    EXPECT_TRUE(UntilPosted([&] { return Bullets().size() == 1 && FrameIsShown(entry); }));
    ASSERT_EQ("", Realm("game texts note " + Hex(Literal(L"second")) + " 0"));
    EXPECT_TRUE(UntilPosted([&] { return Bullets() == std::vector<bool>({ true, true }); }));
    ASSERT_EQ("", Realm("game texts notes-cleared"));
    EXPECT_TRUE(UntilPosted([&] { return !FrameIsShown(entry); })) << "ended: faded and hidden";
    EXPECT_TRUE(FrameIsValid(entry));
}

TEST_F(GmViewUiBlurbTest, TheBlurbIsNeverWiderThanFiveHundred) {
    Enter(GameMap("flat.map"));
    std::wstring longText(400, L'w');
    for (size_t i = 7; i < longText.size(); i += 8)
        longText[i] = L' ';
    Line(Literal(longText.c_str()), 0);
    Run(0.5f);
    FrameSizeF size;
    FrameMeasure(Entry(), &size, { 2000, 0 });
    EXPECT_LE(size.w, 500);
    EXPECT_GT(size.w, 100);
}

} // namespace
} // namespace gmviewtest
