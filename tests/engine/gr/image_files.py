#!/usr/bin/python3
"""DDS and the common image files against outside tools, with one start of the test
program (and one more with GDI+ switched off).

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

4. Common files: Pillow, ImageMagick and netpbm write BMP, PCX, DCX, PSD and TGA files
   (fx_*); the test program (GrImageFiles.ForeignAndOwnCommon) reads them, and writes
   its own in each writer's formats (own_NN.EXT) and a JPEG (own.jpg). Checked here:
   foreign files read pixel-exact against Pillow (paletted ones by index and palette
   too), ours open in Pillow with the same pixels, the JPEG decodes in djpeg and Pillow
   close to its pixels. A second start with GDI+ switched off must refuse every JPEG.

Usage: image_files.py WINERUN TEST_PROGRAM FOLDER
"""
import glob
import math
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


def compare(what, got, want, block, tolerance=0):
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
        elif tolerance:
            if max(abs(p - q) for p, q in zip(a, b)) > tolerance:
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



# Our common file formats by number, as the .info files name them.
P8, ARGB8888 = 13, 0
SIXTEEN_BITS = {3, 5, 6}
# Wine's GDI+ encodes with quality-75 tables whatever is asked; the picture's sharp
# edges keep it near 28 dB there.
JPEG_MIN_PSNR = 25.0
# 16-bit pixels: how 5 and 6 bits widen to 8 is each decoder's choice (replication or
# a shift), within this much.
WIDEN_TOLERANCE = 8


def run(args, **kw):
    subprocess.run(args, check=True, **kw)


def common_pictures(folder):
    """Pictures for the outside writers: RGB, RGBA, grey and paletted, with runs."""
    rgba = picture(True)
    rgb = picture(False).convert("RGB")
    pics = {
        "rgb": rgb,
        "rgba": rgba,
        "grey": rgb.convert("L"),
        "pal": rgb.convert("P", palette=Image.ADAPTIVE, colors=200),
    }
    for name, im in pics.items():
        im.save(os.path.join(folder, name + ".png"))
    rgb.save(os.path.join(folder, "rgb.ppm"))
    return pics


def make_foreign(folder):
    """The foreign files, fx_NAME.EXT."""
    pics = common_pictures(folder)
    f = lambda name: os.path.join(folder, name)
    png = lambda name: f(name + ".png")
    # Pillow.
    for kind in ("rgb", "rgba", "pal", "grey"):
        pics[kind].save(f("fx_pil_%s.bmp" % kind))
        if kind != "rgba":
            pics[kind].save(f("fx_pil_%s.pcx" % kind))
        for rle in (False, True):
            for top in (False, True):
                im = pics[kind]
                im.save(f("fx_pil_%s_%s_%s.tga" % (kind, "rle" if rle else "raw", "top" if top else "bottom")),
                        compression="tga_rle" if rle else None, orientation=1 if top else -1)
    # ImageMagick: RLE8 and bit-field BMP files, DCX, PSD in each mode.
    magick = "/usr/bin/convert"
    run([magick, png("pal"), "-type", "Palette", "-compress", "RLE", "BMP3:" + f("fx_im_rle8.bmp")])
    run([magick, png("rgba"), "-define", "bmp:format=bmp4", f("fx_im_alpha.bmp")])
    run([magick, png("rgb"), "-define", "bmp:subtype=RGB565", f("fx_im_565.bmp")])
    run([magick, png("rgb"), "(", "+clone", "-resize", "50%", ")", "(", "+clone", "-resize", "50%", ")",
         "-type", "TrueColor", f("fx_im.dcx")])
    for mode, args in (("rgb", []), ("rgba", []), ("grey", ["-colorspace", "Gray", "-type", "Grayscale"]),
                       ("pal", ["-type", "Palette"])):
        for comp in ("None", "RLE"):
            run([magick, png(mode)] + args + ["-compress", comp, f("fx_im_%s_%s.psd" % (mode, comp.lower()))])
    # netpbm as a second writer.
    with open(f("rgb.ppm"), "rb") as ppm:
        for tool, ext in (("ppmtobmp", "bmp"), ("ppmtopcx", "pcx"), ("ppmtotga", "tga")):
            ppm.seek(0)
            with open(f("fx_pbm." + ext), "wb") as out:
                run([tool], stdin=ppm, stdout=out, stderr=subprocess.DEVNULL)


def rgba_of(path):
    """Pillow's pixels of a file: the merged image, as RGBA."""
    im = Image.open(path)
    im.load()
    return im.convert("RGBA")


