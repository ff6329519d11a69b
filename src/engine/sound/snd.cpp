// The sound system's global state: device choice and life cycle, settings, quality
// presets, type faders, the listener, the per-turn update, global values and callbacks.
#include <cmath>
#include <new>
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"
#include "base/rtl/pool.h"
#include "base/rtl/str.h"
#include "engine/sound/sndlocal.h"

namespace {

// The last two columns are the listener thresholds used by SndSetListener: a squared distance, so
// no square root is needed, and the cosine of an angle. In the first row 36 units give 36 * 36 =
// 1296. A higher quality lowers both limits, so smaller moves and turns are taken up.
const SndQualityPreset s_presets[] = {
    {  6, 80, 200, 100,  4, 1296.0f, 0.9702957f },   // cos 14 degrees, 36 units
    {  8, 60, 150,  50,  6,  900.0f, 0.9743701f },   // cos 13, 30
    { 10, 40, 100,   0,  8,  576.0f, 0.9781476f },   // cos 12, 24
    { 12, 30,  50,   0, 10,  324.0f, 0.9816272f },   // cos 11, 18
    { 14, 20,  25,   0, 12,  144.0f, 0.9848077f },   // cos 10, 12
};
static_assert(ARRSIZE(s_presets) == SND_QUALITIES, "s_presets out of step with the qualities");

// Indexed by quality, so the array must keep one entry per preset. Entry 0 also serves as the
// fixed limit of VOICE_MODE_HARDWARE_FEW, whatever the quality.
const unsigned s_voiceLimits[] = { 28, 36, 44, 60, 92 };
static_assert(ARRSIZE(s_voiceLimits) == SND_QUALITIES, "s_voiceLimits out of step with the qualities");

const int VOICE_MODE_HARDWARE     = SND_VOICE_MODE_HARDWARE;
const int VOICE_MODE_HARDWARE_FEW = SND_VOICE_MODE_HARDWARE_FEW;   // hardware 3-D wanted, too few 2-D voices
const int VOICE_MODE_SOFTWARE     = SND_VOICE_MODE_SOFTWARE;
const int HARDWARE_2D_VOICES_MIN  = 28;
const int HARDWARE_3D_VOICES_MIN  = 16;

// Caps the time step of one update. After a stall of two seconds, for example, code that scales by
// the elapsed time advances by 200 ms and the rest is dropped.
const uint32_t ELAPSED_MAX_MS = 200;
// 2000 * log10(0.8) is about -193.8, and the conversion in SndVolumeToLevel truncates toward zero,
// giving -193. Change this together with DEFAULT_VOLUME.
const int      DEFAULT_LEVEL  = -193;    // the level of volume 0.8
const float    DEFAULT_VOLUME = 0.8f;

// The listener parameters the system always uses.
const float LISTENER_ROLLOFF   = 1.0f;
const float LISTENER_MIN_SCALE = 0.3f;
const float LISTENER_MAX_SCALE = 100.0f;
const float LISTENER_RANGE     = 1080.0f;

// Nodes live in s_keyValuePool and are built with placement new, so removing one takes an explicit
// destructor call and a pool Free, not delete.
struct KeyValue {
    uint32_t            key;
    THashLink<KeyValue> link;
    int                 value;
};

// Allocated with new by SndRegisterCallback and freed by SndUnregisterCallback or SndShutdown. The
// user pointer is handed back to fn and is not freed here.
struct SndCallbackEntry {
    uint32_t                    key;
    THashLink<SndCallbackEntry> link;
    SndCallback                 fn;
    void *                      user;
};

SndDevice *      s_device;            // null: the null device
int              s_setting;
void *           s_window;
int              s_quality = 2;
// A copy of the row for s_quality. SndSetQuality must change the two together.
SndQualityPreset s_preset = s_presets[2];
int              s_voiceMode = VOICE_MODE_SOFTWARE;
unsigned         s_voiceLimit = 32;
// Per-type user volume as a level. It is kept apart from the fader's level, and SndGetTypeLevel
// adds the two, so a fade does not disturb the user's setting.
int              s_volume[SND_NUM_TYPES] = { DEFAULT_LEVEL, DEFAULT_LEVEL, DEFAULT_LEVEL, DEFAULT_LEVEL, DEFAULT_LEVEL };
SndTypeFader     s_faders[SND_NUM_TYPES];
bool             s_hardware3d;
bool             s_eax;
bool             s_globalFocus;
bool             s_stereo;
bool             s_active = true;
float            s_listenerPos[3];
float            s_listenerForward[3] = { 0, 1, 0 };
// Set by every SndSetListener call, even one whose move is below the thresholds, and cleared by
// the voice pass. On devices other than FMOD a pass needs both this and s_passDue.
bool             s_listenerMoved;
bool             s_passDue;
uint32_t         s_lastPassMs;
uint32_t         s_lastFaderMs;
float            s_maxScaleSq;
float            s_maxDistanceSq;
// Smoothed fraction of unused voices, 0 .. 1. It trails the measured value, so the category limits
// do not jump with each voice that starts or ends.
float            s_freeVoices = 1.0f;
// Time of the last SndInit or SndUpdate, not a live clock. Everything that reads it within one
// update sees the same instant.
uint32_t         s_now;
uint32_t         s_elapsed;
uint32_t         s_previous;
bool             s_updated;           // an update has run since SndInit
CRandom          s_random;

CPool                   s_keyValuePool;
THash<KeyValue>         s_values;
THash<SndCallbackEntry> s_callbacks;

SndClockProc  s_clockProc;
SndMemoryProc s_memoryProc;
uint32_t      s_decodeLimit = SND_DECODE_MAX_BYTES;

static_assert(ARRSIZE(s_volume) == SND_NUM_TYPES, "s_volume out of step with the sound types");

unsigned ReadClock () {
    return s_clockProc ? s_clockProc() : ExeTimeGetMs();
}

// Substitutes the null device while s_device is null, so callers can use the result without a
// check, also before SndInit and after SndShutdown.
SndDevice * Device () {
    return s_device ? s_device : SndGetNullDevice();
}

// Runs its body once per process. The entry points that touch the tables call it first, because
// values and callbacks may be set before SndInit. SndShutdown empties the tables but leaves them
// initialised for reuse.
void InitTables () {
    static bool s_initialised;
    if (s_initialised)
        return;
    s_initialised = true;
    s_values.Init(&KeyValue::link, &KeyValue::key);
    s_callbacks.Init(&SndCallbackEntry::link, &SndCallbackEntry::key);
}

void RelevelType (unsigned type) {
    SndCacheRelevelType(type);
    SndMusicRelevel(type);
}

// The device a setting asks for; null for the null device.
SndDevice * ChooseDevice (int setting) {
    switch (setting) {
        case SND_DEVICE_AUTO:
            // Reads the voice mode left by earlier settings, since SndInit calls UpdateVoiceMode
            // only after the device is open. Hardware 3-D must therefore be requested before
            // SndInit for the automatic choice to pick DSOUND there.
            return SndGetRegisteredDevice(s_voiceMode != VOICE_MODE_SOFTWARE ? SND_DEVICE_DSOUND : SND_DEVICE_FMOD);
        case SND_DEVICE_FMOD:
        case SND_DEVICE_DSOUND:
            return SndGetRegisteredDevice(setting);
        case SND_DEVICE_MUTE:
            return SndGetMuteDevice();
        case SND_DEVICE_NULL:
            return nullptr;
        default:
            return s_device;   // kept: the null device, whose Init fails
    }
}

// Call after s_hardware3d or the device changes, and follow with UpdateVoiceLimit where the limit
// must match. Turning hardware 3-D off also drops EAX and resets the environment; turning it on
// leaves s_eax as it was.
void UpdateVoiceMode () {
    if (!s_hardware3d) {
        s_voiceMode = VOICE_MODE_SOFTWARE;
        s_eax = false;
        SndResetEnvironment();
    }
    else
        s_voiceMode = Device()->Get2dChannels() >= HARDWARE_2D_VOICES_MIN ? VOICE_MODE_HARDWARE : VOICE_MODE_HARDWARE_FEW;
}

void UpdateVoiceLimit () {
    switch (s_voiceMode) {
        case VOICE_MODE_HARDWARE: {
            const int channels = Device()->Get3dChannels();
            // A negative channel count is treated as none, since a plain cast to unsigned would
            // make it huge. At quality 2 the cap is 44: a device with 32 channels gives 32, one
            // with 64 gives 44.
            const unsigned hardware = channels < 0 ? 0 : (unsigned)channels;
            s_voiceLimit = hardware < s_voiceLimits[s_quality] ? hardware : s_voiceLimits[s_quality];
            break;
        }
        case VOICE_MODE_HARDWARE_FEW:
            s_voiceLimit = s_voiceLimits[0];
            break;
        case VOICE_MODE_SOFTWARE:
            s_voiceLimit = s_voiceLimits[s_quality];
            break;
        default:
            ASSERT_SWITCH(s_voiceMode);
    }
}

// Puts the listener at the origin facing +y. The final SndSetListener call sees no movement, but
// it sets s_listenerMoved, which together with s_passDue lets a voice pass run without waiting for
// a real move.
void ResetListener () {
    SndSetListenerParams(LISTENER_ROLLOFF, LISTENER_MIN_SCALE, LISTENER_MAX_SCALE, LISTENER_RANGE);
    const float origin[3] = { 0, 0, 0 };
    const float facing[3] = { 0, 1, 0 };
    // Stored as given: the thresholds only filter later moves.
    for (unsigned i = 0; i < 3; ++i) {
        s_listenerPos[i] = origin[i];
        s_listenerForward[i] = facing[i];
    }
    SndSetListener(origin, facing);
    s_passDue = true;
}

// Opens the chosen device and starts decoding; false (logged, sound shut down) on failure.
bool OpenDevice (SndDevice * device, const char initFailure[], const char decodeFailure[]) {
    // Must come first: Device() resolves through s_device, and on failure SndShutdown has to close
    // this same device. The stereo setting is passed on before Init.
    s_device = device;
    Device()->SetForceStereo(s_stereo);
    if (!Device()->Init()) {
        LogMsg(SND_LOG_WARNING, "%s", initFailure);
        SndShutdown();
        return false;
    }
    // Decoding starts after the device is up. If it fails, SndShutdown closes the device again and
    // sets s_device to null, so later calls reach the null device.
    if (!SndDecodeStart()) {
        LogMsg(SND_LOG_WARNING, "%s", decodeFailure);
        SndShutdown();
        return false;
    }
    return true;
}

// The flag is stored before anything else because UpdateVoiceMode reads s_hardware3d and
// OpenDevice reads s_stereo. The voice mode is refreshed even when the value is unchanged, but the
// device is reopened only on a change, and not for the null device.
void SetHardwareFlag (bool * flag, bool on) {
    const bool changed = *flag != on;
    *flag = on;
    UpdateVoiceMode();
    if (changed && !SndIsNullDevice())
        SndReinit();
}

} // namespace

