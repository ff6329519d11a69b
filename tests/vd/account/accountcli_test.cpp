// The account client on the settable clock: the game server's messages 16-30 handed to
// their receive procedures as the message layer hands them over (records laid out by
// the registered descriptions), what the client keeps, and what it announces to a
// listening frame.
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "accountposts.h"
#include "engine/text/text.h"
#include "support/ddirecorder.h"
#include "support/framesys.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "support/testclock.h"
#include "vd/account/accountlocal.h"
#include "vd/const/constitem.h"
#include "vd/const/constskill.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"

using namespace accountposts;

namespace {

// Fields of a record: one word each; a word list for an array's or a struct array's
// count and elements.
struct Arg {
    // The constructors are implicit on purpose: a test can write { 12, 0, { 1, 2, 3 } }, where
    // plain numbers become single words and the inner braces become a list. Empty braces choose
    // the initializer_list constructor, so {} is a list of no elements and not a missing field.
    Arg (uint32_t word) : words{ word }, list(false) {}
    Arg (std::initializer_list<uint32_t> elems) : words(elems), list(true) {}
    Arg (std::vector<uint32_t> elems) : words(std::move(elems)), list(true) {}
    std::vector<uint32_t> words;
    // Set for a list even when it has no elements or just one, since its count takes a word of the
    // record that a plain field does not have.
    bool                  list;
};

// Gives each test a running frame system, a listening frame whose posts Take() returns, and a
// clock that moves only through Pass(). Messages go straight to the client's receive procedures,
// so what a Send caused can be checked on the next line without any waiting.
class AccountCliTest : public ::testing::Test {
protected:
    void SetUp () override {
        // The recorded posts outlive a test, so whatever the test before left untaken is thrown
        // away first.
        Posts().clear();
        m_sys.Start(EVENT_CONTEXT_FLAG_INTERACTIVE);
        m_listener = CreateListener();
        // A property context of its own: a fresh account context on a clock at the epoch.
        m_clock.reset(new CTestClock(1000));
    }
    void TearDown () override {
        // Reverse order of SetUp: the clock puts the previous property context back before the
        // listener and the frame system go.
        m_clock.reset();
        FrameDestroy(m_listener);
        m_sys.Stop();
    }

    // Message id with its fields, laid out as the message layer hands it over; the
    // receive procedure's result.
    int Send (uint32_t id, const std::vector<Arg> & args = {}) {
        const MsgDef * def = AccountCliRecvDef(id);
        // ASSERT_TRUE returns without a value and so cannot be used in a function returning int;
        // the failure is recorded here and the null definition is left by hand below.
        EXPECT_TRUE(def) << id;
        if (!def)
            return 0;
        // The definition alone decides the size, before any argument is looked at, and the words
        // start as zero, so fields that a test leaves out are zero. Division by 4 turns bytes into
        // words.
        std::vector<uint32_t> record(MsgDefValidate(def->cmds, def->count, MSG_FIELD_LIMIT_LARGE) / 4);
        // Word 0 is the message id, so the fields start at slot 1.
        record[0] = id;
        unsigned slot = 1;
        for (const Arg & arg : args) {
            // A list puts its count in front of its elements: { 12, 0, { 1, 2, 3 } } for message
            // 26 gives the words 26, 12, 0, 3, 1, 2, 3. The slot moves on only past the elements
            // given, which is enough because a list is the last field of every message sent here.
            // More arguments than the record has room for throw from at().
            if (arg.list)
                record.at(slot++) = (uint32_t)arg.words.size();
            for (uint32_t word : arg.words)
                record.at(slot++) = word;
        }
        return def->dispatch(record.data(), nullptr);
    }
    // Seconds pass on the clock.
    void Pass (unsigned seconds) { m_clock->Advance(seconds * 1000); }

    static AccountCliContext * Context () { return AccountCliGetContext(); }
    static uint64_t Now () { return TimeGetSeconds(); }

