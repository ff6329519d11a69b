// The quest log and map knowledge through the real message layer: quests with their
// texts, markers and activation (73-84), notices (78, 108), the completed set (74, 75),
// quest-log missions (172, 188-190); the explored area (138-140), markers (141-145),
// minimap drawings and pings (146, 147), mission bits (149, 150, 154), the focus point
// (103), file requests (106) and sounds (169, 170); what the server may not send, and a
// seeded fuzz of all of them.
#include <cmath>
#include <cstring>
#include <random>
#include "charagents.h"
#include "support/fuzzseed.h"
#include "vd/char/charquest.h"
#include "vd/ui/uimsg.h"

using namespace charagents;

namespace {

using charfeed::List;

const uint32_t Q = 40;                  // a quest
const float INF = INFINITY;

// The trace procedures are plain functions without a context argument, so what they record lives
// in function statics shared by all tests here. The fixture's SetUp empties them.
std::vector<Post> & QuestPosts () {
    static std::vector<Post> s_posts;
    return s_posts;
}

std::vector<uint32_t> & FileRequests () {
    static std::vector<uint32_t> s_files;
    return s_files;
}

// Flattens each request to two entries, the file id and then the flags, so two requested files
// read as four numbers.
void RecordFiles (unsigned count, const uint32_t ids[], unsigned flags) {
    for (unsigned i = 0; i < count; ++i) {
        FileRequests().push_back(ids[i]);
        FileRequests().push_back(flags);
    }
}

// A float's bit pattern, for comparing payload floats exactly as words, infinity included.
uint32_t Word (float f) {
    return Bits(f);
}

// The payload words the tests read: floats as their bits, pointers followed.
void RecordQuestPost (uint32_t msgId, const void * data) {
    Post post = { msgId, {} };
    // Only a view of the argument, not yet a read. For CHAR_UI_MSG_MARKER_CHANGED the argument is
    // the marker id itself and not an address, so words must not be read before the switch has
    // chosen a case.
    const uint32_t * words = (const uint32_t *)data;
    switch (msgId) {
        case CHAR_UI_MSG_QUEST_ADDED:
        case CHAR_UI_MSG_QUEST_DESCRIBED:
        case CHAR_UI_MSG_QUEST_MARKER:
        case CHAR_UI_MSG_QUEST_ACTIVATED:
        case CHAR_UI_MSG_QUEST_MARKED:
            // These five share a layout of seven words: quest, x, y, plane, a zero, map, flags.
            post.words.assign(words, words + 7);
            break;
        case CHAR_UI_MSG_QUEST_REMOVED:
        case CHAR_UI_MSG_QUEST_MISSION_FLAGGED:
        case CHAR_UI_MSG_QUEST_MISSION_RENAMED:
            post.words = { words[0] };
            break;
        case CHAR_UI_MSG_QUEST_COMPLETE:
        case CHAR_UI_MSG_QUEST_COMPLETE_POSTED: {
            const CharCliNoticeView * view = (const CharCliNoticeView *)data;
            post.words = { view->reserved, view->count };
            // With no entries there is nothing to follow, so a single 1 is recorded if the entries
            // pointer is null. An empty notice therefore reads {0, 0, 1}.
            if (view->count)
                post.words.insert(post.words.end(), { view->entries->kind, view->entries->a, view->entries->c,
                    view->entries->b });
            else
                post.words.push_back(view->entries == nullptr);
            break;
        }
        case CHAR_UI_MSG_QUEST_MISSION_ADDED: {
            const CharCliQuestMissionView * view = (const CharCliQuestMissionView *)data;
            // The name is kept as its length only: L"thirty" becomes 6.
            post.words = { view->id, view->value, (uint32_t)wcslen(view->name) };
            break;
        }
        case CHAR_UI_MSG_MARKER_CHANGED:
            post.words = { (uint32_t)(uintptr_t)data };
            break;
        case CHAR_UI_MSG_MINIMAP_DRAW: {
            const CharCliMinimapDrawView * view = (const CharCliMinimapDrawView *)data;
            post.words = { view->drawer, view->value, view->count };
            // Each knot adds two words, x and then y, widened from signed values: -1 is recorded
            // as 0xFFFFFFFF.
            for (unsigned i = 0; i < view->count; ++i)
                post.words.insert(post.words.end(), { (uint32_t)view->knots[i].x, (uint32_t)view->knots[i].y });
            break;
        }
        case CHAR_UI_MSG_MINIMAP_PING:
            post.words.assign(words, words + 3);
            break;
        case CHAR_UI_MSG_MAP_UNLOCKED:
            post.words.assign(words, words + 2);
            break;
        case CHAR_UI_MSG_QUEST_FOCUS:
            post.words.assign(words, words + 4);
            break;
        // Other messages are still recorded, with no words. Tests can count them, as they do for
        // CHAR_UI_MSG_EXPLORED_MARKED and CHAR_UI_MSG_MISSION_BITS, but not read their payload.
        default:
            break;
    }
    QuestPosts().push_back(post);
}

// A vector is one message field of two words, so it must be passed as one Value and not as two Num
// values.
charfeed::Value Vec (float x, float y) {
    charfeed::Value v;
    v.words[0] = Bits(x);
    v.words[1] = Bits(y);
    return v;
}

// The explored area's wire form, built by hand: each band a u16 length and its bytes.
std::vector<uint8_t> Band (const std::vector<uint8_t> & runBytes, int length = -1) {
    const unsigned n = length < 0 ? (unsigned)runBytes.size() : (unsigned)length;
    std::vector<uint8_t> band = { (uint8_t)n, (uint8_t)(n >> 8) };
    band.insert(band.end(), runBytes.begin(), runBytes.end());
    return band;
}

// Cells (x, y) set in a decoded area.
std::vector<std::pair<unsigned, unsigned>> SetCells (const uint32_t * words, unsigned width, unsigned height) {
    std::vector<std::pair<unsigned, unsigned>> cells;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const size_t bit = (size_t)y * width + x;
            if (words[bit / 32] >> (bit % 32) & 1)
                cells.push_back({ x, y });
        }
    return cells;
}

