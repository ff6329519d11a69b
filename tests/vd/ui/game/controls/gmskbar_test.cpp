// The skill bar and its slots, the skill tooltip, the skill card and the skill progress
// control: the grid, the slots' state from the character client, clicks, drags and drops,
// placing a skill from a list, darkening and the attention flash.
#include <gtest/gtest.h>
#include "gmctltest.h"
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "engine/controls/controls.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame_local.h"
#include "vd/char/charlocal.h"
#include "vd/char/charskill.h"
#include "vd/char/charstats.h"
#include "vd/comm/commcli.h"
#include "vd/const/constskill.h"
#include "vd/const/constui.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/controls/gmctlskcard.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/controls/gmctlskprogress.h"
#include "vd/ui/game/controls/gmctlskstat.h"
#include "vd/ui/game/gmeffect.h"
#include "vd/ui/game/gmhint.h"
#include "vd/ui/game/gmskbar.h"
#include "vd/ui/game/gmskhelpers.h"
#include "vd/ui/game/gmtipskill.h"
#include "vd/ui/game/gmwindows.h"

namespace gmskbartest {

using namespace gmctltest;

//===========================================================================
// Building the parts: the grid and the progress layout
//===========================================================================
TEST(GmSkBarGridTest, ColumnsFollowTheAspectAndAreStrictlyBetter) {
    const struct { float w, h; bool single; uint32_t columns, rows; float size; } s_cases[] = {
        { 400, 50, false, 8, 1, 50 },
        { 100, 200, false, 2, 4, 50 },
        { 100, 100, false, 2, 4, 25 },      // 1 lies nearer 4/8 than 1/8, and 2 x 2 / 8 is not nearer
        { 50, 400, false, 1, 8, 50 },
        { 200, 100, false, 4, 2, 50 },      // 2 = 4 x 4 / 8 exactly
        { 400, 0, false, 8, 1, 0 },
        { 400, 100, true, 8, 1, 50 },
        { 80, 100, true, 8, 1, 10 },
    };
    for (const auto & c : s_cases) {
        const GmSkBarGrid grid = GmSkBarComputeGrid(c.w, c.h, c.single);
        EXPECT_EQ(c.columns, grid.columns) << c.w << " x " << c.h;
        EXPECT_EQ(c.rows, grid.rows) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(c.size, grid.size) << c.w << " x " << c.h;
    }
}

// The bar lies beside the icon from 1.2 times as wide as high; under it otherwise, or
// over the control (from its top edge up) in the lower half of the screen.
TEST(GmSkProgressLayoutTest, BarBesideFromTheRatioElseBelowOrAbove) {
    const struct { float w, h; bool lower; FrameRectF icon, bar; } s_cases[] = {
        { 120, 100, false, { 0, 0, 100, 100 }, { 100, 40, 120, 60 } },
        { 300, 40, true, { 0, 0, 40, 40 }, { 40, 10, 300, 30 } },
        { 119, 100, false, { 0, 0, 100, 100 }, { 0, -20, 100, 0 } },
        { 119, 100, true, { 0, 0, 100, 100 }, { 0, 100, 100, 120 } },
        { 50, 100, false, { 0, 50, 50, 100 }, { 0, 30, 50, 50 } },
    };
    for (const auto & c : s_cases) {
        const GmCtlSkProgressRects r = GmCtlSkProgressPlace(c.w, c.h, 20, true, c.lower);
        const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h) + (c.lower ? " lower" : "");
        EXPECT_EQ(c.icon.x0, r.icon.x0) << what;
        EXPECT_EQ(c.icon.y0, r.icon.y0) << what;
        EXPECT_EQ(c.icon.x1, r.icon.x1) << what;
        EXPECT_EQ(c.icon.y1, r.icon.y1) << what;
        EXPECT_EQ(c.bar.x0, r.bar.x0) << what;
        EXPECT_EQ(c.bar.y0, r.bar.y0) << what;
        EXPECT_EQ(c.bar.x1, r.bar.x1) << what;
        EXPECT_EQ(c.bar.y1, r.bar.y1) << what;
    }
}

//===========================================================================
// The bar on the interface
//===========================================================================
const uint32_t AGENT = gmviewtest::OWN_AGENT;
const uint32_t SKILL_A = 21, SKILL_B = 22, SKILL_C = 23, SKILL_D = 24, SKILL_E = 25;
const uint32_t SKILL_LINKED = 26, SKILL_FOLDED = 3068, SKILL_FOLDED_TO = 411;
const uint32_t ICON = 0x7230;      // gen_art.py: a test skill's icon
const uint32_t s_rows[] = { SKILL_A, SKILL_B, SKILL_C, SKILL_D, SKILL_E, SKILL_LINKED, SKILL_FOLDED, SKILL_FOLDED_TO };

// What the character client sent (as words) and what the chat was told.
inline std::vector<std::vector<uint32_t>> s_sent;
inline std::vector<std::pair<uint32_t, std::wstring>> s_posted;
inline std::vector<std::pair<uint32_t, uintptr_t>> s_heard;

void OnSend (const void * record, unsigned bytes) {
    std::vector<uint32_t> words(bytes / 4);
    memcpy(words.data(), record, words.size() * 4);
    s_sent.push_back(words);
}

// Hears the chat's posts and the bar's broadcasts; answers the deck builder's query
// with s_deckAgent.
inline uint32_t s_deckAgent = 0;
uint32_t ListenerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_CHAT_POST: {
            const UiMsgChatPost & post = *(const UiMsgChatPost *)data;
            s_posted.push_back({ post.channel, post.coded });
            return 0;
        }
        case GM_UI_MSG_DECK_BUILDER_QUERY:
            *(uint32_t *)result = s_deckAgent;
            [[fallthrough]];
        case GM_UI_MSG_DECK_BUILDER_TOGGLE:
            s_heard.push_back({ hdr.msgId, (uintptr_t)data });
            return 0;
        default:
            return FrameDefaultProc(hdr, data, result);
    }
}

// A drop target that answers every skill drag with s_dropAnswer.
inline uint32_t s_dropAnswer = GM_SKBAR_DROP_REMOVE;
uint32_t DropTargetProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_DROP_QUERY) {
        *(uint32_t *)((const FrameDragMsg *)data)->answer = s_dropAnswer;
        return 0;
    }
    return FrameDefaultProc(hdr, data, result);
}

