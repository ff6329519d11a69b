// Lights, light zones, the driver's light slots and the gather of a draw's lights.
#include <cmath>
#include "engine/gr/grbound.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grperf.h"
#include "engine/services/partition.h"
#include "vd/ui/uivec.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "base/rtl/prop.h"

namespace {

// The far distance of a light without attenuation, and the near distance of a light
// that no box test culls.
const float UNATTENUATING_NEAR_DIST = INFINITY;

const unsigned BIT_COUNT = GR_LIGHT_SLOTS;
// One past the last slot number, so it can never be mistaken for a slot.
const uint32_t NO_SLOT   = GR_LIGHT_SLOTS;

} // namespace

class CGrLightZone;

// A light made through a handle keeps its zone alive by a reference, while the zone's list and
// partition point back at the light without counting it. The destructor therefore has to take the
// light out of both.
class CGrLight : public CRefObject {
public:
    // A light of a zone's clone has no handle and holds no reference on its zone,
    // which owns it.
    CGrLight (CGrLightZone * zone, uint32_t type, bool ownedByZone);
    ~CGrLight () override;

    bool  IsOmni () const     { return m_type == GR_LIGHT_OMNI; }
    float GetFarDist () const { return m_farDist; }

    CGrLightZone *   m_zone;
    uint32_t         m_type;
    float            m_diffuse[3];          // blue, green, red
    float            m_ambient[3];
    float            m_position[3];         // or the direction
    // Infinite means that Reaches() accepts the light for every bound; a finite value lets the box
    // test cull it.
    float            m_nearDist;
    // The radius in the partition and half the side of the culling box. An infinite value keeps an
    // omni light in the zone's list.
    float            m_farDist;
    uint32_t         m_enabled;
    // Only a hint: the slot belongs to this light only while the slot's m_owner points back at it.
    uint32_t         m_slot;                // the driver slot last given to it
    TLink<CGrLight>  m_zoneLink;
    PartitionLink    m_partition;
    // Decides in the destructor whether a reference on the zone has to be given back.
    bool             m_ownedByZone;
    TLink<CGrLight>  m_ownedLink;
};

// Holds the enabled lights in two places, m_lights and the partition, and GatherZone reads both. A
// light must be in just one of them, which UpdateMembership sees to.
class CGrLightZone : public CRefObject {
public:
    explicit CGrLightZone (uint32_t flags);
    ~CGrLightZone () override;

    void DestroyPartition ();

    TList<CGrLight> m_lights;               // directional at the front, omni at the back
    uint32_t        m_flags;
    uint32_t        m_tileSize;             // 0 without a partition
    CPartition *    m_partition;
    // Kept so that the whole partition can be queried and a clone can build the same one.
    GrRect          m_rect;
    TList<CGrLight> m_owned;                // the lights of a clone
};

namespace {

struct LightSlot {
    uint32_t         m_index;
    // Not counted and only compared, never followed: it can still name a light that has been
    // destroyed.
    CGrLight *       m_owner;
    TLink<LightSlot> m_link;
};

struct GrLightState {
    CGrLightZone *     m_defaultZone;
    CGrLightZone *     m_currentZone;       // not counted
    LightSlot          m_slots[GR_LIGHT_SLOTS];
    // Free slots gather at the head and owned ones at the tail. HandOutSlot and
    // GrLightReleaseSlots both depend on this order.
    TList<LightSlot>   m_lru;               // least recently used first
    uint32_t           m_statistic;         // most lights gathered from one zone this frame
    uint32_t           m_batchWord;         // read by the device's batches; always 0
    // Shared by all partition queries: the next query overwrites it, so a result must be used or
    // copied before then.
    TArray<CGrLight *> m_gathered;          // lights found in a partition
    unsigned           m_zoneCount;

    GrLightState () : m_defaultZone(nullptr), m_currentZone(nullptr), m_statistic(0), m_batchWord(0), m_zoneCount(0) {
        m_lru.SetLinkOffset(&LightSlot::m_link);
        for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i) {
            m_slots[i].m_index = i;
            m_slots[i].m_owner = nullptr;
            m_lru.LinkTail(&m_slots[i]);
        }
    }
};