    ddirec::CRecorder           m_driver;
    framesys::CFrameSystem      m_sys;
    FrameId                     m_listener = 0;
    std::unique_ptr<CTestClock> m_clock;
};

// Every stored unlock has exactly its entry; entries ascend; their words lie inside the
// data array.
void ExpectConsistent (const AccountUnlockLists & lists) {
    // Collected in ascending order, so the comparison at the end proves three things at once: no
    // bit lacks an entry, no entry lacks a bit, and no unlock has two entries.
    std::vector<uint32_t> fromBits;
    for (uint32_t unlock = 0; unlock < ITEM_PVP_UNLOCK_COUNT; ++unlock) {
        if (lists.bits.Test(unlock))
            fromBits.push_back(unlock);
    }
    // Rounded up to whole words: for 390 unlocks, (390 + 31) / 32 is 13.
    EXPECT_LE(lists.bits.WordCount(), (ITEM_PVP_UNLOCK_COUNT + 31) / 32);
    std::vector<uint32_t> fromEntries;
    for (unsigned i = 0; i < lists.entries.Count(); ++i) {
        const AccountUnlockEntry & entry = lists.entries[i];
        fromEntries.push_back(entry.unlock);
        // Only the upper bound is checked. Ranges need not cover the whole array, because an entry
        // rewritten with another number of words leaves its old ones behind unused.
        EXPECT_LE(entry.first + entry.count, lists.words.Count()) << entry.unlock;
        if (i) {
            EXPECT_LT(lists.entries[i - 1].unlock, entry.unlock);
        }
    }
    EXPECT_EQ(fromBits, fromEntries);
}

std::vector<uint32_t> Words (const CBitArray & bits) {
    return std::vector<uint32_t>(bits.Words(), bits.Words() + bits.WordCount());
}

TEST_F(AccountCliTest, FeaturesAreKeptSortedWithWhatIsLeft) {
    // A feature with no record reads as 0, the same as one that is used up.
    EXPECT_EQ(0u, AccountCliGetFeatureAvailable(4));
    static const struct Case {
        uint32_t feature, total, used, available;
    } s_cases[] = {
        { 9, 5, 2, 3 },
        { 3, 2, 2, 0 },
        { 5, 1, 4, 0 },     // more used than owned
        { 131, 7, 0, 7 },
        { 9, 6, 1, 5 },     // replaces the record
    };
    // Each row is checked right after its own message, so feature 9 is seen first with 5 - 2 = 3
    // left and at the end with 6 - 1 = 5. For feature 5, 1 - 4 must come out as 0 and not wrap
    // round to a huge unsigned number.
    for (const Case & c : s_cases) {
        EXPECT_EQ(1, Send(16, { c.feature, c.total, c.used }));
        const std::vector<Post> posts = Take();
        ASSERT_EQ(1u, posts.size());
        EXPECT_EQ(ACCOUNT_UI_MSG_FEATURE, posts[0].msg);
        EXPECT_EQ((std::vector<uint32_t>{ c.feature, c.total, c.used }), posts[0].words);
        EXPECT_EQ(c.available, AccountCliGetFeatureAvailable(c.feature)) << c.feature;
        EXPECT_EQ(c.total, AccountCliGetFeatureTotal(c.feature)) << c.feature;
    }
    const TArray<AccountFeature> & features = Context()->features;
    // Five messages leave four records: the second one for feature 9 replaced the first instead of
    // standing beside it.
    const uint32_t sorted[] = { 3, 5, 9, 131 };
    ASSERT_EQ(ARRSIZE(sorted), features.Count());
    for (unsigned i = 0; i < features.Count(); ++i)
        EXPECT_EQ(sorted[i], features[i].feature);
    // Feature 4 would lie between the stored 3 and 5, so the search must not settle for a
    // neighbour.
    EXPECT_EQ(0u, AccountCliGetFeatureAvailable(4));
    EXPECT_EQ(0u, AccountCliGetFeatureTotal(4));
}

TEST_F(AccountCliTest, AFirstPromotionWarnsOncePerThresholdItCrosses) {
    // ACCOUNT_PROMOTIONS, one past the last valid id, is the answer for no promotion.
    EXPECT_EQ(ACCOUNT_PROMOTIONS, AccountCliGetActivePromotion());
    // The fields are the promotion, the seconds of its countdown and the seconds until its end.
    // The post adds the end as a time of the clock, which can be compared exactly because the
    // clock stands still between calls to Pass().
    Send(21, { 3, 2000, 5000 });
    const uint64_t end = Now() + 5000;
    std::vector<Post> posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_PROMOTION, posts[0].msg);
    EXPECT_EQ((std::vector<uint32_t>{ 3, 2000, 5000, (uint32_t)end }), posts[0].words);
    EXPECT_EQ(3u, AccountCliGetActivePromotion());
    // One bit for each threshold, the highest in bit 0. Those already behind a new promotion are
    // marked without a warning, which is why only the promotion itself was posted above.
    EXPECT_EQ(1u, Context()->promotions[0].warned);        // 2000 s are past 2700 already

