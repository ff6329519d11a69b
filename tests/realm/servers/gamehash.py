"""Login hashes as the login server computes them (library module, no start()).

SHA-1 values travel in the system's stored form: the five 32-bit state words, each
little-endian, which reverses every 4-byte group of the usual digest string.
"""

import hashlib
import struct

PASSWORD_MAX_UNITS = 100
ACCOUNT_MAX_UNITS = 63


def stored_sha1(data):
    digest = hashlib.sha1(data).digest()
    return b"".join(digest[i:i + 4][::-1] for i in range(0, 20, 4))


def _lower_ascii(unit):
    return unit + 32 if 0x41 <= unit <= 0x5A else unit


def password_hash(account_units, password_units):
    """The password hash from the UTF-16 units of the account name and the password:
    the first 100 password units, then the first 63 name units with A-Z lowered."""
    units = list(password_units[:PASSWORD_MAX_UNITS])
    units += [_lower_ascii(u) for u in account_units[:ACCOUNT_MAX_UNITS]]
    return stored_sha1(struct.pack("<%dH" % len(units), *units))


def login_proof(client_nonce, server_nonce, hash_stored):
    return stored_sha1(struct.pack("<II", client_nonce, server_nonce) + bytes(hash_stored))


def units_of(text):
    """UTF-16 units of a Python string."""
    data = text.encode("utf-16-le", "surrogatepass")
    return list(struct.unpack("<%dH" % (len(data) // 2), data))
