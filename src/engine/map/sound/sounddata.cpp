// The sound chunk and the interned names. The kind has no convert routine, so its
// sections always use the stripped framing: a tag byte, no length.
#include <string>
#include <unordered_map>
#include "engine/map/sound/mslocal.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msreader.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

// Two 16-bit name indices and five 32-bit values: 4 + 20 = 24.
const unsigned SOURCE_BYTES = 24;
const unsigned TAG_DEFAULTS = 0;
const unsigned TAG_SOURCES  = 1;

// Process-wide: names outlive a map only while a channel of it still holds them.
class CNameTable {
public:
    const wchar_t * Intern (const wchar_t name[]) {
        // A new name starts at 0 and an existing one keeps its count, so the increment below is
        // right for both. The returned pointer is into the map's own key, which rehashing does not
        // move; it stays valid until the last release.
        auto it = m_names.emplace(name, 0).first;
        ++it->second;
        return it->first.c_str();
    }
    void Release (const wchar_t name[]) {
        // The lookup builds a temporary string from name, so it does not matter that name usually
        // points into the very key erased below. The caller's pointer is dead once the count
        // reaches 0.
        auto it = m_names.find(name);
        ASSERT(it != m_names.end());                // "obj": a name the table never gave out
        ASSERT(it->second);                         // "prevCount"
        if (!--it->second)
            m_names.erase(it);
    }
    unsigned Count () const { return (unsigned)m_names.size(); }

private:
    std::unordered_map<std::wstring, unsigned> m_names;
};

CNameTable s_names;

bool NameAt (const TArray<const wchar_t *> & names, uint16_t index, const wchar_t ** name) {
    // This test comes before the range check, since the marker for no name would otherwise fail as
    // an index past the list.
    if (index == MAP_SOUND_NO_NAME) {
        *name = nullptr;
        return true;
    }
    if (index >= names.Count()) {
        MapLogMsg(2, "Map sound name %u of %u names", index, names.Count());
        return false;
    }
    *name = names[index];
    return true;
}

void ReleaseSourceNames (MapSoundSource * source) {
    if (source->ambient)
        MapSoundReleaseName(source->ambient);
    if (source->region)
        MapSoundReleaseName(source->region);
    // Nulling the pointers makes a second call harmless, so no name is released twice.
    source->ambient = source->region = nullptr;
}

} // namespace

const wchar_t * MapSoundInternName (const wchar_t name[]) {
    ASSERT(name);
    return s_names.Intern(name);
}

void MapSoundReleaseName (const wchar_t name[]) {
    ASSERT(name);
    s_names.Release(name);
}

unsigned MapSoundInternedCount () {
    return s_names.Count();
}

CMapSound::~CMapSound () {
    // The channels stop first because their entries borrow the sources' names without a count of
    // their own. The channels' destructors run later and find no entries.
    region.StopAll(0);
    ambient.StopAll(0);
    ReleaseSourceNames(&defaults);
    for (unsigned i = 0; i < sources.Count(); ++i)
        ReleaseSourceNames(&sources[i]);
}

CMapSound * MapSoundCreate () {
    return new CMapSound;
}

void MapSoundDestroy (CMapSound * sound) {
    // Null is fine here, as after a failed MapSoundChunkLoad.
    delete sound;
}

unsigned MapSoundGetSourceCount (const CMapSound * sound) {
    ASSERT(sound);
    return sound->sources.Count();
}

