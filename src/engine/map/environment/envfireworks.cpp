// Fireworks: rockets rise from a half ring around the viewer, burst into coloured
// particles and light the scene with one flash light, while a sound plays. Four
// particle arrays, each drawn as camera-facing quads through its own dynamic geometry.
// Coordinates are eye-relative, as the sky's.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "engine/map/environment/envlocal.h"
#include "engine/map/environment/envfireworks.h"
#include "engine/sound/snd.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/random.h"

namespace {

// Runs a fireworks effect whose state lives in one CEnvFireworks. EnvFireworksUpdate spawns
// emitters on timers, moves the existing particles, steps the emitters so they add new ones, and
// finally writes camera-facing quads into the dynamic geometry. EnvFireworksRender then only hands
// out the model built on that geometry. At most one particle at a time owns the flash light:
// EnvFireworksAddParticle grants it, Fill drives it and Simulate gives it back. Without a graphics
// device the particles are still simulated but nothing is drawn.
const float PI = 3.14159265358979f;

// Tuning.
const float FLASH_STRENGTH       = 2.0f;
// In the size pairs the first value is the size at birth and the second the size at the end of
// life.
const float SPARKLE_SIZE[2]      = { 250, 5000 };
const float FLASH_LIFETIME       = 0.6f;
const float TRAIL_SIZE[2]        = { 100, 2000 };
const float FLIGHT_TIME          = 1.0f;
const float TRAIL_RATE           = 40;
const float TRAIL_LIFETIME       = 2.0f;
const unsigned BURST_B_COUNT     = 100;
const float BURST_LIFETIME       = 2.0f;
const float BURST_B_SIZE[2]      = { 100, 1000 };
const float BURST_B_SPEED        = 2000;
const unsigned BURST_A_COUNT     = 60;
const float BURST_A_SIZE[2]      = { 100, 500 };
const float BURST_A_SPEED[2]     = { 1200, 2500 };
const float LAUNCH_RADIUS        = 14036;
const uint32_t TRAIL_COLOR       = 0x30FFFFFF;
const uint32_t WHITE             = 0xFFFFFFFF;

// One entry per particle array; EnvFireworksCreate passes it on when it builds that array's
// material.
const uint32_t s_materialOps[ENV_FIREWORKS_ARRAYS] = { 4, 4, 7, 4 };

// Packs an opaque colour with blue in the low byte: BGRA(0, 150, 233) is 0xFF0096E9.
#define BGRA(r, g, b) (0xFF000000u | (uint32_t)(r) << 16 | (uint32_t)(g) << 8 | (uint32_t)(b))
// The first index is the effect's mode, zero or not; the second is drawn at random for each burst.
const uint32_t s_colors[2][6] = {
    { BGRA(16, 247, 255), BGRA(0, 150, 233), BGRA(0, 211, 255), BGRA(238, 69, 0), BGRA(200, 41, 0),
      BGRA(247, 158, 0) },
    { BGRA(33, 135, 90), BGRA(7, 255, 230), BGRA(76, 200, 63), BGRA(41, 137, 6), BGRA(44, 185, 131),
      BGRA(163, 105, 144) },
};
#undef BGRA

enum EEmitter { EMITTER_SPARKLE, EMITTER_BURST_A, EMITTER_BURST_B };
// The two times are the ends of the range from which the interval is drawn, in either order.
struct SpawnRow {
    float    first, second;
    EEmitter kind;
};
const SpawnRow s_spawn[ENV_FIREWORKS_SPAWN_ROWS] = {
    { 5.0f, 1.0f, EMITTER_SPARKLE }, { 3.0f, 0.25f, EMITTER_BURST_A }, { 3.0f, 0.5f, EMITTER_BURST_B },
};

// Counts emitters across all effects, not per effect, and is kept by the base class's constructor
// and destructor.
unsigned s_liveEmitters = 0;

// Picks a point on the half ring where y is zero or below. Up is negative z here, so the height
// runs from about 2738 to 13349, while the horizontal distance stays at LAUNCH_RADIUS whatever the
// height.
MathVec3 LaunchPoint () {
    const float a = RandFloatRange(-PI, 0);
    const float e = RandFloatRange(0.19634955f, 1.2566371f);
    return { LAUNCH_RADIUS * cosf(a), LAUNCH_RADIUS * sinf(a), -LAUNCH_RADIUS * sinf(e) };
}

// The factor is 2/32767, which maps a rand() of 0 to 32767 onto -1 to 1. The result isn't unit
// length, so callers pass it through Normalised.
MathVec3 RandomDirection () {
    MathVec3 d;
    d.x = rand() * 0.00006103702f - 1;
    d.y = rand() * 0.00006103702f - 1;
    d.z = rand() * 0.00006103702f - 1;
    // A vector shorter than 0.1 is replaced by straight up, which keeps Normalised away from a
    // length near zero.
    if (d.x * d.x + d.y * d.y + d.z * d.z < 0.01f)
        return { 0, 0, -1 };
    return d;
}

MathVec3 Normalised (MathVec3 v) {
    MathVec3Normalize(&v);
    return v;
}

// Velocity, acceleration, age and light start at zero; callers add a velocity where they need one.
// The fade-in and hold are fractions of the lifetime, not seconds.
EnvParticle Particle (const MathVec3 & pos, float lifetime, const float size[2], uint32_t color, float fadeIn,
    float hold) {
    EnvParticle p = {};
    p.position = pos;
    p.lifetime = lifetime;
    p.startSize = size[0];
    p.endSize = size[1];
    p.color = color;
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

// Adds a single growing white flash that asks for the light, then returns false, so it is gone
// after its first step.
class CSparkle : public CEnvFireworksEmitter {
public:
    explicit CSparkle (CEnvFireworks * owner) : CEnvFireworksEmitter(owner) {}
    bool Step (float) override {
        EnvFireworksAddParticle(m_fireworks, 0, Particle(LaunchPoint(), FLASH_LIFETIME, SPARKLE_SIZE, WHITE, 0.1f, 0),
            true);
        return false;
    }
};

// A rocket that leaves a trail and ends in one of two bursts. Its target is chosen at
// construction, and the particles it adds live on in the effect after the emitter is deleted.
class CBurst : public CEnvFireworksEmitter {
public:
    CBurst (CEnvFireworks * owner, bool kindA) : CEnvFireworksEmitter(owner), m_kindA(kindA) {
        m_end = LaunchPoint();
        // Starts straight below the target at height zero, so only z changes during the flight.
        m_start = { m_end.x, m_end.y, 0 };
    }
    bool Step (float t) override {
        m_flight += t;
        // Held at 1 so that a long last step doesn't carry the trail past the target.
        const float k = m_flight / FLIGHT_TIME < 1 ? m_flight / FLIGHT_TIME : 1;
        const MathVec3 pos = { m_start.x + (m_end.x - m_start.x) * k, m_start.y + (m_end.y - m_start.y) * k,
            m_start.z + (m_end.z - m_start.z) * k };
        m_trail += t;
        // The timer restarts from zero, so a step adds at most one trail particle. The spacing is
        // therefore a minimum: with steps of 1/60 second, the 0.025 second limit is passed on
        // every second step, which gives 30 a second and not 40.
        if (m_trail > 1.0f / TRAIL_RATE) {
            m_trail = 0;
            EnvFireworksAddParticle(m_fireworks, 2, Particle(pos, TRAIL_LIFETIME, TRAIL_SIZE, TRAIL_COLOR, 0.1f, 0.4f),
                false);
        }
        if (m_flight > FLIGHT_TIME) {
            if (m_kindA)
                BurstA();
            else
                BurstB();
        }
        return m_flight < FLIGHT_TIME;
    }

private:
    uint32_t Color () const {
        return s_colors[m_fireworks->mode ? 1 : 0][rand() % 6];
    }
    // Throws the particles out in a flat ring around a random axis. One random number sets both
    // the speed and the size of the flash: 0.5 gives a speed of 1850 and a final size of 5750.
    void BurstA () {
        const float r = RandFloat();
        const float speed = BURST_A_SPEED[0] + r * (BURST_A_SPEED[1] - BURST_A_SPEED[0]);
        const MathVec3 axis = Normalised(RandomDirection());
        const float flashSize[2] = { 250, 4000 + r * 3500 };
        const float fadeIn = RandFloatRange(0.05f, 0.15f);
        const float hold = RandFloatRange(0, 0.6f);
        EnvFireworksAddParticle(m_fireworks, 0, Particle(m_end, FLASH_LIFETIME, flashSize, WHITE, fadeIn, hold), false);
        const uint32_t color = Color();
        for (unsigned i = 0; i < BURST_A_COUNT; ++i) {
            // The last particle has no size and so can't be seen. It exists to carry the flash
            // light in the burst's colour, which leaves 59 for the ring.
            if (i + 1 == BURST_A_COUNT) {
                const float none[2] = { 0, 0 };
                EnvFireworksAddParticle(m_fireworks, 0, Particle(m_end, BURST_LIFETIME, none, color, 0.1f, 0.3f), true);
                break;
            }
            MathVec3 d = Normalised(RandomDirection());
            // Within about 18 degrees of the axis little would be left after the projection below,
            // so the direction is drawn once more.
            if (d.x * axis.x + d.y * axis.y + d.z * axis.z >= 0.95f)
                d = Normalised(RandomDirection());
            const float along = d.x * axis.x + d.y * axis.y + d.z * axis.z;
            // Removes the part along the axis and stretches the rest to unit length. With axis (0,
            // 0, -1) and d (0.6, 0, -0.8), along is 0.8 and the ring direction is (1, 0, 0).
            const MathVec3 ring = Normalised({ d.x - along * axis.x, d.y - along * axis.y, d.z - along * axis.z });
            EnvParticle p = Particle(m_end, BURST_LIFETIME, BURST_A_SIZE, color, 0.1f, 0.3f);
            p.velocity = { speed * ring.x, speed * ring.y, speed * ring.z };
            EnvFireworksAddParticle(m_fireworks, 0, p, false);
        }
    }
    // Sends 99 particles out in random directions at one speed, plus a sizeless one for the light
    // as in BurstA. They go into array 1, so they use that array's texture and material.
    void BurstB () {
        const uint32_t color = Color();
        for (unsigned i = 0; i < BURST_B_COUNT; ++i) {
            if (i + 1 == BURST_B_COUNT) {
                const float none[2] = { 0, 0 };
                EnvFireworksAddParticle(m_fireworks, 1, Particle(m_end, BURST_LIFETIME, none, color, 0.1f, 0.3f), true);
                break;
            }
            const MathVec3 d = Normalised(RandomDirection());
            EnvParticle p = Particle(m_end, BURST_LIFETIME, BURST_B_SIZE, color, 0.1f, 0.3f);
            p.velocity = { BURST_B_SPEED * d.x, BURST_B_SPEED * d.y, BURST_B_SPEED * d.z };
            EnvFireworksAddParticle(m_fireworks, 1, p, false);
        }
    }

    bool     m_kindA;
    MathVec3 m_start = {}, m_end = {};
    float    m_flight = 0, m_trail = 0;
};

// The caller owns the result. Construction already raises the live count, which EnvFireworksUpdate
// relies on for its limit.
CEnvFireworksEmitter * CreateEmitter (CEnvFireworks * fireworks, EEmitter kind) {
    switch (kind) {
        case EMITTER_SPARKLE: return new CSparkle(fireworks);
        case EMITTER_BURST_A: return new CBurst(fireworks, true);
        case EMITTER_BURST_B: return new CBurst(fireworks, false);
        default: ASSERT_SWITCH(kind);
    }
}

// Ages and moves the particles, drops the expired ones and then rebuilds each array's box from the
// centres that remain.
void Simulate (CEnvFireworks * fireworks, float t) {
    for (unsigned a = 0; a < ENV_FIREWORKS_ARRAYS; ++a) {
        TArray<EnvParticle> & particles = fireworks->particles[a];
        // Runs backwards so that removal can overwrite a slot with the last particle, which has
        // already been handled in this pass.
        for (unsigned i = particles.Count(); i-- > 0; ) {
            EnvParticle & p = particles[i];
            p.age += t;
            if (p.age > p.lifetime) {
                // The owner of the light has to switch it off and free it here, or no later
                // particle could ever take it.
                if (p.light) {
                    if (fireworks->flash)
                        GrLightSetDiffuse(fireworks->flash, 0, 0);
                    fireworks->lightInUse = false;
                }
                p = particles.Last();
                particles.Pop();
                continue;
            }
            // Half the velocity change goes into the move, which is exact for constant
            // acceleration: from rest at 10 for 0.1 seconds, dv is 1 and the move is 0.05.
            const MathVec3 dv = { p.acceleration.x * t, p.acceleration.y * t, p.acceleration.z * t };
            p.position.x += (p.velocity.x + 0.5f * dv.x) * t;
            p.position.y += (p.velocity.y + 0.5f * dv.y) * t;
            p.position.z += (p.velocity.z + 0.5f * dv.z) * t;
            p.velocity.x += dv.x;
            p.velocity.y += dv.y;
            p.velocity.z += dv.z;
        }
        // Each array's own box, so that none is culled by another's.
        MathVec3 & lo = fireworks->boundsMin[a], & hi = fireworks->boundsMax[a];
        // An empty array gets a point box at the origin, since there is no first particle to start
        // from.
        lo = hi = particles.Count() ? particles[0].position : MathVec3{ 0, 0, 0 };
        for (unsigned i = 1; i < particles.Count(); ++i) {
            const MathVec3 & q = particles[i].position;
            lo = { fminf(lo.x, q.x), fminf(lo.y, q.y), fminf(lo.z, q.z) };
            hi = { fmaxf(hi.x, q.x), fmaxf(hi.y, q.y), fmaxf(hi.z, q.z) };
        }
    }
}

// Rewrites the geometry from scratch for each update, four vertices and six indices per particle.
// The vectors r and u are the halved across and up vectors of the view.
void Fill (CEnvFireworks * fireworks, const MathVec3 & r, const MathVec3 & u) {
    for (unsigned a = 0; a < ENV_FIREWORKS_ARRAYS; ++a) {
        const TArray<EnvParticle> & particles = fireworks->particles[a];
        const unsigned count = particles.Count();
        if (!fireworks->dynaset[a])
            continue;
        EnvVertex * v = (EnvVertex *)GrDynasetLockVertices(fireworks->dynaset[a], 4 * count);
        uint16_t * index = GrDynasetLockIndices(fireworks->dynaset[a], 6 * count);
        for (unsigned i = 0; i < count; ++i, v += 4) {
            const EnvParticle & p = particles[i];
            const float f = EnvParticleFade(p);
            // The size moves in a straight line with age: a trail particle halfway through its
            // life is 1050 across.
            const float n = p.startSize + EnvParticleStage(p) * (p.endSize - p.startSize);
            const MathVec3 & q = p.position;
            // Scales the colour's own alpha by the fade in whole numbers: a trail alpha of 48 at
            // fade 0.5 gives 48 * 127 / 255 = 23.
            const uint32_t alpha = (p.color >> 24) * (uint32_t)floorf(f * 255) / 255;
            const uint32_t color = alpha << 24 | (p.color & 0xFFFFFF);
            v[0] = { q.x + n * (u.x - r.x), q.y + n * (u.y - r.y), q.z + n * (u.z - r.z), color, 0, 0 };
            v[1] = { q.x + n * (u.x + r.x), q.y + n * (u.y + r.y), q.z + n * (u.z + r.z), color, 1, 0 };
            v[2] = { q.x + n * (r.x - u.x), q.y + n * (r.y - u.y), q.z + n * (r.z - u.z), color, 1, 1 };
            v[3] = { q.x - n * (r.x + u.x), q.y - n * (r.y + u.y), q.z - n * (r.z + u.z), color, 0, 1 };
            // Positions are relative to the eye, so the negated position points from the particle
            // to the viewer, and that is the way the light shines. Its strength follows the
            // particle's fade.
            if (p.light && fireworks->flash) {
                GrLightSetDirection(fireworks->flash, Normalised({ -q.x, -q.y, -q.z }), false);
                GrLightSetDiffuse(fireworks->flash, p.color & 0xFFFFFF, FLASH_STRENGTH * f);
            }
            // Indices are 16 bits wide, so this numbering holds for up to 16384 particles in one
            // array.
            const uint16_t o = (uint16_t)(4 * i);
            // Two triangles that share the edge between corners 1 and 3.
            const uint16_t quad[6] = { o, (uint16_t)(o + 1), (uint16_t)(o + 3), (uint16_t)(o + 3), (uint16_t)(o + 1),
                (uint16_t)(o + 2) };
            memcpy(index + 6 * i, quad, sizeof(quad));
        }
        GrDynasetUnlockVertices(fireworks->dynaset[a], fireworks->boundsMin[a], fireworks->boundsMax[a]);
        GrDynasetUnlockIndices(fireworks->dynaset[a]);
    }
}

} // namespace

CEnvFireworksEmitter::CEnvFireworksEmitter (CEnvFireworks * fireworks) : m_fireworks(fireworks) {
    ++s_liveEmitters;
}

CEnvFireworksEmitter::~CEnvFireworksEmitter () {
    --s_liveEmitters;
}

unsigned EnvFireworksGetLiveEmitters () {
    return s_liveEmitters;
}

float EnvParticleStage (const EnvParticle & p) {
    // A lifetime of zero counts as already over, which also avoids dividing by it.
    const float s = p.lifetime > 0 ? p.age / p.lifetime : 1;
    return s < 0 ? 0 : s > 1 ? 1 : s;
}

// Rises to full, holds, then falls to zero at the end of life. With a fade-in of 0.1 and a hold of
// 0.3, stage 0.05 gives 0.5, stage 0.25 gives 1 and stage 0.7 gives 0.5.
float EnvParticleFade (const EnvParticle & p) {
    const float s = EnvParticleStage(p), fi = p.fadeIn, h = p.hold;
    if (fi != 0 && s < fi)
        return s / fi;
    if (s < fi + h)
        return 1;
    // A particle that fades in and holds for its whole life ends at full strength.
    const float rest = 1 - (fi + h);
    return rest > 0 ? 1 - (s - (fi + h)) / rest : 1;
}

// The light goes to the first particle that asks while it is free. Others are added without it,
// and a light value set by the caller is ignored.
void EnvFireworksAddParticle (CEnvFireworks * fireworks, unsigned array, const EnvParticle & particle,
    bool wantsLight) {
    ASSERT(array < ENV_FIREWORKS_ARRAYS);
    EnvParticle copy = particle;
    copy.light = 0;
    if (wantsLight && !fireworks->lightInUse) {
        fireworks->lightInUse = true;
        copy.light = 1;
    }
    fireworks->particles[array].Add(copy);
}

// The caller owns the result and ends it with EnvFireworksDestroy. A null texture list, or a null
// entry in it, gives a material without that texture.
CEnvFireworks * EnvFireworksCreate (const wchar_t * const textures[4], const wchar_t sound[], uint32_t mode) {
    CEnvFireworks * fireworks = new CEnvFireworks;
    fireworks->mode = mode;
    const bool device = GrDeviceExists();
    if (device) {
        fireworks->flash = GrLightCreate(GR_LIGHT_DIRECTIONAL, 0, 0);
        GrLightSetDirection(fireworks->flash, { 0, 0, 1 }, false);
    }
    HGrGeoset geometry[ENV_FIREWORKS_ARRAYS] = {};
    HGrMaterial materials[ENV_FIREWORKS_ARRAYS] = {};
    for (unsigned a = 0; device && a < ENV_FIREWORKS_ARRAYS; ++a) {
        fireworks->dynaset[a] = GrDynasetCreate(ENV_VERTEX_FVF, 0);
        // The model is built on the dynamic geometry itself, so what Fill writes later is what the
        // model draws.
        geometry[a] = (HGrGeoset)fireworks->dynaset[a];
        HGrTexture texture = textures && textures[a] ? GrTextureCreateFromFile(textures[a], 0) : nullptr;
        const uint32_t op[] = { s_materialOps[a] }, flags[] = { 482 };
        materials[a] = GrMaterialCreate(1, &texture, op, flags, nullptr, nullptr, 448, s_materialOps[a] == 7 ? 9 : 10);
        GrTextureDestroy(texture);
    }
    if (device) {
        fireworks->model = GrModelCreate(ENV_FIREWORKS_ARRAYS, geometry, materials, nullptr, nullptr);
        // The loop variables and this local array give up their handles once the model has been
        // created from them.
        for (HGrMaterial material : materials)
            GrMaterialDestroy(material);
        if (fireworks->model) {
            // The model is placed under an identity world transform because particle positions are
            // already final. Push and pop leave the caller's transform as it was.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(fireworks->model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    if (sound && sound[0])
        fireworks->sound = SndPlay(sound, 1);
    return fireworks;
}

// The unnamed vector isn't used. The last one is the view direction, from which the quads' axes
// are built.
void EnvFireworksUpdate (CEnvFireworks * fireworks, float t, const MathVec3 &, const MathVec3 & v) {
    ASSERT(fireworks);
    for (unsigned k = 0; k < ENV_FIREWORKS_SPAWN_ROWS; ++k) {
        // Timers start at zero, so the three rows fire on the first update. A row spawns at most
        // one emitter per update, however long the step.
        fireworks->timer[k] -= t;
        if (fireworks->timer[k] > 0)
            continue;
        // Two random draws: the first picks an interval between the row's two times, the second a
        // wait from zero up to it. For the sparkle row, draws of 0.5 and 0.5 give an interval of 3
        // and a wait of 1.5.
        const float interval = s_spawn[k].first + (s_spawn[k].second - s_spawn[k].first) * RandFloat();
        fireworks->timer[k] = RandFloat() * interval;
        CEnvFireworksEmitter * emitter = CreateEmitter(fireworks, s_spawn[k].kind);
        // The new emitter is already in the count, so at most 19 are kept at once, shared between
        // all running effects.
        if (s_liveEmitters < ENV_FIREWORKS_EMITTERS_MAX)
            fireworks->emitters.Add(emitter);
        else
            delete emitter;
    }
    MathVec3 r;
    EnvHorizontalAcross(v, &r);
    // The cross product of the view direction and r, so it is at right angles to both.
    MathVec3 u = { v.y * r.z - v.z * r.y, v.z * r.x - v.x * r.z, v.x * r.y - v.y * r.x };
    // Fill steps from the centre in both directions, so halved axes make a quad as wide as the
    // particle's size, not twice that.
    r = { r.x * 0.5f, r.y * 0.5f, r.z * 0.5f };
    u = { u.x * 0.5f, u.y * 0.5f, u.z * 0.5f };
    // Runs before the emitters step, so a particle added in this update is drawn once at age zero
    // before it begins to move.
    Simulate(fireworks, t);
    for (unsigned i = 0; i < fireworks->emitters.Count(); ) {
        CEnvFireworksEmitter * emitter = fireworks->emitters[i];
        if (emitter->Step(t)) {
            ++i;
            continue;
        }
        delete emitter;
        // The index stays put because this slot now holds an emitter that hasn't been stepped yet.
        fireworks->emitters.RemoveAt(i);
    }
    Fill(fireworks, r, u);
}

// Adds nothing when there is no model, as happens when the effect was created without a device.
void EnvFireworksRender (CEnvFireworks * fireworks, TArray<GrModelHandle *> * models) {
    ASSERT(fireworks);
    if (fireworks->model)
        models->Add(fireworks->model);
}

void EnvFireworksDestroy (CEnvFireworks * fireworks) {
    if (!fireworks)
        return;
    // Emitters still in flight belong to the effect, and deleting them also takes them off the
    // shared live count.
    for (unsigned i = 0; i < fireworks->emitters.Count(); ++i)
        delete fireworks->emitters[i];
    fireworks->emitters.Clear();
    // The model goes first because it was built on the dynamic geometry closed after it.
    if (fireworks->model)
        HandleClose((HHandle)fireworks->model);
    for (HGrDynaset dynaset : fireworks->dynaset) {
        if (dynaset)
            HandleClose((HHandle)dynaset);
    }
    if (fireworks->flash)
        HandleClose((HHandle)fireworks->flash);
    if (fireworks->sound)
        HandleClose(fireworks->sound);
    delete fireworks;
}
