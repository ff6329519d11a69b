// The game selection window on the interface's test fixture: the list requests, the
// rebuild from the mission client's games by category, the selection and its card, the
// collapse preferences, one observe request at a time, the automatic option's countdown
// and pick; and the observer panel's switches.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/text/text.h"
#include "support/loglines.h"
#include "vd/const/consttime.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/observe/obpicker.h"
#include "vd/ui/game/observe/observe.h"
#include "vd/ui/uitest.h"

namespace obselecttest {

using namespace uitest;

// Message ids are compared with the first word of each recorded send. The preference numbers are
// global settings, so the fixture clears them around each test.
const uint32_t MSG_OBSERVE = 148;
const uint32_t MSG_LIST    = 150;
const uint32_t PREF_CATEGORY_3 = 30;
const uint32_t PREF_AUTO   = 26;
const uint32_t TEXT_TIME   = 829;
const uint32_t TEXT_MIN_SEC = 1130;

// The observable game record as the message layer hands 418 to the mission client.
struct TeamRecord {
    uint32_t flags, teamColorId;
    uint32_t block[7];
    wchar_t  name[48];
};
// Passed by raw pointer to the mission client's receive handler, so field order and sizes must
// stay as that handler reads them. The teams array has fixed room for two, and teamCount tells how
// many are filled.
struct GameRecord {
    uint32_t   id, gameKey, mapId, minutes, type, event, layout;
    uint32_t   teamCount;
    TeamRecord teams[2];
};

// The part of a game record the tests vary; Serve fills in the rest with constants.
struct Listed {
    uint32_t key, type, event, minutes;
};

// Drives the selection window from both ends: Serve plays the server by calling the mission
// client's receive handlers directly, and the send trace captures what the window asks for in
// return. The remaining helpers read the window's state through its child frames and messages, so
// the tests need no access to its internals.
class ObSelectTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        missiontest::s_sent.clear();
        MissionCliSetSendTrace(missiontest::RecordSend);
        // Preferences outlive a window, so they are cleared before the test as well as after it; a
        // value left set would open category 3 collapsed or start the automatic countdown.
        for (uint32_t pref : { PREF_CATEGORY_3, PREF_AUTO })
            PrefSetFlag(pref, 0);
    }
    void TearDown () override {
        // Stays 0 in a test that never calls Open, such as the observer panel's.
        if (m_window)
            FrameDestroy(m_window);
        MissionCliSetSendTrace(nullptr);
        for (uint32_t pref : { PREF_CATEGORY_3, PREF_AUTO })
            PrefSetFlag(pref, 0);
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    void Open () {
        // The handle replaces the previous one, so a test that opens twice must destroy the first
        // window itself.
        m_window = FrameCreate(Root(), 0x20, 941, ObSelectProc, nullptr, nullptr);
        FrameSetRect(m_window, { 100, 50 }, { 360, 500 });
        Turn();
    }
    // The server's list: each game, then the end.
    static void Serve (const std::vector<Listed> & games) {
        for (const Listed & g : games) {
            // Zero filling leaves the team blocks, the flags and the second team's color at 0.
            GameRecord msg = {};
            msg.id = 418;
            msg.gameKey = g.key;
            msg.mapId = 0;
            msg.minutes = g.minutes;
            msg.type = g.type;
            msg.event = g.event;
            msg.layout = 2;
            msg.teamCount = 2;
            msg.teams[0].teamColorId = 3;
            StrCopy(msg.teams[0].name, L"Red Lions", 48);
            StrCopy(msg.teams[1].name, L"Blue", 48);
            MissionCliRecvObserveGame(&msg, nullptr);
        }
        // The end message is just its id. The tests check the window right after Serve without a
        // Turn, so they also require the rebuild to happen within this call.
        const uint32_t end = 419;
        MissionCliRecvObserveEnd(&end, nullptr);
    }
    // The requests of id sent since the last call.
    static unsigned Sent (uint32_t id) {
        // Counts over the whole record, which SetUp clears and this does not, so expected counts
        // add up through a test: 1 after the first request, 2 after the second.
        unsigned count = 0;
        // The empty check must come first, since sent[0] is read only when it holds; each match
        // then adds 1.
        for (const std::vector<uint32_t> & sent : missiontest::s_sent)
            count += !sent.empty() && sent[0] == id;
        return count;
    }
    FrameId Child (uint32_t code) const { return FrameGetChild(m_window, code); }
    FrameId List () const { return Child(OB_SELECT_CHILD_LIST); }
    // The categories are children of the page inside the list's scroll view, not of the list
    // itself.
    FrameId Categories () const { return CtlViewGetPage(FrameGetChild(List(), OB_LIST_CHILD_VIEW)); }
    FrameId Card () const { return FrameGetChild(List(), OB_LIST_CHILD_CARD); }
    // Ids come back in child order, so comparing the vector checks the order of the categories as
    // well as which ones exist.
    std::vector<uint32_t> CategoryIds () const {
        std::vector<uint32_t> ids;
        for (FrameId c = FrameGetRelative(Categories(), FRAME_REL_CHILD_FIRST, 0); c;
             c = FrameGetRelative(Categories(), FRAME_REL_CHILD_NEXT, c))
            ids.push_back(FrameGetChildCode(c));
        return ids;
    }
    // Key 0 stands for no selection: it is also what remains if the list writes nothing, so test
    // games need nonzero keys.
    uint32_t Selected () const {
        uint32_t key = 0;
        FrameSendMsg(List(), OB_LIST_MSG_SELECTED, nullptr, &key);
        return key;
    }
    bool ObserveEnabled () const { return FrameIsEnabled(Child(OB_SELECT_CHILD_OBSERVE)); }
    // The time line's visibility is taken as the sign that the card is filled.
    bool CardShown () const { return FrameIsShown(FrameGetChild(Card(), OB_CARD_CHILD_TIME)); }
    // Compares text in its encoded form, before it is turned into words, so the checks do not
    // depend on a language. An empty buffer gives an empty string without its pointer being read.
    std::wstring Coded (FrameId text) const {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    void PressObserve () {
        FrameSendMsg(Child(OB_SELECT_CHILD_OBSERVE), CTLBTN_MSG_CLICK, nullptr, nullptr);
        Turn();
    }
    // Advances in steps of 1000 ms instead of one long jump, so timers get a turn at every second
    // in between.
    void Seconds (unsigned seconds) {
        for (unsigned i = 0; i < seconds; ++i)
            Turn(1000);
    }

    FrameId m_window = 0;
};

TEST_F(ObSelectTest, AsksForTheListOnOpeningAndEveryFifteenSeconds) {
    Open();
    EXPECT_EQ(1u, Sent(MSG_LIST));
    // Before any game: the empty notice, no list, nothing to observe.
    EXPECT_FALSE(FrameIsShown(List()));
    EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)));
    EXPECT_FALSE(ObserveEnabled());
    // The fifteen second mark is bracketed: nothing new after 14 seconds, one more request by 16.
    // The margin absorbs the time Open's own Turn takes.
    Seconds(14);
    EXPECT_EQ(1u, Sent(MSG_LIST));
    Seconds(2);
    EXPECT_EQ(2u, Sent(MSG_LIST)) << "the window's timer asked again";
}

