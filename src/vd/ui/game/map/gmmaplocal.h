// Inside the map windows: the world-map picture (CMapView) with its explored-area mask
// and detail chunks, the map window's camera and layers.
//
// The explored area is a grid of cells, one bit a cell, rows of width / 32 words; one
// cell is one 4 x 4 block of the satellite picture (32 view units).
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/map/map.h"
#include "vd/ui/uismooth.h"

//============================================================================
// The explored-area mask
//============================================================================
const unsigned GM_MAP_DXT_BLOCK      = 4;      // texels of a DXT block's side
const unsigned GM_MAP_DXT3_BYTES     = 16;     // bytes of a DXT3 block: 8 alpha, 8 colour
const unsigned GM_MAP_CELL_VIEW      = 32;     // view units of an explored cell

struct GmMapExplored {
    const uint32_t * bits;                      // null or empty: nothing explored
    unsigned         words;
    uint32_t         width;                     // cells; a multiple of 32
    uint32_t         height;
};
// The character client's explored area now.
void     GmMapExploredGet (GmMapExplored * out);
// The 3 x 3 neighbourhood of cell (cx, cy): bit 0 = (cx - 1, cy - 1) .. bit 8 =
// (cx + 1, cy + 1), row by row; cells outside the grid are unexplored.
uint32_t GmMapExploredNeighbours (const GmMapExplored & explored, int cx, int cy);
// The corners' explored shares of a neighbourhood: top-left, top-right, bottom-left,
// bottom-right.
void     GmMapCornerValues (uint32_t neighbours, float corners[4]);
// DXT3 blocks of w x h texels (multiples of 4) whose first texel is (x0, y0) of the
// satellite picture (x0, y0 multiples of 4): the alpha half of each block from its
// cell's corners, 4 bits a texel from the low bits up; the colour half zero.
void     GmMapFillMaskBlocks (const GmMapExplored & explored, unsigned x0, unsigned y0, unsigned w, unsigned h,
    uint8_t out[]);

// Where one mask update writes into one satellite block: texels of the whole picture,
// a power of two each way (4 .. the block's side), inside the block's texture.
struct GmMapMaskRegion {
    unsigned blockX, blockY;                    // satellite block
    unsigned x, y, w, h;                        // picture texels
};
// The regions of an update of the texel rectangle [x0, x1) x [y0, y1) over a picture of
// blocksX x blocksY blocks of side texels each.
void GmMapMaskRegions (unsigned blocksX, unsigned blocksY, unsigned side, unsigned x0, unsigned y0, unsigned x1,
    unsigned y1, TArray<GmMapMaskRegion> * regions);

//============================================================================
// The world-map picture
//============================================================================
struct CMapChunk {
    uint64_t              m_key;                // y << 32 | x
    uint32_t              m_x, m_y;
    THashLink<CMapChunk>  m_hash;
    TLink<CMapChunk>      m_link;               // pending or fading list
    float                 m_fade;               // seconds left of the fade-in
    HFile                 m_file;
    float                 m_lastSeen;
    HGrModel              m_model;
};

const uint32_t GM_MAP_MATERIAL_OFF      = 0;    // the device refused the chunk material
const uint32_t GM_MAP_MATERIAL_UNTESTED = 1;
const uint32_t GM_MAP_MATERIAL_VALID    = 2;

struct CMapChunkCache {
    HGrTexture        m_shared = nullptr;
    THash<CMapChunk>  m_chunks;
    TList<CMapChunk>  m_pending;
    TList<CMapChunk>  m_fading;
    uint32_t          m_materialFlags = 0;
    uint32_t          m_world = 0;
};

struct GmMapQuestPoint {
    float    x, y;                              // +infinity: none
    float    angle;
    HGrModel model;
};

class CMapView {
public:
    void Init (uint32_t world, bool worldMapMode);
    void Destroy ();

