// The appearance pick grids, the body scale slider and the colour pickers of character
// creation over the recording driver: the arrow table, the fill of one cell per 1/32 s
// and what refills it, a face list longer than the grid, a stored choice outside its
// list; the slider against scripted extents of the scene; the pickers' brightness,
// helmet dye row and head option, and colours and items they do not know. Then on
// Wine's Direct3D 9 device, against where the geometry puts things in the art of
// tests/realm/gen_art.py: the grids (charcreate_grids.png) and the colour page
// (charcreate_colors.png), left beside the program.
#include "vd/ui/uitest.h"
#include <windows.h>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlslider.h"
#include "base/os/win32/osinput.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "support/screenshot.h"
#include "vd/composite/composite.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/game/charcreate/charcreatebody.h"
#include "vd/ui/game/charcreate/charcreatectx.h"
#include "vd/ui/game/charcreate/charcreatepick.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/ui.h"
#include "vd/ui/uipregame.h"

using namespace uitest;

namespace {

// The scene's answer to the slider's question: the character's extent, smaller first.
float s_extent[2];
unsigned s_extentQuestions;

uint32_t PickSceneStandIn (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_PREGAME_MSG_CREATION_EXTENT) {
        ((float *)result)[0] = s_extent[0];
        ((float *)result)[1] = s_extent[1];
        ++s_extentQuestions;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// The realm's composite data lists 17 faces of each sex for race 0 and profession 1, four
// for every other race and profession (tests/realm/compositewriter.py).
const unsigned MANY_FACES = 17;
const unsigned FEW_FACES = 4;

class CharCreatePickTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ItemCliReset();
        AddComposites();
        s_extent[0] = s_extent[1] = 0;
        s_extentQuestions = 0;
        m_scene = FrameCreate(Root(), 0, 943, PickSceneStandIn, nullptr, nullptr);
        m_creation = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 944, FrameDefProc, nullptr, nullptr);
        m_context = new CharCreateContext(m_scene);
        m_context->SetRolePlayMode();
        m_context->SetChapter(1);
        if (m_context->IsNetRequestPending())
            m_context->OnProfessionChanged(1);
    }
    void TearDown () override {
        FrameDestroy(m_creation);
        FrameDestroy(m_scene);
        delete m_context;
        ItemCliReset();
        UiTest::TearDown();
    }
    FrameId Page (uint32_t state, uint32_t code, FrameProc proc, const wchar_t name[]) {
        m_context->SetState(state);
        const FrameId page = FrameCreate(m_creation, 0, code, proc, m_context, name);
        FrameSetRect(page, { 0, 0 }, { (float)WIDTH, (float)HEIGHT });
        Turn();
        return page;
    }
    static CharCreatePickInfo Info (FrameId grid) {
        CharCreatePickInfo info = {};
        EXPECT_TRUE(CharCreatePickGetInfo(grid, &info));
        return info;
    }
    static GmDollInfo Doll (FrameId grid, unsigned cell) {
        GmDollInfo info = {};
        EXPECT_TRUE(GmDollGetInfo(FrameGetChild(grid, CHARCREATE_PICK_CHILD_CELL + cell), &info)) << cell;
        return info;
    }
    // The frame under the mouse changed, as the frame layer tells its subscribers.
    static void Hover (FrameId frame) {
        FrameMouseFrameMsg msg = { frame, 0 };
        FrameMsgBroadcast(FRAME_MSG_MOUSE_FRAME, &msg, nullptr);
    }
    uint32_t Current (unsigned property) const {
        const uint32_t word = m_context->GetAppearance();
        return CharCreateAppearanceChoiceOf(property, CharCliAppearanceDecode(property, word),
            CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, word), m_context->GetSex(), m_context->GetProfession());
    }
    void Key (uint32_t key) {
        const EventKeyData data = { key, 0, 0 };
        Raise(EVENT_KEY_DOWN, sizeof(data), &data);
        Raise(EVENT_KEY_UP, sizeof(data), &data);
    }

    FrameId m_scene = 0;
    FrameId m_creation = 0;
    CharCreateContext * m_context = nullptr;
};

