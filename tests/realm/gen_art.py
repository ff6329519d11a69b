#!/usr/bin/env python3
"""Draws the interface art the realm serves, with Pillow, as 32-bit TGA files named
after their archive file ids ("<id>.tga").

  gen_art.py OUTDIR

Each picture is plain and recognisable in a capture: flat colours, a border and a mark.
  143762  window buttons: a 128 x 32 sheet of six 21 x 21 images in a row, at rest and
          pushed for exit (a cross), restore (a square) and minimise (a bar)
  144535  message-dialog icons: 256 x 64, four 64 x 64 images in a row
  8957, 134682, 134688, 134690, 134692, 134694   cursors, 32 x 32
  106033  rating panel, 256 x 128
  192402  inline text image, 16 x 16
  the login screen's art (LOGIN_ART): the logos 134737 (512 x 128), 164309 and 199311
  (512 x 256), a dark plate with a gold bar in the middle; the bottom bar 164426
  (256 x 64), dark with a light line along its top; the rating notice's border 296233
  (64 x 64), a ring; the matrix card's cell 282827 (32 x 32), a clear middle in a thin
  border
  the game controls' art (CONTROL_ART: dialog borders and title strip, buttons, check
  boxes, drop lists, tip boxes, borders, close buttons): each a flat colour of its own
  (flat_colour) inside a two-texel border in CONTROL_MARK
Drawn for the interface tests only (not yet in the start-up set the realm serves):
  205455  loading bar, 1024 x 256: columns below 740 in BAR_CAP, the rest in BAR_MIDDLE
  122679, 122681, 122683  item highlights, 16 x 16, each one flat colour
  the item slot and icon art (ITEM_ART): atlases whose cells are each one flat colour
  (item_cell_colour) inside a one-texel border of the cell's own colour at half alpha;
  the slot overlays and the swatches' rings are 4-texel rings round a clear middle
  (the swatch fill, image 3, is SWATCH_FILL); the test items' and skills' icons
  (ICON_ART), one flat colour each
  the progress bars' fill images (FILL_ART): the filled side left of the leading edge in
  the image's own colour, the edge white, the empty side dark; their frame, sweep and
  overlay art (RING_ART: a ring in the flat colour round a clear middle), the loading
  screen's strip (CONTROL_ART), the rate arrows 31522 (two
  10 x 16 triangles) and the loading pictures 134761 and 134773 (LOADING_ART, 256 x 128,
  one flat colour with a white band across the middle)
The heads-up display's agent panels (HUD_ART), sheets of cells each one flat colour of its
own (hud_cell_colour) inside a one-texel white border, cut row by row:
  301080  the party ready dot, 128 x 32: four 32 x 32 cells
  293019  the selection panel's close button, 64 x 16: four 16 x 16 cells
  143004  the party status markers, 32 x 32: four 16 x 16 cells
  164481  the combo markers, 32 x 32: three 16 x 16 cells (the fourth clear)
The agent views' art (AGENT_ART), fetched when a map shows agents:
  9089, 9091  selection rings, 64 x 64: a white ring from radius 25 to 31 round a clear
          middle, whole (9089) or in 12 dashes (9091); the edge texels clear, since the
          ground under an overlay reaches past its square and takes the edge's texels
  9087    the shadow blob, 64 x 64: white, opaque within radius 15.5 and fading to clear
          at radius 31
  87548, 191423   footprint atlases (plain, lit), 128 x 128: 4 columns of 32 by 2 rows of
          64, each cell a print (an ellipse 20 x 52 in PRINT_COLOURS[row]) on clear
          mid-grey (neutral to a doubled modulation)
  95099   the overhead health bar, 256 x 128: four bands of 32 rows; bands 0 and 1 (the
          frame, plain and highlighted) white at half alpha, band 2 (the fill) BAR_FILL,
          band 3 (the empty rest) BAR_EMPTY
  104587  the target pointer, 64 x 64: its left half opaque white, its right half
          POINTER_COLOUR
"""

import math
import os
import sys

from PIL import Image, ImageDraw

BUTTONS = 143762
BUTTON = 21
# Colours of the window buttons: at rest and pushed.
BUTTON_REST = (70, 80, 110, 255)
BUTTON_PUSHED = (150, 160, 200, 255)
BUTTON_MARK = (240, 240, 240, 255)


