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
