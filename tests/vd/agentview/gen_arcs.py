#!/usr/bin/env python3
"""Reference arcs of projectiles, written for the agent views' tests.

Usage: gen_arcs.py OUT

Each case is a launch point, an aimed point, a flight time and the terrain's polyline
under the flight (world points, z down). The arc z(t) = z0 + vz t + g t^2 lands at the
flight time on the aimed point, or on the ground there when the aim is below it; a
flight of more than 0.25 s that would pass under a terrain point is raised through it
(g at most 7200), and an arc whose g or initial |vz| leaves the limits (7200, 5000) is
refused. The reference solves each case on its own and checks with numpy what the
solution must satisfy: z at the flight time is the landing height, and a raised arc
runs through the offending vertex. One line a case:
    name sx sy sz ex ey ez T n x1 y1 z1 ... xn yn zn ok vx vy vz g
"""
import math
import sys

import numpy as np

G = 720.0
G_MAX = 7200.0
RISE_MAX = 5000.0
CLEARANCE_FLIGHT = 0.25

CASES = [
    # name, start, end, flight time, terrain heights along the line (distance, z)
    ("flat_ground", (0, 0, -50), (1000, 0, 0), 1.0, [(0, 0), (1000, 0)]),
    ("air_target", (0, 0, -50), (800, 600, -200), 1.5, [(0, 0), (1000, 0)]),
    ("under_ground", (0, 0, -50), (0, 900, 100), 1.0, [(0, 0), (900, 0)]),
    ("hill", (0, 0, -50), (1000, 0, 0), 2.0, [(0, 0), (250, -100), (400, -900), (600, -200), (1000, 0)]),
    ("hill_short_flight", (0, 0, -50), (1000, 0, 0), 0.25, [(0, 0), (400, -600), (1000, 0)]),
    ("wall_too_steep", (0, 0, -50), (1000, 0, 0), 2.0, [(0, 0), (5, -4000), (1000, 0)]),
    ("diagonal_hill", (100, 100, -20), (700, 900, -20), 1.2, [(0, 0), (500, -300), (1000, 0)]),
]


def solve(start, end, flight, line):
    """The arc as the client solves it: (ok, vx, vy, vz, g, offending vertex or None)."""
    sx, sy, sz = start
    pts = [(d, z - sz) for d, z in line]
    landing = min(end[2] - sz, pts[-1][1])
    pts[-1] = (pts[-1][0], landing)
    speed = pts[-1][0] / flight
    if speed == 0:
        return False, 0, 0, 0, 0, None
    g = G
    vz = landing / flight - flight * g
    through = None
    if flight > CLEARANCE_FLIGHT:
        for d, h in pts[1:-1]:
            t = d / speed
            if t * (t * g + vz) <= h:
                continue
            den = (d - speed * flight) * d * flight
            if den == 0:
                continue
            g = min(speed * (flight * speed * h - d * landing) / den, G_MAX)
            vz = landing / flight - flight * g
            through = (d, h)
    angle = math.atan2(end[1] - sy, end[0] - sx)
    vx, vy = math.cos(angle) * speed, math.sin(angle) * speed
    ok = (vx != 0 or vy != 0) and abs(g) <= G_MAX and abs(vz) <= RISE_MAX
    return ok, vx, vy, vz, g, through, landing, speed


def check(name, flight, result):
    ok, vx, vy, vz, g, through, landing, speed = result
    if not ok:
        return
    times = np.array([0.0, flight])
    z = vz * times + g * times ** 2
    assert np.isclose(z[1], landing, atol=1e-6), (name, z[1], landing)
    if through is not None and g < G_MAX:
        d, h = through
        t = d / speed
        assert np.isclose(vz * t + g * t * t, h, atol=1e-3), (name, vz * t + g * t * t, h)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    lines = []
    for name, start, end, flight, heights in CASES:
        dx, dy = end[0] - start[0], end[1] - start[1]
        length = math.hypot(dx, dy)
        line = [(d, z) for d, z in heights]
        # The polyline's last point lies under the aimed point.
        line[-1] = (length, line[-1][1])
        world = [(start[0] + dx * d / length, start[1] + dy * d / length, z) for d, z in line]
        result = solve(start, end, flight, line)
        check(name, flight, result)
        ok, vx, vy, vz, g = result[:5]
        if name.startswith("hill") and name != "hill_short_flight":
            assert result[5] is not None and g > G, name
        if name == "hill_short_flight":
            assert g == G, name
        fields = [name] + ["%.9g" % v for v in start + end] + ["%.9g" % flight, str(len(world))]
        for p in world:
            fields += ["%.9g" % v for v in p]
        fields += ["1" if ok else "0"] + ["%.9g" % v for v in (vx, vy, vz, g)]
        lines.append(" ".join(fields))
    with open(argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
