// What the game tells the player, on the test clock: agent dialogue entries (reading
// time, room for a waiting line, the chat copy), unlock blurbs (their 7 s, the chat
// line, records that name nothing), the promotion notice (texts by type and feature, the
// countdown, the retailer pages through the checked opener) and the completion notice
// (models and sequences by message, party mode and world, rewards texts, bad values,
// replacement by a later completion).
#include "gmviewtest.h"
#include <cstring>
#include <random>
#include "vd/account/accountcli.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framecontent.h"
#include "engine/frame/framemsg.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/const/constaccount.h"
#include "vd/const/constitem.h"
#include "vd/const/consttime.h"
#include "vd/const/constskill.h"
#include "vd/net/cli/gclocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/gmagentdialogue.h"
#include "vd/ui/game/gmnotice.h"
#include "vd/ui/game/gmwindows.h"
#include "engine/controls/ctlscroll.h"
#include "vd/ui/uiframequeue.h"
#include "vd/ui/ui.h"
#include "vd/ui/uimsg.h"

namespace gmviewtest {
namespace {

const uint32_t CHILD_PROMOTION  = 270;
const uint32_t CHILD_UNLOCKS    = 97;
const uint32_t CHILD_COMPLETE   = 8;

struct SocialHeard {
    uint32_t     msgId;
    uint32_t     channel;
    std::wstring coded;
};
std::vector<SocialHeard> s_socialHeard;

uint32_t SocialRecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_CHAT_SAY && data) {
        const CharCliAgentText & say = *(const CharCliAgentText *)data;
        s_socialHeard.push_back({ hdr.msgId, say.value, say.text ? say.text : L"" });
    }
    else if (hdr.msgId == UI_MSG_CHAT_POST && data) {
        const UiMsgChatPost & post = *(const UiMsgChatPost *)data;
        s_socialHeard.push_back({ hdr.msgId, post.channel, post.coded ? post.coded : L"" });
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiNoticeSocialTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
        missiontest::Context().mapId = GM_TEST_MAP;
        s_socialHeard.clear();
        const FrameId recorder = FrameCreate(Root(), 0, 0x7778, SocialRecorderProc, nullptr, nullptr);
        FrameSubscribeMsg(recorder, UI_MSG_CHAT_SAY);
        FrameSubscribeMsg(recorder, UI_MSG_CHAT_POST);
    }
    void TearDown () override {
        NetCliSetUnlocks(nullptr, 0);
        GmPromotionSetRetailerUrls(nullptr);
        GmViewUiTest::TearDown();
    }
    void Run (float seconds) {
        for (float t = 0; t < seconds - 0.001f; t += 0.05f)
            Turn(50);
    }
    static std::wstring Literal (const wchar_t text[]) {
        return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
    }
    // The coded text of a marked-up text control, empty for none.
    static std::wstring MlCoded (FrameId text) {
        TArray<wchar_t> coded;
        if (text)
            FrameSendMsg(text, CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    static float Opacity (FrameId frame) {
        return FrameIsValid(frame) ? FrameGetOpacity(frame) : -1;
    }
    static size_t CountHeard (uint32_t msgId, uint32_t channel) {
        size_t count = 0;
        for (const SocialHeard & heard : s_socialHeard)
            count += heard.msgId == msgId && heard.channel == channel;
        return count;
    }
    static bool HeardText (uint32_t msgId, const std::wstring & coded) {
        for (const SocialHeard & heard : s_socialHeard)
            if (heard.msgId == msgId && heard.coded == coded)
                return true;
        return false;
    }
    void SetWorld (uint32_t world) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.world = world;
        ConstMissionStandIn(GM_TEST_MAP, row);
    }
    FrameId Enqueue (uint32_t queueCode, uint32_t agent, const std::wstring & text, uint32_t ms) {
        GmAgentDialogue line = { agent, nullptr, text.c_str(), ms };
        UiQueueItemParams item = { 0, agent, GmAgentDialogueEntryProc, &line };
        FrameId entry = 0;
        FrameSendMsg(FrameGetChild(View(), queueCode), UI_QUEUE_MSG_ENQUEUE, &item, &entry);
        return entry;
    }
};

//===========================================================================
// Agent dialogue entries
//===========================================================================
// 0 ms and three characters read in 1 + 0.075 x 3 = 1.225 s; alone, shown 2.225 s, then
// a 1 s fade. Showing copies the line to the chat as agent dialogue (comm type 11).
TEST_F(GmViewUiNoticeSocialTest, ADialogueLineReadsItsTimeAndIsCopiedToTheChat) {
    Enter(GameMap("flat.map"));
    const std::wstring text = Literal(L"abc");
    const FrameId entry = Enqueue(GM_VIEW_CHILD_NPC_DIALOGUE_2, 7, text, 0);
    ASSERT_TRUE(entry);
    Run(0.1f);
    EXPECT_GT(Opacity(entry), 0) << "shown at once: nothing else waits";
    EXPECT_EQ(1u, CountHeard(UI_MSG_CHAT_SAY, GM_AGENT_DIALOGUE_COMM_TYPE));
    EXPECT_TRUE(HeardText(UI_MSG_CHAT_SAY, text));
    Run(2.0f);
    EXPECT_EQ(1, Opacity(entry)) << "2.225 s";
    Run(0.35f);
    EXPECT_LT(Opacity(entry), 1);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(entry));
    EXPECT_EQ(1u, CountHeard(UI_MSG_CHAT_SAY, GM_AGENT_DIALOGUE_COMM_TYPE)) << "once";
}

