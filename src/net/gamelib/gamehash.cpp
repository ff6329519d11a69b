// Password hashes and login proofs.
#include "net/gamelib/gamelib.h"
#include "base/crypt/crypt.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

// Builds the two SHA-1 digests of a login in stack buffers: the password digest, and the proof
// that takes in that digest after both nonces.
static_assert(sizeof(wchar_t) == 2, "the hashes run over UTF-16 units");

void GameHashPassword (const wchar_t accountName[], const wchar_t password[], uint8_t hash[GAME_HASH_BYTES]) {
    ASSERT(accountName);
    ASSERT(password);
    ASSERT(hash);
    wchar_t text[GAME_PASSWORD_MAX_CHARS + GAME_ACCOUNT_MAX_CHARS];
    unsigned chars = 0;
    // Both loops stop at their limit or at the terminator, so text cannot overflow; a
    // 120-character password contributes its first 100.
    for (unsigned i = 0; i < GAME_PASSWORD_MAX_CHARS && password[i]; ++i)
        text[chars++] = password[i];
    // The account name is an e-mail address: its case never matters, but only A-Z fold.
    const unsigned nameStart = chars;
    for (unsigned i = 0; i < GAME_ACCOUNT_MAX_CHARS && accountName[i]; ++i)
        text[chars++] = accountName[i];
    // Starts at nameStart, so the password keeps its case.
    StrLower(text + nameStart, chars - nameStart);
    // The length is in bytes: 8 password and 5 name characters give 26.
    CryptHash(CRYPT_ALGORITHM_SHA1, hash, chars * (unsigned)sizeof(wchar_t), text);
    MemZeroSecure(text, sizeof(text));
}

void GameHashLoginProof (uint32_t clientNonce, uint32_t serverNonce, const uint8_t passwordHash[GAME_HASH_BYTES],
    uint8_t proof[GAME_HASH_BYTES]) {
    ASSERT(passwordHash);
    ASSERT(proof);
    uint8_t block[8 + GAME_HASH_BYTES];
    // Shifts fix the byte order on any host: 0x11223344 is stored as 44 33 22 11.
    for (unsigned i = 0; i < 4; ++i) {
        block[i]     = (uint8_t)(clientNonce >> (8 * i));
        block[4 + i] = (uint8_t)(serverNonce >> (8 * i));
    }
    for (unsigned i = 0; i < GAME_HASH_BYTES; ++i)
        block[8 + i] = passwordHash[i];
    CryptHash(CRYPT_ALGORITHM_SHA1, proof, sizeof(block), block);
}
