#!/usr/bin/env python3
"""Writes Layer III frames with what the corpus encoder never produces: intensity
stereo, mixed blocks, short blocks with subblock gain, scale-factor reuse (scfsi),
preflag, and the MPEG-2 scale-factor forms, from the layout of ISO/IEC 11172-3 and
13818-3.

Spectral data lie only in the count1 region and use table B, whose codes are the four
value bits inverted (no code tables needed): every line is -1, 0 or +1 before
dequantisation. Each frame is self-contained (main_data_begin 0).

crafted() returns (name, channels, sampling frequency, bytes) for the corpus.
"""
import random

MPEG1, MPEG2 = 1, 2

# Scale-factor band boundaries (long: 23 lines, short: 14 per window).
BANDS = {
    44100: ([0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576],
            [0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192]),
    22050: ([0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576],
            [0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192]),
}
FREQ_INDEX = {44100: 0, 22050: 0}
BITRATE_INDEX = {MPEG1: {320: 14}, MPEG2: {160: 14}}

SLEN1 = [0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4]
SLEN2 = [0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3]

# MPEG-2 scale factors per partition by [form][long, short, mixed].
LSF_BANDS = [
    [[6, 5, 5, 5], [9, 9, 9, 9], [6, 9, 9, 9]],
    [[6, 5, 7, 3], [9, 9, 12, 6], [6, 9, 12, 6]],
    [[11, 10, 0, 0], [18, 18, 0, 0], [15, 18, 0, 0]],
    [[7, 7, 7, 0], [12, 12, 12, 0], [6, 15, 12, 0]],
    [[6, 6, 6, 3], [12, 9, 9, 6], [6, 12, 9, 6]],
    [[8, 8, 5, 0], [15, 12, 9, 0], [6, 18, 9, 0]],
]


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        for k in range(count - 1, -1, -1):
            self.bits.append((value >> k) & 1)

    def __len__(self):
        return len(self.bits)

    def tobytes(self, size):
        out = bytearray(size)
        for i, b in enumerate(self.bits):
            out[i >> 3] |= b << (7 - (i & 7))
        return bytes(out)


class Granule:
    """One granule of one channel: side information, scale factors and lines."""

    def __init__(self):
        self.block_type = 0          # 0 normal, 1 start, 2 short, 3 stop
        self.mixed = 0
        self.subblock_gain = [0, 0, 0]
        self.global_gain = 170
        self.scalefac_compress = 0
        self.scalefac_scale = 0
        self.preflag = 0
        self.long = [0] * 22         # long-band scale factors (0 .. 20 sent)
        self.short = [[0] * 13 for _ in range(3)]
        self.lines = [0] * 576       # -1, 0, +1 in decoding order

    @property
    def switched(self):
        return self.block_type != 0


def count1_bits(w, lines):
    """Table B quadruples up to the last non-zero line."""
    last = max([i for i, v in enumerate(lines) if v] + [-1])
    end = (last + 4) // 4 * 4
    for i in range(0, end, 4):
        quad = lines[i:i + 4]
        code = sum((1 if v else 0) << (3 - k) for k, v in enumerate(quad))
        w.put(15 - code, 4)
        for v in quad:
            if v:
                w.put(1 if v < 0 else 0, 1)


def mpeg1_scales(w, g, gr, scfsi):
    slen1, slen2 = SLEN1[g.scalefac_compress], SLEN2[g.scalefac_compress]
    if g.block_type == 2:
        if g.mixed:
            for sfb in range(8):
                w.put(g.long[sfb], slen1)
        for sfb in range(3 if g.mixed else 0, 12):
            for win in range(3):
                w.put(g.short[win][sfb], slen1 if sfb < 6 else slen2)
        return
    groups = [(0, 6), (6, 11), (11, 16), (16, 21)]
    for n, (a, b) in enumerate(groups):
        if gr == 1 and scfsi[n]:
            continue
        for sfb in range(a, b):
            w.put(g.long[sfb], slen1 if n < 2 else slen2)


