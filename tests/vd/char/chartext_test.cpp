// Server texts, hints, dialogs and notes (93-97, 122, 128, 129, 132-134, 152, 153,
// 185-187, 196-204, 206, 213, 216, 217, 225, 226, 250) and agent signals (53-72, 91, 107,
// 120, 130, 131, 135-137, 148, 151, 158, 162-168, 182, 205, 214, 224, 248) through the
// real message layer: what reaches the interface, the views, the party client and the
// preferences; what the server may not send; caps; and a seeded fuzz of every id.
#include <cmath>
#include <functional>
#include <cstring>
#include <random>
#include "charagents.h"
#include "support/charplayers.h"
#include "engine/agent/agentlocal.h"
#include "engine/text/text.h"
#include "support/fuzzseed.h"
#include "engine/event/event.h"
#include "vd/account/accountcli.h"
#include "vd/char/charquest.h"
#include "vd/net/cli/netcli.h"
#include "vd/pref/pref.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partytest.h"
#include "vd/comm/commcli.h"
#include "vd/friend/friendcli.h"
#include "vd/ui/uimsg.h"

using namespace charagents;

namespace {

const uint32_t P = 3;               // the speaking player
const uint32_t AGENT_P = 7;         // its agent
const uint32_t LOCAL_PLAYER = 4;    // the local player's id and agent
const uint32_t NPC = 9;

// What the tests read of each post: the words, and the first text copied.
struct TextPost {
    uint32_t              msgId;
    std::vector<uint32_t> words;
    std::wstring          text;
    // Tells a null pointer from an empty string, since text is empty in both cases. It stays false
    // for posts whose case never calls SetText, so it means something only for posts that carry a
    // text.
    bool                  nullText = false;
};

// The recorder is a plain function that gets just an id and a pointer, so it has no fixture to
// write to. The list is static for that reason and outlives a test, which is why SetUp empties it.
std::vector<TextPost> & TextPosts () {
    static std::vector<TextPost> s_posts;
    return s_posts;
}

// Copies the characters instead of keeping the pointer, so a test can compare the text long after
// the post has returned.
void SetText (TextPost * post, const wchar_t * text) {
    post->nullText = !text;
    if (text)
        post->text = text;
}

// Picks the record's type from the message id and flattens it into words in the order written
// here, which is not always the record's own field order. A case that casts to the wrong type
// would read unrelated memory, so each id must stay paired with its struct.
void RecordTextPost (uint32_t msgId, const void * data) {
    TextPost post = { msgId, {}, {} };
    switch (msgId) {
        case UI_MSG_CHAT_POST: {
            const UiMsgChatPost * p = (const UiMsgChatPost *)data;
            post.words = { p->channel };
            SetText(&post, p->coded);
            break;
        }
        case UI_MSG_CHAT_SAY: {
            const CharCliAgentText * p = (const CharCliAgentText *)data;
            post.words = { p->value, p->agent };
            SetText(&post, p->text);
            break;
        }
        case UI_MSG_CHAT_GUILD: {
            const CharCliNamedText * p = (const CharCliNamedText *)data;
            post.words = { p->value };
            SetText(&post, p->text);
            break;
        }
        case UI_MSG_CHAT_PLAYER: {
            const CharCliPlayerText * p = (const CharCliPlayerText *)data;
            post.words = { p->value, p->player };
            SetText(&post, p->text);
            break;
        }
        case CHAR_UI_MSG_SPEECH: {
            const CharCliSpeech * p = (const CharCliSpeech *)data;
            post.words = { p->one, p->agent };
            SetText(&post, p->text);
            break;
        }
        case UI_MSG_HINT: {
            const UiMsgHint * p = (const UiMsgHint *)data;
            post.words = { p->hint, p->value, p->durationMs, p->flags };
            SetText(&post, p->coded);
            break;
        }
        case CHAR_UI_MSG_DIALOG: {
            const CharCliDialogHeader * h = (const CharCliDialogHeader *)data;
            post.words = { h->kind, h->agent, h->value, h->isNew };
            break;
        }
        case CHAR_UI_MSG_MISSION_MEDAL: {
            const CharCliNotice * p = (const CharCliNotice *)data;
            post.words = { p->count, p->kind };
            // Each record is eight words long, so two records add 16 words after the count and the
            // kind.
            post.words.insert(post.words.end(), p->records, p->records + 8 * p->count);
            SetText(&post, p->text);
            break;
        }
        case CHAR_UI_MSG_LIST: {
            const CharCliIntList * p = (const CharCliIntList *)data;
            post.words = { p->kind, p->count };
            post.words.insert(post.words.end(), p->values, p->values + p->count);
            break;
        }
        case CHAR_UI_MSG_LIST_PAIRS: {
            const CharCliIntPairs * p = (const CharCliIntPairs *)data;
            post.words = { p->kind, p->count };
            // Puts the two lists side by side: list0 { 1, 2 } and list1 { 10, 11 } become 1, 10,
            // 2, 11. Both lists share the single count.
            for (unsigned i = 0; i < p->count; ++i)
                post.words.insert(post.words.end(), { p->list0[i], p->list1[i] });
            break;
        }
        case CHAR_UI_MSG_LISTS: {
            const CharCliIntLists * p = (const CharCliIntLists *)data;
            post.words = { p->kind, p->count0 };
            post.words.insert(post.words.end(), p->list0, p->list0 + p->count0);
            post.words.push_back(p->count1);
            post.words.insert(post.words.end(), p->list1, p->list1 + p->count1);
            break;
        }
        case CHAR_UI_MSG_MISSION_DONE: {
            const CharCliNoticeView2 * p = (const CharCliNoticeView2 *)data;
            // The entry pointer is reduced to 1 or 0 because its address means nothing to a test.
            // The entry's own four words follow only when there is one, in the order kind, a, c,
            // b.
            post.words = { p->zero, p->count, p->entries ? 1u : 0u, p->second, p->first };
            if (p->entries)
                post.words.insert(post.words.end(), { p->entries->kind, p->entries->a, p->entries->c, p->entries->b });
            break;
        }
        case CHAR_UI_MSG_ENTRY_LIST: {
            const CharCliEntryList * p = (const CharCliEntryList *)data;
            post.words = { p->kind, p->count };
            post.words.insert(post.words.end(), p->records, p->records + CHAR_NOTICE_RECORD_WORDS * p->count);
            break;
        }
        case CHAR_UI_MSG_POST_PRESET: {
            const CharCliKindValue * p = (const CharCliKindValue *)data;
            post.words = { p->value, Bits(p->kind) };
            break;
        }
        case CHAR_UI_MSG_AGENT_WORD:
        case 0x10000040:
        case 0x10000042:
        case 0x100000A3:
            // These posts are bare arrays of words with no length in them, so the length comes
            // from the id: two words for 0x10000042 and the agent word, three for 0x10000040 and
            // 0x100000A3.
            post.words.assign((const uint32_t *)data, (const uint32_t *)data + (msgId == 0x10000042 ||
                msgId == CHAR_UI_MSG_AGENT_WORD ? 2 : 3));
            break;
        case 0x10000041:
            post.words = { *(const uint32_t *)data };
            break;
        default:
            break;
    }
    // Reached for every id, including those in the default case. Such a post has no words, yet it
    // still counts in TextPosts, so tests that check for an empty or exact list notice posts they
    // did not expect.
    TextPosts().push_back(post);
}

class CharTextTest : public CCharAgentsTest {
protected:
    // The base fixture comes first, then this recorder is installed and the list emptied, so a
    // test starts with no posts from the set-up or from an earlier test.
    void SetUp () override {
        CCharAgentsTest::SetUp();
        CharCliSetUiTrace(RecordTextPost);
        TextPosts().clear();
        FriendReset();
    }
    void TearDown () override {
        FriendReset();
        CCharAgentsTest::TearDown();
    }
    // Requires the message to be accepted with a result of 1. A failed ASSERT leaves only this
    // helper, so the test carries on after it; the id is printed to show which message failed.
    void Feed (uint32_t id, const std::vector<charfeed::Value> & values) {
        ASSERT_EQ(1, Msg(id, values)) << id;
    }
    // For messages made of numbers only. An empty list feeds a message that has no fields, as 187
    // and 213 are fed below.
    void FeedWords (uint32_t id, const std::vector<uint32_t> & words) {
        std::vector<charfeed::Value> values;
        for (uint32_t word : words)
            values.push_back(Num(word));
        Feed(id, values);
    }
    // Id 93 adds to codedText, and 128 adds to codedText2. The text stays there until a closing
    // message takes it or a test clears it.
    void Fragment (const std::wstring & text, uint32_t id = 93) { Feed(id, { Text(text) }); }
    // With a negative kind the list is the message's single field, as in 132 and 217. Otherwise
    // the kind goes ahead of the list, as in 225.
    void Values (uint32_t id, const std::vector<uint32_t> & values, int kind = -1) {
        charfeed::Value v;
        v.elems = values;
        if (kind >= 0)
            Feed(id, { Num((uint32_t)kind), v });
        else
            Feed(id, { v });
    }
    // Player P named "Bob" (sex 1: female) with agent AGENT_P, and the local player.
    void Players (uint32_t sexOfP = 1) {
        // The sex travels inside the packed appearance word, so it has to be encoded here for the
        // text messages to find it later.
        const uint32_t appearance = CharCliAppearanceEncode(6, sexOfP);
        Feed(89, { Num(P), Num(AGENT_P), Num(appearance), Num(0), Num(0), Num(0), Text(L"Bob") });
        Feed(89, { Num(LOCAL_PLAYER), Num(LOCAL_PLAYER), Num(0), Num(0), Num(0), Num(0), Text(L"Me") });
        // The mission context decides who the local player is, so this id must match the second
        // player fed above. The list is then emptied to keep the posts of the set-up out of the
        // test's counts.
        missiontest::Context().playerId = LOCAL_PLAYER;
        TextPosts().clear();
    }
    // Returns copies in posting order and leaves the recorded list as it was, despite the name. A
    // second call in the same test therefore finds the earlier posts again unless TextPosts was
    // cleared in between.
    std::vector<TextPost> Take (uint32_t msgId) {
        std::vector<TextPost> found;
        for (const TextPost & post : TextPosts()) {
            if (post.msgId == msgId)
                found.push_back(post);
        }
        return found;
    }
    bool Logged (const std::wstring & text) { return m_log.Saw(text); }
};

// Builds a coded string for a text without parameters; the 0 ends the parameter list.
std::wstring Coded (TextId id) {
    return TextEncode(id, 0);
}

//============================================================================
// Accumulated texts
//============================================================================
// Each fragment overwrites the terminator of the text before it.
TEST_F(CharTextTest, FragmentsJoinOverTheLastTerminator) {
    // The empty fragments, at the start and in the middle, check that a lone terminator neither
    // cuts the text short nor leaves a gap in it.
    struct Case { std::vector<std::wstring> fragments; std::wstring whole; } cases[] = {
        { { L"ab", L"cd" }, L"abcd" },
        { { L"", L"ab" }, L"ab" },
        { { L"ab", L"", L"cd" }, L"abcd" },
        { { L"a" }, L"a" },
    };
    for (const Case & c : cases) {
        for (const std::wstring & fragment : c.fragments)
            Fragment(fragment);
        const TArray<wchar_t> & text = Ctx()->codedText;
        // The count includes the terminator: "ab" and "cd" give 5, not 4 or 6.
        ASSERT_EQ(c.whole.size() + 1, text.Count());
        EXPECT_EQ(c.whole, std::wstring(text.Ptr()));
        // Nothing closes the text in this test, so without the clear the next case would be joined
        // to this one.
        Ctx()->codedText.Clear();
        for (const std::wstring & fragment : c.fragments)
            Fragment(fragment, 128);
        EXPECT_EQ(c.whole, std::wstring(Ctx()->codedText2.Ptr()));
        Ctx()->codedText2.Clear();
    }
}

// A text without its closing message stops growing at the cap; the flush still posts
// what was kept.
TEST_F(CharTextTest, TextsStopAtTheirCap) {
    const std::wstring fragment(121, L'x');
    // Sends at least two fragments more than fit, so the cap is reached whatever its value is.
    const unsigned fragments = CHAR_TEXT_MAX_CHARS / 121 + 3;
    for (unsigned i = 0; i < fragments; ++i)
        Fragment(fragment);
    EXPECT_LE(Ctx()->codedText.Count(), CHAR_TEXT_MAX_CHARS);
    // A fragment that does not fit is dropped whole, so the kept length is a number of full
    // fragments plus one terminator. With a cap of 1000, for instance, 8 of the 11 fragments would
    // stay: 8 x 121 + 1 = 969.
    EXPECT_EQ(121u * (CHAR_TEXT_MAX_CHARS / 121) + 1, Ctx()->codedText.Count());
    EXPECT_TRUE(Logged(L"2:Server text fragment dropped"));
}

// 94 resolves player names and appends text 11 or 10 by the speaker's sex; 94 with an
// empty text still posts; 96 with one logs and posts nothing; an ignored player or
// name posts nothing and the text still goes.
TEST_F(CharTextTest, PlayerTextsResolveNamesAndPickTheForm) {
    Players(1);
    const std::wstring coded = TextEncode(500, TEXT_PARAM_PLAYER_FIRST, P, 0);
    // The coded string is cut after two characters so that its parameter arrives in a different
    // message from its start. It can be resolved only once both parts are joined.
    Fragment(coded.substr(0, 2));
    Fragment(coded.substr(2));
    FeedWords(94, { P, 6 });
    std::vector<TextPost> posts = Take(UI_MSG_CHAT_POST);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(6u, posts[0].words[0]);
    // The expected text is built with the same filter and name lookup that the client uses. That
    // alone would also pass if neither side resolved the name, so the search for "Bob" below
    // checks the name itself.
    const std::wstring resolved = TextFilterParams(coded.c_str(), 13, 15, [] (unsigned player) {
        return CharCliPlayerGetDisplayName(player);
    });
    EXPECT_NE(std::wstring::npos, resolved.find(L"Bob")) << "the display name is in the text";
    EXPECT_EQ(std::wstring(TextConcatId(resolved.c_str(), 10)), posts[0].text) << "female: text 10";
    // The closing message empties the buffer. If it did not, the next fragment would be added to a
    // text that was already posted.
    EXPECT_EQ(0u, Ctx()->codedText.Count());

    // Player 0 is the local player (sex 0: text 11); 97 has no suffix.
    TextPosts().clear();
    Fragment(Coded(500));
    FeedWords(94, { 0, 2 });
    Fragment(Coded(500));
    FeedWords(97, { P, 8 });
    posts = Take(UI_MSG_CHAT_POST);
    // Two messages were fed but one post is expected here, because 97 goes out as
    // UI_MSG_CHAT_PLAYER. Its words come out swapped: fed as { P, 8 }, posted as { 8, P }.
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(std::wstring(TextConcatId(Coded(500).c_str(), 11)), posts[0].text);
    std::vector<TextPost> own = Take(UI_MSG_CHAT_PLAYER);
    ASSERT_EQ(1u, own.size());
    EXPECT_EQ((std::vector<uint32_t> { 8, P }), own[0].words);
    EXPECT_EQ(Coded(500), own[0].text);

    // Empty: 94 posts (a player outside the table adds no form), 96 logs.
    TextPosts().clear();
    // No fragment was sent ahead and player 77 was never added, so this covers the empty text and
    // the unknown speaker together. The post carries a null pointer, not an empty string.
    FeedWords(94, { 77, 1 });
    posts = Take(UI_MSG_CHAT_POST);
    ASSERT_EQ(1u, posts.size());
    EXPECT_TRUE(posts[0].nullText);
    Feed(96, { Num(1), Text(L"Someone"), Text(L"TAG") });
    EXPECT_TRUE(Take(UI_MSG_CHAT_GUILD).empty());
    EXPECT_TRUE(Logged(L"2:Invalid coded string received from server"));

    // No coded string: logged and dropped for 94 and 95.
    TextPosts().clear();
    // A single character of value 1 is not accepted as a coded string. Both closing messages must
    // drop it and still empty the buffer, or it would spoil the start of the next text.
    Fragment(L"\x0001");
    FeedWords(94, { P, 1 });
    Fragment(L"\x0001");
    Feed(95, { Num(NPC), Num(1), Text(L"N") });
    EXPECT_TRUE(TextPosts().empty());
    EXPECT_EQ(0u, Ctx()->codedText.Count());

    // Ignored: Bob's 94 and 96 post nothing; another name's 96 does.
    CharTestIgnore(L"Bob");
    ASSERT_TRUE(FriendIsIgnored(L"Bob"));
    Fragment(Coded(500));
    FeedWords(94, { P, 1 });
    // The buffer is checked right after the ignored message, since a text left behind would be
    // shown under the next speaker's name.
    EXPECT_EQ(0u, Ctx()->codedText.Count());
    Fragment(Coded(500));
    // 97 names its speaker by id, as 94 does, and is held back in the same way.
    FeedWords(97, { P, 1 });
    Fragment(Coded(500));
    Feed(96, { Num(1), Text(L"Bob"), Text(L"") });
    EXPECT_TRUE(TextPosts().empty());
    EXPECT_EQ(0u, Ctx()->codedText.Count());
    Fragment(Coded(500));
    // A name that is not ignored still gets through, which shows that the silence above came from
    // the ignore list and not from a broken 96.
    Feed(96, { Num(4), Text(L"Ann"), Text(L"T") });
    ASSERT_EQ(1u, Take(UI_MSG_CHAT_GUILD).size());
}

// 95 and 129: agent text and speech (null when empty).
TEST_F(CharTextTest, AgentTextAndSpeech) {
    Fragment(Coded(600));
    Feed(95, { Num(NPC), Num(3), Text(L"Guard") });
    std::vector<TextPost> posts = Take(UI_MSG_CHAT_SAY);
    ASSERT_EQ(1u, posts.size());
    // The value is posted ahead of the agent, the reverse of the order in the message.
    EXPECT_EQ((std::vector<uint32_t> { 3, NPC }), posts[0].words);
    EXPECT_EQ(Coded(600), posts[0].text);

    // Sent before any 128 fragment, so this speech is empty and must post a null text. The second
    // 129 takes the two fragments joined, which shows that the first one did not use up or block
    // later text.
    FeedWords(129, { NPC });
    Fragment(L"ab", 128);
    Fragment(L"cd", 128);
    FeedWords(129, { NPC });
    posts = Take(CHAR_UI_MSG_SPEECH);
    ASSERT_EQ(2u, posts.size());
    EXPECT_TRUE(posts[0].nullText);
    EXPECT_EQ((std::vector<uint32_t> { 1, NPC }), posts[1].words);
    EXPECT_EQ(L"abcd", posts[1].text);
    EXPECT_EQ(0u, Ctx()->codedText2.Count());
}

// 122: duration (second) x 1000 + 500; a client hint id is logged and dropped.
TEST_F(CharTextTest, HintsAndTheClientBit) {
    // The fields go in as hint, text, seconds, value, flags and come out as hint, value,
    // milliseconds, flags. Two seconds become 2 x 1000 + 500 = 2500.
    Feed(122, { Num(0x42), Text(Coded(700)), Num(2), Num(9), Num(5) });
    Feed(122, { Num(0x10000001), Text(Coded(700)), Num(2), Num(9), Num(5) });
    std::vector<TextPost> posts = Take(UI_MSG_HINT);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ((std::vector<uint32_t> { 0x42, 9, 2500, 5 }), posts[0].words);
    EXPECT_TRUE(Logged(L"2:Hint 0x10000001 dropped"));
}

//============================================================================
// Lists, notes and notices
//============================================================================
TEST_F(CharTextTest, ListsCollectAndFlush) {
    // Five ids feed two lists. 132, 216 and 225 with kind 0 add to list 0, giving 1, 2, 3, 4. 217,
    // 225 with kind 2 and 250 add to list 1, giving 10, 11, 12, 13. The values differ so that one
    // in the wrong list or order shows up in the pairs.
    Values(132, { 1, 2 });
    Values(216, { 3 });
    Values(217, { 10 });
    Values(225, { 11, 12 }, 2);
    Values(225, { 4 }, 0);
    Values(250, { 13 });
    EXPECT_EQ(4u, Ctx()->accumIntList[0].Count());
    EXPECT_EQ(4u, Ctx()->accumIntList[1].Count());
    FeedWords(134, { 6 });
    std::vector<TextPost> posts = Take(CHAR_UI_MSG_LIST_PAIRS);
    ASSERT_EQ(1u, posts.size());
    // One count, then value i of each list side by side.
    EXPECT_EQ((std::vector<uint32_t> { 6, 4, 1, 10, 2, 11, 3, 12, 4, 13 }), posts[0].words);
    // Both counts are unsigned, so a sum of 0 checks the two lists at once.
    EXPECT_EQ(0u, Ctx()->accumIntList[0].Count() + Ctx()->accumIntList[1].Count());

    // Unequal counts: logged, both dropped.
    Values(132, { 1, 2 });
    Values(217, { 1 });
    FeedWords(134, { 6 });
    // The one post found is the successful one from above, since Take still sees it. A size of 2
    // would mean that the unequal lists were posted as well.
    EXPECT_TRUE(Take(CHAR_UI_MSG_LIST_PAIRS).size() == 1);
    EXPECT_TRUE(Logged(L"2:Value pairs dropped: 2 values and 1 values"));
    EXPECT_EQ(0u, Ctx()->accumIntList[0].Count() + Ctx()->accumIntList[1].Count());

    // 133 takes list 0 only; 226 both.
    Values(132, { 5 });
    Values(217, { 6 });
    FeedWords(133, { 1 });
    // Reads as kind 1, one value, 5. The 6 stays in list 1, and the 226 below proves it: kind 2,
    // no values from list 0, then one value from list 1.
    EXPECT_EQ((std::vector<uint32_t> { 1, 1, 5 }), Take(CHAR_UI_MSG_LIST)[0].words);
    FeedWords(226, { 2 });
    EXPECT_EQ((std::vector<uint32_t> { 2, 0, 1, 6 }), Take(CHAR_UI_MSG_LISTS)[0].words);

    // Without a closing message a list stops at its cap.
    std::vector<uint32_t> sixteen(16, 7);
    // Sends two lists more than the cap holds. With the 4096 named in the log, that is 258 lists
    // of 16, or 4128 values, of which the first 4096 stay.
    for (unsigned i = 0; i < CHAR_INT_LIST_MAX / 16 + 2; ++i)
        Values(132, sixteen);
    EXPECT_EQ(CHAR_INT_LIST_MAX, Ctx()->accumIntList[0].Count());
    EXPECT_TRUE(Logged(L"2:Values dropped: more than 4096 sent ahead"));
}

TEST_F(CharTextTest, NotesAndNoticeRecords) {
    Feed(186, { Text(L"first"), Num(1) });
    Feed(186, { Text(L"second"), Num(2) });
    unsigned cursor = 0;
    CharCliTextValueOut out;
    std::vector<std::wstring> texts;
    // The cursor holds the position between calls and must be set to 0 before each new walk. The
    // call that returns false also sets the text to null, so out keeps no pointer to the last
    // note.
    while (CharCliTextValueEnum(&cursor, &out))
        texts.push_back(out.text);
    EXPECT_EQ((std::vector<std::wstring> { L"first", L"second" }), texts);
    EXPECT_EQ(nullptr, out.text);
    FeedWords(187, {});
    cursor = 0;
    EXPECT_FALSE(CharCliTextValueEnum(&cursor, &out));
    EXPECT_EQ(1u, Take(CHAR_UI_MSG_NOTES_CLEARED).size());

    // The map's reset (172) takes the notes too.
    Feed(186, { Text(L"third"), Num(3) });
    FeedWords(172, {});
    cursor = 0;
    EXPECT_FALSE(CharCliTextValueEnum(&cursor, &out));
    EXPECT_EQ(0u, Ctx()->textValues.Count());

    // 153 only collects records; 152 posts them with its own kind and text and then empties the
    // list. Each record takes its four words from the message and fills the other four with 0,
    // hence the zeros in the expected words.
    FeedWords(153, { 1, 2, 3, 4 });
    FeedWords(153, { 5, 6, 7, 8 });
    Feed(152, { Num(9), Text(L"done") });
    std::vector<TextPost> posts = Take(CHAR_UI_MSG_MISSION_MEDAL);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ((std::vector<uint32_t> { 2, 9, 1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0 }), posts[0].words);
    EXPECT_EQ(0u, Ctx()->noticeRecords.Count());

    // Goes two records past the cap, and the loop after it one note past its own. An exact count
    // is expected, so the cap must neither lose entries early nor let one extra in.
    for (unsigned i = 0; i < CHAR_NOTICE_RECORDS_MAX + 2; ++i)
        FeedWords(153, { 1, 2, 3, 4 });
    EXPECT_EQ(CHAR_NOTICE_RECORDS_MAX, Ctx()->noticeRecords.Count());
    for (unsigned i = 0; i < CHAR_TEXT_VALUES_MAX + 1; ++i)
        Feed(186, { Text(L"n"), Num(i) });
    EXPECT_EQ(CHAR_TEXT_VALUES_MAX, Ctx()->textValues.Count());
}

//============================================================================
// The dialog stream
//============================================================================
// 197 then 196 then 201: new 1, then 0; 198 needs a value ahead; 204 of kind 10 gives
// pairs and always clears its list.
TEST_F(CharTextTest, DialogStream) {
    // 197 posts no dialog itself. It sets the agent and the new flag that later dialog messages
    // copy into their headers, so it has to come first. The first dialog post uses the flag up:
    // 196 reports 1, and 201 reports 0.
    FeedWords(197, { NPC });
    EXPECT_EQ(NPC, CharCliDialogGetAgent());
    EXPECT_TRUE(CharCliDialogIsNew());
    FeedWords(196, { 3, 44 });
    FeedWords(201, { 3, 5, 6 });
    std::vector<TextPost> posts = Take(CHAR_UI_MSG_DIALOG);
    ASSERT_EQ(2u, posts.size());
    EXPECT_EQ((std::vector<uint32_t> { 3, NPC, 44, 1 }), posts[0].words);
    // 201 has no value field for the header, so the value reads 0 and not the 44 left from 196.
    EXPECT_EQ((std::vector<uint32_t> { 3, NPC, 0, 0 }), posts[1].words);
    EXPECT_FALSE(CharCliDialogIsNew());

    // 198 with no values: logged, nothing posted.
    TextPosts().clear();
    Feed(198, { Num(1), Text(Coded(800)) });
    EXPECT_TRUE(TextPosts().empty());
    EXPECT_TRUE(Logged(L"2:Dialog body dropped"));

    // The recorder above keeps just the dialog header, while this one also reads what follows it.
    // The kind tells it which struct to cast to, so each message fed below must use a kind that
    // fits its shape.
    struct Capture { static void Post (uint32_t msgId, const void * data) {
        if (msgId != CHAR_UI_MSG_DIALOG)
            return;
        const CharCliDialogHeader * h = (const CharCliDialogHeader *)data;
        std::vector<uint32_t> & out = Out();
        out.assign({ h->kind });
        if (h->kind == 1) {
            const CharCliDialogBody * b = (const CharCliDialogBody *)data;
            out.insert(out.end(), { Bits(b->scale), b->count, b->first });
            out.insert(out.end(), b->values, b->values + b->count);
        }
        else if (h->kind == 10) {
            const CharCliDialogValues * v = (const CharCliDialogValues *)data;
            out.push_back(v->count);
            out.insert(out.end(), v->values, v->values + 2 * v->count);
        }
        else if (h->kind == 12 || h->kind == 13) {
            const CharCliDialogWords * w = (const CharCliDialogWords *)data;
            out.insert(out.end(), w->words, w->words + 3);
        }
    }
    // A local struct cannot have static data members, so the storage sits inside a static
    // function.
    static std::vector<uint32_t> & Out () { static std::vector<uint32_t> s_out; return s_out; } };
    // Replaces the fixture's recorder, so TextPosts stops growing from here on and Take would find
    // no later posts.
    CharCliSetUiTrace(Capture::Post);

    Values(132, { 70, 71, 72 });
    Feed(198, { Num(1), Text(Coded(800)) });
    // The first value of the list is split off as first, and the rest become the values: 70, 71,
    // 72 gives a count of 2, first 70, then 71 and 72. This is why 198 cannot work with an empty
    // list.
    EXPECT_EQ((std::vector<uint32_t> { 1, Bits(1.0f), 2, 70, 71, 72 }), Capture::Out());
    EXPECT_EQ(0u, Ctx()->accumIntList[0].Count());

    // Each value becomes a pair of its lower 31 bits and its top bit: 0x80000005 gives 5 and 1,
    // and 7 gives 7 and 0. The count is the number of pairs, not of words.
    Values(132, { 0x80000005, 7 });
    FeedWords(204, { 10 });
    EXPECT_EQ((std::vector<uint32_t> { 10, 2, 5, 1, 7, 0 }), Capture::Out());
    // Emptied by hand because the output keeps the last post. Without this, a message that posts
    // nothing could not be told from one that repeats the old result.
    Capture::Out().clear();
    Values(132, { 1 });
    FeedWords(204, { 9 });
    EXPECT_TRUE(Capture::Out().empty());
    // Kind 9 posts nothing but still uses up the list. Otherwise the 1 would turn up in the next
    // dialog that reads list 0.
    EXPECT_EQ(0u, Ctx()->accumIntList[0].Count());

    FeedWords(206, { 12, 100, 1, 2 });
    EXPECT_EQ((std::vector<uint32_t> { 12, 100, 1, 2 }), Capture::Out());
    // Kind 12 passes three words on, while kind 13 passes two and sets the third to 0, so the 2
    // fed here must not come through. Kind 14 posts nothing.
    FeedWords(206, { 13, 100, 1, 2 });
    EXPECT_EQ((std::vector<uint32_t> { 13, 100, 1, 0 }), Capture::Out());
    Capture::Out().clear();
    FeedWords(206, { 14, 100, 1, 2 });
    EXPECT_TRUE(Capture::Out().empty());
}

// Each dialog post tells its receivers which shape it has, so a page opened by any of
// them reads only what that shape carries: {body, pairs, words} while it is broadcast,
// and nothing once it is done.
TEST_F(CharTextTest, DialogPostsTellTheirShape) {
    // The three questions are asked inside the callback because their answers hold only while the
    // post is being sent.
    struct Shape { static void Post (uint32_t msgId, const void *) {
        if (msgId == CHAR_UI_MSG_DIALOG)
            Out().push_back({ CharCliDialogIsBody(), CharCliDialogIsPairs(), CharCliDialogIsWords() });
    }
    static std::vector<std::vector<bool>> & Out () { static std::vector<std::vector<bool>> s_out; return s_out; } };
    CharCliSetUiTrace(Shape::Post);
    FeedWords(197, { NPC });
    charfeed::Value values;
    values.elems = { 5, 6 };
    // The shape must come from the message and not from the kind. Kind 12 is used with 196 and
    // 200, which carry none of the three shapes, and with 201 and 206, which carry words. The
    // lambdas for 198, 203 and 204 first send the list that those messages take.
    const struct { const char * name; std::function<void ()> feed; std::vector<bool> shape; } cases[] = {
        { "196 header", [&] { FeedWords(196, { 12, 0 }); }, { false, false, false } },
        { "198 body", [&] { Values(132, { 70, 71 }); Feed(198, { Num(1), Text(Coded(800)) }); },
            { true, false, false } },
        { "200 values", [&] { Feed(200, { Num(12), Num(0), values }); }, { false, false, false } },
        { "201 two words", [&] { FeedWords(201, { 12, 1, 2 }); }, { false, false, true } },
        { "202 one word", [&] { FeedWords(202, { 13, 1 }); }, { false, false, true } },
        { "203 scaled", [&] { Values(132, { 70 }); FeedWords(203, { 1, 2 }); }, { true, false, false } },
        { "204 pairs", [&] { Values(132, { 70 }); FeedWords(204, { 10 }); }, { false, true, false } },
        { "206 choice", [&] { FeedWords(206, { 12, 257, 3, 0 }); }, { false, false, true } },
    };
    for (const auto & c : cases) {
        Shape::Out().clear();
        c.feed();
        // Exactly one dialog post per case, so a list sent ahead must not raise one of its own.
        ASSERT_EQ(1u, Shape::Out().size()) << c.name;
        EXPECT_EQ(c.shape, Shape::Out()[0]) << c.name;
        // The same questions are asked again after the post, when each answer must be back to
        // false.
        EXPECT_FALSE(CharCliDialogIsBody() || CharCliDialogIsPairs() || CharCliDialogIsWords()) << c.name;
    }
}

// A dialog turns the controlled character toward the agent that opened it.
TEST_F(CharTextTest, DialogTurnsTheControlledCharacter) {
    // Both contexts get the local player's id before the character is made. The assert on
    // playerControlledChar below checks that the new character was taken as the controlled one,
    // without which nothing would turn.
    Ctx()->playerId = LOCAL_PLAYER;
    missiontest::Context().playerId = LOCAL_PLAYER;
    CharCliCharacter * me = MakeChar(LOCAL_PLAYER, CHAR_CLASS_PLAYER_BASE + LOCAL_PLAYER);
    ASSERT_NE(nullptr, me);
    ASSERT_EQ(me, Ctx()->playerControlledChar);
    // The speaking agent needs a place in the world, since the angle is worked out from the two
    // positions. The expected atan2f(200, 0) is a direction with no x part, a quarter turn or
    // about 1.5708.
    agenttest::Create c;
    c.agent = NPC;
    c.dataWord = CHAR_CLASS_MONSTER_BASE + 1;
    c.x = 100;
    c.y = 300;
    agenttest::Send(c);
    FeedWords(197, { NPC });
    const CAgent * agent = AgentFind(AgentGetContext(), WORLD_ASYNC, LOCAL_PLAYER);
    ASSERT_NE(nullptr, agent);
    EXPECT_NEAR(atan2f(200, 0), agent->m_targetAngle, 1e-5f);
    EXPECT_NEAR(2.0943952f, agent->m_rotationRate, 1e-5f);
}

//============================================================================
// Agent signals
//============================================================================
TEST_F(CharTextTest, SignalsKeepTheirShape) {
    // 131 by kind; 107's kind / 5; 151 with and without an entry; 120's record.
    FeedWords(131, { NPC, 0, 3 });
    FeedWords(131, { NPC, 1, 3 });
    FeedWords(131, { NPC, 2, 3 });
    FeedWords(131, { NPC, 5, 3 });
    FeedWords(131, { NPC, 6, 3 });
    // Five messages give four posts, so either kind 5 or kind 6 must stay silent. The posts are
    // checked by position, which also fixes their order.
    ASSERT_EQ(4u, TextPosts().size());
    EXPECT_EQ((std::vector<uint32_t> { NPC, 1, 2 }), TextPosts()[0].words);
    EXPECT_EQ((std::vector<uint32_t> { NPC }), TextPosts()[1].words);
    EXPECT_EQ((std::vector<uint32_t> { NPC, 3 }), TextPosts()[2].words);
    EXPECT_EQ(0x10000045u, TextPosts()[3].msgId);
    TextPosts().clear();

    FeedWords(107, { 12, 77 });
    // The second field comes first, and the first becomes a fraction: 12 / 5 = 2.4. It is compared
    // as bits because the recorder keeps floats that way.
    EXPECT_EQ((std::vector<uint32_t> { 77, Bits(12 / 5.0f) }), Take(CHAR_UI_MSG_POST_PRESET)[0].words);

    FeedWords(151, { 1, 2, 0, 9, 0 });
    FeedWords(151, { 7, 6, 3, 4, 5 });
    std::vector<TextPost> views = Take(CHAR_UI_MSG_MISSION_DONE);
    ASSERT_EQ(2u, views.size());
    // Without an entry the pointer is null and the count 0, and the words end with second and
    // first. With one, the count is 1 and the entry's kind, a, c and b follow: 4, 3, 5, 4.
    EXPECT_EQ((std::vector<uint32_t> { 0, 0, 0, 2, 1 }), views[0].words);
    EXPECT_EQ((std::vector<uint32_t> { 0, 1, 1, 2, 3, 4, 3, 5, 4 }), views[1].words);

    charfeed::Value group;
    group.groups = { { 7, 1, 100, 200, 1 } };
    Feed(120, { Num(4), group });
    std::vector<TextPost> entries = Take(CHAR_UI_MSG_ENTRY_LIST);
    ASSERT_EQ(1u, entries.size());
    // The length of the whole record is checked here, but the comparison below covers only the
    // first 11 words: the kind, the count and nine words of the record.
    ASSERT_EQ(2 + CHAR_NOTICE_RECORD_WORDS, entries[0].words.size());
    EXPECT_EQ((std::vector<uint32_t> { 4, 1, 7, 0, 20, 1, 0, 100, 200, 0, 2 }),
        std::vector<uint32_t>(entries[0].words.begin(), entries[0].words.begin() + 11));

    // 91, 53 and 182 reach their receivers.
    FeedWords(91, { 0x12 });
    EXPECT_EQ(0x12u, CharCliGetClientFlags());
    // The party must already hold member 6, because 53 looks the member up by that id to store the
    // agent.
    partytest::SetOwnParty(7, { 6 });
    FeedWords(53, { 6, AGENT_P });
    ASSERT_NE(nullptr, PartyCliPartyGetPlayer(0, 0));
    EXPECT_EQ(AGENT_P, PartyCliPartyGetPlayer(0, 0)->value);

    // The agent of the latest value of kind 64.
    FeedWords(160, { CHAR_VALUE_KIND_PLAYER_AGENT, AGENT_P, 1 });
    EXPECT_EQ(AGENT_P, CharCliGetValueAgent());
}

// The posts made of words only, and the order of the fields in those with lists and
// texts: what each server message hands the interface.
TEST_F(CharTextTest, NoticesCarryTheirFieldsInOrder) {
    // Watches one id at a time and reads its data as plain words. Count must not be larger than
    // the record really is, since the copy has nothing else to stop it. Posts with other ids, or
    // with no data, are passed over.
    struct Capture {
        static void Post (uint32_t msgId, const void * data) {
            if (msgId == Want() && data)
                Words().assign((const uint32_t *)data, (const uint32_t *)data + Count());
        }
        static uint32_t & Want () { static uint32_t s_msgId; return s_msgId; }
        static unsigned & Count () { static unsigned s_count; return s_count; }
        static std::vector<uint32_t> & Words () { static std::vector<uint32_t> s_words; return s_words; }
    };
    // Skill 40 is the one learned skill in the cases of 130, so its last word is 1. It is 0 for
    // 41, and also for 60000, which must be turned away before the set is read.
    Ctx()->skillInventory.learned.Set(40);
    struct Case { uint32_t id; std::vector<uint32_t> fed; uint32_t uiMsg; std::vector<uint32_t> words; } cases[] = {
        { 69,  { 1, 2 },       0x10000070,               { 1, 2 } },
        { 70,  { 1, 2, NPC },  0x10000072,               { 1, 2, NPC } },
        { 205, { 7 },          0x100000B9,               { 7 } },
        { 248, { 3, 4 },       0x100000BB,               { 3, 4 } },
        { 123, { 9 },          0x100000E0,               { 9 } },
        { 199, { 5, 6 },       CHAR_UI_MSG_SERVICE_REFUSED, { 5, 6 } },
        { 207, { 5, 6 },       0x100000BA,               { 15, 5, 6 } },
        { 185, {},             ACCOUNT_UI_MSG_PROMOTION_WARNING,   { 0, 0, 1 } },
        { 130, { NPC, 40 },    0x100000A3,               { 40, NPC, 1 } },
        { 130, { NPC, 41 },    0x100000A3,               { 41, NPC, 0 } },
        { 130, { NPC, 60000 }, 0x100000A3,               { 60000, NPC, 0 } },   // beyond the set
    };
    CharCliSetUiTrace(Capture::Post);
    for (const Case & c : cases) {
        // All three must be set before the message is fed, as the post happens during the feed.
        // Clearing Words makes a message that posts nothing fail instead of passing with the words
        // of the case before.
        Capture::Want() = c.uiMsg;
        Capture::Count() = (unsigned)c.words.size();
        Capture::Words().clear();
        FeedWords(c.id, c.fed);
        EXPECT_EQ(c.words, Capture::Words()) << c.id;
    }

    // 213: list 1 before list 0.
    struct Swapped { uint32_t count1; const uint32_t * list1; uint32_t count0; const uint32_t * list0; };
    // Reads records that hold pointers to their lists, which the plain word copy above cannot
    // follow. The dialog branch picks the struct by kind, so the messages below use their own id
    // as the kind.
    struct Lists {
        static void Post (uint32_t msgId, const void * data) {
            std::vector<uint32_t> & out = Out();
            if (msgId == CHAR_UI_MSG_CAPTURE_OFFER) {
                const Swapped * p = (const Swapped *)data;
                out.assign({ p->count1 });
                out.insert(out.end(), p->list1, p->list1 + p->count1);
                out.push_back(p->count0);
                out.insert(out.end(), p->list0, p->list0 + p->count0);
            }
            else if (msgId == CHAR_UI_MSG_DIALOG) {
                const CharCliDialogHeader * h = (const CharCliDialogHeader *)data;
                out.assign({ h->kind, h->value });
                if (h->kind == 200) {
                    const CharCliDialogValues * v = (const CharCliDialogValues *)data;
                    out.push_back(v->count);
                    out.insert(out.end(), v->values, v->values + v->count);
                }
                else if (h->kind == 203) {
                    const CharCliDialogBody * b = (const CharCliDialogBody *)data;
                    out.insert(out.end(), { Bits(b->scale), b->count });
                    out.insert(out.end(), b->values, b->values + b->count);
                }
                else if (h->kind == 202)
                    out.push_back(((const CharCliDialogWords *)data)->words[0]);
            }
        }
        static std::vector<uint32_t> & Out () { static std::vector<uint32_t> s_out; return s_out; }
    };
    CharCliSetUiTrace(Lists::Post);
    Values(132, { 1, 2 });
    Values(217, { 9 });
    FeedWords(213, {});
    // List 1 leads with its count and value, 1 and 9, and list 0 follows with 2, 1, 2. Both lists
    // are used up by the one message.
    EXPECT_EQ((std::vector<uint32_t> { 1, 9, 2, 1, 2 }), Lists::Out());
    EXPECT_EQ(0u, Ctx()->accumIntList[0].Count() + Ctx()->accumIntList[1].Count());

    // 200 (the header's value, then its own values), 203 (the u32 as the scale, list 0)
    // and 202 (its byte after the header). The kinds name the messages here.
    charfeed::Value values;
    values.elems = { 7, 8 };
    Feed(200, { Num(200), Num(44), values });
    // 44 goes to the header, and the message's own list follows as a count of 2, then 7 and 8. No
    // list has to be sent ahead for 200.
    EXPECT_EQ((std::vector<uint32_t> { 200, 44, 2, 7, 8 }), Lists::Out());
    Values(132, { 5, 6 });
    FeedWords(203, { 203, 3 });
    // The whole number 3 arrives as the float 3.0. Unlike 198, no first value is split off here:
    // both 5 and 6 stay in the list, and the count is 2.
    EXPECT_EQ((std::vector<uint32_t> { 203, 0, Bits(3.0f), 2, 5, 6 }), Lists::Out());
    EXPECT_EQ(0u, Ctx()->accumIntList[0].Count());
    FeedWords(202, { 202, 9 });
    EXPECT_EQ((std::vector<uint32_t> { 202, 0, 9 }), Lists::Out());

    // Texts: 61 posts empty ones as null; 159 and 193 keep their field order.
    struct Texts {
        static void Post (uint32_t msgId, const void * data) {
            std::vector<std::wstring> & out = Out();
            // Turns a null text into a visible word, so the comparison can tell it from an empty
            // string and never builds a string from a null pointer.
            auto str = [] (const wchar_t * text) { return text ? std::wstring(text) : std::wstring(L"(null)"); };
            if (msgId == 0x10000029) {
                // The struct has no name and only spells out the field order the post is expected
                // to have, so decltype is the way to name its pointer type in the cast.
                const struct { const wchar_t * t1; const wchar_t * t2; uint32_t v; float f; uint32_t w; } * p =
                    (decltype(p))data;
                out = { str(p->t1), str(p->t2), std::to_wstring(p->v), std::to_wstring(p->f), std::to_wstring(p->w) };
            }
            else if (msgId == 0x1000000C) {
                const struct { uint32_t agent; const wchar_t * name; const wchar_t * text; uint32_t zero, value; } * p =
                    (decltype(p))data;
                out = { std::to_wstring(p->agent), str(p->name), str(p->text), std::to_wstring(p->zero),
                    std::to_wstring(p->value) };
            }
            else if (msgId == 0x10000158) {
                const struct { uint32_t a; const wchar_t * t1; uint32_t b; const wchar_t * t2; uint32_t c; } * p =
                    (decltype(p))data;
                out = { std::to_wstring(p->a), str(p->t1), std::to_wstring(p->b), str(p->t2), std::to_wstring(p->c) };
            }
        }
        static std::vector<std::wstring> & Out () { static std::vector<std::wstring> s_out; return s_out; }
    };
    CharCliSetUiTrace(Texts::Post);
    Feed(61, { Text(L""), Text(L"two"), Num(3), Num(4) });
    // The float is not in the message, which has just two texts and two numbers; the client adds
    // -1. The empty first text becomes null, while the second passes unchanged.
    EXPECT_EQ((std::vector<std::wstring> { L"(null)", L"two", L"3", std::to_wstring(-1.0f), L"4" }), Texts::Out());
    Feed(159, { Num(NPC), Text(L"Guard"), Num(5), Text(L"halt") });
    // The 5 is sent ahead of the text but posted last, after a 0 that the client adds.
    EXPECT_EQ((std::vector<std::wstring> { std::to_wstring(NPC), L"Guard", L"halt", L"0", L"5" }), Texts::Out());
    Feed(193, { Num(1), Num(2), Num(3), Text(L"x"), Text(L"y") });
    // The numbers arrive together and the texts after them, but the post alternates: 1, x, 2, y,
    // 3.
    EXPECT_EQ((std::vector<std::wstring> { L"1", L"x", L"2", L"y", L"3" }), Texts::Out());
}

// 148 keeps one pair per key with the newest value; the agent's removal takes it.
TEST_F(CharTextTest, AgentWordsOnePairPerKey) {
    FeedWords(148, { 5, 1 });
    FeedWords(148, { 5, 2 });
    FeedWords(148, { 6, 3 });
    // The second message for key 5 replaces its value instead of adding a pair, so three messages
    // leave two pairs. Each message still posts, the replacing one included.
    EXPECT_EQ(2u, CharCliAgentWordGet(5));
    EXPECT_EQ(3u, CharCliAgentWordGet(6));
    EXPECT_EQ(2u, Ctx()->agentWords.Count());
    std::vector<TextPost> posts = Take(CHAR_UI_MSG_AGENT_WORD);
    ASSERT_EQ(3u, posts.size());
    EXPECT_EQ((std::vector<uint32_t> { 5, 2 }), posts[1].words);
    CharCliAgentRemove(5);
    // A key without a pair reads as 0. Key 6 is checked as well, to show that the removal took
    // just the one agent's pair.
    EXPECT_EQ(0u, CharCliAgentWordGet(5));
    EXPECT_EQ(3u, CharCliAgentWordGet(6));
}

// 158 sets pool 1 from fractions of its maximum; 165 and 168 go by the agent's
// definition, and 165 for an unknown agent is logged and dropped.
TEST_F(CharTextTest, PoolsAndPointActions) {
    MakeChar(AGENT_P, CHAR_CLASS_MONSTER_BASE + 1);
    // Creates the view only if the agent does not have one yet, as view calls need it. TakeCalls
    // then throws away the calls made by the set-up, so the counts below start from none.
    if (!AvFindCharView(AGENT_P))
        AvCreateCharView(AGENT_P, CHAR_CLASS_MONSTER_BASE + 1);
    TakeCalls();
    CharCliAgentValues * row = CharCliAgentValuesRow(AGENT_P);
    ASSERT_NE(nullptr, row);
    // The message carries fractions, so the maximum must be known first: 0.5 x 200 = 100 for the
    // value and 0.25 x 200 = 50 for the rate. The view is handed the fraction 0.5 itself.
    row->pool[1].max = 200;
    FeedWords(158, { AGENT_P, Bits(0.5f), Bits(0.25f) });
    EXPECT_FLOAT_EQ(100.0f, row->pool[1].value);
    EXPECT_FLOAT_EQ(50.0f, row->pool[1].rate);
    std::vector<AvCall> calls = TakeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_SET_STAT_SERVER, calls[0].call);
    EXPECT_EQ(0u, calls[0].words[0]);
    EXPECT_FLOAT_EQ(0.5f, calls[0].value);