//============================================================================
// Level conversion
//============================================================================
int SndVolumeToLevel (float volume) {
    ASSERT(volume >= 0.0f);
    ASSERT(volume <= 1.0f);
    // Volumes below 0.01 become full silence, which also keeps zero away from the logarithm. Above
    // that, levels are hundredths of a decibel: 0.5 gives -602 and 1.0 gives 0.
    if (volume < 0.01f)
        return SND_LEVEL_SILENT;
    const int result = (int)(2000.0f * log10f(volume));
    ASSERT(result <= 0);
    return result;
}

// Inverse of SndVolumeToLevel up to its truncation: -602 gives about 0.5. The silent level comes
// back as whatever small volume the formula yields, not as an exact zero.
float SndLevelToVolume (int level) {
    return powf(10.0f, (float)level / 2000.0f);
}

//============================================================================
// Shared state
//============================================================================
void SndFaderFade (SndTypeFader * fader, float scale, uint32_t ms) {
    fader->fadeStart   = SndLevelToVolume(fader->level);
    fader->fadeTarget  = scale;
    fader->fadeStartMs = s_now;
    fader->fadeEndMs   = s_now + ms;
    fader->changed     = true;
}

void SndFaderUpdate (SndTypeFader * fader) {
    // The signed differences keep the comparison right when the millisecond clock wraps. Equal
    // start and end fail the second test, so a zero-length fade takes the other branch.
    if ((int32_t)(s_now - fader->fadeEndMs) <= 0 && (int32_t)(fader->fadeStartMs - fader->fadeEndMs) < 0) {
        const uint32_t span = fader->fadeEndMs - fader->fadeStartMs;
        // Linear in volume, not in level. With fadeStart 0, fadeTarget 1, a span of 1000 ms and
        // masterScale 0.5, x is 0.25 after 250 ms; the volume is then 0.125 and the level -1806.
        float x = fader->fadeStart + (float)(s_now - fader->fadeStartMs) / (float)(span ? span : 1)
            * (fader->fadeTarget - fader->fadeStart);
        x = x < 0 ? 0 : x > 1 ? 1 : x;
        fader->level = SndVolumeToLevel(fader->masterScale * x);
    }
    else {
        float v = fader->fadeTarget * fader->masterScale;
        fader->level = SndVolumeToLevel(v < 0 ? 0 : v > 1 ? 1 : v);
        // Cleared only here, past the end of the fade, so SndUpdate keeps visiting the fader until
        // the exact target has been applied.
        fader->changed = false;
    }
}

