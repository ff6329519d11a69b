"""The explored-area mask as a model of its own: for each mask_<n>.dds the client wrote
(with mask_<n>.txt: grid width, height, the region's first texel and size, then the
grid's words), Pillow decodes the DXT3 blocks and every texel's alpha must be the
model's: the cell's 3 x 3 neighbourhood (outside the grid unexplored) gives its four
corners' explored shares, the texel blends them bilinearly at quarter steps, and 4 bits
keep floor(share x 15).

Usage: mask_model.py FOLDER (where the test program wrote the files)."""
import os
import sys

from PIL import Image


def explored(words, width, height, x, y):
    if x < 0 or y < 0 or x >= width or y >= height:
        return 0
    bit = x + y * width
    return words[bit // 32] >> (bit % 32) & 1


def texel_alpha(words, width, height, tx, ty):
    cx, cy = tx // 4, ty // 4
    b = [explored(words, width, height, cx + dx, cy + dy) for dy in (-1, 0, 1) for dx in (-1, 0, 1)]
    if not any(b):
        return 0
    tl = (b[0] + b[1] + b[3] + b[4]) / 4
    tr = (b[1] + b[2] + b[4] + b[5]) / 4
    bl = (b[3] + b[6] + b[7] + b[4]) / 4
    br = (b[4] + b[5] + b[7] + b[8]) / 4
    sj, si = (tx % 4) / 4, (ty % 4) / 4
    left = tl * (1 - si) + bl * si
    right = tr * (1 - si) + br * si
    return int((left + (right - left) * sj) * 15)


def check(folder, n):
    with open(os.path.join(folder, "mask_%d.txt" % n)) as f:
        lines = f.read().split()
    width, height, x0, y0, w, h = (int(v) for v in lines[:6])
    words = [int(v, 16) for v in lines[6:]]
    image = Image.open(os.path.join(folder, "mask_%d.dds" % n))
    if image.size != (w, h):
        return ["mask_%d: size %s, expected %s" % (n, image.size, (w, h))]
    alpha = image.convert("RGBA").getchannel("A").load()
    faults = []
    for y in range(h):
        for x in range(w):
            want = texel_alpha(words, width, height, x0 + x, y0 + y) * 17
            if alpha[x, y] != want:
                faults.append("mask_%d texel (%d, %d): got %d, expected %d" % (n, x0 + x, y0 + y, alpha[x, y], want))
    return faults


def self_test():
    words = [1 << 5, 1 << 5]            # cells (5, 0) and (5, 1) of a 32-wide grid
    assert texel_alpha(words, 32, 2, 20, 0) == 3        # one of four at the top-left corner
    assert texel_alpha(words, 32, 2, 20, 3) == 6        # 0.25 x 0.25 + 0.5 x 0.75
    assert texel_alpha(words, 32, 2, 0, 0) == 0
    assert texel_alpha([0xFFFFFFFF] * 3, 32, 3, 36, 4) == 15


def main():
    self_test()
    folder = sys.argv[1]
    with open(os.path.join(folder, "mask_cases.txt")) as f:
        count = int(f.read())
    faults = []
    for n in range(count):
        faults += check(folder, n)
    for fault in faults[:40]:
        print(fault)
    print("%d cases, %d faults" % (count, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
