// The protocol's built-in key material: the key-exchange record and the derivation of
// each connection's RC4 key.
#include "net/msg/msg.h"
#include "net/msg/msglocal.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

// s_keyExchangeRecord and the derivation constants MSG_RC4_K1..K8, MSG_RC4_M1, M2.
#include "net/msg/msgkeys.inc"

static_assert(sizeof(s_keyExchangeRecord) == MSG_KEY_RECORD_BYTES, "key record size drifted");

const void * MsgKeyExchangeRecord (unsigned * bytes) {
    ASSERT(bytes);
    *bytes = sizeof(s_keyExchangeRecord);
    return s_keyExchangeRecord;
}

static inline uint32_t Rol (uint32_t value, unsigned bits) {
    return (value << bits) | (value >> (32 - bits));
}

void MsgRc4DeriveKey (unsigned bytes, const void * key, uint8_t derived[MSG_RC4_KEY_BYTES]) {
    ASSERT(bytes <= MSG_RC4_KEY_BYTES);
    ASSERT(key || !bytes);
    uint8_t block[MSG_RC4_KEY_BYTES] = {};
    for (unsigned i = 0; i < bytes; ++i)
        block[i] ^= ((const uint8_t *)key)[i];
    uint32_t w[5];
    for (unsigned i = 0; i < 5; ++i)
        w[i] = MemGetLe32(block + 4 * i);

    // Every step reads the words as they were before any was replaced.
    const uint32_t a = w[0] + MSG_RC4_K1;
    const uint32_t s = w[1] + MSG_RC4_K3 + Rol(a, 5);
    const uint32_t t = Rol(s, 5) + w[2] + (~(a & MSG_RC4_M1) & MSG_RC4_M2) + MSG_RC4_K5;
    const uint32_t b = Rol(a, 30) + MSG_RC4_K6 + w[3] + (s ^ t ^ MSG_RC4_M2);
    const uint32_t u = (t ^ MSG_RC4_K7) + MSG_RC4_K8 + Rol(b, 5) + w[4] + s;
    const uint32_t out[5] = { w[0] + MSG_RC4_K2, w[1] - MSG_RC4_K4, w[2] + t, w[3] + u, w[4] + b };
    for (unsigned i = 0; i < 5; ++i)
        MemPutLe32(derived + 4 * i, out[i]);
}

void MsgRc4Init (Rc4State * state, unsigned bytes, const void * key) {
    ASSERT(state);
    uint8_t derived[MSG_RC4_KEY_BYTES];
    MsgRc4DeriveKey(bytes, key, derived);
    Rc4Init(state, sizeof(derived), derived);
    MemZeroSecure(derived, sizeof(derived));
}
