// The skill trainer and the unlock pages over the recording driver, opened the way the
// server opens them (character client dialog messages) and fed the lists, hero records,
// statistics and results the character and account clients post. Requests are read from
// the character client's send trace.
#include "vd/ui/uitest.h"
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frameservice.h"
#include "vd/account/accountcli.h"
#include "vd/account/accountlocal.h"
#include "vd/char/charlocal.h"
#include "vd/char/charskill.h"
#include "vd/char/charstats.h"
#include "vd/const/constlocal.h"
#include "vd/const/constskill.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/controls/gmctlsklist.h"
#include "support/charplayers.h"
#include "vd/ui/game/vendor/vnlocal.h"
#include "vd/ui/game/controls/sklistpick.h"

using namespace uitest;

namespace vnunlocktest {

// OWN_AGENT goes both into PLAYER's row and into m_me, so the two have to agree. MERCHANT is the
// one word that follows 197 when a dialog is opened.
const uint32_t PLAYER = 1, OWN_AGENT = 21, MERCHANT = 40;
// BACKPACK_ITEM is described as an item of type bag before the BACKPACK bag that names it is
// posted.
const uint32_t INV = itemfeed::INVENTORY, EQUIP_BAG = itemfeed::EQUIP_BAG, BACKPACK = 11, BACKPACK_ITEM = 90;
// HOST_CODE is a child code under the root, WINDOW_CODE one under the host. HostProc and Page()
// must use the same WINDOW_CODE, or Page() finds no window.
const uint32_t HOST_CODE = 962, WINDOW_CODE = 1;
// Indexes the mission table as well as being the context's map id: SetUp saves this row and
// TearDown writes it back, so a test may change its flags and type freely.
const uint32_t MAP = 5;
// Trainer children.
const uint32_t LS_ACCEPT = 0, LS_BOX = 2, LS_LIST = 3, LS_COST = 4;
// Skill unlock children.
const uint32_t US_UNLOCK = 1, US_BOX = 3, US_LIST = 4, US_PRICE = 6;
// Codes of the item page's button and refusal box. The page's list, detail and price are reached
// through the VN_UNLOCK_ITEM_CHILD names instead.
const uint32_t ITEM_UNLOCK = 1, ITEM_BOX = 3;

// Every record sent since the last TakeSent, oldest first, one line each. The send trace is a
// plain function pointer, so its record has to live outside the fixture.
std::vector<std::string> s_sent;

// Turns a sent record into its 32-bit words in decimal, parted by single spaces: the words 65 and
// 0x0A000064 become "65 167772260". Bytes after the last whole word are left out. The words are
// copied out with memcpy because the record comes as untyped bytes.
void OnCharSend (const void * record, unsigned bytes) {
    std::ostringstream line;
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        memcpy(&word, (const uint8_t *)record + i, 4);
        line << (i ? " " : "") << word;
    }
    s_sent.push_back(line.str());
}

// Hands over the record and leaves it empty, so each call sees only what was sent since the one
// before. Tests also call it just to drop a request they have already checked elsewhere.
std::vector<std::string> TakeSent () {
    std::vector<std::string> sent;
    sent.swap(s_sent);
    return sent;
}

// The line OnCharSend makes of a dialog answer. The high byte of the answer tells the pages apart:
// 0x0A for the trainer, 0x0E for heroes, 0x0F for items and 0x10 for skill unlocks. The low bits
// carry what was picked.
std::string Answer (uint32_t answer) {
    return "65 " + std::to_string(answer);
}

// Delivers a server message as if it had been received: the first word is looked up among the
// client's receive definitions and the matching dispatch gets all the words. The list must hold at
// least that first word. Callers assert a result of 1, so the -1 for an unknown command fails the
// test.
int CharMsg (std::vector<uint32_t> words) {
    unsigned count;
    const MsgDef * defs = CharMsgRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == words[0])
            return defs[i].dispatch(words.data(), nullptr);
    return -1;
}

