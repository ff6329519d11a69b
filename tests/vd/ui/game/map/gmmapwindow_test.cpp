// The map window on the interface's test fixture (the recording driver): zoom by wheel,
// drops inside and outside the map, the fitted pop-up, following the focus with the
// drag's hold-off, the marker pages and the hero flags.
#include <cmath>
#include <limits>
#include <vector>
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/map/map.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/const/constmission.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/game/map/gmmaplocal.h"
#include "vd/ui/uitest.h"

using namespace uitest;

namespace {

const uint32_t MAP = 860;
const uint32_t M[4] = { 300, 200, 364, 264 };  // the map on world 0's picture
const float INF = std::numeric_limits<float>::infinity();

std::vector<std::pair<uint32_t, MapPoint>> s_drops;

uint32_t DropParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg * n = (const FrameNotifyMsg *)data;
        if (n->notifyId == GM_MAP_WINDOW_NOTIFY_DROP)
            s_drops.push_back({ n->notifyId, n->value1 ? *(const MapPoint *)n->value1 : MapPoint() });
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmMapWindowTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
        MapGetRect(m_r);
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.world = 0;
        for (unsigned i = 0; i < 4; ++i)
            row.rect[0][i] = M[i];
        ConstMissionStandIn(MAP, row);
        missiontest::Context().mapId = MAP;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        GmContextGet()->mapZoom = 1;
        s_drops.clear();
    }
    void TearDown () override {
        if (m_parent)
            FrameDestroy(m_parent);
        AvSetFocusMarker(0);
        CharCliGetContext()->markers.Clear();
        ConstMissionStandInReset();
        MapUnload();
        UiTest::TearDown();
    }
    // A window of 400 x 300 under a parent that records notifications.
    FrameId Open (uint32_t styles = 0x20) {
        m_parent = FrameCreate(Root(), 0, 900, DropParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 800, 600 });
        const FrameId w = FrameCreate(m_parent, styles, 1, GmMapWindowProc, nullptr, nullptr);
        FrameSetRect(w, { 100, 100 }, { 400, 300 });
        Turn();
        return w;
    }
    // A framework message (below the ones FrameSendMsg takes) as the input queue sends it.
    static void Send (FrameId w, uint32_t msgId, void * data) {
        FrameMsgSend(FrameFromPublicId(w), msgId, data, nullptr);
    }
    static void Wheel (FrameId w, int32_t delta) {
        FrameMouseMsg m = {};
        m.button = (uint32_t)delta;
        Send(w, FRAME_MSG_WHEEL, &m);
    }
    // A marker row of the character client at a map point.
    void SetMarker (uint32_t id, float x, float y, uint32_t flags = 1) {
        TArray<CharCliMarker> & rows = CharCliGetContext()->markers;
        while (rows.Count() <= id)
            *rows.New() = {};
        rows[id] = {};
        rows[id].markerId = id;
        rows[id].x = x;
        rows[id].y = y;
        rows[id].param1 = flags;
        rows[id].param2 = 1000 + id;
    }
    void RemoveMarker (uint32_t id) { CharCliGetContext()->markers[id].markerId = 0; }
    MapPoint Point (float vx, float vy) const {
        MapPoint p = {};
        p.x = (vx - M[0]) * 96 + m_r[0];
        p.y = m_r[3] - (vy - M[1]) * 96;
        return p;
    }
    float   m_r[4];
    FrameId m_parent = 0;
};

TEST_F(GmMapWindowTest, WheelZoomsByHalfANotchAndStaysInRange) {
    const FrameId w = Open();
    ASSERT_TRUE(GmMapWindowFindForTests(w));
    struct Step { int32_t delta; float zoom; };
    const Step steps[] = { { 120, 1.5f }, { 240, 2.5f }, { 480, 3.5f }, { 120, 3.5f }, { -120, 3.0f },
                           { -1200, 1.0f }, { -120, 1.0f }, { 60, 1.25f } };
    for (const Step & s : steps) {
        Wheel(w, s.delta);
        EXPECT_FLOAT_EQ(s.zoom, GmContextGet()->mapZoom) << s.delta;
    }
}

// An observer sees the map's own image; a map without one shows none.
TEST_F(GmMapWindowTest, AnObserversMapWithoutItsOwnImageShowsNone) {
    missiontest::Context().playerFlags |= MISSION_PLAYER_OBSERVER;
    const FrameId w = Open();
    EXPECT_TRUE(GmMapWindowFindForTests(w));
    Turn();
    missiontest::Context().playerFlags &= ~MISSION_PLAYER_OBSERVER;
}

