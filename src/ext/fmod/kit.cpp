// The audio kit: software mixing of 16-bit PCM sounds from memory into 44.1 kHz stereo,
// played through wave-out on a thread of its own or captured for tests. A stand-in with
// the programming interface of fmod.h, made so that the FMOD device has a kit to drive.
//
// Calls from outside are checked against two threads at once (a caller's fault that the
// kit makes loud). Inside, one mutex guards the state against the wave-out thread, which
// mixes under it.
#include <windows.h>
#include <mmsystem.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "ext/fmod/fmodtest.h"

namespace {

// The mixer and the wave-out format both use this rate, so a sound at another rate is resampled in
// MixChannel by stepping through it faster or slower.
const int      MIX_RATE         = 44100;
const int      MIX_CHANNELS     = 2;
// Must not exceed 1 << GENERATION_SHIFT, which is 4096, or a slot index would spill into the
// generation bits of a handle.
const int      MAX_CHANNELS     = 4096;
const unsigned GENERATION_SHIFT = 12;             // a channel handle: slot | generation << 12
const int      DEFAULT_BUFFERS  = 4;
const unsigned DEFAULT_LENGTH   = 1024;

struct SoundImp;

// One voice. A slot is free while used is false, and playSound resets it to these defaults before
// filling it in, so no setting carries over from the sound that played there before.
struct ChannelSlot {
    bool        used = false;
    unsigned    generation = 0;
    SoundImp *  sound = nullptr;
    bool        paused = false;
    float       volume = 1.0f;
    float       pan = 0.0f;
    float       frequency = 0.0f;
    // Counts the repeats still to come and matters only for sounds made with FMOD_LOOP_NORMAL: -1
    // repeats without end, 0 stops at the end, and 2 gives three passes in all.
    int         loopCount = -1;
    // A fraction is kept so that steps other than whole frames add up exactly enough; the mixer
    // truncates it to pick a frame.
    double      position = 0;        // frames
    FMOD_VECTOR position3d = {};
    float       minDistance = 1.0f;
    float       maxDistance = 10000.0f;
    // Written by System::update alone, so a new 3-D channel is mixed at full gain until the next
    // update.
    float       gain3d = 1.0f;
};

struct SystemImp;

// PCM owned by the kit and listed in the sounds of its system, which deletes whatever is left
// there on release. The data holds samples, not frames: a stereo sound of 100 frames has 200
// entries.
struct SoundImp {
    SystemImp *          system;
    FMOD_MODE            mode;
    int                  channels;
    int                  frequency;
    std::vector<int16_t> data;
    // Set between lock and unlock to refuse a second lock; the mixer does not look at it.
    bool                 locked = false;
};

struct SystemImp {
    bool                     initialised = false;
    // Stored and reported to tests only; the number of voices comes from maxChannels in init.
    int                      softwareChannels = 32;
    FMOD_SPEAKERMODE         speakerMode = FMOD_SPEAKERMODE_STEREO;
    // Tells a chosen speaker mode from the default, so that init takes over the first driver's
    // mode only when the caller has set none.
    bool                     speakerModeSet = false;
    unsigned                 bufferLength = DEFAULT_LENGTH;
    int                      numBuffers = DEFAULT_BUFFERS;
    FMOD_OUTPUTTYPE          output = FMOD_OUTPUTTYPE_AUTODETECT;
    // Decided once in init. A capturing system has no wave-out thread and moves on only when
    // FmodKitTestMix is called.
    bool                     capture = false;
    int                      maxChannels = 0;
    float                    doppler = 1.0f, distanceFactor = 1.0f, rolloff = 1.0f;
    FMOD_VECTOR              listener[4] = {};
    std::vector<ChannelSlot> slots;
    std::set<SoundImp *>     sounds;
    // Wave-out.
    HWAVEOUT                 waveOut = nullptr;
    HANDLE                   waveEvent = nullptr;
    std::thread              waveThread;
    std::atomic<bool>        waveStop{ false };
    // The wave-out device keeps pointers to these headers and into waveData while they are
    // prepared, so neither vector may be resized between OpenWaveOut and CloseWaveOut.
    std::vector<WAVEHDR>     headers;
    std::vector<int16_t>     waveData;
    // Kept between blocks so that mixing does not allocate each time; its content is cleared at
    // the start of Mix.
    std::vector<float>       mixScratch;
};

// Kit-wide state: the test settings, the live systems, the capture.
std::mutex                 s_lock;
// Doubles as the register of valid handles: a pointer is looked up here by value before release
// follows it.
std::set<SystemImp *>      s_systems;
std::vector<FmodKitDriver> s_drivers;
int                        s_hardware2d;
int                        s_hardware3d;
// Names of calls that are to fail, spelled exactly as given to KIT_ENTER, for example
// "System::init".
std::set<std::string>      s_failing;
bool                       s_captureDefault;
std::vector<int16_t>       s_captured;
// Only the mode and info of the latest createSound call are kept here; FmodKitTestGetState fills
// in the rest from the live systems.
FmodKitState               s_last;
std::atomic<unsigned>      s_waveBlocks;

// Two threads inside at once.
std::atomic<DWORD>    s_owner{ 0 };
// Entries by this thread that are still open. Only the outermost one claims and gives up s_owner,
// so a call made between FmodKitTestEnter and FmodKitTestLeave on the same thread passes.
thread_local unsigned t_depth;

// Ends the process instead of returning an error, which a caller could overlook. The flush comes
// first because abort does not promise to write out buffered streams.
void Violation (const char call[]) {
    fprintf(stderr, "fmodkit: two threads inside the kit at once (%s)\n", call);
    fflush(stderr);
    abort();
}

// Scope guard for a public call: it claims the kit for this thread, takes s_lock and looks up
// whether the call is set to fail. The mutex is not recursive, so a public method must not call
// another one while its guard lives.
class CEntry {
public:
    explicit CEntry (const char call[]) {
        const DWORD self = GetCurrentThreadId();
        // The owner is checked before the mutex is taken. The other way round, a second thread
        // would wait quietly for its turn and the overlap would go unseen. The wave-out thread
        // takes only s_lock and so never counts as a caller.
        if (t_depth++ == 0) {
            DWORD expected = 0;
            if (!s_owner.compare_exchange_strong(expected, self))
                Violation(call);
        }
        s_lock.lock();
        m_failing = s_failing.count(call) != 0;
    }
    ~CEntry () {
        s_lock.unlock();
        if (--t_depth == 0)
            s_owner.store(0);
    }
    bool Failing () const { return m_failing; }

private:
    bool m_failing;
};

// Declares the guard in the scope of the calling method, so the lock is held until that method
// returns. A call set to fail returns here, before its arguments are checked or any state changes.
#define KIT_ENTER(name)           \
    CEntry entry(name);           \
    if (entry.Failing())          \
        return FMOD_ERR_FAILED

// Also run by FmodKitTestReset, hence the clear first. The second driver is a copy of the first
// and differs in name only.
void DefaultDrivers () {
    s_drivers.clear();
    FmodKitDriver primary = {};
    strcpy(primary.name, "Primary Sound Driver");
    primary.caps = FMOD_CAPS_NONE;
    primary.minFrequency = 8000;
    primary.maxFrequency = 48000;
    primary.speakerMode = FMOD_SPEAKERMODE_STEREO;
    FmodKitDriver card = primary;
    strcpy(card.name, "Kit Wave Output");
    s_drivers.push_back(primary);
    s_drivers.push_back(card);
}

// Fills the driver list during static initialisation. It has to stay below s_drivers, since
// objects in one source file are constructed in the order they are defined.
struct DriversInit {
    DriversInit () { DefaultDrivers(); }
} s_driversInit;

SystemImp * Sys (FMOD::System * system)  { return reinterpret_cast<SystemImp *>(system); }
SoundImp *  Snd (FMOD::Sound * sound)    { return reinterpret_cast<SoundImp *>(sound); }

bool LiveSystem (SystemImp * system) {
    return s_systems.count(system) != 0;
}

// Compares pointers without following them, so a sound that was already released can be asked
// about.
bool LiveSound (SoundImp * sound) {
    for (SystemImp * system : s_systems)
        if (system->sounds.count(sound))
            return true;
    return false;
}

// A channel handle's slot, when the handle is still current.
ChannelSlot * Slot (FMOD::Channel * channel) {
    // The pointer is a number in disguise and is never dereferenced. Handle 0x5003 splits into
    // slot 3 and generation 5.
    const uintptr_t handle = reinterpret_cast<uintptr_t>(channel);
    const unsigned index = (unsigned)(handle & ((1u << GENERATION_SHIFT) - 1));
    const unsigned generation = (unsigned)(handle >> GENERATION_SHIFT);
    // Systems share the same slot indexes, so the generation is what tells their voices apart. A
    // slot that was reused has a newer generation, and the old handle finds nothing.
    for (SystemImp * system : s_systems) {
        if (index >= system->slots.size())
            continue;
        ChannelSlot & slot = system->slots[index];
        if (slot.used && slot.generation == generation)
            return &slot;
    }
    return nullptr;
}

// The inverse of the split in Slot: slot 3 with generation 5 gives 5 x 4096 + 3 = 20483. With a
// generation other than zero the result is never a null pointer, even for slot 0.
FMOD::Channel * Handle (unsigned index, unsigned generation) {
    return reinterpret_cast<FMOD::Channel *>((uintptr_t)index | ((uintptr_t)generation << GENERATION_SHIFT));
}

// Generations are kit-wide, so that a handle names one voice of one system.
unsigned s_generation = 1;

// Frees the voice and makes its handle stale at once. Used by stop, by Sound::release and by the
// mixer when a sound runs out; the caller must hold s_lock.
void EndSlot (ChannelSlot * slot) {
    slot->used = false;
    slot->sound = nullptr;
    slot->generation = 0;
}

// The division leaves no remainder because createSound accepts only lengths of whole frames.
size_t Frames (const SoundImp * sound) {
    return sound->data.size() / (size_t)sound->channels;
}

//============================================================================
// The mixer
//============================================================================
int16_t Saturate (float value) {
    // Rounds to the nearest integer, then clamps: a sum of 40000 becomes 32767 and does not wrap
    // round to a negative sample.
    const long v = lrintf(value);
    return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Adds one voice to the block in out, resampling by picking the frame at the truncated position,
// with no interpolation. A voice that ends inside the block frees its slot and leaves the rest of
// the block to the others.
void MixChannel (ChannelSlot * slot, float * out, unsigned frames) {
    const SoundImp * sound = slot->sound;
    const size_t length = Frames(sound);
    if (!length) {
        EndSlot(slot);
        return;
    }
    const float gain = slot->volume * slot->gain3d;
    // Pan turns down the opposite side only: at 0.5 the left gain is halved and the right stays
    // full, and at 0 both sides are full.
    const float left = gain * (slot->pan > 0 ? 1.0f - slot->pan : 1.0f);
    const float right = gain * (slot->pan < 0 ? 1.0f + slot->pan : 1.0f);
    // Source frames per output frame: a 22050 Hz sound steps by 0.5, so each of its frames is used
    // twice. At frequency 0 the voice stays on its current frame and does not end.
    const double step = slot->frequency > 0 ? slot->frequency / (double)MIX_RATE : 0.0;
    const bool loops = (sound->mode & FMOD_LOOP_NORMAL) != 0;
    const int16_t * data = sound->data.data();
    double position = slot->position;
    for (unsigned i = 0; i < frames; ++i) {
        const size_t at = (size_t)position;
        if (sound->channels == 2) {
            out[2 * i]     += left * data[2 * at];
            out[2 * i + 1] += right * data[2 * at + 1];
        }
        else {
            out[2 * i]     += left * data[at];
            out[2 * i + 1] += right * data[at];
        }
        position += step;
        if (position >= (double)length) {
            if (loops && slot->loopCount != 0) {
                // Takes off as many whole lengths as fit, since a large step can pass a short
                // sound more than once. With length 4, position 9.5 becomes 9.5 - 8 = 1.5, which
                // keeps the fraction and the index in range.
                position -= (double)length * std::floor(position / (double)length);
                // A wrap counts as one repeat however many lengths it skipped. The endless count
                // of -1 is left alone.
                if (slot->loopCount > 0)
                    --slot->loopCount;
            }
            else {
                EndSlot(slot);
                return;
            }
        }
    }
    // Reached only by a voice that is still playing; the next block goes on from here without a
    // gap.
    slot->position = position;
}

// Mixes frames of every playing channel into out (interleaved stereo); under s_lock.
void Mix (SystemImp * system, int16_t * out, unsigned frames) {
    // Voices are summed as floats and clamped once at the end, so 30000 + 10000 - 20000 comes out
    // as 20000, whatever the order of the slots.
    std::vector<float> & acc = system->mixScratch;
    acc.assign((size_t)frames * MIX_CHANNELS, 0.0f);
    for (ChannelSlot & slot : system->slots)
        if (slot.used && !slot.paused)
            MixChannel(&slot, acc.data(), frames);
    for (size_t i = 0; i < acc.size(); ++i)
        out[i] = Saturate(acc[i]);
}

//============================================================================
// Wave-out: the thread keeps the system's buffers queued, mixing each as it returns.
//============================================================================
void WaveThread (SystemImp * system) {
    while (!system->waveStop.load()) {
        {
            // Held over the whole pass, so calls from outside see a block either not yet mixed or
            // finished. It is released before the wait below, or those calls would stall.
            std::lock_guard<std::mutex> hold(s_lock);
            for (WAVEHDR & header : system->headers) {
                // The device sets WHDR_DONE when it has played a buffer; one without the flag is
                // still queued and must not be written to.
                if (!(header.dwFlags & WHDR_DONE))
                    continue;
                // The length is in bytes and Mix wants frames: 4096 bytes / 4 = 1024. As each
                // block is mixed right before it is queued, the sound stays in order whichever
                // header comes back first.
                Mix(system, (int16_t *)header.lpData, header.dwBufferLength / (MIX_CHANNELS * sizeof(int16_t)));
                header.dwFlags &= ~WHDR_DONE;
                waveOutWrite(system->waveOut, &header, sizeof(header));
                s_waveBlocks.fetch_add(1);
            }
        }
        // The event wakes the thread when a buffer returns or when CloseWaveOut wants it to stop.
        // The timeout has the flag and the headers looked at again even without a signal.
        WaitForSingleObject(system->waveEvent, 100);
    }
}

// Opens the default device, prepares the buffers and starts the thread. On failure the event is
// closed and both handles are null again, so init can be tried again and release finds nothing to
// close.
bool OpenWaveOut (SystemImp * system) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = MIX_CHANNELS;
    format.nSamplesPerSec = MIX_RATE;
    format.wBitsPerSample = 16;
    format.nBlockAlign = MIX_CHANNELS * 2;
    format.nAvgBytesPerSec = MIX_RATE * format.nBlockAlign;
    // An auto-reset event: one wait uses up the signal. Several buffers may return on one signal,
    // which is why the thread goes through all the headers.
    system->waveEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!system->waveEvent)
        return false;
    if (waveOutOpen(&system->waveOut, WAVE_MAPPER, &format, (DWORD_PTR)system->waveEvent, 0, CALLBACK_EVENT)
        != MMSYSERR_NOERROR) {
        system->waveOut = nullptr;
        CloseHandle(system->waveEvent);
        system->waveEvent = nullptr;
        return false;
    }
    const int buffers = system->numBuffers > 0 ? system->numBuffers : DEFAULT_BUFFERS;
    const unsigned length = system->bufferLength ? system->bufferLength : DEFAULT_LENGTH;
    system->waveData.assign((size_t)buffers * length * MIX_CHANNELS, 0);
    system->headers.assign((size_t)buffers, WAVEHDR{});
    for (int i = 0; i < buffers; ++i) {
        WAVEHDR & header = system->headers[(size_t)i];
        // The buffers are equal slices of one block. With 1024 frames in stereo, buffer 2 starts
        // at sample 2 x 1024 x 2 = 4096.
        header.lpData = (LPSTR)(system->waveData.data() + (size_t)i * length * MIX_CHANNELS);
        header.dwBufferLength = length * MIX_CHANNELS * sizeof(int16_t);
        waveOutPrepareHeader(system->waveOut, &header, sizeof(header));
        // Marked as if already played, so the first pass of the thread fills and queues all of
        // them in the ordinary way. It follows waveOutPrepareHeader, which has to come before any
        // write.
        header.dwFlags |= WHDR_DONE;   // ready to be mixed and written
    }
    system->waveStop.store(false);
    // Started last, because the thread uses the device, the event and the headers from its first
    // pass.
    system->waveThread = std::thread(WaveThread, system);
    return true;
}

