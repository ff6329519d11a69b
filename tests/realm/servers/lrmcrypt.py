"""Credential decryption as the portal does it: RSAES-OAEP with SHA-1, MGF1-SHA-1 and an
empty label under the realm's test key pair (library module, no start()). The same
ciphertext can be cross-checked with the openssl command-line tool.
"""

import base64
import hashlib
import os
import subprocess
import tempfile

from . import realmconst as rc

KEY_BYTES = 256
HASH_BYTES = 20
OPENSSL_TIMEOUT_S = 20


class OaepError(Exception):
    pass


def mgf1(seed, length):
    out = bytearray()
    counter = 0
    while len(out) < length:
        out += hashlib.sha1(seed + counter.to_bytes(4, "big")).digest()
        counter += 1
    return bytes(out[:length])


def _xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def oaep_decrypt(cipher):
    """The message inside a 256-byte ciphertext; OaepError when it does not decode."""
    if len(cipher) != KEY_BYTES:
        raise OaepError("ciphertext of %d bytes" % len(cipher))
    c = int.from_bytes(cipher, "big")
    if c >= rc.LRM_MODULUS:
        raise OaepError("ciphertext out of range")
    em = pow(c, rc.LRM_PRIVATE_EXPONENT, rc.LRM_MODULUS).to_bytes(KEY_BYTES, "big")
    masked_seed, masked_db = em[1:1 + HASH_BYTES], em[1 + HASH_BYTES:]
    seed = _xor(masked_seed, mgf1(masked_db, HASH_BYTES))
    db = _xor(masked_db, mgf1(seed, len(masked_db)))
    if em[0] != 0 or db[:HASH_BYTES] != hashlib.sha1(b"").digest():
        raise OaepError("bad padding")
    rest = db[HASH_BYTES:].lstrip(b"\0")
    if not rest or rest[0] != 1:
        raise OaepError("no message separator")
    return rest[1:]


def _der_integer(value):
    body = value.to_bytes(value.bit_length() // 8 + 1, "big")
    return b"\x02" + _der_length(len(body)) + body


def _der_length(length):
    if length < 0x80:
        return bytes((length,))
    raw = length.to_bytes((length.bit_length() + 7) // 8, "big")
    return bytes((0x80 | len(raw),)) + raw


def private_key_pem():
    """The key pair as a PKCS #1 RSAPrivateKey in PEM, for the openssl tool."""
    p, q, d = rc.LRM_PRIME1, rc.LRM_PRIME2, rc.LRM_PRIVATE_EXPONENT
    numbers = (0, rc.LRM_MODULUS, rc.LRM_PUBLIC_EXPONENT, d, p, q, d % (p - 1), d % (q - 1), pow(q, -1, p))
    body = b"".join(_der_integer(n) for n in numbers)
    der = b"\x30" + _der_length(len(body)) + body
    text = base64.encodebytes(der).decode("ascii").replace("\n", "")
    lines = [text[i:i + 64] for i in range(0, len(text), 64)]
    return "-----BEGIN RSA PRIVATE KEY-----\n%s\n-----END RSA PRIVATE KEY-----\n" % "\n".join(lines)


def openssl_decrypt(cipher, work_dir):
    """The same decryption by `openssl pkeyutl`; OaepError when it refuses."""
    fd, key_path = tempfile.mkstemp(suffix=".pem", dir=work_dir)
    try:
        with os.fdopen(fd, "w", encoding="ascii") as key_file:
            key_file.write(private_key_pem())
        result = subprocess.run(
            ["openssl", "pkeyutl", "-decrypt", "-inkey", key_path,
             "-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1"],
            input=cipher, capture_output=True, timeout=OPENSSL_TIMEOUT_S)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise OaepError("openssl: %s" % error)
    finally:
        os.unlink(key_path)
    if result.returncode:
        raise OaepError("openssl refused: %s" % result.stderr.decode("utf-8", "replace").strip()[:200])
    return result.stdout
