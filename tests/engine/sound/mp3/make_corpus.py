#!/usr/bin/env python3
"""Makes the sound corpus of the decoder tests (and of the other sound tests) in OUTDIR.

Signals from espeak-ng and sox at every sampling frequency of the three MPEG versions,
encoded by lame (without its tag frame, and twice with it) and by shine, a fixed-point
encoder whose granules often end inside a count1 quadruple, and crafted frames from
mp3frames.py for what lame never writes (intensity stereo, mixed blocks ...). Each
NAME.mp3 has its reference NAME.f32: mpg123's decode without gapless trimming, 32-bit
float samples, interleaved. "corpus.txt" lists one "NAME CHANNELS RATE" line per file.

Beside the list: "m1_44k_joint_128_cut.mp3", the lame file from its 20th frame on, whose
first frames reach back into main data before the cut (mpg123 gives them as silence).

Runs once per build: a stamp holding this script's and the frame writer's digest
skips the work while both are unchanged.
"""
import concurrent.futures
import hashlib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mp3frames  # noqa: E402

SPEECH = ("The caravan reached the ford at dusk. Seven riders crossed the river "
          "while the bells of the old tower rang twice.")

# name, sampling frequency, lame options (all CBR unless -V is given)
ENCODINGS = [
    # MPEG-1
    ("m1_44k_joint_128", 44100, ["-m", "j", "-b", "128"]),
    ("m1_44k_mono_32", 44100, ["-m", "m", "-b", "32"]),
    ("m1_44k_stereo_320_crc", 44100, ["-m", "s", "-b", "320", "-p"]),
    ("m1_44k_vbr", 44100, ["-m", "j", "-V", "2"]),
    ("m1_48k_joint_192", 48000, ["-m", "j", "-b", "192"]),
    ("m1_48k_ms_64_crc", 48000, ["-m", "f", "-b", "64", "-p"]),
    ("m1_32k_joint_96", 32000, ["-m", "j", "-b", "96"]),
    ("m1_32k_mono_vbr", 32000, ["-m", "m", "-V", "5"]),
    # MPEG-2
    ("m2_22k_joint_64", 22050, ["-m", "j", "-b", "64"]),
    ("m2_22k_mono_8", 22050, ["-m", "m", "-b", "8"]),
    ("m2_22k_stereo_160_crc", 22050, ["-m", "s", "-b", "160", "-p"]),
    ("m2_24k_joint_vbr", 24000, ["-m", "j", "-V", "4"]),
    ("m2_24k_mono_48_crc", 24000, ["-m", "m", "-b", "48", "-p"]),
    ("m2_16k_joint_32", 16000, ["-m", "j", "-b", "32"]),
    ("m2_16k_ms_24", 16000, ["-m", "f", "-b", "24"]),
    # MPEG-2.5
    ("m25_8k_mono_8", 8000, ["-m", "m", "-b", "8"]),
    ("m25_8k_joint_32", 8000, ["-m", "j", "-b", "32"]),
    ("m25_11k_joint_24", 11025, ["-m", "j", "-b", "24"]),
    ("m25_11k_stereo_64_crc", 11025, ["-m", "s", "-b", "64", "-p"]),
    ("m25_12k_joint_vbr", 12000, ["-m", "j", "-V", "6"]),
    ("m25_12k_mono_16", 12000, ["-m", "m", "-b", "16"]),
    # With lame's tag frame first ("Xing" for VBR, "Info" for CBR)
    ("m1_44k_vbr_tag", 44100, ["-m", "j", "-V", "2"]),
    ("m2_22k_joint_64_tag", 22050, ["-m", "j", "-b", "64"]),
]

# name, sampling frequency, shineenc options (stereo unless -m, joint with -j); shine
# keeps the source's sampling frequency
SHINE_ENCODINGS = [
    ("sh_44k_stereo_128", 44100, ["-b", "128"]),
    ("sh_48k_joint_192", 48000, ["-j", "-b", "192"]),
    ("sh_32k_stereo_64", 32000, ["-b", "64"]),
    ("sh_22k_joint_64", 22050, ["-j", "-b", "64"]),
    ("sh_24k_mono_32", 24000, ["-m", "-b", "32"]),
    ("sh_16k_mono_32", 16000, ["-m", "-b", "32"]),
    ("sh_11k_stereo_32", 11025, ["-b", "32"]),
    ("sh_8k_mono_16", 8000, ["-m", "-b", "16"]),
]

