#!/usr/bin/env python3
"""Checks the pictures of the player's first path (tools/run's build/run/NN-NAME.png) by
reading them, independently of the client's code:

- the texts each screen must show are read back from the picture by OCR (tesseract,
  English), each text's region upscaled and its colours turned into dark ink on white
  first: the strings come from the realm's string files (tests/realm/strings_en.txt, by
  text id), or are what the walk typed;
- from the texts the program reported drawn beside the picture (NN-NAME.texts, one line
  a text: its box, its frame's rectangle and its viewport in pixels, see
  src/vd/ui/uilocal.h): no text is cut by its viewport, none is taller than the frame
  that draws it (a button's label taller than its button), and no two texts overlap.

  shotcheck.py [--strings FILE] [--self-test] DIR
      checks every picture of DIR whose screen it knows (below), prints one line a
      picture, "pass" or the faults, and ends with exit status 0 when all passed.
      --self-test first checks the checker on pictures of its own: texts drawn by Pillow
      read back, a covered one missed, overlapping and cut boxes found.

Screens by picture name (the NN- prefix dropped): what each must show. A number is a text
id of the string file, whose placeholders %numN% stand for any one digit; a string is a
literal; a tuple, any one of its items. Digits are compared as digits, not which.
"""

import argparse
import collections
import difflib
import io
import os
import re
import subprocess
import sys
import tempfile

import numpy
from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
STRINGS = os.path.join(HERE, "strings_en.txt")

SCREENS = {
    # The login screen: its field labels and links, the account filled in.
    "login": [171, 172, 173, 174, 177, "create@realm.example"],
    # Character select: the title, the count, the sort label and the buttons.
    "select": [452, 41843, 36213, 450, 449, 448, 447, 451, "Aldric"],
    # The creation wizard's first page: Next.
    "create": [28],
    # The name page: the typed name and Create.
    "name": ["Ysolde Vane", 447],
    # The loading screen: the count of files left, or its connecting status once the
    # map's files are all there (the second play of the walk with faults).
    "loading": [("files left", 680)],
    # The map, and the map after a walk: no text of their own.
    "map": [],
    "walked": [],
    # The exit question and its three buttons.
    "exit": [1145, 25, 58772, 26],
    # Back at select after the lost connection: its message and OK.
    "dropped": [1257, 35],
}

SCALE = 4               # the interface's small fonts read poorly at their size
SIMILAR = 0.8           # the share of characters OCR must read as they are
SLACK = 1.0             # pixels of rounding in the reported boxes
LOCAL_BACKGROUND = 9    # pixels across the neighbourhood a stroke's background is taken from


def load_strings(path):
    """The string file's texts by id (the last line of an id wins)."""
    texts = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 4 and fields[0].isdigit():
                texts[int(fields[0])] = fields[3]
    return texts


def expected_forms(item, strings):
    """The readings a required item may have: a literal as it is; a text id's string with
    its numbers (%numN%) as any digit; a tuple, any of its items."""
    if isinstance(item, tuple):
        return [form for each in item for form in expected_forms(each, strings)]
    if isinstance(item, str):
        return [item]
    text = strings.get(item)
    if text is None:
        raise ValueError("text id %d is not in the string file" % item)
    return [re.sub(r"%num\d%", "0", text)]


def normalise(text):
    """Spaces and case ignored, every digit the same."""
    return re.sub(r"[0-9]", "#", re.sub(r"\s+", "", text).lower())


def similarity(expected, read):
    """How well the OCR'd text holds the expected one: the best ratio of any stretch of
    the reading as long as the expected text (spaces and case ignored)."""
    e, r = normalise(expected), normalise(read)
    if not e:
        return 1.0
    if len(r) <= len(e):
        return difflib.SequenceMatcher(None, e, r).ratio()
    best = 0.0
    for start in range(0, len(r) - len(e) + 1):
        for length in (len(e) - 1, len(e), len(e) + 1):
            best = max(best, difflib.SequenceMatcher(None, e, r[start:start + length]).ratio())
    return best


