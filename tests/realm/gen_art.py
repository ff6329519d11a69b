#!/usr/bin/env python3
"""Draws the interface art the realm serves, with Pillow, as 32-bit TGA files named
after their archive file ids ("<id>.tga").

  gen_art.py OUTDIR

Each picture is plain and recognisable in a capture: few colours, a border and a mark.
  143762  window buttons: a 128 x 32 sheet of six 21 x 21 images in a row, at rest and
          pushed for exit (a cross), restore (a square) and minimise (a bar)
  144535  message-dialog icons: 256 x 64, four 64 x 64 discs marked "!", "?", "i", a tick
  144536, 144537  the NPC dialog's reply icons (REPLY_ICONS): 256 x 128 of 32 x 32 and
          128 x 64 of 16 x 16, a disc a cell, each pair (an icon, then its hovered form,
          lighter) a colour of its own
  8957, 134682, 134688, 134690, 134692, 134694   cursors, 32 x 32
  106033  rating panel, 256 x 128
  192402  inline text image, 16 x 16
  the login screen's art (LOGIN_ART): the logos 134737 (512 x 128), 164309 and 199311
  (512 x 256), the game's name (LOGO_NAME) in gold capitals between two rules on a
  clear ground; the bottom bar 164426 (256 x 64), dark under a gold rule; the rating
  notice's border 296233 (64 x 64), a ring; the matrix card's cell 282827 (32 x 32), a
  clear middle in a thin border
  the game controls' art (CONTROL_ART: dialog borders and title strip, buttons, check
  boxes, drop lists, tip boxes, edit boxes, borders, close buttons): those the screens
  show (SCREEN_PALETTE) bevelled panels of a fill and a trim colour, the others a flat
  colour of their own; either way the fill (flat_colour) inside a two-texel border; the
  tinted tip box 284000 is the tip box's rim and trim round a clear middle, through which
  the tint the box fills itself with shows
  134699  check boxes: six 21 x 21 images in a row of 128 x 32 (clear, clear pushed,
          checked, checked pushed, disabled checked, disabled clear)
  the select and creation screens' art (SCREEN_ART): the cards' frame 164307 (gilded
  metal) and glow 164397; the campaign and play-style cards (landscapes and crossed
  swords), the profession cards (an emblem each), the sex cards' and the empty
  card's figures, select's card backgrounds by map group (small dusk views), 128 x 128
  or less; the selector's band 200570, the info panel 296984, the state bar's marks
  144533 and strip 164424, the camera help 175120
  the loading pictures 134761 and 134773 (LOADING_ART, 256 x 128): a sky, mountains
  and a meadow of the picture's colour over the lower half
  205455  the loading screen's top bar, 1024 x 256: columns below 740 in BAR_CAP, the
          rest in BAR_MIDDLE, under gold rules along both edges (BAR_RULES); its
          progress bar's frame 205424 and sweeps 205423, 205425 (RING_PALETTE)
Drawn for the interface tests only (not yet in the start-up set the realm serves):
  122679, 122681, 122683  item highlights, 16 x 16, each one flat colour
  the item slot and icon art (ITEM_ART): atlases whose cells are each one flat colour
  (item_cell_colour) inside a one-texel border of the cell's own colour at half alpha;
  the slot overlays and the swatches' rings are 4-texel rings round a clear middle
  (the swatch fill, image 3, is SWATCH_FILL), the digit atlas's cells 0-9 carry their
  digit in white over the flat colour, the slot frames 8-texel rings (the
  overlay's ring covers their outer half; a cell's background shows through the middle);
  the test items' and skills' icons
  (ICON_ART), one flat colour each
  the progress bars' fill images (FILL_ART): the filled side left of the leading edge in
  the image's own colour, the edge white, the empty side dark; their frame, sweep and
  overlay art (RING_ART: a ring in the flat colour round a clear middle), the loading
  screen's strip (CONTROL_ART), the rate arrows 31522 (two
  10 x 16 triangles); of these the stat bars' fills (205426 .. 205436), frames (205437,
  205438), overlays (205439 .. 205441) and arrows are in the start-up set too, for the
  heads-up display's health and energy bars and the selection panel
The character doll's background (DOLL_ART), 64 x 64: its base 122669 opaque black and its
scrolling layer 122670 opaque middle grey. The cylinder lays the base, then adds the
scrolling layer twice, each time tinted by the doll's colour, so that the two halves sum
to the background colour itself; the agent doll's selected and highlighted frames 257163
and 265544 (RING_ART).
The heads-up display's agent panels (HUD_ART, in the start-up set), sheets of cells each
one flat colour of its own (hud_cell_colour) inside a one-texel white border, cut row by row:
  301080  the party ready dot, 128 x 32: four 32 x 32 cells
  293019  the selection panel's close button, 64 x 16: four 16 x 16 cells
  143004  the party status markers, 32 x 32: four 16 x 16 cells
  164481  the combo markers, 32 x 32: three 16 x 16 cells (the fourth clear)
The start menu's and the weapon bar's art (LAUNCHER_ART):
  143780  the start button, 128 x 128: four 128 x 27 images in rows (at rest, hot,
          pushed, pushed and hot), each a bar of its own colour (BUTTON_COLOURS) in a
          white border with a white notch at its left end, so that a mirrored button shows
  143778  the start menu's list, 128 x 128: LIST_FILL inside a two-texel LIST_RIM
  143781  the start-menu icons, 256 x 256: 72 cells of 24 x 24, ten a row, icon n's four
          states in cells 4n .. 4n + 3, each one flat colour (hud_cell_colour of the
          icon, lighter by state) inside a one-texel white border
  144758  the weapon slot's background, 128 x 64: its left half the slot (SLOT_RIM, four
          texels, round SLOT_FILL), its right half the highlight (a four-texel
          SLOT_GLOW ring round a clear middle)
  143032  the key digits, 128 x 128: 5 x 5 cells of 24 x 24 from (0, 0), each one flat
          colour (hud_cell_colour)
The gold coins of the gold display and the gold edit (COINS):
  122674  64 x 32: the platinum coin (PLATINUM_COIN) in the left half, the gold coin
          (GOLD_COIN) in the right half, each a flat square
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
  104587  the target pointer, 64 x 64, two halves of 32 x 64 with the same shape on
          clear: a shield pointing down (POINTER_SHAPE); the right half its body in
          POINTER_COLOUR, the left half only its white rim (the client lays the left half
          over the tinted right, by its alpha)
The compass's art (COMPASS_ART, in the start-up set): the rose's three 256 x 256 layers
(143016 a half see-through parchment disc with a four-point star, its middle clear
(COMPASS_ROSE_HUB), 143015 a gold rim, each clear outside the rim, and 143017, which
doubles what lies under it: COMPASS_MASK_LIGHT
over disc and rim, the neutral COMPASS_MASK_NEUTRAL outside); the AI ring 256680; the
ring's button sheet 256681 (256 x 512, 27 cells of 64) and the flag icons 256682 (128 x
64, 8 cells of 32); the dots' sheet 50465 (64 x 64, a white disc in each quarter); the
highlight, ping, quest, pulse and arrow symbols; the flag
cursors; the map picture's fallback 9153, 64 x 64 opaque parchment.
A hint's picture (HINT_PICTURE), 64 x 64, one flat colour (HINT_PICTURE_COLOUR), which the
hint box shows at 96 x 96.
The skill icons' art (SKILL_ART), for the interface tests:
  265556  the frames atlas, 256 x 256: twelve 56 x 56 cells (SKILL_FRAME_CELLS, by geoset),
          each a SKILL_FRAME_RING-texel ring of its own flat colour (SKILL_FRAME_COLOURS)
          round a clear middle through which the icon shows
  265559  the empty skill's icon, 64 x 64, SKILL_EMPTY_COLOUR; the test skills' icons
          (SKILL_ICONS), 64 x 64, one flat colour each; the game data's first skills' icons
          (GAME_SKILL_ICONS, 0x600000 + skill), 64 x 64, one flat colour each (hud_cell_colour)
  265557, 265558  the charge and pending strips, 256 x 256: sixteen 64 x 64 cells, each a
          flat colour of its own (hud_cell_colour) at SKILL_STRIP_ALPHA
  the overlays and badges (SKILL_OVERLAY_ART): sheets of cells each one flat colour
          (hud_cell_colour) inside a one-texel white border, cut row by row: the marker
          and active badges 265561, the unavailable and dimming shades, the download,
          hover, idle and drop shades 265578 to 265581 (these six translucent,
          SKILL_SHADE_ALPHA, fill and border), the failed shade, the key labels 265564 (22 of 24 x 24 in 128 x 128), the combo
          links 265582 and 265570 (6 of 32 x 32 in 128 x 64), the weapon badges 265571
          (9 of 21 x 64 in 128 x 128), the capture flash 265573 (CAPTURE_FLASH: glows on clear) and
          the stat icons 265574 (11 of 16 x 16 in 128 x 32), and the skill lists' toolbar:
          its button frames 293022 (3 of 24 x 24 in 64 x 64), option icons 277156 (36 of
          24 x 24 in 256 x 128) and highlight 152636 (one 32 x 32 cell)
  265565 to 265569  the floating numbers' fonts (NUMBER_FONTS), 128 x 128: twelve 32 x 32
          cells, four a row, the digits 0 to 9, then minus and plus, each in its font's
          colour with a dark rim on a clear ground
The inventory's art (INVENTORY_ART, in the start-up set), drawn as a game's: the cells'
backgrounds 157728 and 157726 (recessed slots in bevelled frames, each with the faint
glyph of what belongs there), the trash 122676 (a bin on a round plate), the storage
tabs' icons 277149 (chests), the materials' icons 199313 and 143027 (ore, logs, cloth,
bones, gems, vials, feathers, scrolls, coins), the visibility choices' icons 157730 and
their round backs 157732.
The tabards' overlay 107270 (TABARD_OVERLAY, in the start-up set): the folds and shaded
edges of hanging cloth, which a tabard's cloth is multiplied by.
The guild tabard page's art (TABARD_PAGE_ART, in the start-up set): the emblem cells'
layout 151361 (frame, selection, base) and the vendor's arrow buttons 111776.
The vendor pages' button art (VENDOR_PAGE_ART, in the start-up set): the guild
services' icons 151360, the unlock pages' item-type and profession faces 116980 and
116979, and their check overlay 116981.
The build templates' art (TEMPLATES_ART, in the start-up set): the storage menu's entry
backs 143040 and icons 143041, the template list's entry icons 143042.
The dropped item's sparkle texture 0x7240 (SPARKLE_TEXTURE, in the start-up set with the
sparkle's model): a white glint fading to gold at the rim.
The character build's art (BUILD_ART, in the start-up set): the attribute rank buttons
109042 (128 x 64: a lowering and a raising button, each at rest, lit, pushed and greyed,
a small chevron by the edge of a dark round plate) and the four factions' icons 191406, 191408, 191412 and
369945 (32 x 32 shields of a colour each); the deck builder's view toggle 277152 (64 x 64:
four 64 x 16 tabs, list view at rest and lit, build view at rest and lit).
"""

import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFont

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


MESSAGE_ICONS = 144535


