// The world map core: the thread's current map (loaded from a map file, or an empty
// default one) and what other subsystems ask of it. Positions are world units; a map
// tile is 96 units, a terrain chunk 3072. Map files themselves: mapfile.h.
//
// Contract: game thread only; each thread's property context holds its own current map.
// Every accessor but MapIsCreated, MapUnload and the queries asserts a current map.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/map/services/msprogress.h"

class CByteArray;
template <class T> class CTileCursor;
template <class T> class TArray;
struct GrModelHandle;
struct MapTileRect;
struct GrTextureHandle;
struct PartitionRect;

// A position on the map: plane 0 is the ground, another plane a walkable surface on a
// prop. In the points that path searches and walks return, `reserved` names the
// trapezoid that holds the point; callers copy it along and never read it.
struct MapPoint {
    float    x, y;
    uint32_t plane;
    uint32_t reserved;
};

//============================================================================
// The current map
//============================================================================
// Loads the named map (an archive file's id path, "(null)" for an empty map, or a file
// on disk) and makes it current once it is complete; a map that cannot be loaded is
// logged and an empty 6144 x 6144 map is made current instead. The previous map is
// destroyed only then. progress (optional) is called as the load advances. True when
// a map was made current.
bool MapLoad (const wchar_t fileName[], MsProgressCallback progress, void * userData);
// Stops all sounds and destroys the current map, if any.
void MapUnload ();
bool MapIsCreated ();

// The map rectangle: x0, y0, x1, y1.
void MapGetRect (float rect[4]);
// The number the game-start flow gives the map.
void MapSetId (int mapId);
int  MapGetId ();

//============================================================================
// The frame, on the game thread, in this order each frame: MapUpdate, then the water
// reflection pass, then the main pass. Heights grow downward: the up vector of the map
// is (0, 0, -1).
//============================================================================
// Moves the map's layers to the camera: sound, environment and water, shore,
// visibility, terrain lighting and work, props, zones and the sound listener.
// *direction receives the unit view direction; an eye on the target looks along +y.
void MapUpdate (float elapsed, const MathVec3 & eye, const MathVec3 & target, const MathVec3 & up,
    MathVec3 * direction);
// The water reflection: the mirrored scene drawn into the water's target, when the last
// update saw the water and the environment shows it; extra models (the caller's
// agents) are mirrored too at the higher reflection settings.
void MapRenderReflection (float elapsed, unsigned extraCount, GrModelHandle * const extraModels[]);
// Appends the map's models of the main pass to models (list2, optional, also receives
// the props marked for it). *clear (optional) tells whether the frame is cleared, to
// *clearColor (the fog colour, opaque): only while the water is seen.
void MapRender (float elapsed, TArray<GrModelHandle *> * models, TArray<GrModelHandle *> * list2, bool * clear,
    uint32_t * clearColor);
// Updates and renders the current map once from eye towards target, with the up vector
// given, onto the screen (renderTarget null) or into renderTarget; the map's camera
// and render models afterwards are the ones before the call.
void MapRenderFrame (const MathVec3 & eye, const MathVec3 & target, const MathVec3 & up,
    GrTextureHandle * renderTarget);

// The camera of the last MapUpdate of the current map; both zero without a map.
void MapGetCamera (MathVec3 * eye, MathVec3 * target);

// Cinematic mode: every prop and zone drawn whole, a larger terrain budget, and the
// listener at the eye. MapEndCinematic does nothing without a map.
void MapBeginCinematic ();
void MapEndCinematic ();
// The terrain's work budget: 0 a frame's, 1 a cinematic's, 2 everything at once.
void MapSetTerrainBudget (unsigned budget);
// Shows or hides the walkable area (red: not walkable) on the terrain.
void MapTogglePathDisplay ();
bool MapPathDisplayShown ();
// A byte grid (nonzero: not walkable) as a 16-bit 565 picture of dstDims, powers of two
// not smaller than srcDims: red in proportion to the share of nonzero cells.
void MapDownsampleToRgb565 (const uint8_t src[], const uint32_t srcDims[2], uint16_t dst[], const uint32_t dstDims[2]);

