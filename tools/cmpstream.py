"""An encoder of the client's compressed-stream format, dictionary mode (mode 0), written
from the format's description: 32-bit little-endian words filled from the most
significant bit, canonical prefix codes whose first code is all ones, code tables sent
as runs through the fixed code-length code, LZ77 window matches of 3 to 258 bytes up to
32768 bytes back, blocks of whole multiples of 4096 symbols.

It aims at valid streams, not at the client's own encoder's byte-identical output. Its
matches come from a greedy search of its own, the same on every machine (the generators
of committed files use it), or, for the realm's files served while a test waits, from
zlib's deflate, read back from its stream: some twenty times faster. Standard library
only. --self-test expands both matchers' symbols back over a few inputs.
"""
import heapq

MIN_MATCH = 3
MAX_MATCH = 258
WINDOW = 32768
LITLEN_SYMBOLS = 285
DIST_SYMBOLS = 32
BLOCK_SYMBOLS = 16 * 4096
MAX_BITS = 31

# Bit counts of the 256 run symbols of the fixed code-length code; row r is a run of r + 1.
FIXED_RUN_BITS = [
    [4, 10, 10, 7, 6, 6, 5, 4, 3, 3, 3, 4, 4, 7, 11, 15, 15, 15] + [16] * 14,
    [6, 16, 13, 9, 8, 7, 7, 7, 6, 5, 5, 6, 6, 10, 13] + [16] * 17,
    [6, 16, 16, 10, 10, 10, 9, 8, 7, 7, 6, 8, 8, 11, 14] + [16] * 17,
    [9, 16, 16, 9, 11, 10, 10, 9, 9, 8, 8, 11, 11, 14] + [16] * 18,
    [10, 16, 16, 12, 11, 11, 12, 10, 9, 9, 10, 11, 13, 15] + [16] * 18,
    [9, 16, 16, 16, 11, 11, 12, 12, 10, 10, 11, 15, 15] + [16] * 19,
    [10, 16, 16, 16, 13, 16, 14, 12, 11, 10, 12, 16, 15] + [16] * 19,
    [5, 16, 16, 16, 13, 11, 13, 12, 9, 10, 15, 16, 14] + [16] * 19,
]

# Length codes: (base, extra bits) of L = length - 3.
LENGTH_CODES = [(i, 0) for i in range(8)] + [
    (8, 1), (10, 1), (12, 1), (14, 1), (16, 2), (20, 2), (24, 2), (28, 2),
    (32, 3), (40, 3), (48, 3), (56, 3), (64, 4), (80, 4), (96, 4), (112, 4),
    (128, 5), (160, 5), (192, 5), (224, 5), (255, 0)]


class BitWriter:
    def __init__(self):
        self.words = []
        self.acc = 0
        self.free = 32

    def write(self, value, bits):
        assert 0 <= bits < 32 and value >> bits == 0
        if bits <= self.free:
            self.acc |= value << (self.free - bits)
            self.free -= bits
            return
        spill = bits - self.free
        self.words.append(self.acc | (value >> spill))
        self.acc = (value & ((1 << spill) - 1)) << (32 - spill)
        self.free = 32 - spill

    def flush(self):
        if self.free < 32:
            self.words.append(self.acc)
        self.acc, self.free = 0, 32
        return b"".join(w.to_bytes(4, "little") for w in self.words)


def canonical_codes(bit_counts):
    """Codes by bit count, then symbol number; the first code of the shortest count is all ones."""
    codes = [0] * len(bit_counts)
    c = 1
    for bits in range(1, MAX_BITS + 1):
        for symbol, count in enumerate(bit_counts):
            if count == bits:
                assert 0 <= c < (1 << bits), "over-full code"
                codes[symbol] = c
                c -= 1
        c = 2 * c + 1
    return codes


