#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstring>
#include "base/os/win32/ossign.h"
#include "base/crypt/cptsha.h"
#include "support/portal.h"

namespace {

unsigned SignerOf (const std::vector<uint8_t> & image, TArray<uint8_t> * signer) {
    return OsSignGetSignerOfImage(image.data(), (unsigned)image.size(), signer);
}

bool Same (const TArray<uint8_t> & a, const TArray<uint8_t> & b) {
    return a.Count() && a.Count() == b.Count() && !memcmp(a.Ptr(), b.Ptr(), a.Count());
}

// The signed library's signer is the realm's: its twin without one function has the same
// signer, the other-signed copy a different one, the unsigned copy none.
TEST(OsSign, SignersOfTheStandInFiles) {
    const std::vector<uint8_t> signedImage = portal::Read(portal::SIGNED);
    ASSERT_FALSE(signedImage.empty()) << portal::Path(portal::SIGNED);
    TArray<uint8_t> realm, noList, other, none;
    EXPECT_EQ((unsigned)OS_SIGN_OK, SignerOf(signedImage, &realm));
    EXPECT_EQ((unsigned)OS_SIGN_OK, SignerOf(portal::Read(portal::NO_LIST), &noList));
    EXPECT_EQ((unsigned)OS_SIGN_OK, SignerOf(portal::Read(portal::OTHER), &other));
    EXPECT_EQ((unsigned)OS_SIGN_UNSIGNED, SignerOf(portal::Read(portal::UNSIGNED), &none));
    EXPECT_TRUE(Same(realm, noList));
    EXPECT_FALSE(Same(realm, other));
    EXPECT_EQ(0u, none.Count());

    // Through a file handle, as the loader checks it.
    HANDLE file = CreateFileA(portal::Path(portal::SIGNED).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
        OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    TArray<uint8_t> again;
    EXPECT_EQ((unsigned)OS_SIGN_OK, OsSignGetSigner(file, &again));
    CloseHandle(file);
    EXPECT_TRUE(Same(realm, again));
}

// Any change to what was signed is found: code, the headers the digest covers, the
// signed content and the signature itself; bytes behind the table are not allowed.
TEST(OsSign, ChangedFilesAreRefused) {
    const std::vector<uint8_t> image = portal::Read(portal::SIGNED);
    ASSERT_GT(image.size(), 0x2000u);
    const uint32_t pe = *(const uint32_t *)&image[0x3C];
    const uint32_t table = *(const uint32_t *)&image[pe + 24 + 112 + 4 * 8];   // PE32+ security entry
    ASSERT_LT(table, image.size());
    struct Case {
        const char * what;
        size_t       offset;
        unsigned     expected;
    };
    const Case cases[] = {
        { "a code byte", 0x1000, OS_SIGN_BAD_DIGEST },
        { "the DOS stub", 0x50, OS_SIGN_BAD_DIGEST },
        { "the last byte before the table", table - 1, OS_SIGN_BAD_DIGEST },
        { "the signature's last byte", image.size() - 20, OS_SIGN_BAD_SIGNATURE },
        { "the table header", table + 6, OS_SIGN_MALFORMED },
    };
    for (const Case & c : cases) {
        std::vector<uint8_t> changed = image;
        changed[c.offset] ^= 0x01;
        TArray<uint8_t> signer;
        const unsigned result = SignerOf(changed, &signer);
        // The signature's end may be padding or the signature value: either way refused.
        if (c.expected == OS_SIGN_BAD_SIGNATURE)
            EXPECT_NE((unsigned)OS_SIGN_OK, result) << c.what;
        else
            EXPECT_EQ(c.expected, result) << c.what << ": " << OsSignResultName(result);
        EXPECT_EQ(0u, signer.Count()) << c.what;
    }
    std::vector<uint8_t> appended = image;
    appended.push_back(0);
    TArray<uint8_t> signer;
    EXPECT_EQ((unsigned)OS_SIGN_MALFORMED, SignerOf(appended, &signer));
    // Room behind the signature, inside the table the digest leaves out.
    std::vector<uint8_t> padded = image;
    padded.resize(image.size() + 8);
    const size_t sizeField = pe + 24 + 112 + 4 * 8 + 4;
    *(uint32_t *)&padded[sizeField] += 8;
    EXPECT_EQ((unsigned)OS_SIGN_MALFORMED, SignerOf(padded, &signer));
    const uint8_t notPe[] = "MZ but nothing more";
    EXPECT_EQ((unsigned)OS_SIGN_MALFORMED, OsSignGetSignerOfImage(notPe, sizeof(notPe), &signer));
}

// Changed code with the signed content's image digest changed to match: the signature
// still verifies (it covers the signed attributes only), so only the attributes' digest
// of the content can tell.
TEST(OsSign, ContentNotMatchingTheSignedAttributesIsRefused) {
    std::vector<uint8_t> image = portal::Read(portal::SIGNED);
    ASSERT_GT(image.size(), 0x2000u);
    const uint32_t pe = *(const uint32_t *)&image[0x3C];
    const size_t entry = pe + 24 + 112 + 4 * 8;                                  // PE32+ security entry
    const size_t checksum = pe + 24 + 64;
    const uint32_t table = *(const uint32_t *)&image[entry];
    ASSERT_LT(table, image.size());
    image[0x1000] ^= 0x01;
    Sha256Info info;
    Sha256Init(&info);
    Sha256Update(&info, image.data(), (unsigned)checksum);
    Sha256Update(&info, image.data() + checksum + 4, (unsigned)(entry - checksum - 4));
    Sha256Update(&info, image.data() + entry + 8, (unsigned)(table - entry - 8));
    uint8_t digest[SHA256_DIGEST_BYTES];
    Sha256Final(&info, digest);
    // The content's DigestInfo: the SHA-256 algorithm, a null parameter, a 32-byte octet string.
    const uint8_t digestInfo[] = { 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00,
        0x04, 0x20 };
    const auto at = std::search(image.begin() + table, image.end(), digestInfo, digestInfo + sizeof(digestInfo));
    ASSERT_NE(image.end(), at);
    std::copy(digest, digest + sizeof(digest), at + sizeof(digestInfo));
    TArray<uint8_t> signer;
    EXPECT_EQ((unsigned)OS_SIGN_BAD_DIGEST, SignerOf(image, &signer));
    EXPECT_EQ(0u, signer.Count());
}

} // namespace
