// The interface layer: start-up, the frame search with its header and side information,
// the bit reservoir, and the frame loop over the granule decoder.
#include <windows.h>
#include <mmreg.h>
#include <cstring>
#include "base/rtl/err.h"
#include "engine/sound/mp3/mp3local.h"

using namespace IMp3;

static bool s_mp3Started;

namespace {

const unsigned SEARCH_LIMIT        = 4096;   // bytes past the search start that may be read
const unsigned RESERVOIR_HIGH      = 8187;   // appending past this moves the upper half down
const unsigned RESERVOIR_MOVE      = 4096;
const unsigned LAYER_III           = 1;      // the layer bits of Layer III
const unsigned MODE_JOINT_STEREO   = 1;
const unsigned MODE_MONO           = 3;

// Bits per second by [MPEG-1 flag][bit-rate index]; index 15 is refused by the search.
const uint32_t s_bitrates[2][15] = {
    { 0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000 },
    { 0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000 },
};

// Hz by [2.5 flag][MPEG-1 flag][sampling-frequency index]. Version bits 01 (reserved)
// set both flags and read as MPEG-1.
const uint32_t s_frequencies[2][2][3] = {
    { { 22050, 24000, 16000 }, { 44100, 48000, 32000 } },
    { { 11025, 12000,  8000 }, { 44100, 48000, 32000 } },
};

// Most-significant-bit-first reader over the header buffer.
unsigned HeaderBits (Mp3Stream * mp, unsigned count) {
    unsigned value = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned pos = mp->m_headerBitPos++;
        value = value << 1 | ((mp->m_header[pos >> 3] >> (7 - (pos & 7))) & 1);
    }
    return value;
}

// Copies up to n bytes from the read position, never past the end of the source.
unsigned SourceRead (Mp3Stream * mp, void * dst, unsigned n) {
    const unsigned left = mp->m_dataBytes - mp->m_readPos;
    if (n > left)
        n = left;
    if (n)
        memcpy(dst, mp->m_data + mp->m_readPos, n);
    mp->m_readPos   += n;
    mp->m_streamPos += n;
    return n;
}

// Takes the header in `word` apart; false for a false synchronisation.
bool ParseHeader (Mp3Stream * mp, uint32_t word) {
    const int mpeg25    = !((word >> 20) & 1);
    const int mpeg1     = (word >> 19) & 1;
    const int layer     = (word >> 17) & 3;
    const int bitrate   = (word >> 12) & 15;
    const int frequency = (word >> 10) & 3;
    if (bitrate == 15 || frequency == 3 || layer != (int)LAYER_III)
        return false;
    if (mp->m_refSet && (mpeg1 != mp->m_refMpeg1 || mpeg25 != mp->m_refMpeg25 || frequency != mp->m_refFrequencyIndex))
        return false;

    mp->m_mpeg25         = mpeg25;
    mp->m_mpeg1          = mpeg1;
    mp->m_layer          = layer;
    mp->m_protection     = (word >> 16) & 1;
    mp->m_bitrateIndex   = bitrate;
    mp->m_frequencyIndex = frequency;
    mp->m_padding        = (word >> 9) & 1;
    mp->m_private        = (word >> 8) & 1;
    mp->m_mode           = (word >> 6) & 3;
    mp->m_modeExtension  = (word >> 4) & 3;
    mp->m_copyright      = (word >> 3) & 1;
    mp->m_original       = (word >> 2) & 1;
    mp->m_emphasis       = word & 3;

    if (!mp->m_refSet) {
        mp->m_refSet            = 1;
        mp->m_refMpeg1          = mpeg1;
        mp->m_refMpeg25         = mpeg25;
        mp->m_refLayer          = layer;
        mp->m_refProtection     = mp->m_protection;
        mp->m_refFrequencyIndex = frequency;
        mp->m_refMode           = mp->m_mode;
        mp->m_refCopyright      = mp->m_copyright;
        mp->m_refOriginal       = mp->m_original;
    }
    return true;
}