GrLightState * s_light;

// Takes the three low bytes in order, blue first, and ignores the top byte. With intensity 1,
// 0xFF8040 gives 64/255 = 0.25 blue, 128/255 = 0.50 green and 1.0 red. Nothing is clamped, so an
// intensity above 1 can give values above 1.
void ScaleColor (float out[3], uint32_t color, float intensity) {
    for (unsigned i = 0; i < 3; ++i)
        out[i] = (float)((double)((color >> (8 * i)) & 0xFF) * (double)intensity / 255.0);
}

CGrLight * LightFromHandle (HGrLight light) {
    CGrLight * ptr = static_cast<CGrLight *>(HandleGetObject((HHandle)light, HANDLE_KEY_GR_LIGHT));
    ASSERT(ptr);
    return ptr;
}

// Does not assert, unlike LightFromHandle; each caller checks the result itself.
CGrLightZone * ZoneFromHandle (HGrLightZone zone) {
    return static_cast<CGrLightZone *>(HandleGetObject((HHandle)zone, HANDLE_KEY_GR_LIGHT_ZONE));
}

// This is how a changed light reaches the driver: once the slot has no owner, the next HandOutSlot
// finds the light without one and queues its values again. Code that changes a value the driver
// sees must call it, or the driver goes on using the old one.
void ReleaseSlot (CGrLight * light) {
    const uint32_t bit = light->m_slot;
    ASSERT(bit < BIT_COUNT);
    LightSlot & slot = s_light->m_slots[bit];
    // The slot has gone to another light since, or was never this light's (m_slot starts at 0), so
    // there is nothing to give back.
    if (slot.m_owner != light)
        return;
    slot.m_owner = nullptr;
    s_light->m_lru.LinkHead(&slot);         // handed out first
}

// Where an enabled light belongs: an omni light of finite range in its zone's
// partition, other omni lights at the back of the zone's list, directional lights at
// the front. A disabled light is in neither.
void UpdateMembership (CGrLight * light) {
    CGrLightZone * zone = light->m_zone;
    CPartition * partition = zone->m_partition;
    if (!light->m_enabled) {
        zone->m_lights.Unlink(light);
        if (light->IsOmni() && partition)
            partition->Remove(light);
        return;
    }
    if (!light->IsOmni()) {
        zone->m_lights.LinkHead(light);
        return;
    }
    // The partition is flat: x, y and the far distance give the circle, and the height is left to
    // the box test in Reaches().
    if (partition && std::isfinite(light->m_farDist)) {
        partition->UpdateCircle(light, light->m_position[0], light->m_position[1], light->m_farDist);
        // Left in the list as well, the light would be gathered twice for one draw.
        zone->m_lights.Unlink(light);
        return;
    }
    // The light may have been in the partition until its range became infinite.
    if (partition)
        partition->Remove(light);
    zone->m_lights.LinkTail(light);
}

// Overwrites m_partition without freeing it, so the zone must have none when this is called.
void MakePartition (CGrLightZone * zone, const GrRect & rect, uint32_t tileSize) {
    CPartition * partition = new CPartition;
    // Tells the partition where inside a CGrLight its own link lies, since it handles the lights
    // as plain objects.
    partition->m_linkOffset = MemberOffset<CGrLight>(&CGrLight::m_partition);
    partition->m_queryStamp = 0;
    partition->Create({ rect.x0, rect.y0, rect.x1, rect.y1 }, tileSize);
    zone->m_partition = partition;
    zone->m_rect = rect;
    zone->m_tileSize = tileSize;
}