class GmViewUiSkillBarTest : public GmViewUiControlTest {
protected:
    explicit GmViewUiSkillBarTest (bool realDevice = false) : GmViewUiControlTest(realDevice) {}
    void SetUp () override {
        GmViewUiControlTest::SetUp();
        for (uint32_t skill : s_rows) {
            m_saved.push_back(ConstSkillGetData(skill));
            Row(skill);
        }
        CharCliGetContext()->valueAgent = AGENT;
        m_bar = CharCliSkillBarCreate(AGENT);
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        s_sent.clear();
        s_posted.clear();
        s_heard.clear();
        s_deckAgent = 0;
        s_dropAnswer = GM_SKBAR_DROP_REMOVE;
        CharMsgSetSendTrace(OnSend);
        m_listener = FrameCreate(Root(), 0, 0x7001, ListenerProc, nullptr, nullptr);
        for (uint32_t msg : { UI_MSG_CHAT_POST, GM_UI_MSG_DECK_BUILDER_QUERY, GM_UI_MSG_DECK_BUILDER_TOGGLE })
            FrameSubscribeMsg(m_listener, msg);
    }
    void TearDown () override {
        FrameDestroy(m_listener);
        CharMsgSetSendTrace(nullptr);
        CharCliContext * c = CharCliGetContext();
        c->hotKeyStates.Clear();
        for (uint32_t skill : s_rows)
            c->skillInventory.learned.ClearBit(skill);
        c->skillInventory.m_inventoryCountSortArray.Clear();
        c->valueAgent = 0;
        for (const ConstSkill & row : m_saved)
            ConstSkillStandIn(row);
        PrefSetFlag(52, 0);
        GmViewUiControlTest::TearDown();
    }
    static void Row (uint32_t skill, uint32_t flags = 0, uint32_t linked = SKILLS) {
        ConstSkill row = ConstSkillEmptyRow(skill);
        row.flags = flags;
        row.linkedSkill = linked;
        row.recharge = 8;
        row.nameText = 2000 + skill % 1000;
        row.icon = ICON;
        ConstSkillStandIn(row);
    }
    static void Learn (uint32_t skill, uint32_t copies) {
        CharCliSkillInventory & inventory = CharCliGetContext()->skillInventory;
        inventory.learned.Set(skill);
        if (copies > 1)
            inventory.m_inventoryCountSortArray.Add({ skill, copies });
    }
    void Fill (std::initializer_list<std::pair<uint32_t, uint32_t>> slots) {
        unsigned k = 0;
        for (const auto & s : slots) {
            m_bar->hotKey[k] = {};
            m_bar->hotKey[k].skill = s.first;
            m_bar->hotKey[k].copy = s.second;
            ++k;
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> Slots () const {
        std::vector<std::pair<uint32_t, uint32_t>> slots;
        for (unsigned k = 0; k < 8; ++k) {
            uint32_t skill, copy;
            CharCliSkillBarGetSlot(AGENT, k, &skill, &copy);
            slots.push_back({ skill, copy });
        }
        return slots;
    }
    FrameId Bar (uint32_t styles, const FrameSizeF & size = { 400, 50 }) {
        const FrameId bar = FrameCreate(m_parent, styles, 101, GmSkBarProc, nullptr, L"SkillBar");
        FrameSetRect(bar, { 100, 100 }, size);
        FrameSendMsg(bar, GM_SKBAR_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
        Turn();
        return bar;
    }
    static FrameId Slot (FrameId bar, unsigned k) { return FrameGetChild(bar, k); }
    static FrameId Image (FrameId bar, unsigned k) {
        return FrameGetChild(Slot(bar, k), GM_SKBAR_SLOT_CHILD_IMAGE);
    }
    static bool Has (FrameId image, uint32_t child) { return FrameGetChild(image, child) != 0; }
    static std::wstring Coded (FrameId text) {
        TArray<wchar_t> coded(32);
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    void Drag (FrameId from, FrameId to) {
        Press(Centre(from));
        MoveTo(Centre(to), 1);
        Release(Centre(to));
    }

    std::vector<ConstSkill> m_saved;
    CharCliHotKeyState *    m_bar = nullptr;
    FrameId                 m_listener = 0;
};

// Slot 0 at the top left, each next slot one size to the right, rows going down; the
// bar measures columns x size by rows x size.
TEST_F(GmViewUiSkillBarTest, SlotsLieOnTheGridFromTheTopLeft) {
    const FrameId bar = Bar(0, { 100, 200 });
    const FrameRectF outer = RootRect(bar);
    for (unsigned k = 0; k < 8; ++k) {
        const FrameRectF r = RootRect(Slot(bar, k));
        EXPECT_FLOAT_EQ(outer.x0 + (k % 2) * 50, r.x0) << k;
        EXPECT_FLOAT_EQ(outer.y1 - 50 - (k / 2) * 50, r.y0) << k;
        EXPECT_FLOAT_EQ(50, r.x1 - r.x0) << k;
    }
    FrameSizeF measured = { 0, 0 };
    FrameMeasure(bar, &measured, { 100, 100 });
    EXPECT_FLOAT_EQ(50, measured.w);
    EXPECT_FLOAT_EQ(100, measured.h);
    FrameSizeF icon = { 0, 0 };
    FrameSendMsg(bar, GM_SKBAR_MSG_QUERY_ICON_SIZE, nullptr, &icon);
    EXPECT_FLOAT_EQ(50, icon.w);
}

// Each slot shows the client's slot: the skill's tip, the recharge clock (a recharge of
// its own length, or the indefinite one), the pending and active marks; the play bar
// labels the controlled character's keys. A bar change re-reads the slots.
TEST_F(GmViewUiSkillBarTest, SlotsShowTheClientsState) {
    Fill({ { SKILL_A, 0 }, { SKILL_B, 0 }, { 0, 0 }, { SKILL_C, 0 } });
    m_bar->hotKey[1].rechargeEnd = TimeGetMs() + 4000;
    m_bar->hotKey[3].rechargeEnd = 0xFFFFFFFF;
    m_bar->active = 3;
    const FrameId bar = Bar(SKILL_BAR_STYLE_PLAY);
    EXPECT_TRUE(FrameHasTip(Slot(bar, 0)));
    EXPECT_FALSE(FrameHasTip(Slot(bar, 2))) << "an empty slot has no tip";
    EXPECT_FALSE(Has(Image(bar, 0), GM_SK_IMAGE_CHILD_RECHARGE));
    EXPECT_TRUE(Has(Image(bar, 1), GM_SK_IMAGE_CHILD_RECHARGE));
    EXPECT_TRUE(Has(Image(bar, 3), GM_SK_IMAGE_CHILD_RECHARGE)) << "the indefinite recharge's clock";
    EXPECT_TRUE(Has(Image(bar, 3), GM_SK_IMAGE_CHILD_ACTIVE));
    EXPECT_FALSE(Has(Image(bar, 0), GM_SK_IMAGE_CHILD_ACTIVE));
    const FrameId plain = Bar(0);
    EXPECT_FALSE(Has(Image(plain, 0), GM_SK_IMAGE_CHILD_HOTKEY)) << "keys are labelled on the play bar only";

    // The client's broadcasts: pending for the slot's own skill and copy only.
    CharCliSkillUseOn pending = { AGENT, SKILL_B, 1, 1 };
    FrameBroadcastMsg(CHAR_UI_MSG_SKILL_PENDING, &pending, nullptr);
    EXPECT_FALSE(Has(Image(bar, 1), GM_SK_IMAGE_CHILD_PENDING)) << "another copy";
    pending.copy = 0;
    FrameBroadcastMsg(CHAR_UI_MSG_SKILL_PENDING, &pending, nullptr);
    EXPECT_TRUE(Has(Image(bar, 1), GM_SK_IMAGE_CHILD_PENDING));
    // A recharge the clock cannot show is dropped.
    CharCliSkillRecharge nan = { AGENT, SKILL_A, 0, std::nanf(""), 5 };
    FrameBroadcastMsg(CHAR_UI_MSG_RECHARGE, &nan, nullptr);
    EXPECT_FALSE(Has(Image(bar, 0), GM_SK_IMAGE_CHILD_RECHARGE));
    CharCliSkillRecharge started = { AGENT, SKILL_A, 0, 5, 8 };
    FrameBroadcastMsg(CHAR_UI_MSG_RECHARGE, &started, nullptr);
    EXPECT_TRUE(Has(Image(bar, 0), GM_SK_IMAGE_CHILD_RECHARGE));

    Fill({ { 0, 0 }, { SKILL_B, 0 }, { SKILL_A, 0 } });
    const CharCliSkillAgent changed = { AGENT };
    FrameBroadcastMsg(CHAR_UI_MSG_SKILL_BAR_CHANGED, (void *)&changed, nullptr);
    EXPECT_FALSE(FrameHasTip(Slot(bar, 0)));
    EXPECT_TRUE(FrameHasTip(Slot(bar, 2)));
    EXPECT_FALSE(Has(Image(bar, 2), GM_SK_IMAGE_CHILD_CAPTURE)) << "the capture flash plays on a game map only";
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    Fill({ { SKILL_C, 0 }, { SKILL_B, 0 }, { SKILL_A, 0 } });
    FrameBroadcastMsg(CHAR_UI_MSG_SKILL_BAR_CHANGED, (void *)&changed, nullptr);
    EXPECT_TRUE(Has(Image(bar, 0), GM_SK_IMAGE_CHILD_CAPTURE)) << "a new skill on a game map";
    EXPECT_FALSE(Has(Image(bar, 1), GM_SK_IMAGE_CHILD_CAPTURE)) << "the same skill";
}

// Preference 52 hides the play bar's tips, not those of a bar with style 0x1000.
TEST_F(GmViewUiSkillBarTest, PreferenceHidesTipsUnlessTheBarShowsThem) {
    Fill({ { SKILL_A, 0 } });
    const FrameId hud = Bar(SKILL_BAR_STYLE_PLAY);
    const FrameId deck = Bar(SKILL_BAR_STYLE_SHOW_TIPS);
    PrefSetFlag(52, 1);
    EXPECT_FALSE(FrameHasTip(Slot(hud, 0)));
    EXPECT_TRUE(FrameHasTip(Slot(deck, 0)));
    PrefSetFlag(52, 0);
    EXPECT_TRUE(FrameHasTip(Slot(hud, 0)));
}

// The hint pointer's codes 6..13 flash slots 0..7 of the controlled character's bar.
TEST_F(GmViewUiSkillBarTest, AttentionFlashesTheControlledCharactersSlot) {
    Fill({ { SKILL_A, 0 }, { SKILL_B, 0 }, { SKILL_C, 0 } });
    const FrameId bar = Bar(SKILL_BAR_STYLE_PLAY);
    FrameBroadcastMsg(UI_MSG_HINT_SHOWN, (void *)(uintptr_t)(GM_SKBAR_ATTENTION_FIRST + 2), nullptr);
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(k == 2, Has(Image(bar, k), GM_SK_IMAGE_CHILD_CAPTURE)) << k;
    CharCliGetContext()->valueAgent = AGENT + 1;
    FrameBroadcastMsg(UI_MSG_HINT_SHOWN, (void *)(uintptr_t)(GM_SKBAR_ATTENTION_FIRST + 1), nullptr);
    EXPECT_FALSE(Has(Image(bar, 1), GM_SK_IMAGE_CHILD_CAPTURE)) << "another agent's bar";
}

// While the deck builder is open every deck-builder-button bar darkens under a shade,
// whichever agent the deck builder shows; other bars never do. A bar made while it is
// open asks and darkens at once.
TEST_F(GmViewUiSkillBarTest, DeckBuilderButtonsDarkenWhileItIsOpen) {
    Fill({ { SKILL_A, 0 } });
    const FrameId button = Bar(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON | SKILL_BAR_STYLE_PLAY);
    const FrameId own = Bar(0);
    FrameBroadcastMsg(GM_UI_MSG_DECK_BUILDER_AGENT, (void *)(uintptr_t)(AGENT + 5), nullptr);
    for (unsigned k = 0; k < 8; ++k) {
        EXPECT_TRUE(FrameGetChild(Slot(button, k), GM_SKBAR_SLOT_CHILD_SHADE)) << k;
        EXPECT_FALSE(FrameGetChild(Slot(own, k), GM_SKBAR_SLOT_CHILD_SHADE)) << k;
    }
    FrameBroadcastMsg(GM_UI_MSG_DECK_BUILDER_AGENT, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(Slot(button, 0), GM_SKBAR_SLOT_CHILD_SHADE));

    s_deckAgent = AGENT;
    const FrameId later = Bar(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON);
    EXPECT_TRUE(FrameGetChild(Slot(later, 3), GM_SKBAR_SLOT_CHILD_SHADE));
    ASSERT_FALSE(s_heard.empty());
    EXPECT_EQ(GM_UI_MSG_DECK_BUILDER_QUERY, s_heard.back().first);
    EXPECT_EQ(AGENT, s_heard.back().second);
}

// A click: on a deck-builder button it asks for the deck builder; on a plain bar it
// drags, and a drop on another slot swaps them (101 for a move to an empty slot). A
// target's answer 5 at the end of a drag empties the source slot; answer 3 leaves it.
TEST_F(GmViewUiSkillBarTest, ClicksOpenTheDeckBuilderOrDragAndDropsSwap) {
    Fill({ { SKILL_A, 0 }, { SKILL_B, 0 } });
    const FrameId button = Bar(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON | SKILL_BAR_STYLE_PLAY);
    Press(Centre(Slot(button, 1)));
    Release(Centre(Slot(button, 1)));
    ASSERT_FALSE(s_heard.empty());
    EXPECT_EQ(GM_UI_MSG_DECK_BUILDER_TOGGLE, s_heard.back().first);
    EXPECT_EQ(AGENT, s_heard.back().second);
    FrameDestroy(button);

    const FrameId bar = Bar(0);
    s_sent.clear();
    Drag(Slot(bar, 0), Slot(bar, 3));
    typedef std::vector<std::vector<uint32_t>> S;
    EXPECT_EQ((S { { 101, AGENT, SKILL_A, 0, 3 } }), s_sent);
    EXPECT_EQ(SKILL_A, Slots()[3].first);
    EXPECT_EQ(0u, Slots()[0].first);
    EXPECT_TRUE(FrameHasTip(Slot(bar, 3))) << "the slots redraw from the client's broadcast";

    const FrameId target = FrameCreate(m_parent, 0, 0x200, DropTargetProc, nullptr, nullptr);
    FrameSetMouseFlags(target, FRAME_MOUSE_DROP, 0);
    FrameSetRect(target, { 600, 300 }, { 100, 100 });
    Turn();
    s_dropAnswer = GM_SKBAR_DROP_ACCEPT;
    Drag(Slot(bar, 1), target);
    EXPECT_EQ(SKILL_B, Slots()[1].first) << "answer 3 keeps the slot";
    s_dropAnswer = GM_SKBAR_DROP_REMOVE;
    s_sent.clear();
    Drag(Slot(bar, 1), target);
    EXPECT_EQ(0u, Slots()[1].first) << "answer 5 empties it";
    EXPECT_EQ((S { { 98, AGENT, 1, 0, 0 } }), s_sent);
}

// While a skill is dragged its slot shows the cursor of the answer under it, an accepted
// drop's or a refused one's, and gives the cursor back when the drag ends.
TEST_F(GmViewUiSkillBarTest, ADraggedSkillsCursorShowsWhetherTheDropIsTaken) {
    EXPECT_NE(GmSkBarDragCursor(GM_SKBAR_DROP_ACCEPT), GmSkBarDragCursor(0));
    EXPECT_EQ(GmSkBarDragCursor(GM_SKBAR_DROP_ACCEPT), GmSkBarDragCursor(GM_SKBAR_DROP_REMOVE));
    Fill({ { SKILL_A, 0 }, { SKILL_B, 0 } });
    const FrameId bar = Bar(0);
    const Frame * source = FrameFromPublicId(Slot(bar, 0));
    Press(Centre(Slot(bar, 0)));
    MoveTo(Centre(Slot(bar, 3)), 1);
    EXPECT_TRUE(source->cursor.art) << "over a slot that takes it";
    Release(Centre(Slot(bar, 3)));
    EXPECT_FALSE(source->cursor.art) << "the drag over";
    FrameDestroy(bar);
}

// On a game map the play bar uses the skill on a click instead of dragging.
TEST_F(GmViewUiSkillBarTest, OnAGameMapTheHudBarStartsNoDrags) {
    Fill({ { SKILL_A, 0 } });
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    const FrameId bar = Bar(SKILL_BAR_STYLE_PLAY);
    s_sent.clear();
    Drag(Slot(bar, 0), Slot(bar, 4));
    for (const auto & words : s_sent)
        EXPECT_NE(101u, words[0]) << "no move";
    EXPECT_EQ(SKILL_A, Slots()[0].first);
}

// Skills dragged from a card (a list) are placed in an outpost and refused elsewhere.
inline uint32_t CardParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == GM_CTL_SK_CARD_NOTIFY_CAN_DRAG)
            *(uint32_t *)notify.value1 = 1;
        return 0;
    }
    return FrameDefaultProc(hdr, data, result);
}

TEST_F(GmViewUiSkillBarTest, ACardsSkillIsPlacedInAnOutpostOnly) {
    Learn(SKILL_C, 1);
    const FrameId bar = Bar(0);
    const FrameId holder = FrameCreate(m_parent, 0, 0x300, CardParentProc, nullptr, nullptr);
    FrameSetRect(holder, { 100, 400 }, { 300, 200 });
    const FrameId card = FrameCreate(holder, FRAME_STYLE_FILL_PARENT, 1, GmCtlSkCardProc, nullptr, nullptr);
    FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
    FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, (void *)(uintptr_t)SKILL_C, nullptr);
    Turn();
    // The player drags the card by its icon (the description beside it takes no drag).
    const FrameId icon = FrameGetChild(card, GM_CTL_SK_CARD_CHILD_ICON);
    ASSERT_TRUE(icon);
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    Drag(icon, Slot(bar, 2));
    EXPECT_EQ(0u, Slots()[2].first) << "refused on a game map";
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    s_sent.clear();
    Drag(icon, Slot(bar, 2));
    typedef std::vector<std::vector<uint32_t>> S;
    EXPECT_EQ((S { { 98, AGENT, 2, SKILL_C, 0 } }), s_sent);
    EXPECT_EQ(SKILL_C, Slots()[2].first);
}

