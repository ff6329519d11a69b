// The map window (map.h): the world map around the current map with the map's contents
// at its place, drawn by layers over a camera that pans, zooms and follows the player.
#include "vd/ui/game/map/gmmaplocal.h"
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmcontext.h"

namespace {

const float    ZOOM_MIN        = 1.0f;
const float    ZOOM_MAX        = 3.5f;
const float    ZOOM_IMAGE      = 2.5f;
// A wheel delta is divided by this before it is added to the zoom, so a delta of 120 raises the
// zoom by 0.5.
const float    WHEEL_PER_ZOOM  = 240;
// Zoom gained per unit of normalized mouse height while dragging: moving up by 0.4 adds 0.1.
const float    DRAG_ZOOM       = 0.25f;
// Compared with a squared distance to spare the square root; it stands for 0.02 view units moved
// between two updates.
const float    MOVED_SQ        = 0.0004f;
// How long following stays off after a drag; Update counts it down by the elapsed time.
const float    HOLD_OFF        = 1;
const float    HOLD_OFF_OBSERVER = 6;
const uint32_t MOUSE_FLAGS     = 34;
const uint32_t MOUSE_FLAGS_CREATED = 8;
const uint32_t ART_ARROW       = 23867;
const uint32_t ART_ARROW_OBSERVER = 158487;
const uint32_t ART_DRAG_CURSOR = 89821;
const uint32_t TEXT_TITLE      = 699;
const uint32_t TEXT_TITLE_NAMED = 55784;
const uint32_t TEXT_NONE       = 100298;
// Black with alpha 0x60 in the top byte, which is 96 of 255 or roughly 38 percent opaque.
const uint32_t POINTER_COLOR   = 0x60000000;
// The global messages the layers follow; every global message reaches them.
const uint32_t s_subscriptions[] = {
    CHAR_UI_MSG_EXPLORED_MARKED, CHAR_UI_MSG_HERO_MOVE_POINT, CHAR_UI_MSG_QUEST_FOCUS, GUILD_UI_MSG_LOCATIONS,
    CHAR_UI_MSG_QUEST_ADDED, CHAR_UI_MSG_QUEST_CLEARED, CHAR_UI_MSG_QUEST_MARKER, CHAR_UI_MSG_QUEST_REMOVED,
    CHAR_UI_MSG_QUEST_ACTIVATED, CHAR_UI_MSG_QUEST_MARKED, FRAME_MSG_BEFORE_DRAW,
};

#if defined(VD_TEST_BUILD)
// The live windows, so tests can reach a window's state from its frame.
TArray<GmMapWindow *> s_windows(8);
#endif

// The member order must match the vertex format BuildArrow passes, position first and then the
// texture coordinates, because the array goes to the geoset as raw memory.
struct TexVertex { float x, y, z, u, v; };

float ClampZoom (float zoom) {
    return zoom < ZOOM_MIN ? ZOOM_MIN : zoom > ZOOM_MAX ? ZOOM_MAX : zoom;
}

// Zoom: clamped, kept in the game-interface context, the target re-clamped with snap.
void SetZoom (GmMapWindow * w, float zoom) {
    // The new zoom is stored before the loop below, so a layer that asks the camera for its zoom
    // in ZoomChanged reads the new value.
    GmContextGet()->mapZoom = ClampZoom(zoom);
    const float target[2] = { w->camera->m_follow.target.x, w->camera->m_follow.target.y };
    w->camera->SetTarget(target, true);
    for (unsigned i = 0; i < w->layers.Count(); ++i)
        w->layers[i]->ZoomChanged();
}

// Builds a textured quad 32 units wide and high. Its origin is the point the arrow turns about and
// lies 4.5 units below the quad's middle, since y runs from -11.5 to 20.5. Returns null when the
// geoset or the material can't be made, and PlaceArrow and CustomDraw both test for that.
HGrModel BuildArrow () {
    static const uint16_t s_indices[6] = { 0, 1, 2, 2, 1, 3 };
    // The texture coordinates stop 1/64 short of each edge, so filtering doesn't pull in texels
    // from the opposite border.
    const float t0 = 1.0f / 64, t1 = 63.0f / 64;
    const TexVertex v[4] = {
        { -16, 20.5f, 0, t0, t0 }, { 16, 20.5f, 0, t1, t0 }, { -16, -11.5f, 0, t0, t1 }, { 16, -11.5f, 0, t1, t1 },
    };
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(MissionCliIsObserver() ? ART_ARROW_OBSERVER : ART_ARROW, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 16);
    const uint32_t op = 7, arg = 402;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 992, 0);
    GrTextureDestroy(texture);
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, v, 6, s_indices, 0);
    GrGeosetHandle * g = geoset;
    GrMaterialHandle * m = material;
    HGrModel model = (geoset && material) ? GrModelCreate(1, &g, &m, nullptr, nullptr) : nullptr;
    // The local references are released once the model has been built; the caller owns only the
    // returned model and closes it in the window's destructor.
    if (geoset)
        HandleClose((HHandle)geoset);
    GrMaterialDestroy(material);
    return model;
}

