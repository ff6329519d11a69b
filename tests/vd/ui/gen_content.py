#!/usr/bin/env python3
"""Writes the interface content the client's interface tests put in their archives:
the realm's form file, its English string files that hold strings (with the names of
the keys the realm's game-data file gives), a second language's copy of them (language
SECOND_LANGUAGE, each plain text led by SECOND_MARK), the other languages' names in their
own languages (OWN_NAMES), the art the build drew (VD_REALM_ART), each as "<archive file
id>.bin" in OUTDIR; beside them, as disk files, the realm's game-data file as
GAME_DATA_NAME (every test loads it, as the start-up does; it is not put in the archive),
the character models of IDLE_MODELS (the realm's model writer); the scene's extra
models of CHAR_MODELS as "char_<archive file id>.mdl", expanded model files that the
tests put in the archive file's expanded stream; the item models of ICON_MODELS (stored,
an interface picture of one colour each) as "<archive file id>.bin"; and the realm's
composite set (compositewriter.py: the data file 13290 and every file it names) as
"composites/<archive file id>.bin", which the tests that compose characters add; and the
standing bodies of that set's races and sexes as "body_<race>_<sex>.tri" (their triangles,
bodywriter.triangle_file), against which the drawn characters are held.

  gen_content.py OUTDIR
"""

import os
import sys

REALM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm")
sys.path.insert(0, REALM)
import gen_forms  # noqa: E402
import gen_gamedata  # noqa: E402
import gen_strings  # noqa: E402
import compositewriter  # noqa: E402
import bodywriter  # noqa: E402
import modelwriter  # noqa: E402
import storedwriter  # noqa: E402
from servers import filesrv  # noqa: E402

GAME_DATA_NAME = "gamedata.dat"

# Art a test writes into its archive itself, once it has asked for it: the red icon under
# an id of its own (uiicon_test.cpp ICON_RED_UNREAD), still missing when a slot is composed.
LATE_ART_IDS = (0x72F0, 0x7233)

# The second language's files follow the English ones: language l's file n is
# STRING_FILE_FIRST + STRING_FILES * l + n.
SECOND_LANGUAGE = 2
SECOND_MARK = "[2] "
# Languages 0..10 each hold their own name in their own files, which the options page
# decodes one language at a time: {language: (name text id, the name as that language
# writes it)}. Languages 0 and 2 have it among their full sets (English; the marked copy).
OWN_NAMES = {1: (2564, "Hangugeo"), 3: (2566, "Deutsch"), 4: (2567, "Italiano"), 5: (2568, "Espanol"),
             6: (2569, "Zhongwen"), 7: (2570, "Regional"), 8: (57795, "Nihongo"), 9: (44179, "Polski"),
             10: (58781, "Russkiy")}

# Character models that pose idle: {file name: the ids of their sequences}. Idle stance
# ids are IDLE_BASE + the letter's code (s 17, u 19); IDLE_FALLBACK follows the letters;
# 10 is no idle at all.
IDLE_BASE = 0x8985FC25
IDLE_FALLBACK = 0x33E46F23
IDLE_MODELS = {"IdleSU.mdl": (IDLE_FALLBACK, IDLE_BASE + 17, IDLE_BASE + 19),
               "IdleFallback.mdl": (10, IDLE_FALLBACK), "IdleNone.mdl": (10,)}


def idle_model(ids):
    g, s = modelwriter.cube_model()
    s["sequences"] = [{"file": 0, "id": ident, "start": 0, "end": 100000, "first": 0, "last": 0, "loop": 0,
                       "speed": 1.0} for ident in sorted(ids)]
    return modelwriter.model_file(g, s)


# The scene's extra models: an item linked at CHAR_ITEM_KEY and a second linked part.
CHAR_ITEM_KEY = 0xA4
CHAR_ITEM_FILE = 4100001
CHAR_LINKED_FILE = 4100002


# The cards' backgrounds the character tests use (art groups 0 and 7), one colour each, so
# that a portrait's unlit body stands out against them.
CARD_ART = {164400: 0xFF3070C0, 164404: 0xFFC07030}


def char_part(key, size):
    g, s = modelwriter.cube_model()
    g["meshes"] = [modelwriter.box_mesh(0, (-size, -size, -size), (size, size, size))]
    s["attachkey"] = key
    return modelwriter.model_file(g, s)


CHAR_MODELS = {CHAR_ITEM_FILE: char_part(CHAR_ITEM_KEY, 3), CHAR_LINKED_FILE: char_part(CHAR_ITEM_KEY, 2)}

# Item models whose interface picture is one colour (the item slots' tests): stored
# containers of the picture chunk alone, no mask.
ICON_MODELS = {0x7210: (40, 40, 220, 255), 0x7211: (40, 220, 40, 255), 0x7212: (220, 40, 40, 255)}


def icon_model(colour):
    r, g, b, a = colour
    picture = storedwriter.tga(64, 64, (b, g, r, a))
    return modelwriter.container(modelwriter.TYPE_MODEL,
                                 [(storedwriter.CHUNK_IMAGE, storedwriter.ui_image_chunk(picture))])


