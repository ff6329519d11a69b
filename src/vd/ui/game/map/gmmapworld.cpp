// The world map (map.h): the whole world as a zoomable picture that opens zoomed in at
// the player or zoomed out over the world, animates between the two, drags, shows a tag
// for each map the player may travel to and sends the travel request.
#include "vd/ui/game/map/gmmaplocal.h"
#include <cmath>
#include <initializer_list>
#include <cstring>
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/ui.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uitrace.h"

namespace {

// Marks a coordinate as not set. The mouse fields start with it and quest points use it for no
// point, so code tests std::isfinite before it computes with such a value.
const float    INF = std::numeric_limits<float>::infinity();
// Length of a zoom in seconds. Animate divides each frame's time by it, so progress runs from 0 to
// 1 in 0.4 s.
const float    ANIMATION = 0.4f;
const float    FOLLOW_SMOOTH = 0.25f;
const float    ZOOMABLE_SIZE = 2048;
// Distance in frame units that a held button must move before a press becomes a drag. MouseMove
// compares squares: a move of (2, 2) gives 8, below 9, and stays a press, while (3, 0) gives 9 and
// drags.
const float    DRAG_START = 3;
const float    HOLD_TO_ZOOM_OUT = 0.2f;
const float    TRAVEL_RELABEL = 0.5f;
const float    REVEAL_HALF = 52.083332f;
// Tags use child codes from here up, one code per map, so map 5 has code 13. It must stay above
// the last fixed child code, CHILD_TITLE, or a tag would be taken for another child.
const uint32_t TAG_FIRST = 8;
const uint32_t KEY_T = 84;
const uint32_t KEY_LOCAL_MAP = 182;
const uint32_t PREF_LOCAL_MAP = 70;
const uint32_t MAP_TYPE_GUILD_HALL = 4;
const uint32_t GUILD_WORLD = 3;
const uint32_t FLAG_PORTS_ONLY = 0x10000;
const uint32_t TEXT_NONE = 100298;
const uint32_t ART_PLAYER = 23867;
const float    PLAYER_SIZE = 32;

// Zoomed in and zoomed out are the resting states, in which tags take input. Dragging starts from
// and returns to STATE_IN. The zooming states are left by Animate once progress reaches 1.
enum : uint32_t { STATE_DRAGGING = 0, STATE_IN = 2, STATE_OUT = 3, STATE_ZOOMING_IN = 4, STATE_ZOOMING_OUT = 5,
                  STATE_CREATING = 6 };
enum : uint32_t { CHILD_BUTTON = 0, CHILD_LEAVE = 1, CHILD_LOCAL_TOGGLE = 2, CHILD_CHOOSER = 3, CHILD_PLAYER = 4,
                  CHILD_INFO = 5, CHILD_LOCAL = 6, CHILD_TITLE = 7 };
enum : uint32_t { TIMER_RELABEL = 0, TIMER_ZOOM_OUT = 1 };

// The part of the world picture in sight. Two coordinate systems meet here: view units, whose y
// grows downwards, and frame units, whose y grows upwards. rect is a cache of what ViewRect works
// out from size, t, world and follow.value, so whoever changes one of these must clear valid.
struct WorldView {
    SmoothFollower2 follow = { FOLLOW_SMOOTH, { 0, 0 }, { 0, 0 }, { 0, 0 } };
    float    size[2] = { 1, 1 };
    // Zoom blend: 0 shows the whole world, 1 shows one view unit per frame unit around
    // follow.value.
    float    t = 0;
    float    rect[4] = {};
    bool     valid = false;
    float    worldSize[2] = {};
    float    world[4] = {};
};

struct GmMapWorld : public UiCtlInstance {
    ~GmMapWorld ();
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    bool      live = false;         // made for a world that exists; else the frame shows nothing
    uint32_t  world = 0;
    bool      zoomable = false;
    float     press[2] = { INF, INF };
    WorldView view;
    float     lastMouse[2] = { INF, INF };
    CMapView  map{};
    // True when the current map's rectangle starts beyond the lower edge of the world's picture,
    // so the map has no place on it. The player is then shown at the map's icon, and the local map
    // window becomes available.
    bool      mapBelow = false;
    uint32_t  state = STATE_CREATING;
    float     progress = 1;
    // The current map's rectangle in view units. It stays all zero for an observer, and is a
    // single point for a map that has a position but no rectangle. RectEmpty holds for both, which
    // hides the player arrow.
    uint32_t  mapRect[4] = {};
    // Step of the running zoom: zooming in counts 2, 1, 0 and zooming out 0, 1, 2. It decides
    // which style the tags wear and keeps each step of Animate from running twice.
    uint32_t  phase = 3;
    bool      settled = false;      // zoomed in with every chunk shown, as last traced
    float     tracedCentre[2] = {}; // the view's centre at the last trace's frame
};

float s_playerPosition[2];              // remembered for the whole process
#if defined(VD_TEST_BUILD)
TArray<GmMapWorld *> s_worlds(4);
#endif

// Blends the far and the near rectangle by t. In the far one the frame's shorter side spans the
// whole world. For an 800 x 600 frame and a 4096 x 4096 world, s is 4096 / 600 = 6.83, so t = 0
// shows about 5461 x 4096 around the world's middle, and t = 1 shows 800 x 600 around
// follow.value.
void ViewRect (WorldView & v) {
    if (v.valid)
        return;
    const float ww = v.world[2] - v.world[0], wh = v.world[3] - v.world[1];
    const float s = v.size[0] < v.size[1] ? ww / v.size[0] : wh / v.size[1];
    const float cx = v.t * v.follow.value.x + (1 - v.t) * (v.world[0] + v.world[2]) / 2;
    const float cy = v.t * v.follow.value.y + (1 - v.t) * (v.world[1] + v.world[3]) / 2;
    const float hw = (v.size[0] * s * (1 - v.t) + v.t * v.size[0]) / 2;
    const float hh = (v.size[1] * s * (1 - v.t) + v.t * v.size[1]) / 2;
    v.rect[0] = cx - hw;
    v.rect[1] = cy - hh;
    v.rect[2] = cx + hw;
    v.rect[3] = cy + hh;
    v.valid = true;
}

// Moves the view's centre, held back so that the zoomed-in view doesn't pass the world's edge.
// With a world from 0 to 4096 and a frame 800 wide, x = 100 becomes 400 and x = 4000 becomes 3696.
// On an axis where the frame is at least as large as the world, the centre is the world's middle.
// Without snap, Tick glides there.
void SetTarget (WorldView & v, float x, float y, bool snap) {
    const float * w = v.world;
    x = v.size[0] < w[2] - w[0] ? std::min(std::max(x, w[0] + v.size[0] / 2), w[2] - v.size[0] / 2) : (w[0] + w[2]) / 2;
    y = v.size[1] < w[3] - w[1] ? std::min(std::max(y, w[1] + v.size[1] / 2), w[3] - v.size[1] / 2) : (w[1] + w[3]) / 2;
    v.follow.target = { x, y };
    if (snap) {
        v.follow.value = v.follow.target;
        // Leftover speed from an earlier glide would carry the view past the point it was just put
        // on.
        v.follow.velocity = { 0, 0 };
    }
    v.valid = false;
}

// Turns a view point into a frame point and flips y. With a rect of (0, 0, 800, 600) in an 800 x
// 600 frame, (100, 150) becomes (100, 450).
void ViewToFrame (GmMapWorld * m, const float v[2], float out[2]) {
    ViewRect(m->view);
    const float * r = m->view.rect;
    out[0] = (v[0] - r[0]) / (r[2] - r[0]) * m->view.size[0];
    out[1] = (1 - (v[1] - r[1]) / (r[3] - r[1])) * m->view.size[1];
}

// The inverse of ViewToFrame. The result depends on the current zoom and centre, so take it before
// changing either.
void FrameToView (GmMapWorld * m, const float f[2], float out[2]) {
    ViewRect(m->view);
    const float * r = m->view.rect;
    out[0] = f[0] / m->view.size[0] * (r[2] - r[0]) + r[0];
    out[1] = (1 - f[1] / m->view.size[1]) * (r[3] - r[1]) + r[1];
}

bool RectEmpty (const uint32_t r[4]) {
    return r[0] >= r[2] || r[1] >= r[3];
}

// Gives the player's place in view units. (0, 0) stands for unknown, which is what an observer
// gets and what Create tests for.
void PlayerPosition (GmMapWorld * m, float out[2]) {
    out[0] = out[1] = 0;
    if (MissionCliIsObserver())
        return;
    const uint32_t mapId = MissionCliGetMapId();
    if (m->mapBelow && mapId < MISSIONS) {
        GmMapGetIconPoint(mapId, out);
        return;
    }
    const uint32_t agent = CharCliAgentGetControlled();
    // Without a valid controlled agent the last known position is kept and returned, so the view
    // and the arrow don't jump to the corner.
    if (agent && AvValidate(agent)) {
        MathVec3 p;
        AvGetPosition(&p, agent);
        MapPoint point = {};
        point.x = p.x;
        point.y = p.y;
        GmMapPointToView(s_playerPosition, m->mapRect, point);
    }
    out[0] = s_playerPosition[0];
    out[1] = s_playerPosition[1];
}

// Tells whether tags wear the zoomed-out style. While zooming, the answer changes at the phase
// step that Animate takes once the tags have faded out.
bool FarStyle (const GmMapWorld * m) {
    return m->state == STATE_OUT || (m->state == STATE_ZOOMING_IN && m->phase == 2)
        || (m->state == STATE_ZOOMING_OUT && (m->phase == 1 || m->phase == 2));
}

template <class Each>
void ForEachTag (GmMapWorld * m, Each each) {
    // Tags are found by child code, so there is no list of them to keep in step. Maps without a
    // tag are skipped.
    for (uint32_t map = 0; map < MISSIONS; ++map)
        if (const FrameId tag = FrameGetChild(m->m_frameId, TAG_FIRST + map))
            each(tag, map);
}

// Brings the existing tags in line with state and phase, so call it after changing either. Tags
// are enabled just in the two resting states, which keeps clicks off them during a drag or a zoom.
void Restyle (GmMapWorld * m) {
    uint32_t far = FarStyle(m) ? 1 : 0;
    const bool enabled = m->state == STATE_IN || m->state == STATE_OUT;
    ForEachTag(m, [&] (FrameId tag, uint32_t) {
        FrameSendMsg(tag, FRAME_MSG_EX + 1, &far, nullptr);
        FrameEnable(tag, enabled);
    });
}

void FadeTags (GmMapWorld * m, float from, float to, float seconds, bool player) {
    ForEachTag(m, [&] (FrameId tag, uint32_t) { FrameFade(tag, from, to, seconds, FRAME_FADE_FLAG_FROM_SOURCE); });
    if (player)
        if (const FrameId p = FrameGetChild(m->m_frameId, CHILD_PLAYER))
            FrameFade(p, from, to, seconds, FRAME_FADE_FLAG_FROM_SOURCE);
}

void PlaceTags (GmMapWorld * m) {
    ForEachTag(m, [&] (FrameId tag, uint32_t) {
        uint32_t mapId = GM_MAP_NONE;
        FrameSendMsg(tag, FRAME_MSG_EX, nullptr, &mapId);
        // A tag that doesn't name a map of the table keeps its place, as there is no icon point to
        // look up.
        if (mapId >= MISSIONS)
            return;
        float icon[2], f[2];
        GmMapGetIconPoint(mapId, icon);
        ViewToFrame(m, icon, f);
        FrameSizeF size;
        FrameMeasure(tag, &size, { 1000, 1000 });
        // Centres the tag on its icon point.
        FrameSetRect(tag, { f[0] - size.w / 2, f[1] - size.h / 2 }, size);
    });
}

// Creates the tags that are now wanted and destroys those that no longer are, leaving the rest
// alone so they keep their state, then places them all. With inView false the position is ignored
// and the whole world's tags are made.
void RefreshTags (GmMapWorld * m, bool inView) {
    ViewRect(m->view);
    const float * r = m->view.rect;
    const float rw = r[2] - r[0], rh = r[3] - r[1];
    // The area is the view widened by 200 frame units at the sides and 100 above and below,
    // converted to view units. A tag whose icon lies just outside can still reach into the frame,
    // and would otherwise vanish at the edge.
    const float area[4] = { r[0] - 200 / m->view.size[0] * rw, r[1] - 100 / m->view.size[1] * rh,
                            r[2] + 200 / m->view.size[0] * rw, r[3] + 100 / m->view.size[1] * rh };
    bool wanted[MISSIONS];
    GmMapWorldWantedTags(m->world, inView ? area : nullptr, wanted);
    uint32_t far = FarStyle(m) ? 1 : 0;
    const bool enabled = m->state == STATE_IN || m->state == STATE_OUT;
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const FrameId tag = FrameGetChild(m->m_frameId, TAG_FIRST + map);
        if (wanted[map] && !tag) {
            const FrameId made = FrameCreate(m->m_frameId, 0x100, TAG_FIRST + map, GmMapLocationTagProc,
                (void *)(uintptr_t)map, nullptr);
            FrameSetLayer(made, 0);
            // Restyle reaches only tags that already exist, so a new one must be given the current
            // style and enabling here.
            FrameSendMsg(made, FRAME_MSG_EX + 1, &far, nullptr);
            FrameEnable(made, enabled);
        }
        else if (!wanted[map] && tag)
            FrameDestroy(tag);
    }
    PlaceTags(m);
}