    void SetLocalMapRect (const uint32_t rect[4]);
    void SetBounds (float x0, float y0, float x1, float y1);
    void SetVisibleRect (const float rect[4]);
    void SetViewRect (const float rect[4]);
    void SetFocus (const float point[2]);
    void SetQuest (uint32_t quest, const float point1[2], const float point2[2]);
    void ClearQuest ();
    void SetVisibility (float amount);
    void SetScale (float scale);
    void SetTransparency (float transparency);
    void SetTrail (bool on);
    void Animate (float seconds);
    void Draw ();
    void DrawQuestMarker ();
    void RevealRect (const float rect[4]);
    void RebuildFrontier ();
    // Rewrites the explored mask over the satellite texels [x0, x1) x [y0, y1). Skipped
    // (and the whole mask rewritten once they match) while the explored grid does not
    // match the satellite picture.
    void UpdateMask (unsigned x0, unsigned y0, unsigned x1, unsigned y1);

    // What the owner and the tests read.
    uint32_t Quest () const                { return m_quest; }
    const GmMapQuestPoint & QuestPoint (unsigned i) const { return i ? m_questPoint2 : m_questPoint1; }
    unsigned DrawnQuestPoint () const      { return m_questDrawn; }
    float    Visibility () const           { return m_visibility; }
    float    Transparency () const         { return m_transparency; }
    float    Clock () const                { return m_clock; }
    uint32_t MaterialFlags () const        { return m_cache.m_materialFlags; }
    const CMapChunk * FindChunk (uint32_t x, uint32_t y) const;
    unsigned ChunkCount () const;
    unsigned FadingCount () const;
    // No chunk waits for its file or its build, and none is still fading in: the view
    // shows every detail chunk of its visible range that it can.
    bool     ChunksSettled () const        { return !m_cache.m_pending.Head() && !m_cache.m_fading.Head(); }
    unsigned TrailPointCount () const      { return m_trailPoints.Count() / 2; }
    const float * TrailPoints () const     { return m_trailPoints.Ptr(); }
    unsigned SatelliteSide () const        { return m_satelliteSize; }
    HGrTexture SatelliteTexture (unsigned i) const { return i < m_satellite.Count() ? m_satellite[i] : nullptr; }
    unsigned MaskUpdates () const          { return m_maskUpdates; }
    const float * EdgeOuter () const       { return m_edgeOuter; }
    const float * Bounds () const          { return m_bounds; }
    unsigned FrontierModelCount () const   { return m_frontierModels.Count(); }
    struct GmMapFrontier * Frontier () const { return m_frontier; }

private:
    void InitParchment ();
    void InitSatellite ();
    void RequestChunks ();
    void BuildChunk (CMapChunk * chunk);
    void DestroyChunk (CMapChunk * chunk);
    void RemaskChunk (CMapChunk * chunk);
    void RebuildEdgeFade ();
    void CollectFrontier ();
    void RefreshTrail ();
    void PlaceQuestMarkers ();
    uint32_t AlphaByte (float value) const;

    uint32_t m_parchmentCounts[2] = {};
    uint32_t m_satelliteCounts[2] = {};
    uint32_t m_satelliteSize = {};
    uint32_t m_chunkCounts[2] = {};
    CMapChunkCache m_cache;
    HGrModel m_cloudA = {};
    HGrModel m_cloudB = {};
    HGrModel m_overlay = {};
    uint32_t m_flags = {};                           // bit 0: world-map mode
    bool m_buildNow = {};
    HGrModel m_edgeFade = {};
    float m_edgeOuter[4] = {};
    TArray<HGrModel> m_frontierModels{64};
    struct GmMapFrontier * m_frontier = nullptr;
    uint32_t m_visibleCounts[2];
    int32_t  m_visibleOrigin[2];
    HGrDynaset m_trailDynaset;
    bool     m_trail;
    HGrModel m_trailModel;
    uint32_t m_trailCell[2];
    TArray<float> m_trailPoints{64};
    HGrModel m_parchment;
    float    m_focus[2];
    uint32_t m_quest;
    GmMapQuestPoint m_questPoint1;
    GmMapQuestPoint m_questPoint2;
    unsigned m_questDrawn;
    uint8_t  m_questAlpha;
    TArray<HGrModel> m_drawList{32};
    TArray<uint32_t> m_batchEnds{8};
    float    m_clock;
    float    m_transparency;
    float    m_lastVisibleSize[2];
    float    m_viewRect[4];
    uint32_t m_world;
    TArray<HGrTexture> m_satellite{16};
    HGrModel m_satelliteModel;
    float    m_visibleOrigin2[2];
    uint32_t m_localRect[4];
    float    m_bounds[4];                       // model space: x0, -y1, x1, -y0
    float    m_visibility;
    float    m_scale;
    bool     m_maskStale;                       // an update was skipped for a grid mismatch
    unsigned m_maskUpdates;                     // regions written, for the tests and bench
};