// The layers' settings, forwarded to the current map.
void     MapEnvFade (uint32_t fromTag, uint32_t toTag, float seconds);
void     MapEnvFireworksStart (const wchar_t * const textures[4], const wchar_t skyTexture[], const wchar_t sound[],
    uint32_t mode);
void     MapEnvFireworksStop ();
// type 0: the blended light; 1: the global environment's. Words: ambient colour and
// intensity, diffuse colour and intensity, sun angle.
void     MapEnvGetValues (unsigned type, uint32_t values[5]);
void     MapEnvSetLightZone (uint32_t zone);
// The environment's shadow record: colour A (ARGB) tints the shadow channel by channel,
// colour B (ARGB) times scale is the light the shadow's strength follows, offset
// weakens it, and the sun stands at the elevation (radians) shadows are cast from. Form
// 0 the current blend, 1 the map's base environment. An environment read from the map's
// chunk gives its light (the diffuse colour and intensity, the sun's angle over the
// horizon); the default environment, and no map, the fixed defaults below.
struct MapShadowParams {
    uint32_t colorA;
    float    offset;
    uint32_t colorB;
    float    scale;
    float    sunElevation;
};
const unsigned        MAP_SHADOW_PARAMS_CURRENT = 0;
const unsigned        MAP_SHADOW_PARAMS_BASE    = 1;
const MapShadowParams MAP_SHADOW_PARAMS_DEFAULT = { 0xFFFFFFFF, 0, 0xFFFFFFFF, 0.75f, 1.0471976f };
void     MapGetShadowParams (unsigned type, MapShadowParams * out);
uint32_t MapEnvGetWaterType ();
float    MapGetWaterHeight ();
void     MapTerrainSetUpdate (bool on);
void     MapTerrainToggleDebug ();
// A new handle of the light map of the chunk holding the vertex, or null.
GrTextureHandle * MapTerrainGetLightTexture (const uint32_t vertex[2]);
const uint16_t *  MapTerrainGetTileColours (unsigned * count);
const uint32_t *  MapGetTileValues (unsigned * count);
// By the prop's key; an unknown key is logged and changes nothing. The call-back gets
// the prop's texture when it changes (secondSlot: the second blit slot's).
typedef void (* MapPropTextureCallback) (GrTextureHandle * texture, void * userValue, bool secondSlot);
void            MapPropSetTexture (uint32_t propId, unsigned blitId);
void            MapPropSetSequence (uint32_t propId, uint32_t a, uint32_t b);
void            MapPropSetColourTransform (uint32_t propId, const float values[5]);
void            MapPropSetTextureCallback (uint32_t propId, MapPropTextureCallback callback, void * userValue);
void            MapPropsCycleVisMode ();
const wchar_t * MapPropGetFileName (unsigned propIndex);
void            MapSetPropPathEnabled (uint32_t propId, unsigned layer, bool enable);
// The commands the game's server messages give keyed props. Each does nothing without a
// map or when the map has no prop of the key (logged), so server data can name any.
// A sequence id as the model files name them, and its play flags.
void            MapPropPlaySequence (uint32_t propId, uint32_t sequenceId, uint32_t playMode);
// Restores a texture slot of the prop's model.
void            MapPropResetTexture (uint32_t propId, unsigned slot);
// Re-colours the prop's model unless the shift (brightness, contrast, hue, saturation,
// value) is the one it has.
void            MapPropSetColorShift (uint32_t propId, const float shift[5]);
// The procedure (null: none) that paints the prop's team texture when the prop's model
// is made, called with the texture, the team token given here and whether the texture
// is the model's second blit slot.
typedef void (* MapPropTeamTextureProc) (GrTextureHandle * texture, uint32_t teamToken, bool secondSlot);
void            MapPropSetTeamTextureProc (uint32_t propId, uint32_t teamToken, MapPropTeamTextureProc proc);
// Sets (clear false) or clears the flag of the prop's path element: a set flag adds the
// element's walkable plane to the map's walkable area.
void            MapPathSetPropFlag (uint32_t propId, unsigned element, bool clear);
// The prop's state for line of sight (0 until set) and its setter.
void            MapSightSetPropState (uint32_t propId, uint32_t state);
uint32_t        MapSightGetPropState (uint32_t propId);
bool            MapPathIsInSync ();
void            MapPathToggleDebug (uint32_t value);

