// The locations (chunk kind 10): two lists of placed points with a value and a facing
// angle each, which the game's logic names by list and position.
//
// Game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct CMap;
struct MapConvertState;
class MsProgress;

const uint32_t LOCATIONS_MAGIC = 0x090923F8;
const unsigned LOCATIONS_LISTS = 2;

struct LocationRecord {
    float x, y;
    float value;
    float angle;                            // radians
};
static_assert(sizeof(LocationRecord) == 16, "locations are four words");

class CLocations {
public:
    TArray<LocationRecord> lists[LOCATIONS_LISTS] = { TArray<LocationRecord>(16), TArray<LocationRecord>(16) };
};

CLocations * LocationsCreate ();
void         LocationsDestroy (CLocations * locations);
// The bloated chunk; false for a wrong header, a tag other than the lists' or records
// that do not fit (the lists then hold what came before).
bool         LocationsLoad (CLocations * locations, unsigned bytes, const void * data);
// Stripped to bloated: value codes and angle codes become floats, sections gain their
// lengths. False for a wrong header, a tag above 1 or records that do not fit.
bool         LocationsBloat (unsigned bytes, const void * data, CByteArray * dst);

// The map's routines of chunk kind 10.
void LocationsChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void LocationsChunkDestroy (unsigned stage, CMap * map);
int  LocationsChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
int  LocationsChunkConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MapConvertState * state, MsProgress * progress, CByteArray * dst);
