// The root frame: web pages and their confirmation, the leave prompt, the play-time
// notice, chat lines as the character client posts them, the root's keys, the window buttons by display mode and the interface size.
#include "uitest.h"
#include "base/rtl/time.h"
#include "engine/controls/dlgmsg.h"
#include "engine/gr/grdev.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charlocal.h"
#include "vd/chat/chat.h"
#include "vd/comm/commcli.h"
#include "vd/friend/friendcli.h"
#include "vd/const/constui.h"
#include "vd/const/consttime.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/uilanguage.h"
#include "vd/ui/uiscreen.h"

using namespace uitest;

namespace {

const char WIKI_URL[]    = "https://wiki.vd-online.example/Guide";
const char GENERIC_URL[] = "http://www.vd-online.example/news";

class UiRootTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
    }
    void TearDown () override {
        UiTest::TearDown();
        PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 1);
        PrefSetFlag(PREF_FLAG_WARN_URL_WIKI, 1);
        PrefSetEnum(PREF_ENUM_UI_SCALE, 0);
    }
    void Key (uint32_t key, uint32_t modifiers) {
        EventKeyData data = { key, 0, modifiers };
        Raise(EVENT_KEY_DOWN, sizeof(data), &data);
        Raise(EVENT_KEY_UP, sizeof(data), &data);
    }
    void OpenUrl (const char url[]) { Broadcast(UI_MSG_OPEN_URL, url); }
};

TEST_F(UiRootTest, WebPagesOpenAtOnceOrAfterTheirQuestion) {
    // Both warnings off: the browser opens at once.
    PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 0);
    PrefSetFlag(PREF_FLAG_WARN_URL_WIKI, 0);
    OpenUrl(WIKI_URL);
    ASSERT_EQ(1u, OpenedUrls().size());
    EXPECT_EQ(WIKI_URL, OpenedUrls()[0]);
    EXPECT_FALSE(RootChild(UI_ROOT_CHILD_URL_CONFIRM));

    // The wiki warning on: a wiki address asks first, a generic one still opens.
    PrefSetFlag(PREF_FLAG_WARN_URL_WIKI, 1);
    OpenUrl(GENERIC_URL);
    EXPECT_EQ(2u, OpenedUrls().size());
    OpenUrl(WIKI_URL);
    EXPECT_EQ(2u, OpenedUrls().size());
    FrameId confirm = RootChild(UI_ROOT_CHILD_URL_CONFIRM);
    ASSERT_TRUE(confirm);

    // Declined: nothing opens, the question goes.
    FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BUTTON2, 0, 0);
    FrameDestroy(confirm);
    EXPECT_EQ(2u, OpenedUrls().size());
    EXPECT_EQ(1u, PrefGetFlag(PREF_FLAG_WARN_URL_WIKI));

    // Accepted with "do not ask again": it opens, and only the wiki warning is cleared.
    PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 1);
    OpenUrl(WIKI_URL);
    confirm = RootChild(UI_ROOT_CHILD_URL_CONFIRM);
    ASSERT_TRUE(confirm);
    FrameSendMsg(confirm, DLG_MSG_MSG_SET_CHECK, (void *)1, nullptr);
    FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BUTTON5, 0, 0);
    ASSERT_EQ(3u, OpenedUrls().size());
    EXPECT_EQ(WIKI_URL, OpenedUrls()[2]);
    EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_WARN_URL_WIKI));
    EXPECT_EQ(1u, PrefGetFlag(PREF_FLAG_WARN_URL_GENERIC));
}

// Only http and https addresses free of control characters reach the browser.
TEST_F(UiRootTest, OnlyPlainWebAddressesOpen) {
    PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 0);
    PrefSetFlag(PREF_FLAG_WARN_URL_WIKI, 0);
    const char * refused[] = {
        "file:///C:/Windows/system32/calc.exe", "javascript:alert(1)", "C:\\Windows\\notepad.exe",
        "http://www.vd-online.example/\r\nHost: other", "https://a.example/\x07", "ftp://a.example/", "httpx://a",
        "",
    };
    for (const char * url : refused)
        OpenUrl(url);
    EXPECT_TRUE(OpenedUrls().empty()) << OpenedUrls().front();
    for (const char * url : { "HTTP://A.EXAMPLE/", "https://a.example/path?q=1" })
        OpenUrl(url);
    EXPECT_EQ(2u, OpenedUrls().size());
}