// Stands in for the game view: each dialog post opens a window of its own.
uint32_t HostProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The host subscribes as it is created; dialog posts are broadcasts, and without this none
    // would open a window.
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSubscribeMsg(hdr.frameId, CHAR_UI_MSG_DIALOG);
    else if (hdr.msgId == CHAR_UI_MSG_DIALOG && data) {
        // The earlier window goes first, so that WINDOW_CODE names one child and Page() finds the
        // page of the latest post. Frame ids taken from the old page are dead after this.
        if (const FrameId old = FrameGetChild(hdr.frameId, WINDOW_CODE))
            FrameDestroy(old);
        // The window is given its size before the service is added, so the page is built inside a
        // window that already has room. The dialog's own data is passed on untouched as the
        // service to add.
        const FrameId window = FrameCreate(hdr.frameId, 0, WINDOW_CODE, VnFrameTabsProc, nullptr, L"Vendor");
        FrameSetRect(window, { 0, 0 }, { 600, 500 });
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, data, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Base of all page tests: it sets up a player with an inventory, a controlled character and a host
// that opens vendor windows, and offers helpers in three groups. Some feed client state (Gold,
// Stat, Skill), some open a page (OpenTrainer, OpenPlain), and the rest act on the page or read it
// back. Tests that change the mission table, the skill table or HERO's row need no clean-up of
// their own.
class UnlockTest : public UiTest {
protected:
    // The order matters: the item client is reset before the inventory is posted, the map row is
    // saved before a test can alter it, and the controlled character is in place before any page
    // can open. The send trace starts last and the record is emptied, so a test begins with
    // nothing sent.
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ItemCliReset();
        missiontest::Context().playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        missiontest::Context().mapId = MAP;
        m_savedMap = ConstTablesGet().missions[MAP];
        CharCliPlayerRow(PLAYER)->agent = OWN_AGENT;
        itemfeed::Inventory(INV);
        itemfeed::DescribeDetail(BACKPACK_ITEM, Summary(ITEM_TYPE_BAG));
        itemfeed::Bag(INV, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 80, BACKPACK_ITEM);
        m_me = new CharCliCharacter(OWN_AGENT, 0);
        CharCliGetContext()->playerControlledChar = m_me;
        m_host = FrameCreate(Root(), 0, HOST_CODE, HostProc, nullptr, nullptr);
        FrameSetRect(m_host, { 0, 0 }, { 800, 600 });
        CharMsgSetSendTrace(OnCharSend);
        s_sent.clear();
    }
    // Undoes SetUp with the tables first. The trace is taken off before the windows go, so nothing
    // sent while they close reaches s_sent. The host is destroyed while the character still
    // exists, and the context's pointer to the character is cleared before the character is
    // deleted.
    void TearDown () override {
        for (const ConstSkill & row : m_savedSkills)
            ConstSkillStandIn(row);
        ConstTablesGet().missions[MAP] = m_savedMap;
        ConstTablesGet().chars.heroes[HERO] = m_savedHero;
        CharMsgSetSendTrace(nullptr);
        FrameDestroy(m_host);
        CharCliGetContext()->playerControlledChar = nullptr;
        delete m_me;
        ItemCliReset();
        AccountCliReset();
        CharCliContextReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    static itemfeed::Summary Summary (uint32_t type, uint32_t flags = 0) {
        itemfeed::Summary s;
        s.fileWord = 100;
        s.type = type;
        s.flags = flags;
        return s;
    }
    // Brings the gold on hand to the given sum by posting the difference: 323 adds, 338 takes
    // away. From 90, Gold(89) posts 338 with 1, and Gold(90) then posts 323 with 1. An equal sum
    // posts nothing, so no page hears of it. A failed ASSERT in this or another helper leaves only
    // the helper; the test itself runs on.
    static void Gold (uint32_t onHand) {
        const uint32_t hand = ItemCliGetGold();
        if (onHand != hand) {
            ASSERT_EQ(1, itemfeed::Words({ onHand > hand ? 323u : 338u, INV, onHand > hand ? onHand - hand : hand - onHand }));
        }
    }
    // Sets both the current and the reported value, then tells the pages which statistic changed.
    // The broadcast goes out even when the value is the same, so Stat can also be used just to
    // make a page look again.
    static void Stat (unsigned stat, uint32_t value) {
        CharCliContext * c = CharCliGetContext();
        c->stat[stat].current = c->stat[stat].reported = value;
        FrameBroadcastMsg(CHAR_UI_MSG_STAT, (void *)(uintptr_t)stat, nullptr);
    }
    // A skill row of the table for this test: its flags and linked skill.
    void Skill (uint32_t skill, uint32_t flags, uint32_t linked = SKILLS) {
        // The row is saved on each call and TearDown puts the rows back in the same order, so a
        // test stands in each skill once.
        m_savedSkills.push_back(ConstSkillGetData(skill));
        ConstSkill row = ConstSkillEmptyRow(skill);
        row.flags = flags;
        row.linkedSkill = linked;
        row.nameText = 1000 + skill;
        ConstSkillStandIn(row);
    }
    // The trainer's offers: 204 {10} with the values ahead, the top bit the second word.
    static void OpenTrainer (std::vector<uint32_t> offers) {
        // The order is fixed: 197 names the merchant, the offers go into dialog list 0, and only
        // then does 204 open the trainer. 204 carries nothing but the transaction, so the offers
        // have to be waiting by then.
        ASSERT_EQ(1, CharMsg({ 197, MERCHANT }));
        CharCliDialogIntList(0, (unsigned)offers.size(), offers.data());
        ASSERT_EQ(1, CharMsg({ 204, CHAR_TRANSACTION_LEARN_SKILL }));
    }
    // Opens a page with 196, which names the service but brings no list. Pages opened this way
    // start empty until Heroes, Items or Lists post theirs.
    static void OpenPlain (uint32_t kind) {
        ASSERT_EQ(1, CharMsg({ 197, MERCHANT }));
        ASSERT_EQ(1, CharMsg({ 196, kind, 0 }));
    }
    // Looks the page up afresh through the host's current window and its pages control. It gives 0
    // when no window is open. Call it again after every reopening, since each dialog post replaces
    // the window.
    FrameId Page () const {
        FrameId page = 0;
        if (const FrameId window = FrameGetChild(m_host, WINDOW_CODE))
            FrameSendMsg(FrameGetChild(window, VN_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE, (void *)0, &page);
        return page;
    }
    // Sends the page the notification a clicked button would send, without asking the button. A
    // disabled button therefore does not stop it, which lets a test show that the page itself
    // refuses a second request.
    static void Click (FrameId page, uint32_t code) {
        FrameNotifyMsg notify = { FrameGetChild(page, code), code, CTLBTN_NOTIFY_CLICKED, 0, 0, 0 };
        FrameMsgSend(FrameFromPublicId(page), FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
    }
    static bool Enabled (FrameId page, uint32_t code) {
        return FrameIsEnabled(FrameGetChild(page, code));
    }
    static bool Shown (FrameId page, uint32_t code) {
        return FrameIsShown(FrameGetChild(page, code));
    }
    // Posts a service's result the way the character client does. The two words live on this
    // function's stack, so they are good only for the length of the broadcast.
    static void Result (uint32_t msgId, uint32_t service, uint32_t reason = 0) {
        const uint32_t words[2] = { service, reason };
        FrameBroadcastMsg(msgId, (void *)words, nullptr);
    }
    // A skill list's entry of a skill: its copies and, once selected, its flags.
    static uint32_t Copies (FrameId list, uint32_t skill) {
        // Starts at 0, so a skill the list does not hold reads as no copies.
        uint32_t copies = 0;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, (void *)(uintptr_t)skill, &copies);
        return copies;
    }
    // The player picks the skill: the page hears it from the list.
    static SkillListEntry SelectSkill (FrameId list, uint32_t skill) {
        return sklistpick::PickAndRead(list, skill);
    }
    // Reads a multi-line text control as its coded string, markup included, which is what lets a
    // test count warning tags. An empty array has no first character to point at, so it becomes an
    // empty string.
    static std::wstring Coded (FrameId text) {
        TArray<wchar_t> coded;
        FrameSendMsg(text, CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? coded.Ptr() : L"";
    }
    // The same for a static text control, which is read through CtlTextGetCodedText rather than by
    // message. Its result is compared with strings from TextEncode or TextFromId, not with
    // displayed words.
    static std::wstring StaticCoded (FrameId text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? coded.Ptr() : L"";
    }
    static uint32_t ColorOf (FrameId text) {
        uint32_t color = 0;
        FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        return color;
    }
    // Counts the places where the part starts. The search moves on by one character, so
    // overlapping matches count too: "aa" is found twice in "aaa".
    static size_t Count (const std::wstring & text, const wchar_t part[]) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    static const uint32_t HERO = 12;
    FrameId                  m_host = 0;
    CharCliCharacter *       m_me = nullptr;
    // The rows that Skill replaced, in the order of its calls.
    std::vector<ConstSkill>  m_savedSkills;
    ConstMissionClientData   m_savedMap = {};
    // Copied as the fixture is constructed, which is before any SetUp runs. HeroUnlockTest can
    // therefore overwrite the row in its SetUp and the base TearDown still has the real one.
    ConstHeroClientData      m_savedHero = ConstTablesGet().chars.heroes[HERO];
};

//===========================================================================
// Skill trainer
//===========================================================================
TEST(VendorUnlockRulesTest, TheTrainersGoldFollowsTheSkillsBoughtAndStopsAtTheLastPrice) {
    // The price is looked up by skills bought less points left, statistic 14 minus statistic 13: 5
    // - 1 gives index 4 and 90 gold. 20 - 0 and 30 - 2 both cost 1000, the last price. 0 - 3 wraps
    // to 4294967293 and must also stop there rather than read beyond the table.
    CharCliContext * c = CharCliGetContext();
    const struct { uint32_t bought, points, price; } cases[] = {
        { 0, 0, 50 }, { 5, 1, 90 }, { 20, 0, 1000 }, { 30, 2, 1000 },
        { 0, 3, 1000 },     // more points than skills bought: the unsigned difference is past the table
    };
    for (const auto & t : cases) {
        // Only the reported values are set, so the case also shows that the price comes from them
        // and not from the current ones.
        c->stat[14].reported = t.bought;
        c->stat[13].reported = t.points;
        EXPECT_EQ(t.price, VnSkillPrice()) << t.bought << " - " << t.points;
    }
    // There is no fixture here to clean up, so the statistics are reset by hand for the tests that
    // follow.
    CharCliContextReset();
}

// Walks one purchase from offer to delivery. The flags read from the list are 0 for a skill on
// sale, 3 for a known one and 4 for an offer with its top bit set. The purchase is ended by the
// arrival of the very skill that was bought.
TEST_F(UnlockTest, TheTrainerMarksKnownSkillsSellsForAPointAndGoldAndWaitsForTheSkill) {
    Skill(100, 0);
    Skill(101, 0);
    Skill(102, 0);
    Skill(103, SKILLFLAG_MULTI_SLOT);
    // Both bits are set before the trainer opens. Skill 101 comes out as known, while 103 does
    // not, because its multi-slot flag overrides the learned bit.
    CharCliGetContext()->skillInventory.learned.Set(101);
    CharCliGetContext()->skillInventory.learned.Set(103);
    Stat(14, 5);
    Stat(13, 1);            // price table index 4: 90 gold
    Gold(90);
    // Skill ids past the table and 0 are the server's mistakes: skipped.
    OpenTrainer({ 100, 101, 0x80000000u | 102, 103, 5000, 0 });
    const FrameId page = Page(), list = FrameGetChild(page, LS_LIST);
    ASSERT_TRUE(list);
    EXPECT_EQ(0u, SelectSkill(list, 100).flags);
    EXPECT_EQ(3u, SelectSkill(list, 101).flags) << "known";
    EXPECT_EQ(4u, SelectSkill(list, 102).flags) << "the offer's second word";
    EXPECT_EQ(0u, SelectSkill(list, 103).flags) << "a skill that takes more than one slot is never known";
    // Picks the known skill again so that the next check is about it: gold and a point are both
    // there, and only its being known keeps Accept off.
    EXPECT_EQ(3u, SelectSkill(list, 101).flags);
    EXPECT_FALSE(Enabled(page, LS_ACCEPT));

    // Gold exactly the price, a skill point: no warning, Accept enabled.
    SelectSkill(list, 100);
    EXPECT_TRUE(Enabled(page, LS_ACCEPT));
    EXPECT_EQ(0u, Count(Coded(FrameGetChild(page, LS_COST)), L"<c=@Warning>"));
    Click(page, LS_ACCEPT);
    // Skill 100 under the trainer's high byte, 0x0A000064. Comparing the whole list shows that
    // exactly one request was sent.
    EXPECT_EQ(std::vector<std::string>{ Answer(0x0A000000 | 100) }, TakeSent());
    EXPECT_FALSE(Enabled(page, LS_ACCEPT));
    Click(page, LS_ACCEPT);
    EXPECT_TRUE(TakeSent().empty()) << "one purchase at a time";

    // Another skill added ends nothing; the skill bought is marked known and ends it.
    const CharCliSkillCopiesAdded other = { 102, 0, -1 };
    FrameBroadcastMsg(CHAR_UI_MSG_SKILL_COPIES_ADDED, (void *)&other, nullptr);
    // Skill 102 goes from 4 to 3: a skill that arrives is marked known whether or not it was the
    // one bought.
    EXPECT_EQ(3u, SelectSkill(list, 102).flags);
    SelectSkill(list, 100);
    // Skill 100 is on sale and affordable again here, so a disabled Accept can only mean that its
    // purchase is still pending.
    EXPECT_FALSE(Enabled(page, LS_ACCEPT));
    Stat(13, 0);
    const CharCliSkillCopiesAdded bought = { 100, 0, -1 };
    FrameBroadcastMsg(CHAR_UI_MSG_SKILL_COPIES_ADDED, (void *)&bought, nullptr);
    EXPECT_EQ(3u, SelectSkill(list, 100).flags);
    // The list marks its existing entry; a second copy here would mean the skill had been added
    // beside the offer.
    EXPECT_EQ(1u, Copies(list, 100));
}

// Takes the two needs in turn, the point and then the gold, each with the other one met, so the
// single warning tag counted can only belong to the one that falls short.
TEST_F(UnlockTest, TheTrainersWarningsFollowThePointsAndTheGold) {
    Skill(100, 0);
    Stat(14, 4);
    Stat(13, 0);            // price table index 4: 90 gold
    Gold(90);
    OpenTrainer({ 100 });
    const FrameId page = Page(), list = FrameGetChild(page, LS_LIST);
    SelectSkill(list, 100);
    // No skill point: the point in warning markup, Accept disabled.
    EXPECT_EQ(1u, Count(Coded(FrameGetChild(page, LS_COST)), L"<c=@Warning>"));
    EXPECT_FALSE(Enabled(page, LS_ACCEPT));
    // A point (price index 4 still: 5 - 1), one gold short: the gold warned, disabled.
    Stat(14, 5);
    Stat(13, 1);
    // The skill is not picked again from here on. The new cost text and the state of Accept have
    // to follow from the statistic and gold messages alone.
    Gold(89);
    EXPECT_EQ(1u, Count(Coded(FrameGetChild(page, LS_COST)), L"<c=@Warning>"));
    EXPECT_FALSE(Enabled(page, LS_ACCEPT));
    Gold(90);
    EXPECT_TRUE(Enabled(page, LS_ACCEPT));
    EXPECT_EQ(0u, Count(Coded(FrameGetChild(page, LS_COST)), L"<c=@Warning>"));
}

// Two kinds of link are told apart. A plain link changes what is listed, so 110 appears as 111. A
// deck link changes only what is sent, so 112 stays in the list and 113 goes out in the answer.
TEST_F(UnlockTest, TheTrainerShowsLinkedSkillsOnLinkedMapsAndIgnoresSkillThree) {
    Skill(3, 0);
    Skill(110, 0, 111);                         // shown as 111 on linked maps
    Skill(111, 0);
    Skill(112, SKILLFLAG_DECK_LINKED, 113);     // shown as itself, bought as 113
    Skill(113, 0);
    Stat(13, 1);
    Gold(1000);
    // Set before the trainer opens, because the offers are mapped as they are listed.
    ConstTablesGet().missions[MAP].flags |= VN_MAP_FLAG_LINKED_SKILLS;
    OpenTrainer({ 3, 110, 112 });
    const FrameId page = Page(), list = FrameGetChild(page, LS_LIST);
    // Offer 110 must be gone under its own id, not listed next to 111.
    EXPECT_EQ(0u, Copies(list, 110));
    EXPECT_EQ(1u, Copies(list, 111));
    EXPECT_EQ(1u, Copies(list, 112));
    SelectSkill(list, 112);
    Click(page, LS_ACCEPT);
    // The pick was 112, yet the answer carries its linked skill, 0x0A000071.
    EXPECT_EQ(std::vector<std::string>{ Answer(0x0A000000 | 113) }, TakeSent());
    // The skill reported as added is mapped as the list shows it.
    const CharCliSkillCopiesAdded linked = { 110, 0, -1 };
    FrameBroadcastMsg(CHAR_UI_MSG_SKILL_COPIES_ADDED, (void *)&linked, nullptr);
    EXPECT_EQ(3u, SelectSkill(list, 111).flags);
    // Skill 3 reported as added never changes the list.
    const CharCliSkillCopiesAdded three = { 3, 0, -1 };
    FrameBroadcastMsg(CHAR_UI_MSG_SKILL_COPIES_ADDED, (void *)&three, nullptr);
    EXPECT_EQ(0u, SelectSkill(list, 3).flags);

    // Map type 4 links as well; a plain map does not.
    ConstTablesGet().missions[MAP].flags &= ~VN_MAP_FLAG_LINKED_SKILLS;
    // With the flag cleared and the map type still plain, a skill is shown as itself. The next
    // lines leave the flag off and change only the type, so the type alone is seen to be enough.
    EXPECT_EQ(110u, VnSkillShown(110));
    ConstTablesGet().missions[MAP].mapType = VN_MAP_TYPE_LINKED_SKILLS;
    EXPECT_EQ(111u, VnSkillShown(110));
    EXPECT_EQ(113u, VnSkillSent(112));
    // Before a map is known (a trainer opened at once on entry) no map row is read.
    missiontest::Context().mapId = MISSIONS;
    // MISSIONS is one past the last map id, so the mapping has to check the id before it reads a
    // row. It then falls back to the skill itself.
    EXPECT_EQ(110u, VnSkillShown(110));
    OpenTrainer({ 110 });
    // The page is fetched anew: opening the second trainer destroyed the window that the earlier
    // page and list ids belonged to.
    EXPECT_EQ(1u, Copies(FrameGetChild(Page(), LS_LIST), 110));
}

// A refusal shows its box whether or not a purchase is pending, and a second refusal replaces the
// box instead of stacking another.
TEST_F(UnlockTest, EveryTrainerRefusalShowsOneBoxAndAnUnknownOfferListShowsNone) {
    Skill(100, 0);
    Stat(13, 1);
    Gold(1000);
    OpenTrainer({ 100 });
    const FrameId page = Page(), list = FrameGetChild(page, LS_LIST);
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_LEARN_SKILL, 8);
    // Kept only to compare ids. A different frame under the same code after the next refusal shows
    // that the box was made again.
    const FrameId first = FrameGetChild(page, LS_BOX);
    EXPECT_TRUE(first) << "shown with nothing pending";
    SelectSkill(list, 100);
    Click(page, LS_ACCEPT);
    TakeSent();
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_LEARN_SKILL, 8);
    EXPECT_TRUE(FrameGetChild(page, LS_BOX));
    EXPECT_NE(first, FrameGetChild(page, LS_BOX)) << "the earlier box replaced";
    EXPECT_TRUE(Enabled(page, LS_ACCEPT)) << "the purchase ended";
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_BUY, 8);

    // A trainer opened with a post that carries no offers lists nothing.
    OpenPlain(CHAR_TRANSACTION_LEARN_SKILL);
    // Skill 100 was offered by the trainer before this one, so a count of 0 also shows that the
    // old offers are not carried over.
    EXPECT_EQ(0u, Copies(FrameGetChild(Page(), LS_LIST), 100));
}

