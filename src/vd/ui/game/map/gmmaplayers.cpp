// The map window's layers (gmmaplocal.h): the world-map picture, the map's own image,
// the hero and party flags, the markers and the observers' agent dots.
#include "vd/ui/game/map/gmmaplocal.h"
#include <cmath>
#include <cstring>
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/const/constcolor.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/uitip.h"
#include "vd/ui/uimsg.h"

namespace {

// Stands for "no position": Place stores it but builds no model for a coordinate that is not
// finite, so such a flag is simply not drawn.
const float INF = std::numeric_limits<float>::infinity();
// Half the side of the square revealed around the focus point, in view units. 5000 / 52.083332 =
// 96, so one view unit spans 96 map units.
const float REVEAL_HALF = 52.083332f;       // 5000 map units
const uint32_t ART_MARKER_FOCUS = 191421;
const uint32_t ART_DOTS = 50465;
const uint32_t ART_DOT_FOCUS = 50466;
const uint32_t ART_FLAGS = 256682;
const uint32_t LAYER_OVER = 6;
// Kept squared so that Place can compare it with dx * dx + dy * dy without a square root.
const float NEAR_FLAG_SQ = 147456;          // 384 map units

// The field order must match GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, the format
// passed with these vertices. CMapLayerMarkers also copies them as six 4-byte values each, so a
// new field would break its counts.
struct ColorVertex { float x, y, z; uint32_t color; float u, v; };
struct TexVertex { float x, y, z, u, v; };

// Takes over both arguments: the geoset handle is closed and the material destroyed whether or not
// a model results, so callers can pass freshly created ones inline and must not use them
// afterwards. The result is null if either argument is null.
HGrModel Model (HGrGeoset geoset, HGrMaterial material) {
    GrGeosetHandle * g = geoset;
    GrMaterialHandle * m = material;
    HGrModel model = geoset && material ? GrModelCreate(1, &g, &m, nullptr, nullptr) : nullptr;
    if (geoset)
        HandleClose((HHandle)geoset);
    GrMaterialDestroy(material);
    if (model)
        GrModelSetLayer(model, LAYER_OVER);
    return model;
}

// Takes a pointer so that it can clear the caller's handle. A second call then does nothing, which
// lets the rebuild paths and the destructors share it.
void Close (HGrModel * model) {
    if (*model)
        HandleClose((HHandle)*model);
    *model = nullptr;
}

// Fills a square of side 2h centred on (x, y) in the order top left, top right, bottom left,
// bottom right, which QuadIndices relies on. Drawn y grows upwards while v grows downwards, so v0
// goes with y + h.
void Quad (ColorVertex v[4], float x, float y, float h, uint32_t color, float u0, float v0, float u1, float v1) {
    v[0] = { x - h, y + h, 0, color, u0, v0 };
    v[1] = { x + h, y + h, 0, color, u1, v0 };
    v[2] = { x - h, y - h, 0, color, u0, v1 };
    v[3] = { x + h, y - h, 0, color, u1, v1 };
}

// Makes two triangles for each four vertices written by Quad. Quad 1, for example, gives 4, 5, 6
// and 6, 5, 7. The indices are 16 bits wide, so one geoset can address at most 16384 quads. Zero
// quads give an empty array.
TArray<uint16_t> QuadIndices (unsigned quads) {
    TArray<uint16_t> indices(quads * 6 + 1);
    for (unsigned q = 0; q < quads; ++q) {
        const uint16_t k = (uint16_t)(q * 4);
        const uint16_t six[6] = { k, (uint16_t)(k + 1), (uint16_t)(k + 2), (uint16_t)(k + 2), (uint16_t)(k + 1),
                                  (uint16_t)(k + 3) };
        indices.AddRange(six, 6);
    }
    return indices;
}

// Meant for models built around the origin: (x, y) becomes the centre and scale sets the size. It
// overwrites the shared world transform, hence the identity first. Callers pass the view's y
// negated, because view y grows downwards and drawn y upwards.
void PlaceAt (HGrModel model, float x, float y, float scale) {
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, { x, y, 0 });
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
}

// Accepts null, so layers can pass models that were never built or could not be. The layers' own
// Draw methods hide this function, which is why they call it as ::Draw.
void Draw (HGrModel model) {
    if (!model)
        return;
    GrModelSetFrustum(model);
    GrDeviceDrawModels(nullptr, 1, &model, 0);
}

// Sets the tip for a non-empty name and otherwise clears it. The caller's shown flag records
// whether that layer put a tip up; without it, a layer with nothing under the mouse would clear a
// tip set by another layer on the same frame.
void ShowTip (FrameId frame, const wchar_t * name, const FrameMouseMsg & mouse, const float size[2], bool * shown) {
    if (name && name[0]) {
        FrameSetTip(frame, 0, UiTipProc, name, 0);
        // Mouse coordinates of -1..1 are mapped to 0..size, then shifted 32 to the side and up by
        // the full height plus 32. With a size of 800 x 600 and the mouse at (0, 0) the offset is
        // (432, -332).
        const FramePointF offset = { (mouse.x + 1) / 2 * size[0] + 32, (mouse.y + 1) / 2 * size[1] - size[1] - 32 };
        FrameSetTipOptions(frame, 10, 10, &offset);
        *shown = true;
    }
    else if (*shown) {
        FrameClearTip(frame);
        *shown = false;
    }
}

