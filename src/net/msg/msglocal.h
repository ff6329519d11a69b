// Shared by the message layer's own files (and its tests); not for callers.
#pragma once
#include <cstdint>
#include "base/crypt/cptrc4.h"

struct MsgConn;

// The connection key schedule: the key (at most 20 bytes, asserted) is stirred
// with the protocol's derivation constants, then run through the RC4 key schedule.
const unsigned MSG_RC4_KEY_BYTES = 20;
void MsgRc4Init (Rc4State * state, unsigned bytes, const void * key);
// Fills the derived 20-byte key without the schedule (what MsgRc4Init schedules).
void MsgRc4DeriveKey (unsigned bytes, const void * key, uint8_t derived[MSG_RC4_KEY_BYTES]);

// The message layer's record in property-context slot 9.
void MsgPropClearConn (MsgConn * conn, unsigned playerId);

