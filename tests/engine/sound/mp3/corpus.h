// The sound corpus that the CTest fixture makes under the build folder: files, their
// references and a decode of a whole stream. Header only, for the decoder's tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "engine/sound/mp3/mp3.h"

namespace corpus {

typedef std::vector<uint8_t> Bytes;

struct Entry {
    std::string name;
    unsigned    channels;
    unsigned    rate;
};

// The corpus folder (a Windows path) from the test's environment.
inline std::string Folder () {
    const char * dir = getenv("VD_MP3_CORPUS");
    return dir ? dir : "";
}

inline bool ReadFile (const std::string & path, Bytes * out) {
    FILE * f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    fclose(f);
    return true;
}

inline std::vector<Entry> List () {
    std::vector<Entry> entries;
    FILE * f = fopen((Folder() + "\\corpus.txt").c_str(), "r");
    if (!f)
        return entries;
    char name[256];
    unsigned channels, rate;
    while (fscanf(f, "%255s %u %u", name, &channels, &rate) == 3)
        entries.push_back(Entry{ name, channels, rate });
    fclose(f);
    return entries;
}

inline Bytes Mp3 (const Entry & e) {
    Bytes b;
    ReadFile(Folder() + "\\" + e.name + ".mp3", &b);
    return b;
}

// The reference decode, scaled to 16-bit units and clamped to 16 bits.
inline std::vector<float> Reference (const Entry & e) {
    Bytes b;
    ReadFile(Folder() + "\\" + e.name + ".f32", &b);
    std::vector<float> samples(b.size() / 4);
    for (size_t i = 0; i < samples.size(); ++i) {
        float v;
        memcpy(&v, b.data() + 4 * i, 4);
        v *= 32768.0f;
        samples[i] = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
    }
    return samples;
}

// Every frame of a stream; the last result of Mp3Decode in *last.
inline std::vector<int16_t> DecodeAll (Mp3Stream * mp, const Bytes & data, int * last = nullptr,
                                       unsigned * frames = nullptr) {
    std::vector<int16_t> pcm;
    if (frames)
        *frames = 0;
    if (!Mp3Open(mp, data.data(), (unsigned)data.size(), nullptr)) {
        if (last)
            *last = 0;
        return pcm;
    }
    int16_t frame[2304];
    for (;;) {
        void * dst = frame;
        unsigned left = sizeof(frame);
        const int result = Mp3Decode(mp, &dst, &left);
        if (result != 1) {
            if (last)
                *last = result;
            return pcm;
        }
        if (frames)
            ++*frames;
        pcm.insert(pcm.end(), frame, frame + (sizeof(frame) - left) / 2);
    }
}

struct Difference {
    double   maxAbs = 0;
    double   rms = 0;
    size_t   worstAt = 0;
};

inline Difference Compare (const std::vector<int16_t> & got, const std::vector<float> & want) {
    Difference d;
    double sum = 0;
    const size_t n = got.size() < want.size() ? got.size() : want.size();
    for (size_t i = 0; i < n; ++i) {
        const double diff = fabs((double)got[i] - want[i]);
        sum += diff * diff;
        if (diff > d.maxAbs) {
            d.maxAbs = diff;
            d.worstAt = i;
        }
    }
    d.rms = n ? sqrt(sum / n) : 0;
    return d;
}

} // namespace corpus
