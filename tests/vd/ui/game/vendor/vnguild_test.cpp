// The guild pages of the vendor window over the recording driver: registration,
// services, the faction contribution and the tabard, opened as the server opens them
// (character client dialog messages), with the player's gold, guild and statistics set
// as their clients' messages set them. Requests are read from the character client's
// send trace.
#include "vd/ui/uitest.h"
#include <cmath>
#include <sstream>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/char/charlocal.h"
#include "vd/char/charstats.h"
#include "vd/const/constguild.h"
#include "vd/guild/guildtest.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/gmagentdoll.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/vendor/vnlocal.h"
#include "vd/ui/uinamecreator.h"
#include "vd/ui/uimsg.h"
#include "support/charplayers.h"

using namespace uitest;
using guildtest::CRecord;

namespace vnguildtest {

const uint32_t PLAYER = 1, OWN_AGENT = 21, MERCHANT = 40, OWN_GUILD = 7;
const uint32_t INV = itemfeed::INVENTORY;
const uint32_t HOST_CODE = 962, WINDOW_CODE = 1;

std::vector<std::vector<uint32_t>> s_sent;
struct Posted {
    std::wstring coded;
    uint32_t     channel;
};
std::vector<Posted> s_chat;

void OnCharSend (const void * record, unsigned bytes) {
    const uint32_t * words = (const uint32_t *)record;
    s_sent.emplace_back(words, words + bytes / 4);
}

int CharMsg (std::vector<uint32_t> words) {
    unsigned count;
    const MsgDef * defs = CharMsgRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == words[0])
            return defs[i].dispatch(words.data(), nullptr);
    return -1;
}

