// The salvage dialog over the recording driver: what it lists, the questions it asks and
// the one answer it sends the server for each way out. Items are made as the server makes
// them (records handed to the item client's receive procedures).
#include "vd/ui/uitest.h"
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/text/text.h"
#include "vd/char/charlocal.h"
#include "vd/char/charstats.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/inventory/gminvlocal.h"

using namespace uitest;

namespace invsalvagetest {

// The ids below only have to be distinct within their kind; the fixture feeds them to the item
// client and the tests pass the same ones to the dialog.
const uint32_t PLAYER = 1;
const uint32_t INV = itemfeed::INVENTORY;
const uint32_t EQUIP_BAG = itemfeed::EQUIP_BAG;
const uint32_t BACKPACK = 11, BACKPACK_ITEM = 40;
const uint32_t AXE = 60, HILT = 61, HEAD = 62, PLANKS = 63, KIT = 64, SAFE_KIT = 65, NO_MATERIALS = 66;
const uint32_t WEAPON_TYPE = 2, PLAIN_TYPE = 0, TOOL_TYPE = 29;
const uint32_t MOD_TOOL = 606;
const uint32_t TEXT_NOTE_CHANCE = 38528, TEXT_NOTE_MATERIALS = 52136, TEXT_QUESTION_CHOICES = 38527,
               TEXT_QUESTION_STACK = 50580, TEXT_QUESTION_MATERIALS = 51162;

// Sends to the server and the dialog's message to its host share this one log, so comparing it
// also checks their order. It outlives a test, so SetUp clears it.
inline std::vector<std::string> s_events;

// Writes a record as decimal 32-bit words with spaces between. Eight bytes holding 129 and 2
// become "129 2"; a tail shorter than four bytes is left out.
std::string Words (const void * record, unsigned bytes) {
    std::ostringstream line;
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        // Copied rather than read through a cast pointer, since the record is untyped and need not
        // be aligned.
        memcpy(&word, (const uint8_t *)record + i, 4);
        line << (i ? " " : "") << word;
    }
    return line.str();
}
void OnItemSend (unsigned bytes, const void * record) {
    s_events.push_back("send " + Words(record, bytes));
}
// Stands in for the dialog's owner: it logs the two words that come with the salvage message, then
// lets default handling go on for every message.
uint32_t HostProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == INV_UI_MSG_SALVAGE)
        s_events.push_back("forget " + Words(data, 8));
    return FrameDefProc(hdr, data, result);
}

// The formula is stored plus one so that 0 can mean none: passing 6 gives formula 5, and leaving
// it out gives an item without materials.
itemfeed::Summary Sum (uint32_t type, uint32_t flags = 0, uint32_t formulaPlusOne = 0) {
    itemfeed::Summary s;
    s.fileWord = 100;
    s.type = type;
    s.flags = flags;
    s.formulaPlusOne = formulaPlusOne;
    return s;
}