//===========================================================================
// Hero unlocks
//===========================================================================
class HeroUnlockTest : public UnlockTest {
protected:
    // Gives the two heroes known prices, 3000 and 6000, and the player 3000 points in statistic
    // 11: just enough for HERO and too little for OTHER. OTHER's row is saved here because the
    // base fixture keeps only HERO's.
    void SetUp () override {
        UnlockTest::SetUp();
        m_savedOther = ConstTablesGet().chars.heroes[OTHER];
        ConstTablesGet().chars.heroes[HERO] = { HERO, 3000, 0, 5012, 5112, 5212 };
        ConstTablesGet().chars.heroes[OTHER] = { OTHER, 6000, 0, 5013, 5113, 5213 };
        Stat(11, 3000);
    }
    void TearDown () override {
        ConstTablesGet().chars.heroes[OTHER] = m_savedOther;
        UnlockTest::TearDown();
    }
    // The merchant's hero list as the character client posts it: 30-word records.
    static void Heroes (std::vector<std::pair<uint32_t, bool>> heroes) {
        // The extra word keeps the vector from being empty, so data() points at storage even for a
        // list of no heroes. All the words not set below stay 0.
        std::vector<uint32_t> records(heroes.size() * VN_HERO_RECORD_WORDS + 1);
        for (size_t i = 0; i < heroes.size(); ++i) {
            uint32_t * record = &records[i * VN_HERO_RECORD_WORDS];
            record[VN_HERO_RECORD_ID] = heroes[i].first;
            record[VN_HERO_RECORD_PROFESSION] = 2;
            record[VN_HERO_RECORD_FLAGS] = heroes[i].second ? VN_HERO_FLAG_UNLOCKED : 0;
        }
        const CharCliEntryList list = { 1, (uint32_t)heroes.size(), records.data() };
        FrameBroadcastMsg(CHAR_UI_MSG_ENTRY_LIST, (void *)&list, nullptr);
    }
    FrameId HeroList () const { return FrameGetChild(Page(), VN_HERO_CHILD_LIST); }
    // The entries sit three levels down: the hero list holds a view, the view a page, and that
    // page is the frame list whose items are keyed by hero id. Starting from Page() each time
    // keeps these helpers valid after the window is reopened.
    FrameId Entries () const { return CtlViewGetPage(FrameGetChild(HeroList(), VN_HERO_LIST_CHILD_VIEW)); }
    // Gives 0 for a hero that is not listed, which the tests use to show that an id was skipped.
    FrameId Entry (uint32_t hero) const { return CtlFrameListGetItemFrameId(Entries(), hero); }
    FrameId EntryPrice (uint32_t hero) const { return FrameGetChild(Entry(hero), VN_HERO_ENTRY_CHILD_PRICE); }
    void SelectHero (uint32_t hero) const { CtlFrameListSelect(Entries(), hero); }
    FrameId Price () const { return FrameGetChild(Page(), VN_HERO_CHILD_PRICE); }

