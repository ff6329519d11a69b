// Shared by the message layer's own files (and its tests); not for callers.
#pragma once
#include <cstdint>
#include "base/crypt/cptrc4.h"

struct MsgConn;

// Wire integers are little-endian whatever the machine.
inline uint32_t MsgReadLe32 (const uint8_t * p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline void MsgWriteLe32 (uint8_t * p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

// The connection key schedule: the key (at most 20 bytes, asserted) is stirred
// with the protocol's derivation constants, then run through the RC4 key schedule.
const unsigned MSG_RC4_KEY_BYTES = 20;
void MsgRc4Init (Rc4State * state, unsigned bytes, const void * key);
// Fills the derived 20-byte key without the schedule (what MsgRc4Init schedules).
void MsgRc4DeriveKey (unsigned bytes, const void * key, uint8_t derived[MSG_RC4_KEY_BYTES]);

// The message layer's record in property-context slot 9.
void MsgPropClearConn (MsgConn * conn, unsigned playerId);

