"""Checks of the client's login hashes and credential encryption against the realm's
own implementations. No listening socket; control commands ("crypto <command>"):

  hash ACCOUNT PASSWORD       the stored password hash (hex); both arguments are the hex
                              of UTF-16LE units, "-" for an empty one
  proof CLIENT SERVER HASH    the login proof (hex) for two nonces (decimal) and a hash
  oaep CIPHER                 "PLAIN OPENSSL": the message inside a 256-byte ciphertext
                              (hex) as decrypted here and by openssl ("-" when empty)
"""

import struct

from . import gamehash, lrmcrypt

KEY = "crypto"


def _hex_arg(word):
    return b"" if word == "-" else bytes.fromhex(word)


def _units(word):
    data = _hex_arg(word)
    if len(data) % 2:
        raise ValueError("odd UTF-16 byte count")
    return list(struct.unpack("<%dH" % (len(data) // 2), data))


def _show(data):
    return data.hex() or "-"


def start(realm):
    def control(args):
        if args[:1] == ["hash"] and len(args) == 3:
            return gamehash.password_hash(_units(args[1]), _units(args[2])).hex()
        if args[:1] == ["proof"] and len(args) == 4:
            return gamehash.login_proof(int(args[1]), int(args[2]), _hex_arg(args[3])).hex()
        if args[:1] == ["oaep"] and len(args) == 2:
            cipher = _hex_arg(args[1])
            try:
                here = lrmcrypt.oaep_decrypt(cipher)
                there = lrmcrypt.openssl_decrypt(cipher, realm.log_dir)
            except lrmcrypt.OaepError as error:
                raise ValueError(str(error))
            return "%s %s" % (_show(here), _show(there))
        raise ValueError("usage: hash ACCOUNT PASSWORD, proof CLIENT SERVER HASH, oaep CIPHER")

    realm.add_control(KEY, control)