    // Going from 2000 to 1700 seconds crosses one more threshold. The same message again crosses
    // none, as that threshold's bit is set by now.
    Send(22, { 3, 1700 });
    posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_PROMOTION_WARNING, posts[0].msg);
    EXPECT_EQ((std::vector<uint32_t>{ 3, 1700, 0 }), posts[0].words);
    Send(22, { 3, 1700 });
    EXPECT_TRUE(Take().empty());

    // A longer countdown is not taken; the running one passes two thresholds at once.
    Pass(1500);
    Send(22, { 3, 4000 });
    posts = Take();
    ASSERT_EQ(2u, posts.size());
    // 1700 - 1500 leaves 200 seconds, and both warnings carry that number, not the thresholds they
    // stand for nor the 4000 that was sent.
    for (const Post & post : posts)
        EXPECT_EQ((std::vector<uint32_t>{ 3, 200, 0 }), post.words);
    // Four bits: the one set at the start, the one crossed on the way to 1700 and the two crossed
    // on the way to 200.
    EXPECT_EQ(0x0Fu, Context()->promotions[0].warned);

    // Replaced with its end before its countdown: every threshold is behind it.
    Send(21, { 3, 900, 20 });
    posts = Take();
    ASSERT_EQ(1u, posts.size());
    // The countdown cannot outlast the promotion: of 900 and 20 the smaller is kept, so both
    // fields are posted as 20.
    EXPECT_EQ((std::vector<uint32_t>{ 3, 20, 20, (uint32_t)(Now() + 20) }), posts[0].words);
    EXPECT_EQ(0x3Fu, Context()->promotions[0].warned);
    Send(22, { 3, 10 });
    EXPECT_TRUE(Take().empty());
}

TEST_F(AccountCliTest, OnlyTheFirstPromotionCountsDown) {
    Send(21, { 1, 3600, 7200 });
    Send(21, { 4, 1000, 600 });             // later: announced only when it comes first
    std::vector<Post> posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(1u, posts[0].words[0]);
    // Waiting, the later one is held to what is left before its end.
    EXPECT_EQ(0x3u, Context()->promotions[1].warned);
    // A promotion that waits in second place is not announced, but its warnings are: going from
    // 600 to 500 crosses one threshold.
    Send(22, { 4, 500 });
    posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ((std::vector<uint32_t>{ 4, 500, 0 }), posts[0].words);

    // Replacing keeps the place in the list.
    Send(21, { 4, 1000, 6000 });
    EXPECT_TRUE(Take().empty());
    Pass(200);
    // Removing the first promotion moves the second up, and the single message makes two posts in
    // this order: the removal, then the promotion that now comes first.
    Send(20, { 1 });
    posts = Take();
    ASSERT_EQ(2u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_PROMOTION_REMOVED, posts[0].msg);
    EXPECT_EQ((std::vector<uint32_t>{ 1 }), posts[0].words);
    // Its countdown starts again from its full seconds.
    EXPECT_EQ(ACCOUNT_UI_MSG_PROMOTION, posts[1].msg);
    // The end was fixed when the message came, so 200 of its 6000 seconds are gone. The countdown
    // did not run while the promotion waited and still has its full 1000.
    EXPECT_EQ((std::vector<uint32_t>{ 4, 1000, 5800, (uint32_t)(Now() + 5800) }), posts[1].words);
    EXPECT_EQ(Now() + 1000, Context()->promotions[0].deadline);
    EXPECT_EQ(4u, AccountCliGetActivePromotion());

    // Id 7 is in range but has no record, so removing it or counting it down changes and posts
    // nothing.
    Send(20, { 7 });                        // not stored
    Send(22, { 7, 5 });
    EXPECT_TRUE(Take().empty());
    Send(20, { 4 });
    posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_PROMOTION_REMOVED, posts[0].msg);
    EXPECT_EQ(ACCOUNT_PROMOTIONS, AccountCliGetActivePromotion());
}

