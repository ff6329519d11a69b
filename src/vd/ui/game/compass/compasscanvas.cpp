// Strokes and pings that party members draw on the compass, the polyline and the flag
// icons (compassint.h). Strokes travel as knots quantised to texels (96 map units) in
// messages of at most 16 knots; received knots appear 25 ms apart; every point fades
// out within five seconds and strokes are drawn as Catmull-Rom ribbons.
#include "vd/ui/game/compass/compassint.h"
#include <cmath>
#include <cstring>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"

namespace {

// Keeps the strokes, pings and flag icons of the compass in map units and projects them afresh at
// each Update, so they follow the moving and turning disc. Begin, AddPoint and End build the local
// stroke and queue its knots, which Send passes on in batches; AddRemote and DrawPolyline put
// their strokes into the same table. Update ages everything, drops what has faded and fills flat
// arrays of points, intensities and counts, from which BuildRibbons writes the vertex buffer.
// AddContent then hands the models to the frame. The arrays must stay in step with each other, as
// BuildRibbons walks them by the counts alone.
const uint32_t OWNER_LOCAL          = 0;
const uint32_t OWNER_POLYLINE       = 0xFFFFFFFF;
const uint32_t COLOR_STROKE         = 0xFFFFFFFF;
const uint32_t COLOR_POLYLINE       = 0xFFFFFF20;
const uint32_t COLOR_PING           = 0xFFFF0000;
// Used twice: the shortest time between two local knots, and the spacing at which received knots
// appear, so a stroke is replayed at about the speed it was drawn.
const unsigned KNOT_MS              = 25;
const unsigned SEND_MS              = 250;
const float    POINT_SECONDS        = 5;
const float    PING_SECONDS         = 3;
const float    HALF_WIDTH           = 1.92f;        // a ribbon 3.84 units wide
const float    PING_ICON_SCALE      = 19.2f;
// Ids 0 to 7 start in the free list and the counter takes over from 8, so this must equal the
// initial m_nextId.
const unsigned FIRST_COUNTER_ID     = 8;
const unsigned MAX_VERTICES         = 65536;        // 16-bit indices
const uint32_t ART_STROKE           = 50465;
const uint32_t ART_PING_ICON        = 50468;
const uint32_t ART_PING_RING        = 49225;
const uint32_t SOUND_PING           = 63533;
// The flag's sound: the ping's, a sound of the compass's own.
const uint32_t SOUND_FLAG           = 63533;
const unsigned LAYER_STROKES        = 4;
const unsigned LAYER_ICONS          = 8;
const uint32_t MODEL_LAYER          = 6;
const uint32_t FVF                  = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;

// Written straight into the vertex buffers, so the field order has to match FVF: position, colour,
// one texture coordinate pair.
struct Vertex { float x, y, z; uint32_t color; float u, v; };

// Replaces the colour's top byte. The clamp comes before the cast because converting a float
// outside the integer's range is undefined; NaN fails the first test and becomes 0.
uint32_t WithAlpha (uint32_t color, float alpha) {
    if (!(alpha > 0))
        alpha = 0;
    if (alpha > 255)
        alpha = 255;
    return (color & 0xFFFFFF) | (uint32_t)alpha << 24;
}

// The world transform is shared state, hence the identity first. The scale works about the model's
// own origin, so x and y stay in frame units.
void Place (HGrModel model, float x, float y, float scale) {
    if (!model)
        return;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, { x, y, 0 });
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
}

// Nothing here needs the sound later, so its handle is released at once.
void PlaySound (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    if (HSound sound = SndPlay(path, 0))
        HandleClose((HHandle)sound);
}

// Falls back to the second vector when the length is zero, infinite or NaN, where the division
// would spoil the vertices.
MathVec2 Normalised (const MathVec2 & v, const MathVec2 & otherwise) {
    const float len2 = v.x * v.x + v.y * v.y;
    if (!(len2 > 0) || !std::isfinite(len2))
        return otherwise;
    const float k = 1 / sqrtf(len2);
    return { v.x * k, v.y * k };
}

} // namespace

