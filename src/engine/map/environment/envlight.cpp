// The environment's lights: the sun in the default light zone, a copy of it in zone B,
// and in zone A a light that follows the view.
#include <cmath>
#include "engine/map/environment/envlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"

namespace {

// The view light's part of the sun's diffuse intensity. EnvLightCreate and EnvLightUpdate both
// apply it, so a sun of intensity 2 gives a view light of 0.7.
const float    VIEW_LIGHT_SHARE = 0.35f;
const float    VIEW_LIGHT_TURN  = 1.04719755f;   // pi / 3
const uint32_t WHITE            = 0xFFFFFF;
const uint32_t LIGHT_TILE_SIZE  = 32;

// The angle is in radians and the result is a unit vector with y at 0. Up is -z, so pi / 2 gives
// (0, 0, 1), straight down. It points away from the sun: the sky places its sprite along the
// negated vector.
MathVec3 SunDirection (float angle) {
    return { cosf(angle), 0, sinf(angle) };
}

} // namespace

void EnvHorizontalAcross (const MathVec3 & v, MathVec3 * out) {
    const float len = sqrtf(v.x * v.x + v.y * v.y);
    // Straight up or down there is no across: take the limit of a view tipped toward +x.
    if (!(len > 1e-6f)) {
        *out = { 0, -1, 0 };
        return;
    }
    *out = { v.y / len, -v.x / len, 0 };
}

// For a view of (1, 0, 0) the axis k is (0, -1, 0), p is (-1, 0, 0) and k x p is (0, 0, -1), which
// gives about (-0.5, 0, -0.866). The axis lies across p, so kp is zero up to rounding.
void EnvLightViewDirection (const MathVec3 & v, MathVec3 * out) {
    MathVec3 k;
    EnvHorizontalAcross(v, &k);
    const MathVec3 p = { -v.x, -v.y, -v.z };
    // Rodrigues: p cos + (k x p) sin + k (k . p)(1 - cos).
    const float c = cosf(VIEW_LIGHT_TURN), s = sinf(VIEW_LIGHT_TURN);
    const MathVec3 kxp = { k.y * p.z - k.z * p.y, k.z * p.x - k.x * p.z, k.x * p.y - k.y * p.x };
    const float kp = k.x * p.x + k.y * p.y + k.z * p.z;
    *out = { p.x * c + kxp.x * s + k.x * kp * (1 - c), p.y * c + kxp.y * s + k.y * kp * (1 - c),
        p.z * c + kxp.z * s + k.z * kp * (1 - c) };
}

void EnvLightCreate (CEnvLight * light, const MapParams & params, const EnvLightValues & values) {
    // A second call without EnvLightDestroy in between would overwrite live handles.
    ASSERT(light && !light->sunLight);
    light->direction = SunDirection(values.sunAngle);
    light->sunLight = GrLightCreate(GR_LIGHT_DIRECTIONAL, values.diffuseColor, values.diffuseIntensity);
    GrLightSetDirection(light->sunLight, light->direction, false);
    GrLightSetAmbient(light->sunLight, values.ambientColor, values.ambientIntensity);

    light->zoneA = GrLightZoneCreate(0);
    // No direction is set here: EnvLightUpdate sets one on each call once the lights exist.
    light->viewLight = GrLightCreateInZone(light->zoneA, GR_LIGHT_DIRECTIONAL, WHITE,
        VIEW_LIGHT_SHARE * values.diffuseIntensity);

    light->zoneB = GrLightZoneCreate(1);
    light->zoneBLight = GrLightCreateInZone(light->zoneB, GR_LIGHT_DIRECTIONAL, values.diffuseColor,
        values.diffuseIntensity);
    GrLightSetDirection(light->zoneBLight, light->direction, false);
    GrLightSetAmbient(light->zoneBLight, values.ambientColor, values.ambientIntensity);

    GrLightZoneSetPartition(nullptr, { params.x0, params.y0, params.x1, params.y1 }, LIGHT_TILE_SIZE);
}

void EnvLightUpdate (CEnvLight * light, const MathVec3 & view, const EnvLightValues & p, const EnvLightValues & n) {
    ASSERT(light);
    // Stored before the early return, so the direction is current even while no lights exist; the
    // sky reads it to place the sun.
    light->direction = SunDirection(n.sunAngle);
    if (!light->sunLight)
        return;
    // Only differences between p and n reach the lights, so p must hold the values they were last
    // given, or a change is missed.
    if (n.diffuseColor != p.diffuseColor || n.diffuseIntensity != p.diffuseIntensity) {
        GrLightSetDiffuse(light->sunLight, n.diffuseColor, n.diffuseIntensity);
        GrLightSetDiffuse(light->zoneBLight, n.diffuseColor, n.diffuseIntensity);
        GrLightSetDiffuse(light->viewLight, WHITE, VIEW_LIGHT_SHARE * n.diffuseIntensity);
    }
    if (n.ambientColor != p.ambientColor || n.ambientIntensity != p.ambientIntensity) {
        GrLightSetAmbient(light->sunLight, n.ambientColor, n.ambientIntensity);
        GrLightSetAmbient(light->zoneBLight, n.ambientColor, n.ambientIntensity);
    }
    if (n.sunAngle != p.sunAngle) {
        GrLightSetDirection(light->sunLight, light->direction, false);
        GrLightSetDirection(light->zoneBLight, light->direction, false);
    }
    // Set without a comparison, because neither p nor n tells whether the view has moved.
    MathVec3 viewLight;
    EnvLightViewDirection(view, &viewLight);
    GrLightSetDirection(light->viewLight, viewLight, false);
}

// These zone numbers are not the arguments given to GrLightZoneCreate: 1 selects zone A, which was
// created with 0, and 2 selects zone B, created with 1.
void EnvLightSelectZone (CEnvLight * light, uint32_t zone) {
    ASSERT(light);
    switch (zone) {
        case 0: GrLightZoneSelectDefault(); break;
        case 1: GrLightZoneSelect(light->zoneA); break;
        case 2: GrLightZoneSelect(light->zoneB); break;
        default: ASSERT_SWITCH(zone);
    }
}

void EnvLightDestroy (CEnvLight * light) {
    ASSERT(light);
    // Lights are closed before the zones they were created in. Each handle is cleared as well,
    // which lets EnvLightCreate pass its assertion again.
    EnvCloseHandle(&light->viewLight);
    EnvCloseHandle(&light->sunLight);
    EnvCloseHandle(&light->zoneBLight);
    EnvCloseHandle(&light->zoneA);
    EnvCloseHandle(&light->zoneB);
}