// A line of 5000 ms shows 6 s; a line arriving after 5 s shown ends it at once and shows
// next; one arriving after 1 s cuts a long line to 4 s in all; a line without text is
// never shown and holds no queue.
TEST_F(GmViewUiNoticeSocialTest, AWaitingLineMakesRoomAndAnEmptyLineIsDropped) {
    Enter(GameMap("flat.map"));
    const std::wstring text = Literal(L"A line spoken by the agent");
    const FrameId first = Enqueue(GM_VIEW_CHILD_NPC_DIALOGUE_2, 7, text, 5000);
    Run(5.0f);
    EXPECT_EQ(1, Opacity(first));
    const FrameId second = Enqueue(GM_VIEW_CHILD_NPC_DIALOGUE_2, 8, text, 5000);
    Run(0.1f);
    EXPECT_LT(Opacity(first), 1) << "shown 5 s: it ends at once";
    Run(1.0f);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_GT(Opacity(second), 0) << "the waiting line shows";

    Run(0.9f);      // the second has shown about 2 s
    const FrameId third = Enqueue(GM_VIEW_CHILD_NPC_DIALOGUE_2, 9, text, 5000);
    Run(1.7f);
    EXPECT_EQ(1, Opacity(second)) << "cut to 4 s, not ended";
    Run(0.6f);
    EXPECT_LT(Opacity(second), 1) << "4 s in all";
    Run(1.2f);
    EXPECT_GT(Opacity(third), 0);

    const FrameId empty = Enqueue(GM_VIEW_CHILD_NPC_DIALOGUE_1, 10, L"", 0);
    Run(0.2f);
    EXPECT_FALSE(FrameIsValid(empty)) << "a line without text is dropped";
}

//===========================================================================
// Unlock blurbs
//===========================================================================
// An item without description waits for no text: 6 s + 1 s as soon as it shows; its chat
// line (1157 with the name) goes out as comm type 10. A skill's description reading in
// under 6 s gives 7 s too.
TEST_F(GmViewUiNoticeSocialTest, AnUnlockBlurbShowsSevenSecondsAndPostsItsLine) {
    Enter(GameMap("flat.map"));
    const std::wstring name = Literal(L"Sword");
    AccountMsgUnlock item = { 3, name.c_str(), nullptr, 0 };
    Broadcast(ACCOUNT_UI_MSG_UNLOCK, &item);
    const FrameId queue = FrameGetChild(View(), CHILD_UNLOCKS);
    ASSERT_TRUE(queue);
    const FrameId blurb = FrameGetRelative(queue, FRAME_REL_CHILD_FIRST, 0);
    ASSERT_TRUE(blurb);
    Run(0.1f);
    EXPECT_GT(Opacity(blurb), 0);
    EXPECT_TRUE(HeardText(UI_MSG_CHAT_POST, TextEncode(1157, TEXT_PARAM_CODED_FIRST, name.c_str(), 0)));
    const FrameId nameText = FrameGetChild(blurb, GM_UNLOCK_BLURB_CHILD_NAME);
    ASSERT_TRUE(nameText);
    EXPECT_EQ(name, MlCoded(nameText));
    EXPECT_EQ(1u, FrameGetUserData(nameText)) << "the kind";
    Run(6.7f);
    EXPECT_EQ(1, Opacity(blurb)) << "7 s";
    Run(0.5f);
    EXPECT_LT(Opacity(blurb), 1);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(blurb));

    const std::wstring desc = Literal(L"A short read");
    AccountMsgUnlock described = { 4, name.c_str(), desc.c_str(), 0 };
    Broadcast(ACCOUNT_UI_MSG_UNLOCK, &described);
    const FrameId second = FrameGetRelative(FrameGetChild(View(), CHILD_UNLOCKS), FRAME_REL_CHILD_FIRST, 0);
    ASSERT_TRUE(second);
    Run(6.8f);
    EXPECT_EQ(1, Opacity(second)) << "max(6, 1.9) + 1";
    Run(0.5f);
    EXPECT_LT(Opacity(second), 1);
}

// Records that name nothing this client knows are logged and shown nowhere.
TEST_F(GmViewUiNoticeSocialTest, UnlocksThatNameNothingAreNotShown) {
    Enter(GameMap("flat.map"));
    CLogLines log;
    AccountMsgUnlock nameless = { 3, nullptr, nullptr, 0 };
    Broadcast(ACCOUNT_UI_MSG_UNLOCK, &nameless);
    AccountMsgSkill skill = { SKILLS + 5, 0 };
    Broadcast(ACCOUNT_UI_MSG_SKILL_UNLOCKED, &skill);
    // A skill of the table without an icon file: its image would ask for a path no id
    // makes.
    uint32_t iconless = 1;
    while (iconless < SKILLS && UiSkillGetTerritoryInfo(iconless))
        ++iconless;
    ASSERT_LT(iconless, SKILLS) << "the tests' skill table has a skill without an icon";
    AccountMsgSkill noIcon = { iconless, 0 };
    Broadcast(ACCOUNT_UI_MSG_SKILL_UNLOCKED, &noIcon);
    EXPECT_TRUE(log.Saw(L"has no icon; not shown"));
    AccountMsgFlag hero = { 200, 0, 0, 0 };
    Broadcast(ACCOUNT_UI_MSG_FLAG_SET, &hero);
    const uint32_t map[2] = { MISSIONS + 1, 1 };
    Broadcast(CHAR_UI_MSG_MAP_UNLOCKED, (void *)map);
    Run(0.3f);
    EXPECT_FALSE(FrameGetChild(View(), CHILD_UNLOCKS)) << "each went at once, and the queue with them";
    EXPECT_EQ(0u, CountHeard(UI_MSG_CHAT_POST, COMM_CHANNEL_SYSTEM));
}

//===========================================================================
// Promotion notice
//===========================================================================
class GmViewUiNoticePromotionTest : public GmViewUiNoticeSocialTest {
protected:
    // The account's unlock of a feature (feature - 11), or none for 0.
    static void Feature (uint32_t feature) {
        if (!feature) {
            NetCliSetUnlocks(nullptr, 0);
            return;
        }
        const uint32_t unlock = feature - 11;
        const uint8_t entry[4] = { (uint8_t)unlock, (uint8_t)(unlock >> 8), 1, 0 };
        NetCliSetUnlocks(entry, sizeof(entry));
    }
    FrameId Notice () const { return FrameGetChild(View(), CHILD_PROMOTION); }
    std::wstring Text () const { return MlCoded(FrameGetChild(Notice(), GM_PROMOTION_CHILD_TEXT)); }
    static std::wstring Name (uint32_t p, uint32_t f) { return TextFromId(ConstAccountGetPromotionText3(p, f)); }
    static std::wstring Offer (uint32_t p, uint32_t f) { return TextFromId(ConstAccountGetPromotionText2(p, f)); }
    static uint32_t Number (uint32_t p, uint32_t f) { return ConstAccountGetPromotionText(p, f); }
};