uint32_t SndReadClockMs () {
    return ReadClock();
}

const SndQualityPreset & SndGetPreset () { return s_preset; }
void          SndMarkPassDue ()         { s_passDue = true; }
const float * SndGetListenerPosition () { return s_listenerPos; }
float         SndGetMaxScaleSq ()       { return s_maxScaleSq; }
float         SndGetMaxDistanceSq ()    { return s_maxDistanceSq; }
CRandom *     SndGetRandom ()           { return &s_random; }
int           SndGetVoiceMode ()        { return s_voiceMode; }
// The null test matters: an unregistered FMOD device may compare equal to a null s_device.
bool          SndIsFmodDevice ()        { return s_device && s_device == SndGetRegisteredDevice(SND_DEVICE_FMOD); }

unsigned SndGetPhysicalMemoryMb () {
    if (s_memoryProc)
        return s_memoryProc();
    MemStatus status;
    MemGetStatus(&status);
    return status.totalPhys;
}

// Levels are logarithmic, so adding them multiplies the volumes. The sum is formed in 64 bits so
// that extreme offsets cannot overflow, then clamped to SND_LEVEL_SILENT .. 0. An inactive
// application is silent unless global focus is on.
int SndGetSoundLevel (const SndPlayInfo & info) {
    if (!s_active && !s_globalFocus)
        return SND_LEVEL_SILENT;
    int64_t level = (int64_t)SndGetTypeLevel(info.flags & SND_FLAG_TYPE_MASK) + info.userVolume + info.volumeOffset;
    if (info.flags & SND_FLAG_CATEGORY)
        level += SndGetCategory(info.categoryId)->GetVolume();
    return level > 0 ? 0 : level < SND_LEVEL_SILENT ? SND_LEVEL_SILENT : (int)level;
}

