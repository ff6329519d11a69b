// Private to the decoder (and its tests): process-wide tables, the Huffman code
// tables, the per-processor kernels and the granule decoder.
#pragma once
#include <cstdint>
#include "engine/sound/mp3/mp3.h"

namespace IMp3 {

//===========================================================================
// Huffman tables
//===========================================================================
const unsigned HUFF_TABLES      = 34;      // big-value tables 0 .. 31, count1 tables A (32) and B (33)
const unsigned HUFF_COUNT1_A    = 32;
const unsigned HUFF_COUNT1_B    = 33;
const unsigned HUFF_TREE_NODES  = 512;
const uint16_t HUFF_NONE        = 0xFFFF;  // an inner node's x and y; a branch no code uses
const unsigned HUFF_FIRST_BITS  = 8;

struct HuffNode {
    uint16_t child[2];
    uint16_t x;
    uint16_t y;
};

struct HuffFirst {
    uint8_t value;                         // x | y << 4 (count1 tables: the four values as bits v w x y)
    uint8_t length;                        // 1 .. 8; above 8: walk the tree; 0: no code begins so
};

struct HuffTable {
    const HuffNode *  tree;                // null: no codes, every pair is (0, 0)
    const HuffFirst * first;               // 256 entries
    unsigned          linbits;
};

// The compact code records of one table: {x, y, length, code low, code high} until the
// byte HUFF_RECORDS_END stands where an x would. For a length n up to 16 the path is bits
// 0 .. n-1 of the code; above 16 it is n - 16 zero bits, then bits 0 .. 15.
const uint8_t HUFF_RECORDS_END = 'd';
const uint8_t * HuffRecords (unsigned table);

//===========================================================================
// Kernels
//===========================================================================
// Processor flags kept from the detection.
const unsigned CPU_3DNOW = 1;
const unsigned CPU_SSE   = 2;

// The flags that the detection rule keeps from what the identification instruction
// reported: `hasCpuid` (the identification flag could be toggled), function 1's feature
// word, the highest extended function and function 0x80000001's feature word.
unsigned CpuFlagsFromId (bool hasCpuid, uint32_t features, uint32_t extMax, uint32_t extFeatures);
unsigned CpuDetect ();

enum EKernel { KERNEL_X87, KERNEL_3DNOW, KERNEL_SSE };

// Which variant of each kernel the rule picks for the flags.
struct KernelChoice {
    EKernel imdct36;
    EKernel imdct12;
    EKernel dct32;
    EKernel window;
};
KernelChoice ChooseKernels (unsigned cpuFlags);

// 36-point IMDCT of 18 lines, windowed with `win` (36 floats), overlap-added; writes the
// 18 time samples to out[0], out[32], .. (the slot-major subband samples of the synthesis).
typedef void (* Imdct36Fn) (const float in[18], float overlap[18], float * out, const float win[36]);
// The three 12-point IMDCTs of a short block (lines 3k + window), windowed, overlap-added.
typedef void (* Imdct12Fn) (const float in[18], float overlap[18], float * out);
// 32 subband samples into the newest row: `lo` and `hi` point at that row in the two
// halves of the channel's history, entry e at [e * 16].
typedef void (* Dct32Fn) (const float in[32], float * lo, float * hi);
// One time slot of 32 samples from one half of the history (newest row `row`), rounded,
// saturated and written to out[0], out[step], ...
typedef void (* WindowFn) (const float * half, unsigned row, int16_t * out, unsigned step);

struct Kernels {
    Imdct36Fn imdct36;
    Imdct12Fn imdct12;
    Dct32Fn   dct32;
    WindowFn  window;
};

// The kernels in use. Set by start-up from the detected flags; tests and benchmarks may
// select others (or wrap them) while no stream decodes.
extern Kernels g_kernels;
void SelectKernels (unsigned cpuFlags);
bool SseWindowBuilt ();

void Imdct36X87 (const float in[18], float overlap[18], float * out, const float win[36]);
void Imdct12X87 (const float in[18], float overlap[18], float * out);
void Dct32X87 (const float in[32], float * lo, float * hi);
void WindowX87 (const float * half, unsigned row, int16_t * out, unsigned step);
void WindowSse (const float * half, unsigned row, int16_t * out, unsigned step);

//===========================================================================
// Tables built by start-up
//===========================================================================
const unsigned POW43_ENTRIES  = 8208;
const unsigned WINDOW_ROWS    = 17;
const unsigned BAND_ROWS      = 9;       // 22050, 24000, 16000, 44100, 48000, 32000, 11025, 12000, 8000

struct BandTable {
    uint16_t longBand[23];               // line boundaries, 0 .. 576
    uint16_t shortBand[14];              // per window, 0 .. 192
};

struct Tables {
    unsigned   cpuFlags;
    float *    window;                   // [17][32]: row j, entry q = D[j + 32 (q % 16)] x 16384
    float *    windowMirror;             // [17][32]: row j, entry q = (-1)^k D[j + 32 (15 - k)] x 16384, k = q % 16
    float      imdctWindow[4][36];       // by block type; type 2 is windowed inside the short IMDCT
    float *    pow43;                    // i^(4/3)
    float      gainHalf[256];            // 2^(-i/2)
    float      gainDouble[256];          // 2^(-2i)
    HuffTable  huff[HUFF_TABLES];
    uint8_t    windowArea[2 * WINDOW_ROWS * 32 * sizeof(float) + 15];
};
extern Tables g_tables;
extern const BandTable g_bands[BAND_ROWS];

void BuildTables ();
void BuildKernelTables ();
void FreeTables ();

//===========================================================================
// Granule decoding
//===========================================================================
// Decodes granule `gr` of the current frame from the reservoir, starting at the stream's
// reservoir bit position, into the PCM of that granule.
void DecodeGranule (Mp3Stream * mp, unsigned gr, int16_t * pcm);

// Row of the band tables for the current frame.
unsigned BandRow (const Mp3Stream * mp);

} // namespace IMp3