//===========================================================================
// Pick grids
//===========================================================================
TEST_F(CharCreatePickTest, ArrowsWrapOverSeventeenChoicesAndStartFromZeroOutsideTheList) {
    const uint32_t DOWN = OS_KEY_DOWN, LEFT = OS_KEY_LEFT, RIGHT = OS_KEY_RIGHT, UP = OS_KEY_UP;
    static_assert(OS_KEY_DOWN == 28 && OS_KEY_LEFT == 29 && OS_KEY_RIGHT == 30 && OS_KEY_UP == 31, "arrow codes");
    static const struct Case {
        uint32_t key, from, to;
    } s_cases[] = {
        { DOWN, 0, 4 },   { DOWN, 12, 16 }, { DOWN, 13, 1 },  { DOWN, 16, 0 },   // the last row wraps by column
        { LEFT, 0, 16 },  { LEFT, 9, 8 },   { RIGHT, 16, 0 }, { RIGHT, 3, 4 },
        { UP, 0, 16 },    { UP, 1, 13 },    { UP, 3, 15 },    { UP, 16, 12 },    // no cell 17: the row above
        { UP, 5, 1 },
        { RIGHT, 40, 1 }, { UP, 17, 16 },   { LEFT, 0xFFFFFFFF, 16 },            // outside the list: from 0
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.to, CharCreatePickNavigate(c.key, c.from, MANY_FACES)) << c.key << " from " << c.from;
}

TEST_F(CharCreatePickTest, TheRealmsCompositeDataListsSeventeenFacesForRaceZeroProfessionOne) {
    for (uint32_t sex : { 0u, 1u }) {
        m_context->SetSex(sex);
        EXPECT_EQ(MANY_FACES, CharCreatePickGetCount(*m_context, CHAR_APPEARANCE_FACE)) << sex;
    }
    unsigned count = 0;
    CompositeGetIds(COMPOSITE_TYPE_FACE_0, 1, 2, &count);
    EXPECT_EQ(FEW_FACES, count);
}

TEST_F(CharCreatePickTest, TheGroupActivatesTheGridUnderTheMouseAndSeventeenFacesShowSixteen) {
    const FrameId group = Page(CREATE_STATE_APPEARANCE, CHAR_CREATE_ROW_APPEARANCE, CharCreateAppearanceProc,
        L"Appearance");
    const FrameId hairStyle = FrameGetChild(group, CHARCREATE_APPEARANCE_HAIR_STYLE);
    const FrameId face = FrameGetChild(group, CHARCREATE_APPEARANCE_FACE);
    EXPECT_EQ(1u, Info(hairStyle).active) << "hair style starts active";
    EXPECT_EQ(0u, Info(face).active);

    // The pointer over a face cell activates the face grid alone; outside every grid nothing changes.
    Hover(FrameGetChild(face, CHARCREATE_PICK_CHILD_CELL + 2));
    EXPECT_EQ(1u, Info(face).active);
    EXPECT_EQ(0u, Info(hairStyle).active);
    Hover(m_scene);
    EXPECT_EQ(1u, Info(face).active);

    ASSERT_EQ(MANY_FACES, CharCreatePickGetCount(*m_context, CHAR_APPEARANCE_FACE));
    FrameSizeF size;
    FrameMeasure(face, &size, { 0, 0 });
    EXPECT_FLOAT_EQ(CHARCREATE_PICK_WIDTH, size.w);
    EXPECT_FLOAT_EQ(5 * CHARCREATE_PICK_STEP + 27, size.h);
    for (int i = 0; i < 40; ++i)
        Turn(20);
    for (unsigned cell = 0; cell < CHARCREATE_PICK_CELLS; ++cell) {
        const FrameId id = FrameGetChild(face, CHARCREATE_PICK_CHILD_CELL + cell);
        EXPECT_TRUE(FrameIsShown(id)) << cell;
        EXPECT_FLOAT_EQ(1, FrameGetOpacity(id)) << cell;
        // Settled where the geometry puts it, 68 square (cell 0 selected: grown around its centre).
        FramePointF at;
        FrameSizeF edge;
        FrameGetRects(id, &at, &edge, nullptr, nullptr);
        const FramePointF expected = CharCreatePickCellPosition(cell, size.h);
        const float grow = Current(CHAR_APPEARANCE_FACE) == cell ? CHARCREATE_PICK_GROWTH : 0;
        EXPECT_NEAR(expected.x - grow, at.x, 0.5f) << cell;
        EXPECT_NEAR(expected.y - grow, at.y, 0.5f) << cell;
        EXPECT_NEAR(grow ? CHARCREATE_PICK_EDGE_BIG : CHARCREATE_PICK_EDGE, edge.w, 0.5f) << cell;
    }
    EXPECT_EQ(0u, FrameGetChild(face, CHARCREATE_PICK_CHILD_CELL + CHARCREATE_PICK_CELLS)) << "16 cells at most";
    // The hair style grid, now inactive, faded its cells out.
    EXPECT_FLOAT_EQ(0, FrameGetOpacity(FrameGetChild(hairStyle, CHARCREATE_PICK_CHILD_CELL)));

    // The arrows move to a choice without a cell: the 17th face (chapter index 0 stores
    // the choice itself).
    m_context->SetAppearance(CHAR_APPEARANCE_FACE, 0);
    Key(OS_KEY_LEFT);
    EXPECT_EQ(16u, m_context->GetAppearanceValue(CHAR_APPEARANCE_FACE));
    EXPECT_EQ(16u, Current(CHAR_APPEARANCE_FACE)) << "the 17th face reads back as itself";
    // From there the arrows go on through the list: right wraps to the first.
    Key(OS_KEY_RIGHT);
    EXPECT_EQ(0u, m_context->GetAppearanceValue(CHAR_APPEARANCE_FACE));
    Key(OS_KEY_UP);
    EXPECT_EQ(16u, m_context->GetAppearanceValue(CHAR_APPEARANCE_FACE));
    // Another grid active: the face stays.
    Hover(hairStyle);
    Key(OS_KEY_RIGHT);
    EXPECT_EQ(16u, m_context->GetAppearanceValue(CHAR_APPEARANCE_FACE));
}