// The local map's rectangle in view units: as large as the current map, and 28 units off its icon
// on both axes. An icon at x = 100 with the window to its right and a map 300 wide gives 128 to
// 428.
void LocalRect (GmMapWorld * m, float out[4]) {
    float icon[2];
    GmMapGetIconPoint(MissionCliGetMapId(), icon);
    float r[4];
    MapGetRect(r);
    // The map's own rectangle is in game units; dividing by GM_MAP_VIEW_UNIT gives view units.
    const float width = (r[2] - r[0]) / GM_MAP_VIEW_UNIT, height = (r[3] - r[1]) / GM_MAP_VIEW_UNIT;
    const float w = m->view.world[2] - m->view.world[0], h = m->view.world[3] - m->view.world[1];
    out[0] = w / 2 > icon[0] ? icon[0] + 28 : icon[0] - width - 28;
    out[1] = h / 2 > icon[1] ? icon[1] + 28 : icon[1] - height - 28;
    out[2] = out[0] + width;
    out[3] = out[1] + height;
}

// Called again whenever the view may have changed, since the window is tied to a place in the
// world and not in the frame. Does nothing while the window is closed.
void PlaceLocal (GmMapWorld * m) {
    const FrameId local = FrameGetChild(m->m_frameId, CHILD_LOCAL);
    if (!local)
        return;
    float icon[2], f[2];
    GmMapGetIconPoint(MissionCliGetMapId(), icon);
    ViewToFrame(m, icon, f);
    FrameSendMsg(local, GM_MAP_WINDOW_MSG_ANCHOR, f, nullptr);
    float r[4], a[2], b[2];
    LocalRect(m, r);
    // As y flips between view and frame, the frame's lower left corner comes from the least x and
    // the greatest y. Taking the rectangle's first corner instead would give a negative height.
    const float p0[2] = { r[0], r[3] }, p1[2] = { r[2], r[1] };
    ViewToFrame(m, p0, a);
    ViewToFrame(m, p1, b);
    FrameSetRect(local, { a[0], a[1] }, { b[0] - a[0], b[1] - a[1] });
    FrameInvalidateContent(local);
}