void ParseSideInfo (Mp3Stream * mp) {
    const bool mpeg1 = mp->m_mpeg1 != 0;
    mp->m_headerBitPos  = mp->m_headerBytes * 8;
    mp->m_mainDataBegin = HeaderBits(mp, mpeg1 ? 9 : 8);
    mp->m_privateBits   = HeaderBits(mp, mpeg1 ? (mp->m_channels == 1 ? 5 : 3) : mp->m_channels);
    for (unsigned ch = 0; ch < 2; ++ch)
        for (unsigned band = 0; band < 4; ++band)
            mp->m_scfsi[ch][band] = (mpeg1 && ch < mp->m_channels) ? HeaderBits(mp, 1) : 0;

    memset(mp->m_granule, 0, sizeof(mp->m_granule));
    for (unsigned gr = 0; gr < mp->m_granules; ++gr) {
        for (unsigned ch = 0; ch < mp->m_channels; ++ch) {
            Mp3GranuleInfo & gi = mp->m_granule[gr][ch];
            gi.part2_3_length        = HeaderBits(mp, 12);
            gi.big_values            = HeaderBits(mp, 9);
            gi.global_gain           = HeaderBits(mp, 8);
            gi.scalefac_compress     = HeaderBits(mp, mpeg1 ? 4 : 9);
            gi.window_switching_flag = HeaderBits(mp, 1);
            if (gi.window_switching_flag) {
                gi.block_type       = HeaderBits(mp, 2);
                gi.mixed_block_flag = HeaderBits(mp, 1);
                gi.table_select[0]  = HeaderBits(mp, 5);
                gi.table_select[1]  = HeaderBits(mp, 5);
                for (unsigned w = 0; w < 3; ++w)
                    gi.subblock_gain[w] = HeaderBits(mp, 3);
            } else {
                for (unsigned r = 0; r < 3; ++r)
                    gi.table_select[r] = HeaderBits(mp, 5);
                gi.region0_count = HeaderBits(mp, 4);
                gi.region1_count = HeaderBits(mp, 3);
            }
            gi.preflag            = mpeg1 ? HeaderBits(mp, 1) : 0;
            gi.scalefac_scale     = HeaderBits(mp, 1);
            gi.count1table_select = HeaderBits(mp, 1);
        }
    }
}

// Finds the next frame from the search start and reads its header, CRC and side
// information. False when the source ends or the search limit is passed first.
bool FindFrame (Mp3Stream * mp) {
    mp->m_readPos = mp->m_nextSearch;
    const unsigned start = mp->m_streamPos;
    uint32_t window = 0;
    for (;;) {
        if (mp->m_streamPos - start > SEARCH_LIMIT)
            return false;
        uint8_t byte;
        if (!SourceRead(mp, &byte, 1))
            return false;
        window = window << 8 | byte;
        if (mp->m_streamPos - start < 4 || (window >> 21) != 0x7FF)
            continue;
        if (ParseHeader(mp, window))
            break;
    }

    mp->m_header[0] = (uint8_t)(window >> 24);
    mp->m_header[1] = (uint8_t)(window >> 16);
    mp->m_header[2] = (uint8_t)(window >> 8);
    mp->m_header[3] = (uint8_t)window;
    mp->m_headerBytes = 4;
    // The CRC is not checked: a damaged frame decodes as whatever it holds.
    if (!mp->m_protection) {
        if (SourceRead(mp, mp->m_header + 4, 2) != 2)
            return false;
        mp->m_headerBytes = 6;
    }

    mp->m_channels = mp->m_mode == (int)MODE_MONO ? 1 : 2;
    mp->m_granules = mp->m_mpeg1 ? 2 : 1;
    mp->m_sideBytes = mp->m_mpeg1 ? (mp->m_channels == 1 ? 17 : 32) : (mp->m_channels == 1 ? 9 : 17);
    if (SourceRead(mp, mp->m_header + mp->m_headerBytes, mp->m_sideBytes) != mp->m_sideBytes)
        return false;
    ParseSideInfo(mp);

    mp->m_bitrate    = s_bitrates[mp->m_mpeg1][mp->m_bitrateIndex];
    mp->m_frequency  = s_frequencies[mp->m_mpeg25][mp->m_mpeg1][mp->m_frequencyIndex];
    mp->m_frameBytes = mp->m_bitrate * (mp->m_mpeg1 ? 144 : 72) / mp->m_frequency;
    const int main = (int)mp->m_frameBytes + mp->m_padding - (int)mp->m_sideBytes - (int)mp->m_headerBytes;
    mp->m_mainBytes = main > 0 ? (unsigned)main : 0;
    return true;
}

// Whether the main data of the stream's first frame, at `main`, begin with the tag that
// encoders write in a frame of their own ahead of the audio ("Xing" for variable rates,
// "Info" for constant ones). Such a frame holds no audio: played, it is a gap of silence.
bool IsTagFrame (const Mp3Stream * mp, const uint8_t * main, unsigned bytes) {
    if (mp->m_frames || bytes < 4)
        return false;
    return !memcmp(main, "Xing", 4) || !memcmp(main, "Info", 4);
}