TEST_F(CharCreatePickTest, ACellSelectedUnderThePointerShrinksWhenTheSelectionMovesOn) {
    const FrameId group = Page(CREATE_STATE_APPEARANCE, CHAR_CREATE_ROW_APPEARANCE, CharCreateAppearanceProc,
        L"Appearance");
    const FrameId face = FrameGetChild(group, CHARCREATE_APPEARANCE_FACE);
    m_context->SetAppearance(CHAR_APPEARANCE_FACE, 0);
    const FrameId cell = FrameGetChild(face, CHARCREATE_PICK_CHILD_CELL + 3);
    auto settledEdge = [&] {
        for (int i = 0; i < 40; ++i)
            Turn(20);
        FrameSizeF edge;
        FrameGetRects(cell, nullptr, &edge, nullptr, nullptr);
        return edge.w;
    };
    // The pointer as the player moves it, over the root.
    FrameSizeF root;
    FrameGetRootSize(&root);
    auto mouse = [&] (unsigned id, FramePointF at, uint32_t buttons) {
        EventMouseData data = { id == EVENT_MOUSE_MOVE ? EVENT_BUTTON_NONE : 0, 0, at.x / root.w, at.y / root.h,
                                buttons, 0 };
        Raise(id, sizeof(data), &data);
        Turn();
    };
    Hover(face);
    settledEdge();
    FramePointF centre;
    FrameMapPointBetween(&centre, cell, { CHARCREATE_PICK_EDGE / 2, CHARCREATE_PICK_EDGE / 2 }, Root());
    mouse(EVENT_MOUSE_MOVE, centre, 0);
    EXPECT_NEAR(CHARCREATE_PICK_EDGE_BIG, settledEdge(), 0.5f) << "hovered";
    mouse(EVENT_BUTTON_DOWN, centre, 1);
    mouse(EVENT_BUTTON_UP, centre, 0);
    ASSERT_EQ(3u, Current(CHAR_APPEARANCE_FACE)) << "clicked";
    // Left while selected (unheard by the cell), then the selection moves on by a key.
    mouse(EVENT_MOUSE_MOVE, { root.w / 2, 4 }, 0);
    EXPECT_NEAR(CHARCREATE_PICK_EDGE_BIG, settledEdge(), 0.5f) << "selected";
    Key(OS_KEY_RIGHT);
    ASSERT_EQ(4u, Current(CHAR_APPEARANCE_FACE));
    EXPECT_NEAR(CHARCREATE_PICK_EDGE, settledEdge(), 0.5f) << "deselected: back to its small edge";
}