// The lights in the tiles of a range of the zone's partition, each once.
const TArray<CGrLight *> & QueryPartition (CPartition * partition, const PartitionRect & rect) {
    TArray<CGrLight *> & found = s_light->m_gathered;
    found.SetCount(0);
    partition->Query(partition->RectToTiles(rect));
    // A light that covers several tiles has a tag in each. The first tag met marks the light with
    // this query's number and the others are then passed over, so with stamp 5 a light in three
    // tiles is added once.
    const int32_t stamp = ++partition->m_queryStamp;
    for (unsigned i = 0; i < partition->GetResultCount(); ++i) {
        const TList<PartitionTag> & tags = partition->GetResult(i)->m_tags;
        for (const PartitionTag * tag = tags.Head(); tag; tag = tags.Next(tag)) {
            CGrLight * light = (CGrLight *)tag->m_object;
            if (light->m_partition.m_words[0] == stamp)
                continue;
            light->m_partition.m_words[0] = stamp;
            found.Add(light);
        }
    }
    return found;
}

const TArray<CGrLight *> & QueryWholePartition (CGrLightZone * zone) {
    const GrRect & r = zone->m_rect;
    return QueryPartition(zone->m_partition, { r.x0, r.y0, r.x1, r.y1 });
}

// A slot for the light in this batch: its own when it still has it (nothing sent),
// else a free or the least recently used slot outside the batch, with the light's
// values queued to the driver. NO_SLOT when the batch has taken all.
uint32_t HandOutSlot (uint32_t deviceId, CGrLight * light, uint32_t batchMask) {
    LightSlot * slot = &s_light->m_slots[light->m_slot];
    TList<LightSlot> & lru = s_light->m_lru;
    // The driver still has this light's current values, since every change goes through
    // ReleaseSlot. Moving the slot to the tail marks it as just used.
    if (slot->m_owner == light) {
        lru.LinkTail(slot);
        return slot->m_index;
    }
    // If the light's former slot is free it is taken again at once; only a slot that now belongs
    // to another light starts the search.
    if (slot->m_owner) {
        // Slots in the batch mask are passed over, because draws already in the batch refer to
        // them and new values would change their lighting. With the list at 0, 2, 5 and a mask of
        // binary 101, slot 5 is chosen.
        for (slot = lru.Head(); slot && (batchMask & (1u << slot->m_index)); slot = lru.Next(slot)) {
        }
        if (!slot)
            return NO_SLOT;
    }
    // A former owner is not told. Its m_slot still names this slot, but the owner check fails at
    // its next turn and it looks for another.
    slot->m_owner = light;
    lru.LinkTail(slot);
    light->m_slot = slot->m_index;
    DdiCmdLight record = { { sizeof(DdiCmdLight), DDI_CMD_LIGHT }, slot->m_index, light->m_type, {}, {}, {},
        light->m_nearDist, light->m_farDist };
    memcpy(record.diffuse, light->m_diffuse, sizeof(record.diffuse));
    memcpy(record.ambient, light->m_ambient, sizeof(record.ambient));
    memcpy(record.position, light->m_position, sizeof(record.position));
    IGrDeviceQueueRecord(deviceId, GR_QUEUE_DEVICE, &record, sizeof(record));
    return slot->m_index;
}

bool Reaches (const CGrLight * light, const GrBound & bound) {
    // Holds for directional lights, whose near distance stays infinite because GrLightSetRange
    // refuses them, and for omni lights that were given no range.
    if (!std::isfinite(light->m_nearDist))
        return true;
    const float * p = light->m_position;
    const float far = light->m_farDist;
    // Tests the box around the light's sphere, so a light near a corner may pass without truly
    // reaching the bound. At x = 10 with a far distance of 5, the box spans 5 to 15.
    return GrBoundOverlapsBox(bound, { p[0] - far, p[1] - far, p[2] - far }, { p[0] + far, p[1] + far, p[2] + far });
}

// False when a light found no slot; the masks then hold what was taken.
bool TakeSlot (uint32_t deviceId, CGrLight * light, uint32_t * drawMask, uint32_t * batchMask, uint32_t * count) {
    const uint32_t slot = HandOutSlot(deviceId, light, *batchMask);
    if (slot == NO_SLOT)
        return false;
    *drawMask |= 1u << slot;
    *batchMask |= 1u << slot;
    // Counts the lights of one zone for the frame statistic; it does not limit anything.
    ++*count;
    return true;
}