// A model of tiles over the rectangle (model space x0, y0, x1, y1): counts[0] x counts[1]
// tiles of side texels, neighbours sharing an edge texel when edgeShared; materials in
// row order (each taken over by the model).
HGrModel GmMapBuildTiledModel (const float rect[4], const uint32_t counts[2], unsigned side, bool edgeShared,
    HGrMaterial materials[]);
// A quad over rect (model space) with texture coordinates scaled by (su, sv).
HGrModel GmMapBuildQuadModel (const float rect[4], float su, float sv, HGrMaterial material);
// The band that shades from the inner rectangle to the outer one (model space).
HGrModel GmMapBuildEdgeFade (const float inner[4], float band, const float outer[4]);
// The explored-corner geometry of a chunk's 16 x 16 cells from first cell (cx, cy).
HGrGeoset GmMapBuildMaskGeoset (const float square[4], const GmMapExplored & explored, uint32_t cx, uint32_t cy);

//============================================================================
// The map window: camera and layers
//============================================================================
struct FrameMouseMsg;
struct FrameRenderMsg;
struct GmMapWindow;

class CMapCamera {
public:
    CMapCamera (FrameId frame);
    virtual ~CMapCamera () {}
    virtual void  Adjust (float size[2], float centre[2]);
    virtual float Zoom () const;
    virtual bool  StandsAlone () const { return true; }
    virtual void  SetTarget (const float point[2], bool snap);

    // Conversions (map.h's units): normalised frame point to view units, map <-> view.
    void FrameToView (float out[2], float nx, float ny) const;
    void MapToView (float out[2], const MapPoint & point) const;
    void ViewToMap (MapPoint * out, const float view[2]) const;
    bool MapRectEmpty () const { return m_mapRect[0] >= m_mapRect[2] || m_mapRect[1] >= m_mapRect[3]; }
    // The visible size and centre after Adjust.
    void Visible (float size[2], float centre[2]);

    float    m_lastFocus[2] = {};
    FrameId  m_frame;
    float    m_size[2] = { 1, 1 };
    SmoothFollower2 m_follow = { 1, { 0, 0 }, { 0, 0 }, { 0, 0 } };   // the centre C
    uint32_t m_bounds[4] = {};
    uint32_t m_world = 0;
    uint32_t m_mapRect[4] = {};
};

// The pop-up's camera: always the centre of its bounds, zoom 1, fitted to the frame's
// place on the screen.
class CMapCameraFitted : public CMapCamera {
public:
    using CMapCamera::CMapCamera;
    void  Adjust (float size[2], float centre[2]) override;
    float Zoom () const override { return 1; }
    bool  StandsAlone () const override { return false; }
    void  SetTarget (const float point[2], bool snap) override;
};

class CMapLayer {
public:
    CMapLayer (GmMapWindow * window, CMapCamera * camera) : m_window(window), m_camera(camera) {}
    virtual ~CMapLayer () {}
    virtual void Update (float) {}
    virtual bool ButtonDown (const FrameMouseMsg &) { return false; }
    virtual void MouseMove (const FrameMouseMsg &) {}
    virtual void UiMessage (uint32_t, const void *) {}
    virtual void ZoomChanged () {}
    virtual void Draw () {}
    virtual void DrawOver () {}
protected:
    // The window's drawing set-up: the camera's visible rectangle as an orthographic
    // view of model space.
    void SetUpDraw ();
    GmMapWindow * m_window;
    CMapCamera *  m_camera;
};