TEST_F(ObSelectTest, GamesFillTheirCategoriesAndTheSelectionFollowsTheList) {
    Open();
    // Type 1 -> category 7, type 2 -> 3, type 0 without event -> 10; within a category by
    // minutes running.
    Serve({ { 0x30, 1, 0, 5 }, { 0x21, 2, 0, 40 }, { 0x20, 2, 0, 12 }, { 0x40, 0, 0, 1 } });
    EXPECT_TRUE(FrameIsShown(List()));
    EXPECT_FALSE(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)));
    // The games were served in the order of categories 7, 3, 3, 10, so this shows that the list
    // sorts them by category number.
    EXPECT_EQ((std::vector<uint32_t> { 3, 7, 10 }), CategoryIds());
    // 0x20 arrived after 0x21 but has run 12 minutes against 40, so it leads category 3.
    EXPECT_EQ(0x20u, Selected()) << "the first game of the first category";
    EXPECT_TRUE(ObserveEnabled());
    EXPECT_TRUE(CardShown());
    const std::wstring time = Coded(FrameGetChild(Card(), OB_CARD_CHILD_TIME));

    // A refresh that keeps the selected game changes nothing on the card.
    Serve({ { 0x30, 1, 0, 5 }, { 0x21, 2, 0, 40 }, { 0x20, 2, 0, 12 } });
    EXPECT_EQ(0x20u, Selected());
    EXPECT_EQ(time, Coded(FrameGetChild(Card(), OB_CARD_CHILD_TIME)));
    EXPECT_EQ((std::vector<uint32_t> { 3, 7 }), CategoryIds()) << "category 10 went with its game";

    // A refresh that drops the selected game: the first game left is selected.
    Serve({ { 0x30, 1, 0, 5 } });
    // The selection falls back to the first remaining game instead of going empty while there is
    // still one to show.
    EXPECT_EQ(0x30u, Selected());
    EXPECT_EQ((std::vector<uint32_t> { 7 }), CategoryIds());

    // An empty list: the notice again, the card emptied, nothing to observe.
    Serve({});
    EXPECT_EQ(0u, Selected());
    EXPECT_FALSE(CardShown());
    EXPECT_FALSE(ObserveEnabled());
    EXPECT_FALSE(FrameIsShown(List()));
    EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)));
}