// Decodes the frame that FindFrame read. False when it gives no samples: a tag frame, or
// one whose main data reach back before the data received.
bool DecodeFrame (Mp3Stream * mp) {
    mp->m_pcmProduced = 0;
    mp->m_pcmCopied   = 0;

    if (mp->m_reservoirFill + mp->m_mainBytes > RESERVOIR_HIGH) {
        // A frame's main data are at most 1441 bytes, so the fill is past the half here.
        ASSERT(mp->m_reservoirFill >= RESERVOIR_MOVE);
        memmove(mp->m_reservoir, mp->m_reservoir + RESERVOIR_MOVE, RESERVOIR_MOVE);
        mp->m_reservoirFill -= RESERVOIR_MOVE;
        mp->m_reservoirBitPos = mp->m_reservoirBitPos >= RESERVOIR_MOVE * 8 ? mp->m_reservoirBitPos - RESERVOIR_MOVE * 8 : 0;
    }
    const unsigned oldFill = mp->m_reservoirFill;
    const unsigned got = SourceRead(mp, mp->m_reservoir + oldFill, mp->m_mainBytes);
    memset(mp->m_reservoir + oldFill + got, 0, mp->m_mainBytes - got);
    mp->m_nextSearch = mp->m_readPos;
    if (IsTagFrame(mp, mp->m_reservoir + oldFill, got)) {
        ++mp->m_frames;
        return false;                      // its bytes are no main data of any frame
    }
    mp->m_reservoirFill = oldFill + mp->m_mainBytes;
    ++mp->m_frames;

    if (mp->m_mainDataBegin > oldFill)
        return false;                      // reaches back before the data received
    mp->m_reservoirBitPos = (oldFill - mp->m_mainDataBegin) * 8;

    const unsigned granuleBytes = 576 * 2 * mp->m_channels;
    for (unsigned gr = 0; gr < mp->m_granules; ++gr)
        DecodeGranule(mp, gr, (int16_t *)((uint8_t *)mp->m_pcm + gr * granuleBytes));
    mp->m_pcmProduced = mp->m_granules * granuleBytes;
    return true;
}

} // namespace

//===========================================================================
// Exports
//===========================================================================
unsigned IMp3::BandRow (const Mp3Stream * mp) {
    if (mp->m_mpeg1)
        return 3 + mp->m_frequencyIndex;
    return (mp->m_mpeg25 ? 6 : 0) + mp->m_frequencyIndex;
}

void Mp3Startup () {
    if (s_mp3Started)
        return;
    g_tables.cpuFlags = CpuDetect();
    BuildTables();
    SelectKernels(g_tables.cpuFlags);
    s_mp3Started = true;
}

int Mp3Shutdown () {
    ASSERT(s_mp3Started);
    FreeTables();
    return 1;
}

int Mp3Open (Mp3Stream * mp, const void * data, unsigned bytes, WAVEFORMATEX * format) {
    ASSERT(s_mp3Started);
    ASSERT(mp);
    ASSERT(data || !bytes);
    memset(mp, 0, sizeof(*mp));
    mp->m_history   = (float *)(((uintptr_t)mp->m_historyArea + 15) & ~(uintptr_t)15);
    mp->m_pcm       = (int16_t *)(((uintptr_t)mp->m_pcmArea + 15) & ~(uintptr_t)15);
    mp->m_data      = (const uint8_t *)data;
    mp->m_dataBytes = bytes;

    if (!FindFrame(mp))
        return 0;
    if (format) {
        format->wFormatTag      = WAVE_FORMAT_PCM;
        format->nChannels       = (WORD)mp->m_channels;
        format->nSamplesPerSec  = mp->m_frequency;
        format->nAvgBytesPerSec = mp->m_channels * mp->m_frequency * 2;
        format->nBlockAlign     = (WORD)(mp->m_channels * 2);
        format->wBitsPerSample  = 16;
        format->cbSize          = 0;
    }
    // Decoding starts over at the first byte; the reference header stays.
    mp->m_readPos    = 0;
    mp->m_streamPos  = 0;
    mp->m_nextSearch = 0;
    return 1;
}

int Mp3Decode (Mp3Stream * mp, void ** dstPtr, unsigned * dstBytes) {
    ASSERT(s_mp3Started);
    ASSERT(mp);
    ASSERT(dstPtr);
    ASSERT(dstBytes);
    ASSERT(*dstPtr || !*dstBytes);
    if (!mp->m_pcm)
        return 0;
    // A frame that gives no samples is passed over: only the end of the data ends the
    // stream. Each pass takes at least a header from the source, so this ends.
    do {
        if (!FindFrame(mp))
            return 0;
    } while (!DecodeFrame(mp));
    if (mp->m_pcmProduced > *dstBytes)
        return -2;
    memcpy(*dstPtr, mp->m_pcm, mp->m_pcmProduced);
    *dstPtr    = (uint8_t *)*dstPtr + mp->m_pcmProduced;
    *dstBytes -= mp->m_pcmProduced;
    mp->m_pcmCopied = mp->m_pcmProduced;
    return 1;
}

unsigned Mp3GetFrameBytes (unsigned samplesPerSec, unsigned channels, unsigned bytesPerSample) {
    ASSERT(s_mp3Started);
    ASSERT(channels==1 || channels==2);
    ASSERT(bytesPerSample == 2);
    return (samplesPerSec < 32000 ? 576 : 1152) * channels * bytesPerSample;
}
