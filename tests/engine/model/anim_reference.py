#!/usr/bin/env python3
"""Reference values for the animation tests, computed in double precision with numpy
and scipy from the written rules alone (never from the client's code):

  key     n t0..t(n-1) t -> index fraction       key search, against bisect
  step    n t0..t(n-1) t -> index                step search, against bisect
  nlerp   ax ay az aw bx by bz bw t -> 4 values  the normalised lerp on the shorter arc
  rows    x y z w -> 9 values                    rotation rows: scipy's matrix, transposed
  pose    sequence time slot -> 12 values        the writer's three-bone arm, bone slots

  anim_reference.py OUT    writes the lines to OUT
"""

import bisect
import os
import random
import sys

import numpy as np
from scipy.spatial.transform import Rotation

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
import modelwriter  # noqa: E402  (the arm's description: the same file the client reads)


def key_find(times, t):
    """Index of the pair around t and the fraction between: clamped at both ends."""
    n = len(times)
    if n < 2 or t <= times[0]:
        return 0, 0.0
    if t >= times[-1]:
        return n - 2, 1.0
    lo = bisect.bisect_right(times, t) - 1
    return lo, (t - times[lo]) / (times[lo + 1] - times[lo])


def key_step(times, t):
    if t >= times[-1]:
        return len(times) - 1
    return max(bisect.bisect_right(times, t) - 1, 0)


def nlerp(a, b, t):
    a, b = np.array(a, float), np.array(b, float)
    if np.dot(a, b) < 0:
        b = -b
    q = (1 - t) * a + t * b
    return q / np.linalg.norm(q)


def rows(q):
    """The rows the pose multiplies on: the transpose of the quaternion's matrix."""
    return Rotation.from_quat(q).as_matrix().T


def lerp_track(keys, t, width):
    """A vector track of (time, value) keys at t; one key is a constant."""
    times = [k for k, _ in keys]
    if len(keys) == 1:
        return np.array(keys[0][1][:width], float)
    i, f = key_find(times, t)
    a, b = np.array(keys[i][1], float), np.array(keys[i + 1][1], float)
    return a + f * (b - a)


def quat_track(keys, t):
    times = [k for k, _ in keys]
    if len(keys) == 1:
        return np.array(keys[0][1], float)
    i, f = key_find(times, t)
    return nlerp(keys[i][1], keys[i + 1][1], f)


def pose(skeleton, t):
    """The slot matrices (3 x 4) of every bone at time t, from an identity root."""
    top = np.eye(4)
    saved = []
    slots = []
    for pivot, flags, (trans, rot, scale) in skeleton["bones"]:
        step = flags & 0xFF
        if step:
            top = saved[-step]
            del saved[-step:]
        saved.append(top.copy())
        p = np.array(pivot, float)
        offset = p + (lerp_track(trans, t, 3) if trans else 0)
        m = np.eye(4)
        if rot:
            m[:3, :3] = rows(quat_track(rot, t))
        m[:3, 3] = offset
        top = top @ m
        if scale:
            top = top @ np.diag(list(lerp_track(scale, t, 3)) + [1.0])
        back = np.eye(4)
        back[:3, 3] = -p
        top = top @ back
        slots.append(top[:3, :].copy())
    return slots


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    rng = random.Random(20261214)
    lines = []

    # Key search: sorted times with runs of equal keys, and times around and on them.
    for _ in range(300):
        n = rng.randint(1, 9)
        times = sorted(rng.choice([rng.randint(-50, 50), 2 ** 31 - 1 - rng.randint(0, 3)]) for _ in range(n))
        for t in (times[0] - 1, times[-1], times[-1] + 1, rng.choice(times), rng.randint(-60, 60)):
            line = "%d %s %d" % (n, " ".join(map(str, times)), t)
            if n >= 2:
                index, fraction = key_find(times, t)
                lines.append("key %s %d %.9g" % (line, index, fraction))
            lines.append("step %s %d" % (line, key_step(times, t)))

    # Quaternions: random unit pairs, some on opposite hemispheres, and the two signs of one.
    for _ in range(200):
        a = Rotation.random(random_state=rng.randint(0, 2 ** 31)).as_quat()
        b = Rotation.random(random_state=rng.randint(0, 2 ** 31)).as_quat()
        if rng.random() < 0.3:
            b = -a
        t = rng.choice([0.0, 0.5, 1.0, rng.random()])
        out = nlerp(a, b, t)
        lines.append("nlerp %s %.9g %s" % (" ".join("%.9g" % v for v in np.concatenate([a, b])), t,
                                           " ".join("%.9g" % v for v in out)))
    for _ in range(100):
        q = Rotation.random(random_state=rng.randint(0, 2 ** 31)).as_quat()
        lines.append("rows %s %s" % (" ".join("%.9g" % v for v in q),
                                     " ".join("%.9g" % v for v in rows(q).flatten())))

    # The arm at set times of its sequences.
    _, skeleton = modelwriter.arm_model()
    for sequence in skeleton["sequences"]:
        if sequence["end"] == sequence["start"]:
            continue
        for time in (0, 12500, 25000, 50000, 62500, 87500):
            t = sequence["start"] + time
            if t >= sequence["end"]:
                continue
            for slot, m in enumerate(pose(skeleton, t)):
                lines.append("pose %d %d %d %s" % (sequence["id"], time, slot,
                                                   " ".join("%.9g" % v for v in m.flatten())))

    os.makedirs(os.path.dirname(os.path.abspath(argv[1])), exist_ok=True)
    with open(argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
