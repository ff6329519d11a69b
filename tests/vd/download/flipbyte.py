"""Copies a program image with one byte of its first section's content changed: the
signature no longer matches what was signed, while the file stays a whole program."""

import struct
import sys


def main(source, target):
    with open(source, "rb") as f:
        image = bytearray(f.read())
    nt = struct.unpack_from("<I", image, 0x3C)[0]
    optional_size = struct.unpack_from("<H", image, nt + 20)[0]
    first_section = nt + 24 + optional_size
    raw_start = struct.unpack_from("<I", image, first_section + 20)[0]
    image[raw_start + 64] ^= 0x01
    with open(target, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
