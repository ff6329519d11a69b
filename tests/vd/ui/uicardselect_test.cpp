// The card carousel over the recording driver: the shared frame mesh, the arrow keys,
// picking with the mouse's ray, disabled cards, the parent's flag word and the cards'
// lifetime.
#include "uitest.h"
#include <cmath>
#include <set>
#include <vector>
#include "base/rtl/file.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "vd/ui/uicardselect.h"

using namespace uitest;

namespace {

TEST(UiCardMesh, CountsGroupsAndCornersAreFixed) {
    std::vector<UiCardMeshVertex> vertices(UI_CARD_MESH_VERTICES);
    std::vector<uint16_t> indices(UI_CARD_MESH_INDICES);
    UiCardMeshBuild(vertices.data(), indices.data());
    unsigned perGroup[UI_CARD_MESH_GROUPS] = {};
    for (const UiCardMeshVertex & v : vertices) {
        ASSERT_LT(v.group, UI_CARD_MESH_GROUPS);
        ++perGroup[v.group];
        EXPECT_LE(std::fabs(v.position[0]), 0.1946f + 1e-5f);
        EXPECT_LE(std::fabs(v.position[1]), 0.1946f + 1e-5f);
        EXPECT_GE(v.position[2], -0.0191f - 1e-6f);
        EXPECT_LE(v.position[2], 0.0159f + 1e-6f);
        for (float uv : v.uv) {
            EXPECT_GE(uv, 0.0005f - 1e-6f);
            EXPECT_LE(uv, 0.9995f + 1e-6f);
        }
        // Each group lies round its corner: top-left, top-right, bottom-left, bottom-right.
        const float cx = (v.group & 1) ? UI_CARD_CORNER_INSET : -UI_CARD_CORNER_INSET;
        const float cy = (v.group & 2) ? -UI_CARD_CORNER_INSET : UI_CARD_CORNER_INSET;
        EXPECT_GE(v.position[0] * cx, 0.0f) << v.group;
        EXPECT_GE(v.position[1] * cy, 0.0f) << v.group;
    }
    for (unsigned count : perGroup)
        EXPECT_GT(count, 0u);
    std::set<uint16_t> used(indices.begin(), indices.end());
    EXPECT_EQ(UI_CARD_MESH_VERTICES, used.size()) << "every vertex is drawn";
    EXPECT_LT(*used.rbegin(), UI_CARD_MESH_VERTICES);
    for (size_t t = 0; t < indices.size(); t += 3)
        EXPECT_TRUE(indices[t] != indices[t + 1] && indices[t + 1] != indices[t + 2] && indices[t] != indices[t + 2])
            << "a degenerate triangle at " << t;
}

struct CardHeard {
    uint32_t id;
    uint32_t flag;
    uint32_t index;
};
std::vector<CardHeard> s_cardHeard;
bool s_keepMarks;

uint32_t CardOwner (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId != FRAME_MSG_CHILD_NOTIFY)
        return FrameDefProc(hdr, data, result);
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    if (notify.notifyId < FRAME_NOTIFY_EX)
        return 0;
    if (notify.notifyId == UI_CARDSELECT_NOTIFY_DISABLED) {
        s_cardHeard.push_back({ notify.notifyId, 0, (uint32_t)notify.value1 });
        return 0;
    }
    UiCardNotify * card = (UiCardNotify *)notify.value1;
    s_cardHeard.push_back({ notify.notifyId, card->flag, card->index });
    if (notify.notifyId == UI_CARDSELECT_NOTIFY_SELECTED && s_keepMarks)
        card->flag = 1;
    return 0;
}

class UiCardSelectTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        s_cardHeard.clear();
        s_keepMarks = false;
        m_owner = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 943, CardOwner, nullptr, nullptr);
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(122679, path);
        m_texture = GrTextureCreateFromFile(path, 0);
        const uint32_t op = GR_TEXOP_LOAD;
        m_material = GrMaterialCreate(1, &m_texture, &op, nullptr, nullptr, nullptr, 0, 8);
        ASSERT_TRUE(m_material);
    }
    void TearDown () override {
        if (m_select)
            FrameDestroy(m_select);
        GrMaterialDestroy(m_material);
        GrTextureDestroy(m_texture);
        UiTest::TearDown();
    }
    // Three cards, the last not selectable, faded in on a frame over the whole screen.
    void Create () {
        const UiCardSelectParams params = { 0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8 };
        m_cardsBefore = UiCardSelectGetCardCount();
        m_select = FrameCreate(m_owner, 0, 1, UiCardSelectProc, (void *)&params, nullptr);
        FrameSizeF screen;
        FrameGetRootSize(&screen);
        FrameSetRect(m_select, { 0, 0 }, screen);
        for (uint32_t selectable : { 1u, 1u, 0u }) {
            UiCardAdd add = { selectable, m_material, { 0, 0, 1, 1 } };
            FrameSendMsg(m_select, UI_CARDSELECT_MSG_ADD, &add, nullptr);
        }
        for (int i = 0; i < 30; ++i)
            Turn(100);
        s_cardHeard.clear();
    }
    // A press of a registered key (the login screen's field lets go of the focus).
    void Key (uint32_t key) {
        FrameSetFocus(0);
        const EventKeyData down = { key, 0, 0 };
        Raise(EVENT_KEY_DOWN, sizeof(down), &down);
        Raise(EVENT_KEY_UP, sizeof(down), &down);
    }
    // A click at x, y of the carousel (-1..1 across it; it covers the screen); flag 1
    // for a double click.
    void Click (float x, float y, uint32_t flag = 0) {
        EventMouseData mouse = { EVENT_BUTTON_NONE, 0, (x + 1) / 2, (y + 1) / 2, 0, 0 };
        Raise(EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
        mouse.button = 0;
        mouse.value = flag;
        mouse.buttons = 1;
        Raise(EVENT_BUTTON_DOWN, sizeof(mouse), &mouse);
        mouse.buttons = 0;
        Raise(EVENT_BUTTON_UP, sizeof(mouse), &mouse);
    }
    uint32_t Selected () const {
        uint32_t selected = 99;
        FrameSendMsg(m_select, UI_CARDSELECT_MSG_GET_SELECTED, nullptr, &selected);
        return selected;
    }
    uint32_t Flags (uint32_t index) const {
        uint32_t flags = 0;
        FrameSendMsg(m_select, UI_CARDSELECT_MSG_GET_FLAGS, (void *)(uintptr_t)index, &flags);
        return flags;
    }

    FrameId     m_owner = 0;
    FrameId     m_select = 0;
    unsigned    m_cardsBefore = 0;
    HGrTexture  m_texture = nullptr;
    HGrMaterial m_material = nullptr;
};

TEST_F(UiCardSelectTest, CardsFadeInAndShareOneMesh) {
    Create();
    EXPECT_EQ(m_cardsBefore + 3, UiCardSelectGetCardCount());
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(Flags(i) & UI_CARD_FLAG_FADING) << i;
        EXPECT_TRUE(Flags(i) & UI_CARD_FLAG_VISIBLE) << i;
        uint32_t onRow = 0;
        FrameSendMsg(m_select, UI_CARDSELECT_MSG_IS_ON_ROW, (void *)(uintptr_t)i, &onRow);
        EXPECT_EQ(1u, onRow) << "three cards fit in eight places";
    }
    EXPECT_EQ(UI_CARD_FLAG_SELECTABLE, Flags(0) & UI_CARD_FLAG_SELECTABLE);
    EXPECT_EQ(0u, Flags(2) & UI_CARD_FLAG_SELECTABLE);

    // A restart lays every card down again.
    FrameSendMsg(m_select, UI_CARDSELECT_MSG_RESTART, nullptr, nullptr);
    EXPECT_EQ(0u, Flags(0) & UI_CARD_FLAG_FADING);
    FrameSendMsg(m_select, UI_CARDSELECT_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(m_cardsBefore, UiCardSelectGetCardCount());
}

