"""Reads the mission cache (archive file 5) that the mission tests saved and checks it
against the scenario they saved it in (mfcache_test.cpp: the clock at the 2001 epoch, the
mask cleared, then maps 5, 300 and 876 marked with their stamps).

The file: a chunk container, 5-byte header ("ffvr" and the type byte 4), then chunks
{u32 id, u32 bytes, data}: chunk 0 the u64 cache time (100 ns units since 1601) and the
u32 count 877, chunk 1 the 112-byte mask (bit m of byte m // 8 for map m), chunk 2 the
877 u32 stamps by map id. Little-endian throughout.

Usage: cache_reader.py FILE
"""

import struct
import sys

MAPS = 877
MASK_BYTES = 112
EPOCH_2001 = 126227808000000000
EXPECTED_STAMPS = {5: 7, 300: 0x12345678, 876: 0xFFFFFFFF}


def chunks(data):
    if len(data) < 5 or data[:4] != b"ffvr":
        raise ValueError("no chunk container")
    kind = data[4]
    found = {}
    at = 5
    while at < len(data):
        if at + 8 > len(data):
            raise ValueError("a chunk header cut short at %d" % at)
        chunk_id, size = struct.unpack_from("<II", data, at)
        at += 8
        if at + size > len(data):
            raise ValueError("chunk %d cut short" % chunk_id)
        found[chunk_id] = data[at:at + size]
        at += size
    return kind, found


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    kind, found = chunks(data)
    if kind != 4:
        raise ValueError("container type %d, not 4" % kind)
    head, mask, stamps = found.get(0), found.get(1), found.get(2)
    if head is None or len(head) != 12:
        raise ValueError("chunk 0 is not 12 bytes")
    if mask is None or len(mask) != MASK_BYTES:
        raise ValueError("chunk 1 is not %d bytes" % MASK_BYTES)
    if stamps is None or len(stamps) != 4 * MAPS:
        raise ValueError("chunk 2 is not %d bytes" % (4 * MAPS))
    time, count = struct.unpack("<QI", head)
    marked = {m for m in range(MAPS) if mask[m // 8] >> (m % 8) & 1}
    return time, count, marked, list(struct.unpack("<%dI" % MAPS, stamps))


def main():
    time, count, marked, stamps = read(sys.argv[1])
    failures = []
    if time != EPOCH_2001:
        failures.append("time %d, expected %d" % (time, EPOCH_2001))
    if count != MAPS:
        failures.append("count %d" % count)
    if marked != set(EXPECTED_STAMPS):
        failures.append("marked maps %s" % sorted(marked))
    for m, stamp in enumerate(stamps):
        if stamp != EXPECTED_STAMPS.get(m, 0):
            failures.append("map %d stamp %#x" % (m, stamp))
    for failure in failures:
        print("mission cache: " + failure)
    if not failures:
        print("mission cache: as saved")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
