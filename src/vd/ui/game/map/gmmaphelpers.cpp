// What the map windows, the tags, the travel dialog and the compass share (map.h).
#include "vd/ui/game/map/map.h"
#include <cmath>
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"

namespace {

// Answers the questions the map windows ask about a map: where it sits on the picture, which
// faction holds it, whether it may be travelled to, and which ports a harbour offers. The
// functions keep no state of their own; they combine the constant mission rows with what the
// mission, character and guild clients report at that moment, so an answer can change between two
// calls. Picture coordinates grow to the right and downward, while world y grows upward, and the
// two conversion functions carry that flip.
const float    INF         = std::numeric_limits<float>::infinity();
const uint32_t PORT_MAP    = 857;      // joins the ports beside a port of its own world
const uint32_t PVP_WORLD   = 3;        // a PvP character gets no hub port there
const uint32_t FACTION_WORLD = 2;
const uint32_t FACTION_HELD  = 4;      // a place a guild may hold: the balance decides

const uint32_t FLAG_CLOSED       = 0x20;
const uint32_t FLAG_PORTS_ONLY   = 0x10000;
const uint32_t FLAG_OWN_IMAGE    = 0x40000;

// A null array or a bit past its end reads as not set, so missing data counts as not reached or
// not explored. Map 857 looks at word 26, bit 25, because 26 * 32 = 832.
bool BitSet (const uint32_t * words, unsigned count, uint32_t bit) {
    return words && bit / 32 < count && (words[bit / 32] >> (bit % 32) & 1);
}

bool MissionBit4 (uint32_t map) {
    unsigned words = 0;
    const uint32_t * bits = CharCliGetMissionBits4(&words);
    return BitSet(bits, words, map);
}

bool RectIsZero (const uint32_t rect[4]) {
    return !rect[0] && !rect[1] && !rect[2] && !rect[3];
}

// The map the row stands for: its successor where the row says so; MISSIONS when the
// game data names none.
uint32_t ShownMap (uint32_t mapId) {
    // One step is followed, not a chain: the successor's own flag is not looked at.
    const ConstMissionClientData & row = ConstMissionGetClientData(mapId);
    if (!(row.flags & CONST_MISSION_SHOW_SUCCESSOR))
        return mapId;
    if (row.successor >= MISSIONS) {
        LogMsgSrc(2, __FILE__, __LINE__, "Map %u stands for a successor the game data lacks", mapId);
        return MISSIONS;
    }
    return row.successor;
}

} // namespace

void GmMapGetMissionRect (uint32_t mapId, uint32_t rect[4]) {
    const ConstMissionClientData & row = ConstMissionGetClientData(mapId);
    const uint32_t * outpost    = row.rect[0];
    const uint32_t * explorable = row.rect[1];
    const uint32_t * first  = MissionCliGetMap() ? explorable : outpost;
    const uint32_t * second = MissionCliGetMap() ? outpost : explorable;
    // An all-zero rectangle means the row has none of that kind, so the other kind stands in. When
    // both are zero the caller receives zeros and must cope with them.
    const uint32_t * chosen = RectIsZero(first) ? second : first;
    for (unsigned i = 0; i < 4; ++i)
        rect[i] = chosen[i];
}

void GmMapGetIconPoint (uint32_t mapId, float out[2]) {
    const ConstMissionClientData & row = ConstMissionGetClientData(mapId);
    // One nonzero coordinate is enough for a position to count; (0, 0) means none is given.
    if (row.position[0] || row.position[1]) {
        out[0] = (float)row.position[0];
        out[1] = (float)row.position[1];
        return;
    }
    uint32_t rect[4];
    GmMapGetMissionRect(mapId, rect);
    // The halving is done in integers: edges 100 and 141 give 120, not 120.5.
    out[0] = (float)((rect[0] + rect[2]) / 2);
    out[1] = (float)((rect[1] + rect[3]) / 2);
}

uint32_t GmMapGetQuestMapId () {
    uint32_t map = GM_MAP_NONE;
    if (!CharCliQuestGetActive(nullptr, nullptr, &map))
        return GM_MAP_NONE;
    return map;
}