TEST_F(CharCreatePickTest, HairColourRefillsTheOtherGridsOneCellEveryThirtySecondOfASecond) {
    const FrameId group = Page(CREATE_STATE_APPEARANCE, CHAR_CREATE_ROW_APPEARANCE, CharCreateAppearanceProc,
        L"Appearance");
    const FrameId hairColor = FrameGetChild(group, CHARCREATE_APPEARANCE_HAIR_COLOR);
    const FrameId face = FrameGetChild(group, CHARCREATE_APPEARANCE_FACE);
    const FrameId skin = FrameGetChild(group, CHARCREATE_APPEARANCE_SKIN_COLOR);
    Hover(face);
    const unsigned colors = CharCreatePickGetCount(*m_context, CHAR_APPEARANCE_HAIR_COLOR);
    ASSERT_GE(colors, 2u) << "the game data offers hair colours";
    const unsigned colorCells = colors < CHARCREATE_PICK_CELLS ? colors : CHARCREATE_PICK_CELLS;
    std::vector<unsigned> colorChanges;
    for (unsigned cell = 0; cell < colorCells; ++cell)
        colorChanges.push_back(Doll(hairColor, cell).appearances);

    // The height refills nothing.
    m_context->SetAppearance(CHAR_APPEARANCE_HEIGHT, 3);
    for (FrameId grid : { hairColor, face, skin })
        EXPECT_FALSE(Info(grid).refill);

    const uint32_t choice = (Current(CHAR_APPEARANCE_HAIR_COLOR) + 1) % colors;
    m_context->SetAppearance(CHAR_APPEARANCE_HAIR_COLOR, choice);
    // The active face grid fills at once, a cell per step; the inactive skin grid waits.
    EXPECT_EQ(1u, Info(face).filled);
    EXPECT_TRUE(Info(skin).refill);
    EXPECT_FALSE(Info(hairColor).refill) << "its own property only moves the selection";
    for (unsigned step = 1; step < CHARCREATE_PICK_CELLS; ++step) {
        for (unsigned cell = 0; cell < CHARCREATE_PICK_CELLS; ++cell)
            EXPECT_EQ(cell < step, Doll(face, cell).appearance == CharCreatePickCellWord(*m_context,
                CHAR_APPEARANCE_FACE, cell)) << "step " << step << " cell " << cell;
        Turn(32);
        EXPECT_EQ(step + 1, Info(face).filled);
    }
    Turn(32);
    EXPECT_EQ(CHARCREATE_PICK_CELLS, Info(face).filled) << "the 17th choice has no cell";
    for (unsigned cell = 0; cell < colorCells; ++cell)
        EXPECT_EQ(colorChanges[cell], Doll(hairColor, cell).appearances) << cell;

    // Activated, the skin grid refills in its turn.
    Hover(skin);
    EXPECT_FALSE(Info(skin).refill);
    EXPECT_EQ(1u, Info(skin).filled);
}

TEST_F(CharCreatePickTest, SexRefreshesEveryCellAndAStoredFaceOutsideItsListIsNoCell) {
    const FrameId group = Page(CREATE_STATE_APPEARANCE, CHAR_CREATE_ROW_APPEARANCE, CharCreateAppearanceProc,
        L"Appearance");
    const FrameId face = FrameGetChild(group, CHARCREATE_APPEARANCE_FACE);
    Hover(face);
    m_context->SetSex(1 - m_context->GetSex());
    for (unsigned cell = 0; cell < CHARCREATE_PICK_CELLS; ++cell)
        EXPECT_EQ(CharCreatePickCellWord(*m_context, CHAR_APPEARANCE_FACE, cell), Doll(face, cell).appearance) << cell;
    EXPECT_TRUE(Info(FrameGetChild(group, CHARCREATE_APPEARANCE_SKIN_COLOR)).refresh) << "inactive: later";

    // A value past the list (content may hold one) selects no cell; the arrows start from 0.
    m_context->SetAppearance(CHAR_APPEARANCE_FACE, 31);
    ASSERT_EQ(31u, Current(CHAR_APPEARANCE_FACE));
    for (int i = 0; i < 40; ++i)
        Turn(20);
    for (unsigned cell = 0; cell < CHARCREATE_PICK_CELLS; ++cell) {
        FrameSizeF edge;
        FrameGetRects(FrameGetChild(face, CHARCREATE_PICK_CHILD_CELL + cell), nullptr, &edge, nullptr, nullptr);
        EXPECT_NEAR(CHARCREATE_PICK_EDGE, edge.w, 0.5f) << "no cell selected: " << cell;
    }
    Key(OS_KEY_RIGHT);
    EXPECT_EQ(1u, Current(CHAR_APPEARANCE_FACE));
}