def icons():
    """The message dialogs' icons: a disc each, marked "!", "?", "i" and a tick."""
    sheet = Image.new("RGBA", (256, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(sheet)
    colours = [(200, 60, 60, 255), (220, 180, 40, 255), (60, 120, 220, 255), (60, 180, 90, 255)]
    face = font(40)
    for index, (colour, mark) in enumerate(zip(colours, ("!", "?", "i", None))):
        x0 = index * 64
        draw.ellipse([x0 + 4, 4, x0 + 59, 59], fill=colour, outline=(255, 255, 255, 255), width=3)
        if mark:
            draw.text((x0 + 32, 33), mark, font=face, fill=(255, 255, 255, 255), anchor="mm")
        else:
            draw.line([(x0 + 18, 33), (x0 + 28, 44), (x0 + 46, 20)], fill=(255, 255, 255, 255), width=6)
    return sheet


# The NPC dialog's reply icons: {file id: (sheet width, height, cell size)}.
REPLY_ICONS = {144536: (256, 128, 32), 144537: (128, 64, 16)}


def reply_icons(file_id):
    """A sheet of reply icons, row by row: a disc a cell, its colour by the cell's pair
    (an icon and, after it, its hovered form, lighter)."""
    width, height, cell = REPLY_ICONS[file_id]
    sheet = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(sheet)
    columns = width // cell
    for index in range(columns * (height // cell)):
        x0, y0 = index % columns * cell, index // columns * cell
        pair = index // 2
        colour = ((70 + 60 * pair) % 200 + 40, (150 + 90 * pair) % 200 + 40, (40 + 130 * pair) % 200 + 40)
        if index % 2:
            colour = tuple(min(255, c + 50) for c in colour)
        draw.ellipse([x0 + 2, y0 + 2, x0 + cell - 3, y0 + cell - 3], fill=colour + (255,),
                     outline=(255, 255, 255, 255), width=max(1, cell // 16))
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


BANNER_FILL = (24, 24, 32)


def ring(size, colour, width):
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    ImageDraw.Draw(image).rectangle([0, 0, size - 1, size - 1], outline=colour, width=width)
    return image


# The login screen's art: {file id: drawing}.
LOGIN_ART = {
    134737: lambda: logo(512, 128),
    164309: lambda: logo(512, 256),
    199311: lambda: logo(512, 256),
    164426: lambda: banner(),
    296233: lambda: ring(64, (200, 200, 220, 255), 6),
    282827: lambda: ring(32, (160, 160, 170, 255), 1),
}


BAR = 205455
BAR_CAP = (76, 32, 28, 255)
BAR_MIDDLE = (44, 36, 34, 255)
BAR_SPLIT = 740
BAR_RULES = ((8, 15), (240, 247))       # gold rules along both edges (rows, inclusive)
HIGHLIGHTS = {122679: (60, 200, 60, 255), 122681: (200, 200, 60, 255), 122683: (60, 200, 200, 255)}


def loading_bar():
    image = Image.new("RGBA", (1024, 256), BAR_MIDDLE)
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, BAR_SPLIT - 1, 255], fill=BAR_CAP)
    for first, last in BAR_RULES:
        draw.rectangle([0, first, 1023, last], fill=GOLD + (255,))
    return image


# The game controls' art: {file id: (width, height)}.
CONTROL_ART = {
    134731: (128, 32), 134712: (128, 128), 158484: (128, 128), 293020: (128, 128), 293021: (128, 128),
    134711: (128, 128), 134710: (128, 128), 134733: (64, 16), 134699: (128, 32), 134700: (32, 32),
    134702: (32, 32), 134703: (32, 32), 134704: (32, 32), 134705: (32, 32), 134707: (32, 32),
    134708: (32, 32), 134709: (32, 32), 195338: (32, 32), 164469: (512, 32), 143005: (32, 32),
    284000: (32, 32), 134713: (128, 32), 134714: (32, 32), 134715: (128, 32), 300838: (128, 32),
    156340: (32, 32), 134696: (32, 32), 134697: (32, 32), 191395: (32, 32),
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
    # the inventory's equipment pane behind the doll: the own character's and a hero's
    134757: (256, 256), 229440: (256, 256),
}
# Frames drawn over something (the progress bars' frame, sweep and overlay art, the colour
# bar's border): a ring in the art's flat colour round a clear middle, {file id: (width,
# height, ring width)}.
RING_ART = {
    205423: (32, 32, 3), 205424: (32, 32, 3), 205425: (32, 32, 3), 205437: (32, 32, 3), 205438: (16, 16, 2),
    205439: (16, 16, 2), 205440: (16, 16, 2), 205441: (16, 16, 2), 198583: (16, 16, 2),
    164435: (64, 64, 4),    # a creation pick cell's frame
    257163: (32, 32, 3),    # an agent doll's selected frame
    265544: (32, 32, 3),    # an agent doll's highlighted frame
    144524: (32, 32, 2),    # the overlay border (an agent doll's frame): what it borders shows through
}
# The character doll's background cylinder: its base and the layer it scrolls twice.
DOLL_ART = {122669: (0, 0, 0, 255), 122670: (128, 128, 128, 255)}
CONTROL_MARK = (255, 255, 255, 255)


# The screens' look: the controls a player sees on the way in (dialogs, buttons, drop
# lists, edit boxes, tip boxes, borders, the title banner) are bevelled panels in a dark,
# gilded palette, {file id: (fill, trim)}. A panel's fill shades by at most PANEL_SHADE
# from its top to its bottom round the fill colour, and its border is two texels (a dark
# rim, then the trim), so a pixel well inside the art still shows the fill. Every fill
# stands apart from the pre-game scene's clear colour (0x11, 0x15, 0x23), so that a
# capture tells the art from the scene behind it.
PANEL_FILL = (50, 58, 82)
GOLD = (168, 134, 70)
BRIGHT_GOLD = (214, 176, 92)
BUTTON_FILL = (112, 46, 32)
BUTTON_ON_FILL = (150, 78, 40)
GREYED = ((62, 62, 66), (110, 110, 116))
FIELD = ((52, 44, 36), (120, 104, 70))
TIP = ((44, 50, 72), GOLD)
TIP_TINTED = 284000
SCREEN_PALETTE = {
    # dialog bodies (plain, filled, with grips) and the untitled frame; the title strip
    134712: (PANEL_FILL, GOLD), 158484: (PANEL_FILL, GOLD), 293020: (PANEL_FILL, GOLD),
    293021: (PANEL_FILL, GOLD), 134711: (PANEL_FILL, GOLD), 134710: (PANEL_FILL, GOLD),
    134731: ((70, 34, 30), GOLD),
    # the screens' title banner
    164469: ((96, 36, 30), BRIGHT_GOLD),
    # the equipment pane's backgrounds: the own character's, a hero's a shade warmer
    134757: ((40, 46, 66), GOLD), 229440: ((58, 46, 50), GOLD),
    # buttons at rest, pushed or checked, and disabled (framed, large and flat)
    134705: (BUTTON_FILL, GOLD), 134702: (BUTTON_FILL, GOLD), 134709: (BUTTON_FILL, GOLD),
    134704: (BUTTON_ON_FILL, BRIGHT_GOLD), 195338: (BUTTON_ON_FILL, BRIGHT_GOLD), 134708: (BUTTON_ON_FILL, BRIGHT_GOLD),
    134703: GREYED, 134707: GREYED,
    # drop lists (closed, open, disabled, the open list) and tip boxes
    134713: FIELD, 134715: FIELD, 300838: GREYED, 134714: TIP, 143005: TIP, 284000: TIP,
    # edit boxes, at rest and focused: warm wells in the cool panels
    134716: ((44, 40, 34), (96, 84, 60)), 134717: ((62, 54, 42), BRIGHT_GOLD),
    # borders: panel, inset, raised, glow, plain (the overlay border is a ring: RING_ART)
    156340: (PANEL_FILL, GOLD), 134696: ((20, 22, 32), (96, 84, 60)),
    134697: ((40, 44, 60), GOLD), 191395: ((40, 44, 60), BRIGHT_GOLD), 134698: ((24, 26, 36), (96, 84, 60)),
}
PANEL_SHADE = 8


def shade(colour, amount):
    return tuple(max(0, min(255, c + amount)) for c in colour[:3])


def scale(colour, factor):
    return tuple(max(0, min(255, int(c * factor))) for c in colour[:3])


def bevel_panel(width, height, fill, trim, alpha=255):
    """A panel: the fill lighter at the top and darker at the bottom, a dark one-texel rim
    and a one-texel trim inside it."""
    image = Image.new("RGBA", (width, height))
    draw = ImageDraw.Draw(image)
    for y in range(height):
        amount = round(PANEL_SHADE * (1 - 2 * y / max(1, height - 1)))
        draw.line([0, y, width - 1, y], fill=shade(fill, amount) + (alpha,))
    draw.rectangle([0, 0, width - 1, height - 1], outline=scale(fill, 0.4) + (255,))
    if width > 2 and height > 2:
        draw.rectangle([1, 1, width - 2, height - 2], outline=tuple(trim) + (255,))
    return image


# The check boxes: six 21 x 21 images in a row of a 128 x 32 sheet (clear, clear pushed,
# checked, checked pushed, disabled checked, disabled clear): a dark well in a gold frame,
# a light tick when checked.
CHECK_BOXES = 134699
CHECK_CELL = 21
CHECK_WELL = (16, 18, 26)
CHECK_WELL_PUSHED = (40, 44, 60)
CHECK_TICK = (240, 224, 170)


def check_boxes():
    sheet = Image.new("RGBA", (128, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(sheet)
    for index in range(6):
        x0 = index * CHECK_CELL
        disabled = index >= 4
        checked = index in (2, 3, 4)
        pushed = index in (1, 3)
        frame = GREYED[1] if disabled else GOLD
        well = GREYED[0] if disabled else (CHECK_WELL_PUSHED if pushed else CHECK_WELL)
        draw.rectangle([x0 + 1, 1, x0 + CHECK_CELL - 2, CHECK_CELL - 2], fill=well + (255,), outline=frame + (255,),
                       width=2)
        if checked:
            tick = (150, 150, 150) if disabled else CHECK_TICK
            draw.line([(x0 + 5, 10), (x0 + 9, 15), (x0 + 16, 5)], fill=tick + (255,), width=3)
    return sheet


FONT_DIR = "/usr/share/fonts/truetype/dejavu/"


def font(size, serif=True):
    """DejaVu (fonts-dejavu-core), or Pillow's own font when it is not there."""
    name = "DejaVuSerif-Bold.ttf" if serif else "DejaVuSans-Bold.ttf"
    try:
        return ImageFont.truetype(FONT_DIR + name, size)
    except OSError:
        return ImageFont.load_default()


# The game's name as the login screen's logo shows it (and shotcheck.py reads it back).
LOGO_NAME = "VELDRUNE"


def logo(width, height):
    """The game's name in gold capitals over a dark shadow, between two ornamental rules,
    on a clear ground; the name fills the middle 96 rows of the art."""
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    face = font(64)
    box = draw.textbbox((0, 0), LOGO_NAME, font=face)
    x = (width - (box[2] - box[0])) // 2 - box[0]
    y = (height - (box[3] - box[1])) // 2 - box[1]
    for dx, dy in ((-2, 0), (2, 0), (0, -2), (0, 2), (3, 3)):
        draw.text((x + dx, y + dy), LOGO_NAME, font=face, fill=(12, 10, 8, 230))
    # The letters shade from light gold at the top to deep gold at the bottom.
    mask = Image.new("L", (width, height), 0)
    ImageDraw.Draw(mask).text((x, y), LOGO_NAME, font=face, fill=255)
    gold = Image.new("RGBA", (width, height))
    gold_draw = ImageDraw.Draw(gold)
    for row in range(height):
        t = row / max(1, height - 1)
        gold_draw.line([0, row, width - 1, row], fill=(int(250 - 60 * t), int(222 - 80 * t), int(140 - 90 * t), 255))
    image.paste(gold, (0, 0), mask)
    middle = height // 2
    rule_y = (y + box[3] + middle + height // 2) // 2 if height > 128 else min(height - 6, y + box[3] + 6)
    for ry in (max(4, y + box[1] - 8), rule_y):
        draw.line([width // 8, ry, width * 7 // 8, ry], fill=GOLD + (220,), width=2)
        draw.polygon([(width // 2 - 8, ry), (width // 2, ry - 5), (width // 2 + 8, ry), (width // 2, ry + 5)],
                     fill=BRIGHT_GOLD + (255,))
    return image


def banner():
    """The bottom bar: dark, darkening downward, under a gold rule along its top."""
    image = Image.new("RGBA", (256, 64))
    draw = ImageDraw.Draw(image)
    for y in range(64):
        draw.line([0, y, 255, y], fill=shade(BANNER_FILL, 10 - y // 4) + (255,))
    draw.rectangle([0, 0, 255, 1], fill=GOLD + (255,))
    draw.line([0, 2, 255, 2], fill=(12, 12, 16, 255))
    return image


def flat_colour(file_id):
    """The opaque colour that fills a control art: its role's colour in SCREEN_PALETTE, else
    a spread of the id's bits."""
    if file_id in SCREEN_PALETTE:
        return SCREEN_PALETTE[file_id][0] + (255,)
    return (40 + file_id * 37 % 200, 40 + file_id * 91 % 200, 40 + file_id * 53 % 200, 255)


# Character creation's body scale: the strip laid across its upright slider where the
# thumb stands, a gilded rule on a clear ground (the figure shows through above and
# below it), with a bright notch at its middle and ends that fade out.
BODY_SLIDER = 164459
SLIDER_RULE = (10, 21)          # rows of the rule (inclusive)
SLIDER_FADE = 48                # columns over which each end fades in


def body_slider():
    width, height = CONTROL_ART[BODY_SLIDER]
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    top, bottom = SLIDER_RULE
    for x in range(width):
        alpha = round(255 * min(1.0, (x + 1) / SLIDER_FADE, (width - x) / SLIDER_FADE))
        draw.line([x, top, x, bottom], fill=scale(GOLD, 0.4) + (alpha,))
        draw.line([x, top + 1, x, bottom - 1], fill=GOLD + (alpha,))
        draw.line([x, top + 3, x, bottom - 3], fill=FIELD[0] + (alpha,))
    middle = width // 2
    draw.polygon([(middle - 10, (top + bottom) // 2), (middle, top - 6), (middle + 10, (top + bottom) // 2),
                  (middle, bottom + 6)], fill=BRIGHT_GOLD + (255,), outline=scale(GOLD, 0.4) + (255,))
    return image


def control_art(file_id):
    width, height = CONTROL_ART[file_id]
    if file_id == BODY_SLIDER:
        return body_slider()
    if file_id in SCREEN_PALETTE:
        fill, trim = SCREEN_PALETTE[file_id]
        return bevel_panel(width, height, fill, trim, alpha=0 if file_id == TIP_TINTED else 255)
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
    116978: (256, 128, 32, 32),     # the vendor's bag buttons
}
# Test icons: {file id: colour}.
# 0x72F0 is 0x7200's red under an id of its own, read by one test only, which writes it into
# its archive itself once it has asked for it (the interface tests' content leaves it out).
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


# The tabards' overlay 107270, 128 x 64, which a tabard multiplies its cloth by: white
# where the cloth shows as it is, with the folds of hanging cloth (the picture lies on its
# side, as the cape's: its rows run down the cape) and a shaded hem and edges.
TABARD_OVERLAY = 107270


def tabard_overlay():
    image = Image.new("RGBA", (128, 64))
    pixels = image.load()
    for y in range(64):
        fold = 0.82 + 0.18 * math.cos(y / 64 * 2 * math.pi * 3.5) ** 2
        for x in range(128):
            edge = min(x, 127 - x, y, 63 - y)
            shade_ = fold * (0.6 + 0.4 * min(1.0, edge / 5))
            grey = int(255 * shade_)
            pixels[x, y] = (grey, grey, grey, 255)
    return image


# The slot frames: rings twice the overlay's width round a clear middle, so that an
# empty cell shows its frame inside the overlay's ring and an equipment cell's background
# (drawn under the frame) its glyph.
SLOT_FRAMES = 108152
SLOT_FRAME_RING = 8


def slot_frames():
    image = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for cell in range(4):
        x0, y0 = cell % 2 * 52, cell // 2 * 64
        draw.rectangle([x0, y0, x0 + 51, y0 + 63], outline=item_cell_colour(SLOT_FRAMES, cell), width=SLOT_FRAME_RING)
    return image


# The digit atlas's cells 0-9 (a stack's count) carry their digit, white with a dark rim,
# over the cell's flat colour (its corners keep the colour alone).
DIGIT_ATLAS = 107278


def digit_atlas():
    image = flat_item_art(DIGIT_ATLAS)
    draw = ImageDraw.Draw(image)
    face = font(15, serif=False)
    width, _, cell_w, cell_h = ITEM_ART[DIGIT_ATLAS]
    columns = width // cell_w
    for digit in range(10):
        x, y = digit % columns * cell_w + cell_w // 2, digit // columns * cell_h + cell_h // 2
        draw.text((x, y), str(digit), font=face, fill=(255, 255, 255, 255), anchor="mm", stroke_width=1,
                  stroke_fill=(20, 20, 20, 255))
    return image


def item_art(file_id):
    if file_id == SWATCH_ART:
        return swatch_art()
    if file_id == SLOT_OVERLAYS:
        return slot_overlays()
    if file_id == SLOT_FRAMES:
        return slot_frames()
    if file_id == DIGIT_ATLAS:
        return digit_atlas()
    return flat_item_art(file_id)


def flat_item_art(file_id):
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
LOADING_ART = {134761: (110, 100, 50, 255), 134773: (40, 120, 90, 255)}


# The loading screen's bar: its frame and sweeps gilded.
RING_PALETTE = {205424: GOLD, 205423: BRIGHT_GOLD, 205425: BRIGHT_GOLD}
# The overlay border gilded as the panels' trim.
RING_PALETTE[144524] = GOLD


# Frames drawn grown past what they frame (the selected frame, 4 units on every side of a
# doll or an icon): the ring lies that far inside the art's edge, so that it falls on the
# framed edge itself. A ring at the art's edge lay wholly outside, where a doll, which
# clips what it holds to itself, cut it away: the selected icon showed no frame.
RING_INSET = {257163: 4}


def ring_art(file_id):
    width, height, ring = RING_ART[file_id]
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    colour = RING_PALETTE[file_id] + (255,) if file_id in RING_PALETTE else flat_colour(file_id)
    inset = RING_INSET.get(file_id, 0)
    ImageDraw.Draw(image).rectangle([inset, inset, width - 1 - inset, height - 1 - inset], outline=colour, width=ring)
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
    """A view over a meadow: the sky shading down to the horizon, a sun, a mountain range
    standing on the horizon and the meadow below it, the picture's own colour shaded by at
    most PANEL_SHADE from the horizon to the bottom (its lower half, which the screen shows
    below the middle)."""
    width, height = 256, 128
    meadow = LOADING_ART[file_id][:3]
    horizon = height // 2
    image = vertical_gradient(width, height, (60, 90, 150), (200, 190, 170))
    draw = ImageDraw.Draw(image)
    draw.ellipse([width * 5 // 8 - 10, 34, width * 5 // 8 + 10, 54], fill=(255, 240, 200, 255))
    heights = ridge(width, horizon - 12, 12, file_id % 97)
    draw.polygon([(0, horizon)] + [(x, heights[x]) for x in range(width)] + [(width - 1, horizon)],
                 fill=(70, 80, 110, 255))
    for y in range(horizon, height):
        amount = round(PANEL_SHADE * (1 - 2 * (y - horizon) / max(1, height - 1 - horizon)))
        draw.line([0, y, width - 1, y], fill=shade(meadow, amount) + (255,))
    return image


# The pictures of the select and creation screens' cards and scene, drawn from seeded
# shapes: small (the start-up set holds them all), since the cards show them at a
# couple of hundred pixels at most.
CARD = 128


def vertical_gradient(width, height, top, bottom, alpha=255):
    image = Image.new("RGBA", (width, height))
    draw = ImageDraw.Draw(image)
    for y in range(height):
        t = y / max(1, height - 1)
        draw.line([0, y, width - 1, y], fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (alpha,))
    return image


def ridge(width, base, amplitude, seed):
    """The heights of a ridge line across the width: a few seeded waves."""
    waves = [(1 + (seed * 7 + k * 13) % 5, (seed * 31 + k * 17) % 628 / 100.0, amplitude / (k + 1.5))
             for k in range(4)]
    return [base - sum(a * math.sin(2 * math.pi * f * x / width + p) for f, p, a in waves) for x in range(width)]


def landscape(width, height, seed, sky, ground, sun=None):
    """A view: a sky shading to the horizon, a sun, far and near hills and the ground."""
    image = vertical_gradient(width, height, sky[0], sky[1])
    draw = ImageDraw.Draw(image)
    if sun:
        r = width // 10
        cx, cy = width * (3 + seed % 4) // 8, height * 3 // 10
        draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=sun + (255,))
    for layer, (base, amplitude, colour) in enumerate(((0.55, 0.10, ground[0]), (0.70, 0.06, ground[1]))):
        heights = ridge(width, base * height, amplitude * height, seed + layer * 5)
        draw.polygon([(0, height)] + [(x, heights[x]) for x in range(width)] + [(width - 1, height)],
                     fill=colour + (255,))
    return image


# Campaign cards (the three chapters), the play-style cards and the select screen's card
# backgrounds by art group: {file id: (seed, (sky top, sky bottom), (far, near), sun)}.
LANDSCAPES = {
    164429: (1, ((70, 120, 190), (200, 210, 220)), ((70, 100, 80), (50, 90, 40)), (250, 240, 200)),
    164431: (2, ((160, 90, 60), (240, 200, 140)), ((150, 110, 70), (190, 150, 90)), (255, 230, 160)),
    205456: (3, ((40, 50, 90), (150, 170, 200)), ((200, 210, 230), (120, 130, 150)), None),
    164471: (4, ((60, 110, 180), (210, 220, 230)), ((90, 110, 90), (60, 100, 50)), (250, 240, 200)),
}
SELECT_BACKGROUNDS = (164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420, 164408, 164416,
                      164412, 256676, 256674, 256670, 256672, 256678, 283980, 283986, 283982, 283984, 293931)
SELECT_BACKGROUND = 64


def select_background(index):
    """A small dusk view per art group: hue by the group's place in the table."""
    hue = index * 37 % 160
    return landscape(SELECT_BACKGROUND, SELECT_BACKGROUND, index, ((20 + hue // 4, 30, 60 + hue // 3), (90, 80, 110)),
                     ((40, 50 + hue // 4, 60), (30, 40, 40)))


# Profession cards: an emblem per profession on its colour, {file id: (colour, emblem)}.
PROFESSION_CARDS = {
    164455: ((120, 40, 36), "sword"), 164451: ((150, 110, 40), "bow"), 164447: ((60, 90, 150), "star"),
    164449: ((200, 200, 200), "cross"), 164445: ((70, 50, 90), "skull"), 164443: ((40, 110, 140), "flame"),
    164441: ((40, 40, 40), "dagger"), 164453: ((90, 130, 60), "leaf"), 205464: ((160, 130, 60), "spear"),
    205462: ((130, 60, 110), "moon"),
}
EMBLEM = (236, 214, 150)


def emblem(draw, kind, cx, cy, r):
    colour = EMBLEM + (255,)
    if kind in ("sword", "dagger", "spear"):
        length = r if kind != "dagger" else r * 2 // 3
        draw.polygon([(cx, cy - length), (cx + 6, cy - length + 12), (cx + 6, cy + length // 2),
                      (cx - 6, cy + length // 2), (cx - 6, cy - length + 12)], fill=colour)
        draw.rectangle([cx - 18, cy + length // 2, cx + 18, cy + length // 2 + 6], fill=colour)
        draw.rectangle([cx - 3, cy + length // 2 + 6, cx + 3, cy + length // 2 + 22], fill=colour)
    elif kind == "bow":
        draw.arc([cx - r, cy - r, cx + r // 2, cy + r], 280, 80, fill=colour, width=6)
        draw.line([cx + r // 4, cy - r + 8, cx + r // 4, cy + r - 8], fill=colour, width=2)
        draw.line([cx - r, cy, cx + r, cy], fill=colour, width=3)
    elif kind == "star":
        points = [(cx + (r if k % 2 == 0 else r // 2.5) * math.sin(k * math.pi / 5),
                   cy - (r if k % 2 == 0 else r // 2.5) * math.cos(k * math.pi / 5)) for k in range(10)]
        draw.polygon(points, fill=colour)
    elif kind == "cross":
        draw.rectangle([cx - 8, cy - r, cx + 8, cy + r], fill=(200, 60, 50, 255))
        draw.rectangle([cx - r * 2 // 3, cy - r // 3 - 8, cx + r * 2 // 3, cy - r // 3 + 8], fill=(200, 60, 50, 255))
    elif kind == "skull":
        draw.ellipse([cx - r * 2 // 3, cy - r, cx + r * 2 // 3, cy + r // 3], fill=colour)
        draw.rectangle([cx - r // 3, cy, cx + r // 3, cy + r // 2], fill=colour)
        for side in (-1, 1):
            eye = cx + side * r // 3
            draw.ellipse([eye - 8, cy - r // 2, eye + 8, cy - r // 2 + 16], fill=(0, 0, 0, 255))
    elif kind == "flame":
        draw.polygon([(cx, cy - r), (cx + r // 2, cy), (cx + r // 3, cy + r // 2), (cx - r // 3, cy + r // 2),
                      (cx - r // 2, cy)], fill=(250, 170, 60, 255))
        draw.polygon([(cx, cy - r // 3), (cx + r // 5, cy + r // 3), (cx - r // 5, cy + r // 3)], fill=colour)
    elif kind == "leaf":
        draw.ellipse([cx - r // 2, cy - r, cx + r // 2, cy + r], fill=colour)
        draw.line([cx, cy - r + 6, cx, cy + r], fill=(60, 90, 40, 255), width=3)
    else:       # moon
        draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=colour)
        draw.ellipse([cx - r // 2, cy - r - 4, cx + r + 8, cy + r - 8], fill=(0, 0, 0, 0))


def profession_card(file_id):
    """The emblem centred in the part of the card the profession page shows (the art's
    left 0.898 and top 0.877)."""
    colour, kind = PROFESSION_CARDS[file_id]
    width, height = int(CARD * 0.8984375), int(CARD * 0.876953125)
    image = vertical_gradient(CARD, CARD, shade(colour, 40), scale(colour, 0.35))
    draw = ImageDraw.Draw(image)
    emblem(draw, kind, width // 2, height // 2, CARD // 3)
    draw.rectangle([0, 0, width - 1, height - 1], outline=GOLD + (255,), width=2)
    return image


def crossed_swords():
    """The PvP card: two blades crossed on a dark red field."""
    image = vertical_gradient(CARD, CARD, (110, 30, 30), (30, 10, 10))
    layer = Image.new("RGBA", (CARD, CARD), (0, 0, 0, 0))
    emblem(ImageDraw.Draw(layer), "sword", CARD // 2, CARD // 2, CARD // 3)
    image.alpha_composite(layer.rotate(35, resample=Image.BICUBIC))
    image.alpha_composite(layer.rotate(-35, resample=Image.BICUBIC))
    return image


def figure(width, height, tint):
    """A standing figure's silhouette (the sex cards without previews, the select
    screen's empty card)."""
    image = vertical_gradient(width, height, (50, 56, 80), (16, 18, 28))
    draw = ImageDraw.Draw(image)
    cx, unit = width // 2, height / 16
    draw.ellipse([cx - 2 * unit, 2 * unit, cx + 2 * unit, 6 * unit], fill=tint + (255,))
    draw.polygon([(cx - 4 * unit, 15 * unit), (cx - 3 * unit, 7 * unit), (cx + 3 * unit, 7 * unit),
                  (cx + 4 * unit, 15 * unit)], fill=tint + (255,))
    return image


def card_frame():
    """The cards' frame: gilded metal, lit from the upper left (the frame mesh maps the
    card's square onto the whole art)."""
    image = Image.new("RGBA", (CARD, CARD))
    pixels = image.load()
    for y in range(CARD):
        for x in range(CARD):
            light = 1.15 - 0.5 * (x + y) / (2 * CARD) + 0.12 * math.sin((x - y) / 6.0)
            pixels[x, y] = scale(GOLD, light) + (255,)
    return image


def card_glow():
    """The selected card's glowing border, a strip scrolled along its length: warm gold,
    brightest along the middle row and pulsing along u, its colour premultiplied by its
    cover (the strip adds light)."""
    image = Image.new("RGBA", (64, 16))
    pixels = image.load()
    for y in range(16):
        across = max(0.0, 1 - abs(y - 7.5) / 8)
        for x in range(64):
            level = across * across * (0.6 + 0.4 * math.sin(2 * math.pi * x / 64))
            pixels[x, y] = (int(200 * level), int(150 * level), int(70 * level), int(255 * level))
    return image


def selector_band():
    """The band behind select's cards: clear at its top, darkening to a smoky shelf at its
    bottom, a gold rule where the shelf begins."""
    width, height = 256, 128
    image = Image.new("RGBA", (width, height))
    draw = ImageDraw.Draw(image)
    for y in range(height):
        t = y / (height - 1)
        draw.line([0, y, width - 1, y], fill=(10, 12, 20, int(190 * t * t)))
    draw.line([0, height * 3 // 4, width - 1, height * 3 // 4], fill=GOLD + (200,))
    return image


def state_items():
    """The creation state bar's marks, four 32 x 32 images of a 64 x 64 sheet: image 2 is
    a step's disc, image 1 the tick drawn over a step already done (0 and 3 unused)."""
    sheet = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(sheet)
    draw.ellipse([5, 37, 26, 58], fill=(44, 48, 66, 255), outline=GOLD + (255,), width=2)
    draw.line([(43, 16), (47, 21), (54, 10)], fill=CHECK_TICK + (255,), width=3)
    return sheet


def state_strip():
    """The current step's strip behind its name, 64 x 32 (end caps of 16): a banner panel,
    opaque, since the strip is drawn without blending."""
    return bevel_panel(64, 32, (96, 36, 30), GOLD)


def camera_help():
    """The camera help's picture, 64 x 128: a mouse, its buttons marked."""
    image = Image.new("RGBA", (64, 128), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([8, 20, 55, 110], radius=22, fill=(60, 64, 80, 255), outline=GOLD + (255,), width=2)
    draw.line([31, 20, 31, 60], fill=GOLD + (255,), width=2)
    draw.line([8, 60, 55, 60], fill=GOLD + (255,), width=2)
    draw.rounded_rectangle([28, 30, 35, 48], radius=3, fill=BRIGHT_GOLD + (255,))
    return image


SELECT_PLACEHOLDER = 164398
SELECTOR_BAND = 200570
INFO_BACKGROUND = 296984
CARD_FRAME, CARD_GLOW = 164307, 164397
SCREEN_ART = {
    SELECT_PLACEHOLDER: lambda: figure(64, 64, (70, 76, 96)),
    SELECTOR_BAND: selector_band,
    INFO_BACKGROUND: lambda: bevel_panel(128, 128, PANEL_FILL, GOLD, alpha=200),
    CARD_FRAME: card_frame,
    CARD_GLOW: card_glow,
    164473: crossed_swords,
    164467: lambda: figure(64, 128, (150, 120, 100)),
    164465: lambda: figure(64, 128, (120, 110, 150)),
    144533: state_items,
    164424: state_strip,
    175120: camera_help,
}
for _file_id, (_seed, _sky, _ground, _sun) in LANDSCAPES.items():
    SCREEN_ART[_file_id] = (lambda s=_seed, k=_sky, g=_ground, u=_sun: landscape(CARD, CARD, s, k, g, u))
for _index, _file_id in enumerate(SELECT_BACKGROUNDS):
    SCREEN_ART[_file_id] = (lambda i=_index: select_background(i))
for _file_id in PROFESSION_CARDS:
    SCREEN_ART[_file_id] = (lambda f=_file_id: profession_card(f))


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
# Light greys: the client tints the bar and the pointer with the character's name colour.
BAR_FILL = (240, 240, 240, 255)
BAR_EMPTY = (48, 48, 48, 255)
POINTER_COLOUR = (240, 240, 240, 255)


def char_bar():
    image = Image.new("RGBA", (256, 128), (255, 255, 255, 128))
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 64, 255, 95], fill=BAR_FILL)
    draw.rectangle([0, 96, 255, 127], fill=BAR_EMPTY)
    return image


# The pointer's outline in a half, (x, y) texels: square shoulders over a point at the
# foot, so that its middle column is body from near the top to near the foot wherever the
# pointer bobs; the rim's width in texels.
POINTER_SHAPE = [(2, 4), (29, 4), (29, 36), (15.5, 60), (2, 36)]
POINTER_RIM = 3


def char_pointer():
    image = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.polygon([(x + 32, y) for x, y in POINTER_SHAPE], fill=POINTER_COLOUR)
    draw.line(POINTER_SHAPE + POINTER_SHAPE[:1], fill=(255, 255, 255, 255), width=POINTER_RIM, joint="curve")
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


START_BUTTON, START_LIST, START_ICONS, WEAPON_SLOT, KEY_DIGITS = 143780, 143778, 143781, 144758, 143032
BUTTON_COLOURS = ((60, 90, 160, 255), (90, 130, 220, 255), (40, 60, 110, 255), (70, 100, 170, 255))
LIST_FILL, LIST_RIM = (30, 34, 60, 255), (200, 170, 90, 255)
SLOT_FILL, SLOT_RIM, SLOT_GLOW = (40, 40, 48, 255), (160, 160, 170, 255), (255, 210, 60, 255)


def start_button():
    image = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for n, colour in enumerate(BUTTON_COLOURS):
        y0 = n * 27
        draw.rectangle([0, y0, 127, y0 + 26], fill=HUD_BORDER)
        draw.rectangle([1, y0 + 1, 126, y0 + 25], fill=colour)
        draw.rectangle([1, y0 + 1, 12, y0 + 25], fill=HUD_BORDER)
    return image


def start_list():
    image = Image.new("RGBA", (128, 128), LIST_RIM)
    ImageDraw.Draw(image).rectangle([2, 2, 125, 125], fill=LIST_FILL)
    return image


def start_icons():
    image = Image.new("RGBA", (256, 256), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for n in range(72):
        x0, y0 = (n % 10) * 24, (n // 10) * 24
        base = hud_cell_colour(START_ICONS, n // 4)
        colour = tuple(min(255, c + 24 * (n % 4)) for c in base[:3]) + (255,)
        draw.rectangle([x0, y0, x0 + 23, y0 + 23], fill=HUD_BORDER)
        draw.rectangle([x0 + 1, y0 + 1, x0 + 22, y0 + 22], fill=colour)
    return image


def weapon_slot():
    image = Image.new("RGBA", (128, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, 63, 63], fill=SLOT_RIM)
    draw.rectangle([4, 4, 59, 59], fill=SLOT_FILL)
    draw.rectangle([64, 0, 127, 63], fill=SLOT_GLOW)
    draw.rectangle([68, 4, 123, 59], fill=(0, 0, 0, 0))
    return image


def key_digits():
    image = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for n in range(25):
        x0, y0 = (n % 5) * 24, (n // 5) * 24
        draw.rectangle([x0, y0, x0 + 23, y0 + 23], fill=hud_cell_colour(KEY_DIGITS, n))
    return image


LAUNCHER_ART = {START_BUTTON: start_button, START_LIST: start_list, START_ICONS: start_icons,
                WEAPON_SLOT: weapon_slot, KEY_DIGITS: key_digits}

HINT_PICTURE = 0x7220
HINT_PICTURE_COLOUR = (40, 200, 120, 255)


COINS = 122674
PLATINUM_COIN, GOLD_COIN = (170, 200, 245, 255), (235, 160, 20, 255)


def coins():
    image = Image.new("RGBA", (64, 32), PLATINUM_COIN)
    ImageDraw.Draw(image).rectangle([32, 0, 63, 31], fill=GOLD_COIN)
    return image


# The compass's art (COMPASS_ART, in the start-up set: the compass shows from the map's
# first frame). The rose's three layers are 256 x 256 and clear outside the rim, so the
# compass shows no square round its disc; the disc stands for 0.40625 of the texture.
COMPASS_ROSE, COMPASS_RIM, COMPASS_MASK = 143016, 143015, 143017
COMPASS_RING, COMPASS_RING_BUTTONS, COMPASS_FLAG_ICONS = 256680, 256681, 256682
COMPASS_DOT, COMPASS_HIGHLIGHT, COMPASS_PING_ICON, COMPASS_PING_RING = 50465, 50466, 50468, 49225
COMPASS_QUEST, COMPASS_PULSE, COMPASS_ARROW, COMPASS_ARROW_OBSERVER = 111829, 111831, 23867, 158487
COMPASS_CURSORS = (265536, 265538, 265540, 265542)
COMPASS_MAP_FALLBACK = 9153
PARCHMENT = (222, 200, 150)
ROSE_INK = (90, 60, 30, 255)
ROSE_NORTH = (170, 30, 30, 255)
RIM_GOLD = (176, 140, 70, 255)
COMPASS_ROSE_ALPHA = 110
COMPASS_ROSE_HUB = 24               # texels: the star's clear middle
COMPASS_QUEST_COLOUR = (255, 200, 40, 255)
COMPASS_DISC = 0.40625
# The rim's outer radius: short of the texture's edge, whose texels a turned layer repeats
# beyond it (the layers are clamped), so that the square round the disc stays clear.
COMPASS_RIM_OUTER = 0.48
# The third layer doubles the colour under it by its own colour times its alpha: 128 opaque
# leaves the frame as it is, more lightens it.
COMPASS_MASK_NEUTRAL = (128, 128, 128, 255)
COMPASS_MASK_LIGHT = (150, 150, 150, 255)


def compass_disc_layer(fill, rim_from, rim_to, rim):
    """A 256 x 256 layer: fill inside the disc, rim between the radii, clear outside."""
    size = 256
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    pixels = image.load()
    for y in range(size):
        for x in range(size):
            r = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / size
            if r <= rim_from:
                pixels[x, y] = fill
            elif r <= rim_to:
                pixels[x, y] = rim
    return image


def compass_mask():
    image = Image.new("RGBA", (256, 256), COMPASS_MASK_NEUTRAL)
    image.alpha_composite(compass_disc_layer(COMPASS_MASK_LIGHT, COMPASS_RIM_OUTER, COMPASS_RIM_OUTER, (0, 0, 0, 0)))
    return image


def compass_rose():
    # Parchment, half see-through so that the map picture under it shows, with a
    # four-point star whose north point is red.
    image = compass_disc_layer(PARCHMENT + (COMPASS_ROSE_ALPHA,), COMPASS_DISC, COMPASS_DISC, (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    c, long, short = 128, 96, 16
    for dx, dy in ((0, -1), (1, 0), (0, 1), (-1, 0)):
        tip = (c + dx * long, c + dy * long)
        side = (c + dy * short, c - dx * short)
        other = (c - dy * short, c + dx * short)
        draw.polygon([tip, side, (c, c), other], fill=ROSE_NORTH if dy == -1 else ROSE_INK)
    # The star leaves its middle clear: the rose lies over the agents' dots, and those
    # round the character sit there.
    hub = COMPASS_ROSE_HUB
    draw.ellipse([c - hub, c - hub, c + hub, c + hub], fill=PARCHMENT + (COMPASS_ROSE_ALPHA,))
    return image


def compass_symbol(size, colour, shape):
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    m = max(1, size // 8)
    if shape == "disc":
        draw.ellipse([m, m, size - 1 - m, size - 1 - m], fill=colour)
    elif shape == "ring":
        draw.ellipse([m, m, size - 1 - m, size - 1 - m], outline=colour, width=max(2, size // 10))
    else:
        draw.polygon([(size / 2, m), (size - 1 - m, size - 1 - m), (size / 2, size * 0.7), (m, size - 1 - m)], fill=colour)
    return image


def compass_dots():
    """The dots' sheet, 64 x 64: a white disc in each 32 x 32 quarter. The agents' dots take
    the top two cells, and a stroke's ribbon runs down the top-left one, so that the middle
    of a stroke shows the disc's widest row."""
    image = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    for n in range(4):
        image.paste(compass_symbol(32, (255, 255, 255, 255), "disc"), ((n % 2) * 32, (n // 2) * 32))
    return image


def compass_sheet(width, height, cell, cells, shape):
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    per_row = width // cell
    for n in range(cells):
        image.paste(compass_symbol(cell, hud_cell_colour(width, n), shape), ((n % per_row) * cell, (n // per_row) * cell))
    return image


COMPASS_ART = {
    COMPASS_ROSE: compass_rose,
    COMPASS_RIM: lambda: compass_disc_layer((0, 0, 0, 0), COMPASS_DISC, COMPASS_RIM_OUTER, RIM_GOLD),
    # Grey outside the rim, not clear: black there would black out the square round the disc.
    COMPASS_MASK: compass_mask,
    COMPASS_RING: lambda: compass_disc_layer((0, 0, 0, 0), 0.42, COMPASS_RIM_OUTER, (120, 100, 70, 200)),
    COMPASS_RING_BUTTONS: lambda: compass_sheet(256, 512, 64, 27, "disc"),
    COMPASS_FLAG_ICONS: lambda: compass_sheet(128, 64, 32, 8, "arrow"),
    COMPASS_DOT: compass_dots,
    COMPASS_HIGHLIGHT: lambda: compass_symbol(32, (255, 255, 255, 255), "ring"),
    COMPASS_PING_ICON: lambda: compass_symbol(32, (255, 255, 255, 255), "disc"),
    COMPASS_PING_RING: lambda: compass_symbol(64, (255, 255, 255, 255), "ring"),
    COMPASS_QUEST: lambda: compass_symbol(32, COMPASS_QUEST_COLOUR, "arrow"),
    COMPASS_PULSE: lambda: compass_symbol(64, (255, 255, 255, 255), "ring"),
    COMPASS_ARROW: lambda: compass_symbol(32, (255, 255, 255, 255), "arrow"),
    COMPASS_ARROW_OBSERVER: lambda: compass_symbol(32, (200, 220, 255, 255), "arrow"),
    # Where the map picture has no chunk or ends: opaque parchment, 64 x 64.
    COMPASS_MAP_FALLBACK: lambda: Image.new("RGBA", (64, 64), PARCHMENT + (255,)),
}
for _cursor in COMPASS_CURSORS:
    COMPASS_ART[_cursor] = lambda: cursor(0, 0, (255, 220, 120, 255))


# The skill icons' art: the frames atlas by geoset, its rings' colours, the empty skill's
# and the test skills' icons, the strips and the overlay sheets
# {file id: ((width, height), (cell width, cell height), cells)}.
SKILL_FRAMES = 265556
SKILL_FRAME_CELLS = ((0, 56), (56, 56), (112, 56), (168, 56), (0, 112), (56, 112),
                     (112, 0), (168, 0), (0, 0), (56, 0), (112, 112), (168, 112))
SKILL_FRAME_COLOURS = ((200, 60, 60), (230, 120, 40), (60, 180, 60), (150, 220, 40), (60, 90, 210), (150, 70, 220),
                       (40, 190, 190), (220, 200, 60), (128, 128, 128), (240, 240, 240), (190, 60, 150),
                       (110, 70, 30))
SKILL_FRAME_RING = 6
SKILL_EMPTY = 265559
SKILL_EMPTY_COLOUR = (90, 90, 110, 255)
SKILL_ICONS = {0x7230: (230, 60, 60, 255), 0x7231: (60, 200, 80, 255), 0x7232: (70, 90, 230, 255),
               0x7233: (240, 220, 70, 255)}
# The icons of the game data's first skills (gen_gamedata.py: 0x600000 + skill), one flat
# colour each, for the skill bar and the effects panels the realm's game server fills.
GAME_SKILL_ICONS = {0x600000 + skill: hud_cell_colour(0x600000, skill) for skill in range(1, 23)}
SKILL_STRIPS = (265557, 265558)
SKILL_STRIP_ALPHA = 160
SKILL_OVERLAY_ART = {
    265561: ((64, 64), (32, 32), 4), 265562: ((64, 64), (56, 56), 1), 265563: ((64, 64), (56, 56), 1),
    265564: ((128, 128), (24, 24), 22), 265578: ((64, 64), (56, 56), 1), 265579: ((64, 64), (64, 64), 1),
    265580: ((64, 64), (64, 64), 1), 265581: ((64, 64), (56, 56), 1), 265582: ((128, 64), (32, 32), 6),
    265570: ((128, 64), (32, 32), 6), 265571: ((128, 128), (21, 64), 9), 265572: ((64, 64), (56, 56), 1),
    265573: ((128, 128), (128, 128), 1), 265574: ((128, 32), (16, 16), 11),
    293022: ((64, 64), (24, 24), 3), 277156: ((256, 128), (24, 24), 36), 152636: ((32, 32), (32, 32), 1),
}


# The floating numbers' fonts, by material: heals, the two other kinds, damage from foes
# and damage from friends (the player's blows).
NUMBER_FONTS = {265565: (90, 230, 110), 265566: (255, 255, 255), 265569: (200, 200, 255),
                265567: (255, 90, 80), 265568: (255, 220, 40)}
NUMBER_GLYPHS = "0123456789-+"
NUMBER_CELL = 32


def number_font(file_id):
    colour = NUMBER_FONTS[file_id]
    image = Image.new("RGBA", (4 * NUMBER_CELL, 4 * NUMBER_CELL), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    face = font(26, serif=False)
    for cell, glyph in enumerate(NUMBER_GLYPHS):
        x, y = cell % 4 * NUMBER_CELL + NUMBER_CELL // 2, cell // 4 * NUMBER_CELL + NUMBER_CELL // 2
        draw.text((x, y), glyph, font=face, fill=colour + (255,), anchor="mm", stroke_width=2,
                  stroke_fill=(20, 20, 20, 255))
    return image


def skill_frames():
    image = Image.new("RGBA", (256, 256), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for (x, y), colour in zip(SKILL_FRAME_CELLS, SKILL_FRAME_COLOURS):
        draw.rectangle([x, y, x + 55, y + 55], outline=colour + (255,), width=SKILL_FRAME_RING)
    return image


def skill_strip(file_id):
    image = Image.new("RGBA", (256, 256), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for cell in range(16):
        x, y = cell % 4 * 64, cell // 4 * 64
        draw.rectangle([x, y, x + 63, y + 63], fill=hud_cell_colour(file_id, cell)[:3] + (SKILL_STRIP_ALPHA,))
    return image


# The party windows' image buttons (in the start-up set: each class cuts its art as it
# registers), sheets like the overlays': the invite button and the ready states 301079 (21
# of 22 x 22 in 256 x 64), the party mode buttons 293027 (6 of 22 x 22 in 128 x 64), the
# assist button 93156 (4 of 32 x 16 in 64 x 32) and the commander button 229442 (2 of 20 x
# 20 in 64 x 32); the ready menu's face and the highlight are the skill toolbar's 293022
# and 152636.
PARTY_ART = {
    301079: ((256, 64), (22, 22), 21), 293027: ((128, 64), (22, 22), 6), 93156: ((64, 32), (32, 16), 4),
    229442: ((64, 32), (20, 20), 2),
}
# The party search's relation icons 265576 (3 of 32 x 16 in 128 x 16: asked by the other
# party, asked by the own, both ways) and the battle guide's entry icons 283989 (4 of 64 x
# 64 in 128 x 128), cut as their classes register, sheets like the others.
PARTY_ART.update({265576: ((128, 16), (32, 16), 3), 283989: ((128, 128), (64, 64), 4)})
# The observer's party buttons 158269 (6 of 32 x 32 in 128 x 64: the backgrounds at rest,
# checked, pushed and lit, the list button and the list button pushed), cut as their
# class registers.
PARTY_ART.update({158269: ((128, 64), (32, 32), 6)})
# The tournament parties' filter menu face's icons 283990 (2 of 24 x 24 in 64 x 32: the
# pairs, every party; an id of the realm's choosing), over the ready face's backgrounds.
PARTY_ART.update({283990: ((64, 32), (24, 24), 2)})
# The small button 151338 (3 of 32 x 16 in 64 x 32: at rest, lit, disabled), the guild
# roster's row menus, in the start-up set as well.
SMALL_BUTTON_ART = {151338: ((64, 32), (32, 16), 3)}


def skill_overlay(file_id):
    (width, height), (cell_w, cell_h), cells = SKILL_OVERLAY_ART.get(file_id) or PARTY_ART.get(file_id) or SMALL_BUTTON_ART[file_id]
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    per_row = width // cell_w
    for cell in range(cells):
        x, y = cell % per_row * cell_w, cell // per_row * cell_h
        fill, rim = hud_cell_colour(file_id, cell), (255, 255, 255, 255)
        if file_id in SKILL_SHADES:
            fill, rim = fill[:3] + (SKILL_SHADE_ALPHA,), rim[:3] + (SKILL_SHADE_ALPHA,)
        draw.rectangle([x, y, x + cell_w - 1, y + cell_h - 1], fill=fill, outline=rim)
    return image


# The skill images' shades lie over the icon while it is ready, hovered, dimmed, out of
# reach, downloading or a drop target: a tint the icon shows through (opaque, every slot
# of a ready bar was one flat colour and no icon was seen).
SKILL_SHADES = (265562, 265563, 265578, 265579, 265580, 265581)
SKILL_SHADE_ALPHA = 80


# The world map's location-tag icons: 58 image lists cut from these arts. Layouts: (art
# size, image size, images); lists: (art file, single image, layout). Each image of each
# list is a block of its own colour (list and image spread over the hues) with a white
# rim, so that a picture tells which list and image a tag shows. An art two lists share
# is drawn for the first.
TAG_LAYOUTS = [
    ((256, 128), (128, 128), 2), ((128, 64), (64, 64), 2), ((128, 128), (32, 32), 16), ((64, 32), (32, 32), 2),
    ((256, 128), (128, 128), 2), ((128, 64), (64, 64), 2), ((128, 64), (64, 64), 2), ((256, 128), (128, 128), 2),
    ((256, 128), (128, 128), 2), ((128, 64), (64, 64), 2), ((256, 128), (128, 128), 2), ((256, 128), (128, 128), 2),
    ((256, 128), (128, 128), 2), ((256, 128), (128, 128), 2), ((128, 64), (64, 64), 2), ((256, 128), (128, 128), 2),
    ((256, 128), (128, 128), 2), ((128, 64), (64, 64), 2), ((64, 32), (32, 32), 2), ((128, 64), (64, 64), 2),
    ((128, 64), (64, 64), 2), ((256, 128), (128, 128), 2), ((256, 128), (256, 64), 2),
]
TAG_LISTS = [
    (55410, False, 1), (79517, False, 2), (79518, False, 2), (164508, False, 4), (164510, False, 5),
    (164512, False, 0), (337393, False, 1), (175139, False, 0), (175141, True, 0), (175143, True, 0),
    (175145, True, 0), (175147, False, 1), (175149, False, 3), (175151, False, 1), (175153, False, 6),
    (175155, False, 8), (175157, False, 7), (175159, True, 7), (175161, True, 7), (175163, True, 7),
    (175165, True, 7), (175167, False, 8), (175169, False, 9), (175171, False, 7), (265592, True, 12),
    (265594, True, 13), (265596, False, 13), (265594, True, 14), (265596, False, 14), (229446, False, 11),
    (229448, False, 12), (229452, True, 12), (229454, True, 12), (229456, True, 12), (229458, False, 12),
    (205483, False, 15), (205485, False, 16), (275558, False, 10), (229462, False, 11), (229464, False, 12),
    (229468, True, 12), (229470, True, 12), (229472, True, 12), (205487, False, 15), (205489, False, 16),
    (329775, False, 17), (329775, False, 18), (329777, False, 19), (329776, False, 20), (284001, False, 22),
    (284003, False, 21), (284005, True, 21), (284007, True, 21), (284009, True, 21), (284011, True, 21),
    (284013, False, 21), (329779, False, 19), (329778, False, 20),
]


TAG_ART_IDS = {file_id for file_id, _, _ in TAG_LISTS}
# The world map's frontier ribbons: faction 0's and faction 1's texture, one colour each.
FRONTIER_ART = {265588: (230, 40, 40, 255), 265590: (40, 90, 235, 255)}


# The feat board's medals (first, second and third place): the entries' 32 x 32 cells of a
# 128 x 32 strip, and the detail tip's 64 x 96 cells of a 256 x 128 picture (a fourth
# cell, a plain ribbon, for the places after the third).
FEAT_MEDALS = 134550
FEAT_DETAIL_MEDALS = 134551
MEDAL_COLOURS = ((240, 200, 40, 255), (200, 205, 215, 255), (200, 120, 50, 255), (90, 110, 160, 255))


def medal_art(file_id):
    size, (cell_w, cell_h) = ((128, 32), (32, 32)) if file_id == FEAT_MEDALS else ((256, 128), (64, 96))
    image = Image.new("RGBA", size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for cell, colour in enumerate(MEDAL_COLOURS):
        x = cell * cell_w
        if file_id == FEAT_DETAIL_MEDALS:
            draw.polygon([(x + 22, 0), (x + 42, 0), (x + 38, cell_h - 56), (x + 26, cell_h - 56)],
                         fill=(150, 30, 30, 255))
        disc = (x + 3, cell_h - cell_w + 3, x + cell_w - 4, cell_h - 4)
        draw.ellipse(disc, fill=colour, outline=(255, 255, 255, 255))
    return image


def tag_colour(list_index, image):
    """A colour of its own for each list and image: hues by list, brightness by image."""
    import colorsys
    r, g, b = colorsys.hsv_to_rgb(list_index * 0.6180339 % 1.0, 0.85, 1.0 if image % 2 == 0 else 0.6)
    return (int(r * 255), int(g * 255), int(b * 255), 255)


def tag_art():
    pictures = {}
    for index, (file_id, single, layout) in enumerate(TAG_LISTS):
        if file_id in pictures:
            continue
        art_size, (cell_w, cell_h), count = TAG_LAYOUTS[layout]
        if single:
            art_size, count = (cell_w, cell_h), 1
        image = Image.new("RGBA", art_size, (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        per_row = art_size[0] // cell_w
        for cell in range(count):
            x, y = cell % per_row * cell_w, cell // per_row * cell_h
            draw.rectangle([x + 2, y + 2, x + cell_w - 3, y + cell_h - 3], fill=tag_colour(index, cell),
                           outline=(255, 255, 255, 255))
        pictures[file_id] = image
    return pictures


# The capture flash (265573) turns three quads over a newly placed skill's icon: two cut
# from the top-left (u 0 to 0.4, v 0.02 to 0.43), one from the bottom-right (u 0.39 to 1,
# v 0.375 to 1). Each holds a glow on clear that fades out to its edge: a four-point
# sparkle in the first, a round glow in the second (a flat cell there drew the bar's
# slots as opaque squares turning for three seconds).
CAPTURE_FLASH = 265573
CAPTURE_FLASH_COLOUR = (255, 240, 190)
CAPTURE_SPARKLE = (25.5, 29.5, 24.0)        # centre x, y and reach, texels
CAPTURE_GLOW = (89.5, 88.5, 38.0)


def capture_flash():
    image = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
    pixels = image.load()
    sx, sy, sr = CAPTURE_SPARKLE
    gx, gy, gr = CAPTURE_GLOW
    for y in range(128):
        for x in range(128):
            dx, dy = abs(x + 0.5 - sx), abs(y + 0.5 - sy)
            # The sparkle: two thin diamonds crossed, brightest at the centre.
            sparkle = max(0.0, 1 - (dx + 6 * dy) / sr, 1 - (6 * dx + dy) / sr) if dx < sr and dy < sr else 0.0
            d = math.hypot(x + 0.5 - gx, y + 0.5 - gy)
            glow = max(0.0, 1 - d / gr) ** 2
            a = min(1.0, sparkle + glow)
            if a > 0:
                pixels[x, y] = tuple(round(c * a) for c in CAPTURE_FLASH_COLOUR) + (round(255 * a),)
    return image


def skill_art():
    pictures = {SKILL_FRAMES: skill_frames(), SKILL_EMPTY: Image.new("RGBA", (64, 64), SKILL_EMPTY_COLOUR)}
    for file_id, colour in list(SKILL_ICONS.items()) + list(GAME_SKILL_ICONS.items()):
        pictures[file_id] = Image.new("RGBA", (64, 64), colour)
    for file_id in SKILL_STRIPS:
        pictures[file_id] = skill_strip(file_id)
    for file_id in list(SKILL_OVERLAY_ART) + list(PARTY_ART) + list(SMALL_BUTTON_ART):
        pictures[file_id] = skill_overlay(file_id)
    pictures[CAPTURE_FLASH] = capture_flash()
    pictures[OBSERVE_BUTTONS] = observe_buttons()
    return pictures


# The observer's party buttons (158269): each background a frame round a clear middle, so
# that the party's colour, drawn under it, shows; checked and lit brighter, pushed darker;
# the list button (4, 5 pushed) a filled cell with three bars.
OBSERVE_BUTTONS = 158269
OBSERVE_FRAMES = ((150, 150, 150), (255, 230, 140), (90, 90, 90), (220, 220, 220))


def observe_buttons():
    image = Image.new("RGBA", (128, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for cell in range(6):
        x, y = cell % 4 * 32, cell // 4 * 32
        if cell < 4:
            draw.rectangle([x + 1, y + 1, x + 30, y + 30], outline=OBSERVE_FRAMES[cell] + (255,), width=3)
            continue
        draw.rectangle([x + 1, y + 1, x + 30, y + 30], fill=(70, 80, 110, 255) if cell == 4 else (50, 56, 80, 255),
                       outline=(200, 200, 200, 255))
        for bar in range(3):
            draw.rectangle([x + 8, y + 9 + bar * 6, x + 23, y + 10 + bar * 6], fill=(230, 230, 230, 255))
    return image


# The inventory's art (INVENTORY_ART, in the start-up set), drawn at four times its size
# and reduced, so that the small glyphs keep smooth edges.
INV_SUPER = 4
INV_GLYPH = (150, 140, 120)         # an empty slot's engraved glyph
INV_WELL = (22, 24, 32)             # a slot's recessed middle
INV_RIM = (92, 80, 56)              # a slot's bevelled frame


def inv_glyph(draw, kind, cx, cy, r, colour):
    """A silhouette of what belongs in a place, r its half height (supersampled units)."""
    r = int(r)
    c = colour + (255,) if len(colour) == 3 else colour
    w = max(2, r // 8)
    if kind == "sword":
        draw.polygon([(cx - r * 0.75, cy + r * 0.6), (cx + r * 0.5, cy - r * 0.7), (cx + r * 0.8, cy - r * 0.8),
                      (cx + r * 0.7, cy - r * 0.5), (cx - r * 0.55, cy + r * 0.8)], fill=c)
        draw.line([(cx - r * 0.75, cy + r * 0.25), (cx - r * 0.25, cy + r * 0.75)], fill=c, width=w * 2)
        draw.line([(cx - r * 0.6, cy + r * 0.6), (cx - r * 0.9, cy + r * 0.9)], fill=c, width=w * 2)
    elif kind == "shield":
        draw.polygon([(cx - r * 0.7, cy - r * 0.8), (cx + r * 0.7, cy - r * 0.8), (cx + r * 0.7, cy),
                      (cx, cy + r * 0.9), (cx - r * 0.7, cy)], fill=c)
        draw.line([(cx, cy - r * 0.65), (cx, cy + r * 0.6)], fill=(0, 0, 0, 90), width=w)
    elif kind == "helm":
        draw.chord([cx - r * 0.7, cy - r * 0.8, cx + r * 0.7, cy + r * 0.6], 180, 360, fill=c)
        draw.rectangle([cx - r * 0.7, cy - r * 0.12, cx - r * 0.4, cy + r * 0.7], fill=c)
        draw.rectangle([cx + r * 0.4, cy - r * 0.12, cx + r * 0.7, cy + r * 0.7], fill=c)
        draw.rectangle([cx - r * 0.1, cy - r * 0.12, cx + r * 0.1, cy + r * 0.45], fill=c)
    elif kind == "chest":
        draw.polygon([(cx - r * 0.35, cy - r * 0.8), (cx + r * 0.35, cy - r * 0.8), (cx + r * 0.85, cy - r * 0.5),
                      (cx + r * 0.65, cy - r * 0.1), (cx + r * 0.45, cy - r * 0.2), (cx + r * 0.45, cy + r * 0.8),
                      (cx - r * 0.45, cy + r * 0.8), (cx - r * 0.45, cy - r * 0.2), (cx - r * 0.65, cy - r * 0.1),
                      (cx - r * 0.85, cy - r * 0.5)], fill=c)
        draw.chord([cx - r * 0.3, cy - r * 1.05, cx + r * 0.3, cy - r * 0.55], 0, 180, fill=(0, 0, 0, 0))
    elif kind == "hands":
        draw.rounded_rectangle([cx - r * 0.45, cy - r * 0.3, cx + r * 0.35, cy + r * 0.5], r // 5, fill=c)
        for k in range(4):
            x = cx - r * 0.42 + k * r * 0.2
            draw.rounded_rectangle([x, cy - r * 0.85 + abs(k - 1.5) * r * 0.08, x + r * 0.15, cy - r * 0.2], r // 14,
                                   fill=c)
        draw.polygon([(cx + r * 0.3, cy), (cx + r * 0.75, cy - r * 0.35), (cx + r * 0.8, cy - r * 0.2),
                      (cx + r * 0.35, cy + r * 0.3)], fill=c)
        draw.rectangle([cx - r * 0.5, cy + r * 0.5, cx + r * 0.4, cy + r * 0.85], fill=c)
    elif kind == "legs":
        draw.polygon([(cx - r * 0.55, cy - r * 0.8), (cx + r * 0.55, cy - r * 0.8), (cx + r * 0.6, cy + r * 0.85),
                      (cx + r * 0.12, cy + r * 0.85), (cx, cy - r * 0.2), (cx - r * 0.12, cy + r * 0.85),
                      (cx - r * 0.6, cy + r * 0.85)], fill=c)
    elif kind == "feet":
        for side in (-1, 1):
            x = cx + side * r * 0.3
            draw.polygon([(x - r * 0.22, cy - r * 0.8), (x + r * 0.12, cy - r * 0.8), (x + r * 0.12, cy + r * 0.35),
                          (x + side * r * 0.45 + r * 0.05, cy + r * 0.5), (x + side * r * 0.45 + r * 0.05,
                          cy + r * 0.8), (x - r * 0.22, cy + r * 0.8)] if side > 0 else
                         [(x + r * 0.22, cy - r * 0.8), (x - r * 0.12, cy - r * 0.8), (x - r * 0.12, cy + r * 0.35),
                          (x - r * 0.5, cy + r * 0.5), (x - r * 0.5, cy + r * 0.8), (x + r * 0.22, cy + r * 0.8)],
                         fill=c)
    elif kind == "cape":
        draw.polygon([(cx - r * 0.35, cy - r * 0.85), (cx + r * 0.35, cy - r * 0.85), (cx + r * 0.75, cy + r * 0.85),
                      (cx + r * 0.25, cy + r * 0.7), (cx, cy + r * 0.85), (cx - r * 0.25, cy + r * 0.7),
                      (cx - r * 0.75, cy + r * 0.85)], fill=c)
        draw.rectangle([cx - r * 0.5, cy - r * 0.9, cx + r * 0.5, cy - r * 0.75], fill=c)
    elif kind == "mask":
        draw.ellipse([cx - r * 0.6, cy - r * 0.85, cx + r * 0.6, cy + r * 0.85], fill=c)
        for side in (-1, 1):
            draw.ellipse([cx + side * r * 0.28 - r * 0.16, cy - r * 0.3, cx + side * r * 0.28 + r * 0.16, cy - r * 0.05],
                         fill=(0, 0, 0, 0))
        draw.arc([cx - r * 0.3, cy + r * 0.1, cx + r * 0.3, cy + r * 0.5], 20, 160, fill=(0, 0, 0, 0), width=w)
    elif kind == "robe":
        draw.polygon([(cx - r * 0.3, cy - r * 0.85), (cx + r * 0.3, cy - r * 0.85), (cx + r * 0.8, cy - r * 0.4),
                      (cx + r * 0.55, cy - r * 0.2), (cx + r * 0.6, cy + r * 0.85), (cx - r * 0.6, cy + r * 0.85),
                      (cx - r * 0.55, cy - r * 0.2), (cx - r * 0.8, cy - r * 0.4)], fill=c)
        draw.line([(cx, cy - r * 0.7), (cx, cy + r * 0.8)], fill=(0, 0, 0, 0), width=w)
    elif kind == "bag":
        draw.ellipse([cx - r * 0.7, cy - r * 0.35, cx + r * 0.7, cy + r * 0.85], fill=c)
        draw.polygon([(cx - r * 0.3, cy - r * 0.3), (cx + r * 0.3, cy - r * 0.3), (cx + r * 0.5, cy - r * 0.75),
                      (cx - r * 0.5, cy - r * 0.75)], fill=c)
        draw.line([(cx - r * 0.35, cy - r * 0.3), (cx + r * 0.35, cy - r * 0.3)], fill=(0, 0, 0, 120), width=w)
    elif kind == "pouch":
        draw.rounded_rectangle([cx - r * 0.65, cy - r * 0.45, cx + r * 0.65, cy + r * 0.8], r // 4, fill=c)
        draw.chord([cx - r * 0.65, cy - r * 0.8, cx + r * 0.65, cy - r * 0.1], 180, 360, fill=c)
        draw.line([(cx - r * 0.65, cy - r * 0.45), (cx + r * 0.65, cy - r * 0.45)], fill=(0, 0, 0, 120), width=w)
        draw.ellipse([cx - r * 0.12, cy - r * 0.55, cx + r * 0.12, cy - r * 0.3], fill=(0, 0, 0, 120))
    elif kind == "chestbox":
        draw.rectangle([cx - r * 0.8, cy - r * 0.2, cx + r * 0.8, cy + r * 0.7], fill=c)
        draw.chord([cx - r * 0.8, cy - r * 0.75, cx + r * 0.8, cy + r * 0.35], 180, 360, fill=c)
        draw.line([(cx - r * 0.8, cy - r * 0.2), (cx + r * 0.8, cy - r * 0.2)], fill=(0, 0, 0, 140), width=w)
        draw.rectangle([cx - r * 0.12, cy - r * 0.3, cx + r * 0.12, cy + r * 0.05], fill=(0, 0, 0, 140))
    elif kind == "bin":
        draw.polygon([(cx - r * 0.6, cy - r * 0.45), (cx + r * 0.6, cy - r * 0.45), (cx + r * 0.45, cy + r * 0.85),
                      (cx - r * 0.45, cy + r * 0.85)], fill=c)
        draw.rectangle([cx - r * 0.75, cy - r * 0.7, cx + r * 0.75, cy - r * 0.52], fill=c)
        draw.rectangle([cx - r * 0.2, cy - r * 0.88, cx + r * 0.2, cy - r * 0.7], fill=c)
        for k in (-1, 0, 1):
            draw.line([(cx + k * r * 0.25, cy - r * 0.3), (cx + k * r * 0.2, cy + r * 0.7)], fill=(0, 0, 0, 110),
                      width=w)
    elif kind == "eye":
        draw.ellipse([cx - r * 0.85, cy - r * 0.45, cx + r * 0.85, cy + r * 0.45], fill=c)
        draw.ellipse([cx - r * 0.3, cy - r * 0.3, cx + r * 0.3, cy + r * 0.3], fill=(0, 0, 0, 200))
    elif kind == "gem":
        draw.polygon([(cx - r * 0.7, cy - r * 0.25), (cx - r * 0.35, cy - r * 0.7), (cx + r * 0.35, cy - r * 0.7),
                      (cx + r * 0.7, cy - r * 0.25), (cx, cy + r * 0.8)], fill=c)
        draw.polygon([(cx - r * 0.35, cy - r * 0.7), (cx, cy - r * 0.25), (cx + r * 0.35, cy - r * 0.7)],
                     fill=(255, 255, 255, 110))
    elif kind == "ore":
        draw.polygon([(cx - r * 0.8, cy + r * 0.6), (cx - r * 0.55, cy - r * 0.3), (cx - r * 0.1, cy - r * 0.75),
                      (cx + r * 0.5, cy - r * 0.5), (cx + r * 0.8, cy + r * 0.2), (cx + r * 0.4, cy + r * 0.75)], fill=c)
        draw.polygon([(cx - r * 0.1, cy - r * 0.75), (cx + r * 0.5, cy - r * 0.5), (cx + r * 0.1, cy - r * 0.1)],
                     fill=(255, 255, 255, 90))
    elif kind == "log":
        draw.rounded_rectangle([cx - r * 0.85, cy - r * 0.35, cx + r * 0.6, cy + r * 0.35], r // 5, fill=c)
        draw.ellipse([cx + r * 0.4, cy - r * 0.35, cx + r * 0.85, cy + r * 0.35], fill=shade(c, 50) + (255,))
    elif kind == "cloth":
        draw.polygon([(cx - r * 0.8, cy - r * 0.5), (cx + r * 0.6, cy - r * 0.7), (cx + r * 0.8, cy + r * 0.5),
                      (cx - r * 0.6, cy + r * 0.7)], fill=c)
        draw.line([(cx - r * 0.7, cy), (cx + r * 0.7, cy - r * 0.1)], fill=(255, 255, 255, 80), width=w)
    elif kind == "bone":
        draw.line([(cx - r * 0.55, cy + r * 0.55), (cx + r * 0.55, cy - r * 0.55)], fill=c, width=r // 3)
        for px, py in ((-0.65, 0.4), (-0.4, 0.65), (0.65, -0.4), (0.4, -0.65)):
            draw.ellipse([cx + px * r - r * 0.2, cy + py * r - r * 0.2, cx + px * r + r * 0.2, cy + py * r + r * 0.2],
                         fill=c)
    elif kind == "vial":
        draw.ellipse([cx - r * 0.55, cy - r * 0.15, cx + r * 0.55, cy + r * 0.85], fill=c)
        draw.rectangle([cx - r * 0.18, cy - r * 0.75, cx + r * 0.18, cy], fill=c)
        draw.rectangle([cx - r * 0.25, cy - r * 0.9, cx + r * 0.25, cy - r * 0.72], fill=(150, 110, 70, 255))
    elif kind == "feather":
        draw.ellipse([cx - r * 0.3, cy - r * 0.85, cx + r * 0.3, cy + r * 0.6], fill=c)
        draw.line([(cx, cy - r * 0.7), (cx, cy + r * 0.9)], fill=(60, 50, 40, 255), width=w)
    elif kind == "scroll":
        draw.rectangle([cx - r * 0.55, cy - r * 0.6, cx + r * 0.55, cy + r * 0.6], fill=c)
        for y in (-0.6, 0.6):
            draw.ellipse([cx - r * 0.75, cy + y * r - r * 0.18, cx + r * 0.75, cy + y * r + r * 0.18],
                         fill=shade(c, -40) + (255,))
    else:       # coin
        draw.ellipse([cx - r * 0.7, cy - r * 0.7, cx + r * 0.7, cy + r * 0.7], fill=c)
        draw.ellipse([cx - r * 0.45, cy - r * 0.45, cx + r * 0.45, cy + r * 0.45], outline=shade(c, -60) + (255,),
                     width=w)


def inv_put_glyph(big, kind, cx, cy, r, colour):
    """The glyph on a layer of its own over big: its cut-outs show what lies below."""
    layer = Image.new("RGBA", big.size, (0, 0, 0, 0))
    inv_glyph(ImageDraw.Draw(layer), kind, cx, cy, r, colour)
    big.alpha_composite(layer)


def inv_reduce(big, size):
    return big.resize(size, Image.LANCZOS)


# The equipment and bag cells' backgrounds 157728 (157726 for the other look, a cooler
# stone), 512 x 256: 20 cells of 52 x 64, nine a row; each a recessed well in a bevelled
# frame, with the engraved glyph of what belongs there (by the image index the cells
# take: 0 head, 1 chest, 2 hands, 3 legs, 5 feet, 6 weapon, 7 off-hand, 9 and 14 the
# costume's head and body, 10 to 12 the bags bar's backpack, pouch and bags, 13 the open
# bag (lit), 16 a cell holding an item, 17 and 18 the cape (not yet earned, earned)).
INV_BACKGROUNDS = {157728: (INV_WELL, INV_RIM), 157726: ((20, 28, 34), (70, 92, 100))}
INV_BACKGROUND_GLYPHS = {0: "helm", 1: "chest", 2: "hands", 3: "legs", 5: "feet", 6: "sword", 7: "shield",
                         9: "mask", 14: "robe", 10: "bag", 11: "pouch", 12: "pouch", 13: "bag", 17: "cape",
                         18: "cape"}


def inv_slot(width, height, well, rim, glyph=None, lit=False, faint=False):
    s = INV_SUPER
    big = Image.new("RGBA", (width * s, height * s), (0, 0, 0, 0))
    draw = ImageDraw.Draw(big)
    edge = shade(rim, 60) if lit else rim
    draw.rectangle([0, 0, width * s - 1, height * s - 1], fill=scale(edge, 0.45) + (255,))
    draw.rectangle([s, s, width * s - 1 - s, height * s - 1 - s], fill=edge + (255,))
    # the frame's light from the upper left
    draw.polygon([(s, s), (width * s - s, s), (width * s - 3 * s, 3 * s), (3 * s, 3 * s), (3 * s, height * s - 3 * s),
                  (s, height * s - s)], fill=shade(edge, 35) + (255,))
    top = shade(well, 10 if lit else 0)
    for y in range(3 * s, height * s - 3 * s):
        t = (y - 3 * s) / max(1, height * s - 6 * s)
        draw.line([3 * s, y, width * s - 3 * s - 1, y], fill=shade(top, round(-12 * t + (18 if lit else 0))) + (255,))
    draw.line([3 * s, 3 * s, width * s - 3 * s, 3 * s], fill=scale(well, 0.5) + (255,), width=s)
    if glyph:
        colour = scale(INV_GLYPH, 0.55 if faint else 0.8) + (110 if faint else 150,)
        inv_put_glyph(big, glyph, width * s // 2, height * s // 2, min(width, height) * s * 0.32, colour)
    return inv_reduce(big, (width, height))


def inv_backgrounds(file_id):
    well, rim = INV_BACKGROUNDS[file_id]
    image = Image.new("RGBA", (512, 256), (0, 0, 0, 0))
    for cell in range(20):
        x, y = cell % 9 * 52, cell // 9 * 64
        glyph = INV_BACKGROUND_GLYPHS.get(cell)
        image.alpha_composite(inv_slot(52, 64, well, rim, glyph, lit=cell in (13, 18), faint=cell == 17), (x, y))
    return image


# The trash 122676, 32 x 32: a bin on a dark round plate in a gold ring.
def inv_trash():
    s = INV_SUPER
    big = Image.new("RGBA", (32 * s, 32 * s), (0, 0, 0, 0))
    draw = ImageDraw.Draw(big)
    draw.ellipse([s, s, 31 * s - 1, 31 * s - 1], fill=(34, 30, 28, 255), outline=GOLD + (255,), width=2 * s)
    inv_put_glyph(big, "bin", 16 * s, 16 * s, 11 * s, (190, 180, 160))
    return inv_reduce(big, (32, 32))


# The storage tabs' icons 277149, 256 x 256: 18 of 32 x 32, eight a row; a chest a page,
# its wood tinted by the page, the material page's (15) and the extra page's (16) a sack
# and a gilded chest.
INV_TAB_WOOD = ((120, 78, 40), (110, 92, 60), (96, 70, 50), (130, 96, 48), (100, 60, 44), (118, 88, 70))


def inv_tab_icons():
    s = INV_SUPER
    image = Image.new("RGBA", (256, 256), (0, 0, 0, 0))
    for cell in range(18):
        big = Image.new("RGBA", (32 * s, 32 * s), (0, 0, 0, 0))
        draw = ImageDraw.Draw(big)
        draw.rounded_rectangle([s, s, 31 * s - 1, 31 * s - 1], 5 * s, fill=(30, 32, 42, 255),
                               outline=GOLD + (255,), width=s)
        if cell == 15:
            inv_put_glyph(big, "bag", 16 * s, 17 * s, 12 * s, (170, 140, 90))
        else:
            wood = BRIGHT_GOLD if cell == 16 else INV_TAB_WOOD[cell % len(INV_TAB_WOOD)]
            inv_put_glyph(big, "chestbox", 16 * s, 17 * s, 12 * s, wood)
            draw.rectangle([5 * s, 16 * s, 27 * s, 17 * s], fill=BRIGHT_GOLD + (255,))
        image.alpha_composite(inv_reduce(big, (32, 32)), (cell % 8 * 32, cell // 8 * 32))
    return image


# The crafting materials' icons: 199313 (38) and 143027 (41), 128 x 128 of 16 x 16, eight
# a row; each a material's shape in a colour of its own.
INV_ELEMENT_SHAPES = ("ore", "log", "cloth", "bone", "gem", "vial", "feather", "scroll", "coin")
INV_ELEMENT_COUNTS = {199313: 38, 143027: 41}


def inv_element_colour(cell):
    import colorsys
    r, g, b = colorsys.hsv_to_rgb(cell * 0.137 % 1.0, 0.55, 0.9)
    return (int(r * 255), int(g * 255), int(b * 255))


def inv_element_icons(file_id):
    s = INV_SUPER
    image = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
    for cell in range(INV_ELEMENT_COUNTS[file_id]):
        big = Image.new("RGBA", (16 * s, 16 * s), (0, 0, 0, 0))
        draw = ImageDraw.Draw(big)
        inv_put_glyph(big, INV_ELEMENT_SHAPES[cell % len(INV_ELEMENT_SHAPES)], 8 * s, 8 * s, 7 * s,
                  inv_element_colour(cell))
        image.alpha_composite(inv_reduce(big, (16, 16)), (cell % 8 * 16, cell // 8 * 16))
    return image


# The equipment's four visibility choices: icons 157730 (8 of 24 x 24 in 128 x 64, five a
# row; each choice's glyph at rest and lit: 0 the helm, 2 the costume's head, 4 the
# costume's body, 6 the cape) and their backs 157732 (2 of 24 x 24 in 64 x 32: a raised
# and a pressed round button).
INV_VISIBILITY_GLYPHS = ("helm", "mask", "robe", "cape")


def inv_visibility_icons():
    s = INV_SUPER
    image = Image.new("RGBA", (128, 64), (0, 0, 0, 0))
    for cell in range(8):
        big = Image.new("RGBA", (24 * s, 24 * s), (0, 0, 0, 0))
        draw = ImageDraw.Draw(big)
        colour = (245, 225, 170) if cell % 2 else (200, 190, 170)
        inv_put_glyph(big, INV_VISIBILITY_GLYPHS[cell // 2], 12 * s, 12 * s, 8 * s, colour)
        image.alpha_composite(inv_reduce(big, (24, 24)), (cell % 5 * 24, cell // 5 * 24))
    return image


def inv_visibility_backs():
    s = INV_SUPER
    image = Image.new("RGBA", (64, 32), (0, 0, 0, 0))
    for cell, (fill, rim) in enumerate((((52, 56, 74), GOLD), ((30, 32, 44), BRIGHT_GOLD))):
        big = Image.new("RGBA", (24 * s, 24 * s), (0, 0, 0, 0))
        draw = ImageDraw.Draw(big)
        draw.ellipse([s, s, 23 * s - 1, 23 * s - 1], fill=fill + (255,), outline=rim + (255,), width=s * 3 // 2)
        image.alpha_composite(inv_reduce(big, (24, 24)), (cell * 24, 0))
    return image


INVENTORY_ART = {157728: lambda: inv_backgrounds(157728), 157726: lambda: inv_backgrounds(157726),
                 122676: inv_trash, 277149: inv_tab_icons, 199313: lambda: inv_element_icons(199313),
                 143027: lambda: inv_element_icons(143027), 157730: inv_visibility_icons,
                 157732: inv_visibility_backs}


# The guild tabard page's art (TABARD_PAGE_ART, in the start-up set: the classes cut it as
# they register). The emblem cells' layout 151361, 256 x 64: three 64 x 64 images in a
# row, the frame (EMBLEM_FRAME, a ring round a clear middle), the selection (EMBLEM_SELECTED,
# a glow over the whole cell) and the base (EMBLEM_BASE, opaque), the rest of the sheet
# clear. The vendor's arrow buttons 111776, 128 x 64: ten 21 x 21 images cut row by row
# (six to a row), each kind at rest and pushed: large left, left, right, large right and
# zoom; each a button face (ARROW_FACE, lighter pushed) in a gold border with its mark.
EMBLEM_LAYOUT = 151361
EMBLEM_FRAME = (214, 176, 92, 255)
EMBLEM_FRAME_RING = 3
EMBLEM_SELECTED = (250, 210, 60, 96)
EMBLEM_BASE = (28, 34, 52, 255)
VENDOR_ARROWS = 111776
ARROW_FACE = ((60, 46, 32, 255), (120, 88, 46, 255))
ARROW_MARK = (236, 214, 150, 255)


def emblem_layout():
    image = Image.new("RGBA", (256, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, 63, 63], outline=EMBLEM_FRAME, width=EMBLEM_FRAME_RING)
    draw.rectangle([64, 0, 127, 63], fill=EMBLEM_SELECTED)
    draw.rectangle([128, 0, 191, 63], fill=EMBLEM_BASE)
    return image


def vendor_arrows():
    image = Image.new("RGBA", (128, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for index in range(10):
        kind, pushed = index // 2, index % 2
        x, y = index % 6 * 21, index // 6 * 21
        draw.rectangle([x, y, x + 20, y + 20], fill=ARROW_FACE[pushed], outline=GOLD + (255,))
        mid = y + 10
        if kind in (0, 1):          # left: one or two triangles pointing left
            draw.polygon([(x + 13, mid - 5), (x + 13, mid + 5), (x + 7, mid)], fill=ARROW_MARK)
            if kind == 0:
                draw.polygon([(x + 8, mid - 5), (x + 8, mid + 5), (x + 2, mid)], fill=ARROW_MARK)
        elif kind in (2, 3):        # right
            draw.polygon([(x + 7, mid - 5), (x + 7, mid + 5), (x + 13, mid)], fill=ARROW_MARK)
            if kind == 3:
                draw.polygon([(x + 12, mid - 5), (x + 12, mid + 5), (x + 18, mid)], fill=ARROW_MARK)
        else:                       # zoom: a lens and its handle
            draw.ellipse([x + 4, y + 4, x + 13, y + 13], outline=ARROW_MARK, width=2)
            draw.line([x + 12, y + 12, x + 17, y + 17], fill=ARROW_MARK, width=2)
    return image


TABARD_PAGE_ART = {EMBLEM_LAYOUT: emblem_layout, VENDOR_ARROWS: vendor_arrows}

# The vendor pages' button art (VENDOR_PAGE_ART, in the start-up set: the classes cut it
# as they register): the guild services' icons 151360 (14 of 64 x 64 in 256 x 256, four a
# row), the unlock pages' item-type faces 116980 (24 of 32 x 32 in 256 x 128, each type's
# face at rest and pushed, the pushed one darker) and profession faces 116979 (22 of them
# alike), and the filter buttons' check overlay 116981 (one 32 x 32: a gold ring and tick
# round a clear middle, so the face shows through).
VENDOR_FILTER_CHECK = 116981
VENDOR_FILTER_RING = 3


def vendor_faces(file_id, width, height, cell, count):
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    per_row = width // cell
    for index in range(count):
        x, y = index % per_row * cell, index // per_row * cell
        r, g, b, a = item_cell_colour(file_id, index // 2 if cell == 32 else index)
        if cell == 32 and index % 2:
            r, g, b = r * 2 // 3, g * 2 // 3, b * 2 // 3
        draw.rectangle([x, y, x + cell - 1, y + cell - 1], fill=(r, g, b, a), outline=GOLD + (255,))
    return image


def vendor_filter_check():
    image = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, 31, 31], outline=BRIGHT_GOLD + (255,), width=VENDOR_FILTER_RING)
    draw.line([(20, 26), (28, 18)], fill=BRIGHT_GOLD + (255,), width=2)
    draw.line([(16, 22), (20, 26)], fill=BRIGHT_GOLD + (255,), width=2)
    return image


VENDOR_PAGE_ART = {151360: lambda: vendor_faces(151360, 256, 256, 64, 14),
                   116980: lambda: vendor_faces(116980, 256, 128, 32, 24),
                   116979: lambda: vendor_faces(116979, 256, 128, 32, 22),
                   VENDOR_FILTER_CHECK: vendor_filter_check}
# The build templates' art (TEMPLATES_ART, in the start-up set: cut as their classes
# register). The storage menu's entry backs 143040 (2 of 24 x 24 in 64 x 32: a raised and
# a pressed round button) and icons 143041 (10 of 24 x 24 in 128 x 64, five a row: each
# entry icon at rest and lit; 0 the menu's button (stacked pages), 1 load (a page with an arrow out), 2 save (an arrow
# into a chest), 3 manage (three ruled lines), 4 code (angle brackets)); the template
# list's entry icons 143042 (3 of 16 x 16 in 64 x 16: a folder, the parent entry's
# arrow up, a template's page).
def templates_menu_backs():
    return inv_visibility_backs()


def templates_menu_glyph(draw, kind, s, colour):
    c = colour + (255,)
    w = max(1, 2 * s)
    if kind == 1:
        draw.rectangle([6 * s, 4 * s, 16 * s, 20 * s], outline=c, width=w)
        draw.line([12 * s, 12 * s, 20 * s, 12 * s], fill=c, width=w)
        draw.polygon([(20 * s, 8 * s), (20 * s, 16 * s), (23 * s, 12 * s)], fill=c)
    elif kind == 2:
        draw.rectangle([5 * s, 12 * s, 19 * s, 20 * s], outline=c, width=w)
        draw.line([12 * s, 3 * s, 12 * s, 12 * s], fill=c, width=w)
        draw.polygon([(8 * s, 10 * s), (16 * s, 10 * s), (12 * s, 15 * s)], fill=c)
    elif kind == 3:
        for y in (7, 12, 17):
            draw.line([6 * s, y * s, 18 * s, y * s], fill=c, width=w)
    elif kind == 0:
        for dx in (0, 3, 6):
            draw.rectangle([(4 + dx) * s, (4 + dx) * s, (14 + dx) * s, (18 + dx // 2) * s], fill=(40, 44, 60, 255),
                           outline=c, width=w)
    elif kind == 4:
        draw.line([(9 * s, 6 * s), (4 * s, 12 * s), (9 * s, 18 * s)], fill=c, width=w)
        draw.line([(15 * s, 6 * s), (20 * s, 12 * s), (15 * s, 18 * s)], fill=c, width=w)


def templates_menu_icons():
    s = INV_SUPER
    image = Image.new("RGBA", (128, 64), (0, 0, 0, 0))
    for cell in range(10):
        big = Image.new("RGBA", (24 * s, 24 * s), (0, 0, 0, 0))
        colour = (245, 225, 170) if cell % 2 else (200, 190, 170)
        templates_menu_glyph(ImageDraw.Draw(big), cell // 2, s, colour)
        image.alpha_composite(inv_reduce(big, (24, 24)), (cell % 5 * 24, cell // 5 * 24))
    return image


def templates_list_icons():
    s = INV_SUPER
    image = Image.new("RGBA", (64, 16), (0, 0, 0, 0))
    for cell in range(3):
        big = Image.new("RGBA", (16 * s, 16 * s), (0, 0, 0, 0))
        draw = ImageDraw.Draw(big)
        if cell == 0:
            draw.polygon([(1 * s, 4 * s), (6 * s, 4 * s), (7 * s, 5 * s), (15 * s, 5 * s), (15 * s, 14 * s),
                          (1 * s, 14 * s)], fill=(214, 176, 92, 255), outline=(120, 90, 40, 255))
        elif cell == 1:
            draw.polygon([(8 * s, 2 * s), (14 * s, 8 * s), (10 * s, 8 * s), (10 * s, 14 * s), (6 * s, 14 * s),
                          (6 * s, 8 * s), (2 * s, 8 * s)], fill=(200, 190, 170, 255))
        else:
            draw.polygon([(3 * s, 1 * s), (10 * s, 1 * s), (13 * s, 4 * s), (13 * s, 15 * s), (3 * s, 15 * s)],
                         fill=(235, 228, 205, 255), outline=(120, 110, 90, 255))
            for y in (6, 9, 12):
                draw.line([5 * s, y * s, 11 * s, y * s], fill=(120, 110, 90, 255), width=s)
        image.alpha_composite(inv_reduce(big, (16, 16)), (cell * 16, 0))
    return image


TEMPLATES_ART = {143040: templates_menu_backs, 143041: templates_menu_icons, 143042: templates_list_icons}

# The dropped item's sparkle: the texture of storedwriter.py's sparkle model (23098), in
# the start-up set with it: 64 x 64, opaque, a white glint in the middle fading to gold at
# the rim, so that the small gem the model is stands out bright over any ground.
SPARKLE_TEXTURE = 0x7240
SPARKLE_RIM = (250, 196, 60)


def sparkle_texture():
    image = Image.new("RGBA", (64, 64), (0, 0, 0, 255))
    pixels = image.load()
    for y in range(64):
        for x in range(64):
            rim = min(1.0, math.hypot(x - 31.5, y - 31.5) / 40)
            pixels[x, y] = tuple(round(255 * (1 - rim) + c * rim) for c in SPARKLE_RIM) + (255,)
    return image


def rank_buttons():
    """Eight 32 x 32 cells, the lowering button's four states, then the raising one's."""
    s = INV_SUPER
    image = Image.new("RGBA", (128, 64), (0, 0, 0, 0))
    plates = ((60, 52, 40), (96, 82, 54), (44, 38, 30), (50, 50, 54))
    for raising in range(2):
        for state, plate in enumerate(plates):
            big = Image.new("RGBA", (32 * s, 32 * s), (0, 0, 0, 0))
            draw = ImageDraw.Draw(big)
            draw.ellipse([3 * s, 3 * s, 29 * s, 29 * s], fill=plate + (255,), outline=GOLD + (255,), width=2 * s)
            mark = (110, 110, 116, 255) if state == 3 else BRIGHT_GOLD + (255,)
            # A small chevron by the edge it points to: the label (the cost or the
            # refund) reads in the plate's middle.
            tip, base = (5, 10) if raising else (27, 22)
            draw.polygon([(12 * s, base * s), (20 * s, base * s), (16 * s, tip * s)], fill=mark)
            image.alpha_composite(inv_reduce(big, (32, 32)), (state * 32, raising * 32))
    return image


def faction_icon(colour):
    s = INV_SUPER
    big = Image.new("RGBA", (32 * s, 32 * s), (0, 0, 0, 0))
    draw = ImageDraw.Draw(big)
    draw.polygon([(4 * s, 4 * s), (28 * s, 4 * s), (28 * s, 16 * s), (16 * s, 29 * s), (4 * s, 16 * s)],
                 fill=colour + (255,), outline=BRIGHT_GOLD + (255,))
    return inv_reduce(big, (32, 32))


def view_toggle():
    """Four 64 x 16 tabs one above another: unchecked (the list view) at rest and under
    the mouse, then checked (the build view) at rest and under the mouse."""
    s = INV_SUPER
    image = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    for index in range(4):
        checked, lit = index >= 2, index % 2 == 1
        big = Image.new("RGBA", (64 * s, 16 * s), (0, 0, 0, 0))
        draw = ImageDraw.Draw(big)
        plate = (96, 82, 54) if checked else (50, 50, 54)
        if lit:
            plate = tuple(min(255, c + 40) for c in plate)
        draw.rounded_rectangle([1 * s, 1 * s, 63 * s - 1, 15 * s - 1], radius=4 * s, fill=plate + (255,),
                               outline=GOLD + (255,), width=s)
        mark = BRIGHT_GOLD + (255,)
        if checked:
            # the build view: two rows of square images
            for x in range(4):
                for y in range(2):
                    draw.rectangle([(8 + 13 * x) * s, (3 + 5 * y) * s, (11 + 13 * x) * s, (6 + 5 * y) * s], fill=mark)
        else:
            # the list view: lines of text
            for y in (4, 8, 12):
                draw.line([8 * s, y * s, 56 * s, y * s], fill=mark, width=s)
        image.alpha_composite(inv_reduce(big, (64, 16)), (0, index * 16))
    return image


BUILD_ART = {109042: rank_buttons, 277152: view_toggle,
             191406: lambda: faction_icon((60, 110, 170)), 191408: lambda: faction_icon((40, 140, 130)),
             191412: lambda: faction_icon((170, 60, 50)), 369945: lambda: faction_icon((150, 110, 40))}


# The book reader's eleven arts (the client's s_art table, file ids of the realm's
# choosing): pages are cream paper shaded toward the binding, the album's left pages (3
# with a picture, 4 without: alike here), the right page (6) also the scroll's; the missing
# page's mark, the document's sheet, the turning sheet's two shadow strips (alpha ramps)
# and the buttons' sheet.
BOOK_PAPER = (238, 228, 200)
BOOK_INK = (110, 84, 52)


def book_page(width, height, binding):
    """Paper with a shade along the binding edge ("left", "right" or None) and a rule
    round the page."""
    image = Image.new("RGBA", (width, height), BOOK_PAPER + (255,))
    draw = ImageDraw.Draw(image)
    if binding:
        for i in range(24):
            shade = tuple(int(c * (0.72 + 0.28 * i / 24)) for c in BOOK_PAPER) + (255,)
            x = i if binding == "left" else width - 1 - i
            draw.line([x, 0, x, height - 1], fill=shade)
    draw.rectangle([6, 6, width - 7, min(height, 450) - 7], outline=BOOK_INK + (255,), width=2)
    return image


def book_strip(falling):
    image = Image.new("RGBA", (128, 512))
    draw = ImageDraw.Draw(image)
    for x in range(128):
        t = x / 127 if falling else 1 - x / 127
        draw.line([x, 0, x, 511], fill=(40, 30, 20, int(150 * t)))
    return image


def book_mark():
    image = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rectangle([14, 12, 114, 114], outline=BOOK_INK + (255,), width=4)
    draw.line([14, 12, 114, 114], fill=BOOK_INK + (255,), width=4)
    draw.line([14, 114, 114, 12], fill=BOOK_INK + (255,), width=4)
    return image


def book_buttons():
    image = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.ellipse([4, 4, 59, 59], fill=BOOK_INK + (255,), outline=(60, 44, 24, 255), width=3)
    return image


# The book buttons' arts (the client's bkbutton.cpp) and the album's cursor:
#   274460  small buttons, 256 x 64 of 32 x 32 round gems row by row, image state + 3 x
#           style: five styles (BOOK_BUTTON_HUES), each normal, lighter with the mouse over
#           it and darker pressed or disabled
#   274461, 274462  the 64 x 36 close and contents buttons, three images one under the
#           other in 64 x 128 (normal, over, pressed or disabled): a clear X, a list of
#           three dotted lines
#   274463  the album's cursor, 32 x 32: a quill whose nib is the hot spot (7, 14)
BOOK_BUTTON_HUES = ((150, 60, 50), (60, 120, 70), (60, 80, 150), (170, 130, 40), (120, 110, 100))
BOOK_BUTTON_STATES = (1.0, 1.35, 0.6)


def state_colour(colour, factor):
    return tuple(max(0, min(255, int(c * factor))) for c in colour) + (255,)


def book_small_buttons():
    image = Image.new("RGBA", (256, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for style, hue in enumerate(BOOK_BUTTON_HUES):
        for state, factor in enumerate(BOOK_BUTTON_STATES):
            index = state + 3 * style
            x, y = index % 8 * 32, index // 8 * 32
            draw.ellipse([x + 3, y + 3, x + 28, y + 28], fill=state_colour(hue, factor), outline=BOOK_INK + (255,),
                         width=2)
            draw.ellipse([x + 10, y + 9, x + 15, y + 14], fill=(255, 255, 255, 160))
    return image


def book_wide_buttons(glyph):
    image = Image.new("RGBA", (64, 128), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for state, factor in enumerate(BOOK_BUTTON_STATES):
        y = state * 36
        draw.rounded_rectangle([1, y + 1, 62, y + 34], radius=8, fill=state_colour((140, 100, 60), factor),
                               outline=BOOK_INK + (255,), width=2)
        mark = (250, 240, 215, 255)
        if glyph == "close":
            draw.line([22, y + 8, 41, y + 27], fill=mark, width=4)
            draw.line([22, y + 27, 41, y + 8], fill=mark, width=4)
        else:
            for row in range(3):
                draw.ellipse([14, y + 8 + row * 8, 18, y + 12 + row * 8], fill=mark)
                draw.line([22, y + 10 + row * 8, 50, y + 10 + row * 8], fill=mark, width=3)
    return image


def book_cursor():
    image = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.polygon([(7, 14), (24, 2), (29, 6), (12, 19)], fill=(245, 240, 225, 255), outline=(40, 30, 20, 255))
    draw.line([7, 14, 14, 9], fill=(40, 30, 20, 255), width=1)
    return image


# The album's page pictures (gen_gamedata_items.ALBUM_FIRST_PICTURE up, one per page of
# the first ten): painted scenes over the top left 240 x 330 of a 256 x 512 texture, the
# page picture's texels. Each is a sky, far hills, near ground or water and the page's
# subject, laid on in short strokes of jittered colour so that none is a flat fill.
ALBUM_SCENES = [
    # sky top, sky bottom, hills, ground, water line (None: land), subject
    ((120, 160, 205), (238, 214, 170), (104, 122, 110), (120, 98, 70), 210, "boats"),
    ((140, 175, 210), (225, 225, 200), (92, 120, 80), (96, 128, 64), None, "mill"),
    ((170, 190, 215), (240, 220, 180), (130, 140, 100), (150, 130, 90), None, "road"),
    ((110, 150, 190), (220, 205, 180), (80, 110, 100), (90, 110, 80), 200, "ferry"),
    ((180, 190, 210), (245, 225, 190), (140, 120, 100), (150, 120, 90), None, "market"),
    ((90, 120, 170), (230, 190, 150), (70, 90, 80), (85, 100, 70), None, "tower"),
    ((40, 50, 80), (90, 100, 110), (40, 60, 50), (50, 70, 55), 230, "lights"),
    ((160, 180, 200), (235, 230, 215), (170, 160, 140), (190, 180, 160), None, "quarry"),
    ((120, 140, 180), (220, 200, 170), (90, 100, 90), (110, 100, 80), None, "gate"),
    ((150, 190, 220), (235, 235, 200), (90, 140, 70), (110, 150, 70), None, "orchard"),
]
ALBUM_FIRST_PICTURE = 274450


def album_picture(index):
    sky_top, sky_bottom, hills, ground, water, subject = ALBUM_SCENES[index]
    width, height = 240, 330
    rng = random.Random(274450 + index)
    image = Image.new("RGBA", (256, 512), BOOK_PAPER + (255,))
    draw = ImageDraw.Draw(image)

    def mix(a, b, t):
        return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))

    def jitter(colour, amount=14):
        return tuple(max(0, min(255, c + rng.randint(-amount, amount))) for c in colour) + (255,)

    def strokes(box, colour, count, length=9, amount=14):
        x0, y0, x1, y1 = box
        for _ in range(count):
            x, y = rng.uniform(x0, x1), rng.uniform(y0, y1)
            draw.line([x, y, x + rng.uniform(-length, length), y + rng.uniform(-2, 2)], fill=jitter(colour, amount),
                      width=rng.choice((2, 3)))

    horizon = 150
    for y in range(horizon):
        draw.line([0, y, width - 1, y], fill=mix(sky_top, sky_bottom, y / horizon) + (255,))
    strokes((0, 0, width, horizon), mix(sky_top, sky_bottom, 0.5), 260, 14, 10)
    # Far hills: a rolling ridge.
    ridge = [(x, horizon - 30 + 18 * math.sin(x / 37 + index) + 8 * math.sin(x / 13)) for x in range(0, width + 8, 8)]
    draw.polygon(ridge + [(width, horizon + 20), (0, horizon + 20)], fill=hills + (255,))
    strokes((0, horizon - 40, width, horizon + 20), hills, 220, 7)
    land_top = horizon + 10
    draw.rectangle([0, land_top, width - 1, height - 1], fill=ground + (255,))
    strokes((0, land_top, width, height), ground, 700, 10, 18)
    if water:
        blue = mix(sky_top, (40, 70, 100), 0.4)
        draw.rectangle([0, water, width - 1, height - 1], fill=blue + (255,))
        strokes((0, water, width, height), mix(blue, sky_bottom, 0.3), 500, 14, 16)
    ink = (60, 44, 30, 255)
    if subject == "boats":
        for bx in (40, 120, 180):
            draw.polygon([(bx, 235), (bx + 40, 235), (bx + 32, 250), (bx + 8, 250)], fill=(120, 70, 40, 255))
            draw.line([bx + 20, 235, bx + 20, 190], fill=ink, width=2)
            draw.polygon([(bx + 21, 192), (bx + 38, 228), (bx + 21, 228)], fill=(235, 225, 200, 255))
        draw.rectangle([0, 200, 70, 215], fill=(130, 125, 115, 255))
    elif subject == "mill":
        draw.rectangle([70, 140, 150, 230], fill=(170, 150, 120, 255), outline=ink)
        draw.polygon([(62, 140), (110, 100), (158, 140)], fill=(110, 60, 40, 255))
        draw.ellipse([140, 170, 200, 230], outline=ink, width=4)
        for a in range(0, 360, 45):
            r = math.radians(a)
            draw.line([170, 200, 170 + 28 * math.cos(r), 200 + 28 * math.sin(r)], fill=ink, width=2)
    elif subject == "road":
        draw.polygon([(110, land_top), (130, land_top), (200, height), (40, height)], fill=(190, 165, 120, 255))
        strokes((50, land_top + 20, 190, height), (190, 165, 120), 200, 6)
        for cx, cy in ((90, 230), (150, 260), (70, 290)):
            draw.ellipse([cx, cy, cx + 30, cy + 16], fill=(90, 60, 40, 255))
    elif subject == "ferry":
        draw.rectangle([80, 205, 170, 222], fill=(110, 80, 50, 255), outline=ink)
        draw.line([0, 200, width, 198], fill=ink, width=1)
        draw.line([125, 205, 125, 180], fill=ink, width=2)
    elif subject == "market":
        for i, colour in enumerate(((170, 60, 50), (60, 110, 150), (200, 160, 60), (80, 130, 70))):
            x = 15 + i * 56
            draw.polygon([(x, 200), (x + 25, 180), (x + 50, 200)], fill=colour + (255,))
            draw.rectangle([x + 4, 200, x + 46, 235], fill=(140, 110, 80, 255), outline=ink)
    elif subject == "tower":
        draw.rectangle([100, 60, 140, 240], fill=(150, 140, 125, 255), outline=ink)
        draw.polygon([(94, 60), (120, 30), (146, 60)], fill=(90, 50, 40, 255))
        draw.rectangle([112, 90, 128, 110], fill=(40, 30, 25, 255))
    elif subject == "lights":
        for _ in range(9):
            x, y = rng.uniform(20, 220), rng.uniform(170, 300)
            draw.ellipse([x - 5, y - 5, x + 5, y + 5], fill=(160, 255, 170, 255))
            draw.ellipse([x - 11, y - 11, x + 11, y + 11], outline=(110, 200, 120, 255))
    elif subject == "quarry":
        draw.polygon([(20, land_top), (220, land_top), (180, 280), (60, 280)], fill=(215, 205, 180, 255), outline=ink)
        for y in range(land_top + 20, 280, 25):
            draw.line([40, y, 200, y], fill=(170, 160, 140, 255), width=2)
    elif subject == "gate":
        draw.rectangle([30, 110, 210, 250], fill=(140, 130, 115, 255), outline=ink)
        draw.rectangle([90, 160, 150, 250], fill=(70, 50, 35, 255))
        draw.pieslice([90, 130, 150, 190], 180, 360, fill=(70, 50, 35, 255))
        for x in range(30, 211, 20):
            draw.rectangle([x, 98, x + 10, 110], fill=(140, 130, 115, 255), outline=ink)
    elif subject == "orchard":
        for x, y in ((40, 200), (110, 190), (180, 205), (75, 260), (150, 265)):
            draw.rectangle([x - 3, y, x + 3, y + 30], fill=(90, 60, 40, 255))
            draw.ellipse([x - 24, y - 34, x + 24, y + 6], fill=(70, 120, 50, 255))
            for _ in range(6):
                ax, ay = x + rng.uniform(-16, 16), y + rng.uniform(-26, 0)
                draw.ellipse([ax - 3, ay - 3, ax + 3, ay + 3], fill=(200, 60, 40, 255))
    # The painting's frame: a thin dark edge.
    draw.rectangle([0, 0, width - 1, height - 1], outline=ink, width=2)
    return image


BOOK_ART = {
    274460: book_small_buttons, 274461: lambda: book_wide_buttons("close"),
    274462: lambda: book_wide_buttons("contents"), 274463: book_cursor,
    274432: lambda: book_page(256, 512, None), 274433: lambda: book_page(128, 512, "right"),
    274434: lambda: book_page(64, 64, None), 274435: lambda: book_page(256, 512, "right"),
    274436: lambda: book_page(256, 512, "right"), 274437: book_mark,
    274438: lambda: book_page(256, 512, "left"), 274439: lambda: book_page(512, 512, None),
    274440: lambda: book_strip(True), 274441: lambda: book_strip(False), 274442: book_buttons,
}


# The page collection's page pictures: 64 x 64 icons (a collection's slot shows the whole
# picture), each the square top of one of the album's scenes.
COLLECTION_FIRST_ICON = 274473
COLLECTION_ICONS = 7


def collection_icon(index):
    return album_picture(index).crop((0, 0, 240, 240)).resize((64, 64), Image.LANCZOS)

def art():
    """{file id: image}."""
    pictures = {
        BUTTONS: window_buttons(),
        MESSAGE_ICONS: icons(),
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
    for file_id in REPLY_ICONS:
        pictures[file_id] = reply_icons(file_id)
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
    pictures[CHECK_BOXES] = check_boxes()
    for file_id, draw in SCREEN_ART.items():
        pictures[file_id] = draw()
    for file_id in HUD_ART:
        pictures[file_id] = hud_art(file_id)
    for file_id, texel in DOLL_ART.items():
        pictures[file_id] = Image.new("RGBA", (64, 64), texel)
    for file_id, draw in LAUNCHER_ART.items():
        pictures[file_id] = draw()
    pictures[HINT_PICTURE] = Image.new("RGBA", (64, 64), HINT_PICTURE_COLOUR)
    pictures[COINS] = coins()
    for file_id, draw in COMPASS_ART.items():
        pictures[file_id] = draw()
    pictures.update(skill_art())
    for file_id in NUMBER_FONTS:
        pictures[file_id] = number_font(file_id)
    pictures.update(tag_art())
    for file_id, colour in FRONTIER_ART.items():
        pictures[file_id] = Image.new("RGBA", (64, 64), colour)
    for file_id in (FEAT_MEDALS, FEAT_DETAIL_MEDALS):
        pictures[file_id] = medal_art(file_id)
    for file_id, draw in INVENTORY_ART.items():
        pictures[file_id] = draw()
    pictures[TABARD_OVERLAY] = tabard_overlay()
    for file_id, draw in TABARD_PAGE_ART.items():
        pictures[file_id] = draw()
    for file_id, draw in VENDOR_PAGE_ART.items():
        pictures[file_id] = draw()
    for file_id, draw in TEMPLATES_ART.items():
        pictures[file_id] = draw()
    pictures[SPARKLE_TEXTURE] = sparkle_texture()
    for file_id, draw in BUILD_ART.items():
        pictures[file_id] = draw()
    for file_id, draw in BOOK_ART.items():
        pictures[file_id] = draw()
    for index in range(len(ALBUM_SCENES)):
        pictures[ALBUM_FIRST_PICTURE + index] = album_picture(index)
    for index in range(COLLECTION_ICONS):
        pictures[COLLECTION_FIRST_ICON + index] = collection_icon(index)
    return pictures


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for file_id, image in art().items():
        # The screens' pictures are mostly runs of one colour: run-length coded they
        # take a fraction of the start-up set's room.
        rle = file_id in SCREEN_ART or file_id in SCREEN_PALETTE or file_id in LOGIN_ART \
            or file_id in LOADING_ART or file_id in (CHECK_BOXES, MESSAGE_ICONS, BAR) or file_id in TAG_ART_IDS
        image.save(os.path.join(out_dir, "%d.tga" % file_id), format="TGA", compression="tga_rle" if rle else None)


if __name__ == "__main__":
    main()