// Hides the player arrow while the local map is open and sets the preference flag, so that the
// next Create opens the window again. The window must not exist yet; ToggleLocal checks that.
void OpenLocal (GmMapWorld * m) {
    if (const FrameId p = FrameGetChild(m->m_frameId, CHILD_PLAYER))
        FrameShow(p, false);
    const FrameId local = FrameCreate(m->m_frameId, 0x1300, CHILD_LOCAL, GmMapWindowProc, nullptr, nullptr);
    FrameAddClass(local, UiCtlDlgProc, 7);
    FrameSetLayer(local, 1);
    PlaceLocal(m);
    PrefSetFlag(PREF_LOCAL_MAP, 1);
    float r[4];
    LocalRect(m, r);
    ViewRect(m->view);
    const float cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
    const float * v = m->view.rect;
    // When the window's centre is out of sight, the view glides to it; the target is set without a
    // snap and Tick does the moving.
    const bool inView = v[0] <= cx && cx < v[2] && v[1] <= cy && cy < v[3];
    if (!inView && !(cx == m->view.follow.value.x && cy == m->view.follow.value.y))
        SetTarget(m->view, cx, cy, false);
}

void CloseLocal (GmMapWorld * m) {
    if (const FrameId local = FrameGetChild(m->m_frameId, CHILD_LOCAL))
        FrameDestroy(local);
    // The arrow comes back only if the current map has an area on the world map; Create hides it
    // by the same test.
    if (const FrameId p = FrameGetChild(m->m_frameId, CHILD_PLAYER))
        FrameShow(p, !RectEmpty(m->mapRect));
    PrefSetFlag(PREF_LOCAL_MAP, 0);
}

void ToggleLocal (GmMapWorld * m) {
    if (FrameGetChild(m->m_frameId, CHILD_LOCAL))
        CloseLocal(m);
    else
        OpenLocal(m);
}

// Tells the map where the player is, then moves and turns the arrow. The focus is set before the
// early return, so it is kept up to date even when there is no arrow to place.
void PlacePlayer (GmMapWorld * m) {
    float p[2];
    PlayerPosition(m, p);
    m->map.SetFocus(p);
    const FrameId player = FrameGetChild(m->m_frameId, CHILD_PLAYER);
    if (!player || RectEmpty(m->mapRect))
        return;
    float f[2];
    ViewToFrame(m, p, f);
    FrameSetRect(player, { f[0] - PLAYER_SIZE / 2, f[1] - PLAYER_SIZE / 2 }, { PLAYER_SIZE, PLAYER_SIZE });
    MathVec3 look = { 0, 1, 0 };
    GmCamGetLookVector(&look, false);
    // Only the level part of the camera's look counts. Looking straight up or down leaves a length
    // of 0, and the arrow then points up instead of dividing by zero.
    const float len = std::sqrt(look.x * look.x + look.y * look.y);
    const float dx = len > 0 ? look.x / len : 0, dy = len > 0 ? look.y / len : 1;
    // A turn about the image's middle: the last column moves (0.5, 0.5) back onto itself. A look
    // along +y gives dx = 0, dy = 1 and so no turn. A look along +x gives the rows (0, 1, 0, 0)
    // and (-1, 0, 0, 1), which still map (0.5, 0.5) to (0.5, 0.5).
    const CtlImgTransform turn = { 0, { { dy, dx, 0, (1 - dy - dx) / 2 }, { -dx, dy, 0, (dx + 1 - dy) / 2 },
                                        { 0, 0, 1, 0 } } };
    const CtlImgTransformList list = { 1, &turn };
    FrameSendMsg(player, CTL_IMG_MSG_SET_TRANSFORMS, (void *)&list, nullptr);
}

// Hands the current view to the map. Pass visibleToo when the view is zoomed in or dragged; Layout
// leaves the visible rectangle alone in the other states.
void SetViewRects (GmMapWorld * m, bool visibleToo) {
    ViewRect(m->view);
    m->map.SetViewRect(m->view.rect);
    if (visibleToo)
        m->map.SetVisibleRect(m->view.rect);
    // View units per frame unit, at most 1. An 800 wide frame that shows 400 units gives 0.5; one
    // that shows 5461 gives 1.
    m->map.SetScale(std::min(1.0f, (m->view.rect[2] - m->view.rect[0]) / m->view.size[0]));
}

void SetCursor (GmMapWorld * m, uint32_t art, int hot) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(art, path);
    FrameSetCursorFile(m->m_frameId, path, { hot, hot });
}

void BeginDrag (GmMapWorld * m) {
    // A press that turns into a drag must not also count as a hold, or the map would zoom out
    // under the moving mouse.
    FrameTimerKill(m->m_frameId, TIMER_ZOOM_OUT);
    // The info window was placed once, beside its icon, and wouldn't follow the picture.
    if (const FrameId info = FrameGetChild(m->m_frameId, CHILD_INFO))
        FrameDestroy(info);
    m->state = STATE_DRAGGING;
    Restyle(m);
    SetCursor(m, 89821, 6);
}

