// Reverb environments and occlusion: the listener's environment, blended from the
// presets that up to four script sounds choose by their events (weighted by volume),
// and per voice the category's reverb send and an occlusion level that drops while
// the map blocks the line of sight between listener and sound.
#include <cstring>
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/profile.h"
#include "engine/sound/sndlocal.h"

namespace {

// The field helpers address a record as this many consecutive 4-byte words, so s_fields and the
// layout of SndEnvironment must change together with it and keep the same order.
const unsigned ENV_FIELDS        = 23;
// Taken from the front of s_envSounds, so the sounds raised longest ago count. One that the blend
// then skips, for lack of a context or a loaded environment, still uses up its place.
const unsigned BLEND_SOUNDS      = 4;
// Shared by the voices computed between two calls of SndStepReverbFader. A voice's first test may
// exceed it but is counted too.
const unsigned TESTS_PER_UPDATE  = 3;
const float    TEST_MIN_DIST_SQ  = 57600.0f;      // 240 units
const float    OCCLUDED_FAR_SQ   = 35942400.0f;   // 5995.2 units
const float    LISTENER_EAR_DROP = 120.0f;
const float    OCCLUDED_FRACTION = 0.75f;
// In linear volume: going from 1.0 down to a target of 0.4 takes 1.2 seconds.
const float    OCCLUSION_RATE    = 0.5f;          // per second
const uint32_t SIGHT_FLAGS       = 0x1C;
const int      TEST_QUALITY_MIN  = 3;

struct FieldInfo {
    const wchar_t * key;
    bool            isInt;
    float           min;
    float           max;
    float           def;
};

// In record order; the vectors are three keys of one name, read as x, y and z.
const FieldInfo s_fields[ENV_FIELDS] = {
    { L"RoomEffect",           true,  -10000, 0,    -1000 },
    { L"RoomEffectHF",         true,  -10000, 0,    -100 },
    { L"RoomEffectLF",         true,  -10000, 0,    0 },
    { L"RoomRolloffFactor",    false, 0,      10,   0 },
    { L"DecayTime",            false, 0.1f,   20.1f, 1.49f },
    { L"DecayHFRatio",         false, 0.1f,   2,    0.83f },
    { L"DecayLFRatio",         false, 0.1f,   2,    1.0f },
    { L"Reflections",          true,  -10000, 1000, -2602 },
    { L"ReflectionsDelay",     false, 0,      0.3f, 0.007f },
    { L"ReflectionsPan",       false, -1,     1,    0 },
    { L"ReflectionsPan",       false, -1,     1,    0 },
    { L"ReflectionsPan",       false, -1,     1,    0 },
    { L"EchoTime",             false, 0.075f, 0.25f, 0.25f },
    { L"EchoDepth",            false, 0,      1,    0 },
    { L"ModulationTime",       false, 0.04f,  4,    0.25f },
    { L"ModulationDepth",      false, 0,      1,    0 },
    { L"Reverb",               true,  -10000, 2000, 200 },
    { L"ReverbDelay",          false, 0,      1,    0.011f },
    { L"ReverbPan",            false, -1,     1,    1 },
    { L"ReverbPan",            false, -1,     1,    0 },
    { L"ReverbPan",            false, -1,     1,    0 },
    { L"EnvironmentDiffusion", false, 0,      1,    0 },
    { L"AirAbsorptionHF",      false, -100,   0,    -5 },
};

TArray<SndEnvironment> s_environments;
// The result of the last blend or reset. The next blend is compared with it to tell whether the
// device needs an update.
SndEnvironment         s_current;
bool                   s_currentSet;
TArray<CSoundImp *>    s_envSounds;     // in order of their last raise
// Its level is an upper limit on the occlusion level of the voices, so a reverb fade works through
// SndComputeSoundEnvironment and not through the environment record.
SndTypeFader           s_reverbFader;
unsigned               s_tests;         // line-of-sight tests in this update
SndMapCreatedProc      s_mapCreated;      // a test's, over the map's
SndSightProc           s_sight;
SndMapCreatedProc      s_mapCreatedRegistered;
SndSightProc           s_sightRegistered;

// The record's values as words: ints and floats by field.
int   GetInt (const SndEnvironment & env, unsigned i)   { int v; memcpy(&v, (const uint8_t *)&env + 4 * i, 4); return v; }
// The copy through memcpy reads the word without breaking aliasing rules. The index must be below
// ENV_FIELDS, and the caller picks the int or float form by the field's isInt.
float GetFloat (const SndEnvironment & env, unsigned i) { float v; memcpy(&v, (const uint8_t *)&env + 4 * i, 4); return v; }
void  SetInt (SndEnvironment * env, unsigned i, int v)     { memcpy((uint8_t *)env + 4 * i, &v, 4); }
void  SetFloat (SndEnvironment * env, unsigned i, float v) { memcpy((uint8_t *)env + 4 * i, &v, 4); }

SndEnvironment Defaults () {
    SndEnvironment env;
    for (unsigned i = 0; i < ENV_FIELDS; ++i) {
        if (s_fields[i].isInt)
            SetInt(&env, i, (int)s_fields[i].def);
        else
            SetFloat(&env, i, s_fields[i].def);
    }
    return env;
}

// Pulls the fields into their table ranges: a RoomEffect of 500 becomes 0, a DecayTime of 0
// becomes 0.1. It runs on the blended result, not on the presets as loaded.
void Clamp (SndEnvironment * env) {
    for (unsigned i = 0; i < ENV_FIELDS; ++i) {
        const FieldInfo & f = s_fields[i];
        if (f.isInt) {
            const int v = GetInt(*env, i);
            SetInt(env, i, v < (int)f.min ? (int)f.min : v > (int)f.max ? (int)f.max : v);
        }
        else {
            const float v = GetFloat(*env, i);
            SetFloat(env, i, v < f.min ? f.min : v > f.max ? f.max : v);
        }
    }
}

// Needs lo <= hi. T is deduced from the three arguments together, so they must have one type; that
// is why float fields are given 0.0f and not 0.
template <class T>
T ClampValue (T v, T lo, T hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void ClampSound (SndSoundEnvironment * e) {
    e->direct             = ClampValue(e->direct, -10000, 1000);
    e->directHF           = ClampValue(e->directHF, -10000, 0);
    e->room               = ClampValue(e->room, -10000, 1000);
    e->roomHF             = ClampValue(e->roomHF, -10000, 0);
    e->roomRolloffFactor  = ClampValue(e->roomRolloffFactor, 0.0f, 10.0f);
    e->obstruction        = ClampValue(e->obstruction, -10000, 0);
    e->reserved           = ClampValue(e->reserved, 0.0f, 10.0f);
    e->obstructionLFRatio = ClampValue(e->obstructionLFRatio, 0.0f, 1.0f);
    e->occlusion          = ClampValue(e->occlusion, -10000, 0);
    e->occlusionLFRatio   = ClampValue(e->occlusionLFRatio, 0.0f, 1.0f);
    e->exclusion          = ClampValue(e->exclusion, -10000, 0);
    e->exclusionLFRatio   = ClampValue(e->exclusionLFRatio, 0.0f, 1.0f);
}

// Fills in the defaults on first use, so the getter and the blend work before a reset has taken
// place.
const SndEnvironment & Current () {
    if (!s_currentSet) {
        s_current = Defaults();
        s_currentSet = true;
    }
    return s_current;
}

} // namespace

void SndRegisterMapProcs (SndMapCreatedProc created, SndSightProc sight) {
    s_mapCreatedRegistered = created;
    s_sightRegistered = sight;
}

// These take precedence over the registered pair. Each pointer is chosen separately, and setting
// one to null brings its registered counterpart back.
void SndSetMapProcs (SndMapCreatedProc created, SndSightProc sight) {
    s_mapCreated = created;
    s_sight = sight;
}

bool SndMapIsCreated () {
    const SndMapCreatedProc created = s_mapCreated ? s_mapCreated : s_mapCreatedRegistered;
    return created && created();
}

// Without a sight procedure the answer is false, which the caller takes as a clear line, and
// *fraction is left untouched; the caller must set it beforehand.
bool SndMapQueryLineOfSight (const float from[3], const float to[3], uint32_t flags, float * fraction, float radius) {
    const SndSightProc sight = s_sight ? s_sight : s_sightRegistered;
    return sight && sight(from, to, flags, fraction, radius);
}

// The old presets go first, so a null path or an unreadable file leaves the list empty and
// SndBlendEnvironment then does nothing. Sections are stored in file order, and a script's event
// value is the index into that order.
bool SndLoadEnvironments (const wchar_t path[]) {
    // A fade of zero length followed at once by an update, so that full scale applies without
    // waiting for the next SndStepReverbFader.
    SndFaderFade(&s_reverbFader, 1.0f, 0);
    SndFaderUpdate(&s_reverbFader);
    s_environments.Clear();
    if (!path)
        return false;
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        wchar_t text[SND_PATH_TEXT_CHARS];
        LogMsg(SND_LOG_WARNING, "Sound: Failed to load eax init file %S", SndPathText(path, text));
        ProfileClose(profile);
        return false;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar_t * name = ProfileSectionEnumNext(sections)) {
        SndEnvironment env;
        unsigned occurrence = 0;
        for (unsigned i = 0; i < ENV_FIELDS; ++i) {
            const FieldInfo & f = s_fields[i];
            occurrence = i && f.key == s_fields[i - 1].key ? occurrence + 1 : 0;
            // Values are stored as read, without the table's limits. The blend therefore sums in
            // wider types and clamps at its end.
            if (f.isInt)
                SetInt(&env, i, ProfileGetInt(profile, name, f.key, (int)f.def, occurrence));
            else
                SetFloat(&env, i, ProfileGetFloat(profile, name, f.key, f.def, occurrence));
        }
        s_environments.Add(env);
    }
    ProfileSectionEnumClose(sections);
    ProfileClose(profile);
    return s_environments.Count() != 0;
}

