// The player's progress and the buffs of agents through the real message layer:
// statistics with their one announcement per turn (234, 239), standing and visibility
// (235-240), titles and tiers (244, 246, 247), location bits (251, 252), the single
// values (112, 124, 253, 254) and the buff states (63-68); what the server may not send,
// and a seeded fuzz of all of them.
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include "charagents.h"
#include "gamedatafile.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "support/fuzzseed.h"
#include "vd/char/charquest.h"
#include "vd/char/charstats.h"
#include "vd/comm/commcli.h"

using namespace charagents;

namespace {

// The three ids stand for the local player: MakeMe puts the player and team ids into the context
// and builds agent 10 from them, and the number-display test expects its calls to name that agent.
const uint32_t OWN_PLAYER = 7;
const uint32_t OWN_TEAM   = 3;
const AgentId  OWN_CHAR   = 10;

// A static inside the function is built at first use and outlives the single tests, so the trace
// callback and the tests share one list. SetUp has to empty it, or a test would count the posts of
// the one before it.
std::vector<Post> & StatPosts () {
    static std::vector<Post> s_posts;
    return s_posts;
}

// The chat lines the announcement posted: {channel, coded text}.
std::vector<std::pair<uint32_t, std::wstring>> & ChatLines () {
    // Shared and emptied in the same way as the post list. ListenerProc fills it, so it stays
    // empty in a test that has not called ListenToChat.
    static std::vector<std::pair<uint32_t, std::wstring>> s_lines;
    return s_lines;
}

// Flattens a UI post into plain words, so that tests can compare it with a vector. How data is
// read depends on the message: for some it is the number itself cast to a pointer, for others the
// address of words or of a struct. A message put under the wrong case would dereference a small
// number as an address.
void RecordStatPost (uint32_t msgId, const void * data) {
    Post post = { msgId, {} };
    const uint32_t * words = (const uint32_t *)data;
    switch (msgId) {
        case CHAR_UI_MSG_STAT:
        case CHAR_UI_MSG_TITLE:
        case CHAR_UI_MSG_BUFF_TARGET_GONE:
            // Here data is the value and must not be dereferenced; words would point at address 3
            // for title 3.
            post.words = { (uint32_t)(uintptr_t)data };
            break;
        case CHAR_UI_MSG_PARTY_VALUE:
            post.words = { words[0] };
            break;
        case CHAR_UI_MSG_VIS_FLAGS:
        case CHAR_UI_MSG_EFFECT_VALUES:
        case CHAR_UI_MSG_BUFF_SOURCE_GONE:
            post.words = { words[0], words[1] };
            break;
        case CHAR_UI_MSG_BUFF_EXTENDED:
            post.words = { words[0], words[1], words[2] };
            break;
        case UI_MSG_OPEN_VOTE: {
            const UiMsgOpenVote * notice = (const UiMsgOpenVote *)data;
            // Only the length of the name is kept, since Post holds numbers: "Rurik" with value 9
            // is recorded as { 9, 5 }.
            post.words = { notice->value, (uint32_t)std::wstring(notice->name).size() };
            break;
        }
        case CHAR_UI_MSG_BUFF_SOURCE_ADD: {
            const CharCliBuffSourceAdded * added = (const CharCliBuffSourceAdded *)data;
            // The agent that holds the record comes first, then the buff, then the agent at the
            // other end. Message 63 with { 30, 31, 12, 4, 8 } is therefore recorded as { 31, 8, 30
            // }.
            post.words = { added->caster, added->record->buff, added->record->target };
            break;
        }
        case CHAR_UI_MSG_BUFF_TARGET_ADD: {
            const CharCliBuffTargetAdded * added = (const CharCliBuffTargetAdded *)data;
            post.words = { added->agent, added->record->buff, added->record->source };
            break;
        }
        case CHAR_UI_MSG_LOCATION_REACHED: {
            const CharCliNoticeView * notice = (const CharCliNoticeView *)data;
            post.words = { notice->reserved, notice->count };
            // A notice may have no entry, so the first one is read only when count is not zero;
            // such a post keeps just two words. The entry is written in the order kind, a, c, b,
            // which is the order the expected vectors must follow.
            if (notice->count) {
                const CharCliNoticeEntry & e = notice->entries[0];
                post.words.insert(post.words.end(), { e.kind, e.a, e.c, e.b });
            }
            break;
        }
        default:
            break;
    }
    // Reached for messages without a case too: they are recorded with no words, so checks on the
    // total number of posts and on their ids still see them.
    StatPosts().push_back(post);
}

// Keeps the channel and text of each chat post. A null text becomes an empty string, because
// constructing a std::wstring from a null pointer is undefined.
uint32_t ListenerProc (const FrameMsgHdr & hdr, void * data, void *) {
    if (hdr.msgId == UI_MSG_CHAT_POST) {
        const UiMsgChatPost * post = (const UiMsgChatPost *)data;
        ChatLines().push_back({ post->channel, post->coded ? post->coded : L"" });
    }
    return 0;
}

class CharStatsTest : public CCharAgentsTest {
protected:
    // The lists are emptied last, so that nothing posted while the fixture was being set up counts
    // as a result of the test.
    void SetUp () override {
        CCharAgentsTest::SetUp();
        CharCliSetUiTrace(RecordStatPost);
        StatPosts().clear();
        ChatLines().clear();
    }
    void TearDown () override {
        // Ends a hold that a test left on when an assertion made it return early. It comes before
        // the listener is destroyed, because ending the hold can run a waiting announcement.
        AvCallsHoldDeferred(false);
        if (m_listener) {
            FrameDestroy(m_listener);
            FrameRootDestroy();
            FrameIdReclaim();
        }
        CCharAgentsTest::TearDown();
    }
    // Sends a message made of numbers only and returns what Msg returned, for callers that accept
    // a refusal. Messages with texts or arrays have to be built with Msg directly.
    int Send (uint32_t id, const std::vector<uint32_t> & words) {
        std::vector<charfeed::Value> values;
        for (uint32_t word : words)
            values.push_back(Num(word));
        return Msg(id, values);
    }
    // Send for messages that must be taken. A result of 1 does not mean that the content was
    // applied: the tests of dropped messages go through here as well and look at the log. A failed
    // ASSERT leaves only this helper, and the calling test runs on.
    void Feed (uint32_t id, const std::vector<uint32_t> & words) {
        ASSERT_EQ(1, Send(id, words)) << id;
    }
    // A frame that hears the chat lines the client posts.
    void ListenToChat () {
        // The root has to exist before the frame, and the frame before its subscription. Call this
        // once per test, as TearDown destroys only the frame held in m_listener.
        FrameIdReclaim();
        FrameRootCreate();
        m_listener = FrameCreate(0, 0, 0, ListenerProc, nullptr, nullptr);
        FrameSubscribeMsg(m_listener, UI_MSG_CHAT_POST);
    }
    // The local player's character, controlled.
    void MakeMe () {
        // The ids go in before the character, whose class word and team repeat them. The last
        // assertion checks that making it also set the controlled character, which the test of
        // shown numbers relies on.
        Ctx()->playerId = OWN_PLAYER;
        Ctx()->playerTeamToken = OWN_TEAM;
        ASSERT_NE(nullptr, MakeChar(OWN_CHAR, CHAR_CLASS_PLAYER_BASE + OWN_PLAYER, OWN_TEAM));
        ASSERT_NE(nullptr, Ctx()->playerControlledChar);
    }
    // Returns copies in order of arrival and leaves the list as it is, so a test that wants only
    // later posts must clear StatPosts itself. Callers read the result with at(0), which throws
    // when nothing was posted instead of reading past the end.
    std::vector<Post> Take (uint32_t msgId) {
        std::vector<Post> found;
        for (const Post & post : StatPosts()) {
            if (post.msgId == msgId)
                found.push_back(post);
        }
        return found;
    }
    // Reading words[0] is valid because RecordStatPost stores exactly one word for this message.
    std::vector<uint32_t> StatsPosted () {
        std::vector<uint32_t> stats;
        for (const Post & post : Take(CHAR_UI_MSG_STAT))
            stats.push_back(post.words[0]);
        return stats;
    }
    // Message 247 is nine numbers followed by two coded texts. The six numbers after value are
    // sent as 0, since no test here looks at them.
    void Title (uint32_t title, uint32_t tier, uint32_t value, TextId name, TextId desc) {
        ASSERT_EQ(1, Msg(247, { Num(title), Num(tier), Num(value), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0),
            Text(TextFromId(name)), Text(TextFromId(desc)) }));
    }
    void Tier (uint32_t tier, uint32_t flags, uint32_t rank, const std::wstring & name) {
        ASSERT_EQ(1, Msg(244, { Num(tier), Num(flags), Num(rank), Text(name) }));
    }
    // The buff ids an enumeration yields, in its order.
    template <class T>
    static std::vector<uint32_t> Ids (const T * (* enumerate) (uint32_t, unsigned *), AgentId agent) {
        // T is deduced from the function passed in, so one loop serves source and target records.
        // The cursor starts at 0, the enumerator moves it on, and a null record ends the walk.
        std::vector<uint32_t> ids;
        unsigned cursor = 0;
        while (const T * record = enumerate(agent, &cursor))
            ids.push_back(record->buff);
        return ids;
    }
    static std::vector<uint32_t> SourceIds (AgentId agent) { return Ids(CharCliBuffSourceEnum, agent); }
    static std::vector<uint32_t> TargetIds (AgentId agent) { return Ids(CharCliBuffTargetEnum, agent); }
    bool Logged (const std::wstring & text) { return m_log.Saw(text); }