// Feeds hand-made server messages to the client and checks three outlets: the interface posts, the
// file requests and the log. The helpers fix the less interesting fields of a message, so a test
// names only the values it is about.
class CharQuestTest : public CCharAgentsTest {
protected:
    void SetUp () override {
        CCharAgentsTest::SetUp();
        CharCliSetUiTrace(RecordQuestPost);
        CharCliSetFilesProc(RecordFiles);
        // The lists outlive a test, so what an earlier one recorded is dropped here, after the
        // base fixture is up.
        QuestPosts().clear();
        FileRequests().clear();
    }
    void TearDown () override {
        CharCliSetFilesProc(nullptr);
        CCharAgentsTest::TearDown();
    }
    // Checks that exactly one message was consumed, not that it took effect: a message the handler
    // logs and drops passes here as well. The assertion is fatal only to this helper; the calling
    // test runs on.
    void Feed (uint32_t id, const std::vector<charfeed::Value> & values) {
        ASSERT_EQ(1, Msg(id, values)) << id;
    }
    // Fills message 73 in wire order, with plane 2, objective "ob" and extra text "ex" fixed.
    // Tests compare against these constants.
    void Add73 (uint32_t quest, float x, float y, uint32_t map, uint32_t flags, const std::wstring & name,
        uint32_t value = 7) {
        Feed(73, { Num(quest), Vec(x, y), Num(2), Num(map), Num(flags), Text(name), Text(L"ob"), Text(L"ex"),
            Num(value) });
    }
    // Message 80 has no position and no map, which is why a quest it brings has no marker.
    void Add80 (uint32_t quest, uint32_t flags, const std::wstring & name) {
        Feed(80, { Num(quest), Num(flags), Text(name), Text(L"ob"), Text(L"ex"), Num(9) });
    }
    // Messages 77, 81 and 83 share this layout. Plane 3 differs from the 2 sent by Add73, so a
    // test can tell which message last set the marker.
    void Marker (uint32_t id, uint32_t quest, float x, float y, uint32_t map = 12) {
        Feed(id, { Num(quest), Vec(x, y), Num(3), Num(map) });
    }
    // Copies of the recorded posts with this id, oldest first; the record itself is not consumed,
    // so counts add up until QuestPosts is cleared.
    std::vector<Post> Take (uint32_t msgId) {
        std::vector<Post> found;
        for (const Post & post : QuestPosts())
            if (post.msgId == msgId)
                found.push_back(post);
        return found;
    }
    std::vector<uint32_t> Quests () {
        std::vector<uint32_t> ids;
        unsigned cursor = 0;
        for (uint32_t q; (q = CharCliQuestEnum(&cursor)) != CHAR_QUEST_NONE;)
            ids.push_back(q);
        return ids;
    }
    // The explored area sent as 139 and then 138 in chunks of at most 64 words.
    void SendArea (unsigned width, unsigned height, const std::vector<uint8_t> & data, unsigned announced = ~0u) {
        // An announced size may be given that differs from the data, to test how the reception is
        // cut. Empty data sends no 138 at all, which together with 0 announced bytes yields a
        // cleared area.
        if (announced == ~0u)
            announced = (unsigned)data.size();
        Feed(139, { Num(width), Num(height), Num(announced) });
        for (size_t at = 0; at < data.size(); at += 256) {
            std::vector<uint8_t> chunk(data.begin() + at, data.begin() + std::min(data.size(), at + 256));
            // The list field carries whole words, so the last chunk is padded with zeros: 5 bytes
            // become (5 + 3) & ~3 = 8. The announced size tells the receiver where the real data
            // ends.
            chunk.resize((chunk.size() + 3) & ~3u);
            std::vector<uint32_t> words(chunk.size() / 4);
            memcpy(words.data(), chunk.data(), chunk.size());
            Feed(138, { List(words) });
        }
    }
    std::vector<std::pair<unsigned, unsigned>> Explored () {
        unsigned words;
        const uint32_t * bits = CharCliGetMapBits(&words);
        uint32_t dims[2];
        CharCliGetMapDims(dims);
        // Checked before the cells are read, since SetCells trusts the dimensions. The product is
        // taken in 64 bits so that it cannot wrap.
        EXPECT_EQ((uint64_t)dims[0] * dims[1] / 32, words);
        return SetCells(bits, dims[0], dims[1]);
    }
    bool Logged (const std::wstring & text) { return m_log.Saw(text); }
};

