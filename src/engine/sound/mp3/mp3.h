// MPEG audio Layer III decoder: MPEG-1, MPEG-2 and MPEG-2.5 data lying whole in memory,
// turned into interleaved 16-bit PCM one frame per call. Layers I and II are refused.
//
// Mp3Startup builds the process-wide tables once, before any other call; afterwards they
// are only read, so streams may decode on any threads without a lock. A stream is used
// by one thread at a time. It allocates nothing: the caller provides the Mp3Stream record,
// which Mp3Open clears and fills and which must not be copied or moved while in use (it
// points into itself). A stream has no close.
//
// Sound files are downloaded data: whatever the bytes hold, nothing is read outside the
// source, the stream record or the tables, and nothing is written past the destination.
// A granule whose Huffman data run past its length or off a code table keeps the lines
// decoded up to there (the others are zero); free-format frames bring no main data and
// are silent. A frame whose main data reach back before the data received (a stream cut
// from a longer one) gives no samples, nor does the tag frame that encoders write first;
// decoding goes on with the next frame.
#pragma once
#include <cstdint>

struct tWAVEFORMATEX;
typedef struct tWAVEFORMATEX WAVEFORMATEX;

const unsigned MP3_RESERVOIR_BYTES = 8192;   // main data kept for main_data_begin to reach back into
const unsigned MP3_RESERVOIR_SLACK = 4;      // the 32-bit bit reader may look past the last byte
const unsigned MP3_PCM_BYTES       = 32768;  // one frame fills at most 4608
const unsigned MP3_HISTORY_FLOATS  = 272;    // synthesis history of one half of one channel: 17 x 16
const unsigned MP3_SIDE_BYTES_MAX  = 32;

// Side information of one granule of one channel, as read from the frame.
struct Mp3GranuleInfo {
    uint32_t part2_3_length;
    uint32_t big_values;
    uint32_t global_gain;
    uint32_t scalefac_compress;
    uint32_t window_switching_flag;
    uint32_t block_type;
    uint32_t mixed_block_flag;
    uint32_t table_select[3];
    uint32_t subblock_gain[3];
    uint32_t region0_count;
    uint32_t region1_count;
    uint32_t preflag;
    uint32_t scalefac_scale;
    uint32_t count1table_select;
};

// The state of one open stream. Private to the decoder: callers only provide the memory.
struct Mp3Stream {
    float *         m_history;                   // [channel][half][17][16] in m_historyArea, 16-byte aligned
    float           m_overlap[2][32][18];        // second half of the last IMDCT of each subband
    uint32_t        m_ringRow[2];                // newest row (0 .. 15) of each channel's history
    uint32_t        m_ringHalf[2];               // half (0 or 1) the newest row was written to

    const uint8_t * m_data;                      // the source
    uint32_t        m_dataBytes;
    uint32_t        m_readPos;
    uint32_t        m_streamPos;                 // bytes taken from the source so far

    uint8_t         m_reservoir[MP3_RESERVOIR_BYTES + MP3_RESERVOIR_SLACK];
    uint32_t        m_reservoirFill;             // bytes
    uint32_t        m_reservoirBitPos;

    uint8_t         m_header[4 + 2 + MP3_SIDE_BYTES_MAX]; // header, CRC when present, side information
    uint32_t        m_headerBitPos;
    uint32_t        m_headerBytes;               // 4 or 6
    uint32_t        m_sideBytes;                 // 9, 17 or 32

    int16_t *       m_pcm;                       // MP3_PCM_BYTES in m_pcmArea, 16-byte aligned
    uint32_t        m_pcmProduced;               // bytes produced by the current frame
    uint32_t        m_pcmCopied;                 // bytes of it copied out

    // Header fields of the current frame.
    int32_t         m_mpeg25;
    int32_t         m_mpeg1;
    int32_t         m_layer;
    int32_t         m_protection;
    int32_t         m_bitrateIndex;
    int32_t         m_frequencyIndex;
    int32_t         m_padding;
    int32_t         m_private;
    int32_t         m_mode;
    int32_t         m_modeExtension;
    int32_t         m_copyright;
    int32_t         m_original;
    int32_t         m_emphasis;

    // The first valid frame's header; later frames must agree with it.
    int32_t         m_refSet;
    int32_t         m_refMpeg1;
    int32_t         m_refMpeg25;
    int32_t         m_refLayer;
    int32_t         m_refProtection;
    int32_t         m_refFrequencyIndex;
    int32_t         m_refMode;
    int32_t         m_refCopyright;
    int32_t         m_refOriginal;

    // Side information.
    uint32_t        m_mainDataBegin;
    uint32_t        m_privateBits;
    uint32_t        m_scfsi[2][4];
    Mp3GranuleInfo  m_granule[2][2];             // [granule][channel]

    // Scale factors: 22 long-block bands and a zero entry; 3 windows x 12 short bands and
    // a zero entry. Kept per granule so that granule 1 can reuse granule 0's (scfsi).
    uint8_t         m_scaleLong[2][2][23];       // [granule][channel][band]
    uint8_t         m_scaleShort[2][2][3][13];   // [granule][channel][window][band]
    uint8_t         m_isIllegalLong[23];         // MPEG-2 intensity positions that mean "not intensity"
    uint8_t         m_isIllegalShort[13];

    // Values of the current frame.
    uint32_t        m_frameBytes;
    uint32_t        m_bitrate;
    uint32_t        m_frequency;
    uint32_t        m_mainBytes;
    uint32_t        m_channels;
    uint32_t        m_granules;
    uint32_t        m_lines[2];                  // decoded lines of the current granule
    uint32_t        m_zeroLines[2];              // lines after them, all zero

    uint32_t        m_nextSearch;                // where the next frame search begins
    uint32_t        m_frames;                    // frames found since the stream was opened

    uint8_t         m_historyArea[2 * 2 * MP3_HISTORY_FLOATS * sizeof(float) + 15];
    uint8_t         m_pcmArea[MP3_PCM_BYTES + 15];
};

// Once per process, before any other call; a second call returns at once.
// Not thread-safe against itself: call it before the threads that decode start.
void Mp3Startup ();

// Frees the tables that start-up allocated (at process exit); returns 1. The library
// stays started: nothing may decode afterwards.
int Mp3Shutdown ();

// Clears the stream, takes `bytes` of `data` as its source (kept by pointer: it must
// outlive the stream's use) and looks for the first frame. 0 when there is none, else 1;
// with a format record, fills it from that frame (16-bit PCM). The next Mp3Decode
// starts at the start of the data; opening again restarts the stream.
int Mp3Open (Mp3Stream * mp, const void * data, unsigned bytes, WAVEFORMATEX * format);

// Decodes the next frame. 1: its PCM was copied to *dstPtr, which advances, and *dstBytes
// went down by the same count. -2: fewer than the frame's bytes were left; nothing was
// copied and that frame is lost (the next call goes on with the following one).
// 0: no further frame gives samples; the caller treats 0 as the end of the stream.
int Mp3Decode (Mp3Stream * mp, void ** dstPtr, unsigned * dstBytes);

// PCM bytes of one frame: (rate < 32000 ? 576 : 1152) x channels x bytes per sample.
// Channels must be 1 or 2, bytes per sample 2.
unsigned Mp3GetFrameBytes (unsigned samplesPerSec, unsigned channels, unsigned bytesPerSample);