//============================================================================
// Life
//============================================================================
CCompassCanvas::CCompassCanvas (FrameId frame, const CompassRect & rect, HFrameImageList flagImages)
    : m_frame(frame), m_flagImages(flagImages), m_rect(rect) {
    m_strokes.Init(&Stroke::hash, &Stroke::key);
    // Adds 7 down to 0. Begin takes from the front and freed ids join the end, so the first
    // strokes get 7, 6, 5 and a just released id is reused as late as possible.
    for (uint32_t id = FIRST_COUNTER_ID; id-- > 0;)
        m_freeIds.Add(id);
    // Starting from now keeps the first Update from ageing things by the whole clock value.
    m_lastKnot = m_lastUpdate = TimeGetMs();
    m_dynaset = GrDynasetCreate(FVF, 0);
    HGrMaterial material = CompassMaterial(CompassArtTexture(ART_STROKE, 16), 4, 482, 4);
    // The model is built on the dynamic buffer itself, so BuildRibbons can refill the buffer
    // without making a new model.
    GrGeosetHandle * g = (GrGeosetHandle *)m_dynaset;
    GrMaterialHandle * m = material;
    m_strokeModel = m_dynaset && material ? GrModelCreate(1, &g, &m, nullptr, nullptr) : nullptr;
    GrMaterialDestroy(material);
    if (m_strokeModel)
        GrModelSetLayer(m_strokeModel, MODEL_LAYER);
    // The flags already placed.
    CharCliPoint party;
    CharCliGetQuestMarker(&party);
    if (std::isfinite(party.x) || std::isfinite(party.y))
        SetFlag(0, party.x, party.y, party.plane, false);
    unsigned cursor = 0, slot = 1;
    // slot advances for heroes without a flag too, since it is the hero's place in the table and
    // not a count of flags.
    for (const CharCliActiveHero * hero; slot < AI_COMMAND_FLAGS && (hero = CharCliHeroEnum(&cursor)); ++slot)
        if (std::isfinite(hero->movePoint.x) || std::isfinite(hero->movePoint.y))
            SetFlag(slot, hero->movePoint.x, hero->movePoint.y, hero->movePoint.plane, false);
}

// Closes the icons without AvFlagClear: the flags in the world view are not touched when the
// compass goes.
CCompassCanvas::~CCompassCanvas () {
    for (unsigned i = 0; i < AI_COMMAND_FLAGS; ++i)
        CompassCloseModel(&m_flags[i].model);
    for (unsigned i = 0; i < m_pings.Count(); ++i)
        ClosePing(&m_pings[i]);
    while (Stroke * s = m_strokes.Head()) {
        // The hash link lives inside the stroke, so it has to leave the table before it is
        // deleted.
        m_strokes.Remove(s);
        delete s;
    }
    CompassCloseModel(&m_strokeModel);
    if (m_dynaset)
        HandleClose((HHandle)m_dynaset);
    if (m_flagImages)
        FrameImageListDestroy(m_flagImages);
}

//============================================================================
// Strokes
//============================================================================
CompassKnot CCompassCanvas::Knot (float x, float y) const {
    return { MathRoundToInt(x / COMPASS_TEXEL), MathRoundToInt(y / COMPASS_TEXEL) };
}

CCompassCanvas::Stroke * CCompassCanvas::Find (uint32_t owner, uint32_t id) const {
    return m_strokes.FindU64((uint64_t)owner << 32 | id);
}

const CCompassCanvas::Stroke * CCompassCanvas::FindStroke (uint32_t owner, uint32_t id) const {
    return Find(owner, id);
}

// The pair of owner and id must not be in the table yet: AddRemote and DrawPolyline look first,
// and Begin takes an id no live local stroke holds.
CCompassCanvas::Stroke * CCompassCanvas::AddStroke (uint32_t owner, uint32_t id, uint32_t color) {
    Stroke * s = new Stroke();
    s->key = (uint64_t)owner << 32 | id;
    s->owner = owner;
    s->id = id;
    s->color = color;
    m_strokes.Add(s, HashU64(s->key));
    return s;
}

