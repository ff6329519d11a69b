#!/usr/bin/env python3
"""Checks a picture of the score history chart of two teams. No stored picture is
compared: the chart is placed from its own numbers and the samples the test used.

The chart, in units with y growing upwards from its bottom edge, draws:
  - a background of 0xC0000000 over whatever lies behind it (a known backdrop);
  - three dashed grey (0x808080) guide lines one unit high at a quarter, half and three
    quarters of the plot above its foot (12 units), dashes 4 units on, 4 off;
  - the axis band from 7 to 15 units: a white line across near 10 units and a white
    mark every 32 units rising above it;
  - per team a ribbon 3 units wide in the team's colour at alpha 0xC0 through its
    samples, sample k at x = k * 32 / 15, value v at y = 12 + v / 255 * (height - 12).

  scorechartshot.py [--self-test] PNG --scale PIXELS_PER_UNIT --chart X0 Y0 X1 Y1
                    --backdrop RRGGBB --team RRGGBB V0 V1 ... --team RRGGBB V0 V1 ...
      the chart's rectangle in pixels from the picture's top left; prints "pass" or
      "fail: REASON", exit status 0 or 1; arguments may come from a file named with
      @FILE. --self-test first checks the checker on pictures of its own: one as it must
      be and one per fault (flat ribbons, swapped colours, solid guide lines, no axis band,
      no background).
"""

import argparse
import sys

import numpy as np
from PIL import Image, ImageDraw

SPACING = 32.0 / 15.0
BASE = 12.0
MAX_VALUE = 255.0
HALF_WIDTH = 1.5
BACKGROUND_ALPHA = 0xC0 / 255.0
SERIES_ALPHA = 0xC0 / 255.0
DASH = np.array([0x80, 0x80, 0x80], float)
DASH_PERIOD = 8.0
MARK = 32.0
BAND_LINE_Y = 10.2          # the centre of the band's white row
BAND_MARK_Y = 12.5          # on the marks, above the line
TOLERANCE = 14              # per channel, for flat areas
RIBBON_TOLERANCE = 40       # per channel: a ribbon's edges blend with what lies below
SHARE = 0.95


def rgb(text):
    value = int(text, 16)
    return np.array([(value >> 16) & 255, (value >> 8) & 255, value & 255], float)


class Chart:
    """The chart's places in pixels and its expected colours."""

    def __init__(self, pixels, args):
        self.pixels = pixels
        self.scale = args.scale
        self.x0, self.y0, self.x1, self.y1 = args.chart
        self.width = (self.x1 - self.x0) / self.scale
        self.height = (self.y1 - self.y0) / self.scale
        self.background = rgb(args.backdrop) * (1 - BACKGROUND_ALPHA)
        self.teams = [(rgb(team[0]), np.array([float(v) for v in team[1:]])) for team in args.team]

    def column(self, x):
        return int(np.floor(self.x0 + x * self.scale))

    def row(self, y):
        return int(np.floor(self.y1 - y * self.scale))

    def at(self, x, y):
        return self.pixels[self.row(y), self.column(x)]

    def value_y(self, values):
        return BASE + np.minimum(values, MAX_VALUE) / MAX_VALUE * (self.height - BASE)

    def ribbon_y(self, samples, x):
        """The ribbon's centre at x, or None past its last sample."""
        last = (len(samples) - 1) * SPACING
        if x < 0 or x > last:
            return None
        return float(np.interp(x, np.arange(len(samples)) * SPACING, self.value_y(samples)))

    def near_ribbon(self, x, y, margin):
        for _, samples in self.teams:
            ry = self.ribbon_y(samples, x)
            if ry is not None and abs(ry - y) < margin:
                return True
            if ry is None and x <= (len(samples) - 1) * SPACING + margin and abs(self.value_y(samples[-1:])[0] - y) < margin:
                return True
        return False

    def dash_heights(self):
        plot = self.height - BASE
        return [BASE + q * plot for q in (0.25, 0.5, 0.75)]


def close(pixel, colour, tolerance):
    return bool(np.all(np.abs(pixel - colour) <= tolerance))