// The window's state, the object of its frame (its frame is m_frameId).
struct GmMapWindow : public UiCtlInstance {
    ~GmMapWindow ();
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    float      frameSize[2] = {};
    uint32_t   dragging = 0;
    float      dragPoint[2] = {};
    float      lastFocus[2] = {};
    TArray<CMapLayer *> layers{64};
    float      arrowAlpha = 1;
    HGrModel   arrow = nullptr;
    float      holdOff = 0;
    CMapCamera * camera = nullptr;
    float      anchor[2] = {};
    bool       imageMode = false;
};

// The pre-handler of the map window and the world map: both take the mouse in
// normalised coordinates.
bool GmMapNormalizedMousePre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer);

// The pointer from a pop-up to its anchor (point: in the parent's coordinates) as the
// frame's content, for a render that builds layer 1.
void GmMapBuildAnchorPointer (FrameId frame, const float point[2], const FrameRenderMsg & render);

// The maps of a world whose tags the world map shows (wanted[MISSIONS], by map id): each
// listed map with a place on the world, not reached only through ports while no port is
// open, the player's own guild hall alone among halls, with an icon or a name to show; with
// an area (view units: left, top, right, bottom), only those whose icon point lies in it.
void GmMapWorldWantedTags (uint32_t world, const float area[4], bool wanted[]);

// The focus point (view units): the focus agent, else the marker the view is centred on,
// else the camera's last one; stored as the camera's last focus point.
void GmMapFocusPoint (CMapCamera * camera, float out[2]);
#if defined(VD_TEST_BUILD)
// The live map window of a frame, null for none. Tests only.
GmMapWindow * GmMapWindowFindForTests (FrameId frame);
// The world map of a frame: its world, its state (0 dragging, 2 zoomed in, 3 zoomed out,
// 4 and 5 zooming in and out), whether its world zooms, its zoom amount (0 the whole world, 1 a
// view unit a frame unit), the view's centre and rectangle (view units). False for none.
// Tests only.
struct GmMapWorldProbe {
    uint32_t world;
    uint32_t state;
    bool     zoomable;
    float    t;
    float    centre[2];
    float    rect[4];
    bool     settled;       // zoomed in with every chunk shown (its "worldmap-settled" event)
};
bool GmMapWorldProbeForTests (FrameId frame, GmMapWorldProbe * out);
#endif

//============================================================================
// Location tags and the frontier
//============================================================================
// An image of a tag's icon; tokens compare field by field.
const uint32_t GM_MAP_TOKEN_FILL_BACKGROUND = 0;   // the faction's colour over list 14's image
const uint32_t GM_MAP_TOKEN_FILL_EMBLEM     = 1;   // the holding guild's emblem
const uint32_t GM_MAP_TOKEN_PLACEHOLDER     = 2;   // solid magenta
const uint32_t GM_MAP_TOKEN_IMAGE_LIST      = 3;
const uint32_t GM_MAP_LOCATION_IMAGE_LISTS  = 58;  // also the fill tokens' list index
const unsigned GM_MAP_CAPE_EMBLEM           = 5;   // the emblem's word in a guild's cape
struct GmMapImageToken {
    uint32_t type;
    uint32_t listIndex;
    uint32_t imageIndex;                        // mostly the hovered flag
    uint32_t pulse;                             // 0 or 1
};

