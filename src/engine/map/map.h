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
