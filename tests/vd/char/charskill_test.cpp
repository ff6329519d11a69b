// Skill bars, skill use and the skill inventory: bar edits and their messages, adrenaline
// shown in step with the agent views, recharge on the test clock, pending uses, the
// checks before a skill goes out, the target test over every relation, the inventory and
// its replacements, refused server data, and a seeded fuzz of the skill messages. Server
// messages go through the real message layer (charfeed).
#include "charagents.h"
#include "charcontrolled.h"
#include <cmath>
#include <random>
#include "support/fuzzseed.h"
#include "vd/char/charskill.h"
#include "vd/const/constgamedata.h"
#include "vd/const/constskill.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partytest.h"

using namespace charagents;
using namespace charcontrolled;

namespace {

using charfeed::List;

// A second agent beside the controlled character. SetUp loads no bar for it, so a test either
// loads one with Bar(HERO, ...) or counts on there being none.
const AgentId HERO = 11;

// Skills of the tests' rows: (campaign, type, flags, adrenaline).
const uint32_t SKILL_PLAIN    = 7;     // campaign 1, type 1
// The same row as SKILL_PLAIN under another number, so that two keys can differ by skill alone.
const uint32_t SKILL_OTHER    = 9;
const uint32_t SKILL_ACTIVE   = 14;    // type 14: client message 45
const uint32_t SKILL_MOVING   = 15;    // type 3: used while moving
const uint32_t SKILL_FLAGGED  = 16;    // flag 0x800000: used while moving
// SetUp's masks are 0x3 and campaign 3 is bit 0x8, so this skill is refused unless the map or the
// PvP mask lets it through.
const uint32_t SKILL_CHAPTER3 = 17;    // campaign 3
const uint32_t SKILL_NONE     = 18;    // type 0
const uint32_t SKILL_NO_USE   = 19;    // type 17
// The two needs differ so that one gain can fill a key and leave another short: with 95 and 30
// held, a gain of 10 stops at 100 on the first and gives 40 on the second.
const uint32_t SKILL_ADREN    = 20;    // needs 100 adrenaline
const uint32_t SKILL_ADREN2   = 21;    // needs 50

// The payload of the skill messages as words (floats as their bits).
void OnSkillPost (uint32_t msgId, const void * data) {
    // A message that is not listed below keeps 0 words: it is recorded with an empty payload and
    // its data is not read. A new message whose payload a test compares needs its size here, and a
    // size above the real payload would read past its end.
    unsigned words = 0;
    switch (msgId) {
        case CHAR_UI_MSG_SKILL_REPLACED:
        case CHAR_UI_MSG_ADRENALINE_CHANGED:
        case CHAR_UI_MSG_SKILL_BAR_CHANGED:  words = 1; break;
        case CHAR_UI_MSG_ADRENALINE_GAINED:
        case CHAR_UI_MSG_SKILL_COPY_REMOVED: words = 2; break;
        case CHAR_UI_MSG_SKILL_COPIES_ADDED:
        case CHAR_UI_MSG_HOTKEY_TOGGLED:     words = 3; break;
        case CHAR_UI_MSG_SKILL_PENDING:
        case CHAR_UI_MSG_HOTKEY_ACTIVE:      words = 4; break;
        case CHAR_UI_MSG_RECHARGE:           words = 5; break;
        default: break;
    }
    Words payload(words);
    if (words)
        memcpy(payload.data(), data, words * 4);
    s_posts.push_back({ msgId, payload });
}

// Each test starts with ME as the controlled character on a game map, the clock at 5000 ms, a full
// bar of eight different skills and empty records of what was sent and posted. Server messages go
// in through Msg; the results are read from the client's getters, from s_sent (messages to the
// server) and from s_posts (messages to the UI). Key numbers in the tests count on the order of
// the skills in SetUp's bar.
class CharSkillTest : public CCharAgentsTest {
public:
    void SetUp () override {
        CCharAgentsTest::SetUp();
        // SetNow moves the context's clock, so the switch to that clock comes first. TearDown
        // switches back to real time.
        TimeUseContextTime();
        SetNow(5000);
        struct Row { uint32_t skill, campaign, type, flags, adrenaline; } rows[] = {
            { SKILL_PLAIN, 1, 1, 0, 0 }, { SKILL_OTHER, 1, 1, 0, 0 }, { SKILL_ACTIVE, 1, 14, 0, 0 },
            { SKILL_MOVING, 1, 3, 0, 0 }, { SKILL_FLAGGED, 1, 1, SKILLFLAG_MOVING, 0 },
            { SKILL_CHAPTER3, 3, 1, 0, 0 }, { SKILL_NONE, 1, 0, 0, 0 }, { SKILL_NO_USE, 1, 17, 0, 0 },
            { SKILL_ADREN, 1, 1, 0, 100 }, { SKILL_ADREN2, 1, 1, 0, 50 },
        };
        for (const Row & r : rows) {
            // Each row starts as the empty row for its skill and gets only the four values the
            // tests depend on.
            ConstSkill row = ConstSkillEmptyRow(r.skill);
            row.campaign = r.campaign;
            row.type = r.type;
            row.flags = r.flags;
            row.adrenaline = (uint16_t)r.adrenaline;
            ConstSkillStandIn(row);
        }
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
        missiontest::Context().mapId = 100;
        missiontest::Context().playerId = PLAYER;
        // Every mask gets the same value, the PvP one included, so a test of the PvP mask has to
        // set it apart itself.
        for (uint32_t & mask : missiontest::Context().campaignMasks)
            mask = 0x3;                 // campaign 1
        Ctx()->playerTeamToken = TEAM;
        Ctx()->playerId = PLAYER;
        // The character exists before it becomes the controlled one, and its bar is loaded after
        // that. ME is thus complete before a test sends its first message.
        CharCliCharacter * me = MakeChar(ME, ME_CLASS, TEAM);
        ASSERT_TRUE(me);
        Ctx()->playerControlledChar = me;
        Bar(ME, { SKILL_PLAIN, SKILL_OTHER, SKILL_ACTIVE, SKILL_MOVING, SKILL_FLAGGED, SKILL_CHAPTER3, SKILL_NONE,
            SKILL_NO_USE });
        // The traces go in after the bar load and both lists are then emptied, so nothing from the
        // setup is counted as a test's own traffic.
        CharMsgSetSendTrace(OnSend);
        CharCliSetUiTrace(OnSkillPost);
        s_sent.clear();
        s_posts.clear();
    }
    // Undoes what outlives a single test: the traces, the held procedures, the skill rows, the
    // campaign masks and the clock. The pointer to the controlled character is cleared before the
    // base class tears down.
    void TearDown () override {
        CharMsgSetSendTrace(nullptr);
        // A test that stopped half way may still be holding the deferred procedures. Letting go
        // here runs them while the fixture's context still stands.
        AvCallsHoldDeferred(false);
        Ctx()->playerControlledChar = nullptr;
        ConstGameDataUnload();
        for (uint32_t & mask : missiontest::Context().campaignMasks)
            mask = 0xFFFFFFFF;
        TimeUseRealTime();
        CCharAgentsTest::TearDown();
    }

