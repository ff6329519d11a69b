#!/usr/bin/python3
"""Writes the composite tests' fixture into OUTDIR: the realm's composite set
(compositewriter.py: OUTDIR/<id>.bin, variants/, costume.bin, facts.txt) and the realm's
game data as OUTDIR/gamedata.bin (gen_gamedata.py), which the tests load as the start-up
does.

  gen_fixture.py OUTDIR
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
import compositewriter  # noqa: E402
import gen_gamedata  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    sys.argv = [sys.argv[0], folder]
    compositewriter.main()
    with open(os.path.join(folder, "gamedata.bin"), "wb") as out:
        out.write(gen_gamedata.game_data_file())


if __name__ == "__main__":
    main()