// Placing a skill from a list: the linked side and 3068 as 411; a skill learned once
// moves to the new slot; a second copy takes copy 1; the other elite goes; the third
// restricted skill scanning from slot 7 goes with a chat line; none learned sends nothing.
TEST_F(GmViewUiSkillBarTest, PlacingFromAListFollowsCopiesAndConflicts) {
    Row(SKILL_LINKED, SKILLFLAG_DECK_LINKED, SKILL_A);
    Row(SKILL_D, SKILLFLAG_ELITE);
    Row(SKILL_E, SKILLFLAG_ELITE);
    Row(SKILL_C, SKILLFLAG_LIMITED);
    Row(SKILL_B, SKILLFLAG_LIMITED | SKILLFLAG_MULTI_SLOT);
    Learn(SKILL_A, 1);
    Learn(SKILL_FOLDED_TO, 1);
    Learn(SKILL_E, 1);
    typedef std::vector<std::pair<uint32_t, uint32_t>> B;
    const struct {
        const char * what;
        B before;
        uint32_t placed, hotKey, learnedB;
        B after;
        bool posted;
    } s_cases[] = {
        { "linked", B {}, SKILL_LINKED, 4, 0, B { {}, {}, {}, {}, { SKILL_A, 0 }, {}, {}, {} }, false },
        { "3068", B {}, SKILL_FOLDED, 1, 0, B { {}, { SKILL_FOLDED_TO, 0 }, {}, {}, {}, {}, {}, {} }, false },
        { "moved", B { {}, {}, { SKILL_A, 0 } }, SKILL_A, 5, 0,
          B { {}, {}, {}, {}, {}, { SKILL_A, 0 }, {}, {} }, false },
        { "second copy", B { { SKILL_B, 0 } }, SKILL_B, 6, 2,
          B { { SKILL_B, 0 }, {}, {}, {}, {}, {}, { SKILL_B, 1 }, {} }, false },
        { "not learned", B { { SKILL_A, 0 } }, SKILL_B, 3, 0, B { { SKILL_A, 0 }, {}, {}, {}, {}, {}, {}, {} },
          false },
        { "elite", B { {}, { SKILL_D, 0 } }, SKILL_E, 4, 0, B { {}, {}, {}, {}, { SKILL_E, 0 }, {}, {}, {} }, false },
        { "restricted", B { {}, {}, {}, {}, {}, { SKILL_B, 0 }, { SKILL_B, 1 }, { SKILL_B, 2 } }, SKILL_C, 0, 3,
          B { { SKILL_C, 0 }, {}, {}, {}, {}, {}, { SKILL_B, 1 }, { SKILL_B, 2 } }, true },
    };
    const FrameId bar = Bar(0);
    for (const auto & c : s_cases) {
        CharCliGetContext()->skillInventory.m_inventoryCountSortArray.Clear();
        CharCliGetContext()->skillInventory.learned.ClearBit(SKILL_B);
        CharCliGetContext()->skillInventory.learned.ClearBit(SKILL_C);
        if (c.learnedB) {
            Learn(SKILL_B, c.learnedB);
            Learn(SKILL_C, 1);
        }
        Fill({ {}, {}, {}, {}, {}, {}, {}, {} });
        unsigned k = 0;
        for (const auto & s : c.before) {
            m_bar->hotKey[k].skill = s.first;
            m_bar->hotKey[k].copy = s.second;
            ++k;
        }
        const CharCliSkillAgent changed = { AGENT };
        FrameBroadcastMsg(CHAR_UI_MSG_SKILL_BAR_CHANGED, (void *)&changed, nullptr);
        s_posted.clear();
        GmSkBarSlotPlaceSkill(Slot(bar, c.hotKey), c.placed);
        EXPECT_EQ(c.after, Slots()) << c.what;
        ASSERT_EQ(c.posted ? 1u : 0u, s_posted.size()) << c.what;
        if (c.posted) {
            EXPECT_EQ(10u, s_posted[0].first);
            const std::wstring name = TextFromId(ConstSkillGetData(SKILL_B).nameText);
            EXPECT_EQ(std::wstring(TextEncode(GM_SKBAR_TEXT_RESTRICTED, TEXT_PARAM_NUM_FIRST, 3,
                TEXT_PARAM_CODED_FIRST, name.c_str(), 0)), s_posted[0].second);
        }
    }
}