// Goes to the device without asking SndGetEax, unlike the blend. As the silent record also becomes
// s_current, the next blend that differs from it is sent.
void SndResetEnvironment () {
    s_current = Defaults();
    s_current.roomEffect = SND_LEVEL_SILENT;
    s_current.roomEffectHF = 0;
    s_current.roomEffectLF = 0;
    s_currentSet = true;
    SndGetDevice()->SetEnvironment(s_current);
}

const SndEnvironment & SndGetCurrentEnvironment () {
    return Current();
}

// Removing first keeps a sound in the list once and moves it to the end. With A B C D E listed,
// raising A again gives B C D E A: E enters the four that are blended and A leaves them.
void SndAddEnvironmentSound (CSoundImp * sound) {
    SndRemoveEnvironmentSound(sound);
    s_envSounds.Add(sound);
}

void SndRemoveEnvironmentSound (CSoundImp * sound) {
    for (unsigned i = 0; i < s_envSounds.Count(); ++i) {
        if (s_envSounds[i] == sound) {
            // The entries behind close up in order, because the order decides which sounds are
            // blended; filling the gap with the last entry would change that. Pop then drops the
            // surplus slot at the end.
            MemMove(s_envSounds.Ptr() + i, s_envSounds.Ptr() + i + 1, (s_envSounds.Count() - i - 1) * sizeof(CSoundImp *));
            s_envSounds.Pop();
            return;
        }
    }
}

