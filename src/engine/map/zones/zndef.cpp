// Zone definitions (what grows in a zone: layers of candidate models) and the model
// tables of the zones layer: the atlas tile sizes of level-0 models and the cache of
// model information (radii, sizes, fade distances) filled on first use.
#include <cmath>
#include "engine/map/zones/znlocal.h"
#include "engine/model/model.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

// Upper radius limit of level 0; it doubles per level, giving 9.6, 19.2, 38.4 and 76.8 for levels
// 0 to 3.
const float    LEVEL_RADIUS_BASE = 9.6f;
// Indexed by a layer's fade class: how far before the level's reach the fade begins.
const unsigned FADE_CLASS_MARGIN[] = { 500, 1000, 2000 };
// 500 / 96 screen pixels per unit, over the tangent of half a 75-degree field of view:
// the distance where an object of that extent covers 96 of 1000 pixels.
const float    FADE_PER_EXTENT = 5.2083335f / 0.767327f;

// Folds ASCII a to z alone, so other letters still compare by case. The name maps hold folded
// keys, so every lookup must fold its name here first.
std::wstring Key (const wchar_t name[]) {
    std::wstring key(name);
    for (wchar_t & c : key) {
        if (c >= L'a' && c <= L'z')
            c = (wchar_t)(c - L'a' + L'A');
    }
    return key;
}

// Leaves the definition's slot in defArray pointing at freed memory; the caller has to null it, as
// ZoneDefPurge does.
void DeleteDef (CZoneDefs * defs, IZones::ZoneDef * def) {
    if (!def->name.empty())
        defs->byName.erase(Key(def->name.c_str()));
    delete def;
}

} // namespace

// The limits are exclusive: radius 9.6 is already level 1, and radius 20 passes 9.6 and 19.2 and
// stops below 38.4 at level 2. From 76.8 up everything lands in the last level.
unsigned ZoneLevelForRadius (float radius) {
    float limit = LEVEL_RADIUS_BASE;
    for (unsigned k = 0; k + 1 < ZONE_LEVEL_COUNT; ++k, limit *= 2) {
        if (radius < limit)
            return k;
    }
    return ZONE_LEVEL_COUNT - 1;
}

// Reach grows linearly with detail, except that level 0 switches to a larger step: 1920 at detail
// 1, but 2 * 3840 = 7680 at detail 2.
unsigned ZoneLevelReach (unsigned level, unsigned detail) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    if (!level && detail >= 2)
        return detail * ZONE_LEVEL0_REACH_DETAIL;
    return detail * ZONE_LEVEL_REACH[level];
}

// Half the side of a level's window in cells. At detail 1, level 0 gives 1920 / 96 + 4 = 24 and
// level 4 gives 15360 / 1536 + 1 = 11.
unsigned ZoneLevelHalfCells (unsigned level, unsigned detail) {
    return ZoneLevelReach(level, detail) / ZONE_LEVEL_SIDE[level] + ZONE_LEVEL_EXTRA[level];
}

// One cell less than the half window, because the eye may stand anywhere inside its own cell.
// Level 1 at detail 1 gives 192 * 23 = 4416.
float ZoneLevelCullRadius (unsigned level, unsigned detail) {
    return (float)(ZONE_LEVEL_SIDE[level] * (ZoneLevelHalfCells(level, detail) - 1));
}