// The bar lies at the edge its placement is nearest: the art's type comes from the map.
TEST_F(GmViewUiSkillBarTest, FrameArtDrawsWithoutAnAgent) {
    const FrameId bar = FrameCreate(m_parent, SKILL_BAR_STYLE_FRAME_ART, 101, GmSkBarProc, nullptr, nullptr);
    FrameSetRect(bar, { 20, 200 }, { 50, 400 });
    Turn();
    FrameSetRect(bar, { 20, 20 }, { 400, 50 });
    Turn();
    EXPECT_FALSE(FrameHasTip(Slot(bar, 0)));
}

//===========================================================================
// The tooltip
//===========================================================================
class GmViewUiSkillTipTest : public GmViewUiSkillBarTest {
protected:
    FrameId Tip (const TipSkillMsgCreate & record) {
        const FrameId tip = FrameCreate(m_parent, 0, 0x400, GmTipSkillProc, (void *)&record, nullptr);
        FrameSetRect(tip, { 100, 100 }, { 400, 200 });
        Turn();
        return tip;
    }
};

// Badges by the row's stats, laid right to left in the order 6, 5, 1, 3, 9, 4, 7, each
// counted at least 35 wide in the measure.
TEST_F(GmViewUiSkillTipTest, StatsLieRightToLeftAndCountAtLeast35) {
    ConstSkill row = ConstSkillEmptyRow(SKILL_A);
    row.nameText = 2001;
    row.icon = ICON;
    row.recharge = 0x7FFFFFFF;
    ConstSkillStandIn(row);
    const FrameId bare = Tip({ SKILL_A, 0, TIP_SKILL_POWER_GENERAL, 0, 0 });
    for (uint32_t code = 1; code < GM_CTL_SKILL_STAT_TYPES; ++code)
        EXPECT_FALSE(FrameGetChild(bare, code)) << "a skill without costs, " << code;
    EXPECT_TRUE(FrameGetChild(bare, GM_TIP_SKILL_CHILD_NAME));
    EXPECT_TRUE(FrameGetChild(bare, GM_TIP_SKILL_CHILD_DESC));

    row.recharge = 10;
    row.activation = 1;
    row.adrenaline = 100;
    row.extraCost = 10;
    row.flags = SKILLFLAG_EXTRA_COST;
    row.healthSacrifice = 5;
    row.thirdValue[0] = CONST_SKILL_UPKEEP;
    ConstSkillStandIn(row);
    const FrameId tip = Tip({ SKILL_A, 0, TIP_SKILL_POWER_GENERAL, 0, 0 });
    const uint32_t order[] = { 6, 5, 1, 9, 4, 7 };
    float right = RootRect(tip).x1 + 1000;
    float widths = 0;
    for (uint32_t code : order) {
        const FrameId badge = FrameGetChild(tip, code);
        ASSERT_TRUE(badge) << code;
        const FrameRectF r = RootRect(badge);
        EXPECT_LE(r.x1, right + 0.01f) << code << " lies left of the one before";
        right = r.x0;
        widths += std::max(35.0f, r.x1 - r.x0);
    }
    EXPECT_FALSE(FrameGetChild(tip, 3)) << "no energy";
    FrameSizeF name = { 0, 0 }, measured = { 0, 0 };
    FrameMeasure(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME), &name, { 0, 0 });
    FrameMeasure(tip, &measured, { 0, 0 });
    EXPECT_GE(measured.w + 0.01f, name.w + 2 + widths);
    EXPECT_GE(measured.w + 0.01f, 200.0f) << "the description's own width at least";
}