//============================================================================
// Quest log
//============================================================================
// 73 adds and activates; 76 describes; 73 again keeps the flags and description but
// takes names, marker and value; 80 takes the marker away; 74 completes and clears.
TEST_F(CharQuestTest, AQuestIsAddedDescribedMarkedAndCompleted) {
    Add73(Q, 10, 20, 12, 0x30, L"first", 5);
    ASSERT_EQ(1u, Take(CHAR_UI_MSG_QUEST_ADDED).size());
    EXPECT_EQ((std::vector<uint32_t> { Q, Word(10), Word(20), 2, 0, 12, 0x30 }), Take(CHAR_UI_MSG_QUEST_ADDED)[0].words);
    uint32_t active, map;
    CharCliPoint marker;
    ASSERT_TRUE(CharCliQuestGetActive(&active, &marker, &map));
    EXPECT_EQ(Q, active);
    EXPECT_EQ(10.0f, marker.x);
    EXPECT_EQ(12u, map);
    CharCliQuestDescription desc;
    EXPECT_FALSE(CharCliQuestGetDescription(Q, &desc));

    Feed(84, { Num(Q), Text(L"early") });           // before the description: nothing
    EXPECT_TRUE(Take(CHAR_UI_MSG_QUEST_DESCRIBED).empty());
    Feed(76, { Num(Q), Text(L"d1"), Text(L"d2") });
    ASSERT_TRUE(CharCliQuestGetDescription(Q, &desc));
    EXPECT_STREQ(L"d1", desc.desc);
    EXPECT_STREQ(L"d2", desc.desc2);
    EXPECT_STREQ(L"ex", desc.extra);
    EXPECT_EQ(5u, desc.value);
    Feed(84, { Num(Q), Text(L"d3") });
    ASSERT_TRUE(CharCliQuestGetDescription(Q, &desc));
    EXPECT_STREQ(L"d3", desc.desc2);
    EXPECT_EQ(2u, Take(CHAR_UI_MSG_QUEST_DESCRIBED).size());

    // The other quest becomes active here, so finding Q active further down shows that 73
    // activates a quest already in the log as well.
    Add73(Q + 1, 1, 1, 3, 0, L"other");
    Add73(Q, 30, 40, 14, 0x8, L"second", 6);        // a known quest again
    CharCliQuestInfo info;
    CharCliQuestGetInfo(Q, &info);
    EXPECT_STREQ(L"second", info.name);
    EXPECT_STREQ(L"ob", info.objective);
    // The first 73 brought 0x30 and the description added 0x1. The second 73 sent 0x8, which
    // reaches the interface but not the stored flags, hence 0x31.
    EXPECT_EQ(0x31u, info.flags) << "flags kept, with the description's bit";
    EXPECT_EQ(0x8u, Take(CHAR_UI_MSG_QUEST_ADDED).back().words[6]) << "the view shows the message's flags";
    ASSERT_TRUE(CharCliQuestGetDescription(Q, &desc));
    EXPECT_EQ(6u, desc.value);
    EXPECT_STREQ(L"d1", desc.desc);
    CharCliQuestGetActive(&active, &marker, &map);
    EXPECT_EQ(Q, active);
    EXPECT_EQ(14u, map);

    Marker(77, Q, 50, 60);
    CharCliQuestGetInfo(Q, &info);
    // The marker message adds 0x2 to the 0x31 from before.
    EXPECT_EQ(0x33u, info.flags);
    EXPECT_EQ((std::vector<uint32_t> { Q, Word(50), Word(60), 3, 0, 12, 0x33 }), Take(CHAR_UI_MSG_QUEST_MARKED)[0].words);
    EXPECT_EQ((std::vector<uint32_t> { Q, Q + 1 }), Quests());

    Feed(74, { Num(Q) });
    EXPECT_TRUE(CharCliIsQuestCompleted(Q));
    EXPECT_EQ((std::vector<uint32_t> { Q + 1 }), Quests());
    // Without an active quest the call returns false but still writes its outputs: quest 0, an
    // infinite marker and CHAR_MAP_NONE. A caller that ignores the result gets these and not stale
    // values.
    EXPECT_FALSE(CharCliQuestGetActive(&active, &marker, &map));
    EXPECT_EQ(0u, active);
    EXPECT_TRUE(std::isinf(marker.x) && std::isinf(marker.y));
    EXPECT_EQ(CHAR_MAP_NONE, map);
    EXPECT_EQ((std::vector<uint32_t> { Q }), Take(CHAR_UI_MSG_QUEST_REMOVED)[0].words);
}

// 80 for the active quest leaves it without a marker; 81 speaks only for the active
// quest; 83 moves and activates; 82 for an absent quest still tells the interface.
TEST_F(CharQuestTest, MarkersFollowTheActiveQuest) {
    Add73(Q, 10, 20, 12, 0, L"q");
    Add80(Q, 0x4, L"q2");
    uint32_t map;
    CharCliPoint marker;
    // Q is still active, so the call succeeds although there is no marker. Success means that a
    // quest is active; the infinite coordinates are what show the marker to be missing.
    ASSERT_TRUE(CharCliQuestGetActive(nullptr, &marker, &map));
    EXPECT_EQ(INF, marker.x);
    EXPECT_EQ(INF, marker.y);
    EXPECT_EQ(CHAR_MAP_NONE, map);
    EXPECT_EQ((std::vector<uint32_t> { Q, Word(INF), Word(INF), 0, 0, CHAR_MAP_NONE, 0x4 }),
        Take(CHAR_UI_MSG_QUEST_ADDED).back().words);

    Add80(Q + 1, 0, L"b");
    // Adding Q + 1 with 80 did not activate it. Q is still the active quest, so this 81 is
    // consumed without a post.
    Marker(81, Q + 1, 5, 6);
    EXPECT_TRUE(Take(CHAR_UI_MSG_QUEST_MARKER).empty());
    Marker(81, Q, 7, 8);
    ASSERT_EQ(1u, Take(CHAR_UI_MSG_QUEST_MARKER).size());
    Marker(83, Q + 1, 9, 10, 20);
    uint32_t active;
    CharCliQuestGetActive(&active, &marker, &map);
    EXPECT_EQ(Q + 1, active);
    EXPECT_EQ(9.0f, marker.x);
    EXPECT_EQ(20u, map);
    EXPECT_EQ(1u, Take(CHAR_UI_MSG_QUEST_ACTIVATED).size());

    Feed(82, { Num(99) });
    EXPECT_EQ((std::vector<uint32_t> { 99 }), Take(CHAR_UI_MSG_QUEST_REMOVED)[0].words);
    // Removing the active quest leaves none active; the remaining quest does not take its place.
    Feed(82, { Num(Q + 1) });
    EXPECT_FALSE(CharCliQuestGetActive(&active, nullptr, nullptr));
    EXPECT_EQ((std::vector<uint32_t> { Q }), Quests());
}

// The notice payload is {0, n, entries} with an entry {4, a, c, b}; all zero: n = 0.
TEST_F(CharQuestTest, NoticesCarryTheirValuesInTheirOrder) {
    // In the first case a, b, c = 1, 2, 3 are recorded as 4, 1, 3, 2, since b comes last in the
    // entry. The second shows that one value other than zero is enough for an entry.
    static const struct Case { uint32_t id, a, b, c, msgId; std::vector<uint32_t> words; } s_cases[] = {
        { 78, 1, 2, 3, CHAR_UI_MSG_QUEST_COMPLETE, { 0, 1, 4, 1, 3, 2 } },
        { 108, 0, 0, 9, CHAR_UI_MSG_QUEST_COMPLETE_POSTED, { 0, 1, 4, 0, 9, 0 } },
        { 78, 0, 0, 0, CHAR_UI_MSG_QUEST_COMPLETE, { 0, 0, 1 } },
    };
    for (const Case & c : s_cases) {
        QuestPosts().clear();
        Feed(c.id, { Num(c.a), Num(c.b), Num(c.c) });
        ASSERT_EQ(1u, Take(c.msgId).size()) << c.id;
        EXPECT_EQ(c.words, Take(c.msgId)[0].words) << c.id << " " << c.a << c.b << c.c;
    }
}