// A game repeated under one key is listed once; a type the game data cannot name goes to
// category 13.
TEST_F(ObSelectTest, RepeatedKeysAndUnknownTypesAreListedSafely) {
    Open();
    CLogLines log;
    Serve({ { 0x50, 12, 0, 3 }, { 0x50, 2, 0, 3 } });
    EXPECT_TRUE(log.Saw(L"repeat a key"));
    // The first record wins: type 12 gives category 13, while the repeat's type 2 would have added
    // category 3.
    EXPECT_EQ((std::vector<uint32_t> { 13 }), CategoryIds());
    EXPECT_EQ(0x50u, Selected());
}

TEST_F(ObSelectTest, ACollapsedCategoryIsRememberedAndNeverPicked) {
    Open();
    Serve({ { 0x21, 2, 0, 1 }, { 0x30, 1, 0, 1 } });
    // Items in the page are keyed by category number, and entries within a category by game key.
    const FrameId category = CtlFrameListGetItemFrameId(Categories(), 3);
    ASSERT_TRUE(category);
    // The header collapses category 3, as a click on it does.
    FrameNotifyParent(FrameGetChild(category, OB_CATEGORY_CHILD_HEADER), UI_CTLGROUP_NOTIFY_OPEN, 0, 0);
    Turn();
    EXPECT_NE(0u, PrefGetFlag(PREF_CATEGORY_3));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(category, OB_CATEGORY_CHILD_ENTRIES)));

    // With the window gone, only the stored preference can carry the collapsed state over to the
    // next one.
    FrameDestroy(m_window);
    Open();
    Serve({ { 0x21, 2, 0, 1 }, { 0x30, 1, 0, 1 } });
    const FrameId again = CtlFrameListGetItemFrameId(Categories(), 3);
    ASSERT_TRUE(again);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(again, OB_CATEGORY_CHILD_ENTRIES))) << "opens collapsed";
    // 0x21 belongs to category 3, which comes first but is collapsed, so the selection passes over
    // it to category 7.
    EXPECT_EQ(0x30u, Selected()) << "the first game of the first expanded category";

    // The picker sees only category 7's game: it is picked once, then nothing.
    uint32_t key = 0;
    // This is the same picker the window feeds with games and exclusions, so it can be asked
    // directly without waiting for the countdown.
    ASSERT_TRUE(ObAutoPickerGet().Pick(&key));
    EXPECT_EQ(0x30u, key);
    EXPECT_FALSE(ObAutoPickerGet().Pick(&key));
}