    // The context's clock (set once by the base) moved to ms.
    static void SetNow (uint32_t ms) {
        // The difference is taken in 32 bits, so an earlier time is reached by going round the end
        // of the clock: from 0xFFFFFFFF - 1000 to 5000 is an advance of 6001 ms.
        TimeAdvance(ms - TimeGetMs());
    }
    // Message 219 with the create flag: copy k of each skill from 0 upwards.
    void Bar (uint32_t agent, const std::vector<uint32_t> & skills, std::vector<uint32_t> copies = {},
        bool create = true) {
        // Without copies every key gets copy 0. Tests that put one skill on several keys pass the
        // copies themselves, since messages name a key by skill and copy.
        if (copies.empty())
            copies.assign(skills.size(), 0);
        // The 1 says that the message layer took the message, not that the bar changed: a load
        // with a skill out of range also returns 1 and is then dropped.
        EXPECT_EQ(1, Msg(219, { Num(agent), List(skills), List(copies), Num(create) }));
    }
    // Gives the stored key itself, for an agent that has a bar. It can differ from the getters:
    // stored adrenaline may be 100 while CharCliSkillBarGetAdrenaline still says 95, and
    // rechargeEnd is a time on the clock where CharCliSkillBarGetRecharge gives the time left.
    static CharCliHotKey & Key (uint32_t agent, unsigned k) {
        CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
        EXPECT_TRUE(bar);
        return bar->hotKey[k];
    }
    // The result has CHAR_SKILL_HOTKEYS entries whatever the bar holds, with 0 for an empty key,
    // so expected lists are written out to the full eight.
    static std::vector<uint32_t> Skills (uint32_t agent) {
        std::vector<uint32_t> out;
        for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
            uint32_t skill, copy;
            CharCliSkillBarGetSlot(agent, k, &skill, &copy);
            out.push_back(skill);
        }
        return out;
    }
    static std::vector<uint32_t> PostIds () {
        std::vector<uint32_t> ids;
        for (const auto & post : s_posts)
            ids.push_back(post.first);
        return ids;
    }
    static std::vector<uint32_t> SentIds () {
        std::vector<uint32_t> ids;
        for (const Words & words : s_sent)
            ids.push_back(words[0]);
        return ids;
    }
    // Finds the oldest post with this id, or null. The pointer leads into s_posts and holds only
    // until the list next changes; a test that wants the newest post takes s_posts.back().
    static const Words * FindPost (uint32_t msgId) {
        for (const auto & post : s_posts)
            if (post.first == msgId)
                return &post.second;
        return nullptr;
    }
};

//============================================================================
// Edits
//============================================================================
TEST_F(CharSkillTest, SetAllCountsCopiesOfEarlierKeysAndEditsNeedAnOutpost) {
    // On the game map the edits change nothing and send nothing.
    CharCliSkillBarSetSlot(ME, 0, SKILL_OTHER, 0);
    // Skill 7 stands three times and 9 once, so the copy numbers cannot simply be the key numbers.
    const uint32_t four[] = { 7, 9, 7, 7 };
    CharCliSkillBarSetAll(ME, 4, four);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_TRUE(s_posts.empty());
    EXPECT_EQ(SKILL_PLAIN, Skills(ME)[0]);

    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    // Turns on the toggle of key 5, a key the new bar leaves empty, so that the later check shows
    // SetAll clearing toggles as well.
    Msg(100, { Num(ME), Num(5), Num(1) });
    CharCliSkillBarSetAll(ME, 4, four);
    // A key's copy is the number of earlier keys with the same skill: the 7 on key 2 has one
    // before it and gets 1, the 7 on key 3 has two and gets 2. Keys 4 to 7 were not given and end
    // up empty with copy 0.
    const uint32_t copies[] = { 0, 0, 1, 2, 0, 0, 0, 0 };
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
        uint32_t skill, copy;
        CharCliSkillBarGetSlot(ME, k, &skill, &copy);
        EXPECT_EQ(k < 4 ? four[k] : 0u, skill) << k;
        EXPECT_EQ(copies[k], copy) << k;
    }
    EXPECT_FALSE(CharCliSkillBarIsHotKeyToggled(ME, 5));
    ASSERT_EQ(1u, s_sent.size());
    // Only the first seven words are compared: the id, the agent, the count 4 and the four skills.
    EXPECT_EQ((Words { 99, ME, 4, 7, 9, 7, 7 }), Words(s_sent[0].begin(), s_sent[0].begin() + 7));
    ASSERT_TRUE(FindPost(CHAR_UI_MSG_SKILL_BAR_CHANGED));

    s_sent.clear();
    // The toggle of key 1 is turned on first, so that finding it off afterwards shows a single
    // slot edit clearing it too.
    Msg(100, { Num(ME), Num(1), Num(1) });
    CharCliSkillBarSetSlot(ME, 1, SKILL_ADREN, 3);
    // The copy goes out as the caller gave it. Unlike SetAll, a single slot edit does not count
    // the earlier keys: copy 3 is sent although the bar had no such skill.
    EXPECT_EQ((Words { 98, ME, 1, SKILL_ADREN, 3 }), s_sent.at(0));
    EXPECT_FALSE(CharCliSkillBarIsHotKeyToggled(ME, 1));
    // Without a bar nothing happens.
    s_sent.clear();
    CharCliSkillBarSetSlot(HERO, 1, SKILL_ADREN, 0);
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(CharSkillTest, SwapSendsByWhatTheKeysHold) {
    // Keys 0 and 2 are filled and 1 and 3 empty, which gives each pairing the swap tells apart.
    // The toggle on key 0 then shows whether it travels with the skill.
    Bar(ME, { SKILL_PLAIN, 0, SKILL_OTHER, 0 });
    Msg(100, { Num(ME), Num(0), Num(1) });
    s_sent.clear();
    s_posts.clear();
    // Two empty keys: nothing sent, the bar still told.
    CharCliSkillBarSwap(ME, 1, 3);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(std::vector<uint32_t>({ CHAR_UI_MSG_SKILL_BAR_CHANGED }), PostIds());
    // One filled key: 101 with the other key; works on an explorable map too.
    CharCliSkillBarSwap(ME, 0, 1);
    // The message names the skill, its copy and the key it goes to: skill 7, copy 0, to key 1.
    EXPECT_EQ((Words { 101, ME, SKILL_PLAIN, 0, 1 }), s_sent.at(0));
    EXPECT_EQ(SKILL_PLAIN, Skills(ME)[1]);
    EXPECT_TRUE(CharCliSkillBarIsHotKeyToggled(ME, 1));
    EXPECT_FALSE(CharCliSkillBarIsHotKeyToggled(ME, 0));
    // The empty key is named first this time. The message still carries the filled key's skill and
    // the other key's number, so the order of the arguments does not matter here.
    CharCliSkillBarSwap(ME, 3, 1);
    EXPECT_EQ((Words { 101, ME, SKILL_PLAIN, 0, 3 }), s_sent.at(1));
    // Two filled keys: 100.
    CharCliSkillBarSwap(ME, 2, 3);
    // With both keys filled no key number is sent, only the two (skill, copy) pairs in the order
    // of the arguments.
    EXPECT_EQ((Words { 100, ME, SKILL_OTHER, 0, SKILL_PLAIN, 0 }), s_sent.at(2));
    EXPECT_EQ(std::vector<uint32_t>({ 0, 0, SKILL_PLAIN, SKILL_OTHER, 0, 0, 0, 0 }), Skills(ME));
}

