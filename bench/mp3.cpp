// MP3 decoding speed per windowing kernel, whole files from memory to 16-bit PCM.
// Run by bench/mp3.py, which makes the files and times libmpg123 on the same bytes:
//   tools/winerun build/win64/bench/bench_mp3.exe FILE...
// Prints "FILE KERNEL SECONDS_PER_DECODE SAMPLES" per file and kernel.
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "engine/sound/mp3/mp3.h"
#include "engine/sound/mp3/mp3local.h"
#include "benchtime.h"

// Reads each named file whole into memory, then decodes it over and over with each windowing
// kernel in turn and prints the fastest run. Mp3Startup comes before the first decode, and
// SelectKernels before the runs it applies to. All runs share one stream, which DecodeAll opens
// afresh each time. ReadAll returns an empty vector for a file that is empty or cannot be opened,
// and main then stops with 1.
static std::vector<uint8_t> ReadAll (const char path[]) {
    std::vector<uint8_t> data;
    FILE * f = fopen(path, "rb");
    if (!f)
        return data;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    fclose(f);
    return data;
}

static size_t DecodeAll (Mp3Stream * mp, const std::vector<uint8_t> & data, std::vector<uint8_t> & pcm) {
    if (!Mp3Open(mp, data.data(), (unsigned)data.size(), nullptr))
        return 0;
    void * dst = pcm.data();
    unsigned left = (unsigned)pcm.size();
    while (Mp3Decode(mp, &dst, &left) == 1) {
    }
    // Mp3Decode lowers left by what it wrote, so the difference is the PCM bytes used: 4608 bytes
    // give 2304 samples of 16 bits.
    return (pcm.size() - left) / 2;
}

int main (int argc, char ** argv) {
    Mp3Startup();
    static Mp3Stream s_stream;
    static const struct Kernel { const char * name; unsigned flags; } s_kernels[] = {
        { "x87", 0 },
        { "sse", IMp3::CPU_SSE },
    };
    for (int a = 1; a < argc; ++a) {
        const std::vector<uint8_t> data = ReadAll(argv[a]);
        if (data.empty()) {
            fprintf(stderr, "cannot read %s\n", argv[a]);
            return 1;
        }
        std::vector<uint8_t> pcm(data.size() * 200 + (1 << 20));
        for (const Kernel & k : s_kernels) {
            IMp3::SelectKernels(k.flags);
            size_t samples = 0;
            double best = 1e30, spent = 0;
            // At least four runs and at least a second in all: a 0.3 s decode runs four times, a
            // 0.1 s one about ten.
            for (unsigned run = 0; run < 4 || spent < 1.0; ++run) {
                const double t0 = BenchSeconds();
                samples = DecodeAll(&s_stream, data, pcm);
                const double t = BenchSeconds() - t0;
                spent += t;
                if (t < best)
                    best = t;
            }
            printf("%s %s %.6f %zu\n", argv[a], k.name, best, samples);
        }
    }
    return 0;
}