// Recomputes the arrow's transform and colour from the current focus, look direction, zoom and
// frame opacity. It only prepares the model; CustomDraw draws it later with its own view and
// projection.
void PlaceArrow (GmMapWindow * w) {
    if (!w->arrow)
        return;
    float position[2];
    // An observer's arrow marks the eye of the game camera, while otherwise it marks the focus
    // point that the map follows.
    if (MissionCliIsObserver()) {
        MathVec3 eye, at;
        float fov;
        GmCamGetView(&eye, &at, &fov);
        MapPoint p = {};
        p.x = eye.x;
        p.y = eye.y;
        w->camera->MapToView(position, p);
    }
    else
        GmMapFocusPoint(w->camera, position);
    MathVec3 look = { 0, 1, 0 };
    GmCamGetLookVector(&look, false);
    float len = std::sqrt(look.x * look.x + look.y * look.y);
    // Looking straight up or down leaves no horizontal direction, so the length is 0 and the arrow
    // falls back to (0, 1) instead of dividing by zero.
    float dx = len > 0 ? look.x / len : 0, dy = len > 0 ? look.y / len : 1;
    float size[2], centre[2];
    w->camera->Visible(size, centre);
    const float z = w->camera->Zoom();
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // View y grows downwards while the drawing space has y upwards, hence the minus sign. The view
    // transform in CustomDraw relies on the same flip.
    GrTransformTranslate(GR_TRANSFORM_WORLD, { position[0], -position[1], 0 });
    // A look of (0, 1) gives identity rows, so the quad stays upright as built.
    const float row0[4] = { dy, dx, 0, 0 }, row1[4] = { -dx, dy, 0, 0 }, row2[4] = { 0, 0, 1, 0 };
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
    // Cancels the camera's zoom to keep the arrow's size on screen constant: at zoom 2 the 32-unit
    // quad shrinks to 16 view units, which the projection enlarges to 32 again.
    GrTransformScale(GR_TRANSFORM_WORLD, 1 / z);
    GrModelSetTransform(w->arrow, 0);
    const float alpha = std::floor(FrameGetOpacity(w->m_frameId) * w->arrowAlpha * 255);
    // The value is clamped before the cast because converting an out-of-range float to an unsigned
    // integer is undefined. Opacity 0.5 with arrowAlpha 1 gives 127, so the colour is 0x7FFFFFFF.
    GrModelSetColor(w->arrow, (alpha <= 0 ? 0u : alpha >= 255 ? 255u : (uint32_t)alpha) << 24 | 0xFFFFFF);
}