//============================================================================
// Mission: the loading picture's camera and the start points
//============================================================================
const unsigned MAP_MISSION_START_TYPES = 3;

// A start record: lists 0 and 1 hold points, list 2 pairs of values.
union MapMissionStart {
    struct {
        float    x, y;
        float    angle;                     // radians
        uint32_t value;
    } point;
    struct {
        uint32_t a, b;
        uint32_t reserved[2];               // 0
    } pair;
};
static_assert(sizeof(MapMissionStart) == 16, "start records are four words");

void                    MapGetLoadingView (MathVec3 * eye, MathVec3 * target);
// Null when index is not below the list's count.
const MapMissionStart * MapMissionGetStart (unsigned type, unsigned index);
unsigned                MapMissionGetStartCount (unsigned type);

//============================================================================
// Downloaded map files
//============================================================================
// Converts a downloaded client map (a container of type 3) to the loadable form and
// stores it as stream 1 of the archive file; outBuffer (optional) receives it. False,
// logged, when the map is damaged or cannot be stored.
bool MapBloat (uint32_t fileId, unsigned bytes, const void * data, CByteArray * outBuffer,
    MsProgressCallback progress, void * userData);
// The download hook of terrain tile textures ("ATTX" files): the converted file into
// newData (emptied first). False, newData empty, when the file holds no 256 x 256 DXT3
// image: it is then stored as it came and reads as solid white.
bool MapBloatTerrainTexture (unsigned bytes, const void * data, CByteArray * newData);

//============================================================================
// The terrain's vertex grids: heights (z, growing downward) and tile ids, over a
// vertex rectangle within (tiles + 1) x (tiles + 1) of the map
//============================================================================
void MapTileCursorBegin (CTileCursor<float> * cursor, const MapTileRect & rect);
void MapTileIdCursorBegin (CTileCursor<uint8_t> * cursor, const MapTileRect & rect);

//============================================================================
// Queries. Points come from servers and peers: a point off the map is clamped into it
// and logged, never asserted on.
//============================================================================
// Element 0 a terrain chunk (3072 units), 1 a map tile (96 units).
const unsigned MAP_ELEMENTS = 2;
// MapQuerySurfaceType: the ground's tile value bits 2..5 (0 reads as the default
// kind 4); on a prop, a kind from its model file's flags.
const uint32_t MAP_SURFACE_TILE_MASK    = 0x3C;
const uint32_t MAP_SURFACE_TILE_DEFAULT = 4;
const uint32_t MAP_SURFACE_PROP_0x100   = 28;
const uint32_t MAP_SURFACE_PROP_0x10    = 40;
const uint32_t MAP_SURFACE_PROP_0x80    = 12;

// The height (z, smaller is higher) of the surface under the point over a disc of
// radius: the library's mesh when the map has one, else the terrain, and on a prop's
// plane the higher of terrain and prop. normal (optional) the surface normal. False
// (height 0) when no surface was found.
bool     MapQueryAltitude (const MapPoint & point, float radius, float * height, MathVec3 * normal);
float    MapGetAltitude (const MapPoint & point, float radius);            // 0 when none
float    MapQueryTerrainAltitude (const MathVec2 & point, float radius);   // 0 (logged) off the terrain
// The nearest hit of a ray within 25000 units on walkable props or the terrain: the
// point, and the plane (0: the ground).
bool     MapQueryIntersect (const MathVec3 & origin, const MathVec3 & direction, MathVec3 * point, unsigned * plane);
// The nearest prop model the ray hits within *distance, which is lowered to it.
bool     MapQueryPropIntersect (const MathVec3 & origin, const MathVec3 & direction, float * distance,
    unsigned * propIndex);