// Must be called without s_lock, since the thread may need the lock to finish its pass before it
// can be joined. Does nothing for a system that opened no device.
void CloseWaveOut (SystemImp * system) {
    if (!system->waveOut)
        return;
    system->waveStop.store(true);
    // Cuts the wait of the thread short so that the join returns soon. The stop flag has to be set
    // before this, or the thread could wake, see no stop and wait again.
    SetEvent(system->waveEvent);
    system->waveThread.join();
    // Runs after the join, when nothing can queue another buffer. It hands back the queued ones,
    // which could not be unprepared while the device still had them.
    waveOutReset(system->waveOut);
    for (WAVEHDR & header : system->headers)
        waveOutUnprepareHeader(system->waveOut, &header, sizeof(header));
    waveOutClose(system->waveOut);
    CloseHandle(system->waveEvent);
    system->waveOut = nullptr;
    system->waveEvent = nullptr;
    system->headers.clear();
}

} // namespace

//============================================================================
// System
//============================================================================
namespace FMOD {

FMOD_RESULT System_Create (System ** system) {
    KIT_ENTER("System_Create");
    if (!system)
        return FMOD_ERR_INVALID_PARAM;
    SystemImp * imp = new SystemImp;
    s_systems.insert(imp);
    *system = reinterpret_cast<System *>(imp);
    return FMOD_OK;
}

FMOD_RESULT System::release () {
    KIT_ENTER("System::release");
    SystemImp * system = Sys(this);
    if (!LiveSystem(system))
        return FMOD_ERR_INVALID_HANDLE;
    // The wave-out thread mixes under the lock: it is joined outside it.
    if (system->waveOut) {
        // The guard of this call stays in place, so s_owner still shows the kit as busy and
        // another caller is caught meanwhile. The lock is taken again below because the guard's
        // destructor unlocks it.
        s_lock.unlock();
        CloseWaveOut(system);
        s_lock.lock();
    }
    // The voices need no ending here: the thread is gone and the slots are deleted together with
    // the system.
    for (SoundImp * sound : system->sounds)
        delete sound;
    s_systems.erase(system);
    delete system;
    return FMOD_OK;
}

FMOD_RESULT System::getNumDrivers (int * count) {
    KIT_ENTER("System::getNumDrivers");
    if (!count)
        return FMOD_ERR_INVALID_PARAM;
    *count = (int)s_drivers.size();
    return FMOD_OK;
}

FMOD_RESULT System::getDriverInfo (int id, char * name, int nameLength, FMOD_GUID * guid) {
    KIT_ENTER("System::getDriverInfo");
    if (id < 0 || id >= (int)s_drivers.size())
        return FMOD_ERR_INVALID_PARAM;
    if (name && nameLength > 0) {
        // Copies at most nameLength - 1 characters and always terminates, so a long name is cut.
        // With nameLength 1 the result is an empty string.
        strncpy(name, s_drivers[(size_t)id].name, (size_t)nameLength - 1);
        name[nameLength - 1] = 0;
    }
    if (guid) {
        memset(guid, 0, sizeof(*guid));
        // Gives each driver its own identifier, and one that is never all zero: driver 0 gets 1.
        guid->data1 = (uint32_t)id + 1;
    }
    return FMOD_OK;
}

FMOD_RESULT System::getDriverCaps (int id, FMOD_CAPS * caps, int * minFrequency, int * maxFrequency,
                                   FMOD_SPEAKERMODE * speakerMode) {
    KIT_ENTER("System::getDriverCaps");
    if (id < 0 || id >= (int)s_drivers.size())
        return FMOD_ERR_INVALID_PARAM;
    const FmodKitDriver & driver = s_drivers[(size_t)id];
    if (caps)
        *caps = driver.caps;
    if (minFrequency)
        *minFrequency = driver.minFrequency;
    if (maxFrequency)
        *maxFrequency = driver.maxFrequency;
    if (speakerMode)
        *speakerMode = driver.speakerMode;
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareChannels (int count) {
    KIT_ENTER("System::setSoftwareChannels");
    SystemImp * system = Sys(this);
    if (system->initialised)
        return FMOD_ERR_INITIALIZED;
    if (count < 0 || count > MAX_CHANNELS)
        return FMOD_ERR_INVALID_PARAM;
    system->softwareChannels = count;
    return FMOD_OK;
}

FMOD_RESULT System::setSpeakerMode (FMOD_SPEAKERMODE mode) {
    KIT_ENTER("System::setSpeakerMode");
    SystemImp * system = Sys(this);
    if (system->initialised)
        return FMOD_ERR_INITIALIZED;
    // The cast turns negative values into large ones, so one comparison checks both ends of the
    // range.
    if ((unsigned)mode >= FMOD_SPEAKERMODE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    system->speakerMode = mode;
    system->speakerModeSet = true;
    return FMOD_OK;
}

FMOD_RESULT System::setDSPBufferSize (unsigned bufferLength, int numBuffers) {
    KIT_ENTER("System::setDSPBufferSize");
    SystemImp * system = Sys(this);
    if (system->initialised)
        return FMOD_ERR_INITIALIZED;
    // The length is in frames, not bytes. At least two buffers are asked for, so that one can play
    // while another is mixed.
    if (!bufferLength || bufferLength > 65536 || numBuffers < 2 || numBuffers > 64)
        return FMOD_ERR_INVALID_PARAM;
    system->bufferLength = bufferLength;
    system->numBuffers = numBuffers;
    return FMOD_OK;
}

FMOD_RESULT System::setOutput (FMOD_OUTPUTTYPE output) {
    KIT_ENTER("System::setOutput");
    SystemImp * system = Sys(this);
    if (system->initialised)
        return FMOD_ERR_INITIALIZED;
    switch (output) {
        case FMOD_OUTPUTTYPE_AUTODETECT:
        case FMOD_OUTPUTTYPE_NOSOUND:
        case FMOD_OUTPUTTYPE_WINMM:
        case FMOD_OUTPUTTYPE_ASIO:
            system->output = output;
            return FMOD_OK;
        default:
            return FMOD_ERR_INVALID_PARAM;
    }
}

// Fixes the settings made before it: the setters for channels, speaker mode, buffers and output
// refuse once initialised is set. The slots are allocated here and keep their number from then on.
FMOD_RESULT System::init (int maxChannels, FMOD_INITFLAGS, void *) {
    KIT_ENTER("System::init");
    SystemImp * system = Sys(this);
    if (system->initialised)
        return FMOD_ERR_INITIALIZED;
    if (maxChannels <= 0 || maxChannels > MAX_CHANNELS)
        return FMOD_ERR_INVALID_PARAM;
    if (system->output == FMOD_OUTPUTTYPE_ASIO)
        return FMOD_ERR_OUTPUT_INIT;   // no ASIO driver behind this kit
    if (!system->speakerModeSet && !s_drivers.empty())
        system->speakerMode = s_drivers[0].speakerMode;
    system->maxChannels = maxChannels;
    // Has to come before the device is opened: the thread mixes from the slots as soon as it
    // starts and does not wait for initialised.
    system->slots.assign((size_t)maxChannels, ChannelSlot{});
    // Capture replaces only the automatic output; a system that asked for WINMM plays through the
    // device even when tests want capture. Later changes of the default do not reach this system.
    system->capture = system->output == FMOD_OUTPUTTYPE_AUTODETECT && s_captureDefault;
    if (!system->capture && system->output != FMOD_OUTPUTTYPE_NOSOUND) {
        s_lock.unlock();
        const bool opened = OpenWaveOut(system);
        // Taken again before the result is looked at, because the guard unlocks on the failure
        // path too.
        s_lock.lock();
        if (!opened)
            return FMOD_ERR_OUTPUT_INIT;
    }
    system->initialised = true;
    return FMOD_OK;
}

FMOD_RESULT System::getHardwareChannels (int * num2d, int * num3d, int * total) {
    KIT_ENTER("System::getHardwareChannels");
    if (!Sys(this)->initialised)
        return FMOD_ERR_UNINITIALIZED;
    if (num2d)
        *num2d = s_hardware2d;
    if (num3d)
        *num3d = s_hardware3d;
    if (total)
        *total = s_hardware2d + s_hardware3d;
    return FMOD_OK;
}

// 3-D channels are attenuated by their distance to the listener: full up to the minimum
// distance, then min / (min + rolloff x (d - min)), held from the maximum distance on.
FMOD_RESULT System::update () {
    KIT_ENTER("System::update");
    SystemImp * system = Sys(this);
    if (!system->initialised)
        return FMOD_ERR_UNINITIALIZED;
    // Entry 0 is the position; the velocity, forward and up entries are kept for tests and do not
    // affect the gain.
    const FMOD_VECTOR & listener = system->listener[0];
    for (ChannelSlot & slot : system->slots) {
        if (!slot.used || !(slot.sound->mode & FMOD_3D))
            continue;
        const float dx = slot.position3d.x - listener.x;
        const float dy = slot.position3d.y - listener.y;
        const float dz = slot.position3d.z - listener.z;
        float distance = sqrtf(dx * dx + dy * dy + dz * dz);
        if (distance > slot.maxDistance)
            distance = slot.maxDistance;
        // With a minimum of 1, a rolloff of 1 and a distance of 4 the gain is 1 / (1 + 3) = 0.25.
        // The first case also keeps the gain from rising above 1 close to the listener.
        slot.gain3d = distance <= slot.minDistance ? 1.0f
            : slot.minDistance / (slot.minDistance + system->rolloff * (distance - slot.minDistance));
    }
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings (float dopplerScale, float distanceFactor, float rolloffScale) {
    KIT_ENTER("System::set3DSettings");
    SystemImp * system = Sys(this);
    if (distanceFactor <= 0 || rolloffScale < 0)
        return FMOD_ERR_INVALID_PARAM;
    // The doppler scale and the distance factor are only stored and reported; rolloff alone enters
    // the gain, from the next update on.
    system->doppler = dopplerScale;
    system->distanceFactor = distanceFactor;
    system->rolloff = rolloffScale;
    return FMOD_OK;
}

FMOD_RESULT System::set3DListenerAttributes (int listener, const FMOD_VECTOR * position, const FMOD_VECTOR * velocity,
                                             const FMOD_VECTOR * forward, const FMOD_VECTOR * up) {
    KIT_ENTER("System::set3DListenerAttributes");
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_VECTOR * given[4] = { position, velocity, forward, up };
    // A null vector leaves the earlier value in place, so a caller can move the listener without
    // restating its orientation.
    for (unsigned i = 0; i < 4; ++i)
        if (given[i])
            Sys(this)->listener[i] = *given[i];
    return FMOD_OK;
}

FMOD_RESULT System::createSound (const char * data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO * info, Sound ** sound) {
    KIT_ENTER("System::createSound");
    SystemImp * system = Sys(this);
    // Recorded before any check, so that tests can see what was asked for even when the sound is
    // refused. The info is copied only if its size field matches the structure.
    s_last.lastMode = mode;
    if (info && info->cbsize == (int)sizeof(*info))
        s_last.lastInfo = *info;
    if (!system->initialised)
        return FMOD_ERR_UNINITIALIZED;
    if (!sound || !data || !info || info->cbsize != (int)sizeof(*info))
        return FMOD_ERR_INVALID_PARAM;
    // Only raw PCM from memory: the kit reads no file and parses no header.
    if ((mode & (FMOD_OPENMEMORY | FMOD_OPENRAW)) != (FMOD_OPENMEMORY | FMOD_OPENRAW))
        return FMOD_ERR_UNSUPPORTED;
    if (info->format != FMOD_SOUND_FORMAT_PCM16)
        return FMOD_ERR_FORMAT;
    if (info->numchannels < 1 || info->numchannels > 2 || info->defaultfrequency <= 0)
        return FMOD_ERR_FORMAT;
    const uint32_t frameBytes = 2u * (uint32_t)info->numchannels;
    // The length is in bytes and must be whole frames: 10 bytes of stereo leave 2 over and are
    // refused. Frames and the indexing in MixChannel rely on this.
    if (!info->length || info->length % frameBytes)
        return FMOD_ERR_INVALID_PARAM;
    SoundImp * imp = new SoundImp;
    imp->system = system;
    imp->mode = mode;
    imp->channels = info->numchannels;
    imp->frequency = info->defaultfrequency;
    imp->data.resize(info->length / 2);
    // The sound keeps a copy, so the caller's buffer is not needed after the call.
    memcpy(imp->data.data(), data, info->length);
    system->sounds.insert(imp);
    *sound = reinterpret_cast<Sound *>(imp);
    return FMOD_OK;
}

FMOD_RESULT System::playSound (FMOD_CHANNELINDEX index, Sound * sound, bool paused, Channel ** channel) {
    KIT_ENTER("System::playSound");
    SystemImp * system = Sys(this);
    SoundImp * imp = Snd(sound);
    if (!system->initialised)
        return FMOD_ERR_UNINITIALIZED;
    if (index != FMOD_CHANNEL_FREE || !channel)
        return FMOD_ERR_INVALID_PARAM;
    if (!system->sounds.count(imp))
        return FMOD_ERR_INVALID_HANDLE;
    // Takes the first free slot. When all are in use the call fails; no playing voice is cut off
    // to make room.
    for (unsigned i = 0; i < system->slots.size(); ++i) {
        ChannelSlot & slot = system->slots[i];
        if (slot.used)
            continue;
        // Keeps the 20 bits that are left beside the 12-bit slot number in 32 bits. When the
        // counter wraps to 0 the next value is taken, as 0 marks an ended slot.
        const unsigned mask = ~0u >> GENERATION_SHIFT;
        unsigned generation = s_generation++ & mask;
        if (!generation)
            generation = s_generation++ & mask;
        slot = ChannelSlot{};
        slot.generation = generation;
        slot.used = true;
        slot.sound = imp;
        slot.paused = paused;
        // Starts at the sound's own rate; Channel::setFrequency changes this voice alone.
        slot.frequency = (float)imp->frequency;
        *channel = Handle(i, generation);
        return FMOD_OK;
    }
    return FMOD_ERR_CHANNEL_ALLOC;
}

//============================================================================
// Sound
//============================================================================
FMOD_RESULT Sound::lock (unsigned offset, unsigned length, void ** ptr1, void ** ptr2, unsigned * len1, unsigned * len2) {
    KIT_ENTER("Sound::lock");
    SoundImp * sound = Snd(this);
    if (!LiveSound(sound))
        return FMOD_ERR_INVALID_HANDLE;
    const unsigned size = (unsigned)(sound->data.size() * 2);
    if (!ptr1 || !len1 || offset >= size || length > size || sound->locked)
        return FMOD_ERR_INVALID_PARAM;
    // A region past the end goes on from the start.
    uint8_t * bytes = (uint8_t *)sound->data.data();
    // For a sound of 8 bytes, offset 6 and length 4 give 2 bytes at the end here and 2 more from
    // the start through ptr2.
    const unsigned first = length < size - offset ? length : size - offset;
    *ptr1 = bytes + offset;
    *len1 = first;
    if (ptr2)
        *ptr2 = first < length ? bytes : nullptr;
    if (len2)
        *len2 = length - first;
    sound->locked = true;
    return FMOD_OK;
}

// The pointers from lock lead straight into the sound's data, so there is nothing to copy back and
// the arguments are ignored.
FMOD_RESULT Sound::unlock (void *, void *, unsigned, unsigned) {
    KIT_ENTER("Sound::unlock");
    SoundImp * sound = Snd(this);
    if (!LiveSound(sound))
        return FMOD_ERR_INVALID_HANDLE;
    if (!sound->locked)
        return FMOD_ERR_INVALID_PARAM;
    sound->locked = false;
    return FMOD_OK;
}

FMOD_RESULT Sound::release () {
    KIT_ENTER("Sound::release");
    SoundImp * sound = Snd(this);
    if (!LiveSound(sound))
        return FMOD_ERR_INVALID_HANDLE;
    // Voices still playing this sound are ended first; otherwise the mixer would go on reading the
    // deleted data.
    for (ChannelSlot & slot : sound->system->slots)
        if (slot.used && slot.sound == sound)
            EndSlot(&slot);
    sound->system->sounds.erase(sound);
    delete sound;
    return FMOD_OK;
}

//============================================================================
// Channel
//============================================================================
#define CHANNEL_ENTER(name)                 \
    KIT_ENTER(name);                        \
    ChannelSlot * slot = Slot(this);        \
    if (!slot)                              \
        return FMOD_ERR_INVALID_HANDLE

FMOD_RESULT Channel::setPaused (bool paused) {
    CHANNEL_ENTER("Channel::setPaused");
    // A paused voice keeps its slot, its handle and its position, and goes on from there when
    // resumed.
    slot->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::stop () {
    CHANNEL_ENTER("Channel::stop");
    EndSlot(slot);
    return FMOD_OK;
}

FMOD_RESULT Channel::setVolume (float volume) {
    CHANNEL_ENTER("Channel::setVolume");
    slot->volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPan (float pan) {
    CHANNEL_ENTER("Channel::setPan");
    slot->pan = pan < -1 ? -1 : pan > 1 ? 1 : pan;
    return FMOD_OK;
}

FMOD_RESULT Channel::setFrequency (float frequency) {
    CHANNEL_ENTER("Channel::setFrequency");
    // Written as a negation so that NaN, which fails every comparison, is refused too. Zero is
    // allowed and holds the voice in place.
    if (!(frequency >= 0) || frequency > 1000000.0f)
        return FMOD_ERR_INVALID_PARAM;
    slot->frequency = frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::setLoopCount (int count) {
    CHANNEL_ENTER("Channel::setLoopCount");
    if (count < -1)
        return FMOD_ERR_INVALID_PARAM;
    slot->loopCount = count;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPosition (unsigned * position, FMOD_TIMEUNIT unit) {
    CHANNEL_ENTER("Channel::getPosition");
    if (!position)
        return FMOD_ERR_INVALID_PARAM;
    // This is how far the mixer has come; with wave-out it runs ahead of what is heard by the
    // buffers still queued. The 64-bit type matters for milliseconds, where frames x 1000 passes
    // 32 bits after about 97 seconds at 44.1 kHz.
    const uint64_t frames = (uint64_t)slot->position;
    switch (unit) {
        case FMOD_TIMEUNIT_PCM:      *position = (unsigned)frames; return FMOD_OK;
        case FMOD_TIMEUNIT_PCMBYTES: *position = (unsigned)(frames * 2 * (unsigned)slot->sound->channels); return FMOD_OK;
        // Uses the sound's own rate, so the result is a place in the sound and not the time
        // played: frame 22050 of a 44100 Hz sound is 500 ms, whatever the voice's frequency.
        case FMOD_TIMEUNIT_MS:       *position = (unsigned)(frames * 1000 / (unsigned)slot->sound->frequency); return FMOD_OK;
        default:                     return FMOD_ERR_INVALID_PARAM;
    }
}

// Uses KIT_ENTER and not CHANNEL_ENTER, because a stale handle is an answer here and not an error.
// A paused voice still reads as playing.
FMOD_RESULT Channel::isPlaying (bool * playing) {
    KIT_ENTER("Channel::isPlaying");
    if (!playing)
        return FMOD_ERR_INVALID_PARAM;
    // A channel whose voice ended reads as not playing.
    *playing = Slot(this) != nullptr;
    return FMOD_OK;
}

// The velocity is ignored. A new position is heard only after the next System::update, which works
// out the gain.
FMOD_RESULT Channel::set3DAttributes (const FMOD_VECTOR * position, const FMOD_VECTOR *) {
    CHANNEL_ENTER("Channel::set3DAttributes");
    if (!(slot->sound->mode & FMOD_3D))
        return FMOD_ERR_UNSUPPORTED;
    if (position)
        slot->position3d = *position;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DMinMaxDistance (float minDistance, float maxDistance) {
    CHANNEL_ENTER("Channel::set3DMinMaxDistance");
    if (!(slot->sound->mode & FMOD_3D))
        return FMOD_ERR_UNSUPPORTED;
    // A minimum of zero is refused because update divides by an expression that starts from it.
    if (!(minDistance > 0) || maxDistance < minDistance)
        return FMOD_ERR_INVALID_PARAM;
    slot->minDistance = minDistance;
    slot->maxDistance = maxDistance;
    return FMOD_OK;
}

} // namespace FMOD

//============================================================================
// The test interface
//============================================================================
void FmodKitTestReset () {
    std::lock_guard<std::mutex> hold(s_lock);
    DefaultDrivers();
    s_hardware2d = 0;
    s_hardware3d = 0;
    s_failing.clear();
    s_captureDefault = false;
    s_captured.clear();
    s_last = FmodKitState{};
}

// Replaces the whole list; a count of zero or less leaves no drivers, and init then keeps the
// speaker mode it has.
void FmodKitTestSetDrivers (const FmodKitDriver * drivers, int count) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_drivers.assign(drivers, drivers + (count > 0 ? count : 0));
    for (FmodKitDriver & driver : s_drivers)
        driver.name[sizeof(driver.name) - 1] = 0;
}

void FmodKitTestSetHardwareChannels (int num2d, int num3d) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_hardware2d = num2d;
    s_hardware3d = num3d;
}

// Adds one call to those that fail and leaves the earlier ones in force; null lets all of them
// work again.
void FmodKitTestFailCall (const char * call) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (call)
        s_failing.insert(call);
    else
        s_failing.clear();
}

void FmodKitTestSetCapture (bool on) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_captureDefault = on;
}

// Stands in for the wave-out thread: mixes the next frames of one capturing system, the first
// found, and appends them to the capture. Voices advance and end just as they would in playback.
// Returns 0 when no system captures.
unsigned FmodKitTestMix (unsigned frames) {
    std::lock_guard<std::mutex> hold(s_lock);
    for (SystemImp * system : s_systems) {
        if (!system->capture || !system->initialised)
            continue;
        const size_t at = s_captured.size();
        s_captured.resize(at + (size_t)frames * MIX_CHANNELS);
        Mix(system, s_captured.data() + at, frames);
        return frames;
    }
    return 0;
}

// Hands out a pointer into the capture itself, good only until the next mix, clear or reset. The
// count is in frames, so there are twice as many samples.
unsigned FmodKitTestCaptured (const int16_t ** frames) {
    std::lock_guard<std::mutex> hold(s_lock);
    *frames = s_captured.data();
    return (unsigned)(s_captured.size() / MIX_CHANNELS);
}

void FmodKitTestClearCapture () {
    std::lock_guard<std::mutex> hold(s_lock);
    s_captured.clear();
}

void FmodKitTestGetState (FmodKitState * state) {
    std::lock_guard<std::mutex> hold(s_lock);
    *state = s_last;
    state->systems = (int)s_systems.size();
    state->waveOutBlocks = s_waveBlocks.load();
    // Sounds and channels are summed over all systems, initialised or not. The settings below are
    // overwritten by each initialised system in turn, so they describe one system only when
    // several are live.
    for (SystemImp * system : s_systems) {
        state->sounds += (int)system->sounds.size();
        for (const ChannelSlot & slot : system->slots)
            state->channels += slot.used;
        if (!system->initialised)
            continue;
        ++state->initialised;
        state->softwareChannels = system->softwareChannels;
        state->speakerMode = system->speakerMode;
        state->bufferLength = system->bufferLength;
        state->numBuffers = system->numBuffers;
        state->output = system->output;
        state->maxChannels = system->maxChannels;
        state->dopplerScale = system->doppler;
        state->distanceFactor = system->distanceFactor;
        state->rolloffScale = system->rolloff;
        for (unsigned i = 0; i < 4; ++i)
            state->listener[i] = system->listener[i];
    }
}

bool FmodKitTestGetChannel (FMOD::Channel * channel, FmodKitChannel * out) {
    std::lock_guard<std::mutex> hold(s_lock);
    const ChannelSlot * slot = Slot(channel);
    if (!slot)
        return false;
    *out = FmodKitChannel{ slot->volume, slot->pan, slot->frequency, slot->gain3d, slot->loopCount, slot->paused,
        slot->position3d, slot->minDistance, slot->maxDistance };
    return true;
}

// Claims the kit as CEntry does but without s_lock, so a test can stay inside while the wave-out
// thread goes on mixing. It must be matched by FmodKitTestLeave on the same thread, since the
// depth is kept per thread.
void FmodKitTestEnter () {
    const DWORD self = GetCurrentThreadId();
    if (t_depth++ == 0) {
        DWORD expected = 0;
        if (!s_owner.compare_exchange_strong(expected, self))
            Violation("FmodKitTestEnter");
    }
}

void FmodKitTestLeave () {
    if (--t_depth == 0)
        s_owner.store(0);
}