// Sends the request as a broadcast. A guild hall goes out with the player's guild record instead
// of a district, so territory, language and district are ignored for it.
void Travel (GmMapWorld * m, uint32_t map, int32_t territory, uint32_t language, uint32_t district) {
    if (map >= MISSIONS)
        return;
    const ConstMissionClientData & row = ConstMissionGetClientData(map);
    if (row.flags & FLAG_PORTS_ONLY) {
        LogMsgSrc(1, __FILE__, __LINE__, "Map %u is reached only through ports: no travel", map);
        return;
    }
    if (row.mapType == MAP_TYPE_GUILD_HALL)
        FrameBroadcastMsg(UI_MSG_TRAVEL_GUILD_HALL, (void *)GuildCliGetPlayerGuildRecord(), nullptr);
    else {
        // The request lives on this stack frame, so a receiver may use it only during the
        // broadcast.
        GmTravelRequest request = { map, territory, language, district };
        FrameBroadcastMsg(UI_MSG_TRAVEL_DISTRICT, &request, nullptr);
    }
    // Half a second later OnMsg gets this timer and messages the button.
    FrameTimerSet(m->m_frameId, TIMER_RELABEL, TRAVEL_RELABEL);
}

// The map a travel goes to: a map that stands for its successor travels there; a
// successor the game data lacks refuses the travel.
uint32_t TravelMap (uint32_t map) {
    if (map >= MISSIONS)
        return MISSIONS;
    const ConstMissionClientData & row = ConstMissionGetClientData(map);
    if (!(row.flags & CONST_MISSION_SHOW_SUCCESSOR))
        return map;
    if (row.successor >= MISSIONS)
        LogMsgSrc(2, __FILE__, __LINE__, "Map %u stands for a successor the game data lacks: no travel", map);
    // May be MISSIONS or more, so callers must compare the result before they travel.
    return row.successor;
}

// Opens the travel window for a map, replacing one that is open. A map the player can't travel to
// gets none.
void OpenInfo (GmMapWorld * m, uint32_t map) {
    if (!(GmMapGetAccess(map) & GM_MAP_ACCESS_TRAVEL))
        return;
    if (const FrameId old = FrameGetChild(m->m_frameId, CHILD_INFO))
        FrameDestroy(old);
    float icon[2];
    GmMapGetIconPoint(map, icon);
    GmMapInfoCreate create = { map, { 0, 0 } };
    ViewToFrame(m, icon, create.point);
    const FrameId info = FrameCreate(m->m_frameId, 0, CHILD_INFO, GmMapInfoProc, &create, nullptr);
    FrameSetLayer(info, 3);
    FrameSizeF size;
    FrameMeasure(info, &size, { m->view.size[0], m->view.size[1] });
    const float * p = create.point;
    // The window goes on the side of the icon with more room. In an 800 wide frame, an icon at 700
    // and a window 200 wide give x = 700 - 200 - 28 = 472; an icon at 100 gives 128.
    const float x = p[0] < m->view.size[0] / 2 ? p[0] + 28 : p[0] - size.w - 28;
    const float y = p[1] < m->view.size[1] / 2 ? p[1] + 28 : p[1] - size.h - 28;
    FrameSetRect(info, { x, y }, size);
}

// Shows a quest's marker on the map. kx and ky are a point on the current map, and an infinite kx
// means there is none.
void QuestUpdate (GmMapWorld * m, uint32_t quest, uint32_t questMap, float kx, float ky) {
    float point[2] = { INF, INF };
    if (std::isfinite(kx)) {
        MapPoint p = {};
        p.x = kx;
        p.y = ky;
        GmMapPointToView(point, m->mapRect, p);
    }
    // A quest that names no map of the table counts as being on the current one.
    const bool here = questMap >= MISSIONS || questMap == MissionCliGetMapId();
    // On this map the marker is the quest's target, so it goes in the last argument. For a quest
    // elsewhere the same point goes in the middle one, and the target comes from the other map.
    if (here)
        m->map.SetQuest(quest, nullptr, std::isfinite(point[0]) ? point : nullptr);
    else {
        float target[2];
        GmMapGetQuestTarget(target, m->mapRect, questMap);
        m->map.SetQuest(quest, std::isfinite(point[0]) ? point : nullptr, std::isfinite(target[0]) ? target : nullptr);
    }
    RefreshTags(m, false);
}