// Only local ids are recycled. Ids from the counter join the free list as well, so m_nextId grows
// only when every earlier id is in use.
void CCompassCanvas::RemoveStroke (Stroke * stroke) {
    if (stroke->owner == OWNER_LOCAL)
        m_freeIds.Add(stroke->id);
    m_strokes.Remove(stroke);
    delete stroke;
}

void CCompassCanvas::Begin (const float q[2]) {
    // Waiting knots are sent under m_currentId. A new stroke before Send has emptied the queue
    // would pass them off as its own, so the drag is ignored.
    if (m_pending.Count())
        return;
    if (m_freeIds.Count()) {
        m_currentId = m_freeIds[0];
        m_freeIds.RemoveAt(0);
    }
    else
        m_currentId = m_nextId++;
    Stroke * s = AddStroke(OWNER_LOCAL, m_currentId, COLOR_STROKE);
    float w[2];
    CompassToMap(m_rect, q, w);
    // Two points at the same place: the first stays as the start, the second is the loose end that
    // AddPoint moves with the pointer.
    s->points.Add({ 0, 0, w[0], w[1] });
    s->points.Add({ 0, 0, w[0], w[1] });
    m_lastKnot = TimeGetMs();
    m_drawing = true;
}

// Between knots only the loose end moves. A stroke whose points have all faded is gone from the
// table, and the rest of the drag then adds nothing.
void CCompassCanvas::AddPoint (const float q[2]) {
    Stroke * s = m_drawing ? Find(OWNER_LOCAL, m_currentId) : nullptr;
    if (!s)
        return;
    float w[2];
    CompassToMap(m_rect, q, w);
    const unsigned now = TimeGetMs();
    // The signed difference stays right when the millisecond clock wraps.
    if ((int)(now - m_lastKnot) > (int)KNOT_MS) {
        m_lastKnot = now;
        // The start is queued only once a second knot exists. A plain click therefore leaves a
        // single knot, which is how receivers tell a ping from a stroke.
        if (!m_pending.Count() && s->points.Count() == 2)
            m_pending.Add(Knot(s->points[0].x, s->points[0].y));
        s->points.Add({ 0, 0, w[0], w[1] });
        m_pending.Add(Knot(w[0], w[1]));
    }
    else
        s->points.Last() = { 0, 0, w[0], w[1] };
}

// The last position is queued whatever the time since the previous knot, so that receivers get the
// true end of the stroke.
void CCompassCanvas::End (const float q[2]) {
    Stroke * s = m_drawing ? Find(OWNER_LOCAL, m_currentId) : nullptr;
    m_drawing = false;
    if (!s)
        return;
    float w[2];
    CompassToMap(m_rect, q, w);
    s->points.Last() = { 0, 0, w[0], w[1] };
    m_pending.Add(Knot(w[0], w[1]));
    if (s->points.Count() <= 2 && m_pending.Count() == 1) {
        // A click: a ping here, and the one knot makes the others show it too.
        AddPing(w[0], w[1], COLOR_PING);
        // The queued knot still goes out under m_currentId, which Begin cannot change before it
        // has been sent.
        RemoveStroke(s);
    }
}

