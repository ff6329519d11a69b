/*
 * Checks LrmEncrypt from the outside: two wide strings go in, the cipher travels as hex to the
 * realm, and the plain text that comes back must be both fields in UTF-8 with a colon between
 * them. The decrypting tests need a realm that answers; the death test runs without one.
 */
#include <gtest/gtest.h>
#include <string>
#include "net/services/lrmencrypt/lrmencrypt.h"
#include "support/hex.h"
#include "support/realm.h"

namespace {

std::string Encrypt (const wchar_t * first, const wchar_t * second) {
    uint8_t cipher[LRM_ENCRYPT_BYTES];
    EXPECT_EQ(LRM_ENCRYPT_BYTES, LrmEncrypt(sizeof(cipher), cipher, first, second));
    return hex::Of(cipher, sizeof(cipher));
}

// "ok PLAIN OPENSSL": decrypted by the realm's own OAEP and by the openssl tool.
std::string Decrypt (const std::string & cipher) {
    return realm::Control("crypto oaep " + cipher);
}

std::string Utf8Hex (const std::string & utf8) {
    return utf8.empty() ? "-" : hex::Of(utf8.data(), utf8.size());
}

} // namespace

TEST(LrmEncrypt, DecryptsUnderStandardOaep) {
    const std::wstring longest = std::wstring(100, L'a');           // 100 + 1 + 113 = 214 bytes
    const std::wstring euros(37, L'\u20ac');                        // 3 bytes each: 111 + 1 + 102
    std::string euros8;
    for (int i = 0; i < 37; ++i)
        euros8 += "\xe2\x82\xac";
    struct Case { const wchar_t * name; std::wstring first, second; std::string utf8; };
    // The expected UTF-8 is spelled out by hand, independent of any conversion code. The 214 limit
    // counts bytes, not characters: the euro case reaches it with 37 + 1 + 102 = 140 characters.
    const Case cases[] = {
        { L"two empty fields", L"", L"", ":" },
        { L"ASCII",            L"4111111111111111", L"123", "4111111111111111:123" },
        { L"non-ASCII",        L"J\u00fcrgen", L"\u4e16", "J\xc3\xbcrgen:\xe4\xb8\x96" },
        { L"214 bytes",        longest, std::wstring(113, L'b'), std::string(100, 'a') + ":" + std::string(113, 'b') },
        { L"214 UTF-8 bytes",  euros, std::wstring(102, L'c'), euros8 + ":" + std::string(102, 'c') },
    };
    for (const Case & c : cases) {
        const std::string expected = Utf8Hex(c.utf8);
        EXPECT_EQ("ok " + expected + " " + expected, Decrypt(Encrypt(c.first.c_str(), c.second.c_str()))) << c.name;
    }
}

// OAEP mixes a random seed into every encryption, so equal text must give different ciphers, and
// both must still decrypt.
TEST(LrmEncrypt, EachEncryptionDiffers) {
    const std::string a = Encrypt(L"name", L"secret");
    const std::string b = Encrypt(L"name", L"secret");
    EXPECT_NE(a, b);
    const std::string expected = Utf8Hex("name:secret");
    EXPECT_EQ("ok " + expected + " " + expected, Decrypt(a));
    EXPECT_EQ("ok " + expected + " " + expected, Decrypt(b));
}

TEST(LrmEncryptDeathTest, TextAndDestinationLimits) {
    uint8_t cipher[LRM_ENCRYPT_BYTES];
    const std::wstring first(100, L'a'), second(114, L'b');         // 215 bytes
    // The text must match the failed assertion's message, so rewording that condition in
    // LrmEncrypt breaks this test.
    EXPECT_DEATH(LrmEncrypt(sizeof(cipher), cipher, first.c_str(), second.c_str()), "srcBytes <= destBytes");
    // Short text keeps the first limit out of play; only the destination is one byte too small.
    EXPECT_DEATH(LrmEncrypt(sizeof(cipher) - 1, cipher, L"a", L"b"), "dstBytes >= outBytes");
}
