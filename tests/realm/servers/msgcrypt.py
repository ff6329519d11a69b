"""Message-connection crypto as the servers do it: the handshake's Diffie-Hellman step
over the realm's fixed group, the derivation of the connection's RC4 key, and RC4.

Library module (no start()): the message peer and later the login and game servers use
it. Written from the wire protocol, not from the client.

Handshake packets travel in the clear as {type, length of the whole packet, body}:
type 0 from the client carries its public value (little-endian, whole 32-bit words);
type 1 from the server carries 20 bytes of key data; type 2 refuses with a u32 code.
"""

import os
import struct

from . import realmconst

HANDSHAKE_PUBLIC = 0
HANDSHAKE_KEY = 1
HANDSHAKE_REFUSE = 2
KEY_BYTES = 20
PUBLIC_MAX_BYTES = 64
MASK32 = 0xFFFFFFFF


def rol(value, bits):
    value &= MASK32
    return ((value << bits) | (value >> (32 - bits))) & MASK32


def derive_rc4_key(key):
    """The 20-byte RC4 key of a connection from its 20-byte agreed key."""
    if len(key) > KEY_BYTES:
        raise ValueError("key longer than %d bytes" % KEY_BYTES)
    block = bytes(key) + bytes(KEY_BYTES - len(key))
    w0, w1, w2, w3, w4 = struct.unpack("<5I", block)
    c = realmconst
    a = (w0 + c.K1) & MASK32
    s = (w1 + c.K3 + rol(a, 5)) & MASK32
    t = (rol(s, 5) + w2 + (~(a & c.M1) & c.M2) + c.K5) & MASK32
    b = (rol(a, 30) + c.K6 + w3 + (s ^ t ^ c.M2)) & MASK32
    u = ((t ^ c.K7) + c.K8 + rol(b, 5) + w4 + s) & MASK32
    return struct.pack("<5I", (w0 + c.K2) & MASK32, (w1 - c.K4) & MASK32, (w2 + t) & MASK32,
                       (w3 + u) & MASK32, (w4 + b) & MASK32)


class Rc4:
    """The standard RC4 stream; copy() gives a second stream from the same state."""

    def __init__(self, key=None):
        self.i = 0
        self.j = 0
        self.s = list(range(256))
        if key is not None:
            j = 0
            for i in range(256):
                j = (j + self.s[i] + key[i % len(key)]) & 255
                self.s[i], self.s[j] = self.s[j], self.s[i]

    def copy(self):
        other = Rc4()
        other.i, other.j, other.s = self.i, self.j, list(self.s)
        return other

    def crypt(self, data):
        s, i, j = self.s, self.i, self.j
        out = bytearray(len(data))
        for k, byte in enumerate(data):
            i = (i + 1) & 255
            j = (j + s[i]) & 255
            s[i], s[j] = s[j], s[i]
            out[k] = byte ^ s[(s[i] + s[j]) & 255]
        self.i, self.j = i, j
        return bytes(out)


def packet(kind, body):
    return bytes((kind, len(body) + 2)) + body


def refusal(code):
    return packet(HANDSHAKE_REFUSE, struct.pack("<I", code & MASK32))


def client_public(body):
    """The client's public value from a type 0 body; ValueError when it is unusable."""
    if len(body) > PUBLIC_MAX_BYTES or len(body) % 4:
        raise ValueError("public value of %d bytes" % len(body))
    value = int.from_bytes(body, "little")
    if not 1 < value < realmconst.DH_PRIME - 1:
        raise ValueError("public value out of range")
    return value


def server_key_exchange(public_value, key_data=None):
    """Answers a client's public value: (type 1 packet, receive stream, send stream).
    Both streams start from the one state, as the client's do."""
    shared = pow(public_value, realmconst.SERVER_SECRET, realmconst.DH_PRIME)
    material = shared.to_bytes(PUBLIC_MAX_BYTES, "little")[:KEY_BYTES]
    key_data = os.urandom(KEY_BYTES) if key_data is None else key_data
    key = bytes(a ^ b for a, b in zip(key_data, material))
    stream = Rc4(derive_rc4_key(key))
    return packet(HANDSHAKE_KEY, key_data), stream, stream.copy()