// Returns either `buffer` or `path` itself, so the result is valid only as long as both are. The
// buffer is left untouched for ordinary paths.
const wchar_t * SndPathText (const wchar_t path[], wchar_t buffer[SND_PATH_TEXT_CHARS]) {
    if (const uint32_t fileId = ExtractArchiveFileId(path, nullptr)) {
        StrPrintf(buffer, SND_PATH_TEXT_CHARS, L"%#08x", fileId);
        return buffer;
    }
    return path;
}

void SndSetClockProc (SndClockProc proc)   { s_clockProc = proc; }
void SndSetMemoryProc (SndMemoryProc proc) { s_memoryProc = proc; }
// Zero restores the default limit; it does not mean unlimited or none.
void SndSetDecodeLimit (uint32_t bytes)    { s_decodeLimit = bytes ? bytes : SND_DECODE_MAX_BYTES; }
uint32_t SndGetDecodeLimit ()              { return s_decodeLimit; }

//============================================================================
// Life cycle
//============================================================================
void   SndSetDeviceSetting (int setting) { s_setting = setting; }
int    SndGetDeviceSetting ()            { return s_setting; }
void   SndSetWindow (void * window)      { s_window = window; }
void * SndGetWindow ()                   { return s_window; }

void SndInit (uint32_t seed) {
    InitTables();
    // Must precede the faders, because SndFaderFade stamps them with s_now. The zero-length fade
    // followed by SndFaderUpdate then sets each level to the full target at once.
    s_now = ReadClock();
    s_updated = false;
    SndSetGlobalValue(SND_KEY_INIT, 0);
    s_random.Seed(seed ? seed : RandGet());
    SndCacheSetBudget();
    for (SndTypeFader & fader : s_faders) {
        SndFaderFade(&fader, 1.0f, 0);
        SndFaderUpdate(&fader);
    }
    s_lastFaderMs = s_now;

    // The null setting ends here: no device is opened and no decoding is started, but the random
    // generator, cache budget and faders are ready.
    if (s_setting == SND_DEVICE_NULL) {
        s_device = nullptr;
        return;
    }
    if (!OpenDevice(ChooseDevice(s_setting), "Sound failed to init", "Sound decode thread failed to init"))
        return;

    // The limit depends on the mode, and the mode depends on the channel counts of the open
    // device, so these steps follow OpenDevice in this order.
    UpdateVoiceMode();
    UpdateVoiceLimit();
    ResetListener();
    s_lastPassMs = s_now;

    SndDevice * device = Device();
    OsSystemInfoSetSound(device->GetDeviceName(), device->GetVendorName(), (unsigned)device->Get2dChannels(),
        (unsigned)device->Get3dChannels(), (unsigned)device->GetEaxLevel());
    SndSetGlobalValue(SND_KEY_MUSIC_VALUE, 0);
    SndSetGlobalValue(SND_KEY_MUSIC_STATE, 0);
    SndSetGlobalValue(SND_KEY_MUSIC_AREA, 0);
}