// Adds to the defaults each sound's weighted difference from them. One sound at weight 0.5 whose
// preset has DecayTime 3.49 gives 1.49 + 0.5 * 2.0 = 2.49. Weights are not normalized, so two loud
// sounds add both differences and Clamp limits the sum. With no presets or no sounds the current
// environment stays as it is.
void SndBlendEnvironment () {
    if (!s_environments.Count() || !s_envSounds.Count())
        return;
    const SndEnvironment defaults = Defaults();
    // Loaded values may lie anywhere in their types: the sums are wider than a field.
    float   sums[ENV_FIELDS] = {};
    int64_t intSums[ENV_FIELDS] = {};
    const unsigned count = s_envSounds.Count() < BLEND_SOUNDS ? s_envSounds.Count() : BLEND_SOUNDS;
    for (unsigned s = 0; s < count; ++s) {
        const CSoundImp * sound = s_envSounds[s];
        if (!sound->m_context)
            continue;
        // An event naming no loaded environment leaves that sound out of the blend.
        const int index = SndScriptGetEvent(sound->m_context);
        if (index < 0 || (unsigned)index >= s_environments.Count())
            continue;
        const SndEnvironment & env = s_environments[(unsigned)index];
        const float weight = SndLevelToVolume(sound->m_info.userVolume);
        for (unsigned i = 0; i < ENV_FIELDS; ++i) {
            // The difference is taken in 64 bits and the weighted part is cut to a whole number
            // per sound: RoomEffect -500 against the default -1000 at weight 0.25 adds 125.
            if (s_fields[i].isInt)
                intSums[i] += (int64_t)(weight * (float)((int64_t)GetInt(env, i) - GetInt(defaults, i)));
            else
                sums[i] += weight * (GetFloat(env, i) - GetFloat(defaults, i));
        }
    }
    SndEnvironment result = defaults;
    for (unsigned i = 0; i < ENV_FIELDS; ++i) {
        // Brought into int range before the narrowing cast; the field's own limits follow in
        // Clamp.
        if (s_fields[i].isInt)
            SetInt(&result, i, (int)ClampValue<int64_t>(GetInt(defaults, i) + intSums[i], INT32_MIN, INT32_MAX));
        else
            SetFloat(&result, i, GetFloat(defaults, i) + sums[i]);
    }
    Clamp(&result);
    // The device is called on a change alone. s_current is updated even while EAX is off, so
    // SndGetCurrentEnvironment still gives the blend.
    if (memcmp(&result, &Current(), sizeof(result))) {
        s_current = result;
        if (SndGetEax())
            SndGetDevice()->SetEnvironment(s_current);
    }
}

