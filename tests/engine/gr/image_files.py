#!/usr/bin/python3
"""DDS files against outside tools, with one start of the test program.

1. ImageMagick writes DDS files ("dds:compression" dxt1, dxt5 and none, with mip
   chains) of pictures made here with Pillow: the foreign files, im_*.dds.
2. The test program (GrImageFiles.ForeignAndOwnDds, skipped unless VD_IMAGE_FILES names
   the folder) reads each foreign file and writes it back as NAME.ours.dds, with its
   level 0 in ARGB 8888 as NAME.argb; it also writes a picture of its own in every
   format it can store as own_NN.dds (NN the format's number), with NAME.argb beside it.
3. Checked here: our reads keep ImageMagick's levels byte for byte (blocks as stored),
   and other pixels as Pillow decodes them; our files open in identify with their size
   (or are refused only as a kind it does not support) and, where Pillow reads the
   format, in Pillow with the same size and pixels.

Usage: image_files.py WINERUN TEST_PROGRAM FOLDER
"""
import os
import shutil
import struct
import subprocess
import sys

from PIL import Image

WIDTH, HEIGHT = 64, 32

# Our formats by number: (name, identify reads it, Pillow reads it).
FORMATS = {
    0: ("ARGB 8888", True, True),
    1: ("XRGB 8888", True, False),      # Pillow takes 32-bit RGB for 24-bit
    2: ("ARGB 4444", True, False),
    3: ("ARGB 1555", True, False),
    4: ("RGB 888", True, True),
    5: ("RGB 565", True, False),
    6: ("RGB 555", False, False),       # identify names it but cannot decode it
    7: ("R 32F", False, False),
    8: ("AL 88", False, True),
    9: ("AL 44", False, False),
    10: ("AL 8", False, False),
    11: ("L 8", True, True),
    12: ("A 8", False, False),
    14: ("VU 88", False, False),
    15: ("DXT1", True, True),
    16: ("DXT2", False, False),
    17: ("DXT3", True, True),
    18: ("DXT4", False, False),
    19: ("DXT5", True, True),
    20: ("DXTA", False, False),
    21: ("DXTL", False, False),
    22: ("DXTN", False, False),
}
BLOCK_FORMATS = {15, 16, 17, 18, 19, 20, 21, 22}

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


class Check:
    """Counts checks and the ones with a failure."""
    passed = failed = 0

    def __enter__(self):
        self.before = len(failures)

    def __exit__(self, *exc):
        if len(failures) > self.before:
            Check.failed += 1
        else:
            Check.passed += 1


def picture(alpha):
    """Smooth shading, flat areas and, with alpha, a ramp and a transparent corner."""
    im = Image.new("RGBA", (WIDTH, HEIGHT))
    px = im.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if 40 <= x < 56 and 8 <= y < 24:
                rgb = (200, 120, 40)
            else:
                rgb = ((x * 4) & 255, (y * 8) & 255, ((x + y) * 3) & 255)
            a = 255
            if alpha:
                a = 0 if x < 8 and y < 8 else min(255, 60 + x * 3)
            px[x, y] = rgb + (a,)
    return im


def magick(source, out, compression, alpha):
    args = ["convert", source]
    if not alpha:
        args += ["-alpha", "off"]
    args += ["-define", "dds:compression=" + compression, "-define", "dds:mipmaps=6", out]
    subprocess.run(args, check=True)


def dds_header(data):
    """Fields the checks use: (height, width, mip count or 1, pixel-format flags, FourCC)."""
    flags, height, width = struct.unpack_from("<3I", data, 8)
    mips = struct.unpack_from("<I", data, 28)[0] if flags & 0x20000 else 1
    pf_flags = struct.unpack_from("<I", data, 80)[0]
    return height, width, max(mips, 1), pf_flags, data[84:88]


def argb_image(path, size):
    with open(path, "rb") as f:
        return Image.frombytes("RGBA", size, f.read(size[0] * size[1] * 4), "raw", "BGRA")