void CCompassCanvas::Send (unsigned elapsedMs) {
    if (m_countdown > elapsedMs) {
        m_countdown -= elapsedMs;
        return;
    }
    // Lateness is taken off the next wait to keep the average at 250 ms: with 100 left and 130
    // elapsed, the next wait is 220. After a delay of 250 or more the next update sends again.
    const unsigned over = elapsedMs - m_countdown;
    m_countdown = over < SEND_MS ? SEND_MS - over : 0;
    // At most 16 knots a message: a slow frame may leave more pending.
    for (unsigned first = 0; first < m_pending.Count(); first += COMPASS_MAX_SEND_KNOTS) {
        const unsigned count = std::min(m_pending.Count() - first, COMPASS_MAX_SEND_KNOTS);
        int16_t knots[COMPASS_MAX_SEND_KNOTS][2];
        for (unsigned i = 0; i < count; ++i) {
            // Knots travel as 16-bit values, so texel coordinates from -32768 to 32767 can be
            // carried.
            knots[i][0] = (int16_t)m_pending[first + i].x;
            knots[i][1] = (int16_t)m_pending[first + i].y;
        }
        CharCliCompassDraw(m_currentId, count, knots);
    }
    // The empty queue is also what lets Begin start the next stroke.
    m_pending.SetCount(0);
}

void CCompassCanvas::AddRemote (uint32_t drawer, uint32_t id, unsigned count, const CompassKnot knots[]) {
    // The two reserved owners are refused as drawers because their keys would meet those of the
    // local strokes or the polyline.
    if (count > COMPASS_MAX_SEND_KNOTS || drawer == OWNER_LOCAL || drawer == OWNER_POLYLINE || (count && !knots)) {
        LogMsgSrc(2, __FILE__, __LINE__, "Compass: a stroke of drawer %u with %u knots dropped", drawer, count);
        return;
    }
    Stroke * s = Find(drawer, id);
    if (!s) {
        // One knot without a known stroke is a click. For a known stroke a single knot is just its
        // continuation, for example the last of 17 knots split into 16 and 1.
        if (count == 1) {
            AddPing((float)knots[0].x * COMPASS_TEXEL, (float)knots[0].y * COMPASS_TEXEL, COLOR_PING);
            return;
        }
        if (!count)
            return;
        s = AddStroke(drawer, id, COLOR_STROKE);
    }
    const unsigned now = TimeGetMs();
    // Stamps lie in the future, 25 ms apart, so a full message of 16 unrolls over 400 ms. Ages
    // start now, not when the knot appears.
    for (unsigned i = 0; i < count; ++i)
        s->points.Add({ now + KNOT_MS * (i + 1), 0, (float)knots[i].x * COMPASS_TEXEL, (float)knots[i].y * COMPASS_TEXEL });
}

// There is one polyline at a time, and a new one replaces it. Its points are stamped now and show
// at once; with a count of 0 the empty stroke is removed by the next Update.
void CCompassCanvas::DrawPolyline (unsigned count, const float points[]) {
    if (Stroke * old = Find(OWNER_POLYLINE, OWNER_POLYLINE))
        RemoveStroke(old);
    Stroke * s = AddStroke(OWNER_POLYLINE, OWNER_POLYLINE, COLOR_POLYLINE);
    const unsigned now = TimeGetMs();
    for (unsigned i = 0; i < count; ++i)
        s->points.Add({ now, 0, points[2 * i], points[2 * i + 1] });
}

//============================================================================
// Pings
//============================================================================
void CCompassCanvas::AddPing (float x, float y, uint32_t color) {
    // Pings beyond the eighth are dropped, not queued, and a non-finite position never reaches the
    // transforms.
    if (m_pings.Count() >= COMPASS_MAX_PINGS || !std::isfinite(x) || !std::isfinite(y))
        return;
    Ping p = { 0, 0, color, nullptr, nullptr, x, y, 0 };
    p.icon = CompassQuadModel(ART_PING_ICON, 32, 4, 410, 0);
    HGrMaterial ring = CompassMaterial(CompassArtTexture(ART_PING_RING, 32), 4, 2458, 0);
    const float s = m_rect.Size();
    // The ring is a whole disc over the compass; its growth and position come from the texture
    // transform in UpdatePings, not from the geometry.
    p.ring = ring ? GrBuildDiscModel({ m_rect.Width() / 2, m_rect.Height() / 2, 0 }, COMPASS_DISC_RADIUS * s, 16,
        GR_BUILD_LAYOUT_UNIT, ring) : nullptr;
    GrMaterialDestroy(ring);
    if (p.ring) {
        GrModelSetLayer(p.ring, MODEL_LAYER);
        Place(p.ring, 0, m_rect.y0, 1);
    }
    m_pings.Add(p);
    if (FrameIsVisible(m_frame))
        PlaySound(SOUND_PING);
    // The frame's content lists the models of each ping, so it must be rebuilt for a new one to
    // show.
    FrameInvalidateContent(m_frame);
}