    // Zero means that the test never called ListenToChat, and TearDown then leaves the frame
    // system alone.
    FrameId m_listener = 0;
};

//============================================================================
// Statistics
//============================================================================
// The first report after login tells nothing; a later one tells each changed statistic
// once, in order.
TEST_F(CharStatsTest, AllStatisticsTellOnlyChangesAfterTheFirstReport) {
    // The first values are all non-zero, because a previous value of 0 reads as not yet reported.
    // Adding the index makes each one distinct, so statistic 9 has to read 109 and a shifted field
    // would show.
    std::vector<uint32_t> first(15);
    for (uint32_t i = 0; i < 15; ++i)
        first[i] = 100 + i;
    Feed(234, first);
    EXPECT_TRUE(StatsPosted().empty());
    EXPECT_EQ(109u, CharCliStatGet(9));
    std::vector<uint32_t> second = first;
    second[4] = 7;
    second[12] = 0;
    Feed(234, second);
    EXPECT_EQ((std::vector<uint32_t> { 4, 12 }), StatsPosted());
    EXPECT_EQ(7u, CharCliStatGet(4));
    // A full report sets the current value as well as the reported one, so that later increments
    // start from the same number.
    EXPECT_EQ(7u, Ctx()->stat[4].current);
    // Statistic 12 was reported 0 now: its next change is no change to tell.
    StatPosts().clear();
    second[12] = 5;
    Feed(234, second);
    EXPECT_TRUE(StatsPosted().empty());
}