//============================================================================
// Adrenaline, recharge, pending uses
//============================================================================
TEST_F(CharSkillTest, AdrenalineShowsAfterTheQueuedProcedure) {
    // Keys 0 to 3 need 100, 50, 50 and no adrenaline. Keys 1 and 2 hold copies 0 and 1 of one
    // skill, so the messages must find their key by the copy as well.
    Bar(ME, { SKILL_ADREN, SKILL_ADREN2, SKILL_ADREN2, SKILL_PLAIN }, { 0, 0, 1, 0 });
    Msg(210, { Num(ME), Num(SKILL_ADREN), Num(0), Num(95) });
    Msg(210, { Num(ME), Num(SKILL_ADREN2), Num(0), Num(30) });
    Msg(210, { Num(ME), Num(SKILL_ADREN2), Num(1), Num(25) });
    Msg(230, { Num(ME), Num(SKILL_ADREN2), Num(1), Num(10) });      // recharging: gains nothing
    s_posts.clear();
    // With the deferred procedures held, the test can look between the moment the client stores a
    // gain and the moment the agent views show it.
    AvCallsHoldDeferred(true);
    Msg(208, { Num(ME), Num(10) });
    // 95 + 10 would be 105 and stops at the 100 the skill needs; 30 + 10 gives 40. Key 2 stays at
    // 0 although it held 25, as the start of its recharge emptied it.
    EXPECT_EQ(100u, Key(ME, 0).adrenaline);
    EXPECT_EQ(40u, Key(ME, 1).adrenaline);
    EXPECT_EQ(0u, Key(ME, 2).adrenaline);
    EXPECT_EQ(95u, CharCliSkillBarGetAdrenaline(ME, 0));        // the views have not caught up
    // The gain is told as soon as the message arrives, while the change of the keys is told only
    // when the queued procedure runs. A UI reading the keys on the first message still gets the
    // old amounts.
    const Words * gained = FindPost(CHAR_UI_MSG_ADRENALINE_GAINED);
    ASSERT_TRUE(gained);
    EXPECT_EQ((Words { ME, Bits(25.0f) }), *gained);
    EXPECT_FALSE(FindPost(CHAR_UI_MSG_ADRENALINE_CHANGED));
    // Letting go runs the queued procedure at once: the shown amounts catch up, the change is
    // told, and the list of waiting updates is empty again.
    AvCallsHoldDeferred(false);
    EXPECT_EQ(100u, CharCliSkillBarGetAdrenaline(ME, 0));
    EXPECT_EQ(40u, CharCliSkillBarGetAdrenaline(ME, 1));
    EXPECT_EQ((Words { ME }), *FindPost(CHAR_UI_MSG_ADRENALINE_CHANGED));
    EXPECT_EQ(0u, Ctx()->skillAdrenalineUpdateArray.Count());

    // Use: 0 on the used key, 25 off the others (30 -> 5, 25 -> 0).
    Msg(231, { Num(ME), Num(SKILL_ADREN2), Num(1) });
    // Message 210 sets the amount and does not add to it: key 1 goes from 40 back to 30, so the
    // use below leaves 5 and not 15.
    Msg(210, { Num(ME), Num(SKILL_ADREN2), Num(0), Num(30) });
    Msg(210, { Num(ME), Num(SKILL_ADREN2), Num(1), Num(25) });
    Msg(211, { Num(ME), Num(SKILL_ADREN), Num(0) });
    EXPECT_EQ(0u, CharCliSkillBarGetAdrenaline(ME, 0));
    EXPECT_EQ(5u, CharCliSkillBarGetAdrenaline(ME, 1));
    EXPECT_EQ(0u, CharCliSkillBarGetAdrenaline(ME, 2));
    // A gain where no key needs adrenaline tells nothing.
    Bar(HERO, { SKILL_PLAIN });
    // The bar load posts messages of its own, so the list is emptied before the gain.
    s_posts.clear();
    Msg(208, { Num(HERO), Num(10) });
    EXPECT_TRUE(s_posts.empty());
    // A reset between a gain and its procedure leaves the procedure nothing to do.
    AvCallsHoldDeferred(true);
    Msg(208, { Num(ME), Num(10) });
    CharCliContextReset();
    AvCallsHoldDeferred(false);
    // The reset took ME's bar away, and the procedure released just before ran without finding
    // one.
    EXPECT_FALSE(CharCliSkillBarFind(ME));
}