// 75 replaces the set whole; 74 past the kept ids still removes the quest.
TEST_F(CharQuestTest, CompletedQuestsAreReplacedAndCapped) {
    Feed(74, { Num(3) });
    // Quest n is bit n % 32 of word n / 32: 0x1 in word 0 is quest 0, and 0x4 in word 2 is 2 * 32
    // + 2 = 66. Word 0 lacks bit 3, so quest 3 would survive only if the new set were merged with
    // the old.
    Feed(75, { List({ 0x1, 0, 0x4 }) });
    EXPECT_FALSE(CharCliIsQuestCompleted(3));
    EXPECT_TRUE(CharCliIsQuestCompleted(0));
    EXPECT_TRUE(CharCliIsQuestCompleted(66));
    unsigned words;
    CharCliGetCompletedQuests(&words);
    EXPECT_EQ(3u, words);
    // The quest is put in the log first so that its removal can be seen. Its id is past the 2048
    // kept ones, so the set must stay at 3 words instead of growing to reach bit 5000.
    Add80(5000, 0, L"far");
    Feed(74, { Num(5000) });
    EXPECT_TRUE(Logged(L"Quest 5000 completed: ids from 2048 on are not kept"));
    EXPECT_FALSE(CharCliIsQuestCompleted(5000));
    EXPECT_TRUE(Quests().empty());
    CharCliGetCompletedQuests(&words);
    EXPECT_EQ(3u, words);
}

// What names a quest the server never made is logged and dropped; so is 80 with the
// description's flag.
TEST_F(CharQuestTest, MessagesForAbsentQuestsAreDropped) {
    // One real quest stands in the log, so the end of the test can show that the dropped messages
    // neither touched it nor created another.
    Add80(Q, 0, L"q");
    QuestPosts().clear();
    Feed(76, { Num(7), Text(L"a"), Text(L"b") });
    EXPECT_TRUE(Logged(L"Quest message 76 dropped: quest 7 is not in the log"));
    for (uint32_t id : { 77u, 81u, 83u }) {
        Marker(id, 7, 1, 1);
        EXPECT_TRUE(Logged(L"Quest message " + std::to_wstring(id) + L" dropped")) << id;
    }
    Feed(84, { Num(7), Text(L"x") });
    EXPECT_TRUE(Logged(L"Quest message 84 dropped"));
    Add80(8, CHAR_CHALLENGE_FLAG_DESC_FILLED, L"bad");
    EXPECT_TRUE(Logged(L"Quest message 80 dropped: quest 8 arrives with the description flag"));
    EXPECT_TRUE(QuestPosts().empty());
    EXPECT_EQ((std::vector<uint32_t> { Q }), Quests());
}

// 188 inserts once by id; 189 flags, 190 renames, neither for an absent mission; 172
// empties the list and forgets the last reported position.
TEST_F(CharQuestTest, QuestLogMissionsAndTheMapReset) {
    Feed(188, { Num(30), Num(1), Text(L"thirty") });
    Feed(188, { Num(10), Num(2), Text(L"ten") });
    // A second 188 for the same id changes nothing: name and value stay those of the first, and no
    // post is made.
    Feed(188, { Num(30), Num(5), Text(L"again") });
    EXPECT_EQ(2u, Take(CHAR_UI_MSG_QUEST_MISSION_ADDED).size());
    EXPECT_EQ((std::vector<uint32_t> { 30, 1, 6 }), Take(CHAR_UI_MSG_QUEST_MISSION_ADDED)[0].words);
    unsigned cursor = 0;
    // The missions come out by rising id although 30 was inserted before 10.
    EXPECT_EQ(10u, CharCliQuestMissionEnum(&cursor));
    EXPECT_EQ(30u, CharCliQuestMissionEnum(&cursor));
    EXPECT_EQ(CHAR_QUEST_NONE, CharCliQuestMissionEnum(&cursor));
    CharCliQuestMissionView view;
    CharCliQuestMissionGetInfo(30, &view);
    EXPECT_STREQ(L"thirty", view.name);
    EXPECT_EQ(1u, view.value);

    Feed(189, { Num(30) });
    Feed(190, { Num(10), Text(L"TEN") });
    // Mission 11 does not exist. Both messages are consumed, but the counts below stay at one
    // flagged and one renamed.
    Feed(189, { Num(11) });
    Feed(190, { Num(11), Text(L"none") });
    EXPECT_EQ((std::vector<uint32_t> { 30 }), Take(CHAR_UI_MSG_QUEST_MISSION_FLAGGED)[0].words);
    EXPECT_EQ(1u, Take(CHAR_UI_MSG_QUEST_MISSION_FLAGGED).size());
    EXPECT_EQ(1u, Take(CHAR_UI_MSG_QUEST_MISSION_RENAMED).size());
    CharCliQuestMissionGetInfo(30, &view);
    // Flagging took the value from 1 to 3, so the flag shares the word with the value that 188
    // brought.
    EXPECT_EQ(3u, view.value);
    CharCliQuestMissionGetInfo(10, &view);
    EXPECT_STREQ(L"TEN", view.name);

    // A finite position is planted so that the reset to infinity and plane 0 can be told from a
    // value that was never set.
    Ctx()->lastSentPos = CharCliPoint { 1, 2, 3, 4 };
    Add80(Q, 0, L"q");
    Feed(172, {});
    EXPECT_EQ(0u, Ctx()->questLogMissions.Count());
    EXPECT_TRUE(std::isinf(Ctx()->lastSentPos.x));
    EXPECT_EQ(0u, Ctx()->lastSentPos.plane);
    EXPECT_EQ(1u, Take(UI_MSG_AGENT_INIT_REPORTING).size());
    EXPECT_EQ((std::vector<uint32_t> { Q }), Quests()) << "the quest log survives";
}