def window_buttons():
    sheet = Image.new("RGBA", (128, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(sheet)
    for index in range(6):
        x0 = index * BUTTON
        fill = BUTTON_PUSHED if index % 2 else BUTTON_REST
        draw.rectangle([x0, 0, x0 + BUTTON - 1, BUTTON - 1], fill=fill, outline=BUTTON_MARK)
        kind = index // 2
        if kind == 0:        # exit
            draw.line([x0 + 5, 5, x0 + 15, 15], fill=BUTTON_MARK, width=2)
            draw.line([x0 + 5, 15, x0 + 15, 5], fill=BUTTON_MARK, width=2)
        elif kind == 1:      # restore
            draw.rectangle([x0 + 5, 5, x0 + 15, 15], outline=BUTTON_MARK, width=2)
        else:                # minimise
            draw.rectangle([x0 + 5, 13, x0 + 15, 15], fill=BUTTON_MARK)
    return sheet


def icons():
    sheet = Image.new("RGBA", (256, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(sheet)
    colours = [(200, 60, 60, 255), (220, 180, 40, 255), (60, 120, 220, 255), (60, 180, 90, 255)]
    for index, colour in enumerate(colours):
        x0 = index * 64
        draw.ellipse([x0 + 4, 4, x0 + 59, 59], fill=colour, outline=(255, 255, 255, 255), width=3)
    return sheet


def cursor(hot_x, hot_y, colour):
    image = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.polygon([(hot_x, hot_y), (hot_x + 12, hot_y + 4), (hot_x + 4, hot_y + 12)], fill=colour,
                 outline=(0, 0, 0, 255))
    return image


def rating_panel():
    image = Image.new("RGBA", (256, 128), (30, 30, 30, 230))
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, 255, 127], outline=(255, 255, 255, 255), width=2)
    draw.rectangle([16, 16, 112, 112], fill=(220, 160, 40, 255))
    return image


def text_image():
    image = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    ImageDraw.Draw(image).ellipse([3, 3, 12, 12], fill=(240, 200, 80, 255))
    return image


LOGO_PLATE = (20, 24, 40, 255)
LOGO_MARK = (220, 180, 60, 255)
BANNER_FILL = (24, 24, 32, 255)
BANNER_LINE = (200, 200, 220, 255)


def logo(width, height):
    image = Image.new("RGBA", (width, height), LOGO_PLATE)
    draw = ImageDraw.Draw(image)
    draw.rectangle([width // 4, height // 2 - 12, width * 3 // 4 - 1, height // 2 + 11], fill=LOGO_MARK)
    return image


def banner():
    image = Image.new("RGBA", (256, 64), BANNER_FILL)
    ImageDraw.Draw(image).rectangle([0, 0, 255, 1], fill=BANNER_LINE)
    return image


def ring(size, colour, width):
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    ImageDraw.Draw(image).rectangle([0, 0, size - 1, size - 1], outline=colour, width=width)
    return image


# The login screen's art: {file id: drawing}.
LOGIN_ART = {
    134737: lambda: logo(512, 128),
    164309: lambda: logo(512, 256),
    199311: lambda: logo(512, 256),
    164426: banner,
    296233: lambda: ring(64, (200, 200, 220, 255), 6),
    282827: lambda: ring(32, (160, 160, 170, 255), 1),
}


BAR = 205455
BAR_CAP = (180, 60, 60, 255)
BAR_MIDDLE = (60, 60, 180, 255)
BAR_SPLIT = 740
HIGHLIGHTS = {122679: (60, 200, 60, 255), 122681: (200, 200, 60, 255), 122683: (60, 200, 200, 255)}


def loading_bar():
    image = Image.new("RGBA", (1024, 256), BAR_MIDDLE)
    ImageDraw.Draw(image).rectangle([0, 0, BAR_SPLIT - 1, 255], fill=BAR_CAP)
    return image


# The game controls' art: {file id: (width, height)}.
CONTROL_ART = {
    134731: (128, 32), 134712: (128, 128), 158484: (128, 128), 293020: (128, 128), 293021: (128, 128),
    134711: (128, 128), 134710: (128, 128), 134733: (64, 16), 134699: (128, 32), 134700: (32, 32),
    134702: (32, 32), 134703: (32, 32), 134704: (32, 32), 134705: (32, 32), 134707: (32, 32),
    134708: (32, 32), 134709: (32, 32), 195338: (32, 32), 164469: (512, 32), 143005: (32, 32),
    284000: (32, 32), 134713: (128, 32), 134714: (32, 32), 134715: (128, 32), 300838: (128, 32),
    144524: (32, 32), 156340: (32, 32), 134696: (32, 32), 134697: (32, 32), 191395: (32, 32),
    134698: (32, 32),
    # hint boxes, gaps, slider, spinner, bullets, pages, tabs, expand, arrow and edit boxes
    151817: (32, 32), 151818: (32, 16), 151819: (32, 32), 151820: (32, 16), 344369: (32, 32),
    294789: (32, 16), 329728: (32, 1), 143760: (32, 1), 134729: (32, 16), 205451: (32, 16),
    134730: (32, 32), 205452: (32, 32), 134723: (64, 16), 134724: (64, 16), 134725: (16, 16),
    134726: (16, 16), 134727: (16, 16), 134728: (16, 16), 108147: (32, 16), 142998: (32, 32),
    134720: (32, 32), 134721: (32, 32), 134722: (32, 32), 193142: (32, 32), 157942: (64, 64),
    134716: (32, 16), 134717: (32, 16), 8959: (128, 128), 164397: (64, 16),
    # the status icons and the marks of the naming rules
    277147: (64, 16), 8976: (16, 16), 134701: (64, 64),
    # the music library's status: four 64 x 64 icons
    205460: (128, 128),
    # the loading screen's strip
    205453: (8, 32),
    # character creation: the label strip, the body scale's track, edge and marker
    164439: (256, 64), 164459: (256, 32), 164461: (16, 16), 164463: (32, 32),
}
# Frames drawn over something (the progress bars' frame, sweep and overlay art, the colour
# bar's border): a ring in the art's flat colour round a clear middle, {file id: (width,
# height, ring width)}.
RING_ART = {
    205423: (32, 32, 3), 205424: (32, 32, 3), 205425: (32, 32, 3), 205437: (32, 32, 3), 205438: (16, 16, 2),
    205439: (16, 16, 2), 205440: (16, 16, 2), 205441: (16, 16, 2), 198583: (16, 16, 2),
    164435: (64, 64, 4),    # a creation pick cell's frame
}
CONTROL_MARK = (255, 255, 255, 255)


def flat_colour(file_id):
    """The opaque colour that fills a control art: a spread of the id's bits."""
    return (40 + file_id * 37 % 200, 40 + file_id * 91 % 200, 40 + file_id * 53 % 200, 255)


def control_art(file_id):
    width, height = CONTROL_ART[file_id]
    image = Image.new("RGBA", (width, height), flat_colour(file_id))
    ImageDraw.Draw(image).rectangle([0, 0, width - 1, height - 1], outline=CONTROL_MARK, width=2)
    return image


# The item slot and icon art: {file id: (width, height, cell width, cell height)}.
ITEM_ART = {
    104946: (256, 128, 56, 56),     # skill slot overlays
    122685: (64, 64, 64, 64),       # locked skill slot
    197730: (64, 64, 64, 64),       # placeholder icon
    108152: (128, 128, 52, 64),     # slot frames
    108154: (128, 128, 52, 64),     # slot overlays
    107278: (128, 64, 20, 20),      # digits and the corner mark
    143031: (128, 128, 24, 24),     # key labels
    337391: (64, 64, 64, 64),       # badge
    175123: (128, 32, 32, 32),      # colour swatches
    257172: (64, 64, 64, 64),       # pending item
    107270: (128, 64, 128, 64),     # tabard overlay
}
# Test icons: {file id: colour}.
# 0x72F0 is 0x7200's red under an id of its own, read by one test only: it must still be on
# its way when that test first asks for it.
ICON_ART = {0x7200: (220, 40, 40, 255), 0x7201: (40, 220, 40, 255), 0x7202: (40, 40, 220, 255),
            0x72F0: (220, 40, 40, 255)}


def item_cell_colour(file_id, cell):
    """The opaque colour of an atlas cell: a spread of the id's and the cell's bits."""
    return (30 + (file_id + 61 * cell) * 37 % 200, 30 + (file_id + 29 * cell) * 91 % 200,
            30 + (file_id + 17 * cell) * 53 % 200, 255)


# The swatch art: rings round a clear middle (at rest, hovered, active) and the fill
# that each colour dyes.
SWATCH_ART = 175123
SWATCH_RING = 4
SWATCH_FILL = (200, 200, 200, 255)


def swatch_art():
    image = Image.new("RGBA", (128, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for cell in range(3):
        draw.rectangle([cell * 32, 0, cell * 32 + 31, 31], outline=item_cell_colour(SWATCH_ART, cell), width=SWATCH_RING)
    draw.rectangle([96, 0, 127, 31], fill=SWATCH_FILL)
    return image


# The slot overlays: rings round a clear middle, so that the icon shows through.
SLOT_OVERLAYS = 108154


def slot_overlays():
    image = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for cell in range(4):
        x0, y0 = cell % 2 * 52, cell // 2 * 64
        draw.rectangle([x0, y0, x0 + 51, y0 + 63], outline=item_cell_colour(SLOT_OVERLAYS, cell), width=SWATCH_RING)
    return image


def item_art(file_id):
    if file_id == SWATCH_ART:
        return swatch_art()
    if file_id == SLOT_OVERLAYS:
        return slot_overlays()
    width, height, cell_w, cell_h = ITEM_ART[file_id]
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    columns = width // cell_w
    for cell in range(columns * (height // cell_h)):
        x0, y0 = cell % columns * cell_w, cell // columns * cell_h
        colour = item_cell_colour(file_id, cell)
        draw.rectangle([x0, y0, x0 + cell_w - 1, y0 + cell_h - 1], fill=colour[:3] + (128,))
        draw.rectangle([x0 + 1, y0 + 1, x0 + cell_w - 2, y0 + cell_h - 2], fill=colour)
    return image


# The progress bars' fill images: {file id: (width, height, first edge column, colour)}.
FILL_ART = {
    205419: (256, 16, 180, (200, 60, 60, 255)), 205420: (256, 16, 180, (60, 200, 60, 255)),
    205421: (256, 16, 180, (60, 60, 200, 255)), 205422: (256, 16, 180, (200, 200, 60, 255)),
    198581: (16, 16, 5, (230, 230, 230, 255)), 198582: (16, 16, 5, (240, 160, 40, 255)),
    205435: (16, 16, 4, (160, 160, 160, 255)),
}
for _index, _file_id in enumerate((205426, 205427, 205428, 205429, 205430, 205431, 205432, 205433, 205434, 205436)):
    FILL_ART[_file_id] = (16, 16, 4, (40 + _index * 20, 200 - _index * 15, 60 + _index * 12, 255))
FILL_EDGE = (255, 255, 255, 255)
FILL_EMPTY = (30, 30, 30, 255)
ARROWS = 31522
ARROW_COLOUR = (250, 220, 60, 255)
LOADING_ART = {134761: (90, 70, 130, 255), 134773: (40, 120, 90, 255)}


def ring_art(file_id):
    width, height, ring = RING_ART[file_id]
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    ImageDraw.Draw(image).rectangle([0, 0, width - 1, height - 1], outline=flat_colour(file_id), width=ring)
    return image


def fill_art(file_id):
    width, height, edge, colour = FILL_ART[file_id]
    image = Image.new("RGBA", (width, height), FILL_EMPTY)
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, edge - 1, height - 1], fill=colour)
    edge_width = 6 if width > 16 else 1
    draw.rectangle([edge, 0, edge + edge_width - 1, height - 1], fill=FILL_EDGE)
    return image


def arrow_art():
    image = Image.new("RGBA", (32, 16), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.polygon([(9, 1), (9, 14), (1, 8)], fill=ARROW_COLOUR)          # left
    draw.polygon([(10, 1), (10, 14), (18, 8)], fill=ARROW_COLOUR)       # right
    return image


def loading_art(file_id):
    image = Image.new("RGBA", (256, 128), LOADING_ART[file_id])
    ImageDraw.Draw(image).rectangle([0, 60, 255, 67], fill=(255, 255, 255, 255))
    return image


AGENT_RING, AGENT_RING_DASHED, AGENT_BLOB = 9089, 9091, 9087
PRINT_ATLASES = (87548, 191423)
PRINT_COLOURS = ((70, 45, 25, 255), (235, 235, 240, 255))     # ground flag 0, 1
RING_INNER, RING_OUTER = 25, 31
BLOB_RADIUS = 31


def agent_ring(dashed):
    image = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    pixels = image.load()
    for y in range(64):
        for x in range(64):
            dx, dy = x + 0.5 - 32, y + 0.5 - 32
            r = math.hypot(dx, dy)
            dash = int((math.atan2(dy, dx) + math.pi) / (2 * math.pi) * 24) % 2
            if RING_INNER <= r <= RING_OUTER and not (dashed and dash):
                pixels[x, y] = (255, 255, 255, 255)
    return image


def agent_blob():
    image = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    pixels = image.load()
    for y in range(64):
        for x in range(64):
            r = math.hypot(x + 0.5 - 32, y + 0.5 - 32) / BLOB_RADIUS
            v = int(round(255 * max(0.0, min(1.0, (1 - r) * 2))))
            pixels[x, y] = (v, v, v, v)
    return image


def print_atlas():
    image = Image.new("RGBA", (128, 128), (128, 128, 128, 0))
    draw = ImageDraw.Draw(image)
    for row in range(2):
        for column in range(4):
            x0, y0 = column * 32 + 6, row * 64 + 6
            draw.ellipse([x0, y0, x0 + 19, y0 + 51], fill=PRINT_COLOURS[row])
    return image


CHAR_BAR, CHAR_POINTER = 95099, 104587
BAR_FILL = (40, 200, 60, 255)
BAR_EMPTY = (40, 40, 200, 255)
POINTER_COLOUR = (250, 220, 40, 255)


def char_bar():
    image = Image.new("RGBA", (256, 128), (255, 255, 255, 128))
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 64, 255, 95], fill=BAR_FILL)
    draw.rectangle([0, 96, 255, 127], fill=BAR_EMPTY)
    return image


def char_pointer():
    image = Image.new("RGBA", (64, 64), (255, 255, 255, 255))
    ImageDraw.Draw(image).rectangle([32, 0, 63, 63], fill=POINTER_COLOUR)
    return image


AGENT_ART = {AGENT_RING: lambda: agent_ring(False), AGENT_RING_DASHED: lambda: agent_ring(True),
             AGENT_BLOB: agent_blob, PRINT_ATLASES[0]: print_atlas, PRINT_ATLASES[1]: print_atlas,
             CHAR_BAR: char_bar, CHAR_POINTER: char_pointer}


# file id: (sheet size, cell size, cells).
HUD_ART = {301080: ((128, 32), 32, 4), 293019: ((64, 16), 16, 4), 143004: ((32, 32), 16, 4),
           164481: ((32, 32), 16, 3)}
HUD_BORDER = (255, 255, 255, 255)


def hud_cell_colour(file_id, cell):
    return ((file_id * 7 + cell * 67) % 200 + 40, (file_id * 13 + cell * 101) % 200 + 40,
            (file_id * 3 + cell * 151) % 200 + 40, 255)


def hud_art(file_id):
    (width, height), cell, cells = HUD_ART[file_id]
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    per_row = width // cell
    for n in range(cells):
        x0, y0 = (n % per_row) * cell, (n // per_row) * cell
        draw.rectangle([x0, y0, x0 + cell - 1, y0 + cell - 1], fill=HUD_BORDER)
        draw.rectangle([x0 + 1, y0 + 1, x0 + cell - 2, y0 + cell - 2], fill=hud_cell_colour(file_id, n))
    return image


def art():
    """{file id: image}."""
    pictures = {
        BUTTONS: window_buttons(),
        144535: icons(),
        8957: cursor(0, 0, (255, 255, 255, 255)),
        134682: cursor(8, 0, (200, 230, 255, 255)),
        106033: rating_panel(),
        192402: text_image(),
    }
    for file_id in (134688, 134690, 134692, 134694):
        pictures[file_id] = cursor(16, 16, (255, 220, 120, 255))
    pictures[BAR] = loading_bar()
    for file_id, colour in HIGHLIGHTS.items():
        pictures[file_id] = Image.new("RGBA", (16, 16), colour)
    for file_id in CONTROL_ART:
        pictures[file_id] = control_art(file_id)
    for file_id, draw in LOGIN_ART.items():
        pictures[file_id] = draw()
    for file_id in ITEM_ART:
        pictures[file_id] = item_art(file_id)
    for file_id, colour in ICON_ART.items():
        pictures[file_id] = Image.new("RGBA", (64, 64), colour)
    for file_id in FILL_ART:
        pictures[file_id] = fill_art(file_id)
    for file_id in RING_ART:
        pictures[file_id] = ring_art(file_id)
    pictures[ARROWS] = arrow_art()
    for file_id in LOADING_ART:
        pictures[file_id] = loading_art(file_id)
    for file_id, draw in AGENT_ART.items():
        pictures[file_id] = draw()
    for file_id in HUD_ART:
        pictures[file_id] = hud_art(file_id)
    return pictures


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for file_id, image in art().items():
        image.save(os.path.join(out_dir, "%d.tga" % file_id), format="TGA")


if __name__ == "__main__":
    main()