// Stands in for the game view: the dialog posts open or feed the vendor window, and the
// chat's posts are heard.
uint32_t HostProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        FrameSubscribeMsg(hdr.frameId, CHAR_UI_MSG_DIALOG);
        FrameSubscribeMsg(hdr.frameId, UI_MSG_CHAT_POST);
    }
    else if (hdr.msgId == UI_MSG_CHAT_POST && data) {
        const UiMsgChatPost & post = *(const UiMsgChatPost *)data;
        s_chat.push_back({ post.coded ? post.coded : L"", post.channel });
        return 0;
    }
    else if (hdr.msgId == CHAR_UI_MSG_DIALOG && data) {
        FrameId window = FrameGetChild(hdr.frameId, WINDOW_CODE);
        if (window && ((const VnTabDesc *)data)->isNew) {
            FrameDestroy(window);
            window = 0;
        }
        if (!window) {
            window = FrameCreate(hdr.frameId, 0, WINDOW_CODE, VnFrameTabsProc, nullptr, L"Vendor");
            FrameSetRect(window, { 0, 0 }, { 640, 520 });
        }
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, data, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

std::wstring Coded (const CodedString * coded) {
    return coded ? std::wstring(coded) : std::wstring();
}

class VnGuildTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ItemCliReset();
        missiontest::Context().playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        CharCliPlayerRow(PLAYER)->agent = OWN_AGENT;
        itemfeed::Inventory(INV);
        m_me = new CharCliCharacter(OWN_AGENT, 0);
        CharCliGetContext()->playerControlledChar = m_me;
        m_host = FrameCreate(Root(), 0, HOST_CODE, HostProc, nullptr, nullptr);
        FrameSetRect(m_host, { 0, 0 }, { 800, 600 });
        CharMsgSetSendTrace(OnCharSend);
        s_sent.clear();
        s_chat.clear();
    }
    void TearDown () override {
        CharMsgSetSendTrace(nullptr);
        FrameDestroy(m_host);
        CharCliGetContext()->playerControlledChar = nullptr;
        delete m_me;
        ItemCliReset();
        GuildCliReset();
        CharCliContextReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    static void Gold (uint32_t onHand) {
        const uint32_t hand = ItemCliGetGold();
        if (onHand != hand) {
            ASSERT_EQ(1, itemfeed::Words({ onHand > hand ? 323u : 338u, INV,
                onHand > hand ? onHand - hand : hand - onHand }));
        }
    }
    // The player in guild OWN_GUILD at a rank, with a cape (status 40) or without (10).
    static void JoinGuild (uint32_t rank, bool cape = true, uint32_t faction = 1) {
        CRecord(291).W(OWN_GUILD).Id(0x70).S(L"Own Guild", 32).S(L"OWN", 6).W(cape ? 40 : 10).Cape().W(faction)
            .W(7000).W(0).Feed();
        CRecord(283).W(OWN_GUILD).Id(0x70).W(rank).Feed();
    }
    // The server opens a service: the agent (197), then the dialog message.
    static FrameId OpenWith (std::vector<uint32_t> message) {
        EXPECT_EQ(1, CharMsg({ 197, MERCHANT }));
        EXPECT_EQ(1, CharMsg(message));
        return 0;
    }
    FrameId Window () const { return FrameGetChild(m_host, WINDOW_CODE); }
    FrameId Page () const {
        FrameId page = 0;
        if (Window())
            FrameSendMsg(FrameGetChild(Window(), VN_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE, (void *)0, &page);
        return page;
    }
    FrameId Open (std::vector<uint32_t> message) {
        OpenWith(message);
        const FrameId page = Page();
        EXPECT_TRUE(page);
        if (page)
            FrameSetRect(page, { 0, 0 }, { 620, 480 });
        Turn();
        return page;
    }
    static void Notify (FrameId page, uint32_t code, uint32_t notifyId, uintptr_t value1 = 0) {
        FrameNotifyMsg notify = { FrameGetChild(page, code), code, notifyId, value1, 0, 0 };
        FrameMsgSend(FrameFromPublicId(page), FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
    }
    static void Click (FrameId page, uint32_t code) {
        Notify(page, code, CTLBTN_NOTIFY_CLICKED);
    }
    static void Result (uint32_t msgId, uint32_t service, uint32_t reason = 0) {
        const uint32_t words[2] = { service, reason };
        FrameBroadcastMsg(msgId, (void *)words, nullptr);
    }
    static bool Enabled (FrameId page, uint32_t code) {
        return FrameIsEnabled(FrameGetChild(page, code));
    }
    static bool Shown (FrameId page, uint32_t code) {
        return FrameIsShown(FrameGetChild(page, code));
    }
    static std::vector<std::vector<uint32_t>> TakeSent () {
        std::vector<std::vector<uint32_t>> sent;
        sent.swap(s_sent);
        return sent;
    }
    static void Type (FrameId edit, const wchar_t text[]) {
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }

    FrameId            m_host = 0;
    CharCliCharacter * m_me = nullptr;
};

//===========================================================================
// Rules
//===========================================================================
TEST(VnGuildRulesTest, ServicesTextsAndTheAddButtonsTip) {
    EXPECT_EQ(986u, VnGuildServiceGetText(1).name);
    EXPECT_EQ(0u, VnGuildServiceGetText(1).image);
    EXPECT_EQ(79113u, VnGuildServiceGetText(12).desc);
    EXPECT_EQ(13u, VnGuildServiceGetText(12).image);
    EXPECT_EQ(11u, VnGuildServiceGetText(13).image);
    EXPECT_EQ(100298u, VnGuildServiceGetText(0).name);
    EXPECT_EQ(VN_ENUM_END, VnGuildServiceGetText(15).image);
    EXPECT_EQ(10000u, VnGuildServicePrice(1));
    EXPECT_EQ(25000u, VnGuildServicePrice(6));

    // Exactly the price: no tip; one gold less: the missing 1 named; owned: its own text.
    EXPECT_EQ(nullptr, VnGuildAddServiceTip(1, false, 10000, 10000));
    std::wstring name = Coded(TextFromId(986));
    const std::wstring gold = Coded(ItemCliFormatGold(1, 0));
    EXPECT_EQ(Coded(TextEncode(983, 10, name.c_str(), 11, gold.c_str(), 0)),
        Coded(VnGuildAddServiceTip(1, false, 9999, 10000)));
    EXPECT_EQ(Coded(TextEncode(984, 10, name.c_str(), 0)), Coded(VnGuildAddServiceTip(1, true, 50000, 10000)));
}

TEST(VnGuildRulesTest, FactionStatusByAllegianceAllianceAndPoints) {
    struct Case {
        uint32_t faction;
        VnGuildStanding standing;
        TextId status;
        bool eligible, donate;
    } cases[] = {
        // Equal points in both factions (allegiance 4) may give to either alliance's.
        { 0, { true, 4, 0, 5000 }, 1011, true, true },
        { 1, { true, 4, 1, 5000 }, 31190, true, true },
        { 0, { true, 0, 0, 4999 }, 1016, true, false },
        { 0, { true, 0, 0, 2500 }, 1016, true, false },
        { 0, { true, 0, 0, 2499 }, 1014, true, false },
        { 0, { true, 1, 0, 9000 }, 1013, false, false },      // favours the other
        { 1, { true, 4, 0, 9000 }, 31193, false, false },     // the alliance is the other's
        { 1, { true, 4, 4, 9000 }, 31193, false, false },     // an alliance of no faction
        { 0, { false, 4, 4, 9000 }, 1017, false, false },     // no guild
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(testing::Message() << "faction " << c.faction << " points " << c.standing.points);
        EXPECT_EQ(c.status, VnGuildFactionStatusText(c.faction, c.standing));
        EXPECT_EQ(c.eligible, VnGuildFactionEligible(c.faction, c.standing));
        EXPECT_EQ(c.donate, VnGuildCanDonate(c.faction, c.standing));
    }
}

TEST(VnGuildRulesTest, PatternArrowsWrapAndRandomEmblemsChange) {
    struct Case {
        uint32_t arrow, design, pattern, wantDesign, wantPattern;
    } cases[] = {
        { VN_ARROW_LEFT, 0, 0, 8, 31 },
        { VN_ARROW_RIGHT, 8, 31, 0, 0 },
        { VN_ARROW_LEFT, 3, 5, 3, 4 },
        { VN_ARROW_RIGHT, 3, 31, 4, 0 },
        { VN_ARROW_LEFT, 3, 0, 2, 31 },
        { VN_ARROW_LEFT_LARGE, 0, 7, 8, 7 },
        { VN_ARROW_RIGHT_LARGE, 8, 7, 0, 7 },
        { VN_ARROW_RIGHT_LARGE, 2, 31, 3, 31 },
    };
    for (const Case & c : cases) {
        uint32_t design = c.design, pattern = c.pattern;
        VnGuildPatternStep(c.arrow, &design, &pattern);
        EXPECT_EQ(c.wantDesign, design) << c.arrow << " from " << c.design << "/" << c.pattern;
        EXPECT_EQ(c.wantPattern, pattern) << c.arrow << " from " << c.design << "/" << c.pattern;
    }
    const uint32_t count = ConstGuildGetValidEmblemCount();
    EXPECT_EQ(172u, count);
    EXPECT_EQ(6u, VnGuildEmblemRandom(5, 5 + count));
    EXPECT_EQ(0u, VnGuildEmblemRandom(171, 171));
    EXPECT_EQ(9u, VnGuildEmblemRandom(5, 9));
    for (uint32_t random = 0; random < 3 * count; ++random)
        EXPECT_NE(random % count, VnGuildEmblemRandom(random % count, random));
}

//===========================================================================
// Registration
//===========================================================================
const uint32_t RG_REGISTER = 0, RG_EXIT = 1, RG_FORM = 2, RG_IN_GUILD = 3, RG_BOX = 5;
const uint32_t REGISTER_PRICE = 100;

TEST_F(VnGuildTest, RegisteringTakesExactlyThePriceAValidNameAndOneAnswer) {
    Gold(REGISTER_PRICE);
    const FrameId page = Open({ 196, CHAR_TRANSACTION_GUILD_REGISTER, REGISTER_PRICE });
    ASSERT_TRUE(page);
    const FrameId form = CtlViewGetPage(FrameGetChild(page, RG_FORM));
    ASSERT_TRUE(form);
    EXPECT_FALSE(Enabled(page, RG_REGISTER)) << "no name typed yet";
    Type(FrameGetChild(FrameGetChild(form, 0), UI_NAME_CREATOR_CHILD_EDIT), L"Iron Wardens");
    Type(FrameGetChild(FrameGetChild(form, 1), UI_NAME_CREATOR_CHILD_EDIT), L"IRW");
    Turn();
    uint32_t valid = 0;
    FrameSendMsg(form, VN_GUILD_NAME_MSG_IS_VALID, nullptr, &valid);
    ASSERT_TRUE(valid);
    EXPECT_TRUE(Enabled(page, RG_REGISTER)) << "exactly the price";
    Gold(REGISTER_PRICE - 1);
    EXPECT_FALSE(Enabled(page, RG_REGISTER)) << "one gold less";
    Gold(REGISTER_PRICE + 50);
    ASSERT_TRUE(Enabled(page, RG_REGISTER));

    Click(page, RG_REGISTER);
    auto sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    ASSERT_GE(sent[0].size(), 3u);
    EXPECT_EQ(60u, sent[0][0]);
    EXPECT_EQ(REGISTER_PRICE, sent[0][1]) << "the price first";
    EXPECT_FALSE(Enabled(page, RG_REGISTER));
    Gold(REGISTER_PRICE + 60);
    EXPECT_FALSE(Enabled(page, RG_REGISTER)) << "a gold change does not reopen a registration sent";

    // Reason 14 names the name typed; a second refusal replaces the first box.
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_GUILD_TABARD, 14);
    EXPECT_FALSE(FrameGetChild(page, RG_BOX)) << "another service's answer";
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_GUILD_REGISTER, 14);
    const FrameId box = FrameGetChild(page, RG_BOX);
    ASSERT_TRUE(box);
    EXPECT_TRUE(Enabled(page, RG_REGISTER));
    Click(page, RG_REGISTER);
    ASSERT_EQ(1u, TakeSent().size());
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_GUILD_REGISTER, 2);
    EXPECT_TRUE(FrameGetChild(page, RG_BOX));
    EXPECT_NE(box, FrameGetChild(page, RG_BOX));
    // The answer that it is done closes the window.
    Click(page, RG_REGISTER);
    ASSERT_EQ(1u, TakeSent().size());
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_GUILD_REGISTER);
    EXPECT_FALSE(Window());
}