// Sets up the view first and the children after, because placing the arrow, the local map and the
// tags needs the world rectangle, mapRect and state. The frame's size is still 1 x 1 here; the
// first Layout brings the real one and clamps the centre again.
void Create (GmMapWorld * m, uint32_t world) {
    const FrameId frame = m->m_frameId;
    m->live = true;
    m->world = world;
    const ConstWorldData & row = ConstWorldGetData(world);
    WorldView & v = m->view;
    v.worldSize[0] = (float)(row.chunkCX * 512);
    v.worldSize[1] = (float)(row.chunkCY * 512);
    v.world[0] = (float)row.x;
    v.world[1] = (float)row.y;
    v.world[2] = (float)(row.x + (int32_t)row.width);
    v.world[3] = (float)(row.y + (int32_t)row.height);
    m->map.Init(world, true);
    FrameSetDragTarget(frame, false);

    const uint32_t mapId = MissionCliGetMapId();
    // Row 0 stands in when there is no valid map, so that the reference doesn't reach past the
    // table.
    const ConstMissionClientData & mission = ConstMissionGetClientData(mapId < MISSIONS ? mapId : 0);
    uint32_t nameText = TEXT_NONE;
    uint32_t titleText = 689;
    if (!MissionCliIsObserver() && mapId < MISSIONS) {
        GmMapGetMissionRect(mapId, m->mapRect);
        // A map without a rectangle becomes a point at its position. That places it in the world,
        // yet RectEmpty still holds for it.
        if (!m->mapRect[0] && !m->mapRect[1] && !m->mapRect[2] && !m->mapRect[3]) {
            m->mapRect[0] = m->mapRect[2] = mission.position[0];
            m->mapRect[1] = m->mapRect[3] = mission.position[1];
        }
        titleText = 688;
        nameText = mission.nameText;
        m->mapBelow = v.world[3] < (float)m->mapRect[1] && (mission.position[0] || mission.position[1]);
    }
    // A world that fits within 2048 units on both sides has no zoomed-out view: it starts zoomed
    // in, and ButtonDown never arms the hold timer for it.
    m->zoomable = v.world[2] - v.world[0] > ZOOMABLE_SIZE || v.world[3] - v.world[1] > ZOOMABLE_SIZE;
    float p[2];
    PlayerPosition(m, p);
    // PlayerPosition reports an unknown place as zeros, so a coordinate this close to 0 on either
    // axis counts as unknown.
    const bool known = std::fabs(p[0]) >= 0.0001f && std::fabs(p[1]) >= 0.0001f;
    // A zoomable world opens zoomed in only if there is a player to centre on. A small one opens
    // zoomed in regardless, around its middle if need be.
    if (!m->zoomable || known) {
        m->state = STATE_IN;
        v.t = 1;
        m->map.SetVisibility(1);
        if (known)
            SetTarget(v, p[0], p[1], true);
        else
            SetTarget(v, (v.world[0] + v.world[2]) / 2, (v.world[1] + v.world[3]) / 2, true);
        SetViewRects(m, true);
        if (m->zoomable)
            SetCursor(m, 52795, 11);
    }
    else {
        m->state = STATE_OUT;
        v.t = 0;
        m->map.SetVisibility(0);
        SetCursor(m, 52793, 11);
    }
    m->map.SetLocalMapRect(m->mapRect);
    m->map.SetTrail(!MissionCliIsObserver() && GmMapShowsTrail(MissionCliGetMap(), mission.flags));
    uint32_t quest = 0, questMap = GM_MAP_NONE;
    CharCliPoint marker;
    if (CharCliQuestGetActive(&quest, &marker, &questMap))
        QuestUpdate(m, quest, questMap, marker.x, marker.y);

    HGrMaterial arrow = GmMapLayerMaterial(GmMapArtTexture(ART_PLAYER, 0), 7, 2450);
    const CtlImgImage image = { arrow, { 1, 1 }, { 0, 0 }, { PLAYER_SIZE, PLAYER_SIZE } };
    const CtlImgCreateParam imageParam = { &image };
    const FrameId player = FrameCreate(frame, 0, CHILD_PLAYER, CtlImgProc, (void *)&imageParam, nullptr);
    // The material and the image description are needed only while the arrow is created, so the
    // handle can be given up after FrameCreate but not before.
    GrMaterialDestroy(arrow);
    FrameSetLayer(player, 1);
    FrameShow(player, !RectEmpty(m->mapRect));
    const FrameId title = FrameCreate(frame, 0x4100, CHILD_TITLE, CtlTextProc, nullptr, nullptr);
    FrameSetLayer(title, 2);
    TArray<wchar_t> text(64);
    // With a map name, text 688 is encoded with the name as its argument; otherwise a plain text
    // is used.
    const CodedString * first = nameText != TEXT_NONE && titleText == 688
        ? TextEncode(688, 10, TextFromId(nameText), 0) : TextFromId(titleText);
    TextAppendCoded(&text, first);
    TextAppendId(&text, 2);
    CtlTextSetCodedText(title, TextAppendId(&text, 698));
    PlacePlayer(m);

    const CodedString * caption0 = TextFromId(40);
    const FrameId button = FrameCreate(frame, 0x22100, CHILD_BUTTON, UiCtlBtnProc, (void *)&caption0, nullptr);
    FrameSetLayer(button, 2);
    if (mapId < MISSIONS && MissionCliGetMapType() == MAP_TYPE_GUILD_HALL) {
        const CodedString * caption1 = TextFromId(512);
        FrameSetLayer(FrameCreate(frame, 0x20100, CHILD_LEAVE, UiCtlBtnProc, (void *)&caption1, nullptr), 2);
    }
    if (MissionCliIsGameMaster())
        FrameRegisterKey(frame, KEY_T, 41);
    // These messages reach OnMsg through the subscription, and each has a case there. The tick is
    // among them: without it there is no gliding, zooming or following of the player.
    const uint32_t subscriptions[] = { FRAME_MSG_TICK, CHAR_UI_MSG_EXPLORED_MARKED, GUILD_UI_MSG_JOINED, GUILD_UI_MSG_LEFT,
                                       GUILD_UI_MSG_MAP, GUILD_UI_MSG_LOCATIONS, CHAR_UI_MSG_QUEST_ADDED,
                                       CHAR_UI_MSG_QUEST_CLEARED, CHAR_UI_MSG_QUEST_MARKER, CHAR_UI_MSG_QUEST_ACTIVATED,
                                       CHAR_UI_MSG_QUEST_REMOVED };
    for (uint32_t msg : subscriptions)
        FrameSubscribeMsg(frame, msg);
    if (m->mapBelow) {
        FrameRegisterKey(frame, KEY_LOCAL_MAP, 4);
        const CodedString * caption2 = TextFromId(699);
        FrameSetLayer(FrameCreate(frame, 0x20100, CHILD_LOCAL_TOGGLE, UiCtlBtnProc, (void *)&caption2, nullptr), 2);
        // Reopens the window if it was open when the flag was last written.
        if (PrefGetFlag(PREF_LOCAL_MAP))
            OpenLocal(m);
    }
    RefreshTags(m, m->state == STATE_IN);
}

// Runs one frame of a zoom. Tags change style while faded out, so the change isn't seen. Zooming
// in, the fade of 0.16 s ends at progress 0.4 of 0.4 s, the style changes, and at 0.8 a fade of
// 0.08 s brings the tags back just as the zoom ends. Zooming out does the same at 0.2 and 0.6.
void Animate (GmMapWorld * m, float dt, bool zoomingIn) {
    m->progress += dt / ANIMATION;
    if (zoomingIn) {
        if (m->phase == 2 && m->progress >= 0.4f) {
            m->phase = 1;
            Restyle(m);
        }
        // A separate test, not an else: after a long frame that jumps from 0.3 to 0.9, both steps
        // run at once and none is lost.
        if (m->phase == 1 && m->progress >= 0.8f) {
            FadeTags(m, 0, 1, 0.08f, true);
            m->phase = 0;
            Restyle(m);
        }
    }
    else {
        if (m->phase == 0 && m->progress >= 0.2f) {
            m->phase = 1;
            Restyle(m);
        }
        if (m->phase == 1 && m->progress >= 0.6f) {
            // The player arrow is left out, so it stays faded while the map is zoomed out; zooming
            // in fades it back.
            FadeTags(m, 0, 1, 0.16f, false);
            m->phase = 2;
            Restyle(m);
        }
    }
    if (m->progress >= 1) {
        m->progress = 1;
        if (zoomingIn) {
            m->state = STATE_IN;
            // These were hidden when the zoom out began, as they belong to the zoomed-in view.
            for (uint32_t code : { CHILD_LOCAL, CHILD_LOCAL_TOGGLE })
                if (const FrameId c = FrameGetChild(m->m_frameId, code))
                    FrameShow(c, true);
            RefreshTags(m, true);
            Restyle(m);
            SetCursor(m, 52795, 11);
            m->view.t = 1;
        }
        else {
            m->state = STATE_OUT;
            Restyle(m);
            SetCursor(m, 52793, 11);
            m->view.t = 0;
        }
    }
    else {
        const float p = zoomingIn ? m->progress : 1 - m->progress;
        // Eases the zoom at both ends: p = 0.25 gives 0.156 and p = 0.5 gives 0.5. Zooming out
        // runs the same curve backwards.
        m->view.t = 3 * p * p - 2 * p * p * p;
    }
    m->map.SetVisibility(std::min(1.0f, std::max(0.0f, m->view.t)));
    // t has changed, and unlike a new target it doesn't clear the cache itself. The rectangle must
    // be worked out again before tags, arrow and window are placed by it.
    m->view.valid = false;
    ViewRect(m->view);
    m->map.SetScale(std::min(1.0f, (m->view.rect[2] - m->view.rect[0]) / m->view.size[0]));
    PlaceTags(m);
    PlacePlayer(m);
    PlaceLocal(m);
    m->map.SetViewRect(m->view.rect);
}

