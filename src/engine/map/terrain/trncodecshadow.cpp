// The run-length shadow codec: each row of bits as alternating runs of 0s and 1s.
#include "engine/map/terrain/trncodec.h"
#include "base/rtl/err.h"

namespace ITerrain {

namespace {

// Packs bit rows into run bytes and unpacks them again. Both directions restart at value 0 on each
// row, so the stream needs no row markers: a row ends when its runs reach widthBits.
const unsigned RUN_MAX      = 254;           // one byte's run
const uint8_t  RUN_CONTINUE = 255;           // 254 bits, and the value goes on

// Bit 10 is in byte 1, shifted down by 5.
unsigned Bit (const uint8_t * row, unsigned x) {
    return row[x >> 3] >> (7 - (x & 7)) & 1;
}

} // namespace

int ShadowCompress (const uint8_t * source, unsigned widthBits, unsigned stride, unsigned rows, unsigned capacity,
    uint8_t * out, unsigned * outBytes) {
    unsigned written = 0;
    auto put = [&] (uint8_t byte) {
        if (written < capacity)
            out[written++] = byte;
    };
    for (unsigned r = 0; r < rows; ++r) {
        const uint8_t * row = source + (size_t)r * stride;
        // Without this the decoder, which starts at 0, would invert the row. A row thus takes at
        // most widthBits + 1 bytes.
        if (widthBits && Bit(row, 0))
            put(0);                           // an empty first run of 0s
        for (unsigned x = 0; x < widthBits; ) {
            const unsigned value = Bit(row, x);
            unsigned run = 0;
            while (x < widthBits && Bit(row, x) == value) {
                ++run;
                ++x;
            }
            ASSERT(run);
            // The strict comparison leaves 1 .. 254 for the closing byte: 600 bits become 255,
            // 255, 92, and 254 bits just 254.
            for (; run > RUN_MAX; run -= RUN_MAX)
                put(RUN_CONTINUE);
            put((uint8_t)run);
        }
    }
    *outBytes = written;
    return 1;
}

bool ShadowDecompress (unsigned bytes, const uint8_t * data, uint8_t * out, unsigned widthBits, unsigned stride,
    unsigned rows) {
    const uint8_t * at = data, * const end = data + bytes;
    const unsigned rowBytes = (widthBits + 7) / 8;
    for (unsigned r = 0; r < rows; ++r) {
        uint8_t * row = out + (size_t)r * stride;
        // The limit keeps a run that overshoots the row from being stored beyond it.
        CBitWriter writer(row, row + rowBytes);
        unsigned value = 0, sum = 0;
        while (sum < widthBits) {
            if (at == end)
                return false;
            const unsigned run = *at++;
            // The value is not flipped here, as the same run goes on in the next byte.
            if (run == RUN_CONTINUE) {
                writer.WriteRun(RUN_MAX, value);
                sum += RUN_MAX;
                continue;
            }
            writer.WriteRun(run, value);
            sum += run;
            value ^= 1;
        }
        if (sum != widthBits)
            return false;
        // The writer may still hold the row's last bits, and the next row gets a new one.
        writer.Flush();
    }
    return true;
}

} // namespace ITerrain