void CCompassCanvas::AddAgentPing (uint32_t agent) {
    const unsigned before = m_pings.Count();
    AddPing(0, 0, COLOR_PING);
    // AddPing may refuse, and then the last ping belongs to someone else. The position (0, 0) is
    // replaced by the agent's in UpdatePings before it is used.
    if (m_pings.Count() > before) {
        m_pings.Last().agent = agent;
        m_pings.Last().kind = 1;
    }
}

void CCompassCanvas::ClosePing (Ping * ping) {
    CompassCloseModel(&ping->icon);
    CompassCloseModel(&ping->ring);
}

void CCompassCanvas::UpdatePings (float seconds, const MathVec2 & pos, const MathVec2 & dir) {
    bool removed = false;
    for (unsigned i = 0; i < m_pings.Count();) {
        Ping & p = m_pings[i];
        p.age += seconds;
        // The agent is checked before its position is asked for further down; a ping ends with its
        // agent even before the three seconds are over.
        if (p.age > PING_SECONDS || (p.agent && !AvValidate(p.agent))) {
            ClosePing(&p);
            // The last ping fills the gap, so order is not kept, and i stays to handle the moved
            // one next.
            m_pings[i] = m_pings.Last();
            m_pings.Pop();
            removed = true;
            continue;
        }
        if (p.kind == 1) {
            MathVec3 at;
            AvGetPosition(&at, p.agent);
            p.x = at.x;
            p.y = at.y;
        }
        const float k = p.kind == 1 ? 2.0f : 1.0f;
        const float f = fmodf(p.age, 1);
        const float alpha = (float)(p.color >> 24);
        if (p.ring) {
            // Each second is one pulse with phase f. At age 1.5 f is 0.5, so an alpha of 255
            // becomes 191 and z is 0.2: the first pulse grows to 1, later ones only to 0.4.
            GrModelSetColor(p.ring, WithAlpha(p.color, floorf(alpha * (1 - f * f))));
            // The lower limit keeps k / z finite at the start of a pulse.
            const float z = std::max(p.age > 1 ? f * 0.4f : f, 0.001f);
            const float dx = p.x - pos.x, dy = p.y - pos.y;
            // The offset from the compass centre, across and along the view, as a fraction of the
            // range. Texture coordinates shift against the picture, hence the sign: north up, a
            // ping 2250 units to the east gives xo = -0.5 and a shift of -0.25, halved because the
            // texture spans two radii.
            const float xo = (dy * dir.x - dx * dir.y) / COMPASS_RANGE, yo = (dy * dir.y + dx * dir.x) / COMPASS_RANGE;
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, { 0.5f, 0.5f, 0 });
            GrTransformScale(GR_TRANSFORM_TEXTURE, k / z);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, { -0.5f, -0.5f, 0 });
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, { xo / 2, yo / 2, 0 });
            GrModelSetTextureTransform(p.ring, 0);
        }
        if (p.icon) {
            float c[2];
            // Clamped, so a ping out of range sits at the drawing radius and still shows its
            // direction.
            CompassToCompass(m_rect, pos, dir, p.x, p.y, COMPASS_DRAW_RADIUS, true, c);
            Place(p.icon, c[0], m_rect.y0 + c[1], PING_ICON_SCALE);
            // The icon keeps its full alpha for two seconds and fades in the third: at age 2.5 the
            // factor is 0.75.
            GrModelSetColor(p.icon, WithAlpha(p.color, floorf(alpha * (p.age > 2 ? 1 - f * f : 1))));
        }
        ++i;
    }
    if (removed)
        FrameInvalidateContent(m_frame);
}