// Increments of one turn are announced together, in statistic order, after the views'
// pending events; the reported values change only then.
TEST_F(CharStatsTest, IncrementsOfOneTurnAreAnnouncedOnce) {
    // The hold keeps the announcement waiting and so makes the three messages one turn. Statistic
    // 4 collects 3 + 1 = 4 and statistic 2 gets 5, and each is posted once although statistic 4
    // changed twice.
    AvCallsHoldDeferred(true);
    Feed(239, { 4, 3 });
    Feed(239, { 2, 5 });
    Feed(239, { 4, 1 });
    // A flag, not a count: it is 1 after three increments, because the first one scheduled the
    // announcement and the others joined it.
    EXPECT_EQ(1u, Ctx()->pendingStat);
    EXPECT_EQ(0u, CharCliStatGet(4));
    // The sum builds up in current at once, while CharCliStatGet returns the reported value, which
    // the announcement brings up to date.
    EXPECT_EQ(4u, Ctx()->stat[4].current);
    EXPECT_TRUE(StatsPosted().empty());
    AvCallsHoldDeferred(false);
    EXPECT_EQ((std::vector<uint32_t> { 2, 4 }), StatsPosted());
    EXPECT_EQ(0u, Ctx()->pendingStat);
    EXPECT_EQ(4u, CharCliStatGet(4));
    EXPECT_EQ(5u, CharCliStatGet(2));
    // The next turn schedules anew.
    StatPosts().clear();
    Feed(239, { 2, 1 });
    EXPECT_EQ((std::vector<uint32_t> { 2 }), StatsPosted());
    // A reset while the announcement waits leaves it nothing to do.
    AvCallsHoldDeferred(true);
    // The reset happens with the announcement still queued. When the hold ends, the announcement
    // must find the increment gone: it posts nothing, and statistic 3 reads 0 instead of 1.
    Feed(239, { 3, 1 });
    CharCliContextReset();
    StatPosts().clear();
    AvCallsHoldDeferred(false);
    EXPECT_TRUE(StatsPosted().empty());
    EXPECT_EQ(0u, CharCliStatGet(3));
}

// Gains show on the controlled character by statistic; a loss is announced but not shown.
TEST_F(CharStatsTest, GainsShowOnTheControlledCharacterByKind) {
    MakeMe();
    // AV_CALLS in the call column stands for no call at all, and kind is then ignored. It is
    // ignored for AV_CALL_CHAR_SHOW_NUMBER too, whose first word is the amount; the colored call
    // has the kind first and the amount second.
    static const struct Case {
        uint32_t stat;
        int32_t  delta;
        uint32_t call;          // AV_CALLS: none
        uint32_t kind;
    } s_cases[] = {
        { 0, 50, AV_CALL_CHAR_SHOW_NUMBER, 0 },
        { 1, 2, AV_CALL_CHAR_SHOW_COLORED_NUMBER, 0 },
        { 3, 2, AV_CALL_CHAR_SHOW_COLORED_NUMBER, 1 },
        { 5, 2, AV_CALL_CHAR_SHOW_COLORED_NUMBER, 3 },
        { 11, 2, AV_CALL_CHAR_SHOW_COLORED_NUMBER, 2 },
        { 2, 2, AV_CALLS, 0 },
        { 9, 1, AV_CALLS, 0 },
        { 0, -20, AV_CALLS, 0 },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE("stat " + std::to_string(c.stat) + " delta " + std::to_string(c.delta));
        // The values carry over from case to case, so each check is relative. Statistic 0 goes
        // from 0 to 50 and in the last case to 30: the delta -20 becomes 4294967276 as a uint32_t,
        // and the unsigned sum wraps back to 30.
        const uint32_t before = CharCliStatGet(c.stat);
        StatPosts().clear();
        Feed(239, { c.stat, (uint32_t)c.delta });
        EXPECT_EQ(before + (uint32_t)c.delta, CharCliStatGet(c.stat));
        EXPECT_EQ((std::vector<uint32_t> { c.stat }), StatsPosted());
        const std::vector<AvCall> calls = TakeCalls();
        // Nothing is shown for statistics 2 and 9 or for a loss, yet the checks above still
        // require the post and the new value for them.
        if (c.call == AV_CALLS) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(c.call, calls[0].call);
        EXPECT_EQ(OWN_CHAR, calls[0].agent);
        if (c.call == AV_CALL_CHAR_SHOW_NUMBER) {
            EXPECT_EQ((uint32_t)c.delta, calls[0].words[0]);
        } else {
            EXPECT_EQ(c.kind, calls[0].words[0]);
            EXPECT_EQ((uint32_t)c.delta, calls[0].words[1]);
        }
    }
}

// The level (statistic 9) is also told in chat on channel 10 with its band: 5 up to 10,
// 10 up to 15, 15 from 16.
TEST_F(CharStatsTest, TheLevelIsToldInChatWithItsBand) {
    ListenToChat();
    static const struct Case { uint32_t level, band; } s_cases[] = { { 10, 5 }, { 11, 10 }, { 15, 10 }, { 16, 15 } };
    for (const Case & c : s_cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        ChatLines().clear();
        // Message 239 carries a difference, so the target level is turned into one: 10, then 1, 4
        // and 1 take the level through 10, 11, 15 and 16, the values on both sides of each band's
        // edge.
        Feed(239, { 9, c.level - CharCliStatGet(9) });
        ASSERT_EQ(1u, ChatLines().size());
        EXPECT_EQ(CHAR_STAT_CHAT_CHANNEL, ChatLines()[0].first);
        // The arguments after the text id are pairs of key and value closed by a 0: key 1 carries
        // the level and key 2 the band.
        EXPECT_EQ(std::wstring(TextEncode(84410, 1, c.level, 2, c.band, 0)), ChatLines()[0].second);
    }
    ChatLines().clear();
    // Another statistic changes without any chat line, so the line belongs to statistic 9 alone of
    // the two.
    Feed(239, { 8, 1 });
    EXPECT_TRUE(ChatLines().empty());
}

TEST_F(CharStatsTest, StatisticsPastTheLastAreDropped) {
    // Valid statistics are 0 to 14, so 15 is the first one refused. 0xFFFFFFFF would be -1 to a
    // signed comparison and must be refused as well. Neither may schedule an announcement.
    Feed(239, { 15, 1 });
    Feed(239, { 0xFFFFFFFF, 1 });
    EXPECT_TRUE(Logged(L"2:Statistic message 239 dropped: statistic 15 out of range"));
    EXPECT_EQ(0u, Ctx()->pendingStat);
    EXPECT_TRUE(StatPosts().empty());
}