//============================================================================
// The world-map picture
//============================================================================
class CMapLayerView : public CMapLayer {
public:
    // Sets up the view for the current map, and takes the active quest straight away because the
    // quest messages only report later changes.
    CMapLayerView (GmMapWindow * window, CMapCamera * camera) : CMapLayer(window, camera) {
        m_view.Init(camera->m_world, false);
        m_view.SetLocalMapRect(camera->m_mapRect);
        const uint32_t * b = camera->m_bounds;
        m_view.SetBounds((float)b[0], (float)b[1], (float)b[2], (float)b[3]);
        const uint32_t mapId = MissionCliGetMapId();
        // The id is checked against MISSIONS before the table is read; an id out of range gets no
        // flags.
        const uint32_t flags = mapId < MISSIONS ? ConstMissionGetClientData(mapId).flags : 0;
        m_view.SetTrail(GmMapShowsTrail(MissionCliGetMap(), flags));
        m_view.SetVisibility(1);
        m_view.SetTransparency(1);
        uint32_t quest = 0;
        CharCliPoint marker;
        if (CharCliQuestGetActive(&quest, &marker, nullptr))
            SetQuest(quest, marker.x, marker.y);
    }
    ~CMapLayerView () override { m_view.Destroy(); }
    // Passes the camera's current rectangle and focus point to the view before animating it, so
    // the animation step works with this update's position.
    void Update (float t) override {
        float size[2], centre[2];
        m_camera->Visible(size, centre);
        // Turns centre and size into minimum and maximum corners: centre (100, 50) with size (40,
        // 20) gives 80, 40, 120, 60.
        const float r[4] = { centre[0] - size[0] / 2, centre[1] - size[1] / 2, centre[0] + size[0] / 2, centre[1] + size[1] / 2 };
        m_view.SetVisibleRect(r);
        m_view.SetViewRect(r);
        float focus[2];
        GmMapFocusPoint(m_camera, focus);
        m_view.SetFocus(focus);
        m_view.Animate(t);
    }
    void UiMessage (uint32_t msg, const void * data) override {
        switch (msg) {
            // Reveals a square of about 104 view units a side around the focus point, rather than
            // looking up which cells were marked.
            case CHAR_UI_MSG_EXPLORED_MARKED: {
                float p[2];
                GmMapFocusPoint(m_camera, p);
                const float r[4] = { p[0] - REVEAL_HALF, p[1] - REVEAL_HALF, p[0] + REVEAL_HALF, p[1] + REVEAL_HALF };
                m_view.RevealRect(r);
                break;
            }
            case GUILD_UI_MSG_LOCATIONS:
                m_view.RebuildFrontier();
                break;
            // These four messages share one handler, so all of them must carry the same data: the
            // quest id followed by the marker's x and y.
            case CHAR_UI_MSG_QUEST_ADDED:
            case CHAR_UI_MSG_QUEST_MARKER:
            case CHAR_UI_MSG_QUEST_ACTIVATED:
            case CHAR_UI_MSG_QUEST_MARKED: {
                if (!data)
                    break;
                // Words 1 and 2 hold the bits of floats, so they are copied with memcpy rather
                // than converted as integers.
                const uint32_t * words = (const uint32_t *)data;
                float x, y;
                memcpy(&x, words + 1, 4);
                memcpy(&y, words + 2, 4);
                uint32_t active = 0;
                // Another quest's marker must not replace the active one. If no quest is active,
                // the quest in the message is shown.
                if (!CharCliQuestGetActive(&active, nullptr, nullptr) || active == words[0])
                    SetQuest(words[0], x, y);
                break;
            }
            case CHAR_UI_MSG_QUEST_REMOVED:
                // Here the data points to the quest id alone. Removing a quest other than the one
                // shown leaves the marker in place.
                if (data && *(const uint32_t *)data == m_view.Quest())
                    m_view.ClearQuest();
                break;
            case CHAR_UI_MSG_QUEST_CLEARED:
                m_view.ClearQuest();
                break;
            default:
                break;
        }
    }
    void Draw () override { m_view.Draw(); }
    // The quest marker is left out of Draw and has its own pass here.
    void DrawOver () override { m_view.DrawQuestMarker(); }
private:
    // Takes map units and hands the view its own units. An x that is not finite means the quest
    // has no place on the map: the quest is still set, but without a point.
    void SetQuest (uint32_t quest, float x, float y) {
        if (!std::isfinite(x)) {
            m_view.SetQuest(quest, nullptr, nullptr);
            return;
        }
        MapPoint p = {};
        p.x = x;
        p.y = y;
        float v[2];
        m_camera->MapToView(v, p);
        m_view.SetQuest(quest, nullptr, v);
    }
    CMapView m_view;
};