//============================================================================
// Flag icons
//============================================================================
void CCompassCanvas::SetFlag (unsigned slot, float x, float y, uint32_t plane, bool onMarker) {
    ASSERT(slot < AI_COMMAND_FLAGS);
    Flag & flag = m_flags[slot];
    // The icon is made once and kept while the flag moves, so onMarker counts only when there is
    // no icon yet.
    if (!flag.model && m_flagImages) {
        FramePointF dims, corner;
        // Slots 0 to 3 have their own image and 4 to 7 share image 1; the marker variants follow
        // four further on. Slot 6 on a marker takes image 5.
        HGrMaterial material = FrameImageListGetImage(m_flagImages, (slot < 4 ? slot : 1) + (onMarker ? 4 : 0), &dims,
            &corner);
        const float u0 = corner.x, v0 = corner.y, u1 = corner.x + dims.x, v1 = corner.y + dims.y;
        const Vertex v[4] = {
            { -0.5f, 0.5f, 0, 0xFFFFFFFF, u0, v0 }, { 0.5f, 0.5f, 0, 0xFFFFFFFF, u1, v0 },
            { -0.5f, -0.5f, 0, 0xFFFFFFFF, u0, v1 }, { 0.5f, -0.5f, 0, 0xFFFFFFFF, u1, v1 },
        };
        const uint16_t indices[6] = { 0, 1, 2, 2, 1, 3 };
        HGrGeoset geoset = material ? GrGeosetCreate(4, FVF, v, 6, indices, 0) : nullptr;
        GrGeosetHandle * g = geoset;
        GrMaterialHandle * m = material;
        flag.model = geoset ? GrModelCreate(1, &g, &m, nullptr, nullptr) : nullptr;
        if (geoset)
            HandleClose((HHandle)geoset);
        GrMaterialDestroy(material);
        if (flag.model)
            GrModelSetLayer(flag.model, MODEL_LAYER);
    }
    PlaySound(SOUND_FLAG);
    flag.x = x;
    flag.y = y;
    // Set even when no icon could be made, so the flag in the world does not depend on the image
    // list.
    AvFlagSet(slot, { x, y, plane, 0 });
}

// Undoes both halves of SetFlag, the world flag and the icon. Unlike AddPing, neither of the two
// invalidates the frame's content.
void CCompassCanvas::ClearFlagIcon (unsigned slot) {
    ASSERT(slot < AI_COMMAND_FLAGS);
    AvFlagClear(slot);
    CompassCloseModel(&m_flags[slot].model);
}

void CCompassCanvas::UpdateFlags (const MathVec2 & pos, const MathVec2 & dir) {
    for (Flag & flag : m_flags) {
        if (!flag.model)
            continue;
        float c[2];
        // Flags are held at the disc's rim, a little further out than strokes and pings.
        CompassToCompass(m_rect, pos, dir, flag.x, flag.y, COMPASS_DISC_RADIUS, true, c);
        Place(flag.model, c[0], m_rect.y0 + c[1], 32 * m_rect.Size() / 256);
    }
}