// The per-model arrays run flat through all layers, and each layer finds its share by first and
// modelCount. The new definition has no references yet, so a ZoneDefPurge before the first
// ZoneDefAddRef deletes it.
IZones::ZoneDef * ZoneDefCreate (CZoneDefs * defs, uint32_t id, const wchar_t name[], unsigned layerCount,
    const ZoneDefLayerArgs & args) {
    ASSERT(defs);
    // The null entry makes id 0 mean no definition, and makes the first id taken from the array's
    // count 1.
    if (!defs->defArray.Count())
        defs->defArray.Add(nullptr);
    ++defs->changes;
    unsigned models = 0;
    for (unsigned i = 0; i < layerCount; ++i)
        models += args.modelCounts[i];
    if (!models) {
        if (name)
            LogMsgW(1, L"Zones: Zone definition %s has zero models", name);
        else
            LogMsgW(1, L"Zones: Zone id #%d has zero models", (int)id);
    }
    IZones::ZoneDef * def = new IZones::ZoneDef;
    def->cumulative.assign(args.cumulative, args.cumulative + models);
    def->flags.assign(args.flags, args.flags + models);
    for (unsigned m = 0; m < models; ++m)
        def->names.emplace_back(args.names[m]);
    def->info.assign(models, nullptr);
    def->distances.assign(models, 0.0f);

    if (!id) {
        if (defs->freeIds.Count()) {
            id = defs->freeIds.Last();
            defs->freeIds.Pop();
        }
        else
            id = defs->defArray.Count();
    }
    // An explicit id past the end leaves null gaps: with one entry, id 5 grows the array to six,
    // and ids 1 to 4 read as null.
    while (defs->defArray.Count() <= id)
        defs->defArray.Add(nullptr);
    ASSERT(!defs->defArray[id]);
    def->id = id;
    defs->defArray[id] = def;

    // Running offset into the flat arrays: layers of 3 and 2 models start at 0 and 3.
    unsigned first = 0;
    def->layers.resize(layerCount);
    for (unsigned i = 0; i < layerCount; ++i) {
        IZones::ZoneLayer & layer = def->layers[i];
        layer.fadeClass = args.fadeClasses[i];
        layer.radius = args.radii[i];
        layer.clearance = args.clearances[i];
        layer.density = args.densities[i];
        layer.scale = args.scales[i];
        layer.pattern = args.patterns[i];
        layer.modelCount = args.modelCounts[i];
        layer.first = first;
        first += layer.modelCount;
        layer.level = ZoneLevelForRadius(layer.radius);
        const unsigned reach = ZoneLevelReach(layer.level, defs->detail);
        const unsigned margin = FADE_CLASS_MARGIN[layer.fadeClass < 3 ? layer.fadeClass : 1];
        // Unsigned on purpose: a level-0 reach below the margin wraps, and level-0
        // layers never fade by distance.
        const unsigned half = reach / 2, less = reach - margin;
        // The larger value keeps the fade from starting before half the reach. Level 0 at detail 1
        // with margin 1000 compares 960 with 920 and takes 960; level 1 with margin 500 takes
        // 3916.
        layer.fadeDistance = (float)(half > less ? half : less);
        ASSERT(layer.scale >= 0 && layer.scale <= 0.5f);
    }
    if (name) {
        def->name = name;
        defs->byName[Key(name)] = def;
    }
    return def;
}

void ZoneDefAddRef (IZones::ZoneDef * def) {
    ASSERT(def);
    ++def->refCount;
}

// Reaching zero deletes nothing; the definition and its id stay until the next ZoneDefPurge.
void ZoneDefRelease (CZoneDefs *, IZones::ZoneDef * def) {
    ASSERT(def);
    ASSERT(def->refCount);
    --def->refCount;
}

// Deletes the unreferenced definitions and queues their ids for reuse, so an id kept past its last
// reference may later name another definition.
void ZoneDefPurge (CZoneDefs * defs) {
    ASSERT(defs);
    if (!defs->defArray.Count())
        defs->defArray.Add(nullptr);
    for (unsigned id = 1; id < defs->defArray.Count(); ++id) {
        IZones::ZoneDef * def = defs->defArray[id];
        if (!def || def->refCount)
            continue;
        DeleteDef(defs, def);
        defs->defArray[id] = nullptr;
        defs->freeIds.Add(id);
        ++defs->changes;
    }
}

// References must all be released beforehand, since a definition that survives the purge trips the
// assertion.
void ZoneDefDestroyAll (CZoneDefs * defs) {
    ZoneDefPurge(defs);
    for (unsigned id = 1; id < defs->defArray.Count(); ++id)
        ASSERT(!defs->defArray[id]);
    defs->defArray.Clear();
    defs->freeIds.Clear();
    for (auto & entry : defs->tiles)
        delete entry.second;
    defs->tiles.clear();
    for (auto & entry : defs->info)
        delete entry.second;
    defs->info.clear();
}