//============================================================================
// The map's own image
//============================================================================
class CMapLayerImage : public CMapLayer {
public:
    // Reads the map's image, cuts it into tiles, makes one texture and material per tile and joins
    // them in one model. Each early return leaves m_image null, and Draw then skips it.
    CMapLayerImage (GmMapWindow * window, CMapCamera * camera) : CMapLayer(window, camera) {
        const uint32_t mapId = MissionCliGetMapId();
        const uint32_t fileId = mapId < MISSIONS ? ConstMissionGetClientData(mapId).fileId : 0;
        // An observer's map without an image of its own shows none.
        if (!fileId)
            return;
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(fileId, path);
        void ** bits = nullptr;
        EGrFormat format;
        Coord2u dims;
        if (!GrImageReadFile(path, &bits, nullptr, &format, &dims, nullptr))
            return;
        unsigned tilesX = 0, tilesY = 0;
        TArray<uint8_t> tiles;
        // Only bits[0] of the loaded image is used. The tiles are copies, so the image can be
        // freed right after this call, and it has to be freed on the failure path too.
        if (!GmMapCutImageTiles(format, dims, bits[0], &tilesX, &tilesY, &tiles)) {
            LogMsgSrc(2, __FILE__, __LINE__, "Map %u's image %u is not DXT1: not shown", mapId, fileId);
            GrImageFree(bits);
            return;
        }
        GrImageFree(bits);
        // DXT1 takes half a byte per pixel. This must equal the tile size used by
        // GmMapCutImageTiles: (T / 4) * (T / 4) * 8 = T * T / 2.
        const unsigned tileBytes = GM_MAP_IMAGE_TILE * GM_MAP_IMAGE_TILE / 2;
        TArray<HGrMaterial> materials(tilesX * tilesY);
        // Tiles are stored row by row, and the materials are added in that same order.
        for (unsigned t = 0; t < tilesX * tilesY; ++t) {
            void * level = tiles.Ptr() + t * tileBytes;
            HGrTexture texture = GrTextureCreate(&level, GR_FORMAT_DXT1, { GM_MAP_IMAGE_TILE, GM_MAP_IMAGE_TILE }, 1,
                GR_TEXTURE_SINGLE_LEVEL);
            materials.Add(GmMapLayerMaterial(texture, 7, 410));
        }
        // One unit per image pixel, with the image's top left corner at the origin and its rows
        // running down into negative y. For 3 x 2 tiles of side T this is 0, -2T, 3T, 0. Whole
        // tiles are covered, including the padding of the last column and row.
        const float rect[4] = { 0, -(float)(tilesY * GM_MAP_IMAGE_TILE), (float)(tilesX * GM_MAP_IMAGE_TILE), 0 };
        const uint32_t counts[2] = { tilesX, tilesY };
        m_image = GmMapBuildTiledModel(rect, counts, GM_MAP_IMAGE_TILE, false, materials.Ptr());
    }
    ~CMapLayerImage () override {
        Close(&m_image);
        Close(&m_fade);
    }
    // Rebuilds the edge fade only when the visible rectangle leaves the one it was last built for.
    // Panning or zooming within that rectangle keeps the old model.
    void Update (float) override {
        float size[2], c[2];
        m_camera->Visible(size, c);
        // The same corners as the camera's rectangle but with y negated, so minimum and maximum
        // change places: centre y 50 with height 20 becomes -60..-40.
        const float r[4] = { c[0] - size[0] / 2, -c[1] - size[1] / 2, c[0] + size[0] / 2, size[1] / 2 - c[1] };
        // While there is no fade model the stored rectangle is not trusted, so the zeros m_last
        // starts with do no harm.
        const bool inside = m_fade && r[0] >= m_last[0] && r[1] >= m_last[1] && r[2] <= m_last[2] && r[3] <= m_last[3];
        if (inside)
            return;
        memcpy(m_last, r, sizeof(m_last));
        Close(&m_fade);
        const uint32_t * b = m_camera->m_bounds;
        // The bounds hold minimum x, minimum y, maximum x, maximum y. Negating y makes the old
        // maximum the new minimum.
        const float inner[4] = { (float)b[0], -(float)b[3], (float)b[2], -(float)b[1] };
        m_fade = GmMapBuildEdgeFade(inner, 32, r);
    }
    // The fade comes after the image so that it lies over the image's edges.
    void Draw () override {
        SetUpDraw();
        ::Draw(m_image);
        ::Draw(m_fade);
    }
    bool HasImage () const { return m_image != nullptr; }
private:
    float    m_last[4] = {};
    HGrModel m_fade = nullptr;
    HGrModel m_image = nullptr;
};

//============================================================================
// Hero and party flags
//============================================================================
const unsigned FLAGS = 4;

// Slot 0 is the party's flag and slots 1 to 3 belong to heroes in the order CharCliHeroEnum
// returns them. m_points keeps the map positions, so that a flag can be placed again without
// asking for them.
class CMapLayerHeroFlags : public CMapLayer {
public:
    CMapLayerHeroFlags (GmMapWindow * window, CMapCamera * camera) : CMapLayer(window, camera) {
        CharCliPoint party;
        CharCliGetQuestMarker(&party);
        Place(0, party.x, party.y);
        unsigned cursor = 0;
        for (unsigned i = 1; i < FLAGS; ++i) {
            const CharCliActiveHero * hero = CharCliHeroEnum(&cursor);
            // When there are fewer than three heroes, the remaining slots get INF and stay empty.
            Place(i, hero ? hero->movePoint.x : INF, hero ? hero->movePoint.y : INF);
        }
    }
    ~CMapLayerHeroFlags () override {
        for (HGrModel & model : m_models)
            Close(&model);
    }
    void UiMessage (uint32_t msg, const void * data) override {
        if (!data)
            return;
        if (msg == CHAR_UI_MSG_QUEST_FOCUS) {
            const CharCliPoint * p = (const CharCliPoint *)data;
            Place(0, p->x, p->y);
        }
        else if (msg == CHAR_UI_MSG_HERO_MOVE_POINT) {
            const CharCliHeroMovePoint * m = (const CharCliHeroMovePoint *)data;
            // Finds the hero's slot by counting through the same enumeration the constructor used;
            // the two must agree on the order or a move would shift another hero's flag.
            unsigned i = 1, cursor = 0;
            const CharCliActiveHero * hero;
            while ((hero = CharCliHeroEnum(&cursor)) && hero->agent != m->agent)
                ++i;
            // Only three heroes have a flag, so a fourth or later one is ignored.
            if (CharCliHeroGetCount() && i >= FLAGS)
                return;
            // Reached only when the hero count is zero although the enumeration ran past the last
            // slot; slot 1 is used then, which keeps the index inside the arrays.
            if (i >= FLAGS)
                i = 1;
            Place(i, m->x, m->y);
        }
    }
    // The scale of 1 / zoom is fixed in each model's transform when it is placed, so a new zoom
    // needs every flag placed again. Empty slots hold INF and stay empty.
    void ZoomChanged () override {
        for (unsigned i = 0; i < FLAGS; ++i)
            Place(i, m_points[2 * i], m_points[2 * i + 1]);
    }
    void Draw () override {
        SetUpDraw();
        for (HGrModel model : m_models)
            ::Draw(model);
    }
    // Four x, y pairs in map units, indexed by slot; a pair of INF means no flag. The array
    // belongs to the layer.
    const float * Points () const { return m_points; }
private:
    // Stores the position, drops the old model and builds a new one if the position is finite.
    // Storing comes first, so that a flag taken away is remembered as INF and ZoomChanged does not
    // bring it back.
    void Place (unsigned i, float x, float y) {
        m_points[2 * i] = x;
        m_points[2 * i + 1] = y;
        Close(&m_models[i]);
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        // A flag close to a visible marker uses other art. Distance is measured in map units, so
        // zoom does not affect it: a marker 300 and 200 away gives 130000 and counts as near,
        // while 300 and 240 gives 147600 and does not. The search ends at the first near marker.
        bool nearMarker = false;
        unsigned cursor = 0;
        CharCliMarkerView marker;
        while (!nearMarker && CharCliMarkerEnum(&cursor, &marker)) {
            const float view[2] = { 0, 0 };
            MapPoint mp = {};
            mp.x = marker.x;
            mp.y = marker.y;
            float v[2];
            m_camera->MapToView(v, mp);
            // The same test as CMapLayerMarkers::Visible; the two must stay in step, or a flag
            // would react to a marker the player cannot see.
            const bool visible = (marker.param1 & 1) || GmMapImageMode() || GmMapIsCellExplored(v);
            (void)view;
            const float dx = marker.x - x, dy = marker.y - y;
            nearMarker = visible && dx * dx + dy * dy < NEAR_FLAG_SQ;
        }
        // The art has four columns, one per slot, and two rows, the lower one for flags near a
        // marker. Slot 2 near a marker uses u 0.5 to 0.75 and v 0.5 to 1.
        const float u0 = (float)i / 4, v0 = nearMarker ? 0.5f : 0;
        ColorVertex v[4];
        Quad(v, 0, 0, 16, 0xFFFFFFFF, u0, v0, u0 + 0.25f, v0 + 0.5f);
        const TArray<uint16_t> indices = QuadIndices(1);
        m_models[i] = Model(GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, v, 6, indices.Ptr(), 0),
            GmMapLayerMaterial(GmMapArtTexture(ART_FLAGS, 0), 7, 402));
        if (!m_models[i])
            return;
        MapPoint p = {};
        p.x = x;
        p.y = y;
        float view[2];
        m_camera->MapToView(view, p);
        // Dividing by the zoom cancels the camera's magnification, so flags keep their size on
        // screen.
        PlaceAt(m_models[i], view[0], -view[1], 1 / m_camera->Zoom());
    }
    HGrModel m_models[FLAGS] = {};
    float    m_points[FLAGS * 2] = { INF, INF, INF, INF, INF, INF, INF, INF };
};