//============================================================================
// The update
//============================================================================
void CCompassCanvas::Update (const MathVec2 & pos, const MathVec2 & dir) {
    const unsigned now = TimeGetMs();
    // A clock that seems to run backwards counts as no time, as the unsigned difference would be
    // huge and expire everything.
    const unsigned elapsed = (int)(now - m_lastUpdate) > 0 ? now - m_lastUpdate : 0;
    const float seconds = (float)elapsed / 1000;
    UpdatePings(seconds, pos, dir);
    UpdateFlags(pos, dir);
    Send(elapsed);
    m_lastUpdate = now;
    m_points.SetCount(0);
    m_intensities.SetCount(0);
    m_colors.SetCount(0);
    m_counts.SetCount(0);
    for (Stroke * s = m_strokes.Head(); s;) {
        // Taken before the body, because RemoveStroke may delete s.
        Stroke * next = m_strokes.Next(s);
        unsigned visible = 0;
        for (unsigned i = 0; i < s->points.Count();) {
            Point & p = s->points[i];
            p.age += seconds;
            if (p.age > POINT_SECONDS) {
                // i is not advanced after a removal, since the next point has moved into this
                // place.
                s->points.RemoveAt(i);
                continue;
            }
            float c[2];
            CompassToCompass(m_rect, pos, dir, p.x, p.y, COMPASS_DRAW_RADIUS, true, c);
            m_points.Add(c[0]);
            m_points.Add(c[1]);
            const int ahead = (int)(p.stamp - now);
            // Until its stamp a received point fades in over its last 25 ms: 10 ms ahead gives
            // 0.6, 50 ms ahead a negative value cut to 0 below. After that it falls with the
            // square of its age, to 0.75 at 2.5 seconds.
            float intensity = s->owner != OWNER_LOCAL && ahead > 0 ? 1 - (float)ahead / KNOT_MS
                : 1 - (p.age / POINT_SECONDS) * (p.age / POINT_SECONDS);
            m_intensities.Add(intensity > 0 ? intensity : 0);
            ++visible;
            ++i;
        }
        // One point makes no ribbon. Its entries are taken back, since without a count they would
        // shift the points of every later stroke.
        if (visible == 1) {
            m_points.SetCount(m_points.Count() - 2);
            m_intensities.Pop();
        }
        else if (visible >= 2) {
            m_colors.Add(s->color);
            m_counts.Add(visible);
        }
        if (!s->points.Count())
            RemoveStroke(s);
        s = next;
    }
    BuildRibbons();
}