    // A value that is not a number must leave the pool as it was, at 100. If it were stored, it
    // would spread through all later arithmetic on the pool.
    FeedWords(158, { AGENT_P, Bits(NAN), Bits(0.25f) });
    EXPECT_FLOAT_EQ(100.0f, row->pool[1].value);

    charfeed::Value point;
    point.words[0] = Bits(1.0f);
    point.words[1] = Bits(2.0f);
    Feed(165, { Num(AGENT_P), point, Num(0), Num(Bits(1.5f)), Num(8), Num(9), Num(0) });
    calls = TakeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_LAUNCH_PROJECTILE, calls[0].call);
    EXPECT_EQ(8u, calls[0].words[1]);
    EXPECT_FLOAT_EQ(1.5f, calls[0].value);
    Feed(165, { Num(999), point, Num(0), Num(Bits(1.5f)), Num(8), Num(9), Num(0) });
    EXPECT_TRUE(Logged(L"2:Projectile launch of agent 999 dropped"));
    // Sent once for a known agent and once for an unknown one; the single call shows that the
    // second did not reach the views.
    FeedWords(168, { AGENT_P, 1, 2 });
    FeedWords(168, { 999, 1, 2 });
    calls = TakeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_PROJECTILE_ARRIVES, calls[0].call);
}