TEST_F(ObSelectTest, ObservingSendsOneRequestUntilItEnds) {
    Open();
    Serve({ { 0x21, 2, 0, 1 } });
    ASSERT_TRUE(ObserveEnabled());
    PressObserve();
    // The second press meets a disabled button and must add no request.
    PressObserve();
    EXPECT_EQ(1u, Sent(MSG_OBSERVE));
    EXPECT_FALSE(ObserveEnabled()) << "disabled while the request is pending";
    // The server refuses with a fresh list: the request ended, the button comes back.
    Serve({ { 0x21, 2, 0, 1 } });
    EXPECT_TRUE(ObserveEnabled());
    PressObserve();
    // The total includes the first request, so 2 means that one new request went out.
    EXPECT_EQ(2u, Sent(MSG_OBSERVE));
}

// A double click on a game's line selects it and observes it, as the Observe button would.
TEST_F(ObSelectTest, ADoubleClickOnAGameObservesIt) {
    Open();
    Serve({ { 0x21, 2, 0, 1 }, { 0x30, 1, 0, 1 } });
    // The first game is selected by default, so the test clicks 0x30 in category 7 to tell a real
    // selection from the default.
    ASSERT_EQ(0x21u, Selected());
    const FrameId category = CtlFrameListGetItemFrameId(Categories(), 7);
    ASSERT_TRUE(category);
    const FrameId entry = CtlFrameListGetItemFrameId(FrameGetChild(category, OB_CATEGORY_CHILD_ENTRIES), 0x30);
    ASSERT_TRUE(entry);
    FrameMouseMsg click = { 0, 0, 5, 5, 1, 1, 0 };
    FrameMsgSend(FrameFromPublicId(entry), FRAME_MSG_BUTTON_DOWN, &click, nullptr);
    Turn();
    EXPECT_EQ(0x30u, Selected());
    EXPECT_EQ(0u, Sent(MSG_OBSERVE)) << "a single click only selects";
    // The flag marks the press as the second of a double click; everything else in the message
    // stays the same.
    click.flag = 1;
    FrameMsgSend(FrameFromPublicId(entry), FRAME_MSG_BUTTON_DOWN, &click, nullptr);
    Turn();
    ASSERT_EQ(1u, Sent(MSG_OBSERVE));
    // An observe request is two words, the message id and then the game's key.
    const std::vector<uint32_t> & sent = missiontest::s_sent.back();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(0x30u, sent[1]) << "the double-clicked game, not the first one";
    EXPECT_FALSE(ObserveEnabled());
}

TEST_F(ObSelectTest, TheCardMovesFromMinutesToHoursOnItsTimer) {
    Open();
    Serve({ { 0x21, 2, 0, 59 } });
    const FrameId time = FrameGetChild(Card(), OB_CARD_CHILD_TIME);
    // Builds the text the card should hold, turning minutes into the seconds the formatter takes:
    // 59 becomes 3540 and 60 becomes 3600.
    const auto expected = [](uint32_t minutes) {
        return std::wstring(TextEncode(TEXT_TIME, TEXT_PARAM_CODED_FIRST, ConstTimeFormatSimpleElapsed(minutes * 60),
            0));
    };
    EXPECT_EQ(expected(59), Coded(time));
    Seconds(31);
    EXPECT_EQ(expected(59), Coded(time)) << "half a minute adds nothing";
    // Together with the 31 seconds before, this makes 61 since the game was served, just past one
    // full minute.
    Seconds(30);
    EXPECT_EQ(expected(60), Coded(time));
    // Guards the check above: if both times encoded to the same text, it would pass without the
    // card ever changing.
    EXPECT_NE(expected(59), expected(60));
}