bool     MapQueryTerrainIntersect (const MathVec3 & origin, const MathVec3 & direction, float * distance);
bool     MapQueryTerrainLine (const MathVec3 & start, const MathVec3 & end, TArray<MathVec3> * out);
void     MapQuerySurfaceNormal (const MapPoint & point, float radius, MathVec3 * normal);
uint32_t MapQuerySurfaceType (const MapPoint & point);
MathVec2    MapGetElementSize (unsigned element);
// {0, 0, terrain width + 1, terrain height + 1} in vertices.
MapTileRect MapGetVertexRect ();
// worldRect x0, y0, x1, y1; false when it holds no vertex. centre and size optional.
bool        MapWorldRectToVertexRect (const float worldRect[4], unsigned alignment, MapTileRect * vertexRect,
    uint32_t centre[2], uint32_t size[2]);

const uint32_t MAP_SIGHT_TERRAIN = 0x10;   // MapQueryLineOfSight: the terrain blocks too

// Whether the segment from one point to the other (x, y, z), swept by radius when it
// is above 0, is blocked by the map's sight data (with MAP_SIGHT_TERRAIN also by the
// terrain); *fraction (may be null) the nearest blocking point as a part of the way, 1
// when free. False for equal points and without a map. Flags 4 and 8 pick the solids.
bool MapQueryLineOfSight (const float from[3], const float to[3], uint32_t flags, float * fraction, float radius);
// The state value of the sight placement with the key: solids that block only in one
// state follow it.
void MapSightSet (int32_t key, uint32_t value);

// Walking queries: a walk's line and a path from the outside path-finding library's mesh
// when the map has one, otherwise, like the distance and the obstacles, from the map's
// native path data. A map without path data, or no map, is open ground without obstacles.
// Seconds until a circle of radius moving at velocity from origin meets an obstacle
// within bounds (world units), +infinity when it meets none; never negative.
float MapQueryPathObstacle (const MathVec2 & origin, const MathVec2 & velocity, float radius,
    const PartitionRect & bounds, MathVec2 * obstacleCenter, float * obstacleRadius);
bool  MapPathIsPointFree (const MapPoint & point);
bool  MapPathIsPointOnMap (const MapPoint & point);
// Whether the position lies in, or can be placed into, the walkable area.
bool  MapIsOnPath (const MapPoint & position);
// Walking distance between two points, at most maxDistance + 1 (straight: as the crow flies).
float MapQueryPathDistance (const MapPoint & a, const MapPoint & b, float maxDistance, bool straight);
// The walk from start along direction (its length the walk's), flags bit 0: stop at the
// first wall. At most maxCount points.
void  MapQueryPathLine (const MapPoint & start, const MathVec2 & direction, uint32_t flags, unsigned maxCount,
    unsigned * pathCount, MapPoint pathArray[]);
// The corners of a walk from start to goal no longer than maxDistance; 0 points: none.
void  MapQueryPath (const MapPoint & start, const MapPoint & goal, float maxDistance, unsigned maxCount,
    unsigned * pathCount, MapPoint pathArray[]);

//============================================================================
// Map preferences, process-wide: 0 the visibility debug display (0 or 1), 1 reflections
// (below 4, starts at 2), 2 terrain texture quality (below 5), 3 the high-detail switch
// (0 or 1: farther fog, denser props, zones and terrain, models at full detail). Values
// come from the user's profile: one out of range is logged and clamped.
//============================================================================
const uint32_t MAP_PREF_VIS_DEBUG      = 0;
const uint32_t MAP_PREF_REFLECTIONS    = 1;
const uint32_t MAP_PREF_TEX_QUALITY    = 2;
const uint32_t MAP_PREF_HIGH_DETAIL    = 3;
const uint32_t MAP_PREF_LOW_DETAIL     = MAP_PREF_HIGH_DETAIL;   // the options page's name: 1 drops no detail
uint32_t MapPrefGet (uint32_t pref);
void     MapPrefSet (uint32_t pref, uint32_t value);
// Applies the terrain preferences to the current map; nothing without one.
void     MapApplyTerrainPrefs ();
