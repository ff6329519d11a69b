/*
 * Checks the client's password hash and login proof against the realm's own computation, and the
 * random pool for repeated output and overruns. ClientHash calls the library and RealmHash sends
 * the same text to the realm as a command; both return hex, so results compare as strings and
 * failures are readable. The proof test hashes a password first and gives that one hash to both
 * sides, so a mismatch there comes from the proof step. Tests that compare with the realm need
 * realm::Control to answer, while the others use the library alone.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include "net/gamelib/gamelib.h"
#include "support/hex.h"
#include "support/realm.h"

namespace {

std::string ClientHash (const std::wstring & account, const std::wstring & password) {
    uint8_t hash[GAME_HASH_BYTES];
    GameHashPassword(account.c_str(), password.c_str(), hash);
    return hex::Of(hash, sizeof(hash));
}

// The realm's own computation (tests/realm/servers/gamehash.py).
std::string RealmHash (const std::wstring & account, const std::wstring & password) {
    // Hex keeps spaces and non-ASCII units from breaking the space-separated command. A reply
    // without "ok " is returned in brackets, so it can never equal a hash and its text shows in
    // the failure message.
    std::string reply = realm::Control("crypto hash " + hex::OfUnits(account) + " " + hex::OfUnits(password));
    return reply.compare(0, 3, "ok ") ? "(" + reply + ")" : reply.substr(3);
}

} // namespace

TEST(GameHashPassword, MatchesTheRealm) {
    const std::wstring longPassword(150, L'p');
    // Both long texts exceed the lengths at which hashing stops, so the two sides must also agree
    // on where to cut.
    const std::wstring longName = std::wstring(70, L'N') + L"@example.com";
    struct Case { const wchar_t * name; std::wstring account, password; };
    const Case cases[] = {
        { L"plain",                 L"player@example.com", L"secret" },
        { L"capitals in the name",  L"Player@Example.COM", L"secret" },
        { L"capitals in password",  L"player@example.com", L"SECRET" },
        { L"150-unit password",     L"player@example.com", longPassword },
        { L"82-unit name",          longName,              L"secret" },
        { L"non-ASCII",             L"\u00c9l\u00e8ve@example.com", L"p\u00e4ss\u4e16\U0001F600" },
        { L"empty password",        L"player@example.com", L"" },
        { L"empty name",            L"",                   L"secret" },
    };
    for (const Case & c : cases)
        EXPECT_EQ(RealmHash(c.account, c.password), ClientHash(c.account, c.password)) << c.name;
}

TEST(GameHashPassword, CaseAndLength) {
    // Only A-Z of the name fold; the password keeps its case; long texts hash as their start.
    EXPECT_EQ(ClientHash(L"player@example.com", L"pw"), ClientHash(L"PLAYER@EXAMPLE.COM", L"pw"));
    // Accented letters are not folded, so these two names stay different.
    EXPECT_NE(ClientHash(L"\u00e9@example.com", L"pw"), ClientHash(L"\u00c9@example.com", L"pw"));
    EXPECT_NE(ClientHash(L"player@example.com", L"pw"), ClientHash(L"player@example.com", L"PW"));
    EXPECT_EQ(ClientHash(L"a@b", std::wstring(150, L'x')), ClientHash(L"a@b", std::wstring(100, L'x')));
    // Together with the line above this fixes the limit: the 100th unit of the password still
    // counts, and later ones do not.
    EXPECT_NE(ClientHash(L"a@b", std::wstring(100, L'x')), ClientHash(L"a@b", std::wstring(99, L'x')));
    // Nothing after the 63rd unit of a name affects the hash.
    EXPECT_EQ(ClientHash(std::wstring(80, L'n'), L"pw"), ClientHash(std::wstring(63, L'n'), L"pw"));
}

TEST(GameHashLoginProof, MatchesTheRealm) {
    uint8_t hash[GAME_HASH_BYTES];
    GameHashPassword(L"player@example.com", L"secret", hash);
    const uint32_t nonces[][2] = { { 0, 0 }, { 1, 2 }, { 0xFFFFFFFF, 0x80000000 }, { 0x12345678, 0x9ABCDEF0 } };
    for (const auto & n : nonces) {
        uint8_t proof[GAME_HASH_BYTES];
        GameHashLoginProof(n[0], n[1], hash, proof);
        std::string expected = realm::Control("crypto proof " + std::to_string(n[0]) + " " + std::to_string(n[1]) + " "
            + hex::Of(hash, sizeof(hash)));
        EXPECT_EQ(expected, "ok " + hex::Of(proof, sizeof(proof))) << n[0] << " " << n[1];
    }
}

TEST(GameRandomPool, IdenticalBuffersGiveDifferentBytes) {
    std::set<std::string> seen;
    for (unsigned bytes : { 1u, 4u, 20u, 21u, 64u }) {
        for (int round = 0; round < 50; ++round) {
            uint8_t buffer[64] = {};
            GameRandomPoolGet(bytes, buffer);
            // The set spans all sizes, but strings of different lengths cannot collide. One byte
            // is exempt because 50 draws from 256 values usually repeat.
            EXPECT_TRUE(seen.insert(hex::Of(buffer, bytes)).second || bytes == 1) << bytes << " bytes";
            for (unsigned i = bytes; i < sizeof(buffer); ++i)
                ASSERT_EQ(0, buffer[i]) << "wrote past " << bytes << " bytes";
        }
    }
    GameRandomPoolGet(0, nullptr);                  // nothing to mix or fill
    // Both start at 0, so the two calls get identical input and must still differ.
    uint32_t a = 0, b = 0;
    GameRandomPoolGet32(&a);
    GameRandomPoolGet32(&b);
    EXPECT_NE(a, b);
}