// A stroke of k knots has k - 1 segments with three samples inside each, so 4k - 3 samples of two
// vertices and 24 (k - 1) indices. Two knots give 10 vertices and 24 indices.
void CCompassCanvas::BuildRibbons () {
    ASSERT(m_intensities.Count() * 2 == m_points.Count() && "m_intensities.Count() == m_points.Count()");
    // As many strokes as 16-bit indices reach.
    unsigned strokes = 0, points = 0;
    // Stops at the first stroke that would pass the limit; that one and those after it are not
    // drawn in this update.
    while (strokes < m_counts.Count() && (4 * (points + m_counts[strokes]) - 3 * (strokes + 1)) * 2 <= MAX_VERTICES)
        points += m_counts[strokes++];
    m_vertexCount = points ? (4 * points - 3 * strokes) * 2 : 0;
    if (!m_dynaset)
        return;
    // Empties the buffer, or the ribbons of the previous update would stay on screen.
    if (!m_vertexCount) {
        GrDynasetLockVertices(m_dynaset, 0);
        GrDynasetUnlockVertices(m_dynaset, { 0, 0, 0 }, { 0, 0, 0 });
        GrDynasetSetIndices(m_dynaset, 0, nullptr);
        return;
    }
    const unsigned indexCount = (points - strokes) * 24;
    Vertex * vb = (Vertex *)GrDynasetLockVertices(m_dynaset, m_vertexCount);
    const Vertex * vbTerm = vb + m_vertexCount;
    uint16_t * ib = GrDynasetLockIndices(m_dynaset, indexCount);
    const uint16_t * ibTerm = ib + indexCount;
    // base counts vertices over all strokes, as they share one buffer; first is where the stroke's
    // knots begin in the flat arrays.
    unsigned base = 0, first = 0;
    for (unsigned s = 0; s < strokes; ++s) {
        const unsigned k = m_counts[s];
        ASSERT(k >= 2 && "knotCount >= 2");
        const MathVec2 * p = (const MathVec2 *)(m_points.Ptr() + 2 * first);
        const float * intensity = m_intensities.Ptr() + first;
        MathVec2 prev = { 0, 0 };
        bool started = false;
        // Adds one cross-section: two vertices at right angles to the curve, joined to the
        // previous pair by two triangles.
        auto sample = [&] (const MathVec2 & at, const MathVec2 & tangent, float u, float level) {
            // Where knots coincide the tangent is zero and the previous direction is kept.
            MathVec2 t = Normalised(tangent, prev);
            // A tangent that turns back would swap left and right and twist the ribbon, so it is
            // reversed.
            if (t.x * prev.x + t.y * prev.y < 0)
                t = { -t.x, -t.y };
            prev = t;
            const float ox = -t.y * HALF_WIDTH, oy = t.x * HALF_WIDTH;
            const uint32_t color = WithAlpha(m_colors[s], floorf(level * 255));
            ASSERT(vb + 2 <= vbTerm && "vb < vbTerm");
            *vb++ = { at.x - ox, at.y - oy, 0, color, 0, u };
            *vb++ = { at.x + ox, at.y + oy, 0, color, 0.5f, u };
            // The first sample has no pair before it, which also keeps separate strokes from being
            // joined.
            if (started) {
                ASSERT(ib + 6 <= ibTerm && "ib < ibTerm");
                const uint16_t b = (uint16_t)(base - 2);
                const uint16_t idx[6] = { b, (uint16_t)(b + 2), (uint16_t)(b + 1), (uint16_t)(b + 1), (uint16_t)(b + 2),
                    (uint16_t)(b + 3) };
                memcpy(ib, idx, sizeof(idx));
                ib += 6;
            }
            started = true;
            base += 2;
        };
        for (unsigned i = 0; i < k; ++i) {
            const MathVec2 & p1 = p[i];
            // Missing neighbours at the ends are replaced by the nearest knot, so the curve still
            // starts and ends on the outer knots.
            const MathVec2 & p0 = i ? p[i - 1] : p1;
            const MathVec2 & p2 = i + 1 < k ? p[i + 1] : p1;
            const MathVec2 & p3 = i + 2 < k ? p[i + 2] : p2;
            MathVec2 a, b, c;
            CompassSplineCoeffs(p0, p1, p2, p3, &a, &b, &c);
            // The position along the stroke in the texture: 0 and 0.5 at the two end knots, 0.25
            // for all between.
            const float u = i == 0 ? 0 : i + 1 == k ? 0.5f : 0.25f;
            sample(p1, c, u, intensity[i]);
            if (i + 1 == k)
                break;
            // Only the inner quarters: t = 0 is the knot just sampled and t = 1 is the next one,
            // sampled in its own turn.
            for (float t : { 0.25f, 0.5f, 0.75f }) {
                const MathVec2 at = { ((a.x * t + b.x) * t + c.x) * t + p1.x, ((a.y * t + b.y) * t + c.y) * t + p1.y };
                // The derivative of the cubic above it.
                const MathVec2 tangent = { (3 * a.x * t + 2 * b.x) * t + c.x, (3 * a.y * t + 2 * b.y) * t + c.y };
                sample(at, tangent, 0.25f, intensity[i]);
            }
        }
        first += k;
    }
    // The locked sizes came from the formulas, so the loop must have filled them exactly; a change
    // to the number of samples has to change both.
    ASSERT(vb == vbTerm && ib == ibTerm);
    GrDynasetUnlockVertices(m_dynaset, { 0, 0, 0 }, { 256, 256, 256 });
    GrDynasetUnlockIndices(m_dynaset);
}

void CCompassCanvas::AddContent (FrameId frame) {
    if (m_strokeModel) {
        // The ribbon's points do not include the rectangle's y0, so the model is moved down by it
        // here.
        Place(m_strokeModel, 0, m_rect.y0, 1);
        CompassContentAdd(frame, m_strokeModel, LAYER_STROKES);
    }
    for (unsigned i = 0; i < m_pings.Count(); ++i) {
        CompassContentAdd(frame, m_pings[i].ring, LAYER_ICONS);
        CompassContentAdd(frame, m_pings[i].icon, LAYER_ICONS);
    }
    for (const Flag & flag : m_flags)
        CompassContentAdd(frame, flag.model, LAYER_ICONS);
}