TEST_F(CharSkillTest, RechargeRunsOnTheClockAndTellsTheBarsOwnAgent) {
    Bar(HERO, { SKILL_ADREN, SKILL_PLAIN });
    // Gives key 0 some adrenaline, so that the start of the recharge has something to clear and a
    // change to tell.
    Msg(210, { Num(HERO), Num(SKILL_ADREN), Num(0), Num(50) });
    s_posts.clear();
    Msg(230, { Num(HERO), Num(SKILL_ADREN), Num(0), Num(3) });
    // The adrenaline change names the hero, whose bar it is, not the controlled character.
    EXPECT_EQ((Words { HERO }), *FindPost(CHAR_UI_MSG_ADRENALINE_CHANGED));
    // Message 230 carries a single time in whole seconds, so the full length and the time left are
    // both 3. The getter below gives the same time in milliseconds.
    EXPECT_EQ((Words { HERO, SKILL_ADREN, 0, Bits(3.0f), Bits(3.0f) }), *FindPost(CHAR_UI_MSG_RECHARGE));
    EXPECT_EQ(0u, CharCliSkillBarGetAdrenaline(HERO, 0));
    EXPECT_EQ(3000u, CharCliSkillBarGetRecharge(HERO, 0));
    // 3000 - 2500 leaves 500 ms.
    TimeAdvance(2500);
    EXPECT_EQ(500u, CharCliSkillBarGetRecharge(HERO, 0));
    // 3500 ms have now passed, 500 more than the recharge lasts. The getter stays at 1 instead of
    // 0, so the key does not count as ready before message 231.
    TimeAdvance(1000);
    EXPECT_EQ(1u, CharCliSkillBarGetRecharge(HERO, 0));          // until the server says it is done
    Msg(231, { Num(HERO), Num(SKILL_ADREN), Num(0) });
    EXPECT_EQ(0u, CharCliSkillBarGetRecharge(HERO, 0));
    // 0 seconds: ready at once.
    Msg(230, { Num(HERO), Num(SKILL_PLAIN), Num(0), Num(0) });
    EXPECT_EQ(0u, CharCliSkillBarGetRecharge(HERO, 1));
    // An end that lands on 0 or on the disabled mark is moved to 1.
    SetNow(0xFFFFFFFFu - 999);
    // The clock stands at 0xFFFFFFFF - 999, so adding 1000 ms wraps to exactly 0. A stored 0 means
    // no recharge, and the key would look ready at once; the end becomes 1 instead.
    Msg(230, { Num(HERO), Num(SKILL_PLAIN), Num(0), Num(1) });
    EXPECT_EQ(1u, Key(HERO, 1).rechargeEnd);
    // One millisecond earlier, the same 1000 ms end on 0xFFFFFFFF, the mark of a disabled key.
    // Stored as it is, a one second recharge would never run out.
    SetNow(0xFFFFFFFFu - 1000);
    Msg(233, { Num(HERO), Num(SKILL_PLAIN), Num(0), Num(7), Num(Bits(1.0f)) });
    EXPECT_EQ(1u, Key(HERO, 1).rechargeEnd);
    SetNow(5000);
    s_posts.clear();
    // Message 233 carries two times: the full length, 7 whole seconds, and the time left as a
    // float, 1.5. Only the time left sets the end, 5000 + 1500 = 6500; the post hands on both.
    Msg(233, { Num(HERO), Num(SKILL_PLAIN), Num(0), Num(7), Num(Bits(1.5f)) });
    EXPECT_EQ(6500u, Key(HERO, 1).rechargeEnd);
    EXPECT_EQ((Words { HERO, SKILL_PLAIN, 0, Bits(7.0f), Bits(1.5f) }), *FindPost(CHAR_UI_MSG_RECHARGE));
    // Disabled until further notice.
    Msg(232, { Num(HERO), Num(SKILL_PLAIN), Num(0) });
    EXPECT_EQ(CHAR_SKILL_RECHARGE_DISABLED, CharCliSkillBarGetRecharge(HERO, 1));
    // A disabled key has no end to tell, so both times are infinite.
    EXPECT_EQ((Words { HERO, SKILL_PLAIN, 0, Bits(INFINITY), Bits(INFINITY) }), s_posts.back().second);
    // Seconds that are no time are dropped.
    for (float bad : { NAN, -1.0f, INFINITY, 1e9f }) {
        // The key is still disabled from message 232, so a value that got through would show as
        // another recharge. 1e9 seconds is a proper float but makes 1e12 ms, far more than 32 bits
        // hold.
        Msg(233, { Num(HERO), Num(SKILL_PLAIN), Num(0), Num(7), Num(Bits(bad)) });
        EXPECT_EQ(CHAR_SKILL_RECHARGE_DISABLED, CharCliSkillBarGetRecharge(HERO, 1)) << bad;
    }
    EXPECT_TRUE(m_log.Saw(L"Skill recharge of"));
}

TEST_F(CharSkillTest, PendingUsesAreCountedPerSkillAndCopy) {
    // Both keys hold the same skill and differ only in copy, so a count kept by skill alone would
    // show key 0 as pending too.
    Bar(HERO, { SKILL_PLAIN, SKILL_PLAIN }, { 0, 1 });
    s_posts.clear();
    // Two uses make the count 2, and only the step from 0 to 1 is posted. Message 227 takes it to
    // 1 in silence; message 228 takes it to 0, which is posted with a last word of 0. The UI hears
    // of the first and the last, not of the number between.
    Msg(229, { Num(HERO), Num(SKILL_PLAIN), Num(1) });
    Msg(229, { Num(HERO), Num(SKILL_PLAIN), Num(1) });
    EXPECT_EQ((Words { HERO, SKILL_PLAIN, 1, 1 }), *FindPost(CHAR_UI_MSG_SKILL_PENDING));
    EXPECT_EQ(1u, s_posts.size());
    EXPECT_TRUE(CharCliSkillBarIsHotKeyPending(HERO, 1));
    EXPECT_FALSE(CharCliSkillBarIsHotKeyPending(HERO, 0));
    Msg(227, { Num(HERO), Num(SKILL_PLAIN), Num(1) });
    EXPECT_EQ(1u, s_posts.size());
    Msg(228, { Num(HERO), Num(SKILL_PLAIN), Num(1) });
    EXPECT_EQ((Words { HERO, SKILL_PLAIN, 1, 0 }), s_posts.back().second);
    EXPECT_FALSE(CharCliSkillBarIsHotKeyPending(HERO, 1));
    // Nothing is pending any more, so there is no count to lower: the message is logged and
    // dropped rather than taking the count below 0.
    Msg(227, { Num(HERO), Num(SKILL_PLAIN), Num(1) });
    EXPECT_TRUE(m_log.Saw(L"Pending skill 7 copy 1 not found"));
    // The controlled character's uses are its own to add.
    Msg(229, { Num(ME), Num(SKILL_PLAIN), Num(0) });
    // CharCliSkillUse makes the key pending when it sends. Counting the server's message for the
    // same character as well would give one use two counts.
    EXPECT_FALSE(CharCliSkillBarIsHotKeyPending(ME, 0));
}

