// The skill trainer and the unlock pages against the realm's merchant
// (tests/realm/servers/merchant.py): a skill learned, an item, a skill and a hero
// unlocked, each seen from what the realm answers, one refusal's box, and a seeded storm
// of these services' messages with each page open.
#include "../gmviewtest.h"
#include <string>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/char/charstats.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/controls/gmctlsklist.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/game/vendor/vnlocal.h"
#include "vd/ui/game/controls/sklistpick.h"

namespace vnunlockrealmtest {

using namespace gmviewtest;

// merchant.py's merchant, trainer skills, heroes, components and skill lists.
const uint32_t MERCHANT_AGENT = 26;
const uint32_t TRAINER_SKILL = 13, TRAINER_SECOND = 14;
const uint32_t HERO = 5, COMPONENT = 9851, UNLOCKED_FIRST = 9860;
const uint32_t ELITE_SKILL = 1;         // profession 1's locked skill
const uint32_t CHILD_VENDOR = GM_VIEW_DIALOG_CHILD_BASE + DLG_VENDOR;
const uint32_t LS_ACCEPT = 0, LS_BOX = 2, LS_LIST = 3;
const uint32_t UNLOCK = 1, SKILL_LIST = 4, PROFESSION_ONE = 8, PROFESSION_FOUR = 11, TYPE_ZERO = 9;
// gen_gamedata.py's skill with a variant: the variant stands for the skill (flag 0x400000).
const uint32_t WITH_VARIANT = 130, VARIANT = 131;

class VendorUnlockRealmTest : public GmViewUiTest {
protected:
    // What the merchant learned, unlocked and recorded goes with the test.
    void TearDown () override {
        GmViewUiTest::TearDown();
        Realm("game reset");
    }
    void Start () {
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
        ASSERT_EQ("", Realm("game items enter"));
        ASSERT_TRUE(UntilPosted([] { return ItemCliHasPlayerInventory(); }));
        ASSERT_EQ("", Realm("game merchant place"));
        ASSERT_TRUE(UntilPosted([] { return AgentIsValid(MERCHANT_AGENT); }));
        // Reward points 8000; 5 skills bought, one point to spend.
        ASSERT_EQ("", Realm("game progress stats 0,0,0,0,0,0,0,0,0,0,0,8000,0,1,5"));
        ASSERT_TRUE(UntilPosted([] { return CharCliStatGet(11) == 8000 && CharCliStatGet(13) == 1; }));
    }
    FrameId Window () const { return FrameGetChild(View(), CHILD_VENDOR); }
    FrameId Page () const {
        FrameId page = 0;
        if (const FrameId window = Window())
            FrameSendMsg(FrameGetChild(window, VN_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE, (void *)0, &page);
        return page;
    }
    FrameId Open (uint32_t kind) {
        const FrameId before = Window();
        EXPECT_EQ("", Realm("game merchant open " + std::to_string(kind)));
        EXPECT_TRUE(UntilPosted([&] { return Window() && Window() != before && Page(); }));
        return Page();
    }
    static void Click (FrameId page, uint32_t code) {
        FrameSendMsg(FrameGetChild(page, code), CTLBTN_MSG_CLICK, nullptr, nullptr);
        MsgConnFlush(NetCliGetGameConn());
    }
    // The player picks the skill: the page hears it from the list.
    static SkillListEntry SelectSkill (FrameId list, uint32_t skill) {
        return sklistpick::PickAndRead(list, skill);
    }
    static uint32_t Copies (FrameId list, uint32_t skill) {
        uint32_t copies = 0;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, (void *)(uintptr_t)skill, &copies);
        return copies;
    }
    // The mouse moved to the middle of a frame, and a turn drawn with it there.
    void MoveOver (FrameId frame) {
        FramePointF position, middle;
        FrameSizeF size, root;
        FrameGetRects(frame, &position, &size, nullptr, nullptr);
        FrameMapPointBetween(&middle, FrameGetParent(frame), { position.x + size.w / 2, position.y + size.h / 2 }, 0);
        FrameGetRootSize(&root);
        EventMouseData mouse = { EVENT_BUTTON_NONE, 0, middle.x / root.w, middle.y / root.h, 0, 0 };
        Raise(EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
        Turn();
    }
    bool Sent (const std::string & line) {
        const std::string sent = Realm("game merchant sent");
        return ("|" + sent + "|").find("|" + line + "|") != std::string::npos;
    }
};

TEST_F(VendorUnlockRealmTest, ASkillLearnedThenARefusalsBox) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const FrameId page = Open(CHAR_TRANSACTION_LEARN_SKILL);
    ASSERT_TRUE(page);
    const FrameId list = FrameGetChild(page, LS_LIST);
    ASSERT_TRUE(UntilPosted([&] { return Copies(list, TRAINER_SKILL) == 1; }));
    EXPECT_EQ(4u, SelectSkill(list, TRAINER_SECOND).flags) << "the offer's second word";
    EXPECT_EQ(0u, SelectSkill(list, TRAINER_SKILL).flags);
    // No gold is asked past what the character holds (the realm's inventory carries it).
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(page, LS_ACCEPT)));
    const uint32_t gold = ItemCliGetGold();
    Click(page, LS_ACCEPT);
    // The realm's 221 marks it learned; its 239 spends the point and its 338 the gold of
    // skill index 4 (statistic 14 less 13), 90.
    ASSERT_TRUE(UntilPosted([&] { return CharCliSkillGetLearned(TRAINER_SKILL) != 0 && CharCliStatGet(13) == 0; }));
    EXPECT_EQ(gold - 90, ItemCliGetGold());
    EXPECT_EQ(3u, SelectSkill(list, TRAINER_SKILL).flags);
    EXPECT_TRUE(Sent("65 " + std::to_string(0x0A000000 | TRAINER_SKILL)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, LS_ACCEPT))) << "no point left";

    // A scripted refusal of the next: its box.
    ASSERT_EQ("", Realm("game progress gain 13 1"));
    ASSERT_TRUE(UntilPosted([] { return CharCliStatGet(13) == 1; }));
    ASSERT_EQ("", Realm("game merchant refuse 8"));
    SelectSkill(list, TRAINER_SECOND);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(page, LS_ACCEPT)));
    Click(page, LS_ACCEPT);
    ASSERT_TRUE(UntilPosted([&] { return FrameGetChild(page, LS_BOX) != 0; }));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, LS_ACCEPT)));
    EXPECT_EQ(0u, CharCliSkillGetLearned(TRAINER_SECOND));
}