TEST_F(VnGuildTest, AMemberSeesHisGuildUntilHeLeavesIt) {
    JoinGuild(5);
    Gold(1000);
    const FrameId page = Open({ 196, CHAR_TRANSACTION_GUILD_REGISTER, REGISTER_PRICE });
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameGetChild(page, RG_IN_GUILD));
    EXPECT_FALSE(FrameGetChild(page, RG_REGISTER));
    // Leaving the guild rebuilds the page as the registration form.
    CRecord(284).Feed();
    EXPECT_FALSE(FrameGetChild(page, RG_IN_GUILD));
    EXPECT_TRUE(FrameGetChild(page, RG_FORM));
    EXPECT_TRUE(FrameGetChild(page, RG_REGISTER));
    // Joining one from the form closes the window.
    JoinGuild(3);
    EXPECT_FALSE(Window());
}

//===========================================================================
// Services
//===========================================================================
const uint32_t SV_ADD = 1, SV_EXIT = 2, SV_LIST = 3, SV_DETAIL = 4, SV_BOX = 5;

TEST_F(VnGuildTest, AServiceIsAddedForItsPriceOnceAndNeverWhenOwned) {
    JoinGuild(5);
    Gold(10000);
    // Offered 1, 6 and 9 (and bits the game has no service for); 9 owned.
    const FrameId page = Open({ 201, CHAR_TRANSACTION_GUILD_ADD_SERVICE, 1u << 1 | 1u << 6 | 1u << 9 | 1u << 0 | 1u << 20,
                               1u << 9 });
    ASSERT_TRUE(page);
    const FrameId list = CtlViewGetPage(FrameGetChild(page, SV_LIST));
    for (uint32_t service : { 1u, 6u, 9u })
        EXPECT_TRUE(CtlFrameListGetItemFrameId(list, service)) << service;
    for (uint32_t service : { 0u, 2u, 20u })
        EXPECT_FALSE(CtlFrameListGetItemFrameId(list, service)) << service;
    // The first is selected at once. 1 costs 10000: exactly the gold, enabled without a
    // tip; one less, disabled with one.
    uint32_t selected = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(list, &selected));
    EXPECT_EQ(1u, selected);
    EXPECT_TRUE(Enabled(page, SV_ADD));
    EXPECT_FALSE(FrameHasTip(FrameGetChild(page, SV_ADD)));
    uint32_t shown = 0;
    FrameSendMsg(FrameGetChild(page, SV_DETAIL), VN_GUILD_ENTRY_MSG_GET_SERVICE, nullptr, &shown);
    EXPECT_EQ(1u, shown) << "the detail follows the selection";
    Gold(9999);
    EXPECT_FALSE(Enabled(page, SV_ADD));
    EXPECT_TRUE(FrameHasTip(FrameGetChild(page, SV_ADD)));
    // An owned service stays disabled whatever the gold.
    Gold(200000);
    CtlFrameListSelect(list, 9);
    EXPECT_FALSE(Enabled(page, SV_ADD));
    EXPECT_TRUE(FrameHasTip(FrameGetChild(page, SV_ADD)));

    // Buying 6: 58 {price, service}; pending until the answer, then owned and told in chat.
    CtlFrameListSelect(list, 6);
    ASSERT_TRUE(Enabled(page, SV_ADD));
    Click(page, SV_ADD);
    auto sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t> { 58, 25000, 6 }), std::vector<uint32_t>(sent[0].begin(), sent[0].begin() + 3));
    EXPECT_FALSE(Enabled(page, SV_ADD));
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_GUILD_ADD_SERVICE, 5);
    ASSERT_TRUE(FrameGetChild(page, SV_BOX));
    EXPECT_TRUE(Enabled(page, SV_ADD)) << "a refusal reopens the button";
    Click(page, SV_ADD);
    ASSERT_EQ(1u, TakeSent().size());
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_GUILD_ADD_SERVICE);
    EXPECT_FALSE(Enabled(page, SV_ADD)) << "now owned";
    ASSERT_EQ(1u, s_chat.size());
    EXPECT_EQ(10u, s_chat[0].channel);
    const std::wstring name = Coded(TextFromId(996));
    EXPECT_EQ(Coded(TextEncode(1834, 10, name.c_str(), 0)), s_chat[0].coded);
    // A second answer with nothing pending changes nothing.
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_GUILD_ADD_SERVICE);
    EXPECT_EQ(1u, s_chat.size());
    Click(page, SV_EXIT);
    EXPECT_FALSE(Window());
}