void GmMapPointToView (float out[2], const uint32_t m[4], const MapPoint & point) {
    // An empty rectangle gives its own corner rather than an offset from it.
    if (m[0] >= m[2] || m[1] >= m[3]) {
        out[0] = (float)m[0];
        out[1] = (float)m[1];
        return;
    }
    float r[4];
    MapGetRect(r);
    out[0] = (point.x - r[0]) / GM_MAP_VIEW_UNIT + (float)m[0];
    // World y is measured down from the top edge r[3], so a point at (r[0], r[3]) lands on the
    // corner (m[0], m[1]).
    out[1] = (r[3] - point.y) / GM_MAP_VIEW_UNIT + (float)m[1];
}

// Inverse of GmMapPointToView for a rectangle that is not empty. There is no check for an empty
// one here, and the other fields of the point are cleared.
void GmMapViewToPoint (MapPoint * out, const uint32_t m[4], const float view[2]) {
    float r[4];
    MapGetRect(r);
    *out = {};
    out->x = (view[0] - (float)m[0]) * GM_MAP_VIEW_UNIT + r[0];
    out->y = r[3] - (view[1] - (float)m[1]) * GM_MAP_VIEW_UNIT;
}

void GmMapGetQuestTarget (float out[2], const uint32_t m[4], uint32_t mapId) {
    // Infinity in both coordinates tells the caller there is no target; each early return below
    // leaves it in place.
    out[0] = out[1] = INF;
    if (mapId >= MISSIONS || m[0] >= m[2] || m[1] >= m[3])
        return;
    // Only a map of the world the player stands in has a place on this picture. The
    // current map's world, not its region: the two number different things.
    const uint32_t current = MissionCliGetMapId();
    const ConstMissionClientData & row = ConstMissionGetClientData(mapId);
    if (current >= MISSIONS || row.world != ConstMissionGetClientData(current).world)
        return;
    if (row.position[0] || row.position[1]) {
        out[0] = (float)row.position[0];
        // The target lies 35 above the position, since y grows downward: y 300 gives 265. The cast
        // comes before the subtraction, so a y of 20 gives -15 instead of wrapping.
        out[1] = (float)row.position[1] - 35;
        return;
    }
    uint32_t rect[4];
    GmMapGetMissionRect(mapId, rect);
    if (RectIsZero(rect))
        return;
    out[0] = (float)((rect[0] + rect[2]) / 2);
    out[1] = (float)((rect[1] + rect[3]) / 2);
}

uint32_t GmMapGetFaction (uint32_t mapId) {
    const ConstMissionClientData & row = ConstMissionGetClientData(mapId);
    if (row.world != FACTION_WORLD)
        return 4;
    // The faction and its threshold of world 2's maps: the row's value11 and value10.
    const uint32_t faction   = row.value11;
    const uint32_t threshold = row.value10;
    // With a threshold of 500, a balance of 499 gives faction 1 and 500 gives faction 0. A zero
    // threshold leaves the place at 4, the same answer as for maps of other worlds.
    if (faction == FACTION_HELD && threshold)
        return GuildCliGetLocationBatchValue() < threshold ? 1 : 0;
    return faction;
}

uint32_t GmMapFactionColor (uint32_t faction) {
    return faction == 0 ? 1 : faction == 1 ? 2 : 5;
}

bool GmMapShowsTrail (uint32_t mapKind, uint32_t rowFlags) {
    return mapKind != 0 && !(rowFlags & FLAG_OWN_IMAGE);
}

bool GmMapImageMode () {
    if (MissionCliIsObserver())
        return true;
    const uint32_t map = MissionCliGetMapId();
    if (map >= MISSIONS)
        return false;
    return ConstMissionGetClientData(map).fileId && (MissionCliGetMapFlags() & FLAG_OWN_IMAGE)
        && MissionCliGetMap() != 0;
}