TEST_F(UiRootTest, TheLeavePromptAndItsAnswer) {
    uint32_t answer = 7;
    FrameBroadcastMsg(UI_MSG_LEAVE_PROMPT_ANSWER, nullptr, &answer);
    EXPECT_EQ(0u, answer);
    const uint32_t zero = 0, one = 1;
    const unsigned resets = MissionCliGetCampaignResetsForTests();
    Broadcast(UI_MSG_LEAVE_PROMPT, &zero);
    EXPECT_FALSE(RootChild(UI_ROOT_CHILD_LEAVE_PROMPT)) << "0 stores 0 and opens nothing";
    Broadcast(UI_MSG_LEAVE_PROMPT, &one);
    const FrameId prompt = RootChild(UI_ROOT_CHILD_LEAVE_PROMPT);
    ASSERT_TRUE(prompt);
    FrameNotifyParent(prompt, DLG_MSG_NOTIFY_BUTTON5, 0, 0);
    FrameBroadcastMsg(UI_MSG_LEAVE_PROMPT_ANSWER, nullptr, &answer);
    EXPECT_EQ(1u, answer);
    EXPECT_EQ(resets + 1, MissionCliGetCampaignResetsForTests());
    EXPECT_EQ(UI_GAME_FLAG_LEAVING, UiGameGetFlags() & (UI_GAME_FLAG_LEAVING | UI_GAME_FLAG_TO_LOGIN))
        << "leaving to character selection";
}

// The notice comes at the first 300-second tick an hour after the last one, in its long
// form after two hours of play.
TEST_F(UiRootTest, ThePlayTimeNotice) {
    const UiMsgGameEntered entered = { 1, 0 };
    Broadcast(UI_MSG_GAME_ENTERED, &entered);
    UiContext & context = UiContextGet();
    const size_t lines = ChatLines().size();

    context.startMinute = context.noticeMinute = TimeGetMinutes() - 50;
    Turn(300000);
    EXPECT_EQ(lines, ChatLines().size()) << "55 minutes since the last notice";

    context.noticeMinute = TimeGetMinutes() - 55;
    context.startMinute = TimeGetMinutes() - 110;
    Turn(300000);
    ASSERT_EQ(lines + 1, ChatLines().size());
    const auto notice = ChatLines()[lines];
    EXPECT_EQ(COMM_CHANNEL_GLOBAL, notice.first);
    const std::wstring expected = TextEncode(31476, TEXT_PARAM_CODED_FIRST,
        ConstTimeFormatSimpleElapsed((TimeGetMinutes() - context.startMinute) * 60), 0);
    EXPECT_EQ(expected, notice.second);

    context.noticeMinute = TimeGetMinutes() - 60;
    context.startMinute = TimeGetMinutes() - 200;
    Turn(300000);
    ASSERT_EQ(lines + 2, ChatLines().size());
    const std::wstring longForm = TextEncode(31477, TEXT_PARAM_CODED_FIRST,
        ConstTimeFormatSimpleElapsed((TimeGetMinutes() - context.startMinute) * 60), 0);
    EXPECT_EQ(longForm, ChatLines()[lines + 1].second);

    // Leaving the game stops it.
    const UiMsgGameEntered left = { 0, 0 };
    Broadcast(UI_MSG_GAME_ENTERED, &left);
    context.noticeMinute = TimeGetMinutes() - 600;
    Turn(300000);
    EXPECT_EQ(lines + 2, ChatLines().size());
}