// Type 0 by feature: the base text with the number, name and offer; 79 and 81 add their
// retailer link, 78 and the store features nothing. No countdown.
TEST_F(GmViewUiNoticePromotionTest, TypeZeroTextsByFeatureAndNoTimer) {
    Enter(GameMap("flat.map"));
    static const struct { uint32_t feature; TextId base; TextId link; uint32_t linkValue; } s_cases[] = {
        { 0, 81955, 0, 0 }, { 78, 82404, 0, 0 }, { 79, 82405, 82767, 345011 }, { 81, 82405, 91505, 359267 },
        { 90, 82405, 0, 0 },
    };
    for (const auto & c : s_cases) {
        Feature(c.feature);
        const uint32_t f = c.feature ? c.feature : 132;
        AccountMsgId msg = { 3 };
        Broadcast(ACCOUNT_UI_MSG_PROMOTION_REMOVED, &msg);
        ASSERT_TRUE(Notice()) << c.feature;
        std::wstring expected = TextEncode(c.base, TEXT_PARAM_NUM_FIRST, Number(3, f), TEXT_PARAM_CODED_FIRST,
            Name(3, f).c_str(), TEXT_PARAM_CODED_FIRST + 1, Offer(3, f).c_str(), 0);
        if (c.link)
            expected = TextConcatEncode(expected.c_str(), c.link, TEXT_PARAM_NUM_FIRST, c.linkValue, 0);
        EXPECT_EQ(expected, Text()) << c.feature;
        const std::wstring before = Text();
        Run(1.2f);
        EXPECT_EQ(before, Text()) << "no countdown for type 0";
    }
}

// Type 2 without the flag counts down: hours and minutes from 60 s up, the elapsed-time
// text of the rounded seconds below, and the timer stops at 0; the store suffix follows.
TEST_F(GmViewUiNoticePromotionTest, TheCountdownShowsSecondsUnderAMinuteAndStopsAtZero) {
    Enter(GameMap("flat.map"));
    Feature(90);
    const auto expected = [] (uint32_t seconds) {
        TArray<wchar_t> left;
        const CodedString * time = seconds < 60 ? ConstTimeFormatElapsed({ TIME_UNIT_SECONDS, seconds })
                                                : ConstTimeFormatHoursMinutes(seconds);
        left.Assign(time, StrLen(time) + 1);
        std::wstring text = TextEncode(81954, TEXT_PARAM_NUM_FIRST, Number(2, 90), TEXT_PARAM_CODED_FIRST,
            Name(2, 90).c_str(), TEXT_PARAM_CODED_FIRST + 1, left.Ptr(), 0);
        text = TextConcatEncode(text.c_str(), 82406, TEXT_PARAM_CODED_FIRST, Offer(2, 90).c_str(), 0);
        return std::wstring(TextConcatId(text.c_str(), 82765));
    };
    AccountMsgPromotionWarning msg = { 2, 62, 0 };
    Broadcast(ACCOUNT_UI_MSG_PROMOTION_WARNING, &msg);
    EXPECT_EQ(expected(62), Text());
    Run(1.0f);
    EXPECT_EQ(expected(61), Text());
    Run(2.0f);
    EXPECT_EQ(expected(59), Text()) << "under a minute: seconds";
    Run(60.0f);
    EXPECT_EQ(expected(0), Text());
    Run(2.0f);
    EXPECT_EQ(expected(0), Text()) << "stopped at 0";

    // With the flag: text 83571 of the account's active promotion (none here: the id sent).
    AccountMsgPromotionWarning flagged = { 4, 30, 1 };
    Broadcast(ACCOUNT_UI_MSG_PROMOTION_WARNING, &flagged);
    EXPECT_EQ(std::wstring(TextEncode(83571, TEXT_PARAM_NUM_FIRST, Number(4, 90), TEXT_PARAM_CODED_FIRST,
        Name(4, 90).c_str(), TEXT_PARAM_CODED_FIRST + 1, Offer(4, 90).c_str(), 0)), Text());
}

// A promotion id of 10 or more shows nothing; the retailer features open their settings'
// pages through the checked opener; any other feature asks the leave prompt and goes.
TEST_F(GmViewUiNoticePromotionTest, BadIdsShowNothingAndLinksOpenThroughTheOpener) {
    Enter(GameMap("flat.map"));
    AccountMsgId bad = { ACCOUNT_PROMOTIONS };
    Broadcast(ACCOUNT_UI_MSG_PROMOTION_REMOVED, &bad);
    Run(0.2f);
    EXPECT_FALSE(Notice()) << "promotion 10: no notice";

    const uint32_t warned = PrefGetFlag(PREF_FLAG_WARN_URL_GENERIC);
    PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 0);     // opened without the confirmation dialog
    const char * const urls[GM_PROMOTION_RETAILERS] = { "https://one.test/a", "https://two.test/b" };
    GmPromotionSetRetailerUrls(urls);
    static const struct { uint32_t feature; std::vector<std::string> opened; bool stays; } s_cases[] = {
        { 79, { "https://one.test/a", "https://two.test/b" }, true },
        { 81, { "https://two.test/b" }, true },
        { 90, {}, false },
    };
    for (const auto & c : s_cases) {
        Feature(c.feature);
        OpenedUrls().clear();
        AccountMsgId msg = { 1 };
        Broadcast(ACCOUNT_UI_MSG_PROMOTION_REMOVED, &msg);
        const FrameId notice = Notice();
        ASSERT_TRUE(notice);
        FrameNotifyParent(FrameGetChild(notice, GM_PROMOTION_CHILD_TEXT), CTL_TEXTML_NOTIFY_CLICKED, 0, 0);
        Run(0.2f);
        EXPECT_EQ(c.opened, OpenedUrls()) << c.feature;
        EXPECT_EQ(c.stays, FrameIsValid(notice)) << c.feature;
    }
    PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, warned);
}

