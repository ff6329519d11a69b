"""Writes the cinematic tests' cases: scripts from the realm's encoder
(tests/realm/servers/cinematic.py) and, for the path script, where the realm's model of
the scene camera puts the camera along it.

    gen_cinematic.py OUT

Lines of OUT:
  stream NAME HEX                 a script's bytes
  start PX PY PZ LX LY LZ         the game camera the test's game view reports
  sample T X Y Z LX LY LZ         the camera and its look-at T seconds after group 1 starts
"""

import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
from servers import cinematic as cine  # noqa: E402

R = cine.record
START_POSITION = (700.0, 300.0, -400.0)
START_LOOK_AT = (100.0, 300.0, -100.0)
PATH_LOOK_AT = (100.0, 200.0, -50.0)
LINE = "\u0106"                # a coded text

STREAMS = {
    # A colour fade without and with loop ids (the position token takes none).
    "loop0": cine.encode([R(8, 2, 10, 20, 30), R(12, 1000, 3)]),
    "loop1": cine.encode([R(8, 2, 10, 20, 30), R(12, 1000, 3, loop=5)], loop_ids=True),
    # A fade at 0.1 s and a Repeat of loop 3 with count 2 at 1 s.
    "repeat": cine.encode([R(10, 250, ms=100, loop=3), R(90, 2, ms=1000, loop=3)], loop_ids=True),
    # Group 1 restarts the clock: its fade runs 0.5 s after it starts.
    "clock": cine.encode([R(1, 0), R(10, 10, group=1, ms=500)]),
    # A turn from 170 to -170 degrees over 1 s, the shorter way and decreasing.
    "yaw": cine.encode([R(23, 400, 170, 0, 0, group=1), R(23, 400, -170, 0, 1, group=1, ms=1000)]),
    "yawdown": cine.encode([R(23, 400, 170, 0, 0, group=1), R(23, 400, -170, 0, 2, group=1, ms=1000)]),
    "fov": cine.encode([R(25, 20, 0, group=1)]),
    "unknown": cine.encode([R(29, 9, 0, group=1)]),
    # A distance from 400 to 800 over 1 s, eased f ** 0.333.
    "ease": cine.encode([R(23, 400, 0, 0, 0, group=1), R(23, 800, 0, 0, 16, group=1, ms=1000)]),
    # Groups 0 and 1 and 0 again: not contiguous; a cut statement 40; an undefined 2.
    "apart": cine.encode([R(1, 0), R(1, 0, group=1), R(10, 5), R(11, 5, group=1)]),
    "cut": cine.encode([R(11, 5), R(40, 7, "line")])[:-3],
    "undefined": cine.encode([R(11, 5)]) + bytes([2, 0, 0, 0, 0, 0, 0]),
    "path": cine.SCRIPTS["short"],
    # 900 bytes: 89 Waits and a colour fade, sent in chunks.
    "joined": cine.SCRIPTS["joined"],
    # Sound categories: 4 is none, a volume of 150 is too loud.
    "volumes": cine.encode([R(13, 4, 50, 100), R(13, 1, 150, 200)]),
    # An animation with offset 0 on token 7, and a line said by it.
    "offset": cine.encode([R(52, 7, 3, 0), R(40, 7, LINE)]),
    "actors": cine.SCRIPTS["actors"],
    # Token 7 loops sequence 10 as the scene's, then layers sequence 20 once, weighs it
    # at 40 %, stops it, layers it looping and ends the loop, a tenth of a second apart.
    "sequences": cine.encode([R(51, 7, 10, group=1), R(55, 7, 20, group=1, ms=100),
                              R(57, 7, 20, 40, group=1, ms=200), R(56, 7, 20, group=1, ms=300),
                              R(58, 7, 20, group=1, ms=400), R(54, 7, group=1, ms=500)]),
    # Post-processing in at once with the level full, and with half the last frame over
    # an unzoomed one (the "saturation" pair: the motion blur's amount and zoom).
    "postlevel": cine.encode([R(82, 0, group=1), R(83, 100, group=1)]),
    "postblur": cine.encode([R(82, 0, group=1), R(84, 50, 100, group=1)]),
    # Two Repeats of the same loop at once: each repeats the other.
    "repeats": cine.encode([R(90, 255), R(90, 255), R(10, 1)]),
}

# The path script: look at position token 1 and swing from the game camera's angle to
# (400, 170, 20) by 0.5 s, then the shorter way to (400, -170, 20) by 2.5 s.
PATH_KEYS = [(0.5, 400, 170, 20, 1), (2.5, 400, -170, 20, 1)]


def main():
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], "w") as out:
        for name, data in STREAMS.items():
            out.write("stream %s %s\n" % (name, data.hex() or "-"))
        out.write("start %s\n" % " ".join("%.3f" % v for v in START_POSITION + START_LOOK_AT))
        at = cine.angle_path(cine.start_angle(START_POSITION, START_LOOK_AT), PATH_KEYS)
        for step in range(0, 31):
            t = step * 0.1
            d, yaw, pitch = at(t)
            x, y, z = cine.camera_position(PATH_LOOK_AT, d, yaw, pitch)
            out.write("sample %.2f %.4f %.4f %.4f %.1f %.1f %.1f\n" % ((t, x, y, z) + PATH_LOOK_AT))


if __name__ == "__main__":
    main()