def ink(region, gain, local=False):
    """The region as dark ink on white: each pixel by its distance from the region's most
    common colour (its background), so that any text colour on any fill reads. local:
    from the colour around it instead (its neighbourhood's median, wider than a stroke),
    for text that runs over more than one fill, a dialog's line across the scene's
    character."""
    scaled = region.resize((region.width * SCALE, region.height * SCALE), Image.BICUBIC)
    big = numpy.asarray(scaled, dtype=numpy.int32)
    if local:
        background = numpy.asarray(region.filter(ImageFilter.MedianFilter(LOCAL_BACKGROUND)).resize(
            scaled.size, Image.BICUBIC), dtype=numpy.int32)
    else:
        pixels = numpy.asarray(region, dtype=numpy.int32).reshape(-1, 3)
        colours, counts = numpy.unique(pixels, axis=0, return_counts=True)
        background = colours[counts.argmax()]
    distance = numpy.abs(big - background).max(axis=2)
    out = (255 - numpy.minimum(255, distance * gain)).astype(numpy.uint8)
    return Image.fromarray(numpy.pad(out, 20, constant_values=255), "L")


# One thread a reading: tesseract's OpenMP threads spin for a core each, and on a machine
# busy with other builds a small picture then takes minutes instead of a fraction of a second.
TESSERACT_ENV = dict(os.environ, OMP_THREAD_LIMIT="1")


def tesseract(image, psm):
    data = io.BytesIO()
    image.save(data, "PNG")
    done = subprocess.run(["tesseract", "stdin", "stdout", "--psm", str(psm), "-l", "eng"], input=data.getvalue(),
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60, check=False,
                          env=TESSERACT_ENV)
    return done.stdout.decode("utf-8", "replace").strip()


class Reader:
    """OCR of one picture, region by region, cached; readings tried in turn until one
    reads the expected text."""
    # (ink gain, page segmentation): a line, then a single word (a short label whose
    # letters a line reading runs together), then a block.
    # Last, a line and a block against the colour around each stroke.
    VARIANTS = ((3, 7), (5, 7), (2, 7), (3, 8), (5, 8), (3, 6), (3, 7, True), (3, 6, True))

    def __init__(self, image):
        self.image = image.convert("RGB")
        self.cache = {}

    def read(self, box, variant):
        key = (box, variant)
        if key not in self.cache:
            x0, y0, x1, y1 = box
            region = self.image.crop((max(0, int(x0) - 1), max(0, int(y0) - 1),
                                      min(self.image.width, int(x1 + 0.999) + 1),
                                      min(self.image.height, int(y1 + 0.999) + 1)))
            gain, psm, *local = self.VARIANTS[variant]
            self.cache[key] = tesseract(ink(region, gain, *local), psm) if region.width > 1 and region.height > 1 \
                else ""
        return self.cache[key]

    def whole(self):
        """The whole picture, upscaled, as sparse text: for texts no box was reported for."""
        if "whole" not in self.cache:
            self.cache["whole"] = tesseract(ink(self.image, 3), 11)
        return self.cache["whole"]

    def find(self, forms, boxes):
        """The best reading of any form in the regions (else the whole picture): (score,
        what was read)."""
        best = (0.0, "")
        for variant in range(len(self.VARIANTS)):
            for box in boxes:
                read = self.read(box, variant)
                score = max(similarity(form, read) for form in forms)
                if score > best[0]:
                    best = (score, read)
            if best[0] >= SIMILAR:
                return best
        read = self.whole()
        score = max(max(similarity(form, line) for line in read.splitlines() or [""]) for form in forms)
        return max(best, (score, read.replace("\n", " | ")))


TextBox = collections.namedtuple("TextBox", "box frame clip text")


def load_texts(path):
    """The texts a picture's .texts file reports; None without the file."""
    if not os.path.exists(path):
        return None
    texts = []
    with open(path, encoding="ascii", errors="replace") as lines:
        for line in lines:
            words = line.split(" ", 13)
            if len(words) < 13 or words[0] != "text":
                continue
            numbers = [float(w) for w in words[1:13]]
            quoted = words[13].strip() if len(words) > 13 else '""'
            text = re.sub(r"\\u([0-9A-F]{4})", lambda m: chr(int(m.group(1), 16)), quoted[1:-1])
            texts.append(TextBox(tuple(numbers[0:4]), tuple(numbers[4:8]), tuple(numbers[8:12]), text))
    return texts


def box_faults(texts):
    """Texts cut by their viewport, taller than their frame, or overlapping another."""
    faults = []
    for i, a in enumerate(texts):
        x0, y0, x1, y1 = a.box
        cx0, cy0, cx1, cy1 = a.clip
        if x0 < cx0 - SLACK or y0 < cy0 - SLACK or x1 > cx1 + SLACK or y1 > cy1 + SLACK:
            faults.append("%r is cut by its viewport" % a.text)
        if (y1 - y0) > (a.frame[3] - a.frame[1]) + SLACK:
            faults.append("%r is taller than its frame" % a.text)
        for b in texts[i + 1:]:
            if (x0 < b.box[2] - SLACK and b.box[0] < x1 - SLACK and y0 < b.box[3] - SLACK
                    and b.box[1] < y1 - SLACK):
                faults.append("%r overlaps %r" % (a.text, b.text))
    return faults


