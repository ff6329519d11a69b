#!/usr/bin/env python3
"""The screenshot files against outside decoders.

  screen_files.py WINERUN PROGRAM

Runs the interface tests' UiScreenTest.TheFileOfTheCapture twice: as it is, where the
client writes the capture as a JPEG through GDI+, and with GDI+ switched off, where the
JPEG writer fails and the client writes a 24-bit BMP instead. The test leaves the file
and the back buffer it was read from ("ui_screen_capture.bmp") beside the program. The
JPEG must decode in djpeg and Pillow close to the back buffer; the BMP must be 24 bits
and equal to it.
"""

import math
import os
import subprocess
import sys

from PIL import Image

JPEG_MIN_PSNR = 30.0
TEST = "--gtest_filter=UiScreenTest.TheFileOfTheCapture"


def psnr(a, b):
    err = sum((p - q) ** 2 for x, y in zip(a.getdata(), b.getdata()) for p, q in zip(x, y))
    mse = err / (a.size[0] * a.size[1] * 3)
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def run(winerun, program, **env):
    r = subprocess.run([winerun, program, TEST, "--gtest_brief=1"], env=dict(os.environ, **env))
    return r.returncode


def main():
    winerun, program = sys.argv[1:3]
    folder = os.path.dirname(os.path.abspath(program))
    failures = []
    capture_path = os.path.join(folder, "ui_screen_capture.bmp")

    # 1. The JPEG.
    jpeg = os.path.join(folder, "ui_screen.jpg")
    for stale in (jpeg, capture_path):
        if os.path.exists(stale):
            os.remove(stale)
    if run(winerun, program):
        failures.append("the test program failed writing the JPEG")
    else:
        capture = Image.open(capture_path).convert("RGB")
        ppm = subprocess.run(["djpeg", "-pnm", jpeg], capture_output=True, check=True).stdout
        ppm_path = jpeg + ".ppm"
        with open(ppm_path, "wb") as out:
            out.write(ppm)
        for who, image in (("djpeg", Image.open(ppm_path)), ("Pillow", Image.open(jpeg))):
            image = image.convert("RGB")
            value = psnr(image, capture) if image.size == capture.size else 0.0
            print("JPEG via %s: %s, PSNR %.1f dB" % (who, image.size, value))
            if value < JPEG_MIN_PSNR:
                failures.append("JPEG via %s: size %s, PSNR %.1f dB" % (who, image.size, value))

    # 2. Without GDI+: the BMP beside the JPEG's number.
    bmp = os.path.join(folder, "ui_screen.bmp")
    if os.path.exists(bmp):
        os.remove(bmp)
    if run(winerun, program, WINEDLLOVERRIDES="gdiplus=", VD_SCREEN_EXPECT_BMP="1"):
        failures.append("the test program failed without GDI+")
    else:
        image = Image.open(bmp)
        capture = Image.open(capture_path).convert("RGB")
        print("BMP: %s, mode %s, %s bits" % (image.size, image.mode, image.info.get("bpp", "?")))
        if image.mode != "RGB" or list(image.getdata()) != list(capture.getdata()):
            failures.append("BMP: not the back buffer at 24 bits")
        with open(bmp, "rb") as data:
            header = data.read(30)
        if int.from_bytes(header[28:30], "little") != 24:
            failures.append("BMP: %d bits per pixel" % int.from_bytes(header[28:30], "little"))

    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