TEST_F(VnGuildTest, AServicesPageWithoutItsWordsOffersNothing) {
    const FrameId page = Open({ 196, CHAR_TRANSACTION_GUILD_ADD_SERVICE, 123 });
    ASSERT_TRUE(page);
    uint32_t empty = 0;
    FrameSendMsg(CtlViewGetPage(FrameGetChild(page, SV_LIST)), CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_TRUE(empty);
    EXPECT_FALSE(Enabled(page, SV_ADD));
}

//===========================================================================
// Faction
//===========================================================================
const uint32_t FP_STATUS = 0, FP_TITLE = 1, FP_CONTRIBUTE = 2, FP_EXIT = 3, FP_CONFIRM = 4, FP_BOX = 5;

class VnGuildFactionTest : public VnGuildTest {
protected:
    // The player of the given points in faction 0 (statistic 1) and 1 (statistic 3), in a
    // guild whose alliance is of allianceFaction.
    void Stand (uint32_t points0, uint32_t points1, uint32_t allianceFaction) {
        CharCliGetContext()->stat[1].reported = points0;
        CharCliGetContext()->stat[3].reported = points1;
        JoinGuild(5, true, allianceFaction);
        CRecord(281).W(OWN_GUILD).Id(0x70).W(3).W(0).Feed();
    }
    FrameId Edit (FrameId page) const { return FrameGetChild(FrameGetChild(page, FP_CONFIRM), 2); }
};

TEST_F(VnGuildFactionTest, FiveThousandPointsAndTheNameRetypedContribute) {
    CharTestSetPlayer(PLAYER, L"Ayla Stoneheart Longname [GLD]", OWN_AGENT);
    Stand(4999, 4999, 1);
    const FrameId page = Open({ 202, CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 1 });
    ASSERT_TRUE(page);
    ASSERT_TRUE(Until([] { return FrameTextPendingDecodes() == 0; }));
    Turn();
    // Allegiance 4 (equal points): eligible; 4999 points hide the confirmation.
    EXPECT_TRUE(Shown(page, FP_TITLE));
    EXPECT_FALSE(Shown(page, FP_CONFIRM));
    EXPECT_FALSE(Shown(page, FP_CONTRIBUTE));
    // 5000 show it, once the statistic is told.
    CharCliGetContext()->stat[3].reported = 5000;
    Broadcast(CHAR_UI_MSG_STAT, (void *)(uintptr_t)3);
    EXPECT_TRUE(Shown(page, FP_CONFIRM));
    EXPECT_TRUE(Shown(page, FP_CONTRIBUTE));
    EXPECT_FALSE(Enabled(page, FP_CONTRIBUTE)) << "the name not typed";
    // The name as the page copies it is cut at 20 characters; a typed name matching in
    // those 20 counts.
    Type(Edit(page), L"Ayla Stoneheart Long");
    EXPECT_TRUE(Enabled(page, FP_CONTRIBUTE));
    Type(Edit(page), L"Ayla Stoneheart Lon");
    EXPECT_FALSE(Enabled(page, FP_CONTRIBUTE));
    Type(Edit(page), L"Ayla Stoneheart Long");
    ASSERT_TRUE(Enabled(page, FP_CONTRIBUTE));

    Click(page, FP_CONTRIBUTE);
    auto sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t> { 59, 0, 1, 5000 }), sent[0]);
    EXPECT_FALSE(Enabled(page, FP_CONTRIBUTE));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, FP_CONFIRM)));
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 7);
    EXPECT_TRUE(FrameGetChild(page, FP_BOX));
    EXPECT_TRUE(Enabled(page, FP_CONTRIBUTE));
    // Favouring the other faction now: no title, no confirmation.
    CharCliGetContext()->stat[1].reported = 9000;
    Broadcast(CHAR_UI_MSG_STAT, (void *)(uintptr_t)1);
    EXPECT_FALSE(Shown(page, FP_TITLE));
    EXPECT_FALSE(Shown(page, FP_CONTRIBUTE));
    Click(page, FP_EXIT);
    EXPECT_FALSE(Window());
}