TEST_F(CharSkillTest, ActivationAndBarLoadKeepingMatchingKeys) {
    Msg(104, { Num(ME), Num(SKILL_OTHER), Num(0) });
    Msg(104, { Num(ME), Num(SKILL_OTHER), Num(0) });           // already active: nothing
    // One key is active at a time: making skill 14 active first ends skill 9, which gives the
    // second and third of the four posts below. The repeated 105 finds nothing active and posts
    // nothing.
    Msg(104, { Num(ME), Num(SKILL_ACTIVE), Num(0) });
    Msg(105, { Num(ME) });
    Msg(105, { Num(ME) });
    std::vector<Words> active;
    for (const auto & post : s_posts)
        if (post.first == CHAR_UI_MSG_HOTKEY_ACTIVE)
            active.push_back(post.second);
    EXPECT_EQ((std::vector<Words> { { ME, SKILL_OTHER, 0, 1 }, { ME, SKILL_OTHER, 0, 0 }, { ME, SKILL_ACTIVE, 0, 1 },
        { ME, SKILL_ACTIVE, 0, 0 } }), active);

    Msg(104, { Num(ME), Num(SKILL_OTHER), Num(0) });
    // Mask 0xFF turns on all eight toggles. With key 1 active and recharging too, the reload below
    // has every kind of key state to keep or drop.
    Msg(101, { Num(ME), Num(0xFF) });
    Msg(230, { Num(ME), Num(SKILL_OTHER), Num(0), Num(20) });
    const uint32_t end = Key(ME, 1).rechargeEnd;
    // Reloaded without the create flag: the key that keeps (skill, copy) keeps its recharge.
    Bar(ME, { SKILL_ADREN, SKILL_PLAIN, SKILL_OTHER }, { 0, 0, 0 }, false);
    // The recharge follows skill 9 copy 0 from key 1 to key 2. Key 1 now holds skill 7, which had
    // no recharge on key 0 and so has none here. The toggle and the active state are not carried
    // over.
    EXPECT_EQ(end, Key(ME, 2).rechargeEnd);
    EXPECT_EQ(0u, Key(ME, 1).rechargeEnd);
    EXPECT_FALSE(CharCliSkillBarIsHotKeyToggled(ME, 2));
    EXPECT_FALSE(CharCliSkillBarIsHotKeyActive(ME, 2));
    EXPECT_EQ(std::vector<uint32_t>({ SKILL_ADREN, SKILL_PLAIN, SKILL_OTHER, 0, 0, 0, 0, 0 }), Skills(ME));
    // With the create flag the bar starts afresh; without it and without a bar, nothing.
    Bar(ME, { SKILL_ADREN, SKILL_PLAIN, SKILL_OTHER });
    // The same skills in the same places lose the recharge this time, so it is the create flag
    // that decides and not a change of skills.
    EXPECT_EQ(0u, Key(ME, 2).rechargeEnd);
    Bar(HERO, { SKILL_PLAIN }, {}, false);
    EXPECT_FALSE(CharCliSkillBarFind(HERO));
    // Toggles one by one and all at once.
    s_posts.clear();
    Msg(100, { Num(ME), Num(3), Num(1) });
    // Mask 0x0C is keys 2 and 3. Key 3 is already on, so only key 2 is posted: a toggle is told
    // when it changes, not when it is set.
    Msg(101, { Num(ME), Num(0x0C) });
    EXPECT_EQ((std::vector<std::pair<uint32_t, Words>> { { CHAR_UI_MSG_HOTKEY_TOGGLED, { ME, 3, 1 } },
        { CHAR_UI_MSG_HOTKEY_TOGGLED, { ME, 2, 1 } } }), s_posts);
}

//============================================================================
// Use
//============================================================================
TEST_F(CharSkillTest, UseStopsSendsAndGoesPending) {
    // Key 0 is type 1 and stops the character; key 2 is type 14, which stops it too but goes out
    // as 45. Key 3 by its type and key 4 by its flag can be used while moving, so they go out as
    // 76 with no stop.
    static const struct Case { unsigned hotKey; uint32_t msg; bool stops; } s_cases[] = {
        { 0, 76, true }, { 2, 45, true }, { 3, 76, false }, { 4, 76, false },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.hotKey);
        s_sent.clear();
        s_posts.clear();
        CharCliSkillUse(ME, c.hotKey, 33, 1);
        uint32_t skill, copy;
        CharCliSkillBarGetSlot(ME, c.hotKey, &skill, &copy);
        ASSERT_EQ(1u, s_sent.size());
        // The words are the message id, the skill, its copy, then the target and the last argument
        // just as the caller gave them.
        EXPECT_EQ((Words { c.msg, skill, 0, 33, 1 }), s_sent[0]);
        EXPECT_EQ(c.stops, FindPost(CHAR_UI_MSG_STOPPED) != nullptr);
        EXPECT_EQ((Words { ME, skill, 0, 1 }), *FindPost(CHAR_UI_MSG_SKILL_PENDING));
        EXPECT_TRUE(CharCliSkillBarIsHotKeyPending(ME, c.hotKey));
    }
}

TEST_F(CharSkillTest, UseRefusals) {
    // A case whose key is already unusable on the standard bar (campaign 3 on key 5, type 0 on key
    // 6, type 17 on key 7) needs no setup and falls to the default branch.
    enum { OUTPOST, NO_CONTROLLED, DEAD, EMPTY, RECHARGING, DISABLED, UNOWNED, PVP, TYPE_0, TYPE_17, NO_BAR };
    static const struct Case { const char * what; unsigned hotKey; int setup; } s_cases[] = {
        { "outpost", 0, OUTPOST }, { "no controlled character", 0, NO_CONTROLLED }, { "dead", 0, DEAD },
        { "empty key", 0, EMPTY }, { "recharging", 0, RECHARGING }, { "disabled", 0, DISABLED },
        { "campaign not owned", 5, UNOWNED }, { "PvP character: the PvP mask", 0, PVP }, { "type 0", 6, TYPE_0 },
        { "type 17", 7, TYPE_17 }, { "no bar", 0, NO_BAR },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        // Undoes the case before: alive, controlled, on a game map, and a new bar with the create
        // flag, which clears a recharge or disabled mark and brings back a bar that was removed.
        CharCliCharacter * me = CharCliCharacterFind(ME);
        me->m_status = 0;
        Ctx()->playerControlledChar = me;
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
        Bar(ME, { SKILL_PLAIN, SKILL_OTHER, SKILL_ACTIVE, SKILL_MOVING, SKILL_FLAGGED, SKILL_CHAPTER3, SKILL_NONE,
            SKILL_NO_USE });
        switch (c.setup) {
            case OUTPOST:       missiontest::Context().map = MISSION_CLI_MAP_OUTPOST; break;
            case NO_CONTROLLED: Ctx()->playerControlledChar = nullptr; break;
            case DEAD:          me->m_status |= CHAR_STATUS_DEAD; break;
            case EMPTY:         Bar(ME, { 0, SKILL_PLAIN }); break;
            case RECHARGING:    Msg(230, { Num(ME), Num(SKILL_PLAIN), Num(0), Num(5) }); break;
            case DISABLED:      Msg(232, { Num(ME), Num(SKILL_PLAIN), Num(0) }); break;
            case PVP:
                // The mask 0x8 holds campaign 3 only. Skill 7 is campaign 1, which the ordinary
                // masks of 0x3 hold, so the refusal shows that a PvP character is measured by the
                // PvP mask.
                CharCliPlayerRow(PLAYER)->data.words[4] |= CHAR_PLAYER_FLAG_PVP;
                missiontest::Context().campaignMasks[MISSION_CAMPAIGN_PVP] = 0x8;
                break;
            case NO_BAR:        Ctx()->hotKeyStates.Clear(); break;
            default:            break;
        }
        // Emptied after the setup, whose own messages may post.
        s_sent.clear();
        s_posts.clear();
        CharCliSkillUse(ME, c.hotKey, 33, 0);
        // No message and no post: a refused use must not stop the character or mark the key
        // pending, so the checks come before either step.
        EXPECT_TRUE(s_sent.empty());
        EXPECT_TRUE(s_posts.empty());
        // Without the PvP flag the changed PvP mask no longer matters to the cases that follow.
        CharCliPlayerRow(PLAYER)->data.words[4] = 0;
    }
    // A campaign outside the mask goes on the maps that take every campaign's skills,
    // and on sealed-deck maps; the PvP mask holds campaign 3 for a PvP character.
    Bar(ME, { SKILL_PLAIN, SKILL_OTHER, SKILL_ACTIVE, SKILL_MOVING, SKILL_FLAGGED, SKILL_CHAPTER3 });
    // Key 5 is campaign 3, outside the ordinary mask 0x3, so only the map can let it through.
    for (uint32_t map : { 721u, 725u, 796u, 830u }) {
        missiontest::Context().mapId = map;
        s_sent.clear();
        // The same key goes out on each map although nothing has ended the earlier uses: a pending
        // use does not block the next one.
        CharCliSkillUse(ME, 5, 33, 0);
        EXPECT_EQ(1u, s_sent.size()) << map;
    }
    // Back on the map where key 5 was refused above, so that now only the PvP flag and its mask
    // can make the difference.
    missiontest::Context().mapId = 100;
    CharCliPlayerRow(PLAYER)->data.words[4] |= CHAR_PLAYER_FLAG_PVP;
    missiontest::Context().campaignMasks[MISSION_CAMPAIGN_PVP] = 0x8;
    s_sent.clear();
    CharCliSkillUse(ME, 5, 33, 0);
    EXPECT_EQ(1u, s_sent.size());
}