bool GatherZone (uint32_t deviceId, CGrLightZone * zone, const GrBound & bound, uint32_t includeOmni,
                 uint32_t * drawMask, uint32_t * batchMask) {
    uint32_t count = 0;
    for (CGrLight * light = zone->m_lights.Head(); light; light = zone->m_lights.Next(light)) {
        // An omni light of finite range belongs in the partition once there is one; in the list,
        // it would have missed a call to UpdateMembership.
        if (zone->m_partition)
            ASSERT(!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST);
        if (!Reaches(light, bound))
            continue;
        if (light->IsOmni() && !includeOmni)
            continue;
        if (!TakeSlot(deviceId, light, drawMask, batchMask, &count))
            return false;
    }
    if (zone->m_partition && includeOmni) {
        const MathVec3 & c = bound.m_center;
        const float r = bound.m_sphereRadius;
        // The square around the bound's sphere, seen from above: centre (4, 2) with radius 3 asks
        // for x from 1 to 7 and y from -1 to 5. The result is the shared array, which stays valid
        // here because taking slots makes no query.
        const TArray<CGrLight *> & found = QueryPartition(zone->m_partition, { c.x - r, c.y - r, c.x + r, c.y + r });
        for (unsigned i = 0; i < found.Count(); ++i) {
            // Tiles are coarser than the bound, and height played no part in the query, so each
            // light found is still tested against its box.
            if (!Reaches(found[i], bound))
                continue;
            if (!TakeSlot(deviceId, found[i], drawMask, batchMask, &count))
                return false;
        }
    }
    // The highest count of one zone is kept, not a sum; a gather that ran out of slots does not
    // get this far.
    if (count > s_light->m_statistic)
        s_light->m_statistic = count;
    return true;
}

} // namespace

//===========================================================================
// Objects
//===========================================================================
CGrLight::CGrLight (CGrLightZone * zone, uint32_t type, bool ownedByZone)
    : m_zone(zone), m_type(type), m_diffuse(), m_ambient(), m_position(), m_nearDist(UNATTENUATING_NEAR_DIST),
      m_farDist(UNATTENUATING_NEAR_DIST), m_enabled(1), m_slot(0), m_ownedByZone(ownedByZone) {
    // A clone's light must not count its zone: the zone deletes these lights only in its own
    // destructor, which would never run while they held references. The light is not yet in the
    // zone's list or partition; UpdateMembership puts it there.
    if (ownedByZone)
        zone->m_owned.LinkTail(this);
    else
        zone->AddRef();
}

CGrLight::~CGrLight () {
    // The slot stays as it is: the next release of all slots, or the check on slot 0
    // when a light is created, takes care of it.
    CGrLightZone * zone = m_zone;
    zone->m_lights.Unlink(this);
    if (IsOmni() && zone->m_partition)
        zone->m_partition->Remove(this);
    // Last, because this may destroy the zone, whose list and partition are used just above.
    if (!m_ownedByZone)
        zone->Release();
}

CGrLightZone::CGrLightZone (uint32_t flags) : m_flags(flags), m_tileSize(0), m_partition(nullptr), m_rect() {
    m_lights.SetLinkOffset(&CGrLight::m_zoneLink);
    m_owned.SetLinkOffset(&CGrLight::m_ownedLink);
    ++s_light->m_zoneCount;
}

CGrLightZone::~CGrLightZone () {
    // The current zone is held without a reference, so a dying zone has to take itself out.
    // Drawing falls back to the default zone, unless that is the one being destroyed.
    if (s_light->m_currentZone == this)
        s_light->m_currentZone = s_light->m_defaultZone == this ? nullptr : s_light->m_defaultZone;
    if (s_light->m_defaultZone == this)
        s_light->m_defaultZone = nullptr;
    // Before the partition goes, since each light's destructor still removes itself from it. A
    // deleted light leaves m_owned with its link, which ends the loop.
    while (CGrLight * copy = m_owned.Head())
        delete copy;
    DestroyPartition();
    m_lights.UnlinkAll();
    --s_light->m_zoneCount;
}