TEST_F(UiCardSelectTest, ArrowKeysStepOverCardsThatCannotBePicked) {
    Create();
    static const struct {
        uint32_t key, selected;
    } steps[] = {
        { 30, 0 }, { 31, 1 }, { 30, 0 },    // forward past the disabled card, wrapping
        { 28, 1 }, { 29, 0 }, { 28, 1 },    // back from the first, wrapping past it again
    };
    for (const auto & step : steps) {
        s_cardHeard.clear();
        Key(step.key);
        EXPECT_EQ(step.selected, Selected()) << step.key;
        ASSERT_FALSE(s_cardHeard.empty());
        EXPECT_EQ(UI_CARDSELECT_NOTIFY_SELECTED, s_cardHeard.back().id);
        EXPECT_EQ(0u, s_cardHeard.back().flag);
        EXPECT_TRUE(Flags(step.selected) & UI_CARD_FLAG_SELECTED);
        EXPECT_FALSE(Flags(1 - step.selected) & UI_CARD_FLAG_SELECTED);
    }

    // Disabling the selected card moves the selection on; the only selectable card
    // disabled keeps it.
    s_cardHeard.clear();
    FrameSendMsg(m_select, UI_CARDSELECT_MSG_DISABLE, (void *)1, nullptr);
    EXPECT_EQ(0u, Selected());
    ASSERT_EQ(1u, s_cardHeard.size());
    EXPECT_EQ(0u, s_cardHeard[0].index);
    s_cardHeard.clear();
    FrameSendMsg(m_select, UI_CARDSELECT_MSG_DISABLE, (void *)0, nullptr);
    EXPECT_EQ(0u, Selected());
    EXPECT_TRUE(s_cardHeard.empty());
    Key(30);
    EXPECT_TRUE(s_cardHeard.empty()) << "nothing to pick";

    // A parent that sets the flag word keeps the marks where they were.
    FrameSendMsg(m_select, UI_CARDSELECT_MSG_ENABLE, (void *)0, nullptr);
    FrameSendMsg(m_select, UI_CARDSELECT_MSG_ENABLE, (void *)1, nullptr);
    s_keepMarks = true;
    Key(30);
    EXPECT_EQ(1u, Selected());
    EXPECT_TRUE(Flags(0) & UI_CARD_FLAG_SELECTED);
    EXPECT_FALSE(Flags(1) & UI_CARD_FLAG_SELECTED);
}

TEST_F(UiCardSelectTest, ClicksPickTheCardUnderTheRay) {
    Create();
    // Across the middle of the frame: each card's face is hit over one run of x, in
    // card order; the disabled card is only reported.
    std::vector<uint32_t> order;
    for (int step = -50; step <= 50; ++step) {
        s_cardHeard.clear();
        Click(step / 50.0f, 0.0f);
        if (s_cardHeard.empty())
            continue;
        const CardHeard & heard = s_cardHeard.back();
        if (order.empty() || order.back() != heard.index)
            order.push_back(heard.index);
        if (heard.index == 2)
            EXPECT_EQ(UI_CARDSELECT_NOTIFY_DISABLED, heard.id);
        else
            EXPECT_EQ(UI_CARDSELECT_NOTIFY_SELECTED, heard.id);
    }
    // The row runs from the left (x -1) to the right.
    EXPECT_EQ((std::vector<uint32_t> { 0, 1, 2 }), order);
    EXPECT_NE(2u, Selected()) << "a disabled card is never selected";

    // The middle card with the click's flag 1: the index moves, the marks stay.
    Key(30);
    ASSERT_EQ(0u, Selected());
    s_cardHeard.clear();
    Click(0.0f, 0.0f, 1);
    ASSERT_FALSE(s_cardHeard.empty());
    EXPECT_EQ(1u, s_cardHeard.back().flag);
    EXPECT_EQ(1u, Selected());
    EXPECT_TRUE(Flags(0) & UI_CARD_FLAG_SELECTED);
    // Far above the cards nothing is hit.
    s_cardHeard.clear();
    Click(0.0f, 0.95f);
    EXPECT_TRUE(s_cardHeard.empty());
}

} // namespace