// An agent's line and a player's named line with a tag come in the character client's
// records, text before name; the agent's name is coded, the player's plain. Line 1643
// takes the name first and the text second; a tag goes with the player's name.
TEST_F(UiRootTest, ChatLinesReadTheCharacterClientsRecords) {
    const UiMsgGameEntered entered = { 1, 0 };
    Broadcast(UI_MSG_GAME_ENTERED, &entered);
    const std::wstring text = TextFromId(1728), name = TextEncode(1, TEXT_PARAM_STR_FIRST, L"Ilsa", 0);
    const size_t lines = ChatLines().size();

    const CharCliAgentText say = { 11, text.c_str(), name.c_str(), 31, 0 };
    Broadcast(UI_MSG_CHAT_SAY, &say);
    const CharCliNamedText tagged = { 3, text.c_str(), L"Ilsa Varn", L"TAG" };
    Broadcast(UI_MSG_CHAT_GUILD, &tagged);
    const CharCliNamedText plain = { 3, text.c_str(), L"Ilsa Varn", L"" };
    Broadcast(UI_MSG_CHAT_GUILD, &plain);
    const CharCliNamedText uncoded = { 3, L"Ilsa Varn", L"Ilsa Varn", L"" };
    Broadcast(UI_MSG_CHAT_GUILD, &uncoded);
    // A player's line names the player by the display name the character client keeps.
    const uint32_t PLAYER = 4;
    CharCliPlayerSetData(PLAYER, 0, 0, 0, 0, 0, L"Ilsa Varn");
    const UiMsgChatPlayer player = { 3, text.c_str(), PLAYER };
    Broadcast(UI_MSG_CHAT_PLAYER, &player);
    // A notice (channel 7) is never logged.
    const UiMsgChatPost notice = { 7, text.c_str() };
    Broadcast(UI_MSG_CHAT_POST, &notice);

    const auto logged = ChatLines();
    ASSERT_EQ(lines + 4, logged.size()) << "a text that is not coded is dropped";
    EXPECT_EQ(11u, logged[lines].first);
    EXPECT_EQ(TextEncode(1643, TEXT_PARAM_CODED_FIRST, name.c_str(), TEXT_PARAM_CODED_FIRST + 1, text.c_str(), 0),
        logged[lines].second);
    const std::wstring named = TextEncode(2067, TEXT_PARAM_STR_FIRST, L"Ilsa Varn", TEXT_PARAM_STR_FIRST + 1,
        L"TAG", 0);
    EXPECT_EQ(3u, logged[lines + 1].first);
    EXPECT_EQ(TextEncode(1643, TEXT_PARAM_CODED_FIRST, named.c_str(), TEXT_PARAM_CODED_FIRST + 1, text.c_str(), 0),
        logged[lines + 1].second);
    EXPECT_EQ(TextEncode(1643, TEXT_PARAM_STR_FIRST, L"Ilsa Varn", TEXT_PARAM_CODED_FIRST + 1, text.c_str(), 0),
        logged[lines + 2].second);
    EXPECT_EQ(TextEncode(1643, TEXT_PARAM_CODED_FIRST, CharCliPlayerGetDisplayName(PLAYER), TEXT_PARAM_CODED_FIRST + 1,
        text.c_str(), 0), logged[lines + 3].second);
}

// The chat's edit support follows the game: whisper partners and completion names are
// kept while a game view exists (opened), not after leaving it; entering a game puts the
// recall back at the newest text; a party or guild change rebuilds the completion names.
TEST_F(UiRootTest, TheChatEditSupportFollowsTheGame) {
    const uint32_t leave[2] = { 0, 0 };
    Broadcast(UI_MSG_LEAVE_GAME, leave);
    ChatEditAddPartner(L"Before");
    EXPECT_EQ(nullptr, ChatEditGetRecentName()) << "no game view";
    Broadcast(AV_UI_MSG_FOCUS_MARKER);
    ChatEditAddPartner(L"Pal");
    ASSERT_TRUE(ChatEditGetRecentName());
    EXPECT_EQ(std::wstring(L"Pal"), ChatEditGetRecentName()) << "tracked while the view exists";

    ChatEditHistoryAdd(L"first");
    ChatEditHistoryAdd(L"second");
    ChatEditHistoryOlder();
    EXPECT_EQ(std::wstring(L"first"), ChatEditHistoryOlder());
    const UiMsgGameEntered entered = { 1, 0 };
    Broadcast(UI_MSG_GAME_ENTERED, &entered);
    EXPECT_EQ(std::wstring(L"second"), ChatEditHistoryOlder()) << "recalling starts at the newest again";

    // A local friend (online from the start) joins the names only when something rebuilds
    // them: a party change does.
    TArray<wchar_t> names;
    FriendAdd(L"Guild Mate", L"Mate", FRIEND_CATEGORY_LOCAL);
    ChatEditGetNameSet(&names);
    EXPECT_EQ(std::wstring::npos, std::wstring(names.Ptr(), names.Count()).find(L"Guild Mate"));
    Broadcast(0x10000126);
    ChatEditGetNameSet(&names);
    EXPECT_NE(std::wstring::npos, std::wstring(names.Ptr(), names.Count()).find(L"Guild Mate"));

    Broadcast(UI_MSG_LEAVE_GAME, leave);
    ChatEditAddPartner(L"After");
    EXPECT_EQ(std::wstring(L"Pal"), ChatEditGetRecentName()) << "not tracked after leaving";
}

