// Lights and light zones. A light is directional or omni; lights belong to zones. A
// model draws with the lights of its own zone (or the current zone), plus those of
// the default zone unless its zone is exclusive. The driver has 32 light slots: they
// are handed out least recently used first, and a light's parameters are sent again
// only when it lost its slot or changed. Omni lights with a finite range may be kept
// in a partition of the map plane, so that a draw looks only at those near it.
//
// Colours are ARGB values whose alpha is ignored: each of blue, green and red becomes
// byte x intensity / 255, stored and sent in that order.
//
// Threads: the rendering thread only. Handles are created only in an interactive
// property context; close them with HandleClose.
#pragma once
#include <cstdint>
#include "engine/gr/grtrans.h"
#include "base/rtl/mathutil.h"

struct GrLightHandle;
typedef GrLightHandle * HGrLight;
struct GrLightZoneHandle;
typedef GrLightZoneHandle * HGrLightZone;

const uint32_t GR_LIGHT_DIRECTIONAL = 0;
const uint32_t GR_LIGHT_OMNI        = 1;
const uint32_t GR_LIGHTTYPES        = 2;

const uint32_t GR_LIGHT_ZONE_EXCLUSIVE = 0x1;      // draws in it get no default-zone lights
const unsigned GR_LIGHT_SLOTS          = 32;       // of the driver

HGrLightZone GrLightZoneCreate (uint32_t flags);
// A new enabled light in the default zone, which the first call creates (and makes
// current when no zone is current).
HGrLight     GrLightCreate (uint32_t type, uint32_t color, float intensity);
HGrLight     GrLightCreateInZone (HGrLightZone zone, uint32_t type, uint32_t color, float intensity);

void GrLightEnable (HGrLight light);
void GrLightDisable (HGrLight light);
// Every call sends the light again, equal colour or not.
void GrLightSetDiffuse (HGrLight light, uint32_t color, float intensity);
void GrLightSetAmbient (HGrLight light, uint32_t color, float intensity);
// Directional lights: stored normalised, first rotated by the world transform when
// asked. Sent again at every call.
void GrLightSetDirection (HGrLight light, const MathVec3 & direction, bool throughWorld);
// Omni lights: the position (first through the world transform when asked) and the
// attenuation range; an unchanged value changes nothing. A far distance of +infinity
// never attenuates.
void GrLightSetPosition (HGrLight light, const MathVec3 & position, bool throughWorld);
void GrLightSetRange (HGrLight light, float nearDistance, float farDistance);

void GrLightZoneSelect (HGrLightZone zone);
void GrLightZoneSelectDefault ();
// Gives the zone (null: the default zone, which must exist) a partition of the map
// rectangle with tiles of tileSize x 96 units (a power of two, 2 to 32), replacing
// any earlier one; its omni lights of finite range move into it.
void GrLightZoneSetPartition (HGrLightZone zone, const GrRect & rect, uint32_t tileSize);
