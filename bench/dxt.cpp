// DXT codec speed and quality against the stb_dxt reference encoder, in the same run.
// Encode and decode in Mpixel/s; quality as PSNR of the decoded image (our decoder
// decodes both encoders' blocks). stb_dxt has no decoder, so decoding is absolute.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"

#define STB_DXT_IMPLEMENTATION
#include "stb_dxt.h"

namespace {

// Must be a multiple of 4, because the block loops walk SIZE / 4 blocks each way. The gradient
// also relies on 512: x / 2 then ends at exactly 255.
const unsigned SIZE = 512;                  // images are SIZE x SIZE
const double   ROUND_SECONDS = 0.1;         // each timing round repeats at least this long
const unsigned ROUNDS = 7;

struct Image {
    const char *          name;
    std::vector<uint32_t> argb;
};

// Rounds to nearest after limiting the range: -3 gives 0, 99.6 gives 100 and 300 gives 255.
unsigned Clamp (double v) { return v < 0 ? 0 : v > 255 ? 255 : (unsigned)(v + 0.5); }

// The channels are not masked, so each must already be within 0 to 255; a larger value would spill
// into the channel above.
uint32_t Argb (unsigned a, unsigned r, unsigned g, unsigned b) { return (a << 24) | (r << 16) | (g << 8) | b; }

Image MakeGradient () {
    Image img = { "gradient", std::vector<uint32_t>(SIZE * SIZE) };
    // All three ramps stay within a byte: at the far corner x and y are 511, giving 255, 255 and
    // 1022 / 4 = 255.
    for (unsigned y = 0; y < SIZE; ++y)
        for (unsigned x = 0; x < SIZE; ++x)
            img.argb[y * SIZE + x] = Argb(255, x / 2, y / 2, (x + y) / 4);
    return img;
}

Image MakeNoise () {
    Image img = { "noise", std::vector<uint32_t>(SIZE * SIZE) };
    // The fixed seed gives the same noise on every run, so results can be compared between runs.
    std::mt19937 rng(7);
    for (uint32_t & p : img.argb)
        p = 0xFF000000 | (rng() & 0xFFFFFF);
    return img;
}

// Smooth shading, hard-edged shapes and fine grain, like a photograph or painted texture.
Image MakePhoto () {
    Image img = { "photo-like", std::vector<uint32_t>(SIZE * SIZE) };
    std::mt19937 rng(11);
    std::normal_distribution<double> grain(0.0, 4.0);
    struct Disc { double x, y, r; double c[3]; } discs[24];
    for (Disc & d : discs) {
        d.x = rng() % SIZE;
        d.y = rng() % SIZE;
        d.r = 10 + rng() % 60;
        for (double & c : d.c)
            c = rng() % 256;
    }
    for (unsigned y = 0; y < SIZE; ++y) {
        for (unsigned x = 0; x < SIZE; ++x) {
            double c[3] = {
                128 + 60 * std::sin(x * 0.021) * std::cos(y * 0.017) + 30 * std::sin((x + y) * 0.05),
                110 + 50 * std::sin(x * 0.013 + 1) + 40 * std::cos(y * 0.031),
                90 + 70 * std::cos((x - y) * 0.011) + 20 * std::sin(y * 0.09),
            };
            // Each disc that covers the pixel replaces the colour outright, so where discs overlap
            // the last one in the array wins. The edge has no blending, which gives the encoders
            // hard colour steps inside a block.
            for (const Disc & d : discs) {
                const double dx = x - d.x, dy = y - d.y;
                if (dx * dx + dy * dy < d.r * d.r) {
                    // Brightness runs across the disc from 0.4 at its left edge (dx = -r) through
                    // 0.7 at the centre to 1.0 at the right.
                    const double shade = 0.7 + 0.3 * dx / d.r;
                    for (unsigned k = 0; k < 3; ++k)
                        c[k] = d.c[k] * shade;
                }
            }
            // Grain is drawn separately for each channel, so it shifts hue as well as brightness.
            // It can push a value out of range, which is why Clamp comes after the addition.
            img.argb[y * SIZE + x] = Argb(255, Clamp(c[0] + grain(rng)), Clamp(c[1] + grain(rng)), Clamp(c[2] + grain(rng)));
        }
    }
    return img;
}

// The photo-like image with a soft alpha ramp and some fully transparent holes.
Image MakeAlpha (const Image & photo) {
    Image img = { "photo-like + alpha", photo.argb };
    for (unsigned y = 0; y < SIZE; ++y) {
        for (unsigned x = 0; x < SIZE; ++x) {
            const double a = 127.5 + 127.5 * std::sin(x * 0.03) * std::cos(y * 0.02);
            // Holes are whole tiles of 32 x 32 pixels lying on diagonals: x = 96, y = 128 gives 3
            // + 4 = 7, so alpha is 0. Elsewhere the wave stays within 0 to 255.
            const unsigned alpha = ((x / 32 + y / 32) % 7 == 0) ? 0 : Clamp(a);
            uint32_t & p = img.argb[y * SIZE + x];
            // The colour under a hole is kept, so the colour error there still counts in the PSNR.
            p = (p & 0xFFFFFF) | (alpha << 24);
        }
    }
    return img;
}

// Copies a 4 x 4 block row by row, 16 bytes being four pixels. bx and by count blocks, not pixels:
// block (2, 1) starts at index 4 * 512 + 8 = 2056.
void GatherBlock (const Image & img, unsigned bx, unsigned by, uint32_t pixels[16]) {
    for (unsigned row = 0; row < 4; ++row)
        memcpy(pixels + row * 4, &img.argb[(by * 4 + row) * SIZE + bx * 4], 16);
}

// The inverse of GatherBlock; out must already hold SIZE * SIZE pixels, as nothing is resized
// here.
void ScatterBlock (std::vector<uint32_t> & out, unsigned bx, unsigned by, const uint32_t pixels[16]) {
    for (unsigned row = 0; row < 4; ++row)
        memcpy(&out[(by * 4 + row) * SIZE + bx * 4], pixels + row * 4, 16);
}

// Blocks of an image: 2 words (DXT1) or 4 (DXT5) each.
typedef std::vector<uint32_t> Blocks;

void EncodeOurs (const Image & img, bool alpha, Blocks * out) {
    const unsigned words = alpha ? 4 : 2;
    // There are 512 * 512 / 16 = 16384 blocks, so DXT1 takes 32768 words and DXT5 65536. When
    // Speed repeats the call the size is unchanged, so only the first run pays for the allocation.
    out->resize(SIZE * SIZE / 16 * words);
    uint32_t pixels[16];
    unsigned count;
    uint32_t * dst = out->data();
    for (unsigned by = 0; by < SIZE / 4; ++by) {
        for (unsigned bx = 0; bx < SIZE / 4; ++bx, dst += words) {
            GatherBlock(img, bx, by, pixels);
            if (alpha)
                ImgDxtEncodeBlock(dst, &count, pixels, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
            else
                ImgDxtEncodeBlock(dst, &count, pixels, DXT_ALPHA_NONE, DXT_COLOR_PLAIN);
        }
    }
}

void EncodeStb (const Image & img, bool alpha, int mode, Blocks * out) {
    const unsigned words = alpha ? 4 : 2;
    out->resize(SIZE * SIZE / 16 * words);
    uint32_t pixels[16];
    uint8_t rgba[64];
    uint32_t * dst = out->data();
    for (unsigned by = 0; by < SIZE / 4; ++by) {
        for (unsigned bx = 0; bx < SIZE / 4; ++bx, dst += words) {
            GatherBlock(img, bx, by, pixels);
            // stb_dxt reads bytes in the order R, G, B, A, while the images hold ARGB words, so
            // each pixel is unpacked first. This conversion is part of the time measured for
            // stb_dxt.
            for (unsigned i = 0; i < 16; ++i) {
                rgba[i * 4 + 0] = (uint8_t)(pixels[i] >> 16);
                rgba[i * 4 + 1] = (uint8_t)(pixels[i] >> 8);
                rgba[i * 4 + 2] = (uint8_t)pixels[i];
                rgba[i * 4 + 3] = (uint8_t)(pixels[i] >> 24);
            }
            // Writes 8 bytes without alpha and 16 with it, which matches the step of 2 or 4 words
            // in dst.
            stb_compress_dxt_block((unsigned char *)dst, rgba, alpha ? 1 : 0, mode);
        }
    }
}

void Decode (const Blocks & blocks, bool alpha, std::vector<uint32_t> * out) {
    const unsigned words = alpha ? 4 : 2;
    out->resize(SIZE * SIZE);
    uint32_t pixels[16];
    const uint32_t * src = blocks.data();
    for (unsigned by = 0; by < SIZE / 4; ++by) {
        for (unsigned bx = 0; bx < SIZE / 4; ++bx, src += words) {
            // alpha must match the value the blocks were encoded with, since it sets both the
            // decoding mode and the distance between blocks.
            ImgDxtDecodeBlock(pixels, src, alpha ? DXT_ALPHA_INTERPOLATED : DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
            ScatterBlock(*out, bx, by, pixels);
        }
    }
}

double Psnr (const Image & img, const std::vector<uint32_t> & decoded, bool alpha) {
    double sq = 0;
    unsigned samples = 0;
    const unsigned channels = alpha ? 4 : 3;
    for (size_t i = 0; i < decoded.size(); ++i) {
        // Channels are taken from the low byte up: blue, green, red, then alpha. Stopping at three
        // therefore leaves alpha out for DXT1.
        for (unsigned k = 0; k < channels; ++k) {
            const double d = (double)((img.argb[i] >> (8 * k)) & 255) - (double)((decoded[i] >> (8 * k)) & 255);
            sq += d * d;
            ++samples;
        }
    }
    // Identical images would divide by zero, so they report 99 dB. Otherwise this is the peak
    // squared over the mean squared error: if every sample is off by 5, 65025 / 25 = 2601, or
    // about 34.15 dB.
    return sq ? 10 * std::log10(255.0 * 255.0 * samples / sq) : 99.0;
}

// PSNR of the luma alone, which the encoder weighs double.
double PsnrLuma (const Image & img, const std::vector<uint32_t> & decoded) {
    double sq = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const auto luma = [] (uint32_t c) {
            // The weights add up to 1, so luma keeps the range 0 to 255 and the same peak applies
            // below.
            return (0.2126 * ((c >> 16) & 255) + 0.7152 * ((c >> 8) & 255) + 0.0722 * (c & 255));
        };
        const double d = luma(img.argb[i]) - luma(decoded[i]);
        sq += d * d;
    }
    return sq ? 10 * std::log10(255.0 * 255.0 * decoded.size() / sq) : 99.0;
}

// Mpixel/s of a call: the best of several rounds of at least ROUND_SECONDS each, so
// that other load on the machine counts as little as it can.
template <class F>
double Speed (F call) {
    typedef std::chrono::steady_clock Clock;
    double best = 0;
    for (unsigned round = 0; round < ROUNDS; ++round) {
        const Clock::time_point start = Clock::now();
        unsigned runs = 0;
        double seconds;
        // The call runs at least once, so seconds is set before it is tested, and a call longer
        // than ROUND_SECONDS makes a round of one run.
        do {
            call();
            ++runs;
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        } while (seconds < ROUND_SECONDS);
        // Every call must process one whole image, since the pixel count is fixed here: 10 runs in
        // 0.1 s give 26.2 Mpixel/s.
        const double speed = (double)SIZE * SIZE * runs / seconds / 1e6;
        if (speed > best)
            best = speed;
    }
    return best;
}

void Compare (const Image & img, bool alpha) {
    Blocks ours, stb, stbHq;
    std::vector<uint32_t> decoded;
    // The timed calls also produce the data used later: each leaves its blocks filled, so encoding
    // has to come before the decoding and quality steps.
    const double oursSpeed = Speed([&] { EncodeOurs(img, alpha, &ours); });
    const double stbSpeed = Speed([&] { EncodeStb(img, alpha, STB_DXT_NORMAL, &stb); });
    const double stbHqSpeed = Speed([&] { EncodeStb(img, alpha, STB_DXT_HIGHQUAL, &stbHq); });
    const double decodeSpeed = Speed([&] { Decode(ours, alpha, &decoded); });
    // decoded still holds our own blocks' image from the timing above. Both measures must be taken
    // before the next Decode overwrites it.
    const double oursPsnr = Psnr(img, decoded, alpha);
    const double oursLuma = PsnrLuma(img, decoded);
    Decode(stb, alpha, &decoded);
    const double stbPsnr = Psnr(img, decoded, alpha);
    const double stbLuma = PsnrLuma(img, decoded);
    Decode(stbHq, alpha, &decoded);
    const double stbHqPsnr = Psnr(img, decoded, alpha);

    // The factors divide speeds, so above 1 means our encoder is faster; the signed dB figures are
    // ours minus theirs, so positive means better quality.
    printf("%-4s %-20s encode %7.1f Mpix/s (x%.2f stb, x%.2f stb-hq)  decode %7.1f Mpix/s  "
           "PSNR %.2f dB (stb %.2f, %+.2f; stb-hq %.2f, %+.2f)  luma %.2f dB (stb %.2f)\n",
           alpha ? "DXT5" : "DXT1", img.name, oursSpeed, oursSpeed / stbSpeed, oursSpeed / stbHqSpeed,
           decodeSpeed, oursPsnr, stbPsnr, oursPsnr - stbPsnr, stbHqPsnr, oursPsnr - stbHqPsnr, oursLuma, stbLuma);
}

// The same work through the registered blitters (whole image, one level).
void CompareBlitters (const Image & img, EGrFormat format) {
    const bool alpha = format != GR_FORMAT_DXT1;
    // The blitter gets bare pointers and cannot grow the vectors, so both are sized in full
    // beforehand.
    Blocks blocks(SIZE * SIZE / 16 * (alpha ? 4 : 2));
    std::vector<uint32_t> decoded(SIZE * SIZE);
    const Coord2u dims = { SIZE, SIZE };
    void * const blockBits[] = { blocks.data() };
    void * const pixelBits[] = { decoded.data() };
    const void * const sourceBits[] = { img.argb.data() };
    const void * const blockSource[] = { blocks.data() };
    // Encoding must run first, as it fills the blocks that the decode below reads; the PSNR then
    // uses the pixels left by the last decode.
    const double encode = Speed([&] {
        ImgBlt(blockBits, nullptr, format, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0, nullptr);
    });
    const double decode = Speed([&] {
        ImgBlt(pixelBits, nullptr, GR_FORMAT_ARGB8888, nullptr, blockSource, nullptr, format, nullptr, dims, 1, 0, nullptr);
    });
    printf("%-4s %-20s ImgBlt encode %7.1f Mpix/s, decode %7.1f Mpix/s, PSNR %.2f dB\n", alpha ? "DXT5" : "DXT1",
           img.name, encode, decode, Psnr(img, decoded, alpha));
}

} // namespace

int main () {
    printf("DXT codec against stb_dxt, %u x %u images\n", SIZE, SIZE);
    const Image gradient = MakeGradient();
    const Image noise = MakeNoise();
    const Image photo = MakePhoto();
    const Image alpha = MakeAlpha(photo);
    // The opaque images go through DXT1; only the one with an alpha ramp is compared as DXT5.
    for (const Image * img : { &gradient, &noise, &photo })
        Compare(*img, false);
    Compare(alpha, true);
    CompareBlitters(photo, GR_FORMAT_DXT1);
    CompareBlitters(alpha, GR_FORMAT_DXT5);
    return 0;
}