def key_rows():
    """English names of the keys as the realm's game data numbers their texts: command k
    "Action k" with the short name "What command k does", the function keys "F<n>" and
    the other input keys "Key k"."""
    rows = []
    for k in range(gen_gamedata.KEY_INFOS):
        rows.append((gen_gamedata.KEY_NAME_FIRST + k, "plain", 0, "Action %d" % (128 + k)))
        rows.append((gen_gamedata.KEY_SHORT_NAME_FIRST + k, "plain", 0, "What command %d does" % (128 + k)))
    for k in range(gen_gamedata.INPUT_KEYS):
        rows.append((gen_gamedata.INPUT_KEY_NAME_FIRST + k, "plain", 0, "F%num1%" if 32 <= k <= 43 else "Key %d" % k))
    return rows


class Folder:
    """The files of the output folder, each replaced whole (written beside it, then renamed
    over it) and only when its bytes change: a test program reading the content while the
    fixture runs again (a second test run in the same build) reads each file whole, old
    or new, never one cut short or missing. A name given twice keeps its last bytes."""

    def __init__(self, path):
        self.path = path
        self.files = {}

    def put(self, name, data):
        self.files[name] = data

    def copy(self, source, name):
        with open(source, "rb") as f:
            self.put(name, f.read())

    def commit(self):
        """Writes the files that changed, then removes the ".bin" files of an earlier run
        that the content no longer holds: the tests add every one to their archives."""
        os.makedirs(self.path, exist_ok=True)
        for name, data in self.files.items():
            path = os.path.join(self.path, name)
            try:
                with open(path, "rb") as old:
                    if old.read() == data:
                        continue
            except OSError:
                pass
            temporary = os.path.join(self.path, ".%s.%d.tmp" % (name, os.getpid()))
            with open(temporary, "wb") as new:
                new.write(data)
            os.replace(temporary, path)
        for name in os.listdir(self.path):
            if name.endswith(".bin") and name not in self.files:
                os.remove(os.path.join(self.path, name))


def write_strings(out, rows, first_id):
    files = gen_strings.string_files(rows, filesrv.STRINGS_PER_FILE, filesrv.STRING_FILES)
    empty = gen_strings.string_files([], filesrv.STRINGS_PER_FILE, 1)[0]
    for n, data in enumerate(files):
        if data != empty:
            out.put("%d.bin" % (first_id + n), data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = Folder(sys.argv[1])
    out.put("%d.bin" % gen_forms.FORM_FILE_ID, gen_forms.form_file())
    # Beside the archive's content, not in it: the tests load it into the tables.
    out.put(GAME_DATA_NAME, gen_gamedata.game_data_file())
    rows = gen_strings.read_source(filesrv.STRINGS_SOURCE) + key_rows()
    write_strings(out, rows, filesrv.STRING_FILE_FIRST)
    # Packed and raw records keep their bytes: only plain texts can take the mark.
    second = [(ident, form, key, SECOND_MARK + text if form == "plain" else text) for ident, form, key, text in rows]
    write_strings(out, second, filesrv.STRING_FILE_FIRST + filesrv.STRING_FILES * SECOND_LANGUAGE)
    for language, (ident, name) in OWN_NAMES.items():
        write_strings(out, [(ident, "plain", 0, name)], filesrv.STRING_FILE_FIRST + filesrv.STRING_FILES * language)
    art = os.environ.get("VD_REALM_ART", "")
    if not art:
        sys.exit("VD_REALM_ART names no folder of art")
    for file_id in filesrv.ART_IDS + filesrv.SCREEN_ART_IDS + filesrv.TEST_ART_IDS + filesrv.HUD_ART_IDS \
            + filesrv.STAT_BAR_ART_IDS + filesrv.TABARD_PAGE_ART_IDS \
            + filesrv.INVENTORY_ART_IDS:
        if file_id in LATE_ART_IDS:
            continue
        out.copy(os.path.join(art, "%d.tga" % file_id), "%d.bin" % file_id)
    # The character build's art: the attribute rank buttons and the factions' icons; the
    # book reader's pages, strips, buttons and album cursor.
    for file_id in filesrv.BUILD_ART_IDS + filesrv.BOOK_ART_IDS:
        out.copy(os.path.join(art, "%d.tga" % file_id), "%d.bin" % file_id)
    for name, ids in IDLE_MODELS.items():
        out.put(name, idle_model(ids))
    for file_id, argb in CARD_ART.items():
        out.put("%d.bin" % file_id, modelwriter.tga(8, 8, argb))
    for file_id, colour in ICON_MODELS.items():
        out.put("%d.bin" % file_id, icon_model(colour))
    composites = Folder(os.path.join(out.path, "composites"))
    data, files, _ = compositewriter.realm_set()
    files[compositewriter.DATA_FILE_ID] = data
    for file_id, content in files.items():
        composites.put("%d.bin" % file_id, content)
    # The standing bodies' triangles, the reference the portraits and previews are held to.
    for race in range(bodywriter.RACES):
        for sex in range(2):
            out.put("body_%d_%d.tri" % (race, sex), bodywriter.triangle_file(race, sex))
    for file_id, data in CHAR_MODELS.items():
        out.put("char_%d.mdl" % file_id, data)
    out.commit()
    composites.commit()


if __name__ == "__main__":
    main()
