// The decoder's edges: frame sizes, the frame search, versions and CRC, silence,
// saturation, a destination too small, reopening, damaged frames and misuse.
#include <gtest/gtest.h>
#include <windows.h>
#include <mmreg.h>
#include <cstring>
#include <algorithm>
#include <functional>
#include <vector>
#include "engine/sound/mp3/mp3.h"
#include "engine/sound/mp3/mp3local.h"
#include "corpus.h"

using corpus::Bytes;

namespace {

// Checks decoder behaviour that ordinary files seldom reach, using crafted frames and altered
// corpus files. Table starts the library once and runs the cases in order on one shared stream,
// which each case that decodes opens again for its own data. Many cases compare two decodes, one
// of the plain file and one of a changed copy, so they need no stored reference. Misuse instead
// expects the process to exit with a message.
Mp3Stream s_stream;

// The two zeros stand where other cases give a channel count and a rate; those cases also pass
// their entry to corpus::Reference.
corpus::Bytes Load (const char name[]) {
    return corpus::Mp3(corpus::Entry{ name, 0, 0 });
}

std::vector<int16_t> Decode (const Bytes & data, int * last = nullptr, unsigned * frames = nullptr) {
    return corpus::DecodeAll(&s_stream, data, last, frames);
}

// Offsets of the frames of a constant-rate stream without junk.
std::vector<size_t> FrameOffsets (const Bytes & data) {
    // Kilobits per second by the header's bit-rate index, MPEG-2 in row 0 and MPEG-1 in row 1.
    // Index 0 would give a frame length of zero and index 15 lies outside the row, so callers must
    // pass files whose frames have a listed rate.
    static const unsigned s_rates[2][15] = {
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },
    };
    // Row 0 has the MPEG-2 frequencies and not the lower MPEG-2.5 ones, so an MPEG-2.5 file would
    // give wrong offsets.
    static const unsigned s_freq[2][3] = { { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };
    std::vector<size_t> offsets;
    for (size_t at = 0; at + 4 <= data.size();) {
        const unsigned mpeg1 = (data[at + 1] >> 3) & 1;      // version bits 11 or 01
        const unsigned rate = s_rates[mpeg1][data[at + 2] >> 4] * 1000;
        const unsigned freq = s_freq[mpeg1][(data[at + 2] >> 2) & 3];
        offsets.push_back(at);
        // The division drops the fraction and the padding bit adds a byte. At 128 kbit/s and 44100
        // Hz, 144 * 128000 / 44100 gives 417, or 418 with padding.
        at += (mpeg1 ? 144 : 72) * rate / freq + ((data[at + 2] >> 1) & 1);
    }
    return offsets;
}

// One MPEG-1 Layer III frame at 44100 Hz, 128 kbit/s (417 bytes), with zero side
// information and main data: silence. `header` bytes 2 and 3 may be changed.
Bytes SilentFrame (uint8_t byte2 = 0x90, uint8_t byte3 = 0xC0) {
    // 417 is the length for byte 2 = 0x90 without padding. Byte 3 picks the channel mode: 0xC0 is
    // mono, 0x40 joint stereo.
    Bytes f(417, 0);
    f[0] = 0xFF;
    f[1] = 0xFB;
    f[2] = byte2;
    f[3] = byte3;
    return f;
}

Bytes Concat (std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes & p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

unsigned s_imdctCalls;
// The real kernels, which the counting wrappers call. They must be set before the wrappers go into
// g_kernels.
IMp3::Imdct36Fn s_imdct36;
IMp3::Imdct12Fn s_imdct12;
void CountImdct36 (const float in[18], float overlap[18], float * out, const float win[36]) {
    ++s_imdctCalls;
    s_imdct36(in, overlap, out, win);
}
void CountImdct12 (const float in[18], float overlap[18], float * out) {
    ++s_imdctCalls;
    s_imdct12(in, overlap, out);
}

struct EdgeCase {
    const char *          what;
    std::function<void()> check;
};

const EdgeCase s_edges[] = {
    { "frame bytes by rate and channels", [] {
        // 1152 samples * 2 channels * 2 bytes = 4608. Below 32000 Hz a frame has 576 samples, so
        // 31999 Hz in stereo gives 2304 while 32000 Hz still counts as MPEG-1.
        EXPECT_EQ(Mp3GetFrameBytes(44100, 2, 2), 4608u);
        EXPECT_EQ(Mp3GetFrameBytes(22050, 1, 2), 1152u);
        EXPECT_EQ(Mp3GetFrameBytes(32000, 1, 2), 2304u);
        EXPECT_EQ(Mp3GetFrameBytes(31999, 2, 2), 2304u);
    } },
    { "a sound file's 11-byte header is skipped", [] {
        const Bytes mp3 = Load("m1_44k_joint_128");
        // After the three letters come two little-endian 32-bit skips, 0x0451 = 1105 and 0x01F4 =
        // 500. The decoder passes over them without applying them, so the output equals that of
        // the bare frames.
        const Bytes header = { 'A', 'M', 'P', 0x51, 0x04, 0, 0, 0xF4, 0x01, 0, 0 };
        EXPECT_EQ(Decode(Concat({ header, mp3 })), Decode(mp3));
    } },
    { "a header must end within the first 4097 bytes a search reads", [] {
        const Bytes frames = Concat({ SilentFrame(), SilentFrame() });   // mono
        // 4093 zero bytes and the 4-byte header end exactly at byte 4097. One more zero puts the
        // header's last byte out of reach, and the open fails.
        EXPECT_EQ(Decode(Concat({ Bytes(4093, 0), frames })).size(), 2u * 1152);
        int last = 1;
        EXPECT_TRUE(Decode(Concat({ Bytes(4094, 0), frames }), &last).empty());
        // 834 is two frames of 417 bytes. The temporary buffer lasts only until the end of this
        // statement, which is enough because the failed open is not followed by a decode.
        EXPECT_EQ(Mp3Open(&s_stream, Concat({ Bytes(4094, 0), frames }).data(), 4094 + 834, nullptr), 0);
        EXPECT_EQ(Mp3Open(&s_stream, frames.data(), 3, nullptr), 0);
    } },
    { "an MPEG-2 frame gives 576 samples, an MPEG-1 frame 1152", [] {
        unsigned frames = 0;
        size_t samples = Decode(Load("m2_22k_mono_8"), nullptr, &frames).size();
        EXPECT_GT(frames, 0u);
        EXPECT_EQ(samples, frames * 576u);
        samples = Decode(Load("m1_44k_joint_128"), nullptr, &frames).size();
        // The count is of single values, so a stereo frame gives 1152 for each of its two
        // channels.
        EXPECT_EQ(samples, frames * 1152u * 2);
    } },
    { "MPEG-2.5 at 8000 Hz opens with its format", [] {
        const Bytes mp3 = Load("m25_8k_mono_8");
        WAVEFORMATEX format;
        // A fill other than zero shows any field that Mp3Open leaves unwritten, cbSize above all,
        // which must come out as 0.
        memset(&format, 0xCC, sizeof(format));
        ASSERT_EQ(Mp3Open(&s_stream, mp3.data(), (unsigned)mp3.size(), &format), 1);
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(format.nChannels, 1);
        EXPECT_EQ(format.nSamplesPerSec, 8000u);
        EXPECT_EQ(format.nAvgBytesPerSec, 16000u);
        EXPECT_EQ(format.nBlockAlign, 2);
        EXPECT_EQ(format.wBitsPerSample, 16);
        EXPECT_EQ(format.cbSize, 0);
    } },
    { "changed CRC bytes decode the same", [] {
        const Bytes mp3 = Load("m1_44k_stereo_320_crc");
        // A clear protection bit means that a 16-bit CRC follows the 4-byte header, at offsets 4
        // and 5 of each frame.
        ASSERT_EQ(mp3[1] & 1, 0);                     // protected
        Bytes changed = mp3;
        for (size_t at : FrameOffsets(mp3)) {
            if (at + 6 <= changed.size()) {
                changed[at + 4] ^= 0x5A;
                changed[at + 5] ^= 0xC3;
            }
        }
        // Without this the comparison below could pass on two equal inputs.
        ASSERT_NE(changed, mp3);
        EXPECT_EQ(Decode(changed), Decode(mp3));
    } },
    { "version bits 01 read as MPEG-1", [] {
        const Bytes mp3 = Load("m1_44k_joint_128");
        Bytes reserved = mp3;
        for (size_t at : FrameOffsets(mp3))
            reserved[at + 1] &= ~0x10;                // version bits 11 -> 01
        EXPECT_EQ(Decode(reserved), Decode(mp3));
    } },
    { "false synchronisations are passed over", [] {
        const Bytes mp3 = Load("m1_44k_joint_128");
        const std::vector<size_t> at = FrameOffsets(mp3);
        ASSERT_GT(at.size(), 6u);
        // The cut falls on a frame boundary, after three whole frames, so the decoder has output
        // and a filled reservoir when it meets the bad bytes.
        const Bytes head(mp3.begin(), mp3.begin() + at[3]);
        const Bytes tail(mp3.begin() + at[3], mp3.end());
        // The first four are bare headers with one unusable field each. The last is a whole, valid
        // frame that must be refused only because its frequency differs from the stream's. Equal
        // output also shows that the frames after the insertion still find their earlier main
        // data.
        const Bytes bad[] = {
            { 0xFF, 0xFB, 0xF0, 0x40 },               // bit-rate index 15
            { 0xFF, 0xFB, 0x9C, 0x40 },               // sampling-frequency index 3
            { 0xFF, 0xFF, 0x90, 0x40 },               // Layer I
            { 0xFF, 0xFD, 0x90, 0x40 },               // Layer II
            SilentFrame(0x94),                         // 48000 Hz after 44100 Hz
        };
        const std::vector<int16_t> plain = Decode(mp3);
        for (const Bytes & b : bad)
            EXPECT_EQ(Decode(Concat({ head, b, tail })), plain) << "bytes " << std::hex << (int)b[1] << " " << (int)b[2];
    } },
    { "silence runs no IMDCT", [] {
        Bytes frames;
        for (unsigned i = 0; i < 5; ++i)
            frames = Concat({ frames, SilentFrame(0x90, 0x40) });
        // Saved first, because the wrappers call through these pointers as soon as they are
        // installed.
        s_imdct36 = IMp3::g_kernels.imdct36;
        s_imdct12 = IMp3::g_kernels.imdct12;
        IMp3::g_kernels.imdct36 = CountImdct36;
        IMp3::g_kernels.imdct12 = CountImdct12;
        s_imdctCalls = 0;
        const std::vector<int16_t> pcm = Decode(frames);
        const unsigned silentCalls = s_imdctCalls;
        // A control: a file with sound must raise the count, otherwise a count of zero for silence
        // could just mean that the wrappers were not in use.
        Decode(Load("m1_44k_joint_128"));
        const unsigned soundCalls = s_imdctCalls - silentCalls;
        // Put back before the checks, so that later cases run on the real kernels.
        IMp3::g_kernels.imdct36 = s_imdct36;
        IMp3::g_kernels.imdct12 = s_imdct12;
        EXPECT_EQ(pcm, std::vector<int16_t>(5 * 2304, 0));
        EXPECT_EQ(silentCalls, 0u);
        EXPECT_GT(soundCalls, 0u);
    } },
    { "overshoot saturates rather than wraps", [] {
        const corpus::Entry e{ "m1_48k_joint_192", 2, 48000 };
        const std::vector<int16_t> pcm = Decode(corpus::Mp3(e));
        const std::vector<float> ref = corpus::Reference(e);
        ASSERT_EQ(pcm.size(), ref.size());
        unsigned high = 0, low = 0;
        for (size_t i = 0; i < pcm.size(); ++i) {
            // The reference is float and may exceed the 16-bit range. A wrapped 32768 would come
            // out as -32768, the opposite extreme.
            if (ref[i] >= 32767.0f) {
                ++high;
                EXPECT_EQ(pcm[i], 32767) << i;
            } else if (ref[i] <= -32768.0f) {
                ++low;
                EXPECT_EQ(pcm[i], -32768) << i;
            }
        }
        // Makes sure the file really overshoots in both directions, so the loop has tested
        // something.
        EXPECT_GT(high, 100u);
        EXPECT_GT(low, 100u);
    } },
    { "a destination too small gives -2 and loses that frame only", [] {
        const Bytes mp3 = Load("m1_44k_joint_128");
        const std::vector<int16_t> all = Decode(mp3);
        ASSERT_EQ(Mp3Open(&s_stream, mp3.data(), (unsigned)mp3.size(), nullptr), 1);
        std::vector<int16_t> out(2304 * 2);
        void * dst = out.data();
        // Less than the 4608 bytes of a stereo frame. The failed call must leave both the pointer
        // and the count as they were.
        unsigned left = 4000;
        EXPECT_EQ(Mp3Decode(&s_stream, &dst, &left), -2);
        EXPECT_EQ(left, 4000u);
        EXPECT_EQ(dst, (void *)out.data());
        // Now exactly one frame fits, and it is the second: the first was used up by the failed
        // call. Hence the comparison starts 2304 values into the full decode.
        left = 4608;
        EXPECT_EQ(Mp3Decode(&s_stream, &dst, &left), 1);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(dst, (void *)(out.data() + 2304));
        // The second frame decodes as it would have (the reservoir and filter state went on).
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2304, all.begin() + 2304));
    } },
    { "after the last frame 0; reopening decodes identically", [] {
        const Bytes mp3 = Load("m2_24k_joint_vbr");
        int last = 1;
        const std::vector<int16_t> first = Decode(mp3, &last);
        EXPECT_EQ(last, 0);
        int16_t spare[2304];
        void * dst = spare;
        // Room for a whole stereo frame, so the 0 below means the end of the data and not a lack
        // of space.
        unsigned left = sizeof(spare);
        EXPECT_EQ(Mp3Decode(&s_stream, &dst, &left), 0);
        // Runs on the same stream, so anything left over from the first pass would show as a
        // difference.
        EXPECT_EQ(Decode(mp3), first);
    } },
    { "a frame reaching back before the data gives no samples; the next goes on", [] {
        Bytes first = SilentFrame(0x90, 0xC0);
        // The nine bits are 0x32 and the top bit of the next byte: 001100100 = 100. No data
        // precedes the first frame, so those 100 bytes cannot be found.
        first[4] = 0x32;                              // main_data_begin 100 (mono: 9 bits)
        const Bytes frames = Concat({ first, SilentFrame(0x90, 0xC0) });
        ASSERT_EQ(Mp3Open(&s_stream, frames.data(), (unsigned)frames.size(), nullptr), 1);
        int16_t out[1152];
        void * dst = out;
        unsigned left = sizeof(out);
        // One call passes over the first frame and fills the buffer from the second; the next call
        // then finds the end.
        EXPECT_EQ(Mp3Decode(&s_stream, &dst, &left), 1);
        EXPECT_EQ(left, 0u);
        left = sizeof(out);
        EXPECT_EQ(Mp3Decode(&s_stream, &dst, &left), 0);
    } },
    { "a stream cut from a longer one plays from its first whole frame", [] {
        // mpg123 gives the frames that reach back before the cut as silence; here they
        // give nothing, and what follows agrees.
        const corpus::Entry cut{ "m1_44k_joint_128_cut", 2, 44100 };
        int last = 1;
        const std::vector<int16_t> got = Decode(corpus::Mp3(cut), &last);
        const std::vector<float> want = corpus::Reference(cut);
        EXPECT_EQ(last, 0);
        ASSERT_GT(got.size(), 0u);
        ASSERT_GT(want.size(), got.size());
        // The reference is longer by the frames that gave nothing here. That lead must be whole
        // stereo frames of 2304 values, all silent, and is removed before comparing.
        const size_t lead = want.size() - got.size();
        EXPECT_EQ(lead % 2304, 0u);
        EXPECT_TRUE(std::all_of(want.begin(), want.begin() + lead, [](float v) { return v == 0.0f; }));
        const corpus::Difference d = corpus::Compare(got, std::vector<float>(want.begin() + lead, want.end()));
        EXPECT_LE(d.maxAbs, 1.0) << "at sample " << d.worstAt;
    } },
    { "free format frames bring no main data and are silent", [] {
        Bytes frame = { 0xFF, 0xFB, 0x00, 0xC0, 0x00 };   // bit-rate index 0, mono, main_data_begin 0
        // Mono side information takes 17 bytes, of which the first is already there. The top bit
        // of 0x5A is 0, so main_data_begin stays 0.
        for (unsigned i = 1; i < 17; ++i)
            frame.push_back(0x5A);                    // side information with data to decode
        const Bytes frames = Concat({ frame, frame, frame });
        int last = 1;
        EXPECT_EQ(Decode(frames, &last), std::vector<int16_t>(3 * 1152, 0));
        EXPECT_EQ(last, 0);
    } },
};

} // namespace