// The description by power type (the agent's rank, the general one, the record's
// rank); a hint follows a line break and names the key bound to command 208, or the
// command itself while no key is.
TEST_F(GmViewUiSkillTipTest, DescriptionByPowerTypeWithTheHoldKeysHint) {
    ConstSkill row = ConstSkillEmptyRow(SKILL_A);
    row.nameText = 2001;
    row.icon = ICON;
    row.attribute = 5;
    row.firstValue[0] = 1;
    row.firstValue[1] = 16;
    ConstSkillStandIn(row);
    auto Build = [] (const TipSkillMsgCreate & record) {
        TArray<wchar_t> text(64);
        GmTipSkillBuildText(record, &text);
        return std::wstring(text.Ptr());
    };
    const std::wstring rank7 = GmSkGetDescriptionAtRank(SKILL_A, 7);
    EXPECT_EQ(rank7, Build({ SKILL_A, 0, TIP_SKILL_POWER_RANK, 0, 7 }));
    EXPECT_EQ(std::wstring(GmSkGetDescription(SKILL_A)), Build({ SKILL_A, 0, TIP_SKILL_POWER_GENERAL, AGENT, 7 }));
    EXPECT_EQ(std::wstring(GmSkGetDescriptionAtRank(SKILL_A, GmSkGetAttributeRank(SKILL_A, AGENT))),
        Build({ SKILL_A, 0, TIP_SKILL_POWER_AGENT, AGENT, 7 }));

    uint32_t table[FRAME_KEYS], saved[FRAME_KEYS];
    FrameKeyGetRemapTable(FRAME_KEYS, saved);
    memcpy(table, saved, sizeof(table));
    for (uint32_t & command : table)
        if (command == 208)
            command = 0;
    const uint32_t OS_KEY = 40;
    for (const bool bound : { false, true }) {
        table[OS_KEY] = bound ? 208 : 0;
        FrameKeySetRemapTable(FRAME_KEYS, table);
        const std::wstring key = ConstKeyGetName(bound ? OS_KEY : 208);
        for (const auto & hint : { std::make_pair(TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT, 54515u),
                                   std::make_pair(TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT, 56680u) }) {
            const std::wstring withBreak = TextConcatId(rank7.c_str(), 7);
            const std::wstring hinted = TextEncode(hint.second, TEXT_PARAM_CODED_FIRST, key.c_str(), 0);
            const std::wstring expected = TextConcat(withBreak.c_str(), hinted.c_str());
            EXPECT_EQ(expected, Build({ SKILL_A, hint.first, TIP_SKILL_POWER_RANK, 0, 7 })) << bound;
        }
    }
    FrameKeySetRemapTable(FRAME_KEYS, saved);
}

