#include "base/rtl/random.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"

const unsigned RANDOM_DEFAULT_SEED = 123459876;     // CRandom's stand-in for 0
const unsigned RANDOM_DEFAULT_LOW  = 0x1F123BB5;
const unsigned RANDOM_DEFAULT_HIGH = 0x159A55E5;

//===========================================================================
// Context generator
//===========================================================================
// The value of the random slot of a property context.
struct RandomContext {
    unsigned lowSeed;
    unsigned highSeed;
    unsigned low;           // L, multiplier 18000
    unsigned high;          // H, multiplier 36969
};

static void RandomContextInit (RandomContext * context) {
    context->lowSeed = context->low = RANDOM_DEFAULT_LOW;
    context->highSeed = context->high = RANDOM_DEFAULT_HIGH;
}

// Shared, unlocked, by every thread without a context of its own.
static RandomContext s_defaultRandom;

static void * RandomContextCreate () {
    RandomContext * context = (RandomContext *)MemAlloc(sizeof(RandomContext), 0, "base/rtl/random", __LINE__);
    RandomContextInit(context);
    return context;
}

static void RandomContextDestroy (void * value) {
    if (value != &s_defaultRandom)
        MemFree(value);
}

namespace {
struct RandomRegister {
    RandomRegister () {
        RandomContextInit(&s_defaultRandom);
        PropRegisterCreateProc(PROP_SLOT_RANDOM, RandomContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_RANDOM, RandomContextDestroy);
        PropSet(PROP_SLOT_RANDOM, &s_defaultRandom);    // the default context's
    }
};
}
static RandomRegister s_register;

static RandomContext * GetRandomContext () {
    RandomContext * context = (RandomContext *)PropGet(PROP_SLOT_RANDOM);
    ASSERT(context);
    return context;
}

void RandSeed (unsigned low, unsigned high) {
    RandomContext * context = GetRandomContext();
    context->lowSeed = context->low = low ? low : RANDOM_DEFAULT_LOW;
    context->highSeed = context->high = high ? high : RANDOM_DEFAULT_HIGH;
}

unsigned RandGet () {
    RandomContext * context = GetRandomContext();
    context->high = 36969 * (context->high & 0xFFFF) + (context->high >> 16);
    if (!context->high)
        context->high = RANDOM_DEFAULT_HIGH;
    context->low = 18000 * (context->low & 0xFFFF) + (context->low >> 16);
    if (!context->low)
        context->low = RANDOM_DEFAULT_LOW;
    return (context->high << 16) + context->low;
}

unsigned RandRange (unsigned a, unsigned b) {
    return a + RandGet() % (b - a);
}

// The float steps round through volatile floats: x87 code would otherwise keep the
// draw and the product in extended precision and give other values than SSE code.
float RandFloat () {
    // (2^24 - 1) * 2^-56: the largest draw gives the largest float below 1.
    volatile float draw = (float)RandGet();
    volatile float value = draw * (16777215.0f / 72057594037927936.0f);
    return value;
}

float RandFloatRange (float a, float b) {
    volatile float value = a + RandFloat() * (b - a);
    return value;
}

//===========================================================================
// CRandom
//===========================================================================

void CRandom::Seed (unsigned seed) {
    if (!seed)
        seed = RANDOM_DEFAULT_SEED;
    m_seed = seed;
    m_state = seed;
}

unsigned CRandom::Get () {
    // state * 48271 mod (2^31 - 1) by Schrage's split, in wrapping 32-bit arithmetic.
    // A negative intermediate gets 2^31 rather than 2^31 - 1: stored sequences were
    // made that way, so it stays.
    unsigned x = m_state * 48271u - (m_state / 44488u) * 2147483647u;
    if ((int)x < 0)
        x += 0x80000000u;
    if (!x)
        x = RANDOM_DEFAULT_SEED;
    m_state = x;
    return x;
}

unsigned CRandom::GetRange (unsigned a, unsigned b) {
    return a + Get() % (b - a + 1);
}

float CRandom::GetFloat () {
    volatile float value = (float)Get() * (1.0f / 2147483648.0f);
    return value;
}