TEST(Mp3Edges, Table) {
    Mp3Startup();
    for (const EdgeCase & c : s_edges) {
        SCOPED_TRACE(c.what);
        // A failed ASSERT returns only from the case's own function, so the remaining cases still
        // run.
        c.check();
    }
}

TEST(Mp3Edges, Misuse) {
    // Each case in its own process; the library is started only where the case needs it.
    EXPECT_EXIT({ Mp3Stream mp; Mp3Open(&mp, "", 0, nullptr); }, ::testing::ExitedWithCode(1), "s_mp3Started");
    // Must follow the check above, which expects the exit that comes from opening before startup.
    // The checks below need the library started to reach their argument checks.
    Mp3Startup();
    int16_t out[4];
    void * dst = out;
    unsigned left = sizeof(out);
    EXPECT_EXIT(Mp3Decode(nullptr, &dst, &left), ::testing::ExitedWithCode(1), "mp");
    EXPECT_EXIT(Mp3Decode(&s_stream, nullptr, &left), ::testing::ExitedWithCode(1), "dstPtr");
    EXPECT_EXIT(Mp3Decode(&s_stream, &dst, nullptr), ::testing::ExitedWithCode(1), "dstBytes");
    // The expected text is a regular expression, so the bars are escaped to match literally.
    EXPECT_EXIT(Mp3GetFrameBytes(44100, 3, 2), ::testing::ExitedWithCode(1), "channels==1 \\|\\| channels==2");
    EXPECT_EXIT(Mp3GetFrameBytes(44100, 2, 1), ::testing::ExitedWithCode(1), "bytesPerSample == 2");
}
