// The character client's markers on the compass (compassint.h): icons in 128 x 128
// atlas pages of 16, faded towards the centre and held on the rim beyond it.
#include "vd/ui/game/compass/compassint.h"
#include <cmath>
#include <cstring>
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "vd/char/charquest.h"
#include "vd/const/constcolor.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/map/map.h"

namespace {

// Marks an entry that Update() has not placed yet; HitTest() passes over positions that are not
// finite.
const float    INF                  = std::numeric_limits<float>::infinity();
const uint32_t NO_SLOT              = 0xFFFFFFFF;
const uint32_t FLAG_EVERYWHERE      = 0x1;
const uint32_t FLAG_COMPASS         = 0x2;
// The square of 12/256, so picking compares squared distances and needs no root. HitTest()
// measures in rectangle heights, Near() in COMPASS_UNIT.
const float    PICK_SQ              = 0.002197265625f;
// Distances from the centre in COMPASS_UNIT, 84/256 here and 26/256 below. Between them a marker
// that is not hovered has a constant alpha.
const float    FADE_OUTER           = 0.328125f;
const float    FADE_INNER           = 0.1015625f;
const unsigned LAYER_MARKERS        = 9;
const uint32_t FVF                  = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;

// The member order has to match FVF: position, colour, texture coordinates. At six 4-byte values a
// vertex is 24 bytes, which Update() relies on when it stores vertices as floats.
struct Vertex { float x, y, z; uint32_t color; float s, t; };

} // namespace

CCompassMarkers::CCompassMarkers (const CompassRect & rect) : m_rect(rect) {
    m_entries.Init(&Entry::hash, &Entry::id);
    if (MapIsCreated())
        MapGetRect(m_mapRect);
    const uint32_t mapId = MissionCliGetMapId();
    if (GmMapImageMode()) {
        // Negative extents are raised to 0 before the cast, since converting a negative float to
        // an unsigned type is undefined.
        m_texelRect[2] = (uint32_t)std::max(0.0f, floorf((m_mapRect[2] - m_mapRect[0]) / COMPASS_TEXEL));
        m_texelRect[3] = (uint32_t)std::max(0.0f, floorf((m_mapRect[3] - m_mapRect[1]) / COMPASS_TEXEL));
    }
    else if (mapId < MISSIONS) {
        const uint32_t * r = ConstMissionGetClientData(mapId).rect[MissionCliGetMap() ? 1 : 0];
        for (unsigned i = 0; i < 4; ++i)
            m_texelRect[i] = r[i];
    }
    // Picks up the markers that exist already; Add() handles each one just as it does a marker
    // added later.
    unsigned cursor = 0;
    CharCliMarkerView marker;
    while (CharCliMarkerEnum(&cursor, &marker))
        Add(marker.markerId);
}

CCompassMarkers::~CCompassMarkers () {
    // An entry leaves the table before it is deleted, so the table does not hold a dangling link
    // while the next head is fetched.
    while (Entry * e = m_entries.Head()) {
        m_entries.Remove(e);
        delete e;
    }
    for (unsigned i = 0; i < m_pages.Count(); ++i) {
        Page * page = m_pages[i];
        // The model goes first, as it was built from the page's geometry and texture.
        CompassCloseModel(&page->model);
        if (page->dynaset)
            HandleClose((HHandle)page->dynaset);
        GrTextureDestroy(page->texture);
        delete page;
    }
}

// The compass flag is required in any case. After that, FLAG_EVERYWHERE or image mode shows the
// marker without asking whether its place is explored.
bool CCompassMarkers::IsVisible (const CharCliMarkerView & m) const {
    if (!(m.param1 & FLAG_COMPASS))
        return false;
    if ((m.param1 & FLAG_EVERYWHERE) || GmMapImageMode())
        return true;
    const uint32_t * t = m_texelRect;
    // The region's first texel is the default when the region is empty. Otherwise the marker's
    // offset from the map's upper left corner is added to it, with y flipped because rows count
    // downwards.
    float texel[2] = { (float)t[0], (float)t[1] };
    if (t[0] < t[2] && t[1] < t[3]) {
        texel[0] = (m.x - m_mapRect[0]) / COMPASS_TEXEL + (float)t[0];
        texel[1] = (m_mapRect[3] - m.y) / COMPASS_TEXEL + (float)t[1];
    }
    // Without explored data every marker shows; a block outside the grid is unexplored.
    return GmMapIsCellExplored(texel);
}

