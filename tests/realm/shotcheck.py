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
  that draws it (a button's label taller than its button), and no two texts overlap;
- each button's label (BUTTONS) lies inside its button's art, clear of the art's
  border, and the art is drawn: the button's inside differs from what surrounds it, and
  so do strips inside its top and bottom edges from the rows just beyond them;
- the texts the art itself carries (ART_TEXTS: the login screen's logo, the game's name
  that tests/realm/gen_art.py draws) read back in the art's place;
- no placeholder magenta where art must be (UNMARKED: the inventory's cells and items),
  and a picture standing out from its panel where one must be (FIGURED: the guild's cape).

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
import concurrent.futures
import difflib
import io
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_forms  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STRINGS = os.path.join(HERE, "strings_en.txt")

SCREENS = {
    # The login screen: its field labels and links, the account filled in, the buttons.
    "login": [171, 172, 173, 174, 177, "create@realm.example", 50513, 1345],
    # Character select: the title, the count, the sort label, the buttons and the
    # selected character's panel (its name, kind and level).
    "select": [452, 41843, 36213, 450, 449, 448, 447, 451, "Aldric", 456, 458],
    # The creation wizard's first page: Next.
    "create": [28],
    # The appearance page (its pick grids of dolls): its title and Next.
    "appearance": [360, 28],
    # The name page: the typed name and Create.
    "name": ["Ysolde Vane", 447],
    # The loading screen: the count of files left, or its connecting status once the
    # map's files are all there (the second play of the walk with faults).
    "loading": [("files left", 680)],
    # The map: the district chooser's current district whole in its corner (the map's
    # arrival label is checked by its report, REPORTED). The map after a walk: no text of
    # its own.
    "map": ["North (English) - District 1"],
    "walked": [],
    # A mannequin the realm placed ahead of the walked character: no text of its own.
    "mannequin": [],
    # The realm's monster selected: its name in the Target panel.
    "target": [99990],
    # The exit question and its three buttons.
    "exit": [1145, 25, 58772, 26],
    # The start menu open over the map: the items every map shows (exit, options, help,
    # guild, friends, map, world map, quest log, skills, all bags, inventory, attributes).
    "startmenu": [846, 854, 69098, 848, 847, 851, 850, 856, 35893, 843, 849, 844],
    # The mission's clock card (the server's text over the game's running time, whose
    # digits change from run to run) and the progress card's caption over its bar.
    "mission": ["Hold the relic", "00:00", "Shrines held"],
    # Back at select after the lost connection: its message and OK.
    "dropped": [1257, 35],
    # A scene over the map: the skip button in the lower bar.
    "cinematic": [755],
    # The pointer over the other player: its name tag at its feet.
    "tags": ["Other Player"],
    # A line said in chat and the realm's chat peer's answer to it.
    "chat": ["Other Player: heard hello from the path"],
    # The peer's whispered answer in the chat log (text 1645 over the sender and the text).
    "whisper": ["Other Player whispers: heard psst from the field"],
    # The quest log on the realm's quests: its title, the area's group, both quests, the
    # map's missions, the active quest's steps and giver line, and Abandon.
    "questlog": [1116, "Quests of Harrow Vale", 95201, 95202, 1122, "Speak with the warden",
                 "Bring the supplies to the east gate", "From Warden Hale", 1117],
    # A stroke drawn on the compass: no text of its own.
    "compass": [],
    # The skill bar with the realm's skills, one recharging, and an effect in the Effects
    # panel: icons and clocks, no text of their own; the district chooser still reads.
    "skills": ["North (English) - District 1"],
    # The party window: the peer in the roster, the leave button (1212), and the peer's
    # party's invitation over Accept (1219) and Decline (1220).
    "party": ["Other Player", 1212, 1219, 1220],
    # The party window after Leave: the title counting the player alone.
    "partyleft": [52068],
    # The party search window: its title and leader's line, the advertising row, the two
    # categories with the realm's advertisements, the buttons for the selected one.
    "partysearch": [52266, 52135, 53637, 57316, 57784, 57785, "Looking for two (open)", "Swamp run (open)",
                    39926, 40, 47766, 47769],
    # The guild window joined by invitation: its guild line, its page tabs, the roster's
    # category headers with their counts, the members and their online state.
    "guild": ["Realm Wardens (WARD)", 535, "Members (2 of 2 online)", "Ayla Stone", "Bran", 494, "Cora"],
    # The guild window of a player without a guild: the peer guild's invitation to join,
    # selected in its list, with Accept and Decline.
    "guildinvite": [27727, "Realm Wardens (WARD)", 528, 529],
    # The realm merchant's goods in the vendor window: its name in the title, the goods'
    # names (but "Lantern", whose small "rn" reads as "m"), the help line, the amount's
    # label, the gold's label and the buttons; then the same after a ration is bought.
    "vendor": ["Trader Osk", "Iron Ration", "War Horn", 965, 1044, 1043, 964, 967],
    "bought": ["Trader Osk", "Iron Ration", "War Horn", 965, 1044, 1043, 964, 967],
    # The guild's cape at the merchant: the help line, the colour buttons, the pattern's
    # label between its arrows and the buttons.
    "tabard": [1027, 1029, 1030, 1031, 1028, 35, 34, 967],
    # The merchant's heroes: the help line, both heroes with their professions, the owned
    # one's tag, the selected one's description, Unlock and Done.
    "heroes": [54517, "Maren (Sentinel)", "Tobin (Tracker)", 1076, 67205, 35046, 967],
    # The merchant's item unlocks: the help line, Unlock and Done (the type buttons are
    # pictures: the first checked, the mouse's one lit), the pressed type's list: its group
    # header and an item under it.
    "itemunlock": [1073, 1072, 967, "Any profession", "Iron Ration"],
    # The realm's skill capture offer: the dialog's title and its two buttons.
    "skilllist": [860, 863, 864],
    # The realm's figure speaking in the NPC dialog: its words and the two replies.
    "notices": ["Well met, traveller. The road north is closed.", "Ask about the road", "Farewell"],
    # The world map opened on world 0 around the player: its title's hint and Close.
    "worldmap": [698, 40],
    # Its travel dialog on map 148's tag: the map's name, Travel and Cancel.
    "travel": ["Brindle Cross", 687, 24],
    # The feat board of feat 3: its title (the figure's name), its tabs, the first tab's
    # header and the realm's entries.
    "feats": ["Warden Ilse", 31715, 31843, 58890, 32232, "Entry 1", "Entry 2"],
    # The realm's album used from the inventory, on its contents: the headings' book name,
    # the first and the last page's titles.
    "album": ["Book", "The Harbour", "Brindle Market", "The Long Bridge"],
    # The album turned to its first page: the book's name over the page's picture with
    # the book's extra button below it, the page's title and the start of its text.
    "albumpage": ["Book", "The Harbour", "The tide was out when I drew this", 31437],
    # The realm's single document: the letter's first and last lines on its sheet.
    "document": ["To the keeper of the north road inn:", "Halvard, Reeve of the Northern March"],
    # The realm's scroll unrolled on the page put in: the page's title and its take-out
    # button.
    "scroll": ["Drovers' Road", 69950],
    # The realm's page collection: its dialog's title, the book item's name.
    "collection": ["Book"],
    # The help guide opened by the chat command: its headings and the search button.
    "help": ["General Help", "Help For You", "Search"],
    # The inventory window: its title with the character's name, the equipment pane's
    # Configure button.
    "inventory": ["Inventory (Ysolde Vane)", 1160],
    # The realm's faults in the map (the walk with faults): the lost connection's question
    # with its Yes and No (the countdown over); back in the map, the peer's line with
    # markup shown as written and its filtered word censored; his withdrawn offer in the
    # trade view, then what he gave once the trade went through.
    "reconnect": [47342, 25, 26],
    "markup": ["Other Player: <b>bold</b> <c=#FF0000>plain</c> and -----"],
    "withdrawn": ["Other Player changed the offer (0 items).", 1107],
    "traded": ["Other Player gave you: Amber Ring."],
    # The skill template load dialog from the deck builder's storage menu: its title, the
    # two builds the walk saved and its buttons; "Arena 2" selected, its summary's code
    # button.
    "templates": [50526, "Arena 2", "Arena 10", 50491, 59046, 24, 59953],
    # The battle guide of a tournament outpost: its title, the realm's three battles with
    # their descriptions, the team battle chosen with its name typed, its buttons.
    "battleguide": [61770, 59785, 59786, 59805, 59806, 59789, 59790, 59813, "Marsh Wolves", 24, 63140],
    # The fight on a game map: the struck monster's name in the Target panel and at its
    # feet, as the first blow lands and after the second. Slain: the name of what it
    # dropped over the drop (the label and its second line). The drop picked up: the
    # inventory, the pointer over the drop's cell naming it.
    "fight": [99990],
    "struck": [99990],
    "slain": ["Stalker Fang"],
    "pickup": ["Inventory (Ysolde Vane)", "Stalker Fang"],
    # The trade beside the inventory: his offer's line, the own offer's, Cancel and
    # Submit Offer.
    "trade": ["Other Player offers:", 1106, 24, 1107],
    # The hair stylist: its title, the pickers' labels, Apply, Cancel and Random.
    "stylist": [84433, 84434, 84435, 84436, 87740, 24, 34],
    # The mercenary roster: its title, the free slot's line, the chatter, Hire, Dismiss
    # and Cancel.
    "roster": [93655, 93734, 93735, 93650, 93651, 24],
    # The game selection window on the realm's games: its title, header and automatic
    # choice, the selected game's card (its team, the other side, its map) and the buttons.
    "observe": [827, 831, 50512, "Red Lions", 834, "Brindle Cross", 40],
    # The realm's two score entries as boxes under the mission's clock: their captions and
    # names.
    "scores": ["Kills", "Deaths"],
    # Watching the realm's game: the party window titled with the chosen party's name over
    # its switch buttons (no text of their own).
    "observer": ["Ysolde"],
    # The realm merchant's trader that buys scrolls: its name in the title, the backpack's
    # header over the stacks, the gold's label, the two help lines and the buttons.
    "selling": ["Trader Osk", "Backpack", 1043, 1058, 1059, 1057, 1045, 967],
    # The attributes window: its title, its page tabs and the character's name under the doll.
    "attributes": [706, 27539, 27540, 61659, "Ysolde Vane"],
    # The deck builder: its title with the character's name.
    "deckbuilder": ["Skills and Attributes (Ysolde Vane)"],
}
# The attributes window's level and the faction always shown, both professions the realm
# gave, and the labels of the experience bar and of the faction's bar (its points of its
# standing, as the realm tells them at the map entry); the deck builder's label, its first
# two professions' attributes, whose rows the realm fills, and the skill list's header
# with the character's name.
SCREENS["attributes"] += [768, "Realm Standing", "Sentinel/Tracker", 776, "1,200 / 10,000"]
SCREENS["deckbuilder"] += [44161, "Riverlore", "Zephyrcraft", "Skills of Ysolde Vane"]

# Texts each screen's report (NN-NAME.texts) must hold drawn whole, not fading: for a
# text that shows only a while, whose shot must catch it, where OCR cannot read it (the
# map's arrival label, what kind of place it is, in small letters at the screen's middle
# over the character's head).
REPORTED = {
    "map": [819],
    # The peer's line as the chat drew it: the tags as plain characters, the word censored.
    "markup": ["Other Player: <b>bold</b> <c=#FF0000>plain</c> and -----"],
}

# Windows a form places, by screen: (the title the window draws, the form, its control):
# the frame reported drawing that title lies at the control's place, and has the
# control's width where the form gives one (the party window, whose content fills what
# it is given, once spread over the screen's width). Placed on the 1024 x 768 design.
FORM_PLACED = {
    "party": [(52068, "GmView", "Party")],
    "partyleft": [(52068, "GmView", "Party")],
}

# Screens whose window holds a list longer than it shows (the help guide's links for a
# character that has played a while): a row cut by the list's top or bottom edge is what
# a scrolled list shows (see list_cut); every other text must still be whole.
SCROLLED = {"help"}

# The buttons of each screen by their labels (text ids): each label inside its art.
BUTTONS = {
    "login": [173, 50513, 1345],
    "select": [450, 449, 448, 447, 451],
    "create": [27, 28],
    "appearance": [27, 28],
    "name": [27, 447],
    "exit": [25, 58772, 26],
    "cinematic": [755],
    "reconnect": [25, 26],
}
BORDER = 2              # pixels of a button art's border at the interface's scale
ART_DIFFERENCE = 12     # the least colour difference between a button's art and its surroundings
EDGE_STRIP = 3          # rows inside the top and bottom edges (past the border) that must show art

# Pictures a screen draws under its texts, by screen: (box in pixels from the top left of
# a 1024 x 768 picture, the least share of its pixels that are not near black). The world
# map's picture around the player (left of the arrow at the middle, below the title):
# parchment where the player has not been, the detail chunks where the player has, never
# the black the map once drew.
PICTURED = {
    "worldmap": [((64, 64, 448, 704), 0.9)],
    # The stylist's preview and its four rows of icons: each doll on its background (grey,
    # blue or gold), not on black (the background's art was never fetched). The wizard's
    # look is random and black or dark brown hair counts as near black: a quarter of a box
    # may be dark; a black background leaves far less than three quarters lit.
    "stylist": [((270, 90, 505, 510), 0.75), ((530, 140, 860, 210), 0.75), ((530, 266, 860, 336), 0.75),
                ((530, 392, 860, 462), 0.75), ((530, 518, 860, 588), 0.75)],
}
NEAR_BLACK = 40         # the largest channel of a pixel counted as black

# Boxes that must show no placeholder, by screen (box in pixels from the top left of a
# 1024 x 768 picture): no more than a stray pixel of the magenta that missing art draws
# as (an item whose model carries no icon, an image list whose file never came). The
# inventory window, its cells and their items.
UNMARKED = {
    "inventory": [(262, 0, 540, 700)],
    "pickup": [(262, 0, 540, 700)],
}
PLACEHOLDER_SHARE = 0.0005      # the most of a box that may be placeholder magenta

# Boxes where a picture must stand out from the plain panel behind it, by screen: (box in
# pixels from the top left of a 1024 x 768 picture, the least share of its pixels that
# differ from the box's commonest colour). The guild roster's cape, in the quarter right
# of the members (it once drew nothing there).
FIGURED = {
    "guild": [((735, 365, 845, 600), 0.05)],
    # The album's page: the page's picture on its left half (the realm's painted harbour),
    # not the bare paper it shows without one.
    "albumpage": [((280, 225, 500, 540), 0.3)],
}
FIGURE_DIFFERENCE = 24          # the least colour difference from the commonest colour


def placeholder_share(image, box):
    """The share of box's pixels that are placeholder magenta: red and blue high and
    alike, green low."""
    pixels = numpy.asarray(image.convert("RGB").crop(box)).astype(int)
    if not pixels.size:
        return 0.0
    r, g, b = pixels[..., 0], pixels[..., 1], pixels[..., 2]
    return float(((r > 150) & (b > 150) & (g < 40) & (abs(r - b) < 60)).mean())

# Texts drawn into the art, by screen: (text, its art's box in pixels from the top left
# of a 1024 x 768 picture). The logo (512 x 128) is centred and hangs from the top,
# raised by 18.
ART_TEXTS = {
    "login": [("VELDRUNE", (256, 18, 768, 146))],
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


def ink(region, gain, mode=None):
    """The region as dark ink on white: each pixel by its distance from the region's most
    common colour (its background), so that any text colour on any fill reads. "local":
    from the colour around it instead (its neighbourhood's median, wider than a stroke),
    for text that runs over more than one fill, a dialog's line across the scene's
    character. "bright": by closeness to the region's brightest colour, light text over
    a background that moves (a character's figure animating behind a label)."""
    scaled = region.resize((region.width * SCALE, region.height * SCALE), Image.BICUBIC)
    big = numpy.asarray(scaled, dtype=numpy.int32)
    if mode == "bright":
        pixels = numpy.asarray(region, dtype=numpy.int32).reshape(-1, 3)
        light = pixels.sum(axis=1)
        text = pixels[light >= numpy.percentile(light, 97)].mean(axis=0)
        closeness = 255 - numpy.minimum(255, numpy.abs(big - text).max(axis=2) * gain)
        out = (255 - closeness).astype(numpy.uint8)
        return Image.fromarray(numpy.pad(out, 20, constant_values=255), "L")
    if mode == "local":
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


READINGS = [0]          # OCR processes this process ran


def tesseract(image, psm):
    READINGS[0] += 1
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
    # Then a line and a block against the colour around each stroke; last, a line read by
    # its light strokes alone.
    VARIANTS = ((3, 7), (5, 7), (2, 7), (3, 8), (5, 8), (3, 6), (3, 7, "local"), (3, 6, "local"),
                (2, 7, "bright"))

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
            gain, psm, *mode = self.VARIANTS[variant]
            self.cache[key] = tesseract(ink(region, gain, *mode), psm) if region.width > 1 and region.height > 1 \
                else ""
        return self.cache[key]

    def whole(self):
        """The whole picture, upscaled, as sparse text: for texts no box was reported for."""
        if "whole" not in self.cache:
            self.cache["whole"] = tesseract(ink(self.image, 3), 11)
        return self.cache["whole"]

    def find(self, forms, boxes, anywhere=True, likely=()):
        """The best reading of any form in the regions (else, when anywhere, the whole
        picture): (score, what was read). The regions of likely (those the program says
        drew the text) are read first in every variant: the text reads there as a rule,
        and a reading that reads is as good as any, so the other regions are read only
        when none of those does. Which region reads is all the search decides: the
        outcome is the same in any order."""
        best = (0.0, "")
        likely = [box for box in likely if box in boxes]
        # Only in the readings the search may use: a text that must read in its first
        # reading is not given the others because the program reported it there.
        variants = range(len(self.VARIANTS)) if anywhere else range(1)
        passes = [(variant, likely) for variant in variants if likely]
        passes += [(variant, boxes) for variant in variants]
        for variant, regions in passes:
            for box in regions:
                read = self.read(box, variant)
                score = max(similarity(form, read) for form in forms)
                if score > best[0]:
                    best = (score, read)
                if best[0] >= SIMILAR:
                    return best
        if not anywhere:
            return best
        read = self.whole()
        score = max(max(similarity(form, line) for line in read.splitlines() or [""]) for form in forms)
        return max(best, (score, read.replace("\n", " | ")))


TextBox = collections.namedtuple("TextBox", "box frame clip text faint", defaults=(False,))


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
            # The quoted text, then " faint" for a text drawn below full opacity.
            quoted = words[13].strip() if len(words) > 13 else '""'
            faint = quoted.endswith('" faint')
            if faint:
                quoted = quoted[:-len(" faint")]
            text = re.sub(r"\\u([0-9A-F]{4})", lambda m: chr(int(m.group(1), 16)), quoted[1:-1])
            texts.append(TextBox(tuple(numbers[0:4]), tuple(numbers[4:8]), tuple(numbers[8:12]), text, faint))
    return texts


def list_cut(a, texts):
    """Whether a text is a row of a scrolled list cut by the list's top or bottom edge: its
    viewport is not the screen's, at least two other texts lie whole in that viewport,
    and the text reaches past the viewport at one of those two edges alone (whole across
    and crossing the edge)."""
    x0, y0, x1, y1 = a.box
    cx0, cy0, cx1, cy1 = a.clip
    if (cx0, cy0) == (0, 0) and (cx1, cy1) in ((1024, 768),):
        return False
    if x0 < cx0 - SLACK or x1 > cx1 + SLACK:
        return False
    crosses_top = y0 < cy0 - SLACK < y1
    crosses_bottom = y0 < cy1 + SLACK < y1
    if crosses_top == crosses_bottom:
        return False
    whole = [t for t in texts if t is not a and t.clip == a.clip and t.box[1] >= cy0 - SLACK
             and t.box[3] <= cy1 + SLACK]
    return len(whole) >= 2


# A window's title: its frame is the whole window (at least this high and wide), the text
# at its top.
TITLE_MIN_HEIGHT = 100
TITLE_MIN_WIDTH = 150
TITLE_TOP = 30


def is_title(t):
    fx0, fy0, fx1, fy1 = t.frame
    return fy1 - fy0 >= TITLE_MIN_HEIGHT and fx1 - fx0 >= TITLE_MIN_WIDTH and 0 <= t.box[1] - fy0 <= TITLE_TOP


def covered(texts, i, j, x, y):
    """Whether the point x, y of text j lies under the window of text i drawn in front of
    it. The program reports its texts front to back, each window's after what it holds
    (its title last): a text's window is the first title at or after it, and the titles
    before another's window are windows in front of it."""
    titles = [k for k, t in enumerate(texts) if is_title(t)]
    front = next((k for k in titles if k >= i), None)
    behind = next((k for k in titles if k >= j), None)
    if front is None or front == behind:
        return False
    wx0, wy0, wx1, wy1 = texts[front].frame
    return wx0 <= x <= wx1 and wy0 <= y <= wy1


def box_faults(texts, scrolled=False):
    """Texts cut by their viewport, taller than their frame, or overlapping another. On a
    screen with a scrolled list (scrolled) a row the list's edge cuts is what a list
    shows: only the other rules apply to it. Two texts overlap only in one window, or
    where no window in front covers the place: a window over another hides what it covers
    (and a text fading in or out is on its way)."""
    faults = []
    for i, a in enumerate(texts):
        x0, y0, x1, y1 = a.box
        cx0, cy0, cx1, cy1 = a.clip
        if (x0 < cx0 - SLACK or y0 < cy0 - SLACK or x1 > cx1 + SLACK or y1 > cy1 + SLACK) \
                and not (scrolled and list_cut(a, texts)):
            faults.append("%r is cut by its viewport" % a.text)
        if (y1 - y0) > (a.frame[3] - a.frame[1]) + SLACK:
            faults.append("%r is taller than its frame" % a.text)
        for j in range(i + 1, len(texts)):
            b = texts[j]
            if (x0 < b.box[2] - SLACK and b.box[0] < x1 - SLACK and y0 < b.box[3] - SLACK
                    and b.box[1] < y1 - SLACK):
                middle = ((max(x0, b.box[0]) + min(x1, b.box[2])) / 2, (max(y0, b.box[1]) + min(y1, b.box[3])) / 2)
                if a.faint or b.faint or covered(texts, i, j, *middle):
                    continue
                faults.append("%r overlaps %r" % (a.text, b.text))
    return faults


def common_colour(pixels):
    colours, counts = numpy.unique(pixels.reshape(-1, 3), axis=0, return_counts=True)
    return colours[counts.argmax()]


def button_faults(image, texts, labels):
    """Labels outside their button's art, or buttons whose art is not drawn: each label
    (a text) is looked up among the reported texts (the one in the largest frame when it
    shows more than once); its box must lie within its frame less the art's border, and
    the frame's inside (the label's box left out) must differ from the ring of pixels
    round the frame."""
    faults = []
    pixels = numpy.asarray(image.convert("RGB"), dtype=numpy.int32)
    height, width = pixels.shape[:2]
    for label in labels:
        found = [t for t in texts if t.text == label]
        if not found:
            faults.append("button %r not reported" % label)
            continue
        t = max(found, key=lambda f: (f.frame[2] - f.frame[0]) * (f.frame[3] - f.frame[1]))
        fx0, fy0, fx1, fy1 = t.frame
        x0, y0, x1, y1 = t.box
        if (x0 < fx0 + BORDER - SLACK or y0 < fy0 + BORDER - SLACK or x1 > fx1 - BORDER + SLACK
                or y1 > fy1 - BORDER + SLACK):
            faults.append("%r is not inside its button's art" % label)
        ix0, iy0, ix1, iy1 = int(fx0) + 3, int(fy0) + 3, int(fx1) - 3, int(fy1) - 3
        ox0, oy0, ox1, oy1 = max(0, int(fx0) - 4), max(0, int(fy0) - 4), min(width, int(fx1) + 4), \
            min(height, int(fy1) + 4)
        if ix1 <= ix0 or iy1 <= iy0:
            faults.append("%r: its button is too small to hold art" % label)
            continue
        masked = pixels[iy0:iy1, ix0:ix1].copy()
        masked[max(0, int(y0) - iy0):max(0, int(y1 + 1) - iy0), max(0, int(x0) - ix0):max(0, int(x1 + 1) - ix0)] = -1
        # Clamped: a negative end would slice from the picture's far side.
        ring = numpy.concatenate([pixels[oy0:max(oy0, int(fy0) - 1), ox0:ox1].reshape(-1, 3),
                                  pixels[int(fy1) + 1:oy1, ox0:ox1].reshape(-1, 3),
                                  pixels[oy0:oy1, ox0:max(ox0, int(fx0) - 1)].reshape(-1, 3),
                                  pixels[oy0:oy1, int(fx1) + 1:ox1].reshape(-1, 3)])
        if not len(ring):
            continue
        outside = common_colour(ring)

        def differs(region, against):
            region = region[region[:, :, 0] >= 0]
            return not len(region) or numpy.abs(common_colour(region) - against).max() >= ART_DIFFERENCE
        if not differs(masked, outside):
            faults.append("%r: its button's art is not drawn" % label)
            continue
        # The art reaches the button's top and bottom: a strip just inside each differs from
        # the rows just outside it (art drawn over the label's insets alone leaves them
        # bare). The sides are left out: a check box's well sits at the left edge.
        above = pixels[oy0:max(oy0, int(fy0) - 1), ox0:ox1]
        below = pixels[min(oy1, int(fy1) + 1):oy1, ox0:ox1]
        bare = [side for side, strip, near in (("top", masked[:EDGE_STRIP], above),
                                               ("bottom", masked[-EDGE_STRIP:], below))
                if near.size and not differs(strip, common_colour(near))]
        if bare:
            faults.append("%r: its button's art stops short of its %s edge" % (label, " and ".join(bare)))
    return faults


def placement_faults(texts, placed, strings):
    """A window away from its form's place, or of another width than the form gives it."""
    faults = []
    for item, form, control in placed:
        forms = [normalise(f) for f in expected_forms(item, strings)]
        frames = [t.frame for t in texts if normalise(t.text) in forms]
        name = expected_forms(item, strings)[0]
        if not frames:
            faults.append("%r not reported" % name)
            continue
        x, y, width, _ = gen_forms.place(form, gen_forms.DESIGN)[control]
        x0, y0, x1, _ = frames[0]
        if abs(x0 - x) > SLACK or abs(y0 - y) > SLACK:
            faults.append("%r: its window is at %g, %g, not at its form's %d, %d" % (name, x0, y0, x, y))
        if width and abs((x1 - x0) - width) > SLACK:
            faults.append("%r: its window is %g wide, not its form's %d" % (name, x1 - x0, width))
    return faults


def figured_share(image, box):
    """The share of box's pixels that differ from its commonest colour."""
    pixels = numpy.asarray(image.convert("RGB").crop(box)).astype(int).reshape(-1, 3)
    if not len(pixels):
        return 0.0
    colours, counts = numpy.unique(pixels, axis=0, return_counts=True)
    common = colours[counts.argmax()]
    return float((abs(pixels - common).max(axis=1) >= FIGURE_DIFFERENCE).mean())


def check(png, required, strings, buttons=(), art_texts=(), reported=(), placed=(), scrolled=False,
          pictured=(), unmarked=(), figured=()):
    """The faults of one picture (an empty list when it passes)."""
    texts = load_texts(os.path.splitext(png)[0] + ".texts")
    faults = box_faults(texts, scrolled) if texts else []
    for item in reported:
        forms = [normalise(form) for form in expected_forms(item, strings)]
        if not any(normalise(t.text) in forms and not t.faint for t in texts or []):
            faults.append("%r not reported drawn whole" % expected_forms(item, strings)[0])
    if placed:
        faults += placement_faults(texts or [], placed, strings)
    image = Image.open(png)
    reader = Reader(image)
    boxes = [t.box for t in texts] if texts else []
    for item in required:
        forms = expected_forms(item, strings)
        likely = [t.box for t in texts or [] if max(similarity(form, t.text) for form in forms) >= SIMILAR]
        score, read = reader.find(forms, boxes, likely=likely)
        if score < SIMILAR:
            faults.append("%r not read (best %.2f: %r)" % (forms[0] if len(forms) == 1 else forms[0] + "...", score,
                                                           read[:60]))
    if buttons:
        labels = [form for item in buttons for form in expected_forms(item, strings)]
        faults += button_faults(image, texts or [], labels)
    for box, share in pictured:
        pixels = numpy.asarray(image.convert("RGB").crop(box))
        drawn = float((pixels.max(axis=2) > NEAR_BLACK).mean()) if pixels.size else 0.0
        if drawn < share:
            faults.append("the picture in %s is %.0f %% near black" % (box, 100 * (1 - drawn)))
    for box, least in figured:
        share = figured_share(image, box)
        if share < least:
            faults.append("nothing stands out in %s (%.0f %% of it)" % (box, 100 * share))
    for box in unmarked:
        share = placeholder_share(image, box)
        if share > PLACEHOLDER_SHARE:
            faults.append("%.1f %% of %s is the placeholder's magenta" % (100 * share, box))
    for text, box in art_texts:
        score, read = reader.find([text], [box], anywhere=False)
        if score < SIMILAR:
            faults.append("%r not read in its art (best %.2f: %r)" % (text, score, read[:60]))
    return faults


def screen_of(name):
    match = re.fullmatch(r"\d+-([a-z]+)", name)
    return match.group(1) if match else None


def check_screen(png, screen, strings):
    return check(png, SCREENS[screen], strings, BUTTONS.get(screen, ()), ART_TEXTS.get(screen, ()),
                 REPORTED.get(screen, ()), FORM_PLACED.get(screen, ()), screen in SCROLLED,
                 PICTURED.get(screen, ()), UNMARKED.get(screen, ()), FIGURED.get(screen, ()))


# Pictures are checked side by side, one process each (every OCR a single-threaded
# tesseract): SHOTCHECK_JOBS of them, by default one a core up to four.
def jobs():
    try:
        return max(1, int(os.environ.get("SHOTCHECK_JOBS", "")))
    except ValueError:
        return max(1, min(4, os.cpu_count() or 1))


def check_dir(folder, strings):
    ok = True
    pictures = []
    for name in sorted(os.listdir(folder)):
        base, extension = os.path.splitext(name)
        screen = screen_of(base)
        if extension != ".png" or screen is None:
            continue
        if screen not in SCREENS:
            if screen != "splash":
                print("%s: no texts known for this screen" % name)
            continue
        pictures.append((name, screen))
    with concurrent.futures.ProcessPoolExecutor(jobs()) as pool:
        started = time.monotonic()
        futures = [pool.submit(timed_check, os.path.join(folder, name), screen, strings) for name, screen in pictures]
        # Reported in the pictures' order as each is done.
        for (name, _), future in zip(pictures, futures):
            faults, seconds, readings = future.result()
            print("%s: %s (%.1f s, %d readings)" % (name, "pass" if not faults else "; ".join(faults), seconds,
                                                   readings), flush=True)
            ok = ok and not faults
        print("checked %d pictures in %.1f s" % (len(pictures), time.monotonic() - started), flush=True)
    return ok


def timed_check(png, screen, strings):
    """(faults, seconds, OCR readings) of one picture."""
    started = time.monotonic()
    before = READINGS[0]
    faults = check_screen(png, screen, strings)
    return faults, time.monotonic() - started, READINGS[0] - before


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
        # The region the program reported the text in is read first, once; a reported
        # region that does not read leaves the others to be read.
        before = READINGS[0]
        results.append(Reader(Image.open(png)).find(["Cancel"], good, likely=[good[1]])[0] >= SIMILAR
                       and READINGS[0] - before == 1)
        results.append(Reader(Image.open(png)).find(["Choose a Character"], good, likely=[good[1]])[0] >= SIMILAR)
        boxes = [TextBox((10, 10, 50, 22), (10, 10, 60, 22), (0, 0, 400, 120), "a"),
                 TextBox((40, 12, 90, 24), (40, 12, 90, 24), (0, 0, 400, 120), "b"),
                 TextBox((200, 10, 260, 30), (200, 15, 260, 25), (0, 0, 400, 120), "tall"),
                 TextBox((300, 10, 350, 22), (300, 10, 350, 22), (310, 0, 400, 120), "cut")]
        faults = " | ".join(box_faults(boxes))
        results += ["'a' overlaps 'b'" in faults, "'tall' is taller" in faults, "'cut' is cut" in faults,
                    not box_faults(boxes[2:3][:0] + [boxes[0]])]
        # Front to back, each window's texts before its title: a window in front covers
        # the text of the one behind it ("under"), not a text of its own ("mine"), nor a
        # text outside it ("beside"); a fading text overlaps nothing.
        front = [TextBox((20, 200, 60, 212), (20, 200, 200, 212), (0, 0, 400, 400), "mine"),
                 TextBox((14, 150, 80, 162), (10, 150, 210, 300), (0, 0, 400, 400), "Front")]
        back = [TextBox((22, 202, 70, 214), (22, 202, 90, 214), (0, 0, 400, 400), "under"),
                TextBox((205, 260, 260, 272), (205, 260, 300, 272), (0, 0, 400, 400), "beside"),
                TextBox((4, 100, 60, 112), (0, 100, 380, 380), (0, 0, 400, 400), "Back")]
        edge_of_front = TextBox((195, 262, 230, 274), (195, 262, 230, 274), (0, 0, 400, 400), "edge")
        fading = TextBox((30, 150, 70, 162), (30, 150, 70, 162), (0, 0, 400, 400), "fading", True)
        layered = " | ".join(box_faults(front + back))
        results += ["'under'" not in layered, "'mine' overlaps 'under'" not in layered,
                    "'edge' overlaps 'beside'" in " | ".join(box_faults(front[:1] + [edge_of_front] + front[1:] + back)),
                    "'mine' overlaps 'under'" in " | ".join(box_faults(front[:1] + back[:1])),
                    "fading" not in " | ".join(box_faults([fading] + front))]
        # A list's rows in a viewport of their own: the last one cut by its bottom edge is
        # allowed on a scrolled screen alone; one cut at the side, a lone text cut, or a text
        # cut by the screen's edge never is.
        view = (100, 100, 200, 160)
        rows = [TextBox((110, 104 + 24 * n, 150, 116 + 24 * n), (110, 104 + 24 * n, 190, 116 + 24 * n), view,
                        "row%d" % n) for n in range(3)]
        side = TextBox((90, 120, 130, 132), (90, 120, 190, 132), view, "side")
        lone = TextBox((310, 150, 350, 162), (310, 150, 390, 162), (300, 100, 400, 160), "lone")
        edge = TextBox((1000, 760, 1030, 772), (1000, 760, 1030, 772), (0, 0, 1024, 768), "edge")
        scrolled = " | ".join(box_faults(rows + [lone, edge], scrolled=True))
        results += ["'row2' is cut" in " | ".join(box_faults(rows)), "'row2'" not in scrolled,
                    "'lone' is cut" in scrolled, "'edge' is cut" in scrolled,
                    "'side' is cut" in " | ".join(box_faults(rows[:2] + [side], scrolled=True))]
        # Buttons: "Cancel" in its art (the box drawn above), "Ghost" on the bare
        # background, "Spill" running past its art's right edge, "Short" in art that
        # covers its button's middle band alone (the art drawn over the label's insets).
        draw.rectangle((20, 100, 100, 118), fill=(120, 190, 200))
        draw.rectangle((160, 12, 320, 38), fill=(120, 190, 200))
        buttons = [TextBox((230, 70, 280, 84), (200, 60, 321, 95), (0, 0, 400, 120), "Cancel"),
                   TextBox((340, 20, 380, 32), (330, 14, 390, 38), (0, 0, 400, 120), "Ghost"),
                   TextBox((60, 103, 112, 115), (20, 100, 101, 119), (0, 0, 400, 120), "Spill"),
                   TextBox((220, 19, 260, 31), (160, 4, 320, 46), (0, 0, 400, 120), "Short")]
        faults = " | ".join(button_faults(image, buttons, ["Cancel", "Ghost", "Spill", "Short", "Missing"]))
        results += ["'Cancel'" not in faults, "'Ghost': its button's art is not drawn" in faults,
                    "'Spill' is not inside its button's art" in faults,
                    "'Short': its button's art stops short of its top and bottom edge" in faults,
                    "'Missing' not reported" in faults]
        # The logo's text read in its art's place, not elsewhere.
        results += [Reader(image).find(["Choose a Character"], [(10, 10, 200, 40)], anywhere=False)[0] >= SIMILAR,
                    Reader(image).find(["Choose a Character"], [(200, 60, 320, 95)], anywhere=False)[0] < SIMILAR]
        # A text that must be reported drawn whole: found whole, missed while fading.
        blank = os.path.join(folder, "blank.png")
        Image.new("RGB", (40, 20), (20, 24, 35)).save(blank)
        for marker in ("", " faint"):
            with open(os.path.join(folder, "blank.texts"), "w", encoding="ascii") as out:
                out.write('text 1 1 30 12 0 0 40 20 0 0 40 20 "Outpost"%s\n' % marker)
            results.append(bool(check(blank, [], {}, reported=["Outpost"])) == bool(marker))
        # A window at its form's place and width; one spread over the screen.
        x, y, width, _ = gen_forms.place("GmView", gen_forms.DESIGN)["Party"]
        for right, expect in ((x + width, True), (1024, False)):
            title = TextBox((x + 8, y + 2, x + 60, y + 14), (x, y, right, y + 200), (0, 0, 1024, 768), "Party 2/8")
            results.append((not placement_faults([title], [("Party 0/0", "GmView", "Party")], {})) == expect)
        # A picture drawn under the texts: a drawn one passes, a black one fails.
        for colour, expect in (((180, 170, 120), True), ((0, 0, 0), False)):
            picture = os.path.join(folder, "pictured.png")
            Image.new("RGB", (60, 40), colour).save(picture)
            results.append((not check(picture, [], {}, pictured=[((10, 10, 50, 30), 0.9)])) == expect)
        # A box without the placeholder (a purple of its own) passes; one cell of it fails.
        for colour, expect in (((170, 60, 200), True), ((255, 0, 255), False)):
            picture = os.path.join(folder, "unmarked.png")
            image = Image.new("RGB", (60, 40), (40, 44, 60))
            ImageDraw.Draw(image).rectangle((20, 10, 27, 17), fill=colour)
            image.save(picture)
            results.append((not check(picture, [], {}, unmarked=[(10, 5, 50, 35)])) == expect)
        # A figure on a plain panel stands out; the bare panel does not.
        for drawn, expect in ((True, True), (False, False)):
            picture = os.path.join(folder, "figured.png")
            image = Image.new("RGB", (60, 40), (40, 44, 60))
            if drawn:
                ImageDraw.Draw(image).rectangle((20, 10, 29, 29), fill=(200, 60, 60))
            image.save(picture)
            results.append((not check(picture, [], {}, figured=[((10, 5, 50, 35), 0.05)])) == expect)
    names = ["a text on its background", "a label on a button", "a covered text",
             "a reported region read first", "a reported region that does not read",
             "overlapping boxes", "a label taller than its frame", "a cut text", "a lone box",
             "a list's row cut unscrolled", "a list's row cut scrolled", "a lone text cut", "a text cut by the screen",
             "a row cut at the side",
             "a label in its button's art", "a button without art", "a label past its art",
             "art short of its button's edges", "a button not reported",
             "a text in its art's place", "a text not in that place", "a label reported whole",
             "a label reported fading", "a window at its form's place", "a window across the screen",
             "a picture drawn", "a picture black", "a box without the placeholder", "a placeholder in the box",
             "a figure on a panel", "a bare panel"]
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
