#!/usr/bin/python3
"""The frame system's playback capture read back by a bitmap reader of its own.

Runs the frame tests' CaptureTest in a fresh folder holding "Capture" (the test replays
three frames and skips itself anywhere else), then reads every "%08u.bmp" there with the
standard library alone: 640 x 480, 24 bits, uncompressed, rows padded to 4 bytes, the
file no shorter than its header says.

Usage: capture_check.py WINERUN TEST_PROGRAM FOLDER
"""
import os
import shutil
import struct
import subprocess
import sys


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError("%s: no BM signature" % path)
    file_size, offset = struct.unpack_from("<I4xI", data, 2)
    header_size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if file_size != len(data):
        raise ValueError("%s: size field %u, file %u" % (path, file_size, len(data)))
    if header_size < 40 or planes != 1 or compression != 0:
        raise ValueError("%s: header %u, planes %u, compression %u" % (path, header_size, planes, compression))
    pitch = (width * bits // 8 + 3) & ~3
    if offset + pitch * abs(height) > len(data):
        raise ValueError("%s: pixels run past the file" % path)
    rows = [data[offset + y * pitch: offset + y * pitch + width * 3] for y in range(abs(height))]
    return width, abs(height), bits, rows


def main():
    winerun, program, folder = sys.argv[1:4]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "Capture"))
    result = subprocess.run([winerun, program, "--gtest_filter=CaptureTest.*"], cwd=folder, timeout=240)
    if result.returncode != 0:
        print("the capture test failed")
        return 1
    names = sorted(os.listdir(os.path.join(folder, "Capture")))
    expected = ["%08u.bmp" % n for n in range(len(names))]
    if len(names) < 3 or names != expected:
        print("capture files: %s" % names)
        return 1
    for name in names:
        width, height, bits, rows = read_bmp(os.path.join(folder, "Capture", name))
        if (width, height, bits) != (640, 480, 24) or len(rows) != 480:
            print("%s: %u x %u at %u bits" % (name, width, height, bits))
            return 1
    print("%u captures of 640 x 480 at 24 bits" % len(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
