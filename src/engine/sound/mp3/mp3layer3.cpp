// One granule of Layer III: scale factors, Huffman decoding, dequantisation, stereo
// processing, alias reduction, the hybrid filter bank and the polyphase synthesis.
//
// Every read of the main data goes through the bit reader below, which never looks
// outside the reservoir; every write is bounded by the 576 lines of a granule.
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "engine/sound/mp3/mp3local.h"

namespace IMp3 {

namespace {

// Turns the compressed bits of one granule into 576 samples per channel. DecodeGranule drives the
// work: for each channel the bit reader supplies scale factors and Huffman values, which are
// dequantised into floats. Stereo processing then combines the two finished spectra, HybridChannel
// converts lines into 18 slots of 32 subbands, and Synthesis turns the slots into interleaved
// 16-bit samples. The reservoir position, IMDCT overlap, synthesis history and first-granule scale
// factors live in the stream and carry over, so granules must be decoded in order. Everything else
// passes between the steps in a GranuleWork on the stack.
const unsigned LINES          = 576;
const unsigned SUBBANDS       = 32;
const unsigned SLOTS          = 18;
const unsigned BLOCK_SHORT    = 2;
const unsigned MODE_JOINT     = 1;
const uint16_t SIGN           = 0x4000;   // sign of a decoded value; the magnitude is in the low 14 bits
// Bounds the walk down a code tree, so that damaged data cannot keep DecodeValues in it.
const unsigned MAX_CODE_BITS  = 19;

// Added to the long-band scale factors when preflag is set, indexed by band; the 22 entries match
// the 22 bands DequantiseLong is asked for at most.
const uint8_t s_pretab[22] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0 };

// MPEG-1 scalefac_compress into the bit counts of the two band groups.
const uint8_t s_slen[2][16] = {
    { 0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4 },
    { 0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3 },
};

// MPEG-2 scale factors per partition by [form][block kind: long, short, mixed][partition];
// short counts are bands x 3 windows, the mixed ones begin with 6 long bands.
const uint8_t s_lsfBands[6][3][4] = {
    { {  6,  5, 5, 5 }, {  9,  9,  9, 9 }, { 6,  9,  9, 9 } },
    { {  6,  5, 7, 3 }, {  9,  9, 12, 6 }, { 6,  9, 12, 6 } },
    { { 11, 10, 0, 0 }, { 18, 18,  0, 0 }, { 15, 18, 0, 0 } },
    { {  7,  7, 7, 0 }, { 12, 12, 12, 0 }, { 6, 15, 12, 0 } },
    { {  6,  6, 6, 3 }, { 12,  9,  9, 6 }, { 6, 12,  9, 6 } },
    { {  8,  8, 5, 0 }, { 15, 12,  9, 0 }, { 6, 18,  9, 0 } },
};

// The standard's alias-reduction coefficients.
const float s_aliasC[8] = { -0.6f, -0.535f, -0.33f, -0.185f, -0.095f, -0.041f, -0.0142f, -0.0037f };

//===========================================================================
// Bit reader over the reservoir
//===========================================================================
class CBits {
public:
    // The reader borrows the data, which must outlive it and stay readable for four bytes from
    // offset MP3_RESERVOIR_BYTES, the furthest place Peek loads from.
    CBits (const uint8_t * data, unsigned pos) : m_data(data), m_pos(pos) { }

