"""Copies a program image with its version resource restamped, before the copy is signed:
the self-update tests make from one test program an older build, a newer build and a
build of another product, each a whole program that its signer could have made.

    restamp.py SOURCE TARGET [--build-step N] [--product NAME]

--build-step adds N (negative: older) to the 64-bit file and product versions of the
fixed version record; --product replaces the "ProductName" text with NAME, which must
be as long as the text it replaces (the resource keeps its layout)."""

import argparse
import struct
import sys

FIXED_SIGNATURE = struct.pack("<I", 0xFEEF04BD)
VERSION_KEY = "VS_VERSION_INFO".encode("utf-16-le") + b"\0\0"
PRODUCT_KEY = "ProductName".encode("utf-16-le") + b"\0\0"
RT_VERSION = 16


def file_offset(image, sections, rva):
    for virtual, raw_size, raw in sections:
        if virtual <= rva < virtual + raw_size:
            return raw + rva - virtual
    sys.exit("restamp: address %#x is in no section" % rva)


def version_resource(image):
    """The file offset and size of the image's first version resource, found through the
    resource directory (type, name, language)."""
    nt = struct.unpack_from("<I", image, 0x3C)[0]
    sections_count, optional_size = struct.unpack_from("<H", image, nt + 6)[0], struct.unpack_from("<H", image, nt + 20)[0]
    optional = nt + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", image, directories + 2 * 8)[0]
    sections = []
    for i in range(sections_count):
        at = optional + optional_size + 40 * i
        virtual, raw_size, raw = struct.unpack_from("<III", image, at + 12)
        sections.append((virtual, raw_size, raw))
    root = file_offset(image, sections, resource_rva)

    def entry(directory, wanted):
        named, ids = struct.unpack_from("<HH", image, root + directory + 12)
        for i in range(named + ids):
            name, data = struct.unpack_from("<II", image, root + directory + 16 + 8 * i)
            if wanted is None or name == wanted:
                return data
        sys.exit("restamp: no version resource")

    names = entry(0, RT_VERSION) & 0x7FFFFFFF
    languages = entry(names, None) & 0x7FFFFFFF
    leaf = entry(languages, None)
    rva, size = struct.unpack_from("<II", image, root + leaf)
    return file_offset(image, sections, rva), size


def aligned(offset, start):
    return start + ((offset - start + 3) & ~3)


def restamp_build(image, start, step):
    # The fixed record follows the root block's key, aligned to four bytes; its file
    # version is at 8 (most significant half) and 12, the product version at 16 and 20.
    if image[start + 6:start + 6 + len(VERSION_KEY)] != VERSION_KEY:
        sys.exit("restamp: the version resource does not begin with its key")
    fixed = aligned(start + 6 + len(VERSION_KEY), start)
    if image[fixed:fixed + 4] != FIXED_SIGNATURE:
        sys.exit("restamp: no fixed version record after the version key")
    for at in (fixed + 8, fixed + 16):
        high, low = struct.unpack_from("<II", image, at)
        version = (high << 32 | low) + step
        if not 0 <= version < 1 << 64:
            sys.exit("restamp: version out of range")
        struct.pack_into("<II", image, at, version >> 32, version & 0xFFFFFFFF)


def restamp_product(image, start, size, name):
    # A string block: u16 length, u16 value length in characters (with the terminator),
    # u16 type, the key, padding to four bytes, then the value.
    key = image.find(PRODUCT_KEY, start, start + size)
    if key < 0:
        sys.exit("restamp: no product name")
    block = key - 6
    chars = struct.unpack_from("<H", image, block + 2)[0]
    value = aligned(key + len(PRODUCT_KEY), start)
    old = image[value:value + 2 * chars].decode("utf-16-le").rstrip("\0")
    if len(name) != len(old):
        sys.exit("restamp: product name %r is not as long as %r" % (name, old))
    image[value:value + 2 * len(name)] = name.encode("utf-16-le")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--build-step", type=int, default=0)
    parser.add_argument("--product")
    args = parser.parse_args()
    with open(args.source, "rb") as f:
        image = bytearray(f.read())
    start, size = version_resource(image)
    if args.build_step:
        restamp_build(image, start, args.build_step)
    if args.product:
        restamp_product(image, start, size, args.product)
    with open(args.target, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main()