// The player's backpack holds an axe (formula 5, its parts a hilt and a head), a stack of
// five planks, a kit (tool kind 2), a kit that never keeps a part (kind 6) and an item
// whose flags forbid materials.
class InvSalvageTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        AddComposites();
        ItemCliReset();
        missiontest::Context().playerId = PLAYER;
        itemfeed::Inventory(INV);
        itemfeed::DescribeDetail(BACKPACK_ITEM, Sum(ITEM_TYPE_BAG));
        itemfeed::Bag(INV, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 10, BACKPACK_ITEM);
        itemfeed::DescribeDetail(AXE, Sum(WEAPON_TYPE, 0, 6), 1, L"Axe");
        itemfeed::DescribeDetail(HILT, Sum(PLAIN_TYPE), 1, L"Hilt");
        itemfeed::DescribeDetail(HEAD, Sum(PLAIN_TYPE), 1, L"Head");
        itemfeed::DescribeDetail(PLANKS, Sum(PLAIN_TYPE, 0, 6), 5, L"Planks");
        // The modifier word holds its id from bit 20 up and the tool kind from bit 8 up: 606 << 20
        // | 2 << 8 is 635437568. The shifts bind before the or.
        itemfeed::DescribeDetail(KIT, Sum(TOOL_TYPE), 1, L"", { MOD_TOOL << 20 | 2 << 8 });
        itemfeed::DescribeDetail(SAFE_KIT, Sum(TOOL_TYPE), 1, L"", { MOD_TOOL << 20 | 6 << 8 });
        // This item has a formula as the axe does, so the 0x100 flag alone accounts for its
        // missing materials entry.
        itemfeed::DescribeDetail(NO_MATERIALS, Sum(PLAIN_TYPE, 0x100, 6), 1, L"Relic");
        uint32_t cell = 0;
        for (uint32_t item : { AXE, HILT, HEAD, PLANKS, KIT, SAFE_KIT, NO_MATERIALS })
            itemfeed::Place(INV, item, BACKPACK, cell++);
        m_host = FrameCreate(Root(), 0, 962, HostProc, nullptr, nullptr);
        FrameSetRect(m_host, { 0, 0 }, { 600, 400 });
        FrameSubscribeMsg(m_host, INV_UI_MSG_SALVAGE);
        // Hooked up after the items are fed, with the log cleared next, so a test starts from an
        // empty log.
        ItemMsgSetSendTrace(OnItemSend);
        s_events.clear();
    }
    // The trace comes off before the host and any dialog left under it are destroyed, so nothing
    // sent on the way down is logged. The character context is reset because GiveTitle's ranks
    // would otherwise lower the chance in later tests.
    void TearDown () override {
        ItemMsgSetSendTrace(nullptr);
        FrameDestroy(m_host);
        ItemCliReset();
        CharCliContextReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // Swapping empties the log as it is read, so a second call returns just what happened since
    // the first. Tests rely on this to check one step at a time.
    static std::vector<std::string> TakeEvents () {
        std::vector<std::string> events;
        events.swap(s_events);
        return events;
    }
    // Opens a dialog for an offer. A choice's position matters, because it becomes the entry id
    // and the index sent back; 0 marks a position without a part, and positions not given stay 0.
    FrameId Open (uint32_t named, std::initializer_list<uint32_t> choices, uint32_t salvaged, uint32_t tool) {
        InvSalvageCreate create = { named, {}, salvaged, tool };
        unsigned i = 0;
        for (uint32_t choice : choices)
            create.choices[i++] = choice;
        const FrameId dialog = FrameCreate(m_host, 0, 40, SalvageProc, (void *)&create, nullptr);
        FrameSetRect(dialog, { 0, 0 }, { 320, 300 });
        // Drops whatever creation logged, so a test sees only the results of its own actions.
        TakeEvents();
        return dialog;
    }
    // Finds the entries by probing every id up to the materials entry, the highest one. The result
    // is therefore in id order with materials last, whatever order the list shows.
    static std::vector<uint32_t> Entries (FrameId dialog) {
        std::vector<uint32_t> ids;
        const FrameId list = FrameGetChild(dialog, INV_SALVAGE_CHILD_LIST);
        for (uint32_t id = 0; id <= INV_SALVAGE_ENTRY_MATERIALS; ++id)
            if (CtlFrameListGetItemFrameId(list, id))
                ids.push_back(id);
        return ids;
    }
    static void Click (FrameId dialog, uint32_t button) {
        FrameSendMsg(FrameGetChild(dialog, button), CTLBTN_MSG_CLICK, nullptr, nullptr);
    }
    static void Pick (FrameId dialog, uint32_t entry) {
        const FrameId list = FrameGetChild(dialog, INV_SALVAGE_CHILD_LIST);
        // The entry id travels in the pointer argument itself; there is no object behind it.
        FrameSendMsg(list, CTL_FLIST_MSG_SELECT, (void *)(uintptr_t)entry, nullptr);
    }
    // Plays the confirmation's reply by sending the dialog the notification directly. The box
    // itself is not clicked, so it does not close through this. The assertion leaves only this
    // helper, not the calling test.
    static void Answer (FrameId dialog, uint32_t notifyId) {
        const FrameId confirm = FrameGetChild(dialog, INV_SALVAGE_CHILD_CONFIRM);
        ASSERT_TRUE(confirm);
        FrameNotifyMsg notify = { confirm, INV_SALVAGE_CHILD_CONFIRM, notifyId, 0, 0, 0 };
        FrameMsgSend(FrameFromPublicId(dialog), FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
    }
    // The coded text a marked-up text frame holds.
    static std::wstring Coded (FrameId dialog, uint32_t child) {
        TArray<wchar_t> coded;
        FrameSendMsg(FrameGetChild(dialog, child), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    // Turns a null text into an empty string, the same form Coded gives for a frame without text,
    // so the two can be compared.
    static std::wstring Expected (const CodedString * text) {
        return text ? std::wstring(text) : std::wstring();
    }
    // Grows both arrays until the indexes exist, then links title to tier and tier to rank.
    // GiveTitle(45, 3, 2) leaves at least 46 titles and 4 tiers, with title 45 pointing at tier 3
    // of rank 2.
    static void GiveTitle (uint32_t title, uint32_t tier, uint32_t rank) {
        CharCliContext * context = CharCliGetContext();
        while (context->titles.Count() <= title)
            context->titles.Add(CharCliTitle{});
        while (context->titleTiers.Count() <= tier)
            context->titleTiers.Add(CharCliTitleTier{});
        context->titles[title].words[0] = tier;
        context->titles[title].words[1] = 1;
        context->titleTiers[tier].rank = rank;
    }

    FrameId m_host = 0;
};

// For kinds 2 and 3 the expected values are 50 less 3 for each rank: 16 ranks leave 2, and 17
// would give -1, which must come out as 0. Kind 6 gives 0 at any rank listed.
TEST_F(InvSalvageTest, TheChanceTakesTheFactorAsSinglePrecision) {
    const struct { uint32_t tool, ranks, chance; } s_cases[] = {
        { 2, 0, 50 },
        { 2, 5, 35 },       // 34 with a double 0.03
        { 3, 1, 47 },
        { 6, 5, 0 },        // the kit that never keeps a part
        { 6, 0, 0 },
        { 2, 16, 2 },
        { 2, 17, 0 },       // past zero: none, not a negative chance
        { 2, 1000, 0 },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.chance, InvSalvageChance(c.tool, c.ranks)) << "tool " << c.tool << " ranks " << c.ranks;
}

TEST_F(InvSalvageTest, AnOfferWithoutPartsTakesTheMaterialsAtOnce) {
    const FrameId dialog = Open(AXE, {}, AXE, KIT);
    EXPECT_EQ(std::vector<uint32_t>({ INV_SALVAGE_ENTRY_MATERIALS }), Entries(dialog));
    EXPECT_EQ(Expected(TextEncode(TEXT_QUESTION_MATERIALS, TEXT_PARAM_CODED_FIRST, ItemCliGetName(AXE, 0xFF, 0), 0)),
        Coded(dialog, INV_SALVAGE_CHILD_QUESTION));
    EXPECT_EQ(Expected(TextFromId(TEXT_NOTE_MATERIALS)), Coded(dialog, INV_SALVAGE_CHILD_NOTE));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dialog, INV_SALVAGE_CHILD_PICTURE)));
    Click(dialog, INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_FALSE(FrameIsValid(dialog)) << "no confirmation without parts";
    // The materials answer is the single word 128, and it must go out before the host is told to
    // forget the target.
    EXPECT_EQ(std::vector<std::string>({ "send 128", "forget 0 0" }), TakeEvents());
}

TEST_F(InvSalvageTest, APartIsKeptByItsIndexAndTheNoteNamesTheChance) {
    // The ranks of both titles add up: 2 + 3 = 5, and 50 - 5 * 3 gives the 35 expected in the note
    // below.
    GiveTitle(45, 3, 2);
    GiveTitle(46, 4, 3);
    // The empty first position is skipped but not closed up, so the hilt stays entry 1 and the
    // head entry 2.
    const FrameId dialog = Open(AXE, { 0, HILT, HEAD }, AXE, KIT);
    EXPECT_EQ(std::vector<uint32_t>({ 1, 2, INV_SALVAGE_ENTRY_MATERIALS }), Entries(dialog));
    EXPECT_EQ(Expected(TextEncode(TEXT_QUESTION_CHOICES, TEXT_PARAM_CODED_FIRST, ItemCliGetName(AXE, 0xFF, 0), 0)),
        Coded(dialog, INV_SALVAGE_CHILD_QUESTION));
    // The first present part is chosen first.
    EXPECT_EQ(Expected(TextEncode(TEXT_NOTE_CHANCE, 1, 35, TEXT_PARAM_CODED_FIRST, ItemCliGetName(AXE, 1, 0), 0)),
        Coded(dialog, INV_SALVAGE_CHILD_NOTE));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dialog, INV_SALVAGE_CHILD_PICTURE)));
    Pick(dialog, 2);
    Click(dialog, INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_FALSE(FrameIsValid(dialog));
    // A part is answered with 129 and its position in the offer, not its item id.
    EXPECT_EQ(std::vector<std::string>({ "send 129 2", "forget 0 0" }), TakeEvents());
}