//============================================================================
// Explored area
//============================================================================
TEST(CharExplored, BandsDecodeRunByRun) {
    typedef std::vector<std::pair<unsigned, unsigned>> Ranges;     // set bits [first, last)
    // The first band sets cells 0 to 31 and then ends, far short of its 512 cells. The second must
    // still begin at row 16, cell 512, because a band's place depends on its number and not on
    // where the runs before it stopped.
    const auto twoBands = [] (const std::vector<uint8_t> & second) {
        std::vector<uint8_t> d = Band({ 0, 31 });
        d.insert(d.end(), second.begin(), second.end());
        return d;
    };
    // Runs alternate between clear and set, starting with clear. A byte of 255 adds to the run and
    // continues it; a smaller byte ends it. Runs after the first are one cell longer than their
    // bytes: 10, 20 means 10 clear and 21 set, cells 10 to 30. A word is stored only when filled,
    // so a band that stops there sets nothing. In the same way 255, 255, 3, 31 sets 513 to 544,
    // but cell 544 lies in an unfilled word and is lost.
    static const struct Case {
        const char *         name;
        unsigned             width, height;
        std::vector<uint8_t> data;
        Ranges               set;
    } s_cases[] = {
        { "64 x 16 band", 64, 16, Band({ 10, 20, 255, 255, 255, 227 }), { { 10, 31 } } },
        { "the band cut after its second byte", 64, 16, Band({ 10, 20 }), {} },
        { "the cut by the buffer's end", 64, 16, Band({ 10, 20 }, 6), {} },
        { "a first run of 255 255 3 is 513", 1024, 16, Band({ 255, 255, 3, 31 }), { { 513, 544 } } },
        { "a later run of 255 255 3 is 514", 1024, 16, Band({ 0, 255, 255, 3 }), { { 0, 512 } } },
        { "runs past the band's words are ignored", 32, 16, Band({ 0, 255, 255, 0, 40, 7 }), { { 0, 511 } } },
        { "bands of 16 rows each", 32, 32, twoBands(Band({ 32, 31 })), { { 0, 32 }, { 544, 576 } } },
        { "a second band shorter than its length", 32, 32, twoBands({ 7 }), { { 0, 32 } } },
        { "no data", 32, 16, {}, {} },
        { "a height short of a band", 32, 15, Band({ 0, 31 }), {} },
    };
    for (const Case & c : s_cases) {
        // One word more than the area needs serves as a guard behind it.
        std::vector<uint32_t> words(c.width / 32 * c.height + 1, 0);
        words.back() = 0xDEADBEEF;                  // past the end: never touched
        CharCliExploredDecode(c.data.data(), c.data.size(), c.width, c.height, words.data());
        EXPECT_EQ(0xDEADBEEFu, words.back()) << c.name;
        std::vector<std::pair<unsigned, unsigned>> expect;
        for (const auto & range : c.set)
            for (unsigned bit = range.first; bit < range.second; ++bit)
                expect.push_back({ bit % c.width, bit / c.width });
        EXPECT_EQ(expect, SetCells(words.data(), c.width, c.height)) << c.name;
    }
}

// 139 sizes the reception, 138 fills it in chunks (cut at the announced size), and a
// full buffer is decoded; 0 bytes decodes at once to a cleared area.
TEST_F(CharQuestTest, TheExploredAreaArrivesInChunks) {
    std::vector<uint8_t> data = Band({ 10, 20, 255, 255, 255, 227 });
    for (unsigned i = 0; i < 200; ++i)              // long enough for several chunks
        data.push_back(0);
    // Only 8 bytes are announced, the length and six runs, while 208 are sent. The zeros behind
    // must not reach the decoder or start another reception.
    SendArea(64, 16, data, 8);
    std::vector<std::pair<unsigned, unsigned>> expect;
    // The second run sets 20 + 1 cells after the 10 clear ones, so x runs from 10 to 30 in row 0.
    for (unsigned x = 10; x < 31; ++x)
        expect.push_back({ x, 0 });
    EXPECT_EQ(expect, Explored());
    EXPECT_EQ(0u, Ctx()->accumMapInitData.Count());

    // Long data over many chunks: every second row of 16 set in a 64 x 64 area.
    std::vector<uint8_t> bands;
    for (unsigned band = 0; band < 4; ++band) {
        // Each band has 16 runs of exactly one row. The first is written as 64 since it gets no
        // extra cell; the others are 63 + 1. Clear comes first, so the odd rows are set: 8 rows a
        // band and 32 in all.
        std::vector<uint8_t> runs(16, 63);          // 64 cells a run: later runs are one longer
        runs[0] = 64;
        std::vector<uint8_t> b = Band(runs);
        bands.insert(bands.end(), b.begin(), b.end());
    }
    Feed(139, { Num(64), Num(64), Num((uint32_t)bands.size()) });
    std::vector<uint32_t> words((bands.size() + 3) / 4);
    memcpy(words.data(), bands.data(), bands.size());
    // 72 bytes are 18 words, sent as 5, 5, 5 and 3. A band takes 18 bytes, so chunk borders fall
    // inside bands and the data must be joined before it is decoded.
    for (size_t at = 0; at < words.size(); at += 5)
        Feed(138, { List(std::vector<uint32_t>(words.begin() + at, words.begin() + std::min(words.size(), at + 5))) });
    const auto cells = Explored();
    ASSERT_EQ(64u * 32, cells.size());
    EXPECT_EQ(std::make_pair(0u, 1u), cells.front());
    EXPECT_EQ(std::make_pair(63u, 63u), cells.back());

    // The old area had cells set. With 0 bytes announced no 138 will follow, so the new size and
    // the clearing must both take effect on 139 itself.
    Feed(139, { Num(96), Num(48), Num(0) });
    EXPECT_TRUE(Explored().empty());
    unsigned count;
    CharCliGetMapBits(&count);
    EXPECT_EQ(96u / 32 * 48, count);
}