//===========================================================================
// Body scale
//===========================================================================
TEST_F(CharCreatePickTest, TheSliderShowsTheSignedHeightAndSetsIt) {
    const FrameId page = Page(CREATE_STATE_BODY, CHAR_CREATE_ROW_BODY_SCALE, CharCreateBodyScaleProc, L"BodyScale");
    const FrameId slider = FrameGetChild(page, CHARCREATE_BODY_CHILD_SLIDER);
    for (int32_t height : { -8, -1, 0, 7 }) {
        m_context->SetAppearance(CHAR_APPEARANCE_HEIGHT, (uint32_t)height);
        int32_t value = 99;
        FrameSendMsg(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        EXPECT_EQ(height, value);
    }
    FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_RELEASED, (uintptr_t)(intptr_t)-3, 0);
    EXPECT_EQ(-3, CharCreateHeightOf(m_context->GetAppearance()));
}

TEST_F(CharCreatePickTest, TheSliderFollowsTheCharacterBeyondTenPercentAndFadesWithoutAnAnswer) {
    const FrameId page = Page(CREATE_STATE_BODY, CHAR_CREATE_ROW_BODY_SCALE, CharCreateBodyScaleProc, L"BodyScale");
    const FrameId slider = FrameGetChild(page, CHARCREATE_BODY_CHILD_SLIDER);
    const FrameId marker = FrameGetChild(page, CHARCREATE_BODY_CHILD_MARKER);
    const float half = (float)WIDTH / 2;
    auto placedFor = [&] (float top, float bottom, FramePointF * at, FrameSizeF * size) {
        FramePointF a, b;
        FrameNormalizedToLocal(&a, m_creation, { 0, top });
        FrameNormalizedToLocal(&b, m_creation, { 0, bottom });
        *at = { 0, a.y - 48 };
        *size = { half, b.y - a.y + 32 };
    };
    auto expectAt = [&] (float top, float bottom, const char * what) {
        FramePointF at, expectedAt;
        FrameSizeF size, expectedSize;
        FrameGetRects(slider, &at, &size, nullptr, nullptr);
        placedFor(top, bottom, &expectedAt, &expectedSize);
        EXPECT_NEAR(expectedAt.y, at.y, 0.5f) << what;
        EXPECT_NEAR(expectedSize.w, size.w, 0.5f) << what;
        EXPECT_NEAR(expectedSize.h, size.h, 0.5f) << what;
        FrameGetRects(marker, &at, &size, nullptr, nullptr);
        EXPECT_NEAR(half - 32, at.x, 0.5f) << what;
        EXPECT_NEAR(expectedSize.h - 32, size.h, 0.5f) << what;
    };

    s_extent[0] = -0.5f;
    s_extent[1] = 0.5f;
    for (int i = 0; i < 60; ++i)
        Turn(20);
    EXPECT_GT(s_extentQuestions, 0u);
    expectAt(-0.5f, 0.5f, "first answer");
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(slider));

    // Within 10 % of the bottom: kept where it is.
    s_extent[0] = -0.45f;
    s_extent[1] = 0.54f;
    Turn();
    Turn();
    expectAt(-0.5f, 0.5f, "8 % moved");
    // Beyond: placed anew.
    s_extent[1] = 0.56f;
    Turn();
    Turn();
    expectAt(-0.45f, 0.56f, "12 % moved");

    // Answers that are no extent fade it out; the next real one brings it back where it says.
    static const float s_invalid[][2] = { { 0, 0 }, { -0.5f, 1.2f }, { -1.3f, 0.5f } };
    for (const auto & bad : s_invalid) {
        s_extent[0] = bad[0];
        s_extent[1] = bad[1];
        for (int i = 0; i < 60; ++i)
            Turn(20);
        EXPECT_FLOAT_EQ(0, FrameGetOpacity(slider)) << bad[0] << ", " << bad[1];
        s_extent[0] = -0.45f;
        s_extent[1] = 0.56f;
        for (int i = 0; i < 60; ++i)
            Turn(20);
        EXPECT_FLOAT_EQ(1, FrameGetOpacity(slider)) << "faint: placed though unmoved";
        expectAt(-0.45f, 0.56f, "after an invalid answer");
    }
}

