// Sound decoding through the decode thread: whole-file decodes per second handed to the
// thread (all queued at once, waited for), against Mp3Decode called directly in the same
// run; 32 streams refilled by the thread every 166 ms for a few seconds of real time,
// counting underruns (a stream whose play position passed what was written into its
// ring); and lip-sync analysis as a share of the decoding time of the same PCM.
// Argument: a sound file (default: the corpus's m1_44k_joint_128 under build/win64).
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>
#include "benchtime.h"
#include "engine/sound/mp3/mp3.h"
#include "engine/sound/sndlocal.h"

namespace {

const unsigned WHOLE_DECODES = 64;
const unsigned STREAMS       = 32;
const double   STREAM_S      = 4.0;

// The mute device, counting per sound the bytes written into its ring and the bytes
// played since it started.
class CCountingDevice : public SndDevice {
public:
    struct Count { uint64_t written; uint64_t played; uint32_t rate; bool playing; };
    std::mutex lock;
    std::map<SndDeviceSound *, Count> counts;
    unsigned underruns = 0;

    void AddRefSound (SndDeviceSound * s) override { Mute()->AddRefSound(s); }
    SndDeviceSound * CreateSound (uint32_t flags, const WAVEFORMATEX * f, uint32_t bytes, const void * data) override {
        SndDeviceSound * s = Mute()->CreateSound(flags, f, bytes, data);
        std::lock_guard<std::mutex> hold(lock);
        counts[s] = { 0, 0, f->nAvgBytesPerSec, false };
        return s;
    }
    SndDeviceSound * DuplicateSound (SndDeviceSound * s) override { return Mute()->DuplicateSound(s); }
    bool GetPosition (SndDeviceSound * s, uint32_t * p) override { return Mute()->GetPosition(s, p); }
    bool Init () override { return Mute()->Init(); }
    void Shutdown () override { Mute()->Shutdown(); }
    bool LockSound (SndDeviceSound * s, uint32_t o, uint32_t b, void ** p1, uint32_t * b1, void ** p2, uint32_t * b2) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            counts[s].written += b;
        }
        return Mute()->LockSound(s, o, b, p1, b1, p2, b2);
    }
    void UnlockSound (SndDeviceSound * s, void * p1, uint32_t b1, void * p2, uint32_t b2) override {
        Mute()->UnlockSound(s, p1, b1, p2, b2);
    }
    void PlaySound (const SndPlayInfo & info, const WAVEFORMATEX * f, SndDeviceSound * s) override {
        Mute()->PlaySound(info, f, s);
        std::lock_guard<std::mutex> hold(lock);
        counts[s].playing = true;
    }
    bool IsPlaying (SndDeviceSound * s) override { return Mute()->IsPlaying(s); }
    void ReleaseSound (SndDeviceSound * s) override { Mute()->ReleaseSound(s); }
    void StopLooping (SndDeviceSound * s) override { Mute()->StopLooping(s); }
    void Update () override {
        Mute()->Update();
        std::lock_guard<std::mutex> hold(lock);
        for (auto & entry : counts) {
            Count & c = entry.second;
            if (!c.playing)
                continue;
            c.played += (uint64_t)SndGetElapsedMs() * c.rate / 1000;
            if (c.played > c.written) {
                ++underruns;
                c.playing = false;   // counted once
            }
        }
    }

private:
    static SndDevice * Mute () { return SndGetMuteDevice(); }
};

CCountingDevice s_device;

std::vector<uint8_t> ReadFile (const char name[]) {
    std::vector<uint8_t> data;
    FILE * f = fopen(name, "rb");
    if (!f)
        return data;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0)
        data.insert(data.end(), buffer, buffer + got);
    fclose(f);
    return data;
}

} // namespace

