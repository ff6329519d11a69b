// One small interface over the client's ciphers and digests: RC4 behind a key handle,
// SHA-1 and SHA-256. An algorithm number selects the algorithm in every call; an
// unsupported number is a programming error (asserted).
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

enum ECryptAlgorithm {
    CRYPT_ALGORITHM_SHA1,      // digests: 20 bytes, words H0..H4 each little-endian
    CRYPT_ALGORITHM_SHA256,    // digests: 32 bytes, the standard big-endian string
    CRYPT_ALGORITHM_RC4,       // keys
    CRYPT_ALGORITHMS
};

const unsigned CRYPT_SHA1_DIGEST_BYTES   = 20;
const unsigned CRYPT_SHA256_DIGEST_BYTES = 32;
const unsigned CRYPT_DERIVED_KEY_BYTES   = 20;

// A key carries cipher state: one thread at a time. Close it with CryptKeyClose.
struct CryptKeyHandle;
typedef CryptKeyHandle * HCryptKey;

HCryptKey CryptKeyCreate (unsigned algorithm, unsigned bytes, const void * key);
void      CryptKeyClose (HCryptKey key);
// output = data XOR the key stream; the stream continues across calls, and the same
// call encrypts and decrypts. output may be the array that holds data.
void      CryptKeyProcess (HCryptKey key, CByteArray * output, unsigned bytes, const void * data);
// 20 bytes of RC4 key material made from data (at least one byte); reserved is 0.
void      CryptKeyDerive (unsigned algorithm, unsigned reserved, unsigned bytes, const void * data, CByteArray * output);

// digest receives CRYPT_SHA1_DIGEST_BYTES or CRYPT_SHA256_DIGEST_BYTES bytes.
void CryptHash (unsigned algorithm, void * digest, unsigned bytes, const void * data);
// The digest of the concatenation of count buffers.
void CryptHashBuffers (unsigned algorithm, void * digest, unsigned count, const unsigned bytesArray[], const void * const dataArray[]);