//===========================================================================
// Colours
//===========================================================================
TEST_F(CharCreatePickTest, TheTorsoStartsBrightForProfessionSixTheHeadOtherwise) {
    const FrameId group = Page(CREATE_STATE_BODY, CHAR_CREATE_ROW_ITEM_COLOR, CharCreateItemColorProc, L"ItemColor");
    static const struct Case {
        uint32_t profession, bright;
    } s_cases[] = { { 1, 0 }, { 6, 1 }, { 9, 0 }, { 2, 0 } };
    for (const Case & c : s_cases) {
        m_context->OnProfessionChanged(c.profession);
        for (uint32_t slot = 0; slot < CHARCREATE_COLOR_PICKERS; ++slot)
            EXPECT_FLOAT_EQ(slot == c.bright ? 1 : CHARCREATE_COLOR_DIM, FrameGetOpacity(FrameGetChild(group, slot)))
                << "profession " << c.profession << " slot " << slot;
    }
    // The pointer over a picker brightens it alone.
    Hover(FrameGetChild(FrameGetChild(group, 3), CHARCREATE_PICKER_CHILD_ICON));
    for (int i = 0; i < 30; ++i)
        Turn(20);
    for (uint32_t slot = 0; slot < CHARCREATE_COLOR_PICKERS; ++slot)
        EXPECT_FLOAT_EQ(slot == 3 ? 1 : CHARCREATE_COLOR_DIM, FrameGetOpacity(FrameGetChild(group, slot))) << slot;
}