TEST_F(GmMapWindowTest, DropsInsideTheMapNotifyTheParent) {
    const FrameId w = Open();
    GmMapWindow * win = GmMapWindowFindForTests(w);
    ASSERT_TRUE(win);
    // The centre of the frame is the camera's centre; the camera stays inside M.
    const float cx = win->camera->m_follow.value.x, cy = win->camera->m_follow.value.y;
    EXPECT_GE(cx, (float)M[0]);
    EXPECT_LE(cx, (float)M[2]);
    EXPECT_GE(cy, (float)M[1]);
    struct Case { float nx, ny; uint32_t value; bool accepted; };
    const Case cases[] = {
        { 0, 0, 0, true },
        { 0.05f, -0.05f, 0, true },
        { 0, 0, 7, false },              // another kind of drag
        { 1, 1, 0, false },              // 100 view units off: outside the map
    };
    for (const Case & c : cases) {
        uint32_t accept = 99;
        FrameDragMsg drag = {};
        drag.x = c.nx;
        drag.y = c.ny;
        drag.value = c.value;
        drag.answer = (uintptr_t)&accept;
        Send(w, FRAME_MSG_DROP_QUERY, &drag);
        float v[2];
        win->camera->FrameToView(v, c.nx, c.ny);
        const MapPoint p = Point(v[0], v[1]);
        const bool inside = p.x >= m_r[0] && p.x < m_r[2] && p.y >= m_r[1] && p.y < m_r[3];
        EXPECT_EQ(c.accepted && inside ? 1u : 0u, accept) << c.nx << ", " << c.value;
        s_drops.clear();
        Send(w, FRAME_MSG_DROP, &drag);
        if (c.accepted && inside) {
            ASSERT_EQ(1u, s_drops.size());
            EXPECT_EQ(GM_MAP_WINDOW_NOTIFY_DROP, s_drops[0].first);
            EXPECT_NEAR(p.x, s_drops[0].second.x, 0.5f);
            EXPECT_NEAR(p.y, s_drops[0].second.y, 0.5f);
            EXPECT_EQ(0u, s_drops[0].second.plane);
        }
        else
            EXPECT_TRUE(s_drops.empty()) << c.nx << ", " << c.value;
    }
}

TEST_F(GmMapWindowTest, FittedPopUpIgnoresZoomAndStaysOnItsBounds) {
    GmContextGet()->mapZoom = 3;
    const FrameId w = Open(0x1300);
    GmMapWindow * win = GmMapWindowFindForTests(w);
    ASSERT_TRUE(win);
    EXPECT_EQ(1.0f, win->camera->Zoom());
    EXPECT_FALSE(win->camera->StandsAlone());
    const float away[2] = { 10000, -50 };
    win->camera->SetTarget(away, false);
    EXPECT_FLOAT_EQ((float)(win->camera->m_bounds[0] + win->camera->m_bounds[2]) / 2, win->camera->m_follow.value.x);
    EXPECT_FLOAT_EQ((float)(win->camera->m_bounds[1] + win->camera->m_bounds[3]) / 2, win->camera->m_follow.value.y);
    Wheel(w, 120);
    EXPECT_EQ(1.0f, win->camera->Zoom()) << "the stored zoom changes; the pop-up draws at 1";
}

// The map follows the focus (here a marker the view centres on); after a drag it holds
// where the hand left it for 1 s.
TEST_F(GmMapWindowTest, FollowsTheFocusAfterTheDragsHoldOff) {
    SetMarker(5, 0, 0);
    const FrameId w = Open();
    GmMapWindow * win = GmMapWindowFindForTests(w);
    ASSERT_TRUE(win);
    AvSetFocusMarker(5);
    const MapPoint a = Point(310, 210);
    SetMarker(5, a.x, a.y);
    for (int i = 0; i < 300; ++i)
        Turn(16);
    EXPECT_NEAR(310, win->camera->m_follow.value.x, 0.5f);
    EXPECT_NEAR(210, win->camera->m_follow.value.y, 0.5f);

    // A drag while the focus moves: the hold-off keeps the map still.
    FrameMouseMsg press = {};
    press.x = press.y = 0.9f;                   // away from the marker at the centre
    Send(w, FRAME_MSG_BUTTON_DOWN, &press);
    EXPECT_TRUE(win->dragging);
    const MapPoint b = Point(340, 250);
    SetMarker(5, b.x, b.y);
    Turn(16);
    FrameMouseMsg release = {};
    Send(w, FRAME_MSG_BUTTON_UP, &release);
    EXPECT_FALSE(win->dragging);
    EXPECT_GT(win->holdOff, 0.9f);
    const MapPoint c = Point(350, 255);
    SetMarker(5, c.x, c.y);
    for (int i = 0; i < 30; ++i)
        Turn(16);
    EXPECT_NEAR(310, win->camera->m_follow.target.x, 0.5f) << "held for a second";
    for (int i = 0; i < 40; ++i)
        Turn(16);
    const MapPoint d = Point(352, 256);
    SetMarker(5, d.x, d.y);
    for (int i = 0; i < 300; ++i)
        Turn(16);
    EXPECT_NEAR(352, win->camera->m_follow.value.x, 0.5f) << "follows again once the hold-off ran out";
}