// Keeps its state with the caller: environment->occlusion holds the level of the previous call,
// *occlusionTarget the volume being approached, and *nextTestTime is 0 until the voice has had a
// sight test.
void SndComputeSoundEnvironment (const float position[3], int effects, SndSoundEnvironment * environment,
                                 float * occlusionTarget, float * nextTestTime) {
    const bool eax = SndGetEax();
    environment->room = eax ? effects : SND_LEVEL_SILENT;
    environment->roomHF = eax ? effects : SND_LEVEL_SILENT;

    // Must be read before the new level is written below, as it is the starting point of this
    // step.
    const float current = SndLevelToVolume(environment->occlusion);
    const bool first = *nextTestTime == 0;
    const float now = SndGetNowSeconds();
    if (now > *nextTestTime) {
        // If the time is due but a condition below fails, the target returns to 1 and
        // *nextTestTime stays, so the next call tries again.
        float target = 1.0f;
        const float * listener = SndGetListenerPosition();
        const float ear[3] = { listener[0], listener[1], listener[2] - LISTENER_EAR_DROP };
        const float dx = position[0] - ear[0];
        const float dy = position[1] - ear[1];
        const float dz = position[2] - ear[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (SndMapIsCreated() && eax && d2 > TEST_MIN_DIST_SQ && SndGetQuality() >= TEST_QUALITY_MIN
            && (s_tests < TESTS_PER_UPDATE || first)) {
            float fraction = 1.0f;
            // The result then holds for 1.5 to 1.999 seconds; the random part keeps voices that
            // started together from testing together.
            const bool blocked = SndMapQueryLineOfSight(ear, position, SIGHT_FLAGS, &fraction, 0);
            *nextTestTime = now + (float)(1500 + SndGetRandom()->GetRange(0, 499)) / 1000.0f;
            ++s_tests;
            // The target volume falls from 0.4 close by to 0.2 at the far distance and beyond. A
            // d2 of 17971200, half of OCCLUDED_FAR_SQ, gives 0.3.
            if (blocked && fraction < OCCLUDED_FRACTION)
                target = 0.4f - 0.2f * ClampValue(d2 / OCCLUDED_FAR_SQ, 0.0f, 1.0f);
        }
        *occlusionTarget = target;
    }

    float level = *occlusionTarget;
    // An untested voice, or one having its first test now, takes the target at once, so a sound
    // that starts behind a wall is not heard fading down. Later changes are limited: with 0.02
    // seconds elapsed the volume moves by at most 0.01.
    if (!first) {
        const float step = OCCLUSION_RATE * SndGetElapsedSeconds();
        level = current + ClampValue(*occlusionTarget - current, -step, step);
    }
    const int occlusion = SndVolumeToLevel(ClampValue(level, 0.0f, 1.0f));
    // The lower level wins, so a faded reverb scale also quiets voices with a clear line.
    environment->occlusion = occlusion < s_reverbFader.level ? occlusion : s_reverbFader.level;
    ClampSound(environment);
}

void SndFadeReverb (float scale, uint32_t ms) {
    SndFaderFade(&s_reverbFader, ClampValue(scale, 0.0f, 1.0f), ms);
}

// Also opens a new budget of sight tests, so it belongs once in each update. Without it, after
// three tests only voices not yet tested would get one.
void SndStepReverbFader () {
    SndFaderUpdate(&s_reverbFader);
    s_tests = 0;
}

// Clearing s_currentSet makes the next use of the current environment start from the defaults. The
// map procedures stay set.
void SndFreeEnvironments () {
    s_environments.SetAllocCount(0, 0);
    s_envSounds.SetAllocCount(0, 0);
    s_currentSet = false;
    SndFaderFade(&s_reverbFader, 1.0f, 0);
    SndFaderUpdate(&s_reverbFader);
}