CUT_SOURCE, CUT_FRAME = "m1_44k_joint_128", 20


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def make_source(tmp, rate, speech):
    """A stereo source of about 2.7 s: speech, a sweep, noise, a full-scale square,
    clicks (short blocks) and silence; the right channel carries other signals."""
    left, right = [], []
    nyquist = rate // 2
    for side, parts in (("l", left), ("r", right)):
        segs = [
            ["synth", "0.45", "sine", "%d-%d" % (60 if side == "l" else 300, int(nyquist * 0.95))],
            ["synth", "0.3", "whitenoise", "vol", "0.5" if side == "l" else "0.3"],
            ["synth", "0.3", "square", "220" if side == "l" else "330"],
            ["synth", "0.3", "square", "7", "vol", "0.9"],
            ["synth", "0.25", "sine", "0"],
        ]
        for i, seg in enumerate(segs):
            path = os.path.join(tmp, "%s%d.wav" % (side, i))
            run(["sox", "-n", "-r", str(rate), "-c", "1", "-b", "16", path] + seg)
            parts.append(path)
    speechAt = os.path.join(tmp, "speech.wav")
    run(["sox", speech, "-r", str(rate), "-c", "1", "-b", "16", speechAt, "trim", "0", "0.9"])
    leftAll = os.path.join(tmp, "left.wav")
    rightAll = os.path.join(tmp, "right.wav")
    run(["sox", speechAt] + left + [leftAll])
    run(["sox"] + right + [speechAt, rightAll])
    out = os.path.join(tmp, "source.wav")
    run(["sox", "-M", leftAll, rightAll, out])
    return out


def frame_offsets(data):
    """(offset, length) of each Layer III frame of a stream without junk; the last one may
    run past the end of the data."""
    rates = {True: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
             False: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
    freqs = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}
    frames, at = [], 0
    while at + 4 <= len(data):
        assert data[at] == 0xFF and data[at + 1] & 0xE6 == 0xE2, "no Layer III frame at %d" % at
        version = (data[at + 1] >> 3) & 3
        mpeg1 = version == 3
        rate = rates[mpeg1][data[at + 2] >> 4] * 1000
        length = (144 if mpeg1 else 72) * rate // freqs[version][(data[at + 2] >> 2) & 3] + ((data[at + 2] >> 1) & 1)
        frames.append((at, length))
        at += length
    return frames


def reference(mp3, f32):
    run(["mpg123", "-q", "--no-gapless", "-e", "f32", "-O", f32, mp3])


def digest():
    h = hashlib.sha256()
    for name in ("make_corpus.py", "mp3frames.py"):
        with open(os.path.join(HERE, name), "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    stamp = os.path.join(out, "stamp")
    want = digest()
    if os.path.exists(stamp) and open(stamp).read() == want:
        return 0
    if os.path.exists(stamp):
        os.remove(stamp)

    lines = []
    with tempfile.TemporaryDirectory() as tmp:
        speech = os.path.join(tmp, "speech22k.wav")
        run(["espeak-ng", "-w", speech, SPEECH])

        def one(encoder, enc):
            name, rate, opts = enc
            work = os.path.join(tmp, name)
            os.makedirs(work)
            src = make_source(work, rate, speech)
            mp3 = os.path.join(out, name + ".mp3")
            if encoder == "lame":
                khz = "%g" % (rate / 1000.0)
                tag = [] if name.endswith("_tag") else ["-t"]
                run(["lame", "--quiet", "--resample", khz] + tag + opts + [src, mp3])
                channels = 1 if opts[opts.index("-m") + 1] == "m" else 2
            else:
                channels = 1 if "-m" in opts else 2
                if channels == 1:
                    # shineenc's own down-mix of a stereo file writes damaged frames.
                    mono = os.path.join(work, "mono.wav")
                    run(["sox", src, "-c", "1", mono])
                    src = mono
                run(["shineenc", "-q"] + opts + [src, mp3])
                # shine may end on a frame one byte short, which mpg123 leaves out and
                # this decoder plays with its missing main data as zeros: keep whole ones.
                with open(mp3, "rb") as f:
                    data = f.read()
                at, length = frame_offsets(data)[-1]
                if at + length > len(data):
                    with open(mp3, "wb") as f:
                        f.write(data[:at])
            reference(mp3, os.path.join(out, name + ".f32"))
            return "%s %d %d" % (name, channels, rate)

        jobs = [("lame", e) for e in ENCODINGS] + [("shine", e) for e in SHINE_ENCODINGS]
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            lines += list(pool.map(lambda job: one(*job), jobs))

    with open(os.path.join(out, CUT_SOURCE + ".mp3"), "rb") as f:
        whole = f.read()
    cut = os.path.join(out, CUT_SOURCE + "_cut.mp3")
    with open(cut, "wb") as f:
        f.write(whole[frame_offsets(whole)[CUT_FRAME][0]:])
    reference(cut, os.path.join(out, CUT_SOURCE + "_cut.f32"))

    for name, channels, rate, data in mp3frames.crafted():
        mp3 = os.path.join(out, name + ".mp3")
        with open(mp3, "wb") as f:
            f.write(data)
        reference(mp3, os.path.join(out, name + ".f32"))
        lines.append("%s %d %d" % (name, channels, rate))

    with open(os.path.join(out, "corpus.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(stamp, "w") as f:
        f.write(want)
    return 0


if __name__ == "__main__":
    sys.exit(main())