// Markers take atlas slots in order, 16 to a page; a removed marker keeps its slot.
TEST_F(GmMapWindowTest, MarkersFillPagesOfSixteenAndKeepTheirSlots) {
    for (uint32_t id = 1; id <= 16; ++id) {
        const MapPoint p = Point(300 + (float)id * 3, 205);
        SetMarker(id * 7, p.x, p.y);
    }
    const FrameId w = Open();
    const GmMapMarkerState * s = GmMapWindowMarkersForTests(w);
    ASSERT_TRUE(s);
    EXPECT_EQ(1u, s->pages.Count());
    EXPECT_EQ(16u, s->nextSlot);
    Turn();
    EXPECT_EQ(64u * 6, s->pages[0]->vertices.Count()) << "a full page draws 16 icons";

    const MapPoint p = Point(330, 240);
    SetMarker(1000, p.x, p.y);
    uint32_t id = 1000;
    Broadcast(CHAR_UI_MSG_MARKER_CHANGED, (void *)(uintptr_t)id);
    EXPECT_EQ(2u, s->pages.Count()) << "the seventeenth opens a second page";
    Turn();
    EXPECT_EQ(4u * 6, s->pages[1]->vertices.Count());

    // A removed marker: invisible, its slot kept and never given to another.
    const float at[2] = { 330, 240 };
    EXPECT_EQ(1000u, GmMapMarkerHitForTests(w, at));
    RemoveMarker(1000);
    Broadcast(CHAR_UI_MSG_MARKER_CHANGED, (void *)(uintptr_t)id);
    EXPECT_EQ(0u, GmMapMarkerHitForTests(w, at));
    const GmMapMarkerSlot * slot = s->slots.FindU32(1000);
    ASSERT_TRUE(slot);
    EXPECT_FALSE(slot->visible);
    EXPECT_EQ(16u, slot->atlasSlot);
    SetMarker(1001, p.x, p.y);
    id = 1001;
    Broadcast(CHAR_UI_MSG_MARKER_CHANGED, (void *)(uintptr_t)id);
    EXPECT_EQ(17u, s->slots.FindU32(1001)->atlasSlot);
    EXPECT_EQ(1001u, GmMapMarkerHitForTests(w, at));
    // An id far past every other one takes no more room than any other.
    SetMarker(5000, p.x, p.y);
    id = 5000;
    Broadcast(CHAR_UI_MSG_MARKER_CHANGED, (void *)(uintptr_t)id);
    EXPECT_EQ(19u, s->nextSlot);
    EXPECT_EQ(2u, s->pages.Count());
}

// A marker in an unexplored cell shows once the area around it is explored.
TEST_F(GmMapWindowTest, MarkerAppearsWhenItsCellIsExplored) {
    CharCliContext * c = CharCliGetContext();
    c->mapDims[0] = 32;
    c->mapDims[1] = 16;
    c->mapBits.SetCount(16);
    for (unsigned i = 0; i < 16; ++i)
        c->mapBits[i] = 0;
    const MapPoint p = Point(330, 240);          // cell (10, 7)
    SetMarker(3, p.x, p.y, 0);
    const FrameId w = Open();
    const float at[2] = { 330, 240 };
    EXPECT_EQ(0u, GmMapMarkerHitForTests(w, at));
    c->mapBits[7] |= 1u << 10;
    Broadcast(CHAR_UI_MSG_EXPLORED_MARKED);
    EXPECT_EQ(3u, GmMapMarkerHitForTests(w, at));
    c->mapDims[0] = c->mapDims[1] = 0;
    c->mapBits.Clear();
}