// 54, 135-137, 162 and 167 hand their fields to the agent views in order; 54 without a
// character view is logged and dropped.
// (72 has no part in the views.)
TEST_F(CharTextTest, ViewValuesReachTheAgentViews) {
    MakeChar(AGENT_P, CHAR_CLASS_MONSTER_BASE + 1);
    if (!AvFindCharView(AGENT_P))
        AvCreateCharView(AGENT_P, CHAR_CLASS_MONSTER_BASE + 1);
    TakeCalls();
    // Message vectors hold floats as raw bits, so each part is converted before it is stored.
    auto vec = [] (float x, float y, float z) {
        charfeed::Value v;
        v.words[0] = Bits(x);
        v.words[1] = Bits(y);
        v.words[2] = Bits(z);
        return v;
    };
    struct Case { uint32_t id; std::vector<charfeed::Value> fed; AvCall call; };
    // In the expected calls one float is kept as the value and the others as bits among the words.
    // For 137, x = 1.5 is the value, and y = 2 and z = 3 follow the 4 as bits.
    const Case cases[] = {
        { 54,  { Num(AGENT_P), Num(5), Num(6) },
               { AV_CALL_CHAR_SET_ATTACK_INTERVAL, AGENT_P, { 5, 6 }, 0, true } },
        { 136, { Num(4) },                                  { AV_CALL_MANNEQUIN_CLEAR, 0, { 4 }, 0, true } },
        { 137, { Num(4), vec(1.5f, 2, 3), vec(4, 5, 0) },
               { AV_CALL_MANNEQUIN_SET_PLACE, 0, { 4, Bits(2), Bits(3) }, 1.5f, true } },
        { 162, { vec(2.5f, 7, 0), Num(3), Num(AGENT_P), Num(11), Num(12), Num(13) },
               { AV_CALL_CREATE_GROUND_EFFECT, 0, { 3, AGENT_P, 11, 12, 13, Bits(7) }, 2.5f, true } },
        { 167, { Num(AGENT_P), Num(1), Num(2) },           { AV_CALL_CHAR_SET_PROFESSIONS, AGENT_P, { 1, 2 }, 0, true } },
    };
    for (const Case & c : cases) {
        Feed(c.id, c.fed);
        const std::vector<AvCall> calls = TakeCalls();
        ASSERT_EQ(1u, calls.size()) << c.id;
        EXPECT_EQ(c.call.call, calls[0].call) << c.id;
        EXPECT_EQ(c.call.agent, calls[0].agent) << c.id;
        // Compares the whole array, so words not listed in a case must be 0. For 137 this means
        // that the second vector does not show up in the recorded call.
        EXPECT_EQ(0, memcmp(c.call.words, calls[0].words, sizeof(c.call.words))) << c.id;
        EXPECT_FLOAT_EQ(c.call.value, calls[0].value) << c.id;
    }
    // 135 needs 18 words: three single fields and then 15 more, numbered 10 to 24. The check
    // covers the three and the first of the 15.
    std::vector<uint32_t> listData = { 1, 2, 3 };
    for (uint32_t i = 0; i < 15; ++i)
        listData.push_back(10 + i);
    FeedWords(135, listData);
    std::vector<AvCall> calls = TakeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((uint32_t)AV_CALL_MANNEQUIN_SET_APPEARANCE, calls[0].call);
    EXPECT_EQ((std::vector<uint32_t> { 1, 2, 3, 10 }), std::vector<uint32_t>(calls[0].words, calls[0].words + 4));

    // NPC has no character view in this test, so the call must not be made and the log names it by
    // its number, 9.
    FeedWords(54, { NPC, 5, 6 });
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(Logged(L"2:Attack interval of agent 9 dropped"));
}