// Standing, visibility and the single values.
TEST_F(CharStatsTest, StandingVisibilityAndSingleValues) {
    // Four different values show that each message reaches its own getter. The recorder has no
    // case for these posts, so only their ids and their order are compared below.
    Feed(235, { 10 });
    Feed(236, { 11 });
    Feed(237, { 12 });
    Feed(238, { 13 });
    EXPECT_EQ(10u, CharCliStandingGet0());
    EXPECT_EQ(11u, CharCliStandingGet1());
    EXPECT_EQ(12u, CharCliStandingGet2());
    EXPECT_EQ(13u, CharCliStandingGet3());
    ASSERT_EQ(4u, StatPosts().size());
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(CHAR_UI_MSG_STANDING_0 + i, StatPosts()[i].msgId);

    // The result is the old flags without the mask's bits, with the value's bits added. In the
    // first case 0x21 without 0x30 leaves 0x01, and adding 0x10 gives 0x11. The third case shows
    // that the mask does not limit the value: with mask 0, the bit 0x40 is still set.
    static const struct Case { uint32_t flags, mask, value, result; } s_cases[] = {
        { 0x21, 0x30, 0x10, 0x11 },
        { 0x11, 0x10, 0x00, 0x01 },
        { 0x01, 0x00, 0x40, 0x41 },
        { 0xFF, 0xFF, 0x00, 0x00 },
    };
    for (const Case & c : s_cases) {
        Ctx()->visFlags = c.flags;
        StatPosts().clear();
        // The message has the value before the mask, while the post has the mask first and then
        // the resulting flags.
        Feed(240, { c.value, c.mask });
        EXPECT_EQ(c.result, CharCliGetVisFlags()) << std::hex << c.flags << " " << c.mask << " " << c.value;
        EXPECT_EQ((std::vector<uint32_t> { c.mask, c.result }), Take(CHAR_UI_MSG_VIS_FLAGS).at(0).words);
    }
    // The argument is a bit's index, not a mask: 0x50 has bits 4 and 6 set and bit 5 clear.
    Ctx()->visFlags = 0x50;
    EXPECT_TRUE(CharCliTestVisFlag(4));
    EXPECT_FALSE(CharCliTestVisFlag(5));
    EXPECT_TRUE(CharCliTestVisFlag(6));

    StatPosts().clear();
    Feed(112, { 200 });
    Feed(124, { 77 });
    Feed(125, { 5 });
    Feed(253, { 3, 4 });
    ASSERT_EQ(1, Msg(254, { Text(L"Rurik"), Num(9) }));
    EXPECT_EQ(200u, CharCliGetPartyValue());
    EXPECT_EQ(77u, CharCliGetUiValue());
    EXPECT_EQ(3u, CharCliEffectValueGetA());
    EXPECT_EQ(4u, CharCliEffectValueGetB());
    EXPECT_EQ((std::vector<uint32_t> { 200 }), Take(CHAR_UI_MSG_PARTY_VALUE).at(0).words);
    EXPECT_EQ((std::vector<uint32_t> { 3, 4 }), Take(CHAR_UI_MSG_EFFECT_VALUES).at(0).words);
    EXPECT_EQ((std::vector<uint32_t> { 9, 5 }), Take(UI_MSG_OPEN_VOTE).at(0).words);
    // Five messages make three posts: 112, 253 and 254 tell the UI, while 124 and 125 do so for
    // neither of their values.
    EXPECT_EQ(3u, StatPosts().size());

    // The reported values are set directly. Statistics 1 and 3 at 5 each are a tie, which gives 4;
    // statistic 3 ahead with 6 gives 1; statistic 1 ahead with 7 gives 0.
    Ctx()->stat[1].reported = 5;
    Ctx()->stat[3].reported = 5;
    EXPECT_EQ(4u, CharCliGetFactionAllegiance());
    Ctx()->stat[3].reported = 6;
    EXPECT_EQ(1u, CharCliGetFactionAllegiance());
    Ctx()->stat[1].reported = 7;
    EXPECT_EQ(0u, CharCliGetFactionAllegiance());
}

TEST_F(CharStatsTest, LevelValuesAndSkillsOfAKey) {
    // The value stops growing at index 20: 21 and even 0xFFFFFFFF give the same 1000, so an index
    // past the end must not read past the table.
    static const struct Case { uint32_t index, value; } s_cases[] = {
        { 0, 50 }, { 5, 100 }, { 6, 125 }, { 20, 1000 }, { 21, 1000 }, { 0xFFFFFFFF, 1000 },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.value, CharCliGetLevelValue(c.index)) << c.index;

    // Empty rows: no skill of any key.
    uint32_t index = 0, skill = 0;
    // This has to run before the fixture's rows are loaded. A search without a match returns false
    // and leaves index at SKILLS, the end of the range.
    EXPECT_FALSE(CharCliSkillFindNext(0, 0, &index, &skill));
    EXPECT_EQ(SKILLS, index);

    const std::vector<uint8_t> file = ReadFixture();
    ASSERT_TRUE(ConstGameDataLoad(file.data(), (unsigned)file.size()));
    unsigned found = 0;
    for (uint32_t campaign = 0; campaign <= 5; ++campaign) {
        for (uint32_t profession = 0; profession <= 10; ++profession) {
            std::vector<uint32_t> walked;
            index = 0;
            // Index is both input and output: the search starts there and leaves it one past the
            // skill it found, so that the next call goes on from that point. It must be set back
            // to 0 for every new key.
            while (CharCliSkillFindNext(campaign, profession, &index, &skill)) {
                ASSERT_EQ(skill + 1, index);
                walked.push_back(skill);
            }
            std::vector<uint32_t> expected;
            // The same set is gathered by a plain scan in id order, so comparing the two lists
            // catches missing, repeated and misordered skills. Only rows whose templateFlag is 1
            // count.
            for (uint32_t id = 0; id < SKILLS; ++id) {
                const ConstSkill & row = ConstSkillGetData(id);
                if (row.templateFlag == 1 && row.campaign == campaign && row.profession == profession)
                    expected.push_back(id);
            }
            EXPECT_EQ(expected, walked) << campaign << "/" << profession;
            found += (unsigned)walked.size();
        }
    }
    ConstGameDataUnload();
    // Two empty lists compare equal, so without this check the loops would pass on a fixture that
    // has no matching skill at all.
    EXPECT_GT(found, 0u);
}

