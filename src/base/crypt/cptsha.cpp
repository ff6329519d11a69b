// SHA-1 (FIPS 180-1) and SHA-256 (FIPS 180-2). Blocks are read as big-endian words.
#include "base/crypt/cptsha.h"
#include <cstring>
#include "base/rtl/err.h"

// Hashes data of any length, fed in pieces, with SHA-1 or SHA-256. Each digest has its own init,
// transform and context, while the buffering of partial blocks and the final padding are shared
// and get the transform as a function pointer. The number of bytes waiting in the buffer is not
// stored but worked out from the running message length, so the count and the buffer must always
// move together. Call init, then update as often as needed, then final; final uses up the context,
// which needs a new init before the next message.
static inline uint32_t Rol (uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); }
static inline uint32_t Ror (uint32_t v, unsigned n) { return (v >> n) | (v << (32 - n)); }

static inline uint32_t LoadBe32 (const uint8_t * p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static inline void StoreBe32 (uint8_t * p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

static inline void StoreLe32 (uint8_t * p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

//===========================================================================
// Block buffering and padding, shared by both digests
//===========================================================================
typedef void (* ShaTransformProc) (uint32_t * state, const uint8_t * block);

// Feeds bytes through a 64-byte buffer that already holds `used` bytes; whole blocks
// of the source are transformed in place without copying.
static void ShaBlockUpdate (uint32_t * state, uint8_t * buffer, unsigned used,
                            const uint8_t * src, unsigned bytes, ShaTransformProc transform) {
    // Completes a waiting partial block first. With used = 60 and bytes = 10, take is 4: the block
    // is transformed and 6 bytes are left for the code below. The callers mask used to 0..63, so
    // take is at least 1.
    if (used) {
        unsigned take = SHA_BLOCK_BYTES - used;
        // Still no full block: the bytes just wait in the buffer, and the caller's count already
        // includes them.
        if (bytes < take) {
            memcpy(buffer + used, src, bytes);
            return;
        }
        memcpy(buffer + used, src, take);
        transform(state, buffer);
        src += take;
        bytes -= take;
    }
    for (; bytes >= SHA_BLOCK_BYTES; src += SHA_BLOCK_BYTES, bytes -= SHA_BLOCK_BYTES)
        transform(state, src);
    // The buffer is empty by now, so the tail goes to its start, where the next call will look for
    // it.
    if (bytes)
        memcpy(buffer, src, bytes);
}

// Pads the buffered tail: 0x80, zeros, then the message length in bits as a 64-bit
// big-endian number in the last 8 bytes of the final block.
static void ShaBlockFinal (uint32_t * state, uint8_t * buffer, unsigned used,
                           uint32_t bitsHi, uint32_t bitsLo, ShaTransformProc transform) {
    // used is at most 63 here, so there is always room for the marker byte.
    buffer[used++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte tail makes used 56 and the length just fits; a
    // 56-byte tail makes it 57, so this block is filled with zeros and the length goes into one
    // more block.
    if (used > SHA_BLOCK_BYTES - 8) {
        memset(buffer + used, 0, SHA_BLOCK_BYTES - used);
        transform(state, buffer);
        used = 0;
    }
    memset(buffer + used, 0, SHA_BLOCK_BYTES - 8 - used);
    StoreBe32(buffer + 56, bitsHi);
    StoreBe32(buffer + 60, bitsLo);
    transform(state, buffer);
}

//===========================================================================
// SHA-1
//===========================================================================
// The message schedule is kept in a ring of 16 words, computed as the rounds need it.
#define SHA1_W(t) (w[(t) & 15] = Rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
// wt must be expanded exactly once, because SHA1_W writes to the ring as it is evaluated. The
// locals a to e are shifted only after temp has used their old values.
#define SHA1_ROUND(f, k, wt) do {                                   \
        uint32_t temp = Rol(a, 5) + (f) + e + (k) + (wt);           \
        e = d; d = c; c = Rol(b, 30); b = a; a = temp;              \
    } while (0)

static void ShaTransform (uint32_t state[5], const uint8_t * block) {
    uint32_t w[16];
    for (unsigned t = 0; t < 16; ++t)
        w[t] = LoadBe32(block + 4 * t);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    unsigned t = 0;
    for (; t < 16; ++t)
        SHA1_ROUND(d ^ (b & (c ^ d)), 0x5A827999u, w[t]);
    // From here on SHA1_W replaces the word of 16 rounds earlier, so the rounds must run once each
    // and in rising order. At t = 16 it reads slots 13, 8, 2 and 0 and overwrites slot 0.
    for (; t < 20; ++t)
        SHA1_ROUND(d ^ (b & (c ^ d)), 0x5A827999u, SHA1_W(t));
    for (; t < 40; ++t)
        SHA1_ROUND(b ^ c ^ d, 0x6ED9EBA1u, SHA1_W(t));
    for (; t < 60; ++t)
        SHA1_ROUND((b & c) | (d & (b | c)), 0x8F1BBCDCu, SHA1_W(t));
    for (; t < 80; ++t)
        SHA1_ROUND(b ^ c ^ d, 0xCA62C1D6u, SHA1_W(t));
    // Adding to the incoming state chains the blocks, which is why they must be transformed in
    // message order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

#undef SHA1_ROUND
#undef SHA1_W

// The data buffer needs no clearing: a zero count means that nothing in it is waiting.
void ShaInit (ShaInfo * shsInfo) {
    ASSERT(shsInfo);
    shsInfo->digest[0] = 0x67452301u;
    shsInfo->digest[1] = 0xEFCDAB89u;
    shsInfo->digest[2] = 0x98BADCFEu;
    shsInfo->digest[3] = 0x10325476u;
    shsInfo->digest[4] = 0xC3D2E1F0u;
    shsInfo->countLo = 0;
    shsInfo->countHi = 0;
}

void ShaUpdate (ShaInfo * shsInfo, const void * buffer, unsigned bytes) {
    ASSERT(shsInfo);
    ASSERT(buffer || !bytes);
    const uint8_t * src = (const uint8_t *)buffer;
    // Bytes waiting in the buffer, taken before the count moves: after 100 bytes countLo is 800,
    // and 800 / 8 modulo 64 gives 36. A wrap of countLo does no harm, as 2^32 bits is a whole
    // number of blocks.
    unsigned used = (shsInfo->countLo >> 3) & (SHA_BLOCK_BYTES - 1);

    // A 64-bit addition in two halves. A low word smaller than before means a carry, and bytes >>
    // 29 supplies the bits that bytes << 3 drops: 0x20000000 bytes add 0 to the low word and 1 to
    // the high word.
    uint32_t bitsLo = shsInfo->countLo + (bytes << 3);
    if (bitsLo < shsInfo->countLo)
        ++shsInfo->countHi;
    shsInfo->countHi += bytes >> 29;
    shsInfo->countLo = bitsLo;

    ShaBlockUpdate(shsInfo->digest, shsInfo->data, used, src, bytes, ShaTransform);
}

void ShaFinal (ShaInfo * shsInfo, uint8_t digest[SHA1_DIGEST_BYTES]) {
    ASSERT(shsInfo);
    ASSERT(digest);
    unsigned used = (shsInfo->countLo >> 3) & (SHA_BLOCK_BYTES - 1);
    ShaBlockFinal(shsInfo->digest, shsInfo->data, used, shsInfo->countHi, shsInfo->countLo, ShaTransform);
    // Lowest byte first, so a word 0x67452301 is written as 01 23 45 67.
    for (unsigned i = 0; i < 5; ++i)
        StoreLe32(digest + 4 * i, shsInfo->digest[i]);
}

//===========================================================================
// SHA-256
//===========================================================================
static const uint32_t s_sha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

static void Sha256Transform (uint32_t state[8], const uint8_t * block) {
    uint32_t w[64];
    for (unsigned t = 0; t < 16; ++t)
        w[t] = LoadBe32(block + 4 * t);
    // All 64 words are laid out in advance here, in rising order because each needs the one two
    // places before it.
    for (unsigned t = 16; t < 64; ++t) {
        uint32_t s0 = Ror(w[t - 15], 7) ^ Ror(w[t - 15], 18) ^ (w[t - 15] >> 3);
        uint32_t s1 = Ror(w[t - 2], 17) ^ Ror(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (unsigned t = 0; t < 64; ++t) {
        uint32_t s1 = Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25);
        uint32_t ch = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + ch + s_sha256K[t] + w[t];
        uint32_t s0 = Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22);
        uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + maj;
        // The order matters: e needs the old d, so it is set before d takes over c, and a comes
        // last because b needs its old value.
        h = g; g = f; f = e; e = d + t1;
        d = c; c = b; b = a; a = t1 + t2;
    }
    state[0] += a; state[1] += b; state[2] += c; state[3] += d;
    state[4] += e; state[5] += f; state[6] += g; state[7] += h;
}

void Sha256Init (Sha256Info * info) {
    ASSERT(info);
    static const uint32_t s_init[8] = {
        0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
    };
    memcpy(info->state, s_init, sizeof(s_init));
    info->bytes = 0;
}

void Sha256Update (Sha256Info * info, const void * buffer, unsigned bytes) {
    ASSERT(info);
    ASSERT(buffer || !bytes);
    const uint8_t * src = (const uint8_t *)buffer;
    // Must be read before the count is advanced, or the new bytes would be taken for buffered
    // ones.
    unsigned used = (unsigned)(info->bytes & (SHA_BLOCK_BYTES - 1));
    info->bytes += bytes;
    ShaBlockUpdate(info->state, info->data, used, src, bytes, Sha256Transform);
}

void Sha256Final (Sha256Info * info, uint8_t digest[SHA256_DIGEST_BYTES]) {
    ASSERT(info);
    ASSERT(digest);
    unsigned used = (unsigned)(info->bytes & (SHA_BLOCK_BYTES - 1));
    // The context counts bytes, but the padding holds bits, handed over as a high and a low word.
    uint64_t bits = info->bytes << 3;
    ShaBlockFinal(info->state, info->data, used, (uint32_t)(bits >> 32), (uint32_t)bits, Sha256Transform);
    for (unsigned i = 0; i < 8; ++i)
        StoreBe32(digest + 4 * i, info->state[i]);
}
