// The audio kit's programming interface: a system object that opens an output and mixes,
// sounds (PCM blocks in memory) and channels (one playing voice each). The kit is a DLL
// of its own ("fmodkit.dll") that the program links; the FMOD device is its only caller.
//
// Every call returns FMOD_OK and fills its outputs, or an error and leaves them alone.
// Handles are opaque: a Channel is a handle that goes stale when its voice ends (calls
// on it then answer FMOD_ERR_INVALID_HANDLE). The kit is not thread-safe: two threads
// inside it at once end the process with a message; callers serialise their calls.
#pragma once
#include <cstdint>

#ifdef FMODKIT_BUILD
#define FMOD_API __declspec(dllexport)
#else
#define FMOD_API __declspec(dllimport)
#endif

enum FMOD_RESULT {
    FMOD_OK = 0,
    FMOD_ERR_CHANNEL_ALLOC,      // no free channel
    FMOD_ERR_FORMAT,             // a sound format the kit does not play
    FMOD_ERR_INITIALIZED,        // a setting that must come before init
    FMOD_ERR_INVALID_HANDLE,     // a stale channel or a released sound
    FMOD_ERR_INVALID_PARAM,
    FMOD_ERR_OUTPUT_INIT,        // the output could not be opened
    FMOD_ERR_UNINITIALIZED,      // init has not succeeded
    FMOD_ERR_UNSUPPORTED,
    FMOD_ERR_FAILED,             // a call a test made fail
};

typedef unsigned FMOD_MODE;
const FMOD_MODE FMOD_DEFAULT          = 0x00000000;
const FMOD_MODE FMOD_LOOP_OFF         = 0x00000001;
const FMOD_MODE FMOD_LOOP_NORMAL      = 0x00000002;
const FMOD_MODE FMOD_2D               = 0x00000008;
const FMOD_MODE FMOD_3D               = 0x00000010;
const FMOD_MODE FMOD_SOFTWARE         = 0x00000040;
const FMOD_MODE FMOD_OPENMEMORY       = 0x00000800;
const FMOD_MODE FMOD_OPENRAW          = 0x00001000;
const FMOD_MODE FMOD_3D_WORLDRELATIVE = 0x00080000;

typedef unsigned FMOD_CAPS;
const FMOD_CAPS FMOD_CAPS_NONE              = 0x000;
const FMOD_CAPS FMOD_CAPS_HARDWARE          = 0x001;
const FMOD_CAPS FMOD_CAPS_HARDWARE_EMULATED = 0x002;
const FMOD_CAPS FMOD_CAPS_REVERB_EAX2       = 0x100;
const FMOD_CAPS FMOD_CAPS_REVERB_EAX3       = 0x200;
const FMOD_CAPS FMOD_CAPS_REVERB_EAX4       = 0x400;

enum FMOD_SPEAKERMODE {
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO,
    FMOD_SPEAKERMODE_STEREO,
    FMOD_SPEAKERMODE_QUAD,
    FMOD_SPEAKERMODE_SURROUND,
    FMOD_SPEAKERMODE_5POINT1,
    FMOD_SPEAKERMODE_7POINT1,
    FMOD_SPEAKERMODE_MAX
};

enum FMOD_OUTPUTTYPE {
    FMOD_OUTPUTTYPE_AUTODETECT = 0,   // wave-out in this kit
    FMOD_OUTPUTTYPE_NOSOUND    = 2,
    FMOD_OUTPUTTYPE_WINMM      = 7,
    FMOD_OUTPUTTYPE_ASIO       = 10,
};

typedef unsigned FMOD_TIMEUNIT;
const FMOD_TIMEUNIT FMOD_TIMEUNIT_MS       = 1;
const FMOD_TIMEUNIT FMOD_TIMEUNIT_PCM      = 2;
const FMOD_TIMEUNIT FMOD_TIMEUNIT_PCMBYTES = 4;