//============================================================================
// Markers
//============================================================================
class CMapLayerMarkers : public CMapLayer {
public:
    // Gives every marker a slot in a shared texture atlas. The table must be initialised before
    // the first AddOrRefresh. The model itself is not built here: adding a marker sets the rebuild
    // flag and the first Update does the work.
    CMapLayerMarkers (GmMapWindow * window, CMapCamera * camera) : CMapLayer(window, camera) {
        m_state.slots.Init(&GmMapMarkerSlot::hash, &GmMapMarkerSlot::markerId);
        m_focus = Model(BuildUnit(), GmMapLayerMaterial(GmMapArtTexture(ART_MARKER_FOCUS, 32), 4, 0));
        unsigned cursor = 0;
        CharCliMarkerView marker;
        while (CharCliMarkerEnum(&cursor, &marker))
            AddOrRefresh(marker.markerId);
        FrameSubscribeMsg(window->m_frameId, CHAR_UI_MSG_MARKER_CHANGED);
    }
    // The models go before the page materials and textures they draw with, and each slot is
    // unlinked from the table before it is deleted.
    ~CMapLayerMarkers () override {
        Close(&m_focus);
        Close(&m_state.model);
        while (GmMapMarkerSlot * slot = m_state.slots.Head()) {
            m_state.slots.Remove(slot);
            delete slot;
        }
        for (unsigned i = 0; i < m_state.pages.Count(); ++i) {
            GrMaterialDestroy(m_state.pages[i]->material);
            GrTextureDestroy(m_state.pages[i]->texture);
            delete m_state.pages[i];
        }
    }
    void UiMessage (uint32_t msg, const void * data) override {
        // Newly explored ground can uncover any marker, so all of them are tested again.
        if (msg == CHAR_UI_MSG_EXPLORED_MARKED) {
            unsigned cursor = 0;
            CharCliMarkerView marker;
            while (CharCliMarkerEnum(&cursor, &marker))
                AddOrRefresh(marker.markerId);
        }
        else if (msg == CHAR_UI_MSG_MARKER_CHANGED && data)
            AddOrRefresh((uint32_t)(uintptr_t)data);
    }
    // The icons' size in view units is written into the vertices, so a zoom change makes every
    // page out of date.
    void ZoomChanged () override {
        for (unsigned i = 0; i < m_state.pages.Count(); ++i)
            m_state.pages[i]->built = false;
        m_state.rebuild = true;
    }
    // Rebuilding here rather than on each change means many marker changes between two updates
    // cost a single rebuild. The focus mark has its own model and is placed on every update.
    void Update (float) override {
        if (m_state.rebuild)
            Rebuild();
        const uint32_t focus = AvGetFocusMarker();
        CharCliMarkerView marker;
        if (focus && m_focus && CharCliMarkerGet(focus, &marker)) {
            float v[2];
            ToView(marker, v);
            // The focus quad has side 1, so this scale makes it 32 / zoom wide, the same as an
            // icon.
            PlaceAt(m_focus, v[0], -v[1], 32 / m_camera->Zoom());
        }
    }
    // A click on a marker is reported as handled even if the player is no observer; only an
    // observer's click sends anything.
    bool ButtonDown (const FrameMouseMsg & mouse) override {
        float v[2];
        m_camera->FrameToView(v, mouse.x, mouse.y);
        const uint32_t hit = Hit(v);
        if (!hit)
            return false;
        if (MissionCliIsObserver())
            CharCliSendMsg73(hit);
        return true;
    }
    void MouseMove (const FrameMouseMsg & mouse) override {
        float v[2];
        m_camera->FrameToView(v, mouse.x, mouse.y);
        const uint32_t hit = Hit(v);
        // Acts only when the marker under the mouse changes, so the tip stays where it first
        // appeared while the mouse moves within one marker.
        if (hit == m_state.tipMarker)
            return;
        m_state.tipMarker = hit;
        // Cleared first, so that if the lookup fails there is no name and ShowTip removes the tip.
        CharCliMarkerView marker = {};
        if (hit)
            CharCliMarkerGet(hit, &marker);
        ShowTip(m_window->m_frameId, hit ? marker.name : nullptr, mouse, m_camera->m_size, &m_tipShown);
    }
    void Draw () override {
        SetUpDraw();
        if (AvGetFocusMarker())
            ::Draw(m_focus);
        ::Draw(m_state.model);
    }
    // Returns the nearest visible marker to a point in view units, or 0. The reach is 13 / zoom,
    // the same distance on screen at any zoom: 13 view units at zoom 1 and 6.5 at zoom 2. Lowering
    // best as it goes serves as both the reach test and the nearest test; on a tie the first in
    // the list stays.
    uint32_t Hit (const float v[2]) const {
        const float limit = 13 / m_camera->Zoom();
        float best = limit * limit;
        uint32_t found = 0;
        for (const GmMapMarkerSlot * s = m_state.slots.Head(); s; s = m_state.slots.Next(s)) {
            CharCliMarkerView marker;
            if (!s->visible || !CharCliMarkerGet(s->markerId, &marker))
                continue;
            float p[2];
            ToView(marker, p);
            const float d2 = (p[0] - v[0]) * (p[0] - v[0]) + (p[1] - v[1]) * (p[1] - v[1]);
            if (d2 < best) {
                best = d2;
                found = s->markerId;
            }
        }
        return found;
    }
    const GmMapMarkerState & State () const { return m_state; }
private:
    static HGrGeoset BuildUnit () {
        ColorVertex v[4];
        Quad(v, 0, 0, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);
        const TArray<uint16_t> indices = QuadIndices(1);
        return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, v, 6, indices.Ptr(), 0);
    }
    void ToView (const CharCliMarkerView & marker, float v[2]) const {
        MapPoint p = {};
        p.x = marker.x;
        p.y = marker.y;
        m_camera->MapToView(v, p);
    }
    // Bit 0 of param1 shows a marker regardless of exploration, and so does image mode. Otherwise
    // the marker's cell must be explored.
    bool Visible (const CharCliMarkerView & marker) const {
        float v[2];
        ToView(marker, v);
        return (marker.param1 & 1) || GmMapImageMode() || GmMapIsCellExplored(v);
    }
    // Brings one marker's slot in line with the client's data. A known marker only has its
    // visibility updated; a new one gets an atlas cell and its icon is loaded. Slots are not given
    // back when a marker disappears, so one that returns finds its icon still in place.
    void AddOrRefresh (uint32_t id) {
        if (!id)
            return;
        GmMapMarkerSlot * slot = m_state.slots.FindU32(id);
        CharCliMarkerView marker;
        // The marker no longer exists. Its slot is hidden, not deleted, because the atlas cell
        // numbers of the others must not move.
        if (!CharCliMarkerGet(id, &marker)) {
            if (slot && slot->visible) {
                slot->visible = false;
                DropPage(slot->atlasSlot);
            }
            return;
        }
        const bool visible = Visible(marker);
        if (slot) {
            if (slot->visible != visible) {
                slot->visible = visible;
                DropPage(slot->atlasSlot);
            }
            return;
        }
        slot = new GmMapMarkerSlot();
        slot->markerId = id;
        slot->visible = visible;
        // Numbers are handed out in sequence, so the page is the number divided by the page size.
        // That holds only because a page is added exactly when the first number of that page is
        // given out.
        slot->atlasSlot = m_state.nextSlot++;
        m_state.slots.Add(slot, HashU32(id));
        if (slot->atlasSlot % GM_MAP_MARKER_PAGE_IMAGES == 0) {
            GmMapMarkerPage * page = new GmMapMarkerPage();
            page->texture = GrTextureCreateBlank(GR_FORMAT_ARGB8888, { 128, 128 }, 0, 112);
            const uint32_t op = 7, arg = 66;
            page->material = GrMaterialCreate(1, &page->texture, &op, &arg, nullptr, nullptr, 992, 0);
            m_state.pages.Add(page);
        }
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(marker.param2, path);
        HGrTexture icon = GrTextureCreateFromFile(path, 112);
        // The team colour goes into the icon's own pixels, so it has to be applied before the copy
        // into the atlas.
        if (marker.kind) {
            float shift[CONST_COLOR_SHIFT_VALUES];
            ConstColorGetTeamColorShift(marker.kind, shift);
            GrTextureAdjustColor(icon, shift[0], shift[1], shift[2], shift[3], shift[4]);
        }
        const unsigned s = slot->atlasSlot;
        // The page is a grid of 4 x 4 cells of 32 pixels; the low two bits give the column and the
        // next two the row. Slot 6 goes to column 2, row 1, at pixel (64, 32).
        GrTextureCopy(m_state.pages[s / GM_MAP_MARKER_PAGE_IMAGES]->texture, { 32 * (s & 3), 32 * ((s >> 2) & 3) }, icon, 0);
        GrTextureDestroyWhenDone(icon);
        // Comes last because it needs the slot's page to exist.
        DropPage(s);
    }
    // Changes no geometry, only marks the page and asks for a rebuild. Rebuild then redoes all
    // pages, not just the marked ones.
    void DropPage (uint32_t atlasSlot) {
        m_state.pages[atlasSlot / GM_MAP_MARKER_PAGE_IMAGES]->built = false;
        m_state.rebuild = true;
    }
    // Writes one quad per slot into its page's vertex list and joins all pages in one model, one
    // geoset and material per page. Hidden markers get a quad too, with alpha 0, so no page is
    // ever left without vertices.
    void Rebuild () {
        m_state.rebuild = false;
        const float h = 16 / m_camera->Zoom();
        for (unsigned i = 0; i < m_state.pages.Count(); ++i)
            m_state.pages[i]->vertices.SetCount(0);
        for (const GmMapMarkerSlot * s = m_state.slots.Head(); s; s = m_state.slots.Next(s)) {
            GmMapMarkerPage * page = m_state.pages[s->atlasSlot / GM_MAP_MARKER_PAGE_IMAGES];
            // Counts floats: six per vertex, four vertices per quad. Before a quad is added, the
            // page must still have room for it.
            ASSERT(page->vertices.Count() <= 6 * 4 * (GM_MAP_MARKER_PAGE_IMAGES - 1));
            CharCliMarkerView marker;
            // A marker that is gone leaves its quad at the origin; its slot was hidden by
            // AddOrRefresh, so nothing shows there.
            float v[2] = { 0, 0 };
            if (CharCliMarkerGet(s->markerId, &marker))
                ToView(marker, v);
            const unsigned a = s->atlasSlot;
            // The same cell as in AddOrRefresh, as a fraction of the 128 pixel page: slot 6 gives
            // u 0.5 and v 0.25. The two formulas must change together.
            const float u0 = 32.0f * (a & 3) / 128, v0 = 32.0f * ((a >> 2) & 3) / 128;
            ColorVertex q[4];
            Quad(q, v[0], -v[1], h, s->visible ? 0xFFFFFFFF : 0x00FFFFFF, u0, v0, u0 + 0.25f, v0 + 0.25f);
            // The colour travels through the float array as raw bits and is not converted.
            page->vertices.AddRange((const float *)q, 6 * 4);
        }
        Close(&m_state.model);
        TArray<GrGeosetHandle *> geosets(4);
        TArray<GrMaterialHandle *> materials(4);
        for (unsigned i = 0; i < m_state.pages.Count(); ++i) {
            GmMapMarkerPage * page = m_state.pages[i];
            const unsigned count = page->vertices.Count() / 6;
            // Every page was created for a slot and slots are kept, so an empty page here means
            // the numbering has gone wrong.
            ASSERT(count && count % 4 == 0);
            const TArray<uint16_t> indices = QuadIndices(count / 4);
            geosets.Add(GrGeosetCreate(count, GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, page->vertices.Ptr(),
                indices.Count(), indices.Ptr(), 0));
            // The page keeps its material for later rebuilds, so unlike the geosets it is not
            // released below.
            materials.Add(page->material);
            page->built = true;
        }
        // With no markers there are no pages, and the model stays null.
        if (geosets.Count())
            m_state.model = GrModelCreate(geosets.Count(), geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
        for (unsigned i = 0; i < geosets.Count(); ++i)
            if (geosets[i])
                HandleClose((HHandle)geosets[i]);
        if (m_state.model) {
            GrModelSetLayer(m_state.model, LAYER_OVER);
            // The vertices already hold final positions, so the model must not be moved or scaled
            // again.
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(m_state.model, 0);
        }
    }
    GmMapMarkerState m_state;
    HGrModel m_focus = nullptr;
    bool     m_tipShown = false;
};