// The frontier: sources are maps of a faction at their icon points (model space: x, -y);
// a faction's field is its saturated influence less the others'; the lines are its
// zero contour, traced over a grid and drawn as ribbons on the faction's side.
struct CMapFrontierSource {
    uint32_t map;
    uint32_t faction;
    float    x, y;
};
struct CMapFrontierLayer {
    uint32_t    faction;
    HGrMaterial material;                       // none until built: a random solid colour
    float       textureScale;
    HGrModel    model;
    bool        dirty;
};
struct CMapFrontierPoint {
    float value = 0;
    float dir[2] = {};                          // where the value falls (towards the others)
    float opposing = 0;                         // the other factions' summed influence
    bool  empty = false;                        // no source within the end distance
};
// An intercept of the contour with a grid edge, linked to its chain's neighbours (-1 none).
struct CMapFrontierNode {
    int32_t prev, next;
    float   x, y;
    float   dir[2];
    float   opposing;
};
struct CMapFrontierChain {
    TArray<unsigned> nodes{ 16 };               // in order along the chain
    bool             closed = false;            // the last node joins the first
};

class CMapFrontier {
public:
    CMapFrontier () = default;
    CMapFrontier (const CMapFrontier &) = delete;
    CMapFrontier & operator= (const CMapFrontier &) = delete;
    ~CMapFrontier ();                           // closes the layers' materials and models

    // Each marks every layer dirty when something the lines depend on changes: a new
    // source, another faction, a move of more than 0.001; a falloff value changed by more
    // than 0.01 (0.0001 for the bias), a spacing or threshold by more than 0.01. A start
    // not below the end asserts.
    void SetSource (uint32_t map, uint32_t faction, float x, float y);
    void RemoveSource (uint32_t map);
    void SetFalloff (float a, float start, float end, float bias);
    void SetGrid (float spacing);
    void SetAlpha (float low, float high);
    CMapFrontierLayer * AddLayer (uint32_t faction, HGrMaterial material, float textureScale);
    CMapFrontierLayer * Layer (uint32_t faction);

    // One source's influence at distance d: 1 / (d / a + 1) before the start, falling
    // linearly to 0 at the end, 0 beyond.
    float Sample (float d) const;
    CMapFrontierPoint Field (uint32_t faction, float x, float y) const;
    // The grid: the sources' box grown by the end distance, and its cells each way;
    // false without sources or when the grid would be too large (logged).
    bool  Grid (float box[4], uint32_t counts[2]) const;
    // The chains of intercepts of a faction's field (nodes in Nodes() until the next
    // trace), each chain once.
    void  Trace (uint32_t faction, TArray<CMapFrontierChain> * chains) const;
    const TArray<CMapFrontierNode> & Nodes () const { return m_nodes; }
    uint32_t Alpha (float opposing) const;
    // The ribbons of traced chains, null when nothing is drawn.
    HGrGeoset BuildGeometry (const TArray<CMapFrontierChain> & chains, float textureScale) const;
    // Traces and builds a dirty layer's model again; nothing for a clean one.
    void  BuildLayer (CMapFrontierLayer * layer);
    unsigned Builds () const { return m_builds; }
    unsigned SourceCount () const { return m_sources.Count(); }

private:
    void  MarkDirty ();
    float Slope (float d) const;

    TArray<CMapFrontierSource> m_sources{ 32 };
    TArray<CMapFrontierLayer>  m_layers{ 2 };
    float m_slope = 1, m_start = 0, m_end = 1000, m_bias = 0;
    float m_endSquared = 1000 * 1000, m_m = 1.0f / 1000, m_endM = 1, m_startValue = 1;
    float m_spacing = 100;
    float m_alphaLow = 0, m_alphaHigh = 0;
    mutable TArray<CMapFrontierNode> m_nodes{ 64 };
    unsigned m_builds = 0;
};

// What the map view holds: the frontier of its world (layers only for world 2).
struct GmMapFrontier;
GmMapFrontier * GmMapFrontierCreate (uint32_t world);
// The world's maps with an icon point become sources; those of no faction (4) go.
void            GmMapFrontierUpdateSources (GmMapFrontier * frontier);
// Each layer rebuilt when dirty; a new handle on each model appended (the array must be
// empty: the caller closes its handles before collecting again).
void            GmMapFrontierCollectModels (GmMapFrontier * frontier, TArray<HGrModel> * frontierModels);
void            GmMapFrontierDestroy (GmMapFrontier * frontier);
CMapFrontier *  GmMapFrontierGet (GmMapFrontier * frontier);