TEST_F(AccountCliTest, FlagSetKeepsNoTrailingZeroWords) {
    // The last field is the silent mark: with 0 the flag and its three values are posted, with 1
    // the flag is only stored.
    Send(24, { 40, 2, 7, 8, 0 });
    std::vector<Post> posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_FLAG_SET, posts[0].msg);
    EXPECT_EQ((std::vector<uint32_t>{ 40, 2, 7, 8 }), posts[0].words);
    Send(24, { 3, 0, 0, 0, 1 });            // silent
    EXPECT_TRUE(Take().empty());
    // Flag 3 is bit 3 of word 0, and flag 40 is bit 8 of word 1 (40 = 32 + 8).
    EXPECT_EQ((std::vector<uint32_t>{ 0x8, 0x100 }), Words(Context()->flagSet));

    Send(17, { 40 });
    posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_FLAG_CLEARED, posts[0].msg);
    EXPECT_EQ((std::vector<uint32_t>{ 40 }), posts[0].words);
    // Word 1 held nothing but flag 40, so it goes with the flag and the set shrinks to one word.
    EXPECT_EQ((std::vector<uint32_t>{ 0x8 }), Words(Context()->flagSet));
    // Flag 255 would be in word 7, while only word 0 is there; the clear must not grow the set to
    // reach it.
    Send(17, { 255 });                      // past the words: nothing to clear
    EXPECT_EQ((std::vector<uint32_t>{ 0x8 }), Words(Context()->flagSet));
    Take();

    Send(25, { { 1, 0, 0, 0, 0, 0, 0x80000000, 0 } });
    posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_FLAGS_REPLACED, posts[0].msg);
    // Of the eight words sent only the last is dropped. Zero words with a set word after them have
    // to stay, or the bits behind them would move.
    EXPECT_EQ((std::vector<uint32_t>{ 1, 0, 0, 0, 0, 0, 0x80000000 }), Words(Context()->flagSet));
    Send(25, { { 0, 0 } });
    EXPECT_EQ(0u, Context()->flagSet.WordCount());
}