// Sets up the camera's rectangles first, then the layers that are handed the camera, then the
// title, messages and arrow. The camera must exist before any other message is handled, since the
// handlers use it without a null test.
void Create (GmMapWindow * w, uint32_t styles) {
    const FrameId frame = w->m_frameId;
    const bool fitted = (styles & GM_MAP_WINDOW_STYLE_FITTED) != 0;
    w->camera = fitted ? new CMapCameraFitted(frame) : new CMapCamera(frame);
    CMapCamera * cam = w->camera;
    const uint32_t mapId = MissionCliGetMapId();
    // A map id out of range reads row 0 instead of running past the table; the title code below
    // tests the id again so it doesn't show that row's name.
    const ConstMissionClientData & row = ConstMissionGetClientData(mapId < MISSIONS ? mapId : 0);
    cam->m_world = row.world < CONST_WORLDS ? row.world : 0;
    float r[4];
    MapGetRect(r);
    w->imageMode = GmMapImageMode();
    // In image mode view coordinates start at zero and cover just the current map, so its size in
    // view units serves both as map rectangle and as pan limit.
    if (w->imageMode) {
        cam->m_mapRect[0] = cam->m_mapRect[1] = 0;
        cam->m_mapRect[2] = (uint32_t)std::max(0.0f, std::floor((r[2] - r[0]) / GM_MAP_VIEW_UNIT));
        cam->m_mapRect[3] = (uint32_t)std::max(0.0f, std::floor((r[3] - r[1]) / GM_MAP_VIEW_UNIT));
        memcpy(cam->m_bounds, cam->m_mapRect, sizeof(cam->m_bounds));
    }
    else {
        if (mapId < MISSIONS)
            GmMapGetMissionRect(mapId, cam->m_mapRect);
        // With no rectangle known, the map shrinks to a single point at the row's position, which
        // still gives the camera a place to stand.
        if (!cam->m_mapRect[0] && !cam->m_mapRect[1] && !cam->m_mapRect[2] && !cam->m_mapRect[3]) {
            cam->m_mapRect[0] = cam->m_mapRect[2] = row.position[0];
            cam->m_mapRect[1] = cam->m_mapRect[3] = row.position[1];
        }
        const ConstWorldData & world = ConstWorldGetData(cam->m_world);
        // Signed 64-bit sums keep the world's far edges from wrapping and let a negative origin be
        // compared correctly with the unsigned map rectangle.
        const int64_t wx0 = world.x, wy0 = world.y, wx1 = wx0 + world.width, wy1 = wy0 + world.height;
        const uint32_t * m = cam->m_mapRect;
        const bool overlaps = (int64_t)m[0] < wx1 && (int64_t)m[2] > wx0 && (int64_t)m[1] < wy1 && (int64_t)m[3] > wy0;
        // Panning may cover the whole world only if the map really lies in it; touching at an edge
        // doesn't count. The origin must not be negative because the bounds are stored unsigned.
        // Otherwise the map's own rectangle is the limit.
        if (overlaps && wx0 >= 0 && wy0 >= 0) {
            const uint32_t b[4] = { (uint32_t)wx0, (uint32_t)wy0, (uint32_t)wx1, (uint32_t)wy1 };
            memcpy(cam->m_bounds, b, sizeof(b));
        }
        else
            memcpy(cam->m_bounds, cam->m_mapRect, sizeof(cam->m_bounds));
    }
    // The middle of the map is what GmMapFocusPoint returns until an agent or marker has been
    // found.
    cam->m_lastFocus[0] = (float)(cam->m_mapRect[0] + cam->m_mapRect[2]) / 2;
    cam->m_lastFocus[1] = (float)(cam->m_mapRect[1] + cam->m_mapRect[3]) / 2;

    // The order of adding is the drawing order, so this first layer lies at the bottom. ButtonDown
    // asks the layers in reverse, giving the topmost one the first chance at a click. Image mode
    // also overwrites the zoom in the context, while the other mode keeps the value found there.
    if (w->imageMode) {
        GmContextGet()->mapZoom = ZOOM_IMAGE;
        w->layers.Add(GmMapLayerImageCreate(w, cam));
    }
    else
        w->layers.Add(GmMapLayerViewCreate(w, cam));
    if (GmMapHeroFlagsWanted())
        w->layers.Add(GmMapLayerHeroFlagsCreate(w, cam));
    w->layers.Add(GmMapLayerMarkersCreate(w, cam));
    if (MissionCliIsObserver())
        w->layers.Add(GmMapLayerAgentsCreate(w, cam));
    FrameSetMouseFlags(frame, MOUSE_FLAGS, 0);

    // The create step.
    const CodedString * title = TextFromId(TEXT_TITLE);
    if (mapId < MISSIONS && row.nameText && row.nameText != TEXT_NONE)
        title = TextEncode(TEXT_TITLE_NAMED, 10, TextFromId(TEXT_TITLE), 11, TextFromId(row.nameText), 0);
    FrameSetTitle(frame, title);
    FrameSetMouseFlags(frame, MOUSE_FLAGS_CREATED, 0);
    for (uint32_t msg : s_subscriptions)
        FrameSubscribeMsg(frame, msg);
    w->arrow = BuildArrow();
    PlaceArrow(w);
    float focus[2];
    GmMapFocusPoint(cam, focus);
    // Snaps, so the window opens on the focus instead of gliding there.
    cam->SetTarget(focus, true);
#if defined(VD_TEST_BUILD)
    s_windows.Add(w);
#endif
}