// One frame: glide the centre, pass on the view if it changed, then follow the player or run the
// zoom.
void Tick (GmMapWorld * m, float dt) {
    WorldView & v = m->view;
    // Tested before the step is taken. After it, the last step, which lands on the target, would
    // look like no movement and leave the old rectangle in use.
    if (v.follow.target.x != v.follow.value.x || v.follow.target.y != v.follow.value.y)
        v.valid = false;
    UiSmoothDamp2(&v.follow, dt);
    if (!v.valid) {
        ViewRect(v);
        m->map.SetVisibleRect(v.rect);
        m->map.SetViewRect(v.rect);
        // Tags are rebuilt only when the view has changed, since that looks through the whole map
        // table.
        RefreshTags(m, true);
    }
    if (m->state == STATE_IN) {
        // Done every frame, even with the view at rest, because the player walks and the camera
        // turns.
        PlacePlayer(m);
        PlaceLocal(m);
    }
    else if (m->state == STATE_ZOOMING_IN || m->state == STATE_ZOOMING_OUT)
        Animate(m, dt, m->state == STATE_ZOOMING_IN);
    m->map.Animate(dt);
    m->map.SetTransparency(std::min(1.0f, std::max(0.0f, FrameGetOpacity(m->m_frameId))));
#if defined(VD_TEST_BUILD)
    // A run driven from outside takes the map's picture once it is whole: anew after each
    // move of the view, also one whose press, motions and release all came between two
    // frames (a drag on a busy machine), which no frame saw out of the zoomed-in state.
    const float TRACE_REST = 0.01f;     // a view that moves less a frame is at rest
    const bool moved = std::fabs(v.follow.value.x - m->tracedCentre[0]) > TRACE_REST
        || std::fabs(v.follow.value.y - m->tracedCentre[1]) > TRACE_REST;
    m->tracedCentre[0] = v.follow.value.x;
    m->tracedCentre[1] = v.follow.value.y;
    const bool settled = !moved && m->state == STATE_IN && m->map.ChunksSettled();
    // Reports just the change to settled, so each move of the view that comes to rest gives one
    // event.
    if (settled && !m->settled)
        UiTraceEvent("worldmap-settled");
    m->settled = settled;
#endif
}

// Button 0 arms the zoom-out timer when zoomed in and starts the zoom in when zoomed out. Button 2
// drags at once, without the distance MouseMove asks for.
void ButtonDown (GmMapWorld * m, const FrameMouseMsg & mouse) {
    // Mouse positions run from -1 to 1 across the frame. In an 800 wide frame, 0 becomes 400.
    const float f[2] = { (mouse.x + 1) / 2 * m->view.size[0], (mouse.y + 1) / 2 * m->view.size[1] };
    if (m->state == STATE_IN) {
        if (mouse.button == 0 && m->zoomable) {
            FrameTimerSet(m->m_frameId, TIMER_ZOOM_OUT, HOLD_TO_ZOOM_OUT);
            m->press[0] = f[0];
            m->press[1] = f[1];
        }
        else if (mouse.button == 2)
            BeginDrag(m);
    }
    else if (m->state == STATE_OUT && mouse.button == 0) {
        m->progress = 0;
        m->state = STATE_ZOOMING_IN;
        m->phase = 2;
        Restyle(m);
        float v[2];
        // Must come before SetTarget, while the view still matches what the player clicked on.
        FrameToView(m, f, v);
        // The snap isn't seen: at t = 0 the centre has no weight in ViewRect, and it gains weight
        // as the zoom runs.
        SetTarget(m->view, v[0], v[1], true);
        // The rectangle the view will have at the end of the zoom; ViewRect would still give the
        // zoomed-out one.
        const float r[4] = { m->view.follow.value.x - m->view.size[0] / 2, m->view.follow.value.y - m->view.size[1] / 2,
                             m->view.follow.value.x + m->view.size[0] / 2, m->view.follow.value.y + m->view.size[1] / 2 };
        m->map.SetVisibleRect(r);
        FadeTags(m, 1, 0, 0.16f, false);
    }
}

void MouseMove (GmMapWorld * m, const FrameMouseMsg & mouse) {
    const float f[2] = { (mouse.x + 1) / 2 * m->view.size[0], (mouse.y + 1) / 2 * m->view.size[1] };
    // The first motion has no earlier point to compare with, so it becomes its own start and moves
    // nothing.
    if (!std::isfinite(m->lastMouse[0])) {
        m->press[0] = m->lastMouse[0] = f[0];
        m->press[1] = m->lastMouse[1] = f[1];
    }
    if (m->state == STATE_IN) {
        const float dx = f[0] - m->press[0], dy = f[1] - m->press[1];
        // When the drag begins, the code goes on to the dragging step below, so this motion
        // already moves the picture.
        if ((mouse.buttonState & 0x1) && dx * dx + dy * dy >= DRAG_START * DRAG_START)
            BeginDrag(m);
        else {
            m->lastMouse[0] = f[0];
            m->lastMouse[1] = f[1];
            return;
        }
    }
    if (m->state == STATE_DRAGGING) {
        float a[2], b[2];
        FrameToView(m, m->lastMouse, a);
        FrameToView(m, f, b);
        // Moves the centre against the mouse, so the point under the cursor stays under it. At one
        // unit per frame unit, a move from x = 100 to 120 shifts the centre by -20. The snap keeps
        // the picture with the hand, and SetTarget stops it at the world's edge.
        SetTarget(m->view, m->view.follow.value.x + a[0] - b[0], m->view.follow.value.y + a[1] - b[1], true);
        SetViewRects(m, true);
        RefreshTags(m, true);
    }
    m->lastMouse[0] = f[0];
    m->lastMouse[1] = f[1];
}

void ChildNotify (GmMapWorld * m, const FrameNotifyMsg & n) {
    if (n.childCode == CHILD_BUTTON && n.notifyId == 6)
        FrameNotifyParent(m->m_frameId, 6, 0, 0);
    else if (n.childCode == CHILD_LEAVE && n.notifyId == 6)
        FrameBroadcastMsg(UI_MSG_TRAVEL_OUTPOST, nullptr, nullptr);
    else if (n.childCode == CHILD_LOCAL_TOGGLE && n.notifyId == 6)
        ToggleLocal(m);
    else if (n.childCode == CHILD_CHOOSER && n.notifyId == 11) {
        // Starts with no valid map, so a child that fills in nothing starts no travel.
        struct { uint32_t mission; int32_t territory; uint32_t language, district; } choice = { MISSIONS, 0, 0, 0 };
        FrameSendMsg(n.childId, FRAME_MSG_EX + 10, nullptr, &choice);
        if (choice.mission < MISSIONS)
            Travel(m, choice.mission, choice.territory, choice.language, choice.district);
    }
    else if (n.childCode == CHILD_INFO && n.notifyId == 6) {
        // The map starts as MISSIONS, which TravelMap passes on as no travel.
        GmMapInfoChoice choice = { 0, 0, MISSIONS, 0 };
        FrameSendMsg(n.childId, FRAME_MSG_EX, nullptr, &choice);
        const uint32_t map = TravelMap(choice.mapId);
        if (map < MISSIONS)
            Travel(m, map, choice.territory, choice.language, choice.district);
        // The travel broadcast runs other code first, which may already have closed this window.
        if (FrameIsValid(n.childId))
            FrameDestroy(n.childId);
    }
    else if (n.childCode == CHILD_LOCAL && n.notifyId == 1)
        CloseLocal(m);
    else if (n.childCode >= TAG_FIRST && n.childCode < TAG_FIRST + MISSIONS) {
        const uint32_t tagMap = n.childCode - TAG_FIRST;
        // Notification 6 opens the travel window for the tag's map. Notification 7 skips it and
        // travels straight to the preferred district, with the same access check that OpenInfo
        // makes.
        if (n.notifyId == 6)
            OpenInfo(m, tagMap);
        else if (n.notifyId == 7 && (GmMapGetAccess(tagMap) & GM_MAP_ACCESS_TRAVEL)) {
            const uint32_t map = TravelMap(tagMap);
            int32_t territory = 0, language = 0;
            if (map < MISSIONS) {
                UiGetPreferredDistrict(map, &territory, &language);
                Travel(m, map, territory, (uint32_t)language, 0);
            }
        }
    }
}