CMapSound * MapSoundImport (unsigned bytes, const void * data, const wchar_t names[]) {
    TArray<const wchar_t *> nameList;
    // The names lie end to end, each with its NUL, and an empty one ends the list: "a", "bc", ""
    // gives indices 0 and 1. Null gives an empty list. Only pointers are collected; interning
    // copies the text, so names need not outlive the call.
    for (const wchar_t * name = names; name && *name; name += StrLen(name) + 1)
        nameList.Add(name);

    CMapSound * sound = MapSoundCreate();
    CMsReader reader(data, bytes);
    // From here on each step is guarded by ok, so the first failure skips the remaining reads and
    // falls through to the cleanup at the end.
    bool ok = reader.Fits(8) && reader.Read<uint32_t>() == MAP_SOUND_MAGIC
        && reader.Read<uint32_t>() == MAP_SOUND_VERSION;
    ok = ok && MsChunkReadTag(MAP_STAGE_STRIP, &reader.at, reader.end, TAG_DEFAULTS, nullptr) && reader.Fits(4);
    if (ok) {
        const uint16_t ambient = reader.Read<uint16_t>(), region = reader.Read<uint16_t>();
        const wchar_t * ambientName = nullptr, * regionName = nullptr;
        // Both indices are resolved before either name is interned, so a bad one leaves no count
        // behind.
        ok = NameAt(nameList, ambient, &ambientName) && NameAt(nameList, region, &regionName);
        if (ok) {
            sound->defaults.ambient = ambientName ? MapSoundInternName(ambientName) : nullptr;
            sound->defaults.region = regionName ? MapSoundInternName(regionName) : nullptr;
        }
    }
    ok = ok && MsChunkReadTag(MAP_STAGE_STRIP, &reader.at, reader.end, TAG_SOURCES, nullptr) && reader.Fits(2);
    const uint16_t count = ok ? reader.Read<uint16_t>() : 0;
    // The size of all records is checked once here, which lets the loop read without further
    // checks.
    ok = ok && reader.Fits((uint64_t)count * SOURCE_BYTES);
    for (unsigned i = 0; ok && i < count; ++i) {
        const uint16_t ambient = reader.Read<uint16_t>(), region = reader.Read<uint16_t>();
        const int32_t x = reader.Read<int32_t>(), y = reader.Read<int32_t>();
        // The stored order is inner, outer, middle, so these reads must not be rearranged by size.
        const uint32_t inner = reader.Read<uint32_t>(), outer = reader.Read<uint32_t>(), middle = reader.Read<uint32_t>();
        const wchar_t * ambientName = nullptr, * regionName = nullptr;
        ok = NameAt(nameList, ambient, &ambientName) && NameAt(nameList, region, &regionName);
        // A bad name clears ok and ends the loop, failing the import; bad radii drop just this
        // region. The whole record has been read by now, so the next one starts in the right
        // place. What remains has 0 < inner <= middle <= outer, as the weighing in MapSoundUpdate
        // expects.
        if (!ok || !inner || middle < inner || middle > outer)
            continue;
        MapSoundSource * source = sound->sources.New();
        source->ambient = ambientName ? MapSoundInternName(ambientName) : nullptr;
        source->region = regionName ? MapSoundInternName(regionName) : nullptr;
        source->x = (float)x;
        source->y = (float)y;
        // Converted before multiplying, because a 32-bit product would wrap for radii above 65535.
        source->inner2 = (float)inner * (float)inner;
        source->middle2 = (float)middle * (float)middle;
        source->outer2 = (float)outer * (float)outer;
    }
    ok = ok && MsChunkReadTag(MAP_STAGE_STRIP, &reader.at, reader.end, MS_CHUNK_TAG_END, nullptr);
    // Destroying the partly filled object also releases the names interned so far.
    if (!ok) {
        MapSoundDestroy(sound);
        return nullptr;
    }
    return sound;
}

void MapSoundChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(!map->sound);
    map->sound = MapSoundCreate();
}

void MapSoundChunkDestroy (unsigned, CMap * map) {
    MapSoundDestroy(map->sound);
    map->sound = nullptr;
}

int MapSoundChunkLoad (unsigned, const wchar_t[], unsigned, unsigned bytes, const void * data, const wchar_t names[],
    MsProgress *, CMap * map) {
    ASSERT(!map->sound);
    map->sound = MapSoundImport(bytes, data, names);
    // On failure map->sound stays null and the result is 0.
    return map->sound != nullptr;
}