TEST_F(VnGuildFactionTest, APlayerWithoutANameCanConfirmNothing) {
    // No player row: the name the page needs is missing (the server's table has none).
    Stand(6000, 0, 0);
    const FrameId page = Open({ 202, CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 0 });
    ASSERT_TRUE(page);
    Turn();
    EXPECT_TRUE(Shown(page, FP_CONFIRM));
    Type(Edit(page), L"");
    Type(Edit(page), L"Anyone");
    EXPECT_FALSE(Enabled(page, FP_CONTRIBUTE));
    EXPECT_TRUE(TakeSent().empty());
    // A faction the page has no texts for opens faction 0's page.
    EXPECT_TRUE(Open({ 202, CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 9 }));
}

//===========================================================================
// Tabard
//===========================================================================
const uint32_t TB_HELP = 0, TB_DOLL = 1, TB_COLOR = 2, TB_EMBLEM = 3, TB_PATTERN = 4, TB_ZOOM = 5, TB_ACCEPT = 6,
               TB_RANDOM = 7, TB_CANCEL = 8, TB_BOX = 10;
const uint32_t TABARD_PRICE = 500;

TEST_F(VnGuildTest, ATabardIsBoughtByRankFiveForAChangedDesign) {
    JoinGuild(4);
    Gold(TABARD_PRICE);
    const FrameId page = Open({ 196, CHAR_TRANSACTION_GUILD_TABARD, TABARD_PRICE });
    ASSERT_TRUE(page);
    // The guild's cape (guildtest's words 1..7) is the design: unchanged, Accept stays off.
    EXPECT_FALSE(Enabled(page, TB_ACCEPT));
    const FrameId pattern = FrameGetChild(page, TB_PATTERN);
    Notify(pattern, 5, CTLBTN_NOTIFY_CLICKED);      // the large right arrow: design 4 -> 5
    EXPECT_FALSE(Enabled(page, TB_ACCEPT)) << "rank 4 never buys";
    CRecord(288).W(5).Feed();
    EXPECT_TRUE(Enabled(page, TB_ACCEPT));
    Notify(pattern, 2, CTLBTN_NOTIFY_CLICKED);      // and back: the guild's cape again
    EXPECT_FALSE(Enabled(page, TB_ACCEPT));
    Notify(pattern, 4, CTLBTN_NOTIFY_CLICKED);      // pattern 5 -> 6
    ASSERT_TRUE(Enabled(page, TB_ACCEPT));
    Gold(TABARD_PRICE - 1);
    EXPECT_FALSE(Enabled(page, TB_ACCEPT));
    Gold(TABARD_PRICE);

    Click(page, TB_ACCEPT);
    auto sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t> { 62, TABARD_PRICE, 1, 2, 3, 4, 6, 6, 7 }), sent[0]);
    EXPECT_FALSE(Enabled(page, TB_ACCEPT));
    // A refusal's box takes a code of its own beside the help text, replacing the last.
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_GUILD_TABARD, 3);
    const FrameId box = FrameGetChild(page, TB_BOX);
    ASSERT_TRUE(box);
    EXPECT_TRUE(FrameGetChild(page, TB_HELP));
    EXPECT_TRUE(Enabled(page, TB_ACCEPT));
    Click(page, TB_ACCEPT);
    ASSERT_EQ(1u, TakeSent().size());
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_GUILD_TABARD, 3);
    EXPECT_NE(box, FrameGetChild(page, TB_BOX));
    unsigned boxes = 0;
    for (FrameId child = FrameGetRelative(page, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(page, FRAME_REL_CHILD_NEXT, child))
        boxes += FrameGetChildCode(child) == TB_BOX;
    EXPECT_EQ(1u, boxes);
    Click(page, TB_ACCEPT);
    ASSERT_EQ(1u, TakeSent().size());
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_GUILD_TABARD);
    EXPECT_FALSE(Window());
}