// What no area may be is refused at the start; data without a reception is dropped.
TEST_F(CharQuestTest, ImpossibleExploredAreasAreRefused) {
    // A full area is stored first, so any refused message that changed it would show in the count.
    // Four bytes of 255 and a 3 make 1020 + 3 + 1 = 1024 cells.
    SendArea(64, 16, Band({ 0, 255, 255, 255, 255, 3 }));     // all 1024 cells set
    // Each case fails on another ground. 0xFFFFFFE0 is a multiple of 32, so it passes the width
    // rule and must fall to the size rule. 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and
    // would look like an empty area. The last has a fine size but an absurd byte count.
    static const struct Case { uint32_t width, height, bytes; const wchar_t * log; } s_cases[] = {
        { 33, 16, 4, L"Explored area dropped: width 33 is not a multiple of 32" },
        { 0xFFFFFFE0, 0xFFFFFFFF, 4, L"Explored area dropped: 4294967264 x 4294967295 cells" },
        { 65536, 65536, 4, L"Explored area dropped: 65536 x 65536 cells" },
        { 64, 16, 0x7FFFFFFF, L"Explored area dropped: 2147483647 bytes announced" },
    };
    for (const Case & c : s_cases) {
        Feed(139, { Num(c.width), Num(c.height), Num(c.bytes) });
        EXPECT_TRUE(Logged(c.log)) << c.width;
        EXPECT_EQ(0u, Ctx()->accumMapInitData.Count());
        // The refusal leaves no reception open, so the chunk that follows has nowhere to go and
        // must be dropped as well, instead of being added to some earlier buffer.
        Feed(138, { List({ 0x12345678 }) });
        EXPECT_TRUE(Logged(L"Explored area data dropped: no reception under way"));
        EXPECT_EQ(64u * 16, Explored().size()) << "the last area stays";
    }
}

// 140 marks the 3 x 3 cells around a cell, clipped to the area.
TEST_F(CharQuestTest, MarksCoverThreeByThreeClipped) {
    typedef std::vector<std::pair<unsigned, unsigned>> Cells;
    Feed(140, { Num(1), Num(1) });
    EXPECT_TRUE(Take(CHAR_UI_MSG_EXPLORED_MARKED).empty()) << "no area yet";
    // The cells are listed row by row, as Explored returns them. (63, 5) must not spill into
    // column 0 of the next row, and (31, 31) spans two words, with x = 31 and 32, while its lower
    // row falls outside the height of 32.
    static const struct Case { uint32_t x, y; Cells cells; } s_cases[] = {
        { 0, 0, { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } } },
        { 63, 5, { { 62, 4 }, { 63, 4 }, { 62, 5 }, { 63, 5 }, { 62, 6 }, { 63, 6 } } },
        { 31, 31, { { 30, 30 }, { 31, 30 }, { 32, 30 }, { 30, 31 }, { 31, 31 }, { 32, 31 } } },
        { 5, 10, { { 4, 9 }, { 5, 9 }, { 6, 9 }, { 4, 10 }, { 5, 10 }, { 6, 10 }, { 4, 11 }, { 5, 11 }, { 6, 11 } } },
    };
    for (const Case & c : s_cases) {
        // An empty area of 0 bytes clears the marks of the case before.
        SendArea(64, 32, {}, 0);
        QuestPosts().clear();
        Feed(140, { Num(c.x), Num(c.y) });
        EXPECT_EQ(c.cells, Explored()) << c.x << "," << c.y;
        EXPECT_EQ(1u, Take(CHAR_UI_MSG_EXPLORED_MARKED).size());
    }
    // 64 is the first column outside. A centre outside the area is refused whole, not clipped,
    // even though its neighbour at x = 63 would be inside.
    Feed(140, { Num(64), Num(0) });
    EXPECT_TRUE(Logged(L"Explored mark dropped: cell (64, 0) outside 64 x 32"));
}

//============================================================================
// Markers, minimap, mission bits, the focus point, files and sounds
//============================================================================
TEST_F(CharQuestTest, MarkersAreNumberedRows) {
    // The table is indexed by marker id, so adding marker 3 makes rows 0 to 3, and rows 0 to 2
    // stay empty.
    Feed(141, { Num(3), Vec(1.5f, 2.5f), Num(4), Num(5), Num(6), Num(7), Text(L"m") });
    EXPECT_EQ((std::vector<uint32_t> { 3 }), Take(CHAR_UI_MSG_MARKER_CHANGED)[0].words);
    CharCliMarkerView view;
    ASSERT_TRUE(CharCliMarkerGet(3, &view));
    EXPECT_EQ(3u, view.markerId);
    EXPECT_EQ(1.5f, view.x);
    EXPECT_EQ(2.5f, view.y);
    EXPECT_EQ((std::vector<uint32_t> { 4, 0, 5, 6, 7 }),
        (std::vector<uint32_t> { view.plane, view.reserved, view.kind, view.param1, view.param2 }));
    EXPECT_STREQ(L"m", view.name);
    Feed(144, { Num(3), Num(9) });
    Feed(145, { Num(3), Num(10) });
    CharCliMarkerGet(3, &view);
    EXPECT_EQ(9u, view.kind);
    EXPECT_EQ(10u, view.param2);

    QuestPosts().clear();
    for (uint32_t id : { 143u, 144u, 145u }) {     // beyond the table and an empty row
        // Id 50 lies beyond the four rows and id 2 is a row never filled. Both must be ignored
        // without a post and without the table growing. Message 143 carries only the id, hence the
        // two shapes.
        Feed(id, id == 143 ? std::vector<charfeed::Value> { Num(50) } : std::vector<charfeed::Value> { Num(50), Num(1) });
        Feed(id, id == 143 ? std::vector<charfeed::Value> { Num(2) } : std::vector<charfeed::Value> { Num(2), Num(1) });
    }
    EXPECT_TRUE(QuestPosts().empty());
    EXPECT_FALSE(CharCliMarkerGet(2, &view));
    // A failed lookup also clears the view, so the values of marker 3 read earlier do not linger
    // in it.
    EXPECT_EQ(0u, view.markerId);

    Feed(141, { Num(1), Vec(0, 0), Num(0), Num(0), Num(0), Num(0), Text(L"one") });
    unsigned cursor = 0;
    std::vector<uint32_t> ids;
    while (CharCliMarkerEnum(&cursor, &view))
        ids.push_back(view.markerId);
    EXPECT_EQ((std::vector<uint32_t> { 1, 3 }), ids);
    Feed(143, { Num(3) });
    EXPECT_FALSE(CharCliMarkerGet(3, &view));

    // Id 0 is no marker, and CHAR_MARKER_LIMIT is the first id too large. The biggest id would
    // wrap to 0 if the table were sized as id + 1.
    for (uint32_t id : { 0u, CHAR_MARKER_LIMIT, 0xFFFFFFFFu }) {
        Feed(141, { Num(id), Vec(0, 0), Num(0), Num(0), Num(0), Num(0), Text(L"x") });
        EXPECT_TRUE(Logged(L"Marker " + std::to_wstring(id) + L" dropped")) << id;
    }
    // Still rows 0 to 3: removing marker 3 emptied its row without shrinking the table, and the
    // refused ids added nothing.
    EXPECT_EQ(4u, Ctx()->markers.Count());
}

