// The kit's test interface: drivers, caps and voices to report, calls that fail, an
// output that captures on a clock the test drives, and what the kit was told. Tests and
// benches only; the program never calls it.
#pragma once
#include <cstdint>
#include "ext/fmod/fmod.h"

struct FmodKitDriver {
    char             name[160];
    FMOD_CAPS        caps;
    int              minFrequency;
    int              maxFrequency;
    FMOD_SPEAKERMODE speakerMode;
};

// What the systems were told, and what plays.
struct FmodKitState {
    int             systems;              // created and not released
    int             initialised;          // of those, after a successful init
    int             softwareChannels;
    FMOD_SPEAKERMODE speakerMode;         // set by setSpeakerMode, else the driver's
    unsigned        bufferLength;
    int             numBuffers;
    FMOD_OUTPUTTYPE output;
    int             maxChannels;
    float           dopplerScale, distanceFactor, rolloffScale;
    FMOD_VECTOR     listener[4];          // position, velocity, forward, up
    int             sounds;               // alive
    int             channels;             // playing or paused
    FMOD_MODE       lastMode;             // of the last createSound
    FMOD_CREATESOUNDEXINFO lastInfo;
    unsigned        waveOutBlocks;        // blocks the wave-out thread has handed to the system
};

struct FmodKitChannel {
    float volume, pan, frequency, gain3d;   // gain3d: distance attenuation at the last update
    int   loopCount;
    bool  paused;
    FMOD_VECTOR position;
    float minDistance, maxDistance;
};

extern "C" {
// Back to one driver ("Primary Sound Driver" and an equal card), no hardware voices, no
// failing calls, wave-out as the default output. Releases nothing.
FMOD_API void FmodKitTestReset ();
FMOD_API void FmodKitTestSetDrivers (const FmodKitDriver * drivers, int count);
FMOD_API void FmodKitTestSetHardwareChannels (int num2d, int num3d);
// The call of this name ("System::init", "Channel::getPosition", ...) fails from now on
// (FMOD_ERR_FAILED); null clears every failing call.
FMOD_API void FmodKitTestFailCall (const char * call);
// The default output captures: nothing plays until FmodKitTestMix, which mixes frames of
// 44.1 kHz stereo into the capture.
FMOD_API void FmodKitTestSetCapture (bool on);
FMOD_API unsigned FmodKitTestMix (unsigned frames);
// The captured frames (interleaved stereo) since the last clear; the pointer stays valid
// until the next mix or clear.
FMOD_API unsigned FmodKitTestCaptured (const int16_t ** frames);
FMOD_API void FmodKitTestClearCapture ();
FMOD_API void FmodKitTestGetState (FmodKitState * state);
FMOD_API bool FmodKitTestGetChannel (FMOD::Channel * channel, FmodKitChannel * out);
// Holds the kit as if a call of the calling thread were inside it (until Leave): another
// thread's call meanwhile ends the process.
FMOD_API void FmodKitTestEnter ();
FMOD_API void FmodKitTestLeave ();
}