// A cape from the server names a design, pattern and emblem past the game's tables: the
// pickers take what they can (wrapped, no emblem) and the page stands.
TEST_F(VnGuildTest, ACapeOutOfTheTablesOpensTheTabard) {
    CRecord(291).W(OWN_GUILD).Id(0x70).S(L"Own Guild", 32).S(L"OWN", 6).W(40).W(0xFF).W(0x12).W(0x34).W(12).W(40)
        .W(200).W(9).W(1).W(7000).W(0).Feed();
    CRecord(283).W(OWN_GUILD).Id(0x70).W(5).Feed();
    Gold(TABARD_PRICE);
    const FrameId page = Open({ 196, CHAR_TRANSACTION_GUILD_TABARD, TABARD_PRICE });
    ASSERT_TRUE(page);
    uint32_t emblem = 0;
    FrameSendMsg(FrameGetChild(page, TB_EMBLEM), VN_EMBLEM_MSG_GET_SELECTED, nullptr, &emblem);
    EXPECT_EQ(0xFFFFFFFFu, emblem);
    EXPECT_FALSE(Enabled(page, TB_ACCEPT)) << "the guild's own design, unchanged";
    Click(page, TB_RANDOM);
    FrameSendMsg(FrameGetChild(page, TB_EMBLEM), VN_EMBLEM_MSG_GET_SELECTED, nullptr, &emblem);
    EXPECT_LT(emblem, 172u);
    EXPECT_TRUE(Enabled(page, TB_ACCEPT));
    Click(page, TB_ACCEPT);
    auto sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    ASSERT_EQ(9u, sent[0].size());
    EXPECT_LT(sent[0][5], 9u) << "design";
    EXPECT_LT(sent[0][6], 32u) << "pattern";
    EXPECT_EQ(emblem, sent[0][7]);
    EXPECT_EQ(9u, sent[0][8]) << "the guild's own word kept";
}