def check_foreign_common(folder, path):
    name = os.path.basename(path)
    if not os.path.exists(path + ".info"):
        fail("%s: not read" % name)
        return
    fmt, w, h, levels = (int(v) for v in open(path + ".info").read().split())
    want = rgba_of(path)
    if (w, h) != want.size:
        fail("%s: %dx%d, Pillow says %s" % (name, w, h, want.size))
        return
    got = argb_image(path + ".argb", (w, h))
    if fmt not in (ARGB8888,):
        want.putalpha(255)
    compare(name, got, want, False, WIDEN_TOLERANCE if fmt in SIXTEEN_BITS else 0)
    if name.endswith(".dcx") and levels != 3:
        fail("%s: %d levels" % (name, levels))
    im = Image.open(path)
    if fmt == P8 and im.mode == "P":
        idx = open(path + ".idx", "rb").read()
        if idx != im.tobytes():
            fail("%s: indices differ" % name)
        pal = open(path + ".pal", "rb").read()
        theirs = im.getpalette()
        for i in range(len(theirs) // 3):
            b, g, r = pal[4 * i:4 * i + 3]
            if (r, g, b) != tuple(theirs[3 * i:3 * i + 3]):
                fail("%s: palette entry %d differs" % (name, i))
                break


def check_own_common(folder, path):
    name = os.path.basename(path)
    try:
        got = rgba_of(path)
    except Exception as e:                      # noqa: BLE001 - any refusal is a failure here
        fail("%s: Pillow: %s" % (name, e))
        return
    want = argb_image(path + ".argb", (WIDTH, HEIGHT))
    if got.size != want.size:
        fail("%s: size %s" % (name, got.size))
        return
    fmt = int(name[4:6])
    if fmt == 3:                                # Pillow reads 16-bit TGA pixels without their alpha bit
        got.putalpha(255)
        want.putalpha(255)
    compare(name, got, want, False, WIDEN_TOLERANCE if fmt in SIXTEEN_BITS else 0)


def psnr(a, b):
    err = sum((p - q) ** 2 for x, y in zip(a.getdata(), b.getdata()) for p, q in zip(x[:3], y[:3]))
    mse = err / (a.size[0] * a.size[1] * 3)
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def check_jpeg(folder):
    result = open(os.path.join(folder, "jpeg.result")).read()
    if result != "1":
        fail("JPEG: not written")
        return
    path = os.path.join(folder, "own.jpg")
    want = argb_image(path + ".argb", (WIDTH, HEIGHT)).convert("RGB").convert("RGBA")
    ppm = subprocess.run(["djpeg", "-pnm", path], capture_output=True, check=True).stdout
    ppm_path = path + ".ppm"
    with open(ppm_path, "wb") as out:
        out.write(ppm)
    for who, im in (("djpeg", Image.open(ppm_path)), ("Pillow", Image.open(path))):
        value = psnr(im.convert("RGBA"), want)
        print("JPEG via %s: PSNR %.1f dB" % (who, value))
        if im.size != want.size or value < JPEG_MIN_PSNR:
            fail("JPEG via %s: size %s, PSNR %.1f dB" % (who, im.size, value))


def common_checks(folder):
    for path in sorted(glob.glob(os.path.join(folder, "fx_*"))):
        if path.count(".") - folder.count(".") == 1:
            with Check():
                check_foreign_common(folder, path)
    for path in sorted(glob.glob(os.path.join(folder, "own_*.*"))):
        if path.endswith((".bmp", ".rle", ".pcx", ".dcx", ".psd", ".tga")):
            with Check():
                if path.endswith(".rle"):
                    # Pillow knows the RLE BMP by content, not by this extension.
                    shutil.copy(path, path + ".bmp")
                    shutil.copy(path + ".argb", path + ".bmp.argb")
                    path += ".bmp"
                check_own_common(folder, path)
    with Check():
        check_jpeg(folder)


def no_gdiplus(winerun, program, folder):
    """With GDI+ switched off every JPEG write is refused and nothing else fails."""
    sub = os.path.join(folder, "nogdiplus")
    os.makedirs(sub)
    env = dict(os.environ, VD_IMAGE_FILES="Z:" + sub.replace("/", "\\"), VD_CRASH_QUIET="1",
               VD_IMAGE_FILES_JPEG_ONLY="1", WINEDLLOVERRIDES="gdiplus=")
    r = subprocess.run([winerun, program, "--gtest_filter=GrImageFiles.ForeignAndOwnCommon", "--gtest_brief=1"],
                       env=env)
    with Check():
        if r.returncode:
            fail("without GDI+: the test program failed (%d)" % r.returncode)
        elif open(os.path.join(sub, "jpeg.result")).read() != "0":
            fail("without GDI+: a JPEG was written")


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
    make_foreign(folder)

    # 2. One start of the test program.
    env = dict(os.environ, VD_IMAGE_FILES="Z:" + folder.replace("/", "\\"), VD_CRASH_QUIET="1")
    r = subprocess.run([winerun, program, "--gtest_filter=GrImageFiles.ForeignAndOwnDds:GrImageFiles.ForeignAndOwnCommon", "--gtest_brief=1"], env=env)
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
    common_checks(folder)
    no_gdiplus(winerun, program, folder)
    print("%d passed, %d failed" % (Check.passed, Check.failed))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