TEST_F(InvSalvageTest, TheMaterialsOverPartsAreConfirmedFirst) {
    const FrameId dialog = Open(AXE, { HILT, HEAD }, AXE, KIT);
    Pick(dialog, INV_SALVAGE_ENTRY_MATERIALS);
    Click(dialog, INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_TRUE(FrameGetChild(dialog, INV_SALVAGE_CHILD_CONFIRM)) << "asks first";
    // While the question stands the dialog is disabled, and the empty log shows that nothing is
    // sent before the reply.
    EXPECT_FALSE(FrameIsEnabled(dialog));
    EXPECT_TRUE(TakeEvents().empty());
    // Declined: the dialog works again and nothing was sent.
    Answer(dialog, DLG_MSG_NOTIFY_BUTTON4);
    EXPECT_TRUE(FrameIsEnabled(dialog));
    EXPECT_TRUE(TakeEvents().empty());
    // Answer only notified the dialog, so the declined box is removed by hand; the next click then
    // makes a fresh one for the second Answer to find.
    FrameDestroy(FrameGetChild(dialog, INV_SALVAGE_CHILD_CONFIRM));
    // Confirmed: the materials.
    Click(dialog, INV_SALVAGE_CHILD_SALVAGE);
    Answer(dialog, DLG_MSG_NOTIFY_BUTTON6);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(std::vector<std::string>({ "send 128", "forget 0 0" }), TakeEvents());
}

// With five planks the answer goes out but the dialog stays, disabled against a second answer, and
// the host gets no forget message, unlike for a single item.
TEST_F(InvSalvageTest, OneItemOfAStackLeavesTheDialogWaitingDisabled) {
    const FrameId dialog = Open(PLANKS, {}, PLANKS, KIT);
    EXPECT_EQ(Expected(TextEncode(TEXT_QUESTION_STACK, TEXT_PARAM_CODED_FIRST, ItemCliGetName(PLANKS, 0xFF, 0), 0)),
        Coded(dialog, INV_SALVAGE_CHILD_QUESTION));
    Click(dialog, INV_SALVAGE_CHILD_SALVAGE);
    ASSERT_TRUE(FrameIsValid(dialog));
    EXPECT_FALSE(FrameIsEnabled(dialog));
    EXPECT_EQ(std::vector<std::string>({ "send 128" }), TakeEvents());
    // The game view closes it when the offer goes: the target stays remembered.
    FrameDestroy(dialog);
    // Destroying the frame is not declining: neither the 126 answer nor a forget message may
    // follow.
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(InvSalvageTest, EveryWayOutAnswersOnceOrNotAtAll) {
    // The close box declines as Cancel does.
    for (bool closeBox : { true, false }) {
        const FrameId dialog = Open(AXE, { HILT }, AXE, KIT);
        if (closeBox)
            FrameClose(dialog);
        else
            Click(dialog, INV_SALVAGE_CHILD_CANCEL);
        EXPECT_FALSE(FrameIsValid(dialog)) << closeBox;
        EXPECT_EQ(std::vector<std::string>({ "send 126", "forget 0 0" }), TakeEvents()) << closeBox;
    }
    // The tool used up elsewhere: gone without an answer; another item leaving is nothing.
    const FrameId dialog = Open(AXE, { HILT }, AXE, KIT);
    // The head is neither the salvaged item, the tool nor an offered part here, so losing it must
    // leave the dialog open. The kit removed next is its tool.
    itemfeed::KeptRemoved(0, HEAD);
    ASSERT_TRUE(FrameIsValid(dialog));
    itemfeed::KeptRemoved(0, KIT);
    EXPECT_FALSE(FrameIsValid(dialog));
    // No send is expected, only the forget message, since the dialog closed without a choice by
    // the player.
    EXPECT_EQ(std::vector<std::string>({ "forget 0 0" }), TakeEvents());
}

// Every case offers the hilt, so entry 0 is present throughout and only the materials entry varies
// with the item and the tool.
TEST_F(InvSalvageTest, MaterialsAreOfferedOnlyWhereTheItemAndToolAllow) {
    const struct { const char * what; uint32_t named, tool; std::vector<uint32_t> entries; } s_cases[] = {
        { "a kit that keeps parts", AXE, KIT, { 0, INV_SALVAGE_ENTRY_MATERIALS } },
        { "the kit that never keeps a part", AXE, SAFE_KIT, { 0 } },
        { "an item whose flags forbid materials", NO_MATERIALS, KIT, { 0 } },
        { "an item without a formula", HILT, KIT, { 0 } },
    };
    for (const auto & c : s_cases) {
        const FrameId dialog = Open(c.named, { HILT }, c.named, c.tool);
        EXPECT_EQ(c.entries, Entries(dialog)) << c.what;
        FrameDestroy(dialog);
    }
    // With the no-chance kit the note shows 0.
    const FrameId dialog = Open(AXE, { HILT }, AXE, SAFE_KIT);
    EXPECT_EQ(Expected(TextEncode(TEXT_NOTE_CHANCE, 1, 0, TEXT_PARAM_CODED_FIRST, ItemCliGetName(AXE, 1, 0), 0)),
        Coded(dialog, INV_SALVAGE_CHILD_NOTE));
}

TEST_F(InvSalvageTest, PartsTheClientDoesNotHoldAreNotOffered) {
    // Id 9999 was never fed to the item client and 0 is an empty position, which leaves the head
    // at index 1.
    const FrameId dialog = Open(AXE, { 9999, HEAD, 0 }, AXE, KIT);
    EXPECT_EQ(std::vector<uint32_t>({ 1, INV_SALVAGE_ENTRY_MATERIALS }), Entries(dialog));
    // Nothing is picked first, so this also checks that the default choice is the first part held,
    // and that its index still counts the positions skipped.
    Click(dialog, INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_EQ(std::vector<std::string>({ "send 129 1", "forget 0 0" }), TakeEvents());
}

} // namespace invsalvagetest