TEST_F(VnGuildTest, TheTabardPageFollowsTheGuildAndItsPickers) {
    Gold(10000);
    FrameId page = Open({ 196, CHAR_TRANSACTION_GUILD_TABARD, TABARD_PRICE });
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameGetChild(page, TB_HELP));
    EXPECT_FALSE(FrameGetChild(page, TB_ACCEPT)) << "no guild: the empty form";
    // Joining a guild without a cape builds the full form with a random design, which
    // any design differs from.
    JoinGuild(5, false);
    ASSERT_TRUE(FrameGetChild(page, TB_ACCEPT));
    EXPECT_TRUE(Enabled(page, TB_ACCEPT));
    // Random gives a new emblem every time.
    const FrameId emblems = FrameGetChild(page, TB_EMBLEM);
    for (int i = 0; i < 20; ++i) {
        uint32_t before = 0, after = 0;
        FrameSendMsg(emblems, VN_EMBLEM_MSG_GET_SELECTED, nullptr, &before);
        Click(page, TB_RANDOM);
        FrameSendMsg(emblems, VN_EMBLEM_MSG_GET_SELECTED, nullptr, &after);
        ASSERT_LT(after, 172u);
        EXPECT_NE(before, after);
    }
    // The emblem cells lie in two rows of 86.
    Turn();
    const FrameId list = CtlViewGetPage(FrameGetChild(emblems, 0));
    FrameRectF first = {}, last = {}, second = {};
    CtlFrameListGetItemRect(list, 0, &first);
    CtlFrameListGetItemRect(list, 85, &last);
    CtlFrameListGetItemRect(list, 86, &second);
    EXPECT_FLOAT_EQ(64, first.x1 - first.x0);
    EXPECT_FLOAT_EQ(first.y0, last.y0) << "0 and 85 share the first row";
    EXPECT_FLOAT_EQ(first.x0, second.x0) << "86 begins the second row";
    EXPECT_FLOAT_EQ(64, std::fabs(first.y0 - second.y0));
    // Leaving the guild returns to the empty form.
    CRecord(284).Feed();
    EXPECT_FALSE(FrameGetChild(page, TB_ACCEPT));
    Click(page, TB_CANCEL);
    EXPECT_FALSE(Window());
}

// The colour picker edits three colours held as words 0, 2 and 1 of the cape: choosing
// which one to edit moves the slider and the swatches to it and tells the page nothing;
// a new brightness or swatch tells it, and changes that colour's word alone.
unsigned s_pickerChanges;
uint32_t PickerHostProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && data && ((const FrameNotifyMsg *)data)->notifyId == 6)
        ++s_pickerChanges;
    return FrameDefProc(hdr, data, result);
}