TEST_F(AccountCliTest, UnlockWordsAreRewrittenInPlaceOrAppended) {
    // The row must be in place before the message, since the post carries its 0x4321 and its name
    // text. It is emptied again only after the expected texts have been made from it.
    ConstItemPvpStandInUnlock(12, ConstItemUnlock { 0x4321, 2047, 0, 0, 0, 0, 0, 0, 0, nullptr });
    Send(26, { 12, 0, { 1, 2, 3 } });
    std::vector<Post> posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_UNLOCK, posts[0].msg);
    EXPECT_EQ((std::vector<uint32_t>{ 12, 0x4321 }), posts[0].words);
    TArray<wchar_t> name, description;
    const uint32_t words[] = { 1, 2, 3 };
    ItemCliGetPvpUnlockName(12, 1, ARRSIZE(words), words, &name, &description);
    EXPECT_EQ(std::wstring(name.Ptr()), posts[0].name);
    TArray<wchar_t> rowName;
    TextEncodeToBufferV(&rowName, 2365, 10, TextFromId(2047), 0);
    EXPECT_EQ(std::wstring(rowName.Ptr()), posts[0].name) << "the unlock row's name text, coloured plain (flag 1)";
    // Without a description the array is empty and may have no text to point at, so an empty
    // string is compared instead.
    EXPECT_EQ(std::wstring(description.Count() ? description.Ptr() : L""), posts[0].description);
    ConstItemPvpStandInUnlock(12, ConstItemUnlock {});

    // A reference to the lists inside the context, so the checks below see what each later message
    // did to them.
    const AccountUnlockLists & live = Context()->unlocks;
    Send(26, { 5, 1, { 9 } });              // silent, before 12
    EXPECT_TRUE(Take().empty());
    Send(26, { 12, 1, { 4, 5, 6 } });       // the same count: in place
    // Unlock 5 had added the word 9 behind 1, 2, 3. The new words of unlock 12 take the place of
    // its old ones, giving 4, 5, 6, 9 and still four words.
    EXPECT_EQ(4u, live.words.Count());
    EXPECT_EQ(4u, live.words[live.entries[1].first]);
    Send(26, { 5, 1, { 7, 8 } });           // another count: appended
    // Two words do not fit the place of one, so they go to the end: 4, 5, 6, 9, 7, 8. The entry
    // now starts at 4, and the 9 stays behind unused.
    EXPECT_EQ(6u, live.words.Count());
    ASSERT_EQ(2u, live.entries.Count());
    EXPECT_EQ(5u, live.entries[0].unlock);
    EXPECT_EQ(4u, live.entries[0].first);
    EXPECT_EQ(2u, live.entries[0].count);
    ExpectConsistent(live);

    Send(18, { 5 });
    posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_UNLOCK_REMOVED, posts[0].msg);
    EXPECT_EQ((std::vector<uint32_t>{ 5 }), posts[0].words);
    Send(18, { 5 });                        // no longer stored
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(1u, live.entries.Count());
    EXPECT_EQ(12u, live.entries[0].unlock);
    ExpectConsistent(live);
    // Single unlock messages change the live lists but never make them ready; that takes a commit.
    EXPECT_EQ(0u, AccountCliUnlocksReady());

    // A first commit with nothing pending: the lists are ready, and empty.
    Send(28);
    EXPECT_EQ(1u, AccountCliUnlocksReady());
    EXPECT_EQ(0u, live.entries.Count() + live.bits.WordCount());
}

TEST_F(AccountCliTest, PendingUnlocksReplaceTheLiveOnesAtTheCommit) {
    Send(26, { 300, 1, { 1 } });
    EXPECT_EQ(0u, AccountCliUnlocksReady());
    // Pending unlocks must come in ascending order. An empty word list is allowed, and 389 is the
    // highest id taken.
    Send(27, { 7, { 1, 2 } });
    Send(27, { 30, {} });
    Send(27, { 389, { 3 } });
    EXPECT_TRUE(Take().empty());
    const CBitArray * bits;
    AccountCliGetPvpUnlocks(&bits);
    EXPECT_TRUE(bits->Test(300));           // pending ones are not live yet
    EXPECT_FALSE(bits->Test(7));

    Send(28);
    std::vector<Post> posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_UNLOCKS_COMMITTED, posts[0].msg);
    EXPECT_EQ(1u, AccountCliUnlocksReady());
    // Asked for again after the commit, so the check does not depend on the pointer from before
    // it.
    AccountCliGetPvpUnlocks(&bits);
    EXPECT_FALSE(bits->Test(300));
    EXPECT_TRUE(bits->Test(7) && bits->Test(30) && bits->Test(389));
    const AccountUnlockLists & live = Context()->unlocks;
    EXPECT_EQ((std::vector<uint32_t>{ 1, 2, 3 }), std::vector<uint32_t>(live.words.Ptr(), live.words.Ptr() + 3));
    ExpectConsistent(live);
    // The pending lists must be left empty, or the next commit would bring the same unlocks back.
    EXPECT_EQ(0u, Context()->pending.entries.Count());
    EXPECT_EQ(0u, Context()->pending.words.Count());
    EXPECT_EQ(0u, Context()->pending.bits.WordCount());

    // An empty commit empties the live lists and keeps them ready.
    Send(28);
    EXPECT_EQ(1u, AccountCliUnlocksReady());
    EXPECT_EQ(0u, live.entries.Count());
    EXPECT_EQ(0u, live.bits.WordCount());
}