//============================================================================
// Titles, tiers and location bits
//============================================================================
// A value that races ahead of its title's record is dropped; after the record it applies.
TEST_F(CharStatsTest, TitleValuesApplyOnlyAfterTheRecord) {
    // Nothing is kept for later: the value still reads 0, no post goes out, and the server has to
    // send it again after the record.
    Feed(246, { 3, 40 });
    EXPECT_EQ(0u, CharCliTitleGetValue(3));
    EXPECT_TRUE(StatPosts().empty());
    Title(3, 2, 0, 500, 501);
    EXPECT_EQ((std::vector<uint32_t> { 3 }), Take(CHAR_UI_MSG_TITLE).at(0).words);
    EXPECT_EQ(std::wstring(TextFromId(500)), CharCliTitleGetName(3));
    EXPECT_EQ(std::wstring(TextFromId(501)), CharCliTitleGetDesc(3));
    EXPECT_EQ(2u, CharCliTitleGet(3)->words[0]);
    // The rows before it exist without texts and take no values.
    EXPECT_EQ(nullptr, CharCliTitleGetName(1));
    // The record of title 3 made the rows below it, so having a row is not enough to take a value;
    // row 1 has no texts yet.
    Feed(246, { 1, 5 });
    EXPECT_EQ(0u, CharCliTitleGetValue(1));
    StatPosts().clear();
    Feed(246, { 3, 40 });
    EXPECT_EQ(40u, CharCliTitleGetValue(3));
    EXPECT_EQ((std::vector<uint32_t> { 3 }), Take(CHAR_UI_MSG_TITLE).at(0).words);
    // 47 is the last valid title and was never sent. Asking for its value gives 0.
    EXPECT_EQ(0u, CharCliTitleGetValue(47));

    // The walk returns titles in id order and skips those with value 0: 3 holds 40 and 5 holds 9,
    // while title 1 has its texts but no value. A negative result ends it.
    Title(5, 0, 9, 502, 503);
    Title(1, 0, 0, 504, 505);
    std::vector<int> held;
    unsigned cursor = 0;
    for (int title; (title = CharCliTitleEnum(&cursor)) >= 0; )
        held.push_back(title);
    EXPECT_EQ((std::vector<int> { 3, 5 }), held);
}

TEST_F(CharStatsTest, TitlesAndTiersPastTheirCapsAndBadTextsAreDropped) {
    // Both caps are checked before the tables grow, so a refused id leaves them empty instead of
    // making rows up to it.
    Title(TITLES, 0, 1, 500, 501);
    EXPECT_TRUE(Logged(L"2:Title message 247 dropped: title 48 out of range"));
    Tier(CHAR_TITLE_TIER_LIMIT, 0, 1, TextFromId(500));
    EXPECT_TRUE(Logged(L"2:Title tier message 244 dropped: tier 1024 out of range"));
    EXPECT_EQ(0u, Ctx()->titles.Count());
    EXPECT_EQ(0u, Ctx()->titleTiers.Count());
    // Not a coded string: 0x41 is no value word.
    Tier(2, 0, 1, L"AB");
    // The tier number was valid this time, so the text alone causes the refusal, and again no row
    // may be left behind.
    EXPECT_TRUE(Logged(L"2:Invalid coded string received from server"));
    EXPECT_EQ(0u, Ctx()->titleTiers.Count());
    // The highest id is accepted and makes the table 48 rows long in one step. Its post is the
    // only one, as the dropped messages above posted nothing.
    Title(TITLES - 1, 0, 1, 500, 501);
    EXPECT_EQ(TITLES, Ctx()->titles.Count());
    EXPECT_TRUE(StatPosts().size() == 1);
}

TEST_F(CharStatsTest, RanksAndTierNamesFormat) {
    // Bit 0 of the first argument picks the form. With it set, the rank is split into tenths: 25
    // becomes 25 / 10 = 2 and 25 % 10 = 5. Without it, the rank goes whole into text 4. In the
    // third case the flags are 3, so a second bit changes nothing, and rank 7 gives 0 and 7.
    EXPECT_EQ(std::wstring(TextEncode(33145, 1, 2, 2, 5, 0)), CharCliTitleFormatRank(1, 25));
    EXPECT_EQ(std::wstring(TextEncode(4, 1, 25, 0)), CharCliTitleFormatRank(0, 25));
    EXPECT_EQ(std::wstring(TextEncode(33145, 1, 0, 2, 7, 0)), CharCliTitleFormatRank(3, 7));

    const std::wstring name = TextFromId(600);
    Tier(4, 1, 25, name);
    // Sending tier 6 after tier 4 makes a blank row 5 between them, which the checks for a missing
    // name use.
    Tier(6, 0, 3, TextFromId(601));
    EXPECT_EQ(1u, CharCliTitleGetTier(4)->flags);
    EXPECT_EQ(25u, CharCliTitleGetTier(4)->rank);
    EXPECT_EQ(nullptr, CharCliTitleGetTier(5)->name);
    // Without the rank the bare name is returned, whatever form is passed.
    EXPECT_EQ(name, CharCliTitleFormatTierName(4, 0, false));
    EXPECT_EQ(name, CharCliTitleFormatTierName(4, 1, false));
    const std::wstring rank = CharCliTitleFormatRank(1, 25);
    for (uint32_t form : { 0u, 1u }) {
        const std::wstring expected = TextConcatEncode(TextFromId(form ? 10 : 11), 33146, 10, name.c_str(), 11,
            rank.c_str(), 0);
        EXPECT_EQ(expected, CharCliTitleFormatTierName(4, form, true)) << form;
    }
    // A tier the server never described has no text.
    EXPECT_EQ(nullptr, CharCliTitleFormatTierName(5, 0, true));
    // Tier 5 is a blank row and 900 lies past the highest tier sent. Both give null, so callers
    // must check the result before using it.
    EXPECT_EQ(nullptr, CharCliTitleFormatTierName(900, 0, false));
    // A tier described again takes its new values.
    Tier(4, 0, 26, name);
    // The flags changed from 1 to 0 and the rank from 25 to 26, so the whole row is replaced and
    // the rank is now written in its plain form.
    EXPECT_EQ(std::wstring(TextEncode(4, 1, 26, 0)), CharCliTitleFormatRank(0, CharCliTitleGetTier(4)->rank));
    // Tiers survive the end of a connection; titles do not.
    Title(2, 4, 1, 500, 501);
    CharCliContextReset();
    EXPECT_EQ(0u, CharCliTitleGetValue(2));
    EXPECT_EQ(26u, CharCliTitleGetTier(4)->rank);
}