//===========================================================================
// Completion notice
//===========================================================================
// Medal 2 plays 0x36375250 in every world and mode; the models by world and mode; the
// non-medal sequences by the flags held and gained; bad values give no model.
TEST_F(GmViewUiNoticeSocialTest, CompletionModelsAndSequencesByMessageModeAndWorld) {
    static const struct {
        uint32_t msg, medal, before, gained, world;
        bool party;
        uint32_t model, sequence;
    } s_cases[] = {
        { 0x10000150, 0, 0, 0, 0, false, 301094, 0x35E6AE29 },
        { 0x10000151, 0, 0, 0, 0, true, 301107, 0x35E6AE29 },
        { 0x10000154, 0, 0, 0, 0, false, 293044, 0xD08981E2 },
        { 0x10000152, 2, 0, 0, 2, true, 293044, 0x36375250 },
        { 0x10000152, 2, 0, 0, 2, false, 175190, 0x36375250 },
        { 0x10000152, 2, 0, 0, 4, false, 229493, 0x36375250 },
        { 0x10000152, 2, 0, 0, 5, true, 293044, 0x36375250 },
        { 0x10000152, 1, 0, 0, 5, true, 293044, 0xEED59343 },
        { 0x10000152, 1, 0, 0, 4, false, 229493, 0x31E4DA33 },
        { 0x10000152, 3, 0, 0, 2, false, 175190, 0x3000A470 },
        { 0x10000152, 4, 0, 0, 2, false, 0, 0 },            // medal off the table
        { 0x10000152, 1, 0, 0, 3, false, 0, 0 },            // world off the table
        { 0x10000153, 0, 2, 1, 0, true, 293044, 0x36375250 },
        { 0x10000153, 0, 0, 1, 1, true, 293044, 0xEED59343 },
        { 0x10000153, 0, 0, 2, 1, true, 293044, 0xEFFC3528 },
        { 0x10000153, 0, 2, 1, 0, false, 9179, 0xCB8A2E7F },
        { 0x10000153, 0, 0, 1, 0, false, 9179, 0xEED59343 },
        { 0x10000153, 0, 1, 2, 0, false, 9179, 0xB23844D1 },
        { 0x10000153, 0, 0, 2, 0, false, 9179, 0xEFFC3528 },
        { 0x10000153, 0, 3, 0, 0, false, 0, 0 },            // gains no flag
        { 0x10000153, 0, 0, 1, 2, false, 0, 0 },            // world above 1
    };
    for (const auto & c : s_cases) {
        SetWorld(c.world);
        GmCompletion completion = {};
        completion.msgId = c.msg;
        completion.medal = c.medal;
        completion.before = c.before;
        completion.gained = c.gained;
        GmCompletionShow show = {};
        GmQuestCompletePick(completion, c.party, &show);
        EXPECT_EQ(c.model, show.model) << std::hex << c.msg << " medal " << c.medal << " world " << c.world;
        EXPECT_EQ(c.sequence, show.sequence) << std::hex << c.msg << " medal " << c.medal << " world " << c.world;
    }
}

// Simple rewards by which values are set; bad rewards (kind 0, a simple reward not alone)
// are not valid and take the model with them.
TEST_F(GmViewUiNoticeSocialTest, RewardTextsAndBadRewards) {
    static const struct { uint32_t reward[4]; TextId id; uint32_t p1, p2, p3; } s_cases[] = {
        { { 4, 100, 0, 5 }, 64899, 100, 5, 0 },
        { { 4, 0, 50, 0 }, 3, 0, 0, 0 },
        { { 4, 7, 8, 9 }, 61803, 7, 8, 9 },
        { { 4, 7, 8, 0 }, 61802, 7, 8, 0 },
        { { 4, 7, 0, 0 }, 1237, 7, 0, 0 },
    };
    for (const auto & c : s_cases) {
        GmCompletion completion = { 0x10000150, nullptr, 1, c.reward, 4, 0, 0, 0 };
        ASSERT_TRUE(GmQuestCompleteRewardsValid(completion));
        TArray<wchar_t> text;
        GmQuestCompleteRewardsText(completion, &text);
        std::wstring expected;
        if (c.id == 3)
            expected = TextFromId(3);
        else if (c.p3)
            expected = TextEncode(c.id, TEXT_PARAM_NUM_FIRST, c.p1, TEXT_PARAM_NUM_FIRST + 1, c.p2,
                TEXT_PARAM_NUM_FIRST + 2, c.p3, 0);
        else if (c.p2)
            expected = TextEncode(c.id, TEXT_PARAM_NUM_FIRST, c.p1, TEXT_PARAM_NUM_FIRST + 1, c.p2, 0);
        else
            expected = TextEncode(c.id, TEXT_PARAM_NUM_FIRST, c.p1, 0);
        EXPECT_EQ(expected, std::wstring(text.Ptr())) << c.reward[1] << " " << c.reward[2] << " " << c.reward[3];
    }
    const uint32_t kindZero[4] = { 0, 1, 2, 3 };
    const uint32_t twoSimple[8] = { 4, 1, 0, 0, 4, 2, 0, 0 };
    const GmCompletion bad[] = {
        { 0x10000150, nullptr, 1, kindZero, 4, 0, 0, 0 },
        { 0x10000150, nullptr, 2, twoSimple, 4, 0, 0, 0 },
        { 0x10000150, nullptr, 2, nullptr, 4, 0, 0, 0 },
    };
    for (const GmCompletion & completion : bad) {
        EXPECT_FALSE(GmQuestCompleteRewardsValid(completion));
        GmCompletionShow show = {};
        GmQuestCompletePick(completion, false, &show);
        EXPECT_EQ(0u, show.model) << "notes only";
    }
}