def check_background(chart):
    xs = np.arange(2, chart.width - 2, 3.0)
    ys = np.arange(18, chart.height - 2, 3.0)
    total = good = 0
    for y in ys:
        if any(abs(y - d) < 2 for d in chart.dash_heights()):
            continue
        for x in xs:
            if chart.near_ribbon(x, y, 6):
                continue
            total += 1
            good += close(chart.at(x, y), chart.background, TOLERANCE)
    if not total or good < SHARE * total:
        return "the chart's background is not 0xC0000000 over the backdrop (%d of %d)" % (good, total)
    return None


def check_dashes(chart):
    for d in chart.dash_heights():
        best = None
        for dy in (-1, 0, 1):
            y = d + dy / chart.scale
            xs = [x for x in np.arange(0.5, chart.width - 1, 1.0 / chart.scale) if not chart.near_ribbon(x, y, 5)]
            grey = [close(chart.at(x, y), DASH, 30) for x in xs]
            # A dash's end pixels may be filtered half-way: only clear pixels count below.
            clear = [g or close(chart.at(x, y), chart.background, TOLERANCE) for g, x in zip(grey, xs)]
            if best is None or sum(grey) > sum(best[1]):
                best = (xs, grey, clear)
        xs, grey, clear = best
        if not xs:
            return "the guide line at %.1f is hidden" % d
        share = sum(grey) / float(len(grey))
        if not 0.35 <= share <= 0.65:
            return "the guide line at %.1f is not dashed half on (%.2f grey)" % (d, share)
        step = int(round(DASH_PERIOD / 2 * chart.scale))
        cls = {chart.column(x): g for x, g, c in zip(xs, grey, clear) if c}
        half = [cls[c] != cls[c + step] for c in cls if c + step in cls]
        whole = [cls[c] == cls[c + 2 * step] for c in cls if c + 2 * step in cls]
        if sum(half) < 0.8 * len(half) or sum(whole) < 0.8 * len(whole):
            return "the guide line at %.1f does not repeat every %g units" % (d, DASH_PERIOD)
    return None