TEST_F(CharStatsTest, LocationBitsAndTheirNotices) {
    // Message 251 carries an array, which Feed cannot build from plain words.
    charfeed::Value words;
    words.elems = { 0x5, 0, 0x80000000 };
    ASSERT_EQ(1, Msg(251, { words }));
    unsigned count;
    const uint32_t * bits = CharCliGetLocationBits(&count);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(0x80000000u, bits[2]);
    // Map 33 is bit 33 % 32 = 1 of word 33 / 32 = 1, which is 0x2, and map 34 is bit 2, which is
    // 0x4. Word 1 was 0 and becomes 0x6.
    Feed(252, { 33, 7, 8 });
    Feed(252, { 34, 0, 0 });
    bits = CharCliGetLocationBits(&count);
    EXPECT_EQ(0x6u, bits[1]);
    const std::vector<Post> notices = Take(CHAR_UI_MSG_LOCATION_REACHED);
    ASSERT_EQ(2u, notices.size());
    // A message with { 33, 7, 8 } gives one entry with 7 in a and 8 in b, the last word here. When
    // both numbers are 0 the notice is still posted, but without an entry.
    EXPECT_EQ((std::vector<uint32_t> { 0, 1, 4, 7, 0, 8 }), notices[0].words);
    EXPECT_EQ((std::vector<uint32_t> { 0, 0 }), notices[1].words);
    // Map ids stop at 877: the server cannot make the set grow past them.
    StatPosts().clear();
    Feed(252, { MISSIONS, 1, 1 });
    // Map 65535 would need word 2047. The count must still be 3 afterwards, which shows that the
    // range is checked before the set is extended.
    Feed(252, { 0xFFFF, 1, 1 });
    EXPECT_TRUE(Logged(L"2:Location message 252 dropped: map 877 out of range"));
    EXPECT_TRUE(StatPosts().empty());
    CharCliGetLocationBits(&count);
    EXPECT_EQ(3u, count);
    // A new set replaces the old one whole; it survives the end of a connection.
    words.elems = { 0x1 };
    ASSERT_EQ(1, Msg(251, { words }));
    CharCliContextReset();
    bits = CharCliGetLocationBits(&count);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(1u, bits[0]);
}

//============================================================================
// Buffs
//============================================================================
// Records stay in buff id order whatever the order of arrival.
TEST_F(CharStatsTest, BuffsAreKeptInIdOrder) {
    static const std::vector<uint32_t> s_orders[] = {
        { 5, 1, 3, 2, 4 }, { 1, 2, 3, 4, 5 }, { 5, 4, 3, 2, 1 }, { 3, 5, 1, 4, 2 },
    };
    // Every order gets an agent of its own, 21 to 24, so each insertion sequence starts from an
    // empty state.
    AgentId agent = 20;
    for (const std::vector<uint32_t> & order : s_orders) {
        ++agent;
        for (uint32_t buff : order) {
            // The two messages name the record's holder in different places: 63 puts a source
            // record on its second agent, 65 a target record on its first. Skill and value are
            // derived from the buff id, so a record whose fields got mixed up while being moved
            // would show.
            Feed(63, { 99, agent, 300 + buff, buff * 10, buff });
            Feed(65, { agent, 99, 300 + buff, buff * 10, buff });
        }
        EXPECT_EQ((std::vector<uint32_t> { 1, 2, 3, 4, 5 }), SourceIds(agent));
        EXPECT_EQ((std::vector<uint32_t> { 1, 2, 3, 4, 5 }), TargetIds(agent));
        // The cursor is a position in the sorted list, so starting at 2 gives the third record,
        // buff 3, with skill 303 and value 30.
        unsigned cursor = 2;
        const CharCliBuffSource * source = CharCliBuffSourceEnum(agent, &cursor);
        ASSERT_NE(nullptr, source);
        EXPECT_EQ((std::vector<uint32_t> { 303, 30, 3, 99 }),
            (std::vector<uint32_t> { source->skill, source->value, source->buff, source->target }));
    }
    // Removing keeps the order and the state.
    Feed(64, { agent, 3 });
    Feed(68, { agent, 1 });
    EXPECT_EQ((std::vector<uint32_t> { 1, 2, 4, 5 }), SourceIds(agent));
    EXPECT_EQ((std::vector<uint32_t> { 2, 3, 4, 5 }), TargetIds(agent));
    for (uint32_t buff : { 1, 2, 4, 5 })
        Feed(64, { agent, buff });
    EXPECT_TRUE(SourceIds(agent).empty());
    // There is one state for each agent from 21 to 24 and none for agent 99, so an add stores its
    // record only on the holder. This agent has no sources left, but it keeps its state with four
    // targets.
    EXPECT_EQ(4u, Ctx()->buffStates.Count());
    // The agent's removal takes its state.
    Feed(249, { agent });
    EXPECT_EQ(3u, Ctx()->buffStates.Count());
    EXPECT_TRUE(TargetIds(agent).empty());
}

TEST_F(CharStatsTest, BuffMessagesPostWhatChanged) {
    // Messages 63 and 65 get the same five words here, yet the first record lands on agent 31 and
    // the second on agent 30.
    Feed(63, { 30, 31, 12, 4, 8 });
    EXPECT_EQ((std::vector<uint32_t> { 31, 8, 30 }), Take(CHAR_UI_MSG_BUFF_SOURCE_ADD).at(0).words);
    Feed(65, { 30, 31, 12, 4, 8 });
    EXPECT_EQ((std::vector<uint32_t> { 30, 8, 31 }), Take(CHAR_UI_MSG_BUFF_TARGET_ADD).at(0).words);
    Feed(64, { 31, 8 });
    EXPECT_EQ((std::vector<uint32_t> { 31, 8 }), Take(CHAR_UI_MSG_BUFF_SOURCE_GONE).at(0).words);
    Feed(68, { 30, 8 });
    // This post carries only the buff id, unlike the one for a removed source, which names the
    // agent too.
    EXPECT_EQ((std::vector<uint32_t> { 8 }), Take(CHAR_UI_MSG_BUFF_TARGET_GONE).at(0).words);
    EXPECT_EQ(4u, StatPosts().size());
}

