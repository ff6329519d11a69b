// SHA-1 and SHA-256 contexts, used by the crypt module and by callers that hash data
// as it arrives. The state lives in the caller's context, so any thread may hash.
#pragma once
#include <cstdint>

const unsigned SHA_BLOCK_BYTES      = 64;
const unsigned SHA1_DIGEST_BYTES    = 20;
const unsigned SHA256_DIGEST_BYTES  = 32;

struct ShaInfo {
    uint32_t digest[5];        // H0..H4
    uint32_t countLo;          // message length in bits, low word
    uint32_t countHi;          // message length in bits, high word
    uint8_t  data[SHA_BLOCK_BYTES];
};

void ShaInit (ShaInfo * shsInfo);
void ShaUpdate (ShaInfo * shsInfo, const void * buffer, unsigned bytes);
// Writes H0..H4 each in little-endian byte order: the form every SHA-1 value of the
// system is stored and sent in (each 4-byte group reversed against the usual string).
void ShaFinal (ShaInfo * shsInfo, uint8_t digest[SHA1_DIGEST_BYTES]);

struct Sha256Info {
    uint32_t state[8];
    uint64_t bytes;            // message length in bytes
    uint8_t  data[SHA_BLOCK_BYTES];
};

void Sha256Init (Sha256Info * info);
void Sha256Update (Sha256Info * info, const void * buffer, unsigned bytes);
// The standard big-endian digest string.
void Sha256Final (Sha256Info * info, uint8_t digest[SHA256_DIGEST_BYTES]);
