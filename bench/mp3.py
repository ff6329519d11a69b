#!/usr/bin/env python3
"""MP3 decoding speed against libmpg123 on the same files, in one run.

Makes 30-second files under build/bench-mp3 (sox and lame: 44.1 kHz stereo at 128 and
320 kbit/s, 22.05 kHz mono, VBR), builds a small native program that decodes them with
libmpg123 from memory to 16-bit PCM, runs it and the decoder's benchmark (under wine64,
once per windowing kernel), and prints times real time and the ratio to libmpg123.

    cmake --build --preset win64 --target bench_mp3 && bench/mp3.py
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "build", "bench-mp3")

FILES = [
    # name, rate, channels, lame options
    ("stereo_44k_128", 44100, 2, ["-m", "j", "-b", "128"]),
    ("stereo_44k_320", 44100, 2, ["-m", "s", "-b", "320"]),
    ("mono_22k_64", 22050, 1, ["-m", "m", "-b", "64"]),
    ("stereo_44k_vbr", 44100, 2, ["-m", "j", "-V", "2"]),
]


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw).stdout


def make_files():
    paths = []
    for name, rate, channels, opts in FILES:
        mp3 = os.path.join(OUT, name + ".mp3")
        paths.append((name, rate, channels, mp3))
        if os.path.exists(mp3):
            continue
        wav = os.path.join(OUT, name + ".wav")
        # Music-like: chords of sines, a sweep, noise bursts and clicks, 30 s.
        run(["sox", "-n", "-r", str(rate), "-c", "2", "-b", "16", wav,
             "synth", "30", "sine", "220-880", "sine", "330", "pinknoise", "pluck", "110",
             "remix", "1,2,3v0.3", "2,3v0.3,4", "tremolo", "3", "60", "norm", "-3"])
        run(["lame", "--quiet", "-t", "--resample", "%g" % (rate / 1000.0)] + opts + [wav, mp3])
        os.remove(wav)
    return paths


def main():
    os.makedirs(OUT, exist_ok=True)
    files = make_files()
    reference = os.path.join(OUT, "mp3_reference")
    run(["cc", "-O2", "-o", reference, os.path.join(ROOT, "bench", "mp3_reference.c"), "-lmpg123"])
    theirs = {}
    for line in run([reference] + [f[3] for f in files]).splitlines():
        path, seconds, samples = line.split()
        theirs[path] = (float(seconds), int(samples))

    bench = os.path.join(ROOT, "build", "win64", "bench", "bench_mp3.exe")
    windows = ["Z:" + f[3].replace("/", "\\") for f in files]
    ours = {}
    for line in run([os.path.join(ROOT, "tools", "winerun"), bench] + windows).splitlines():
        path, kernel, seconds, samples = line.split()
        ours[(path, kernel)] = (float(seconds), int(samples))

    print("%-16s %12s %12s %12s %9s %9s" % ("file", "libmpg123 x", "ours x87 x", "ours sse x", "x87/lib", "sse/lib"))
    for (name, rate, channels, mp3), win in zip(files, windows):
        t_ref, n_ref = theirs[mp3]
        audio = n_ref / channels / rate
        row = [audio / t_ref]
        for kernel in ("x87", "sse"):
            t, n = ours[(win, kernel)]
            if n != n_ref:
                print("%s: %s gave %d samples, libmpg123 %d" % (name, kernel, n, n_ref), file=sys.stderr)
            row.append(audio / t)
        print("%-16s %12.0f %12.0f %12.0f %9.2f %9.2f" % (name, row[0], row[1], row[2], row[1] / row[0], row[2] / row[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