// 224 resets preferences and then posts the second field as data and the first in a
// record; 182 hands its block to the preferences.
TEST_F(CharTextTest, PreferenceResetAndBlock) {
    LoadPrefsOnce();
    // Gives preference 35 a value other than the 20 expected after the reset, so the test would
    // fail if 224 did not reset it.
    PrefSetValue(35, 1);
    struct Capture { static void Post (uint32_t msgId, const void * data) {
        // For 0x10000061 the number is stored in the pointer itself, so data must not be read
        // through. 0x1000005E points to a record in the usual way.
        if (msgId == 0x10000061)
            Out().push_back((uint32_t)(uintptr_t)data);
        else if (msgId == 0x1000005E)
            Out().push_back(*(const uint32_t *)data);
    }
    static std::vector<uint32_t> & Out () { static std::vector<uint32_t> s_out; return s_out; } };
    CharCliSetUiTrace(Capture::Post);
    Capture::Out().clear();
    FeedWords(224, { 3, 1 });
    // The order matters as well as the values: the second field, 1, is posted first, and the 3 in
    // its record comes after it.
    EXPECT_EQ((std::vector<uint32_t> { 1, 3 }), Capture::Out());
    EXPECT_EQ(1u, PrefGetValue(34));
    EXPECT_EQ(20u, PrefGetValue(35));
    for (unsigned pref = 73; pref <= 77; ++pref)
        EXPECT_NE(0u, PrefGetFlag(pref)) << pref;
    // A character block, even one the preferences cannot read, starts the character's
    // window closed: the block reached them.
    PrefSetWindowVisible(93, true);
    charfeed::Value block;
    block.bytes = { 1, 2, 3 };
    Feed(182, { block });
    EXPECT_FALSE(PrefGetWindowVisible(93));
}