// Through the view: the notes and rewards show and post to the chat, fade 7 s after they
// appeared; a second completion 3 s later replaces both and restarts their fades; the
// notice goes once nothing is left.
TEST_F(GmViewUiNoticeSocialTest, ASecondCompletionRestartsTheFadesAndTheNoticeEnds) {
    Enter(GameMap("flat.map"));
    SetWorld(2);
    const std::wstring notes = Literal(L"Mission complete");
    const uint32_t rewards[8] = { 2, 100, 50, 3, 0, 0, 0, 0 };
    CharCliNotice medal = { notes.c_str(), 1, rewards, 2 };
    Broadcast(CHAR_UI_MSG_MISSION_MEDAL, &medal);
    const FrameId notice = FrameGetChild(View(), CHILD_COMPLETE);
    ASSERT_TRUE(notice);
    const FrameId firstNotes = FrameGetChild(notice, GM_QUEST_COMPLETE_CHILD_NOTES);
    const FrameId firstRewards = FrameGetChild(notice, GM_QUEST_COMPLETE_CHILD_REWARDS);
    ASSERT_TRUE(firstNotes);
    ASSERT_TRUE(firstRewards);
    EXPECT_TRUE(HeardText(UI_MSG_CHAT_POST, notes));
    EXPECT_EQ(2u, CountHeard(UI_MSG_CHAT_POST, COMM_CHANNEL_SYSTEM)) << "the notes and the medal's line";
    const std::wstring rewardsText = MlCoded(firstRewards);
    EXPECT_FALSE(rewardsText.empty());

    Run(3.0f);
    const uint32_t simple[4] = { 4, 100, 0, 5 };
    CharCliNotice second = { notes.c_str(), 1, simple, 0 };
    second.kind = 2;
    second.records = rewards;
    Broadcast(CHAR_UI_MSG_MISSION_MEDAL, &second);
    const FrameId notesNow = FrameGetChild(notice, GM_QUEST_COMPLETE_CHILD_NOTES);
    ASSERT_TRUE(notesNow);
    EXPECT_NE(firstNotes, notesNow) << "replaced";
    Run(5.0f);
    EXPECT_EQ(1, Opacity(notesNow)) << "8 s after the first, 5 s after the second";
    Run(2.5f);
    EXPECT_LT(Opacity(notesNow), 1);
    Run(3.0f);
    EXPECT_FALSE(FrameIsValid(notice)) << "nothing left: the notice ends";
    (void)simple;
}

} // namespace
} // namespace gmviewtest