FIXED_BITS = [FIXED_RUN_BITS[s // 32][s % 32] for s in range(256)]
FIXED_CODES = canonical_codes(FIXED_BITS)


def huffman_bits(freqs):
    """Bit counts of a prefix code for the frequencies (0 = absent), at most MAX_BITS."""
    used = [s for s, f in enumerate(freqs) if f]
    bits = [0] * len(freqs)
    if len(used) < 2:
        return bits
    scale = 1
    while True:
        heap = [(max(1, freqs[s] // scale), s, None) for s in used]
        heapq.heapify(heap)
        serial = len(freqs)
        while len(heap) > 1:
            a = heapq.heappop(heap)
            b = heapq.heappop(heap)
            heapq.heappush(heap, (a[0] + b[0], serial, (a, b)))
            serial += 1
        depth = {}
        stack = [(heap[0], 0)]
        while stack:
            node, d = stack.pop()
            if node[2] is None:
                depth[node[1]] = d
            else:
                stack.append((node[2][0], d + 1))
                stack.append((node[2][1], d + 1))
        if max(depth.values()) <= MAX_BITS:
            for s, d in depth.items():
                bits[s] = d
            return bits
        scale *= 2


def write_table(writer, bit_counts, freqs):
    # N is one past the highest symbol that occurs: a lone symbol is then the table's
    # last, which the reader takes as the one symbol that decodes with no bits.
    n = 0
    for s, f in enumerate(freqs):
        if f:
            n = s + 1
    writer.write(n, 16)
    k = n - 1
    while k >= 0:
        b = bit_counts[k]
        run = 1
        while run < 8 and k - run >= 0 and bit_counts[k - run] == b:
            run += 1
        symbol = b + 32 * (run - 1)
        writer.write(FIXED_CODES[symbol], FIXED_BITS[symbol])
        k -= run


def length_code(length):
    value = length - MIN_MATCH
    if value == 255:
        return 28, 0, 0
    for code in range(27, -1, -1):
        base, extra = LENGTH_CODES[code]
        if value >= base:
            return code, value - base, extra
    raise AssertionError


def distance_code(distance):
    v = distance - 1
    if v < 4:
        return v, 0, 0
    m = v.bit_length() - 1
    k = 2 * m + ((v >> (m - 1)) & 1)
    extra = k // 2 - 1
    base = (2 + (k % 2)) << extra
    return k, v - base, extra


def greedy_matches(data):
    """Greedy LZ77 over 3-byte hash chains: a list of symbols (byte) or (length, distance).
    Slow, but the same on every machine: what the generators of committed files use."""
    symbols = []
    heads = {}
    prev = {}
    i, n = 0, len(data)

    def insert(pos):
        if pos + MIN_MATCH <= n:
            key = data[pos:pos + MIN_MATCH]
            prev[pos] = heads.get(key)
            heads[key] = pos

    while i < n:
        best_len, best_dist = 0, 0
        if i + MIN_MATCH <= n:
            candidate = heads.get(data[i:i + MIN_MATCH])
            tries = 0
            limit = min(MAX_MATCH, n - i)
            while candidate is not None and i - candidate <= WINDOW and tries < 64:
                length = MIN_MATCH
                while length < limit and data[candidate + length] == data[i + length]:
                    length += 1
                if length > best_len:
                    best_len, best_dist = length, i - candidate
                    if length == limit:
                        break
                candidate = prev.get(candidate)
                tries += 1
        if best_len >= MIN_MATCH:
            symbols.append((best_len, best_dist))
            for p in range(i, i + best_len):
                insert(p)
            i += best_len
        else:
            symbols.append(data[i])
            insert(i)
            i += 1
    return symbols


# Deflate's own length and distance tables, to read back the matches zlib chose.
DEFLATE_LENGTHS = [(3, 0), (4, 0), (5, 0), (6, 0), (7, 0), (8, 0), (9, 0), (10, 0), (11, 1), (13, 1),
                   (15, 1), (17, 1), (19, 2), (23, 2), (27, 2), (31, 2), (35, 3), (43, 3), (51, 3),
                   (59, 3), (67, 4), (83, 4), (99, 4), (115, 4), (131, 5), (163, 5), (195, 5), (227, 5),
                   (258, 0)]
DEFLATE_DISTANCES = [(1, 0), (2, 0), (3, 0), (4, 0), (5, 1), (7, 1), (9, 2), (13, 2), (17, 3), (25, 3),
                     (33, 4), (49, 4), (65, 5), (97, 5), (129, 6), (193, 6), (257, 7), (385, 7), (513, 8),
                     (769, 8), (1025, 9), (1537, 9), (2049, 10), (3073, 10), (4097, 11), (6145, 11),
                     (8193, 12), (12289, 12), (16385, 13), (24577, 13)]
CODE_LENGTH_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]


class _DeflateReader:
    """Reads a raw deflate stream (least significant bit first) back into its symbols."""

    PEEK = 15                           # deflate's longest code

    def __init__(self, stream):
        self.stream = stream
        self.at = 0                     # the next byte to take into acc
        self.acc = 0
        self.count = 0                  # bits held in acc

    def fill(self, count):
        while self.count < count:
            byte = self.stream[self.at] if self.at < len(self.stream) else 0
            self.acc |= byte << self.count
            self.at += 1
            self.count += 8

    def bits(self, count):
        self.fill(count)
        v = self.acc & ((1 << count) - 1)
        self.acc >>= count
        self.count -= count
        return v

    def align(self):
        drop = self.count % 8
        self.acc >>= drop
        self.count -= drop

    @classmethod
    def table(cls, lengths):
        """A lookup of the next PEEK bits: (symbol, bit count) of a canonical code."""
        table = [None] * (1 << cls.PEEK)
        code = 0
        for bits in range(1, cls.PEEK + 1):
            for symbol, count in enumerate(lengths):
                if count == bits:
                    reverse = int(format(code, "0%db" % bits)[::-1], 2)
                    for high in range(0, 1 << cls.PEEK, 1 << bits):
                        table[reverse | high] = (symbol, bits)
                    code += 1
            code <<= 1
        return table

    def symbol(self, table):
        self.fill(self.PEEK)
        found = table[self.acc & ((1 << self.PEEK) - 1)]
        if found is None:
            raise ValueError("not a deflate code")
        self.acc >>= found[1]
        self.count -= found[1]
        return found[0]


def zlib_matches(data):
    """LZ77 symbols, a byte or (length, distance): the matches zlib's deflate chooses, whose
    window (32768 bytes back) and lengths (3 to 258) are this format's own. Read back from
    its raw stream, they cost a fraction of a search in Python; another zlib may choose
    others, so nothing committed is made with them."""
    import zlib
    packer = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    reader = _DeflateReader(packer.compress(data) + packer.flush())
    symbols = []
    fixed = None
    while True:
        last, kind = reader.bits(1), reader.bits(2)
        if kind == 0:
            reader.align()
            length = reader.bits(16)
            reader.bits(16)
            symbols.extend(reader.bits(8) for _ in range(length))
        else:
            if kind == 1:
                if fixed is None:
                    fixed = (reader.table([8] * 144 + [9] * 112 + [7] * 24 + [8] * 8), reader.table([5] * 30))
                litlen, dist = fixed
            else:
                nlit, ndist, ncode = reader.bits(5) + 257, reader.bits(5) + 1, reader.bits(4) + 4
                code_lengths = [0] * 19
                for k in range(ncode):
                    code_lengths[CODE_LENGTH_ORDER[k]] = reader.bits(3)
                code_table = reader.table(code_lengths)
                lengths = []
                while len(lengths) < nlit + ndist:
                    s = reader.symbol(code_table)
                    if s < 16:
                        lengths.append(s)
                    elif s == 16:
                        lengths.extend([lengths[-1]] * (3 + reader.bits(2)))
                    elif s == 17:
                        lengths.extend([0] * (3 + reader.bits(3)))
                    else:
                        lengths.extend([0] * (11 + reader.bits(7)))
                litlen, dist = reader.table(lengths[:nlit]), reader.table(lengths[nlit:])
            while True:
                s = reader.symbol(litlen)
                if s < 256:
                    symbols.append(s)
                elif s == 256:
                    break
                else:
                    base, extra = DEFLATE_LENGTHS[s - 257]
                    length = base + reader.bits(extra)
                    base, extra = DEFLATE_DISTANCES[reader.symbol(dist)]
                    symbols.append((length, base + reader.bits(extra)))
        if last:
            return symbols


def compress(data, fast=False):
    """The stream for data: dictionary-coded, or data itself when that is not 4 bytes shorter.
    fast takes zlib's matches (the realm's files), else the greedy search's."""
    data = bytes(data)
    symbols = zlib_matches(data) if fast else greedy_matches(data)
    writer = BitWriter()
    writer.write(0, 4)                  # mode 0
    writer.write(MIN_MATCH - 1, 4)
    for start in range(0, len(symbols), BLOCK_SYMBOLS):
        block = symbols[start:start + BLOCK_SYMBOLS]
        litlen = [0] * LITLEN_SYMBOLS
        dist = [0] * DIST_SYMBOLS
        coded = []
        for s in block:
            if isinstance(s, int):
                litlen[s] += 1
                coded.append((s, None))
            else:
                lc = length_code(s[0])
                dc = distance_code(s[1])
                litlen[256 + lc[0]] += 1
                dist[dc[0]] += 1
                coded.append((256 + lc[0], (lc, dc)))
        litlen_bits = huffman_bits(litlen)
        dist_bits = huffman_bits(dist)
        litlen_codes = canonical_codes(litlen_bits)
        dist_codes = canonical_codes(dist_bits)
        write_table(writer, litlen_bits, litlen)
        write_table(writer, dist_bits, dist)
        writer.write((len(block) + 4095) // 4096 - 1, 4)
        for symbol, match in coded:
            writer.write(litlen_codes[symbol], litlen_bits[symbol])
            if match:
                (_, lextra, lbits), (dsym, dextra, dbits) = match
                writer.write(lextra, lbits)
                writer.write(dist_codes[dsym], dist_bits[dsym])
                writer.write(dextra, dbits)
    out = writer.flush()
    return out if len(out) + 4 <= len(data) else data


DELTA_MIN_MATCH = 6
DELTA_MAX_MATCH = 261
DELTA_NEAR = DELTA_MIN_MATCH + 255
LITLEN_DELTA_SYMBOLS = 314
DELTA_DIST_SYMBOLS = 124


def delta_code(offset):
    """(symbol, extra value, extra bits) of a signed delta offset."""
    v = abs(offset)
    if v < 4:
        k, extra_value, bits = v, 0, 0
    else:
        m = v.bit_length() - 1
        k = 2 * m + ((v >> (m - 1)) & 1)
        bits = k // 2 - 1
        extra_value = v - ((2 + (k % 2)) << bits)
    return 2 * k + (0 if offset > 0 else 1), extra_value, bits


def compress_delta(data, old):
    """Mode 1: matches in the window and in old, the previous version of data. Falls back
    to compress() when the sizes differ by more than a factor 2, as the client does."""
    data, old = bytes(data), bytes(old)
    if not old or len(old) * 2 < len(data) or len(data) * 2 < len(old):
        return compress(data, fast=True)
    index = {}
    for pos in range(len(old) - DELTA_MIN_MATCH, -1, -1):
        index.setdefault(old[pos:pos + DELTA_MIN_MATCH], []).append(pos)
    window = {}
    symbols = []
    i, n, p, h = 0, len(data), 0, 0
    while i < n:
        best, kind, where = 0, None, 0
        key = data[i:i + DELTA_MIN_MATCH]
        if len(key) == DELTA_MIN_MATCH:
            for g in index.get(key, [])[:64]:
                length = DELTA_MIN_MATCH
                limit = min(DELTA_MAX_MATCH, n - i, len(old) - g)
                while length < limit and old[g + length] == data[i + length]:
                    length += 1
                if length > best:
                    best, kind, where = length, "delta", g
        wkey = data[i:i + MIN_MATCH]
        if len(wkey) == MIN_MATCH:
            for c in reversed(window.get(wkey, [])[-32:]):
                if i - c > WINDOW:
                    break
                length = MIN_MATCH
                limit = min(MAX_MATCH, n - i)
                while length < limit and data[c + length] == data[i + length]:
                    length += 1
                if length > best:
                    best, kind, where = length, "window", i - c
        step = best if kind else 1
        if kind == "delta":
            symbols.append(("d", best, where - p))
            p = p + best if abs(where - h) > DELTA_NEAR else where + best
            h = where
        elif kind == "window":
            symbols.append((best, where))
            p += best
        else:
            symbols.append(data[i])
            p += 1
        for q in range(i, i + step):
            window.setdefault(data[q:q + MIN_MATCH], []).append(q)
        i += step
    writer = BitWriter()
    writer.write(1, 4)
    writer.write(MIN_MATCH - 1, 4)
    writer.write(DELTA_MIN_MATCH - 1, 4)
    for start in range(0, len(symbols), BLOCK_SYMBOLS):
        block = symbols[start:start + BLOCK_SYMBOLS]
        litlen = [0] * LITLEN_DELTA_SYMBOLS
        dist = [0] * DIST_SYMBOLS
        ddist = [0] * DELTA_DIST_SYMBOLS
        coded = []
        for s in block:
            if isinstance(s, int):
                litlen[s] += 1
                coded.append((s, None, None))
            elif s[0] == "d":
                lc = length_code(s[1] - 3)
                dc = delta_code(s[2])
                litlen[285 + lc[0]] += 1
                ddist[dc[0]] += 1
                coded.append((285 + lc[0], lc, ("delta", dc)))
            else:
                lc = length_code(s[0])
                dc = distance_code(s[1])
                litlen[256 + lc[0]] += 1
                dist[dc[0]] += 1
                coded.append((256 + lc[0], lc, ("window", dc)))
        tables = []
        for freqs in (litlen, dist, ddist):
            bits = huffman_bits(freqs)
            write_table(writer, bits, freqs)
            tables.append((bits, canonical_codes(bits)))
        writer.write((len(block) + 4095) // 4096 - 1, 4)
        (lbits, lcodes), (wbits, wcodes), (dbits, dcodes) = tables
        for symbol, lc, match in coded:
            writer.write(lcodes[symbol], lbits[symbol])
            if match:
                writer.write(lc[1], lc[2])
                bits, codes = (wbits, wcodes) if match[0] == "window" else (dbits, dcodes)
                sym, extra, nbits = match[1]
                writer.write(codes[sym], bits[sym])
                writer.write(extra, nbits)
    out = writer.flush()
    return out if len(out) + 4 <= len(data) else data


def expand(symbols):
    """The bytes a list of find_matches' symbols stands for, each match checked."""
    out = bytearray()
    for s in symbols:
        if isinstance(s, int):
            out.append(s)
            continue
        length, distance = s
        if not (MIN_MATCH <= length <= MAX_MATCH and 1 <= distance <= min(WINDOW, len(out))):
            raise ValueError("match %r at %d out of bounds" % (s, len(out)))
        for _ in range(length):
            out.append(out[-distance])
    return bytes(out)


def self_test():
    import random
    rng = random.Random(7)
    inputs = [b"", b"a", b"abc" * 5000, bytes(rng.getrandbits(8) for _ in range(70000)),
              bytes(rng.choice(b"ab") for _ in range(50000)), bytes(300000),
              b"".join(rng.choice((b"tide ", b"bridge ", bytes([rng.getrandbits(8)]))) for _ in range(40000))]
    failures = 0
    for data in inputs:
        for matcher in (greedy_matches, zlib_matches):
            if expand(matcher(data)) != data:
                print("%s: %d bytes do not expand back" % (matcher.__name__, len(data)))
                failures += 1
    return failures


if __name__ == "__main__":
    import sys
    if sys.argv[1:] != ["--self-test"]:
        sys.exit("usage: cmpstream.py --self-test")
    sys.exit(1 if self_test() else 0)