// Gold the client has not heard of yet was spent: the trainer's price passes the page's
// check, the realm refuses for the gold and the page shows the box and keeps the offer.
TEST_F(VendorUnlockRealmTest, TheTrainerRefusesWhatTheGoldCannotPay) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const uint32_t gold = ItemCliGetGold();
    ASSERT_GE(gold, 90u) << "the price of skill index 4";
    ASSERT_EQ("", Realm("game items spent 89"));
    const FrameId page = Open(CHAR_TRANSACTION_LEARN_SKILL);
    ASSERT_TRUE(page);
    const FrameId list = FrameGetChild(page, LS_LIST);
    ASSERT_TRUE(UntilPosted([&] { return Copies(list, TRAINER_SKILL) == 1; }));
    SelectSkill(list, TRAINER_SKILL);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(page, LS_ACCEPT)));
    Click(page, LS_ACCEPT);
    ASSERT_TRUE(UntilPosted([&] { return FrameGetChild(page, LS_BOX) != 0; }));
    EXPECT_TRUE(Sent("65 " + std::to_string(0x0A000000 | TRAINER_SKILL)));
    EXPECT_EQ(0u, CharCliSkillGetLearned(TRAINER_SKILL));
    EXPECT_EQ(1u, CharCliStatGet(13)) << "the point stays";
    EXPECT_EQ(gold, ItemCliGetGold());
    EXPECT_EQ(0u, SelectSkill(list, TRAINER_SKILL).flags);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, LS_ACCEPT))) << "the purchase is no longer pending";
    EXPECT_EQ("items=", Realm("game items info").substr(0, 6));
    EXPECT_NE(std::string::npos, Realm("game items info").find("gold=89 ")) << "nothing taken";
}