    // The next 32 bits from the position, first bit highest; at least 25 are real.
    // Positions past the reservoir read its last bytes: only damaged data get there.
    uint32_t Peek () const {
        // The byte holding the position comes first and the shift below drops its used bits.
        // Position 13 loads from byte 1 and shifts by 5, which leaves 27 real bits and zeros
        // beneath them.
        unsigned at = m_pos >> 3;
        if (at > MP3_RESERVOIR_BYTES)
            at = MP3_RESERVOIR_BYTES;
        const uint8_t * p = m_data + at;
        const uint32_t word = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        return word << (m_pos & 7);
    }
    unsigned Get (unsigned count) {                 // count 0 .. 24
        // Without this exit a zero count would shift a 32-bit value by 32, which is undefined.
        // Zero widths are normal here: many scale factor groups have no bits.
        if (!count)
            return 0;
        const unsigned value = Peek() >> (32 - count);
        m_pos += count;
        return value;
    }
    unsigned Bit () { return Get(1); }
    void     Skip (unsigned count) { m_pos += count; }
    unsigned Pos () const { return m_pos; }
    // Sets the position regardless of what was read, which lets DecodeGranule drop unread bits or
    // step back after an overrun.
    void     Seek (unsigned pos) { m_pos = pos; }

private:
    const uint8_t * m_data;
    unsigned        m_pos;
};

// Scratch for one granule, not initialised on creation: DecodeGranule clears or fills each part
// before a later step reads it. The first index of the two-dimensional arrays is the channel.
struct GranuleWork {
    uint16_t values[2][LINES];               // decoded values, magnitude and SIGN
    float    xr[2][LINES];                   // dequantised lines, natural order
    float    reordered[LINES];               // short-block lines in subband order
    float    subbands[2][SLOTS * SUBBANDS];  // [slot][subband] input of the synthesis
    unsigned lastNonZero[2];                 // one past the last non-zero value
};

// The block type counts only together with the switching flag, so both are tested here and callers
// should not compare block_type alone.
bool IsShort (const Mp3GranuleInfo & gi) {
    return gi.window_switching_flag && gi.block_type == BLOCK_SHORT;
}

// Lines below this are long-block lines in a mixed block.
unsigned MixedSwitchLine (const Mp3Stream * mp, const BandTable & bands) {
    // The long part of a mixed block has 8 scale factor bands in MPEG-1 and 6 in MPEG-2; the short
    // part begins at short band 3 in both.
    return mp->m_mpeg1 ? bands.longBand[8] : bands.longBand[6];
}

//===========================================================================
// Scale factors
//===========================================================================
void ReadScalesMpeg1 (Mp3Stream * mp, CBits & bits, unsigned gr, unsigned ch) {
    // Fills both scale factor arrays of the channel, zeroing the kind the block does not use, so
    // nothing from an earlier frame survives.
    const Mp3GranuleInfo & gi = mp->m_granule[gr][ch];
    uint8_t * sl = mp->m_scaleLong[gr][ch];
    uint8_t (* ss)[13] = mp->m_scaleShort[gr][ch];
    const unsigned slen1 = s_slen[0][gi.scalefac_compress];
    const unsigned slen2 = s_slen[1][gi.scalefac_compress];

    if (IsShort(gi)) {
        memset(sl, 0, 23);
        memset(ss, 0, 3 * 13);
        unsigned sfb = 0;
        if (gi.mixed_block_flag) {
            for (; sfb < 8; ++sfb)
                sl[sfb] = (uint8_t)bits.Get(slen1);
            // The 8 long bands stand in for short bands 0 to 2, so the short factors resume at
            // band 3.
            sfb = 3;
        }
        // Bands 0 to 5 use the first width and 6 to 11 the second. For scalefac_compress 8 the
        // widths are 2 and 1, so a pure short block takes 18 * 2 + 18 * 1 = 54 bits. Band 12 has
        // no factor and keeps the zero from the clearing.
        for (; sfb < 12; ++sfb)
            for (unsigned w = 0; w < 3; ++w)
                ss[w][sfb] = (uint8_t)bits.Get(sfb < 6 ? slen1 : slen2);
        return;
    }

    memset(ss, 0, 3 * 13);
    static const uint8_t s_groupStart[5] = { 0, 6, 11, 16, 21 };
    for (unsigned group = 0; group < 4; ++group) {
        const unsigned slen = group < 2 ? slen1 : slen2;
        for (unsigned sfb = s_groupStart[group]; sfb < s_groupStart[group + 1]; ++sfb) {
            // A shared group takes no bits from the stream: its factors come from granule 0 of the
            // same channel, which must therefore have been read already. If that granule was
            // short, its long factors are zeros.
            if (gr == 1 && mp->m_scfsi[ch][group])
                sl[sfb] = mp->m_scaleLong[0][ch][sfb];
            else
                sl[sfb] = (uint8_t)bits.Get(slen);
        }
    }
    // The bits cover bands 0 to 20 only; the entries above them must still be defined, as
    // dequantisation reads band 21.
    sl[21] = sl[22] = 0;
}

void ReadScalesMpeg2 (Mp3Stream * mp, CBits & bits, unsigned gr, unsigned ch) {
    // Not const, because one range of scalefac_compress switches preflag on for the dequantisation
    // that follows.
    Mp3GranuleInfo & gi = mp->m_granule[gr][ch];
    uint8_t * sl = mp->m_scaleLong[gr][ch];
    uint8_t (* ss)[13] = mp->m_scaleShort[gr][ch];
    memset(sl, 0, 23);
    memset(ss, 0, 3 * 13);

    // Widths in bits of the four partitions. Those a form does not set stay 0, and their entries
    // in s_lsfBands are either 0 or read as zero factors.
    unsigned slen[4] = {};
    unsigned form;
    unsigned sfc = gi.scalefac_compress;
    // With intensity stereo the right channel's factors double as stereo positions, and
    // scalefac_compress is split by a different rule.
    const bool intensityRight = ch == 1 && mp->m_mode == (int)MODE_JOINT && (mp->m_modeExtension & 1);
    if (!intensityRight) {
        if (sfc < 400) {
            // The widths are packed as mixed-radix digits. For 215, 215 >> 4 is 13, giving 2 and
            // 3, and the low four bits are 7, giving 1 and 3.
            slen[0] = (sfc >> 4) / 5; slen[1] = (sfc >> 4) % 5; slen[2] = (sfc & 15) >> 2; slen[3] = sfc & 3;
            form = 0;
        } else if (sfc < 500) {
            sfc -= 400;
            // For 450 the remainder is 50: 50 >> 2 is 12, giving widths 2 and 2, and the low two
            // bits give 2.
            slen[0] = (sfc >> 2) / 5; slen[1] = (sfc >> 2) % 5; slen[2] = sfc & 3;
            form = 1;
        } else {
            sfc -= 500;
            slen[0] = sfc / 3; slen[1] = sfc % 3;
            form = 2;
            gi.preflag = 1;
        }
    } else {
        // Only the local copy is shifted. Intensity reads the low bit later from the untouched
        // scalefac_compress.
        sfc >>= 1;                                    // the low bit is the intensity scale
        if (sfc < 180) {
            // For a field of 301 the shifted value is 150, which splits into 4, 1 and 0.
            slen[0] = sfc / 36; slen[1] = (sfc % 36) / 6; slen[2] = sfc % 6;
            form = 3;
        } else if (sfc < 244) {
            sfc -= 180;
            slen[0] = (sfc & 63) >> 4; slen[1] = (sfc & 15) >> 2; slen[2] = sfc & 3;
            form = 4;
        } else {
            sfc -= 244;
            slen[0] = sfc / 3; slen[1] = sfc % 3;
            form = 5;
        }
    }

    const unsigned kind = IsShort(gi) ? (gi.mixed_block_flag ? 2 : 1) : 0;
    const uint8_t * counts = s_lsfBands[form][kind];
    unsigned longBand = 0, shortBand = kind == 2 ? 3 : 0;
    for (unsigned part = 0; part < 4; ++part) {
        const unsigned bitsPer = slen[part];
        // The largest number the width can hold marks a band without an intensity position: 7 for
        // 3 bits. Intensity compares the factor with it, so it has to be kept per band.
        const uint8_t illegal = (uint8_t)((1u << bitsPer) - 1);
        unsigned n = counts[part];
        if (kind == 0) {
            for (; n; --n, ++longBand) {
                sl[longBand] = (uint8_t)bits.Get(bitsPer);
                if (intensityRight)
                    mp->m_isIllegalLong[longBand] = illegal;
            }
            continue;
        }
        // Only the first partition of a mixed block holds long bands, six of them, ahead of any
        // short ones.
        if (kind == 2 && part == 0) {
            for (unsigned k = 0; k < 6; ++k, ++longBand) {
                sl[longBand] = (uint8_t)bits.Get(bitsPer);
                if (intensityRight)
                    mp->m_isIllegalLong[longBand] = illegal;
            }
            // Form 2 counts 15 here, so 9 factors remain and make three short bands of three
            // windows; the other forms have nothing left.
            n -= 6;
        }
        // The counts include the three windows, so a third of them is the number of bands. The
        // windows of a band are stored next to each other in the stream.
        for (n /= 3; n; --n, ++shortBand) {
            for (unsigned w = 0; w < 3; ++w)
                ss[w][shortBand] = (uint8_t)bits.Get(bitsPer);
            if (intensityRight)
                mp->m_isIllegalShort[shortBand] = illegal;
        }
    }
    if (intensityRight) {
        // The top bands carry no position of their own: they take the one below.
        mp->m_isIllegalLong[21] = mp->m_isIllegalLong[20];
        mp->m_isIllegalShort[12] = mp->m_isIllegalShort[11];
    }
}

//===========================================================================
// Huffman decoding
//===========================================================================
// Decodes the big values and count1 quadruples up to `end` (a bit position); returns the
// number of lines written. Damaged data stop the decoding with what was decoded so far.
unsigned DecodeValues (const Mp3GranuleInfo & gi, const BandTable & bands, CBits & bits, unsigned end,
                       uint16_t * values) {
    // Ends of the three big-value regions in lines; each region decodes with its own table.
    unsigned regionEnd[3];
    if (gi.window_switching_flag) {
        regionEnd[0] = gi.block_type == BLOCK_SHORT ? bands.shortBand[3] * 3 : bands.longBand[8];
        // Switched blocks have two regions only: the second reaches the end of the granule, so the
        // third is empty.
        regionEnd[1] = LINES;
    } else {
        // The fields hold one less than the number of bands in a region. Counts of 5 and 3 put the
        // ends at bands 6 and 10. The sum can exceed the band table, hence the cap at 22.
        const unsigned r1 = gi.region0_count + 1;
        const unsigned r2 = gi.region0_count + gi.region1_count + 2;
        regionEnd[0] = bands.longBand[r1 < 22 ? r1 : 22];
        regionEnd[1] = bands.longBand[r2 < 22 ? r2 : 22];
    }
    // The field counts pairs of lines, and damaged data can ask for more than a granule holds.
    unsigned bigEnd = gi.big_values * 2;
    if (bigEnd > LINES)
        bigEnd = LINES;
    regionEnd[2] = bigEnd;

    unsigned i = 0;
    for (unsigned region = 0; region < 3; ++region) {
        unsigned stop = regionEnd[region] < bigEnd ? regionEnd[region] : bigEnd;
        const HuffTable & table = g_tables.huff[gi.table_select[region]];
        // A table without a tree codes nothing but zeros: its lines are filled in and no bits are
        // read.
        if (!table.tree) {
            for (; i < stop; ++i)
                values[i] = 0;
            continue;
        }
        const unsigned linbits = table.linbits;
        while (i < stop) {
            // Checked before a pair, not inside it, so the last pair may read beyond the end;
            // DecodeGranule puts the position right afterwards.
            if (bits.Pos() >= end)
                return i;
            unsigned x, y;
            const uint32_t word = bits.Peek();
            // The leading eight bits index a table that resolves short codes at once; entries with
            // no length or a longer one fall through to the tree.
            const HuffFirst first = table.first[word >> 24];
            if (first.length && first.length <= HUFF_FIRST_BITS) {
                x = first.value & 15;
                y = first.value >> 4;
                // The OR is a cheap test that errs towards the slow path: 8 and 7 also give 15,
                // and are decoded correctly there because it tests each value for 15 itself.
                if ((x | y) < 15 || !linbits) {
                    // The usual pair: code and signs within the word already read.
                    unsigned used = first.length;
                    // Counts the bits taken from the word. The sign of x follows the code and that
                    // of y comes next, each present only for a non-zero value. With a 5-bit code,
                    // x = 1 and y = 0, the sign is bit 5 from the top and 6 bits are used.
                    uint16_t vx = (uint16_t)x, vy = (uint16_t)y;
                    if (x)
                        vx |= (uint16_t)(((word << used++) >> 31) * SIGN);
                    if (y)
                        vy |= (uint16_t)(((word << used++) >> 31) * SIGN);
                    bits.Skip(used);
                    values[i++] = vx;
                    values[i++] = vy;
                    continue;
                }
                // Only the code is consumed; extension bits and signs are read one field at a time
                // below, as they may not fit in the same word.
                bits.Skip(first.length);
            } else {
                // Starts at the root again, since the lookup consumed nothing. Inner nodes have
                // HUFF_NONE in x, and a leaf holds the pair.
                unsigned node = 0, depth = 0;
                do {
                    node = table.tree[node].child[bits.Bit()];
                    if (node == HUFF_NONE || ++depth > MAX_CODE_BITS)
                        return i;
                } while (table.tree[node].x == HUFF_NONE);
                x = table.tree[node].x;
                y = table.tree[node].y;
            }
            // The stream order is extension of x, sign of x, extension of y, sign of y, so these
            // statements cannot be regrouped.
            if (x == 15 && linbits)
                x += bits.Get(linbits);
            // The sign bit exists only for a non-zero value, hence the test of x before the read.
            // The magnitude has to stay below SIGN: 15 plus the standard's widest 13-bit extension
            // is 8206.
            values[i++] = (uint16_t)(x && bits.Bit() ? x | SIGN : x);
            if (y == 15 && linbits)
                y += bits.Get(linbits);
            values[i++] = (uint16_t)(y && bits.Bit() ? y | SIGN : y);
        }
    }

    const HuffTable & quad = g_tables.huff[gi.count1table_select ? HUFF_COUNT1_B : HUFF_COUNT1_A];
    // The lines after the big values come in fours with magnitudes 0 or 1, until the data end or
    // no whole quadruple fits.
    while (i + 4 <= LINES && bits.Pos() < end) {
        // A code of up to 6 bits and up to 4 signs: all within one word.
        const uint32_t word = bits.Peek();
        const HuffFirst first = quad.first[word >> 24];
        unsigned used = first.length;
        uint16_t quadruple[4];
        for (unsigned k = 0; k < 4; ++k) {
            // The highest of the four bits belongs to the first line. A value of 5, binary 0101,
            // makes the second and fourth lines non-zero, so two sign bits follow the code.
            const unsigned v = (first.value >> (3 - k)) & 1;
            quadruple[k] = v ? (uint16_t)(1 | ((word << used++) >> 31) * SIGN) : 0;
        }
        bits.Skip(used);
        // A quadruple whose code or signs run past the granule's data belongs to none:
        // the encoder stopped inside it.
        if (bits.Pos() > end)
            break;
        // Copied only now, so that a rejected quadruple leaves no trace in the values or in the
        // returned count.
        memcpy(values + i, quadruple, sizeof(quadruple));
        i += 4;
    }
    return i;
}

//===========================================================================
// Dequantisation
//===========================================================================
// Branch-free: the signs of decoded lines are random.
inline float Dequantise (uint16_t v, float gain) {
    // The mask removes the sign, which is put back by flipping the float's top bit; memcpy reaches
    // the bits without breaking the aliasing rules.
    const float magnitude = g_tables.pow43[v & 0x3FFF] * gain;
    uint32_t bits;
    memcpy(&bits, &magnitude, sizeof(bits));
    bits ^= (uint32_t)(v & SIGN) << 17;
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
static_assert((uint32_t)SIGN << 17 == 0x80000000u, "the value's sign moves to the float's sign bit");

// Scales the lines band by band, stopping at the decoded count or the band limit. Lines beyond
// that are not written, so the caller must have zeroed them.
void DequantiseLong (const Mp3GranuleInfo & gi, const uint8_t * scales, const BandTable & bands,
                     float globalGain, unsigned lines, unsigned bandEnd, const uint16_t * values, float * xr) {
    const unsigned shift = 1 + gi.scalefac_scale;
    for (unsigned sfb = 0; sfb < bandEnd && bands.longBand[sfb] < lines; ++sfb) {
        // The factor and the pretab value are added before scaling by 1 or 2. In band 15 with
        // preflag, a factor of 3 and scalefac_scale 1 the index is 2 * (3 + 2) = 10.
        const unsigned exponent = shift * (scales[sfb] + (gi.preflag ? s_pretab[sfb] : 0));
        const float gain = globalGain * g_tables.gainHalf[exponent];
        unsigned top = bands.longBand[sfb + 1];
        if (top > lines)
            top = lines;
        for (unsigned i = bands.longBand[sfb]; i < top; ++i)
            xr[i] = Dequantise(values[i], gain);
    }
}

// Values arrive ordered by band, then window, then line, and leave in the same order; Stereo
// relies on that, and Reorder changes it later.
void DequantiseShort (const Mp3GranuleInfo & gi, const uint8_t (* scales)[13], const BandTable & bands,
                      float globalGain, unsigned lines, unsigned firstBand, const uint16_t * values, float * xr) {
    const unsigned shift = 1 + gi.scalefac_scale;
    for (unsigned sfb = firstBand; sfb < 13; ++sfb) {
        const unsigned width = bands.shortBand[sfb + 1] - bands.shortBand[sfb];
        // Band edges are given for one window, so the three windows together start at three times
        // the edge.
        unsigned i = bands.shortBand[sfb] * 3;
        if (i >= lines)
            return;
        for (unsigned w = 0; w < 3; ++w) {
            const float gain = globalGain * g_tables.gainDouble[gi.subblock_gain[w]]
                             * g_tables.gainHalf[shift * scales[w][sfb]];
            for (unsigned f = 0; f < width && i < lines; ++f, ++i)
                xr[i] = Dequantise(values[i], gain);
        }
    }
}

void DequantiseChannel (const Mp3Stream * mp, unsigned gr, unsigned ch, const BandTable & bands, unsigned lines,
                        const uint16_t * values, float * xr) {
    const Mp3GranuleInfo & gi = mp->m_granule[gr][ch];
    // A global gain of 210 means a factor of 1, and each 4 steps double it: 214 gives 2 and 206
    // gives 0.5.
    const float globalGain = (float)pow(2.0, 0.25 * ((int)gi.global_gain - 210));
    if (!IsShort(gi)) {
        DequantiseLong(gi, mp->m_scaleLong[gr][ch], bands, globalGain, lines, 22, values, xr);
    } else if (!gi.mixed_block_flag) {
        DequantiseShort(gi, mp->m_scaleShort[gr][ch], bands, globalGain, lines, 0, values, xr);
    } else {
        // The long bands are cut off at the switch line, so that they and the short bands from 3
        // upward do not scale the same lines.
        const unsigned switchLine = MixedSwitchLine(mp, bands);
        DequantiseLong(gi, mp->m_scaleLong[gr][ch], bands, globalGain, lines < switchLine ? lines : switchLine,
                       mp->m_mpeg1 ? 8 : 6, values, xr);
        DequantiseShort(gi, mp->m_scaleShort[gr][ch], bands, globalGain, lines, 3, values, xr);
    }
}

//===========================================================================
// Stereo processing
//===========================================================================
struct IntensityRatio { float left, right; bool legal; };

// Turns an intensity position into factors for the two outputs. A false legal flag tells
// IntensityRun that the band is not intensity coded.
IntensityRatio Intensity (const Mp3Stream * mp, const Mp3GranuleInfo & gi, unsigned position, unsigned illegal) {
    IntensityRatio r = { 1.0f, 1.0f, true };
    if (mp->m_mpeg1) {
        if (position == 7) {
            r.legal = false;
            return r;
        }
        // The tangent of a right angle has no finite value, so this position is set directly:
        // everything goes left.
        if (position == 6) {
            r.left = 1.0f;
            r.right = 0.0f;
            return r;
        }
        // Position 3 gives a tangent of 1 and so half to each side; position 0 gives the right
        // channel everything.
        const double ratio = tan(position * 3.14159265358979323846 / 12.0);
        r.left  = (float)(ratio / (1.0 + ratio));
        r.right = (float)(1.0 / (1.0 + ratio));
        return r;
    }
    if (position == illegal) {
        r.legal = false;
        return r;
    }
    // The base is the fourth or the square root of one half, picked by the low bit that
    // ReadScalesMpeg2 shifted out.
    const float base = (gi.scalefac_compress & 1) ? 0.70710677f : 0.8408964f;
    // Odd positions weaken the left side and even ones the right; the other side stays at 1. With
    // base 0.7071, position 3 gives left 0.5 and position 4 gives right 0.5. Position 0, when
    // legal, leaves both at 1.
    if (position & 1)
        r.left = powf(base, (float)((position + 1) / 2));
    else
        r.right = powf(base, (float)(position / 2));
    return r;
}

inline void MidSide (float * l, float * r, unsigned from, unsigned to) {
    const float s = 0.70710678f;
    for (unsigned i = from; i < to; ++i) {
        // Both inputs are read before either is overwritten, as the result replaces them in place.
        const float m = l[i], d = r[i];
        l[i] = (m + d) * s;
        r[i] = (m - d) * s;
    }
}

// One run of lines of a band under the right channel's intensity position.
inline void IntensityRun (const Mp3Stream * mp, const Mp3GranuleInfo & gi, float * l, float * r, unsigned from,
                          unsigned to, unsigned position, unsigned illegal, bool ms) {
    const IntensityRatio ratio = Intensity(mp, gi, position, illegal);
    // A band without a position is ordinary stereo: mid/side if the frame uses it, otherwise both
    // channels stay as decoded.
    if (!ratio.legal) {
        if (ms)
            MidSide(l, r, from, to);
        return;
    }
    // The left spectrum carries the shared signal; whatever the right channel held in this run is
    // overwritten.
    for (unsigned i = from; i < to; ++i) {
        const float v = l[i];
        l[i] = v * ratio.left;
        r[i] = v * ratio.right;
    }
}

// Runs after both channels are dequantised, since it needs both spectra as well as the right
// channel's values and scale factors. Each band gets either mid/side or intensity, not both.
void Stereo (Mp3Stream * mp, unsigned gr, GranuleWork & work, const BandTable & bands, unsigned lines) {
    float * l = work.xr[0];
    float * r = work.xr[1];
    const bool ms = (mp->m_modeExtension & 2) != 0;
    if (!(mp->m_modeExtension & 1)) {
        if (ms)
            MidSide(l, r, 0, lines);
        return;
    }

    // The right channel's block layout governs both channels here.
    const Mp3GranuleInfo & gi = mp->m_granule[gr][1];
    const uint8_t * sl = mp->m_scaleLong[gr][1];
    const uint8_t (* ss)[13] = mp->m_scaleShort[gr][1];
    const uint16_t * right = work.values[1];
    const unsigned rightEnd = work.lastNonZero[1];
    const uint8_t * illegalLong = mp->m_isIllegalLong;       // MPEG-2 only
    const uint8_t * illegalShort = mp->m_isIllegalShort;

    if (!IsShort(gi)) {
        // Intensity from the band above the right channel's last non-zero line.
        unsigned sfb = 0;
        // Rounds up to a whole band: one non-zero line keeps its entire band out of intensity. An
        // empty right channel gives bound 0, so the whole spectrum is intensity coded.
        while (sfb < 22 && bands.longBand[sfb] < rightEnd)
            ++sfb;
        const unsigned bound = bands.longBand[sfb];
        if (ms)
            MidSide(l, r, 0, bound);
        for (; sfb < 22; ++sfb) {
            // Band 21 has no scale factor and therefore no position; it borrows that of band 20.
            const unsigned band = sfb < 21 ? sfb : 20;
            IntensityRun(mp, gi, l, r, bands.longBand[sfb], bands.longBand[sfb + 1], sl[band], illegalLong[band], ms);
        }
        return;
    }

    // Short blocks: each window from the band above its own last non-zero line.
    const unsigned firstShort = gi.mixed_block_flag ? 3 : 0;
    unsigned windowStart[3];
    bool anyShort = false;
    for (unsigned w = 0; w < 3; ++w) {
        windowStart[w] = firstShort;
        for (unsigned sfb = firstShort; sfb < 13; ++sfb) {
            const unsigned width = bands.shortBand[sfb + 1] - bands.shortBand[sfb];
            const unsigned from = bands.shortBand[sfb] * 3 + w * width;
            for (unsigned i = from; i < from + width; ++i) {
                // Looks at the decoded integers, as the mask ignores the sign bit.
                if (right[i] & 0x3FFF) {
                    // Bands are visited upward and the break leaves only the line loop, so the
                    // highest band with data wins: data in bands 2 and 5 give a start of 6.
                    windowStart[w] = sfb + 1;
                    anyShort = true;
                    break;
                }
            }
        }
    }
    if (gi.mixed_block_flag) {
        // The long part takes intensity only when no short window has data.
        const unsigned longBands = mp->m_mpeg1 ? 8 : 6;
        // Starting at the end of the long bands leaves no long band to the intensity loop and the
        // whole long part to mid/side.
        unsigned sfb = longBands;
        if (!anyShort) {
            sfb = 0;
            while (sfb < longBands && bands.longBand[sfb] < rightEnd)
                ++sfb;
        }
        if (ms)
            MidSide(l, r, 0, bands.longBand[sfb]);
        for (; sfb < longBands; ++sfb)
            IntensityRun(mp, gi, l, r, bands.longBand[sfb], bands.longBand[sfb + 1], sl[sfb], illegalLong[sfb], ms);
    }
    for (unsigned sfb = firstShort; sfb < 13; ++sfb) {
        const unsigned width = bands.shortBand[sfb + 1] - bands.shortBand[sfb];
        for (unsigned w = 0; w < 3; ++w) {
            const unsigned from = bands.shortBand[sfb] * 3 + w * width;
            // The windows of one band can differ: one may still carry its own right-channel data
            // while the next is already intensity coded.
            if (sfb < windowStart[w]) {
                if (ms)
                    MidSide(l, r, from, from + width);
                continue;
            }
            // The top short band has no factor and uses the position of band 11.
            const unsigned band = sfb < 12 ? sfb : 11;
            IntensityRun(mp, gi, l, r, from, from + width, ss[w][band], illegalShort[band], ms);
        }
    }
}

//===========================================================================
// Alias reduction, IMDCT and synthesis
//===========================================================================
struct AliasCoefficients {
    // Cosine and sine of a rotation: the squares of a pair sum to 1, so the butterflies preserve
    // energy. The coefficient -0.6 gives about 0.857 and -0.514.
    float cs[8], ca[8];
    AliasCoefficients () {
        for (unsigned i = 0; i < 8; ++i) {
            const double c = s_aliasC[i];
            const double n = sqrt(1.0 + c * c);
            cs[i] = (float)(1.0 / n);
            ca[i] = (float)(c / n);
        }
    }
};
// Computed during static initialisation, so no granule may be decoded from another static
// initialiser that could run earlier.
const AliasCoefficients s_alias;

void AliasReduce (float * xr, unsigned borders) {
    for (unsigned sb = 1; sb <= borders; ++sb) {
        float * lower = xr + 18 * sb - 1;
        float * upper = xr + 18 * sb;
        for (unsigned i = 0; i < 8; ++i) {
            const float a = lower[-(int)i], b = upper[i];
            lower[-(int)i] = a * s_alias.cs[i] - b * s_alias.ca[i];
            upper[i]       = b * s_alias.cs[i] + a * s_alias.ca[i];
        }
    }
}

// Short-block lines from band order (band, window, line) into subband order (line 3k + window).
void Reorder (const float * xr, float * out, const BandTable & bands, unsigned firstBand) {
    // Interleaves the windows so that each subband holds six lines of each, the layout the
    // 12-point kernel reads with a stride of 3.
    for (unsigned sfb = firstBand; sfb < 13; ++sfb) {
        const unsigned start = bands.shortBand[sfb];
        const unsigned width = bands.shortBand[sfb + 1] - start;
        const float * src = xr + start * 3;
        for (unsigned w = 0; w < 3; ++w) {
            for (unsigned f = 0; f < width; ++f) {
                const unsigned freq = start + f;
                out[18 * (freq / 6) + 3 * (freq % 6) + w] = *src++;
            }
        }
    }
}

// Takes one channel from spectrum to subband samples. Alias reduction works on the natural order
// and so comes before the transforms, and the overlap left in the stream is needed by the next
// granule.
void HybridChannel (Mp3Stream * mp, const Mp3GranuleInfo & gi, unsigned ch, const BandTable & bands,
                    GranuleWork & work, unsigned transformed) {
    float * xr = work.xr[ch];
    float * out = work.subbands[ch];
    float (* overlap)[18] = mp->m_overlap[ch];
    const bool isShort = IsShort(gi);

    if (!isShort) {
        // Every border that touches a transformed subband; the others only move zeros
        // or feed subbands that are not transformed.
        AliasReduce(xr, transformed < SUBBANDS - 1 ? transformed : SUBBANDS - 1);
    } else if (gi.mixed_block_flag) {
        // Only the border between the two long subbands is smoothed; short subbands get no
        // butterflies.
        AliasReduce(xr, 1);
    }

    const float * shortLines = xr;
    if (isShort) {
        const unsigned first = gi.mixed_block_flag ? 3 : 0;
        // Reorder starts at short band 3 here, so the long lines below it have to be copied for
        // the transforms to read one buffer.
        if (first)
            memcpy(work.reordered, xr, bands.shortBand[3] * 3 * sizeof(float));
        Reorder(xr, work.reordered, bands, first);
        shortLines = work.reordered;
    }

    const float * win = g_tables.imdctWindow[gi.window_switching_flag ? gi.block_type : 0];
    for (unsigned sb = 0; sb < transformed; ++sb) {
        // The kernels write every 32nd float, so starting at the subband's column fills one sample
        // in each of the 18 slots.
        float * o = out + sb;
        if (isShort && (sb >= 2 || !gi.mixed_block_flag))
            g_kernels.imdct12(shortLines + 18 * sb, overlap[sb], o);
        else if (isShort)
            g_kernels.imdct36(shortLines + 18 * sb, overlap[sb], o, g_tables.imdctWindow[0]);
        else
            g_kernels.imdct36(xr + 18 * sb, overlap[sb], o, win);
    }
    // A transform of zeros would yield just the old overlap and leave a zero one, so that is done
    // directly. Skipping it would lose the tail of the previous granule.
    for (unsigned sb = transformed; sb < SUBBANDS; ++sb) {
        for (unsigned t = 0; t < SLOTS; ++t)
            out[t * SUBBANDS + sb] = overlap[sb][t];
        memset(overlap[sb], 0, sizeof(overlap[sb]));
    }
    // Frequency inversion: odd time samples of odd subbands change sign.
    for (unsigned t = 1; t < SLOTS; t += 2)
        for (unsigned sb = 1; sb < SUBBANDS; sb += 2)
            out[t * SUBBANDS + sb] = -out[t * SUBBANDS + sb];
}

// Writes 576 samples per channel, so pcm needs room for 576 times the channel count.
void Synthesis (Mp3Stream * mp, GranuleWork & work, int16_t * pcm) {
    const unsigned channels = mp->m_channels;
    for (unsigned t = 0; t < SLOTS; ++t) {
        for (unsigned ch = 0; ch < channels; ++ch) {
            // Each channel owns two halves of history, written together in each slot but windowed
            // in turn.
            float * history = mp->m_history + ch * 2 * MP3_HISTORY_FLOATS;
            const unsigned row = mp->m_ringRow[ch];
            const unsigned half = mp->m_ringHalf[ch];
            float * current = history + half * MP3_HISTORY_FLOATS;
            // The transform puts its two output parts into the same column of both halves, and
            // must run before the window reads the current one.
            g_kernels.dct32(work.subbands[ch] + t * SUBBANDS, current + row, history + (half ^ 1) * MP3_HISTORY_FLOATS + row);
            g_kernels.window(current, row, pcm + t * SUBBANDS * channels + ch, channels);
            // The column moves down and wraps from 0 to 15, while the half flips each time. Both
            // must advance once per slot to stay in step with the contents of the history.
            mp->m_ringRow[ch] = (row - 1) & 15;
            mp->m_ringHalf[ch] = half ^ 1;
        }
    }
}

} // namespace

//===========================================================================
// Granule
//===========================================================================
void DecodeGranule (Mp3Stream * mp, unsigned gr, int16_t * pcm) {
    GranuleWork work;
    const BandTable & bands = g_bands[BandRow(mp)];
    const unsigned channels = mp->m_channels;
    const bool freeFormat = mp->m_bitrateIndex == 0;   // no main data: the granule is silent

    // Starts where the previous granule stopped; the position goes back into the stream after the
    // last channel.
    CBits bits(mp->m_reservoir, mp->m_reservoirBitPos);
    for (unsigned ch = 0; ch < channels; ++ch) {
        const Mp3GranuleInfo & gi = mp->m_granule[gr][ch];
        unsigned lines = 0;
        if (!freeFormat) {
            const unsigned start = bits.Pos();
            // The length covers scale factors and Huffman data together, so the end is measured
            // from before the scale factors.
            const unsigned end = start + gi.part2_3_length;
            if (mp->m_mpeg1)
                ReadScalesMpeg1(mp, bits, gr, ch);
            else
                ReadScalesMpeg2(mp, bits, gr, ch);
            // Damaged lengths can be used up by the scale factors alone; the channel then has no
            // lines.
            if (bits.Pos() < end)
                lines = DecodeValues(gi, bands, bits, end, work.values[ch]);
            // The next channel starts here however far decoding got, so padding or a damaged code
            // does not shift what follows.
            bits.Seek(end);
        }
        // The work area is uninitialised, and Stereo scans the right channel's values beyond the
        // decoded count.
        memset(work.values[ch] + lines, 0, (LINES - lines) * sizeof(work.values[ch][0]));
        // Decoded lines can end in zeros, so the intensity bound needs this tighter limit rather
        // than the count itself.
        unsigned last = lines;
        while (last && !(work.values[ch][last - 1] & 0x3FFF))
            --last;
        work.lastNonZero[ch] = last;
        mp->m_lines[ch] = lines;
        mp->m_zeroLines[ch] = LINES - lines;

        // Dequantisation stops at the decoded lines, while the later steps read the full spectrum.
        memset(work.xr[ch], 0, sizeof(work.xr[ch]));
        DequantiseChannel(mp, gr, ch, bands, lines, work.values[ch], work.xr[ch]);
    }
    mp->m_reservoirBitPos = bits.Pos();

    // The larger count serves both channels, because stereo processing can spread lines of one
    // channel into the other.
    unsigned lines = mp->m_lines[0];
    if (channels == 2) {
        if (mp->m_lines[1] > lines)
            lines = mp->m_lines[1];
        if (mp->m_mode == (int)MODE_JOINT)
            Stereo(mp, gr, work, bands, lines);
    }

    // Subbands to transform: all with short blocks, else those that hold decoded lines
    // and the one above when the alias butterflies of the last border reach into it
    // (its lowest 8 lines take from the 8 highest below).
    unsigned transformed = lines ? (lines + 7) / 18 + 1 : 0;
    // With 10 lines one subband suffices, as (10 + 7) / 18 + 1 is 1; an 11th line lies within
    // reach of the butterflies and makes it 2. A full granule gives 33, hence the cap.
    if (transformed > SUBBANDS)
        transformed = SUBBANDS;
    // The line count refers to band order, which Reorder changes for short blocks, so it no longer
    // tells which subbands are empty. One short channel widens the transform for both.
    for (unsigned ch = 0; ch < channels; ++ch)
        if (IsShort(mp->m_granule[gr][ch]))
            transformed = SUBBANDS;

    for (unsigned ch = 0; ch < channels; ++ch)
        HybridChannel(mp, mp->m_granule[gr][ch], ch, bands, work, transformed);
    // Comes after both channels are transformed, as it handles them slot by slot.
    Synthesis(mp, work, pcm);
}

} // namespace IMp3