//===========================================================================
// The card and the progress control
//===========================================================================
// The tag follows flag bits 1 and 2 (1 wins) and names the card's form; the badges come
// from the row, a contradictory row logging and showing the first of its pair.
TEST_F(GmViewUiSkillBarTest, CardTagsAndBadges) {
    const FrameId card = FrameCreate(m_parent, 0, 0x500, GmCtlSkCardProc, nullptr, nullptr);
    FrameSetRect(card, { 100, 100 }, { 300, 200 });
    const FrameId tag = FrameGetChild(card, GM_CTL_SK_CARD_CHILD_TAG);
    EXPECT_FALSE(FrameIsShown(tag));
    FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_FLAGS, (void *)(uintptr_t)6, nullptr);
    EXPECT_TRUE(FrameIsShown(tag));
    EXPECT_EQ(std::wstring(TextFromId(GM_CTL_SK_CARD_TEXT_TAG_A)), Coded(tag));
    FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_FLAGS, (void *)(uintptr_t)4, nullptr);
    EXPECT_EQ(std::wstring(TextFromId(GM_CTL_SK_CARD_TEXT_TAG_B)), Coded(tag));

    ConstSkill row = ConstSkillEmptyRow(SKILL_B);
    row.icon = ICON;
    row.adrenaline = 50;
    row.energyCode = 2;
    row.healthSacrifice = 10;
    row.thirdValue[0] = CONST_SKILL_UPKEEP;
    row.recharge = 0x7FFFFFFF;
    ConstSkillStandIn(row);
    FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, (void *)(uintptr_t)SKILL_B, nullptr);
    EXPECT_TRUE(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_STAT2)) << "energy shown";
    EXPECT_FALSE(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_STAT3)) << "no activation";
    EXPECT_FALSE(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_STAT4)) << "a recharge of 0x7FFFFFFF";
    EXPECT_TRUE(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_STAT1)) << "the upkeep shown";
    FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_STAT2));
}

// The extra-cost badge shows an extra cost the row's flag 0x1 says applies; the table's
// 99 is no extra cost, whatever the flag.
TEST_F(GmViewUiSkillBarTest, TheCardShowsAnExtraCostOnlyWhenThereIsOne) {
    const FrameId card = FrameCreate(m_parent, 0, 0x501, GmCtlSkCardProc, nullptr, nullptr);
    FrameSetRect(card, { 100, 100 }, { 300, 200 });
    const struct {
        uint8_t  extraCost;
        uint32_t flags;
        bool     badge;
    } cases[] = {
        { 10, SKILLFLAG_EXTRA_COST, true },
        { 10, 0, false },
        { (uint8_t)CONST_SKILL_NO_EXTRA_COST, SKILLFLAG_EXTRA_COST, false },
        { 0, SKILLFLAG_EXTRA_COST, false },
    };
    for (const auto & c : cases) {
        ConstSkill row = ConstSkillEmptyRow(SKILL_B);
        row.icon = ICON;
        row.recharge = 0x7FFFFFFF;
        row.extraCost = c.extraCost;
        row.flags = c.flags;
        ConstSkillStandIn(row);
        FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, nullptr, nullptr);
        FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, (void *)(uintptr_t)SKILL_B, nullptr);
        EXPECT_EQ(c.badge, FrameGetChild(card, GM_CTL_SK_CARD_CHILD_STAT1) != 0) << (unsigned)c.extraCost << " " << c.flags;
    }
    FrameDestroy(card);
}

// An instant skill's bar shows full at once; a duration sets the maximum in ms.
TEST_F(GmViewUiSkillBarTest, ProgressOfAnInstantSkillIsFull) {
    const FrameId progress = FrameCreate(m_parent, 0, 0x600, GmCtlSkProgressProc, nullptr, nullptr);
    FrameSetRect(progress, { 100, 100 }, { 200, 40 });
    FrameSendMsg(progress, GM_CTL_SK_PROGRESS_MSG_SET_SKILL, (void *)(uintptr_t)SKILL_A, nullptr);
    uint32_t skill = 0;
    FrameSendMsg(progress, GM_CTL_SK_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
    EXPECT_EQ(SKILL_A, skill);
    const FrameId bar = FrameGetChild(progress, GM_CTL_SK_PROGRESS_CHILD_BAR);
    const float seconds = 1.25f;
    FrameSendMsg(progress, GM_CTL_SK_PROGRESS_MSG_SET_DURATION, (void *)&seconds, nullptr);
    uint32_t maximum = 0, current = 9;
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_MAXIMUM, nullptr, &maximum);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ(1250u, maximum);
    EXPECT_EQ(0u, current);
    FrameSendMsg(progress, GM_CTL_SK_PROGRESS_MSG_INSTANT, nullptr, nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_MAXIMUM, nullptr, &maximum);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ(1u, maximum);
    EXPECT_EQ(1u, current);
    EXPECT_TRUE(FrameGetChild(progress, GM_CTL_SK_PROGRESS_CHILD_GLOW_DONE));
    FrameSendMsg(progress, GM_CTL_SK_PROGRESS_MSG_INTERRUPTED, nullptr, nullptr);
    EXPECT_TRUE(FrameGetChild(progress, GM_CTL_SK_PROGRESS_CHILD_GLOW_HIT));
    EXPECT_TRUE(FrameGetChild(progress, GM_CTL_SK_PROGRESS_CHILD_GLOW_HIT_SLOW));
    // The glows fade out and go, each after its own times.
    for (int i = 0; i < 20; ++i)
        Turn(100);
    EXPECT_FALSE(FrameGetChild(progress, GM_CTL_SK_PROGRESS_CHILD_GLOW_HIT));
    EXPECT_TRUE(FrameGetChild(progress, GM_CTL_SK_PROGRESS_CHILD_GLOW_HIT_SLOW));
}

} // namespace gmskbartest