// Serves new and changed markers alike: a known id keeps its entry and slot, while its visibility
// and icon are renewed.
void CCompassMarkers::Add (uint32_t markerId) {
    CharCliMarkerView marker;
    if (!CharCliMarkerGet(markerId, &marker))
        return;
    Entry * e = m_entries.FindU32(markerId);
    if (!e) {
        e = new Entry();
        e->id = markerId;
        e->visible = false;
        e->alpha = 0;
        e->slot = NO_SLOT;
        e->x = e->y = INF;
        m_entries.Add(e, HashU32(markerId));
    }
    e->visible = IsVisible(marker);
    // A flagged marker in unexplored ground goes on to get its slot and icon, so that RefreshAll()
    // only has to switch it visible later.
    if (!e->visible && !(marker.param1 & FLAG_COMPASS))
        return;
    if (e->slot == NO_SLOT) {
        e->slot = m_nextSlot++;
        // Slots are handed out in sequence and not reused, so at most one new page is needed at a
        // time. The page is added even if its model could not be made, which keeps the page index
        // equal to the slot number divided by the page size.
        if (e->slot / COMPASS_MARKER_PAGE >= m_pages.Count()) {
            Page * page = new Page();
            page->texture = GrTextureCreateBlank(GR_FORMAT_ARGB8888, { 128, 128 }, 0, 112);
            page->dynaset = GrDynasetCreate(FVF, 0);
            const uint32_t op = 7, arg = 482;
            HGrMaterial material = page->texture
                ? GrMaterialCreate(1, &page->texture, &op, &arg, nullptr, nullptr, 992, 11) : nullptr;
            GrGeosetHandle * g = (GrGeosetHandle *)page->dynaset;
            GrMaterialHandle * m = material;
            page->model = page->dynaset && material ? GrModelCreate(1, &g, &m, nullptr, nullptr) : nullptr;
            GrMaterialDestroy(material);
            if (page->model) {
                GrModelSetLayer(page->model, 6);
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                GrModelSetTransform(page->model, 0);
            }
            m_pages.Add(page);
        }
    }
    if (!marker.param2 || marker.param2 > FILE_ID_MAX)
        return;                                     // no icon: the slot stays blank
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(marker.param2, path);
    HGrTexture icon = GrTextureCreateFromFile(path, 112);
    if (!icon)
        return;
    // Only the icon loaded here is tinted, and before it is copied, so the atlas receives the
    // final colours and other markers' cells are unaffected.
    if (marker.kind) {
        float shift[CONST_COLOR_SHIFT_VALUES];
        ConstColorGetTeamColorShift(marker.kind, shift);
        GrTextureAdjustColor(icon, shift[0], shift[1], shift[2], shift[3], shift[4]);
    }
    const unsigned s = e->slot;
    // A page is a 4 x 4 grid of 32-texel cells. With 16 slots a page, slot 22 is on page 1 in
    // column 2, row 1, at texel (64, 32).
    GrTextureCopy(m_pages[s / COMPASS_MARKER_PAGE]->texture, { 32 * (s % 4), 32 * ((s / 4) % 4) }, icon, 0);
    GrTextureDestroyWhenDone(icon);
}

// Only visibility is worked out again; icons and slots stay as they are. A marker the client no
// longer returns keeps its last state.
void CCompassMarkers::RefreshAll () {
    CharCliMarkerView marker;
    for (Entry * e = m_entries.Head(); e; e = m_entries.Next(e))
        if (e->id && CharCliMarkerGet(e->id, &marker))
            e->visible = IsVisible(marker);
}