// Advances the follow motion and decides whether the camera gets a new target. A target set here
// is first used by the damping of the next update.
void Update (GmMapWindow * w, float t) {
    CMapCamera * cam = w->camera;
    float p[2];
    GmMapFocusPoint(cam, p);
    const float dx = p[0] - w->lastFocus[0], dy = p[1] - w->lastFocus[1];
    const float d2 = dx * dx + dy * dy;
    w->lastFocus[0] = p[0];
    w->lastFocus[1] = p[1];
    if (w->holdOff > 0)
        w->holdOff = std::max(0.0f, w->holdOff - t);
    UiSmoothDamp2(&cam->m_follow, t);
    const bool observer = MissionCliIsObserver();
    // A drag suspends following. The hold-off is renewed while the focus moves, so releasing the
    // button doesn't pull the map away at once; for an observer it is renewed throughout the drag.
    if (w->dragging) {
        if (d2 > MOVED_SQ || observer)
            w->holdOff = observer ? HOLD_OFF_OBSERVER : HOLD_OFF;
    }
    else if (observer) {
        float size[2], centre[2];
        cam->Visible(size, centre);
        // The observer's map moves only when the focus leaves an inner area, inset by an eighth of
        // the shorter side. With 80 by 40 units visible the margin is 5, so the focus may wander
        // 35 units sideways and 15 up or down from the centre.
        const float m = std::min(size[0], size[1]) / 8;
        const bool inside = p[0] >= centre[0] - size[0] / 2 + m && p[0] <= centre[0] + size[0] / 2 - m
            && p[1] >= centre[1] - size[1] / 2 + m && p[1] <= centre[1] + size[1] / 2 - m;
        if (!inside && w->holdOff <= 0)
            cam->SetTarget(p, false);
    }
    else if (d2 > MOVED_SQ && w->holdOff <= 0)
        cam->SetTarget(p, false);
    for (unsigned i = 0; i < w->layers.Count(); ++i)
        w->layers[i]->Update(t);
    PlaceArrow(w);
}

void ButtonDown (GmMapWindow * w, const FrameMouseMsg & mouse) {
    CMapCamera * cam = w->camera;
    const uint32_t both = FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT;
    // Both modifiers must be held, not just one. The click then becomes a move order and reaches
    // neither the layers nor the drag.
    if (MissionCliIsPrivileged() && (mouse.modifiers & both) == both) {
        float v[2];
        cam->FrameToView(v, mouse.x, mouse.y);
        MapPoint point;
        cam->ViewToMap(&point, v);
        point.plane = 0;
        CharCliMoveToPoint(point);
        return;
    }
    // The first layer that returns true consumes the click and no drag begins.
    for (unsigned i = w->layers.Count(); i--; ) {
        if (w->layers[i]->ButtonDown(mouse))
            return;
    }
    w->dragging = 1;
    w->dragPoint[0] = mouse.x;
    w->dragPoint[1] = mouse.y;
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(ART_DRAG_CURSOR, path);
    FrameSetCursorFile(w->m_frameId, path, { 6, 6 });
}

