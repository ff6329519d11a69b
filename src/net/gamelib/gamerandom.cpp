// The random pool and the system generator behind it.
#include "net/gamelib/gamelib.h"
#include <windows.h>
#include <ntsecapi.h>       // RtlGenRandom (advapi32's SystemFunction036)
#include <atomic>
#include "base/crypt/crypt.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

const unsigned GAME_POOL_BYTES = 20;
const unsigned GAME_POOL_WORDS = GAME_POOL_BYTES / 4;
// Platform I/O counters stirred into the pool; they have stayed 0 so far, which is
// why the system generator is mixed in as well.
const unsigned GAME_POOL_IOPERF_A = 5;
const unsigned GAME_POOL_IOPERF_B = 4;

// Zero at start; it only ever accumulates. Words are loaded and stored whole so that
// two threads never tear one; a lost update between them only skips some mixing.
static std::atomic<uint32_t> s_pool[GAME_POOL_WORDS];

static inline uint32_t Rol1 (uint32_t value) {
    return (value << 1) | (value >> 31);
}

void GameRandomSystemGet (unsigned bytes, void * buffer) {
    ASSERT(buffer || !bytes);
    if (bytes && !RtlGenRandom(buffer, bytes))
        ExeFatal("The system random generator failed (error %lu)", GetLastError());
}

void GameRandomPoolGet (unsigned bytes, void * buffer) {
    if (!bytes)
        return;
    ASSERT(buffer);
    uint8_t * out = (uint8_t *)buffer;
    uint32_t w[GAME_POOL_WORDS];
    for (unsigned j = 0; j < GAME_POOL_WORDS; ++j)
        w[j] = s_pool[j].load(std::memory_order_relaxed);
    uint8_t * pool = (uint8_t *)w;      // pool byte k is byte k mod 4 of word k / 4
    const unsigned n = bytes > GAME_POOL_BYTES ? bytes : GAME_POOL_BYTES;

    for (unsigned i = 0; i < n; ++i)
        pool[i % GAME_POOL_BYTES] ^= out[i % bytes];

    w[0] ^= ExeTimeGetMs();
    w[1] ^= Rol1(w[0]);
    w[2] ^= (uint32_t)ExeTimeGetFileTime();
    w[3] ^= Rol1(w[0]);
    w[0] ^= ExeIoPerfGet(GAME_POOL_IOPERF_A);
    w[1] ^= Rol1(w[0]);
    w[2] ^= ExeIoPerfGet(GAME_POOL_IOPERF_B);
    w[3] ^= Rol1(w[0]);
    uint32_t fresh[GAME_POOL_WORDS];
    GameRandomSystemGet(sizeof(fresh), fresh);
    for (unsigned j = 0; j < GAME_POOL_WORDS; ++j)
        w[j] ^= fresh[j];

    uint32_t digest[GAME_POOL_WORDS];
    CryptHash(CRYPT_ALGORITHM_SHA1, digest, GAME_POOL_BYTES, w);
    const uint8_t * d = (const uint8_t *)digest;
    for (unsigned i = 0; i < n; ++i)
        out[i % bytes] ^= d[i % GAME_POOL_BYTES];
    for (unsigned j = 0; j < GAME_POOL_WORDS; ++j)
        s_pool[j].store(w[j] ^ digest[j], std::memory_order_relaxed);

    MemZeroSecure(w, sizeof(w));
    MemZeroSecure(fresh, sizeof(fresh));
    MemZeroSecure(digest, sizeof(digest));
}

void GameRandomPoolGet32 (uint32_t * value) {
    ASSERT(value);
    GameRandomPoolGet(sizeof(*value), value);
}
