#!/usr/bin/env python3
"""Writes curve_cases.inc: random spline curves and the values numpy gives for them.

Linear curves go through numpy's own interpolation; cubic ones through the
Catmull-Rom basis matrix, with the end points repeated. Times before the first point
give the first value, times past the last the last value. Run it again (seeded) after
changing the cases:  python3 curve_oracle.py > curve_cases.inc
"""
import numpy as np

CATMULL_ROM = 0.5 * np.array([[0, 2, 0, 0],
                              [-1, 0, 1, 0],
                              [2, -5, 4, -1],
                              [-1, 3, -3, 1]], dtype=np.float64)


def cubic(times, values, t):
    n = len(times)
    if n == 1 or t > times[-1]:
        return values[-1]
    k = int(np.searchsorted(times, t, side="left"))
    s = max(k - 1, 0)
    if t < times[s]:
        return values[s]
    f = (t - times[s]) / (times[s + 1] - times[s])
    p = np.array([values[max(s - 1, 0)], values[s], values[s + 1], values[min(s + 2, n - 1)]])
    return float(np.array([1, f, f * f, f * f * f]) @ CATMULL_ROM @ p)


def main():
    rng = np.random.default_rng(162)
    curves = []
    for _ in range(12):
        n = int(rng.integers(1, 8))
        times = np.sort(rng.choice(np.arange(1, 400), size=n, replace=False)) / 200.0 - 0.2
        values = rng.uniform(-50, 150, size=n).round(3)
        # The client's points are floats: the oracle works on the same numbers.
        times = times.astype(np.float32).astype(np.float64)
        values = values.astype(np.float32).astype(np.float64)
        curves.append((times, values))
    print("// Written by curve_oracle.py (numpy); do not edit.")
    print("const AtCurvePoint CURVE_POINTS[] = {")
    starts = []
    at = 0
    for times, values in curves:
        starts.append((at, len(times)))
        at += len(times)
        print("    " + " ".join("{ %.9gf, %.9gf }," % (t, v) for t, v in zip(times, values)))
    print("};")
    print("const CurveSpan CURVES[] = {")
    for first, count in starts:
        print("    { %d, %d }," % (first, count))
    print("};")
    print("const CurveCase CURVE_CASES[] = {")
    for index, (times, values) in enumerate(curves):
        samples = np.concatenate([rng.uniform(times[0] - 0.3, times[-1] + 0.3, size=10), times])
        for t in samples:
            t = float(np.float32(t))
            linear = float(np.interp(t, times, values))
            print("    { %d, %.9gf, false, %.9g }," % (index, t, linear))
            print("    { %d, %.9gf, true, %.9g }," % (index, t, cubic(times, values, t)))
    print("};")


if __name__ == "__main__":
    main()