    static const uint32_t OTHER = 13;
    ConstHeroClientData m_savedOther = {};
};

// An owned hero shows text 1076 in grey where its price would stand, and picking it names the hero
// in the page's price line with Unlock off.
TEST_F(HeroUnlockTest, AnOwnedHeroIsGreyAndCannotBeUnlockedAndUnknownHeroesAreSkipped) {
    OpenPlain(CHAR_TRANSACTION_UNLOCK_HERO);
    EXPECT_FALSE(Shown(Page(), VN_HERO_CHILD_PRICE)) << "nothing selected";
    // Five records, of which two are to be listed. 0, CONST_HEROES and 0xFFFFFFFF try both ends of
    // the id range, and the last does so with the unlocked flag set.
    Heroes({ { HERO, true }, { OTHER, false }, { 0, false }, { CONST_HEROES, false }, { 0xFFFFFFFF, true } });
    EXPECT_TRUE(Entry(HERO));
    EXPECT_TRUE(Entry(OTHER));
    EXPECT_FALSE(Entry(CONST_HEROES));
    EXPECT_EQ(std::wstring(TextFromId(1076)), StaticCoded(EntryPrice(HERO)));
    EXPECT_EQ(0xFFA0A0A0u, ColorOf(EntryPrice(HERO)));
    EXPECT_EQ(std::wstring(TextEncode(4, 1, 6000, 0)), StaticCoded(EntryPrice(OTHER)));
    SelectHero(HERO);
    EXPECT_TRUE(Shown(Page(), VN_HERO_CHILD_PRICE));
    EXPECT_EQ(std::wstring(TextEncode(54559, 10, TextFromId(5012), 0)), StaticCoded(Price()));
    EXPECT_FALSE(Enabled(Page(), VN_HERO_CHILD_UNLOCK));
    // A second list adds none twice, and marks a listed hero it owns.
    Heroes({ { OTHER, true } });
    // The entry showed 6000 before. The second list turned that into the owned text in place,
    // without a new selection.
    EXPECT_EQ(std::wstring(TextFromId(1076)), StaticCoded(EntryPrice(OTHER)));
    SelectHero(OTHER);
    EXPECT_FALSE(Enabled(Page(), VN_HERO_CHILD_UNLOCK));
}