TEST_F(UiRootTest, TheRootsKeys) {
    // Shift + key 41: the debug mode and the graphs, twice off and on again.
    for (uint32_t expected : { 1u, 0u, 1u }) {
        Key(41, EVENT_MODIFIER_SHIFT);
        EXPECT_EQ(expected, GrDeviceGetDebugMode(nullptr));
    }
    Key(41, EVENT_MODIFIER_SHIFT);
    Key(41, 0);
    EXPECT_EQ(0u, GrDeviceGetDebugMode(nullptr)) << "without exactly Shift nothing";

    // Ctrl + Shift + key 72: the interface and agent selection hide and come back.
    Key(72, EVENT_MODIFIER_CTRL | EVENT_MODIFIER_SHIFT);
    EXPECT_FALSE(FrameMarkedShown());
    EXPECT_FALSE(AvIsSelectionEnabled());
    Key(72, EVENT_MODIFIER_CTRL | EVENT_MODIFIER_SHIFT);
    EXPECT_TRUE(FrameMarkedShown());
    EXPECT_TRUE(AvIsSelectionEnabled());

    // The screenshot command (Print Screen in the built-in map) waits for the drawn frame.
    Key(16, 0);
    EXPECT_TRUE(UiScreenCaptureIsWaiting());
    Turn();
    EXPECT_FALSE(UiScreenCaptureIsWaiting());

    // The alternate-language command shows English while held.
    UiLanguageApply(2, UI_LANGUAGE_USE_TEXT);
    uint32_t keys[CONST_KEYS];
    FrameKeyGetRemapTable(CONST_KEYS, keys);
    keys[17] = CONST_KEY_LANGUAGE_ALT;
    FrameKeySetRemapTable(CONST_KEYS, keys);
    EventKeyData down = { 17, 0, 0 };
    Raise(EVENT_KEY_DOWN, sizeof(down), &down);
    EXPECT_EQ(0, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    Raise(EVENT_KEY_UP, sizeof(down), &down);
    EXPECT_EQ(2, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    UiLanguageApply(0, UI_LANGUAGE_USE_TEXT);
}

// The window buttons show in full screen and in a borderless window; the layout keeps the
// display settings in the preferences, the window's borderless setting also while in full
// screen.
TEST_F(UiRootTest, TheWindowButtonsFollowTheDisplayMode) {
    const FrameId exit = RootChild(UI_ROOT_CHILD_BTN_EXIT);
    ASSERT_TRUE(exit);
    EXPECT_TRUE(FrameIsShown(exit)) << "the default window is borderless";
    struct Case {
        uint32_t mode, borderless;
        bool     shown;
    } cases[] = {
        { GR_MODE_WINDOWED, 0, false }, { GR_MODE_WINDOWED, 2, true }, { GR_MODE_FULLSCREEN, 0, true },
        { GR_MODE_FULLSCREEN, 2, true }, { GR_MODE_WINDOWED, 1, true },
    };
    for (const Case & c : cases) {
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, c.borderless);
        GrDeviceSetMode(nullptr, c.mode);
        ASSERT_TRUE(GrDeviceValidate(nullptr));
        FrameInvalidateLayout(Root());
        Turn();
        for (uint32_t code : { UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE, UI_ROOT_CHILD_BTN_MIN })
            EXPECT_EQ(c.shown, FrameIsShown(RootChild(code))) << c.mode << " " << c.borderless << " button " << code;
        EXPECT_EQ(c.mode == GR_MODE_WINDOWED ? 1u : 0u, PrefGetFlag(PREF_FLAG_WINDOWED));
        EXPECT_EQ(c.borderless, PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS)) << c.mode << " " << c.borderless;
    }
    GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, 2);
    ASSERT_TRUE(GrDeviceValidate(nullptr));
}

// Below 801 x 601 the interface takes its smallest size, else the preference's.
TEST_F(UiRootTest, TheInterfaceSizeFollowsTheScreen) {
    PrefSetEnum(PREF_ENUM_UI_SCALE, 1);
    struct Case {
        uint32_t width, height;
        int      size;
    } cases[] = { { 800, 600, -1 }, { 1024, 768, 1 }, { 801, 600, -1 }, { 801, 601, 1 } };
    for (const Case & c : cases) {
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WIDTH, c.width);
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, c.height);
        ASSERT_TRUE(GrDeviceValidate(nullptr));
        const EventScreenSize size = { c.width, c.height };
        Raise(EVENT_RESIZED, sizeof(size), &size);
        Turn();
        EXPECT_EQ(c.size, FrameGetInterfaceSize()) << c.width << "x" << c.height;
    }
}

} // namespace
