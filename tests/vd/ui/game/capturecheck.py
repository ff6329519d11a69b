#!/usr/bin/env python3
"""The capture flash's brightness and group transforms against numpy: for each line the
skill image tests wrote (group, elapsed seconds, width, height, brightness, then the
world matrix's three rows of four, acting on column vectors), numpy composes the move to
the frame's centre, the turn about -z and the uniform scale from the flash's rules and
the matrix must match, as must the brightness ramp (up over the first tenth of the three
seconds, down over the last).

usage: capturecheck.py TRANSFORMS
"""

import math
import sys

import numpy as np

SECONDS = 3.0
FADE = 0.1
TOLERANCE = 1e-3


def brightness(elapsed):
    t = min(elapsed / SECONDS, 1.0)
    a = t / FADE if t <= FADE else 1.0 if t <= 1 - FADE else 1 - (t - (1 - FADE)) / FADE
    return min(max(a, 0.0), 1.0)


def engine_turn(angle, axis):
    """The graphics stack's turn by angle about a unit axis: left-handed, as the device's
    own (clockwise looking along the axis), which is the transpose of the right-handed
    turn Rodrigues' formula gives."""
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    right_handed = np.eye(3) + math.sin(angle) * k + (1 - math.cos(angle)) * (k @ k)
    return right_handed.T


def expected_matrix(group, elapsed, width, height):
    t = min(elapsed / SECONDS, 1.0)
    factor, angle = ((1 - t / 4, t * math.pi), (1 - t / 4, -0.6 * t * math.pi),
                     (((1 - t) * 0.5 + 0.5) * 1.5, t * math.pi / 2))[group]
    scale = np.diag([0.8 * (width + height) / 2 * factor] * 3 + [1.0])
    turn = np.eye(4)
    turn[:3, :3] = engine_turn(angle, np.array([0.0, 0.0, -1.0]))
    move = np.eye(4)
    move[:2, 3] = (width / 2, height / 2)
    return (move @ turn @ scale)[:3]


def check(path):
    faults = []
    lines = 0
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            lines += 1
            group, elapsed, width, height, light = int(words[0]), *map(float, words[1:5])
            got = np.array([float(w) for w in words[5:17]]).reshape(3, 4)
            want = expected_matrix(group, elapsed, width, height)
            scale = max(1.0, np.abs(want).max())
            if np.abs(got - want).max() > TOLERANCE * scale:
                faults.append("group %d at %.2f s (%gx%g): %s, expected %s" % (
                    group, elapsed, width, height, got.round(3).tolist(), want.round(3).tolist()))
            if abs(light - brightness(elapsed)) > TOLERANCE:
                faults.append("brightness at %.2f s: %g, expected %g" % (elapsed, light, brightness(elapsed)))
    if lines < 30:
        faults.append("only %d transforms" % lines)
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
