/*
 * Checks hashing, the RC4 stream cipher and key derivation against published vectors and against
 * each other. Inputs and expected values are hexadecimal text, converted by BytesFromHex on the
 * way in and hex::Of on the way out. Where no published value fits, two routes to the same answer
 * are compared: one buffer against three, one call against two, a short source against its
 * repetition. Cipher handles carry their stream position from call to call, so the order of calls
 * on a handle matters.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "base/crypt/crypt.h"
#include "support/hex.h"
#include "base/crypt/cptsha.h"

namespace {

std::vector<uint8_t> BytesFromHex (const char * hex) {
    std::vector<uint8_t> out;
    // Two digits make one byte, in the order written; a lone digit at the end is dropped.
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back((uint8_t)std::stoul(std::string(hex + i, 2), nullptr, 16));
    return out;
}

// The usual SHA-1 string with each 4-byte group reversed: the stored form.
std::string StoredSha1 (const char * standard) {
    std::string s;
    // Each group of eight digits is one 32-bit word, and its four digit pairs are taken from the
    // last to the first: "a9993e36" becomes "363e99a9".
    for (size_t g = 0; g < 40; g += 8) {
        for (size_t b = 8; b > 0; b -= 2)
            s.append(standard + g + b - 2, 2);
    }
    return s;
}

const char ABC[] = "abc";
// These 56 bytes plus the 0x80 byte and the 8-byte length come to 65, one more than a block holds,
// so the padding spills into a second block.
const char TWO_BLOCKS[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

} // namespace

TEST(CryptHash, PublishedVectors) {
    std::string million(1000000, 'a');
    struct Case { const char * text; size_t bytes; const char * sha1, * sha256; };
    const Case cases[] = {
        { "", 0, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
          "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { ABC, 3, "a9993e364706816aba3e25717850c26c9cd0d89d",
          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { TWO_BLOCKS, 56, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { million.c_str(), million.size(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
          "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const Case & c : cases) {
        uint8_t sha1[CRYPT_SHA1_DIGEST_BYTES];
        CryptHash(CRYPT_ALGORITHM_SHA1, sha1, (unsigned)c.bytes, c.text);
        // SHA-1 alone needs the reordering; the SHA-256 digest below is compared with the usual
        // text as it stands.
        EXPECT_EQ(StoredSha1(c.sha1), hex::Of(sha1, sizeof(sha1))) << c.bytes << " bytes";
        uint8_t sha256[CRYPT_SHA256_DIGEST_BYTES];
        CryptHash(CRYPT_ALGORITHM_SHA256, sha256, (unsigned)c.bytes, c.text);
        EXPECT_EQ(c.sha256, hex::Of(sha256, sizeof(sha256))) << c.bytes << " bytes";
    }
}

TEST(CryptHash, BuffersEqualConcatenation) {
    // Split points around the 64-byte block and the 56-byte padding boundary.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += (char)('a' + i % 26);
    const unsigned splits[][2] = { { 0, 0 }, { 1, 2 }, { 55, 56 }, { 63, 64 }, { 64, 128 }, { 100, 299 } };
    for (unsigned algorithm : { CRYPT_ALGORITHM_SHA1, CRYPT_ALGORITHM_SHA256 }) {
        // 55 bytes and 9 bytes of padding fill one block exactly, and 56 need a second block. 64
        // end on a block boundary, and 119 is 64 + 55, the same exact fit one block later.
        for (unsigned total : { 55u, 56u, 64u, 119u, 300u }) {
            uint8_t whole[32];
            CryptHash(algorithm, whole, total, text.data());
            for (const auto & s : splits) {
                // Split points past the end are pulled back to it, which gives empty parts: with a
                // total of 55, the split 100, 299 becomes parts of 55, 0 and 0 bytes.
                unsigned a = s[0] < total ? s[0] : total;
                unsigned b = s[1] < total ? s[1] : total;
                const unsigned bytes[3] = { a, b - a, total - b };
                const void * data[3] = { text.data(), text.data() + a, text.data() + b };
                uint8_t parts[32];
                CryptHashBuffers(algorithm, parts, 3, bytes, data);
                // SHA-1 fills 20 of the 32 bytes. The rest of both arrays is uninitialised and
                // must stay out of the comparison.
                EXPECT_EQ(0, memcmp(whole, parts, algorithm == CRYPT_ALGORITHM_SHA1 ? 20 : 32))
                    << "algorithm " << algorithm << " total " << total << " split " << a << "," << b;
            }
        }
    }
}

TEST(CryptKey, Rfc6229Vectors) {
    struct Case { const char * key; unsigned offset; const char * stream; };
    const Case cases[] = {
        { "0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8" },
        { "0102030405", 16, "6982944f18fc82d589c403a47a0d0919" },
        { "0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae" },
        { "0102030405", 4096, "ff25b58995996707e51fbdf08b34d875" },
        { "01020304050607", 0, "293f02d47f37c9b633f2af5285feb46b" },
        { "01020304050607", 1520, "d2aa902bd42d0d7cfd340cd45810529f" },
        { "0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a8" },
        { "0102030405060708", 752, "49d6c8af0f97144a87df21d91472f966" },
        { "0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97" },
        { "0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8" },
        { "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0,
          "eaa6bd25880bf93d3f5d1e4ca2611d91" },
        { "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 3072,
          "625a1ab00ee39a5327346bddb01a9c18" },
        { "833222772a", 0, "80ad97bdc973df8a2e879e92a497efda" },
        { "833222772a", 2048, "785b60fd7ec4e9fcb6545f350d660fab" },
        { "c109163908ebe51debb46227c6cc8b37641910833222772a", 0, "54b64e6b5a20b5e2ec84593dc7989da7" },
        { "c109163908ebe51debb46227c6cc8b37641910833222772a", 1008, "349682bf588eaa52d0aa1560346aeafa" },
    };
    for (const Case & c : cases) {
        std::vector<uint8_t> key = BytesFromHex(c.key);
        HCryptKey h = CryptKeyCreate(CRYPT_ALGORITHM_RC4, (unsigned)key.size(), key.data());
        // RC4 XORs its key stream with the input, so zero bytes give the stream itself. A position
        // is reached by processing everything before it: offset 4096 takes 4112 zero bytes, of
        // which the last 16 are compared.
        std::vector<uint8_t> zeros(c.offset + 16);
        CByteArray out;
        CryptKeyProcess(h, &out, (unsigned)zeros.size(), zeros.data());
        ASSERT_EQ(zeros.size(), out.Count());
        EXPECT_EQ(c.stream, hex::Of(out.Ptr() + c.offset, 16)) << c.key << " @" << c.offset;
        CryptKeyClose(h);
    }
}

TEST(CryptKey, StreamContinuesAcrossCalls) {
    const uint8_t key[] = { 0x42 };          // a 1-byte key repeats through the schedule
    const char text[] = "twelve bytes";
    HCryptKey once = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 1, key);
    // 'B' is 0x42, and the RC4 key schedule takes key bytes by index modulo the key length, so
    // four of them give the same cipher state as the 1-byte key.
    HCryptKey split = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 4, "BBBB");
    CByteArray whole;
    CryptKeyProcess(once, &whole, 12, text);

    // Five then seven bytes, the output array holding the input in the second call.
    CByteArray first;
    CByteArray second;
    // The handle keeps its place in the stream, so the second call has to go on with stream byte
    // 5, as the single 12-byte call does.
    CryptKeyProcess(split, &first, 5, text);
    second.AddBytes(text + 5, 7);
    CryptKeyProcess(split, &second, 7, second.Ptr());
    first.AddBytes(second.Ptr(), second.Count());
    ASSERT_EQ(12u, first.Count());
    EXPECT_EQ(hex::Of(whole.Ptr(), 12), hex::Of(first.Ptr(), 12));

    // Decrypting with a fresh key of the same bytes gives the text back.
    HCryptKey back = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 1, key);
    CByteArray plain;
    CryptKeyProcess(back, &plain, whole.Count(), whole.Ptr());
    EXPECT_EQ(0, memcmp(plain.Ptr(), text, 12));
    CryptKeyClose(once);
    CryptKeyClose(split);
    CryptKeyClose(back);
}

TEST(CryptKey, DeriveFoldsThenStirs) {
    CByteArray a;
    CByteArray b;
    // 8 source bytes repeat over the 20 bytes before stirring: the same as a 20-byte
    // source holding that repetition, which folds to itself.
    const uint8_t eight[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // Filled with 1 to 8, 1 to 8 and then 1 to 4.
    uint8_t repeated[20];
    for (unsigned k = 0; k < 20; ++k)
        repeated[k] = eight[k % 8];
    CryptKeyDerive(CRYPT_ALGORITHM_RC4, 0, 8, eight, &a);
    CryptKeyDerive(CRYPT_ALGORITHM_RC4, 0, 20, repeated, &b);
    ASSERT_EQ(20u, a.Count());
    EXPECT_EQ(hex::Of(a.Ptr(), 20), hex::Of(b.Ptr(), 20));

    // Bytes past 20 are XORed in at i mod 20.
    uint8_t long25[25];
    for (unsigned i = 0; i < 25; ++i)
        long25[i] = (uint8_t)(i * 7 + 1);
    uint8_t folded[20];
    memcpy(folded, long25, 20);
    // Byte 20 is 20 * 7 + 1 = 141 and lands on byte 0, which is 1, giving 1 ^ 141 = 140. Bytes 21
    // to 24 land on bytes 1 to 4 in the same way.
    for (unsigned i = 20; i < 25; ++i)
        folded[i % 20] ^= long25[i];
    CryptKeyDerive(CRYPT_ALGORITHM_RC4, 0, 25, long25, &a);
    CryptKeyDerive(CRYPT_ALGORITHM_RC4, 0, 20, folded, &b);
    EXPECT_EQ(hex::Of(a.Ptr(), 20), hex::Of(b.Ptr(), 20));

    // The stirring is part of the protocol: pinned so that a change shows.
    EXPECT_NE(hex::Of(repeated, 20), hex::Of(b.Ptr(), 20));
    CryptKeyDerive(CRYPT_ALGORITHM_RC4, 0, 3, "abc", &a);
    EXPECT_EQ("2323de4489f65eb4fc623ff0fe26363f51ca6a47", hex::Of(a.Ptr(), 20));
}

TEST(CryptDeathTest, Misuse) {
    uint8_t digest[32];
    // Hash and cipher identifiers go through the same kind of parameter, so a cipher has to be
    // refused where a hash is due, and a hash where a cipher is due.
    EXPECT_EXIT(CryptHash(CRYPT_ALGORITHM_RC4, digest, 3, "abc"), ::testing::ExitedWithCode(1),
                "No valid case for switch variable 'algorithm'");
    EXPECT_EXIT(CryptKeyCreate(CRYPT_ALGORITHM_SHA1, 3, "abc"), ::testing::ExitedWithCode(1),
                "No valid case for switch variable 'algorithm'");
    EXPECT_EXIT(CryptKeyCreate(CRYPT_ALGORITHM_RC4, 0, "abc"), ::testing::ExitedWithCode(1), "bytes");
    // The white space after the name makes the pattern match the bare pointer check, not a longer
    // expression that begins with data.
    EXPECT_EXIT(CryptKeyCreate(CRYPT_ALGORITHM_RC4, 3, nullptr), ::testing::ExitedWithCode(1), "failed: data\\s");
    EXPECT_EXIT(CryptHash(CRYPT_ALGORITHM_SHA1, nullptr, 3, "abc"), ::testing::ExitedWithCode(1), "digest");
}