TEST_F(ObSelectTest, TheAutomaticOptionCountsDownFifteenSecondsThenObserves) {
    // Set before Open, because the countdown is expected to be there as soon as the window has
    // opened.
    PrefSetFlag(PREF_AUTO, 1);
    Open();
    Serve({ { 0x21, 2, 0, 1 } });
    const FrameId option = Child(OB_SELECT_CHILD_AUTO);
    const FrameId countdown = FrameGetChild(option, OB_AUTO_CHILD_COUNTDOWN);
    ASSERT_TRUE(countdown) << "checked by the preference";
    TArray<wchar_t> expected;
    TextEncodeToBuffer(&expected, 50511);
    TextAppendEncode(&expected, 8, TEXT_PARAM_STR_FIRST, L" ", 0);
    // The full fifteen seconds are expected, so the text has to be compared before any seconds are
    // run.
    TextAppendEncode(&expected, TEXT_MIN_SEC, TEXT_PARAM_STR_FIRST, L"00", TEXT_PARAM_STR_FIRST + 1, L"15", 0);
    EXPECT_EQ(std::wstring(expected.Ptr()), Coded(countdown));
    // Brackets the fifteen seconds as the list timer's test does: no request after 14, exactly one
    // by 16.
    Seconds(14);
    EXPECT_EQ(0u, Sent(MSG_OBSERVE));
    Seconds(2);
    EXPECT_EQ(1u, Sent(MSG_OBSERVE)) << "the picked game was observed";

    // Unchecking removes the countdown and the preference.
    FrameSendMsg(FrameGetChild(option, OB_AUTO_CHILD_CHECK), CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_FALSE(FrameGetChild(option, OB_AUTO_CHILD_COUNTDOWN));
    EXPECT_EQ(0u, PrefGetFlag(PREF_AUTO));
}

TEST_F(ObSelectTest, TheObserverPanelSwitchesTheCameraAndKeepsItsChoices) {
    const uint32_t PREF_CAMERA = 24, PREF_HIDE = 25;
    PrefSetFlag(PREF_CAMERA, 0);
    const FrameId panel = FrameCreate(Root(), 0, 942, ObAutoProc, nullptr, nullptr);
    Turn();
    const FrameId camera = FrameGetChild(panel, OB_PANEL_CHILD_CAMERA);
    // Starts at the opposite of the expected answer, so a control that never replies fails the
    // check. The hide control's check below starts from 0 for the same reason.
    uint32_t checked = 1;
    FrameSendMsg(camera, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(0u, checked);
    FrameSendMsg(camera, CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_NE(0u, PrefGetFlag(PREF_CAMERA));
    // The preference and the live camera mode must change together, both when switched on and when
    // switched off again.
    EXPECT_NE(0u, GmCamGetMode(OB_CAMERA_MODE));
    FrameSendMsg(camera, CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_EQ(0u, PrefGetFlag(PREF_CAMERA));
    EXPECT_EQ(0u, GmCamGetMode(OB_CAMERA_MODE));
    // The panel is not held in m_window, so TearDown would not destroy it.
    FrameDestroy(panel);

    // The hide-interface control opens checked by its preference and stores it.
    PrefSetFlag(PREF_HIDE, 1);
    const FrameId again = FrameCreate(Root(), 0, 942, ObAutoProc, nullptr, nullptr);
    Turn();
    const FrameId hide = FrameGetChild(again, OB_PANEL_CHILD_HIDE_UI);
    checked = 0;
    FrameSendMsg(hide, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_NE(0u, checked);
    FrameSendMsg(hide, CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_EQ(0u, PrefGetFlag(PREF_HIDE));
    FrameDestroy(again);
    // The fixture does not clear this preference, so the test does it here, even if the click
    // above failed to.
    PrefSetFlag(PREF_HIDE, 0);
}

} // namespace obselecttest