// A timed buff starts now and carries its duration as the f32 of its field; an extension
// restarts it and passes its value on.
TEST_F(CharStatsTest, TimedBuffsStartNowAndExtend) {
    TimeUseContextTime();                       // the fixture's clock, at 1000 ms
    // The words are agent, skill, value, buff and duration. Bits passes the float's bit pattern,
    // because a message word is a uint32_t.
    Feed(66, { 30, 12, 4, 9, Bits(2.5f) });
    unsigned cursor = 0;
    const CharCliBuffTarget * record = CharCliBuffTargetEnum(30, &cursor);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0u, record->source);
    EXPECT_EQ(2.5f, record->duration);
    EXPECT_EQ(TimeGetMs(), record->start);
    // Copied now, because the extension changes the start time and the check below needs the old
    // one.
    const uint32_t started = record->start;
    TimeAdvance(700);
    // The second word, 77, is not stored in the record: value stays 4, and 77 appears only in the
    // post.
    Feed(67, { 30, 77, 9, Bits(6.25f) });
    cursor = 0;
    record = CharCliBuffTargetEnum(30, &cursor);
    EXPECT_EQ(6.25f, record->duration);
    EXPECT_EQ(started + 700, record->start);
    EXPECT_EQ(4u, record->value);
    EXPECT_EQ((std::vector<uint32_t> { 9, 77, Bits(6.25f) }), Take(CHAR_UI_MSG_BUFF_EXTENDED).at(0).words);
    // An extension to no finite number leaves the countdown as it was.
    StatPosts().clear();
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() }) {
        Feed(67, { 30, 78, 9, Bits(bad) });
        EXPECT_TRUE(Logged(L"2:BuffTargetExtendTimed (agent 30, buffId 9): the duration is not a finite number"));
    }
    // The record is read through the pointer taken before the refused extensions, so both fields
    // must still hold what the valid one set.
    EXPECT_EQ(6.25f, record->duration);
    EXPECT_EQ(started + 700, record->start);
    EXPECT_TRUE(StatPosts().empty());
    // An untimed buff has neither.
    Feed(65, { 30, 31, 12, 4, 10 });
    // The cursor stands after buff 9, and buff 10 sorts behind it, so this call returns the new
    // record without starting again.
    record = CharCliBuffTargetEnum(30, &cursor);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0.0f, record->duration);
    EXPECT_EQ(0u, record->start);
    // The controlled clock was switched on for this test and must not stay on for the following
    // ones.
    TimeUseRealTime();
}

// What the server may not send is logged and changes nothing.
TEST_F(CharStatsTest, BadBuffMessagesAreLoggedAndDropped) {
    // Seeded cases meet caster 41's source 2 and agent 40's target 2 from source 31.
    static const struct Case {
        // Seeded cases begin with two states, for agents 40 and 41, and the others with none. The
        // log text is searched for within a line, so a line may hold more than the text given
        // here.
        bool                  seeded;
        uint32_t              id;
        std::vector<uint32_t> words;
        const wchar_t *       log;
    } s_cases[] = {
        { false, 64, { 40, 1 }, L"2:BuffSourceRemove (agent 40, buffId 1): No BuffState exists for agent" },
        { false, 68, { 40, 1 }, L"2:BuffTargetRemove (agent 40, buffId 1): No BuffState exists for agent" },
        { false, 67, { 40, 0, 1, 0 }, L"2:BuffTargetExtendTimed (agent 40, buffId 1): No BuffState exists for agent" },
        { true, 63, { 30, 41, 12, 5, 2 }, L"2:BuffSourceAdd (agent 41, skill 12): BuffId exists on agent already" },
        { true, 64, { 41, 3 }, L"2:BuffSourceRemove (agent 41, buffId 3): BuffId is not on agent" },
        { true, 65, { 40, 31, 13, 5, 2 },
            L"2:BuffTargetAdd (agent 40, skill 13, buffId 2): BuffId exists on agent already" },
        { true, 66, { 40, 13, 5, 2, 0 }, L"2:BuffTargetAdd (agent 40, skill 13, buffId 2): BuffId exists on agent already" },
        { true, 68, { 40, 3 }, L"2:BuffTargetRemove (agent 40, buffId 3): BuffId is not on agent" },
        { true, 67, { 40, 0, 3, 0 }, L"2:BuffTargetExtendTimed (agent 40, buffId 3): BuffId not found for agent" },
        { true, 67, { 40, 0, 2, 0 }, L"2:BuffTargetExtendTimed (agent 40, buffId 2): the buff has a source agent" },
        { false, 65, { 0, 31, 13, 5, 2 }, L"2:Buff message dropped: agent 0 out of range" },
        { false, 63, { 30, AGENT_MAX_ID, 13, 5, 2 }, L"2:Buff message dropped: agent 16384 out of range" },
        { false, 66, { 40, 13, 5, 2, Bits(std::numeric_limits<float>::quiet_NaN()) },
            L"2:BuffTargetAddTimed (agent 40, buffId 2): the duration is not a finite number" },
        { false, 66, { 40, 13, 5, 2, Bits(-std::numeric_limits<float>::infinity()) },
            L"2:BuffTargetAddTimed (agent 40, buffId 2): the duration is not a finite number" },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.log);
        // Every case starts from the same state, so the order of the table does not matter.
        Ctx()->buffStates.Clear();
        if (c.seeded) {
            Feed(63, { 30, 41, 12, 4, 2 });
            Feed(65, { 40, 31, 12, 4, 2 });
        }
        StatPosts().clear();
        // Discards the lines logged so far, so that the count below sees only those of the message
        // under test.
        m_log.Take();
        Feed(c.id, c.words);
        const std::vector<std::wstring> lines = m_log.Take();
        EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
            [&] (const std::wstring & line) { return line.find(c.log) != std::wstring::npos; }));
        EXPECT_TRUE(StatPosts().empty());
        // A refused message must not leave an empty state behind: an add with a bad duration for
        // an unknown agent has to be turned away before a state is made for it.
        EXPECT_EQ(c.seeded ? 2u : 0u, Ctx()->buffStates.Count());
    }
    // The first record of a repeated id stays.
    Feed(65, { 40, 31, 12, 4, 2 });
    // Source, skill and value all differ from the first message, so the check on 12, 4 and 31
    // would notice a partial overwrite as well as a full one.
    Feed(65, { 40, 32, 13, 5, 2 });
    unsigned cursor = 0;
    const CharCliBuffTarget * record = CharCliBuffTargetEnum(40, &cursor);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ((std::vector<uint32_t> { 12, 4, 31 }), (std::vector<uint32_t> { record->skill, record->value, record->source }));
    EXPECT_EQ(nullptr, CharCliBuffTargetEnum(40, &cursor));
}