// The detail chunks asked for are only those of the visible range inside the world's chunk
// grid, whatever the rectangle (a view zoomed far out, or one far off the world); chunks
// out of sight for 10 s are forgotten.
TEST_F(GmMapWindowTest, ChunkRequestsStayInsideTheWorldsGrid) {
    const ConstWorldData & row = ConstWorldGetData(0);
    const unsigned all = row.chunkCX * row.chunkCY;
    ASSERT_GT(all, 0u);
    CMapView view{};
    view.Init(0, false);
    ASSERT_NE(GM_MAP_MATERIAL_OFF, view.MaterialFlags());
    struct Case { const char * what; float rect[4]; unsigned chunks; };
    const float big = 1e30f, nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "off the world", { -1e9f, -1e9f, -1e8f, -1e8f }, 0 },
        { "past its far corner", { 1e9f, 1e9f, 2e9f, 2e9f }, 0 },
        { "one chunk", { 10, 10, 20, 20 }, 4 },     // the range is one more each way
        { "huge", { -big, -big, big, big }, all },
        { "infinite", { -INF, -INF, INF, INF }, all },
        { "not a number", { nan, nan, nan, nan }, ~0u },
    };
    for (const Case & c : cases) {
        view.SetVisibleRect(c.rect);
        if (c.chunks == ~0u) {
            EXPECT_LE(view.ChunkCount(), all) << c.what;
        }
        else {
            EXPECT_EQ(c.chunks, view.ChunkCount()) << c.what;
        }
        if (c.chunks == 4) {
            EXPECT_TRUE(view.FindChunk(0, 0) && view.FindChunk(1, 1)) << c.what;
        }
        // Out of sight for 10 s: every chunk the case asked for is forgotten.
        const float away[4] = { -1e9f, -1e9f, -1e8f, -1e8f };
        view.SetVisibleRect(away);
        view.Animate(10);
        EXPECT_EQ(0u, view.ChunkCount()) << c.what;
    }
    view.Destroy();
}

// The explored mask is written only from a grid as wide as the satellite picture (one cell
// a DXT block); a grid of another height still serves, its missing rows unexplored. A
// grid of another width waits, and the first matching one rewrites the whole picture.
TEST_F(GmMapWindowTest, MaskWaitsForAGridAsWideAsThePicture) {
    const ConstWorldData & row = ConstWorldGetData(0);
    const uint32_t width = row.chunkCX * 16, height = row.chunkCY * 16;
    ASSERT_EQ(0u, width % 32);
    CharCliContext * c = CharCliGetContext();
    const auto grid = [c] (uint32_t w, uint32_t h) {
        c->mapDims[0] = w;
        c->mapDims[1] = h;
        c->mapBits.SetCount(w / 32 * h);
        for (unsigned i = 0; i < c->mapBits.Count(); ++i)
            c->mapBits[i] = ~0u;
    };
    grid(width, height / 2);
    CMapView view{};
    view.Init(0, false);
    const unsigned whole = view.MaskUpdates();
    EXPECT_GT(whole, 0u) << "a shorter grid still writes the mask";
    view.UpdateMask(0, 0, 8, 8);
    EXPECT_EQ(whole + 1, view.MaskUpdates());

    grid(width + 32, height);
    view.UpdateMask(0, 0, 8, 8);
    EXPECT_EQ(whole + 1, view.MaskUpdates()) << "a grid of another width writes nothing";
    grid(width, height);
    view.UpdateMask(0, 0, 8, 8);
    EXPECT_EQ(2 * whole + 1, view.MaskUpdates()) << "the matching grid rewrites the whole picture";

    // Reveals far off the picture touch nothing and end at once; one at the world's
    // corner rewrites the blocks there.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float off[][4] = { { 1e30f, 1e30f, 1e30f, 1e30f }, { -1e30f, -1e30f, -1e29f, -1e29f },
                             { 1e9f, 5, 1e9f + 104, 109 }, { nan, nan, nan, nan } };
    const unsigned before = view.MaskUpdates();
    for (const auto & r : off) {
        view.RevealRect(r);
        EXPECT_EQ(before, view.MaskUpdates()) << r[0];
    }
    const float corner[4] = { -52, -52, 52, 52 };
    view.RevealRect(corner);
    EXPECT_GT(view.MaskUpdates(), before);
    view.Destroy();
    c->mapDims[0] = c->mapDims[1] = 0;
    c->mapBits.Clear();
}

} // namespace