TEST_F(CharSkillTest, HeroKeysOnATargetAndActive) {
    // Copy 2 on key 1 shows that the key's own copy is sent and not one counted from the bar.
    Bar(HERO, { SKILL_PLAIN, SKILL_OTHER }, { 0, 2 });
    CharCliSkillBarUseOnTarget(HERO, 1, 44);
    CharCliSkillBarUseActive(HERO, 0);
    // Message 32 carries the agent, skill, copy and target; message 33 has no target word.
    EXPECT_EQ((std::vector<Words> { { 32, HERO, SKILL_OTHER, 2, 44 }, { 33, HERO, SKILL_PLAIN, 0 } }), s_sent);
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    CharCliSkillBarUseOnTarget(HERO, 1, 44);
    CharCliSkillBarUseActive(ME + 100, 0);
    // Still the two messages from the game map: the outpost adds none, for the hero or for an
    // agent given no bar here.
    EXPECT_EQ(2u, s_sent.size());
}

//============================================================================
// Target test
//============================================================================
// Each target, then the target types it is valid for ('x') from 0 to 19 (17 never).
TEST_F(CharSkillTest, TargetTypesOverEveryRelation) {
    // Team tokens other than TEAM. The relation to ME comes from the token and not from the class,
    // so targets of different relations can use the same kind of class.
    const uint32_t ANIMAL = 0x616E696D, NEUTRAL_1 = 0x6E6F6E63, NEUTRAL_2 = 0x6E6F6E6E, FOE = 0x666F6521;
    struct Target {
        const char * what;
        AgentId      agent;
        uint32_t     classWord;
        uint32_t     team;
        uint32_t     classFlags;    // monster classes only
        uint32_t     status;
        // Read by position: the row for "me" has an x at 0, 1, 3 and 12, so those four types may
        // be used on oneself.
        const char * valid;         // types 0..19
    };
    const uint32_t M = CHAR_CLASS_MONSTER_BASE, P = CHAR_CLASS_PLAYER_BASE;
    // Rows that differ in little show what decides a type. Allied monsters with class flag 0x200
    // gain type 9, with 0x100 type 14, and with 0x4000 types 18 and 19. The two foe corpses differ
    // only in status bit 0x4, which takes away type 11 and leaves nothing valid.
    const Target targets[] = {
        //                                                                             01234567890123456789
        { "me",                 ME, ME_CLASS, TEAM, 0, 0,                              "xx.x........x......." },
        { "ally player",        20, P + 6, TEAM, 0, 0,                                 ".xxxx.......xx......" },
        { "ally player, dead",  21, P + 7, TEAM, 0, CHAR_STATUS_DEAD,                  "......x........x...." },
        { "ally monster",       22, M + 1, TEAM, 0x10, 0,                              ".xxxx..............." },
        { "team kind 6",        23, M + 2, TEAM, 0x200, 0,                             ".xxxx....x.........." },
        { "team kind 5",        24, M + 3, TEAM, 0x100, 0,                             ".xxxx.........x....." },
        { "team kind 4, 4000",  25, M + 4, TEAM, 0x4000, 0,                            ".xxxx.............xx" },
        { "animal",             26, M + 5, ANIMAL, 0, 0,                               ".xxxx..............." },
        { "neutral",            27, M + 6, NEUTRAL_1, 0, 0,                            ".xxxx..............." },
        { "neutral 2, dead",    28, M + 6, NEUTRAL_2, 0, CHAR_STATUS_DEAD,             "...............x...." },
        { "foe",                29, M + 7, FOE, 0x4000, 0,                             ".xx..x..........x..x" },
        { "foe player",         30, P + 8, FOE, 0, 0,                                  ".xx..x......xx..x..." },
        { "foe corpse, raisable", 31, M + 8, FOE, 0x8, CHAR_STATUS_DEAD,               "...........x........" },
        { "corpse, not raisable", 32, M + 8, FOE, 0x8, CHAR_STATUS_DEAD | 0x4,         "...................." },
        { "own pet, dead",      33, M + 9, TEAM, 0, CHAR_STATUS_DEAD,                  ".......x.......x...." },
        { "other's pet, dead",  34, M + 9, TEAM, 0, CHAR_STATUS_DEAD,                  "...............x...." },
        { "party hero, dead",   35, M + 10, TEAM, 0, CHAR_STATUS_DEAD,                 "......x........x...." },
    };
    // Type 6 asks for a dead member of the own party. Target 21 is player 7, listed here, and 35
    // joins as an agent of party 3; the dead pets 33 and 34 are on the same team but in no party,
    // and fail it.
    partytest::SetOwnParty(3, { 7 });
    PartyCliTeamAgentAdd(3, 35);
    // The second value is the owner. Both pets are dead allies of the same class, so only the
    // owner explains why type 7 takes 33 (ME's) and not 34 (player 20's).
    Ctx()->pets.Add({ 33, ME, nullptr, 0, 0, 0, 0 });
    Ctx()->pets.Add({ 34, 20, nullptr, 0, 0, 0, 0 });
    for (const Target & t : targets) {
        // SetUp has already made ME.
        if (t.agent == ME)
            continue;
        ASSERT_TRUE(MakeChar(t.agent, t.classWord, t.team)) << t.what;
        // The flags belong to the class and not to the agent, so targets that share a class share
        // the value written last. Rows with the same class word must give the same flags, as 31
        // and 32 do with 0x8.
        if ((t.classWord & CHAR_CLASS_BASE_MASK) == M)
            CharCliMonsterClassRow(t.classWord & CHAR_CLASS_INDEX_MASK)->data.words[4] = t.classFlags;
        CharCliCharacterFind(t.agent)->m_status = t.status;
    }
    for (const Target & t : targets) {
        std::string got;
        for (uint32_t type = 0; type < 20; ++type)
            got += type == 17 ? '.' : CharCliSkillTargetTest(type, t.agent) ? 'x' : '.';
        EXPECT_EQ(std::string(t.valid), got) << t.what;
    }
    Ctx()->pets.Clear();
    // No character, or no controlled character: never.
    EXPECT_FALSE(CharCliSkillTargetTest(1, 99));
    // Type 1 on target 20 was valid a moment ago. Without a controlled character there is no side
    // to measure the relation from, so the answer is no.
    Ctx()->playerControlledChar = nullptr;
    EXPECT_FALSE(CharCliSkillTargetTest(1, 20));
    EXPECT_FALSE(CharCliSkillTargetTest(17, ME));
}