// Follows one unlock through refusal, retry and success, after trying the price at its edge: 2999
// points against 3000 turn both price texts red and Unlock off, and 3000 turn them back.
TEST_F(HeroUnlockTest, PointsBelowThePriceTurnThePriceRedAndAnUnlockWaitsForItsResult) {
    OpenPlain(CHAR_TRANSACTION_UNLOCK_HERO);
    Heroes({ { HERO, false }, { OTHER, false } });
    SelectHero(HERO);
    EXPECT_TRUE(Enabled(Page(), VN_HERO_CHILD_UNLOCK));
    EXPECT_EQ(std::wstring(TextEncode(54516, 1, 3000, 0)), StaticCoded(Price()));
    EXPECT_EQ(0xFFF0F0F0u, ColorOf(Price()));
    Stat(11, 2999);
    EXPECT_EQ(0xFFFC423Bu, ColorOf(Price()));
    EXPECT_EQ(0xFFFC423Bu, ColorOf(EntryPrice(HERO)));
    EXPECT_FALSE(Enabled(Page(), VN_HERO_CHILD_UNLOCK));
    Stat(11, 3000);
    EXPECT_EQ(0xFFF0F0F0u, ColorOf(EntryPrice(HERO)));

    // A success with nothing pending changes nothing.
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_UNLOCK_HERO);
    // Nothing was asked for yet, so the entry must still show its price. A page that trusted any
    // success would mark the selected hero as owned.
    EXPECT_EQ(std::wstring(TextEncode(4, 1, 3000, 0)), StaticCoded(EntryPrice(HERO)));
    // Refused: the box, and the button back.
    Click(Page(), VN_HERO_CHILD_UNLOCK);
    EXPECT_EQ(std::vector<std::string>{ Answer(0x0E000000 | HERO) }, TakeSent());
    EXPECT_FALSE(Enabled(Page(), VN_HERO_CHILD_UNLOCK));
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_UNLOCK_ITEM, 3);
    // The result is for the item service, so this page neither shows a box nor ends its own
    // request.
    EXPECT_FALSE(FrameGetChild(Page(), VN_HERO_CHILD_BOX)) << "another service's result";
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_UNLOCK_HERO, 3);
    EXPECT_TRUE(FrameGetChild(Page(), VN_HERO_CHILD_BOX));
    EXPECT_TRUE(Enabled(Page(), VN_HERO_CHILD_UNLOCK));
    // Done: the hero owned, its entry grey, the button off.
    Click(Page(), VN_HERO_CHILD_UNLOCK);
    TakeSent();
    // The result names only the service and no hero; the page has to remember which unlock it was
    // waiting for.
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_UNLOCK_HERO);
    EXPECT_EQ(std::wstring(TextFromId(1076)), StaticCoded(EntryPrice(HERO)));
    EXPECT_EQ(std::wstring(TextEncode(54559, 10, TextFromId(5012), 0)), StaticCoded(Price()));
    EXPECT_FALSE(Enabled(Page(), VN_HERO_CHILD_UNLOCK));
    // An activated entry presses Unlock only as the button would.
    const FrameNotifyMsg activate = { Entry(HERO), HERO, VN_HERO_ENTRY_NOTIFY_ACTIVATE, HERO, 0, 0 };
    FrameNotifyMsg outer = { Entries(), VN_HERO_LIST_CHILD_VIEW, CTL_FLIST_NOTIFY_ITEM, (uintptr_t)&activate, 0, 0 };
    FrameMsgSend(FrameFromPublicId(HeroList()), FRAME_MSG_CHILD_NOTIFY, &outer, nullptr);
    // The hero is owned by now and the button is off, so activating its entry sends no answer.
    EXPECT_TRUE(TakeSent().empty());
}

// An answer the character client cannot send (no controlled character) leaves nothing
// pending: the page does not wait for a result that cannot come.
TEST_F(HeroUnlockTest, AnUnlockThatIsNotSentLeavesTheButtonOn) {
    OpenPlain(CHAR_TRANSACTION_UNLOCK_HERO);
    Heroes({ { HERO, false } });
    SelectHero(HERO);
    // The character is missing only while the click is handled and is put back at once, so that
    // the second click below can send.
    CharCliGetContext()->playerControlledChar = nullptr;
    Click(Page(), VN_HERO_CHILD_UNLOCK);
    CharCliGetContext()->playerControlledChar = m_me;
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(Enabled(Page(), VN_HERO_CHILD_UNLOCK));
    Click(Page(), VN_HERO_CHILD_UNLOCK);
    // The second click goes out as the first request would have, which shows that the page was not
    // left waiting after the failed one.
    EXPECT_EQ(std::vector<std::string>{ Answer(0x0E000000 | HERO) }, TakeSent());
}

TEST_F(HeroUnlockTest, TheDetailShowsOnlyWhenTheListIsTwiceItsHeight) {
    // The pane measures 150 units: shown in a list of 300, hidden in one of 299.
    const FrameId list = FrameCreate(m_host, 0, 50, VnUnlockHeroListProc, nullptr, nullptr);
    // Only the first word is given, and the rest are 0, so the hero is listed without the unlocked
    // flag. A hero has to be selected for the detail to have anything to show.
    uint32_t record[VN_HERO_RECORD_WORDS] = { HERO };
    FrameSendMsg(list, VN_HERO_LIST_MSG_ADD, record, nullptr);
    CtlFrameListSelect(CtlViewGetPage(FrameGetChild(list, VN_HERO_LIST_CHILD_VIEW)), HERO);
    const FrameId detail = FrameGetChild(list, VN_HERO_LIST_CHILD_DETAIL);
    // One unit under twice the detail's height. The layout is done in the turn that follows, so
    // visibility is read only after it.
    FrameSetRect(list, { 0, 0 }, { 300, 299 });
    Turn();
    EXPECT_FALSE(FrameIsShown(detail));
    FrameSetRect(list, { 0, 0 }, { 300, 300 });
    Turn();
    EXPECT_TRUE(FrameIsShown(detail));
}