//============================================================================
// Observers' agent dots
//============================================================================
struct DotCategory { uint32_t mask, flags; };
const DotCategory s_dotCategories[] = {
    { 0xFC0008, 0x1 }, { 0x140900, 0x1 }, { 0x40001, 0x1 }, { 0x1F8D0, 0x2 }, { 0x1F808, 0 }, { 0x5F900, 0 }, { 0x801, 0 },
};

// Rebuilds the dots of all agents on every Update. m_agents and m_points are filled side by side,
// two floats per agent, and serve Hit until the next Update.
class CMapLayerAgents : public CMapLayer {
public:
    CMapLayerAgents (GmMapWindow * window, CMapCamera * camera) : CMapLayer(window, camera) {
        m_dynaset = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, 0);
        // The dynaset is used as the model's geometry, so refilling it in Update changes what the
        // model draws without building a new model.
        GrGeosetHandle * g = (GrGeosetHandle *)m_dynaset;
        HGrMaterial material = GmMapLayerMaterial(GmMapArtTexture(ART_DOTS, 0), 7, 482, 10);
        GrMaterialHandle * m = material;
        m_dots = m_dynaset ? GrModelCreate(1, &g, &m, nullptr, nullptr) : nullptr;
        GrMaterialDestroy(material);
        if (m_dots) {
            GrModelSetLayer(m_dots, LAYER_OVER);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(m_dots, 0);
        }
        ColorVertex v[4];
        Quad(v, 0, 0, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);
        const TArray<uint16_t> indices = QuadIndices(1);
        m_highlight = Model(GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, v, 6, indices.Ptr(), 0),
            GmMapLayerMaterial(GmMapArtTexture(ART_DOT_FOCUS, 0), 4, 2458, 11));
        if (m_highlight) {
            // Colour 0 keeps the highlight hidden until Update finds the focus agent.
            GrModelSetColor(m_highlight, 0);
            SetHighlightHalf(0);
        }
        FrameSubscribeMsg(window->m_frameId, AV_UI_MSG_FOCUS_AGENT);
    }
    // The model that draws from the dynaset is closed before the dynaset itself.
    ~CMapLayerAgents () override {
        Close(&m_dots);
        Close(&m_highlight);
        if (m_dynaset)
            HandleClose((HHandle)m_dynaset);
    }
    void Update (float) override {
        // Half a dot's side. Hit uses the same 7 / zoom as its reach, so the two should change
        // together.
        const float h = 7 / m_camera->Zoom();
        m_agents.SetCount(0);
        m_points.SetCount(0);
        TArray<ColorVertex> vertices(64);
        const AgentId focus = AvGetFocusAgent();
        // Hidden first and shown again only if the focus agent turns up below; otherwise the
        // highlight would stay behind after that agent left the map.
        if (m_highlight)
            GrModelSetColor(m_highlight, 0);
        for (const DotCategory & c : s_dotCategories) {
            TArray<AgentId> agents(32);
            AvEnumAgents(c.mask, &agents);
            for (unsigned i = 0; i < agents.Count(); ++i) {
                MathVec2 pos;
                AgentGetPosition2d(&pos, agents[i]);
                MapPoint p = {};
                p.x = pos.x;
                p.y = pos.y;
                float v[2];
                m_camera->MapToView(v, p);
                uint32_t color = 0xFFFFFFFF;
                AvGetNameColor(&color, agents[i], 0);
                // Halves red, green and blue at once and keeps alpha. The mask removes the bit
                // each channel would pass to its neighbour: 0xFF8040FF becomes 0xFF40207F.
                if (c.flags & 0x1)
                    color = (color & 0xFF000000) | (color >> 1 & 0x7F7F7F);
                const float u0 = (c.flags & 0x2) ? 0.5f : 0;
                ColorVertex * q = vertices.AddCount(4);
                Quad(q, v[0], -v[1], h, color, u0, 0, u0 + 0.5f, 0.484375f);
                m_agents.Add(agents[i]);
                m_points.Add(v[0]);
                m_points.Add(v[1]);
                if (agents[i] == focus && m_highlight) {
                    // The highlight quad has side 1, so it becomes 21 / zoom wide against the
                    // dot's 14 / zoom.
                    PlaceAt(m_highlight, v[0], -v[1], 3 * h);
                    SetHighlightHalf(u0);
                    GrModelSetColor(m_highlight, 0xFFFFFF00);
                }
            }
        }
        // Checked only here, after the agent lists are filled, so clicks and tips work even
        // without a dynaset.
        if (!m_dynaset)
            return;
        if (vertices.Count()) {
            void * out = GrDynasetLockVertices(m_dynaset, vertices.Count());
            memcpy(out, vertices.Ptr(), vertices.Bytes());
            // Wide fixed bounds take the place of bounds computed from the dots on each update.
            GrDynasetUnlockVertices(m_dynaset, { -1e5f, -1e5f, 0 }, { 1e5f, 1e5f, 0 });
        }
        // Set even when there are no dots: the empty list keeps the previous update's vertices
        // from being drawn.
        const TArray<uint16_t> indices = QuadIndices(vertices.Count() / 4);
        GrDynasetSetIndices(m_dynaset, indices.Count(), indices.Ptr());
    }
    bool ButtonDown (const FrameMouseMsg & mouse) override {
        float v[2];
        m_camera->FrameToView(v, mouse.x, mouse.y);
        const AgentId agent = Hit(v);
        if (!agent)
            return false;
        // Must be set before the broadcast, since the selection can come back as a focus message
        // while the broadcast is still running.
        m_ignoreFocus = true;
        uint32_t click[2] = { mouse.flag ? 3u : 6u, agent };
        FrameBroadcastMsg(UI_MSG_GAME_SELECT, click, nullptr);
        return true;
    }
    void MouseMove (const FrameMouseMsg & mouse) override {
        float v[2];
        m_camera->FrameToView(v, mouse.x, mouse.y);
        const AgentId agent = Hit(v);
        // As with markers, the tip is touched only when the agent under the mouse changes.
        if (agent == m_tipAgent)
            return;
        m_tipAgent = agent;
        ShowTip(m_window->m_frameId, agent ? CharCliAgentGetName(agent) : nullptr, mouse, m_camera->m_size, &m_tipShown);
    }
    // Moves the camera to a newly focused agent, except once after a click on a dot: the map
    // should not slide away under the mouse when the user picked the agent on it.
    void UiMessage (uint32_t msg, const void *) override {
        if (msg != AV_UI_MSG_FOCUS_AGENT)
            return;
        if (m_ignoreFocus) {
            m_ignoreFocus = false;
            return;
        }
        float p[2];
        GmMapFocusPoint(m_camera, p);
        m_camera->SetTarget(p, false);
    }
    void Draw () override {
        SetUpDraw();
        ::Draw(m_dots);
        ::Draw(m_highlight);
    }