// Reopens the device while keeping global values, callbacks and faders, which SndShutdown would
// clear or leave behind. If the setting is null or the device or decoder fails to start, it ends
// in a full shutdown and those values and callbacks are lost.
void SndReinit () {
    SndResetSounds();
    SndDestroyAllMusic();
    Device()->ClearFailure();
    SndDecodeStop();
    SndCacheFlush();
    Device()->Shutdown();

    // The same choice as at SndInit, so that a mute or null setting stays so.
    if (s_setting == SND_DEVICE_NULL) {
        SndShutdown();
        return;
    }
    if (!OpenDevice(ChooseDevice(s_setting), "Sound failed to re-initialize", "Sound decode thread failed to re-initialize"))
        return;

    UpdateVoiceLimit();
    ResetListener();
}

// Also the cleanup path for a failed OpenDevice and for a device failure in SndUpdate, so it must
// cope with a partly started system. Callbacks are dropped without being invoked.
void SndShutdown () {
    InitTables();
    while (SndCallbackEntry * entry = s_callbacks.Head()) {
        s_callbacks.Remove(entry);
        delete entry;
    }
    while (KeyValue * node = s_values.Head()) {
        s_values.Remove(node);
        node->~KeyValue();
        s_keyValuePool.Free(node);
    }

    SndDestroyAllSounds();
    SndDestroyAllMusic();
    Device()->ClearFailure();
    SndDecodeStop();
    SndCacheShutdown();
    Device()->Shutdown();
    SndFreeEnvironments();
    SndDestroyCategories();

    // Cleared after the calls above, which still need Device() to return the real device. The pool
    // goes last, once its nodes have been destroyed.
    s_device = nullptr;
    s_keyValuePool.Destroy();
}

