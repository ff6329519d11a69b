"""The frame figures the headless benchmarks share (tools/bench-firstpath,
tools/bench-session): the graphics core's breakdown of a run's frames, as the program's
frame trace (build/run/frames.txt) writes it, and its replay by the plain Direct3D 9
reference (bench_frame_ref) on the same device and window size."""

import os
import re
import subprocess

# The graphics core's breakdown, in its order (GR_STATS in engine/gr/grperf.h).
COUNTS = ("draws", "primitives", "vertices", "texture binds", "upload texels", "target changes", "locks",
          "state calls", "clears")
STEPS = ("update", "layout", "text", "agents and map", "submission", "device calls", "Present", "wait", "other")
REFERENCE_FRAMES = 300
REFERENCE_S = 300


def replay(reference, per_frame, frames=REFERENCE_FRAMES):
    """The reference's ms a frame over frames frames and its ms from start to first frame
    for these counts a frame, or None (also when it has not ended within REFERENCE_S)."""
    args = ["tools/winerun", reference, str(frames)] + ["%.2f" % value for value in per_frame]
    environment = dict(os.environ, VD_WINE_DIR=os.path.abspath("build/wine-ref"))
    environment.pop("DISPLAY", None)
    try:
        output = subprocess.run(args, capture_output=True, text=True, timeout=REFERENCE_S, env=environment).stdout
    except subprocess.TimeoutExpired:
        return None
    found = re.search(r"frame_ref: ([0-9.]+) ms a frame, start to first frame (\d+) ms", output)
    return (float(found.group(1)), int(found.group(2))) if found else None


def report(name, sums, reference, frames=REFERENCE_FRAMES):
    """Prints a scene's frame time against the reference's replay of its counts (over
    frames frames), and its breakdown. sums: frames, wall-clock us, then the GR_STATS sums
    over those frames. The reference's (ms a frame, ms to its first frame), or None when
    it did not run."""
    frames, wall_us = sums[0], sums[1]
    counts = [value / frames for value in sums[2:2 + len(COUNTS)]]
    steps = [value / frames / 1000.0 for value in sums[2 + len(COUNTS):]]
    frame_ms = wall_us / frames / 1000.0
    measured = replay(reference, counts, frames) if os.path.exists(reference) else None
    if measured:
        print("frame time, %s: %.2f ms (%d frames); reference %.2f ms; ratio %.2f"
              % (name, frame_ms, frames, measured[0], frame_ms / measured[0]))
    else:
        print("frame time, %s: %.2f ms (%d frames); reference: did not run" % (name, frame_ms, frames))
    print("  steps (ms a frame): " + ", ".join("%s %.2f" % (step, value) for step, value in zip(STEPS, steps)))
    print("  device (a frame):   " + ", ".join("%s %.1f" % (count, value) for count, value in zip(COUNTS, counts)))
    return measured
