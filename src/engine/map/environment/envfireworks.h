// Inside the fireworks: particles, emitters and the effect's state, for the
// environment layer and its tests.
#pragma once
#include <cstdint>
#include "engine/map/environment/envlocal.h"
#include "engine/sound/snd.h"

const unsigned ENV_FIREWORKS_ARRAYS       = 4;
const unsigned ENV_FIREWORKS_SPAWN_ROWS   = 3;
const unsigned ENV_FIREWORKS_EMITTERS_MAX = 20;   // a new emitter that would make this many is dropped

struct EnvParticle {
    MathVec3 position, velocity, acceleration;
    float    age, lifetime;
    float    startSize, endSize;
    uint32_t color;                              // BGRA
    uint32_t light;                              // drives the flash light
    float    fadeIn, hold;                       // fractions of the lifetime
};

struct CEnvFireworks;

// An emitter lives from its spawn to the step that returns false.
class CEnvFireworksEmitter {
public:
    explicit CEnvFireworksEmitter (CEnvFireworks * fireworks);
    virtual ~CEnvFireworksEmitter ();
    CEnvFireworksEmitter (const CEnvFireworksEmitter &) = delete;
    CEnvFireworksEmitter & operator= (const CEnvFireworksEmitter &) = delete;
    virtual bool Step (float elapsed) = 0;
protected:
    CEnvFireworks * m_fireworks;
};

struct CEnvFireworks {
    HGrDynaset                     dynaset[ENV_FIREWORKS_ARRAYS] = {};
    TArray<CEnvFireworksEmitter *> emitters;
    HGrLight                       flash = nullptr;
    bool                           lightInUse = false;
    HGrModel                       model = nullptr;
    float                          timer[ENV_FIREWORKS_SPAWN_ROWS] = {};
    TArray<EnvParticle>            particles[ENV_FIREWORKS_ARRAYS] = { TArray<EnvParticle>(3),
        TArray<EnvParticle>(3), TArray<EnvParticle>(3), TArray<EnvParticle>(3) };
    MathVec3                       boundsMin[ENV_FIREWORKS_ARRAYS] = {};
    MathVec3                       boundsMax[ENV_FIREWORKS_ARRAYS] = {};
    HSound                         sound = nullptr;
    uint32_t                       mode = 0;
};

unsigned EnvFireworksGetLiveEmitters ();
// Age over lifetime kept to 0..1, and the fade at that stage.
float EnvParticleStage (const EnvParticle & particle);
float EnvParticleFade (const EnvParticle & particle);
void  EnvFireworksAddParticle (CEnvFireworks * fireworks, unsigned array, const EnvParticle & particle,
    bool wantsLight);