TEST_F(VendorUnlockRealmTest, AnItemASkillAndAHeroUnlocked) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The item: the type asked for, the list, the unlock and its unlocked form.
    FrameId page = Open(CHAR_TRANSACTION_UNLOCK_ITEM);
    ASSERT_TRUE(page);
    Click(page, TYPE_ZERO + 1);
    const FrameId groups = CtlViewGetPage(FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_LIST));
    ASSERT_TRUE(UntilPosted([&] { return CtlFrameListGetItemFrameId(groups, 1) != 0; }));
    // The checked type under the mouse draws its check and highlight over the face, from
    // the realm's art (their materials are made as they first draw).
    const FrameId type = FrameGetChild(page, TYPE_ZERO + 1);
    MoveOver(type);
    EXPECT_TRUE(FrameIsMouseOver(type));
    const FrameId items = FrameGetChild(CtlFrameListGetItemFrameId(groups, 1), 1);
    ASSERT_TRUE(CtlFrameListGetItemFrameId(items, COMPONENT));
    CtlFrameListSelect(items, COMPONENT);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(page, UNLOCK)));
    Click(page, UNLOCK);
    ASSERT_TRUE(UntilPosted([&] { return CtlFrameListGetItemFrameId(items, UNLOCKED_FIRST) != 0; }));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(items, COMPONENT));
    EXPECT_EQ(UNLOCKED_FIRST, FrameSendMsg(FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_DETAIL), VN_ITEM_MSG_GET_ID,
        nullptr, nullptr)) << "the selection follows the unlocked form";
    ASSERT_TRUE(UntilPosted([] { return CharCliStatGet(11) == 7500; }));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, UNLOCK)));

    // The skill: profession 1's lists, the elite skill unlocked for the account.
    page = Open(CHAR_TRANSACTION_UNLOCK_SKILL);
    ASSERT_TRUE(page);
    Click(page, PROFESSION_ONE);
    const FrameId list = FrameGetChild(page, SKILL_LIST);
    ASSERT_TRUE(UntilPosted([&] { return Copies(list, ELITE_SKILL) == 1; }));
    EXPECT_EQ(0u, SelectSkill(list, ELITE_SKILL).flags);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(page, UNLOCK)));
    Click(page, UNLOCK);
    ASSERT_TRUE(UntilPosted([&] { return CharCliStatGet(11) == 4500; }));
    ASSERT_TRUE(UntilPosted([&] { return SelectSkill(list, ELITE_SKILL).flags == 5; }));
    EXPECT_TRUE(Sent("65 " + std::to_string(0x10000000 + ELITE_SKILL)));

    // The hero: the list with the one the account has, the other unlocked.
    page = Open(CHAR_TRANSACTION_UNLOCK_HERO);
    ASSERT_TRUE(page);
    const FrameId heroes = CtlViewGetPage(FrameGetChild(FrameGetChild(page, VN_HERO_CHILD_LIST), VN_HERO_LIST_CHILD_VIEW));
    ASSERT_TRUE(UntilPosted([&] { return CtlFrameListGetItemFrameId(heroes, HERO) != 0; }));
    CtlFrameListSelect(heroes, HERO);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_HERO_CHILD_UNLOCK)));
    Click(page, VN_HERO_CHILD_UNLOCK);
    const FrameId price = FrameGetChild(CtlFrameListGetItemFrameId(heroes, HERO), VN_HERO_ENTRY_CHILD_PRICE);
    ASSERT_TRUE(UntilPosted([&] {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(price, &coded);
        return coded.Count() && std::wstring(coded.Ptr()) == TextFromId(1076);
    }));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_HERO_CHILD_UNLOCK)));
    EXPECT_TRUE(Sent("65 " + std::to_string(0x0E000000 | HERO)));
}

// On an ordinary map too the unlock list shows a listed skill as its linked skill, unless
// the listed one is itself a variant; the unlock names the skill the variant stands for,
// and the account's unlock of that skill marks the variant's entry.
TEST_F(VendorUnlockRealmTest, UnlockListsShowLinkedSkillsOnEveryMap) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(0u, MissionCliGetMapFlags() & VN_MAP_FLAG_LINKED_SKILLS) << "an ordinary map";
    ASSERT_NE(VN_MAP_TYPE_LINKED_SKILLS, MissionCliGetMapType());
    const FrameId page = Open(CHAR_TRANSACTION_UNLOCK_SKILL);
    ASSERT_TRUE(page);
    Click(page, PROFESSION_FOUR);
    const FrameId list = FrameGetChild(page, SKILL_LIST);
    ASSERT_TRUE(UntilPosted([&] { return Copies(list, VARIANT) + Copies(list, WITH_VARIANT) != 0; }));
    EXPECT_EQ(1u, Copies(list, VARIANT));
    EXPECT_EQ(0u, Copies(list, WITH_VARIANT)) << "listed as its linked skill";
    EXPECT_EQ(0u, SelectSkill(list, VARIANT).flags);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(page, UNLOCK)));
    Click(page, UNLOCK);
    ASSERT_TRUE(UntilPosted([&] { return FrameIsEnabled(FrameGetChild(page, UNLOCK)) == false
                                         && Sent("65 " + std::to_string(0x10000000 + WITH_VARIANT)); }));
    // The realm tells the skill it unlocked (29 {130}): the variant's entry is unlocked.
    ASSERT_TRUE(UntilPosted([&] { return SelectSkill(list, VARIANT).flags == 5; }));
    EXPECT_EQ(1u, Copies(list, VARIANT));
    EXPECT_EQ(0u, Copies(list, WITH_VARIANT));
}

// The services' messages with random ids, counts and kinds while each page is open:
// the client logs and drops what it cannot show and lives on.
TEST_F(VendorUnlockRealmTest, AStormOfUnlockMessagesLeavesTheClientStanding) {
    ASSERT_NO_FATAL_FAILURE(Start());
    uint32_t seed = 20;
    for (const uint32_t kind : { CHAR_TRANSACTION_LEARN_SKILL, CHAR_TRANSACTION_UNLOCK_HERO,
                                 CHAR_TRANSACTION_UNLOCK_ITEM, CHAR_TRANSACTION_UNLOCK_SKILL }) {
        ASSERT_TRUE(Open(kind)) << kind;
        ASSERT_EQ("", Realm("game merchant unlockfuzz " + std::to_string(++seed) + " 300"));
        // A statistic the server sends after the storm arrives behind it.
        const uint32_t points = CharCliStatGet(11);
        ASSERT_EQ("", Realm("game progress gain 11 1"));
        ASSERT_TRUE(UntilPosted([points] { return CharCliStatGet(11) == points + 1; })) << kind;
    }
    EXPECT_TRUE(Open(CHAR_TRANSACTION_UNLOCK_HERO));
}

} // namespace vnunlockrealmtest