// Escape closes the window under the mouse: the hovered entry hears the mouse leave after
// its children are gone.
TEST_F(HeroUnlockTest, ClosingTheWindowWithTheMouseOverAnEntry) {
    // The entry must be hovered for real, so the mouse is moved by a raised event and not by a
    // message sent to the frame.
    OpenPlain(CHAR_TRANSACTION_UNLOCK_HERO);
    Heroes({ { HERO, false }, { OTHER, false } });
    SelectHero(HERO);
    Turn();
    const FrameId entry = Entry(HERO);
    FramePointF position, middle;
    FrameSizeF size, root;
    FrameGetRects(entry, &position, &size, nullptr, nullptr);
    // The entry's position is relative to its parent, so its middle is mapped from there to the
    // root. Mouse events carry fractions of the root's size, hence the divisions below.
    FrameMapPointBetween(&middle, FrameGetParent(entry), { position.x + size.w / 2, position.y + size.h / 2 }, 0);
    FrameGetRootSize(&root);
    const EventMouseData mouse = { EVENT_BUTTON_NONE, 0, middle.x / root.w, middle.y / root.h, 0, 0 };
    Raise(EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
    Turn();
    // Stops the test here if the entry is not under the mouse, since closing the window would then
    // prove nothing.
    ASSERT_EQ(entry, FrameGetMouseFrame());
    FrameClose(FrameGetChild(m_host, WINDOW_CODE));
    Turn();
    EXPECT_FALSE(FrameGetChild(m_host, WINDOW_CODE));
}

// An entry's price stands on its name's line: the name centres its one line in the row,
// and the price (a single line from the top of its box) is placed to match, in any
// row height.
TEST_F(HeroUnlockTest, AnEntrysPriceStandsOnItsNamesLine) {
    OpenPlain(CHAR_TRANSACTION_UNLOCK_HERO);
    Heroes({ { HERO, false } });
    Turn();
    FramePointF namePos = {}, pricePos = {};
    FrameSizeF nameSize = {}, priceSize = {}, line = {};
    FrameGetRects(FrameGetChild(Entry(HERO), VN_HERO_ENTRY_CHILD_NAME), &namePos, &nameSize, nullptr, nullptr);
    FrameGetRects(EntryPrice(HERO), &pricePos, &priceSize, nullptr, nullptr);
    // Measures the price at the width it really has, with the height left at 0, to get the height
    // of its text rather than of its box.
    FrameMeasure(EntryPrice(HERO), &line, { priceSize.w, 0 });
    ASSERT_GT(line.h, 0);
    // Positions run up from the entry's lower edge: the price's line hangs from the top of
    // its box, the name's sits in the middle of its own.
    EXPECT_NEAR(namePos.y + nameSize.h / 2, pricePos.y + priceSize.h - line.h / 2, 0.5f)
        << "name " << namePos.y << " + " << nameSize.h << ", price " << pricePos.y << " + " << priceSize.h
        << ", line " << line.h;
}

//===========================================================================
// Item and skill unlocks
//===========================================================================
TEST(VendorUnlockRulesTest, TheSummaryGoesFirstThenTheDetailWhenTheListIsShort) {
    // The list is to keep at least 60 units on the item page and 250 on the skill page. 160 - 50 -
    // 50 leaves 60, so both parts stay. 159 leaves 59, the summary goes and the list gets 109.
    // With 100, even the detail alone would leave 50, so that goes too. On the skill page 300 - 50
    // is just enough and 299 - 50 is not. A height of -1 marks a part that is not placed.
    const struct { float room, summary, detail; bool items; bool showSummary, showDetail; float list; } cases[] = {
        { 160, 50, 50, true, true, true, 60 },
        { 159, 50, 50, true, false, true, 109 },      // 59 left: the summary goes
        { 100, 50, 50, true, false, false, 100 },     // then the detail
        { 100, -1, -1, true, false, false, 100 },     // neither placed
        { 300, 50, -1, false, true, false, 250 },     // 250 on the skill page: kept
        { 299, 50, -1, false, false, false, 299 },
    };
    for (const auto & t : cases) {
        const VnUnlockFit fit = VnUnlockFitList(t.room, t.summary, t.detail, t.items);
        EXPECT_EQ(t.showSummary, fit.summary) << t.room;
        EXPECT_EQ(t.showDetail, fit.detail) << t.room;
        EXPECT_EQ(t.list, fit.list) << t.room;
    }
}

// Adds made-up components and the item page's nested lists. Items are grouped by key, and each
// group holds a header as child 0 and its own item list as child 1.
class ItemUnlockTest : public UnlockTest {
protected:
    // A component: its unlock cost (modifier 614) and the item type it upgrades (603).
    static void Component (uint32_t item, uint32_t cost, uint32_t target) {
        // A code holds the modifier number from bit 20 up and its value below. Target 27 gives
        // 0x25B01B00 and a cost of 500 gives 0x266001F4. A cost of 0 adds no 614 code at all,
        // which is how the tests make a component that is already unlocked.
        std::vector<uint32_t> codes = { 603u << 20 | target << 8 };
        if (cost)
            codes.push_back(614u << 20 | cost);
        itemfeed::DescribeDetail(item, Summary(ITEM_TYPE_UPGRADE), 1, L"", codes);
    }
    static void Items (std::vector<uint32_t> items) {
        // As with the trainer, the list goes in first, since 133 carries only the transaction that
        // the list belongs to.
        CharCliDialogIntList(0, (unsigned)items.size(), items.data());
        ASSERT_EQ(1, CharMsg({ 133, CHAR_TRANSACTION_UNLOCK_ITEM }));
    }
    FrameId Groups () const { return CtlViewGetPage(FrameGetChild(Page(), VN_UNLOCK_ITEM_CHILD_LIST)); }
    FrameId Group (uint32_t key) const { return CtlFrameListGetItemFrameId(Groups(), key); }
    FrameId GroupList (uint32_t key) const { return FrameGetChild(Group(key), 1); }
    void SelectItem (uint32_t key, uint32_t item) const { CtlFrameListSelect(GroupList(key), item); }
    // Walks the group's list from its first entry to its last and returns the items in display
    // order, so order as well as membership can be compared. Item 0 marks the end: next is set to
    // 0 before each step and stays so when there is no entry after.
    std::vector<uint32_t> Listed (uint32_t key) const {
        std::vector<uint32_t> items;
        uint32_t item = 0;
        CtlFrameListGetRelativeItem(GroupList(key), CTL_FLIST_REL_FIRST, 0, nullptr, &item);
        while (item) {
            items.push_back(item);
            uint32_t next = 0;
            CtlFrameListGetRelativeItem(GroupList(key), CTL_FLIST_REL_AFTER, item, nullptr, &next);
            item = next;
        }
        return items;
    }
};

// Each item stands for one case: 301 is unlocked, 302 and 303 have a price of different kinds, 304
// has a cost but no kind of price, 305 is not an upgrade and 9999 was never described. Only the
// first four are listed.
TEST_F(ItemUnlockTest, UnlockedItemsAreTaggedFreeUnlocksNeedNoPointsAndNonComponentsAreSkipped) {
    Component(301, 0, 0);           // unlocked
    Component(302, 500, 0);         // any item type: cost kind 0
    Component(303, 500, 27);        // a component's type: cost kind 1
    Component(304, 500, 3);         // a type without a price
    itemfeed::DescribeDetail(305, Summary(2));      // no component
    Stat(11, 0);
    OpenPlain(CHAR_TRANSACTION_UNLOCK_ITEM);
    // The type button is clicked itself, by message, and asks for its list with the item type in
    // the low bits, here 27. The items are posted afterwards, as a server would answer.
    FrameSendMsg(FrameGetChild(Page(), 10), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>{ Answer(0x0F000000 | 27) }, TakeSent());
    Items({ 301, 302, 303, 304, 305, 9999 });
    // The items made with target 0 are in group 1 and those with a target type in group 0, each in
    // the order they were posted.
    EXPECT_EQ((std::vector<uint32_t> { 301, 302 }), Listed(1));
    EXPECT_EQ((std::vector<uint32_t> { 303, 304 }), Listed(0));
    EXPECT_EQ(0u, VnUnlockItemCostKind(302));
    EXPECT_EQ(1u, VnUnlockItemCostKind(303));
    EXPECT_EQ(VN_REWARD_COST_NONE, VnUnlockItemCostKind(304));

    SelectItem(1, 301);
    const FrameId detail = FrameGetChild(Page(), VN_UNLOCK_ITEM_CHILD_DETAIL);
    EXPECT_TRUE(FrameIsShown(detail));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(detail, 4))) << "the unlocked tag";
    EXPECT_FALSE(Shown(Page(), VN_UNLOCK_ITEM_CHILD_PRICE));
    EXPECT_FALSE(Enabled(Page(), ITEM_UNLOCK));
    SelectItem(1, 302);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(detail, 4)));
    EXPECT_TRUE(Shown(Page(), VN_UNLOCK_ITEM_CHILD_PRICE));
    EXPECT_FALSE(Enabled(Page(), ITEM_UNLOCK)) << "no points, no free unlock";
    // One free unlock of type 0 (feature 5): no points needed.
    const uint32_t feature[] = { 16, 5, 1, 0 };
    ASSERT_EQ(1, AccountCliRecvDef(16)->dispatch(feature, nullptr));
    // The points are still 0. The broadcast only makes the page look again, so it is the free
    // unlock and not a new balance that turns the button on.
    Stat(11, 0);
    EXPECT_TRUE(Enabled(Page(), ITEM_UNLOCK));
    SelectItem(0, 304);
    // The free unlock covers type 0 alone, and 304 has no kind of price, so Unlock stays off for
    // it.
    EXPECT_FALSE(Enabled(Page(), ITEM_UNLOCK));
}