enum FMOD_SOUND_FORMAT {
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8,
    FMOD_SOUND_FORMAT_PCM16,
    FMOD_SOUND_FORMAT_PCM24,
    FMOD_SOUND_FORMAT_PCM32,
    FMOD_SOUND_FORMAT_PCMFLOAT,
};

typedef int FMOD_CHANNELINDEX;
const FMOD_CHANNELINDEX FMOD_CHANNEL_FREE = -1;

typedef unsigned FMOD_INITFLAGS;
const FMOD_INITFLAGS FMOD_INIT_NORMAL = 0;

struct FMOD_VECTOR {
    float x, y, z;
};

struct FMOD_GUID {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t  data4[8];
};

// What a sound from memory is: its length in bytes, channels, rate and sample format.
// cbsize must be sizeof(FMOD_CREATESOUNDEXINFO); fields the kit does not read are zero.
struct FMOD_CREATESOUNDEXINFO {
    int32_t           cbsize;
    uint32_t          length;
    uint32_t          fileoffset;
    int32_t           numchannels;
    int32_t           defaultfrequency;
    FMOD_SOUND_FORMAT format;
    uint32_t          reserved[21];
};
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 108, "FMOD_CREATESOUNDEXINFO is 108 bytes");

namespace FMOD {

class Sound;
class Channel;

class FMOD_API System {
public:
    FMOD_RESULT release ();
    FMOD_RESULT getNumDrivers (int * count);
    FMOD_RESULT getDriverInfo (int id, char * name, int nameLength, FMOD_GUID * guid);
    FMOD_RESULT getDriverCaps (int id, FMOD_CAPS * caps, int * minFrequency, int * maxFrequency,
                               FMOD_SPEAKERMODE * speakerMode);
    FMOD_RESULT setSoftwareChannels (int count);
    FMOD_RESULT setSpeakerMode (FMOD_SPEAKERMODE mode);
    FMOD_RESULT setDSPBufferSize (unsigned bufferLength, int numBuffers);
    FMOD_RESULT setOutput (FMOD_OUTPUTTYPE output);
    FMOD_RESULT init (int maxChannels, FMOD_INITFLAGS flags, void * extraDriverData);
    FMOD_RESULT getHardwareChannels (int * num2d, int * num3d, int * total);
    FMOD_RESULT update ();
    FMOD_RESULT set3DSettings (float dopplerScale, float distanceFactor, float rolloffScale);
    FMOD_RESULT set3DListenerAttributes (int listener, const FMOD_VECTOR * position, const FMOD_VECTOR * velocity,
                                         const FMOD_VECTOR * forward, const FMOD_VECTOR * up);
    FMOD_RESULT createSound (const char * nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO * info, Sound ** sound);
    FMOD_RESULT playSound (FMOD_CHANNELINDEX index, Sound * sound, bool paused, Channel ** channel);

private:
    System ();
};

class FMOD_API Sound {
public:
    FMOD_RESULT lock (unsigned offset, unsigned length, void ** ptr1, void ** ptr2, unsigned * len1, unsigned * len2);
    FMOD_RESULT unlock (void * ptr1, void * ptr2, unsigned len1, unsigned len2);
    FMOD_RESULT release ();

private:
    Sound ();
};

class FMOD_API Channel {
public:
    FMOD_RESULT setPaused (bool paused);
    FMOD_RESULT stop ();
    FMOD_RESULT setVolume (float volume);      // 0..1
    FMOD_RESULT setPan (float pan);            // -1..1
    FMOD_RESULT setFrequency (float frequency);
    FMOD_RESULT setLoopCount (int count);      // -1 for ever; 0 ends after this pass
    FMOD_RESULT getPosition (unsigned * position, FMOD_TIMEUNIT unit);
    FMOD_RESULT isPlaying (bool * playing);
    FMOD_RESULT set3DAttributes (const FMOD_VECTOR * position, const FMOD_VECTOR * velocity);
    FMOD_RESULT set3DMinMaxDistance (float minDistance, float maxDistance);

private:
    Channel ();
};

FMOD_API FMOD_RESULT System_Create (System ** system);

} // namespace FMOD