// A state holds a bounded number of buffs of each kind.
TEST_F(CharStatsTest, AStateHoldsABoundedNumberOfBuffs) {
    // The loop includes the limit, so it sends 1025 buffs with ids 0 to 1024, and the last one is
    // refused.
    for (uint32_t buff = 0; buff <= CHAR_BUFFS_PER_AGENT_MAX; ++buff)
        Feed(66, { 30, 1, 1, buff, 0 });
    EXPECT_TRUE(Logged(L"2:Buff 1024 dropped: the agent holds 1024 buffs already"));
    EXPECT_EQ(CHAR_BUFFS_PER_AGENT_MAX, (unsigned)TargetIds(30).size());
    // Removing one buff makes room for one more. Id 1024, refused before, is now taken and stands
    // last as the highest.
    Feed(68, { 30, 0 });
    Feed(66, { 30, 1, 1, CHAR_BUFFS_PER_AGENT_MAX, 0 });
    EXPECT_EQ(CHAR_BUFFS_PER_AGENT_MAX, TargetIds(30).back());
}

//============================================================================
// Fuzz
//============================================================================
TEST_F(CharStatsTest, SeededFuzzOfStatisticTitleAndBuffMessages) {
    const unsigned seed = FuzzSeed();
    // Every random choice below comes from this seed, and the trace prints it with a failure so
    // that the run can be repeated.
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    RegisterGameRows();
    MakeMe();
    std::mt19937 rng(seed);
    static const uint32_t s_ids[] = { 63, 64, 65, 66, 67, 68, 112, 124, 125, 234, 235, 236, 237, 238, 239, 240, 244,
        246, 247, 249, 251, 252, 253, 254 };
    unsigned kept = 0;
    for (unsigned step = 0; step < 4000; ++step) {
        const uint32_t msgId = s_ids[rng() % (sizeof(s_ids) / sizeof(s_ids[0]))];
        // About one step in three holds announcements back and the others let them go, so
        // increments can pile up over several messages or meet a reset of their statistics by
        // message 234.
        AvCallsHoldDeferred(rng() % 3 == 0);
        // Random messages may be refused, so the ones taken are only counted. The check after the
        // loop makes sure that the run did not consist of refusals alone.
        kept += m_feed->Feed(charfeed::RandomMessage(rng, msgId)) == 1;
        // Known agents and small ids now and then, so that adds meet removes (a message
        // cut short before may swallow them: their results do not count).
        if (step % 5 == 0) {
            // Four agents and eight buff ids make 32 pairs, few enough for repeated adds,
            // extensions and removals to hit existing records.
            const uint32_t agent = 1 + rng() % 4, buff = rng() % 8;
            if (rng() & 1)
                Send(65, { agent, rng() % 3, 1, 2, buff });
            else
                Send(66, { agent, 1, 2, buff, Bits(1.5f) });
            Send(67, { agent, 3, buff, Bits(2.0f) });
            Send(rng() & 1 ? 64 : 68, { agent, buff });
        }
    }
    // Any announcement still waiting has to run before the checks, or pendingStat could rightly be
    // 1.
    AvCallsHoldDeferred(false);
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(0u, Ctx()->pendingStat);
    EXPECT_LE(Ctx()->titles.Count(), TITLES);
    EXPECT_LE(Ctx()->titleTiers.Count(), CHAR_TITLE_TIER_LIMIT);
    // Maps 0 to 876 fit in 28 words. The bound allows 32, since message 251 sends whole words
    // rather than single maps.
    EXPECT_LE(Ctx()->locationBits.WordCount(), 32u);
    for (unsigned i = 0; i < Ctx()->buffStates.Count(); ++i) {
        const CharCliBuffState & state = Ctx()->buffStates[i];
        if (i) {
            // Strictly ascending agents prove two things at once: the states are sorted, and no
            // agent has two of them. The loops below check buff ids in the same way.
            EXPECT_LT(Ctx()->buffStates[i - 1].agent, state.agent);
        }
        // Starting at 1 means that a list with no record or a single one is never compared.
        for (unsigned k = 1; k < state.sources.Count(); ++k)
            EXPECT_LT(state.sources[k - 1].buff, state.sources[k].buff);
        for (unsigned k = 1; k < state.targets.Count(); ++k)
            EXPECT_LT(state.targets[k - 1].buff, state.targets[k].buff);
        EXPECT_LE(state.targets.Count(), CHAR_BUFFS_PER_AGENT_MAX);
    }
    for (unsigned title = 0; title < Ctx()->titles.Count(); ++title) {
        // Rows made only to reach a higher title have no name and are skipped. A name that was
        // kept must be a valid coded string, whatever random text was sent.
        if (const wchar_t * name = CharCliTitleGetName(title)) {
            EXPECT_TRUE(TextValidateCoded(name));
        }
    }
    // The results are not compared: the point is that formatting copes with every row, including
    // blank ones and random names. The lowest bit of the tier switches between the two forms.
    for (unsigned tier = 0; tier < Ctx()->titleTiers.Count(); ++tier)
        CharCliTitleFormatTierName(tier, tier & 1, true);
}

} // namespace
