// Inside the map's sound regions: the source records, the channels and the interned
// names they share.
#pragma once
#include <cstdint>
#include "engine/map/sound/mapsound.h"

// A name kept once however many regions and entries use it; released with its last user.
const wchar_t * MapSoundInternName (const wchar_t name[]);
void            MapSoundReleaseName (const wchar_t name[]);
unsigned        MapSoundInternedCount ();

struct MapSoundSource {
    const wchar_t * ambient;                // interned, or null
    const wchar_t * region;
    float           x, y;
    float           inner2, middle2, outer2;    // radii squared
};

struct MapSoundEntry {
    bool            failed;
    uint32_t        stamp;
    int32_t         key;
    const wchar_t * name;                   // the source's interned name
    HHandle         sound;
    float           weight;
};

class CMapSoundChannel {
public:
    ~CMapSoundChannel ();
    void Add (int32_t key, const wchar_t name[], float weight);
    void Update (uint32_t soundFlags);
    void StopAll (uint32_t fadeMs);

    bool                  enabled = true;
    uint32_t              frame = 0;
    TArray<MapSoundEntry> entries = TArray<MapSoundEntry>(8);
};

class CMapSound {
public:
    ~CMapSound ();

    MapSoundSource         defaults = {};
    TArray<MapSoundSource> sources;
    CMapSoundChannel       ambient;
    CMapSoundChannel       region;
};
