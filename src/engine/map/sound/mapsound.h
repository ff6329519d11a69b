// The map's sound regions (chunk kind 18): circles that each name an ambient sound,
// which blends with the ambient sounds of overlapping regions, and a region sound, of
// which only the best placed region plays, crossfading with the map's default. Each
// frame the listener's point weighs the regions; each of the two channels keeps at most
// MAP_SOUND_CHANNEL_PLAYING sounds playing, with volumes that follow the weights.
//
// Game thread, with the sound system started.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/mathutil.h"

struct CMap;
class MsProgress;

const uint32_t MAP_SOUND_MAGIC           = 0x6D736E64;      // "dnsm"
const uint32_t MAP_SOUND_VERSION         = 2;
const uint16_t MAP_SOUND_NO_NAME         = 0xFFFF;
const unsigned MAP_SOUND_CHANNEL_PLAYING = 4;
const uint32_t MAP_SOUND_FADE_MS         = 1000;            // a sound that loses its place
const uint32_t MAP_SOUND_DISABLE_FADE_MS = 500;             // a channel switched off
const uint32_t MAP_SOUND_AMBIENT_FLAGS   = 0;
const uint32_t MAP_SOUND_REGION_FLAGS    = 3;

class CMapSound;

CMapSound * MapSoundCreate ();
// Null when the magic or version differs, a section runs past the data or a name index
// is past the names. Regions whose inner radius is 0 or whose middle radius lies
// outside [inner, outer] are left out.
CMapSound * MapSoundImport (unsigned bytes, const void * data, const wchar_t names[]);
// Stops every sound of both channels at once.
void        MapSoundDestroy (CMapSound * sound);
unsigned    MapSoundGetSourceCount (const CMapSound * sound);

void MapSoundUpdate (CMapSound * sound, const MathVec2 & listener);
// Switching a channel off stops its sounds with a MAP_SOUND_DISABLE_FADE_MS fade.
void MapSoundSetEnabled (CMapSound * sound, bool regionEnabled, bool ambientEnabled);

// What a channel plays, for tests: the entries in their order after the last update.
struct MapSoundEntryInfo {
    int32_t         key;                    // a region's index, -1 for the default
    const wchar_t * name;
    HHandle         sound;                  // null until started, or when it failed
    float           weight;
    bool            failed;
};
unsigned MapSoundGetEntries (const CMapSound * sound, bool region, MapSoundEntryInfo entries[], unsigned capacity);

// The sound system's calls the channels make; tests put recorders in their place (null
// puts the sound system's back).
struct MapSoundOps {
    HHandle (* play) (const wchar_t name[], uint32_t flags);
    void    (* setVolume) (HHandle sound, float volume);
    void    (* stop) (HHandle sound, uint32_t fadeMs);      // and closes the handle
};
void MapSoundSetOps (const MapSoundOps * ops);

// The map's routines of chunk kind 18.
void MapSoundChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void MapSoundChunkDestroy (unsigned stage, CMap * map);
int  MapSoundChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
