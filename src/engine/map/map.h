// The world map core: the queries that other subsystems make of the current map. Only
// what the sound system asks for is here yet, and no map is ever loaded: every query
// answers as for no map.
//
// Contract: game thread only. A point is {x, y, plane}; positions in world units.
#pragma once
#include <cstdint>

const uint32_t MAP_SIGHT_TERRAIN = 0x10;   // MapQueryLineOfSight: the terrain blocks too

// Whether a map is loaded.
bool MapIsCreated ();
// Whether the segment from one point to the other is blocked by the map's sight data
// (with MAP_SIGHT_TERRAIN also by the terrain); the nearest blocking point as a fraction
// of the way. False for equal points.
bool MapQueryLineOfSight (const float from[3], const float to[3], uint32_t flags, float * fraction, float radius);

// Downloaded map files. So far every client map passes the check and a texture
// companion file is not converted (nothing is appended): it is stored as it arrived.
class CByteArray;
// Runs the loader's check over a client map file in one go; non-zero when it is sound.
int  MapCheckFile (uint32_t fileId, unsigned bytes, const void * data, void * a, void * b, void * c);
// Turns an "ATTX" file into its texture container, appended to newData.
void MapAttxBloat (unsigned bytes, const void * data, CByteArray * newData);

//===========================================================================
// The map slot: the current map of the game thread. Least form until the loader
// exists: no map ever loads (MapLoad answers false and the slot stays empty), and the
// preferences and the map number are only kept.
//===========================================================================
// Called with 0, the user data and the load's progress 0..1.
typedef void (* MapLoadCallback) (uint32_t zero, void * userData, float progress);

// Loads the map file (an archive path) as the current map; whether a map was stored.
bool MapLoad (const wchar_t fileName[], MapLoadCallback callback, void * userData);
// Stops the map's sounds and destroys the current map, if any.
void MapUnload ();
void MapSetId (int32_t id);
int32_t MapGetId ();
// The four floats x0, y0, x1, y1 of the current map's area.
void MapGetRect (float rect[4]);

// Map preferences, process-wide: 1 reflections (below 4), 2 terrain texture quality
// (below 5), 3 low-detail mode (0 or 1).
const uint32_t MAP_PREF_REFLECTIONS    = 1;
const uint32_t MAP_PREF_TEX_QUALITY    = 2;
const uint32_t MAP_PREF_LOW_DETAIL     = 3;
uint32_t MapPrefGet (uint32_t pref);
void     MapPrefSet (uint32_t pref, uint32_t value);
// Applies the terrain preferences to the current map; nothing without one.
void     MapApplyTerrainPrefs ();