#if defined(VD_TEST_BUILD)
    HGrModel Highlight () const { return m_highlight; }
#endif
private:
    // The highlight's art holds two marks side by side: the half of the focus agent's
    // category (offset 0.5 for the right one).
    void SetHighlightHalf (float offset) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // Squeezes u from 0..1 into one half of the art: offset 0.5 gives 0.5..1.
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, { 0.5f, 1, 1 }, { offset, 0, 0 });
        GrModelSetTextureTransform(m_highlight, 0);
    }
    // Returns the agent whose dot is nearest to a point in view units, or 0. It searches the
    // positions of the last Update, so each candidate is validated in case the agent has gone
    // since. With <=, a tie goes to the later dot, which is also drawn later.
    AgentId Hit (const float v[2]) const {
        const float limit = 7 / m_camera->Zoom();
        float best = limit * limit;
        AgentId found = 0;
        for (unsigned i = 0; i < m_agents.Count(); ++i) {
            const float dx = m_points[2 * i] - v[0], dy = m_points[2 * i + 1] - v[1];
            if (dx * dx + dy * dy <= best && AvValidate(m_agents[i])) {
                best = dx * dx + dy * dy;
                found = m_agents[i];
            }
        }
        return found;
    }
    HGrDynaset       m_dynaset = nullptr;
    HGrModel         m_dots = nullptr;
    HGrModel         m_highlight = nullptr;
    TArray<AgentId>  m_agents{64};
    TArray<float>    m_points{32};
    // Set by a click on a dot and cleared by the next focus message, which is then skipped.
    bool             m_ignoreFocus = false;
    AgentId          m_tipAgent = 0;
    bool             m_tipShown = false;
};

} // namespace