// Knots and pings carry signed 16-bit halves: x low, y high.
TEST_F(CharQuestTest, MinimapDrawingsAndPingsSplitSignedHalves) {
    // 0xFFFF0001 has the low half 1 and the high half 0xFFFF, so the knot is (1, -1). 0x7FFF8000
    // gives (-32768, 32767), the two ends of the range. The leading 7, 8, 2 are the drawer, the
    // value and the knot count.
    Feed(146, { Num(7), Num(8), List({ 0xFFFF0001, 0x7FFF8000 }) });
    EXPECT_EQ((std::vector<uint32_t> { 7, 8, 2, 1, (uint32_t)-1, (uint32_t)-32768, 32767 }),
        Take(CHAR_UI_MSG_MINIMAP_DRAW)[0].words);
    // The low half 0xFFFE is -2 and the high half is 5. Without sign extension x would read 65534.
    Feed(147, { Num(0x0005FFFE), Num(3) });
    EXPECT_EQ((std::vector<uint32_t> { (uint32_t)-2, 5, 3 }), Take(CHAR_UI_MSG_MINIMAP_PING)[0].words);
    Feed(103, { Vec(4, 5), Num(6) });
    EXPECT_EQ((std::vector<uint32_t> { Word(4), Word(5), 6, 0 }), Take(CHAR_UI_MSG_QUEST_FOCUS)[0].words);
    CharCliPoint focus;
    CharCliGetQuestMarker(&focus);
    EXPECT_EQ(5.0f, focus.y);
}

TEST_F(CharQuestTest, MissionBitsComeInPairs) {
    std::vector<uint32_t> set1(28, 0);
    // Bit 1 of word 3 is 3 * 32 + 1 = 97.
    set1[3] = 0x2;                                  // map 97
    Feed(149, { List({ 0x1 }), List(set1), List({ 0, 0, 0, 0x2 }), List({}), List({ 0x80 }) });
    EXPECT_EQ(1u, Take(CHAR_UI_MSG_MISSION_BITS).size());
    // In a pair's result the first set counts 2 and the second 1: map 0 is only in set 0 and gives
    // 2, map 97 is in set 1 and gives 1. Map 900 lies past the 28 words (896 bits) and reads as 0.
    // Map 7 is only in set 4, which neither pair shows.
    static const struct Case { uint32_t map; unsigned pair01, pair23; } s_cases[] = {
        { 0, 2, 0 }, { 97, 1, 2 }, { 900, 0, 0 }, { 7, 0, 0 },
    };
    for (const Case & c : s_cases) {
        EXPECT_EQ(c.pair01, CharCliTestMissionBits01(c.map)) << c.map;
        EXPECT_EQ(c.pair23, CharCliTestMissionBits23(c.map)) << c.map;
    }
    unsigned words;
    CharCliGetMissionBits4(&words);
    EXPECT_EQ(1u, words);

    Feed(150, { Num(97), Num(0x1) });               // set 0 on, set 1 off
    // Set 1 held map 97 before, and the result went from 1 to 2: message 150 writes both bits of
    // the pair and does not just add to them.
    EXPECT_EQ(2u, CharCliTestMissionBits01(97));
    // 0x4 picks the pair of sets 2 and 3, and the low two bits are their new values. Set 3 arrived
    // empty, so the 3 read back shows that it grows to hold map 97.
    Feed(150, { Num(97), Num(0x4 | 0x3) });
    EXPECT_EQ(3u, CharCliTestMissionBits23(97));
    Feed(154, { Num(300), Num(9) });
    EXPECT_EQ((std::vector<uint32_t> { 300, 9 }), Take(CHAR_UI_MSG_MAP_UNLOCKED)[0].words);
    // Set 4 came with a single word, 32 maps, so the unlock had to extend it to reach bit 300.
    EXPECT_TRUE(Ctx()->missionBits[4].Test(300));
    // One post for 149 and one for each 150. Message 154 announces itself with
    // CHAR_UI_MSG_MAP_UNLOCKED instead.
    EXPECT_EQ(3u, Take(CHAR_UI_MSG_MISSION_BITS).size());

    QuestPosts().clear();
    // Map 877 would still fit the 28 words sent earlier, so the refusal rests on the map limit and
    // not on the size of the set.
    Feed(150, { Num(877), Num(0x3) });
    Feed(154, { Num(0xFFFF), Num(1) });
    EXPECT_TRUE(Logged(L"Mission bits message 150 dropped: map 877"));
    EXPECT_TRUE(Logged(L"Mission bits message 154 dropped: map 65535"));
    EXPECT_TRUE(QuestPosts().empty());
    EXPECT_FALSE(Ctx()->missionBits[0].Test(877));
}