void MouseMove (GmMapWindow * w, const FrameMouseMsg & mouse) {
    CMapCamera * cam = w->camera;
    // Layers see mouse movement only while no drag is under way.
    if (!w->dragging) {
        for (unsigned i = 0; i < w->layers.Count(); ++i)
            w->layers[i]->MouseMove(mouse);
        return;
    }
    if (mouse.buttonState & 0x1) {
        float a[2], b[2];
        cam->FrameToView(a, w->dragPoint[0], w->dragPoint[1]);
        cam->FrameToView(b, mouse.x, mouse.y);
        // The target moves against the mouse so that the map follows the cursor. With 400 units
        // visible, moving from x 0 to 0.1 makes b 20 larger than a, the centre goes 20 left and
        // the content 20 right. Snapping keeps it from lagging behind.
        const float target[2] = { cam->m_follow.value.x + a[0] - b[0], cam->m_follow.value.y + a[1] - b[1] };
        cam->SetTarget(target, true);
    }
    if (mouse.buttonState & 0x2)
        SetZoom(w, GmContextGet()->mapZoom + (mouse.y - w->dragPoint[1]) * DRAG_ZOOM);
    // The drag point advances with each move, so pan and zoom work on the step since the last
    // message and not on the whole drag.
    w->dragPoint[0] = mouse.x;
    w->dragPoint[1] = mouse.y;
}

// The drop's map point inside the current map, or false.
bool DropPoint (GmMapWindow * w, const FrameDragMsg & drag, MapPoint * point) {
    // Here the point is left unwritten, whereas a drop outside the map does fill it in; callers
    // should use it only when the result is true.
    if (drag.value != 0)
        return false;
    float v[2];
    w->camera->FrameToView(v, drag.x, drag.y);
    w->camera->ViewToMap(point, v);
    point->plane = 0;
    float r[4];
    MapGetRect(r);
    // Lower edges belong to the map and upper edges don't.
    return r[0] <= point->x && point->x < r[2] && r[1] <= point->y && point->y < r[3];
}

} // namespace

// Draws a translucent triangle from the anchor, given in the parent's coordinates, to the side of
// the frame's box that faces it. If the model can't be built, the frame's content is left as it
// was.
void GmMapBuildAnchorPointer (FrameId frame, const float point[2], const FrameRenderMsg & render) {
    FramePointF anchor;
    FrameMapPointBetween(&anchor, FrameGetParent(frame), { point[0], point[1] }, frame);
    const FrameRectF & c = render.client;
    const float x0 = c.x0 + 5, y0 = c.y0 + 4, x1 = c.x1 - 4, y1 = c.y1 + 3;
    const bool left = anchor.x < (x0 + x1) / 2, below = anchor.y < (y0 + y1) / 2;
    // farX and farY hold the edges on the anchor's side, nearX and nearY the opposite ones.
    const float nearX = left ? x1 : x0, farX = left ? x0 : x1;
    const float nearY = below ? y1 : y0, farY = below ? y0 : y1;
    const float v[4][3] = { { anchor.x, anchor.y, 0 }, { farX, farY, 0 }, { nearX, farY, 0 }, { farX, nearY, 0 } };
    const bool aboveOrBelow = anchor.y < y0 || anchor.y > y1;
    // An anchor above or below the box gets the whole horizontal edge as the triangle's base, any
    // other the vertical edge. For a box from (0, 0) to (100, 60) and an anchor at (20, -30), the
    // base runs from (0, 0) to (100, 0).
    const uint16_t indices[3] = { 0, (uint16_t)(aboveOrBelow ? 2 : 1), (uint16_t)(aboveOrBelow ? 1 : 3) };
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION, v, 3, indices, 0);
    HGrTexture texture = GrBuildSolidTexture(POINTER_COLOR);
    const uint32_t op = 7, arg = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0, 0);
    GrTextureDestroy(texture);
    GrGeosetHandle * g = geoset;
    GrMaterialHandle * m = material;
    HGrModel model = geoset && material ? GrModelCreate(1, &g, &m, nullptr, nullptr) : nullptr;
    if (geoset)
        HandleClose((HHandle)geoset);
    GrMaterialDestroy(material);
    if (!model)
        return;
    GrModelHandle * models[1] = { model };
    FrameContentSetModels(frame, 1, models, 1);
    HandleClose((HHandle)model);
}