//===========================================================================
// The HUD's bar against the realm
//===========================================================================
namespace gmskbartest {

using gmviewtest::GameMap;
using gmviewtest::OWN_AGENT;

class GmSkillBarRealmTest : public gmviewtest::GmViewUiTest {
protected:
    // The realm's bar, recharges and count of uses go with the test.
    void TearDown () override {
        GmViewUiTest::TearDown();
        Realm("game reset");
    }
    void Click (FrameId frame) {
        FramePointF low;
        FramePointF position;
        FrameSizeF size, root;
        FrameGetRects(frame, &position, &size, nullptr, nullptr);
        FrameMapPointBetween(&low, FrameGetParent(frame), position, 0);
        FrameGetRootSize(&root);
        const float x = (low.x + size.w / 2) / root.w, y = (low.y + size.h / 2) / root.h;
        Mouse(EVENT_MOUSE_MOVE, x, y, EVENT_BUTTON_NONE, 0);
        Turn();
        Mouse(EVENT_BUTTON_DOWN, x, y, 0, 1);
        Turn();
        Mouse(EVENT_BUTTON_UP, x, y, 0, 0);
        Turn();
    }
};

// On a game map a click on the HUD's slot uses the skill (76): the slot shows the use
// pending, then the clock of the recharge the realm answers; the realm's adrenaline fills
// the other slot's charge.
TEST_F(GmSkillBarRealmTest, ClickUsesTheSkillAndAdrenalineFillsTheCharge) {
    const uint32_t SKILL = 7, CHARGED = 8;
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    const ConstSkill saved[2] = { ConstSkillGetData(SKILL), ConstSkillGetData(CHARGED) };
    ConstSkill row = ConstSkillEmptyRow(SKILL);
    row.type = 1;
    row.recharge = 6;
    row.icon = ICON;
    ConstSkillStandIn(row);
    row = ConstSkillEmptyRow(CHARGED);
    row.type = 1;
    row.adrenaline = 50;
    row.icon = ICON;
    ConstSkillStandIn(row);
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    ASSERT_EQ("", Realm("game mask 3 3 3 3"));
    ASSERT_EQ("", Realm("game skills learn 7:1,8:1"));
    ASSERT_EQ("", Realm("game skills recharge 7 6"));
    ASSERT_EQ("", Realm("game skills bar 21 7,8"));
    ASSERT_TRUE(UntilPosted([] {
        uint32_t skill = 0, copy = 0;
        if (CharCliSkillBarFind(OWN_AGENT))
            CharCliSkillBarGetSlot(OWN_AGENT, 1, &skill, &copy);
        return skill == CHARGED && MissionCliGetCampaignMask() == 3;
    }));
    const FrameId bar = FrameGetChild(View(), GM_VIEW_CHILD_SKILL_BAR);
    ASSERT_TRUE(bar && FrameHasClass(bar, GmSkBarProc));
    FrameSendMsg(bar, GM_SKBAR_MSG_SET_AGENT, (void *)(uintptr_t)OWN_AGENT, nullptr);
    Turn();
    const FrameId image0 = FrameGetChild(FrameGetChild(bar, 0), GM_SKBAR_SLOT_CHILD_IMAGE);
    const FrameId image1 = FrameGetChild(FrameGetChild(bar, 1), GM_SKBAR_SLOT_CHILD_IMAGE);
    EXPECT_TRUE(FrameGetChild(image1, GM_SK_IMAGE_CHILD_CHARGE)) << "no adrenaline yet";

    Click(FrameGetChild(bar, 0));
    EXPECT_TRUE(FrameGetChild(image0, GM_SK_IMAGE_CHILD_PENDING)) << "the use is pending";
    MsgConnFlush(NetCliGetGameConn());
    ASSERT_TRUE(UntilPosted([] { return Realm("game skills info") == "uses=1 last=76"; }));
    ASSERT_TRUE(UntilPosted([&] { return FrameGetChild(image0, GM_SK_IMAGE_CHILD_RECHARGE) != 0; }));
    EXPECT_FALSE(FrameGetChild(image0, GM_SK_IMAGE_CHILD_PENDING));
    EXPECT_GT(CharCliSkillBarGetRecharge(OWN_AGENT, 0), 4000u);

    ASSERT_EQ("", Realm("game skills adrenaline 21 50"));
    ASSERT_TRUE(UntilPosted([&] { return !FrameGetChild(image1, GM_SK_IMAGE_CHILD_CHARGE); }));
    EXPECT_EQ(50u, CharCliSkillBarGetAdrenaline(OWN_AGENT, 1));
    ConstSkillStandIn(saved[0]);
    ConstSkillStandIn(saved[1]);
    EXPECT_EQ("-", Realm("game faults"));
}

} // namespace gmskbartest

