#!/usr/bin/env python3
"""Writes a language's string files from a small source, for the client's text tests.

Source: one record per line, tab-separated: id, form, key, text.
  form  "plain" (UTF-16), "packed:WIDTH:BASE" (codes of WIDTH bits, the fixed codes
        1..31 where they fit, else BASE + code - 32), or "raw:WIDTH:BASE" (text is the
        data bytes in hexadecimal, written as they stand);
  key   0, or the 64-bit key value that enciphers the record's data (RC4 keyed by the
        20 bytes derived from the value's 8 little-endian bytes, see derive_key);
  text  with Python escapes (\\t, \\n, \\uXXXX).
Lines that are empty or begin with '#' are skipped.

Output: PREFIX<n>.bin for each file n (every string of the file, empty records where
the source has none) and PREFIXexpect.bin: per record of the source, u32 id, u64 key,
u16 character count and the text in UTF-16 (raw records are left out).

  gen_strings.py SOURCE OUTDIR PREFIX STRINGS_PER_FILE FILES
  gen_strings.py --check-rc4    compares the RC4 stream with `openssl enc -rc4`
"""

import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from servers import msgcrypt  # noqa: E402

HEADER_BYTES = 6
MASK32 = 0xFFFFFFFF
FIXED = "0123456strnum()[]<>%#/:-'\" ,.!\n"   # codes 1..31
assert len(FIXED) == 31


DERIVED_KEY_BYTES = 20
# The stirring of derived keys: ten rounds with the choose function, then ten with
# parity, each adding its round constant. The system picked this transform once; every
# party that shares a derived key (the client reading enciphered strings, this writer)
# uses the same one. It is not the message connections' derivation (msgcrypt), which
# has protocol constants of its own.
STIR_ROUNDS = ((10, 0x5A827999, lambda b, c, d: (b & c) | (~b & d)),
               (10, 0x6ED9EBA1, lambda b, c, d: b ^ c ^ d))


def fold(data):
    """Source bytes folded into 20: byte k starts as data[k mod n], and every source
    byte past the 20th is XORed into byte (its index mod 20)."""
    if not data:
        raise ValueError("no key material")
    out = bytearray(data[k % len(data)] for k in range(DERIVED_KEY_BYTES))
    for i in range(DERIVED_KEY_BYTES, len(data)):
        out[i % DERIVED_KEY_BYTES] ^= data[i]
    return bytes(out)


def stir(block):
    """The five little-endian words of the folded key run through SHA-1 style rounds
    (a' = rol(a, 5) + f(b, c, d) + e + constant + word, the registers shifting down with
    b rotated by 30), round r taking the input word r mod 5; the registers are then
    added to the input words and written back little-endian."""
    words = struct.unpack("<5I", block)
    a, b, c, d, e = words
    r = 0
    for count, constant, func in STIR_ROUNDS:
        for _ in range(count):
            mixed = (msgcrypt.rol(a, 5) + (func(b, c, d) & MASK32) + e + constant + words[r % 5]) & MASK32
            a, b, c, d, e = mixed, a, msgcrypt.rol(b, 30), c, d
            r += 1
    return struct.pack("<5I", *((w + x) & MASK32 for w, x in zip(words, (a, b, c, d, e))))


def derive_key(data):
    """The 20-byte RC4 key derived from key material of any length."""
    return stir(fold(data))


def rc4_key(key_value):
    """The RC4 key of an enciphered record: derived from its key value's 8 bytes in
    little-endian order."""
    return derive_key(struct.pack("<Q", key_value))


def pack(text, width, base):
    codes = []
    for ch in text:
        if ch in FIXED and FIXED.index(ch) + 1 < (1 << width):
            codes.append(FIXED.index(ch) + 1)
            continue
        code = ord(ch) - base + 32
        if code < 32 or code >= (1 << width):
            raise ValueError("%r does not fit width %d base %#x" % (ch, width, base))
        codes.append(code)
    bits = 0
    count = 0
    for code in codes:
        bits |= code << count
        count += width
    return bits.to_bytes((count + 7) // 8, "little")


def record(form, key, text):
    parts = form.split(":")
    if parts[0] == "plain":
        width, base, data = 16, 0, text.encode("utf-16-le")
    elif parts[0] in ("packed", "raw"):
        width, base = int(parts[1]), int(parts[2], 0)
        data = pack(text, width, base) if parts[0] == "packed" else bytes.fromhex(text)
    else:
        raise ValueError("unknown form %r" % form)
    if key:
        data = msgcrypt.Rc4(rc4_key(key)).crypt(data)
    return struct.pack("<HHBB", HEADER_BYTES + len(data), base, width, 0) + data


def read_source(path):
    rows = []
    with open(path, encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            ident, form, key, text = line.split("\t", 3)
            text = text.encode("latin-1", "backslashreplace").decode("unicode_escape")
            rows.append((int(ident), form, int(key, 0), text))
    return rows


def string_files(rows, per_file, files):
    """The bytes of each string file n of the rows (empty records where none)."""
    records = {ident: record(form, key, text) for ident, form, key, text in rows}
    empty = struct.pack("<HHBB", HEADER_BYTES, 0, 16, 0)
    return [b"".join(records.get(i, empty) for i in range(n * per_file, (n + 1) * per_file)) for n in range(files)]


def generate(source, out_dir, prefix, per_file, files):
    rows = read_source(source)
    os.makedirs(out_dir, exist_ok=True)
    for n, data in enumerate(string_files(rows, per_file, files)):
        with open(os.path.join(out_dir, "%s%d.bin" % (prefix, n)), "wb") as out:
            out.write(data)
    with open(os.path.join(out_dir, prefix + "expect.bin"), "wb") as out:
        for ident, form, key, text in rows:
            if form.startswith("raw"):
                continue
            units = text.encode("utf-16-le")
            out.write(struct.pack("<IQH", ident, key, len(units) // 2) + units)


def check_rc4():
    # Folding: 8 bytes repeat over the 20; bytes past the 20th are XORed in.
    assert fold(bytes(range(1, 9))) == bytes(range(1, 9)) * 2 + bytes(range(1, 5))
    assert fold(bytes(range(23))) == bytes([0 ^ 20, 1 ^ 21, 2 ^ 22]) + bytes(range(3, 20))
    key = bytes(range(1, 17))   # openssl's rc4 takes a 128-bit key
    data = bytes(range(256)) * 3
    ours = msgcrypt.Rc4(key).crypt(data)
    for extra in ([], ["-provider", "legacy", "-provider", "default"]):
        done = subprocess.run(["openssl", "enc", "-rc4", "-nosalt", "-K", key.hex()] + extra,
                              input=data, capture_output=True)
        if done.returncode == 0:
            if done.stdout != ours:
                sys.exit("RC4 differs from openssl's")
            print("RC4 matches openssl")
            return
    sys.exit("openssl enc -rc4 failed: " + done.stderr.decode(errors="replace"))


def main():
    if sys.argv[1:] == ["--check-rc4"]:
        check_rc4()
        return
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    generate(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))


if __name__ == "__main__":
    main()