void KeyDown (GmMapWorld * m, const FrameKeyMsg & key) {
    const uint32_t both = FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT;
    // A game master's Ctrl+Shift+T moves the character to the point under the cursor. The rank is
    // checked again here and not only when Create registers the key.
    if (key.key == KEY_T && (key.modifiers & both) == both && MissionCliIsGameMaster()) {
        if (MissionCliIsObserver())
            return;
        float v[2];
        FrameToView(m, m->lastMouse, v);
        uint32_t rect[4];
        GmMapGetMissionRect(MissionCliGetMapId(), rect);
        float r[4];
        MapGetRect(r);
        MapPoint p = {};
        // Goes from view units back to game units. The map's y grows upwards, so it is counted
        // down from the upper edge: a cursor 10 units right of and 20 below the rectangle's corner
        // gives r[0] + 10 units and r[3] - 20 units.
        p.x = (v[0] - (float)rect[0]) * GM_MAP_VIEW_UNIT + r[0];
        p.y = r[3] - (v[1] - (float)rect[1]) * GM_MAP_VIEW_UNIT;
        CharCliMoveToPoint(p);
    }
    else if (key.key == KEY_LOCAL_MAP && m->state == STATE_IN && m->mapBelow)
        ToggleLocal(m);
}

void Layout (GmMapWorld * m, float w, float h) {
    // Point conversions divide by the size, so a frame without an area keeps the last good one.
    if (!w || !h)
        return;
    if (w != m->view.size[0] || h != m->view.size[1]) {
        m->view.size[0] = w;
        m->view.size[1] = h;
        // How far the centre may go depends on the frame's size, so the old target is clamped
        // anew.
        SetTarget(m->view, m->view.follow.target.x, m->view.follow.target.y, true);
    }
    SetViewRects(m, m->state == STATE_DRAGGING || m->state == STATE_IN);
    RefreshTags(m, m->state == STATE_DRAGGING || m->state == STATE_IN);
    float right = w - 4, tallest = 0;
    // Buttons are lined up along the top from the right. In an 800 wide frame with buttons 120
    // wide, the first spans 676 to 796 and the second 556 to 676.
    for (uint32_t code : { CHILD_BUTTON, CHILD_LEAVE }) {
        const FrameId b = FrameGetChild(m->m_frameId, code);
        if (!b)
            continue;
        FrameSizeF size;
        FrameMeasure(b, &size, { 120, 100 });
        size.w = std::max(size.w, 120.0f);
        FrameSetRect(b, { right - size.w, h - size.h }, size);
        right -= size.w;
        tallest = std::max(tallest, size.h);
    }
    if (const FrameId title = FrameGetChild(m->m_frameId, CHILD_TITLE)) {
        FrameSizeF size;
        FrameMeasure(title, &size, { w, 100 });
        float y = h - size.h;
        const float x = (w - size.w) / 2;
        // A centred title that would run into the buttons moves down by the height of the tallest.
        // With right at 676 in an 800 wide frame, a title 300 wide ends at 550 and stays, while
        // one 600 wide ends at 700 and moves.
        if (x + size.w > right)
            y -= tallest;
        FrameSetRect(title, { x, y }, size);
    }
    if (const FrameId b = FrameGetChild(m->m_frameId, CHILD_LOCAL_TOGGLE)) {
        FrameSizeF size;
        FrameMeasure(b, &size, { w, 100 });
        size.w = std::max(size.w, 120.0f);
        FrameSetRect(b, { 4, 4 }, size);
    }
    PlacePlayer(m);
    PlaceLocal(m);
}

} // namespace

GmMapWorld::~GmMapWorld () {
    // Without a world, the map was never set up and the object isn't in the test list, so there is
    // nothing to undo.
    if (!live)
        return;
#if defined(VD_TEST_BUILD)
    for (unsigned i = 0; i < s_worlds.Count(); ++i)
        if (s_worlds[i] == this) {
            s_worlds.RemoveAt(i);
            break;
        }
#endif
    map.Destroy();
}

// Creation decides whether the object is live; if not, every later message goes to the default
// handler. Cases that return have dealt with the message, while layout and measure also go on to
// the default handler.
uint32_t GmMapWorld::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        // The create data points at a pointer-sized slot that holds the world's number itself, not
        // an address. No data means world 0.
        const uint32_t shown = (uint32_t)(uintptr_t)(data ? *(void * const *)data : nullptr);
        if (shown >= CONST_WORLDS) {
            LogMsgSrc(2, __FILE__, __LINE__, "World map %u does not exist: the world map shows nothing", shown);
            return FrameDefProc(hdr, data, result);
        }
#if defined(VD_TEST_BUILD)
        s_worlds.Add(this);