namespace gmviewtest {
namespace {

//===========================================================================
// NPC interaction dialog, against the realm's game server
//===========================================================================
struct NpcReply {
    uint32_t        type;
    const wchar_t * text;
    uint32_t        answer;
    uint32_t        value;
};
const uint32_t UI_MSG_NPC_REPLY = 0x100000A1;

class GmViewUiNoticeNpcTest : public GmViewUiNoticeSocialTest {
protected:
    FrameId Open (const std::wstring & text) {
        CharCliSpeech speech = { 1, OWN_AGENT, text.c_str() };
        const FrameId dialog = FrameCreate(Root(), 0x20, 0x7779, GmNpcInteractProc, &speech, nullptr);
        return dialog;
    }
    static FrameId Page (FrameId dialog) {
        return CtlViewGetPage(FrameGetChild(dialog, 2));
    }
    // The entries the page made for the server's replies, in order.
    static std::vector<FrameId> Replies (FrameId page) {
        std::vector<FrameId> replies;
        for (FrameId child = FrameGetRelative(page, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(page, FRAME_REL_CHILD_NEXT, child))
            if (FrameGetChildCode(child) == 1)
                replies.push_back(child);
        return replies;
    }
    // An entry chosen, as its click raises it.
    static void Choose (FrameId entry, const NpcReply & reply) {
        FrameNotifyParent(entry, 6, (uintptr_t)&reply, 0);
    }
};

// Two replies chosen quickly send one answer (65); on a new page a web-page reply answers
// only after the page prompt, and a page outside 1..51 is answered at once; answer 128
// closes the dialog without one.
TEST_F(GmViewUiNoticeNpcTest, OneAnswerAPageAndWebPagesAnswerAfterThePrompt) {
    Enter(GameMap("flat.map"));
    ConnectRealm();
    EnterAgents();
    RealmRequests({ "65" });
    const std::wstring said = Literal(L"Well met, traveller.");
    const std::wstring yes = Literal(L"Yes"), no = Literal(L"No");
    FrameId dialog = Open(said);
    FrameId page = Page(dialog);
    ASSERT_TRUE(page);
    NpcReply first = { 0, yes.c_str(), 41, 0 }, second = { 1, no.c_str(), 42, 0 };
    Broadcast(UI_MSG_NPC_REPLY, &first);
    Broadcast(UI_MSG_NPC_REPLY, &second);
    std::vector<FrameId> replies = Replies(page);
    ASSERT_EQ(2u, replies.size());
    Choose(replies[0], first);
    Choose(replies[1], second);
    EXPECT_EQ(std::vector<std::string> { "65 41" }, RealmRequests({ "65" }));
    FrameDestroy(dialog);

    dialog = Open(said);
    page = Page(dialog);
    NpcReply web = { 28, yes.c_str(), 43, 5 };
    Broadcast(UI_MSG_NPC_REPLY, &web);
    replies = Replies(page);
    ASSERT_EQ(1u, replies.size());
    Choose(replies[0], web);
    EXPECT_TRUE(RealmRequests({ "65" }).empty()) << "not before the prompt's answer";
    Broadcast(UI_MSG_URL_DECLINED, (void *)"https://declined.test/");
    EXPECT_EQ(std::vector<std::string> { "65 43" }, RealmRequests({ "65" }));
    FrameDestroy(dialog);

    dialog = Open(said);
    page = Page(dialog);
    NpcReply offPage = { 28, yes.c_str(), 44, 52 };
    Broadcast(UI_MSG_NPC_REPLY, &offPage);
    Choose(Replies(page)[0], offPage);
    EXPECT_EQ(std::vector<std::string> { "65 44" }, RealmRequests({ "65" })) << "page 52: a plain reply";
    FrameDestroy(dialog);

    dialog = Open(said);
    page = Page(dialog);
    NpcReply close = { 15, no.c_str(), 128, 0 };
    Broadcast(UI_MSG_NPC_REPLY, &close);
    Choose(Replies(page)[0], close);
    Run(0.5f);
    EXPECT_FALSE(FrameIsValid(dialog) && FrameIsShown(dialog)) << "128 closes";
    EXPECT_TRUE(RealmRequests({ "65" }).empty());
    if (FrameIsValid(dialog))
        FrameDestroy(dialog);
}

} // namespace
} // namespace gmviewtest

namespace gmviewtest {
namespace {

// Seeded fuzz of the server's records: completion messages, promotions, unlocks and NPC
// replies with random words never crash the notices (bad ones are logged and dropped).
TEST_F(GmViewUiNoticeNpcTest, FuzzedRecordsNeverCrashTheNotices) {
    Enter(GameMap("flat.map"));
    std::mt19937 random(164);
    const auto word = [&random] () -> uint32_t {
        switch (random() % 4) {
            case 0: return random() % 6;
            case 1: return random() % 64;
            case 2: return 0xFFFFFFFF - random() % 4;
            default: return random();
        }
    };
    const std::wstring text = Literal(L"Fuzzed");
    FrameId dialog = Open(text);
    for (unsigned round = 0; round < 200; ++round) {
        SetWorld(random() % 8);
        uint32_t rewards[16];
        for (uint32_t & w : rewards)
            w = word();
        const uint32_t count = random() % 3;
        switch (random() % 5) {
            case 0: {
                CharCliNotice medal = { random() % 2 ? text.c_str() : nullptr, count, count ? rewards : nullptr, word() };
                Broadcast(0x10000152, &medal);
                break;
            }
            case 1: {
                struct { uint32_t zero, count; const uint32_t * rewards; uint32_t before, gained; } view =
                    { 0, count, count ? rewards : nullptr, word(), word() };
                static const uint32_t s_msgs[] = { 0x10000150, 0x10000151, 0x10000153, 0x10000154 };
                Broadcast(s_msgs[random() % 4], &view);
                break;
            }
            case 2: {
                uint32_t words[4] = { word(), word() % 200, word(), word() };
                Broadcast(0x10000144 + random() % 3, words);
                break;
            }
            case 3: {
                const std::wstring name = Literal(L"Thing");
                AccountMsgUnlock item = { word(), random() % 2 ? name.c_str() : nullptr, nullptr, 0 };
                AccountMsgSkill skill = { word(), 0 };
                AccountMsgFlag hero = { word(), 0, 0, 0 };
                const uint32_t map[2] = { word(), 1 };
                switch (random() % 4) {
                    case 0: Broadcast(ACCOUNT_UI_MSG_UNLOCK, &item); break;
                    case 1: Broadcast(ACCOUNT_UI_MSG_SKILL_UNLOCKED, &skill); break;
                    case 2: Broadcast(ACCOUNT_UI_MSG_FLAG_SET, &hero); break;
                    default: Broadcast(CHAR_UI_MSG_MAP_UNLOCKED, (void *)map); break;
                }
                break;
            }
            default: {
                NpcReply reply = { word() % 40, random() % 4 ? text.c_str() : L"\x1", word(), word() };
                if (reply.answer == 128 || !FrameIsValid(dialog))
                    reply.answer = 1;
                Broadcast(UI_MSG_NPC_REPLY, &reply);
                break;
            }
        }
        Turn(50);
    }
    Run(10.0f);
    if (FrameIsValid(dialog))
        FrameDestroy(dialog);
}

} // namespace
} // namespace gmviewtest

namespace gmviewtest {
namespace {

//===========================================================================
// What the realm's game server tells the player
//===========================================================================
class GmViewUiNoticeRealmTest : public GmViewUiNoticeNpcTest {
protected:
    void SetUp () override {
        GmViewUiNoticeNpcTest::SetUp();
        Enter(GameMap("flat.map"));
        ConnectRealm();
        EnterAgents();
        ASSERT_EQ("", Realm("game agents company"));
        RealmRequests({ "65" });
    }
    FrameId NpcDialog () const {
        return FrameGetChild(View(), GM_VIEW_DIALOG_CHILD_BASE + DLG_NPC_INTERACT);
    }
    static std::string Said (const wchar_t text[]) {
        return Hex(Literal(text));
    }
    // A single left press on a frame, with the record the input queue gives the frame
    // under the pointer: button 0, no double click, over the frame, the left button held.
    static void Click (FrameId frame) {
        FrameMouseMsg press = {};
        press.over = 1;
        press.buttonState = 1;
        FrameMsgSend(FrameFromPublicId(frame), FRAME_MSG_BUTTON_DOWN, &press, nullptr);
    }
};
const uint32_t NPC_AGENT = 24;      // agents.NPC_AGENT

// The realm's figure starts an interaction: the dialog opens with its text and the
// replies the realm sends; the first reply chosen sends 65 with its answer, the second
// on the same page sends nothing.
TEST_F(GmViewUiNoticeRealmTest, TheRealmsInteractionOpensTheDialogAndTakesOneAnswer) {
    const std::wstring said = Literal(L"Well met, traveller.");
    ASSERT_EQ("", Realm("game texts npc 24 " + Hex(said)));
    ASSERT_EQ("", Realm("game texts reply 0 41 0 " + Said(L"Ask about the road")));
    ASSERT_EQ("", Realm("game texts reply 11 42 0 " + Said(L"Something else")));
    std::vector<FrameId> replies;
    ASSERT_TRUE(UntilPosted([&] {
        const FrameId dialog = NpcDialog();
        replies = dialog ? Replies(Page(dialog)) : std::vector<FrameId>();
        return replies.size() == 2;
    }));
    const FrameId page = Page(NpcDialog());
    EXPECT_EQ(said, MlCoded(FrameGetChild(page, 0)));
    EXPECT_TRUE(FrameIsVisible(NpcDialog()));
    ASSERT_EQ(41u, FrameGetUserData(replies[0]));
    ASSERT_EQ(42u, FrameGetUserData(replies[1]));
    const std::wstring text = Literal(L"Ask about the road");
    const NpcReply ask = { 0, text.c_str(), 41, 0 }, other = { 11, text.c_str(), 42, 0 };
    Choose(replies[0], ask);
    Choose(replies[1], other);
    EXPECT_EQ(std::vector<std::string> { "65 41" }, RealmRequests({ "65" })) << "one answer a page";

    // A new interaction closes the old dialog; its close reply ends it without an answer.
    ASSERT_EQ("", Realm("game texts npc 24 " + Said(L"Anything more?")));
    ASSERT_EQ("", Realm("game texts reply 15 128 0 " + Said(L"Farewell")));
    ASSERT_TRUE(UntilPosted([&] {
        const FrameId dialog = NpcDialog();
        replies = dialog ? Replies(Page(dialog)) : std::vector<FrameId>();
        return replies.size() == 1;
    }));
    const FrameId second = NpcDialog();
    ASSERT_EQ(128u, FrameGetUserData(replies[0]));
    const NpcReply farewell = { 15, text.c_str(), 128, 0 };
    Choose(replies[0], farewell);
    Run(0.5f);
    EXPECT_FALSE(FrameIsValid(second) && FrameIsVisible(second)) << "128 closes";
    EXPECT_TRUE(RealmRequests({ "65" }).empty());
}

// The realm's replies as entries: each draws its background art on content layer 7 (the
// hover art once the mouse is over it, a new model), and a skill reply (27) carries the
// skill's tooltip.
TEST_F(GmViewUiNoticeRealmTest, RepliesDrawTheirBackgroundAndASkillReplyHasTheSkillsTip) {
    const uint32_t skill = 7;
    ConstSkill row = ConstSkillEmptyRow(skill);
    row.icon = 0x3042;
    ConstSkillStandIn(row);
    ASSERT_EQ("", Realm("game texts npc 24 " + Said(L"Choose.")));
    ASSERT_EQ("", Realm("game texts reply 0 41 0 " + Said(L"Ask about the road")));
    ASSERT_EQ("", Realm("game texts reply 27 43 " + std::to_string(skill) + " " + Said(L"Learn this")));
    std::vector<FrameId> replies;
    ASSERT_TRUE(UntilPosted([&] {
        const FrameId dialog = NpcDialog();
        replies = dialog ? Replies(Page(dialog)) : std::vector<FrameId>();
        return replies.size() == 2;
    }));
    Turn();
    Turn();
    const auto background = [] (FrameId entry) -> HGrModel {
        const FrameContentPart & content = FrameFromId(entry)->content;
        return content.layers.Count() > 7 && content.layers[7].Count() ? content.layers[7][0] : nullptr;
    };
    for (FrameId entry : replies)
        EXPECT_TRUE(background(entry)) << "reply " << FrameGetUserData(entry);
    EXPECT_FALSE(FrameHasTip(replies[0]));
    EXPECT_TRUE(FrameHasTip(replies[1])) << "the skill's tooltip";
    const HGrModel plain = background(replies[0]);
    FramePointF at, low;
    FrameSizeF size, root;
    FrameGetRects(replies[0], &at, &size, nullptr, nullptr);
    FrameMapPointBetween(&low, FrameGetParent(replies[0]), at, 0);
    FrameGetRootSize(&root);
    Mouse(EVENT_MOUSE_MOVE, (low.x + size.w / 2) / root.w, (low.y + size.h / 2) / root.h, EVENT_BUTTON_NONE, 0);
    Turn();
    Turn();
    if (FrameGetMouseFrame() && FrameIsAncestor(replies[0], FrameGetMouseFrame())) {
        // The hover art is built once its picture has loaded, which a loaded machine
        // takes a few turns for.
        EXPECT_TRUE(Until([&] { return background(replies[0]) && background(replies[0]) != plain; }))
            << "the hover art";
    }
    // The dialog goes with the mouse still over an entry (as when a reply closes it).
    FrameDestroy(NpcDialog());
    Turn();
    ConstSkillStandIn(ConstSkillEmptyRow(skill));
}

// An agent's spoken line (159) enters the second dialogue queue, shows and is copied to
// the chat as agent dialogue.
TEST_F(GmViewUiNoticeRealmTest, TheRealmsSpokenLineShowsAndIsCopiedToTheChat) {
    const std::wstring text = Literal(L"The road north is closed.");
    ASSERT_EQ("", Realm("game texts line 24 0 Warden " + Hex(text)));
    FrameId entry = 0;
    ASSERT_TRUE(UntilPosted([&] {
        entry = FrameGetChild(FrameGetChild(View(), GM_VIEW_CHILD_NPC_DIALOGUE_2), NPC_AGENT);
        return entry != 0;
    }));
    ASSERT_TRUE(UntilPosted([&] { return CountHeard(UI_MSG_CHAT_SAY, GM_AGENT_DIALOGUE_COMM_TYPE) == 1; }));
    EXPECT_TRUE(HeardText(UI_MSG_CHAT_SAY, text));
    Run(0.5f);
    EXPECT_GT(Opacity(entry), 0) << "shown";
}

// A single left click on a spoken line (159) removes it at once, and one on an unlock
// blurb (account message 26) removes the blurb.
TEST_F(GmViewUiNoticeRealmTest, ASingleClickRemovesASpokenLineAndAnUnlockBlurb) {
    ASSERT_EQ("", Realm("game texts line 24 0 Warden " + Said(L"Mind the bridge.")));
    FrameId entry = 0;
    ASSERT_TRUE(UntilPosted([&] {
        entry = FrameGetChild(FrameGetChild(View(), GM_VIEW_CHILD_NPC_DIALOGUE_2), NPC_AGENT);
        return entry != 0;
    }));
    ASSERT_TRUE(Until([&] { return Opacity(entry) > 0.5f; })) << "shown";
    Click(entry);
    EXPECT_FALSE(FrameIsValid(entry)) << "a single click removes the line";

    ConstItemPvpStandInUnlock(10, ConstItemUnlock { 0, 1728, 0, 0, 0, 0, 11, 0, 0, nullptr });
    ASSERT_EQ("", Realm("game account 26 10 0 -"));
    FrameId blurb = 0;
    const bool shown = UntilPosted([&] {
        const FrameId queue = FrameGetChild(View(), CHILD_UNLOCKS);
        blurb = queue ? FrameGetRelative(queue, FRAME_REL_CHILD_FIRST, 0) : 0;
        return blurb != 0;
    });
    ConstItemPvpStandInUnlock(10, ConstItemUnlock {});
    ASSERT_TRUE(shown);
    ASSERT_TRUE(Until([&] { return Opacity(blurb) > 0.5f; })) << "shown";
    Click(blurb);
    EXPECT_FALSE(FrameIsValid(blurb)) << "a single click removes the blurb";
}

// A completion (152 after its record 153) shows its notes and rewards and posts them;
// an item unlock (account message 26) shows its blurb and posts its line.
TEST_F(GmViewUiNoticeRealmTest, TheRealmsCompletionAndUnlockShow) {
    SetWorld(2);
    const std::wstring notes = Literal(L"Mission complete");
    ASSERT_EQ("", Realm("game texts notice 2 " + Hex(notes) + " 4,100,0,5"));
    FrameId notice = 0;
    ASSERT_TRUE(UntilPosted([&] {
        notice = FrameGetChild(View(), CHILD_COMPLETE);
        return notice && FrameGetChild(notice, GM_QUEST_COMPLETE_CHILD_NOTES);
    }));
    EXPECT_EQ(notes, MlCoded(FrameGetChild(notice, GM_QUEST_COMPLETE_CHILD_NOTES)));
    const FrameId rewards = FrameGetChild(notice, GM_QUEST_COMPLETE_CHILD_REWARDS);
    ASSERT_TRUE(rewards);
    const std::wstring rewardsText = TextEncode(64899, TEXT_PARAM_NUM_FIRST, 100, TEXT_PARAM_NUM_FIRST + 1, 5, 0);
    EXPECT_NE(std::wstring::npos, MlCoded(rewards).find(rewardsText)) << "the record's rewards";
    EXPECT_TRUE(HeardText(UI_MSG_CHAT_POST, notes));
    EXPECT_GE(CountHeard(UI_MSG_CHAT_POST, COMM_CHANNEL_SYSTEM), 2u) << "the notes and the rewards";

    ConstItemPvpStandInUnlock(10, ConstItemUnlock { 0, 1728, 0, 0, 0, 0, 11, 0, 0, nullptr });
    ASSERT_EQ("", Realm("game account 26 10 0 -"));
    FrameId blurb = 0;
    const bool shown = UntilPosted([&] {
        const FrameId queue = FrameGetChild(View(), CHILD_UNLOCKS);
        blurb = queue ? FrameGetRelative(queue, FRAME_REL_CHILD_FIRST, 0) : 0;
        return blurb != 0;
    });
    TArray<wchar_t> name, description;
    AccountCliUnlockGetName(10, 1, &name, &description);
    ConstItemPvpStandInUnlock(10, ConstItemUnlock {});
    ASSERT_TRUE(shown);
    ASSERT_TRUE(name.Count());
    EXPECT_EQ(std::wstring(name.Ptr()), MlCoded(FrameGetChild(blurb, GM_UNLOCK_BLURB_CHILD_NAME)));
    EXPECT_TRUE(HeardText(UI_MSG_CHAT_POST, TextEncode(1157, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0)));
    Run(0.5f);
    EXPECT_GT(Opacity(blurb), 0);
}

// The realm's account server adds a promotion (21): the notice counts its hours and
// minutes down on the test clock; the countdown shortened (22) below a minute shows its
// seconds and stops at 0.
TEST_F(GmViewUiNoticeRealmTest, TheRealmsPromotionCountsDown) {
    const auto shows = [&] (const std::wstring & left) {
        const FrameId notice = FrameGetChild(View(), CHILD_PROMOTION);
        return notice && MlCoded(FrameGetChild(notice, GM_PROMOTION_CHILD_TEXT)).find(left) != std::wstring::npos;
    };
    const auto hoursMinutes = [] (uint32_t seconds) { return std::wstring(ConstTimeFormatHoursMinutes(seconds)); };
    const auto elapsed = [] (uint32_t seconds) {
        return std::wstring(ConstTimeFormatElapsed({ TIME_UNIT_SECONDS, seconds }));
    };
    ASSERT_EQ("", Realm("game account 21 3 3700 7200"));
    ASSERT_TRUE(UntilPosted([&] { return shows(hoursMinutes(3700)); }));
    Run(60.0f);
    EXPECT_TRUE(shows(hoursMinutes(3640))) << "a minute later";

    ASSERT_EQ("", Realm("game account 22 3 50"));
    ASSERT_TRUE(UntilPosted([&] { return shows(elapsed(50)); }));
    Run(1.0f);
    EXPECT_TRUE(shows(elapsed(49))) << "under a minute: seconds";
    Run(50.0f);
    EXPECT_TRUE(shows(elapsed(0)));
    Run(2.0f);
    EXPECT_TRUE(shows(elapsed(0))) << "stopped at 0";
    ASSERT_EQ("", Realm("game account 20 3"));
}

} // namespace
} // namespace gmviewtest
