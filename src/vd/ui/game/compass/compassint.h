// Inside the compass (compass.h): the geometry every part shares and the parts.
//
// The compass rectangle is a square at the bottom of the compass frame; the disc's
// radius is COMPASS_DISC_RADIUS of its side and stands for COMPASS_RANGE map units. P is
// the compass position (map units), D the unit view direction ((0, 1) north up).
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/mathutil.h"
#include "engine/frame/frame.h"
#include "engine/frame/frameimagelist.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grmodel.h"
#include "engine/sound/snd.h"
#include "vd/ui/game/compass/compass.h"

struct MapPoint;

const float    COMPASS_DISC_RADIUS      = 0.40625f;
const float    COMPASS_DRAW_RADIUS      = 0.375f;       // strokes and pings
const float    COMPASS_DISC_HIT         = 0.1650390625f; // squared disc radius, normalised
const float    COMPASS_UNIT             = COMPASS_RANGE / COMPASS_DISC_RADIUS;  // map units per compass unit
const float    COMPASS_TEXEL            = 96;           // map units of a compass texel
const unsigned COMPASS_MODE_NONE        = AI_COMMAND_FLAGS;
const uint32_t COMPASS_PREF_NORTH_UP    = 92;

struct CompassRect {
    float x0, y0, x1, y1;
    float Width () const  { return x1 - x0; }
    float Height () const { return y1 - y0; }
    float Size () const   { return Width() < Height() ? Width() : Height(); }
};

//============================================================================
// Geometry
//============================================================================
// The largest size 1.1 times as tall as wide inside the offered box.
void CompassMeasure (float width, float height, float out[2]);
// The compass rectangle of a frame of width x height.
void CompassRectFromFrame (float width, float height, CompassRect * out);
// Map point (mx, my) to a compass frame point (y without the rectangle's y0): true when
// it lies within radius; with clamp a point outside is moved onto the radius.
bool CompassToCompass (const CompassRect & rect, const MathVec2 & pos, const MathVec2 & dir, float mx, float my,
    float radius, bool clamp, float out[2]);
// Compass frame point to map point about the focus point with the look direction (c, d).
void CompassToMapAt (const CompassRect & rect, const float q[2], const MathVec2 & focus, const MathVec2 & look,
    float out[2]);
// The same about the focus agent's rendered position and the camera's look now.
void CompassToMap (const CompassRect & rect, const float q[2], float out[2]);
// Whether a compass frame point lies inside the disc.
bool CompassInDisc (const CompassRect & rect, float x, float y);
// The camera's direction over the map, normalised; false when it looks nearly straight
// down (x² + y² at most 0.001).
bool CompassLookDir (MathVec2 * out);
bool CompassLookDirFrom (const MathVec3 & look, MathVec2 * out);
// The Catmull-Rom coefficients of the segment p1..p2: the curve is
// ((A t + B) t + C) t + p1.
void CompassSplineCoeffs (const MathVec2 & p0, const MathVec2 & p1, const MathVec2 & p2, const MathVec2 & p3,
    MathVec2 * a, MathVec2 * b, MathVec2 * c);

// A one-layer material of the texture, which it takes over.
HGrMaterial CompassMaterial (HGrTexture texture, uint32_t op, uint32_t arg, uint32_t sort);
HGrTexture  CompassArtTexture (uint32_t fileId, uint32_t flags);
void        CompassCloseModel (HGrModel * model);
// A unit quad about the origin (texture layout 1) of an art file, on drawing layer 6.
HGrModel    CompassQuadModel (uint32_t fileId, uint32_t texFlags, uint32_t op, uint32_t arg, uint32_t sort);
// The quads that a turn below of scale 0.5 about (0.5, 0.5) maps onto their whole
// texture (the rose and the AI ring) take texture coordinates from -1 to 1: layout 1's
// unit square would show a quarter of the art.
const uint32_t COMPASS_LAYOUT_CENTRED   = 0;
// The texture transform rows (a, b, 0, tx), (c, d, 0, ty), (0, 0, 1, 0) then a scale,
// into texture transform 0 of the model.
void        CompassSetTextureTurn (HGrModel model, float a, float b, float c, float d, float tx, float ty, float scale);
// Content of the render message under way: only to the layers it rebuilds.
void        CompassContentAdd (FrameId frame, HGrModel model, unsigned layer);
bool        CompassContentWanted (unsigned layer);

//============================================================================
// The map picture (compassmap.cpp)
//============================================================================
const unsigned COMPASS_MAP_STEP         = 32;       // texels the window moves by
const unsigned COMPASS_MAP_CHUNK        = 512;      // texels of a world-map chunk's side
const unsigned COMPASS_MAP_SLOTS        = 4;
const unsigned COMPASS_DXT_BLOCK_BYTES  = 8;