def check_band(chart):
    # The band's texels may be filtered across two pixels: a mark is clearly lighter
    # than the background rather than fully white.
    def bright(pixel):
        return min(pixel - chart.background) > 40

    xs = np.arange(0.5, chart.width - 1, 1.0 / chart.scale)
    line = max(sum(bright(chart.at(x, BAND_LINE_Y + dy / chart.scale)) for x in xs) for dy in (-1, 0, 1))
    if line < 0.9 * len(xs):
        return "the axis band has no white line across (%d of %d)" % (line, len(xs))
    for k in range(int((chart.width - 2) // MARK) + 1):
        x = k * MARK
        near = [bright(chart.at(x + dx / chart.scale, BAND_MARK_Y)) for dx in range(-1, 3)
                if 0 <= x + dx / chart.scale < chart.width]
        if not any(near):
            return "no axis mark at %g units" % x
        if x + MARK / 2 < chart.width and bright(chart.at(x + MARK / 2, BAND_MARK_Y)):
            return "an axis mark between %g and %g units" % (x, x + MARK)
    return None


def check_ribbons(chart):
    for index, (colour, samples) in enumerate(chart.teams):
        expected = colour * SERIES_ALPHA + chart.background * (1 - SERIES_ALPHA)
        others = [s for i, (_, s) in enumerate(chart.teams) if i != index]
        total = good = 0
        reach = int(np.ceil(8 * chart.scale))
        for k in range(1, len(samples) - 1):
            x = k * SPACING
            if x > chart.width - 2:
                break
            y = chart.value_y(samples[k:k + 1])[0]
            if any(abs(chart.value_y(o[k:k + 1])[0] - y) < 8 for o in others if k < len(o)):
                continue
            total += 1
            # Where the ribbon crosses the sample's pixel column, give or take a pixel
            # either way for the device's placement of pixel centres and for coverage
            # counted in whole pixels.
            column = chart.column(x)
            ends = [chart.ribbon_y(samples, (column + 0.5 + dx - chart.x0) / chart.scale) for dx in (-1, 1)]
            ends = [chart.y1 - e * chart.scale for e in ends if e is not None]
            row = chart.row(y)
            rows = [r for r in range(row - reach, row + reach + 1)
                    if 0 <= r < chart.pixels.shape[0] and close(chart.pixels[r, column], expected, RIBBON_TOLERANCE)]
            if rows and min(ends) - 1 <= np.mean(rows) + 0.5 <= max(ends) + 1:
                good += 1
        if not total or good < SHARE * total:
            return "team %d's ribbon is not in its colour at its samples (%d of %d)" % (index + 1, good, total)
        # Nothing of the team's colour past its last sample.
        for x in np.arange((len(samples) - 1) * SPACING + 4, chart.width - 1, 1.0 / chart.scale):
            column = chart.column(x)
            top, bottom = chart.row(chart.height - 1), chart.row(1)
            if any(close(chart.pixels[r, column], expected, RIBBON_TOLERANCE) for r in range(top, bottom)):
                return "team %d's ribbon runs past its last sample (at %.1f units)" % (index + 1, x)
    return None


def check(image, args):
    """None when the picture is right, else the reason."""
    x0, y0, x1, y1 = args.chart
    if x1 - x0 < 64 or y1 - y0 < 64 or x0 < 0 or y0 < 0 or x1 > image.width or y1 > image.height:
        return "the chart %s is no area of the picture" % (args.chart,)
    if len(args.team or []) != 2 or any(len(t) < 3 for t in args.team):
        return "two teams with samples are needed"
    chart = Chart(np.asarray(image.convert("RGB"), float), args)
    for part in (check_background, check_dashes, check_band, check_ribbons):
        fault = part(chart)
        if fault:
            return fault
    return None


def parse(argv):
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.convert_arg_line_to_args = lambda line: line.split()
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png", nargs="?")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--chart", type=float, nargs=4)
    parser.add_argument("--backdrop", default="406080")
    parser.add_argument("--team", nargs="+", action="append")
    return parser.parse_args(argv)


def synthetic(fault=None):
    """A picture drawn as the chart should be (or with one fault), with its arguments."""
    one = [20 + k for k in range(200)]
    two = [10 if k < 120 else 10 + 3 * (k - 120) for k in range(200)]
    colours = ["0000FF", "FF0000"]
    argv = ["-", "--chart", "100", "100", "612", "356", "--backdrop", "406080"]
    for colour, samples in zip(colours, (one, two)):
        argv += ["--team", colour] + [str(v) for v in samples]
    args = parse(argv)
    image = Image.new("RGB", (700, 420), (0x40, 0x60, 0x80))
    chart = Chart(np.zeros((420, 700, 3)), args)
    draw = ImageDraw.Draw(image)
    if fault != "background":
        draw.rectangle((100, 100, 611, 355), fill=tuple(int(round(v)) for v in chart.background))
    for d in chart.dash_heights():
        row = chart.row(d)
        for x in range(0, 512):
            if fault == "solid" or x % 8 < 4:
                draw.point((100 + x, row), fill=(128, 128, 128))
    if fault != "band":
        draw.line((100, chart.row(BAND_LINE_Y), 611, chart.row(BAND_LINE_Y)), fill=(255, 255, 255))
        for x in range(0, 512, 32):
            draw.line((100 + x, chart.row(14), 100 + x, chart.row(8)), fill=(255, 255, 255))
    if fault == "swapped":
        colours = colours[::-1]
    for colour, samples in zip(colours, (one, two)):
        team = rgb(colour) * SERIES_ALPHA + chart.background * (1 - SERIES_ALPHA)
        if fault == "flat":
            samples = [samples[0]] * len(samples)
        points = [(100 + k * SPACING, 356 - chart.value_y(np.array([v], float))[0]) for k, v in enumerate(samples)]
        draw.line(points, fill=tuple(int(round(v)) for v in team), width=3)
    return image, args


def self_test():
    image, args = synthetic()
    fault = check(image, args)
    if fault:
        return "a right picture failed: %s" % fault
    for fault in ("flat", "swapped", "solid", "band", "background"):
        image, args = synthetic(fault)
        if not check(image, args):
            return "a picture with %s passed" % fault
    return None


def main(argv):
    args = parse(argv)
    if args.self_test:
        fault = self_test()
        if fault:
            print("fail: self-test: " + fault)
            return 1
        if not args.png:
            print("pass")
            return 0
    fault = check(Image.open(args.png).convert("RGB"), args)
    print("fail: " + fault if fault else "pass")
    return 1 if fault else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