//============================================================================
// Fuzz
//============================================================================
TEST_F(CharTextTest, SeededFuzzOfTextAndSignalMessages) {
    // The seed is attached to every failure message, so a failing run can be repeated with the
    // same sequence.
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    RegisterGameRows();
    LoadPrefsOnce();
    // Puts real players and one character in place, so that random ids can sometimes hit something
    // that exists and get past the early checks.
    Players();
    MakeChar(AGENT_P, CHAR_CLASS_PLAYER_BASE + P);
    std::mt19937 rng(seed);
    // Each step picks one of these by its position, so adding, removing or moving an id changes
    // the sequence that a given seed produces.
    static const uint32_t s_ids[] = { 52, 53, 54, 61, 69, 70, 71, 72, 91, 93, 94, 95, 96, 97, 107, 120, 122, 123,
        126, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 148, 151, 152, 153, 158, 159, 162, 165, 166, 167,
        168, 182, 185, 186, 187, 193, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 213, 214, 216,
        217, 224, 225, 226, 248, 250 };
    unsigned kept = 0;
    for (unsigned step = 0; step < 4000; ++step) {
        const uint32_t msgId = s_ids[rng() % (sizeof(s_ids) / sizeof(s_ids[0]))];
        // Malformed messages may be refused, so no single result is checked. The count only makes
        // sure that some were accepted, as a run in which all were refused would test little.
        kept += m_feed->Feed(charfeed::RandomMessage(rng, msgId)) == 1;
        TextRecycleBuffers();
    }
    EXPECT_GT(kept, 0u);
    // Closing messages come at random, so the buffers may hold anything up to their caps at the
    // end, but never more.
    EXPECT_LE(Ctx()->codedText.Count(), CHAR_TEXT_MAX_CHARS);
    EXPECT_LE(Ctx()->accumIntList[0].Count(), CHAR_INT_LIST_MAX);
    EXPECT_LE(Ctx()->accumIntList[1].Count(), CHAR_INT_LIST_MAX);
    EXPECT_LE(Ctx()->noticeRecords.Count(), CHAR_NOTICE_RECORDS_MAX);
}

} // namespace