//============================================================================
// Inventory
//============================================================================
TEST_F(CharSkillTest, InventoryCopiesAndReplacement) {
    EXPECT_EQ(1, Msg(220, { List({ 0x82, 0, 0x1 }) }));                    // skills 1, 7 and 64
    EXPECT_TRUE(FindPost(CHAR_UI_MSG_LEARNED_CHANGED));
    // Message 221 gives the new total, not a number to add. The learned bit already counted as one
    // copy of skill 7, so a total of 3 is posted as 2 added.
    EXPECT_EQ(1, Msg(221, { Num(SKILL_PLAIN), Num(3) }));
    EXPECT_EQ((Words { SKILL_PLAIN, 2, 0xFFFFFFFF }), *FindPost(CHAR_UI_MSG_SKILL_COPIES_ADDED));
    Msg(222, { Num(SKILL_OTHER), Num(2) });
    // A count of 0 takes skill 64 out of the learned ones, so the list below ends at skill 9.
    Msg(222, { Num(64), Num(0) });
    std::vector<std::pair<uint32_t, uint32_t>> learned;
    // The cursor starts at 0 and is moved by each call; skills come in rising order of their
    // number, each with its count.
    uint32_t cursor = 0, skill, copies;
    while (CharCliSkillEnumLearned(&cursor, &skill, &copies))
        learned.push_back({ skill, copies });
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>> { { 1, 1 }, { SKILL_PLAIN, 3 }, { SKILL_OTHER, 2 } }),
        learned);

    // Copy 1 of skill 7 becomes skill 21: copy 2 on the bar moves down to 1.
    Bar(ME, { SKILL_PLAIN, SKILL_PLAIN, SKILL_PLAIN }, { 0, 1, 2 });
    s_posts.clear();
    EXPECT_EQ(1, Msg(215, { Num(SKILL_ADREN2), Num(SKILL_PLAIN), Num(1) }));
    // The replacement moves one copy from skill 7 to skill 21: 3 becomes 2 and 0 becomes 1. On the
    // bar (7,0) (7,1) (7,2) turns into (7,0) (21,0) (7,1), so copy numbers run from 0 without a
    // gap and still name copies that are held.
    EXPECT_EQ(2u, CharCliSkillGetLearned(SKILL_PLAIN));
    EXPECT_EQ(1u, CharCliSkillGetLearned(SKILL_ADREN2));
    uint32_t copy;
    CharCliSkillBarGetSlot(ME, 1, &skill, &copy);
    EXPECT_EQ(SKILL_ADREN2, skill);
    EXPECT_EQ(0u, copy);
    CharCliSkillBarGetSlot(ME, 2, &skill, &copy);
    EXPECT_EQ(SKILL_PLAIN, skill);
    EXPECT_EQ(1u, copy);
    // The UI hears of the inventory first, then of the bar, and of the replacement last, when both
    // already show the new state.
    EXPECT_EQ((std::vector<uint32_t> { CHAR_UI_MSG_SKILL_COPIES_ADDED, CHAR_UI_MSG_SKILL_COPY_REMOVED,
        CHAR_UI_MSG_SKILL_BAR_CHANGED, CHAR_UI_MSG_SKILL_REPLACED }), PostIds());
    // The last copy of a skill goes with its learned bit.
    Msg(215, { Num(SKILL_ADREN), Num(SKILL_ADREN2), Num(0) });
    EXPECT_EQ(0u, CharCliSkillGetLearned(SKILL_ADREN2));
    s_posts.clear();
    // Removing a skill posts each copy from the highest number down, here 1 and then 0. The bar is
    // not told, although keys 0 and 2 still hold the skill.
    Msg(223, { Num(SKILL_PLAIN) });
    EXPECT_EQ((std::vector<std::pair<uint32_t, Words>> { { CHAR_UI_MSG_SKILL_COPY_REMOVED, { SKILL_PLAIN, 1 } },
        { CHAR_UI_MSG_SKILL_COPY_REMOVED, { SKILL_PLAIN, 0 } } }), s_posts);
    EXPECT_EQ(0u, CharCliSkillGetLearned(SKILL_PLAIN));
}