#if defined(VD_TEST_BUILD)
// Tests only: the tokens an image frame shows (false for a frame that is none), and the
// number of class-wide image lists held, and the art file a list is cut from.
bool     GmMapLocationImageTokensForTests (FrameId image, TArray<GmMapImageToken> * out);
unsigned GmMapLocationImageListsForTests ();
uint32_t GmMapLocationListArtForTests (uint32_t list);
#endif

// A texture from an art file; a one-layer material over a texture (the texture handle is
// closed: the material holds its own).
HGrTexture  GmMapArtTexture (uint32_t fileId, uint32_t flags);
HGrMaterial GmMapLayerMaterial (HGrTexture texture, uint32_t op, uint32_t arg, uint32_t sort = 0);
// The single-level texture of a detail chunk's picture file (chunk x, y of the world);
// null, logged, when the file is no picture or its sides are no texture's (powers of
// two, at least 4): the chunk is then left out.
HGrTexture  GmMapChunkTexture (uint32_t world, uint32_t x, uint32_t y, unsigned bytes, const void * data);

// The layers (gmmaplayers.cpp).
CMapLayer * GmMapLayerViewCreate (GmMapWindow * window, CMapCamera * camera);
CMapLayer * GmMapLayerImageCreate (GmMapWindow * window, CMapCamera * camera);
CMapLayer * GmMapLayerHeroFlagsCreate (GmMapWindow * window, CMapCamera * camera);
CMapLayer * GmMapLayerMarkersCreate (GmMapWindow * window, CMapCamera * camera);
CMapLayer * GmMapLayerAgentsCreate (GmMapWindow * window, CMapCamera * camera);
// Whether the hero flag layer belongs on this map.
bool        GmMapHeroFlagsWanted ();
// A DXT1 picture cut into tiles of 256 x 256 texels (64 x 64 blocks), zero-filled past its
// edge; tile (j, i) at tiles[i * tilesX + j], each 256 x 256 x 8 / 16 bytes. False (and
// nothing cut) for a picture that is not DXT1.
bool GmMapCutImageTiles (EGrFormat format, const Coord2u & dims, const void * bits, unsigned * tilesX,
    unsigned * tilesY, TArray<uint8_t> * tiles);
const unsigned GM_MAP_IMAGE_TILE = 256;

// The marker layer's state, which the tests read.
struct GmMapMarkerSlot {
    uint32_t markerId = 0;                      // 0: unused
    uint32_t atlasSlot = 0;
    bool     visible = false;
    THashLink<GmMapMarkerSlot> hash;
};
const unsigned GM_MAP_MARKER_PAGE_IMAGES = 16;
struct GmMapMarkerPage {
    TArray<float> vertices{64};                 // 6 floats a vertex: x, y, z, colour, u, v
    bool          built = false;
    HGrMaterial   material = nullptr;
    HGrTexture    texture = nullptr;
};
struct GmMapMarkerState {
    THash<GmMapMarkerSlot>    slots;            // by marker id
    TArray<GmMapMarkerPage *> pages{4};
    uint32_t                  nextSlot = 0;
    HGrModel                  model = nullptr;
    bool                      rebuild = false;
    uint32_t                  tipMarker = 0;
};
#if defined(VD_TEST_BUILD)
// Tests only: the marker layer of a window (null for none) and its nearest visible marker within
// 13 / Z of a view point (0 for none).
const GmMapMarkerState * GmMapWindowMarkersForTests (FrameId frame);
uint32_t GmMapMarkerHitForTests (FrameId frame, const float view[2]);
// The hero flag layer's four flags: {x, y} map points, +infinity when not placed; null
// without the layer.
const float * GmMapWindowHeroFlagsForTests (FrameId frame);
// The observers' agent layer's focus highlight, null without the layer.
HGrModel GmMapWindowAgentHighlightForTests (FrameId frame);
#endif