def lsf_form(g, intensity_right):
    sfc = g.scalefac_compress
    if intensity_right:
        sfc >>= 1
        if sfc < 180:
            return 3, [sfc // 36, (sfc % 36) // 6, sfc % 6, 0]
        if sfc < 244:
            sfc -= 180
            return 4, [(sfc & 63) >> 4, (sfc & 15) >> 2, sfc & 3, 0]
        sfc -= 244
        return 5, [sfc // 3, sfc % 3, 0, 0]
    if sfc < 400:
        return 0, [(sfc >> 4) // 5, (sfc >> 4) % 5, (sfc & 15) >> 2, sfc & 3]
    if sfc < 500:
        sfc -= 400
        return 1, [(sfc >> 2) // 5, (sfc >> 2) % 5, sfc & 3, 0]
    sfc -= 500
    return 2, [sfc // 3, sfc % 3, 0, 0]


def lsf_scales(w, g, intensity_right):
    form, slen = lsf_form(g, intensity_right)
    kind = 0 if g.block_type != 2 else (2 if g.mixed else 1)
    counts = LSF_BANDS[form][kind]
    long_band, short_band = 0, 3 if kind == 2 else 0
    for part in range(4):
        n = counts[part]
        if kind == 0:
            for _ in range(n):
                w.put(g.long[long_band], slen[part])
                long_band += 1
            continue
        if kind == 2 and part == 0:
            for _ in range(6):
                w.put(g.long[long_band], slen[part])
                long_band += 1
            n -= 6
        for _ in range(n // 3):
            for win in range(3):
                w.put(g.short[win][short_band], slen[part])
            short_band += 1


def frame(version, rate, mode, mode_ext, granules, scfsi=((0,) * 4, (0,) * 4), crc=False):
    """granules[gr][ch] of Granule."""
    channels = 1 if mode == 3 else 2
    bitrate = 320 if version == MPEG1 else 160
    size = (144 if version == MPEG1 else 72) * bitrate * 1000 // rate
    side_bytes = (17 if channels == 1 else 32) if version == MPEG1 else (9 if channels == 1 else 17)
    head = Bits()
    head.put(0x7FF, 11)
    head.put(1, 1)                                 # not MPEG-2.5
    head.put(1 if version == MPEG1 else 0, 1)
    head.put(1, 2)                                 # Layer III
    head.put(0 if crc else 1, 1)
    head.put(BITRATE_INDEX[version][bitrate], 4)
    head.put(FREQ_INDEX[rate], 2)
    head.put(0, 2)                                 # padding, private
    head.put(mode, 2)
    head.put(mode_ext, 2)
    head.put(0, 4)                                 # copyright, original, emphasis
    if crc:
        head.put(0xA5C3, 16)                       # never checked

    main = Bits()
    lengths = []
    for gr, row in enumerate(granules):
        lengths.append([])
        for ch, g in enumerate(row):
            start = len(main)
            if version == MPEG1:
                mpeg1_scales(main, g, gr, scfsi[ch])
            else:
                lsf_scales(main, g, ch == 1 and mode == 1 and (mode_ext & 1))
            count1_bits(main, g.lines)
            lengths[gr].append(len(main) - start)

    side = Bits()
    side.put(0, 9 if version == MPEG1 else 8)      # main_data_begin
    side.put(0, (5 if channels == 1 else 3) if version == MPEG1 else channels)
    if version == MPEG1:
        for ch in range(channels):
            for band in range(4):
                side.put(scfsi[ch][band], 1)
    for gr, row in enumerate(granules):
        for ch, g in enumerate(row):
            side.put(lengths[gr][ch], 12)
            side.put(0, 9)                         # big_values: everything is count1
            side.put(g.global_gain, 8)
            side.put(g.scalefac_compress, 4 if version == MPEG1 else 9)
            side.put(1 if g.switched else 0, 1)
            if g.switched:
                side.put(g.block_type, 2)
                side.put(g.mixed, 1)
                side.put(0, 10)                    # table_select x 2
                for gain in g.subblock_gain:
                    side.put(gain, 3)
            else:
                side.put(0, 15)                    # table_select x 3
                side.put(0, 7)                     # region counts
            if version == MPEG1:
                side.put(g.preflag, 1)
            side.put(g.scalefac_scale, 1)
            side.put(1, 1)                         # count1 table B
    assert len(side) == side_bytes * 8, (len(side), side_bytes)
    main_bytes = size - len(head) // 8 - side_bytes
    assert len(main) <= main_bytes * 8, "main data do not fit"
    return head.tobytes(len(head) // 8) + side.tobytes(side_bytes) + main.tobytes(main_bytes)


#===========================================================================
# Content
#===========================================================================
def natural_positions(rate, g):
    """Line ranges in decoding order: ('long', sfb, a, b) or ('short', sfb, window, a, b)."""
    long_bands, short_bands = BANDS[rate]
    out = []
    if g.block_type != 2:
        for sfb in range(22):
            out.append(("long", sfb, long_bands[sfb], long_bands[sfb + 1]))
        return out
    first = 0
    if g.mixed:
        switch = 8 if rate == 44100 else 6
        for sfb in range(switch):
            out.append(("long", sfb, long_bands[sfb], long_bands[sfb + 1]))
        first = 3
    for sfb in range(first, 13):
        width = short_bands[sfb + 1] - short_bands[sfb]
        for win in range(3):
            a = short_bands[sfb] * 3 + win * width
            out.append(("short", sfb, win, a, a + width))
    return out


def fill(rng, g, rate, density, top):
    """Random lines below `top` (a line index in decoding order)."""
    g.lines = [0] * 576
    for i in range(min(top, 576)):
        if rng.random() < density:
            g.lines[i] = rng.choice((-1, 1))


def fill_short_windows(rng, g, rate, density, top_band):
    """Random lines of each window up to its own band top_band[window] (exclusive)."""
    g.lines = [0] * 576
    for pos in natural_positions(rate, g):
        if pos[0] == "long":
            _, sfb, a, b = pos
            limit = top_band[3] if len(top_band) > 3 else 99
            if sfb >= limit:
                continue
        else:
            _, sfb, win, a, b = pos
            if sfb >= top_band[win]:
                continue
        for i in range(a, b):
            if rng.random() < density:
                g.lines[i] = rng.choice((-1, 1))


def random_scales(rng, g, bits_low, bits_high):
    g.long = [rng.randrange(1 << (bits_low if sfb < 11 else bits_high)) for sfb in range(21)] + [0]
    g.short = [[rng.randrange(1 << (bits_low if sfb < 6 else bits_high)) for sfb in range(12)] + [0]
               for _ in range(3)]


def mpeg1_intensity(rng):
    frames = []
    for n in range(16):
        mode_ext = 1 if n % 2 == 0 else 3          # intensity, then intensity with M/S
        row = []
        for gr in range(2):
            left, right = Granule(), Granule()
            for g in (left, right):
                g.global_gain = 176 + rng.randrange(8)
                g.scalefac_compress = 15           # slen 4 / 3
            if n % 4 >= 2:
                for g in (left, right):
                    g.block_type = 2
                    g.mixed = 1 if n % 8 == 7 else 0
                    g.subblock_gain = [rng.randrange(3) for _ in range(3)]
                fill(rng, left, 44100, 0.35, 576)
                tops = [rng.randrange(3, 10), rng.randrange(0, 12), rng.randrange(5, 13)]
                fill_short_windows(rng, right, 44100, 0.4, tops)
                random_scales(rng, left, 4, 3)
                # Right-channel scale factors are intensity positions 0 .. 7.
                right.short = [[rng.randrange(8) for _ in range(12)] + [0] for _ in range(3)]
                right.long = [rng.randrange(8) for _ in range(21)] + [0]
            else:
                fill(rng, left, 44100, 0.3, 576)
                fill(rng, right, 44100, 0.4, rng.choice((0, 30, 90, 200, 400)))
                random_scales(rng, left, 4, 3)
                right.long = [rng.randrange(8) for _ in range(21)] + [0]
                right.scalefac_compress = 11       # slen 3 / 3: positions 0 .. 7
            row.append([left, right])
        frames.append(frame(MPEG1, 44100, 1, mode_ext, [r for r in row]))
    return b"".join(frames)


def mpeg1_mixed(rng):
    frames = []
    for n in range(16):
        row = []
        scfsi = ((n & 1, 0, n & 1, 1), (0, n & 1, 1, 0)) if n % 4 < 2 else ((0,) * 4, (0,) * 4)
        for gr in range(2):
            pair = []
            for ch in range(2):
                g = Granule()
                g.global_gain = 172 + rng.randrange(10)
                g.scalefac_compress = rng.choice((7, 10, 13, 15))
                g.scalefac_scale = rng.randrange(2)
                if n % 4 >= 2:
                    g.block_type = 2
                    g.mixed = 1 if n % 8 < 6 else 0
                    g.subblock_gain = [rng.randrange(8) for _ in range(3)]
                else:
                    g.block_type = (0, 1, 3, 0)[rng.randrange(4)]
                    g.preflag = rng.randrange(2)
                s1, s2 = SLEN1[g.scalefac_compress], SLEN2[g.scalefac_compress]
                g.long = [rng.randrange(1 << (s1 if sfb < 11 else s2)) for sfb in range(21)] + [0]
                g.short = [[rng.randrange(1 << (s1 if sfb < 6 else s2)) for sfb in range(12)] + [0] for _ in range(3)]
                fill(rng, g, 44100, 0.3, rng.choice((100, 300, 576)))
                pair.append(g)
            row.append(pair)
        frames.append(frame(MPEG1, 44100, 1, 2 if n % 3 else 0, row, scfsi=scfsi, crc=n % 5 == 0))
    return b"".join(frames)


def mpeg2_intensity(rng):
    # No mixed blocks here: with intensity stereo the reference decoder applies the
    # ratios twice to the lines between the long part's end (36) and long band 8.
    frames = []
    for n in range(16):
        left, right = Granule(), Granule()
        for g in (left, right):
            g.global_gain = 176 + rng.randrange(8)
        left.scalefac_compress = 377               # slen 4 3 2 1
        random_scales(rng, left, 3, 2)
        # Intensity form 3 with slen 3 3 3 (positions 0 .. 6, 7 illegal), either scale.
        right.scalefac_compress = (129 << 1) | (n & 1)
        if n % 4 >= 2:
            for g in (left, right):
                g.block_type = 2
                g.subblock_gain = [rng.randrange(4) for _ in range(3)]
            fill(rng, left, 22050, 0.35, 576)
            fill_short_windows(rng, right, 22050, 0.4, [rng.randrange(0, 9), rng.randrange(3, 12), rng.randrange(0, 13)])
            right.short = [[rng.randrange(8) for _ in range(12)] + [0] for _ in range(3)]
        else:
            fill(rng, left, 22050, 0.3, 576)
            fill(rng, right, 22050, 0.4, rng.choice((0, 40, 120, 300)))
            right.long = [rng.randrange(8) for _ in range(21)] + [0]
        left.long = [min(v, 15) for v in left.long]
        frames.append(frame(MPEG2, 22050, 1, 1 if n % 2 == 0 else 3, [[left, right]]))
    return b"".join(frames)


def mpeg2_mixed(rng):
    frames = []
    forms = (377, 470, 511)                        # slen 4 3 2 1; 400 + (slen 4 2, 2); 500 + (3 2) with preflag
    for n in range(16):
        pair = []
        for ch in range(2):
            g = Granule()
            g.global_gain = 172 + rng.randrange(10)
            g.scalefac_compress = forms[(n + ch) % 3]
            g.scalefac_scale = rng.randrange(2)
            if n % 4 >= 2:
                g.block_type = 2
                g.mixed = 1 if n % 8 < 6 else 0
                g.subblock_gain = [rng.randrange(8) for _ in range(3)]
            else:
                g.block_type = (0, 1, 3)[rng.randrange(3)]
            _, slen = lsf_form(g, False)
            kind = 0 if g.block_type != 2 else (2 if g.mixed else 1)
            counts = LSF_BANDS[lsf_form(g, False)[0]][kind]
            # Scale factors within each partition's bit count.
            per_long, per_short = [], []
            for part in range(4):
                nbands = counts[part]
                if kind == 0:
                    per_long += [slen[part]] * nbands
                else:
                    if kind == 2 and part == 0:
                        per_long += [slen[part]] * 6
                        nbands -= 6
                    per_short += [slen[part]] * (nbands // 3)
            g.long = [rng.randrange(1 << b) for b in per_long] + [0] * (22 - len(per_long))
            short_first = 3 if kind == 2 else 0
            g.short = [[0] * short_first + [rng.randrange(1 << b) for b in per_short] + [0] * (13 - short_first - len(per_short))
                       for _ in range(3)]
            fill(rng, g, 22050, 0.3, rng.choice((80, 250, 576)))
            pair.append(g)
        frames.append(frame(MPEG2, 22050, 1, 2 if n % 3 else 0, [pair], crc=n % 4 == 1))
    return b"".join(frames)


def crafted():
    rng = random.Random(5711)
    return [
        ("crafted_m1_intensity", 2, 44100, mpeg1_intensity(rng)),
        ("crafted_m1_mixed", 2, 44100, mpeg1_mixed(rng)),
        ("crafted_m2_intensity", 2, 22050, mpeg2_intensity(rng)),
        ("crafted_m2_mixed", 2, 22050, mpeg2_mixed(rng)),
    ]
