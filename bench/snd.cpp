// Sound update: SndUpdate on the mute device with 256 voices (192 looping 2-D sounds and
// the 64 nearest of 1000 looping 3-D sounds, whose voice pass runs every turn as the
// listener walks and a tenth of them move), against the 16.7 ms of a 60 Hz frame; as the reference, in the
// same run, std::sort of the same 1000 (category, distance) keys that the pass sorts.
// Argument: a mono sound file (default: the corpus's m1_44k_mono_32 under build/win64).
#include <windows.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "benchtime.h"
#include "base/rtl/file.h"
#include "engine/sound/snd.h"

namespace {

const unsigned VOICES  = 192;    // 2-D; with the 3-D category's 64, 256 voices
const unsigned WORLD   = 1000;
const unsigned TURN_MS = 25;     // the listener interval of quality 4: a pass every turn
const double   FRAME_S = 1.0 / 60.0;

unsigned s_clockMs = 0x7FFF0000;
unsigned Clock () { return s_clockMs; }

std::wstring WriteTemp (const void * data, size_t bytes) {
    wchar_t dir[MAX_PATH], name[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"snb", 0, name);
    HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(h, data, (DWORD)bytes, &done, nullptr);
    CloseHandle(h);
    return name;
}

struct Key {
    uint32_t category;
    float    distSq;
};

} // namespace

int main (int argc, char ** argv) {
    const char * file = argc > 1 ? argv[1] : "build\\win64\\mp3corpus\\m1_44k_mono_32.mp3";
    wchar_t path[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, file, -1, path, MAX_PATH);
    HFile held = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!held) {
        fprintf(stderr, "bench_snd: cannot open %s\n", file);
        return 1;
    }
    unsigned bytes = 0;
    const void * data = FileLock(held, &bytes);   // read in before the sounds ask for it

    const std::wstring categories = L"\xFEFF[voices]\r\nMinSounds = 1000\r\nMaxSounds = 1000\r\n"
                                    L"[world]\r\nMinSounds = 64\r\nMaxSounds = 64\r\n";
    const std::wstring categoryPath = WriteTemp(categories.data(), categories.size() * sizeof(wchar_t));
    SndSetClockProc(Clock);
    SndSetDeviceSetting(SND_DEVICE_MUTE);
    SndLoadCategories(categoryPath.c_str());
    SndInit(1);
    SndSetQuality(4);

    std::mt19937 rng(58);
    std::uniform_real_distribution<float> spread(-20000.0f, 20000.0f);
    std::vector<HSound> sounds;
    SndPlayInfo voice;
    voice.flags = SND_TYPE_EFFECT | SND_FLAG_LOOPING | SND_FLAG_CATEGORY;
    voice.categoryId = SndCategoryId(L"voices");
    for (unsigned i = 0; i < VOICES; ++i)
        sounds.push_back(SndPlayEx(path, voice));
    SndPlayInfo world;
    world.flags = SND_TYPE_EFFECT | SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_MOVING | SND_FLAG_CATEGORY;
    world.categoryId = SndCategoryId(L"world");
    for (unsigned i = 0; i < WORLD; ++i) {
        world.position[0] = spread(rng);
        world.position[1] = spread(rng);
        sounds.push_back(SndPlayEx(path, world));
    }

    float listener[3] = { 0, 0, 0 };
    const float forward[3] = { 0, 1, 0 };
    unsigned turn = 0;
    const double update = BenchTime([&] {
        ++turn;
        listener[0] += 30.0f;
        listener[1] = (turn & 1) ? 30.0f : -30.0f;
        SndSetListener(listener, forward);
        for (unsigned i = turn % 10; i < WORLD; i += 10) {
            const float moved[3] = { spread(rng), spread(rng), 0 };
            SndSetPosition(sounds[VOICES + i], moved);
        }
        s_clockMs += TURN_MS;
        SndUpdate();
    });
    const unsigned voices = SndGetStat(SND_STAT_VOICES);

    // The reference: the pass's sort of the same number of keys.
    std::vector<Key> keys(WORLD), work(WORLD);
    for (Key & key : keys)
        key = { SndCategoryId(L"world") + (uint32_t)(rng() % 4), spread(rng) * spread(rng) };
    const double sorting = BenchTime([&] {
        work = keys;
        std::sort(work.begin(), work.end(), [](const Key & a, const Key & b) {
            return a.category != b.category ? a.category < b.category : a.distSq < b.distSq;
        });
    });

    printf("SndUpdate, %u voices with %u looping 3-D sounds: %.1f us per turn (%.2f%% of a 60 Hz frame)\n",
        voices, WORLD, update * 1e6, 100.0 * update / FRAME_S);
    printf("std::sort of %u keys: %.1f us; the update takes %.1f of them\n", WORLD, sorting * 1e6, update / sorting);

    for (HSound sound : sounds)
        HandleClose(sound);
    SndShutdown();
    FileUnlock(held, data);
    FileClose(held);
    DeleteFileW(categoryPath.c_str());
    return 0;
}