def check(png, required, strings):
    """The faults of one picture (an empty list when it passes)."""
    texts = load_texts(os.path.splitext(png)[0] + ".texts")
    faults = box_faults(texts) if texts else []
    reader = Reader(Image.open(png))
    boxes = [t.box for t in texts] if texts else []
    for item in required:
        forms = expected_forms(item, strings)
        score, read = reader.find(forms, boxes)
        if score < SIMILAR:
            faults.append("%r not read (best %.2f: %r)" % (forms[0] if len(forms) == 1 else forms[0] + "...", score,
                                                           read[:60]))
    return faults


def screen_of(name):
    match = re.fullmatch(r"\d+-([a-z]+)", name)
    return match.group(1) if match else None


def check_dir(folder, strings):
    ok = True
    for name in sorted(os.listdir(folder)):
        base, extension = os.path.splitext(name)
        screen = screen_of(base)
        if extension != ".png" or screen is None:
            continue
        if screen not in SCREENS:
            if screen != "splash":
                print("%s: no texts known for this screen" % name)
            continue
        faults = check(os.path.join(folder, name), SCREENS[screen], strings)
        print("%s: %s" % (name, "pass" if not faults else "; ".join(faults)), flush=True)
        ok = ok and not faults
    return ok


def self_test():
    """The checker on pictures of its own: what must pass passes, what must fail fails."""
    font = None
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",):
        if os.path.exists(path):
            font = ImageFont.truetype(path, 12)
    if font is None:
        print("self-test: no DejaVu font (fonts-dejavu-core)")
        return False
    with tempfile.TemporaryDirectory() as folder:
        image = Image.new("RGB", (400, 120), (20, 24, 35))
        draw = ImageDraw.Draw(image)
        draw.rectangle((200, 60, 320, 94), fill=(120, 190, 200))
        draw.text((20, 20), "Choose a Character", font=font, fill=(255, 255, 255))
        draw.text((230, 70), "Cancel", font=font, fill=(255, 255, 255))
        # A text half under a bar: its lower part covered, what is left does not read.
        draw.text((20, 80), "Hidden Words", font=font, fill=(255, 255, 255))
        draw.rectangle((10, 86, 190, 110), fill=(20, 24, 35))
        png = os.path.join(folder, "01-test.png")
        image.save(png)
        reader = Reader(Image.open(png))
        good = [(20, 20, 140, 34), (230, 70, 280, 84)]
        results = [reader.find(["Choose a Character"], good)[0] >= SIMILAR,
                   reader.find(["Cancel"], good)[0] >= SIMILAR,
                   reader.find(["Hidden Words"], [(20, 80, 110, 94)])[0] < SIMILAR]
        boxes = [TextBox((10, 10, 50, 22), (10, 10, 60, 22), (0, 0, 400, 120), "a"),
                 TextBox((40, 12, 90, 24), (40, 12, 90, 24), (0, 0, 400, 120), "b"),
                 TextBox((200, 10, 260, 30), (200, 15, 260, 25), (0, 0, 400, 120), "tall"),
                 TextBox((300, 10, 350, 22), (300, 10, 350, 22), (310, 0, 400, 120), "cut")]
        faults = " | ".join(box_faults(boxes))
        results += ["'a' overlaps 'b'" in faults, "'tall' is taller" in faults, "'cut' is cut" in faults,
                    not box_faults(boxes[2:3][:0] + [boxes[0]])]
    names = ["a text on its background", "a label on a button", "a covered text",
             "overlapping boxes", "a label taller than its frame", "a cut text", "a lone box"]
    for name, result in zip(names, results):
        if not result:
            print("self-test: %s: wrong" % name)
    return all(results)


def main():
    parser = argparse.ArgumentParser(description="Reads the first path's pictures.")
    parser.add_argument("folder", nargs="?")
    parser.add_argument("--strings", default=STRINGS)
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    ok = True
    if args.self_test:
        ok = self_test()
        print("self-test: %s" % ("pass" if ok else "fail"), flush=True)
    if args.folder:
        ok = check_dir(args.folder, load_strings(args.strings)) and ok
    elif not args.self_test:
        parser.error("a folder of pictures, or --self-test")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