IZones::ZoneDef * ZoneDefGet (const CZoneDefs * defs, uint32_t id) {
    ASSERT(defs);
    return id < defs->defArray.Count() ? defs->defArray[id] : nullptr;
}

// Level-0 models alone, in id and layer order. Names differing only in ASCII case count as one,
// and the first spelling met is returned.
void ZoneDefCollectModelNames (const CZoneDefs * defs, bool referencedOnly, std::vector<std::wstring> * out) {
    ASSERT(defs && out);
    std::set<std::wstring> seen;
    for (unsigned id = 1; id < defs->defArray.Count(); ++id) {
        const IZones::ZoneDef * def = defs->defArray[id];
        if (!def || (referencedOnly && !def->refCount))
            continue;
        for (const IZones::ZoneLayer & layer : def->layers) {
            if (layer.level)
                continue;
            for (unsigned m = 0; m < layer.modelCount; ++m) {
                const std::wstring & name = def->names[layer.first + m];
                if (seen.insert(Key(name.c_str())).second)
                    out->push_back(name);
            }
        }
    }
}

// Replaces the whole table, so pointers from earlier ZoneModelTileFind calls die here.
void ZoneModelTilesSet (CZoneDefs * defs, unsigned count, const wchar_t * const names[], const uint32_t sizes[][2]) {
    ASSERT(defs);
    for (auto & entry : defs->tiles)
        delete entry.second;
    defs->tiles.clear();
    defs->tileCount = 0;
    for (unsigned i = 0; i < count; ++i) {
        const std::wstring key = Key(names[i]);
        // A repeated name keeps its first size and uses up no index: A, a, B get indices 1 and 2,
        // with B still reading sizes[2].
        if (defs->tiles.count(key))
            continue;
        IZones::ModelTile * tile = new IZones::ModelTile{ names[i], ++defs->tileCount, sizes[i][0], sizes[i][1] };
        defs->tiles.emplace(key, tile);
    }
}

const IZones::ModelTile * ZoneModelTileFind (const CZoneDefs * defs, const wchar_t name[]) {
    ASSERT(defs && name);
    auto found = defs->tiles.find(Key(name));
    return found == defs->tiles.end() ? nullptr : found->second;
}

const IZones::ModelInfo * ZoneModelInfoGet (CZoneDefs * defs, const wchar_t name[]) {
    ASSERT(defs && name);
    const std::wstring key = Key(name);
    auto found = defs->info.find(key);
    if (found != defs->info.end())
        return found->second;
    IZones::ModelInfo * info = new IZones::ModelInfo;
    info->name = name;
    // Cached before the file is opened, so a model that cannot be opened keeps the defaults and is
    // not tried again on later calls.
    defs->info.emplace(key, info);
    HFile file = ModelOpenCollision(name, nullptr);
    if (!file)
        return info;
    uint32_t skeletonFlags = 0, fileFlags = 0;
    TArray<ModelCollisionCylinder> shapes(16);
    ModelReadCollisionInfo(file, &skeletonFlags, &fileFlags, nullptr, &shapes);
    FileClose(file);
    for (unsigned i = 0; i < shapes.Count(); ++i) {
        // Kind, then two measures a and b.
        const uint32_t kind = shapes[i].layer;
        const float a = shapes[i].radius, b = shapes[i].top;
        if (kind == 0) {
            // Fills the size only while it is zero, so a non-zero size from a kind 1 shape wins
            // whichever comes first.
            if (info->size == 0)
                info->size = b;
            const float extent = b > 2 * a ? b : 2 * a;
            // An extent of 1000 gives about 6788; extents under about 442 or over about 2357 are
            // held at 3000 and 16000.
            info->fadeDistance = fminf(fmaxf(extent * FADE_PER_EXTENT, ZONE_MODEL_FADE_MIN), ZONE_MODEL_FADE_MAX);
        }
        else if (kind == 1) {
            info->radius = a;
            info->size = b;
        }
    }
    // Holds the masked bit, 0 or 0x40, so test it for non-zero.
    info->noFade = fileFlags & ZONE_MODEL_NO_FADE;
    return info;
}