TEST_F(AccountCliTest, PendingUnlocksOutOfOrderAreDropped) {
    // Must exist before the messages, as it holds only what is logged during its lifetime.
    CLogLines log;
    Send(27, { 20, { 1 } });
    Send(27, { 20, { 2 } });                // again
    Send(27, { 10, { 3 } });                // below the last
    // Compared with 20, the last one taken, and not with the dropped 10; a drop does not stop the
    // ones that follow.
    Send(27, { 21, { 4 } });
    EXPECT_TRUE(log.Saw(L"Pending account unlock 20 dropped"));
    EXPECT_TRUE(log.Saw(L"Pending account unlock 10 dropped"));
    Send(28);
    const AccountUnlockLists & live = Context()->unlocks;
    ASSERT_EQ(2u, live.entries.Count());
    // Unlock 20 keeps the word of its first message; the 2 and 3 of the dropped ones were not
    // stored either.
    EXPECT_EQ((std::vector<uint32_t>{ 1, 4 }), std::vector<uint32_t>(live.words.Ptr(), live.words.Ptr() + 2));
    ExpectConsistent(live);
    // Found by binary search once live: the names use the account's own words.
    TArray<wchar_t> name, description;
    AccountCliUnlockGetName(21, 1, &name, &description);
    EXPECT_TRUE(name.Count());
}

TEST_F(AccountCliTest, SkillsAreUnlockedLockedAndReplaced) {
    Send(29, { 700, 0 });
    std::vector<Post> posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_SKILL_UNLOCKED, posts[0].msg);
    EXPECT_EQ((std::vector<uint32_t>{ 700, 0 }), posts[0].words);
    Send(29, { 3421, 1 });                  // silent
    EXPECT_TRUE(Take().empty());
    const CBitArray * skills;
    // Points at the account's own bit set, so the checks further down see later messages through
    // the same pointer.
    AccountCliGetUnlockedSkills(&skills);
    EXPECT_TRUE(skills->Test(700) && skills->Test(3421));

    Send(19, { 3421 });
    posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_SKILL_LOCKED, posts[0].msg);
    EXPECT_EQ((std::vector<uint32_t>{ 3421 }), posts[0].words);
    // Skill 700 is in word 21 (700 / 32), which makes 22 words. Skill 3421 had stretched the set
    // to word 106.
    EXPECT_EQ(22u, skills->WordCount());    // the trailing words went with the bit

    std::vector<uint32_t> words(ACCOUNT_SKILL_WORDS, 0);
    words[0] = 0x6;
    words[100] = 1;
    Send(30, { words });
    posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ACCOUNT_UI_MSG_SKILLS_REPLACED, posts[0].msg);
    // 0x6 sets bits 1 and 2, and bit 0 of word 100 is skill 100 * 32 = 3200. The zero words after
    // word 100 are not kept, hence 101 words below.
    EXPECT_TRUE(skills->Test(1) && skills->Test(2) && skills->Test(3200));
    EXPECT_FALSE(skills->Test(700));
    EXPECT_EQ(101u, skills->WordCount());
}

TEST_F(AccountCliTest, ServerTextIsPassedOn) {
    // The low half of a word comes first, so this reads O, k, !, and the zero upper half of the
    // second word ends the string.
    Send(23, { 'O' | 'k' << 16, '!' });     // the string's units, two to a word of its slot
    std::vector<Post> posts = Take();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(L"Ok!", posts[0].name);
}

