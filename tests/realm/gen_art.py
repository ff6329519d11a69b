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
  the game controls' art (CONTROL_ART: dialog borders and title strip, buttons, check
  boxes, drop lists, tip boxes, borders, close buttons): each a flat colour of its own
  (flat_colour) inside a two-texel border in CONTROL_MARK
Drawn for the interface tests only (not yet in the start-up set the realm serves):
  205455  loading bar, 1024 x 256: columns below 740 in BAR_CAP, the rest in BAR_MIDDLE
  122679, 122681, 122683  item highlights, 16 x 16, each one flat colour
"""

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