void SndUpdate () {
    // 1. The clock.
    const uint32_t now = ReadClock();
    // SndInit clears s_updated, so the first update afterwards has an elapsed time of 0 and does
    // not count the time spent before it.
    if (!s_updated) {
        s_previous = now;
        s_updated = true;
    }
    s_now = now;
    // Unsigned subtraction stays correct across a clock wrap. The cap below affects only
    // s_elapsed; s_now still jumps to the real time, so fades timed against it do not lag.
    const uint32_t elapsed = now - s_previous;
    s_elapsed = elapsed < ELAPSED_MAX_MS ? elapsed : ELAPSED_MAX_MS;

    // 2. Decodes, finished sounds, loading entries and scripts.
    SndDecodeCollect();
    SndCheckFinished();
    SndCachePollPending();
    SndRunScripts();

    // 3. Whether the listener pass is due.
    if (s_voiceMode == VOICE_MODE_SOFTWARE) {
        // At quality 0 and 1 a request made through SndMarkPassDue is discarded until the interval
        // has passed, which bounds the rate of passes. From quality 2 up such a request survives
        // and can bring the pass forward.
        if (s_now - s_lastPassMs >= s_preset.listenerIntervalSoftwareMs)
            s_passDue = true;
        else if (s_quality < 2)
            s_passDue = false;
    }
    else if (s_now - s_lastPassMs >= s_preset.listenerIntervalOtherMs)
        s_passDue = true;

    // 4. The listener and the voice pass.
    if (SndIsFmodDevice() || (s_passDue && s_listenerMoved)) {
        // With FMOD this runs on every update. Otherwise a due pass waits until SndSetListener has
        // been called since the last one, so a listener that is not refreshed causes no passes.
        Device()->UpdateListener(s_listenerPos, s_listenerForward);
        SndBlendEnvironment();
        SndVoicePass();
        s_passDue = false;
        s_listenerMoved = false;
        s_lastPassMs = s_now;
    }

    // 5. Envelopes, lip-sync clocks, voice environments, music.
    SndStepEnvelopes();
    SndUpdateVoiceEnvironments();
    SndMusicStep();

    // 6. Type faders.
    if (s_now - s_lastFaderMs >= s_preset.faderIntervalMs) {
        s_lastFaderMs = s_now;
        for (unsigned type = 0; type < SND_NUM_TYPES; ++type) {
            if (!s_faders[type].changed)
                continue;
            // The level is recomputed first, since RelevelType makes the cache and the music take
            // up the type's new level.
            SndFaderUpdate(&s_faders[type]);
            RelevelType(type);
        }
    }

    // 7. The cache's budget.
    SndCacheEvict();

    // 8. The free-voice fraction and the category limits that follow it.
    float used = s_voiceLimit ? (float)SndGetVoiceCount() / (float)s_voiceLimit : 1.0f;
    // A voice limit of 0 counts as fully used, which avoids the division and pushes the free
    // fraction toward 0.
    used = used < 0 ? 0 : used > 1 ? 1 : used;
    const float unused = 1.0f - used;
    const float seconds = (float)s_elapsed / 1000.0f;
    // Differences up to 0.1 are ignored. Recovery is slow, at most 0.03 per second, while the drop
    // below may reach 0.5 per second. With 11 of 44 voices in use, unused is 0.75; from 1.0 a step
    // of 200 ms subtracts 0.2 * 0.25, giving 0.95.
    if (unused > s_freeVoices + 0.1f)
        s_freeVoices += seconds * MathMinFloat(unused - s_freeVoices, 0.03f);
    if (unused < s_freeVoices - 0.1f)
        s_freeVoices -= seconds * MathMinFloat(s_freeVoices - unused, 0.5f);
    s_freeVoices = s_freeVoices < 0 ? 0 : s_freeVoices > 1 ? 1 : s_freeVoices;
    SndUpdateCategoryLimits(s_freeVoices);

    // 9. The device.
    Device()->Update();
    // After this shutdown Device() is the null device, and later updates run against it until
    // SndInit is called again.
    if (Device()->HasFailed()) {
        LogMsg(SND_LOG_WARNING, "A serious sound error occurred, turning off sound.");
        SndShutdown();
    }

    // 10.
    s_previous = now;
}

//============================================================================
// Settings
//============================================================================
void SndSetQuality (int quality) {
    quality = quality < 0 ? 0 : quality >= (int)SND_QUALITIES ? (int)SND_QUALITIES - 1 : quality;
    if (quality == s_quality)
        return;
    s_quality = quality;
    s_preset = s_presets[quality];
    UpdateVoiceLimit();
}

int  SndGetQuality ()                  { return s_quality; }
void SndSetHardware3d (bool on)        { SetHardwareFlag(&s_hardware3d, on); }
bool SndGetHardware3d ()               { return s_hardware3d; }
void SndSetOptimizeStereo (bool on)    { SetHardwareFlag(&s_stereo, on); }
bool SndGetOptimizeStereo ()           { return s_stereo; }
bool SndGetEax ()                      { return s_eax; }
void SndSetGlobalFocus (bool on)       { s_globalFocus = on; }
bool SndGetGlobalFocus ()              { return s_globalFocus; }
bool SndIsActive ()                    { return s_active; }