namespace {

void CustomDraw (GmMapWindow * w) {
    for (unsigned i = 0; i < w->layers.Count(); ++i)
        w->layers[i]->Draw();
    // A second pass over all layers puts what they draw here above the ordinary drawing of every
    // layer, including those added later.
    for (unsigned i = 0; i < w->layers.Count(); ++i)
        w->layers[i]->DrawOver();
    // Returning before the pushes below keeps the transform stacks balanced.
    if (!w->arrow || w->camera->MapRectEmpty())
        return;
    float size[2], centre[2];
    w->camera->Visible(size, centre);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Brings the visible centre to the middle of the projection. With centre (100, 50) and size
    // (200, 100) the shift is (0, 100), so the centre, drawn at (100, -50), lands on (100, 50).
    GrTransformTranslate(GR_TRANSFORM_VIEW, { size[0] / 2 - centre[0], centre[1] + size[1] / 2, 0 });
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, { 0, 0, size[0], size[1] }, 1);
    GrModelSetFrustum(w->arrow);
    GrDeviceDrawModels(nullptr, 1, &w->arrow, 0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

} // namespace

//============================================================================
// Camera
//============================================================================
CMapCamera::CMapCamera (FrameId frame) : m_frame(frame) {}

// The base camera shows exactly what Visible computed; the fitted camera overrides this to correct
// for the screen's edge.
void CMapCamera::Adjust (float[2], float[2]) {}

float CMapCamera::Zoom () const {
    return GmContextGet()->mapZoom;
}

void CMapCamera::SetTarget (const float point[2], bool snap) {
    // The limit applies to the centre of the view, not its edges, so near a border the window can
    // still show area outside the bounds.
    const float x = std::min(std::max(point[0], (float)m_bounds[0]), (float)m_bounds[2]);
    const float y = std::min(std::max(point[1], (float)m_bounds[1]), (float)m_bounds[3]);
    m_follow.target = { x, y };
    // Without snap only the target changes, and the damping in Update brings the value there.
    // Clearing the velocity stops an earlier glide from carrying on after a snap.
    if (snap) {
        m_follow.value = m_follow.target;
        m_follow.velocity = { 0, 0 };
    }
}

void CMapCamera::Visible (float size[2], float centre[2]) {
    const float z = Zoom();
    size[0] = m_size[0] / z;
    size[1] = m_size[1] / z;
    centre[0] = m_follow.value.x;
    centre[1] = m_follow.value.y;
    Adjust(size, centre);
}

// Takes normalized coordinates, with 0 at the frame's middle and 1 at its right or upper edge. At
// width 400 and zoom 2, x = 1 lies 100 view units right of the centre. The y sign flips because
// view y grows downwards.
void CMapCamera::FrameToView (float out[2], float nx, float ny) const {
    const float z = Zoom();
    out[0] = nx * (m_size[0] / z) / 2 + m_follow.value.x;
    out[1] = -ny * (m_size[1] / z) / 2 + m_follow.value.y;
}

void CMapCamera::MapToView (float out[2], const MapPoint & point) const {
    GmMapPointToView(out, m_mapRect, point);
}

void CMapCamera::ViewToMap (MapPoint * out, const float view[2]) const {
    GmMapViewToPoint(out, m_mapRect, view);
}

// Ignores both arguments and stays on the middle of the bounds, so neither dragging nor following
// moves a fitted map.
void CMapCameraFitted::SetTarget (const float[2], bool) {
    m_follow.target = { (float)(m_bounds[0] + m_bounds[2]) / 2, (float)(m_bounds[1] + m_bounds[3]) / 2 };
    m_follow.value = m_follow.target;
    m_follow.velocity = { 0, 0 };
}

// A pop-up at the screen's edge keeps its map where the screen cut it off.
void CMapCameraFitted::Adjust (float size[2], float centre[2]) {
    FrameId root = m_frame;
    while (FrameId parent = FrameGetParent(root))
        root = parent;
    FrameSizeF frameSize;
    FrameGetSize(m_frame, &frameSize);
    FramePointF low, high;
    FrameMapPointBetween(&low, m_frame, { 0, 0 }, root);
    FrameMapPointBetween(&high, m_frame, { frameSize.w, frameSize.h }, root);
    const FrameRectF v = { low.x, low.y, high.x, high.y };
    const float oldW = size[0], oldH = size[1];
    const float oldX = centre[0];
    size[0] = v.x1 - v.x0;
    size[1] = v.y1 - v.y0;
    // This shift and the half step below together decide which side stays put. If the width drops
    // from 200 to 150 at the left screen edge, the centre moves by 50 and then -25, which keeps
    // the map's right edge in place. Away from that edge only the -25 applies and the left edge
    // stays.
    if (v.x0 < 1)
        centre[0] += oldW - size[0];
    // The same idea with y reversed: at the lower screen edge a loss of 50 moves the centre by -50
    // and then 25, which keeps the map's top in place.
    if (v.y0 < 1)
        centre[1] -= oldH - size[1];
    if (oldW > size[0])
        centre[0] += (size[0] - oldW) * (oldX > centre[0] ? -1.5f : 0.5f);
    if (oldH > size[1])
        centre[1] += (size[1] - oldH) * -0.5f;
}

//============================================================================
// Shared
//============================================================================
void GmMapFocusPoint (CMapCamera * camera, float out[2]) {
    const AgentId agent = AvGetFocusAgent();
    CharCliMarkerView marker;
    if (agent && AvValidate(agent)) {
        MathVec3 p;
        AvGetPosition(&p, agent);
        MapPoint point = {};
        point.x = p.x;
        point.y = p.y;
        camera->MapToView(camera->m_lastFocus, point);
    }
    else if (const uint32_t id = AvGetFocusMarker(); id && CharCliMarkerGet(id, &marker)) {
        MapPoint point = {};
        point.x = marker.x;
        point.y = marker.y;
        camera->MapToView(camera->m_lastFocus, point);
    }
    out[0] = camera->m_lastFocus[0];
    out[1] = camera->m_lastFocus[1];
}

#if defined(VD_TEST_BUILD)
GmMapWindow * GmMapWindowFindForTests (FrameId frame) {
    for (unsigned i = 0; i < s_windows.Count(); ++i)
        if (s_windows[i]->m_frameId == frame)
            return s_windows[i];
    return nullptr;
}
#endif

// Replaces the view and projection transforms without saving them, so a caller that needs the old
// ones must push them first and pop them afterwards.
void CMapLayer::SetUpDraw () {
    float size[2], centre[2];
    m_camera->Visible(size, centre);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, { size[0] / 2 - centre[0], centre[1] + size[1] / 2, 0 });
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, { 0, 0, size[0], size[1] }, 1);
}