def compare(what, got, want, block):
    """Pixels of two RGBA images: exact, or for block formats within 1 per channel
    (Pillow truncates the interpolated thirds and sevenths, the codec rounds them) with
    transparent texels equal whatever colour their block's ends make."""
    if got.size != want.size:
        fail("%s: size %s, expected %s" % (what, got.size, want.size))
        return
    bad = 0
    for a, b in zip(got.getdata(), want.getdata()):
        if block:
            if a[3] == 0 and b[3] == 0:
                continue
            if max(abs(p - q) for p, q in zip(a, b)) > 1:
                bad += 1
        elif a != b:
            bad += 1
    if bad:
        fail("%s: %d pixels differ" % (what, bad))


def identify(path):
    r = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True)
    return r.returncode, r.stdout.strip(), r.stderr


def check_foreign(folder, name):
    """Our read of an ImageMagick file keeps its levels byte for byte, and level 0 shows
    what Pillow decodes."""
    theirs = open(os.path.join(folder, name), "rb").read()
    ours = open(os.path.join(folder, name + ".ours.dds"), "rb").read()
    h1, w1, mips1, pf1, _ = dds_header(theirs)
    h2, w2, mips2, _, _ = dds_header(ours)
    if (h1, w1, mips1) != (h2, w2, mips2) or mips1 < 2:
        fail("%s: %dx%d with %d levels read as %dx%d with %d" % (name, w1, h1, mips1, w2, h2, mips2))
    if theirs[128:] != ours[128:]:
        fail("%s: levels differ from the file's" % name)
    if not pf1 & 0x4:
        compare(name + " level 0", argb_image(os.path.join(folder, name + ".argb"), (w1, h1)),
                Image.open(os.path.join(folder, name)).convert("RGBA"), False)


def check_own(folder, number):
    """Our file of one format in identify and, where it reads the format, Pillow."""
    label, by_identify, by_pillow = FORMATS[number]
    path = os.path.join(folder, "own_%02d.dds" % number)
    if not os.path.exists(path):
        fail("%s: not written" % label)
        return
    code, out, err = identify(path)
    if code == 0:
        if out != "%d %d" % (WIDTH, HEIGHT):
            fail("%s: identify says %s" % (label, out))
    elif by_identify or "not supported" not in err:
        fail("%s: identify: %s" % (label, err.strip()))
    if by_pillow:
        compare(label, Image.open(path).convert("RGBA"), argb_image(path[:-4] + ".argb", (WIDTH, HEIGHT)),
                number in BLOCK_FORMATS)


def main():
    winerun, program, folder = sys.argv[1:4]
    folder = os.path.abspath(folder)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)

    # 1. Foreign files.
    picture(True).save(os.path.join(folder, "alpha.png"))
    picture(False).save(os.path.join(folder, "opaque.png"))
    foreign = {
        "im_dxt1.dds": ("opaque.png", "dxt1", False),
        "im_dxt5.dds": ("alpha.png", "dxt5", True),
        "im_none_alpha.dds": ("alpha.png", "none", True),
        "im_none.dds": ("opaque.png", "none", False),
    }
    for name, (source, compression, alpha) in foreign.items():
        magick(os.path.join(folder, source), os.path.join(folder, name), compression, alpha)

    # 2. One start of the test program.
    env = dict(os.environ, VD_IMAGE_FILES="Z:" + folder.replace("/", "\\"), VD_CRASH_QUIET="1")
    r = subprocess.run([winerun, program, "--gtest_filter=GrImageFiles.ForeignAndOwnDds", "--gtest_brief=1"], env=env)
    if r.returncode:
        fail("the test program failed (%d)" % r.returncode)
        return 1

    # 3. The checks.
    for name in foreign:
        with Check():
            check_foreign(folder, name)
    for number in FORMATS:
        with Check():
            check_own(folder, number)
    print("%d passed, %d failed" % (Check.passed, Check.failed))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