// Data the protocol holds to limits: logged at severity 2 and dropped, nothing changed.
TEST_F(CharSkillTest, ServerDataOutsideTheLimitsIsDropped) {
    // Two copies of skill 9 and none of skill 7 are the state each case must leave untouched. The
    // cases run one after another with no reset, so a change let through by one also fails those
    // after it.
    Msg(221, { Num(SKILL_OTHER), Num(2) });
    s_posts.clear();
    // Most values lie just past a limit: hot key 8 of eight keys, skill 3422 where the table ends.
    // The last one, 4294968 seconds, makes 4294968000 ms, which in 32 bits would wrap to 704 ms.
    static const struct Case {
        const char *          what;
        uint32_t              id;
        std::vector<uint32_t> words;
        const wchar_t *       log;
    } s_cases[] = {
        { "toggle of hot key 8", 100, { ME, 8, 1 }, L"hot key 8 out of range" },
        { "slot 9", 218, { ME, 9, SKILL_OTHER, 0 }, L"hot key 9 out of range" },
        { "slot with skill 3422", 218, { ME, 1, SKILLS, 0 }, L"skill 3422 out of range" },
        { "adrenaline of skill 0", 210, { ME, 0, 0, 50 }, L"names skill 0" },
        { "adrenaline use of skill 0", 211, { ME, 0, 0 }, L"names skill 0" },
        { "0 copies", 221, { SKILL_PLAIN, 0 }, L"given 0 copies" },
        { "copies of skill 0", 222, { 0, 2 }, L"names skill 0" },
        { "removal of skill 3500", 223, { 3500 }, L"names skill 3500" },
        { "replacement by itself", 215, { SKILL_OTHER, SKILL_OTHER, 0 }, L"does not fit" },
        { "replacement of a copy not held", 215, { SKILL_ADREN, SKILL_OTHER, 2 }, L"does not fit" },
        { "replacement by a skill with copies", 215, { SKILL_OTHER, 1, 0 }, L"does not fit" },
        // A removal would tell every copy: no more than a copy number's 16 bits hold.
        { "copies past a copy number", 221, { SKILL_PLAIN, 0x10001 }, L"given 65537 copies" },
        { "copies set past a copy number", 222, { SKILL_OTHER, 0xFFFFFFFF }, L"given 4294967295 copies" },
        // Seconds x 1000 past 32 bits would end the recharge almost at once.
        { "recharge past the clock", 230, { ME, SKILL_PLAIN, 0, 4294968 }, L"Skill recharge of" },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        std::vector<charfeed::Value> values;
        for (uint32_t w : c.words)
            values.push_back(Num(w));
        const std::vector<uint32_t> before = Skills(ME);
        // Each message is well formed, so the message layer delivers it and returns 1. The refusal
        // comes later, where the client checks the values.
        EXPECT_EQ(1, Msg(c.id, values));
        EXPECT_TRUE(m_log.Saw(c.log));
        EXPECT_TRUE(s_posts.empty());
        EXPECT_EQ(before, Skills(ME));
        EXPECT_EQ(2u, CharCliSkillGetLearned(SKILL_OTHER));
        EXPECT_EQ(0u, CharCliSkillGetLearned(SKILL_PLAIN));
        EXPECT_EQ(0u, CharCliSkillBarGetRecharge(ME, 0));
    }
    // A bar load naming a skill past the table changes nothing.
    Bar(ME, { SKILL_PLAIN, SKILLS + 5 });
    EXPECT_TRUE(m_log.Saw(L"skill 3427 out of range"));
    // The first skill of that load was fine, yet key 1 still holds skill 9 where a partial load
    // would have changed it: the whole load is refused before any key is written.
    EXPECT_EQ(SKILL_OTHER, Skills(ME)[1]);
}

// A seeded stream of every skill message, well-formed around the bars' skills or broken
// by the generator: the client stays up and its records within their limits.
TEST_F(CharSkillTest, SeededFuzzOfTheSkillMessages) {
    // The seed goes into the trace, so a failing run can be repeated with the same stream.
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    RegisterGameRows();
    LoadPrefsOnce();
    std::mt19937 rng(seed);
    // Both known agents have a bar, so messages for either one reach real keys.
    Bar(HERO, { SKILL_ADREN, SKILL_ADREN2, SKILL_PLAIN });
    // An id with no case in the switch below leaves the values empty and goes to the random
    // generator.
    static const uint32_t s_ids[] = { 100, 101, 102, 103, 104, 105, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217,
        218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233 };
    // Two draws in three name an agent with a bar; the rest are any 32-bit number, for which a bar
    // is unlikely.
    const auto agent = [&rng] () -> uint32_t { return rng() % 3 ? (rng() % 2 ? ME : HERO) : rng(); };
    const auto skill = [&rng] () -> uint32_t {
        // Three draws in four give 7 to 21, the range of the tests' own skills. The others are
        // split between 0, the empty key, and any number, mostly far past the table.
        return rng() % 4 ? SKILL_PLAIN + rng() % 15 : (rng() % 2 ? 0 : rng());
    };
    // 0 to 9 straddles the limit of the hot keys: 0 to 7 exist, 8 and 9 are just outside. One draw
    // in four is any number.
    const auto small = [&rng] () -> uint32_t { return rng() % 4 ? rng() % 10 : rng(); };
    unsigned kept = 0;
    AvCallsHoldDeferred(true);
    for (unsigned i = 0; i < 3000; ++i) {
        const uint32_t id = s_ids[rng() % ARRSIZE(s_ids)];
        std::vector<charfeed::Value> values;
        switch (id) {
            case 100: values = { Num(agent()), Num(small()), Num(rng() % 2) }; break;
            case 208: values = { Num(agent()), Num(small() * 10) }; break;
            case 210: case 230: case 233:
                // Values in braces are drawn from left to right, so a seed gives the same message
                // each time. Calls passed as ordinary function arguments would have no fixed
                // order.
                values = { Num(agent()), Num(skill()), Num(small()), Num(small()) };
                // The time left is either a plain one from 0 to 24.75 seconds or any bit pattern,
                // which may be negative, infinite or not a number.
                if (id == 233)
                    values.push_back(Num(rng() % 2 ? Bits((float)(rng() % 100) / 4) : rng()));
                break;
            case 211: case 227: case 228: case 229: case 231: case 232:
                values = { Num(agent()), Num(skill()), Num(small()) }; break;
            case 215: values = { Num(skill()), Num(skill()), Num(small()) }; break;
            case 218: values = { Num(agent()), Num(small()), Num(skill()), Num(small()) }; break;
            // Three skills come with only two copies, so the handler also meets lists of unequal
            // length.
            case 219: values = { Num(agent()), List({ skill(), skill(), skill() }), List({ small(), small() }),
                                 Num(rng() % 2) }; break;
            case 221: case 222: values = { Num(skill()), Num(small()) }; break;
            default: break;
        }
        // Even an id with good values goes to the generator one time in four, so each kind of
        // message also arrives random.
        if (!values.empty() && rng() % 4)
            kept += Msg(id, values);
        else
            kept += m_feed->Feed(charfeed::RandomMessage(rng, id));
        // Now and then the hold is drawn again. Gains can thus wait while later messages replace
        // the bars, and their procedures then run against the changed state.
        if (rng() % 50 == 0)
            AvCallsHoldDeferred(rng() % 2);
    }
    // The last held procedures must run before the list of waiting updates is checked, or it could
    // still have entries.
    AvCallsHoldDeferred(false);
    // At least half of the 3000 messages must get through the message layer. Otherwise the stream
    // would mostly test the refusal of bad messages and hardly reach the skill code.
    EXPECT_GT(kept, 1500u);
    EXPECT_EQ(0u, Ctx()->skillAdrenalineUpdateArray.Count());
    // Whatever the stream named, a stored skill must lie inside the table, as its number is used
    // to look up a row.
    for (unsigned b = 0; b < Ctx()->hotKeyStates.Count(); ++b)
        for (const CharCliHotKey & key : Ctx()->hotKeyStates[b].hotKey)
            EXPECT_LT(key.skill, SKILLS);
    uint32_t cursor = 0, s, copies;
    // A learned skill has at least one copy: a skill whose last copy went must have lost its
    // learned bit too.
    while (CharCliSkillEnumLearned(&cursor, &s, &copies)) {
        EXPECT_LT(s, SKILLS);
        EXPECT_GT(copies, 0u);
    }
}

} // namespace