//============================================================================
// The procedure
//============================================================================
GmMapWindow::~GmMapWindow () {
    if (arrow)
        HandleClose((HHandle)arrow);
    // The layers go before the camera because they were created with a pointer to it.
    for (unsigned i = 0; i < layers.Count(); ++i)
        delete layers[i];
    delete camera;
#if defined(VD_TEST_BUILD)
    for (unsigned i = 0; i < s_windows.Count(); ++i) {
        if (s_windows[i] == this) {
            s_windows.RemoveAt(i);
            break;
        }
    }
#endif
}

uint32_t GmMapWindow::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // Handled ahead of everything else, as the camera and layers don't exist until Create has run.
    if (hdr.msgId == FRAME_MSG_CREATE) {
        Create(this, hdr.styles);
        return FrameDefProc(hdr, data, result);
    }
    if (hdr.msgId >= FRAME_MSG_GAME && hdr.msgId < FRAME_MSG_STORE) {
        for (unsigned i = 0; i < layers.Count(); ++i)
            layers[i]->UiMessage(hdr.msgId, data);
        return 0;
    }
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER: {
            const uint32_t answer = FrameDefProc(hdr, data, result);
            // The default handling runs first, and the pointer is added only when the render
            // request includes the layer in bit 0 and the camera doesn't stand alone.
            const FrameRenderMsg * render = (const FrameRenderMsg *)data;
            if (render && (render->layers & 1) && !camera->StandsAlone())
                GmMapBuildAnchorPointer(m_frameId, anchor, *render);
            return answer;
        }
        case FRAME_MSG_BUTTON_DOWN:
            ButtonDown(this, *(const FrameMouseMsg *)data);
            return 0;
        case FRAME_MSG_DROP_QUERY: {
            const FrameDragMsg * drag = (const FrameDragMsg *)data;
            MapPoint point;
            if (drag->answer)
                *(uint32_t *)drag->answer = DropPoint(this, *drag, &point) ? 1 : 0;
            return 0;
        }
        case FRAME_MSG_DROP: {
            MapPoint point;
            // The drop checks its own position again instead of relying on an earlier query. The
            // parent receives the address of a local, so it must copy the point before the
            // notification returns.
            if (DropPoint(this, *(const FrameDragMsg *)data, &point))
                FrameNotifyParent(m_frameId, GM_MAP_WINDOW_NOTIFY_DROP, (uintptr_t)&point, 0);
            return 0;
        }
        case FRAME_MSG_MOUSE_MOVE:
            MouseMove(this, *(const FrameMouseMsg *)data);
            return 0;
        case FRAME_MSG_BUTTON_UP:
            // Releasing either button ends the drag, even if the other is still held.
            if (dragging) {
                dragging = 0;
                FrameClearCursor(m_frameId);
            }
            return 0;
        case FRAME_MSG_WHEEL: {
            // The delta travels in an unsigned field; the cast restores its sign so that turning
            // the wheel back lowers the zoom.
            const int32_t delta = (int32_t)((const FrameMouseMsg *)data)->button;
            SetZoom(this, GmContextGet()->mapZoom + (float)delta / WHEEL_PER_ZOOM);
            return 0;
        }
        case FRAME_MSG_CUSTOM_DRAW:
            CustomDraw(this);
            return 0;
        case FRAME_MSG_LAYOUT: {
            const float * size = (const float *)data;
            frameSize[0] = camera->m_size[0] = size[0];
            frameSize[1] = camera->m_size[1] = size[1];
            // Setting the same target again with snap ends any glide in progress, so the map
            // doesn't drift while the window is resized.
            const float target[2] = { camera->m_follow.target.x, camera->m_follow.target.y };
            camera->SetTarget(target, true);
            break;
        }
        case FRAME_MSG_BEFORE_DRAW: {
            const float t = data ? ((const FrameMsgBeforeDraw *)data)->elapsed : 0;
            // Capping the step at 1 keeps a long stall from reaching the damping and the layers as
            // one huge step; missing data counts as no time passed.
            Update(this, std::min(t, 1.0f));
            return 0;
        }
        case GM_MAP_WINDOW_MSG_ANCHOR: {
            const float * point = (const float *)data;
            anchor[0] = point[0];
            anchor[1] = point[1];
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Adds the normalized mouse style while the frame's class is being set up. FrameToView and the
// drag code depend on it, as they expect mouse positions relative to the frame's middle and not in
// pixels. True means the answer has been filled in.
bool GmMapNormalizedMousePre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    *((FrameMsgBaseClass *)data)->styles |= FRAME_STYLE_NORMALIZED_MOUSE;
    *answer = FrameDefProc(hdr, data, result);
    return true;
}

uint32_t GmMapWindowProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<GmMapWindow, GmMapNormalizedMousePre>(hdr, data, result);
}