bool GmMapIsCellExplored (const float view[2]) {
    uint32_t dims[2];
    CharCliGetMapDims(dims);
    // A grid of zero width means there is no exploration data, and then every cell counts as
    // explored.
    if (!dims[0])
        return true;
    // Written as negated comparisons so that NaN is refused along with negative values.
    if (!(view[0] >= 0) || !(view[1] >= 0))
        return false;
    const double cx = std::floor(view[0] / 32.0);
    const double cy = std::floor(view[1] / 32.0);
    // The range test runs on doubles before the casts below, so a huge or infinite value is not
    // converted to an integer. With a grid 10 wide, view (70, 40) is cell (2, 1), bit 12.
    if (cx >= dims[0] || cy >= dims[1])     // outside the grid: unexplored, not a fault
        return false;
    unsigned words = 0;
    const uint32_t * bits = CharCliGetMapBits(&words);
    return BitSet(bits, words, (uint32_t)cx + (uint32_t)cy * dims[0]);
}

// Appends to the caller's list without clearing it or removing duplicates; an observer gets
// nothing added.
void GmMapGetPortList (uint32_t sourceWorld, TArray<uint32_t> * ports) {
    ASSERT(sourceWorld < CONST_WORLDS);
    ASSERT(ports);
    if (MissionCliIsObserver())
        return;
    const uint32_t hub0 = ConstMissionGetChapterData(0).homeMap;
    if (!CharCliIsPvpCharacter()) {
        const uint32_t campaigns = MissionCliGetCampaignMask();
        bool added = false;
        // Counts down to 1, so the unsigned counter does not wrap. Chapter 0 is left to the step
        // after the loop, which adds its hub only if another chapter's hub was added.
        for (uint32_t chapter = CONST_CHAPTERS - 1; chapter >= 1; --chapter) {
            if (!(campaigns & (1u << chapter)))
                continue;
            const uint32_t hub = ConstMissionGetChapterData(chapter).homeMap;
            if (hub < MISSIONS && MissionBit4(hub)) {
                ports->Add(hub);
                added = true;
            }
        }
        if (added && hub0 < MISSIONS)
            ports->Add(hub0);
    }
    else if (sourceWorld != PVP_WORLD && hub0 < MISSIONS) {
        ports->Add(hub0);
    }
    const uint32_t portWorld = ConstMissionGetClientData(PORT_MAP).world;
    for (unsigned i = 0; i < ports->Count(); ++i) {
        if (ConstMissionGetClientData((*ports)[i]).world == portWorld) {
            // Adding while walking the list is harmless because the break follows at once; it also
            // keeps this step from adding the map twice.
            if (MissionBit4(PORT_MAP))
                ports->Add(PORT_MAP);
            break;
        }
    }
}

uint32_t GmMapGetAccess (uint32_t mapId, bool * notReached) {
    // Set before the checks so that both early returns report the map as not reached.
    if (notReached)
        *notReached = true;
    if (mapId >= MISSIONS)
        return 0;
    const uint32_t shown = ShownMap(mapId);
    if (shown >= MISSIONS)
        return 0;
    const ConstMissionClientData & row = ConstMissionGetClientData(shown);
    bool travel = true, icon = true, name = true;
    // The map type sets what could be granted at most; being closed then takes away more. An open
    // map of type 2 yields the name alone, one of type 17 the icon alone.
    switch (row.mapType) {
        case 2:  travel = false; icon = false; break;
        case 14: travel = icon = name = false; break;
        case 17:
        case 18: travel = false; name = false; break;
        default: break;
    }
    const bool unreached = !(row.flags & FLAG_PORTS_ONLY) && !MissionBit4(shown);
    // A missing position closes the map only where the type allows an icon, and then travel is
    // lost too.
    const bool closed = (row.flags & FLAG_CLOSED) || unreached
        || (icon && !row.position[0] && !row.position[1]);
    if (notReached)
        *notReached = unreached;
    uint32_t access = 0;
    if (travel && !closed)
        access |= GM_MAP_ACCESS_TRAVEL;
    if (icon && !closed)
        access |= GM_MAP_ACCESS_ICON;
    // The active quest's map keeps its name even when closed. The comparison uses the successor,
    // not the map passed in.
    if (name && (shown == GmMapGetQuestMapId() || !closed))
        access |= GM_MAP_ACCESS_NAME;
    return access;
}