// Ids the server may not send are logged and dropped: nothing is kept or announced.
TEST_F(AccountCliTest, IdsOutOfRangeAreLoggedAndDropped) {
    // Each kind is tried just past its last valid id or at the largest value its field holds:
    // 0xFFFF for a 16-bit id, 255 for a promotion's single byte.
    static const struct Case {
        uint32_t        id;
        unsigned        count;
        uint32_t        fields[3];
        const wchar_t * logged;
    } s_cases[] = {
        { 16, 3, { 132, 5, 0 }, L"Account feature 132 dropped" },
        { 16, 3, { 0xFFFF, 5, 0 }, L"Account feature 65535 dropped" },
        { 21, 3, { 10, 60, 60 }, L"Account promotion 10 dropped" },
        { 22, 2, { 255, 60 }, L"Account promotion 255 dropped" },
        { 20, 1, { 10 }, L"Account promotion 10 dropped" },
        { 18, 1, { 390 }, L"Account unlock 390 dropped" },
        { 19, 1, { 3422 }, L"Account skill 3422 dropped" },
        { 29, 2, { 0xFFFF, 0 }, L"Account skill 65535 dropped" },
    };
    for (const Case & c : s_cases) {
        // A new log for every case, so a line from an earlier case cannot satisfy this one.
        CLogLines log;
        // A dropped id still returns 1, the same result as a message that was taken.
        EXPECT_EQ(1, Send(c.id, std::vector<Arg>(c.fields, c.fields + c.count)));
        EXPECT_TRUE(log.Saw(c.logged)) << c.id;
    }
    // Message 26 writes to the live lists and 27 to the pending ones; the word counts at the end
    // of the test show that neither took anything.
    for (uint32_t unlock : { 390u, 0xFFFFu }) {
        CLogLines log;
        Send(26, { unlock, 0, { 1, 2 } });
        Send(27, { unlock, { 1 } });
        EXPECT_TRUE(log.Saw(L"Account unlock " + std::to_wstring(unlock) + L" dropped"));
    }
    EXPECT_TRUE(Take().empty());
    const AccountCliContext * c = Context();
    EXPECT_EQ(0u, c->features.Count());
    EXPECT_EQ(0u, c->promotions.Count());
    EXPECT_EQ(0u, c->unlocks.bits.WordCount() + c->unlocks.words.Count() + c->pending.words.Count());
    EXPECT_EQ(0u, c->skills.WordCount());
}

TEST_F(AccountCliTest, TheConnectionsEndKeepsUnlocksFlagsAndSkills) {
    // One record of each kind, so that what goes and what stays can be told apart after the
    // connection ends.
    Send(16, { 2, 4, 1 });
    Send(21, { 1, 100, 100 });
    Send(24, { 9, 0, 0, 0, 1 });
    Send(26, { 3, 1, { 5 } });
    Send(27, { 4, { 6 } });
    Send(29, { 11, 1 });
    MissionCliNoteConnectionEnded();
    EXPECT_EQ(0u, AccountCliGetFeatureAvailable(2));
    EXPECT_EQ(ACCOUNT_PROMOTIONS, AccountCliGetActivePromotion());
    const AccountCliContext * c = Context();
    EXPECT_EQ(0u, c->pending.entries.Count() + c->pending.words.Count() + c->pending.bits.WordCount());
    EXPECT_TRUE(c->flagSet.Test(9));
    EXPECT_TRUE(c->unlocks.bits.Test(3));
    EXPECT_EQ(1u, c->unlocks.entries.Count());
    EXPECT_TRUE(c->skills.Test(11));
    // The next pending list starts afresh.
    Send(27, { 1, {} });
    Send(28);
    EXPECT_TRUE(c->unlocks.bits.Test(1));
    // Unlock 3 outlived the connection, but like any live unlock it gives way to the newly
    // committed list.
    EXPECT_FALSE(c->unlocks.bits.Test(3));
}

