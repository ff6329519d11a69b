// Throughput of the ciphers and digests, and the time of the modular exponentiations
// of the key exchange (512 bits) and the credential encryption (2048 bits).
#include <windows.h>
#include <cstdio>
#include <vector>
#include "base/crypt/bignum.h"
#include "base/crypt/crypt.h"
#include "benchtime.h"

// Runs each primitive over one 64 MiB patterned buffer, or over operands drawn from a fixed seed,
// and prints its speed or time. The data is filled first, so page faults on it stay out of the
// timings. The cipher and digests are timed in a single pass, the exponentiations as an average.
int main () {
    const unsigned BYTES = 64 << 20;
    std::vector<uint8_t> data(BYTES);
    for (unsigned i = 0; i < BYTES; ++i)
        data[i] = (uint8_t)(i * 131 + 7);

    HCryptKey key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 16, "0123456789abcdef");
    CByteArray out;
    // This untimed call also touches the output's pages before the clock starts.
    CryptKeyProcess(key, &out, BYTES, data.data());     // sizes the output
    double t0 = BenchSeconds();
    CryptKeyProcess(key, &out, BYTES, out.Ptr());       // in place
    double t1 = BenchSeconds();
    CryptKeyClose(key);
    printf("RC4       %8.1f MB/s\n", BYTES / (t1 - t0) / 1e6);

    // 32 bytes hold the SHA-256 digest and, with room to spare, the 20 bytes of SHA-1.
    uint8_t digest[32];
    CryptHash(CRYPT_ALGORITHM_SHA1, digest, BYTES / 8, data.data());   // warm up
    t0 = BenchSeconds();
    CryptHash(CRYPT_ALGORITHM_SHA1, digest, BYTES, data.data());
    t1 = BenchSeconds();
    printf("SHA-1     %8.1f MB/s\n", BYTES / (t1 - t0) / 1e6);
    t0 = BenchSeconds();
    CryptHash(CRYPT_ALGORITHM_SHA256, digest, BYTES, data.data());
    t1 = BenchSeconds();
    printf("SHA-256   %8.1f MB/s\n", BYTES / (t1 - t0) / 1e6);

    for (unsigned bits : { 512u, 2048u }) {
        CBigNum seed(0x12345u);
        CBigNum base;
        CBigNum exponent;
        CBigNum modulus;
        base.Random(bits - 1, &seed);
        exponent.Random(bits, &seed);
        modulus.Random(bits, &seed);
        // Forces the top bit of the last word, so the modulus cannot come out short there.
        modulus[modulus.Count() - 1] |= 0x80000000u;
        CBigNum r;
        const int runs = bits == 512 ? 200 : 10;
        t0 = BenchSeconds();
        for (int i = 0; i < runs; ++i)
            r.ModExp(base, exponent, modulus);
        t1 = BenchSeconds();
        printf("ModExp %4u bits  %8.3f ms\n", bits, (t1 - t0) * 1000 / runs);
    }
    return 0;
}