//===========================================================================
// Bad input
//===========================================================================
namespace gmskbartest {

// The broadcasts a bar follows, with random agents, skills, copies, hot keys and seconds
// (not-a-number and infinite among them): the bar never asserts and keeps showing the
// client's slots.
TEST_F(GmViewUiSkillBarTest, FuzzedBroadcastsNeverAssert) {
    Fill({ { SKILL_A, 0 }, { SKILL_B, 0 }, { SKILL_A, 1 } });
    const FrameId bars[] = { Bar(SKILL_BAR_STYLE_PLAY), Bar(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON), Bar(0) };
    uint32_t seed = 0x5EED147;
    auto next = [&seed] { seed = seed * 1664525 + 1013904223; return seed >> 8; };
    const float seconds[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -1, 0, 0.25f, 8, 1e30f };
    auto agent = [&] { return (next() & 1) ? AGENT : next(); };
    auto skill = [&] { const uint32_t r = next() % 4; return r == 0 ? next() : r == 1 ? SKILL_A : r == 2 ? SKILL_B : 0u; };
    for (int i = 0; i < 3000; ++i) {
        const float s1 = seconds[next() % 8], s2 = seconds[next() % 8];
        switch (next() % 10) {
            case 0: {
                CharCliSkillAdrenalineGained m = { agent(), s1 };
                FrameBroadcastMsg(CHAR_UI_MSG_ADRENALINE_GAINED, &m, nullptr);
                break;
            }
            case 1: {
                CharCliSkillAgent m = { agent() };
                FrameBroadcastMsg(CHAR_UI_MSG_ADRENALINE_CHANGED, &m, nullptr);
                break;
            }
            case 2: {
                CharCliSkillHotKeyOn m = { agent(), next() % 10, next() & 1 };
                FrameBroadcastMsg(CHAR_UI_MSG_HOTKEY_TOGGLED, &m, nullptr);
                break;
            }
            case 3:
            case 4: {
                CharCliSkillUseOn m = { agent(), skill(), next() % 3, next() & 1 };
                FrameBroadcastMsg(next() & 1 ? CHAR_UI_MSG_SKILL_PENDING : CHAR_UI_MSG_HOTKEY_ACTIVE, &m, nullptr);
                break;
            }
            case 5: {
                CharCliSkillRecharge m = { agent(), skill(), next() % 3, s1, s2 };
                FrameBroadcastMsg(CHAR_UI_MSG_RECHARGE, &m, nullptr);
                break;
            }
            case 6: {
                CharCliSkillAgent m = { agent() };
                FrameBroadcastMsg(CHAR_UI_MSG_SKILL_BAR_CHANGED, &m, nullptr);
                break;
            }
            case 7:
                FrameBroadcastMsg(GM_UI_MSG_DECK_BUILDER_AGENT, (void *)(uintptr_t)(next() & 1 ? 0 : agent()), nullptr);
                break;
            case 8:
                FrameBroadcastMsg(UI_MSG_HINT_SHOWN, (void *)(uintptr_t)(next() % 20), nullptr);
                break;
            default:
                Turn(next() % 200);
                break;
        }
    }
    Turn();
    for (const FrameId bar : bars)
        EXPECT_TRUE(FrameHasTip(Slot(bar, 0)) && FrameHasTip(Slot(bar, 2)) && !FrameHasTip(Slot(bar, 3)));
}

//===========================================================================
// On Wine's Direct3D 9 device
//===========================================================================
// The play bar and two effects panels captured (ui_skillbar.png) with their places and
// what each shows (ui_skillbar.args) for tests/vd/ui/game/barshot.py: the bar's slots on
// its grid with their icons in the untyped cells (an elite's cell and provided-link badge,
// a recharge clock at a quarter, an empty slot), and three effects in a panel in the
// lower left and in the upper right of the screen, growing from its screen corner.
std::vector<uint32_t> s_barPixels;

uint32_t BarCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_barPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_barPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiSkillBarShotTest : public GmViewUiSkillBarTest {
protected:
    GmViewUiSkillBarShotTest () : GmViewUiSkillBarTest(true) {}
};

TEST_F(GmViewUiSkillBarShotTest, TheBarsSlotsAndTheEffectsPanelsShowTheirIcons) {
    DeleteFileW(diskfile::ExeFile(L"ui_skillbar.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_skillbar.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, BarCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    // gen_art.py's flat icons: red, green and blue.
    const uint32_t icons[] = { 0x7230, 0x7231, 0x7232 };
    const struct { uint32_t skill, icon, type, flags; } rows[] = {
        { SKILL_A, icons[0], 8, 0 }, { SKILL_B, icons[1], 4, SKILLFLAG_ELITE }, { SKILL_C, icons[2], 8, 0 },
        { SKILL_D, icons[0], 8, 0 },
    };
    for (const auto & r : rows) {
        ConstSkill row = ConstSkillGetData(r.skill);
        row.icon = r.icon;
        row.type = r.type;
        row.flags = r.flags;
        ConstSkillStandIn(row);
    }
    Fill({ { SKILL_A, 0 }, { SKILL_B, 0 }, { 0, 0 }, { SKILL_C, 0 }, { SKILL_D, 0 } });
    const FrameId bar = FrameCreate(m_parent, SKILL_BAR_STYLE_PLAY, 101, GmSkBarProc, nullptr, L"SkillBar");
    FrameSetRect(bar, { 300, 40 }, { 400, 50 });
    FrameSendMsg(bar, GM_SKBAR_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
    // A clock that barely moves while the picture settles: a quarter of 1000 s gone.
    const GmCtlSkImageTimes quarter = { 750, 1000 };
    FrameSendMsg(Image(bar, 4), GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (void *)&quarter, nullptr);

    // Two panels of the same three effects, added in order (one sort group, so in that
    // order), lasting long enough not to blink.
    const FramePointF panelsAt[2] = { { 40, 120 }, { m_root.w - 560, m_root.h - 120 } };
    FrameId panels[2];
    for (unsigned p = 0; p < 2; ++p) {
        panels[p] = FrameCreate(m_parent, GM_EFFECT_STYLE_FILL, 75 + p, GmEffectProc, nullptr, nullptr);
        FrameSetRect(panels[p], panelsAt[p], { 520, 60 });
        FrameSendMsg(panels[p], GM_EFFECT_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
    }
    Turn();
    const uint32_t effects[] = { SKILL_A, SKILL_C, SKILL_D };
    for (unsigned e = 0; e < ARRSIZE(effects); ++e) {
        const CharCliBuffTarget record = { effects[e], 1, 0x500 + e, 0, 1000, TimeGetMs() };
        CharCliBuffTargetAdded added = { AGENT, &record };
        FrameBroadcastMsg(CHAR_UI_MSG_BUFF_TARGET_ADD, &added, nullptr);
    }
    MoveTo({ 10, m_root.h / 2 });
    // The pop-ins end, then the picture settles.
    ASSERT_TRUE(Until([&panels, &effects] {
        for (FrameId panel : panels)
            for (uint32_t skill : effects) {
                const FrameId icon = FrameGetChild(panel, CTL_EFFECT_SKILL_FIRST + skill);
                if (!icon || FrameGetChild(icon, GM_EFFECT_SKILL_CHILD_FLOATER))
                    return false;
            }
        return true;
    }));
    for (int i = 0; i < 10; ++i) {
        Turn(100);
        Pump();
    }
    s_barPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_barPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_skillbar.png").c_str(), s_barPixels.data(), WIDTH, HEIGHT));
    FILE * args = _wfopen(diskfile::ExeFile(L"ui_skillbar.args").c_str(), L"w");
    ASSERT_TRUE(args);
    const float scale = WIDTH / m_root.w;
    auto rect = [args, scale] (const char * what, const FrameRectF & r) {
        fprintf(args, "%s %.2f %.2f %.2f %.2f", what, r.x0 * scale, HEIGHT - r.y1 * scale, r.x1 * scale,
            HEIGHT - r.y0 * scale);
    };
    // The bar, then each slot's icon, elite flag and badge (-1 none) and whether it shows
    // a clock at a quarter.
    rect("--bar", RootRect(bar));
    fprintf(args, "\n");
    const struct { uint32_t icon; int elite, badge, clock; } slots[] = {
        { icons[0], 0, -1, 0 }, { icons[1], 1, 4, 0 }, { 0, 0, -1, 0 }, { icons[2], 0, -1, 0 }, { icons[0], 0, -1, 1 },
    };
    for (unsigned k = 0; k < ARRSIZE(slots); ++k)
        fprintf(args, "--slot %u %u %d %d %d\n", k, slots[k].icon, slots[k].elite, slots[k].badge, slots[k].clock);
    for (unsigned p = 0; p < 2; ++p) {
        rect("--panel", RootRect(panels[p]));
        fprintf(args, " %.2f", GM_EFFECT_ICON_SIZE * scale);
        for (uint32_t skill : effects)
            fprintf(args, " %u", ConstSkillGetData(skill).icon);
        fprintf(args, "\n");
    }
    fprintf(args, "--screen %u %u\n", WIDTH, HEIGHT);
    fclose(args);
    for (FrameId panel : panels)
        FrameDestroy(panel);
    FrameDestroy(bar);
}

} // namespace gmskbartest
