// A stand-in for the outside music library, built for the tests: a sine whose pitch
// follows the parameter block (the music value and area choose the note), and a volume
// per instance. Variants, chosen at build time, misbehave in one way each:
// VELDRUNE_NO_VOLUME leaves out ArtistryGetVolume, VELDRUNE_INIT_FAILS fails its
// initialisation, VELDRUNE_8BIT offers 8-bit data, VELDRUNE_OVERSIZED claims more data
// than it was asked for (writing only what it was asked).
#include <windows.h>
#include <mmreg.h>
#include <cmath>
#include <cstdint>

#define EXPORT extern "C" __declspec(dllexport)

namespace {

const uint32_t RATE = 22050;
const uint32_t * s_block;
bool     s_started;
double   s_phase;
unsigned s_starts;

} // namespace

EXPORT int ArtistryInitialize () {
#ifdef VELDRUNE_INIT_FAILS
    return 0;
#else
    return 1;
#endif
}

EXPORT void ArtistryDestroy () {
    s_started = false;
}

EXPORT void ArtistrySetLogging () {}

EXPORT int ArtistryStart (const uint32_t * block) {
    s_block = block;
    s_started = true;
    s_phase = 0;
    ++s_starts;
    return 1;
}

EXPORT void ArtistryStop () {
    s_started = false;
}

EXPORT int ArtistryGetFormat (WAVEFORMATEX * format) {
    if (!s_started)
        return 0;
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = 1;
    format->nSamplesPerSec = RATE;
#ifdef VELDRUNE_8BIT
    format->wBitsPerSample = 8;
#else
    format->wBitsPerSample = 16;
#endif
    format->nBlockAlign = (WORD)(format->wBitsPerSample / 8);
    format->nAvgBytesPerSec = RATE * format->nBlockAlign;
    format->cbSize = 0;
    return 1;
}

// The sine's frequency: 220 Hz plus 10 Hz per music value and 100 Hz per area, read from
// the block on every call, so that a change of the values is heard at once.
EXPORT uint32_t ArtistryGetData (void * buffer, uint32_t bytes) {
    if (!s_started || !s_block)
        return 0;
    const double hz = 220.0 + 10.0 * (double)s_block[1] + 100.0 * (double)s_block[2];
    int16_t * out = (int16_t *)buffer;
    const uint32_t samples = bytes / 2 < 441 ? bytes / 2 : 441;   // 20 ms a call at most
    for (uint32_t i = 0; i < samples; ++i) {
        out[i] = (int16_t)(16000.0 * sin(s_phase));
        s_phase += 2.0 * 3.14159265358979 * hz / RATE;
    }
#ifdef VELDRUNE_OVERSIZED
    return samples * 2 + 64;
#else
    return samples * 2;
#endif
}

#ifndef VELDRUNE_NO_VOLUME
EXPORT int ArtistryGetVolume (int instance) {
    return -100 * instance;
}
#endif