TEST_F(ItemUnlockTest, AReplacedItemKeepsItsPlaceAndSelectionAndResultsOfOtherPagesAreIgnored) {
    for (uint32_t item = 311; item <= 314; ++item)
        Component(item, 500, 0);
    // The unlocked form of 312. It is described but left out of the list, so it can get there only
    // by replacing another item.
    Component(321, 0, 0);
    Stat(11, 1000);
    OpenPlain(CHAR_TRANSACTION_UNLOCK_ITEM);
    Items({ 311, 312, 313 });
    SelectItem(1, 312);
    ASSERT_TRUE(Enabled(Page(), ITEM_UNLOCK));
    Click(Page(), ITEM_UNLOCK);
    ASSERT_EQ(1u, TakeSent().size());
    EXPECT_FALSE(Enabled(Page(), ITEM_UNLOCK));
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_UNLOCK_SKILL, 3);
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_UNLOCK_SKILL);
    EXPECT_FALSE(FrameGetChild(Page(), ITEM_BOX));
    EXPECT_FALSE(Enabled(Page(), ITEM_UNLOCK)) << "still pending";
    // Ends the request before the item changes. The disabled button checked further down must then
    // come from the new item being unlocked and not from a pending request.
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_UNLOCK_ITEM);
    // The unlocked form takes the old one's place and selection; the detail follows.
    ASSERT_EQ(1, CharMsg({ 207, 312, 321 }));
    // 321 stands between 311 and 313, where 312 was, and not at the end as a removal followed by
    // an addition would leave it.
    EXPECT_EQ((std::vector<uint32_t> { 311, 321, 313 }), Listed(1));
    EXPECT_EQ(321u, FrameSendMsg(FrameGetChild(Page(), VN_UNLOCK_ITEM_CHILD_DETAIL), VN_ITEM_MSG_GET_ID, nullptr, nullptr));
    EXPECT_FALSE(Enabled(Page(), ITEM_UNLOCK)) << "unlocked now";
    // Replaced by 0: only removed.
    ASSERT_EQ(1, CharMsg({ 207, 311, 0 }));
    EXPECT_EQ((std::vector<uint32_t> { 321, 313 }), Listed(1));
    uint32_t selected = 0;
    // Removing the entry above must not move the selection along with the positions: 321 is still
    // the one selected.
    EXPECT_TRUE(CtlFrameListGetSelection(GroupList(1), &selected));
    EXPECT_EQ(321u, selected);
}