// 106 asks for a file once; 169 keeps only sounds that play (none here: the null
// device), so the reset has only live handles to stop; 170 plays on the agent's view.
TEST_F(CharQuestTest, FilesAndSounds) {
    Feed(106, { Num(0x1234) });
    Feed(106, { Num(0x1234) });
    Feed(106, { Num(0x99) });
    // Id and flags alternate, so the second request for 0x1234 left no trace.
    EXPECT_EQ((std::vector<uint32_t> { 0x1234, 0x14, 0x99, 0x14 }), FileRequests());

    for (int i = 0; i < 3; ++i)
        Feed(169, { Vec(10, 10), Num(0), Num(0x2000 + i) });
    EXPECT_EQ(0u, Ctx()->sounds.Count());
    // Resets after sounds were refused by the null device. Had their dead handles been kept, the
    // reset would try to stop them here.
    CharCliContextReset();

    // The context is empty after the reset, so agent 9 is made only now. Agent 77 never exists,
    // and its sound must produce no call.
    MakeChar(9, CHAR_CLASS_PLAYER_BASE + 1);
    Feed(170, { Num(9), Num(0x2000) });
    Feed(170, { Num(77), Num(0x2000) });            // no view
    const std::vector<AvCall> calls = TakeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_PLAY_SOUND, calls[0].call);
    EXPECT_EQ(9u, calls[0].agent);
    EXPECT_EQ(4u, calls[0].words[0]);
    EXPECT_NE(0u, wcslen(AvCallsGetSound()));
    Feed(106, { Num(0) });
    Feed(169, { Vec(10, 10), Num(0), Num(0) });
    Feed(170, { Num(9), Num(0xFFFFFFFF) });
    EXPECT_TRUE(Logged(L"Message 106 dropped: file id 0"));
    EXPECT_TRUE(Logged(L"Message 169 dropped: file id 0"));
    EXPECT_TRUE(Logged(L"Message 170 dropped: file id 4294967295"));
    // Refused ids reach neither the view nor the file procedure: no call is recorded, and the
    // requests stay at the four numbers from before.
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(4u, FileRequests().size());
}

//============================================================================
// Fuzz
//============================================================================
TEST_F(CharQuestTest, SeededFuzzOfQuestAndMapMessages) {
    // The seed goes into the trace, so a failure prints the value needed to repeat the run.
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    RegisterGameRows();
    std::mt19937 rng(seed);
    static const uint32_t s_ids[] = { 73, 74, 75, 76, 77, 78, 80, 81, 82, 83, 84, 103, 106, 108, 138, 139, 140, 141,
        143, 144, 145, 146, 147, 149, 150, 154, 169, 170, 172, 188, 189, 190 };
    unsigned kept = 0;
    for (unsigned step = 0; step < 3000; ++step) {
        // Now and then a plausible area start, so that chunks and marks meet a reception.
        if (step % 50 == 0) {
            const uint32_t width = 32 * (1 + rng() % 8), height = rng() % 70;
            // Msg is called directly and its result ignored, because Feed's assertion would fail
            // when an earlier cut message has swallowed part of this one.
            Msg(139, { Num(width), Num(height), Num(rng() % 600) });     // after a cut message: may be refused
        }
        const uint32_t msgId = s_ids[rng() % (sizeof(s_ids) / sizeof(s_ids[0]))];
        // Counts the messages that were consumed whole, so the check after the loop can tell a
        // real run from one in which the layer refused everything.
        kept += m_feed->Feed(charfeed::RandomMessage(rng, msgId)) == 1;
        if (step % 11 == 0) {
            unsigned cursor = 0;
            // Reading each listed quest in between catches an enumerator and a lookup that
            // disagree, which the totals at the end would not show.
            for (uint32_t q; (q = CharCliQuestEnum(&cursor)) != CHAR_QUEST_NONE;) {
                CharCliQuestInfo info;
                CharCliQuestGetInfo(q, &info);
            }
        }
    }
    EXPECT_GT(kept, 0u);
    // These limits hold after any sequence of messages: 64 words are the 2048 quest ids that are
    // kept, and the area's words still match its dimensions even if the last reception was left
    // half done.
    EXPECT_LE(Ctx()->challengeSortArray.Count(), CHAR_QUEST_MAX);
    EXPECT_LE(Ctx()->markers.Count(), CHAR_MARKER_LIMIT);
    EXPECT_LE(Ctx()->completedQuests.WordCount(), 64u);
    uint32_t dims[2];
    CharCliGetMapDims(dims);
    unsigned words;
    CharCliGetMapBits(&words);
    EXPECT_EQ((uint64_t)dims[0] * dims[1] / 32, words);
    CharCliContextReset();
}

// Seeded random explored areas, sizes and bands included, never write outside their words.
TEST(CharExplored, SeededFuzzStaysInBounds) {
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    for (unsigned step = 0; step < 2000; ++step) {
        // Width 0, height 0 and heights that are not a multiple of 16 are all in range, so areas
        // without a single full band are tried as well.
        const unsigned width = 32 * (rng() % 5), height = rng() % 80;
        std::vector<uint8_t> data(rng() % 300);
        // At least a third of the bytes are 255, so long continued runs that overshoot the band
        // come up often; evenly random bytes would seldom chain them.
        for (uint8_t & byte : data)
            byte = rng() % 3 ? (uint8_t)rng() : 255;
        if (data.size() >= 2 && rng() % 2) {        // a band length that runs past the data
            data[0] = (uint8_t)rng();
            // The high byte stays below 4, so the length is at most 1023 against fewer than 300
            // bytes of data: often too long, sometimes still fitting.
            data[1] = (uint8_t)(rng() % 4);
        }
        // Four guard words follow the area, so a write a little past the end is caught even if it
        // skips the first one. They also keep the buffer from being empty when width or height is
        // 0.
        std::vector<uint32_t> words((size_t)width / 32 * height + 4, 0);
        for (unsigned i = 0; i < 4; ++i)
            words[words.size() - 1 - i] = 0xA5A5A5A5;
        CharCliExploredDecode(data.data(), data.size(), width, height, words.data());
        for (unsigned i = 0; i < 4; ++i)
            ASSERT_EQ(0xA5A5A5A5u, words[words.size() - 1 - i]) << width << " x " << height;
    }
}

} // namespace