// Rearranges a DXT1 image into square tiles stored one after another, row by row, without decoding
// it. DXT1 keeps each 4 x 4 pixel block in 8 bytes, so whole blocks can be copied. On failure the
// outputs are left untouched.
bool GmMapCutImageTiles (EGrFormat format, const Coord2u & dims, const void * bits, unsigned * tilesX,
    unsigned * tilesY, TArray<uint8_t> * tiles) {
    if (format != GR_FORMAT_DXT1 || !dims.x || !dims.y)
        return false;
    const unsigned side = GM_MAP_IMAGE_TILE / 4, blockBytes = 8;
    // Both counts round up. If a tile were 256 pixels, a 300 x 200 image would have 75 x 50 blocks
    // and need 2 x 1 tiles, the second taking 75 - 64 = 11 blocks from each row.
    const unsigned srcBlocksX = (dims.x + 3) / 4, srcBlocksY = (dims.y + 3) / 4;
    *tilesX = (dims.x + GM_MAP_IMAGE_TILE - 1) / GM_MAP_IMAGE_TILE;
    *tilesY = (dims.y + GM_MAP_IMAGE_TILE - 1) / GM_MAP_IMAGE_TILE;
    const unsigned tileBytes = side * side * blockBytes;
    tiles->SetCount(*tilesX * *tilesY * tileBytes);
    // Tiles at the right and bottom edges may be filled only in part; the rest stays zero, which
    // DXT1 decodes as black.
    memset(tiles->Ptr(), 0, tiles->Bytes());
    const uint8_t * src = (const uint8_t *)bits;
    for (unsigned i = 0; i < *tilesY; ++i) {
        for (unsigned j = 0; j < *tilesX; ++j) {
            uint8_t * tile = tiles->Ptr() + (i * *tilesX + j) * tileBytes;
            for (unsigned row = 0; row < side && i * side + row < srcBlocksY; ++row) {
                const unsigned first = j * side;
                // Limits the copy to the blocks left in this source row, as the loop condition
                // does for rows. Without it the last column would read into the next row of the
                // image.
                const unsigned blocks = first < srcBlocksX ? std::min(side, srcBlocksX - first) : 0;
                memcpy(tile + row * side * blockBytes, src + ((i * side + row) * srcBlocksX + first) * blockBytes,
                    blocks * blockBytes);
            }
        }
    }
    return true;
}