TEST_F(VnGuildTest, TheColourPickerSwitchesSilentlyAndWritesEachColoursWord) {
    const uint32_t CP_BACKGROUND = 0, CP_PATTERN = 2, CP_BRIGHTNESS = 3, CP_PICK = 4;
    // Background colour 5 at 1, pattern colour 9 at 2, emblem colour 12 at 3.
    const uint32_t cape[VN_TABARD_WORDS] = { 5u << 4 | 1, 9u << 4 | 2, 12u << 4 | 3, 0, 0, 0, 0 };
    s_pickerChanges = 0;
    const FrameId host = FrameCreate(m_host, 0, 7, PickerHostProc, nullptr, nullptr);
    const FrameId picker = FrameCreate(host, 0, 2, VnGuildTabardColorProc, (void *)cape, L"ColorPicker");
    ASSERT_TRUE(picker);
    const auto shows = [picker](int32_t brightness, uint32_t color) {
        int32_t value = -1;
        uint32_t selected = 0xFFFFFFFF;
        FrameSendMsg(FrameGetChild(picker, CP_BRIGHTNESS), CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        FrameSendMsg(FrameGetChild(picker, CP_PICK), GM_COLOR_MSG_GET_SELECTED, nullptr, &selected);
        return testing::AssertionResult(value == brightness && selected == color)
            << "slider " << value << ", swatch " << selected;
    };
    EXPECT_TRUE(shows(3, 12)) << "the emblem's colour is edited first";
    Notify(picker, CP_BACKGROUND, CTLBTN_NOTIFY_CLICKED);
    EXPECT_TRUE(shows(1, 5));
    Notify(picker, CP_PATTERN, CTLBTN_NOTIFY_CLICKED);
    EXPECT_TRUE(shows(2, 9));
    EXPECT_EQ(0u, s_pickerChanges) << "switching the edited colour changes no design";

    uint32_t written[VN_TABARD_WORDS] = {};
    FrameSendMsg(picker, 71, nullptr, written);
    EXPECT_EQ((std::vector<uint32_t> { cape[0], cape[1], cape[2] }), std::vector<uint32_t>(written, written + 3));
    // The pattern's colour (word 1) brightened to 10, then swatch 3 chosen.
    Notify(picker, CP_BRIGHTNESS, CTL_SLIDER_NOTIFY_CHANGED, 10);
    Notify(picker, CP_PICK, CTLBTN_NOTIFY_CLICKED, 3);
    EXPECT_EQ(2u, s_pickerChanges);
    FrameSendMsg(picker, 71, nullptr, written);
    EXPECT_EQ((std::vector<uint32_t> { cape[0], 3u << 4 | 10, cape[2] }), std::vector<uint32_t>(written, written + 3));
    // Back on the pattern's colour after the background's, the slider and swatches show it.
    Notify(picker, CP_BACKGROUND, CTLBTN_NOTIFY_CLICKED);
    Notify(picker, CP_PATTERN, CTLBTN_NOTIFY_CLICKED);
    EXPECT_TRUE(shows(10, 3));
    EXPECT_EQ(2u, s_pickerChanges);
    FrameDestroy(host);
}

// A pressed emblem cell reaches the page through the emblem view: the cell is the
// design's emblem, the only one marked.
TEST_F(VnGuildTest, APressedEmblemCellIsTheDesignsEmblem) {
    JoinGuild(5);
    Gold(TABARD_PRICE);
    const FrameId page = Open({ 196, CHAR_TRANSACTION_GUILD_TABARD, TABARD_PRICE });
    ASSERT_TRUE(page);
    ASSERT_FALSE(Enabled(page, TB_ACCEPT)) << "the guild's own cape";
    const FrameId emblems = FrameGetChild(page, TB_EMBLEM);
    const FrameId list = CtlViewGetPage(FrameGetChild(emblems, 0));
    const FrameId cell = CtlFrameListGetItemFrameId(list, 117);
    ASSERT_TRUE(cell);
    FrameMouseMsg press = {};
    press.buttonState = 1;
    FrameMsgSend(FrameFromPublicId(cell), FRAME_MSG_BUTTON_DOWN, &press, nullptr);
    uint32_t selected = 0;
    FrameSendMsg(emblems, VN_EMBLEM_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(117u, selected);
    ASSERT_TRUE(Enabled(page, TB_ACCEPT));
    Click(page, TB_ACCEPT);
    auto sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t> { 62, TABARD_PRICE, 1, 2, 3, 4, 5, 117, 7 }), sent[0]);
}

// The zoom button frames the doll close and back: the whole character, from behind
// (where the cape hangs), first.
TEST_F(VnGuildTest, TheZoomButtonTogglesTheDollsFraming) {
    JoinGuild(5);
    const FrameId page = Open({ 196, CHAR_TRANSACTION_GUILD_TABARD, TABARD_PRICE });
    ASSERT_TRUE(page);
    const auto framing = [page] {
        GmDollInfo info = {};
        GmDollGetInfo(FrameGetChild(FrameGetChild(page, TB_DOLL), AGENT_DOLL_CHILD_DOLL), &info);
        // Without a body to frame yet, the doll holds the framing until it has one.
        return info.pendingFraming != GM_DOLL_FRAMING_NONE ? info.pendingFraming : info.appliedFraming;
    };
    EXPECT_EQ(GM_DOLL_FRAMING_BACK, framing());
    Click(page, TB_ZOOM);
    EXPECT_EQ(GM_DOLL_FRAMING_BODY, framing());
    Click(page, TB_ZOOM);
    EXPECT_EQ(GM_DOLL_FRAMING_BACK, framing());
}

} // namespace vnguildtest