TEST_F(CharCreatePickTest, AHelmetOfSixOrNineHasNoDyesAndAHeadDyeTurnsTheHelmetOn) {
    const FrameId group = Page(CREATE_STATE_BODY, CHAR_CREATE_ROW_ITEM_COLOR, CharCreateItemColorProc, L"ItemColor");
    const FrameId head = FrameGetChild(group, 0);
    const FrameId colors = FrameGetChild(head, CHARCREATE_PICKER_CHILD_COLORS);
    const uint32_t HELMET_EQUIP_SLOT = 4;
    static const struct Case {
        uint8_t profession;
        bool    dyes;
    } s_cases[] = { { 1, true }, { 6, false }, { 9, false }, { (uint8_t)ITEM_PROFESSION_ANY, true } };
    uint32_t item = 0x500;
    for (const Case & c : s_cases) {
        ItemCliReset();      // one helmet at a time
        itemfeed::Item(++item, 0, 0, 0, 1, c.profession);
        itemfeed::Equip(item, HELMET_EQUIP_SLOT);
        m_context->OnItemAdded(item);
        EXPECT_EQ(c.dyes, FrameIsShown(colors)) << "profession " << (unsigned)c.profession;
    }
    // An item the item client does not know shows empty, with the dyes.
    FrameSendMsg(head, CHARCREATE_PICKER_MSG_ITEM, (void *)(uintptr_t)0xBAD, nullptr);
    EXPECT_TRUE(FrameIsShown(colors));

    // The head picker shown a colour (as the context's own): the pick's echo of that
    // selection is no choice of the player's and leaves the helmet option off.
    m_context->ClearFlags(CHAR_CREATE_FLAG_HELMET);
    uint32_t dyes[CHAR_CREATE_DYES_MAX];
    ASSERT_GE(CharCreateGetDyes(dyes), 3u);
    const uint32_t headColor = m_context->GetSlotColor(0).color;
    FrameSendMsg(head, CHARCREATE_PICKER_MSG_COLOR, (void *)(uintptr_t)dyes[1], nullptr);
    uint32_t shown = 99;
    FrameSendMsg(colors, GM_COLOR_MSG_GET_SELECTED, nullptr, &shown);
    EXPECT_EQ(1u, shown);
    EXPECT_FALSE(m_context->TestFlags(CHAR_CREATE_FLAG_HELMET));
    EXPECT_EQ(headColor, m_context->GetSlotColor(0).color);

    // A head dye with the helmet option off: the option comes on and the box is checked.
    FrameNotifyParent(colors, CTLBTN_NOTIFY_CLICKED, 2, 0);
    EXPECT_EQ(dyes[2], m_context->GetSlotColor(0).color);
    EXPECT_TRUE(m_context->TestFlags(CHAR_CREATE_FLAG_HELMET));
    uint32_t checked = 0;
    FrameSendMsg(FrameGetChild(head, CHARCREATE_PICKER_CHILD_SHOW_HEAD), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(1u, checked);
    // The box alone turns it off; a legs dye leaves it.
    FrameNotifyParent(FrameGetChild(head, CHARCREATE_PICKER_CHILD_SHOW_HEAD), CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_FALSE(m_context->TestFlags(CHAR_CREATE_FLAG_HELMET));
    FrameNotifyParent(FrameGetChild(FrameGetChild(group, 2), CHARCREATE_PICKER_CHILD_COLORS), CTLBTN_NOTIFY_CLICKED,
        1, 0);
    EXPECT_EQ(dyes[1], m_context->GetSlotColor(2).color);
    EXPECT_FALSE(m_context->TestFlags(CHAR_CREATE_FLAG_HELMET));

    // A colour that is no creation dye selects nothing and changes nothing.
    uint32_t before = 0, after = 0;
    FrameSendMsg(colors, GM_COLOR_MSG_GET_SELECTED, nullptr, &before);
    FrameSendMsg(head, CHARCREATE_PICKER_MSG_COLOR, (void *)(uintptr_t)200, nullptr);
    FrameSendMsg(colors, GM_COLOR_MSG_GET_SELECTED, nullptr, &after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(dyes[2], m_context->GetSlotColor(0).color);
}

} // namespace

//===========================================================================
// On Wine's Direct3D 9 device
//===========================================================================
namespace {

std::vector<uint32_t> s_pickPixels;

// Reads each drawn frame's back buffer before it is presented.
uint32_t PickCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_pickPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_pickPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// The flat colour tests/realm/gen_art.py gives a control art and a ring.
void ArtColour (uint32_t fileId, int rgb[3]) {
    rgb[0] = 40 + (int)(fileId * 37 % 200);
    rgb[1] = 40 + (int)(fileId * 91 % 200);
    rgb[2] = 40 + (int)(fileId * 53 % 200);
}

const uint32_t ART_CELL_RING   = 164435;
const uint32_t ART_LABEL_STRIP = 164439;
const int      PAGE_LAYER      = 8;         // over the pre-game screens

class CharCreateCaptureTest : public UiTest {
protected:
    CharCreateCaptureTest () : UiTest(true) {}
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        // The choice lists come from the composite data: without it the grids have no cells.
        AddComposites();
        FrameSubscribeMsg(FrameCreate(0, 0, 0, PickCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
        m_scene = FrameCreate(Root(), 0, 943, PickSceneStandIn, nullptr, nullptr);
        m_context = new CharCreateContext(m_scene);
        m_context->SetRolePlayMode();
        m_context->SetChapter(1);
        if (m_context->IsNetRequestPending())
            m_context->OnProfessionChanged(1);
        m_scale = FrameGetPixelScale();
    }
    void TearDown () override {
        FrameDestroy(m_page);
        FrameDestroy(m_scene);
        delete m_context;
        ItemCliReset();
        UiTest::TearDown();
    }
    void Page (uint32_t state, FrameProc proc, const wchar_t name[]) {
        m_context->SetState(state);
        FrameSizeF root;
        FrameGetRootSize(&root);
        m_page = FrameCreate(Root(), 0, 944, proc, m_context, name);
        FrameSetRect(m_page, { 0, 0 }, root);
        FrameSetLayer(m_page, PAGE_LAYER);
    }
    // The pixel of a point given in the page's units (from its lower-left corner).
    uint32_t At (float x, float y) const {
        const int px = (int)(x / m_scale), py = (int)HEIGHT - 1 - (int)(y / m_scale);
        return px >= 0 && px < (int)WIDTH && py >= 0 && py < (int)HEIGHT ? s_pickPixels[(size_t)py * WIDTH + px] : 0;
    }
    static bool Near (uint32_t pixel, const int rgb[3], int tolerance = 24) {
        const int got[3] = { (int)(pixel >> 16 & 0xFF), (int)(pixel >> 8 & 0xFF), (int)(pixel & 0xFF) };
        for (int i = 0; i < 3; ++i)
            if (got[i] < rgb[i] - tolerance || got[i] > rgb[i] + tolerance)
                return false;
        return true;
    }
    // Lower-left corner of a frame in the page's units.
    FramePointF Corner (FrameId frame) const {
        FramePointF at;
        FrameMapPointBetween(&at, frame, { 0, 0 }, m_page);
        return at;
    }

    FrameId m_scene = 0;
    FrameId m_page = 0;
    CharCreateContext * m_context = nullptr;
    float m_scale = 1;
};

TEST_F(CharCreateCaptureTest, TheActiveGridsCellsInTheirFramesTheOthersFaded) {
    Page(CREATE_STATE_APPEARANCE, CharCreateAppearanceProc, L"Appearance");
    Turn();
    const FrameId face = FrameGetChild(m_page, CHARCREATE_APPEARANCE_FACE);
    const FrameId hairColor = FrameGetChild(m_page, CHARCREATE_APPEARANCE_HAIR_COLOR);
    FrameMouseFrameMsg over = { face, 0 };
    FrameMsgBroadcast(FRAME_MSG_MOUSE_FRAME, &over, nullptr);

    // Where the grid geometry puts each cell: the group's right column, 20 from the edge
    // and 36 up, and the cells' frame art 2.5 outside them.
    FrameSizeF page;
    FrameGetRootSize(&page);
    const unsigned count = CharCreatePickGetCount(*m_context, CHAR_APPEARANCE_FACE);
    const unsigned shown = count < CHARCREATE_PICK_CELLS ? count : CHARCREATE_PICK_CELLS;
    const float gridHeight = CharCreatePickGridHeight(count);
    const FramePointF grid = { page.w - 20 - CHARCREATE_PICK_WIDTH, 36 };
    const uint32_t word = m_context->GetAppearance();
    const uint32_t selected = CharCreateAppearanceChoiceOf(CHAR_APPEARANCE_FACE,
        CharCliAppearanceDecode(CHAR_APPEARANCE_FACE, word), CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, word),
        m_context->GetSex(), m_context->GetProfession());
    int ring[3];
    ArtColour(ART_CELL_RING, ring);
    auto ringAt = [&] (FramePointF origin, unsigned cell) {
        const FramePointF at = CharCreatePickCellPosition(cell, gridHeight);
        return At(origin.x + at.x - 1, origin.y + at.y + CHARCREATE_PICK_EDGE / 2);
    };
    const bool drawn = Until([&] {
        Pump();
        if (s_pickPixels.size() != (size_t)WIDTH * HEIGHT)
            return false;
        for (unsigned cell = 0; cell < shown; ++cell) {
            if (cell != selected && !Near(ringAt(grid, cell), ring))
                return false;
            // Not before each doll is posed and framed: until then it draws the default view
            // (the whole upper body), and a picture taken then shows no face.
            GmDollInfo info;
            if (!GmDollGetInfo(FrameGetChild(face, CHARCREATE_PICK_CHILD_CELL + cell), &info) || !info.ready
                || info.appliedFraming != GM_DOLL_FRAMING_FACE)
                return false;
        }
        return true;
    });
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pickPixels.size());
    screenshot::WritePngBesideProgram(L"charcreate_grids.png", s_pickPixels.data(), WIDTH, HEIGHT);
    EXPECT_TRUE(drawn) << "the face cells' frames never showed where the geometry puts them, or their dolls were "
                          "never framed on the face";
    EXPECT_NEAR(grid.x, Corner(face).x, 0.5f);
    EXPECT_NEAR(grid.y, Corner(face).y, 0.5f);

    // The hair colour grid is inactive: its cells faded out, no frame where they stand.
    const unsigned colors = CharCreatePickGetCount(*m_context, CHAR_APPEARANCE_HAIR_COLOR);
    const FramePointF colorGrid = Corner(hairColor);
    for (unsigned cell = 0; cell < colors && cell < CHARCREATE_PICK_CELLS; ++cell) {
        const FramePointF at = CharCreatePickCellPosition(cell, CharCreatePickGridHeight(colors));
        EXPECT_FALSE(Near(At(colorGrid.x + at.x - 1, colorGrid.y + at.y + CHARCREATE_PICK_EDGE / 2), ring)) << cell;
    }
}

TEST_F(CharCreateCaptureTest, TheColourPageLabelsOnTheirStrips) {
    Page(CREATE_STATE_BODY, CharCreateItemColorProc, L"ItemColor");
    int strip[3];
    ArtColour(ART_LABEL_STRIP, strip);
    // The strip reaches 5 left of each label and 8 below it: its lower-left corner's
    // pixel is the strip's wherever the label stands.
    auto stripAt = [&] (uint32_t slot) {
        const FramePointF at = Corner(FrameGetChild(m_page, CHARCREATE_COLOR_CHILD_LABEL + slot));
        return At(at.x - 5 + 1, at.y - 8 + 1);
    };
    const bool drawn = Until([&] {
        Pump();
        if (s_pickPixels.size() != (size_t)WIDTH * HEIGHT)
            return false;
        for (uint32_t slot = 0; slot < CHARCREATE_COLOR_PICKERS; ++slot)
            if (!Near(stripAt(slot), strip))
                return false;
        return true;
    });
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pickPixels.size());
    screenshot::WritePngBesideProgram(L"charcreate_colors.png", s_pickPixels.data(), WIDTH, HEIGHT);
    EXPECT_TRUE(drawn) << "the label strips never showed under their labels";
    // One picker bright, the head's for profession 1; the rest dim.
    for (uint32_t slot = 0; slot < CHARCREATE_COLOR_PICKERS; ++slot)
        EXPECT_FLOAT_EQ(slot == 0 ? 1 : CHARCREATE_COLOR_DIM, FrameGetOpacity(FrameGetChild(m_page, slot))) << slot;
}

} // namespace