int main (int argc, char ** argv) {
    const char * file = argc > 1 ? argv[1] : "build\\win64\\mp3corpus\\m1_44k_joint_128.mp3";
    const std::vector<uint8_t> data = ReadFile(file);
    if (data.empty()) {
        fprintf(stderr, "bench_snd_decode: cannot read %s\n", file);
        return 1;
    }
    Mp3Startup();

    // The reference: the decoder called directly over the whole file.
    static Mp3Stream s_mp;
    std::vector<uint8_t> pcm(64 << 20);
    size_t pcmBytes = 0;
    const double direct = BenchTime([&] {
        Mp3Open(&s_mp, data.data(), (unsigned)data.size(), nullptr);
        void * dst = pcm.data();
        unsigned left = (unsigned)pcm.size();
        while (Mp3Decode(&s_mp, &dst, &left) == 1) {}
        pcmBytes = pcm.size() - left;
    });

    SndRegisterDevice(SND_DEVICE_DSOUND, &s_device);
    SndSetDeviceSetting(SND_DEVICE_DSOUND);
    SndInit(1);
    SndSetQuality(4);

    // Whole-file decodes through the thread: all queued, then polled until done.
    std::vector<HDecodeTask> tasks(WHOLE_DECODES);
    const double start = BenchSeconds();
    for (HDecodeTask & task : tasks)
        task = SndDecodeCreate(nullptr, data.data(), (uint32_t)data.size(), 0, nullptr);
    unsigned done = 0;
    while (done < WHOLE_DECODES) {
        SndDecodeSyncForTest(10000);
        for (HDecodeTask & task : tasks) {
            SndDeviceSound * sound = nullptr;
            uint32_t size;
            WAVEFORMATEX format;
            if (task && SndDecodePoll(&task, &sound, &size, &format)) {
                ++done;
                if (sound)
                    s_device.ReleaseSound(sound);
            }
        }
    }
    const double threaded = (BenchSeconds() - start) / WHOLE_DECODES;

    // 32 streams for a few seconds of the real clock.
    std::vector<HDecodeTask> streams(STREAMS);
    std::vector<SndDeviceSound *> sounds(STREAMS, nullptr);
    for (HDecodeTask & task : streams)
        task = SndDecodeCreate(nullptr, data.data(), (uint32_t)data.size(), SND_FLAG_STREAMING | SND_FLAG_LOOPING, nullptr);
    SndDecodeSyncForTest(10000);
    for (unsigned i = 0; i < STREAMS; ++i) {
        uint32_t size;
        WAVEFORMATEX format;
        if (SndDecodePoll(&streams[i], &sounds[i], &size, &format) && sounds[i]) {
            SndPlayInfo info;
            s_device.PlaySound(info, &format, sounds[i]);
        }
    }
    const double streamStart = BenchSeconds();
    while (BenchSeconds() - streamStart < STREAM_S) {
        Sleep(10);
        SndUpdate();
    }
    const unsigned underruns = s_device.underruns;
    for (unsigned i = 0; i < STREAMS; ++i) {
        HandleCloseSafe(streams[i]);
        if (sounds[i])
            s_device.ReleaseSound(sounds[i]);
    }

    // Lip sync over the same PCM.
    WAVEFORMATEX format;
    Mp3Open(&s_mp, data.data(), (unsigned)data.size(), &format);
    SndLipAnalyser * lip = SndCreateLipAnalyser();
    SndLipPrepare(lip, &format, (uint32_t)data.size());
    const double lipTime = BenchTime([&] { SndLipProcess(lip, pcm.data(), (uint32_t)pcmBytes); });
    SndLipRelease(lip);
    SndShutdown();

    printf("whole-file decode of %u bytes (%u bytes of PCM): %.2f ms directly, %.2f ms a file through the thread"
        " (%u queued at once; %.1f vs %.1f files/s)\n", (unsigned)data.size(), (unsigned)pcmBytes, direct * 1e3,
        threaded * 1e3, WHOLE_DECODES, 1.0 / direct, 1.0 / threaded);
    printf("%u streams refilled for %.0f s: %u underruns\n", STREAMS, STREAM_S, underruns);
    printf("lip sync of the same PCM: %.3f ms, %.1f%% of its decoding time\n", lipTime * 1e3, 100.0 * lipTime / direct);
    return 0;
}