// Does not return the lights to the list; a caller that keeps the zone must do that first, as
// GrLightZoneSetPartition does.
void CGrLightZone::DestroyPartition () {
    if (!m_partition)
        return;
    PartitionClear(m_partition);
    delete m_partition;
    m_partition = nullptr;
    m_tileSize = 0;
    m_rect = {};
}

//===========================================================================
// Start-up
//===========================================================================
void IGrLightStartup () {
    // Must run before any zone is made, since the zone constructor counts itself in this state.
    s_light = new GrLightState;
}

void IGrLightShutdown () {
    delete s_light;
    s_light = nullptr;
}

//===========================================================================
// Zones
//===========================================================================
HGrLightZone GrLightZoneCreate (uint32_t flags) {
    CGrLightZone * zone = new CGrLightZone(flags);
    ASSERT(PropIsInteractive());
    return (HGrLightZone)HandleCreate(zone, "HGrLightZone", HANDLE_KEY_GR_LIGHT_ZONE);
}

void GrLightZoneSelect (HGrLightZone zone) {
    CGrLightZone * ptr = ZoneFromHandle(zone);
    ASSERT(ptr);
    // No reference is taken: the zone's destructor resets this pointer.
    s_light->m_currentZone = ptr;
}

void GrLightZoneSelectDefault () {
    s_light->m_currentZone = s_light->m_defaultZone;
}

CGrLightZone * GrLightZoneGetCurrent () {
    return s_light->m_currentZone;
}

CGrLightZone * IGrLightZoneFromHandle (HGrLightZone zone) {
    CGrLightZone * ptr = ZoneFromHandle(zone);
    ASSERT(ptr);
    return ptr;
}

void IGrLightZoneAddRef (CGrLightZone * zone) {
    zone->AddRef();
}

void IGrLightZoneRelease (CGrLightZone * zone) {
    zone->Release();
}

void GrLightZoneSetPartition (HGrLightZone zone, const GrRect & rect, uint32_t tileSize) {
    // A null handle means the default zone, which exists only once GrLightCreate has been called.
    CGrLightZone * ptr = zone ? ZoneFromHandle(zone) : s_light->m_defaultZone;
    ASSERT(ptr);
    if (ptr->m_partition) {
        // The lights of the old partition go back to the list first, so that the new
        // partition takes them over.
        const TArray<CGrLight *> & found = QueryWholePartition(ptr);
        for (unsigned i = 0; i < found.Count(); ++i)
            ptr->m_lights.LinkTail(found[i]);
        ptr->DestroyPartition();
    }
    MakePartition(ptr, rect, tileSize);
    // The next light is read first, because UpdateMembership takes the current one out of the
    // list.
    for (CGrLight * light = ptr->m_lights.Head(), * next; light; light = next) {
        next = ptr->m_lights.Next(light);
        if (light->IsOmni() && std::isfinite(light->m_farDist))
            UpdateMembership(light);
    }
}

CGrLightZone * GrLightZoneClone (CGrLightZone * zone) {
    CGrLightZone * copy = new CGrLightZone(zone->m_flags);
    // This reference is the caller's, to be given back with IGrLightZoneRelease.
    copy->AddRef();
    TArray<CGrLight *> sources;
    // Disabled lights are in neither the list nor the partition, so the clone does not get them.
    for (CGrLight * light = zone->m_lights.Head(); light; light = zone->m_lights.Next(light))
        sources.Add(light);
    if (zone->m_partition) {
        MakePartition(copy, zone->m_rect, zone->m_tileSize);
        // The result is copied out of the shared query array at once.
        sources.AddArray(QueryWholePartition(zone));
    }
    for (unsigned i = 0; i < sources.Count(); ++i) {
        const CGrLight * source = sources[i];
        CGrLight * light = new CGrLight(copy, source->m_type, true);
        memcpy(light->m_diffuse, source->m_diffuse, sizeof(light->m_diffuse));
        memcpy(light->m_ambient, source->m_ambient, sizeof(light->m_ambient));
        memcpy(light->m_position, source->m_position, sizeof(light->m_position));
        light->m_nearDist = source->m_nearDist;
        light->m_farDist = source->m_farDist;
        light->m_enabled = source->m_enabled;
        // Copies the hint, not the ownership: the slot still names the source light, so the copy
        // gets a slot of its own when it is first gathered.
        light->m_slot = source->m_slot;
        // Must follow the copying, since the enabled flag, position and far distance decide where
        // the light goes.
        UpdateMembership(light);
    }
    return copy;
}

