#!/usr/bin/env python3
"""Writes the interface content the client's interface tests put in their archives:
the realm's form file and game-data file, its English string files that hold strings, a second language's
copy of them (language SECOND_LANGUAGE, each plain text led by SECOND_MARK), the other
languages' names in their own languages (OWN_NAMES), the art the build drew
(VD_REALM_ART), each as "<archive file id>.bin" in OUTDIR; beside them, as disk
files, the character models of IDLE_MODELS (the realm's model writer); and the scene
characters' models of CHAR_MODELS as "char_<archive file id>.mdl", expanded model files
that the tests put in the archive file's expanded stream; and the bodies the realm's file
servers serve, in their stored form, as "stored_<archive file id>.mdl".

  gen_content.py OUTDIR
"""

import os
import shutil
import sys

REALM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm")
sys.path.insert(0, REALM)
import gen_forms  # noqa: E402
import gen_gamedata  # noqa: E402
import gen_strings  # noqa: E402
import modelwriter  # noqa: E402
import storedwriter  # noqa: E402
from servers import filesrv  # noqa: E402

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


# Scene characters (the composites' bodies by race and sex, from archive file 0x4A000 +
# race x 2 + sex, 70 - 2 x race - 6 x sex high; an item and a linked model): boxes
# standing on z = 0 and rising toward -z, the portrait's eye point (key CHAR_EYE_KEY)
# near the top. Sequences: CHAR_OTHER (two seconds) and CHAR_IDLE (two of one second).
CHAR_EYE_KEY = 39456
CHAR_ITEM_KEY = 0xA4
CHAR_CREATION_KEY = 36543          # the creation page's sex previews look at it
CHAR_IDLE = 0x8985FC38
CHAR_OTHER = 0x7F6FAA22
CHAR_BODY_FILE = 0x4A000
CHAR_ITEM_FILE = 4100001
CHAR_LINKED_FILE = 4100002


# The cards' backgrounds the character tests use (art groups 0 and 7), one colour each, so
# that a portrait's unlit body stands out against them.
CARD_ART = {164400: 0xFF3070C0, 164404: 0xFFC07030}


def char_sequence(ident, end):
    return {"file": 0, "id": ident, "start": 0, "end": end, "first": 0, "last": 0, "loop": 0, "speed": 1.0}


def char_body(height):
    g, s = modelwriter.cube_model()
    g["meshes"] = [modelwriter.box_mesh(0, (-8, -6, -height), (8, 6, 0))]
    s["cylinders"] = [(0, 10.0, 0.0, -height)]
    # Bone 0 carries the attachment points (their count in bits 8 and up).
    s["bones"] = [((0.0, 0.0, 0.0), 3 << 8, ([], [], []))]
    s["attach"] = [(CHAR_EYE_KEY, 0.0, 0.0, -height + 8, 0, 0), (CHAR_ITEM_KEY, 10.0, 0.0, -height / 2, 0, 0),
                   (CHAR_CREATION_KEY, 0.0, 0.0, -height + 20, 0, 0)]
    # Sequences in id order: CHAR_OTHER first.
    s["sequences"] = [char_sequence(CHAR_OTHER, 200000), char_sequence(CHAR_IDLE, 100000),
                      char_sequence(CHAR_IDLE, 100000)]
    return modelwriter.model_file(g, s)


def char_part(key, size):
    g, s = modelwriter.cube_model()
    g["meshes"] = [modelwriter.box_mesh(0, (-size, -size, -size), (size, size, size))]
    s["attachkey"] = key
    return modelwriter.model_file(g, s)


CHAR_MODELS = {CHAR_ITEM_FILE: char_part(CHAR_ITEM_KEY, 3), CHAR_LINKED_FILE: char_part(CHAR_ITEM_KEY, 2)}
for race in range(4):
    for sex in range(2):
        CHAR_MODELS[CHAR_BODY_FILE + race * 2 + sex] = char_body(70 - 2 * race - 6 * sex)


def write_strings(out, rows, first_id):
    files = gen_strings.string_files(rows, filesrv.STRINGS_PER_FILE, filesrv.STRING_FILES)
    empty = gen_strings.string_files([], filesrv.STRINGS_PER_FILE, 1)[0]
    for n, data in enumerate(files):
        if data != empty:
            with open(os.path.join(out, "%d.bin" % (first_id + n)), "wb") as strings:
                strings.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "%d.bin" % gen_forms.FORM_FILE_ID), "wb") as forms:
        forms.write(gen_forms.form_file())
    with open(os.path.join(out, "%d.bin" % gen_gamedata.FILE_ID), "wb") as gamedata:
        gamedata.write(gen_gamedata.game_data_file())
    rows = gen_strings.read_source(filesrv.STRINGS_SOURCE)
    write_strings(out, rows, filesrv.STRING_FILE_FIRST)
    # Packed and raw records keep their bytes: only plain texts can take the mark.
    second = [(ident, form, key, SECOND_MARK + text if form == "plain" else text) for ident, form, key, text in rows]
    write_strings(out, second, filesrv.STRING_FILE_FIRST + filesrv.STRING_FILES * SECOND_LANGUAGE)
    for language, (ident, name) in OWN_NAMES.items():
        write_strings(out, [(ident, "plain", 0, name)], filesrv.STRING_FILE_FIRST + filesrv.STRING_FILES * language)
    art = os.environ.get("VD_REALM_ART", "")
    if not art:
        sys.exit("VD_REALM_ART names no folder of art")
    for file_id in filesrv.ART_IDS + filesrv.TEST_ART_IDS:
        shutil.copyfile(os.path.join(art, "%d.tga" % file_id), os.path.join(out, "%d.bin" % file_id))
    for name, ids in IDLE_MODELS.items():
        with open(os.path.join(out, name), "wb") as model:
            model.write(idle_model(ids))
    for file_id, argb in CARD_ART.items():
        with open(os.path.join(out, "%d.bin" % file_id), "wb") as card:
            card.write(modelwriter.tga(8, 8, argb))
    for file_id, data in storedwriter.character_files().items():
        with open(os.path.join(out, "stored_%d.mdl" % file_id), "wb") as model:
            model.write(data)
    for file_id, data in CHAR_MODELS.items():
        with open(os.path.join(out, "char_%d.mdl" % file_id), "wb") as model:
            model.write(data)


if __name__ == "__main__":
    main()
