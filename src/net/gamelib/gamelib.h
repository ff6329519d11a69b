// The small pieces of the login protocol that client and servers compute alike: the
// stored form of a password, the proof answering a login challenge, and the client's
// source of random bytes for nonces and key material.
//
// Hashes are SHA-1 values in the system's stored form (five words, each little-endian).
#pragma once
#include <cstdint>

const unsigned GAME_HASH_BYTES          = 20;
const unsigned GAME_PASSWORD_MAX_CHARS  = 100;   // longer passwords hash as their start
const unsigned GAME_ACCOUNT_MAX_CHARS   = 63;    // longer account names likewise

// SHA-1 over the password's UTF-16LE units followed by the account name's, A-Z of the
// name lowered, no terminators. Any thread.
void GameHashPassword (const wchar_t accountName[], const wchar_t password[], uint8_t hash[GAME_HASH_BYTES]);
// SHA-1 over the client nonce, the server nonce (u32 little-endian each) and the
// password hash. Any thread.
void GameHashLoginProof (uint32_t clientNonce, uint32_t serverNonce, const uint8_t passwordHash[GAME_HASH_BYTES],
    uint8_t proof[GAME_HASH_BYTES]);

// Random bytes for nonces and key material: the buffer's previous contents are mixed
// into a process-wide pool together with the clocks and fresh bytes from the system's
// generator, and the pool's digest is folded into the buffer. 0 bytes does nothing.
// Any thread; the pool takes no lock (a lost update only skips some mixing).
void GameRandomPoolGet (unsigned bytes, void * buffer);
void GameRandomPoolGet32 (uint32_t * value);             // the same for 4 bytes

// Bytes straight from the system's cryptographic generator. A failure ends the
// process: nothing else is a fit source for secrets.
void GameRandomSystemGet (unsigned bytes, void * buffer);