void CCompassMarkers::Update (const MathVec2 & pos, const MathVec2 & dir) {
    ASSERT(m_rect.Width() >= 0 && m_rect.Height() >= 0 && "MathRectIsValid(rect)");
    m_pos = pos;
    m_dir = dir;
    // a is half an icon's side: on a compass of size 256 it is 16, so an icon measures 32.
    const float size = m_rect.Size(), a = size * 16 / 256;
    CharCliMarkerView marker;
    for (Entry * e = m_entries.Head(); e; e = m_entries.Next(e)) {
        if (!e->visible || e->slot == NO_SLOT || !CharCliMarkerGet(e->id, &marker))
            continue;
        float ex = (marker.x - pos.x) / COMPASS_UNIT, fy = (marker.y - pos.y) / COMPASS_UNIT;
        const float g = sqrtf(ex * ex + fy * fy);
        // Beyond the rim the offset is shortened to the disc's radius and its direction kept. g is
        // then above zero, so the division is sound.
        if (g > COMPASS_DISC_RADIUS) {
            ex *= COMPASS_DISC_RADIUS / g;
            fy *= COMPASS_DISC_RADIUS / g;
        }
        // Alpha rises from 0 at the centre to 158 at FADE_INNER, stays at 159, climbs from 158 to
        // 191 between FADE_OUTER and the rim, and is 191 beyond. Halfway to FADE_INNER it is
        // floor(79.05) = 79. The hovered marker is tested first and stays fully opaque at any
        // distance.
        uint32_t alpha = 159;
        if (e->id == m_hovered)
            alpha = 255;
        else if (g > COMPASS_DISC_RADIUS)
            alpha = 191;
        else if (g > FADE_OUTER)
            alpha = (uint32_t)floorf((g - FADE_OUTER) / (COMPASS_DISC_RADIUS - FADE_OUTER) * 33.149994f + 158.1f);
        else if (g < FADE_INNER)
            alpha = (uint32_t)floorf(g * 158.1f / FADE_INNER);
        e->alpha = alpha;
        // Turns the offset so that dir points up. Facing (1, 0), a marker at ex = 0.25, fy = 0
        // gets 0.5 * size across and 0.75 * size up, straight above the centre.
        e->x = (ex * dir.y - fy * dir.x + 0.5f) * size;
        e->y = (ex * dir.x + fy * dir.y + 0.5f) * size + m_rect.y0;
        const unsigned s = e->slot;
        const float s0 = (float)(s % 4) * 0.25f, t0 = (float)((s / 4) % 4) * 0.25f, s1 = s0 + 0.25f, t1 = t0 + 0.25f;
        const uint32_t color = alpha << 24 | 0xFFFFFF;
        const Vertex v[4] = {
            { e->x - a, e->y + a, 0, color, s0, t0 }, { e->x + a, e->y + a, 0, color, s1, t0 },
            { e->x - a, e->y - a, 0, color, s0, t1 }, { e->x + a, e->y - a, 0, color, s1, t1 },
        };
        m_pages[s / COMPASS_MARKER_PAGE]->vertices.AddRange((const float *)v, (unsigned)(sizeof(v) / (sizeof(float))));
    }
    TArray<uint16_t> indices(96);
    for (unsigned i = 0; i < m_pages.Count(); ++i) {
        Page * page = m_pages[i];
        // Turns stored floats back into vertices: three markers are 72 floats, 288 bytes, 12
        // vertices.
        const unsigned count = page->vertices.Count() * (unsigned)sizeof(float) / (unsigned)sizeof(Vertex);
        if (page->dynaset) {
            // Pages without visible markers are locked as well, with a count of 0, so that icons
            // drawn last time disappear.
            void * out = GrDynasetLockVertices(page->dynaset, count);
            if (count)
                memcpy(out, page->vertices.Ptr(), page->vertices.Bytes());
            GrDynasetUnlockVertices(page->dynaset, { 0, 0, 0 }, { 256, 256, 256 });
            indices.SetCount(0);
            // Each group of four vertices becomes two triangles that share the edge between b + 1
            // and b + 2.
            for (uint16_t b = 0; b < count; b += 4) {
                const uint16_t quad[6] = { b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 1),
                    (uint16_t)(b + 3) };
                indices.AddRange(quad, 6);
            }
            GrDynasetSetIndices(page->dynaset, indices.Count(), indices.Ptr());
        }
        // Emptied even if the page has no dynaset; otherwise the next Update() would append to old
        // vertices.
        page->vertices.SetCount(0);
    }
}

void CCompassMarkers::AddContent (FrameId frame) {
    for (unsigned i = 0; i < m_pages.Count(); ++i)
        CompassContentAdd(frame, m_pages[i]->model, LAYER_MARKERS);
}

// Compares q with the positions stored by the last Update(), so it finds markers where they were
// drawn, including those held on the rim. Returns 0 if none is close enough, and point is then
// left unwritten.
uint32_t CCompassMarkers::HitTest (const float q[2], float point[2]) const {
    const float h = m_rect.Height();
    if (!(h > 0))
        return 0;
    float best = PICK_SQ;
    uint32_t found = 0;
    CharCliMarkerView marker;
    for (const Entry * e = m_entries.Head(); e; e = m_entries.Next(e)) {
        if (!e->visible || !std::isfinite(e->x) || !CharCliMarkerGet(e->id, &marker))
            continue;
        // Dividing by the height squared makes the reach scale with the compass. At height 256, 10
        // units away gives 100 / 65536, about 0.0015, a hit; exactly 12 gives PICK_SQ itself and
        // misses.
        const float d = ((e->x - q[0]) * (e->x - q[0]) + (e->y - q[1]) * (e->y - q[1])) / (h * h);
        if (d < best) {
            best = d;
            found = e->id;
            if (point) {
                point[0] = e->x;
                point[1] = e->y;
            }
        }
    }
    return found;
}

// Works in map coordinates from the markers' current positions, so it does not depend on an
// earlier Update().
uint32_t CCompassMarkers::Near (float x, float y) const {
    float best = PICK_SQ;
    uint32_t found = 0;
    CharCliMarkerView marker;
    for (const Entry * e = m_entries.Head(); e; e = m_entries.Next(e)) {
        if (!e->visible || !CharCliMarkerGet(e->id, &marker))
            continue;
        const float ex = (x - marker.x) / COMPASS_UNIT, fy = (y - marker.y) / COMPASS_UNIT;
        const float d = ex * ex + fy * fy;
        // Unlike HitTest(), a marker exactly at the limit counts, and of two equally near ones the
        // later in the table wins.
        if (d <= best) {
            best = d;
            found = e->id;
        }
    }
    return found;
}
