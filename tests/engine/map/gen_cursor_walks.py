#!/usr/bin/env python3
"""Cursor walks over block maps, computed from the description of their storage: the
byte offset from the start of the map's one allocation of every element a cursor hands
out, for the map tests to compare with the client's cursor.

A map of width x height elements of w bytes: cx = width >> 5 full block columns and
cy = height >> 5 full block rows, cx + 1 by cy + 1 blocks. Full blocks first, row by
row; then the right-edge blocks (column cx), 32 to a block-sized area, block row by at
(by % 32) * w of area by // 32; then the bottom-row blocks (row cy, the corner too), 32
to an area, column bx at (bx % 32) * 32 * w of area bx // 32. Element (x, y) lies at
((y & 31) * 32 + (x & 31)) * w from its block's start.

A cursor over [x0, x1) x [y0, y1) runs through the part of each block row inside the
rectangle, steps to the block on the right, and after x1 seeks (x0, y + 1) without
testing y1; a seek past the map's last block goes to (0, 0) of the map.

  gen_cursor_walks.py OUTFILE     lines "walk W H ELEMBYTES X0 Y0 X1 Y1 STEPS" each
                                  followed by "offsets O1 O2 ..." (STEPS offsets)
"""

import os
import random
import sys

BLOCK = 32


def blocks(width, height, w):
    """Block pointers (byte offsets) in row-major block order, and the block columns."""
    cx, cy = width >> 5, height >> 5
    block_bytes = BLOCK * BLOCK * w
    right = cx * cy * block_bytes
    bottom = right + (cy + BLOCK - 1) // BLOCK * block_bytes
    pointers = []
    for by in range(cy + 1):
        for bx in range(cx + 1):
            if bx < cx and by < cy:
                pointers.append((by * cx + bx) * block_bytes)
            elif by < cy:
                pointers.append(right + by // BLOCK * block_bytes + by % BLOCK * w)
            else:
                pointers.append(bottom + bx // BLOCK * block_bytes + bx % BLOCK * BLOCK * w)
    return pointers, cx + 1


def element(pointers, per_row, w, x, y):
    return pointers[(x >> 5) + (y >> 5) * per_row] + ((y & 31) * BLOCK + (x & 31)) * w


def walk(width, height, w, rect, steps):
    """The offsets of the first `steps` elements the cursor hands out."""
    pointers, per_row = blocks(width, height, w)
    x0, y0, x1, y1 = rect
    state = {}

    def seek(x, y):
        index = (x >> 5) + (y >> 5) * per_row
        if index >= len(pointers):
            x = y = index = 0
        run = min((x1 - x) & 0xFFFFFFFF, BLOCK - (x & 31))
        state.update(x=x, y=y, index=index, run=run, at=0)

    seek(x0, y0)
    out = []
    for _ in range(steps):
        s = state
        col = (s["x"] & 31) + s["at"]
        out.append(pointers[s["index"]] + ((s["y"] & 31) * BLOCK + col) * w)
        s["at"] += 1
        if s["at"] < s["run"]:
            continue
        x = s["x"] + s["run"]
        if x >= x1:
            seek(x0, s["y"] + 1)
        else:
            s.update(x=x, index=s["index"] + 1, run=min(x1 - x, BLOCK), at=0)
    return out


def check(width, height, w, rect):
    """A walk inside the addressable range hands out its elements in row-major order."""
    pointers, per_row = blocks(width, height, w)
    x0, y0, x1, y1 = rect
    expected = [element(pointers, per_row, w, x, y) for y in range(y0, y1) for x in range(x0, x1)]
    assert walk(width, height, w, rect, len(expected)) == expected, (width, height, rect)


CASES = (
    # width, height, element bytes, rectangle, steps
    (32, 32, 4, (0, 0, 1, 1), 3),                   # 1 x 1: the next element is (x0, y0 + 1)
    (96, 64, 1, (5, 3, 70, 9), 65 * 6 + 40),        # unaligned x0, then on past y1
    (64, 64, 4, (0, 0, 32, 3), 32 * 3 + 1),         # ending at a block border
    (32, 32, 4, (0, 0, 33, 33), 33 * 33),           # every addressable element, edges too
    (32, 32, 1, (0, 30, 33, 33), 33 * 3 + 40),      # past the last block: back to (0, 0)
    (1024, 64, 1, (990, 60, 1025, 65), 35 * 5),     # 33 bottom blocks in two areas
    (1056, 1056, 4, (1020, 1020, 1057, 1057), 37 * 37),   # 33 right-edge and bottom blocks
)


def main(out_path):
    rng = random.Random(1130)
    cases = list(CASES)
    for _ in range(40):
        width, height = rng.choice((32, 64, 128, 320)), rng.choice((32, 96, 256))
        x0, y0 = rng.randrange(width + 1), rng.randrange(height + 1)
        x1, y1 = rng.randrange(x0, width + 2), rng.randrange(y0, height + 2)
        steps = (x1 - x0) * (y1 - y0) + rng.randrange(3) * (x1 - x0)
        cases.append((width, height, rng.choice((1, 4)), (x0, y0, x1, y1), steps))
    lines = []
    for width, height, w, rect, steps in cases:
        if rect[2] <= width + 1 and rect[3] <= height + 1:
            check(width, height, w, rect)
        lines.append("walk %d %d %d %d %d %d %d %d" % ((width, height, w) + rect + (steps,)))
        lines.append("offsets " + " ".join(str(o) for o in walk(width, height, w, rect, steps)))
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