unsigned IGrLightGetZoneCount () {
    return s_light->m_zoneCount;
}

//===========================================================================
// Lights
//===========================================================================
namespace {

HGrLight NewLight (CGrLightZone * zone, uint32_t type, uint32_t color, float intensity) {
    CGrLight * light = new CGrLight(zone, type, false);
    ScaleColor(light->m_diffuse, color, intensity);
    // A light destroyed without giving its slot back may have stood at this address.
    ReleaseSlot(light);
    UpdateMembership(light);
    ASSERT(PropIsInteractive());
    return (HGrLight)HandleCreate(light, "HGrLight", HANDLE_KEY_GR_LIGHT);
}

} // namespace

HGrLight GrLightCreateInZone (HGrLightZone zone, uint32_t type, uint32_t color, float intensity) {
    ASSERT(type < GR_LIGHTTYPES);
    CGrLightZone * zonePtr = ZoneFromHandle(zone);
    ASSERT(zonePtr);
    return NewLight(zonePtr, type, color, intensity);
}

HGrLight GrLightCreate (uint32_t type, uint32_t color, float intensity) {
    ASSERT(type < GR_LIGHTTYPES);
    // The module takes no reference on the default zone. Its lights keep it alive, and the
    // destructor clears both pointers, so a later call makes a new one.
    if (!s_light->m_defaultZone)
        s_light->m_defaultZone = new CGrLightZone(0);
    if (!s_light->m_currentZone)
        s_light->m_currentZone = s_light->m_defaultZone;
    // The light goes into the default zone even while another zone is selected.
    return NewLight(s_light->m_defaultZone, type, color, intensity);
}

void GrLightEnable (HGrLight light) {
    CGrLight * ptr = LightFromHandle(light);
    // Returning early keeps the slot, so a repeated call does not make the driver receive the same
    // values again.
    if (ptr->m_enabled)
        return;
    ptr->m_enabled = 1;
    UpdateMembership(ptr);
    ReleaseSlot(ptr);
}

void GrLightDisable (HGrLight light) {
    CGrLight * ptr = LightFromHandle(light);
    if (!ptr->m_enabled)
        return;
    ptr->m_enabled = 0;
    UpdateMembership(ptr);
    ReleaseSlot(ptr);
}

void GrLightSetDiffuse (HGrLight light, uint32_t color, float intensity) {
    CGrLight * ptr = LightFromHandle(light);
    ScaleColor(ptr->m_diffuse, color, intensity);
    // Colour has no say in where a light is kept, so the slot is released but the membership
    // stays.
    ReleaseSlot(ptr);
}

void GrLightSetAmbient (HGrLight light, uint32_t color, float intensity) {
    CGrLight * ptr = LightFromHandle(light);
    ScaleColor(ptr->m_ambient, color, intensity);
    ReleaseSlot(ptr);
}

void GrLightSetDirection (HGrLight light, const MathVec3 & direction, bool throughWorld) {
    CGrLight * ptr = LightFromHandle(light);
    const uint32_t m_type = ptr->m_type;
    ASSERT(m_type == GR_LIGHT_DIRECTIONAL);
    MathVec3 v = direction;
    // Only the rotation part of the world matrix applies, since a direction is not moved by a
    // translation.
    if (throughWorld)
        GrMatrixRotateVector(&v, *GrTransformGetTop(GR_TRANSFORM_WORLD), direction);
    // After the rotation, so that a scale in the world matrix does not end up in the stored
    // direction.
    UiVec3NormalizeTo(&v, v);
    ptr->m_position[0] = v.x;
    ptr->m_position[1] = v.y;
    ptr->m_position[2] = v.z;
    ReleaseSlot(ptr);
}

