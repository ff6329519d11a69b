// RSAES-OAEP encryption of portal credentials.
#include "net/services/lrmencrypt/lrmencrypt.h"
#include <cstring>
#include "base/crypt/bignum.h"
#include "base/crypt/cptsha.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "net/gamelib/gamelib.h"

// s_lrmModulus: the portal's modulus, little-endian.
#include "net/services/lrmencrypt/lrmkey.inc"

#define HASH_LEN SHA1_DIGEST_BYTES

static_assert(sizeof(s_lrmModulus) == LRM_ENCRYPT_BYTES, "modulus size drifted");
static_assert(LRM_MAX_MESSAGE_BYTES == LRM_ENCRYPT_BYTES - 2 * HASH_LEN - 2, "OAEP message limit drifted");

const uint32_t LRM_PUBLIC_EXPONENT = 65537;

// SHA-1 of the empty label, as the usual big-endian byte string.
static const uint8_t s_lHash[HASH_LEN] = {
    0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
    0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09,
};

// OAEP works on the usual SHA-1 byte string: the system's stored form reverses each
// 4-byte group of it.
static void Sha1Standard (ShaInfo * info, uint8_t digest[HASH_LEN]) {
    uint8_t stored[HASH_LEN];
    ShaFinal(info, stored);
    for (unsigned i = 0; i < HASH_LEN; ++i)
        digest[i] = stored[(i & ~3u) + 3 - (i & 3)];
}

void LrmMgf1 (const void * seed, unsigned seedBytes, void * target, unsigned targetBytes) {
    ASSERT(seed || !seedBytes);
    ASSERT(target || !targetBytes);
    uint8_t * out = (uint8_t *)target;
    for (uint32_t c = 0; targetBytes; ++c) {
        const uint8_t counter[4] = { (uint8_t)(c >> 24), (uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c };
        ShaInfo info;
        ShaInit(&info);
        ShaUpdate(&info, seed, seedBytes);
        ShaUpdate(&info, counter, sizeof(counter));
        uint8_t block[HASH_LEN];
        Sha1Standard(&info, block);
        unsigned take = targetBytes < HASH_LEN ? targetBytes : HASH_LEN;
        for (unsigned i = 0; i < take; ++i)
            out[i] ^= block[i];
        out += take;
        targetBytes -= take;
    }
}

unsigned LrmEncrypt (unsigned dstBytes, void * dst, const wchar_t first[], const wchar_t second[]) {
    ASSERT(dst);
    ASSERT(first);
    ASSERT(second);
    const unsigned outBytes = LRM_ENCRYPT_BYTES;
    ASSERT(dstBytes >= outBytes);
    const unsigned destBytes = outBytes;

    // Measured before formatting: a text cut to fit must never be encrypted as if whole.
    const unsigned srcBytes = (StrUtf8Bytes(first) - 1) + 1 + (StrUtf8Bytes(second) - 1);
    ASSERT(srcBytes <= destBytes - 2 * HASH_LEN - 2);
    wchar_t text[LRM_MAX_MESSAGE_BYTES + 1];        // a character takes at least one byte
    StrPrintf(text, LRM_MAX_MESSAGE_BYTES + 1, L"%s:%s", first, second);
    char message[LRM_MAX_MESSAGE_BYTES + 1];
    const unsigned mLen = StrToUtf8(message, text, sizeof(message));
    ASSERT(mLen == srcBytes);

    // EM = 0 || seed || DB, DB = lHash || zeros || 0x01 || M.
    uint8_t em[LRM_ENCRYPT_BYTES] = {};
    uint8_t * seed = em + 1;
    uint8_t * db = em + 1 + HASH_LEN;
    const unsigned dbBytes = destBytes - HASH_LEN - 1;
    GameRandomPoolGet(HASH_LEN, seed);
    memcpy(db, s_lHash, HASH_LEN);
    db[dbBytes - mLen - 1] = 0x01;
    memcpy(db + dbBytes - mLen, message, mLen);
    LrmMgf1(seed, HASH_LEN, db, dbBytes);
    LrmMgf1(db, dbBytes, seed, HASH_LEN);

    // The big numbers read little-endian.
    uint8_t reversed[LRM_ENCRYPT_BYTES];
    for (unsigned i = 0; i < destBytes; ++i)
        reversed[i] = em[destBytes - 1 - i];
    CBigNum m(destBytes, reversed);
    CBigNum c;
    c.ModExp(m, CBigNum(LRM_PUBLIC_EXPONENT), CBigNum(sizeof(s_lrmModulus), s_lrmModulus));
    unsigned cBytes;
    const uint8_t * cData = (const uint8_t *)c.GetData(&cBytes);
    ASSERT(cBytes <= outBytes);
    uint8_t * out = (uint8_t *)dst;
    memset(out, 0, outBytes);
    for (unsigned i = 0; i < cBytes; ++i)
        out[outBytes - 1 - i] = cData[i];

    for (unsigned i = 0; i < m.Count(); ++i)
        m[i] = 0;
    MemZeroSecure(em, sizeof(em));
    MemZeroSecure(reversed, sizeof(reversed));
    MemZeroSecure(message, sizeof(message));
    MemZeroSecure(text, sizeof(text));
    return outBytes;
}
