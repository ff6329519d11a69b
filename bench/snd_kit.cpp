// The audio kit's mixer: 16.7 ms of 44.1 kHz stereo (736 frames, a 60 Hz frame) mixed
// from 32, 64 and 128 playing voices (mono, looping, each with its own volume, pan and
// rate 1), against the reference of the same run: a plain saturating add of the same
// samples into the same frames, with no gains and no positions to follow.
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "benchtime.h"
#include "ext/fmod/fmodtest.h"

namespace {

const unsigned FRAMES = 736;
const unsigned LENGTH = 44100;   // one second per voice

std::vector<int16_t> Voice (unsigned seed) {
    std::vector<int16_t> data(LENGTH);
    uint32_t x = seed * 2654435761u + 1;
    for (int16_t & s : data) {
        x = x * 1664525u + 1013904223u;
        s = (int16_t)(x >> 20) - 2048;
    }
    return data;
}

} // namespace

int main () {
    FmodKitTestReset();
    FmodKitTestSetCapture(true);
    FMOD::System * system = nullptr;
    if (FMOD::System_Create(&system) != FMOD_OK || system->init(128, FMOD_INIT_NORMAL, nullptr) != FMOD_OK) {
        fprintf(stderr, "the kit did not open\n");
        return 1;
    }
    std::vector<std::vector<int16_t>> voices;
    std::vector<FMOD::Sound *> sounds;
    for (unsigned i = 0; i < 128; ++i) {
        voices.push_back(Voice(i));
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.length = LENGTH * 2;
        info.numchannels = 1;
        info.defaultfrequency = 44100;
        info.format = FMOD_SOUND_FORMAT_PCM16;
        FMOD::Sound * sound = nullptr;
        system->createSound((const char *)voices.back().data(), FMOD_OPENRAW | FMOD_OPENMEMORY | FMOD_SOFTWARE | FMOD_LOOP_NORMAL,
            &info, &sound);
        sounds.push_back(sound);
    }
    printf("%8s %14s %14s %8s\n", "voices", "kit us/frame", "add us/frame", "ratio");
    for (unsigned count : { 32u, 64u, 128u }) {
        std::vector<FMOD::Channel *> channels;
        for (unsigned i = 0; i < count; ++i) {
            FMOD::Channel * channel = nullptr;
            system->playSound(FMOD_CHANNEL_FREE, sounds[i], false, &channel);
            channel->setVolume(0.2f + 0.005f * (float)i);
            channel->setPan((float)i / (float)count - 0.5f);
            channels.push_back(channel);
        }
        const double kit = BenchTime([&] {
            FmodKitTestClearCapture();
            FmodKitTestMix(FRAMES);
        });
        std::vector<int16_t> out(2 * FRAMES);
        unsigned offset = 0;
        const double add = BenchTime([&] {
            for (int16_t & s : out)
                s = 0;
            offset = (offset + FRAMES) % (LENGTH - FRAMES);
            for (unsigned v = 0; v < count; ++v) {
                const int16_t * src = voices[v].data() + offset;
                for (unsigned i = 0; i < FRAMES; ++i)
                    for (unsigned side = 0; side < 2; ++side) {
                        const int sum = out[2 * i + side] + src[i];
                        out[2 * i + side] = (int16_t)(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
                    }
            }
        });
        printf("%8u %14.1f %14.1f %8.2f\n", count, kit * 1e6, add * 1e6, kit / add);
        for (FMOD::Channel * channel : channels)
            channel->stop();
    }
    system->release();
    return 0;
}