// Flags are wanted on the game's own map only, and then if the player leads a party that has
// heroes or has active heroes of their own.
bool GmMapHeroFlagsWanted () {
    if (MissionCliGetMap() != MISSION_CLI_MAP_GAME)
        return false;
    return (PartyCliIsLeader() && PartyCliPartyGetHeroCount(0)) || CharCliHeroGetCount();
}

// The layer classes are local to this file, so the map window creates them through these functions
// and sees only CMapLayer. Each returns a new object that the caller has to delete.
CMapLayer * GmMapLayerViewCreate (GmMapWindow * w, CMapCamera * c)      { return new CMapLayerView(w, c); }
CMapLayer * GmMapLayerImageCreate (GmMapWindow * w, CMapCamera * c)     { return new CMapLayerImage(w, c); }
CMapLayer * GmMapLayerHeroFlagsCreate (GmMapWindow * w, CMapCamera * c) { return new CMapLayerHeroFlags(w, c); }
CMapLayer * GmMapLayerMarkersCreate (GmMapWindow * w, CMapCamera * c)   { return new CMapLayerMarkers(w, c); }
CMapLayer * GmMapLayerAgentsCreate (GmMapWindow * w, CMapCamera * c)    { return new CMapLayerAgents(w, c); }

#if defined(VD_TEST_BUILD)
// Searches the window's layers by type, as the functions below do. Null means there is no such
// window or it has no marker layer; the state still belongs to the layer.
const GmMapMarkerState * GmMapWindowMarkersForTests (FrameId frame) {
    GmMapWindow * w = GmMapWindowFindForTests(frame);
    for (unsigned i = 0; w && i < w->layers.Count(); ++i)
        if (const CMapLayerMarkers * m = dynamic_cast<const CMapLayerMarkers *>(w->layers[i]))
            return &m->State();
    return nullptr;
}

// Takes a point in view units, not mouse coordinates. The result is 0 both when nothing is hit and
// when there is no marker layer.
uint32_t GmMapMarkerHitForTests (FrameId frame, const float view[2]) {
    GmMapWindow * w = GmMapWindowFindForTests(frame);
    for (unsigned i = 0; w && i < w->layers.Count(); ++i)
        if (const CMapLayerMarkers * m = dynamic_cast<const CMapLayerMarkers *>(w->layers[i]))
            return m->Hit(view);
    return 0;
}

HGrModel GmMapWindowAgentHighlightForTests (FrameId frame) {
    GmMapWindow * w = GmMapWindowFindForTests(frame);
    for (unsigned i = 0; w && i < w->layers.Count(); ++i)
        if (const CMapLayerAgents * a = dynamic_cast<const CMapLayerAgents *>(w->layers[i]))
            return a->Highlight();
    return nullptr;
}

const float * GmMapWindowHeroFlagsForTests (FrameId frame) {
    GmMapWindow * w = GmMapWindowFindForTests(frame);
    for (unsigned i = 0; w && i < w->layers.Count(); ++i)
        if (const CMapLayerHeroFlags * h = dynamic_cast<const CMapLayerHeroFlags *>(w->layers[i]))
            return h->Points();
    return nullptr;
}
#endif