// Random messages of every kind, with ids in and out of range: the unlock lists stay
// consistent, the bit sets within their words, and what is kept matches a plain model
// of the features and skills.
TEST_F(AccountCliTest, RandomMessagesKeepTheStateConsistent) {
    const unsigned seed = FuzzSeed();
    // Names the seed in every failure message; the same seed repeats the same run.
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&rng] (uint32_t below) { return (uint32_t)(rng() % below); };
    // Mostly in range, sometimes just past it or anywhere in the field.
    auto id = [&] (uint32_t count, uint32_t fieldMax) {
        const uint32_t kind = pick(10);
        // Of ten draws seven are below count, two are count to count + 2, and one is anywhere in
        // the field, which may also be in range.
        return kind < 7 ? pick(count) : kind < 9 ? count + pick(3) : pick(fieldMax + 1);
    };
    auto words = [&] (unsigned max) {
        // The length runs from 0 to max inclusive, so empty lists are sent too.
        std::vector<uint32_t> w(pick(max + 1));
        for (uint32_t & word : w)
            word = rng();
        return w;
    };
    // UINT32_MAX can stand for no record because the totals drawn below stay under 0x10000.
    std::vector<uint32_t> model(ACCOUNT_FEATURES, UINT32_MAX);     // total by feature, none
    for (int step = 0; step < 4000; ++step) {
        const uint32_t msg = 16 + pick(15);
        switch (msg) {
            case 16: {
                const uint32_t feature = id(ACCOUNT_FEATURES, 0xFFFF), total = pick(0x10000);
                Send(16, { feature, total, pick(0x10000) });
                // Only ids in range reach the model, since the client drops the others.
                if (feature < ACCOUNT_FEATURES)
                    model[feature] = total;
                break;
            }
            case 17: Send(17, { pick(256) }); break;
            case 18: Send(18, { id(ITEM_PVP_UNLOCK_COUNT, 0xFFFF) }); break;
            case 19: Send(19, { id(SKILLS, 0xFFFF) }); break;
            case 20: Send(20, { id(ACCOUNT_PROMOTIONS, 0xFF) }); break;
            case 21: Send(21, { id(ACCOUNT_PROMOTIONS, 0xFF), rng(), rng() }); break;
            case 22: Send(22, { id(ACCOUNT_PROMOTIONS, 0xFF), rng() }); break;
            case 23: Send(23, { 'a' | 'b' << 16 }); break;
            // Elements of a braced list are evaluated from left to right, so the draws keep their
            // order and a seed gives the same messages with every compiler. As plain function
            // arguments they would have no fixed order.
            case 24: Send(24, { pick(256), pick(256), rng(), rng(), pick(2) }); break;
            case 25: Send(25, { words(ACCOUNT_FLAG_WORDS) }); break;
            case 26: Send(26, { id(ITEM_PVP_UNLOCK_COUNT, 0xFFFF), pick(2), words(ACCOUNT_UNLOCK_WORDS) }); break;
            case 27: Send(27, { id(ITEM_PVP_UNLOCK_COUNT, 0xFFFF), words(4) }); break;
            case 28: Send(28); break;
            case 29: Send(29, { id(SKILLS, 0xFFFF), pick(2) }); break;
            case 30: Send(30, { words(ACCOUNT_SKILL_WORDS) }); break;
            default: FAIL() << msg;
        }
        if (pick(200) == 0)
            AccountCliReset();
        if (pick(100) == 0)
            Pass(pick(4000));
        // The posts are thrown away at each step, otherwise they would pile up over 4000 messages.
        Take();
        const AccountCliContext * c = Context();
        ASSERT_LE(c->flagSet.WordCount(), ACCOUNT_FLAG_WORDS) << "step " << step;
        ASSERT_LE(c->skills.WordCount(), ACCOUNT_SKILL_WORDS) << "step " << step;
        ASSERT_LE(c->promotions.Count(), ACCOUNT_PROMOTIONS) << "step " << step;
        // These checks walk every unlock, so they run only at each 50th step. Their EXPECTs do not
        // end the test, which is why HasFailure() is asked here: it stops close to the step that
        // broke the lists.
        if (step % 50 == 0) {
            ExpectConsistent(c->unlocks);
            ExpectConsistent(c->pending);
            ASSERT_FALSE(HasFailure()) << "step " << step;
        }
        // A reset empties the client's features, and the model follows. No feature message can
        // leave the list empty, so an empty list means no totals are kept.
        if (c->features.Count() == 0)
            std::fill(model.begin(), model.end(), UINT32_MAX);
    }
    // Covers every feature, including those without a record, whose total must read as 0.
    for (uint32_t feature = 0; feature < ACCOUNT_FEATURES; ++feature)
        EXPECT_EQ(model[feature] == UINT32_MAX ? 0 : model[feature], AccountCliGetFeatureTotal(feature)) << feature;
}

} // namespace