void GrLightSetPosition (HGrLight light, const MathVec3 & position, bool throughWorld) {
    CGrLight * ptr = LightFromHandle(light);
    const uint32_t m_type = ptr->m_type;
    ASSERT(m_type != GR_LIGHT_DIRECTIONAL);
    MathVec3 p = position;
    if (throughWorld) {
        const GrMatrix & m = *GrTransformGetTop(GR_TRANSFORM_WORLD);
        // The rotation part is applied first, then the translation in column 3 is added: with no
        // rotation and a translation of (5, 0, 0), position (1, 2, 3) becomes (6, 2, 3).
        GrMatrixRotateVector(&p, m, position);
        p.x += m.m[0][3];
        p.y += m.m[1][3];
        p.z += m.m[2][3];
    }
    // Compared after the transform, so a fixed local position under a moving world matrix still
    // counts as a change. A light that stays put keeps its slot and its tiles.
    if (p.x == ptr->m_position[0] && p.y == ptr->m_position[1] && p.z == ptr->m_position[2])
        return;
    ptr->m_position[0] = p.x;
    ptr->m_position[1] = p.y;
    ptr->m_position[2] = p.z;
    ReleaseSlot(ptr);
    UpdateMembership(ptr);
}

void GrLightSetRange (HGrLight light, float nearDistance, float farDistance) {
    CGrLight * ptr = LightFromHandle(light);
    const uint32_t m_type = ptr->m_type;
    ASSERT(m_type != GR_LIGHT_DIRECTIONAL);
    if (nearDistance == ptr->m_nearDist && farDistance == ptr->m_farDist)
        return;
    ptr->m_nearDist = nearDistance;
    ptr->m_farDist = farDistance;
    ReleaseSlot(ptr);
    // A change between finite and infinite range moves the light between partition and list, and a
    // new finite range changes the tiles it covers.
    UpdateMembership(ptr);
}

//===========================================================================
// Drawing
//===========================================================================
bool GrLightGather (uint32_t deviceId, CGrLightZone * modelZone, CGrLightZone * extraZone, const GrBound & bound,
                    uint32_t includeOmni, uint32_t * drawMask, uint32_t * batchMask) {
    *drawMask = 0;
    // The extra zone goes first and so has first call on the slots. Only the draw mask starts at
    // zero; the batch mask grows from draw to draw, so the caller must clear it when a batch
    // begins.
    if (extraZone && !GatherZone(deviceId, extraZone, bound, includeOmni, drawMask, batchMask))
        return false;
    CGrLightZone * zone = modelZone ? modelZone : s_light->m_currentZone;
    // Having no zone at all is a draw without further lights, not a failure; false is kept for
    // running out of slots.
    if (!zone)
        return true;
    if (!GatherZone(deviceId, zone, bound, includeOmni, drawMask, batchMask))
        return false;
    CGrLightZone * defaultZone = s_light->m_defaultZone;
    // The default zone's lights are added to those of any other zone unless that zone is
    // exclusive. When the default zone itself was gathered above, it is not walked again.
    if (defaultZone && zone != defaultZone && !(zone->m_flags & GR_LIGHT_ZONE_EXCLUSIVE))
        return GatherZone(deviceId, defaultZone, bound, includeOmni, drawMask, batchMask);
    return true;
}

uint32_t IGrLightGetBatchWord () {
    return s_light->m_batchWord;
}

void GrLightReleaseSlots () {
    TList<LightSlot> & lru = s_light->m_lru;
    // Owned slots stand together at the tail, so the walk can stop at the first free one.
    // Afterwards each light gathered has to queue its values again.
    for (LightSlot * slot = lru.Tail(); slot && slot->m_owner; slot = lru.Prev(slot))
        slot->m_owner = nullptr;
}

void GrLightEndFrame () {
    IGrPerfAddCounter(GR_COUNTER_ZONE_LIGHTS, s_light->m_statistic);
    // Reset after reporting, so that the next frame finds its own maximum.
    s_light->m_statistic = 0;
}