#endif
        Create(this, shown);
        return FrameDefProc(hdr, data, result);
    }
    if (!live)
        return FrameDefProc(hdr, data, result);
    switch (hdr.msgId) {
        case FRAME_MSG_KEY_DOWN:
            KeyDown(this, *(const FrameKeyMsg *)data);
            return 0;
        case FRAME_MSG_BUTTON_DOWN:
            ButtonDown(this, *(const FrameMouseMsg *)data);
            return 0;
        case FRAME_MSG_MOUSE_MOVE:
            MouseMove(this, *(const FrameMouseMsg *)data);
            return 0;
        case FRAME_MSG_BUTTON_UP: {
            const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
            // Only a press held for the whole hold time zooms out.
            if (state == STATE_IN && !(mouse->buttonState & 0x1))
                FrameTimerKill(m_frameId, TIMER_ZOOM_OUT);
            // Bits 0 and 2 are the two buttons that can drag, so the drag lasts until both are up.
            if (state == STATE_DRAGGING && !(mouse->buttonState & 0x5)) {
                state = STATE_IN;
                Restyle(this);
                if (zoomable)
                    SetCursor(this, 52795, 11);
                else
                    FrameClearCursor(m_frameId);
            }
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            ChildNotify(this, *(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_CUSTOM_DRAW:
            map.Draw();
            map.DrawQuestMarker();
            return 0;
        case FRAME_MSG_LAYOUT: {
            const float * size = (const float *)data;
            Layout(this, size[0], size[1]);
            break;
        }
        case FRAME_MSG_MEASURE:
            break;
        case FRAME_MSG_TIMER: {
            const uint32_t timer = data ? *(const uint32_t *)data : 0;
            if (timer == TIMER_RELABEL) {
                if (const FrameId b = FrameGetChild(m_frameId, CHILD_BUTTON))
                    CtlSendMsg70(b);
            }
            else if (timer == TIMER_ZOOM_OUT && state == STATE_IN && zoomable) {
                // Stops the timer, so that one hold gives one zoom.
                FrameTimerKill(m_frameId, TIMER_ZOOM_OUT);
                state = STATE_ZOOMING_OUT;
                for (uint32_t code : { CHILD_LOCAL, CHILD_LOCAL_TOGGLE })
                    if (const FrameId c = FrameGetChild(m_frameId, code))
                        FrameShow(c, false);
                progress = 0;
                // State and phase are set before the tags are refreshed, because new tags take
                // their style from them. At phase 0 they still look zoomed in, which Animate
                // changes once they have faded.
                phase = 0;
                // The zoomed-out view takes in the whole world, so tags beyond the present view
                // are needed too.
                RefreshTags(this, false);
                Restyle(this);
                FadeTags(this, 1, 0, 0.08f, true);
                if (const FrameId info = FrameGetChild(m_frameId, CHILD_INFO)) {
                    FrameEnable(info, false);
                    FrameFade(info, 1, 0, 0.08f, FRAME_FADE_FLAG_FROM_SOURCE | FRAME_FADE_FLAG_DESTROY);
                }
            }
            return 0;
        }
        case FRAME_MSG_TICK: {
            const float dt = data ? *(const float *)data : 0;
            Tick(this, dt);
            return 0;
        }
        case GM_MAP_WORLD_MSG_SHOW:
            FrameSetMouseFlags(m_frameId, data ? 21 : 0, data ? 0 : 21);
            return 0;
        case CHAR_UI_MSG_EXPLORED_MARKED: {
            float p[2];
            PlayerPosition(this, p);
            // A square around the player, about 104 view units a side.
            const float r[4] = { p[0] - REVEAL_HALF, p[1] - REVEAL_HALF, p[0] + REVEAL_HALF, p[1] + REVEAL_HALF };
            map.RevealRect(r);
            return 0;
        }
        case GUILD_UI_MSG_JOINED:
        case GUILD_UI_MSG_LEFT:
        case GUILD_UI_MSG_MAP:
            // Which guild hall gets a tag depends on the player's guild, so a change there can add
            // or remove one.
            RefreshTags(this, false);
            return 0;
        case GUILD_UI_MSG_LOCATIONS:
            map.RebuildFrontier();
            return 0;
        case CHAR_UI_MSG_QUEST_ADDED:
        case CHAR_UI_MSG_QUEST_MARKER:
        case CHAR_UI_MSG_QUEST_ACTIVATED: {
            if (!data)
                return 0;
            const uint32_t * words = (const uint32_t *)data;
            uint32_t active = 0;
            // While a quest is active, news about another one is ignored. With none active, the
            // message's quest is shown.
            if (CharCliQuestGetActive(&active, nullptr, nullptr) && active != words[0])
                return 0;
            float x, y;
            // The message is an array of words in which 1 and 2 hold the bits of floats; copying
            // the bytes keeps them, where a plain assignment would convert the integers.
            memcpy(&x, words + 1, 4);
            memcpy(&y, words + 2, 4);
            QuestUpdate(this, words[0], words[5], x, y);
            return 0;
        }
        case CHAR_UI_MSG_QUEST_CLEARED:
            map.ClearQuest();
            return 0;
        case CHAR_UI_MSG_QUEST_REMOVED:
            // Removing a quest that isn't the one on the map leaves the marker alone.
            if (data && *(const uint32_t *)data == map.Quest())
                map.ClearQuest();
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t GmMapWorldProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<GmMapWorld, GmMapNormalizedMousePre>(hdr, data, result);
}

// Decides which maps of a world get a tag. wanted must have room for MISSIONS entries, and all of
// them are written. A null area means the whole world; otherwise the icon point must lie inside
// it, the far edges excluded.
void GmMapWorldWantedTags (uint32_t world, const float area[4], bool wanted[]) {
    TArray<uint32_t> ports(8);
    GmMapGetPortList(world, &ports);
    // In this world, a character that isn't a PvP one and has no ports sees only guild halls.
    const bool onlyHalls = world == GUILD_WORLD && !CharCliIsPvpCharacter() && !ports.Count();
    const uint32_t hall = GuildCliGetGuildMapId();
    uint32_t count = 0;
    // A world past the chapters has no list, so every entry stays false.
    const uint32_t * maps = world < CONST_CHAPTERS ? ConstMissionGetWorldMissions(world, &count) : nullptr;
    for (uint32_t map = 0; map < MISSIONS; ++map)
        wanted[map] = false;
    for (uint32_t i = 0; maps && i < count; ++i) {
        const uint32_t map = maps[i];
        if (map >= MISSIONS) {
            // The world lists come from the game-data file: a map past the table gets no tag.
            LogMsgSrc(2, __FILE__, __LINE__, "World %u lists map %u past the map table: no tag", world, map);
            continue;
        }
        const ConstMissionClientData & row = ConstMissionGetClientData(map);
        // A map with neither a position nor a rectangle has no place on the picture to put a tag.
        bool any = row.position[0] || row.position[1];
        for (unsigned k = 0; k < 2; ++k)
            for (unsigned c = 0; c < 4; ++c)
                any = any || row.rect[k][c];
        if (!any || ((row.flags & FLAG_PORTS_ONLY) && !ports.Count()))
            continue;
        // Of the guild halls, only the one of the player's own guild is shown.
        if ((onlyHalls && row.mapType != MAP_TYPE_GUILD_HALL) || (row.mapType == MAP_TYPE_GUILD_HALL && map != hall))
            continue;
        if (!(GmMapGetAccess(map) & (GM_MAP_ACCESS_ICON | GM_MAP_ACCESS_NAME)))
            continue;
        if (area) {
            float icon[2];
            GmMapGetIconPoint(map, icon);
            if (!(area[0] <= icon[0] && icon[0] < area[2] && area[1] <= icon[1] && icon[1] < area[3]))
                continue;
        }
        wanted[map] = true;
    }
}

#if defined(VD_TEST_BUILD)
// Finds the live world map that belongs to a frame. Returns false and leaves out untouched if
// there is none.
bool GmMapWorldProbeForTests (FrameId frame, GmMapWorldProbe * out) {
    for (unsigned i = 0; i < s_worlds.Count(); ++i) {
        GmMapWorld * m = s_worlds[i];
        if (m->m_frameId != frame)
            continue;
        // The cached rectangle may be out of date between frames, so it is brought up to date
        // before it is copied.
        ViewRect(m->view);
        out->world = m->world;
        out->state = m->state;
        out->zoomable = m->zoomable;
        out->t = m->view.t;
        out->centre[0] = m->view.follow.value.x;
        out->centre[1] = m->view.follow.value.y;
        memcpy(out->rect, m->view.rect, sizeof(out->rect));
        out->settled = m->settled;
        return true;
    }
    return false;
}
#endif