void SndSetEax (bool on) {
    s_eax = on;
    if (!on)
        SndResetEnvironment();
}

void SndSetActive (bool active) {
    s_active = active;
    // SndGetSoundLevel depends on s_active, so playing voices and music must be given new levels
    // for the change to be heard.
    SndRelevelVoices();
    SndMusicRelevel(SND_TYPE_MUSIC);
}

// Only marks the faders; the new scale reaches the levels at the next fader step of SndUpdate. A
// finished fader with target 0.5 and a master volume of 0.8 then settles at volume 0.4.
void SndSetMasterVolume (float volume) {
    volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    for (SndTypeFader & fader : s_faders) {
        fader.masterScale = volume;
        fader.changed = true;
    }
}

void SndSetTypeVolume (unsigned type, float volume) {
    ASSERT(type < ARRSIZE(s_volume));
    volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    const int level = SndVolumeToLevel(volume);
    // Compared as levels, so a change too small to alter the integer level costs no relevelling.
    if (level == s_volume[type])
        return;
    s_volume[type] = level;
    RelevelType(type);
}

float SndGetTypeVolume (unsigned type) {
    ASSERT(type < ARRSIZE(s_volume));
    const float volume = SndLevelToVolume(s_volume[type]);
    return volume < 0 ? 0 : volume > 1 ? 1 : volume;
}

void SndFadeType (int type, float scale, uint32_t ms) {
    ASSERT((unsigned)type < SND_NUM_TYPES);
    ASSERT(scale >= 0.0f && scale <= 1.0f);
    SndFaderFade(&s_faders[type], scale, ms);
}

// The two hardware flags are switched off only if set, since each setter refreshes the voice mode
// and may reopen the device.
void SndResetSettings () {
    s_globalFocus = false;
    if (s_hardware3d)
        SndSetHardware3d(false);
    SndSetEax(false);
    SndSetQuality(2);
    if (s_stereo)
        SndSetOptimizeStereo(false);
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
        SndSetTypeVolume(type, DEFAULT_VOLUME);
}

void SndSetListenerParams (float rolloff, float minScale, float maxScale, float defaultRange) {
    ASSERT(rolloff >= 0);
    ASSERT(rolloff <= 10);
    s_maxScaleSq = maxScale * maxScale;
    // The square of maxScale * defaultRange: the system's own values give 100 * 1080 = 108000
    // units before squaring.
    s_maxDistanceSq = maxScale * defaultRange * maxScale * defaultRange;
    s_passDue = true;
    Device()->SetListenerParams(rolloff, minScale, maxScale, defaultRange);
}

void SndSetListener (const float position[3], const float forward[3]) {
    s_listenerMoved = true;
    const float dx = position[0] - s_listenerPos[0];
    const float dy = position[1] - s_listenerPos[1];
    const float dz = position[2] - s_listenerPos[2];
    // This is the cosine of the turn only for unit-length vectors, which callers must supply,
    // because turnThreshold is a plain cosine.
    const float dot = forward[0] * s_listenerForward[0] + forward[1] * s_listenerForward[1]
        + forward[2] * s_listenerForward[2];
    if (dx * dx + dy * dy + dz * dz > s_preset.moveThresholdSq || fabsf(dot) < s_preset.turnThreshold) {
        // Position and direction are stored together when either threshold is passed. Smaller
        // moves leave the old reference in place, so slow drift adds up until it crosses the
        // limit.
        for (unsigned i = 0; i < 3; ++i) {
            s_listenerPos[i] = position[i];
            s_listenerForward[i] = forward[i];
        }
    }
}

//============================================================================
// Global values and callbacks
//============================================================================
int SndSetGlobalValue (uint32_t key, int value) {
    InitTables();
    KeyValue * node = s_values.FindU32(key);
    if (!node) {
        node = (KeyValue *)s_keyValuePool.Alloc(sizeof(KeyValue), "KeyValue");
        new (node) KeyValue();
        node->key = key;
        s_values.Add(node, HashU32(key));
    }
    node->value = value;
    if (key == SND_KEY_MUSIC_VALUE || key == SND_KEY_MUSIC_AREA)
        SndMusicLibrarySetValue(key, value);
    return value;
}