// A list that arrives on a page already laid out (a type button pressed): the group's
// header and each of its entries get rows of their own, one under another.
TEST_F(ItemUnlockTest, ALateListLaysItsEntriesOutUnderTheirHeader) {
    Component(331, 500, 0);
    Component(332, 500, 0);
    OpenPlain(CHAR_TRANSACTION_UNLOCK_ITEM);
    // Lays the page out while it is still empty, so that the list below arrives late, as the test
    // requires.
    Turn();
    FrameSendMsg(FrameGetChild(Page(), 10), CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    Items({ 331, 332 });
    Turn();
    Turn();
    // top takes the mapped y and bottom that y plus the height. The rows are compared only for
    // overlap, in either order, so it does not matter which way the axis runs.
    struct Row { float top, bottom; };
    auto row = [](FrameId frame) {
        FramePointF position = {}, screen = {};
        FrameSizeF size = {};
        FrameGetRects(frame, &position, &size, nullptr, nullptr);
        // The header and the entries have different parents, so their positions can be compared
        // only after each is mapped to the root.
        FrameMapPointBetween(&screen, FrameGetParent(frame), position, 0);
        return Row { screen.y, screen.y + size.h };
    };
    const FrameId header = FrameGetChild(Group(1), 0);
    ASSERT_TRUE(header);
    std::vector<Row> rows = { row(header) };
    for (const uint32_t item : { 331u, 332u }) {
        const FrameId entry = CtlFrameListGetItemFrameId(GroupList(1), item);
        ASSERT_TRUE(entry);
        rows.push_back(row(entry));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_GT(rows[i].bottom - rows[i].top, 1.0f) << "row " << i;
        // Every pair is tried once. One row has to end where the other begins or before, with half
        // a unit allowed for rounding; the height check above rules out rows that pass by having
        // no height.
        for (size_t j = i + 1; j < rows.size(); ++j)
            EXPECT_TRUE(rows[i].bottom <= rows[j].top + 0.5f || rows[j].bottom <= rows[i].top + 0.5f)
                << "rows " << i << " [" << rows[i].top << ", " << rows[i].bottom << ") and " << j << " ["
                << rows[j].top << ", " << rows[j].bottom << ")";
    }
    // The selected item's detail has a height of its own too.
    SelectItem(1, 331);
    Turn();
    const FrameId detail = FrameGetChild(Page(), VN_UNLOCK_ITEM_CHILD_DETAIL);
    ASSERT_TRUE(FrameIsShown(detail));
    EXPECT_GT(row(detail).bottom - row(detail).top, 40.0f);
}

// The trainer's page is placed by its form: its list, price and two buttons each keep a
// place of their own inside the page.
TEST_F(UnlockTest, TheTrainerPagePlacesItsPartsApartInsideThePage) {
    OpenTrainer({});
    Turn();
    const FrameId page = Page();
    ASSERT_TRUE(page);
    FramePointF origin = {};
    FrameSizeF pageSize = {};
    FrameGetRects(page, &origin, &pageSize, nullptr, nullptr);
    struct Box { float left, bottom, right, top; };
    std::vector<Box> boxes;
    // The trainer's two buttons, its list and its cost. Code 2, the refusal box, is left out
    // because it exists only after a refusal.
    for (const uint32_t code : { 0u, 1u, 3u, 4u }) {
        const FrameId child = FrameGetChild(page, code);
        ASSERT_TRUE(child) << code;
        FramePointF position = {};
        FrameSizeF size = {};
        FrameGetRects(child, &position, &size, nullptr, nullptr);
        // A position is the lower left corner and y runs upwards, so top is the larger of the two.
        const Box box = { position.x, position.y, position.x + size.w, position.y + size.h };
        EXPECT_TRUE(size.w > 1 && size.h > 1 && box.left >= 0 && box.bottom >= 0 && box.right <= pageSize.w + 0.5f
                    && box.top <= pageSize.h + 0.5f)
            << "child " << code << " at " << box.left << ", " << box.bottom << " size " << size.w << " x " << size.h;
        for (size_t j = 0; j < boxes.size(); ++j) {
            const Box & o = boxes[j];
            // Two boxes are apart when one lies wholly to the left, right, below or above the
            // other, so any one of the four is enough.
            EXPECT_TRUE(box.right <= o.left + 0.5f || o.right <= box.left + 0.5f || box.top <= o.bottom + 0.5f
                        || o.top <= box.bottom + 0.5f) << "child " << code << " overlaps an earlier one";
        }
        boxes.push_back(box);
    }
}

class SkillUnlockTest : public UnlockTest {
protected:
    // Fills two dialog lists, 0 with the unlocked skills and 1 with the locked ones, before 226
    // has the page read them. An empty vector still replaces what its list held.
    static void Lists (std::vector<uint32_t> unlocked, std::vector<uint32_t> locked) {
        CharCliDialogIntList(0, (unsigned)unlocked.size(), unlocked.data());
        CharCliDialogIntList(1, (unsigned)locked.size(), locked.data());
        ASSERT_EQ(1, CharMsg({ 226, CHAR_TRANSACTION_UNLOCK_SKILL }));
    }
    FrameId List () const { return FrameGetChild(Page(), US_LIST); }
};

TEST_F(SkillUnlockTest, ThePlayersProfessionIsCheckedAndEachFilterAsksForItsLists) {
    // Word 5 of the player's data is the profession. It is written before the page opens, since
    // the button to check is chosen as the page is built.
    CharCliPlayerRow(PLAYER)->data.words[5] = 3;
    OpenPlain(CHAR_TRANSACTION_UNLOCK_SKILL);
    uint32_t checked = 0;
    FrameSendMsg(FrameGetChild(Page(), 10), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_TRUE(checked) << "code 10 is profession 3";
    EXPECT_TRUE(TakeSent().empty()) << "no list asked for on creation";
    FrameSendMsg(FrameGetChild(Page(), 16), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // The shift binds tighter than the or, so the answer is 0x100A0000: value 10 from bit 16 up.
    // Button 16 sends 10 while button 10 is profession 3, so codes and values do not differ by one
    // fixed amount.
    EXPECT_EQ(std::vector<std::string>{ Answer(0x10000000 | 10 << 16) }, TakeSent());

    // A profession none of the buttons has: none checked.
    CharCliPlayerRow(PLAYER)->data.words[5] = 0;
    OpenPlain(CHAR_TRANSACTION_UNLOCK_SKILL);
    // Tries all ten filter buttons. checked is still set from the check above, so each button has
    // to write its state for the test to pass.
    for (uint32_t code = 8; code <= 17; ++code) {
        FrameSendMsg(FrameGetChild(Page(), code), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        EXPECT_FALSE(checked) << code;
    }
}

// An elite skill costs 3000 and a normal one 1000, shown as reward kinds 3 and 2. An unlocked
// skill reads as flag 5 and has no price. Two requests follow, one done and one refused.
TEST_F(SkillUnlockTest, EliteAndNormalPricesAnUnlockAndItsResult) {
    Skill(120, 0);
    Skill(121, SKILLFLAG_ELITE);
    Skill(122, 0);
    Stat(11, 3000);
    OpenPlain(CHAR_TRANSACTION_UNLOCK_SKILL);
    Lists({ 122, 4000 }, { 120, 121, 0 });
    const FrameId price = FrameGetChild(Page(), US_PRICE);
    EXPECT_EQ(5u, SelectSkill(List(), 122).flags);
    EXPECT_FALSE(FrameIsShown(price));
    EXPECT_FALSE(Enabled(Page(), US_UNLOCK));
    EXPECT_EQ(0u, SelectSkill(List(), 121).flags);
    EXPECT_TRUE(FrameIsShown(price));
    EXPECT_EQ(std::wstring(VnRewardText(3, 3000)), StaticCoded(FrameGetChild(price, 0)));
    EXPECT_TRUE(Enabled(Page(), US_UNLOCK));
    SelectSkill(List(), 120);
    EXPECT_EQ(std::wstring(VnRewardText(2, 1000)), StaticCoded(FrameGetChild(price, 0)));
    // One point short of the normal price, then exactly the price: the button follows the
    // statistic without the skill being picked again.
    Stat(11, 999);
    EXPECT_FALSE(Enabled(Page(), US_UNLOCK));
    Stat(11, 1000);
    Click(Page(), US_UNLOCK);
    EXPECT_EQ(std::vector<std::string>{ Answer(0x10000000 + 120) }, TakeSent());
    EXPECT_FALSE(Enabled(Page(), US_UNLOCK));
    // The account's unlock marks the entry; the result ends the request.
    const AccountMsgSkill unlocked = { 120, 0 };
    // Sent while the request is pending. The entry's mark comes from this message, and the
    // service's result after it only ends the waiting.
    FrameBroadcastMsg(ACCOUNT_UI_MSG_SKILL_UNLOCKED, (void *)&unlocked, nullptr);
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_UNLOCK_SKILL);
    EXPECT_EQ(5u, SelectSkill(List(), 120).flags);
    EXPECT_FALSE(Enabled(Page(), US_UNLOCK));
    SelectSkill(List(), 121);
    // The balance has to rise again, as the elite skill costs 3000 and only 1000 were left.
    Stat(11, 3000);
    EXPECT_TRUE(Enabled(Page(), US_UNLOCK));
    Click(Page(), US_UNLOCK);
    TakeSent();
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_UNLOCK_ITEM, 3);
    EXPECT_FALSE(FrameGetChild(Page(), US_BOX)) << "the item page's result";
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_UNLOCK_SKILL, 3);
    EXPECT_TRUE(FrameGetChild(Page(), US_BOX));
}

} // namespace vnunlocktest