// A DXT1 picture: blocks row by row.
struct CompassImage {
    TArray<uint8_t> blocks;
    uint32_t        width = 0, height = 0;
};

// What the texture is cut from.
struct CompassMapSource {
    float    mapRect[4];        // R: x0, y0, x1, y1 in map units
    int32_t  region[4];         // G: the map on its world map (texels); empty when x0 == x1
    uint32_t imageFile;         // the map's own image, 0 for none
    uint32_t world;
};
void CompassMapSourceFromGame (CompassMapSource * out);

// The compass texture's blocks: an N x N toroidal window over the map's texels (texel x
// from R.x0, texel y down from R.y1), refilled strip by strip with block copies.
class CCompassMapBits {
public:
    struct Slot {
        int32_t      x = -1, y = -1;
        CompassImage image;
        bool         loaded = false;        // image holds the chunk's picture
        uint32_t     stamp = 0;
    };
    virtual ~CCompassMapBits () {}
    void Init (const CompassMapSource & source);
    // The window for position (px, py); true when it changed (a new texture is due).
    bool Update (float px, float py);
    unsigned        Size () const   { return m_size; }
    const uint8_t * Bits () const   { return m_bits.Ptr(); }
    const int32_t * Window () const { return m_window; }
    const Slot &    GetSlot (unsigned i) const { return m_slots[i]; }
    const CompassMapSource & Source () const { return m_source; }
    const int32_t * Bounds () const { return m_bounds; }

protected:
    // A DXT1 picture from a file (converted when stored otherwise); false when unreadable.
    virtual bool LoadDxt1 (const wchar_t path[], CompassImage * out);
    // The chunk's file, null when the world has none there.
    virtual const wchar_t * ChunkFile (uint32_t x, uint32_t y);

private:
    void Fill (int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void FillFallback (int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void CopyChunk (int32_t cx, int32_t cy, int32_t wx0, int32_t wy0, int32_t wx1, int32_t wy1);
    void CopyBlocks (const CompassImage & src, int32_t sx0, int32_t sy0, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    TArray<uint8_t>  m_bits;
    unsigned         m_size = 0;
    Slot             m_slots[COMPASS_MAP_SLOTS];
    CompassImage     m_ownImage;
    int              m_ownState = 0;        // 0 not tried, 1 loaded, -1 unreadable
    CompassImage     m_fallback;
    CompassMapSource m_source = {};
    int32_t          m_bounds[4] = {};
    int32_t          m_window[4] = {};
    uint32_t         m_stamp = 0;
    bool             m_started = false;
};

class CCompassMap {
public:
    explicit CCompassMap (const CompassRect & rect, CCompassMapBits * bits = nullptr);
    ~CCompassMap ();
    void SetRect (const CompassRect & rect);
    void Update (const MathVec2 & pos, const MathVec2 & dir);
    HGrModel Model () const { return m_disc; }
    const CCompassMapBits & Bits () const { return *m_bits; }
    unsigned TexturesMade () const { return m_textures; }
private:
    CCompassMapBits * m_bits;
    HGrModel          m_disc = nullptr;
    CompassRect       m_rect;
    unsigned          m_textures = 0;
    bool              m_fromGame = false;       // the source is read at the first update with a map
};

//============================================================================
// Strokes, pings and flag icons (compasscanvas.cpp)
//============================================================================
const unsigned COMPASS_MAX_PINGS        = 8;
const unsigned COMPASS_MAX_SEND_KNOTS   = 16;

struct CompassKnot { int32_t x, y; };

class CCompassCanvas {
public:
    struct Point { uint32_t stamp; float age, x, y; };
    struct Stroke {
        uint64_t            key;            // owner << 32 | id
        uint32_t            owner, id, color;
        TArray<Point>       points{16};
        THashLink<Stroke>   hash;
    };
    struct Ping {
        float    age;
        uint32_t agent, color;
        HGrModel icon, ring;
        float    x, y;
        uint32_t kind;
    };
    struct Flag { HGrModel model; float x, y; };

    CCompassCanvas (FrameId frame, const CompassRect & rect, HFrameImageList flagImages);
    ~CCompassCanvas ();
    void SetRect (const CompassRect & rect) { m_rect = rect; }
    void Begin (const float q[2]);
    void AddPoint (const float q[2]);
    void End (const float q[2]);
    void AddRemote (uint32_t drawer, uint32_t id, unsigned count, const CompassKnot knots[]);
    void AddPing (float x, float y, uint32_t color);
    void AddAgentPing (uint32_t agent);
    void DrawPolyline (unsigned count, const float points[]);
    void Update (const MathVec2 & pos, const MathVec2 & dir);
    void AddContent (FrameId frame);

    // Flags (the display side of the AI commands).
    // The ghost stands on the point's plane (a bridge or an upper floor).
    void SetFlag (unsigned slot, float x, float y, uint32_t plane, bool onMarker);
    void ClearFlagIcon (unsigned slot);
    const Flag & GetFlag (unsigned slot) const { return m_flags[slot]; }

    // What the owner and the tests read.
    bool Drawing () const { return m_drawing; }
    unsigned PendingKnots () const { return m_pending.Count(); }
    const TArray<Ping> & Pings () const { return m_pings; }
    const Stroke * FindStroke (uint32_t owner, uint32_t id) const;
    const Stroke * FirstStroke () const { return m_strokes.Head(); }
    const Stroke * NextStroke (const Stroke * s) const { return m_strokes.Next(s); }
    uint32_t CurrentId () const { return m_currentId; }
    const TArray<float> & DrawnPoints () const { return m_points; }
    const TArray<float> & Intensities () const { return m_intensities; }
    const TArray<uint32_t> & DrawnCounts () const { return m_counts; }
    unsigned VertexCount () const { return m_vertexCount; }

private:
    Stroke * Find (uint32_t owner, uint32_t id) const;
    Stroke * AddStroke (uint32_t owner, uint32_t id, uint32_t color);
    void     RemoveStroke (Stroke * stroke);
    void     UpdatePings (float seconds, const MathVec2 & pos, const MathVec2 & dir);
    void     UpdateFlags (const MathVec2 & pos, const MathVec2 & dir);
    void     Send (unsigned elapsedMs);
    void     BuildRibbons ();
    void     ClosePing (Ping * ping);
    CompassKnot Knot (float x, float y) const;

    Flag              m_flags[AI_COMMAND_FLAGS] = {};
    HGrDynaset        m_dynaset = nullptr;
    HGrModel          m_strokeModel = nullptr;
    FrameId           m_frame;
    HFrameImageList   m_flagImages;
    TArray<uint32_t>  m_freeIds{8};
    uint32_t          m_nextId = 8;
    unsigned          m_lastKnot = 0, m_lastUpdate = 0;
    bool              m_drawing = false;
    TArray<Ping>      m_pings{8};
    CompassRect       m_rect;
    uint32_t          m_currentId = 0;
    THash<Stroke>     m_strokes;
    TArray<CompassKnot> m_pending{16};
    unsigned          m_countdown = 250;
    TArray<float>     m_points{64};
    TArray<float>     m_intensities{32};
    TArray<uint32_t>  m_colors{8};
    TArray<uint32_t>  m_counts{8};
    unsigned          m_vertexCount = 0;
};

//============================================================================
// Markers and targets (compassmarker.cpp, compasstarget.cpp)
//============================================================================
const unsigned COMPASS_MARKER_PAGE      = 16;       // icons of an atlas page

class CCompassMarkers {
public:
    struct Entry {
        uint32_t          id;
        bool              visible;
        uint32_t          slot;             // atlas slot, COMPASS_NO_SLOT until given
        float             x, y;             // compass point; +infinity until placed
        uint32_t          alpha;
        THashLink<Entry>  hash;
    };
    struct Page {
        TArray<float> vertices{60};
        HGrDynaset    dynaset;
        HGrModel      model;
        HGrTexture    texture;
    };
    explicit CCompassMarkers (const CompassRect & rect);
    ~CCompassMarkers ();
    void SetRect (const CompassRect & rect) { m_rect = rect; }
    void Update (const MathVec2 & pos, const MathVec2 & dir);
    void AddContent (FrameId frame);
    void Add (uint32_t markerId);
    void RefreshAll ();
    // The visible marker under a compass frame point, 0 for none.
    uint32_t HitTest (const float q[2], float point[2] = nullptr) const;
    // The visible marker nearest a map point within the pick radius, 0 for none.
    uint32_t Near (float x, float y) const;
    void SetHovered (uint32_t id) { m_hovered = id; }
    uint32_t Hovered () const { return m_hovered; }
    const Entry * Find (uint32_t id) const { return m_entries.FindU32(id); }
    unsigned PageCount () const { return m_pages.Count(); }
private:
    bool IsVisible (const struct CharCliMarkerView & marker) const;
    CompassRect      m_rect;
    float            m_mapRect[4] = {};
    uint32_t         m_texelRect[4] = {};
    THash<Entry>     m_entries;
    TArray<Page *>   m_pages{9};
    uint32_t         m_nextSlot = 0;
    uint32_t         m_hovered = 0;
    MathVec2         m_pos = {}, m_dir = { 0, 1 };
};

class CCompassTarget {
public:
    CCompassTarget (FrameId frame, const CompassRect & rect);
    ~CCompassTarget ();
    void SetRect (const CompassRect & rect) { m_rect = rect; }
    void Update (const MathVec2 & pos, const MathVec2 & dir, const MathVec2 & view, float seconds);
    void AddContent (FrameId frame);
    void SetQuest (uint32_t quest, float x, float y, bool isNew);
    void ClearQuest ();
    void QuestMessage (uint32_t msg, const void * data);
    uint32_t Quest () const { return m_quest; }

    // What the tests read.
    const TArray<uint32_t> & Agents () const { return m_agents; }
    const TArray<float> & Points () const { return m_points; }
    bool  HighlightShown () const { return m_highlightShown; }
    bool  ArrowShown () const { return m_arrowShown; }
    bool  QuestOutside () const { return m_questOutside; }
    const float * QuestPoint () const { return m_questPoint; }
    float QuestAngle () const { return m_questAngle; }
    float QuestPulse () const { return m_questPulse; }
    uint32_t QuestAlpha () const { return m_questAlpha; }
private:
    void Collect (uint32_t mask, uint32_t style, TArray<float> * vertices);
    void Build ();
    TArray<uint32_t> m_agents{64}, m_work{64};
    HGrDynaset       m_dynaset = nullptr;
    HGrModel         m_dots = nullptr;
    FrameId          m_frame;
    MathVec2         m_pos = {}, m_view = { 0, 1 }, m_dir = { 0, 1 };
    TArray<float>    m_points{32};
    uint32_t         m_quest = 0xFFFFFFFF;
    float            m_questPos[2];
    HGrModel         m_questModel = nullptr;
    float            m_spin = 0;
    CompassRect      m_rect;
    uint32_t         m_target = 0;
    HGrModel         m_highlight = nullptr;
    HGrModel         m_arrow = nullptr;
    bool             m_highlightShown = false, m_arrowShown = false, m_questOutside = false;
    float            m_questPoint[2] = {}, m_questAngle = 0, m_questPulse = 0;
    uint32_t         m_questAlpha = 0;
};

//============================================================================
// Hero and party flags (compassaicontrol.cpp)
//============================================================================
const unsigned COMPASS_AI_BUTTONS       = 4;
const unsigned COMPASS_AI_NONE          = 8;

// The n-th hero's agent (1..7), 0 when the hero table has no such record.
uint32_t CompassAiHeroAgent (unsigned n);
// The hero table's index + 1 of an agent, 0 when it is no hero of ours.
unsigned CompassAiHeroSlot (uint32_t agent);
// Whether flag n (0..7) is placed; n = 8: whether any is.
bool     CompassIsFlagSet (unsigned n);
bool     CompassAiIsAvailable (unsigned n);
// The ring's button under a point of the compass (side s): 0..3 or 8; clear the
// clear-all button (whether or not some flag is set).
void     CompassAiHitTest (float s, float x, float y, unsigned * button, bool * clear);
bool     CompassAiOnRing (float s, float x, float y);
// The image of button i of the ring (list A).
uint32_t CompassAiButtonImage (unsigned i, unsigned hovered, unsigned mode, bool set);

class CCompassAiControl {
public:
    CCompassAiControl (float s, HFrameImageList images);
    ~CCompassAiControl ();
    void SetSize (float s);
    // Hover at a point; true when the state changed.
    bool Hover (const float q[2]);
    bool Leave ();
    void Draw (FrameId frame, unsigned mode);
    void SetTip (FrameId frame);
    unsigned HoveredButton () const { return m_hovered; }
    bool     ClearHovered () const { return m_clear; }
    float    Side () const { return m_side; }
private:
    unsigned        m_hovered = COMPASS_AI_NONE;
    unsigned        m_lastTip = 7;
    HFrameImageList m_images;
    bool            m_clear = false;
    float           m_side;
    HGrModel        m_ring = nullptr;
};

#if defined(VD_TEST_BUILD)
struct CCompass;
// The compass object behind a compass frame, for the tests.
CCompass *       CompassFindForTests (FrameId frame);
CCompassCanvas * CompassCanvasForTests (FrameId frame);
CCompassMap *    CompassMapForTests (FrameId frame);
CCompassMarkers * CompassMarkersForTests (FrameId frame);
CCompassTarget * CompassTargetForTests (FrameId frame);
CCompassAiControl * CompassAiForTests (FrameId frame);
const float *    CompassViewForTests (FrameId frame);     // P.x, P.y, D.x, D.y
// The pixel formats of the ring buttons' and the flag icons' image lists.
void             CompassImageFormatsForTests (FrameId frame, EGrFormat * ring, EGrFormat * flags);
// Replaces the map part's picture source from the next layout on (null: the game's).
void             CompassSetMapBitsForTests (CCompassMapBits * (* make) ());
// The size the latest pulse effect was made with.
float            CompassQuestEffectLastSizeForTests ();
#endif