int SndGetGlobalValue (uint32_t key) {
    InitTables();
    const KeyValue * node = s_values.FindU32(key);
    return node ? node->value : 0;
}

int  SndGetMusicValue ()                     { return SndGetGlobalValue(SND_KEY_MUSIC_VALUE); }
void SndSetMusicArea (int area)              { SndSetGlobalValue(SND_KEY_MUSIC_AREA, area); }

void SndSetMusicValues (int value, int state) {
    SndSetGlobalValue(SND_KEY_MUSIC_VALUE, value);
    SndSetGlobalValue(SND_KEY_MUSIC_STATE, state);
}

// Does not look for an existing entry, so registering a key twice adds two. SndUnregisterCallback
// removes one entry per call.
void SndRegisterCallback (SndCallback fn, uint32_t key, void * user) {
    ASSERT(fn);
    InitTables();
    SndCallbackEntry * entry = new SndCallbackEntry();
    entry->key = key;
    entry->fn = fn;
    entry->user = user;
    s_callbacks.Add(entry, HashU32(key));
}

void SndUnregisterCallback (uint32_t key) {
    InitTables();
    if (SndCallbackEntry * entry = s_callbacks.FindU32(key)) {
        s_callbacks.Remove(entry);
        delete entry;
    }
}

// An unknown key is ignored. The entry is not touched after fn returns, so this function itself
// allows a callback to unregister its own key.
void SndInvokeCallback (uint32_t key) {
    InitTables();
    if (const SndCallbackEntry * entry = s_callbacks.FindU32(key))
        entry->fn(entry->user);
}

//============================================================================
// Queries
//============================================================================
SndDevice * SndGetDevice ()       { return Device(); }
bool     SndIsNullDevice ()       { return Device() == SndGetNullDevice(); }
int      SndGetSpeakerMode ()     { return Device()->GetSpeakerMode(); }
bool     SndHasEax ()             { return Device()->GetEaxLevel() > 0; }
bool     SndHasHardware3dVoices () { return Device()->Get3dChannels() >= HARDWARE_3D_VOICES_MIN; }
bool     SndCanEax ()             { return SndHasEax(); }
bool     SndCanHardware3d ()      { return SndHasHardware3dVoices(); }
int      SndGetMusicLibraryStatus () { return SndGetMusicLibraryState(); }
unsigned SndGetVoiceLimit ()      { return s_voiceLimit; }

int SndGetOutputKind () {
    if (s_device == SndGetMuteDevice())
        return SND_DEVICE_MUTE;
    // The null test keeps an unregistered device from matching a null s_device, which must report
    // SND_DEVICE_NULL.
    if (s_device && s_device == SndGetRegisteredDevice(SND_DEVICE_FMOD))
        return SND_DEVICE_FMOD;
    if (s_device && s_device == SndGetRegisteredDevice(SND_DEVICE_DSOUND))
        return SND_DEVICE_DSOUND;
    return SND_DEVICE_NULL;
}
uint32_t SndGetNowMs ()           { return s_now; }
uint32_t SndGetElapsedMs ()       { return s_elapsed; }
float    SndGetNowSeconds ()      { return (float)s_now / 1000.0f; }
float    SndGetElapsedSeconds ()  { return (float)s_elapsed / 1000.0f; }

// The sum is not clamped and may fall below SND_LEVEL_SILENT; SndGetSoundLevel clamps once all
// offsets are added.
int SndGetTypeLevel (unsigned type) {
    ASSERT(type < SND_NUM_TYPES);
    return s_faders[type].level + s_volume[type];
}

unsigned SndGetStat (unsigned stat) {
    switch (stat) {
        case SND_STAT_VOICES:      return SndGetVoiceCount();
        case SND_STAT_STREAMS:     return SndGetStreamCount();
        case SND_STAT_SCRIPTS:     return SndGetScriptCount();
        case SND_STAT_CACHE_BYTES: return SndCacheGetBytes();
        case SND_STAT_DECODES:     return SndDecodeGetInFlight();
        default:                   return 0;
    }
}
